// RISC-V ISA strings: parsing into extension lists with versions and implied extensions, the messages of strings
// that break the rules, canonical order, and the strings built back from lists.
#include "kov/elfxx-riscv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> messages;

void collect(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  messages.emplace_back(text);
}

// Versions that a toolchain would supply for extensions written without one (none for g).
void known_versions(const char* name, int* major, int* minor) {
  for (const char* known : {"i", "m", "a", "f", "d", "c", "zicsr", "zifencei"})
    if (std::strcmp(name, known) == 0) {
      *major = 2;
      *minor = 0;
    }
}

// "i2.0 zicsr -" style: each entry with its version, or its bare name when it has none.
std::string list_text(const riscv_ext_list& list) {
  std::string out;
  for (const riscv_ext_entry* e = list.head; e != nullptr; e = e->next) {
    if (!out.empty()) out += ' ';
    out += e->name;
    if (e->major != RISCV_NO_VERSION && e->minor != RISCV_NO_VERSION)
      out += std::to_string(e->major) + "." + std::to_string(e->minor);
  }
  return out;
}

struct parsed {
  bool ok = false;
  unsigned xlen = 0;
  std::string list;
  std::string built;
  std::vector<std::string> messages;
};

parsed parse(const char* isa, bool with_versions, bool check) {
  messages.clear();
  riscv_ext_list list{};
  parsed p;
  riscv_isa_parse_ctl ctl{&list, collect, &p.xlen, with_versions ? known_versions : nullptr, check};
  p.ok = riscv_isa_parse(&ctl, isa);
  p.list = list_text(list);
  char* text = riscv_build_arch_text(p.xlen, &list);
  p.built = text;
  std::free(text);
  riscv_free_subsets(&list);
  EXPECT_EQ(list.head, nullptr);
  p.messages = messages;
  return p;
}

struct isa_case {
  const char* isa;
  bool with_versions;  // a default-version source is given
  bool check;          // unknown prefixed extensions are refused
  bool ok;
  const char* list;    // the extensions after the parse, in order
  const char* built;   // the string built back (not compared when null)
  std::vector<std::string> messages;
};

std::ostream& operator<<(std::ostream& out, const isa_case& c) { return out << '"' << c.isa << '"'; }

class RiscvIsaStrings : public ::testing::TestWithParam<isa_case> {};

TEST_P(RiscvIsaStrings, ParseAndBuildBack) {
  const isa_case& c = GetParam();
  parsed p = parse(c.isa, c.with_versions, c.check);
  EXPECT_EQ(p.ok, c.ok);
  EXPECT_EQ(p.list, c.list);
  if (c.built != nullptr) {
    EXPECT_EQ(p.built, c.built);
  }
  EXPECT_EQ(p.messages, c.messages);
}

const isa_case isa_cases[] = {
    // The string's frame.
    {"rv32Imac", false, false, false, "", nullptr, {"-march=rv32Imac: ISA string cannot contain uppercase letters"}},
    {"rv128i", false, false, false, "", nullptr, {"-march=rv128i: ISA string must begin with rv32 or rv64"}},
    {"", false, false, false, "", nullptr, {}},
    {"rv64e2p0", false, false, false, "e2.0", nullptr, {"-march=rv64e2p0: rv64e is not a valid base ISA"}},
    {"rv32m2p0", false, false, false, "", nullptr, {"-march=rv32m2p0: first ISA extension must be `e', `i' or `g'"}},
    // Versions and the extensions an old base implies.
    {"rv32i2p0m2p0a2p0c2p0", false, false, true, "i2.0 m2.0 a2.0 c2.0 zicsr zifencei", "rv32i2p0_m2p0_a2p0_c2p0", {}},
    {"rv64i2p1_m2p0", false, false, true, "i2.1 m2.0", "rv64i2p1_m2p0", {}},
    {"rv32i0p0", false, false, true, "", "rv32", {"cannot find default versions of the ISA extension `i'"}},
    {"rv32i2p", false, false, true, "i2.0 zicsr zifencei", "rv32i2p0",
     {"cannot find default versions of the ISA extension `p'"}},
    {"rv32e1p9", false, false, true, "e1.9 i zicsr zifencei", "rv32e1p9", {}},
    // A "p" without digits after a minor number is the P extension; the version before it stays whole.
    {"rv32i2p0p", false, false, true, "i2.0 zicsr zifencei", "rv32i2p0",
     {"cannot find default versions of the ISA extension `p'"}},
    {"rv32i2p1p", false, false, true, "i2.1", "rv32i2p1", {"cannot find default versions of the ISA extension `p'"}},
    // Version numbers up to the largest int are kept whole; a larger one is refused with its extension's name.
    {"rv32i2147483647p2147483647", false, false, true, "i2147483647.2147483647", "rv32i2147483647p2147483647", {}},
    {"rv32i4294967295p4294967295", false, false, false, "", nullptr,
     {"-march=rv32i4294967295p4294967295: version number of ISA extension `i' is too large"}},
    {"rv32i2p2147483648", false, false, false, "", nullptr,
     {"-march=rv32i2p2147483648: version number of ISA extension `i' is too large"}},
    {"rv64i2p0m99999999999", false, false, false, "i2.0", nullptr,
     {"-march=rv64i2p0m99999999999: version number of ISA extension `m' is too large"}},
    {"rv64g4294967296", false, false, false, "", nullptr,
     {"-march=rv64g4294967296: version number of ISA extension `g' is too large"}},
    {"rv64i2p0_zicsr2p0_xfoo2p4294967296", false, false, false, "i2.0 zicsr2.0", nullptr,
     {"-march=rv64i2p0_zicsr2p0_xfoo2p4294967296: version number of ISA extension `xfoo' is too large"}},
    // g stands for imafd; without versions only what g implies stays, and a version after g is dropped.
    {"rv64gc", false, false, true, "g zicsr zifencei", nullptr,
     {"cannot find default versions of the ISA extension `i'", "cannot find default versions of the ISA extension `m'",
      "cannot find default versions of the ISA extension `a'", "cannot find default versions of the ISA extension `f'",
      "cannot find default versions of the ISA extension `d'", "cannot find default versions of the ISA extension `c'"}},
    {"rv64gc", true, false, true, "i2.0 g m2.0 a2.0 f2.0 d2.0 c2.0 zicsr2.0 zifencei2.0",
     "rv64i2p0_m2p0_a2p0_f2p0_d2p0_c2p0_zicsr2p0_zifencei2p0", {}},
    {"rv64g3p1c", true, false, true, "i2.0 g m2.0 a2.0 f2.0 d2.0 c2.0 zicsr2.0 zifencei2.0", nullptr, {}},
    // An explicit extension after an implied g at the end of the list is kept with it.
    {"rv64g_c2p0", false, false, true, "g c2.0 zicsr zifencei", nullptr,
     {"cannot find default versions of the ISA extension `i'", "cannot find default versions of the ISA extension `m'",
      "cannot find default versions of the ISA extension `a'", "cannot find default versions of the ISA extension `f'",
      "cannot find default versions of the ISA extension `d'"}},
    // Standard extensions: each once, in the standard order.
    {"rv64i2p0c2p0m2p0", false, false, false, "i2.0 c2.0", nullptr,
     {"-march=rv64i2p0c2p0m2p0: standard ISA extension `m' is not in canonical order"}},
    {"rv64i2p0m2p0m2p0", false, false, false, "i2.0 m2.0", nullptr,
     {"-march=rv64i2p0m2p0m2p0: standard ISA extension `m' is not in canonical order"}},
    {"rv64i2p0k", false, false, false, "i2.0", nullptr,
     {"-march=rv64i2p0k: unknown standard and prefixed ISA extension `k'"}},
    {"rv64i2p0e", false, false, false, "i2.0", nullptr,
     {"-march=rv64i2p0e: standard ISA extension `e' is not in canonical order"}},
    {"rv64i2p0_m2p0__a2p0", false, false, true, "i2.0 m2.0 a2.0 zicsr zifencei", "rv64i2p0_m2p0_a2p0", {}},
    // Prefixed extensions: separated, in class order, each once.
    {"rv32i2p0_zicsr2p0zifencei", false, false, false, "i2.0 zicsr2.0", nullptr,
     {"-march=rv32i2p0_zicsr2p0zifencei: prefixed ISA extension must separate with _"}},
    {"rv32i2p0_zifencei2p0_zicsr2p0", false, false, false, "i2.0 zifencei2.0", nullptr,
     {"-march=rv32i2p0_zifencei2p0_zicsr2p0: prefixed ISA extension `zicsr' is not in expected order.  It must come "
      "before `zifencei'"}},
    {"rv32i2p0_zicsr2p0_zicsr2p0", false, false, false, "i2.0 zicsr2.0", nullptr,
     {"-march=rv32i2p0_zicsr2p0_zicsr2p0: duplicate prefixed ISA extension `zicsr'"}},
    {"rv64i2p0_zba1p0_zicsr2p0", false, false, false, "i2.0 zba1.0", nullptr,
     {"-march=rv64i2p0_zba1p0_zicsr2p0: prefixed ISA extension `zicsr' is not in expected order.  It must come before "
      "`zba'"}},
    {"rv64i2p0_zicsr2p0_zba1p0_sx1p0_hx1p0_zxmfoo1p0_xfoo1p0", false, false, true,
     "i2.0 zicsr2.0 zifencei zba1.0 sx1.0 hx1.0 zxmfoo1.0 xfoo1.0",
     "rv64i2p0_zicsr2p0_zba1p0_sx1p0_hx1p0_zxmfoo1p0_xfoo1p0", {}},
    {"rv64i2p0_zba1p0_m2p0", false, false, false, "i2.0 zba1.0", nullptr,
     {"-march=rv64i2p0_zba1p0_m2p0: unknown prefix class for the ISA extension `m2p0'"}},
    {"rv64i2p0_zicsr2p", false, false, false, "i2.0", nullptr, {"-march=rv64i2p0_zicsr2p: expect number after `2p'"}},
    // The check flag refuses what this system does not know.
    {"rv64i2p0_x", true, true, false, "i2.0", nullptr, {"-march=rv64i2p0_x: unknown prefixed ISA extension `x'"}},
    {"rv64i2p0_x", false, false, true, "i2.0 zicsr zifencei", "rv64i2p0",
     {"x ISA extension `x' must be set with the versions"}},
    {"rv64i2p0_zfoo1p0", false, true, false, "i2.0", nullptr,
     {"-march=rv64i2p0_zfoo1p0: unknown prefixed ISA extension `zfoo'"}},
    {"rv64i2p0_sx1p0", false, true, false, "i2.0", nullptr,
     {"-march=rv64i2p0_sx1p0: unknown prefixed ISA extension `sx'"}},
    {"rv64i2p0_zba1p0_xcustom2p0", false, true, true, "i2.0 zicsr zifencei zba1.0 xcustom2.0",
     "rv64i2p0_zba1p0_xcustom2p0", {}},
    // Combinations the architecture does not allow; q brings d, which brings f.
    {"rv32e1p9_f2p0", false, false, false, "e1.9 i f2.0 zicsr zifencei", nullptr,
     {"-march=rv32e1p9_f2p0: rv32e does not support the `f' extension"}},
    {"rv32i2p0q2p0", false, false, false, "i2.0 f d q2.0 zicsr zifencei", nullptr,
     {"-march=rv32i2p0q2p0: rv32 does not support the `q' extension"}},
    {"rv64i2p0q2p0", false, false, true, "i2.0 f d q2.0 zicsr zifencei", "rv64i2p0_q2p0", {}},
};

// Names from the string: its letters and digits, with the case's number in front (strings repeat).
std::string case_name(const ::testing::TestParamInfo<isa_case>& info) {
  std::string name = "case" + std::to_string(info.index) + "_";
  for (const char* c = info.param.isa; *c != '\0'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvIsaStrings, ::testing::ValuesIn(isa_cases), case_name);

TEST(RiscvIsaOrder, CanonicalOrderOfNames) {
  struct order_case {
    const char* a;
    const char* b;
    int sign;  // of riscv_subset_order(a, b)
  } cases[] = {
      {"i", "m", -1},         {"e", "i", -1},          {"g", "m", -1},       {"c", "v", -1},
      {"m", "zicsr", -1},     {"zicsr", "zba", -1},    {"zba", "zbb", -1},   {"zifencei", "zicsr", 1},
      {"zba", "sx", -1},      {"sx", "hx", -1},        {"hx", "zxmfoo", -1}, {"zxmfoo", "xfoo", -1},
      {"xfoo", "xbar", 1},    {"zicsr", "zicsr", 0},   {"k", "m", 1},       {"k", "zba", -1},
  };
  for (const order_case& c : cases) {
    int r = riscv_subset_order(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(RiscvIsaOrder, FindAnswersTheEntryBefore) {
  messages.clear();
  riscv_ext_list list{};
  unsigned xlen = 0;
  riscv_isa_parse_ctl ctl{&list, collect, &xlen, nullptr, false};
  ASSERT_TRUE(riscv_isa_parse(&ctl, "rv64i2p0_m2p0_c2p0_zba1p0"));
  riscv_ext_entry* e = nullptr;
  EXPECT_TRUE(riscv_find_subset(&list, "c", &e));
  EXPECT_STREQ(e->name, "c");
  EXPECT_FALSE(riscv_find_subset(&list, "a", &e));
  EXPECT_STREQ(e->name, "m");
  EXPECT_FALSE(riscv_find_subset(&list, "e", &e));
  EXPECT_EQ(e, nullptr);
  riscv_free_subsets(&list);
}

TEST(RiscvIsaText, BoundCountsUnknownVersionsAsTenDigits) {
  EXPECT_EQ(riscv_decimal_digits(0), 1u);
  EXPECT_EQ(riscv_decimal_digits(9), 1u);
  EXPECT_EQ(riscv_decimal_digits(10), 2u);
  EXPECT_EQ(riscv_decimal_digits(0xffffffff), 10u);
  riscv_ext_list list{};
  riscv_append_subset(&list, "i", 2, 0);
  riscv_append_subset(&list, "zicsr", RISCV_NO_VERSION, RISCV_NO_VERSION);
  EXPECT_EQ(riscv_arch_text_bound(list.head), 6u + (1 + 1 + 1 + 2) + (5 + 10 + 10 + 2));
  char* text = riscv_build_arch_text(32, &list);
  EXPECT_STREQ(text, "rv32i2p0");
  std::free(text);
  riscv_free_subsets(&list);
  // The most negative versions print a sign and ten digits: the bound has room for them all.
  riscv_append_subset(&list, "i", INT_MIN, INT_MIN);
  EXPECT_EQ(riscv_arch_text_bound(list.head), 6u + (1 + 11 + 11 + 2));
  text = riscv_build_arch_text(32, &list);
  EXPECT_STREQ(text, "rv32i-2147483648p-2147483648");
  std::free(text);
  riscv_free_subsets(&list);
  EXPECT_STREQ(riscv_standard_ext_order(), "mafdqlcbjtpvn");
}

}  // namespace
