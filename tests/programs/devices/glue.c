// The glue devices: the levels a plain glue device drives from its registers, combined by glue-and, glue-or and
// glue-xor, whose results arrive at the inputs of another glue device.
#include "devices.h"

// Writing a register of the source glue drives its output port of the same number.
static void drive(unsigned port, uint32_t level) { mmio_write_be32(GLUE_BASE + 4 * port, level); }

int main(void) {
  zrt_puts("a b | and or xor | and or xor at the result inputs\n");
  for (uint32_t a = 0; a < 2; a++) {
    for (uint32_t b = 0; b < 2; b++) {
      drive(0, a);
      drive(1, b);
      zrt_printf("%u %u | %u %u %u | %u %u %u\n", a, b, mmio_read_be32(GLUE_AND_BASE), mmio_read_be32(GLUE_OR_BASE),
                 mmio_read_be32(GLUE_XOR_BASE), mmio_read_be32(GLUE_RESULT_BASE),
                 mmio_read_be32(GLUE_RESULT_BASE + 4), mmio_read_be32(GLUE_RESULT_BASE + 8));
    }
  }
  // Levels are whole words: 6 AND 3 is 2, 6 OR 3 is 7, 6 XOR 3 is 5.
  drive(0, 6);
  drive(1, 3);
  zrt_printf("6 3 | %u %u %u\n", mmio_read_be32(GLUE_AND_BASE), mmio_read_be32(GLUE_OR_BASE),
             mmio_read_be32(GLUE_XOR_BASE));
  // A register reads back what was written, and the register block repeats across the range.
  zrt_printf("source registers %u %u, register 2 is register 0: %u\n", mmio_read_be32(GLUE_BASE),
             mmio_read_be32(GLUE_BASE + 4), mmio_read_be32(GLUE_BASE + 8));
  return 0;
}
