// ELF target operations shared by every ELF vector, the read-side support hooks, and the four generic ELF targets.
#include "kov/elf-target.h"

#include "kov/elf-backend.h"
#include "kov/elf-write.h"

#include "kov/dwarf.h"
#include "kov/dwarf1.h"
#include "kov/kov-link.h"

#include <array>
#include <cstdio>
#include <cstring>

// -------------------------------------------------------------------------------------------------------------
// Symbol tables

namespace {

// Returns the bytes a caller must allocate for an array of symbol pointers, or -1 with the error
// set. The count comes from the section size alone and includes the reserved null entry that opens
// an ELF symbol table: with 24-byte entries, a sh_size of 240 gives 10 entries and so 80 bytes.
int64_t table_bound(kov_file* file, const elf_section_header& h) {
  uint64_t count = h.sh_size / elf_size(file)->symbol_size;
  // The limit keeps the result within 31 bits: 0xfffffff entries times 8 is 0x7ffffff8.
  if (count > 0xfffffff) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return -1;
  }
  // An empty table still asks for room for one pointer, so a caller never allocates zero bytes.
  if (count == 0) return 8;
  uint64_t bytes = count * 8;
  uint64_t file_size = kov_io_file_size(file);
  // An on-disk symbol takes 16 or 24 bytes, more than its 8-byte pointer, so a table that really
  // lies in the file cannot fail this test. A made-up sh_size is stopped here, before the caller
  // allocates for it. The test is skipped for files being written and when the file size comes
  // back as 0.
  if (file->direction != KOV_DIR_WRITE && file_size != 0 && file_size < bytes) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return -1;
  }
  return static_cast<int64_t>(bytes);
}

// The generic vectors know no relocation of any machine: every entry is "UNKNOWN". The howto still carries the
// entry's type, so that a copy writes the relocation it read (types beyond the table read as 0).
constexpr unsigned GENERIC_HOWTO_TYPES = 256;

// Entry i carries type i and zeros elsewhere, which is what lets unknown_howto index the table
// directly by relocation type.
constexpr std::array<kov_howto, GENERIC_HOWTO_TYPES> unknown_howtos() {
  std::array<kov_howto, GENERIC_HOWTO_TYPES> table{};
  for (unsigned i = 0; i < GENERIC_HOWTO_TYPES; i++) {
    table[i] = {i, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, "UNKNOWN"};
  }
  return table;
}

constexpr std::array<kov_howto, GENERIC_HOWTO_TYPES> elf64_unknown_howto = unknown_howtos();
constexpr std::array<kov_howto, GENERIC_HOWTO_TYPES> elf32_unknown_howto = unknown_howtos();

// The result points into a table with static storage, so a relocation entry can keep it without
// owning it. Type 37 gives entry 37, while type 300 lies past the table and gives entry 0.
const kov_howto* unknown_howto(const std::array<kov_howto, GENERIC_HOWTO_TYPES>& table, uint64_t type) {
  return &table[type < GENERIC_HOWTO_TYPES ? type : 0];
}

}  // namespace

int64_t elf_symbol_table_bound(kov_file* file) { return table_bound(file, elf_data(file)->symtab_header); }

int64_t elf_dynamic_symbol_table_bound(kov_file* file) {
  elf_file_data* d = elf_data(file);
  // Section index 0 is reserved in ELF, so here it means that the file has no dynamic symbol
  // table. Without this test an all-zero header would pass table_bound as an empty table and
  // return 8 instead of an error.
  if (d->dynsym_index == 0) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  return table_bound(file, d->dynsym_header);
}

// The last argument of load_symbol_table picks the table: false for the ordinary one, true for the
// dynamic one. A negative result is passed on and leaves symbol_count as it was.
int64_t elf_read_symbol_table(kov_file* file, kov_symbol** symbols) {
  int64_t count = elf_size(file)->load_symbol_table(file, symbols, false);
  if (count >= 0) file->symbol_count = static_cast<uint32_t>(count);
  return count;
}

// Keeps its count in a field of its own, so reading the dynamic symbols does not disturb the count
// of the ordinary ones.
int64_t elf_read_dynamic_symbols(kov_file* file, kov_symbol** symbols) {
  int64_t count = elf_size(file)->load_symbol_table(file, symbols, true);
  if (count >= 0) file->dynamic_symbol_count = static_cast<uint32_t>(count);
  return count;
}

// Allocates the larger ELF record but hands out the generic symbol embedded in it. The memory is
// zeroed and belongs to the file's pool, so it must not be freed on its own and goes away with the
// pool.
kov_symbol* elf_new_symbol_record(kov_file* file) {
  auto* s = static_cast<elf_symbol*>(kov_pool_zalloc(file, sizeof(elf_symbol)));
  if (s == nullptr) return nullptr;
  s->symbol.owner = file;
  return &s->symbol;
}

void elf_describe_symbol(kov_file*, kov_symbol* symbol, kov_symbol_info* info) { kov_fill_symbol_info(symbol, info); }

// This operation has no working form for ELF: reaching it aborts the program. Line lookups go
// through elf_nearest_source_line and elf_source_line_of_symbol instead.
kov_line_record* _kov_elf_get_lineno(kov_file*, kov_symbol*) {
  kov_internal_abort(__FILE__, __LINE__, "_kov_elf_get_lineno");
}

// A mismatch is refused only when both architectures are known. The generic targets have
// KOV_ARCH_UNKNOWN as their own, so they accept any architecture that kov_arch_set_from_list can
// set.
bool elf_choose_arch_mach(kov_file* file, kov_arch_number arch, uint32_t mach) {
  kov_arch_number own = elf_hooks(file)->architecture;
  if (arch != KOV_ARCH_UNKNOWN && own != KOV_ARCH_UNKNOWN && arch != own) return false;
  return kov_arch_set_from_list(file, arch, mach);
}

// Source positions: DWARF 2-5 first, then DWARF 1, then stabs, then the function symbol that holds the address (line 0).
bool elf_nearest_source_line(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                             const char** file_name, const char** function_name, unsigned* line,
                             unsigned* discriminator) {
  // A null file_name or line is pointed at a local, so the code below can store through both
  // without testing. function_name gets no such replacement and has to be tested before each store
  // here.
  const char* unused_file = nullptr;
  unsigned unused_line = 0;
  if (file_name == nullptr) file_name = &unused_file;
  if (line == nullptr) line = &unused_line;
  elf_file_data* data = elf_data(file);
  // dwarf_state stays in the file's data between calls. Later lookups reuse it, elf_inlined_caller
  // continues from it, and release_heap_state frees it.
  if (kov_dwarf2_lookup_source_position(file, symbols, nullptr, section, offset, file_name, function_name, line,
                                        discriminator, kov_debug_section_names, &data->dwarf_state) != 0)
    return true;
  const char* dwarf1_function = nullptr;
  if (kov_dwarf1_lookup_source_position(file, symbols, section, offset, file_name, &dwarf1_function, line,
                                        reinterpret_cast<dwarf1_debug_state**>(&data->dwarf1_state))) {
    // DWARF 1 may give a line without a function, and then the symbols are asked for the name. The
    // file name is passed along only if it is still null, so a name that DWARF 1 found is not
    // overwritten.
    if (dwarf1_function == nullptr)
      kov_dwarf2_elf_function_for_address(file, symbols, section, offset, *file_name == nullptr ? file_name : nullptr,
                                          &dwarf1_function);
    if (function_name != nullptr) *function_name = dwarf1_function;
    return true;
  }
  // Stabs results go into locals first. A hit that names neither a function nor a nonzero line is
  // not accepted, and it then leaves the caller's outputs untouched for the symbol lookup below.
  bool found = false;
  const char* stabs_file = nullptr;
  const char* stabs_function = nullptr;
  unsigned stabs_line = 0;
  auto** stabs = reinterpret_cast<kov_stab_find_info**>(&data->stabs_line_info);
  // A file without stabs fails here on the first call only; either way the symbols may still name the function.
  if (kov_stabs_find_source_line(file, symbols, section, offset, &found, &stabs_file, &stabs_function, &stabs_line,
                                 stabs) &&
      found && (stabs_function != nullptr || stabs_line != 0)) {
    *file_name = stabs_file;
    if (function_name != nullptr) *function_name = stabs_function;
    *line = stabs_line;
    return true;
  }
  if (symbols == nullptr) return false;
  if (kov_dwarf2_elf_function_for_address(file, symbols, section, offset, file_name, function_name) == nullptr)
    return false;
  *line = 0;
  return true;
}

// Looks up by symbol rather than by address, hence the null section and zero offset. Only the
// DWARF 2-5 reader is asked: there is no fallback to DWARF 1, stabs or the symbol table as in
// elf_nearest_source_line.
bool elf_source_line_of_symbol(kov_file* file, kov_symbol** symbols, kov_symbol* symbol, const char** file_name,
                               unsigned* line) {
  const char* unused_file = nullptr;
  unsigned unused_line = 0;
  return kov_dwarf2_lookup_source_position(file, symbols, symbol, nullptr, 0, file_name != nullptr ? file_name : &unused_file,
                                           nullptr, line != nullptr ? line : &unused_line, nullptr,
                                           kov_debug_section_names, &elf_data(file)->dwarf_state) != 0;
}

// No address is passed in: the position comes from what an earlier lookup left in dwarf_state, so
// call this after elf_nearest_source_line on the same file and before any other lookup there.
bool elf_inlined_caller(kov_file* file, const char** file_name, const char** function_name, unsigned* line) {
  return kov_dwarf2_next_inliner(file, file_name, function_name, line, &elf_data(file)->dwarf_state);
}

namespace {

// Picks nonempty output headers of type NOBITS, or of a type from SHT_LOOS up, that still lack
// sh_link or sh_info. A header with sh_link 5 and sh_info 0 still qualifies; one with both set is
// complete and is left alone.
bool links_to_copy(const elf_section_header* h) {
  return h != nullptr && (h->sh_type == elf::SHT_NOBITS || h->sh_type >= elf::SHT_LOOS) && h->sh_size != 0 &&
         !(h->sh_link != 0 && h->sh_info != 0);
}

// Headers whose links the layout cannot know (other systems' and processors' types, NOBITS) take them from the
// input header they were copied from, or from one that looks the same.
void copy_unsectioned_header_links(kov_file* input, kov_file* output) {
  elf_file_data* in = elf_data(input);
  elf_file_data* out = elf_data(output);
  // Either header table may not exist yet, and then there is nothing to match.
  if (in->section_headers == nullptr || out->section_headers == nullptr) return;
  // Index 0 is the reserved null header, so all the loops here start at 1.
  for (uint32_t i = 1; i < out->section_count; i++) {
    elf_section_header* oh = out->section_headers[i];
    if (!links_to_copy(oh)) continue;
    bool found = false;
    // First pass: find the input section that was mapped to this output section. This is certain
    // knowledge, so it goes before any comparison by looks.
    for (uint32_t j = 1; j < in->section_count && !found; j++) {
      const elf_section_header* ih = in->section_headers[j];
      if (ih->section == nullptr || oh->section == nullptr || ih->section->output_section != oh->section) continue;
      // Set whatever elf_copy_special_fields returns: once the true source is known, a lookalike
      // must not supply the links instead.
      found = true;
      elf_copy_special_fields(input, output, ih, oh, j);
    }
    // Second pass, for headers without a mapped input section: accept one that agrees in flags,
    // alignment, entry size, size and address. An output NOBITS header matches any input type,
    // since a section whose contents were dropped becomes NOBITS. SHF_INFO_LINK is ignored because
    // it depends on the links being restored. The links must differ, or there would be nothing to
    // copy.
    for (uint32_t j = 1; j < in->section_count && !found; j++) {
      const elf_section_header* ih = in->section_headers[j];
      bool same = (oh->sh_type == elf::SHT_NOBITS || ih->sh_type == oh->sh_type) &&
                  (ih->sh_flags & ~elf::SHF_INFO_LINK) == (oh->sh_flags & ~elf::SHF_INFO_LINK) &&
                  ih->sh_addralign == oh->sh_addralign && ih->sh_entsize == oh->sh_entsize &&
                  ih->sh_size == oh->sh_size && ih->sh_addr == oh->sh_addr &&
                  (ih->sh_link != oh->sh_link || ih->sh_info != oh->sh_info);
      // Here a failed copy does not end the search, so a later lookalike can still supply the
      // links.
      if (same && elf_copy_special_fields(input, output, ih, oh, j)) found = true;
    }
    // The null input header tells the back end that no source was found, so it has to work out the
    // links itself. NOBITS headers without a match keep what they have.
    if (!found && oh->sh_type >= elf::SHT_LOOS) elf_hooks(output)->copy_special_header_links(input, output, nullptr, oh);
  }
}

}  // namespace

bool elf_copy_file_private(kov_file* input, kov_file* output) {
  // Having no ELF data to copy is not an error, so copies to or from other formats succeed here.
  if (!elf_is_elf_file(input) || !elf_is_elf_file(output)) return true;
  elf_file_data* in = elf_data(input);
  elf_file_data* out = elf_data(output);
  // Flags that were already set on the output win over the input's. Marking them as initialised
  // also stops a second call from replacing them.
  if (out->output == nullptr || !out->output->flags_initialised) {
    out->header.e_flags = in->header.e_flags;
    if (out->output != nullptr) out->output->flags_initialised = 1;
  }
  // The generic vectors write files of any machine: the copy keeps the input's machine code.
  if (elf_hooks(output)->machine_number == 0) out->header.e_machine = in->header.e_machine;
  out->gp_value = in->gp_value;
  out->header.e_ident[elf::EI_OSABI] = in->header.e_ident[elf::EI_OSABI];
  // An input version of 0 leaves the output's own value in place, unlike the OS ABI byte above,
  // which is copied even when it is 0.
  if (in->header.e_ident[elf::EI_ABIVERSION] != 0)
    out->header.e_ident[elf::EI_ABIVERSION] = in->header.e_ident[elf::EI_ABIVERSION];
  _kov_elf_copy_obj_attributes(input, output);
  copy_unsectioned_header_links(input, output);
  return true;
}

namespace {

// What the ELF layer keeps outside the file's pool: the output string tables and the debug reader's state, whose unit
// index lives on the heap and which may hold separate debug files open.
void release_heap_state(kov_file* file) {
  // Only objects and cores are treated as having ELF data in format_data. The test must come
  // before any use of elf_data, because both callers also run on archives and on files whose
  // format was never set.
  bool object_or_core = file->format == KOV_FORMAT_OBJECT || file->format == KOV_FORMAT_CORE;
  if (!object_or_core || file->format_data == nullptr) return;
  if (elf_output_state* out = elf_data(file)->output) {
    elf_strtab_destroy(out->section_names);
    elf_strtab_destroy(out->symbol_names);
    // Both elf_free_cached_data and elf_release_on_close get here, possibly one after the other
    // for the same file, so no pointer to a destroyed table may remain.
    out->section_names = out->symbol_names = nullptr;
  }
  kov_dwarf2_release(file, &elf_data(file)->dwarf_state);
}

}  // namespace

// Everything else lives in the file's pool; what an archive keeps is released by the archive layer.
bool elf_release_on_close(kov_file* file) {
  release_heap_state(file);
  return kov_archive_cleanup_on_close(file);
}

// Dropping a file's cached data frees its pool; what hangs off the pool's records on the heap goes first, or an
// archive member whose lines were looked up before the archive was written would leak its debug index.
bool elf_free_cached_data(kov_file* file) {
  release_heap_state(file);
  return kov_free_cached_data(file);
}

// Never fails: a type of 256 or more gets entry 0 rather than an error. In the standard 64-bit
// encoding the type is the low 32 bits of r_info, so 0x500000101 means symbol 5 and type 257,
// which falls back to entry 0.
bool elf64_generic_rela_howto(kov_file*, kov_reloc_entry* entry, const elf_reloc_record* record) {
  entry->howto = unknown_howto(elf64_unknown_howto, elf64_reloc_type(record->r_info));
  return true;
}
bool elf64_generic_rel_howto(kov_file*, kov_reloc_entry* entry, const elf_reloc_record* record) {
  entry->howto = unknown_howto(elf64_unknown_howto, elf64_reloc_type(record->r_info));
  return true;
}
// In the standard 32-bit encoding the type is only the low 8 bits of r_info, so every type fits
// the 256 entries: 0x502 means symbol 5 and type 2.
bool elf32_generic_rela_howto(kov_file*, kov_reloc_entry* entry, const elf_reloc_record* record) {
  entry->howto = unknown_howto(elf32_unknown_howto, elf32_reloc_type(record->r_info));
  return true;
}
bool elf32_generic_rel_howto(kov_file*, kov_reloc_entry* entry, const elf_reloc_record* record) {
  entry->howto = unknown_howto(elf32_unknown_howto, elf32_reloc_type(record->r_info));
  return true;
}

namespace {

// Returns true if the file must be refused. It does not stop at the first section with
// relocations, so the user gets one message for each. The message must take the file and then an
// int, in that order, to match the arguments below.
bool refuse_relocations(kov_file* file, const char* message) {
  bool refused = false;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_RELOC) == 0) continue;
    kov_report_error(message, file, static_cast<int>(elf_data(file)->header.e_machine));
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    refused = true;
  }
  return refused;
}

}  // namespace

// Adding a generic ELF file to a link: files with relocations cannot be linked without their machine's back end;
// the symbols of the others go in through the ELF linker.
bool elf64_generic_add_symbols(kov_file* file, kov_link_info* info) {
  // The check comes before any symbol is added, so a refused file leaves nothing behind in the
  // link.
  if (refuse_relocations(file, "%pB: Relocations in generic ELF (EM: %d)")) return false;
  return elf_link_add_file_symbols(file, info);
}

bool elf32_generic_add_symbols(kov_file* file, kov_link_info* info) {
  if (refuse_relocations(file, "%pB: relocations in generic ELF (EM: %d)")) return false;
  return elf_link_add_file_symbols(file, info);
}

// -------------------------------------------------------------------------------------------------------------
// Read-side support hooks

int64_t elf_program_header_bound(kov_file* file) {
  // Returns a size in bytes, whereas elf_get_program_headers returns a number of headers. A file
  // without segments gives 0, which is not an error.
  if (!elf_is_elf_file(file) || elf_data(file) == nullptr) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return -1;
  }
  return static_cast<int64_t>(uint64_t{elf_data(file)->header.e_phnum} * sizeof(elf_segment_header));
}

// The buffer must hold at least the bytes that elf_program_header_bound reports; its size is not
// checked here.
int64_t elf_get_program_headers(kov_file* file, elf_segment_header* buffer) {
  if (!elf_is_elf_file(file) || elf_data(file) == nullptr) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return -1;
  }
  elf_file_data* d = elf_data(file);
  uint32_t n = d->header.e_phnum;
  if (n != 0 && d->segment_headers != nullptr) std::memcpy(buffer, d->segment_headers, n * sizeof(elf_segment_header));
  return n;
}

bool elf_type_is_function(unsigned type) { return type == elf::STT_FUNC || type == elf::STT_ZUL_IFUNC; }

// Returns 0 if the symbol cannot be a function in this section, and otherwise its size, with 1
// standing for a size that is not known. start is written only when the result is nonzero, so
// callers must test the result first.
uint64_t elf_function_symbol_size(const kov_symbol* symbol, const kov_section* section, uint64_t* start) {
  constexpr kov_symbol_flags NOT_CODE =
      KOV_SYM_SECTION_SYM | KOV_SYM_FILE | KOV_SYM_OBJECT | KOV_SYM_THREAD_LOCAL | KOV_SYM_RELC | KOV_SYM_SRELC;
  if ((symbol->flags & NOT_CODE) != 0 || symbol->section != section) return 0;
  if (const elf_symbol* es = elf_symbol_record_or_null(symbol)) {
    if (es->elf.st_size != 0) {
      *start = symbol->value;
      return es->elf.st_size;
    }
    // A local, hidden symbol with neither type nor size is taken for a marker in the code.
    // Counting it as a function would let it hide the real function around it in address lookups.
    if ((symbol->flags & KOV_SYM_LOCAL) != 0 && elf::st_type(es->elf.st_info) == elf::STT_NOTYPE &&
        elf::st_visibility(es->elf.st_other) == elf::STV_HIDDEN)
      return 0;
  }
  *start = symbol->value;
  return 1;
}

// Makes one "name@plt" symbol for each PLT relocation whose entry address the back end can tell.
// Returns the number made, 0 if the file has nothing to offer, or -1 on failure. The symbols and
// their names share one heap block, handed over through out.
int64_t elf_make_plt_synthetic_symbols(kov_file* file, int64_t, kov_symbol**, int64_t dynamic_count,
                                       kov_symbol** dynamic_symbols, kov_symbol** out) {
  *out = nullptr;
  const elf_backend_hooks* hooks = elf_hooks(file);
  elf_file_data* d = elf_data(file);
  if (!elf_is_linked_image(file) || dynamic_count <= 0 || hooks->plt_entry_address == nullptr) return 0;
  const char* relname = hooks->plt_reloc_section_name;
  if (relname == nullptr)
    relname = elf_has_option(file, elf_option::RELA_FOR_PLT_AND_COPIES) ? ".rela.plt" : ".rel.plt";
  kov_section* relplt = kov_find_section_by_name(file, relname);
  if (relplt == nullptr) return 0;
  const elf_section_header& rh = elf_section_data(relplt)->header;
  // The relocations are resolved against dynamic_symbols, so the table must link to the dynamic
  // symbol table; with another table, its symbol indexes would pick the wrong names.
  if (rh.sh_link != d->dynsym_index || (rh.sh_type != elf::SHT_REL && rh.sh_type != elf::SHT_RELA)) return 0;
  kov_section* plt = kov_find_section_by_name(file, ".plt");
  if (plt == nullptr) return 0;
  // On success the entries are in relplt->relocs, each pointing at its symbol through one of the
  // caller's dynamic_symbols slots.
  if (!hooks->size_ops->read_reloc_table(file, relplt, dynamic_symbols, true)) return -1;

  // As many entries as the table just read holds, which counts the on-disk bytes (sh_size): the section's size
  // can be a decompressed size that a hostile compression header made up.
  auto* relocs = static_cast<kov_reloc_entry*>(relplt->relocs);
  // Guards against dividing by a zero entry size as well as against a missing table; both give a
  // count of 0.
  uint64_t count = rh.sh_entsize != 0 && relocs != nullptr ? rh.sh_size / rh.sh_entsize : 0;
  unsigned addend_room = hooks->size_ops->address_bits == 64 ? 24 : 16;
  uint64_t block = 0;
  // Adds up one symbol record and one name per relocation. The 5 is for "@plt" and its terminator:
  // "puts" needs 4 + 5 = 9 bytes.
  for (uint64_t i = 0; i < count; i++) {
    const kov_symbol* target = *relocs[i].symbol;
    block += sizeof(kov_symbol) + std::strlen(target->name) + 5 + (relocs[i].addend != 0 ? addend_room : 0);
  }
  // With no relocations, one byte is requested, so that a null result can only mean failure. The
  // records come first and the names follow after room for count records, even if fewer are made.
  auto* mem = static_cast<uint8_t*>(kov_heap_zalloc(block == 0 ? 1 : block));
  if (mem == nullptr) return -1;
  auto* syms = reinterpret_cast<kov_symbol*>(mem);
  char* names = reinterpret_cast<char*>(mem + count * sizeof(kov_symbol));
  char* names_end = reinterpret_cast<char*>(mem + block);
  int64_t made = 0;
  unsigned step = hooks->size_ops->relocs_per_external_reloc;
  for (uint64_t i = 0; i < count; i += step) {
    uint64_t address = hooks->plt_entry_address(i, plt, &relocs[i]);
    // UINT64_MAX is the back end's answer for a relocation without a PLT entry; its room in the
    // block stays unused.
    if (address == UINT64_MAX) continue;
    const kov_symbol* target = *relocs[i].symbol;
    kov_symbol* s = &syms[made++];
    *s = *target;
    // The copy of the target is moved into .plt, and its value becomes relative to that section:
    // an entry at 0x1020 in a .plt at 0x1000 gets value 0x20.
    s->section = plt;
    s->value = address - plt->vma;
    s->user_data.p = nullptr;
    // A target defined in another module may be marked neither local nor global. The synthetic
    // symbol does have a definition, so it needs one of the two.
    if ((s->flags & KOV_SYM_LOCAL) == 0) s->flags |= KOV_SYM_GLOBAL;
    s->flags |= KOV_SYM_SYNTHETIC;
    s->name = names;
    int n;
    if (relocs[i].addend != 0)
      n = std::snprintf(names, static_cast<size_t>(names_end - names), "%s+0x%llx@plt", target->name,
                        static_cast<unsigned long long>(relocs[i].addend));
    else
      n = std::snprintf(names, static_cast<size_t>(names_end - names), "%s@plt", target->name);
    // snprintf does not count the terminator, so the extra 1 steps over it to where the next name
    // starts.
    names += n + 1;
  }
  *out = syms;
  return made;
}

// -------------------------------------------------------------------------------------------------------------
// What the core's compressed-section and file-query code asks of ELF files

namespace {

bool section_has_compressed_flag(const kov_file*, const kov_section* section) {
  const elf_section_private* p = elf_section_data(section);
  return p != nullptr && (p->header.sh_flags & elf::SHF_COMPRESSED) != 0;
}

// Setting the flag also changes the alignment, because in ELF a compressed section is aligned for
// its compression header and not for its contents. Clearing it leaves sh_addralign alone, so the
// caller has to restore the alignment of the uncompressed data.
void set_compressed_flag(kov_file*, kov_section* section, bool compressed, uint64_t header_alignment) {
  elf_section_private* p = elf_section_data(section);
  if (p == nullptr) return;
  if (compressed) {
    p->header.sh_flags |= elf::SHF_COMPRESSED;
    p->header.sh_addralign = header_alignment;
  } else {
    p->header.sh_flags &= ~elf::SHF_COMPRESSED;
  }
}

unsigned class_bits(const kov_file* file) { return elf_size(file)->address_bits; }

int sign_extends_addresses(const kov_file* file) {
  return elf_has_option(file, elf_option::SIGN_EXTEND_ADDRESSES) ? 1 : 0;
}

// The functions are listed by position and must stay in the member order of kov_elf_support. The
// record needs static storage because the core keeps only its address.
constexpr kov_elf_support elf_support = {section_has_compressed_flag, set_compressed_flag, class_bits,
                                         sign_extends_addresses};

// The core reaches ELF private data only through this record; it is in place before any file is opened.
[[maybe_unused]] const bool elf_support_installed = (kov_elf_hooks = &elf_support, true);

}  // namespace

// -------------------------------------------------------------------------------------------------------------
// The generic records and vectors

namespace {

// Starts from the hooks common to all ELF back ends and overrides what would tie them to a
// machine. The unknown architecture makes elf_choose_arch_mach accept any, and page sizes of 1
// impose no alignment.
constexpr elf_backend_hooks generic_hooks(bool is64) {
  elf_backend_hooks h = elf_common_backend_hooks(is64);
  h.architecture = KOV_ARCH_UNKNOWN;
  h.private_layout_id = ELF_LAYOUT_GENERIC;
  // elf_copy_file_private tests for this 0 to decide that the output takes the input's machine
  // code.
  h.machine_number = 0;
  h.max_page_size = h.min_page_size = h.common_page_size = h.relro_page_size = 1;
  h.rela_howto_lookup = is64 ? elf64_generic_rela_howto : elf32_generic_rela_howto;
  h.rel_howto_lookup = is64 ? elf64_generic_rel_howto : elf32_generic_rel_howto;
  h.option_bits = 0x01184038;
  return h;
}

}  // namespace

const elf_backend_hooks elf64_generic_hooks = generic_hooks(true);
const elf_backend_hooks elf32_generic_hooks = generic_hooks(false);

namespace {

// The generic ELF targets have no linker of their own: their files are linked by the generic final link.
constexpr kov_target_vector with_generic_final_link(kov_target_vector v) {
  v.final_link = kov_generic_link_finish;
  return v;
}

}  // namespace

// Each vector names its twin of the other byte order, and both share the hooks of their class.
// Only the twin's address is taken, so the two can refer to each other whichever is defined first.
const kov_target_vector kov_vec_elf64_little = with_generic_final_link(
    elf_make_target_vector("elf64-little", KOV_LITTLE_ENDIAN, true, 2, &kov_vec_elf64_big, &elf64_generic_hooks));
const kov_target_vector kov_vec_elf64_big = with_generic_final_link(
    elf_make_target_vector("elf64-big", KOV_BIG_ENDIAN, true, 2, &kov_vec_elf64_little, &elf64_generic_hooks));
const kov_target_vector kov_vec_elf32_little = with_generic_final_link(
    elf_make_target_vector("elf32-little", KOV_LITTLE_ENDIAN, false, 2, &kov_vec_elf32_big, &elf32_generic_hooks));
const kov_target_vector kov_vec_elf32_big = with_generic_final_link(
    elf_make_target_vector("elf32-big", KOV_BIG_ENDIAN, false, 2, &kov_vec_elf32_little, &elf32_generic_hooks));
