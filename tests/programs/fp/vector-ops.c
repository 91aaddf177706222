// Each implemented Advanced SIMD vector, scalar and structure form in assembly over pseudo-random data.
#include "zrt.h"

// Runs two tables of AArch64 vector instructions over reproducible pseudo-random inputs and prints
// one digest line per entry. A macro list is expanded twice for each table, first into small
// assembly functions and then into rows of name and function pointer, which main walks. Register
// forms take and return 128-bit values, while structure forms work in place on four registers and
// a memory buffer. Both loops in main draw from one generator state, so an entry's inputs depend
// on how many draws came before it.
typedef struct {
  // With little-endian loads, lo becomes bits 63:0 of the q register and hi bits 127:64, so h[0]
  // to h[3] lie in lo and h[4] to h[7] in hi.
  uint64_t lo, hi;
} vec128;

// One form: the destination starts with its own random contents (for the accumulating and inserting
// forms), the two sources are random, and the whole 128-bit destination is digested.
#define FORM(name, text)                                                                       \
  static vec128 name(vec128 d, vec128 n, vec128 m) {                                           \
    __asm__ volatile("ldr q0, [%[d]]\n\tldr q1, [%[n]]\n\tldr q2, [%[m]]\n\t" text             \
                     "\n\tstr q0, [%[d]]"                                                      \
                     :                                                                         \
                     : [d] "r"(&d), [n] "r"(&n), [m] "r"(&m)                                   \
                     : "v0", "v1", "v2", "v3", "memory");                                      \
    return d;                                                                                  \
  }

// Each text leaves its result in v0 and may touch nothing beyond v0 to v3, the registers FORM
// declares as clobbered. Forms on 64-bit arrangements or scalars zero the rest of v0, so add_8b
// must return hi as 0, while ins_b and xtn2_4s keep the lanes of d they do not write. tbl3 fills
// v3 from v1 because FORM loads just three registers, then takes the old v0 as indexes; an index
// of 48 or more yields a zero byte.
#define FORMS(X)                                              \
  X(add_8b, "add v0.8b, v1.8b, v2.8b")                        \
  X(add_8h, "add v0.8h, v1.8h, v2.8h")                        \
  X(sub_2d, "sub v0.2d, v1.2d, v2.2d")                        \
  X(sub_2s, "sub v0.2s, v1.2s, v2.2s")                        \
  X(mul_16b, "mul v0.16b, v1.16b, v2.16b")                    \
  X(mul_4h, "mul v0.4h, v1.4h, v2.4h")                        \
  X(mla_8b, "mla v0.8b, v1.8b, v2.8b")                        \
  X(mls_8h, "mls v0.8h, v1.8h, v2.8h")                        \
  X(mul_elem_h, "mul v0.4h, v1.4h, v2.h[3]")                  \
  X(mul_elem_s, "mul v0.2s, v1.2s, v2.s[1]")                  \
  X(mls_elem_s, "mls v0.4s, v1.4s, v2.s[3]")                  \
  X(mls_elem_h, "mls v0.8h, v1.8h, v2.h[2]")                  \
  X(addp_16b, "addp v0.16b, v1.16b, v2.16b")                  \
  X(addp_2d, "addp v0.2d, v1.2d, v2.2d")                      \
  X(addp_4h, "addp v0.4h, v1.4h, v2.4h")                      \
  X(smax_8h, "smax v0.8h, v1.8h, v2.8h")                      \
  X(smin_2s, "smin v0.2s, v1.2s, v2.2s")                      \
  X(umax_4s, "umax v0.4s, v1.4s, v2.4s")                      \
  X(umin_8b, "umin v0.8b, v1.8b, v2.8b")                      \
  X(abs_8h, "abs v0.8h, v1.8h")                               \
  X(neg_2d, "neg v0.2d, v1.2d")                               \
  X(neg_8b, "neg v0.8b, v1.8b")                               \
  X(bsl_8b, "bsl v0.8b, v1.8b, v2.8b")                        \
  X(bit_16b, "bit v0.16b, v1.16b, v2.16b")                    \
  X(bif_8b, "bif v0.8b, v1.8b, v2.8b")                        \
  X(orn_8b, "orn v0.8b, v1.8b, v2.8b")                        \
  X(not_8b, "mvn v0.8b, v1.8b")                               \
  X(cnt_8b, "cnt v0.8b, v1.8b")                               \
  X(clz_16b, "clz v0.16b, v1.16b")                            \
  X(clz_8h, "clz v0.8h, v1.8h")                               \
  X(cmgt_2d, "cmgt v0.2d, v1.2d, v2.2d")                      \
  X(cmge_4h, "cmge v0.4h, v1.4h, v2.4h")                      \
  X(cmhi_4s, "cmhi v0.4s, v1.4s, v2.4s")                      \
  X(cmhs_2d, "cmhs v0.2d, v1.2d, v2.2d")                      \
  X(cmtst_2d, "cmtst v0.2d, v1.2d, v2.2d")                    \
  X(cmeq_8b, "cmeq v0.8b, v1.8b, v2.8b")                      \
  X(cmgt0_2s, "cmgt v0.2s, v1.2s, #0")                        \
  X(cmge0_8h, "cmge v0.8h, v1.8h, #0")                        \
  X(cmle0_2d, "cmle v0.2d, v1.2d, #0")                        \
  X(cmlt0_16b, "cmlt v0.16b, v1.16b, #0")                     \
  X(cmeq0_4h, "cmeq v0.4h, v1.4h, #0")                        \
  X(shl_8b, "shl v0.8b, v1.8b, #7")                           \
  X(shl_8h, "shl v0.8h, v1.8h, #1")                           \
  X(sshr_4h, "sshr v0.4h, v1.4h, #16")                        \
  X(sshr_2s, "sshr v0.2s, v1.2s, #3")                         \
  X(ushr_2d, "ushr v0.2d, v1.2d, #63")                        \
  X(ushr_16b, "ushr v0.16b, v1.16b, #1")                      \
  X(sshl_8h, "sshl v0.8h, v1.8h, v2.8h")                      \
  X(sshl_2d, "sshl v0.2d, v1.2d, v2.2d")                      \
  X(ushl_8b, "ushl v0.8b, v1.8b, v2.8b")                      \
  X(ushl_2d, "ushl v0.2d, v1.2d, v2.2d")                      \
  X(sshll_8h, "sshll v0.8h, v1.8b, #3")                       \
  X(ushll_4s, "ushll v0.4s, v1.4h, #15")                      \
  X(sshll2_2d, "sshll2 v0.2d, v1.4s, #31")                    \
  X(ushll2_8h, "ushll2 v0.8h, v1.16b, #0")                    \
  X(smull_8h, "smull v0.8h, v1.8b, v2.8b")                    \
  X(smull2_4s, "smull2 v0.4s, v1.8h, v2.8h")                  \
  X(umull_4s, "umull v0.4s, v1.4h, v2.4h")                    \
  X(umull2_2d, "umull2 v0.2d, v1.4s, v2.4s")                  \
  X(ssubl_8h, "ssubl v0.8h, v1.8b, v2.8b")                    \
  X(usubl2_4s, "usubl2 v0.4s, v1.8h, v2.8h")                  \
  X(ssubl2_2d, "ssubl2 v0.2d, v1.4s, v2.4s")                  \
  X(xtn_4h, "xtn v0.4h, v1.4s")                               \
  X(xtn2_4s, "xtn2 v0.4s, v1.2d")                             \
  X(xtn2_8h, "xtn2 v0.8h, v1.4s")                             \
  X(uzp1_8b, "uzp1 v0.8b, v1.8b, v2.8b")                      \
  X(uzp2_16b, "uzp2 v0.16b, v1.16b, v2.16b")                  \
  X(uzp1_2d, "uzp1 v0.2d, v1.2d, v2.2d")                      \
  X(zip1_4h, "zip1 v0.4h, v1.4h, v2.4h")                      \
  X(zip2_2s, "zip2 v0.2s, v1.2s, v2.2s")                      \
  X(zip1_2d, "zip1 v0.2d, v1.2d, v2.2d")                      \
  X(trn1_8b, "trn1 v0.8b, v1.8b, v2.8b")                      \
  X(trn2_4s, "trn2 v0.4s, v1.4s, v2.4s")                      \
  X(trn1_2s, "trn1 v0.2s, v1.2s, v2.2s")                      \
  X(ext_15, "ext v0.16b, v1.16b, v2.16b, #15")                \
  X(ext_0, "ext v0.16b, v1.16b, v2.16b, #0")                  \
  X(tbl_8b, "tbl v0.8b, {v1.16b}, v2.8b")                     \
  X(tbl3, "mov v3.16b, v1.16b\n\ttbl v0.16b, {v1.16b, v2.16b, v3.16b}, v0.16b") \
  X(rev64_8h, "rev64 v0.8h, v1.8h")                           \
  X(rev64_2s, "rev64 v0.2s, v1.2s")                           \
  X(rev32_4h, "rev32 v0.4h, v1.4h")                           \
  X(rev16_8b, "rev16 v0.8b, v1.8b")                           \
  X(dup_h, "dup v0.4h, v1.h[7]")                              \
  X(dup_d, "dup v0.2d, v1.d[1]")                              \
  X(dup_b, "dup v0.16b, v1.b[9]")                             \
  X(ins_b, "mov v0.b[13], v1.b[2]")                           \
  X(ins_d, "mov v0.d[0], v1.d[1]")                            \
  X(ins_s, "mov v0.s[3], v1.s[0]")                            \
  X(movi_2s, "movi v0.2s, #0x5a, lsl #16")                    \
  X(movi_4h, "movi v0.4h, #0xc3, lsl #8")                     \
  X(movi_msl, "movi v0.2s, #0x81, msl #8")                    \
  X(mvni_4s, "mvni v0.4s, #0x7e, msl #16")                    \
  X(mvni_2s, "mvni v0.2s, #0x11, lsl #24")                    \
  X(movi_d, "movi v0.2d, #0x00ff00ffff0000ff")                \
  X(fmov_2s, "fmov v0.2s, #-0.125")                           \
  X(addv_8b, "addv b0, v1.8b")                                \
  X(addv_4h, "addv h0, v1.4h")                                \
  X(smaxv_8h, "smaxv h0, v1.8h")                              \
  X(uminv_16b, "uminv b0, v1.16b")                            \
  X(sminv_2s_via_4s, "sminv s0, v1.4s")                       \
  X(umaxv_4h, "umaxv h0, v1.4h")                              \
  X(s_add_d, "add d0, d1, d2")                                \
  X(s_neg_d, "neg d0, d1")                                    \
  X(s_sshr_1, "sshr d0, d1, #1")                              \
  X(s_sshr_64, "sshr d0, d1, #64")                            \
  X(s_ushr_33, "ushr d0, d1, #33")                            \
  X(s_shl_5, "shl d0, d1, #5")                                \
  X(s_sshl, "sshl d0, d1, d2")                                \
  X(s_ushl, "ushl d0, d1, d2")                                \
  X(s_fcmgt0, "fcmgt d0, d1, #0.0")                           \
  X(s_fcmeq, "fcmeq s0, s1, s2")                              \
  X(s_fcmge, "fcmge d0, d1, d2")                              \
  X(s_facgt, "facgt s0, s1, s2")                              \
  X(s_facge, "facge d0, d1, d2")                              \
  X(s_fcmle0, "fcmle s0, s1, #0.0")                           \
  X(s_fcmlt0, "fcmlt d0, d1, #0.0")                           \
  X(s_dup_h, "mov h0, v1.h[5]")                               \
  X(s_ucvtf_s, "ucvtf s0, s1")                                \
  X(s_ucvtf_d, "ucvtf d0, d1")                                \
  X(s_faddp_s, "faddp s0, v1.2s")                             \
  X(s_fabd_d, "fabd d0, d1, d2")                              \
  X(f_fadd_2s, "fadd v0.2s, v1.2s, v2.2s")                    \
  X(f_fmul_2d, "fmul v0.2d, v1.2d, v2.2d")                    \
  X(f_fdiv_2s, "fdiv v0.2s, v1.2s, v2.2s")                    \
  X(f_fmla_elem, "fmla v0.2s, v1.2s, v2.s[3]")                \
  X(f_fmla_2d, "fmla v0.2d, v1.2d, v2.2d")                    \
  X(f_fcvtl, "fcvtl v0.2d, v1.2s")                            \
  X(f_fcvtzs_2s, "fcvtzs v0.2s, v1.2s")                       \
  X(f_scvtf_2s, "scvtf v0.2s, v1.2s")                         \
  X(f_fminnmp_2s, "fminnmp v0.2s, v1.2s, v2.2s")              \
  X(f_fmaxnm_2d, "fmaxnm v0.2d, v1.2d, v2.2d")                \
  X(f_fneg_2s, "fneg v0.2s, v1.2s")                           \
  X(f_fabs_2s, "fabs v0.2s, v1.2s")                           \
  X(f_fsqrt_2d, "fsqrt v0.2d, v1.2d")                         \
  X(f_faddp_2d, "faddp v0.2d, v1.2d, v2.2d")                  \
  X(f_fcmgt_2s, "fcmgt v0.2s, v1.2s, v2.2s")

// Defines one static function per entry, which has to happen before the table below takes their
// addresses.
FORMS(FORM)

static const struct {
  const char *name;
  // One-source forms such as neg_2d are still given m and ignore it. d affects the result where
  // the instruction reads v0 or keeps part of it, as in mla_8b, bsl_8b and ins_b.
  vec128 (*run)(vec128, vec128, vec128);
} forms[] = {
#define ENTRY(name, text) {#name, name},
    FORMS(ENTRY)
#undef ENTRY
};

// Structure loads and stores: four random registers, a random buffer and a base register that the
// post-index forms move; the registers, the buffer and the distance moved are digested.
#define STRUCTURE_FORM(name, text)                                                  \
  static uint64_t name(uint8_t *buffer, vec128 regs[4]) {                           \
    uint8_t *p = buffer;                                                            \
    __asm__ volatile("ldp q0, q1, [%[r]]\n\tldp q2, q3, [%[r], #32]\n\t" text       \
                     "\n\tstp q0, q1, [%[r]]\n\tstp q2, q3, [%[r], #32]"            \
                     : [p] "+r"(p)                                                  \
                     : [r] "r"(regs), [m] "r"((uint64_t)24)                         \
                     : "v0", "v1", "v2", "v3", "memory");                           \
    return (uint64_t)(p - buffer);                                                  \
  }

// Memory is addressed through p, an in-out operand, so the compiler sees the base that a
// post-index form has moved. An immediate step must equal the bytes transferred: ld4_8b fills four
// registers of 8 bytes, hence #32. The register step m is 24 whatever the size, so ld1_lane_s
// loads 4 bytes but advances by 24. No entry reaches past the first 64 bytes of the buffer; a new
// one must stay within the 128 that main provides.
#define STRUCTURE_FORMS(X)                                                  \
  X(ld1_4h, "ld1 {v0.4h}, [%[p]]")                                          \
  X(ld1_2x2s, "ld1 {v0.2s, v1.2s}, [%[p]], #16")                            \
  X(ld1_3x1d, "ld1 {v0.1d, v1.1d, v2.1d}, [%[p]], %[m]")                    \
  X(ld1_4x8h, "ld1 {v0.8h, v1.8h, v2.8h, v3.8h}, [%[p]], #64")              \
  X(ld2_4h, "ld2 {v0.4h, v1.4h}, [%[p]]")                                   \
  X(ld3_16b, "ld3 {v0.16b, v1.16b, v2.16b}, [%[p]], #48")                   \
  X(ld4_8b, "ld4 {v0.8b, v1.8b, v2.8b, v3.8b}, [%[p]], #32")                \
  X(ld4_2d, "ld4 {v0.2d, v1.2d, v2.2d, v3.2d}, [%[p]]")                     \
  X(ld2_lane_b, "ld2 {v0.b, v1.b}[9], [%[p]], #2")                          \
  X(ld3_lane_h, "ld3 {v0.h, v1.h, v2.h}[5], [%[p]]")                        \
  X(ld4_lane_d, "ld4 {v0.d, v1.d, v2.d, v3.d}[1], [%[p]], #32")             \
  X(ld1_lane_s, "ld1 {v1.s}[3], [%[p]], %[m]")                              \
  X(ld2r_4s, "ld2r {v0.4s, v1.4s}, [%[p]], #8")                             \
  X(ld3r_8b, "ld3r {v0.8b, v1.8b, v2.8b}, [%[p]]")                          \
  X(ld4r_2d, "ld4r {v0.2d, v1.2d, v2.2d, v3.2d}, [%[p]], #32")              \
  X(ld1r_8h, "ld1r {v2.8h}, [%[p]], #2")                                    \
  X(st1_2x16b, "st1 {v0.16b, v1.16b}, [%[p]], #32")                         \
  X(st2_8h, "st2 {v0.8h, v1.8h}, [%[p]]")                                   \
  X(st3_2s, "st3 {v0.2s, v1.2s, v2.2s}, [%[p]], #24")                       \
  X(st4_16b, "st4 {v0.16b, v1.16b, v2.16b, v3.16b}, [%[p]], #64")           \
  X(st1_4x1d, "st1 {v0.1d, v1.1d, v2.1d, v3.1d}, [%[p]]")                   \
  X(st2_lane_s, "st2 {v0.s, v1.s}[2], [%[p]], %[m]")                        \
  X(st3_lane_b, "st3 {v1.b, v2.b, v3.b}[15], [%[p]]")                       \
  X(st4_lane_h, "st4 {v0.h, v1.h, v2.h, v3.h}[7], [%[p]], #8")

STRUCTURE_FORMS(STRUCTURE_FORM)

static const struct {
  const char *name;
  // Returns how far the base moved: 0 without post-indexing, 64 for ld1_4x8h, 24 for the forms
  // that step by m. All four registers are written back to the array, including those the
  // instruction does not name.
  uint64_t (*run)(uint8_t *, vec128 *);
} structure_forms[] = {
#define ENTRY(name, text) {#name, name},
    STRUCTURE_FORMS(ENTRY)
#undef ENTRY
};

// The fixed seed makes runs repeatable. It must not be zero, since shifts and exclusive-ors of
// zero give zero forever. Adding a form or changing a round count shifts the inputs, and so the
// digests, of the entries that follow.
static uint64_t state = 0x2545f4914f6cdd1dull;
// A 64-bit xorshift step: each of the three assignments can be inverted, so a non-zero state never
// turns into zero and 0 is never returned.
static uint64_t next_random(void) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Random contents, with some lanes forced to the edge values that the shift and compare forms care about.
static vec128 random_vector(int round) {
  // Two draws are taken whatever the round, even if a line below overwrites one, so the position
  // in the sequence depends on the number of calls alone.
  vec128 v = {next_random(), next_random()};
  // Keeps the top and bottom bit of each byte, leaving 0x00, 0x01, 0x80 or 0x81. That includes
  // -128, which neg_8b returns unchanged, and, when used as shift counts, -128 and -127, far
  // beyond any lane width.
  if (round % 4 == 1) v.lo &= 0x8181818181818181ull;
  // Clears the low byte of each halfword in hi. sshl and ushl read their count from the low byte
  // of a lane, so as m this makes the upper lanes of sshl_8h and ushl_2d shift by 0.
  if (round % 4 == 2) v.hi = ~v.hi & 0xff00ff00ff00ff00ull;
  // The generator never yields 0, so a zero half must be forced. This happens in rounds 3, 11, 19
  // and so on; round 7 stays fully random.
  if (round % 8 == 3) v.lo = 0;
  return v;
}

int main(void) {
  for (unsigned k = 0; k < sizeof(forms) / sizeof(forms[0]); k++) {
    // The inputs do not depend on what the instructions return, so a wrong result changes this
    // form's line and no other.
    uint64_t digest = ZRT_DIGEST_START;
    // 48 rounds are six passes of the eight-round pattern in random_vector, so each operand meets
    // every forced value.
    for (int round = 0; round < 48; round++) {
      // Staggered round numbers give the operands different edge cases at once: in round 1, d gets
      // the 0x81 byte mask, n the cleared low bytes in hi, and m a zero lo.
      vec128 d = random_vector(round), n = random_vector(round + 1), m = random_vector(round + 2);
      vec128 r = forms[k].run(d, n, m);
      digest = zrt_digest(digest, r.lo);
      // The upper half shows whether 64-bit and scalar forms cleared it and whether ins_d kept it.
      digest = zrt_digest(digest, r.hi);
    }
    zrt_printf("%-18s %016llx\n", forms[k].name, (unsigned long long)digest);
  }
  static uint8_t buffer[128];
  static vec128 regs[4];
  for (unsigned k = 0; k < sizeof(structure_forms) / sizeof(structure_forms[0]); k++) {
    uint64_t digest = ZRT_DIGEST_START;
    for (int round = 0; round < 8; round++) {
      // Store forms overwrite part of the buffer, so all 128 bytes are filled again each round,
      // using 16 draws.
      for (int i = 0; i < 128; i += 8) {
        uint64_t r = next_random();
        memcpy(buffer + i, &r, 8);
      }
      // In round 0 the four registers are plain random, 0x81-masked, cleared in the low bytes of
      // hi, and zero in lo.
      for (int i = 0; i < 4; i++) regs[i] = random_vector(round + i);
      // The form changes regs and buffer in place, so it must run before they are digested below.
      // The distance exposes a wrong post-index step: st3_2s moves by 24, st2_8h by 0.
      digest = zrt_digest(digest, structure_forms[k].run(buffer, regs));
      // All four registers go in, lo before hi, so disturbing one that the form does not name
      // changes the digest too.
      for (int i = 0; i < 4; i++) digest = zrt_digest(zrt_digest(digest, regs[i].lo), regs[i].hi);
      // Loads must leave these bytes as filled, and stores must change their own bytes alone:
      // st4_lane_h writes 8, and the other 120 are digested as well.
      for (int i = 0; i < 128; i += 8) {
        uint64_t b;
        memcpy(&b, buffer + i, 8);
        digest = zrt_digest(digest, b);
      }
    }
    zrt_printf("%-18s %016llx\n", structure_forms[k].name, (unsigned long long)digest);
  }
  return 0;
}
