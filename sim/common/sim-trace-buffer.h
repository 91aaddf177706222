// The structured instruction trace: inputs and results gathered per processor and printed as one aligned line,
// and the instruction prefix (address, source line, function) that starts every instruction's trace lines.
#pragma once

#include <cstdint>

#include "sim/common/sim-base.h"

struct soft_float_value;

// What one item of the trace buffer holds.
enum trace_item_format : std::uint8_t {
  trace_fmt_invalid = 0,
  trace_fmt_word = 1,       // a 32-bit value
  trace_fmt_fp = 2,         // a floating-point bit pattern, 4 or 8 bytes (single or double precision)
  trace_fmt_double = 3,     // a host double
  trace_fmt_string = 4,     // NUL-terminated text, stored in the slots
  trace_fmt_bool = 5,       // a 4-byte flag
  trace_fmt_addr = 6,       // a 32-bit address
  trace_fmt_instruction_incomplete = 7,
};

// Inputs: each sets the kind the line is printed under and stores its items; nothing is printed.
void trace_note_kind(simulator_state *sd, processor_state *cpu, int kind);
void trace_note_words_1(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0);
void trace_note_words_2(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0, std::uint32_t w1);
void trace_note_words_3(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0, std::uint32_t w1,
                        std::uint32_t w2);
void trace_note_words_4(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0, std::uint32_t w1,
                        std::uint32_t w2, std::uint32_t w3);
void trace_note_flag(simulator_state *sd, processor_state *cpu, int kind, int flag);
void trace_note_address(simulator_state *sd, processor_state *cpu, int kind, sim_address address);
// Double-precision bit patterns.
void trace_note_float_1(simulator_state *sd, processor_state *cpu, int kind, std::uint64_t f0);
void trace_note_float_2(simulator_state *sd, processor_state *cpu, int kind, std::uint64_t f0, std::uint64_t f1);
void trace_note_float_3(simulator_state *sd, processor_state *cpu, int kind, std::uint64_t f0, std::uint64_t f1,
                        std::uint64_t f2);
// Software floating-point values, noted as the bit patterns of their doubles.
void trace_note_fpu_1(simulator_state *sd, processor_state *cpu, int kind, const soft_float_value *f0);
void trace_note_fpu_2(simulator_state *sd, processor_state *cpu, int kind, const soft_float_value *f0,
                      const soft_float_value *f1);
void trace_note_fpu_3(simulator_state *sd, processor_state *cpu, int kind, const soft_float_value *f0,
                      const soft_float_value *f1, const soft_float_value *f2);

// Results: each stores its items after the inputs and prints the line (the kind argument is not used: the line
// goes out under the kind the inputs noted).
void trace_emit_none(simulator_state *sd, processor_state *cpu, int kind);
void trace_emit_words_1(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0);
void trace_emit_words_2(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0, std::uint32_t w1);
void trace_emit_words_4(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0, std::uint32_t w1,
                        std::uint32_t w2, std::uint32_t w3);
void trace_emit_word_text(simulator_state *sd, processor_state *cpu, int kind, std::uint32_t w0, const char *text);
void trace_emit_text(simulator_state *sd, processor_state *cpu, int kind, const char *text);
void trace_emit_address(simulator_state *sd, processor_state *cpu, int kind, sim_address address);
void trace_emit_flag(simulator_state *sd, processor_state *cpu, int kind, int flag);
void trace_emit_float_1(simulator_state *sd, processor_state *cpu, int kind, std::uint64_t f0);
void trace_emit_float_2(simulator_state *sd, processor_state *cpu, int kind, std::uint64_t f0, std::uint64_t f1);
void trace_emit_fpu(simulator_state *sd, processor_state *cpu, int kind, const soft_float_value *f0);

// Stores one item of `size` bytes; a buffer without room for it ends the process ("trace buffer overflow").
void trace_store_item(simulator_state *sd, trace_data *data, int format, int size, const void *bytes);
// Prints the buffer as one line: the items below slot `input_count` are the inputs, the rest the results.
void trace_print_results(simulator_state *sd, processor_state *cpu, int input_count);

// Starts a new instruction: prints what is left of the previous instruction's line, then sets the processor's
// prefix text from the PC and either its source position (source_line set) or the caller's file and line.
void sim_trace_prefix(simulator_state *sd, processor_state *cpu, sim_cia cia, sim_address pc, int source_line,
                      const char *file_name, int line_number, const char *fmt, ...)
    __attribute__((format(printf, 8, 9)));
