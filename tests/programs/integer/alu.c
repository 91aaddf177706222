// Integer data processing: every operation over a table of edge operands and all sixteen NZCV inputs,
// digesting result and flags per operation (arithmetic, logic, shifts, bit fields, multiplies, divides,
// conditional selects and compares, extends, immediates).
#include "zrt.h"

// Runs each listed instruction on 4096 combinations of two operands and an incoming flag value,
// prints a digest and one sample for each, and ends with a total. The list is expanded once into
// functions of this shared type and once into the table that main walks. Flags travel as a
// four-bit number, with N as 8, Z as 4, C as 2 and V as 1; a function returns the destination
// register and stores the resulting flags through the pointer. The functions share no state, so
// adding or moving an entry leaves the digests of the others unchanged.
typedef uint64_t (*operation)(uint64_t a, uint64_t b, uint64_t flags_in, uint64_t *flags_out);

// One operation: NZCV is set from flags_in, the instruction runs, NZCV is read back.
#define OP(name, text)                                                                                \
  static uint64_t name(uint64_t a, uint64_t b, uint64_t flags_in, uint64_t *flags_out) {            \
    uint64_t r = 0x5a5a5a5a5a5a5a5aull, flags;                                                       \
    __asm__ volatile("msr nzcv, %[f]\n\t" text "\n\tmrs %[o], nzcv"                                  \
                     : [r] "+&r"(r), [o] "=&r"(flags)                                                \
                     : [a] "r"(a), [b] "r"(b), [f] "r"(flags_in << 28)                               \
                     : "cc");                                                                        \
    *flags_out = flags >> 28;                                                                        \
    return r;                                                                                        \
  }

// %x names the 64-bit and %w the 32-bit view of an operand; writing the %w view clears the upper
// half of r. Forms without a destination, such as cmp_x and ccmp_eq, return the 0x5a fill that OP
// puts in r. Forms that change r in part, such as movk and bfi, first copy an operand into it, so
// the kept bits depend on the input. In bfm_wrap the first number, 60, is above the second, 8,
// which places the low nine bits of a at bit 4 of r.
#define OPERATIONS(X)                                                   \
  /* add and subtract, with and without flags and carry */             \
  X(adds_x, "adds %x[r], %x[a], %x[b]")                                 \
  X(adds_w, "adds %w[r], %w[a], %w[b]")                                 \
  X(subs_x, "subs %x[r], %x[a], %x[b]")                                 \
  X(subs_w, "subs %w[r], %w[a], %w[b]")                                 \
  X(add_x, "add %x[r], %x[a], %x[b]")                                   \
  X(sub_w, "sub %w[r], %w[a], %w[b]")                                   \
  X(adc_x, "adc %x[r], %x[a], %x[b]")                                   \
  X(adcs_x, "adcs %x[r], %x[a], %x[b]")                                 \
  X(adcs_w, "adcs %w[r], %w[a], %w[b]")                                 \
  X(sbc_w, "sbc %w[r], %w[a], %w[b]")                                   \
  X(sbcs_x, "sbcs %x[r], %x[a], %x[b]")                                 \
  X(sbcs_w, "sbcs %w[r], %w[a], %w[b]")                                 \
  X(negs_x, "negs %x[r], %x[b]")                                        \
  X(ngcs_w, "ngcs %w[r], %w[b]")                                        \
  X(cmp_x, "cmp %x[a], %x[b]")                                          \
  X(cmn_w, "cmn %w[a], %w[b]")                                          \
  /* shifted and extended register operands */                         \
  X(adds_lsl_x, "adds %x[r], %x[a], %x[b], lsl #3")                     \
  X(subs_lsr_x, "subs %x[r], %x[a], %x[b], lsr #7")                     \
  X(add_asr_w, "add %w[r], %w[a], %w[b], asr #13")                      \
  X(subs_asr_w, "subs %w[r], %w[a], %w[b], asr #31")                    \
  X(add_uxtb, "add %x[r], %x[a], %w[b], uxtb")                          \
  X(add_uxth_2, "add %x[r], %x[a], %w[b], uxth #2")                     \
  X(adds_uxtw, "adds %x[r], %x[a], %w[b], uxtw")                        \
  X(sub_sxtb, "sub %x[r], %x[a], %w[b], sxtb")                          \
  X(subs_sxth_1, "subs %x[r], %x[a], %w[b], sxth #1")                   \
  X(add_sxtw_4, "add %x[r], %x[a], %w[b], sxtw #4")                     \
  X(add_sxtx_3, "add %x[r], %x[a], %x[b], sxtx #3")                     \
  X(add_w_uxtb, "add %w[r], %w[a], %w[b], uxtb #1")                     \
  /* immediates */                                                      \
  X(adds_imm, "adds %x[r], %x[a], #0xfff")                              \
  X(subs_imm12, "subs %w[r], %w[a], #0x123, lsl #12")                   \
  X(cmp_imm, "cmp %x[a], #1")                                           \
  X(cmn_imm_w, "cmn %w[a], #4095")                                      \
  X(and_imm, "and %x[r], %x[a], #0x5555555555555555")                   \
  X(orr_imm, "orr %x[r], %x[a], #0xff00ff00ff00ff00")                   \
  X(eor_imm_w, "eor %w[r], %w[a], #0x0f0f0f0f")                         \
  X(ands_imm, "ands %x[r], %x[a], #0x8000000000000001")                 \
  X(ands_imm_w, "ands %w[r], %w[a], #0xfffe")                           \
  X(tst_imm, "tst %x[a], #0x7ffffffffffffffe")                          \
  X(movz, "movz %x[r], #0xbeef, lsl #32")                               \
  X(movn_w, "movn %w[r], #0x1234, lsl #16")                             \
  X(movk, "mov %x[r], %x[a]\n\tmovk %x[r], #0xcafe, lsl #48")           \
  X(movk_w, "mov %x[r], %x[a]\n\tmovk %w[r], #0xcafe")                  \
  /* logic */                                                           \
  X(and_x, "and %x[r], %x[a], %x[b]")                                   \
  X(ands_w, "ands %w[r], %w[a], %w[b]")                                 \
  X(bics_x, "bics %x[r], %x[a], %x[b]")                                 \
  X(bic_ror_w, "bic %w[r], %w[a], %w[b], ror #9")                       \
  X(orr_lsl_x, "orr %x[r], %x[a], %x[b], lsl #17")                      \
  X(orn_x, "orn %x[r], %x[a], %x[b]")                                   \
  X(eor_w, "eor %w[r], %w[a], %w[b]")                                   \
  X(eon_asr_x, "eon %x[r], %x[a], %x[b], asr #40")                      \
  X(tst_ror_x, "tst %x[a], %x[b], ror #63")                             \
  X(mvn_w, "mvn %w[r], %w[b]")                                          \
  /* variable shifts (the amount is taken modulo the size) */          \
  X(lslv_x, "lsl %x[r], %x[a], %x[b]")                                  \
  X(lsrv_w, "lsr %w[r], %w[a], %w[b]")                                  \
  X(asrv_x, "asr %x[r], %x[a], %x[b]")                                  \
  X(asrv_w, "asr %w[r], %w[a], %w[b]")                                  \
  X(rorv_x, "ror %x[r], %x[a], %x[b]")                                  \
  X(rorv_w, "ror %w[r], %w[a], %w[b]")                                  \
  /* bit-field moves and extracts */                                    \
  X(lsl_imm, "lsl %x[r], %x[a], #13")                                   \
  X(lsr_imm_w, "lsr %w[r], %w[a], #5")                                  \
  X(asr_imm, "asr %x[r], %x[a], #63")                                   \
  X(ror_imm_w, "ror %w[r], %w[a], #1")                                  \
  X(ubfx, "ubfx %x[r], %x[a], #12, #20")                                \
  X(sbfx, "sbfx %x[r], %x[a], #30, #8")                                 \
  X(sbfx_w, "sbfx %w[r], %w[a], #0, #1")                                \
  X(ubfiz, "ubfiz %x[r], %x[a], #40, #16")                              \
  X(sbfiz_w, "sbfiz %w[r], %w[a], #4, #12")                             \
  X(bfi, "mov %x[r], %x[b]\n\tbfi %x[r], %x[a], #8, #24")               \
  X(bfxil_w, "mov %x[r], %x[b]\n\tbfxil %w[r], %w[a], #3, #7")          \
  X(bfm_wrap, "mov %x[r], %x[b]\n\tbfm %x[r], %x[a], #60, #8")          \
  X(extr_x, "extr %x[r], %x[a], %x[b], #19")                            \
  X(extr_w, "extr %w[r], %w[a], %w[b], #31")                            \
  X(sxtb, "sxtb %x[r], %w[a]")                                          \
  X(sxth_w, "sxth %w[r], %w[a]")                                        \
  X(sxtw, "sxtw %x[r], %w[a]")                                          \
  X(uxtb, "uxtb %w[r], %w[a]")                                          \
  X(uxth, "uxth %w[r], %w[a]")                                          \
  /* single-operand bit operations */                                   \
  X(clz_x, "clz %x[r], %x[a]")                                          \
  X(clz_w, "clz %w[r], %w[a]")                                          \
  X(cls_x, "cls %x[r], %x[a]")                                          \
  X(cls_w, "cls %w[r], %w[a]")                                          \
  X(rbit_x, "rbit %x[r], %x[a]")                                        \
  X(rbit_w, "rbit %w[r], %w[a]")                                        \
  X(rev_x, "rev %x[r], %x[a]")                                          \
  X(rev_w, "rev %w[r], %w[a]")                                          \
  X(rev16_x, "rev16 %x[r], %x[a]")                                      \
  X(rev32_x, "rev32 %x[r], %x[a]")                                      \
  /* multiplies */                                                      \
  X(mul_x, "mul %x[r], %x[a], %x[b]")                                   \
  X(mul_w, "mul %w[r], %w[a], %w[b]")                                   \
  X(madd_x, "madd %x[r], %x[a], %x[b], %x[a]")                          \
  X(msub_w, "msub %w[r], %w[a], %w[b], %w[b]")                          \
  X(mneg_x, "mneg %x[r], %x[a], %x[b]")                                 \
  X(smull, "smull %x[r], %w[a], %w[b]")                                 \
  X(umull, "umull %x[r], %w[a], %w[b]")                                 \
  X(smaddl, "smaddl %x[r], %w[a], %w[b], %x[b]")                        \
  X(umsubl, "umsubl %x[r], %w[a], %w[b], %x[a]")                        \
  X(smnegl, "smnegl %x[r], %w[a], %w[b]")                               \
  X(smulh, "smulh %x[r], %x[a], %x[b]")                                 \
  X(umulh, "umulh %x[r], %x[a], %x[b]")                                 \
  /* divides: by zero gives 0, the most negative number by -1 gives itself */ \
  X(udiv_x, "udiv %x[r], %x[a], %x[b]")                                 \
  X(udiv_w, "udiv %w[r], %w[a], %w[b]")                                 \
  X(sdiv_x, "sdiv %x[r], %x[a], %x[b]")                                 \
  X(sdiv_w, "sdiv %w[r], %w[a], %w[b]")                                 \
  /* conditional selects, sets and compares, all conditions */         \
  X(csel_eq, "csel %x[r], %x[a], %x[b], eq")                            \
  X(csel_ne_w, "csel %w[r], %w[a], %w[b], ne")                          \
  X(csinc_cs, "csinc %x[r], %x[a], %x[b], cs")                          \
  X(csinc_cc_w, "csinc %w[r], %w[a], %w[b], cc")                        \
  X(csinv_mi, "csinv %x[r], %x[a], %x[b], mi")                          \
  X(csinv_pl_w, "csinv %w[r], %w[a], %w[b], pl")                        \
  X(csneg_vs, "csneg %x[r], %x[a], %x[b], vs")                          \
  X(csneg_vc_w, "csneg %w[r], %w[a], %w[b], vc")                        \
  X(cset_hi, "cset %x[r], hi")                                          \
  X(csetm_ls, "csetm %x[r], ls")                                        \
  X(cset_ge_w, "cset %w[r], ge")                                        \
  X(cset_lt, "cset %x[r], lt")                                          \
  X(cset_gt, "cset %x[r], gt")                                          \
  X(cset_le_w, "cset %w[r], le")                                        \
  X(csel_al, "csel %x[r], %x[a], %x[b], al")                            \
  X(csel_nv, "csel %x[r], %x[a], %x[b], nv")                            \
  X(ccmp_eq, "ccmp %x[a], %x[b], #0x5, eq")                             \
  X(ccmp_hi_w, "ccmp %w[a], %w[b], #0xa, hi")                           \
  X(ccmn_lt, "ccmn %x[a], %x[b], #0x3, lt")                             \
  X(ccmp_imm_ge, "ccmp %x[a], #17, #0xc, ge")                           \
  X(ccmn_imm_vs_w, "ccmn %w[a], #31, #0x0, vs")                         \
  /* register 31 as the zero register */                                \
  X(add_xzr, "adds %x[r], xzr, %x[b]")                                  \
  X(orr_wzr, "orr %w[r], wzr, %w[a]")

// Defines one function per entry. In OP, r is marked early-clobber because bfi and bfxil_w write
// it while a is still to be read; without the mark the compiler could give both the same register.
// Nothing may alter the flags between msr and the instruction, since adcs, csel and ccmp read
// them.
OPERATIONS(OP)

static const struct {
  // The # operator spells this from the same identifier as the function, so the printed label
  // matches the code that ran.
  const char *name;
  // One signature serves all entries, though not all use every input: negs_x reads b alone, clz_x
  // reads a alone, and cset_hi reads just the flags.
  operation run;
} operations[] = {
#define ROW(name, text) {#name, name},
    OPERATIONS(ROW)
#undef ROW
};

// Values at the limits of both register sizes. 31, 32, 63 and 64 lie around the wrap of the shift
// amount: 32 shifts a W register by 0, and 64 shifts an X register by 0. 0x80000000 divided by
// 0xffffffff is the overflowing signed W division, and the matching 64-bit pair is present too.
// 0x80000000 and 0xffffffff80000000 look the same to W forms but not to X forms. New values belong
// at the end, because main picks its sample operands by index.
static const uint64_t operands[] = {
    0,
    1,
    2,
    31,
    32,
    63,
    64,
    0x7fffffff,
    0x80000000,
    0xffffffff,
    0x7fffffffffffffffull,
    0x8000000000000000ull,
    0xffffffffffffffffull,
    0x123456789abcdef0ull,
    0xfedcba9876543210ull,
    0xffffffff80000000ull,
};
// An enumerator here is an int constant, so comparing it with the int loop counters mixes no
// signed and unsigned types. It is 16 now and follows the table's length.
enum { OPERAND_COUNT = sizeof operands / sizeof operands[0] };

int main(void) {
  uint64_t all = ZRT_DIGEST_START;
  for (unsigned i = 0; i < sizeof operations / sizeof operations[0]; i++) {
    // Started afresh for each operation, so a wrong result shows on its own line and in the total,
    // not on its neighbours' lines.
    uint64_t digest = ZRT_DIGEST_START;
    for (int x = 0; x < OPERAND_COUNT; x++) {
      // Each pair is run in both orders, which matters for subtraction, division and shifts, where
      // a and b play different roles.
      for (int y = 0; y < OPERAND_COUNT; y++) {
        // All sixteen values run, even for forms that ignore the incoming flags. For sbcs_x the
        // carry changes the result, which is a + ~b + C: 2 minus 1 gives 1 with C set and 0 with C
        // clear.
        for (uint64_t flags_in = 0; flags_in < 16; flags_in++) {
          // Needs no starting value, since each OP function stores through the pointer before
          // returning.
          uint64_t flags_out;
          // For subs_x with both operands 1, the result is 0 and flags_out is 6: Z for the zero,
          // and C because no borrow occurred.
          uint64_t result = operations[i].run(operands[x], operands[y], flags_in, &flags_out);
          digest = zrt_digest(digest, result);
          // Flags count even for instructions that do not set them: add_x must hand flags_in back
          // unchanged, and a stray update shows up here.
          digest = zrt_digest(digest, flags_out);
        }
      }
    }
    // One readable sample per operation beside the digest.
    uint64_t flags;
    // Indexes 13 and 8 are 0x123456789abcdef0 and 0x80000000, and 0x6 sets Z and C. For adds_w the
    // low halves 0x9abcdef0 and 0x80000000 sum to 0x11abcdef0, so the result is 0x1abcdef0. C is
    // set by the carry out and V because two negative numbers gave a positive one, so nzcv prints
    // as 3.
    uint64_t sample = operations[i].run(operands[13], operands[8], 0x6, &flags);
    zrt_printf("%-14s %016lx  sample %016lx nzcv %lx\n", operations[i].name, digest, sample, flags);
    // Just the finished digest goes into the total; the sample stays out, as the loops above
    // already covered that combination.
    all = zrt_digest(all, digest);
  }
  zrt_printf("all %016lx\n", all);
  return 0;
}
