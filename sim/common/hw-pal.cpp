// The pal device: a register block with a console byte port, processor information, an exit register, an
// interrupt trigger, a one-shot countdown and a periodic timer.
#include <cstring>
#include <span>

#include "sim/common/hw-device.h"
#include "sim/common/hw-tree.h"
#include "sim/common/sim-endian.h"
#include "sim/common/sim-io.h"

namespace {

// A countdown or timer: it counts ticks of simulated time from its last write (or, periodic, its last expiry).
struct pal_counter {
  device_event *event;  // the pending expiry, or null
  std::int64_t start;
  std::uint32_t value;  // the last value written; 0 when stopped
  bool periodic;
};

struct pal_device {
  std::uint8_t input_byte;
  std::uint8_t input_status;  // 1 when the input byte is valid
  std::uint8_t output_byte;
  std::uint8_t output_status;
  pal_counter countdown;
  pal_counter timer;
  device_node *client;  // the last device that asked the pal to attach an address
  hw_input_reader reader;
};

// The output ports: the countdown's and the timer's expiries, and the interrupt the program raises.
enum pal_port : int { COUNTDOWN_PORT = 0, TIMER_PORT = 1, INT_PORT = 2 };

constexpr device_port_descriptor pal_ports[] = {
    {"countdown", COUNTDOWN_PORT, 0, port_dir_out},
    {"timer", TIMER_PORT, 0, port_dir_out},
    {"int", INT_PORT, 1, port_dir_out},
    {nullptr, 0, 0, port_dir_both},
};

// The block repeats every 64 bytes of its range.
constexpr sim_address PAL_REGISTER_MASK = 0x3f;

pal_device &pal_of(device_node *me) { return *static_cast<pal_device *>(me->data); }

// ---------------------------------------------------------------------------
// Counters.

std::uint32_t counter_remaining(device_node *me, const pal_counter &counter) {
  if (counter.value == 0) return 0;
  return static_cast<std::uint32_t>(counter.start + counter.value - hw_event_now(me));
}

void counter_expired(device_node *me, void *data);

void counter_arm(device_node *me, pal_counter &counter) {
  counter.event = hw_event_after(me, counter.value, counter_expired, &counter);
}

void counter_expired(device_node *me, void *data) {
  auto &counter = *static_cast<pal_counter *>(data);
  counter.event = nullptr;
  if (counter.periodic) {
    hw_trace_line(me, "timer expired");
    counter.start = hw_event_now(me);
    hw_port_drive(me, TIMER_PORT, 1);
    counter_arm(me, counter);
  } else {
    hw_trace_line(me, "countdown expired");
    counter.value = 0;
    hw_port_drive(me, COUNTDOWN_PORT, 1);
  }
}

std::uint32_t big_word(std::span<const std::uint8_t> bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes.data(), 4);
  return sim_endian_big_to_host_4(word);
}

void put_big_word(std::span<std::uint8_t> bytes, std::uint32_t value) {
  const std::uint32_t word = sim_endian_host_to_big_4(value);
  std::memcpy(bytes.data(), &word, 4);
}

void check_counter_size(device_node *me, const char *name, std::size_t size, const char *direction) {
  if (size != 4) hw_fatal(me, "%s - bad %s size must be 4 bytes", name, direction);
}

void counter_write(device_node *me, pal_counter &counter, const char *name, std::span<const std::uint8_t> source) {
  check_counter_size(me, name, source.size(), "write");
  if (counter.event != nullptr) {
    hw_event_cancel(me, counter.event);
    counter.event = nullptr;
  }
  counter.value = big_word(source);
  counter.start = hw_event_now(me);
  hw_trace_line(me, "write - %s %ld", name, static_cast<long>(counter.value));
  if (counter.value > 0) counter_arm(me, counter);
}

void counter_read(device_node *me, const char *name, std::uint32_t value, std::span<std::uint8_t> dest) {
  check_counter_size(me, name, dest.size(), "read");
  hw_trace_line(me, "read - %s %ld", name, static_cast<long>(value));
  put_big_word(dest, value);
}

// ---------------------------------------------------------------------------
// Registers. A read starts from zeros; a byte register's value is the first byte.

struct pal_register;
using register_reader = void (*)(device_node *me, pal_device &pal, const pal_register &reg, std::span<std::uint8_t> dest);
using register_writer = void (*)(device_node *me, pal_device &pal, const pal_register &reg,
                                 std::span<const std::uint8_t> source);

struct pal_register {
  sim_address offset;
  const char *name;
  register_reader read;   // null: reads as zeros
  register_writer write;  // null: writes are ignored
  std::uint8_t pal_device::*byte;  // the byte a plain byte register holds
  pal_counter pal_device::*counter;
};

void read_byte_value(device_node *me, const pal_register &reg, std::span<std::uint8_t> dest, int value) {
  hw_trace_line(me, "read - %s %d\n", reg.name, value);
  dest[0] = static_cast<std::uint8_t>(value);
}

void read_byte(device_node *me, pal_device &pal, const pal_register &reg, std::span<std::uint8_t> dest) {
  read_byte_value(me, reg, dest, pal.*reg.byte);
}

void write_byte(device_node *me, pal_device &pal, const pal_register &reg, std::span<const std::uint8_t> source) {
  pal.*reg.byte = source[0];
  hw_trace_line(me, "write - %s %d\n", reg.name, pal.*reg.byte);
}

void write_reset(device_node *me, pal_device &, const pal_register &, std::span<const std::uint8_t> source) {
  hw_stop_run(me, SIM_EXITED, source[0]);
}

void read_cpu_nr(device_node *me, pal_device &, const pal_register &reg, std::span<std::uint8_t> dest) {
  // Processor 0 is the only one: an access without a processor reads as one of it.
  const processor_state *cpu = hw_access_processor(me);
  read_byte_value(me, reg, dest, cpu != nullptr ? cpu->index : 0);
}

// The level of the second byte (0 when only one is written) on interrupt port 2 + the first byte.
void write_int(device_node *me, pal_device &, const pal_register &, std::span<const std::uint8_t> source) {
  hw_port_drive(me, INT_PORT + source[0], source.size() > 1 ? source[1] : 0);
}

void read_nr_cpu(device_node *me, pal_device &, const pal_register &reg, std::span<std::uint8_t> dest) {
  static constexpr const char *SMP_PROPERTY = "/openprom/options/smp";
  if (hw_tree_lookup_property(me, SMP_PROPERTY) != nullptr) {
    read_byte_value(me, reg, dest, hw_tree_lookup_integer(me, SMP_PROPERTY));
  } else {
    hw_trace_line(me, "read - nr-cpu %d (not defined)\n", 1);
    dest[0] = 1;
  }
}

// Reading the status polls the console for one byte.
void read_input_status(device_node *me, pal_device &pal, const pal_register &reg, std::span<std::uint8_t> dest) {
  char byte;
  if (hw_read_input(me, pal.reader, 0, &byte, 1) > 0) {
    pal.input_byte = static_cast<std::uint8_t>(byte);
    pal.input_status = 1;
  } else {
    pal.input_byte = 0;
    pal.input_status = 0;
  }
  read_byte(me, pal, reg, dest);
}

void write_output_fifo(device_node *me, pal_device &pal, const pal_register &reg,
                       std::span<const std::uint8_t> source) {
  const char byte = static_cast<char>(source[0]);
  sim_io_write_stdout(me->system, &byte, 1);
  pal.output_status = 1;
  write_byte(me, pal, reg, source);
}

void read_counter(device_node *me, pal_device &pal, const pal_register &reg, std::span<std::uint8_t> dest) {
  counter_read(me, reg.name, (pal.*reg.counter).value, dest);
}

void read_counter_value(device_node *me, pal_device &pal, const pal_register &reg, std::span<std::uint8_t> dest) {
  counter_read(me, reg.name, counter_remaining(me, pal.*reg.counter), dest);
}

void write_counter(device_node *me, pal_device &pal, const pal_register &reg, std::span<const std::uint8_t> source) {
  counter_write(me, pal.*reg.counter, reg.name, source);
}

constexpr pal_register PAL_REGISTERS[] = {
    // A write ends the run with its byte as the exit status.
    {0, "reset", nullptr, write_reset, nullptr, nullptr},
    {4, "cpu-nr", read_cpu_nr, nullptr, nullptr, nullptr},
    {8, "int", nullptr, write_int, nullptr, nullptr},
    {10, "nr-cpu", read_nr_cpu, nullptr, nullptr, nullptr},
    {16, "input-fifo", read_byte, write_byte, &pal_device::input_byte, nullptr},
    {20, "input-status", read_input_status, write_byte, &pal_device::input_status, nullptr},
    // A write goes to the console.
    {24, "output-fifo", read_byte, write_output_fifo, &pal_device::output_byte, nullptr},
    {26, "output-status", read_byte, write_byte, &pal_device::output_status, nullptr},
    // The counters: 32-bit, big-endian.
    {32, "countdown", read_counter, write_counter, nullptr, &pal_device::countdown},
    {36, "countdown-value", read_counter_value, nullptr, nullptr, &pal_device::countdown},
    {40, "timer", read_counter, write_counter, nullptr, &pal_device::timer},
    {44, "timer-value", read_counter_value, nullptr, nullptr, &pal_device::timer},
};

const pal_register *find_register(sim_address addr) {
  for (const pal_register &reg : PAL_REGISTERS)
    if (reg.offset == (addr & PAL_REGISTER_MASK)) return &reg;
  return nullptr;
}

unsigned pal_io_read(device_node *me, void *dest, int, sim_address addr, unsigned nr_bytes) {
  const std::span<std::uint8_t> bytes(static_cast<std::uint8_t *>(dest), nr_bytes);
  std::memset(bytes.data(), 0, bytes.size());
  const pal_register *reg = find_register(addr);
  if (reg != nullptr && reg->read != nullptr && !bytes.empty())
    reg->read(me, pal_of(me), *reg, bytes);
  else
    hw_trace_line(me, "read - ???\n");
  return nr_bytes;
}

unsigned pal_io_write(device_node *me, const void *source, int, sim_address addr, unsigned nr_bytes) {
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t *>(source), nr_bytes);
  const pal_register *reg = find_register(addr);
  if (reg != nullptr && reg->write != nullptr && !bytes.empty()) reg->write(me, pal_of(me), *reg, bytes);
  return nr_bytes;
}

// Devices placed below a pal are not mapped: the pal only remembers who asked.
void pal_attach_address(device_node *me, int, int, sim_address, std::uint32_t, device_node *client) {
  pal_of(me).client = client;
}

}  // namespace

void pal_device_finish(device_node *me) {
  auto *pal = hw_alloc_record<pal_device>(me);
  pal->output_status = 1;
  pal->timer.periodic = true;
  // Console input: "poll?" would select the polling read, which on this host is the same read.
  pal->reader = sim_io_read_fd;
  me->data = pal;
  me->attach_address = pal_attach_address;
  me->io_read = pal_io_read;
  me->io_write = pal_io_write;
  hw_port_set_table(me, pal_ports);
  hw_attach_regs(me);
}
