// Device ports: the port table of a device, the edges from its output ports, driving levels along them, and
// port names and numbers.
#include <cstdio>
#include <cstring>

#include "sim/common/hw-device.h"
#include "support/strings.h"

// Keeps each device's wiring: a table that gives its ports names and number ranges, a list of
// edges from its own ports to ports of other devices, and one handler for levels that arrive.
// hw_port_data_create has to run before the other calls that use me->ports. hw_port_drive walks
// the driver's edges and calls each destination's handler directly, so a handler that drives
// further ports nests inside the first drive; drive_depth, shared by all devices, bounds that
// nesting. Decode and encode translate between port text and numbers through the table alone,
// without looking at the edges.
struct device_port_edge {
  int my_port;
  device_node *dest;
  int dest_port;
  device_port_edge *next;
  disposition_kind disposition;
};

struct device_port_data {
  hw_port_event_method to_port_event;
  const device_port_descriptor *ports;
  device_port_edge *edges;  // newest first
};

namespace {

// Just the terminating row, so lookups in a device without a table of its own end at once instead
// of following a null pointer.
constexpr device_port_descriptor no_ports[] = {{nullptr, 0, 0, port_dir_both}};

void default_port_event(device_node *me, int, device_node *, int, int) { hw_fatal(me, "no port method"); }

bool direction_matches(const device_port_descriptor &port, port_dir direction) {
  return port.direction == port_dir_both || port.direction == direction;
}

bool in_range(const device_port_descriptor &port, int number) {
  // The range is half open: number 2 with nr_ports 3 accepts 2, 3 and 4. The sum is taken in long
  // long so that a range near the top of int cannot overflow.
  return number >= port.number && static_cast<long long>(number) < static_cast<long long>(port.number) + port.nr_ports;
}

// A level driven onto a port may ripple through the devices wired to it; edges that lead back to where they
// started would ripple for ever, so a ripple deeper than this ends the run instead.
constexpr int MAX_DRIVE_DEPTH = 256;
int drive_depth = 0;

// Ties the depth count to a scope, so that each way out of hw_port_drive, an exception included,
// takes back its own increment.
struct drive_nesting {
  drive_nesting() { ++drive_depth; }
  ~drive_nesting() { --drive_depth; }
};

}  // namespace

void hw_port_data_create(device_node *me) {
  me->ports = hw_alloc_record<device_port_data>(me);
  me->ports->to_port_event = default_port_event;
  me->ports->ports = no_ports;
}

void hw_port_data_destroy(device_node *me) {
  if (me->ports == nullptr) return;
  hw_release(me, me->ports);
  me->ports = nullptr;
}

// Keeps the pointer, not a copy: the table must outlive its use by the device and end with a row
// whose name is null.
void hw_port_set_table(device_node *me, const device_port_descriptor *ports) { me->ports->ports = ports; }

void hw_port_set_handler(device_node *me, hw_port_event_method handler) { me->ports->to_port_event = handler; }

// Duplicates are not filtered out: an edge connected twice delivers each level twice.
void hw_port_connect(device_node *me, int my_port, device_node *dest, int dest_port, disposition_kind disposition) {
  auto *edge = hw_alloc_record<device_port_edge>(me);
  edge->my_port = my_port;
  edge->dest = dest;
  edge->dest_port = dest_port;
  edge->disposition = disposition;
  edge->next = me->ports->edges;
  me->ports->edges = edge;
}

void hw_port_disconnect(device_node *me, int my_port, device_node *dest, int dest_port) {
  // Walks the links rather than the edges, so the head of the list is unlinked in the same way as
  // an edge in the middle.
  device_port_edge **link = &me->ports->edges;
  while (*link != nullptr &&
         ((*link)->my_port != my_port || (*link)->dest != dest || (*link)->dest_port != dest_port))
    link = &(*link)->next;
  if (*link == nullptr) hw_fatal(me, "attempt to delete unattached port");
  if ((*link)->disposition == disposition_permanent) hw_fatal(me, "attempt to delete permenant port edge");
  device_port_edge *edge = *link;
  *link = edge->next;
  hw_release(me, edge);
}

void hw_port_drive(device_node *me, int my_port, int level) {
  const drive_nesting nesting;
  // The outermost drive runs at depth 1, so 256 nested drives pass and the 257th ends the run.
  if (drive_depth > MAX_DRIVE_DEPTH)
    hw_fatal(me, "port %d driven %d edges deep: its edges lead back to it", my_port, MAX_DRIVE_DEPTH);
  bool delivered = false;
  for (device_port_edge *edge = me->ports->edges; edge != nullptr; edge = edge->next) {
    if (edge->my_port != my_port) continue;
    edge->dest->ports->to_port_event(edge->dest, edge->dest_port, me, my_port, level);
    delivered = true;
  }
  // Driving a port that nothing is wired to is fatal, so a device's output ports need an edge
  // before they are first driven.
  if (!delivered) hw_fatal(me, "No edge for port %d", my_port);
}

void hw_port_for_each_edge(device_node *me, hw_port_edge_visitor visitor, void *data) {
  for (device_port_edge *edge = me->ports->edges; edge != nullptr; edge = edge->next)
    visitor(me, edge->my_port, edge->dest, edge->dest_port, data);
}

int hw_port_decode(device_node *me, const char *port_name, port_dir direction) {
  if (port_name == nullptr || port_name[0] == '\0') return 0;
  const char *end;
  // A number names the port itself, whatever the table says.
  if (char_is_digit(port_name[0])) return static_cast<int>(hw_parse_unsigned(port_name, &end));
  for (const device_port_descriptor *port = me->ports->ports; port->name != nullptr; ++port) {
    if (!direction_matches(*port, direction)) continue;
    const std::size_t length = std::strlen(port->name);
    // A ranged row matches its bare name or its name plus an offset: with name "int", number 2 and
    // nr_ports 3, "int" gives 2, "int1" gives 3 and "int3" is fatal. Any other suffix moves on to
    // the next row, as it may be a longer name.
    if (port->nr_ports > 0) {
      if (std::strncmp(port_name, port->name, length) != 0) continue;
      if (port_name[length] == '\0') return port->number;
      if (!char_is_digit(port_name[length])) continue;
      const std::uint32_t offset = hw_parse_unsigned(port_name + length, &end);
      if (offset >= static_cast<std::uint32_t>(port->nr_ports)) hw_fatal(me, "Port %s out of range", port_name);
      return port->number + static_cast<int>(offset);
    }
    if (std::strcmp(port_name, port->name) == 0) return port->number;
  }
  hw_fatal(me, "Unrecognized port %s", port_name);
}

int hw_port_encode(device_node *me, int port_number, char *buf, int sizeof_buf, port_dir direction) {
  char text[64];
  int length = -1;
  for (const device_port_descriptor *port = me->ports->ports; port->name != nullptr && length < 0; ++port) {
    if (!direction_matches(*port, direction)) continue;
    if (port->nr_ports > 0 && in_range(*port, port_number))
      length = std::snprintf(text, sizeof text, "%s%d", port->name, port_number - port->number);
    else if (port->nr_ports <= 0 && port->number == port_number)
      length = std::snprintf(text, sizeof text, "%s", port->name);
  }
  // A port that no row covers is written as its plain number, which hw_port_decode accepts back.
  if (length < 0) length = std::snprintf(text, sizeof text, "%d", port_number);
  // snprintf returns the length the full text needs, so the second test catches text that was cut.
  // A length equal to sizeof_buf fails too, since the terminating zero needs a byte.
  if (length >= sizeof_buf || length >= static_cast<int>(sizeof text)) hw_fatal(me, "hw_port_encode: buffer overflow");
  std::memcpy(buf, text, static_cast<std::size_t>(length) + 1);
  return length;
}
