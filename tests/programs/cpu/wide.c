// 128-bit products, byte and bit reversal, leading and trailing zero counts, jump tables and indirect calls.
#include "zrt.h"

// Runs integer operations over one table of edge-case operands and folds the results into digests,
// so a single wrong bit changes a printed line. The products share one digest, the switch has its
// own, and each function called through the pointer table gets another. A few results are also
// printed in the clear.
typedef unsigned __int128 u128;
typedef __int128 s128;

// Includes both signed extremes, all ones (-1 when signed) and the two values on either side of
// the 32-bit boundary, where carries and sign handling differ.
static const uint64_t operands[] = {0,
                                    1,
                                    2,
                                    0x7fffffffffffffffull,
                                    0x8000000000000000ull,
                                    0xffffffffffffffffull,
                                    0x123456789abcdef0ull,
                                    0xfedcba9876543210ull,
                                    0x00000000ffffffffull,
                                    0x0000000100000000ull};
#define OPERAND_COUNT (sizeof operands / sizeof operands[0])

__attribute__((noinline)) static uint64_t high_unsigned(uint64_t a, uint64_t b) {
  // The cast widens a before the multiplication; without it the product would be cut to 64 bits
  // before the shift. For ~0 times 2 the product is 2^65 - 2, so the high half is 1.
  return (uint64_t)(((u128)a * b) >> 64);
}
__attribute__((noinline)) static int64_t high_signed(int64_t a, int64_t b) {
  return (int64_t)(((s128)a * b) >> 64);
}

// A switch dense enough to become a jump table.
__attribute__((noinline)) static uint64_t dispatch(unsigned selector, uint64_t v) {
  switch (selector) {
    case 0: return v + 1;
    case 1: return v ^ 0x5555;
    case 2: return v << 3;
    case 3: return v >> 5;
    case 4: return ~v;
    case 5: return v * 3;
    case 6: return v - 17;
    case 7: return (v << 32) | (v >> 32);
    case 8: return v & 0xff00ff00ff00ff00ull;
    case 9: return v | 1;
    // Reached by selectors 10 and 11 of main's loop.
    default: return 0;
  }
}

typedef uint64_t (*unary)(uint64_t);
static uint64_t byte_reverse(uint64_t v) { return __builtin_bswap64(v); }
// Drops the upper 32 bits: 0x123456789abcdef0 gives 0xf0debc9a.
static uint64_t half_reverse(uint64_t v) { return __builtin_bswap32((uint32_t)v); }
// The builtin is undefined for 0, so that case is answered here with the full width.
static uint64_t leading(uint64_t v) { return v ? (uint64_t)__builtin_clzll(v) : 64; }
static uint64_t trailing(uint64_t v) { return v ? (uint64_t)__builtin_ctzll(v) : 64; }
// Counts the bits below the sign bit that repeat it, so 0 and all ones both give 63 and zero needs
// no special case.
static uint64_t leading_redundant(uint64_t v) { return (uint64_t)__builtin_clrsbll((long long)v); }
static uint64_t bit_reverse(uint64_t v) {
  uint64_t r;
  __asm__("rbit %0, %1" : "=r"(r) : "r"(v));
  return r;
}
// The volatile elements are loaded anew for each call, which keeps the calls indirect.
static unary volatile unaries[] = {byte_reverse, half_reverse, leading, trailing, leading_redundant, bit_reverse};

int main(void) {
  uint64_t digest = ZRT_DIGEST_START;
  for (unsigned i = 0; i < OPERAND_COUNT; i++) {
    for (unsigned j = 0; j < OPERAND_COUNT; j++) {
      digest = zrt_digest(digest, high_unsigned(operands[i], operands[j]));
      digest = zrt_digest(digest, (uint64_t)high_signed((int64_t)operands[i], (int64_t)operands[j]));
      digest = zrt_digest(digest, operands[i] * operands[j]);
    }
  }
  zrt_printf("products %016lx\n", (unsigned long)digest);
  zrt_printf("umulh(~0, 2) = %lx, smulh(-1, 1) = %ld\n", (unsigned long)high_unsigned(~0ull, 2),
             (long)high_signed(-1, 1));

  digest = ZRT_DIGEST_START;
  for (unsigned s = 0; s < 12; s++)
    for (unsigned i = 0; i < OPERAND_COUNT; i++) digest = zrt_digest(digest, dispatch(s, operands[i]));
  zrt_printf("jump table %016lx\n", (unsigned long)digest);

  for (unsigned u = 0; u < sizeof unaries / sizeof unaries[0]; u++) {
    digest = ZRT_DIGEST_START;
    for (unsigned i = 0; i < OPERAND_COUNT; i++) digest = zrt_digest(digest, unaries[u](operands[i]));
    zrt_printf("unary %u: %016lx (of 0x123456789abcdef0: %lx)\n", u, (unsigned long)digest,
               (unsigned long)unaries[u](0x123456789abcdef0ull));
  }
  return 0;
}
