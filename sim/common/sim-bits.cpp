// Bit-field helpers for 8- to 64-bit values and the 32-bit target word, in LS and MS bit numbering.
#include "sim/common/sim-bits.h"

#include "sim/common/sim-base.h"

namespace {

template <typename T>
constexpr int width = static_cast<int>(sizeof(T) * 8);

template <typename T>
constexpr T all_ones = static_cast<T>(~static_cast<T>(0));

// Bits stop..start (LS numbering), start >= stop; a full-width field is all ones.
template <typename T>
constexpr T ls_mask(int start, int stop) {
  return static_cast<T>(static_cast<T>(all_ones<T> >> (width<T> - 1 - start)) & static_cast<T>(all_ones<T> << stop));
}

template <typename T>
T ls_masked(T v, int start, int stop) { return static_cast<T>(v & ls_mask<T>(start, stop)); }
template <typename T>
T ls_extracted(T v, int start, int stop) { return static_cast<T>((v & ls_mask<T>(start, 0)) >> stop); }
template <typename T>
T ls_inserted(T v, int start, int stop) { return static_cast<T>(static_cast<T>(v << stop) & ls_mask<T>(start, stop)); }
template <typename T>
int ms_to_ls(int bit) { return width<T> - 1 - bit; }

template <typename T>
T rotate_right(T v, int shift) {
  int s = shift % width<T>;
  if (s == 0) return v;
  return static_cast<T>((v >> s) | static_cast<T>(v << (width<T> - s)));
}
template <typename T>
T rotate_left(T v, int shift) {
  int s = shift % width<T>;
  if (s == 0) return v;
  return static_cast<T>(static_cast<T>(v << s) | (v >> (width<T> - s)));
}

template <typename T>
T ls_sign_extend(T v, int sign_bit) {
  T above = ls_mask<T>(width<T> - 1, sign_bit);
  if ((v >> sign_bit) & 1) return static_cast<T>(v | above);
  return static_cast<T>(v & static_cast<T>(~above | (static_cast<T>(1) << sign_bit)));
}

[[noreturn]] void bits_check_failed(const char *source, int line, const char *expr) {
  sim_assert_fail(nullptr, source, line, expr);
}

}  // namespace

// The check texts name the width as N, as the sized members share one text.
#define N_BITS_CHECK(cond, text) ((cond) ? (void)0 : bits_check_failed("@sim-n-bits", __LINE__, text))
#define WORD_BITS_CHECK(cond) ((cond) ? (void)0 : bits_check_failed("@sim-bits", __LINE__, #cond))

#define SIM_BITS_DEFINE(N, T)                                                                                  \
  T sim_bits_ls_masked_##N(T v, int start, int stop) { return ls_masked<T>(v, start, stop); }                  \
  T sim_bits_ms_masked_##N(T v, int start, int stop) {                                                       \
    return ls_masked<T>(v, ms_to_ls<T>(start), ms_to_ls<T>(stop));                                           \
  }                                                                                                          \
  T sim_bits_ls_extracted_##N(T v, int start, int stop) { return ls_extracted<T>(v, start, stop); }            \
  T sim_bits_ms_extracted_##N(T v, int start, int stop) {                                                    \
    return ls_extracted<T>(v, ms_to_ls<T>(start), ms_to_ls<T>(stop));                                        \
  }                                                                                                          \
  T sim_bits_ls_inserted_##N(T v, int start, int stop) { return ls_inserted<T>(v, start, stop); }              \
  T sim_bits_ms_inserted_##N(T v, int start, int stop) {                                                     \
    return ls_inserted<T>(v, ms_to_ls<T>(start), ms_to_ls<T>(stop));                                        \
  }                                                                                                          \
  T sim_bits_rotate_##N(T v, int shift) {                                                                    \
    if (shift > 0) {                                                                                         \
      N_BITS_CHECK(shift <= N, "shift <= N");                                                                \
      return rotate_right<T>(v, shift);                                                                      \
    }                                                                                                        \
    if (shift < 0) {                                                                                         \
      shift = -shift;                                                                                        \
      N_BITS_CHECK(shift <= N, "shift <= N");                                                                \
      return rotate_left<T>(v, shift);                                                                       \
    }                                                                                                        \
    return v;                                                                                                \
  }                                                                                                          \
  T sim_bits_rotate_left_##N(T v, int shift) {                                                               \
    N_BITS_CHECK(shift <= N, "shift <= N");                                                                  \
    return rotate_left<T>(v, shift);                                                                         \
  }                                                                                                          \
  T sim_bits_rotate_right_##N(T v, int shift) {                                                              \
    N_BITS_CHECK(shift <= N, "shift <= N");                                                                  \
    return rotate_right<T>(v, shift);                                                                        \
  }                                                                                                          \
  T sim_bits_ls_sign_extend_##N(T v, int sign_bit) {                                                         \
    N_BITS_CHECK(sign_bit < N, "sign_bit < N");                                                              \
    return ls_sign_extend<T>(v, sign_bit);                                                                   \
  }                                                                                                          \
  T sim_bits_ms_sign_extend_##N(T v, int sign_bit) {                                                         \
    N_BITS_CHECK(sign_bit < N, "sign_bit < N");                                                              \
    return ls_sign_extend<T>(v, ms_to_ls<T>(sign_bit));                                                      \
  }

SIM_BITS_DEFINE(32, std::uint32_t)
SIM_BITS_DEFINE(64, std::uint64_t)
SIM_BITS_DEFINE(8, std::uint8_t)
SIM_BITS_DEFINE(16, std::uint16_t)
#undef SIM_BITS_DEFINE

// ---------------------------------------------------------------------------
// The target word: 32 bits wide with bit numbers 0-63. In LS numbering bits
// 32-63 lie above the word; in MS numbering bits 0-31 lie above it and bits
// 32-63 are the word's bits from its most significant end.

static std::uint32_t word_ls_mask(int start, int stop) { return ls_mask<std::uint32_t>(start, stop); }

sim_target_word sim_bits_ls_masked_word(sim_target_word v, int start, int stop) {
  if (start >= stop) {
    if (stop >= 32) return 0;
    if (start >= 32) start = 31;
    return v & word_ls_mask(start, stop);
  }
  // A wrapping field: bits 0..start together with bits stop..31.
  if (start >= 32) return v;
  std::uint32_t mask = word_ls_mask(start, 0);
  if (stop < 32) mask |= word_ls_mask(31, stop);
  return v & mask;
}

sim_target_word sim_bits_ms_masked_word(sim_target_word v, int start, int stop) {
  if (start <= stop) {
    if (stop < 32) return 0;
    if (start < 32) start = 32;
    return v & word_ls_mask(63 - start, 63 - stop);
  }
  // A wrapping field: bits start..63 together with bits 32..stop.
  if (start < 32) return v;
  std::uint32_t mask = word_ls_mask(63 - start, 0);
  if (stop >= 32) mask |= word_ls_mask(31, 63 - stop);
  return v & mask;
}

sim_target_word sim_bits_ls_extracted_word(sim_target_word v, int start, int stop) {
  WORD_BITS_CHECK(start >= stop);
  if (stop >= 32) return 0;
  if (start < 32) v &= word_ls_mask(start, 0);
  return v >> stop;
}

sim_target_word sim_bits_ms_extracted_word(sim_target_word v, int start, int stop) {
  WORD_BITS_CHECK(start <= stop);
  if (stop < 32) return 0;
  if (start >= 32) v &= word_ls_mask(63 - start, 0);
  return v >> (63 - stop);
}

sim_target_word sim_bits_ls_inserted_word(sim_target_word v, int start, int stop) {
  WORD_BITS_CHECK(start >= stop);
  if (stop >= 32) return 0;
  if (start >= 32) start = 31;
  return (v << stop) & word_ls_mask(start, stop);
}

sim_target_word sim_bits_ms_inserted_word(sim_target_word v, int start, int stop) {
  WORD_BITS_CHECK(start <= stop);
  if (stop < 32) return 0;
  if (start < 32) start = 32;
  return (v << (63 - stop)) & word_ls_mask(63 - start, 63 - stop);
}

sim_target_word sim_bits_ls_sign_extend_word(sim_target_word v, int sign_bit) {
  WORD_BITS_CHECK(sign_bit < 64);
  if (sign_bit >= 32) return v;
  return ls_sign_extend<std::uint32_t>(v, sign_bit);
}

sim_target_word sim_bits_ms_sign_extend_word(sim_target_word v, int sign_bit) {
  WORD_BITS_CHECK(sign_bit < 64);
  if (sign_bit < 32) return v;
  return ls_sign_extend<std::uint32_t>(v, 63 - sign_bit);
}
