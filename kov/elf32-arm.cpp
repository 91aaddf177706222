// The 32-bit ARM ELF targets (plain, FDPIC, VxWorks, NaCl, both byte orders) and ARM file recognition: machine
// choice, Thumb symbols, section and private flags, core notes.
#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/elf32-arm.h"

#include <cstring>

namespace {

constexpr const char* ARCH_NOTE = ".note.zul.arm.ident";
constexpr uint32_t SHT_ARM_EXIDX = 0x70000001;
constexpr uint32_t SHT_ARM_PREEMPTMAP = 0x70000002;
constexpr uint64_t SHF_ARM_PURECODE = 0x20000000;
constexpr unsigned ALL_MAPPING_KINDS = 7;

// Object attributes of the "aeabi" vendor that decide the machine.
constexpr unsigned TAG_CPU_NAME = 5;
constexpr unsigned TAG_CPU_ARCH = 6;
constexpr unsigned TAG_WMMX_ARCH = 11;

unsigned eabi_version(uint32_t flags) { return flags >> 24; }

bool arm_section_from_header(kov_file* file, elf_section_header* header, const char* name, unsigned index) {
  switch (header->sh_type) {
    case SHT_ARM_EXIDX:
    case SHT_ARM_PREEMPTMAP:
    case elf::SHT_ARM_ATTRIBUTES:
      return elf_build_section_from_header(file, header, name, index);
    default:
      return false;
  }
}

// Execute-only code (SHF_ARM_PURECODE) keeps its mark on the section.
bool arm_section_flags_from_header(const elf_section_header* header) {
  if ((header->sh_flags & SHF_ARM_PURECODE) != 0 && header->section != nullptr)
    header->section->flags |= KOV_SEC_ELF_PURECODE;
  return true;
}

bool arm_init_new_section(kov_file* file, kov_section* section) {
  return elf_new_section_with_data(file, section, sizeof(elf32_arm_section_data));
}

// ------------------------------------------------------------------------------------------------------------
// Records and vectors

enum class arm_variant { plain, fdpic, vxworks, nacl };

constexpr elf_backend_hooks arm_hooks(arm_variant variant) {
  elf_backend_hooks h = elf_common_backend_hooks(false);
  h.architecture = KOV_ARCH_ARM;
  h.private_layout_id = ELF_LAYOUT_ARM;
  h.machine_number = elf::EM_ARM;
  h.os_variant = variant == arm_variant::vxworks ? ELF_OS_VXWORKS
                 : variant == arm_variant::nacl  ? ELF_OS_NACL
                                                 : ELF_OS_GENERIC;
  h.required_os_abi = variant == arm_variant::fdpic ? ELFOSABI_ARM_FDPIC : 0;
  h.max_page_size = variant == arm_variant::vxworks ? 0x1000 : 0x10000;
  h.min_page_size = h.common_page_size = h.relro_page_size = variant == arm_variant::nacl ? 0x10000 : 0x1000;
  h.rel_howto_lookup = elf32_arm_howto_for_reloc;
  h.after_probe = elf32_arm_after_probe;
  h.process_symbol = elf32_arm_process_symbol;
  h.section_from_header = arm_section_from_header;
  h.section_flags_from_header = arm_section_flags_from_header;
  h.symbol_type_of = elf32_arm_symbol_type_of;
  h.fill_section_header = elf32_arm_fill_section_header;
  h.fill_file_header = elf32_arm_fill_file_header;
  if (variant == arm_variant::plain || variant == arm_variant::fdpic) h.after_write = elf32_arm_after_write;
  if (variant == arm_variant::plain) h.copy_special_header_links = elf32_arm_copy_special_header_links;
  h.read_core_status = elf32_arm_read_core_status;
  h.read_core_process_info = elf32_arm_read_core_process_info;
  h.make_core_note = elf32_arm_make_core_note;
  h.function_symbol_size = elf32_arm_function_symbol_size;
  h.size_ops = &elf32_arm_size_ops;
  h.got_reserved_size = 12;
  h.attr_vendor_name = "aeabi";
  h.attr_section_name = ".ARM.attributes";
  h.attr_tag_kind = elf32_arm_attr_tag_kind;
  h.attr_write_order = elf32_arm_attr_write_order;
  h.attr_unknown_tag = elf32_arm_attr_unknown_tag;
  h.attr_section_type = elf::SHT_ARM_ATTRIBUTES;
  // Plain and FDPIC: rel_allowed, dtrelsz_without_plt, uses_got_plt, plt_not_writable, plt_align_log2 2,
  // supports_gc, supports_gc_refcount, defines_got_symbol, uses_dynbss, uses_dynrelro, exec_stack_default,
  // protected_data_external, core_psinfo32_uid16. VxWorks uses RELA and defines a PLT symbol; NaCl aligns its
  // PLT to 16 bytes.
  h.option_bits = variant == arm_variant::vxworks ? 0x153e4eb8 : variant == arm_variant::nacl ? 0x153e8684 : 0x153e4684;
  // The link back end.
  h.create_dynamic_sections = elf32_arm_create_dynamic_sections;
  h.check_relocs = elf32_arm_check_relocs;
  h.settle_dynamic_symbol = arm_settle_dynamic_symbol;
  h.presize_dynamic_sections = arm_presize_dynamic_sections;
  h.size_dynamic_sections = arm_size_dynamic_sections;
  h.write_section = elf32_arm_write_section;
  h.write_local_arch_symbols = arm_write_local_symbols;
  h.copy_indirect_link = arm_copy_indirect_symbol;
  h.gc_reloc_target = arm_gc_reloc_target;
  h.relocate_section = arm_relocate_section;
  // Unwind index editing: the PT_ARM_EXIDX header, the relocations the edits add; NaCl lays out its segments and
  // fills the end of its code pages itself.
  h.extra_segment_count = arm_exidx_segment_count;
  h.adjust_segment_map = variant == arm_variant::nacl ? arm_nacl_adjust_segment_map : arm_add_exidx_segment;
  h.update_relocs = elf32_arm_update_relocs;
  h.count_extra_relocs = arm_count_extra_relocs;
  if (variant == arm_variant::nacl) {
    h.adjust_file_headers = arm_nacl_adjust_file_headers;
    h.after_write = arm_nacl_after_write;
  }
  // The NaCl and VxWorks PLTs are arrays of one entry size, whose entries the generic "@plt" reader finds by their
  // index; the plain and FDPIC ones are walked (a Thumb stub in front of an entry moves the ones after it).
  if (variant == arm_variant::nacl) h.plt_entry_address = arm_nacl_plt_entry_address;
  if (variant == arm_variant::vxworks) h.plt_entry_address = arm_vxworks_plt_entry_address;
  // Secure-gateway import libraries and the collection roots of secure entry functions.
  h.filter_import_library_symbols = arm_filter_import_library_symbols;
  h.gc_mark_extra = arm_gc_mark_extra;
  // Dynamic contents and the variants' own hooks.
  h.before_write = arm_before_write;
  h.finish_dynamic_symbol = arm_finish_dynamic_symbol;
  h.finish_dynamic_sections = arm_finish_dynamic_sections;
  h.classify_dynamic_reloc = arm_classify_dynamic_reloc;
  if (variant == arm_variant::fdpic) h.skip_section_dynamic_symbol = arm_fdpic_omit_section_dynsym;
  if (variant == arm_variant::vxworks) {
    h.on_add_symbol = arm_vxworks_on_add_symbol;
    h.after_write = arm_vxworks_after_write;
    h.write_output_relocs = elf_vxworks_write_output_relocs;
  }
  return h;
}

constexpr elf_backend_hooks plain_record = arm_hooks(arm_variant::plain);
constexpr elf_backend_hooks fdpic_record = arm_hooks(arm_variant::fdpic);
constexpr elf_backend_hooks vxworks_record = arm_hooks(arm_variant::vxworks);
constexpr elf_backend_hooks nacl_record = arm_hooks(arm_variant::nacl);

constexpr kov_target_vector arm_vector(const char* name, kov_byte_order order, uint8_t priority,
                                       const kov_target_vector* twin, const elf_backend_hooks* hooks,
                                       kov_link_symbol_table* (*new_link_table)(kov_file*)) {
  kov_target_vector v = elf_make_target_vector(name, order, false, priority, twin, hooks);
  v.start_object = elf32_arm_make_object;
  v.on_new_section = arm_init_new_section;
  v.copy_file_private = elf32_arm_copy_private_flags;
  v.store_private_flags = elf32_arm_set_private_flags;
  v.print_private = elf32_arm_print_private_flags;
  v.is_special_symbol = elf32_arm_is_special_symbol;
  v.howto_for_code = elf32_arm_howto_for_code;
  v.howto_for_name = elf32_arm_howto_for_name;
  v.merge_file_private = elf32_arm_merge_file_private;
  v.link_add_symbols = elf_link_add_file_symbols;
  v.link_scan_relocs = elf32_arm_scan_object_relocs;
  v.new_link_table = new_link_table;
  v.copy_link_symbol_type = elf_link_copy_symbol_type;
  v.define_bounds_symbols = elf_link_define_start_stop_symbol;
  v.final_link = elf32_arm_final_link;
  // The plain and FDPIC vectors walk their own PLT layouts; the NaCl and VxWorks ones place entries by index.
  if (hooks->plt_entry_address == nullptr) v.make_synthetic_symbols = arm_make_plt_synthetic_symbols;
  return v;
}

}  // namespace

// The ELF32 record with the ARM symbol reader and writer (Thumb function addresses). Copied when the library
// starts, so that it follows every operation of the generic ELF32 record.
const elf_size_ops elf32_arm_size_ops = [] {
  elf_size_ops ops = elf32_size_ops;
  ops.decode_symbol = elf32_arm_symbol_in;
  ops.encode_symbol = elf32_arm_symbol_out;
  return ops;
}();

// An FDPIC file is also a plain ARM file; the plain vector wins by its priority, so FDPIC is used when named.
const kov_target_vector kov_vec_elf32_littlearm = arm_vector("elf32-littlearm", KOV_LITTLE_ENDIAN, 1,
                                                             &kov_vec_elf32_bigarm, &plain_record, arm_link_table_create);
const kov_target_vector kov_vec_elf32_bigarm = arm_vector("elf32-bigarm", KOV_BIG_ENDIAN, 1, &kov_vec_elf32_littlearm,
                                                          &plain_record, arm_link_table_create);
const kov_target_vector kov_vec_elf32_littlearm_fdpic =
    arm_vector("elf32-littlearm-fdpic", KOV_LITTLE_ENDIAN, 128, &kov_vec_elf32_bigarm_fdpic, &fdpic_record,
               arm_fdpic_link_table_create);
const kov_target_vector kov_vec_elf32_bigarm_fdpic =
    arm_vector("elf32-bigarm-fdpic", KOV_BIG_ENDIAN, 128, &kov_vec_elf32_littlearm_fdpic, &fdpic_record,
               arm_fdpic_link_table_create);
// Found by name only.
const kov_target_vector kov_vec_elf32_littlearm_vxworks =
    arm_vector("elf32-littlearm-vxworks", KOV_LITTLE_ENDIAN, 1, &kov_vec_elf32_bigarm_vxworks, &vxworks_record,
               arm_vxworks_link_table_create);
const kov_target_vector kov_vec_elf32_bigarm_vxworks =
    arm_vector("elf32-bigarm-vxworks", KOV_BIG_ENDIAN, 1, &kov_vec_elf32_littlearm_vxworks, &vxworks_record,
               arm_vxworks_link_table_create);
const kov_target_vector kov_vec_elf32_littlearm_nacl =
    arm_vector("elf32-littlearm-nacl", KOV_LITTLE_ENDIAN, 1, &kov_vec_elf32_bigarm_nacl, &nacl_record,
               arm_nacl_link_table_create);
const kov_target_vector kov_vec_elf32_bigarm_nacl =
    arm_vector("elf32-bigarm-nacl", KOV_BIG_ENDIAN, 1, &kov_vec_elf32_littlearm_nacl, &nacl_record,
               arm_nacl_link_table_create);

// -------------------------------------------------------------------------------------------------------------
// Per-file data and the machine

elf32_arm_file_data* elf32_arm_data(const kov_file* file) {
  return reinterpret_cast<elf32_arm_file_data*>(elf_data_of_layout(file, ELF_LAYOUT_ARM));
}

bool elf32_arm_make_object(kov_file* file) {
  return elf_allocate_file_data(file, sizeof(elf32_arm_file_data), ELF_LAYOUT_ARM);
}

// The machine that the build attributes name: Tag_CPU_arch, and for ARMv5TE the processor's name.
uint32_t elf32_arm_machine_from_attributes(kov_file* file) {
  static constexpr uint32_t by_cpu_arch[] = {
      KOV_MACH_ARM_3M,   KOV_MACH_ARM_4,    KOV_MACH_ARM_4T,   KOV_MACH_ARM_5T,      KOV_MACH_ARM_5TE,
      KOV_MACH_ARM_5TEJ, KOV_MACH_ARM_6,    KOV_MACH_ARM_6KZ,  KOV_MACH_ARM_6T2,     KOV_MACH_ARM_6K,
      KOV_MACH_ARM_7,    KOV_MACH_ARM_6M,   KOV_MACH_ARM_6SM,  KOV_MACH_ARM_7EM,     KOV_MACH_ARM_8,
      KOV_MACH_ARM_8R,   KOV_MACH_ARM_8M_BASE, KOV_MACH_ARM_8M_MAIN, 0, 0, 0, KOV_MACH_ARM_8_1M_MAIN};
  uint32_t arch = elf_attr_get_int(file, ELF_ATTR_PROC, TAG_CPU_ARCH);
  // ARMv8.1-A to ARMv8.3-A have no machine of their own.
  if (arch >= 18 && arch <= 20) kov_assertion_failed("elf32-arm", __LINE__);
  if (arch >= std::size(by_cpu_arch)) return KOV_MACH_ARM_UNKNOWN;
  if (by_cpu_arch[arch] != KOV_MACH_ARM_5TE) return by_cpu_arch[arch];
  const char* name = elf_attr_get_string(file, ELF_ATTR_PROC, TAG_CPU_NAME);
  if (name == nullptr) return KOV_MACH_ARM_5TE;
  if (std::strcmp(name, "IWMMXT2") == 0) return KOV_MACH_ARM_IWMMXT2;
  if (std::strcmp(name, "IWMMXT") == 0) return KOV_MACH_ARM_IWMMXT;
  if (std::strcmp(name, "XSCALE") == 0) {
    uint32_t wmmx = elf_attr_get_int(file, ELF_ATTR_PROC, TAG_WMMX_ARCH);
    return wmmx == 1 ? KOV_MACH_ARM_IWMMXT : wmmx == 2 ? KOV_MACH_ARM_IWMMXT2 : KOV_MACH_ARM_XSCALE;
  }
  return KOV_MACH_ARM_5TE;
}

// The architecture note names the machine first; the Maverick float flag, then the build attributes, otherwise.
bool elf32_arm_after_probe(kov_file* file) {
  uint32_t mach = kov_arm_machine_from_arch_note(file, ARCH_NOTE);
  if (mach == KOV_MACH_ARM_UNKNOWN) {
    if ((elf_data(file)->header.e_flags & arm_flags::MAVERICK_FLOAT) != 0)
      mach = KOV_MACH_ARM_EP9312;
    else
      mach = elf32_arm_machine_from_attributes(file);
  }
  kov_arch_set_from_list(file, KOV_ARCH_ARM, mach);
  return true;
}

// -------------------------------------------------------------------------------------------------------------
// Symbols

// A Thumb function's address has bit 0 set in the file; inside the library the address is even and the symbol
// carries the Thumb branch kind instead.
bool elf32_arm_symbol_in(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out) {
  if (!elf32_decode_symbol(file, bytes, shndx, out)) return false;
  uint8_t kind = BRANCH_KIND_ARM;
  unsigned type = elf::st_type(out->st_info);
  if (type == elf::STT_FUNC || type == elf::STT_ZUL_IFUNC) {
    if ((out->st_value & 1) != 0) {
      out->st_value &= ~uint64_t{1};
      kind = BRANCH_KIND_THUMB;
    }
  } else if (type == STT_ARM_TFUNC) {
    out->st_info = static_cast<uint8_t>((out->st_info & 0xf0) | elf::STT_FUNC);
    kind = BRANCH_KIND_THUMB;
  } else if (type == elf::STT_SECTION) {
    kind = BRANCH_KIND_LONG;
  } else {
    kind = BRANCH_KIND_UNKNOWN;
  }
  out->st_target_internal = static_cast<uint8_t>((out->st_target_internal & ~3u) | kind);
  return true;
}

void elf32_arm_symbol_out(const kov_file* file, const elf_symbol_record* record, void* bytes, void* shndx) {
  if ((record->st_target_internal & 3) != BRANCH_KIND_THUMB) {
    kov_elf32_swap_symbol_out(file, record, bytes, shndx);
    return;
  }
  elf_symbol_record copy = *record;
  if (elf::st_type(copy.st_info) != elf::STT_ZUL_IFUNC)
    copy.st_info = static_cast<uint8_t>((copy.st_info & 0xf0) | elf::STT_FUNC);
  if (copy.st_shndx != elf::SHN_UNDEF) copy.st_value |= 1;
  kov_elf32_swap_symbol_out(file, &copy, bytes, shndx);
}

unsigned elf32_arm_symbol_type_of(const elf_symbol_record* symbol, unsigned type) {
  unsigned own = elf::st_type(symbol->st_info);
  if (own == STT_ARM_TFUNC) return STT_ARM_TFUNC;
  if (own == STT_ARM_16BIT && type != elf::STT_OBJECT && type != elf::STT_TLS) return STT_ARM_16BIT;
  return type;
}

// Mapping symbols of relocatable objects must survive a strip: they say where ARM code, Thumb code and data begin.
void elf32_arm_process_symbol(kov_file* file, kov_symbol* symbol) {
  if (elf_is_linked_image(file) || kov_is_absolute_section(symbol->section)) return;
  const char* n = symbol->name;
  if (n == nullptr || n[0] != '$' || n[1] == '\0' || std::strchr("adtx", n[1]) == nullptr) return;
  if (n[2] == '\0' || n[2] == '.') symbol->flags |= KOV_SYM_KEEP;
}

bool elf32_arm_is_special_symbol(kov_file*, kov_symbol* symbol) {
  return kov_arm_is_mapping_symbol(symbol->name, ALL_MAPPING_KINDS);
}

uint64_t elf32_arm_function_symbol_size(const kov_symbol* symbol, const kov_section* section, uint64_t* start) {
  return elf_code_symbol_size(
      symbol, section, start,
      [](unsigned type) { return type == elf::STT_FUNC || type == STT_ARM_TFUNC || type == elf::STT_NOTYPE; },
      [](const char* name) { return kov_arm_is_mapping_symbol(name, ALL_MAPPING_KINDS); });
}

uint64_t elf32_arm_section_flag_by_name(const char* name) {
  return name != nullptr && std::strcmp(name, "SHF_ARM_PURECODE") == 0 ? SHF_ARM_PURECODE : 0;
}

unsigned elf32_arm_attr_tag_kind(unsigned tag) {
  if (tag == ELF_TAG_COMPATIBILITY) return ELF_ATTR_TYPE_INT | ELF_ATTR_TYPE_STR;
  if (tag == 64) return ELF_ATTR_TYPE_INT | ELF_ATTR_TYPE_NO_DEFAULT;  // Tag_nodefaults
  if (tag == 4 || tag == 5) return ELF_ATTR_TYPE_STR;                  // Tag_CPU_raw_name, Tag_CPU_name
  if (tag < 32) return ELF_ATTR_TYPE_INT;
  return (tag & 1) != 0 ? ELF_ATTR_TYPE_STR : ELF_ATTR_TYPE_INT;
}

// -------------------------------------------------------------------------------------------------------------
// Private flags

namespace {

bool output_flags_set(const elf_file_data* d) { return d->output != nullptr && d->output->flags_initialised; }

void mark_output_flags(elf_file_data* d, uint32_t flags) {
  d->header.e_flags = flags;
  if (d->output != nullptr) d->output->flags_initialised = 1;
}

}  // namespace

bool elf32_arm_set_private_flags(kov_file* file, uint32_t flags) {
  elf_file_data* d = elf_data(file);
  if (!output_flags_set(d) || d->header.e_flags == flags) {
    mark_output_flags(d, flags);
  } else if (eabi_version(flags) == 0) {
    if ((flags & arm_flags::INTERWORK) != 0)
      kov_report_error("warning: not setting interworking flag of %pB since it has already been specified as "
                       "non-interworking",
                       file);
    else
      kov_report_error("warning: clearing the interworking flag of %pB due to outside request", file);
  }
  return true;
}

bool elf32_arm_copy_private_flags(kov_file* input, kov_file* output) {
  if (elf32_arm_data(input) == nullptr || elf32_arm_data(output) == nullptr) return true;
  uint32_t flags = elf_data(input)->header.e_flags;
  elf_file_data* out = elf_data(output);
  uint32_t have = out->header.e_flags;
  if (output_flags_set(out) && eabi_version(have) == 0 && have != flags) {
    uint32_t differ = have ^ flags;
    // Code for the 26-bit or the float-register calling standard cannot be mixed with code for the other one.
    if ((differ & (arm_flags::APCS_26 | arm_flags::APCS_FLOAT)) != 0) return false;
    if ((differ & arm_flags::INTERWORK) != 0) {
      if ((have & arm_flags::INTERWORK) != 0)
        kov_report_error("warning: clearing the interworking flag of %pB because non-interworking code in %pB has "
                         "been linked with it",
                         output, input);
      flags &= ~arm_flags::INTERWORK;
    }
    if (((have ^ flags) & arm_flags::PIC) != 0) flags &= ~arm_flags::PIC;
  }
  mark_output_flags(out, flags);
  return elf_copy_file_private(input, output);
}

bool elf32_arm_print_private_flags(kov_file* file, std::FILE* stream) {
  if (file == nullptr || stream == nullptr) {
    kov_assertion_failed("elf32-arm", __LINE__);
    return true;
  }
  using namespace arm_flags;
  if (!elf_print_private_headers(file, stream)) return false;
  const elf_file_data* d = elf_data(file);
  uint32_t flags = d->header.e_flags;
  auto say = [stream](bool when, const char* text) {
    if (when) std::fputs(text, stream);
  };
  std::fprintf(stream, "private flags = 0x%lx:", static_cast<unsigned long>(flags));
  uint32_t named = 0;
  unsigned version = eabi_version(flags);
  switch (version) {
    case 0:
      say(flags & INTERWORK, " [interworking enabled]");
      say(true, (flags & APCS_26) != 0 ? " [APCS-26]" : " [APCS-32]");
      say(true, (flags & VFP_FLOAT) != 0        ? " [VFP float format]"
                : (flags & MAVERICK_FLOAT) != 0 ? " [Maverick float format]"
                                                : " [FPA float format]");
      say(flags & APCS_FLOAT, " [floats passed in float registers]");
      say(flags & PIC, " [position independent]");
      say(flags & NEW_ABI, " [new ABI]");
      say(flags & OLD_ABI, " [old ABI]");
      say(flags & SOFT_FLOAT, " [software FP]");
      say(flags & RELEXEC, " [relocatable executable]");
      named = INTERWORK | APCS_26 | APCS_FLOAT | NEW_ABI | OLD_ABI | SOFT_FLOAT | VFP_FLOAT | MAVERICK_FLOAT;
      break;
    case 1:
    case 2:
      say(true, version == 1 ? " [Version1 EABI]" : " [Version2 EABI]");
      say(true, (flags & SORTED) != 0 ? " [sorted symbol table]" : " [unsorted symbol table]");
      named = SORTED;
      if (version == 2) {
        say(flags & DYNSYMS_USE_SEGIDX, " [dynamic symbols use segment index]");
        say(flags & MAPSYMS_FIRST, " [mapping symbols precede others]");
        named |= DYNSYMS_USE_SEGIDX | MAPSYMS_FIRST;
      }
      break;
    case 3:
      say(true, " [Version3 EABI]");
      break;
    case 4:
    case 5:
      say(true, version == 4 ? " [Version4 EABI]" : " [Version5 EABI]");
      if (version == 5) {
        say(flags & ABI_FLOAT_SOFT, " [soft-float ABI]");
        say(flags & ABI_FLOAT_HARD, " [hard-float ABI]");
        named = ABI_FLOAT_SOFT | ABI_FLOAT_HARD;
      }
      say(flags & BE8, " [BE8]");
      say(flags & LE8, " [LE8]");
      named |= BE8 | LE8;
      break;
    default:
      say(true, " <EABI version unrecognised>");
      break;
  }
  if (version != 0) {
    say(flags & RELEXEC, " [relocatable executable]");
    say(flags & PIC, " [position independent]");
  }
  say(d->header.e_ident[elf::EI_OSABI] == ELFOSABI_ARM_FDPIC, " [FDPIC ABI supplement]");
  say((flags & ~(EABI_MASK | RELEXEC | PIC | named)) != 0, " <Unrecognised flag bits set>");
  std::fputc('\n', stream);
  return true;
}

// -------------------------------------------------------------------------------------------------------------
// Writing

// Unwind index sections keep their processor type and the link to the code they describe; execute-only code
// keeps its mark.
bool elf32_arm_fill_section_header(kov_file*, elf_section_header* header, kov_section* section) {
  const char* name = section->name;
  if (std::strncmp(name, ".ARM.exidx", 10) == 0 || std::strncmp(name, ".zul.linkonce.armexidx.", 23) == 0) {
    header->sh_type = SHT_ARM_EXIDX;
    header->sh_flags |= elf::SHF_LINK_ORDER;
  }
  if ((section->flags & KOV_SEC_ELF_PURECODE) != 0) header->sh_flags |= SHF_ARM_PURECODE;
  return true;
}

namespace {

bool all_purecode(const elf_segment_plan* plan) {
  if (plan->section_count == 0) return false;
  for (uint32_t i = 0; i < plan->section_count; i++) {
    const elf_section_private* sp = elf_section_data(plan->sections[i]);
    bool purecode = (plan->sections[i]->flags & KOV_SEC_ELF_PURECODE) != 0 ||
                    (sp != nullptr && (sp->header.sh_flags & SHF_ARM_PURECODE) != 0);
    if (!purecode) return false;
  }
  return true;
}

}  // namespace

// The float calling convention of an EABI 5 program comes from its build attributes, the BE8 and FDPIC marks from
// its link; segments of execute-only code are mapped execute-only.
bool elf32_arm_fill_file_header(kov_file* file, kov_link_info* info) {
  if (!elf_fill_output_file_header(file, info)) return false;
  elf_file_data* d = elf_data(file);
  elf_file_header& h = d->header;
  constexpr uint8_t ELFOSABI_ARM = 97;
  constexpr unsigned TAG_ABI_VFP_ARGS = 28;
  if (eabi_version(h.e_flags) == 0) h.e_ident[elf::EI_OSABI] = ELFOSABI_ARM;
  h.e_ident[elf::EI_ABIVERSION] = 0;
  if (const elf32_arm_link_table* table = info != nullptr ? elf32_arm_link_table_of(info) : nullptr) {
    if (table->swap_code_bytes != 0) h.e_flags |= arm_flags::BE8;
    if (table->fdpic != 0) h.e_ident[elf::EI_OSABI] |= ELFOSABI_ARM_FDPIC;
  }
  if (eabi_version(h.e_flags) == 5 && (h.e_type == elf::ET_EXEC || h.e_type == elf::ET_DYN))
    h.e_flags |= elf_attr_get_int(file, ELF_ATTR_PROC, TAG_ABI_VFP_ARGS) == 1 ? arm_flags::ABI_FLOAT_HARD
                                                                            : arm_flags::ABI_FLOAT_SOFT;
  for (elf_segment_plan* p = d->output != nullptr ? d->output->segment_map : nullptr; p != nullptr; p = p->next)
    if (all_purecode(p)) {
      p->p_flags = elf::PF_X;
      p->flags_valid = 1;
    }
  return true;
}

namespace {

// The output header whose section is `section`, searched from the last; 0 when there is none.
unsigned output_header_of(const elf_file_data* out, const kov_section* section) {
  for (unsigned i = out->section_count; i-- > 1;)
    if (out->section_headers[i] != nullptr && out->section_headers[i]->section == section) return i;
  return 0;
}

// The output section that the input unwind index describes: its sh_link's section, when that went to the output.
const kov_section* described_output_section(kov_file* input, const elf_section_header* in,
                                            const elf_section_header* out) {
  if (in == nullptr || in->section == nullptr || out->section == nullptr || in->section->output_section != out->section)
    return nullptr;
  const elf_file_data* d = elf_data(input);
  if (in->sh_link == 0 || in->sh_link >= d->section_count || d->section_headers[in->sh_link] == nullptr) return nullptr;
  const kov_section* code = d->section_headers[in->sh_link]->section;
  return code != nullptr ? code->output_section : nullptr;
}

// The nearest executable code section before the output header: an unwind index follows the code it describes.
unsigned preceding_code_header(const elf_file_data* out, const elf_section_header* header) {
  unsigned self = 0;
  for (unsigned i = out->section_count; i-- > 1 && self == 0;)
    if (out->section_headers[i] == header) self = i;
  constexpr uint64_t CODE = elf::SHF_ALLOC | elf::SHF_EXECINSTR;
  for (unsigned i = self; i-- > 1;) {
    const elf_section_header* h = out->section_headers[i];
    if (h != nullptr && h->sh_type == elf::SHT_PROGBITS && (h->sh_flags & CODE) == CODE) return i;
  }
  return 0;
}

}  // namespace

// An unwind index (".ARM.exidx") is linked to the code section it describes; a copy keeps that link, or, when the
// described section did not go to the output, takes the nearest code section before the index.
bool elf32_arm_copy_special_header_links(kov_file* input, kov_file* output, const elf_section_header* in,
                                         elf_section_header* out) {
  if (out->sh_type == SHT_ARM_PREEMPTMAP) {
    out->sh_flags = elf::SHF_ALLOC;
    return false;
  }
  if (out->sh_type != SHT_ARM_EXIDX) return false;
  out->sh_flags = elf::SHF_ALLOC | elf::SHF_LINK_ORDER;
  out->sh_info = 0;
  const elf_file_data* od = elf_data(output);
  unsigned link = 0;
  if (const kov_section* code = described_output_section(input, in, out)) link = output_header_of(od, code);
  if (link == 0) link = preceding_code_header(od, out);
  if (link == 0) return false;
  out->sh_link = link;
  if ((od->section_headers[link]->sh_flags & elf::SHF_GROUP) != 0) out->sh_flags |= elf::SHF_GROUP;
  return true;
}

bool elf32_arm_after_write(kov_file* file) {
  kov_arm_refresh_arch_note(file, ARCH_NOTE);
  return elf_after_write_checks(file);
}

char* elf32_arm_make_core_note(kov_file* file, char* buffer, int* length, int note_type, ...) {
  static constexpr elf_core_note_layout layout = {148, 12, 24, 72, 72, 124, 28, 44};
  va_list args;
  va_start(args, note_type);
  char* result = elf_core_make_linux_note(file, buffer, length, note_type, args, layout);
  va_end(args);
  return result;
}

// -------------------------------------------------------------------------------------------------------------
// Core notes (the Linux ARM layouts)

bool elf32_arm_read_core_status(kov_file* file, elf_note* note) {
  return note->desc_size == 148 && elf_core_read_prstatus(file, note, 24, 72, 72);
}

bool elf32_arm_read_core_process_info(kov_file* file, elf_note* note) {
  return note->desc_size == 124 && elf_core_read_psinfo(file, note, 12, 28, 44);
}
