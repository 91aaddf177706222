// The NaCl variant of the ARM back end: a code segment padded to whole 64 KiB pages with code fill, the file and
// program headers in the first read-only data segment with the code segment moved behind the others in the file,
// the program headers in ascending address order, a layout the link's own program headers give left alone, and
// the PLT entry addresses of the variants' synthetic symbols.
#include "kov/elf-nacl.h"
#include "kov/elf-write.h"
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// Code of a given size from the start of .text, read-only data and data.
std::string program(unsigned code_size) {
  return "    .syntax unified\n    .arch armv7-a\n    .text\n    .globl _start\n    .type _start, %function\n"
         "_start:\n    ldr r0, =table\n    ldr r1, =value\n    bx lr\n    .ltorg\n    .space " +
         std::to_string(code_size - 20) +
         "\n    .section .rodata,\"a\",%progbits\n    .p2align 2\ntable:\n    .word 1, 2, 3\n"
         "    .data\n    .p2align 2\nvalue:\n    .word 7\n";
}

struct load_segment {
  uint64_t offset, vaddr, filesz, memsz;
  std::string flags;
};

// The PT_LOAD headers of a file, in program-header order.
std::vector<load_segment> load_segments(const std::string& path) {
  std::vector<load_segment> out;
  std::istringstream in(kovtest::run_output("llvm-readelf -l --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string type, offset, vaddr, paddr, filesz, memsz, flags, more;
    if (!(words >> type >> offset >> vaddr >> paddr >> filesz >> memsz >> flags) || type != "LOAD") continue;
    if (words >> more && more != "0x10000") flags += more;  // "R E": the flags are two words
    auto hex = [](const std::string& t) { return std::stoull(t, nullptr, 16); };
    out.push_back({hex(offset), hex(vaddr), hex(filesz), hex(memsz), flags});
  }
  return out;
}

linkdrv::settings nacl_settings(const scratch_dir& dir, const std::string& name) {
  linkdrv::settings s;
  s.vector = "elf32-littlearm-nacl";
  s.output_name = dir.file(name);
  s.base_address = 0x10000;
  s.page_size = 0x10000;
  // The read-only data lies pages away from the code, in a segment of its own, and leaves room for the file and
  // program headers in its page.
  s.section_start[".rodata"] = 0x30100;
  return s;
}

struct fill_case {
  const char* name;
  unsigned code_size;
  uint64_t code_file_size;  // the code segment's size in the file and in memory
};

class ArmNaclLayout : public ::testing::TestWithParam<fill_case> {};

TEST_P(ArmNaclLayout, CodeFilledToItsPageAndHeadersInReadOnlyData) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  const fill_case& c = GetParam();
  scratch_dir dir;
  const std::string object = armlinktest::assemble(dir, "p", program(c.code_size), "armv7a-none-eabi");
  ASSERT_FALSE(object.empty());
  linkdrv::settings s = nacl_settings(dir, std::string(c.name) + ".elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(object) && l.lay_out() && l.final_link() && l.write_output()) << l.all_diagnostics();
  const std::vector<load_segment> loads = load_segments(s.output_name);
  ASSERT_EQ(loads.size(), 3u) << kovtest::run_output("llvm-readelf -l '" + s.output_name + "'");
  // In address order: code, read-only data (with the headers at the file's start), data.
  EXPECT_EQ(loads[0].vaddr, 0x10000u);
  EXPECT_EQ(loads[0].flags, "RE");
  EXPECT_EQ(loads[0].filesz, c.code_file_size);
  EXPECT_EQ(loads[0].memsz, c.code_file_size);
  EXPECT_EQ(loads[1].offset, 0u);
  EXPECT_EQ(loads[1].vaddr, 0x30000u);
  EXPECT_EQ(loads[1].flags, "R");
  EXPECT_LT(loads[0].vaddr, loads[1].vaddr);
  EXPECT_LT(loads[1].vaddr, loads[2].vaddr);
  // The code lies behind the other segments in the file.
  EXPECT_GT(loads[0].offset, loads[1].offset);
  EXPECT_GT(loads[0].offset, loads[2].offset);
  // The page fill is code fill (zero for ARM) in the file, up to the page's end.
  const std::vector<uint8_t> bytes = kovtest::read_file(s.output_name);
  ASSERT_GE(bytes.size(), loads[0].offset + loads[0].filesz);
  for (uint64_t at = loads[0].offset + c.code_size; at < loads[0].offset + loads[0].filesz; ++at)
    ASSERT_EQ(bytes[at], 0) << "at file offset " << at;
  const auto sections = armlinktest::sections_of(s.output_name);
  ASSERT_EQ(sections.count(".text"), 1u);
  EXPECT_EQ(sections.at(".text").bytes.size(), c.code_size);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArmNaclLayout,
                         ::testing::Values(fill_case{"ends_inside_a_page", 0x1234, 0x10000},
                                           fill_case{"ends_on_a_page", 0x10000, 0x10000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Program headers the link's own layout gives (as a script's PHDRS would) are the user's: neither the map nor the
// headers change.
TEST(ArmNacl, GivenProgramHeadersAreLeftAlone) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  const std::string object = armlinktest::assemble(dir, "p", program(0x1234), "armv7a-none-eabi");
  ASSERT_FALSE(object.empty());
  linkdrv::settings s = nacl_settings(dir, "given.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(object) && l.lay_out() && l.final_link()) << l.all_diagnostics();
  kov_file* out = l.output();
  elf_file_data* d = elf_data(out);
  std::vector<std::pair<elf_segment_plan*, uint32_t>> before;
  for (elf_segment_plan* m = d->output->segment_map; m != nullptr; m = m->next) before.emplace_back(m, m->section_count);
  const std::vector<elf_segment_header> headers(d->segment_headers, d->segment_headers + d->header.e_phnum);
  l.info().user_segment_map = true;
  ASSERT_TRUE(nacl_adjust_segment_map(out, &l.info()));
  ASSERT_TRUE(nacl_adjust_file_headers(out, &l.info()));
  std::vector<std::pair<elf_segment_plan*, uint32_t>> after;
  for (elf_segment_plan* m = d->output->segment_map; m != nullptr; m = m->next) after.emplace_back(m, m->section_count);
  EXPECT_EQ(after, before);
  for (size_t k = 0; k < headers.size(); ++k) {
    EXPECT_EQ(d->segment_headers[k].p_vaddr, headers[k].p_vaddr) << k;
    EXPECT_EQ(d->segment_headers[k].p_offset, headers[k].p_offset) << k;
  }
  l.info().user_segment_map = false;
  ASSERT_TRUE(l.write_output()) << l.all_diagnostics();
}

// The "@plt" symbols of NaCl and VxWorks files are placed by index in their own layouts: NaCl's 16-byte bundles
// after a 64-byte first entry, VxWorks's 24-byte entries after a 16-byte first entry in an executable and none in a
// shared object. The FDPIC vectors walk their PLT as the plain ones do (a Thumb stub moves the entries after it).
TEST(ArmNacl, PltEntryAddresses) {
  kov_section plt{};
  plt.vma = 0x8000;
  EXPECT_EQ(arm_nacl_plt_entry_address(0, &plt, nullptr), 0x8040u);
  EXPECT_EQ(arm_nacl_plt_entry_address(3, &plt, nullptr), 0x8070u);
  struct vector_case {
    const char* name;
    uint64_t (*hook)(uint64_t, const kov_section*, const kov_reloc_entry*);
  } vectors[] = {{"elf32-littlearm-nacl", arm_nacl_plt_entry_address},
                 {"elf32-bigarm-nacl", arm_nacl_plt_entry_address},
                 {"elf32-littlearm-vxworks", arm_vxworks_plt_entry_address},
                 {"elf32-bigarm-vxworks", arm_vxworks_plt_entry_address},
                 {"elf32-littlearm-fdpic", nullptr},
                 {"elf32-bigarm-fdpic", nullptr}};
  for (const vector_case& c : vectors) {
    const kov_target_vector* v = kov_lookup_target_name(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(static_cast<const elf_backend_hooks*>(v->backend_data)->plt_entry_address, c.hook) << c.name;
    if (c.hook == nullptr) {
      EXPECT_EQ(v->make_synthetic_symbols, arm_make_plt_synthetic_symbols) << c.name;
    }
  }
}

}  // namespace
