// Special operands, every half pattern and random doubles through the float operations and conversions.
#include <arm_neon.h>

#include "zrt.h"

// Covers both zeros, subnormals, the largest finite values, infinities, and quiet and signalling
// NaNs; 0x7f800001 and 0xff9abcde are signalling because bit 22 is clear. Keep the count a
// multiple of four, since vectors() loads the entries in groups of four.
static const uint32_t special_bits[] = {
    0x00000000u, 0x80000000u, 0x3f800000u, 0xbf800000u, 0x00000001u, 0x807fffffu, 0x7f7fffffu, 0xff7fffffu,
    0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc12345u, 0x7f800001u, 0xff9abcdeu, 0x3f000000u, 0x4b000001u,
};
#define SPECIALS ((int)(sizeof(special_bits) / sizeof(special_bits[0])))
// setup() fills this array and the double one with matching entries at equal indices. Both are
// zero until then, so it has to run before vectors() and scalars().
static float specials[SPECIALS];
static double specials_d[SPECIALS];

static uint32_t fbits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}
static uint64_t dbits(double d) {
  uint64_t b;
  memcpy(&b, &d, 8);
  return b;
}

// Widens with the bits of a signalling NaN kept signalling (a C conversion would quiet it).
static double widen_keeping_nan(uint32_t b) {
  uint64_t sign = (uint64_t)(b >> 31) << 63;
  uint32_t exponent = (b >> 23) & 0xff, fraction = b & 0x7fffff;
  // An all-ones exponent means infinity or NaN. Shifting the fraction left by 29 moves the quiet
  // bit from bit 22 to bit 51 unchanged, so 0x7f800001 becomes 0x7ff0000020000000 and is still
  // signalling. Infinity has fraction 0 and takes the same path.
  if (exponent == 0xff) {
    uint64_t d = sign | 0x7ff0000000000000ull | ((uint64_t)fraction << 29);
    double r;
    memcpy(&r, &d, 8);
    return r;
  }
  float f;
  memcpy(&f, &b, 4);
  // The remaining values, subnormals included, convert exactly to double, so no rounding enters
  // the table.
  return (double)f;
}

static void setup(void) {
  for (int i = 0; i < SPECIALS; i++) {
    // The volatile read hides the constants from the compiler, so the operations run on the
    // processor and are not folded.
    uint32_t b = ((volatile const uint32_t *)special_bits)[i];
    memcpy(&specials[i], &b, 4);
    specials_d[i] = widen_keeping_nan(b);
  }
}

// One signature for every vector operation lets a table drive them all; functions that need fewer
// operands discard the rest.
typedef float32x4_t (*vector_op)(float32x4_t, float32x4_t, float32x4_t);
static float32x4_t v_add(float32x4_t a, float32x4_t b, float32x4_t c) { (void)c; return vaddq_f32(a, b); }
static float32x4_t v_sub(float32x4_t a, float32x4_t b, float32x4_t c) { (void)c; return vsubq_f32(a, b); }
static float32x4_t v_mul(float32x4_t a, float32x4_t b, float32x4_t c) { (void)c; return vmulq_f32(a, b); }
static float32x4_t v_div(float32x4_t a, float32x4_t b, float32x4_t c) { (void)c; return vdivq_f32(a, b); }
// The intrinsic takes the addend first, so c is passed in front and the result is a * b + c.
static float32x4_t v_fma(float32x4_t a, float32x4_t b, float32x4_t c) { return vfmaq_f32(c, a, b); }
static float32x4_t v_maxnm(float32x4_t a, float32x4_t b, float32x4_t c) { (void)c; return vmaxnmq_f32(a, b); }
static float32x4_t v_minnm(float32x4_t a, float32x4_t b, float32x4_t c) { (void)c; return vminnmq_f32(a, b); }
static float32x4_t v_maxnmp(float32x4_t a, float32x4_t b, float32x4_t c) { (void)c; return vpmaxnmq_f32(a, b); }
static float32x4_t v_addp(float32x4_t a, float32x4_t b, float32x4_t c) { (void)c; return vpaddq_f32(a, b); }
static float32x4_t v_sqrt(float32x4_t a, float32x4_t b, float32x4_t c) { (void)b; (void)c; return vsqrtq_f32(a); }
// The result is a mask, not a number. Reinterpreting its bits as float makes it fit the shared
// signature, and the caller turns it back into integers before hashing.
static float32x4_t v_cmge(float32x4_t a, float32x4_t b, float32x4_t c) {
  (void)c;
  return vreinterpretq_f32_u32(vcgeq_f32(a, b));
}
// Returns integer bits in a float vector. Converting them by value here would change what is
// hashed.
static float32x4_t v_cvtzs(float32x4_t a, float32x4_t b, float32x4_t c) {
  (void)b; (void)c;
  return vreinterpretq_f32_s32(vcvtq_s32_f32(a));
}

static const struct {
  const char *name;
  vector_op op;
} vector_ops[] = {
    {"v.fadd", v_add},   {"v.fsub", v_sub},       {"v.fmul", v_mul},     {"v.fdiv", v_div},
    {"v.fmla", v_fma},   {"v.fmaxnm", v_maxnm},   {"v.fminnm", v_minnm}, {"v.fmaxnmp", v_maxnmp},
    {"v.faddp", v_addp}, {"v.fsqrt", v_sqrt},     {"v.fcmge", v_cmge},   {"v.fcvtzs", v_cvtzs},
};

// The argument is an unused input that ties the read to an earlier result; callers pass bits
// derived from the conversion whose flags they want.
static uint64_t read_fpsr(uint64_t after) {
  uint64_t v;
  __asm__ volatile("mrs %0, fpsr" : "=r"(v) : "r"(after));
  return v;
}

static void vectors(void) {
  for (unsigned k = 0; k < sizeof(vector_ops) / sizeof(vector_ops[0]); k++) {
    uint64_t digest = ZRT_DIGEST_START;
    for (int i = 0; i < SPECIALS; i++)
      for (int j = 0; j < SPECIALS; j += 4) {
        // One value is repeated across a while b holds four table entries, so 16 by 4 steps cover
        // all 256 ordered pairs.
        float32x4_t a = vdupq_n_f32(specials[i]);
        float32x4_t b = vld1q_f32(&specials[j]);
        // Swaps neighbours within each 64-bit half, which gives the fused operation an addend that
        // differs from b.
        float32x4_t c = vrev64q_f32(b);
        __asm__ volatile("msr fpsr, xzr" ::: "memory");
        float32x4_t r = vector_ops[k].op(a, b, c);
        uint64x2_t bits = vreinterpretq_u64_f32(r);
        // Viewing the result as two 64-bit lanes hashes all 128 bits in two steps.
        digest = zrt_digest(digest, vgetq_lane_u64(bits, 0));
        digest = zrt_digest(digest, vgetq_lane_u64(bits, 1));
        // Only the conversions raise FPSR flags in the simulator; arithmetic leaves FPSR alone.
        if (vector_ops[k].op == v_cvtzs) digest = zrt_digest(digest, read_fpsr(vgetq_lane_u64(bits, 0)));
      }
    zrt_printf("%-12s %016llx\n", vector_ops[k].name, (unsigned long long)digest);
  }
  uint64_t digest = ZRT_DIGEST_START;
  for (int i = 0; i < SPECIALS; i += 4) {
    float32x4_t v = vld1q_f32(&specials[i]);
    digest = zrt_digest(digest, fbits(vmaxnmvq_f32(v)) | (uint64_t)fbits(vminnmvq_f32(v)) << 32);
    // Repeats the maximum with neighbours swapped, so a reduction that treats NaNs differently by
    // lane position changes the digest.
    digest = zrt_digest(digest, fbits(vmaxnmvq_f32(vrev64q_f32(v))));
  }
  zrt_printf("%-12s %016llx\n", "v.fmaxnmv", (unsigned long long)digest);
}

typedef double (*scalar_op)(double, double, double);
static double s_add(double a, double b, double c) { (void)c; return a + b; }
static double s_mul(double a, double b, double c) { (void)c; return a * b; }
static double s_div(double a, double b, double c) { (void)c; return a / b; }
static double s_fma(double a, double b, double c) { return __builtin_fma(a, b, c); }
// Negating a before the fused step gives c - a * b with a single rounding.
static double s_fms(double a, double b, double c) { return __builtin_fma(-a, b, c); }
// The negation applies to the already rounded sum, so it flips the sign of the whole result, zeros
// included.
static double s_fnma(double a, double b, double c) { return -__builtin_fma(a, b, c); }
static double s_maxnm(double a, double b, double c) { (void)c; return __builtin_fmax(a, b); }
static double s_minnm(double a, double b, double c) { (void)c; return __builtin_fmin(a, b); }
static double s_nmul(double a, double b, double c) { (void)c; return -(a * b); }
static double s_sqrt(double a, double b, double c) { (void)b; (void)c; return __builtin_sqrt(a); }
static double s_round(double a, double b, double c) { (void)b; (void)c; return __builtin_round(a); }
static double s_floor(double a, double b, double c) { (void)b; (void)c; return __builtin_floor(a); }
static double s_abs(double a, double b, double c) { (void)b; (void)c; return __builtin_fabs(a); }

static const struct {
  const char *name;
  scalar_op op;
} scalar_ops[] = {
    {"d.fadd", s_add},     {"d.fmul", s_mul},     {"d.fdiv", s_div},   {"d.fmadd", s_fma},
    {"d.fmsub", s_fms},    {"d.fnmadd", s_fnma},  {"d.fmaxnm", s_maxnm}, {"d.fminnm", s_minnm},
    {"d.fnmul", s_nmul},   {"d.fsqrt", s_sqrt},   {"d.frinta", s_round}, {"d.frintm", s_floor},
    {"d.fabs", s_abs},
};

static void scalars(void) {
  for (unsigned k = 0; k < sizeof(scalar_ops) / sizeof(scalar_ops[0]); k++) {
    uint64_t digest = ZRT_DIGEST_START;
    for (int i = 0; i < SPECIALS; i++)
      for (int j = 0; j < SPECIALS; j++) {
        // The third operand index is the sum of the other two, wrapped to the table: i = 15 and j
        // = 3 select entry 2. The addend thus varies over the 256 pairs without a third loop.
        double r = scalar_ops[k].op(specials_d[i], specials_d[j], specials_d[(i + j) % SPECIALS]);
        digest = zrt_digest(digest, dbits(r));
      }
    zrt_printf("%-12s %016llx\n", scalar_ops[k].name, (unsigned long long)digest);
  }
  uint64_t digest = ZRT_DIGEST_START;
  for (int i = 0; i < SPECIALS; i++)
    for (int j = 0; j < SPECIALS; j++) {
      uint64_t flags;
      // The compare and the flag read share one asm statement so that no other instruction can
      // change the condition flags between them. NZCV sits in bits 28 to 31: equal reads
      // 0x60000000, less 0x80000000, greater 0x20000000 and unordered 0x30000000.
      __asm__ volatile("fcmp %d1, %d2\n\tmrs %0, nzcv" : "=r"(flags) : "w"(specials_d[i]), "w"(specials_d[j]) : "cc");
      digest = zrt_digest(digest, flags);
      // Single-precision addition has no entry in the scalar table, so it is hashed here, using
      // the float array directly.
      float s = specials[i] + specials[j];
      digest = zrt_digest(digest, fbits(s));
    }
  zrt_printf("%-12s %016llx\n", "fcmp+fadd.s", (unsigned long long)digest);
}

// The bit pattern of a half, moved straight from its register.
static uint16_t half_bits(__fp16 h) {
  uint32_t b;
  __asm__("umov %w0, %1.h[0]" : "=r"(b) : "w"(h));
  return (uint16_t)b;
}

// First walks through all 65536 half patterns, widening and narrowing them again, then narrows
// 20000 generated doubles to half and to float. Values and flags go into separate digests for
// halves, so a mismatch shows which of the two changed.
static void halves(void) {
  uint64_t to_single = ZRT_DIGEST_START, round_trip = ZRT_DIGEST_START, flags_digest = ZRT_DIGEST_START;
  for (uint32_t h = 0; h < 0x10000; h++) {
    // The pattern goes straight into the register: a half read from memory would be LDUR Ht, which
    // the simulator does not implement.
    __fp16 value;
    __asm__("fmov %s0, %w1" : "=w"(value) : "r"(h));
    __asm__ volatile("msr fpsr, xzr" ::: "memory");
    float f = value;
    double d = value;
    // Widening a half is exact, so the patterns that raise a flag are the signalling NaNs, which
    // report invalid.
    flags_digest = zrt_digest(flags_digest, read_fpsr(fbits(f)));
    // A widened half has at most ten significant fraction bits, so the low bits dropped from the
    // double are zero. Bits 29 to 60 of the double end up above the 32 bits of the float.
    to_single = zrt_digest(to_single, fbits(f) | (uint64_t)(dbits(d) >> 29) << 32);
    // The trip back should reproduce h, except that a signalling NaN comes back quiet: 7c01
    // returns as 7e01.
    round_trip = zrt_digest(round_trip, half_bits((__fp16)f) | (uint64_t)half_bits((__fp16)d) << 16);
  }
  zrt_printf("half->float  %016llx %016llx %016llx\n", (unsigned long long)to_single, (unsigned long long)round_trip,
             (unsigned long long)flags_digest);
  uint64_t narrow = ZRT_DIGEST_START, narrow_flags = ZRT_DIGEST_START, single = ZRT_DIGEST_START;
  // The seed must not be zero, because the xorshift steps below would then produce zero forever. A
  // fixed seed keeps the sequence the same on every run.
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < 20000; i++) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Exponents around the half and single ranges, random fractions and signs.
    uint64_t exponent = 1023 - 30 + ((x >> 52) % 64);
    // Keeps the random sign and fraction and replaces the exponent with one from 993 to 1056, that
    // is magnitudes from 2^-30 up to just below 2^34. Half precision spans about 2^-24 to 2^16, so
    // both underflow to zero and overflow to infinity occur.
    uint64_t b = (x & 0x800fffffffffffffull) | (exponent << 52);
    double d;
    memcpy(&d, &b, 8);
    __asm__ volatile("msr fpsr, xzr" ::: "memory");
    uint16_t h = half_bits((__fp16)d);
    // Passing h makes the flag read wait for the narrowing, so it has to stay between this clear
    // and the next one.
    narrow_flags = zrt_digest(narrow_flags, read_fpsr(h));
    narrow = zrt_digest(narrow, h);
    __asm__ volatile("msr fpsr, xzr" ::: "memory");
    // Multiplying by a power of two is exact here, so any flag comes from the narrowing. The
    // scaled values start at 2^-130, below the smallest normal float 2^-126, so some results are
    // subnormal.
    float f = (float)(d * 0x1p-100);
    // The float pattern fills the low half and the FPSR flags the high half of a single digest
    // input.
    single = zrt_digest(single, fbits(f) | read_fpsr(fbits(f)) << 32);
  }
  zrt_printf("double->half %016llx %016llx %016llx\n", (unsigned long long)narrow, (unsigned long long)narrow_flags,
             (unsigned long long)single);
}

int main(void) {
  setup();
  vectors();
  scalars();
  halves();
  return 0;
}
