// Stand-in for the object-file calls while the object-file library does not provide them: no program file opens.
#include <cstdlib>

#include "kov/kov-target.h"
#include "kov/kov.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-kov-glue.h"
#include "sim/common/sim-utils.h"

int sim_kov_file_byte_order(kov_file *file) {
  if (file == nullptr || file->target == nullptr) return BYTE_ORDER_UNKNOWN;
  switch (file->target->data_order) {
    case KOV_BIG_ENDIAN: return BYTE_ORDER_BIG;
    case KOV_LITTLE_ENDIAN: return BYTE_ORDER_LITTLE;
    default: return BYTE_ORDER_UNKNOWN;
  }
}

const kov_arch_info *sim_kov_arch_from_name(const char *) { return nullptr; }
const char **sim_kov_arch_printable_names() {
  return static_cast<const char **>(std::calloc(1, sizeof(const char *)));
}
const char *sim_kov_arch_printable_name(const kov_arch_info *arch) { return arch->printable_name; }
std::uint32_t sim_kov_file_arch(kov_file *file) { return file->arch != nullptr ? static_cast<std::uint32_t>(file->arch->arch) : 0u; }
std::uint32_t sim_kov_file_machine(kov_file *file) { return file->arch != nullptr ? file->arch->mach : 0; }

int sim_examine_program(simulator_state *sd, const char *prog_name, kov_file *prog_kov) {
  SIM_ASSERT_MAGIC(sd, "sim-utils");
  if (prog_kov != nullptr) {
    if (prog_kov == sd->prog_kov) return 1;
    prog_name = prog_kov->name;
  }
  if (prog_name == nullptr) return 1;
  sim_io_error_printf(sd, "%s: can't open \"%s\": %s\n", sd->my_name, prog_name, "object-file support not built");
  return 0;
}
