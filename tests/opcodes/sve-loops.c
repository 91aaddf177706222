// Loops that clang vectorises with SVE and SVE2: element-wise arithmetic, reductions, gathers and scatters,
// predicated bodies, conversions, narrowing, structure loads and stores, saturation and half precision.
// Compiled freestanding, so the fixed-width types come from the compiler.
#include <stdint.h>
// Independent loops that share no state, each one a single counted loop over arrays. A count of
// zero or less runs no iteration, so the sums return 0, find returns -1 and output arrays keep
// their contents. Where an output array sits beside an input, restrict promises that the two do
// not overlap, which lets the compiler work on many elements at once without comparing the
// pointers first.
void add_i32(int32_t* restrict a, const int32_t* restrict b, const int32_t* restrict c, int n) { for (int i = 0; i < n; ++i) a[i] = b[i] + c[i]; }
void fma_f32(float* restrict a, const float* restrict b, const float* restrict c, int n) { for (int i = 0; i < n; ++i) a[i] += b[i] * c[i]; }
// Without leave to reassociate, the additions have to keep their order, because another order can
// round differently.
double sum_f64(const double* a, int n) { double s = 0; for (int i = 0; i < n; ++i) s += a[i]; return s; }
int64_t sum_i16(const int16_t* a, int n) { int64_t s = 0; for (int i = 0; i < n; ++i) s += a[i]; return s; }
void gather(float* restrict a, const float* restrict b, const int32_t* restrict idx, int n) { for (int i = 0; i < n; ++i) a[i] = b[idx[i]]; }
// When idx holds a duplicate, the later i has to win, so the order of the stores matters.
void scatter(float* restrict a, const float* restrict b, const int64_t* restrict idx, int n) { for (int i = 0; i < n; ++i) a[idx[i]] = b[i]; }
void cond(int32_t* restrict a, const int32_t* restrict b, int n) { for (int i = 0; i < n; ++i) if (b[i] > 10) a[i] = b[i] * 3; }
void conv(float* restrict a, const int64_t* restrict b, int n) { for (int i = 0; i < n; ++i) a[i] = (float)b[i]; }
// The cast keeps the low eight bits after the shift: 0x7f8 gives 255, while 0x800 gives 256 and is
// stored as 0.
void narrow(uint8_t* restrict a, const uint32_t* restrict b, int n) { for (int i = 0; i < n; ++i) a[i] = (uint8_t)(b[i] >> 3); }
void minmax(int8_t* restrict a, const int8_t* restrict b, const int8_t* restrict c, int n) { for (int i = 0; i < n; ++i) a[i] = b[i] < c[i] ? b[i] : c[i]; }
void absdiff(uint16_t* restrict a, const uint16_t* restrict b, const uint16_t* restrict c, int n) { for (int i = 0; i < n; ++i) a[i] = b[i] > c[i] ? b[i] - c[i] : c[i] - b[i]; }
void stride(double* restrict a, const double* restrict b, int n) { for (int i = 0; i < n; ++i) a[i] = b[2 * i] + b[2 * i + 1]; }
void interleave(float* restrict a, const float* restrict b, int n) { for (int i = 0; i < n; ++i) { a[3 * i] = b[i]; a[3 * i + 1] = -b[i]; a[3 * i + 2] = b[i] * b[i]; } }
int count_eq(const char* s, char c, int n) { int k = 0; for (int i = 0; i < n; ++i) k += s[i] == c; return k; }
void sat(int16_t* restrict a, const int32_t* restrict b, int n) { for (int i = 0; i < n; ++i) { int32_t v = b[i]; a[i] = v > 32767 ? 32767 : v < -32768 ? -32768 : v; } }
// A shift by 64 or more is undefined, so the count is masked: 65 shifts by 1.
void shifts(uint64_t* restrict a, const uint64_t* restrict b, const uint64_t* restrict c, int n) { for (int i = 0; i < n; ++i) a[i] = (b[i] << (c[i] & 63)) ^ (b[i] >> 7); }
float dot(const float* a, const float* b, int n) { float s = 0; for (int i = 0; i < n; ++i) s += a[i] * b[i]; return s; }
int32_t dot8(const int8_t* a, const int8_t* b, int n) { int32_t s = 0; for (int i = 0; i < n; ++i) s += a[i] * b[i]; return s; }
// Widening one factor first makes the product 64-bit: 0x40000000 times 8 is 2^33, whose high half
// is 2.
void mulhi(int32_t* restrict a, const int32_t* restrict b, const int32_t* restrict c, int n) { for (int i = 0; i < n; ++i) a[i] = ((int64_t)b[i] * c[i]) >> 32; }
void fsqrt(double* restrict a, const double* restrict b, int n) { for (int i = 0; i < n; ++i) a[i] = __builtin_sqrt(b[i]) / b[i]; }
void memset_like(uint8_t* a, uint8_t v, int n) { for (int i = 0; i < n; ++i) a[i] = v; }
// Stops at the first match, so a vector version must not fault on elements beyond it.
int find(const int32_t* a, int32_t v, int n) { for (int i = 0; i < n; ++i) if (a[i] == v) return i; return -1; }
void rev(int32_t* restrict a, const int32_t* restrict b, int n) { for (int i = 0; i < n; ++i) a[i] = b[n - 1 - i]; }
void f16(_Float16* restrict a, const _Float16* restrict b, int n) { for (int i = 0; i < n; ++i) a[i] = a[i] * b[i] + (_Float16)1; }
