// The AVR ELF target: vector, back-end record, machine numbers in e_flags and the relocation table.
#include "kov/elf32-avr.h"

#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/elf-write.h"

#include <array>

namespace {

constexpr uint16_t EM_AVR = 83;
constexpr uint16_t EM_AVR_OLD = 0x1057;  // the machine code of the first AVR toolchains, still read
constexpr uint32_t AVR_DEFAULT_MACHINE = 2;

// ------------------------------------------------------------------------------------------------------------
// Relocation descriptions. Fields are 16-bit little-endian instruction words unless the row says otherwise; a
// DIFF relocation keeps the difference that the assembler stored.

enum special_kind : unsigned { GENERIC, DIFF };

constexpr kov_howto avr(uint32_t type, unsigned bytes, unsigned bits, unsigned shift, kov_overflow_rule check,
                        uint64_t mask, const char* name, unsigned position = 0, bool pc = false,
                        special_kind special = GENERIC) {
  uint64_t source = special == DIFF ? 0 : mask;
  kov_howto_special_fn fn = special == DIFF ? avr_diff_reloc_special : elf_generic_reloc;
  return kov_howto{type, elf_howto_size_code(bytes), bits, shift, position, check, 0, pc, 0, pc, source, mask, fn, name};
}

constexpr auto NONE = OVERFLOW_NONE;
constexpr auto BITF = OVERFLOW_BITFIELD;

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
static_assert(std::size(avr_codes) == 37);

// The library's machine for each value 1-107 of the e_flags machine field: the AVR families that have a machine
// of their own map to themselves, every other value to the default family 2.
constexpr std::array<uint8_t, 107> machine_of_flags = [] {
  std::array<uint8_t, 107> table{};
  for (unsigned v = 1; v <= 107; v++) {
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
  elf_backend_hooks h = elf32_generic_hooks;
  h.architecture = KOV_ARCH_AVR;
  h.private_layout_id = ELF_LAYOUT_AVR;
  h.os_variant = ELF_OS_GENERIC;
  h.machine_number = EM_AVR;
  h.alt_machine_code_1 = EM_AVR_OLD;
  h.max_page_size = h.min_page_size = h.common_page_size = h.relro_page_size = 1;
  h.size_ops = &elf32_size_ops;
  h.got_reserved_size = 0;
  // rela_allowed, rela_by_default, rela_for_plt_and_copies, relocatable_adjusts_addends, plt_align_log2 2,
  // supports_gc, defines_got_symbol, uses_dynbss, exec_stack_default.
  h.option_bits = 0x11a4078;
  h.special_section_table = avr_special_sections;
  h.rela_howto_lookup = avr_howto_for_reloc;
  h.rel_howto_lookup = nullptr;
  h.after_probe = avr_machine_from_flags;
  h.after_write = avr_flags_from_machine;
  return h;
}();

}  // namespace

namespace {

constexpr kov_target_vector avr_vector() {
  kov_target_vector v = elf_make_target_vector("elf32-avr", KOV_LITTLE_ENDIAN, false, 1, nullptr, &avr_record);
  v.on_new_section = avr_new_section_data;
  v.howto_for_code = avr_howto_for_code;
  v.howto_for_name = avr_howto_for_name;
  return v;
}

}  // namespace

constinit const kov_target_vector kov_vec_elf32_avr = avr_vector();

uint32_t avr_machine_of_flags_value(uint32_t machine_field) {
  if (machine_field < 1 || machine_field > machine_of_flags.size()) return AVR_DEFAULT_MACHINE;
  return machine_of_flags[machine_field - 1];
}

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
  h.e_flags = (h.e_flags & ~EF_AVR_MACH) | avr_machine_of_flags_value(kov_file_machine(file));
  return elf_after_write_checks(file);
}

bool avr_new_section_data(kov_file* file, kov_section* section) {
  return elf_new_section_with_data(file, section, sizeof(avr_section_data));
}

bool avr_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  uint64_t type = elf32_reloc_type(record->r_info);
  if (type >= avr_howtos.size()) return elf_refuse_reloc_type(file, entry, type);
  entry->howto = &avr_howtos[type];
  return true;
}

const kov_howto* avr_howto_for_code(kov_file*, kov_reloc_code code) {
  int64_t type = elf_type_of_code(avr_codes, code);
  return type < 0 ? nullptr : &avr_howtos[static_cast<size_t>(type)];
}

const kov_howto* avr_howto_for_name(kov_file*, const char* name) { return elf_howto_by_name(avr_howtos, name); }

kov_reloc_status avr_diff_reloc_special(kov_file*, kov_reloc_entry*, kov_symbol*, void*, kov_section*, kov_file*,
                                        char**) {
  return RELOC_STATUS_OK;
}
