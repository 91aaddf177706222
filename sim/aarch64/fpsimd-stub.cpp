// Stand-ins for the floating-point and Advanced SIMD handlers: builds without them report every such instruction as unimplemented.
#include "sim/aarch64/aarch64-cpu.h"
#include "sim/aarch64/aarch64-fpsimd-entry.h"

void aarch64_exec_simd(processor_state *cpu) { aarch64_halt_unimplemented(cpu); }
void aarch64_exec_scalar_fp(processor_state *cpu) { aarch64_halt_unimplemented(cpu); }
void aarch64_exec_simd_structures(processor_state *cpu) { aarch64_halt_unimplemented(cpu); }
