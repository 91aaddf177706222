// Simulated devices: the device node with its method slots, properties, ports, events, handles and instances.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "sim/common/sim-base.h"

// ---------------------------------------------------------------------------
// Unit addresses and sizes on a bus.

// A unit never holds more than four cells, so no bus may use more than four address or size cells.
inline constexpr int DEVICE_UNIT_MAX_CELLS = 4;

// Up to four 32-bit cells, most significant first. A value of fewer cells than the bus uses is right-aligned:
// the last cell in use is the least significant and the leading cells it does not fill are zero.
struct device_unit {
  int nr_cells;
  std::uint32_t cells[DEVICE_UNIT_MAX_CELLS];
  friend bool operator==(const device_unit &, const device_unit &) = default;
};

// ---------------------------------------------------------------------------
// Method slots. Every method takes the device first; the unit_* methods are called on the bus (the parent) of
// the device whose unit is coded.
using hw_io_read_method = unsigned (*)(device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes);
using hw_io_write_method = unsigned (*)(device_node *me, const void *source, int space, sim_address addr,
                                        unsigned nr_bytes);
using hw_dma_read_method = unsigned (*)(device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes);
using hw_dma_write_method = unsigned (*)(device_node *me, const void *source, int space, sim_address addr,
                                         unsigned nr_bytes, int violate_read_only);
using hw_attach_address_method = void (*)(device_node *me, int level, int space, sim_address addr,
                                          std::uint32_t nr_bytes, device_node *client);
using hw_detach_address_method = hw_attach_address_method;
using hw_ioctl_method = int (*)(device_node *me, int request, std::va_list ap);
using hw_unit_decode_method = int (*)(device_node *bus, const char *unit, device_unit *phys);
using hw_unit_encode_method = int (*)(device_node *bus, const device_unit *unit, char *buf, int sizeof_buf);
using hw_unit_address_to_attach_address_method = int (*)(device_node *bus, const device_unit *address, int *space,
                                                         sim_address *attach_address, device_node *client);
using hw_unit_size_to_attach_size_method = int (*)(device_node *bus, const device_unit *size,
                                                   std::uint32_t *nr_bytes, device_node *client);
using hw_delete_method = void (*)(device_node *me);
using hw_finish_method = void (*)(device_node *me);

struct device_property_entry;
struct device_port_data;
struct device_base_data;
struct device_allocation;
struct device_event;
struct device_handle_db;
struct device_instance_data;

// One node of the simulated device tree.
struct device_node {
  device_node *parent;  // null on the root
  device_node *sibling;
  device_node *child;
  const char *name;
  const char *family;
  const char *args;  // or null
  const char *path;
  void *data;          // the family's private record
  device_node *root;   // the topmost ancestor; null on the root itself
  simulator_state *system;
  device_unit unit_address;  // decoded by the parent at creation
  int nr_address_cells;      // cells of the children's addresses (fixed at finish)
  int nr_size_cells;         // cells of the children's sizes (fixed at finish)
  hw_io_read_method io_read;
  hw_io_write_method io_write;
  hw_dma_read_method dma_read;
  hw_dma_write_method dma_write;
  hw_attach_address_method attach_address;
  hw_detach_address_method detach_address;
  hw_ioctl_method ioctl;
  unsigned trace;  // nonzero when the device writes trace lines
  hw_unit_decode_method unit_decode;
  hw_unit_encode_method unit_encode;
  hw_unit_address_to_attach_address_method unit_address_to_attach_address;
  hw_unit_size_to_attach_size_method unit_size_to_attach_size;
  device_property_entry *properties;
  device_port_data *ports;
  device_base_data *base;
  device_allocation *allocations;  // newest first
  device_event *events;            // newest first
  device_handle_db *handles;       // the tree's, shared by every node
  device_instance_data *instances;
};

// ---------------------------------------------------------------------------
// Device families: a name and the finish routine that installs the family's methods and private record.
struct device_family {
  const char *name;
  hw_finish_method finish;
};

void core_device_finish(device_node *me);
void pal_device_finish(device_node *me);
void glue_device_finish(device_node *me);
void cfi_device_finish(device_node *me);

// ---------------------------------------------------------------------------
// Nodes (hw-base).
device_node *device_node_create(simulator_state *system, device_node *parent, const char *family, const char *name,
                                const char *unit, const char *args);
void device_node_finish(device_node *me);
int device_node_finished(const device_node *me);
void device_node_delete(device_node *me);
void hw_set_delete_method(device_node *me, hw_delete_method method);
const device_unit *hw_unit_of(const device_node *me);
void hw_attach_regs(device_node *me);
int hw_control(device_node *me, int request, ...);
// True when the io_read (io_write) slot holds a family's method rather than the default.
bool hw_has_io_read(const device_node *me);
bool hw_has_io_write(const device_node *me);

int generic_unit_decode(device_node *bus, const char *unit, device_unit *phys);
int generic_unit_encode(device_node *bus, const device_unit *unit, char *buf, int sizeof_buf);
int generic_unit_address_to_attach_address(device_node *bus, const device_unit *address, int *space,
                                           sim_address *attach_address, device_node *client);
int generic_unit_size_to_attach_size(device_node *bus, const device_unit *size, std::uint32_t *nr_bytes,
                                     device_node *client);

// The device's path; with no buffer, a copy in the device's allocation list.
const char *hw_full_name(device_node *me, char *buf, unsigned sizeof_buf);

// Blocks owned by one device, freed with it.
void *hw_alloc_zeroed(device_node *me, std::size_t size);
void *hw_alloc_block(device_node *me, std::size_t size);
char *hw_copy_text(device_node *me, const char *text);
void hw_release(device_node *me, void *block);
void hw_release_all(device_node *me);

template <typename T>
T *hw_alloc_record(device_node *me) {
  return static_cast<T *>(hw_alloc_zeroed(me, sizeof(T)));
}

// The C library's unsigned-long conversion in base 0 with a 32-bit result: white space, an optional sign, "0x"
// for hexadecimal and a leading 0 for octal; a negative value wraps, a value too large reads as 0xffffffff.
// `end` is the text when no digits were read.
std::uint32_t hw_parse_unsigned(const char *text, const char **end);

// ---------------------------------------------------------------------------
// Properties (hw-properties).
enum device_property_type : int {
  prop_array = 0,
  prop_boolean = 1,
  prop_integer = 2,
  prop_range_array = 3,
  prop_reg_array = 4,
  prop_string = 5,
  prop_string_array = 6,
};

enum disposition_kind : int { disposition_permanent = 0, disposition_temporary = 1 };

struct device_property {
  device_node *owner;
  const char *name;
  device_property_type type;
  unsigned sizeof_array;
  const void *array;  // cells big-endian; null when the size is 0
  const device_property *original;  // the property this one duplicates, or null
  disposition_kind disposition;
};

struct range_entry {
  device_unit child_address;
  device_unit parent_address;
  device_unit size;
};

struct reg_entry {
  device_unit address;
  device_unit size;
};

const device_property *hw_property_lookup(const device_node *me, const char *name);
const device_property *hw_property_next(const device_property *property);

void hw_property_add_array(device_node *me, const char *name, const void *array, unsigned sizeof_array);
void hw_property_set_array(device_node *me, const char *name, const void *array, int sizeof_array);
const device_property *hw_property_get_array(device_node *me, const char *name);
void hw_property_add_boolean(device_node *me, const char *name, int boolean);
int hw_property_get_boolean(device_node *me, const char *name);
void hw_property_add_integer(device_node *me, const char *name, std::int32_t integer);
std::int32_t hw_property_get_integer(device_node *me, const char *name);
int hw_property_get_integer_cell(device_node *me, const char *name, unsigned index, std::int32_t *cell);
void hw_property_add_ranges(device_node *me, const char *name, const range_entry *ranges, unsigned nr_ranges);
int hw_property_get_range(device_node *me, const char *name, unsigned index, range_entry *range);
void hw_property_add_regs(device_node *me, const char *name, const reg_entry *regs, unsigned nr_regs);
int hw_property_get_reg(device_node *me, const char *name, unsigned index, reg_entry *reg);
void hw_property_add_string(device_node *me, const char *name, const char *string);
const char *hw_property_get_string(device_node *me, const char *name);
void hw_property_add_strings(device_node *me, const char *name, const char *const *strings, unsigned nr_strings);
int hw_property_get_string_at(device_node *me, const char *name, unsigned index, const char **string);
void hw_property_add_copy(device_node *me, const char *name, const device_property *original);

// Cells of the entries of a range or reg array of the device, from the cell counts the devices have now.
unsigned nr_range_property_cells(const device_node *me, unsigned nr_ranges);
unsigned nr_reg_property_cells(const device_node *me, unsigned nr_regs);

// ---------------------------------------------------------------------------
// Ports and interrupt edges (hw-ports).
enum port_dir : int { port_dir_both = 0, port_dir_in = 1, port_dir_out = 2 };

// One entry of a port table: a single port, or with nr_ports above 0 the range name0, name1, ...
struct device_port_descriptor {
  const char *name;  // null ends the table
  int number;
  int nr_ports;
  port_dir direction;
};

using hw_port_event_method = void (*)(device_node *me, int my_port, device_node *source, int source_port,
                                      int level);
using hw_port_edge_visitor = void (*)(device_node *me, int my_port, device_node *dest, int dest_port, void *data);

void hw_port_data_create(device_node *me);
void hw_port_data_destroy(device_node *me);
void hw_port_set_table(device_node *me, const device_port_descriptor *ports);
void hw_port_set_handler(device_node *me, hw_port_event_method handler);
void hw_port_connect(device_node *me, int my_port, device_node *dest, int dest_port, disposition_kind disposition);
void hw_port_disconnect(device_node *me, int my_port, device_node *dest, int dest_port);
void hw_port_drive(device_node *me, int my_port, int level);
void hw_port_for_each_edge(device_node *me, hw_port_edge_visitor visitor, void *data);
int hw_port_decode(device_node *me, const char *port_name, port_dir direction);
int hw_port_encode(device_node *me, int port_number, char *buf, int sizeof_buf, port_dir direction);

// ---------------------------------------------------------------------------
// Timed events (hw-events).
using hw_event_callback = void (*)(device_node *me, void *data);

device_event *hw_event_after(device_node *me, std::int64_t delta_time, hw_event_callback callback, void *data);
device_event *hw_event_after_traced(device_node *me, std::int64_t delta_time, hw_event_callback callback, void *data,
                                    const char *fmt, ...) __attribute__((format(printf, 5, 6)));
device_event *hw_event_after_traced_v(device_node *me, std::int64_t delta_time, hw_event_callback callback,
                                      void *data, const char *fmt, std::va_list ap);
void hw_event_cancel(device_node *me, device_event *event);
std::int64_t hw_event_now(device_node *me);
std::int64_t hw_event_ticks_left(device_node *me, device_event *event);
void hw_event_cancel_all(device_node *me);
void hw_event_check_empty(device_node *me);

// ---------------------------------------------------------------------------
// Handles (hw-handles): small numbers for the devices and instances of one tree.
struct device_instance;

void hw_handle_db_attach(device_node *me);
void hw_handle_db_release(device_node *me);
void hw_handle_add_instance(device_node *me, device_instance *instance);
void hw_handle_add_device(device_node *me, device_node *device);
void hw_handle_remove_instance(device_node *me, device_instance *instance);
void hw_handle_remove_device(device_node *me, device_node *device);
device_instance *hw_handle_instance_of(device_node *me, int number);
device_node *hw_handle_device_of(device_node *me, int number);
int hw_handle_number_of_instance(device_node *me, const device_instance *instance);
int hw_handle_number_of_device(device_node *me, const device_node *device);

// ---------------------------------------------------------------------------
// Instances (hw-instances): opened views of a device with their own methods.
using hw_instance_read_method = int (*)(device_instance *instance, void *buf, unsigned len);
using hw_instance_write_method = int (*)(device_instance *instance, const void *buf, unsigned len);
using hw_instance_seek_method = int (*)(device_instance *instance, std::uint32_t position);
using hw_instance_finish_method = void (*)(device_node *me, device_instance *instance);

struct device_instance {
  void *data;
  const char *args;
  const char *path;
  device_node *owner;
  device_instance *sibling;  // the next instance of the owner
  device_instance *parent;
  device_instance *child_of_instance;
  hw_instance_read_method read;
  hw_instance_write_method write;
  hw_instance_seek_method seek;
};

void hw_instance_data_create(device_node *me);
void hw_instance_set_finish(device_node *me, hw_instance_finish_method finish);
device_instance *hw_instance_open(device_node *me, device_instance *parent, const char *path, const char *args);
[[noreturn]] void hw_instance_close(device_instance *instance);
[[noreturn]] void hw_instance_invoke(device_instance *instance, const char *method);

// ---------------------------------------------------------------------------
// Services of the simulator to its devices (sim-hw).

// The device path, ": " and the message; then the run stops with SIMSIG_ABRT, or outside a run the process
// ends after "Quit Simulator". Without a device there is no simulator to name, and the process aborts.
[[noreturn]] void hw_fatal(device_node *me, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void hw_vfatal(device_node *me, const char *fmt, std::va_list ap);
// Halts the run as the processor of the last device access.
[[noreturn]] void hw_stop_run(device_node *me, stop_reason reason, int status);
processor_state *hw_access_processor(device_node *me);
// "path: message" on the error console when the device traces.
void hw_trace_line(device_node *me, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
inline bool hw_traced(const device_node *me) { return me->trace != 0; }

inline constexpr int HW_INPUT_EOF = -1;
inline constexpr int HW_INPUT_NOT_READY = -2;
using hw_input_reader = int (*)(simulator_state *sd, int fd, char *buf, int len);
int hw_read_input(device_node *me, hw_input_reader reader, int fd, char *buf, int sizeof_buf);
