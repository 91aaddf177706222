// ARM section writing: a BE8 image's code turned little-endian span by span while its data words stay big-endian,
// checked against the big-endian (BE32) link of the same objects by the bytes, and by llvm-objdump's disassembly;
// and the "$d" that marks a section of data only, which the compiler leaves unmarked.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// ARM code with a literal pool, Thumb code, a data word among the code, and data.
constexpr const char* MIXED_S = R"(
    .syntax unified
    .arch armv7-a
    .text
    .globl _start
    .type _start, %function
    .arm
_start:
    ldr r0, =0xaabbccdd
    blx thumb_fn
    ldr r1, =word
    bx lr
    .ltorg
    .thumb
    .type thumb_fn, %function
    .thumb_func
thumb_fn:
    movs r0, #1
    bx lr
    .p2align 2
    .word 0x11223344
    .data
    .p2align 2
word:
    .word 0x01020304
)";

// The link of the big-endian object, with the code byte swap on or off.
std::string link_big(const scratch_dir& dir, const std::string& name, const std::string& object, bool be8,
                     std::string* diagnostics) {
  linkdrv::settings s = armlinktest::settings_for("elf32-bigarm", 0x10000);
  s.output_name = dir.file(name);
  linkdrv::link l(s);
  bool ok = l.ok() && l.add(object) && l.merge_private_data();
  if (ok) {
    // The link's own file: the sizing of the dynamic sections then builds the mapping tables of a static link.
    elf_link_table_of(&l.info())->dynamic_object = l.inputs().front();
    arm_set_code_byte_swap(&l.info(), be8 ? 1 : 0);
  }
  ok = ok && armlinktest::lay_out_merged(l) && l.final_link() && l.write_output();
  *diagnostics = l.all_diagnostics();
  return ok ? s.output_name : "";
}

// The disassembly of a file's sections, without the file name line.
std::string disassembly(const std::string& path) {
  std::string text = kovtest::run_output("llvm-objdump -d --no-show-raw-insn '" + path + "'");
  size_t at = text.find("Disassembly of section");
  return at == std::string::npos ? "" : text.substr(at);
}

TEST(ArmBe8, CodeBytesSwappedDataKept) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string object = armlinktest::assemble(dir, "mixed", MIXED_S, "armebv7a-none-eabi");
  ASSERT_FALSE(object.empty());
  std::string diagnostics;
  std::string be8 = link_big(dir, "be8.elf", object, true, &diagnostics);
  ASSERT_FALSE(be8.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string be32 = link_big(dir, "be32.elf", object, false, &diagnostics);
  ASSERT_FALSE(be32.empty()) << diagnostics;
  // EF_ARM_BE8 (0x00800000) in the header's flags.
  const std::string header = kovtest::run_output("llvm-readelf -h '" + be8 + "'");
  const size_t flags = header.find("Flags:");
  ASSERT_NE(flags, std::string::npos) << header;
  EXPECT_NE(std::stoul(header.substr(header.find("0x", flags)), nullptr, 16) & 0x00800000, 0u) << header;
  auto a = armlinktest::sections_of(be8), b = armlinktest::sections_of(be32);
  const std::vector<uint8_t>& code8 = a[".text"].bytes;
  const std::vector<uint8_t>& code32 = b[".text"].bytes;
  ASSERT_EQ(code8.size(), code32.size());
  ASSERT_GE(code8.size(), 28u);
  auto bytes = [](const std::vector<uint8_t>& v, size_t at, size_t n) { return std::vector<uint8_t>(v.begin() + at, v.begin() + at + n); };
  // _start+12: BX lr, an ARM word; the literal pool after it (0xaabbccdd) stays big-endian.
  EXPECT_EQ(bytes(code8, 12, 4), (std::vector<uint8_t>{0x1e, 0xff, 0x2f, 0xe1}));
  EXPECT_EQ(bytes(code32, 12, 4), (std::vector<uint8_t>{0xe1, 0x2f, 0xff, 0x1e}));
  EXPECT_EQ(bytes(code8, 16, 4), (std::vector<uint8_t>{0xaa, 0xbb, 0xcc, 0xdd}));
  EXPECT_EQ(bytes(code8, 16, 4), bytes(code32, 16, 4));
  // Every ARM word and Thumb halfword turned round, every data word kept: the same instructions disassembled.
  for (size_t k = 0; k < 16; k += 4) EXPECT_EQ(bytes(code8, k, 4), (std::vector<uint8_t>(code32.rbegin() + (code32.size() - k - 4), code32.rbegin() + (code32.size() - k))));
  EXPECT_EQ(a[".data"].bytes, b[".data"].bytes);
  // llvm-objdump reads ARM and Thumb instructions little-endian, as BE8 stores them, and data in the file's order.
  const std::string text = disassembly(be8);
  for (const char* line : {"ldr\tr0, [pc, #8]", "blx\t0x10018 <thumb_fn>", "ldr\tr1, [pc, #4]", "bx\tlr", "movs\tr0, #1",
                           "aa bb cc dd\t.word\t0xaabbccdd", "11 22 33 44\t.word\t0x11223344"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(text.find("bx\tlr"), text.rfind("bx\tlr")) << "the ARM and the Thumb return\n" << text;
}

// Clang marks its code with mapping symbols but not its data sections: the link marks each with "$d" at its start,
// in a little-endian and in a BE8 image.
TEST(ArmMappingSymbols, DataOnlySectionsAreMarkedAsData) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  constexpr const char* DATA_C = R"(
const int table[4] = {1, 2, 3, 4};
int counter = 5;
int _start(int i) { return table[i & 3] + counter; }
)";
  struct image {
    const char* name;
    const char* triple;
    const char* vector;
    bool be8;
  } images[] = {{"little", "armv7a-none-eabi", "elf32-littlearm", false},
                {"be8", "armebv7a-none-eabi", "elf32-bigarm", true}};
  for (const image& m : images) {
    SCOPED_TRACE(m.name);
    const std::string object =
        armlinktest::compile(dir, std::string("data-") + m.name, DATA_C, std::string("--target=") + m.triple);
    ASSERT_FALSE(object.empty());
    std::string diagnostics;
    const std::string linked = armlinktest::driver_link(
        dir, std::string(m.name) + ".elf", {object}, armlinktest::settings_for(m.vector, 0x10000), &diagnostics,
        [&](linkdrv::link& l) {
          arm_set_code_byte_swap(&l.info(), m.be8 ? 1 : 0);
          return true;
        });
    ASSERT_FALSE(linked.empty()) << diagnostics;
    auto sections = armlinktest::sections_of(linked);
    std::set<uint64_t> data_marks;
    std::istringstream in(kovtest::run_output("llvm-readelf -s --wide '" + linked + "'"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string number, value, size, type, bind, visibility, index, name;
      if (words >> number >> value >> size >> type >> bind >> visibility >> index >> name && name == "$d")
        data_marks.insert(std::stoull(value, nullptr, 16));
    }
    for (const char* name : {".rodata", ".data"}) {
      ASSERT_EQ(sections.count(name), 1u) << name;
      EXPECT_EQ(data_marks.count(sections[name].vma), 1u) << name;
    }
    EXPECT_EQ(sections[".rodata"].bytes.size(), 16u);
    // The data keeps its byte order in the BE8 image.
    const std::vector<uint8_t> five = m.be8 ? std::vector<uint8_t>{0, 0, 0, 5} : std::vector<uint8_t>{5, 0, 0, 0};
    EXPECT_EQ(sections[".data"].bytes, five);
  }
}

}  // namespace
