// The glue devices: port levels exposed as registers ("glue"), and the AND, OR and XOR of input levels driven
// onto an output port ("glue-and", "glue-or", "glue-xor").
#include <cstring>
#include <span>

#include "sim/common/hw-device.h"
#include "sim/common/sim-endian.h"

namespace {

enum glue_type : int { glue_io = 1, glue_and = 2, glue_or = 4, glue_xor = 5 };

struct glue_device {
  glue_type type;
  int int_number;  // the first input port
  int *input;      // levels of the input ports
  int nr_inputs;
  unsigned sizeof_input;
  int space;
  sim_address address;  // the register block
  unsigned sizeof_output;
  int *output;  // the output registers
  int nr_outputs;
};

// Every glue device has ports int0 to int2047, inputs and outputs alike; its register block is aligned to, and
// holds at most, one register for each of them.
constexpr int GLUE_MAX_PORTS = 2048;
constexpr sim_address GLUE_BLOCK_ALIGNMENT = 8192;
constexpr unsigned GLUE_REGISTER_SIZE = 4;

constexpr device_port_descriptor glue_ports[] = {
    {"int", 0, GLUE_MAX_PORTS, port_dir_both},
    {nullptr, 0, 0, port_dir_both},
};

// The operator comes from the device's name, not its family.
struct glue_name {
  const char *name;
  glue_type type;
};
constexpr glue_name GLUE_TYPES[] = {
    {"glue", glue_io},
    {"glue-and", glue_and},
    {"glue-or", glue_or},
    {"glue-xor", glue_xor},
};

glue_device &glue_of(device_node *me) { return *static_cast<glue_device *>(me->data); }

// The register block: the first "reg" entry with a nonzero size.
void take_register_block(device_node *me, glue_device &glue) {
  device_node *bus = me->parent;
  reg_entry reg;
  unsigned index = 0;
  std::uint32_t size = 0;
  for (; hw_property_get_reg(me, "reg", index, &reg) != 0; ++index)
    if (bus->unit_size_to_attach_size(bus, &reg.size, &size, me) != 0) break;
  if (size == 0) hw_fatal(me, "at least one reg property size must be nonzero");
  if (size % GLUE_REGISTER_SIZE != 0) hw_fatal(me, "reg property size must be %ld aligned", long{GLUE_REGISTER_SIZE});
  if (size > GLUE_BLOCK_ALIGNMENT)
    hw_fatal(me, "reg property size must be at most %ld", static_cast<long>(GLUE_BLOCK_ALIGNMENT));
  bus->unit_address_to_attach_address(bus, &reg.address, &glue.space, &glue.address, me);
  if (glue.address % GLUE_BLOCK_ALIGNMENT != 0)
    hw_fatal(me, "reg property address must be %ld aligned", static_cast<long>(GLUE_BLOCK_ALIGNMENT));
  glue.sizeof_output = size;
  glue.nr_outputs = static_cast<int>(size / GLUE_REGISTER_SIZE);
}

// "interrupt-ranges": the first input port and the number of inputs.
void take_inputs(device_node *me, glue_device &glue) {
  const device_property *ranges = hw_property_lookup(me, "interrupt-ranges");
  if (ranges == nullptr) {
    glue.int_number = 0;
    glue.nr_inputs = glue.nr_outputs;
    return;
  }
  if (ranges->sizeof_array != 8) hw_fatal(me, "invalid interrupt-ranges property (incorrect size)");
  std::uint32_t cells[2];
  std::memcpy(cells, ranges->array, sizeof cells);
  glue.int_number = static_cast<int>(sim_endian_big_to_host_4(cells[0]));
  const std::uint32_t count = sim_endian_big_to_host_4(cells[1]);
  if (count > GLUE_MAX_PORTS) hw_fatal(me, "interrupt-ranges may name at most %d inputs", GLUE_MAX_PORTS);
  glue.nr_inputs = static_cast<int>(count);
}

glue_type type_of(device_node *me) {
  for (const glue_name &entry : GLUE_TYPES)
    if (std::strcmp(entry.name, me->name) == 0) return entry.type;
  hw_fatal(me, "unimplemented glue type");
}

// Registers are 4-byte words at multiples of 4, numbered from the block and repeating across the range.
int register_of(device_node *me, int space, sim_address addr, unsigned nr_bytes, const char *direction) {
  const glue_device &glue = glue_of(me);
  if (nr_bytes != GLUE_REGISTER_SIZE || addr % GLUE_REGISTER_SIZE != 0)
    hw_fatal(me, "missaligned %s access (%d:0x%lx:%d) not supported", direction, space,
             static_cast<unsigned long>(addr), static_cast<int>(nr_bytes));
  return static_cast<int>(((addr - glue.address) / GLUE_REGISTER_SIZE) % static_cast<unsigned>(glue.nr_outputs));
}

unsigned glue_io_read(device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes) {
  const glue_device &glue = glue_of(me);
  const int reg = register_of(me, space, addr, nr_bytes, "read");
  const std::uint32_t word = sim_endian_host_to_big_4(static_cast<std::uint32_t>(glue.output[reg]));
  std::memcpy(dest, &word, sizeof word);
  hw_trace_line(me, "read - port %d (0x%lx), level %d", reg, static_cast<unsigned long>(addr), glue.output[reg]);
  return nr_bytes;
}

// A write sets a register and drives the output port of its number with the value.
unsigned glue_io_write(device_node *me, const void *source, int space, sim_address addr, unsigned nr_bytes) {
  glue_device &glue = glue_of(me);
  const int reg = register_of(me, space, addr, nr_bytes, "write");
  std::uint32_t word;
  std::memcpy(&word, source, sizeof word);
  glue.output[reg] = static_cast<int>(sim_endian_big_to_host_4(word));
  hw_trace_line(me, "write - port %d (0x%lx), level %d", reg, static_cast<unsigned long>(addr), glue.output[reg]);
  hw_port_drive(me, reg, glue.output[reg]);
  return nr_bytes;
}

int combined_inputs(const glue_device &glue) {
  const std::span<const int> inputs(glue.input, static_cast<std::size_t>(glue.nr_inputs));
  int result = inputs[0];
  for (int level : inputs.subspan(1)) {
    switch (glue.type) {
      case glue_and: result &= level; break;
      case glue_or: result |= level; break;
      default: result ^= level; break;
    }
  }
  return result;
}

void glue_port_event(device_node *me, int my_port, device_node *, int, int level) {
  glue_device &glue = glue_of(me);
  if (my_port < glue.int_number || static_cast<long long>(my_port) >= static_cast<long long>(glue.int_number) + glue.nr_inputs)
    hw_fatal(me, "port %d outside of valid range", my_port);
  glue.input[my_port - glue.int_number] = level;
  switch (glue.type) {
    case glue_io: {
      // A plain glue device only shows the level in the register of the port.
      const int reg = static_cast<int>(static_cast<unsigned>(my_port) % static_cast<unsigned>(glue.nr_outputs));
      glue.output[reg] = level;
      hw_trace_line(me, "input - port %d (0x%lx), level %d", my_port,
                    static_cast<unsigned long>(glue.address + GLUE_REGISTER_SIZE * static_cast<unsigned>(reg)), level);
      break;
    }
    case glue_and:
    case glue_or:
    case glue_xor:
      glue.output[0] = combined_inputs(glue);
      hw_trace_line(me, "port %d, level %d arrived - output %d", my_port, level, glue.output[0]);
      hw_port_drive(me, 0, glue.output[0]);
      break;
    default: hw_fatal(me, "operator not implemented");
  }
}

}  // namespace

void glue_device_finish(device_node *me) {
  auto *glue = hw_alloc_record<glue_device>(me);
  me->data = glue;
  me->io_read = glue_io_read;
  me->io_write = glue_io_write;
  hw_port_set_table(me, glue_ports);
  hw_port_set_handler(me, glue_port_event);
  hw_attach_regs(me);
  if (hw_property_lookup(me, "reg") != nullptr) {
    take_register_block(me, *glue);
  } else {
    if (std::strcmp(me->name, "glue") == 0) hw_fatal(me, "Missing \"reg\" property");
    glue->sizeof_output = GLUE_REGISTER_SIZE;
    glue->nr_outputs = 1;
  }
  glue->output = static_cast<int *>(hw_alloc_zeroed(me, glue->sizeof_output));
  take_inputs(me, *glue);
  glue->sizeof_input = static_cast<unsigned>(glue->nr_inputs) * sizeof(int);
  glue->input = static_cast<int *>(hw_alloc_zeroed(me, glue->sizeof_input));
  glue->type = type_of(me);
  hw_trace_line(me, "int-number %d, nr_inputs %d, nr_outputs %d", glue->int_number, glue->nr_inputs,
                glue->nr_outputs);
}
