// An interpreter-like kernel in C: a stack machine with a switch dispatch runs a byte-code program that counts
// primes by trial division and sums Collatz path lengths, and the result is checked against the known value.
#include "zrt.h"

#ifndef BENCH_SCALE
#define BENCH_SCALE 1
#endif

enum op {
  PUSH,   // push the next byte-code word
  LOAD,   // push local[next]
  STORE,  // local[next] = pop
  INC,    // local[next] += 1
  ADD,
  SUB,
  MUL,
  MOD,
  SHR1,  // top >>= 1
  LESS,  // push (a < b)
  ODD,   // push top & 1, keeping top
  JUMP,  // to next
  JZ,    // to next when pop is zero
  JNZ,   // to next when pop is not zero
  DROP,
  HALT,
};

// local 0: n, 1: divisor, 2: primes found, 3: limit, 4: Collatz value, 5: path length total
static const int32_t program[] = {
    /* 0 */ PUSH, 2, STORE, 0,                                    // n = 2
    /* 4 */ LOAD, 0, LOAD, 3, LESS, JZ, 45,                       // while n < limit:
    /* 11 */ PUSH, 2, STORE, 1,                                   //   d = 2
    /* 15 */ LOAD, 1, LOAD, 1, MUL, LOAD, 0, PUSH, 1, ADD, LESS,  //   while d * d < n + 1:
    /* 26 */ JZ, 39,                                              //
    /* 28 */ LOAD, 0, LOAD, 1, MOD, JZ, 41,                       //     n % d == 0: not a prime
    /* 35 */ INC, 1,                                              //     d++
    /* 37 */ JUMP, 15,                                            //
    /* 39 */ INC, 2,                                              //   a prime
    /* 41 */ INC, 0, JUMP, 4,                                     //   n++
    /* 45 */ LOAD, 3, STORE, 4,                                   // x = limit
    /* 49 */ LOAD, 4, PUSH, 1, SUB, JZ, 78,                       // while x != 1:
    /* 56 */ INC, 5, LOAD, 4, ODD, JNZ, 68,                       //   steps++; x odd?
    /* 63 */ SHR1, STORE, 4, JUMP, 49,                            //   x /= 2
    /* 68 */ PUSH, 3, MUL, PUSH, 1, ADD, STORE, 4, JUMP, 49,      //   x = 3x + 1
    /* 78 */ HALT,
};

static int32_t run(int32_t limit, int32_t *primes, int32_t *path) {
  int32_t stack[16];
  int32_t local[8] = {0};
  int sp = 0;
  long pc = 0;
  long executed = 0;
  local[3] = limit;
  for (;;) {
    executed++;
    int32_t op = program[pc++];
    switch (op) {
      case PUSH: stack[sp++] = program[pc++]; break;
      case LOAD: stack[sp++] = local[program[pc++]]; break;
      case STORE: local[program[pc++]] = stack[--sp]; break;
      case INC: local[program[pc++]]++; break;
      case ADD: sp--; stack[sp - 1] += stack[sp]; break;
      case SUB: sp--; stack[sp - 1] -= stack[sp]; break;
      case MUL: sp--; stack[sp - 1] *= stack[sp]; break;
      case MOD: sp--; stack[sp - 1] %= stack[sp]; break;
      case SHR1: stack[sp - 1] >>= 1; break;
      case LESS: sp--; stack[sp - 1] = stack[sp - 1] < stack[sp]; break;
      case ODD: stack[sp] = stack[sp - 1] & 1; sp++; break;
      case JUMP: pc = program[pc]; break;
      case JZ: pc = stack[--sp] == 0 ? program[pc] : pc + 1; break;
      case JNZ: pc = stack[--sp] != 0 ? program[pc] : pc + 1; break;
      case DROP: sp--; break;
      default:
        *primes = local[2];
        *path = local[5];
        return (int32_t)executed;
    }
  }
}

// The whole kernel: the program run for 16 limits, the results digested. Answers 0 when the count of primes
// is wrong.
static int bytecode(uint64_t *digest_out) {
  uint64_t digest = ZRT_DIGEST_START;
  for (int32_t limit = 3000; limit < 3016; limit++) {
    int32_t primes, path;
    int32_t executed = run(limit, &primes, &path);
    if (limit == 3000 && primes != 430) {  // there are 430 primes below 3000
      zrt_eprintf("bytecode: %d primes below 3000, expected 430\n", (int)primes);
      return 0;
    }
    digest = zrt_digest(digest, (uint64_t)primes << 32 | (uint32_t)path);
    digest = zrt_digest(digest, (uint64_t)executed);
  }
  *digest_out = digest;
  return 1;
}

int main(void) {
  uint64_t digest = 0;
  // The longer variants of the bench run the whole kernel BENCH_SCALE times, each time to the same digest.
  for (int round = 0; round < BENCH_SCALE; round++) {
    if (!bytecode(&digest)) return 1;
    if (digest != 0x4dbce1c305e92261ull) break;
  }
  zrt_printf("bytecode: result %016llx\n", (unsigned long long)digest);
  // The digest the same code computed under QEMU.
  if (digest != 0x4dbce1c305e92261ull) {
    zrt_eprintf("bytecode: expected 4dbce1c305e92261\n");
    return 1;
  }
  return 0;
}
