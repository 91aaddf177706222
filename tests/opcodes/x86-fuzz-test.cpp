// Untrusted input for the x86 disassembler: every byte string prints or reports, no read reaches past the bytes
// there are, and no call leaves the context pointing at its fetch record. Run under the sanitizer build, the
// sweep also checks the decoder's own buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

struct fuzz_context {
  disassembler_context ctx{};
  text_capture out;
  bounded_memory memory;

  fuzz_context(uint32_t machine, const char* options) {
    init_bounded_context(&ctx, &out, &memory, 8, machine, options);
    memory.base = 0x7000;
  }

  // Decodes the first instruction of `bytes` (the exact readable bytes) and checks what the call promises.
  int decode(const uint8_t* bytes, size_t n) {
    // A heap block of exactly n bytes, so that the sanitizer sees any access beyond it.
    memory.bytes.assign(bytes, bytes + n);
    memory.bytes.shrink_to_fit();
    memory.reported = 0;
    out.text.clear();
    int length = x86_print_instruction(memory.base, &ctx);
    EXPECT_EQ(ctx.target_private, nullptr);
    if (n == 0) {
      EXPECT_EQ(length, -1);
      EXPECT_EQ(memory.reported, 1);
    } else {
      EXPECT_GE(length, 1);
      EXPECT_LE(length, static_cast<int>(std::min<size_t>(n, 15)));
      EXPECT_FALSE(out.text.empty());
      EXPECT_EQ(memory.reported, 0);
    }
    return length;
  }
};

// Random strings weighted towards prefixes, escapes and the VEX, EVEX and XOP payloads.
void random_bytes(std::mt19937_64& rng, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(rng());
  static const uint8_t STARTS[] = {0x0f, 0x66, 0xf2, 0xf3, 0xf0, 0x67, 0x2e, 0x64, 0x9b, 0x48, 0xc4, 0xc5, 0x62, 0x8f, 0xd9, 0xdf};
  size_t prefixes = rng() % 4;
  for (size_t i = 0; i < prefixes && i < size; ++i) out[i] = STARTS[rng() % sizeof STARTS];
  if (prefixes < size && rng() % 2) out[prefixes] = 0x0f;
}

struct fuzz_mode {
  const char* name;
  uint32_t machine;
  const char* options;
};

const fuzz_mode MODES[] = {
    {"Bits64Att", 8, nullptr},       {"Bits64Intel", 9, nullptr},       {"Bits32Att", 4, nullptr},
    {"Bits32Intel", 5, nullptr},     {"Bits16Att", 2, nullptr},         {"Bits64Suffix", 8, "suffix,amd64"},
    {"Bits16Addr32", 2, "i8086,addr32,data32"},
};

std::string mode_name(const testing::TestParamInfo<fuzz_mode>& info) { return info.param.name; }
void PrintTo(const fuzz_mode& m, std::ostream* os) { *os << m.name; }

class X86Fuzz : public testing::TestWithParam<fuzz_mode> {
 protected:
  void TearDown() override { x86_disassembler_reset_state(); }
};

// Every random string, cut at every length from its full 16 bytes down to nothing.
TEST_P(X86Fuzz, EveryCutOfRandomBytesPrintsOrReports) {
  fuzz_context context(GetParam().machine, GetParam().options);
  std::mt19937_64 rng(0x5eed + GetParam().machine);
  uint8_t bytes[16];
  for (int i = 0; i < 15000; ++i) {
    random_bytes(rng, bytes, sizeof bytes);
    for (size_t n = sizeof bytes; n-- > 0;) context.decode(bytes, n + 1);
  }
  context.decode(bytes, 0);
}

// A listing's walk through a long random buffer: each step moves on and the last one stops at the end.
TEST_P(X86Fuzz, ListingWalkStaysInsideTheBuffer) {
  fuzz_context context(GetParam().machine, GetParam().options);
  std::mt19937_64 rng(0xfeed + GetParam().machine);
  std::vector<uint8_t> text(64 * 1024);
  for (uint8_t& b : text) b = static_cast<uint8_t>(rng());
  context.memory.bytes = text;
  uint64_t end = context.memory.base + text.size();
  uint64_t pc = context.memory.base;
  long steps = 0;
  while (pc < end) {
    context.out.text.clear();
    int n = x86_print_instruction(pc, &context.ctx);
    ASSERT_GE(n, 1);
    ASSERT_LE(pc + static_cast<uint64_t>(n), end);
    pc += static_cast<uint64_t>(n);
    ++steps;
  }
  EXPECT_EQ(pc, end);
  EXPECT_GT(steps, 10000);
}

INSTANTIATE_TEST_SUITE_P(Modes, X86Fuzz, testing::ValuesIn(MODES), mode_name);

// One instruction of each decoding path (legacy one-, two- and three-byte opcodes, x87, VEX in both forms,
// EVEX, XOP, and encodings that the validity checks refuse) behind every number of prefixes the scan takes: an
// item grows by its prefixes up to 15 bytes, and past that it is "(bad)" of 15 bytes, whichever path decoded it.
// Each form is short enough that 13 prefixes and the form fit the decoder's 20-byte fetch.
struct prefixed_form {
  const char* name;
  std::vector<uint8_t> bytes;
};

const prefixed_form PREFIXED_FORMS[] = {
    {"MovImmediate", {0xc7, 0x00, 0x78, 0x56, 0x34, 0x12}},
    {"TwoByteOpcode", {0x0f, 0xaf, 0xc1}},
    {"ThreeByteOpcode", {0x0f, 0x38, 0x00, 0xc1}},
    {"X87", {0xd9, 0xe8}},
    {"Vex2", {0xc5, 0xf8, 0x28, 0xc1}},
    {"Vex3", {0xc4, 0xe2, 0x79, 0x18, 0x04, 0x24}},
    {"Evex", {0x62, 0xf1, 0x7c, 0x48, 0x58, 0xc1}},
    {"Xop", {0x8f, 0xe9, 0x78, 0x81, 0xc1}},
    {"Vex2VvvvUnusedIsBad", {0xc5, 0x0f, 0x6d, 0x59}},
    {"Vex3VvvvUnusedIsBad", {0xc4, 0xe1, 0x40, 0x28, 0xc1}},
    {"EvexZeroingWithoutMaskIsBad", {0x62, 0xf1, 0x7c, 0xc8, 0x58, 0xc1}},
};

TEST(X86FuzzLength, PrefixesNeverMakeAnItemLongerThan15Bytes) {
  fuzz_context context(8, nullptr);
  for (const prefixed_form& form : PREFIXED_FORMS) {
    for (uint8_t prefix : {0x65, 0x2e, 0x3e, 0x64}) {
      std::vector<uint8_t> bytes = form.bytes;
      const int alone = context.decode(bytes.data(), bytes.size());
      for (int count = 1; count < 14; ++count) {
        SCOPED_TRACE(std::string(form.name) + " behind " + std::to_string(count) + " prefixes");
        bytes.insert(bytes.begin(), prefix);
        const int length = context.decode(bytes.data(), bytes.size());
        if (alone + count <= 15) {
          EXPECT_EQ(length, alone + count) << context.out.text;
        } else {
          EXPECT_EQ(length, 15);
          EXPECT_NE(context.out.text.find("(bad)"), std::string::npos) << context.out.text;
        }
      }
    }
  }
}

// Options come from the caller: any text is read safely and unknown words are ignored.
TEST(X86FuzzOptions, RandomOptionTexts) {
  static const char* const WORDS[] = {"x86-64", "i386",  "i8086",  "att",     "intel",    "att-mnemonic",
                                      "intel-mnemonic", "addr64", "addr32", "addr16", "data32", "data16",
                                      "suffix", "amd64", "intel64", "addr",   "data",     "intel6",
                                      "",       "junk",  "a"};
  std::mt19937_64 rng(42);
  const uint8_t insn[] = {0x66, 0x48, 0x8b, 0x44, 0x24, 0x08, 0xe8, 0, 0, 0, 0, 0xc3};
  for (int i = 0; i < 2000; ++i) {
    std::string options;
    int words = static_cast<int>(rng() % 5);
    for (int w = 0; w < words; ++w) {
      if (w > 0) options += ',';
      options += WORDS[rng() % (sizeof WORDS / sizeof WORDS[0])];
    }
    fuzz_context context(rng() % 2 ? 8 : 4, options.c_str());
    context.decode(insn, sizeof insn);
  }
  x86_disassembler_reset_state();
}

}  // namespace
