// Entry points through which the AArch64 decoder hands floating-point and Advanced SIMD instructions to their handlers.
#pragma once

struct processor_state;

// Class 0111 (bits 28:25): Advanced SIMD data processing.
void aarch64_exec_simd(processor_state *cpu);

// Class 1111: scalar floating point and Advanced SIMD scalar (bit 30 set).
void aarch64_exec_scalar_fp(processor_state *cpu);

// Load/store class with bits 29:28 = 00 and V (bit 26) = 1: the Advanced SIMD
// structure loads and stores LD1-LD4/ST1-ST4, single-lane and replicate forms.
void aarch64_exec_simd_structures(processor_state *cpu);
