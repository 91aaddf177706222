// Trace output: kind prefixes, trace lines to the trace file or error console, trace options, program symbols.
#include "sim/common/sim-trace.h"

#include <array>
#include <bit>
#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <cstring>

#include "kov/kov-target.h"
#include "kov/kov.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-options.h"
#include "support/alloc.h"

// Releases the processor's disassembly cache (sim-trace-disasm).
void sim_trace_disassembler_release(processor_state *cpu);

namespace {

// The range is tested before the table is indexed. A kind inside the range whose entry is empty
// counts as unnamed too.
bool named_kind(int kind) { return kind >= 0 && kind < 16 && !TRACE_KIND_PREFIXES[kind].empty(); }

}  // namespace

// Its lines are written out before any other write to the file, when the file is closed, and at the process's
// exit.
trace_data *trace_pending_file_lines = nullptr;

// An unnamed kind such as 20 gives "?20?" in a static buffer, which the next unnamed kind
// overwrites; use the text before asking again.
const char *trace_kind_prefix(int kind) {
  static char unknown[32];
  if (named_kind(kind)) return TRACE_KIND_PREFIXES[kind].data();
  std::snprintf(unknown, sizeof unknown, "?%d?", kind);
  return unknown;
}

namespace {

// Does nothing when no lines are pending, so it can be called ahead of any direct write.
// Afterwards no record is pending, and whoever goes on gathering must set the pointer again.
void write_pending_file_lines() {
  trace_data *t = trace_pending_file_lines;
  if (t == nullptr) return;
  trace_pending_file_lines = nullptr;
  if (t->trace_file_used != 0) fwrite_unlocked(t->trace_file_buffer, 1, t->trace_file_used, t->trace_file);
  t->trace_file_used = 0;
}

// The simulator's record of the trace file that `t` writes to, when it gathers lines for that file.
trace_data *file_buffer_of(simulator_state *owner, const trace_data &t) {
  trace_data &held = owner->trace;
  // Matching on the stream means that a processor sharing the simulator's file also shares its
  // buffer, while one with a stream of its own is written unbuffered.
  return held.trace_file == t.trace_file && held.trace_file_buffer != nullptr ? &held : nullptr;
}

void append_file_text(trace_data &t, simulator_state *owner, const char *text, std::size_t length) {
  trace_data *buffered = file_buffer_of(owner, t);
  if (buffered == nullptr) {
    // Lines gathered earlier must reach their file before this direct write, or the output would
    // be out of order.
    write_pending_file_lines();
    fwrite_unlocked(text, 1, length, t.trace_file);
    return;
  }
  // Only one record can be pending at a time, so moving to another one writes out the first.
  if (trace_pending_file_lines != buffered) {
    write_pending_file_lines();
    trace_pending_file_lines = buffered;
    // The static's initializer runs once, so the exit handler is registered once however many
    // lines follow.
    static const bool written_at_exit = std::atexit(write_pending_file_lines) == 0;
    (void)written_at_exit;
  }
  // The room left is compared with the length, instead of adding the length to the used count, so
  // a huge length cannot wrap round. With 10 bytes left, a text of 10 still fits and one of 11
  // empties the buffer first.
  if (TRACE_FILE_BUFFER_SIZE - buffered->trace_file_used < length) {
    write_pending_file_lines();
    trace_pending_file_lines = buffered;
    // The buffer was emptied just above, so a text as large as the whole buffer can go straight to
    // the file and still come after the earlier lines.
    if (length >= TRACE_FILE_BUFFER_SIZE) return (void)fwrite_unlocked(text, 1, length, t.trace_file);
  }
  std::memcpy(buffered->trace_file_buffer + buffered->trace_file_used, text, length);
  buffered->trace_file_used += length;
}

void flush_console_line(simulator_state *owner, trace_data &t) {
  if (t.console_used == 0) return;
  // The length is passed along because text copied in by trace_output_text has no NUL after it.
  sim_io_error_printf(owner, "%.*s", static_cast<int>(t.console_used), t.console_line);
  t.console_used = 0;
}

}  // namespace

// Without a trace file, lines go to the error console, which is unbuffered: a line's pieces are gathered and
// written at its newline, one write per line instead of one per piece.
void trace_output_vprintf(simulator_state *sd, processor_state *cpu, const char *fmt, std::va_list ap) {
  // The processor's record is preferred, and `sd` may then be null. Each record has its own
  // console line, so unfinished pieces of the simulator and the processor do not mix.
  trace_data &t = cpu != nullptr ? cpu->trace : sd->trace;
  if (t.trace_file != nullptr) {
    // vfprintf below bypasses the line buffer, so what was gathered there has to be written first.
    write_pending_file_lines();
    std::vfprintf(t.trace_file, fmt, ap);
    return;
  }
  simulator_state *owner = sd != nullptr ? sd : cpu->owner;
  std::uint32_t room = TRACE_CONSOLE_LINE_SIZE - t.console_used;
  // Formatting uses up a va_list. The copy is spent here so that `ap` can still format the piece
  // again if it turns out too long.
  std::va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(t.console_line + t.console_used, room, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  // The count leaves out the NUL: with 10 bytes left, a piece of 9 characters fits and one of 10
  // was cut short. console_used has not moved yet, so the cut text is simply dropped.
  if (static_cast<std::uint32_t>(n) >= room) {
    // Too long for what is left: what was gathered goes first, then this piece on its own.
    flush_console_line(owner, t);
    sim_io_error_vprintf(owner, fmt, ap);
    return;
  }
  t.console_used += static_cast<std::uint32_t>(n);
  // Only the last character is looked at: a piece ending without a newline waits for the next one,
  // even if it has a newline inside.
  if (t.console_used != 0 && t.console_line[t.console_used - 1] == '\n') flush_console_line(owner, t);
}

// Writes out the pending file lines, whichever simulator they belong to, and then this record's
// console line even if its newline has not come yet.
void trace_output_flush(simulator_state *sd, processor_state *cpu) {
  write_pending_file_lines();
  flush_console_line(sd != nullptr ? sd : cpu->owner, cpu != nullptr ? cpu->trace : sd->trace);
}

// The same destinations as trace_output_vprintf, for text that needs no formatting.
void trace_output_text(simulator_state *sd, processor_state *cpu, const char *text, std::size_t length) {
  trace_data &t = cpu != nullptr ? cpu->trace : sd->trace;
  simulator_state *owner = sd != nullptr ? sd : cpu->owner;
  if (t.trace_file != nullptr) return append_file_text(t, owner, text, length);
  // Keeps the same limit as the formatted path, one byte short of full, and sends an oversized
  // text on its own after what was gathered.
  if (length >= TRACE_CONSOLE_LINE_SIZE - t.console_used) {
    flush_console_line(owner, t);
    sim_io_error_printf(owner, "%.*s", static_cast<int>(length), text);
    return;
  }
  std::memcpy(t.console_line + t.console_used, text, length);
  t.console_used += static_cast<std::uint32_t>(length);
  if (t.console_used != 0 && t.console_line[t.console_used - 1] == '\n') flush_console_line(owner, t);
}

void trace_output_printf(simulator_state *sd, processor_state *cpu, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  trace_output_vprintf(sd, cpu, fmt, ap);
  va_end(ap);
}

namespace {

// The line's start up to the message; answers its length, or 0 when it does not fit. The processor's prefix
// text is empty unless a source-line prefix was built.
std::size_t line_head(char *line, processor_state *cpu, int kind) {
  const char *kind_prefix = trace_kind_prefix(kind);
  const std::size_t kind_length = named_kind(kind) ? TRACE_KIND_PREFIXES[kind].size() : std::strlen(kind_prefix);
  const char *prefix = cpu->trace.trace_prefix;
  const std::size_t prefix_length = prefix[0] == '\0' ? 0 : std::strlen(prefix);
  // The head must stay under half the line, which leaves at least the other half for the message.
  // An accepted head holds at least its space, so 0 can only mean that it did not fit.
  if (kind_length + 1 + prefix_length >= TRACE_LINE_SIZE / 2) return 0;
  std::memcpy(line, kind_prefix, kind_length);
  line[kind_length] = ' ';
  std::memcpy(line + kind_length + 1, cpu->trace.trace_prefix, prefix_length);
  return kind_length + 1 + prefix_length;
}

}  // namespace

// Builds the whole line first and hands it over in one call, so it can go through the trace file's
// buffer. A head or message that is too long, or a formatting error, falls through to the
// piecewise output at the end.
void sim_trace_vline(simulator_state *sd, processor_state *cpu, int kind, const char *fmt, std::va_list ap) {
  char line[TRACE_LINE_SIZE];
  if (const std::size_t head = line_head(line, cpu, kind); head != 0) {
    std::va_list copy;
    va_copy(copy, ap);
    // The size passed keeps one byte back for the newline, which then replaces vsnprintf's NUL. If
    // the line held 100 bytes and the head took 30, messages of up to 68 characters would fit.
    const int n = std::vsnprintf(line + head, TRACE_LINE_SIZE - head - 1, fmt, copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < TRACE_LINE_SIZE - head - 1) {
      line[head + static_cast<std::size_t>(n)] = '\n';
      trace_output_text(sd, cpu, line, head + static_cast<std::size_t>(n) + 1);
      return;
    }
  }
  // A line too long for the buffer goes out in its pieces.
  trace_output_printf(sd, cpu, "%s %s", trace_kind_prefix(kind), cpu->trace.trace_prefix);
  // `ap` is still unused here, because the attempt above worked on a copy.
  trace_output_vprintf(sd, cpu, fmt, ap);
  trace_output_printf(sd, cpu, "\n");
}

namespace {

// A line of sim_trace_text_line that does not go straight into the trace file's buffer: made in a line of its
// own, with the head line_head gives it, or printed in its pieces when it is too long for one.
__attribute__((noinline)) void text_line_made_apart(simulator_state *sd, processor_state *cpu, int kind,
                                                    const char *message, std::size_t length) {
  char line[TRACE_LINE_SIZE];
  const std::size_t head = line_head(line, cpu, kind);
  // The same limit as in sim_trace_vline, so both ways of making a line switch to pieces at the
  // same length.
  if (head == 0 || length >= TRACE_LINE_SIZE - head - 1) {
    trace_output_printf(sd, cpu, "%s %s%.*s\n", trace_kind_prefix(kind), cpu->trace.trace_prefix,
                        static_cast<int>(length), message);
    return;
  }
  std::memcpy(line + head, message, length);
  line[head + length] = '\n';
  trace_output_text(sd, cpu, line, head + length + 1);
}

}  // namespace

// `message` is taken by its length and needs no NUL. When sim_trace_line_in_place answers a place,
// one copy puts the message there; a null answer means the line has to be made apart.
void sim_trace_text_line(simulator_state *sd, processor_state *cpu, int kind, const char *message,
                         std::size_t length) {
  if (char *out = sim_trace_line_in_place(sd, cpu, kind, length); out != nullptr)
    return (void)std::memcpy(out, message, length);
  text_line_made_apart(sd, cpu, kind, message, length);
}

// Writes the value as "%f" would, with six decimals and exact ties rounded to even, and answers
// the position after the last character; no NUL is added. Null means nothing was written:
// infinities, NaNs and magnitudes of 2^63 or more are left to the caller. The longest result takes
// 27 bytes: a sign, 19 digits, the point and six decimals.
char *trace_format_double_f(char *out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0x7ff) return nullptr;
  // The value is m * 2^e: its whole part and its millionths, rounded on what is left below them.
  std::uint64_t whole = 0;
  std::uint32_t millionths = 0;
  // A zero exponent field means zero or a subnormal, far below a millionth, so both parts stay 0.
  if (biased != 0) {
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    // 1075 is the exponent bias 1023 plus the 52 fraction bits, since m is taken as an integer.
    // For 1.5 the field is 1023, so e is -52 and m is 3 * 2^51.
    const int e = biased - 1075;
    if (e > 10) return nullptr;  // 2^63 or more
    if (e >= 0) {
      // m is below 2^53 and e at most 10, so the shifted value stays below 2^63.
      whole = m << e;
    } else if (const int n = -e; n < 74) {  // below 2^-74 the value rounds to no millionths
      // Shifting a 64-bit value by 64 or more is undefined, hence the test; m has 53 bits, so the
      // whole part is 0 by then anyway. From n = 74 on the value is below 2^-21, about 0.00000048,
      // which is less than half a millionth.
      whole = n < 64 ? m >> n : 0;
      const std::uint64_t below = n < 64 ? m & ((std::uint64_t{1} << n) - 1) : m;  // times 2^-n
      // m needs up to 53 bits and a million 20 more, which is too wide for 64 bits.
      const unsigned __int128 scaled = static_cast<unsigned __int128>(below) * 1000000;  // below 2^73
      const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << n) - 1);
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (n - 1);
      millionths = static_cast<std::uint32_t>(scaled >> n);
      // A tie goes to the even digit: 0.0078125 is 7812.5 millionths and gives 0.007812, while
      // 0.0234375 is 23437.5 and gives 0.023438.
      if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
      // Rounding can carry into the whole part: 0.9999996 becomes 1000000 millionths, which is
      // printed as 1.000000.
      if (millionths == 1000000) {
        millionths = 0;
        ++whole;
      }
    }
  }
  // The sign comes from the bit and not from a comparison, so negative zero prints as -0.000000.
  if (bits >> 63) *out++ = '-';
  char digits[20];
  int count = 0;
  // The digits come out lowest first and are copied back in reverse. The loop runs at least once,
  // so a whole part of 0 still gives its "0".
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (count > 0) *out++ = digits[--count];
  *out++ = '.';
  // Filled from the right at a fixed width, which keeps leading zeros: 7812 becomes 007812.
  for (int k = 5; k >= 0; --k, millionths /= 10) out[k] = static_cast<char>('0' + millionths % 10);
  return out + 6;
}

void sim_trace_line(simulator_state *sd, processor_state *cpu, int kind, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  sim_trace_vline(sd, cpu, kind, fmt, ap);
  va_end(ap);
}

// Goes to the debug file or straight to the console and is not gathered with the trace lines, so
// it can appear ahead of a console line that is still waiting for its newline.
void trace_debug_printf(processor_state *cpu, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  if (cpu->trace.debug_file != nullptr)
    std::vfprintf(cpu->trace.debug_file, fmt, ap);
  else
    sim_io_error_vprintf(cpu->owner, fmt, ap);
  va_end(ap);
}

// ---------------------------------------------------------------------------
// Program symbols.

int sim_program_symbols_read(simulator_state *sd) {
  kov_file *file = sd->prog_kov;
  if (file == nullptr || file->target == nullptr || file->target->symbol_table_bound == nullptr) return 0;
  std::int64_t bound = file->target->symbol_table_bound(file);
  if (bound < 0) return 0;
  // `bound` is a size in bytes for the array of symbol pointers, not a count of symbols.
  auto **symbols = static_cast<kov_symbol **>(malloc_or_die(static_cast<std::uint64_t>(bound)));
  std::int64_t count = file->target->read_symbol_table(file, symbols);
  if (count < 0) {
    std::free(symbols);
    return 0;
  }
  // The earlier table is freed only once the new one has been read, so a failed read leaves the
  // old symbols in use.
  std::free(sd->prog_syms);
  sd->prog_syms = symbols;
  sd->prog_syms_count = static_cast<long>(count);
  return 1;
}

int sim_program_symbols_loaded(simulator_state *sd) {
  if (sd->prog_syms != nullptr) return 1;
  return sim_program_symbols_read(sd);
}

// Loads the symbols on first use and answers the first one with this name, or -1 when there is
// none or no table can be read. Values are relative to their section: 0x40 in a section at 0x1000
// gives 0x1040.
std::int64_t sim_program_symbol_value(simulator_state *sd, const char *name) {
  if (sd->prog_syms == nullptr && !sim_program_symbols_read(sd)) return -1;
  for (long i = 0; i < sd->prog_syms_count; ++i) {
    const kov_symbol *sym = sd->prog_syms[i];
    if (sym != nullptr && sym->name != nullptr && std::strcmp(sym->name, name) == 0)
      return static_cast<std::int64_t>(sym->value + (sym->section != nullptr ? sym->section->vma : 0));
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Trace options.

enum trace_option : int {
  OPTION_TRACE = 't',
  // The options without a short letter are numbered above the ASCII range, so none of them can be
  // taken for a letter such as 't'.
  OPTION_TRACE_INSN = 130,
  OPTION_TRACE_DISASM = 131,
  OPTION_TRACE_DECODE = 132,
  OPTION_TRACE_EXTRACT = 133,
  OPTION_TRACE_LINENUM = 134,
  OPTION_TRACE_MEMORY = 135,
  OPTION_TRACE_MODEL = 136,
  OPTION_TRACE_ALU = 137,
  OPTION_TRACE_CORE = 138,
  OPTION_TRACE_EVENTS = 139,
  OPTION_TRACE_FPU = 140,
  OPTION_TRACE_BRANCH = 141,
  OPTION_TRACE_SEMANTICS = 142,
  OPTION_TRACE_DEBUG = 145,
  OPTION_TRACE_FILE = 146,
  OPTION_TRACE_VPU = 147,
  OPTION_TRACE_SYSCALL = 148,
  OPTION_TRACE_REGISTER = 149,
};

static constexpr int OPT_ARG = OPTION_OPTIONAL_ARGUMENT;

// The argument is optional, and trace_set_kinds_option takes a missing one as "on".
#define TRACE_ENTRY(name, value, doc) \
  {{name, OPT_ARG, nullptr, value}, '\0', "on|off", doc, trace_option_dispatch, nullptr}

// The row of nulls at the end closes the table and has to stay last.
const option_entry trace_options[] = {
    {{"trace", OPT_ARG, nullptr, OPTION_TRACE}, 't', "on|off", "Trace useful things", trace_option_dispatch, nullptr},
    TRACE_ENTRY("trace-insn", OPTION_TRACE_INSN, "Perform instruction tracing"),
    TRACE_ENTRY("trace-disasm", OPTION_TRACE_DISASM, "Disassemble instructions (slower, but more accurate)"),
    TRACE_ENTRY("trace-decode", OPTION_TRACE_DECODE, "Trace instruction decoding"),
    TRACE_ENTRY("trace-extract", OPTION_TRACE_EXTRACT, "Trace instruction extraction"),
    TRACE_ENTRY("trace-linenum", OPTION_TRACE_LINENUM, "Perform line number tracing (implies --trace-insn)"),
    TRACE_ENTRY("trace-memory", OPTION_TRACE_MEMORY, "Trace memory operations"),
    TRACE_ENTRY("trace-alu", OPTION_TRACE_ALU, "Trace ALU (Arithmetic Logic Unit) operations"),
    TRACE_ENTRY("trace-fpu", OPTION_TRACE_FPU, "Trace FPU (Floating Point Unit) operations"),
    TRACE_ENTRY("trace-vpu", OPTION_TRACE_VPU, "Trace VPU (Vector Processing Unit) operations"),
    TRACE_ENTRY("trace-branch", OPTION_TRACE_BRANCH, "Trace branching"),
    TRACE_ENTRY("trace-semantics", OPTION_TRACE_SEMANTICS, "Perform ALU, FPU, VPU, MEMORY, and BRANCH tracing"),
    TRACE_ENTRY("trace-model", OPTION_TRACE_MODEL, "Include model performance data"),
    TRACE_ENTRY("trace-core", OPTION_TRACE_CORE, "Trace core operations"),
    TRACE_ENTRY("trace-events", OPTION_TRACE_EVENTS, "Trace events"),
    TRACE_ENTRY("trace-syscall", OPTION_TRACE_SYSCALL, "Trace system calls"),
    TRACE_ENTRY("trace-register", OPTION_TRACE_REGISTER, "Trace cpu register accesses"),
    TRACE_ENTRY("trace-debug", OPTION_TRACE_DEBUG,
                "Add information useful for debugging the simulator to the tracing output"),
    {{"trace-file", OPTION_REQUIRED_ARGUMENT, nullptr, OPTION_TRACE_FILE}, '\0', "FILE NAME",
     "Specify tracing output file", trace_option_dispatch, nullptr},
    {{nullptr, 0, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};
#undef TRACE_ENTRY

namespace {
struct single_mask_option {
  int value;
  // Completes "--trace" in the message about a bad argument; it is empty for the plain option.
  const char *suffix;
  std::uint32_t mask;
};
constexpr std::uint32_t bit(int kind) { return 1u << kind; }
// Options that only switch a fixed set of kinds. An option that needs more than one call or does
// other work is handled in the switch of trace_option_dispatch.
constexpr single_mask_option single_mask_options[] = {
    {OPTION_TRACE, "", bit(1) | bit(5) | bit(6) | bit(7)},
    {OPTION_TRACE_INSN, "-insn", bit(TRACE_INSN_IDX)},
    {OPTION_TRACE_DISASM, "-disasm", bit(TRACE_DISASM_IDX)},
    {OPTION_TRACE_DECODE, "-decode", bit(TRACE_DECODE_IDX)},
    {OPTION_TRACE_EXTRACT, "-extract", bit(TRACE_EXTRACT_IDX)},
    {OPTION_TRACE_MEMORY, "-memory", bit(TRACE_MEMORY_IDX)},
    {OPTION_TRACE_ALU, "-alu", bit(TRACE_ALU_IDX)},
    {OPTION_TRACE_FPU, "-fpu", bit(TRACE_FPU_IDX)},
    {OPTION_TRACE_VPU, "-vpu", bit(TRACE_VPU_IDX)},
    {OPTION_TRACE_BRANCH, "-branch", bit(TRACE_BRANCH_IDX)},
    {OPTION_TRACE_MODEL, "-model", bit(TRACE_MODEL_IDX)},
    {OPTION_TRACE_CORE, "-core", bit(TRACE_CORE_IDX)},
    {OPTION_TRACE_EVENTS, "-events", bit(TRACE_EVENTS_IDX)},
    {OPTION_TRACE_SYSCALL, "-syscall", bit(TRACE_SYSCALL_IDX)},
    {OPTION_TRACE_REGISTER, "-register", bit(TRACE_REGISTER_IDX)},
};
constexpr int semantics_kinds[] = {TRACE_ALU_IDX, TRACE_FPU_IDX, TRACE_VPU_IDX, TRACE_MEMORY_IDX, TRACE_BRANCH_IDX};
}  // namespace

// Closes the simulator's and the processor's trace files (they are one stream unless set apart), then frees
// the stream buffer.
static void close_trace_files(simulator_state *sd) {
  // Must come first: the pending lines need both the open stream and the buffer that are given up
  // below.
  write_pending_file_lines();
  std::FILE *sim_file = sd->trace.trace_file;
  if (sim_file != nullptr) std::fclose(sim_file);
  sd->trace.trace_file = nullptr;
  if (processor_state *cpu = sd->cpu; cpu != nullptr) {
    // A stream shared with the simulator was closed above, and closing it twice would be
    // undefined.
    if (cpu->trace.trace_file != nullptr && cpu->trace.trace_file != sim_file) std::fclose(cpu->trace.trace_file);
    cpu->trace.trace_file = nullptr;
  }
  std::free(sd->trace.trace_file_buffer);
  sd->trace.trace_file_buffer = nullptr;
  sd->trace.trace_file_used = 0;
}

// Sets the kinds in `mask` for the simulator and, if there is one, its processor. The argument is
// checked before any flag changes, so a bad one answers 0 and leaves the tracing as it was.
int trace_set_kinds_option(simulator_state *sd, const char *name, std::uint32_t mask, const char *arg) {
  int value;
  if (arg == nullptr || std::strcmp(arg, "yes") == 0 || std::strcmp(arg, "on") == 0 || std::strcmp(arg, "1") == 0) {
    value = 1;
  } else if (std::strcmp(arg, "no") == 0 || std::strcmp(arg, "off") == 0 || std::strcmp(arg, "0") == 0) {
    value = 0;
  } else {
    sim_io_error_printf(sd, "Argument `%s' for `--trace%s' invalid, one of `on', `off', `yes', `no' expected\n", arg,
                        name);
    return 0;
  }
  processor_state *cpu = sd->cpu;
  for (int kind = 0; kind < MAX_TRACE_VALUES; ++kind) {
    if ((mask & (1u << kind)) == 0) continue;
    sd->trace.trace_flags[kind] = static_cast<std::uint8_t>(value);
    if (cpu != nullptr) cpu->trace.trace_flags[kind] = static_cast<std::uint8_t>(value);
  }
  if (cpu != nullptr) {
    if (value) {
      cpu->trace.trace_any_p = 1;
    } else {
      // Switching some kinds off does not mean that none is left, so every flag is looked at
      // again. Switching on needs no such scan.
      std::uint8_t any = 0;
      for (std::uint8_t flag : cpu->trace.trace_flags) any |= flag;
      cpu->trace.trace_any_p = any != 0 ? 1 : 0;
    }
  }
  return 1;
}

int trace_option_dispatch(simulator_state *sd, processor_state *cpu, int opt, char *arg, int) {
  for (const auto &o : single_mask_options)
    if (o.value == opt) return trace_set_kinds_option(sd, o.suffix, o.mask, arg);
  switch (opt) {
    case OPTION_TRACE_LINENUM:
      // Both kinds follow the argument, so "off" also ends instruction tracing that was asked for
      // separately. A bad argument fails in the first call, and && keeps the message from being
      // printed twice.
      return trace_set_kinds_option(sd, "-linenum", bit(TRACE_LINENUM_IDX), arg) &&
             trace_set_kinds_option(sd, "-linenum", bit(TRACE_INSN_IDX), arg);
    case OPTION_TRACE_SEMANTICS:
      for (int kind : semantics_kinds)
        if (!trace_set_kinds_option(sd, "-semantics", bit(kind), arg)) return 0;
      return 1;
    case OPTION_TRACE_DEBUG:
      sim_io_error_printf(sd, "Tracing debug support not compiled in, `--trace-debug' ignored\n");
      return 1;
    case OPTION_TRACE_FILE: {
      // Opened before the current file is closed, so a name that cannot be opened leaves the
      // earlier trace file in use.
      std::FILE *f = std::fopen(arg, "w");
      if (f == nullptr) {
        sim_io_error_printf(sd, "Unable to open trace output file `%s'\n", arg);
        return 0;
      }
      processor_state *p = cpu != nullptr ? cpu : sd->cpu;
      close_trace_files(sd);  // a trace file named again replaces the earlier one
      // Trace lines are many and short: the file takes them in writes of a large buffer.
      sd->trace.trace_file_buffer = static_cast<char *>(malloc_or_die(TRACE_FILE_BUFFER_SIZE));
      sd->trace.trace_file_used = 0;
      // Both records get the same stream, which is how file_buffer_of finds the simulator's buffer
      // for the processor's lines.
      if (p != nullptr) p->trace.trace_file = f;
      sd->trace.trace_file = f;
      return 1;
    }
    default: return 1;
  }
}

// ---------------------------------------------------------------------------
// Module hooks.

static int trace_init_hook(simulator_state *) { return 1; }

// Unfinished console lines of both records are written out before anything is released; closing
// the files then writes the pending file lines and frees their buffer.
static void trace_uninstall_hook(simulator_state *sd) {
  trace_output_flush(sd, nullptr);
  if (sd->cpu != nullptr) trace_output_flush(sd, sd->cpu);
  close_trace_files(sd);
  if (processor_state *cpu = sd->cpu; cpu != nullptr) sim_trace_disassembler_release(cpu);
  std::free(sd->prog_syms);
  sd->prog_syms = nullptr;
  sd->prog_syms_count = 0;
}

int trace_module_install(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-trace");
  sim_options_register_table(sd, nullptr, trace_options);
  std::memset(&sd->trace, 0, sizeof sd->trace);
  if (sd->cpu != nullptr) {
    // Has to come before the memset, which would wipe the pointers to the context and leak it. It
    // also reads those pointers, so the processor's trace data must already be zeroed or valid on
    // entry.
    sim_trace_disassembler_release(sd->cpu);
    std::memset(&sd->cpu->trace, 0, sizeof sd->cpu->trace);
  }
  sim_module_add_init(sd, trace_init_hook);
  sim_module_add_uninstall(sd, trace_uninstall_hook);
  return 1;
}
