// x86 opcode tables: built once from the encoding rows into the decoder's direct-indexed maps and groups; and
// the x87 tables.
#include <array>
#include <memory>
#include <cstring>
#include <string_view>
#include <vector>

#include "opcodes/x86-dis.h"
#include "opcodes/x86-tbl.h"

// The decoder's tables: maps indexed by opcode byte, groups indexed by one field each.
struct x86_tables {
  // First index 0 is the one-byte map, 1 the 0F map. Entries no row reaches stay blank, which is
  // what is_unset looks for.
  x86_opcode_entry top[2][256];
  // Held per opcode, not per entry: one row that needs a ModRM byte sets it for every row of that
  // opcode.
  bool top_modrm[2][256];
  // First index 0 is 0F38, 1 is 0F3A.
  x86_opcode_entry three_byte[2][256];
  x86_opcode_entry xop[3][256];
  x86_opcode_entry vex[3][256];
  x86_opcode_entry evex[3][256];
  // A reference entry stores a position in these vectors, not a pointer, because the vectors grow
  // and may move while the tables are built.
  std::vector<std::array<x86_opcode_entry, 8>> by_reg, by_rm;
  std::vector<std::array<x86_opcode_entry, 2>> by_mod, by_mode, by_vex_length, by_vex_w;
  std::vector<std::array<x86_opcode_entry, 4>> by_prefix;
  std::vector<std::array<x86_opcode_entry, 3>> by_evex_length;
};

namespace {

constexpr x86_opcode_entry INVALID_ENTRY = {"(bad)", {}, 0};

// The map tables have kinds of their own besides the group kinds: the one-byte and two-byte maps.
constexpr int KIND_TOP = -1;

// Makes a nameless entry that points onward: slot 0's mode holds the kind of table, slot 1's mode
// the group in it. For example, reference(REF_THREE_BYTE, 1) leads to the 0F3A map.
x86_opcode_entry reference(int kind, int group) {
  x86_opcode_entry e{};
  e.slots[0].mode = kind;
  e.slots[1].mode = group;
  return e;
}

// The prefix_requirement test tells a blank entry from one filled by an "=ignore" row, which has
// no name or operands either. Without it a second row could take the same column unnoticed.
bool is_unset(const x86_opcode_entry& e) {
  return x86_is_reference(e) && e.slots[0].mode == REF_INVALID && e.prefix_requirement == 0;
}

// Where a row starts: the map table and opcode byte.
struct row_start {
  int kind;
  int group;
  int opcode;
};

// One step on the path to an entry: the field to test and the values accepted. "np|66" gives
// columns 0 and 2, so the bit set is 1 | 4 = 5.
struct selector {
  int kind;
  unsigned columns;  // bit set of the columns the row occupies
};

// The selectors keep the order of the words in the row, which becomes the nesting order of the
// groups.
struct parsed_row {
  row_start start;
  std::vector<selector> selectors;
};

// Reads exactly the given number of digits, so "8E" gives 8 * 16 + 14 = 142. A word that is too
// short trips the assert, because the space or null after it is no hex digit.
int hex_value(const char* p, int digits) {
  int v = 0;
  for (int i = 0; i < digits; ++i) {
    char c = p[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    x86_table_assert(d >= 0);
    v = v * 16 + d;
  }
  return v;
}

// Drops empty parts, so repeated separators do no harm and an empty text gives an empty list. The
// parts are views into the text, which must outlive them. With no separator left, end becomes the
// text size and start moves one past it, which ends the loop.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// One selector word: its kind and column.
selector parse_selector_alternative(std::string_view word) {
  struct named {
    const char* word;
    int kind;
    int column;
  };
  // The column numbers are the indexes used in the groups. insert depends on F3 being 1 and F2
  // being 3 when it fills "=ignore" entries.
  static constexpr named WORDS[] = {
      {"np", REF_BY_PREFIX, 0},      {"F3", REF_BY_PREFIX, 1},      {"66", REF_BY_PREFIX, 2},
      {"F2", REF_BY_PREFIX, 3},      {"m", REF_BY_MOD, 0},          {"r", REF_BY_MOD, 1},
      {"i64", REF_BY_MODE, 0},       {"o64", REF_BY_MODE, 1},       {"L0", REF_BY_VEX_LENGTH, 0},
      {"L1", REF_BY_VEX_LENGTH, 1},  {"W0", REF_BY_VEX_W, 0},       {"W1", REF_BY_VEX_W, 1},
      {"LL0", REF_BY_EVEX_LENGTH, 0}, {"LL1", REF_BY_EVEX_LENGTH, 1}, {"LL2", REF_BY_EVEX_LENGTH, 2},
  };
  for (const named& n : WORDS)
    if (word == n.word) return selector{n.kind, 1u << n.column};
  // "/5" becomes reg column 5, bit set 0x20; "rm5" below does the same for the rm field.
  if (word.size() == 2 && word[0] == '/') return selector{REF_BY_REG, 1u << hex_value(word.data() + 1, 1)};
  if (word.size() == 3 && word.substr(0, 2) == "rm") return selector{REF_BY_RM, 1u << hex_value(word.data() + 2, 1)};
  x86_table_error();
}

// Joins the alternatives of one word into one bit set. They must all be of one kind, since a group
// is indexed by a single field: "np|66" passes, "np|r" trips the assert. Kind -1 means that no
// alternative has been read yet.
selector parse_selector(std::string_view word) {
  selector result{-1, 0};
  for (std::string_view alternative : split(word, '|')) {
    selector s = parse_selector_alternative(alternative);
    x86_table_assert(result.kind < 0 || result.kind == s.kind);
    result.kind = s.kind;
    result.columns |= s.columns;
  }
  return result;
}

parsed_row parse_where(const char* where) {
  std::vector<std::string_view> words = split(where, ' ');
  x86_table_assert(!words.empty());
  parsed_row row{};
  size_t next = 1;
  std::string_view map = words[0];
  struct named_map {
    const char* word;
    int kind;
    int group;
  };
  static constexpr named_map MAPS[] = {
      {"0F", KIND_TOP, 1},        {"0F38", REF_THREE_BYTE, 0}, {"0F3A", REF_THREE_BYTE, 1},
      {"V1", REF_VEX3, 0},        {"V2", REF_VEX3, 1},         {"V3", REF_VEX3, 2},
      {"EV1", REF_EVEX, 0},       {"EV2", REF_EVEX, 1},        {"EV3", REF_EVEX, 2},
      {"X8", REF_XOP, 0},         {"X9", REF_XOP, 1},          {"XA", REF_XOP, 2},
  };
  // Assumes the one-byte map; opcode -1 marks that no map word has been found so far.
  row.start = {KIND_TOP, 0, -1};
  for (const named_map& m : MAPS) {
    if (map == m.word) {
      row.start.kind = m.kind;
      row.start.group = m.group;
      // A map word must be followed by an opcode. As "0F" counts as a map word, no row can
      // describe the one-byte opcode 0F itself.
      x86_table_assert(words.size() > 1);
      row.start.opcode = hex_value(words[1].data(), 2);
      next = 2;
    }
  }
  // No map word matched, so the first word is itself the opcode and the selectors start at the
  // second word.
  if (row.start.opcode < 0) {
    x86_table_assert(map.size() == 2);
    row.start.opcode = hex_value(map.data(), 2);
  }
  for (; next < words.size(); ++next) {
    std::string_view word = words[next];
    if (word.size() == 3 && word[0] == '@') {
      // A register-form ModRM byte: its reg field, mod 3, then its rm field.
      int modrm = hex_value(word.data() + 1, 2);
      // "@C8" is binary 11 001 000: mod 3, reg 1, rm 0. It expands to three selectors, so other
      // rows of the opcode must also test reg first, then mod, then rm.
      x86_table_assert((modrm >> 6) == 3);
      row.selectors.push_back({REF_BY_REG, 1u << ((modrm >> 3) & 7)});
      row.selectors.push_back({REF_BY_MOD, 1u << 1});
      row.selectors.push_back({REF_BY_RM, 1u << (modrm & 7)});
      continue;
    }
    row.selectors.push_back(parse_selector(word));
  }
  return row;
}

// Adds rows to the tables one at a time. add sets leaf_, ignore_ and selectors_ for the current
// row, and the recursive insert reads them at every level.
class table_builder {
 public:
  explicit table_builder(x86_tables& t) : t_(t) {}

  void add(const x86_row& row) {
    parsed_row p = parse_where(row.where);
    bool vex_type = p.start.kind == REF_VEX3 || p.start.kind == REF_EVEX;
    // Every VEX and EVEX row has to test the prefix first, so all opcodes of these maps that hold
    // rows start with a prefix group.
    if (vex_type) x86_table_assert(!p.selectors.empty() && p.selectors[0].kind == REF_BY_PREFIX);
    leaf_ = leaf_of(row);
    ignore_ = row.name != nullptr && std::strcmp(row.name, "=ignore") == 0;
    selectors_ = &p.selectors;
    // Starts at level 0 in the map itself; prefix column -1 means no prefix has been chosen on the
    // path.
    insert(p.start.kind, p.start.group, p.start.opcode, 0, -1);
    if (p.start.kind == KIND_TOP && needs_modrm(row, p)) t_.top_modrm[p.start.group][p.start.opcode] = true;
  }

  // Every entry of an opcode with a ModRM byte steps over it exactly once, so that the length comes out right.
  void check_modrm_use(const x86_row& row) const {
    // Names that begin with "=" are directions to the builder, not instructions, and have no
    // operands to count.
    if (row.name[0] == '=') return;
    parsed_row p = parse_where(row.where);
    bool modrm = true;
    // Right only after all rows have been added, since a later row of the same opcode may still
    // set the flag.
    if (p.start.kind == KIND_TOP) modrm = t_.top_modrm[p.start.group][p.start.opcode];
    // vzeroupper's opcode has no ModRM byte, so its empty operand list correctly gives 0 steps.
    if (p.start.kind == REF_VEX3 && p.start.group == 0 && p.start.opcode == 0x77) modrm = false;
    int steps = 0;
    for (const x86_operand_slot& slot : row.slots)
      if (slot.writer != nullptr && x86_slot_steps_modrm(slot)) ++steps;
    x86_table_assert(steps == (modrm ? 1 : 0));
  }

 private:
  x86_tables& t_;
  x86_opcode_entry leaf_{};
  bool ignore_ = false;
  // Points at a local of add, so it is valid only while that call runs.
  const std::vector<selector>* selectors_ = nullptr;

  // Gives one of three results: a reference for the names listed, a blank entry for "=ignore", or
  // a copy of the row's name, operands and prefix requirement.
  static x86_opcode_entry leaf_of(const x86_row& row) {
    struct named_reference {
      const char* name;
      int kind;
    };
    static constexpr named_reference REFERENCES[] = {
        {"=x87", REF_X87}, {"=VEX2", REF_VEX2}, {"=VEX3", REF_VEX3}, {"=EVEX", REF_EVEX}, {"=XOP", REF_XOP}};
    for (const named_reference& r : REFERENCES)
      if (std::strcmp(row.name, r.name) == 0) return reference(r.kind, 0);
    x86_opcode_entry e{};
    if (row.name[0] == '=') return e;  // "=ignore": filled per column
    e.name = row.name;
    for (int i = 0; i < X86_MAX_OPERANDS; ++i) e.slots[i] = row.slots[i];
    e.prefix_requirement = row.requirement;
    return e;
  }

  // Wider than x86_slot_steps_modrm: the writers listed here use the ModRM byte but may leave
  // stepping over it to another operand of the row.
  static bool reads_modrm(const x86_operand_slot& slot) {
    x86_operand_writer w = slot.writer;
    return x86_slot_steps_modrm(slot) || w == write_segment_register || w == write_reg_field ||
           w == write_reg_field_vector || w == write_mmx_reg_field || w == write_mmx_reg_field_plain ||
           w == write_control_register || w == write_debug_register || w == write_test_register;
  }

  // An opcode needs a ModRM byte if it leads to x87, if a selector tests reg, mod or rm, or if an
  // operand reads the byte.
  static bool needs_modrm(const x86_row& row, const parsed_row& p) {
    if (std::strcmp(row.name, "=x87") == 0) return true;
    for (const selector& s : p.selectors)
      if (s.kind == REF_BY_REG || s.kind == REF_BY_MOD || s.kind == REF_BY_RM) return true;
    for (const x86_operand_slot& slot : row.slots)
      if (slot.writer != nullptr && reads_modrm(slot)) return true;
    return false;
  }

  // For group kinds the result refers into a vector, so it must not be kept across new_group,
  // which can move the elements.
  x86_opcode_entry& entry_at(int kind, int group, int column) {
    switch (kind) {
      case KIND_TOP: return t_.top[group][column];
      case REF_THREE_BYTE: return t_.three_byte[group][column];
      case REF_XOP: return t_.xop[group][column];
      case REF_VEX3: return t_.vex[group][column];
      case REF_EVEX: return t_.evex[group][column];
      case REF_BY_REG: return t_.by_reg[group][column];
      case REF_BY_RM: return t_.by_rm[group][column];
      case REF_BY_MOD: return t_.by_mod[group][column];
      case REF_BY_MODE: return t_.by_mode[group][column];
      case REF_BY_VEX_LENGTH: return t_.by_vex_length[group][column];
      case REF_BY_VEX_W: return t_.by_vex_w[group][column];
      case REF_BY_PREFIX: return t_.by_prefix[group][column];
      case REF_BY_EVEX_LENGTH: return t_.by_evex_length[group][column];
      default: x86_table_error();
    }
  }

  // Appends a group with all its columns blank and returns its index, the number that reference
  // stores.
  template <typename Groups>
  static int add_group(Groups& groups) {
    groups.emplace_back();
    for (auto& e : groups.back()) e = x86_opcode_entry{};
    return static_cast<int>(groups.size()) - 1;
  }

  int new_group(int kind) {
    switch (kind) {
      case REF_BY_REG: return add_group(t_.by_reg);
      case REF_BY_RM: return add_group(t_.by_rm);
      case REF_BY_MOD: return add_group(t_.by_mod);
      case REF_BY_MODE: return add_group(t_.by_mode);
      case REF_BY_VEX_LENGTH: return add_group(t_.by_vex_length);
      case REF_BY_VEX_W: return add_group(t_.by_vex_w);
      case REF_BY_PREFIX: return add_group(t_.by_prefix);
      case REF_BY_EVEX_LENGTH: return add_group(t_.by_evex_length);
      default: x86_table_error();
    }
  }

  // Follows the selectors one level at a time, creating groups where none exist, and copies the
  // leaf into each column reached. With "np|66 W0" it makes one prefix group, enters columns 0 and
  // 2, and makes a separate W group under each.
  void insert(int kind, int group, int column, size_t level, int prefix_column) {
    const std::vector<selector>& selectors = *selectors_;
    if (level == selectors.size()) {
      x86_opcode_entry& e = entry_at(kind, group, column);
      x86_table_assert(is_unset(e));  // one row per encoding
      e = leaf_;
      if (ignore_) {
        // Only F3 and F2 have an ignore mark. The mark depends on the column, so a row for "F3|F2"
        // gets a different one in each, which is why leaf_of can't set it.
        x86_table_assert(prefix_column == 1 || prefix_column == 3);
        e.prefix_requirement = prefix_column == 1 ? REQ_IGNORE_REPZ : REQ_IGNORE_REPNZ;
      }
      return;
    }
    const selector& s = selectors[level];
    if (is_unset(entry_at(kind, group, column))) {
      // The group is made before its parent entry is looked up again, since growing the vector
      // could move that entry.
      int g = new_group(s.kind);
      entry_at(kind, group, column) = reference(s.kind, g);
    }
    const x86_opcode_entry& e = entry_at(kind, group, column);
    // Rows of one opcode agree on the order in which their fields are tested.
    x86_table_assert(x86_is_reference(e) && e.slots[0].mode == s.kind);
    // Copied out before the loop because the recursion may add groups and leave e dangling.
    int g = e.slots[1].mode;
    // Eight covers the widest groups, reg and rm. Narrower kinds have no selector words for
    // columns beyond their size.
    for (int c = 0; c < 8; ++c)
      if (s.columns & (1u << c)) insert(s.kind, g, c, level + 1, s.kind == REF_BY_PREFIX ? c : prefix_column);
  }

};

// Places the escapes first, so that a row claiming 0F 38 or 0F 3A as its own opcode trips an
// assert in insert. Then all rows are added, and only then checked, because the ModRM flags are
// complete only at that point.
std::unique_ptr<x86_tables> build_tables() {
  auto t = std::make_unique<x86_tables>();
  table_builder builder(*t);
  // The escapes to the three-byte maps.
  t->top[1][0x38] = reference(REF_THREE_BYTE, 0);
  t->top[1][0x3a] = reference(REF_THREE_BYTE, 1);
  // Set by hand: rows of the three-byte maps do not start in a top map, so add never touches these
  // flags.
  t->top_modrm[1][0x38] = t->top_modrm[1][0x3a] = true;
  const std::span<const x86_row> all_rows[] = {x86_legacy_rows(), x86_vex_rows(), x86_evex_rows(), x86_xop_rows()};
  for (auto rows : all_rows)
    for (const x86_row& row : rows) builder.add(row);
  for (auto rows : all_rows)
    for (const x86_row& row : rows) builder.check_modrm_use(row);
  return t;
}

// --------------------------------------------------------------------------------------------------------------
// x87.

using namespace x86_operands;

// A register form without a name continues in x87_register_groups[slot 0's mode][rm].
constexpr x86_opcode_entry x87_group(int group) { return x86_opcode_entry{nullptr, {op(nullptr, group)}, 0}; }
constexpr x86_opcode_entry x87_form(const char* name, x86_operand_slot a = {}, x86_operand_slot b = {}) {
  return x86_opcode_entry{name, {a, b}, 0};
}

// Indexed by opcode minus D8, then by the reg field. Where the rm field selects the instruction,
// the entry is a group: DE D9 has reg 3 and rm 1, so it leads to group 8, name 1, "fcompp".
constexpr x86_opcode_entry X87_REGISTER_FORMS[8][8] = {
    // D8
    {x87_form("fadd", ST, STi), x87_form("fmul", ST, STi), x87_form("fcom", STi), x87_form("fcomp", STi),
     x87_form("fsub", ST, STi), x87_form("fsubr", ST, STi), x87_form("fdiv", ST, STi), x87_form("fdivr", ST, STi)},
    // D9
    {x87_form("fld", STi), x87_form("fxch", STi), x87_group(1), x87_group(0), x87_group(2), x87_group(3),
     x87_group(4), x87_group(5)},
    // DA
    {x87_form("fcmovb", ST, STi), x87_form("fcmove", ST, STi), x87_form("fcmovbe", ST, STi),
     x87_form("fcmovu", ST, STi), x87_group(0), x87_group(6), x87_group(0), x87_group(0)},
    // DB
    {x87_form("fcmovnb", ST, STi), x87_form("fcmovne", ST, STi), x87_form("fcmovnbe", ST, STi),
     x87_form("fcmovnu", ST, STi), x87_group(7), x87_form("fucomi", ST, STi), x87_form("fcomi", ST, STi),
     x87_group(0)},
    // DC
    {x87_form("fadd", STi, ST), x87_form("fmul", STi, ST), x87_group(0), x87_group(0),
     x87_form("fsub{!M|r}", STi, ST), x87_form("fsub{M|}", STi, ST), x87_form("fdiv{!M|r}", STi, ST),
     x87_form("fdiv{M|}", STi, ST)},
    // DD
    {x87_form("ffree", STi), x87_group(0), x87_form("fst", STi), x87_form("fstp", STi), x87_form("fucom", STi),
     x87_form("fucomp", STi), x87_group(0), x87_group(0)},
    // DE
    {x87_form("faddp", STi, ST), x87_form("fmulp", STi, ST), x87_group(0), x87_group(8),
     x87_form("fsub{!M|r}p", STi, ST), x87_form("fsub{M|}p", STi, ST), x87_form("fdiv{!M|r}p", STi, ST),
     x87_form("fdiv{M|}p", STi, ST)},
    // DF
    {x87_form("ffreep", STi), x87_group(0), x87_group(0), x87_group(0), x87_group(9), x87_form("fucomip", ST, STi),
     x87_form("fcomip", ST, STi), x87_group(0)},
};

// Indexed by group, then by rm. Group 0 is "(bad)" throughout, so unassigned register forms take
// the same path as the others. D9 E8 has reg 5, rm 0, which gives group 3 and "fld1".
constexpr const char* X87_REGISTER_GROUPS[10][8] = {
    {"(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    {"fnop", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    {"fchs", "fabs", "(bad)", "(bad)", "ftst", "fxam", "(bad)", "(bad)"},
    {"fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", "(bad)"},
    {"f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp"},
    {"fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"},
    {"(bad)", "fucompp", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    {"fNeni(8087 only)", "fNdisi(8087 only)", "fNclex", "fNinit", "fNsetpm(287 only)", "frstpm(287 only)", "(bad)",
     "(bad)"},
    {"(bad)", "fcompp", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    {"fNstsw", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
};

// Eight templates per opcode, at 8 * (opcode - D8) + reg: D9 with reg 5 is entry 13, "fldcw". The
// operand modes below use the same index, so the two tables must change together.
constexpr const char* X87_MEMORY_TEMPLATES[64] = {
    // D8
    "fadd{s|}", "fmul{s|}", "fcom{s|}", "fcomp{s|}", "fsub{s|}", "fsubr{s|}", "fdiv{s|}", "fdivr{s|}",
    // D9
    "fld{s|}", "(bad)", "fst{s|}", "fstp{s|}", "fldenv{C|C}", "fldcw", "fNstenv{C|C}", "fNstcw",
    // DA
    "fiadd{l|}", "fimul{l|}", "ficom{l|}", "ficomp{l|}", "fisub{l|}", "fisubr{l|}", "fidiv{l|}", "fidivr{l|}",
    // DB
    "fild{l|}", "fisttp{l|}", "fist{l|}", "fistp{l|}", "(bad)", "fld{t|}", "(bad)", "fstp{t|}",
    // DC
    "fadd{l|}", "fmul{l|}", "fcom{l|}", "fcomp{l|}", "fsub{l|}", "fsubr{l|}", "fdiv{l|}", "fdivr{l|}",
    // DD
    "fld{l|}", "fisttp{ll|}", "fst{l||}", "fstp{l|}", "frstor{C|C}", "(bad)", "fNsave{C|C}", "fNstsw",
    // DE
    "fiadd{s|}", "fimul{s|}", "ficom{s|}", "ficomp{s|}", "fisub{s|}", "fisubr{s|}", "fidiv{s|}", "fidivr{s|}",
    // DF
    "fild{s|}", "fisttp{s|}", "fist{s|}", "fistp{s|}", "fbld", "fild{ll|}", "fbstp", "fistp{ll|}",
};

// Inside this namespace, Wd from here on is this size and hides the operand of that name from
// x86_operands.
constexpr uint8_t D = OPND_DWORD, Wd = OPND_WORD, Q = OPND_QWORD, T = OPND_TBYTE, N = OPND_NONE;
// N goes with the "(bad)" entries and with those that load or store the environment or the whole
// state, which get no operand size.
constexpr uint8_t X87_MEMORY_OPERAND_MODES[64] = {
    D, D, D, D, D, D, D, D,    // D8
    D, N, D, D, N, Wd, N, Wd,  // D9
    D, D, D, D, D, D, D, D,    // DA
    D, D, D, D, N, T, N, T,    // DB
    Q, Q, Q, Q, Q, Q, Q, Q,    // DC
    Q, Q, Q, Q, N, N, N, Wd,   // DD
    Wd, Wd, Wd, Wd, Wd, Wd, Wd, Wd,  // DE
    Wd, Wd, Wd, Wd, T, Q, T, Q,      // DF
};

}  // namespace

// Builds the tables on the first call; C++ makes this initialisation of a local static run once
// even with several threads. The builder works on its own reference and must not call this
// function, since entering it again during the build is undefined.
const x86_tables& x86_opcode_tables() {
  static const std::unique_ptr<x86_tables> tables = build_tables();
  return *tables;
}

const x86_opcode_entry& x86_top_entry(int two_byte, int opcode) { return x86_opcode_tables().top[two_byte][opcode]; }

bool x86_top_has_modrm(int two_byte, int opcode) { return x86_opcode_tables().top_modrm[two_byte][opcode]; }

// Takes one step from a reference entry, with kind and group as stored in its slots. The result
// may be a reference again, as groups nest. at() checks the group number for the vectors, but the
// column and the map indexes are not checked, so callers must keep them in range.
const x86_opcode_entry& x86_group_entry(int kind, int group, int column) {
  const x86_tables& t = x86_opcode_tables();
  switch (kind) {
    case REF_BY_REG: return t.by_reg.at(group)[column];
    case REF_BY_RM: return t.by_rm.at(group)[column];
    case REF_BY_MOD: return t.by_mod.at(group)[column];
    case REF_BY_MODE: return t.by_mode.at(group)[column];
    case REF_BY_PREFIX: return t.by_prefix.at(group)[column];
    case REF_BY_VEX_LENGTH: return t.by_vex_length.at(group)[column];
    case REF_BY_VEX_W: return t.by_vex_w.at(group)[column];
    case REF_BY_EVEX_LENGTH: return t.by_evex_length.at(group)[column];
    case REF_THREE_BYTE: return t.three_byte[group][column];
    case REF_XOP: return t.xop[group][column];
    // Both VEX forms share one set of maps, which parse_where fills under REF_VEX3 alone.
    case REF_VEX2:
    case REF_VEX3: return t.vex[group][column];
    case REF_EVEX: return t.evex[group][column];
    default: x86_table_error();
  }
}

const x86_opcode_entry& x86_invalid_entry() { return INVALID_ENTRY; }

// An entry without a name means that the caller must go on to x87_register_group_name, with slot
// 0's mode as the group.
const x86_opcode_entry& x87_register_form(int opcode_index, int reg) { return X87_REGISTER_FORMS[opcode_index][reg]; }
const char* x87_register_group_name(int group, int rm) { return X87_REGISTER_GROUPS[group][rm]; }
const char* x87_memory_template(int index) { return X87_MEMORY_TEMPLATES[index]; }
int x87_memory_operand_mode(int index) { return X87_MEMORY_OPERAND_MODES[index]; }
