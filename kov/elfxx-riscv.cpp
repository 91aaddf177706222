// What both RISC-V builds share: the relocation table with its lookups by type, code and name, the special
// function that adds or subtracts a symbol's value (the ADD and SUB relocations of label differences), and the
// ISA strings of the Tag_RISCV_arch attribute with their extension lists.
#include "kov/elfxx-riscv.h"

#include "kov/elf-backend.h"
#include "support/alloc.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>
#include <strings.h>

namespace {

enum flag_bits : unsigned { NO_FLAGS = 0, PC = 1, PCOFF = 2, IN_PLACE = 4 };
enum special_kind : unsigned { GENERIC, NO_SPECIAL, ALWAYS_OK, ADD_SUB };

constexpr kov_howto rv(uint32_t type, unsigned bytes, unsigned bits, kov_overflow_rule check, unsigned flags,
                       uint64_t mask, const char* name, special_kind special = GENERIC) {
  kov_howto_special_fn fn = special == GENERIC     ? elf_generic_reloc
                            : special == ALWAYS_OK ? elf_reloc_always_ok
                            : special == ADD_SUB   ? riscv_elf_add_sub_reloc
                                                   : nullptr;
  return kov_howto{type, elf_howto_size_code(bytes), bits, 0, 0, check, 0, (flags & PC) != 0, (flags & IN_PLACE) != 0,
                   (flags & PCOFF) != 0, 0, mask, fn, name};
}

// Types 12-15 are not assigned: their rows have no name.
constexpr kov_howto UNASSIGNED = {0, elf_howto_size_code(1), 0, 0, 0, OVERFLOW_NONE, 0, 0, 0, 0, 0, 0, nullptr, nullptr};

constexpr auto NONE = OVERFLOW_NONE;
constexpr auto BITF = OVERFLOW_BITFIELD;
constexpr auto SIGN = OVERFLOW_SIGNED;
constexpr uint64_t ALL = ~uint64_t{0};
constexpr uint64_t W32 = 0xffffffff;
constexpr uint64_t I_IMM = 0xfff00000;   // the 12-bit immediate of an I-type instruction
constexpr uint64_t S_IMM = 0xfe000f80;   // the split immediate of S-type and B-type instructions
constexpr uint64_t U_IMM = 0xfffff000;   // the 20-bit immediate of U-type and J-type instructions
constexpr uint64_t AUIPC_JALR = 0xfff00000fffff000;  // both immediates of an AUIPC+JALR pair

constexpr std::array<kov_howto, 59> riscv_howtos = {{
    rv(0, 0, 0, NONE, NO_FLAGS, 0, "R_RISCV_NONE"),
    rv(1, 4, 32, NONE, NO_FLAGS, W32, "R_RISCV_32"),
    rv(2, 8, 64, NONE, NO_FLAGS, ALL, "R_RISCV_64"),
    rv(3, 4, 32, NONE, NO_FLAGS, W32, "R_RISCV_RELATIVE"),
    rv(4, 1, 0, BITF, NO_FLAGS, 0, "R_RISCV_COPY"),
    rv(5, 8, 64, BITF, NO_FLAGS, 0, "R_RISCV_JUMP_SLOT"),
    rv(6, 4, 32, NONE, NO_FLAGS, W32, "R_RISCV_TLS_DTPMOD32"),
    rv(7, 8, 64, NONE, NO_FLAGS, ALL, "R_RISCV_TLS_DTPMOD64"),
    rv(8, 4, 32, NONE, IN_PLACE, W32, "R_RISCV_TLS_DTPREL32"),
    rv(9, 8, 64, NONE, IN_PLACE, ALL, "R_RISCV_TLS_DTPREL64"),
    rv(10, 4, 32, NONE, NO_FLAGS, W32, "R_RISCV_TLS_TPREL32"),
    rv(11, 8, 64, NONE, NO_FLAGS, ALL, "R_RISCV_TLS_TPREL64"),
    UNASSIGNED,
    UNASSIGNED,
    UNASSIGNED,
    UNASSIGNED,
    rv(16, 4, 32, SIGN, PC | PCOFF, S_IMM, "R_RISCV_BRANCH"),
    rv(17, 4, 32, NONE, PC | PCOFF, U_IMM, "R_RISCV_JAL"),
    rv(18, 8, 64, NONE, PC | PCOFF, AUIPC_JALR, "R_RISCV_CALL"),
    rv(19, 8, 64, NONE, PC | PCOFF, AUIPC_JALR, "R_RISCV_CALL_PLT"),
    rv(20, 4, 32, NONE, PC, U_IMM, "R_RISCV_GOT_HI20"),
    rv(21, 4, 32, NONE, PC, U_IMM, "R_RISCV_TLS_GOT_HI20"),
    rv(22, 4, 32, NONE, PC, U_IMM, "R_RISCV_TLS_GD_HI20"),
    rv(23, 4, 32, NONE, PC | PCOFF, U_IMM, "R_RISCV_PCREL_HI20"),
    rv(24, 4, 32, NONE, NO_FLAGS, I_IMM, "R_RISCV_PCREL_LO12_I"),
    rv(25, 4, 32, NONE, NO_FLAGS, S_IMM, "R_RISCV_PCREL_LO12_S"),
    rv(26, 4, 32, NONE, NO_FLAGS, U_IMM, "R_RISCV_HI20"),
    rv(27, 4, 32, NONE, NO_FLAGS, I_IMM, "R_RISCV_LO12_I"),
    rv(28, 4, 32, NONE, NO_FLAGS, S_IMM, "R_RISCV_LO12_S"),
    rv(29, 4, 32, SIGN, IN_PLACE, U_IMM, "R_RISCV_TPREL_HI20"),
    rv(30, 4, 32, SIGN, NO_FLAGS, I_IMM, "R_RISCV_TPREL_LO12_I"),
    rv(31, 4, 32, SIGN, NO_FLAGS, S_IMM, "R_RISCV_TPREL_LO12_S"),
    rv(32, 0, 0, NONE, NO_FLAGS, 0, "R_RISCV_TPREL_ADD"),
    rv(33, 1, 8, NONE, NO_FLAGS, 0xff, "R_RISCV_ADD8", ADD_SUB),
    rv(34, 2, 16, NONE, NO_FLAGS, 0xffff, "R_RISCV_ADD16", ADD_SUB),
    rv(35, 4, 32, NONE, NO_FLAGS, W32, "R_RISCV_ADD32", ADD_SUB),
    rv(36, 8, 64, NONE, NO_FLAGS, ALL, "R_RISCV_ADD64", ADD_SUB),
    rv(37, 1, 8, NONE, NO_FLAGS, 0xff, "R_RISCV_SUB8", ADD_SUB),
    rv(38, 2, 16, NONE, NO_FLAGS, 0xffff, "R_RISCV_SUB16", ADD_SUB),
    rv(39, 4, 32, NONE, NO_FLAGS, W32, "R_RISCV_SUB32", ADD_SUB),
    rv(40, 8, 64, NONE, NO_FLAGS, ALL, "R_RISCV_SUB64", ADD_SUB),
    rv(41, 8, 0, NONE, NO_FLAGS, 0, "R_RISCV_ZUL_VTINHERIT", NO_SPECIAL),
    rv(42, 8, 0, NONE, NO_FLAGS, 0, "R_RISCV_ZUL_VTENTRY", ALWAYS_OK),
    rv(43, 0, 0, NONE, NO_FLAGS, 0, "R_RISCV_ALIGN"),
    rv(44, 2, 16, SIGN, PC | PCOFF, 0x1c7c, "R_RISCV_RVC_BRANCH"),
    rv(45, 2, 16, NONE, PC | PCOFF, 0x1ffc, "R_RISCV_RVC_JUMP"),
    rv(46, 2, 16, NONE, NO_FLAGS, 0x107c, "R_RISCV_RVC_LUI"),
    rv(47, 4, 32, NONE, NO_FLAGS, I_IMM, "R_RISCV_GPREL_I"),
    rv(48, 4, 32, NONE, NO_FLAGS, S_IMM, "R_RISCV_GPREL_S"),
    rv(49, 4, 32, SIGN, NO_FLAGS, I_IMM, "R_RISCV_TPREL_I"),
    rv(50, 4, 32, SIGN, NO_FLAGS, S_IMM, "R_RISCV_TPREL_S"),
    rv(51, 0, 0, NONE, NO_FLAGS, 0, "R_RISCV_RELAX"),
    rv(52, 1, 8, NONE, NO_FLAGS, 0x3f, "R_RISCV_SUB6", ADD_SUB),
    rv(53, 1, 8, NONE, NO_FLAGS, 0x3f, "R_RISCV_SET6"),
    rv(54, 1, 8, NONE, NO_FLAGS, 0xff, "R_RISCV_SET8"),
    rv(55, 2, 16, NONE, NO_FLAGS, 0xffff, "R_RISCV_SET16"),
    rv(56, 4, 32, NONE, NO_FLAGS, W32, "R_RISCV_SET32"),
    rv(57, 4, 32, NONE, PC, W32, "R_RISCV_32_PCREL"),
    rv(58, 4, 32, NONE, NO_FLAGS, W32, "R_RISCV_IRELATIVE"),
}};

constexpr uint32_t R_RISCV_ADD8 = 33;
constexpr uint32_t R_RISCV_ADD64 = 36;

constexpr elf_code_type riscv_codes[] = {
    {KOV_RELOC_NONE, 0},
    {KOV_RELOC_32, 1},
    {KOV_RELOC_64, 2},
    {KOV_RELOC_RISCV_ADD8, 33},
    {KOV_RELOC_RISCV_ADD16, 34},
    {KOV_RELOC_RISCV_ADD32, 35},
    {KOV_RELOC_RISCV_ADD64, 36},
    {KOV_RELOC_RISCV_SUB8, 37},
    {KOV_RELOC_RISCV_SUB16, 38},
    {KOV_RELOC_RISCV_SUB32, 39},
    {KOV_RELOC_RISCV_SUB64, 40},
    {KOV_RELOC_CTOR, 2},
    {KOV_RELOC_12_PCREL, 16},
    {KOV_RELOC_RISCV_HI20, 26},
    {KOV_RELOC_RISCV_LO12_I, 27},
    {KOV_RELOC_RISCV_LO12_S, 28},
    {KOV_RELOC_RISCV_PCREL_LO12_I, 24},
    {KOV_RELOC_RISCV_PCREL_LO12_S, 25},
    {KOV_RELOC_RISCV_CALL, 18},
    {KOV_RELOC_RISCV_CALL_PLT, 19},
    {KOV_RELOC_RISCV_PCREL_HI20, 23},
    {KOV_RELOC_RISCV_JMP, 17},
    {KOV_RELOC_RISCV_GOT_HI20, 20},
    {KOV_RELOC_RISCV_TLS_DTPMOD32, 6},
    {KOV_RELOC_RISCV_TLS_DTPREL32, 8},
    {KOV_RELOC_RISCV_TLS_DTPMOD64, 7},
    {KOV_RELOC_RISCV_TLS_DTPREL64, 9},
    {KOV_RELOC_RISCV_TLS_TPREL32, 10},
    {KOV_RELOC_RISCV_TLS_TPREL64, 11},
    {KOV_RELOC_RISCV_TPREL_HI20, 29},
    {KOV_RELOC_RISCV_TPREL_ADD, 32},
    {KOV_RELOC_RISCV_TPREL_LO12_S, 31},
    {KOV_RELOC_RISCV_TPREL_LO12_I, 30},
    {KOV_RELOC_RISCV_TLS_GOT_HI20, 21},
    {KOV_RELOC_RISCV_TLS_GD_HI20, 22},
    {KOV_RELOC_RISCV_ALIGN, 43},
    {KOV_RELOC_RISCV_RVC_BRANCH, 44},
    {KOV_RELOC_RISCV_RVC_JUMP, 45},
    {KOV_RELOC_RISCV_RVC_LUI, 46},
    {KOV_RELOC_RISCV_GPREL_I, 47},
    {KOV_RELOC_RISCV_GPREL_S, 48},
    {KOV_RELOC_RISCV_TPREL_I, 49},
    {KOV_RELOC_RISCV_TPREL_S, 50},
    {KOV_RELOC_RISCV_RELAX, 51},
    {KOV_RELOC_RISCV_SUB6, 52},
    {KOV_RELOC_RISCV_SET6, 53},
    {KOV_RELOC_RISCV_SET8, 54},
    {KOV_RELOC_RISCV_SET16, 55},
    {KOV_RELOC_RISCV_SET32, 56},
    {KOV_RELOC_RISCV_32_PCREL, 57},
};
static_assert(std::size(riscv_codes) == 50);

uint64_t load_field(const kov_file* file, const uint8_t* p, unsigned bits) {
  switch (bits) {
    case 8: return *p;
    case 16: return file->target->load_data_u16(p);
    case 32: return file->target->load_data_u32(p);
    case 64: return file->target->load_data_u64(p);
    default: kov_internal_abort("elfxx-riscv", __LINE__, "riscv_elf_add_sub_reloc");
  }
}

void store_field(const kov_file* file, uint8_t* p, unsigned bits, uint64_t value) {
  switch (bits) {
    case 8: *p = static_cast<uint8_t>(value); return;
    case 16: file->target->store_data_16(value, p); return;
    case 32: file->target->store_data_32(value, p); return;
    case 64: file->target->store_data_64(value, p); return;
    default: kov_internal_abort("elfxx-riscv", __LINE__, "riscv_elf_add_sub_reloc");
  }
}

}  // namespace

const kov_howto* riscv_howto_of_type(kov_file* file, uint64_t type) {
  if (type < riscv_howtos.size()) return &riscv_howtos[type];
  kov_report_error("%pB: unsupported relocation type %#x", file, static_cast<unsigned>(type));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return nullptr;
}

// The unassigned types 12-15 have rows for the table's indexing only: a file that uses one is refused.
bool riscv_rela_howto_lookup(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  uint64_t type = elf_reloc_type_of(file, record);
  entry->howto = riscv_howto_of_type(file, type);
  if (entry->howto == nullptr) return false;
  if (entry->howto->name == nullptr) return elf_refuse_reloc_type(file, entry, type);
  return true;
}

const kov_howto* riscv_howto_for_code(kov_file*, kov_reloc_code code) {
  if (int64_t type = elf_type_of_code(riscv_codes, code); type >= 0) return &riscv_howtos[static_cast<size_t>(type)];
  kov_set_error(KOV_ERR_BAD_VALUE);
  return nullptr;
}

const kov_howto* riscv_howto_for_name(kov_file*, const char* name) { return elf_howto_by_name(riscv_howtos, name); }

// Applied outside a link (debugging sections of an object read on their own): the field holds one end of a label
// difference and gets the symbol's address added or taken away.
kov_reloc_status riscv_elf_add_sub_reloc(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                         kov_section* input_section, kov_file* output_file, char**) {
  const kov_howto* howto = entry->howto;
  if (output_file != nullptr) {
    if ((symbol->flags & KOV_SYM_SECTION_SYM) != 0 || (howto->partial_in_place && entry->addend != 0))
      return RELOC_STATUS_CONTINUE;
    entry->address += input_section->output_offset;
    return RELOC_STATUS_OK;
  }
  if (!kov_reloc_offset_within_section(howto, file, input_section, entry->address)) return RELOC_STATUS_OUT_OF_RANGE;
  const kov_section* target = symbol->section;
  uint64_t value = symbol->value + entry->addend;
  if (target != nullptr) {
    value += target->output_offset;
    if (target->output_section != nullptr) value += target->output_section->vma;
  }
  uint8_t* field = static_cast<uint8_t*>(contents) + entry->address;
  uint64_t old = load_field(file, field, howto->bit_size);
  bool add = howto->type >= R_RISCV_ADD8 && howto->type <= R_RISCV_ADD64;
  store_field(file, field, howto->bit_size, add ? old + value : old - value);
  return RELOC_STATUS_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// ISA strings

namespace {

// The single-letter extensions after the base, in the order an ISA string must give them.
constexpr const char STANDARD_ORDER[] = "mafdqlcbjtpvn";

// The rank of each letter in canonical order: the bases e, i and g first, then the standard order; 0 for a letter
// that is no standard extension.
constexpr std::array<int, 26> riscv_ext_rank = [] {
  std::array<int, 26> rank{};
  rank['e' - 'a'] = 1;
  rank['i' - 'a'] = 2;
  rank['g' - 'a'] = 3;
  int next = 4;
  for (const char* c = STANDARD_ORDER; *c != '\0'; ++c) rank[*c - 'a'] = next++;
  return rank;
}();

int rank_of(char c) { return c >= 'a' && c <= 'z' ? riscv_ext_rank[c - 'a'] : 0; }

// Prefixed extensions by class, in the order the classes follow the standard ones. "zxm" is tried before "z".
enum prefix_kind : int { CLASS_Z = 1, CLASS_S = 2, CLASS_H = 3, CLASS_ZXM = 4, CLASS_X = 5, CLASS_UNKNOWN = 6 };

struct prefix_row {
  const char* prefix;
  prefix_kind cls;
};
constexpr prefix_row riscv_prefix_class[] = {
    {"zxm", CLASS_ZXM}, {"z", CLASS_Z}, {"s", CLASS_S}, {"h", CLASS_H}, {"x", CLASS_X},
};

prefix_kind class_of(const char* name) {
  for (const prefix_row& row : riscv_prefix_class)
    if (std::strncmp(name, row.prefix, std::strlen(row.prefix)) == 0) return row.cls;
  return CLASS_UNKNOWN;
}

// The z extensions a checking parse accepts.
constexpr const char* known_z_extensions[] = {"zba", "zbb", "zbc", "zicsr", "zifencei", "zihintpause"};

bool is_known_z(const char* name) {
  for (const char* known : known_z_extensions)
    if (std::strcmp(name, known) == 0) return true;
  return false;
}

// Extensions that imply others: the base i before 2.1 still held the CSR and fence.i instructions, and the
// floating-point extensions build on each other.
struct implicit_rule_row {
  const char* extension;
  const char* implied;
  bool (*holds)(const riscv_ext_entry* entry);
};

bool always(const riscv_ext_entry*) { return true; }
bool before_2_1(const riscv_ext_entry* e) { return e->major < 2 || (e->major == 2 && e->minor <= 0); }

constexpr implicit_rule_row riscv_implicit_rule[] = {
    {"e", "i", always},          {"i", "zicsr", before_2_1}, {"i", "zifencei", before_2_1}, {"g", "zicsr", always},
    {"g", "zifencei", always},   {"q", "d", always},         {"d", "f", always},            {"f", "zicsr", always},
};

bool same_name(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

riscv_ext_entry* new_entry(const char* name, int major, int minor) {
  auto* e = static_cast<riscv_ext_entry*>(malloc_or_die(sizeof(riscv_ext_entry)));
  e->name = strdup_or_die(name);
  e->major = major;
  e->minor = minor;
  e->next = nullptr;
  return e;
}

bool version_unknown(const riscv_ext_entry* e) { return e->major == RISCV_NO_VERSION || e->minor == RISCV_NO_VERSION; }

// Where the standard extensions end: the end of the string, or a prefixed extension.
bool at_prefixed(const char* p) { return class_of(p) != CLASS_UNKNOWN; }

}  // namespace

const char* riscv_standard_ext_order() { return STANDARD_ORDER; }

unsigned riscv_decimal_digits(uint32_t n) {
  unsigned digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

int riscv_subset_order(const char* a, const char* b) {
  int ra = rank_of(a[0]), rb = rank_of(b[0]);
  if (ra > 0 && rb > 0) return ra - rb;
  prefix_kind ca = class_of(a), cb = class_of(b);
  int order_a = ca != CLASS_UNKNOWN ? -ca : ra;
  int order_b = cb != CLASS_UNKNOWN ? -cb : rb;
  if (order_a != order_b) return order_b - order_a;
  // Within the z class the letter after the z decides first, in the rank order of the single letters.
  if (ca == CLASS_Z && a[0] != '\0' && b[0] != '\0') {
    int second_a = rank_of(a[1]), second_b = rank_of(b[1]);
    if (second_a != second_b) return second_a - second_b;
  }
  return strcasecmp(a[0] != '\0' ? a + 1 : a, b[0] != '\0' ? b + 1 : b);
}

bool riscv_find_subset(const riscv_ext_list* list, const char* name, riscv_ext_entry** out) {
  riscv_ext_entry* before = nullptr;
  for (riscv_ext_entry* e = list->head; e != nullptr; e = e->next) {
    int order = riscv_subset_order(e->name, name);
    if (order == 0) {
      if (out != nullptr) *out = e;
      return true;
    }
    if (order > 0) break;
    before = e;
  }
  if (out != nullptr) *out = before;
  return false;
}

// The new entry goes after the last one; the tail may lag behind an implied extension inserted at the end, which
// must not be cut off.
void riscv_append_subset(riscv_ext_list* list, const char* name, int major, int minor) {
  riscv_ext_entry* e = new_entry(name, major, minor);
  riscv_ext_entry* last = list->tail != nullptr ? list->tail : list->head;
  while (last != nullptr && last->next != nullptr) last = last->next;
  if (last != nullptr) last->next = e;
  else list->head = e;
  list->tail = e;
}

void riscv_add_parsed_subset(riscv_isa_parse_ctl* ctl, const char* name, int major, int minor, bool implicit) {
  if ((major == RISCV_NO_VERSION || minor == RISCV_NO_VERSION) && ctl->default_version != nullptr)
    ctl->default_version(name, &major, &minor);
  if (!implicit && (major == RISCV_NO_VERSION || minor == RISCV_NO_VERSION)) {
    if (name[0] == 'x') ctl->report("x ISA extension `%s' must be set with the versions", name);
    else ctl->report("cannot find default versions of the ISA extension `%s'", name);
    return;
  }
  if (!implicit) {
    riscv_append_subset(ctl->list, name, major, minor);
    return;
  }
  riscv_ext_entry** link = &ctl->list->head;
  for (; *link != nullptr; link = &(*link)->next) {
    int order = riscv_subset_order((*link)->name, name);
    if (order == 0) return;
    if (order > 0) break;
  }
  riscv_ext_entry* e = new_entry(name, major, minor);
  e->next = *link;
  *link = e;
}

void riscv_free_subsets(riscv_ext_list* list) {
  for (riscv_ext_entry* e = list->head; e != nullptr;) {
    riscv_ext_entry* next = e->next;
    std::free(e->name);
    std::free(e);
    e = next;
  }
  list->head = list->tail = nullptr;
}

// Reads "2p0", "2" or nothing after the extension `name`. The string comes from a file: a number above the largest
// int is refused rather than wrapped, which would turn it into the no-version marker or a negative version.
const char* riscv_scan_version(riscv_isa_parse_ctl* ctl, const char* isa, const char* p, int* major, int* minor,
                               bool standard, const char* name) {
  *major = *minor = 0;
  int64_t number = 0;
  bool reading_major = true;
  for (; *p != '\0'; ++p) {
    if (std::isdigit(static_cast<unsigned char>(*p))) {
      number = number * 10 + (*p - '0');
      if (number > INT_MAX) {
        ctl->report("-march=%s: version number of ISA extension `%s' is too large", isa, name);
        return nullptr;
      }
    } else if (*p == 'p') {
      if (!std::isdigit(static_cast<unsigned char>(p[1]))) {
        // A standard extension's "p" without digits is the next extension, P; after a minor number it ends the
        // version as any other letter does.
        if (standard && !reading_major) break;
        if (standard) {
          *major = static_cast<int>(number);
          *minor = 0;
          return p;
        }
        ctl->report("-march=%s: expect number after `%dp'", isa, static_cast<int>(number));
        return nullptr;
      }
      *major = static_cast<int>(number);
      reading_major = false;
      number = 0;
    } else {
      break;
    }
  }
  if (reading_major) *major = static_cast<int>(number);
  else *minor = static_cast<int>(number);
  // A written 0p0 counts as no version.
  if (*major == 0 && *minor == 0) *major = *minor = RISCV_NO_VERSION;
  return p;
}

namespace {

// The base extension after "rv32" or "rv64"; the cursor into the standard order where the next letters begin.
const char* parse_base(riscv_isa_parse_ctl* ctl, const char* isa, const char* p, const char** cursor) {
  int major, minor;
  switch (*p) {
    case 'i':
    case 'e': {
      const char base[2] = {*p, '\0'};
      p = riscv_scan_version(ctl, isa, p + 1, &major, &minor, true, base);
      if (p == nullptr) return nullptr;
      riscv_add_parsed_subset(ctl, base, major, minor, false);
      if (base[0] == 'e' && *ctl->xlen > 32) {
        ctl->report("-march=%s: rv%de is not a valid base ISA", isa, static_cast<int>(*ctl->xlen));
        return nullptr;
      }
      *cursor = STANDARD_ORDER;
      return p;
    }
    case 'g':
      // g stands for imafd; a version written after it means nothing.
      p = riscv_scan_version(ctl, isa, p + 1, &major, &minor, true, "g");
      if (p == nullptr) return nullptr;
      for (const char* name : {"i", "m", "a", "f", "d"})
        riscv_add_parsed_subset(ctl, name, RISCV_NO_VERSION, RISCV_NO_VERSION, false);
      riscv_add_parsed_subset(ctl, "g", RISCV_NO_VERSION, RISCV_NO_VERSION, true);
      *cursor = std::strchr(STANDARD_ORDER, 'q');
      return p;
    default:
      ctl->report("-march=%s: first ISA extension must be `e', `i' or `g'", isa);
      return nullptr;
  }
}

// Each single letter at most once, and only in the standard order.
const char* parse_standard(riscv_isa_parse_ctl* ctl, const char* isa, const char* p, const char* cursor) {
  while (*p != '\0' && !at_prefixed(p)) {
    if (*p == '_') {
      ++p;
      continue;
    }
    while (*cursor != '\0' && *cursor != *p) ++cursor;
    if (*cursor == '\0') {
      if (rank_of(*p) > 0) ctl->report("-march=%s: standard ISA extension `%c' is not in canonical order", isa, *p);
      else ctl->report("-march=%s: unknown standard and prefixed ISA extension `%s'", isa, p);
      return nullptr;
    }
    ++cursor;
    const char name[2] = {*p, '\0'};
    int major, minor;
    p = riscv_scan_version(ctl, isa, p + 1, &major, &minor, true, name);
    if (p == nullptr) return nullptr;
    riscv_add_parsed_subset(ctl, name, major, minor, false);
  }
  return p;
}

bool refused_prefixed(const riscv_isa_parse_ctl* ctl, const char* name) {
  if (!ctl->check_unknown_prefixed) return false;
  switch (class_of(name)) {
    case CLASS_Z: return !is_known_z(name);
    case CLASS_X: return std::strlen(name) <= 1;
    default: return true;
  }
}

// Multi-letter extensions, separated by '_', in canonical order and each once.
bool parse_prefixed(riscv_isa_parse_ctl* ctl, const char* isa, const char* p) {
  while (*p != '\0') {
    if (*p == '_') {
      ++p;
      continue;
    }
    if (!at_prefixed(p)) {
      ctl->report("-march=%s: unknown prefix class for the ISA extension `%s'", isa, p);
      return false;
    }
    const char* end = p + 1;
    while (*end != '\0' && *end != '_' && !std::isdigit(static_cast<unsigned char>(*end))) ++end;
    std::string name(p, end);
    int major, minor;
    const char* after = riscv_scan_version(ctl, isa, end, &major, &minor, false, name.c_str());
    if (after == nullptr) return false;
    if (refused_prefixed(ctl, name.c_str())) {
      ctl->report("-march=%s: unknown prefixed ISA extension `%s'", isa, name.c_str());
      return false;
    }
    const riscv_ext_entry* tail = ctl->list->tail;
    if (tail != nullptr && same_name(tail->name, name.c_str())) {
      ctl->report("-march=%s: duplicate prefixed ISA extension `%s'", isa, name.c_str());
      return false;
    }
    if (tail != nullptr && riscv_subset_order(tail->name, name.c_str()) > 0) {
      ctl->report("-march=%s: prefixed ISA extension `%s' is not in expected order.  It must come before `%s'", isa,
                  name.c_str(), tail->name);
      return false;
    }
    riscv_add_parsed_subset(ctl, name.c_str(), major, minor, false);
    p = after;
    if (*p != '\0' && *p != '_') {
      ctl->report("-march=%s: prefixed ISA extension must separate with _", isa);
      return false;
    }
  }
  return true;
}

// Later rules see what earlier ones added: q brings d, which brings f, which brings zicsr.
void add_implied(riscv_isa_parse_ctl* ctl) {
  for (const implicit_rule_row& rule : riscv_implicit_rule) {
    riscv_ext_entry* e = nullptr;
    if (riscv_find_subset(ctl->list, rule.extension, &e) && rule.holds(e))
      riscv_add_parsed_subset(ctl, rule.implied, RISCV_NO_VERSION, RISCV_NO_VERSION, true);
  }
}

bool check_combinations(riscv_isa_parse_ctl* ctl, const char* isa) {
  bool ok = true;
  if (riscv_find_subset(ctl->list, "e", nullptr) && riscv_find_subset(ctl->list, "f", nullptr)) {
    ctl->report("-march=%s: rv32e does not support the `f' extension", isa);
    ok = false;
  }
  if (riscv_find_subset(ctl->list, "q", nullptr) && *ctl->xlen == 32) {
    ctl->report("-march=%s: rv32 does not support the `q' extension", isa);
    ok = false;
  }
  return ok;
}

}  // namespace

bool riscv_isa_parse(riscv_isa_parse_ctl* ctl, const char* isa) {
  for (const char* c = isa; *c != '\0'; ++c)
    if (std::isupper(static_cast<unsigned char>(*c))) {
      ctl->report("-march=%s: ISA string cannot contain uppercase letters", isa);
      return false;
    }
  if (std::strncmp(isa, "rv32", 4) == 0) {
    *ctl->xlen = 32;
  } else if (std::strncmp(isa, "rv64", 4) == 0) {
    *ctl->xlen = 64;
  } else {
    if (isa[0] != '\0') ctl->report("-march=%s: ISA string must begin with rv32 or rv64", isa);
    return false;
  }
  const char* cursor = nullptr;
  const char* p = parse_base(ctl, isa, isa + 4, &cursor);
  if (p == nullptr) return false;
  p = parse_standard(ctl, isa, p, cursor);
  if (p == nullptr || !parse_prefixed(ctl, isa, p)) return false;
  add_implied(ctl);
  return check_combinations(ctl, isa);
}

namespace {

// The room a version number takes: its digits read as an unsigned 32-bit number (an unknown -1 counts ten), or
// what "%d" prints when that is more (a sign and ten digits for the most negative numbers).
uint64_t version_room(int v) {
  const unsigned as_unsigned = riscv_decimal_digits(static_cast<uint32_t>(v));
  const unsigned printed = v < 0 ? 1 + riscv_decimal_digits(0u - static_cast<uint32_t>(v)) : as_unsigned;
  return std::max(as_unsigned, printed);
}

}  // namespace

// Room for "rv64" and, per entry, its name, both version numbers, a 'p' and a separator.
uint64_t riscv_arch_text_bound(const riscv_ext_entry* first) {
  uint64_t size = 6;
  for (const riscv_ext_entry* e = first; e != nullptr; e = e->next)
    size += std::strlen(e->name) + version_room(e->major) + version_room(e->minor) + 2;
  return size;
}

// The base needs no separator; entries without a version are left out, and so is an i after e.
char* riscv_build_arch_text(unsigned xlen, const riscv_ext_list* list) {
  uint64_t size = riscv_arch_text_bound(list->head);
  char* text = static_cast<char*>(malloc_or_die(size));
  int length = std::snprintf(text, size, "rv%u", xlen);
  const riscv_ext_entry* e = list->head;
  while (e != nullptr) {
    const char* separator = same_name(e->name, "i") || same_name(e->name, "e") ? "" : "_";
    uint64_t used = length > 0 ? static_cast<uint64_t>(length) : 0;
    if (used < size) {
      int n = std::snprintf(text + used, size - used, "%s%s%dp%d", separator, e->name, e->major, e->minor);
      if (n > 0) length += n;
    }
    const riscv_ext_entry* printed = e;
    e = e->next;
    while (e != nullptr && (version_unknown(e) || (same_name(printed->name, "e") && same_name(e->name, "i"))))
      e = e->next;
  }
  return text;
}
