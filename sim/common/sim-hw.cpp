// The device tree in the simulator: the device options, the module's init and uninstall hooks, the memory core's
// device accesses and the fatal, halt, trace and console services that devices use.
#include "sim/common/sim-hw.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "sim/common/hw-tree.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-options.h"
#include "sim/common/sim-utils.h"
#include "support/strings.h"

namespace {

enum hw_option : int {
  OPTION_HW_INFO = OPTION_START,
  OPTION_HW_TRACE,
  OPTION_HW_DEVICE,
  OPTION_HW_LIST,
  OPTION_HW_FILE,
};

constexpr int NO_ARG = OPTION_NO_ARGUMENT;
constexpr int REQ_ARG = OPTION_REQUIRED_ARGUMENT;
constexpr int OPT_ARG = OPTION_OPTIONAL_ARGUMENT;

// What names a device in a message: its path, else its name, else its family.
const char *device_identity(const device_node *me) {
  if (me == nullptr) return "device";
  for (const char *text : {me->path, me->name, me->family})
    if (text != nullptr && text[0] != '\0') return text;
  return "device";
}

std::string vformat(const char *fmt, std::va_list ap) {
  std::va_list copy;
  va_copy(copy, ap);
  const int length = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
  return text;
}

void print_to_console(void *sd, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  sim_io_console_vprintf(static_cast<simulator_state *>(sd), fmt, ap);
  va_end(ap);
}

// A printf-style printer bound to its first argument, for the tree's printer.
struct printer_binding {
  sim_hw_printer print;
  simulator_state *sd;
};

void print_bound(void *binding, const char *fmt, ...) {
  const auto &bound = *static_cast<const printer_binding *>(binding);
  std::va_list ap;
  va_start(ap, fmt);
  const std::string text = vformat(fmt, ap);
  va_end(ap);
  bound.print(bound.sd, "%s", text.c_str());
}

// An access that the memory core sends to a device that has no method for it fails as one to unmapped memory.
[[noreturn]] void halt_without_method(processor_state *cpu, sim_cia cia, const device_node *me, const char *method) {
  simulator_state *sd = cpu->owner;
  sim_io_error_printf(sd, "%s: no %s method\n", device_identity(me), method);
  sim_halt(sd, cpu, nullptr, static_cast<sim_address>(cia), SIM_STOPPED, SIMSIG_BUS);
}

void record_access(simulator_state *sd, processor_state *cpu, sim_cia cia) {
  if (sd->hw == nullptr) return;
  sd->hw->cpu = cpu;
  if (cpu != nullptr) sd->hw->cia = static_cast<sim_address>(cia);
}

// ---------------------------------------------------------------------------
// The device file.

// One physical line without its newline, kept up to the longest line a device line may be.
struct file_line {
  std::string text;
  bool too_long = false;
};

// A comment line: its first visible character is "#" or ";".
bool is_comment(const std::string &text) {
  const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
  return first != std::string::npos && (text[first] == '#' || text[first] == ';');
}

// Answers false at the end of the file. A line longer than a device line may be is read no further, so that
// no file (a device that never ends a line, say) makes the reading endless; only a comment is read to its end.
bool read_physical_line(std::FILE *file, file_line &line) {
  line.text.clear();
  line.too_long = false;
  int c;
  bool any = false;
  while ((c = std::getc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.text.size() < HW_LINE_SIZE) {
      line.text += static_cast<char>(c);
    } else if (!is_comment(line.text)) {
      line.too_long = true;
      break;
    }
  }
  return any;
}

// Empty lines, lines of white space and comment lines apply nothing.
bool applies_nothing(const file_line &line) {
  return (line.text.find_first_not_of(" \t\n\v\f\r") == std::string::npos && !line.too_long) ||
         is_comment(line.text);
}

// A line that ends with a backslash continues on the next line.
void join_continuations(std::FILE *file, file_line &line) {
  file_line next;
  while (!line.too_long && !line.text.empty() && line.text.back() == '\\') {
    line.text.pop_back();
    if (!read_physical_line(file, next)) break;
    line.text += next.text;
    line.too_long = next.too_long || line.text.size() >= HW_LINE_SIZE;
  }
}

// Each line applies relative to the device at which the line before it ended; the first from the root.
struct file_closer {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

int apply_device_file(simulator_state *sd, const char *name) {
  const std::unique_ptr<std::FILE, file_closer> file(std::fopen(name, "r"));
  if (file == nullptr) {
    std::perror(name);
    return 0;
  }
  device_node *current = sd->hw->tree;
  file_line line;
  while (read_physical_line(file.get(), line)) {
    if (applies_nothing(line)) continue;
    join_continuations(file.get(), line);
    // A line too long to apply is refused as the tree refuses it, without holding all of it.
    if (line.too_long) hw_fatal(current, "buffer overflow");
    const char *chp = line.text.c_str();
    while (char_is_space(*chp)) ++chp;
    current = hw_tree_apply_line(current, "%s", chp);
  }
  return 1;
}

int hw_trace_option(simulator_state *sd, const char *arg) {
  const std::string_view word = arg != nullptr ? arg : "on";
  if (word == "yes" || word == "on") {
    sd->hw->trace = 1;
    // Devices finished from now on trace.
    hw_tree_apply_line(sd->hw->tree, "/global-trace? true");
    return 1;
  }
  if (word == "no" || word == "off") {
    sd->hw->trace = 0;
    return 1;
  }
  sim_io_error_printf(sd, "Option --hw-trace ignored\n");
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The module.

const option_entry sim_hw_options[] = {
    {{"hw-info", NO_ARG, nullptr, OPTION_HW_INFO}, '\0', nullptr, "List configurable hw regions", sim_hw_option_handler,
     nullptr},
    {{"info-hw", NO_ARG, nullptr, OPTION_HW_INFO}, '\0', nullptr, nullptr, sim_hw_option_handler, nullptr},
    {{"hw-trace", OPT_ARG, nullptr, OPTION_HW_TRACE}, '\0', "on|off", "Trace all hardware devices",
     sim_hw_option_handler, nullptr},
    {{"trace-hw", OPT_ARG, nullptr, OPTION_HW_TRACE}, '\0', nullptr, nullptr, sim_hw_option_handler, nullptr},
    {{"hw-device", REQ_ARG, nullptr, OPTION_HW_DEVICE}, '\0', "DEVICE", "Add the specified device",
     sim_hw_option_handler, nullptr},
    {{"hw-list", NO_ARG, nullptr, OPTION_HW_LIST}, '\0', nullptr, "List the device tree", sim_hw_option_handler,
     nullptr},
    {{"hw-file", REQ_ARG, nullptr, OPTION_HW_FILE}, '\0', "FILE", "Add the devices listed in the file",
     sim_hw_option_handler, nullptr},
    {{nullptr, NO_ARG, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

int sim_hw_module_install(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-hw");
  sim_options_register_table(sd, nullptr, sim_hw_options);
  sim_module_add_uninstall(sd, sim_hw_module_uninstall);
  sim_module_add_init(sd, sim_hw_module_init);
  sd->hw = static_cast<sim_hw_data *>(zalloc_or_die(sizeof(sim_hw_data)));
  // The root exists before any option is parsed.
  sd->hw->tree = hw_tree_make_root(sd, "core");
  return 1;
}

// Finishing the tree attaches every device's registers to simulated memory.
int sim_hw_module_init(simulator_state *sd) {
  hw_tree_finish_all(sd->hw->tree);
  if (sd->hw->info) hw_tree_dump(sd->hw->tree, print_to_console, sd);
  return 1;
}

void sim_hw_module_uninstall(simulator_state *sd) {
  hw_tree_destroy(sd->hw->tree);
  std::free(sd->hw);
  sd->hw = nullptr;
}

int sim_hw_option_handler(simulator_state *sd, processor_state *, int opt, char *arg, int) {
  switch (opt) {
    case OPTION_HW_INFO: sd->hw->info = 1; return 1;
    case OPTION_HW_TRACE: return hw_trace_option(sd, arg);
    case OPTION_HW_DEVICE:
      // The argument is the line itself: a "%" in it is plain text.
      hw_tree_apply_line(sd->hw->tree, "%s", arg);
      return 1;
    case OPTION_HW_LIST: hw_tree_dump(sd->hw->tree, print_to_console, sd); return 1;
    case OPTION_HW_FILE: return apply_device_file(sd, arg);
    default: sim_io_error_printf(sd, "Unknown hw option %d\n", opt); return 0;
  }
}

device_node *sim_hw_apply_line(simulator_state *sd, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  device_node *current = hw_tree_apply_line_v(sd->hw->tree, fmt, ap);
  va_end(ap);
  return current;
}

void sim_hw_dump(simulator_state *sd, sim_hw_printer print) {
  printer_binding binding{print, sd};
  hw_tree_dump(sd->hw->tree, print_bound, &binding);
}

// ---------------------------------------------------------------------------
// Device accesses of the memory core.

unsigned sim_hw_cpu_read(processor_state *cpu, sim_cia cia, device_node *me, void *dest, int space, sim_address addr,
                         unsigned nr_bytes) {
  simulator_state *sd = cpu->owner;
  record_access(sd, cpu, cia);
  if (!hw_has_io_read(me)) halt_without_method(cpu, cia, me, "io-read");
  if (me->io_read(me, dest, space, addr, nr_bytes) != nr_bytes)
    engine_abort_run(sd, cpu, static_cast<sim_address>(cia), "broken CPU read");
  return nr_bytes;
}

unsigned sim_hw_cpu_write(processor_state *cpu, sim_cia cia, device_node *me, const void *source, int space,
                          sim_address addr, unsigned nr_bytes) {
  simulator_state *sd = cpu->owner;
  record_access(sd, cpu, cia);
  if (!hw_has_io_write(me)) halt_without_method(cpu, cia, me, "io-write");
  if (me->io_write(me, source, space, addr, nr_bytes) != nr_bytes)
    engine_abort_run(sd, cpu, static_cast<sim_address>(cia), "broken CPU write");
  return nr_bytes;
}

unsigned sim_hw_read(simulator_state *sd, device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes) {
  record_access(sd, nullptr, 0);
  if (!hw_has_io_read(me)) return 0;
  return me->io_read(me, dest, space, addr, nr_bytes);
}

unsigned sim_hw_write(simulator_state *sd, device_node *me, const void *source, int space, sim_address addr,
                      unsigned nr_bytes) {
  record_access(sd, nullptr, 0);
  if (!hw_has_io_write(me)) return 0;
  return me->io_write(me, source, space, addr, nr_bytes);
}

// ---------------------------------------------------------------------------
// Services to the devices.

// The device's text is an argument of the message, never part of its format.
void hw_vfatal(device_node *me, const char *fmt, std::va_list ap) {
  const std::string message = std::string(device_identity(me)) + ": " + vformat(fmt, ap);
  simulator_state *sd = me != nullptr ? me->system : nullptr;
  const sim_hw_data *hw = sd != nullptr ? sd->hw : nullptr;
  engine_abort_run(sd, hw != nullptr ? hw->cpu : nullptr, hw != nullptr ? hw->cia : 0, "%s", message.c_str());
}

void hw_fatal(device_node *me, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  hw_vfatal(me, fmt, ap);
}

void sim_hw_fatal(simulator_state *sd, processor_state *, device_node *me, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  if (me != nullptr) hw_vfatal(me, fmt, ap);
  engine_abort_run_va(sd, nullptr, 0, fmt, ap);
}

void hw_stop_run(device_node *me, stop_reason reason, int status) {
  const sim_hw_data *hw = me->system->hw;
  sim_halt(me->system, hw->cpu, nullptr, hw->cia, reason, status);
}

processor_state *hw_access_processor(device_node *me) { return me->system->hw->cpu; }

void hw_trace_line(device_node *me, const char *fmt, ...) {
  if (!hw_traced(me)) return;
  simulator_state *sd = me->system;
  sim_io_error_printf(sd, "%s: ", me->path);
  std::va_list ap;
  va_start(ap, fmt);
  sim_io_error_vprintf(sd, fmt, ap);
  va_end(ap);
  sim_io_error_printf(sd, "\n");
}

// The host answers "try again" (EAGAIN, 11) when input is not ready yet.
int hw_read_input(device_node *me, hw_input_reader reader, int fd, char *buf, int sizeof_buf) {
  simulator_state *sd = me->system;
  const int status = reader(sd, fd, buf, sizeof_buf);
  if (status > 0) return status;
  if (status == 0) return sizeof_buf == 0 ? 0 : HW_INPUT_EOF;
  return sd->callback->last_errno == 11 ? HW_INPUT_NOT_READY : HW_INPUT_EOF;
}
