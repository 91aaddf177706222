// The simulated devices of the device programs: where the device files put them, and their registers.
#ifndef DEVICES_H
#define DEVICES_H

#include <stdint.h>

#include "zrt.h"

// Devices sit above the 128 MiB of memory at address 0, which the simulator maps after them.
#define PAL_BASE 0x10000000ul
#define GLUE_BASE 0x10002000ul
#define GLUE_AND_BASE 0x10004000ul
#define GLUE_OR_BASE 0x10006000ul
#define GLUE_XOR_BASE 0x10008000ul
#define GLUE_RESULT_BASE 0x1000a000ul
#define FLASH_BASE 0x20000000ul

// Pal registers: bytes, except the counters, which are 32-bit big-endian words.
enum {
  PAL_RESET = 0,
  PAL_CPU_NR = 4,
  PAL_INT = 8,
  PAL_NR_CPU = 10,
  PAL_INPUT_FIFO = 16,
  PAL_INPUT_STATUS = 20,
  PAL_OUTPUT_FIFO = 24,
  PAL_OUTPUT_STATUS = 26,
  PAL_COUNTDOWN = 32,
  PAL_COUNTDOWN_VALUE = 36,
  PAL_TIMER = 40,
  PAL_TIMER_VALUE = 44,
};

static inline uint8_t mmio_read8(unsigned long address) { return *(volatile uint8_t *)address; }
static inline void mmio_write8(unsigned long address, uint8_t value) { *(volatile uint8_t *)address = value; }
static inline void mmio_write16(unsigned long address, uint16_t value) { *(volatile uint16_t *)address = value; }
static inline uint32_t mmio_read32(unsigned long address) { return *(volatile uint32_t *)address; }
static inline void mmio_write32(unsigned long address, uint32_t value) { *(volatile uint32_t *)address = value; }

// Counters and glue registers hold big-endian words; the program runs little-endian.
static inline uint32_t mmio_read_be32(unsigned long address) { return __builtin_bswap32(mmio_read32(address)); }
static inline void mmio_write_be32(unsigned long address, uint32_t value) {
  mmio_write32(address, __builtin_bswap32(value));
}

#endif
