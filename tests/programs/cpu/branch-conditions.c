// Conditional branches (B.cond, CBZ/CBNZ, TBZ/TBNZ) run from sixteen NZCV states and registers that hold
// zero, W-sized and full values. Each branch skips the store of X0 and X1 when taken, so the digest of the
// stored registers records which way every branch went.
#include "slot-run.h"

#define STATES 16
static uint64_t inputs[STATES][32] __attribute__((aligned(16)));
static uint64_t outputs[32] __attribute__((aligned(16)));
static uint32_t words[1024];
static unsigned word_count;

// Every branch has the offset 8: taken, it lands on the second store after the slot.
static void add_word(uint32_t word) { words[word_count++] = word; }

static void make_words(void) {
  for (uint32_t cond = 0; cond < 16; cond++) add_word(0x54000040u | cond);
  for (uint32_t rt = 2; rt < 31; rt++)
    for (uint32_t sf = 0; sf < 2; sf++)
      for (uint32_t nonzero = 0; nonzero < 2; nonzero++) add_word(0x34000040u | (sf << 31) | (nonzero << 24) | rt);
  for (uint32_t bit = 0; bit < 64; bit++)
    for (uint32_t set = 0; set < 2; set++) {
      const uint32_t rt = 2 + (bit * 7) % 29;
      add_word(0x36000040u | ((bit >> 5) << 31) | (set << 24) | ((bit & 31) << 19) | rt);
    }
}

static uint64_t random_state = 0x853c49e6748fea9bull;

int main(void) {
  make_words();
  for (int s = 0; s < STATES; s++) {
    for (int r = 0; r < 31; r++) {
      uint64_t v = slot_random(&random_state);
      if ((r + s) % 4 == 0) v = 0;
      if ((r + s) % 4 == 1) v <<= 32;  // zero in the W register only
      inputs[s][r] = v;
    }
    inputs[s][31] = (uint64_t)s << 28;
  }
  uint64_t digest = ZRT_DIGEST_START;
  unsigned taken = 0;
  for (unsigned i = 0; i < word_count; i++) {
    slot_patch(dp_slot, words[i]);
    for (int s = 0; s < STATES; s++) {
      outputs[0] = outputs[1] = 0x5afe5afe5afe5afeull;
      dp_run(inputs[s], outputs);
      taken += outputs[0] == 0x5afe5afe5afe5afeull && outputs[1] == 0x5afe5afe5afe5afeull;
      for (int r = 0; r < 32; r++) digest = zrt_digest(digest, outputs[r]);
    }
    if (i % 64 == 63 || i + 1 == word_count) {
      zrt_printf("branches up to %3u: taken %4u, digest %016lx\n", i, taken, (unsigned long)digest);
    }
  }
  return 0;
}
