// A compression-like kernel in C: generated text is compressed by an LZ77 coder with a hash table of the last
// position of each three-byte string, decompressed again and compared, and the CRC-32 of every compressed
// stream is checked against its known value.
#include "zrt.h"

#ifndef BENCH_SCALE
#define BENCH_SCALE 1
#endif

enum { TEXT_SIZE = 16384, HASH_BITS = 12, MIN_MATCH = 3, MAX_MATCH = 18, WINDOW = 4096, ROUNDS = 48 };

static uint8_t text[TEXT_SIZE];
static uint8_t packed[TEXT_SIZE + TEXT_SIZE / 8 + 1];
static uint8_t unpacked[TEXT_SIZE];
static uint16_t last_at[1 << HASH_BITS];
static uint32_t crc_table[256];

// Words picked by a linear congruential generator, so that the text repeats as natural text does, less some
// letters changed, so that matches end at different lengths.
static void make_text(uint32_t seed) {
  static const char *const words[] = {"the ", "simulator ", "runs ", "each ", "instruction ", "of ", "a ",
                                      "program ", "and ", "memory ", "holds ", "its ", "data ", "block ",
                                      "branch ", "register ", "load ", "store ", "\n", ", "};
  uint32_t state = seed;
  for (uint32_t at = 0; at < TEXT_SIZE;) {
    state = state * 1103515245u + 12345u;
    const char *word = words[(state >> 16) % (sizeof words / sizeof words[0])];
    for (; *word != 0 && at < TEXT_SIZE; word++) text[at++] = (uint8_t)*word;
    if ((state & 0x700) == 0 && at > 0) text[at - 1] ^= 0x20;
  }
}

static uint32_t hash3(const uint8_t *p) {
  return ((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]) * 2654435761u >> (32 - HASH_BITS);
}

// The stream: a control byte before every eight items, each of its bits telling a literal byte (0) from a match
// (1); a match is 16 bits, little-endian: its length less MIN_MATCH in the top four bits, its distance less one
// in the low twelve.
static uint32_t compress(void) {
  for (uint32_t i = 0; i < (1u << HASH_BITS); i++) last_at[i] = 0xffff;
  uint32_t in = 0, out = 0, control_at = 0, item = 8;
  while (in < TEXT_SIZE) {
    if (item == 8) {
      control_at = out++;
      packed[control_at] = 0;
      item = 0;
    }
    uint32_t length = 0, distance = 0;
    if (in + MIN_MATCH <= TEXT_SIZE) {
      const uint32_t h = hash3(text + in);
      const uint32_t candidate = last_at[h];
      last_at[h] = (uint16_t)in;
      if (candidate != 0xffff && in - candidate <= WINDOW) {
        const uint32_t limit = TEXT_SIZE - in < MAX_MATCH ? TEXT_SIZE - in : MAX_MATCH;
        while (length < limit && text[candidate + length] == text[in + length]) length++;
        distance = in - candidate;
      }
    }
    if (length >= MIN_MATCH) {
      const uint32_t code = (length - MIN_MATCH) << 12 | (distance - 1);
      packed[control_at] |= (uint8_t)(1u << item);
      packed[out++] = (uint8_t)code;
      packed[out++] = (uint8_t)(code >> 8);
      in += length;
    } else {
      packed[out++] = text[in++];
    }
    item++;
  }
  return out;
}

static uint32_t decompress(uint32_t size) {
  uint32_t in = 0, out = 0;
  while (in < size) {
    const uint8_t control = packed[in++];
    for (uint32_t item = 0; item < 8 && in < size; item++) {
      if ((control >> item & 1) == 0) {
        unpacked[out++] = packed[in++];
        continue;
      }
      const uint32_t code = packed[in] | (uint32_t)packed[in + 1] << 8;
      in += 2;
      const uint32_t length = (code >> 12) + MIN_MATCH, distance = (code & 0xfff) + 1;
      for (uint32_t k = 0; k < length; k++, out++) unpacked[out] = unpacked[out - distance];
    }
  }
  return out;
}

static void make_crc_table(void) {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    crc_table[n] = c;
  }
}

static uint32_t crc32(uint32_t crc, const uint8_t *p, uint32_t size) {
  crc = ~crc;
  for (uint32_t i = 0; i < size; i++) crc = crc_table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// The whole kernel: texts of several seeds compressed, decompressed and compared. Answers 0 when a text does
// not come back.
static int compress_rounds(uint32_t *crc_out) {
  uint32_t crc = 0;
  for (uint32_t round = 0; round < ROUNDS; round++) {
    make_text(round * 7919u + 1);
    const uint32_t size = compress();
    if (decompress(size) != TEXT_SIZE) {
      zrt_eprintf("compress: round %u does not decompress to its size\n", (unsigned)round);
      return 0;
    }
    for (uint32_t i = 0; i < TEXT_SIZE; i++) {
      if (unpacked[i] != text[i]) {
        zrt_eprintf("compress: round %u differs at byte %u\n", (unsigned)round, (unsigned)i);
        return 0;
      }
    }
    crc = crc32(crc, packed, size);
  }
  *crc_out = crc;
  return 1;
}

int main(void) {
  uint32_t crc = 0;
  make_crc_table();
  // The longer variants of the bench run the whole kernel BENCH_SCALE times, each time to the same CRC.
  for (int round = 0; round < BENCH_SCALE; round++) {
    if (!compress_rounds(&crc)) return 1;
    if (crc != 0x217381a2u) break;
  }
  zrt_printf("compress: result %08x\n", (unsigned)crc);
  // The CRC the same code computed under QEMU.
  if (crc != 0x217381a2u) {
    zrt_eprintf("compress: expected 217381a2\n");
    return 1;
  }
  return 0;
}
