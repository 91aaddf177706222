// The PE part of the test link driver: duplicates dropped as inputs join, linker directives, the export directory,
// base relocations and the image header.
#include "tests/link/pe-link.h"

#include "kov/coff.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

namespace linkdrv::pe {

namespace {

// The functions that walk the inputs test this before they touch COFF data, so an input of another
// format, or one with no format data, is passed over and does not fail the link.
bool is_coff_input(const kov_file* f) { return coff_is_coff_file(f) && f->format_data != nullptr; }

// Little-endian store of the low 16 bits; higher bits of v are dropped. Nothing here grows the
// vector, so the caller sizes it first.
void put16(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (unsigned i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Case is ignored, so "/EXPORT:f" and "-export:f" name the same option. The lengths are compared
// first, which keeps the loop inside both texts. The casts matter because tolower is undefined for
// a negative char.
bool same_text(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The words of a directive text: blanks separate them, quotes group them.
std::vector<std::string> directive_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // `any` tells an empty quoted word from no word at all: a pair of quotes alone yields an empty
  // word, while a run of blanks yields nothing. Quotes may open in mid-word, so /export:"a b",data
  // is the single word /export:a b,data.
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  // The text need not end in a blank, so the last word is still pending here.
  if (any) words.push_back(word);
  return words;
}

}  // namespace

bool is_coff_output(const kov_file* output) { return output != nullptr && coff_is_coff_file(output); }

void drop_duplicates(kov_file* output, kov_link_info* info, kov_file* input) {
  if (!is_coff_input(input)) return;
  for (kov_section* s = input->first_section; s != nullptr; s = s->next)
    if (s->output_section == nullptr) output->target->link_once_check(input, s, info);
  // An associative COMDAT section (the unwind data of an inline function, say) goes with the section it names.
  coff_file_data* data = coff_data(input);
  // Without a symbol table the associations cannot be read; what link_once_check decided above
  // still stands.
  if (!coff_hooks(input)->read_symbol_table(input) || data->raw_symbols == nullptr) return;
  // Associations can chain, and a symbol may come before that of its parent. With C tied to B, B
  // tied to a dropped A, and the symbols in the order C, B, the first round drops B, the second C,
  // and the third finds nothing and stops. A dropped section gets an output section and is skipped
  // from then on, so the rounds end.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (uint32_t i = 0; i + 1 < data->raw_symbol_count; ++i) {
      const coff_raw_entry& r = data->raw_symbols[i];
      // Only a section symbol carries the COMDAT record: static, of type 0, in a numbered section,
      // with an auxiliary entry in the very next slot. The loop bound keeps that slot inside the
      // table.
      if (!r.is_symbol || r.symbol.storage_class != C_STAT || r.symbol.type != 0 || r.symbol.aux_count == 0 ||
          r.symbol.section_number <= 0 || data->raw_symbols[i + 1].is_symbol)
        continue;
      const auto& aux = data->raw_symbols[i + 1].aux.section;
      kov_section* s = coff_section_by_number(input, r.symbol.section_number);
      if (aux.selection != COMDAT_ASSOCIATIVE || s->owner != input || r.name == nullptr ||
          std::strcmp(r.name, s->name) != 0 || s->output_section != nullptr)
        continue;
      kov_section* parent = coff_section_by_number(input, aux.associated);
      // The parent must belong to this input and already sit in the absolute section, which is how
      // a dropped section is marked. A parent not yet placed leaves its child alone for this
      // round.
      if (parent->owner == input && parent->output_section != nullptr && kov_is_absolute_section(parent->output_section)) {
        s->output_section = &kov_absolute_section;
        dropped = true;
      }
    }
  }
}

directives read_directives(kov_file* input) {
  directives d;
  if (!is_coff_input(input)) return d;
  kov_section* s = kov_find_section_by_name(input, ".drectve");
  uint8_t* text = nullptr;
  // Directives are text the object holds: a section without contents in the file (one marked uninitialized data,
  // whatever size it claims) has none.
  if (s == nullptr || (s->flags & KOV_SEC_HAS_CONTENTS) == 0 || !kov_read_whole_section(input, s, &text) ||
      text == nullptr)
    return d;
  // The contents carry no terminator to rely on, so the section size sets the length. The string
  // is a copy, which lets the buffer be freed at once.
  std::string words(reinterpret_cast<const char*>(text), s->size);
  std::free(text);
  bool undecorate = input->target->leading_char != 0;
  for (const std::string& w : directive_words(words)) {
    if (w.size() < 2 || (w[0] != '/' && w[0] != '-')) continue;
    size_t colon = w.find(':');
    // The colon's index counts the leading '/' or '-', hence colon - 1 characters. In
    // "/export:add=impl,data" the colon is at 7, the option is the 6 letters "export" and the
    // value is "add=impl,data".
    std::string option = w.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    std::string value = colon == std::string::npos ? "" : w.substr(colon + 1);
    if (same_text(option, "defaultlib") && !value.empty()) {
      d.libraries.push_back(value);
    } else if (same_text(option, "export") && !value.empty()) {
      exported e;
      std::string spec = value.substr(0, value.find(','));
      // Each pass takes the text between one comma and the next; after the last comma the length
      // is oversized and substr cuts it at the end. Flags other than "data" are ignored.
      for (size_t at = value.find(','); at != std::string::npos; at = value.find(',', at + 1)) {
        std::string flag = value.substr(at + 1, value.find(',', at + 1) - at - 1);
        if (same_text(flag, "data")) e.data = true;
      }
      size_t equals = spec.find('=');
      // "add=impl" exports impl under the name add. With no '=', the name and the symbol are both
      // the whole spec.
      e.name = spec.substr(0, equals);
      e.symbol = equals == std::string::npos ? spec : spec.substr(equals + 1);
      // The DLL exports the name without the leading underscore that i386 symbol names carry.
      if (undecorate && !e.name.empty() && e.name[0] == '_') e.name.erase(0, 1);
      d.exports.push_back(e);
    }
  }
  return d;
}

// The roots borrow the character data of the strings in `exports`, so that vector must outlive
// them and stay unmodified while they are in use.
void add_collection_roots(const kov_file* output, const std::vector<exported>& exports,
                          std::vector<const char*>* roots) {
  // The old terminator has to go first, or a reader would stop there and miss the names added
  // behind it.
  if (!roots->empty() && roots->back() == nullptr) roots->pop_back();
  roots->push_back(output->target->leading_char != 0 ? "__tls_used" : "_tls_used");
  for (const exported& e : exports) roots->push_back(e.symbol.c_str());
  roots->push_back(nullptr);
}

uint64_t export_directory_size(const std::string& dll_name, const std::vector<exported>& exports) {
  uint64_t n = exports.size();
  uint64_t names = 0;
  for (const exported& e : exports) names += e.name.size() + 1;
  // The terms follow the order in which export_directory places the parts, and the two must change
  // together. For "a.dll" exporting only "f" this is 40 + 6 + 8 + 4 + 2 + 2 = 62 bytes.
  return 40 + dll_name.size() + 1 + 4 * (n + 1) + 4 * n + 2 * n + names;
}

// `rvas_by_export` runs parallel to `exports` in the caller's order, not in name order. An export
// beyond its end gets address 0.
std::vector<uint8_t> export_directory(const std::string& dll_name, std::vector<exported> exports,
                                      const std::vector<uint32_t>& rvas_by_export, uint32_t directory_rva) {
  // Addresses go with their names through the sort.
  std::vector<std::pair<exported, uint32_t>> sorted;
  for (size_t i = 0; i < exports.size(); ++i) sorted.emplace_back(exports[i], i < rvas_by_export.size() ? rvas_by_export[i] : 0);
  // The loader finds an export by binary search over the name table, so the names must ascend.
  // Equal names keep the caller's order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first.name < b.first.name; });
  uint64_t n = sorted.size();
  std::vector<uint8_t> b(export_directory_size(dll_name, exports), 0);
  uint64_t name_at = 40;
  uint64_t addresses = name_at + dll_name.size() + 1;
  uint64_t name_pointers = addresses + 4 * (n + 1);
  uint64_t ordinals = name_pointers + 4 * n;
  uint64_t strings = ordinals + 2 * n;
  put32(b, 12, directory_rva + name_at);
  put32(b, 16, 0);  // ordinal base
  // The address table has one slot more than there are names: ordinals start at 1 while the base
  // is 0, so slot 0 stays zero.
  put32(b, 20, n + 1);
  put32(b, 24, n);
  put32(b, 28, directory_rva + addresses);
  put32(b, 32, directory_rva + name_pointers);
  put32(b, 36, directory_rva + ordinals);
  std::memcpy(&b[name_at], dll_name.c_str(), dll_name.size() + 1);
  for (uint64_t i = 0; i < n; ++i) {
    put32(b, addresses + 4 * (i + 1), sorted[i].second);
    put32(b, name_pointers + 4 * i, directory_rva + strings);
    // The ordinal table holds indices into the address table, so i + 1 must match the slot the
    // address was written to above.
    put16(b, ordinals + 2 * i, i + 1);
    std::memcpy(&b[strings], sorted[i].first.name.c_str(), sorted[i].first.name.size() + 1);
    strings += sorted[i].first.name.size() + 1;
  }
  return b;
}

std::vector<base_place> base_relocation_places(kov_file* output, uint64_t image_base,
                                               const std::vector<kov_file*>& inputs) {
  std::vector<base_place> places;
  pe_file_data* pe = pe_data(output);
  for (kov_file* f : inputs) {
    if (!is_coff_input(f)) continue;
    coff_file_data* data = coff_data(f);
    if (!coff_hooks(f)->read_symbol_table(f)) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      kov_section* out = s->output_section;
      // Only sections that reach the image count; dropped and excluded ones have no address there
      // to adjust.
      if (out == nullptr || kov_is_absolute_section(out) || (s->flags & KOV_SEC_EXCLUDE) != 0 ||
          (s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0)
        continue;
      coff_internal_reloc* relocs = coff_load_internal_relocs(f, s, false, nullptr, false, nullptr);
      if (relocs == nullptr) continue;
      for (uint32_t k = 0; k < s->reloc_count; ++k) {
        const coff_internal_reloc& r = relocs[k];
        // The index comes from the object file and is used below to index both link_entries and
        // raw_symbols, so it is bounded first.
        if (r.symbol_index < 0 || static_cast<uint64_t>(r.symbol_index) >= data->raw_symbol_count) continue;
        const kov_howto* howto = coff_howto_row(f, r.type);
        if (howto == nullptr || pe->base_reloc_test == nullptr || !pe->base_reloc_test(howto)) continue;
        // As the relocate step decides: a target in a dropped section, or a local in the absolute section, is
        // not relocated at all.
        auto* e = data->link_entries != nullptr ? static_cast<kov_link_symbol_entry*>(data->link_entries[r.symbol_index])
                                                : nullptr;
        kov_section* target = nullptr;
        if (e != nullptr) {
          if (e->state == LINK_SYM_DEFINED || e->state == LINK_SYM_DEFINED_WEAK) target = e->u.defined.section;
          // An absolute value stays what it is wherever the image is loaded.
          if (target != nullptr && kov_is_absolute_section(target)) continue;
        } else {
          const coff_raw_entry& raw = data->raw_symbols[r.symbol_index];
          // An index can land on an auxiliary slot, which names no symbol.
          if (!raw.is_symbol) continue;
          target = coff_section_by_number(f, raw.symbol.section_number);
          if (kov_is_absolute_section(target)) continue;
        }
        if (target != nullptr && kov_is_discarded_section(target)) continue;
        // r.address includes the input section's own vma, so that is taken off before the output
        // position is added. With the output section at 0x140002000, an offset of 0x10, an address
        // of 8 in a section at vma 0 and a base of 0x140000000, the RVA is 0x2018.
        places.push_back({out->vma + s->output_offset + (r.address - s->vma) - image_base, kov_get_reloc_size(howto)});
      }
      // The relocations may be the array cached on the section, which the section still uses; only
      // a separate array is freed here.
      if (coff_extra(s) == nullptr || relocs != coff_extra(s)->relocs) std::free(relocs);
    }
  }
  std::sort(places.begin(), places.end());
  return places;
}

std::vector<uint8_t> base_relocation_blocks(std::vector<base_place> places) {
  constexpr unsigned HIGHLOW = 3, DIR64 = 10;
  std::sort(places.begin(), places.end());
  // The map keeps the pages ascending, and the sort above keeps the entries within each page
  // ascending.
  std::map<uint64_t, std::vector<uint16_t>> pages;
  for (const base_place& p : places) {
    if (p.size != 4 && p.size != 8) continue;
    // The type goes in the top 4 bits and the offset within the page in the low 12: an 8-byte
    // place at RVA 0x2018 becomes 0xa018 in page 0x2000, a 4-byte one 0x3018.
    pages[p.rva & ~uint64_t{0xfff}].push_back(static_cast<uint16_t>(((p.size == 8 ? DIR64 : HIGHLOW) << 12) | (p.rva & 0xfff)));
  }
  std::vector<uint8_t> out;
  for (auto& [page, entries] : pages) {
    // A block holds a whole number of 32-bit words: an odd entry count is padded with an entry that does nothing.
    if (entries.size() % 2 != 0) entries.push_back(0);
    size_t at = out.size();
    out.resize(at + 8 + 2 * entries.size());
    put32(out, at, page);
    // The block size counts its own 8-byte header and any padding entry, since the next block is
    // found by adding it. Three entries are padded to four, giving 16 bytes.
    put32(out, at + 4, 8 + 2 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) put16(out, at + 8 + 2 * i, entries[i]);
  }
  return out;
}

void fill_image_header(kov_file* output, const image_header& h) {
  constexpr uint16_t HIGH_ENTROPY_VA = 0x20, DYNAMIC_BASE = 0x40, NX_COMPAT = 0x100, TERMINAL_SERVER_AWARE = 0x8000;
  pe_file_data* pe = pe_data(output);
  pe_optional_header& o = pe->pe_header;
  // The size of the optional header tells PE32+ from PE32; the 64-bit settings below hang on it.
  bool pe32plus = coff_hooks(output)->optional_header_size == PE32PLUS_OPTIONAL_HEADER_SIZE;
  o.image_base = h.image_base;
  o.section_alignment = h.section_alignment;
  o.file_alignment = h.file_alignment;
  o.subsystem = h.subsystem;
  o.major_os_version = o.major_subsystem_version = 6;
  // These are the sizes an image has when no directive changes them; the directive tests expect
  // them for whatever a "-stack" or "-heap" leaves unsaid.
  o.size_of_stack_reserve = o.size_of_heap_reserve = 0x100000;
  o.size_of_stack_commit = o.size_of_heap_commit = 0x1000;
  o.dll_characteristics = NX_COMPAT | (pe32plus ? HIGH_ENTROPY_VA : 0);
  // Only an image with base relocations can be moved, so a fixed one must not offer a dynamic
  // base.
  if (!h.fixed) o.dll_characteristics |= DYNAMIC_BASE;
  if (!h.dll) o.dll_characteristics |= TERMINAL_SERVER_AWARE;
  pe->is_dll = h.dll ? 1 : 0;
  // A 64-bit image handles addresses above 2 GiB.
  if (pe32plus) pe->header_flags_read |= PE_F_LARGE_ADDRESS_AWARE;
  // A fixed image says it has no relocations; another keeps them (its ".reloc" says where).
  if (!h.fixed) pe->keep_reloc_flag = 1;
  pe->time_stamp_setting = 0;
}

}  // namespace linkdrv::pe
