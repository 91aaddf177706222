// The load of one register as its decoded handler makes it (the address, the flat-region test, the register
// write), shared by the load handlers and by the fused pairs that make a load themselves.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sim/aarch64/aarch64-decode-forms.h"
#include "sim/aarch64/aarch64-load-store-forms.h"

namespace aarch64_decoded_ops {

using transfer = aarch64_transfer;

// One element of `Size` bytes read from host bytes: the value a load writes, before it writes it.
template <unsigned Size>
struct element {
  unsigned char bytes[Size];
};

template <unsigned Size>
inline u64 unsigned_value(const element<Size> &e) {
  if constexpr (Size == 1) return e.bytes[0];
  else {
    std::conditional_t<Size == 2, std::uint16_t, std::conditional_t<Size == 4, u32, u64>> v;
    std::memcpy(&v, e.bytes, Size);
    return v;
  }
}

template <unsigned Size>
inline std::int64_t signed_value(const element<Size> &e) {
  const u64 v = unsigned_value(e);
  if constexpr (Size == 1) return static_cast<std::int8_t>(v);
  else if constexpr (Size == 2) return static_cast<std::int16_t>(v);
  else return static_cast<std::int32_t>(v);
}

// The register write of a load, as the class handler makes it: W forms zero-extend, vector loads clear the
// rest of the register.
template <transfer K, unsigned Size>
inline void write_loaded(processor_state *cpu, unsigned reg, const element<Size> &e) {
  if constexpr (K == transfer::load_zero) slot(cpu, reg) = unsigned_value(e);
  else if constexpr (K == transfer::load_sx32)
    slot(cpu, reg) = static_cast<u32>(static_cast<std::int32_t>(signed_value(e)));
  else if constexpr (K == transfer::load_sx64) slot(cpu, reg) = static_cast<u64>(signed_value(e));
  else if constexpr (Size < 16)
    set_vector_scalar(cpu, reg, static_cast<std::conditional_t<Size == 4, u32, u64>>(unsigned_value(e)));
  else std::memcpy(vector_bytes(cpu, reg), e.bytes, Size);
}

// How the address is formed from the base (the value of slot n): imm is the offset, or for a literal the
// address itself; the register forms take the index from slot m, shifted by the access size's log2 in their
// scaled forms.
enum class addressing : unsigned char {
  offset, pre_index, post_index, literal,
  index_x, index_uxtw, index_sxtw, index_x_scaled, index_uxtw_scaled, index_sxtw_scaled,
};

constexpr bool scaled(addressing a) {
  return a == addressing::index_x_scaled || a == addressing::index_uxtw_scaled || a == addressing::index_sxtw_scaled;
}

constexpr bool indexed(addressing a) { return a >= addressing::index_x; }

// The address of a register form from the base and the index register's value.
template <addressing A, unsigned Size>
inline u64 indexed_address(u64 base, u64 index) {
  constexpr unsigned shift = scaled(A) ? aarch64_size_shift(Size) : 0;
  if constexpr (A == addressing::index_x || A == addressing::index_x_scaled) return base + (index << shift);
  else if constexpr (A == addressing::index_uxtw || A == addressing::index_uxtw_scaled)
    return base + (u64{static_cast<u32>(index)} << shift);
  else return base + (static_cast<u64>(std::int64_t{static_cast<std::int32_t>(index)}) << shift);
}

template <addressing A, unsigned Size>
inline u64 address_of(processor_state *cpu, const aarch64_decoded *i, u64 base) {
  if constexpr (A == addressing::literal) return i->imm;
  else if constexpr (A == addressing::post_index) return base;
  else if constexpr (indexed(A)) return indexed_address<A, Size>(base, slot(cpu, i->m));
  else return base + i->imm;
}

// ---- The loads that fused pairs make themselves ---------------------------------------------------------------

// LDRB, LDRH, LDR (W and X) and LDRSW in the addressing forms that compiled code uses with them most: an
// immediate offset (scaled or unscaled), and the index registers of table and array reads; then LDR of a D
// register with an offset or a scaled index, as floating-point code reads its operands from a stack or an
// array. The loads of general registers come first: only they write a value that the instruction after them
// may take as its address, test or branch to.
struct fusable_load {
  transfer kind;
  unsigned size;
  addressing mode;
};
constexpr fusable_load FUSABLE_LOADS[] = {
    {transfer::load_zero, 1, addressing::offset},         {transfer::load_zero, 1, addressing::index_x},
    {transfer::load_zero, 1, addressing::index_uxtw},     {transfer::load_zero, 2, addressing::offset},
    {transfer::load_zero, 2, addressing::index_x},        {transfer::load_zero, 4, addressing::offset},
    {transfer::load_zero, 4, addressing::index_x},        {transfer::load_zero, 4, addressing::index_x_scaled},
    {transfer::load_zero, 4, addressing::index_uxtw_scaled}, {transfer::load_zero, 8, addressing::offset},
    {transfer::load_zero, 8, addressing::index_x},        {transfer::load_zero, 8, addressing::index_x_scaled},
    {transfer::load_sx64, 4, addressing::offset},         {transfer::load_sx64, 4, addressing::index_x_scaled},
    {transfer::load_vec, 8, addressing::offset},          {transfer::load_vec, 8, addressing::index_x_scaled},
};
constexpr unsigned FUSABLE_LOAD_COUNT = std::size(FUSABLE_LOADS);
constexpr unsigned GENERAL_LOAD_COUNT = 14;  // those of general registers
static_assert(FUSABLE_LOADS[GENERAL_LOAD_COUNT - 1].kind != transfer::load_vec &&
              FUSABLE_LOADS[GENERAL_LOAD_COUNT].kind == transfer::load_vec);

// The load's host bytes in the flat region, as its own handler tests first: false when that handler must make
// it (the bytes are in a direct page or behind the memory core, the access faults or is watched).
template <unsigned Load>
inline bool flat_load_bytes(processor_state *cpu, const aarch64_decoded *i, unsigned char *&host) {
  constexpr fusable_load l = FUSABLE_LOADS[Load];
  return aarch64_flat_read(cpu, address_of<l.mode, l.size>(cpu, i, slot(cpu, i->n)), l.size, host);
}

// The same for a load whose address register (the index of a register form, else the base) is `handed`, the
// value the instruction before it in a fused pair wrote there, taken from a host register: a value read back
// from the register file waits for the store that wrote it.
template <unsigned Load>
inline bool flat_load_bytes_handed(processor_state *cpu, const aarch64_decoded *i, u64 handed, unsigned char *&host) {
  constexpr fusable_load l = FUSABLE_LOADS[Load];
  if constexpr (indexed(l.mode))
    return aarch64_flat_read(cpu, indexed_address<l.mode, l.size>(slot(cpu, i->n), handed), l.size, host);
  else return aarch64_flat_read(cpu, address_of<l.mode, l.size>(cpu, i, handed), l.size, host);
}

// Whether the address register of a fusable load (its index in FUSABLE_LOADS), as flat_load_bytes_handed takes
// it, is the register slot `written` (and, for a register form, its base is not).
inline bool takes_handed(unsigned form, const aarch64_decoded &load, unsigned written) {
  if (indexed(FUSABLE_LOADS[form].mode)) return load.m == written && load.n != written;
  return load.n == written;
}

// The load's register write from its bytes.
template <unsigned Load>
inline void load_from(processor_state *cpu, const aarch64_decoded *i, const unsigned char *host) {
  constexpr fusable_load l = FUSABLE_LOADS[Load];
  element<l.size> e;
  std::memcpy(e.bytes, host, l.size);
  write_loaded<l.kind>(cpu, i->d, e);
}

}  // namespace aarch64_decoded_ops

// The fusable loads' own handlers, by their index in FUSABLE_LOADS: what a fused pair runs for its load when
// the bytes are not in the flat region, or within a span of the run loop's slow paths.
extern const std::array<aarch64_exec_fn, aarch64_decoded_ops::FUSABLE_LOAD_COUNT> aarch64_fusable_load_handlers;
