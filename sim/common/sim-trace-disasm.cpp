// The disassembly trace: each traced instruction printed through the disassembler library.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "sim/common/sim-core.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-kov-glue.h"
#include "sim/common/sim-trace.h"
#include "support/alloc.h"

// Prints the instruction at an address with the disassembler library's printer for the program's
// architecture. The printer and its context are kept in the processor's trace data and made again
// when the simulator's program file is no longer the one they were made for. The printer calls
// back for memory, which is read from the simulated core, and for text, which goes to the trace
// output or, while `capture` is set, into a caller's buffer. That pointer is shared by the whole
// process, so one text can be kept at a time.
void sim_trace_disassembler_release(processor_state *cpu);

namespace {

// While a disassembly's text is being kept (sim_trace_disassembly_text), the printer's pieces go into its
// buffer instead of the trace output.
struct text_capture {
  char *out;
  std::size_t room;
  std::size_t used;
  bool overflowed;
};
text_capture *capture = nullptr;

void disassembly_vprintf(processor_state *cpu, const char *fmt, std::va_list ap) {
  if (capture == nullptr) return trace_output_vprintf(cpu->owner, cpu, fmt, ap);
  const std::size_t room = capture->room - capture->used;
  const int n = std::vsnprintf(capture->out + capture->used, room, fmt, ap);
  // vsnprintf's count leaves out the NUL, so a piece must be shorter than the room: with 8 bytes
  // and 5 used, 2 characters fit and 3 overflow. The flag stays set even if a later, shorter piece
  // fits, so a text with a gap is never reported as complete.
  if (n < 0 || static_cast<std::size_t>(n) >= room) {
    capture->overflowed = true;
    return;
  }
  capture->used += static_cast<std::size_t>(n);
}

void disassembly_printf(processor_state *cpu, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void disassembly_printf(processor_state *cpu, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  disassembly_vprintf(cpu, fmt, ap);
  va_end(ap);
}

int trace_disassembler_printf(void *stream, const char *fmt, ...) {
  auto *cpu = static_cast<processor_state *>(stream);
  std::va_list ap;
  va_start(ap, fmt);
  disassembly_vprintf(cpu, fmt, ap);
  va_end(ap);
  return 0;
}

// Reads simulated memory for the disassembler; bytes that are not mapped read
// as zero, so the disassembler never sees stale buffer contents.
int trace_read_memory(std::uint64_t address, std::uint8_t *destination, std::uint32_t length,
                      disassembler_context *context) {
  auto *cpu = static_cast<processor_state *>(context->client_data);
  std::uint32_t n = sim_core_read_bytes(cpu->owner, cpu, READ_MAP, destination, static_cast<sim_address>(address),
                                        length);
  if (n < length) std::memset(destination + n, 0, length - n);
  return 0;
}

void prepare_disassembler(simulator_state *sd, processor_state *cpu) {
  trace_data &t = cpu->trace;
  sim_trace_disassembler_release(cpu);
  t.dis_kov = sd->prog_kov;
  t.dis_info = static_cast<disassembler_context *>(calloc_or_die(1, sizeof(disassembler_context)));
  kov_file *file = sd->prog_kov;
  // Without a program file the architecture stays 0 and no printer is looked up; print_disassembly
  // then shows the raw word.
  std::uint32_t arch = file != nullptr ? sim_kov_file_arch(file) : 0;
  std::uint32_t mach = file != nullptr ? sim_kov_file_machine(file) : 0;
  bool big = file != nullptr && file->target != nullptr && file->target->data_order == KOV_BIG_ENDIAN;
  t.disassembler = file != nullptr ? reinterpret_cast<void *>(disassembler_for_architecture(arch, big, mach, file))
                                   : nullptr;
  disassembler_context_init(t.dis_info, cpu, trace_disassembler_printf);
  t.dis_info->read_bytes = trace_read_memory;
  t.dis_info->architecture = arch;
  t.dis_info->machine = mach;
  disassembler_target_setup(t.dis_info);
}

}  // namespace

// Clears all three fields, so a second call frees nothing and the next disassembly prepares them
// afresh.
void sim_trace_disassembler_release(processor_state *cpu) {
  trace_data &t = cpu->trace;
  if (t.dis_info != nullptr) {
    disassembler_target_release(t.dis_info);
    std::free(t.dis_info);
  }
  t.dis_info = nullptr;
  t.disassembler = nullptr;
  t.dis_kov = nullptr;
}

namespace {

// The printer's text for the instruction at cia, after the line's start and before its newline.
void print_disassembly(simulator_state *sd, processor_state *cpu, sim_address cia) {
  trace_data &t = cpu->trace;
  // Repeated here because sim_trace_disassembly_text comes in without the check that
  // sim_trace_disassemble makes.
  if (t.dis_info == nullptr || t.dis_kov != sd->prog_kov) prepare_disassembler(sd, cpu);
  t.dis_info->client_data = cpu;
  if (t.disassembler != nullptr) {
    reinterpret_cast<disassembler_function>(t.disassembler)(static_cast<std::uint64_t>(cia), t.dis_info);
  } else {
    // No printer for this architecture: show the raw word.
    std::uint8_t bytes[4];
    trace_read_memory(cia, bytes, 4, t.dis_info);
    std::uint32_t word;
    // The word is taken in the host's byte order: bytes 78 56 34 12 show as 0x12345678 on a
    // little-endian host.
    std::memcpy(&word, bytes, 4);
    disassembly_printf(cpu, ".word 0x%08x", word);
  }
}

}  // namespace

void sim_trace_disassemble(simulator_state *sd, processor_state *cpu, sim_address cia) {
  trace_data &t = cpu->trace;
  if (t.dis_info == nullptr || t.dis_kov != sd->prog_kov) prepare_disassembler(sd, cpu);
  trace_output_printf(sd, cpu, "%s %s", "disasm:  ", t.trace_prefix);
  print_disassembly(sd, cpu, cia);
  trace_output_printf(sd, cpu, "\n");
}

// Answers the text's length without its NUL, or SIM_TRACE_TEXT_OVERFLOW when some piece did not
// fit.
std::size_t sim_trace_disassembly_text(simulator_state *sd, processor_state *cpu, sim_address cia, char *out,
                                       std::size_t room) {
  text_capture kept{out, room, 0, false};
  capture = &kept;
  print_disassembly(sd, cpu, cia);
  // `kept` lives on this stack frame, so the pointer must be cleared before returning; otherwise
  // later trace text would be written through it.
  capture = nullptr;
  return kept.overflowed ? SIM_TRACE_TEXT_OVERFLOW : kept.used;
}
