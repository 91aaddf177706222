// The AArch64 ELF targets (LP64 and ILP32, both byte orders, CloudABI variants) and AArch64 file recognition.
#include "kov/elf64-aarch64.h"

#include "kov/elf-backend.h"
#include "kov/elf-target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ------------------------------------------------------------------------------------------------------------
// The process-wide list of sections that received AArch64 section data, one per copy of the back end.

struct section_list_entry {
  kov_section* section;
  section_list_entry* next;
  section_list_entry* prev;
};

struct section_list {
  section_list_entry* head = nullptr;
  section_list_entry* cached = nullptr;  // the entry before the one last removed
};

section_list lp64_sections;
section_list ilp32_sections;

section_list& list_of(const kov_file* file) {
  return elf_hooks(file)->size_ops->elf_class == elf::ELFCLASS64 ? lp64_sections : ilp32_sections;
}

void list_add(section_list& list, kov_section* section) {
  auto* e = static_cast<section_list_entry*>(kov_heap_alloc(sizeof(section_list_entry)));
  if (e == nullptr) return;
  e->section = section;
  e->next = list.head;
  e->prev = nullptr;
  if (list.head != nullptr) list.head->prev = e;
  list.head = e;
}

void list_forget(section_list& list, const kov_section* section) {
  section_list_entry* found = nullptr;
  if (list.cached != nullptr) {
    if (list.cached->section == section)
      found = list.cached;
    else if (list.cached->next != nullptr && list.cached->next->section == section)
      found = list.cached->next;
  }
  for (section_list_entry* e = list.head; found == nullptr && e != nullptr; e = e->next)
    if (e->section == section) found = e;
  if (found == nullptr) return;
  list.cached = found->prev;
  if (found->prev != nullptr)
    found->prev->next = found->next;
  else
    list.head = found->next;
  if (found->next != nullptr) found->next->prev = found->prev;
  std::free(found);
}

// Newest first: the file's newest sections lie nearest the head, so each removal finds its entry at once.
void forget_sections_of(kov_file* file) {
  section_list& list = list_of(file);
  for (kov_section* s = file->last_section; s != nullptr; s = s->prev) list_forget(list, s);
}

// ------------------------------------------------------------------------------------------------------------
// Target operations

// Sections made while a probe runs are listed only when the probe accepts the file (see the after-probe hook):
// a probe that fails or a match that detection discards must leave no entry behind for memory that goes away.
bool aarch64_init_new_section(kov_file* file, kov_section* section) {
  if (section->owner == file && section->format_data == nullptr) {
    section->format_data = kov_pool_zalloc(file, sizeof(elf_aarch64_section_data));
    if (section->format_data == nullptr) return false;
    const elf_aarch64_file_data* d = elf_aarch64_data(file);
    if (d != nullptr && d->sections_listed) list_add(list_of(file), section);
  }
  return elf_init_new_section(file, section);
}

void list_sections_of(kov_file* file) {
  elf_aarch64_file_data* d = elf_aarch64_data(file);
  if (d == nullptr || d->sections_listed) return;
  d->sections_listed = true;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) list_add(list_of(file), s);
}

// Detection calls this when it discards an accepted match: the file's sections are about to be released.
void forget_discarded_match(kov_file* file) {
  elf_aarch64_file_data* d = elf_aarch64_data(file);
  if (d == nullptr || !d->sections_listed) return;
  forget_sections_of(file);
  d->sections_listed = false;
}

kov_probe_cleanup_fn aarch64_probe_object64(kov_file* file) {
  return elf64_probe_object(file) != nullptr ? forget_discarded_match : nullptr;
}

kov_probe_cleanup_fn aarch64_probe_object32(kov_file* file) {
  return elf32_probe_object(file) != nullptr ? forget_discarded_match : nullptr;
}

bool aarch64_release_on_close(kov_file* file) {
  const elf_aarch64_file_data* d = elf_aarch64_data(file);
  if (file->first_section != nullptr && d != nullptr && d->sections_listed) forget_sections_of(file);
  return elf_release_on_close(file);
}

bool aarch64_drop_cached_data(kov_file* file) {
  elf_aarch64_file_data* d = elf_aarch64_data(file);
  if (file->first_section != nullptr && d != nullptr && d->sections_listed) {
    forget_sections_of(file);
    d->sections_listed = false;
  }
  return elf_free_cached_data(file);
}

bool aarch64_is_special_symbol(kov_file*, kov_symbol* symbol) {
  return symbol->name != nullptr && kov_aarch64_is_mapping_symbol(symbol->name, 3);
}

bool aarch64_section_from_header(kov_file* file, elf_section_header* header, const char* name, unsigned index) {
  if (header->sh_type != elf::SHT_AARCH64_ATTRIBUTES) return false;
  return elf_build_section_from_header(file, header, name, index);
}

bool aarch64_merge_file_private(kov_file*, kov_link_info*) {
  // Merging private flags belongs to a link, which this library does not drive yet.
  return true;
}

bool aarch64_inlined_caller(kov_file* file, const char** file_name, const char** function_name, unsigned* line) {
  return elf_inlined_caller(file, file_name, function_name, line);
}

int64_t aarch64_get_synthetic_symtab(kov_file* file, int64_t count, kov_symbol** symbols, int64_t dynamic_count,
                                     kov_symbol** dynamic_symbols, kov_symbol** out) {
  elf_aarch64_file_data* d = elf_aarch64_data(file);
  uint32_t kind = 0;
  kov_section* dynamic = kov_find_section_by_name(file, ".dynamic");
  uint8_t* contents = nullptr;
  if (dynamic != nullptr && kov_read_whole_section(file, dynamic, &contents) && contents != nullptr) {
    bool is64 = elf_size(file)->elf_class == elf::ELFCLASS64;
    unsigned entry = is64 ? 16 : 8;
    for (uint64_t at = 0; at + entry <= dynamic->size; at += entry) {
      elf_dyn_record r{};
      if (is64)
        elf64_decode_dyn(file, contents + at, &r);
      else
        elf32_decode_dyn(file, contents + at, &r);
      if (r.d_tag == elf::DT_AARCH64_BTI_PLT) kind |= AARCH64_PLT_BTI;
      if (r.d_tag == elf::DT_AARCH64_PAC_PLT) kind |= AARCH64_PLT_PAC;
    }
    std::free(contents);
  }
  if (d != nullptr) d->plt_kind = static_cast<aarch64_plt_kind>(kind);
  return elf_make_plt_synthetic_symbols(file, count, symbols, dynamic_count, dynamic_symbols, out);
}

// The ELF final link, failed when an erratum veneer could not be reached: the section was written without its
// patch, so the output would keep the sequence the erratum needs.
bool elf64_aarch64_final_link(kov_file* output, kov_link_info* info) {
  return kov_elf_final_link(output, info) && !elf64_aarch64_erratum_patch_failed(info);
}
bool elf32_aarch64_final_link(kov_file* output, kov_link_info* info) {
  return kov_elf_final_link(output, info) && !elf32_aarch64_erratum_patch_failed(info);
}

// ------------------------------------------------------------------------------------------------------------
// Records and vectors

constexpr elf_backend_hooks aarch64_hooks(bool lp64, int32_t os_abi) {
  // The generic ELF routines first; the AArch64 ones replace those it has of its own.
  elf_backend_hooks h = elf_common_backend_hooks(lp64);
  h.architecture = KOV_ARCH_AARCH64;
  h.private_layout_id = ELF_LAYOUT_GENERIC;
  h.machine_number = elf::EM_AARCH64;
  h.required_os_abi = os_abi;
  h.max_page_size = 0x10000;
  h.min_page_size = h.common_page_size = h.relro_page_size = 0x1000;
  h.rela_howto_lookup = h.rel_howto_lookup = lp64 ? elf64_aarch64_howto_for_reloc : elf32_aarch64_howto_for_reloc;
  h.after_probe = lp64 ? elf64_aarch64_after_probe : elf32_aarch64_after_probe;
  h.process_symbol = elf64_aarch64_process_symbol;
  h.section_from_header = aarch64_section_from_header;
  h.read_core_status = aarch64_elf_read_core_status;
  h.read_core_process_info = aarch64_elf_read_core_process_info;
  h.plt_entry_address = elf64_aarch64_plt_entry_address;
  h.function_symbol_size = elf64_aarch64_function_symbol_size;
  h.got_reserved_size = lp64 ? 24 : 12;
  h.attr_section_name = ".ARM.attributes";
  h.parse_property_note = aarch64_elf_parse_property;
  h.fill_file_header = elf64_aarch64_fill_file_header;
  h.make_core_note = aarch64_elf_make_core_note;
  h.merge_property_notes = lp64 ? elf64_aarch64_merge_property : elf32_aarch64_merge_property;
  h.setup_property_notes = lp64 ? elf64_aarch64_link_setup_properties : elf32_aarch64_link_setup_properties;
  h.fixup_property_notes = aarch64_elf_fixup_property_list;
  h.option_bits = 0x043e46f8;
  // The link back end.
  h.create_dynamic_sections = lp64 ? elf64_aarch64_create_dynamic_sections : elf32_aarch64_create_dynamic_sections;
  h.check_relocs = lp64 ? elf64_aarch64_check_relocs : elf32_aarch64_check_relocs;
  h.settle_dynamic_symbol = lp64 ? elf64_aarch64_settle_dynamic_symbol : elf32_aarch64_settle_dynamic_symbol;
  h.presize_dynamic_sections =
      lp64 ? elf64_aarch64_presize_dynamic_sections : elf32_aarch64_presize_dynamic_sections;
  h.size_dynamic_sections = lp64 ? elf64_aarch64_size_dynamic_sections : elf32_aarch64_size_dynamic_sections;
  h.relocate_section = lp64 ? elf64_aarch64_relocate_section : elf32_aarch64_relocate_section;
  h.finish_dynamic_symbol = lp64 ? elf64_aarch64_finish_dynamic_symbol : elf32_aarch64_finish_dynamic_symbol;
  h.finish_dynamic_sections = lp64 ? elf64_aarch64_finish_dynamic_sections : elf32_aarch64_finish_dynamic_sections;
  h.copy_indirect_link = lp64 ? elf64_aarch64_copy_indirect_link : elf32_aarch64_copy_indirect_link;
  h.merge_symbol_other_bits = lp64 ? elf64_aarch64_merge_symbol_other_bits : elf32_aarch64_merge_symbol_other_bits;
  h.symbol_needs_hash = lp64 ? elf64_aarch64_symbol_needs_hash : elf32_aarch64_symbol_needs_hash;
  h.classify_dynamic_reloc = lp64 ? elf64_aarch64_classify_dynamic_reloc : elf32_aarch64_classify_dynamic_reloc;
  h.write_section = lp64 ? elf64_aarch64_write_section : elf32_aarch64_write_section;
  h.write_local_arch_symbols =
      lp64 ? elf64_aarch64_write_local_arch_symbols : elf32_aarch64_write_local_arch_symbols;
  return h;
}

constexpr kov_target_vector aarch64_vector(const char* name, kov_byte_order order, bool lp64, uint8_t priority,
                                           const kov_target_vector* twin, const elf_backend_hooks* hooks) {
  kov_target_vector v = elf_make_target_vector(name, order, lp64, priority, twin, hooks);
  v.probe_object = lp64 ? aarch64_probe_object64 : aarch64_probe_object32;
  v.start_object = elf64_aarch64_make_object;
  v.close_and_release = aarch64_release_on_close;
  v.drop_cached_data = aarch64_drop_cached_data;
  v.on_new_section = aarch64_init_new_section;
  v.merge_file_private = aarch64_merge_file_private;
  v.store_private_flags = elf64_aarch64_set_private_flags;
  v.print_private = elf64_aarch64_print_private_flags;
  v.is_special_symbol = aarch64_is_special_symbol;
  v.inlined_caller = aarch64_inlined_caller;
  v.howto_for_code = lp64 ? elf64_aarch64_howto_for_code : elf32_aarch64_howto_for_code;
  v.howto_for_name = lp64 ? elf64_aarch64_howto_for_name : elf32_aarch64_howto_for_name;
  v.make_synthetic_symbols = aarch64_get_synthetic_symtab;
  v.link_add_symbols = elf_link_add_file_symbols;
  v.new_link_table = lp64 ? elf64_aarch64_link_table_create : elf32_aarch64_link_table_create;
  v.copy_link_symbol_type = elf_link_copy_symbol_type;
  v.define_bounds_symbols = elf_link_define_start_stop_symbol;
  v.final_link = lp64 ? elf64_aarch64_final_link : elf32_aarch64_final_link;
  return v;
}

}  // namespace

const elf_backend_hooks elf64_aarch64_hooks = aarch64_hooks(true, 0);
const elf_backend_hooks elf32_aarch64_hooks = aarch64_hooks(false, 0);
const elf_backend_hooks elf64_aarch64_cloudabi_hooks = aarch64_hooks(true, elf::ELFOSABI_CLOUDABI);
const elf_backend_hooks elf32_aarch64_cloudabi_hooks = aarch64_hooks(false, elf::ELFOSABI_CLOUDABI);

const kov_target_vector kov_vec_elf64_littleaarch64 = aarch64_vector(
    "elf64-littleaarch64", KOV_LITTLE_ENDIAN, true, 1, &kov_vec_elf64_bigaarch64, &elf64_aarch64_hooks);
const kov_target_vector kov_vec_elf64_bigaarch64 = aarch64_vector(
    "elf64-bigaarch64", KOV_BIG_ENDIAN, true, 1, &kov_vec_elf64_littleaarch64, &elf64_aarch64_hooks);
const kov_target_vector kov_vec_elf32_littleaarch64 = aarch64_vector(
    "elf32-littleaarch64", KOV_LITTLE_ENDIAN, false, 1, &kov_vec_elf32_bigaarch64, &elf32_aarch64_hooks);
const kov_target_vector kov_vec_elf32_bigaarch64 = aarch64_vector(
    "elf32-bigaarch64", KOV_BIG_ENDIAN, false, 1, &kov_vec_elf32_littleaarch64, &elf32_aarch64_hooks);
const kov_target_vector kov_vec_elf64_littleaarch64_cloudabi =
    aarch64_vector("elf64-littleaarch64-cloudabi", KOV_LITTLE_ENDIAN, true, 0, &kov_vec_elf64_bigaarch64_cloudabi,
                   &elf64_aarch64_cloudabi_hooks);
const kov_target_vector kov_vec_elf64_bigaarch64_cloudabi =
    aarch64_vector("elf64-bigaarch64-cloudabi", KOV_BIG_ENDIAN, true, 0, &kov_vec_elf64_littleaarch64_cloudabi,
                   &elf64_aarch64_cloudabi_hooks);
const kov_target_vector kov_vec_elf32_littleaarch64_cloudabi =
    aarch64_vector("elf32-littleaarch64-cloudabi", KOV_LITTLE_ENDIAN, false, 0, &kov_vec_elf32_bigaarch64_cloudabi,
                   &elf32_aarch64_cloudabi_hooks);
const kov_target_vector kov_vec_elf32_bigaarch64_cloudabi =
    aarch64_vector("elf32-bigaarch64-cloudabi", KOV_BIG_ENDIAN, false, 0, &kov_vec_elf32_littleaarch64_cloudabi,
                   &elf32_aarch64_cloudabi_hooks);

// -------------------------------------------------------------------------------------------------------------

elf_aarch64_file_data* elf_aarch64_data(const kov_file* file) {
  if (!elf_is_elf_file(file) || file->format_data == nullptr) return nullptr;
  elf_file_data* d = elf_data(file);
  if (d->private_layout_id != ELF_LAYOUT_AARCH64) return nullptr;
  return reinterpret_cast<elf_aarch64_file_data*>(d);
}

bool elf64_aarch64_make_object(kov_file* file) {
  return elf_allocate_file_data(file, sizeof(elf_aarch64_file_data), ELF_LAYOUT_AARCH64);
}

bool elf64_aarch64_after_probe(kov_file* file) {
  kov_arch_set_from_list(file, KOV_ARCH_AARCH64, KOV_MACH_AARCH64);
  list_sections_of(file);
  return true;
}

bool elf32_aarch64_after_probe(kov_file* file) {
  kov_arch_set_from_list(file, KOV_ARCH_AARCH64, KOV_MACH_AARCH64_ILP32);
  list_sections_of(file);
  return true;
}

// Mapping symbols of relocatable objects must survive a strip: they say where code and data begin.
void elf64_aarch64_process_symbol(kov_file* file, kov_symbol* symbol) {
  if (elf_is_linked_image(file) || kov_is_absolute_section(symbol->section)) return;
  const char* n = symbol->name;
  if (n == nullptr || n[0] != '$' || (n[1] != 'd' && n[1] != 'x')) return;
  if (n[2] == '\0' || n[2] == '.') symbol->flags |= KOV_SYM_KEEP;
}

uint64_t elf64_aarch64_function_symbol_size(const kov_symbol* symbol, const kov_section* section, uint64_t* start) {
  return elf_code_symbol_size(
      symbol, section, start, [](unsigned type) { return type == elf::STT_FUNC || type == elf::STT_NOTYPE; },
      [](const char* name) { return kov_aarch64_is_mapping_symbol(name, 3); });
}

uint64_t elf64_aarch64_plt_entry_address(uint64_t index, const kov_section* plt, const kov_reloc_entry*) {
  uint64_t entry = 16;
  const kov_file* owner = plt->owner;
  if (const elf_aarch64_file_data* d = owner != nullptr ? elf_aarch64_data(owner) : nullptr) {
    switch (d->plt_kind) {
      case AARCH64_PLT_BTI_PAC:
      case AARCH64_PLT_PAC:
        entry = 24;
        break;
      case AARCH64_PLT_BTI:
        entry = d->elf.header.e_type == elf::ET_EXEC ? 24 : 16;
        break;
      default:
        break;
    }
  }
  return plt->vma + 32 + index * entry;
}

bool elf64_aarch64_set_private_flags(kov_file* file, uint32_t flags) {
  elf_file_data* d = elf_data(file);
  bool set = d->output != nullptr && d->output->flags_initialised;
  if (!set || d->header.e_flags == flags) {
    d->header.e_flags = flags;
    if (d->output != nullptr) d->output->flags_initialised = 1;
  }
  return true;
}

bool elf64_aarch64_print_private_flags(kov_file* file, std::FILE* stream) {
  if (file == nullptr || stream == nullptr) {
    kov_assertion_failed("elfnn-aarch64", __LINE__);
    return true;
  }
  elf_print_private_headers(file, stream);
  uint32_t flags = elf_data(file)->header.e_flags;
  std::fprintf(stream, "private flags = 0x%lx:", static_cast<unsigned long>(flags));
  if (flags != 0) std::fprintf(stream, " <Unrecognised flag bits set>");
  std::fputc('\n', stream);
  return true;
}

unsigned aarch64_section_list_size(bool ilp32) {
  unsigned n = 0;
  for (section_list_entry* e = (ilp32 ? ilp32_sections : lp64_sections).head; e != nullptr; e = e->next) n++;
  return n;
}

// -------------------------------------------------------------------------------------------------------------
// Property and core notes

elf_property_kind aarch64_elf_parse_property(kov_file* file, uint32_t type, const uint8_t* data, uint32_t size) {
  if (type != AARCH64_FEATURE_PROPERTY) return ELF_PROPERTY_IGNORED;
  if (size != 4) {
    kov_report_error("error: %pB: <corrupt AArch64 used size: 0x%x>", file, size);
    return ELF_PROPERTY_CORRUPT;
  }
  elf_property* p = _kov_elf_get_property(file, type, 4);
  p->value |= file->target->load_header_u32(data);
  p->kind = ELF_PROPERTY_NUMBER;
  return ELF_PROPERTY_NUMBER;
}

bool aarch64_elf_read_core_status(kov_file* file, elf_note* note) {
  if (note->desc_size != 392) return false;
  elf_file_data* d = elf_data(file);
  if (d->core == nullptr) return false;
  d->core->signal = static_cast<int32_t>(file->target->load_header_u16(note->desc_bytes + 12));
  d->core->lwpid = static_cast<int32_t>(file->target->load_header_u32(note->desc_bytes + 32));
  return elf_core_note_section(file, ".reg", 272, note->desc_position + 112);
}

bool aarch64_elf_read_core_process_info(kov_file* file, elf_note* note) {
  if (note->desc_size != 136) return false;
  elf_file_data* d = elf_data(file);
  if (d->core == nullptr) return false;
  d->core->pid = static_cast<int32_t>(file->target->load_header_u32(note->desc_bytes + 24));
  d->core->program = elf_copy_note_text(file, note->desc_bytes + 40, 16);
  char* command = elf_copy_note_text(file, note->desc_bytes + 56, 80);
  if (command != nullptr) {
    size_t n = std::strlen(command);
    if (n > 0 && command[n - 1] == ' ') command[n - 1] = '\0';
  }
  d->core->command = command;
  return true;
}
