// Branches and calls: every condition over every NZCV value, compare- and test-and-branch, indirect calls
// and jumps, and deep recursion.
#include "zrt.h"

// One B.cond per condition, each answering 1 when taken under the given NZCV.
#define CONDITIONS(X) X(eq) X(ne) X(cs) X(cc) X(mi) X(pl) X(vs) X(vc) X(hi) X(ls) X(ge) X(lt) X(gt) X(le) X(al)

// taken is 1 unless execution falls through to the second mov. Neither mov touches the flags, so
// the condition sees what msr wrote. The numeric label can be defined again in each expansion,
// where a named one could clash. With nzcv 4, Z alone is set: eq answers 1 and ne 0.
#define BRANCH(cond)                                                          \
  static int taken_##cond(uint64_t nzcv) {                                    \
    int taken;                                                                \
    __asm__ volatile("msr nzcv, %[f]\n\t"                                     \
                     "mov %w[t], #1\n\t"                                      \
                     "b." #cond " 1f\n\t"                                     \
                     "mov %w[t], #0\n"                                        \
                     "1:"                                                     \
                     : [t] "=&r"(taken)                                       \
                     : [f] "r"(nzcv << 28)                                    \
                     : "cc");                                                 \
    return taken;                                                             \
  }
CONDITIONS(BRANCH)

static const struct {
  const char *name;
  int (*taken)(uint64_t);
} conditions[] = {
#define ROW(cond) {#cond, taken_##cond},
    CONDITIONS(ROW)
#undef ROW
};

// Each result bit is set when its branch falls through. For 0x100000000, cbz sees a non-zero X
// register and adds 1, cbnz sees a zero W register and adds 2, and the clear bit 0 adds 8; the
// other three branches are taken, giving 0x0b.
static int compare_branches(uint64_t value) {
  int result = 0;
  __asm__ volatile(
      "cbz %x[v], 1f\n\torr %w[r], %w[r], #1\n1:\t"
      "cbnz %w[v], 2f\n\torr %w[r], %w[r], #2\n2:\t"
      "tbz %x[v], #63, 3f\n\torr %w[r], %w[r], #4\n3:\t"
      "tbnz %x[v], #0, 4f\n\torr %w[r], %w[r], #8\n4:\t"
      "tbz %w[v], #31, 5f\n\torr %w[r], %w[r], #16\n5:\t"
      "tbnz %x[v], #32, 6f\n\torr %w[r], %w[r], #32\n6:"
      : [r] "+&r"(result)
      : [v] "r"(value)
      : "cc");
  return result;
}

// Indirect calls through a table and an indirect jump through a switch table.
typedef uint64_t (*step_function)(uint64_t);
__attribute__((noinline)) static uint64_t step_double(uint64_t x) { return x * 2; }
__attribute__((noinline)) static uint64_t step_square(uint64_t x) { return x * x; }
__attribute__((noinline)) static uint64_t step_invert(uint64_t x) { return ~x; }
__attribute__((noinline)) static uint64_t step_rotate(uint64_t x) { return (x >> 17) | (x << 47); }
// volatile applies to the pointers themselves, so each call loads its target from the table and
// cannot be turned into a direct call.
static step_function volatile steps[] = {step_double, step_square, step_invert, step_rotate};

__attribute__((noinline)) static uint64_t dispatch(unsigned selector, uint64_t x) {
  switch (selector) {
    case 0: return x + 1;
    case 1: return x ^ 0x5555;
    case 2: return x - 7;
    case 3: return x << 3;
    case 4: return x >> 2;
    case 5: return x * 9;
    case 6: return x | 0x100;
    case 7: return x & 0xff00ff;
    default: return 0;
  }
}

// Recursion deep enough to use several MiB of stack; the addition after the call keeps it a real call.
__attribute__((noinline)) static uint64_t deep_sum(uint64_t n) {
  if (n == 0) return 0;
  // The remainder is at most 1000002, so a result stays below n + 1000003 and tripling it cannot
  // overflow for the depth used in main.
  return n + deep_sum(n - 1) * 3 % 1000003;
}

__attribute__((noinline)) static unsigned fibonacci(unsigned n) { return n < 2 ? n : fibonacci(n - 1) + fibonacci(n - 2); }

// Ends because each call lowers m, or keeps m and lowers n. For m = 2 the result is 2n + 3, so
// main prints 603.
__attribute__((noinline)) static unsigned ackermann(unsigned m, unsigned n) {
  if (m == 0) return n + 1;
  if (n == 0) return ackermann(m - 1, 1);
  return ackermann(m - 1, ackermann(m, n - 1));
}

int main(void) {
  zrt_puts("cond  NZCV 0..15\n");
  for (unsigned c = 0; c < sizeof conditions / sizeof conditions[0]; c++) {
    zrt_printf("%-4s  ", conditions[c].name);
    // Column k is flag value k; the eq row reads 0000111100001111 because Z is bit 2.
    for (uint64_t nzcv = 0; nzcv < 16; nzcv++) zrt_putc(conditions[c].taken(nzcv) ? '1' : '0');
    zrt_putc('\n');
  }

  static const uint64_t values[] = {0, 1, 0x80000000, 0x100000000ull, 0x8000000000000001ull, 0xffffffff00000000ull};
  for (unsigned i = 0; i < sizeof values / sizeof values[0]; i++) {
    zrt_printf("compare-and-branch %016lx: %02x\n", values[i], compare_branches(values[i]));
  }

  uint64_t x = 0x0123456789abcdefull;
  for (unsigned i = 0; i < 1000; i++) {
    // 4 and 9 share no factor, so 36 iterations cover every pairing of step and selector. Selector
    // 8 reaches the default case and adds 0.
    x = steps[i % 4](x) + dispatch(i % 9, x);
  }
  zrt_printf("indirect calls and jumps: %016lx\n", x);

  zrt_printf("deep recursion: %lu\n", deep_sum(100000));
  zrt_printf("fibonacci(24) = %u\n", fibonacci(24));
  zrt_printf("ackermann(2, 300) = %u\n", ackermann(2, 300));
  return 0;
}
