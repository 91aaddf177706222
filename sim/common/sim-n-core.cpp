// Typed core access: 1- to 16-byte reads and writes with byte order, alignment rules and the core trace.
#include <cstring>
#include <type_traits>

#include "sim/common/sim-core.h"
#include "sim/common/sim-endian.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-hw.h"
#include "sim/common/sim-trace.h"
#include "sim/common/sim-utils.h"

namespace {

template <int N>
struct unsigned_of;
template <> struct unsigned_of<1> { using type = std::uint8_t; };
template <> struct unsigned_of<2> { using type = std::uint16_t; };
template <> struct unsigned_of<4> { using type = std::uint32_t; };
template <> struct unsigned_of<8> { using type = std::uint64_t; };
template <> struct unsigned_of<16> { using type = sim_uint128; };
template <int N>
using unsigned_n = typename unsigned_of<N>::type;

template <int N>
unsigned_n<N> target_to_host(unsigned_n<N> v) {
  if constexpr (N == 1) return sim_endian_target_to_host_1(v);
  else if constexpr (N == 2) return sim_endian_target_to_host_2(v);
  else if constexpr (N == 4) return sim_endian_target_to_host_4(v);
  else if constexpr (N == 8) return sim_endian_target_to_host_8(v);
  else return sim_endian_target_to_host_16(v);
}

template <int N>
unsigned_n<N> host_to_target(unsigned_n<N> v) {
  if constexpr (N == 1) return sim_endian_host_to_target_1(v);
  else if constexpr (N == 2) return sim_endian_host_to_target_2(v);
  else if constexpr (N == 4) return sim_endian_host_to_target_4(v);
  else if constexpr (N == 8) return sim_endian_host_to_target_8(v);
  else return sim_endian_host_to_target_16(v);
}

unsigned long lo32(std::uint64_t v) { return static_cast<unsigned long>(static_cast<std::uint32_t>(v)); }
unsigned long hi32(std::uint64_t v) { return static_cast<unsigned long>(static_cast<std::uint32_t>(v >> 32)); }

void core_trace_line_16(processor_state *cpu, const char *transfer, int map, sim_address addr, const char *arrow,
                        sim_uint128 v) {
  std::uint32_t words[4];
  for (int w = 0; w < 4; ++w) std::memcpy(&words[w], sim_endian_word_offset_16(&v, 4, w), 4);
  trace_output_printf(cpu->owner, cpu, "%s-%d %s:0x%08lx %s 0x%08lx%08lx%08lx%08lx\n", transfer, 16,
                      sim_core_map_name(map), static_cast<unsigned long>(addr), arrow,
                      static_cast<unsigned long>(words[0]), static_cast<unsigned long>(words[1]),
                      static_cast<unsigned long>(words[2]), static_cast<unsigned long>(words[3]));
}

// The core trace line: "read-4 read:0x00000010 -> 0x0000007f".
template <int N, typename V>
void core_trace(processor_state *cpu, bool write, int map, sim_address addr, V v) {
  const char *transfer = write ? "write" : "read";
  const char *arrow = write ? "<-" : "->";
  simulator_state *sd = cpu->owner;
  auto head = [&](const char *fmt, auto... values) {
    trace_output_printf(sd, cpu, fmt, transfer, N, sim_core_map_name(map), static_cast<unsigned long>(addr), arrow,
                        values...);
  };
  if constexpr (N == 16) {
    core_trace_line_16(cpu, transfer, map, addr, arrow, v);
  } else if constexpr (N == 1) {
    head("%s-%d %s:0x%08lx %s 0x%02lx\n", lo32(v));
  } else if constexpr (N == 2) {
    head("%s-%d %s:0x%08lx %s 0x%04lx\n", lo32(v));
  } else if constexpr (N <= 4) {
    head("%s-%d %s:0x%08lx %s 0x%08lx\n", lo32(v));
  } else {
    head("%s-%d %s:0x%08lx %s 0x%08lx%08lx\n", hi32(v), lo32(v));
  }
}

// Copy N bytes at a RAM record's offset, wrapping inside a modulo window.
void copy_from_ram(const memory_mapping *m, sim_address addr, unsigned char *out, int n) {
  auto *host = static_cast<const unsigned char *>(m->buffer);
  sim_address off = addr - m->base;
  if (((off & m->mask) + static_cast<sim_address>(n - 1)) == ((off + static_cast<sim_address>(n - 1)) & m->mask)) {
    std::memcpy(out, host + (off & m->mask), static_cast<std::size_t>(n));
    return;
  }
  for (int k = 0; k < n; ++k) out[k] = host[(off + static_cast<sim_address>(k)) & m->mask];
}

void copy_to_ram(const memory_mapping *m, sim_address addr, const unsigned char *in, int n) {
  auto *host = static_cast<unsigned char *>(m->buffer);
  sim_address off = addr - m->base;
  if (((off & m->mask) + static_cast<sim_address>(n - 1)) == ((off + static_cast<sim_address>(n - 1)) & m->mask)) {
    std::memcpy(host + (off & m->mask), in, static_cast<std::size_t>(n));
    return;
  }
  for (int k = 0; k < n; ++k) host[(off + static_cast<sim_address>(k)) & m->mask] = in[k];
}

// The host bytes of an aligned N-byte access that the map's last hit holds
// whole in RAM, or null; the full lookup resolves everything else.
template <int N>
inline unsigned char *last_hit_ram(processor_state *cpu, int map, sim_address addr) {
  const core_segment_table &t = cpu->core.tables[map];
  if (t.count == 0 || (addr & (N - 1)) != 0) return nullptr;
  const core_segment &s = t.segments[t.last_hit];
  if (!s.clear || s.buffer == nullptr || addr < s.base || addr + (N - 1) > s.bound) return nullptr;
  sim_address off = (addr - s.base) & s.mask;
  if (off + (N - 1) > s.mask) return nullptr;  // would wrap inside a modulo window
  return s.buffer + off;
}

template <int N>
unsigned_n<N> read_aligned(processor_state *cpu, sim_cia cia, int map, sim_address addr) {
  if (unsigned char *host = last_hit_ram<N>(cpu, map, addr)) {
    unsigned_n<N> raw;
    std::memcpy(&raw, host, N);
    unsigned_n<N> val = target_to_host<N>(raw);
    if (trace_p(cpu, TRACE_CORE_IDX)) core_trace<N>(cpu, false, map, addr, val);
    return val;
  }
  memory_mapping *m = sim_core_lookup_mapping(&cpu->core, map, addr, N, READ_TRANSFER, 1, cpu, cia);
  unsigned_n<N> raw;
  unsigned char bytes[N];
  if (m->device != nullptr)
    sim_hw_cpu_read(cpu, cia, m->device, bytes, static_cast<int>(m->space), addr, N);
  else
    copy_from_ram(m, addr, bytes, N);
  std::memcpy(&raw, bytes, N);
  unsigned_n<N> val = target_to_host<N>(raw);
  if (trace_p(cpu, TRACE_CORE_IDX)) core_trace<N>(cpu, false, map, addr, val);
  return val;
}

template <int N>
void write_aligned(processor_state *cpu, sim_cia cia, int map, sim_address addr, unsigned_n<N> val) {
  unsigned_n<N> raw = host_to_target<N>(val);
  if (unsigned char *host = last_hit_ram<N>(cpu, map, addr)) {
    std::memcpy(host, &raw, N);
    sim_core_report_written(cpu->owner, addr, N);
    if (trace_p(cpu, TRACE_CORE_IDX)) core_trace<N>(cpu, true, map, addr, val);
    return;
  }
  memory_mapping *m = sim_core_lookup_mapping(&cpu->core, map, addr, N, WRITE_TRANSFER, 1, cpu, cia);
  unsigned char bytes[N];
  std::memcpy(bytes, &raw, N);
  if (m->device != nullptr) {
    sim_hw_cpu_write(cpu, cia, m->device, bytes, static_cast<int>(m->space), addr, N);
  } else {
    copy_to_ram(m, addr, bytes, N);
    sim_core_report_written(cpu->owner, addr, N);
  }
  if (trace_p(cpu, TRACE_CORE_IDX)) core_trace<N>(cpu, true, map, addr, val);
}

template <int N>
unsigned_n<N> read_unaligned(processor_state *cpu, sim_cia cia, int map, sim_address addr, const char *name) {
  if ((addr & (N - 1)) == 0) return read_aligned<N>(cpu, cia, map, addr);
  simulator_state *sd = cpu->owner;
  switch (alignment_mode) {
    case MIXED_ALIGNMENT:
      engine_abort_run(sd, cpu, static_cast<sim_address>(cia), "internal error - %s - mixed alignment", name);
    case NONSTRICT_ALIGNMENT: {
      unsigned char bytes[N];
      if (sim_core_read_bytes(sd, cpu, map, bytes, addr, N) != N)
        sim_core_signal(sd, cpu, cia, map, N, addr, READ_TRANSFER, CORE_MISALIGNED_SIGNAL);
      unsigned_n<N> raw;
      std::memcpy(&raw, bytes, N);
      unsigned_n<N> val = target_to_host<N>(raw);
      if (trace_p(cpu, TRACE_CORE_IDX)) core_trace<N>(cpu, false, map, addr, val);
      return val;
    }
    case STRICT_ALIGNMENT: sim_core_signal(sd, cpu, cia, map, N, addr, READ_TRANSFER, CORE_MISALIGNED_SIGNAL);
    case FORCED_ALIGNMENT: return read_aligned<N>(cpu, cia, map, addr & ~static_cast<sim_address>(N - 1));
    default: engine_abort_run(sd, cpu, static_cast<sim_address>(cia), "internal error - %s - bad switch", name);
  }
}

template <int N>
void write_unaligned(processor_state *cpu, sim_cia cia, int map, sim_address addr, unsigned_n<N> val,
                     const char *name) {
  if ((addr & (N - 1)) == 0) return write_aligned<N>(cpu, cia, map, addr, val);
  simulator_state *sd = cpu->owner;
  switch (alignment_mode) {
    case MIXED_ALIGNMENT:
      engine_abort_run(sd, cpu, static_cast<sim_address>(cia), "internal error - %s - mixed alignment", name);
    case NONSTRICT_ALIGNMENT: {
      unsigned_n<N> raw = host_to_target<N>(val);
      unsigned char bytes[N];
      std::memcpy(bytes, &raw, N);
      if (sim_core_write_bytes(sd, cpu, map, bytes, addr, N) != N)
        sim_core_signal(sd, cpu, cia, map, N, addr, WRITE_TRANSFER, CORE_MISALIGNED_SIGNAL);
      if (trace_p(cpu, TRACE_CORE_IDX)) core_trace<N>(cpu, true, map, addr, val);
      return;
    }
    case STRICT_ALIGNMENT: sim_core_signal(sd, cpu, cia, map, N, addr, WRITE_TRANSFER, CORE_MISALIGNED_SIGNAL);
    case FORCED_ALIGNMENT: return write_aligned<N>(cpu, cia, map, addr & ~static_cast<sim_address>(N - 1), val);
    default: engine_abort_run(sd, cpu, static_cast<sim_address>(cia), "internal error - %s - bad switch", name);
  }
}

// Odd widths go byte by byte in a container of 4 (N = 3) or 8 bytes.
template <int N, typename C>
C read_odd(processor_state *cpu, sim_cia cia, int map, sim_address addr) {
  simulator_state *sd = cpu->owner;
  unsigned char bytes[sizeof(C)] = {};
  if (sim_core_read_bytes(sd, cpu, map, bytes, addr, N) != N)
    sim_core_signal(sd, cpu, cia, map, N, addr, READ_TRANSFER, CORE_MISALIGNED_SIGNAL);
  C val;
  std::memcpy(&val, bytes, sizeof(C));
  if (!sim_target_is_little()) {
    if constexpr (sizeof(C) == 4) val = sim_endian_swap_4(val);
    else val = sim_endian_swap_8(val);
    val >>= 8 * (sizeof(C) - N);
  }
  if (trace_p(cpu, TRACE_CORE_IDX)) core_trace<N>(cpu, false, map, addr, static_cast<std::uint64_t>(val));
  return val;
}

template <int N, typename C>
void write_odd(processor_state *cpu, sim_cia cia, int map, sim_address addr, C val) {
  simulator_state *sd = cpu->owner;
  C container = val;
  if (!sim_target_is_little()) {
    container <<= 8 * (sizeof(C) - N);
    if constexpr (sizeof(C) == 4) container = sim_endian_swap_4(container);
    else container = sim_endian_swap_8(container);
  }
  unsigned char bytes[sizeof(C)];
  std::memcpy(bytes, &container, sizeof(C));
  if (sim_core_write_bytes(sd, cpu, map, bytes, addr, N) != N)
    sim_core_signal(sd, cpu, cia, map, N, addr, WRITE_TRANSFER, CORE_MISALIGNED_SIGNAL);
  if (trace_p(cpu, TRACE_CORE_IDX)) core_trace<N>(cpu, true, map, addr, static_cast<std::uint64_t>(val));
}

}  // namespace

std::uint8_t sim_core_read_byte(processor_state *c, sim_cia cia, int m, sim_address a) { return read_aligned<1>(c, cia, m, a); }
std::uint16_t sim_core_read_natural_2(processor_state *c, sim_cia cia, int m, sim_address a) { return read_aligned<2>(c, cia, m, a); }
std::uint32_t sim_core_read_natural_4(processor_state *c, sim_cia cia, int m, sim_address a) { return read_aligned<4>(c, cia, m, a); }
std::uint64_t sim_core_read_natural_8(processor_state *c, sim_cia cia, int m, sim_address a) { return read_aligned<8>(c, cia, m, a); }
sim_uint128 sim_core_read_natural_16(processor_state *c, sim_cia cia, int m, sim_address a) { return read_aligned<16>(c, cia, m, a); }

void sim_core_write_byte(processor_state *c, sim_cia cia, int m, sim_address a, std::uint8_t v) { write_aligned<1>(c, cia, m, a, v); }
void sim_core_write_natural_2(processor_state *c, sim_cia cia, int m, sim_address a, std::uint16_t v) { write_aligned<2>(c, cia, m, a, v); }
void sim_core_write_natural_4(processor_state *c, sim_cia cia, int m, sim_address a, std::uint32_t v) { write_aligned<4>(c, cia, m, a, v); }
void sim_core_write_natural_8(processor_state *c, sim_cia cia, int m, sim_address a, std::uint64_t v) { write_aligned<8>(c, cia, m, a, v); }
void sim_core_write_natural_16(processor_state *c, sim_cia cia, int m, sim_address a, sim_uint128 v) { write_aligned<16>(c, cia, m, a, v); }

std::uint16_t sim_core_read_unaligned_2(processor_state *c, sim_cia cia, int m, sim_address a) {
  return read_unaligned<2>(c, cia, m, a, "sim_core_read_unaligned_2");
}
std::uint32_t sim_core_read_unaligned_4(processor_state *c, sim_cia cia, int m, sim_address a) {
  return read_unaligned<4>(c, cia, m, a, "sim_core_read_unaligned_4");
}
std::uint64_t sim_core_read_unaligned_8(processor_state *c, sim_cia cia, int m, sim_address a) {
  return read_unaligned<8>(c, cia, m, a, "sim_core_read_unaligned_8");
}
sim_uint128 sim_core_read_unaligned_16(processor_state *c, sim_cia cia, int m, sim_address a) {
  return read_unaligned<16>(c, cia, m, a, "sim_core_read_unaligned_16");
}
void sim_core_write_unaligned_2(processor_state *c, sim_cia cia, int m, sim_address a, std::uint16_t v) {
  write_unaligned<2>(c, cia, m, a, v, "sim_core_write_unaligned_2");
}
void sim_core_write_unaligned_4(processor_state *c, sim_cia cia, int m, sim_address a, std::uint32_t v) {
  write_unaligned<4>(c, cia, m, a, v, "sim_core_write_unaligned_4");
}
void sim_core_write_unaligned_8(processor_state *c, sim_cia cia, int m, sim_address a, std::uint64_t v) {
  write_unaligned<8>(c, cia, m, a, v, "sim_core_write_unaligned_8");
}
void sim_core_write_unaligned_16(processor_state *c, sim_cia cia, int m, sim_address a, sim_uint128 v) {
  write_unaligned<16>(c, cia, m, a, v, "sim_core_write_unaligned_16");
}

std::uint32_t sim_core_read_odd_width_3(processor_state *c, sim_cia cia, int m, sim_address a) { return read_odd<3, std::uint32_t>(c, cia, m, a); }
std::uint64_t sim_core_read_odd_width_5(processor_state *c, sim_cia cia, int m, sim_address a) { return read_odd<5, std::uint64_t>(c, cia, m, a); }
std::uint64_t sim_core_read_odd_width_6(processor_state *c, sim_cia cia, int m, sim_address a) { return read_odd<6, std::uint64_t>(c, cia, m, a); }
std::uint64_t sim_core_read_odd_width_7(processor_state *c, sim_cia cia, int m, sim_address a) { return read_odd<7, std::uint64_t>(c, cia, m, a); }
void sim_core_write_odd_width_3(processor_state *c, sim_cia cia, int m, sim_address a, std::uint32_t v) { write_odd<3, std::uint32_t>(c, cia, m, a, v); }
void sim_core_write_odd_width_5(processor_state *c, sim_cia cia, int m, sim_address a, std::uint64_t v) { write_odd<5, std::uint64_t>(c, cia, m, a, v); }
void sim_core_write_odd_width_6(processor_state *c, sim_cia cia, int m, sim_address a, std::uint64_t v) { write_odd<6, std::uint64_t>(c, cia, m, a, v); }
void sim_core_write_odd_width_7(processor_state *c, sim_cia cia, int m, sim_address a, std::uint64_t v) { write_odd<7, std::uint64_t>(c, cia, m, a, v); }
