// Program loader: reads each loadable section of the program file and writes it into simulated memory.
#include "sim/common/sim-hload.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "kov/kov.h"
#include "sim/common/sim-utils.h"
#include "support/paths.h"

void host_interface_error_printf(host_interface *callback, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  callback->error_vprintf(callback, fmt, ap);
  va_end(ap);
}

void host_interface_printf(host_interface *callback, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  callback->console_vprintf(callback, fmt, ap);
  va_end(ap);
}

namespace {

struct free_deleter {
  void operator()(void *block) const { std::free(block); }
};

// A section's size as the simulated address space can hold it: its 32-bit writer takes no more.
constexpr std::uint64_t LARGEST_LOADABLE_SECTION = 0xffffffffu;
// Sections pass through a buffer of at most this size, so that a file claiming a huge section costs no more
// host memory than a small one.
constexpr std::uint64_t LOAD_CHUNK_SIZE = 1u << 20;

bool section_is_loadable(const kov_section *section) {
  return (section->flags & KOV_SEC_LOAD) != 0 && section->size != 0;
}

// The program file to load from: the given one when it is an object file, else the named file opened here.
kov_file *open_program(const char *myname, host_interface *callback, const char *prog_name, kov_file *prog_kov) {
  if (prog_kov != nullptr) {
    if (!kov_recognize_format(prog_kov, KOV_FORMAT_OBJECT)) {
      host_interface_error_printf(callback, "%s: \"%s\" is not an object file: %s\n", myname, prog_name,
                                  kov_error_text(kov_last_error()));
      return nullptr;
    }
    return prog_kov;
  }
  kov_file *file = kov_open_for_reading(prog_name, nullptr);
  if (file == nullptr) {
    host_interface_error_printf(callback, "%s: can't open \"%s\": %s\n", myname, prog_name,
                                kov_error_text(kov_last_error()));
    return nullptr;
  }
  if (!kov_recognize_format(file, KOV_FORMAT_OBJECT)) {
    host_interface_error_printf(callback, "%s: \"%s\" is not an object file: %s\n", myname, prog_name,
                                kov_error_text(kov_last_error()));
    kov_close_file(file);
    return nullptr;
  }
  return file;
}

// Copies one section into simulated memory, chunk by chunk. A read that fails leaves its chunk zeroed rather
// than handing stale or uninitialised bytes to the simulated program.
bool load_section(simulator_state *sd, const char *myname, host_interface *callback, const char *prog_name,
                  kov_file *file, kov_section *section, bool verbose_p, bool lma_p, sim_load_writer writer) {
  std::uint64_t chunk_size = section->size < LOAD_CHUNK_SIZE ? section->size : LOAD_CHUNK_SIZE;
  std::unique_ptr<unsigned char, free_deleter> buffer;
  if (section->size <= LARGEST_LOADABLE_SECTION) {
    buffer.reset(static_cast<unsigned char *>(std::malloc(chunk_size)));
  }
  if (buffer == nullptr) {
    host_interface_error_printf(callback, "%s: insufficient memory to load \"%s\"\n", myname, prog_name);
    return false;
  }
  std::uint64_t load_address = lma_p ? section->lma : section->vma;
  if (verbose_p) {
    host_interface_printf(callback, "Loading section %s, size 0x%lx %s %" PRIx64 "\n", section->name,
                          static_cast<unsigned long>(static_cast<std::uint32_t>(section->size)), lma_p ? "lma" : "vma",
                          load_address);
  }
  for (std::uint64_t offset = 0; offset < section->size; offset += chunk_size) {
    std::uint64_t count = section->size - offset < chunk_size ? section->size - offset : chunk_size;
    if (!kov_read_section_contents(file, section, buffer.get(), offset, count)) std::memset(buffer.get(), 0, count);
    writer(sd, static_cast<sim_address>(load_address + offset), buffer.get(), static_cast<std::uint32_t>(count));
  }
  return true;
}

// "Transfer rate: N bits in <1 sec." or "Transfer rate: N bits/sec."; the counts print as 32-bit values.
void report_transfer_rate(host_interface *callback, std::uint64_t total_bytes, std::time_t start, std::time_t end) {
  host_interface_printf(callback, "Transfer rate: ");
  std::int64_t bits = static_cast<std::int64_t>(total_bytes * 8);
  if (start == end) {
    host_interface_printf(callback, "%ld bits in <1 sec", static_cast<long>(static_cast<std::int32_t>(bits)));
  } else {
    host_interface_printf(callback, "%ld bits/sec",
                          static_cast<long>(static_cast<std::int32_t>(bits / (end - start))));
  }
  host_interface_printf(callback, ".\n");
}

}  // namespace

kov_file *sim_load_file_sections(simulator_state *sd, const char *myname, host_interface *callback,
                                 const char *prog_name, kov_file *prog_kov, int verbose_p, int lma_p,
                                 sim_load_writer writer) {
  kov_file *file = open_program(myname, callback, prog_name, prog_kov);
  if (file == nullptr) return nullptr;
  bool opened_here = file != prog_kov;

  std::time_t start_time = verbose_p ? std::time(nullptr) : 0;
  std::uint64_t total_bytes = 0;
  bool any_loaded = false;
  for (kov_section *section = file->first_section; section != nullptr; section = section->next) {
    if (!section_is_loadable(section)) continue;
    if (!load_section(sd, myname, callback, prog_name, file, section, verbose_p != 0, lma_p != 0, writer)) {
      if (opened_here) kov_close_file(file);
      return nullptr;
    }
    total_bytes += section->size;
    any_loaded = true;
  }

  if (!any_loaded) {
    // Running a program of which nothing was loaded would only execute zeros.
    host_interface_error_printf(callback, "%s: no loadable sections \"%s\"\n", myname, prog_name);
    if (opened_here) kov_close_file(file);
    return nullptr;
  }
  if (verbose_p) {
    host_interface_printf(callback, "Start address %" PRIx64 "\n", file->start_address);
    report_transfer_rate(callback, total_bytes, start_time, std::time(nullptr));
  }
  kov_cache_drop_file(file);
  return file;
}

int sim_load_program(simulator_state *sd, const char *prog_name, kov_file *prog_kov, int /*from_tty*/) {
  SIM_ASSERT_MAGIC(sd, "sim-hload");
  if (sim_examine_program(sd, prog_name, prog_kov) != 1) return 0;
  if (STATE_PROG_KOV(sd) == nullptr) sim_assert_fail(sd, "@sim-hload", __LINE__, "STATE_PROG_KOV (sd) != NULL");

  kov_file *loaded = sim_load_file_sections(sd, path_base_name(sd->my_name ? sd->my_name : ""), sd->callback,
                                            prog_name, STATE_PROG_KOV(sd), sd->open_kind == OPEN_KIND_DEBUGGER,
                                            sd->load_at_lma, sim_write_memory);
  if (loaded != nullptr) return 1;
  kov_close_file(STATE_PROG_KOV(sd));
  sd->prog_kov = nullptr;
  return 0;
}
