// Device instances: opened views of a device, each with its own read, write and seek methods and a handle.
#include "sim/common/hw-device.h"
#include "sim/common/sim-utils.h"

// Opens instances by allocating a record from the device, linking it to the device and an optional
// parent instance, giving it a handle and passing it to the device's finish method.
// hw_instance_data_create has to run before a finish method is set or an instance opened, since
// both go through me->instances.
struct device_instance_data {
  hw_instance_finish_method finish;
  device_instance *instances;  // newest first
};

namespace {

void no_instance_finish(device_node *me, device_instance *) { hw_fatal(me, "no instance finish method"); }
int no_read(device_instance *instance, void *, unsigned) { hw_fatal(instance->owner, "no read method"); }
int no_write(device_instance *instance, const void *, unsigned) { hw_fatal(instance->owner, "no write method"); }
int no_seek(device_instance *instance, std::uint32_t) { hw_fatal(instance->owner, "no seek method"); }

}  // namespace

void hw_instance_data_create(device_node *me) {
  me->instances = hw_alloc_record<device_instance_data>(me);
  // A device that is to be opened must replace this default, which ends in hw_fatal.
  me->instances->finish = no_instance_finish;
}

void hw_instance_set_finish(device_node *me, hw_instance_finish_method finish) { me->instances->finish = finish; }

// The instance lives in its owner's allocation list, so it goes when the device does.
device_instance *hw_instance_open(device_node *me, device_instance *parent, const char *path, const char *args) {
  auto *instance = hw_alloc_record<device_instance>(me);
  instance->owner = me;
  instance->sibling = me->instances->instances;
  me->instances->instances = instance;
  if (parent != nullptr) {
    // A parent has room for one child, so a second open under the same parent fails here.
    if (parent->child_of_instance != nullptr)
      sim_assert_fail(me->system, "@hw-instances", __LINE__, "parent->child_of_instance == NULL");
    parent->child_of_instance = instance;
    instance->parent = parent;
  }
  instance->args = hw_copy_text(me, args);
  instance->path = hw_copy_text(me, path);
  // The defaults go in before the finish method runs, so that it can override the ones it
  // supports.
  instance->read = no_read;
  instance->write = no_write;
  instance->seek = no_seek;
  // Registered ahead of the finish method, which can therefore already look up the instance's
  // number.
  hw_handle_add_instance(me, instance);
  me->instances->finish(me, instance);
  return instance;
}

void hw_instance_close(device_instance *instance) { hw_fatal(instance->owner, "not implemented"); }

void hw_instance_invoke(device_instance *instance, const char *) { hw_fatal(instance->owner, "not implemented"); }
