// Links of AVR objects through the test driver: relocated words against ld.lld's link of the same objects, the
// instruction fields of every relocation form with their range checks, relaxation of jumps and calls, jump stubs
// and ".avr.prop" records, and programs run under qemu-system-avr printing through the UART.
#include "kov/elf32-avr.h"
#include "tests/kov/kov-test-util.h"
#include "tests/kov/link-compare-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

bool have_tools() {
  return kovtest::tool_exists("clang") && kovtest::tool_exists("ld.lld") && kovtest::tool_exists("llvm-mc");
}

// Sets bit 0x80 of e_flags, which marks an object its assembler prepared for link-time relaxation (the LLVM
// assembler never sets it).
void mark_relaxable(const std::string& path) {
  std::vector<uint8_t> bytes = kovtest::read_file(path);
  bytes[36] |= EF_AVR_LINKRELAX_PREPARED;
  kovtest::write_file(path, bytes);
}

std::string assemble(const scratch_dir& dir, const std::string& name, const std::string& source,
                     const char* mcu = "atmega2560", bool relaxable = false) {
  std::string s = dir.file(name + ".s"), o = dir.file(name + ".o");
  kovtest::write_file(s, source);
  if (!kovtest::run(std::string("llvm-mc -triple=avr -mcpu=") + mcu + " -filetype=obj '" + s + "' -o '" + o + "'"))
    return "";
  if (relaxable) mark_relaxable(o);
  return o;
}

std::string compile(const scratch_dir& dir, const std::string& name, const std::string& source) {
  std::string c = dir.file(name + ".c"), o = dir.file(name + ".o");
  kovtest::write_file(c, source);
  return kovtest::run("clang --target=avr -mmcu=atmega2560 -O1 -c '" + c + "' -o '" + o + "'") ? o : "";
}

// Program memory from 0; data memory, which the AVR ELF form places at 0x800000, from 0x800200. The driver lays
// the link out as a linker does, with the relaxation pass last when asked.
linkdrv::settings avr_settings(const std::string& output = "", bool relax = false) {
  linkdrv::settings s;
  s.relax = relax;
  s.vector = "elf32-avr";
  s.output_name = output;
  s.base_address = 0;
  s.page_size = 2;
  s.entry = "__vectors";
  s.section_start = {{".rodata", 0x800200}, {".data", 0x800400}, {".bss", 0x800600}};
  return s;
}

// The driver's written link of the objects, relaxed when asked; "" on failure (with the diagnostics in
// *diagnostics).
std::string driver_link(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& objects,
                        std::string* diagnostics, bool relax = false) {
  linkdrv::link l(avr_settings(dir.file(name), relax));
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  ok = ok && l.run_final();
  *diagnostics = l.all_diagnostics();
  return ok ? dir.file(name) : "";
}

std::string lld_twin(const scratch_dir& dir, const std::string& name, const std::string& ours,
                     const std::vector<std::string>& objects) {
  return linkcompare::lld_twin(dir, name, ours, objects, "-e __vectors");
}

// A program's start: the reset vector, r1 cleared (the compiler's zero register) and the stack at the end of RAM.
constexpr const char* START_S = R"(
    .text
    .globl __vectors
__vectors:
    jmp _start
    .globl _start
_start:
    clr r1
    ldi r28, 0xff
    ldi r29, 0x21
    out 0x3e, r29
    out 0x3d, r28
    call main
1:  rjmp 1b
)";

// Text through USART0, numbers, a table of pointers in data memory, a function pointer and a call to another unit.
constexpr const char* MAIN_C = R"(
#define UCSR0A (*(volatile unsigned char *)0xC0)
#define UCSR0B (*(volatile unsigned char *)0xC1)
#define UDR0 (*(volatile unsigned char *)0xC6)
static void put(char c) { while (!(UCSR0A & 0x20)) {} UDR0 = c; }
static void puts_(const char *s) { while (*s) put(*s++); }
extern int scale(int);
static const char alpha[] = "alpha\n", beta[] = "beta\n";
const char *const names[] = {alpha, beta};
int counter = 5;
static int add(int a, int b) { return a + b; }
int (*volatile op)(int, int) = add;
// Decimal digits by subtraction: the program has no run-time library to divide with.
static void put_num(unsigned v) {
  static const unsigned powers[] = {10000, 1000, 100, 10, 1};
  int started = 0;
  for (int i = 0; i < 5; i++) {
    char digit = '0';
    while (v >= powers[i]) { v -= powers[i]; digit++; }
    if (digit != '0' || started || i == 4) { put(digit); started = 1; }
  }
  put('\n');
}
int main(void) {
  UCSR0B = 0x08;
  for (int i = 0; i < 2; i++) puts_(names[i]);
  put_num((unsigned)op(counter, 37));
  put_num((unsigned)scale(6));
  puts_("done\n");
  for (;;) {}
}
)";

constexpr const char* SCALE_C = R"(
int factor = 7;
int scale(int v) { return v * factor; }
)";

constexpr const char* EXPECTED_OUTPUT = "alpha\nbeta\n42\n42\ndone\n";

// Bytes as hex digits, the first count of them.
std::string hex(const std::vector<uint8_t>& bytes, size_t count) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < count && i < bytes.size(); i++) {
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    out += b;
  }
  return out;
}

// The UART's output within a few seconds: the program never stops.
std::string run_qemu(const std::string& program) {
  return kovtest::run_output("timeout 2 qemu-system-avr -M mega2560 -bios '" + program +
                             "' -nographic -monitor none -serial stdio 2>/dev/null");
}

TEST(AvrProgram, LinksLikeLldAndRunsUnderQemu) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string start = assemble(dir, "start", START_S), main_o = compile(dir, "main", MAIN_C),
              scale_o = compile(dir, "scale", SCALE_C);
  ASSERT_FALSE(start.empty() || main_o.empty() || scale_o.empty());
  const std::vector<std::string> objects{start, main_o, scale_o};
  std::string diagnostics;
  std::string ours = driver_link(dir, "prog.elf", objects, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string theirs = lld_twin(dir, "prog.lld.elf", ours, objects);
  ASSERT_FALSE(theirs.empty());
  relocheck::result lld_checked = linkcompare::check_lld_link(theirs);
  EXPECT_EQ(lld_checked.wrong, 0u) << lld_checked.summary();
  EXPECT_GT(lld_checked.right, 0u) << lld_checked.summary();
  EXPECT_EQ(linkcompare::byte_differences(ours, theirs, {".text", ".rodata", ".data"}, 2), "");
  if (!kovtest::tool_exists("qemu-system-avr")) GTEST_SKIP() << "qemu-system-avr missing";
  EXPECT_EQ(run_qemu(ours), EXPECTED_OUTPUT);
  EXPECT_EQ(run_qemu(theirs), EXPECTED_OUTPUT);
}

// The same program relaxed: its calls and jumps within reach of RCALL and RJMP shrink to them, it prints the same,
// and the relocation checker finds every field right.
TEST(AvrProgram, RelaxedRunsLikeTheUnrelaxedLink) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string start = assemble(dir, "start", START_S, "atmega2560", true), main_o = compile(dir, "main", MAIN_C),
              scale_o = compile(dir, "scale", SCALE_C);
  ASSERT_FALSE(start.empty() || main_o.empty() || scale_o.empty());
  mark_relaxable(main_o);
  mark_relaxable(scale_o);
  const std::vector<std::string> objects{start, main_o, scale_o};
  std::string diagnostics;
  std::string plain = driver_link(dir, "plain.elf", objects, &diagnostics);
  ASSERT_FALSE(plain.empty()) << diagnostics;
  std::string relaxed = driver_link(dir, "relaxed.elf", objects, &diagnostics, true);
  ASSERT_FALSE(relaxed.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  auto plain_text = linkcompare::sections_of(plain)[".text"].bytes;
  auto relaxed_text = linkcompare::sections_of(relaxed)[".text"].bytes;
  EXPECT_LT(relaxed_text.size(), plain_text.size());
  // The first word is the reset vector's jump, now an RJMP of _start, which follows it.
  ASSERT_GE(relaxed_text.size(), 2u);
  EXPECT_EQ(hex(relaxed_text, 2), "00c0");
  if (!kovtest::tool_exists("qemu-system-avr")) GTEST_SKIP() << "qemu-system-avr missing";
  EXPECT_EQ(run_qemu(relaxed), EXPECTED_OUTPUT);
}

// The relocation checker over a relaxed link: a bit flipped in any relocated field is found.
constexpr const char* CHECKED_S = R"(
    .text
    .globl __vectors
__vectors:
    call near                 ; 0: rcall near
    jmp far                   ; 2: out of RJMP's reach, kept
    ldi r24, lo8(data)        ; 6
    ldi r25, hi8(data)        ; 8
    ldi r22, lo8(gs(far))     ; 10
    brne __vectors            ; 12
    rjmp __vectors            ; 14
near:
    ret                       ; 16
    .skip 0x3000
far:
    ret
    .data
data:
    .word pm(near)            ; 0
)";

struct spoil_case {
  const char* name;
  const char* section;
  uint64_t offset;  // in that section of the output
  uint32_t mask;    // the bits flipped in the 16-bit word there
};

class AvrChecker : public ::testing::TestWithParam<spoil_case> {};

TEST_P(AvrChecker, FindsAFieldMadeWrongInARelaxedLink) {
  if (!have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "llvm-mc or llvm-readelf missing";
  const spoil_case& c = GetParam();
  scratch_dir dir;
  std::string code = assemble(dir, "code", CHECKED_S, "atmega2560", true);
  ASSERT_FALSE(code.empty());
  linkdrv::link l(avr_settings(dir.file("checked.elf"), true));
  ASSERT_TRUE(l.ok() && l.add(code));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  ASSERT_NE(l.checked, nullptr);
  EXPECT_EQ(l.checked->right, 8u) << l.checked->summary();
  EXPECT_EQ(l.checked->relocations, 8u) << l.checked->summary();
  const std::string spoiled = dir.file("spoiled.elf");
  ASSERT_TRUE(linkcompare::spoiled_copy(dir.file("checked.elf"), spoiled, c.section, c.offset, c.mask, 2));
  relocheck::result r = relocheck::check(spoiled, *l.placed);
  EXPECT_EQ(r.wrong, 1u) << r.summary();
}

const spoil_case avr_spoil_cases[] = {
    {"relaxed_call", ".text", 0, 1u},           // the RCALL's offset
    {"long_jump", ".text", 4, 1u},              // the JMP's second word
    {"low_byte", ".text", 6, 1u},               // K's low bit
    {"high_byte", ".text", 8, 1u << 8},         // K's bit 4
    {"code_word_byte", ".text", 10, 1u << 9},   // K's bit 5
    {"branch", ".text", 12, 1u << 3},           // the BRNE's offset
    {"relative_jump", ".text", 14, 1u << 11},   // the RJMP's offset
    {"program_memory_word", ".data", 0, 1u},
};

INSTANTIATE_TEST_SUITE_P(Avr, AvrChecker, ::testing::ValuesIn(avr_spoil_cases),
                         [](const ::testing::TestParamInfo<spoil_case>& i) { return std::string(i.param.name); });

// Every relocation form ld.lld also resolves: the LDI byte forms of data and program addresses, direct and
// relative jumps, data words, and the I/O, displacement and immediate fields.
constexpr const char* KINDS_S = R"(
    .text
    .globl __vectors
__vectors:
    ldi r24, lo8(data_word)
    ldi r25, hi8(data_word)
    ldi r26, hh8(data_word)
    ldi r27, hhi8(data_word)
    ldi r24, lo8(-(data_word))
    ldi r25, hi8(-(data_word))
    ldi r26, hh8(-(data_word))
    ldi r24, pm_lo8(func)
    ldi r25, pm_hi8(func)
    ldi r26, pm_hh8(func)
    ldi r24, pm_lo8(-(func))
    ldi r25, pm_hi8(-(func))
    ldi r26, pm_hh8(-(func))
    lds r24, data_word
    sts data_word, r24
    call func
    jmp func
    rcall func
    rjmp func
    brne func
    ldi r24, small
    in r24, port
    out port, r24
    sbi lowport, 3
    adiw r24, small6
    ldd r24, Y+small6
    std Z+small6, r24
    ret
func:
    ret
    .data
data_word:
    .word data_word
    .word gs(func)
    .long data_word
)";

constexpr const char* ABSOLUTE_S = R"(
    .globl small, small6, port, lowport
    .set small, 0x42
    .set small6, 0x1f
    .set port, 0x25
    .set lowport, 0x05
)";

TEST(AvrRelocations, EveryFormMatchesLld) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string kinds = assemble(dir, "kinds", KINDS_S), absolute = assemble(dir, "absolute", ABSOLUTE_S);
  ASSERT_FALSE(kinds.empty() || absolute.empty());
  std::string diagnostics;
  std::string ours = driver_link(dir, "kinds.elf", {kinds, absolute}, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string theirs = lld_twin(dir, "kinds.lld.elf", ours, {kinds, absolute});
  ASSERT_FALSE(theirs.empty());
  relocheck::result lld_checked = linkcompare::check_lld_link(theirs);
  EXPECT_EQ(lld_checked.wrong, 0u) << lld_checked.summary();
  EXPECT_GT(lld_checked.right, 0u) << lld_checked.summary();
  EXPECT_EQ(linkcompare::byte_differences(ours, theirs, {".text", ".data"}, 2), "");
}

// Links the objects in memory (no output written): every input section relocated by the back end.
struct memory_link {
  std::unique_ptr<linkdrv::link> l;
  bool ok = false;
  // The relocated bytes of a section of the first input, by name.
  std::vector<uint8_t> bytes(const char* name) const {
    kov_section* s = kov_find_section_by_name(l->inputs().front(), name);
    const std::vector<uint8_t>* b = s != nullptr ? l->relocated(s) : nullptr;
    return b != nullptr ? *b : std::vector<uint8_t>{};
  }
};

memory_link link_in_memory(const std::vector<std::string>& objects, bool relax = false) {
  memory_link m;
  m.l = std::make_unique<linkdrv::link>(avr_settings("", relax));
  bool ok = m.l->ok();
  for (const std::string& o : objects) ok = ok && m.l->add(o);
  ok = ok && m.l->lay_out() && m.l->relocate();
  m.ok = ok;
  return m;
}

// One instruction or datum at offset 0 of .text against the absolute symbol t.
struct field_case {
  const char* name;
  const char* mcu;
  const char* source;
  const char* t;          // the value of t
  const char* bytes;      // the relocated bytes, or null when a diagnostic is expected
  const char* kind;       // the diagnostic's kind
  const char* text;       // and a part of its text
};

class AvrFields : public ::testing::TestWithParam<field_case> {};

TEST_P(AvrFields, PatchedOrRefusedAsTheRulesSay) {
  if (!have_tools()) GTEST_SKIP() << "llvm-mc missing";
  const field_case& c = GetParam();
  scratch_dir dir;
  std::string code = assemble(dir, "code", std::string(".text\n") + c.source + "\n", c.mcu);
  std::string symbol = assemble(dir, "symbol", std::string(".globl t, zero\n.set t, ") + c.t + "\n.set zero, 0\n", c.mcu);
  ASSERT_FALSE(code.empty() || symbol.empty());
  memory_link m = link_in_memory({code, symbol});
  ASSERT_TRUE(m.ok) << m.l->all_diagnostics();
  if (c.bytes != nullptr) {
    EXPECT_EQ(hex(m.bytes(".text"), std::strlen(c.bytes) / 2), c.bytes);
    EXPECT_EQ(m.l->all_diagnostics(), "");
  } else {
    EXPECT_TRUE(m.l->reported(c.kind, c.text)) << m.l->all_diagnostics();
  }
}

const field_case field_cases[] = {
    {"branch_126_bytes_ahead", "atmega2560", "brne t", "128", "f9f5", nullptr, nullptr},
    {"branch_128_bytes_ahead", "atmega2560", "brne t", "130", nullptr, "overflow", "R_AVR_7_PCREL against `t'"},
    {"branch_to_odd_address", "atmega2560", "brne t", "129", nullptr, "warning", "internal error: out of range error"},
    {"rjmp_5000_bytes_on_avr5", "atmega328p", "rjmp t", "5002", nullptr, "overflow", "R_AVR_13_PCREL"},
    {"rjmp_5000_bytes_on_avr4", "atmega8", "rjmp t", "5002", "c4c9", nullptr, nullptr},
    {"rjmp_wraps_round_the_pc", "atmega2560", "rjmp t", "0x10000000", "ffcf", nullptr, nullptr},
    {"ldi_minus_128", "atmega2560", "ldi r24, zero-128", "0", "80e8", nullptr, nullptr},
    {"ldi_minus_129", "atmega2560", "ldi r24, zero-129", "0", nullptr, "overflow", "R_AVR_LDI"},
    {"ldi_256", "atmega2560", "ldi r24, t", "0x100", nullptr, "overflow", "R_AVR_LDI"},
    {"ldi_low_of_stub_pointer", "atmega2560", "ldi r24, lo8(gs(t))", "0x1234", "8ae1", nullptr, nullptr},
    {"ldi_high_of_stub_pointer", "atmega2560", "ldi r25, hi8(gs(t))", "0x1234", "99e0", nullptr, nullptr},
    {"ldi_program_address_odd", "atmega2560", "ldi r24, pm_lo8(t)", "0x1235", nullptr, "warning",
     "internal error: out of range error"},
    {"pointer_beyond_128k_without_stub", "atmega2560", ".word gs(t)", "0x30000", nullptr, "warning",
     "internal error: out of range error"},
    {"call_high_word_address", "atmega2560", "call t", "0x3fffe", "0f94ffff", nullptr, nullptr},
    {"call_22_bit_address", "atmega2560", "call t", "0x7ffffe", "ff95ffff", nullptr, nullptr},
    {"call_odd_address", "atmega2560", "call t", "0x1235", nullptr, "warning", "internal error: out of range error"},
    {"byte_forms", "atmega2560", ".byte lo8(t)\n.byte hi8(t)\n.byte hlo8(t)", "0x123456", "563412", nullptr, nullptr},
    {"displacement_63", "atmega2560", "ldd r24, Y+t", "63", "8fad", nullptr, nullptr},
    {"displacement_64", "atmega2560", "ldd r24, Y+t", "64", nullptr, "overflow", "R_AVR_6"},
    {"adiw_64", "atmega2560", "adiw r24, t", "64", nullptr, "overflow", "R_AVR_6_ADIW"},
    {"port6_64", "atmega2560", "in r24, t", "64", nullptr, "warning", "internal error: out of range error"},
    {"port5_32", "atmega2560", "sbi t, 1", "32", nullptr, "warning", "internal error: out of range error"},
};

INSTANTIATE_TEST_SUITE_P(Avr, AvrFields, ::testing::ValuesIn(field_cases),
                         [](const ::testing::TestParamInfo<field_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Relaxation

struct relaxed {
  memory_link m;
  uint64_t size = 0;  // the relaxed section's size
  std::vector<uint8_t> bytes;
};

// Links relaxable objects in memory with relaxation, and answers the named section of the first.
relaxed relax_and_link(const std::vector<std::string>& objects, const char* section = ".text") {
  relaxed r;
  r.m = link_in_memory(objects, true);
  if (kov_section* s = kov_find_section_by_name(r.m.l->inputs().front(), section)) r.size = s->size;
  r.bytes = r.m.bytes(section);
  return r;
}

struct relax_case {
  const char* name;
  const char* source;    // assembled relaxable, .text first
  const char* section;   // the section looked at
  uint64_t size;         // its size after relaxation
  const char* bytes;     // its first bytes after relocation
};

class AvrRelaxation : public ::testing::TestWithParam<relax_case> {};

TEST_P(AvrRelaxation, RewritesAsTheRulesSay) {
  if (!have_tools()) GTEST_SKIP() << "llvm-mc missing";
  const relax_case& c = GetParam();
  scratch_dir dir;
  std::string code = assemble(dir, "code", c.source, "atmega2560", true);
  ASSERT_FALSE(code.empty());
  relaxed r = relax_and_link({code}, c.section);
  ASSERT_TRUE(r.m.ok) << r.m.l->all_diagnostics();
  EXPECT_EQ(r.m.l->all_diagnostics(), "");
  EXPECT_EQ(r.size, c.size);
  EXPECT_EQ(hex(r.bytes, std::strlen(c.bytes) / 2), c.bytes);
}

const relax_case relax_cases[] = {
    // A call 4000 bytes ahead becomes an rcall; the section loses the call's second word.
    {"near_call_shrinks", ".text\ncall far\n.skip 3996\nfar: ret\n", ".text", 4000, "ced7"},
    // .vectors keeps its entries' places: the rcall is followed by a zero word.
    {"near_call_in_vectors", ".section .vectors,\"ax\",@progbits\ncall far\n.skip 2996\nfar: ret\n", ".vectors",
     3002, "dbd50000"},
    // Out of an rcall's reach the call stays.
    {"far_call_stays", ".text\ncall far\n.skip 4996\nfar: ret\n", ".text", 5002, "0e94c409"},
    // A jump before a ret no one reaches: the ret goes.
    {"unreachable_ret", ".text\nnop\nrjmp far\nret\n.skip 8\nfar: ret\n", ".text", 14, "0000" "04c0" "0000"},
    {"ret_at_a_local_label", ".text\nnop\nrjmp far\nkept: ret\n.skip 8\nfar: ret\n", ".text", 16, "0000" "05c0" "0895"},
    {"ret_at_a_global_label", ".text\nnop\nrjmp far\n.globl kept\nkept: ret\n.skip 8\nfar: ret\n", ".text", 16,
     "0000" "05c0" "0895"},
    {"ret_after_a_skip", ".text\nsbis 0x10, 1\nrjmp far\nret\n.skip 8\nfar: ret\n", ".text", 16, "819b" "05c0" "0895"},
    {"ret_a_relocation_reaches", ".text\nnop\nrjmp far\nret\n.skip 8\nfar: ret\n.data\n.word .text + 4\n", ".text",
     16, "0000" "05c0" "0895"},
    // A call and ret become a jump, whose ret then goes.
    {"call_ret_becomes_jump", ".text\nnop\ncall far\nret\n.skip 5000\nfar: ret\n", ".text", 5008,
     "0000" "0c94" "c709"},
    {"rcall_ret_becomes_rjmp", ".text\nnop\nrcall far\nret\n.skip 8\nfar: ret\n", ".text", 14, "0000" "04c0" "0000"},
};

INSTANTIATE_TEST_SUITE_P(Avr, AvrRelaxation, ::testing::ValuesIn(relax_cases),
                         [](const ::testing::TestParamInfo<relax_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Property records

// nop, rjmp far, a ret no one reaches, and a property record at the point just after the ret.
std::string point_after_ret(const char* record) {
  return std::string(".text\nnop\nrjmp far\nret\npoint: nop\n.skip 6\nfar: ret\n"
                     ".section .avr.prop,\"\",@progbits\n.byte 1, 0\n.short 1\n.long point\n") +
         record + "\n";
}

struct record_case {
  const char* name;
  const char* record;  // the record after its address
  uint64_t size;       // .text after relaxation
  const char* bytes;
};

class AvrPropertyRecords : public ::testing::TestWithParam<record_case> {};

// Deleted bytes move no further than the next record; what an alignment record gets back once quiet.
TEST_P(AvrPropertyRecords, BoundDeletions) {
  if (!have_tools()) GTEST_SKIP() << "llvm-mc missing";
  const record_case& c = GetParam();
  scratch_dir dir;
  std::string code = assemble(dir, "code", point_after_ret(c.record), "atmega2560", true);
  ASSERT_FALSE(code.empty());
  relaxed r = relax_and_link({code});
  ASSERT_TRUE(r.m.ok) << r.m.l->all_diagnostics();
  EXPECT_EQ(r.size, c.size);
  EXPECT_EQ(hex(r.bytes, std::strlen(c.bytes) / 2), c.bytes);
}

const record_case record_cases[] = {
    // An ORG point stays where it is: the ret's bytes are filled instead.
    {"org", ".byte 0", 16, "0000" "05c0" "0000" "0000"},
    {"org_fill", ".byte 1\n.long 0x55", 16, "0000" "05c0" "5555" "0000"},
    // An alignment point of 2 bytes gets the two bytes back in the quiet pass after.
    {"align", ".byte 2\n.long 1", 14, "0000" "04c0" "0000"},
    // One of 4 bytes keeps its filling: two are less than its alignment.
    {"align_4", ".byte 2\n.long 2", 16, "0000" "05c0" "0000" "0000"},
    {"align_fill", ".byte 3\n.long 1\n.long 0x77", 14, "0000" "04c0" "0000"},
};

INSTANTIATE_TEST_SUITE_P(Avr, AvrPropertyRecords, ::testing::ValuesIn(record_cases),
                         [](const ::testing::TestParamInfo<record_case>& i) { return std::string(i.param.name); });

// Each link gathers its own inputs' records: a second link in the process honours its ORG point as the first did.
TEST(AvrPropertyRecordsPerLink, EveryLinkReadsItsRecords) {
  if (!have_tools()) GTEST_SKIP() << "llvm-mc missing";
  scratch_dir dir;
  std::string code = assemble(dir, "code", point_after_ret(".byte 0"), "atmega2560", true);
  ASSERT_FALSE(code.empty());
  for (int link = 0; link < 2; ++link) {
    SCOPED_TRACE(link);
    relaxed r = relax_and_link({code});
    ASSERT_TRUE(r.m.ok) << r.m.l->all_diagnostics();
    EXPECT_EQ(r.size, 16u);
  }
}

// The deletions relaxation tells the link editor of, counted per link, then passed on to the driver.
struct counted_deletions {
  static inline const kov_link_callbacks* driver = nullptr;
  static inline std::map<const kov_link_info*, unsigned> told;
  static void deleted(kov_link_info* info, kov_section* section, uint64_t offset, uint64_t count, uint64_t end) {
    ++told[info];
    driver->on_bytes_deleted(info, section, offset, count, end);
  }
};

// A link hears of its own relaxation's deletions only: another link's editor deleting bytes itself reaches none,
// neither while the first link lives nor after it is gone.
TEST(AvrRelaxationPerLink, DeletionsAreToldToTheRelaxingLinkOnly) {
  if (!have_tools()) GTEST_SKIP() << "llvm-mc missing";
  scratch_dir dir;
  std::string code = assemble(dir, "code", ".text\nnop\nrjmp far\nret\n.skip 8\nfar: ret\n", "atmega2560", true);
  ASSERT_FALSE(code.empty());
  auto first = std::make_unique<linkdrv::link>(avr_settings("", true));
  counted_deletions::driver = first->info().callbacks;
  kov_link_callbacks counting = *first->info().callbacks;
  counting.on_bytes_deleted = counted_deletions::deleted;
  first->info().callbacks = &counting;
  ASSERT_TRUE(first->ok() && first->add(code) && first->lay_out()) << first->all_diagnostics();
  const kov_link_info* first_info = &first->info();
  EXPECT_EQ(counted_deletions::told[first_info], 1u);  // the ret after the rjmp

  linkdrv::link second(avr_settings("", false));
  ASSERT_TRUE(second.ok() && second.add(code) && second.lay_out()) << second.all_diagnostics();
  kov_file* input = second.inputs().front();
  kov_section* text = kov_find_section_by_name(input, ".text");
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(avr_delete_bytes(input, text, 4, 2, true));
  EXPECT_EQ(counted_deletions::told[first_info], 1u);
  first.reset();
  ASSERT_TRUE(avr_delete_bytes(input, text, 4, 2, true));
  EXPECT_EQ(text->size, 12u);
  counted_deletions::told.clear();
}

// The ".avr.prop" section read on its own: records with their sections and offsets, or none for a bad section.
struct reading_case {
  const char* name;
  const char* contents;  // of .avr.prop
  bool read;
  const char* records;   // "NAME@offset" each
};

class AvrPropertyReading : public ::testing::TestWithParam<reading_case> {};

TEST_P(AvrPropertyReading, RecordsOrNone) {
  if (!have_tools()) GTEST_SKIP() << "llvm-mc missing";
  const reading_case& c = GetParam();
  scratch_dir dir;
  std::string code = assemble(dir, "code", std::string(".text\n.skip 16\nlabel: nop\n.section .avr.prop,\"\",@progbits\n") +
                                               c.contents + "\n");
  ASSERT_FALSE(code.empty());
  kov_file* f = kov_open_for_reading(code.c_str(), "elf32-avr");
  ASSERT_TRUE(f != nullptr && kov_recognize_format(f, KOV_FORMAT_OBJECT));
  avr_property_record_list* list = avr_file_property_records(f);
  EXPECT_EQ(list != nullptr, c.read);
  if (list != nullptr) {
    std::string records;
    for (uint32_t i = 0; i < list->record_count; ++i) {
      const avr_property_record& r = list->records[i];
      records += std::string(records.empty() ? "" : " ") + avr_property_record_name(&r) + "@" + r.section->name + "+" +
                 std::to_string(r.offset);
    }
    EXPECT_EQ(records, c.records);
    std::free(list);
  }
  kov_close_file(f);
}

const reading_case reading_cases[] = {
    {"every_type", ".byte 1,0\n.short 4\n.long label\n.byte 0\n.long label\n.byte 1\n.long 9\n.long label\n.byte 2\n"
                   ".long 1\n.long label\n.byte 3\n.long 1\n.long 9",
     true, "ORG@.text+16 ORG+FILL@.text+16 ALIGN@.text+16 ALIGN+FILL@.text+16"},
    // Without a relocation the address is found in the sections' addresses.
    {"by_address", ".byte 1,0\n.short 1\n.byte 4,0,0,0\n.byte 0", true, "ORG@.text+4"},
    {"no_records", ".byte 1,0\n.short 0", true, ""},
    {"version_2", ".byte 2,0\n.short 1\n.long label\n.byte 0", false, ""},
    {"unknown_type", ".byte 1,0\n.short 1\n.long label\n.byte 4", false, ""},
    {"data_cut_short", ".byte 1,0\n.short 1\n.long label\n.byte 3\n.long 1", false, ""},
    {"fewer_records_than_counted", ".byte 1,0\n.short 2\n.long label\n.byte 0", false, ""},
    {"address_in_no_section", ".byte 1,0\n.short 1\n.byte 0,1,0,0\n.byte 0", false, ""},
    {"shorter_than_a_header", ".byte 1,0", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Avr, AvrPropertyReading, ::testing::ValuesIn(reading_cases),
                         [](const ::testing::TestParamInfo<reading_case>& i) { return std::string(i.param.name); });

TEST(AvrPropertyNames, OfEachType) {
  avr_property_record r{};
  r.type = static_cast<avr_property_type>(7);
  EXPECT_STREQ(avr_property_record_name(&r), "unknown");
}

// ---------------------------------------------------------------------------------------------------------------
// Jump stubs

// Program-memory pointers to code at 0x30000, beyond the 128 KiB 16-bit pointers reach.
constexpr const char* FAR_POINTERS_S = R"(
    .text
    .globl __vectors
__vectors:
    ldi r24, lo8(gs(far))
    ldi r25, hi8(gs(far))
    .word gs(far)
    ret
    .section .far, "ax", @progbits
far: ret
)";

// A stub section the link editor makes, placed at the end of .text.
kov_section* add_stub_section(linkdrv::link& l) {
  kov_file* holder = l.inputs().front();
  constexpr kov_section_flags flags = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_CODE |
                                      KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY | KOV_SEC_LINKER_CREATED;
  kov_section* s = kov_add_section_anyhow_flags(holder, ".trampolines", flags);
  kov_section* text = kov_find_section_by_name(l.output(), ".text");
  if (s == nullptr || text == nullptr) return nullptr;
  s->alignment_power = 1;
  s->output_section = text;
  kov_link_order_entry* order = kov_append_link_order(l.output(), text);
  if (order == nullptr) return nullptr;
  order->kind = LINK_ORDER_INPUT_SECTION;
  order->u.indirect.section = s;
  avr_set_link_params(&l.info(), holder, s, false, false, false, 0x10000000, true);
  return s;
}

struct stubbed {
  memory_link m;
  kov_section* stubs = nullptr;
  bool built = false;
};

stubbed link_with_stubs(const std::vector<std::string>& objects) {
  stubbed r;
  linkdrv::settings s = avr_settings();
  s.section_start[".far"] = 0x30000;
  r.m.l = std::make_unique<linkdrv::link>(s);
  linkdrv::link& l = *r.m.l;
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  if (!ok || !l.lay_out() || (r.stubs = add_stub_section(l)) == nullptr) return r;
  if (avr_prepare_stub_section_lists(l.output(), &l.info()) != 1 || !avr_size_stubs(l.output(), &l.info(), false) ||
      !l.assign_addresses())
    return r;
  r.built = avr_build_stubs(&l.info());
  r.m.ok = r.built && l.relocate();
  return r;
}

TEST(AvrStubs, FarPointersGoThroughAJumpStub) {
  if (!have_tools()) GTEST_SKIP() << "llvm-mc missing";
  scratch_dir dir;
  std::string code = assemble(dir, "code", FAR_POINTERS_S);
  ASSERT_FALSE(code.empty());
  stubbed r = link_with_stubs({code});
  ASSERT_TRUE(r.m.ok) << r.m.l->all_diagnostics();
  elf_avr_link_table* t = avr_link_table_of(&r.m.l->info());
  EXPECT_EQ(t->stub_hash.count, 1u);
  EXPECT_EQ(t->amt_entry_count, 1u);
  ASSERT_EQ(r.stubs->size, 4u);
  // jmp 0x30000: first word 0x940d, second 0x8000.
  EXPECT_EQ(hex(std::vector<uint8_t>(r.stubs->contents, r.stubs->contents + 4), 4), "0d940080");
  // The stub lies after the 8 bytes of code: word address 4.
  EXPECT_EQ(hex(r.m.bytes(".text"), 6), "84e0" "90e0" "0400");
  EXPECT_EQ(r.m.l->all_diagnostics(), "");
}

// A jmp reaches even addresses only: the stub build refuses an odd target and fails.
TEST(AvrStubs, OddTargetIsRefused) {
  if (!have_tools()) GTEST_SKIP() << "llvm-mc missing";
  scratch_dir dir;
  std::string code = assemble(dir, "code", ".text\n.globl __vectors\n__vectors:\n.word gs(t)\n"),
              symbol = assemble(dir, "symbol", ".globl t\n.set t, 0x30001\n");
  ASSERT_FALSE(code.empty() || symbol.empty());
  stubbed r = link_with_stubs({code, symbol});
  EXPECT_FALSE(r.built);
  EXPECT_TRUE(r.m.l->reported("error", "odd jump stub target address 0x30001")) << r.m.l->all_diagnostics();
}

// ---------------------------------------------------------------------------------------------------------------
// Relocatable links

// The group of f, whose second copy is discarded; a copy of another size than the kept one's is no stand-in for
// it.
constexpr const char* GROUP_S = ".section .text.f,\"axG\",@progbits,f,comdat\n.globl f\nf: ret\nlocal_f:\n";
constexpr const char* LONGER_GROUP_S = ".section .text.f,\"axG\",@progbits,f,comdat\n.globl f\nf: nop\nret\nlocal_f:\n";

struct relocatable_case {
  const char* name;
  const char* first_debugging;   // the first object's .debug_info
  bool longer_copy;              // the second object's group differs from the first's
  const char* second_debugging;  // the second's, whose relocations against local_f name its copy
  std::vector<std::string> relocations;  // of the output's .debug_info
};

class AvrRelocatable : public ::testing::TestWithParam<relocatable_case> {};

// A relocatable link keeps no relocation of a debugging section against a discarded copy of a group; one against
// a copy like the kept one goes to the kept one.
TEST_P(AvrRelocatable, DebuggingRelocationsOfADiscardedGroupGo) {
  if (!have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "llvm-mc or llvm-readelf missing";
  const relocatable_case& c = GetParam();
  scratch_dir dir;
  auto object = [&](const char* name, const char* group, const char* debugging) {
    return assemble(dir, name, std::string(group) + ".text\n.globl g_" + name + "\ng_" + name +
                                   ": ret\n.section .debug_info,\"\",@progbits\n" + debugging + "\n");
  };
  std::string a = object("a", GROUP_S, c.first_debugging),
              b = object("b", c.longer_copy ? LONGER_GROUP_S : GROUP_S, c.second_debugging);
  ASSERT_FALSE(a.empty() || b.empty());
  std::string failure;
  EXPECT_EQ(linkcompare::debug_relocations_of_relocatable_link(avr_settings(dir.file("out.o")), a, b, failure), c.relocations);
  EXPECT_EQ(failure, "");
}

const relocatable_case relocatable_cases[] = {
    // The second object's .debug_info follows the first's 4 bytes: its word at 4 named the discarded copy.
    {"removed_beside_others", ".long f", true, ".long local_f\n.long g_b", {"0 R_AVR_32 f", "8 R_AVR_32 g_b"}},
    {"several_removed", ".long g_a", true, ".long local_f\n.long local_f\n.long g_b\n.long local_f",
     {"0 R_AVR_32 g_a", "c R_AVR_32 g_b"}},
    // The output's relocation section cannot be emptied this late: its one relocation stays, harmless.
    {"the_last_one_stays", ".long 0", true, ".long local_f", {"4 R_AVR_NONE "}},
    {"a_copy_like_the_kept_one", ".long f", false, ".long local_f\n.long g_b",
     {"0 R_AVR_32 f", "4 R_AVR_32 .text", "8 R_AVR_32 g_b"}},
};

INSTANTIATE_TEST_SUITE_P(Avr, AvrRelocatable, ::testing::ValuesIn(relocatable_cases),
                         [](const ::testing::TestParamInfo<relocatable_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Objects written out by yaml2obj: label differences, and hostile relocations

// An AVR object of .text and .data contents, their relocations (offset, type number, symbol, addend) and symbols.
struct yaml_reloc {
  unsigned offset;
  unsigned type;
  const char* symbol;
  int addend = 0;
};

std::string avr_yaml(const std::string& text, const std::vector<yaml_reloc>& text_relocs, const std::string& data,
                     const std::vector<yaml_reloc>& data_relocs, const std::string& symbols) {
  auto relocations = [](const char* section, const std::vector<yaml_reloc>& relocs) {
    if (relocs.empty()) return std::string();
    std::string out = std::string("  - Name: .rela") + section + "\n    Type: SHT_RELA\n    Info: " + section +
                      "\n    Relocations:\n";
    for (const yaml_reloc& r : relocs)
      out += "      - Offset: " + std::to_string(r.offset) + "\n        Symbol: " + r.symbol +
             "\n        Type: " + std::to_string(r.type) + "\n        Addend: " + std::to_string(r.addend) + "\n";
    return out;
  };
  std::string y = "--- !ELF\nFileHeader:\n  Class: ELFCLASS32\n  Data: ELFDATA2LSB\n  Type: ET_REL\n"
                  "  Machine: EM_AVR\n  Flags: [ EF_AVR_ARCH_AVR6, EF_AVR_LINKRELAX_PREPARED ]\nSections:\n"
                  "  - Name: .text\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
                  "    AddressAlign: 2\n    Content: \"" + text + "\"\n";
  y += relocations(".text", text_relocs);
  if (!data.empty())
    y += "  - Name: .data\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_WRITE ]\n    Content: \"" + data + "\"\n";
  y += relocations(".data", data_relocs);
  return y + "Symbols:\n  - Name: .text\n    Type: STT_SECTION\n    Section: .text\n" + symbols;
}

std::string yaml_object(const scratch_dir& dir, const std::string& name, const std::string& yaml) {
  std::string y = dir.file(name + ".yaml"), o = dir.file(name + ".o");
  kovtest::write_file(y, yaml);
  return kovtest::run("yaml2obj '" + y + "' -o '" + o + "'") ? o : "";
}

constexpr unsigned R_AVR_13_PCREL = 3, R_AVR_16 = 4, R_AVR_CALL = 18, R_AVR_DIFF16 = 31, R_AVR_LDS_STS_16 = 33;

// nop, rjmp far, a ret no one reaches, nops, far: ret.
constexpr const char* JUMP_OVER_RET = "0000" "00c0" "0895" "0000" "0000" "0000" "0895";
const std::vector<yaml_reloc> JUMP_RELOC = {{2, R_AVR_13_PCREL, "far"}};
constexpr const char* FAR_SYMBOL = "  - Name: far\n    Section: .text\n    Value: 12\n";

// Two rjmps, each before a ret no one reaches; end1 is the second rjmp, end2 a nop 6 bytes after it.
constexpr const char* TWO_JUMPS_OVER_RETS = "0000" "00c0" "0895" "00c0" "0895" "0000" "0000" "0895";
const std::vector<yaml_reloc> TWO_JUMP_RELOCS = {{2, R_AVR_13_PCREL, "end1"}, {6, R_AVR_13_PCREL, "far"}};
constexpr const char* TWO_JUMP_SYMBOLS = "  - Name: end1\n    Section: .text\n    Value: 6\n"
                                         "  - Name: end2\n    Section: .text\n    Value: 12\n"
                                         "  - Name: far\n    Section: .text\n    Value: 14\n";

struct difference_case {
  const char* name;
  const char* text;
  std::vector<yaml_reloc> text_relocs;
  const char* symbols;
  const char* stored;       // the difference in .data before the link
  yaml_reloc difference;    // its DIFF16 relocation
  uint64_t size;            // .text after relaxation
  const char* relocated;    // the difference after
};

class AvrDifferences : public ::testing::TestWithParam<difference_case> {};

// A difference of two places in .text, stored in .data, shrinks with the bytes deleted between its ends, however
// the relocation names the later end.
TEST_P(AvrDifferences, ShrinkWithTheBytesBetween) {
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  const difference_case& c = GetParam();
  scratch_dir dir;
  std::string o = yaml_object(dir, "diff", avr_yaml(c.text, c.text_relocs, c.stored, {c.difference}, c.symbols));
  ASSERT_FALSE(o.empty());
  relaxed r = relax_and_link({o});
  ASSERT_TRUE(r.m.ok) << r.m.l->all_diagnostics();
  EXPECT_EQ(r.size, c.size);
  EXPECT_EQ(hex(r.m.bytes(".data"), 2), c.relocated);
}

const difference_case difference_cases[] = {
    // From the section's start to the far ret: 10 becomes 8 with the ret deleted between.
    {"section_symbol_across_a_deletion", JUMP_OVER_RET, JUMP_RELOC, FAR_SYMBOL, "0a00", {0, R_AVR_DIFF16, ".text", 10},
     12, "0800"},
    // end2 - end1 = 6: the first ret goes before both ends, the second between them, leaving 4.
    {"section_symbol_after_a_deletion_before_both_ends", TWO_JUMPS_OVER_RETS, TWO_JUMP_RELOCS, TWO_JUMP_SYMBOLS, "0600",
     {0, R_AVR_DIFF16, ".text", 12}, 12, "0400"},
    {"named_label_after_a_deletion_before_both_ends", TWO_JUMPS_OVER_RETS, TWO_JUMP_RELOCS, TWO_JUMP_SYMBOLS, "0600",
     {0, R_AVR_DIFF16, "end2", 0}, 12, "0400"},
};

INSTANTIATE_TEST_SUITE_P(Avr, AvrDifferences, ::testing::ValuesIn(difference_cases),
                         [](const ::testing::TestParamInfo<difference_case>& i) { return std::string(i.param.name); });

// Relocations that a hostile object places at the end of their section, or that name what is not there: each is
// a reported failure, with no byte outside the section read or written.
struct hostile_case {
  const char* name;
  const char* text;
  std::vector<yaml_reloc> relocs;
  const char* symbols;
  bool relax;
  const char* kind;
  const char* report;
  bool link_fails = false;
};

class AvrHostile : public ::testing::TestWithParam<hostile_case> {};

TEST_P(AvrHostile, AreReportedFailures) {
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  const hostile_case& c = GetParam();
  scratch_dir dir;
  std::string o = yaml_object(dir, "hostile", avr_yaml(c.text, c.relocs, "", {}, c.symbols));
  ASSERT_FALSE(o.empty());
  memory_link m = link_in_memory({o}, c.relax);
  EXPECT_TRUE(m.l->reported(c.kind, c.report)) << m.l->all_diagnostics();
  if (c.link_fails) {
    EXPECT_FALSE(m.ok);
  }
}

constexpr const char* ABSOLUTE_T = "  - Name: t\n    Index: SHN_ABS\n    Value: 0x45\n    Binding: STB_GLOBAL\n";

const hostile_case hostile_cases[] = {
    {"call_past_the_end", "0e940000", {{2, R_AVR_CALL, "t"}}, ABSOLUTE_T, false, "warning",
     "internal error: out of range error"},
    {"word_past_the_end", "0000", {{1, R_AVR_16, "t"}}, ABSOLUTE_T, false, "warning",
     "internal error: out of range error"},
    {"offset_far_past_the_end", "0000", {{0x7ffffff0, R_AVR_13_PCREL, "t"}}, ABSOLUTE_T, false, "warning",
     "internal error: out of range error"},
    {"lds_sts_outside_its_window", "0000", {{0, R_AVR_LDS_STS_16, "t", 0x100}}, ABSOLUTE_T, false, "warning",
     "internal error: out of range error"},
    // Relaxation meets a call relocation on bytes that are no call: they stay as they are.
    {"call_relocation_on_no_call", "00000000", {{0, R_AVR_CALL, "t"}}, ABSOLUTE_T, true, "error",
     "no jmp or call at .text+0 for its R_AVR_CALL relocation"},
    // Types past the table have no field to patch: the link fails (ld.lld: "unknown relocation (37)").
    {"type_37", "0000", {{0, 37, "t"}}, ABSOLUTE_T, false, "error", "unsupported relocation type 0x25", true},
    {"type_200", "0000", {{0, 200, "t"}}, ABSOLUTE_T, false, "error", "unsupported relocation type 0xc8", true},
    {"type_255", "0000", {{0, 255, "t"}}, ABSOLUTE_T, false, "error", "unsupported relocation type 0xff", true},
};

INSTANTIATE_TEST_SUITE_P(Avr, AvrHostile, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<hostile_case>& i) { return std::string(i.param.name); });

// The reduced cores' 16-bit LDS and STS take an address of 0x40 to 0xbf, spread over the instruction word.
TEST(AvrFieldsByHand, LdsStsOfReducedCores) {
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  scratch_dir dir;
  std::string o = yaml_object(dir, "lds", avr_yaml("0000", {{0, R_AVR_LDS_STS_16, "t"}}, "", {}, ABSOLUTE_T));
  ASSERT_FALSE(o.empty());
  memory_link m = link_in_memory({o});
  ASSERT_TRUE(m.ok) << m.l->all_diagnostics();
  EXPECT_EQ(hex(m.bytes(".text"), 2), "0501");
}

// Relocated contents asked of the vector (as debug-information readers ask them) after relaxation come from the
// section's rewritten bytes, relocated like the link's own.
TEST(AvrRelocatedContents, TakeTheRelaxedBytes) {
  if (!have_tools()) GTEST_SKIP() << "llvm-mc missing";
  scratch_dir dir;
  std::string code = assemble(dir, "code", ".text\ncall far\n.skip 3996\nfar: ret\n", "atmega2560", true);
  ASSERT_FALSE(code.empty());
  relaxed r = relax_and_link({code});
  ASSERT_TRUE(r.m.ok) << r.m.l->all_diagnostics();
  kov_section* text = kov_find_section_by_name(r.m.l->inputs().front(), ".text");
  kov_link_order_entry order{};
  order.kind = LINK_ORDER_INPUT_SECTION;
  order.u.indirect.section = text;
  std::vector<uint8_t> buffer(text->size);
  kov_file* output = r.m.l->output();
  ASSERT_EQ(output->target->relocated_section_contents(output, &r.m.l->info(), &order, buffer.data(), false, nullptr),
            buffer.data());
  EXPECT_EQ(buffer, r.bytes);
}

}  // namespace
