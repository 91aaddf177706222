// The pal's countdown and periodic timer and its interrupt port, each wired to an input of a glue device whose
// registers show the levels that arrive.
#include "devices.h"

// Glue registers: the level last driven onto each of its input ports.
enum { COUNTDOWN_INPUT = 0, TIMER_INPUT = 1, INT_INPUT = 2 };

static uint32_t glue_level(unsigned input) { return mmio_read_be32(GLUE_BASE + 4 * input); }

// Ticks are instructions: countdown-value read 30 instructions after the write of 100.
static uint32_t countdown_value_30_ticks_on(void) {
  uint32_t value;
  __asm__ volatile(
      "str %w[start], [%[pal], #32]\n"
      ".rept 29\n"
      "nop\n"
      ".endr\n"
      "ldr %w[value], [%[pal], #36]\n"
      : [value] "=&r"(value)
      : [pal] "r"(PAL_BASE), [start] "r"(__builtin_bswap32(100))
      : "memory");
  return __builtin_bswap32(value);
}

static void countdown(void) {
  // Printing takes more than the 70 ticks left: the values are read first.
  const uint32_t left = countdown_value_30_ticks_on();
  const uint32_t written = mmio_read_be32(PAL_BASE + PAL_COUNTDOWN);
  const uint32_t level = glue_level(COUNTDOWN_INPUT);
  zrt_printf("countdown-value %u, 30 ticks after a write of 100\n", left);
  zrt_printf("countdown %u, countdown input level %u before it expires\n", written, level);
  // On expiry the countdown reads 0 and drives its port with level 1.
  while (mmio_read_be32(PAL_BASE + PAL_COUNTDOWN) != 0) {
  }
  zrt_printf("countdown %u, countdown-value %u, countdown input level %u after it expired\n",
             mmio_read_be32(PAL_BASE + PAL_COUNTDOWN), mmio_read_be32(PAL_BASE + PAL_COUNTDOWN_VALUE),
             glue_level(COUNTDOWN_INPUT));
}

// The timer starts again on every expiry: its remaining ticks jump back up.
static void timer(void) {
  mmio_write_be32(PAL_BASE + PAL_TIMER, 50);
  unsigned expiries = 0;
  uint32_t last = mmio_read_be32(PAL_BASE + PAL_TIMER_VALUE);
  while (expiries < 3) {
    const uint32_t left = mmio_read_be32(PAL_BASE + PAL_TIMER_VALUE);
    ZRT_CHECK(left <= 50);
    if (left > last) expiries++;
    last = left;
  }
  zrt_printf("timer %u after %u expiries, timer input level %u\n", mmio_read_be32(PAL_BASE + PAL_TIMER), expiries,
             glue_level(TIMER_INPUT));
  mmio_write_be32(PAL_BASE + PAL_TIMER, 0);
  zrt_printf("timer %u, timer-value %u once stopped\n", mmio_read_be32(PAL_BASE + PAL_TIMER),
             mmio_read_be32(PAL_BASE + PAL_TIMER_VALUE));
}

// The int register drives the level of its second byte onto the interrupt port.
static void interrupt(void) {
  mmio_write16(PAL_BASE + PAL_INT, 5 << 8);
  zrt_printf("int input level %u after a write of level 5\n", glue_level(INT_INPUT));
  mmio_write8(PAL_BASE + PAL_INT, 0);
  zrt_printf("int input level %u after a one-byte write\n", glue_level(INT_INPUT));
}

int main(void) {
  countdown();
  timer();
  interrupt();
  return 0;
}
