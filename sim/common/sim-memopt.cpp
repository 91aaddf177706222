// Memory options: regions, aliases, sizes, fill, deletion and the region and map listings.
#include "sim/common/sim-memopt.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "sim/common/sim-core.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-options.h"
#include "sim/common/sim-utils.h"
#include "support/alloc.h"

namespace {

enum memory_option : int {
  OPTION_MEMORY_DELETE = 130,
  OPTION_MEMORY_REGION = 131,
  OPTION_MEMORY_SIZE = 132,
  OPTION_MEMORY_INFO = 133,
  OPTION_MEMORY_ALIAS = 134,
  OPTION_MEMORY_CLEAR = 135,
  OPTION_MEMORY_FILL = 136,
  OPTION_MAP_INFO = 138,
};

// Fill applied to regions created while it is set; cleared by the init hook.
bool fill_buffer = false;
unsigned char fill_value = 0;

// A number in C notation as an unsigned 32-bit value; too large reads as
// 0xffffffff; no number reads as 0 and consumes nothing.
std::uint32_t parse_number(char *chp, char **end) {
  errno = 0;
  unsigned long long v = std::strtoull(chp, end, 0);
  if (*end == chp) return 0;
  if (chp[0] == '-' || v > 0xffffffffULL || errno == ERANGE) return 0xffffffffu;
  return static_cast<std::uint32_t>(v);
}

unsigned long x32(std::uint32_t v) { return static_cast<unsigned long>(v); }

}  // namespace

char *memopt_parse_location(char *chp, std::uint32_t *level, std::uint32_t *space, sim_address *addr) {
  char *end;
  *addr = parse_number(chp, &end);
  if (*end == ':') {
    *space = *addr;
    chp = end + 1;
    *addr = parse_number(chp, &end);
  }
  if (*end == '@') {
    chp = end + 1;
    *level = parse_number(chp, &end);
  }
  return end;
}

char *memopt_parse_extent(char *chp, std::uint32_t *nr_bytes, std::uint32_t *modulo) {
  char *end;
  *nr_bytes = parse_number(chp, &end);
  switch (*end) {
    case 'k': case 'K': *nr_bytes <<= 10; ++end; break;
    case 'm': case 'M': *nr_bytes <<= 20; ++end; break;
    case 'g': case 'G': *nr_bytes <<= 30; ++end; break;
    default: goto no_unit;
  }
  if (*end == 'b' || *end == 'B') ++end;
no_unit:
  if (*end == '%') {
    chp = end + 1;
    *modulo = parse_number(chp, &end);
  }
  return end;
}

memory_region *memopt_add_region(simulator_state *sd, std::uint32_t level, std::uint32_t space, sim_address addr,
                                 std::uint32_t nr_bytes, std::uint32_t modulo, memory_region **entry,
                                 void *shared_buffer) {
  std::uint64_t length = modulo != 0 ? modulo : nr_bytes;
  void *buffer;
  void *free_block = nullptr;
  if (shared_buffer != nullptr) {
    buffer = shared_buffer;
    sim_core_attach(sd, nullptr, static_cast<int>(level), 7, space, addr, nr_bytes, modulo, nullptr, buffer);
    if (fill_buffer) std::memset(buffer, fill_value, length);
  } else {
    std::uint64_t skew = addr % 8;
    if (fill_buffer && fill_value != 0)
      free_block = malloc_or_die(length + skew + 1);
    else
      free_block = calloc_or_die(1, length + skew + 1);
    buffer = static_cast<char *>(free_block) + skew;
    sim_core_attach(sd, nullptr, static_cast<int>(level), 7, space, addr, nr_bytes, modulo, nullptr, buffer);
    if (fill_buffer) std::memset(buffer, fill_value, length);
  }
  auto *region = static_cast<memory_region *>(zalloc_or_die(sizeof(memory_region)));
  region->level = level;
  region->space = space;
  region->addr = addr;
  region->nr_bytes = nr_bytes;
  region->modulo = modulo;
  region->buffer = shared_buffer != nullptr ? shared_buffer : free_block;
  while (*entry != nullptr) entry = &(*entry)->next;
  *entry = region;
  return region;
}

static void unmap_and_free(simulator_state *sd, memory_region *region) {
  std::free(region->buffer);
  memory_region *alias = region;
  while (alias != nullptr) {
    memory_region *next = alias == region ? region->alias : alias->next;
    sim_core_remove(sd, nullptr, static_cast<int>(alias->level), alias->space, alias->addr);
    std::free(alias);
    alias = next;
  }
}

int memopt_remove_region(simulator_state *sd, std::uint32_t level, std::uint32_t space, sim_address addr) {
  for (memory_region **entry = &sd->memopt; *entry != nullptr; entry = &(*entry)->next) {
    memory_region *region = *entry;
    if (region->level == level && region->space == space && region->addr == addr) {
      *entry = region->next;
      unmap_and_free(sd, region);
      return 1;
    }
  }
  sim_io_error_printf(sd, "Memory at 0x%lx not found, not deleted\n", x32(addr));
  return 0;
}

static void remove_all_regions(simulator_state *sd) {
  while (sd->memopt != nullptr) {
    memory_region *region = sd->memopt;
    sd->memopt = region->next;
    unmap_and_free(sd, region);
  }
}

static void print_memory_info(simulator_state *sd) {
  sim_io_console_printf(sd, "Memory maps:\n");
  for (const memory_region *r = sd->memopt; r != nullptr; r = r->next) {
    sim_io_console_printf(sd, " memory");
    sim_io_console_printf(sd, "%s", r->alias != nullptr ? " alias " : " region ");
    if (r->space != 0) sim_io_console_printf(sd, "0x%lx:", x32(r->space));
    sim_io_console_printf(sd, "0x%08lx", x32(r->addr));
    if (r->level != 0) sim_io_console_printf(sd, "@0x%lx", x32(r->level));
    sim_io_console_printf(sd, ",0x%lx", x32(r->nr_bytes));
    if (r->modulo != 0) sim_io_console_printf(sd, "%%0x%lx", x32(r->modulo));
    for (const memory_region *a = r->alias; a != nullptr; a = a->next) {
      if (a->space != 0) sim_io_console_printf(sd, "0x%lx:", x32(a->space));
      sim_io_console_printf(sd, ",0x%08lx", x32(a->addr));
      if (a->level != 0) sim_io_console_printf(sd, "@0x%lx", x32(a->level));
    }
    sim_io_console_printf(sd, "\n");
  }
}

static void print_map_info(simulator_state *sd) {
  for (int map = 0; map < NR_CORE_MAPS; ++map) {
    const memory_mapping *m = sd->core.heads[map];
    if (m == nullptr) continue;
    sim_io_console_printf(sd, "%s maps:\n", sim_core_map_name(map));
    for (; m != nullptr; m = m->next) {
      sim_io_console_printf(sd, " map ");
      if (m->space != 0) sim_io_console_printf(sd, "0x%x:", m->space);
      sim_io_console_printf(sd, "0x%08lx", x32(m->base));
      if (m->level != 0) sim_io_console_printf(sd, "@0x%x", static_cast<unsigned>(m->level));
      sim_io_console_printf(sd, ",0x%lx", x32(m->nr_bytes));
      if (m->mask != ~static_cast<sim_address>(0)) sim_io_console_printf(sd, "%%0x%x", m->mask + 1);
      sim_io_console_printf(sd, "\n");
    }
  }
}

// The leading "<location>,<size>[%modulo]" of a memory-region or memory-alias argument.
struct region_head {
  std::uint32_t level = 0, space = 0, nr_bytes = 0, modulo = 0;
  sim_address addr = 0;
};

// Reads the location and extent; answers where the text goes on, or nullptr once a missing size is reported.
static char *parse_region_head(simulator_state *sd, char *arg, region_head *r) {
  char *chp = memopt_parse_location(arg, &r->level, &r->space, &r->addr);
  if (*chp != ',') {
    sim_io_error_printf(sd, "Missing size for memory-region\n");
    return nullptr;
  }
  return memopt_parse_extent(chp + 1, &r->nr_bytes, &r->modulo);
}

int memopt_option_handler(simulator_state *sd, processor_state *, int opt, char *arg, int) {
  switch (opt) {
    case OPTION_MEMORY_DELETE: {
      if (strcasecmp(arg, "all") == 0) {
        remove_all_regions(sd);
        return 1;
      }
      std::uint32_t level = 0, space = 0;
      sim_address addr = 0;
      memopt_parse_location(arg, &level, &space, &addr);
      return memopt_remove_region(sd, level, space, addr);
    }
    case OPTION_MEMORY_REGION: {
      region_head r;
      char *chp = parse_region_head(sd, arg, &r);
      if (chp == nullptr) return 0;
      if (*chp == ',') {
        char *end;
        r.modulo = parse_number(chp + 1, &end);
      }
      memopt_add_region(sd, r.level, r.space, r.addr, r.nr_bytes, r.modulo, &sd->memopt, nullptr);
      return 1;
    }
    case OPTION_MEMORY_ALIAS: {
      region_head r;
      char *chp = parse_region_head(sd, arg, &r);
      if (chp == nullptr) return 0;
      memory_region *region =
          memopt_add_region(sd, r.level, r.space, r.addr, r.nr_bytes, r.modulo, &sd->memopt, nullptr);
      // The buffer that the region allocated starts addr mod 8 bytes into its block.
      void *shared = static_cast<char *>(region->buffer) + r.addr % 8;
      while (*chp == ',') {
        std::uint32_t alias_level = r.level, alias_space = r.space;
        sim_address alias_addr = 0;
        chp = memopt_parse_location(chp + 1, &alias_level, &alias_space, &alias_addr);
        memopt_add_region(sd, alias_level, alias_space, alias_addr, r.nr_bytes, r.modulo, &region->alias, shared);
      }
      return 1;
    }
    case OPTION_MEMORY_SIZE: {
      std::uint32_t nr_bytes = 0, modulo = 0;
      memopt_parse_extent(arg, &nr_bytes, &modulo);
      memopt_add_region(sd, 0, 0, 0, nr_bytes, modulo, &sd->memopt, nullptr);
      return 1;
    }
    case OPTION_MEMORY_CLEAR:
      fill_value = 0;
      fill_buffer = true;
      return 1;
    case OPTION_MEMORY_FILL: {
      char *end;
      std::uint32_t value = parse_number(arg, &end);
      if (value > 255) {
        sim_io_error_printf(sd, "Missing fill value between 0 and 255\n");
        return 0;
      }
      fill_value = static_cast<unsigned char>(value);
      fill_buffer = true;
      return 1;
    }
    case OPTION_MEMORY_INFO: print_memory_info(sd); return 1;
    case OPTION_MAP_INFO: print_map_info(sd); return 1;
    default:
      sim_io_error_printf(sd, "Unknown memory option %d\n", opt);
      return 0;
  }
}

static constexpr int REQ = OPTION_REQUIRED_ARGUMENT;
static constexpr int NONE = OPTION_NO_ARGUMENT;

static const option_entry memory_options[] = {
    {{"memory-delete", REQ, nullptr, OPTION_MEMORY_DELETE}, '\0', "ADDRESS|all",
     "Delete memory at ADDRESS (all addresses)", memopt_option_handler, nullptr},
    {{"delete-memory", REQ, nullptr, OPTION_MEMORY_DELETE}, '\0', "ADDRESS", nullptr, memopt_option_handler, nullptr},
    {{"memory-region", REQ, nullptr, OPTION_MEMORY_REGION}, '\0', "ADDRESS,SIZE[,MODULO]", "Add a memory region",
     memopt_option_handler, nullptr},
    {{"memory-alias", REQ, nullptr, OPTION_MEMORY_ALIAS}, '\0', "ADDRESS,SIZE{,ADDRESS}", "Add memory shadow",
     memopt_option_handler, nullptr},
    {{"memory-size", REQ, nullptr, OPTION_MEMORY_SIZE}, '\0',
     "<size>[in bytes, Kb (k suffix), Mb (m suffix) or Gb (g suffix)]", "Add memory at address zero",
     memopt_option_handler, nullptr},
    {{"memory-fill", REQ, nullptr, OPTION_MEMORY_FILL}, '\0', "VALUE", "Fill subsequently added memory regions",
     memopt_option_handler, nullptr},
    {{"memory-clear", NONE, nullptr, OPTION_MEMORY_CLEAR}, '\0', nullptr, "Clear subsequently added memory regions",
     memopt_option_handler, nullptr},
    {{"memory-info", NONE, nullptr, OPTION_MEMORY_INFO}, '\0', nullptr, "List configurable memory regions",
     memopt_option_handler, nullptr},
    {{"info-memory", NONE, nullptr, OPTION_MEMORY_INFO}, '\0', nullptr, nullptr, memopt_option_handler, nullptr},
    {{"map-info", NONE, nullptr, OPTION_MAP_INFO}, '\0', nullptr, "List mapped regions", memopt_option_handler, nullptr},
    {{nullptr, 0, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

static int memopt_init_hook(simulator_state *) {
  fill_buffer = false;
  return 1;
}

static void memopt_uninstall_hook(simulator_state *sd) { remove_all_regions(sd); }

int memopt_module_install(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-memopt");
  sim_options_register_table(sd, nullptr, memory_options);
  sim_module_add_uninstall(sd, memopt_uninstall_hook);
  sim_module_add_init(sd, memopt_init_hook);
  return 1;
}
