// Shared by the programs that run one patched instruction at a time: register states, slot patching, digests.
#ifndef ZULSIM_TESTS_CPU_SLOT_RUN_H
#define ZULSIM_TESTS_CPU_SLOT_RUN_H

#include "zrt.h"

void dp_run(const uint64_t *in, uint64_t *out);
extern uint32_t dp_slot[1];
void vec_run(const uint64_t *in, uint64_t *out);
extern uint32_t vec_slot[1];

// xorshift64: a cheap sequence that is the same under every run, so the register states are too.
static inline uint64_t slot_random(uint64_t *state) {
  *state ^= *state << 13;
  *state ^= *state >> 7;
  *state ^= *state << 17;
  return *state;
}

// Patches the instruction slot and makes the new word visible to instruction fetch.
static inline void slot_patch(uint32_t *slot, uint32_t word) {
  slot[0] = word;
  __asm__ volatile("dc cvau, %0\n\tdsb ish\n\tic ivau, %0\n\tdsb ish\n\tisb" : : "r"(slot) : "memory");
}

// Adds a buffer to a digest eight bytes at a time; size is a multiple of eight.
static inline uint64_t slot_digest_buffer(uint64_t digest, const unsigned char *buffer, unsigned size) {
  for (unsigned i = 0; i < size; i += 8) {
    uint64_t v;
    memcpy(&v, buffer + i, 8);
    digest = zrt_digest(digest, v);
  }
  return digest;
}

// Reports the digest of the block of instructions from start, the last block cut at count.
static inline void slot_print_block(unsigned start, unsigned block, unsigned count, uint64_t digest) {
  zrt_printf("instructions %4u-%4u: %016lx\n", start, start + block - 1 < count ? start + block - 1 : count - 1,
             (unsigned long)digest);
}

#endif
