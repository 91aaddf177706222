// The ARM Advanced SIMD (NEON) printer and the modified immediate it shares with MVE.
#include <cstring>

#include "opcodes/arm-dis.h"
#include "support/floatformat.h"

namespace {

using arm_word::bit;
using arm_word::bits;

// Register count and spacing of the multiple-structure loads and stores, by type (bits 11-8).
struct structure_type {
  int registers;
  // Either 1, which prints as a range such as d0-d3, or 2, which prints every second register by
  // name, such as d0, d2, d4, d6.
  int spacing;
};
// Indexed directly by the four type bits, so it needs all 16 entries. Type 4 is {3, 1} and prints
// d0-d2 when the first register is d0; type 5 is {3, 2} and prints d0, d2, d4.
constexpr structure_type STRUCTURE_TYPES[16] = {{4, 1}, {4, 2}, {4, 1}, {4, 1}, {3, 1}, {3, 2}, {3, 1}, {1, 1},
                                                {2, 1}, {2, 2}, {2, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}};

// A Thumb NEON word in its ARM form, or false when the word is no NEON instruction.
bool arm_form_of_thumb(uint32_t* word) {
  uint32_t top = *word >> 24;
  // Thumb keeps in bit 28 what the ARM form keeps in bit 24, so the bit moves and the top byte is
  // rebuilt: 0xef becomes 0xf2 and 0xff becomes 0xf3. The low 24 bits agree in both forms.
  if (top == 0xef || top == 0xff) {
    *word = 0xf2000000 | (bit(*word, 28) << 24) | (*word & 0x00ffffff);
    return true;
  }
  // The exclusive or turns the top byte 0xf9 into 0xf4 and leaves the other bits alone.
  if (top == 0xf9) {
    *word ^= 0x0d000000;
    return true;
  }
  // These words pass unchanged, so the table is compared with them exactly as they were read.
  return top == 0xfc || top == 0xfe || (*word & 0xff900f5f) == 0xee800b10;
}

// One element and structure to one lane: register count, spacing, lane and alignment, or false when undefined.
struct lane_form {
  int registers;
  int spacing;
  uint32_t lane;
  // In bits; 0 means that no alignment is printed.
  uint32_t alignment;
};

// Decodes the four index bits, which hold the lane on top and spacing and alignment below, split
// at a place that depends on size. With n = 2, size = 1 and index = 1010 in binary, the lane is 10
// >> 2 = 2, bit 1 gives spacing 2, and bit 0 is clear, so there is no alignment. The form may be
// partly filled when the answer is false and must not be used then.
bool single_lane_form(uint32_t word, lane_form* form) {
  int n = static_cast<int>(bits(word, 9, 8)) + 1;
  uint32_t size = bits(word, 11, 10), index = bits(word, 7, 4);
  form->registers = n;
  form->lane = index >> (size + 1);
  form->spacing = (n > 1 && size > 0 && bit(index, static_cast<int>(size))) ? 2 : 1;
  form->alignment = 0;
  switch (n) {
    case 1: {
      if (bit(index, static_cast<int>(size))) return false;
      // Bytes have no alignment bits. For halfwords the one low bit selects 16; for words the two
      // low bits must be 00 for none or 11 for 32, while 01 and 10 are undefined.
      if (size > 0) {
        uint32_t low = index & ((1u << size) - 1);
        if (low == (1u << size) - 1) form->alignment = 8u << size;
        else if (low != 0) return false;
      }
      return true;
    }
    case 2:
      // For words bit 1 has no meaning here and must be clear. Bit 0 asks for alignment to the
      // whole pair: 16, 32 or 64 bits.
      if (size == 2 && bit(index, 1)) return false;
      if (bit(index, 0)) form->alignment = 16u << size;
      return true;
    case 3:
      // Three registers have no alignment form, so a set low bit makes the word undefined instead
      // of adding a suffix.
      return !(bit(index, 0) || (size == 2 && bits(index, 1, 0) != 0));
    default:
      // Words use both low bits: 1 gives 64, 2 gives 128 and 3 is undefined. Bytes and halfwords
      // use bit 0 alone, for 32 or 64.
      if (size == 2 && bits(index, 1, 0) == 3) return false;
      if (size == 2) form->alignment = bits(index, 1, 0) * 64;
      else if (bit(index, 0)) form->alignment = 32u << size;
      return true;
  }
}

// Supplies the operand printers for the format walk in arm_print_neon. It refers to that
// function's output object instead of owning one, so it must not outlive it.
struct neon_escapes {
  arm_insn_output& out;
  bool thumb;
  uint32_t condition;  // ARM_COND_NONE for none

  // Bit 22 is the top bit of the register number: with it set and 3 in bits 15-12 the register is
  // d19.
  uint32_t vd() const { return (bit(out.word, 22) << 4) | bits(out.word, 15, 12); }
  uint32_t rn() const { return bits(out.word, 19, 16); }

  // "]" and the writeback or register increment of an element load or store.
  void tail() const {
    // Numbers 13 and 15 are not index registers here: 13 stands for plain writeback and 15 for
    // none. Other numbers name the register added to the base.
    uint32_t rm = bits(out.word, 3, 0);
    out.put("]");
    if (rm == 13) out.put("!");
    else if (rm != 15) out.put(", %s", arm_register_name(rm));
  }

  void multiple_structures() const {
    structure_type type = STRUCTURE_TYPES[bits(out.word, 11, 8)];
    int first = static_cast<int>(vd());
    out.put("{");
    if (type.spacing == 1) {
      if (type.registers == 1) out.put("d%d", first);
      else out.put("d%d-d%d", first, first + type.registers - 1);
    } else {
      for (int i = 0; i < type.registers; ++i) out.put("%sd%d", i == 0 ? "" : ", ", first + 2 * i);
    }
    out.put("}, [%s", arm_register_name(rn()));
    uint32_t align = bits(out.word, 5, 4);
    // The values 1, 2 and 3 give 64, 128 and 256 bits.
    if (align != 0) out.put(" :%d", 32 << align);
    tail();
  }

  void single_lane() const {
    lane_form form;
    // Cannot fail when reached from arm_print_neon, which tests the same word before it prints.
    // The call is repeated here to get the decoded form.
    arm_check(single_lane_form(out.word, &form));
    out.put("{");
    for (int i = 0; i < form.registers; ++i)
      out.put("%sd%d[%d]", i == 0 ? "" : ", ", static_cast<int>(vd()) + i * form.spacing, static_cast<int>(form.lane));
    out.put("}, [%s", arm_register_name(rn()));
    if (form.alignment != 0) out.put(" :%d", static_cast<int>(form.alignment));
    tail();
  }

  void all_lanes() const {
    uint32_t word = out.word;
    int n = static_cast<int>(bits(word, 9, 8)) + 1;
    uint32_t size = bits(word, 7, 6);
    bool spaced = bit(word, 5), aligned = bit(word, 4);
    int first = static_cast<int>(vd());
    out.put("{");
    // With one structure element, bit 5 means a second register, not wider spacing, so this case
    // must come before the general spaced list.
    if (n == 1 && spaced) out.put("d%d[]-d%d[]", first, first + 1);
    else if (spaced)
      for (int i = 0; i < n; ++i) out.put("%sd%d[]", i == 0 ? "" : ", ", first + 2 * i);
    else if (n == 1) out.put("d%d[]", first);
    else out.put("d%d[]-d%d[]", first, first + n - 1);
    out.put("}, [%s", arm_register_name(rn()));
    if (aligned) {
      // The alignment covers all n elements: n = 2 with halfwords gives 16 << 1 = 32. For n = 4
      // with bit 7 set it is halved, so size 2 gives 64 and size 3 gives 128.
      int alignment = (n * 8) << size;
      if (n == 4 && bit(word, 7)) alignment /= 2;
      // Three registers, or a single byte, cannot carry an alignment; the bit is still shown, as a
      // bad value.
      if (n == 3 || (bits(word, 9, 8) == 0 && bits(word, 7, 6) == 0)) out.put(" :<bad align %d>", alignment);
      else out.put(" :%d", alignment);
    }
    tail();
  }

  void scalar() const {
    uint32_t x = (bit(out.word, 5) << 4) | bits(out.word, 3, 0);
    uint32_t size = bits(out.word, 21, 20);
    // The five bits of x hold the register below and the lane above, and size moves the border.
    // With size 1, x = 19 (10011 in binary) gives register 19 & 7 = 3 and lane 19 >> 3 = 2, so
    // d3[2].
    out.put("d%d[%d]", static_cast<int>(x & ((4u << size) - 1)), static_cast<int>(x >> (size + 2)));
  }

  void table_list() const {
    int first = static_cast<int>((bit(out.word, 7) << 4) | bits(out.word, 19, 16));
    // One less than the register count, so first + n is the last register. A list that starts at
    // d30 with n = 3 would end at d33 and gets the overflow text.
    int n = static_cast<int>(bits(out.word, 9, 8));
    if (n == 0) out.put("{d%d}", first);
    else if (first + n >= 32) out.put("{d%d-<overflow reg d%d}", first, first + n);
    else out.put("{d%d-d%d}", first, first + n);
  }

  void escape(char letter, const char*&) {
    uint32_t word = out.word;
    switch (letter) {
      case 'c':
        if (condition != ARM_COND_NONE) out.put("%s", arm_condition_names[condition]);
        break;
      case 'u':
        if (condition != ARM_COND_NONE) out.put("%s", arm_condition_names[condition]);
        // Differs from 'c' only here: in Thumb the instruction is marked unpredictable inside an
        // IT block.
        if (thumb && arm_in_it_block()) out.unpredictable = true;
        break;
      case 'A': multiple_structures(); break;
      case 'B': single_lane(); break;
      case 'C': all_lanes(); break;
      case 'D': scalar(); break;
      case 'E': {
        // The immediate is split over bit 24, bits 18-16 and bits 3-0. One expression serves both
        // states because arm_form_of_thumb has already moved Thumb bit 28 to bit 24.
        uint32_t imm8 = (bit(word, 24) << 7) | (bits(word, 18, 16) << 4) | bits(word, 3, 0);
        arm_print_modified_immediate(out, imm8, bits(word, 11, 8), bit(word, 5), false);
        break;
      }
      case 'F': table_list(); break;
      default: arm_table_fault();
    }
  }

  void field(char type, const arm_bitfield& f, const char*& p) {
    switch (type) {
      case 'r': out.reg(f.value); break;
      case 'd': out.number(static_cast<int64_t>(f.value)); break;
      // The field counts down from its power of two, as right shifts are stored: 5 in a three-bit
      // field prints 8 - 5 = 3.
      case 'e': out.put("%ld", (1l << f.width) - static_cast<long>(f.value)); break;
      case 'D': out.put("d%ld", static_cast<long>(f.value)); break;
      case 'Q':
        out.q_register(f.value);
        break;
      case 'R':
        // Bit 6 chooses between quadword and doubleword registers, so one table entry covers both.
        if (bit(out.word, 6)) field('Q', f, p);
        else field('D', f, p);
        break;
      case 'S':
      case 'T':
      case 'U': {
        // One hex digit after the type letter gives the allowed sizes, its upper two bits the
        // lowest and its lower two the highest. Digit 6 allows 1 to 2, so with 'S' the widths 16
        // and 32 are legal. Advancing p consumes the digit, which would otherwise be left in the
        // format text.
        char digit = *p++;
        arm_check((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'));
        uint32_t h = digit <= '9' ? static_cast<uint32_t>(digit - '0') : static_cast<uint32_t>(digit - 'a' + 10);
        int base = type == 'S' ? 8 : type == 'T' ? 16 : 32;
        int width = base << f.value;
        if (f.value < (h >> 2) || f.value > (h & 3)) out.put("<illegal width %d>", width);
        else out.put("%d", width);
        break;
      }
      default: arm_table_fault();
    }
  }
};

// Lets arm_print_neon test the lane form before any text goes out; once the walk has begun it
// could no longer decline the word.
bool uses_single_lane(const char* text) { return std::strstr(text, "%B") != nullptr; }

}  // namespace

void arm_print_modified_immediate(const arm_insn_output& out, uint32_t imm8, uint32_t cmode, uint32_t op,
                                  bool unsigned_forms) {
  const char* format8 = unsigned_forms ? "#%lu\t; 0x%.8lx" : "#%ld\t; 0x%.8lx";
  if (cmode < 8) {
    // Bits 2-1 of cmode pick the byte that imm8 fills: cmode 4 with 0x12 gives 0x00120000.
    unsigned long value = static_cast<unsigned long>(imm8) << (8 * bits(cmode, 2, 1));
    out.put(format8, value, value);
  } else if (cmode < 12) {
    // Halfword elements: bit 1 of cmode moves imm8 to the upper byte, and four hex digits are
    // shown instead of eight.
    unsigned long value = static_cast<unsigned long>(imm8) << (bit(cmode, 1) ? 8 : 0);
    out.put(unsigned_forms ? "#%lu\t; 0x%.4lx" : "#%ld\t; 0x%.4lx", value, value);
  } else if (cmode < 14) {
    int s = bit(cmode, 0) ? 16 : 8;
    // The bits below imm8 are filled with ones: 0x12 gives 0x12ff for cmode 12 and 0x12ffff for
    // cmode 13.
    unsigned long value = (static_cast<unsigned long>(imm8) << s) | ((1ul << s) - 1);
    out.put(format8, value, value);
  } else if (cmode == 14) {
    if (op) {
      // Each bit of imm8 is one byte of all ones or all zeros.
      unsigned long high = 0, low = 0;
      // Built as two 32-bit halves because unsigned long may have only 32 bits. For imm8 = 0x81
      // the halves are 0xff000000 and 0x000000ff.
      for (int b = 7; b >= 4; --b) high = (high << 8) | (bit(imm8, b) ? 0xff : 0);
      for (int b = 3; b >= 0; --b) low = (low << 8) | (bit(imm8, b) ? 0xff : 0);
      out.put("#0x%.8lx%.8lx", high, low);
    } else {
      out.put("#%ld\t; 0x%.2lx", static_cast<long>(imm8), static_cast<unsigned long>(imm8));
    }
  } else if (op) {
    out.put("<illegal constant %.8x:%x:%x>", imm8, 15u, 1u);
  } else {
    // Expands imm8 to a single-precision pattern: bit 7 is the sign, bit 6 picks the exponent base
    // and the low six bits go to bits 24-19. For 0x70 this is 0x3e000000 | 0x01800000 =
    // 0x3f800000, which is 1.0.
    uint32_t pattern = ((imm8 & 0x80) << 24) | (bit(imm8, 6) ? 0x3e000000u : 0x40000000u) | ((imm8 & 0x3f) << 19);
    // The bytes are laid out lowest first by hand to match the little-endian format, whatever the
    // byte order of the host.
    uint8_t stored[4] = {static_cast<uint8_t>(pattern), static_cast<uint8_t>(pattern >> 8),
                         static_cast<uint8_t>(pattern >> 16), static_cast<uint8_t>(pattern >> 24)};
    double value = 0;
    float_bits_to_double(&floatformat_ieee_single_little, stored, &value);
    out.put("#%.7g\t; 0x%.8lx", value, static_cast<unsigned long>(pattern));
  }
}

// Answers false before anything is printed, so the caller can go on to its next table with the
// same word. The caller's word stays in its own form, since the Thumb conversion works on this
// function's copy.
bool arm_print_neon(disassembler_print_fn print, void* stream, uint32_t word, bool thumb) {
  if (thumb && !arm_form_of_thumb(&word)) return false;
  for (const arm_opcode& entry : arm_neon_opcodes) {
    uint32_t mask = entry.mask, value = entry.value, condition;
    if (thumb) {
      // An entry that leaves the top four bits open has a condition there in ARM. Thumb words
      // carry 0xe in that place and take their condition from the IT block instead.
      if ((mask & 0xf0000000) == 0) {
        mask |= 0xf0000000;
        value |= 0xe0000000;
      }
      condition = arm_in_it_block() ? arm_it_condition() : ARM_COND_NONE;
    } else if (bits(word, 31, 28) == 0xf) {
      // Only the mask grows, not the value, so entries with a condition field, whose top bits are
      // zero, cannot match a word of the unconditional space.
      mask |= 0xf0000000;
      condition = ARM_COND_NONE;
    } else {
      condition = bits(word, 31, 28) == 14 ? ARM_COND_NONE : bits(word, 31, 28);
    }
    // The first match wins, so the order of the table decides between entries that overlap.
    if ((word & mask) != value) continue;
    lane_form form;
    // An undefined lane form ends the search; later entries are not tried.
    if (uses_single_lane(entry.text) && !single_lane_form(word, &form)) return false;
    arm_insn_output out{print, stream, word};
    neon_escapes escapes{out, thumb, condition};
    arm_walk_format(out, entry.text, escapes);
    out.finish();
    return true;
  }
  return false;
}
