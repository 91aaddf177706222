// The framework's calls into the object-file library: examining the program file, architectures, byte order.
#include "sim/common/sim-kov-glue.h"

#include <cstring>

#include "kov/kov-target.h"
#include "kov/kov.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-utils.h"

int sim_kov_file_byte_order(kov_file *file) {
  if (file == nullptr || file->target == nullptr) return BYTE_ORDER_UNKNOWN;
  switch (file->target->data_order) {
    case KOV_BIG_ENDIAN: return BYTE_ORDER_BIG;
    case KOV_LITTLE_ENDIAN: return BYTE_ORDER_LITTLE;
    default: return BYTE_ORDER_UNKNOWN;
  }
}

const kov_arch_info *sim_kov_arch_from_name(const char *name) { return kov_arch_from_name(name); }
const char **sim_kov_arch_printable_names() { return kov_arch_printable_names(); }
const char *sim_kov_arch_printable_name(const kov_arch_info *arch) { return arch->printable_name; }
std::uint32_t sim_kov_file_arch(kov_file *file) { return kov_file_arch(file); }
std::uint32_t sim_kov_file_machine(kov_file *file) { return kov_file_machine(file); }

int sim_examine_program(simulator_state *sd, const char *prog_name, kov_file *prog_kov) {
  SIM_ASSERT_MAGIC(sd, "sim-utils");
  if (prog_kov != nullptr) {
    if (prog_kov == sd->prog_kov) return 1;
    prog_name = prog_kov->name;  // reopened by name; the given file is not adopted
  }
  if (prog_name == nullptr) return 1;
  kov_file *file = kov_open_for_reading(prog_name, sd->target);
  if (file == nullptr) {
    sim_io_error_printf(sd, "%s: can't open \"%s\": %s\n", sd->my_name, prog_name, kov_error_text(kov_last_error()));
    return 0;
  }
  if (!kov_recognize_format(file, KOV_FORMAT_OBJECT)) {
    sim_io_error_printf(sd, "%s: \"%s\" is not an object file: %s\n", sd->my_name, prog_name,
                        kov_error_text(kov_last_error()));
    kov_close_file(file);
    return 0;
  }
  if (sd->architecture != nullptr) {
    kov_store_arch_info(file, sd->architecture);
  } else {
    kov_arch_number arch = kov_file_arch(file);
    if (arch != KOV_ARCH_UNKNOWN && arch != KOV_ARCH_OBSCURE) sd->architecture = kov_file_arch_info(file);
  }
  if (sd->prog_kov != nullptr) kov_close_file(sd->prog_kov);
  sd->prog_kov = file;
  sd->start_addr = file->start_address;
  // The text bounds are the new program's, or none.
  sd->text_section = nullptr;
  sd->text_start = sd->text_end = 0;
  for (kov_section *s = file->first_section; s != nullptr; s = s->next) {
    if (s->name != nullptr && std::strcmp(s->name, ".text") == 0) {
      sd->text_section = s;
      sd->text_start = s->vma;
      sd->text_end = s->vma + s->size;
      break;
    }
  }
  kov_cache_drop_file(file);
  return 1;
}
