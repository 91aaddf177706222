// Device nodes: the family list, creating, finishing and deleting nodes, default methods, unit addresses, paths
// and the per-device allocation lists.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/common/hw-device.h"
#include "sim/common/sim-utils.h"
#include "support/strings.h"

struct device_allocation {
  void *block;
  device_allocation *next;
};

struct device_base_data {
  int finished;
  const device_family *family;
  hw_delete_method delete_method;
};

namespace {

constexpr unsigned PATH_SIZE = 1024;

// ---------------------------------------------------------------------------
// The families, one table per device model; a name found in a later table replaces an earlier one.
constexpr device_family cfi_families[] = {{"cfi", cfi_device_finish}, {nullptr, nullptr}};
constexpr device_family core_families[] = {{"core", core_device_finish}, {nullptr, nullptr}};
constexpr device_family pal_families[] = {{"pal", pal_device_finish}, {nullptr, nullptr}};
// Every glue variant shares one finish routine, which picks its operator from the device's name.
constexpr device_family glue_families[] = {
    {"glue", glue_device_finish},     {"glue-and", glue_device_finish}, {"glue-nand", glue_device_finish},
    {"glue-or", glue_device_finish},  {"glue-xor", glue_device_finish}, {"glue-nor", glue_device_finish},
    {"glue-not", glue_device_finish}, {nullptr, nullptr},
};
constexpr const device_family *device_family_list[] = {cfi_families, core_families, pal_families, glue_families};

const device_family *find_family(const char *name) {
  const device_family *found = nullptr;
  for (const device_family *table : device_family_list)
    for (const device_family *entry = table; entry->name != nullptr; ++entry)
      if (std::strcmp(entry->name, name) == 0) found = entry;
  return found;
}

// ---------------------------------------------------------------------------
// Default methods.

unsigned default_io_read(device_node *me, void *, int, sim_address, unsigned) { hw_fatal(me, "no io-read method"); }

unsigned default_io_write(device_node *me, const void *, int, sim_address, unsigned) {
  hw_fatal(me, "no io-write method");
}

unsigned passthrough_dma_read(device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes) {
  if (me->parent == nullptr) hw_fatal(me, "no parent dma-read method");
  return me->parent->dma_read(me->parent, dest, space, addr, nr_bytes);
}

unsigned passthrough_dma_write(device_node *me, const void *source, int space, sim_address addr, unsigned nr_bytes,
                               int violate_read_only) {
  if (me->parent == nullptr) hw_fatal(me, "no parent dma-write method");
  return me->parent->dma_write(me->parent, source, space, addr, nr_bytes, violate_read_only);
}

// Address requests climb the tree until a device that maps addresses (the root core) takes them.
void passthrough_attach_address(device_node *me, int level, int space, sim_address addr, std::uint32_t nr_bytes,
                                device_node *client) {
  if (me->parent == nullptr) hw_fatal(client, "hw_attach_address: no parent attach method");
  me->parent->attach_address(me->parent, level, space, addr, nr_bytes, client);
}

void passthrough_detach_address(device_node *me, int level, int space, sim_address addr, std::uint32_t nr_bytes,
                                device_node *client) {
  if (me->parent == nullptr) hw_fatal(client, "hw_attach_address: no parent attach method");
  me->parent->detach_address(me->parent, level, space, addr, nr_bytes, client);
}

// No family takes control requests.
int no_ioctl(device_node *me, int, std::va_list) { hw_fatal(me, "no ioctl method"); }

void delete_nothing(device_node *) {}

void install_default_methods(device_node *me) {
  me->io_read = default_io_read;
  me->io_write = default_io_write;
  me->dma_read = passthrough_dma_read;
  me->dma_write = passthrough_dma_write;
  me->attach_address = passthrough_attach_address;
  me->detach_address = passthrough_detach_address;
  me->ioctl = no_ioctl;
  me->unit_decode = generic_unit_decode;
  me->unit_encode = generic_unit_encode;
  me->unit_address_to_attach_address = generic_unit_address_to_attach_address;
  me->unit_size_to_attach_size = generic_unit_size_to_attach_size;
}

// ---------------------------------------------------------------------------
// Finishing.

// A cell count from the device's own property: the unit of an address or size holds at most four cells.
int cell_count(device_node *me, const char *name, int fallback) {
  if (hw_property_lookup(me, name) == nullptr) return fallback;
  const std::int32_t count = hw_property_get_integer(me, name);
  if (count < 0 || count > DEVICE_UNIT_MAX_CELLS)
    hw_fatal(me, "\"%s\" must be from 0 to %d, not %d", name, DEVICE_UNIT_MAX_CELLS, static_cast<int>(count));
  return count;
}

// A device traces when its own "trace?" says so, or else when the root's "global-trace?" is true.
unsigned trace_flag(device_node *me) {
  if (hw_property_lookup(me, "trace?") != nullptr) return hw_property_get_boolean(me, "trace?") != 0;
  if (me->trace == 0 && me->root != nullptr && hw_property_lookup(me->root, "global-trace?") != nullptr &&
      hw_property_get_boolean(me->root, "global-trace?"))
    return 1;
  return me->trace;
}

// The path of a child of `bus`: the bus's path (empty for the root), "/", the name and "@" with the unit text
// when the bus encodes one. Answers false when it does not fit.
bool format_path(device_node *bus, const char *name, const device_unit &unit, std::array<char, PATH_SIZE> &out) {
  const char *above = bus->parent != nullptr ? bus->path : "";
  char unit_text[PATH_SIZE - 1];
  const int unit_length = bus->unit_encode(bus, &unit, unit_text, sizeof unit_text);
  const std::size_t length = std::strlen(above) + 1 + std::strlen(name) +
                             (unit_length > 0 ? 1 + static_cast<std::size_t>(unit_length) : 0);
  if (length >= out.size()) return false;
  std::string text = std::string(above) + "/" + name;
  if (unit_length > 0) text += std::string("@") + unit_text;
  std::memcpy(out.data(), text.c_str(), text.size() + 1);
  return true;
}

void unlink_from_parent(device_node *me) {
  device_node **link = &me->parent->child;
  while (*link != nullptr && *link != me) link = &(*link)->sibling;
  if (*link == me) *link = me->sibling;
  me->parent = nullptr;
  me->sibling = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creating, finishing and deleting.

device_node *device_node_create(simulator_state *system, device_node *parent, const char *family, const char *name,
                                const char *unit, const char *args) {
  simulator_state *owner = system != nullptr ? system : parent != nullptr ? parent->system : nullptr;
  if (owner == nullptr) hw_fatal(nullptr, "No system found");
  // Everything that can be refused is settled before the node exists, so that a refused line leaves the tree
  // as it was.
  const device_family *found = find_family(family);
  if (found == nullptr) hw_fatal(parent, "Unknown device `%s'", family);
  device_unit unit_address{};
  std::array<char, PATH_SIZE> path;
  if (parent != nullptr) {
    // A unit text that does not decode is no error: the node keeps what the decoder left.
    parent->unit_decode(parent, unit, &unit_address);
    if (!format_path(parent, name, unit_address, path)) {
      device_node unmade{};  // the error names the device that was to be made
      unmade.name = name;
      unmade.system = owner;
      hw_fatal(&unmade, "buffer overflow");
    }
  }

  auto *me = static_cast<device_node *>(zalloc_or_die(sizeof(device_node)));
  me->system = owner;
  me->family = hw_copy_text(me, family);
  me->name = hw_copy_text(me, name);
  me->args = hw_copy_text(me, args);
  me->unit_address = unit_address;
  me->path = parent != nullptr ? hw_copy_text(me, path.data()) : "/";
  me->base = hw_alloc_record<device_base_data>(me);
  me->base->family = found;
  me->base->delete_method = delete_nothing;
  install_default_methods(me);
  hw_port_data_create(me);
  hw_event_check_empty(me);
  if (parent != nullptr) {
    me->parent = parent;
    me->root = parent->root != nullptr ? parent->root : parent;
    device_node **last = &parent->child;
    while (*last != nullptr) last = &(*last)->sibling;
    *last = me;
  }
  hw_handle_db_attach(me);
  hw_instance_data_create(me);
  return me;
}

void device_node_finish(device_node *me) {
  if (me->base->finished) hw_fatal(me, "Attempt to finish finished device");
  const int address_cells = cell_count(me, "#address-cells", 2);
  const int size_cells = cell_count(me, "#size-cells", 1);
  me->nr_address_cells = address_cells;
  me->nr_size_cells = size_cells;
  me->trace = trace_flag(me);
  me->base->family->finish(me);
  me->base->finished = 1;
}

int device_node_finished(const device_node *me) { return me->base->finished; }

// The tree deletes bottom-up; a device with children is refused before anything of it is undone.
void device_node_delete(device_node *me) {
  if (me->child != nullptr) hw_fatal(me, "attempt to delete device with children");
  me->base->delete_method(me);
  hw_event_cancel_all(me);
  hw_port_data_destroy(me);
  if (me->parent != nullptr) unlink_from_parent(me);
  if (me->sibling != nullptr) hw_fatal(me, "attempt to delete device with siblings");
  if (me->root == nullptr) hw_handle_db_release(me);
  hw_release_all(me);
  std::free(me);
}

void hw_set_delete_method(device_node *me, hw_delete_method method) { me->base->delete_method = method; }

const device_unit *hw_unit_of(const device_node *me) { return &me->unit_address; }

bool hw_has_io_read(const device_node *me) { return me->io_read != default_io_read; }
bool hw_has_io_write(const device_node *me) { return me->io_write != default_io_write; }

int hw_control(device_node *me, int request, ...) {
  std::va_list ap;
  va_start(ap, request);
  const int status = me->ioctl(me, request, ap);
  va_end(ap);
  return status;
}

// ---------------------------------------------------------------------------
// Unit addresses.

std::uint32_t hw_parse_unsigned(const char *text, const char **end) {
  const char *pos = text;
  while (char_is_space(*pos)) ++pos;
  bool negative = false;
  if (*pos == '+' || *pos == '-') negative = *pos++ == '-';
  unsigned base = 10;
  if (pos[0] == '0' && (pos[1] == 'x' || pos[1] == 'X') && hex_value_table[static_cast<unsigned char>(pos[2])] < 16) {
    base = 16;
    pos += 2;
  } else if (pos[0] == '0') {
    base = 8;
  }
  const char *digits = pos;
  std::uint64_t value = 0;
  bool too_large = false;
  for (unsigned d; (d = hex_value_table[static_cast<unsigned char>(*pos)]) < base; ++pos) {
    value = value * base + d;
    if (value > 0xffffffffu) {
      too_large = true;
      value = 0xffffffffu;
    }
  }
  if (pos == digits) {
    *end = text;
    return 0;
  }
  *end = pos;
  if (too_large) return 0xffffffffu;
  return negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value)) : static_cast<std::uint32_t>(value);
}

// Moves the `filled` leading cells of a unit of `nr_cells` to its end and zeroes the cells before them.
static void right_align(device_unit *unit, int filled, int nr_cells) {
  const int shift = nr_cells - filled;
  for (int i = filled - 1; i >= 0; --i) unit->cells[i + shift] = unit->cells[i];
  for (int i = 0; i < shift; ++i) unit->cells[i] = 0;
  unit->nr_cells = nr_cells;
}

int generic_unit_decode(device_node *bus, const char *unit, device_unit *phys) {
  *phys = {};
  if (unit == nullptr) return 0;
  const int max = bus->nr_address_cells;
  int filled = 0;
  for (const char *pos = unit;;) {
    const char *end;
    const std::uint32_t value = hw_parse_unsigned(pos, &end);
    if (end == pos || filled >= max) return -1;
    phys->cells[filled++] = value;
    if (*end == '\0' || char_is_space(*end)) break;
    if (*end != ',') return -1;
    pos = end + 1;
  }
  right_align(phys, filled, max);
  return max;
}

int generic_unit_encode(device_node *, const device_unit *unit, char *buf, int sizeof_buf) {
  char text[DEVICE_UNIT_MAX_CELLS * 11 + 1];
  int length = 0;
  if (unit->nr_cells > 0) {
    int first = 0;
    while (first < unit->nr_cells - 1 && unit->cells[first] == 0) ++first;
    for (int i = first; i < unit->nr_cells; ++i) {
      const unsigned long cell = unit->cells[i];
      length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                              cell < 10 ? "%s%ld" : "%s0x%lx", i == first ? "" : ",", cell);
    }
  }
  text[length] = '\0';
  if (length >= sizeof_buf) hw_fatal(nullptr, "generic_unit_encode - buffer overflow\n");
  std::memcpy(buf, text, static_cast<std::size_t>(length) + 1);
  return length;
}

// The simulator's addresses and sizes are 32 bits wide: only the last cell may be nonzero (and, for an
// address, the cell before it, which names the address space).
int generic_unit_address_to_attach_address(device_node *bus, const device_unit *address, int *space,
                                           sim_address *attach_address, device_node *) {
  for (int i = 0; i < address->nr_cells - 2; ++i)
    if (address->cells[i] != 0) hw_fatal(bus, "Only 32bit addresses supported");
  *space = address->nr_cells >= 2 ? static_cast<int>(address->cells[address->nr_cells - 2]) : 0;
  *attach_address = address->nr_cells >= 1 ? address->cells[address->nr_cells - 1] : 0;
  return 1;
}

int generic_unit_size_to_attach_size(device_node *bus, const device_unit *size, std::uint32_t *nr_bytes,
                                     device_node *) {
  for (int i = 0; i < size->nr_cells - 1; ++i)
    if (size->cells[i] != 0) hw_fatal(bus, "Only 32bit sizes supported");
  *nr_bytes = size->nr_cells >= 1 ? size->cells[size->nr_cells - 1] : 0;
  return static_cast<int>(*nr_bytes);
}

// ---------------------------------------------------------------------------
// Paths.

const char *hw_full_name(device_node *me, char *buf, unsigned sizeof_buf) {
  std::array<char, PATH_SIZE> text;
  if (me->parent == nullptr)
    text[0] = '\0';
  else if (!format_path(me->parent, me->name, me->unit_address, text))
    hw_fatal(me, "buffer overflow");
  if (buf == nullptr) return hw_copy_text(me, text.data());
  if (std::strlen(text.data()) >= sizeof_buf) hw_fatal(me, "buffer overflow");
  std::strcpy(buf, text.data());
  return buf;
}

// ---------------------------------------------------------------------------
// Attaching a device's address ranges.

void hw_attach_regs(device_node *me) {
  device_node *bus = me->parent;
  if (bus == nullptr) return;
  // "attach-addresses", when present, replaces every other list of ranges.
  for (const char *name : {"attach-addresses", "assigned-addresses", "reg", "alternate-reg"}) {
    if (hw_property_lookup(me, name) == nullptr) continue;
    reg_entry reg;
    for (unsigned i = 0; hw_property_get_reg(me, name, i, &reg) != 0; ++i) {
      int space;
      sim_address address;
      std::uint32_t size;
      if (!bus->unit_address_to_attach_address(bus, &reg.address, &space, &address, me)) continue;
      if (!bus->unit_size_to_attach_size(bus, &reg.size, &size, me)) continue;
      bus->attach_address(bus, 0, space, address, size, me);
    }
    if (std::strcmp(name, "attach-addresses") == 0) break;
  }
}

// ---------------------------------------------------------------------------
// Allocation lists.

void *hw_alloc_zeroed(device_node *me, std::size_t size) {
  auto *entry = static_cast<device_allocation *>(zalloc_or_die(sizeof(device_allocation)));
  entry->block = zalloc_or_die(size);
  entry->next = me->allocations;
  me->allocations = entry;
  return entry->block;
}

void *hw_alloc_block(device_node *me, std::size_t size) { return hw_alloc_zeroed(me, size); }

char *hw_copy_text(device_node *me, const char *text) {
  if (text == nullptr) return nullptr;
  const std::size_t length = std::strlen(text);
  auto *copy = static_cast<char *>(hw_alloc_zeroed(me, length + 1));
  std::memcpy(copy, text, length);
  return copy;
}

void hw_release(device_node *me, void *block) {
  device_allocation **link = &me->allocations;
  while (*link != nullptr && (*link)->block != block) link = &(*link)->next;
  if (*link == nullptr) hw_fatal(me, "free of memory not belonging to a device");
  device_allocation *entry = *link;
  *link = entry->next;
  std::free(entry->block);
  std::free(entry);
}

void hw_release_all(device_node *me) {
  while (device_allocation *entry = me->allocations) {
    me->allocations = entry->next;
    std::free(entry->block);
    std::free(entry);
  }
}
