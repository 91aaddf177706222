// The AArch64 relocation arithmetic and field encodings shared by the LP64 and ILP32 link back ends, and the
// instruction decoders of the Cortex-A53 erratum scans.
#include "kov/elfxx-aarch64.h"

#include <array>

namespace {

// How the value of a relocation kind is formed from S, A and P.
enum class value_rule : uint8_t {
  symbol,            // S alone, the addend left to the caller
  absolute,          // S + A
  pc_relative_weak,  // S + A - P; a weak undefined symbol counts as P
  pc_relative,       // S + A - P; branches handle weak symbols themselves
  page_weak,         // PG(S + A) - PG(P); a weak undefined symbol counts as PG(P)
  page,              // PG(S + A) - PG(P)
  low12,             // (S + A) AND 0xfff
  got_page,          // S - PG(A), A the GOT base
  got_offset,        // S - A, A the GOT base
  tls_weak_warns,    // S + A; a weak undefined symbol warns and counts as P
  mask_g1,           // (S + A) AND 0xffff0000
  mask_g0,           // (S + A) AND 0xffff
  tprel_g2,          // the 4 GiB block of S + A less that of P
  high12,            // (S + A) AND NOT 0xfff, the bits above 23 kept for the overflow check
};

// Which instruction or data field a relocation kind writes.
enum class field_rule : uint8_t {
  by_mask,       // data: the destination mask, contiguous from bit 0
  movw,          // MOVZ/MOVK imm16
  movw_signed,   // MOVZ for a positive value, MOVN of its inverse for a negative one
  adr,           // ADR/ADRP immhi:immlo
  load_literal,  // imm19 of a literal load, the offset aligned
  branch19,      // imm19 of a conditional branch
  branch14,      // imm14 of a test-and-branch
  branch26,      // imm26 of B/BL
  ldst12,        // imm12 of an unsigned-offset load/store, the offset aligned to the access
  add12,         // imm12 of ADD
  unchanged,     // the field is written back as read
};

// A row makes two independent choices: value picks the arithmetic in aarch64_compute_reloc_value,
// and field picks the encoding in aarch64_place_reloc_value. Adding a kind means deciding both,
// since the shift, width and overflow rule come from the howto and not from here.
struct code_row {
  kov_reloc_code code;
  value_rule value;
  field_rule field;
};

using V = value_rule;
using F = field_rule;

// One row per relocation kind of the AArch64 range; kinds without a row keep S and write by the destination mask.
constexpr code_row code_rows[] = {
    {KOV_RELOC_AARCH64_32, V::absolute, F::by_mask},
    {KOV_RELOC_AARCH64_16, V::absolute, F::by_mask},
    {KOV_RELOC_AARCH64_64_PCREL, V::pc_relative_weak, F::by_mask},
    {KOV_RELOC_AARCH64_32_PCREL, V::pc_relative_weak, F::by_mask},
    {KOV_RELOC_AARCH64_16_PCREL, V::pc_relative_weak, F::by_mask},
    {KOV_RELOC_AARCH64_MOVW_G0, V::absolute, F::movw},
    {KOV_RELOC_AARCH64_MOVW_G0_NC, V::absolute, F::movw},
    {KOV_RELOC_AARCH64_MOVW_G1, V::absolute, F::movw},
    {KOV_RELOC_AARCH64_MOVW_G1_NC, V::absolute, F::movw},
    {KOV_RELOC_AARCH64_MOVW_G2, V::absolute, F::movw},
    {KOV_RELOC_AARCH64_MOVW_G2_NC, V::absolute, F::movw},
    {KOV_RELOC_AARCH64_MOVW_G3, V::absolute, F::movw},
    {KOV_RELOC_AARCH64_MOVW_G0_S, V::absolute, F::movw_signed},
    {KOV_RELOC_AARCH64_MOVW_G1_S, V::absolute, F::movw_signed},
    {KOV_RELOC_AARCH64_MOVW_G2_S, V::absolute, F::movw_signed},
    {KOV_RELOC_AARCH64_MOVW_PREL_G0, V::pc_relative_weak, F::movw_signed},
    {KOV_RELOC_AARCH64_MOVW_PREL_G0_NC, V::pc_relative_weak, F::movw},
    {KOV_RELOC_AARCH64_MOVW_PREL_G1, V::pc_relative_weak, F::movw_signed},
    {KOV_RELOC_AARCH64_MOVW_PREL_G1_NC, V::pc_relative_weak, F::movw},
    {KOV_RELOC_AARCH64_MOVW_PREL_G2, V::pc_relative_weak, F::movw_signed},
    {KOV_RELOC_AARCH64_MOVW_PREL_G2_NC, V::pc_relative_weak, F::movw},
    {KOV_RELOC_AARCH64_MOVW_PREL_G3, V::pc_relative_weak, F::movw_signed},
    {KOV_RELOC_AARCH64_LD_LO19_PCREL, V::pc_relative_weak, F::load_literal},
    {KOV_RELOC_AARCH64_ADR_LO21_PCREL, V::pc_relative_weak, F::adr},
    {KOV_RELOC_AARCH64_ADR_HI21_PCREL, V::page_weak, F::adr},
    {KOV_RELOC_AARCH64_ADR_HI21_NC_PCREL, V::page_weak, F::adr},
    {KOV_RELOC_AARCH64_ADD_LO12, V::low12, F::add12},
    {KOV_RELOC_AARCH64_LDST8_LO12, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TSTBR14, V::pc_relative_weak, F::branch14},
    {KOV_RELOC_AARCH64_BRANCH19, V::pc_relative_weak, F::branch19},
    {KOV_RELOC_AARCH64_JUMP26, V::pc_relative, F::branch26},
    {KOV_RELOC_AARCH64_CALL26, V::pc_relative, F::branch26},
    {KOV_RELOC_AARCH64_LDST16_LO12, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_LDST32_LO12, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_LDST64_LO12, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_LDST128_LO12, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_GOT_LD_PREL19, V::pc_relative, F::load_literal},
    {KOV_RELOC_AARCH64_ADR_GOT_PAGE, V::page, F::adr},
    {KOV_RELOC_AARCH64_LD64_GOT_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_LD32_GOT_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_MOVW_GOTOFF_G0_NC, V::got_offset, F::movw},
    {KOV_RELOC_AARCH64_MOVW_GOTOFF_G1, V::got_offset, F::movw},
    {KOV_RELOC_AARCH64_LD64_GOTOFF_LO15, V::got_offset, F::ldst12},
    {KOV_RELOC_AARCH64_LD32_GOTPAGE_LO14, V::got_page, F::ldst12},
    {KOV_RELOC_AARCH64_LD64_GOTPAGE_LO15, V::got_page, F::ldst12},
    {KOV_RELOC_AARCH64_TLSGD_ADR_PAGE21, V::page, F::adr},
    {KOV_RELOC_AARCH64_TLSGD_ADR_PREL21, V::pc_relative_weak, F::adr},
    {KOV_RELOC_AARCH64_TLSGD_ADD_LO12_NC, V::low12, F::add12},
    {KOV_RELOC_AARCH64_TLSGD_MOVW_G0_NC, V::tls_weak_warns, F::movw},
    {KOV_RELOC_AARCH64_TLSGD_MOVW_G1, V::tls_weak_warns, F::movw},
    {KOV_RELOC_AARCH64_TLSIE_ADR_GOTTPREL_PAGE21, V::page, F::adr},
    {KOV_RELOC_AARCH64_TLSIE_LD64_GOTTPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSIE_LD32_GOTTPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSIE_LD_GOTTPREL_PREL19, V::pc_relative_weak, F::load_literal},
    {KOV_RELOC_AARCH64_TLSIE_MOVW_GOTTPREL_G0_NC, V::mask_g0, F::movw},
    {KOV_RELOC_AARCH64_TLSIE_MOVW_GOTTPREL_G1, V::mask_g1, F::movw},
    {KOV_RELOC_AARCH64_TLSLD_ADD_DTPREL_HI12, V::tls_weak_warns, F::add12},
    {KOV_RELOC_AARCH64_TLSLD_ADD_DTPREL_LO12, V::tls_weak_warns, F::add12},
    {KOV_RELOC_AARCH64_TLSLD_ADD_DTPREL_LO12_NC, V::tls_weak_warns, F::add12},
    {KOV_RELOC_AARCH64_TLSLD_ADD_LO12_NC, V::symbol, F::add12},
    {KOV_RELOC_AARCH64_TLSLD_ADR_PAGE21, V::page, F::adr},
    {KOV_RELOC_AARCH64_TLSLD_ADR_PREL21, V::pc_relative_weak, F::adr},
    {KOV_RELOC_AARCH64_TLSLD_LDST16_DTPREL_LO12, V::tls_weak_warns, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLD_LDST16_DTPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLD_LDST32_DTPREL_LO12, V::tls_weak_warns, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLD_LDST32_DTPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLD_LDST64_DTPREL_LO12, V::tls_weak_warns, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLD_LDST64_DTPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLD_LDST8_DTPREL_LO12, V::tls_weak_warns, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLD_LDST8_DTPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLD_MOVW_DTPREL_G0, V::tls_weak_warns, F::movw_signed},
    {KOV_RELOC_AARCH64_TLSLD_MOVW_DTPREL_G0_NC, V::tls_weak_warns, F::movw},
    {KOV_RELOC_AARCH64_TLSLD_MOVW_DTPREL_G1, V::tls_weak_warns, F::movw_signed},
    {KOV_RELOC_AARCH64_TLSLD_MOVW_DTPREL_G1_NC, V::tls_weak_warns, F::movw},
    {KOV_RELOC_AARCH64_TLSLD_MOVW_DTPREL_G2, V::tls_weak_warns, F::movw_signed},
    {KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G2, V::tprel_g2, F::movw_signed},
    {KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G1, V::mask_g1, F::movw_signed},
    {KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G1_NC, V::mask_g1, F::movw},
    {KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G0, V::mask_g0, F::movw_signed},
    {KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G0_NC, V::mask_g0, F::movw},
    {KOV_RELOC_AARCH64_TLSLE_ADD_TPREL_HI12, V::high12, F::add12},
    {KOV_RELOC_AARCH64_TLSLE_ADD_TPREL_LO12, V::absolute, F::add12},
    {KOV_RELOC_AARCH64_TLSLE_ADD_TPREL_LO12_NC, V::low12, F::add12},
    {KOV_RELOC_AARCH64_TLSLE_LDST16_TPREL_LO12, V::tls_weak_warns, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLE_LDST16_TPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLE_LDST32_TPREL_LO12, V::tls_weak_warns, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLE_LDST32_TPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLE_LDST64_TPREL_LO12, V::tls_weak_warns, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLE_LDST64_TPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLE_LDST8_TPREL_LO12, V::tls_weak_warns, F::ldst12},
    {KOV_RELOC_AARCH64_TLSLE_LDST8_TPREL_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSDESC_LD_PREL19, V::pc_relative_weak, F::load_literal},
    {KOV_RELOC_AARCH64_TLSDESC_ADR_PREL21, V::pc_relative_weak, F::adr},
    {KOV_RELOC_AARCH64_TLSDESC_ADR_PAGE21, V::page, F::adr},
    {KOV_RELOC_AARCH64_TLSDESC_LD64_LO12, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSDESC_LD32_LO12_NC, V::low12, F::ldst12},
    {KOV_RELOC_AARCH64_TLSDESC_ADD_LO12, V::low12, F::add12},
    {KOV_RELOC_AARCH64_TLSDESC_OFF_G1, V::tls_weak_warns, F::movw},
    {KOV_RELOC_AARCH64_TLSDESC_OFF_G0_NC, V::tls_weak_warns, F::movw},
    {KOV_RELOC_AARCH64_TLSDESC_LDR, V::low12, F::by_mask},
    {KOV_RELOC_AARCH64_TLSDESC_ADD, V::low12, F::by_mask},
    {KOV_RELOC_AARCH64_TLSDESC_CALL, V::symbol, F::unchanged},
};

constexpr unsigned FIRST = KOV_RELOC_AARCH64_RELOC_START;
// RELOC_END is counted as a valid index, hence the + 1. The upper bound in row_of accepts it for
// the same reason, so the two must change together.
constexpr unsigned COUNT = KOV_RELOC_AARCH64_RELOC_END - FIRST + 1;

// The rows by code, built once from the table.
constexpr std::array<code_row, COUNT> by_code = [] {
  // Each slot is first given the default row, then overwritten by its listed row. If a code were
  // listed twice, the later row would win. Because this runs in constant evaluation, a listed code
  // outside FIRST to RELOC_END indexes past the array and stops the build instead of corrupting
  // memory.
  std::array<code_row, COUNT> a{};
  for (unsigned i = 0; i < COUNT; ++i) a[i] = {static_cast<kov_reloc_code>(FIRST + i), V::symbol, F::by_mask};
  for (const code_row& r : code_rows) a[r.code - FIRST] = r;
  return a;
}();

// Codes outside the table's range get the same default as codes inside it without a row, so
// callers never need a range check of their own. The test must come before the subtraction, which
// would otherwise give an index outside the array.
code_row row_of(kov_reloc_code code) {
  if (code < FIRST || code > KOV_RELOC_AARCH64_RELOC_END) return {code, V::symbol, F::by_mask};
  return by_code[code - FIRST];
}

// Rounds down to a 4 KiB boundary. ADRP counts in 4 KiB units whatever page size the system runs
// with, so this mask must not follow the target's page size.
constexpr uint64_t page(uint64_t x) { return x & ~uint64_t{0xfff}; }

// A 4-byte field can be an instruction or a data word, and data tells which. A64 instructions are
// little-endian even on a big-endian target, while data follows the target's byte order, so the
// two need separate accessors. Any width other than 2 or 4 is read as 8 bytes, so the caller must
// have ruled out other sizes first.
uint64_t read_field(kov_file* file, const uint8_t* field, unsigned width, bool data) {
  switch (width) {
    case 2: return file->target->load_data_u16(field);
    case 4: return data ? file->target->load_data_u32(field) : aarch64_read_insn(field);
    default: return file->target->load_data_u64(field);
  }
}

// Mirrors read_field: data matters just for width 4, and any width other than 2 or 4 stores 8
// bytes.
void write_field(kov_file* file, uint8_t* field, unsigned width, bool data, uint64_t value) {
  switch (width) {
    case 2: file->target->store_data_16(value, field); break;
    case 4:
      if (data) file->target->store_data_32(value, field);
      else aarch64_write_insn(field, static_cast<uint32_t>(value));
      break;
    default: file->target->store_data_64(value, field); break;
  }
}

// Tests the value before the right shift, so the range covers the field bits plus the bits shifted
// out. A signed 26-bit field with a shift of 2 gives n = 28 and accepts -0x8000000 up to
// 0x7ffffff. From 64 bits on every value fits, and returning early also avoids an undefined shift.
// A signed rule needs n to be at least 1.
kov_reloc_status check_overflow(const kov_howto* howto, int64_t value) {
  unsigned n = howto->bit_size + howto->right_shift;
  if (n >= 64) return RELOC_STATUS_OK;
  switch (howto->overflow_rule) {
    case OVERFLOW_SIGNED: {
      int64_t limit = int64_t{1} << (n - 1);
      return value < -limit || value >= limit ? RELOC_STATUS_OVERFLOW : RELOC_STATUS_OK;
    }
    case OVERFLOW_UNSIGNED:
      // The cast makes a negative value huge, so -1 overflows any unsigned field narrower than 64
      // bits.
      return static_cast<uint64_t>(value) >= (uint64_t{1} << n) ? RELOC_STATUS_OVERFLOW : RELOC_STATUS_OK;
    default: return RELOC_STATUS_OK;
  }
}

// Clears bits 5 to 20 and puts the low 16 bits of imm there, leaving the opcode, the shift
// selector and the destination register alone. Higher bits of imm are dropped silently, which the
// no-check move kinds depend on.
uint64_t with_imm16(uint64_t insn, uint64_t imm) { return (insn & 0xffe0001f) | ((imm & 0xffff) << 5); }

}  // namespace

// Treats bit n - 1 as the sign and fills the bits above it when it is set: 0x1ffffc with n = 21
// becomes -4. When the sign bit is clear the value is returned untouched, so stray bits above n
// are not removed and the caller must pass a value already cut to n bits. An n of 0 or above 64
// also returns the value as it came.
uint64_t aarch64_sign_extend_from(uint64_t value, unsigned n) {
  if (n == 0 || n > 64) return value;
  uint64_t sign = uint64_t{1} << (n - 1);
  if ((value & sign) == 0) return value;
  // With n = 64 there is nothing above the sign bit to fill, so the value is returned without
  // building the mask.
  return n == 64 ? value : value | ~((sign << 1) - 1);
}

// The immediate is split: its low two bits sit in bits 29 and 30 and its high nineteen in bits 5
// to 23. The result is the raw 21-bit number, not sign-extended; aarch64_sign_extend_from with n =
// 21 does that.
uint32_t aarch64_get_adr_immediate(uint32_t insn) { return ((insn >> 3) & 0x1ffffc) | ((insn >> 29) & 3); }

// The inverse of aarch64_get_adr_immediate; bits of imm above 20 are dropped. An imm of 5 (binary
// 101) puts 1 in the low part at bit 29 and 1 in the high part at bit 5. The last mask keeps the
// opcode and destination register.
uint32_t aarch64_set_adr_immediate(uint32_t insn, uint32_t imm) {
  return ((imm << 29) & 0x60000000) | ((imm << 3) & 0xffffe0) | (insn & 0x9f00001f);
}

// Returns the value unshifted and, for most rules, unchecked; aarch64_place_reloc_value applies
// the howto's shift and range test afterwards. Arithmetic is modulo 2^64, so a backward distance
// comes out as a wrapped number that reads as negative once passed on as int64_t. For a page kind
// with S = 0x412345, A = 0 and P = 0x400010 the result is 0x412000 - 0x400000 = 0x12000. The input
// file serves just to name the origin of the weak TLS warning.
uint64_t aarch64_compute_reloc_value(kov_file* input, kov_reloc_code code, uint64_t place, uint64_t value,
                                     uint64_t addend, bool weak_undefined) {
  // The full-width data kind, the markers and the dynamic kinds take S as it is.
  if (code < KOV_RELOC_AARCH64_32 || code > KOV_RELOC_AARCH64_TLSDESC_ADD) return value;
  const uint64_t S = value, A = addend, P = place;
  switch (row_of(code).value) {
    case V::symbol: return S;
    case V::absolute: return S + A;
    // Replacing S by P leaves just the addend, so a weak undefined target with no addend yields 0
    // and cannot overflow, however far the place is from address 0.
    case V::pc_relative_weak: return (weak_undefined ? P : S) + A - P;
    case V::pc_relative: return S + A - P;
    // The weak case adds A to the page of P and not to P itself. With P = 0x401ff8 and A = 0x10
    // the result is 0; adding to P directly would cross into the next page and give 0x1000.
    case V::page_weak: return weak_undefined ? page(page(P) + A) - page(P) : page(S + A) - page(P);
    case V::page: return page(S + A) - page(P);
    // After this mask the later range test can see no more than 0xfff, so kinds that must detect a
    // larger offset use a rule that keeps the high bits, such as absolute or tls_weak_warns.
    case V::low12: return (S + A) & 0xfff;
    // For this rule and got_offset the caller passes the GOT base in addend, so a real addend must
    // already be part of value. With S = 0x12348 and a base of 0x10008 the result is 0x12348 -
    // 0x10000 = 0x2348.
    case V::got_page: return S - page(A);
    case V::got_offset: return S - A;
    case V::tls_weak_warns:
      if (!weak_undefined) return S + A;
      kov_report_error("%pB: warning: Weak TLS is implementation defined and may not work as expected", input);
      return P + A;
    case V::mask_g1: return (S + A) & 0xffff0000;
    case V::mask_g0: return (S + A) & 0xffff;
    case V::tprel_g2: return ((S + A) & ~uint64_t{0xffffffff}) - (P & ~uint64_t{0xffffffff});
    case V::high12: return (S + A) & ~uint64_t{0xfff};
  }
  // Every value_rule returns inside the switch; a rule added without a case would end here and act
  // like symbol.
  return S;
}

kov_reloc_status aarch64_place_reloc_value(kov_file* file, uint8_t* field, kov_reloc_code code, const kov_howto* howto,
                                           int64_t value) {
  unsigned width = kov_get_reloc_size(howto);
  // A zero-width kind touches no bytes, so field is not read at all.
  if (width == 0) return RELOC_STATUS_OK;
  if (width != 2 && width != 4 && width != 8) {
    kov_assertion_failed("elfxx-aarch64", __LINE__);
    return RELOC_STATUS_NOT_SUPPORTED;
  }
  // check_overflow has no case for the bitfield rule and would let every value pass, so such a
  // howto is rejected before anything is read or written.
  if (howto->overflow_rule == OVERFLOW_BITFIELD) {
    kov_assertion_failed("elfxx-aarch64", __LINE__);
    return RELOC_STATUS_NOT_SUPPORTED;
  }
  const bool read_as_data = width == 4 && howto->source_mask == 0xffffffff;
  const bool write_as_data = width == 4 && howto->destination_mask == 0xffffffff;
  uint64_t insn = read_field(file, field, width, read_as_data);
  // The status is only remembered here: a value out of range is still encoded and written, and the
  // caller learns of it from the return value. The early returns in the switch below differ, as
  // they leave the field untouched.
  const kov_reloc_status status = check_overflow(howto, value);
  // Collects the bits that the shift on the next line discards, so it must use the unshifted
  // value. With a shift of 3, 0x23c leaves 4 and 0x238 leaves 0.
  const uint64_t misaligned = static_cast<uint64_t>(value) & ((uint64_t{1} << howto->right_shift) - 1);
  const int64_t v = value >> howto->right_shift;
  const uint64_t u = static_cast<uint64_t>(v);

  switch (row_of(code).field) {
    case F::movw: insn = with_imm16(insn, u); break;
    case F::movw_signed:
      // Bit 30 selects MOVZ when set and MOVN when clear, so the opcode in the input may change.
      // MOVN writes the inverse of its operand: for v = -3 the field receives ~(-3) = 2, and the
      // instruction then produces ~2 = -3. Testing v after the arithmetic shift keeps the sign for
      // the higher 16-bit groups too.
      insn = v >= 0 ? with_imm16(insn | 0x40000000, u) : with_imm16(insn & ~uint64_t{0x40000000}, ~u);
      break;
    case F::adr: insn = aarch64_set_adr_immediate(static_cast<uint32_t>(insn), static_cast<uint32_t>(u)); break;
    case F::load_literal:
      if (misaligned != 0) return RELOC_STATUS_OVERFLOW;
      insn = (insn & 0xff00001f) | ((u << 5) & 0xffffe0);
      break;
    case F::branch19: insn = (insn & 0xff00001f) | ((u << 5) & 0xffffe0); break;
    case F::branch14: insn = (insn & 0xfff8001f) | ((u << 5) & 0x7ffe0); break;
    case F::branch26: insn = (insn & 0xfc000000) | (u & 0x3ffffff); break;
    case F::ldst12:
      // The field counts in units of the access size, so an offset that is not a multiple cannot
      // be encoded. It is reported as an overflow and nothing is written.
      if (misaligned != 0) return RELOC_STATUS_OVERFLOW;
      // An offset of 0x238 with a shift of 3 is stored as 0x47 in bits 10 to 21.
      insn = (insn & 0xffc003ff) | ((u & 0xfff) << 10);
      break;
    case F::add12: insn = (insn & 0xffc003ff) | ((u & 0xfff) << 10); break;
    case F::unchanged: break;
    case F::by_mask: {
      uint64_t mask = howto->destination_mask;
      // A mask contiguous from bit 0 shares no bit with itself plus one: 0xffff & 0x10000 is 0,
      // while 0xff0 & 0xff1 is not. The full 64-bit mask wraps to 0 and passes. A mask with a gap
      // or an offset would need shifting that this path does not do.
      if ((mask & (mask + 1)) != 0) return RELOC_STATUS_NOT_SUPPORTED;
      insn = (insn & ~mask) | (u & mask);
      break;
    }
  }
  write_field(file, field, width, write_as_data, insn);
  return status;
}

// ---------------------------------------------------------------------------------------------------------------
// Decoders of the erratum scans

bool aarch64_decode_mem_op(uint32_t insn, unsigned* rt, unsigned* rt2, bool* pair, bool* load) {
  auto bit = [insn](unsigned n) { return ((insn >> n) & 1) != 0; };
  auto bits = [insn](unsigned low, unsigned count) { return (insn >> low) & ((1u << count) - 1); };
  *pair = false;
  *load = false;
  *rt = bits(0, 5);
  // Bit 21 marks the pair forms, which name a second register in bits 10 to 14. For the others rt2
  // repeats rt, so it never holds an unrelated register number.
  if (bits(24, 6) == 0x08) {  // load/store exclusive
    *rt2 = bit(21) ? bits(10, 5) : *rt;
    *pair = bit(21);
    *load = bit(22);
    return true;
  }
  // Bits 23 and 24, which choose between the no-allocate, post-index, offset and pre-index forms,
  // are left out of the mask, as is bit 26, so SIMD pairs match as well.
  if ((insn & 0x3a000000) == 0x28000000) {  // load/store pair
    *rt2 = bits(10, 5);
    *pair = true;
    *load = bit(22);
    return true;
  }
  if ((insn & 0x3b000000) == 0x18000000 || (insn & 0x3b200000) == 0x38000000 ||
      (insn & 0x3b200c00) == 0x38200800 || (insn & 0x3b000000) == 0x39000000) {
    // Literal loads, immediate (unprivileged, pre- and post-index), register-offset and unsigned-offset forms:
    // opc (bits 22-23) and V (bit 26) say whether the access loads.
    *rt2 = *rt;
    unsigned v = bits(22, 2) + 4 * (bit(26) ? 1 : 0);
    *load = v == 1 || v == 2 || v == 3 || v == 5 || v == 7;
    return true;
  }
  if ((insn & 0xbfbf0000) == 0x0c000000 || (insn & 0xbfa00000) == 0x0c800000) {  // SIMD multiple structures
    *load = bit(22);
    // The opcode field gives the number of registers in the list, and rt2 becomes the last one:
    // opcodes 0 and 2 use four, 4 and 6 three, 8 and 10 two, and 7 one.
    switch (bits(12, 4)) {
      case 0:
      case 2: *rt2 = *rt + 3; return true;
      case 4:
      case 6: *rt2 = *rt + 2; return true;
      case 7: *rt2 = *rt; return true;
      case 8:
      case 10: *rt2 = *rt + 1; return true;
      // An opcode outside the list is no valid structure access. rt2 has not been assigned at this
      // point.
      default: return false;
    }
  }
  if ((insn & 0xbf9f0000) == 0x0d000000 || (insn & 0xbf800000) == 0x0d800000) {  // SIMD single structure
    *load = bit(22);
    *rt2 = *rt + (bit(21) ? 1 : 0) + ((bits(13, 3) & 1) != 0 ? 2 : 0);
    return true;
  }
  // On a false result rt2 may be unset, so callers must test the result before they use any
  // output.
  return false;
}

namespace {

// A cheap first filter on bits 25 and 27. Every pattern in aarch64_decode_mem_op also demands
// these values, so it rejects nothing the decoder would accept.
bool is_load_store_group(uint32_t insn) { return (insn & 0x0a000000) == 0x08000000; }

// MADD, MSUB, SMADDL, SMSUBL, UMADDL, UMSUBL with an accumulator that is not the zero register.
bool is_multiply_accumulate64(uint32_t insn) {
  if ((insn >> 24) != 0x9b) return false;
  // Bits 21 to 23 are 0 for MADD and MSUB, 1 for the signed long forms and 5 for the unsigned long
  // forms. The high-half multiplies use 2 and 6 and have no accumulator. Bit 15, which tells add
  // from subtract, is not looked at because both count.
  unsigned op = (insn >> 21) & 7;
  bool accumulates = (op & 6) == 0 || op == 5;
  // Register 31 as accumulator is the zero register, which makes the instruction a plain multiply
  // such as MUL.
  return accumulates && ((insn >> 10) & 0x1f) != 31;
}

}  // namespace

// Tells whether a memory access directly followed by a 64-bit multiply-accumulate matches the
// erratum. The arguments are in program order, and the multiply is tested first because it is rare
// and cheap to recognise. Stores and SIMD accesses skip the register comparison: neither loads a
// general register that the multiply could read.
bool aarch64_835769_sequence(uint32_t insn1, uint32_t insn2) {
  if (!is_multiply_accumulate64(insn2) || !is_load_store_group(insn1)) return false;
  unsigned rt, rt2;
  bool pair, load;
  if (!aarch64_decode_mem_op(insn1, &rt, &rt2, &pair, &load)) return false;
  // A general-register load into one of the multiply's sources forms a dependency the core honours.
  if ((insn1 & (1u << 26)) == 0 && load) {
    unsigned rn = (insn2 >> 5) & 0x1f, rm = (insn2 >> 16) & 0x1f, ra = (insn2 >> 10) & 0x1f;
    if (rt == rn || rt == rm || rt == ra) return false;
    // rt2 is compared for pairs alone, since otherwise it repeats rt.
    if (pair && (rt2 == rn || rt2 == rm || rt2 == ra)) return false;
  }
  return true;
}

// Checks just the instruction shapes: a memory access after the ADRP, then an unsigned-offset load
// or store whose base register is the ADRP's destination. It does not verify that the first word
// is an ADRP, nor its address within the page, so the caller must establish both. insn3 need not
// be the word right after insn2 as far as this test is concerned.
bool aarch64_843419_sequence(uint32_t adrp, uint32_t insn2, uint32_t insn3) {
  unsigned rt, rt2;
  bool pair, load;
  if (!is_load_store_group(insn2) || !aarch64_decode_mem_op(insn2, &rt, &rt2, &pair, &load)) return false;
  // A load of a register pair in second place does not form the sequence, but a store pair still
  // does.
  if (pair && load) return false;
  return (insn3 & 0x3b000000) == 0x39000000 && ((insn3 >> 5) & 0x1f) == (adrp & 0x1f);
}
