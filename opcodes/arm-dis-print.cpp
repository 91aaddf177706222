// The ARM instruction printers: the format language, ARM (A32), Thumb-16, Thumb-32 and custom-datapath texts.
#include <cstring>

#include "opcodes/arm-dis.h"

// Indexed by the four-bit condition without a range check. Several printers skip 14 to leave "al"
// unwritten, but a condition taken from an IT instruction can still show it. Index 16 is the empty
// text.
const char* const arm_condition_names[17] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi",
                                             "ls", "ge", "lt", "gt", "le", "al", "<und>", ""};
// Indexed by the two-bit shift type. There is no rrx here: it is encoded as ror with amount 0, so
// the printers must test for it before they use the name.
const char* const arm_shift_names[4] = {"lsl", "lsr", "asr", "ror"};
// Has only four entries, so a wider field must be checked first, as the 's' field of the Thumb-32
// printer does.
const char* const arm_size_names[4] = {"8", "16", "32", "64"};

// The selector packs bit 6 for a saved status register, two bits in 5-4 and a four-bit number
// below. A selector with no register gives null, which print_banked_register turns into an "UNDEF"
// text.
const char* arm_banked_register_name(uint32_t selector) {
  static const char* const usr_fiq[] = {"R8_usr", "R9_usr", "R10_usr", "R11_usr", "R12_usr", "SP_usr", "LR_usr",
                                        nullptr,  "R8_fiq", "R9_fiq",  "R10_fiq", "R11_fiq", "R12_fiq", "SP_fiq",
                                        "LR_fiq"};
  static const char* const modes[] = {"LR_irq", "SP_irq", "LR_svc", "SP_svc", "LR_abt", "SP_abt", "LR_und",
                                      "SP_und", nullptr,  nullptr,  nullptr,  nullptr,  "LR_mon", "SP_mon",
                                      "ELR_hyp", "SP_hyp"};
  switch (selector) {
    case 15: return "CPSR";
    // Status registers with bit 6 set are listed one by one: 79 is 64 + 15, and 110 is 64 + 46,
    // where 46 alone is LR_fiq.
    case 79: return "SPSR";
    case 110: return "SPSR_fiq";
    case 112: return "SPSR_irq";
    case 114: return "SPSR_svc";
    case 116: return "SPSR_abt";
    case 118: return "SPSR_und";
    case 124: return "SPSR_mon";
    case 126: return "SPSR_hyp";
    default: break;
  }
  // The two tables start at 32 and 48 and may hold null themselves, as at 39. Selector 47 lies in
  // neither range and also gives null.
  if (selector >= 32 && selector <= 46) return usr_fiq[selector - 32];
  if (selector >= 48 && selector <= 63) return modes[selector - 48];
  return nullptr;
}

const char* arm_barrier_option_name(uint32_t option) {
  static const char* const names[16] = {nullptr, "oshld", "oshst", "osh", nullptr, "nshld", "unst", "un",
                                        nullptr, "ishld", "ishst", "ish", nullptr, "ld",    "st",   "sy"};
  // Null marks an option without a name; print_barrier_option then prints the number.
  return names[option & 0xf];
}

const char* arm_m_special_register_name(uint32_t sysm) {
  struct named {
    uint32_t sysm;
    const char* name;
  };
  static constexpr named NAMES[] = {
      {0, "APSR"},          {1, "IAPSR"},         {2, "EAPSR"},         {3, "PSR"},          {5, "IPSR"},
      {6, "EPSR"},          {7, "IEPSR"},         {8, "MSP"},           {9, "PSP"},          {10, "MSPLIM"},
      {11, "PSPLIM"},       {16, "PRIMASK"},      {17, "BASEPRI"},      {18, "BASEPRI_MAX"}, {19, "FAULTMASK"},
      {20, "CONTROL"},      {136, "MSP_NS"},      {137, "PSP_NS"},      {138, "MSPLIM_NS"},  {139, "PSPLIM_NS"},
      {144, "PRIMASK_NS"},  {145, "BASEPRI_NS"},  {147, "FAULTMASK_NS"}, {148, "CONTROL_NS"}, {152, "SP_NS"},
  };
  // Unlike the banked and barrier lookups this one does not give null, so callers print the result
  // without a test.
  for (const named& n : NAMES)
    if (n.sysm == sysm) return n.name;
  return "<unknown>";
}

// ---------------------------------------------------------------------------------------------------------------
// The format language

arm_bitfield arm_extract_bitfield(const char* text, uint32_t word) {
  // Joins the listed bit ranges into one value, the first range lowest. For "0-3,5" and the word
  // 0x25, bits 3-0 give 5 and bit 5 lands at bit 4, so the value is 21 and the width 5.
  arm_bitfield field{0, 0, text};
  const char* p = text;
  auto number = [&p] {
    arm_check(*p >= '0' && *p <= '9');
    int n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
    return n;
  };
  for (;;) {
    int start = number();
    int end = start;
    if (*p == '-') {
      ++p;
      end = number();
    }
    // Malformed ranges in the format text are caught here, before their numbers are used as shift
    // counts.
    arm_check(end >= start && end < 32);
    int width = end - start + 1;
    // The 64-bit type matters for the full range 0-31: its width is 32, and shifting a 32-bit one
    // by 32 would be undefined.
    uint64_t bits = (static_cast<uint64_t>(word) >> start) & ((1ull << width) - 1);
    field.value |= static_cast<uint32_t>(bits << field.width);
    field.width += width;
    arm_check(field.width <= 32);
    // A comma continues the field only when a digit follows; otherwise it is left in the text, and
    // field.end points at it.
    if (*p == ',' && p[1] >= '0' && p[1] <= '9') {
      ++p;
      continue;
    }
    break;
  }
  field.end = p;
  return field;
}

void arm_insn_output::finish(bool with_comment) const {
  // Offsets and constants from -16 to 32 are readable as they stand and get no hex comment. The
  // cast keeps 32 bits, so -20 shows as 0xffffffec. Call this after the format walk, because the
  // escapes set both comment and unpredictable.
  if (with_comment && (comment > 32 || comment < -16))
    put("\t; 0x%lx", static_cast<unsigned long>(static_cast<uint32_t>(comment)));
  if (unpredictable) put("\t; <UNPREDICTABLE>");
}

namespace {

using arm_word::bit;
using arm_word::bits;

int32_t sign_extend(uint32_t value, int width) {
  // Flipping the sign bit and subtracting it extends the sign without a branch: for width 4, 0xf
  // becomes 7 and then 7 - 8 = -1. The value must have no bits above the width.
  uint32_t sign = 1u << (width - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}

const char* sign_text(uint32_t word) { return bit(word, 23) ? "" : "-"; }

// Code addresses of the 32-bit architecture are 32 bits wide: a branch that runs below 0 or past the top of the
// address space lands at the other end.
uint64_t wrap_code_address(uint64_t address) { return address & 0xffffffff; }

// A branch target printed by the context, with the per-instruction results of a branch.
void print_branch_target(disassembler_context* context, uint64_t target) {
  // Wrapping comes first so that the target stored in the context and the one printed are the
  // same.
  target = wrap_code_address(target);
  context->insn_info_valid = 1;
  context->insn_kind = 2;
  context->target = target;
  context->print_target_address(target, context);
}

// The lsb and width of a bit-field insert or clear; a field whose msb lies below its lsb has no width.
void print_bitfield_insert(const arm_insn_output& out, uint32_t lsb, uint32_t msb) {
  // The width counts both ends: lsb 4 and msb 7 print "#4, #4".
  if (msb >= lsb) out.put("#%lu, #%lu", static_cast<unsigned long>(lsb), static_cast<unsigned long>(msb - lsb + 1));
  else out.put("(invalid: %lu:%lu)", static_cast<unsigned long>(lsb), static_cast<unsigned long>(msb));
}

// "{r0, r4, lr}": the registers of a list in ascending order.
void print_register_list(const arm_insn_output& out, uint32_t list) {
  out.put("{");
  bool first = true;
  for (uint32_t r = 0; r < 16; ++r) {
    // An empty list prints "{}"; a caller that regards it as unpredictable must say so itself.
    if (!(list & (1u << r))) continue;
    out.put("%s%s", first ? "" : ", ", arm_register_name(r));
    first = false;
  }
  out.put("}");
}

// The register named by a field, and the "u"/"U" suffixes that mark a repeated register unpredictable.
void register_field(arm_insn_output& out, uint32_t reg, const char*& p, uint32_t* u_reg, uint32_t* U_reg) {
  out.reg(reg);
  // Each suffix has its own slot holding the last register tagged with it, so two 'u' fields that
  // both name r3 mark the instruction. A new register replaces the old one, so only neighbours in
  // a slot are compared. Both suffixes may follow one field, but 'u' must come first.
  if (*p == 'u') {
    ++p;
    if (reg == *u_reg) out.unpredictable = true;
    *u_reg = reg;
  }
  if (*p == 'U') {
    ++p;
    if (reg == *U_reg) out.unpredictable = true;
    *U_reg = reg;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// ARM (A32)

void print_shift_operand(const arm_insn_output& out, uint32_t word, bool with_names) {
  out.reg(bits(word, 3, 0));
  // All zero means lsl #0, which is the plain register.
  if (bits(word, 11, 4) == 0) return;
  uint32_t type = bits(word, 6, 5);
  if (!bit(word, 4)) {
    uint32_t amount = bits(word, 11, 7);
    // A rotation by 0 encodes rrx, so it must be handled before 0 is read as 32.
    if (type == 3 && amount == 0) {
      out.put(", rrx");
      return;
    }
    // Only lsr and asr can get here with 0, as lsl #0 and rrx have already returned; for them 0
    // means a shift by 32.
    if (amount == 0) amount = 32;
    if (with_names) out.put(", %s #%d", arm_shift_names[type], static_cast<int>(amount));
    else out.put(", #%d", static_cast<int>(amount));
    return;
  }
  // With bit 4 set the amount comes from a register and bit 7 must be clear.
  if (bit(word, 7)) {
    out.put("\t; <illegal shifter operand>");
    return;
  }
  if (with_names) out.put(", %s %s", arm_shift_names[type], arm_register_name(bits(word, 11, 8)));
  else out.put(", %s", arm_register_name(bits(word, 11, 8)));
}

// The address of a word or byte load or store; answers the offset for the comment.
int64_t print_address_mode(const arm_insn_output& out, uint64_t address, disassembler_context* context,
                           uint32_t word) {
  uint32_t imm12 = bits(word, 11, 0);
  bool p = bit(word, 24), u = bit(word, 23), w = bit(word, 21), reg_offset = bit(word, 25);
  uint32_t rn = bits(word, 19, 16);
  int64_t signed_imm = u ? imm12 : -static_cast<int64_t>(imm12);
  // A zero offset is dropped only when it is added and there is no writeback. "#-0" is a different
  // encoding and stays visible, and so does "#0" with "!".
  bool omit_zero = u && !w && imm12 == 0;
  if (rn == 15 && !reg_offset) {
    out.put("[pc");
    // In ARM state pc reads as the address of the instruction plus 8. Only the form with bit 24
    // set adds the offset to the printed target; a post-indexed access uses the base as it is.
    uint64_t target = address + 8;
    if (p) {
      if (!omit_zero) out.put(", #%s%d", sign_text(word), static_cast<int>(imm12));
      out.put("]%s", w ? "!" : "");
      target += static_cast<uint64_t>(signed_imm);
    } else {
      out.put("], #%s%d", sign_text(word), static_cast<int>(imm12));
    }
    out.put("\t; ");
    context->print_target_address(target, context);
    // The target has already been printed as the comment, so 0 keeps finish from adding another.
    return 0;
  }
  out.put("[%s", arm_register_name(rn));
  int64_t result = 0;
  if (p) {
    if (reg_offset) {
      out.put(", %s", sign_text(word));
      print_shift_operand(out, word, true);
    } else {
      if (!omit_zero) out.put(", #%s%d", sign_text(word), static_cast<int>(imm12));
      // Only immediate offsets are reported; a register offset leaves the result at 0, and with it
      // no comment.
      result = signed_imm;
    }
    out.put("]%s", w ? "!" : "");
  } else if (!reg_offset) {
    out.put("], #%s%d", sign_text(word), static_cast<int>(imm12));
    result = signed_imm;
  } else {
    out.put("], %s", sign_text(word));
    print_shift_operand(out, word, true);
  }
  return result;
}

// The address of a halfword, signed-byte or doubleword load or store ("%s", or "%S" that never marks the
// instruction unpredictable).
void print_halfword_address(arm_insn_output& out, uint64_t address, disassembler_context* context, uint32_t word,
                            bool checks) {
  // The eight-bit offset is split around bits 7-4: 1 in bits 11-8 and 2 in bits 3-0 give 0x12. The
  // low half doubles as the index register number when bit 22 is clear.
  uint32_t imm = (bits(word, 11, 8) << 4) | bits(word, 3, 0);
  bool p = bit(word, 24), u = bit(word, 23), w = bit(word, 21), immediate = bit(word, 22);
  uint32_t rn = bits(word, 19, 16), rm = bits(word, 3, 0), rd = bits(word, 15, 12);
  const char* sign = sign_text(word);
  if (rn == 15 && immediate) {
    if (p) {
      if (imm == 0 && u) out.put("[pc]\t; ");
      else out.put("[pc, #%s%d]\t; ", sign, static_cast<int>(imm));
      // The printed target replaces the offset comment, so out.comment is left untouched on this
      // path.
      context->print_target_address(address + 8 + static_cast<uint64_t>(u ? imm : -static_cast<int64_t>(imm)),
                                    context);
    } else {
      out.put("[pc], #%s%d", sign, static_cast<int>(imm));
      if (checks) out.unpredictable = true;
    }
    return;
  }
  out.put("[%s", arm_register_name(rn));
  if (p) {
    if (immediate) {
      if (!(u && !w && imm == 0)) out.put(", #%s%d", sign, static_cast<int>(imm));
      out.comment = u ? imm : -static_cast<int64_t>(imm);
    } else {
      out.put(", %s%s", sign, arm_register_name(rm));
      // With writeback, the index register may not also be the transferred register.
      if (checks && w && rm == rd) out.unpredictable = true;
    }
    out.put("]%s", w ? "!" : "");
    return;
  }
  if (immediate) {
    out.put("], #%s%d", sign, static_cast<int>(imm));
    out.comment = u ? imm : -static_cast<int64_t>(imm);
  } else {
    out.put("], %s%s", sign, arm_register_name(rm));
    if (checks && rm == rd) out.unpredictable = true;
  }
  // Only post-indexed forms get this far. They write the base back anyway, so a set bit 21 is
  // unpredictable, as is pc for the index.
  if (checks && (w || (!immediate && rm == 15))) out.unpredictable = true;
}

// Operand 2 of a data-processing instruction: a rotated immediate or a shifted register.
void print_operand2(arm_insn_output& out, uint32_t word) {
  if (!bit(word, 25)) {
    print_shift_operand(out, word, true);
    return;
  }
  uint32_t imm8 = bits(word, 7, 0);
  uint32_t rotate = 2 * bits(word, 11, 8);
  // Rotation 0 needs its own case, since shifting by 32 - 0 would be undefined.
  uint32_t value = rotate == 0 ? imm8 : (imm8 >> rotate) | (imm8 << (32 - rotate));
  // An immediate that a smaller rotation also encodes shows its own rotation, so that it assembles back the same.
  uint32_t smallest = 0;
  // Undoes ever larger rotations until the value fits in eight bits. It stops at the encoded
  // rotation at the latest, because that one gives back imm8. For imm8 = 1 and rotate = 30 the
  // value is 4, which already fits at 0, so the operand prints as "#1, 30".
  for (; smallest < 32; smallest += 2) {
    uint32_t rotated = smallest == 0 ? value : (value << smallest) | (value >> (32 - smallest));
    if (rotated <= 0xff) break;
  }
  if (smallest == rotate) out.put("#%d", static_cast<int>(value));
  else out.put("#%d, %d", static_cast<int>(imm8), static_cast<int>(rotate));
  out.comment = static_cast<int32_t>(value);
}

void print_banked_register(const arm_insn_output& out, uint32_t selector) {
  const char* name = arm_banked_register_name(selector);
  if (name != nullptr) out.put("%s", name);
  else out.put("(UNDEF: %lu)", static_cast<unsigned long>(selector));
}

void print_barrier_option(const arm_insn_output& out, uint32_t word) {
  uint32_t option = bits(word, 3, 0);
  const char* name = arm_barrier_option_name(option);
  bool instruction_barrier = bits(word, 7, 4) == 6;
  // The instruction barrier knows only option 15 by name. Option 11 prints "ish" for the other
  // barriers but "#11" here.
  if (instruction_barrier) name = option == 15 ? "sy" : nullptr;
  if (name != nullptr) out.put("%s", name);
  else out.put("#%d", static_cast<int>(option));
}

// Operand printers for one A32 instruction. print_first_match makes a new object for each matched
// word, which resets the repeated-register slots between instructions.
struct a32_escapes {
  arm_insn_output& out;
  disassembler_context* context;
  uint64_t address;
  // No register has the number 16, so the first tagged field of an instruction cannot count as a
  // repeat.
  uint32_t u_reg = 16, U_reg = 16;

  void escape(char letter, const char*&) {
    uint32_t word = out.word;
    switch (letter) {
      case 'a': out.comment = print_address_mode(out, address, context, word); break;
      // Bit 24 is forced on so that the offset prints inside the brackets, whatever the word holds
      // there.
      case 'P': out.comment = print_address_mode(out, address, context, word | (1u << 24)); break;
      case 's': print_halfword_address(out, address, context, word, true); break;
      case 'S': print_halfword_address(out, address, context, word, false); break;
      case 'b':
      case 'B': {
        // The offset counts words from the address plus 8. A field of 0xfffffe is -2, so the
        // target is address + 8 - 8, a branch to itself.
        uint64_t target = address + 8 + static_cast<uint64_t>(static_cast<int64_t>(sign_extend(bits(word, 23, 0), 24)) * 4);
        // For 'B', bit 24 is no link bit but an extra halfword, needed because a Thumb target may
        // lie between two words.
        if (letter == 'B' && bit(word, 24)) target += 2;
        print_branch_target(context, target);
        break;
      }
      case 'c':
        if (bits(word, 31, 28) != 14) out.put("%s", arm_condition_names[bits(word, 31, 28)]);
        break;
      case 'm':
        print_register_list(out, bits(word, 15, 0));
        if (bits(word, 15, 0) == 0) out.unpredictable = true;
        break;
      case 'o': print_operand2(out, word); break;
      case 'q': print_shift_operand(out, word, false); break;
      case 'p':
        // A destination of 15 is the old form that sets the status register and gets a "p" suffix.
        // From ARMv6 on the instruction is marked unpredictable instead.
        if (bits(word, 15, 12) == 15) {
          if (arm_context_features(context).core0 & ARM_V6) out.unpredictable = true;
          else out.put("p");
        }
        break;
      case 't':
        // Only a post-indexed access with bit 21 set takes the "t" suffix; with bit 24 set, bit 21
        // means ordinary writeback.
        if (!bit(word, 24) && bit(word, 21)) out.put("t");
        break;
      case 'C':
        // Bit 9 selects a banked register only in the register form. With bit 25 set it belongs to
        // the immediate, so that bit must be tested too.
        if (bit(word, 9) && !bit(word, 25)) {
          print_banked_register(out, banked_selector(word));
          break;
        }
        out.put("%cPSR_", bit(word, 22) ? 'S' : 'C');
        if (bit(word, 19)) out.put("f");
        if (bit(word, 18)) out.put("s");
        if (bit(word, 17)) out.put("x");
        if (bit(word, 16)) out.put("c");
        break;
      case 'R': print_banked_register(out, banked_selector(word)); break;
      case 'E': print_bitfield_insert(out, bits(word, 11, 7), bits(word, 20, 16)); break;
      case 'U': print_barrier_option(out, word); break;
      case 'V': {
        // The sixteen-bit constant has its top four bits in 19-16, away from the other twelve.
        uint32_t value = (bits(word, 19, 16) << 12) | bits(word, 11, 0);
        out.put("#%lu", static_cast<unsigned long>(value));
        out.comment = value;
        break;
      }
      case 'e': {
        // The constant is split around bits 7-4, which belong to the opcode: 0xe1212374 gives
        // 0x123 and 4, so 0x1234, printed as 4660.
        uint32_t value = (bits(word, 19, 8) << 4) | bits(word, 3, 0);
        out.put("%d", static_cast<int>(value));
        out.comment = value;
        break;
      }
      default: arm_table_fault();
    }
  }

  // Gathers bit 22, bits 9-8 and bits 19-16 into the layout arm_banked_register_name expects. With
  // bits 9-8 = 2, number 14 and bit 22 clear, the selector is 32 + 14 = 46.
  static uint32_t banked_selector(uint32_t word) {
    return (bit(word, 22) << 6) | (bits(word, 9, 8) << 4) | bits(word, 19, 16);
  }

  void field(char type, const arm_bitfield& f, const char*& p) {
    switch (type) {
      case 'r':
      case 'R':
      case 'T': {
        // 'T' names the second register of a pair, one above the encoded one, and wraps from 15 to
        // 0.
        uint32_t reg = type == 'T' ? (f.value + 1) & 0xf : f.value;
        if (type == 'R' && f.value == 15) out.unpredictable = true;
        register_field(out, reg, p, &u_reg, &U_reg);
        break;
      }
      case 'd': out.number(static_cast<int64_t>(f.value)); break;
      // Scales by eight, so a byte count in the field prints as a number of bits.
      case 'b':
        out.number(static_cast<int64_t>(f.value) * 8);
        break;
      case 'W':
        // The field holds one less than the printed number, so 0 prints as 1.
        out.number(static_cast<int64_t>(f.value) + 1);
        break;
      case 'x':
        out.put("0x%08lx", static_cast<unsigned long>(f.value));
        // The immediates of the RISC OS instruction-memory barrier calls.
        if (bits(out.word, 27, 0) == 0x0ff00000) out.put("\t; IMB");
        else if (bits(out.word, 27, 0) == 0x0ff00001) out.put("\t; IMBRange");
        break;
      case 'X':
        // Only the last hex digit appears in the operand; the whole value goes to the comment when
        // it is large enough.
        out.put("%01lx", static_cast<unsigned long>(f.value & 0xf));
        out.comment = f.value;
        break;
      default: arm_table_fault();
    }
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Thumb-16

void print_it_condition(const arm_insn_output& out) {
  if (arm_in_it_block()) out.put("%s", arm_condition_names[arm_it_condition()]);
}

// A branch that is not the last instruction of its IT block.
void print_branch_in_it_block(const arm_insn_output& out) {
  // A nonzero next state means that more instructions of the block follow, so this branch is not
  // the last.
  if (arm_it.next != 0) out.put("\t; unpredictable branch in IT block\n");
}

// An instruction that may not stand in an IT block, inside one.
void print_unpredictable_in_it_block(const arm_insn_output& out) {
  if (arm_in_it_block()) out.put("\t; unpredictable <IT:%s>", arm_condition_names[arm_it_condition()]);
}

struct t16_escapes {
  arm_insn_output& out;
  disassembler_context* context;
  uint64_t address;

  void escape(char letter, const char*&) {
    uint32_t hw = out.word;
    switch (letter) {
      case 'c': print_it_condition(out); break;
      case 'C':
        // Outside an IT block these encodings set the flags and take "s"; inside one they do not
        // and take the condition instead.
        if (arm_in_it_block()) print_it_condition(out);
        else out.put("s");
        break;
      case 'I': {
        // Stores the condition and mask together as the state for the instructions after this one.
        arm_it.next = static_cast<uint8_t>(hw & 0xff);
        uint32_t mask = hw & 0xf;
        // Must come before the search for the lowest set bit, which would not end on an empty
        // mask.
        arm_check(mask != 0);
        uint32_t lowest = 0;
        while (!(mask & (1u << lowest))) ++lowest;
        // The lowest set bit only ends the mask. Each bit above it gives a letter, "t" when it
        // equals the low bit of the condition and "e" otherwise. For 0xbf0c the mask is 1100 and
        // the condition 0, so bit 3 alone counts and differs: "e", then "eq".
        for (int b = 3; b > static_cast<int>(lowest); --b) out.put("%s", bit(hw, b) == bit(hw, 4) ? "t" : "e");
        out.put("\t%s", arm_condition_names[bits(hw, 7, 4)]);
        break;
      }
      case 'x': print_branch_in_it_block(out); break;
      case 'X': print_unpredictable_in_it_block(out); break;
      // The offset is unsigned, so this branch only goes forward, by 0 to 126 bytes from the
      // address plus 4.
      case 'b': print_branch_target(context, address + 4 + bits(hw, 7, 3) * 2 + bit(hw, 9) * 64); break;
      case 's': {
        // An amount of 0 encodes a shift by 32 for the instructions that use this escape.
        uint32_t amount = bits(hw, 10, 6);
        out.put("#%ld", static_cast<long>(amount == 0 ? 32 : amount));
        break;
      }
      // Four bits wide and so able to name the high registers; 'D' does the same with its top bit
      // apart in bit 7.
      case 'S': out.reg(bits(hw, 6, 3)); break;
      case 'D': out.reg((bit(hw, 7) << 3) | bits(hw, 2, 0)); break;
      case 'W':
        // The base is written back only when it is not in the list itself, as a loaded base keeps
        // the loaded value.
        if (!(hw & (1u << bits(hw, 10, 8)))) out.put("!");
        break;
      case 'M':
      case 'N':
      case 'O': print_list_with_extra(hw, letter); break;
      default: arm_table_fault();
    }
  }

  // "{r0, r1}" with lr (push) or pc (pop) added when bit 8 is set.
  void print_list_with_extra(uint32_t hw, char letter) const {
    uint32_t list = hw & 0xff;
    // 'M' ignores bit 8, which belongs to the base register number there. 'N' adds lr and 'O' adds
    // pc.
    if (letter != 'M' && bit(hw, 8)) list |= 1u << (letter == 'N' ? 14 : 15);
    print_register_list(out, list);
  }

  void field(char type, const arm_bitfield& f, const char*&) {
    switch (type) {
      case 'r': out.reg(f.value); break;
      case 'd': out.number(static_cast<int64_t>(f.value)); break;
      case 'H':
        out.number(static_cast<int64_t>(f.value) * 2);
        break;
      case 'W':
        out.number(static_cast<int64_t>(f.value) * 4);
        break;
      case 'a':
        // The base is the address plus 4, rounded down to a word. At 0x1002 with a field of 1 that
        // is 0x1004 + 4 = 0x1008. Without the rounding, instructions at odd halfwords would show a
        // target 2 too high.
        context->print_target_address(((address + 4) & ~static_cast<uint64_t>(3)) + f.value * 4, context);
        out.comment = 0;
        break;
      case 'B': {
        // The sign bit comes from the width of the field, so short and long branches share this
        // code. In an eight-bit field 0xfe is -2, and address + 4 - 4 is a branch to itself.
        int64_t offset = static_cast<int64_t>(sign_extend(f.value, f.width)) * 2;
        print_branch_target(context, address + 4 + static_cast<uint64_t>(offset));
        out.comment = 0;
        break;
      }
      case 'c': out.put("%s", arm_condition_names[f.value & 0xf]); break;
      case 'x': out.put("0x%04lx", static_cast<unsigned long>(f.value)); break;
      default: arm_table_fault();
    }
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Thumb-32

// The 12-bit offset of the v8.1-M loop and branch-future instructions: bits 10-1 as bits 11-2, bit 11 as bit 1.
uint32_t loop_offset(uint32_t word) { return (bits(word, 10, 1) << 2) | (bit(word, 11) << 1); }

// The selector joins bit 26 and bits 14-12. Values 0 to 3 repeat the byte in a fixed pattern: with
// 0x12, selector 2 gives 0x12001200. Higher ones rotate it.
uint32_t t32_modified_immediate(uint32_t word) {
  uint32_t imm8 = bits(word, 7, 0);
  uint32_t selector = (bit(word, 26) << 3) | bits(word, 14, 12);
  switch (selector) {
    case 0: return imm8;
    case 1: return imm8 | (imm8 << 16);
    case 2: return (imm8 << 8) | (imm8 << 24);
    case 3: return imm8 | (imm8 << 8) | (imm8 << 16) | (imm8 << 24);
    default: {
      // Bit 7 is the low bit of the rotation, so the top bit of the byte is implied and set by
      // hand. Selector 4 with 0x7f gives rotation 8 and byte 0xff, hence 0xff000000. The rotation
      // runs from 8 to 31, so neither shift count reaches 32.
      uint32_t rotate = (selector << 1) | bit(word, 7);
      uint32_t value = imm8 | 0x80;
      return (value >> rotate) | (value << (32 - rotate));
    }
  }
}

void print_t32_address(arm_insn_output& out, uint64_t address, disassembler_context* context) {
  uint32_t word = out.word;
  uint32_t rn = bits(word, 19, 16), imm12 = bits(word, 11, 0), imm8 = bits(word, 7, 0);
  out.put("[%s", arm_register_name(rn));
  int64_t offset = 0;
  bool writeback = false, post_indexed = false;
  // Bit 23 is tested first because it selects the plain twelve-bit offset for any base. With it
  // clear, pc subtracts a twelve-bit offset, and other bases use bits 11-8 to choose among the
  // eight-bit and register forms.
  if (bit(word, 23)) {
    offset = imm12;
    if (rn != 15) out.comment = imm12;
  } else if (rn == 15) {
    offset = -static_cast<int64_t>(imm12);
  } else {
    switch (bits(word, 11, 8)) {
      // The register form closes its bracket and returns, since the common ending below deals only
      // with immediate offsets.
      case 0x0:
        out.put(", %s", arm_register_name(bits(word, 3, 0)));
        if (bits(word, 5, 4) != 0) out.put(", lsl #%u", bits(word, 5, 4));
        out.put("]");
        return;
      case 0xe: offset = imm8; break;
      case 0xc: offset = -static_cast<int64_t>(imm8); break;
      // Of the immediate forms, 0xf and 0xd write back before the access, 0xb and 0x9 after it,
      // and 0xe and 0xc not at all. The odd one of four bits, bit 9, adds when set and subtracts
      // when clear.
      case 0xf: offset = imm8, writeback = true; break;
      case 0xd: offset = -static_cast<int64_t>(imm8), writeback = true; break;
      case 0xb: offset = imm8, post_indexed = true; break;
      case 0x9: offset = -static_cast<int64_t>(imm8), post_indexed = true; break;
      default: out.put(", <undefined>]"); return;
    }
  }
  if (post_indexed) {
    out.put("], #%d", static_cast<int>(offset));
  } else {
    if (offset != 0) out.put(", #%d", static_cast<int>(offset));
    out.put(writeback ? "]!" : "]");
  }
  // Every pc-relative form ends with its target, counted from the address plus 4 rounded down to a
  // word. That is why the offset comment is set only for other bases.
  if (rn == 15) {
    out.put("\t; ");
    context->print_target_address(((address + 4) & ~static_cast<uint64_t>(3)) + static_cast<uint64_t>(offset), context);
  }
}

struct t32_escapes {
  arm_insn_output& out;
  disassembler_context* context;
  uint64_t address;

  // The target of a loop or branch-future instruction.
  void target(int64_t offset) const {
    // Prints the address directly and not through print_branch_target, so the branch results in
    // the context are not set.
    context->print_target_address(wrap_code_address(address + 4 + static_cast<uint64_t>(offset)), context);
  }

  void escape(char letter, const char*&) {
    uint32_t word = out.word;
    uint32_t imm3 = bits(word, 14, 12), imm8 = bits(word, 7, 0), i = bit(word, 26);
    // The shift amount is split into three bits at 14-12 and two at 7-6. It is computed once for
    // all escapes, though only some of them use it.
    uint32_t shift_amount = (imm3 << 2) | bits(word, 7, 6);
    switch (letter) {
      case 'c': print_it_condition(out); break;
      case 'x': print_branch_in_it_block(out); break;
      case 'X': print_unpredictable_in_it_block(out); break;
      case 'B': {
        uint32_t s = bit(word, 26), j1 = bit(word, 13), j2 = bit(word, 11);
        // The two upper offset bits are stored combined with the sign. With s = 0 and j1 = j2 = 1
        // both come out as 0, so a short forward call has ones there. The result is a signed
        // 25-bit byte offset.
        uint32_t i1 = !(j1 ^ s), i2 = !(j2 ^ s);
        uint32_t value = (s << 24) | (i1 << 23) | (i2 << 22) | (bits(word, 25, 16) << 12) | (bits(word, 10, 0) << 1);
        uint64_t to = address + 4 + static_cast<uint64_t>(static_cast<int64_t>(sign_extend(value, 25)));
        // blx changes to ARM state, whose instructions are word aligned.
        if (!bit(word, 12)) to &= ~static_cast<uint64_t>(2);
        print_branch_target(context, to);
        break;
      }
      case 'b': {
        // The conditional branch stores its upper bits plainly, and with bit 11 above bit 13,
        // unlike the case above. The offset has 21 bits, about 1 MB either way.
        uint32_t value = (bit(word, 26) << 20) | (bit(word, 11) << 19) | (bit(word, 13) << 18) |
                         (bits(word, 21, 16) << 12) | (bits(word, 10, 0) << 1);
        print_branch_target(context, address + 4 + static_cast<uint64_t>(static_cast<int64_t>(sign_extend(value, 21))));
        break;
      }
      case 'a': print_t32_address(out, address, context); break;
      case 'w': {
        static const char* const plain[4] = {"b", "h", "", "??"};
        static const char* const sign[4] = {"sb", "sh", "??", "??"};
        out.put("%s", (bit(word, 24) ? sign : plain)[bits(word, 22, 21)]);
        break;
      }
      case 'm': print_register_list(out, bits(word, 15, 0)); break;
      case 'n': print_clear_list(word); break;
      case 'S': {
        out.reg(bits(word, 3, 0));
        uint32_t type = bits(word, 5, 4);
        // The meaning of amount 0 depends on the type: nothing for lsl, rrx for ror, and 32 for
        // lsr and asr.
        if (type == 0) {
          if (shift_amount != 0) out.put(", lsl #%u", shift_amount);
        } else if (type == 3) {
          if (shift_amount == 0) out.put(", rrx");
          else out.put(", ror #%u", shift_amount);
        } else {
          out.put(", %s #%u", arm_shift_names[type], shift_amount == 0 ? 32u : shift_amount);
        }
        break;
      }
      case 's':
        // Bit 21 chooses asr, which is printed even with amount 0; a zero lsl is left out.
        if (!bit(word, 21)) {
          if (shift_amount != 0) out.put(", lsl #%u", shift_amount);
        } else {
          out.put(", asr #%u", shift_amount);
        }
        break;
      case 'R':
        if (bits(word, 5, 4) != 0) out.put(", ror #%u", bits(word, 5, 4) * 8);
        break;
      case 'M': {
        uint32_t value = t32_modified_immediate(word);
        out.put("#%u", value);
        out.comment = static_cast<int32_t>(value);
        break;
      }
      case 'I': {
        // Bit 26, bits 14-12 and bits 7-0 form a plain twelve-bit number, without the expansion
        // that 'M' applies to the same bits.
        uint32_t value = (i << 11) | (imm3 << 8) | imm8;
        out.put("#%u", value);
        out.comment = value;
        break;
      }
      case 'J': {
        // Extends the twelve-bit layout of 'I' by four bits from 19-16 on top.
        uint32_t value = (bits(word, 19, 16) << 12) | (i << 11) | (imm3 << 8) | imm8;
        out.put("#%u", value);
        out.comment = value;
        break;
      }
      case 'K': {
        // Here the low four bits of the word are the top of the constant, and bits 19-16 are its
        // bottom.
        uint32_t value = (bits(word, 3, 0) << 12) | (bits(word, 11, 4) << 4) | bits(word, 19, 16);
        out.put("#%u", value);
        out.comment = value;
        break;
      }
      case 'H':
      case 'V': {
        uint32_t value = (bits(word, 19, 16) << 12) | bits(word, 11, 0);
        out.put("#%u", value);
        out.comment = value;
        break;
      }
      case 'E': print_bitfield_insert(out, shift_amount, bits(word, 4, 0)); break;
      // The field holds the width minus one, whereas 'E' reads the same bits as the msb.
      case 'F': out.put("#%u, #%u", shift_amount, bits(word, 4, 0) + 1); break;
      case 'G': out.put("%x", bits(word, 26, 23) * 2); break;
      // The high part sits above the twelve bits of loop_offset, so the sign width grows with it:
      // 5 + 12 = 17 here, 7 + 12 = 19 for 'Y' and 1 + 12 = 13 for 'Z'.
      case 'W': target(sign_extend((bits(word, 20, 16) << 12) | loop_offset(word), 17)); break;
      case 'Y': target(sign_extend((bits(word, 22, 16) << 12) | loop_offset(word), 19)); break;
      case 'Z':
        target(sign_extend((bit(word, 16) << 12) | loop_offset(word), 13));
        out.put(", ");
        // The second address lies just past the branch named by bits 26-23: 4 bytes on when bit 17
        // is set, 2 when it is clear. With 3 in the field that is a or 8.
        out.put("%x", bits(word, 26, 23) * 2 + 4 - (bit(word, 17) ? 0 : 2));
        break;
      // 'P' goes backwards and 'Q' forwards; the offset itself has no sign.
      case 'P': target(-static_cast<int64_t>(loop_offset(word))); break;
      case 'Q': target(loop_offset(word)); break;
      case 'L':
        // Only a pc base has a target known in advance. Bit 23 gives the direction and the
        // eight-bit offset counts words.
        if (bits(word, 19, 16) == 15) {
          int64_t offset = static_cast<int64_t>(imm8) * 4;
          if (!bit(word, 23)) offset = -offset;
          out.put("\t; ");
          context->print_target_address((address & ~static_cast<uint64_t>(3)) + 4 + static_cast<uint64_t>(offset),
                                        context);
        }
        break;
      case 'C': print_msr_target(word); break;
      case 'D': print_mrs_source(word); break;
      case 'U': print_barrier_option(out, word); break;
      default: arm_table_fault();
    }
  }

  // clrm: "{r0, r2, APSR}"; sp cannot be cleared and APSR ends the list.
  void print_clear_list(uint32_t word) const {
    out.put("{");
    bool first = true;
    for (uint32_t r = 0; r < 16; ++r) {
      if (!(word & (1u << r))) continue;
      const char* separator = first ? "" : ", ";
      first = false;
      if (r == 15) {
        out.put("%sAPSR", separator);
        break;
      }
      if (r == 13) out.put("%s(invalid: %s)", separator, arm_register_name(r));
      else out.put("%s%s", separator, arm_register_name(r));
    }
    out.put("}");
  }

  void print_msr_target(uint32_t word) const {
    // Three encodings share these bits. Zero means a status register with field letters; otherwise
    // bit 5 divides banked registers from the numbered special registers, none of which has bit 5
    // set in its number.
    uint32_t sysm = bits(word, 7, 0);
    if (sysm == 0) {
      out.put("%cPSR_", bit(word, 20) ? 'S' : 'C');
      if (bit(word, 11)) out.put("f");
      if (bit(word, 10)) out.put("s");
      if (bit(word, 9)) out.put("x");
      if (bit(word, 8)) out.put("c");
    } else if (!bit(word, 5)) {
      out.put("%s", arm_m_special_register_name(sysm));
    } else {
      print_banked_register(out, (bit(word, 20) << 6) | (bits(word, 5, 4) << 4) | bits(word, 11, 8));
    }
  }

  void print_mrs_source(uint32_t word) const {
    uint32_t sysm = bits(word, 7, 0);
    // Zero goes the banked way here, unlike in print_msr_target: with 15 in bits 19-16 the
    // selector is 15 or 79, which name CPSR and SPSR.
    if (sysm != 0 && !bit(word, 5)) out.put("%s", arm_m_special_register_name(sysm));
    else print_banked_register(out, (bit(word, 20) << 6) | (bits(word, 5, 4) << 4) | bits(word, 19, 16));
  }

  void field(char type, const arm_bitfield& f, const char*&) {
    switch (type) {
      case 'r': out.reg(f.value); break;
      // 'R' flags pc alone, while 'S' flags sp as well; the register is passed on either way.
      case 'R': out.reg_marked_if(f.value, f.value == 15); break;
      case 'S': out.reg_marked_if(f.value, f.value == 13 || f.value == 15); break;
      case 'd': out.unsigned_number(static_cast<int64_t>(f.value)); break;
      case 'D': out.unsigned_number(static_cast<int64_t>(f.value) + 1); break;
      case 'W': out.unsigned_number(static_cast<int64_t>(f.value) * 4); break;
      case 'c': out.put("%s", arm_condition_names[f.value & 0xf]); break;
      // The field may be wider than two bits, so the check must stay in front of the table access.
      case 's': out.put("%s", f.value <= 3 ? arm_size_names[f.value] : "<undef size>"); break;
      case 'x': out.put("0x%lx", static_cast<unsigned long>(f.value)); break;
      default: arm_table_fault();
    }
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Custom datapath (CDE)

struct cde_escapes {
  // Needs neither address nor context, as no operand here is relative to pc.
  arm_insn_output& out;

  void escape(char letter, const char*&) {
    switch (letter) {
      case 'a':
        if (bit(out.word, 28)) out.put("a");
        break;
      case 'p': out.put("p%u", bits(out.word, 10, 8)); break;
      default: arm_table_fault();
    }
  }

  void field(char type, const arm_bitfield& f, const char*&) {
    switch (type) {
      case 'r': out.reg(f.value); break;
      case 'R': out.reg_marked_if(f.value, f.value == 13); break;
      // Tighter than 'R': every register above r10 is flagged. 'T' then prints the register after
      // the one in its field.
      case 'S': out.reg_marked_if(f.value, f.value > 10); break;
      case 'T': out.reg(f.value + 1); break;
      case 'n':
        // Number 15 stands for the condition flags as destination, not for pc.
        if (f.value == 15) out.put("APSR_nzcv");
        else out.reg(f.value);
        break;
      case 'd': out.put("%ld", static_cast<long>(f.value)); break;
      case 'V':
        // Bit 6 selects q registers, numbered as half of the d number. Otherwise bit 24 chooses
        // between d and s. For s the top bit of the field becomes the lowest: 19 (10011 in binary)
        // gives 6 + 1, so s7.
        if (bit(out.word, 6)) out.put("q%ld", static_cast<long>(f.value / 2));
        else if (!bit(out.word, 24)) out.put("s%u", ((f.value * 2) & 0x1f) + ((f.value >> 4) & 1));
        else out.put("d%ld", static_cast<long>(f.value));
        break;
      default: arm_table_fault();
    }
  }
};

bool print_custom_datapath(disassembler_context* context, uint32_t word) {
  for (const arm_cde_opcode& entry : arm_cde_opcodes) {
    uint32_t coprocessor = (word >> entry.cp_shift) & entry.cp_mask;
    // A coprocessor must be enabled in the mask before its words are read as custom instructions.
    // Otherwise the search fails and the caller tries its remaining tables.
    if (!(arm_cde_coprocessor_mask & (1u << coprocessor)) || (word & entry.mask) != entry.value) continue;
    arm_insn_output out{context->print_text, context->output_stream, word};
    cde_escapes escapes{out};
    arm_walk_format(out, entry.text, escapes);
    // The comment is switched off, but an unpredictable mark set by a register check still prints.
    out.finish(false);
    return true;
  }
  return false;
}

// Prints the first entry of the table that matches the word and that accept takes, through the printer's
// escapes; without one, the word through the undefined-instruction format.
template <typename Escapes, typename Entry, typename Accept>
void print_first_match(std::span<const Entry> table, uint64_t address, disassembler_context* context, uint32_t word,
                       const char* undefined_format, Accept accept) {
  for (const Entry& entry : table) {
    // The table is searched in order and the first accepted entry ends the search, so narrower
    // entries must stand before wider ones that cover the same words.
    if ((word & entry.mask) != entry.value || !accept(entry)) continue;
    arm_insn_output out{context->print_text, context->output_stream, word};
    Escapes escapes{out, context, address};
    arm_walk_format(out, entry.text, escapes);
    out.finish();
    return;
  }
  context->print_text(context->output_stream, undefined_format, word);
}

constexpr const char* UNDEFINED_WORD = "\t\t; <UNDEFINED> instruction: %08x";
constexpr const char* UNDEFINED_HALFWORD = "\t\t; <UNDEFINED> instruction: %04x";
// The Thumb tables match without a feature test.
constexpr auto any_entry = [](const auto&) { return true; };

}  // namespace

// Each table printer answers false when it has not taken the word, so the order here is the
// priority. The core table comes last and prints something in every case, at least the undefined
// text.
void arm_print_a32(uint64_t address, disassembler_context* context, uint32_t word) {
  if (arm_print_coprocessor(arm_coproc_opcodes, address, context, word, false)) return;
  if (arm_print_neon(context->print_text, context->output_stream, word, false)) return;
  if (arm_print_coprocessor(arm_generic_coproc_opcodes, address, context, word, false)) return;
  const arm_features& features = arm_context_features(context);
  bool unconditional_space = bits(word, 31, 28) == 0xf;
  // Words of the unconditional space match only entries written for it (or the catch-all).
  auto usable = [&](const arm_opcode& entry) {
    // An entry with neither mask nor value matches every word. It needs this exception, as its
    // mask does not cover the top four bits.
    bool catch_all = entry.value == 0 && entry.mask == 0;
    return arm_features_share(entry.features, features) &&
           (!unconditional_space || (entry.mask & 0xf0000000) == 0xf0000000 || catch_all);
  };
  print_first_match<a32_escapes>(arm_a32_opcodes, address, context, word, UNDEFINED_WORD, usable);
}

void arm_print_t16(uint64_t address, disassembler_context* context, uint32_t halfword) {
  print_first_match<t16_escapes>(arm_t16_opcodes, address, context, halfword, UNDEFINED_HALFWORD, any_entry);
}

void arm_print_t32(uint64_t address, disassembler_context* context, uint32_t word) {
  const arm_features& features = arm_context_features(context);
  // MVE and NEON share encoding space, so only one of them is tried. MVE is chosen for a definite
  // v8.1-M machine; when any architecture is accepted, NEON is.
  bool mve_machine = (features.core1 & ARM2_V8_1M) != 0 && !arm_is_any_architecture(features);
  if (arm_print_coprocessor(arm_coproc_opcodes, address, context, word, true)) return;
  if (mve_machine ? arm_print_mve(context->print_text, context->output_stream, word)
                  : arm_print_neon(context->print_text, context->output_stream, word, true))
    return;
  // Stands before the generic coprocessor table so that words for an enabled custom coprocessor
  // get their own text and not a generic one.
  if (print_custom_datapath(context, word)) return;
  if (arm_print_coprocessor(arm_generic_coproc_opcodes, address, context, word, true)) return;
  print_first_match<t32_escapes>(arm_t32_opcodes, address, context, word, UNDEFINED_WORD, any_entry);
}
