// The x86-64 ELF targets (LP64, x32, L1OM, K1OM and OS variants): vectors, back-end records, relocation table,
// large common symbols and core notes.
#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/elfxx-x86.h"

#include <array>
#include <strings.h>

namespace {

constexpr uint16_t EM_L1OM = 180;
constexpr uint16_t EM_K1OM = 181;
constexpr uint32_t SHT_X86_64_UNWIND = 0x70000001;

// ------------------------------------------------------------------------------------------------------------
// Relocation descriptions: types 0 to 42, then 250 and 251, then the R_X86_64_32 of x32 (a bit field there).

constexpr kov_howto row(uint32_t type, unsigned bytes, unsigned bits, bool pc, kov_overflow_rule overflow,
                        uint64_t mask, const char* name) {
  return kov_howto{type, elf_howto_size_code(bytes), bits, 0, 0, overflow, 0, pc, 0, pc, 0, mask,
                   elf_generic_reloc, name};
}

constexpr uint64_t ALL = ~uint64_t{0};
constexpr uint64_t W32 = 0xffffffff;

constexpr std::array<kov_howto, 46> x86_64_howtos = {{
    row(0, 0, 0, false, OVERFLOW_NONE, 0, "R_X86_64_NONE"),
    row(1, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_64"),
    row(2, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_PC32"),
    row(3, 4, 32, false, OVERFLOW_SIGNED, W32, "R_X86_64_GOT32"),
    row(4, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_PLT32"),
    row(5, 4, 32, false, OVERFLOW_BITFIELD, W32, "R_X86_64_COPY"),
    row(6, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_GLOB_DAT"),
    row(7, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_JUMP_SLOT"),
    row(8, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_RELATIVE"),
    row(9, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_GOTPCREL"),
    row(10, 4, 32, false, OVERFLOW_UNSIGNED, W32, "R_X86_64_32"),
    row(11, 4, 32, false, OVERFLOW_SIGNED, W32, "R_X86_64_32S"),
    row(12, 2, 16, false, OVERFLOW_BITFIELD, 0xffff, "R_X86_64_16"),
    row(13, 2, 16, true, OVERFLOW_BITFIELD, 0xffff, "R_X86_64_PC16"),
    row(14, 1, 8, false, OVERFLOW_BITFIELD, 0xff, "R_X86_64_8"),
    row(15, 1, 8, true, OVERFLOW_SIGNED, 0xff, "R_X86_64_PC8"),
    row(16, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_DTPMOD64"),
    row(17, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_DTPOFF64"),
    row(18, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_TPOFF64"),
    row(19, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_TLSGD"),
    row(20, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_TLSLD"),
    row(21, 4, 32, false, OVERFLOW_SIGNED, W32, "R_X86_64_DTPOFF32"),
    row(22, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_GOTTPOFF"),
    row(23, 4, 32, false, OVERFLOW_SIGNED, W32, "R_X86_64_TPOFF32"),
    row(24, 8, 64, true, OVERFLOW_NONE, ALL, "R_X86_64_PC64"),
    row(25, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_GOTOFF64"),
    row(26, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_GOTPC32"),
    row(27, 8, 64, false, OVERFLOW_SIGNED, ALL, "R_X86_64_GOT64"),
    row(28, 8, 64, true, OVERFLOW_SIGNED, ALL, "R_X86_64_GOTPCREL64"),
    row(29, 8, 64, true, OVERFLOW_SIGNED, ALL, "R_X86_64_GOTPC64"),
    row(30, 8, 64, false, OVERFLOW_SIGNED, ALL, "R_X86_64_GOTPLT64"),
    row(31, 8, 64, false, OVERFLOW_SIGNED, ALL, "R_X86_64_PLTOFF64"),
    row(32, 4, 32, false, OVERFLOW_UNSIGNED, W32, "R_X86_64_SIZE32"),
    row(33, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_SIZE64"),
    row(34, 4, 32, true, OVERFLOW_BITFIELD, W32, "R_X86_64_GOTPC32_TLSDESC"),
    row(35, 0, 0, false, OVERFLOW_NONE, 0, "R_X86_64_TLSDESC_CALL"),
    row(36, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_TLSDESC"),
    row(37, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_IRELATIVE"),
    row(38, 8, 64, false, OVERFLOW_NONE, ALL, "R_X86_64_RELATIVE64"),
    row(39, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_PC32_BND"),
    row(40, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_PLT32_BND"),
    row(41, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_GOTPCRELX"),
    row(42, 4, 32, true, OVERFLOW_SIGNED, W32, "R_X86_64_REX_GOTPCRELX"),
    kov_howto{250, elf_howto_size_code(8), 0, 0, 0, OVERFLOW_NONE, 0, 0, 0, 0, 0, 0, nullptr,
              "R_X86_64_ZUL_VTINHERIT"},
    kov_howto{251, elf_howto_size_code(8), 0, 0, 0, OVERFLOW_NONE, 0, 0, 0, 0, 0, 0, elf_reloc_always_ok,
              "R_X86_64_ZUL_VTENTRY"},
    row(10, 4, 32, false, OVERFLOW_BITFIELD, W32, "R_X86_64_32"),
}};

constexpr unsigned LAST_PLAIN_TYPE = 42;
constexpr unsigned VTINHERIT_ROW = 43;
constexpr unsigned X32_WORD_ROW = 45;
constexpr uint32_t R_X86_64_32 = 10;

constexpr elf_code_type x86_64_codes[] = {
    {KOV_RELOC_NONE, 0},
    {KOV_RELOC_64, 1},
    {KOV_RELOC_32_PCREL, 2},
    {KOV_RELOC_X86_64_GOT32, 3},
    {KOV_RELOC_X86_64_PLT32, 4},
    {KOV_RELOC_X86_64_COPY, 5},
    {KOV_RELOC_X86_64_GLOB_DAT, 6},
    {KOV_RELOC_X86_64_JUMP_SLOT, 7},
    {KOV_RELOC_X86_64_RELATIVE, 8},
    {KOV_RELOC_X86_64_GOTPCREL, 9},
    {KOV_RELOC_32, 10},
    {KOV_RELOC_X86_64_32S, 11},
    {KOV_RELOC_16, 12},
    {KOV_RELOC_16_PCREL, 13},
    {KOV_RELOC_8, 14},
    {KOV_RELOC_8_PCREL, 15},
    {KOV_RELOC_X86_64_DTPMOD64, 16},
    {KOV_RELOC_X86_64_DTPOFF64, 17},
    {KOV_RELOC_X86_64_TPOFF64, 18},
    {KOV_RELOC_X86_64_TLSGD, 19},
    {KOV_RELOC_X86_64_TLSLD, 20},
    {KOV_RELOC_X86_64_DTPOFF32, 21},
    {KOV_RELOC_X86_64_GOTTPOFF, 22},
    {KOV_RELOC_X86_64_TPOFF32, 23},
    {KOV_RELOC_64_PCREL, 24},
    {KOV_RELOC_X86_64_GOTOFF64, 25},
    {KOV_RELOC_X86_64_GOTPC32, 26},
    {KOV_RELOC_X86_64_GOT64, 27},
    {KOV_RELOC_X86_64_GOTPCREL64, 28},
    {KOV_RELOC_X86_64_GOTPC64, 29},
    {KOV_RELOC_X86_64_GOTPLT64, 30},
    {KOV_RELOC_X86_64_PLTOFF64, 31},
    {KOV_RELOC_SIZE32, 32},
    {KOV_RELOC_SIZE64, 33},
    {KOV_RELOC_X86_64_GOTPC32_TLSDESC, 34},
    {KOV_RELOC_X86_64_TLSDESC_CALL, 35},
    {KOV_RELOC_X86_64_TLSDESC, 36},
    {KOV_RELOC_X86_64_IRELATIVE, 37},
    {KOV_RELOC_X86_64_PC32_BND, 39},
    {KOV_RELOC_X86_64_PLT32_BND, 40},
    {KOV_RELOC_X86_64_GOTPCRELX, 41},
    {KOV_RELOC_X86_64_REX_GOTPCRELX, 42},
    {KOV_RELOC_VTABLE_INHERIT, 250},
    {KOV_RELOC_VTABLE_ENTRY, 251},
};
static_assert(std::size(x86_64_codes) == 44);

bool is_x32(const kov_file* file) { return elf_size(file)->elf_class == elf::ELFCLASS32; }

// ------------------------------------------------------------------------------------------------------------
// Sections and symbols

bool x86_64_section_from_header(kov_file* file, elf_section_header* header, const char* name, unsigned index) {
  if (header->sh_type != SHT_X86_64_UNWIND) return false;
  return elf_build_section_from_header(file, header, name, index);
}

// The large sections of the medium and large code models; each name matches alone or followed by a dot.
constexpr elf_special_section_rule x86_64_special_sections[] = {
    {".zul.linkonce.lb", 16, -2, elf::SHT_NOBITS, SHF_X86_64_LARGE | elf::SHF_WRITE | elf::SHF_ALLOC},
    {".zul.linkonce.lr", 16, -2, elf::SHT_PROGBITS, SHF_X86_64_LARGE | elf::SHF_ALLOC},
    {".zul.linkonce.lt", 16, -2, elf::SHT_PROGBITS, SHF_X86_64_LARGE | elf::SHF_ALLOC | elf::SHF_EXECINSTR},
    {".lbss", 5, -2, elf::SHT_NOBITS, SHF_X86_64_LARGE | elf::SHF_WRITE | elf::SHF_ALLOC},
    {".ldata", 6, -2, elf::SHT_PROGBITS, SHF_X86_64_LARGE | elf::SHF_WRITE | elf::SHF_ALLOC},
    {".lrodata", 8, -2, elf::SHT_PROGBITS, SHF_X86_64_LARGE | elf::SHF_ALLOC},
    {nullptr, 0, 0, 0, 0},
};

// Solaris output copies no processor-specific header links.
bool no_special_header_links(kov_file*, kov_file*, const elf_section_header*, elf_section_header*) { return false; }

// Symbols of the large common section are written with their own reserved index.
bool large_common_index(kov_file*, const kov_section* section, uint32_t* index) {
  if (section != &elf_x86_64_large_common_section) return false;
  *index = SHN_X86_64_LCOMMON;
  return true;
}

// The large data of the medium and large code models lies beyond the reach of 32-bit offsets from the code, so
// ".lrodata" and ".ldata" each get a segment of their own.
int large_segment_count(kov_file* file, kov_link_info*) {
  int count = 0;
  for (const char* name : {".lrodata", ".ldata"}) {
    const kov_section* s = kov_find_section_by_name(file, name);
    if (s != nullptr && (s->flags & KOV_SEC_LOAD) != 0) count++;
  }
  return count;
}

// A large common symbol's section: "LARGE_COMMON" of its file, made on its first such symbol.
bool large_common_on_add_symbol(kov_file* file, kov_link_info*, elf_symbol_record* symbol, const char**,
                                kov_symbol_flags*, kov_section** section, uint64_t* value) {
  if (symbol->st_shndx != SHN_X86_64_LCOMMON) return true;
  kov_section* lcomm = kov_find_section_by_name(file, "LARGE_COMMON");
  if (lcomm == nullptr) {
    lcomm = kov_add_new_section_flags(file, "LARGE_COMMON", KOV_SEC_ALLOC | KOV_SEC_IS_COMMON | KOV_SEC_LINKER_CREATED);
    if (lcomm == nullptr) return false;
    elf_section_data(lcomm)->header.sh_flags |= SHF_X86_64_LARGE;
  }
  *section = lcomm;
  *value = symbol->st_size;
  return true;
}

bool is_common_index(const elf_symbol_record* symbol) {
  return symbol->st_shndx == elf::SHN_COMMON || symbol->st_shndx == SHN_X86_64_LCOMMON;
}

bool is_large(const kov_section* section) {
  return section != nullptr && section->format_data != nullptr &&
         (elf_section_data(section)->header.sh_flags & SHF_X86_64_LARGE) != 0;
}

uint32_t common_index_of(kov_section* section) { return is_large(section) ? SHN_X86_64_LCOMMON : elf::SHN_COMMON; }

kov_section* common_section_of(kov_section* section) {
  return is_large(section) ? &elf_x86_64_large_common_section : &kov_common_section;
}

// A normal common symbol and a large one of the same name make a normal common symbol.
bool merge_common_symbol(elf_link_entry* h, const elf_symbol_record* symbol, kov_section** section, bool new_definition,
                         bool old_definition, kov_file* old_file, kov_section* old_section) {
  if (old_definition || new_definition || h->base.state != LINK_SYM_COMMON || !kov_is_common_section(*section) ||
      old_section == *section)
    return true;
  if (symbol->st_shndx == elf::SHN_COMMON && is_large(old_section)) {
    kov_section* common = kov_find_or_add_section(old_file, "COMMON");
    if (common != nullptr && h->base.u.common.info != nullptr) {
      common->flags = KOV_SEC_ALLOC;
      h->base.u.common.info->section = common;
    }
  } else if (symbol->st_shndx == SHN_X86_64_LCOMMON && !is_large(old_section)) {
    *section = &kov_common_section;
  }
  return true;
}

// Relocations of one x86-64 data model serve only outputs of the same class.
bool reloc_targets_compatible(const kov_target_vector* input, const kov_target_vector* output) {
  const auto* a = static_cast<const elf_backend_hooks*>(input->backend_data);
  const auto* b = static_cast<const elf_backend_hooks*>(output->backend_data);
  if (input->flavour != KOV_FLAVOUR_ELF || output->flavour != KOV_FLAVOUR_ELF || a == nullptr || b == nullptr)
    return false;
  return a->size_ops->elf_class == b->size_ops->elf_class && elf_relocs_compatible_default(input, output);
}

bool set_arch_x86_64(kov_file* file) { return kov_arch_set_from_list(file, KOV_ARCH_I386, KOV_MACH_X86_64), true; }
bool set_arch_x32(kov_file* file) { return kov_arch_set_from_list(file, KOV_ARCH_I386, KOV_MACH_X64_32), true; }
bool set_arch_l1om(kov_file* file) { return kov_arch_set_from_list(file, KOV_ARCH_L1OM, KOV_MACH_L1OM), true; }
bool set_arch_k1om(kov_file* file) { return kov_arch_set_from_list(file, KOV_ARCH_K1OM, KOV_MACH_K1OM), true; }

// ------------------------------------------------------------------------------------------------------------
// Records and vectors

enum class machine_kind { x86_64, x32, l1om, k1om };

struct record_variant {
  machine_kind machine;
  elf_os_variant os = ELF_OS_GENERIC;
  int32_t os_abi = 0;
};

constexpr elf_backend_hooks x86_64_hooks(record_variant variant) {
  bool lp64 = variant.machine != machine_kind::x32;
  elf_backend_hooks h = elf_common_backend_hooks(lp64);
  h.architecture = KOV_ARCH_I386;
  h.machine_number = elf::EM_X86_64;
  h.after_probe = set_arch_x86_64;
  switch (variant.machine) {
    case machine_kind::x86_64: break;
    case machine_kind::x32: h.after_probe = set_arch_x32; break;
    case machine_kind::l1om:
      h.architecture = KOV_ARCH_L1OM;
      h.machine_number = EM_L1OM;
      h.after_probe = set_arch_l1om;
      break;
    case machine_kind::k1om:
      h.architecture = KOV_ARCH_K1OM;
      h.machine_number = EM_K1OM;
      h.after_probe = set_arch_k1om;
      break;
  }
  h.private_layout_id = ELF_LAYOUT_X86_64;
  h.os_variant = variant.os;
  h.required_os_abi = variant.os_abi;
  h.max_page_size = 0x200000;
  h.min_page_size = h.common_page_size = h.relro_page_size = 0x1000;
  h.rela_howto_lookup = elf_x86_64_rela_to_howto;
  h.process_symbol = elf_x86_64_read_symbol_hook;
  h.section_from_header = x86_64_section_from_header;
  h.section_index_of = large_common_index;
  h.extra_segment_count = large_segment_count;
  h.read_core_status = elf_x86_64_read_core_prstatus;
  h.read_core_process_info = elf_x86_64_read_core_psinfo;
  // Linking.
  h.on_add_symbol = large_common_on_add_symbol;
  h.is_common_definition = is_common_index;
  h.common_symbol_index = common_index_of;
  h.common_symbol_section = common_section_of;
  h.resolve_symbol_merge = merge_common_symbol;
  h.reloc_targets_compatible = reloc_targets_compatible;
  h.create_dynamic_sections = elf_link_make_plt_dynbss_sections;
  h.skip_section_dynamic_symbol = elf_omit_all_section_dynsyms;
  h.check_relocs = elf_x86_64_scan_input_relocs;
  h.relocate_section = elf_x86_64_relocate_section;
  h.finish_dynamic_symbol = elf_x86_64_finish_dynamic_symbol;
  h.finish_dynamic_sections = elf_x86_64_complete_dynamic_sections;
  h.write_local_arch_symbols = elf_x86_64_write_local_ifunc_symbols;
  h.classify_dynamic_reloc = elf_x86_64_reloc_type_class;
  h.setup_property_notes = elf_x86_64_link_setup_zul_properties;
  elf_x86_set_shared_link_hooks(h);
  if (variant.os == ELF_OS_SOLARIS) h.copy_special_header_links = no_special_header_links;
  h.special_section_table = x86_64_special_sections;
  h.got_reserved_size = 24;
  h.static_tls_align = variant.os == ELF_OS_SOLARIS ? 16 : 1;
  h.string_section_flags = variant.os == ELF_OS_SOLARIS ? elf::SHF_STRINGS : 0;
  // rela_allowed, rela_by_default, rela_for_plt_and_copies, relocatable_adjusts_addends, dtrelsz_without_plt,
  // uses_got_plt, plt_not_writable, plt_align_log2 4, supports_gc, supports_gc_refcount, defines_got_symbol,
  // uses_dynbss, uses_dynrelro, exec_stack_default, keeps_raw_size, protected_data_external.
  h.option_bits = 0x73e86f8;
  if (variant.os == ELF_OS_SOLARIS) h.option_bits |= elf_option::DEFINES_PLT_SYMBOL;
  return h;
}

constexpr elf_backend_hooks x86_64_record = x86_64_hooks({machine_kind::x86_64});
constexpr elf_backend_hooks l1om_record = x86_64_hooks({machine_kind::l1om});
constexpr elf_backend_hooks k1om_record = x86_64_hooks({machine_kind::k1om});
constexpr elf_backend_hooks x32_record = x86_64_hooks({machine_kind::x32});
constexpr elf_backend_hooks sol2_record = x86_64_hooks({machine_kind::x86_64, ELF_OS_SOLARIS});
constexpr elf_backend_hooks freebsd_record = x86_64_hooks({machine_kind::x86_64, ELF_OS_GENERIC, elf::ELFOSABI_FREEBSD});
constexpr elf_backend_hooks cloudabi_record =
    x86_64_hooks({machine_kind::x86_64, ELF_OS_GENERIC, elf::ELFOSABI_CLOUDABI});
constexpr elf_backend_hooks l1om_freebsd_record = x86_64_hooks({machine_kind::l1om, ELF_OS_GENERIC, elf::ELFOSABI_FREEBSD});
constexpr elf_backend_hooks k1om_freebsd_record = x86_64_hooks({machine_kind::k1om, ELF_OS_GENERIC, elf::ELFOSABI_FREEBSD});

constexpr kov_target_vector x86_64_vector(const char* name, uint8_t priority, const elf_backend_hooks* hooks) {
  bool lp64 = hooks->size_ops->elf_class == elf::ELFCLASS64;
  kov_target_vector v = elf_make_target_vector(name, KOV_LITTLE_ENDIAN, lp64, priority, nullptr, hooks);
  elf_x86_set_shared_vector_slots(v);
  v.howto_for_code = elf_x86_64_howto_for_code;
  v.howto_for_name = elf_x86_64_howto_for_name;
  v.make_synthetic_symbols = elf_x86_64_synthetic_symbols;
  return v;
}

}  // namespace

const kov_target_vector kov_vec_elf64_x86_64 = x86_64_vector("elf64-x86-64", 1, &x86_64_record);
const kov_target_vector kov_vec_elf64_l1om = x86_64_vector("elf64-l1om", 1, &l1om_record);
const kov_target_vector kov_vec_elf64_k1om = x86_64_vector("elf64-k1om", 1, &k1om_record);
const kov_target_vector kov_vec_elf32_x86_64 = x86_64_vector("elf32-x86-64", 1, &x32_record);
// Outside the target list: constant data that neither name lookup nor detection reaches.
const kov_target_vector kov_vec_elf64_x86_64_sol2 = x86_64_vector("elf64-x86-64-sol2", 1, &sol2_record);
const kov_target_vector kov_vec_elf64_x86_64_freebsd = x86_64_vector("elf64-x86-64-freebsd", 0, &freebsd_record);
const kov_target_vector kov_vec_elf64_x86_64_cloudabi = x86_64_vector("elf64-x86-64-cloudabi", 0, &cloudabi_record);
const kov_target_vector kov_vec_elf64_l1om_freebsd = x86_64_vector("elf64-l1om-freebsd", 0, &l1om_freebsd_record);
const kov_target_vector kov_vec_elf64_k1om_freebsd = x86_64_vector("elf64-k1om-freebsd", 0, &k1om_freebsd_record);

// ------------------------------------------------------------------------------------------------------------
// Relocation lookups

const kov_howto* elf_x86_64_howto_for_type(kov_file* file, uint64_t type) {
  unsigned row;
  if (type == R_X86_64_32 && is_x32(file))
    row = X32_WORD_ROW;
  else if (type <= LAST_PLAIN_TYPE)
    row = static_cast<unsigned>(type);
  else if (type == 250 || type == 251)
    row = VTINHERIT_ROW + static_cast<unsigned>(type - 250);
  else {
    kov_report_error("%pB: unsupported relocation type %#x", file, static_cast<unsigned>(type));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  if (x86_64_howtos[row].type != type) kov_assertion_failed("elf64-x86-64", __LINE__);
  return &x86_64_howtos[row];
}

const kov_howto* elf_x86_64_howto_for_code(kov_file* file, kov_reloc_code code) {
  int64_t type = elf_type_of_code(x86_64_codes, code);
  return type < 0 ? nullptr : elf_x86_64_howto_for_type(file, static_cast<uint64_t>(type));
}

const kov_howto* elf_x86_64_howto_for_name(kov_file* file, const char* name) {
  if (name == nullptr) return nullptr;
  if (is_x32(file) && strcasecmp(name, "R_X86_64_32") == 0) return &x86_64_howtos[X32_WORD_ROW];
  return elf_howto_by_name(x86_64_howtos, name);
}

// The whole type field is the type: in an ELF64 file a type above 255 is not R_X86_64_NONE plus high bits but a
// type that no row describes.
bool elf_x86_64_rela_to_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  entry->howto = elf_x86_64_howto_for_type(file, elf_reloc_type_of(file, record));
  return entry->howto != nullptr;
}

// ------------------------------------------------------------------------------------------------------------
// Large common symbols

namespace {

kov_symbol large_common_symbol = {nullptr, "LARGE_COMMON", 0, KOV_SYM_SECTION_SYM, &elf_x86_64_large_common_section,
                                  {nullptr}};
// Its ELF data carries SHF_X86_64_LARGE, so that the linker places its symbols in the large data sections.
elf_section_private large_common_data = [] {
  elf_section_private p{};
  p.header.sh_type = elf::SHT_NOBITS;
  p.header.sh_flags = SHF_X86_64_LARGE | elf::SHF_WRITE | elf::SHF_ALLOC;
  return p;
}();

}  // namespace

kov_section elf_x86_64_large_common_section = [] {
  kov_section s{};
  s.name = "LARGE_COMMON";
  s.flags = KOV_SEC_IS_COMMON;
  s.gc_mark = 1;
  s.output_section = &elf_x86_64_large_common_section;
  s.symbol = &large_common_symbol;
  s.symbol_ptr = &elf_x86_64_large_common_section.symbol;
  s.format_data = &large_common_data;
  return s;
}();

// A common symbol of the large model: like a normal common symbol its value is its size, and it is not global
// (common symbols are not marked defined).
void elf_x86_64_read_symbol_hook(kov_file*, kov_symbol* symbol) {
  const elf_symbol* es = elf_symbol_record_or_null(symbol);
  if (es == nullptr || es->elf.st_shndx != SHN_X86_64_LCOMMON) return;
  symbol->section = &elf_x86_64_large_common_section;
  symbol->value = es->elf.st_size;
  symbol->flags &= ~KOV_SYM_GLOBAL;
}

// ------------------------------------------------------------------------------------------------------------
// Core notes (the Linux layouts of x32 and of x86-64)

bool elf_x86_64_read_core_prstatus(kov_file* file, elf_note* note) {
  bool x32 = is_x32(file);
  if (note->desc_size != (x32 ? 296u : 336u)) return false;
  return elf_core_read_prstatus(file, note, x32 ? 24 : 32, 216, x32 ? 72 : 112);
}

bool elf_x86_64_read_core_psinfo(kov_file* file, elf_note* note) {
  bool x32 = is_x32(file);
  if (note->desc_size != (x32 ? 124u : 136u)) return false;
  return x32 ? elf_core_read_psinfo(file, note, 12, 28, 44) : elf_core_read_psinfo(file, note, 24, 40, 56);
}
