// Event queue: simulated time in ticks, timed events, watch conditions and the signal-safe hold buffer.
#pragma once

#include <cstdarg>

#include "sim/common/sim-base.h"

// Declares the queue's interface: a scheduled event or armed watch comes back as a record pointer,
// which serves as the handle for cancelling it until it has run. The per-instruction path is
// inline, so a tick with nothing due costs a test and a decrement. When it answers 1, the caller
// runs sim_events_run_pending, which calls the handlers and then advances the clock.
int events_module_install(simulator_state *sd);

queued_event *sim_events_queue_timed(simulator_state *sd, std::int64_t delay, event_handler handler, void *data,
                                     const char *fmt, std::va_list ap);
queued_event *events_schedule_with_text(simulator_state *sd, std::int64_t delay, event_handler handler, void *data,
                                        const char *fmt, ...) __attribute__((format(printf, 5, 6)));
queued_event *events_schedule_plain(simulator_state *sd, std::int64_t delay, event_handler handler, void *data);

// The only entry that may be called from a signal handler.
void sim_events_schedule_after_signal(simulator_state *sd, std::int64_t delay, event_handler handler, void *data);

queued_event *events_watch_wall_clock(simulator_state *sd, std::uint32_t ms, event_handler handler, void *data);
queued_event *events_watch_pc_range(simulator_state *sd, int is_within, std::uint64_t lb, std::uint64_t ub,
                                    event_handler handler, void *data);
queued_event *sim_events_watch_sim(simulator_state *sd, void *host_addr, int nr_bytes, int byte_order, int is_within,
                                   std::uint64_t lb, std::uint64_t ub, event_handler handler, void *data);
queued_event *sim_events_watch_core(simulator_state *sd, sim_address core_addr, unsigned core_map, int nr_bytes,
                                    int byte_order, int is_within, std::uint64_t lb, std::uint64_t ub,
                                    event_handler handler, void *data);

void sim_events_cancel(simulator_state *sd, queued_event *event);

std::int64_t sim_events_time(simulator_state *sd);
std::uint32_t events_elapsed_ms(simulator_state *sd);
std::int64_t events_ticks_until(simulator_state *sd, queued_event *event);

void sim_events_run_pending(simulator_state *sd);
void events_preprocess(simulator_state *sd, int events_were_last, int events_were_next);
void sim_events_pull_forward(simulator_state *sd, std::int64_t slip);

// Counts one executed instruction: a countdown to the next event. Answers 1
// when the caller must run sim_events_run_pending.
inline int sim_events_count_tick(simulator_state *sd) {
  event_queue &e = sd->events;
  // An empty queue leaves the countdown at -1, which goes on falling away from 0, so no pass is
  // requested. A countdown of 1 becomes 0 on this tick, and the event is due on the next.
  if (!__atomic_load_n(&e.work_pending, __ATOMIC_RELAXED) && e.time_from_event != 0) {
    --e.time_from_event;
    return 0;
  }
  // The tick is noted but not yet spent, so handlers still see the old time.
  ++e.nr_ticks_to_process;
  return 1;
}

int sim_events_count_ticks(simulator_state *sd, int n);
