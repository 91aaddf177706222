// Memory core: the simulator's address space as ordered maps of RAM and device regions.
#pragma once

#include <cstring>

#include "sim/common/sim-base.h"

// A 16-byte value in host order: two 64-bit halves, low half first.
struct sim_uint128 {
  std::uint64_t low;
  std::uint64_t high;
  friend bool operator==(const sim_uint128 &, const sim_uint128 &) = default;
};

int core_module_install(simulator_state *sd);

void sim_core_attach(simulator_state *sd, processor_state *cpu, int level, std::uint32_t mapmask, std::uint32_t space,
                     sim_address addr, std::uint32_t nr_bytes, std::uint32_t modulo, device_node *device,
                     void *optional_buffer);
void sim_core_remove(simulator_state *sd, processor_state *cpu, int level, std::uint32_t space, sim_address addr);

memory_mapping *sim_core_lookup_mapping(core_maps *maps, int map, sim_address addr, std::uint32_t nr_bytes,
                                        core_transfer transfer, int abort, processor_state *cpu, sim_cia cia);

std::uint32_t sim_core_read_bytes(simulator_state *sd, processor_state *cpu, int map, void *buffer, sim_address addr,
                                  std::uint32_t len);
std::uint32_t sim_core_write_bytes(simulator_state *sd, processor_state *cpu, int map, const void *buffer,
                                   sim_address addr, std::uint32_t len);
// The same two operations as separately callable entries.
std::uint32_t sim_core_read_buffer(simulator_state *sd, processor_state *cpu, int map, void *buffer, sim_address addr,
                                   std::uint32_t len);
std::uint32_t sim_core_write_buffer(simulator_state *sd, processor_state *cpu, int map, const void *buffer,
                                    sim_address addr, std::uint32_t len);

void *sim_core_host_pointer(simulator_state *sd, processor_state *cpu, int map, sim_address addr);

[[noreturn]] void sim_core_signal(simulator_state *sd, processor_state *cpu, sim_cia cia, int map, int nr_bytes,
                                  sim_address addr, core_transfer transfer, core_signal_kind kind);

void sim_core_set_xor_endian(simulator_state *sd, processor_state *cpu, int on);
char *sim_core_memory_map_document(simulator_state *sd);

// Copies the simulator's map heads into the processor's and rebuilds its fast-path tables.
void sim_core_refresh_processor_maps(simulator_state *sd);

// Tells the processor that RAM bytes at addr were stored to (every store into RAM the core makes).
void sim_core_report_written(simulator_state *sd, sim_address addr, std::uint32_t len);

// The instruction fetch's fast path: 4 bytes at addr through the read map of
// the processor. Answers the bytes moved, as sim_core_read_bytes does.
inline std::uint32_t sim_core_fetch_4(simulator_state *sd, processor_state *cpu, sim_address addr, void *out) {
  core_segment_table &t = cpu->core.tables[READ_MAP];
  if (t.count > 0) {
    const core_segment &s = t.segments[t.last_hit];
    sim_address off = addr - s.base;
    if (s.clear && s.buffer != nullptr && addr >= s.base && addr + 3 <= s.bound && addr + 3 >= addr &&
        ((off & s.mask) + 3) == ((off + 3) & s.mask)) {
      std::memcpy(out, s.buffer + (off & s.mask), 4);
      return 4;
    }
  }
  return sim_core_read_bytes(sd, cpu, READ_MAP, out, addr, 4);
}

// ---------------------------------------------------------------------------
// Typed access (sim-n-core): values in host order, converted from and to the
// target's byte order; misaligned addresses follow alignment_mode.
std::uint8_t sim_core_read_byte(processor_state *cpu, sim_cia cia, int map, sim_address addr);
std::uint16_t sim_core_read_natural_2(processor_state *cpu, sim_cia cia, int map, sim_address addr);
std::uint32_t sim_core_read_natural_4(processor_state *cpu, sim_cia cia, int map, sim_address addr);
std::uint64_t sim_core_read_natural_8(processor_state *cpu, sim_cia cia, int map, sim_address addr);
sim_uint128 sim_core_read_natural_16(processor_state *cpu, sim_cia cia, int map, sim_address addr);

void sim_core_write_byte(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint8_t val);
void sim_core_write_natural_2(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint16_t val);
void sim_core_write_natural_4(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint32_t val);
void sim_core_write_natural_8(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint64_t val);
void sim_core_write_natural_16(processor_state *cpu, sim_cia cia, int map, sim_address addr, sim_uint128 val);

std::uint16_t sim_core_read_unaligned_2(processor_state *cpu, sim_cia cia, int map, sim_address addr);
std::uint32_t sim_core_read_unaligned_4(processor_state *cpu, sim_cia cia, int map, sim_address addr);
std::uint64_t sim_core_read_unaligned_8(processor_state *cpu, sim_cia cia, int map, sim_address addr);
sim_uint128 sim_core_read_unaligned_16(processor_state *cpu, sim_cia cia, int map, sim_address addr);

void sim_core_write_unaligned_2(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint16_t val);
void sim_core_write_unaligned_4(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint32_t val);
void sim_core_write_unaligned_8(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint64_t val);
void sim_core_write_unaligned_16(processor_state *cpu, sim_cia cia, int map, sim_address addr, sim_uint128 val);

std::uint32_t sim_core_read_odd_width_3(processor_state *cpu, sim_cia cia, int map, sim_address addr);
std::uint64_t sim_core_read_odd_width_5(processor_state *cpu, sim_cia cia, int map, sim_address addr);
std::uint64_t sim_core_read_odd_width_6(processor_state *cpu, sim_cia cia, int map, sim_address addr);
std::uint64_t sim_core_read_odd_width_7(processor_state *cpu, sim_cia cia, int map, sim_address addr);
void sim_core_write_odd_width_3(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint32_t val);
void sim_core_write_odd_width_5(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint64_t val);
void sim_core_write_odd_width_6(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint64_t val);
void sim_core_write_odd_width_7(processor_state *cpu, sim_cia cia, int map, sim_address addr, std::uint64_t val);

// The aligned family under its other name.
inline std::uint8_t sim_core_read_aligned_1(processor_state *c, sim_cia cia, int m, sim_address a) { return sim_core_read_byte(c, cia, m, a); }
inline std::uint16_t sim_core_read_aligned_2(processor_state *c, sim_cia cia, int m, sim_address a) { return sim_core_read_natural_2(c, cia, m, a); }
inline std::uint32_t sim_core_read_aligned_4(processor_state *c, sim_cia cia, int m, sim_address a) { return sim_core_read_natural_4(c, cia, m, a); }
inline std::uint64_t sim_core_read_aligned_8(processor_state *c, sim_cia cia, int m, sim_address a) { return sim_core_read_natural_8(c, cia, m, a); }
inline sim_uint128 sim_core_read_aligned_16(processor_state *c, sim_cia cia, int m, sim_address a) { return sim_core_read_natural_16(c, cia, m, a); }
inline void sim_core_write_aligned_1(processor_state *c, sim_cia cia, int m, sim_address a, std::uint8_t v) { sim_core_write_byte(c, cia, m, a, v); }
inline void sim_core_write_aligned_2(processor_state *c, sim_cia cia, int m, sim_address a, std::uint16_t v) { sim_core_write_natural_2(c, cia, m, a, v); }
inline void sim_core_write_aligned_4(processor_state *c, sim_cia cia, int m, sim_address a, std::uint32_t v) { sim_core_write_natural_4(c, cia, m, a, v); }
inline void sim_core_write_aligned_8(processor_state *c, sim_cia cia, int m, sim_address a, std::uint64_t v) { sim_core_write_natural_8(c, cia, m, a, v); }
inline void sim_core_write_aligned_16(processor_state *c, sim_cia cia, int m, sim_address a, sim_uint128 v) { sim_core_write_natural_16(c, cia, m, a, v); }
