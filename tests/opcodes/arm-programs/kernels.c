// Loops that vectorise (NEON on armv7-a, MVE on armv8.1-m), floating point and 64-bit arithmetic.
#include <stdint.h>

// Array loops and scalar arithmetic functions stand side by side, with no calls between them and
// no shared state. A count of zero or less never enters a loop: output arrays stay untouched and
// the reductions return 0.
void saxpy(float *restrict y, const float *restrict x, float a, int n) {
  for (int i = 0; i < n; i++) y[i] = a * x[i] + y[i];
}

int32_t dot16(const int16_t *a, const int16_t *b, int n) {
  int32_t sum = 0;
  for (int i = 0; i < n; i++) sum += a[i] * b[i];
  return sum;
}

void clamp_u8(uint8_t *restrict out, const int32_t *restrict in, int n) {
  for (int i = 0; i < n; i++) out[i] = in[i] < 0 ? 0 : in[i] > 255 ? 255 : (uint8_t)in[i];
}

uint32_t max_u32(const uint32_t *v, int n) {
  uint32_t m = 0;
  for (int i = 0; i < n; i++) m = v[i] > m ? v[i] : m;
  return m;
}

void shift_mix(uint16_t *restrict d, const uint16_t *restrict s, int n) {
  // The shifts work on int and the cast drops what rises above bit 15; 7 is added after that.
  // 0xffff gives 0x1fff ^ 0x1fffe0, cut to 0xe01f and stored as 0xe026.
  for (int i = 0; i < n; i++) d[i] = (uint16_t)((s[i] >> 3) ^ (s[i] << 5)) + 7;
}

double poly(double x) { return ((1.5 * x - 2.25) * x + 0.125) * x - 3.0; }
float hypot2(float a, float b) { return a * a + b * b; }
int64_t mul64(int64_t a, int64_t b) { return a * b + (a >> 7); }
uint64_t divmod(uint64_t a, uint32_t b) { return (a / b) ^ (a % b); }
int to_int(double d) { return (int)d; }
float from_int(int i) { return (float)i / 3.0f; }

// Conditional stores that MVE code predicates in VPT blocks of two instructions.
void masked_two(int32_t *restrict c, int32_t *restrict d, const int32_t *restrict a, const int32_t *restrict b,
                int n) {
  // Where a[i] is not greater, c[i] and d[i] both keep their old values.
  for (int i = 0; i < n; i++)
    if (a[i] > b[i]) {
      c[i] = a[i] + b[i];
      d[i] = a[i] - b[i];
    }
}

void masked_else(int32_t *restrict c, const int32_t *restrict a, int n) {
  for (int i = 0; i < n; i++) {
    // Values from -5 to 5 leave c[i] unchanged.
    if (a[i] > 5) c[i] = a[i] * 3;
    else if (a[i] < -5) c[i] = a[i] + 7;
  }
}
