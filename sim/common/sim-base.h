// The simulator state and processor records that every framework and processor module works on.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "sim/aarch64/aarch64-registers.h"
#include "support/getopt.h"
#include "sim/common/host-interface.h"

struct kov_file;
struct kov_arch_info;
struct kov_section;
struct kov_symbol;
struct disassembler_context;
struct device_node;
struct sim_hw_data;
struct simulator_state;
struct processor_state;
struct memory_region;
struct aarch64_run_cache;

// Simulated addresses of the memory core are 32 bits wide; the processor's
// program counter is 64 bits wide.
using sim_address = std::uint32_t;
using sim_cia = std::uint64_t;

inline constexpr std::uint32_t SIM_MAGIC_NUMBER = 0x4242;

enum sim_open_kind : int { OPEN_KIND_STANDALONE = 0, OPEN_KIND_DEBUGGER = 1 };

// Why a run ended. The simulator itself only produces exited and stopped.
enum stop_reason : int { SIM_RUNNING = 0, SIM_EXITED = 2, SIM_STOPPED = 3, SIM_SIGNALLED = 4 };

// The simulator's own signal numbers.
enum sim_signal : int {
  SIMSIG_NONE = 64,
  SIMSIG_ILL = 65,
  SIMSIG_TRAP = 66,
  SIMSIG_BUS = 67,
  SIMSIG_SEGV = 68,
  SIMSIG_XCPU = 69,
  SIMSIG_INT = 70,
  SIMSIG_FPE = 71,
  SIMSIG_ABRT = 72,
  // The same numbers under their long names.
  SIM_SIGNAL_NONE = SIMSIG_NONE,
  SIM_SIGNAL_ILL = SIMSIG_ILL,
  SIM_SIGNAL_TRAP = SIMSIG_TRAP,
  SIM_SIGNAL_BUS = SIMSIG_BUS,
  SIM_SIGNAL_SEGV = SIMSIG_SEGV,
  SIM_SIGNAL_XCPU = SIMSIG_XCPU,
  SIM_SIGNAL_INT = SIMSIG_INT,
  SIM_SIGNAL_FPE = SIMSIG_FPE,
  SIM_SIGNAL_ABRT = SIMSIG_ABRT,
};

// Trace categories; the numbers are also bit positions in the trace option masks.
enum trace_kind : int {
  TRACE_INSN_IDX = 1,
  TRACE_DISASM_IDX = 2,
  TRACE_DECODE_IDX = 3,
  TRACE_EXTRACT_IDX = 4,
  TRACE_LINENUM_IDX = 5,
  TRACE_MEMORY_IDX = 6,
  TRACE_MODEL_IDX = 7,
  TRACE_ALU_IDX = 8,
  TRACE_CORE_IDX = 9,
  TRACE_EVENTS_IDX = 10,
  TRACE_FPU_IDX = 11,
  TRACE_VPU_IDX = 12,
  TRACE_BRANCH_IDX = 13,
  TRACE_SYSCALL_IDX = 14,
  TRACE_REGISTER_IDX = 15,
};
inline constexpr int MAX_TRACE_VALUES = 32;

// Process-wide settings (see sim-config.cpp).
enum sim_byte_order : int { BYTE_ORDER_BIG = 0, BYTE_ORDER_LITTLE = 1, BYTE_ORDER_UNKNOWN = 2 };
enum sim_alignment : int { MIXED_ALIGNMENT = 0, NONSTRICT_ALIGNMENT = 1, STRICT_ALIGNMENT = 2, FORCED_ALIGNMENT = 3 };
enum sim_environment : int { ALL_ENVIRONMENT = 0, USER_ENVIRONMENT = 1, VIRTUAL_ENVIRONMENT = 2, OPERATING_ENVIRONMENT = 3 };
enum sim_stdio : int { STDIO_UNSET = 0, DO_USE_STDIO = 1, DONT_USE_STDIO = 2 };

extern int target_byte_order;  // sim_byte_order
extern int alignment_mode;     // sim_alignment
extern int stdio_mode;         // sim_stdio
extern char *sim_sysroot;      // never null; the empty text by default

// ---------------------------------------------------------------------------
// Modules.
using module_init_fn = int (*)(simulator_state *);
using module_uninstall_fn = void (*)(simulator_state *);
using module_resume_fn = int (*)(simulator_state *);
using module_suspend_fn = int (*)(simulator_state *);
using module_info_fn = void (*)(simulator_state *, int verbose);
using module_install_fn = int (*)(simulator_state *);

template <typename Hook>
struct module_hook_node {
  module_hook_node *next;
  Hook hook;
};

struct module_hook_lists {
  module_hook_node<module_init_fn> *init_list;
  module_hook_node<module_uninstall_fn> *uninstall_list;
  module_hook_node<module_resume_fn> *resume_list;
  module_hook_node<module_suspend_fn> *suspend_list;
  module_hook_node<module_info_fn> *info_list;
};

// ---------------------------------------------------------------------------
// Options.
enum option_arg_kind : int { OPTION_NO_ARGUMENT = 0, OPTION_REQUIRED_ARGUMENT = 1, OPTION_OPTIONAL_ARGUMENT = 2 };

// Answers 1 for success, 0 for failure.
using option_handler = int (*)(simulator_state *, processor_state *, int opt, char *arg, int is_command);

// The long-option part is the scanner's record: name without dashes, argument
// kind, flag (always null) and the identifier passed to the handler.
struct option_entry {
  long_option opt;
  char shortopt;
  const char *arg;
  const char *doc;
  option_handler handler;
  const char *doc_name;
};

struct option_list_node {
  option_list_node *next;
  const option_entry *options;
};

// ---------------------------------------------------------------------------
// Memory maps.
inline constexpr int NR_CORE_MAPS = 32;
enum core_map_number : int { READ_MAP = 0, WRITE_MAP = 1, EXEC_MAP = 2, IO_MAP = 3 };
enum core_transfer : int { READ_TRANSFER = 0, WRITE_TRANSFER = 1 };
enum core_signal_kind : int { CORE_UNMAPPED_SIGNAL = 0, CORE_MISALIGNED_SIGNAL = 1 };

struct memory_mapping {
  std::int32_t level;
  std::uint32_t space;
  sim_address base;
  sim_address bound;  // inclusive
  std::uint32_t nr_bytes;
  sim_address mask;
  void *free_buffer;
  void *buffer;
  device_node *device;
  memory_mapping *next;
};

// A flattened copy of one map, in list order, used by the access fast path.
// `clear` is set for a record that no earlier record of its map overlaps, so
// an access wholly inside it resolves to it without walking the list.
struct core_segment {
  sim_address base;
  sim_address bound;
  sim_address mask;
  unsigned char *buffer;  // null for a device record
  memory_mapping *mapping;
  bool clear;
};

struct core_segment_table {
  core_segment *segments;
  int count;
  int last_hit;
};

// The 32 map heads, with the resolved segment table of each map. The
// generation counts the rebuilds, so that copies made from the tables can
// tell that the map has changed.
struct core_maps {
  memory_mapping *heads[NR_CORE_MAPS];
  core_segment_table tables[NR_CORE_MAPS];
  std::uint32_t generation;
};

// ---------------------------------------------------------------------------
// Event queue.
using event_handler = void (*)(simulator_state *, void *data);

enum watch_kind : std::uint32_t {
  INVALID_WATCHPOINT = 0,
  WATCH_CORE_TARGORDER_1 = 1, WATCH_CORE_TARGORDER_2, WATCH_CORE_TARGORDER_4, WATCH_CORE_TARGORDER_8,
  WATCH_CORE_BIGENDIAN_1 = 5, WATCH_CORE_BIGENDIAN_2, WATCH_CORE_BIGENDIAN_4, WATCH_CORE_BIGENDIAN_8,
  WATCH_CORE_LITTLEENDIAN_1 = 9, WATCH_CORE_LITTLEENDIAN_2, WATCH_CORE_LITTLEENDIAN_4, WATCH_CORE_LITTLEENDIAN_8,
  WATCH_SIM_HOST_1 = 13, WATCH_SIM_HOST_2, WATCH_SIM_HOST_4, WATCH_SIM_HOST_8,
  WATCH_SIM_BE_1 = 17, WATCH_SIM_BE_2, WATCH_SIM_BE_4, WATCH_SIM_BE_8,
  WATCH_SIM_LE_1 = 21, WATCH_SIM_LE_2, WATCH_SIM_LE_4, WATCH_SIM_LE_8,
  WATCH_PC = 25,
  WATCH_CLOCK = 26,
  WATCH_TIMER = 27,
};

struct queued_event {
  std::uint32_t watching;  // watch_kind
  void *data;
  event_handler handler;
  std::int64_t time_of_event;
  std::uint32_t wallclock;
  sim_address core_addr;
  std::uint32_t core_map;
  void *host_addr;
  int is_within;
  std::uint32_t ub;
  std::uint32_t lb;
  std::uint64_t ub64;
  std::uint64_t lb64;
  char *trace;
  queued_event *next;
};

inline constexpr int MAX_NR_SIGNAL_SIM_EVENTS = 2;

struct event_queue {
  int nr_ticks_to_process;
  queued_event *queue;
  queued_event *watchpoints;
  queued_event *watchedpoints;
  queued_event *free_list;
  // work_pending and nr_held are also written by the interrupt path; both
  // sides access them with atomic builtins (plain loads and stores on the
  // host) so that a request made during processing is never lost.
  int work_pending;
  queued_event *held;
  int nr_held;
  std::uint32_t elapsed_wallclock;
  std::uint32_t resume_wallclock;
  std::int64_t time_of_event;
  std::int64_t time_from_event;
};

// ---------------------------------------------------------------------------
// Run engine.
struct sim_run_jump;  // the frame marker of a running resume (see sim-engine.h)

struct engine_state {
  sim_run_jump *jmpbuf;  // non-null only while a run is in progress
  processor_state *last_cpu;
  processor_state *next_cpu;
  int nr_cpus;
  stop_reason reason;
  queued_event *stepper;
  int sigrc;
  // A processor model whose run routine returns by itself once an event handler has asked for a halt sets
  // `halts_on_request`; such a halt (the single step's) is then recorded in `halt_requested` instead of
  // unwinding the run.
  int halts_on_request;
  int halt_requested;
};

// ---------------------------------------------------------------------------
// Watchpoints.
enum watchpoint_type : int { PC_WATCHPOINT = 0, CLOCK_WATCHPOINT = 1, CYCLES_WATCHPOINT = 2, NR_WATCHPOINT_TYPES = 3 };

struct sim_watchpoint {
  int ident;
  int type;
  int interrupt_nr;  // action; nr_interrupts means "breakpoint"
  int is_periodic;
  int is_within;
  std::uint32_t arg0;
  std::uint32_t arg1;
  queued_event *event;
  sim_watchpoint *next;
};

using watch_interrupt_handler = void (*)(simulator_state *, void *interrupt_entry);

struct watchpoints_state {
  watch_interrupt_handler interrupt_handler;
  int nr_interrupts;
  const char **interrupt_names;
  int last_point_nr;
  sim_watchpoint *points;
  option_entry *generated_options;  // owned; the generated watch-TYPE-ACTION table
};

// ---------------------------------------------------------------------------
// Trace data, one record in the state and one in each processor.
inline constexpr int TRACE_PREFIX_SIZE = 256;
inline constexpr std::uint32_t TRACE_CONSOLE_LINE_SIZE = 1024;
inline constexpr std::size_t TRACE_FILE_BUFFER_SIZE = std::size_t{1} << 20;
inline constexpr int TRACE_BUFFER_SLOTS = 16;

struct trace_data {
  std::uint8_t trace_any_p;
  std::uint8_t trace_flags[MAX_TRACE_VALUES];
  std::FILE *trace_file;
  char trace_prefix[TRACE_PREFIX_SIZE];
  // Structured instruction trace buffer.
  std::uint64_t trace_data_slots[TRACE_BUFFER_SLOTS];
  std::uint8_t trace_format[TRACE_BUFFER_SLOTS];
  std::uint8_t trace_size[TRACE_BUFFER_SLOTS];
  int trace_input_idx;  // slots in use
  int trace_idx;        // pending trace_kind, 0 when none
  // Disassembly cache.
  kov_file *dis_kov;
  void *disassembler;  // the disassembler_function chosen for dis_kov
  disassembler_context *dis_info;
  std::FILE *debug_file;
  // A trace line bound for the error console, gathered so that it goes out in one write.
  char console_line[TRACE_CONSOLE_LINE_SIZE];
  std::uint32_t console_used;
  // The trace file's own buffer (the simulator's record owns it): trace lines are gathered here and go to the
  // file in writes of TRACE_FILE_BUFFER_SIZE bytes; `trace_file_used` bytes wait.
  char *trace_file_buffer;
  std::size_t trace_file_used;
};

// ---------------------------------------------------------------------------
// Models.
struct machine_record;
struct model_record {
  const char *name;
  const machine_record *mach;
  void (*init)(processor_state *);
};
struct machine_record {
  const char *name;
  const char *kov_name;  // printable name of the architecture
  const model_record *models;
  void (*init_cpu)(processor_state *);
};

struct model_data {
  const machine_record *const *machs;
  char *model_name;  // owned copy of the model option's argument
};

// ---------------------------------------------------------------------------
// One simulated processor: the AArch64 registers first, then the framework part.
struct processor_state {
  aarch64_register_file arch;

  simulator_state *owner;
  int index;
  char *name;
  option_list_node *options;
  core_maps core;
  trace_data trace;
  const machine_record *machine;
  const model_record *model;
  int (*reg_fetch)(processor_state *, int regno, unsigned char *buf, int len);
  int (*reg_store)(processor_state *, int regno, const unsigned char *buf, int len);
  sim_cia (*pc_fetch)(processor_state *);
  void (*pc_store)(processor_state *, sim_cia address);
  // Told of every store the memory core makes into RAM (the processor may hold decoded copies of the bytes).
  void (*memory_written)(processor_state *, sim_address address, std::uint32_t nr_bytes);
  // The processor model's decoded instructions and direct data pages.
  aarch64_run_cache *run_cache;
};

// One open simulator.
struct simulator_state {
  processor_state *cpu;
  const char *my_name;
  sim_open_kind open_kind;
  host_interface *callback;
  sim_environment environment;
  module_hook_lists *modules;
  option_list_node *options;
  int verbose;
  trace_data trace;
  const kov_arch_info *architecture;
  char *target;
  model_data model;
  char **prog_argv;
  kov_file *prog_kov;
  kov_symbol **prog_syms;
  long prog_syms_count;
  kov_section *text_section;
  std::uint64_t text_start;
  std::uint64_t text_end;
  std::uint64_t start_addr;
  core_maps core;
  event_queue events;
  engine_state engine;
  watchpoints_state watchpoints;
  sim_hw_data *hw;  // the device tree (sim-hw)
  int load_at_lma;
  memory_region *memopt;  // regions made by the memory options, in creation order
  void *arch_data;
  std::uint32_t magic;
};

// ---------------------------------------------------------------------------
// Accessors named as the framework's assertions show them.
inline std::uint32_t STATE_MAGIC(const simulator_state *sd) { return sd->magic; }
inline kov_file *STATE_PROG_KOV(const simulator_state *sd) { return sd->prog_kov; }
inline module_hook_lists *STATE_MODULES(const simulator_state *sd) { return sd->modules; }
inline processor_state *STATE_CPU(const simulator_state *sd, int) { return sd->cpu; }
inline simulator_state *CPU_STATE(const processor_state *cpu) { return cpu->owner; }

// One branch on the hot path: is this trace kind on for the processor?
inline bool trace_p(const processor_state *cpu, int kind) { return cpu->trace.trace_flags[kind] != 0; }
inline bool trace_any_p(const processor_state *cpu) { return cpu->trace.trace_any_p != 0; }
inline bool state_trace_p(const simulator_state *sd, int kind) { return sd->trace.trace_flags[kind] != 0; }

// ---------------------------------------------------------------------------
// Framework assertions: "%s:%d: assertion failed - %s" through sim_io_fatal.
[[noreturn]] void sim_assert_fail(simulator_state *sd, const char *source, int line, const char *expr);
// Base name of a source path without directories and extension ("sim/common/sim-core.cpp" -> "sim-core").
const char *sim_source_base_name(const char *path, char *buf, std::size_t size);

#define SIM_ASSERT(sd, cond) ((cond) ? (void)0 : sim_assert_fail((sd), __FILE__, __LINE__, #cond))
#define SIM_ASSERT_MAGIC(sd, source)                                                 \
  ((STATE_MAGIC(sd) == SIM_MAGIC_NUMBER)                                             \
       ? (void)0                                                                     \
       : sim_assert_fail((sd), "@" source, __LINE__, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER"))
#define SIM_ASSERT_NAMED(sd, source, cond) ((cond) ? (void)0 : sim_assert_fail((sd), "@" source, __LINE__, #cond))
