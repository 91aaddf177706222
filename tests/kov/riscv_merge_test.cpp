// The merge of RISC-V inputs into a link's output: object attributes (ISA strings, stack alignment, unaligned
// access, privileged-spec versions) and header flags (float ABI, RVE, RVC), on objects made by llvm-mc, through the
// test driver's merge step.
#include "kov/elfxx-riscv.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// Attribute tags, used both as the numbers written into the section and as indexes into the
// output's attribute table in out(). ARCH is the one tag here that carries a string; the others
// carry integers.
constexpr unsigned STACK_ALIGN = 4, ARCH = 5, UNALIGNED_ACCESS = 6, PRIV_SPEC = 8, PRIV_SPEC_MINOR = 10,
                   PRIV_SPEC_REVISION = 12;

// One attribute of an object: an integer, or a string when text is given.
struct attribute {
  unsigned tag;
  uint32_t value = 0;
  // When non-null, text is written in place of value, so the 0 in {ARCH, 0, "rv32i2p0"} only fills
  // the slot. The pointer is not owned; the tests pass string literals.
  const char* text = nullptr;
};

// Appends v as ULEB128, low seven bits first, with the top bit set on every byte but the last. For
// example, 300 becomes 0xAC 0x02. The loop tests at its end so that 0 still yields one byte.
void uleb(std::vector<uint8_t>& out, uint32_t v) {
  do {
    uint8_t b = v & 0x7f;
    v >>= 7;
    out.push_back(static_cast<uint8_t>(b | (v != 0 ? 0x80 : 0)));
  } while (v != 0);
}

// Appends v as four bytes, lowest first, whatever the host's byte order. This suits the
// little-endian triples that object() assembles for.
void word(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A ".riscv.attributes" section written out byte by byte (the assembler's own directive checks the versions that
// these tests need to vary).
std::string attribute_section(const std::vector<attribute>& attributes) {
  std::vector<uint8_t> records;
  for (const attribute& a : attributes) {
    uleb(records, a.tag);
    if (a.text != nullptr) {
      for (const char* c = a.text; *c != '\0'; ++c) records.push_back(static_cast<uint8_t>(*c));
      records.push_back(0);
    } else {
      uleb(records, a.value);
    }
  }
  std::vector<uint8_t> file_part{1};
  // The length covers the tag byte, these four bytes and the records. A lone {STACK_ALIGN, 16}
  // makes two record bytes, so 7 is written.
  word(file_part, static_cast<uint32_t>(5 + records.size()));
  file_part.insert(file_part.end(), records.begin(), records.end());
  std::vector<uint8_t> section{'A'};
  // Counts this word (4), "riscv" with its terminator (6) and the file part, but not the leading
  // 'A'. With the 7-byte file part of that example it is 17, in a section of 18 bytes.
  word(section, static_cast<uint32_t>(4 + 6 + file_part.size()));
  for (char c : std::string("riscv")) section.push_back(static_cast<uint8_t>(c));
  section.push_back(0);
  section.insert(section.end(), file_part.begin(), file_part.end());
  std::string text = ".section .riscv.attributes,\"\",@0x70000003\n.byte ";
  for (size_t i = 0; i < section.size(); i++) text += (i != 0 ? "," : "") + std::to_string(section[i]);
  return text + "\n";
}

// The tests fill this by position, so the order of the fields matters: a new field belongs at the
// end, with a default.
struct object_spec {
  const char* name;
  std::vector<attribute> attributes;
  const char* mattr = "";        // e.g. "+c,+d"
  const char* abi = "";          // e.g. "ilp32d"
  // Assembled straight after the attribute section, so a body has to switch to its own section
  // first or its bytes would land among the attributes.
  const char* body = ".text\nnop\n";
  // False leaves the section out altogether; an empty attributes list with true still writes a
  // section, one with no records.
  bool with_attributes = true;
};

// Fixture that assembles the described objects, merges them through a fresh link and reads the
// result back from the link's output. out(), arch(), flags() and errors() dereference link, so
// merge() has to run first.
class RiscvMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP() << "llvm-mc missing";
  }

  std::string object(const object_spec& spec, bool rv64 = false) {
    std::string s = dir.file(std::string(spec.name) + ".s"), o = dir.file(spec.name);
    kovtest::write_file(s, (spec.with_attributes ? attribute_section(spec.attributes) : std::string()) + spec.body);
    std::string command = std::string("llvm-mc -triple=") + (rv64 ? "riscv64" : "riscv32") + " -filetype=obj";
    if (*spec.mattr != '\0') command += std::string(" -mattr=") + spec.mattr;
    if (*spec.abi != '\0') command += std::string(" -target-abi=") + spec.abi;
    // EXPECT rather than ASSERT, because an ASSERT needs a function returning void. After a
    // failure the path is still returned, and the test goes on with it.
    EXPECT_TRUE(kovtest::run(command + " '" + s + "' -o '" + o + "'")) << spec.name;
    // The assembler always makes a .text, empty or not: an object of data alone loses it.
    if (std::string(spec.body).find(".text") == std::string::npos) {
      EXPECT_TRUE(kovtest::run("llvm-objcopy --remove-section=.text '" + o + "'"));
    }
    return o;
  }

  // Merges the objects, in order, into an output of the vector; answers whether every merge succeeded.
  bool merge(const std::vector<object_spec>& specs, const char* vector = "elf32-littleriscv") {
    linkdrv::settings s;
    s.vector = vector;
    // Replaces the link of any earlier merge() before the objects are written, so one test can
    // reuse names such as a.o. References obtained from out() end with the old link.
    link = std::make_unique<linkdrv::link>(s);
    if (!link->ok()) return false;
    // The vector alone picks the triple for every input. An ISA string naming the other XLEN
    // therefore sits in an object of the vector's own width.
    bool rv64 = std::string(vector).find("64") != std::string::npos;
    for (const object_spec& spec : specs)
      if (!link->add(object(spec, rv64))) return false;
    // Every input is added before anything is merged. False may also come from the earlier steps,
    // which is why the failure tests check the messages too.
    return link->merge_private_data();
  }

  const elf_attribute_value& out(unsigned tag) const {
    return elf_data(link->output())->attributes[ELF_ATTR_PROC][tag];
  }
  // "(none)" marks an output whose string was never set, and keeps it distinct from the empty
  // string left by a failed merge.
  std::string arch() const { return out(ARCH).string != nullptr ? out(ARCH).string : "(none)"; }
  uint32_t flags() const { return elf_data(link->output())->header.e_flags; }
  // The library's messages, with the objects named without their directory.
  std::vector<std::string> errors() const {
    std::vector<std::string> texts;
    const std::string prefix = dir.path() + "/";
    for (const linkdrv::diagnostic& d : link->diagnostics) {
      // The library's warnings arrive under this kind as well, so the expected lists hold texts
      // that begin with "warning:".
      if (d.kind != "error") continue;
      std::string text = d.text;
      for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
      texts.push_back(text);
    }
    return texts;
  }

  // Declared before link, so that link is destroyed first, while the directory object still
  // exists.
  scratch_dir dir;
  std::unique_ptr<linkdrv::link> link;
};

TEST_F(RiscvMerge, InputOfAnotherEmulationIsRefused) {
  linkdrv::settings s;
  s.vector = "elf32-bigriscv";
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok());
  std::string o = object({"a.o", {{ARCH, 0, "rv32i2p0"}}});
  // The input is opened apart from the link and handed directly to the merge function, so the test
  // has to close it itself.
  kov_file* in = kov_open_for_reading(o.c_str(), "elf32-littleriscv");
  ASSERT_TRUE(in != nullptr && kov_recognize_format(in, KOV_FORMAT_OBJECT));
  EXPECT_FALSE(riscv_merge_file_private(in, &l.info()));
  EXPECT_TRUE(l.reported("error", "ABI is incompatible with that of the selected emulation:\n  target emulation "
                                  "`elf32-littleriscv' does not match `elf32-bigriscv'"))
      << l.all_diagnostics();
  kov_close_file(in);
}

TEST_F(RiscvMerge, FirstInputSetsTheAttributesAndLaterOnesMergeInOrder) {
  ASSERT_TRUE(merge({{"a.o", {{ARCH, 0, "rv32i2p0_m2p0"}}},
                     {"plain.o", {}, "", "", ".text\nnop\n", false},
                     {"b.o", {{ARCH, 0, "rv32i2p1_c2p0"}}}}));
  // i takes b.o's higher version despite the warning, m stays from a.o and c is added. plain.o,
  // which has no attributes, changes nothing and draws no message.
  EXPECT_EQ(arch(), "rv32i2p1_m2p0_c2p0");
  EXPECT_EQ(errors(), std::vector<std::string>{
                          "warning: b.o: mis-matched ISA version 2.1 for 'i' extension, the output version is 2.0"});
}

TEST_F(RiscvMerge, PrefixedExtensionsOfBothInCanonicalOrder) {
  ASSERT_TRUE(merge({{"a.o", {{ARCH, 0, "rv64i2p0_zicsr2p0"}}}, {"b.o", {{ARCH, 0, "rv64i2p0_zba1p0"}}}},
                    "elf64-littleriscv"));
  // Canonical order is not alphabetical: zicsr comes before zba.
  EXPECT_EQ(arch(), "rv64i2p0_zicsr2p0_zba1p0");
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// Each refused pair: the output's string becomes empty and the merge fails, after its message.
struct arch_failure {
  // Becomes part of the test's name, so it must be unique in the table and use only letters,
  // digits and underscores.
  const char* name;
  const char* output;
  const char* input;
  const char* vector;
  std::vector<std::string> messages;
};

class RiscvArchMergeFailures : public RiscvMerge, public ::testing::WithParamInterface<arch_failure> {};

TEST_P(RiscvArchMergeFailures, EmptyTheOutputString) {
  const arch_failure& c = GetParam();
  EXPECT_FALSE(merge({{"a.o", {{ARCH, 0, c.output}}}, {"b.o", {{ARCH, 0, c.input}}}}, c.vector));
  EXPECT_EQ(arch(), "");
  std::vector<std::string> expected = c.messages;
  // This message closes every failed case, so the table lists only those that come before it.
  expected.push_back("failed to merge target specific data of file b.o");
  EXPECT_EQ(errors(), expected);
}

// In xlen_of_another_build the two strings agree on rv64, and it is the 32-bit vector that refuses
// them. The other cases fail on the strings themselves.
const arch_failure arch_failures[] = {
    {"base_differs", "rv32i2p0", "rv32e1p9", "elf32-littleriscv",
     {"error: b.o: mis-matched ISA string to merge 'e' and 'i'"}},
    {"xlen_differs", "rv32i2p0", "rv64i2p0", "elf32-littleriscv",
     {"error: b.o: ISA string of input (rv64i2p0) doesn't match output (rv32i2p0)"}},
    {"xlen_of_another_build", "rv64i2p0", "rv64i2p0_m2p0", "elf32-littleriscv",
     {"error: b.o: unsupported XLEN (64), you might be using wrong emulation"}},
    {"no_base_left", "rv32i2p0", "rv32i0p0", "elf32-littleriscv",
     {"cannot find default versions of the ISA extension `i'",
      "error: b.o: corrupted ISA string 'rv32i0p0'.  First letter should be 'i' or 'e' but got ''"}},
    {"unparsable", "rv32i2p0", "rv32Imac", "elf32-littleriscv",
     {"-march=rv32Imac: ISA string cannot contain uppercase letters"}},
};

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvArchMergeFailures, ::testing::ValuesIn(arch_failures),
                         [](const ::testing::TestParamInfo<arch_failure>& i) { return std::string(i.param.name); });

TEST_F(RiscvMerge, StackAlignmentsMustAgreeWhenBothAreGiven) {
  // Zero counts as not given, just like a missing tag, so neither b.o nor c.o disturbs the 16.
  EXPECT_TRUE(merge({{"a.o", {{STACK_ALIGN, 16}}}, {"b.o", {{STACK_ALIGN, 0}}}, {"c.o", {{ARCH, 0, "rv32i2p0"}}}}));
  EXPECT_EQ(out(STACK_ALIGN).integer, 16u);
  EXPECT_FALSE(merge({{"a.o", {{STACK_ALIGN, 16}}}, {"b.o", {{STACK_ALIGN, 8}}}}));
  EXPECT_EQ(errors()[0], "error: b.o use 8-byte stack aligned but the output use 16-byte stack aligned");
  // The reverse order: an output holding 0 takes the first nonzero value that follows.
  EXPECT_TRUE(merge({{"a.o", {{STACK_ALIGN, 0}}}, {"b.o", {{STACK_ALIGN, 8}}}}));
  EXPECT_EQ(out(STACK_ALIGN).integer, 8u);
}

TEST_F(RiscvMerge, UnalignedAccessOfAnyInputIsKept) {
  // The 1 stands in the middle to show both that a later input can raise the value and that a
  // later 0 does not clear it.
  EXPECT_TRUE(merge({{"a.o", {{UNALIGNED_ACCESS, 0}}}, {"b.o", {{UNALIGNED_ACCESS, 1}}}, {"c.o", {{UNALIGNED_ACCESS, 0}}}}));
  EXPECT_EQ(out(UNALIGNED_ACCESS).integer, 1u);
}

struct priv_case {
  const char* name;
  // Each triple is major, minor, revision, so {1, 9, 1} is version 1.9.1.
  uint32_t output[3];
  uint32_t input[3];
  uint32_t result[3];
  std::vector<std::string> warnings;
};

class RiscvPrivSpecMerge : public RiscvMerge, public ::testing::WithParamInterface<priv_case> {};

// Taking a reference to an array of three makes the compiler reject a triple of any other length.
std::vector<attribute> priv_spec(const uint32_t (&v)[3]) {
  return {{PRIV_SPEC, v[0]}, {PRIV_SPEC_MINOR, v[1]}, {PRIV_SPEC_REVISION, v[2]}};
}

TEST_P(RiscvPrivSpecMerge, NewerVersionWinsWithWarnings) {
  const priv_case& c = GetParam();
  ASSERT_TRUE(merge({{"a.o", priv_spec(c.output)}, {"b.o", priv_spec(c.input)}}));
  EXPECT_EQ(out(PRIV_SPEC).integer, c.result[0]);
  EXPECT_EQ(out(PRIV_SPEC_MINOR).integer, c.result[1]);
  EXPECT_EQ(out(PRIV_SPEC_REVISION).integer, c.result[2]);
  EXPECT_EQ(errors(), c.warnings);
}

const priv_case priv_cases[] = {
    {"older_input", {1, 11, 0}, {1, 10, 0}, {1, 11, 0},
     {"warning: b.o use privileged spec version 1.10.0 but the output use version 1.11.0"}},
    {"newer_input", {1, 10, 0}, {1, 11, 0}, {1, 11, 0},
     {"warning: b.o use privileged spec version 1.11.0 but the output use version 1.10.0"}},
    {"old_output", {1, 9, 1}, {1, 10, 0}, {1, 10, 0},
     {"warning: b.o use privileged spec version 1.10.0 but the output use version 1.9.1",
      "warning: privileged spec version 1.9.1 can not be linked with other spec versions"}},
    {"old_input", {1, 10, 0}, {1, 9, 1}, {1, 10, 0},
     {"warning: b.o use privileged spec version 1.9.1 but the output use version 1.10.0",
      "warning: privileged spec version 1.9.1 can not be linked with other spec versions"}},
    {"same", {1, 11, 0}, {1, 11, 0}, {1, 11, 0}, {}},
    {"unknown_input", {1, 11, 0}, {2, 0, 0}, {1, 11, 0}, {}},
};

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvPrivSpecMerge, ::testing::ValuesIn(priv_cases),
                         [](const ::testing::TestParamInfo<priv_case>& i) { return std::string(i.param.name); });

// Header flags: the first input with code sets them; the float ABI and RVE must agree, RVC accumulates.
TEST_F(RiscvMerge, FloatAbiAndRveMustAgreeAndRvcAccumulates) {
  // Only b.o has compressed code. c.o follows without it to show that the RVC flag, once set,
  // stays.
  EXPECT_TRUE(merge({{"a.o", {}, "+d", "ilp32d"}, {"b.o", {}, "+d,+c", "ilp32d"}, {"c.o", {}, "+d", "ilp32d"}}));
  EXPECT_EQ(flags(), EF_RISCV_RVC | 0x4u);

  EXPECT_FALSE(merge({{"a.o", {}, "+d", "ilp32d"}, {"b.o", {}, "", "ilp32"}}));
  EXPECT_EQ(errors()[0], "b.o: can't link soft-float modules with double-float modules");
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);

  // Both ABIs are soft-float, so the float check passes and the RVE difference is what gets
  // reported.
  EXPECT_FALSE(merge({{"a.o", {}, "", "ilp32"}, {"b.o", {}, "+e", "ilp32e"}}));
  EXPECT_EQ(errors()[0], "b.o: can't link RVE with other target");

  // An input without code leaves the flags alone, whatever its own.
  EXPECT_TRUE(merge({{"a.o", {}, "+d", "ilp32d"}, {"data.o", {}, "", "ilp32", ".data\n.word 1\n"}}));
  // data.o is soft-float and would be refused like b.o above if it held code. Its body has no
  // .text, so object() strips the empty one the assembler adds.
  EXPECT_EQ(flags(), 0x4u);
}

TEST(RiscvFloatAbi, Names) {
  EXPECT_STREQ(riscv_float_abi_string(0), "soft-float");
  EXPECT_STREQ(riscv_float_abi_string(2), "single-float");
  // The RVC bit lies outside the float ABI field and must not affect the name.
  EXPECT_STREQ(riscv_float_abi_string(4 | EF_RISCV_RVC), "double-float");
  EXPECT_STREQ(riscv_float_abi_string(6), "quad-float");
}

}  // namespace
