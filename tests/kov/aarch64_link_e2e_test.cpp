// End-to-end links through the AArch64 back end: C and assembly objects made by clang, linked by the test driver
// and by ld.lld at the same addresses; the allocated bytes compared, and the programs run under zulsim and QEMU.
#include "kov/elf64-aarch64.h"
#include "kov/elfxx-aarch64.h"
#include "tests/kov/aarch64-link-test-util.h"
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// A program's start: a stack in .bss, main's result handed to the semihosting exit call.
constexpr const char* START_S = R"(
    .text
    .globl _start
    .type _start, %function
_start:
    adrp x0, stack_top
    add x0, x0, :lo12:stack_top
    mov sp, x0
    bl main
    adrp x1, exit_block
    add x1, x1, :lo12:exit_block
    str x0, [x1, #8]
    mov w0, #0x18
    hlt #0xf000
1:  b 1b
    .data
    .p2align 3
exit_block:
    .quad 0x20026, 0
    .bss
    .p2align 4
stack:
    .zero 16384
stack_top:
    .globl end
end:
)";

// Globals, a table of pointers, a function pointer, a switch and a call through another unit.
constexpr const char* MAIN_C = R"(
static long semihost(unsigned operation, void *block) {
  register unsigned long w0 __asm__("x0") = operation;
  register void *x1 __asm__("x1") = block;
  __asm__ volatile("hlt #0xf000" : "+r"(w0) : "r"(x1) : "memory");
  return (long)w0;
}
static long out = -1;
static void semi_write0(const char *text) {
  static const char console[] = ":tt";
  if (out < 0) {
    // Standard input first, then output: the simulators number ":tt" in the order it is opened.
    unsigned long input[3] = {(unsigned long)console, 0, 3}, output[3] = {(unsigned long)console, 4, 3};
    semihost(0x01, input);
    out = semihost(0x01, output);
  }
  unsigned long n = 0;
  while (text[n]) n++;
  unsigned long block[3] = {(unsigned long)out, (unsigned long)text, n};
  semihost(0x05, block);
}
extern int scale(int);
static const char alpha[] = "alpha\n", beta[] = "beta\n", gamma_[] = "gamma\n", nl[] = "\n";
const char *const names[] = {alpha, beta, gamma_};
int counter = 5;
static long big[4] = {1, 2, 3, 4};
static int add(int a, int b) { return a + b; }
int (*volatile op)(int, int) = add;
static void put_num(unsigned v) {
  char t[16];
  int i = 15;
  t[i] = 0;
  do { t[--i] = (char)('0' + v % 10); v /= 10; } while (v);
  semi_write0(&t[i]);
  semi_write0(nl);
}
static int pick(volatile int k) {
  switch (k) { case 0: return 11; case 1: return 23; case 2: return 37; case 3: return 41; case 4: return 53; default: return 0; }
}
int main(void) {
  for (int i = 0; i < 3; i++) semi_write0(names[i]);
  put_num((unsigned)op(counter, 37));
  put_num((unsigned)(big[3] + pick(2) + scale(3)));
  return op(40, 2);
}
)";

constexpr const char* SCALE_C = R"(
int factor = 7;
int scale(int v) { return v * factor; }
)";

constexpr const char* EXPECTED_OUTPUT = "alpha\nbeta\ngamma\n42\n62\n";
constexpr int EXPECTED_STATUS = 42;

bool have_tools() {
  return kovtest::tool_exists("clang") && kovtest::tool_exists("ld.lld") && kovtest::tool_exists("llvm-mc");
}

std::string compile(const scratch_dir& dir, const std::string& name, const std::string& source,
                    const std::string& target = "aarch64-none-elf") {
  std::string c = dir.file(name + ".c"), o = dir.file(name + ".o");
  kovtest::write_file(c, source);
  return kovtest::run("clang --target=" + target + " -ffreestanding -fno-pic -mgeneral-regs-only -O1" +
                      " -c '" + c + "' -o '" + o + "'")
             ? o
             : "";
}

using aarch64linktest::assemble;

// One allocated section of a linked file: its address and bytes.
struct placed_section {
  uint64_t vma = 0;
  std::vector<uint8_t> bytes;
  bool has_contents = false;
};

std::map<std::string, placed_section> sections_of(const std::string& path) {
  std::map<std::string, placed_section> out;
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  if (f == nullptr) return out;
  if (kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if ((s->flags & KOV_SEC_ALLOC) == 0) continue;
      placed_section& p = out[s->name];
      p.vma = s->vma;
      p.has_contents = (s->flags & KOV_SEC_HAS_CONTENTS) != 0;
      if (p.has_contents) {
        p.bytes.resize(s->size);
        if (s->size != 0) kov_read_section_contents(f, s, p.bytes.data(), 0, s->size);
      }
    }
  }
  kov_close_file(f);
  return out;
}

// ld.lld with every allocated section of the driver's output at the driver's address.
std::string lld_twin(const scratch_dir& dir, const std::string& name, const std::string& driver_output,
                     const std::vector<std::string>& objects, const std::string& extra = "") {
  std::string out = dir.file(name), command = "ld.lld -static -nostdlib --build-id=none -z norelro -z max-page-size=4096 "
                                              "--no-relax -e _start " + extra + " -o '" + out + "'";
  char text[64];
  for (auto& [section, placed] : sections_of(driver_output)) {
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(placed.vma));
    command += " --section-start=" + section + "=0x" + text;
  }
  for (const std::string& o : objects) command += " '" + o + "'";
  return kovtest::run(command) ? out : "";
}

// The differences between two links' allocated bytes, one line per differing word of a section both have.
std::string byte_differences(const std::string& a, const std::string& b, const std::vector<std::string>& names) {
  auto sa = sections_of(a), sb = sections_of(b);
  std::string out;
  for (const std::string& n : names) {
    if (sa.count(n) == 0 || sb.count(n) == 0) {
      out += n + ": missing in one link\n";
      continue;
    }
    const placed_section &x = sa[n], &y = sb[n];
    if (x.vma != y.vma || x.bytes.size() != y.bytes.size()) {
      out += n + ": placed differently\n";
      continue;
    }
    for (size_t i = 0; i + 4 <= x.bytes.size(); i += 4)
      if (std::memcmp(&x.bytes[i], &y.bytes[i], 4) != 0) {
        char line[128];
        std::snprintf(line, sizeof line, "%s+0x%zx: %08x vs %08x\n", n.c_str(), i, aarch64_read_insn(&x.bytes[i]),
                      aarch64_read_insn(&y.bytes[i]));
        out += line;
      }
  }
  return out;
}

uint32_t word_at(const std::vector<uint8_t>& bytes, size_t at) { return aarch64_read_insn(&bytes[at]); }

// What a run printed and its exit status.
using kovtest::run_program;
using kovtest::run_result;

run_result run_zulsim(const std::string& program, const std::string& options = "") {
#ifdef ZULSIM_PATH
  return run_program(std::string("timeout 20 '") + ZULSIM_PATH + "' " + options + " '" + program + "' 2>&1");
#else
  (void)program;
  (void)options;
  return {};
#endif
}

run_result run_qemu(const std::string& program, const std::string& options = "") {
  return run_program("timeout 20 qemu-system-aarch64 -M virt -cpu cortex-a57 -nographic -monitor none -semihosting " +
                     options + " -kernel '" + program + "' 2>&1");
}

bool have_zulsim() {
#ifdef ZULSIM_PATH
  return true;
#else
  return false;
#endif
}

// Links with the test driver into a written file; the hook runs between address assignment and the final link.
std::string driver_link(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& objects,
                        uint64_t base, linkdrv::output_kind kind = linkdrv::output_kind::executable,
                        const std::function<bool(linkdrv::link&)>& before_final = {}, std::string* diagnostics = nullptr,
                        const char* vector = "elf64-littleaarch64",
                        const std::function<void(linkdrv::link&)>& before_layout = {},
                        const std::map<std::string, uint64_t>& section_start = {}) {
  linkdrv::settings s;
  s.section_start = section_start;
  s.vector = vector;
  s.kind = kind;
  s.base_address = base;
  s.output_name = dir.file(name);
  s.soname = kind == linkdrv::output_kind::shared ? "liba.so" : nullptr;
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  if (ok && before_layout) before_layout(l);
  ok = ok && aarch64linktest::lay_out(l);
  ok = ok && (!before_final || before_final(l)) && l.final_link() && l.write_output();
  if (diagnostics != nullptr) *diagnostics = l.all_diagnostics();
  return ok ? s.output_name : "";
}

class Aarch64Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
    start = assemble(dir, "start", START_S);
    main_o = compile(dir, "main", MAIN_C);
    scale_o = compile(dir, "scale", SCALE_C);
    ASSERT_FALSE(start.empty() || main_o.empty() || scale_o.empty());
  }
  scratch_dir dir;
  std::string start, main_o, scale_o;
};

// The driver's link and ld.lld's at the same addresses hold the same bytes, and both run alike under zulsim (at
// 0x80000) and QEMU (at 0x40080000).
TEST_F(Aarch64Program, LinksLikeLldAndRunsUnderZulsimAndQemu) {
  const std::vector<std::string> objects{start, main_o, scale_o};
  struct target {
    const char* name;
    uint64_t base;
    bool zulsim;
  } targets[] = {{"sim", 0x80000, true}, {"qemu", 0x40080000, false}};
  for (const target& t : targets) {
    SCOPED_TRACE(t.name);
    std::string diagnostics;
    std::string ours = driver_link(dir, std::string(t.name) + ".elf", objects, t.base, linkdrv::output_kind::executable,
                                   {}, &diagnostics);
    ASSERT_FALSE(ours.empty()) << diagnostics;
    std::string theirs = lld_twin(dir, std::string(t.name) + ".lld.elf", ours, objects);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(byte_differences(ours, theirs, {".text", ".rodata", ".data"}), "");
    if (t.zulsim) {
      if (!have_zulsim()) continue;
      run_result a = run_zulsim(ours), b = run_zulsim(theirs);
      EXPECT_EQ(a.output, EXPECTED_OUTPUT);
      EXPECT_EQ(a.status, EXPECTED_STATUS);
      EXPECT_EQ(a.output, b.output);
      EXPECT_EQ(a.status, b.status);
    } else {
      if (!kovtest::tool_exists("qemu-system-aarch64")) continue;
      run_result a = run_qemu(ours), b = run_qemu(theirs);
      EXPECT_EQ(a.output, EXPECTED_OUTPUT);
      EXPECT_EQ(a.status, EXPECTED_STATUS);
      EXPECT_EQ(a.output, b.output);
      EXPECT_EQ(a.status, b.status);
    }
  }
}

}  // namespace

namespace {

// Every relocation kind both linkers must resolve alike in a static executable: branches, page and low-12 pairs of
// every access size, literal loads, MOVW groups, data words, and the TLS accesses that relax to local exec.
constexpr const char* KINDS_S = R"(
    .text
    .globl _start
    .type _start, %function
_start:
    bl callee
    b callee
    b.eq callee
    cbz x0, callee
    tbz x0, #3, callee
    adr x1, word
    adrp x2, word
    add x2, x2, :lo12:word
    ldrb w3, [x2, :lo12:byte]
    ldrh w3, [x2, :lo12:half]
    ldr w3, [x2, :lo12:single]
    ldr x3, [x2, :lo12:word]
    ldr q3, [x2, :lo12:quad]
    ldr x4, literal
    movz x5, #:abs_g3:word
    movk x5, #:abs_g2_nc:word
    movk x5, #:abs_g1_nc:word
    movk x5, #:abs_g0_nc:word
    movz x6, #:abs_g1:small
    movz x6, #:abs_g0:small
    movz x7, #:abs_g0_s:negative
    movz x8, #:prel_g1:word
    movk x8, #:prel_g0_nc:word
    mrs x9, tpidr_el0
    add x10, x9, #:tprel_hi12:tls_b
    add x10, x10, #:tprel_lo12_nc:tls_b
    movz x11, #:tprel_g2:tls_b
    movk x11, #:tprel_g1_nc:tls_b
    movk x11, #:tprel_g0_nc:tls_b
    ldr x12, [x9, #:tprel_lo12_nc:tls_a]
    adrp x0, :tlsdesc:tls_b
    ldr x1, [x0, :tlsdesc_lo12:tls_b]
    add x0, x0, :tlsdesc_lo12:tls_b
    .tlsdesccall tls_b
    blr x1
    adrp x13, :gottprel:tls_a
    ldr x13, [x13, :gottprel_lo12:tls_a]
    ret
literal:
    .quad word + 8
    .type callee, %function
callee:
    ret

    .data
    .p2align 4
word:   .quad 0x1122334455667788
byte:   .byte 1
        .p2align 1
half:   .short 2
        .p2align 2
single: .word 3
        .p2align 4
quad:   .quad 4, 5
    .quad word
    .quad callee + 4
    .word word
    .word word - .
    .quad callee - .
    .hword callee - .
    .hword small

    .section .tdata, "awT", %progbits
    .p2align 4
tls_a: .quad 1
tls_b: .quad 2

    .set small, 0x1234
    .set negative, -5
)";

struct byte_order_case {
  const char* name;
  const char* triple;
  const char* vector;
};

class Aarch64Relocations : public ::testing::TestWithParam<byte_order_case> {};

TEST_P(Aarch64Relocations, EveryStaticKindMatchesLld) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string kinds = assemble(dir, "kinds", KINDS_S, GetParam().triple);
  ASSERT_FALSE(kinds.empty());
  for (uint64_t base : {uint64_t{0x80000}, uint64_t{0x40080000}}) {
    SCOPED_TRACE(base);
    std::string diagnostics;
    std::string ours = driver_link(dir, "kinds.elf", {kinds}, base, linkdrv::output_kind::executable, {},
                                   &diagnostics, GetParam().vector);
    ASSERT_FALSE(ours.empty()) << diagnostics;
    EXPECT_EQ(diagnostics, "");
    std::string theirs = lld_twin(dir, "kinds.lld.elf", ours, {kinds});
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(byte_differences(ours, theirs, {".text", ".data", ".tdata"}), "");
  }
}

// Instructions stay little-endian in a big-endian file; its data words follow the file's byte order.
const byte_order_case byte_orders[] = {{"little_endian", "aarch64-none-elf", "elf64-littleaarch64"},
                                       {"big_endian", "aarch64_be-none-elf", "elf64-bigaarch64"}};
INSTANTIATE_TEST_SUITE_P(Aarch64, Aarch64Relocations, ::testing::ValuesIn(byte_orders),
                         [](const ::testing::TestParamInfo<byte_order_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The same program built big-endian: its code and data words match ld.lld's link of it.
TEST(Aarch64BigEndianProgram, LinksLikeLld) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string start = assemble(dir, "start", START_S, "aarch64_be-none-elf"),
              main_o = compile(dir, "main", MAIN_C, "aarch64_be-none-elf"),
              scale_o = compile(dir, "scale", SCALE_C, "aarch64_be-none-elf");
  ASSERT_FALSE(start.empty() || main_o.empty() || scale_o.empty());
  const std::vector<std::string> objects{start, main_o, scale_o};
  std::string diagnostics;
  std::string ours = driver_link(dir, "be.elf", objects, 0x80000, linkdrv::output_kind::executable, {}, &diagnostics,
                                 "elf64-bigaarch64");
  ASSERT_FALSE(ours.empty()) << diagnostics;
  std::string theirs = lld_twin(dir, "be.lld.elf", ours, objects);
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(byte_differences(ours, theirs, {".text", ".rodata", ".data"}), "");
}

}  // namespace

namespace {

// A callee beyond branch reach: stubs carry the call there. The driver's layout puts the stub sections into the
// dynamic object (which the final link writes from memory), right after their group's last section.
constexpr const char* FAR_C = R"(
__attribute__((section(".far"), noinline)) int far_add(int a, int b) { return a + b + 1; }
__attribute__((section(".far"), noinline)) static int far_twice(int a) { return 2 * a; }
int call_far(int a) { return far_twice(a) + far_add(a, 3); }
)";

constexpr const char* FAR_MAIN_C = R"(
extern int call_far(int);
int main(void) { return call_far(10); }
)";

TEST(Aarch64Stubs, CallsBeyondBranchReachRunThroughStubs) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string start = assemble(dir, "start", START_S), far = compile(dir, "far", FAR_C),
              far_main = compile(dir, "far_main", FAR_MAIN_C);
  ASSERT_FALSE(start.empty() || far.empty() || far_main.empty());
  const std::vector<std::string> objects{start, far_main, far};
  struct target {
    const char* name;
    uint64_t base, far;
  } targets[] = {{"sim", 0x80000, 0x20000000}, {"qemu", 0x40080000, 0x4c000000}};
  for (const target& t : targets) {
    SCOPED_TRACE(t.name);
    linkdrv::settings s;
    s.vector = "elf64-littleaarch64";
    s.base_address = t.base;
    s.output_name = dir.file(std::string(t.name) + ".far.elf");
    s.section_start[".far"] = t.far;
    linkdrv::link l(s);
    for (const std::string& o : objects) ASSERT_TRUE(l.add(o));
    // The driver's layout sizes and builds the stubs, as a linker's does.
    ASSERT_TRUE(aarch64linktest::lay_out(l)) << l.all_diagnostics();
    elf_aarch64_link_table* table = elf_aarch64_link_table_of(&l.info());
    ASSERT_EQ(table->stub_table.count, 2u);  // the global callee and the local one
    ASSERT_TRUE(l.final_link() && l.write_output()) << l.all_diagnostics();
    EXPECT_EQ(l.all_diagnostics(), "");
    std::string theirs = lld_twin(dir, std::string(t.name) + ".far.lld.elf", s.output_name, objects);
    ASSERT_FALSE(theirs.empty());
    const bool sim = t.base == 0x80000;
    if (sim && !have_zulsim()) continue;
    if (!sim && !kovtest::tool_exists("qemu-system-aarch64")) continue;
    auto run = [&](const std::string& program) {
      return sim ? run_zulsim(program, "--memory-region 0x20000000,0x10000") : run_qemu(program, "-m 256");
    };
    run_result a = run(s.output_name), b = run(theirs);
    EXPECT_EQ(a.status, 34) << a.output;
    EXPECT_EQ(a.status, b.status);
    // The stubs' own symbols: a name for each stub and the mapping symbol of its code.
    std::string symbols = kovtest::run_output("llvm-readelf -s '" + s.output_name + "'");
    EXPECT_NE(symbols.find("__far_add_veneer"), std::string::npos) << symbols;
    EXPECT_NE(symbols.find("$x"), std::string::npos);
  }
}

// A driver may drop a stub section from the output (an empty one, say, that stubs are added to later): nothing then
// branches to its stubs or names them, and a call beyond reach is reported instead of being aimed at nothing.
TEST(Aarch64Stubs, DroppedStubSectionIsNeitherUsedNorNamed) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string start = assemble(dir, "start", START_S), far = compile(dir, "far", FAR_C),
              far_main = compile(dir, "far_main", FAR_MAIN_C);
  ASSERT_FALSE(start.empty() || far.empty() || far_main.empty());
  linkdrv::settings s;
  s.vector = "elf64-littleaarch64";
  s.base_address = 0x80000;
  s.output_name = dir.file("dropped.far.elf");
  s.section_start[".far"] = 0x20000000;
  // Without their stubs the far calls stay out of reach, reported as overflows: the relocation checker would
  // rightly find those fields wrong.
  s.check_relocations = false;
  linkdrv::link l(s);
  for (const std::string& o : {start, far_main, far}) ASSERT_TRUE(l.add(o));
  // The layout sizes and builds the stubs; the test then drops their section.
  ASSERT_TRUE(aarch64linktest::lay_out(l)) << l.all_diagnostics();
  size_t dropped = 0;
  for (kov_section* stubs = elf_link_table_of(&l.info())->dynamic_object->first_section; stubs != nullptr;
       stubs = stubs->next) {
    if (std::strstr(stubs->name, ".stub") == nullptr || stubs->output_section == nullptr) continue;
    kov_section* out = stubs->output_section;
    for (auto** order = reinterpret_cast<kov_link_order_entry**>(&out->map_head); *order != nullptr;) {
      if ((*order)->u.indirect.section == stubs) *order = (*order)->next;
      else order = &(*order)->next;
    }
    out->map_tail = nullptr;
    for (auto* order = static_cast<kov_link_order_entry*>(out->map_head); order != nullptr; order = order->next)
      out->map_tail = order;
    stubs->output_section = &kov_absolute_section;
    ++dropped;
  }
  ASSERT_GT(dropped, 0u);
  ASSERT_TRUE(l.assign_addresses());
  // The calls out of reach fail the link, as they fail a linker's; the file is still written, to show that no
  // symbol names the dropped stubs.
  EXPECT_FALSE(l.final_link());
  EXPECT_TRUE(l.reported("overflow", "R_AARCH64_CALL26")) << l.all_diagnostics();
  ASSERT_TRUE(l.write_output()) << l.all_diagnostics();
  std::string symbols = kovtest::run_output("llvm-readelf -s '" + s.output_name + "'");
  EXPECT_EQ(symbols.find("_veneer"), std::string::npos) << symbols;
}

}  // namespace

namespace {

// Two erratum-843419 sequences (the load as third and as fourth instruction, ADRPs at page offsets 0xff8 and 0xffc)
// and one erratum-835769 pair; the program's status adds what the loads and the multiply-accumulate produced.
constexpr const char* ERRATA_S = R"(
    .text
    .globl _start
    .type _start, %function
_start:
    adrp x1, target
    add x1, x1, :lo12:target
    mov x9, #3
    mov x10, #4
    mov x11, #5
    .rept 1017
    nop
    .endr
    adrp x0, target
    ldr x5, [x1]
    ldr x2, [x0, :lo12:target]
    .rept 1022
    nop
    .endr
    adrp x3, target
    str x4, [x1, #8]
    add x6, x6, #1
    ldr x7, [x3, :lo12:target]
    ldr x12, [x1]
    madd x13, x9, x10, x11
    add x0, x2, x7
    add x0, x0, x5
    add x0, x0, x13
    adrp x1, exit_block
    add x1, x1, :lo12:exit_block
    str x0, [x1, #8]
    mov w0, #0x18
    hlt #0xf000
1:  b 1b
    .data
    .p2align 3
target: .quad 7, 0
exit_block: .quad 0x20026, 0
    .globl end
end:
)";
constexpr int ERRATA_STATUS = 7 + 7 + 7 + 3 * 4 + 5;

// The erratum sites of a link table: the address of each veneered instruction.
std::vector<uint64_t> erratum_sites(elf_aarch64_link_table* table, aarch64_stub_type kind) {
  std::vector<uint64_t> sites;
  std::pair<aarch64_stub_type, std::vector<uint64_t>*> wanted(kind, &sites);
  kov_hash_walk(
      &table->stub_table,
      [](kov_hash_entry* e, void* data) {
        auto* stub = reinterpret_cast<aarch64_stub_entry*>(e);
        auto* out = static_cast<std::pair<aarch64_stub_type, std::vector<uint64_t>*>*>(data);
        if (stub->kind == out->first)
          out->second->push_back(stub->dest_section->output_section->vma + stub->dest_section->output_offset +
                                 stub->dest_value);
        return true;
      },
      &wanted);
  std::sort(sites.begin(), sites.end());
  return sites;
}

// The sites ld.lld patched: its veneers are named after them.
std::vector<uint64_t> lld_843419_sites(const std::string& program) {
  std::vector<uint64_t> sites;
  std::istringstream in(kovtest::run_output("llvm-readelf -s '" + program + "'"));
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("__CortexA53843419_");
    if (at != std::string::npos) sites.push_back(std::stoull(line.substr(at + 18), nullptr, 16));
  }
  std::sort(sites.begin(), sites.end());
  sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
  return sites;
}

struct errata_mode {
  const char* name;
  int erratum_843419;
  size_t veneered;  // 843419 sites that keep their veneer after the section is written
};

class Aarch64Errata : public ::testing::TestWithParam<errata_mode> {};

TEST_P(Aarch64Errata, VeneersOnTheSitesLldPatchesAndTheProgramRuns) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string errata = assemble(dir, "errata", ERRATA_S);
  ASSERT_FALSE(errata.empty());
  for (uint64_t base : {uint64_t{0x80000}, uint64_t{0x40080000}}) {
    SCOPED_TRACE(base);
    linkdrv::settings s;
    s.vector = "elf64-littleaarch64";
    s.base_address = base;
    s.output_name = dir.file("errata.elf");
    s.aarch64.erratum_835769_fix = true;
    s.aarch64.erratum_843419_fix = GetParam().erratum_843419;
    linkdrv::link l(s);
    ASSERT_TRUE(l.add(errata));
    ASSERT_TRUE(aarch64linktest::lay_out(l)) << l.all_diagnostics();
    elf_aarch64_link_table* table = elf_aarch64_link_table_of(&l.info());
    std::vector<uint64_t> sites = erratum_sites(table, AARCH64_STUB_ERRATUM_843419);
    std::vector<uint64_t> multiply = erratum_sites(table, AARCH64_STUB_ERRATUM_835769);
    ASSERT_TRUE(l.final_link()) << l.all_diagnostics();
    EXPECT_EQ(erratum_sites(table, AARCH64_STUB_ERRATUM_843419).size(), GetParam().veneered);
    ASSERT_TRUE(l.write_output());
    EXPECT_EQ(l.all_diagnostics(), "");

    std::string theirs = dir.file("errata.lld.elf");
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(base));
    ASSERT_TRUE(kovtest::run("ld.lld -static --fix-cortex-a53-843419 -z max-page-size=4096 --section-start=.text=" +
                             std::string(text) + " -o '" + theirs + "' '" + errata + "'"));
    EXPECT_EQ(sites, lld_843419_sites(theirs));
    // The multiply-accumulate after the load at the end is the one erratum-835769 site (ld.lld has no such fix).
    ASSERT_EQ(multiply.size(), 1u);

    const bool sim = base == 0x80000;
    if (sim && have_zulsim()) {
      EXPECT_EQ(run_zulsim(s.output_name).status, ERRATA_STATUS);
    } else if (!sim && kovtest::tool_exists("qemu-system-aarch64")) {
      EXPECT_EQ(run_qemu(s.output_name).status, ERRATA_STATUS);
    }
  }
}

// With the 843419 fix off (the driver's default) the inputs are not searched for its sites at all: the same
// program gets no 843419 entries, only its one 835769 veneer.
TEST(Aarch64ErrataOff, TheFixThatIsOffFindsNoSites) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string errata = assemble(dir, "errata", ERRATA_S);
  ASSERT_FALSE(errata.empty());
  linkdrv::settings s;
  s.vector = "elf64-littleaarch64";
  s.base_address = 0x80000;
  s.output_name = dir.file("errata.elf");
  s.aarch64.erratum_835769_fix = true;
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(errata));
  ASSERT_TRUE(aarch64linktest::lay_out(l)) << l.all_diagnostics();
  elf_aarch64_link_table* table = elf_aarch64_link_table_of(&l.info());
  EXPECT_EQ(table->erratum_843419_fix, AARCH64_843419_NONE);
  EXPECT_TRUE(erratum_sites(table, AARCH64_STUB_ERRATUM_843419).empty());
  EXPECT_EQ(erratum_sites(table, AARCH64_STUB_ERRATUM_835769).size(), 1u);
  ASSERT_TRUE(l.final_link()) << l.all_diagnostics();
  ASSERT_TRUE(l.write_output());
  EXPECT_EQ(l.all_diagnostics(), "");
}

// Veneers only; ADR rewriting where the target is near (all of these targets are), veneers elsewhere.
const errata_mode errata_modes[] = {{"veneers", AARCH64_843419_ADRP, 2},
                                    {"adr_or_veneer", AARCH64_843419_ADR | AARCH64_843419_ADRP, 0}};
INSTANTIATE_TEST_SUITE_P(Aarch64, Aarch64Errata, ::testing::ValuesIn(errata_modes),
                         [](const ::testing::TestParamInfo<errata_mode>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A shared library's and a position-independent executable's code: calls to a function of another library (a PLT
// entry), data of another library through the GOT, and pointers in data to local and external symbols.
constexpr const char* SHARED_S = R"(
    .text
    .globl shared_fn
    .type shared_fn, %function
shared_fn:
    stp x29, x30, [sp, #-16]!
    bl ext_fn
    adrp x1, :got:ext_var
    ldr x1, [x1, :got_lo12:ext_var]
    ldr w1, [x1]
    adrp x2, :got:own_var
    ldr x2, [x2, :got_lo12:own_var]
    adrp x3, :gottprel:ext_tls
    ldr x3, [x3, :gottprel_lo12:ext_tls]
    ldp x29, x30, [sp], #16
    ret
    nop
    .data
    .p2align 3
    .globl own_var
    .type own_var, %object
    .size own_var, 8
own_var: .quad 3
local_data: .quad 4
pointers:
    .quad local_data
    .quad ext_var + 8
    .quad own_var
)";

constexpr const char* EXT_S = R"(
    .text
    .globl ext_fn
    .type ext_fn, %function
ext_fn: ret
    .data
    .globl ext_var
    .type ext_var, %object
    .size ext_var, 16
ext_var: .quad 1, 2
    .section .tdata, "awT", %progbits
    .globl ext_tls
    .type ext_tls, %object
    .size ext_tls, 8
ext_tls: .quad 9
)";

// The dynamic relocations of a file, one line each: type, symbol and addend, and the section the place lies in.
std::multiset<std::string> dynamic_relocs(const std::string& path) {
  std::multiset<std::string> out;
  auto sections = sections_of(path);
  std::istringstream in(kovtest::run_output("llvm-readelf -r --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string offset, info, type, rest;
    if (!(words >> offset >> info >> type) || type.rfind("R_AARCH64_", 0) != 0) continue;
    std::getline(words, rest);
    // The symbol's value column is dropped: the rest is "name + addend" (or the addend alone).
    std::istringstream r(rest);
    std::string value, name, plus, addend;
    if (type == "R_AARCH64_RELATIVE" || type == "R_AARCH64_IRELATIVE") {
      r >> addend;
    } else {
      r >> value >> name >> plus >> addend;
    }
    uint64_t at = std::stoull(offset, nullptr, 16);
    std::string where = "?";
    for (auto& [n, s] : sections)
      if (at >= s.vma && at < s.vma + std::max<uint64_t>(s.bytes.size(), 1)) where = n;
    out.insert(type + " " + name.substr(0, name.find('@')) + " +" + addend + " in " + where);
  }
  return out;
}

// The names of the dynamic symbols, with "U" for undefined ones.
std::set<std::string> dynamic_symbols(const std::string& path) {
  std::set<std::string> out;
  std::istringstream in(kovtest::run_output("llvm-readelf --dyn-syms --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(words >> num >> value >> size >> type >> bind >> vis >> ndx >> name) || num.back() != ':') continue;
    // Section symbols are the linker's own choice; a version suffix is compared without its text.
    if (type == "SECTION" || name.empty() || name[0] == '.') continue;
    name = name.substr(0, name.find('@'));
    if (!name.empty()) out.insert(name + (ndx == "UND" ? " U" : ""));
  }
  return out;
}

// The value of a dynamic tag, or "" when the file has none.
std::string dynamic_tag(const std::string& path, const std::string& tag) {
  std::istringstream in(kovtest::run_output("llvm-readelf -d '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string number, name, value;
    if (words >> number >> name >> value && name == "(" + tag + ")") return value;
  }
  return "";
}

struct dynamic_case {
  const char* name;
  linkdrv::output_kind kind;
  const char* lld_kind;
  aarch64_plt_kind plt;
  bool compare_relocations;  // ld.lld may choose copy relocations where this back end keeps dynamic ones
  std::map<std::string, uint64_t> plt_start;
};

class Aarch64Dynamic : public ::testing::TestWithParam<dynamic_case> {};

TEST_P(Aarch64Dynamic, RelocationsPltAndGotMatchLld) {
  if (!have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string code = assemble(dir, "shared", SHARED_S, "aarch64-linux"),
              ext = assemble(dir, "ext", EXT_S, "aarch64-linux");
  ASSERT_FALSE(code.empty() || ext.empty());
  std::string lib = elflinktest::shared_library(dir, "libext.so", {ext});
  ASSERT_FALSE(lib.empty());
  std::string diagnostics;
  const aarch64_plt_kind plt = GetParam().plt;
  std::string ours = driver_link(dir, "out.so", {code, lib}, 0x10000, GetParam().kind, {}, &diagnostics,
                                 "elf64-littleaarch64", [plt](linkdrv::link& l) {
                                   elf64_aarch64_set_options(l.output(), &l.info(), 0, 0, 0, 0, AARCH64_843419_NONE, 0,
                                                             plt);
                                 },
                                 GetParam().plt_start);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  std::string theirs = dir.file("out.lld.so"), command = std::string("ld.lld ") + GetParam().lld_kind +
                                                     " --no-relax -z norelro -z max-page-size=4096 -soname liba.so"
                                                     " --hash-style=sysv -e shared_fn -o '" + theirs + "'";
  char text[64];
  for (auto& [section, placed] : sections_of(ours)) {
    if (section != ".text" && section != ".plt" && section != ".got.plt" && section != ".data" && section != ".got")
      continue;
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(placed.vma));
    command += " --section-start=" + section + "=0x" + text;
  }
  ASSERT_TRUE(kovtest::run(command + " '" + code + "' '" + lib + "'"));
  if (GetParam().compare_relocations) {
    EXPECT_EQ(dynamic_relocs(ours), dynamic_relocs(theirs));
    EXPECT_EQ(dynamic_symbols(ours), dynamic_symbols(theirs));
  }
  for (const char* tag : {"PLTRELSZ", "PLTREL", "RELAENT", "PLTGOT"}) EXPECT_EQ(dynamic_tag(ours, tag), dynamic_tag(theirs, tag)) << tag;
  // The PLT header and its entry (the code's 48 bytes keep the PLT on the 16-byte boundary ld.lld gives it). The
  // GOT loads of the code differ by design: this back end's .got begins with a word for the address of .dynamic.
  if (GetParam().plt == AARCH64_PLT_PLAIN) {
    EXPECT_EQ(byte_differences(ours, theirs, {".plt"}), "");
    return;
  }
  // With BTI, this back end's executable entries start with the landing pad that ld.lld leaves out of them; after
  // it come the same ADRP, LDR, ADD and BR, aimed at the same slot.
  auto a = sections_of(ours)[".plt"].bytes, b = sections_of(theirs)[".plt"].bytes;
  ASSERT_GE(a.size(), 56u);
  ASSERT_GE(b.size(), 48u);
  EXPECT_EQ(word_at(a, 0), 0xd503245fu);  // the header's bti c
  EXPECT_EQ(word_at(a, 32), 0xd503245fu);
  for (size_t k = 1; k < 4; ++k) EXPECT_EQ(word_at(a, 36 + 4 * k), word_at(b, 32 + 4 * k)) << k;
  // The ADRP's page difference is taken from the ADRP's own address.
  const uint64_t adrp = sections_of(ours)[".plt"].vma + 36, slot = sections_of(ours)[".got.plt"].vma + 24;
  ASSERT_EQ(adrp & 0xfff, 0u);
  EXPECT_EQ(aarch64_get_adr_immediate(word_at(a, 36)), static_cast<uint32_t>(((slot >> 12) - (adrp >> 12)) & 0x1fffff));
}

// The BTI executable's PLT entries begin with a landing pad: their ADRP sits 4 bytes in.
const dynamic_case dynamic_cases[] = {
    {"shared", linkdrv::output_kind::shared, "-shared", AARCH64_PLT_PLAIN, true, {}},
    {"pie", linkdrv::output_kind::pie, "-pie", AARCH64_PLT_PLAIN, true, {}},
    // The entry starts 4 bytes before a page boundary: its ADRP, after the landing pad, is on the next page.
    {"executable_bti", linkdrv::output_kind::executable, "-z force-bti", AARCH64_PLT_BTI, false,
     {{".plt", 0x11fdc}}}};
INSTANTIATE_TEST_SUITE_P(Aarch64, Aarch64Dynamic, ::testing::ValuesIn(dynamic_cases),
                         [](const ::testing::TestParamInfo<dynamic_case>& i) { return std::string(i.param.name); });

}  // namespace
