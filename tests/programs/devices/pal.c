// The pal device through its registers: console output, processor information, the input registers, the block
// repeating across its range, and the exit register.
#include "devices.h"

static void pal_puts(unsigned long base, const char *text) {
  zrt_flush();  // the pal writes at once; the runtime's own output goes first
  while (*text != 0) mmio_write8(base + PAL_OUTPUT_FIFO, (uint8_t)*text++);
}

int main(void) {
  pal_puts(PAL_BASE, "console output through the pal\n");
  zrt_printf("output-fifo %u, output-status %u\n", mmio_read8(PAL_BASE + PAL_OUTPUT_FIFO),
             mmio_read8(PAL_BASE + PAL_OUTPUT_STATUS));
  // A byte register reads as a word with its value in the first byte.
  zrt_printf("cpu-nr %u, nr-cpu %u, cpu-nr as a word 0x%x\n", mmio_read8(PAL_BASE + PAL_CPU_NR),
             mmio_read8(PAL_BASE + PAL_NR_CPU), mmio_read32(PAL_BASE + PAL_CPU_NR));

  mmio_write8(PAL_BASE + PAL_INPUT_FIFO, 'z');
  mmio_write8(PAL_BASE + PAL_INPUT_STATUS, 1);
  zrt_printf("input-fifo '%c' after a write\n", mmio_read8(PAL_BASE + PAL_INPUT_FIFO));
  // Reading the status polls the console, whose input is empty: no byte, and the fifo is cleared.
  const unsigned status = mmio_read8(PAL_BASE + PAL_INPUT_STATUS);
  zrt_printf("input-status %u, input-fifo %u after a poll\n", status, mmio_read8(PAL_BASE + PAL_INPUT_FIFO));

  zrt_printf("offsets without a register read 0x%x 0x%x, the reset register 0x%x\n",
             mmio_read32(PAL_BASE + 0x30), mmio_read32(PAL_BASE + 0x3c), mmio_read32(PAL_BASE + PAL_RESET));
  // The 128-byte range holds the 64-byte block twice.
  pal_puts(PAL_BASE + 64, "and through the second copy of the block\n");
  zrt_printf("output-fifo %u in the first copy\n", mmio_read8(PAL_BASE + PAL_OUTPUT_FIFO));

  zrt_flush();
  mmio_write8(PAL_BASE + PAL_RESET, 7);  // the run ends here with status 7
  zrt_puts("not reached\n");
  return 1;
}
