// Trace output: the trace kinds' line prefixes, trace lines, the disassembly trace and program symbols.
#pragma once

#include <cstdarg>

#include "sim/common/sim-base.h"

int trace_module_install(simulator_state *sd);

// Text with no prefix and no newline, to the trace file or the error console.
void trace_output_printf(simulator_state *sd, processor_state *cpu, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void trace_output_vprintf(simulator_state *sd, processor_state *cpu, const char *fmt, std::va_list ap);
// Writes out a trace line still gathered for the error console (one without its newline yet), and the lines
// gathered for the trace file.
void trace_output_flush(simulator_state *sd, processor_state *cpu);
// Text that is already formatted, to the same place as trace_output_printf.
void trace_output_text(simulator_state *sd, processor_state *cpu, const char *text, std::size_t length);

// One complete trace line; the caller tests trace_p (cpu, kind) first.
void sim_trace_line(simulator_state *sd, processor_state *cpu, int kind, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
void sim_trace_vline(simulator_state *sd, processor_state *cpu, int kind, const char *fmt, std::va_list ap);
// The same line with its message already formatted.
void sim_trace_text_line(simulator_state *sd, processor_state *cpu, int kind, const char *message, std::size_t length);

// Lower-case hexadecimal digits of a value, as "%llx" prints it (at least `min_digits` of them, zero-filled
// as "%0*llx" does); answers the end of what was written. `out` needs room for 16 digits, which it may
// write past the end of the digits.
char *trace_format_hex(char *out, std::uint64_t value, int min_digits = 1);

// The disassembly line of the instruction at cia.
void sim_trace_disassemble(simulator_state *sd, processor_state *cpu, sim_address cia);
// The same line's text after its start ("disasm:  ", a blank and the prefix text) and before its newline, into
// `out` (not NUL-terminated): its length, or SIM_TRACE_TEXT_OVERFLOW when it needs more than `room` bytes. A
// processor that keeps the text of an instruction word prints the line with sim_trace_text_line.
inline constexpr std::size_t SIM_TRACE_TEXT_OVERFLOW = ~std::size_t{0};
std::size_t sim_trace_disassembly_text(simulator_state *sd, processor_state *cpu, sim_address cia, char *out,
                                       std::size_t room);

const char *trace_kind_prefix(int kind);

int sim_program_symbols_read(simulator_state *sd);
int sim_program_symbols_loaded(simulator_state *sd);
std::int64_t sim_program_symbol_value(simulator_state *sd, const char *name);

void trace_debug_printf(processor_state *cpu, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Trace options.
int trace_option_dispatch(simulator_state *sd, processor_state *cpu, int opt, char *arg, int is_command);
int trace_set_kinds_option(simulator_state *sd, const char *name, std::uint32_t mask, const char *arg);
extern const option_entry trace_options[];
