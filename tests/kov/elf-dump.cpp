// Prints what the object-file library reads from an object file (ELF or any other format it recognises) as JSON,
// for comparison with independent readers.
#include "kov/elf.h"

#include <cstdio>
#include <cstdlib>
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

void print_reloc(const char* section, const kov_reloc_entry* r, bool& first) {
  const kov_symbol* sym = *r->symbol;
  std::printf("%s\n    {\"section\": %s, \"address\": %s, \"type\": %u, \"name\": %s, \"symbol\": %s, \"addend\": %s}",
              first ? "" : ",", quoted(section).c_str(), hex(r->address).c_str(), r->howto->type,
              quoted(r->howto->name).c_str(), quoted(sym->name).c_str(), hex(r->addend).c_str());
  first = false;
}

void dump_relocs(kov_file* f, kov_section* s, kov_symbol** symbols, bool& first_reloc) {
  int64_t bound = f->target->reloc_table_bound(f, s);
  if (bound <= 8) return;
  std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(bound / 8));
  int64_t n = f->target->read_relocs(f, s, relocs.data(), symbols);
  for (int64_t i = 0; i < n; i++) print_reloc(s->name, relocs[i], first_reloc);
}

// The dynamic relocations of a linked file, against its dynamic symbols.
void dump_dynamic_relocs(kov_file* f, kov_symbol** dynamic) {
  int64_t bound = f->target->dynamic_reloc_table_bound(f);
  bool first = true;
  if (bound > 8) {
    std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(bound / 8));
    int64_t n = f->target->read_dynamic_relocs(f, relocs.data(), dynamic);
    for (int64_t i = 0; i < n; i++) print_reloc("", relocs[i], first);
  }
  kov_set_error(KOV_ERR_NONE);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s file\n", argv[0]);
    return 2;
  }
  kov_file* f = kov_open_for_reading(argv[1], nullptr);
  if (f == nullptr || !kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    std::printf("{\"error\": %s}\n", quoted(kov_error_text(kov_last_error())).c_str());
    return 1;
  }
  std::printf("{\"format\": %s, \"arch\": %s, \"start\": %s, \"read_only\": %d,\n", quoted(f->target->name).c_str(),
              quoted(kov_file_printable_name(f)).c_str(), hex(f->start_address).c_str(), f->read_only);
  std::printf(" \"build_id\": \"");
  if (f->build_id != nullptr)
    for (uint64_t i = 0; i < f->build_id->size; i++) std::printf("%02x", f->build_id->data[i]);
  std::printf("\",\n \"sections\": [");
  for (kov_section* s = f->first_section; s != nullptr; s = s->next)
    std::printf("%s\n    {\"name\": %s, \"vma\": %s, \"lma\": %s, \"size\": %s, \"filepos\": %s, \"align\": %u, "
                "\"flags\": %s}",
                s == f->first_section ? "" : ",", quoted(s->name).c_str(), hex(s->vma).c_str(), hex(s->lma).c_str(),
                hex(s->size).c_str(), hex(static_cast<uint64_t>(s->file_pos)).c_str(), s->alignment_power,
                hex(s->flags).c_str());
  std::printf("],\n \"symbols\": [");
  std::vector<kov_symbol*> symbols;
  int64_t bound = f->target->symbol_table_bound(f);
  if (bound > 0) {
    symbols.resize(static_cast<size_t>(bound / 8));
    int64_t n = f->target->read_symbol_table(f, symbols.data());
    for (int64_t i = 0; i < n; i++) {
      kov_symbol* s = symbols[i];
      std::printf("%s\n    {\"name\": %s, \"value\": %s, \"section\": %s, \"flags\": %s}", i == 0 ? "" : ",",
                  quoted(s->name).c_str(), hex(s->value).c_str(), quoted(s->section->name).c_str(),
                  hex(s->flags).c_str());
    }
  }
  std::printf("],\n \"dynamic_symbols\": [");
  std::vector<kov_symbol*> dynamic;
  int64_t dbound = f->target->dynamic_symbol_table_bound(f);
  if (dbound > 0) {
    dynamic.resize(static_cast<size_t>(dbound / 8));
    int64_t n = f->target->read_dynamic_symbols(f, dynamic.data());
    for (int64_t i = 0; i < n; i++) {
      kov_symbol* s = dynamic[i];
      bool hidden = false;
      const char* version = f->target->symbol_version_text(f, s, false, &hidden);
      std::printf("%s\n    {\"name\": %s, \"value\": %s, \"section\": %s, \"version\": %s, \"hidden\": %d}",
                  i == 0 ? "" : ",", quoted(s->name).c_str(), hex(s->value).c_str(), quoted(s->section->name).c_str(),
                  quoted(version != nullptr ? version : "").c_str(), hidden ? 1 : 0);
    }
  } else {
    kov_set_error(KOV_ERR_NONE);
  }
  std::printf("],\n \"relocs\": [");
  bool first_reloc = true;
  for (kov_section* s = f->first_section; s != nullptr; s = s->next) dump_relocs(f, s, symbols.data(), first_reloc);
  std::printf("],\n \"dynamic_relocs\": [");
  if (!dynamic.empty()) dump_dynamic_relocs(f, dynamic.data());
  std::printf("]}\n");
  kov_close_file(f);
  return 0;
}
