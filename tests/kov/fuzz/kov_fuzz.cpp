// Fuzz target: any bytes opened as a file, detected as object, archive and core, their sections, symbols (printed and
// demangled, with the synthetic @plt symbols), private headers, relocations, source lines and members walked, their
// symbols entered into a link table (archive members pulled through the map), ELF objects copied through the copy
// slots and written, COFF objects and PE images written back and read again with their resource trees rewritten,
// their loadable sections written in each text format and read back, and the members of an archive written into a new
// archive in memory and read back.
#include "tests/kov/fuzz/fuzz-common.h"
#include "kov/coff.h"
#include "kov/elf.h"
#include "tests/kov/coff-copy.h"
#include "support/demangle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using kovfuzz::input;

// A small format of the fuzzer's own, so that section reading and decompression are reached even without the
// object formats: "KFZ" and a count, then entries of name byte, flags, offset and size (2 bytes each).
kov_probe_cleanup_fn probe_fuzz_format(kov_file* file) {
  uint8_t head[4];
  if (kov_io_read(head, 4, file) != 4 || std::memcmp(head, "KFZ", 3) != 0) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  for (unsigned i = 0; i < head[3] && i < 16; ++i) {
    uint8_t e[7];
    if (kov_io_read(e, 7, file) != 7) break;
    char* name = static_cast<char*>(kov_pool_alloc(file, 12));
    if (name == nullptr) return nullptr;
    std::memcpy(name, e[0] & 1 ? ".debug_info" : ".zdebug_str", 12);
    kov_section* s = kov_add_section_anyhow_flags(file, name, kov_load_le16(e + 1) | KOV_SEC_HAS_CONTENTS);
    if (s == nullptr) return nullptr;
    s->file_pos = static_cast<int64_t>(kov_load_le16(e + 3));
    s->size = kov_load_le16(e + 5);
  }
  return kov_no_cleanup;
}

const kov_target_vector fuzz_vector = [] {
  kov_target_vector v = kov_generic_vector("fuzz-format", KOV_FLAVOUR_UNKNOWN, KOV_LITTLE_ENDIAN, KOV_LITTLE_ENDIAN);
  v.match_priority = 1;
  v.probe_object = probe_fuzz_format;
  return v;
}();

std::vector<const kov_target_vector*> object_list;
// For archives: the same vectors, each reading archives with the generic archive routines.
std::vector<kov_target_vector> archive_vectors;
std::vector<const kov_target_vector*> archive_list;

const kov_link_callbacks accepting_callbacks = kovfuzz::accepting_callbacks();

// The text formats the objects found are written in and read back.
std::vector<const kov_target_vector*> text_formats;

// Enters the file's symbols into the generic link table of an empty output; for an archive, the names of its
// map are referenced first so that the map search pulls members (and their references pull more).
void link_file(kov_file* file) {
  kov_file* output = kov_create_empty_file("fuzz-output", nullptr);
  if (output == nullptr) return;
  output->target = file->target;
  kov_link_info info{};
  info.callbacks = &accepting_callbacks;
  info.output_file = output;
  info.hash = kov_create_generic_link_table(output);
  if (info.hash != nullptr) {
    if (file->format == KOV_FORMAT_ARCHIVE) kovfuzz::reference_map_names(&info, output, file);
    kov_link_add_file_symbols_generic(file, &info);
    info.hash->free_table(output);
  }
  kov_close_file(output);
}

void walk_sections(kov_file* file) {
  std::vector<uint8_t> buffer;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->size != 0 && s->size <= (1u << 20)) {
      buffer.resize(s->size);
      kov_read_section_contents(file, s, buffer.data(), 0, s->size);
    }
    if (std::strstr(s->name, "debug") != nullptr && kov_section_is_compressed(file, s) &&
        kov_init_section_decompress_status(file, s)) {
      uint8_t* contents = nullptr;
      if (s->size <= (1u << 24) && kov_get_full_section_contents(file, s, &contents)) std::free(contents);
    }
  }
}

// Where the symbol printer writes: nowhere, only what it reads matters.
std::FILE* null_stream = nullptr;

// The long print and the version text of a symbol read the format's own record behind it (none for synthetic ones).
// The name is demangled as a listing would show it.
void print_symbol(kov_file* file, kov_symbol* symbol) {
  (void)kov_symbol_class_letter(symbol);
  bool hidden = false;
  (void)file->target->symbol_version_text(file, symbol, true, &hidden);
  if (null_stream != nullptr) file->target->print_symbol_info(file, null_stream, symbol, KOV_PRINT_SYMBOL_ALL);
  if (symbol->name != nullptr)
    std::free(kov_demangle_symbol(file, symbol->name, DEMANGLE_STYLE_AUTO | DEMANGLE_WITH_PARAMETERS));
}

// The private headers as a dump prints them; for a PE image also its debug directory.
void print_private(kov_file* file) {
  if (null_stream == nullptr) return;
  file->target->print_private(file, null_stream);
  if (coff_is_coff_file(file) && file->format_data != nullptr && coff_data(file)->is_pe != 0 &&
      std::strncmp(file->target->name, "pei-", 4) == 0)
    pe_dump_debug_directory(file, null_stream);
}

// Reads a symbol table through the given bound and read slots; an empty list when there is none.
std::vector<kov_symbol*> read_symbols(kov_file* file, int64_t bound, int64_t (*read)(kov_file*, kov_symbol**)) {
  if (bound <= 0 || bound > (1 << 24)) return {};
  std::vector<kov_symbol*> symbols(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1);
  int64_t count = read(file, symbols.data());
  symbols.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return symbols;
}

// The symbol table, the dynamic symbols and the synthetic symbols made from both (the @plt entries), each printed.
void walk_symbols(kov_file* file) {
  std::vector<kov_symbol*> symbols = read_symbols(file, file->target->symbol_table_bound(file),
                                                  file->target->read_symbol_table);
  std::vector<kov_symbol*> dynamic = read_symbols(file, file->target->dynamic_symbol_table_bound(file),
                                                  file->target->read_dynamic_symbols);
  for (kov_symbol* s : symbols)
    if (s != nullptr) print_symbol(file, s);
  for (kov_symbol* s : dynamic)
    if (s != nullptr) print_symbol(file, s);
  symbols.push_back(nullptr);
  dynamic.push_back(nullptr);
  kov_symbol* synthetic = nullptr;
  int64_t made = file->target->make_synthetic_symbols(file, static_cast<int64_t>(symbols.size() - 1), symbols.data(),
                                                      static_cast<int64_t>(dynamic.size() - 1), dynamic.data(),
                                                      &synthetic);
  for (int64_t i = 0; i < made; ++i) print_symbol(file, &synthetic[i]);
  std::free(synthetic);
}

// Source lines of the first code addresses, with their inlined callers. The debugging state keeps the symbol array,
// so it lives in the file's pool, as long as the file.
void walk_lines(kov_file* file) {
  int64_t bound = kov_symbol_table_bound(file);
  kov_symbol** symbols = nullptr;
  if (bound > 0 && bound <= (1 << 24)) {
    symbols = static_cast<kov_symbol**>(kov_pool_alloc(file, static_cast<uint64_t>(bound)));
    if (symbols != nullptr && kov_read_symbol_table(file, symbols) < 0) symbols = nullptr;
  }
  int lookups = 0;
  for (kov_section* s = file->first_section; s != nullptr && lookups < 64; s = s->next) {
    if ((s->flags & KOV_SEC_CODE) == 0) continue;
    for (uint64_t offset = 0; offset < s->size && lookups < 64; offset += 4, ++lookups) {
      const char* source = nullptr;
      const char* function = nullptr;
      unsigned line = 0, discriminator = 0;
      if (!kov_nearest_source_line(file, symbols, s, offset, &source, &function, &line, &discriminator)) continue;
      for (int depth = 0; depth < 64 && file->target->inlined_caller(file, &source, &function, &line); ++depth) {
      }
    }
  }
  // Each section's relocations against the symbols, and a source-line question at its start.
  int sections = 0;
  for (kov_section* s = file->first_section; s != nullptr && sections < 64; s = s->next, ++sections) {
    int64_t room = file->target->reloc_table_bound(file, s);
    if (room > 0 && room <= (1 << 20)) {
      std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(room) / sizeof(kov_reloc_entry*) + 1);
      file->target->read_relocs(file, s, relocs.data(), symbols);
    }
    const char *name = nullptr, *function = nullptr;
    unsigned line = 0;
    file->target->nearest_source_line(file, symbols, s, s->size / 2, &name, &function,
                                      &line, nullptr);
  }
}

// Copies an ELF object into a file in memory through the copy slots, as a copying tool would, and writes it: the
// writer lays out and writes what a fuzzed input's private data and headers say.
// The output of a copy is as large as the input's addresses, alignments and segment alignments say: inputs whose
// copy would not fit a few megabytes of memory are left out, so that a run measures the code and not the allocator.
bool small_enough_to_copy(kov_file* file) {
  constexpr uint64_t LIMIT = uint64_t{1} << 24;
  if (file->target->flavour != KOV_FLAVOUR_ELF || file->section_count > 256) return false;
  uint64_t total = 0, low = UINT64_MAX, high = 0;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    total += s->size;
    if (s->size > LIMIT || s->alignment_power > 24) return false;
    if ((s->flags & KOV_SEC_ALLOC) == 0) continue;
    for (uint64_t a : {s->vma, s->lma}) {
      low = a < low ? a : low;
      high = a + s->size > high ? a + s->size : high;
    }
  }
  if (total > LIMIT || (high > low && high - low > LIMIT)) return false;
  int64_t bound = elf_program_header_bound(file);
  if (bound < 0 || bound > (1 << 20)) return false;
  std::vector<elf_segment_header> headers(static_cast<size_t>(bound) / sizeof(elf_segment_header));
  if (elf_get_program_headers(file, headers.data()) < 0) return false;
  for (const elf_segment_header& p : headers)
    if (p.p_align > LIMIT) return false;
  return true;
}

void copy_elf(kov_file* file) {
  if (!small_enough_to_copy(file)) return;
  kov_file* out = kov_create_empty_file("fuzz-copy", file);
  if (out == nullptr) return;
  if (!kov_make_in_memory_writable(out)) {
    kov_close_without_writing(out);
    return;
  }
  std::vector<kov_symbol*> symbols(1);
  int64_t bound = file->target->symbol_table_bound(file);
  if (bound > 0 && bound <= (1 << 20)) {
    symbols.resize(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1);
    int64_t n = file->target->read_symbol_table(file, symbols.data());
    symbols.resize(n > 0 ? static_cast<size_t>(n) + 1 : 1);
  }
  bool ok = true;
  for (kov_section* s = file->first_section; s != nullptr && ok; s = s->next) {
    kov_section* o = kov_add_section_anyhow_flags(out, s->name, s->flags);
    if (o == nullptr) {
      ok = false;
      break;
    }
    o->size = s->size;
    o->vma = s->vma;
    o->lma = s->lma;
    o->alignment_power = s->alignment_power < 32 ? s->alignment_power : 0;
    s->output_section = o;
    s->output_offset = 0;
    ok = file->target->copy_section_private(file, s, out, o);
  }
  ok = ok && file->target->copy_header_private(file, out);
  uint32_t count = static_cast<uint32_t>(symbols.size() - 1);
  for (uint32_t i = 0; ok && i < count; ++i) file->target->copy_symbol_private(file, symbols[i], out, symbols[i]);
  std::vector<std::vector<kov_reloc_entry*>> relocs;
  for (kov_section* s = file->first_section; ok && s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_RELOC) == 0) continue;
    int64_t rb = kov_section_reloc_bound(file, s);
    if (rb <= 0 || rb > (1 << 20)) {
      s->output_section->flags &= ~KOV_SEC_RELOC;
      continue;
    }
    std::vector<kov_reloc_entry*>& list = relocs.emplace_back(static_cast<size_t>(rb) / sizeof(void*) + 1);
    int64_t n = kov_read_section_relocs(file, s, list.data(), symbols.data());
    if (n <= 0) {
      s->output_section->flags &= ~KOV_SEC_RELOC;
      continue;
    }
    out->target->store_relocs(out, s->output_section, list.data(), static_cast<unsigned>(n));
  }
  ok = ok && kov_set_output_symbols(out, count != 0 ? symbols.data() : nullptr, count);
  std::vector<uint8_t> buffer;
  for (kov_section* s = file->first_section; ok && s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || (s->flags & KOV_SEC_GROUP) != 0 || s->size == 0) continue;
    buffer.assign(s->size, 0);
    kov_read_section_contents(file, s, buffer.data(), 0, s->size);
    ok = kov_write_section_contents(out, s->output_section, buffer.data(), 0, s->size);
  }
  if (ok) file->target->copy_file_private(file, out);
  // A file that cannot be finished stays open: it is then closed without writing.
  if (!ok || !kov_close_file(out)) kov_close_without_writing(out);
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) s->output_section = nullptr;
}

// A COFF object or PE image whose copy stays within a few megabytes: the layout of a copy grows with the sections'
// sizes, alignments and, for images, the file alignment that pages the raw data.
bool small_enough_to_write_back(kov_file* file) {
  constexpr uint64_t LIMIT = uint64_t{1} << 22;
  if (!coff_is_coff_file(file) || file->format_data == nullptr || file->section_count > 256) return false;
  uint64_t total = 0, relocs = 0;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->size > LIMIT || s->alignment_power > 16) return false;
    total += s->size;
    relocs += s->reloc_count;
  }
  if (total > LIMIT || relocs > (1u << 16) || file->symbol_count > (1u << 16)) return false;
  return coff_data(file)->is_pe == 0 || pe_data(file)->pe_header.file_alignment <= (1u << 16);
}

// The resource tree of an image parsed and written again in the library's own layout.
void rewrite_resources(kov_file* file) {
  kov_section* s = kov_find_section_by_name(file, ".rsrc");
  if (s == nullptr || s->size == 0 || s->size > (1u << 20) || coff_data(file)->is_pe == 0) return;
  std::vector<uint8_t> image(s->size);
  if (!kov_read_section_contents(file, s, image.data(), 0, s->size)) return;
  uint8_t* tree = nullptr;
  uint64_t size = 0;
  uint64_t rva = s->vma - pe_data(file)->pe_header.image_base;
  if (pe_rsrc_rewrite(file, image.data(), image.size(), rva, rva, &tree, &size)) std::free(tree);
}

// Copies a COFF object or PE image into memory through the library's writer, as a copying tool would, and reads
// the copy back: the writer lays out and writes whatever a fuzzed input's sections, symbols and relocations say.
void write_back_coff(kov_file* file) {
  if (!coff_is_coff_file(file) || file->format_data == nullptr) return;
  rewrite_resources(file);
  if (!small_enough_to_write_back(file)) return;
  cofftest::copy_state c;
  c.in = file;
  c.out = kov_create_empty_file("fuzz-coff-copy", file);
  if (c.out == nullptr) return;
  if (!kov_make_in_memory_writable(c.out)) {
    kov_close_without_writing(c.out);
    return;
  }
  bool copied = cofftest::copy(c);
  // A copy that cannot be finished stays open: it is then closed without writing.
  if (copied && kov_reopen_in_memory_for_reading(c.out) && kov_recognize_format(c.out, KOV_FORMAT_OBJECT)) {
    walk_sections(c.out);
    walk_symbols(c.out);
  }
  kov_close_without_writing(c.out);
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) s->output_section = nullptr;
}

// The loadable sections of a file written in a text format to memory and read back, so that the writers meet
// any address and size the readers let through.
void write_as_text(kov_file* file, const kov_target_vector* text_format) {
  kov_file* out = kov_create_empty_file("fuzz-text", nullptr);
  if (out == nullptr) return;
  out->target = text_format;
  if (!text_format->start_object(out) || !kov_make_in_memory_writable(out)) {
    kov_close_without_writing(out);
    return;
  }
  // In-memory files grow in small steps: the texts are kept small.
  constexpr kov_section_flags loadable = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS;
  constexpr uint64_t max_bytes = 1u << 13;
  std::vector<std::pair<kov_section*, kov_section*>> copies;
  uint64_t total = 0;
  for (kov_section* s = file->first_section; s != nullptr && copies.size() < 8; s = s->next) {
    if ((s->flags & loadable) != loadable || s->size == 0 || s->size > max_bytes - total) continue;
    total += s->size;
    kov_section* t = kov_add_section_anyhow_flags(out, s->name, loadable);
    if (t == nullptr) break;
    t->vma = s->vma;
    t->lma = s->lma;
    t->size = s->size;
    copies.emplace_back(s, t);
  }
  std::vector<uint8_t> buffer;
  for (auto [from, to] : copies) {
    buffer.resize(from->size);
    if (kov_read_section_contents(file, from, buffer.data(), 0, from->size))
      kov_write_section_contents(out, to, buffer.data(), 0, from->size);
  }
  kov_store_start_address(out, file->start_address);
  if (kov_reopen_in_memory_for_reading(out) && out->format == KOV_FORMAT_OBJECT) walk_sections(out);
  kov_close_without_writing(out);
}

void walk_object(kov_file* file) {
  if (!kov_recognize_format(file, KOV_FORMAT_OBJECT)) return;
  walk_sections(file);
  walk_symbols(file);
  print_private(file);
  walk_lines(file);
  link_file(file);
  copy_elf(file);
  write_back_coff(file);
  for (const kov_target_vector* text_format : text_formats) write_as_text(file, text_format);
}

// A core file: its sections (the register and note pseudo-sections among them), what it says of the process, and
// its private headers.
void walk_core(kov_file* file) {
  if (!kov_recognize_format(file, KOV_FORMAT_CORE)) return;
  walk_sections(file);
  (void)kov_core_command(file);
  (void)kov_core_signal(file);
  (void)kov_core_process_id(file);
  print_private(file);
}

void walk_archive(kov_file* file);

// The same vectors writing archives the BSD way: a BSD symbol map and BSD 4.4 names at the start of member data.
std::vector<kov_target_vector> bsd_archive_vectors;

const kov_target_vector* bsd_variant(const kov_target_vector* v) {
  for (size_t i = 0; i < archive_vectors.size(); ++i)
    if (&archive_vectors[i] == v) return &bsd_archive_vectors[i];
  return nullptr;
}

// The first members of an archive written into a new archive of the vector, in memory, with a symbol map built from
// the members' symbols and their names in headers and name tables; the result is read back and walked. The members
// keep their headers from the archive read, so that no member is looked for on disk.
void rewrite_archive(kov_file* archive, const kov_target_vector* vector, const std::vector<kov_file*>& members) {
  if (members.empty() || archive->thin_archive || vector == nullptr) return;
  kov_file* out = kov_create_empty_file("fuzz-archive.a", nullptr);
  if (out == nullptr) return;
  out->format = KOV_FORMAT_UNKNOWN;
  out->target = vector;
  out->flags |= KOV_FILE_DETERMINISTIC_OUTPUT;
  out->has_armap = true;
  if (!kov_make_in_memory_writable(out) || !kov_assign_format(out, KOV_FORMAT_ARCHIVE)) {
    kov_close_without_writing(out);
    return;
  }
  for (size_t i = 0; i + 1 < members.size(); ++i) members[i]->next_member = members[i + 1];
  members.back()->next_member = nullptr;
  kov_archive_set_first_member(out, members.front());
  bool written = kov_reopen_in_memory_for_reading(out);
  for (kov_file* m : members) m->next_member = nullptr;
  if (written) walk_archive(out);
  kov_close_without_writing(out);
}

// The members of an archive (and, for a written archive, nothing more), the members its map names, and a link of
// its map's names.
void walk_archive(kov_file* file) {
  if (!kov_recognize_format(file, KOV_FORMAT_ARCHIVE)) return;
  std::vector<kov_file*> members;
  for (kov_file* m = kov_archive_next_member(file, nullptr); m != nullptr && members.size() < 64;
       m = kov_archive_next_member(file, m)) {
    members.push_back(m);
    walk_object(m);
  }
  const kov_ar_map_entry* entry = nullptr;
  int entries = 0;
  for (uint32_t i = kov_archive_next_map_entry(file, KOV_AR_MAP_END, &entry); i != KOV_AR_MAP_END && entries < 64;
       i = kov_archive_next_map_entry(file, i, &entry), ++entries)
    kov_archive_member_at_offset(file, entry->position);
  link_file(file);
  if (std::strcmp(file->name, "fuzz-archive.a") != 0) {
    // Writing drops the members' cached data: they are written once, the BSD way for archives of odd size.
    if (members.size() > 16) members.resize(16);
    bool bsd = (kov_io_file_size(file) & 1) != 0;
    rewrite_archive(file, bsd ? bsd_variant(file->target) : file->target, members);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("ZULTARGET");
  null_stream = std::fopen("/dev/null", "w");
  for (const kov_target_vector* v : kov_target_list()) object_list.push_back(v);
  // Not "binary": its file spans the whole address range of the sections.
  for (const char* name : {"ihex", "srec", "symbolsrec", "tekhex", "verilog"})
    if (const kov_target_vector* v = kov_lookup_target_name(name); v != nullptr) text_formats.push_back(v);
  object_list.push_back(&fuzz_vector);
  archive_vectors.reserve(object_list.size());
  for (const kov_target_vector* v : object_list) archive_vectors.push_back(kovfuzz::with_generic_archive_and_link(*v));
  for (const kov_target_vector& v : archive_vectors) archive_list.push_back(&v);
  bsd_archive_vectors = archive_vectors;
  for (kov_target_vector& v : bsd_archive_vectors) {
    v.write_archive_map = kov_archive_write_bsd_map;
    v.build_long_name_table = kov_archive_build_long_names_bsd44;
    v.write_member_header = kov_archive_write_bsd44_member_header;
    v.truncate_member_name = kov_bsd_truncate_arname;
  }
  // An internal error ends the process quietly; for the fuzzer it is a crash that the input caused.
  kov_replace_error_handler([](const char* format, va_list) {
    if (std::strstr(format, "internal error") != nullptr) std::abort();
  });
  // So is an assertion: damaged input must get a reported error before the library's own checks fail.
  kov_replace_assert_handler([](const char*, const char*, const char* file, int line) {
    std::fprintf(stderr, "assertion %s:%d\n", file, line);
    std::abort();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  input in{data, size};
  for (kov_file_format format : {KOV_FORMAT_OBJECT, KOV_FORMAT_ARCHIVE, KOV_FORMAT_CORE}) {
    kov_install_target_list(format == KOV_FORMAT_ARCHIVE ? archive_list : object_list);
    kov_file* file = kovfuzz::open_bytes(&in);
    if (file == nullptr) return 0;
    switch (format) {
      case KOV_FORMAT_OBJECT: walk_object(file); break;
      case KOV_FORMAT_ARCHIVE: walk_archive(file); break;
      default: walk_core(file); break;
    }
    kov_close_file(file);
  }
  return 0;
}
