// The AArch64 architectural register file held at the head of every simulated processor.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// One 128-bit FP/SIMD register. The storage is plain bytes, element 0 at the
// lowest address; every view (bytes, halves, words, doublewords, floats,
// doubles and the scalar H/S/D/Q views) goes through memcpy so that reading a
// lane written as another type is well-defined C++.
struct aarch64_vector_register {
  alignas(16) unsigned char bytes[16];

  // Element `index` of type T (index counted in units of sizeof(T)).
  template <typename T>
  T lane(unsigned index) const noexcept {
    static_assert(std::is_trivially_copyable_v<T> && 16 % sizeof(T) == 0);
    T value;
    std::memcpy(&value, bytes + index * sizeof(T), sizeof(T));
    return value;
  }

  template <typename T>
  void set_lane(unsigned index, T value) noexcept {
    static_assert(std::is_trivially_copyable_v<T> && 16 % sizeof(T) == 0);
    std::memcpy(bytes + index * sizeof(T), &value, sizeof(T));
  }

  // Scalar views: H is bytes 0-1, S bytes 0-3, D bytes 0-7, Q all 16 bytes.
  std::uint16_t h() const noexcept { return lane<std::uint16_t>(0); }
  float s() const noexcept { return lane<float>(0); }
  double d() const noexcept { return lane<double>(0); }
  std::uint64_t q_low() const noexcept { return lane<std::uint64_t>(0); }
  std::uint64_t q_high() const noexcept { return lane<std::uint64_t>(1); }
};

static_assert(sizeof(aarch64_vector_register) == 16);

// General-register slot numbers: 0-30 are X0-X30, 31 is SP and 32 is the
// zero-register slot that reads of register 31 without the SP meaning use.
// Slot 33 takes the writes of pre-decoded instructions to the zero register,
// so that their handlers write without a test; nothing reads it.
inline constexpr unsigned AARCH64_FP_REGNUM = 29;
inline constexpr unsigned AARCH64_LR_REGNUM = 30;
inline constexpr unsigned AARCH64_SP_REGNUM = 31;
inline constexpr unsigned AARCH64_ZR_SLOT = 32;
inline constexpr unsigned AARCH64_DISCARD_SLOT = 33;

// NZCV flag bits as held in the low four bits of the flags word.
inline constexpr std::uint32_t AARCH64_FLAG_N = 8;
inline constexpr std::uint32_t AARCH64_FLAG_Z = 4;
inline constexpr std::uint32_t AARCH64_FLAG_C = 2;
inline constexpr std::uint32_t AARCH64_FLAG_V = 1;

// The condition flags as the decoded handlers keep them while blocks run: what they are computed from, so that
// an instruction sets them with a few stores and a condition is evaluated where it is read. N is the sign of
// `n` and Z whether `z` is zero (both the result, unless N and Z are set together); C is whether a >= b
// unsigned, and N == V whether a >= b signed. A 32-bit operation's values are kept in the upper half, which
// keeps their sign, zero and order. A subtraction stores its operands themselves (its carry is the absence of
// a borrow, and its N == V the signed a >= b); everything else stores a pair of operands that gives its C and
// V. The run loop turns the flags into NZCV and back whenever anything else may look at them.
struct aarch64_decoded_flags {
  std::int64_t n;
  std::uint64_t z;
  std::uint64_t a, b;
};

// The largest region of plain RAM of a memory map (the program's memory), reached by the decoded handlers
// and the memory accessors without a table: the bytes from `base` on are the host bytes from `host`, and an
// access of 2^k bytes fits at the offsets up to `last_offset[k]` (k up to 5, a pair of 16-byte registers).
// All are -1 when the region is empty, as it is when direct access is not allowed. The processor holds its
// regions itself, so that an access reaches them with no load before their fields.
inline constexpr unsigned AARCH64_FLAT_SIZES = 6;
struct aarch64_flat_region {
  std::uint32_t base;
  unsigned char *host;
  std::int64_t last_offset[AARCH64_FLAT_SIZES];
};

// The AArch64 part of processor_state, in architectural order; zeroed when
// the processor is created.
struct aarch64_register_file {
  std::uint64_t gr[34];                // X0-X30, SP, zero-register slot, discard slot
  aarch64_vector_register fr[32];      // V0-V31
  std::uint64_t pc;                    // address of the executing instruction
  std::uint32_t nzcv;                  // condition flags in bits 3:0
  std::uint32_t fpsr;                  // only bits of mask 0x9f are kept
  std::uint32_t fpcr;                  // stored as written
  std::uint64_t next_pc;               // where execution continues
  std::uint32_t instr;                 // the executing instruction word
  std::uint64_t tpidr_el0;             // thread pointer, never written
  aarch64_decoded_flags decoded_flags;  // NZCV while decoded blocks run
  std::int64_t decoded_countdown;       // the ticks decoded blocks may still run before the run loop looks
  // The direct regions of loads and of stores (see aarch64-decoded.h); the store region never holds a
  // page of decoded code.
  aarch64_flat_region flat_read, flat_write;
};
