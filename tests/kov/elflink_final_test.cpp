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

#include <unistd.h>

namespace {

using elflinktest::assemble;
using elflinktest::have_llvm_tools;

constexpr const char LAYOUT_SCRIPT[] = KOV_TEST_SOURCE_DIR "/elf_link_layout.py";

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

// ---------------------------------------------------------------------------------------------------------------
// Section collection: the sections removed equal those ld.lld --gc-sections --print-gc-sections removes (ld.lld
// also lists empty sections, which a collection here does not report).

std::set<std::string> lld_removed(const std::string& command) {
  std::set<std::string> out;
  // "removing unused section g.o:(.text.unused)"
  for (const std::string& line : lines_of(kovtest::run_output(command + " 2>&1"))) {
    size_t open = line.find(":("), close = line.rfind(')');
    if (line.find("removing unused section") == std::string::npos || open == std::string::npos) continue;
    std::string file = line.substr(line.find("section ") + 8, open - line.find("section ") - 8);
    out.insert(file.substr(file.find_last_of('/') + 1) + ":" + line.substr(open + 2, close - open - 2));
  }
  return out;
}

std::set<std::string> our_removed(const linkdrv::link& l) {
  std::set<std::string> out;
  // "removing unused section '.text.unused' in file 'g.o'"
  for (const linkdrv::diagnostic& d : l.diagnostics) {
    if (d.text.find("removing unused section") == std::string::npos) continue;
    size_t a = d.text.find('\'') + 1, b = d.text.find('\'', a), c = d.text.find('\'', b + 1) + 1,
           e = d.text.find('\'', c);
    std::string file = d.text.substr(c, e - c);
    out.insert(file.substr(file.find_last_of('/') + 1) + ":" + d.text.substr(a, b - a));
  }
  return out;
}

constexpr const char GC_MAIN[] = R"(
  .section .text._start,"ax",%progbits
  .globl _start
_start:
  ret
  .p2align 3
  .quad used_data
  .quad other_used
  .section .text.unused,"ax",%progbits
  .globl unused
unused:
  ret
  .p2align 3
  .quad unused_data
  .section .data.used,"aw",%progbits
  .globl used_data
used_data:
  .quad 1
  .section .data.unused,"aw",%progbits
unused_data:
  .quad unused
  .section .rodata.chain,"a",%progbits
chain:
  .quad unused
)";

constexpr const char GC_OTHER[] = R"(
  .section .data.other_used,"aw",%progbits
  .globl other_used
other_used:
  .quad reached_only_from_here
  .section .rodata.reached,"a",%progbits
reached_only_from_here:
  .quad 7
  .section .text.lonely,"ax",%progbits
  .globl lonely
lonely:
  ret
  .section .debug_info,"",%progbits
  .quad lonely
)";

TEST_F(FinalLink, CollectionRemovesWhatLldRemoves) {
  std::string a = assemble(dir, "gc-main.o", GC_MAIN), b = assemble(dir, "gc-other.o", GC_OTHER);
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::settings s = executable();
  s.gc_sections = true;
  s.output_name = dir.file("ours.elf");
  linkdrv::link l(s);
  linked out = link_both(dir, {a, b}, l, "--gc-sections -e _start");
  std::set<std::string> expected = lld_removed("ld.lld --gc-sections --print-gc-sections -e _start -o '" +
                                               dir.file("gc.elf") + "' '" + a + "' '" + b + "'");
  // ld.lld reports the empty .text of each object as well.
  expected.erase("gc-main.o:.text");
  expected.erase("gc-other.o:.text");
  EXPECT_EQ(our_removed(l), expected) << l.all_diagnostics();
  EXPECT_EQ(layout(out.ours, "sections"), layout(out.lld, "sections"));
  EXPECT_EQ(global_symbols(out.ours), global_symbols(out.lld));
}

// The bytes the library reads from one input: its I/O operations with a count in front of the read.
struct counted_input {
  kov_file* file;
  const kov_io_ops* own;
  kov_io_ops counting;
  static inline counted_input* active = nullptr;
  uint64_t bytes = 0;

  explicit counted_input(kov_file* f) : file(f), own(f->io), counting(*f->io) {
    counting.read = [](kov_file* file, void* buffer, int64_t count) {
      int64_t n = active->own->read(file, buffer, count);
      if (n > 0) active->bytes += static_cast<uint64_t>(n);
      return n;
    };
    active = this;
    file->io = &counting;
  }
  ~counted_input() {
    file->io = own;
    active = nullptr;
  }
};

// A chain of 300 functions, each in a section of its own with its unwind entry: collection follows the chain
// from _start, and reads the object's symbols and unwind relocations once, not once for each section it keeps.
TEST_F(FinalLink, CollectionReadsAnInputAboutOnce) {
  std::string source = ".text\n.globl _start\n_start: bl f0\nret\n";
  for (int i = 0; i < 300; ++i) {
    source += ".section .text.f" + std::to_string(i) + ",\"ax\",%progbits\n.globl f" + std::to_string(i) +
              "\n.type f" + std::to_string(i) + ",%function\nf" + std::to_string(i) + ":\n.cfi_startproc\n";
    source += i + 1 < 300 ? "bl f" + std::to_string(i + 1) + "\n" : "nop\n";
    source += "ret\n.cfi_endproc\n";
  }
  source += ".section .text.unused,\"ax\",%progbits\nunused:\n.cfi_startproc\nret\n.cfi_endproc\n";
  std::string o = assemble(dir, "chain.o", source);
  ASSERT_FALSE(o.empty());
  linkdrv::settings s = executable();
  s.gc_sections = true;
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.keep_sections());
  kov_file* input = l.inputs().front();
  uint64_t size = kov_io_size(input);
  {
    counted_input counted(input);
    ASSERT_TRUE(l.collect_unused_sections()) << l.all_diagnostics();
    EXPECT_LT(counted.bytes, 2 * size) << "of a file of " << size << " bytes";
  }
  EXPECT_TRUE(kov_find_section_by_name(input, ".text.f299")->gc_mark);
  EXPECT_FALSE(kov_find_section_by_name(input, ".text.unused")->gc_mark);
  EXPECT_EQ(our_removed(l), std::set<std::string>{"chain.o:.text.unused"});
}

// ---------------------------------------------------------------------------------------------------------------
// COMDAT groups: two C++ units that share an inline function keep one copy of it.

constexpr const char UNIT_1[] = "inline int square(int x) { return x * x; }\nint (*first)(int) = &square;\n";
constexpr const char UNIT_2[] =
    "inline int square(int x) { return x * x; }\nint (*second)(int) = &square;\nextern \"C\" void _start() {}\n";

std::string compile_cpp(const kovtest::scratch_dir& dir, const std::string& name, const std::string& source) {
  std::string c = dir.file(name + ".cpp"), o = dir.file(name);
  kovtest::write_file(c, source);
  return kovtest::run("clang++ --target=aarch64-linux -O1 -fno-asynchronous-unwind-tables -c '" + c + "' -o '" +
                      o + "'")
             ? o
             : "";
}

TEST_F(FinalLink, GroupsSharingAnInlineFunctionKeepOneCopy) {
  if (!kovtest::tool_exists("clang++")) GTEST_SKIP() << "clang++ missing";
  std::string a = compile_cpp(dir, "unit1.o", UNIT_1), b = compile_cpp(dir, "unit2.o", UNIT_2);
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::settings s = executable();
  s.output_name = dir.file("ours.elf");
  linkdrv::link l(s);
  linked out = link_both(dir, {a, b}, l);
  std::vector<std::string> symbols = global_symbols(out.ours);
  size_t copies = 0;
  for (const std::string& line : symbols) copies += word(line, 1) == "_Z6squarei";
  EXPECT_EQ(copies, 1u);
  EXPECT_EQ(layout(out.ours, "sections"), layout(out.lld, "sections"));
  EXPECT_EQ(symbols, global_symbols(out.lld));
}

// ---------------------------------------------------------------------------------------------------------------
// Relocatable output: linked with -r, read back (its relocations as llvm-readelf prints them), and linked again
// into the executable ld.lld makes of the original objects.

size_t relocation_count(const std::string& path) {
  size_t n = 0;
  for (const std::string& line : lines_of(kovtest::run_output("llvm-readelf -r '" + path + "'")))
    n += line.find("R_AARCH64_") != std::string::npos;
  return n;
}

TEST_F(FinalLink, RelocatableOutputRelinks) {
  std::string a = assemble(dir, "a.o", START_AND_DATA), b = assemble(dir, "b.o", HELPER);
  ASSERT_FALSE(a.empty() || b.empty());
  std::string partial = dir.file("partial.o");
  {
    linkdrv::settings s = executable();
    s.kind = linkdrv::output_kind::relocatable;
    s.output_name = partial;
    linkdrv::link r(s);
    ASSERT_TRUE(r.add(a) && r.add(b));
    ASSERT_TRUE(r.run_final()) << r.all_diagnostics();
  }
  EXPECT_EQ(relocation_count(partial), relocation_count(a) + relocation_count(b));
  EXPECT_TRUE(kovtest::run("llvm-readelf -a '" + partial + "'"));
  linkdrv::settings s = executable();
  s.output_name = dir.file("ours.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(partial));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  std::string script = dir.file("pin.ld"), lld = dir.file("lld.elf");
  kovtest::write_file(script, pinned_script(layout(s.output_name, "sections")));
  ASSERT_TRUE(kovtest::run("ld.lld -static -z max-page-size=4096 -z norelro --no-rosegment -T '" + script + "' -o '" +
                           lld + "' '" + a + "' '" + b + "'"));
  EXPECT_EQ(layout(s.output_name, "entry"), layout(lld, "entry"));
  EXPECT_EQ(layout(s.output_name, "sections"), layout(lld, "sections"));
  EXPECT_EQ(global_symbols(s.output_name), global_symbols(lld));
}

// A final link that emits its relocations keeps one per input relocation, at output addresses.
TEST_F(FinalLink, EmittedRelocationsFollowTheOutput) {
  std::string a = assemble(dir, "a.o", START_AND_DATA), b = assemble(dir, "b.o", HELPER);
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::settings s = executable();
  s.emit_relocs = true;
  s.output_name = dir.file("ours.elf");
  linkdrv::link l(s);
  linked out = link_both(dir, {a, b}, l, "--emit-relocs");
  EXPECT_EQ(relocation_count(out.ours), relocation_count(out.lld));
  auto offsets = [](const std::string& path) {
    std::vector<std::string> o;
    for (const std::string& line : lines_of(kovtest::run_output("llvm-readelf -r '" + path + "'")))
      if (line.find("R_AARCH64_") != std::string::npos) o.push_back(word(line, 0) + " " + word(line, 2));
    return o;
  };
  EXPECT_EQ(offsets(out.ours), offsets(out.lld));
  EXPECT_EQ(layout(out.ours, "sections"), layout(out.lld, "sections"));
}

// ---------------------------------------------------------------------------------------------------------------
// .eh_frame of two C units: CIEs merged, each FDE's code range where ld.lld puts it (llvm-dwarfdump --eh-frame).
// The code itself is not compared: the test back end does not apply the instruction relocations.

constexpr const char UNWIND_1[] = "int counter;\nint bump(int x) { counter += x; return counter; }\n";
constexpr const char UNWIND_2[] = "int other(int x) { return x * 3; }\nvoid _start(void) {}\n";

std::vector<std::string> fde_ranges(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(kovtest::run_output("llvm-dwarfdump --eh-frame '" + path + "'")))
    if (line.find(" FDE ") != std::string::npos) out.push_back(line.substr(line.find("pc=")));
  return out;
}

TEST_F(FinalLink, UnwindEntriesCoverTheirCode) {
  if (!kovtest::tool_exists("clang") || !kovtest::tool_exists("llvm-dwarfdump")) GTEST_SKIP() << "clang missing";
  auto compile = [&](const std::string& name, const char* source) {
    std::string c = dir.file(name + ".c"), o = dir.file(name);
    kovtest::write_file(c, source);
    return kovtest::run("clang --target=aarch64-linux -O1 -c '" + c + "' -o '" + o + "'") ? o : "";
  };
  std::string a = compile("unwind1.o", UNWIND_1), b = compile("unwind2.o", UNWIND_2);
  ASSERT_FALSE(a.empty() || b.empty());
  // Compiled code needs the AArch64 back end's relocations, which the test back end leaves undone.
  linkdrv::settings s = executable();
  s.vector = "elf64-littleaarch64";
  s.output_name = dir.file("ours.elf");
  linkdrv::link l(s);
  linked out = link_both(dir, {a, b}, l);
  std::vector<std::string> ours = fde_ranges(out.ours);
  EXPECT_EQ(ours.size(), 3u);
  EXPECT_EQ(ours, fde_ranges(out.lld));
  EXPECT_EQ(global_symbols(out.ours), global_symbols(out.lld));
}

// ---------------------------------------------------------------------------------------------------------------
// A shared library: its dynamic symbols are those ld.lld exports from the same inputs, each found through the
// .hash table at its .symtab value, and every address-valued .dynamic entry names the section it should.

constexpr const char LIBRARY_SOURCE[] = R"(
  .text
  .globl api_call
  .type api_call, %function
api_call:
  ret
  .size api_call, .-api_call
  .globl api_other
  .type api_other, %function
api_other:
  ret
  .size api_other, .-api_other
  .hidden internal
  .globl internal
internal:
  ret
  .data
  .p2align 3
  .globl api_table
  .type api_table, %object
api_table:
  .quad api_call
  .quad api_other
  .size api_table, 16
)";

TEST_F(FinalLink, SharedLibraryDynamicSymbolsAndTags) {
  std::string o = assemble(dir, "lib.o", LIBRARY_SOURCE);
  ASSERT_FALSE(o.empty());
  linkdrv::settings s = executable();
  s.kind = linkdrv::output_kind::shared;
  s.soname = "libfinal.so";
  s.output_name = dir.file("libfinal.so");
  s.emit_zul_hash = false;
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  std::string lld = dir.file("liblld.so");
  ASSERT_TRUE(kovtest::run("ld.lld -shared -soname libfinal.so --hash-style=sysv -o '" + lld + "' '" + o + "'"));
  auto names = [](const std::vector<std::string>& lines) {
    std::set<std::string> n;
    for (const std::string& line : lines) n.insert(word(line, 1));
    return n;
  };
  std::vector<std::string> ours = layout(s.output_name, "hash");
  EXPECT_EQ(names(ours), names(layout(lld, "hash")));
  std::map<std::string, std::string> symtab;
  for (const std::string& line : global_symbols(s.output_name)) symtab[word(line, 1)] = field(line, "value");
  for (const std::string& line : ours) {
    EXPECT_NE(line.find(" found"), std::string::npos) << line;
    EXPECT_EQ(field(line, "value"), symtab[word(line, 1)]) << line;
  }
  std::vector<std::string> dynamic = layout(s.output_name, "dynamic,sorted");
  for (const char* expected : {"dynamic DT_HASH .hash", "dynamic DT_STRTAB .dynstr", "dynamic DT_SYMTAB .dynsym"})
    EXPECT_NE(std::find(dynamic.begin(), dynamic.end(), expected), dynamic.end()) << expected;
  EXPECT_TRUE(kovtest::run("llvm-readelf --dyn-syms -d -S '" + s.output_name + "'"));
}

// ---------------------------------------------------------------------------------------------------------------
// Edge cases of the final link read back with pyelftools.

std::vector<std::string> symbol_names(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& line : layout(path, "symbols")) names.push_back(word(line, 1));
  return names;
}

// .ctors into .init_array is copied word by word in reverse, its relocations with it; .ctorsx is not.
TEST_F(FinalLink, CtorsBecomeInitArrayInReverse) {
  std::string o = assemble(dir, "ctors.o", R"(
    .text
    .globl _start
  _start: ret
  first: ret
  second: ret
    .section .ctors,"aw",%progbits
    .p2align 3
    .quad first
    .quad second
    .section .ctors.65535,"aw",%progbits
    .p2align 3
    .quad _start
  )");
  ASSERT_FALSE(o.empty());
  linkdrv::settings s = executable();
  s.output_name = dir.file("ours.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  std::vector<uint8_t> bytes = kovtest::read_file(s.output_name);
  std::string init;
  for (const std::string& line : layout(s.output_name, "sections"))
    if (word(line, 1) == ".init_array") init = line;
  ASSERT_FALSE(init.empty());
  EXPECT_EQ(field(init, "size"), "0x18");
  std::string dump = kovtest::run_output("llvm-readelf -x .init_array '" + s.output_name + "'");
  // second (0x10008), first (0x10004), then _start (0x10000) from .ctors.65535.
  EXPECT_NE(dump.find("08000100 00000000 04000100 00000000"), std::string::npos) << dump;
  EXPECT_NE(dump.find("00000100 00000000"), std::string::npos) << dump;
}

// With unique local names, locals of one name from two inputs are told apart; FILE symbols keep their names.
TEST_F(FinalLink, UniqueLocalNames) {
  const char* source = ".text\n.globl _start\n_start: ret\nx: ret\n";
  const char* other = ".text\nx: ret\n";
  std::string a = assemble(dir, "local1.o", source), b = assemble(dir, "local2.o", other);
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::settings s = executable();
  s.output_name = dir.file("ours.elf");
  linkdrv::link l(s);
  l.info().unique_local_names = true;
  ASSERT_TRUE(l.add(a) && l.add(b));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  std::vector<std::string> names = symbol_names(s.output_name);
  EXPECT_NE(std::find(names.begin(), names.end(), "x.0"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "x.1"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "x"), names.end());
  std::string all = kovtest::run_output("llvm-readelf -s '" + s.output_name + "'");
  EXPECT_NE(all.find("FILE    LOCAL  DEFAULT   ABS local1.o"), std::string::npos) << all;
}

// The link's import library keeps the globals the link's objects define, each absolute at its address in the
// image with the rest of its symbol as the image has it; a symbol a script defines is not the objects' and stays out.
TEST_F(FinalLink, ImportLibraryListsTheDefinedGlobals) {
  std::string a = assemble(dir, "a.o", START_AND_DATA), b = assemble(dir, "b.o", HELPER);
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::settings s = executable();
  s.output_name = dir.file("ours.elf");
  s.out_implib = dir.file("ours.lib");
  s.symbols.push_back({"__bss_start", ".bss"});
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(a) && l.add(b));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  const std::map<std::string, std::string> image = kovtest::symbol_rows(s.output_name);
  ASSERT_EQ(image.count("__bss_start"), 1u);
  EXPECT_NE(image.at("__bss_start").find("GLOBAL"), std::string::npos);
  std::map<std::string, std::string> expected;
  for (const auto& [name, row] : image) {
    std::istringstream words(row);
    std::string value, size, type, bind, visibility, index;
    words >> value >> size >> type >> bind >> visibility >> index;
    if (bind == "LOCAL" || index == "UND" || name == "__bss_start") continue;
    expected[name] = value + " " + size + " " + type + " " + bind + " " + visibility + " ABS";
  }
  EXPECT_EQ(expected.size(), 6u);  // _start, message, table, helper, buffer, pointer
  EXPECT_EQ(kovtest::symbol_rows(s.out_implib), expected);
  const std::string header = kovtest::run_output("llvm-readelf -h '" + s.out_implib + "'");
  EXPECT_NE(header.find("REL (Relocatable file)"), std::string::npos) << header;
}

// Nothing to list: the link fails and says why.
TEST_F(FinalLink, ImportLibraryWithoutSymbolsFailsTheLink) {
  struct empty_case {
    const char* name;
    bool script_symbol;
  } cases[] = {{"locals_only", false}, {"script_symbol_only", true}};
  for (const empty_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string a = assemble(dir, std::string(c.name) + ".o", ".text\n_start: ret\nlocal: ret\n");
    ASSERT_FALSE(a.empty());
    linkdrv::settings s = executable();
    s.output_name = dir.file(std::string(c.name) + ".elf");
    s.out_implib = dir.file(std::string(c.name) + ".lib");
    if (c.script_symbol) s.symbols.push_back({"end", ".bss", true});
    linkdrv::link l(s);
    ASSERT_TRUE(l.add(a));
    EXPECT_FALSE(l.run_final());
    EXPECT_TRUE(l.reported("error", c.name + std::string(".lib: no symbol found for import library")))
        << l.all_diagnostics();
    EXPECT_TRUE(l.reported("error", "failed to generate import library")) << l.all_diagnostics();
  }
}

// A library that cannot be written (a full device) fails the link too.
TEST_F(FinalLink, ImportLibraryThatCannotBeWrittenFailsTheLink) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  std::string a = assemble(dir, "a.o", START_AND_DATA);
  ASSERT_FALSE(a.empty());
  linkdrv::settings s = executable();
  s.output_name = dir.file("ours.elf");
  s.out_implib = "/dev/full";
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(a));
  EXPECT_FALSE(l.run_final());
  EXPECT_TRUE(l.reported("error", "/dev/full: failed to generate import library")) << l.all_diagnostics();
}
