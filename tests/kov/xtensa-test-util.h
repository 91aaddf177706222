// Xtensa objects for the tests, made by the library's own ELF writer: code and data sections and property tables
// whose entries carry R_XTENSA_32 relocations against the section they describe.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kov/elf-write.h"
#include "kov/elf32-xtensa.h"
#include "kov/kov-target.h"
#include "kov/kov.h"

namespace xttest {

struct section_spec {
  std::string name;
  kov_section_flags flags;
  std::vector<uint8_t> contents;
  uint64_t vma = 0;
};

// A relocation of a table entry's address word (offset within the table) against a section's symbol, or, with a
// symbol name, against a local symbol of that name at `symbol_value` in the section.
struct reloc_spec {
  std::string table;
  uint64_t offset;
  std::string target;
  int64_t addend;
  kov_reloc_code code = KOV_RELOC_32;
  std::string symbol = "";
  uint64_t symbol_value = 0;
};

struct object_spec {
  const char* target = "elf32-xtensa-le";
  std::vector<section_spec> sections;
  std::vector<reloc_spec> relocs;
};

inline constexpr kov_section_flags CODE =
    KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS;
inline constexpr kov_section_flags DATA = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_DATA | KOV_SEC_HAS_CONTENTS;
inline constexpr kov_section_flags TABLE = KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS;

inline void put_word(std::vector<uint8_t>& bytes, uint32_t value, bool big_endian) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (big_endian ? 24 - 8 * i : 8 * i)));
}

// The bytes of ".xt.prop" entries (address, size, flags) or, without flags, of ".xt.insn" and ".xt.lit" ones.
inline std::vector<uint8_t> table_bytes(const std::vector<xtensa_property_entry>& entries, bool with_flags,
                                        bool big_endian = false) {
  std::vector<uint8_t> bytes;
  for (const xtensa_property_entry& e : entries) {
    put_word(bytes, static_cast<uint32_t>(e.address), big_endian);
    put_word(bytes, static_cast<uint32_t>(e.size), big_endian);
    if (with_flags) put_word(bytes, e.flags, big_endian);
  }
  return bytes;
}

// Writes the object; false (with the library's error set) when the writer refuses it.
inline bool write_object(const std::string& path, const object_spec& spec) {
  kov_file* out = kov_open_for_writing(path.c_str(), spec.target);
  if (out == nullptr) return false;
  bool ok = kov_assign_format(out, KOV_FORMAT_OBJECT) &&
            out->target->choose_arch_mach(out, KOV_ARCH_XTENSA, KOV_MACH_XTENSA);
  std::vector<kov_section*> sections;
  for (const section_spec& s : spec.sections) {
    if (!ok) break;
    kov_section_flags flags = s.flags;
    for (const reloc_spec& r : spec.relocs)
      if (r.table == s.name) flags |= KOV_SEC_RELOC;
    kov_section* section = kov_add_new_section_flags(out, s.name.c_str(), flags);
    ok = section != nullptr;
    if (!ok) break;
    section->size = s.contents.size();
    section->vma = section->lma = s.vma;
    sections.push_back(section);
  }
  auto find = [&](const std::string& name) -> kov_section* {
    for (size_t i = 0; i < sections.size(); ++i)
      if (spec.sections[i].name == name) return sections[i];
    return nullptr;
  };
  // Relocations name their section through its section symbol, which must then be written.
  std::vector<std::unique_ptr<kov_reloc_entry>> entries;
  std::vector<std::vector<kov_reloc_entry*>> lists(sections.size());
  std::deque<kov_symbol*> symbols;  // a relocation keeps the address of its symbol's slot
  for (const reloc_spec& r : spec.relocs) {
    if (!ok) break;
    kov_section* table = find(r.table);
    kov_section* target = find(r.target);
    const kov_howto* howto = out->target->howto_for_code(out, r.code);
    ok = table != nullptr && target != nullptr && howto != nullptr;
    if (!ok) break;
    kov_symbol** symbol = target->symbol_ptr;
    if (!r.symbol.empty()) {
      kov_symbol* named = out->target->new_symbol(out);
      ok = named != nullptr;
      if (!ok) break;
      named->name = r.symbol.c_str();
      named->value = r.symbol_value;
      named->flags = KOV_SYM_LOCAL;
      named->section = target;
      symbols.push_back(named);
      symbol = &symbols.back();
    } else {
      if ((target->symbol->flags & ELF_SYM_SECTION_IN_USE) == 0) symbols.push_back(target->symbol);
      target->symbol->flags |= ELF_SYM_SECTION_IN_USE;
    }
    entries.push_back(std::make_unique<kov_reloc_entry>(
        kov_reloc_entry{symbol, r.offset, static_cast<uint64_t>(r.addend), howto}));
    for (size_t i = 0; i < sections.size(); ++i)
      if (sections[i] == table) lists[i].push_back(entries.back().get());
  }
  for (size_t i = 0; ok && i < sections.size(); ++i)
    if (!lists[i].empty())
      out->target->store_relocs(out, sections[i], lists[i].data(), static_cast<unsigned>(lists[i].size()));
  std::vector<kov_symbol*> listed(symbols.begin(), symbols.end());
  listed.push_back(nullptr);
  ok = ok && kov_set_output_symbols(out, listed.data(), static_cast<uint32_t>(listed.size() - 1));
  for (size_t i = 0; ok && i < sections.size(); ++i)
    if (!spec.sections[i].contents.empty())
      ok = kov_write_section_contents(out, sections[i], spec.sections[i].contents.data(), 0,
                                      spec.sections[i].contents.size());
  if (!ok) {
    kov_close_without_writing(out);
    return false;
  }
  return kov_close_file(out);
}

}  // namespace xttest
