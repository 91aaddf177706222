// The ARM build-attribute and header-flag merge of a link: objects built by clang for different -mcpu, -mfpu and
// -mfloat-abi and objects with chosen attributes and flags, merged by the test driver, with the conflicts and
// warnings each rule reports, compared with llvm-readelf -A of ld.lld's link where the two agree.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// Floating point, an enum and a wide character: what the build attributes describe. Local, so that two objects of
// it link together.
constexpr const char* FLOAT_C = R"(
enum colour { RED, GREEN };
static __attribute__((used)) enum colour favourite = GREEN;
static __attribute__((used)) __WCHAR_TYPE__ wide = 1;
static __attribute__((used)) float scale(float x) { return x * 2.5f + (float)favourite; }
)";

// The tags and values `llvm-readelf -A` shows for a file, values as it prints them; a tag given as 0 counts as
// absent (its default).
std::map<int, std::string> readelf_attributes(const std::string& path) {
  std::map<int, std::string> out;
  std::istringstream in(kovtest::run_output("llvm-readelf -A '" + path + "'"));
  int tag = -1;
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    line = line.substr(at);
    if (line.rfind("Tag: ", 0) == 0 && line.find("Tag_File") == std::string::npos) tag = std::stoi(line.substr(5));
    else if (line.rfind("Value: ", 0) == 0 && tag >= 0 && line.substr(7) != "0") out[tag] = line.substr(7);
  }
  return out;
}

// A link of the objects up to the merge of their private data.
struct merge_result {
  bool ok = false;
  std::string diagnostics;
  std::map<int, uint32_t> integers;  // the output's integer attributes that are not zero
  std::string written;               // the output's llvm-readelf -A text, when the merge succeeded
};

merge_result merge(const scratch_dir& dir, const std::vector<std::string>& objects, const char* name = "merged.elf") {
  merge_result r;
  linkdrv::settings s = armlinktest::settings_for("elf32-littlearm", 0x10000);
  s.output_name = dir.file(name);
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  r.ok = ok && l.merge_private_data();
  for (unsigned tag = 4; tag < ELF_ATTR_ARRAY_TAGS; ++tag)
    if (uint32_t v = elf_attr_get_int(l.output(), ELF_ATTR_PROC, tag); v != 0) r.integers[static_cast<int>(tag)] = v;
  if (r.ok && armlinktest::lay_out_merged(l) && l.final_link() && l.write_output())
    r.written = s.output_name;
  r.diagnostics = l.all_diagnostics();
  return r;
}

class ArmAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  }
  std::string object(const std::string& name, const std::string& flags) {
    std::string o = armlinktest::compile(dir, name, FLOAT_C, flags);
    EXPECT_FALSE(o.empty()) << flags;
    return o;
  }
  scratch_dir dir;
};

// Inputs built alike: the output's attributes are theirs, as ld.lld (which keeps the first input's) shows them.
TEST_F(ArmAttributes, AlikeInputsKeepTheirAttributesAsLldDoes) {
  std::string a = object("a", "--target=armv7a-none-eabi -mcpu=cortex-a9 -mfpu=neon -mfloat-abi=hard");
  std::string b = object("b", "--target=armv7a-none-eabi -mcpu=cortex-a9 -mfpu=neon -mfloat-abi=hard");
  std::string start = armlinktest::assemble(dir, "start", ".globl _start\n_start: bx lr\n", "armv7a-none-eabi");
  merge_result r = merge(dir, {a, b});
  ASSERT_TRUE(r.ok) << r.diagnostics;
  ASSERT_FALSE(r.written.empty()) << r.diagnostics;
  std::string lld = dir.file("lld.elf");
  ASSERT_TRUE(kovtest::run("ld.lld -static -nostdlib --unresolved-symbols=ignore-all -e 0 '" + a + "' '" + b + "' -o '" + lld + "'"));
  EXPECT_EQ(readelf_attributes(r.written), readelf_attributes(lld));
  EXPECT_EQ(readelf_attributes(r.written), readelf_attributes(a));
}

struct merge_case {
  const char* name;
  const char* first;
  const char* second;
  bool ok;
  std::map<int, uint32_t> expected;  // tags whose merged value the rules give
  const char* message;               // a conflict or warning reported
};

const merge_case merge_cases[] = {
    // VFPv3 with 32 registers and VFPv4: version 4 with 32 registers (VFPv4); the CPU stays.
    {"vfpv3_and_vfpv4", "--target=armv7a-none-eabi -mcpu=cortex-a9 -mfpu=vfpv3 -mfloat-abi=hard",
     "--target=armv7a-none-eabi -mcpu=cortex-a15 -mfpu=vfpv4 -mfloat-abi=hard", true, {{6, 10}, {10, 5}}, nullptr},
    // v4T and v7: the larger architecture.
    {"v4t_and_v7", "--target=armv4t-none-eabi", "--target=armv7a-none-eabi", true, {{6, 10}, {9, 2}}, nullptr},
    {"hard_and_soft_float", "--target=armv7a-none-eabi -mfloat-abi=hard", "--target=armv7a-none-eabi -mfloat-abi=soft",
     false, {}, "uses VFP register arguments"},
    {"m_and_a_profiles", "--target=armv7a-none-eabi", "--target=thumbv7m-none-eabi", false, {},
     "conflicting architecture profiles M/A"},
    {"short_enums", "--target=armv7a-none-eabi", "--target=armv7a-none-eabi -fshort-enums", true, {{26, 2}},
     "uses variable-size enums yet the output is to use 32-bit enums; use of enum values across objects may fail"},
    {"short_wchar", "--target=armv7a-none-eabi", "--target=armv7a-none-eabi -fshort-wchar", true, {{18, 4}},
     "uses 2-byte wchar_t yet the output is to use 4-byte wchar_t"},
};

class ArmAttributeMerge : public ArmAttributes, public ::testing::WithParamInterface<merge_case> {};

TEST_P(ArmAttributeMerge, ByTheRules) {
  const merge_case& c = GetParam();
  std::string a = object("a", c.first), b = object("b", c.second);
  merge_result r = merge(dir, {a, b});
  EXPECT_EQ(r.ok, c.ok) << r.diagnostics;
  for (auto [tag, value] : c.expected) {
    EXPECT_EQ(r.integers[tag], value) << "tag " << tag;
  }
  if (c.message != nullptr) {
    EXPECT_NE(r.diagnostics.find(c.message), std::string::npos) << r.diagnostics;
  }
  if (!c.ok || r.written.empty()) return;
  // Where the inputs agree, the output shows what ld.lld's (the first input's) shows.
  std::string lld = dir.file("lld.elf");
  ASSERT_TRUE(kovtest::run("ld.lld -static -nostdlib --unresolved-symbols=ignore-all -e 0 '" + a + "' '" + b + "' -o '" + lld + "'"));
  std::map<int, std::string> ours = readelf_attributes(r.written), theirs = readelf_attributes(lld),
                             second = readelf_attributes(b);
  for (auto& [tag, value] : theirs)
    if (second.count(tag) != 0 && second[tag] == value && c.expected.count(tag) == 0) {
      EXPECT_EQ(ours[tag], value) << tag;
    }
}

INSTANTIATE_TEST_SUITE_P(Arm, ArmAttributeMerge, ::testing::ValuesIn(merge_cases),
                         [](const ::testing::TestParamInfo<merge_case>& i) { return std::string(i.param.name); });

// Objects with chosen attributes: one line of .eabi_attribute each (strings hold their bytes raw).
std::string with_attributes(const scratch_dir& dir, const std::string& name, const std::string& lines) {
  return armlinktest::assemble(dir, name, lines + "\n    .text\n    bx lr\n", "armv7a-none-eabi");
}

struct attribute_case {
  const char* name;
  const char* first;
  const char* second;
  bool ok;
  std::map<int, uint32_t> expected;
  const char* message;
};

const attribute_case attribute_cases[] = {
    {"v6k_and_v6t2_make_v7", ".eabi_attribute 6, 9", ".eabi_attribute 6, 8", true, {{6, 10}}, nullptr},
    {"v6kz_and_v6k_make_v6kz", ".eabi_attribute 6, 7", ".eabi_attribute 6, 9", true, {{6, 7}}, nullptr},
    {"v8_and_v8r_make_v8", ".eabi_attribute 6, 14", ".eabi_attribute 6, 15", true, {{6, 14}}, nullptr},
    {"v6m_and_v4_conflict", ".eabi_attribute 6, 11", ".eabi_attribute 6, 1", false, {},
     "conflicting CPU architectures 11/1"},
    {"v8_1a_always_conflicts", ".eabi_attribute 6, 18", ".eabi_attribute 6, 5", false, {},
     "conflicting CPU architectures 18/5"},
    {"unknown_architecture", ".eabi_attribute 6, 10", ".eabi_attribute 6, 22", false, {}, "unknown CPU architecture"},
    {"profiles_s_and_a", ".eabi_attribute 7, 'S'", ".eabi_attribute 7, 'A'", true, {{7, 'A'}}, nullptr},
    {"profiles_a_and_r", ".eabi_attribute 7, 'A'", ".eabi_attribute 7, 'R'", false, {},
     "conflicting architecture profiles R/A"},
    {"fp_v3_and_v4_d16", ".eabi_attribute 10, 3", ".eabi_attribute 10, 6", true, {{10, 5}}, nullptr},
    {"r9_use_conflict", ".eabi_attribute 14, 1", ".eabi_attribute 14, 2", false, {}, "conflicting use of R9"},
    {"sb_relative_data_against_r9", ".eabi_attribute 14, 0", ".eabi_attribute 15, 2", false, {},
     "SB relative addressing conflicts with use of R9"},
    {"enum_sizes_3_are_silent", ".eabi_attribute 26, 1", ".eabi_attribute 26, 3", true, {{26, 1}}, nullptr},
    {"virtualization_1_and_2_make_3", ".eabi_attribute 68, 1", ".eabi_attribute 68, 2", true, {{68, 3}}, nullptr},
    {"fp16_formats_conflict", ".eabi_attribute 38, 1", ".eabi_attribute 38, 2", false, {}, "fp16 format mismatch"},
    {"legacy_mp_extension_moves", ".eabi_attribute 70, 1", ".eabi_attribute 42, 1", true, {{42, 1}}, nullptr},
    {"legacy_and_current_mp_extension", ".eabi_attribute 42, 1", ".eabi_attribute 42, 2\n.eabi_attribute 70, 1",
     false, {}, "has both the current and legacy Tag_MPextension_use attributes"},
    {"unknown_mandatory_tag", ".eabi_attribute 6, 10", ".eabi_attribute 6, 10\n.eabi_attribute 33, \"x\"", false, {},
     "unknown mandatory EABI object attribute 33"},
    {"unknown_optional_tag", ".eabi_attribute 6, 10", ".eabi_attribute 6, 10\n.eabi_attribute 72, 5", true, {},
     "unknown EABI object attribute 72"},
    {"division_in_v7r_architecture", ".eabi_attribute 6, 10\n.eabi_attribute 7, 'R'\n.eabi_attribute 44, 0",
     ".eabi_attribute 6, 10\n.eabi_attribute 7, 'R'\n.eabi_attribute 44, 1", true, {{44, 0}}, nullptr},
    {"division_added_to_v7a", ".eabi_attribute 6, 10\n.eabi_attribute 44, 0", ".eabi_attribute 6, 10\n.eabi_attribute 44, 1",
     true, {{44, 1}}, nullptr},
};

class ArmAttributeRules : public ArmAttributes, public ::testing::WithParamInterface<attribute_case> {};

TEST_P(ArmAttributeRules, MergeByTag) {
  const attribute_case& c = GetParam();
  std::string a = with_attributes(dir, "a", c.first), b = with_attributes(dir, "b", c.second);
  ASSERT_FALSE(a.empty() || b.empty());
  merge_result r = merge(dir, {a, b});
  EXPECT_EQ(r.ok, c.ok) << r.diagnostics;
  for (auto [tag, value] : c.expected) {
    EXPECT_EQ(r.integers[tag], value) << "tag " << tag;
  }
  if (c.message != nullptr) {
    EXPECT_NE(r.diagnostics.find(c.message), std::string::npos) << r.diagnostics;
  }
  if (c.ok && c.message == nullptr) {
    EXPECT_EQ(r.diagnostics, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Arm, ArmAttributeRules, ::testing::ValuesIn(attribute_cases),
                         [](const ::testing::TestParamInfo<attribute_case>& i) { return std::string(i.param.name); });

// v4T with the secondary architecture v6-M, merged with the same pair, stays v4T and keeps the secondary.
TEST_F(ArmAttributes, SecondaryArchitectureSurvivesItsOwnPair) {
  const std::string pair = std::string(".eabi_attribute 6, 2\n.eabi_attribute 65, \"") + "\x06\x0b" + "\"";
  std::string a = with_attributes(dir, "a", pair), b = with_attributes(dir, "b", pair);
  linkdrv::link l(armlinktest::settings_for("elf32-littlearm", 0x10000));
  ASSERT_TRUE(l.add(a) && l.add(b));
  ASSERT_TRUE(l.merge_private_data()) << l.all_diagnostics();
  EXPECT_EQ(elf_attr_get_int(l.output(), ELF_ATTR_PROC, 6), 2u);
  const char* compatible = elf_attr_get_string(l.output(), ELF_ATTR_PROC, 65);
  ASSERT_NE(compatible, nullptr);
  EXPECT_EQ(std::string(compatible), "\x06\x0b");
}

struct combination_case {
  int out, secondary_out, in, secondary_in;
  int merged, merged_secondary;
};

// The Tag_CPU_arch combination rule by itself: a conflict answers -1.
TEST_F(ArmAttributes, CpuArchitectureCombinations) {
  const combination_case cases[] = {
      {9, -1, 8, -1, 10, -1},  {7, -1, 9, -1, 7, -1},   {14, -1, 15, -1, 14, -1}, {5, -1, 3, -1, 5, -1},
      {11, -1, 1, -1, -1, -1}, {16, -1, 12, -1, 16, -1}, {16, -1, 13, -1, -1, -1}, {21, -1, 17, -1, 21, -1},
      {2, 11, 2, 11, 2, 11},   {2, 11, 7, -1, 7, -1},    {11, 2, 10, -1, 10, -1},  {19, -1, 10, -1, -1, -1},
  };
  std::string a = with_attributes(dir, "a", ".eabi_attribute 6, 10");
  linkdrv::link l(armlinktest::settings_for("elf32-littlearm", 0x10000));
  ASSERT_TRUE(l.add(a));
  for (const combination_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.out) + "/" + std::to_string(c.in));
    int secondary = c.secondary_out;
    EXPECT_EQ(arm_combine_cpu_arch(l.inputs().front(), c.out, &secondary, c.in, c.secondary_in), c.merged);
    if (c.merged != -1) {
      EXPECT_EQ(secondary, c.merged_secondary);
    }
  }
}

// Thumb-2 and Thumb-only questions: Tag_THUMB_ISA_use decides first for Thumb-2, the profile for Thumb-only.
TEST_F(ArmAttributes, ThumbQuestionsOfTheOutput) {
  std::string a = with_attributes(dir, "a", ".eabi_attribute 6, 2");
  linkdrv::link l(armlinktest::settings_for("elf32-littlearm", 0x10000));
  ASSERT_TRUE(l.add(a));
  elf_attribute_value* v = elf_data(l.output())->attributes[ELF_ATTR_PROC];
  struct row {
    uint32_t arch, profile, thumb_isa;
    bool thumb2, thumb_only;
  } rows[] = {{2, 0, 2, true, false}, {10, 0, 1, false, false}, {10, 0, 3, true, false}, {13, 'A', 0, false, false},
              {1, 'M', 0, false, true}, {11, 0, 3, false, true}};
  for (const row& r : rows) {
    v[6].integer = r.arch;
    v[7].integer = r.profile;
    v[9].integer = r.thumb_isa;
    EXPECT_EQ(arm_uses_thumb2(l.output()), r.thumb2) << r.arch << " " << r.thumb_isa;
    EXPECT_EQ(arm_is_thumb_only(l.output()), r.thumb_only) << r.arch << " " << r.profile;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Header flags

// Gives an object other e_flags; "" when there is no object.
std::string patch_flags(const std::string& o, uint32_t flags) {
  if (o.empty()) return o;
  std::vector<uint8_t> bytes = kovtest::read_file(o);
  for (int k = 0; k < 4; ++k) bytes[36 + k] = static_cast<uint8_t>(flags >> (8 * k));  // e_flags, little-endian
  kovtest::write_file(o, bytes);
  return o;
}

// An object with the given e_flags (and no build attributes, so that only the flags are merged).
std::string with_flags(const scratch_dir& dir, const std::string& name, uint32_t flags, const std::string& source) {
  return patch_flags(armlinktest::assemble(dir, name, source, "armv7a-none-eabi"), flags);
}

// An object whose sections are the ARM-to-Thumb glue section and data: it carries no code whose flags matter.
constexpr const char* GLUE_AND_DATA_YAML = R"(--- !ELF
FileHeader:
  Class: ELFCLASS32
  Data: ELFDATA2LSB
  Type: ET_REL
  Machine: EM_ARM
Sections:
  - Name: .glue_7
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]
    Content: "04f01fe5"
  - Name: .data
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_WRITE ]
    Content: "01000000"
...
)";

struct flags_case {
  const char* name;
  uint32_t first, second;
  const char* second_source;  // null: the glue and data object
  bool ok;
  const char* message;
};

constexpr const char* CODE = "    .text\n    bx lr\n";
const flags_case flags_cases[] = {
    {"be8_input_refused", 0x05000000, 0x05800000, CODE, false, "is already in final BE8 format"},
    {"eabi_4_with_5", 0x05000000, 0x04000000, CODE, true, nullptr},
    {"eabi_2_with_5", 0x05000000, 0x02000000, CODE, false,
     "has EABI version 2, but target"},
    {"legacy_apcs_26", 0x00000000, 0x00000008, CODE, false, "is compiled for APCS-26, whereas target"},
    {"legacy_float_registers", 0x00000000, 0x00000010, CODE, false,
     "passes floats in float registers, whereas"},
    {"legacy_vfp", 0x00000000, 0x00000400, CODE, false, "uses VFP instructions, whereas"},
    {"legacy_maverick", 0x00000800, 0x00000000, CODE, false, "does not use Maverick instructions, whereas"},
    {"legacy_software_fp", 0x00000000, 0x00000200, CODE, false, "uses software FP, whereas"},
    {"legacy_interworking_warns", 0x00000000, 0x00000004, CODE, true, "supports interworking, whereas"},
    {"legacy_glue_only_accepted", 0x00000000, 0x00000018, nullptr, true, nullptr},
};

class ArmHeaderFlags : public ArmAttributes, public ::testing::WithParamInterface<flags_case> {};

TEST_P(ArmHeaderFlags, MergeOfTwoObjects) {
  const flags_case& c = GetParam();
  std::string a = with_flags(dir, "a", c.first, CODE), b;
  if (c.second_source != nullptr) {
    b = with_flags(dir, "b", c.second, c.second_source);
  } else {
    std::string yaml = dir.file("b.yaml");
    kovtest::write_file(yaml, GLUE_AND_DATA_YAML);
    b = dir.file("b.o");
    if (!kovtest::run("yaml2obj '" + yaml + "' -o '" + b + "'")) b.clear();
    b = patch_flags(b, c.second);
  }
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::link l(armlinktest::settings_for("elf32-littlearm", 0x10000));
  ASSERT_TRUE(l.add(a) && l.add(b));
  EXPECT_EQ(l.merge_private_data(), c.ok) << l.all_diagnostics();
  if (c.message != nullptr) {
    EXPECT_TRUE(l.reported("error", c.message)) << l.all_diagnostics();
  } else {
    EXPECT_EQ(l.all_diagnostics(), "");
  }
  // The output's flags are the first object's.
  EXPECT_EQ(elf_data(l.output())->header.e_flags, c.first);
}

INSTANTIATE_TEST_SUITE_P(Arm, ArmHeaderFlags, ::testing::ValuesIn(flags_cases),
                         [](const ::testing::TestParamInfo<flags_case>& i) { return std::string(i.param.name); });


// The link marks its output: an FDPIC link in EI_OSABI, a link that writes BE8 code in the flags.
TEST(ArmOutputHeader, LinkMarksFdpicAndBe8) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  std::string o = armlinktest::assemble(dir, "start", "    .text\n    .globl _start\n_start: bx lr\n", "armv7a-none-eabi");
  ASSERT_FALSE(o.empty());
  std::string diagnostics;
  std::string fdpic = armlinktest::driver_link(dir, "fdpic.elf", {o},
                                               armlinktest::settings_for("elf32-littlearm-fdpic", 0x10000), &diagnostics);
  ASSERT_FALSE(fdpic.empty()) << diagnostics;
  EXPECT_EQ(kovtest::read_file(fdpic)[7], 65);  // EI_OSABI
  std::string be8 = armlinktest::driver_link(dir, "be8.elf", {o}, armlinktest::settings_for("elf32-littlearm", 0x10000),
                                             &diagnostics, [](linkdrv::link& l) {
                                               elf32_arm_link_table_of(&l.info())->swap_code_bytes = 1;
                                               return true;
                                             });
  ASSERT_FALSE(be8.empty()) << diagnostics;
  std::vector<uint8_t> bytes = kovtest::read_file(be8);
  const uint32_t flags = bytes[36] | bytes[37] << 8 | bytes[38] << 16 | static_cast<uint32_t>(bytes[39]) << 24;
  EXPECT_NE(flags & arm_flags::BE8, 0u);
}

}  // namespace
