// Memory core: attaching and detaching regions, address lookup, byte-range access and failure reports.
#include "sim/common/sim-core.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/common/sim-engine.h"
#include "sim/common/sim-hw.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-utils.h"
#include "support/alloc.h"

#define CORE_ASSERT(sd, cond) SIM_ASSERT_NAMED(sd, "sim-core", cond)

// ---------------------------------------------------------------------------
// Resolved segment tables.

static void rebuild_table(core_segment_table &table, memory_mapping *head) {
  int count = 0;
  for (memory_mapping *m = head; m != nullptr; m = m->next) ++count;
  std::free(table.segments);
  table.segments = nullptr;
  table.count = count;
  table.last_hit = 0;
  if (count == 0) return;
  table.segments = static_cast<core_segment *>(calloc_or_die(static_cast<std::uint64_t>(count), sizeof(core_segment)));
  int i = 0;
  for (memory_mapping *m = head; m != nullptr; m = m->next, ++i) {
    core_segment &s = table.segments[i];
    s.base = m->base;
    s.bound = m->bound;
    s.mask = m->mask;
    s.buffer = static_cast<unsigned char *>(m->buffer);
    s.mapping = m;
    // An access inside a record that no earlier record overlaps can only resolve to it.
    s.clear = true;
    for (int j = 0; j < i; ++j) {
      const core_segment &e = table.segments[j];
      if (e.base <= s.bound && s.base <= e.bound) {
        s.clear = false;
        break;
      }
    }
  }
}

static void rebuild_tables(core_maps &maps) {
  for (int map = 0; map < NR_CORE_MAPS; ++map) rebuild_table(maps.tables[map], maps.heads[map]);
}

void sim_core_refresh_processor_maps(simulator_state *sd) {
  rebuild_tables(sd->core);
  ++sd->core.generation;
  if (processor_state *cpu = sd->cpu; cpu != nullptr) {
    std::memcpy(cpu->core.heads, sd->core.heads, sizeof cpu->core.heads);
    rebuild_tables(cpu->core);
    cpu->core.generation = sd->core.generation;
  }
}

void sim_core_report_written(simulator_state *sd, sim_address addr, std::uint32_t len) {
  processor_state *cpu = sd->cpu;
  if (cpu != nullptr && cpu->memory_written != nullptr && len != 0) cpu->memory_written(cpu, addr, len);
}

// ---------------------------------------------------------------------------
// Module hooks.

static int core_init_hook(simulator_state *) { return 1; }

static void core_uninstall_hook(simulator_state *sd) {
  for (int map = 0; map < NR_CORE_MAPS; ++map) {
    memory_mapping *m = sd->core.heads[map];
    while (m != nullptr) {
      memory_mapping *next = m->next;
      if (m->free_buffer != nullptr) {
        memory_mapping *tbd = m;
        CORE_ASSERT(sd, tbd->buffer != NULL);
        std::free(tbd->free_buffer);
      }
      std::free(m);
      m = next;
    }
    sd->core.heads[map] = nullptr;
  }
  // The processor goes away in the same close; drop its now dangling copy too.
  sim_core_refresh_processor_maps(sd);
}

int core_module_install(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-core");
  sim_module_add_uninstall(sd, core_uninstall_hook);
  sim_module_add_init(sd, core_init_hook);
  return 1;
}

// ---------------------------------------------------------------------------
// Attach and remove.

static long as_long32(std::uint32_t v) { return static_cast<long>(static_cast<std::int32_t>(v)); }

void sim_core_attach(simulator_state *sd, processor_state *cpu, int level, std::uint32_t mapmask, std::uint32_t space,
                     sim_address addr, std::uint32_t nr_bytes, std::uint32_t modulo, device_node *device,
                     void *optional_buffer) {
  if (cpu != nullptr) sim_io_fatal(sd, "sim_core_map_attach - processor specific memory map not yet supported");
  if (modulo != 0) {
    if (device != nullptr)
      sim_hw_fatal(sd, nullptr, device, "sim_core_attach - internal error - modulo and callback memory conflict");
    std::uint32_t m = modulo - 1;
    bool power_of_two = true;
    while (m > 7) {
      if ((m & 1) == 0) power_of_two = false;
      m >>= 1;
    }
    if (!power_of_two || m != 7)
      sim_hw_fatal(sd, nullptr, device, "sim_core_attach - internal error - modulo %lx not power of two",
                   static_cast<unsigned long>(modulo));
  }
  if (device != nullptr && optional_buffer != nullptr)
    sim_hw_fatal(sd, nullptr, device, "sim_core_attach - internal error - conflicting buffer and attach arguments");

  void *buffer = nullptr;
  void *free_buffer = nullptr;
  if (device == nullptr) {
    if (optional_buffer == nullptr) {
      std::uint64_t length = (modulo != 0 ? modulo : nr_bytes);
      std::uint64_t skew = addr % 8;
      free_buffer = calloc_or_die(1, length + skew);
      buffer = static_cast<char *>(free_buffer) + skew;
    } else {
      buffer = optional_buffer;
    }
  }

  for (int map = 0; map < NR_CORE_MAPS; ++map) {
    if ((mapmask & (1u << map)) == 0) continue;
    device_node *client = device;
    CORE_ASSERT(sd, (client == NULL) != (buffer == NULL));
    CORE_ASSERT(sd, (client == NULL) >= (free_buffer != NULL));
    if (nr_bytes == 0) {
      std::free(free_buffer);
      sim_hw_fatal(sd, nullptr, device, "called on sim_core_map_attach with size zero");
    }
    sim_address bound = addr + (nr_bytes - 1);
    memory_mapping **last = &sd->core.heads[map];
    while (*last != nullptr && ((*last)->level < level || ((*last)->level == level && (*last)->bound < addr)))
      last = &(*last)->next;
    memory_mapping *next = *last;
    if (next != nullptr && next->level == level && next->base <= bound) {
      std::free(free_buffer);
      sim_hw_fatal(sd, nullptr, device, "memory map %d:0x%lx..0x%lx (%ld bytes) overlaps %d:0x%lx..0x%lx (%ld bytes)",
                   static_cast<int>(space), static_cast<unsigned long>(addr), static_cast<unsigned long>(bound),
                   as_long32(nr_bytes), static_cast<int>(next->space), static_cast<unsigned long>(next->base),
                   static_cast<unsigned long>(next->bound), as_long32(next->nr_bytes));
    }
    auto *record = static_cast<memory_mapping *>(zalloc_or_die(sizeof(memory_mapping)));
    record->level = level;
    record->space = space;
    record->base = addr;
    record->bound = bound;
    record->nr_bytes = nr_bytes;
    record->mask = modulo != 0 ? modulo - 1 : ~static_cast<sim_address>(0);
    record->free_buffer = free_buffer;
    record->buffer = buffer;
    record->device = device;
    record->next = next;
    *last = record;
    free_buffer = nullptr;  // the first record owns the block
  }
  std::free(free_buffer);  // no map was selected
  sim_core_refresh_processor_maps(sd);
}

void sim_core_remove(simulator_state *sd, processor_state *, int level, std::uint32_t space, sim_address addr) {
  for (int map = 0; map < NR_CORE_MAPS; ++map) {
    for (memory_mapping **entry = &sd->core.heads[map]; *entry != nullptr; entry = &(*entry)->next) {
      memory_mapping *m = *entry;
      if (m->level == level && m->space == space && m->base == addr) {
        *entry = m->next;
        std::free(m->free_buffer);
        std::free(m);
        break;
      }
    }
  }
  sim_core_refresh_processor_maps(sd);
}

// ---------------------------------------------------------------------------
// Lookup.

memory_mapping *sim_core_lookup_mapping(core_maps *maps, int map, sim_address addr, std::uint32_t nr_bytes,
                                        core_transfer transfer, int abort, processor_state *cpu, sim_cia cia) {
  if ((addr & (nr_bytes - 1)) != 0) sim_assert_fail(nullptr, "@sim-core", __LINE__, "(addr & (nr_bytes - 1)) == 0");
  if (addr + (nr_bytes - 1) < addr) sim_assert_fail(nullptr, "@sim-core", __LINE__, "(addr + (nr_bytes - 1)) >= addr");
  if (abort && cpu == nullptr) sim_assert_fail(nullptr, "@sim-core", __LINE__, "!abort || cpu != NULL");
  core_segment_table &t = maps->tables[map];
  sim_address last = addr + (nr_bytes - 1);
  if (t.count > 0) {
    const core_segment &hit = t.segments[t.last_hit];
    if (hit.clear && hit.base <= addr && last <= hit.bound) return hit.mapping;
    for (int i = 0; i < t.count; ++i) {
      const core_segment &s = t.segments[i];
      if (s.base <= addr && last <= s.bound) {
        if (s.clear) t.last_hit = i;
        return s.mapping;
      }
    }
  } else {
    for (memory_mapping *m = maps->heads[map]; m != nullptr; m = m->next)
      if (m->base <= addr && last <= m->bound) return m;
  }
  if (abort)
    sim_core_signal(cpu->owner, cpu, cia, map, static_cast<int>(nr_bytes), addr, transfer, CORE_UNMAPPED_SIGNAL);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Byte ranges.

// Bytes from `a` to the end of the record (up to 2^32).
static std::uint64_t bytes_to_bound(const memory_mapping *m, sim_address a) {
  return static_cast<std::uint64_t>(m->bound) - a + 1;
}

static bool segment_is_clear(const core_maps *maps, int map, const memory_mapping *m) {
  const core_segment_table &t = maps->tables[map];
  return t.count > 0 && t.segments[t.last_hit].mapping == m && t.segments[t.last_hit].clear;
}

template <bool Write>
static std::uint32_t transfer_bytes(simulator_state *sd, processor_state *cpu, int map, unsigned char *data,
                                    sim_address addr, std::uint32_t len) {
  core_maps *maps = cpu != nullptr ? &cpu->core : &sd->core;
  std::uint32_t count = 0;
  while (count < len) {
    sim_address a = addr + count;
    memory_mapping *m =
        sim_core_lookup_mapping(maps, map, a, 1, Write ? WRITE_TRANSFER : READ_TRANSFER, 0, nullptr, 0);
    if (m == nullptr) break;
    if (m->buffer != nullptr) {
      // Every byte of a record no earlier record overlaps resolves to it, so
      // move the run up to its bound at once; otherwise one byte.
      std::uint64_t run = 1;
      if (segment_is_clear(maps, map, m)) {
        run = bytes_to_bound(m, a);
        if (run > len - count) run = len - count;
      }
      auto *host = static_cast<unsigned char *>(m->buffer);
      sim_address off = a - m->base;
      if (m->mask == ~static_cast<sim_address>(0)) {
        if (Write)
          std::memcpy(host + off, data + count, run);
        else
          std::memcpy(data + count, host + off, run);
      } else {
        for (std::uint64_t k = 0; k < run; ++k) {
          sim_address o = (off + static_cast<sim_address>(k)) & m->mask;
          if (Write)
            host[o] = data[count + k];
          else
            data[count + k] = host[o];
        }
      }
      if (Write) sim_core_report_written(sd, a, static_cast<std::uint32_t>(run));
      count += static_cast<std::uint32_t>(run);
      continue;
    }
    std::uint64_t chunk = static_cast<std::uint64_t>(addr) + len - 1 <= m->bound ? len - count : bytes_to_bound(m, a);
    if (chunk > len - count) chunk = len - count;
    auto n = static_cast<unsigned>(chunk);
    if (cpu != nullptr) {
      sim_cia cia = cpu->pc_fetch != nullptr ? cpu->pc_fetch(cpu) : 0;
      if (Write)
        sim_hw_cpu_write(cpu, cia, m->device, data + count, static_cast<int>(m->space), a, n);
      else
        sim_hw_cpu_read(cpu, cia, m->device, data + count, static_cast<int>(m->space), a, n);
    } else {
      unsigned moved = Write ? sim_hw_write(sd, m->device, data + count, static_cast<int>(m->space), a, n)
                             : sim_hw_read(sd, m->device, data + count, static_cast<int>(m->space), a, n);
      if (moved < n) {
        count += moved;
        break;
      }
    }
    count += n;
  }
  return count;
}

std::uint32_t sim_core_read_bytes(simulator_state *sd, processor_state *cpu, int map, void *buffer, sim_address addr,
                                  std::uint32_t len) {
  return transfer_bytes<false>(sd, cpu, map, static_cast<unsigned char *>(buffer), addr, len);
}

std::uint32_t sim_core_write_bytes(simulator_state *sd, processor_state *cpu, int map, const void *buffer,
                                   sim_address addr, std::uint32_t len) {
  return transfer_bytes<true>(sd, cpu, map, static_cast<unsigned char *>(const_cast<void *>(buffer)), addr, len);
}

std::uint32_t sim_core_read_buffer(simulator_state *sd, processor_state *cpu, int map, void *buffer, sim_address addr,
                                   std::uint32_t len) {
  return sim_core_read_bytes(sd, cpu, map, buffer, addr, len);
}

std::uint32_t sim_core_write_buffer(simulator_state *sd, processor_state *cpu, int map, const void *buffer,
                                    sim_address addr, std::uint32_t len) {
  return sim_core_write_bytes(sd, cpu, map, buffer, addr, len);
}

void *sim_core_host_pointer(simulator_state *sd, processor_state *cpu, int map, sim_address addr) {
  core_maps *maps = cpu != nullptr ? &cpu->core : &sd->core;
  memory_mapping *m = sim_core_lookup_mapping(maps, map, addr, 1, WRITE_TRANSFER, 0, nullptr, 0);
  if (m == nullptr || m->buffer == nullptr) return nullptr;
  return static_cast<char *>(m->buffer) + ((addr - m->base) & m->mask);
}

// ---------------------------------------------------------------------------
// Failure report.

void sim_core_signal(simulator_state *sd, processor_state *cpu, sim_cia cia, int, int nr_bytes, sim_address addr,
                     core_transfer transfer, core_signal_kind kind) {
  auto ip = static_cast<sim_address>(cia);
  switch (kind) {
    case CORE_UNMAPPED_SIGNAL:
      sim_io_error_printf(sd, "core: %d byte %s to unmapped address 0x%lx at 0x%lx\n", nr_bytes,
                          transfer == READ_TRANSFER ? "read" : "write", static_cast<unsigned long>(addr),
                          static_cast<unsigned long>(ip));
      sim_halt(sd, cpu, nullptr, ip, SIM_STOPPED, SIMSIG_SEGV);
    case CORE_MISALIGNED_SIGNAL:
      sim_io_error_printf(sd, "core: %d byte misaligned %s to address 0x%lx at 0x%lx\n", nr_bytes,
                          transfer == READ_TRANSFER ? "read" : "write", static_cast<unsigned long>(addr),
                          static_cast<unsigned long>(ip));
      sim_halt(sd, cpu, nullptr, ip, SIM_STOPPED, SIMSIG_BUS);
  }
  engine_abort_run(sd, cpu, ip, "sim_core_signal - internal error - bad switch");
}

void sim_core_set_xor_endian(simulator_state *sd, processor_state *cpu, int on) {
  if (on) engine_abort_run(sd, cpu, 0, "Attempted to enable xor-endian mode when permenantly disabled.");
}

char *sim_core_memory_map_document(simulator_state *sd) {
  std::string doc =
      "<?xml version='1.0'?>\n"
      "<!DOCTYPE memory-map PUBLIC \"+//IDN zulsim//DTD ZUL Target Memory Map V1.0//EN\" "
      "\"https://zulsim.invalid/memory-map.dtd\">\n"
      "<memory-map>\n";
  for (int map = 0; map < NR_CORE_MAPS; ++map) {
    for (const memory_mapping *m = sd->core.heads[map]; m != nullptr; m = m->next) {
      if (m->level != 0) continue;
      char line[96];
      std::snprintf(line, sizeof line, "<memory type='ram' start='%#x' length='%#x'/>\n", m->base, m->nr_bytes);
      if (doc.find(line) == std::string::npos) doc += line;
    }
  }
  doc += "</memory-map>";
  return strdup_or_die(doc.c_str());
}
