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

// Bytes [base, base + size) exist; a read of anything else fails, as memory past the end of a mapping would.
struct bounded_memory {
  std::vector<uint8_t> bytes;
  uint64_t base = 0x7000;
  int reads_past_end = 0;
  int reported = 0;
};

int bounded_read(uint64_t address, uint8_t* destination, uint32_t length, disassembler_context* context) {
  auto* m = static_cast<bounded_memory*>(context->client_data);
  uint64_t size = m->bytes.size();
  if (address < m->base || address - m->base > size || length > size - (address - m->base)) {
    ++m->reads_past_end;
    return 5;
  }
  std::memcpy(destination, m->bytes.data() + (address - m->base), length);
  return 0;
}

void count_report(int, uint64_t, disassembler_context* context) { ++static_cast<bounded_memory*>(context->client_data)->reported; }

struct fuzz_context {
  disassembler_context ctx{};
  text_capture out;
  bounded_memory memory;

  fuzz_context(uint32_t machine, const char* options) {
    disassembler_context_init(&ctx, &out, capture_printf);
    ctx.architecture = 8;
    ctx.machine = machine;
    ctx.options_text = options;
    ctx.client_data = &memory;
    ctx.read_bytes = bounded_read;
    ctx.report_read_error = count_report;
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
