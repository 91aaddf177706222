// Differential check of the x86 disassembler against LLVM 14, in 32- and 64-bit mode and in AT&T and Intel
// syntax: random byte strings go through LLVM's C disassembler interface, the instructions of clang-built
// programs through llvm-mc --disassemble.
//
// Both texts are parsed into prefixes, mnemonic and operands and compared after the normalisations below (each
// names a spelling difference with an example, ours / LLVM's). Encodings that the two decode differently on
// purpose are the known difference classes, each with an example. What remains is a dispute: disputes are
// written to a file for the capstone third opinion (x86-differential.py) and make the exit status 1.
//
//   x86-llvm-diff --mode 32|64 --syntax att|intel [--random N] [--seed S] [--llvm-mc PATH --file raw.bin]...
//                 [--show K] [--disputes out.txt]
//   x86-llvm-diff --compare   reads lines "mode<TAB>syntax<TAB>hexbytes<TAB>ours<TAB>theirs" and answers
//                             "same" or "differ" per line (the capstone script's comparison)
#include <llvm-c/Disassembler.h>
#include <llvm-c/Target.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Parsed instruction text.

struct operand {
  // OTHER is the starting value and the fallback, and such an operand is compared by its text
  // alone. Intel text has a second fallback: parse_intel_operand files under REG whatever is
  // neither a bracket nor a number, so a far pointer such as 0x7616:0x2f736360 sits in reg until
  // far_pointer_operands splits it.
  enum kind_t { REG, IMM, MEM, NUMBER, OTHER } kind = OTHER;
  std::string reg;          // REG; MEM: the segment
  // Negative numbers are kept in 64-bit two's complement: -0x49 is stored as 0xffffffffffffffb7.
  // same_number reconciles the widths later.
  uint64_t value = 0;       // IMM, NUMBER; MEM: the displacement
  std::string base, index;  // MEM
  int scale = 1;            // MEM
  std::string size;         // MEM: Intel size keyword
  std::string decoration;   // {k1}{z}, {1to16}, {rn-sae}
  // Set by the AT&T star, as in *%rax. absolutise_branch leaves such operands alone, because their
  // number is an address to load from and not a displacement.
  bool indirect = false;
  std::string text;         // OTHER
};

// The mnemonic is empty when the text holds nothing but prefixes, for example rex.W alone or a
// lone lock; several known classes and compare_lines depend on that.
struct parsed_insn {
  std::vector<std::string> prefixes;
  std::string mnemonic;
  std::vector<operand> operands;
};

bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// A blank is only remembered when it is seen, and written in front of the next visible character.
// Runs of tabs, newlines and blanks thus become one blank, and none is left at either end.
std::string lower_collapsed(const std::string& in) {
  std::string out;
  bool blank = false;
  for (char c : in) {
    if (c == '#') break;  // comments: our RIP-relative target, LLVM's shuffle notes
    if (c == '\t' || c == '\n' || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Accepts an optional sign and then 0x digits or decimal digits. *value is written only on
// success, so callers may pass a field that already holds its default. -0x1c8 yields 0 - 0x1c8,
// which is 0xfffffffffffffe38.
bool parse_number(std::string s, uint64_t* value) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  if (s.empty()) return false;
  char* end = nullptr;
  uint64_t v;
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') v = std::strtoull(s.c_str() + 2, &end, 16);
  else if (std::isdigit(static_cast<unsigned char>(s[0]))) v = std::strtoull(s.c_str(), &end, 10);
  else return false;
  // Text left over means that this is no plain number. 0x10(%ebx) stops at the parenthesis and is
  // refused, which sends it on to the memory parser.
  if (end == nullptr || *end != '\0') return false;
  *value = negative ? 0 - v : v;
  return true;
}

// Splits at the commas that are not inside brackets, parentheses or braces.
std::vector<std::string> split_operands(const std::string& s) {
  std::vector<std::string> parts;
  int depth = 0;
  std::string current;
  for (char c : s) {
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  // An empty last piece is dropped, so an empty operand string gives an empty list and not a list
  // with one empty operand.
  if (!current.empty()) parts.push_back(current);
  for (std::string& p : parts) {
    while (!p.empty() && p.front() == ' ') p.erase(0, 1);
    while (!p.empty() && p.back() == ' ') p.pop_back();
  }
  return parts;
}

std::string without(const std::string& s, const char* drop) {
  std::string out;
  for (char c : s)
    if (std::strchr(drop, c) == nullptr) out += c;
  return out;
}

// Trailing EVEX decorations.
std::string take_decorations(std::string* s) {
  // Groups are peeled off from the right and each is put in front of those already taken, which
  // keeps their order. %ymm5{%k2}{z} gives up {z} first and {%k2} second; the result is {k2}{z},
  // and the caller's string is left as %ymm5.
  std::string decoration;
  while (!s->empty() && s->back() == '}') {
    size_t open = s->rfind('{');
    if (open == std::string::npos) break;
    decoration = without(s->substr(open), "% ") + decoration;
    s->erase(open);
    while (!s->empty() && s->back() == ' ') s->pop_back();
  }
  return decoration;
}

// Takes an optional segment, displacement and parenthesised part. Without parentheses the operand
// is a displacement alone, the form that absolute_memory recognises. If the displacement is not a
// number, the operand becomes OTHER with its full text, so two unknown spellings agree only when
// they are identical.
void parse_att_memory(const std::string& s, operand* op) {
  op->kind = operand::MEM;
  std::string rest = s;
  size_t colon = rest.find(':');
  if (colon != std::string::npos && rest[0] == '%') {
    op->reg = without(rest.substr(0, colon), "%");
    rest = rest.substr(colon + 1);
  }
  size_t open = rest.find('(');
  std::string displacement = open == std::string::npos ? rest : rest.substr(0, open);
  if (!displacement.empty() && !parse_number(displacement, &op->value)) {
    op->kind = operand::OTHER;
    op->text = s;
    return;
  }
  if (open == std::string::npos) return;
  std::string inside = rest.substr(open + 1, rest.find(')') - open - 1);
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = inside.find(',', start);
    parts.push_back(without(inside.substr(start, comma == std::string::npos ? std::string::npos : comma - start), "% "));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // An omitted part is an empty string: (,%rax,8) has no base, and (%ebx,%ymm4) keeps the default
  // scale 1, which makes it equal to (%ebx,%ymm4,1).
  if (!parts.empty()) op->base = parts[0];
  if (parts.size() > 1) op->index = parts[1];
  if (parts.size() > 2 && !parts[2].empty()) op->scale = std::atoi(parts[2].c_str());
}

// The order of the tests matters. Decorations go first because they hide the end of the operand,
// then the star. A number is tried before memory, since parse_att_memory would also accept 0x10
// and the difference between NUMBER and MEM would be lost. An operand that was only a decoration,
// such as {rn-sae}, arrives empty and becomes OTHER with empty text.
operand parse_att_operand(std::string s) {
  operand op;
  op.decoration = take_decorations(&s);
  if (!s.empty() && s[0] == '*') {
    op.indirect = true;
    s.erase(0, 1);
  }
  uint64_t v;
  if (s.empty()) {
    op.kind = operand::OTHER;
  } else if (s[0] == '$') {
    op.kind = parse_number(s.substr(1), &op.value) ? operand::IMM : operand::OTHER;
    op.text = s;
  } else if (s[0] == '%' && s.find(':') == std::string::npos && (s.find('(') == std::string::npos || s.rfind("%st(", 0) == 0)) {
    // %st(3) is a register in spite of its parentheses, and %fs:0x10 is none in spite of its
    // percent sign; the condition sorts out both.
    op.kind = operand::REG;
    op.reg = without(s, "% ");
  } else if (parse_number(s, &v)) {
    op.kind = operand::NUMBER;
    op.value = v;
  } else {
    parse_att_memory(s, &op);
  }
  return op;
}

// Each + or - ends the term collected so far, and flush files that term by its shape. [rdx -
// 981319804] gives base rdx and the value 0 - 981319804, the same as [rdx-0x3a7dc07c].
void parse_intel_bracket(const std::string& inside, operand* op) {
  // Terms joined by + and -: registers, scaled registers (index*scale or scale*index) and numbers.
  std::string term;
  char sign = '+';
  auto flush = [&]() {
    std::string t = without(term, "% ");
    term.clear();
    if (t.empty()) return;
    uint64_t v;
    size_t star = t.find('*');
    if (star != std::string::npos) {
      std::string a = t.substr(0, star), b = t.substr(star + 1);
      if (std::isdigit(static_cast<unsigned char>(a[0]))) std::swap(a, b);
      op->index = a;
      op->scale = std::atoi(b.c_str());
    } else if (parse_number(t, &v)) {
      op->value += sign == '-' ? 0 - v : v;
    } else if (op->base.empty()) {
      // The first plain register is the base and the next one the index with the default scale 1,
      // which makes [r8 + xmm8] equal to [r8+xmm8*1].
      op->base = t;
    } else {
      op->index = t;
    }
  };
  for (char c : inside) {
    if (c == '+' || c == '-') {
      // The term before the sign still belongs to the previous sign, so flush has to run before
      // sign changes.
      flush();
      sign = c;
      continue;
    }
    term += c;
  }
  flush();
}

// Strips decorations, size keyword and segment, then classifies the rest. {rz-sae} on its own
// leaves nothing and ends as REG with an empty name; rounding_position recognises it by that.
operand parse_intel_operand(std::string s) {
  static const char* const SIZES[] = {"byte", "word", "dword", "qword", "tbyte", "xmmword", "ymmword", "zmmword",
                                      "fword", "oword", "xword"};
  operand op;
  op.decoration = take_decorations(&s);
  for (const char* size : SIZES) {
    std::string keyword = std::string(size) + " ptr ";
    if (s.rfind(keyword, 0) == 0) {
      op.size = size;
      s = s.substr(keyword.size());
      break;
    }
  }
  std::string segment;
  // A segment register has two letters, so its colon is at index 2. A far pointer with a
  // hexadecimal selector has at least 0x and one digit before the colon and is not mistaken for a
  // segment.
  if (s.size() > 3 && s[2] == ':') {
    segment = s.substr(0, 2);
    s = s.substr(3);
  }
  uint64_t v;
  if (!s.empty() && s[0] == '[') {
    op.kind = operand::MEM;
    op.reg = segment;
    parse_intel_bracket(s.substr(1, s.find(']') - 1), &op);
  } else if (!segment.empty() && parse_number(s, &v)) {
    op.kind = operand::MEM;
    op.reg = segment;
    op.value = v;
  } else if (parse_number(s, &v)) {
    op.kind = operand::NUMBER;
    op.value = v;
  } else {
    op.kind = operand::REG;
    op.reg = without(s, "% ");
  }
  return op;
}

bool is_prefix_word(const std::string& w) {
  static const char* const PREFIXES[] = {"rep",    "repz",   "repe",   "repnz",  "repne",    "lock",     "data16",
                                         "data32", "addr16", "addr32", "addr64", "cs",       "ds",       "es",
                                         "ss",     "fs",     "gs",     "notrack", "bnd",     "xacquire", "xrelease",
                                         "fwait",  "wait",   "rex64"};
  for (const char* p : PREFIXES)
    if (w == p) return true;
  return w.rfind("rex", 0) == 0 && (w.size() == 3 || w[3] == '.');
}

bool canonical_wait(const std::string& w) { return w == "wait" || w == "fwait"; }

// decode uses this to see whether an LLVM item still waits for its instruction. The text has to
// come from lower_collapsed, because words are split at single blanks; empty text answers false.
bool only_prefix_words(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t blank = text.find(' ', start);
    if (!is_prefix_word(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start))) return false;
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return !text.empty();
}

// Prefix words are peeled off the front until a word is not one. In "repz cs lock mov ..." three
// go to prefixes and mov starts the instruction. If the words run out, the mnemonic stays empty,
// except after a final wait.
parsed_insn parse_text(const std::string& raw, bool intel) {
  parsed_insn insn;
  std::string s = lower_collapsed(raw);
  while (true) {
    size_t blank = s.find(' ');
    std::string word = s.substr(0, blank);
    if (!is_prefix_word(word)) break;
    insn.prefixes.push_back(word);
    if (blank == std::string::npos) {
      s.clear();
      break;
    }
    s = s.substr(blank + 1);
  }
  if (s.empty() && !insn.prefixes.empty() && canonical_wait(insn.prefixes.back())) {
    // A lone fwait is an instruction of its own.
    insn.prefixes.pop_back();
    // Both spellings, wait and fwait, turn into the one mnemonic. Only the last word is taken
    // back, so prefixes before it stay prefixes.
    s = "fwait";
  }
  size_t blank = s.find(' ');
  if (s.rfind("{vex} ", 0) == 0) blank = s.find(' ', 6);  // the pseudo-prefix stays with its mnemonic
  insn.mnemonic = s.substr(0, blank);
  if (blank != std::string::npos)
    for (const std::string& part : split_operands(s.substr(blank + 1)))
      insn.operands.push_back(intel ? parse_intel_operand(part) : parse_att_operand(part));
  return insn;
}

// ---------------------------------------------------------------------------------------------------------------
// Comparison.

// Two numbers agree when they are one value at some operand width: $0xffff and $-1 as 16-bit immediates.
bool same_number(uint64_t a, uint64_t b) {
  if (a == b) return true;
  for (int width : {8, 16, 32}) {
    uint64_t mask = (uint64_t{1} << width) - 1;
    // A value fits a width if the bits above it are all zero, or if these bits and the sign bit
    // are all ones. 0xffff and -1 share their low byte, but 0xffff does not fit 8 bits; at 16 bits
    // it fits as unsigned and -1 as signed, so they agree. Without the test, 0x134 and 0x34 would
    // agree through their low byte.
    auto fits = [&](uint64_t v) { return (v >> width) == 0 || (v >> (width - 1)) == (~uint64_t{0} >> (width - 1)); };
    if ((a & mask) == (b & mask) && fits(a) && fits(b)) return true;
  }
  return false;
}

bool absolute_memory(const operand& o) { return o.kind == operand::MEM && o.base.empty() && o.index.empty(); }

bool same_operand(const operand& a, const operand& b) {
  if (a.decoration != b.decoration || a.indirect != b.indirect) return false;
  // A bare number is an absolute address in AT&T syntax, with or without a segment.
  if ((a.kind == operand::NUMBER && absolute_memory(b)) || (b.kind == operand::NUMBER && absolute_memory(a)))
    return same_number(a.value, b.value) && a.reg.empty() && b.reg.empty();
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case operand::REG: return a.reg == b.reg;
    case operand::IMM:
    case operand::NUMBER: return same_number(a.value, b.value);
    case operand::MEM:
      // The scale means nothing without an index: 0x10(%ebx,%eiz,2) keeps scale 2 after
      // register_spellings has cleared eiz and still has to equal 0x10(%ebx). Sizes are compared
      // only if both sides name one, which AT&T text does not.
      return a.reg == b.reg && a.base == b.base && a.index == b.index && (a.index.empty() || a.scale == b.scale) &&
             same_number(a.value, b.value) && (a.size.empty() || b.size.empty() || a.size == b.size);
    default: return a.text == b.text;
  }
}

struct pair_context {
  int mode;
  bool intel;
};

// ---- The normalisations, in the order they are applied. Each is a spelling difference that does not change
// the decoded instruction; the example is ours, then LLVM's.

std::string canonical_prefix(const std::string& p) {
  if (p == "repz" || p == "repe") return "rep";
  if (p == "repnz") return "repne";
  if (p == "wait") return "fwait";
  return p;
}

// Any first letter j counts, which covers jmp, the conditional jumps and jecxz. The far forms ljmp
// and lcall do not match, so absolutise_branch does not move their addresses.
bool is_branch_mnemonic(const std::string& m) {
  return !m.empty() && (m[0] == 'j' || m.rfind("call", 0) == 0 || m.rfind("loop", 0) == 0 || m.rfind("xbegin", 0) == 0);
}

// A bare number is an absolute address in AT&T syntax (outside branches), an immediate in Intel syntax.
bool has_memory_operand(const parsed_insn& insn, bool intel) {
  for (const operand& op : insn.operands)
    if (op.kind == operand::MEM || (op.kind == operand::NUMBER && !intel && !is_branch_mnemonic(insn.mnemonic)))
      return true;
  return false;
}

// 1. Prefixes that select nothing: this library names every prefix byte that the instruction did not use (REX,
//    segment, operand- and address-size, repeat, CET's notrack), LLVM leaves them out.
//    "rex.W cpuid" / "cpuid"; "notrack jmp *%rax" / "jmpq *%rax". A bnd (F2) on a branch is LLVM's repne.
//    LLVM names F2 and F3 xacquire and xrelease also on a register exchange, where they hint nothing:
//    "repz xchg %eax,%edi" / "xrelease xchgl %edi, %eax".
void drop_unused_prefixes(parsed_insn* ours, parsed_insn* theirs, bool intel) {
  // lock, fwait, xacquire and xrelease are not in this list: when this library prints one of them,
  // LLVM has to name it too.
  static const char* const IGNORABLE[] = {"cs",     "ds",     "es",     "ss",  "fs",    "gs",      "data16",
                                          "data32", "addr16", "addr32", "addr64", "rep", "repne", "notrack"};
  std::vector<std::string> mine, their;
  for (const std::string& p : ours->prefixes) mine.push_back(canonical_prefix(p));
  bool memory = has_memory_operand(*theirs, intel);
  for (const std::string& p : theirs->prefixes) {
    std::string c = canonical_prefix(p);
    if (!memory && c == "xacquire") c = "repne";
    if (!memory && c == "xrelease") c = "rep";
    their.push_back(c);
  }
  auto theirs_has = [&](const std::string& p) { return std::find(their.begin(), their.end(), p) != their.end(); };
  std::vector<std::string> kept;
  for (std::string p : mine) {
    if (p == "bnd") p = "repne";
    // A rex word or a listed one survives only when LLVM names the same word. Dropping it hides no
    // change of operands, since compare checks those separately.
    bool ignorable = p.rfind("rex", 0) == 0;
    for (const char* w : IGNORABLE) ignorable = ignorable || p == w;
    if (!ignorable || theirs_has(p)) kept.push_back(p);
  }
  // A prefix given twice is one prefix: "repnz repnz dec %edx" / "repne decl %edx".
  std::sort(kept.begin(), kept.end());
  // unique removes only neighbours, so this depends on the sort just before it.
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  // This side is stricter: a word that only LLVM shows is kept and makes the pair differ, except
  // rex64 and a repne that is not among our kept prefixes.
  std::vector<std::string> their_kept;
  for (const std::string& p : their)
    if (p != "rex64" && !(p == "repne" && !std::count(kept.begin(), kept.end(), p))) their_kept.push_back(p);
  std::sort(their_kept.begin(), their_kept.end());
  their_kept.erase(std::unique(their_kept.begin(), their_kept.end()), their_kept.end());
  // The order of prefixes is the byte order here, LLVM's own in LLVM: "repz cs lock mov" / "lock rep movl".
  std::sort(kept.begin(), kept.end());
  std::sort(their_kept.begin(), their_kept.end());
  ours->prefixes = kept;
  theirs->prefixes = their_kept;
}

// 2. Branch hints: a lone CS or DS prefix on a conditional branch shows as ",pn" or ",pt"; LLVM drops it.
//    "je,pt 0x1005" / "je 0x1005".
void drop_branch_hints(parsed_insn* ours) {
  for (const char* hint : {",pt", ",pn"}) {
    size_t at = ours->mnemonic.find(hint);
    if (at != std::string::npos) ours->mnemonic.erase(at);
  }
}

// 3. Segments that override nothing: DS is the default segment of most addresses (this library names it on
//    string sources, "%ds:(%esi)" / "(%esi)"), and in 64-bit mode CS, ES and SS are ignored, so this library
//    shows them as prefixes where LLVM puts them in the operand: "cs nopw 0x0(%rax,%rax,1)" /
//    "nopw %cs:(%rax,%rax)". Intel syntax names DS before an absolute address: "ds:0x10" / "[16]".
void drop_null_segments(parsed_insn* insn, const pair_context& c) {
  for (operand& op : insn->operands) {
    if (op.kind != operand::MEM) continue;
    if (op.reg == "ds" || (c.mode == 64 && (op.reg == "cs" || op.reg == "es" || op.reg == "ss"))) op.reg.clear();
  }
}

// 4. Register spellings: the I/O port "(%dx)" / "%dx"; the AT&T debug registers "%db7" / "%dr7"; the index
//    register of a SIB byte without index, which LLVM leaves out in Intel syntax and capstone in both:
//    "[eax+eiz*1]" / "[eax]", "0x10(%ebx,%eiz,2)" / "0x10(%ebx)".
void register_spellings(parsed_insn* insn, const pair_context& c) {
  for (operand& op : insn->operands) {
    // The port operand arrives as memory because of its parentheses. An index, displacement or
    // segment would make it something else, so all three have to be absent.
    if (op.kind == operand::MEM && op.base == "dx" && op.index.empty() && op.value == 0 && op.reg.empty()) {
      op.kind = operand::REG;
      op.reg = "dx";
    }
    if (op.kind == operand::REG && op.reg.size() >= 3 && op.reg.compare(0, 2, "db") == 0) op.reg[1] = 'r';
    // The scale is left as it was, which same_operand tolerates when there is no index. With eiz
    // gone, [eiz*1+0x10] is an absolute address, and the move of a scale-1 index into the base
    // below finds nothing to move.
    if (op.kind == operand::MEM && (op.index == "eiz" || op.index == "riz")) op.index.clear();
    if (op.kind == operand::MEM && (op.base == "eiz" || op.base == "riz")) op.base.clear();
    if (op.kind == operand::MEM && op.size == "oword") op.size = "xmmword";
    // [rcx*1+disp] is [rcx+disp].
    if (op.kind == operand::MEM && op.base.empty() && !op.index.empty() && op.scale == 1 && c.intel) {
      op.base = op.index;
      op.index.clear();
    }
  }
}

// 5. Exchange is symmetric: "xchg %eax,%edx" / "xchgl %edx, %eax".
void exchange_operand_order(parsed_insn* ours, const parsed_insn& theirs) {
  // The swap is made whenever the first registers differ, without checking that it helps. xchg
  // %eax,%edx against a pair with %ecx is swapped and still differs, because same_operand decides
  // afterwards.
  if (ours->mnemonic.rfind("xchg", 0) != 0 || ours->operands.size() != 2 || theirs.operands.size() != 2) return;
  if (ours->operands[0].kind == operand::REG && theirs.operands[0].kind == operand::REG &&
      ours->operands[0].reg != theirs.operands[0].reg)
    std::swap(ours->operands[0], ours->operands[1]);
}

// 6. Implicit operands that this library shows and LLVM does not: "xlat %ds:(%ebx)" / "xlatb";
//    "monitor %rax,%ecx,%edx" / "monitor"; Intel "shl eax,1" / "shl eax".
void drop_implicit_operands(parsed_insn* ours, parsed_insn* theirs) {
  static const char* const IMPLICIT[] = {"xlat", "monitor", "mwait", "monitorx", "mwaitx"};
  for (const char* m : IMPLICIT)
    if (ours->mnemonic == m && theirs->operands.empty()) ours->operands.clear();
  // aam and aad with the default base 10: "aam $0xa" / "aam".
  if ((ours->mnemonic == "aam" || ours->mnemonic == "aad") && theirs->operands.empty() && ours->operands.size() == 1 &&
      ours->operands[0].value == 10)
    ours->operands.clear();
  // A shift or rotate by one: the count shows in Intel syntax here and in AT&T syntax in capstone.
  static const char* const SHIFTS[] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"};
  bool shift = false;
  // The match is by prefix, so suffixed forms such as shll are covered. shld and shrd match too,
  // but drop_one acts only when one side has exactly one operand more.
  for (const char* m : SHIFTS) shift |= ours->mnemonic.rfind(m, 0) == 0;
  if (!shift) return;
  // Removes a count of 1 from the longer side, at the end in Intel order or at the front in AT&T
  // order. The operand counts are equal after one removal, so the calls that follow it do nothing.
  auto drop_one = [](parsed_insn* longer, const parsed_insn& shorter, bool last) {
    if (longer->operands.size() != shorter.operands.size() + 1) return;
    operand& count = last ? longer->operands.back() : longer->operands.front();
    if ((count.kind == operand::NUMBER || count.kind == operand::IMM) && count.value == 1)
      longer->operands.erase(last ? longer->operands.end() - 1 : longer->operands.begin());
  };
  drop_one(ours, *theirs, true);
  drop_one(theirs, *ours, true);
  drop_one(theirs, *ours, false);
}

// 7. Mnemonics spelt differently for one encoding (ours, LLVM's), and the letters that LLVM adds:
//    AT&T size suffixes ("mov %ebx,%eax" / "movl %ebx, %eax"), and in Intel syntax the size letter of string
//    instructions ("movs DWORD PTR es:[rdi],DWORD PTR ds:[rsi]" / "movsd dword ptr es:[rdi], dword ptr [rsi]")
//    and of the stack-frame instructions ("pushf" / "pushfq", "iret" / "iretd").
struct mnemonic_pair {
  const char* ours;
  const char* theirs;
};
// The table is read in one direction only, ours on the left. same_mnemonic tries each row in both
// syntaxes and both modes; the remarks only say where a row arises.
constexpr mnemonic_pair MNEMONIC_ALIASES[] = {
    {"movsxd", "movslq"},     // 63 without REX.W
    {"fcomip", "fcompi"},     // DF F0+i
    {"fucomip", "fucompi"},   // DF E8+i
    {"sysretd", "sysret"},    // Intel syntax, 0F 07 in 64-bit mode
    {"sysexitd", "sysexit"},  // Intel syntax, 0F 35 in 64-bit mode
    {"xlat", "xlatb"},        // D7
    {"pushfw", "pushf"},      // Intel syntax, 66 9C
    {"popfw", "popf"},        // Intel syntax, 66 9D
    {"retfw", "retf"},        // Intel syntax, 66 CB
    {"pushw", "push"},        // Intel syntax, 66 68: the size keyword is LLVM's "push" operand size
    {"enterw", "enter"},      // 66 C8
    {"ptwrited", "ptwrite"},  // Intel syntax, F3 0F AE /4 without REX.W
    {"xstore", "xstorerng"},  // 0F A7 C0
    {"insq", "insl"},         // REX.W 6D: ins has no 64-bit form
    {"iretw", "iret"},        // Intel syntax, 66 CF
};

// The names may be equal, an alias, or differ by one size letter at the end. The letter is looked
// for on one side at a time, so mov and movl agree, while movw and movl do not.
bool same_mnemonic(const std::string& ours, const std::string& theirs, bool intel) {
  if (ours == theirs) return true;
  // Intel's indirect far branches: "jmp FWORD PTR [r13-0x1d]" / "ljmp [r13 - 29]".
  if (intel && (ours == "call" || ours == "jmp") && theirs == "l" + ours) return true;
  for (const mnemonic_pair& p : MNEMONIC_ALIASES)
    if (ours == p.ours && theirs == p.theirs) return true;
  // The address size of a loop shows as a suffix here: "loopl 0xff8" / "addr32 loop -0xb"; so does the operand
  // size of a 16-bit branch, which capstone leaves out: "jmpw 0x26ae" / "jmp 0x26ae".
  bool branch = ours.rfind("loop", 0) == 0 || ours.rfind("jmp", 0) == 0 || ours.rfind("call", 0) == 0 ||
                ours.rfind("ret", 0) == 0;
  if (!intel && branch && ours.size() == theirs.size() + 1 && ours.compare(0, theirs.size(), theirs) == 0)
    return std::strchr("wlq", ours.back()) != nullptr;
  if (theirs.size() != ours.size() + 1 || theirs.compare(0, ours.size(), ours) != 0) return false;
  char letter = theirs.back();
  if (!intel) return std::strchr("bwlq", letter) != nullptr;
  // In Intel syntax a suffix is accepted on these names alone. movs against movsd passes with the
  // letter d; another name with an extra letter counts as a different mnemonic unless the alias
  // table has the pair.
  static const char* const INTEL_SIZED[] = {"movs", "cmps", "scas", "stos", "lods", "ins",  "outs", "pushf",
                                            "popf", "iret", "pusha", "popa", "lgdt", "lidt", "sgdt", "sidt"};
  for (const char* m : INTEL_SIZED)
    if (ours == m) return std::strchr("bwdlq", letter) != nullptr;
  return false;
}

// why holds the kind of difference and our mnemonic. judge hands it on as the key under which
// disputes are counted, so equal causes gather under one entry.
struct verdict {
  bool same;
  std::string why;
};

// 10. Intel's direct far pointer is one operand here and two in LLVM, whose mnemonic says far:
//     "call 0x7616:0x2f736360" / "lcall 30230, 796091232".
void far_pointer_operands(parsed_insn* ours, const parsed_insn& theirs, const pair_context& c) {
  if (!c.intel || ours->operands.size() != 1 || theirs.operands.size() != 2) return;
  operand& op = ours->operands[0];
  if (op.kind != operand::REG) return;
  size_t colon = op.reg.find(':');
  if (colon == std::string::npos) return;
  operand segment, offset;
  // Both halves are parsed into new operands first, so a failure leaves our side untouched.
  // 0x7616:0x2f736360 becomes 30230 and 796091232, and call becomes lcall to match.
  if (!parse_number(op.reg.substr(0, colon), &segment.value) || !parse_number(op.reg.substr(colon + 1), &offset.value))
    return;
  segment.kind = offset.kind = operand::NUMBER;
  ours->operands = {segment, offset};
  ours->mnemonic = "l" + ours->mnemonic;
}

// 8. An fwait before a no-wait x87 form is the waiting form: "finit" / "wait; fninit".
void join_wait_forms(parsed_insn* theirs) {
  // The wait has to be the last prefix, the one directly before the instruction. That position is
  // known only until drop_unused_prefixes sorts the list, so compare calls this step earlier.
  if (theirs->prefixes.empty() || !canonical_wait(theirs->prefixes.back())) return;
  if (theirs->mnemonic.rfind("fn", 0) != 0) return;
  theirs->prefixes.pop_back();
  theirs->mnemonic.erase(1, 1);
}

// 9. The REX.W forms of pcmpestri and pcmpestrm (lengths in rax and rdx) carry a q here only:
//    "pcmpestriq $0x71,%xmm2,%xmm10" / "pcmpestri $0x71, %xmm2, %xmm10".
void explicit_length_compares(parsed_insn* ours) {
  if (ours->mnemonic.size() > 2 && (contains(ours->mnemonic, "pcmpestri") || contains(ours->mnemonic, "pcmpestrm")) &&
      ours->mnemonic.back() == 'q')
    ours->mnemonic.pop_back();
}

// 11. The carry-less multiply selectors: "pclmulhqlqdq 0x2f(%edx),%xmm7" / "pclmulqdq $0x1, 0x2f(%edx), %xmm7".
void carry_less_selector(parsed_insn* ours, const pair_context& c) {
  struct selector {
    const char* name;
    uint64_t value;
  };
  static constexpr selector SELECTORS[] = {{"lql", 0x00}, {"hql", 0x01}, {"lqh", 0x10}, {"hqh", 0x11}};
  for (const char* base : {"pclmul", "vpclmul"}) {
    std::string m = ours->mnemonic;
    // A selector name has six letters after the base, three for the selector and then qdq: pclmul,
    // hql, qdq. The plain pclmulqdq has three and is left as it is.
    if (m.rfind(base, 0) != 0 || m.size() != std::strlen(base) + 6) continue;
    for (const selector& s : SELECTORS) {
      if (m.compare(std::strlen(base), 3, s.name) != 0) continue;
      ours->mnemonic = std::string(base) + "qdq";
      operand imm;
      // The new operand has to look as the parser would have made it: a bare NUMBER at the end in
      // Intel syntax, an IMM in front in AT&T syntax.
      imm.kind = c.intel ? operand::NUMBER : operand::IMM;
      imm.value = s.value;
      if (c.intel) ours->operands.push_back(imm);
      else ours->operands.insert(ours->operands.begin(), imm);
    }
  }
}

// 12. The rounding control of Intel's vcvtsi2ss-style conversions follows the general register here and
//     precedes it in LLVM: "vcvtusi2sd xmm24,xmm24,rdi,{rz-sae}" / "vcvtusi2sd xmm24, xmm24, {rz-sae}, rdi".
void rounding_position(parsed_insn* insn) {
  // Such an operand has nothing but its decoration, since take_decorations emptied the rest.
  // stable_partition moves it behind the others without changing their order, and compare does
  // this to both sides.
  auto rounding = [](const operand& o) { return o.reg.empty() && o.text.empty() && contains(o.decoration, "sae"); };
  std::stable_partition(insn->operands.begin(), insn->operands.end(), [&](const operand& o) { return !rounding(o); });
}

// 13. LLVM 14 spells invlpgb with a stray brace: "invlpgb" / "invlpgb}".
void stray_brace(parsed_insn* theirs) {
  if (theirs->mnemonic == "invlpgb}") theirs->mnemonic = "invlpgb";
}

// Works on copies, so the caller's parse keeps its prefixes and operands for the known classes.
// The order of steps counts: the wait form is joined while LLVM's prefixes are unsorted, far
// pointers are split before operands are counted, and null segments are cleared before
// register_spellings looks for a port operand without a segment.
verdict compare(parsed_insn a, parsed_insn b, const pair_context& c) {
  stray_brace(&b);
  carry_less_selector(&a, c);
  if (c.intel) {
    rounding_position(&a);
    rounding_position(&b);
  }
  join_wait_forms(&b);
  explicit_length_compares(&a);
  far_pointer_operands(&a, b, c);
  drop_unused_prefixes(&a, &b, c.intel);
  drop_branch_hints(&a);
  drop_null_segments(&a, c);
  drop_null_segments(&b, c);
  register_spellings(&a, c);
  register_spellings(&b, c);
  exchange_operand_order(&a, b);
  drop_implicit_operands(&a, &b);
  // The first difference found gives the key, so a pair that differs in mnemonic and operands is
  // counted under its mnemonic.
  if (!same_mnemonic(a.mnemonic, b.mnemonic, c.intel)) return {false, "mnemonic " + a.mnemonic + "/" + b.mnemonic};
  if (a.operands.size() != b.operands.size()) return {false, "operand count " + a.mnemonic};
  for (size_t i = 0; i < a.operands.size(); ++i)
    if (!same_operand(a.operands[i], b.operands[i])) return {false, "operand " + a.mnemonic};
  if (a.prefixes != b.prefixes) return {false, "prefixes " + a.mnemonic};
  return {true, ""};
}

// LLVM's C interface and llvm-mc print a branch target as the displacement; ours is the absolute target.
void absolutise_branch(parsed_insn* theirs, uint64_t address, size_t length, int mode) {
  // Takes the single direct operand of a near branch. For 3e 74 02 at 0x1000 the length is 3 and
  // LLVM's number 2, so the target is 0x1000 + 3 + 2 = 0x1005. An indirect operand such as *0x10
  // is an address in memory and stays.
  if (theirs->operands.size() != 1 || !is_branch_mnemonic(theirs->mnemonic)) return;
  operand& op = theirs->operands[0];
  if ((op.kind != operand::NUMBER && op.kind != operand::IMM) || op.indirect) return;
  uint64_t target = address + length + op.value;
  // Outside 64-bit mode the address wraps at 32 bits and is stored sign-extended. same_number
  // accepts that next to a zero-extended value, such as 0xfffffff0 against 0xfffffffffffffff0.
  if (mode != 64) target = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(target)));
  op.kind = operand::NUMBER;
  op.value = target;
}

// ---------------------------------------------------------------------------------------------------------------
// Known difference classes: encodings that the two disassemblers decode differently on purpose. Each has its
// example (bytes: ours / LLVM's).

struct instruction_pair {
  // check copies up to 16 bytes here, the llvm-mc path just the instruction itself. An index
  // behind the prefixes can therefore lie past the end.
  std::vector<uint8_t> bytes;  // at least the instruction
  int mode;
  bool intel;
  int our_length;
  std::string ours;
  size_t their_length;  // 0: LLVM rejects it
  std::string theirs;
  // a is parsed from ours, b from theirs, both before the known classes run. They are not
  // normalised, apart from the branch target that absolutise_branch writes into b.
  parsed_insn a, b;
  std::string w_clear_mnemonic;  // LLVM's mnemonic for the same bytes with EVEX.W clear, when it rejects them
};

bool mnemonic_starts(const parsed_insn& p, const char* prefix) { return p.mnemonic.rfind(prefix, 0) == 0; }
bool mnemonic_in(const parsed_insn& p, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (p.mnemonic == n) return true;
  return false;
}

// The bytes after the prefixes: legacy prefixes and REX.
size_t prefix_count(const instruction_pair& p) {
  // REX counts only in 64-bit mode; outside it 40 to 4f are inc and dec. The result is the index
  // of the first opcode byte and equals the size if all bytes are prefixes.
  size_t i = 0;
  while (i < p.bytes.size()) {
    uint8_t b = p.bytes[i];
    bool legacy = b == 0x66 || b == 0x67 || b == 0xf0 || b == 0xf2 || b == 0xf3 || b == 0x2e || b == 0x36 ||
                  b == 0x3e || b == 0x26 || b == 0x64 || b == 0x65;
    bool rex = p.mode == 64 && (b & 0xf0) == 0x40;
    if (!legacy && !rex) break;
    ++i;
  }
  return i;
}

// The fields of an EVEX prefix at the start of the instruction (after legacy prefixes), if there is one.
struct evex_fields {
  bool present = false;
  int z = 0, ll = 0, b = 0, aaa = 0, mod = 0, map = 0, pp = 0, w = 0, opcode = 0;
};

evex_fields evex_of(const instruction_pair& p) {
  evex_fields e;
  size_t at = prefix_count(p);
  if (at + 5 >= p.bytes.size() || p.bytes[at] != 0x62) return e;
  // Outside 64-bit mode 62 is BOUND, whose second operand must be memory. Both top bits of the
  // next byte set would name a register there, and that form is EVEX.
  if (p.mode != 64 && (p.bytes[at + 1] >> 6) != 3) return e;  // BOUND
  e.present = true;
  e.map = p.bytes[at + 1] & 7;
  e.w = p.bytes[at + 2] >> 7;
  e.pp = p.bytes[at + 2] & 3;
  // The third payload byte is z, L'L, b, V' and aaa from the top bit down. In 62 f3 bd da 1f 42 it
  // is da, binary 11011010: z 1, L'L 2, b 1, V' 1, aaa 2. The two bytes before it give map 3, W 1
  // and pp 1.
  uint8_t p2 = p.bytes[at + 3];
  e.z = p2 >> 7;
  e.ll = (p2 >> 5) & 3;
  e.b = (p2 >> 4) & 1;
  e.aaa = p2 & 7;
  e.opcode = p.bytes[at + 4];
  e.mod = p.bytes[at + 5] >> 6;
  return e;
}

// Judges by the spelling of LLVM's mnemonic alone, and names outside half precision can end in the
// same letters, as push ends in sh. The class that uses it therefore also requires (bad) in our
// text.
bool llvm_half_precision(const parsed_insn& b) {
  const std::string& m = b.mnemonic;
  auto ends = [&](const char* t) { return m.size() > std::strlen(t) && m.compare(m.size() - std::strlen(t), std::string::npos, t) == 0; };
  return ends("ph") || ends("sh") || contains(m, "ph2") || contains(m, "2ph") || contains(m, "sh2") ||
         contains(m, "2sh") || contains(m, "phx") || contains(m, "phy") || contains(m, "phz") || m == "vmovw";
}

// matches is a plain function pointer, so the lambdas capture nothing and see only the pair. It
// runs after a comparison has failed, and what it accepts is no longer a dispute: a test that is
// too wide would hide real differences.
struct known_class {
  const char* name;
  const char* example;
  bool (*matches)(const instruction_pair&);
};

// judge takes the first row that matches, so the order decides the class in which a pair is
// counted. 62 c1 75 f4 ed e5 has both EVEX.b and a mask: it meets the EVEX.b row first and does
// not reach the general masking row below it.
const known_class KNOWN_CLASSES[] = {
    {"control- and debug-register moves with a memory-form ModRM byte: the manuals say that mod is ignored; "
     "LLVM rejects the encoding",
     "0f 22 2a: mov %edx,%cr5 / invalid",
     [](const instruction_pair& p) {
       // The mask fc accepts 0f 20 to 0f 23. In 0f 22 2a the ModRM byte has mod 0, reg 5 and rm 2,
       // which give cr5 and edx when mod is ignored.
       size_t at = prefix_count(p);
       return p.their_length == 0 && at + 2 < p.bytes.size() && p.bytes[at] == 0x0f &&
              (p.bytes[at + 1] & 0xfc) == 0x20 && (p.bytes[at + 2] >> 6) != 3;
     }},
    {"MPX bound-register instructions, which LLVM 14 no longer decodes",
     "0f 1a 00: bndldx (%rax),%bnd0 / invalid",
     [](const instruction_pair& p) { return p.their_length == 0 && mnemonic_starts(p.a, "bnd"); }},
    {"a REX prefix followed by another prefix: the REX byte is ignored and shows alone here; LLVM leaves it out "
     "and shows what follows",
     "48 f2 0f 58 c1: rex.W / repne",
     [](const instruction_pair& p) {
       // Our text is prefixes only, and the last byte consumed is a REX. For 48 f2 0f 58 c1 our
       // length is 1 and byte 0 is 48.
       return p.mode == 64 && p.a.mnemonic.empty() && !p.a.prefixes.empty() && p.a.prefixes.back().rfind("rex", 0) == 0 &&
              p.our_length >= 1 && (p.bytes[p.our_length - 1] & 0xf0) == 0x40;
     }},
    {"66, F2 or F3 ahead of a REX prefix on an opcode without a form for that prefix: the prefix belongs to the "
     "opcode and makes it undefined here; LLVM takes the opcode's plain form",
     "66 4e 0f 3a cc 41 b7 67: (bad) / sha1rnds4 $0x67, -0x49(%rcx), %xmm8",
     [](const instruction_pair& p) {
       size_t n = prefix_count(p);
       // The REX must stand directly before the opcode, and a 66, F2 or F3 is searched among the
       // bytes ahead of it, which is why the loop stops one short of n. In 66 4e 0f 3a cc, n is 2,
       // byte 1 is the REX and byte 0 the 66.
       bool mandatory = false, rex_last = n > 0 && p.mode == 64 && (p.bytes[n - 1] & 0xf0) == 0x40;
       for (size_t i = 0; i + 1 < n; ++i) mandatory |= p.bytes[i] == 0x66 || p.bytes[i] == 0xf2 || p.bytes[i] == 0xf3;
       return (contains(p.ours, "(bad)") || p.a.mnemonic != p.b.mnemonic) && mandatory && rex_last &&
              n < p.bytes.size() && p.bytes[n] == 0x0f && p.their_length != 0;
     }},
    {"EVEX masking on an instruction that takes no mask: shown here, rejected by LLVM",
     "62 d2 2d 22 dc 6c d4 98: vaesenc -0xd00(%r12,%rdx,8),%ymm26,%ymm5{%k2} / invalid",
     [](const instruction_pair& p) {
       // The text test looks for {%k and so sees AT&T masks only. In Intel syntax the general
       // masking row further down can catch these pairs through aaa.
       return p.their_length == 0 && p.bytes[prefix_count(p)] == 0x62 && contains(p.ours, "{%k") &&
              mnemonic_in(p.a, {"vaesenc", "vaesenclast", "vaesdec", "vaesdeclast", "vpsadbw", "vpclmulqdq",
                                "vmovntdq", "vmovntdqa", "vmovntps", "vmovntpd", "vpmovm2b", "vpmovm2w", "vpmovm2d",
                                "vpmovm2q", "vpbroadcastmb2q", "vpbroadcastmw2d", "vp2intersectd",
                                "vp2intersectq"});
     }},
    {"66 on a near branch in 64-bit mode: AMD64 (this library's default) takes a 16-bit displacement, LLVM "
     "the 32-bit one of Intel64",
     "66 0f 85 xx xx: jne with a 16-bit target / jne with a 32-bit displacement",
     [](const instruction_pair& p) {
       // The lengths differ, 5 bytes here and 7 in LLVM for 66 0f 85, so such a pair arrives with
       // a length key and its operands were not compared.
       bool data16 = false;
       for (size_t i = 0; i < prefix_count(p); ++i) data16 |= p.bytes[i] == 0x66;
       return p.mode == 64 && data16 && is_branch_mnemonic(p.a.mnemonic) && p.their_length != 0;
     }},
    {"the general register of pextrb/w, pinsrb/w, extractps, pmovmskb and movmskps/pd with REX.W: the 64-bit "
     "register here (the operand size), the 32-bit one in LLVM",
     "48 0f d7 eb: pmovmskb %mm3,%rbp / pmovmskb %mm3, %ebp",
     [](const instruction_pair& p) {
       return mnemonic_in(p.a, {"pextrw", "pmovmskb", "movmskps", "movmskpd", "pinsrw", "vpextrw", "vpmovmskb",
                                "vmovmskps", "vmovmskpd", "vpinsrw", "pinsrb", "pextrb", "extractps", "vpinsrb",
                                "vpextrb", "vextractps"}) &&
              p.a.mnemonic == p.b.mnemonic;
     }},
    {"the source register of lar and lsl: at the operand size here, 16-bit in LLVM",
     "4e 0f 02 dd: lar %rbp,%r11 / larq %bp, %r11",
     [](const instruction_pair& p) { return mnemonic_in(p.a, {"lar", "lsl"}) && p.their_length != 0; }},
    {"90 with 66 or with a REX prefix that names no register (REX.R, REX.X, REX.W with others): an exchange of "
     "the accumulator with itself here, nop in LLVM",
     "66 90: xchg %ax,%ax / nop; 44 90: rex.R xchg %eax,%eax / nop",
     [](const instruction_pair& p) { return mnemonic_starts(p.a, "xchg") && p.b.mnemonic == "nop"; }},
    {"the register in the immediate's high bits (VEX is4) outside 64-bit mode: bit 7 is ignored here, LLVM "
     "counts it (%ymm8 in 32-bit code)",
     "c4 c3 dd 6c ff 81: vfmsubps %ymm7,%ymm0,%ymm4,%ymm7 / vfmsubps %ymm7, %ymm8, %ymm4, %ymm7",
     [](const instruction_pair& p) {
       // The immediate 81 of the example shows the effect: its high four bits are 8, so LLVM names
       // ymm8; with bit 7 ignored they are 0, so ymm0 appears here.
       size_t n = prefix_count(p);
       if (p.mode != 32 || p.their_length == 0 || n >= p.bytes.size() || (p.bytes[n] != 0xc4 && p.bytes[n] != 0x8f))
         return false;
       for (const operand& op : p.b.operands) {
         const std::string& r = op.reg;
         if (op.kind == operand::REG && r.size() >= 4 && r.compare(1, 2, "mm") == 0 && std::atoi(r.c_str() + 3) >= 8)
           return true;
       }
       return false;
     }},
    {"EVEX.b on the register form of an instruction without rounding control or exception suppression: "
     "shown here (the vector is 512 bits), rejected by LLVM",
     "62 c1 75 f4 ed e5: vpaddsw %zmm13,%zmm17,%zmm20{%k4}{z} / invalid",
     [](const instruction_pair& p) {
       evex_fields e = evex_of(p);
       return e.present && p.their_length == 0 && e.mod == 3 && e.b && !contains(p.ours, "(bad)");
     }},
    {"EVEX masking on an instruction that takes no mask, or zeroing where the destination is a mask register or "
     "memory: shown here, rejected by LLVM",
     "62 f3 bd da 1f 42 23 2d: vpcmpq $0x2d,0x118(%edx){1to8},%zmm0,%k0{%k2}{z} / invalid",
     [](const instruction_pair& p) {
       evex_fields e = evex_of(p);
       return e.present && p.their_length == 0 && (e.aaa != 0 || e.z) && !contains(p.ours, "(bad)");
     }},
    {"EVEX.L'L = 3 without rounding control, which the manuals reserve: undefined here, a 512-bit vector in LLVM",
     "62 b1 0c 65 5c d0: (bad) / vsubps %zmm16, %zmm30, %zmm2 {%k5}",
     [](const instruction_pair& p) {
       // mod 3 with b set is excepted, because L'L then holds the rounding mode and 3 is a valid
       // one. In 62 b1 0c 65 5c d0 the byte 65 gives L'L 3 with b 0, so it is a vector length and
       // reserved.
       evex_fields e = evex_of(p);
       return e.present && contains(p.ours, "(bad)") && p.their_length != 0 && e.ll == 3 && !(e.mod == 3 && e.b);
     }},
    {"EVEX zeroing without a mask register, which the manuals make undefined: (bad) here, {%k0} {z} in LLVM",
     "62 31 f5 c8 e9 be 43 a9 d6: (bad) / vpsubsw -0x592956bd(%rsi), %zmm1, %zmm15 {%k0} {z}",
     [](const instruction_pair& p) {
       evex_fields e = evex_of(p);
       return e.present && contains(p.ours, "(bad)") && p.their_length != 0 && e.z && e.aaa == 0;
     }},
    {"AVX512-FP16 (EVEX maps 5 and 6 and its map-3 forms), which LLVM 14 knows and these tables do not carry",
     "62 d3 1c 28 57 d7 98: (bad) / vreducesh $0x98, %xmm7, %xmm4, %xmm2",
     [](const instruction_pair& p) { return contains(p.ours, "(bad)") && llvm_half_precision(p.b); }},
    {"a mask-register destination with EVEX.R or R' set: a bad operand here, the bits are ignored by LLVM",
     "62 c2 6d 4b 27 f8: vptestmd %zmm8,%zmm2,(bad){%k3} / vptestmd %zmm8, %zmm2, %k7 {%k3}",
     [](const instruction_pair& p) {
       evex_fields e = evex_of(p);
       // theirs is still LLVM's raw text, so a mask register that is the first Intel operand can
       // follow a tab. The first pattern is the AT&T spelling, the other two are for Intel syntax.
       return e.present && contains(p.ours, "(bad)") && p.their_length != 0 &&
              (contains(p.theirs, ", %k") || contains(p.theirs, "\tk") || contains(p.theirs, " k"));
     }},
    {"66 with REX.W: REX.W sets the operand size (64 bits); LLVM's Intel size keyword follows the 66",
     "66 48 0f bd 8a ..: bsr rcx,QWORD PTR [rdx-0x3a7dc07c] / bsr rcx, word ptr [rdx - 981319804]",
     [](const instruction_pair& p) {
       bool data16 = false, rex_w = false;
       for (size_t i = 0; i < prefix_count(p); ++i) {
         data16 |= p.bytes[i] == 0x66;
         rex_w |= p.mode == 64 && (p.bytes[i] & 0xf8) == 0x48;
       }
       // The blank in front of word keeps dword ptr and qword ptr from matching.
       return p.intel && data16 && rex_w && contains(lower_collapsed(p.ours), "qword") && contains(p.theirs, " word ptr");
     }},
    {"the Intel size keyword of a memory operand where the manuals give this library's size: rstorssp and "
     "clrssbsy (m64), bound (a pair), a broadcast of gf2p8affine (m64bcst)",
     "f3 0f 01 6f 48: rstorssp QWORD PTR [rdi+0x48] / rstorssp dword ptr [rdi + 72]",
     [](const instruction_pair& p) {
       return p.intel && p.a.mnemonic == p.b.mnemonic &&
              mnemonic_in(p.a, {"rstorssp", "clrssbsy", "bound", "vgf2p8affineqb", "vgf2p8affineinvqb"});
     }},
    {"VEX.W outside 64-bit mode where it would select a 64-bit general operand: ignored here, LLVM takes the "
     "64-bit form",
     "c4 c3 e1 22 6b 77 7d: vpinsrd $0x7d,0x77(%ebx),%xmm3,%xmm5 / vpinsrq $0x7d, 0x77(%ebx), %xmm3, %xmm5",
     [](const instruction_pair& p) {
       return p.mode != 64 && p.a.mnemonic.size() == p.b.mnemonic.size() && p.a.mnemonic.back() == 'd' &&
              p.b.mnemonic.back() == 'q' && p.a.mnemonic.compare(0, p.a.mnemonic.size() - 1, p.b.mnemonic, 0,
                                                                 p.b.mnemonic.size() - 1) == 0;
     }},
    {"extrq with ModRM.reg other than 0, which AMD's manual does not define: undefined here, LLVM ignores reg",
     "66 0f 78 d8 2c ee: (bad) / extrq $0xee, $0x2c, %xmm0",
     [](const instruction_pair& p) { return p.b.mnemonic == "extrq" && contains(p.ours, "(bad)"); }},
    {"the Intel size keyword of a gather's vector-indexed memory: the element size here, the vector in LLVM",
     "c4 82 59 90 2c 00: vpgatherdd xmm5,DWORD PTR [r8+xmm8*1],xmm4 / vpgatherdd xmm5, xmmword ptr [r8 + xmm8], xmm4",
     [](const instruction_pair& p) {
       return p.intel && p.a.mnemonic == p.b.mnemonic && (contains(p.a.mnemonic, "gather") || contains(p.a.mnemonic, "scatter"));
     }},
    {"EVEX.W in 32-bit mode on instructions that it splits into 32- and 64-bit element forms: LLVM 14 ignores "
     "it there",
     "62 f1 fe 48 7f 6a 03: vmovdqu64 %zmm5,0xc0(%edx) / vmovdqu32 %zmm5, 0xc0(%edx)",
     [](const instruction_pair& p) {
       evex_fields e = evex_of(p);
       return p.mode != 64 && e.present && e.w && p.their_length != 0 && p.a.mnemonic != p.b.mnemonic;
     }},
    {"EVEX.V' clear on an instruction without a VEX.vvvv operand: the bit is unused here, LLVM rejects the "
     "encoding",
     "62 c1 7d 50 7b 40 8e: vcvtps2qq -0x1c8(%r8){1to8},%zmm16 / invalid",
     [](const instruction_pair& p) {
       // V' is bit 3 of the third payload byte and is stored inverted. In 62 c1 7d 50 that byte is
       // 50, so the bit is clear.
       evex_fields e = evex_of(p);
       size_t at = prefix_count(p);
       return e.present && p.their_length == 0 && !(p.bytes[at + 3] & 8) && !contains(p.ours, "(bad)");
     }},
    {"a REX prefix before a VEX prefix, which the manuals make undefined: printed as a prefix here, rejected by "
     "LLVM",
     "4d c5 89 d8 07: rex.WRB vpsubusb (%rdi),%xmm14,%xmm0 / invalid",
     [](const instruction_pair& p) {
       size_t n = prefix_count(p);
       return p.mode == 64 && p.their_length == 0 && n > 0 && (p.bytes[n - 1] & 0xf0) == 0x40 && n < p.bytes.size() &&
              (p.bytes[n] == 0xc4 || p.bytes[n] == 0xc5 || p.bytes[n] == 0x62 || p.bytes[n] == 0x8f);
     }},
    {"several segment prefixes in 64-bit mode: an FS or GS among them overrides here, LLVM names the last",
     "64 36 ff ab ..: fs ljmp *%fs:-0x2ef31b22(%rbx) / ljmpl *%ss:-0x2ef31b22(%rbx)",
     [](const instruction_pair& p) {
       int segments = 0;
       for (size_t i = 0; i < prefix_count(p); ++i) {
         uint8_t b = p.bytes[i];
         segments += b == 0x26 || b == 0x2e || b == 0x36 || b == 0x3e || b == 0x64 || b == 0x65;
       }
       return p.mode == 64 && segments > 1;
     }},
    {"the 8087 and 80287 x87 forms (feni, fdisi, fsetpm, frstpm), which LLVM does not decode",
     "db e0: fneni(8087 only) / invalid",
     [](const instruction_pair& p) { return contains(p.ours, "8087 only") || contains(p.ours, "287 only"); }},
    {"AVX2 gathers and tile instructions whose registers must differ and do not: marked /(bad) here (the manuals "
     "make them undefined), accepted by LLVM",
     "c4 c2 45 92 24 23: vgatherdps %ymm7,(%ebx,%ymm4,1)/(bad),%ymm4/(bad) / vgatherdps %ymm7, (%ebx,%ymm4), %ymm4",
     [](const instruction_pair& p) { return contains(p.ours, "/(bad)") && p.their_length != 0; }},
    {"swapgs outside 64-bit mode, which the manuals make undefined: rejected here, decoded by LLVM",
     "0f 01 f8: (bad) / swapgs",
     [](const instruction_pair& p) { return p.mode != 64 && p.b.mnemonic == "swapgs"; }},
    {"EVEX.R' or V' clear outside 64-bit mode: taken as set here (there are only eight registers), rejected by "
     "LLVM",
     "62 c3 8d 08 0f 86 ..: vpalignr $0x31,0x38d83f76(%esi),%xmm6,%xmm0 / invalid",
     [](const instruction_pair& p) {
       // Bit 4 of the first payload byte is R' and bit 3 of the third is V'; a clear bit would
       // select registers 16 to 31. In 62 c3 8d 08 the c3 has bit 4 clear, which is enough.
       evex_fields e = evex_of(p);
       size_t at = prefix_count(p);
       return p.mode != 64 && e.present && p.their_length == 0 &&
              (!(p.bytes[at + 1] & 0x10) || !(p.bytes[at + 3] & 8));
     }},
    {"EVEX.R' clear where ModRM.reg names a general register: unused here (sixteen registers), rejected by LLVM",
     "62 41 fe 48 78 67 0e: vcvttss2usi 0x38(%r15),%r12 / invalid",
     [](const instruction_pair& p) {
       evex_fields e = evex_of(p);
       if (!e.present || p.their_length != 0 || (p.bytes[prefix_count(p) + 1] & 0x10)) return false;
       for (const operand& op : p.a.operands)
         if (op.kind == operand::REG && (op.reg[0] == 'r' || op.reg[0] == 'e')) return true;
       return false;
     }},
    {"the AMX tile configuration with a REX.B-extended base register: LLVM 14 rejects it",
     "c4 c2 79 49 5d 7a: sttilecfg 0x7a(%r13) / invalid",
     [](const instruction_pair& p) { return mnemonic_in(p.a, {"ldtilecfg", "sttilecfg"}) && p.their_length == 0; }},
    {"the hint-NOP space of the manuals (0F 18 outside its prefetches, 0F 19 to 0F 1F, register forms "
     "included) and the reserved prefetch forms 0F 0D /2-/7: nop and prefetch here, undefined in LLVM 14 and "
     "capstone 4",
     "0f 1a c0: nop %eax / invalid",
     [](const instruction_pair& p) {
       size_t at = prefix_count(p);
       if (p.their_length != 0 || at + 1 >= p.bytes.size() || p.bytes[at] != 0x0f) return false;
       // 0f 18 to 0f 1f count only if this library prints a nop, so the real prefetches under 0f
       // 18 stay outside.
       uint8_t op = p.bytes[at + 1];
       return (op >= 0x18 && op <= 0x1f && mnemonic_starts(p.a, "nop")) || (op == 0x0d && p.a.mnemonic == "prefetch");
     }},
    {"ud0 with its ModRM byte, as the manuals give it: rejected by LLVM 14, decoded without one by capstone 4",
     "0f ff c0: ud0 %eax,%eax / invalid",
     [](const instruction_pair& p) { return p.a.mnemonic == "ud0" && p.their_length == 0; }},
    {"LOCK on an instruction that cannot be locked (the processor raises #UD): a prefix here, LLVM shows the "
     "lock alone and rejects the rest",
     "f0 f1: lock int1 / lock",
     [](const instruction_pair& p) {
       return !p.a.prefixes.empty() && std::count(p.a.prefixes.begin(), p.a.prefixes.end(), "lock") &&
              p.their_length == 0;
     }},
    {"66 on leave: the 16-bit leave (leavew) here, LLVM does not show the size",
     "66 c9: leavew / leave",
     [](const instruction_pair& p) { return p.a.mnemonic == "leavew" && p.b.mnemonic == "leave"; }},
    {"67 and REX ahead of 0F AE: LLVM 14 (and capstone 4) take the 67 for the 66 that selects clflushopt and "
     "tpause",
     "67 48 0f ae 3a: rex.W clflush (%edx) / clflushopt (%edx)",
     [](const instruction_pair& p) {
       size_t n = prefix_count(p);
       bool addr = false, rex = false;
       for (size_t i = 0; i < n; ++i) {
         addr |= p.bytes[i] == 0x67;
         rex |= p.mode == 64 && (p.bytes[i] & 0xf0) == 0x40;
       }
       return addr && rex && n + 1 < p.bytes.size() && p.bytes[n] == 0x0f && p.bytes[n + 1] == 0xae &&
              p.a.mnemonic != p.b.mnemonic;
     }},
    {"66 on the x87 environment instructions (fldenv, fnstenv, frstor, fnsave): the 16-bit form's letter here, "
     "none in LLVM",
     "66 dd 27: frstors (%edi) / frstor (%edi)",
     [](const instruction_pair& p) {
       // Our name is LLVM's plus one letter. same_mnemonic refuses such a pair, because it accepts
       // a longer name on our side for branches only.
       return p.b.mnemonic.size() + 1 == p.a.mnemonic.size() && p.a.mnemonic.compare(0, p.b.mnemonic.size(), p.b.mnemonic) == 0 &&
              mnemonic_in(p.b, {"fldenv", "fnstenv", "fstenv", "frstor", "fnsave", "fsave"});
     }},
    {"HLE hints where they hint nothing: F2 or F3 with LOCK on an instruction that cannot be locked shows as "
     "repnz or repz here, LLVM names it xacquire or xrelease; a hint that another prefix (a segment, a REX) "
     "separates from the opcode is xacquire or xrelease here, repne or rep in LLVM; and of both F2 and F3 on "
     "xchg, LLVM names only the last",
     "f3 f0 2a 59 a4: repz lock sub -0x5c(%rcx),%bl / xrelease lock subb -0x5c(%rcx), %bl",
     [](const instruction_pair& p) {
       auto has = [](const parsed_insn& i, const char* w) {
         return std::find(i.prefixes.begin(), i.prefixes.end(), w) != i.prefixes.end();
       };
       // These are the prefixes as parsed, so a word that drop_unused_prefixes rewrites in its own
       // copy still counts as a difference here.
       bool acquire_differs = has(p.a, "xacquire") != has(p.b, "xacquire");
       bool release_differs = has(p.a, "xrelease") != has(p.b, "xrelease");
       return p.a.mnemonic.size() && (acquire_differs || release_differs) && p.their_length != 0;
     }},
    {"EVEX.W set on an instruction that ignores it (WIG in the manuals): decoded here, rejected by LLVM 14 and "
     "capstone 4, which take the same bytes with W clear",
     "62 f3 85 08 0f 0f 79: vpalignr $0x79,(%rdi),%xmm15,%xmm1 / invalid (W clear: vpalignr)",
     [](const instruction_pair& p) {
       // Without an EVEX prefix w is 0. The llvm-mc path does not call probe_w_clear, so
       // w_clear_mnemonic stays empty there and cannot equal our mnemonic, which must not be
       // empty.
       return p.their_length == 0 && evex_of(p).w && !p.a.mnemonic.empty() && p.a.mnemonic == p.w_clear_mnemonic;
     }},
    {"the mask-register pair of vp2intersect: the register that ModRM.reg names here, the even one of the pair "
     "in LLVM",
     "62 d2 bf 10 68 b9 ..: vp2intersectq ..,%k7 / vp2intersectq .., %k6",
     [](const instruction_pair& p) { return mnemonic_starts(p.a, "vp2intersect") && p.a.mnemonic == p.b.mnemonic; }},
    {"66, 67 or a segment prefix ahead of an F2 or F3 prefix: LLVM 14 loses it (32-bit registers or addresses, "
     "no segment)",
     "66 f3 95: repz xchg %ax,%bp / xrelease xchgl %ebp, %eax",
     [](const instruction_pair& p) {
       // The order of the bytes matters: 66 f3 sets lost and then rep_after, while f3 66 sets only
       // lost.
       size_t n = prefix_count(p);
       bool lost = false, rep_after = false;
       for (size_t i = 0; i < n; ++i) {
         uint8_t b = p.bytes[i];
         if (b == 0x66 || b == 0x67 || b == 0x26 || b == 0x2e || b == 0x36 || b == 0x3e || b == 0x64 || b == 0x65)
           lost = true;
         else if ((b == 0xf2 || b == 0xf3) && lost) rep_after = true;
       }
       return rep_after && p.their_length != 0;
     }},
    {"the compressed displacement of an EVEX gf2p8affine broadcast (m64bcst, scaled by 8): LLVM 14 scales it by "
     "1",
     "62 c3 a5 bb ce 46 0d 4a: vgf2p8affineqb $0x4a,0x68(%esi){1to4},.. / vgf2p8affineqb $0x4a, 0xd(%esi){1to4}, ..",
     [](const instruction_pair& p) {
       return mnemonic_starts(p.a, "vgf2p8affine") && p.a.mnemonic == p.b.mnemonic && contains(p.ours, "{1to");
     }},
    {"the accumulator moves with a 32-bit offset (67 in 64-bit mode): mov here, where abs names the 64-bit "
     "offset only; movabs in LLVM and capstone",
     "67 a0 40 41 4f f9: mov 0xf94f4140,%al / movabsb 0xf94f4140, %al",
     [](const instruction_pair& p) { return p.a.mnemonic == "mov" && mnemonic_starts(p.b, "movabs"); }},
    {"rdpru (AMD), which LLVM 14 does not know", "0f 01 fd: rdpru / invalid",
     [](const instruction_pair& p) { return p.a.mnemonic == "rdpru" && p.their_length == 0; }},
    {"D6, undocumented (SALC on some processors): undefined here, salc in LLVM",
     "d6: (bad) / salc",
     [](const instruction_pair& p) { return p.b.mnemonic == "salc"; }},
    {"LOCK on a control-register move outside 64-bit mode: AMD's name for cr8-cr15 here, a lock prefix on "
     "cr0-cr7 in LLVM",
     "f0 0f 20 cc: mov %cr9,%esp / lock movl %cr1, %esp",
     [](const instruction_pair& p) { return p.mode != 64 && p.bytes[0] == 0xf0 && contains(p.ours, "cr"); }},
};

// ---------------------------------------------------------------------------------------------------------------
// The two disassemblers.

const char* triple_of(int mode) { return mode == 64 ? "x86_64-unknown-linux-gnu" : "i386-unknown-linux-gnu"; }

// A callback for the decoder. It appends to the text_capture that our_decode set as the output
// stream, so the address lands in its place in the instruction text, as a plain number without a
// symbol.
void print_address(uint64_t address, disassembler_context* context) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%" PRIx64, address);
  static_cast<text_capture*>(context->output_stream)->text += text;
}

int our_decode(const uint8_t* bytes, size_t size, uint64_t address, int mode, bool intel, std::string* text) {
  // Both objects are static and reused from call to call, so the function is not reentrant and
  // must not run in two threads at once.
  static disassembler_context context;
  static text_capture out;
  disassembler_context_init(&context, &out, capture_printf);
  context.architecture = 8;
  // The value is 8 for 64-bit mode and 4 otherwise, with bit 0 added for Intel syntax: 9 is 64-bit
  // Intel.
  context.machine = (mode == 64 ? 8 : 4) | (intel ? 1 : 0);
  context.print_target_address = print_address;
  context.buffer = bytes;
  context.buffer_address = address;
  context.buffer_length = size;
  // out outlives the call; without this the previous instruction would stand in front of the new
  // one.
  out.text.clear();
  int n = x86_print_instruction(address, &context);
  *text = out.text;
  return n;
}

class llvm_disassembler {
 public:
  // The X86 target has to be registered before this runs, because LLVMCreateDisasm looks the
  // triple up among the registered targets. main therefore initialises LLVM before it builds the
  // differential object.
  llvm_disassembler(int mode, bool intel)
      : ref_(LLVMCreateDisasm(triple_of(mode), nullptr, 0,
                              nullptr, nullptr)) {
    LLVMSetDisasmOptions(ref_, LLVMDisassembler_Option_PrintImmHex |
                                   (intel ? LLVMDisassembler_Option_AsmPrinterVariant : 0));
  }
  ~llvm_disassembler() { LLVMDisasmDispose(ref_); }
  // The object owns ref_ and disposes of it in the destructor; a copy would dispose of the same
  // context twice.
  llvm_disassembler(const llvm_disassembler&) = delete;
  llvm_disassembler& operator=(const llvm_disassembler&) = delete;

  // LLVM shows some prefixes (lock, rep, an fwait before a no-wait x87 form) as items of their own; the item
  // after them completes the instruction. Answers the length (0: invalid) and the joined text.
  size_t decode(const uint8_t* bytes, size_t size, uint64_t address, std::string* text) {
    size_t total = 0;
    text->clear();
    // An x86 instruction has at most 15 bytes and each item takes at least one, so 15 rounds are
    // enough. Running out of rounds or bytes with nothing but prefixes read answers 0.
    for (int guard = 0; guard < 15 && total < size; ++guard) {
      char out[512];
      size_t n = LLVMDisasmInstruction(ref_, const_cast<uint8_t*>(bytes + total), size - total, address + total,
                                       out, sizeof out);
      // A wait already read is an instruction of its own, so its length stands even if the next
      // bytes are invalid. After other prefixes a failure makes the whole invalid, but text keeps
      // what was read, for example a lone lock.
      if (n == 0) return guard > 0 && contains(*text, "wait") ? total : 0;
      std::string item = out;
      std::string word = lower_collapsed(item);
      // The wait is joined only with a following no-wait form. 9b db e3 gives wait and fninit, 3
      // bytes in all; 9b 90 stops here with length 1, and the nop is neither counted nor added to
      // the text.
      if (guard > 0 && text->find("wait") != std::string::npos && word.rfind("fn", 0) != 0) return total;
      total += n;
      *text += item + " ";
      if (!only_prefix_words(word)) return total;
    }
    return 0;
  }

 private:
  LLVMDisasmContextRef ref_;
};

// llvm-mc over a list of instructions: one per line, each followed by a marker line (ud2; hlt; ud2) that ends
// its output. Answers the text of each, and its length when llvm-mc decoded the line without a warning.
std::vector<std::pair<size_t, std::string>> llvm_mc_decode(const char* llvm_mc, int mode, bool intel,
                                                           const std::vector<std::vector<uint8_t>>& items) {
  // mkstemp replaces the XXXXXX in place, so these are writable arrays and afterwards hold the
  // real names.
  char input_name[] = "/tmp/x86-llvm-mc-XXXXXX";
  char errors_name[] = "/tmp/x86-llvm-mc-errors-XXXXXX";
  FILE* input = fdopen(mkstemp(input_name), "w");
  std::fclose(fdopen(mkstemp(errors_name), "w"));
  for (const auto& item : items) {
    for (uint8_t b : item) std::fprintf(input, "0x%02x ", b);
    // llvm-mc may print several lines for one item, or none for an invalid one, so output lines
    // cannot be matched to items by counting. The marker gives each item a visible end.
    std::fprintf(input, "\n0x0f 0x0b 0xf4 0x0f 0x0b\n");
  }
  std::fclose(input);
  std::string command = std::string(llvm_mc) + " --disassemble --print-imm-hex -triple=" +
                        triple_of(mode) +
                        " -output-asm-variant=" + (intel ? "1" : "0") + " " + input_name + " 2>" + errors_name;
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  char line[1024];
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = lower_collapsed(line);
    if (!text.empty() && text != ".text") lines.push_back(line);
  }
  if (pipe != nullptr) pclose(pipe);
  // Warnings name the input line: item i is line 2i+1.
  std::vector<bool> warned(items.size(), false);
  FILE* errors = std::fopen(errors_name, "r");
  while (errors != nullptr && std::fgets(line, sizeof line, errors) != nullptr) {
    std::string e = line;
    // A message starts with the file name, then a colon and the line number. The name has no colon
    // of its own, so the first one leads to the number.
    size_t colon = e.find(':');
    if (colon == std::string::npos || e.find("warning") == std::string::npos) continue;
    long number = std::atol(e.c_str() + colon + 1);
    if (number >= 1 && (number - 1) / 2 < static_cast<long>(items.size()) && (number - 1) % 2 == 0)
      warned[(number - 1) / 2] = true;
  }
  if (errors != nullptr) std::fclose(errors);
  std::remove(input_name);
  std::remove(errors_name);
  std::vector<std::pair<size_t, std::string>> results(items.size(), {0, ""});
  size_t at = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string text;
    // All three lines must match, which keeps an item that is itself ud2 apart from its marker:
    // the lines are then ud2, ud2, hlt, ud2, the first triple fails at its second line, and the
    // item gets its ud2.
    while (at + 2 < lines.size() && !(lower_collapsed(lines[at]) == "ud2" && lower_collapsed(lines[at + 1]) == "hlt" &&
                                      lower_collapsed(lines[at + 2]) == "ud2"))
      text += lines[at++] + " ";
    at += 3;
    // An item with a warning keeps length 0, which means invalid. Otherwise the length is the size
    // of the item as this library cut it, so on this route two valid decodings cannot differ in
    // length.
    if (!warned[i]) results[i] = {items[i].size(), text};
  }
  return results;
}

// ---------------------------------------------------------------------------------------------------------------
// The sweep.

struct tally {
  std::map<std::string, long> counts;
  std::map<std::string, std::string> examples;
  void add(const std::string& key, const std::string& example) {
    // operator[] creates the count at 0, so the example kept is the first one seen for the key.
    if (counts[key]++ == 0) examples[key] = example;
  }
  long total() const {
    long n = 0;
    for (const auto& [k, c] : counts) n += c;
    return n;
  }
};

std::string hex_of(const uint8_t* b, size_t n) {
  std::string s;
  char t[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(t, sizeof t, "%02x", b[i]);
    s += t;
  }
  return s;
}

// (bad) anywhere makes our decoding invalid, also as a single bad operand or as the mark /(bad)
// behind a register.
bool our_invalid(int length, const std::string& text) { return length <= 0 || contains(text, "(bad)"); }

// Judges one pair: agreed, a known class, or a dispute (answers its key).
std::string judge(instruction_pair& p, uint64_t address, bool* agreed, const char** known) {
  *agreed = false;
  *known = nullptr;
  // Two rejections agree at once, before anything is parsed; what each side printed does not
  // matter.
  bool mine_bad = our_invalid(p.our_length, p.ours);
  bool theirs_bad = p.their_length == 0;
  if (mine_bad && theirs_bad) {
    *agreed = true;
    return "";
  }
  p.a = parse_text(p.ours, p.intel);
  p.b = parse_text(p.theirs, p.intel);
  std::string key;
  if (mine_bad != theirs_bad) {
    key = mine_bad ? "invalid here only: " + p.b.mnemonic : "invalid in LLVM only: " + p.a.mnemonic;
  } else if (static_cast<size_t>(p.our_length) != p.their_length) {
    key = "length " + p.a.mnemonic;
  } else {
    // Done only when the lengths agree, since the target counts from the end of the instruction.
    // It changes p.b itself and not the copies inside compare, so the known classes see the
    // absolute target too.
    absolutise_branch(&p.b, address, p.their_length, p.mode);
    verdict v = compare(p.a, p.b, pair_context{p.mode, p.intel});
    if (v.same) {
      *agreed = true;
      return "";
    }
    key = v.why;
  }
  // Reached by each kind of disagreement, in validity, length or text. The key is returned even
  // for a known class, but record then counts under the class name.
  for (const known_class& k : KNOWN_CLASSES) {
    if (k.matches(p)) {
      *known = k.name;
      return key;
    }
  }
  return key;
}

struct differential {
  int mode;
  bool intel;
  llvm_disassembler llvm;
  tally known, disputed;
  long compared = 0, agreed = 0;
  // Null when no file was asked for. main opens and closes it; this struct only writes.
  FILE* disputes_file = nullptr;

  differential(int m, bool i) : mode(m), intel(i), llvm(m, i) {}

  // LLVM's branch displacements count from the instruction at `address`, like ours.
  void record(instruction_pair& p, uint64_t address) {
    ++compared;
    bool same;
    const char* known_name;
    std::string key = judge(p, address, &same, &known_name);
    // lower_collapsed removes the tabs inside the texts, which the tab-separated fields need. The
    // longest x86 instruction has 15 bytes, so the clipped hex still holds all of it.
    std::string example = hex_of(p.bytes.data(), std::min<size_t>(p.bytes.size(), 15)) + "\t" +
                          lower_collapsed(p.ours) + "\t" + lower_collapsed(p.theirs);
    if (same) {
      ++agreed;
    } else if (known_name != nullptr) {
      known.add(known_name, example);
    } else {
      disputed.add(key, example);
      if (disputes_file != nullptr)
        std::fprintf(disputes_file, "%d\t%s\t0x%" PRIx64 "\t%d\t%s\n", mode, intel ? "intel" : "att", address,
                     p.our_length, example.c_str());
    }
  }

  // When LLVM rejects an EVEX encoding with W set, its reading of the W-clear twin.
  void probe_w_clear(instruction_pair* p, uint64_t address) {
    evex_fields e = evex_of(*p);
    if (!e.present || !e.w || p->their_length != 0) return;
    std::vector<uint8_t> twin = p->bytes;
    // Bit 7 of the second payload byte is W: in 62 f3 85 08 the 85 becomes 05. The twin is a copy,
    // so the bytes that are judged stay as they were.
    twin[prefix_count(*p) + 2] &= 0x7f;
    std::string text;
    if (llvm.decode(twin.data(), twin.size(), address, &text) != 0) p->w_clear_mnemonic = parse_text(text, intel).mnemonic;
  }

  // One instruction at the start of the bytes through LLVM's C interface; answers our length.
  int check(const uint8_t* bytes, size_t size, uint64_t address) {
    instruction_pair p;
    p.bytes.assign(bytes, bytes + std::min<size_t>(size, 16));
    p.mode = mode;
    p.intel = intel;
    p.our_length = our_decode(bytes, size, address, mode, intel, &p.ours);
    p.their_length = llvm.decode(bytes, size, address, &p.theirs);
    // This has to precede record, because the known classes read w_clear_mnemonic there.
    probe_w_clear(&p, address);
    record(p, address);
    // At least 1, so a caller walking through a file moves on after a byte that cannot be decoded.
    return p.our_length > 0 ? p.our_length : 1;
  }

  // Every instruction of a text section (split by our lengths) through llvm-mc.
  void check_text_with_llvm_mc(const char* llvm_mc, const std::vector<uint8_t>& text, uint64_t base) {
    std::vector<std::vector<uint8_t>> items;
    std::vector<std::pair<size_t, std::string>> ours_list;
    // Our decoder cuts the section first, and a byte it refuses becomes an item of one byte.
    // llvm-mc then runs once for the whole section and sees each item by itself.
    for (size_t at = 0; at < text.size();) {
      std::string ours;
      int n = our_decode(text.data() + at, text.size() - at, base + at, mode, intel, &ours);
      size_t step = n > 0 ? static_cast<size_t>(n) : 1;
      items.emplace_back(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + step));
      ours_list.push_back({static_cast<size_t>(n), ours});
      at += step;
    }
    std::vector<std::pair<size_t, std::string>> theirs = llvm_mc_decode(llvm_mc, mode, intel, items);
    uint64_t address = base;
    for (size_t i = 0; i < items.size(); ++i) {
      instruction_pair p;
      p.bytes = items[i];
      p.mode = mode;
      p.intel = intel;
      p.our_length = static_cast<int>(ours_list[i].first);
      p.ours = ours_list[i].second;
      p.their_length = theirs[i].first;
      p.theirs = theirs[i].second;
      record(p, address);
      // The addresses have to advance as they did in the first loop, or the branch targets of the
      // two sides would not refer to the same place.
      address += items[i].size();
    }
  }

  void report(int show) const {
    std::printf("mode %d %s: %ld compared, %ld agreed, %ld in known classes, %ld disputed\n", mode,
                intel ? "intel" : "att", compared, agreed, known.total(), disputed.total());
    for (const auto& [k, n] : known.counts) std::printf("  known %6ld  %s\n         e.g. %s\n", n, k.c_str(), known.examples.at(k).c_str());
    std::vector<std::pair<long, std::string>> sorted;
    for (const auto& [k, n] : disputed.counts) sorted.push_back({n, k});
    // Reverse iterators put the largest count first. show then limits the dispute lines only; the
    // head line counts all of them, and the known classes are listed in full.
    std::sort(sorted.rbegin(), sorted.rend());
    int shown = 0;
    for (const auto& [n, k] : sorted) {
      if (shown++ >= show) break;
      std::printf("  %6ld %-40s %s\n", n, k.c_str(), disputed.examples.at(k).c_str());
    }
  }
};

// Random instructions, weighted towards the escapes and the VEX, EVEX and XOP payloads so that every map is
// reached.
void random_instruction(std::mt19937_64& rng, int mode, uint8_t* out, size_t size) {
  // All bytes are random first; the cases below overwrite only the leading ones, so operands,
  // displacements and immediates stay random.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(rng());
  size_t at = 0;
  static const uint8_t PREFIXES[] = {0x66, 0xf2, 0xf3, 0x67, 0xf0, 0x2e, 0x3e, 0x26, 0x64, 0x65, 0x36};
  switch (rng() % 8) {
    case 0: return;  // uniform
    // The fall-through gives a legacy prefix, then an optional REX, then 0f. A REX takes effect
    // only directly before the opcode, so it has to come second.
    case 1: out[at++] = PREFIXES[rng() % sizeof PREFIXES]; [[fallthrough]];
    case 2:
      if (mode == 64 && rng() % 2) out[at++] = static_cast<uint8_t>(0x40 | (rng() & 0xf));
      out[at++] = 0x0f;
      return;
    case 3: {
      static const uint8_t MANDATORY[] = {0x66, 0xf2, 0xf3};
      if (rng() % 4) out[at++] = MANDATORY[rng() % 3];
      if (mode == 64 && rng() % 2) out[at++] = static_cast<uint8_t>(0x40 | (rng() & 0xf));
      out[at++] = 0x0f;
      out[at++] = rng() % 2 ? 0x38 : 0x3a;
      return;
    }
    case 4:  // two-byte VEX
      out[at++] = 0xc5;
      // Outside 64-bit mode c5 is LDS and c4 is LES unless the top two bits of the next byte are
      // set. Setting them makes the bytes VEX.
      if (mode != 64) out[at] |= 0xc0;
      return;
    case 5:  // three-byte VEX, maps 1-3
      out[at++] = 0xc4;
      out[at] = static_cast<uint8_t>((out[at] & 0xe0) | (1 + rng() % 3));
      if (mode != 64) out[at] |= 0xc0;
      return;
    case 6:  // EVEX, maps 1-3, with the fixed bit set
      out[at++] = 0x62;
      // The mask f0 keeps the random R, X, B and R' bits, and the low four bits become the map, 1
      // + (0 to 2).
      out[at] = static_cast<uint8_t>((out[at] & 0xf0) | (1 + rng() % 3));
      if (mode != 64) out[at] |= 0xc0;
      ++at;
      out[at] |= 0x04;
      return;
    default:  // XOP, maps 8-10
      out[at++] = 0x8f;
      // 8f is pop unless the map field is at least 8, so the values 8 to 10 also keep the bytes
      // from being read as a pop.
      out[at] = static_cast<uint8_t>((out[at] & 0xe0) | (8 + rng() % 3));
      ++at;
      out[at] &= 0xfc;
      return;
  }
}

std::vector<uint8_t> read_file(const char* name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", name);
    // Status 2 keeps a missing file apart from status 1, which main returns for disputes.
    std::exit(2);
  }
  // An int and not a uint8_t, so that EOF differs from a byte ff.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

std::vector<uint8_t> parse_hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  return bytes;
}

// The capstone script's comparison: the same normalisations; capstone prints absolute branch targets.
int compare_lines() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string> f;
    size_t start = 0;
    while (true) {
      size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // A malformed line gets an answer too, or the answers would shift against the questions.
    if (f.size() < 5) {
      std::printf("differ\n");
      continue;
    }
    instruction_pair p;
    p.mode = std::atoi(f[0].c_str());
    p.intel = f[1] == "intel";
    p.bytes = parse_hex(f[2]);
    p.ours = f[3];
    p.theirs = f[4];
    p.a = parse_text(p.ours, p.intel);
    p.b = parse_text(p.theirs, p.intel);
    // There is no length here, so our side counts as invalid by its text: (bad) somewhere, or no
    // mnemonic, as after prefixes alone. An empty text on the other side stands for a rejection.
    bool mine_bad = contains(p.ours, "(bad)") || p.a.mnemonic.empty();
    bool theirs_bad = p.theirs.empty();
    // Two invalid sides are the same, and one invalid side differs without a call to compare. The
    // known classes are not consulted.
    bool same = mine_bad == theirs_bad && (mine_bad || compare(p.a, p.b, pair_context{p.mode, p.intel}).same);
    std::printf("%s\n", same ? "same" : "differ");
    // Output into a pipe is buffered in blocks; a partner that waits for each answer before it
    // sends the next line would hang without the flush.
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int mode = 64;
  bool intel = false;
  long random_count = 0;
  unsigned long seed = 1;
  int show = 40;
  const char* disputes_name = nullptr;
  const char* llvm_mc = nullptr;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances i past the value it returns. At the end of the arguments it gives an empty string,
    // which atoi and strtol read as 0.
    auto next = [&]() { return i + 1 < argc ? argv[++i] : ""; };
    // Returns as soon as it is met, so later options are not read and LLVM is not initialised.
    if (a == "--compare") return compare_lines();
    if (a == "--mode") mode = std::atoi(next());
    else if (a == "--syntax") intel = std::strcmp(next(), "intel") == 0;
    else if (a == "--random") random_count = std::strtol(next(), nullptr, 0);
    else if (a == "--seed") seed = std::strtoul(next(), nullptr, 0);
    else if (a == "--file") files.push_back(next());
    else if (a == "--llvm-mc") llvm_mc = next();
    else if (a == "--show") show = std::atoi(next());
    else if (a == "--disputes") disputes_name = next();
  }
  LLVMInitializeX86TargetInfo();
  LLVMInitializeX86TargetMC();
  LLVMInitializeX86Disassembler();
  differential diff(mode, intel);
  // Append mode lets runs for several modes and syntaxes collect in one file.
  if (disputes_name != nullptr) diff.disputes_file = std::fopen(disputes_name, "a");
  // The standard fixes this generator's output, so the same seed, mode and count give the same
  // byte strings again.
  std::mt19937_64 rng(seed);
  // One byte more than the longest instruction, so a valid one is not cut short.
  uint8_t bytes[16];
  for (long i = 0; i < random_count; ++i) {
    random_instruction(rng, mode, bytes, sizeof bytes);
    diff.check(bytes, sizeof bytes, 0x1000);
  }
  for (const char* name : files) {
    std::vector<uint8_t> text = read_file(name);
    // With llvm-mc the file goes through as one batch; otherwise check is called step by step and
    // moves on by our length. Addresses start at 0 in both cases.
    if (llvm_mc != nullptr) diff.check_text_with_llvm_mc(llvm_mc, text, 0);
    else
      for (size_t at = 0; at < text.size();) at += diff.check(text.data() + at, text.size() - at, at);
  }
  diff.report(show);
  if (diff.disputes_file != nullptr) std::fclose(diff.disputes_file);
  return diff.disputed.total() == 0 ? 0 : 1;
}
