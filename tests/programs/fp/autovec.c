// Loops that the compiler vectorises on its own, each digested into one line.
#include "zrt.h"

// Fills integer and floating-point arrays from one fixed pseudo-random sequence, runs simple loops
// over them and prints a digest of each result array, or the value itself for sums and maxima. The
// result arrays are reused from loop to loop, so each digest is taken before the next loop
// overwrites them. Some loops also read what earlier ones left behind, so the order of the calls
// in main is part of the expected output.
#define N 203  // not a multiple of the vector length, so that the scalar tails run too

static int32_t ia[N], ib[N], ic[N];
static uint8_t ba[N], bb[N], bc[N];
static int16_t ha[N], hb[N];
static float fa[N], fb[N], fc[N];
static double da[N], db[N];
// A mask known only at run time, so that the AND stays an AND of registers.
static volatile int32_t mask_source = 0xff00ff;

static void fill(void) {
  uint32_t x = 2463534242u;
  for (int i = 0; i < N; i++) {
    // These xorshift steps never turn a nonzero state into 0, so the nonzero start keeps the
    // sequence going.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    ia[i] = (int32_t)x;
    ib[i] = (int32_t)(x >> 7) - 0x1000000;
    ba[i] = (uint8_t)x;
    bb[i] = (uint8_t)(x >> 11);
    ha[i] = (int16_t)(x >> 3);
    hb[i] = (int16_t)(x >> 17);
    fa[i] = (float)(int32_t)x / 65536.0f;
    fb[i] = (float)(x >> 20) * 0.37f - 600.0f;
    da[i] = (double)(int32_t)x * 1e-3;
    db[i] = (double)(x >> 9) / 7.0;
  }
  // Set after the loop, which would otherwise overwrite them. The two zeros compare equal but
  // differ in their sign bit, and a digest over bytes can tell such results apart.
  fb[17] = 0.0f;
  fa[18] = -0.0f;
}

static uint64_t digest_bytes(const void *p, int n) {
  const uint8_t *b = p;
  uint64_t d = ZRT_DIGEST_START;
  for (int i = 0; i < n; i++) d = zrt_digest(d, b[i]);
  return d;
}
// Needs a real array: for a pointer, sizeof would give the size of the pointer and only those
// bytes would be digested.
#define DIGEST(array) digest_bytes(array, (int)sizeof(array))

__attribute__((noinline)) static void int_ops(void) {
  for (int i = 0; i < N; i++) ic[i] = ia[i] + ib[i] * 3;
  zrt_printf("int add-mul     %016llx\n", (unsigned long long)DIGEST(ic));
  // Read once before the loop, because a volatile read in every iteration would stand in the way
  // of vectorising it.
  const int32_t mask = mask_source;
  for (int i = 0; i < N; i++) ic[i] = (ia[i] > ib[i] ? ia[i] : ib[i]) ^ (ia[i] & mask);
  zrt_printf("int max-logic   %016llx\n", (unsigned long long)DIGEST(ic));
  // The left shift is done unsigned, as shifting a negative signed value left is undefined in C.
  for (int i = 0; i < N; i++) ic[i] = (ia[i] >> 5) ^ (int32_t)((uint32_t)ib[i] << 3);
  zrt_printf("int shifts      %016llx\n", (unsigned long long)DIGEST(ic));
  for (int i = 0; i < N; i++) ic[i] = ia[i] < 0 ? -ia[i] : ia[i];
  zrt_printf("int abs         %016llx\n", (unsigned long long)DIGEST(ic));
  // The sum is computed as int and cut to eight bits: 200 + 100 gives 44.
  for (int i = 0; i < N; i++) bc[i] = (uint8_t)(ba[i] + bb[i]);
  zrt_printf("byte add        %016llx\n", (unsigned long long)DIGEST(bc));
  for (int i = 0; i < N; i++) bc[i] = ba[i] > bb[i] ? ba[i] : bb[i];
  zrt_printf("byte max        %016llx\n", (unsigned long long)DIGEST(bc));
  // Even -32768 times -32768 is 2^30, so the widened product fits.
  for (int i = 0; i < N; i++) ic[i] = (int32_t)ha[i] * hb[i];
  zrt_printf("short widen-mul %016llx\n", (unsigned long long)DIGEST(ic));
  // Keeps bits 8 to 15 of each element: 0x12345678 gives 0x56.
  for (int i = 0; i < N; i++) bc[i] = (uint8_t)(ia[i] >> 8);
  zrt_printf("narrow          %016llx\n", (unsigned long long)DIGEST(bc));
}

__attribute__((noinline)) static void reductions(void) {
  int32_t sum = 0, mx = INT32_MIN;
  for (int i = 0; i < N; i++) sum += ia[i];
  for (int i = 0; i < N; i++) mx = ia[i] > mx ? ia[i] : mx;
  uint8_t bsum = 0;
  for (int i = 0; i < N; i++) bsum = (uint8_t)(bsum + ba[i]);
  zrt_printf("reductions      %08x %08x %02x\n", (unsigned)sum, (unsigned)mx, bsum);
}

__attribute__((noinline)) static void float_ops(void) {
  for (int i = 0; i < N; i++) fc[i] = fa[i] * fb[i] + fa[i];
  zrt_printf("float mul-add   %016llx\n", (unsigned long long)DIGEST(fc));
  for (int i = 0; i < N; i++) fc[i] = fa[i] / (fb[i] + 1.0f) - fb[i];
  zrt_printf("float div       %016llx\n", (unsigned long long)DIGEST(fc));
  for (int i = 0; i < N; i++) fc[i] = __builtin_fmaxf(fa[i], fb[i]) + __builtin_fminf(fa[i], 0.0f);
  zrt_printf("float minmax    %016llx\n", (unsigned long long)DIGEST(fc));
  for (int i = 0; i < N; i++) fc[i] = fa[i] < fb[i] ? fa[i] * 2.0f : -fb[i];
  zrt_printf("float select    %016llx\n", (unsigned long long)DIGEST(fc));
  for (int i = 0; i < N; i++) fc[i] = __builtin_sqrtf(__builtin_fabsf(fa[i]));
  zrt_printf("float sqrt      %016llx\n", (unsigned long long)DIGEST(fc));
  // fill keeps fb between -600 and about 915, so each value fits an int32_t; the fraction is
  // dropped toward zero.
  for (int i = 0; i < N; i++) ic[i] = (int32_t)fb[i];
  zrt_printf("float to int    %016llx\n", (unsigned long long)DIGEST(ic));
  // The tail reads through a volatile pointer: a scalar tail would otherwise convert in a vector register
  // with the scalar SIMD form of SCVTF, which the simulator does not implement.
  for (int i = 0; i < N - N % 4; i++) fc[i] = (float)ib[i];
  // With N = 203 the loop above converts elements 0 to 199 and this one 200 to 202.
  for (int i = N - N % 4; i < N; i++) fc[i] = (float)((volatile int32_t *)ib)[i];
  zrt_printf("int to float    %016llx\n", (unsigned long long)DIGEST(fc));
  // Updates da in place, and the loop after it does the same to db. The dot product below uses
  // both new arrays, so moving any of these loops changes the printed values.
  for (int i = 0; i < N; i++) da[i] = da[i] * db[i] - db[i] / 3.0;
  zrt_printf("double ops      %016llx\n", (unsigned long long)DIGEST(da));
  for (int i = 0; i < N; i++) db[i] = (double)fa[i] + db[i];
  zrt_printf("float to double %016llx\n", (unsigned long long)DIGEST(db));
  float fsum = 0.0f;
  for (int i = 0; i < N; i++) fsum += fa[i];
  double dot = 0.0;
  for (int i = 0; i < N; i++) dot += da[i] * db[i];
  uint32_t fbits;
  uint64_t dbits;
  // Copying out the bits lets the line show a difference in the last place, which decimal output
  // could round away.
  memcpy(&fbits, &fsum, 4);
  memcpy(&dbits, &dot, 8);
  zrt_printf("float sums      %08x %016llx\n", fbits, (unsigned long long)dbits);
}

struct point {
  float x, y, z;
};
static struct point points[N];

__attribute__((noinline)) static void interleaved(void) {
  for (int i = 0; i < N; i++) {
    points[i].x = fa[i];
    points[i].y = fb[i];
    points[i].z = fa[i] - fb[i];
  }
  for (int i = 0; i < N; i++) fc[i] = points[i].x * points[i].y + points[i].z;
  zrt_printf("interleaved     %016llx %016llx\n", (unsigned long long)DIGEST(points), (unsigned long long)DIGEST(fc));
  // N / 2 is 101, so the pairs fill bc[0] to bc[201]. The digest also covers bc[202], which still
  // holds the value from the narrowing loop in int_ops.
  for (int i = 0; i < N / 2; i++) {
    bc[2 * i] = bb[i];
    bc[2 * i + 1] = ba[i];
  }
  zrt_printf("byte interleave %016llx\n", (unsigned long long)DIGEST(bc));
}

int main(void) {
  fill();
  int_ops();
  reductions();
  float_ops();
  interleaved();
  return 0;
}
