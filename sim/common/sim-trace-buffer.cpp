// The structured instruction trace buffer with its aligned one-line output, and the instruction prefix builder.
#include "sim/common/sim-trace-buffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kov/kov.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-fpu.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-trace.h"

namespace {

// Collects the inputs and results of one simulated instruction as tagged items in a per-processor
// array of 8-byte slots and prints them as one line. sim_trace_prefix comes first: it empties the
// buffer and builds the text in front of the line. A note function then sets the line's kind and
// stores the inputs, and an emit function stores the results and prints. The shared state is
// cpu->trace: trace_input_idx is the next free slot, and a nonzero trace_idx means that inputs
// still wait for their results. The next sim_trace_prefix prints such a waiting line as
// incomplete.
constexpr int SLOT_BYTES = sizeof(std::uint64_t);

// Slots an item of `size` bytes occupies; every item takes at least one, so that its format has a place.
int slots_for(int size) { return std::max((size + SLOT_BYTES - 1) / SLOT_BYTES, 1); }

// Items are addressed as bytes because one may be shorter than a slot or run on through several;
// slot 2 starts at byte 16.
unsigned char *slot_bytes(trace_data &t, int slot) {
  return reinterpret_cast<unsigned char *>(t.trace_data_slots) + slot * SLOT_BYTES;
}

// A text built by pieces into a fixed buffer; a piece that does not fit marks the text as overflowed.
template <std::size_t N>
struct text_builder {
  char text[N] = {};
  // Stays below N, so the space passed to vsnprintf has room for at least the terminator.
  std::size_t length = 0;
  bool overflowed = false;

  void vappend(const char *fmt, std::va_list ap) {
    if (overflowed) return;
    const int n = std::vsnprintf(text + length, N - length, fmt, ap);
    // vsnprintf answers the length the whole piece would need, without its terminator. With N =
    // 256 and length = 250, a piece of 5 characters fits and one of 6 does not.
    if (n < 0 || static_cast<std::size_t>(n) >= N - length) {
      overflowed = true;
      // Takes back the part vsnprintf did write, so the text ends after the last whole piece.
      // Later pieces are dropped too, even if they would fit.
      text[length] = '\0';
      return;
    }
    length += static_cast<std::size_t>(n);
  }
  void append(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    std::va_list ap;
    va_start(ap, fmt);
    vappend(fmt, ap);
    va_end(ap);
  }
  void pad_to(std::size_t width) {
    // An empty string printed in a field of the missing width yields the spaces. A text already at
    // or past the width stays as it is.
    if (length < width) append("%*s", static_cast<int>(width - length), "");
  }
};

template <typename T>
T item_value(trace_data &t, int slot) {
  T value;
  // Copying the bytes reads the value without aliasing the slot array through a pointer of another
  // type. T must have the size the item was stored with.
  std::memcpy(&value, slot_bytes(t, slot), sizeof value);
  return value;
}

void store_value(simulator_state *sd, processor_state *cpu, int format, std::uint32_t value) {
  trace_store_item(sd, &cpu->trace, format, sizeof value, &value);
}

// Takes the bits of a 64-bit floating-point number as they are, whereas store_fpu converts its
// value to a double first. Both end up as 8-byte trace_fmt_fp items and print alike.
void store_pattern(simulator_state *sd, processor_state *cpu, std::uint64_t bits) {
  trace_store_item(sd, &cpu->trace, trace_fmt_fp, sizeof bits, &bits);
}

void store_fpu(simulator_state *sd, processor_state *cpu, const soft_float_value *f) {
  const double value = soft_float_to_double(f);
  trace_store_item(sd, &cpu->trace, trace_fmt_fp, sizeof value, &value);
}

void store_text(simulator_state *sd, processor_state *cpu, const char *text) {
  // The terminator is stored as well, so a text of 7 characters fills one slot and one of 8 needs
  // two.
  trace_store_item(sd, &cpu->trace, trace_fmt_string, static_cast<int>(std::strlen(text) + 1), text);
}

void store_flag(simulator_state *sd, processor_state *cpu, int flag) {
  trace_store_item(sd, &cpu->trace, trace_fmt_bool, sizeof flag, &flag);
}

// Inputs set the kind the line will be printed under.
void begin_inputs(processor_state *cpu, int kind) { cpu->trace.trace_idx = kind; }

// Results follow the inputs noted so far; the line is printed once they are stored.
int begin_results(processor_state *cpu) { return cpu->trace.trace_input_idx; }
// The input count is a slot index, not a number of items: it is the slot where the first result
// was stored.
void finish_results(simulator_state *sd, processor_state *cpu, int input_count) {
  trace_print_results(sd, cpu, input_count);
}

// A 4- or 8-byte value as hexadecimal digits, the high word first.
template <std::size_t N>
void print_hex_item(text_builder<N> &line, trace_data &t, int slot, int size, const char *before, const char *after) {
  // Any size other than 4 is read as 8 bytes, so the caller has to rule out the rest beforehand.
  if (size == 4) {
    line.append("%s0x%08lx%s", before, static_cast<unsigned long>(item_value<std::uint32_t>(t, slot)), after);
    return;
  }
  const std::uint64_t value = item_value<std::uint64_t>(t, slot);
  // Printed as two halves because unsigned long may have just 32 bits. The value 0x100000002 comes
  // out as 0x0000000100000002.
  line.append("%s0x%08lx%08lx%s", before, static_cast<unsigned long>(value >> 32),
              static_cast<unsigned long>(value & 0xffffffffu), after);
}

template <std::size_t N>
void print_item(text_builder<N> &line, trace_data &t, int slot) {
  // Format and size are looked up under the item's first slot, so the slot passed in must be the
  // start of an item and not the middle of a longer one.
  const int size = t.trace_size[slot];
  switch (t.trace_format[slot]) {
    case trace_fmt_word:
    case trace_fmt_addr:
      if (size != 4 && size != 8) std::abort();
      print_hex_item(line, t, slot, size, " ", "");
      return;
    case trace_fmt_fp: {
      soft_float_value value;
      if (size == 4)
        soft_float_from_32(&value, item_value<std::uint32_t>(t, slot));
      else if (size == 8)
        soft_float_from_64(&value, item_value<std::uint64_t>(t, slot));
      else
        std::abort();
      // The number is followed by its bit pattern in parentheses, which keeps values apart that %g
      // rounds to the same digits.
      line.append(" %8g", soft_float_to_double(&value));
      print_hex_item(line, t, slot, size, " (", ")");
      return;
    }
    case trace_fmt_double:
      if (size != 8) std::abort();
      line.append(" %8g", item_value<double>(t, slot));
      return;
    case trace_fmt_string: {
      const char *text = reinterpret_cast<const char *>(slot_bytes(t, slot));
      // The precision limits the read to the stored bytes, and shorter texts are padded to 8
      // columns.
      line.append(" %-8.*s", static_cast<int>(strnlen(text, static_cast<std::size_t>(size))), text);
      return;
    }
    case trace_fmt_bool:
      if (size != sizeof(int)) sim_assert_fail(nullptr, "@sim-trace", __LINE__, "size == sizeof (int)");
      line.append(" %-8s", item_value<int>(t, slot) != 0 ? "true" : "false");
      return;
    case trace_fmt_instruction_incomplete: line.append(" (instruction incomplete)"); return;
    default: std::abort();  // a format no operation stores
  }
}

// A line still pending from the previous instruction is printed with the incomplete marker as its result.
void finish_pending_line(simulator_state *sd, processor_state *cpu) {
  // trace_idx is set when inputs are noted and cleared when the line is printed, so zero means
  // that nothing is waiting.
  if (cpu->trace.trace_idx == 0) return;
  const int input_count = cpu->trace.trace_input_idx;
  const unsigned char marker = 0;
  // The marker's value is not printed; its format alone selects the text. The byte is there
  // because an item needs a slot to carry its format.
  trace_store_item(sd, &cpu->trace, trace_fmt_instruction_incomplete, sizeof marker, &marker);
  trace_print_results(sd, cpu, input_count);
}

constexpr std::size_t LOCATION_SIZE = 256;

// "#LINE FUNCTION " (or "---" for a position without a line) of the PC, or nothing outside the program's text.
text_builder<LOCATION_SIZE> source_location(simulator_state *sd, processor_state *cpu, sim_cia cia, sim_address pc) {
  text_builder<LOCATION_SIZE> location;
  // The end address is exclusive. An empty location is a normal answer here, and the prefix then
  // shows blanks in its place.
  if (sd->text_section == nullptr || pc < sd->text_start || pc >= sd->text_end) return location;
  // Read once and kept: the file's debugging state holds on to the array of its first lookup.
  if (!sim_program_symbols_loaded(sd))
    engine_abort_run(sd, cpu, static_cast<sim_address>(cia), "could not load symbols");
  const char *file = nullptr, *function = nullptr;
  unsigned line = 0, discriminator = 0;
  // The lookup takes an offset into the section, hence the subtraction; the range check above
  // keeps it from wrapping below zero.
  if (!kov_nearest_source_line(sd->prog_kov, sd->prog_syms, sd->text_section, pc - sd->text_start, &file, &function,
                               &line, &discriminator))
    return location;
  if (line != 0)
    location.append("#%-*d ", 4, static_cast<int>(line));
  else
    location.append("%-*s ", 5, "---");
  if (function != nullptr) {
    // The function name is preferred, and the file name without its directories stands in when
    // there is none. A name too long for the builder is dropped whole, leaving the line number.
    location.append("%s ", function);
  } else if (file != nullptr) {
    const char *slash = std::strrchr(file, '/');
    location.append("%s ", slash != nullptr ? slash + 1 : file);
  }
  return location;  // a location longer than the buffer is cut
}

}  // namespace

// Appends one item at the next free slot. Format and size are recorded for the first slot alone,
// so a reader must step by slots_for of the size: a 9-byte item stored at slot 2 moves the next
// free slot to 4.
void trace_store_item(simulator_state *sd, trace_data *data, int format, int size, const void *bytes) {
  const int used = data->trace_input_idx;
  const int slots = slots_for(size);
  // Checked before anything is written. A negative size needs its own test because slots_for would
  // still count one slot for it.
  if (size < 0 || used + slots > TRACE_BUFFER_SLOTS) sim_io_fatal(sd, "trace buffer overflow");
  data->trace_format[used] = static_cast<std::uint8_t>(format);
  data->trace_size[used] = static_cast<std::uint8_t>(size);
  std::memcpy(slot_bytes(*data, used), bytes, static_cast<std::size_t>(size));
  data->trace_input_idx = used + slots;
}

// Prints the stored items in order, with the separator in front of the item that starts at slot
// input_count. The items stay in the buffer afterwards; sim_trace_prefix empties it.
void trace_print_results(simulator_state *sd, processor_state *cpu, int input_count) {
  trace_data &t = cpu->trace;
  text_builder<TRACE_CONSOLE_LINE_SIZE> line;
  line.append("%s %s", trace_kind_prefix(t.trace_idx), t.trace_prefix);
  // Cleared after the kind has been used for the line's start. This marks the line as printed, so
  // that finish_pending_line does not print it again.
  t.trace_idx = 0;
  // The separator keeps the results in one column for up to three inputs.
  int k = 0;
  for (int slot = 0; slot < t.trace_input_idx; slot += slots_for(t.trace_size[slot]), ++k) {
    // slot is compared with the slot index while k counts items. A 4-byte word takes 11 columns,
    // so one input gives 11 + 25 and two give 22 + 14, both 36. From the fourth input on the
    // separator just follows. Without results no slot matches and no separator appears.
    if (slot == input_count) line.append("%*s", std::max(33 - 11 * k, 0) + 3, " ::");
    print_item(line, t, slot);
  }
  line.append("\n");
  trace_output_text(sd, cpu, line.text, line.length);
}

// ---------------------------------------------------------------------------
// Inputs.

void trace_note_kind(simulator_state *, processor_state *cpu, int kind) { begin_inputs(cpu, kind); }

// Like the other note functions, sets the kind and appends at the next free slot without emptying
// the buffer. The line remains pending until an emit function or the next sim_trace_prefix prints
// it.
void trace_note_words_1(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0) {
  begin_inputs(cpu, kind);
  store_value(sd, cpu, trace_fmt_word, w0);
}

void trace_note_words_2(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0, std::uint32_t w1) {
  begin_inputs(cpu, kind);
  for (std::uint32_t w : {w0, w1}) store_value(sd, cpu, trace_fmt_word, w);
}

void trace_note_words_3(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0, std::uint32_t w1,
                        std::uint32_t w2) {
  begin_inputs(cpu, kind);
  for (std::uint32_t w : {w0, w1, w2}) store_value(sd, cpu, trace_fmt_word, w);
}

void trace_note_words_4(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0, std::uint32_t w1,
                        std::uint32_t w2, std::uint32_t w3) {
  begin_inputs(cpu, kind);
  for (std::uint32_t w : {w0, w1, w2, w3}) store_value(sd, cpu, trace_fmt_word, w);
}

void trace_note_flag(simulator_state *sd, processor_state *cpu, int kind, int flag) {
  begin_inputs(cpu, kind);
  store_flag(sd, cpu, flag);
}

// The address format prints exactly like a word; the tag merely records what the value is.
void trace_note_address(simulator_state *sd, processor_state *cpu, int kind, sim_address address) {
  begin_inputs(cpu, kind);
  store_value(sd, cpu, trace_fmt_addr, address);
}

void trace_note_float_1(simulator_state *sd, processor_state *cpu, int kind, std::uint64_t f0) {
  begin_inputs(cpu, kind);
  store_pattern(sd, cpu, f0);
}

void trace_note_float_2(simulator_state *sd, processor_state *cpu, int kind, std::uint64_t f0, std::uint64_t f1) {
  begin_inputs(cpu, kind);
  for (std::uint64_t f : {f0, f1}) store_pattern(sd, cpu, f);
}

void trace_note_float_3(simulator_state *sd, processor_state *cpu, int kind, std::uint64_t f0, std::uint64_t f1,
                        std::uint64_t f2) {
  begin_inputs(cpu, kind);
  for (std::uint64_t f : {f0, f1, f2}) store_pattern(sd, cpu, f);
}

void trace_note_fpu_1(simulator_state *sd, processor_state *cpu, int kind, const soft_float_value *f0) {
  begin_inputs(cpu, kind);
  store_fpu(sd, cpu, f0);
}

void trace_note_fpu_2(simulator_state *sd, processor_state *cpu, int kind, const soft_float_value *f0,
                      const soft_float_value *f1) {
  begin_inputs(cpu, kind);
  for (const soft_float_value *f : {f0, f1}) store_fpu(sd, cpu, f);
}

void trace_note_fpu_3(simulator_state *sd, processor_state *cpu, int kind, const soft_float_value *f0,
                      const soft_float_value *f1, const soft_float_value *f2) {
  begin_inputs(cpu, kind);
  for (const soft_float_value *f : {f0, f1, f2}) store_fpu(sd, cpu, f);
}

// ---------------------------------------------------------------------------
// Results.

void trace_emit_none(simulator_state *sd, processor_state *cpu, int) { finish_results(sd, cpu, begin_results(cpu)); }

// The unnamed kind parameter of the emit functions is ignored: the line is printed under the kind
// its inputs were noted with.
void trace_emit_words_1(simulator_state *sd, processor_state *cpu, int, std::uint32_t w0) {
  // Must be read before the first store. Taken later, it would count results as inputs and move
  // the separator behind them.
  const int inputs = begin_results(cpu);
  store_value(sd, cpu, trace_fmt_word, w0);
  finish_results(sd, cpu, inputs);
}

void trace_emit_words_2(simulator_state *sd, processor_state *cpu, int, std::uint32_t w0, std::uint32_t w1) {
  const int inputs = begin_results(cpu);
  for (std::uint32_t w : {w0, w1}) store_value(sd, cpu, trace_fmt_word, w);
  finish_results(sd, cpu, inputs);
}

void trace_emit_words_4(simulator_state *sd, processor_state *cpu, int, std::uint32_t w0, std::uint32_t w1,
                        std::uint32_t w2, std::uint32_t w3) {
  const int inputs = begin_results(cpu);
  for (std::uint32_t w : {w0, w1, w2, w3}) store_value(sd, cpu, trace_fmt_word, w);
  finish_results(sd, cpu, inputs);
}

// The word and the text are two separate items behind one separator, printed in the order they are
// stored.
void trace_emit_word_text(simulator_state *sd, processor_state *cpu, int, std::uint32_t w0, const char *text) {
  const int inputs = begin_results(cpu);
  store_value(sd, cpu, trace_fmt_word, w0);
  store_text(sd, cpu, text);
  finish_results(sd, cpu, inputs);
}

void trace_emit_text(simulator_state *sd, processor_state *cpu, int, const char *text) {
  const int inputs = begin_results(cpu);
  store_text(sd, cpu, text);
  finish_results(sd, cpu, inputs);
}

void trace_emit_address(simulator_state *sd, processor_state *cpu, int, sim_address address) {
  const int inputs = begin_results(cpu);
  store_value(sd, cpu, trace_fmt_addr, address);
  finish_results(sd, cpu, inputs);
}

void trace_emit_flag(simulator_state *sd, processor_state *cpu, int, int flag) {
  const int inputs = begin_results(cpu);
  store_flag(sd, cpu, flag);
  finish_results(sd, cpu, inputs);
}

void trace_emit_float_1(simulator_state *sd, processor_state *cpu, int, std::uint64_t f0) {
  const int inputs = begin_results(cpu);
  store_pattern(sd, cpu, f0);
  finish_results(sd, cpu, inputs);
}

void trace_emit_float_2(simulator_state *sd, processor_state *cpu, int, std::uint64_t f0, std::uint64_t f1) {
  const int inputs = begin_results(cpu);
  for (std::uint64_t f : {f0, f1}) store_pattern(sd, cpu, f);
  finish_results(sd, cpu, inputs);
}

void trace_emit_fpu(simulator_state *sd, processor_state *cpu, int, const soft_float_value *f0) {
  const int inputs = begin_results(cpu);
  store_fpu(sd, cpu, f0);
  finish_results(sd, cpu, inputs);
}

// ---------------------------------------------------------------------------
// The instruction prefix.

void sim_trace_prefix(simulator_state *sd, processor_state *cpu, sim_cia cia, sim_address pc, int source_line,
                      const char *file_name, int line_number, const char *fmt, ...) {
  // Has to come first: the pending line is printed from the old items and the old trace_prefix,
  // both of which are replaced below.
  finish_pending_line(sd, cpu);
  cpu->trace.trace_input_idx = 0;
  cpu->trace.trace_idx = 0;

  text_builder<TRACE_PREFIX_SIZE> prefix;
  std::size_t width;
  if (source_line) {
    const text_builder<LOCATION_SIZE> location = source_location(sd, cpu, cia, pc);
    // Address and location fill 30 columns, 9 for an address of up to 6 digits and 21 for the
    // location, which is padded or cut to 20. Of the width of 48, 18 columns remain for the
    // instruction text.
    prefix.append("0x%.*x %-*.*s ", 6, pc, 20, 20, location.text);
    width = 48;
  } else if (file_name != nullptr) {
    prefix.append("%s:%-*d 0x%.*lx ", file_name, 4, line_number, 6, static_cast<unsigned long>(pc));
    width = 48;
  } else {
    prefix.append("0x%.*lx ", 6, static_cast<unsigned long>(pc));
    // With the address alone, 9 columns are used and 21 are left for the instruction text.
    width = 30;
  }
  std::va_list ap;
  va_start(ap, fmt);
  prefix.vappend(fmt, ap);
  va_end(ap);
  // Instruction texts shorter than the rest of the width are padded so that the dash stands in one
  // column; longer ones push it to the right.
  prefix.pad_to(width);
  prefix.append(" -");
  if (prefix.overflowed) std::abort();  // a prefix text of 256 characters or more
  // The extra byte is the terminator, which trace_print_results relies on when it prints the
  // prefix with %s.
  std::memcpy(cpu->trace.trace_prefix, prefix.text, prefix.length + 1);
}
