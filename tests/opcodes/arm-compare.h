// The comparison of this disassembler's text with LLVM's for one word, with the differences that the ARM tests
// accept and say why: UNPREDICTABLE forms shown without a mark, spellings that differ, instructions of other
// profiles that the feature-independent Thumb tables show, LLVM's own quirks.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace arm_compare {

std::string mnemonic_of(const std::string& text) {
  size_t start = text.find_first_not_of("\t ");
  if (start == std::string::npos) return "";
  size_t end = text.find_first_of("\t ", start);
  return text.substr(start, end - start);
}

inline bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
inline bool starts(const std::string& text, const char* part) { return text.rfind(part, 0) == 0; }

// The generic coprocessor forms and their FPA and XScale names, which LLVM's v8 disassembler leaves out for the
// coprocessors that v8 removed (all but 14 and 15); they are compared with LLVM's v7 disassembler instead.
inline bool generic_coprocessor_name(const std::string& m) {
  static const char* const NAMES[] = {"cdp", "mcr", "mrc", "ldc", "stc", "mcrr", "mrrc", "fldm", "fstm", "swp"};
  for (const char* n : NAMES)
    if (starts(m, n)) return true;
  return false;
}

// FPA and XScale instructions, which LLVM shows as the generic coprocessor forms they are built on.
inline bool fpa_or_xscale_name(const std::string& m) {
  static const char* const NAMES[] = {"adf", "muf", "suf", "rsf", "dvf", "rdf", "pow", "rpw", "rmf", "fml", "fdv",
                                      "frd", "pol", "mvf", "mnf", "abs", "rnd", "sqt", "log", "lgn", "exp", "sin",
                                      "cos", "tan", "asn", "acs", "atn", "urd", "nrm", "flt", "fix", "wfs", "rfs",
                                      "wfc", "rfc", "cmf", "cnf", "stf", "ldf", "sfm", "lfm", "mia", "mar", "mra"};
  for (const char* n : NAMES)
    if (starts(m, n)) return true;
  return false;
}

// Undefined words, and words that this disassembler shows with an impossible operand (an odd Q register, an
// illegal element width, a bad alignment, a reserved condition or size), which LLVM rejects as undefined.
inline bool ours_undefined(const std::string& text) {
  for (const char* mark : {"<UNDEFINED>", "undefined instruction", "<illegal", "<undefined", "<bad align", "<undef",
                           "<invalid",
                           "<und>", "(invalid", "(UNDEF", "??", "<overflow", "<unknown>", "<impl def", "INVALID"})
    if (contains(text, mark)) return true;
  return starts(text, "undefined");
}

// The conditions cs and cc are also written hs and lo; a condition stands at the end of the mnemonic's stem.
inline std::string canonical_conditions(std::string m) {
  size_t stem = m.find('.');
  if (stem == std::string::npos) stem = m.size();
  if (stem >= 2) {
    std::string c = m.substr(stem - 2, 2);
    if (c == "hs") m.replace(stem - 2, 2, "cs");
    else if (c == "lo") m.replace(stem - 2, 2, "cc");
  }
  return m;
}

// The mnemonic without its condition, for grouping the report.
inline std::string group_of(const std::string& m) {
  std::string base = m.substr(0, m.find('.'));
  static const char* const CONDITIONS[] = {"eq", "ne", "cs", "cc", "hs", "lo", "mi", "pl", "vs", "vc",
                                           "hi", "ls", "ge", "lt", "gt", "le"};
  for (const char* c : CONDITIONS) {
    size_t at = base.rfind(c);
    if (at != std::string::npos && at + 2 == base.size() && at >= 2) return base.substr(0, at) + m.substr(base.size());
  }
  return m;
}

// The width qualifiers .w and .n say which encoding an assembler should pick; they do not change the instruction.
inline std::string strip_width(std::string m) {
  for (const char* suffix : {".w", ".n"}) {
    size_t at = m.find(suffix);
    if (at != std::string::npos && at + 2 == m.size()) m.erase(at);
  }
  return m;
}

inline std::string normalise(const std::string& m) { return canonical_conditions(strip_width(m)); }

inline uint32_t field(uint32_t w, int high, int low) { return (w >> low) & ((2u << (high - low)) - 1); }
inline bool bit(uint32_t w, int n) { return (w >> n) & 1; }

// A32 loads and stores whose registers the architecture makes UNPREDICTABLE (a written-back base that is the
// transferred register or pc, a pc offset register, pc as a byte, halfword or doubleword register, an odd first
// register of a pair): shown like any other load or store, rejected by LLVM.
inline bool a32_unpredictable_transfer(uint32_t w) {
  uint32_t rn = field(w, 19, 16), rt = field(w, 15, 12), rm = field(w, 3, 0);
  bool p = bit(w, 24), writeback = !p || bit(w, 21);
  if (field(w, 27, 26) == 1 && !(bit(w, 25) && bit(w, 4))) {
    bool reg = bit(w, 25);
    if (writeback && (rn == 15 || rn == rt)) return true;
    if (reg && (rm == 15 || (writeback && rm == rn))) return true;
    return bit(w, 22) && rt == 15;
  }
  bool extra = field(w, 27, 25) == 0 && bit(w, 7) && bit(w, 4) && field(w, 6, 5) != 0 &&
               !(field(w, 24, 23) == 2 && !bit(w, 20) && field(w, 6, 5) == 1 && false);
  if (!extra || (!p && !bit(w, 21) && false)) return false;
  bool reg = !bit(w, 22);
  bool dual = !bit(w, 20) && bit(w, 6);  // ldrd and strd
  uint32_t last = dual ? rt + 1 : rt;
  if (writeback && (rn == 15 || rn == rt || rn == last)) return true;
  if (reg && (rm == 15 || (dual && bit(w, 5) == 0 && (rm == rt || rm == last)))) return true;
  if (rt == 15 || (dual && (rt & 1 || rt == 14))) return true;
  return false;
}

// A32 block transfers that the architecture makes UNPREDICTABLE: pc as the base, an empty list, a written-back
// base in the list of a load, the user-register forms with writeback.
inline bool a32_unpredictable_block(uint32_t w) {
  if (field(w, 27, 25) != 4) return false;
  uint32_t rn = field(w, 19, 16), list = field(w, 15, 0);
  bool writeback = bit(w, 21), load = bit(w, 20), user = bit(w, 22);
  if (rn == 15 || list == 0) return true;
  if (writeback && (list >> rn & 1) && (load || (list & ((1u << rn) - 1)) != 0)) return true;
  if (user && writeback && !(load && (list >> 15 & 1))) return true;
  return __builtin_popcount(list) < 2 && rn == 13 && writeback;
}

// A32 data processing with a register-shifted register naming pc, and multiplies naming pc.
inline bool a32_unpredictable_pc_operand(uint32_t w) {
  bool shifted_register = field(w, 27, 25) == 0 && bit(w, 4) && !bit(w, 7);
  bool multiply = field(w, 27, 24) == 0 && field(w, 7, 4) == 9;
  if (!shifted_register && !multiply) return false;
  return field(w, 19, 16) == 15 || field(w, 15, 12) == 15 || field(w, 11, 8) == 15 || field(w, 3, 0) == 15;
}

// An A32 data-processing operand that shifts pc by an immediate (deprecated; LLVM rejects it).
inline bool a32_shifted_pc_operand(uint32_t w) {
  return field(w, 27, 25) == 0 && !bit(w, 4) && field(w, 3, 0) == 15 && field(w, 11, 5) != 0 &&
         !(field(w, 24, 23) == 2 && !bit(w, 20));
}

// A floating-point register past s31 or d31 (a list or pair that runs over the end, a lane list spaced past the
// last register), or a list of more than 16 doubleword registers: shown with its raw numbers, rejected by LLVM.
inline bool impossible_register(const std::string& mine) {
  for (size_t i = 0; i + 1 < mine.size(); ++i) {
    bool starts_register = (mine[i] == 's' || mine[i] == 'd') && (i == 0 || !std::isalnum(static_cast<unsigned char>(mine[i - 1])));
    if (starts_register && std::isdigit(static_cast<unsigned char>(mine[i + 1])) && std::atoi(mine.c_str() + i + 1) > 31)
      return true;
  }
  int first = -1, last = -1;
  char kind = 0;
  size_t open = mine.find('{');
  if (open == std::string::npos || std::sscanf(mine.c_str() + open, "{%c%d-%*c%d}", &kind, &first, &last) != 3)
    return false;
  return (kind == 's' || kind == 'd') && (last < first || (kind == 'd' && last - first + 1 > 16));
}

// The generic two-register moves and the APSR form of mrc on the floating-point coprocessors 9, 10 and 11, which
// no floating-point instruction claims: shown as the generic forms, rejected by LLVM.
inline bool generic_floating_point_space(uint32_t w, const std::string& mine) {
  uint32_t cp = field(w, 11, 8);
  std::string m = mnemonic_of(mine);
  return (cp == 9 || cp == 10 || cp == 11) && (starts(m, "mcrr") || starts(m, "mrrc") || contains(mine, "APSR_nzcv, c"));
}

// The floating-point system registers of v8.1-M, shown on every machine, are unknown to LLVM's A-profile
// disassembler.
inline bool v81m_system_register(const std::string& mine) {
  std::string m = mnemonic_of(mine);
  if (!starts(m, "vmrs") && !starts(m, "vmsr") && !starts(m, "vldr") && !starts(m, "vstr")) return false;
  for (const char* r : {"fpscr_nzcvqc", "vpr", "p0", "fpcxtns", "fpcxts", "FPSCR", "VPR", "P0", "FPCXT"})
    if (contains(mine, r)) return true;
  return false;
}

// Changes of processor state whose should-be-zero bits 15-9 are not zero: LLVM 14 takes some and rejects others
// (depending on the other fields); this disassembler shows them all.
inline bool cps_should_be_zero(uint32_t w, bool thumb, const std::string& mine) {
  return !thumb && starts(mnemonic_of(mine), "cps") && field(w, 15, 9) != 0;
}

// The v8.1-M low-overhead loops, branch future and register clearing: the Thumb-32 table is the same on every
// machine, so they are shown in A-profile code too, where LLVM rejects them.
inline bool v81m_instruction(const std::string& mine) {
  std::string m = mnemonic_of(mine);
  for (const char* n : {"wls", "wlstp", "dls", "dlstp", "le", "letp", "lctp", "bf", "bfl", "bfx", "bflx", "bfcsel",
                        "clrm", "vscclrm"})
    if (strip_width(m) == n || starts(m, (std::string(n) + ".").c_str())) return true;
  return false;
}

// An msr whose field mask is empty writes nothing (UNPREDICTABLE); shown as CPSR_ or SPSR_.
inline bool empty_msr_mask(const std::string& mine) { return contains(mine, "PSR_, "); }

// The deprecated FLDMX and FSTMX with registers above d15 or a written-back pc, and exclusive pairs whose first
// register is odd or lr, or whose status register is one of the others: UNPREDICTABLE, shown without a mark.
inline bool unpredictable_pairs(uint32_t w, const std::string& mine) {
  std::string m = mnemonic_of(mine);
  if (starts(m, "fldm") || starts(m, "fstm")) return (bit(w, 22) || field(w, 19, 16) == 15);
  if (!(starts(m, "strexd") || starts(m, "stlexd") || starts(m, "ldrexd") || starts(m, "ldaexd"))) return false;
  uint32_t rn = field(w, 19, 16), rd = field(w, 15, 12), rt = field(w, 3, 0);
  if (starts(m, "ld")) rt = rd;
  bool store = starts(m, "st");
  return (rt & 1) || rt == 14 || rn == 15 || (store && (rd == rn || rd == rt || rd == rt + 1));
}

// LLVM 14 rejects a strd immediate whose low four bits are 15, checking them as a register; and
// mcrr2 with one register for both halves.
inline bool llvm_rejects_valid(uint32_t w, const std::string& mine) {
  std::string m = mnemonic_of(mine);
  if (starts(m, "strd") && bit(w, 22) && field(w, 3, 0) == 15) return true;
  return starts(m, "mcrr2") && field(w, 19, 16) == field(w, 15, 12);
}

// A register operand sp or pc of a 32-bit Thumb instruction: most T32 instructions make them UNPREDICTABLE, and
// this disassembler marks only some of them.
inline bool names_sp_or_pc(const std::string& mine) {
  std::string operands = mine.substr(0, mine.find(';'));
  size_t tab = operands.find('\t');
  if (tab == std::string::npos) return false;
  for (size_t i = tab; i + 1 < operands.size(); ++i) {
    bool boundary_before = !std::isalnum(static_cast<unsigned char>(operands[i - 1]));
    bool boundary_after = i + 2 >= operands.size() || !std::isalnum(static_cast<unsigned char>(operands[i + 2]));
    std::string two = operands.substr(i, 2);
    if ((two == "sp" || two == "pc") && boundary_before && boundary_after) return true;
  }
  return false;
}

// T32 words with UNPREDICTABLE register lists or register overlaps, or with should-be bits that LLVM 14 checks for
// some instructions and not for others (it takes an addition with bit 15 set but rejects an and):
// - loads and stores of multiple registers: fewer than two registers, sp in the list, pc in a store list, pc
//   and lr together in a load list, a written-back base in the list;
// - doubleword loads and stores: one register twice, a written-back base that is transferred;
// - data processing with a shifted register and bit 15 set, plain binary immediates with bit 26 set;
// - register-offset loads and stores with bits 7-6 set (shown as the register form, whose shift is bits 5-4);
// - bit-field inserts and clears whose top bit lies below their lowest.
inline bool t32_unpredictable(uint32_t w, const std::string& mine) {
  uint32_t hw1 = w >> 16, rn = field(w, 19, 16);
  if (field(hw1, 15, 9) == 0x74 && !bit(w, 22)) {  // ldm and stm
    uint32_t list = field(w, 15, 0);
    bool load = bit(w, 20), writeback = bit(w, 21);
    return __builtin_popcount(list) < 2 || bit(list, 13) || (!load && bit(list, 15)) ||
           (load && bit(list, 15) && bit(list, 14)) || (writeback && bit(list, rn));
  }
  if (field(hw1, 15, 9) == 0x74 && bit(w, 22)) {  // ldrd, strd and the exclusives
    uint32_t rt = field(w, 15, 12), rt2 = field(w, 11, 8);
    bool writeback = bit(w, 21);
    return (bit(w, 20) && rt == rt2) || (writeback && (rn == rt || rn == rt2));
  }
  if (field(hw1, 15, 9) == 0x75 && bit(w, 15)) return true;
  if (field(hw1, 15, 11) == 0x1e && bit(w, 25) && !bit(w, 15) && bit(w, 26)) return true;
  if (field(hw1, 15, 9) == 0x7c && field(w, 11, 8) == 0 && !bit(w, 23) && rn != 15 && field(w, 7, 6) != 0)
    return true;
  // rev, rev16, revsh, rbit and clz name their source twice; the copies must agree.
  if (field(hw1, 15, 4) == 0xfa9 || field(hw1, 15, 4) == 0xfab) return field(w, 3, 0) != rn;
  std::string m = mnemonic_of(mine);
  if (starts(m, "bfi") || starts(m, "bfc")) return field(w, 4, 0) < ((field(w, 14, 12) << 2) | field(w, 7, 6));
  return false;
}

// The v8-M security extension and the M-profile special registers: the Thumb tables are the same on every
// machine, so they are shown in A-profile code too, where LLVM rejects them.
inline bool m_profile_only(const std::string& mine) {
  std::string m = mnemonic_of(mine);
  for (const char* n : {"bxns", "blxns", "sg", "tt", "ttt", "tta", "ttat", "vlldm", "vlstm"})
    if (m == n) return true;
  if (!starts(m, "msr") && !starts(m, "mrs")) return false;
  for (const char* r : {"APSR", "IAPSR", "EAPSR", "PSR", "IPSR", "EPSR", "MSP", "PSP", "PRIMASK", "BASEPRI",
                        "FAULTMASK", "CONTROL", "SP_NS", "<unknown>"})
    if (contains(mine, r)) return true;
  return false;
}

// In v8.1-M code: the A-profile instructions of the Thumb tables (which the Thumb-32 table shows on every
// machine), doubleword registers above d15 and quadword registers above q7, custom-datapath register pairs that start at an odd register.
inline bool m_profile_rejects(uint32_t w, const std::string& mine) {
  std::string m = strip_width(mnemonic_of(mine));
  for (const char* n : {"blx", "hlt", "setend", "setpan", "hvc", "smc", "pldw", "sevl", "eret", "srsdb", "srsia",
                        "rfedb", "rfeia", "bxj", "subs", "udf", "cpsie", "cpsid", "cps", "crc32b", "crc32h", "crc32w",
                        "crc32cb", "crc32ch", "crc32cw", "dfb", "esb", "sb", "ssbb", "pssbb", "dbg", "yield", "wfe", "wfi",
                        "sev", "pli", "dcps1", "dcps2", "dcps3"})
    if (m == n) return n != std::string("blx") || contains(mine, "0x");
  if (starts(m, "ldrex") || starts(m, "strex") || starts(m, "ldaex") || starts(m, "stlex") || starts(m, "mrs") ||
      starts(m, "msr"))
    return contains(mine, "d\t") || contains(mine, "_");
  for (size_t i = 0; i + 1 < mine.size(); ++i) {
    bool boundary = i == 0 || !std::isalnum(static_cast<unsigned char>(mine[i - 1]));
    bool digit = std::isdigit(static_cast<unsigned char>(mine[i + 1]));
    if (boundary && digit && ((mine[i] == 'd' && std::atoi(mine.c_str() + i + 1) > 15) ||
                              (mine[i] == 'q' && std::atoi(mine.c_str() + i + 1) > 7)))
      return true;
  }
  if (starts(m, "cx") && m.size() >= 4 && m[3] == 'd') return (field(w, 15, 12) & 1) || (field(w, 3, 0) & 1);
  return false;
}

// Words this disassembler shows and LLVM rejects, for reasons the test accepts:
// - the word is marked <UNPREDICTABLE> (LLVM answers such encodings with a soft failure);
// - the UNPREDICTABLE register combinations of the predicates above, shown without a mark;
// - pc shifted by an immediate in a data-processing operand;
// - floating-point register lists past the last register;
// - generic coprocessor forms in the floating-point coprocessor space;
// - msr with an empty field mask;
// - empty register lists;
// - the T32 classes above; the v8-M instructions and M-profile registers in A-profile code;
inline bool explained_rejection(uint32_t word, bool thumb, bool v81m, const std::string& mine) {
  if (v81m && m_profile_rejects(word, mine)) return true;
  if (contains(mine, "<UNPREDICTABLE>") || contains(mine, "unpredictable") || contains(mine, "{}")) return true;
  if (thumb && (word >> 16) != 0 && (names_sp_or_pc(mine) || t32_unpredictable(word, mine))) return true;
  if (thumb && m_profile_only(mine)) return true;
  if (unpredictable_pairs(word, mine) || llvm_rejects_valid(word, mine) || v81m_system_register(mine) ||
      cps_should_be_zero(word, thumb, mine) || v81m_instruction(mine))
    return true;
  if (impossible_register(mine) || generic_floating_point_space(word, mine) || empty_msr_mask(mine)) return true;
  if (!thumb)
    return a32_unpredictable_transfer(word) || a32_unpredictable_block(word) || a32_unpredictable_pc_operand(word) ||
           a32_shifted_pc_operand(word);
  return false;
}

// Preferred spellings that differ on purpose (ours, LLVM's):
// - "nop" with its comment "(mov r0, r0)" or "(mov r8, r8)", the canonical no-operation of older code, is a
//   mov to LLVM;
inline bool explained_spelling(const std::string& mine, const std::string& theirs) {
  std::string m = normalise(mnemonic_of(mine)), t = normalise(mnemonic_of(theirs));
  if (m == "nop" && t == "mov" && contains(mine, "(mov ")) return true;
  // vext shows its byte count; LLVM names a wider element when the count is a multiple of it;
  if (m == "vext.8" && starts(t, "vext.")) return true;
  // hints without a name show their number in braces after nop; LLVM writes hint #N;
  if (starts(m, "nop") && starts(t, "hint")) return true;
  // an addition to or subtraction from pc is an address to LLVM;
  if ((starts(m, "add") || starts(m, "sub")) && starts(t, "adr") && contains(mine, "pc, #")) return true;
  // the permanently undefined instruction's numbers 254 and 249 are traps to LLVM;
  if (starts(m, "udf") && (t == "trap" || t == "__brkdiv0")) return true;
  // clrm of v8.1-M is a load of multiple registers from pc to the A profile;
  if (m == "clrm" && starts(t, "ldm")) return true;
  // a one-register push or pop by a block transfer is a push or pop here (LLVM writes the stmdb or ldm), and the
  // preferred push and pop of one register by str and ldr are str and ldr to LLVM;
  if ((m == "push" || m == "pop" || starts(m, "push") || starts(m, "pop")) &&
      (starts(t, "stmdb") || starts(t, "ldm") || starts(t, "str") || starts(t, "ldr")))
    return true;
  return false;
}

// Words this disassembler leaves undefined (or shows with an impossible operand) and LLVM shows:
// - LLVM 14 shows some register moves whose first-source field (should be zero) is not;
inline bool explained_acceptance(uint32_t word, bool thumb, bool v81m, const std::string& mine, const std::string& theirs) {
  std::string t = mnemonic_of(theirs);
  // - in v8.1-M code: the generic coprocessor forms, which the armv8.1-m.main feature set leaves out, also where
  //   an MVE encoding names an illegal Q register; and the half-precision floating point of the A profile;
  if (v81m && generic_coprocessor_name(t)) return true;
  if (v81m && contains(t, ".f16") && !contains(mine, ".f16")) return true;
  if (!thumb && starts(t, "mov") && field(word, 27, 21) == 0x0d && field(word, 19, 16) != 0) return true;
  // - the T32 should-be bits that LLVM checks for some instructions only;
  if (thumb && (word >> 16) != 0 && t32_unpredictable(word, "")) return true;
  // A table list past d31, which LLVM 14 completes with a system register name;
  if (starts(t, "vtb") && contains(theirs, "fpinst")) return true;
  return false;
}

enum class verdict { same, known, undefined_mismatch, mnemonic_mismatch };

// The verdict on one word; v7 answers LLVM's v7 text for a word (for the coprocessors that v8 removed), or is empty.
inline verdict compare_texts(uint32_t word, bool thumb, bool a_profile, const std::string& mine, std::string theirs,
                             const std::function<std::string(uint32_t)>& v7) {
  std::string m = mnemonic_of(mine);
  if (theirs.empty() && v7 && (generic_coprocessor_name(m) || fpa_or_xscale_name(m))) theirs = v7(word);
  if (!theirs.empty() && fpa_or_xscale_name(m) && generic_coprocessor_name(mnemonic_of(theirs))) return verdict::known;
  // LLVM 14 shows return-from-exception words with other low bits as an rfe of an immediate, which rfe cannot have.
  if (starts(mnemonic_of(theirs), "rfe") && contains(theirs, "#")) theirs.clear();
  // The v8.1-M and v8-M encodings are other, mostly unpredictable, instructions in A-profile code, and the
  // A-profile instructions of the Thumb tables do not exist in v8.1-M code; custom-datapath vector forms with an
  // odd register field (undefined) are generic coprocessor forms to LLVM.
  bool cde_odd_vector = !a_profile && starts(m, "vcx") && contains(mine, "q") &&
                        (bit(word, 12) || (starts(m, "vcx2") && bit(word, 0)) ||
                         (starts(m, "vcx3") && (bit(word, 16) || bit(word, 0))));
  if ((thumb && a_profile && (v81m_instruction(mine) || m_profile_only(mine))) ||
      (!a_profile && m_profile_rejects(word, mine)) || cde_odd_vector)
    return verdict::known;
  bool mine_undef = ours_undefined(mine);
  bool theirs_undef = theirs.empty();
  if (!mine_undef && theirs_undef && explained_rejection(word, thumb, !a_profile, mine)) return verdict::known;
  if (!mine_undef && !theirs_undef && explained_spelling(mine, theirs)) return verdict::known;
  if (mine_undef && !theirs_undef && explained_acceptance(word, thumb, !a_profile, mine, theirs)) return verdict::known;
  if (mine_undef != theirs_undef) return verdict::undefined_mismatch;
  if (!mine_undef && normalise(mnemonic_of(mine)) != normalise(mnemonic_of(theirs))) return verdict::mnemonic_mismatch;
  return verdict::same;
}

}  // namespace arm_compare
