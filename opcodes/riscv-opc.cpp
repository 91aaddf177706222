// The RISC-V opcode table (RV32/RV64 I, M, A, F, D, Q, C, Zicsr, Zifencei, Zba, Zbb, Zbc) and its match routines.
//
// Within one major opcode the rows are ordered so that the first match wins: pseudo-instructions before the
// instructions they stand for, the plain-named forms of the compressed instructions before their c. names,
// and specific field values before the general form.
#include "opcodes/riscv-opc.h"

namespace {

// Major opcodes, bits 6-0 of a 32-bit instruction.
constexpr uint64_t LOAD = 0x03, LOAD_FP = 0x07, MISC_MEM = 0x0f, OP_IMM = 0x13, AUIPC = 0x17, OP_IMM_32 = 0x1b;
// The low two bits are 11 in each major opcode listed here, while the compressed rows fix those
// bits at 0, 1 or 2, so no 32-bit word can satisfy a compressed row. OP_32 holds the operations on
// the low word of a 64-bit register, and the rows built on it therefore carry 64 in their width
// column.
constexpr uint64_t STORE = 0x23, STORE_FP = 0x27, AMO = 0x2f, OP = 0x33, LUI = 0x37, OP_32 = 0x3b;
// The four fused operations each own a major opcode, because their third source register sits in
// bits 31-27, where the OP_FP instructions keep funct5. FUSED builds the match value for the first
// four and FP the one for the last.
constexpr uint64_t MADD = 0x43, MSUB = 0x47, NMSUB = 0x4b, NMADD = 0x4f, OP_FP = 0x53;
// SYSTEM is split by funct3: 0 holds ecall, ebreak, the trap returns, wfi and sfence.vma, and 1-3
// and 5-7 hold the CSR forms. JALR is used with funct3 0 only, so its rows go through F3 although
// no other funct3 value appears beside it.
constexpr uint64_t BRANCH = 0x63, JALR = 0x67, JAL = 0x6f, SYSTEM = 0x73;

// Field values placed in their positions.
constexpr uint64_t F3(uint64_t opcode, unsigned funct3) { return opcode | uint64_t{funct3} << 12; }
// Extends F3 with funct7 in bits 31-25, for example R(OP, 0, 0x20) = 0x40000033, which is sub. It
// also serves rows that are not register-register, such as clz and sfence.vma, since they fix the
// same seven top bits. funct7 has to stay within 0x7f, because a larger value would reach past bit
// 31, where no row's mask looks.
constexpr uint64_t R(uint64_t opcode, unsigned funct3, unsigned funct7) {
  return F3(opcode, funct3) | uint64_t{funct7} << 25;
}
// Gives bits 11-7 a fixed register, as in JAL | RD(1) for the jal form that links through ra. The
// value counts only if the row's mask also includes MASK_RD. The argument is not clipped, so 32 or
// more would spill into funct3.
constexpr uint64_t RD(unsigned r) { return uint64_t{r} << 7; }
// Fixes the first source register in bits 19-15. F3(JALR, 0) | RS1(1) gives 0x8067, the full word
// of ret.
constexpr uint64_t RS1(unsigned r) { return uint64_t{r} << 15; }
// Places a number in bits 24-20, which is not always a register. The conversion rows use it for
// the integer type (0 w, 1 wu, 2 l, 3 lu) or the source format, and the clz family uses it to
// select the operation. Such rows must have MASK_RS2 in their mask, or ctz would be taken for clz.
constexpr uint64_t RS2(unsigned r) { return uint64_t{r} << 20; }
constexpr uint64_t IMM(unsigned value) { return uint64_t{value & 0xfff} << 20; }
// Floating-point operations: funct5 in bits 31-27, the format (0 S, 1 D, 3 Q) in bits 26-25.
constexpr unsigned S = 0, D = 1, Q = 3;
// The format takes the two low bits of what is funct7 elsewhere, so the pair is joined before the
// shift by 25. FP(0x0b, D) joins to 0x2d and gives 0x5a000053, the fsqrt.d word with its register
// and rounding fields at zero. In the conversions between formats, fmt is the destination and RS2
// names the source.
constexpr uint64_t FP(unsigned funct5, unsigned fmt) { return OP_FP | uint64_t{funct5 << 2 | fmt} << 25; }
// Operations that round come as two rows: the first demands this value through MASK_RM and prints
// no mode, and the second leaves the field free and prints it with m. The order matters, because
// the second row also fits a dynamic word and would otherwise print the mode every time.
constexpr uint64_t RM_DYN = 0x7000;  // rounding mode 7: the one in fcsr
// Sets only the two format bits, since bits 31-27 are an operand, the third source register.
// FUSED(NMADD, Q) is 0x0600004f. FP cannot be used here because it would put a funct5 into that
// register field.
constexpr uint64_t FUSED(uint64_t opcode, unsigned fmt) { return opcode | uint64_t{fmt} << 25; }
// Atomics: funct5 in bits 31-27, acquire in bit 26, release in bit 25; funct3 2 for words, 3 for doublewords.
constexpr unsigned W = 2, DW = 3;
// The values are bit flags placed at bit 25, so ORDER_AQRL is ORDER_AQ | ORDER_RL. MASK_AMO covers
// both bits, which makes the four rows of one operation exclude each other, and their relative
// order has no effect on the result.
constexpr unsigned ORDER_NONE = 0, ORDER_RL = 1, ORDER_AQ = 2, ORDER_AQRL = 3;
// The width doubles as funct3. AMO_OP(0x02, W, ORDER_AQ) adds 0x202f, 0x10000000 and 0x04000000 to
// give 0x1400202f, which is lr.w.aq with zero registers. A funct5 above 0x1f would leave the
// 32-bit word.
constexpr uint64_t AMO_OP(unsigned funct5, unsigned width, unsigned order) {
  return F3(AMO, width) | uint64_t{funct5} << 27 | uint64_t{order} << 25;
}
// Compressed instructions: the quadrant in bits 1-0, funct3 in bits 15-13.
constexpr uint64_t C(unsigned quadrant, unsigned funct3) { return quadrant | uint64_t{funct3} << 13; }

// Enough for lui, auipc and jal, where everything above bit 6 is rd or immediate. Every mask of a
// 32-bit row contains these seven bits, so no row can match across major opcodes.
constexpr uint64_t MASK_OPCODE = 0x7f;
// Adds bits 14-12 to the opcode. It is the full mask for loads, stores, branches and immediate
// arithmetic, in which the remaining bits are registers and immediate. Pseudo-instruction rows
// extend it with one of the field masks below.
constexpr uint64_t MASK_F3 = 0x707f;
// Adds bits 31-25 to MASK_F3. The word shifts slliw, srliw and sraiw use it too: their amount has
// five bits, so bit 25 belongs to the fixed part and has to be zero.
constexpr uint64_t MASK_R = 0xfe00707f;
// Adding this to a row's mask without RD in its match value requires rd = zero, as in the j row
// over jal. With RD(1) it requires ra. The field has the same position in compressed words, so the
// c.li hint row uses this mask as well.
constexpr uint64_t MASK_RD = 0xf80;
// Requires rs1 = zero when the match value leaves the field empty. That makes li out of addi, neg
// out of sub, and bgtz out of a blt whose first operand is zero.
constexpr uint64_t MASK_RS1 = 0xf8000;
// Used in two ways: to require rs2 = zero, as in beqz, sltz and the lr rows, and to fix the
// operation selector that RS2 places there, as in the fcvt and clz rows.
constexpr uint64_t MASK_RS2 = 0x1f00000;
// Covers bits 31-20, that is funct7 and rs2 together. With nothing placed there it requires a zero
// immediate, which turns addi into mv and addiw into sext.w. With IMM it pins one CSR, so that the
// frflags row answers only for CSR 1.
constexpr uint64_t MASK_IMM = 0xfff00000;
// These are the funct3 bits, named for their use in floating-point rows. Where an operation does
// not round, the field selects the instruction instead: fsgnj, fsgnjn and fsgnjx share funct5 0x04
// and hold 0, 1 and 2 here, so those rows must always include this mask.
constexpr uint64_t MASK_RM = 0x7000;
// Leaves no operand, so one exact 32-bit word matches, such as 0x00000013 for nop or 0x00000073
// for ecall. Bits 63-32 of the word passed in stay out of the comparison.
constexpr uint64_t MASK_ALL = 0xffffffff;
// Differs from MASK_R by leaving out bit 25, the top bit of a 6-bit amount. The word 0x42855513 is
// srai a0,a0,40: the amount sets bit 25, yet masking gives 0x40005013, the srai match value.
// MASK_R would keep that bit and reject every amount from 32 up.
constexpr uint64_t MASK_SHIFT64 = 0xfc00707f;  // funct6: a 6-bit shift amount
// MASK_R without funct3, because those three bits are an operand in instructions that round. Rows
// for one fixed mode or for an operation chosen by funct3 add MASK_RM.
constexpr uint64_t MASK_FP = 0xfe00007f;       // funct7 and opcode; rm free
// Checks bits 26-25 and the opcode alone. Anything wider would test part of the third source
// register and lose the instructions that use certain registers there.
constexpr uint64_t MASK_FUSED = 0x0600007f;    // format and opcode; rm free
// Has the same value as MASK_R, but the top seven bits are funct5 with the acquire and release
// flags. Load-reserved takes no second source, so its rows add MASK_RS2 and a word with a nonzero
// rs2 matches none of them.
constexpr uint64_t MASK_AMO = 0xfe00707f;
// Bits 15-13 and 1-0 identify most compressed instructions. Several share such a pair, for example
// c.lui and c.addi16sp on C(1, 3), and they are told apart by the match functions, not by the
// mask.
constexpr uint64_t MASK_C = 0xe003;
// Fixes the whole halfword, for words such as 0x8082 (ret) and 0x9002 (ebreak). As with the other
// compressed masks, bits above 15 are ignored, so a 32-bit fetch still matches when its upper half
// belongs to the next instruction.
constexpr uint64_t MASK_C16 = 0xffff;
// Bit 12 is left out because it is the top bit of the shift amount or immediate. Bits 11-10 then
// pick the instruction: 0x8001 is c.srli, 0x8401 c.srai and 0x8801 c.andi. The fourth value,
// 0x8c01, opens the register-register group, which needs the wider mask below.
constexpr uint64_t MASK_C_SHIFT = 0xec03;  // funct3, bits 11-10 and the quadrant
// Covers bits 15-10, 6-5 and 1-0. Bits 6-5 choose the operation, 0x8c01 sub, 0x8c21 xor, 0x8c41
// or, 0x8c61 and, while bit 12 switches to the word forms, 0x9c01 subw and 0x9c21 addw.
constexpr uint64_t MASK_C_ARITH = 0xfc63;  // the register-register group of quadrant 1
// Since bits 6-2 are tested, the jumps are separated from c.mv and c.add, which have a nonzero
// register there. The sext.w row borrows the mask: in c.addiw the same bits are the immediate, so
// it matches exactly when the immediate is zero.
constexpr uint64_t MASK_C_JR = 0xf07f;     // bit 12 and rs2 = 0
// Bit 12 tells c.mv (0x8002) from c.add (0x9002). The mask does not look at the second register,
// so these rows depend on a match function that refuses zero there; with a plain match they would
// also accept the c.jr and c.jalr words.
constexpr uint64_t MASK_C_MV = 0xf003;

// Marks a second spelling of an instruction that has another row. Such a row has to stand above
// the unflagged one, since both accept its words: 0x00000013 gives nop with the alias rows and
// addi without them.
constexpr uint64_t ALIAS = RISCV_INSN_ALIAS;
// Set on jumps that keep no return address: j, jr, ret and their compressed forms. The 32-bit rows
// that carry it require rd = zero and come before the general jal and jalr rows, which are flagged
// JSR.
constexpr uint64_t BR = RISCV_INSN_BRANCH;
// Set on each two-way branch, the zero-comparing aliases included, so both spellings of one word
// carry the same kind of flag.
constexpr uint64_t CBR = RISCV_INSN_CONDBRANCH;
// Set on the jumps that write a return address. The compressed ones do so implicitly in ra, which
// is why c.jal and c.jalr print no link register.
constexpr uint64_t JSR = RISCV_INSN_JSR;
// Appears twice in a macro row, once in the flags and once in the mask column. In the mask column
// it is no bit pattern to compare with; this works because those rows use riscv_match_none, which
// reads neither column.
constexpr uint64_t MACRO = RISCV_INSN_MACRO;
// A data reference of 1, 2, 4, 8 or 16 bytes.
constexpr uint64_t DREF(unsigned bytes) {
  // Counting starts at 1 so that a size field of zero is left to rows without a data reference.
  unsigned code = 1;
  while ((1u << (code - 1)) < bytes) ++code;
  // The code is one more than the base-2 logarithm of the size: for 8 bytes the loop passes 1, 2
  // and 4 and stops with code 4, and for 16 bytes it stops with 5. A size that is no power of two
  // is rounded up, so 3 would get the code of 4. The code is widened before the shift so that the
  // field is built in 64 bits.
  return RISCV_INSN_DREF | uint64_t{code} << RISCV_INSN_DATA_SIZE_SHIFT;
}

// Short names for the class column, which states the extension a row needs. The match functions
// never look at it, so a word can match a row whose extension the target lacks; whoever searches
// the table has to compare the class separately.
constexpr riscv_insn_class I = RISCV_CLASS_I, M = RISCV_CLASS_M, A = RISCV_CLASS_A;
// The doubled letters avoid a clash in this namespace, where D and Q are already format numbers
// and C is the function that builds compressed match values. Writing D in the class column would
// name the format constant, not the extension.
constexpr riscv_insn_class F = RISCV_CLASS_F, DD = RISCV_CLASS_D, QQ = RISCV_CLASS_Q, CC = RISCV_CLASS_C;
// A row has room for one class, so an instruction that needs two extensions at once gets a
// combined value. The compressed loads and stores of floating-point registers use these.
constexpr riscv_insn_class FC = RISCV_CLASS_F_AND_C, DC = RISCV_CLASS_D_AND_C;
// The general CSR rows and the counter reads require CSR. The rows for the floating-point flags,
// rounding mode and fcsr are classed F instead, though they are the same csrrs, csrrw and csrrwi
// encodings.
constexpr riscv_insn_class CSR = RISCV_CLASS_ZICSR, FENCEI = RISCV_CLASS_ZIFENCEI;
// The classes also cover pseudo-instructions of their extension: zext.w is an alias of add.uw with
// rs2 = zero and is therefore classed ZBA like add.uw.
constexpr riscv_insn_class ZBA = RISCV_CLASS_ZBA, ZBB = RISCV_CLASS_ZBB, ZBC = RISCV_CLASS_ZBC;

// For rows that match and mask describe completely. The names from here down to srxi_c only
// shorten the match column; a row needs one of the others when its condition is an inequality, or
// an equality between two fields, which a mask cannot express.
constexpr riscv_match_fn plain = riscv_match_plain;
// Used by the macro rows, which exist so that the assembler can find a name and its operands.
// Their match value is 0, and this function keeps them from ever answering for a word.
constexpr riscv_match_fn none = riscv_match_none;
// Used by fmv, fneg and fabs in each format, all of them sign-injection instructions with one
// register given twice.
constexpr riscv_match_fn same_rs1_rs2 = riscv_match_same_rs1_rs2;
// Guards compressed rows where rd = zero is a hint, another instruction or reserved. With rd =
// zero, the lw, c.lwsp, ld and c.ldsp rows all decline, and no later row takes the reserved word.
constexpr riscv_match_fn rd_not_zero = riscv_match_rd_not_zero;
// Shared by the mv and add rows, since both need two nonzero registers and differ only in bit 12,
// which the mask already checks.
constexpr riscv_match_fn c_add = riscv_match_c_add_form;
// Stands on the second c.mv and c.add rows, below the stricter ones. By then only words with rd =
// zero are left for it, and the plain-named mv and add are not offered for those.
constexpr riscv_match_fn c_add_hint = riscv_match_c_add_hint_form;
// Serves the c.nop row, which prints the immediate. The row for a bare nop comes before it and
// takes the one word with a zero immediate.
constexpr riscv_match_fn c_nop = riscv_match_c_nop_form;
// Tells the stack adjustment from c.lui, which has the same funct3 and quadrant; rd = sp decides.
constexpr riscv_match_fn c_addi16sp = riscv_match_c_addi16sp_form;
// Used by the lui and first c.lui rows, for words that really load a register.
constexpr riscv_match_fn c_lui = riscv_match_c_lui_form;
// Used by the second c.lui row, which picks up the words with rd = zero that the rows above
// refuse.
constexpr riscv_match_fn c_lui_hint = riscv_match_c_lui_hint_form;
// Both spellings of the instruction use it, so a word with a zero immediate falls through both
// rows.
constexpr riscv_match_fn c_addi4spn = riscv_match_c_addi4spn_form;
// Used by the second c.slli row only, where it adds the rd = zero hints to what the rows above
// accept.
constexpr riscv_match_fn c_slli = riscv_match_c_slli_form;
// Used by slli and the first c.slli row, which want a real destination and a real amount.
constexpr riscv_match_fn slli_c = riscv_match_slli_compressible;
// Used for c.srli64 and c.srai64 as well as c.slli64, because all three keep the amount in the
// same bits.
constexpr riscv_match_fn c_slli64 = riscv_match_c_slli64_form;
// Used by the compressed srli and srai rows in both spellings. No register test is needed there:
// the 3-bit register field can only name x8 to x15, never zero.
constexpr riscv_match_fn srxi_c = riscv_match_srxi_compressible;

// Works on 32-bit and compressed words alike, since both keep a full rd in bits 11-7. It must not
// be applied to compressed forms with 3-bit registers, where these bits mean something else.
uint32_t rd_of(uint64_t word) { return (word >> 7) & 0x1f; }
// Valid for 32-bit words only; in a compressed word bits 19-15 reach into the following halfword.
uint32_t rs1_of(uint64_t word) { return (word >> 15) & 0x1f; }
// Also for 32-bit words only. The compressed second source has its own reader below.
uint32_t rs2_of(uint64_t word) { return (word >> 20) & 0x1f; }
// Reads bits 6-2, where compressed words keep a full second source register. In 0x852e, which is
// c.mv a0,a1, it yields 11 while rd_of yields 10.
uint32_t c_rs2_of(uint64_t word) { return (word >> 2) & 0x1f; }
// The 6-bit CI immediate (bit 12 and bits 6-2), as the shift amount or the raw immediate field.
uint32_t c_imm_field(uint64_t word) { return ((word >> 7) & 0x20) | ((word >> 2) & 0x1f); }
// XOR leaves a 1 wherever the word differs from the match value, and the mask then drops the
// operand bits. For 0x00b50533 (add a0,a0,a1) against 0x33 the XOR is 0x00b50500, and MASK_R
// reduces it to 0. Match bits outside the mask are ignored, and a mask of 0 would accept every
// word.
bool fixed_bits_match(const riscv_opcode_entry& entry, uint64_t word) { return ((word ^ entry.match) & entry.mask) == 0; }

}  // namespace

// Tests bits and nothing else. Rows such as c.jal (width 32) and sext.w or addiw (width 64) share
// C(1, 1), so on bits alone a c.jal word may fit either; only the width column separates them, and
// the search has to check it before it trusts a match.
bool riscv_match_plain(const riscv_opcode_entry& e, uint64_t w) { return fixed_bits_match(e, w); }
// Ignores both arguments, so it is valid for rows whose match and mask columns hold no encoding.
bool riscv_match_none(const riscv_opcode_entry&, uint64_t) { return false; }
// The fixed bits are tested first, here and in the functions below, because the register fields
// mean what the second test assumes only once the instruction is known.
bool riscv_match_same_rs1_rs2(const riscv_opcode_entry& e, uint64_t w) {
  // The word 0x20b58553 has register 11 in both source fields, so it becomes fmv.s fa0,fa1. With
  // 12 as the second source, 0x20c58553, the test fails and the fsgnj.s row that follows takes the
  // word.
  return fixed_bits_match(e, w) && rs1_of(w) == rs2_of(w);
}
bool riscv_match_rd_not_zero(const riscv_opcode_entry& e, uint64_t w) { return fixed_bits_match(e, w) && rd_of(w) != 0; }
// Decides between four uses of the same code space: a zero second register means a jump or ebreak,
// and a zero rd with a nonzero second register means a hint.
bool riscv_match_c_add_form(const riscv_opcode_entry& e, uint64_t w) {
  // In 0x9532 rd is 10 and the second register 12, so this is add a0,a0,a2. In 0x9502 the second
  // register is 0 and the word is left to jalr a0. Dropping either test would give such words to
  // mv or add.
  return fixed_bits_match(e, w) && rd_of(w) != 0 && c_rs2_of(w) != 0;
}
// The same condition without the rd test. It is therefore true for everything
// riscv_match_c_add_form accepts, and placing its rows first would hide the stricter c.mv and
// c.add rows.
bool riscv_match_c_add_hint_form(const riscv_opcode_entry& e, uint64_t w) {
  // 0x9006 has rd = 0 and second register 1: the stricter test fails and this one accepts, so the
  // word prints as c.add with zero as its destination. The bare word 0x8002 fails here too and
  // matches no row.
  return fixed_bits_match(e, w) && c_rs2_of(w) != 0;
}
// A zero rd is the whole difference from c.addi. 0x0005 has rd = 0 and immediate 1 and prints as
// c.nop 1; when alias rows are passed over, the c.addi row accepts the same word, because it uses
// the plain match.
bool riscv_match_c_nop_form(const riscv_opcode_entry& e, uint64_t w) { return fixed_bits_match(e, w) && rd_of(w) == 0; }
// Compares rd with 2, the number of sp. The c.lui tests exclude the same number, so no word can
// satisfy both groups and their order in the table is free.
bool riscv_match_c_addi16sp_form(const riscv_opcode_entry& e, uint64_t w) {
  // In 0x6141 bits 11-7 are 2, so the word is addi sp,sp,16 and not a lui of sp. The immediate
  // bits are also arranged differently in the two instructions, so a wrong choice here would print
  // a wrong number as well.
  return fixed_bits_match(e, w) && rd_of(w) == 2;
}
// Three conditions narrow C(1, 3) down to a useful lui: rd = zero is a hint, rd = 2 is the stack
// adjustment, and a zero immediate is reserved.
bool riscv_match_c_lui_form(const riscv_opcode_entry& e, uint64_t w) {
  // 0x6505 passes with rd 10 and immediate field 1, which is lui a0,0x1. 0x6501 has a zero
  // immediate; it is refused here and by the hint test, so no row matches it.
  return fixed_bits_match(e, w) && rd_of(w) != 0 && rd_of(w) != 2 && c_imm_field(w) != 0;
}
// Leaves out only the rd = zero test of riscv_match_c_lui_form. The exclusions of sp and of a zero
// immediate must stay, as they separate other encodings and not hints.
bool riscv_match_c_lui_hint_form(const riscv_opcode_entry& e, uint64_t w) {
  // 0x6005 has rd = 0 and immediate field 1, so it gets past the lui rows and is accepted here as
  // a c.lui hint.
  return fixed_bits_match(e, w) && rd_of(w) != 2 && c_imm_field(w) != 0;
}
// A zero immediate is no valid c.addi4spn. The all-zero halfword has these fixed bits too, but the
// unimp rows at the top of the table take it first.
bool riscv_match_c_addi4spn_form(const riscv_opcode_entry& e, uint64_t w) {
  // Bits 12-5 hold the eight immediate bits in a scrambled order, which does not matter for a test
  // against zero. 0x0808, addi a0,sp,16, gives 0x40 and passes, while 0x0008 gives 0 and matches
  // no row.
  return fixed_bits_match(e, w) && ((w >> 5) & 0xff) != 0;
}
// Accepts any rd. 0x0006 shifts register zero by 1: the stricter rows refuse it and it prints as
// c.slli. Together with riscv_match_c_slli64_form this covers every word with the c.slli fixed
// bits, as one needs a nonzero amount and the other a zero one.
bool riscv_match_c_slli_form(const riscv_opcode_entry& e, uint64_t w) { return fixed_bits_match(e, w) && c_imm_field(w) != 0; }
// Stricter than riscv_match_c_slli_form by the rd test, so its rows must come first to have any
// effect.
bool riscv_match_slli_compressible(const riscv_opcode_entry& e, uint64_t w) {
  // c_imm_field moves bit 12 down by seven to bit 5 and joins bits 6-2 below it. 0x050e gives rd
  // 10 and amount 3, and 0x1502 gives amount 32 from bit 12 alone. Testing only bits 6-2 would
  // take the second word for a zero amount.
  return fixed_bits_match(e, w) && rd_of(w) != 0 && c_imm_field(w) != 0;
}
// A zero amount has its own name with the suffix 64 and prints no amount. 0x0502 is c.slli64 a0.
// The rows using it may stand before or after the ordinary shifts, because no word passes both
// tests.
bool riscv_match_c_slli64_form(const riscv_opcode_entry& e, uint64_t w) { return fixed_bits_match(e, w) && c_imm_field(w) == 0; }
// Applied to the right shifts of quadrant 1, whose amount occupies the same bits as in c.slli, so
// c_imm_field serves here unchanged.
bool riscv_match_srxi_compressible(const riscv_opcode_entry& e, uint64_t w) {
  // 0x8105 has amount 1 and is srli a0,a0,1. 0x8101 has amount 0, so both the srli and c.srli rows
  // refuse it and the c.srli64 row takes it.
  return fixed_bits_match(e, w) && c_imm_field(w) != 0;
}

// Argument characters: d s t rd/rs1/rs2, D S T R the floating-point rd/rs1/rs2/rs3 (U: rs1 printed for rs2 too),
// j o q u the I, I (offset), S and U immediates, a p the jump and branch targets, > < shift amounts, E a CSR,
// Z its 5-bit immediate, m a rounding mode, P Q fence sets; C and a second character a compressed field.
const riscv_opcode_entry riscv_opcode_table[] = {
    // ---- Compressed, quadrant 0
    {"unimp", 0, CC, "", 0x0000, MASK_C16, plain, ALIAS},
    {"c.unimp", 0, CC, "", 0x0000, MASK_C16, plain, 0},
    {"addi", 0, CC, "Ct,Cc,CK", C(0, 0), MASK_C, c_addi4spn, ALIAS},
    {"c.addi4spn", 0, CC, "Ct,Cc,CK", C(0, 0), MASK_C, c_addi4spn, 0},
    {"fld", 0, DC, "CD,Cl(Cs)", C(0, 1), MASK_C, plain, ALIAS | DREF(8)},
    {"c.fld", 0, DC, "CD,Cl(Cs)", C(0, 1), MASK_C, plain, DREF(8)},
    {"lw", 0, CC, "Ct,Ck(Cs)", C(0, 2), MASK_C, plain, ALIAS | DREF(4)},
    {"c.lw", 0, CC, "Ct,Ck(Cs)", C(0, 2), MASK_C, plain, DREF(4)},
    {"ld", 64, CC, "Ct,Cl(Cs)", C(0, 3), MASK_C, plain, ALIAS | DREF(8)},
    {"c.ld", 64, CC, "Ct,Cl(Cs)", C(0, 3), MASK_C, plain, DREF(8)},
    {"flw", 32, FC, "CD,Ck(Cs)", C(0, 3), MASK_C, plain, ALIAS | DREF(4)},
    {"c.flw", 32, FC, "CD,Ck(Cs)", C(0, 3), MASK_C, plain, DREF(4)},
    {"fsd", 0, DC, "CD,Cl(Cs)", C(0, 5), MASK_C, plain, ALIAS | DREF(8)},
    {"c.fsd", 0, DC, "CD,Cl(Cs)", C(0, 5), MASK_C, plain, DREF(8)},
    {"sw", 0, CC, "Ct,Ck(Cs)", C(0, 6), MASK_C, plain, ALIAS | DREF(4)},
    {"c.sw", 0, CC, "Ct,Ck(Cs)", C(0, 6), MASK_C, plain, DREF(4)},
    {"sd", 64, CC, "Ct,Cl(Cs)", C(0, 7), MASK_C, plain, ALIAS | DREF(8)},
    {"c.sd", 64, CC, "Ct,Cl(Cs)", C(0, 7), MASK_C, plain, DREF(8)},
    {"fsw", 32, FC, "CD,Ck(Cs)", C(0, 7), MASK_C, plain, ALIAS | DREF(4)},
    {"c.fsw", 32, FC, "CD,Ck(Cs)", C(0, 7), MASK_C, plain, DREF(4)},

    // ---- Compressed, quadrant 1
    // c.nop and its hints are c.addi with rd = zero: canonically they print as c.addi.
    {"nop", 0, CC, "", C(1, 0), MASK_C16, plain, ALIAS},
    {"addi", 0, CC, "d,CU,Cj", C(1, 0), MASK_C, rd_not_zero, ALIAS},
    {"c.nop", 0, CC, "Cj", C(1, 0), MASK_C, c_nop, ALIAS},
    {"c.addi", 0, CC, "d,Cj", C(1, 0), MASK_C, plain, 0},
    {"jal", 32, CC, "Ca", C(1, 1), MASK_C, plain, ALIAS | JSR},
    {"c.jal", 32, CC, "Ca", C(1, 1), MASK_C, plain, JSR},
    {"sext.w", 64, CC, "d,CU", C(1, 1), MASK_C_JR, rd_not_zero, ALIAS},
    {"addiw", 64, CC, "d,CU,Cj", C(1, 1), MASK_C, rd_not_zero, ALIAS},
    {"c.addiw", 64, CC, "d,Cj", C(1, 1), MASK_C, rd_not_zero, 0},
    {"li", 0, CC, "d,Cj", C(1, 2), MASK_C, rd_not_zero, ALIAS},
    {"c.li", 0, CC, "d,Cj", C(1, 2), MASK_C, rd_not_zero, 0},
    {"c.li", 0, CC, "d,Cj", C(1, 2), MASK_C | MASK_RD, plain, 0},  // the hint with rd = zero
    {"addi", 0, CC, "Cc,Cc,CL", C(1, 3), MASK_C, c_addi16sp, ALIAS},
    {"c.addi16sp", 0, CC, "Cc,CL", C(1, 3), MASK_C, c_addi16sp, 0},
    {"lui", 0, CC, "d,Cu", C(1, 3), MASK_C, c_lui, ALIAS},
    {"c.lui", 0, CC, "d,Cu", C(1, 3), MASK_C, c_lui, 0},
    {"c.lui", 0, CC, "d,Cu", C(1, 3), MASK_C, c_lui_hint, 0},
    {"srli", 0, CC, "Cs,Cw,C>", C(1, 4), MASK_C_SHIFT, srxi_c, ALIAS},
    {"c.srli", 0, CC, "Cs,C>", C(1, 4), MASK_C_SHIFT, srxi_c, 0},
    {"c.srli64", 0, CC, "Cs", C(1, 4), MASK_C_SHIFT, c_slli64, 0},
    {"srai", 0, CC, "Cs,Cw,C>", C(1, 4) | 0x0400, MASK_C_SHIFT, srxi_c, ALIAS},
    {"c.srai", 0, CC, "Cs,C>", C(1, 4) | 0x0400, MASK_C_SHIFT, srxi_c, 0},
    {"c.srai64", 0, CC, "Cs", C(1, 4) | 0x0400, MASK_C_SHIFT, c_slli64, 0},
    {"andi", 0, CC, "Cs,Cw,Co", C(1, 4) | 0x0800, MASK_C_SHIFT, plain, ALIAS},
    {"c.andi", 0, CC, "Cs,Co", C(1, 4) | 0x0800, MASK_C_SHIFT, plain, 0},
    {"sub", 0, CC, "Cs,Cw,Ct", 0x8c01, MASK_C_ARITH, plain, ALIAS},
    {"c.sub", 0, CC, "Cs,Ct", 0x8c01, MASK_C_ARITH, plain, 0},
    {"xor", 0, CC, "Cs,Cw,Ct", 0x8c21, MASK_C_ARITH, plain, ALIAS},
    {"c.xor", 0, CC, "Cs,Ct", 0x8c21, MASK_C_ARITH, plain, 0},
    {"or", 0, CC, "Cs,Cw,Ct", 0x8c41, MASK_C_ARITH, plain, ALIAS},
    {"c.or", 0, CC, "Cs,Ct", 0x8c41, MASK_C_ARITH, plain, 0},
    {"and", 0, CC, "Cs,Cw,Ct", 0x8c61, MASK_C_ARITH, plain, ALIAS},
    {"c.and", 0, CC, "Cs,Ct", 0x8c61, MASK_C_ARITH, plain, 0},
    {"subw", 64, CC, "Cs,Cw,Ct", 0x9c01, MASK_C_ARITH, plain, ALIAS},
    {"c.subw", 64, CC, "Cs,Ct", 0x9c01, MASK_C_ARITH, plain, 0},
    {"addw", 64, CC, "Cs,Cw,Ct", 0x9c21, MASK_C_ARITH, plain, ALIAS},
    {"c.addw", 64, CC, "Cs,Ct", 0x9c21, MASK_C_ARITH, plain, 0},
    {"j", 0, CC, "Ca", C(1, 5), MASK_C, plain, ALIAS | BR},
    {"c.j", 0, CC, "Ca", C(1, 5), MASK_C, plain, BR},
    {"beqz", 0, CC, "Cs,Cp", C(1, 6), MASK_C, plain, ALIAS | CBR},
    {"c.beqz", 0, CC, "Cs,Cp", C(1, 6), MASK_C, plain, CBR},
    {"bnez", 0, CC, "Cs,Cp", C(1, 7), MASK_C, plain, ALIAS | CBR},
    {"c.bnez", 0, CC, "Cs,Cp", C(1, 7), MASK_C, plain, CBR},

    // ---- Compressed, quadrant 2
    {"slli", 0, CC, "d,CU,C>", C(2, 0), MASK_C, slli_c, ALIAS},
    {"c.slli", 0, CC, "d,C>", C(2, 0), MASK_C, slli_c, 0},
    {"c.slli", 0, CC, "d,C>", C(2, 0), MASK_C, c_slli, 0},
    {"c.slli64", 0, CC, "d", C(2, 0), MASK_C, c_slli64, 0},
    {"fld", 0, DC, "D,Cn(Cc)", C(2, 1), MASK_C, plain, ALIAS | DREF(8)},
    {"c.fldsp", 0, DC, "D,Cn(Cc)", C(2, 1), MASK_C, plain, DREF(8)},
    {"lw", 0, CC, "d,Cm(Cc)", C(2, 2), MASK_C, rd_not_zero, ALIAS | DREF(4)},
    {"c.lwsp", 0, CC, "d,Cm(Cc)", C(2, 2), MASK_C, rd_not_zero, DREF(4)},
    {"ld", 64, CC, "d,Cn(Cc)", C(2, 3), MASK_C, rd_not_zero, ALIAS | DREF(8)},
    {"c.ldsp", 64, CC, "d,Cn(Cc)", C(2, 3), MASK_C, rd_not_zero, DREF(8)},
    {"flw", 32, FC, "D,Cm(Cc)", C(2, 3), MASK_C, plain, ALIAS | DREF(4)},
    {"c.flwsp", 32, FC, "D,Cm(Cc)", C(2, 3), MASK_C, plain, DREF(4)},
    {"ret", 0, CC, "", 0x8082, MASK_C16, plain, ALIAS | BR},
    {"jr", 0, CC, "d", C(2, 4), MASK_C_JR, rd_not_zero, ALIAS | BR},
    {"c.jr", 0, CC, "d", C(2, 4), MASK_C_JR, rd_not_zero, BR},
    {"mv", 0, CC, "d,CV", C(2, 4), MASK_C_MV, c_add, ALIAS},
    {"c.mv", 0, CC, "d,CV", C(2, 4), MASK_C_MV, c_add, 0},
    {"c.mv", 0, CC, "d,CV", C(2, 4), MASK_C_MV, c_add_hint, 0},
    {"ebreak", 0, CC, "", 0x9002, MASK_C16, plain, ALIAS},
    {"c.ebreak", 0, CC, "", 0x9002, MASK_C16, plain, 0},
    {"jalr", 0, CC, "d", 0x9002, MASK_C_JR, rd_not_zero, ALIAS | JSR},
    {"c.jalr", 0, CC, "d", 0x9002, MASK_C_JR, rd_not_zero, JSR},
    {"add", 0, CC, "d,CU,CV", 0x9002, MASK_C_MV, c_add, ALIAS},
    {"c.add", 0, CC, "d,CV", 0x9002, MASK_C_MV, c_add, 0},
    {"c.add", 0, CC, "d,CV", 0x9002, MASK_C_MV, c_add_hint, 0},
    {"fsd", 0, DC, "CT,CN(Cc)", C(2, 5), MASK_C, plain, ALIAS | DREF(8)},
    {"c.fsdsp", 0, DC, "CT,CN(Cc)", C(2, 5), MASK_C, plain, DREF(8)},
    {"sw", 0, CC, "CV,CM(Cc)", C(2, 6), MASK_C, plain, ALIAS | DREF(4)},
    {"c.swsp", 0, CC, "CV,CM(Cc)", C(2, 6), MASK_C, plain, DREF(4)},
    {"sd", 64, CC, "CV,CN(Cc)", C(2, 7), MASK_C, plain, ALIAS | DREF(8)},
    {"c.sdsp", 64, CC, "CV,CN(Cc)", C(2, 7), MASK_C, plain, DREF(8)},
    {"fsw", 32, FC, "CT,CM(Cc)", C(2, 7), MASK_C, plain, ALIAS | DREF(4)},
    {"c.fswsp", 32, FC, "CT,CM(Cc)", C(2, 7), MASK_C, plain, DREF(4)},

    // ---- Upper immediates and jumps
    {"lui", 0, I, "d,u", LUI, MASK_OPCODE, plain, 0},
    {"auipc", 0, I, "d,u", AUIPC, MASK_OPCODE, plain, 0},
    {"j", 0, I, "a", JAL, MASK_OPCODE | MASK_RD, plain, ALIAS | BR},
    {"jal", 0, I, "a", JAL | RD(1), MASK_OPCODE | MASK_RD, plain, ALIAS | JSR},
    {"jal", 0, I, "d,a", JAL, MASK_OPCODE, plain, JSR},
    {"ret", 0, I, "", F3(JALR, 0) | RS1(1), MASK_ALL, plain, ALIAS | BR},
    {"jr", 0, I, "s", F3(JALR, 0), MASK_F3 | MASK_RD | MASK_IMM, plain, ALIAS | BR},
    {"jr", 0, I, "o(s)", F3(JALR, 0), MASK_F3 | MASK_RD, plain, ALIAS | BR},
    {"jalr", 0, I, "s", F3(JALR, 0) | RD(1), MASK_F3 | MASK_RD | MASK_IMM, plain, ALIAS | JSR},
    {"jalr", 0, I, "o(s)", F3(JALR, 0) | RD(1), MASK_F3 | MASK_RD, plain, ALIAS | JSR},
    {"jalr", 0, I, "d,o(s)", F3(JALR, 0), MASK_F3, plain, JSR},

    // ---- Branches
    {"beqz", 0, I, "s,p", F3(BRANCH, 0), MASK_F3 | MASK_RS2, plain, ALIAS | CBR},
    {"beq", 0, I, "s,t,p", F3(BRANCH, 0), MASK_F3, plain, CBR},
    {"bnez", 0, I, "s,p", F3(BRANCH, 1), MASK_F3 | MASK_RS2, plain, ALIAS | CBR},
    {"bne", 0, I, "s,t,p", F3(BRANCH, 1), MASK_F3, plain, CBR},
    {"bltz", 0, I, "s,p", F3(BRANCH, 4), MASK_F3 | MASK_RS2, plain, ALIAS | CBR},
    {"bgtz", 0, I, "t,p", F3(BRANCH, 4), MASK_F3 | MASK_RS1, plain, ALIAS | CBR},
    {"blt", 0, I, "s,t,p", F3(BRANCH, 4), MASK_F3, plain, CBR},
    {"bgez", 0, I, "s,p", F3(BRANCH, 5), MASK_F3 | MASK_RS2, plain, ALIAS | CBR},
    {"blez", 0, I, "t,p", F3(BRANCH, 5), MASK_F3 | MASK_RS1, plain, ALIAS | CBR},
    {"bge", 0, I, "s,t,p", F3(BRANCH, 5), MASK_F3, plain, CBR},
    {"bltu", 0, I, "s,t,p", F3(BRANCH, 6), MASK_F3, plain, CBR},
    {"bgeu", 0, I, "s,t,p", F3(BRANCH, 7), MASK_F3, plain, CBR},

    // ---- Loads and stores
    {"lb", 0, I, "d,o(s)", F3(LOAD, 0), MASK_F3, plain, DREF(1)},
    {"lh", 0, I, "d,o(s)", F3(LOAD, 1), MASK_F3, plain, DREF(2)},
    {"lw", 0, I, "d,o(s)", F3(LOAD, 2), MASK_F3, plain, DREF(4)},
    {"ld", 64, I, "d,o(s)", F3(LOAD, 3), MASK_F3, plain, DREF(8)},
    {"lbu", 0, I, "d,o(s)", F3(LOAD, 4), MASK_F3, plain, DREF(1)},
    {"lhu", 0, I, "d,o(s)", F3(LOAD, 5), MASK_F3, plain, DREF(2)},
    {"lwu", 64, I, "d,o(s)", F3(LOAD, 6), MASK_F3, plain, DREF(4)},
    {"sb", 0, I, "t,q(s)", F3(STORE, 0), MASK_F3, plain, DREF(1)},
    {"sh", 0, I, "t,q(s)", F3(STORE, 1), MASK_F3, plain, DREF(2)},
    {"sw", 0, I, "t,q(s)", F3(STORE, 2), MASK_F3, plain, DREF(4)},
    {"sd", 64, I, "t,q(s)", F3(STORE, 3), MASK_F3, plain, DREF(8)},

    // ---- Memory ordering; the fence with every set in both halves is the plain "fence"
    {"fence", 0, I, "", F3(MISC_MEM, 0) | IMM(0x0ff), MASK_F3 | MASK_RD | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"fence.tso", 0, I, "", F3(MISC_MEM, 0) | IMM(0x833), MASK_F3 | MASK_RD | MASK_RS1 | MASK_IMM, plain, 0},
    {"fence", 0, I, "P,Q", F3(MISC_MEM, 0), MASK_F3 | MASK_RD | MASK_RS1 | 0xf0000000, plain, 0},
    {"fence.i", 0, FENCEI, "", F3(MISC_MEM, 1), MASK_F3 | MASK_RD | MASK_RS1 | MASK_IMM, plain, 0},

    // ---- Register-immediate arithmetic
    {"nop", 0, I, "", OP_IMM, MASK_ALL, plain, ALIAS},
    {"li", 0, I, "d,j", OP_IMM, MASK_F3 | MASK_RS1, plain, ALIAS},
    {"mv", 0, I, "d,s", OP_IMM, MASK_F3 | MASK_IMM, plain, ALIAS},
    {"addi", 0, I, "d,s,j", OP_IMM, MASK_F3, plain, 0},
    {"slli", 0, I, "d,s,>", F3(OP_IMM, 1), MASK_SHIFT64, plain, 0},
    {"slti", 0, I, "d,s,j", F3(OP_IMM, 2), MASK_F3, plain, 0},
    {"seqz", 0, I, "d,s", F3(OP_IMM, 3) | IMM(1), MASK_F3 | MASK_IMM, plain, ALIAS},
    {"sltiu", 0, I, "d,s,j", F3(OP_IMM, 3), MASK_F3, plain, 0},
    {"not", 0, I, "d,s", F3(OP_IMM, 4) | IMM(0xfff), MASK_F3 | MASK_IMM, plain, ALIAS},
    {"xori", 0, I, "d,s,j", F3(OP_IMM, 4), MASK_F3, plain, 0},
    {"srli", 0, I, "d,s,>", F3(OP_IMM, 5), MASK_SHIFT64, plain, 0},
    {"srai", 0, I, "d,s,>", F3(OP_IMM, 5) | 0x40000000, MASK_SHIFT64, plain, 0},
    {"ori", 0, I, "d,s,j", F3(OP_IMM, 6), MASK_F3, plain, 0},
    {"andi", 0, I, "d,s,j", F3(OP_IMM, 7), MASK_F3, plain, 0},
    {"sext.w", 64, I, "d,s", OP_IMM_32, MASK_F3 | MASK_IMM, plain, ALIAS},
    {"addiw", 64, I, "d,s,j", OP_IMM_32, MASK_F3, plain, 0},
    {"slliw", 64, I, "d,s,<", F3(OP_IMM_32, 1), MASK_R, plain, 0},
    {"srliw", 64, I, "d,s,<", F3(OP_IMM_32, 5), MASK_R, plain, 0},
    {"sraiw", 64, I, "d,s,<", F3(OP_IMM_32, 5) | 0x40000000, MASK_R, plain, 0},

    // ---- Register-register arithmetic
    {"add", 0, I, "d,s,t", R(OP, 0, 0x00), MASK_R, plain, 0},
    {"add", 0, I, "d,s,t,1", R(OP, 0, 0x00), MASK_R, plain, 0},  // the thread-pointer form of the assembler
    {"neg", 0, I, "d,t", R(OP, 0, 0x20), MASK_R | MASK_RS1, plain, ALIAS},
    {"sub", 0, I, "d,s,t", R(OP, 0, 0x20), MASK_R, plain, 0},
    {"sll", 0, I, "d,s,t", R(OP, 1, 0x00), MASK_R, plain, 0},
    {"sltz", 0, I, "d,s", R(OP, 2, 0x00), MASK_R | MASK_RS2, plain, ALIAS},
    {"sgtz", 0, I, "d,t", R(OP, 2, 0x00), MASK_R | MASK_RS1, plain, ALIAS},
    {"slt", 0, I, "d,s,t", R(OP, 2, 0x00), MASK_R, plain, 0},
    {"snez", 0, I, "d,t", R(OP, 3, 0x00), MASK_R | MASK_RS1, plain, ALIAS},
    {"sltu", 0, I, "d,s,t", R(OP, 3, 0x00), MASK_R, plain, 0},
    {"xor", 0, I, "d,s,t", R(OP, 4, 0x00), MASK_R, plain, 0},
    {"srl", 0, I, "d,s,t", R(OP, 5, 0x00), MASK_R, plain, 0},
    {"sra", 0, I, "d,s,t", R(OP, 5, 0x20), MASK_R, plain, 0},
    {"or", 0, I, "d,s,t", R(OP, 6, 0x00), MASK_R, plain, 0},
    {"and", 0, I, "d,s,t", R(OP, 7, 0x00), MASK_R, plain, 0},
    {"addw", 64, I, "d,s,t", R(OP_32, 0, 0x00), MASK_R, plain, 0},
    {"negw", 64, I, "d,t", R(OP_32, 0, 0x20), MASK_R | MASK_RS1, plain, ALIAS},
    {"subw", 64, I, "d,s,t", R(OP_32, 0, 0x20), MASK_R, plain, 0},
    {"sllw", 64, I, "d,s,t", R(OP_32, 1, 0x00), MASK_R, plain, 0},
    {"srlw", 64, I, "d,s,t", R(OP_32, 5, 0x00), MASK_R, plain, 0},
    {"sraw", 64, I, "d,s,t", R(OP_32, 5, 0x20), MASK_R, plain, 0},

    // ---- Multiplication and division
    {"mul", 0, M, "d,s,t", R(OP, 0, 0x01), MASK_R, plain, 0},
    {"mulh", 0, M, "d,s,t", R(OP, 1, 0x01), MASK_R, plain, 0},
    {"mulhsu", 0, M, "d,s,t", R(OP, 2, 0x01), MASK_R, plain, 0},
    {"mulhu", 0, M, "d,s,t", R(OP, 3, 0x01), MASK_R, plain, 0},
    {"div", 0, M, "d,s,t", R(OP, 4, 0x01), MASK_R, plain, 0},
    {"divu", 0, M, "d,s,t", R(OP, 5, 0x01), MASK_R, plain, 0},
    {"rem", 0, M, "d,s,t", R(OP, 6, 0x01), MASK_R, plain, 0},
    {"remu", 0, M, "d,s,t", R(OP, 7, 0x01), MASK_R, plain, 0},
    {"mulw", 64, M, "d,s,t", R(OP_32, 0, 0x01), MASK_R, plain, 0},
    {"divw", 64, M, "d,s,t", R(OP_32, 4, 0x01), MASK_R, plain, 0},
    {"divuw", 64, M, "d,s,t", R(OP_32, 5, 0x01), MASK_R, plain, 0},
    {"remw", 64, M, "d,s,t", R(OP_32, 6, 0x01), MASK_R, plain, 0},
    {"remuw", 64, M, "d,s,t", R(OP_32, 7, 0x01), MASK_R, plain, 0},

    // ---- Atomics: load-reserved, store-conditional and the memory operations, in four orderings each
    {"lr.w", 0, A, "d,0(s)", AMO_OP(0x02, W, ORDER_NONE), MASK_AMO | MASK_RS2, plain, DREF(4)},
    {"lr.w.aq", 0, A, "d,0(s)", AMO_OP(0x02, W, ORDER_AQ), MASK_AMO | MASK_RS2, plain, DREF(4)},
    {"lr.w.rl", 0, A, "d,0(s)", AMO_OP(0x02, W, ORDER_RL), MASK_AMO | MASK_RS2, plain, DREF(4)},
    {"lr.w.aqrl", 0, A, "d,0(s)", AMO_OP(0x02, W, ORDER_AQRL), MASK_AMO | MASK_RS2, plain, DREF(4)},
    {"sc.w", 0, A, "d,t,0(s)", AMO_OP(0x03, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"sc.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x03, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"sc.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x03, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"sc.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x03, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"amoswap.w", 0, A, "d,t,0(s)", AMO_OP(0x01, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"amoswap.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x01, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"amoswap.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x01, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"amoswap.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x01, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"amoadd.w", 0, A, "d,t,0(s)", AMO_OP(0x00, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"amoadd.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x00, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"amoadd.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x00, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"amoadd.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x00, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"amoxor.w", 0, A, "d,t,0(s)", AMO_OP(0x04, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"amoxor.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x04, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"amoxor.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x04, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"amoxor.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x04, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"amoand.w", 0, A, "d,t,0(s)", AMO_OP(0x0c, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"amoand.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x0c, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"amoand.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x0c, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"amoand.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x0c, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"amoor.w", 0, A, "d,t,0(s)", AMO_OP(0x08, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"amoor.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x08, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"amoor.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x08, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"amoor.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x08, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"amomin.w", 0, A, "d,t,0(s)", AMO_OP(0x10, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"amomin.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x10, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"amomin.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x10, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"amomin.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x10, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"amomax.w", 0, A, "d,t,0(s)", AMO_OP(0x14, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"amomax.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x14, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"amomax.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x14, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"amomax.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x14, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"amominu.w", 0, A, "d,t,0(s)", AMO_OP(0x18, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"amominu.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x18, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"amominu.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x18, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"amominu.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x18, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"amomaxu.w", 0, A, "d,t,0(s)", AMO_OP(0x1c, W, ORDER_NONE), MASK_AMO, plain, DREF(4)},
    {"amomaxu.w.aq", 0, A, "d,t,0(s)", AMO_OP(0x1c, W, ORDER_AQ), MASK_AMO, plain, DREF(4)},
    {"amomaxu.w.rl", 0, A, "d,t,0(s)", AMO_OP(0x1c, W, ORDER_RL), MASK_AMO, plain, DREF(4)},
    {"amomaxu.w.aqrl", 0, A, "d,t,0(s)", AMO_OP(0x1c, W, ORDER_AQRL), MASK_AMO, plain, DREF(4)},
    {"lr.d", 64, A, "d,0(s)", AMO_OP(0x02, DW, ORDER_NONE), MASK_AMO | MASK_RS2, plain, DREF(8)},
    {"lr.d.aq", 64, A, "d,0(s)", AMO_OP(0x02, DW, ORDER_AQ), MASK_AMO | MASK_RS2, plain, DREF(8)},
    {"lr.d.rl", 64, A, "d,0(s)", AMO_OP(0x02, DW, ORDER_RL), MASK_AMO | MASK_RS2, plain, DREF(8)},
    {"lr.d.aqrl", 64, A, "d,0(s)", AMO_OP(0x02, DW, ORDER_AQRL), MASK_AMO | MASK_RS2, plain, DREF(8)},
    {"sc.d", 64, A, "d,t,0(s)", AMO_OP(0x03, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"sc.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x03, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"sc.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x03, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"sc.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x03, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},
    {"amoswap.d", 64, A, "d,t,0(s)", AMO_OP(0x01, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"amoswap.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x01, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"amoswap.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x01, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"amoswap.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x01, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},
    {"amoadd.d", 64, A, "d,t,0(s)", AMO_OP(0x00, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"amoadd.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x00, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"amoadd.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x00, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"amoadd.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x00, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},
    {"amoxor.d", 64, A, "d,t,0(s)", AMO_OP(0x04, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"amoxor.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x04, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"amoxor.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x04, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"amoxor.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x04, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},
    {"amoand.d", 64, A, "d,t,0(s)", AMO_OP(0x0c, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"amoand.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x0c, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"amoand.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x0c, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"amoand.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x0c, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},
    {"amoor.d", 64, A, "d,t,0(s)", AMO_OP(0x08, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"amoor.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x08, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"amoor.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x08, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"amoor.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x08, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},
    {"amomin.d", 64, A, "d,t,0(s)", AMO_OP(0x10, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"amomin.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x10, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"amomin.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x10, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"amomin.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x10, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},
    {"amomax.d", 64, A, "d,t,0(s)", AMO_OP(0x14, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"amomax.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x14, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"amomax.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x14, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"amomax.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x14, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},
    {"amominu.d", 64, A, "d,t,0(s)", AMO_OP(0x18, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"amominu.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x18, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"amominu.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x18, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"amominu.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x18, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},
    {"amomaxu.d", 64, A, "d,t,0(s)", AMO_OP(0x1c, DW, ORDER_NONE), MASK_AMO, plain, DREF(8)},
    {"amomaxu.d.aq", 64, A, "d,t,0(s)", AMO_OP(0x1c, DW, ORDER_AQ), MASK_AMO, plain, DREF(8)},
    {"amomaxu.d.rl", 64, A, "d,t,0(s)", AMO_OP(0x1c, DW, ORDER_RL), MASK_AMO, plain, DREF(8)},
    {"amomaxu.d.aqrl", 64, A, "d,t,0(s)", AMO_OP(0x1c, DW, ORDER_AQRL), MASK_AMO, plain, DREF(8)},

    // ---- Floating-point loads and stores
    {"flw", 0, F, "D,o(s)", F3(LOAD_FP, 2), MASK_F3, plain, DREF(4)},
    {"fld", 0, DD, "D,o(s)", F3(LOAD_FP, 3), MASK_F3, plain, DREF(8)},
    {"flq", 0, QQ, "D,o(s)", F3(LOAD_FP, 4), MASK_F3, plain, DREF(16)},
    {"fsw", 0, F, "T,q(s)", F3(STORE_FP, 2), MASK_F3, plain, DREF(4)},
    {"fsd", 0, DD, "T,q(s)", F3(STORE_FP, 3), MASK_F3, plain, DREF(8)},
    {"fsq", 0, QQ, "T,q(s)", F3(STORE_FP, 4), MASK_F3, plain, DREF(16)},

    // ---- Single precision; the rounding mode is printed only when it is not the dynamic one
    {"fadd.s", 0, F, "D,S,T", FP(0x00, S) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fadd.s", 0, F, "D,S,T,m", FP(0x00, S), MASK_FP, plain, 0},
    {"fsub.s", 0, F, "D,S,T", FP(0x01, S) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fsub.s", 0, F, "D,S,T,m", FP(0x01, S), MASK_FP, plain, 0},
    {"fmul.s", 0, F, "D,S,T", FP(0x02, S) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fmul.s", 0, F, "D,S,T,m", FP(0x02, S), MASK_FP, plain, 0},
    {"fdiv.s", 0, F, "D,S,T", FP(0x03, S) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fdiv.s", 0, F, "D,S,T,m", FP(0x03, S), MASK_FP, plain, 0},
    {"fsqrt.s", 0, F, "D,S", FP(0x0b, S) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fsqrt.s", 0, F, "D,S,m", FP(0x0b, S), MASK_FP | MASK_RS2, plain, 0},
    {"fmv.s", 0, F, "D,U", FP(0x04, S), MASK_FP | MASK_RM, same_rs1_rs2, ALIAS},
    {"fsgnj.s", 0, F, "D,S,T", FP(0x04, S), MASK_FP | MASK_RM, plain, 0},
    {"fneg.s", 0, F, "D,U", FP(0x04, S) | 0x1000, MASK_FP | MASK_RM, same_rs1_rs2, ALIAS},
    {"fsgnjn.s", 0, F, "D,S,T", FP(0x04, S) | 0x1000, MASK_FP | MASK_RM, plain, 0},
    {"fabs.s", 0, F, "D,U", FP(0x04, S) | 0x2000, MASK_FP | MASK_RM, same_rs1_rs2, ALIAS},
    {"fsgnjx.s", 0, F, "D,S,T", FP(0x04, S) | 0x2000, MASK_FP | MASK_RM, plain, 0},
    {"fmin.s", 0, F, "D,S,T", FP(0x05, S), MASK_FP | MASK_RM, plain, 0},
    {"fmax.s", 0, F, "D,S,T", FP(0x05, S) | 0x1000, MASK_FP | MASK_RM, plain, 0},
    {"fcvt.w.s", 0, F, "d,S", FP(0x18, S) | RS2(0) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.w.s", 0, F, "d,S,m", FP(0x18, S) | RS2(0), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.wu.s", 0, F, "d,S", FP(0x18, S) | RS2(1) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.wu.s", 0, F, "d,S,m", FP(0x18, S) | RS2(1), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.l.s", 64, F, "d,S", FP(0x18, S) | RS2(2) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.l.s", 64, F, "d,S,m", FP(0x18, S) | RS2(2), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.lu.s", 64, F, "d,S", FP(0x18, S) | RS2(3) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.lu.s", 64, F, "d,S,m", FP(0x18, S) | RS2(3), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.s.w", 0, F, "D,s", FP(0x1a, S) | RS2(0) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.s.w", 0, F, "D,s,m", FP(0x1a, S) | RS2(0), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.s.wu", 0, F, "D,s", FP(0x1a, S) | RS2(1) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.s.wu", 0, F, "D,s,m", FP(0x1a, S) | RS2(1), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.s.l", 64, F, "D,s", FP(0x1a, S) | RS2(2) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.s.l", 64, F, "D,s,m", FP(0x1a, S) | RS2(2), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.s.lu", 64, F, "D,s", FP(0x1a, S) | RS2(3) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.s.lu", 64, F, "D,s,m", FP(0x1a, S) | RS2(3), MASK_FP | MASK_RS2, plain, 0},
    {"fmv.x.w", 0, F, "d,S", FP(0x1c, S), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fclass.s", 0, F, "d,S", FP(0x1c, S) | 0x1000, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fmv.w.x", 0, F, "D,s", FP(0x1e, S), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"feq.s", 0, F, "d,S,T", FP(0x14, S) | 0x2000, MASK_FP | MASK_RM, plain, 0},
    {"flt.s", 0, F, "d,S,T", FP(0x14, S) | 0x1000, MASK_FP | MASK_RM, plain, 0},
    {"fle.s", 0, F, "d,S,T", FP(0x14, S), MASK_FP | MASK_RM, plain, 0},
    {"fmadd.s", 0, F, "D,S,T,R", FUSED(MADD, S) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fmadd.s", 0, F, "D,S,T,R,m", FUSED(MADD, S), MASK_FUSED, plain, 0},
    {"fmsub.s", 0, F, "D,S,T,R", FUSED(MSUB, S) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fmsub.s", 0, F, "D,S,T,R,m", FUSED(MSUB, S), MASK_FUSED, plain, 0},
    {"fnmsub.s", 0, F, "D,S,T,R", FUSED(NMSUB, S) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fnmsub.s", 0, F, "D,S,T,R,m", FUSED(NMSUB, S), MASK_FUSED, plain, 0},
    {"fnmadd.s", 0, F, "D,S,T,R", FUSED(NMADD, S) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fnmadd.s", 0, F, "D,S,T,R,m", FUSED(NMADD, S), MASK_FUSED, plain, 0},

    // ---- Double precision; widening conversions are exact and take rounding mode 0 only
    {"fadd.d", 0, DD, "D,S,T", FP(0x00, D) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fadd.d", 0, DD, "D,S,T,m", FP(0x00, D), MASK_FP, plain, 0},
    {"fsub.d", 0, DD, "D,S,T", FP(0x01, D) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fsub.d", 0, DD, "D,S,T,m", FP(0x01, D), MASK_FP, plain, 0},
    {"fmul.d", 0, DD, "D,S,T", FP(0x02, D) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fmul.d", 0, DD, "D,S,T,m", FP(0x02, D), MASK_FP, plain, 0},
    {"fdiv.d", 0, DD, "D,S,T", FP(0x03, D) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fdiv.d", 0, DD, "D,S,T,m", FP(0x03, D), MASK_FP, plain, 0},
    {"fsqrt.d", 0, DD, "D,S", FP(0x0b, D) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fsqrt.d", 0, DD, "D,S,m", FP(0x0b, D), MASK_FP | MASK_RS2, plain, 0},
    {"fmv.d", 0, DD, "D,U", FP(0x04, D), MASK_FP | MASK_RM, same_rs1_rs2, ALIAS},
    {"fsgnj.d", 0, DD, "D,S,T", FP(0x04, D), MASK_FP | MASK_RM, plain, 0},
    {"fneg.d", 0, DD, "D,U", FP(0x04, D) | 0x1000, MASK_FP | MASK_RM, same_rs1_rs2, ALIAS},
    {"fsgnjn.d", 0, DD, "D,S,T", FP(0x04, D) | 0x1000, MASK_FP | MASK_RM, plain, 0},
    {"fabs.d", 0, DD, "D,U", FP(0x04, D) | 0x2000, MASK_FP | MASK_RM, same_rs1_rs2, ALIAS},
    {"fsgnjx.d", 0, DD, "D,S,T", FP(0x04, D) | 0x2000, MASK_FP | MASK_RM, plain, 0},
    {"fmin.d", 0, DD, "D,S,T", FP(0x05, D), MASK_FP | MASK_RM, plain, 0},
    {"fmax.d", 0, DD, "D,S,T", FP(0x05, D) | 0x1000, MASK_FP | MASK_RM, plain, 0},
    {"fcvt.s.d", 0, DD, "D,S", FP(0x08, S) | RS2(1) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.s.d", 0, DD, "D,S,m", FP(0x08, S) | RS2(1), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.d.s", 0, DD, "D,S", FP(0x08, D) | RS2(0), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.w.d", 0, DD, "d,S", FP(0x18, D) | RS2(0) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.w.d", 0, DD, "d,S,m", FP(0x18, D) | RS2(0), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.wu.d", 0, DD, "d,S", FP(0x18, D) | RS2(1) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.wu.d", 0, DD, "d,S,m", FP(0x18, D) | RS2(1), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.l.d", 64, DD, "d,S", FP(0x18, D) | RS2(2) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.l.d", 64, DD, "d,S,m", FP(0x18, D) | RS2(2), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.lu.d", 64, DD, "d,S", FP(0x18, D) | RS2(3) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.lu.d", 64, DD, "d,S,m", FP(0x18, D) | RS2(3), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.d.w", 0, DD, "D,s", FP(0x1a, D) | RS2(0), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.d.wu", 0, DD, "D,s", FP(0x1a, D) | RS2(1), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.d.l", 64, DD, "D,s", FP(0x1a, D) | RS2(2) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.d.l", 64, DD, "D,s,m", FP(0x1a, D) | RS2(2), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.d.lu", 64, DD, "D,s", FP(0x1a, D) | RS2(3) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.d.lu", 64, DD, "D,s,m", FP(0x1a, D) | RS2(3), MASK_FP | MASK_RS2, plain, 0},
    {"fmv.x.d", 64, DD, "d,S", FP(0x1c, D), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fclass.d", 0, DD, "d,S", FP(0x1c, D) | 0x1000, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fmv.d.x", 64, DD, "D,s", FP(0x1e, D), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"feq.d", 0, DD, "d,S,T", FP(0x14, D) | 0x2000, MASK_FP | MASK_RM, plain, 0},
    {"flt.d", 0, DD, "d,S,T", FP(0x14, D) | 0x1000, MASK_FP | MASK_RM, plain, 0},
    {"fle.d", 0, DD, "d,S,T", FP(0x14, D), MASK_FP | MASK_RM, plain, 0},
    {"fmadd.d", 0, DD, "D,S,T,R", FUSED(MADD, D) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fmadd.d", 0, DD, "D,S,T,R,m", FUSED(MADD, D), MASK_FUSED, plain, 0},
    {"fmsub.d", 0, DD, "D,S,T,R", FUSED(MSUB, D) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fmsub.d", 0, DD, "D,S,T,R,m", FUSED(MSUB, D), MASK_FUSED, plain, 0},
    {"fnmsub.d", 0, DD, "D,S,T,R", FUSED(NMSUB, D) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fnmsub.d", 0, DD, "D,S,T,R,m", FUSED(NMSUB, D), MASK_FUSED, plain, 0},
    {"fnmadd.d", 0, DD, "D,S,T,R", FUSED(NMADD, D) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fnmadd.d", 0, DD, "D,S,T,R,m", FUSED(NMADD, D), MASK_FUSED, plain, 0},

    // ---- Quad precision
    {"fadd.q", 0, QQ, "D,S,T", FP(0x00, Q) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fadd.q", 0, QQ, "D,S,T,m", FP(0x00, Q), MASK_FP, plain, 0},
    {"fsub.q", 0, QQ, "D,S,T", FP(0x01, Q) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fsub.q", 0, QQ, "D,S,T,m", FP(0x01, Q), MASK_FP, plain, 0},
    {"fmul.q", 0, QQ, "D,S,T", FP(0x02, Q) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fmul.q", 0, QQ, "D,S,T,m", FP(0x02, Q), MASK_FP, plain, 0},
    {"fdiv.q", 0, QQ, "D,S,T", FP(0x03, Q) | RM_DYN, MASK_FP | MASK_RM, plain, 0},
    {"fdiv.q", 0, QQ, "D,S,T,m", FP(0x03, Q), MASK_FP, plain, 0},
    {"fsqrt.q", 0, QQ, "D,S", FP(0x0b, Q) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fsqrt.q", 0, QQ, "D,S,m", FP(0x0b, Q), MASK_FP | MASK_RS2, plain, 0},
    {"fmv.q", 0, QQ, "D,U", FP(0x04, Q), MASK_FP | MASK_RM, same_rs1_rs2, ALIAS},
    {"fsgnj.q", 0, QQ, "D,S,T", FP(0x04, Q), MASK_FP | MASK_RM, plain, 0},
    {"fneg.q", 0, QQ, "D,U", FP(0x04, Q) | 0x1000, MASK_FP | MASK_RM, same_rs1_rs2, ALIAS},
    {"fsgnjn.q", 0, QQ, "D,S,T", FP(0x04, Q) | 0x1000, MASK_FP | MASK_RM, plain, 0},
    {"fabs.q", 0, QQ, "D,U", FP(0x04, Q) | 0x2000, MASK_FP | MASK_RM, same_rs1_rs2, ALIAS},
    {"fsgnjx.q", 0, QQ, "D,S,T", FP(0x04, Q) | 0x2000, MASK_FP | MASK_RM, plain, 0},
    {"fmin.q", 0, QQ, "D,S,T", FP(0x05, Q), MASK_FP | MASK_RM, plain, 0},
    {"fmax.q", 0, QQ, "D,S,T", FP(0x05, Q) | 0x1000, MASK_FP | MASK_RM, plain, 0},
    {"fcvt.s.q", 0, QQ, "D,S", FP(0x08, S) | RS2(3) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.s.q", 0, QQ, "D,S,m", FP(0x08, S) | RS2(3), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.q.s", 0, QQ, "D,S", FP(0x08, Q) | RS2(0), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.d.q", 0, QQ, "D,S", FP(0x08, D) | RS2(3) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.d.q", 0, QQ, "D,S,m", FP(0x08, D) | RS2(3), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.q.d", 0, QQ, "D,S", FP(0x08, Q) | RS2(1), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.w.q", 0, QQ, "d,S", FP(0x18, Q) | RS2(0) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.w.q", 0, QQ, "d,S,m", FP(0x18, Q) | RS2(0), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.wu.q", 0, QQ, "d,S", FP(0x18, Q) | RS2(1) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.wu.q", 0, QQ, "d,S,m", FP(0x18, Q) | RS2(1), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.l.q", 64, QQ, "d,S", FP(0x18, Q) | RS2(2) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.l.q", 64, QQ, "d,S,m", FP(0x18, Q) | RS2(2), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.lu.q", 64, QQ, "d,S", FP(0x18, Q) | RS2(3) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.lu.q", 64, QQ, "d,S,m", FP(0x18, Q) | RS2(3), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.q.w", 0, QQ, "D,s", FP(0x1a, Q) | RS2(0), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.q.wu", 0, QQ, "D,s", FP(0x1a, Q) | RS2(1), MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.q.l", 64, QQ, "D,s", FP(0x1a, Q) | RS2(2) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.q.l", 64, QQ, "D,s,m", FP(0x1a, Q) | RS2(2), MASK_FP | MASK_RS2, plain, 0},
    {"fcvt.q.lu", 64, QQ, "D,s", FP(0x1a, Q) | RS2(3) | RM_DYN, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"fcvt.q.lu", 64, QQ, "D,s,m", FP(0x1a, Q) | RS2(3), MASK_FP | MASK_RS2, plain, 0},
    {"fclass.q", 0, QQ, "d,S", FP(0x1c, Q) | 0x1000, MASK_FP | MASK_RS2 | MASK_RM, plain, 0},
    {"feq.q", 0, QQ, "d,S,T", FP(0x14, Q) | 0x2000, MASK_FP | MASK_RM, plain, 0},
    {"flt.q", 0, QQ, "d,S,T", FP(0x14, Q) | 0x1000, MASK_FP | MASK_RM, plain, 0},
    {"fle.q", 0, QQ, "d,S,T", FP(0x14, Q), MASK_FP | MASK_RM, plain, 0},
    {"fmadd.q", 0, QQ, "D,S,T,R", FUSED(MADD, Q) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fmadd.q", 0, QQ, "D,S,T,R,m", FUSED(MADD, Q), MASK_FUSED, plain, 0},
    {"fmsub.q", 0, QQ, "D,S,T,R", FUSED(MSUB, Q) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fmsub.q", 0, QQ, "D,S,T,R,m", FUSED(MSUB, Q), MASK_FUSED, plain, 0},
    {"fnmsub.q", 0, QQ, "D,S,T,R", FUSED(NMSUB, Q) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fnmsub.q", 0, QQ, "D,S,T,R,m", FUSED(NMSUB, Q), MASK_FUSED, plain, 0},
    {"fnmadd.q", 0, QQ, "D,S,T,R", FUSED(NMADD, Q) | RM_DYN, MASK_FUSED | MASK_RM, plain, 0},
    {"fnmadd.q", 0, QQ, "D,S,T,R,m", FUSED(NMADD, Q), MASK_FUSED, plain, 0},

    // ---- Control and status registers: counter reads, the floating-point CSR forms, then the general forms
    {"unimp", 0, I, "", F3(SYSTEM, 1) | IMM(0xc00), MASK_ALL, plain, 0},  // csrrw zero,cycle,zero
    {"rdcycle", 0, CSR, "d", F3(SYSTEM, 2) | IMM(0xc00), MASK_F3 | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"rdtime", 0, CSR, "d", F3(SYSTEM, 2) | IMM(0xc01), MASK_F3 | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"rdinstret", 0, CSR, "d", F3(SYSTEM, 2) | IMM(0xc02), MASK_F3 | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"rdcycleh", 32, CSR, "d", F3(SYSTEM, 2) | IMM(0xc80), MASK_F3 | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"rdtimeh", 32, CSR, "d", F3(SYSTEM, 2) | IMM(0xc81), MASK_F3 | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"rdinstreth", 32, CSR, "d", F3(SYSTEM, 2) | IMM(0xc82), MASK_F3 | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"frflags", 0, F, "d", F3(SYSTEM, 2) | IMM(0x001), MASK_F3 | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"frrm", 0, F, "d", F3(SYSTEM, 2) | IMM(0x002), MASK_F3 | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"frcsr", 0, F, "d", F3(SYSTEM, 2) | IMM(0x003), MASK_F3 | MASK_RS1 | MASK_IMM, plain, ALIAS},
    {"csrr", 0, CSR, "d,E", F3(SYSTEM, 2), MASK_F3 | MASK_RS1, plain, ALIAS},
    {"csrs", 0, CSR, "E,s", F3(SYSTEM, 2), MASK_F3 | MASK_RD, plain, ALIAS},
    {"csrrs", 0, CSR, "d,E,s", F3(SYSTEM, 2), MASK_F3, plain, 0},
    {"fsflags", 0, F, "s", F3(SYSTEM, 1) | IMM(0x001), MASK_F3 | MASK_RD | MASK_IMM, plain, ALIAS},
    {"fsflags", 0, F, "d,s", F3(SYSTEM, 1) | IMM(0x001), MASK_F3 | MASK_IMM, plain, ALIAS},
    {"fsrm", 0, F, "s", F3(SYSTEM, 1) | IMM(0x002), MASK_F3 | MASK_RD | MASK_IMM, plain, ALIAS},
    {"fsrm", 0, F, "d,s", F3(SYSTEM, 1) | IMM(0x002), MASK_F3 | MASK_IMM, plain, ALIAS},
    {"fscsr", 0, F, "s", F3(SYSTEM, 1) | IMM(0x003), MASK_F3 | MASK_RD | MASK_IMM, plain, ALIAS},
    {"fscsr", 0, F, "d,s", F3(SYSTEM, 1) | IMM(0x003), MASK_F3 | MASK_IMM, plain, ALIAS},
    {"csrw", 0, CSR, "E,s", F3(SYSTEM, 1), MASK_F3 | MASK_RD, plain, ALIAS},
    {"csrrw", 0, CSR, "d,E,s", F3(SYSTEM, 1), MASK_F3, plain, 0},
    {"csrc", 0, CSR, "E,s", F3(SYSTEM, 3), MASK_F3 | MASK_RD, plain, ALIAS},
    {"csrrc", 0, CSR, "d,E,s", F3(SYSTEM, 3), MASK_F3, plain, 0},
    {"fsflagsi", 0, F, "Z", F3(SYSTEM, 5) | IMM(0x001), MASK_F3 | MASK_RD | MASK_IMM, plain, ALIAS},
    {"fsflagsi", 0, F, "d,Z", F3(SYSTEM, 5) | IMM(0x001), MASK_F3 | MASK_IMM, plain, ALIAS},
    {"fsrmi", 0, F, "Z", F3(SYSTEM, 5) | IMM(0x002), MASK_F3 | MASK_RD | MASK_IMM, plain, ALIAS},
    {"fsrmi", 0, F, "d,Z", F3(SYSTEM, 5) | IMM(0x002), MASK_F3 | MASK_IMM, plain, ALIAS},
    {"csrwi", 0, CSR, "E,Z", F3(SYSTEM, 5), MASK_F3 | MASK_RD, plain, ALIAS},
    {"csrrwi", 0, CSR, "d,E,Z", F3(SYSTEM, 5), MASK_F3, plain, 0},
    {"csrsi", 0, CSR, "E,Z", F3(SYSTEM, 6), MASK_F3 | MASK_RD, plain, ALIAS},
    {"csrrsi", 0, CSR, "d,E,Z", F3(SYSTEM, 6), MASK_F3, plain, 0},
    {"csrci", 0, CSR, "E,Z", F3(SYSTEM, 7), MASK_F3 | MASK_RD, plain, ALIAS},
    {"csrrci", 0, CSR, "d,E,Z", F3(SYSTEM, 7), MASK_F3, plain, 0},

    // ---- Environment calls, trap returns and address-translation fences
    {"ecall", 0, I, "", SYSTEM, MASK_ALL, plain, 0},
    {"ebreak", 0, I, "", SYSTEM | IMM(0x001), MASK_ALL, plain, 0},
    {"uret", 0, I, "", SYSTEM | IMM(0x002), MASK_ALL, plain, 0},
    {"sret", 0, I, "", SYSTEM | IMM(0x102), MASK_ALL, plain, 0},
    {"mret", 0, I, "", SYSTEM | IMM(0x302), MASK_ALL, plain, 0},
    {"dret", 0, I, "", SYSTEM | IMM(0x7b2), MASK_ALL, plain, 0},
    {"wfi", 0, I, "", SYSTEM | IMM(0x105), MASK_ALL, plain, 0},
    {"sfence.vma", 0, I, "", R(SYSTEM, 0, 0x09), MASK_ALL, plain, ALIAS},
    {"sfence.vma", 0, I, "s", R(SYSTEM, 0, 0x09), MASK_R | MASK_RD | MASK_RS2, plain, ALIAS},
    {"sfence.vma", 0, I, "s,t", R(SYSTEM, 0, 0x09), MASK_R | MASK_RD, plain, 0},

    // ---- Bit manipulation: address generation (Zba)
    {"sh1add", 0, ZBA, "d,s,t", R(OP, 2, 0x10), MASK_R, plain, 0},
    {"sh2add", 0, ZBA, "d,s,t", R(OP, 4, 0x10), MASK_R, plain, 0},
    {"sh3add", 0, ZBA, "d,s,t", R(OP, 6, 0x10), MASK_R, plain, 0},
    {"zext.w", 64, ZBA, "d,s", R(OP_32, 0, 0x04), MASK_R | MASK_RS2, plain, ALIAS},
    {"add.uw", 64, ZBA, "d,s,t", R(OP_32, 0, 0x04), MASK_R, plain, 0},
    {"sh1add.uw", 64, ZBA, "d,s,t", R(OP_32, 2, 0x10), MASK_R, plain, 0},
    {"sh2add.uw", 64, ZBA, "d,s,t", R(OP_32, 4, 0x10), MASK_R, plain, 0},
    {"sh3add.uw", 64, ZBA, "d,s,t", R(OP_32, 6, 0x10), MASK_R, plain, 0},
    {"slli.uw", 64, ZBA, "d,s,>", F3(OP_IMM_32, 1) | 0x08000000, MASK_SHIFT64, plain, 0},

    // ---- Bit manipulation: basic (Zbb)
    {"andn", 0, ZBB, "d,s,t", R(OP, 7, 0x20), MASK_R, plain, 0},
    {"orn", 0, ZBB, "d,s,t", R(OP, 6, 0x20), MASK_R, plain, 0},
    {"xnor", 0, ZBB, "d,s,t", R(OP, 4, 0x20), MASK_R, plain, 0},
    {"clz", 0, ZBB, "d,s", R(OP_IMM, 1, 0x30) | RS2(0), MASK_R | MASK_RS2, plain, 0},
    {"ctz", 0, ZBB, "d,s", R(OP_IMM, 1, 0x30) | RS2(1), MASK_R | MASK_RS2, plain, 0},
    {"cpop", 0, ZBB, "d,s", R(OP_IMM, 1, 0x30) | RS2(2), MASK_R | MASK_RS2, plain, 0},
    {"sext.b", 0, ZBB, "d,s", R(OP_IMM, 1, 0x30) | RS2(4), MASK_R | MASK_RS2, plain, 0},
    {"sext.h", 0, ZBB, "d,s", R(OP_IMM, 1, 0x30) | RS2(5), MASK_R | MASK_RS2, plain, 0},
    {"clzw", 64, ZBB, "d,s", R(OP_IMM_32, 1, 0x30) | RS2(0), MASK_R | MASK_RS2, plain, 0},
    {"ctzw", 64, ZBB, "d,s", R(OP_IMM_32, 1, 0x30) | RS2(1), MASK_R | MASK_RS2, plain, 0},
    {"cpopw", 64, ZBB, "d,s", R(OP_IMM_32, 1, 0x30) | RS2(2), MASK_R | MASK_RS2, plain, 0},
    {"min", 0, ZBB, "d,s,t", R(OP, 4, 0x05), MASK_R, plain, 0},
    {"minu", 0, ZBB, "d,s,t", R(OP, 5, 0x05), MASK_R, plain, 0},
    {"max", 0, ZBB, "d,s,t", R(OP, 6, 0x05), MASK_R, plain, 0},
    {"maxu", 0, ZBB, "d,s,t", R(OP, 7, 0x05), MASK_R, plain, 0},
    {"rol", 0, ZBB, "d,s,t", R(OP, 1, 0x30), MASK_R, plain, 0},
    {"ror", 0, ZBB, "d,s,t", R(OP, 5, 0x30), MASK_R, plain, 0},
    {"rolw", 64, ZBB, "d,s,t", R(OP_32, 1, 0x30), MASK_R, plain, 0},
    {"rorw", 64, ZBB, "d,s,t", R(OP_32, 5, 0x30), MASK_R, plain, 0},
    {"rori", 0, ZBB, "d,s,>", F3(OP_IMM, 5) | 0x60000000, MASK_SHIFT64, plain, 0},
    {"roriw", 64, ZBB, "d,s,<", R(OP_IMM_32, 5, 0x30), MASK_R, plain, 0},
    {"orc.b", 0, ZBB, "d,s", R(OP_IMM, 5, 0x14) | RS2(7), MASK_R | MASK_RS2, plain, 0},
    {"rev8", 32, ZBB, "d,s", R(OP_IMM, 5, 0x34) | RS2(24), MASK_R | MASK_RS2, plain, 0},
    {"rev8", 64, ZBB, "d,s", R(OP_IMM, 5, 0x35) | RS2(24), MASK_R | MASK_RS2, plain, 0},
    {"zext.h", 32, ZBB, "d,s", R(OP, 4, 0x04), MASK_R | MASK_RS2, plain, 0},
    {"zext.h", 64, ZBB, "d,s", R(OP_32, 4, 0x04), MASK_R | MASK_RS2, plain, 0},

    // ---- Bit manipulation: carry-less multiplication (Zbc)
    {"clmul", 0, ZBC, "d,s,t", R(OP, 1, 0x05), MASK_R, plain, 0},
    {"clmulr", 0, ZBC, "d,s,t", R(OP, 2, 0x05), MASK_R, plain, 0},
    {"clmulh", 0, ZBC, "d,s,t", R(OP, 3, 0x05), MASK_R, plain, 0},

    // ---- Assembler macros: symbol operands (A, B, c) and large immediates (I) that no word carries
    {"la", 0, I, "d,B", 0, MACRO, none, MACRO},
    {"lla", 0, I, "d,B", 0, MACRO, none, MACRO},
    {"la.tls.gd", 0, I, "d,A", 0, MACRO, none, MACRO},
    {"la.tls.ie", 0, I, "d,A", 0, MACRO, none, MACRO},
    {"call", 0, I, "d,c", 0, MACRO, none, MACRO},
    {"call", 0, I, "c", 0, MACRO, none, MACRO},
    {"tail", 0, I, "c", 0, MACRO, none, MACRO},
    {"jump", 0, I, "c,s", 0, MACRO, none, MACRO},
    {"li", 0, I, "d,I", 0, MACRO, none, MACRO},
    {"lb", 0, I, "d,A", 0, MACRO, none, MACRO},
    {"lh", 0, I, "d,A", 0, MACRO, none, MACRO},
    {"lw", 0, I, "d,A", 0, MACRO, none, MACRO},
    {"ld", 64, I, "d,A", 0, MACRO, none, MACRO},
    {"lbu", 0, I, "d,A", 0, MACRO, none, MACRO},
    {"lhu", 0, I, "d,A", 0, MACRO, none, MACRO},
    {"lwu", 64, I, "d,A", 0, MACRO, none, MACRO},
    {"sb", 0, I, "t,A,s", 0, MACRO, none, MACRO},
    {"sh", 0, I, "t,A,s", 0, MACRO, none, MACRO},
    {"sw", 0, I, "t,A,s", 0, MACRO, none, MACRO},
    {"sd", 64, I, "t,A,s", 0, MACRO, none, MACRO},
    {"flw", 0, F, "D,A,s", 0, MACRO, none, MACRO},
    {"fld", 0, DD, "D,A,s", 0, MACRO, none, MACRO},
    {"flq", 0, QQ, "D,A,s", 0, MACRO, none, MACRO},
    {"fsw", 0, F, "T,A,s", 0, MACRO, none, MACRO},
    {"fsd", 0, DD, "T,A,s", 0, MACRO, none, MACRO},
    {"fsq", 0, QQ, "T,A,s", 0, MACRO, none, MACRO},

    {nullptr, 0, I, nullptr, 0, 0, nullptr, 0},
};

// Counts the rows without the closing one, so valid indexes run from 0 to this value minus 1. The
// closing row has a null name and a null match function: a loop has to stop before it, by this
// count or at the null name, and must not call through it. New rows go above it and are counted
// without further changes. The definition must follow the table, whose length is known only from
// its initializer.
const unsigned riscv_opcode_table_size = sizeof riscv_opcode_table / sizeof riscv_opcode_table[0] - 1;
