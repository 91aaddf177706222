// The AVR disassembler: the opcode table, its operand forms and the printer of one instruction.
//
// An instruction is one or two 16-bit little-endian words; the first row whose fixed bits match names it, and
// its operands print with a comment (the decimal value, the target address or a warning).
#include <array>
#include <cstdio>
#include <cstring>

#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"

namespace {

// Instruction-set groups of the AVR cores (which cores have an instruction; only TINY is read here).
constexpr uint32_t ISA_BASE = 0x0001;   // every core
constexpr uint32_t ISA_LPM = 0x0002;    // lpm without operands
constexpr uint32_t ISA_LPMX = 0x0004;   // lpm Rd, Z and Z+
constexpr uint32_t ISA_SRAM = 0x0008;   // data memory: push, pop, ld, st with displacement
constexpr uint32_t ISA_TINY = 0x0010;   // the reduced core's own forms
constexpr uint32_t ISA_MEGA = 0x0020;   // jmp and call
constexpr uint32_t ISA_MUL = 0x0040;    // the multiplier
constexpr uint32_t ISA_ELPM = 0x0080;   // elpm without operands
constexpr uint32_t ISA_ELPMX = 0x0100;  // elpm Rd, Z and Z+
constexpr uint32_t ISA_SPM = 0x0200;    // spm
constexpr uint32_t ISA_BRK = 0x0400;    // break
constexpr uint32_t ISA_EIND = 0x0800;   // eijmp and eicall
constexpr uint32_t ISA_MOVW = 0x1000;   // movw
constexpr uint32_t ISA_SPMX = 0x2000;   // spm Z+
constexpr uint32_t ISA_DES = 0x4000;    // des
constexpr uint32_t ISA_RMW = 0x8000;    // xch, las, lac, lat
constexpr uint32_t ISA_2XXX = ISA_BASE | ISA_LPM | ISA_SRAM;

constexpr uint32_t MACH_AVRTINY = 100;

struct avr_opcode_entry {
  const char* name;         // null ends the table
  const char* constraints;  // "" or "?" for none, one letter, or two letters around a comma
  const char* opcode;       // bit 15 first: '0' and '1' are fixed, other characters name operand fields
  uint32_t size;            // in 16-bit words
  uint32_t isa;
  uint32_t fixed_bits;      // the value of the '0' and '1' characters
};

constexpr uint32_t fixed_value(const char* opcode) {
  uint32_t value = 0;
  for (const char* p = opcode; *p != '\0'; ++p) value = value << 1 | (*p == '1' ? 1 : 0);
  return value;
}
constexpr uint32_t fixed_mask(const char* opcode) {
  uint32_t mask = 0;
  for (const char* p = opcode; *p != '\0'; ++p) mask = mask << 1 | (*p == '0' || *p == '1' ? 1 : 0);
  return mask;
}
constexpr avr_opcode_entry row(const char* name, const char* constraints, const char* opcode, uint32_t size,
                               uint32_t isa) {
  return {name, constraints, opcode, size, isa, fixed_value(opcode)};
}

// First match wins: clr, lsl, rol and tst sit behind eor, add, adc and and with the same bits, as do cbr, ser
// and sbr behind andi, ldi and ori, brlo and brsh behind brcs and brcc, brbc and brbs behind the eight named
// branches of each polarity, and __tzk_isr behind nop; they are never printed.
constexpr avr_opcode_entry avr_opcode_table[] = {
    row("clc", "", "1001010010001000", 1, ISA_BASE),
    row("clh", "", "1001010011011000", 1, ISA_BASE),
    row("cli", "", "1001010011111000", 1, ISA_BASE),
    row("cln", "", "1001010010101000", 1, ISA_BASE),
    row("cls", "", "1001010011001000", 1, ISA_BASE),
    row("clt", "", "1001010011101000", 1, ISA_BASE),
    row("clv", "", "1001010010111000", 1, ISA_BASE),
    row("clz", "", "1001010010011000", 1, ISA_BASE),
    row("sec", "", "1001010000001000", 1, ISA_BASE),
    row("seh", "", "1001010001011000", 1, ISA_BASE),
    row("sei", "", "1001010001111000", 1, ISA_BASE),
    row("sen", "", "1001010000101000", 1, ISA_BASE),
    row("ses", "", "1001010001001000", 1, ISA_BASE),
    row("set", "", "1001010001101000", 1, ISA_BASE),
    row("sev", "", "1001010000111000", 1, ISA_BASE),
    row("sez", "", "1001010000011000", 1, ISA_BASE),
    row("bclr", "S", "100101001SSS1000", 1, ISA_BASE),
    row("bset", "S", "100101000SSS1000", 1, ISA_BASE),
    row("icall", "", "1001010100001001", 1, ISA_2XXX),
    row("ijmp", "", "1001010000001001", 1, ISA_2XXX),
    row("lpm", "?", "1001010111001000", 1, ISA_BASE | ISA_LPM),
    row("lpm", "r,z", "1001000ddddd010+", 1, ISA_LPMX),
    row("elpm", "?", "1001010111011000", 1, ISA_ELPM),
    row("elpm", "r,z", "1001000ddddd011+", 1, ISA_ELPMX),
    row("nop", "", "0000000000000000", 1, ISA_BASE),
    row("ret", "", "1001010100001000", 1, ISA_BASE),
    row("reti", "", "1001010100011000", 1, ISA_BASE),
    row("sleep", "", "1001010110001000", 1, ISA_BASE),
    row("break", "", "1001010110011000", 1, ISA_BRK),
    row("wdr", "", "1001010110101000", 1, ISA_BASE),
    row("spm", "?", "1001010111101000", 1, ISA_SPM),
    row("spm", "z", "10010101111+1000", 1, ISA_SPMX),
    row("adc", "r,r", "000111rdddddrrrr", 1, ISA_BASE),
    row("add", "r,r", "000011rdddddrrrr", 1, ISA_BASE),
    row("and", "r,r", "001000rdddddrrrr", 1, ISA_BASE),
    row("cp", "r,r", "000101rdddddrrrr", 1, ISA_BASE),
    row("cpc", "r,r", "000001rdddddrrrr", 1, ISA_BASE),
    row("cpse", "r,r", "000100rdddddrrrr", 1, ISA_BASE),
    row("eor", "r,r", "001001rdddddrrrr", 1, ISA_BASE),
    row("mov", "r,r", "001011rdddddrrrr", 1, ISA_BASE),
    row("mul", "r,r", "100111rdddddrrrr", 1, ISA_MUL),
    row("or", "r,r", "001010rdddddrrrr", 1, ISA_BASE),
    row("sbc", "r,r", "000010rdddddrrrr", 1, ISA_BASE),
    row("sub", "r,r", "000110rdddddrrrr", 1, ISA_BASE),
    row("clr", "r=r", "001001rdddddrrrr", 1, ISA_BASE),
    row("lsl", "r=r", "000011rdddddrrrr", 1, ISA_BASE),
    row("rol", "r=r", "000111rdddddrrrr", 1, ISA_BASE),
    row("tst", "r=r", "001000rdddddrrrr", 1, ISA_BASE),
    row("andi", "d,M", "0111KKKKddddKKKK", 1, ISA_BASE),
    row("cbr", "d,n", "0111KKKKddddKKKK", 1, ISA_BASE),
    row("ldi", "d,M", "1110KKKKddddKKKK", 1, ISA_BASE),
    row("ser", "d", "11101111dddd1111", 1, ISA_BASE),
    row("ori", "d,M", "0110KKKKddddKKKK", 1, ISA_BASE),
    row("sbr", "d,M", "0110KKKKddddKKKK", 1, ISA_BASE),
    row("cpi", "d,M", "0011KKKKddddKKKK", 1, ISA_BASE),
    row("sbci", "d,M", "0100KKKKddddKKKK", 1, ISA_BASE),
    row("subi", "d,M", "0101KKKKddddKKKK", 1, ISA_BASE),
    row("sbrc", "r,s", "1111110rrrrr0sss", 1, ISA_BASE),
    row("sbrs", "r,s", "1111111rrrrr0sss", 1, ISA_BASE),
    row("bld", "r,s", "1111100ddddd0sss", 1, ISA_BASE),
    row("bst", "r,s", "1111101ddddd0sss", 1, ISA_BASE),
    row("in", "r,P", "10110PPdddddPPPP", 1, ISA_BASE),
    row("out", "P,r", "10111PPrrrrrPPPP", 1, ISA_BASE),
    row("adiw", "w,K", "10010110KKddKKKK", 1, ISA_2XXX),
    row("sbiw", "w,K", "10010111KKddKKKK", 1, ISA_2XXX),
    row("cbi", "p,s", "10011000pppppsss", 1, ISA_BASE),
    row("sbi", "p,s", "10011010pppppsss", 1, ISA_BASE),
    row("sbic", "p,s", "10011001pppppsss", 1, ISA_BASE),
    row("sbis", "p,s", "10011011pppppsss", 1, ISA_BASE),
    row("brcc", "l", "111101lllllll000", 1, ISA_BASE),
    row("brcs", "l", "111100lllllll000", 1, ISA_BASE),
    row("breq", "l", "111100lllllll001", 1, ISA_BASE),
    row("brge", "l", "111101lllllll100", 1, ISA_BASE),
    row("brhc", "l", "111101lllllll101", 1, ISA_BASE),
    row("brhs", "l", "111100lllllll101", 1, ISA_BASE),
    row("brid", "l", "111101lllllll111", 1, ISA_BASE),
    row("brie", "l", "111100lllllll111", 1, ISA_BASE),
    row("brlo", "l", "111100lllllll000", 1, ISA_BASE),
    row("brlt", "l", "111100lllllll100", 1, ISA_BASE),
    row("brmi", "l", "111100lllllll010", 1, ISA_BASE),
    row("brne", "l", "111101lllllll001", 1, ISA_BASE),
    row("brpl", "l", "111101lllllll010", 1, ISA_BASE),
    row("brsh", "l", "111101lllllll000", 1, ISA_BASE),
    row("brtc", "l", "111101lllllll110", 1, ISA_BASE),
    row("brts", "l", "111100lllllll110", 1, ISA_BASE),
    row("brvc", "l", "111101lllllll011", 1, ISA_BASE),
    row("brvs", "l", "111100lllllll011", 1, ISA_BASE),
    row("brbc", "s,l", "111101lllllllsss", 1, ISA_BASE),
    row("brbs", "s,l", "111100lllllllsss", 1, ISA_BASE),
    row("rcall", "L", "1101LLLLLLLLLLLL", 1, ISA_BASE),
    row("rjmp", "L", "1100LLLLLLLLLLLL", 1, ISA_BASE),
    row("call", "h", "1001010hhhhh111h", 2, ISA_MEGA),
    row("jmp", "h", "1001010hhhhh110h", 2, ISA_MEGA),
    row("asr", "r", "1001010rrrrr0101", 1, ISA_BASE),
    row("com", "r", "1001010rrrrr0000", 1, ISA_BASE),
    row("dec", "r", "1001010rrrrr1010", 1, ISA_BASE),
    row("inc", "r", "1001010rrrrr0011", 1, ISA_BASE),
    row("lsr", "r", "1001010rrrrr0110", 1, ISA_BASE),
    row("neg", "r", "1001010rrrrr0001", 1, ISA_BASE),
    row("pop", "r", "1001000rrrrr1111", 1, ISA_2XXX),
    row("push", "r", "1001001rrrrr1111", 1, ISA_2XXX),
    row("ror", "r", "1001010rrrrr0111", 1, ISA_BASE),
    row("swap", "r", "1001010rrrrr0010", 1, ISA_BASE),
    row("xch", "z,r", "1001001rrrrr0100", 1, ISA_RMW),
    row("las", "z,r", "1001001rrrrr0101", 1, ISA_RMW),
    row("lac", "z,r", "1001001rrrrr0110", 1, ISA_RMW),
    row("lat", "z,r", "1001001rrrrr0111", 1, ISA_RMW),
    row("movw", "v,v", "00000001ddddrrrr", 1, ISA_MOVW),
    row("muls", "d,d", "00000010ddddrrrr", 1, ISA_MUL),
    row("mulsu", "a,a", "000000110ddd0rrr", 1, ISA_MUL),
    row("fmul", "a,a", "000000110ddd1rrr", 1, ISA_MUL),
    row("fmuls", "a,a", "000000111ddd0rrr", 1, ISA_MUL),
    row("fmulsu", "a,a", "000000111ddd1rrr", 1, ISA_MUL),
    row("sts", "j,d", "10101kkkddddkkkk", 1, ISA_TINY),
    row("sts", "i,r", "1001001ddddd0000", 2, ISA_2XXX),
    row("lds", "d,j", "10100kkkddddkkkk", 1, ISA_TINY),
    row("lds", "r,i", "1001000ddddd0000", 2, ISA_2XXX),
    row("ldd", "r,b", "10o0oo0dddddbooo", 1, ISA_2XXX),
    row("ld", "r,e", "100!000dddddee-+", 1, ISA_BASE),
    row("std", "b,r", "10o0oo1rrrrrbooo", 1, ISA_2XXX),
    row("st", "e,r", "100!001rrrrree-+", 1, ISA_BASE),
    row("eicall", "", "1001010100011001", 1, ISA_EIND),
    row("eijmp", "", "1001010000011001", 1, ISA_EIND),
    row("des", "E", "10010100EEEE1011", 1, ISA_DES),
    row("__tzk_isr", "", "0000000000000000", 1, ISA_BASE),
    {nullptr, "", "", 0, 0, 0},
};
constexpr size_t AVR_OPCODE_COUNT = sizeof avr_opcode_table / sizeof avr_opcode_table[0] - 1;
static_assert(AVR_OPCODE_COUNT == 125);

// Every opcode text describes exactly the sixteen bits of a word.
constexpr bool opcode_texts_have_16_bits() {
  for (size_t i = 0; i < AVR_OPCODE_COUNT; ++i) {
    size_t n = 0;
    while (avr_opcode_table[i].opcode[n] != '\0') ++n;
    if (n != 16) return false;
  }
  return true;
}
static_assert(opcode_texts_have_16_bits());

// Bit i is set where the opcode character for bit i is fixed.
constexpr std::array<uint32_t, AVR_OPCODE_COUNT> avr_opcode_masks = [] {
  std::array<uint32_t, AVR_OPCODE_COUNT> masks{};
  for (size_t i = 0; i < AVR_OPCODE_COUNT; ++i) masks[i] = fixed_mask(avr_opcode_table[i].opcode);
  return masks;
}();

// Process-wide: the text in front of an address in a comment, chosen on the first call.
const char* avr_comment_prefix = "0x";
bool avr_first_call_done = false;

struct avr_operand {
  char text[32] = "";
  char comment[32] = "";
  bool has_address = false;
  uint64_t address = 0;
};

int avr_read_word(uint64_t address, disassembler_context* context, uint32_t* out) {
  uint8_t bytes[2];
  int status = context->read_bytes(address, bytes, 2, context);
  if (status != 0) {
    context->report_read_error(status, address, context);
    return -1;
  }
  *out = static_cast<uint32_t>(kov_load_le16(bytes));
  return 0;
}

// LD and ST with pre-decrement or post-increment whose data register is half of the pointer: the result of
// such an access is undefined.
bool pointer_overlaps_register(uint32_t w) {
  if ((w & 0xffed) == 0x91e5) return true;
  switch (w & 0xfdef) {
    case 0x91ad: case 0x91ae: case 0x91c9: case 0x91ca: case 0x91e1: case 0x91e2: return true;
    default: return false;
  }
}

const char* pointer_text(uint32_t w) {
  switch (w & 0x100f) {
    case 0x0000: return "Z";
    case 0x1001: return "Z+";
    case 0x1002: return "-Z";
    case 0x0008: return "Y";
    case 0x1009: return "Y+";
    case 0x100a: return "-Y";
    case 0x100c: return "X";
    case 0x100d: return "X+";
    case 0x100e: return "-X";
    default: return nullptr;
  }
}

int32_t sign_extend(uint32_t value, unsigned width) {
  uint32_t sign = 1u << (width - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}

void copy_text(char (&out)[32], const char* text) { std::snprintf(out, sizeof out, "%s", text); }

template <typename... Args>
void format(char (&out)[32], const char* fmt, Args... args) {
  std::snprintf(out, sizeof out, fmt, args...);
}

void set_address(avr_operand* out, uint64_t address) {
  out->has_address = true;
  out->address = address;
  copy_text(out->comment, avr_comment_prefix);
}

// A constant or I/O address in hexadecimal, with its decimal value as the comment.
bool set_immediate(avr_operand* out, const char* hex_format, uint32_t value) {
  format(out->text, hex_format, value);
  format(out->comment, "%d", static_cast<int>(value));
  return true;
}

// One operand from its constraint letter; false for a form the instruction set does not have.
bool avr_format_operand(uint32_t w, uint32_t w2, uint64_t pc, char letter, const char* opcode, bool register_form,
                        avr_operand* out) {
  switch (letter) {
    case 'r': format(out->text, "r%d", register_form ? ((w >> 5) & 0x10) | (w & 0xf) : (w >> 4) & 0x1f); return true;
    case 'd': format(out->text, "r%d", 16 + (register_form ? w & 0xf : (w >> 4) & 0xf)); return true;
    case 'w': format(out->text, "r%d", 24 + 2 * ((w >> 4) & 0x3)); return true;
    case 'a': format(out->text, "r%d", 16 + (register_form ? w & 0x7 : (w >> 4) & 0x7)); return true;
    case 'v': format(out->text, "r%d", 2 * (register_form ? w & 0xf : (w >> 4) & 0xf)); return true;
    case 'e': {
      const char* pointer = pointer_text(w);
      if (pointer == nullptr) {
        copy_text(out->text, "??");
        return false;
      }
      copy_text(out->text, pointer);
      if (pointer_overlaps_register(w)) copy_text(out->comment, "undefined");
      return true;
    }
    case 'z': {
      const char* plus = std::strchr(opcode, '+');
      bool increments = plus != nullptr && ((w >> (15 - (plus - opcode))) & 1) != 0;
      copy_text(out->text, increments ? "Z+" : "Z");
      if (pointer_overlaps_register(w)) copy_text(out->comment, "undefined");
      return true;
    }
    case 'b': {
      uint32_t displacement = ((w >> 8) & 0x20) | ((w >> 7) & 0x18) | (w & 0x7);
      format(out->text, "%c+%d", (w & 0x8) != 0 ? 'Y' : 'Z', static_cast<int>(displacement));
      format(out->comment, "0x%02x", displacement);
      return true;
    }
    case 'h': {
      uint32_t word_address = (w & 1) << 16 | ((w >> 4) & 0x1f) << 17 | w2;
      format(out->text, "%#lx", static_cast<unsigned long>(word_address) * 2);
      set_address(out, uint64_t{word_address} * 2);
      return true;
    }
    case 'L': {
      int32_t offset = sign_extend(w & 0xfff, 12) * 2;
      format(out->text, ".%+-8d", offset);
      set_address(out, pc + 2 + static_cast<uint64_t>(static_cast<int64_t>(offset)));
      return true;
    }
    case 'l': {
      int32_t offset = sign_extend((w >> 3) & 0x7f, 7) * 2;
      format(out->text, ".%+-8d", offset);
      set_address(out, pc + 2 + static_cast<uint64_t>(static_cast<int64_t>(offset)));
      return true;
    }
    case 'i':
      format(out->text, "0x%04X", w2);
      set_address(out, w2 | 0x800000);  // data space
      return true;
    case 'j': {
      // The reduced core's 7-bit data address: 0x40-0xbf.
      uint32_t value = (w & 0xf) | ((w >> 5) & 0x30) | ((w >> 2) & 0x40);
      if ((w & 0x100) == 0) value |= 0x80;
      format(out->text, "0x%02x", value);
      set_address(out, value | 0x800000);
      return true;
    }
    case 'M': return set_immediate(out, "0x%02X", ((w >> 4) & 0xf0) | (w & 0xf));
    case 'K': return set_immediate(out, "0x%02x", ((w >> 2) & 0x30) | (w & 0xf));
    case 'P': return set_immediate(out, "0x%02x", ((w >> 5) & 0x30) | (w & 0xf));  // I/O address
    case 'p': return set_immediate(out, "0x%02x", (w >> 3) & 0x1f);
    case 's': format(out->text, "%d", static_cast<int>(w & 7)); return true;
    case 'S': format(out->text, "%d", static_cast<int>((w >> 4) & 7)); return true;
    case 'E': format(out->text, "%d", static_cast<int>((w >> 4) & 0xf)); return true;
    case '?': return true;
    case 'n':
      copy_text(out->text, "??");
      kov_report_error("internal disassembler error");
      return false;
    default:
      copy_text(out->text, "??");
      kov_report_error("unknown constraint `%c'", letter);
      return false;
  }
}

// Without symbols the listing prints bare addresses, so the comment only needs a blank before them.
void first_call_setup(const disassembler_context* context) {
  if (avr_first_call_done) return;
  avr_first_call_done = true;
  if (context->symbol_table_size == 0) avr_comment_prefix = " ";
}

// The reduced core's own rows take part only on that core.
const avr_opcode_entry* find_entry(uint32_t word, uint32_t machine) {
  for (size_t i = 0; i < AVR_OPCODE_COUNT; ++i) {
    const avr_opcode_entry& e = avr_opcode_table[i];
    if (e.isa == ISA_TINY && machine != MACH_AVRTINY) continue;
    if ((word & avr_opcode_masks[i]) == e.fixed_bits) return &e;
  }
  return nullptr;
}

bool is_register_form(char first_letter) { return first_letter != '\0' && std::strchr("adrvw", first_letter) != nullptr; }

// Both operands of a matched row; false when one of them is not a valid form.
bool format_operands(const avr_opcode_entry& e, uint32_t w, uint32_t w2, uint64_t pc, avr_operand* first,
                     avr_operand* second) {
  const char* c = e.constraints;
  if (c[0] == '\0' || std::strcmp(c, "?") == 0) return true;
  bool register_form = is_register_form(c[0]);
  if (!avr_format_operand(w, w2, pc, c[0], e.opcode, false, first)) return false;
  if (c[1] != ',') return true;
  return avr_format_operand(w, w2, pc, c[2], e.opcode, register_form, second);
}

void print_instruction_text(disassembler_context* context, const char* name, const avr_operand& first,
                            const avr_operand& second) {
  auto print = [context](const char* fmt, const char* text) { context->print_text(context->output_stream, fmt, text); };
  // The first comment is the first operand's, or else the second's.
  const char* comment1 = first.comment[0] != '\0' ? first.comment : second.comment;
  const char* comment2 = first.comment[0] != '\0' ? second.comment : "";
  print("%s", name);
  if (first.text[0] != '\0') print("\t%s", first.text);
  if (second.text[0] != '\0') print(", %s", second.text);
  if (comment1[0] != '\0') print("\t; %s", comment1);
  if (first.has_address) context->print_target_address(first.address, context);
  if (comment2[0] != '\0') print(" %s", comment2);
  if (second.has_address) context->print_target_address(second.address, context);
}

}  // namespace

int avr_print_instruction(uint64_t address, disassembler_context* context) {
  first_call_setup(context);
  uint32_t word = 0;
  if (avr_read_word(address, context, &word) != 0) return -1;
  const avr_opcode_entry* entry = find_entry(word, context->machine);
  // LDD and STD with displacement 0 are the plain LD and ST through Y or Z: the row after each says so.
  if (entry != nullptr && (word & 0xfc07) == 0x8000) ++entry;
  int length = 2;
  uint32_t word2 = 0;
  if (entry != nullptr && entry->size == 2) {
    if (avr_read_word(address + 2, context, &word2) != 0) return -1;
    length = 4;
  }
  avr_operand first, second;
  const char* name = entry != nullptr ? entry->name : nullptr;
  if (entry == nullptr || !format_operands(*entry, word, word2, address, &first, &second)) {
    first = avr_operand{};
    second = avr_operand{};
    format(first.text, "0x%04x", word);
    copy_text(first.comment, "????");
    name = ".word";
  }
  print_instruction_text(context, name, first, second);
  return length;
}

void avr_disassembler_reset_state() {
  avr_comment_prefix = "0x";
  avr_first_call_done = false;
}
