// Loads and stores: every addressing form, sizes and sign extensions, pairs, literals, writeback, unaligned
// accesses and the exclusive and acquire/release forms. Each case reports its result and a digest of memory.
#include "zrt.h"

// The cases work from byte 512, which leaves 512 bytes on either side for their offsets. The
// digest walks in steps of eight, so the size has to stay a multiple of 8.
enum { BUFFER_SIZE = 1024 };
// With 64-byte alignment byte 512 is aligned too, so an access is aligned or not by its offset
// alone: #8 is aligned for a 64-bit load, #-7 is not. The exclusive and acquire/release cases
// address byte 512 itself and rely on that natural alignment.
static unsigned char buffer[BUFFER_SIZE] __attribute__((aligned(64)));

// Takes the start of the buffer, not its middle: the case adds 512 itself. The answer is the value
// register, with the displacement of p XORed into the top byte for writeback cases.
typedef uint64_t (*memory_case)(unsigned char *base);

// A case: the text runs with %[p] holding base + 512, and leaves its answer in %[r].
#define CASE(name, text)                                                               \
  static uint64_t name(unsigned char *base) {                                          \
    uint64_t r = 0, t = 0;                                                             \
    unsigned char *p = base + 512;                                                      \
    __asm__ volatile(text : [r] "+&r"(r), [t] "+&r"(t), [p] "+&r"(p) : : "memory", "cc"); \
    (void)t;                                                                           \
    return r;                                                                          \
  }

// Cases that write the base register back answer how far it moved beside the value.
#define WRITEBACK(name, text)                                                          \
  static uint64_t name(unsigned char *base) {                                          \
    uint64_t r = 0, t = 0;                                                             \
    unsigned char *p = base + 512;                                                      \
    __asm__ volatile(text : [r] "+&r"(r), [t] "+&r"(t), [p] "+&r"(p) : : "memory", "cc"); \
    (void)t;                                                                           \
    return r ^ ((uint64_t)(p - (base + 512)) << 56);                                    \
  }

// Each row gives a function name and its assembly text, passed to X, or to W when the instruction
// moves p. A store such as str_x just leaves the stored register as its answer,
// 0x8899000055667788, so its effect shows in the memory digest. The last three rows read eight
// bytes back to show which ones changed: stlr_w gives 0x0ee9c49f00007777, its upper half still the
// fill pattern. Literal rows with data branch over it so that it is not executed. The exclusive
// loops retry until the status in t is 0.
#define CASES(X, W)                                                                               \
  /* unsigned offset, every size, zero and sign extension */                                     \
  X(ldr_x, "ldr %x[r], [%[p], #8]")                                                              \
  X(ldr_w, "ldr %w[r], [%[p], #4092 - 4000]")                                                    \
  X(ldrh, "ldrh %w[r], [%[p], #6]")                                                              \
  X(ldrb, "ldrb %w[r], [%[p], #63]")                                                             \
  X(ldrsb_w, "ldrsb %w[r], [%[p], #5]")                                                          \
  X(ldrsb_x, "ldrsb %x[r], [%[p], #5]")                                                          \
  X(ldrsh_w, "ldrsh %w[r], [%[p], #14]")                                                         \
  X(ldrsh_x, "ldrsh %x[r], [%[p], #14]")                                                         \
  X(ldrsw, "ldrsw %x[r], [%[p], #20]")                                                           \
  X(str_x, "mov %x[r], #0x7788\n\tmovk %x[r], #0x5566, lsl #16\n\tmovk %x[r], #0x8899, lsl #48\n\tstr %x[r], [%[p], #16]")    \
  X(str_w, "mov %w[r], #-2\n\tstr %w[r], [%[p], #24]")                                           \
  X(strh, "mov %w[r], #0xfedc\n\tstrh %w[r], [%[p], #2]")                                        \
  X(strb, "mov %w[r], #0x1ff\n\tstrb %w[r], [%[p], #1]")                                         \
  X(str_xzr, "str xzr, [%[p], #32]\n\tldr %x[r], [%[p], #32]")                                   \
  /* unscaled offsets, negative ones included */                                                 \
  X(ldur_x, "ldur %x[r], [%[p], #-7]")                                                           \
  X(ldur_w, "ldur %w[r], [%[p], #-256]")                                                         \
  X(ldursh, "ldursh %x[r], [%[p], #255]")                                                        \
  X(ldursb, "ldursb %w[r], [%[p], #-1]")                                                         \
  X(stur_x, "mvn %x[r], xzr\n\tstur %x[r], [%[p], #-3]")                                         \
  X(sturh, "mov %w[r], #0x8001\n\tsturh %w[r], [%[p], #-33]")                                    \
  /* pre- and post-index writeback */                                                            \
  W(ldr_pre, "ldr %x[r], [%[p], #16]!")                                                          \
  W(ldr_post, "ldr %x[r], [%[p]], #-24")                                                         \
  W(ldrb_pre, "ldrb %w[r], [%[p], #-64]!")                                                       \
  W(ldrsh_post, "ldrsh %x[r], [%[p]], #2")                                                       \
  W(ldrsw_pre, "ldrsw %x[r], [%[p], #-4]!")                                                      \
  W(str_pre, "mov %x[r], #77\n\tstr %x[r], [%[p], #-8]!")                                        \
  W(strh_post, "mov %w[r], #0x4242\n\tstrh %w[r], [%[p]], #255")                                 \
  W(strb_post, "mov %w[r], #0x99\n\tstrb %w[r], [%[p]], #-256")                                  \
  /* register offsets: shifted, zero- and sign-extended 32-bit indexes */                       \
  X(ldr_reg_lsl, "mov %x[t], #3\n\tldr %x[r], [%[p], %x[t], lsl #3]")                             \
  X(ldr_reg, "mov %x[t], #-9\n\tldr %x[r], [%[p], %x[t]]")                                        \
  X(ldr_uxtw, "mov %w[t], #5\n\tldr %w[r], [%[p], %w[t], uxtw #2]")                               \
  X(ldr_sxtw, "mov %w[t], #-3\n\tldr %w[r], [%[p], %w[t], sxtw #2]")                              \
  X(ldrb_reg, "mov %x[t], #33\n\tldrb %w[r], [%[p], %x[t]]")                                      \
  X(ldrsb_sxtw, "mov %w[t], #-60\n\tldrsb %x[r], [%[p], %w[t], sxtw]")                            \
  X(ldrh_sxtx, "mov %x[t], #-2\n\tldrh %w[r], [%[p], %x[t], sxtx #1]")                            \
  X(strh_reg, "mov %x[t], #7\n\tmov %w[r], #0xabcd\n\tstrh %w[r], [%[p], %x[t], lsl #1]")         \
  X(str_uxtw, "mov %w[t], #-1\n\tlsr %w[t], %w[t], #26\n\tstr %w[t], [%[p], %w[t], uxtw]\n\tmov %x[r], %x[t]") \
  /* pairs: signed offset, pre- and post-index, 32 and 64 bits, sign-extended words */          \
  X(ldp_x, "ldp %x[r], %x[t], [%[p], #-16]\n\teor %x[r], %x[r], %x[t], ror #7")                  \
  X(ldp_w, "ldp %w[r], %w[t], [%[p], #252]\n\tadd %x[r], %x[r], %x[t], lsl #32")                 \
  X(ldpsw, "ldpsw %x[r], %x[t], [%[p], #-64]\n\teor %x[r], %x[r], %x[t], lsl #1")                \
  W(ldp_pre, "ldp %x[r], %x[t], [%[p], #32]!\n\tsub %x[r], %x[r], %x[t]")                        \
  W(ldp_post_w, "ldp %w[r], %w[t], [%[p]], #-8\n\tsub %w[r], %w[r], %w[t]")                      \
  X(stp_x, "mov %x[r], #-5\n\tmov %x[t], #6\n\tstp %x[r], %x[t], [%[p], #40]")                    \
  W(stp_pre_w, "mov %w[r], #11\n\tmov %w[t], #-12\n\tstp %w[r], %w[t], [%[p], #-128]!")           \
  W(stp_post, "mov %x[r], #13\n\tstp %x[r], xzr, [%[p]], #504")                                   \
  /* literals */                                                                                 \
  X(ldr_literal_x, "ldr %x[r], 1f\n\tb 2f\n\t.balign 8\n1:\t.quad 0x0123456789abcdef\n2:")        \
  X(ldr_literal_w, "ldr %w[r], 1f\n\tb 2f\n1:\t.word 0x89abcdef\n2:")                              \
  X(ldrsw_literal, "ldrsw %x[r], 1f\n\tb 2f\n1:\t.word 0x89abcdef\n2:")                            \
  X(prfm, "prfm pldl1keep, [%[p]]\n\tprfm pstl2strm, [%[p], #8]\n\tprfm plil3keep, 1f\n1:")       \
  /* unaligned accesses */                                                                       \
  X(unaligned_ldr_x, "ldr %x[r], [%[p], #0]\n\tadd %[p], %[p], #3\n\tldr %x[r], [%[p]]")          \
  X(unaligned_ldr_w, "add %[p], %[p], #1\n\tldr %w[r], [%[p], #4]")                                \
  X(unaligned_ldrsh, "ldursh %x[r], [%[p], #-17]")                                                \
  X(unaligned_str, "mov %x[r], #0x0708\n\tmovk %x[r], #0xa0b0, lsl #16\n\tmovk %x[r], #0x0102, lsl #48\n\tstur %x[r], [%[p], #5]") \
  X(unaligned_stp, "add %[p], %[p], #2\n\tmov %w[r], #-1\n\tstp %w[r], %w[r], [%[p]]")             \
  X(unaligned_ldp, "add %[p], %[p], #7\n\tldp %x[r], %x[t], [%[p]]\n\teor %x[r], %x[r], %x[t]")     \
  /* exclusives and acquire/release */                                                           \
  X(ldxr_stxr_x, "1:\tldxr %x[r], [%[p]]\n\tadd %x[r], %x[r], #1\n\tstxr %w[t], %x[r], [%[p]]\n\tcbnz %w[t], 1b") \
  X(ldaxr_stlxr_w, "1:\tldaxr %w[r], [%[p]]\n\teor %w[r], %w[r], #0xff\n\tstlxr %w[t], %w[r], [%[p]]\n\tcbnz %w[t], 1b\n\tadd %x[r], %x[r], %x[t]") \
  X(ldxrb_stxrb, "1:\tldxrb %w[r], [%[p], #0]\n\tsub %w[r], %w[r], #1\n\tstxrb %w[t], %w[r], [%[p]]\n\tcbnz %w[t], 1b") \
  X(ldxrh_stlxrh, "1:\tldxrh %w[r], [%[p]]\n\tlsl %w[r], %w[r], #1\n\tstlxrh %w[t], %w[r], [%[p]]\n\tcbnz %w[t], 1b") \
  X(ldar_x, "ldar %x[r], [%[p]]")                                                                 \
  X(ldarb, "ldarb %w[r], [%[p]]")                                                                 \
  X(ldarh, "ldarh %w[r], [%[p]]")                                                                 \
  X(stlr_w, "mov %w[r], #0x7777\n\tstlr %w[r], [%[p]]\n\tldr %x[r], [%[p]]")                      \
  X(stlrb, "mov %w[r], #0x55\n\tstlrb %w[r], [%[p]]\n\tldr %x[r], [%[p]]")                        \
  X(stlrh, "mov %w[r], #0x6666\n\tstlrh %w[r], [%[p]]\n\tldr %x[r], [%[p]]")

// Defines one static function per row, ahead of the table that names them. In each, r and t start
// at 0, and the early-clobber constraints keep r, t and p in separate registers, so a text may
// write one while it still needs another. The memory clobber makes the compiler finish the fill
// before the text and reload bytes after it. A writeback example: str_pre stores 77 and moves p by
// -8, so it answers 0xf80000000000004d.
CASES(CASE, WRITEBACK)

static const struct {
  // Made from the row's name by the # operator, so label and function come from the same list and
  // a row added to CASES needs no second entry here. The assembly text is dropped in this
  // expansion.
  const char *name;
  memory_case run;
} cases[] = {
#define ROW(name, text) {#name, name},
    CASES(ROW, ROW)
#undef ROW
};

static void fill(void) {
  // As 37 is odd, any 256 neighbouring bytes are all different, so a load from a slightly wrong
  // offset gives a different value. The pattern repeats every 256 bytes: byte 512 holds 0x0b like
  // byte 0, followed by 0x30, 0x55 and 0x7a.
  for (int i = 0; i < BUFFER_SIZE; i++) buffer[i] = (unsigned char)(i * 37 + 11);
}

// Takes in the whole buffer as 128 words in address order, so a store that lands away from the
// address a case aims at is covered as well.
static uint64_t memory_digest(void) {
  uint64_t digest = ZRT_DIGEST_START;
  for (int i = 0; i < BUFFER_SIZE; i += 8) {
    uint64_t word = 0;
    // Puts buffer[i] in the lowest byte, as a little-endian 64-bit load would, without casting the
    // byte buffer to a wider type. Freshly filled, the first word is 0x0ee9c49f7a55300b.
    for (int j = 7; j >= 0; j--) word = (word << 8) | buffer[i + j];
    digest = zrt_digest(digest, word);
  }
  return digest;
}

int main(void) {
  // Every case addresses within 512 bytes of the middle of the buffer.
  unsigned char *base = buffer;
  uint64_t all = ZRT_DIGEST_START;
  for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    // Stores of the previous case would otherwise stay in the buffer and make an answer depend on
    // the order of the rows.
    fill();
    uint64_t result = cases[i].run(base);
    // Has to follow the run, as it records what the case stored. The prfm case never writes r or
    // memory, so it answers 0 and leaves the digest of the bare pattern.
    uint64_t digest = memory_digest();
    // All 16 digits are printed, which makes the extension visible: from the byte 0xc4 at offset
    // 5, ldrsb_w gives 00000000ffffffc4 and ldrsb_x gives ffffffffffffffc4.
    zrt_printf("%-16s %016lx  memory %016lx\n", cases[i].name, result, digest);
    all = zrt_digest(zrt_digest(all, result), digest);
  }
  zrt_printf("all %016lx\n", all);
  // The cases are not judged here: the status is 0 whatever they answer, and the printed lines
  // carry the outcome.
  return 0;
}
