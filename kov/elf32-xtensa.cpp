// The Xtensa ELF targets (both byte orders): vectors, back-end record, header flags, the relocation table with its
// lookups and the data-field part of its special function, per-file and per-section data, core notes.
#include "kov/elf32-xtensa.h"

#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/kov-link.h"

#include <array>

namespace {

constexpr uint16_t EM_XTENSA = 94;
constexpr uint16_t EM_XTENSA_OLD = 0xabc7;  // the machine code of the first Xtensa toolchains, still read

// ------------------------------------------------------------------------------------------------------------
// Relocation descriptions: most Xtensa relocations name an instruction operand (of a slot of a possibly
// multi-slot instruction) rather than a data field.

enum kind : unsigned { DATA, OPERAND };

constexpr kov_howto xt(uint32_t type, unsigned bytes, unsigned bits, kov_overflow_rule check, kind k, uint64_t mask,
                       const char* name, kov_howto_special_fn special = elf_xtensa_reloc_special) {
  bool pc = k == OPERAND;
  return kov_howto{type, elf_howto_size_code(bytes), bits, 0, 0, check, 0, pc, 0, pc, 0, mask, special, name};
}

constexpr kov_howto operand(uint32_t type, const char* name) { return xt(type, 1, 0, OVERFLOW_NONE, OPERAND, 0, name); }

// Types 7 and 13 are not assigned.
constexpr kov_howto unassigned(uint32_t type) {
  return kov_howto{type, elf_howto_size_code(1), 0, 0, 0, OVERFLOW_NONE, 0, 0, 0, 0, 0, 0, nullptr, nullptr};
}

constexpr auto NONE = OVERFLOW_NONE;
constexpr auto BITF = OVERFLOW_BITFIELD;
constexpr auto SIGN = OVERFLOW_SIGNED;
constexpr uint64_t W32 = 0xffffffff;

constexpr std::array<kov_howto, 63> xtensa_howtos = {{
    xt(0, 0, 0, NONE, DATA, 0, "R_XTENSA_NONE"),
    kov_howto{1, elf_howto_size_code(4), 32, 0, 0, BITF, 0, 0, 1, 0, W32, W32, elf_xtensa_reloc_special,
              "R_XTENSA_32"},
    xt(2, 4, 32, NONE, DATA, 0, "R_XTENSA_RTLD", nullptr),
    xt(3, 4, 32, BITF, DATA, W32, "R_XTENSA_GLOB_DAT", elf_generic_reloc),
    xt(4, 4, 32, BITF, DATA, W32, "R_XTENSA_JMP_SLOT", elf_generic_reloc),
    xt(5, 4, 32, BITF, DATA, W32, "R_XTENSA_RELATIVE", elf_generic_reloc),
    xt(6, 4, 32, BITF, DATA, W32, "R_XTENSA_PLT"),
    unassigned(7),
    operand(8, "R_XTENSA_OP0"),
    operand(9, "R_XTENSA_OP1"),
    operand(10, "R_XTENSA_OP2"),
    operand(11, "R_XTENSA_ASM_EXPAND"),
    operand(12, "R_XTENSA_ASM_SIMPLIFY"),
    unassigned(13),
    xt(14, 4, 32, BITF, OPERAND, W32, "R_XTENSA_32_PCREL"),
    xt(15, 4, 0, NONE, DATA, 0, "R_XTENSA_ZUL_VTINHERIT", nullptr),
    xt(16, 4, 0, NONE, DATA, 0, "R_XTENSA_ZUL_VTENTRY", elf_reloc_always_ok),
    xt(17, 1, 8, SIGN, DATA, 0xff, "R_XTENSA_DIFF8"),
    xt(18, 2, 16, SIGN, DATA, 0xffff, "R_XTENSA_DIFF16"),
    xt(19, 4, 32, SIGN, DATA, W32, "R_XTENSA_DIFF32"),
    operand(20, "R_XTENSA_SLOT0_OP"),
    operand(21, "R_XTENSA_SLOT1_OP"),
    operand(22, "R_XTENSA_SLOT2_OP"),
    operand(23, "R_XTENSA_SLOT3_OP"),
    operand(24, "R_XTENSA_SLOT4_OP"),
    operand(25, "R_XTENSA_SLOT5_OP"),
    operand(26, "R_XTENSA_SLOT6_OP"),
    operand(27, "R_XTENSA_SLOT7_OP"),
    operand(28, "R_XTENSA_SLOT8_OP"),
    operand(29, "R_XTENSA_SLOT9_OP"),
    operand(30, "R_XTENSA_SLOT10_OP"),
    operand(31, "R_XTENSA_SLOT11_OP"),
    operand(32, "R_XTENSA_SLOT12_OP"),
    operand(33, "R_XTENSA_SLOT13_OP"),
    operand(34, "R_XTENSA_SLOT14_OP"),
    operand(35, "R_XTENSA_SLOT0_ALT"),
    operand(36, "R_XTENSA_SLOT1_ALT"),
    operand(37, "R_XTENSA_SLOT2_ALT"),
    operand(38, "R_XTENSA_SLOT3_ALT"),
    operand(39, "R_XTENSA_SLOT4_ALT"),
    operand(40, "R_XTENSA_SLOT5_ALT"),
    operand(41, "R_XTENSA_SLOT6_ALT"),
    operand(42, "R_XTENSA_SLOT7_ALT"),
    operand(43, "R_XTENSA_SLOT8_ALT"),
    operand(44, "R_XTENSA_SLOT9_ALT"),
    operand(45, "R_XTENSA_SLOT10_ALT"),
    operand(46, "R_XTENSA_SLOT11_ALT"),
    operand(47, "R_XTENSA_SLOT12_ALT"),
    operand(48, "R_XTENSA_SLOT13_ALT"),
    operand(49, "R_XTENSA_SLOT14_ALT"),
    xt(50, 4, 32, NONE, DATA, W32, "R_XTENSA_TLSDESC_FN"),
    xt(51, 4, 32, NONE, DATA, W32, "R_XTENSA_TLSDESC_ARG"),
    xt(52, 4, 32, NONE, DATA, W32, "R_XTENSA_TLS_DTPOFF"),
    xt(53, 4, 32, NONE, DATA, W32, "R_XTENSA_TLS_TPOFF"),
    xt(54, 1, 0, NONE, DATA, 0, "R_XTENSA_TLS_FUNC"),
    xt(55, 1, 0, NONE, DATA, 0, "R_XTENSA_TLS_ARG"),
    xt(56, 1, 0, NONE, DATA, 0, "R_XTENSA_TLS_CALL"),
    xt(57, 1, 8, BITF, DATA, 0xff, "R_XTENSA_PDIFF8"),
    xt(58, 2, 16, BITF, DATA, 0xffff, "R_XTENSA_PDIFF16"),
    xt(59, 4, 32, BITF, DATA, W32, "R_XTENSA_PDIFF32"),
    xt(60, 1, 8, BITF, DATA, 0xff, "R_XTENSA_NDIFF8"),
    xt(61, 2, 16, BITF, DATA, 0xffff, "R_XTENSA_NDIFF16"),
    xt(62, 4, 32, BITF, DATA, W32, "R_XTENSA_NDIFF32"),
}};

// Relocation types by name.
enum : uint32_t {
  R_XTENSA_NONE = 0,
  R_XTENSA_32 = 1,
  R_XTENSA_RTLD = 2,
  R_XTENSA_PLT = 6,
  R_XTENSA_OP0 = 8,
  R_XTENSA_ASM_EXPAND = 11,
  R_XTENSA_ASM_SIMPLIFY = 12,
  R_XTENSA_32_PCREL = 14,
  R_XTENSA_ZUL_VTINHERIT = 15,
  R_XTENSA_ZUL_VTENTRY = 16,
  R_XTENSA_DIFF8 = 17,
  R_XTENSA_DIFF32 = 19,
  R_XTENSA_SLOT0_OP = 20,
  R_XTENSA_SLOT14_ALT = 49,
  R_XTENSA_TLSDESC_FN = 50,
  R_XTENSA_TLS_TPOFF = 53,
  R_XTENSA_TLS_FUNC = 54,
  R_XTENSA_TLS_CALL = 56,
  R_XTENSA_PDIFF8 = 57,
  R_XTENSA_NDIFF32 = 62,
};

// The codes KOV_RELOC_XTENSA_RTLD ... KOV_RELOC_XTENSA_NDIFF32 are consecutive; each run maps onto a run of types.
struct code_run {
  kov_reloc_code first_code;
  uint32_t first_type;
  uint32_t count;
};

constexpr code_run xtensa_runs[] = {
    {KOV_RELOC_NONE, R_XTENSA_NONE, 1},
    {KOV_RELOC_32, R_XTENSA_32, 1},
    {KOV_RELOC_32_PCREL, R_XTENSA_32_PCREL, 1},
    {KOV_RELOC_VTABLE_INHERIT, R_XTENSA_ZUL_VTINHERIT, 1},
    {KOV_RELOC_VTABLE_ENTRY, R_XTENSA_ZUL_VTENTRY, 1},
    {KOV_RELOC_XTENSA_RTLD, R_XTENSA_RTLD, 5},           // RTLD, GLOB_DAT, JMP_SLOT, RELATIVE, PLT
    {KOV_RELOC_XTENSA_DIFF8, R_XTENSA_DIFF8, 3},         // DIFF8 ... DIFF32
    {KOV_RELOC_XTENSA_SLOT0_OP, R_XTENSA_SLOT0_OP, 30},  // SLOT0_OP ... SLOT14_ALT
    {KOV_RELOC_XTENSA_OP0, R_XTENSA_OP0, 5},             // OP0, OP1, OP2, ASM_EXPAND, ASM_SIMPLIFY
    {KOV_RELOC_XTENSA_TLSDESC_FN, R_XTENSA_TLSDESC_FN, 7},  // TLSDESC_FN ... TLS_CALL
    {KOV_RELOC_XTENSA_PDIFF8, R_XTENSA_PDIFF8, 6},       // PDIFF8 ... NDIFF32
};

constexpr bool runs_match_names() {
  return KOV_RELOC_XTENSA_GLOB_DAT == KOV_RELOC_XTENSA_RTLD + 1 && KOV_RELOC_XTENSA_PLT == KOV_RELOC_XTENSA_RTLD + 4 &&
         KOV_RELOC_XTENSA_SLOT14_ALT == KOV_RELOC_XTENSA_SLOT0_OP + 29 &&
         KOV_RELOC_XTENSA_ASM_SIMPLIFY == KOV_RELOC_XTENSA_OP0 + 4 &&
         KOV_RELOC_XTENSA_TLS_CALL == KOV_RELOC_XTENSA_TLSDESC_FN + 6 &&
         KOV_RELOC_XTENSA_NDIFF32 == KOV_RELOC_XTENSA_PDIFF8 + 5 &&
         KOV_RELOC_XTENSA_DIFF32 == KOV_RELOC_XTENSA_DIFF8 + 2;
}
static_assert(runs_match_names(), "the Xtensa codes of a run are consecutive");

// The data-field cases of the field patcher; operand relocations need the instruction set's encodings.
kov_reloc_status patch_field(kov_file* file, const kov_howto* howto, kov_section* section, uint64_t value,
                             uint8_t* contents, uint64_t offset, char** message) {
  uint32_t type = howto->type;
  if (type == R_XTENSA_NONE || (type >= R_XTENSA_DIFF8 && type <= R_XTENSA_DIFF32) ||
      (type >= R_XTENSA_PDIFF8 && type <= R_XTENSA_NDIFF32) || (type >= R_XTENSA_TLS_FUNC && type <= R_XTENSA_TLS_CALL))
    return RELOC_STATUS_OK;
  // An expanded long call stays as it is; only a warning about the call's reach could come of it.
  if (type == R_XTENSA_ASM_EXPAND) return RELOC_STATUS_OK;
  bool word = type == R_XTENSA_32 || type == R_XTENSA_32_PCREL || type == R_XTENSA_PLT ||
              (type >= R_XTENSA_TLSDESC_FN && type <= R_XTENSA_TLS_TPOFF);
  if (!word) {
    bool instruction = type == R_XTENSA_ASM_SIMPLIFY || (type >= R_XTENSA_OP0 && type < R_XTENSA_ASM_EXPAND) ||
                       (type >= R_XTENSA_SLOT0_OP && type <= R_XTENSA_SLOT14_ALT);
    if (instruction) return RELOC_STATUS_NOT_SUPPORTED;
    *message = const_cast<char*>("unexpected relocation");
    return RELOC_STATUS_DANGEROUS;
  }
  uint64_t size = section->size * kov_octets_per_unit(file, section);
  if (offset > size || size - offset < 4) return RELOC_STATUS_OUT_OF_RANGE;
  uint8_t* place = contents + offset;
  uint64_t self = offset + section->output_offset + (section->output_section != nullptr ? section->output_section->vma : 0);
  if (type == R_XTENSA_32)
    value += file->target->load_data_u32(place);
  else if (type == R_XTENSA_32_PCREL)
    value -= self;
  file->target->store_data_32(value, place);
  return RELOC_STATUS_OK;
}

// ------------------------------------------------------------------------------------------------------------
// Records and vectors

constexpr elf_special_section_rule xtensa_special_sections[] = {
    {".fini.literal", 13, 0, elf::SHT_PROGBITS, elf::SHF_ALLOC | elf::SHF_EXECINSTR},
    {".init.literal", 13, 0, elf::SHT_PROGBITS, elf::SHF_ALLOC | elf::SHF_EXECINSTR},
    {".literal", 8, 0, elf::SHT_PROGBITS, elf::SHF_ALLOC | elf::SHF_EXECINSTR},
    {".xtensa.info", 12, 0, elf::SHT_NOTE, 0},
    {nullptr, 0, 0, 0, 0},
};

constexpr elf_backend_hooks xtensa_hooks() {
  elf_backend_hooks h = elf_common_backend_hooks(false);
  h.architecture = KOV_ARCH_XTENSA;
  h.private_layout_id = ELF_LAYOUT_XTENSA;
  h.machine_number = EM_XTENSA;
  h.alt_machine_code_1 = EM_XTENSA_OLD;
  h.max_page_size = h.min_page_size = h.common_page_size = h.relro_page_size = 0x1000;
  h.rela_howto_lookup = elf_xtensa_set_howto;
  h.after_probe = elf_xtensa_check_machine;
  h.after_write = elf_xtensa_store_machine;
  h.read_core_status = elf_xtensa_core_status;
  h.read_core_process_info = elf_xtensa_core_process_info;
  h.special_section_table = xtensa_special_sections;
  h.discard_debug_info = elf_xtensa_compact_property_tables;
  h.got_reserved_size = 4;
  // rela_allowed, rela_by_default, rela_for_plt_and_copies, dtrelsz_without_plt, uses_got_plt, plt_not_writable,
  // plt_align_log2 2, supports_gc, supports_gc_refcount, defines_got_symbol, exec_stack_default; no copy
  // relocations.
  h.option_bits = 0x10e46b8;
  return h;
}

constexpr elf_backend_hooks xtensa_record = xtensa_hooks();

constexpr kov_target_vector xtensa_vector(const char* name, kov_byte_order order, const kov_target_vector* twin) {
  kov_target_vector v = elf_make_target_vector(name, order, false, 1, twin, &xtensa_record);
  v.start_object = elf_xtensa_new_file_data;
  v.on_new_section = elf_xtensa_init_section_data;
  v.merge_file_private = elf_xtensa_merge_header_flags;
  v.store_private_flags = elf_xtensa_set_header_flags;
  v.print_private = elf_xtensa_print_header;
  v.howto_for_code = elf_xtensa_howto_by_code;
  v.howto_for_name = elf_xtensa_howto_by_name;
  return v;
}

}  // namespace

const kov_target_vector kov_vec_elf32_xtensa_le =
    xtensa_vector("elf32-xtensa-le", KOV_LITTLE_ENDIAN, &kov_vec_elf32_xtensa_be);
const kov_target_vector kov_vec_elf32_xtensa_be =
    xtensa_vector("elf32-xtensa-be", KOV_BIG_ENDIAN, &kov_vec_elf32_xtensa_le);

// -------------------------------------------------------------------------------------------------------------
// Per-file and per-section data

bool elf_xtensa_new_file_data(kov_file* file) {
  return elf_allocate_file_data(file, sizeof(elf_xtensa_file_data), ELF_LAYOUT_XTENSA);
}

elf_xtensa_file_data* elf_xtensa_data(const kov_file* file) {
  return reinterpret_cast<elf_xtensa_file_data*>(elf_data_of_layout(file, ELF_LAYOUT_XTENSA));
}

bool elf_xtensa_init_section_data(kov_file* file, kov_section* section) {
  return elf_new_section_with_data(file, section, sizeof(xtensa_section_data));
}

// -------------------------------------------------------------------------------------------------------------
// Relocation lookups and the special function

// The unassigned types 7 and 13 have rows for the table's indexing only: a file that uses one is refused.
bool elf_xtensa_set_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  uint64_t type = elf32_reloc_type(record->r_info);
  if (type >= xtensa_howtos.size() || xtensa_howtos[type].name == nullptr)
    return elf_refuse_reloc_type(file, entry, type);
  entry->howto = &xtensa_howtos[type];
  return true;
}

const kov_howto* elf_xtensa_howto_by_code(kov_file* file, kov_reloc_code code) {
  for (const code_run& run : xtensa_runs)
    if (code >= run.first_code && code < run.first_code + run.count) return &xtensa_howtos[run.first_type + (code - run.first_code)];
  kov_report_error("%pB: unsupported relocation type %#x", file, static_cast<unsigned>(code));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return nullptr;
}

const kov_howto* elf_xtensa_howto_by_name(kov_file*, const char* name) { return elf_howto_by_name(xtensa_howtos, name); }

// The generic relocation path's special function: a relocatable output moves the relocation; a final result
// patches the data field with the symbol's output address. Instruction operands are left to the Xtensa link.
kov_reloc_status elf_xtensa_reloc_special(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                          kov_section* input_section, kov_file* output_file, char** message) {
  bool section_symbol = (symbol->flags & KOV_SYM_SECTION_SYM) != 0;
  if (output_file != nullptr && !section_symbol) {
    entry->address += input_section->output_offset;
    return RELOC_STATUS_OK;
  }
  if (entry->address > input_section->size * kov_octets_per_unit(file, input_section)) return RELOC_STATUS_OUT_OF_RANGE;
  const kov_section* target = symbol->section;
  uint64_t value = (kov_is_common_section(target) ? 0 : symbol->value) + entry->addend + target->output_offset;
  uint64_t output_vma = target->output_section != nullptr ? target->output_section->vma : 0;
  if (output_file != nullptr) {
    entry->address += input_section->output_offset;
    if (!entry->howto->partial_in_place) {
      entry->addend = value;
      return RELOC_STATUS_OK;
    }
    entry->addend = 0;
  }
  value += output_vma;
  char* text = nullptr;
  kov_reloc_status status = patch_field(file, entry->howto, input_section, value, static_cast<uint8_t*>(contents),
                                        entry->address, &text);
  if (status == RELOC_STATUS_DANGEROUS && message != nullptr) *message = text;
  return status;
}

// -------------------------------------------------------------------------------------------------------------
// Header flags and the machine

bool elf_xtensa_set_header_flags(kov_file* file, uint32_t flags) {
  elf_file_data* d = elf_data(file);
  bool initialised = d->output != nullptr && d->output->flags_initialised;
  if (initialised && d->header.e_flags != flags) kov_assertion_failed("elf32-xtensa", __LINE__);
  d->header.e_flags |= flags;
  if (d->output != nullptr) d->output->flags_initialised = 1;
  return true;
}

// An output carries a kind of property table only when every input carries it; objects of different machines
// cannot be linked together.
bool elf_xtensa_merge_header_flags(kov_file* input, kov_link_info* info) {
  if (!kov_link_check_byte_order(input, info)) return false;
  kov_file* output = info->output_file;
  if (!elf_is_elf_file(input) || !elf_is_elf_file(output)) return false;
  uint32_t in_flags = elf_data(input)->header.e_flags;
  elf_file_data* out = elf_data(output);
  if ((in_flags & EF_XTENSA_MACH) != (out->header.e_flags & EF_XTENSA_MACH)) {
    kov_report_error("%pB: incompatible machine type; output is 0x%x; input is 0x%x", input,
                     out->header.e_flags & EF_XTENSA_MACH, in_flags & EF_XTENSA_MACH);
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  if (out->output == nullptr || !out->output->flags_initialised) {
    if (out->output != nullptr) out->output->flags_initialised = 1;
    out->header.e_flags = in_flags;
    const kov_arch_info* arch = kov_file_arch_info(output);
    if (kov_file_arch(output) == kov_file_arch(input) && arch != nullptr && arch->is_default)
      return output->target->choose_arch_mach(output, kov_file_arch(input), kov_file_machine(input));
    return true;
  }
  constexpr uint32_t TABLE_KINDS = EF_XTENSA_XT_INSN | EF_XTENSA_XT_LIT;
  out->header.e_flags &= ~((out->header.e_flags ^ in_flags) & TABLE_KINDS);
  return true;
}

bool elf_xtensa_print_header(kov_file* file, std::FILE* stream) {
  uint32_t flags = elf_data(file)->header.e_flags;
  std::fprintf(stream, "\nXtensa header:\n");
  if ((flags & EF_XTENSA_MACH) != 0)
    std::fprintf(stream, "\nMachine Id  = 0x%x\n", flags & EF_XTENSA_MACH);
  else
    std::fprintf(stream, "\nMachine     = Base\n");
  std::fprintf(stream, "Insn tables = %s\n", (flags & EF_XTENSA_XT_INSN) != 0 ? "true" : "false");
  std::fprintf(stream, "Literal tables = %s\n", (flags & EF_XTENSA_XT_LIT) != 0 ? "true" : "false");
  return elf_print_private_headers(file, stream);
}

// Only the base machine (field 0) is this back end's; another vector may take a file of another machine.
bool elf_xtensa_check_machine(kov_file* file) {
  if ((elf_data(file)->header.e_flags & EF_XTENSA_MACH) != 0) return false;
  kov_arch_set_from_list(file, KOV_ARCH_XTENSA, KOV_MACH_XTENSA);
  return true;
}

// The base machine (1) is written as machine field 0; a field of another machine stays as it came.
bool elf_xtensa_store_machine(kov_file* file) {
  elf_file_header& h = elf_data(file)->header;
  if (kov_file_machine(file) == KOV_MACH_XTENSA) h.e_flags &= ~EF_XTENSA_MACH;
  return elf_after_write_checks(file);
}

// -------------------------------------------------------------------------------------------------------------
// Core notes

// The register block follows the 72 bytes of the status header and takes the rest of the note but for its last
// 4 bytes; a note too short to hold any register is not a status note.
bool elf_xtensa_core_status(kov_file* file, elf_note* note) {
  if (file->format_data == nullptr || elf_data(file)->core == nullptr || note == nullptr) return false;
  if (note->desc_size < 76) return false;
  return elf_core_read_prstatus(file, note, 24, note->desc_size - 76, 72);
}

bool elf_xtensa_core_process_info(kov_file* file, elf_note* note) {
  return note->desc_size == 128 && elf_core_read_psinfo(file, note, ELF_CORE_NO_PID, 32, 48);
}
