// The disassembly trace: each traced instruction printed through the disassembler library.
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

void sim_trace_disassembler_release(processor_state *cpu);

namespace {

int trace_disassembler_printf(void *stream, const char *fmt, ...) {
  auto *cpu = static_cast<processor_state *>(stream);
  std::va_list ap;
  va_start(ap, fmt);
  trace_output_vprintf(cpu->owner, cpu, fmt, ap);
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

void sim_trace_disassemble(simulator_state *sd, processor_state *cpu, sim_address cia) {
  trace_data &t = cpu->trace;
  if (t.dis_info == nullptr || t.dis_kov != sd->prog_kov) prepare_disassembler(sd, cpu);
  t.dis_info->client_data = cpu;
  trace_output_printf(sd, cpu, "%s %s", "disasm:  ", t.trace_prefix);
  if (t.disassembler != nullptr) {
    reinterpret_cast<disassembler_function>(t.disassembler)(static_cast<std::uint64_t>(cia), t.dis_info);
  } else {
    // No printer for this architecture: show the raw word.
    std::uint8_t bytes[4];
    trace_read_memory(cia, bytes, 4, t.dis_info);
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    trace_output_printf(sd, cpu, ".word 0x%08x", word);
  }
  trace_output_printf(sd, cpu, "\n");
}
