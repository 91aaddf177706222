// Device handles: one data base per tree giving its devices and instances small numbers that are never reused.
#include <cstdlib>

#include "sim/common/hw-device.h"
#include "sim/common/sim-utils.h"

// Gives devices and instances positive numbers and translates in both directions by walking one
// linked list that the whole tree shares. The root must go through hw_handle_db_attach before its
// descendants, which copy its pointer, and before the first add or lookup. Adding something twice
// or removing something absent is fatal, while a failed lookup just returns null or 0.
struct device_handle_mapping {
  int number;
  device_node *device;
  device_instance *instance;
  device_handle_mapping *next;
};

struct device_handle_db {
  int nr_mappings;  // only grows
  device_handle_mapping *mappings;  // newest first
};

namespace {

device_handle_db *db_of(device_node *me) { return me->handles; }

// Returns a zeroed mapping already linked at the head; the caller then fills in either the device
// or the instance, and the other stays null.
device_handle_mapping *add_mapping(device_node *me) {
  device_handle_db *db = db_of(me);
  auto *mapping = static_cast<device_handle_mapping *>(zalloc_or_die(sizeof(device_handle_mapping)));
  // Counting up before use makes the first number 1, which leaves 0 free to mean "no handle".
  // After adding 1, 2 and 3 and removing 2, the next mapping gets 4.
  mapping->number = ++db->nr_mappings;
  mapping->next = db->mappings;
  db->mappings = mapping;
  return mapping;
}

template <typename Match>
device_handle_mapping *find_mapping(device_node *me, Match match) {
  for (device_handle_mapping *mapping = db_of(me)->mappings; mapping != nullptr; mapping = mapping->next)
    if (match(*mapping)) return mapping;
  return nullptr;
}

template <typename Match>
bool remove_mapping(device_node *me, Match match) {
  // Walks the addresses of the links rather than the nodes, so that unlinking the head needs no
  // special case.
  for (device_handle_mapping **link = &db_of(me)->mappings; *link != nullptr; link = &(*link)->next) {
    if (!match(**link)) continue;
    device_handle_mapping *mapping = *link;
    *link = mapping->next;
    std::free(mapping);
    return true;
  }
  return false;
}

}  // namespace

void hw_handle_db_attach(device_node *me) {
  // A null root marks the root itself, the one node that allocates the record.
  me->handles = me->root == nullptr ? hw_alloc_record<device_handle_db>(me) : me->root->handles;
}

// The root owns the data base: its mappings go with it.
void hw_handle_db_release(device_node *me) {
  // On any other node this does nothing, so deleting a child leaves the shared numbers intact.
  if (me->root != nullptr || me->handles == nullptr) return;
  while (device_handle_mapping *mapping = me->handles->mappings) {
    // The head moves on before the free, as the next pointer lives in the freed block.
    me->handles->mappings = mapping->next;
    std::free(mapping);
  }
}

void hw_handle_add_instance(device_node *me, device_instance *instance) {
  if (hw_handle_number_of_instance(me, instance) != 0)
    hw_fatal(me, "attempting to add an ihandle already in the data base");
  add_mapping(me)->instance = instance;
}

void hw_handle_add_device(device_node *me, device_node *device) {
  if (hw_handle_number_of_device(me, device) != 0) hw_fatal(me, "attempting to add a phandle already in the data base");
  add_mapping(me)->device = device;
}

void hw_handle_remove_instance(device_node *me, device_instance *instance) {
  if (!remove_mapping(me, [instance](const device_handle_mapping &m) { return m.instance == instance; }))
    hw_fatal(me, "attempt to remove nonexistant ihandle");
}

void hw_handle_remove_device(device_node *me, device_node *device) {
  if (!remove_mapping(me, [device](const device_handle_mapping &m) { return m.device == device; }))
    hw_fatal(me, "attempt to remove nonexistant phandle");
}

// The number of a device also gives null here, because its mapping holds no instance.
device_instance *hw_handle_instance_of(device_node *me, int number) {
  const device_handle_mapping *m = find_mapping(me, [number](const device_handle_mapping &m) { return m.number == number; });
  return m != nullptr ? m->instance : nullptr;
}

device_node *hw_handle_device_of(device_node *me, int number) {
  const device_handle_mapping *m = find_mapping(me, [number](const device_handle_mapping &m) { return m.number == number; });
  return m != nullptr ? m->device : nullptr;
}

int hw_handle_number_of_instance(device_node *me, const device_instance *instance) {
  const device_handle_mapping *m = find_mapping(me, [instance](const device_handle_mapping &m) { return m.instance == instance; });
  return m != nullptr ? m->number : 0;
}

int hw_handle_number_of_device(device_node *me, const device_node *device) {
  const device_handle_mapping *m = find_mapping(me, [device](const device_handle_mapping &m) { return m.device == device; });
  return m != nullptr ? m->number : 0;
}
