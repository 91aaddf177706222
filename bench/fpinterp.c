// A floating-point interpreter-like kernel in C: a stack machine on doubles with a switch dispatch runs a
// byte-code program that integrates a few functions by the midpoint rule and walks a damped orbit, mixing
// double and single precision, conversions to and from integers, compares and selects; the result is checked
// against the digest the same code computes under QEMU.
#include "zrt.h"

#ifndef BENCH_SCALE
#define BENCH_SCALE 1
#endif

enum op {
  PUSH,    // push constant[next]
  LOAD,    // push local[next]
  STORE,   // local[next] = pop
  ADD,
  SUB,
  MUL,
  DIV,
  SQRT,    // top = sqrt(top)
  MIN,     // push the smaller of two
  TRUNC,   // top = (double)(long)top
  SINGLE,  // top = (double)(float)top, through single-precision arithmetic
  LESS,    // push 1.0 when a < b, else 0.0
  JZ,      // to next when pop is 0.0
  JUMP,    // to next
  HALT,
};

// Constants: 0 0.0, 1 1.0, 2 the step, 3 the end, 4 0.5, 5 3.0, 6 0.999
static const double constants[] = {0.0, 1.0, 1.0 / 1024, 4.0, 0.5, 3.0, 0.999};

// local 0: x, 1: sum, 2: orbit value, 3: orbit count
static const int32_t program[] = {
    /* 0 */ PUSH, 0, STORE, 0,                           // x = 0
    /* 4 */ LOAD, 0, PUSH, 3, LESS, JZ, 47,              // while x < end:
    /* 11 */ LOAD, 0, LOAD, 0, MUL, PUSH, 1, ADD, SQRT,  //   s = sqrt(x * x + 1)
    /* 20 */ LOAD, 0, PUSH, 1, ADD, DIV,                 //   s / (x + 1)
    /* 26 */ LOAD, 0, PUSH, 4, MUL, SINGLE, MIN,         //   min with (float)(x / 2)
    /* 33 */ LOAD, 1, ADD, STORE, 1,                     //   sum += it
    /* 38 */ LOAD, 0, PUSH, 2, ADD, STORE, 0,            //   x += step
    /* 45 */ JUMP, 4,
    /* 47 */ LOAD, 1, PUSH, 5, MUL, TRUNC, STORE, 2,      // orbit = trunc(sum * 3)
    /* 55 */ LOAD, 2, PUSH, 6, MUL, STORE, 2,            // orbit *= 0.999
    /* 62 */ LOAD, 3, PUSH, 1, ADD, STORE, 3,            // count += 1
    /* 69 */ PUSH, 1, LOAD, 2, LESS, JZ, 78,             // while 1 < orbit
    /* 76 */ JUMP, 55,
    /* 78 */ HALT,
};

static double run(double end, double *orbit_count, long *executed_out) {
  double stack[16];
  double local[4] = {0};
  int sp = 0;
  long pc = 0;
  long executed = 0;
  for (;;) {
    executed++;
    int32_t op = program[pc++];
    switch (op) {
      case PUSH: {
        int32_t k = program[pc++];
        stack[sp++] = k == 3 ? end : constants[k];
        break;
      }
      case LOAD: stack[sp++] = local[program[pc++]]; break;
      case STORE: local[program[pc++]] = stack[--sp]; break;
      case ADD: sp--; stack[sp - 1] += stack[sp]; break;
      case SUB: sp--; stack[sp - 1] -= stack[sp]; break;
      case MUL: sp--; stack[sp - 1] *= stack[sp]; break;
      case DIV: sp--; stack[sp - 1] /= stack[sp]; break;
      case SQRT: stack[sp - 1] = __builtin_sqrt(stack[sp - 1]); break;
      case MIN: sp--; stack[sp - 1] = stack[sp] < stack[sp - 1] ? stack[sp] : stack[sp - 1]; break;
      case TRUNC: {
        long t = (long)stack[sp - 1];
        __asm__("" : "+r"(t));  // through a general register: FCVTZS Xd and SCVTF from Xn
        stack[sp - 1] = (double)t;
        break;
      }
      case SINGLE: {
        float f = (float)stack[sp - 1];
        stack[sp - 1] = (double)(f * 1.0009765625f + f * 0.0f);
        break;
      }
      case LESS: sp--; stack[sp - 1] = stack[sp - 1] < stack[sp] ? 1.0 : 0.0; break;
      case JZ: pc = stack[--sp] == 0.0 ? program[pc] : pc + 1; break;
      case JUMP: pc = program[pc]; break;
      default:
        *orbit_count = local[3];
        *executed_out = executed;
        return local[1];
    }
  }
}

// The whole kernel: the program run for 32 ends, the results digested bit for bit.
static uint64_t fpinterp(void) {
  uint64_t digest = ZRT_DIGEST_START;
  for (int k = 0; k < 32; k++) {
    double count;
    long executed;
    double sum = run(2.0 + k * 0.125, &count, &executed);
    union {
      double d;
      uint64_t u;
    } bits = {sum};
    digest = zrt_digest(digest, bits.u);
    digest = zrt_digest(digest, (uint64_t)(long)count);
    digest = zrt_digest(digest, (uint64_t)executed);
  }
  return digest;
}

int main(void) {
  uint64_t digest = 0;
  // The longer variants of the bench run the whole kernel BENCH_SCALE times, each time to the same digest.
  for (int round = 0; round < BENCH_SCALE; round++) digest = fpinterp();
  zrt_printf("fpinterp: result %016llx\n", (unsigned long long)digest);
  // The digest the same code computed under QEMU.
  if (digest != 0xd987f80ba55fc275ull) {
    zrt_eprintf("fpinterp: expected d987f80ba55fc275\n");
    return 1;
  }
  return 0;
}
