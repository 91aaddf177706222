// What the link fuzz targets that go through the test link driver share: the library's handlers (an internal error
// or, with KOVFUZZ_HARD_ASSERT set, an assertion is a crash the input caused), the fuzzed inputs written to files
// (the driver opens its inputs by path), and the walk of a written output as a dumper walks it.
#pragma once

#include "kov/coff.h"
#include "kov/elf.h"
#include "kov/elf32-xtensa.h"
#include "kov/kov-target.h"
#include "kov/kov.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace linkfuzz {

inline bool env_flag(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

inline bool hard_asserts = false;
inline std::vector<std::string> seen_sites;
inline kov_error_handler_fn chained = nullptr;

// The library would end the process on an internal error with _exit, which the fuzzer does not see: it aborts.
// Other messages go on to the handler that was there (the driver's, which records them).
inline void error_handler(const char* format, va_list args) {
  if (std::strstr(format, "internal error") != nullptr) {
    std::fprintf(stderr, "kov internal error: %s\n", format);
    std::abort();
  }
  if (chained != nullptr) {
    va_list copy;
    va_copy(copy, args);
    chained(format, copy);
    va_end(copy);
  }
}

// A library assertion goes on, as the library does, unless KOVFUZZ_HARD_ASSERT makes it a crash; each site is
// logged the first time it fires.
inline void assert_handler(const char* format, const char* version, const char* file, int line) {
  if (hard_asserts) {
    std::fprintf(stderr, "kov assertion: ");
    std::fprintf(stderr, format, version, file, line);
    std::fprintf(stderr, "\n");
    std::abort();
  }
  const std::string site = std::string(file) + ":" + std::to_string(line);
  for (const std::string& s : seen_sites)
    if (s == site) return;
  seen_sites.push_back(site);
  std::fprintf(stderr, "kov assertion at %s (first in this process)\n", site.c_str());
}

// Puts the aborting handler in front of whatever handler is there now (the driver installs its own per link).
inline void install_error_handler() {
  kov_error_handler_fn previous = kov_replace_error_handler(error_handler);
  if (previous != error_handler) chained = previous;
}

inline void install() {
  hard_asserts = env_flag("KOVFUZZ_HARD_ASSERT");
  chained = nullptr;
  kov_replace_error_handler(error_handler);
  kov_replace_assert_handler(assert_handler);
}

inline bool write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// A file name of this process's own in the current directory.
inline std::string own_file(const char* prefix, const char* suffix) {
  return std::string(prefix) + "-" + std::to_string(static_cast<long>(getpid())) + suffix;
}

// The inputs of one run: the header's size bytes (little-endian, at `at`, `count` of them) give the first input's
// size, cut to what follows the header; a second input is the rest, when asked for and big enough to be a file.
struct inputs {
  const uint8_t* first = nullptr;
  size_t first_size = 0;
  const uint8_t* second = nullptr;
  size_t second_size = 0;
};

inline inputs cut_inputs(const uint8_t* data, size_t size, size_t at, size_t header, bool want_second,
                         size_t smallest) {
  inputs in;
  size_t first = 0;
  for (size_t i = 0; i < 3; ++i) first |= static_cast<size_t>(data[at + i]) << (8 * i);
  const size_t rest = size - header;
  if (first > rest) first = rest;
  in.first = data + header;
  in.first_size = first;
  if (want_second && rest - first >= smallest) {
    in.second = data + header + first;
    in.second_size = rest - first;
  }
  return in;
}

// The output read back and walked as a dumper walks it: its private header print, every section's contents, both
// symbol tables with their printing and version texts, the synthetic PLT symbols, every section's relocations and
// the dynamic ones, the nearest source line in the first code sections and, for Xtensa, their property tables.
inline void walk_output(const char* path, FILE* sink) {
  kov_file* file = kov_open_for_reading(path, nullptr);
  if (file == nullptr) return;
  if (!kov_recognize_format(file, KOV_FORMAT_OBJECT)) {
    kov_close_file(file);
    return;
  }
  const kov_target_vector* t = file->target;
  t->print_private(file, sink);
  if (coff_is_coff_file(file) && file->format_data != nullptr && coff_data(file)->is_pe != 0 &&
      std::strncmp(t->name, "pei-", 4) == 0)
    pe_dump_debug_directory(file, sink);
  std::vector<uint8_t> buffer;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    if (s->size != 0 && s->size <= (1u << 22)) {
      buffer.resize(s->size);
      kov_read_section_contents(file, s, buffer.data(), 0, s->size);
    }
  // The tables live as long as the file: the relocation and line readers keep pointers into them.
  auto read_table = [&](bool dynamic, int64_t* count) -> kov_symbol** {
    *count = 0;
    const int64_t bound = dynamic ? t->dynamic_symbol_table_bound(file) : t->symbol_table_bound(file);
    if (bound <= 0 || bound > (int64_t{1} << 24)) return nullptr;
    auto** table = static_cast<kov_symbol**>(kov_pool_zalloc(file, static_cast<uint64_t>(bound) + sizeof(void*)));
    if (table == nullptr) return nullptr;
    const int64_t n = dynamic ? t->read_dynamic_symbols(file, table) : t->read_symbol_table(file, table);
    if (n < 0) return nullptr;
    *count = n;
    return table;
  };
  int64_t symbol_count = 0, dynamic_count = 0;
  kov_symbol** symbols = read_table(false, &symbol_count);
  kov_symbol** dynamic = read_table(true, &dynamic_count);
  for (int64_t i = 0; i < symbol_count && i < 512; ++i) t->print_symbol_info(file, sink, symbols[i], KOV_PRINT_SYMBOL_ALL);
  for (int64_t i = 0; i < dynamic_count && i < 512; ++i) {
    t->print_symbol_info(file, sink, dynamic[i], KOV_PRINT_SYMBOL_ALL);
    bool hidden = false;
    (void)t->symbol_version_text(file, dynamic[i], false, &hidden);
  }
  kov_symbol* synthetic = nullptr;
  kov_symbol* none[1] = {nullptr};
  const int64_t made = t->make_synthetic_symbols(file, symbol_count, symbols != nullptr ? symbols : none,
                                                 dynamic_count, dynamic != nullptr ? dynamic : none, &synthetic);
  for (int64_t i = 0; i < made && i < 64; ++i) t->print_symbol_info(file, sink, &synthetic[i], KOV_PRINT_SYMBOL_NAME);
  std::free(synthetic);
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    const int64_t bound = kov_section_reloc_bound(file, s);
    if (bound > 0 && bound <= (int64_t{1} << 22)) {
      std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(void*) + 1);
      kov_read_section_relocs(file, s, relocs.data(), symbols);
    }
  }
  const int64_t dynamic_bound = t->dynamic_reloc_table_bound(file);
  if (dynamic_bound > 0 && dynamic_bound <= (int64_t{1} << 22)) {
    std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(dynamic_bound) / sizeof(void*) + 1);
    const int64_t n = t->read_dynamic_relocs(file, relocs.data(), dynamic);
    // Every dynamic relocation read has its howto.
    for (int64_t i = 0; i < n; ++i)
      if (relocs[static_cast<size_t>(i)] == nullptr || relocs[static_cast<size_t>(i)]->howto == nullptr) std::abort();
  }
  int lookups = 0;
  const bool xtensa = elf_is_elf_file(file) && kov_file_arch(file) == KOV_ARCH_XTENSA;
  for (kov_section* s = file->first_section; s != nullptr && lookups < 8; s = s->next) {
    if ((s->flags & KOV_SEC_CODE) == 0) continue;
    ++lookups;
    const char *name = nullptr, *function = nullptr;
    unsigned line = 0, discriminator = 0;
    kov_nearest_source_line(file, symbols, s, 0, &name, &function, &line, &discriminator);
    if (xtensa) {
      xtensa_property_entry* table = nullptr;
      (void)xtensa_read_property_entries(file, s, &table, XTENSA_PROP_SECTION_NAME, false);
      std::free(table);
    }
  }
  kov_close_file(file);
}

}  // namespace linkfuzz
