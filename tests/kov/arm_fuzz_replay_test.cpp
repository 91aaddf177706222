// Inputs an outside link fuzzer found faults of the ARM back end with, replayed from their own bytes: each input's
// header selects the output vector, the output kind and the back end's link parameters, its objects follow, and
// the link runs through the test driver as the fuzzer drove it. Each must end in a clear error or a written link,
// with no assertion, internal error, or allocation its files do not account for.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// An input: 4 header bytes (the row, the options, the back end's options A and B), 3 bytes of the first object's
// size (little-endian, cut to what follows), then the first object and the second.
struct fuzz_input {
  uint8_t row = 0, options = 0, a = 0, b = 0;
  std::vector<uint8_t> first, second;
  bool two = false;
};

fuzz_input split(const std::vector<uint8_t>& data) {
  fuzz_input in;
  constexpr size_t header = 7;
  if (data.size() < header + 52) return in;
  in.row = data[0], in.options = data[1], in.a = data[2], in.b = data[3];
  const size_t rest = data.size() - header;
  const size_t first = std::min<size_t>(data[4] | size_t{data[5]} << 8 | size_t{data[6]} << 16, rest);
  in.first.assign(data.begin() + header, data.begin() + header + first);
  in.two = (in.options & 16) != 0 && rest - first >= 52;
  if (in.two) in.second.assign(data.begin() + header + first, data.end());
  return in;
}

// The ARM rows of the fuzzer's table: the output vector, the base address, where ".far" goes, big-endian code.
struct arm_row {
  const char* vector;
  uint64_t base, far;
  bool big_endian;
};

const arm_row* row_of(uint8_t row) {
  static const arm_row rows[] = {{"elf32-littlearm", 0x10000, 0x4000000, false},
                                 {"elf32-bigarm", 0x10000, 0x4000000, true},
                                 {"elf32-littlearm-fdpic", 0x10000, 0x4000000, false},
                                 {"elf32-littlearm-vxworks", 0x10000, 0x4000000, false},
                                 {"elf32-littlearm-nacl", 0x10000, 0x4000000, false},
                                 {"elf32-bigarm-fdpic", 0x10000, 0x4000000, true}};
  switch (row & 15) {
    case 0: return &rows[0];
    case 1: return &rows[1];
    case 3: return &rows[2];
    case 4: return &rows[3];
    case 5: return &rows[4];
    case 15: return &rows[5];
    default: return nullptr;  // the secure row and the other machines' rows
  }
}

const char* const VERSION_SCRIPTS[] = {
    "V1 { global: f*; main; local: *; };",
    "{ global: *; };",
    "V1 { global: lib_f; lib_value; local: *; }; V2 { global: lib_g; lib_h; } V1;",
};

// The link whose stubs are being sized: the back end's callbacks carry no link of their own.
linkdrv::link* stub_link = nullptr;

kov_section* make_stub_section(const char* name, kov_section* output_section, kov_section* group_section,
                               unsigned alignment_power) {
  return stub_link->add_code_section_after(name, output_section, group_section, alignment_power);
}

void layout_again() { stub_link->assign_addresses(); }

// The back end's stub steps, as the fuzzer ran them (apart from the unwind coverage, which its own bit chose): no
// stub grouping for a link that is not an ARM one.
bool add_stubs(linkdrv::link& l) {
  stub_link = &l;
  kov_link_info* info = &l.info();
  const int ready = arm_prepare_stub_grouping(l.output(), info);
  if (ready != 1) return ready == 0;
  for (kov_section* out = l.output()->first_section; out != nullptr; out = out->next)
    for (auto* o = static_cast<kov_link_order_entry*>(out->map_head); o != nullptr; o = o->next)
      if (o->kind == LINK_ORDER_INPUT_SECTION) arm_add_input_section_to_group_list(info, o->u.indirect.section);
  return arm_stubs_size(l.output(), elf_link_table_of(info)->dynamic_object, info, 1, make_stub_section,
                        layout_again) &&
         arm_stubs_build(info);
}

// Every code section of the output in address order to the unwind index's coverage fix, then the layout again.
bool fix_unwind_coverage(linkdrv::link& l) {
  std::vector<kov_section*> code;
  for (kov_file* f : l.inputs())
    for (kov_section* s = f->first_section; s != nullptr; s = s->next)
      if ((s->flags & KOV_SEC_CODE) != 0 && s->output_section != nullptr && !kov_is_absolute_section(s->output_section) &&
          (s->flags & KOV_SEC_EXCLUDE) == 0)
        code.push_back(s);
  auto address = [](const kov_section* s) { return s->output_section->vma + s->output_offset; };
  std::stable_sort(code.begin(), code.end(), [&](auto* x, auto* y) { return address(x) < address(y); });
  return arm_fix_unwind_index_coverage(code.data(), static_cast<unsigned>(code.size()), &l.info(), true) &&
         l.assign_addresses();
}

// What a test looks at in the link right after its stub steps.
using stub_probe = void (*)(linkdrv::link& l);

// The back end's link parameters and steps that the header's bits choose, around the driver's layout.
bool link_arm(linkdrv::link& l, const arm_row& r, const linkdrv::settings& s, const fuzz_input& in, bool stubs,
              stub_probe probe) {
  if (!l.merge_private_data()) return false;
  kov_link_info* info = &l.info();
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  kov_file* owner = nullptr;
  for (kov_file* f : l.inputs())
    if (owner == nullptr && (f->flags & KOV_FILE_DYNAMIC) == 0) owner = f;
  if (table == nullptr || owner == nullptr) return false;
  elf_link_table_of(info)->dynamic_object = owner;
  static const arm_vfp11_fix vfp11[] = {ARM_VFP11_DEFAULT, ARM_VFP11_NONE, ARM_VFP11_SCALAR, ARM_VFP11_VECTOR};
  static const arm_stm32l4xx_fix stm32[] = {ARM_STM32L4XX_NONE, ARM_STM32L4XX_DEFAULT, ARM_STM32L4XX_ALL,
                                            ARM_STM32L4XX_NONE};
  static const char* const target2[] = {"rel", "abs", "got-rel", "rel"};
  arm_link_params params{};
  params.vfp11_fix_mode = stubs ? vfp11[in.a & 3] : ARM_VFP11_NONE;
  params.stm32l4xx_fix_mode = stubs ? stm32[(in.a >> 2) & 3] : ARM_STM32L4XX_NONE;
  params.cortex_a8_fix = stubs && !r.big_endian && (in.a & 16) != 0;
  params.arm1176_fix = (in.a & 32) != 0;
  params.pic_stubs = (in.a & 64) != 0;
  params.allow_blx = (in.a & 128) != 0;
  params.target2_kind = target2[in.b & 3];
  params.target1_relative = (in.b & 4) != 0;
  params.v4bx_mode = (in.b >> 3) & 3;
  params.cmse_import_library = table->cmse_import_library;
  params.input_import_library = table->input_import_library;
  arm_apply_link_params(l.output(), info, &params);
  arm_set_code_byte_swap(info, r.big_endian && (in.a & 16) != 0);
  if (!arm_set_glue_owner(owner, info) || !arm_make_glue_sections(owner, info)) return false;
  if (!armlinktest::lay_out_merged(l, s.gc_sections)) return false;
  const bool relocatable = s.kind == linkdrv::output_kind::relocatable;
  if ((in.b & 32) != 0 && !relocatable && !fix_unwind_coverage(l)) return false;
  if (stubs && !relocatable && !add_stubs(l)) return false;
  if (probe != nullptr) probe(l);
  if (stubs)
    for (kov_file* f : l.inputs()) {
      if ((f->flags & KOV_FILE_DYNAMIC) != 0) continue;
      kov_elf32_arm_vfp11_fix_veneer_locations(f, info);
      kov_elf32_arm_stm32l4xx_fix_veneer_locations(f, info);
    }
  return true;
}

// The outcome of a replayed link: whether it was written, and everything it reported.
struct outcome {
  bool written = false;
  std::string diagnostics;
};

outcome replay(const scratch_dir& dir, const std::vector<uint8_t>& data, stub_probe probe) {
  outcome o;
  const fuzz_input in = split(data);
  const arm_row* r = row_of(in.row);
  if (r == nullptr || in.first.empty()) {
    o.diagnostics = "not an input of an ARM row";
    return o;
  }
  const std::string first = dir.file("a.o"), second = dir.file("b.o");
  kovtest::write_file(first, in.first);
  if (in.two) kovtest::write_file(second, in.second);
  static const linkdrv::output_kind kinds[] = {linkdrv::output_kind::executable, linkdrv::output_kind::pie,
                                               linkdrv::output_kind::shared, linkdrv::output_kind::relocatable};
  linkdrv::settings s;
  s.vector = r->vector;
  s.kind = kinds[in.options & 3];
  s.output_name = dir.file("out");
  s.base_address = r->base;
  s.soname = s.kind == linkdrv::output_kind::shared ? "libfuzz.so" : nullptr;
  s.gc_sections = (in.options & 4) != 0;
  s.emit_relocs = (in.options & 8) != 0;
  s.relax = (in.options & 64) != 0;
  s.eh_frame_hdr = (in.row & 32) != 0;
  if ((in.row >> 6) != 0) s.version_script = VERSION_SCRIPTS[(in.row >> 6) - 1];
  if ((in.b & 64) != 0) s.emit_hash = s.emit_zul_hash = false;
  s.check_relocations = (in.b & 128) != 0;
  if ((in.row & 16) != 0) s.section_start[".far"] = r->far;
  const bool stubs = (in.options & 32) != 0;
  linkdrv::link l(s);
  bool ok = l.ok() && l.add(first);
  if (ok && in.two) ok = l.add(second, (in.options & 128) != 0 ? DYNLIB_AS_NEEDED : 0);
  ok = ok && link_arm(l, *r, s, in, stubs, probe) && l.final_link();
  kov_file* out = l.output();
  if (ok && !(ok = l.write_output()) && out != nullptr && l.output() == nullptr && l.checked == nullptr)
    kov_close_without_writing(out);
  o.written = ok;
  o.diagnostics = l.all_diagnostics();
  return o;
}

// The ".__stub" sections an input brings into the stub file (the first input) keep their size and get no contents
// from the stub building, which gives contents only to the stub sections its sizing made.
void input_stub_sections_untouched(linkdrv::link& l) {
  kov_file* stub_file = elf_link_table_of(&l.info())->dynamic_object;
  ASSERT_NE(stub_file, nullptr);
  int seen = 0;
  for (kov_section* s = stub_file->first_section; s != nullptr; s = s->next) {
    if (std::strstr(s->name, ".__stub") == nullptr || (s->flags & KOV_SEC_LINKER_CREATED) != 0) continue;
    ++seen;
    EXPECT_EQ(s->contents, nullptr) << s->name;
    EXPECT_NE(s->size, 0u) << s->name;
  }
  EXPECT_GT(seen, 0);
}

// The relocatable output keeps the second object's 7 index-table relocations, moved past the first object's table
// (32 bytes), whose own relocations are not relocations of its sections.
void index_relocations_of_the_second_object_kept(const std::string& output) {
  std::istringstream in(kovtest::run_output("llvm-readelf -r '" + output + "'"));
  bool inside = false;
  std::vector<uint64_t> offsets;
  for (std::string line; std::getline(in, line);) {
    if (line.find("Relocation section") != std::string::npos)
      inside = line.find("'.rel.ARM.exidx'") != std::string::npos;
    std::istringstream words(line);
    std::string offset, info, type;
    if (inside && words >> offset >> info >> type && type == "R_ARM_PREL31")
      offsets.push_back(std::stoull(offset, nullptr, 16));
  }
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0x20, 0x28, 0x30, 0x38, 0x40, 0x48, 0x50}));
}

enum class ending { written, failed, either };

struct finding {
  const char* file;
  ending expected;
  const char* message;  // what the link reports (its error when it fails); null: nothing in particular
  stub_probe probe;
  void (*check_output)(const std::string& path);  // a written output's contents
};

class ArmFuzzFindings : public ::testing::TestWithParam<finding> {};

TEST_P(ArmFuzzFindings, EndInAClearErrorOrARightLink) {
  const finding& f = GetParam();
  scratch_dir dir;
  const std::vector<uint8_t> data = kovtest::read_file(std::string(KOV_TEST_SOURCE_DIR) + "/arm-fuzz-cases/" + f.file);
  ASSERT_FALSE(data.empty()) << f.file;
  const outcome o = replay(dir, data, f.probe);
  if (f.expected != ending::either) {
    EXPECT_EQ(o.written, f.expected == ending::written) << o.diagnostics;
  }
  EXPECT_EQ(o.diagnostics.find("assertion fail"), std::string::npos) << o.diagnostics;
  EXPECT_EQ(o.diagnostics.find("internal error"), std::string::npos) << o.diagnostics;
  if (f.message != nullptr) {
    EXPECT_NE(o.diagnostics.find(f.message), std::string::npos) << o.diagnostics;
  }
  if (o.written && f.check_output != nullptr && kovtest::tool_exists("llvm-readelf")) f.check_output(dir.file("out"));
}

const finding findings[] = {
    // A bare ELF header of another machine as the only input of an FDPIC shared object: the ELF link refuses it
    // before the sizing could look for its GOT.
    {"elflink-assert-arm-fdpic-rofixup-missing.bin", ending::failed,
     "input is incompatible with elf32-bigarm-fdpic output", nullptr, nullptr},
    // Objects without the FDPIC OS/ABI mark in an FDPIC shared object: no input of the output's vector made the
    // dynamic sections, and their GOT entries want dynamic relocations.
    {"elflink-assert-arm-fdpic-plain-objects-dynrelocs.bin", ending::failed,
     "error: the link needs dynamic relocations, but made no dynamic sections", nullptr, nullptr},
    // References into a discarded section drop the fixups the sizing reserved for them.
    {"elflink-assert-arm-fdpic-rofixup-count.bin", ending::failed,
     "error: the link made 3 \".rofixup\" words, where it reserved 7", nullptr, nullptr},
    // A relocatable link whose first object's index table has no relocations (its symbol table's type is not one,
    // so its relocation sections are no relocations of its sections): it has none to copy into the output's. (A
    // link that refuses such an object before ends in its error.)
    {"elflink-arm-exidx-update-relocs-internal-error.bin", ending::either, nullptr, nullptr,
     index_relocations_of_the_second_object_kept},
    // A COFF object as the first input, and so the stub file, with ".__stub" sections of 2.1 GB.
    {"elflink-coff-input-stub-build-oom.bin", ending::either, nullptr, input_stub_sections_untouched, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Arm, ArmFuzzFindings, ::testing::ValuesIn(findings),
                         [](const ::testing::TestParamInfo<finding>& i) {
                           std::string name = i.param.file;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
