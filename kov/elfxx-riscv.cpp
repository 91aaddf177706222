// What both RISC-V builds share: the relocation table with its lookups by type, code and name, and the special
// function that adds or subtracts a symbol's value (the ADD and SUB relocations of label differences).
#include "kov/elfxx-riscv.h"

#include "kov/elf-backend.h"

#include <array>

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
