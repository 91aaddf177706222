// The AVR ELF target: vector, back-end record, machine numbers in e_flags and the relocation table; the link
// table with its jump stubs, the relocation of input sections, link-time relaxation and ".avr.prop" records.
#include "kov/elf32-avr.h"

#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/elf-write.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The machine code that avr_flags_from_machine puts into the headers it writes, including those of
// files read with EM_AVR_OLD.
constexpr uint16_t EM_AVR = 83;
constexpr uint16_t EM_AVR_OLD = 0x1057;  // the machine code of the first AVR toolchains, still read
// The fallback in three places: a machine field outside 1-107, a value in that range without a
// machine of its own, and a header whose e_machine is neither of the two AVR codes.
constexpr uint32_t AVR_DEFAULT_MACHINE = 2;

// ------------------------------------------------------------------------------------------------------------
// Relocation descriptions. Fields are 16-bit little-endian instruction words unless the row says otherwise; a
// DIFF relocation keeps the difference that the assembler stored.

enum special_kind : unsigned { GENERIC, DIFF };

// Builds one row of avr_howtos. A DIFF row gets a source mask of 0 and avr_diff_reloc_special as
// its function, which reports success without touching the contents, so the difference stored by
// the assembler stays as it is. The pc flag fills two fields of the howto, so a row is either
// relative in both or in neither.
constexpr kov_howto avr(uint32_t type, unsigned bytes, unsigned bits, unsigned shift, kov_overflow_rule check,
                        uint64_t mask, const char* name, unsigned position = 0, bool pc = false,
                        special_kind special = GENERIC) {
  uint64_t source = special == DIFF ? 0 : mask;
  kov_howto_special_fn fn = special == DIFF ? avr_diff_reloc_special : elf_generic_reloc;
  return kov_howto{type, elf_howto_size_code(bytes), bits, shift, position, check, 0, pc, 0, pc, source, mask, fn, name};
}

constexpr auto NONE = OVERFLOW_NONE;
constexpr auto BITF = OVERFLOW_BITFIELD;

// The index of a row equals its relocation type, and avr_howto_for_reloc, avr_howto_for_code and
// avr_relocate_section index the array on that assumption; a row may not be moved or left out. For
// the instruction forms the table gives only size, range and name: where the bits go in the word
// is coded in patch, which hands just the plain data types to the library's howto-driven routine.
constexpr std::array<kov_howto, 37> avr_howtos = {{
    avr(0, 0, 0, 0, NONE, 0, "R_AVR_NONE"),
    avr(1, 4, 32, 0, BITF, 0xffffffff, "R_AVR_32"),
    avr(2, 2, 7, 1, BITF, 0xffff, "R_AVR_7_PCREL", 3, true),
    avr(3, 2, 13, 1, BITF, 0xfff, "R_AVR_13_PCREL", 0, true),
    avr(4, 2, 16, 0, NONE, 0xffff, "R_AVR_16"),
    avr(5, 2, 16, 1, BITF, 0xffff, "R_AVR_16_PM"),
    avr(6, 2, 8, 0, NONE, 0xffff, "R_AVR_LO8_LDI"),
    avr(7, 2, 8, 8, NONE, 0xffff, "R_AVR_HI8_LDI"),
    avr(8, 2, 8, 16, NONE, 0xffff, "R_AVR_HH8_LDI"),
    avr(9, 2, 8, 0, NONE, 0xffff, "R_AVR_LO8_LDI_NEG"),
    avr(10, 2, 8, 8, NONE, 0xffff, "R_AVR_HI8_LDI_NEG"),
    avr(11, 2, 8, 16, NONE, 0xffff, "R_AVR_HH8_LDI_NEG"),
    avr(12, 2, 8, 1, NONE, 0xffff, "R_AVR_LO8_LDI_PM"),
    avr(13, 2, 8, 9, NONE, 0xffff, "R_AVR_HI8_LDI_PM"),
    avr(14, 2, 8, 17, NONE, 0xffff, "R_AVR_HH8_LDI_PM"),
    avr(15, 2, 8, 1, NONE, 0xffff, "R_AVR_LO8_LDI_PM_NEG"),
    avr(16, 2, 8, 9, NONE, 0xffff, "R_AVR_HI8_LDI_PM_NEG"),
    avr(17, 2, 8, 17, NONE, 0xffff, "R_AVR_HH8_LDI_PM_NEG"),
    avr(18, 4, 23, 1, NONE, 0xffffffff, "R_AVR_CALL"),
    avr(19, 2, 16, 0, NONE, 0xffff, "R_AVR_LDI"),
    avr(20, 1, 6, 0, NONE, 0xffff, "R_AVR_6"),
    avr(21, 1, 6, 0, NONE, 0xffff, "R_AVR_6_ADIW"),
    avr(22, 2, 8, 24, NONE, 0xffff, "R_AVR_MS8_LDI"),
    avr(23, 2, 8, 24, NONE, 0xffff, "R_AVR_MS8_LDI_NEG"),
    avr(24, 2, 8, 1, NONE, 0xffff, "R_AVR_LO8_LDI_GS"),
    avr(25, 2, 8, 9, NONE, 0xffff, "R_AVR_HI8_LDI_GS"),
    avr(26, 1, 8, 0, BITF, 0xff, "R_AVR_8"),
    avr(27, 1, 8, 0, NONE, 0xffffff, "R_AVR_8_LO8"),
    avr(28, 1, 8, 8, NONE, 0xffffff, "R_AVR_8_HI8"),
    avr(29, 1, 8, 16, NONE, 0xffffff, "R_AVR_8_HLO8"),
    avr(30, 1, 8, 0, BITF, 0xff, "R_AVR_DIFF8", 0, false, DIFF),
    avr(31, 2, 16, 0, BITF, 0xffff, "R_AVR_DIFF16", 0, false, DIFF),
    avr(32, 4, 32, 0, BITF, 0xffffffff, "R_AVR_DIFF32", 0, false, DIFF),
    avr(33, 2, 7, 0, NONE, 0xffff, "R_AVR_LDS_STS_16"),
    avr(34, 1, 6, 0, NONE, 0xffffff, "R_AVR_PORT6"),
    avr(35, 1, 5, 0, NONE, 0xffffff, "R_AVR_PORT5"),
    avr(36, 4, 32, 0, BITF, 0xffffffff, "R_AVR_32_PCREL", 0, true),
}};

// Translates the library's relocation codes into AVR types. The order of the rows carries no
// meaning here, as the type is spelled out in the second column; each type from 0 to 36 appears
// once.
constexpr elf_code_type avr_codes[] = {
    {KOV_RELOC_NONE, 0},
    {KOV_RELOC_32, 1},
    {KOV_RELOC_AVR_7_PCREL, 2},
    {KOV_RELOC_AVR_13_PCREL, 3},
    {KOV_RELOC_16, 4},
    {KOV_RELOC_AVR_16_PM, 5},
    {KOV_RELOC_AVR_LO8_LDI, 6},
    {KOV_RELOC_AVR_HI8_LDI, 7},
    {KOV_RELOC_AVR_HH8_LDI, 8},
    {KOV_RELOC_AVR_MS8_LDI, 22},
    {KOV_RELOC_AVR_LO8_LDI_NEG, 9},
    {KOV_RELOC_AVR_HI8_LDI_NEG, 10},
    {KOV_RELOC_AVR_HH8_LDI_NEG, 11},
    {KOV_RELOC_AVR_MS8_LDI_NEG, 23},
    {KOV_RELOC_AVR_LO8_LDI_PM, 12},
    {KOV_RELOC_AVR_LO8_LDI_GS, 24},
    {KOV_RELOC_AVR_HI8_LDI_PM, 13},
    {KOV_RELOC_AVR_HI8_LDI_GS, 25},
    {KOV_RELOC_AVR_HH8_LDI_PM, 14},
    {KOV_RELOC_AVR_LO8_LDI_PM_NEG, 15},
    {KOV_RELOC_AVR_HI8_LDI_PM_NEG, 16},
    {KOV_RELOC_AVR_HH8_LDI_PM_NEG, 17},
    {KOV_RELOC_AVR_CALL, 18},
    {KOV_RELOC_AVR_LDI, 19},
    {KOV_RELOC_AVR_6, 20},
    {KOV_RELOC_AVR_6_ADIW, 21},
    {KOV_RELOC_8, 26},
    {KOV_RELOC_AVR_8_LO, 27},
    {KOV_RELOC_AVR_8_HI, 28},
    {KOV_RELOC_AVR_8_HLO, 29},
    {KOV_RELOC_AVR_DIFF8, 30},
    {KOV_RELOC_AVR_DIFF16, 31},
    {KOV_RELOC_AVR_DIFF32, 32},
    {KOV_RELOC_AVR_LDS_STS_16, 33},
    {KOV_RELOC_AVR_PORT6, 34},
    {KOV_RELOC_AVR_PORT5, 35},
    {KOV_RELOC_32_PCREL, 36},
};
// Keeps the number of codes equal to the number of rows in avr_howtos. It checks the count only,
// so a row with a wrong type would still compile.
static_assert(std::size(avr_codes) == 37);

// The library's machine for each value 1-107 of the e_flags machine field: the AVR families that have a machine
// of their own map to themselves, every other value to the default family 2.
constexpr std::array<uint8_t, 107> machine_of_flags = [] {
  // Slot v - 1 holds the answer for field value v, so value 107 is the last slot, 106. The table
  // is computed at compile time, and its values fit a byte because none exceeds 107.
  std::array<uint8_t, 107> table{};
  for (unsigned v = 1; v <= 107; v++) {
    // Examples: 5, 35 and 103 map to themselves, while 7, 30 and 99 fall to machine 2. A new
    // family that gets a machine of its own has to be added to this condition, or files marked
    // with it are read and written as machine 2.
    bool own = v <= 6 || v == 25 || v == 31 || v == 35 || v == 51 || v >= 100;
    table[v - 1] = static_cast<uint8_t>(own ? v : AVR_DEFAULT_MACHINE);
  }
  return table;
}();

// ".noinit" holds data that a reset must leave alone: it takes no space in the file.
constexpr elf_special_section_rule avr_special_sections[] = {
    {".noinit", 7, 0, elf::SHT_NOBITS, elf::SHF_WRITE | elf::SHF_ALLOC},
    {nullptr, 0, 0, 0, 0},
};

// Every field that this record does not set is the generic ELF32 record's. Copied when the library starts, so that
// it follows that record.
const elf_backend_hooks avr_record = [] {
  // Start from the complete generic record and overwrite only what differs, so a hook not named
  // below keeps its generic behaviour.
  elf_backend_hooks h = elf32_generic_hooks;
  h.architecture = KOV_ARCH_AVR;
  h.private_layout_id = ELF_LAYOUT_AVR;
  h.os_variant = ELF_OS_GENERIC;
  h.machine_number = EM_AVR;
  h.alt_machine_code_1 = EM_AVR_OLD;
  // With a page size of 1, rounding an address to a page boundary changes nothing, so segments are
  // not padded apart for paging.
  h.max_page_size = h.min_page_size = h.common_page_size = h.relro_page_size = 1;
  h.size_ops = &elf32_size_ops;
  h.got_reserved_size = 0;
  // rela_allowed, rela_by_default, rela_for_plt_and_copies, relocatable_adjusts_addends, plt_align_log2 2,
  // supports_gc, defines_got_symbol, uses_dynbss, exec_stack_default.
  h.option_bits = 0x11a4078;
  h.special_section_table = avr_special_sections;
  h.rela_howto_lookup = avr_howto_for_reloc;
  // Only relocation records with an explicit addend get a lookup. This fits patch, which takes the
  // addend from r_addend and not from the bytes being relocated.
  h.rel_howto_lookup = nullptr;
  // These two hooks are a pair: the first turns e_flags into the library's machine, the second
  // turns the machine back into e_flags. Both go through avr_machine_of_flags_value, so they have
  // to agree on its table.
  h.after_probe = avr_machine_from_flags;
  h.after_write = avr_flags_from_machine;
  h.relocate_section = avr_relocate_section;
  return h;
}();

}  // namespace

namespace {

// The vector stores only the address of avr_record, and that address is a constant expression even
// though the record is filled when the library starts. This is what lets kov_vec_elf32_avr be
// constinit.
constexpr kov_target_vector avr_vector() {
  kov_target_vector v = elf_make_target_vector("elf32-avr", KOV_LITTLE_ENDIAN, false, 1, nullptr, &avr_record);
  v.on_new_section = avr_new_section_data;
  v.howto_for_code = avr_howto_for_code;
  v.howto_for_name = avr_howto_for_name;
  v.relocated_section_contents = avr_relocated_section_contents;
  v.relax_section = elf32_avr_relax_section;
  v.new_link_table = avr_create_link_table;
  v.link_add_symbols = elf_link_add_file_symbols;
  v.copy_link_symbol_type = elf_link_copy_symbol_type;
  v.final_link = kov_elf_final_link;
  v.define_bounds_symbols = elf_link_define_start_stop_symbol;
  return v;
}

}  // namespace

// constinit makes the build fail if the vector would ever need code at start-up, so other files
// can refer to it during their own static initialisation. The record it points to carries no such
// promise.
constinit const kov_target_vector kov_vec_elf32_avr = avr_vector();

// The field counts from 1 and the table from 0. A field of 0 or above 107 is answered before the
// table is indexed: 0 gives 2, 6 gives 6, 40 gives 2 through the table, 200 gives 2 again.
uint32_t avr_machine_of_flags_value(uint32_t machine_field) {
  if (machine_field < 1 || machine_field > machine_of_flags.size()) return AVR_DEFAULT_MACHINE;
  return machine_of_flags[machine_field - 1];
}

// Only a header with one of the two AVR machine codes has its e_flags consulted; with another code
// the flags could mean something else, so the default machine is used. The mask drops the bits of
// e_flags outside the machine field before the lookup.
bool avr_machine_from_flags(kov_file* file) {
  const elf_file_header& h = elf_data(file)->header;
  uint32_t mach = AVR_DEFAULT_MACHINE;
  if (h.e_machine == EM_AVR || h.e_machine == EM_AVR_OLD) mach = avr_machine_of_flags_value(h.e_flags & EF_AVR_MACH);
  return kov_arch_set_from_list(file, KOV_ARCH_AVR, mach);
}

// The machine goes back into the low bits of e_flags; the relaxation mark above them stays.
bool avr_flags_from_machine(kov_file* file) {
  elf_file_header& h = elf_data(file)->header;
  h.e_machine = EM_AVR;
  // The machine runs through the same table as on reading. Values with a machine of their own map
  // to themselves, so reading and writing a file again keeps them, while any other number is
  // written as 2.
  h.e_flags = (h.e_flags & ~EF_AVR_MACH) | avr_machine_of_flags_value(kov_file_machine(file));
  return elf_after_write_checks(file);
}

// Gives a section private data of the size of avr_section_data. avr_section later casts
// format_data to that type, so the size passed here and the type cast to there must change
// together.
bool avr_new_section_data(kov_file* file, kov_section* section) {
  return elf_new_section_with_data(file, section, sizeof(avr_section_data));
}

// The type is checked against the table before it is used as an index: 36 is the last one
// accepted, and 37 goes to elf_refuse_reloc_type, whose result becomes the result here.
bool avr_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  uint64_t type = elf32_reloc_type(record->r_info);
  if (type >= avr_howtos.size()) return elf_refuse_reloc_type(file, entry, type);
  entry->howto = &avr_howtos[type];
  return true;
}

// A negative type stands for a code that avr_codes does not list, and it must be filtered out
// before the cast to size_t, which would turn it into a huge index.
const kov_howto* avr_howto_for_code(kov_file*, kov_reloc_code code) {
  int64_t type = elf_type_of_code(avr_codes, code);
  return type < 0 ? nullptr : &avr_howtos[static_cast<size_t>(type)];
}

const kov_howto* avr_howto_for_name(kov_file*, const char* name) { return elf_howto_by_name(avr_howtos, name); }

// Ignores all its arguments. The distance between two labels does not depend on where the section
// ends up, so there is nothing to add; relaxation, which does change such distances, corrects the
// stored bytes in adjust_difference.
kov_reloc_status avr_diff_reloc_special(kov_file*, kov_reloc_entry*, kov_symbol*, void*, kov_section*, kov_file*,
                                        char**) {
  return RELOC_STATUS_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Link settings and the link table

namespace {

// Passed to kov_assertion_failed as the place of a failed internal check.
constexpr const char* SOURCE = "elf32-avr";

// The numbers are the file format's and also the row indices of avr_howtos, so the two lists have
// to stay in step.
enum avr_type : uint32_t {
  R_AVR_NONE = 0, R_AVR_32 = 1, R_AVR_7_PCREL = 2, R_AVR_13_PCREL = 3, R_AVR_16 = 4, R_AVR_16_PM = 5,
  R_AVR_LO8_LDI = 6, R_AVR_HI8_LDI = 7, R_AVR_HH8_LDI = 8, R_AVR_LO8_LDI_NEG = 9, R_AVR_HI8_LDI_NEG = 10,
  R_AVR_HH8_LDI_NEG = 11, R_AVR_LO8_LDI_PM = 12, R_AVR_HI8_LDI_PM = 13, R_AVR_HH8_LDI_PM = 14,
  R_AVR_LO8_LDI_PM_NEG = 15, R_AVR_HI8_LDI_PM_NEG = 16, R_AVR_HH8_LDI_PM_NEG = 17, R_AVR_CALL = 18, R_AVR_LDI = 19,
  R_AVR_6 = 20, R_AVR_6_ADIW = 21, R_AVR_MS8_LDI = 22, R_AVR_MS8_LDI_NEG = 23, R_AVR_LO8_LDI_GS = 24,
  R_AVR_HI8_LDI_GS = 25, R_AVR_8 = 26, R_AVR_8_LO8 = 27, R_AVR_8_HI8 = 28, R_AVR_8_HLO8 = 29, R_AVR_DIFF8 = 30,
  R_AVR_DIFF16 = 31, R_AVR_DIFF32 = 32, R_AVR_LDS_STS_16 = 33, R_AVR_PORT6 = 34, R_AVR_PORT5 = 35,
  R_AVR_32_PCREL = 36,
};

// What the link editor sets for all links of the process (avr_set_link_params).
struct avr_link_settings {
  bool debug_stubs = false;
  bool debug_relax = false;
  // The default is so large that wrapped leaves ordinary distances alone. Since wrapped masks with
  // this value minus 1, a positive value has to be a power of two; 0 switches the wrapping off.
  uint64_t pc_wrap_around = 0x10000000;
  bool call_ret_replacement = true;
};
// One object for the whole process, not one per link table: a second link that calls
// avr_set_link_params changes the wrap-around and debug switches for the first one too.
avr_link_settings settings;

// 16-bit program-memory pointers reach 128 KiB of code.
constexpr uint64_t POINTER_REACH = 0x1ffff;

// ELF32 packs the symbol index above the low 8 bits and the type into them. Symbol 5 with type 3
// becomes 0x503, from which these helpers take 3 and 5 again.
uint32_t reloc_type(uint64_t r_info) { return static_cast<uint32_t>(r_info & 0xff); }
uint64_t reloc_symbol(uint64_t r_info) { return r_info >> 8; }
uint64_t make_info(uint64_t symbol, uint32_t type) { return symbol << 8 | type; }

// A null section, or one that is not placed in the output, counts as address 0. Callers rely on
// this for absolute symbols, whose value is then the whole address.
uint64_t output_address(const kov_section* s) {
  return s != nullptr && s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
}

uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void store16(uint8_t* p, uint64_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Constructor callback of the stub hash. When no storage is passed in, it takes an avr_stub_entry
// from the table's own pool, so entries are not freed one by one but go with the table. The base
// part is set up first and the stub's fields after it, so that setting up the base cannot
// overwrite them. The casts need the hash entry at the very start of avr_stub_entry.
kov_hash_entry* stub_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) {
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(avr_stub_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = kov_hash_new_entry(entry, table, name);
  if (entry != nullptr) {
    auto* s = reinterpret_cast<avr_stub_entry*>(entry);
    s->stub_offset = 0;
    s->target_value = 0;
    s->is_actually_needed = false;
  }
  return entry;
}

// Frees what the AVR table adds and then hands over to the generic destroy. That call has to be
// last, since the table itself is given up there and t may not be read afterwards. The arrays may
// still be null if the link stopped early, which std::free accepts.
void avr_link_table_free(kov_file* output) {
  auto* t = reinterpret_cast<elf_avr_link_table*>(kov_link_table_of(output));
  if (t != nullptr) {
    std::free(t->amt_stub_offsets);
    std::free(t->amt_destinations);
    std::free(t->input_list);
    std::free(t->local_symbols);
    t->amt_stub_offsets = t->amt_destinations = nullptr;
    t->input_list = nullptr;
    t->local_symbols = nullptr;
    kov_hash_table_release(&t->stub_hash);
  }
  elf_link_hash_table_destroy(output);
}

}  // namespace

// Checks the layout id before the cast. A link whose output has another target carries a table
// without the AVR fields, and for it the result is null; callers test for that before they use the
// table.
elf_avr_link_table* avr_link_table_of(const kov_link_info* info) {
  elf_link_table* t = elf_link_table_of(info);
  return t != nullptr && t->target_id == ELF_LAYOUT_AVR ? reinterpret_cast<elf_avr_link_table*>(t) : nullptr;
}

kov_link_symbol_table* avr_create_link_table(kov_file* output) {
  // The zeroed allocation matters: the stub pointers, counts and flags begin as null, 0 and false,
  // so the freeing code and avr_build_stubs can pass the arrays to std::free before they were
  // first allocated.
  auto* t = static_cast<elf_avr_link_table*>(kov_heap_zalloc(sizeof(elf_avr_link_table)));
  if (t == nullptr) return nullptr;
  // If this fails, the table has not been taken over by the output file, so it is freed directly.
  // Later failures go through the generic destroy.
  if (!elf_link_hash_table_setup(&t->elf, output, elf_link_hash_entry_create, sizeof(elf_link_entry), ELF_LAYOUT_AVR)) {
    std::free(t);
    return nullptr;
  }
  // While the stub hash does not exist yet, the generic destroy is the right one to have
  // installed. avr_link_table_free replaces it only after kov_hash_table_setup succeeded, because
  // it releases that hash.
  t->elf.base.free_table = elf_link_hash_table_destroy;
  if (!kov_hash_table_setup(&t->stub_hash, stub_entry_new, sizeof(avr_stub_entry))) {
    elf_link_hash_table_destroy(output);
    return nullptr;
  }
  t->elf.base.free_table = avr_link_table_free;
  return &t->elf.base;
}

// Called by the link editor once the link table exists. The stub file, stub section and no_stubs
// go into this link's table, the other four values into the process-wide settings. For a table of
// another target it does nothing at all, so the settings keep their earlier values.
void avr_set_link_params(kov_link_info* info, kov_file* stub_file, kov_section* stub_section, bool no_stubs,
                         bool debug_stubs, bool debug_relax, uint64_t pc_wrap_around, bool call_ret_replacement) {
  elf_avr_link_table* t = avr_link_table_of(info);
  if (t == nullptr) return;
  t->stub_file = stub_file;
  t->stub_section = stub_section;
  t->no_stubs = no_stubs;
  settings.debug_stubs = debug_stubs;
  settings.debug_relax = debug_relax;
  settings.pc_wrap_around = pc_wrap_around;
  settings.call_ret_replacement = call_ret_replacement;
}

// ---------------------------------------------------------------------------------------------------------------
// Relocating a section

namespace {

// The word of an LDI with the byte in its immediate: low nibble in bits 3:0, high nibble in bits 11:8.
uint16_t ldi_field(uint16_t word, uint64_t b) {
  // The mask 0xf0f0 keeps the opcode and the register number. Example: word 0xe080 with byte 0xa5
  // gives 0xe000 | 0x0080 | 0x0005 | 0x0a00 = 0xea85. Bits of b above the low byte are masked off,
  // so callers can pass a shifted address without trimming it.
  return static_cast<uint16_t>((word & 0xf0f0) | (b & 0xf) | ((b << 4) & 0xf00));
}

// A distance within the wrap-around of the program counter, as the nearer of its two ways round.
int64_t wrapped(int64_t d) {
  const int64_t wrap = static_cast<int64_t>(settings.pc_wrap_around);
  if (wrap <= 0) return d;
  // With a power of two the mask gives the distance modulo the wrap, also for negative values. For
  // a wrap of 0x2000, 0x1ffe stays 0x1ffe, lies in the upper half and becomes -2, while -0x1ffe
  // becomes 2. Results run from -wrap/2 up to wrap/2 - 1.
  d &= wrap - 1;
  if (d >= wrap / 2) d -= wrap;
  return d;
}

// What resolve finds out about a relocation's symbol. h stays null for a local symbol, and value
// stays 0 for a symbol that has no definition, so patch then works with the addend alone.
struct avr_symbol {
  elf_link_entry* h = nullptr;
  const char* name = "";
  uint64_t value = 0;
};

// The bytes each patched form reads and writes: instruction words, a call's two, or what the howto says.
unsigned access_width(uint32_t type, const kov_howto* howto) {
  // The width guards the bounds check in patch, so it has to match what patch really touches, not
  // what the table says. R_AVR_6, R_AVR_6_ADIW, R_AVR_PORT6 and R_AVR_PORT5 have a size of 1 in
  // their rows, yet patch loads and stores a whole word for them; taking the size from the row
  // would let a relocation on the last byte run past the end.
  switch (type) {
    case R_AVR_CALL: return 4;
    case R_AVR_DIFF8:
    case R_AVR_DIFF16:
    case R_AVR_DIFF32: return 0;
    case R_AVR_NONE:
    case R_AVR_32:
    case R_AVR_16:
    case R_AVR_8:
    case R_AVR_8_LO8:
    case R_AVR_8_HI8:
    case R_AVR_8_HLO8:
    case R_AVR_32_PCREL: return kov_get_reloc_size(howto);
    // A new type that patch hands to the library's howto-driven routine belongs in the list above;
    // a new type that patches one instruction word is covered here.
    default: return 2;
  }
}

// A program-memory pointer beyond 128 KiB of the vector base goes through a jump stub; false when none reaches.
bool through_stub(const elf_avr_link_table* t, uint64_t* v, uint64_t place) {
  // The subtraction is unsigned, so an address below the vector base turns into a huge number and
  // counts as out of reach as well. When the address is left unchanged, the result is still true:
  // the caller may go on with *v.
  if (t->no_stubs || *v - t->vector_base <= POINTER_REACH) return true;
  // With a vector base of 0, a destination that has no stub keeps this value, one past
  // POINTER_REACH, and the test after the search refuses it.
  uint64_t stub = 0x20000;
  // The table searched here is filled by avr_build_stubs, so stubs have to be built before
  // sections are relocated. The match is by exact address: scan_section_for_stubs must compute the
  // destination from symbol and addend in the same way as patch does.
  for (uint32_t i = 0; i < t->amt_entry_count; ++i)
    if (t->amt_destinations[i] == *v) {
      stub = output_address(t->stub_section) + t->amt_stub_offsets[i];
      break;
    }
  if (settings.debug_stubs)
    std::printf("LD: Using jump stub (at 0x%x) with destination 0x%x for reloc at address 0x%x.\n",
                static_cast<unsigned>(stub), static_cast<unsigned>(*v), static_cast<unsigned>(place));
  // Finding a stub is not enough, as the pointer now has to reach the stub itself. A stub section
  // placed too far from the vector base fails here.
  if (stub - t->vector_base > POINTER_REACH) return false;
  *v = stub;
  return true;
}

// Applies one relocation to the section's bytes and returns a status that report turns into a
// message. In the cases spelled out here the checks come before the store, so a refused relocation
// leaves the instruction as it was. r_offset counts from the start of the section, and
// symbol_value is already a final address.
kov_reloc_status patch(const elf_avr_link_table* t, const kov_howto* howto, kov_file* input, kov_section* section,
                       uint8_t* contents, const elf_reloc_record& r, uint64_t symbol_value) {
  const uint32_t type = reloc_type(r.r_info);
  // Every patched word lies within the section before it is read.
  const uint64_t limit = kov_reloc_section_limit(input, section);
  const unsigned width = access_width(type, howto);
  // Written as a subtraction after the first test, so a very large r_offset cannot wrap round and
  // look small. A DIFF type has width 0 and only needs its offset to be no greater than the limit.
  if (r.r_offset > limit || width > limit - r.r_offset) return RELOC_STATUS_OUT_OF_RANGE;
  uint8_t* at = contents + r.r_offset;
  const uint64_t place = output_address(section) + r.r_offset;
  // The addend is signed; adding it modulo 2^64 gives the right bits for negative ones as well. sv
  // is the same number seen as signed, for the range tests.
  const uint64_t v = symbol_value + static_cast<uint64_t>(r.r_addend);
  const int64_t sv = static_cast<int64_t>(v);
  auto ldi = [&](uint64_t b) {
    store16(at, ldi_field(load16(at), b));
    return RELOC_STATUS_OK;
  };
  // Program memory is addressed in 16-bit words, so a code address with bit 0 set cannot be
  // expressed in a word field.
  auto even = [](uint64_t x) { return (x & 1) == 0; };
  switch (type) {
    case R_AVR_7_PCREL: {
      // The program counter already points behind the 2-byte branch when the offset is applied,
      // hence the 2. Example: a branch at 0x100 to 0x110 has d = 14.
      const int64_t d = sv - static_cast<int64_t>(place) - 2;
      if ((d & 1) != 0) return RELOC_STATUS_OUT_OF_RANGE;
      if (d < -128 || d > 127) return RELOC_STATUS_OVERFLOW;
      // d is even, so shifting it left by 2 puts the word distance d / 2 into bits 9-3. For d = 14
      // the field becomes 0x38, which is 7 words; the mask 0xfc07 keeps the opcode and the
      // condition bits.
      store16(at, (load16(at) & 0xfc07) | ((static_cast<uint64_t>(d) << 2) & 0x3f8));
      return RELOC_STATUS_OK;
    }
    case R_AVR_13_PCREL: {
      int64_t d = sv - static_cast<int64_t>(place) - 2;
      if ((d & 1) != 0) return RELOC_STATUS_OUT_OF_RANGE;
      // The byte distance is brought to its shorter way round first and then turned into words. It
      // is known to be even at this point, so the shift loses nothing, also for a negative
      // distance.
      const int64_t w = wrapped(d) >> 1;
      const uint32_t mach = kov_file_machine(input);
      // The smallest cores wrap round their 8 KiB of flash: every distance reaches.
      if ((w < -2048 || w > 2047) && mach != 2 && mach != 4 && mach != 25) return RELOC_STATUS_OVERFLOW;
      // On the machines let through above, cutting the distance to 12 bits is what makes the wrap
      // work. A jump from 0 to 0x1ffe has w = 0xffe, which the processor reads as -2 words: 2 - 4
      // = -2, the same place as 0x1ffe in 8 KiB.
      store16(at, (load16(at) & 0xf000) | (static_cast<uint64_t>(w) & 0xfff));
      return RELOC_STATUS_OK;
    }
    case R_AVR_16_PM: {
      // Works on a copy, since through_stub may replace the address by that of a jump stub. The
      // evenness test follows it and so applies to the address that is stored: 0x2468 is written
      // as 0x1234.
      uint64_t x = v;
      if (!through_stub(t, &x, place) || !even(x)) return RELOC_STATUS_OUT_OF_RANGE;
      store16(at, (x >> 1) & 0xffff);
      return RELOC_STATUS_OK;
    }
    // These forms cannot overflow: each takes one byte of the full address, and the other bytes
    // are expected to go into other instructions.
    case R_AVR_LO8_LDI: return ldi(v);
    case R_AVR_HI8_LDI: return ldi(v >> 8);
    case R_AVR_HH8_LDI: return ldi(v >> 16);
    case R_AVR_MS8_LDI: return ldi(v >> 24);
    // The whole value is negated before a byte is picked, so the borrow reaches the higher bytes.
    // For 0x0100 the low form stores 0x00 and the next one 0xff.
    case R_AVR_LO8_LDI_NEG: return ldi(-v);
    case R_AVR_HI8_LDI_NEG: return ldi(-v >> 8);
    case R_AVR_HH8_LDI_NEG: return ldi(-v >> 16);
    case R_AVR_MS8_LDI_NEG: return ldi(-v >> 24);
    case R_AVR_LO8_LDI_PM:
    case R_AVR_HI8_LDI_PM:
    case R_AVR_HH8_LDI_PM: {
      if (!even(v)) return RELOC_STATUS_OUT_OF_RANGE;
      // Each shift is one more than that of the plain byte forms, because the bytes come from the
      // word address. 0x12346 is word 0x91a3, so the three types store 0xa3, 0x91 and 0x00.
      const unsigned shift = type == R_AVR_LO8_LDI_PM ? 1 : type == R_AVR_HI8_LDI_PM ? 9 : 17;
      return ldi(v >> shift);
    }
    case R_AVR_LO8_LDI_PM_NEG:
    case R_AVR_HI8_LDI_PM_NEG:
    case R_AVR_HH8_LDI_PM_NEG: {
      // The test comes before the negation, which does not change whether a number is even. With
      // bit 0 clear, shifting the negated byte address gives the bytes of the negated word
      // address.
      if (!even(v)) return RELOC_STATUS_OUT_OF_RANGE;
      const unsigned shift = type == R_AVR_LO8_LDI_PM_NEG ? 1 : type == R_AVR_HI8_LDI_PM_NEG ? 9 : 17;
      return ldi(-v >> shift);
    }
    case R_AVR_LO8_LDI_GS:
    case R_AVR_HI8_LDI_GS: {
      // Same redirection as for R_AVR_16_PM. The low and the high half are separate relocations,
      // so each looks up the stub by itself; both find the same entry because they start from the
      // same destination.
      uint64_t x = v;
      if (!through_stub(t, &x, place) || !even(x)) return RELOC_STATUS_OUT_OF_RANGE;
      return ldi(x >> (type == R_AVR_LO8_LDI_GS ? 1 : 9));
    }
    case R_AVR_CALL: {
      if (!even(v)) return RELOC_STATUS_OUT_OF_RANGE;
      // Address 0x40000 is word 0x20000, whose bit 17 sets 0x10 in the first word, while the
      // second word becomes 0. The address bits are ORed into the first word and not cleared
      // before, so they have to be zero in the input; the second word is overwritten as a whole.
      const uint64_t w = v >> 1;
      // Bits 21-17 of the word address go into bits 8-4 of the first word, bit 16 into bit 0.
      store16(at, load16(at) | ((((w << 3) & 0x1f00000) | (w & 0x10000)) >> 16));
      store16(at + 2, w & 0xffff);
      return RELOC_STATUS_OK;
    }
    case R_AVR_LDI:
      // Accepts 0 to 255 as an unsigned byte and -1 to -128 as a signed one. Examples: 256 has bit
      // 8 set and is refused, -128 passes because its negation is exactly 128, -129 is refused.
      if ((sv > 0 && (v & 0xff00) != 0) || (sv < 0 && ((-v) & 0xffff) > 128)) return RELOC_STATUS_OVERFLOW;
      return ldi(v);
    case R_AVR_6:
      // A displacement must lie in 0 to 63. Its six bits are scattered over the word: bits 2-0
      // stay in place, bits 4-3 go to 11-10 and bit 5 goes to 13. For 42 that gives 0x0002, 0x0400
      // and 0x2000, together 0x2402.
      if (sv < 0 || (v & 0xffc0) != 0) return RELOC_STATUS_OVERFLOW;
      store16(at, (load16(at) & 0xd3f8) | (v & 7) | ((v << 7) & 0xc00) | ((v << 8) & 0x2000));
      return RELOC_STATUS_OK;
    case R_AVR_6_ADIW:
      if (sv < 0 || (v & 0xffc0) != 0) return RELOC_STATUS_OVERFLOW;
      // The low nibble stays in bits 3-0 and bits 5-4 of the constant move to 7-6, around the
      // register field that the mask 0xff30 keeps. 0x2b is stored as 0x8b.
      store16(at, (load16(at) & 0xff30) | (v & 0xf) | ((v << 2) & 0xc0));
      return RELOC_STATUS_OK;
    case R_AVR_DIFF8:
    case R_AVR_DIFF16:
    case R_AVR_DIFF32: return RELOC_STATUS_OK;
    case R_AVR_LDS_STS_16:
      // Bit 7 of the address has no place in the short instruction. Within 0x40 to 0xbf it is the
      // opposite of bit 6, which is stored, so the range test is what keeps the encoding
      // unambiguous. 0x75 becomes 0x5 | 0x600 | 0x100 = 0x705, ORed into a field that has to be
      // zero beforehand.
      if ((v & 0xffff) < 0x40 || (v & 0xffff) > 0xbf) return RELOC_STATUS_OUT_OF_RANGE;
      store16(at, load16(at) | (v & 0xf) | ((v << 5) & 0x600) | ((v << 2) & 0x100));
      return RELOC_STATUS_OK;
    case R_AVR_PORT6:
      // Port numbers 0 to 63: bits 3-0 in place, bits 5-4 moved to 10-9. 0x3f is stored as 0x60f.
      if ((v & 0xffc0) != 0) return RELOC_STATUS_OUT_OF_RANGE;
      store16(at, (load16(at) & 0xf9f0) | (v & 0xf) | ((v << 5) & 0x600));
      return RELOC_STATUS_OK;
    case R_AVR_PORT5:
      // Port numbers 0 to 31, stored in bits 7-3, below the opcode and above the bit number that
      // the mask 0xff07 keeps.
      if ((v & 0xffe0) != 0) return RELOC_STATUS_OUT_OF_RANGE;
      store16(at, (load16(at) & 0xff07) | ((v << 3) & 0xf8));
      return RELOC_STATUS_OK;
    default:
      // Reached by the types that fill a plain field: none, 8, 16 and 32 bits, the three single
      // bytes of a longer address, and the 32-bit relative one. Here the masks, shifts and
      // overflow rules of avr_howtos decide the result.
      return kov_link_apply_relocation(howto, input, section, contents, r.r_offset, symbol_value,
                                       static_cast<uint64_t>(r.r_addend));
  }
}

// Finds the value, name and section of the symbol a relocation refers to. It returns false only if
// the index leads to no symbol or the local symbols are not at hand, and the caller ends the link
// of the section then. An undefined symbol is reported to the link's callback but still returns
// true with value 0, so that further problems in the section are found too.
bool resolve(kov_link_info* info, kov_file* output, kov_file* input, kov_section* section, elf_reloc_record& r,
             elf_symbol_record* locals, kov_section** local_sections, avr_symbol* out, kov_section** symbol_section) {
  const uint64_t index = reloc_symbol(r.r_info);
  elf_file_data* d = elf_data(input);
  // An entry size of 0 in the header would divide by zero; it counts as a table without symbols.
  // The local count from sh_info is then cut to the real number of symbols.
  const uint64_t symbols = d->symtab_header.sh_entsize != 0 ? d->symtab_header.sh_size / d->symtab_header.sh_entsize : 0;
  const uint64_t local_count = std::min<uint64_t>(d->symtab_header.sh_info, symbols);
  *symbol_section = nullptr;
  if (index < local_count) {
    if (locals == nullptr) return false;
    const elf_symbol_record& sym = locals[index];
    kov_section* s = local_sections != nullptr ? local_sections[index] : nullptr;
    out->name = elf_symbol_name_of(input, &d->symtab_header, &sym, s);
    // A section symbol usually has no name, and messages then show the name of its section.
    if (out->name == nullptr || out->name[0] == '\0') out->name = s != nullptr && s->name != nullptr ? s->name : "";
    // Both the section and the relocation go in by address, so the helper is able to alter them.
    // The section passed back to the caller is therefore read from s after this call.
    if (s != nullptr && !kov_is_undefined_section(s)) out->value = elf_local_symbol_reloc_value(output, &sym, &s, &r);
    else out->value = sym.st_shndx == elf::SHN_ABS ? sym.st_value : 0;
    *symbol_section = s;
    return true;
  }
  elf_link_entry* h = elf_reloc_global_entry(info, input, section, index, local_count, symbols);
  if (h == nullptr) return false;
  out->h = h;
  out->name = elf_entry_name(h);
  if (elf_entry_is_defined(h)) {
    kov_section* s = h->base.u.defined.section;
    *symbol_section = s;
    // A symbol in the absolute section already holds its final address, so no section address is
    // added.
    out->value = h->base.u.defined.value + (s != nullptr && !kov_is_absolute_section(s) ? output_address(s) : 0);
  } else if (h->base.state != LINK_SYM_UNDEFINED_WEAK && !elf_output_is_relocatable(info)) {
    // A link may let a reference of default visibility stand for the loader.
    const bool let_stand = info->unresolved_syms_in_objects == KOV_UNRESOLVED_IGNORE;
    // The last argument of the callback tells whether the reference is an error: it is one if the
    // visibility is not the default, or if undefined symbols are neither ignored nor merely warned
    // about. A weak undefined symbol does not come here and keeps the value 0 without a message.
    const bool default_visibility = elf_entry_visibility(h) == elf::STV_DEFAULT;
    if (!let_stand || !default_visibility)
      info->callbacks->on_undefined_symbol(info, out->name, input, section, r.r_offset,
                                           (!let_stand && !info->warn_unresolved_syms) || !default_visibility);
  }
  return true;
}

// Turns the status of patch into the callback that suits it. It returns nothing, and the caller
// goes on with the next relocation whatever the status was; whether the link fails is up to the
// callbacks.
void report(kov_link_info* info, kov_file* input, kov_section* section, const kov_howto* howto,
            const elf_reloc_record& r, const avr_symbol& sym, kov_reloc_status status) {
  const kov_link_callbacks* cb = info->callbacks;
  const char* text;
  switch (status) {
    case RELOC_STATUS_OK: return;
    case RELOC_STATUS_OVERFLOW:
      // The link table entry is passed for a global symbol and null for a local one, with the name
      // given in both cases.
      cb->on_reloc_overflow(info, sym.h != nullptr ? &sym.h->base : nullptr, sym.name, howto->name, 0, input, section,
                            r.r_offset);
      return;
    case RELOC_STATUS_UNDEFINED: cb->on_undefined_symbol(info, sym.name, input, section, r.r_offset, true); return;
    case RELOC_STATUS_OUT_OF_RANGE: text = "internal error: out of range error"; break;
    case RELOC_STATUS_NOT_SUPPORTED: text = "internal error: unsupported relocation error"; break;
    case RELOC_STATUS_DANGEROUS: text = "internal error: dangerous relocation"; break;
    default: text = "internal error: unknown error"; break;
  }
  cb->on_warning(info, text, sym.name, input, section, r.r_offset);
}

}  // namespace

// Returns 0 when the section cannot be relocated and 1 otherwise, even if single relocations were
// reported as overflowing. It needs the stub table of avr_build_stubs to be final, and it changes
// both the contents and, for discarded sections, the relocation records.
int avr_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                         uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                         kov_section** local_sections) {
  elf_avr_link_table* t = avr_link_table_of(info);
  if (t == nullptr) return 0;
  for (uint32_t k = 0; relocs != nullptr && k < section->reloc_count; ++k) {
    elf_reloc_record& r = relocs[k];
    const uint32_t type = reloc_type(r.r_info);
    // A type without a row has no field to patch: skipping it would leave the field as the assembler wrote it.
    if (type >= avr_howtos.size()) {
      kov_report_error("%pB: unsupported relocation type %#x", input, static_cast<unsigned>(type));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return 0;
    }
    const kov_howto* howto = &avr_howtos[type];
    avr_symbol sym;
    kov_section* symbol_section = nullptr;
    if (!resolve(info, output, input, section, r, local_symbols, local_sections, &sym, &symbol_section)) {
      kov_report_error("%pB: bad symbol index: %d", input, static_cast<int>(reloc_symbol(r.r_info)));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return 0;
    }
    // The symbol's section was dropped from the link, so there is no address to store. The field
    // is cleared, provided it lies inside the section, instead of being left with a value that
    // means nothing.
    if (symbol_section != nullptr && kov_is_discarded_section(symbol_section)) {
      if (kov_reloc_offset_within_section(howto, input, section, r.r_offset))
        kov_reloc_clear_field(howto, input, section, contents, r.r_offset);
      // A relocatable link's debugging section loses the relocation: the next one takes its place.
      if (elf_remove_discarded_debug_reloc(info, section, relocs, k)) {
        // Steps back so that the loop's increment lands on the record that moved into slot k. For
        // k = 0 the unsigned counter wraps to its largest value and the increment brings it back
        // to 0, which is well defined.
        --k;
        continue;
      }
      // Symbol 0 with type 0 is R_AVR_NONE, so the record stays in its slot but no longer asks for
      // anything.
      r.r_info = 0;
      r.r_addend = 0;
      continue;
    }
    // In a relocatable link the records are carried into the output, and the final link applies
    // them. Patching the bytes here too would add the address twice for fields that are ORed.
    if (elf_output_is_relocatable(info)) continue;
    report(info, input, section, howto, r, sym, patch(t, howto, input, section, contents, r, sym.value));
  }
  return 1;
}

// The relocated contents of a section relaxation has rewritten: they live on the section, not in the file.
uint8_t* avr_relocated_section_contents(kov_file* output, kov_link_info* info, kov_link_order_entry* link_order,
                                        uint8_t* buffer, bool relocatable, kov_symbol** symbols) {
  kov_section* s = link_order->u.indirect.section;
  kov_file* input = s->owner;
  // Contents on the section mean that something has loaded or rewritten them, so the bytes in the
  // file may be out of date. Without them, the generic reader does the work.
  uint8_t* cached = elf_is_elf_file(input) ? elf_section_data(s)->header.contents : nullptr;
  if (relocatable || cached == nullptr)
    return kov_generic_read_relocated_section(output, info, link_order, buffer, relocatable, symbols);
  // The copy goes into the caller's buffer, which must have room for the section's present size.
  // Relocations are then applied to the buffer, and the copy on the section stays unrelocated for
  // later use.
  std::memcpy(buffer, cached, s->size);
  if ((s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0) return buffer;
  elf_reloc_record* relocs = elf_link_load_relocs(input, s, nullptr, nullptr, false);
  if (relocs == nullptr) return nullptr;
  auto release_relocs = [&] {
    // The loader may return either the array kept on the section or a fresh one. Only the latter
    // belongs to this function, so the pointer is compared before it is freed.
    if (relocs != elf_section_data(s)->cached_relocs) std::free(relocs);
  };
  uint64_t count = 0;
  elf_symbol_record* locals = elf_cached_local_symbols(input, &count);
  if (locals == nullptr && count != 0) {
    release_relocs();
    return nullptr;
  }
  // avr_relocate_section wants one section per local symbol, in symbol order. The reserved indices
  // are not real sections and map to the library's undefined, absolute and common ones.
  std::vector<kov_section*> sections(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t shndx = locals[i].st_shndx;
    sections[i] = shndx == elf::SHN_UNDEF    ? &kov_undefined_section
                  : shndx == elf::SHN_ABS    ? &kov_absolute_section
                  : shndx == elf::SHN_COMMON ? &kov_common_section
                                             : elf_section_for_index(input, shndx);
  }
  int ok = avr_relocate_section(output, info, input, s, buffer, relocs, locals, sections.data());
  release_relocs();
  return ok != 0 ? buffer : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Property records

namespace {

// The layout is checked before the cast, as format_data of a file with another back end has
// another type. Null is an ordinary answer, and the callers skip such sections.
avr_section_data* avr_section(kov_section* s) {
  if (s == nullptr || s->owner == nullptr || elf_data_of_layout(s->owner, ELF_LAYOUT_AVR) == nullptr) return nullptr;
  return static_cast<avr_section_data*>(s->format_data);
}

// The top byte is widened to an unsigned type before it is shifted, since shifting a byte of 0x80
// or more by 24 as an int would run into the sign bit.
uint32_t load32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24); }

// The undefined, absolute, common and indirect sections are stand-alone markers of the library and
// belong to no input's layout, so property records cannot be kept on them.
bool is_real_section(const kov_section* s) {
  return s != nullptr && !kov_is_undefined_section(s) && !kov_is_absolute_section(s) && !kov_is_common_section(s) &&
         !kov_is_indirect_section(s);
}

// The section and offset a relocation of the property section names.
kov_section* relocation_target(kov_file* file, const elf_reloc_record& r, uint64_t* offset) {
  elf_file_data* d = elf_data(file);
  const uint64_t index = reloc_symbol(r.r_info);
  uint64_t local_count = 0;
  elf_symbol_record* locals = elf_cached_local_symbols(file, &local_count);
  // The result if no definition is found. load_property_records turns such a record away through
  // is_real_section instead of failing the whole list.
  kov_section* s = &kov_undefined_section;
  uint64_t value = 0;
  if (index < local_count && locals != nullptr) {
    const elf_symbol_record& sym = locals[index];
    s = sym.st_shndx == elf::SHN_UNDEF    ? &kov_undefined_section
        : sym.st_shndx == elf::SHN_ABS    ? &kov_absolute_section
        : sym.st_shndx == elf::SHN_COMMON ? &kov_common_section
                                          : elf_section_for_index(file, sym.st_shndx);
    value = sym.st_value;
  } else if (index >= local_count && d->symbol_entries != nullptr) {
    // The array of global entries starts with the first symbol after the local ones, so index -
    // local_count is its subscript, and it must stay below the number of symbols.
    const uint64_t symbols = d->symtab_header.sh_entsize != 0 ? d->symtab_header.sh_size / d->symtab_header.sh_entsize : 0;
    elf_link_entry* h = index < symbols ? elf_follow_links(d->symbol_entries[index - local_count]) : nullptr;
    if (h != nullptr && elf_entry_is_defined(h)) {
      s = h->base.u.defined.section;
      value = h->base.u.defined.value;
    } else if (h != nullptr && h->base.state == LINK_SYM_COMMON) {
      s = &kov_common_section;
    }
  }
  *offset = value + static_cast<uint64_t>(r.r_addend);
  return s;
}

// The section of the file whose addresses hold an address, the one of the previous record first.
kov_section* section_at(kov_file* file, uint64_t address, kov_section* previous) {
  auto holds = [address](const kov_section* s) {
    // The address is compared with the start before the subtraction, which therefore cannot wrap.
    // An empty section holds no address, and sections that are neither loaded nor code are passed
    // over.
    return (s->flags & (KOV_SEC_ALLOC | KOV_SEC_CODE)) != 0 && address >= s->vma && address - s->vma < s->size;
  };
  // Sections of an unlinked file can all start at address 0, so more than one may hold the
  // address. Staying with the section of the previous record keeps neighbouring records together.
  if (previous != nullptr && holds(previous)) return previous;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    if (holds(s)) return s;
  return nullptr;
}

// Orders by offset for the parallel walk in avr_read_property_records. The other two fields only
// break ties, so that equal offsets come out in the same order each time, which std::sort alone
// does not ensure.
bool avr_reloc_order(const elf_reloc_record& a, const elf_reloc_record& b) {
  if (a.r_offset != b.r_offset) return a.r_offset < b.r_offset;
  if (a.r_info != b.r_info) return a.r_info < b.r_info;
  return a.r_addend < b.r_addend;
}

// load_property_records sorts the list of one section at a time, so there the offset decides and
// the type breaks ties. bounding_record depends on this order to find the nearest record first.
bool avr_property_record_order(const avr_property_record& a, const avr_property_record& b) {
  if (a.offset != b.offset) return a.offset < b.offset;
  if (a.section == b.section) return a.type < b.type;
  return a.section->vma < b.section->vma;
}

void append_record(kov_file* file, avr_section_data* d, const avr_property_record& record) {
  if (d->relax_count == d->relax_capacity) {
    // The records live on the file's pool; a full array is copied into a larger one.
    const uint32_t capacity = d->relax_capacity + 10;
    // The old array is not freed, as pool memory goes away with its file. Pointers to records do
    // not survive an append, because the records may have moved to the new array.
    auto* grown = static_cast<avr_property_record*>(kov_pool_alloc(file, capacity * sizeof(avr_property_record)));
    if (grown == nullptr) return;
    if (d->relax_count != 0) std::memcpy(grown, d->relax_records, d->relax_count * sizeof(avr_property_record));
    d->relax_records = grown;
    d->relax_capacity = capacity;
  }
  d->relax_records[d->relax_count++] = record;
}

// Every input's records go onto the sections they belong to, sorted; once per link.
void load_property_records(elf_avr_link_table* t, kov_link_info* info) {
  // Guards against a second load, which would restore the offsets and counters that relaxation has
  // changed since.
  if (t->property_records_loaded) return;
  t->property_records_loaded = true;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    for (kov_section* s = f->first_section; s != nullptr; s = s->next)
      if (avr_section_data* d = avr_section(s)) d->relax_count = 0;
  // The counters of all files are reset before this loop begins, because a record can name a
  // section of another input through a global symbol; resetting and filling file by file could
  // wipe records already added.
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (elf_data_of_layout(f, ELF_LAYOUT_AVR) == nullptr) continue;
    avr_property_record_list* list = avr_file_property_records(f);
    if (list == nullptr) continue;
    for (uint32_t i = 0; i < list->record_count; ++i) {
      const avr_property_record& record = list->records[i];
      avr_section_data* d = is_real_section(record.section) ? avr_section(record.section) : nullptr;
      if (d == nullptr) {
        kov_assertion_failed(SOURCE, __LINE__);
        continue;
      }
      append_record(record.section->owner, d, record);
    }
    // The list and its records are one allocation, so one free releases both. The records have
    // been copied onto their sections by then.
    std::free(list);
  }
  // Sorting waits until all inputs have been read, for the same reason: a section may still
  // receive records from a later file.
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    for (kov_section* s = f->first_section; s != nullptr; s = s->next)
      if (avr_section_data* d = avr_section(s); d != nullptr && d->relax_count > 1)
        std::sort(d->relax_records, d->relax_records + d->relax_count, avr_property_record_order);
}

}  // namespace

// Reads one property section into a list that the caller frees with std::free. The layout is a
// 4-byte head (version, flags, 16-bit record count) and then records of varying length. Null
// covers a short section, another version, unreadable relocations, lack of memory and a malformed
// record alike.
avr_property_record_list* avr_read_property_records(kov_file* file, kov_section* section) {
  uint8_t* raw = nullptr;
  if (section->size < 4 || !kov_read_whole_section(file, section, &raw)) {
    std::free(raw);
    return nullptr;
  }
  elf_heap_ptr<uint8_t> contents(raw);
  const uint64_t size = section->size;
  if (contents.get()[0] != 1) return nullptr;
  std::vector<elf_reloc_record> relocs;
  if ((section->flags & KOV_SEC_RELOC) != 0 && section->reloc_count != 0) {
    elf_heap_ptr<elf_reloc_record> read(elf_link_load_relocs(file, section, nullptr, nullptr, false));
    if (read == nullptr) return nullptr;
    // A copy is sorted, so the order of the array that may be kept on the section does not change.
    // The pointer is released from its owner when the section still holds that array, as it would
    // otherwise be freed twice.
    relocs.assign(read.get(), read.get() + section->reloc_count);
    if (read.get() == elf_section_data(section)->cached_relocs) (void)read.release();
    std::sort(relocs.begin(), relocs.end(), avr_reloc_order);
  }
  const uint8_t* p = contents.get();
  const uint32_t count = static_cast<uint32_t>(p[2] | p[3] << 8);
  // Each record takes at least 5 bytes: a count the section cannot hold allocates nothing.
  if (count > (size - 4) / 5) return nullptr;
  // Head and records share a single zeroed block. The zeros count: a record type without a fill or
  // alignment in the data leaves these fields at 0.
  auto* list = static_cast<avr_property_record_list*>(
      kov_heap_zalloc(sizeof(avr_property_record_list) + uint64_t{count} * sizeof(avr_property_record)));
  if (list == nullptr) return nullptr;
  list->version = p[0];
  list->flags = p[1];
  list->section = section;
  list->record_count = count;
  list->records = reinterpret_cast<avr_property_record*>(list + 1);
  auto fail = [list] {
    std::free(list);
    return nullptr;
  };
  uint64_t at = 4;
  size_t next_reloc = 0;
  kov_section* previous = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // at never exceeds size, so size - at cannot wrap. The check on the count above assumes the
    // shortest records; longer ones can still run out of data, which is caught here and below.
    if (size - at < 5) return fail();
    const uint64_t field = at;
    const uint32_t address = load32(p + at);
    const uint8_t type = p[at + 4];
    at += 5;
    avr_property_record& record = list->records[i];
    while (next_reloc < relocs.size() && relocs[next_reloc].r_offset < field) ++next_reloc;
    // In an unlinked file a relocation sits on the address field and names section and offset.
    // Without one, the stored number is taken as an address and looked up in the file's sections.
    // Fields and sorted relocations both ascend, so next_reloc only has to move forward.
    if (next_reloc < relocs.size() && relocs[next_reloc].r_offset == field) {
      record.section = relocation_target(file, relocs[next_reloc], &record.offset);
    } else {
      record.section = section_at(file, address, previous);
      if (record.section == nullptr) {
        std::fprintf(stderr, "Failed to find matching section.\n");
        return fail();
      }
      record.offset = address - record.section->vma;
    }
    previous = record.section;
    // An unknown type has an unknown length, so the start of the next record could not be found;
    // the whole list is given up.
    if (type > AVR_PROP_ALIGN_FILL) return fail();
    record.type = static_cast<avr_property_type>(type);
    // Bytes that follow the 5-byte head: none for a plain origin, 4 for a fill value or an
    // alignment, 8 for both. An aligned record with fill thus takes 13 bytes in all, its alignment
    // first and its fill second.
    const uint64_t data = type == AVR_PROP_ORG ? 0 : type == AVR_PROP_ALIGN_FILL ? 8 : 4;
    if (size - at < data) return fail();
    if (type == AVR_PROP_ORG_FILL) record.fill = load32(p + at);
    if (type == AVR_PROP_ALIGN || type == AVR_PROP_ALIGN_FILL) record.alignment_power = load32(p + at);
    if (type == AVR_PROP_ALIGN_FILL) record.fill = load32(p + at + 4);
    at += data;
  }
  return list;
}

// A file without the section and one whose section cannot be read both give null, and the caller
// treats them the same: no records.
avr_property_record_list* avr_file_property_records(kov_file* file) {
  kov_section* s = kov_find_section_by_name(file, ".avr.prop");
  return s != nullptr ? avr_read_property_records(file, s) : nullptr;
}

const char* avr_property_record_name(const avr_property_record* record) {
  switch (record->type) {
    case AVR_PROP_ORG: return "ORG";
    case AVR_PROP_ORG_FILL: return "ORG+FILL";
    case AVR_PROP_ALIGN: return "ALIGN";
    case AVR_PROP_ALIGN_FILL: return "ALIGN+FILL";
    default: return "unknown";
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Deleting bytes

namespace {

void relax_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void relax_debug(const char* format, ...) {
  if (!settings.debug_relax) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

uint64_t section_index(const kov_section* s) { return static_cast<uint64_t>(elf_section_data(s)->index); }

// The first property record after addr: deleted bytes move no further than it.
avr_property_record* bounding_record(avr_section_data* d, uint64_t addr, uint64_t count) {
  // Null means that nothing stops the bytes after the deletion, and the section gets shorter.
  // Example for 2 bytes at 0x10: a record at 0x10 is passed over, one at 0x11 is reported, one at
  // 0x12 is returned. The offset returned is thus at least addr + count.
  if (d == nullptr) return nullptr;
  for (uint32_t i = 0; i < d->relax_count; ++i) {
    avr_property_record& r = d->relax_records[i];
    if (r.offset <= addr) continue;
    if (r.offset < addr + count) {
      // A record inside the deleted bytes cannot keep its place.
      kov_assertion_failed(SOURCE, __LINE__);
      continue;
    }
    return &r;
  }
  return nullptr;
}

// A label difference stored in a section, relative to the relocation's symbol: shrinks when the deleted bytes lie
// between its two ends. Deleted bytes before both ends move them together: the end the addend names (a section
// symbol's, as assemblers write a local-label difference) moves with them, so that later deletions are measured
// against where the ends are.
void adjust_difference(kov_file* file, kov_section* relocated, elf_reloc_record& r, uint64_t sym, uint64_t a,
                       uint64_t n, uint64_t moved_end) {
  const uint32_t type = reloc_type(r.r_info);
  const unsigned width = type == R_AVR_DIFF8 ? 1 : type == R_AVR_DIFF16 ? 2 : 4;
  uint8_t* contents = elf_cached_section_contents(file, relocated);
  // Without the bytes, or with the field outside the section, the difference cannot be changed and
  // the relocation is left alone.
  if (contents == nullptr || r.r_offset > relocated->size || width > relocated->size - r.r_offset) return;
  uint8_t* at = contents + r.r_offset;
  // The stored difference is signed, so it is extended from its own width: a byte of 0xfe means
  // -2.
  int64_t d = width == 1 ? static_cast<int8_t>(*at) : width == 2 ? static_cast<int16_t>(load16(at))
                                                                 : static_cast<int32_t>(load32(at));
  // x is the end that symbol and addend name, y the other one. Example: symbol at 0x100, addend
  // 0x20 and a stored 0x10 give x = 0x120 and y = 0x110.
  const uint64_t x = sym + static_cast<uint64_t>(r.r_addend);
  const uint64_t y = x - static_cast<uint64_t>(d);
  if (a < std::min(x, y)) {
    // With those numbers, 2 bytes deleted at 0x104 leave the difference at 0x10 and lower the
    // addend to 0x1e. A symbol that lies behind the deletion is moved by adjust_symbol itself, so
    // its addend must not change as well.
    if (sym <= a && x <= moved_end) r.r_addend -= static_cast<int64_t>(n);
    return;
  }
  if (a >= std::max(x, y)) return;
  // In the same example a deletion at 0x114 lowers the addend to 0x1e and the difference to 0x0e.
  // If the difference is negative, x is the lower end and stays, so the addend is kept and the
  // difference grows by n towards 0.
  if (a < x) r.r_addend -= static_cast<int64_t>(n);
  d = d < 0 ? d + static_cast<int64_t>(n) : d - static_cast<int64_t>(n);
  const uint64_t stored = static_cast<uint64_t>(d);
  if (width == 1) *at = static_cast<uint8_t>(stored);
  else if (width == 2) store16(at, stored);
  else for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(stored >> (8 * i));
}

// Relocations of every section of the file whose addend reaches past the deleted bytes through a local symbol of
// this section.
void adjust_local_addends(kov_file* file, kov_section* section, const elf_symbol_record* locals, uint64_t local_count,
                          uint64_t addr, uint64_t count, uint64_t end, bool shrinks) {
  const uint64_t base = output_address(section);
  // When an instruction is shortened, addr is its second half and a goes back to its start: for a
  // call at 0x40, addr is 0x42 and a is base + 0x40. The comparisons below are in output
  // addresses, not section offsets.
  const uint64_t a = base + addr - (shrinks ? count : 0);
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0) continue;
    elf_reloc_record* relocs = elf_link_load_relocs(file, s, nullptr, nullptr, true);
    if (relocs == nullptr) continue;
    for (uint32_t i = 0; i < s->reloc_count; ++i) {
      elf_reloc_record& r = relocs[i];
      const uint64_t index = reloc_symbol(r.r_info);
      // References through global symbols or through symbols of other sections are not corrected
      // here. A symbol in this section is the anchor whose distance to the target may have
      // changed.
      if (index >= local_count || locals[index].st_shndx != section_index(section)) continue;
      const uint64_t sym = base + locals[index].st_value;
      relax_debug("Checking if the relocation's addend needs corrections.\nAddress of anchor symbol: 0x%x \n"
                  "Address of relocation target: 0x%x \nAddress of relaxed insn: 0x%x \n",
                  static_cast<unsigned>(sym), static_cast<unsigned>(sym + static_cast<uint64_t>(r.r_addend)),
                  static_cast<unsigned>(a));
      const uint32_t type = reloc_type(r.r_info);
      if (type == R_AVR_DIFF8 || type == R_AVR_DIFF16 || type == R_AVR_DIFF32) {
        adjust_difference(file, s, r, sym, a, count, base + end);
      } else if (sym <= a && a < sym + static_cast<uint64_t>(r.r_addend) &&
                 sym + static_cast<uint64_t>(r.r_addend) <= base + end) {
        relax_debug("Relocation's addend needed to be fixed \n");
        // The anchor lies before the deletion and the target behind it, but not beyond the bytes
        // that move. With an anchor at 0x100, an addend of 0x30 and 2 bytes deleted at 0x110, the
        // addend becomes 0x2e.
        r.r_addend -= static_cast<int64_t>(count);
      }
    }
  }
}

// A symbol [value, value + size) after count bytes at addr went; bounded when a property record kept the bytes
// after end in place.
void adjust_symbol(uint64_t& value, uint64_t& size, uint64_t addr, uint64_t count, uint64_t end, bool bounded) {
  // Computed before value changes, as all tests below refer to positions before the deletion.
  const uint64_t symend = value + size;
  if (bounded) {
    // The bytes from end onwards keep their place. With end at 0x40 and 2 bytes deleted at 0x10, a
    // symbol covering 0x20 to 0x50 now starts at 0x1e; its size grows by 2 so that it still
    // finishes at 0x50. A symbol that starts exactly at end does not move.
    if (addr < value && value < end) {
      value -= count;
      if (symend >= end) size += count;
    } else if (value <= addr && addr < symend && symend < end) {
      if (symend < addr + count) kov_assertion_failed(SOURCE, __LINE__);
      size -= count;
    }
  } else if (addr < value && value <= end) {
    // Without a record, end is the section size before the deletion, so a label at the very end of
    // the section moves too.
    value -= count;
  } else if (value <= addr && addr < symend && symend <= end) {
    if (symend < addr + count) kov_assertion_failed(SOURCE, __LINE__);
    size -= count;
  }
}

// Deletes count bytes at addr; the link that relaxes, when there is one, is told where the bytes went.
bool delete_bytes(kov_link_info* info, kov_file* file, kov_section* section, uint64_t addr, uint64_t count,
                  bool shrinks_instruction) {
  // A range outside the section, or missing contents, deletes nothing and still counts as success.
  // False is kept for local symbols that cannot be read.
  uint8_t* contents = elf_cached_section_contents(file, section);
  if (contents == nullptr || addr > section->size || count > section->size - addr) return true;
  avr_section_data* d = avr_section(section);
  avr_property_record* bound = bounding_record(d, addr, count);
  uint64_t end = bound != nullptr ? std::min(bound->offset, section->size) : section->size;
  // Told before anything moves, so the callback sees the section as it was before this deletion.
  if (info != nullptr && info->callbacks != nullptr && info->callbacks->on_bytes_deleted != nullptr)
    info->callbacks->on_bytes_deleted(info, section, addr, count, end);
  bool moved = true;
  if (bound != nullptr) {
    // Example: 2 bytes at 0x12 with a record at 0x20. The bytes 0x14 to 0x1f move to 0x12, the
    // freed bytes 0x1e and 0x1f get the fill, and the section keeps its size.
    if (addr + count < end) std::memmove(contents + addr, contents + addr + count, end - addr - count);
    // If the deleted bytes reach right up to the record, nothing lies between to be moved, and
    // relocations and symbols can stay as they are.
    moved = addr + count < end;
    std::memset(contents + end - count, static_cast<int>(bound->fill & 0xff), count);
    // Counts how much filler has gathered in front of the alignment point; give_back_alignment
    // removes it once it amounts to a full alignment step.
    if (bound->type == AVR_PROP_ALIGN || bound->type == AVR_PROP_ALIGN_FILL)
      bound->deleted_before += static_cast<uint32_t>(count);
    if (!moved) return true;
  } else {
    std::memmove(contents + addr, contents + addr + count, end - addr - count);
    section->size -= count;
  }
  // Works on the array kept on the section, which elf32_avr_relax_section has loaded. A relocation
  // at addr itself keeps its offset, and those at or behind end did not move.
  auto* relocs = static_cast<elf_reloc_record*>(elf_section_data(section)->cached_relocs);
  for (uint32_t i = 0; relocs != nullptr && i < section->reloc_count; ++i) {
    if (relocs[i].r_offset <= addr || relocs[i].r_offset >= end) continue;
    relax_debug("Relocation at address 0x%x needs to be moved.\nOld section offset: 0x%x, New section offset: 0x%x \n",
                static_cast<unsigned>(output_address(section) + relocs[i].r_offset),
                static_cast<unsigned>(relocs[i].r_offset), static_cast<unsigned>(relocs[i].r_offset - count));
    relocs[i].r_offset -= count;
  }
  uint64_t local_count = 0;
  elf_symbol_record* locals = elf_cached_local_symbols(file, &local_count);
  if (locals == nullptr && local_count != 0) return false;
  // Has to run before the symbols are adjusted: it compares the symbol values with the deletion in
  // positions from before it, and would misjudge symbols already moved.
  adjust_local_addends(file, section, locals, local_count, addr, count, end, shrinks_instruction);
  const bool bounded = bound != nullptr;
  for (uint64_t i = 0; i < local_count; ++i)
    if (locals[i].st_shndx == section_index(section))
      adjust_symbol(locals[i].st_value, locals[i].st_size, addr, count, end, bounded);
  elf_file_data* fd = elf_data(file);
  const uint64_t symbols = fd->symtab_header.sh_entsize != 0 ? fd->symtab_header.sh_size / fd->symtab_header.sh_entsize : 0;
  // Several slots of the symbol array can hold the same entry. The list keeps such an entry from
  // being moved twice.
  std::vector<elf_link_entry*> moved_entries;
  for (uint64_t i = local_count; fd->symbol_entries != nullptr && i < symbols; ++i) {
    elf_link_entry* h = fd->symbol_entries[i - local_count];
    if (h == nullptr || !elf_entry_is_defined(h) || h->base.u.defined.section != section) continue;
    if (std::find(moved_entries.begin(), moved_entries.end(), h) != moved_entries.end()) continue;
    moved_entries.push_back(h);
    adjust_symbol(h->base.u.defined.value, h->size, addr, count, end, bounded);
  }
  return true;
}

}  // namespace

// A link editor's own deletion: it knows where the bytes went, and no link is told.
bool avr_delete_bytes(kov_file* file, kov_section* section, uint64_t addr, uint64_t count, bool shrinks_instruction) {
  return delete_bytes(nullptr, file, section, addr, count, shrinks_instruction);
}

// ---------------------------------------------------------------------------------------------------------------
// Relaxation: jmp and call to rjmp and rcall, call and ret to a jump, unreachable rets, alignment given back

namespace {

// The word 0x9508, ret, low byte first as it lies in the section.
constexpr uint8_t RET_LOW = 0x08, RET_HIGH = 0x95;

// What the steps of one relaxation pass share. relocs and contents are the arrays kept on the
// section, and delete_bytes edits them in place, so the pointers stay usable while bytes
// disappear. again belongs to the caller; setting it asks for another pass.
struct relax_pass {
  kov_file* input;
  kov_section* section;
  kov_link_info* info;
  elf_avr_link_table* t;
  elf_reloc_record* relocs;
  uint8_t* contents;
  elf_symbol_record* locals;
  uint64_t local_count;
  // False for sections whose entries must keep their positions. Instructions are still shortened
  // there, but the freed word is filled instead of removed.
  bool shrinkable;
  bool* again;
};

// Tests against the section's present size, which shrinks during the pass.
bool is_ret_at(const relax_pass& p, uint64_t offset) {
  return offset + 2 <= p.section->size && p.contents[offset] == RET_LOW && p.contents[offset + 1] == RET_HIGH;
}

// The target of a jump or call relocation; false when the relocation is left alone.
bool relax_target(relax_pass& p, const elf_reloc_record& r, uint64_t* target) {
  const uint64_t index = reloc_symbol(r.r_info);
  uint64_t value;
  if (index < p.local_count) {
    const elf_symbol_record& sym = p.locals[index];
    // Reserved indices such as the absolute one lie outside the section table. They give a null
    // section, which output_address counts as 0, so the symbol's value alone is the address.
    kov_section* s = sym.st_shndx < elf_data(p.input)->section_count ? elf_section_for_index(p.input, sym.st_shndx) : nullptr;
    value = output_address(s) + sym.st_value;
  } else {
    elf_file_data* d = elf_data(p.input);
    const uint64_t symbols = d->symtab_header.sh_entsize != 0 ? d->symtab_header.sh_size / d->symtab_header.sh_entsize : 0;
    elf_link_entry* h = d->symbol_entries != nullptr && index < symbols
                            ? elf_follow_links(d->symbol_entries[index - p.local_count])
                            : nullptr;
    if (h == nullptr) {
      kov_assertion_failed(SOURCE, __LINE__);
      return false;
    }
    // An undefined symbol has no distance to measure, so the instruction keeps its long form.
    if (!elf_entry_is_defined(h)) return false;
    value = output_address(h->base.u.defined.section) + h->base.u.defined.value;
  }
  *target = value + static_cast<uint64_t>(r.r_addend);
  return true;
}

// A 4-byte jmp or call whose target is near becomes its 2-byte relative form.
bool shorten_call(relax_pass& p, elf_reloc_record& r, uint64_t target) {
  const uint64_t dot = output_address(p.section) + r.r_offset;
  // Measured from the start of the instruction. The relative form counts from 2 bytes further on
  // and reaches -4096 to 4094, which makes -4094 to 4096 from here. If the second word is removed,
  // a target behind the instruction comes 2 bytes nearer, hence 4098.
  const int64_t gap = static_cast<int64_t>(target - dot);
  const int64_t rgap = wrapped(gap);
  const bool near = p.shrinkable ? gap >= -4094 && gap <= 4098 : gap >= -4094 && gap <= 4096;
  // Tests the way round the end of program memory. With a wrap of 0x2000, a call at 0x10 to 0x1ff0
  // has a gap of 0x1fe0, too far, but an rgap of -0x20. These limits are tighter than those of the
  // direct way.
  const bool near_round = settings.pc_wrap_around <= 0x4000 ? rgap >= -2892 && rgap <= 2894 : rgap >= -2292 && rgap <= 2294;
  if (!near && !near_round) return true;
  if (r.r_offset + 4 > p.section->size) return true;
  uint8_t* at = p.contents + r.r_offset;
  relax_debug("shrinking jump/call instruction at address 0x%x in section %s\n\n", static_cast<unsigned>(dot),
              p.section->name);
  // Only a jmp or call takes R_AVR_CALL: any other instruction there is left as it is.
  if ((at[1] & 0x94) != 0x94 || ((at[0] & 0x0e) != 0x0e && (at[0] & 0x0e) != 0x0c)) {
    kov_report_error("%pB: no jmp or call at %pA+%#llx for its R_AVR_CALL relocation", p.input, p.section,
                     static_cast<unsigned long long>(r.r_offset));
    return true;
  }
  // Bit 1 of the low byte tells call from jmp, and so rcall from rjmp. The distance is left at 0,
  // because patch fills it in later from the relocation, whose type changes here while symbol and
  // addend stay.
  at[1] = (at[0] & 0x0e) == 0x0e ? 0xd0 : 0xc0;
  at[0] = 0;
  r.r_info = make_info(reloc_symbol(r.r_info), R_AVR_13_PCREL);
  if (!p.shrinkable) {
    // Two zero bytes are a nop, so the slot keeps its 4 bytes and the entries behind it stay where
    // they are. No bytes went, so another pass is not asked for.
    at[2] = at[3] = 0;
    return true;
  }
  // Removes the second word. The relocation is at the instruction's start, before the deleted
  // bytes, and keeps its offset, so the caller can go on using r.
  if (!delete_bytes(p.info, p.input, p.section, r.r_offset + 2, 2, true)) return false;
  *p.again = true;
  return true;
}

// A call or rcall followed by ret returns where the ret would: a jump does the same.
bool replace_call_ret(relax_pass& p, const elf_reloc_record& r) {
  // The caller has checked that at least 2 bytes remain at r_offset. Only the opcode changes here:
  // the distance or address and the relocation stay the same, since both instructions of a pair
  // share their format.
  uint8_t* at = p.contents + r.r_offset;
  const uint64_t dot = output_address(p.section) + r.r_offset;
  if ((at[1] & 0xf0) == 0xd0 && is_ret_at(p, r.r_offset + 2)) {
    // Clears the one bit that separates rcall (0xd.) from rjmp (0xc.). The ret stays for now; as a
    // jump precedes it, the next pass can take it out in delete_unreachable_ret.
    at[1] &= 0xef;
    relax_debug("converted rcall/ret sequence at address 0x%x into rjmp/ret sequence. Section is %s\n\n",
                static_cast<unsigned>(dot), p.section->name);
    *p.again = true;
    return true;
  }
  if (r.r_offset + 4 <= p.section->size && (at[1] == 0x94 || at[1] == 0x95) && (at[0] & 0x0e) == 0x0e &&
      is_ret_at(p, r.r_offset + 4)) {
    // Turns the low nibble 0x0e or 0x0f of call into 0x0c or 0x0d of jmp, so bit 0, which belongs
    // to the address, is preserved.
    at[0] &= 0xfd;
    relax_debug("converted call/ret sequence at address 0x%x into jmp/ret sequence. Section is %s\n\n",
                static_cast<unsigned>(dot), p.section->name);
    *p.again = true;
    return true;
  }
  return false;
}

// The instructions that may skip the one after them: sbrc and sbrs, cpse, sbic and sbis. If one
// stands before the jump, the skipped jump leads straight to the ret, which is then needed.
bool is_skip_instruction(uint8_t low, uint8_t high) {
  return (high >= 0xfc && (low & 0x08) == 0) || (high >= 0x10 && high <= 0x13) || high == 0x99 || high == 0x9b;
}

// Whether a relocation of any section of the file points at the address.
bool relocation_targets(relax_pass& p, uint64_t address) {
  for (kov_section* s = p.input->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0) continue;
    // Loads the records of all sections of the file, as a table in a data section may hold the
    // address of the ret just as code can.
    elf_reloc_record* relocs = elf_link_load_relocs(p.input, s, nullptr, nullptr, true);
    if (relocs == nullptr || (p.locals == nullptr && p.local_count != 0)) continue;
    for (uint32_t i = 0; i < s->reloc_count; ++i) {
      const uint64_t index = reloc_symbol(relocs[i].r_info);
      uint64_t target = 0;
      if (index < p.local_count) {
        const elf_symbol_record& sym = p.locals[index];
        kov_section* ss = sym.st_shndx < elf_data(p.input)->section_count ? elf_section_for_index(p.input, sym.st_shndx)
                                                                          : nullptr;
        target = (ss != nullptr ? output_address(ss) : 0) + sym.st_value + static_cast<uint64_t>(relocs[i].r_addend);
      }
      if (target == address) return true;
    }
  }
  return false;
}

// The ret after an unconditional jump is never reached, unless something jumps to it or a skip may land on it.
bool delete_unreachable_ret(relax_pass& p, const elf_reloc_record& r) {
  const uint8_t* at = p.contents + r.r_offset;
  const uint64_t dot = output_address(p.section) + r.r_offset;
  uint64_t length;
  // Conditional branches also come here with their relocations, but match neither pattern and are
  // left alone. length is the size of the jump, which places the ret right behind it.
  if ((at[1] & 0xf0) == 0xc0) {
    length = 2;
    if (!is_ret_at(p, r.r_offset + 2)) return true;
    relax_debug("found rjmp / ret sequence at address 0x%x\n", static_cast<unsigned>(dot));
  } else if ((at[1] == 0x94 || at[1] == 0x95) && (at[0] & 0x0e) == 0x0c && r.r_offset + 4 <= p.section->size) {
    length = 4;
    if (!is_ret_at(p, r.r_offset + 4)) return true;
    relax_debug("found jmp / ret sequence at address 0x%x\n", static_cast<unsigned>(dot));
  } else {
    return true;
  }
  const uint64_t ret = r.r_offset + length;
  const uint64_t ret_address = output_address(p.section) + ret;
  // A jump at the start of the section has no instruction before it to inspect, so the ret is
  // kept.
  if (r.r_offset < 2) return true;
  // The word before the jump may also be the second half of a longer instruction that merely looks
  // like a skip. That costs a chance to delete, but cannot remove a ret that is needed.
  if (is_skip_instruction(p.contents[r.r_offset - 2], p.contents[r.r_offset - 1])) {
    relax_debug("preceding skip insn prevents deletion of ret insn at Addy 0x%x in section %s\n",
                static_cast<unsigned>(dot + 2), p.section->name);
    return true;
  }
  // A label on the ret means that other code may jump to it or take its address, and after a
  // deletion the label would name the code behind it.
  for (uint64_t i = 0; i < p.local_count; ++i)
    if (p.locals[i].st_shndx == section_index(p.section) && p.locals[i].st_value == ret) {
      relax_debug("local label prevents deletion of ret insn at address 0x%x\n", static_cast<unsigned>(ret_address));
      return true;
    }
  elf_file_data* d = elf_data(p.input);
  const uint64_t symbols = d->symtab_header.sh_entsize != 0 ? d->symtab_header.sh_size / d->symtab_header.sh_entsize : 0;
  // Global labels are compared by section and offset, without following links. relocation_targets
  // then covers references that reach the ret by a local symbol plus an addend.
  for (uint64_t i = p.local_count; d->symbol_entries != nullptr && i < symbols; ++i) {
    elf_link_entry* h = d->symbol_entries[i - p.local_count];
    if (h != nullptr && elf_entry_is_defined(h) && h->base.u.defined.section == p.section &&
        h->base.u.defined.value == ret) {
      relax_debug("global label prevents deletion of ret insn at address 0x%x\n", static_cast<unsigned>(ret_address));
      return true;
    }
  }
  if (relocation_targets(p, ret_address)) {
    relax_debug("ret from rjmp/jmp ret sequence at address 0x%x could not be deleted. ret is target of a "
                "relocation.\n",
                static_cast<unsigned>(ret_address));
    return true;
  }
  relax_debug("unreachable ret instruction at address 0x%x deleted.\n", static_cast<unsigned>(ret_address));
  if (!delete_bytes(p.info, p.input, p.section, ret, 2, true)) return false;
  *p.again = true;
  return true;
}

// Bytes deleted before an alignment point were filled; whole multiples of its alignment can go for good.
bool give_back_alignment(relax_pass& p) {
  avr_section_data* d = avr_section(p.section);
  for (uint32_t i = 0; d != nullptr && i < d->relax_count; ++i) {
    avr_property_record& r = d->relax_records[i];
    if (r.type != AVR_PROP_ALIGN && r.type != AVR_PROP_ALIGN_FILL) continue;
    // The power comes from the input file, so it is capped to keep the shift defined for the
    // 64-bit value. deleted_before has 32 bits.
    const uint64_t alignment = uint64_t{1} << std::min<uint32_t>(r.alignment_power, 31);
    if (r.deleted_before < alignment) continue;
    // Only whole steps may go, or the code behind the point would lose its alignment. With an
    // alignment of 4 and 6 bytes gathered, 4 are removed and 2 stay counted for later.
    const uint64_t sum = r.deleted_before / alignment * alignment;
    r.deleted_before -= static_cast<uint32_t>(sum);
    // The record moves down before the deletion. It then lies at addr itself, and bounding_record
    // passes over it; otherwise it would stop the very bytes it is meant to let through. The bytes
    // removed are the filler just in front of the old position.
    r.offset -= sum;
    if (!delete_bytes(p.info, p.input, p.section, r.offset, sum, false)) return false;
    *p.again = true;
  }
  return true;
}

}  // namespace

// Performs one relaxation pass over one section; the link calls it again for as long as *again
// comes back true. Each relocation is tried in turn: shorten the instruction, then turn a call
// before a ret into a jump, then drop an unreachable ret. False means the link cannot go on.
bool elf32_avr_relax_section(kov_file* input, kov_section* section, kov_link_info* info, bool* again) {
  *again = false;
  if (elf_output_is_relocatable(info)) {
    info->callbacks->report_message("%P%F: --relax and -r may not be used together\n");
    return false;
  }
  elf_avr_link_table* t = avr_link_table_of(info);
  if (t == nullptr) return false;
  // The stub section holds no input code to shorten. It is sized anew instead, since code that
  // moved closer may need fewer stubs, and a changed size moves other sections, which calls for
  // another pass.
  if (!t->no_stubs && section == t->stub_section && section != nullptr) {
    relax_debug("Relaxing the stub section. Size prior to this pass: %i\n", static_cast<int>(section->size));
    const uint64_t before = section->size;
    kov_file* output = section->output_section != nullptr ? section->output_section->owner : info->output_file;
    if (!avr_size_stubs(output, info, false)) return false;
    *again = section->size != before;
    relax_debug("Size of stub section after this pass: %i\n", static_cast<int>(section->size));
    return true;
  }
  // An input without the relaxation mark in its e_flags is left untouched, and so are sections
  // without code or relocations; for all of them the result is success with no further pass.
  if ((section->flags & KOV_SEC_RELOC) == 0 || section->reloc_count == 0 || (section->flags & KOV_SEC_CODE) == 0 ||
      (elf_data(input)->header.e_flags & EF_AVR_LINKRELAX_PREPARED) == 0)
    return true;
  load_property_records(t, info);
  elf_reloc_record* relocs = elf_link_load_relocs(input, section, nullptr, nullptr, true);
  if (relocs == nullptr) return false;
  uint8_t* contents = elf_cached_section_contents(input, section);
  if (contents == nullptr) return false;
  uint64_t local_count = 0;
  elf_symbol_record* locals = elf_cached_local_symbols(input, &local_count);
  if (locals == nullptr && local_count != 0) return false;
  // These two sections are known by name. Their code is addressed by position, so nothing in them
  // may move.
  const bool shrinkable = std::strcmp(section->name, ".vectors") != 0 && std::strcmp(section->name, ".jumptables") != 0;
  relax_pass p{input, section, info, t, relocs, contents, locals, local_count, shrinkable, again};
  for (uint32_t i = 0; i < section->reloc_count; ++i) {
    elf_reloc_record& r = relocs[i];
    const uint32_t type = reloc_type(r.r_info);
    if (type != R_AVR_7_PCREL && type != R_AVR_13_PCREL && type != R_AVR_CALL) continue;
    uint64_t target;
    // An unknown target skips the relocation altogether, including the two ret steps.
    if (!relax_target(p, r, &target)) continue;
    if (type == R_AVR_CALL && !shorten_call(p, r, target)) return false;
    // shorten_call may just have made the section shorter, so the offset is checked against the
    // current size before the instruction bytes are read.
    if (r.r_offset + 2 > section->size) continue;
    if (settings.call_ret_replacement && replace_call_ret(p, r)) continue;
    if (!delete_unreachable_ret(p, r)) return false;
  }
  // Done only when nothing else changed in this pass, so that the filler in front of alignment
  // points has reached its full amount. Giving it back sets *again, as the code behind has moved
  // and new calls may have come within reach.
  if (!*again && !give_back_alignment(p)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Jump stubs

namespace {

// The same three types that patch sends through through_stub. If the lists differed, a reference
// could look for a stub that was not made.
bool is_stub_type(uint32_t type) { return type == R_AVR_16_PM || type == R_AVR_LO8_LDI_GS || type == R_AVR_HI8_LDI_GS; }

void stub_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void stub_debug(const char* format, ...) {
  if (!settings.debug_stubs) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

bool clear_needed(kov_hash_entry* entry, void*) {
  reinterpret_cast<avr_stub_entry*>(entry)->is_actually_needed = false;
  return true;
}

bool count_needed(kov_hash_entry* entry, void* data) {
  if (reinterpret_cast<avr_stub_entry*>(entry)->is_actually_needed) ++*static_cast<uint64_t*>(data);
  return true;
}

// added tells avr_size_stubs that a new entry was created and one more round is due.
enum class stub_scan { done, added, failed };

// One input section's far program-memory references: a stub for each destination beyond the pointers' reach.
stub_scan scan_section_for_stubs(elf_avr_link_table* t, kov_link_info* info, kov_file* f, kov_section* s,
                                 elf_symbol_record* locals, uint64_t local_count, bool pre_allocation) {
  elf_reloc_record* relocs = elf_link_load_relocs(f, s, nullptr, nullptr, true);
  if (relocs == nullptr) return stub_scan::failed;
  stub_scan result = stub_scan::done;
  elf_file_data* d = elf_data(f);
  const uint64_t symbols = d->symtab_header.sh_entsize != 0 ? d->symtab_header.sh_size / d->symtab_header.sh_entsize : 0;
  for (uint32_t i = 0; i < s->reloc_count; ++i) {
    const elf_reloc_record& r = relocs[i];
    if (!is_stub_type(reloc_type(r.r_info))) continue;
    // The scan resolves symbols by itself, as it runs before relocation. References that cannot
    // lead to a stub are skipped, and failed is returned for a symbol state that the code does not
    // handle.
    const uint64_t index = reloc_symbol(r.r_info);
    kov_section* target;
    uint64_t value;
    if (index < local_count) {
      const elf_symbol_record& sym = locals[index];
      target = sym.st_shndx < d->section_count ? elf_section_for_index(f, sym.st_shndx) : nullptr;
      value = elf::st_type(sym.st_info) == elf::STT_SECTION ? 0 : sym.st_value;
    } else {
      elf_link_entry* h = d->symbol_entries != nullptr && index < symbols
                              ? elf_follow_links(d->symbol_entries[index - local_count])
                              : nullptr;
      if (h == nullptr) continue;
      if (elf_entry_is_defined(h)) {
        target = h->base.u.defined.section;
        value = h->base.u.defined.value;
      } else if (h->base.state == LINK_SYM_UNDEFINED_WEAK && !elf_output_is_pic(info)) {
        continue;
      } else if (h->base.state == LINK_SYM_UNDEFINED) {
        continue;
      } else {
        kov_set_error(KOV_ERR_BAD_VALUE);
        return stub_scan::failed;
      }
    }
    if (target == nullptr || target->output_section == nullptr) continue;
    // This sum must equal the v of patch for the same relocation, because through_stub finds a
    // stub by comparing destinations.
    const uint64_t destination = output_address(target) + value + static_cast<uint64_t>(r.r_addend);
    // Before addresses are known, the distance means nothing, so each such reference gets a stub
    // entry and the section is sized for the largest need. Later calls with real addresses count
    // only the far ones.
    if (!pre_allocation && destination - t->vector_base <= POINTER_REACH) continue;
    char name[32];
    // The key is the section's id and the offset in it, not the address, so an entry is found
    // again when the section has moved. Id 0x2a and offset 0x10 give "0000002a+00000010";
    // references to the same place share one stub.
    std::snprintf(name, sizeof name, "%08x+%08x", static_cast<unsigned>(target->id),
                  static_cast<unsigned>(value + static_cast<uint64_t>(r.r_addend)));
    auto* stub = reinterpret_cast<avr_stub_entry*>(kov_hash_find(&t->stub_hash, name, false, false));
    if (stub != nullptr) {
      // The entry survives from an earlier round or call, when its destination may have been
      // another one, so the address is brought up to date. This is not reported as added.
      stub->is_actually_needed = true;
      stub->target_value = destination;
      continue;
    }
    stub = reinterpret_cast<avr_stub_entry*>(kov_hash_find(&t->stub_hash, name, true, true));
    if (stub == nullptr) {
      kov_report_error("cannot create stub entry %s", name);
      return stub_scan::failed;
    }
    stub->stub_offset = 0;
    stub->is_actually_needed = true;
    stub->target_value = destination;
    stub_debug("Adding stub with destination 0x%x to the hash table.\n", static_cast<unsigned>(destination));
    stub_debug("(Pre-Alloc run: %i)\n", pre_allocation ? 1 : 0);
    result = stub_scan::added;
  }
  return result;
}

// The state that avr_build_stubs passes through the hash walk's data pointer. failed carries an
// error back out of the walk.
struct stub_build {
  elf_avr_link_table* t;
  uint64_t room;  // the stub section's size as sized: the stubs written must fit it
  bool failed;
};

bool avr_build_one_stub(kov_hash_entry* entry, void* data) {
  auto* b = static_cast<stub_build*>(data);
  auto* stub = reinterpret_cast<avr_stub_entry*>(entry);
  // Entries that the last sizing did not mark are not written, which is why their space was not
  // counted either.
  if (!stub->is_actually_needed) return true;
  kov_section* s = b->t->stub_section;
  // While stubs are written, the section's size is the write position. It begins at 0 and grows by
  // 4 with each stub.
  stub->stub_offset = s->size;
  stub_debug("Building one Stub. Address: 0x%x, Offset: 0x%x\n",
             static_cast<unsigned>(output_address(s) + stub->stub_offset), static_cast<unsigned>(stub->stub_offset));
  const uint64_t target = stub->target_value;
  // A jmp reaches even byte addresses only.
  if ((target & 1) != 0) {
    kov_report_error("odd jump stub target address 0x%llx", static_cast<unsigned long long>(target));
    kov_set_error(KOV_ERR_BAD_VALUE);
    b->failed = true;
    return false;
  }
  // room is the size reserved by the last sizing. A stub beyond it would be written past the
  // allocated contents.
  if (s->contents == nullptr || s->size + 4 > b->room) {
    kov_assertion_failed(SOURCE, __LINE__);
    b->failed = true;
    return false;
  }
  uint8_t* at = s->contents + s->size;
  // Encodes jmp with the word address: bits 21-17 in bits 8-4 of the first word, bit 16 in bit 0,
  // the rest in the second word. Target 0x21234 is word 0x1091a and becomes 0x940d, 0x091a.
  store16(at, 0x940c | (((target >> 18) << 4) & 0x1f0) | ((target >> 17) & 1));
  store16(at + 2, (target >> 1) & 0xffff);
  s->size += 4;
  elf_avr_link_table* t = b->t;
  // Records destination and offset for through_stub, which relocates pointers by this table and
  // not by the hash.
  if (t->amt_entry_count < t->amt_capacity) {
    t->amt_stub_offsets[t->amt_entry_count] = stub->stub_offset;
    t->amt_destinations[t->amt_entry_count] = target;
    ++t->amt_entry_count;
  }
  return true;
}

}  // namespace

// Returns 1 when the list is ready, 0 when stubs are off or the link is not an AVR one, and -1
// when memory runs out. It may be called again, since the earlier list is freed first.
int avr_prepare_stub_section_lists(kov_file* output, kov_link_info* info) {
  elf_avr_link_table* t = avr_link_table_of(info);
  if (t == nullptr || t->no_stubs) return 0;
  uint32_t inputs = 0, top = 0;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) ++inputs;
  for (kov_section* s = output->first_section; s != nullptr; s = s->next) top = std::max<uint32_t>(top, s->index);
  t->input_file_count = inputs;
  t->top_output_index = top;
  std::free(t->input_list);
  t->input_list = static_cast<kov_section**>(kov_heap_zalloc((uint64_t{top} + 1) * sizeof(kov_section*)));
  if (t->input_list == nullptr) return -1;
  // The list has one slot for each index up to the highest, with gaps included. The absolute
  // section marks a slot that is not code; null marks an output code section with an empty list.
  for (uint32_t i = 0; i <= top; ++i) t->input_list[i] = &kov_absolute_section;
  for (kov_section* s = output->first_section; s != nullptr; s = s->next)
    if ((s->flags & KOV_SEC_CODE) != 0) t->input_list[s->index] = nullptr;
  return 1;
}

bool avr_size_stubs(kov_file* output, kov_link_info* info, bool pre_allocation) {
  elf_avr_link_table* t = avr_link_table_of(info);
  // Without a stub section there is nothing to size, which counts as success for an AVR link
  // table; without such a table the result is false.
  if (t == nullptr || t->stub_section == nullptr) return t != nullptr;
  // Distances are measured from the start of the output section that holds the stubs. It is read
  // afresh on each call, because relaxation may have moved the section since.
  t->vector_base = t->stub_section->output_section != nullptr ? t->stub_section->output_section->vma : 0;
  // The local symbols are fetched once per input and kept for all rounds of the loop below.
  std::vector<std::pair<kov_file*, std::pair<elf_symbol_record*, uint64_t>>> inputs;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (elf_data_of_layout(f, ELF_LAYOUT_AVR) == nullptr || (f->flags & KOV_FILE_DYNAMIC) != 0) continue;
    uint64_t count = 0;
    elf_symbol_record* locals = elf_cached_local_symbols(f, &count);
    if (locals == nullptr && count != 0) return false;
    if (count != 0) inputs.push_back({f, {locals, count}});
  }
  for (;;) {
    // The marks are cleared in each round, so a stub that no reference needs any more is not
    // counted, although its entry stays in the hash.
    kov_hash_walk(&t->stub_hash, clear_needed, nullptr);
    bool added = false;
    for (auto& [f, symbols] : inputs)
      for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
        // Sections that are dropped from the link or go to another output need no stubs, so their
        // relocations are not read.
        if ((s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0 || s->output_section == nullptr ||
            s->output_section->owner != output)
          continue;
        stub_scan scanned = scan_section_for_stubs(t, info, f, s, symbols.first, symbols.second, pre_allocation);
        if (scanned == stub_scan::failed) return false;
        added |= scanned == stub_scan::added;
      }
    uint64_t needed = 0;
    kov_hash_walk(&t->stub_hash, count_needed, &needed);
    // Each stub is one 4-byte jmp. The size is set before the loop can end, so it also shrinks
    // when fewer stubs are needed; 3 marked entries give 12 bytes.
    t->stub_section->size = 4 * needed;
    if (!added) return true;
  }
}

// Writes the stubs that the last avr_size_stubs marked and fills the destination table. It has to
// follow the last sizing, as it trusts the reserved size, and precede avr_relocate_section, which
// looks the destinations up.
bool avr_build_stubs(kov_link_info* info) {
  elf_avr_link_table* t = avr_link_table_of(info);
  if (t == nullptr || t->stub_section == nullptr) return false;
  uint64_t total = 0;
  // Saved now, because the loop resets the section's size to 0 for use as the write position.
  const uint64_t room = t->stub_section->size;
  // The stub file's own sections (made by the link, not yet filled) get zeroed contents and are written again from
  // offset 0.
  for (kov_section* s = t->stub_file != nullptr ? t->stub_file->first_section : t->stub_section; s != nullptr;
       s = t->stub_file != nullptr ? s->next : nullptr) {
    if (s != t->stub_section && ((s->flags & KOV_SEC_LINKER_CREATED) == 0 || s->contents != nullptr)) continue;
    if (s->size != 0) {
      s->contents = static_cast<uint8_t*>(kov_pool_zalloc(s->owner, s->size));
      if (s->contents == nullptr) return false;
    }
    total += s->size;
    s->size = 0;
  }
  std::free(t->amt_stub_offsets);
  std::free(t->amt_destinations);
  t->amt_entry_count = 0;
  // total covers the sections handled above and so includes the stub section, which gives at least
  // one table slot for each stub that was sized.
  t->amt_capacity = static_cast<uint32_t>(total / 4);
  stub_debug("Allocating %i entries in the AMT\n", static_cast<int>(t->amt_capacity));
  // The extra element keeps the request above zero bytes when there are no stubs, so that a null
  // result can only mean lack of memory.
  t->amt_stub_offsets = static_cast<uint64_t*>(kov_heap_alloc((total / 4 + 1) * sizeof(uint64_t)));
  t->amt_destinations = static_cast<uint64_t*>(kov_heap_alloc((total / 4 + 1) * sizeof(uint64_t)));
  if (t->amt_stub_offsets == nullptr || t->amt_destinations == nullptr) return false;
  stub_build b{t, room, false};
  kov_hash_walk(&t->stub_hash, avr_build_one_stub, &b);
  stub_debug("Final Stub section Size: %i\n", static_cast<int>(t->stub_section->size));
  return !b.failed;
}
