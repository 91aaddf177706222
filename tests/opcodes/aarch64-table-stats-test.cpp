// The shape of the AArch64 tables: entry counts by operand and qualifier-sequence number, flag and constraint
// counts, and the telling rows of the system-register and system-operation tables.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "opcodes/aarch64-opc.h"

namespace {

// Walks the row's sequences from the front and stops at the first one that is all zero, so a gap
// would hide whatever follows it. The bound of 10 is tested before the index is used, so a
// completely filled list ends the loop without reading past it. A row whose first sequence is
// empty counts as 0.
int sequence_count(const aarch64_opcode_entry& e) {
  const aarch64_qualifier_seq nil{};
  int n = 0;
  while (n < 10 && e.qualifiers_list[static_cast<size_t>(n)] != nil) ++n;
  return n;
}

// The predicate gets each row by reference, exactly once. The loop runs on the table size and not
// on a null name, so the end marker behind the last row is never passed to it.
template <typename Predicate>
int count_entries(Predicate pred) {
  int n = 0;
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i)
    if (pred(aarch64_opcode_table[i])) ++n;
  return n;
}

// A row counts when it has at least one bit of the mask, not all of them. For a field several bits
// wide, such as 3u << OPC_PRIORITY_SHIFT, this gives the number of rows where the field is not
// zero, whatever its value.
int count_flag(uint64_t mask) {
  return count_entries([mask](const aarch64_opcode_entry& e) { return (e.flags & mask) != 0; });
}

// Works for row types that have a name pointer and end with a row whose name is null. That last
// row is not counted, and a table without it would be read past its end.
template <typename Row>
int table_length(const Row* table) {
  int n = 0;
  while (table[n].name != nullptr) ++n;
  return n;
}

// Compares the whole flag word, so a register with one extra flag is left out. Names come back in
// table order and repeated ones are kept, which lets callers check order as well as content.
std::vector<std::string> register_names_with_flags(uint32_t flags) {
  std::vector<std::string> names;
  for (const aarch64_system_register* r = aarch64_system_registers; r->name != nullptr; ++r)
    if (r->flags == flags) names.push_back(r->name);
  return names;
}

}  // namespace

TEST(Aarch64TableShape, EntriesAndTheirEnds) {
  // Stops the test on a mismatch, because the last row below is found through this count.
  ASSERT_EQ(aarch64_opcode_table_size, 2448u);
  const aarch64_opcode_entry& first = aarch64_opcode_table[0];
  EXPECT_STREQ(first.name, "adc");
  EXPECT_EQ(first.iclass, AARCH64_CLASS_ADDSUB_CARRY);
  // Equality on the whole word also shows that the first row has no flag besides OPC_SF, so it is
  // no alias and takes no part in OPC_SCAN sequences.
  EXPECT_EQ(first.flags, OPC_SF);
  const aarch64_opcode_entry& last = aarch64_opcode_table[aarch64_opcode_table_size - 1];
  EXPECT_STREQ(last.name, "bfmlalb");
  EXPECT_EQ(last.iclass, AARCH64_CLASS_BFLOAT16);
  EXPECT_EQ(last.operands[2], AARCH64_OPND_Em16);
  // Only three places are given; the others are zero-initialised, so the comparison also demands
  // that the row names no fourth qualifier.
  EXPECT_EQ(last.qualifiers_list[0],
            (aarch64_qualifier_seq{AARCH64_OPND_QLF_V_4S, AARCH64_OPND_QLF_V_8H, AARCH64_OPND_QLF_S_H}));
  EXPECT_EQ(sequence_count(last), 1);
}

TEST(Aarch64TableShape, OperandAndSequenceCounts) {
  // The six counts add up to 2448, the size of the table, so every row is covered. When a row is
  // added, one of these counts must grow together with the size in the first test.
  const std::map<int, int> by_operands = {{0, 37}, {1, 64}, {2, 647}, {3, 1431}, {4, 261}, {5, 8}};
  // The init-capture copies the key into n, since a structured binding cannot be captured directly
  // by a lambda before C++20.
  for (const auto& [operands, entries] : by_operands)
    EXPECT_EQ(count_entries([n = operands](const aarch64_opcode_entry& e) { return aarch64_num_of_operands(&e) == n; }),
              entries)
        << operands << " operands";
  // These counts also add up to 2448, which proves that no row has 9 or 10 sequences and that the
  // bound in sequence_count is not reached.
  const std::map<int, int> by_sequences = {{0, 90},  {1, 1088}, {2, 468}, {3, 367}, {4, 304},
                                           {5, 21},  {6, 29},   {7, 66},  {8, 15}};
  for (const auto& [sequences, entries] : by_sequences)
    EXPECT_EQ(count_entries([n = sequences](const aarch64_opcode_entry& e) { return sequence_count(e) == n; }), entries)
        << sequences << " qualifier sequences";
}

TEST(Aarch64TableShape, FlagCounts) {
  struct flag_count {
    const char* name;
    uint64_t mask;
    int entries;
  };
  // A row with several flags is counted under each of them, so these numbers do not add up to the
  // table size. The u suffix keeps the shifted field masks unsigned, so widening them to 64 bits
  // fills with zeros and not with sign bits. The last mask, 0xffffffff00000000, expects no row at
  // all to use the upper half.
  const flag_count FLAGS[] = {
      {"ALIAS", OPC_ALIAS, 193},          {"HAS_ALIAS", OPC_HAS_ALIAS, 127},
      {"PRIORITY", 3u << OPC_PRIORITY_SHIFT, 19},
      {"COND", OPC_COND, 1},              {"SF", OPC_SF, 133},
      {"SIZEQ", OPC_SIZEQ, 372},          {"FPTYPE", OPC_FPTYPE, 105},
      {"SSIZE", OPC_SSIZE, 114},          {"T", OPC_T, 2},
      {"GPRSIZE_IN_Q", OPC_GPRSIZE_IN_Q, 27}, {"LDS_SIZE", OPC_LDS_SIZE, 10},
      {"OPTIONAL", 7u << OPC_OPTIONAL_SHIFT, 75}, {"CONVERT", OPC_CONVERT, 24},
      {"PSEUDO", OPC_PSEUDO, 31},         {"MISC", OPC_MISC, 17},
      {"N", OPC_N, 6},                    {"OD", 7u << OPC_OD_SHIFT, 371},
      {"LSE_SZ", OPC_LSE_SZ, 60},         {"STRICT", OPC_STRICT, 1092},
      {"SYS_READ", OPC_SYS_READ, 1},      {"SYS_WRITE", OPC_SYS_WRITE, 2},
      {"SCAN", OPC_SCAN, 2},              {"bits 32-63", ~uint64_t{0xffffffff}, 0},
  };
  for (const flag_count& f : FLAGS) EXPECT_EQ(count_flag(f.mask), f.entries) << f.name;
}

TEST(Aarch64TableShape, ConstraintsTiesClassesAndFeatures) {
  // Tests for equality, not for a contained bit, so the three groups below cannot overlap: 2083 +
  // 329 + 36 = 2448, and no row has any other combination.
  auto constraints_are = [](uint32_t c) {
    return count_entries([c](const aarch64_opcode_entry& e) { return e.constraints == c; });
  };
  EXPECT_EQ(constraints_are(0), 2083);
  EXPECT_EQ(constraints_are(CONSTRAINT_MOVPRFX), 329);
  EXPECT_EQ(constraints_are(CONSTRAINT_MOVPRFX | CONSTRAINT_MAX_ELEM), 36);
  // The three counts make 154 rows; the remaining 2294 hold some other value, which this loop does
  // not check.
  for (const auto& [tied, entries] : std::map<int, int>{{1, 42}, {2, 110}, {3, 2}})
    EXPECT_EQ(count_entries([t = tied](const aarch64_opcode_entry& e) { return e.tied_operand == t; }), entries)
        << "tied to operand " << tied;
  EXPECT_EQ(count_entries([](const aarch64_opcode_entry& e) { return e.iclass == AARCH64_CLASS_SVE_MISC; }), 643);
  // The set holds each feature mask once, so its size moves when a row brings a new combination,
  // even if every single bit in it is already in use elsewhere.
  std::set<uint64_t> masks;
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i) masks.insert(aarch64_opcode_table[i].features);
  EXPECT_EQ(masks.size(), 43u);
  // The widest conversions compare their largest element with the prefix's: the SVE conversions.
  std::set<std::string> widest;
  // The 36 rows that carry this constraint shrink to seven names, because one mnemonic has several
  // rows.
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i)
    if (aarch64_opcode_table[i].constraints & CONSTRAINT_MAX_ELEM) widest.insert(aarch64_opcode_table[i].name);
  EXPECT_EQ(widest, (std::set<std::string>{"bfcvt", "fcvt", "fcvtx", "fcvtzs", "fcvtzu", "scvtf", "ucvtf"}));
}

TEST(Aarch64TableShape, EveryOperationIdNamesOneEntry) {
  std::map<uint32_t, int> uses;
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i)
    if (aarch64_opcode_table[i].op != OP_NONE) ++uses[aarch64_opcode_table[i].op];
  // Distinct ids are counted here and the uses of each one below. Together they give one row per
  // id, with OP_NONE left out, so aarch64_opcode_for_op has a single possible answer.
  EXPECT_EQ(uses.size(), static_cast<size_t>(OP_COUNT - 1));
  for (const auto& [op, n] : uses) EXPECT_EQ(n, 1) << "operation " << op;
  EXPECT_STREQ(aarch64_opcode_for_op(OP_BIC)->name, "bic");
  EXPECT_STREQ(aarch64_opcode_for_op(OP_UXTW)->name, "uxtw");
  EXPECT_STREQ(aarch64_opcode_for_op(OP_NOT_P_P_P_Z)->name, "not");
}

TEST(Aarch64TableShape, OptionalOperandDefaults) {
  struct optional_case {
    const char* name;
    int index;
    int64_t value;
  };
  const optional_case CASES[] = {{"ret", 0, 30}, {"isb", 0, 15}, {"clrex", 0, 15}, {"bti", 0, 0}, {"cntb", 1, 31},
                                 {"ptrue", 1, 31}, {"tlbi", 1, 31}, {"irg", 2, 31}, {"sys", 4, 31}};
  for (const optional_case& c : CASES) {
    // Name, index and default must agree in the same row. One match is enough, since a mnemonic
    // may have further rows without an optional operand. For ret the optional operand is the
    // first, and leaving it out means register 30.
    int found = count_entries([&c](const aarch64_opcode_entry& e) {
      return std::strcmp(e.name, c.name) == 0 && opc_get_optional_index(e.flags) == c.index &&
             opc_get_default(e.flags) == c.value;
    });
    EXPECT_GE(found, 1) << c.name;
  }
  // The 32-bit saturating increments take their optional pattern third.
  EXPECT_EQ(count_entries([](const aarch64_opcode_entry& e) {
              return std::strncmp(e.name, "sq", 2) == 0 && opc_get_optional_index(e.flags) == 2;
            }),
            8);
}

TEST(Aarch64TableShape, SystemRegisters) {
  int n = table_length(aarch64_system_registers);
  ASSERT_EQ(n, 854);
  EXPECT_STREQ(aarch64_system_registers[0].name, "spsr_el1");
  EXPECT_STREQ(aarch64_system_registers[n - 1].name, "gptbr_el3");
  EXPECT_EQ(register_names_with_flags(SYSREG_F_DEPRECATED), (std::vector<std::string>{"spsr_svc", "spsr_hyp"}));
  EXPECT_EQ(register_names_with_flags(SYSREG_F_WRITE_ONLY),
            (std::vector<std::string>{"dbgdtrtx_el0", "oslar_el1", "pmswinc_el0", "trcoslar", "trclar"}));
  // Compared as a set, so table order does not matter here, unlike for the two lists above.
  std::vector<std::string> gated_read_only = register_names_with_flags(SYSREG_F_READ_ONLY | SYSREG_F_ARCHEXT);
  EXPECT_EQ(std::set<std::string>(gated_read_only.begin(), gated_read_only.end()),
            (std::set<std::string>{"mpuir_el1", "mpuir_el2", "id_aa64zfr0_el1", "gmid_el1", "erridr_el1", "erxfr_el1",
                                   "erxpfgf_el1", "id_pfr2_el1", "pmbidr_el1", "rndr", "rndrrs"}));
  // The 11 gated registers above are not among these 116, because their flag word also contains
  // SYSREG_F_ARCHEXT.
  EXPECT_EQ(register_names_with_flags(SYSREG_F_READ_ONLY).size(), 116u);
  // Names that occur twice, and names that share one encoding.
  std::map<std::string, int> occurrences;
  std::map<std::string, uint32_t> value_of;
  for (const aarch64_system_register* r = aarch64_system_registers; r->name != nullptr; ++r) {
    ++occurrences[r->name];
    // A later row overwrites an earlier one of the same name, so for a repeated name such as
    // trcextinselr0 the comparison below uses the value of its last row.
    value_of[r->name] = r->value;
  }
  std::set<std::string> repeated;
  for (const auto& [name, count] : occurrences)
    if (count > 1) repeated.insert(name);
  EXPECT_EQ(repeated, (std::set<std::string>{"trcextinselr0", "trcextinselr1", "trcextinselr2", "trcextinselr3",
                                             "trcimspec0"}));
  EXPECT_EQ(value_of["trcextinselr"], value_of["trcextinselr0"]);
  EXPECT_EQ(value_of["ttbr0_el2"], 0xe100u);
  EXPECT_EQ(value_of["vsctlr_el2"], 0xe100u);
}

TEST(Aarch64TableShape, SystemRegisterFeatureGroups) {
  std::map<uint64_t, int> by_mask;
  // Groups by the complete feature mask: a register gated by two features forms a group of its own
  // and is not added to either single one.
  for (const aarch64_system_register* r = aarch64_system_registers; r->name != nullptr; ++r)
    if (r->flags & SYSREG_F_ARCHEXT) ++by_mask[r->features];
  struct group {
    uint64_t mask;
    int registers;
  };
  const group GROUPS[] = {
      {feature(12), 71}, {feature(24), 26}, {feature(28), 6}, {feature(48), 9},  {feature(45), 5},
      {feature(6), 10},  {feature(26), 16}, {feature(27), 13}, {feature(11), 10}, {feature(3) | feature(11), 1},
      {feature(3) | feature(24), 1},        {feature(3), 2},   {feature(5), 1},  {feature(21), 1},
      {feature(47), 1},  {feature(46), 1},  {feature(37) | feature(43), 2},
  };
  int gated = 0;
  for (const group& g : GROUPS) {
    // Indexing a map creates a missing key with the value 0. An absent group therefore fails here
    // as 0 and does not disturb the sum taken below.
    EXPECT_EQ(by_mask[g.mask], g.registers) << std::hex << g.mask;
    gated += g.registers;
  }
  int all_gated = 0;
  for (const auto& [mask, count] : by_mask) all_gated += count;
  // Makes the list exhaustive: the groups add up to 176, and a register gated by an unlisted mask
  // would raise only all_gated.
  EXPECT_EQ(all_gated, gated);
}

TEST(Aarch64TableShape, SystemOperations) {
  EXPECT_EQ(table_length(aarch64_pstatefields), 8);
  EXPECT_EQ(table_length(aarch64_ic_ops), 3);
  EXPECT_EQ(table_length(aarch64_dc_ops), 30);
  EXPECT_EQ(table_length(aarch64_at_ops), 14);
  EXPECT_EQ(table_length(aarch64_tlbi_ops), 82);
  EXPECT_EQ(table_length(aarch64_sr_ops), 1);
  EXPECT_STREQ(aarch64_tlbi_ops[0].name, "vmalle1is");
  // The two counters are independent, and one operation can raise both. As 65 + 46 is 111 and the
  // table has 82 rows, at least 29 operations have both flags.
  int with_register = 0, armv8_4 = 0;
  for (const aarch64_system_op* op = aarch64_tlbi_ops; op->name != nullptr; ++op) {
    if (op->flags & SYSREG_F_HASXT) ++with_register;
    if (op->flags & SYSREG_F_ARCHEXT) ++armv8_4;
  }
  EXPECT_EQ(armv8_4, 46);
  EXPECT_EQ(with_register, 65);
  EXPECT_EQ(aarch64_sr_ops[0].value, 0x5b98u);
  EXPECT_EQ(aarch64_sr_ops[0].flags, 0x16u);
}
