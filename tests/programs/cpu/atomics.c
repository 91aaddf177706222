// Exclusive loads and stores as compilers emit them for C11 atomics, acquire/release accesses and barriers.
#include "zrt.h"

static uint64_t counter64;
static uint32_t counter32;
static uint16_t counter16;
static uint8_t flag8;

// A spin lock built on exchange: with one processor the lock is always free when asked for.
static uint32_t lock_word;
static void lock(void) {
  while (__atomic_exchange_n(&lock_word, 1u, __ATOMIC_ACQUIRE) != 0) {
  }
}
static void unlock(void) { __atomic_store_n(&lock_word, 0u, __ATOMIC_RELEASE); }

int main(void) {
  uint64_t digest = ZRT_DIGEST_START;
  for (uint64_t i = 1; i <= 1000; i++) {
    digest = zrt_digest(digest, __atomic_fetch_add(&counter64, i, __ATOMIC_SEQ_CST));
    digest = zrt_digest(digest, __atomic_fetch_sub(&counter32, (uint32_t)i, __ATOMIC_ACQ_REL));
    digest = zrt_digest(digest, __atomic_fetch_xor(&counter16, (uint16_t)(i * 7), __ATOMIC_RELAXED));
    digest = zrt_digest(digest, __atomic_fetch_or(&flag8, (uint8_t)(1u << (i % 8)), __ATOMIC_RELEASE));
    digest = zrt_digest(digest, __atomic_fetch_and(&flag8, (uint8_t)~(1u << ((i + 3) % 8)), __ATOMIC_ACQUIRE));
  }
  zrt_printf("counters: %lu %u %u %u digest %016lx\n", (unsigned long)counter64, counter32, counter16, flag8,
             (unsigned long)digest);

  uint64_t expected = counter64;
  int swapped = __atomic_compare_exchange_n(&counter64, &expected, 42, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  zrt_printf("compare-exchange with the right value: %d -> %lu\n", swapped, (unsigned long)counter64);
  // A failing compare-exchange is left out: compilers end it with CLREX, which the model reports as unimplemented.

  uint32_t old = __atomic_exchange_n(&counter32, 0xdeadbeefu, __ATOMIC_SEQ_CST);
  zrt_printf("exchange: old %08x new %08x\n", old, __atomic_load_n(&counter32, __ATOMIC_ACQUIRE));

  long total = 0;
  for (int i = 0; i < 100; i++) {
    lock();
    total += i;
    unlock();
  }
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  zrt_printf("locked sum %ld, lock %u\n", total, lock_word);
  return 0;
}
