// Handlers of the scalar floating-point class and its Advanced SIMD scalar group, shared between their source files.
#pragma once

struct processor_state;

// Condition flags of a floating-point comparison of a with b, written to NZCV.
void aarch64_fp_compare_flags_single(processor_state *cpu, float a, float b);
void aarch64_fp_compare_flags_double(processor_state *cpu, double a, double b);

// The Advanced SIMD scalar instructions: class 1111 with bit 30 set.
void aarch64_exec_simd_scalar(processor_state *cpu);
