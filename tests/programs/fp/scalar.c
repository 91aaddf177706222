// Scalar float and double arithmetic, rounding, conversions with FPSR flags, min/max, selects and halves.
#include "zrt.h"

// The bit-copy helpers here let results be compared exactly: -0.0 and 0.0, or two NaNs with
// different payloads, differ in bits though not in ordinary numeric output.
static uint32_t bits_f(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}
static uint64_t bits_d(double d) {
  uint64_t b;
  memcpy(&b, &d, 8);
  return b;
}
static float from_bits_f(uint32_t b) {
  float f;
  memcpy(&f, &b, 4);
  return f;
}
static double from_bits_d(uint64_t b) {
  double d;
  memcpy(&d, &b, 8);
  return d;
}

// FPSR around one conversion: the clear, the conversion and the read stay in that order because the
// operand passes through an opaque step after the clear and the read takes the result as an input.
static void clear_fpsr(void) { __asm__ volatile("msr fpsr, xzr"); }
// The empty asm emits no instruction, but the compiler must assume that it changed x, so a
// conversion of the returned value cannot be folded or moved ahead of it.
static double after_clear_d(double x) {
  __asm__ volatile("" : "+w"(x));
  return x;
}
static float after_clear_f(float x) {
  __asm__ volatile("" : "+w"(x));
  return x;
}
static int64_t after_clear_i(int64_t x) {
  __asm__ volatile("" : "+r"(x));
  return x;
}
// The argument is not used by the instruction; it is there as a dependency, so the conversion that
// produced it has to finish before FPSR is read.
static uint64_t fpsr_after(uint64_t result) {
  uint64_t v;
  __asm__ volatile("mrs %0, fpsr" : "=r"(v) : "r"(result));
  return v;
}
static uint64_t fpsr_after_fp(double result) {
  uint64_t v;
  __asm__ volatile("mrs %0, fpsr" : "=r"(v) : "w"(result));
  return v;
}
// Takes a float directly because calling the double version would insert a widening conversion
// between the measured operation and the read of FPSR.
static uint64_t fpsr_after_fp32(float result) {
  uint64_t v;
  __asm__ volatile("mrs %0, fpsr" : "=r"(v) : "w"(result));
  return v;
}
// Replaces the whole register, so every control field not set in v becomes zero.
static void set_fpcr(uint64_t v) { __asm__ volatile("msr fpcr, %0" ::"r"(v)); }

// Operands that the compiler cannot fold.
static volatile double d_ops[] = {0.0, -0.0, 1.0, -1.0, 0.1, 2.5, -2.5, 3.5, 1e300, -1e300, 1e-310, 4294967295.0,
                                  2147483647.0, 2147483648.0, -2147483649.0, 9.3e18, 1.8446744073709552e19,
                                  123456.789, 0.5, -0.5, 1.5};
// Several values probe the half format: 65504 is its largest finite value, 65520 is the first to
// round to infinity, 6.1e-5 is just below the normal range, and 3.0e-8 rounds up to the smallest
// subnormal.
static volatile float f_ops[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 2.5f, -3.5f, 3e9f, -3e9f, 1e-40f, 65504.0f,
                                 65520.0f, 6.1e-5f, 3.0e-8f, 1e38f, 16777217.0f};
// Works on true arrays only, not on pointers. The cast to int keeps index comparisons and
// subtractions such as i - n signed.
#define COUNT(a) ((int)(sizeof(a) / sizeof((a)[0])))

// Accepts 0 to 3: plus infinity, minus infinity, a quiet NaN, and a negative quiet NaN with a
// payload. Callers append these to d_ops by passing the index minus the length of the table.
static double special_d(int i) {
  static const uint64_t specials[] = {0x7ff0000000000000ull, 0xfff0000000000000ull, 0x7ff8000000000000ull,
                                      0xfff8000000000123ull};
  return from_bits_d(specials[i]);
}

static void arithmetic(void) {
  uint64_t digest = ZRT_DIGEST_START;
  int n = COUNT(d_ops);
  // With 21 table values and 4 specials this covers 625 ordered pairs. Both orders are needed
  // because NaN operands make some results depend on which one comes first.
  for (int i = 0; i < n + 4; i++) {
    double a = i < n ? d_ops[i] : special_d(i - n);
    for (int j = 0; j < n + 4; j++) {
      double b = j < n ? d_ops[j] : special_d(j - n);
      digest = zrt_digest(digest, bits_d(a + b));
      digest = zrt_digest(digest, bits_d(a - b));
      digest = zrt_digest(digest, bits_d(a * b));
      digest = zrt_digest(digest, bits_d(a / b));
      digest = zrt_digest(digest, bits_d(-(a * b)));
      digest = zrt_digest(digest, bits_d(__builtin_fmax(a, b)));
      digest = zrt_digest(digest, bits_d(__builtin_fmin(a, b)));
      // Differs from fmin when a NaN is present: the comparison is false, so b is chosen even if b
      // is the NaN.
      digest = zrt_digest(digest, bits_d(a < b ? a : b));
      digest = zrt_digest(digest, bits_d(a >= b ? a : b));
      // Packs three comparisons into bits 0 to 2: equal gives 5, less gives 6, and greater or
      // unordered gives 2.
      digest = zrt_digest(digest, (uint64_t)(a == b) | (uint64_t)(a != b) << 1 | (uint64_t)(a <= b) << 2);
    }
  }
  zrt_printf("double arithmetic  %016llx\n", (unsigned long long)digest);

  digest = ZRT_DIGEST_START;
  for (int i = 0; i < COUNT(f_ops); i++)
    for (int j = 0; j < COUNT(f_ops); j++) {
      float a = f_ops[i], b = f_ops[j];
      // Two 32-bit patterns share one digest input, the sum in the low half and the difference in
      // the high half.
      digest = zrt_digest(digest, bits_f(a + b) | (uint64_t)bits_f(a - b) << 32);
      digest = zrt_digest(digest, bits_f(a * b) | (uint64_t)bits_f(a / b) << 32);
      digest = zrt_digest(digest, bits_f(__builtin_fmaxf(a, b)) | (uint64_t)bits_f(__builtin_fminf(a, b)) << 32);
      digest = zrt_digest(digest, bits_f(a > b ? a - b : b * 2.0f));
    }
  zrt_printf("float arithmetic   %016llx\n", (unsigned long long)digest);

  // Chosen to expose a second rounding: x * x is exactly 1 + 2^-26 + 2^-54, and adding y leaves
  // 2^-54. Rounding the product first would lose that last term and give 0. The float pair below
  // does the same with 2^-24.
  volatile double x = 1 + 0x1p-27, y = -(1 + 0x1p-26);
  zrt_printf("fma                %016llx\n", (unsigned long long)bits_d(__builtin_fma(x, x, y)));
  volatile float fx = 1 + 0x1p-12f, fy = -(1 + 0x1p-11f);
  zrt_printf("fmaf               %08x\n", bits_f(__builtin_fmaf(fx, fx, fy)));
  // The result depends on whether the compiler fuses the multiply and add: 2^-54 when it does, 0
  // when it rounds the product separately.
  zrt_printf("contracted         %016llx\n", (unsigned long long)bits_d(x * x + y));
  volatile float inf = from_bits_f(0x7f800000);
  // These operations create a NaN from operands that are not NaN, so the line shows the pattern
  // the processor generates, not a propagated one.
  zrt_printf("0/0 inf-inf        %016llx %08x\n", (unsigned long long)bits_d(d_ops[0] / d_ops[0]), bits_f(inf - inf));
  zrt_printf("max(-0,+0)         %016llx %016llx\n", (unsigned long long)bits_d(__builtin_fmax(d_ops[1], d_ops[0])),
             (unsigned long long)bits_d(__builtin_fmin(d_ops[0], d_ops[1])));
  // With one quiet NaN operand the other operand is returned, so the results are 1.0 and -1.0,
  // with the NaN tried in either position.
  zrt_printf("max(nan,1)         %016llx %016llx\n", (unsigned long long)bits_d(__builtin_fmax(special_d(2), d_ops[2])),
             (unsigned long long)bits_d(__builtin_fmin(d_ops[3], special_d(3))));
}

static void roots_and_rounding(void) {
  uint64_t digest = ZRT_DIGEST_START;
  for (int i = 0; i < COUNT(d_ops); i++) {
    double a = d_ops[i];
    digest = zrt_digest(digest, bits_d(__builtin_sqrt(a)));
    digest = zrt_digest(digest, bits_d(__builtin_floor(a)));
    digest = zrt_digest(digest, bits_d(__builtin_ceil(a)));
    digest = zrt_digest(digest, bits_d(__builtin_trunc(a)));
    // Ties separate this call from the next: round sends 2.5 away from zero to 3, while rint under
    // the default mode picks the even neighbour 2.
    digest = zrt_digest(digest, bits_d(__builtin_round(a)));
    digest = zrt_digest(digest, bits_d(__builtin_rint(a)));
    digest = zrt_digest(digest, bits_d(__builtin_fabs(a)));
  }
  for (int i = 0; i < COUNT(f_ops); i++) {
    float a = f_ops[i];
    digest = zrt_digest(digest, bits_f(__builtin_sqrtf(a)) | (uint64_t)bits_f(__builtin_floorf(a)) << 32);
    digest = zrt_digest(digest, bits_f(__builtin_ceilf(a)) | (uint64_t)bits_f(__builtin_roundf(a)) << 32);
  }
  zrt_printf("sqrt and rounding  %016llx\n", (unsigned long long)digest);
  zrt_printf("sqrt(-1)           %016llx\n", (unsigned long long)bits_d(__builtin_sqrt(d_ops[3])));

  // rint and nearbyint follow the rounding mode of FPCR.
  const char *names[] = {"nearest", "plus", "minus", "zero"};
  for (unsigned mode = 0; mode < 4; mode++) {
    // The rounding mode occupies bits 22 and 23. For 2.5 the four modes give 2, 3, 2 and 2; for
    // -2.5 they give -2, -2, -3 and -2.
    set_fpcr((uint64_t)mode << 22);
    double r1 = __builtin_rint(d_ops[5]), r2 = __builtin_rint(d_ops[6]), r3 = __builtin_nearbyint(d_ops[4]);
    float r4 = __builtin_rintf(f_ops[6]);
    // Restores rounding to nearest before printing, so later conversions do not inherit this mode.
    set_fpcr(0);
    zrt_printf("rint %-8s      %016llx %016llx %016llx %08x\n", names[mode], (unsigned long long)bits_d(r1),
               (unsigned long long)bits_d(r2), (unsigned long long)bits_d(r3), bits_f(r4));
  }
}

// Measures each conversion in three steps: clear FPSR, convert a value passed through an
// after_clear helper, and read the flags through a function that takes the result. A new case has
// to keep this shape, or its flags may belong to another operation.
static void conversions(void) {
  for (int i = 0; i < COUNT(d_ops) + 4; i++) {
    double a = i < COUNT(d_ops) ? d_ops[i] : special_d(i - COUNT(d_ops));
    // The flags are cumulative, so without a fresh clear an earlier conversion would show up in
    // this reading.
    clear_fpsr();
    // The AArch64 conversion saturates and reports invalid in bit 0 and inexact in bit 4:
    // 2147483648.0 gives 7fffffff with 01, 123456.789 gives 0001e240 with 10, and a NaN gives 0
    // with 01.
    int32_t s32 = (int32_t)after_clear_d(a);
    uint64_t f1 = fpsr_after((uint64_t)s32);
    clear_fpsr();
    // Negative input shows two cases: -1.0 is out of range and gives 0 with invalid, whereas -0.5
    // truncates to 0 and is merely inexact.
    uint32_t u32 = (uint32_t)after_clear_d(a);
    uint64_t f2 = fpsr_after(u32);
    clear_fpsr();
    int64_t s64 = (int64_t)after_clear_d(a);
    uint64_t f3 = fpsr_after((uint64_t)s64);
    clear_fpsr();
    uint64_t u64 = (uint64_t)after_clear_d(a);
    uint64_t f4 = fpsr_after(u64);
    clear_fpsr();
    // Narrowing adds range errors: 1e300 becomes infinity with overflow and inexact (14), and
    // 1e-310 becomes zero with underflow and inexact (18).
    float narrowed = (float)after_clear_d(a);
    uint64_t f5 = fpsr_after_fp32(narrowed);
    zrt_printf("d %016llx  %08x/%02llx %08x/%02llx %016llx/%02llx %016llx/%02llx %08x/%02llx\n",
               (unsigned long long)bits_d(a), (unsigned)s32, (unsigned long long)f1, u32, (unsigned long long)f2,
               (unsigned long long)s64, (unsigned long long)f3, (unsigned long long)u64, (unsigned long long)f4,
               bits_f(narrowed), (unsigned long long)f5);
  }
  for (int i = 0; i < COUNT(f_ops); i++) {
    float a = f_ops[i];
    clear_fpsr();
    int32_t s32 = (int32_t)after_clear_f(a);
    uint64_t f1 = fpsr_after((uint64_t)s32);
    clear_fpsr();
    uint32_t u32 = (uint32_t)after_clear_f(a);
    uint64_t f2 = fpsr_after(u32);
    clear_fpsr();
    int64_t s64 = (int64_t)after_clear_f(a);
    uint64_t f3 = fpsr_after((uint64_t)s64);
    clear_fpsr();
    // Widening a float is exact, including the subnormal 1e-40f, so the flags should stay 00 for
    // this table.
    double widened = after_clear_f(a);
    uint64_t f4 = fpsr_after_fp(widened);
    zrt_printf("f %08x  %08x/%02llx %08x/%02llx %016llx/%02llx %016llx/%02llx\n", bits_f(a), (unsigned)s32,
               (unsigned long long)f1, u32, (unsigned long long)f2, (unsigned long long)s64, (unsigned long long)f3,
               (unsigned long long)bits_d(widened), (unsigned long long)f4);
  }
  // 16777217 is 2^24 + 1 and 9007199254740993 is 2^53 + 1, the first integers that float and
  // double cannot hold; each lies on a tie and rounds to the even value below it.
  static volatile int64_t ints[] = {0, 1, -1, 16777217, -16777217, 9007199254740993ll, INT64_MIN, INT64_MAX};
  static volatile uint64_t uints[] = {0, 1, 0xffffffffull, 0x8000000000000001ull, ~0ull};
  for (int i = 0; i < COUNT(ints); i++) {
    clear_fpsr();
    double d = (double)after_clear_i(ints[i]);
    uint64_t f1 = fpsr_after_fp(d);
    clear_fpsr();
    float f = (float)after_clear_i(ints[i]);
    uint64_t f2 = fpsr_after_fp32(f);
    clear_fpsr();
    // The inner cast keeps the low 32 bits, so INT64_MIN is converted as 0 and INT64_MAX as -1.
    float f32 = (float)(int32_t)after_clear_i(ints[i]);
    uint64_t f3 = fpsr_after_fp32(f32);
    zrt_printf("i %016llx  %016llx/%02llx %08x/%02llx %08x/%02llx\n", (unsigned long long)ints[i],
               (unsigned long long)bits_d(d), (unsigned long long)f1, bits_f(f), (unsigned long long)f2, bits_f(f32),
               (unsigned long long)f3);
  }
  for (int i = 0; i < COUNT(uints); i++) {
    clear_fpsr();
    // The helper works on int64_t, so the value is cast back to unsigned before conversion;
    // otherwise ~0ull would be converted as -1 and not as a number near 2^64.
    double d = (double)(uint64_t)after_clear_i((int64_t)uints[i]);
    uint64_t f1 = fpsr_after_fp(d);
    clear_fpsr();
    float f = (float)(uint64_t)after_clear_i((int64_t)uints[i]);
    uint64_t f2 = fpsr_after_fp32(f);
    clear_fpsr();
    float f32 = (float)(uint32_t)after_clear_i((int64_t)uints[i]);
    uint64_t f3 = fpsr_after_fp32(f32);
    zrt_printf("u %016llx  %016llx/%02llx %08x/%02llx %08x/%02llx\n", (unsigned long long)uints[i],
               (unsigned long long)bits_d(d), (unsigned long long)f1, bits_f(f), (unsigned long long)f2, bits_f(f32),
               (unsigned long long)f3);
  }
}

// The bit pattern of a half, moved straight from its register (UMOV), not through memory.
static uint16_t half_bits(__fp16 h) {
  uint32_t b;
  __asm__("umov %w0, %1.h[0]" : "=r"(b) : "w"(h));
  return (uint16_t)b;
}

static void half_precision(void) {
  for (int i = 0; i < COUNT(f_ops); i++) {
    __fp16 h = (__fp16)f_ops[i];
    // Reaches the half through double. That widening is exact, so there is still one rounding and
    // the pattern should equal the direct one: 65504 gives 7bff and 65520 gives 7c00 in both
    // columns.
    __fp16 hd = (__fp16)(double)f_ops[i];
    float back = h;
    double back_d = hd;
    zrt_printf("half %08x  %04x %04x %08x %016llx\n", bits_f(f_ops[i]), half_bits(h), half_bits(hd), bits_f(back),
               (unsigned long long)bits_d(back_d));
  }
  // Rounds from double to half in one step; the nearest half to one third is 3555.
  volatile double third = 1.0 / 3.0;
  zrt_printf("half of 1/3        %04x\n", half_bits((__fp16)third));
}

int main(void) {
  arithmetic();
  roots_and_rounding();
  conversions();
  half_precision();
  return 0;
}
