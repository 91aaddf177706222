// Prints what the object-file library reads from a COFF object, PE image or import library as JSON, for
// comparison with llvm-readobj, llvm-objdump and pefile; with --private, the file's private headers as the library
// dumps them.
// Usage: kov_coff_dump [--target NAME] [--private] file
#include "kov/coff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string quoted(const char* s) {
  std::string out = "\"";
  for (const char* p = s != nullptr ? s : ""; *p != 0; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\"0x%llx\"", static_cast<unsigned long long>(v));
  return buf;
}

// Bytes of the image at a virtual address, through the library's section reads; false outside the sections.
bool read_image(kov_file* f, uint64_t address, void* buffer, uint64_t count) {
  kov_section* s = pe_section_holding(f, address);
  if (s == nullptr || count > s->vma + s->size - address) return false;
  return kov_read_section_contents(f, s, buffer, address - s->vma, count);
}

std::string read_name(kov_file* f, uint64_t address) {
  std::string name;
  char c;
  while (name.size() < 256 && read_image(f, address + name.size(), &c, 1) && c != 0) name += c;
  return name;
}

// The import directory: per DLL its name and the names (or ordinals) of its lookup table.
void dump_imports(kov_file* f, const pe_optional_header& h) {
  std::printf(",\n \"imports\": [");
  bool wide = h.magic == 0x20b;
  uint64_t base = h.image_base;
  for (uint64_t d = h.data_directory[1].virtual_address, n = 0; d != 0 && n < 64; d += 20, ++n) {
    uint8_t descriptor[20];
    if (!read_image(f, base + d, descriptor, sizeof descriptor)) break;
    uint32_t lookup = static_cast<uint32_t>(kov_load_le32(descriptor)), name = static_cast<uint32_t>(kov_load_le32(descriptor + 12));
    if (lookup == 0 && name == 0) break;
    std::printf("%s{\"dll\": %s, \"symbols\": [", n == 0 ? "" : ", ", quoted(read_name(f, base + name).c_str()).c_str());
    for (unsigned i = 0; i < 1024; ++i) {
      uint8_t entry[8] = {};
      if (!read_image(f, base + lookup + i * (wide ? 8u : 4u), entry, wide ? 8 : 4)) break;
      uint64_t value = wide ? kov_load_le64(entry) : kov_load_le32(entry);
      if (value == 0) break;
      bool ordinal = wide ? (value >> 63) != 0 : (value >> 31) != 0;
      if (ordinal) std::printf("%s\"#%u\"", i == 0 ? "" : ", ", static_cast<unsigned>(value & 0xffff));
      else std::printf("%s%s", i == 0 ? "" : ", ", quoted(read_name(f, base + (value & 0x7fffffff) + 2).c_str()).c_str());
    }
    std::printf("]}");
  }
  std::printf("]");
}

void dump_pe_header(kov_file* f) {
  const pe_optional_header& h = pe_data(f)->pe_header;
  std::printf(",\n \"pe\": {\"magic\": %s, \"image_base\": %s, \"entry\": %s, \"section_alignment\": %s, "
              "\"file_alignment\": %s, \"size_of_image\": %s, \"size_of_headers\": %s, \"subsystem\": %u, "
              "\"dll_characteristics\": %s, \"stack_reserve\": %s, \"stack_commit\": %s, \"heap_reserve\": %s, "
              "\"heap_commit\": %s, \"size_of_code\": %s, \"base_of_code\": %s, \"checksum\": %s, "
              "\"header_flags\": %s, \"is_dll\": %u, \"directories\": [",
              hex(h.magic).c_str(), hex(h.image_base).c_str(), hex(h.address_of_entry_point).c_str(),
              hex(h.section_alignment).c_str(), hex(h.file_alignment).c_str(), hex(h.size_of_image).c_str(),
              hex(h.size_of_headers).c_str(), h.subsystem, hex(h.dll_characteristics).c_str(),
              hex(h.size_of_stack_reserve).c_str(), hex(h.size_of_stack_commit).c_str(),
              hex(h.size_of_heap_reserve).c_str(), hex(h.size_of_heap_commit).c_str(), hex(h.size_of_code).c_str(),
              hex(h.base_of_code).c_str(), hex(h.checksum).c_str(), hex(pe_data(f)->header_flags_read).c_str(),
              pe_data(f)->is_dll);
  for (unsigned i = 0; i < PE_DATA_DIRECTORY_COUNT; ++i)
    std::printf("%s[%s, %s]", i == 0 ? "" : ", ", hex(h.data_directory[i].virtual_address).c_str(),
                hex(h.data_directory[i].size).c_str());
  std::printf("]}");
  if (std::strncmp(f->target->name, "pei-", 4) == 0 && f->first_section != nullptr &&
      (f->flags & KOV_FILE_IN_MEMORY) == 0)
    dump_imports(f, h);
  // The debug directory's entries, read from the section that holds them.
  std::printf(",\n \"debug\": [");
  const pe_data_directory& d = h.data_directory[6];
  kov_section* s = d.size != 0 ? pe_section_holding(f, h.image_base + d.virtual_address) : nullptr;
  uint8_t* contents = nullptr;
  if (s != nullptr && kov_read_whole_section(f, s, &contents)) {
    uint64_t start = h.image_base + d.virtual_address - s->vma;
    for (uint64_t i = 0; i < d.size / PE_DEBUG_ENTRY_SIZE && start + (i + 1) * PE_DEBUG_ENTRY_SIZE <= s->size; ++i) {
      pe_debug_entry e{};
      pe_debug_entry_in(f, contents + start + i * PE_DEBUG_ENTRY_SIZE, &e);
      std::printf("%s{\"type\": %u, \"size\": %s, \"rva\": %s, \"pointer\": %s, \"time_stamp\": %s}", i == 0 ? "" : ", ",
                  e.type, hex(e.size_of_data).c_str(), hex(e.address_of_raw_data).c_str(),
                  hex(e.pointer_to_raw_data).c_str(), hex(e.time_stamp).c_str());
    }
    std::free(contents);
  }
  std::printf("]");
}

void dump_object(kov_file* f, bool last) {
  std::printf("{\"name\": %s, \"format\": %s, \"arch\": %s, \"start\": %s, \"flags\": %s, \"build_id\": \"",
              quoted(f->name).c_str(), quoted(f->target->name).c_str(), quoted(kov_file_printable_name(f)).c_str(),
              hex(f->start_address).c_str(), hex(f->flags).c_str());
  if (f->build_id != nullptr)
    for (uint64_t i = 0; i < f->build_id->size; i++) std::printf("%02x", f->build_id->data[i]);
  std::printf("\",\n \"sections\": [");
  for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
    const char* comdat = f->target->group_signature(f, s);
    std::printf("%s\n    {\"name\": %s, \"index\": %d, \"vma\": %s, \"lma\": %s, \"size\": %s, \"filepos\": %s, "
                "\"align\": %u, \"flags\": %s, \"relocs\": %u, \"comdat\": %s}",
                s == f->first_section ? "" : ",", quoted(s->name).c_str(), s->target_index, hex(s->vma).c_str(),
                hex(s->lma).c_str(), hex(s->size).c_str(), hex(static_cast<uint64_t>(s->file_pos)).c_str(),
                s->alignment_power, hex(s->flags).c_str(), s->reloc_count,
                comdat != nullptr ? quoted(comdat).c_str() : "null");
  }
  std::printf("],\n \"symbols\": [");
  std::vector<kov_symbol*> symbols;
  int64_t bound = f->target->symbol_table_bound(f);
  if (bound > 0) {
    symbols.resize(static_cast<size_t>(bound / 8));
    int64_t n = f->target->read_symbol_table(f, symbols.data());
    for (int64_t i = 0; i < n; i++) {
      kov_symbol* s = symbols[i];
      coff_canonical_symbol* c = coff_symbol_of(s);
      int storage = c != nullptr && c->raw != nullptr ? c->raw->symbol.storage_class : -1;
      std::printf("%s\n    {\"name\": %s, \"value\": %s, \"section\": %s, \"flags\": %s, \"class\": %d, "
                  "\"letter\": \"%c\"}",
                  i == 0 ? "" : ",", quoted(s->name).c_str(), hex(s->value).c_str(), quoted(s->section->name).c_str(),
                  hex(s->flags).c_str(), storage, kov_symbol_class_letter(s));
    }
  }
  std::printf("],\n \"relocs\": [");
  bool first = true;
  for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
    int64_t rbound = f->target->reloc_table_bound(f, s);
    if (rbound <= 8) continue;
    std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(rbound / 8));
    int64_t n = f->target->read_relocs(f, s, relocs.data(), symbols.data());
    for (int64_t i = 0; i < n; i++) {
      kov_reloc_entry* r = relocs[i];
      std::printf("%s\n    {\"section\": %s, \"address\": %s, \"type\": %u, \"name\": %s, \"symbol\": %s, "
                  "\"addend\": %s}",
                  first ? "" : ",", quoted(s->name).c_str(), hex(r->address).c_str(), r->howto->type,
                  quoted(r->howto->name).c_str(), quoted((*r->symbol)->name).c_str(), hex(r->addend).c_str());
      first = false;
    }
  }
  std::printf("]");
  if (coff_data(f)->is_pe != 0) dump_pe_header(f);
  std::printf("}%s\n", last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
  const char* target = nullptr;
  bool private_headers = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--target") == 0 && arg + 1 < argc) target = argv[++arg];
    else if (std::strcmp(argv[arg], "--private") == 0) private_headers = true;
    else break;
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: %s [--target NAME] [--private] file\n", argv[0]);
    return 2;
  }
  kov_file* f = kov_open_for_reading(argv[arg], target);
  if (f == nullptr) {
    std::printf("{\"error\": %s}\n", quoted(kov_error_text(kov_last_error())).c_str());
    return 1;
  }
  if (kov_recognize_format(f, KOV_FORMAT_ARCHIVE)) {
    std::printf("{\"archive\": %s, \"members\": [\n", quoted(f->target->name).c_str());
    std::vector<kov_file*> members;
    for (kov_file* m = kov_archive_next_member(f, nullptr); m != nullptr; m = kov_archive_next_member(f, m))
      if (kov_recognize_format(m, KOV_FORMAT_OBJECT) && m->target->flavour == KOV_FLAVOUR_COFF) members.push_back(m);
    for (size_t i = 0; i < members.size(); ++i) dump_object(members[i], i + 1 == members.size());
    std::printf("]}\n");
  } else if (kov_recognize_format(f, KOV_FORMAT_OBJECT) && f->target->flavour == KOV_FLAVOUR_COFF) {
    if (private_headers) f->target->print_private(f, stdout);
    else dump_object(f, true);
  } else {
    std::printf("{\"error\": %s}\n", quoted(kov_error_text(kov_last_error())).c_str());
    kov_close_file(f);
    return 1;
  }
  kov_close_file(f);
  return 0;
}
