// Advanced SIMD through arm_neon.h: lane arithmetic, compares, shifts, permutes, reductions, structures.
#include <arm_neon.h>

#include "zrt.h"

// Shared integer inputs: fill() must run once before the test functions, which then only read
// them. The 64 bytes let a four-register load take a whole array.
static uint8_t bytes_a[64], bytes_b[64];
static float f_values[16];
static const float f_init[16] = {1.5f, -2.25f, 0.0f, -0.0f, 3e38f, -1e-3f, 1e10f, -1e10f,
                                   7.0f, 0.1f,   -0.0f, 0.0f, 2.0f,  -3.5f,  4.5e9f, 255.9f};

static void fill(void) {
  uint32_t x = 0x12345679u;
  for (int i = 0; i < 64; i++) {
    x = x * 1103515245u + 12345u;
    // The generator works modulo 2^32, where the low bits repeat with very short periods, so the
    // bytes are cut from higher bits of the state.
    bytes_a[i] = (uint8_t)(x >> 23);
    x = x * 1103515245u + 12345u;
    bytes_b[i] = (uint8_t)(x >> 19);
  }
  // Copied at run time, so that the compiler cannot fold the float cases.
  for (int i = 0; i < 16; i++) ((volatile float *)f_values)[i] = f_init[i];
  // Pins the signed and unsigned extremes against each other in lane 3: 0x80 is -128 or 128 and
  // 0x7f is 127, so signed and unsigned compares, minima and maxima must disagree there. It also
  // makes 32-bit lane 0 of bytes_a negative.
  bytes_a[3] = 0x80;
  bytes_b[3] = 0x7f;
  bytes_a[5] = 0xff;
  // A zero byte gives lane 9 a bit test that fails whatever bytes_a holds, and a shift count of
  // zero.
  bytes_b[9] = 0;
}

// Prints byte 15 first, so the register reads as one 128-bit hex number with lane 0 at the
// right-hand end. Lanes wider than a byte therefore show their digits in normal order on a
// little-endian target.
static void show(const char *name, uint8x16_t v) {
  uint8_t out[16];
  vst1q_u8(out, v);
  zrt_printf("%-12s", name);
  for (int i = 15; i >= 0; i--) zrt_printf("%02x", out[i]);
  zrt_printf("\n");
}
// The paste joins only the leading type token: SHOW("sub.8h", s16(x)) becomes show("sub.8h",
// vreinterpretq_u8_s16(x)). The parentheses after the type also keep commas inside the expression
// from splitting the macro argument.
#define SHOW(name, v) show(name, vreinterpretq_u8_##v)
// The 64-bit result fills the low half and 0xee the high half, so these lines begin with sixteen e
// digits and the tested value follows.
static void show64(const char *name, uint8x8_t v) { show(name, vcombine_u8(v, vdup_n_u8(0xee))); }

static void integer(void) {
  uint8x16_t a = vld1q_u8(bytes_a), b = vld1q_u8(bytes_b);
  // Reinterpreting keeps the bits and changes only the lane view. In little-endian order, 16-bit
  // lane 1 is bytes 2 and 3, so in ha it is 0x80xx, a negative number.
  int16x8_t ha = vreinterpretq_s16_u8(a), hb = vreinterpretq_s16_u8(b);
  int32x4_t wa = vreinterpretq_s32_u8(a), wb = vreinterpretq_s32_u8(b);
  uint64x2_t da = vreinterpretq_u64_u8(a), db = vreinterpretq_u64_u8(b);
  show("add.16b", vaddq_u8(a, b));
  SHOW("sub.8h", s16(vsubq_s16(ha, hb)));
  SHOW("add.2d", u64(vaddq_u64(da, db)));
  SHOW("mul.4s", s32(vmulq_s32(wa, wb)));
  // The first argument is the accumulator: this computes ha + hb * ha, and the mls line below
  // computes wa - wb * wa. Both keep the low bits of each lane on overflow.
  SHOW("mla.8h", s16(vmlaq_s16(ha, hb, ha)));
  SHOW("mls.4s", s32(vmlsq_s32(wa, wb, wa)));
  SHOW("mul.lane", s16(vmulq_laneq_s16(ha, hb, 5)));
  SHOW("mls.lane", s32(vmlsq_laneq_s32(wa, wb, wa, 2)));
  // Pairwise addition takes its low two lanes from neighbours in wa and its high two from
  // neighbours in wb.
  SHOW("addp.4s", s32(vpaddq_s32(wa, wb)));
  show("smax.16b", vreinterpretq_u8_s8(vmaxq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b))));
  show("umin.16b", vminq_u8(a, b));
  SHOW("smin.4s", s32(vminq_s32(wa, wb)));
  SHOW("umax.8h", u16(vmaxq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b))));
  // Lane 3 is the edge case: the absolute value of -128 does not fit in a signed byte, so this
  // non-saturating form leaves it at 0x80.
  show("abs.16b", vreinterpretq_u8_s8(vabsq_s8(vreinterpretq_s8_u8(a))));
  SHOW("neg.4s", s32(vnegq_s32(wa)));
  show("and", vandq_u8(a, b));
  show("bic", vbicq_u8(a, b));
  show("orr", vorrq_u8(a, b));
  show("orn", vornq_u8(a, b));
  show("eor", veorq_u8(a, b));
  // A mask bit of 1 selects the bit from a and 0 selects it from b. The mask is a separate 16
  // bytes, so single lanes mix bits of both inputs.
  show("bsl", vbslq_u8(vld1q_u8(bytes_a + 16), a, b));
  show("not", vmvnq_u8(a));
  show("cnt", vcntq_u8(a));
  SHOW("clz.4s", u32(vclzq_u32(vreinterpretq_u32_u8(a))));
  show("cmeq", vceqq_u8(a, b));
  // Compares fill a lane with ones or zeros. In lane 3 this signed test asks -128 > 127 and gives
  // 00, while the unsigned cmhi below asks 128 > 127 and gives ff.
  show("cmgt", vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b)));
  show("cmhi", vcgtq_u8(a, b));
  show("cmhs", vcgeq_u8(a, b));
  SHOW("cmge.8h", u16(vcgeq_s16(ha, hb)));
  // A lane becomes ff when a and b share a set bit. The cmeq0 line after it tests the same AND for
  // zero, so the two outputs must be complements; lane 9 gives 00 here and ff there.
  show("cmtst", vtstq_u8(a, b));
  show("cmeq0", vceqzq_u8(vandq_u8(a, b)));
  SHOW("cmlt0.4s", u32(vcltzq_s32(wa)));
  show64("add.8b", vadd_u8(vld1_u8(bytes_a), vld1_u8(bytes_b)));
}

static void shifts(void) {
  uint8x16_t a = vld1q_u8(bytes_a), b = vld1q_u8(bytes_b);
  int32x4_t wa = vreinterpretq_s32_u8(a);
  uint16x8_t ha = vreinterpretq_u16_u8(a);
  SHOW("shl.4s", s32(vshlq_n_s32(wa, 7)));
  SHOW("sshr.4s", s32(vshrq_n_s32(wa, 9)));
  SHOW("ushr.8h", u16(vshrq_n_u16(ha, 15)));
  // A right shift by the full 64 bits is legal for this instruction and leaves copies of the sign
  // bit, so a lane is all zeros or all ones.
  SHOW("sshr.2d", s64(vshrq_n_s64(vreinterpretq_s64_u8(a), 64)));
  // Keeps the sign and the low four bits, giving counts of 0 to 15 or -128 to -113. Negative
  // counts shift right, so both directions are covered, including distances beyond the byte width:
  // lane 3 has 0x7f & 0x8f = 15, which clears it.
  int8x16_t counts = vreinterpretq_s8_u8(vandq_u8(b, vdupq_n_u8(0x8f)));
  show("sshl.16b", vreinterpretq_u8_s8(vshlq_s8(vreinterpretq_s8_u8(a), counts)));
  show("ushl.16b", vshlq_u8(a, counts));
  // The count is the signed low byte of each 32-bit lane; the other three bytes are ignored. The
  // mask limits it to 0 to 63, and 32 or more gives zero.
  SHOW("ushl.4s", u32(vshlq_u32(vreinterpretq_u32_u8(a), vreinterpretq_s32_u8(vandq_u8(b, vdupq_n_u8(0x3f))))));
  SHOW("sxtl", s16(vmovl_s8(vget_low_s8(vreinterpretq_s8_u8(a)))));
  SHOW("uxtl2", u16(vmovl_high_u8(a)));
  SHOW("sshll.2d", s64(vshll_n_s32(vget_low_s32(wa), 5)));
  SHOW("ushll2.4s", u32(vshll_high_n_u16(ha, 3)));
  SHOW("smull", s32(vmull_s16(vget_low_s16(vreinterpretq_s16_u8(a)), vget_low_s16(vreinterpretq_s16_u8(b)))));
  SHOW("umull2", u16(vmull_high_u8(a, b)));
  SHOW("ssubl", s32(vsubl_s16(vget_low_s16(vreinterpretq_s16_u8(a)), vget_low_s16(vreinterpretq_s16_u8(b)))));
  SHOW("usubl2", u64(vsubl_high_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b))));
  // Narrowing keeps the low byte of every 16-bit lane, that is bytes 0, 2, 4 and so on of a. The
  // xtn2 line reuses this value as its low half and must leave it unchanged.
  uint8x8_t narrow = vmovn_u16(ha);
  show64("xtn", narrow);
  show("xtn2", vmovn_high_u16(narrow, vreinterpretq_u16_u8(b)));
}

static void permutes(void) {
  uint8x16_t a = vld1q_u8(bytes_a), b = vld1q_u8(bytes_b);
  uint32x4_t wa = vreinterpretq_u32_u8(a), wb = vreinterpretq_u32_u8(b);
  show("zip1.16b", vzip1q_u8(a, b));
  show("zip2.16b", vzip2q_u8(a, b));
  SHOW("zip1.4s", u32(vzip1q_u32(wa, wb)));
  show("uzp1.16b", vuzp1q_u8(a, b));
  SHOW("uzp2.8h", u16(vuzp2q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b))));
  SHOW("trn1.4s", u32(vtrn1q_u32(wa, wb)));
  SHOW("trn2.8h", u16(vtrn2q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b))));
  SHOW("trn2.2d", u64(vtrn2q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b))));
  // Takes bytes 5 to 15 of a, followed by bytes 0 to 4 of b.
  show("ext#5", vextq_u8(a, b, 5));
  show("ext#13", vextq_u8(a, b, 13));
  // Indices run from 0 to 31, but a one-register table has 16 entries, and TBL returns zero beyond
  // them. Lane 3 has 0x7f & 0x1f = 31 and so gives 00; lane 9 has index 0 and gives byte 0 of a.
  uint8x16_t index = vandq_u8(b, vdupq_n_u8(0x1f));
  show("tbl1", vqtbl1q_u8(a, index));
  uint8x16x2_t table = {{a, b}};
  // The mask leaves indices 0 to 7 or 32 to 39; the second range lies past the 32-byte table and
  // gives zero.
  show("tbl2", vqtbl2q_u8(table, vandq_u8(vld1q_u8(bytes_a + 32), vdupq_n_u8(0x27))));
  SHOW("rev64.4s", u32(vrev64q_u32(wa)));
  show("rev32.16b", vrev32q_u8(a));
  show("rev16.16b", vrev16q_u8(a));
  show("dup.b", vdupq_laneq_u8(a, 11));
  SHOW("dup.s", u32(vdupq_laneq_u32(wa, 3)));
  // The multiplication copies one byte into all four positions, for example 0xff becomes
  // 0xffffffff, without overflowing 32 bits.
  SHOW("dup.w", u32(vdupq_n_u32(bytes_a[7] * 0x01010101u)));
  SHOW("ins.s", u32(vsetq_lane_u32(0xabcdef01u, wa, 2)));
  SHOW("ins.elem", u16(vcopyq_laneq_u16(vreinterpretq_u16_u8(a), 6, vreinterpretq_u16_u8(b), 1)));
  zrt_printf("umov         %08x %016llx %02x\n", vgetq_lane_u32(wa, 3),
             (unsigned long long)vgetq_lane_u64(vreinterpretq_u64_u8(b), 1), vgetq_lane_u8(a, 14));
  // Sign extension is what is checked here: byte lane 3 is 0x80 and must print as ffffff80, not
  // 00000080.
  zrt_printf("smov         %08x %016llx\n", (unsigned)(int32_t)vgetq_lane_s8(vreinterpretq_s8_u8(a), 3),
             (unsigned long long)(int64_t)vgetq_lane_s16(vreinterpretq_s16_u8(b), 7));
  SHOW("movi", u32(vdupq_n_u32(0x00ab0000u)));
  SHOW("mvni", u16(vdupq_n_u16(0xedffu)));
}

static void reductions(void) {
  uint8x16_t a = vld1q_u8(bytes_a), b = vld1q_u8(bytes_b);
  // These sums wrap at the width of the lane, so the byte sum is taken modulo 256.
  zrt_printf("addv         %02x %04x %08x\n", vaddvq_u8(a), vaddvq_u16(vreinterpretq_u16_u8(b)),
             vaddvq_u32(vreinterpretq_u32_u8(a)));
  // The unsigned casts matter because variadic arguments are promoted to int: a negative byte such
  // as 0x80 would otherwise print as ffffff80.
  zrt_printf("maxv         %02x %02x %04x %08x\n", (uint8_t)vmaxvq_s8(vreinterpretq_s8_u8(a)), vmaxvq_u8(a),
             (uint16_t)vmaxvq_s16(vreinterpretq_s16_u8(b)), vmaxvq_u32(vreinterpretq_u32_u8(b)));
  zrt_printf("minv         %02x %02x %04x %08x\n", (uint8_t)vminvq_s8(vreinterpretq_s8_u8(b)), vminv_u8(vget_low_u8(a)),
             vminvq_u16(vreinterpretq_u16_u8(a)), (uint32_t)vminvq_s32(vreinterpretq_s32_u8(a)));
}

// Copies the representation without converting the value, so the sign of zero and the payload of a
// NaN stay visible in the output.
static uint32_t fbits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}



static void floating(void) {
  float nan_values[4];
  // As floats these are a quiet NaN, 1.0, a negative quiet NaN and -3.0, so NaN lanes alternate
  // with ordinary ones.
  uint32_t nan_bits[4] = {0x7fc00001u, 0x3f800000u, 0xffc00002u, 0xc0400000u};
  // The XOR operand is zero, so the values stay the same; the volatile accesses keep the compiler
  // from treating them as constants.
  for (int i = 0; i < 4; i++) ((volatile uint32_t *)nan_bits)[i] ^= bytes_a[40] & 0;
  memcpy(nan_values, nan_bits, sizeof nan_bits);
  float32x4_t a = vld1q_f32(f_values), b = vld1q_f32(f_values + 4), c = vld1q_f32(f_values + 8);
  float32x4_t n = vld1q_f32(nan_values);
  float64x2_t da = vcvt_f64_f32(vget_low_f32(a)), db = vcvt_high_f64_f32(b);
  SHOW("fadd.4s", f32(vaddq_f32(a, b)));
  SHOW("fsub.4s", f32(vsubq_f32(a, c)));
  SHOW("fmul.4s", f32(vmulq_f32(b, c)));
  // Lanes 2 and 3 divide zero by zero and create NaNs.
  SHOW("fdiv.4s", f32(vdivq_f32(a, c)));
  SHOW("fadd.2s", f32(vcombine_f32(vadd_f32(vget_low_f32(a), vget_low_f32(c)), vget_low_f32(a))));
  // Computes a + b * c with one rounding. In lane 0 the product 3e38 * 7 exceeds the float range,
  // so the result is infinity.
  SHOW("fmla.4s", f32(vfmaq_f32(a, b, c)));
  SHOW("fmla.lane", f32(vfmaq_laneq_f32(a, c, b, 3)));
  SHOW("fadd.2d", f64(vaddq_f64(da, db)));
  SHOW("fmul.2d", f64(vmulq_f64(da, db)));
  SHOW("fdiv.2d", f64(vdivq_f64(db, da)));
  SHOW("fmla.2d", f64(vfmaq_laneq_f64(da, db, da, 1)));
  SHOW("faddp.4s", f32(vpaddq_f32(a, c)));
  SHOW("faddp.2d", f64(vpaddq_f64(da, db)));
  // This maximum returns the number when the other operand is a quiet NaN: the lanes give 1.5,
  // 1.0, 0.0 and -0.0.
  SHOW("fmaxnm", f32(vmaxnmq_f32(a, n)));
  SHOW("fminnm", f32(vminnmq_f32(n, c)));
  SHOW("fmaxnm0", f32(vmaxnmq_f32(vdupq_n_f32(-0.0f), vdupq_n_f32(0.0f))));
  SHOW("fmaxnmp", f32(vpmaxnmq_f32(a, n)));
  SHOW("fminnmp.2d", f64(vpminnmq_f64(da, db)));
  SHOW("fabs", f32(vabsq_f32(vaddq_f32(a, n))));
  SHOW("fneg.2d", f64(vnegq_f64(da)));
  SHOW("fsqrt", f32(vsqrtq_f32(a)));
  // Zeros of opposite sign compare equal, so lanes 2 and 3 are all ones although their bits
  // differ.
  SHOW("fcmeq", u32(vceqq_f32(a, c)));
  SHOW("fcmge", u32(vcgeq_f32(a, n)));
  SHOW("fcmgt.2d", u64(vcgtq_f64(da, db)));
  SHOW("fcmeq0", u32(vceqzq_f32(c)));
  // The sums are NaN, -1.25, NaN and -3.0. A comparison with NaN is false, so lanes 1 and 3 alone
  // are set.
  SHOW("fcmlt0", u32(vcltzq_f32(vaddq_f32(a, n))));
  SHOW("fcmle0", u32(vclezq_f32(b)));
  SHOW("fcmgt0", u32(vcgtzq_f32(c)));
  SHOW("fcmge0", u32(vcgezq_f32(a)));
  SHOW("scvtf", f32(vcvtq_f32_s32(vreinterpretq_s32_u8(vld1q_u8(bytes_a)))));
  SHOW("scvtf.2d", f64(vcvtq_f64_s64(vreinterpretq_s64_u8(vld1q_u8(bytes_b)))));
  // Out-of-range lanes saturate: 3e38 and 1e10 give 7fffffff and -1e10 gives 80000000, while lane
  // 1 truncates about 0.099 to 0.
  SHOW("fcvtzs", s32(vcvtq_s32_f32(vaddq_f32(b, c))));
  SHOW("fcvtzs.2d", s64(vcvtq_s64_f64(db)));
  SHOW("fcvtl2", f64(vcvt_high_f64_f32(a)));
  SHOW("fmov.imm", f32(vdupq_n_f32(0.75f)));
  zrt_printf("fmaxnmv      %08x %08x %08x\n", fbits(vmaxnmvq_f32(n)), fbits(vminnmvq_f32(a)), fbits(vmaxnmvq_f32(b)));
  zrt_printf("faddp        %08x %016llx\n", fbits(vpadds_f32(vget_low_f32(b))), (unsigned long long)vgetq_lane_u64(
             vreinterpretq_u64_f64(vdupq_n_f64(vpaddd_f64(db))), 0));
}

static void structures(void) {
  uint8_t out[64];
  uint8x16x2_t two = vld2q_u8(bytes_a);
  show("ld2.0", two.val[0]);
  show("ld2.1", two.val[1]);
  // De-interleaves 48 bytes in groups of three halfwords, so lane k of val[2] is halfword 3k + 2.
  uint16x8x3_t three = vld3q_u16((const uint16_t *)bytes_b);
  SHOW("ld3.2", u16(three.val[2]));
  uint32x4x4_t four = vld4q_u32((const uint32_t *)bytes_a);
  SHOW("ld4.1", u32(four.val[1]));
  SHOW("ld4.3", u32(four.val[3]));
  uint8x8x2_t half_two = vld2_u8(bytes_b);
  show64("ld2.8b", half_two.val[1]);
  // Unlike the ld4 above, this loads four registers in plain sequence, so val[3] is bytes 48 to
  // 63.
  uint8x16x4_t many = vld1q_u8_x4(bytes_a);
  show("ld1x4.3", many.val[3]);
  SHOW("ld1r", u32(vld1q_dup_u32((const uint32_t *)(bytes_b + 8))));
  // Replaces lane 2 alone; the other three lanes must keep the words of bytes_a.
  uint32x4_t lanes = vld1q_lane_u32((const uint32_t *)(bytes_b + 20), vreinterpretq_u32_u8(vld1q_u8(bytes_a)), 2);
  SHOW("ld1.lane", u32(lanes));
  // Clearing the buffer before a group of stores makes bytes that a store leaves untouched print
  // as 00 and not as stack contents.
  memset(out, 0, sizeof out);
  uint8x16x2_t pair = {{vld1q_u8(bytes_a), vld1q_u8(bytes_b)}};
  vst2q_u8(out, pair);
  show("st2.lo", vld1q_u8(out));
  show("st2.hi", vld1q_u8(out + 16));
  memset(out, 0, sizeof out);
  uint16x8x4_t quad = {{vreinterpretq_u16_u8(vld1q_u8(bytes_a)), vreinterpretq_u16_u8(vld1q_u8(bytes_b)),
                        vdupq_n_u16(0x1234), vdupq_n_u16(0xfedc)}};
  vst4q_u16((uint16_t *)out, quad);
  show("st4.0", vld1q_u8(out));
  show("st4.3", vld1q_u8(out + 48));
  memset(out, 0, sizeof out);
  // Writes bytes 8 to 15 alone, so the low half of st1.lane must stay zero.
  vst1q_lane_u64((uint64_t *)(out + 8), vreinterpretq_u64_u8(vld1q_u8(bytes_b)), 1);
  uint8x8x3_t triple = {{vld1_u8(bytes_a), vld1_u8(bytes_b), vdup_n_u8(0x55)}};
  // Writes 24 bytes, out[16] to out[39], interleaved by three. The st3.8b+ line therefore shows
  // eight stored bytes and then eight zeros, which exposes a store that runs too far.
  vst3_u8(out + 16, triple);
  show("st1.lane", vld1q_u8(out));
  show("st3.8b", vld1q_u8(out + 16));
  show("st3.8b+", vld1q_u8(out + 32));
}

int main(void) {
  fill();
  integer();
  shifts();
  permutes();
  reductions();
  floating();
  structures();
  return 0;
}
