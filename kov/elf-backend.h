// What the ELF back ends share in their relocation tables and lookups: field sizes, name search, refusals.
#pragma once

#include "kov/elf-write.h"
#include "kov/elflink.h"

#include <cstdarg>
#include <cstring>
#include <span>
#include <vector>
#include <strings.h>

// The howto size code of a field of that many bytes (0 for a relocation that touches no bytes).
constexpr unsigned elf_howto_size_code(unsigned bytes) {
  switch (bytes) {
    case 0: return 3;
    case 1: return 0;
    case 2: return 1;
    case 3: return 5;
    case 4: return 2;
    default: return 4;
  }
}

// The special function of descriptions that only mark a place for the link (vtable entries): nothing to apply.
inline kov_reloc_status elf_reloc_always_ok(kov_file*, kov_reloc_entry*, kov_symbol*, void*, kov_section*, kov_file*,
                                            char**) {
  return RELOC_STATUS_OK;
}

// The first row, in table order, whose name equals the given one ignoring case; rows without a name never match.
inline const kov_howto* elf_howto_by_name(std::span<const kov_howto> rows, const char* name) {
  if (name == nullptr) return nullptr;
  for (const kov_howto& h : rows)
    if (h.name != nullptr && strcasecmp(h.name, name) == 0) return &h;
  return nullptr;
}

// One row of a back end's map from the library's relocation codes to its ELF relocation types.
struct elf_code_type {
  kov_reloc_code code;
  uint32_t type;
};

// The ELF type of the first row, in map order, with that code; -1 when no row has it.
inline int64_t elf_type_of_code(std::span<const elf_code_type> map, kov_reloc_code code) {
  for (const elf_code_type& row : map)
    if (row.code == code) return row.type;
  return -1;
}

// The per-file data of an ELF file whose back end has that layout; null for any other file.
inline elf_file_data* elf_data_of_layout(const kov_file* file, uint32_t layout_id) {
  if (!elf_is_elf_file(file) || file->format_data == nullptr) return nullptr;
  elf_file_data* d = elf_data(file);
  return d->private_layout_id == layout_id ? d : nullptr;
}

// The on_new_section step of a back end with its own section data: a zeroed record of `size` bytes for a section
// of the file that has none yet, then the generic ELF set-up.
inline bool elf_new_section_with_data(kov_file* file, kov_section* section, size_t size) {
  if (section->owner == file && section->format_data == nullptr) {
    section->format_data = kov_pool_zalloc(file, size);
    if (section->format_data == nullptr) return false;
  }
  return elf_init_new_section(file, section);
}

// A relocation type that no row of the back end describes. The relocation is refused rather than given a
// description that would apply nothing: reading on would silently lose what the file asks for.
inline bool elf_refuse_reloc_type(kov_file* file, kov_reloc_entry* entry, uint64_t type) {
  entry->howto = nullptr;
  kov_report_error("%pB: unsupported relocation type %#x", file, static_cast<unsigned>(type));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// The start of every back end's record: the generic ELF routines in the hooks that back ends take unchanged, and the
// constants they share; each back end then sets its machine, its own hooks and its options.
constexpr elf_backend_hooks elf_common_backend_hooks(bool is64) {
  elf_backend_hooks h{};
  h.os_variant = ELF_OS_GENERIC;
  h.dynamic_section_flags = 0x104103;  // allocated, loaded, has contents, in memory, linker-made
  h.section_from_header = elf_build_section_from_header;
  h.special_section_lookup = elf_special_section_lookup;
  h.section_from_segment = elf_section_from_segment;
  h.core_build_id = is64 ? elf64_core_build_id : elf32_core_build_id;
  h.object_from_memory = is64 ? elf64_object_from_memory : elf32_object_from_memory;
  h.type_is_function = elf_type_is_function;
  h.function_symbol_size = elf_function_symbol_size;
  h.reloc_section_for = elf_reloc_section_for;
  h.copy_special_header_links = elf_copy_special_header_links;
  h.error_reporter = kov_report_error;
  h.size_ops = is64 ? &elf64_size_ops : &elf32_size_ops;
  h.attr_section_type = elf::SHT_ZUL_ATTRIBUTES;
  h.after_write = elf_after_write_checks;
  h.adjust_file_headers = elf_adjust_output_file_header;
  h.fill_file_header = elf_fill_output_file_header;
  h.setup_property_notes = elf_link_prepare_properties;
  h.init_secondary_relocs = elf_init_secondary_relocs;
  h.read_secondary_relocs = elf_load_secondary_relocs;
  h.write_secondary_relocs = elf_write_secondary_relocs;
  h.static_tls_align = 1;
  h.stack_segment_align = 16;
  // The ELF linker's generic steps, which a back end with link-time support of its own replaces one by one.
  elf_set_generic_link_hooks(h);
  return h;
}

// The size of a function symbol in the Arm back ends: st_size, or 1 for a sized-less symbol of an accepted type;
// nothing for hidden local labels and mapping symbols, which mark code and data rather than functions.
inline uint64_t elf_code_symbol_size(const kov_symbol* symbol, const kov_section* section, uint64_t* start,
                                     bool (*type_accepted)(unsigned type), bool (*is_mapping)(const char* name)) {
  constexpr kov_symbol_flags NOT_CODE =
      KOV_SYM_SECTION_SYM | KOV_SYM_FILE | KOV_SYM_OBJECT | KOV_SYM_THREAD_LOCAL | KOV_SYM_RELC | KOV_SYM_SRELC;
  if ((symbol->flags & NOT_CODE) != 0 || symbol->section != section) return 0;
  uint64_t size = 0;
  if (const elf_symbol* es = elf_symbol_record_or_null(symbol)) {
    size = es->elf.st_size;
    unsigned type = elf::st_type(es->elf.st_info);
    if (!type_accepted(type)) return 0;
    if (type == elf::STT_NOTYPE && size == 0 && (symbol->flags & KOV_SYM_LOCAL) != 0 &&
        elf::st_visibility(es->elf.st_other) == elf::STV_HIDDEN)
      return 0;
  }
  if ((symbol->flags & KOV_SYM_LOCAL) != 0 && symbol->name != nullptr && is_mapping(symbol->name)) return 0;
  *start = symbol->value;
  return size != 0 ? size : 1;
}

// The relocation type of an internal relocation record: the low 32 bits of r_info in ELF64 files, the low 8 in
// ELF32 files.
inline uint64_t elf_reloc_type_of(const kov_file* file, const elf_reloc_record* record) {
  return elf_size(file)->elf_class == elf::ELFCLASS64 ? elf64_reloc_type(record->r_info)
                                                      : elf32_reloc_type(record->r_info);
}

// Core notes of the Linux layouts. The status note gives the signal (16 bits at 12), the thread id and the
// register block, which becomes the ".reg" pseudo section.
inline bool elf_core_read_prstatus(kov_file* file, const elf_note* note, unsigned thread_at, uint64_t registers_size,
                                   unsigned registers_at) {
  elf_file_data* d = elf_data(file);
  if (d->core == nullptr) return false;
  d->core->signal = static_cast<int32_t>(file->target->load_header_u16(note->desc_bytes + 12));
  d->core->lwpid = static_cast<int32_t>(file->target->load_header_u32(note->desc_bytes + thread_at));
  return elf_core_note_section(file, ".reg", registers_size, note->desc_position + registers_at);
}

inline constexpr unsigned ELF_CORE_NO_PID = ~0u;

// The process-information note: the process id (unless the layout has none), the program name (16 bytes) and the
// command line (80 bytes), which loses one trailing blank (the kernel ends the arguments with one).
inline bool elf_core_read_psinfo(kov_file* file, const elf_note* note, unsigned pid_at, unsigned name_at,
                                 unsigned command_at) {
  elf_file_data* d = elf_data(file);
  if (d->core == nullptr) return false;
  if (pid_at != ELF_CORE_NO_PID)
    d->core->pid = static_cast<int32_t>(file->target->load_header_u32(note->desc_bytes + pid_at));
  d->core->program = elf_copy_note_text(file, note->desc_bytes + name_at, 16);
  char* command = elf_copy_note_text(file, note->desc_bytes + command_at, 80);
  if (command != nullptr) {
    size_t n = std::strlen(command);
    if (n > 0 && command[n - 1] == ' ') command[n - 1] = '\0';
  }
  d->core->command = command;
  return true;
}

// Where a back end's Linux core notes keep their fields (offsets into the descriptor).
struct elf_core_note_layout {
  uint32_t status_size;
  uint32_t status_signal_at;
  uint32_t status_pid_at;
  uint32_t status_registers_at;
  uint32_t registers_size;
  uint32_t info_size;
  uint32_t info_name_at;
  uint32_t info_arguments_at;
};

// The make_core_note hook of a Linux layout: a status note (process id, signal, register block) or a
// process-information note (program name and arguments, cut to 16 and 80 bytes), owned by "CORE"; null for any
// other type.
inline char* elf_core_make_linux_note(kov_file* file, char* buffer, int* length, int note_type, va_list args,
                                      const elf_core_note_layout& layout) {
  const kov_target_vector* t = file->target;
  if (note_type == elf::NT_PRSTATUS) {
    long pid = va_arg(args, long);
    int signal = va_arg(args, int);
    const void* registers = va_arg(args, const void*);
    std::vector<uint8_t> desc(layout.status_size);
    t->store_data_32(static_cast<uint64_t>(pid), desc.data() + layout.status_pid_at);
    t->store_data_16(static_cast<uint64_t>(signal), desc.data() + layout.status_signal_at);
    if (registers != nullptr) std::memcpy(desc.data() + layout.status_registers_at, registers, layout.registers_size);
    return elf_append_note(file, buffer, length, "CORE", elf::NT_PRSTATUS, desc.data(), desc.size());
  }
  if (note_type == elf::NT_PRPSINFO) {
    const char* program = va_arg(args, const char*);
    const char* arguments = va_arg(args, const char*);
    std::vector<uint8_t> desc(layout.info_size);
    if (program != nullptr) std::memcpy(desc.data() + layout.info_name_at, program, strnlen(program, 16));
    if (arguments != nullptr) std::memcpy(desc.data() + layout.info_arguments_at, arguments, strnlen(arguments, 80));
    return elf_append_note(file, buffer, length, "CORE", elf::NT_PRPSINFO, desc.data(), desc.size());
  }
  return nullptr;
}

// The contents of an input section as a link's relaxation edits them: read once into the file's pool and kept on
// the section, where the final link takes them from; null after a failed read. A section larger than its file
// gets no buffer.
inline uint8_t* elf_cached_section_contents(kov_file* file, kov_section* section) {
  elf_section_private* sp = elf_section_data(section);
  if (sp->header.contents != nullptr) return sp->header.contents;
  const uint64_t file_size = kov_io_file_size(file);
  if (section->size == 0 || (file_size != 0 && section->size > file_size)) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  auto* contents = static_cast<uint8_t*>(kov_pool_alloc(file, section->size));
  if (contents == nullptr) return nullptr;
  if (!kov_read_section_contents(file, section, contents, 0, section->size)) return nullptr;
  sp->header.contents = contents;
  return contents;
}

// The local symbols of a file as decoded records, read once into the file's pool and kept on its symbol-table
// header (the form the link's readers and the final link expect there); *count is their number. Null with a
// count of 0 for a file without local symbols, and null after a failed read.
inline elf_symbol_record* elf_cached_local_symbols(kov_file* file, uint64_t* count) {
  elf_file_data* d = elf_data(file);
  elf_section_header& symtab = d->symtab_header;
  const uint64_t symbols = symtab.sh_entsize != 0 ? symtab.sh_size / symtab.sh_entsize : 0;
  *count = symtab.sh_info < symbols ? symtab.sh_info : symbols;
  if (symtab.contents != nullptr || *count == 0) return reinterpret_cast<elf_symbol_record*>(symtab.contents);
  const uint64_t file_size = kov_io_file_size(file);
  if (file_size != 0 && *count > file_size / elf_size(file)->symbol_size) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  auto* records = static_cast<elf_symbol_record*>(kov_pool_alloc(file, *count * sizeof(elf_symbol_record)));
  if (records == nullptr || kov_elf_get_elf_syms(file, &symtab, *count, 0, records, nullptr, nullptr) == nullptr)
    return nullptr;
  symtab.contents = reinterpret_cast<uint8_t*>(records);
  return records;
}

// A relocatable link's debugging section keeps no relocation against a symbol of a discarded section: relocation
// k (one record each) leaves the section's array, the later ones moving down, and the section's relocation header
// and its output section's each lose an entry. The output's header keeps at least one entry, since an empty
// relocation section cannot leave the output this late. False when the relocation stays, for the caller to make
// harmless.
inline bool elf_remove_discarded_debug_reloc(kov_link_info* info, kov_section* section, elf_reloc_record* relocs,
                                             uint32_t k) {
  if (!elf_output_is_relocatable(info) || (section->flags & KOV_SEC_DEBUGGING) == 0 || k >= section->reloc_count ||
      section->output_section == nullptr || elf_section_data(section->output_section) == nullptr)
    return false;
  // The array holds the REL relocations, then the RELA ones; each kind goes to the output's of its kind.
  elf_section_private* in = elf_section_data(section);
  elf_section_private* out = elf_section_data(section->output_section);
  auto entries = [](const elf_section_header* h) -> uint64_t {
    return h != nullptr && h->sh_entsize != 0 ? h->sh_size / h->sh_entsize : 0;
  };
  const bool rel = k < entries(in->rel.header);
  elf_section_header* in_header = rel ? in->rel.header : in->rela.header;
  elf_section_header* out_header = rel ? out->rel.header : out->rela.header;
  if (entries(in_header) == 0 || entries(out_header) <= 1) return false;
  std::memmove(relocs + k, relocs + k + 1, (section->reloc_count - k - 1) * sizeof(elf_reloc_record));
  in_header->sh_size -= in_header->sh_entsize;
  out_header->sh_size -= out_header->sh_entsize;
  --section->reloc_count;
  return true;
}
