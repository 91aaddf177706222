// Final links through the test link driver, checked against ld.lld links of the same inputs pinned to the same
// layout by a linker script made from the driver's section addresses: entry, allocated sections (addresses, sizes,
// flags and bytes), PT_LOAD ranges and symbols, as pyelftools reads them (tests/kov/elf_link_layout.py).
//
// Differences that are expected, not faults (the rest must agree):
// - Non-allocated sections (.comment, .symtab, .strtab, .shstrtab) and their order: not compared.
// - Local symbols: ld.lld writes the locals of every input; both write them, but ld.lld drops local labels of
//   mergeable sections and writes $x/$d mapping symbols like any local, so only global and weak symbols are
//   compared, and undefined ones (ld.lld keeps undefined weak references in .symtab; a final link here writes an
//   undefined symbol only for a relocation that is emitted).
// - The layout is pinned with -z max-page-size=4096 -z norelro --no-rosegment, so that ld.lld makes one load
//   segment per permission like the driver's table does.
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace {

using elflinktest::assemble;
using elflinktest::have_llvm_tools;

constexpr const char LAYOUT_SCRIPT[] = ZULSIM_SOURCE_DIR "/tests/kov/elf_link_layout.py";

bool have_pyelftools() { return kovtest::run("/usr/bin/python3 -c 'import elftools'"); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

std::vector<std::string> layout(const std::string& path, const std::string& what) {
  return lines_of(kovtest::run_output("/usr/bin/python3 " + std::string(LAYOUT_SCRIPT) + " '" + path + "' " + what));
}

// The word after "name=" in a line of the layout script.
std::string field(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 2;
  return line.substr(at, line.find(' ', at) - at);
}

std::string word(const std::string& line, size_t n) {
  std::istringstream in(line);
  std::string w;
  for (size_t i = 0; i <= n && in >> w; i++) {
  }
  return w;
}

// An ld.lld script placing each allocated output section of our link at the address ours has, with the input
// sections the driver's layout table sends there.
std::string pinned_script(const std::vector<std::string>& sections) {
  static const std::map<std::string, std::string> inputs = {
      {".text", "*(.text .text.* .init .fini)"}, {".rodata", "*(.rodata .rodata.*)"},
      {".eh_frame", "*(.eh_frame)"},             {".init_array", "*(.init_array .init_array.*)"},
      {".fini_array", "*(.fini_array .fini_array.*)"}, {".data.rel.ro", "*(.data.rel.ro .data.rel.ro.*)"},
      {".data", "*(.data .data.* .sdata .sdata.*)"},   {".bss", "*(.bss .bss.* .sbss COMMON)"},
  };
  std::string script = "SECTIONS {\n";
  for (const std::string& line : sections) {
    std::string name = word(line, 1);
    auto it = inputs.find(name);
    if (it == inputs.end()) continue;
    script += "  " + name + " " + field(line, "addr") + " : { " + it->second + " }\n";
  }
  return script + "  /DISCARD/ : { *(.comment) }\n}\n";
}

struct linked {
  std::string ours;
  std::string lld;
};

// Links the objects with the driver and with ld.lld pinned to the driver's layout.
linked link_both(const kovtest::scratch_dir& dir, const std::vector<std::string>& objects, linkdrv::link& l,
                 const std::string& lld_options = "") {
  linked out{dir.file("ours.elf"), dir.file("lld.elf")};
  for (const std::string& o : objects) EXPECT_TRUE(l.add(o)) << o;
  EXPECT_TRUE(l.run_final()) << l.all_diagnostics();
  std::string script = dir.file("pin.ld");
  kovtest::write_file(script, pinned_script(layout(out.ours, "sections")));
  std::string command = "ld.lld -static -z max-page-size=4096 -z norelro --no-rosegment -T '" + script + "' -o '" +
                        out.lld + "' " + lld_options;
  for (const std::string& o : objects) command += " '" + o + "'";
  EXPECT_TRUE(kovtest::run(command)) << command;
  return out;
}

std::vector<std::string> global_symbols(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& line : layout(path, "symbols,sorted"))
    if (field(line, "bind") != "STB_LOCAL" && field(line, "section") != "UND") out.push_back(line);
  return out;
}

constexpr const char START_AND_DATA[] = R"(
  .text
  .globl _start
  .type _start, %function
_start:
  nop
  ret
  .size _start, .-_start
  .p2align 3
  .word message - .

  .section .rodata, "a"
  .globl message
  .type message, %object
message:
  .asciz "hello, final link"
  .size message, .-message

  .data
  .p2align 3
  .globl table
  .type table, %object
table:
  .quad message
  .quad helper + 4
  .word table - .
  .size table, .-table
)";

constexpr const char HELPER[] = R"(
  .text
  .globl helper
  .type helper, %function
helper:
  ret
  .size helper, .-helper

  .bss
  .p2align 4
  .globl buffer
  .type buffer, %object
buffer:
  .zero 64
  .size buffer, 64

  .data
  .p2align 3
  .globl pointer
pointer:
  .quad buffer + 16
)";

class FinalLink : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_llvm_tools() || !have_pyelftools()) GTEST_SKIP() << "llvm-mc, ld.lld or pyelftools missing";
  }
  kovtest::scratch_dir dir;
};

linkdrv::settings executable() {
  linkdrv::settings s;
  s.vector = linkdrv::TEST_ELF_VECTOR;
  s.kind = linkdrv::output_kind::executable;
  return s;
}

TEST_F(FinalLink, StaticExecutableMatchesLld) {
  std::string a = assemble(dir, "a.o", START_AND_DATA), b = assemble(dir, "b.o", HELPER);
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::settings s = executable();
  s.output_name = dir.file("ours.elf");
  linkdrv::link l(s);
  linked out = link_both(dir, {a, b}, l);
  EXPECT_EQ(layout(out.ours, "entry"), layout(out.lld, "entry"));
  EXPECT_EQ(layout(out.ours, "sections"), layout(out.lld, "sections"));
  EXPECT_EQ(layout(out.ours, "loads"), layout(out.lld, "loads"));
  EXPECT_EQ(global_symbols(out.ours), global_symbols(out.lld));
}

}  // namespace
