// The CFI flash: contents from a host file, the query table, the identifier codes, programming (which can only
// clear bits), block erase, and the status register.
#include "devices.h"

// Byte-wide flash: unit offsets are byte offsets.
static uint8_t flash_read(unsigned long offset) { return mmio_read8(FLASH_BASE + offset); }
static void flash_command(unsigned long offset, uint8_t command) { mmio_write8(FLASH_BASE + offset, command); }

enum {
  CMD_READ_ARRAY = 0xff,
  CMD_QUERY = 0x98,
  CMD_READ_ID = 0x90,
  CMD_PROGRAM = 0x40,
  CMD_ERASE = 0x20,
  CMD_ERASE_CONFIRM = 0xd0,
  CMD_CLEAR_STATUS = 0x50,
  CMD_LOCK_SETUP = 0x60,
  CMD_LOCK = 0x01,
  QUERY_ADDRESS = 0x55,
};

// The first bytes come from the host file; the rest of the flash reads erased.
static void contents(void) {
  char text[64];
  unsigned n = 0;
  for (; n < sizeof text - 1; n++) {
    text[n] = (char)flash_read(n);
    if (text[n] == '\n') break;
  }
  text[n] = 0;
  zrt_printf("file: %s\n", text);
  zrt_printf("after the file 0x%x, last byte 0x%x\n", flash_read(n + 1), flash_read(0xffff));
}

static void query(void) {
  flash_command(0, CMD_QUERY);  // only taken at unit offset 0x55
  zrt_printf("0x98 at 0: reads the array, '%c'\n", flash_read(0));
  flash_command(QUERY_ADDRESS, CMD_QUERY);
  zrt_printf("query marker %c%c%c, command set %u,%u\n", flash_read(0x10), flash_read(0x11), flash_read(0x12),
             flash_read(0x13), flash_read(0x14));
  zrt_printf("size 2^%u, write buffer 2^%u, %u erase region(s)\n", flash_read(0x27), flash_read(0x2a),
             flash_read(0x2c));
  zrt_printf("region 0: %u blocks of %u bytes\n", (flash_read(0x2d) | flash_read(0x2e) << 8) + 1,
             (flash_read(0x2f) | flash_read(0x30) << 8) * 256);
  zrt_printf("voltages 0x%x 0x%x, first timeout %u\n", flash_read(0x1b), flash_read(0x1c), flash_read(0x1f));
  flash_command(0, CMD_READ_ARRAY);
}

static void identifier(void) {
  flash_command(0, CMD_READ_ID);
  zrt_printf("manufacturer 0x%x, device 0x%x\n", flash_read(0), flash_read(1));
  flash_command(0, CMD_READ_ARRAY);
}

// Programming leaves the flash showing its status until the read-array command.
static uint8_t program_byte(unsigned long offset, uint8_t value) {
  flash_command(offset, CMD_PROGRAM);
  flash_command(offset, value);
  const uint8_t status = flash_read(offset);
  flash_command(0, CMD_READ_ARRAY);
  return status;
}

static void program(void) {
  zrt_printf("status 0x%x after programming 0xf3\n", program_byte(0x100, 0xf3));
  program_byte(0x100, 0x0f);  // bits only go from 1 to 0: 0xf3 & 0x0f
  zrt_printf("programmed byte 0x%x\n", flash_read(0x100));
  flash_command(0x100, CMD_PROGRAM);
  zrt_printf("status in the program state 0x%x\n", flash_read(0x100));
  flash_command(0x100, 0xff);  // the data of the program command: changes nothing
  flash_command(0, CMD_READ_ARRAY);
}

// An erase clears exactly the block holding the address; 0x20 followed by anything else sets the error bits.
static void erase(void) {
  program_byte(0x4000, 0x00);
  program_byte(0x7fff, 0x12);
  flash_command(0x5123, CMD_ERASE);
  zrt_printf("status 0x%x waiting for the erase confirmation\n", flash_read(0));
  flash_command(0x5123, CMD_ERASE_CONFIRM);
  zrt_printf("status 0x%x after an erase\n", flash_read(0));
  flash_command(0, CMD_READ_ARRAY);
  zrt_printf("block 1: 0x%x 0x%x, block 0 keeps 0x%x '%c'\n", flash_read(0x4000), flash_read(0x7fff),
             flash_read(0x100), flash_read(0));
  flash_command(0, CMD_ERASE);
  flash_command(0, 0x00);
  zrt_printf("status 0x%x after a bad erase sequence\n", flash_read(0));
  flash_command(0, CMD_READ_ARRAY);
  flash_command(0, CMD_CLEAR_STATUS);
  // A lock command is accepted and changes nothing; it leaves the status showing.
  flash_command(0, CMD_LOCK_SETUP);
  flash_command(0, CMD_LOCK);
  zrt_printf("status 0x%x after clear status and a lock\n", flash_read(0));
  flash_command(0, CMD_READ_ARRAY);
}

int main(void) {
  contents();
  query();
  identifier();
  program();
  erase();
  return 0;
}
