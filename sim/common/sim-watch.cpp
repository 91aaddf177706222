// Watchpoints on the PC, the wall clock and the cycle count, set, listed and removed by options.
#include "sim/common/sim-watch.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-options.h"
#include "support/alloc.h"
#include "support/strings.h"

namespace {

// Turns command options into watchpoints that take an action when the PC, the wall clock or the
// cycle count matches. Installing the module generates one option for each pair of type and
// action, with both packed into the option's number; watch_add unpacks them, links a new point
// into the state's list and schedules an event for it. When the event fires, the point is
// scheduled again or deleted, and then the action runs. Numbers from OPTION_WATCH_OP upwards
// belong to the generated options, so a new fixed option needs a number below it.
enum watch_option : int { OPTION_WATCH_DELETE = 130, OPTION_WATCH_INFO = 131, OPTION_WATCH_OP = 135 };

// Indexed by watchpoint type. The option names and the type words of watch-delete both come from
// here, so the order must match the type numbers and the not_found messages.
constexpr const char *watchpoint_type_names[NR_WATCHPOINT_TYPES] = {"pc", "clock", "cycles"};

const char *default_interrupt_names[] = {"int", nullptr};

const option_entry watch_options[] = {
    {{"watch-delete", OPTION_REQUIRED_ARGUMENT, nullptr, OPTION_WATCH_DELETE}, '\0', "IDENT|all|pc|cycles|clock",
     "Delete a watchpoint", watch_option_handler, nullptr},
    {{"watch-info", OPTION_NO_ARGUMENT, nullptr, OPTION_WATCH_INFO}, '\0', nullptr, "List scheduled watchpoints",
     watch_option_handler, nullptr},
    {{nullptr, 0, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

// The number just past the interrupts stands for the breakpoint: with one interrupt, 0 is "int", 1
// is "breakpoint" and 2 is invalid.
const char *action_name(const watchpoints_state &w, int action) {
  if (action < 0) return "(invalid-interrupt)";
  if (action == w.nr_interrupts) return "breakpoint";
  if (action > w.nr_interrupts) return "(invalid-interrupt)";
  return w.interrupt_names[action];
}

// entry is the link that holds the point, the list head or the previous point's next, so unlinking
// needs no search. The event is cancelled before the point is freed because it carries the point
// as its data.
void delete_point(simulator_state *sd, sim_watchpoint **entry) {
  sim_watchpoint *point = *entry;
  sim_events_cancel(sd, point->event);
  *entry = point->next;
  std::free(point);
}

// Removes every watchpoint that `match` accepts; answers how many.
template <typename Match>
int delete_matching(simulator_state *sd, Match match) {
  int count = 0;
  sim_watchpoint **entry = &sd->watchpoints.points;
  while (*entry != nullptr) {
    if (match(**entry)) {
      delete_point(sd, entry);
      ++count;
    } else {
      // The link moves on only when the point stays; after a deletion it already holds the next
      // one.
      entry = &(*entry)->next;
    }
  }
  return count;
}

// Base 0 reads numbers as C writes them: "0x10" is 16, "010" is 8 and "10" is 10. With no digits
// the result is 0 and end stays at the start; wider values keep their low 32 bits.
std::uint32_t parse_c_number(const char *chp, char **end) {
  return static_cast<std::uint32_t>(std::strtoul(chp, end, 0));
}

// A leading digit means an ident, and anything else is a word compared without regard to case. An
// ident or a type that matches no point is an error, but "all" succeeds on an empty list too.
int watch_delete(simulator_state *sd, const char *arg) {
  if (char_is_digit(arg[0])) {
    char *end;
    int ident = static_cast<int>(parse_c_number(arg, &end));
    if (delete_matching(sd, [ident](const sim_watchpoint &p) { return p.ident == ident; }) == 0) {
      sim_io_error_printf(sd, "Watchpoint %d not found\n", ident);
      return 0;
    }
    return 1;
  }
  if (strcasecmp(arg, "all") == 0) {
    delete_matching(sd, [](const sim_watchpoint &) { return true; });
    return 1;
  }
  static constexpr const char *not_found[NR_WATCHPOINT_TYPES] = {
      "No PC watchpoints found\n", "No CLOCK watchpoints found\n", "No CYCLES watchpoints found\n"};
  for (int type = 0; type < NR_WATCHPOINT_TYPES; ++type) {
    if (strcasecmp(arg, watchpoint_type_names[type]) != 0) continue;
    if (delete_matching(sd, [type](const sim_watchpoint &p) { return p.type == type; }) == 0) {
      sim_io_error_printf(sd, "%s", not_found[type]);
      return 0;
    }
    return 1;
  }
  sim_io_error_printf(sd, "Unknown watchpoint type `%s'\n", arg);
  return 0;
}

void watch_info(simulator_state *sd) {
  const watchpoints_state &w = sd->watchpoints;
  sim_io_console_printf(sd, "Watchpoints:\n");
  for (const sim_watchpoint *p = w.points; p != nullptr; p = p->next) {
    const char *type =
        p->type >= 0 && p->type < NR_WATCHPOINT_TYPES ? watchpoint_type_names[p->type] : "(invalid-type)";
    sim_io_console_printf(sd, "%3d: watch %s %s ", p->ident, type, action_name(w, p->interrupt_nr));
    // The marks are those watch_add accepts, but the numbers come out in hexadecimal: a clock
    // breakpoint set with "+1000" is listed as "watch clock breakpoint +0x3e8".
    if (p->is_periodic) sim_io_console_printf(sd, "+");
    if (!p->is_within) sim_io_console_printf(sd, "!");
    sim_io_console_printf(sd, "0x%lx", static_cast<unsigned long>(p->arg0));
    if (p->arg1 != p->arg0) sim_io_console_printf(sd, ",0x%lx", static_cast<unsigned long>(p->arg1));
    sim_io_console_printf(sd, "\n");
  }
}

int watch_add(simulator_state *sd, int opt, const char *arg) {
  watchpoints_state &w = sd->watchpoints;
  sim_watchpoint **entry = &w.points;
  while (*entry != nullptr) entry = &(*entry)->next;
  auto *point = static_cast<sim_watchpoint *>(calloc_or_die(1, sizeof(sim_watchpoint)));
  *entry = point;
  // Idents count up from 1 in the zeroed state and are not given out again after a deletion; as
  // points are appended, the list stays in ident order.
  point->ident = ++w.last_point_nr;
  // Undoes the packing in watch_module_install. With one interrupt, option 138 gives 138 - 135 =
  // 3, so type 3 / 2 = 1 (clock) and action 3 % 2 = 1 (breakpoint); 141 would give type 3, which
  // the check below refuses.
  point->type = (opt - OPTION_WATCH_OP) / (w.nr_interrupts + 1);
  point->interrupt_nr = (opt - OPTION_WATCH_OP) % (w.nr_interrupts + 1);
  if (!(point->type >= 0 && point->type < NR_WATCHPOINT_TYPES))
    sim_assert_fail(sd, "@sim-watch", __LINE__, "type >= 0 && type < nr_watchpoint_types");
  point->is_within = 1;
  const char *chp = arg;
  // The marks may come in either order and may be repeated; the first other character starts the
  // number.
  for (;; ++chp) {
    if (*chp == '+') point->is_periodic = 1;
    else if (*chp == '!') point->is_within = 0;
    else break;
  }
  char *end;
  point->arg0 = parse_c_number(chp, &end);
  if (*end == ',')
    point->arg1 = parse_c_number(end + 1, &end);
  else
    point->arg1 = point->arg0;
  watchpoint_schedule_event(sd, point);
  return 1;
}

void watch_uninstall_hook(simulator_state *sd) {
  watchpoints_state &w = sd->watchpoints;
  while (w.points != nullptr) {
    sim_watchpoint *next = w.points->next;
    std::free(w.points);
    w.points = next;
  }
  if (w.generated_options != nullptr) {
    for (option_entry *e = w.generated_options; !option_entry_is_end(*e); ++e) {
      std::free(const_cast<char *>(e->opt.name));
      // Each name was allocated, but among the help texts only the first entry's was; the others
      // are literals and must not be freed. A change to how the table is filled has to be matched
      // here.
      if (e->doc != nullptr && e->doc[0] != '\0' && e == w.generated_options)
        std::free(const_cast<char *>(e->doc));
    }
    std::free(w.generated_options);
    w.generated_options = nullptr;
  }
}

}  // namespace

void watch_default_interrupt_handler(simulator_state *sd, void *) {
  processor_state *cpu = sd->cpu;
  sim_halt(sd, cpu, nullptr, static_cast<sim_address>(cpu->pc_fetch(cpu)), SIM_STOPPED, SIMSIG_TRAP);
}

// Only a PC watchpoint uses the range and the "!" mark; clock and cycle points are scheduled from
// arg0 alone. The event is kept in the point so that delete_point can cancel it.
queued_event *watchpoint_schedule_event(simulator_state *sd, sim_watchpoint *point) {
  switch (point->type) {
    case PC_WATCHPOINT:
      point->event = events_watch_pc_range(sd, point->is_within, point->arg0, point->arg1, watchpoint_event_fired, point);
      break;
    case CLOCK_WATCHPOINT:
      point->event = events_watch_wall_clock(sd, point->arg0, watchpoint_event_fired, point);
      break;
    case CYCLES_WATCHPOINT:
      point->event = events_schedule_plain(sd, point->arg0, watchpoint_event_fired, point);
      break;
    default: engine_abort_run(sd, nullptr, 0, "handle_watchpoint - internal error - bad switch");
  }
  return point->event;
}

void watchpoint_event_fired(simulator_state *sd, void *data) {
  auto *point = static_cast<sim_watchpoint *>(data);
  watchpoints_state &w = sd->watchpoints;
  // Copied now because a point that is not periodic is freed before the action is taken.
  int action = point->interrupt_nr;
  // The event that fired is back on the queue's free list; forget it so that
  // removing the watchpoint cannot cancel whatever reuses that record.
  point->event = nullptr;
  if (point->is_periodic) {
    watchpoint_schedule_event(sd, point);
  } else {
    int ident = point->ident;
    // The list is singly linked and the event gives only the point, so the link to change is found
    // by searching for the ident.
    delete_matching(sd, [ident](const sim_watchpoint &p) { return p.ident == ident; });
  }
  if (action < w.nr_interrupts)
    w.interrupt_handler(sd, &w.interrupt_names[action]);
  else
    sim_halt(sd, nullptr, nullptr, 0, SIM_STOPPED, SIMSIG_INT);
}

int watch_option_handler(simulator_state *sd, processor_state *, int opt, char *arg, int) {
  if (opt == OPTION_WATCH_DELETE) return watch_delete(sd, arg);
  if (opt == OPTION_WATCH_INFO) {
    watch_info(sd);
    return 1;
  }
  if (opt >= OPTION_WATCH_OP) return watch_add(sd, opt, arg);
  sim_io_error_printf(sd, "Unknown watch option %d\n", opt);
  return 0;
}

int watchpoint_init_hook(simulator_state *sd) {
  for (sim_watchpoint *p = sd->watchpoints.points; p != nullptr; p = p->next) watchpoint_schedule_event(sd, p);
  return 1;
}

int watch_module_install(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-watch");
  watchpoints_state &w = sd->watchpoints;
  sim_module_add_init(sd, watchpoint_init_hook);
  sim_module_add_uninstall(sd, watch_uninstall_hook);
  sim_options_register_table(sd, nullptr, watch_options);
  // Names, count and handler are set together, and only when no names are there yet; a simulator
  // that wants its own must set all three before this runs.
  if (w.interrupt_names == nullptr) {
    w.interrupt_names = default_interrupt_names;
    w.nr_interrupts = 1;
    w.interrupt_handler = watch_default_interrupt_handler;
  }
  // One option per action and type, then the end entry; the first three
  // carry the help lines.
  int n = w.nr_interrupts;
  // One interrupt gives (1 + 1) * 3 = 6 options; the extra entry stays zeroed and ends the table.
  int count = (n + 1) * NR_WATCHPOINT_TYPES;
  auto *table = static_cast<option_entry *>(calloc_or_die(static_cast<std::uint64_t>(count + 1), sizeof(option_entry)));
  int k = 0;
  for (int action = 0; action <= n; ++action) {
    const char *name = action < n ? w.interrupt_names[action] : "breakpoint";
    for (int type = 0; type < NR_WATCHPOINT_TYPES; ++type, ++k) {
      option_entry &e = table[k];
      e.opt.name = asprintf_or_die("watch-%s-%s", watchpoint_type_names[type], name);
      e.opt.has_arg = OPTION_REQUIRED_ARGUMENT;
      // With one interrupt the numbers run from 135 (watch-pc-int) to 140
      // (watch-cycles-breakpoint). watch_add divides by the same n + 1, so nr_interrupts must not
      // change once the table is made.
      e.opt.value = OPTION_WATCH_OP + action + type * (n + 1);
      e.handler = watch_option_handler;
      e.doc = "";
      e.doc_name = "";
    }
  }
  std::string actions;
  // Each name brings its own leading blank, since the help text has none after "ACTION is".
  for (int action = 0; action < n; ++action) (actions += " ") += w.interrupt_names[action];
  actions += " breakpoint";
  table[0].doc_name = "watch-cycles-ACTION";
  table[0].arg = "[+]COUNT";
  table[0].doc = asprintf_or_die(
      "Watch the simulator, take ACTION in COUNT cycles (`+' for every COUNT cycles), ACTION is%s", actions.c_str());
  table[1].doc_name = "watch-pc-ACTION";
  table[1].arg = "[!]ADDRESS";
  table[1].doc = "Watch the PC, take ACTION when matches ADDRESS (in range ADDRESS,ADDRESS), `!' negates test";
  table[2].doc_name = "watch-clock-ACTION";
  table[2].arg = "[+]MILLISECONDS";
  table[2].doc = "Watch the clock, take ACTION after MILLISECONDS (`+' for every MILLISECONDS)";
  // Kept so that the uninstall hook can free the table and its strings.
  w.generated_options = table;
  sim_options_register_table(sd, nullptr, table);
  return 1;
}
