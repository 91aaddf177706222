// State and processor life cycle and the small helpers the framework shares.
#include "sim/common/sim-utils.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"
#include "support/alloc.h"
#include "support/strings.h"

// Creates, looks up and frees the simulator state and its processor, and gives the framework small
// helpers for allocation, elapsed time and readable names. State and processor start as zeroed
// memory, so a pointer nobody has filled in is null and can go to free as it stands.
// sim_close_instance is the full teardown: modules are removed while state and processor still
// exist, and the state itself goes last. The magic number set at creation is tested before the
// state is freed.
const char *sim_source_base_name(const char *path, char *buf, std::size_t size) {
  if (path[0] == '@') return path + 1;  // an explicit source name
  const char *base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  // The name ends at its first dot: "sim/common/sim-utils.cpp" gives "sim-utils". A longer name is
  // cut to size - 1 bytes, so size must be at least 1.
  std::size_t len = std::strcspn(base, ".");
  if (len >= size) len = size - 1;
  std::memcpy(buf, base, len);
  buf[len] = '\0';
  return buf;
}

void sim_assert_fail(simulator_state *sd, const char *source, int line, const char *expr) {
  char name[64];
  sim_io_fatal(sd, "%s:%d: assertion failed - %s", sim_source_base_name(source, name, sizeof name), line, expr);
}

void *zalloc_or_die(std::size_t size) { return calloc_or_die(1, size); }

simulator_state *sim_state_create(sim_open_kind kind, host_interface *callback, std::size_t extra_size) {
  auto *sd = static_cast<simulator_state *>(zalloc_or_die(sizeof(simulator_state)));
  sd->magic = SIM_MAGIC_NUMBER;
  sd->open_kind = kind;
  sd->callback = callback;
  // With extra_size 0 arch_data stays null, which sim_state_destroy can still pass to free.
  if (extra_size != 0) sd->arch_data = zalloc_or_die(extra_size);
  return sd;
}

// Frees the nodes alone, not what they refer to; the next link is read before its node is gone.
static void free_option_list(option_list_node *node) {
  while (node != nullptr) {
    option_list_node *next = node->next;
    std::free(node);
    node = next;
  }
}

void sim_state_destroy(simulator_state *sd) {
  SIM_ASSERT_NAMED(sd, "sim-utils", STATE_MAGIC(sd) == SIM_MAGIC_NUMBER);
  argv_free(sd->prog_argv);
  std::free(sd->target);
  std::free(sd->model.model_name);
  std::free(sd->arch_data);
  free_option_list(sd->options);
  sd->magic = 0;
  std::free(sd);
}

processor_state *sim_processor_alloc() {
  return static_cast<processor_state *>(zalloc_or_die(sizeof(processor_state)));
}

void sim_processor_free(processor_state *cpu) {
  if (cpu == nullptr) return;
  std::free(cpu->name);
  free_option_list(cpu->options);
  for (auto &t : cpu->core.tables) std::free(t.segments);
  std::free(cpu->trace.dis_info);
  std::free(cpu);
}

// The state has room for one processor: each pass frees the one in place, null the first time, and
// puts a zeroed one there. Pointers to the earlier processor are dead afterwards.
int sim_processors_create(simulator_state *sd, int count) {
  for (int i = 0; i < count; ++i) {
    sim_processor_free(sd->cpu);
    sd->cpu = sim_processor_alloc();
  }
  return 1;
}

void sim_processors_free(simulator_state *sd) {
  if (sd->cpu != nullptr) {
    sim_processor_free(sd->cpu);
    sd->cpu = nullptr;
  }
}

sim_cia sim_processor_pc_get(processor_state *cpu) { return cpu->pc_fetch(cpu); }
void sim_processor_pc_set(processor_state *cpu, sim_cia pc) { cpu->pc_store(cpu, pc); }

// The order matters: module hooks such as the watchpoint one still read the state, and the core
// tables and the processor are reached through it, so sim_state_destroy must come last.
void sim_close_instance(simulator_state *sd, int) {
  sim_modules_remove(sd);
  sim_io_finish(sd);
  for (auto &t : sd->core.tables) std::free(t.segments);
  sim_processors_free(sd);
  sim_state_destroy(sd);
}

processor_state *sim_processor_lookup(simulator_state *sd, const char *name) {
  processor_state *cpu = sd->cpu;
  if (cpu != nullptr && cpu->name != nullptr && std::strcmp(cpu->name, name) == 0) return cpu;
  return nullptr;
}

std::uint32_t sim_elapsed_start() { return static_cast<std::uint32_t>(std::time(nullptr)) + 1; }

// Takes back the one second that sim_elapsed_start adds: started at second 100, start is 101, and
// at second 103 the answer is (103 - 101 + 1) * 1000 = 3000. The resolution is whole seconds, and
// the unsigned product wraps at 2^32 ms.
std::uint32_t sim_elapsed_ms_since(std::uint32_t start) {
  std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr));
  return (now - start + 1) * 1000;
}

const char *sim_core_map_name(int map) {
  static constexpr const char *names[] = {"read", "write", "exec", "io"};
  static char buf[16];
  if (map >= 0 && map < 4) return names[map];
  std::snprintf(buf, sizeof buf, "(%ld)", static_cast<long>(static_cast<std::int32_t>(map)));
  return buf;
}

// The index is a set of bits: 1 read, 2 write, 4 exec, 8 io, so 13 is "read_exec_io". Any other
// value is printed into one static buffer, which the next such call overwrites.
const char *sim_access_name(int access) {
  static constexpr const char *names[] = {"invalid",   "read",         "write",         "read_write",
                                          "exec",      "read_exec",    "write_exec",    "read_write_exec",
                                          "io",        "read_io",      "write_io",      "read_write_io",
                                          "exec_io",   "read_exec_io", "write_exec_io", "read_write_exec_io"};
  static char buf[16];
  if (access >= 0 && access < 16) return names[access];
  std::snprintf(buf, sizeof buf, "(%ld)", static_cast<long>(static_cast<std::int32_t>(access)));
  return buf;
}

const char *sim_transfer_name(int transfer) {
  switch (transfer) {
    case READ_TRANSFER: return "read";
    case WRITE_TRANSFER: return "write";
    default: return "(error)";
  }
}

// Digits are written backwards from two bytes before the end of the buffer;
// a buffer too small for the number keeps its most significant digits cut
// off rather than writing before its start.
char *sim_format_with_commas(char *buf, std::size_t sizeof_buf, unsigned long value) {
  if (sizeof_buf < 2) {
    if (sizeof_buf == 1) buf[0] = '\0';
    return buf;
  }
  char *end = buf + sizeof_buf - 2;
  char *p = end;
  *p = '\0';
  int digits = 0;
  do {
    if (p == buf) break;
    // The comma is put in only when another digit follows, so 999 gets none and 1234567 becomes
    // "1,234,567".
    if (digits != 0 && digits % 3 == 0) {
      *--p = ',';
      if (p == buf) break;
    }
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    ++digits;
  } while (value != 0);
  return p;
}

const char *sim_empty_string() { return ""; }

void sim_processor_message(processor_state *cpu, const char *fmt, ...) {
  simulator_state *sd = cpu->owner;
  sim_io_error_printf(sd, "%s", "");
  std::va_list ap;
  va_start(ap, fmt);
  sim_io_error_vprintf(sd, fmt, ap);
  va_end(ap);
}
