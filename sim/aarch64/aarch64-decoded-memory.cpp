// Decoded loads and stores: addressing decided once, and the access made directly when its page is a direct page.
#include "sim/aarch64/aarch64-decode-forms.h"
#include "sim/aarch64/aarch64-decoded-load.h"
#include "sim/aarch64/aarch64-load-store-forms.h"

using namespace aarch64_decoded_ops;

namespace {

using s32 = std::int32_t;
using s64 = std::int64_t;

inline unsigned rt(u32 w) { return rd(w); }
inline unsigned rt2(u32 w) { return ra(w); }

constexpr bool is_store(transfer k) { return k == transfer::store || k == transfer::store_vec; }

// Host bytes for `size` bytes at the address, for the transfer's direction, in the flat region alone
// (`FlatOnly`) or also in the direct pages: false when the access must go through the memory core.
template <transfer K, bool FlatOnly>
inline bool direct_bytes(processor_state *cpu, u64 address, unsigned size, unsigned char *&host) {
  if constexpr (FlatOnly)
    return is_store(K) ? aarch64_flat_write(cpu, address, size, host) : aarch64_flat_read(cpu, address, size, host);
  else
    return is_store(K) ? aarch64_direct_write(cpu, address, size, host) : aarch64_direct_read(cpu, address, size, host);
}

template <transfer K, unsigned Size>
inline void store_from(processor_state *cpu, unsigned reg, unsigned char *host) {
  if constexpr (K == transfer::store) std::memcpy(host, &cpu->arch.gr[reg], Size);
  else std::memcpy(host, vector_bytes(cpu, reg), Size);
}

constexpr bool writes_back(addressing a) { return a == addressing::pre_index || a == addressing::post_index; }

// A transfer outside the flat region goes on in the handler that also looks in the direct pages, by a tail
// call: the handler of the flat region needs no stack frame. The handlers are never inlined into each other.
template <bool FlatOnly, typename Handler>
inline u64 not_direct(processor_state *cpu, const aarch64_decoded *i, std::int64_t held, Handler paged) {
  if constexpr (FlatOnly) return paged(cpu, i, held);
  else return aarch64_leave_to_class_handlers(cpu, i, held);
}

// A single-register transfer; d is the data register (a slot for general registers, a vector_field). The
// base is written back last, from its value before the transfer.
template <transfer K, unsigned Size, addressing A, bool FlatOnly = true>
__attribute__((noinline)) u64 exec_single(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  const u64 base = slot(cpu, i->n);
  unsigned char *host;
  if (!direct_bytes<K, FlatOnly>(cpu, address_of<A, Size>(cpu, i, base), Size, host)) [[unlikely]]
    return not_direct<FlatOnly>(cpu, i, held, exec_single<K, Size, A, false>);
  if constexpr (is_store(K)) {
    store_from<K, Size>(cpu, i->d, host);
  } else {
    element<Size> e;
    std::memcpy(e.bytes, host, Size);
    write_loaded<K>(cpu, i->d, e);
  }
  if constexpr (writes_back(A)) slot(cpu, i->n) = base + i->imm;
  return next.run(cpu, held);
}

// A pair: d and m are the two data registers. Both elements are read before either register is written.
template <transfer K, unsigned Size, addressing A, bool FlatOnly = true>
__attribute__((noinline)) u64 exec_pair(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  const u64 base = slot(cpu, i->n);
  unsigned char *host;
  if (!direct_bytes<K, FlatOnly>(cpu, address_of<A, Size>(cpu, i, base), 2 * Size, host)) [[unlikely]]
    return not_direct<FlatOnly>(cpu, i, held, exec_pair<K, Size, A, false>);
  if constexpr (is_store(K)) {
    store_from<K, Size>(cpu, i->d, host);
    store_from<K, Size>(cpu, i->m, host + Size);
  } else {
    element<Size> first, second;
    std::memcpy(first.bytes, host, Size);
    std::memcpy(second.bytes, host + Size, Size);
    write_loaded<K>(cpu, i->d, first);
    write_loaded<K>(cpu, i->m, second);
  }
  if constexpr (writes_back(A)) slot(cpu, i->n) = base + i->imm;
  return next.run(cpu, held);
}

u64 exec_prefetch(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  return aarch64_next(i).run(cpu, held);
}

// ---- The handler tables -----------------------------------------------------------------------------------

// Transfers of general registers by kind (store, load_zero, load_sx32, load_sx64) and size 1, 2, 4, 8, and of
// vector registers by kind (store_vec, load_vec) and size 4, 8, 16; the others stay with the class handler.
constexpr transfer GENERAL_KINDS[4] = {transfer::store, transfer::load_zero, transfer::load_sx32, transfer::load_sx64};
constexpr transfer VECTOR_KINDS[2] = {transfer::store_vec, transfer::load_vec};
constexpr unsigned GENERAL_SIZES[4] = {1, 2, 4, 8};
constexpr unsigned VECTOR_SIZES[3] = {4, 8, 16};

// Index: kind:size, for the general and for the vector transfers.
template <template <transfer, unsigned, addressing> class Exec, addressing A>
struct transfer_forms {
  template <unsigned I>
  struct general {
    static constexpr aarch64_exec_fn exec = Exec<GENERAL_KINDS[I / 4], GENERAL_SIZES[I % 4], A>::exec;
  };
  template <unsigned I>
  struct vector {
    static constexpr aarch64_exec_fn exec = Exec<VECTOR_KINDS[I / 3], VECTOR_SIZES[I % 3], A>::exec;
  };
  static constexpr auto GENERAL = aarch64_handler_table<16, general>;
  static constexpr auto VECTOR = aarch64_handler_table<6, vector>;
};

template <transfer K, unsigned Size, addressing A>
struct single_handler {
  static constexpr aarch64_exec_fn exec = exec_single<K, Size, A>;
};
template <transfer K, unsigned Size, addressing A>
struct pair_handler {
  static constexpr aarch64_exec_fn exec = exec_pair<K, Size, A>;
};

// The handler of a transfer in an addressing form, or null for one left to the class handler.
template <template <transfer, unsigned, addressing> class Exec, addressing A>
aarch64_exec_fn handler_for(aarch64_access a) {
  using T = transfer_forms<Exec, A>;
  for (unsigned k = 0; k < 4; ++k)
    for (unsigned s = 0; s < 4; ++s)
      if (GENERAL_KINDS[k] == a.kind && GENERAL_SIZES[s] == a.size) return T::GENERAL[k * 4 + s];
  for (unsigned k = 0; k < 2; ++k)
    for (unsigned s = 0; s < 3; ++s)
      if (VECTOR_KINDS[k] == a.kind && VECTOR_SIZES[s] == a.size) return T::VECTOR[k * 3 + s];
  return nullptr;
}

template <addressing A>
aarch64_exec_fn single_for(aarch64_access a) {
  return handler_for<single_handler, A>(a);
}
template <addressing A>
aarch64_exec_fn pair_for(aarch64_access a) {
  return handler_for<pair_handler, A>(a);
}

// The data register's slot: loads into register 31 write the zero register, stores from it read zero;
// vector registers are given by their vector_field.
std::uint8_t data_slot(aarch64_access a, unsigned reg) {
  if (aarch64_is_vector(a)) return vector_field(reg);
  return aarch64_is_load(a) ? zr_write(reg) : zr_read(reg);
}

bool choose(aarch64_decoded &insn, aarch64_exec_fn exec) {
  if (exec == nullptr) return false;
  insn.exec = exec;
  return true;
}

template <unsigned I>
struct fusable_load_form {
  static constexpr aarch64_exec_fn exec =
      exec_single<FUSABLE_LOADS[I].kind, FUSABLE_LOADS[I].size, FUSABLE_LOADS[I].mode>;
};

}  // namespace

const std::array<aarch64_exec_fn, FUSABLE_LOAD_COUNT> aarch64_fusable_load_handlers =
    aarch64_handler_table<FUSABLE_LOAD_COUNT, fusable_load_form>;

// ---- Decoders: each refuses what the class handler refuses or reports ------------------------------------

bool aarch64_decode_load_literal(aarch64_decoded &insn, u32 w) {
  const aarch64_access a = aarch64_literal_access(w);
  if (a.kind == transfer::refused || aarch64_is_vector(a)) return false;
  insn.imm = insn.pc + static_cast<u64>(aarch64_sign_extend(aarch64_bits(w, 23, 5), 19) * 4);
  if (a.kind == transfer::prefetch) return choose(insn, exec_prefetch);
  insn.d = data_slot(a, rt(w));
  return choose(insn, single_for<addressing::literal>(a));
}

bool aarch64_decode_load_store_pair(aarch64_decoded &insn, u32 w) {
  const aarch64_access a = aarch64_pair_access(w);
  const unsigned mode = aarch64_bits(w, 24, 23);  // 01 post-index, 10 signed offset, 11 pre-index
  if (a.kind == transfer::refused || mode == 0) return false;
  const bool writeback = mode != 0b10;
  if (aarch64_is_load(a) && rt(w) == rt2(w)) return false;
  if (a.kind == transfer::store && writeback && rn(w) != 31 && (rn(w) == rt(w) || rn(w) == rt2(w))) return false;
  insn.imm = static_cast<u64>(aarch64_sign_extend(aarch64_bits(w, 21, 15), 7) * a.size);
  insn.n = sp_read(rn(w));
  insn.d = data_slot(a, rt(w));
  insn.m = data_slot(a, rt2(w));
  switch (mode) {
    case 0b01: return choose(insn, pair_for<addressing::post_index>(a));
    case 0b10: return choose(insn, pair_for<addressing::offset>(a));
    default: return choose(insn, pair_for<addressing::pre_index>(a));
  }
}

bool aarch64_decode_load_store_single(aarch64_decoded &insn, u32 w) {
  const aarch64_access a = aarch64_single_access(w);
  if (a.kind == transfer::refused) return false;
  insn.n = sp_read(rn(w));
  insn.d = data_slot(a, rt(w));
  if (aarch64_bit(w, 24)) {  // unsigned offset
    if (a.kind == transfer::prefetch) return choose(insn, exec_prefetch);
    insn.imm = u64{aarch64_bits(w, 21, 10)} * a.size;
    return choose(insn, single_for<addressing::offset>(a));
  }
  const unsigned mode = aarch64_bits(w, 11, 10);
  if (!aarch64_bit(w, 21)) {
    if (mode == 0b10) return false;  // unprivileged
    if (a.kind == transfer::prefetch || aarch64_is_small_vector(a)) return false;
    insn.imm = static_cast<u64>(aarch64_sign_extend(aarch64_bits(w, 20, 12), 9));
    if (mode == 0b00) return choose(insn, single_for<addressing::offset>(a));  // unscaled
    if (!aarch64_is_vector(a) && rn(w) == rt(w) && rn(w) != 31) return false;
    return choose(insn, mode == 0b11 ? single_for<addressing::pre_index>(a) : single_for<addressing::post_index>(a));
  }
  if (mode != 0b10) return false;  // the atomic memory operations
  const unsigned option = aarch64_bits(w, 15, 13);
  if (!(option & 2)) return false;
  if (a.kind == transfer::prefetch) return choose(insn, exec_prefetch);
  insn.m = zr_read(rm(w));
  const bool scaled = aarch64_bit(w, 12);
  switch (option) {
    case 0b010:
      return choose(insn, scaled ? single_for<addressing::index_uxtw_scaled>(a) : single_for<addressing::index_uxtw>(a));
    case 0b110:
      return choose(insn, scaled ? single_for<addressing::index_sxtw_scaled>(a) : single_for<addressing::index_sxtw>(a));
    default:  // LSL and SXTX take the register as it is
      return choose(insn, scaled ? single_for<addressing::index_x_scaled>(a) : single_for<addressing::index_x>(a));
  }
}
