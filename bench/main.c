// Runs one benchmark kernel (chosen by KERNEL at build time) and reports its instruction count and result.
#include "zrt.h"

// The longer variants of the bench run BENCH_SCALE times the iterations.
#ifndef BENCH_SCALE
#define BENCH_SCALE 1
#endif

uint64_t bench_integer(uint64_t iterations);
uint64_t bench_memory(uint64_t iterations, uint64_t *buffer);
uint64_t bench_interpreter(uint64_t steps);

int main(void) {
  const char *name;
  uint64_t iterations, per_iteration, result;
#if KERNEL == 1
  name = "integer";
  iterations = 10000000ull * BENCH_SCALE;
  per_iteration = 10;
  result = bench_integer(iterations);
#elif KERNEL == 2
  static uint64_t buffer[32768] __attribute__((aligned(16)));  // 256 KiB
  name = "memory";
  iterations = 8000000ull * BENCH_SCALE;
  per_iteration = 11;
  result = bench_memory(iterations, buffer);
#elif KERNEL == 3
  name = "interpreter";
  iterations = 10000000ull * BENCH_SCALE;
  per_iteration = 9;
  result = bench_interpreter(iterations);
#else
#error "KERNEL selects the benchmark"
#endif
  zrt_printf("%s: %lu kernel instructions, result %016lx\n", name, iterations * per_iteration, result);
  return 0;
}
