// The RISC-V disassembler: options, reading one instruction, choosing its table row and printing its operands.
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kov/elf-defs.h"
#include "kov/elf.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "opcodes/riscv-opc.h"
#include "support/alloc.h"

namespace {

// Privileged-specification classes: they decide the names of some CSRs.
constexpr int PRIV_SPEC_NONE = 5;
// The newest class in the version table, and the one print_csr falls back on when neither file nor
// options chose.
constexpr int PRIV_SPEC_1_11 = 8;

struct riscv_priv_spec_version {
  const char* text;
  int spec_class;
};
// The classes must stay consecutive from 6, because csr_name turns a class into a version bit by
// subtracting 6.
constexpr riscv_priv_spec_version riscv_priv_spec_versions[] = {{"1.9.1", 6}, {"1.10", 7}, {"1.11", 8}};

// Indexed by register number, as are the three tables below; the printer switches between ABI and
// numeric names by changing a pointer.
constexpr const char* ABI_GPR_NAMES[32] = {
    "zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0", "a1", "a2", "a3", "a4",  "a5",
    "a6",   "a7", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
constexpr const char* ABI_FPR_NAMES[32] = {
    "ft0", "ft1", "ft2",  "ft3",  "ft4", "ft5", "ft6",  "ft7",  "fs0",  "fs1",  "fa0",
    "fa1", "fa2", "fa3",  "fa4",  "fa5", "fa6", "fa7",  "fs2",  "fs3",  "fs4",  "fs5",
    "fs6", "fs7", "fs8",  "fs9",  "fs10", "fs11", "ft8", "ft9", "ft10", "ft11"};
constexpr const char* NUMERIC_GPR_NAMES[32] = {
    "x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",  "x10",
    "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21",
    "x22", "x23", "x24", "x25", "x26", "x27", "x28", "x29", "x30", "x31"};
constexpr const char* NUMERIC_FPR_NAMES[32] = {
    "f0",  "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10",
    "f11", "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21",
    "f22", "f23", "f24", "f25", "f26", "f27", "f28", "f29", "f30", "f31"};

// Process-wide options: the options of any context stay in force for later contexts without options.
int riscv_no_aliases = 0;
// Null means that no options have been installed yet. parse_context_options tests this pointer and
// sets both name tables before anything is printed.
const char* const* riscv_gpr_names = nullptr;
const char* const* riscv_fpr_names = nullptr;
// Once set to a class it stays until riscv_disassembler_reset_state, whether it came from a file,
// an option or the first CSR printed.
int riscv_default_priv_spec = PRIV_SPEC_NONE;

// Indexed by the 3-bit rounding field. The values 5 and 6 have no name and print as "unknown".
constexpr const char* ROUNDING_MODES[8] = {"rne", "rtz", "rdn", "rup", "rmm", nullptr, nullptr, "dyn"};
// Indexed by a 4-bit set where 8 is i, 4 is o, 2 is r and 1 is w, so 11 (8 + 2 + 1) gives "irw".
// The empty set has no name and prints as "unknown".
constexpr const char* FENCE_SETS[16] = {nullptr, "w",  "r",  "rw",  "o",  "ow",  "or",  "orw",
                                        "i",     "iw", "ir", "irw", "io", "iow", "ior", "iorw"};

// ---------------------------------------------------------------------------------------------------------------
// CSR names

// Bits of the privileged-spec classes 1.9.1, 1.10 and 1.11 in which a name applies.
constexpr uint8_t V1_9_1 = 1, V1_10 = 2, V1_11 = 4, EVERY = 7;

// One named CSR, or a numbered run of them ("mhpmcounter3".."mhpmcounter31": the index follows the name).
struct riscv_csr_entry {
  uint16_t number;
  uint8_t count;  // 0 for a single name
  // The index printed for the first number of the run; it has no use for a single name.
  uint8_t first_index;
  const char* name;
  const char* suffix;
  // A mask of the version bits above. A number renamed between specs has one entry per name, with
  // masks that do not overlap.
  uint8_t versions;
};
constexpr riscv_csr_entry one(uint16_t number, const char* name, uint8_t versions = EVERY) {
  return {number, 0, 0, name, "", versions};
}
// For example run(0xb03, 29, 3, "mhpmcounter", "") covers 0xb03 to 0xb1f, and 0xb1f gives 28 + 3,
// thus "mhpmcounter31".
constexpr riscv_csr_entry run(uint16_t number, uint8_t count, uint8_t first_index, const char* name,
                              const char* suffix, uint8_t versions = EVERY) {
  return {number, count, first_index, name, suffix, versions};
}

// In number order within each privilege level; the first entry that applies to a number wins.
constexpr riscv_csr_entry riscv_csr_names[] = {
    one(0x000, "ustatus"), one(0x001, "fflags"), one(0x002, "frm"), one(0x003, "fcsr"), one(0x004, "uie"),
    one(0x005, "utvec"), one(0x040, "uscratch"), one(0x041, "uepc"), one(0x042, "ucause"),
    one(0x043, "ubadaddr", V1_9_1), one(0x043, "utval", V1_10 | V1_11), one(0x044, "uip"),
    one(0x100, "sstatus"), one(0x102, "sedeleg"), one(0x103, "sideleg"), one(0x104, "sie"), one(0x105, "stvec"),
    one(0x106, "scounteren", V1_10 | V1_11), one(0x140, "sscratch"), one(0x141, "sepc"), one(0x142, "scause"),
    one(0x143, "sbadaddr", V1_9_1), one(0x143, "stval", V1_10 | V1_11), one(0x144, "sip"),
    one(0x180, "sptbr", V1_9_1), one(0x180, "satp", V1_10 | V1_11),
    one(0x200, "hstatus", V1_9_1), one(0x202, "hedeleg", V1_9_1), one(0x203, "hideleg", V1_9_1),
    one(0x204, "hie", V1_9_1), one(0x205, "htvec", V1_9_1), one(0x240, "hscratch", V1_9_1),
    one(0x241, "hepc", V1_9_1), one(0x242, "hcause", V1_9_1), one(0x243, "hbadaddr", V1_9_1),
    one(0x244, "hip", V1_9_1),
    one(0x300, "mstatus"), one(0x301, "misa"), one(0x302, "medeleg"), one(0x303, "mideleg"), one(0x304, "mie"),
    one(0x305, "mtvec"), one(0x306, "mcounteren", V1_10 | V1_11), one(0x320, "mucounteren", V1_9_1),
    one(0x320, "mcountinhibit", V1_11), one(0x321, "mscounteren", V1_9_1), one(0x322, "mhcounteren", V1_9_1),
    run(0x323, 29, 3, "mhpmevent", ""), one(0x340, "mscratch"), one(0x341, "mepc"), one(0x342, "mcause"),
    one(0x343, "mbadaddr", V1_9_1), one(0x343, "mtval", V1_10 | V1_11), one(0x344, "mip"),
    one(0x380, "mbase", V1_9_1), one(0x381, "mbound", V1_9_1), one(0x382, "mibase", V1_9_1),
    one(0x383, "mibound", V1_9_1), one(0x384, "mdbase", V1_9_1), one(0x385, "mdbound", V1_9_1),
    run(0x3a0, 4, 0, "pmpcfg", "", V1_10 | V1_11), run(0x3b0, 16, 0, "pmpaddr", "", V1_10 | V1_11),
    one(0x7a0, "tselect"), one(0x7a1, "tdata1"), one(0x7a2, "tdata2"), one(0x7a3, "tdata3"), one(0x7a4, "tinfo"),
    one(0x7a5, "tcontrol"), one(0x7a8, "mcontext"), one(0x7aa, "scontext"), one(0x7b0, "dcsr"), one(0x7b1, "dpc"),
    one(0x7b2, "dscratch0"), one(0x7b3, "dscratch1"),
    one(0xb00, "mcycle"), one(0xb02, "minstret"), run(0xb03, 29, 3, "mhpmcounter", ""), one(0xb80, "mcycleh"),
    one(0xb82, "minstreth"), run(0xb83, 29, 3, "mhpmcounter", "h"),
    one(0xc00, "cycle"), one(0xc01, "time"), one(0xc02, "instret"), run(0xc03, 29, 3, "hpmcounter", ""),
    one(0xc80, "cycleh"), one(0xc81, "timeh"), one(0xc82, "instreth"), run(0xc83, 29, 3, "hpmcounter", "h"),
    one(0xf11, "mvendorid"), one(0xf12, "marchid"), one(0xf13, "mimpid"), one(0xf14, "mhartid"),
};

// Returned by value, so no caller shares a buffer. The longest names of the table, such as
// "mhpmcounter31h", fit with room to spare; snprintf would cut a longer one.
struct csr_text {
  char text[24];
};

// The name of a CSR under the privileged-spec class in force; an empty text when it has none.
csr_text csr_name(unsigned number, int spec_class) {
  csr_text out{};
  // Class 6 gives bit 1, class 7 bit 2 and class 8 bit 4, matching the version constants.
  // PRIV_SPEC_NONE would make the shift count negative, so callers must settle on a class first.
  uint8_t version = static_cast<uint8_t>(1u << (spec_class - 6));
  for (const riscv_csr_entry& e : riscv_csr_names) {
    // Entries of other specs are passed over before the number is compared. So 0x320 is
    // "mucounteren" under class 6, "mcountinhibit" under class 8, and has no name under class 7.
    if ((e.versions & version) == 0) continue;
    if (e.count == 0 && number == e.number) {
      std::snprintf(out.text, sizeof out.text, "%s", e.name);
      return out;
    }
    if (e.count != 0 && number >= e.number && number < e.number + e.count) {
      std::snprintf(out.text, sizeof out.text, "%s%u%s", e.name, number - e.number + e.first_index, e.suffix);
      return out;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Options

void install_default_options() {
  // Resets aliases and register names but leaves the privileged-spec class alone, since that may
  // have come from the file.
  riscv_no_aliases = 0;
  riscv_gpr_names = ABI_GPR_NAMES;
  riscv_fpr_names = ABI_FPR_NAMES;
}

const riscv_priv_spec_version* version_of_class(int spec_class) {
  for (const riscv_priv_spec_version& v : riscv_priv_spec_versions)
    if (v.spec_class == spec_class) return &v;
  return nullptr;
}

// One option word, writable: "no-aliases", "numeric" or "priv-spec=VERSION".
void riscv_parse_option(char* word) {
  // A word that is not understood is reported and then ignored; the remaining words of the list
  // still take effect.
  if (std::strcmp(word, "no-aliases") == 0) {
    riscv_no_aliases = 1;
    return;
  }
  if (std::strcmp(word, "numeric") == 0) {
    riscv_gpr_names = NUMERIC_GPR_NAMES;
    riscv_fpr_names = NUMERIC_FPR_NAMES;
    return;
  }
  char* equals = std::strchr(word, '=');
  if (equals == nullptr) {
    kov_report_error("unrecognized disassembler option: %s", word);
    return;
  }
  // Refuses an empty name ("=1.10") and an empty value ("priv-spec=") before the word is split at
  // the sign.
  if (equals == word || equals[1] == '\0') {
    kov_report_error("unrecognized disassembler option with '=': %s", word);
    return;
  }
  *equals = '\0';
  const char* name = word;
  const char* value = equals + 1;
  if (std::strcmp(name, "priv-spec") != 0) {
    kov_report_error("unrecognized disassembler option: %s", name);
    return;
  }
  const riscv_priv_spec_version* chosen = nullptr;
  for (const riscv_priv_spec_version& v : riscv_priv_spec_versions)
    if (std::strcmp(value, v.text) == 0) chosen = &v;
  if (chosen == nullptr) {
    kov_report_error("unknown privileged spec set by %s=%s", name, value);
    return;
  }
  // A spec already taken from the file's attributes (or an earlier option) stays: the file knows best.
  if (riscv_default_priv_spec == PRIV_SPEC_NONE) riscv_default_priv_spec = chosen->spec_class;
  else if (riscv_default_priv_spec != chosen->spec_class)
    kov_report_error("mis-matched privilege spec set by %s=%s, the elf privilege attribute is %s", name, value,
                     version_of_class(riscv_default_priv_spec)->text);
}

// A context's options are read once: the text is cleared after parsing.
void parse_context_options(disassembler_context* context) {
  // Without option text the settings of earlier contexts stay in force; the defaults are installed
  // only if nothing has been so far.
  if (context->options_text == nullptr) {
    if (riscv_gpr_names == nullptr) install_default_options();
    return;
  }
  // The parser cuts the list by writing terminators over commas and equals signs, so it works on a
  // copy and leaves the caller's text intact. The copy is released with free on return.
  std::unique_ptr<char, decltype(&std::free)> copy(strdup_or_die(context->options_text), &std::free);
  // New option text replaces the earlier names and alias setting and does not add to them:
  // "numeric" followed by a later context's "no-aliases" gives ABI names again.
  install_default_options();
  for (char* word = copy.get(); word != nullptr;) {
    char* comma = std::strchr(word, ',');
    if (comma != nullptr) *comma = '\0';
    // Empty words, as between two commas or after a last one, are skipped without a message.
    if (*word != '\0') riscv_parse_option(word);
    word = comma != nullptr ? comma + 1 : nullptr;
  }
  // Only the pointer is dropped; the text stays the caller's to free. Without this each
  // instruction would parse the list again and repeat its error messages.
  context->options_text = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Per-context address tracking

constexpr uint64_t NO_ADDRESS = ~uint64_t{0};

// Lives in context->target_private and is released there with plain free by
// disassembler_target_release, so it must not gain members that need a destructor.
struct riscv_private_data {
  uint64_t gp;          // the global pointer, from the symbol __global_pointer$
  // NO_ADDRESS between instructions. Operand printing sets it at most once, and print_match shows
  // and clears it.
  uint64_t print_addr;  // the address the instruction being printed refers to
  uint64_t hi_addr[32];  // per register: the upper part set by auipc, lui or c.lui and not used yet
};

// Creates the block on the first instruction and returns the same one afterwards. The symbol table
// is therefore searched once per block, and symbols added later do not change gp.
riscv_private_data* private_data(disassembler_context* context) {
  if (context->target_private != nullptr) return static_cast<riscv_private_data*>(context->target_private);
  auto* data = static_cast<riscv_private_data*>(calloc_or_die(1, sizeof(riscv_private_data)));
  data->gp = NO_ADDRESS;
  data->print_addr = NO_ADDRESS;
  // Calloc leaves zeros, but zero is a valid address, so each slot has to be marked as unknown.
  for (uint64_t& a : data->hi_addr) a = NO_ADDRESS;
  for (int32_t i = 0; i < context->symbol_table_size; ++i) {
    const kov_symbol* symbol = context->symbol_table[i];
    if (symbol == nullptr || symbol->name == nullptr || std::strcmp(symbol->name, "__global_pointer$") != 0)
      continue;
    // The search goes on after a match, so the last symbol of that name decides.
    data->gp = symbol->value + (symbol->section != nullptr ? symbol->section->vma : 0);
  }
  context->target_private = data;
  return data;
}

// ---------------------------------------------------------------------------------------------------------------
// Fields of an instruction word

uint32_t bits(uint64_t word, unsigned high, unsigned low) {
  // Both bit numbers are inclusive: bits(w, 11, 7) shifts by 7 and masks with 0x1f. The mask is
  // built in 64 bits so that a full 32-bit field does not overflow the shift.
  return static_cast<uint32_t>((word >> low) & ((uint64_t{1} << (high - low + 1)) - 1));
}
// Flips the sign bit and subtracts it again. With width 12, 0xfff becomes 0x7ff and then -1, while
// 0x7ff becomes 0xfff and then 0x7ff. The value must have no bits above the width.
int64_t sign_extend(uint64_t value, unsigned width) {
  uint64_t sign = uint64_t{1} << (width - 1);
  return static_cast<int64_t>((value ^ sign) - sign);
}

// The register fields sit at the same place in all the 32-bit formats, so these helpers need not
// know the format; whether a field means a register is up to the argument string.
unsigned rd(uint64_t w) { return bits(w, 11, 7); }
unsigned rs1(uint64_t w) { return bits(w, 19, 15); }
unsigned rs2(uint64_t w) { return bits(w, 24, 20); }
unsigned rs3(uint64_t w) { return bits(w, 31, 27); }
int64_t imm_i(uint64_t w) { return sign_extend(bits(w, 31, 20), 12); }
// Stores split the immediate, because bits 11 to 7 hold its low part where other formats have rd.
int64_t imm_s(uint64_t w) { return sign_extend(bits(w, 31, 25) << 5 | bits(w, 11, 7), 12); }
// Gathers the scattered offset bits; bit 0 is not stored and stays zero. The word 0xfe000ee3 gives
// 0x1000 | 0x800 | 0x7e0 | 0x1c = 0x1ffc, which is -4 in 13 bits.
int64_t imm_b(uint64_t w) {
  return sign_extend(bits(w, 31, 31) << 12 | bits(w, 7, 7) << 11 | bits(w, 30, 25) << 5 | bits(w, 11, 8) << 1, 13);
}
// Works like imm_b with 20 stored bits, so offsets are even and reach about 1 MiB either way.
int64_t imm_j(uint64_t w) {
  return sign_extend(bits(w, 31, 31) << 20 | bits(w, 19, 12) << 12 | bits(w, 20, 20) << 11 | bits(w, 30, 21) << 1,
                     21);
}
// The value stays in its upper position with twelve zero bits below. It is sign-extended from bit
// 31, as RV64 does, so 0x80000000 becomes a negative number.
int64_t imm_u(uint64_t w) { return sign_extend(w & 0xfffff000, 32); }

// The compressed formats: rs1' and rs2' name x8-x15 (or f8-f15).
unsigned c_rs1_prime(uint64_t w) { return bits(w, 9, 7) + 8; }
// Three bits name only eight registers: field value 0 is x8 and 7 is x15.
unsigned c_rs2_prime(uint64_t w) { return bits(w, 4, 2) + 8; }
unsigned c_rs2(uint64_t w) { return bits(w, 6, 2); }
// Six bits with the sign in bit 12 of the word, thus -32 to 31. Immediates, shift amounts and the
// upper part of c.lui all start from it and are masked or shifted by their users.
int64_t c_imm(uint64_t w) { return sign_extend(bits(w, 12, 12) << 5 | bits(w, 6, 2), 6); }
// The compressed load and store offsets are unsigned and scaled by the access size, with their
// bits out of order. Here bits 12 to 10 give 8 to 56, bit 6 gives 4 and bit 5 gives 64, so the
// largest offset is 124.
uint32_t c_lw_offset(uint64_t w) { return bits(w, 12, 10) << 3 | bits(w, 6, 6) << 2 | bits(w, 5, 5) << 6; }
uint32_t c_ld_offset(uint64_t w) { return bits(w, 12, 10) << 3 | bits(w, 6, 5) << 6; }
uint32_t c_lwsp_offset(uint64_t w) { return bits(w, 12, 12) << 5 | bits(w, 6, 4) << 2 | bits(w, 3, 2) << 6; }
uint32_t c_ldsp_offset(uint64_t w) { return bits(w, 12, 12) << 5 | bits(w, 6, 5) << 3 | bits(w, 4, 2) << 6; }
uint32_t c_swsp_offset(uint64_t w) { return bits(w, 12, 9) << 2 | bits(w, 8, 7) << 6; }
uint32_t c_sdsp_offset(uint64_t w) { return bits(w, 12, 10) << 3 | bits(w, 9, 7) << 6; }
// Unsigned multiples of 4 up to 1020, from 0x30, 0x3c0, 4 and 8 with all bits set.
uint32_t c_addi4spn_imm(uint64_t w) {
  return bits(w, 12, 11) << 4 | bits(w, 10, 7) << 6 | bits(w, 6, 6) << 2 | bits(w, 5, 5) << 3;
}
// The lowest stored bit counts 16, so the results are multiples of 16 from -512 to 496.
int64_t c_addi16sp_imm(uint64_t w) {
  return sign_extend(bits(w, 12, 12) << 9 | bits(w, 6, 6) << 4 | bits(w, 5, 5) << 6 | bits(w, 4, 3) << 7 |
                         bits(w, 2, 2) << 5,
                     10);
}
// An even, signed offset from -256 to 254.
int64_t c_branch_offset(uint64_t w) {
  return sign_extend(bits(w, 12, 12) << 8 | bits(w, 11, 10) << 3 | bits(w, 6, 5) << 6 | bits(w, 4, 3) << 1 |
                         bits(w, 2, 2) << 5,
                     9);
}
// An even, signed offset from -2048 to 2046; the order of the bits in the word follows the
// encoding and not their weight.
int64_t c_jump_offset(uint64_t w) {
  return sign_extend(bits(w, 12, 12) << 11 | bits(w, 11, 11) << 4 | bits(w, 10, 9) << 8 | bits(w, 8, 8) << 10 |
                         bits(w, 7, 7) << 6 | bits(w, 6, 6) << 7 | bits(w, 5, 3) << 1 | bits(w, 2, 2) << 5,
                     12);
}

// The mask keeps the major opcode and the 3-bit function field. Address tracking uses these tests
// on the word itself, so they also hold when the chosen row is an alias under another name.
bool is_jalr(uint64_t w) { return (w & 0x707f) == 0x67; }
bool is_addi(uint64_t w) { return (w & 0x707f) == 0x13; }
bool is_auipc(uint64_t w) { return (w & 0x7f) == 0x17; }
bool is_lui(uint64_t w) { return (w & 0x7f) == 0x37; }
bool is_c_lui(uint64_t w) { return (w & 0xe003) == 0x6001; }

// ---------------------------------------------------------------------------------------------------------------
// Printing one instruction

struct insn_view {
  disassembler_context* context;
  riscv_private_data* data;
  // Holds the instruction as read, first packet in the low bits; unread upper bits are zero.
  uint64_t word;
  uint64_t pc;
  // 32, 64, or 0 when the width is unknown.
  unsigned xlen;
};

template <typename... Args>
void text(const insn_view& v, const char* format, Args... args) {
  v.context->print_text(v.context->output_stream, format, args...);
}

// RV32 addresses wrap at 32 bits; without a known width they are kept whole.
uint64_t wrap(const insn_view& v, uint64_t address) { return v.xlen == 32 ? address & 0xffffffff : address; }

// Prints a pc-relative destination through the callback, so that a caller can show a symbol. The
// target is also stored in the context, which is why set_default_results must run before printing.
// The unsigned sum handles negative offsets.
void print_target(const insn_view& v, int64_t offset) {
  uint64_t target = wrap(v, v.pc + static_cast<uint64_t>(offset));
  v.context->target = target;
  v.context->print_target_address(target, v.context);
}

// Notes the address a base register and offset form, when the base holds a known upper part, is gp, or is
// zero or tp (absolute and thread-pointer offsets). The first address an instruction forms is the one shown.
void riscv_maybe_print_address(const insn_view& v, unsigned base, int64_t offset) {
  // Example: auipc a0,0x1 at 0x1000 leaves 0x2000 in the slot of a0; a following addi a0,a0,-4
  // forms 0x1ffc, which print_match appends after " # ".
  riscv_private_data* d = v.data;
  if (d->print_addr != NO_ADDRESS) return;
  uint64_t off = static_cast<uint64_t>(offset);
  if (d->hi_addr[base] != NO_ADDRESS) {
    // Register x0 reads as zero even after an instruction that names it as destination, so its
    // recorded part is not added.
    d->print_addr = wrap(v, base != 0 ? d->hi_addr[base] + off : off);
    // The upper part is used up by the first address it forms; a second access through the same
    // register shows no address unless it is set again.
    d->hi_addr[base] = NO_ADDRESS;
  } else if (base == 3 && d->gp != NO_ADDRESS) {
    d->print_addr = wrap(v, d->gp + off);
  } else if (base == 0 || base == 4) {
    d->print_addr = wrap(v, off);
  }
}

// An auipc, lui or c.lui leaves the upper part of an address in its destination for the next user.
void record_upper_part(const insn_view& v, unsigned reg) {
  // Other instructions leave the slot as it is. The three tests exclude each other, as the low
  // opcode bits differ.
  uint64_t* hi = &v.data->hi_addr[reg];
  if (is_auipc(v.word)) *hi = wrap(v, v.pc + static_cast<uint64_t>(imm_u(v.word)));
  else if (is_lui(v.word)) *hi = wrap(v, static_cast<uint64_t>(imm_u(v.word)));
  else if (is_c_lui(v.word)) *hi = wrap(v, static_cast<uint64_t>(c_imm(v.word)) << 12);
}

// The mask keeps the index within the 32 names for whatever field value is passed.
void print_name(const insn_view& v, const char* const* names, unsigned reg) { text(v, "%s", names[reg & 31]); }

void print_named_or_unknown(const insn_view& v, const char* name) { text(v, "%s", name != nullptr ? name : "unknown"); }

void print_csr(const insn_view& v) {
  unsigned number = bits(v.word, 31, 20);
  // The first CSR printed without a spec from the file or the options settles on the newest one.
  if (riscv_default_priv_spec == PRIV_SPEC_NONE) riscv_default_priv_spec = PRIV_SPEC_1_11;
  // Falls back to the number in hexadecimal when the class has no name for it, so an unnamed CSR
  // still prints a usable operand.
  csr_text name = csr_name(number, riscv_default_priv_spec);
  if (name.text[0] != '\0') text(v, "%s", name.text);
  else text(v, "0x%x", number);
}

// The operand after a C in the argument string.
void print_compressed_operand(const insn_view& v, char c) {
  // These letters have their own meaning after a C: 's' here is a three-bit field, while a plain
  // 's' is the full rs1. Immediates are only printed, without an attempt to form an address.
  uint64_t w = v.word;
  switch (c) {
    case 's': case 'w': print_name(v, riscv_gpr_names, c_rs1_prime(w)); break;
    case 't': case 'x': print_name(v, riscv_gpr_names, c_rs2_prime(w)); break;
    case 'U': print_name(v, riscv_gpr_names, rd(w)); break;
    // The stack pointer is implied by the instruction, so its number is fixed and not read from
    // the word.
    case 'c': print_name(v, riscv_gpr_names, 2); break;
    case 'V': print_name(v, riscv_gpr_names, c_rs2(w)); break;
    case 'T': print_name(v, riscv_fpr_names, c_rs2(w)); break;
    case 'D': print_name(v, riscv_fpr_names, c_rs2_prime(w)); break;
    case 'o': case 'j': text(v, "%d", static_cast<int>(c_imm(w))); break;
    case 'k': text(v, "%d", static_cast<int>(c_lw_offset(w))); break;
    case 'l': text(v, "%d", static_cast<int>(c_ld_offset(w))); break;
    case 'm': text(v, "%d", static_cast<int>(c_lwsp_offset(w))); break;
    case 'n': text(v, "%d", static_cast<int>(c_ldsp_offset(w))); break;
    case 'K': text(v, "%d", static_cast<int>(c_addi4spn_imm(w))); break;
    case 'L': text(v, "%d", static_cast<int>(c_addi16sp_imm(w))); break;
    case 'M': text(v, "%d", static_cast<int>(c_swsp_offset(w))); break;
    case 'N': text(v, "%d", static_cast<int>(c_sdsp_offset(w))); break;
    case 'p': print_target(v, c_branch_offset(w)); break;
    case 'a': print_target(v, c_jump_offset(w)); break;
    // Masked to 20 bits to look like the operand of lui: an immediate of -1 prints as 0xfffff.
    case 'u': text(v, "0x%x", static_cast<unsigned>(c_imm(w) & 0xfffff)); break;
    case '>': text(v, "0x%x", static_cast<unsigned>(c_imm(w) & 0x3f)); break;
    case '<': text(v, "0x%x", static_cast<unsigned>(c_imm(w) & 0x1f)); break;
    // A letter unknown here prints nothing and the walk goes on, whereas print_operands reports an
    // unknown plain letter and stops.
    default: break;
  }
}

// The I-immediate; addi and jalr also form an address from it.
void print_i_immediate(const insn_view& v) {
  // An addi from x0 just loads a constant, so it must not be shown as an address. The address has
  // to be noted here because print_match looks for it only after all the operands.
  if ((is_addi(v.word) && rs1(v.word) != 0) || is_jalr(v.word)) riscv_maybe_print_address(v, rs1(v.word), imm_i(v.word));
  text(v, "%d", static_cast<int>(imm_i(v.word)));
}

// Walks the argument string of the table row: punctuation is copied, a letter prints one operand.
// The order matters beyond the layout, because the first operand that forms an address decides the
// one shown.
void print_operands(const insn_view& v, const char* args) {
  uint64_t w = v.word;
  for (const char* p = args; *p != '\0'; ++p) {
    switch (*p) {
      case 'C':
        if (p[1] == '\0') return;
        // Steps over the letter after the C, so that the loop does not read it again as a plain
        // operand.
        print_compressed_operand(v, *++p);
        break;
      case '(': case ')': case ',': case '[': case ']': text(v, "%c", *p); break;
      case '0':
        // The zero is printed only as the last character of the string; anywhere else it is passed
        // over in silence.
        if (p[1] == '\0') text(v, "0");
        break;
      case 'b': case 's':
        // Covers jumps whose row shows no immediate. If an immediate was printed earlier in the
        // row, its address stands and this call changes nothing.
        if (is_jalr(w)) riscv_maybe_print_address(v, rs1(w), 0);
        print_name(v, riscv_gpr_names, rs1(w));
        break;
      case 't': print_name(v, riscv_gpr_names, rs2(w)); break;
      case 'd':
        // Does nothing unless the word is auipc, lui or c.lui, so it can run for each plain
        // destination operand.
        record_upper_part(v, rd(w));
        print_name(v, riscv_gpr_names, rd(w));
        break;
      case 'u': text(v, "0x%x", static_cast<unsigned>((w & 0xffffffff) >> 12)); break;
      case 'o':
        // Forms an address whatever the opcode, unlike 'j', which does so for addi and jalr only.
        // The second attempt inside print_i_immediate then finds the address already set.
        riscv_maybe_print_address(v, rs1(w), imm_i(w));
        print_i_immediate(v);
        break;
      case 'j': print_i_immediate(v); break;
      case 'q':
        riscv_maybe_print_address(v, rs1(w), imm_s(w));
        text(v, "%d", static_cast<int>(imm_s(w)));
        break;
      case 'a': print_target(v, imm_j(w)); break;
      case 'p': print_target(v, imm_b(w)); break;
      case 'z': print_name(v, riscv_gpr_names, 0); break;
      // Six bits of shift amount, against five for '<', which suits 32-bit operands.
      case '>': text(v, "0x%x", bits(w, 25, 20)); break;
      case '<': text(v, "0x%x", bits(w, 24, 20)); break;
      case 'S': case 'U': print_name(v, riscv_fpr_names, rs1(w)); break;
      case 'T': print_name(v, riscv_fpr_names, rs2(w)); break;
      case 'D': print_name(v, riscv_fpr_names, rd(w)); break;
      case 'R': print_name(v, riscv_fpr_names, rs3(w)); break;
      case 'm': print_named_or_unknown(v, ROUNDING_MODES[bits(w, 14, 12)]); break;
      case 'P': print_named_or_unknown(v, FENCE_SETS[bits(w, 27, 24)]); break;
      case 'Q': print_named_or_unknown(v, FENCE_SETS[bits(w, 23, 20)]); break;
      case 'E': print_csr(v); break;
      // The rs1 field holds a small unsigned number here and not a register, so it prints as 0 to
      // 31.
      case 'Z': text(v, "%d", static_cast<int>(rs1(w))); break;
      default: text(v, "# internal error, undefined modifier (%c)", *p); return;
    }
  }
}

// The table index of a match value or word: the quadrant for 16-bit encodings, the major opcode otherwise.
unsigned hash_index(uint64_t value) {
  // Table rows and instruction words must go through this same function, or find_entry would start
  // at the wrong row. The 16-bit encodings use slots 0 to 2 and share the array with the 7-bit
  // opcodes.
  return riscv_insn_length(value) == 2 ? static_cast<unsigned>(value & 0x3) : static_cast<unsigned>(value & 0x7f);
}

// The first row of each index, in table order; -1 where no row has it.
const std::array<int, 128>& riscv_opcode_hash() {
  // Built on the first call and constant from then on; initialisation of a local static is safe
  // across threads.
  static const std::array<int, 128> hash = [] {
    std::array<int, 128> h;
    h.fill(-1);
    for (unsigned i = 0; i < riscv_opcode_table_size; ++i) {
      int& slot = h[hash_index(riscv_opcode_table[i].match)];
      // Keeps the lowest row number, so a scan from there meets all later rows of the same index.
      if (slot < 0) slot = static_cast<int>(i);
    }
    return h;
  }();
  return hash;
}

// Starts at the first row of the word's index and runs to the row without a name that ends the
// table. Rows of other indexes in between are rejected by their match function. The first row to
// pass all tests wins, so the order of the table decides between an alias and its canonical form.
const riscv_opcode_entry* find_entry(uint64_t word, unsigned xlen) {
  int first = riscv_opcode_hash()[hash_index(word)];
  if (first < 0) return nullptr;
  for (const riscv_opcode_entry* e = &riscv_opcode_table[first]; e->name != nullptr; ++e) {
    if (!e->match_fn(*e, word)) continue;
    if (riscv_no_aliases && (e->pinfo & RISCV_INSN_ALIAS) != 0) continue;
    // Rows with xlen 0 suit any width. When the width is unknown, only those rows can match.
    if (e->xlen != 0 && e->xlen != xlen) continue;
    return e;
  }
  return nullptr;
}

// The register width: from the machine number, else from the ELF class of the section's file.
unsigned context_xlen(const disassembler_context* context) {
  // The machine number wins over the file, so a caller can choose the width even for raw data
  // without a section.
  constexpr uint32_t MACH_RV64 = 164, MACH_RV32 = 132;
  if (context->machine == MACH_RV64) return 64;
  if (context->machine == MACH_RV32) return 32;
  if (context->section == nullptr || !elf_is_elf_file(context->section->owner)) return 0;
  // Any ELF class other than 64-bit counts as 32.
  return elf_data(context->section->owner)->header.e_ident[elf::EI_CLASS] == elf::ELFCLASS64 ? 64 : 32;
}

// Reads the instruction in 16-bit little-endian packets, as many as its first bits announce; every packet
// must be readable, so a word cut short by the end of memory is a read error, not a shorter instruction.
int read_instruction(uint64_t address, disassembler_context* context, uint64_t* word) {
  uint64_t value = 0;
  unsigned n = 0;
  // The length is asked again after each packet, and the low bits of the first one settle it. A
  // first packet of 0x0513 ends in binary 11 and announces four bytes, so one more packet goes in
  // at bit 16. The limit of 8 is what the 64-bit word can hold.
  do {
    uint8_t packet[2];
    int status = context->read_bytes(address + n, packet, 2, context);
    if (status != 0) {
      // Names the address of the packet that failed, which may lie past the start of the
      // instruction. Nothing has been printed for the instruction yet.
      context->report_read_error(status, address + n, context);
      return -1;
    }
    // Put together byte by byte, so the result does not depend on the byte order of the host.
    value |= static_cast<uint64_t>(packet[0] | packet[1] << 8) << (8 * n);
    n += 2;
  } while (n < 8 && n < riscv_insn_length(value));
  *word = value;
  return static_cast<int>(n);
}

// Clears what the last instruction left in the context. It must run after the read gave a length
// and before printing, which stores the target.
void set_default_results(disassembler_context* context, int length) {
  context->code_byte_order = DIS_BYTE_ORDER_LITTLE;
  context->display_byte_order = DIS_BYTE_ORDER_LITTLE;
  context->bytes_per_line = 8;
  // A 4-byte instruction shows as one chunk of 4; lengths 2 and 6 are shown in chunks of 2.
  context->bytes_per_chunk = length % 4 == 0 ? 4 : 2;
  context->insn_info_valid = 1;
  context->branch_delay_insns = 0;
  context->data_size = 0;
  context->insn_kind = 1;  // not a branch
  context->target = 0;
  context->target2 = 0;
}

// Refines the defaults from the flags of the matched row; a row without one of these types keeps
// kind 1.
void set_kind_results(disassembler_context* context, uint64_t pinfo) {
  switch (pinfo & RISCV_INSN_TYPE) {
    case RISCV_INSN_BRANCH: context->insn_kind = 2; break;
    case RISCV_INSN_CONDBRANCH: context->insn_kind = 3; break;
    case RISCV_INSN_JSR: context->insn_kind = 4; break;
    case RISCV_INSN_DREF: context->insn_kind = 6; break;
    default: break;
  }
  unsigned size_code = static_cast<unsigned>((pinfo & RISCV_INSN_DATA_SIZE) >> RISCV_INSN_DATA_SIZE_SHIFT);
  // The code is the binary logarithm of the size plus one, leaving 0 for no data access: code 3
  // gives 1 << 2, thus 4 bytes.
  if (size_code != 0) context->data_size = static_cast<uint8_t>(1u << (size_code - 1));
}

void print_match(const insn_view& v, const riscv_opcode_entry& entry) {
  text(v, "%s", entry.name);
  if (entry.args[0] != '\0') {
    text(v, "\t");
    print_operands(v, entry.args);
  }
  // Comes after the operands because they are what forms the address. Branch and jump operands
  // print their target themselves and do not set this field.
  if (v.data->print_addr != NO_ADDRESS) {
    text(v, " # ");
    v.context->target = v.data->print_addr;
    v.context->print_target_address(v.data->print_addr, v.context);
    // Must be cleared for the next instruction, since riscv_maybe_print_address does nothing while
    // an address is pending.
    v.data->print_addr = NO_ADDRESS;
  }
}

}  // namespace

// Prints one instruction and returns its length in bytes, or -1 after a read error, which has been
// reported by then.
int riscv_print_instruction(uint64_t address, disassembler_context* context) {
  // Has to come first: it makes sure that the register name tables are set and settles the alias
  // option that find_entry reads.
  parse_context_options(context);
  riscv_private_data* data = private_data(context);
  uint64_t word = 0;
  int length = read_instruction(address, context, &word);
  if (length < 0) return -1;
  set_default_results(context, length);
  insn_view view{context, data, word, address, context_xlen(context)};
  const riscv_opcode_entry* entry = find_entry(word, view.xlen);
  if (entry == nullptr) {
    // An encoding without a row prints as a plain number with kind 0. The length is still
    // returned, so the caller can go on behind it.
    context->insn_kind = 0;
    text(view, "0x%llx", static_cast<unsigned long long>(word));
    return length;
  }
  print_match(view, *entry);
  // Uses only the flags of the row, so it can follow the printing; the target stored there is not
  // touched.
  set_kind_results(context, entry->pinfo);
  return length;
}

disassembler_function riscv_disassembler_for_file(kov_file* file) {
  // The privileged-spec version the file was built for names its CSRs (processor attributes 8, 10, 12).
  if (elf_is_elf_file(file) && elf_hooks(file) != nullptr && elf_hooks(file)->attr_section_name != nullptr &&
      kov_find_section_by_name(file, elf_hooks(file)->attr_section_name) != nullptr) {
    // Runs when the printer is chosen, before the first instruction parses the options. A
    // priv-spec option thus meets the file's class already in place and is reported if it differs.
    // The class is process-wide and also serves later files.
    riscv_priv_spec_class_for_version(elf_attr_get_int(file, ELF_ATTR_PROC, 8), elf_attr_get_int(file, ELF_ATTR_PROC, 10),
                                      elf_attr_get_int(file, ELF_ATTR_PROC, 12), &riscv_default_priv_spec);
  }
  return riscv_print_instruction;
}

// A null symbol is refused, while one without a name is accepted.
bool riscv_accept_symbol(const kov_symbol* symbol, disassembler_context*) {
  // ".L0 " names the local labels the assembler makes for relocations; they would hide the real symbols.
  return symbol != nullptr && (symbol->name == nullptr || std::strcmp(symbol->name, ".L0 ") != 0);
}

void riscv_print_options_help(FILE* stream) {
  std::fprintf(stream, "\nThe following RISC-V-specific disassembler options are supported for use\n"
                       "with the -M switch (multiple options should be separated by commas):\n");
  std::fprintf(stream, "\n  numeric         Print numeric register names, rather than ABI names.\n");
  std::fprintf(stream, "\n  no-aliases      Disassemble only into canonical instructions, rather\n"
                       "                  than into pseudoinstructions.\n");
  std::fprintf(stream, "\n  priv-spec=PRIV  Print the CSR according to the chosen privilege spec\n"
                       "                  (1.9, 1.9.1, 1.10, 1.11).\n");
  std::fprintf(stream, "\n");
}

// Returns the process-wide settings to their start values, so the next context installs the
// defaults again. Blocks held by contexts are not touched; those go through
// disassembler_target_release.
void riscv_disassembler_reset_state() {
  riscv_no_aliases = 0;
  riscv_gpr_names = nullptr;
  riscv_fpr_names = nullptr;
  riscv_default_priv_spec = PRIV_SPEC_NONE;
}
