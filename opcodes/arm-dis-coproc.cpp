// The ARM coprocessor printer: XScale, iWMMXt, FPA, Maverick, VFP, v8.1-M system registers and generic forms.
#include "opcodes/arm-dis.h"

namespace {

using arm_word::bit;
using arm_word::bits;

// Compared with context->machine by iwmmxt_machine(); on other machine numbers the iWMMXt group of
// the table is stepped over.
constexpr uint32_t MACHINE_XSCALE = 10;
constexpr uint32_t MACHINE_IWMMXT = 12;
constexpr uint32_t MACHINE_IWMMXT2 = 13;

const char* const IWMMXT_DATA_REGISTERS[16] = {"wr0", "wr1", "wr2",  "wr3",  "wr4",  "wr5",  "wr6",  "wr7",
                                               "wr8", "wr9", "wr10", "wr11", "wr12", "wr13", "wr14", "wr15"};
const char* const IWMMXT_CONTROL_REGISTERS[16] = {"wcid",  "wcon",  "wcssf", "wcasf",    "reserved", "reserved",
                                                  "reserved", "reserved", "wcgr0", "wcgr1", "wcgr2", "wcgr3",
                                                  "reserved", "reserved", "reserved", "reserved"};
const char* const IWMMXT_SIZES[4] = {"b", "h", "w", "d"};
// Element size and saturation kind: size times 4 plus none, unsigned, (none), signed.
const char* const IWMMXT_SIZES_SATURATION[16] = {"b", "bus", "bc", "bss", "h", "hus", "hc", "hss",
                                                 "w", "wus", "wc", "wss", "d", "dus", "dc", "dss"};
// Indexed by the operand value minus 8, since values 0 to 7 name the registers f0 to f7: value 14
// gives index 6 and prints #0.5.
const char* const FPA_CONSTANTS[8] = {"0.0", "1.0", "2.0", "3.0", "4.0", "5.0", "0.5", "10.0"};

// The generic coprocessor encodings that the VFP and v8.1-M spaces take over: the register transfers and data
// operations, and the loads and stores in each of their addressing forms (offset or pre-indexed, post-indexed,
// unindexed).
constexpr uint32_t GENERIC_SECOND_FORMS[] = {0xfe000010, 0xfe100010, 0xfe10f010, 0xfd000000, 0xfc200000, 0xfc800000,
                                             0xfd100000, 0xfc300000, 0xfc900000};
constexpr uint32_t GENERIC_FIRST_FORMS[] = {0x0e000000, 0x0e000010, 0x0e100010, 0xfe000000, 0x0d000000, 0x0c200000,
                                            0x0c800000, 0x0d100000, 0x0c300000, 0x0c900000};
constexpr uint32_t SYSTEM_REGISTER_LOAD_STORE[] = {0xec000f80, 0xec100f80};

// The array is taken by reference so that N is deduced, and a set can grow without a length kept
// beside it.
template <size_t N>
bool one_of(uint32_t value, const uint32_t (&set)[N]) {
  for (uint32_t v : set)
    if (v == value) return true;
  return false;
}

bool vfp_space(uint32_t cp) { return cp >= 9 && cp <= 11; }
bool v81m_space(uint32_t cp) { return cp == 8 || cp == 14 || cp == 15; }

// The entry is passed over, accepted, or accepted as unpredictable, by the coprocessor space of the word.
enum class generic_filter { skip, accept, accept_unpredictable };

// Decides on an entry that already matches the word. The value passed in has to be the entry's
// own: the caller sets top bits for Thumb in a local copy, and 0x0e000000 turned into 0xee000000
// would no longer be found in the sets.
generic_filter filter_entry(uint32_t value, uint32_t word, const arm_features& features) {
  uint32_t cp = bits(word, 11, 8);
  // A feature set that counts as any architecture is not treated as v8.1-M even with the bit set,
  // so coprocessors 8, 14 and 15 keep their generic forms there.
  bool v81m_machine = (features.core1 & ARM2_V8_1M) != 0 && !arm_is_any_architecture(features);
  // These forms still print in the VFP space but are flagged. Those of the next set are passed
  // over there, which leaves the word to a later entry.
  if (one_of(value, GENERIC_SECOND_FORMS)) {
    if (v81m_machine && v81m_space(cp)) return generic_filter::skip;
    return vfp_space(cp) ? generic_filter::accept_unpredictable : generic_filter::accept;
  }
  if (one_of(value, GENERIC_FIRST_FORMS)) {
    if (vfp_space(cp) || (v81m_machine && v81m_space(cp))) return generic_filter::skip;
    return generic_filter::accept;
  }
  // With P (bit 24) and W (bit 21) both clear, the word is not taken as a system register load or
  // store and the search goes on.
  if (one_of(value, SYSTEM_REGISTER_LOAD_STORE) && !bit(word, 24) && !bit(word, 21)) return generic_filter::skip;
  return generic_filter::accept;
}

// The single-precision pattern of an 8-bit floating-point immediate.
uint32_t vfp_immediate_pattern(uint32_t v) {
  // Bit 7 moves to the sign, bit 6 picks the start of the exponent, and the low six bits land in
  // bits 24 to 19. For 0x70 this is 0x3e000000 | 0x01800000 = 0x3f800000, which is 1.0; for 0 it
  // is 0x40000000, which is 2.0.
  return ((v & 0x80) << 24) | (bit(v, 6) ? 0x3e000000u : 0x40000000u) | ((v & 0x3f) << 19);
}

// Handler that arm_walk_format() calls for the letters of a format text: escape() for letters that
// find their own bits, field() for letters given a bit-field. The pointer p stands after the
// letter, so a handler that takes a further character must advance it. One object serves one word,
// which keeps u_reg from leaking into the next.
struct coproc_escapes {
  arm_insn_output& out;
  disassembler_context* context;
  uint64_t address;
  uint32_t condition;  // ARM_COND_NONE for none
  // Last register printed with the u suffix. 16 is above r15, so the first such field finds
  // nothing to clash with.
  uint32_t u_reg = 16;

  uint32_t cp() const { return bits(out.word, 11, 8); }

  // Prints the base and offset by P, U and W: P gives an offset or pre-indexed form, W alone a
  // post-indexed one, neither the unindexed one. With offset 3, coprocessor 10, U clear and only P
  // set, base r1 prints as [r1, #-12].
  void print_address(uint32_t offset) {
    uint32_t word = out.word;
    bool p = bit(word, 24), u = bit(word, 23), w = bit(word, 21);
    uint32_t rn = bits(word, 19, 16);
    out.put("[%s", arm_register_name(rn));
    int32_t scaled = 0;
    if (p || w) {
      // Coprocessor 9 counts in halfwords and the others in words: an offset field of 5 means 10
      // or 20 bytes.
      scaled = static_cast<int32_t>(offset * (cp() == 9 ? 2 : 4));
      if (!u) scaled = -scaled;
      // A pc base gets its target address printed below instead of this value.
      if (rn != 15) out.comment = scaled;
    }
    if (p) {
      // A zero offset with U clear is written #-0, because plain [rn] would hide that the bit
      // differs.
      if (scaled != 0) out.put(", #%d]%s", scaled, w ? "!" : "");
      else out.put(u ? "]" : ", #-0]");
    } else {
      out.put("]");
      if (w) {
        if (scaled != 0) out.put(", #%d", scaled);
        else if (!u) out.put(", #-0");
      } else {
        // Unindexed: the offset is an option for the coprocessor.
        out.put(", {%s%d}", !u && offset == 0 ? "-" : "", static_cast<int>(offset));
        out.comment = offset;
      }
    }
    if (rn == 15 && (p || w)) {
      out.put("\t; ");
      // The pc reads two chunks ahead of the word-aligned instruction address. At 0x1002 with
      // 2-byte chunks the base is 0x1000 + 4 = 0x1004, and an offset of 12 gives 0x1010.
      uint64_t base = (address & ~static_cast<uint64_t>(3)) + 2 * static_cast<uint64_t>(context->bytes_per_chunk);
      // Widening through int64_t extends the sign, so a negative offset wraps to the right lower
      // address in the unsigned sum.
      context->print_target_address(base + static_cast<uint64_t>(static_cast<int64_t>(scaled)), context);
    }
  }

  void print_double_list() const {
    uint32_t word = out.word;
    uint32_t first = (bit(word, 22) << 4) | bits(word, 15, 12);
    // The field counts words, so bit 0 is dropped to count doubles: 8 words from d8 print as
    // {d8-d11}. A list that runs past d31, such as 4 registers from d30, is printed with an
    // overflow mark.
    uint32_t count = bits(word, 7, 1);
    if (count == 1) out.put("{d%d}", static_cast<int>(first));
    else if (first + count > 32) out.put("{d%d-<overflow reg d%d>}", static_cast<int>(first),
                                         static_cast<int>(first + count - 1));
    else out.put("{d%d-d%d}", static_cast<int>(first), static_cast<int>(first + count - 1));
  }

  // vscclrm: the registers to clear and VPR.
  void print_clear_list() const {
    uint32_t word = out.word;
    bool doubles = bit(word, 8);
    // The extra bit is the top bit of a double's number but the low bit of a single's: with 2 in
    // bits 15 to 12 and bit 22 set, the list starts at d18 or at s5.
    uint32_t first = doubles ? (bit(word, 22) << 4) | bits(word, 15, 12) : (bits(word, 15, 12) << 1) | bit(word, 22);
    uint32_t count = doubles ? bits(word, 7, 1) : bits(word, 7, 0);
    uint32_t highest = doubles ? 15 : 31;
    char kind = doubles ? 'd' : 's';
    // Has to come before the range arithmetic, where a count of zero would put the last register
    // below the first.
    if (count == 0) {
      out.put("{VPR}");
      return;
    }
    if (count == 1) {
      out.put("{%c%d, VPR}", kind, static_cast<int>(first));
      return;
    }
    uint32_t last = first + count - 1;
    // The end of an overlong list of singles is named by the double that would hold it: 4
    // registers from s30 end at number 33, shown as d16.
    if (last > highest)
      out.put("{%c%d-<overflow reg d%d, VPR}", kind, static_cast<int>(first),
              static_cast<int>(doubles ? last : last / 2));
    else out.put("{%c%d-%c%d, VPR}", kind, static_cast<int>(first), kind, static_cast<int>(last));
  }

  // An iWMMXt load or store with an immediate offset.
  void print_iwmmxt_address() {
    uint32_t word = out.word;
    uint32_t imm8 = bits(word, 7, 0);
    // Bit 8 selects a word-scaled offset: an imm8 of 5 means 20 bytes with it set and 5 without.
    int offset = static_cast<int>(imm8 * (bit(word, 8) ? 4 : 1));
    out.put("[%s", arm_register_name(bits(word, 19, 16)));
    if (imm8 == 0) {
      out.put("]");
      return;
    }
    out.comment = bit(word, 23) ? offset : -offset;
    if (bit(word, 24)) out.put(", #%s%d]%s", bit(word, 23) ? "" : "-", offset, bit(word, 21) ? "!" : "");
    else out.put("], #%s%d", bit(word, 23) ? "" : "-", offset);
  }

  // An iWMMXt load or store with a register offset.
  void print_iwmmxt_register_address() const {
    uint32_t word = out.word;
    const char* rn = arm_register_name(bits(word, 19, 16));
    char sign = bit(word, 23) ? '+' : '-';
    const char* rm = arm_register_name(bits(word, 3, 0));
    auto shift = [&] {
      if (bits(word, 7, 4) != 0) out.put(", lsl #%d", static_cast<int>(bits(word, 7, 4)));
    };
    if (bit(word, 24)) {
      out.put("[%s, %c%s", rn, sign, rm);
      shift();
      out.put("]");
      if (bit(word, 21)) out.put("!");
    } else if (bit(word, 21)) {
      out.put("[%s], %c%s", rn, sign, rm);
      shift();
    } else {
      // P and W both clear match neither the pre-indexed nor the post-indexed syntax.
      out.put("INVALID");
    }
  }

  // "s3" or "d17": a VFP register by its digit (0 m, 1 d, 2 n, 3 a list from d, 4 a pair from m).
  void print_vfp_register(bool doubles, char which) const {
    uint32_t word = out.word;
    // Joins a four-bit field and its extra bit in the order the register size asks for, as
    // print_clear_list() does for its first register.
    auto number = [&](uint32_t four, uint32_t one) { return doubles ? (one << 4) | four : (four << 1) | one; };
    uint32_t m = number(bits(word, 3, 0), bit(word, 5));
    uint32_t d = number(bits(word, 15, 12), bit(word, 22));
    uint32_t n = number(bits(word, 19, 16), bit(word, 7));
    char kind = doubles ? 'd' : 's';
    switch (which) {
      case '0': out.put("%c%d", kind, static_cast<int>(m)); break;
      case '1': out.put("%c%d", kind, static_cast<int>(d)); break;
      case '2': out.put("%c%d", kind, static_cast<int>(n)); break;
      case '3': {
        uint32_t count = doubles ? bits(word, 7, 1) : bits(word, 7, 0);
        out.put("{%c%d", kind, static_cast<int>(d));
        if (count != 1) out.put("-%c%d", kind, static_cast<int>(d + count - 1));
        out.put("}");
        break;
      }
      case '4': out.put("%c%d, %c%d", kind, static_cast<int>(m), kind, static_cast<int>(m + 1)); break;
      default: arm_table_fault();
    }
  }

  // Shared by three letters that differ in what a condition means: c flags the word only for
  // coprocessor 9, u flags it for any coprocessor, b just prints. Without a condition nothing is
  // printed or flagged.
  void print_condition(bool mark_any, bool mark_cp9) {
    if (condition == ARM_COND_NONE) return;
    out.put("%s", arm_condition_names[condition]);
    if (mark_any || (mark_cp9 && cp() == 9)) out.unpredictable = true;
  }

  void escape(char letter, const char*& p) {
    uint32_t word = out.word;
    switch (letter) {
      case 'A': print_address(bits(word, 7, 0)); break;
      case 'K': print_address(bits(word, 6, 0)); break;
      case 'B': print_double_list(); break;
      case 'C': print_clear_list(); break;
      case 'F': {
        static const char* const counts[4] = {"4", "1", "2", "3"};
        // A count of four is encoded as 0, which is why it comes first.
        out.put("%s", counts[(bit(word, 22) << 1) | bit(word, 15)]);
        break;
      }
      case 'I': {
        // A seven-bit signed number split around bit 4, range -64 to 63: 7 in the high part and 15
        // in the low part make 127, printed as 127 - 128 = -1.
        uint32_t value = (bits(word, 7, 5) << 4) | bits(word, 3, 0);
        out.put("%d", static_cast<int>(value) - (bit(value, 6) ? 128 : 0));
        break;
      }
      case 'i': {
        // Five bits cannot hold 32, so zero stands for it.
        uint32_t value = (bit(word, 8) << 4) | bits(word, 3, 0);
        out.put("%ld", static_cast<long>(value == 0 ? 32 : value));
        break;
      }
      case 'Z': out.put("%d", static_cast<int>((bits(word, 23, 20) << 4) | bits(word, 3, 0))); break;
      case 'J': {
        uint32_t reg = (bit(word, 22) << 3) | bits(word, 15, 13);
        switch (reg) {
          case 1: out.put("FPSCR"); break;
          case 2: out.put("FPSCR_nzcvqc"); break;
          case 12: out.put("VPR"); break;
          case 13: out.put("P0"); break;
          case 14: out.put("FPCXTNS"); break;
          case 15: out.put("FPCXTS"); break;
          default: out.put("<invalid reg %lu>", static_cast<unsigned long>(reg)); break;
        }
        break;
      }
      case 'L': {
        static const char* const sizes[4] = {"b", "w", "h", "d"};
        out.put("%s", sizes[(bit(word, 22) << 1) | bit(word, 8)]);
        break;
      }
      case 'P': {
        static const char* const precisions[4] = {"s", "d", "e", "<illegal precision>"};
        out.put("%s", precisions[(bit(word, 19) << 1) | bit(word, 7)]);
        break;
      }
      case 'Q': {
        static const char* const precisions[4] = {"s", "d", "e", "p"};
        out.put("%s", precisions[(bit(word, 22) << 1) | bit(word, 15)]);
        break;
      }
      case 'R': {
        static const char* const roundings[4] = {"", "p", "m", "z"};
        out.put("%s", roundings[bits(word, 6, 5)]);
        break;
      }
      case 'c': print_condition(false, true); break;
      case 'u': print_condition(true, false); break;
      case 'b': print_condition(false, false); break;
      case 'l': print_iwmmxt_address(); break;
      case 'r': print_iwmmxt_register_address(); break;
      case 'y':
      case 'z': print_vfp_register(letter == 'z', *p++); break;
      default: arm_table_fault();
    }
  }

  void print_fp_immediate(uint32_t v) const {
    uint32_t pattern = vfp_immediate_pattern(v);
    // Lies between 124 and 131, because bit 6 starts it at 124 or 128 and bits 5 and 4 add up to
    // 3. The shift by exponent - 124 below therefore stays within 0 to 7. For 0x70 the exponent is
    // 127 and n is 16 x 78125 x 8 = 10000000, or 1.0.
    uint32_t exponent = bits(pattern, 30, 23);
    // The value times 10^7, exactly: (16 + mantissa) / 16 x 2^(exponent - 127) with 16 x 8 x 78125 = 10^7.
    uint64_t n = (16 + (v & 0xf)) * (78125ull << (exponent - 124));
    unsigned integer = static_cast<unsigned>(n / 10000000), fraction = static_cast<unsigned>(n % 10000000);
    char sign = bit(v, 7) ? '-' : ' ';
    // Takes the shortest of one, three or seven decimals that loses nothing: 0x40 gives n =
    // 1250000 and prints 0.125, while 0x41 gives 1328125 and needs 0.1328125.
    if (fraction % 1000000 == 0)
      out.put("%ld\t; 0x%08x %c%u.%01u", static_cast<long>(v), pattern, sign, integer, fraction / 1000000);
    else if (fraction % 10000 == 0)
      out.put("%ld\t; 0x%08x %c%u.%03u", static_cast<long>(v), pattern, sign, integer, fraction / 10000);
    else out.put("%ld\t; 0x%08x %c%u.%07u", static_cast<long>(v), pattern, sign, integer, fraction);
  }

  void field(char type, const arm_bitfield& f, const char*& p) {
    switch (type) {
      case 'r':
      case 'R':
        if (type == 'R' && f.value == 15) out.unpredictable = true;
        out.reg(f.value);
        // A u after the field asks for a comparison with the register last marked this way; two
        // equal ones make the word unpredictable. The letter is consumed here so that it is not
        // printed as text.
        if (*p == 'u') {
          ++p;
          if (f.value == u_reg) out.unpredictable = true;
          u_reg = f.value;
        }
        break;
      case 'd': out.number(static_cast<int64_t>(f.value)); break;
      // The field holds the distance from the element width: 4 prints as 28 with bit 7 set and as
      // 12 without.
      case 'k': out.put("%ld", static_cast<long>(bit(out.word, 7) ? 32 : 16) - static_cast<long>(f.value)); break;
      case 'x': out.put("0x%lx", static_cast<unsigned long>(f.value)); break;
      case 'D': out.put("d%ld", static_cast<long>(f.value)); break;
      case 'Q':
        out.q_register(f.value);
        break;
      case 'V':
        // The same field names a quad or a double register, depending on bit 6.
        if (bit(out.word, 6)) field('Q', f, p);
        else field('D', f, p);
        break;
      case 'f':
        if (f.value < 8) out.put("f%ld", static_cast<long>(f.value));
        else out.put("#%s", FPA_CONSTANTS[(f.value - 8) & 7]);
        break;
      case 'g': out.put("%s", IWMMXT_DATA_REGISTERS[f.value & 0xf]); break;
      case 'G': out.put("%s", IWMMXT_CONTROL_REGISTERS[f.value & 0xf]); break;
      case 'w': out.put("%s", f.width == 2 ? IWMMXT_SIZES[f.value & 3] : IWMMXT_SIZES_SATURATION[f.value & 0xf]); break;
      case 'c': {
        static const char* const conditions[4] = {"eq", "vs", "ge", "gt"};
        out.put("%s", f.value < 4 ? conditions[f.value] : "??");
        break;
      }
      case 'E': print_fp_immediate(f.value & 0xff); break;
      default: arm_table_fault();
    }
  }
};

bool iwmmxt_machine(uint32_t machine) {
  return machine == MACHINE_XSCALE || machine == MACHINE_IWMMXT || machine == MACHINE_IWMMXT2;
}

}  // namespace

// Prints the word by the first table entry that matches in mask, features and coprocessor space,
// so the order of the table decides between overlapping entries. Returns false, with nothing
// printed, when none does.
bool arm_print_coprocessor(std::span<const arm_coproc_opcode> table, uint64_t address, disassembler_context* context,
                           uint32_t word, bool thumb) {
  const arm_features& features = arm_context_features(context);
  for (size_t i = 0; i < table.size(); ++i) {
    const arm_coproc_opcode& entry = table[i];
    // An entry without any feature bit is a group marker and must not be matched as an
    // instruction.
    if (entry.features.core0 == 0 && entry.features.core1 == 0 && entry.features.coproc == 0) {
      // Group markers: the iWMMXt group is shown only on the machines that have it.
      arm_check(entry.value >= COPROC_MARK_IWMMXT_START && entry.value <= COPROC_MARK_GENERIC_START);
      if (entry.value == COPROC_MARK_IWMMXT_START && !iwmmxt_machine(context->machine)) {
        // Stops with i on the end marker, or at the table's end; the continue then lets the outer
        // loop step past it.
        while (++i < table.size() && !(table[i].features.coproc == 0 && table[i].features.core0 == 0 &&
                                       table[i].features.core1 == 0 && table[i].value == COPROC_MARK_IWMMXT_END)) {
        }
      }
      continue;
    }
    uint32_t mask = entry.mask, value = entry.value, condition;
    if (thumb) {
      // A Thumb coprocessor word carries 0xe or 0xf in its top bits and is matched as the ARM form.
      if (entry.isa == ARM_ISA_ARM) continue;
      // Entries with 0 or 0xe on top now ask for 0xe, while those with 0xf keep it, since 0xf |
      // 0xe is 0xf.
      mask |= 0xf0000000;
      value |= 0xe0000000;
      condition = arm_in_it_block() ? arm_it_condition() : ARM_COND_NONE;
    } else {
      if (entry.isa == ARM_ISA_THUMB) continue;
      // In ARM state 0xf on top is no condition. Widening the mask leaves only entries whose value
      // has 0xf there able to match.
      if (bits(word, 31, 28) == 0xf) {
        mask |= 0xf0000000;
        condition = ARM_COND_NONE;
      } else {
        // Condition 14 is always, which is written without a suffix.
        condition = bits(word, 31, 28) == 14 ? ARM_COND_NONE : bits(word, 31, 28);
      }
    }
    if ((word & mask) != value || !arm_features_share(entry.features, features)) continue;
    generic_filter filter = filter_entry(entry.value, word, features);
    if (filter == generic_filter::skip) continue;
    if (entry.text[0] == '\0') return true;
    arm_insn_output out{context->print_text, context->output_stream, word};
    // Set before the walk: the handlers only ever raise this flag, so a mark from the filter
    // survives.
    out.unpredictable = filter == generic_filter::accept_unpredictable;
    coproc_escapes escapes{out, context, address, condition};
    arm_walk_format(out, entry.text, escapes);
    out.finish();
    return true;
  }
  return false;
}
