/* Integer code for the x86 disassembler's program sweep: loops, switches, bit operations, wide arithmetic. */
#include <stddef.h>
#include <stdint.h>

/* Self-contained integer routines over scalars and caller-owned arrays; only the record sort uses
   this struct, which it reorders in place by key and then value. */
struct record {
  int32_t key;
  uint16_t flags;
  int8_t kind;
  int64_t value;
};

uint32_t crc32_table_free(const uint8_t* data, size_t n) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    /* Negating the low bit gives a mask of all ones or zero, so the constant is xored in only when
       the bit shifted out was 1. */
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & -(crc & 1));
  }
  return ~crc;
}

int64_t mix(int64_t a, int64_t b, unsigned s) {
  int64_t r = (a << (s & 63)) ^ (b >> (s & 31));
  r += a * 0x9e3779b97f4a7c15ll;
  /* Setting the low bit keeps this divisor, and the one below, from being zero. */
  r -= b / (s | 1);
  r ^= (uint64_t)a % ((uint64_t)b | 1);
  /* The count-zeros builtins are undefined for 0, hence the | 1 on both arguments. */
  return r + __builtin_popcountll((uint64_t)a) + __builtin_ctzll((uint64_t)b | 1) + __builtin_clzll((uint64_t)a | 1);
}

int classify(int c) {
  switch (c) {
    case 0: return 17;
    case 1: return 3;
    case 2: return -8;
    case 3: return 91;
    case 5: return 4;
    case 8: return 12;
    case 13: return -1;
    case 21: return 77;
    default: return c * 3;
  }
}

/* Insertion sort; records equal in key and value keep their order, and the result counts the
   one-place moves, 0 for sorted input. */
int sort_records(struct record* r, int n) {
  int swaps = 0;
  for (int i = 1; i < n; ++i) {
    struct record x = r[i];
    int j = i - 1;
    while (j >= 0 && (r[j].key > x.key || (r[j].key == x.key && r[j].value > x.value))) {
      r[j + 1] = r[j];
      --j;
      ++swaps;
    }
    r[j + 1] = x;
  }
  return swaps;
}

uint16_t checksum16(const uint16_t* p, int n) {
  uint32_t s = 0;
  for (int i = 0; i < n; ++i) s += p[i];
  while (s >> 16) s = (s & 0xffff) + (s >> 16);
  /* The carries are folded back in first: 0xffff + 0xffff = 0x1fffe becomes 0xffff, and the
     complement returns 0. */
  return (uint16_t)~s;
}

int8_t saturate8(int v) { return v > 127 ? 127 : v < -128 ? -128 : (int8_t)v; }

uint64_t rotate_and_swap(uint64_t v, unsigned r) {
  /* The second mask turns the shift by 64 at r = 0 into a shift by 0, leaving v unchanged. */
  v = (v << (r & 63)) | (v >> ((64 - r) & 63));
  return __builtin_bswap64(v) ^ __builtin_bswap32((uint32_t)v);
}

long string_length(const char* s) {
  const char* p = s;
  while (*p) ++p;
  return p - s;
}

void fill_pattern(uint8_t* dst, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; ++i) dst[i] = (uint8_t)(seed + i * 7);
}

int parse_decimal(const char* s, int* out) {
  int sign = 1, v = 0, digits = 0;
  if (*s == '-') sign = -1, ++s;
  for (; *s >= '0' && *s <= '9'; ++s, ++digits) v = v * 10 + (*s - '0');
  *out = v * sign;
  return digits;
}

int64_t dot_int(const int32_t* a, const int32_t* b, int n) {
  int64_t s = 0;
  /* Widening before the multiplication keeps the full 64-bit product. */
  for (int i = 0; i < n; ++i) s += (int64_t)a[i] * b[i];
  return s;
}
