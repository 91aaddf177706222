// The pieces of the ELF final link taken one by one on llvm-mc inputs: complex relocation expressions and fields,
// the sorting of output relocations, link-once sections, section-flag filters and the discarded-section action.
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>

namespace {

using elflinktest::assemble;
using elflinktest::have_llvm_tools;

// Calls single steps of the ELF final link directly and checks their results, without running a
// whole link. Two parameterized suites walk tables of expressions and bit fields; the other tests
// load small assembled objects into a linkdrv::link, or fill relocation records and section
// structures by hand. Steps that need addresses run only after add, place_commons, map_sections
// and assign_addresses, in that order. The table of kept groups is shared by the whole process, so
// the tests that fill it empty it before and after. Tests that assemble input skip when the LLVM
// tools are missing.
linkdrv::settings test_settings() {
  linkdrv::settings s;
  s.vector = linkdrv::TEST_ELF_VECTOR;
  return s;
}

kov_section* section_named(kov_file* file, const char* name) { return kov_find_section_by_name(file, name); }

class LinkParts : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the LinkParts tests need no check
  // of their own.
  void SetUp() override {
    if (!have_llvm_tools()) GTEST_SKIP() << "llvm-mc or ld.lld missing";
  }
  kovtest::scratch_dir dir;
};

// ---------------------------------------------------------------------------------------------------------------
// Complex relocation expressions

constexpr const char COMPLEX_INPUT[] = R"(
  .text
  .zero 16
  .data
  .globl foo
foo:
  .quad 0
)";

// One expression and its expected outcome. The text is in prefix form with colons between the
// parts: "+:s3:foo:#10" adds hexadecimal 10 to foo, and the number after s or S is the length of
// the name that follows.
struct complex_case {
  const char* name;
  std::string text;
  bool is_signed;
  bool ok;
  uint64_t value;            // with foo_offset: added to foo's address; with text_end: .text's end
  bool relative_to_foo;
  bool text_end;
  // Empty when only the failure itself is checked, as for MissingOperand.
  const char* message;       // what a failure reports
};

// Several texts appear twice with only is_signed changed, because the same bits must give
// different answers. ">>:0-:#10:#4" shifts -16 right by 4: signed it stays all ones (-1), unsigned
// zeros come in from the top and give 0x0fffffffffffffff.
const std::vector<complex_case>& complex_cases() {
  // Shift counts are hexadecimal, so #40 is 64, the full width of the value: a left shift by it
  // must give 0 and a signed right shift of -1 must stay -1, where a plain C++ shift would be
  // undefined. "<<:#1:#3f" builds the signed minimum; dividing that by -1 must be reported as
  // overflow, while unsigned it is 2^63 / (2^64 - 1), which is 0.
  static const std::vector<complex_case> cases = {
      {"SymbolPlusConstant", "+:s3:foo:#10", false, true, 0x10, true, false, ""},
      {"NegationUnsigned", "0-:#1", false, true, ~uint64_t{0}, false, false, ""},
      {"LogicalShiftRight", ">>:#80000000:#4", false, true, 0x8000000, false, false, ""},
      {"ArithmeticShiftRight", ">>:0-:#10:#4", true, true, ~uint64_t{0}, false, false, ""},
      {"UnsignedShiftOfNegative", ">>:0-:#10:#4", false, true, 0x0fffffffffffffff, false, false, ""},
      {"ShiftLeftBy64", "<<:#1:#40", false, true, 0, false, false, ""},
      {"ShiftLeftIntoTopBit", "<<:#1:#3f", true, true, uint64_t{1} << 63, false, false, ""},
      {"SignedShiftRightBy64", ">>:0-:#1:#40", true, true, ~uint64_t{0}, false, false, ""},
      {"DivisionByZero", "/:#4:#0", false, false, 0, false, false, "division by zero"},
      {"SectionEnd", "S9:.text.end", false, true, 0, false, true, ""},
      {"UndefinedSymbol", "s3:bar", false, false, 0, false, false, "undefined symbol reference in complex symbol: bar"},
      {"UndefinedSection", "S4:.bad", false, false, 0, false, false, "undefined section reference"},
      {"SignedComparison", "<:0-:#1:#1", true, true, 1, false, false, ""},
      {"UnsignedComparison", "<:0-:#1:#1", false, true, 0, false, false, ""},
      {"Dot", "-:.:#1000", false, true, 0x1000 - 0x1000, false, false, ""},
      {"SixtyFourBitConstant", "#123456789abcdef0", false, true, 0x123456789abcdef0, false, false, ""},
      {"SignedMinimumDividedByMinusOne", "/:<<:#1:#3f:0-:#1", true, false, 0, false, false, "overflow"},
      {"SignedMinimumRemainderMinusOne", "%:<<:#1:#3f:0-:#1", true, false, 0, false, false, "overflow"},
      {"UnsignedMinimumDividedByMinusOne", "/:<<:#1:#3f:0-:#1", false, true, 0, false, false, ""},
      {"UnknownOperator", "?:#1", false, false, 0, false, false, "unknown operator '?'"},
      {"MissingOperand", "+:#1", false, false, 0, false, false, ""},
      {"NameLongerThanText", "s99:foo", false, false, 0, false, false, ""},
      {"DeepNesting", std::string(600, '~') + "#0", false, false, 0, false, false, ""},
      {"TextTooLong", "+:#1:#" + std::string(5000, '0'), false, false, 0, false, false, ""},
  };
  return cases;
}

class ComplexSymbol : public ::testing::TestWithParam<complex_case> {};

// Links the one small object as far as address assignment, evaluates the text against it, and
// compares the value with one computed here from the placed sections.
TEST_P(ComplexSymbol, Evaluates) {
  if (!have_llvm_tools()) GTEST_SKIP() << "llvm-mc missing";
  const complex_case& c = GetParam();
  kovtest::scratch_dir dir;
  std::string o = assemble(dir, "complex.o", COMPLEX_INPUT);
  ASSERT_FALSE(o.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(o));
  // The && chain fixes the order and stops at the first failure. The addresses read below exist
  // only once all three steps have succeeded.
  ASSERT_TRUE(l.place_commons() && l.map_sections() && l.assign_addresses());
  // Zeroed first; only the link info and the output file are filled in for the evaluator.
  elf_final_link_state st{};
  st.info = &l.info();
  st.output = l.output();
  kov_link_symbol_entry* foo = l.symbol("foo");
  ASSERT_NE(foo, nullptr);
  // The final address is the symbol's offset in its input section, plus where that section lies in
  // its output section, plus the output section's address. With an output address of 0x2000 and
  // both offsets 0, SymbolPlusConstant would expect 0x2010.
  uint64_t foo_address = foo->u.defined.value + foo->u.defined.section->output_section->vma +
                         foo->u.defined.section->output_offset;
  kov_section* text = section_named(l.output(), ".text");
  ASSERT_NE(text, nullptr);
  uint64_t value = 0;
  // The evaluator moves this cursor as it reads; after a success it must stand on the terminating
  // null.
  const char* at = c.text.c_str();
  // The 0x1000 passed here is the value of "." in the expression, which is why the Dot case
  // subtracts #1000 and expects 0.
  bool ok = elf_eval_complex_symbol(&value, &at, l.inputs()[0], &st, 0x1000, nullptr, 0, c.is_signed);
  ASSERT_EQ(ok, c.ok) << l.all_diagnostics();
  if (!ok) {
    if (*c.message != '\0') {
      EXPECT_TRUE(l.reported("error", c.message)) << l.all_diagnostics();
    }
    // After an expected failure neither the value nor the cursor is checked.
    return;
  }
  // relative_to_foo is tested first, then text_end; with neither set, the table's value is the
  // whole answer.
  uint64_t expected = c.relative_to_foo ? foo_address + c.value : c.text_end ? text->vma + text->size : c.value;
  EXPECT_EQ(value, expected);
  EXPECT_EQ(*at, '\0') << "the whole text is consumed";
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexSymbol, ::testing::ValuesIn(complex_cases()),
                         [](const ::testing::TestParamInfo<complex_case>& i) { return std::string(i.param.name); });

// Complex relocation fields, described by the addend: start, length, word and chunk sizes and the rules.
uint64_t field_addend(unsigned start, unsigned length, unsigned word, unsigned chunk, bool lsb0, bool is_signed,
                      bool truncate) {
  // Nothing is masked, so an argument too large for its place would spill into the next one. For
  // start 14, length 12, word 4, chunk 2 and lsb0 the parts are 0xe, 0x300, 0x100000, 0x800000 and
  // 0x8000000, together 0x890030e.
  return uint64_t{start} | uint64_t{length} << 6 | uint64_t{word} << 18 | uint64_t{chunk} << 22 |
         uint64_t{lsb0} << 27 | uint64_t{is_signed} << 28 | uint64_t{truncate} << 29;
}

struct field_case {
  const char* name;
  uint64_t addend;
  uint64_t offset;
  uint64_t value;
  kov_reloc_status status;
  uint32_t expected;  // the big-endian word at offset 0 after the write (ignored unless the status is OK/overflow)
};

class ComplexField : public ::testing::TestWithParam<field_case> {};

// Only opens the object, with no link around it. The big-endian target fixes the byte order in
// which the field's chunks are stored.
TEST_P(ComplexField, Writes) {
  if (!have_llvm_tools()) GTEST_SKIP() << "llvm-mc missing";
  const field_case& c = GetParam();
  kovtest::scratch_dir dir;
  std::string s = dir.file("be.s"), o = dir.file("be.o");
  kovtest::write_file(s, ".data\n.zero 8\n");
  ASSERT_TRUE(kovtest::run("llvm-mc -triple=aarch64_be-linux -filetype=obj '" + s + "' -o '" + o + "'"));
  kov_file* file = kov_open_for_reading(o.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  kov_section* data = section_named(file, ".data");
  ASSERT_NE(data, nullptr);
  uint8_t contents[8];
  // Starting from all ones makes both checks below possible: bits outside the field must still be
  // 1, and a refused write must leave every byte 0xff. The buffer's 8 bytes match the size of
  // .data.
  std::memset(contents, 0xff, sizeof contents);
  // The addend carries the description of the field, not a number to add; the value to store is
  // passed separately.
  elf_reloc_record r{c.offset, 0, static_cast<int64_t>(c.addend)};
  EXPECT_EQ(elf_perform_complex_relocation(file, data, contents, &r, c.value), c.status);
  // Overflow is checked along with success because the truncated value is still written: 0x1abc
  // needs 13 bits, so the 12-bit field receives 0xabc.
  if (c.status == RELOC_STATUS_OK || c.status == RELOC_STATUS_OVERFLOW) {
    uint32_t word = uint32_t{contents[0]} << 24 | uint32_t{contents[1]} << 16 | uint32_t{contents[2]} << 8 | contents[3];
    EXPECT_EQ(word, c.expected);
  } else {
    EXPECT_TRUE(std::all_of(contents, contents + 8, [](uint8_t b) { return b == 0xff; })) << "nothing written";
  }
  kov_close_file(file);
}

// With lsb0 the start names the field's top bit, so start 14 and length 12 give a shift of 14 + 1
// - 12 = 3; 0xabc then makes the word 0xffffd5e7. Start 3 would give a shift of -8 and is refused.
// Without lsb0, bits count from the top, so start 0 and length 8 fill the first byte. The offset
// ~0 - 1 plus a 4-byte word wraps round to 2, so a plain sum compared with the section size would
// let it through.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComplexField,
    ::testing::Values(
        // 12 bits whose lowest is bit 3 of a 4-byte word read in 2-byte chunks: the other 20 bits stay.
        field_case{"TwelveBitsAtBit3", field_addend(14, 12, 4, 2, true, false, false), 0, 0xabc, RELOC_STATUS_OK,
                   0xffff8000u | 0xabcu << 3 | 0x7u},
        field_case{"MsbNumbering", field_addend(0, 8, 4, 1, false, false, false), 0, 0x12, RELOC_STATUS_OK,
                   0x12ffffffu},
        field_case{"UnsignedOverflow", field_addend(14, 12, 4, 2, true, false, false), 0, 0x1abc,
                   RELOC_STATUS_OVERFLOW, 0xffff8000u | 0xabcu << 3 | 0x7u},
        field_case{"TruncationAllowed", field_addend(14, 12, 4, 2, true, false, true), 0, 0x1abc, RELOC_STATUS_OK,
                   0xffff8000u | 0xabcu << 3 | 0x7u},
        field_case{"WordPastSectionEnd", field_addend(14, 12, 4, 2, true, false, false), 6, 1,
                   RELOC_STATUS_OUT_OF_RANGE, 0},
        field_case{"OffsetFarPastEnd", field_addend(14, 12, 4, 2, true, false, false), ~uint64_t{0} - 1, 1,
                   RELOC_STATUS_OUT_OF_RANGE, 0},
        field_case{"NegativeShift", field_addend(3, 12, 4, 2, true, false, false), 0, 1, RELOC_STATUS_OUT_OF_RANGE,
                   0},
        field_case{"FieldWiderThanWord", field_addend(0, 40, 4, 4, false, false, true), 0, 1,
                   RELOC_STATUS_OUT_OF_RANGE, 0},
        field_case{"BadChunk", field_addend(0, 8, 4, 3, false, false, false), 0, 1, RELOC_STATUS_OTHER, 0}),
    [](const ::testing::TestParamInfo<field_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Sorting output relocations by offset

struct reloc_sorter {
  // Supplies the output file, whose ELF class decides the size and encoding of the records.
  linkdrv::link link{test_settings()};
  elf_section_header header{};
  elf_reloc_part part{};
  // Owns the bytes that header.contents points to after fill, so it must not be resized, nor the
  // struct copied, while the part is in use.
  std::vector<uint8_t> contents;

  // Encodes the records with the output's own RELA encoder and describes them through header and
  // part, the form elf_link_adjust_relocs takes.
  void fill(const std::vector<elf_reloc_record>& relocs) {
    const elf_size_ops* ops = elf_size(link.output());
    contents.assign(relocs.size() * ops->rela_size, 0);
    for (size_t i = 0; i < relocs.size(); i++) ops->encode_rela(link.output(), &relocs[i], &contents[i * ops->rela_size]);
    header.sh_type = elf::SHT_RELA;
    header.sh_entsize = ops->rela_size;
    header.sh_size = contents.size();
    header.contents = contents.data();
    part.header = &header;
    part.count = static_cast<uint32_t>(relocs.size());
  }
  // Decodes from the encoded bytes, since the adjustment works in place on them.
  std::vector<elf_reloc_record> read() const {
    const elf_size_ops* ops = elf_size(link.output());
    std::vector<elf_reloc_record> out(part.count);
    for (size_t i = 0; i < out.size(); i++) ops->decode_rela(link.output(), &contents[i * ops->rela_size], &out[i]);
    return out;
  }
  // Creates the section on the first call and finds it again later, so one test can run the
  // adjustment twice.
  kov_section* section() {
    kov_section* s = section_named(link.output(), ".relocated");
    return s != nullptr ? s : kov_add_new_section(link.output(), ".relocated");
  }
};

// Compares position by position with r_info and r_addend included, so two records of equal offset
// that changed places are noticed.
bool same(const std::vector<elf_reloc_record>& a, const std::vector<elf_reloc_record>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].r_offset != b[i].r_offset || a[i].r_info != b[i].r_info || a[i].r_addend != b[i].r_addend) return false;
  return true;
}

// The r_info values 1, 2 and 3 mark the input order: the two records at offset 0 must come out as
// 2 then 3, ahead of the one at offset 8.
TEST(OutputRelocations, EqualOffsetsKeepTheirOrder) {
  reloc_sorter s;
  s.fill({{8, 1, 0}, {0, 2, 0}, {0, 3, 0}});
  ASSERT_TRUE(elf_link_adjust_relocs(s.link.output(), s.section(), &s.part, true, &s.link.info()));
  EXPECT_TRUE(same(s.read(), {{0, 2, 0}, {0, 3, 0}, {8, 1, 0}}));
}

TEST(OutputRelocations, RunsLargerThanTheBufferAreSorted) {
  // Shape 0 has strictly falling offsets. Shape 1 has two rising runs, the later one holding the
  // lower offsets (2500 to 4999, then 0 to 2499). Shape 2 draws 5000 offsets from only 700 values,
  // so many are equal and the order among them counts.
  for (int shape = 0; shape < 3; shape++) {
    reloc_sorter s;
    std::vector<elf_reloc_record> relocs;
    // A fixed seed gives the same records on each run.
    std::mt19937 random(1234);
    for (int i = 0; i < 5000; i++) {
      uint64_t offset = shape == 0 ? 5000 - i : shape == 1 ? (i < 2500 ? 2500 + i : i - 2500) : random() % 700;
      // The index goes into both r_info and r_addend, so a record can be traced to its original
      // place even when offsets repeat.
      relocs.push_back({offset * 8, static_cast<uint64_t>(i), i});
    }
    s.fill(relocs);
    ASSERT_TRUE(elf_link_adjust_relocs(s.link.output(), s.section(), &s.part, true, &s.link.info()));
    // The reference answer compares offsets alone and is stable, so it also fixes the order of
    // equal ones.
    std::stable_sort(relocs.begin(), relocs.end(),
                     [](const elf_reloc_record& a, const elf_reloc_record& b) { return a.r_offset < b.r_offset; });
    EXPECT_TRUE(same(s.read(), relocs)) << "shape " << shape;
  }
}

TEST_F(LinkParts, RelocationAgainstCollectedSymbolFails) {
  std::string o = assemble(dir, "sym.o", ".data\n.globl foo\nfoo: .quad 0\n");
  ASSERT_FALSE(o.empty());
  reloc_sorter s;
  ASSERT_TRUE(s.link.add(o));
  // Symbol index 7 is only there to be replaced: the index written in the end comes from the owner
  // entry.
  s.fill({{0, elf64_make_reloc_info(7, 257), 0}});
  auto* foo = elf_entry(s.link.symbol("foo"));
  ASSERT_NE(foo, nullptr);
  foo->symbol_index = ELF_SYMBOL_INDEX_NEEDED_BY_RELOC;
  // Owners run parallel to the relocations, so one record needs one element. The array must
  // outlive both adjustment calls.
  elf_link_entry* owners[1] = {foo};
  s.part.entry_owners = owners;
  s.link.info().gc_sections = true;
  EXPECT_FALSE(elf_link_adjust_relocs(s.link.output(), s.section(), &s.part, false, &s.link.info()));
  EXPECT_TRUE(s.link.reported("error", "relocation references symbol foo which was removed by garbage collection"));
  EXPECT_TRUE(s.link.reported("error", "try relinking with --gc-keep-exported enabled"));
  // A written symbol's index goes into the relocation.
  foo->symbol_index = 5;
  // The same record is adjusted again: its symbol index turns from 7 into 5 and its type 257
  // stays.
  ASSERT_TRUE(elf_link_adjust_relocs(s.link.output(), s.section(), &s.part, false, &s.link.info()));
  EXPECT_EQ(s.read()[0].r_info, elf64_make_reloc_info(5, 257));
}

// ---------------------------------------------------------------------------------------------------------------
// Link-once sections

TEST_F(LinkParts, SecondLinkOnceCopyIsDiscarded) {
  const char* source = R"(
    .section .zul.linkonce.t.foo,"ax",%progbits
    ret
    .section .zul.linkonce.r.foo,"a",%progbits
    .word 1
    .section .zul.linkonce.x,"a",%progbits
    .word 2
  )";
  std::string a = assemble(dir, "once1.o", source), b = assemble(dir, "once2.o", source);
  ASSERT_FALSE(a.empty() || b.empty());
  // Starts from an empty table, even if an earlier test returned at a failed ASSERT before its
  // closing call. A leftover entry could make the first copy here count as a repeat.
  kov_kept_group_table_free();
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(a) && l.add(b));
  kov_file* first = l.inputs()[0];
  kov_file* second = l.inputs()[1];
  for (const char* name : {".zul.linkonce.t.foo", ".zul.linkonce.r.foo", ".zul.linkonce.x"}) {
    SCOPED_TRACE(name);
    kov_section* s1 = section_named(first, name);
    kov_section* s2 = section_named(second, name);
    ASSERT_TRUE(s1 != nullptr && s2 != nullptr);
    // The order of these two calls decides which copy survives: the first one noted is kept and
    // answers false. The later one answers true, is sent to the absolute section and points back
    // to the survivor through kept_section.
    EXPECT_FALSE(elf_link_note_already_linked(first, s1, &l.info()));
    EXPECT_TRUE(elf_link_note_already_linked(second, s2, &l.info()));
    EXPECT_TRUE(kov_is_absolute_section(s2->output_section));
    EXPECT_EQ(s2->kept_section, s1);
  }
  // Emptied while the link, and so the files its entries refer to, is still alive.
  kov_kept_group_table_free();
}

// COMDAT groups are keyed by their signatures, the long names of C++ templates among them: each group a second
// unit repeats is discarded with every member.
TEST_F(LinkParts, SecondCopyOfEveryGroupIsDiscarded) {
  const char* signatures[] = {"f", "_ZN5outer5innerIiE7processEv", "_ZNSt6vectorIiSaIiEE17_M_realloc_insertEv",
                              "_ZN9container8iteratorIlEppEv"};
  std::string source;
  // Each round emits one executable section in a COMDAT group named after the signature, holding a
  // weak definition of the same name.
  for (const char* g : signatures)
    source += std::string(".section .text.") + g + ",\"axG\",%progbits," + g + ",comdat\n.weak " + g + "\n" + g +
              ": ret\n";
  std::string a = assemble(dir, "group1.o", source), b = assemble(dir, "group2.o", source);
  ASSERT_FALSE(a.empty() || b.empty());
  kov_kept_group_table_free();
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(a) && l.add(b));
  for (size_t k = 0; k < 2; ++k) {
    kov_file* f = l.inputs()[k];
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      // Only the group sections are handed over; their members must follow without a call of their
      // own, which the last loop checks.
      if ((s->flags & KOV_SEC_GROUP) != 0) {
        EXPECT_EQ(elf_link_note_already_linked(f, s, &l.info()), k == 1) << s->name;
      }
    }
  }
  // The kept table holds each signature once, as its own copy.
  std::set<std::string> keys;
  // The callback is a plain function pointer and can capture nothing, so the set travels through
  // the data argument.
  kov_kept_group_walk(
      [](kov_kept_group_entry* e, void* data) {
        static_cast<std::set<std::string>*>(data)->insert(e->root.key);
        return true;
      },
      &keys);
  EXPECT_EQ(keys, std::set<std::string>(std::begin(signatures), std::end(signatures)));
  for (const char* g : signatures) {
    SCOPED_TRACE(g);
    std::string member = std::string(".text.") + g;
    kov_section* kept = section_named(l.inputs()[0], member.c_str());
    kov_section* dropped = section_named(l.inputs()[1], member.c_str());
    ASSERT_TRUE(kept != nullptr && dropped != nullptr);
    // Sections are never mapped in this test, so a kept member still has no output section, and a
    // dropped one has the absolute section only because its group was discarded.
    EXPECT_EQ(kept->output_section, nullptr);
    EXPECT_TRUE(dropped->output_section != nullptr && kov_is_absolute_section(dropped->output_section));
  }
  kov_kept_group_table_free();
}

// ---------------------------------------------------------------------------------------------------------------
// Virtual-table entries

// A vtable-entry relocation's addend names the slot it uses; a slot before the table (a negative addend) or far
// beyond any table is a corrupt entry, refused before anything is sized from it.
TEST_F(LinkParts, VtableEntriesOutsideEveryTableAreRefused) {
  // "huge" claims a size no table has.
  std::string o = assemble(dir, "vt.o",
                           ".data\n.globl table\n.type table, %object\n.size table, 16\ntable: .quad 1, 2\n"
                           ".globl huge\n.type huge, %object\n.size huge, 0xfffffffffffffffc\nhuge: .quad 3\n");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(o));
  kov_file* f = l.inputs().front();
  kov_section* data = section_named(f, ".data");
  ASSERT_NE(data, nullptr);
  struct slot_case {
    const char* table;
    int64_t addend;
    bool accepted;
  };
  // The table is 16 bytes long, yet addend 24 is accepted: the symbol's size is not a strict
  // bound. For "huge" the addend 8 is ordinary, and the refusal comes from its size of 2^64 - 4.
  const slot_case cases[] = {{"table", 0, true},  {"table", 8, true},   {"table", 24, true},
                             {"table", -1, false}, {"table", -8, false}, {"table", int64_t{1} << 40, false},
                             {"huge", 8, false}};
  for (const slot_case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.addend));
    // Cleared for each case, so that a report left by an earlier one cannot satisfy the check
    // below.
    l.diagnostics.clear();
    auto* table = elf_entry(l.symbol(c.table));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(elf_gc_note_vtentry(f, data, table, static_cast<uint64_t>(c.addend)), c.accepted);
    // Checks both directions: the report must appear when the entry is refused and must be absent
    // when it is accepted.
    EXPECT_EQ(l.reported("error", "section '.data': corrupt VTENTRY entry"), !c.accepted) << l.all_diagnostics();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Section-flag filters and the discarded-section action

TEST_F(LinkParts, SectionFlagFilters) {
  std::string o = assemble(dir, "flags.o", ".text\nret\n.data\n.quad 1\n.section .rodata,\"a\"\n.quad 2\n");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(o));
  kov_file* f = l.inputs()[0];
  // The names form a linked list, and the third field turns a name into a prohibition. The filter
  // below therefore asks for SHF_ALLOC without SHF_WRITE, which .text and .rodata meet and .data,
  // being writable, does not.
  elf_section_flag_name forbid_write{nullptr, "SHF_WRITE", true, false};
  elf_section_flag_name need_alloc{&forbid_write, "SHF_ALLOC", false, false};
  elf_section_flag_filter filter{0, 0, &need_alloc, false};
  auto selects = [&](elf_section_flag_filter* fl, const char* name) {
    return elf_lookup_input_section_flags(&l.info(), reinterpret_cast<const kov_flag_request*>(fl),
                                          section_named(f, name));
  };
  EXPECT_TRUE(selects(&filter, ".rodata"));
  EXPECT_TRUE(selects(&filter, ".text"));
  EXPECT_FALSE(selects(&filter, ".data"));
  // Lookup marks the filter resolved and its names valid, so this holds only after the calls
  // above.
  EXPECT_TRUE(filter.resolved && need_alloc.valid && forbid_write.valid);
  // A filter without names sets no condition, so even the writable .data passes.
  elf_section_flag_filter empty{0, 0, nullptr, false};
  EXPECT_TRUE(selects(&empty, ".data"));
  elf_section_flag_name unknown{nullptr, "SHF_NONSENSE", false, false};
  elf_section_flag_filter bad{0, 0, &unknown, false};
  // One unknown name makes the lookup refuse the section and report the name, and the filter stays
  // unresolved.
  EXPECT_FALSE(selects(&bad, ".text"));
  EXPECT_TRUE(l.reported("message", "unrecognized INPUT_SECTION_FLAG SHF_NONSENSE"));
  EXPECT_FALSE(bad.resolved);
}

// Uses zeroed sections with just a name and flags, so it needs neither tools nor a link. An
// ordinary section gets both actions, a debugging section is only pretended for without a
// complaint, and .eh_frame gets neither.
TEST(DiscardedAction, ByKindOfSection) {
  kov_section eh{}, debug{}, text{};
  eh.name = ".eh_frame";
  debug.name = ".debug_info";
  debug.flags = KOV_SEC_DEBUGGING;
  text.name = ".text";
  EXPECT_EQ(elf_discarded_reloc_action_default(&eh), 0u);
  EXPECT_EQ(elf_discarded_reloc_action_default(&debug), ELF_DISCARDED_PRETEND);
  EXPECT_EQ(elf_discarded_reloc_action_default(&text), ELF_DISCARDED_COMPLAIN | ELF_DISCARDED_PRETEND);
}

}  // namespace
