// Links of AVR objects through the test driver: relocated words against ld.lld's link of the same objects, the
// instruction fields of every relocation form with their range checks, relaxation of jumps and calls, jump stubs
// and ".avr.prop" records, and programs run under qemu-system-avr printing through the UART.
#include "kov/elf32-avr.h"
#include "tests/kov/kov-test-util.h"
#include "tests/kov/link-compare-util.h"
#include "tests/link/link-driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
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

// Program memory from 0; data memory, which the AVR ELF form places at 0x800000, from 0x800200.
linkdrv::settings avr_settings(const std::string& output = "") {
  linkdrv::settings s;
  s.vector = "elf32-avr";
  s.output_name = output;
  s.base_address = 0;
  s.page_size = 2;
  s.entry = "__vectors";
  s.section_start = {{".rodata", 0x800200}, {".data", 0x800400}, {".bss", 0x800600}};
  return s;
}

bool lay_out(linkdrv::link& l) {
  return l.merge_private_data() && l.place_commons() && l.map_sections() && l.merge_sections() &&
         l.scan_relocations() && l.size_dynamic_sections() && l.assign_addresses();
}

// The driver's written link of the objects; "" on failure (with the diagnostics in *diagnostics).
std::string driver_link(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& objects,
                        std::string* diagnostics) {
  linkdrv::link l(avr_settings(dir.file(name)));
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  ok = ok && lay_out(l) && l.final_link() && l.write_output();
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
  EXPECT_EQ(linkcompare::byte_differences(ours, theirs, {".text", ".rodata", ".data"}, 2), "");
  if (!kovtest::tool_exists("qemu-system-avr")) GTEST_SKIP() << "qemu-system-avr missing";
  EXPECT_EQ(run_qemu(ours), EXPECTED_OUTPUT);
  EXPECT_EQ(run_qemu(theirs), EXPECTED_OUTPUT);
}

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

memory_link link_in_memory(const std::vector<std::string>& objects,
                           const std::function<bool(linkdrv::link&)>& before_relocation = {}) {
  memory_link m;
  m.l = std::make_unique<linkdrv::link>(avr_settings());
  bool ok = m.l->ok();
  for (const std::string& o : objects) ok = ok && m.l->add(o);
  ok = ok && lay_out(*m.l) && (!before_relocation || before_relocation(*m.l)) && m.l->relocate();
  m.ok = ok;
  return m;
}

std::string hex(const std::vector<uint8_t>& bytes, size_t count) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < count && i < bytes.size(); i++) {
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    out += b;
  }
  return out;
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

}  // namespace
