/* Vector code for the x86 disassembler's program sweep: loops the compiler vectorises, and intrinsics of the
 * instruction sets the build enables (SSE2, AVX2 and AVX-512 when the target has them). */
#include <immintrin.h>
#include <stdint.h>

/* Plain element-by-element loops come first, followed by intrinsic functions that exist only when
   the target macro around them is defined, so callers need the same condition. The functions are
   independent, and results go back by value or into the caller's arrays. */
void saxpy(float* y, const float* x, float a, int n) {
  for (int i = 0; i < n; ++i) y[i] += a * x[i];
}

void add_bytes(uint8_t* d, const uint8_t* a, const uint8_t* b, int n) {
  /* The sum is computed as int, so 200 + 100 is seen as 300 and stored as 255 instead of wrapping
     to 44. */
  for (int i = 0; i < n; ++i) d[i] = (uint8_t)(a[i] + b[i] > 255 ? 255 : a[i] + b[i]);
}

int32_t sum_ints(const int32_t* v, int n) {
  int32_t s = 0;
  for (int i = 0; i < n; ++i) s += v[i];
  return s;
}

void widen_shorts(int32_t* d, const int16_t* s, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i] * 3;
}

/* Needs n of at least 1, since v[0] is read first; a NaN in a later element is skipped because the
   comparison is false. */
double max_double(const double* v, int n) {
  double m = v[0];
  for (int i = 1; i < n; ++i) m = v[i] > m ? v[i] : m;
  return m;
}

void gather_add(float* d, const float* s, const int32_t* index, int n) {
  for (int i = 0; i < n; ++i) d[i] += s[index[i]];
}

#ifdef __SSE2__
__m128i sse2_mix(__m128i a, __m128i b) {
  __m128i c = _mm_add_epi16(a, b);
  /* Reverses the four 32-bit lanes. */
  c = _mm_shuffle_epi32(c, 0x1b);
  c = _mm_unpacklo_epi8(c, a);
  c = _mm_srli_epi64(c, 3);
  return _mm_xor_si128(_mm_madd_epi16(c, b), _mm_cmpgt_epi32(a, b));
}

__m128d sse2_double(__m128d a, __m128d b) {
  return _mm_sqrt_pd(_mm_max_pd(_mm_mul_pd(a, b), _mm_shuffle_pd(a, b, 1)));
}
#endif

#ifdef __AVX2__
__m256i avx2_mix(__m256i a, __m256i b, const int* base) {
  /* The mask keeps indices in 0 to 15, so base must have 16 readable ints. */
  __m256i g = _mm256_i32gather_epi32(base, _mm256_and_si256(a, _mm256_set1_epi32(15)), 4);
  __m256i p = _mm256_permutevar8x32_epi32(b, a);
  __m256i s = _mm256_sllv_epi32(g, _mm256_srli_epi32(b, 28));
  /* Bits 1, 3, 4 and 6 of 0x5a are set, so those lanes come from the product and the others from
     the sum. */
  return _mm256_blend_epi32(_mm256_add_epi64(p, s), _mm256_mullo_epi32(a, b), 0x5a);
}

__m256 fma_mix(__m256 a, __m256 b, __m256 c) {
  __m256 r = _mm256_fmadd_ps(a, b, c);
  r = _mm256_fnmsub_ps(r, a, b);
  /* The low half is r's high half; the high half is c's first element repeated. */
  return _mm256_permute2f128_ps(r, _mm256_broadcastss_ps(_mm256_castps256_ps128(c)), 0x21);
}
#endif

#ifdef __AVX512F__
__m512 avx512_mix(__m512 a, __m512 b, __mmask16 k, const float* p) {
  __m512 r = _mm512_mask_add_ps(a, k, a, b);
  /* Lanes outside k become zero here, whereas the masked add above kept a in them. */
  r = _mm512_maskz_fmadd_ps(k, r, b, _mm512_set1_ps(*p));
  r = _mm512_add_round_ps(r, a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  __m512i i = _mm512_cvttps_epi32(r);
  /* 0x96 is the truth table of a three-way XOR. */
  i = _mm512_ternarylogic_epi32(i, _mm512_castps_si512(a), _mm512_castps_si512(b), 0x96);
  __mmask16 m = _mm512_cmp_epi32_mask(i, _mm512_setzero_si512(), _MM_CMPINT_LT);
  return _mm512_mask_blend_ps(m, r, _mm512_permutexvar_ps(i, a));
}

__m512i avx512_int(__m512i a, __m512i b, const int64_t* q) {
  __m512i r = _mm512_rol_epi64(a, 13);
  r = _mm512_add_epi64(r, _mm512_set1_epi64(q[3]));
  /* Packs lanes 0-3 and 8-11 of b into the low eight lanes; the upper eight keep r. */
  r = _mm512_mask_compress_epi32(r, 0x0f0f, b);
  /* The comparison is unsigned, so negative shifted values count as very large. */
  return _mm512_min_epu64(r, _mm512_sra_epi64(b, _mm_cvtsi32_si128(2)));
}
#endif
