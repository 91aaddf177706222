// Memory options: regions, aliases, sizes, fill, deletion and the region and map listings.
#pragma once

#include "sim/common/sim-base.h"

struct memory_region {
  std::uint32_t level;
  std::uint32_t space;
  sim_address addr;
  std::uint32_t nr_bytes;
  std::uint32_t modulo;
  void *buffer;
  memory_region *alias;
  memory_region *next;
};

int memopt_module_install(simulator_state *sd);
int memopt_option_handler(simulator_state *sd, processor_state *cpu, int opt, char *arg, int is_command);
memory_region *memopt_add_region(simulator_state *sd, std::uint32_t level, std::uint32_t space, sim_address addr,
                                 std::uint32_t nr_bytes, std::uint32_t modulo, memory_region **entry,
                                 void *shared_buffer);
int memopt_remove_region(simulator_state *sd, std::uint32_t level, std::uint32_t space, sim_address addr);
char *memopt_parse_location(char *chp, std::uint32_t *level, std::uint32_t *space, sim_address *addr);
char *memopt_parse_extent(char *chp, std::uint32_t *nr_bytes, std::uint32_t *modulo);
