// Device events: timed callbacks of a device on the simulator's event queue, cancelled with the device.
#include "sim/common/hw-device.h"
#include "sim/common/sim-events.h"

struct device_event {
  void *data;
  device_node *me;
  hw_event_callback callback;
  queued_event *real;  // the entry of the simulator's queue
  device_event *self;  // the handle given to the caller
  device_event *next;
};

namespace {

void unlink_event(device_node *me, device_event *event) {
  device_event **link = &me->events;
  while (*link != nullptr && *link != event) link = &(*link)->next;
  if (*link == event) *link = event->next;
}

// The queue's handler: the record goes before the callback runs, so that the callback may schedule anew.
void hw_event_dispatch(simulator_state *, void *data) {
  auto *event = static_cast<device_event *>(data);
  device_node *me = event->me;
  const hw_event_callback callback = event->callback;
  void *callback_data = event->data;
  unlink_event(me, event);
  hw_release(me, event);
  callback(me, callback_data);
}

device_event *new_event(device_node *me, hw_event_callback callback, void *data) {
  auto *event = hw_alloc_record<device_event>(me);
  event->data = data;
  event->me = me;
  event->callback = callback;
  event->self = event;
  event->next = me->events;
  me->events = event;
  return event;
}

}  // namespace

device_event *hw_event_after(device_node *me, std::int64_t delta_time, hw_event_callback callback, void *data) {
  device_event *event = new_event(me, callback, data);
  event->real = events_schedule_plain(me->system, delta_time, hw_event_dispatch, event);
  return event;
}

device_event *hw_event_after_traced_v(device_node *me, std::int64_t delta_time, hw_event_callback callback,
                                      void *data, const char *fmt, std::va_list ap) {
  if (fmt == nullptr) return hw_event_after(me, delta_time, callback, data);
  device_event *event = new_event(me, callback, data);
  event->real = sim_events_queue_timed(me->system, delta_time, hw_event_dispatch, event, fmt, ap);
  return event;
}

device_event *hw_event_after_traced(device_node *me, std::int64_t delta_time, hw_event_callback callback, void *data,
                                    const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  device_event *event = hw_event_after_traced_v(me, delta_time, callback, data, fmt, ap);
  va_end(ap);
  return event;
}

// The handle may name a record that has run or been cancelled already: it is compared, never read.
void hw_event_cancel(device_node *me, device_event *event) {
  for (device_event *pending = me->events; pending != nullptr; pending = pending->next) {
    if (pending != event) continue;
    sim_events_cancel(me->system, pending->real);
    unlink_event(me, pending);
    hw_release(me, pending);
    return;
  }
}

std::int64_t hw_event_now(device_node *me) { return sim_events_time(me->system); }

std::int64_t hw_event_ticks_left(device_node *me, device_event *event) {
  return events_ticks_until(me->system, event->real);
}

void hw_event_cancel_all(device_node *me) {
  while (device_event *event = me->events) {
    sim_events_cancel(me->system, event->real);
    me->events = event->next;
    hw_release(me, event);
  }
}

void hw_event_check_empty(device_node *me) {
  if (me->events != nullptr) hw_fatal(me, "stray events");
}
