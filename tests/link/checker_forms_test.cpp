// Right links the relocation checker once rejected, each linked through zul-link (the test link driver, whose
// written links the checker checks), compared with the LLVM linkers' where they link the same objects, and run
// where the machine can: a RISC-V call of an undefined weak function, RISC-V words of an indirect function in a
// position-independent executable, an AArch64 program's copy of a versioned data symbol of a shared library, and
// a PE image with a weak definition. (ARM-to-Thumb glue is among the ARM programs of link_driver_test.cpp.)
#include "tests/kov/kov-test-util.h"
#include "tests/link/reloc-checker.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

std::string zul_link(const std::string& arguments) { return std::string(ZUL_LINK_PROGRAM) + " " + arguments + " 2>&1"; }

bool have(std::initializer_list<const char*> tools) {
  for (const char* t : tools)
    if (!kovtest::tool_exists(t)) return false;
  return true;
}

// A file made by a command from a source written beside it; "" when the command failed.
std::string made(const scratch_dir& dir, const std::string& name, const std::string& source, const std::string& command) {
  const std::string in = dir.file(name), out = dir.file(name + ".o");
  kovtest::write_file(in, source);
  return kovtest::run(command + " '" + in + "' -o '" + out + "'") ? out : "";
}

// The checker's counts of a zul-link run (--print-check) hold no wrong field.
void expect_checked_right(const kovtest::run_result& r) {
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" 0 wrong"), std::string::npos) << r.output;
}

// ---------------------------------------------------------------------------------------------------------------
// RISC-V: a call of an undefined weak function keeps its AUIPC and jumps from x0 to 0 (the call is guarded, so
// the program runs to its exit status under qemu-system-riscv64's semihosting).

constexpr const char* RISCV_START = R"(
    .text
    .globl _start
_start:
    la sp, stack_top
    call value
    la t0, exit_block
    sd a0, 8(t0)
    li a0, 0x20
    mv a1, t0
    .balign 16
    .option push
    .option norvc
    slli zero, zero, 0x1f
    ebreak
    srai zero, zero, 7
    .option pop
1:  j 1b
    .data
    .balign 8
exit_block:
    .dword 0x20026, 0
    .bss
    .balign 16
    .zero 4096
stack_top:
)";

TEST(CheckerForms, RiscvCallOfAnUndefinedWeakFunction) {
  if (!have({"clang", "llvm-mc"})) GTEST_SKIP() << "clang or llvm-mc missing";
  scratch_dir dir;
  const std::string start = made(dir, "start.s", RISCV_START,
                                 "llvm-mc -triple=riscv64 -mattr=+c,+d -target-abi=lp64d -filetype=obj");
  const std::string value = made(dir, "value.c",
                                 "__attribute__((weak)) int maybe(void);\n"
                                 "int value(void) { return maybe ? maybe() : 19; }\n",
                                 "clang --target=riscv64-unknown-elf -march=rv64gc -mabi=lp64d -mcmodel=medany "
                                 "-O1 -mno-relax -c -x c");
  ASSERT_FALSE(start.empty() || value.empty());
  const std::string out = dir.file("weak.elf");
  expect_checked_right(kovtest::run_program(zul_link("--target elf64-littleriscv --base 0x80000000 --print-check -o '" +
                                                     out + "' '" + start + "' '" + value + "'")));
  if (!kovtest::tool_exists("qemu-system-riscv64")) return;
  kovtest::run_result ran = kovtest::run_program("timeout 20 qemu-system-riscv64 -M virt -bios none -semihosting "
                                                 "-nographic -monitor none -kernel '" + out + "' 2>&1");
  EXPECT_EQ(ran.status, 19) << ran.output;
}

// RISC-V: in a position-independent executable a word holding an indirect function that is also called (so has a
// PLT entry) is filled by R_RISCV_IRELATIVE from its resolver, as the loader calls it.
TEST(CheckerForms, RiscvIndirectFunctionWordsOfAPie) {
  if (!have({"clang", "llvm-mc", "llvm-readelf"})) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string start = made(dir, "start.s", ".text\n.globl _start\n_start: ret\n",
                                 "llvm-mc -triple=riscv64 -mattr=+c,+d -target-abi=lp64d -filetype=obj");
  const std::string ifunc = made(dir, "ifunc.c",
                                 "int impl(void) { return 19; }\n"
                                 "static int (*resolve(void))(void) { return impl; }\n"
                                 "int f(void) __attribute__((ifunc(\"resolve\")));\n"
                                 "int (*pointer)(void) = f;\n"
                                 "int call(void) { return f(); }\n",
                                 "clang --target=riscv64-unknown-elf -march=rv64gc -O1 -fPIE -c -x c");
  ASSERT_FALSE(start.empty() || ifunc.empty());
  const std::string out = dir.file("ifunc.elf");
  expect_checked_right(kovtest::run_program(
      zul_link("--target elf64-littleriscv -pie --print-check -o '" + out + "' '" + start + "' '" + ifunc + "'")));
  const std::string relocations = kovtest::run_output("llvm-readelf -r '" + out + "'");
  EXPECT_NE(relocations.find("R_RISCV_IRELATIVE"), std::string::npos) << relocations;
}

// ---------------------------------------------------------------------------------------------------------------
// AArch64: a program's reference to a shared library's data symbol of a version (lib_counter@LIBDYN_1.0) copied
// into the program by a COPY relocation: every field names the copy, as in ld.lld's link of the same objects.

TEST(CheckerForms, Aarch64CopyOfAVersionedDataSymbol) {
  if (!have({"clang", "llvm-mc", "ld.lld", "llvm-readelf"})) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string lib_o = made(dir, "lib.c", "int lib_counter = 5;\nint lib_get(void) { return lib_counter; }\n",
                                 "clang --target=aarch64-linux -O1 -fPIC -c -x c");
  const std::string main_o = made(dir, "main.c",
                                  "extern int lib_counter;\nint main(void) { lib_counter += 14; return lib_counter; }\n",
                                  "clang --target=aarch64-linux -O1 -fno-pic -c -x c");
  const std::string start = made(dir, "start.s", ".text\n.globl _start\n_start: bl main\nmov x8, #93\nsvc #0\n",
                                 "llvm-mc -triple=aarch64-linux -filetype=obj");
  ASSERT_FALSE(lib_o.empty() || main_o.empty() || start.empty());
  const std::string map = dir.file("lib.map"), lib = dir.file("libdyn.so");
  kovtest::write_file(map, "LIBDYN_1.0 { global: lib_counter; lib_get; local: *; };\n");
  ASSERT_TRUE(kovtest::run("ld.lld -shared --version-script '" + map + "' -soname libdyn.so '" + lib_o + "' -o '" +
                           lib + "'"));
  const std::string ours = dir.file("copy.elf");
  expect_checked_right(kovtest::run_program(zul_link("--base 0x400000 --print-check -o '" + ours + "' '" + start +
                                                     "' '" + main_o + "' '" + lib + "'")));
  const std::string relocations = kovtest::run_output("llvm-readelf -r '" + ours + "'");
  EXPECT_NE(relocations.find("R_AARCH64_COPY"), std::string::npos) << relocations;
  EXPECT_NE(relocations.find("lib_counter@LIBDYN_1.0"), std::string::npos) << relocations;
  // ld.lld's link of the same objects passes the checker too.
  const std::string theirs = dir.file("copy.lld.elf"), lld_map = dir.file("copy.lld.map");
  ASSERT_TRUE(kovtest::run("ld.lld -Map '" + lld_map + "' -o '" + theirs + "' '" + start + "' '" + main_o + "' '" +
                           lib + "'"));
  const std::vector<uint8_t> map_bytes = kovtest::read_file(lld_map);
  const relocheck::result checked =
      relocheck::check(theirs, relocheck::placement_from_lld_map(std::string(map_bytes.begin(), map_bytes.end())));
  EXPECT_EQ(checked.wrong, 0u) << checked.summary();
  EXPECT_GT(checked.right, 0u) << checked.summary();
}

// ---------------------------------------------------------------------------------------------------------------
// PE: clang's weak definition is a weak external whose default is the definition's own symbol
// (".weak.weak_thing.default.<unit>"): the field names the default, and the code and data equal lld-link's.

TEST(CheckerForms, PeWeakDefinition) {
  if (!have({"clang", "lld-link", "llvm-readobj"})) GTEST_SKIP() << "clang, lld-link or llvm-readobj missing";
  scratch_dir dir;
  const std::string object = made(dir, "weak.c",
                                  "__attribute__((weak)) int weak_thing = 7;\n"
                                  "int mainCRTStartup(void) { return weak_thing + 12; }\n",
                                  "clang --target=x86_64-pc-windows-msvc -O1 -c -x c");
  ASSERT_FALSE(object.empty());
  const std::string ours = dir.file("weak.exe"), theirs = dir.file("weak.lld.exe");
  expect_checked_right(kovtest::run_program(
      zul_link("--target pei-x86-64 -e mainCRTStartup --print-check -o '" + ours + "' '" + object + "'")));
  ASSERT_TRUE(kovtest::run("lld-link /out:'" + theirs + "' /entry:mainCRTStartup /subsystem:console '" + object + "'"));
  for (const char* section : {".text", ".data"}) {
    SCOPED_TRACE(section);
    auto dump = [&](const std::string& image) {
      const std::string text = kovtest::run_output(std::string("llvm-readobj --hex-dump=") + section + " '" + image + "'");
      return text.substr(std::min(text.find("0x"), text.size()));
    };
    EXPECT_EQ(dump(ours), dump(theirs));
  }
}

}  // namespace
