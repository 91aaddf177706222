// Event queue: ticks, timed events, watch conditions and the signal-safe hold buffer.
#include "sim/common/sim-events.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <unistd.h>

#include "sim/common/sim-core.h"
#include "sim/common/sim-endian.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-trace.h"
#include "sim/common/sim-utils.h"
#include "support/alloc.h"

// Keeps simulated time as a countdown to the earliest timed event and runs handlers when that
// event falls due or a watched value meets its condition. Scheduling inserts into a list sorted by
// time and refreshes the countdown; the tick counters spend it and ask for sim_events_run_pending
// when it runs out or work_pending is set. That pass first moves requests held for the signal path
// into the queue, then tests the watches, then runs due events, and moves the clock last. The
// state lives in sd->events, which the init hook must set up before events are scheduled.
#define EVENTS_ASSERT(sd, cond) SIM_ASSERT_NAMED(sd, "sim-events", cond)

namespace {

// The trace formats print 32-bit "%ld"/"%lx" values.
long l32(std::int64_t v) { return static_cast<long>(static_cast<std::int32_t>(v)); }
// Addresses and event tags are cut to their low 32 bits here, so a printed tag identifies a record
// only within those bits.
unsigned long x32(std::uint64_t v) { return static_cast<unsigned long>(static_cast<std::uint32_t>(v)); }
unsigned long x32(const void *p) { return x32(reinterpret_cast<std::uintptr_t>(p)); }
unsigned long x32(event_handler h) { return x32(reinterpret_cast<std::uintptr_t>(h)); }

bool events_trace_on(simulator_state *sd) { return state_trace_p(sd, TRACE_EVENTS_IDX); }

// The flags are shared with sim_events_schedule_after_signal, which can interrupt ordinary code.
// Atomic access keeps each load and store whole; relaxed order says nothing about other fields,
// hence the fence in that method.
int load_flag(int *p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
void store_flag(int *p, int v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }

const char *text_sep(const queued_event *e) { return e->trace != nullptr ? ", " : ""; }
const char *text_of(const queued_event *e) { return e->trace != nullptr ? e->trace : ""; }

// Hands out a fully zeroed record, reused or fresh, so a scheduler sets just the fields its kind
// of event needs.
queued_event *take_record(simulator_state *sd) {
  event_queue &q = sd->events;
  queued_event *e = q.free_list;
  if (e != nullptr) {
    q.free_list = e->next;
    std::memset(e, 0, sizeof *e);
  } else {
    e = static_cast<queued_event *>(zalloc_or_die(sizeof(queued_event)));
  }
  return e;
}

// Puts the record on the free list instead of freeing it, so the memory stays valid but may soon
// describe another event. The text is freed here because the memset in take_record would lose the
// pointer.
void release_record(simulator_state *sd, queued_event *e) {
  std::free(e->trace);
  e->trace = nullptr;
  e->next = sd->events.free_list;
  sd->events.free_list = e;
}

void release_list(simulator_state *sd, queued_event **head) {
  while (*head != nullptr) {
    queued_event *e = *head;
    *head = e->next;
    release_record(sd, e);
  }
}

void free_list(queued_event *e) {
  while (e != nullptr) {
    queued_event *next = e->next;
    std::free(e->trace);
    std::free(e);
    e = next;
  }
}

// Recompute the distance to the queue's first event.
void update_time_from_event(simulator_state *sd) {
  event_queue &q = sd->events;
  std::int64_t current_time = sim_events_time(sd);
  // Both fields change together, because the time is their difference. At time 100 with the first
  // event at 130 they become 130 and 30, and sim_events_time still gives 100.
  if (q.queue != nullptr) {
    q.time_of_event = q.queue->time_of_event;
    q.time_from_event = q.queue->time_of_event - current_time;
  } else {
    // With nothing queued, -1 keeps the difference equal to the current time and marks the queue
    // as empty.
    q.time_of_event = current_time - 1;
    q.time_from_event = -1;
  }
  if (events_trace_on(sd)) {
    int i = 0;
    for (const queued_event *e = q.queue; e != nullptr; e = e->next, ++i)
      trace_output_printf(sd, nullptr,
                          "event time-from-event - time %ld, delta %ld - event %d, tag 0x%lx, time %ld, handler "
                          "0x%lx, data 0x%lx%s%s\n",
                          l32(current_time), l32(q.time_from_event), i, x32(e), l32(e->time_of_event),
                          x32(e->handler), x32(e->data), text_sep(e), text_of(e));
  }
  EVENTS_ASSERT(sd, current_time == sim_events_time (sd));
}

void insert_timed(simulator_state *sd, queued_event *e) {
  queued_event **prev = &sd->events.queue;
  queued_event *curr = *prev;
  // Passing over equal times keeps events of one tick in the order they were scheduled: a new
  // event for 20 goes behind those already at 20.
  while (curr != nullptr && curr->time_of_event <= e->time_of_event) {
    EVENTS_ASSERT(sd, curr->next == NULL || curr->time_of_event <= curr->next->time_of_event);
    prev = &curr->next;
    curr = curr->next;
  }
  e->next = curr;
  *prev = e;
}

// Requeues itself on each call, so one poll event stays queued once the init hook has started it.
// sim_events_run_pending depends on that: an empty queue gives a countdown of -1, which fails its
// closing assertion.
void events_poll_handler(simulator_state *sd, void *data) {
  events_schedule_plain(sd, 4096, events_poll_handler, data);
  sim_io_poll_interrupt(sd);
}

// Adds the time of the finished runs to that of the current one. A zero resume_wallclock means
// suspended, so time between runs isn't counted.
std::uint32_t elapsed_now(simulator_state *sd) {
  const event_queue &q = sd->events;
  std::uint32_t ms = q.elapsed_wallclock;
  if (q.resume_wallclock != 0) ms += sim_elapsed_ms_since(q.resume_wallclock);
  return ms;
}

// Is the watched value inside or outside its range as the condition asks?
bool watch_condition_holds(simulator_state *sd, queued_event *e) {
  unsigned kind = e->watching;
  // is_within is stored as exactly 0 or 1, so the range test can be compared with it directly.
  // Bounds 10 and 20 with is_within 0 hold for 9 and 21 but not for 20.
  auto in_range32 = [e](std::uint32_t v) { return ((e->lb <= v && v <= e->ub) ? 1 : 0) == e->is_within; };
  auto in_range64 = [e](std::uint64_t v) { return ((e->lb64 <= v && v <= e->ub64) ? 1 : 0) == e->is_within; };
  // Kinds run in groups of four sizes, so the arithmetic below depends on the enum's order. Kind 7
  // gives size step 2, hence 4 bytes, and group 1, big-endian simulated memory.
  if (kind >= WATCH_CORE_TARGORDER_1 && kind <= WATCH_SIM_LE_8) {
    int size_step = static_cast<int>((kind - 1) % 4);
    int nr_bytes = 1 << size_step;
    unsigned group = (kind - 1) / 4;  // 0-2 simulated memory, 3-5 host memory
    unsigned char bytes[8] = {};
    if (group < 3) {
      // A short read counts as not met, so a watch on memory that can't be read stays armed.
      if (sim_core_read_bytes(sd, nullptr, static_cast<int>(e->core_map), bytes, e->core_addr,
                              static_cast<std::uint32_t>(nr_bytes)) != static_cast<std::uint32_t>(nr_bytes))
        return false;
    } else {
      std::memcpy(bytes, e->host_addr, static_cast<std::size_t>(nr_bytes));
    }
    // Target order, big-endian, little-endian; host memory: host order, big, little.
    bool reverse = group == 1 || group == 4 || (group == 0 && !sim_target_is_little());
    if (reverse)
      for (int i = 0; i < nr_bytes / 2; ++i) std::swap(bytes[i], bytes[nr_bytes - 1 - i]);
    // Starts at 0 because a value shorter than eight bytes fills only part of it.
    std::uint64_t v = 0;
    std::memcpy(&v, bytes, static_cast<std::size_t>(nr_bytes));
    // Up to four bytes are compared with the bounds cut to 32 bits, a full eight with the 64-bit
    // bounds.
    return nr_bytes == 8 ? in_range64(v) : in_range32(static_cast<std::uint32_t>(v));
  }
  switch (kind) {
    case WATCH_PC: {
      processor_state *cpu = sd->cpu;
      std::uint64_t pc = static_cast<std::uint32_t>(cpu->pc_fetch(cpu));
      return in_range64(pc);
    }
    case WATCH_CLOCK: return elapsed_now(sd) >= e->wallclock;
    default: sim_io_fatal(sd, "sim_watch_valid - bad switch");
  }
}

// Setting work_pending closes the fast path of the tick counters, so the next counted tick enters
// sim_events_run_pending.
void arm_watch(simulator_state *sd, queued_event *e) {
  e->next = sd->events.watchpoints;
  sd->events.watchpoints = e;
  store_flag(&sd->events.work_pending, 1);
}

// Builds the common part of a memory watch but neither sets the address nor arms it. The caller
// must fill in the address before arm_watch links the record.
queued_event *watch_memory(simulator_state *sd, unsigned first_kind, int nr_bytes, bool host, int byte_order,
                           int is_within, std::uint64_t lb, std::uint64_t ub, event_handler handler, void *data) {
  const char *who = host ? "sim_events_watch_sim" : "sim_events_watch_core";
  unsigned order_step;
  // Adds 0, 4 or 8 to the first kind, matching the groups that watch_condition_holds decodes.
  // Order 1 with 2 bytes adds 8 + 1 = 9: little-endian, size step 1.
  switch (byte_order) {
    case 2: order_step = 0; break;
    case 0: order_step = 4; break;
    case 1: order_step = 8; break;
    default: sim_io_fatal(sd, "%s - invalid byte order", who);
  }
  unsigned size_step;
  switch (nr_bytes) {
    case 1: size_step = 0; break;
    case 2: size_step = 1; break;
    case 4: size_step = 2; break;
    case 8: size_step = 3; break;
    default: sim_io_fatal(sd, "%s - invalid nr bytes", who);
  }
  queued_event *e = take_record(sd);
  e->watching = first_kind + order_step + size_step;
  e->handler = handler;
  e->data = data;
  e->is_within = is_within ? 1 : 0;
  e->lb = static_cast<std::uint32_t>(lb);
  e->ub = static_cast<std::uint32_t>(ub);
  e->lb64 = lb;
  e->ub64 = ub;
  return e;
}

// Starts the queue afresh at time 0 and recycles old events. The hold buffer is allocated once and
// kept, while requests still in it are dropped by zeroing nr_held.
int events_init_hook(simulator_state *sd) {
  event_queue &q = sd->events;
  if (q.held == nullptr)
    q.held = static_cast<queued_event *>(calloc_or_die(MAX_NR_SIGNAL_SIM_EVENTS, sizeof(queued_event)));
  store_flag(&q.nr_held, 0);
  release_list(sd, &q.queue);
  release_list(sd, &q.watchpoints);
  release_list(sd, &q.watchedpoints);
  q.nr_ticks_to_process = 1;  // the first tick processes the queue
  q.time_of_event = 0;
  q.time_from_event = 0;
  q.elapsed_wallclock = 0;
  q.resume_wallclock = 0;
  // Must follow the time fields, since the event's time is computed from them.
  events_schedule_plain(sd, 0, events_poll_handler, sd);
  [[maybe_unused]] event_queue *events = &q;
  EVENTS_ASSERT(sd, events->queue != NULL);
  return 1;
}

// Frees the records for good, those on the free list included. With held null again,
// sim_events_schedule_after_signal returns at once.
void events_uninstall_hook(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-events");
  // Records are recycled while the simulator lives; they go with it.
  event_queue &q = sd->events;
  free_list(q.queue);
  free_list(q.watchpoints);
  free_list(q.watchedpoints);
  free_list(q.free_list);
  std::free(q.held);
  q.queue = q.watchpoints = q.watchedpoints = q.free_list = q.held = nullptr;
}

// Resume and suspend must alternate; both hooks assert it through resume_wallclock, where 0 means
// not running.
int events_resume_hook(simulator_state *sd) {
  [[maybe_unused]] event_queue *events = &sd->events;
  EVENTS_ASSERT(sd, events->resume_wallclock == 0);
  sd->events.resume_wallclock = sim_elapsed_start();
  return 1;
}

int events_suspend_hook(simulator_state *sd) {
  [[maybe_unused]] event_queue *events = &sd->events;
  EVENTS_ASSERT(sd, events->resume_wallclock != 0);
  sd->events.elapsed_wallclock += sim_elapsed_ms_since(sd->events.resume_wallclock);
  sd->events.resume_wallclock = 0;
  return 1;
}

}  // namespace

int events_module_install(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-events");
  sim_module_add_uninstall(sd, events_uninstall_hook);
  sim_module_add_init(sd, events_init_hook);
  sim_module_add_resume(sd, events_resume_hook);
  sim_module_add_suspend(sd, events_suspend_hook);
  return 1;
}

// The clock isn't stored: lowering time_from_event by one advances it by one, which is how the
// counters spend ticks.
std::int64_t sim_events_time(simulator_state *sd) { return sd->events.time_of_event - sd->events.time_from_event; }

std::uint32_t events_elapsed_ms(simulator_state *sd) { return elapsed_now(sd); }

// Meant for timed events: a watch keeps time_of_event at 0, so its answer is the negated current
// time. A null event gives 0, the same as one due now.
std::int64_t events_ticks_until(simulator_state *sd, queued_event *event) {
  if (event == nullptr) return 0;
  return event->time_of_event - sim_events_time(sd);
}

// Takes a delay in ticks, not an absolute time. The returned record is the handle for
// sim_events_cancel until the event runs or is cancelled.
queued_event *sim_events_queue_timed(simulator_state *sd, std::int64_t delay, event_handler handler, void *data,
                                     const char *fmt, std::va_list ap) {
  queued_event *e = take_record(sd);
  e->watching = WATCH_TIMER;
  e->handler = handler;
  e->data = data;
  // Text is formatted only while tracing is on; if formatting fails, the event is queued without
  // text.
  if (fmt != nullptr && events_trace_on(sd)) {
    char *text = nullptr;
    if (vasprintf(&text, fmt, ap) >= 0) e->trace = text;
  }
  // Zero is allowed: an event that a timed handler schedules with no delay is due in the same
  // pass.
  if (delay < 0) sim_io_fatal(sd, "what is past is past!\n");
  std::int64_t now = sim_events_time(sd);
  e->time_of_event = now + delay;
  insert_timed(sd, e);
  update_time_from_event(sd);
  if (events_trace_on(sd))
    trace_output_printf(sd, nullptr,
                        "event scheduled at %ld - tag 0x%lx - time %ld, handler 0x%lx, data 0x%lx%s%s\n", l32(now),
                        x32(e), l32(e->time_of_event), x32(handler), x32(data), text_sep(e), text_of(e));
  return e;
}

queued_event *events_schedule_with_text(simulator_state *sd, std::int64_t delay, event_handler handler, void *data,
                                        const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  queued_event *e = sim_events_queue_timed(sd, delay, handler, data, fmt, ap);
  va_end(ap);
  return e;
}

queued_event *events_schedule_plain(simulator_state *sd, std::int64_t delay, event_handler handler, void *data) {
  std::va_list none{};
  return sim_events_queue_timed(sd, delay, handler, data, nullptr, none);
}

// Runs in signal context: touches nothing but the hold buffer and the two flags.
void sim_events_schedule_after_signal(simulator_state *sd, std::int64_t delay, event_handler handler, void *data) {
  event_queue &q = sd->events;
  if (q.held == nullptr) return;  // no queue yet: nothing can be stopped
  // The atomic add claims the slot, so a nested signal handler that interrupts this call gets a
  // slot of its own.
  int i = __atomic_fetch_add(&q.nr_held, 1, __ATOMIC_SEQ_CST);
  if (i >= MAX_NR_SIGNAL_SIM_EVENTS) {
    // write and abort may be called in signal context, unlike stdio calls.
    static const char message[] = "sim_events_schedule_after_signal - buffer overflow\nQuit\n";
    ssize_t ignored = ::write(2, message, sizeof message - 1);
    (void)ignored;
    std::abort();
  }
  queued_event &h = q.held[i];
  h.data = data;
  h.handler = handler;
  // Holds the delay, not a time. The clock is read when sim_events_run_pending moves the request,
  // so the delay counts from there.
  h.time_of_event = delay;
  h.trace = nullptr;
  // Keeps the compiler from moving the slot's writes past the flag, so code on this thread that
  // sees the flag finds the slot filled.
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  store_flag(&q.work_pending, 1);
}

queued_event *events_watch_wall_clock(simulator_state *sd, std::uint32_t ms, event_handler handler, void *data) {
  queued_event *e = take_record(sd);
  e->watching = WATCH_CLOCK;
  e->handler = handler;
  e->data = data;
  // The deadline is in milliseconds of running time. With 500 elapsed and ms at 200, the watch
  // holds from 700 on; a suspended simulator gets no closer to it.
  e->wallclock = elapsed_now(sd) + ms;
  arm_watch(sd, e);
  if (events_trace_on(sd))
    trace_output_printf(sd, nullptr, "event watching clock at %ld - tag 0x%lx - wallclock %ld, handler 0x%lx, data 0x%lx\n",
                        l32(sim_events_time(sd)), x32(e), l32(e->wallclock), x32(handler), x32(data));
  return e;
}

queued_event *events_watch_pc_range(simulator_state *sd, int is_within, std::uint64_t lb, std::uint64_t ub,
                                    event_handler handler, void *data) {
  queued_event *e = take_record(sd);
  e->watching = WATCH_PC;
  e->handler = handler;
  e->data = data;
  e->is_within = is_within ? 1 : 0;
  e->lb = static_cast<std::uint32_t>(lb);
  e->ub = static_cast<std::uint32_t>(ub);
  e->lb64 = lb;
  e->ub64 = ub;
  arm_watch(sd, e);
  if (events_trace_on(sd))
    trace_output_printf(sd, nullptr, "event watching pc at %ld - tag 0x%lx - pc 0x%lx..0x%lx, handler 0x%lx, data 0x%lx\n",
                        l32(sim_events_time(sd)), x32(e), x32(lb), x32(ub), x32(handler), x32(data));
  return e;
}

// Reports a new memory watch; host and target-memory watches read alike in the trace.
template <typename Address>
static void trace_memory_watch(simulator_state *sd, const queued_event *e, Address address, std::uint64_t lb,
                               std::uint64_t ub, event_handler handler, void *data) {
  if (events_trace_on(sd))
    trace_output_printf(sd, nullptr,
                        "event watching host at %ld - tag 0x%lx - host-addr 0x%lx, 0x%lx..0x%lx, handler 0x%lx, data "
                        "0x%lx\n",
                        l32(sim_events_time(sd)), x32(e), x32(address), x32(lb), x32(ub), x32(handler), x32(data));
}

queued_event *sim_events_watch_sim(simulator_state *sd, void *host_addr, int nr_bytes, int byte_order, int is_within,
                                   std::uint64_t lb, std::uint64_t ub, event_handler handler, void *data) {
  queued_event *e = watch_memory(sd, WATCH_SIM_HOST_1, nr_bytes, true, byte_order, is_within, lb, ub, handler, data);
  // The address is read again on each check, so it must stay readable until the watch fires or is
  // cancelled.
  e->host_addr = host_addr;
  arm_watch(sd, e);
  trace_memory_watch(sd, e, host_addr, lb, ub, handler, data);
  return e;
}

queued_event *sim_events_watch_core(simulator_state *sd, sim_address core_addr, unsigned core_map, int nr_bytes,
                                    int byte_order, int is_within, std::uint64_t lb, std::uint64_t ub,
                                    event_handler handler, void *data) {
  queued_event *e =
      watch_memory(sd, WATCH_CORE_TARGORDER_1, nr_bytes, false, byte_order, is_within, lb, ub, handler, data);
  e->core_addr = core_addr;
  e->core_map = core_map;
  arm_watch(sd, e);
  trace_memory_watch(sd, e, core_addr, lb, ub, handler, data);
  return e;
}

// Searches three lists, since a handler may cancel a watch that the current pass has already moved
// to watchedpoints. A null or unlisted pointer changes nothing. Don't pass the pointer of an event
// that has run, as its record may already carry another event.
void sim_events_cancel(simulator_state *sd, queued_event *event) {
  event_queue &q = sd->events;
  if (event != nullptr) {
    for (queued_event **list : {&q.queue, &q.watchpoints, &q.watchedpoints}) {
      for (queued_event **entry = list; *entry != nullptr; entry = &(*entry)->next) {
        if (*entry != event) continue;
        *entry = event->next;
        if (events_trace_on(sd))
          trace_output_printf(sd, nullptr,
                              "event/watch descheduled at %ld - tag 0x%lx - time %ld, handler 0x%lx, data 0x%lx%s%s\n",
                              l32(sim_events_time(sd)), x32(event), l32(event->time_of_event), x32(event->handler),
                              x32(event->data), text_sep(event), text_of(event));
        release_record(sd, event);
        update_time_from_event(sd);
        [[maybe_unused]] event_queue *events = &q;
        EVENTS_ASSERT(sd, (events->time_from_event >= 0) == (events->queue != NULL));
        return;
      }
    }
  }
  if (events_trace_on(sd))
    trace_output_printf(sd, nullptr, "event/watch descheduled at %ld - tag 0x%lx - not found\n",
                        l32(sim_events_time(sd)), x32(event));
}

// Counts n ticks at once. With 10 ticks left, n = 3 leaves 7 and answers 0; n = 12 only adds to
// nr_ticks_to_process and answers 1, and the clock waits for sim_events_run_pending.
int sim_events_count_ticks(simulator_state *sd, int n) {
  EVENTS_ASSERT(sd, n > 0);
  event_queue &q = sd->events;
  if (!load_flag(&q.work_pending) && q.time_from_event >= n) {
    q.time_from_event -= n;
    return 0;
  }
  q.nr_ticks_to_process += n;
  return 1;
}

// Moves the clock forward by slip without running events. Passing the first event makes the
// countdown negative, and work_pending gets the overdue event picked up at the next tick.
void sim_events_pull_forward(simulator_state *sd, std::int64_t slip) {
  EVENTS_ASSERT(sd, slip > 0);
  event_queue &q = sd->events;
  if (q.time_from_event < slip) store_flag(&q.work_pending, 1);
  q.time_from_event -= slip;
}

void sim_events_run_pending(simulator_state *sd) {
  event_queue &q = sd->events;
  // Cleared before the hold buffer is read, so a signal that arrives later sets it again; clearing
  // it at the end could wipe out such a request.
  store_flag(&q.work_pending, 0);
  std::int64_t event_time = sim_events_time(sd);

  // Held requests of the interrupt path join the queue; one made while they
  // move is caught by the exchange and moved too.
  int moved = 0;
  for (;;) {
    int held = load_flag(&q.nr_held);
    if (held > MAX_NR_SIGNAL_SIM_EVENTS) held = MAX_NR_SIGNAL_SIM_EVENTS;
    for (; moved < held; ++moved) {
      queued_event &h = q.held[moved];
      queued_event *e = events_schedule_plain(sd, h.time_of_event, h.handler, h.data);
      if (events_trace_on(sd))
        trace_output_printf(sd, nullptr, "signal scheduled at %ld - tag 0x%lx - time %ld, handler 0x%lx, data 0x%lx\n",
                            l32(event_time), x32(e), l32(h.time_of_event), x32(h.handler), x32(h.data));
    }
    // With two requests moved and a third arriving meanwhile, the exchange finds 3 instead of 2,
    // and the loop goes round for slot 2 alone, since moved keeps its count.
    int expected = held;
    if (__atomic_compare_exchange_n(&q.nr_held, &expected, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) break;
  }

  // Watch conditions, including those armed by handlers during this step.
  while (q.watchpoints != nullptr) {
    queued_event *e = q.watchpoints;
    q.watchpoints = e->next;
    if (watch_condition_holds(sd, e)) {
      if (events_trace_on(sd))
        trace_output_printf(sd, nullptr, "event issued at %ld - tag 0x%lx - handler 0x%lx, data 0x%lx%s%s\n",
                            l32(event_time), x32(e), x32(e->handler), x32(e->data), text_sep(e), text_of(e));
      event_handler handler = e->handler;
      void *data = e->data;
      // Handler and data are copied out first, because after the release the handler's own
      // scheduling may reuse this record.
      release_record(sd, e);
      handler(sd, data);
      if (sim_halt_requested(sd)) return;  // the run stops here, as if the handler had unwound it
    } else {
      e->next = q.watchedpoints;
      q.watchedpoints = e;
    }
  }

  // Timed events that are due.
  while (q.queue != nullptr && q.queue->time_of_event < event_time + q.nr_ticks_to_process) {
    queued_event *e = q.queue;
    q.queue = e->next;
    update_time_from_event(sd);
    if (events_trace_on(sd))
      trace_output_printf(sd, nullptr, "event issued at %ld - tag 0x%lx - handler 0x%lx, data 0x%lx%s%s\n",
                          l32(event_time), x32(e), x32(e->handler), x32(e->data), text_sep(e), text_of(e));
    event_handler handler = e->handler;
    void *data = e->data;
    release_record(sd, e);
    handler(sd, data);
    // An early return leaves nr_ticks_to_process nonzero, which lets events_preprocess finish the
    // pass later.
    if (sim_halt_requested(sd)) return;
  }

  q.watchpoints = q.watchedpoints;
  q.watchedpoints = nullptr;
  // Watches are polled: while one stays armed, the flag sends each counted tick through this
  // method.
  if (q.watchpoints != nullptr) store_flag(&q.work_pending, 1);

  [[maybe_unused]] event_queue *events = &q;
  EVENTS_ASSERT(sd, events->time_from_event >= events->nr_ticks_to_process);
  // The clock moves here, after the handlers: with 30 ticks to the next event and one processed,
  // 29 remain and time goes from 100 to 101.
  q.time_from_event -= q.nr_ticks_to_process;
  q.nr_ticks_to_process = 0;
}

void events_preprocess(simulator_state *sd, int events_were_last, int events_were_next) {
  event_queue &q = sd->events;
  // The last stop came inside an event pass, whose ticks are still noted, so the pass is finished
  // without counting a new one.
  if (events_were_last) {
    [[maybe_unused]] event_queue *events = &q;
    EVENTS_ASSERT(sd, events->nr_ticks_to_process != 0);
    EVENTS_ASSERT(sd, events_were_next);
    sim_events_run_pending(sd);
  } else if (events_were_next) {
    if (sim_events_count_tick(sd)) sim_events_run_pending(sd);
  }
}
