// The i386 and Intel MCU ELF targets: vectors, back-end records of the OS variants and the relocation table.
#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/elfxx-x86.h"

#include <array>
#include <cstring>

namespace {

constexpr uint16_t EM_IAMCU = 6;

// ------------------------------------------------------------------------------------------------------------
// Relocation descriptions. Every field is taken in place (REL relocations carry their addend in the field).

constexpr kov_howto row(uint32_t type, unsigned bits, bool pc, kov_overflow_rule overflow, const char* name) {
  uint64_t mask = bits == 32 ? 0xffffffffu : (uint64_t{1} << bits) - 1;
  return kov_howto{type, elf_howto_size_code(bits / 8), bits, 0, 0, overflow, 0, pc, 1, pc, mask, mask,
                   elf_generic_reloc, name};
}

constexpr kov_howto marker(uint32_t type, kov_howto_special_fn special, const char* name) {
  return kov_howto{type, elf_howto_size_code(4), 0, 0, 0, OVERFLOW_NONE, 0, 0, 0, 0, 0, 0, special, name};
}

constexpr std::array<kov_howto, 35> i386_howtos = {{
    kov_howto{0, elf_howto_size_code(0), 0, 0, 0, OVERFLOW_NONE, 0, 0, 1, 0, 0, 0, elf_generic_reloc, "R_386_NONE"},
    row(1, 32, false, OVERFLOW_NONE, "R_386_32"),
    row(2, 32, true, OVERFLOW_NONE, "R_386_PC32"),
    row(3, 32, false, OVERFLOW_NONE, "R_386_GOT32"),
    row(4, 32, true, OVERFLOW_NONE, "R_386_PLT32"),
    row(5, 32, false, OVERFLOW_NONE, "R_386_COPY"),
    row(6, 32, false, OVERFLOW_NONE, "R_386_GLOB_DAT"),
    row(7, 32, false, OVERFLOW_NONE, "R_386_JUMP_SLOT"),
    row(8, 32, false, OVERFLOW_NONE, "R_386_RELATIVE"),
    row(9, 32, false, OVERFLOW_NONE, "R_386_GOTOFF"),
    row(10, 32, true, OVERFLOW_NONE, "R_386_GOTPC"),
    row(14, 32, false, OVERFLOW_NONE, "R_386_TLS_TPOFF"),
    row(15, 32, false, OVERFLOW_NONE, "R_386_TLS_IE"),
    row(16, 32, false, OVERFLOW_NONE, "R_386_TLS_GOTIE"),
    row(17, 32, false, OVERFLOW_NONE, "R_386_TLS_LE"),
    row(18, 32, false, OVERFLOW_NONE, "R_386_TLS_GD"),
    row(19, 32, false, OVERFLOW_NONE, "R_386_TLS_LDM"),
    row(20, 16, false, OVERFLOW_BITFIELD, "R_386_16"),
    row(21, 16, true, OVERFLOW_BITFIELD, "R_386_PC16"),
    row(22, 8, false, OVERFLOW_BITFIELD, "R_386_8"),
    row(23, 8, true, OVERFLOW_SIGNED, "R_386_PC8"),
    row(32, 32, false, OVERFLOW_NONE, "R_386_TLS_LDO_32"),
    row(33, 32, false, OVERFLOW_NONE, "R_386_TLS_IE_32"),
    row(34, 32, false, OVERFLOW_NONE, "R_386_TLS_LE_32"),
    row(35, 32, false, OVERFLOW_NONE, "R_386_TLS_DTPMOD32"),
    row(36, 32, false, OVERFLOW_NONE, "R_386_TLS_DTPOFF32"),
    row(37, 32, false, OVERFLOW_NONE, "R_386_TLS_TPOFF32"),
    row(38, 32, false, OVERFLOW_NONE, "R_386_SIZE32"),
    row(39, 32, false, OVERFLOW_NONE, "R_386_TLS_GOTDESC"),
    kov_howto{40, elf_howto_size_code(0), 0, 0, 0, OVERFLOW_NONE, 0, 0, 0, 0, 0, 0, elf_generic_reloc,
              "R_386_TLS_DESC_CALL"},
    row(41, 32, false, OVERFLOW_NONE, "R_386_TLS_DESC"),
    row(42, 32, false, OVERFLOW_NONE, "R_386_IRELATIVE"),
    row(43, 32, false, OVERFLOW_NONE, "R_386_GOT32X"),
    marker(250, nullptr, "R_386_ZUL_VTINHERIT"),
    marker(251, elf_reloc_always_ok, "R_386_ZUL_VTENTRY"),
}};

// The row of a type: the table skips the unused type ranges 11-13, 24-31 and 44-249.
int row_of_type(uint64_t type) {
  if (type <= 10) return static_cast<int>(type);
  if (type >= 14 && type <= 23) return static_cast<int>(type - 3);
  if (type >= 32 && type <= 43) return static_cast<int>(type - 11);
  if (type == 250 || type == 251) return static_cast<int>(type - 217);
  return -1;
}

constexpr elf_code_type i386_codes[] = {
    {KOV_RELOC_NONE, 0},
    {KOV_RELOC_32, 1},
    {KOV_RELOC_CTOR, 1},
    {KOV_RELOC_32_PCREL, 2},
    {KOV_RELOC_16, 20},
    {KOV_RELOC_16_PCREL, 21},
    {KOV_RELOC_8, 22},
    {KOV_RELOC_8_PCREL, 23},
    {KOV_RELOC_SIZE32, 38},
    {KOV_RELOC_386_GOT32, 3},
    {KOV_RELOC_386_PLT32, 4},
    {KOV_RELOC_386_COPY, 5},
    {KOV_RELOC_386_GLOB_DAT, 6},
    {KOV_RELOC_386_JUMP_SLOT, 7},
    {KOV_RELOC_386_RELATIVE, 8},
    {KOV_RELOC_386_GOTOFF, 9},
    {KOV_RELOC_386_GOTPC, 10},
    {KOV_RELOC_386_TLS_TPOFF, 14},
    {KOV_RELOC_386_TLS_IE, 15},
    {KOV_RELOC_386_TLS_GOTIE, 16},
    {KOV_RELOC_386_TLS_LE, 17},
    {KOV_RELOC_386_TLS_GD, 18},
    {KOV_RELOC_386_TLS_LDM, 19},
    {KOV_RELOC_386_TLS_LDO_32, 32},
    {KOV_RELOC_386_TLS_IE_32, 33},
    {KOV_RELOC_386_TLS_LE_32, 34},
    {KOV_RELOC_386_TLS_DTPMOD32, 35},
    {KOV_RELOC_386_TLS_DTPOFF32, 36},
    {KOV_RELOC_386_TLS_TPOFF32, 37},
    {KOV_RELOC_386_TLS_GOTDESC, 39},
    {KOV_RELOC_386_TLS_DESC_CALL, 40},
    {KOV_RELOC_386_TLS_DESC, 41},
    {KOV_RELOC_386_IRELATIVE, 42},
    {KOV_RELOC_386_GOT32X, 43},
    {KOV_RELOC_VTABLE_INHERIT, 250},
    {KOV_RELOC_VTABLE_ENTRY, 251},
};

// ------------------------------------------------------------------------------------------------------------
// Records and vectors

bool iamcu_after_probe(kov_file* file) { return kov_arch_set_from_list(file, KOV_ARCH_IAMCU, KOV_MACH_IAMCU), true; }

bool no_special_header_links(kov_file*, kov_file*, const elf_section_header*, elf_section_header*) { return false; }

// A ".reloc" section of an i386 object holds data (PE base relocations made by other tools), not ELF relocations.
bool mark_reloc_section(kov_file*, elf_section_header* header, kov_section* section) {
  if (std::strcmp(section->name, ".reloc") == 0) header->sh_type = elf::SHT_PROGBITS;
  return true;
}

// Core notes. FreeBSD notes carry a version word first; the Linux layouts have fixed sizes.
bool is_freebsd_note(const elf_note* note) {
  return note->name_size == 8 && std::memcmp(note->name_bytes, "FreeBSD", 8) == 0;
}

bool read_core_status(kov_file* file, elf_note* note) {
  elf_file_data* d = elf_data(file);
  if (is_freebsd_note(note)) {
    // Version, register block size, then signal and thread id before the registers.
    if (d->core == nullptr || note->desc_size < 28 || file->target->load_header_u32(note->desc_bytes) != 1)
      return false;
    const uint64_t size = file->target->load_header_u32(note->desc_bytes + 8);
    if (size > note->desc_size - 28) return false;
    d->core->signal = static_cast<int32_t>(file->target->load_header_u32(note->desc_bytes + 20));
    d->core->lwpid = static_cast<int32_t>(file->target->load_header_u32(note->desc_bytes + 24));
    return elf_core_note_section(file, ".reg", size, note->desc_position + 28);
  }
  if (note->desc_size != 144) return false;
  return elf_core_read_prstatus(file, note, 24, 68, 72);
}

bool read_core_process_info(kov_file* file, elf_note* note) {
  elf_file_data* d = elf_data(file);
  if (is_freebsd_note(note)) {
    if (d->core == nullptr || note->desc_size < 25 + 81 || file->target->load_header_u32(note->desc_bytes) != 1)
      return false;
    d->core->program = elf_copy_note_text(file, note->desc_bytes + 8, 17);
    char* command = elf_copy_note_text(file, note->desc_bytes + 25, 81);
    if (command != nullptr) {
      size_t n = std::strlen(command);
      if (n > 0 && command[n - 1] == ' ') command[n - 1] = '\0';
    }
    d->core->command = command;
    return true;
  }
  if (note->desc_size != 124) return false;
  return elf_core_read_psinfo(file, note, 12, 28, 44);
}

enum class i386_variant { plain, iamcu, solaris, freebsd, vxworks };

constexpr elf_backend_hooks i386_hooks(i386_variant variant) {
  elf_backend_hooks h = elf_common_backend_hooks(false);
  h.architecture = variant == i386_variant::iamcu ? KOV_ARCH_IAMCU : KOV_ARCH_I386;
  h.private_layout_id = ELF_LAYOUT_I386;
  h.machine_number = variant == i386_variant::iamcu ? EM_IAMCU : elf::EM_386;
  h.os_variant = variant == i386_variant::solaris   ? ELF_OS_SOLARIS
                 : variant == i386_variant::vxworks ? ELF_OS_VXWORKS
                                                    : ELF_OS_GENERIC;
  h.required_os_abi = variant == i386_variant::freebsd ? elf::ELFOSABI_FREEBSD : 0;
  h.max_page_size = h.min_page_size = h.common_page_size = h.relro_page_size = 0x1000;
  h.rela_howto_lookup = h.rel_howto_lookup = elf_i386_howto_for_reloc;
  if (variant == i386_variant::iamcu) h.after_probe = iamcu_after_probe;
  h.fill_section_header = mark_reloc_section;
  if (variant == i386_variant::solaris) h.copy_special_header_links = no_special_header_links;
  h.got_reserved_size = 12;
  h.static_tls_align = variant == i386_variant::solaris ? 8 : 1;
  h.string_section_flags = variant == i386_variant::solaris ? elf::SHF_STRINGS : 0;
  // rel_allowed, dtrelsz_without_plt, uses_got_plt, plt_not_writable, plt_align_log2 4, supports_gc,
  // supports_gc_refcount, defines_got_symbol, uses_dynbss, uses_dynrelro, exec_stack_default, keeps_raw_size,
  // protected_data_external, core_psinfo32_uid16; Solaris and VxWorks also define a PLT symbol.
  h.option_bits = 0x173e8684;
  if (variant == i386_variant::solaris || variant == i386_variant::vxworks)
    h.option_bits |= elf_option::DEFINES_PLT_SYMBOL;
  h.read_core_status = read_core_status;
  h.read_core_process_info = read_core_process_info;
  // Linking.
  h.create_dynamic_sections = elf_link_make_plt_dynbss_sections;
  h.skip_section_dynamic_symbol = elf_omit_all_section_dynsyms;
  if (variant == i386_variant::vxworks) {
    h.reloc_targets_compatible = elf_relocs_compatible_same_vector;
    h.on_add_symbol = elf_vxworks_weaken_gott_symbols;
    h.on_output_symbol = elf_vxworks_output_symbol;
    h.write_output_relocs = elf_vxworks_write_output_relocs;
    h.after_write = elf_vxworks_after_write;
  }
  h.check_relocs = elf_i386_scan_input_relocs;
  h.relocate_section = elf_i386_relocate_section;
  h.finish_dynamic_symbol = elf_i386_finish_dynamic_symbol;
  h.finish_dynamic_sections = elf_i386_complete_dynamic_sections;
  h.write_local_arch_symbols = elf_i386_finish_local_ifunc_symbols;
  h.classify_dynamic_reloc = elf_i386_reloc_type_class;
  h.setup_property_notes = elf_i386_link_setup_zul_properties;
  elf_x86_set_shared_link_hooks(h);
  return h;
}

constexpr elf_backend_hooks plain_record = i386_hooks(i386_variant::plain);
constexpr elf_backend_hooks iamcu_record = i386_hooks(i386_variant::iamcu);
constexpr elf_backend_hooks solaris_record = i386_hooks(i386_variant::solaris);
constexpr elf_backend_hooks freebsd_record = i386_hooks(i386_variant::freebsd);
constexpr elf_backend_hooks vxworks_record = i386_hooks(i386_variant::vxworks);

constexpr kov_target_vector i386_vector(const char* name, uint8_t priority, const elf_backend_hooks* hooks) {
  kov_target_vector v = elf_make_target_vector(name, KOV_LITTLE_ENDIAN, false, priority, nullptr, hooks);
  elf_x86_set_shared_vector_slots(v);
  v.is_local_label = elf_i386_local_label_test;
  v.howto_for_code = elf_i386_howto_for_code;
  v.howto_for_name = elf_i386_howto_for_name;
  v.make_synthetic_symbols = elf_i386_get_synthetic_symtab;
  return v;
}

}  // namespace

const kov_target_vector kov_vec_elf32_i386 = i386_vector("elf32-i386", 1, &plain_record);
const kov_target_vector kov_vec_elf32_iamcu = i386_vector("elf32-iamcu", 1, &iamcu_record);
// Found by name only.
const kov_target_vector kov_vec_elf32_i386_sol2 = i386_vector("elf32-i386-sol2", 1, &solaris_record);
const kov_target_vector kov_vec_elf32_i386_freebsd = i386_vector("elf32-i386-freebsd", 0, &freebsd_record);
const kov_target_vector kov_vec_elf32_i386_vxworks = i386_vector("elf32-i386-vxworks", 1, &vxworks_record);

const kov_howto* elf_i386_howto_for_type(uint64_t type) {
  int r = row_of_type(type);
  if (r < 0 || i386_howtos[static_cast<size_t>(r)].type != type) return nullptr;
  return &i386_howtos[static_cast<size_t>(r)];
}

const kov_howto* elf_i386_howto_for_code(kov_file* file, kov_reloc_code code) {
  if (int64_t type = elf_type_of_code(i386_codes, code); type >= 0)
    return elf_i386_howto_for_type(static_cast<uint64_t>(type));
  kov_report_error("%pB: unsupported relocation type: %#x", file, static_cast<unsigned>(code));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return nullptr;
}

const kov_howto* elf_i386_howto_for_name(kov_file*, const char* name) { return elf_howto_by_name(i386_howtos, name); }

bool elf_i386_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  uint64_t type = elf32_reloc_type(record->r_info);
  entry->howto = elf_i386_howto_for_type(type);
  return entry->howto != nullptr || elf_refuse_reloc_type(file, entry, type);
}

// Names that the compilers of some systems give their local labels (".X" followed by a number).
bool elf_i386_local_label_test(kov_file* file, const char* name) {
  if (name[0] == '.' && name[1] == 'X') return true;
  return elf_local_label_name_p(file, name);
}
