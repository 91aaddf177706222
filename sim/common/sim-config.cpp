// Process-wide configuration, its defaults and its settling after the command line.
#include <cstdlib>

#include "sim/common/sim-io.h"
#include "sim/common/sim-kov-glue.h"
#include "sim/common/sim-utils.h"

int target_byte_order = BYTE_ORDER_UNKNOWN;
int alignment_mode = MIXED_ALIGNMENT;
int stdio_mode = STDIO_UNSET;
static char sim_empty_sysroot[] = "";
char *sim_sysroot = sim_empty_sysroot;

void sim_config_default(simulator_state *sd) { sd->environment = ALL_ENVIRONMENT; }

static const char *config_byte_order_name(int order) {
  switch (order) {
    case BYTE_ORDER_BIG: return "BIG_ENDIAN";
    case BYTE_ORDER_LITTLE: return "LITTLE_ENDIAN";
    default: return "UNKNOWN";
  }
}

int sim_settle_configuration(simulator_state *sd) {
  SIM_ASSERT_NAMED(sd, "sim-config", STATE_MAGIC(sd) == SIM_MAGIC_NUMBER);
  int configured = target_byte_order;
  int file_order = sd->prog_kov != nullptr ? sim_kov_file_byte_order(sd->prog_kov) : BYTE_ORDER_UNKNOWN;
  if (file_order == BYTE_ORDER_BIG || file_order == BYTE_ORDER_LITTLE) {
    if (configured == BYTE_ORDER_UNKNOWN)
      target_byte_order = file_order;
    else if (configured != file_order)
      sim_io_error_printf(sd, "Target (%s) and specified (%s) byte order in conflict\n",
                          config_byte_order_name(configured),
                          file_order == BYTE_ORDER_LITTLE ? "LITTLE_ENDIAN" : "BIG_ENDIAN");
  } else if (configured == BYTE_ORDER_UNKNOWN) {
    sim_io_error_printf(sd, "Target byte order unspecified\n");
    return 0;
  }
  if (stdio_mode == STDIO_UNSET) stdio_mode = DO_USE_STDIO;
  if (sd->environment == ALL_ENVIRONMENT) sd->environment = USER_ENVIRONMENT;
  if (alignment_mode == MIXED_ALIGNMENT) alignment_mode = NONSTRICT_ALIGNMENT;
  return 1;
}

// The build's fixed configuration.
void sim_config_print(simulator_state *sd) {
  sim_io_console_printf(sd, "WITH_TARGET_BYTE_ORDER = %s\n", "UNKNOWN_ENDIAN");
  sim_io_console_printf(sd, "HOST_BYTE_ORDER = %s\n", "LITTLE_ENDIAN");
  sim_io_console_printf(sd, "WITH_STDIO = %s\n", "0");
  sim_io_console_printf(sd, "WITH_TARGET_WORD_MSB = %d\n", 0);
  sim_io_console_printf(sd, "WITH_TARGET_WORD_BITSIZE = %d\n", 32);
  sim_io_console_printf(sd, "WITH_TARGET_ADDRESS_BITSIZE = %d\n", 32);
  sim_io_console_printf(sd, "WITH_TARGET_CELL_BITSIZE = %d\n", 32);
  sim_io_console_printf(sd, "WITH_TARGET_FLOATING_POINT_BITSIZE = %d\n", 64);
  sim_io_console_printf(sd, "WITH_ENVIRONMENT = %s\n", "ALL_ENVIRONMENT");
  sim_io_console_printf(sd, "WITH_ALIGNMENT = %s\n", "MIXED_ALIGNMENT");
  sim_io_console_printf(sd, "WITH_XOR_ENDIAN = %d\n", 0);
  sim_io_console_printf(sd, "WITH_RESERVED_BITS = %d\n", 1);
  sim_io_console_printf(sd, "WITH_PROFILE = %d\n", -1);
}
