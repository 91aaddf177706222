// x86 operand writers: registers, memory operands, immediates, branch targets and their AT&T and Intel spellings.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "opcodes/x86-dis.h"

namespace {

// Register names in their Intel form; AT&T puts "%" in front.
constexpr const char* NAMES64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                     "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
constexpr const char* NAMES32[16] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi",  "edi",
                                     "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
constexpr const char* NAMES16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                     "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
// These names hold without a REX prefix, where numbers 4 to 7 mean the high bytes ah to bh. Under
// a REX prefix the same numbers mean spl to dil, which is why NAMES8_REX is a separate table.
constexpr const char* NAMES8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
constexpr const char* NAMES8_REX[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                                        "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
// The index can be a raw 3-bit ModRM.reg, so the two numbers that have no segment register need
// entries too.
constexpr const char* SEGMENT_NAMES[8] = {"es", "cs", "ss", "ds", "fs", "gs", "?", "?"};
// Both tables are indexed by ModRM.rm. Entry 6 (bp) is reached only when mod is not 0, because mod
// 0 with rm 6 means a bare 16-bit displacement.
constexpr const char* INDEX16_INTEL[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};
constexpr const char* INDEX16_ATT[8] = {"%bx,%si", "%bx,%di", "%bp,%si", "%bp,%di", "%si", "%di", "%bp", "%bx"};
// Indexed by the two EVEX.LL bits, which hold the rounding mode instead of the vector length when
// write_rounding consults them.
constexpr const char* ROUNDING_NAMES[4] = {"{rn-sae}", "{rd-sae}", "{ru-sae}", "{rz-sae}"};

constexpr const char* INTERNAL_ERROR = "<internal disassembler error>";

x86_decoder_state& st() { return x86_state; }
bool intel() { return x86_intel_syntax(); }
// This is a pure test. Code that lets REX.W decide something also calls x86_use_rex(REX_W), so the
// two calls belong together when a new size choice is added.
bool rex_w() { return x86_has_rex_bit(REX_W); }

void append_register(const char* name) {
  if (!intel()) x86_append("%");
  x86_append(name);
}

// Builds names such as "xmm17" from a prefix and a number; append_register then adds the "%" for
// AT&T.
void append_numbered(const char* prefix, int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%d", prefix, number);
  append_register(text);
}

void append_number(uint64_t value) { x86_append(format_hex_value(value).text); }

void append_immediate(uint64_t value) {
  if (!intel()) x86_append("$");
  append_number(value);
}

// Legacy SSE encodings carry no length field, so they count as 128 bits. The vex fields are
// consulted only for VEX-style encodings.
int vector_length() { return st().vex_encoded ? st().vex.length : 128; }

const char* vector_prefix(int length) { return length == 512 ? "zmm" : length == 256 ? "ymm" : "xmm"; }

void append_vector(int length, int number) { append_numbered(vector_prefix(length), number); }

// There are eight mask registers, but a number taken from VEX.vvvv or extended by REX.R can reach
// 15 or more, so larger values are printed as bad.
void append_mask(int number) {
  if (number > 7) x86_append("(bad)");
  else append_numbered("k", number);
}

void append_to_mnemonic(const char* text) { x86_mnemonic_append(text); }

// The reversed-direction encodings carry ".s" on the mnemonic when suffixes are always shown.
void mark_swapped_direction(int mode, int size_flags, bool vector) {
  if (!(size_flags & X86_SIZE_SUFFIX)) return;
  // The dword and qword swap modes count only on the vector path, and the byte, operand-sized and
  // bound ones only on the general path.
  bool swapped = vector ? (mode == OPND_DWORD_SWAP || mode == OPND_QWORD_SWAP || mode == OPND_VECTOR_SWAP)
                        : (mode == OPND_BYTE_SWAP || mode == OPND_VAR_SWAP || mode == OPND_BND_SWAP);
  if (swapped) append_to_mnemonic(".s");
}

// By size: REX.W gives 64 bits, else the operand size; the 66 prefix takes part in the choice.
const char* const* names_by_size(int size_flags) {
  // REX.W beats the 66 prefix, so when both are present the prefix has no say and is not marked as
  // used.
  if (rex_w()) {
    x86_use_rex(REX_W);
    return NAMES64;
  }
  x86_use_prefix(PFX_OPSIZE);
  return (size_flags & X86_SIZE_DATA32) ? NAMES32 : NAMES16;
}

// The register of the address size, for string pointers and implicit address registers.
const char* const* names_by_address_size(int size_flags) {
  // In 64-bit mode X86_SIZE_ADDR32 set stands for 64-bit addresses and clear for 32-bit ones;
  // elsewhere it separates 32 from 16 bits.
  if (x86_in_64bit_mode()) return (size_flags & X86_SIZE_ADDR32) ? NAMES64 : NAMES32;
  return (size_flags & X86_SIZE_ADDR32) ? NAMES32 : NAMES16;
}

// Prints the general, bound or mask register `number` as the mode names it.
void append_general_register(int mode, int number, int size_flags) {
  x86_decoder_state& s = st();
  const char* const* names = nullptr;
  switch (mode) {
    case OPND_BYTE:
    case OPND_BYTE_SWAP:
      // The mere presence of a REX prefix changes the meaning of numbers 4 to 7: 4 is ah without
      // one and spl with one. For those numbers the bare 0x40 is therefore marked as used, even if
      // no W, R, X or B bit is set.
      if (s.rex_value != 0) {
        if (number >= 4 && number <= 7) x86_use_rex(0x40);
        append_register(NAMES8_REX[number]);
      } else {
        append_register(NAMES8[number & 7]);
      }
      return;
    case OPND_BYTE_IN_REG:
    case OPND_WORD_IN_REG:
    case OPND_DWORD_IN_REG:
    case OPND_DQ:
      // The register is shown as 32 or 64 bits wide and the 66 prefix is not consulted. The
      // narrower size in the three IN_REG mode names applies to the memory form, as intel_keyword
      // shows.
      names = rex_w() ? NAMES64 : NAMES32;
      x86_use_rex(REX_W);
      break;
    case OPND_WORD: names = NAMES16; break;
    case OPND_DWORD:
    case OPND_DWORD_SWAP: names = NAMES32; break;
    case OPND_QWORD:
    case OPND_QWORD_SWAP: names = NAMES64; break;
    case OPND_VAR:
    case OPND_VAR_SWAP: names = names_by_size(size_flags); break;
    case OPND_ADDR_SIZED:
      names = x86_in_64bit_mode() ? ((size_flags & X86_SIZE_ADDR32) ? NAMES64 : NAMES32)
                                  : ((size_flags & X86_SIZE_ADDR32) ? NAMES32 : NAMES16);
      // The chosen register name already expresses the 67 prefix, so the prefix is marked as used
      // and also taken out of the prefix list.
      if (s.prefix_bits & PFX_ADSIZE) {
        x86_mark_prefix_used(PFX_ADSIZE);
        x86_remove_prefix(s.last_addr);
      }
      break;
    case OPND_NATIVE:
    case OPND_BND_ADDR: names = x86_in_64bit_mode() ? NAMES64 : NAMES32; break;
    case OPND_MOVSXD:
      // Only isa_flavour 2 lets the 66 prefix narrow this operand to 16 bits; otherwise it stays
      // 32 bits. intel_keyword makes the same choice for the memory form, so change both together.
      names = (!(size_flags & X86_SIZE_DATA32) && s.isa_flavour == 2) ? NAMES16 : NAMES32;
      x86_use_prefix(PFX_OPSIZE);
      break;
    case OPND_STACK_BRANCH:
      if (x86_in_64bit_mode()) {
        // In 64-bit mode these operands default to 64 bits and have no 32-bit form. The 66 prefix
        // narrows them to 16 bits unless REX.W is set or isa_flavour is 2.
        bool narrow = !(size_flags & X86_SIZE_DATA32) && !rex_w() && s.isa_flavour != 2;
        names = narrow ? NAMES16 : NAMES64;
        x86_use_prefix(PFX_OPSIZE);
      } else {
        names = names_by_size(size_flags);
      }
      break;
    case OPND_STACK:
      if (x86_in_64bit_mode()) {
        // Same choice as for stack branches, except that isa_flavour plays no part: 66 without
        // REX.W gives 16 bits, anything else 64.
        names = (!(size_flags & X86_SIZE_DATA32) && !rex_w()) ? NAMES16 : NAMES64;
        x86_use_prefix(PFX_OPSIZE);
      } else {
        names = names_by_size(size_flags);
      }
      break;
    case OPND_BND:
    case OPND_BND_SWAP:
      if (number > 3) x86_append("(bad)");
      else append_numbered("bnd", number);
      return;
    case OPND_MASK:
    case OPND_MASK_BD: append_mask(number); return;
    case OPND_NONE: return;
    default: x86_append(INTERNAL_ERROR); return;
  }
  // Every case that gets this far has set names. The tables have sixteen entries, so number must
  // be 0 to 15, which a 3-bit field plus 8 for the REX extension satisfies.
  append_register(names[number]);
}

// Extends ModRM.rm with REX.B, so rm 3 becomes register 11 when the bit is set. The bit is
// reported as used either way, since it was consulted.
int rm_number_with_b() {
  x86_use_rex(REX_B);
  return st().modrm.rm + (x86_has_rex_bit(REX_B) ? 8 : 0);
}

int reg_number_with_r() {
  x86_use_rex(REX_R);
  return st().modrm.reg + (x86_has_rex_bit(REX_R) ? 8 : 0);
}

// The ModRM fields are already decoded in the state; this only moves the cursor past the byte. It
// has to happen once per instruction and before any SIB byte, displacement or immediate is read,
// or those reads would start one byte off.
void step_over_modrm() {
  x86_table_assert(st().has_modrm);
  ++st().fetch_cursor;
}

// --------------------------------------------------------------------------------------------------------------
// Vector registers.

// The register modes whose width does not simply follow the vector length: half vectors, ymm, tiles.
bool append_fixed_width_register(int mode, int number, int length) {
  // Returns true once it has written something, including "(bad)", and the caller must then stop.
  // False means nothing was written and the caller still has to pick a width.
  switch (mode) {
    case OPND_HALF:
    // Half of 512 bits is a ymm register. Half of 256 is an xmm, and half of 128 also prints as
    // xmm because there is no narrower vector name.
    case OPND_HALF_BCST: append_vector(length == 512 ? 256 : 128, number); return true;
    case OPND_YMM: append_vector(256, number); return true;
    case OPND_TILE:
      if (number > 7) x86_append("(bad)");
      else append_numbered("tmm", number);
      return true;
    default: return false;
  }
}

void write_rm_vector_register(int mode) {
  x86_decoder_state& s = st();
  int number = rm_number_with_b();
  // With a register operand EVEX has no index to extend, so the X bit serves as bit 4 of the
  // register number: rm 3 with B and X set is 3 + 8 + 16 = 27.
  if (s.vex.evex) {
    x86_use_rex(REX_X);
    if (x86_has_rex_bit(REX_X)) number += 16;
  }
  int length = vector_length();
  if (append_fixed_width_register(mode, number, length)) return;
  switch (mode) {
    // These modes describe a memory operand of some smaller size, but in register form the value
    // sits in an xmm register whatever the vector length.
    case OPND_XMM:
    case OPND_XMM_BYTE:
    case OPND_XMM_WORD:
    case OPND_XMM_DWORD:
    case OPND_XMM_QWORD:
    case OPND_EIGHTH:
    case OPND_QUARTER:
    case OPND_SCALAR_W: append_vector(128, number); return;
    default: append_vector(length, number); return;
  }
}

// The distinct-register rule of the AVX2 gathers: destination, index and mask must all differ.
void check_gather_registers(int mask) {
  x86_decoder_state& s = st();
  int destination = s.modrm.reg + (x86_has_rex_bit(REX_R) ? 8 : 0);
  // Without a SIB byte there is no index; -1 cannot equal a register number, so the two index
  // comparisons then never match.
  int index = s.has_sib ? s.sib.index + (x86_has_rex_bit(REX_X) ? 8 : 0) : -1;
  bool bad[3] = {false, false, false};  // operand texts 0 (destination), 1 (index), 2 (mask)
  if (destination == index) bad[0] = bad[1] = true;
  if (destination == mask) bad[0] = bad[2] = true;
  if (index == mask) bad[1] = bad[2] = true;
  int current = s.current_operand;
  for (int text = 0; text < 3; ++text) {
    if (!bad[text]) continue;
    // Appended text goes to the current operand, so that number is redirected to mark operands
    // already printed. If destination and index are both 2 and the mask is 3, texts 0 and 1 get
    // the marker and the mask does not. This relies on the mask being printed after the other two.
    s.current_operand = text == 2 ? current : text;
    x86_append("/(bad)");
  }
  // Without this the rest of the instruction's output would land in the wrong operand.
  s.current_operand = current;
}

// Tile instructions name three different tiles.
void check_tile_registers(int vvvv) {
  x86_decoder_state& s = st();
  // write_reg_field_vector has already stored the full register number here, REX.R included, so
  // the reg operand must have been written before this check runs. The r/m number is still raw and
  // gets REX.B on the next line.
  int reg = s.modrm.reg;
  int rm = s.modrm.rm + (x86_has_rex_bit(REX_B) ? 8 : 0);
  int current = s.current_operand;
  if (vvvv == reg || vvvv == rm) x86_append("/(bad)");
  if (reg == rm || reg == vvvv) {
    s.current_operand = 0;
    x86_append("/(bad)");
  }
  if (rm == reg || rm == vvvv) {
    s.current_operand = 1;
    x86_append("/(bad)");
  }
  s.current_operand = current;
}

// --------------------------------------------------------------------------------------------------------------
// Memory operands.

bool allows_broadcast(int mode) { return mode == OPND_VECTOR || mode == OPND_HALF_BCST; }

// The factor of a compressed 8-bit displacement under EVEX.
int evex_displacement_scale(int mode) {
  x86_decoder_state& s = st();
  int element = s.vex.w ? 8 : 4;
  // The vector length in bytes, for example 512 / 8 = 64. A stored displacement byte of 2 then
  // means 2 * 64 = 128 for a full-vector operand.
  int full = s.vex.length / 8;
  // A broadcast reads a single element, so the factor falls to the element size: the stored byte 2
  // means 8 for dword elements and 16 for qword elements.
  if (s.vex.b && allows_broadcast(mode)) return element;
  switch (mode) {
    case OPND_BYTE:
    case OPND_XMM_BYTE:
    case OPND_BYTE_IN_REG: return 1;
    case OPND_XMM_WORD:
    case OPND_WORD_IN_REG: return 2;
    case OPND_DWORD:
    case OPND_DWORD_SWAP:
    case OPND_XMM_DWORD:
    case OPND_DWORD_IN_REG: return 4;
    case OPND_QWORD:
    case OPND_QWORD_SWAP:
    case OPND_XMM_QWORD: return 8;
    case OPND_VECTOR:
    case OPND_VECTOR_B:
    case OPND_VECTOR_SWAP: return full;
    case OPND_VECTOR_ELEM_W:
    case OPND_VSIB_D:
    case OPND_VSIB_Q:
    case OPND_SCALAR_W: return element;
    // For byte and word elements W chooses between 2 and 1 bytes, unlike the dword and qword
    // choice held in element.
    case OPND_VECTOR_ELEM_BW: return s.vex.w ? 2 : 1;
    case OPND_XMM: return 16;
    case OPND_YMM: return 32;
    case OPND_HALF:
    case OPND_HALF_BCST: return full / 2;
    case OPND_QUARTER: return full / 4;
    case OPND_EIGHTH: return full / 8;
    // The 128-bit duplicating form loads just one qword, while the longer forms load the whole
    // vector.
    case OPND_DUP: return s.vex.length == 128 ? 8 : full;
    case OPND_DQ: return x86_in_64bit_mode() ? element : 4;
    // A mode used for an EVEX memory operand needs a case above even if no compressed displacement
    // occurs, because write_memory_operand runs this function as a check too.
    default: x86_table_error();
  }
}

const char* keyword_by_length(int length) {
  return length == 512 ? "ZMMWORD PTR " : length == 256 ? "YMMWORD PTR " : "XMMWORD PTR ";
}

// Besides choosing the text, this marks the prefixes and REX.W that took part in the choice, so a
// call has side effects. Each non-empty keyword ends in a space, ready for the address; modes
// without a stated size give an empty string.
const char* intel_keyword(int mode, int size_flags) {
  x86_decoder_state& s = st();
  int length = vector_length();
  bool broadcast = s.vex.evex && s.vex.b && allows_broadcast(mode);
  switch (mode) {
    case OPND_BYTE:
    case OPND_BYTE_SWAP:
    case OPND_XMM_BYTE:
    case OPND_BYTE_IN_REG: return "BYTE PTR ";
    case OPND_VAR:
    case OPND_VAR_SWAP:
      if (rex_w()) {
        x86_use_rex(REX_W);
        return "QWORD PTR ";
      }
      x86_use_prefix(PFX_OPSIZE);
      return (size_flags & X86_SIZE_DATA32) ? "DWORD PTR " : "WORD PTR ";
    case OPND_WORD:
    case OPND_XMM_WORD:
    case OPND_WORD_IN_REG: return "WORD PTR ";
    case OPND_DWORD:
    case OPND_DWORD_SWAP:
    case OPND_XMM_DWORD:
    case OPND_DWORD_IN_REG: return "DWORD PTR ";
    case OPND_QWORD:
    case OPND_QWORD_SWAP:
    case OPND_XMM_QWORD: return "QWORD PTR ";
    case OPND_TBYTE: return "TBYTE PTR ";
    case OPND_VECTOR:
    case OPND_HALF_BCST:
      // A broadcast operand is named after the one element that is read, not after the vector it
      // fills.
      if (broadcast) return s.vex.w ? "QWORD PTR " : "DWORD PTR ";
      if (mode == OPND_HALF_BCST) return length == 512 ? "YMMWORD PTR " : length == 256 ? "XMMWORD PTR " : "QWORD PTR ";
      return keyword_by_length(length);
    case OPND_VECTOR_ELEM_W:
    case OPND_VECTOR_ELEM_BW:
    case OPND_VECTOR_B:
    case OPND_VECTOR_SWAP: return keyword_by_length(length);
    case OPND_XMM: return "XMMWORD PTR ";
    case OPND_YMM: return "YMMWORD PTR ";
    case OPND_HALF: return length == 512 ? "YMMWORD PTR " : length == 256 ? "XMMWORD PTR " : "QWORD PTR ";
    case OPND_EIGHTH: return length == 512 ? "QWORD PTR " : length == 256 ? "DWORD PTR " : "WORD PTR ";
    case OPND_QUARTER: return length == 512 ? "XMMWORD PTR " : length == 256 ? "QWORD PTR " : "DWORD PTR ";
    case OPND_DUP: return length == 512 ? "ZMMWORD PTR " : length == 256 ? "YMMWORD PTR " : "QWORD PTR ";
    case OPND_NATIVE: return x86_in_64bit_mode() ? "QWORD PTR " : "DWORD PTR ";
    // The operand is a pair of bounds, so it is twice the operand size: two dwords make a QWORD.
    case OPND_BOUND_PAIR: return (size_flags & X86_SIZE_DATA32) ? "QWORD PTR " : "DWORD PTR ";
    case OPND_MOVSXD:
      return (!(size_flags & X86_SIZE_DATA32) && s.isa_flavour == 2) ? "WORD PTR " : "DWORD PTR ";
    case OPND_DQ:
      if (rex_w()) {
        x86_use_rex(REX_W);
        return "QWORD PTR ";
      }
      return "DWORD PTR ";
    // A far pointer is a 16-bit selector plus the offset: 16 + 32 bits make an FWORD, 16 + 16 a
    // DWORD.
    case OPND_FAR: return (size_flags & X86_SIZE_DATA32) ? "FWORD PTR " : "DWORD PTR ";
    case OPND_STACK_BRANCH:
    case OPND_STACK:
      if (x86_in_64bit_mode()) {
        bool narrow = !(size_flags & X86_SIZE_DATA32) && !rex_w() &&
                      (mode == OPND_STACK || s.isa_flavour != 2);
        x86_use_prefix(PFX_OPSIZE);
        return narrow ? "WORD PTR " : "QWORD PTR ";
      }
      if (rex_w()) return "QWORD PTR ";
      x86_use_prefix(PFX_OPSIZE);
      return (size_flags & X86_SIZE_DATA32) ? "DWORD PTR " : "WORD PTR ";
    case OPND_Z:
      // This mode stops at 32 bits: REX.W selects DWORD here, not QWORD.
      if (rex_w() || (size_flags & X86_SIZE_DATA32)) return "DWORD PTR ";
      x86_use_prefix(PFX_OPSIZE);
      return "WORD PTR ";
    case OPND_OWORD: return "OWORD PTR ";
    case OPND_VSIB_D:
    case OPND_VSIB_Q:
    case OPND_SCALAR_W: return s.vex.w ? "QWORD PTR " : "DWORD PTR ";
    case OPND_MASK: return s.vex.w ? "QWORD PTR " : "WORD PTR ";
    case OPND_MASK_BD:
      if (length != 128) return "";
      return s.vex.w ? "DWORD PTR " : "BYTE PTR ";
    default: return "";
  }
}

void append_index_vector(int mode, int index) {
  x86_decoder_state& s = st();
  x86_table_assert(s.vex_encoded);
  // EVEX stores this bit inverted, so a clear v_prime selects registers 16 to 31. index is a local
  // copy, which is why write_memory_32_64 adds the 16 again for its own comparison.
  if (s.vex.evex && !s.vex.v_prime) index += 16;
  int length = s.vex.length;
  bool narrow = mode == OPND_VSIB_D && s.vex.w;  // dword indices of qword elements take half the vector
  if (length == 256) append_vector(narrow ? 128 : 256, index);
  else if (length == 512) append_vector(narrow ? 256 : 512, index);
  else append_vector(128, index);
}

// Intel's bracketed displacement: "+" or the number's own sign.
void append_intel_displacement(int64_t displacement, bool displacement_form) {
  if (displacement >= 0 || !displacement_form) x86_append("+");
  if (displacement_form) x86_append(format_displacement(displacement).text);
  else append_number(static_cast<uint64_t>(displacement));
}

// Stores the bare displacement, not a finished address. RIP-relative addresses count from the end
// of the instruction, and an immediate may still follow, so the end is not known yet.
// operand_rip_relative tells the reader of the field that the base is still to be added;
// write_branch_target stores a complete address and clears that flag.
void record_rip_relative(int64_t displacement) {
  x86_decoder_state& s = st();
  int i = s.current_operand;
  s.operand_has_address[i] = true;
  s.operand_rip_relative[i] = true;
  s.operand_address[i] = x86_in_64bit_mode() ? static_cast<uint64_t>(displacement)
                                              : static_cast<uint32_t>(displacement);
}

void write_memory_16(int mode) {
  x86_decoder_state& s = st();
  int mod = s.modrm.mod, rm = s.modrm.rm;
  x86_use_prefix(PFX_ADSIZE);
  int64_t displacement = 0;
  // Mod 0 with rm 6 is the one 16-bit form without registers: a plain 16-bit offset takes the
  // place of bp.
  if (mod == 0 && rm == 6) displacement = x86_read_s16();
  else if (mod == 1) displacement = x86_read_s8() * (s.vex.evex ? evex_displacement_scale(mode) : 1);
  else if (mod == 2) displacement = x86_read_s16();
  // AT&T puts the displacement before the parentheses, so it is written here, while Intel syntax
  // adds it inside the brackets below.
  if (!intel() && (mod != 0 || rm == 6)) x86_append(format_displacement(displacement).text);
  if (mod != 0 || rm != 6) {
    x86_append_char(s.syntax.open);
    x86_append(intel() ? INDEX16_INTEL[rm] : INDEX16_ATT[rm]);
    // A displacement present in the encoding is shown even when it is zero, so that an operand
    // with a zero byte stays distinct from one without any.
    if (intel() && (displacement != 0 || mod != 0)) append_intel_displacement(displacement, true);
    x86_append_char(s.syntax.close);
  } else if (intel()) {
    // In Intel syntax a bare number would read as an immediate, so a segment is written unless an
    // override has already supplied one.
    if (s.segment_override == 0) x86_append("ds:");
    // The displacement was sign-extended when read; the mask brings it back to an offset within 64
    // KiB, so -2 prints as 0xfffe.
    append_number(static_cast<uint64_t>(displacement) & 0xffff);
  }
}

void write_memory_32_64(int mode, int size_flags) {
  x86_decoder_state& s = st();
  bool in64 = x86_in_64bit_mode();
  // In 64-bit mode the bound instructions use 64-bit address registers whatever the 67 prefix
  // says. The flag both forces the wide names and keeps the prefix from being marked as used.
  bool bound_mode = mode == OPND_BND_ADDR || mode == OPND_BND_MAKE || mode == OPND_BND || mode == OPND_BND_SWAP;
  bool wide_registers = in64 && ((size_flags & X86_SIZE_ADDR32) || bound_mode);
  const char* const* names = wide_registers ? NAMES64 : NAMES32;
  bool vsib = mode == OPND_VSIB_D || mode == OPND_VSIB_Q;

  int mod = s.modrm.mod;
  int base = s.modrm.rm;
  bool sib = base == 4;
  // ModRM.rm 4 announces a SIB byte instead of naming a register, and index 4 inside that byte
  // means no index.
  int index = 4, scale = 0;
  bool has_index = false;
  if (sib) {
    ++s.fetch_cursor;  // the SIB byte
    x86_use_rex(REX_X);
    // REX.X is added before the test for 4, so 4 means no index but 12 is a real r12. With a
    // vector index there is no such exception: 4 is simply vector register 4.
    index = s.sib.index + (x86_has_rex_bit(REX_X) ? 8 : 0);
    scale = s.sib.scale;
    base = s.sib.base;
    has_index = vsib || index != 4;
  } else if (vsib || mode == OPND_SIBMEM) {
    // Vector-index operands and SIBMEM exist only with a SIB byte, so an encoding without one is
    // rejected.
    x86_append("(bad)");
    return;
  }

  bool has_base = true;
  bool rip_relative = false;
  int64_t displacement = 0;
  // The comparison uses the three bits without REX.B, so r13 falls under this rule just like rbp:
  // with mod 0 neither can be a base and a 32-bit displacement follows. In 64-bit mode the form
  // without a SIB byte is relative to rip, while the form with one is not.
  if (mod == 0 && base == 5) {
    has_base = false;
    rip_relative = in64 && !sib;
    displacement = x86_read_s32();
    if (rip_relative && mode == OPND_BND_MAKE) {
      x86_append("(bad)");
      return;
    }
  } else if (mod == 1) {
    // Under EVEX the displacement byte is stored divided by the operand's size and is scaled back
    // here; other encodings use it as it stands.
    displacement = x86_read_s8() * (s.vex.evex ? evex_displacement_scale(mode) : 1);
  } else if (mod == 2) {
    displacement = x86_read_s32();
  }

  // [offset] and [eiz*1+offset] are different encodings: the second keeps its index register.
  bool must_show_index = false;
  if (sib && !has_base && !has_index) {
    if (in64 && !wide_registers) {
      // With 32-bit addressing in 64-bit mode the address is zero-extended, so a displacement of
      // -16 is really 0xfffffff0 and must not appear as a negative number.
      displacement = static_cast<uint32_t>(displacement);
      must_show_index = true;
    } else if (!in64) {
      must_show_index = true;
    }
  }
  // True when the address needs brackets or parentheses. A lone displacement stays a plain number,
  // but a SIB byte with a nonzero scale and no index still takes the long form, which keeps the
  // scale visible.
  bool displacement_form = has_base || must_show_index || (sib && (has_index || scale != 0));

  if (!intel() && (mod != 0 || base == 5)) {
    // Next to a register the displacement is an offset and may be negative; alone it is an
    // absolute address and prints as unsigned.
    if (displacement_form || rip_relative) x86_append(format_displacement(displacement).text);
    else append_number(static_cast<uint64_t>(displacement));
    if (rip_relative) {
      record_rip_relative(displacement);
      x86_append(wide_registers ? "(%rip)" : "(%eip)");
    }
  }
  // The 67 prefix counts as used when a register in the operand reveals the address size. A bare
  // displacement shows nothing of it, and the bound modes ignore it in 64-bit mode.
  if ((has_base || has_index || rip_relative) && !(in64 && bound_mode)) x86_use_prefix(PFX_ADSIZE);

  if (displacement_form || (rip_relative && intel())) {
    x86_append_char(s.syntax.open);
    if (intel() && rip_relative) {
      record_rip_relative(displacement);
      x86_append(wide_registers ? "rip" : "eip");
    }
    // REX.B is added only now, because the tests for base 4 and base 5 need the three raw bits.
    if (has_base) append_register(names[base + (x86_has_rex_bit(REX_B) ? 8 : 0)]);
    // A base of rsp or r12 (raw value 4) cannot be encoded without a SIB byte, so a missing index
    // is normal there and is left out. With another base the SIB byte is redundant, and the
    // placeholder index shows that, as in (%rax,%riz,1).
    if (sib && (scale != 0 || must_show_index || has_index || (has_base && base != 4))) {
      // AT&T keeps the separator even with no base, as in (,%rax,4), while Intel needs it only
      // between two registers.
      if (!intel() || has_base) x86_append_char(s.syntax.separator);
      if (has_index && vsib) append_index_vector(mode, index);
      else if (has_index) append_register(names[index]);
      else append_register(in64 && wide_registers ? "riz" : "eiz");
      x86_append_char(s.syntax.scale);
      char factor[4];
      // The 2-bit scale field is a power of two: 0, 1, 2 and 3 print as 1, 2, 4 and 8.
      std::snprintf(factor, sizeof factor, "%d", 1 << scale);
      x86_append(factor);
    }
    if (intel() && (displacement != 0 || mod != 0 || base == 5))
      append_intel_displacement(displacement, displacement_form);
    x86_append_char(s.syntax.close);
    if (vsib && s.vex.evex) {
      // Under EVEX the vector index may not be the same register as the one in the reg field. Both
      // numbers are built to their full five bits here, and the r_prime and v_prime bits are
      // stored inverted, so a clear bit adds 16.
      int destination = s.modrm.reg + (x86_has_rex_bit(REX_R) ? 8 : 0) + (s.vex.r_prime ? 0 : 16);
      int vector_index = index + (s.vex.v_prime ? 0 : 16);
      if (destination == vector_index) x86_append("/(bad)");
    }
  } else if (intel() && (mod != 0 || base == 5)) {
    if (s.segment_override == 0) x86_append("ds:");
    append_number(static_cast<uint64_t>(displacement));
  }
}

}  // namespace

// --------------------------------------------------------------------------------------------------------------
// Shared helpers.

void x86_bad_operand() {
  // Gives up on whatever the operands have consumed and leaves the cursor one byte after the
  // opcode start. Callers return straight afterwards so that nothing moves it again.
  st().fetch_cursor = st().opcode_start + 1;
  x86_append("(bad)");
}

// Writes the segment and a colon, such as "%fs:", and writes nothing when there is no override. It
// must run before the address itself, since text is only ever appended.
void write_segment_override() {
  x86_decoder_state& s = st();
  if (s.segment_override == 0) return;
  x86_mark_prefix_used(s.segment_override);
  const char* name = "ds";
  switch (s.segment_override) {
    case PFX_SEG_CS: name = "cs"; break;
    case PFX_SEG_SS: name = "ss"; break;
    case PFX_SEG_DS: name = "ds"; break;
    case PFX_SEG_ES: name = "es"; break;
    case PFX_SEG_FS: name = "fs"; break;
    case PFX_SEG_GS: name = "gs"; break;
    default: break;
  }
  append_register(name);
  x86_append(":");
}

void write_intel_size(int mode, int size_flags) { x86_append(intel_keyword(mode, size_flags)); }

void write_memory_operand(int mode, int size_flags) {
  x86_decoder_state& s = st();
  // On a memory operand the EVEX b bit requests a broadcast, so it is invalid for modes that
  // cannot broadcast.
  if (s.vex.evex && s.vex.b && !allows_broadcast(mode)) {
    x86_bad_operand();
    return;
  }
  if (s.vex.evex) evex_displacement_scale(mode);  // every EVEX memory mode has a scale
  x86_use_rex(REX_B);
  if (intel()) write_intel_size(mode, size_flags);
  write_segment_override();
  bool bound_or_vsib = mode == OPND_BND_ADDR || mode == OPND_BND_MAKE || mode == OPND_BND ||
                       mode == OPND_BND_SWAP || mode == OPND_VSIB_D || mode == OPND_VSIB_Q;
  // 16-bit addressing exists only outside 64-bit mode; there a clear X86_SIZE_ADDR32 means 32-bit
  // addresses and goes to the other branch.
  if (!(size_flags & X86_SIZE_ADDR32) && !x86_in_64bit_mode()) {
    if (bound_or_vsib) {
      x86_append("(bad)");
      return;
    }
    write_memory_16(mode);
  } else {
    write_memory_32_64(mode, size_flags);
  }
  if (s.vex.evex && s.vex.b && allows_broadcast(mode)) {
    static constexpr const char* WIDE[3] = {"{1to2}", "{1to4}", "{1to8}"};
    static constexpr const char* NARROW[3] = {"{1to4}", "{1to8}", "{1to16}"};
    int i = s.vex.length == 512 ? 2 : s.vex.length == 256 ? 1 : 0;
    // The count is the bits to fill divided by the element size: 512 / 32 gives {1to16} and 512 /
    // 64 gives {1to8}. A half-vector operand fills only 256 bits with dwords, hence 256 / 32 = 8
    // and the same table as for qwords.
    x86_append((s.vex.w || mode == OPND_HALF_BCST) ? WIDE[i] : NARROW[i]);
  }
}

// Does not move the cursor; callers have already stepped over the ModRM byte.
void write_rm_register(int mode, int size_flags) {
  int number = rm_number_with_b();
  mark_swapped_direction(mode, size_flags, false);
  append_general_register(mode, number, size_flags);
}

// --------------------------------------------------------------------------------------------------------------
// ModRM operands.

void write_modrm_operand(int mode, int size_flags) {
  // The step comes first because the memory writer reads the SIB byte and displacement from the
  // cursor onwards.
  step_over_modrm();
  if (st().modrm.mod == 3) write_rm_register(mode, size_flags);
  else write_memory_operand(mode, size_flags);
}

void write_modrm_vector(int mode, int size_flags) {
  step_over_modrm();
  if (st().modrm.mod == 3) {
    mark_swapped_direction(mode, size_flags, true);
    write_rm_vector_register(mode);
  } else {
    write_memory_operand(mode, size_flags);
  }
}

void write_indirect_target(int mode, int size_flags) {
  // AT&T marks an indirect jump or call with a star, which separates jumping through a register or
  // memory from jumping to an address.
  if (!intel()) x86_append("*");
  write_modrm_operand(mode, size_flags);
}

void write_memory_only(int mode, int size_flags) {
  if (st().modrm.mod == 3) {
    x86_bad_operand();
    return;
  }
  write_modrm_operand(mode, size_flags);
}

void write_vector_rm_register_only(int mode, int size_flags) {
  if (st().modrm.mod != 3) {
    x86_bad_operand();
    return;
  }
  step_over_modrm();
  mark_swapped_direction(mode, size_flags, true);
  write_rm_vector_register(mode);
}

void write_rm0_register_only(int mode, int size_flags) {
  if (st().modrm.mod != 3 || st().modrm.rm != 0) {
    x86_bad_operand();
    return;
  }
  write_modrm_operand(mode, size_flags);
}

void write_segment_register(int mode, int size_flags) {
  // In this mode the operand is the segment register in ModRM.reg, and the cursor stays put. Any
  // other mode means the opposite operand, which does step over the ModRM byte; its register form
  // follows the mode, but its memory form is 16 bits wide.
  if (mode == OPND_WORD) {
    append_register(SEGMENT_NAMES[st().modrm.reg]);
    return;
  }
  step_over_modrm();
  if (st().modrm.mod == 3) write_rm_register(mode, size_flags);
  else write_memory_operand(OPND_WORD, size_flags);
}

void write_reg_field(int mode, int size_flags) { append_general_register(mode, reg_number_with_r(), size_flags); }

void write_reg_field_vector(int mode, int /*size_flags*/) {
  x86_decoder_state& s = st();
  int number = reg_number_with_r();
  // A clear r_prime means bit 4 is set: reg 2 with REX.R and a clear r_prime is 2 + 8 + 16 = 26.
  if (s.vex.evex && !s.vex.r_prime) number += 16;
  int length = vector_length();
  if (mode == OPND_TILE) s.modrm.reg = number;  // the tile check compares full register numbers
  if (append_fixed_width_register(mode, number, length)) return;
  // Legacy encodings and scalar modes name an xmm register whatever the length field says.
  if (!s.vex_encoded || mode == OPND_XMM || mode == OPND_SCALAR) {
    append_vector(128, number);
    return;
  }
  bool half = mode == OPND_VSIB_Q && !s.vex.w;  // qword indices of dword elements fill half the vector
  if (length == 256) append_vector(half ? 128 : 256, number);
  else if (length == 512) append_vector(half ? 256 : 512, number);
  else append_vector(128, number);
}

void write_vvvv(int mode, int /*size_flags*/) {
  x86_decoder_state& s = st();
  int number = s.vex.register_specifier;
  // Reading the specifier consumes it. A second call for the same instruction would see register
  // 0, so one instruction can use this writer for one operand only.
  s.vex.register_specifier = 0;
  if (x86_in_64bit_mode()) {
    if (s.vex.evex && !s.vex.v_prime) number += 16;
  } else {
    // Outside 64-bit mode only eight registers exist, so the top bit of the 4-bit field is
    // ignored.
    number &= 7;
  }
  int length = s.vex.length;
  switch (mode) {
    case OPND_SCALAR_VVVV: append_vector(128, number); return;
    case OPND_TILE:
      // The tile check adds its markers to texts 0 and 1, so both must already be complete when
      // this operand is written.
      x86_table_assert(s.current_operand == 2);
      if (number > 7) x86_append("(bad)");
      else append_numbered("tmm", number);
      check_tile_registers(number);
      return;
    case OPND_VSIB_D:
    case OPND_VSIB_Q:
      // The gather mask is as wide as the destination: with qword indices and dword elements, a
      // 256-bit gather fills four dwords, so both are xmm.
      append_vector((length == 128 || (mode == OPND_VSIB_Q && !s.vex.w)) ? 128 : 256, number);
      check_gather_registers(number);
      return;
    default: break;
  }
  if (length == 512) {
    append_vector(512, number);
  } else if (length == 256) {
    if (mode == OPND_VEX_VECTOR) append_vector(256, number);
    else if (mode == OPND_MASK || mode == OPND_MASK_BD) append_mask(number);
    else x86_append("(bad)");
  } else {
    if (mode == OPND_DQ) {
      // A general register by REX.W, which VEX.W gives only in 64-bit mode; there are sixteen.
      x86_use_rex(REX_W);
      if (number > 15) x86_append("(bad)");
      else append_register((rex_w() ? NAMES64 : NAMES32)[number]);
    }
    else if (mode == OPND_VEX_VECTOR) append_vector(128, number);
    else if (mode == OPND_MASK || mode == OPND_MASK_BD) append_mask(number);
    else x86_append(INTERNAL_ERROR);
  }
}

// For instructions such as vmovss the extra source exists only in register form. In memory form
// nothing is written, and the specifier stays in the state unconsumed.
void write_vvvv_if_register_form(int mode, int size_flags) {
  if (st().modrm.mod == 3) write_vvvv(mode, size_flags);
}

namespace {
// Carries the trailing immediate byte from write_is4_register, which reads it, to
// write_is4_low_bits, which prints its low half. The register operand must therefore be written
// first.
uint8_t last_is4_byte = 0;

void swap_texts(int a, int b) {
  x86_decoder_state& s = st();
  char saved[X86_TEXT_SIZE];
  std::memcpy(saved, s.operand_text[a], X86_TEXT_SIZE);
  std::memcpy(s.operand_text[a], s.operand_text[b], X86_TEXT_SIZE);
  std::memcpy(s.operand_text[b], saved, X86_TEXT_SIZE);
  // The recorded address belongs to the text it was found in, so it has to move along with that
  // text.
  std::swap(s.operand_has_address[a], s.operand_has_address[b]);
  std::swap(s.operand_address[a], s.operand_address[b]);
  std::swap(s.operand_rip_relative[a], s.operand_rip_relative[b]);
}
}  // namespace

// XOP shifts and rotates: VEX.W chooses which source is the register and which the r/m operand.
void write_vvvv_w_swapped(int mode, int size_flags) {
  write_vvvv(mode, size_flags);
  // Both texts must exist before they change places, so this writer has to serve the later of
  // operands 1 and 2.
  if (st().vex.w) swap_texts(1, 2);
}

void write_is4_register(int mode, int /*size_flags*/) {
  x86_decoder_state& s = st();
  last_is4_byte = x86_read_u8();
  // The high four bits name the register and the low four are a separate immediate: 0x42 gives
  // register 4 here and 0x2 in write_is4_low_bits.
  int number = last_is4_byte >> 4;
  if (!x86_in_64bit_mode()) number &= 7;
  append_vector(mode == OPND_VECTOR && s.vex.length == 256 ? 256 : 128, number);
  if (s.vex.w) swap_texts(2, 3);
}

void write_is4_low_bits(int /*mode*/, int /*size_flags*/) {
  char text[8];
  std::snprintf(text, sizeof text, "%s0x%x", intel() ? "" : "$", last_is4_byte & 0xf);
  x86_append(text);
}

void write_fixed_vector(int mode, int /*size_flags*/) {
  // For this writer mode is the register number itself, not an operand mode.
  append_vector(st().vex_encoded && st().vex.length == 256 ? 256 : 128, mode);
}

void write_mask_reg_field(int /*mode*/, int /*size_flags*/) {
  x86_decoder_state& s = st();
  x86_table_assert(s.vex.evex != 0);
  // Only k0 to k7 exist, so an extension bit that would push the number past 7 makes the encoding
  // invalid.
  if (x86_has_rex_bit(REX_R) || !s.vex.r_prime) {
    x86_bad_operand();
    return;
  }
  append_mask(s.modrm.reg);
}

void write_rounding(int mode, int /*size_flags*/) {
  x86_decoder_state& s = st();
  // In memory form the same b bit means broadcast, so rounding text belongs to register forms
  // only.
  if (s.modrm.mod != 3 || !s.vex.b) return;
  switch (mode) {
    case OPND_SAE: x86_append("{sae}"); return;
    case OPND_ROUNDING: x86_append(ROUNDING_NAMES[s.vex.ll]); return;
    case OPND_ROUNDING_64:
      x86_append(x86_in_64bit_mode() ? ROUNDING_NAMES[s.vex.ll] : "(bad)");
      return;
    default: x86_append(INTERNAL_ERROR); return;
  }
}

// --------------------------------------------------------------------------------------------------------------
// Immediates and branch targets.

void write_immediate(int mode, int size_flags) {
  uint64_t value;
  switch (mode) {
    case OPND_BYTE: value = x86_read_u8(); break;
    case OPND_VAR:
      if (rex_w()) {
        x86_use_rex(REX_W);
        // REX.W does not widen the stored immediate: four bytes are read and sign-extended, so ff
        // ff ff ff becomes a 64-bit value of all ones.
        value = static_cast<uint64_t>(x86_read_s32());
      } else {
        value = (size_flags & X86_SIZE_DATA32) ? x86_read_u32() : x86_read_u16();
        x86_use_prefix(PFX_OPSIZE);
      }
      break;
    case OPND_WORD: value = x86_read_u16(); break;
    case OPND_DWORD: value = x86_read_u32(); break;
    case OPND_CONST_1:
      // The count of one is implied by the opcode, so no byte is read. AT&T leaves the operand
      // out.
      if (intel()) x86_append("1");
      return;
    default: x86_append(INTERNAL_ERROR); return;
  }
  append_immediate(value);
}

void write_immediate64(int mode, int size_flags) {
  // This is the one combination that reads a full eight-byte immediate; everything else goes
  // through the ordinary reader.
  if (mode == OPND_VAR && x86_in_64bit_mode() && rex_w()) {
    x86_use_rex(REX_W);
    append_immediate(x86_read_u64());
    return;
  }
  write_immediate(mode, size_flags);
}

void write_signed_immediate(int mode, int size_flags) {
  bool data32 = (size_flags & X86_SIZE_DATA32) != 0;
  uint64_t value;
  switch (mode) {
    case OPND_BYTE: {
      int64_t v = x86_read_s8();
      if (rex_w()) {
        x86_use_rex(REX_W);
        value = static_cast<uint64_t>(v);
      } else {
        // The byte is sign-extended and then cut to the operand size, so fe prints as 0xfffe,
        // 0xfffffffe or, with REX.W above, 0xfffffffffffffffe.
        value = data32 ? static_cast<uint32_t>(v) : static_cast<uint16_t>(v);
        x86_use_prefix(PFX_OPSIZE);
      }
      break;
    }
    case OPND_BYTE_PUSH: {
      int64_t v = x86_read_s8();
      bool wide = data32 || rex_w();
      x86_use_prefix(PFX_OPSIZE);
      // A push in 64-bit mode stores eight bytes even without REX.W, so there the byte is extended
      // to 64 bits unless the 66 prefix makes it a 16-bit push.
      if (x86_in_64bit_mode()) value = wide ? static_cast<uint64_t>(v) : static_cast<uint16_t>(v);
      else value = wide ? static_cast<uint32_t>(v) : static_cast<uint16_t>(v);
      break;
    }
    case OPND_VAR:
      if (rex_w() || data32) {
        x86_use_rex(REX_W);
        value = static_cast<uint64_t>(x86_read_s32());
      } else {
        value = x86_read_u16();
      }
      if (!rex_w()) x86_use_prefix(PFX_OPSIZE);
      break;
    default: x86_append(INTERNAL_ERROR); return;
  }
  append_immediate(value);
}

void write_branch_target(int mode, int size_flags) {
  x86_decoder_state& s = st();
  bool in64 = x86_in_64bit_mode();
  int64_t displacement;
  uint64_t mask = ~uint64_t{0};
  uint64_t segment = 0;
  switch (mode) {
    case OPND_BYTE: displacement = x86_read_s8(); break;
    case OPND_VAR:
    case OPND_WORD_IN_REG: {
      // A 32-bit displacement follows by default. In 64-bit mode REX.W overrides the 66 prefix,
      // and for OPND_VAR so does isa_flavour 2.
      bool wide = (size_flags & X86_SIZE_DATA32) ||
                  (in64 && (rex_w() || (mode == OPND_VAR && s.isa_flavour == 2)));
      if (wide) {
        displacement = x86_read_s32();
      } else {
        displacement = x86_read_s16();
        // The sum wraps at 16 bits, so the upper address bits must come from segment if they are
        // to be kept.
        mask = 0xffff;
        // A 16-bit branch stays inside the 64 KiB block of the next instruction unless 66 changed the size.
        if (!(s.prefix_bits & PFX_OPSIZE))
          segment = (s.insn_address + static_cast<uint64_t>(s.fetch_cursor)) & ~uint64_t{0xffff};
      }
      if (!in64 || !(s.isa_flavour == 2 || rex_w())) x86_use_prefix(PFX_OPSIZE);
      break;
    }
    default: x86_append(INTERNAL_ERROR); return;
  }
  // The displacement has been read by now, so the cursor marks the end of the instruction, from
  // which branches count. For the two bytes eb fe at 0x1000 this is 0x1000 + 2 - 2 = 0x1000, a
  // jump to itself.
  uint64_t target =
      ((s.insn_address + static_cast<uint64_t>(s.fetch_cursor) + static_cast<uint64_t>(displacement)) & mask) |
      segment;
  if (!in64) target &= 0xffffffff;
  int i = s.current_operand;
  s.operand_has_address[i] = true;
  // The stored address is final, so nothing must be added to it later.
  s.operand_rip_relative[i] = false;
  s.operand_address[i] = target;
  append_number(target);
}

void write_far_pointer(int /*mode*/, int size_flags) {
  // The offset comes first in the bytes but is printed second: 78 56 34 12 10 00 becomes
  // 0x10:0x12345678 in Intel syntax.
  uint32_t offset = (size_flags & X86_SIZE_DATA32) ? x86_read_u32() : x86_read_u16();
  uint32_t segment = x86_read_u16();
  x86_use_prefix(PFX_OPSIZE);
  char text[48];
  if (intel()) std::snprintf(text, sizeof text, "0x%x:0x%x", segment, offset);
  else std::snprintf(text, sizeof text, "$0x%x,$0x%x", segment, offset);
  x86_append(text);
}

void write_moffs(int mode, int size_flags) {
  x86_decoder_state& s = st();
  uint64_t offset;
  // In 64-bit mode this form holds a full eight-byte address, cut to four bytes by the 67 prefix.
  // It never has a 16-bit address there.
  if (x86_in_64bit_mode() && !(s.prefix_bits & PFX_ADSIZE)) offset = x86_read_u64();
  else if ((size_flags & X86_SIZE_ADDR32) || x86_in_64bit_mode()) offset = x86_read_u32();
  else offset = x86_read_u16();
  x86_use_prefix(PFX_ADSIZE);
  // The accumulator on the other side already shows the size, so the keyword appears only when
  // suffixes are always wanted.
  if (intel() && (size_flags & X86_SIZE_SUFFIX)) write_intel_size(mode, size_flags);
  bool had_override = s.segment_override != 0;
  write_segment_override();
  if (intel() && !had_override) x86_append("ds:");
  append_number(offset);
}

// --------------------------------------------------------------------------------------------------------------
// Fixed and opcode registers.

void write_fixed_register(int mode, int size_flags) {
  switch (mode) {
    case REG_EAX: append_register(names_by_size(size_flags)[0]); return;
    case REG_AL:
    case REG_CL: append_register(NAMES8[mode - REG_AL]); return;
    case REG_ZAX:
      // This register stops at 32 bits: REX.W still gives eax, and without it the 66 prefix
      // decides between eax and ax.
      if (!rex_w()) x86_use_prefix(PFX_OPSIZE);
      append_register((rex_w() || (size_flags & X86_SIZE_DATA32)) ? "eax" : "ax");
      return;
    case REG_DX_PORT: x86_append(intel() ? "dx" : "(%dx)"); return;
    default: x86_append(INTERNAL_ERROR); return;
  }
}

void write_opcode_register(int mode, int size_flags) {
  x86_decoder_state& s = st();
  // Segment registers are handled before REX.B is looked at, because they cannot be extended.
  if (mode >= REG_ES && mode < REG_ES + 6) {
    append_register(SEGMENT_NAMES[mode - REG_ES]);
    return;
  }
  x86_use_rex(REX_B);
  int extra = x86_has_rex_bit(REX_B) ? 8 : 0;
  if (mode >= REG_EAX && mode < REG_EAX + 8) {
    append_register(names_by_size(size_flags)[mode - REG_EAX + extra]);
  } else if (mode >= REG_AL && mode < REG_AL + 4) {
    append_register(s.rex_value != 0 ? NAMES8_REX[mode - REG_AL + extra] : NAMES8[mode - REG_AL]);
  } else if (mode >= REG_AL + 4 && mode < REG_AL + 8) {
    // As in append_general_register, any REX prefix turns ah to bh into spl to dil, so its
    // presence counts as used. REX.B then moves on to r12b to r15b.
    if (s.rex_value != 0) {
      x86_use_rex(0x40);
      append_register(NAMES8_REX[mode - REG_AL + extra]);
    } else {
      append_register(NAMES8[mode - REG_AL]);
    }
  } else if (mode >= REG_AX && mode < REG_AX + 8) {
    append_register(NAMES16[mode - REG_AX + extra]);
  } else if (mode >= REG_RAX && mode < REG_RAX + 8) {
    // These stack registers are 64 bits by default in 64-bit mode, without needing REX.W. With the
    // 66 prefix alone the choice falls to names_by_size, which gives the 16-bit name.
    if (x86_in_64bit_mode() && (rex_w() || (size_flags & X86_SIZE_DATA32))) {
      append_register(NAMES64[mode - REG_RAX + extra]);
    } else {
      append_register(names_by_size(size_flags)[mode - REG_RAX + extra]);
    }
  } else {
    x86_append(INTERNAL_ERROR);
  }
}

namespace {
// 90 is a real exchange only when 66 or a REX prefix (other than REX.W alone) names another register.
bool xchg_is_exchange() {
  x86_decoder_state& s = st();
  return (s.prefix_bits & PFX_OPSIZE) || (x86_in_64bit_mode() && s.rex_value != 0 && s.rex_value != 0x48);
}
}  // namespace

void write_xchg_first(int mode, int size_flags) {
  if (xchg_is_exchange()) {
    write_opcode_register(mode, size_flags);
    return;
  }
  // Replaces the whole mnemonic and leaves the operand empty. write_xchg_second applies the same
  // test, so either both operands appear or neither does.
  std::strcpy(st().mnemonic, "nop");
}

void write_xchg_second(int mode, int size_flags) {
  if (xchg_is_exchange()) write_fixed_register(mode, size_flags);
}

void write_st0(int, int) { x86_append(intel() ? "st" : "%st"); }

void write_sti(int, int) {
  char text[12];
  std::snprintf(text, sizeof text, "%sst(%d)", intel() ? "" : "%", st().modrm.rm);
  x86_append(text);
}

void write_control_register(int, int) {
  x86_decoder_state& s = st();
  int number = s.modrm.reg;
  // Only eight numbers fit in ModRM.reg. With LOCK outside 64-bit mode, reg 0 becomes 0 + 8 and
  // prints as cr8, and the prefix is dropped because the name already accounts for it.
  if (x86_has_rex_bit(REX_R)) {
    x86_use_rex(REX_R);
    number += 8;
  } else if (!x86_in_64bit_mode() && (s.prefix_bits & PFX_LOCK)) {
    // AMD's alternative encoding of CR8 outside 64-bit mode.
    x86_mark_prefix_used(PFX_LOCK);
    x86_remove_prefix(s.last_lock);
    number += 8;
  }
  append_numbered("cr", number);
}

void write_debug_register(int, int) {
  int number = reg_number_with_r();
  append_numbered(intel() ? "dr" : "db", number);
}

void write_test_register(int, int) { append_numbered("tr", st().modrm.reg); }

// --------------------------------------------------------------------------------------------------------------
// MMX and SSE registers shared by the 66-prefixed forms.

void write_mmx_reg_field(int, int) {
  x86_decoder_state& s = st();
  // The 66 prefix turns the MMX operand into an xmm register. REX.R applies only in that case,
  // since there are just eight MMX registers.
  if (s.prefix_bits & PFX_OPSIZE) {
    x86_use_prefix(PFX_OPSIZE);
    append_vector(128, reg_number_with_r());
    return;
  }
  append_numbered("mm", s.modrm.reg);
}

void write_mmx_reg_field_plain(int, int) {
  x86_use_prefix(PFX_OPSIZE);
  append_numbered("mm", st().modrm.reg);
}

namespace {
void write_mmx_rm_form(int mode, int size_flags, bool plain) {
  x86_decoder_state& s = st();
  step_over_modrm();
  // Taken before the register and memory forms part, since the prefix decides the register file in
  // one and the operand size in the other.
  bool data = (s.prefix_bits & PFX_OPSIZE) != 0;
  x86_use_prefix(PFX_OPSIZE);
  if (s.modrm.mod == 3) {
    if (data && !plain) {
      append_vector(128, rm_number_with_b());
    } else {
      if ((size_flags & X86_SIZE_SUFFIX) && mode == OPND_VAR_SWAP) append_to_mnemonic(".s");
      append_numbered("mm", s.modrm.rm);
    }
    return;
  }
  // An operand-sized mode is given its real memory size here: a full vector with the 66 prefix,
  // eight bytes without. This holds for the plain form too, although its register names ignore the
  // prefix.
  if (mode == OPND_VAR || mode == OPND_VAR_SWAP) mode = data ? OPND_VECTOR : OPND_QWORD;
  write_memory_operand(mode, size_flags);
}
}  // namespace

void write_mmx_rm(int mode, int size_flags) { write_mmx_rm_form(mode, size_flags, false); }
void write_mmx_rm_plain(int mode, int size_flags) { write_mmx_rm_form(mode, size_flags, true); }

void write_mmx_rm_register_only(int mode, int size_flags) {
  if (st().modrm.mod != 3) {
    x86_bad_operand();
    return;
  }
  write_mmx_rm(mode, size_flags);
}

// Consumes the ModRM byte without printing anything, so that later operands read from the right
// place.
void skip_modrm(int, int) { step_over_modrm(); }

// --------------------------------------------------------------------------------------------------------------
// Implicit operands: shown in AT&T syntax only.

void write_monitor_operands(int, int) {
  x86_decoder_state& s = st();
  step_over_modrm();
  s.keep_table_order = true;
  if (intel()) return;
  const char* address = x86_in_64bit_mode() ? "%rax" : s.code_mode == 1 ? "%eax" : "%ax";
  if (s.prefix_bits & PFX_ADSIZE) {
    // The 67 prefix flips the default address size: 64-bit code goes to eax, 32-bit code to ax,
    // and 16-bit code to eax.
    address = s.code_mode == 1 ? "%ax" : "%eax";
    x86_mark_prefix_used(PFX_ADSIZE);
    x86_remove_prefix(s.last_addr);
  }
  // One writer fills all three operand texts directly instead of appending to the current one, so
  // no other operand of the instruction may write to these slots.
  std::strcpy(s.operand_text[0], address);
  std::strcpy(s.operand_text[1], "%ecx");
  std::strcpy(s.operand_text[2], "%edx");
}

void write_mwait_operands(int mode, int) {
  x86_decoder_state& s = st();
  step_over_modrm();
  s.keep_table_order = true;
  if (intel()) return;
  std::strcpy(s.operand_text[0], "%eax");
  std::strcpy(s.operand_text[1], "%ecx");
  // The third register is shown only when the table entry asks for it through its mode.
  if (mode == REG_EBX) std::strcpy(s.operand_text[2], "%ebx");
}

// --------------------------------------------------------------------------------------------------------------
// String operands.

namespace {
void append_string_pointer(int code, int size_flags) {
  x86_decoder_state& s = st();
  x86_append_char(s.syntax.open);
  // The code counts from REG_EAX in encoding order, so REG_EAX + 7 selects entry 7: rdi, edi or di
  // by address size.
  append_register(names_by_address_size(size_flags)[code - REG_EAX]);
  x86_append_char(s.syntax.close);
  x86_use_prefix(PFX_ADSIZE);
}

int string_size_mode(bool destination) {
  // The mode argument of a string writer names the pointer register, so the element size has to be
  // recovered from the opcode byte. Opcodes not listed here fall through to byte size.
  switch (st().window->buffer[st().opcode_start]) {
    case 0x6d: return destination ? OPND_Z : OPND_BYTE;
    case 0x6f: return destination ? OPND_BYTE : OPND_Z;
    case 0xa5:
    case 0xa7: return OPND_VAR;
    case 0xab:
    case 0xaf: return destination ? OPND_VAR : OPND_BYTE;
    case 0xad: return destination ? OPND_BYTE : OPND_VAR;
    default: return OPND_BYTE;
  }
}
}  // namespace

void write_string_destination(int code, int size_flags) {
  if (intel()) write_intel_size(string_size_mode(true), size_flags);
  // The destination segment of a string instruction is fixed as es, so a segment prefix is not
  // consulted here.
  append_register("es");
  x86_append(":");
  append_string_pointer(code, size_flags);
}

void write_string_source(int code, int size_flags) {
  x86_decoder_state& s = st();
  if (intel()) write_intel_size(string_size_mode(false), size_flags);
  // Makes the implied ds appear in the text by posing as an override. The change stays in the
  // state, so anything that later asks about an override for this instruction sees ds.
  if (s.segment_override == 0) s.segment_override = PFX_SEG_DS;
  write_segment_override();
  append_string_pointer(code, size_flags);
}

// Tells from the writer alone whether an operand moves the cursor past the ModRM byte. The list
// must match the writers that call step_over_modrm, so a new one has to be added here as well.
bool x86_slot_steps_modrm(const x86_operand_slot& slot) {
  x86_operand_writer w = slot.writer;
  if (w == write_segment_register) return slot.mode != OPND_WORD;  // the reg-field form reads only ModRM.reg
  return w == write_modrm_operand || w == write_modrm_vector || w == write_indirect_target ||
         w == write_memory_only || w == write_vector_rm_register_only || w == write_rm0_register_only ||
         w == write_mmx_rm || w == write_mmx_rm_plain ||
         w == write_mmx_rm_register_only || w == skip_modrm || w == write_monitor_operands ||
         w == write_mwait_operands || w == fixup_hle_locked || w == fixup_hle || w == fixup_hle_release ||
         w == fixup_movsxd || w == fixup_save64 || w == fixup_cmpxchg16b;
}
