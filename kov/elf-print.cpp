// The ELF private-header printer: program headers, the dynamic section and symbol-version records of a file.
#include "kov/elf-write.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Writes a readable dump of an ELF file's private headers to a stream. The entry point at the
// bottom runs three printers in a fixed order, and the last two report failure through their
// result, so a file whose dynamic section can't be read gets no version listing. Dynamic tags are
// named from a static table first, then by the back end, then as a hex number, and a flag in the
// table row decides whether the value appears as a string or an address. Text goes out as it is
// decoded, so a failure leaves earlier output in place.
struct tag_row {
  uint64_t tag;
  const char* name;
  bool string;  // the value is an offset in the dynamic string table
};

// Tag 0 has no row because it ends the listing before the lookup. The flag must match the tag's
// definition: on a row marked true, a value that can't be resolved as a string ends the dump with
// failure.
constexpr tag_row DYNAMIC_TAGS[] = {
    {1, "NEEDED", true},        {2, "PLTRELSZ", false},       {3, "PLTGOT", false},
    {4, "HASH", false},         {5, "STRTAB", false},         {6, "SYMTAB", false},
    {7, "RELA", false},         {8, "RELASZ", false},         {9, "RELAENT", false},
    {10, "STRSZ", false},       {11, "SYMENT", false},        {12, "INIT", false},
    {13, "FINI", false},        {14, "SONAME", true},         {15, "RPATH", true},
    {16, "SYMBOLIC", false},    {17, "REL", false},           {18, "RELSZ", false},
    {19, "RELENT", false},      {20, "PLTREL", false},        {21, "DEBUG", false},
    {22, "TEXTREL", false},     {23, "JMPREL", false},        {24, "BIND_NOW", false},
    {25, "INIT_ARRAY", false},  {26, "FINI_ARRAY", false},    {27, "INIT_ARRAYSZ", false},
    {28, "FINI_ARRAYSZ", false}, {29, "RUNPATH", true},       {30, "FLAGS", false},
    {32, "PREINIT_ARRAY", false}, {33, "PREINIT_ARRAYSZ", false},
    {0x6ffffdf8, "CHECKSUM", false}, {0x6ffffdf9, "PLTPADSZ", false}, {0x6ffffdfa, "MOVEENT", false},
    {0x6ffffdfb, "MOVESZ", false}, {0x6ffffdfc, "FEATURE", false}, {0x6ffffdfd, "POSFLAG_1", false},
    {0x6ffffdfe, "SYMINSZ", false}, {0x6ffffdff, "SYMINENT", false}, {0x6ffffef5, "ZUL_HASH", false},
    {0x6ffffefa, "CONFIG", true}, {0x6ffffefb, "DEPAUDIT", true}, {0x6ffffefc, "AUDIT", true},
    {0x6ffffefd, "PLTPAD", false}, {0x6ffffefe, "MOVETAB", false}, {0x6ffffeff, "SYMINFO", false},
    {0x6ffffff0, "VERSYM", false}, {0x6ffffff9, "RELACOUNT", false}, {0x6ffffffa, "RELCOUNT", false},
    {0x6ffffffb, "FLAGS_1", false}, {0x6ffffffc, "VERDEF", false}, {0x6ffffffd, "VERDEFNUM", false},
    {0x6ffffffe, "VERNEED", false}, {0x6fffffff, "VERNEEDNUM", false}, {0x7ffffffd, "AUXILIARY", true},
    {0x7ffffffe, "USED", false}, {0x7fffffff, "FILTER", true},
};

// Linear search; null tells the caller to try the back end's own names.
const tag_row* tag_of(uint64_t tag) {
  for (const tag_row& r : DYNAMIC_TAGS)
    if (r.tag == tag) return &r;
  return nullptr;
}

// Passing null to %s is undefined, so a missing name prints as a marker instead.
const char* or_corrupt(const char* s) { return s != nullptr ? s : "<corrupt>"; }

void print_program_headers(kov_file* file, std::FILE* stream) {
  elf_file_data* d = elf_data(file);
  // A file without program headers prints nothing here, not even the heading.
  if (d->segment_headers == nullptr || d->header.e_phnum == 0) return;
  std::fprintf(stream, "\nProgram Header:\n");
  for (uint32_t i = 0; i < d->header.e_phnum; i++) {
    const elf_segment_header& p = d->segment_headers[i];
    const char* name = elf_segment_type_name(p.p_type);
    char number[24];
    if (name == nullptr) {
      std::snprintf(number, sizeof number, "0x%lx", static_cast<unsigned long>(p.p_type));
      name = number;
    }
    std::fprintf(stream, "%8s off    0x", name);
    kov_print_address(file, stream, p.p_offset);
    std::fprintf(stream, " vaddr 0x");
    kov_print_address(file, stream, p.p_vaddr);
    std::fprintf(stream, " paddr 0x");
    kov_print_address(file, stream, p.p_paddr);
    std::fprintf(stream, " align 2**%u\n", kov_ceil_log2(p.p_align));
    std::fprintf(stream, "         filesz 0x");
    kov_print_address(file, stream, p.p_filesz);
    std::fprintf(stream, " memsz 0x");
    kov_print_address(file, stream, p.p_memsz);
    std::fprintf(stream, " flags %c%c%c", (p.p_flags & elf::PF_R) != 0 ? 'r' : '-', (p.p_flags & elf::PF_W) != 0 ? 'w' : '-',
                 (p.p_flags & elf::PF_X) != 0 ? 'x' : '-');
    // Bits above the three permissions follow in hex with the low bits masked off: 0x100005 prints
    // as r-x 100000.
    if (p.p_flags > 7) std::fprintf(stream, " %lx", static_cast<unsigned long>(p.p_flags & ~7u));
    std::fprintf(stream, "\n");
  }
}

bool print_dynamic(kov_file* file, std::FILE* stream) {
  kov_section* dynamic = kov_find_section_by_name(file, ".dynamic");
  // A file with no .dynamic section, such as a plain object file, is not an error.
  if (dynamic == nullptr) return true;
  std::fprintf(stream, "\nDynamic Section:\n");
  uint8_t* raw = nullptr;
  if (!kov_read_whole_section(file, dynamic, &raw)) return false;
  // Owns the buffer from here on, so the early returns below free it too.
  std::unique_ptr<uint8_t, decltype(&std::free)> contents(raw, &std::free);
  const elf_size_ops* ops = elf_size(file);
  if (elf_section_index_of(file, dynamic) == SHN_NO_INDEX || raw == nullptr || dynamic->size < ops->dyn_size) return false;
  // For a dynamic section, sh_link is the index of the string table that its string values point
  // into.
  unsigned link = elf_section_data(dynamic)->header.sh_link;
  const elf_backend_hooks* hooks = elf_hooks(file);
  // Comparing what is left can't wrap, since at grows only after a whole record was found to fit.
  // With 16-byte records and 40 bytes, records 0 and 16 are read and the 8-byte tail is ignored.
  for (uint64_t at = 0; dynamic->size - at >= ops->dyn_size; at += ops->dyn_size) {
    elf_dyn_record r{};
    ops->decode_dyn(file, raw + at, &r);
    if (r.d_tag == elf::DT_NULL) break;
    const tag_row* row = tag_of(r.d_tag);
    const char* name = row != nullptr ? row->name : nullptr;
    char hex[24];
    if (name == nullptr && hooks->dynamic_tag_name != nullptr) {
      name = hooks->dynamic_tag_name(r.d_tag);
      // An empty name from the back end counts as unknown, so the tag falls through to hex.
      if (name != nullptr && name[0] == '\0') name = nullptr;
    }
    if (name == nullptr) {
      std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(r.d_tag));
      name = hex;
    }
    std::fprintf(stream, "  %-20s ", name);
    // A tag named by the back end has no row, so its value prints as an address.
    if (row != nullptr && row->string) {
      const char* text = "";
      if (r.d_val != 0) {
        // The lookup takes a 32-bit offset; a larger value is refused, as truncating it would pick
        // an unrelated string.
        text = r.d_val <= UINT32_MAX ? elf_lookup_section_string(file, link, static_cast<uint32_t>(r.d_val)) : nullptr;
        if (text == nullptr) return false;
      }
      std::fprintf(stream, "%s", text);
    } else {
      std::fprintf(stream, "0x");
      kov_print_address(file, stream, r.d_val);
    }
    std::fprintf(stream, "\n");
  }
  return true;
}

bool print_versions(kov_file* file, std::FILE* stream) {
  elf_file_data* d = elf_data(file);
  bool defs = d->verdef_index != 0, needs = d->verneed_index != 0;
  if (!defs && !needs) return true;
  // Records attached by an earlier load are reused. A load is needed when a table the file has is
  // still missing.
  bool loaded = (!defs || d->version_defs != nullptr) && (!needs || d->version_needs != nullptr);
  if (!loaded && !elf_load_version_records(file, false)) return false;
  if (d->version_defs != nullptr) {
    std::fprintf(stream, "\nVersion definitions:\n");
    for (const elf_version_def* v = d->version_defs; v != nullptr; v = v->next) {
      std::fprintf(stream, "%d 0x%2.2x 0x%8.8lx %s\n", v->vd_ndx, v->vd_flags, static_cast<unsigned long>(v->vd_hash),
                   or_corrupt(v->name));
      // The first auxiliary record carries the definition's own name, printed just above; those
      // after it name its parents, so a definition without parents gets no extra line.
      if (v->aux == nullptr || v->aux->next == nullptr) continue;
      std::fprintf(stream, "\t");
      for (const elf_version_def_aux* a = v->aux->next; a != nullptr; a = a->next)
        std::fprintf(stream, "%s ", or_corrupt(a->name));
      std::fprintf(stream, "\n");
    }
  }
  if (d->version_needs != nullptr) {
    std::fprintf(stream, "\nVersion References:\n");
    for (const elf_version_need* n = d->version_needs; n != nullptr; n = n->next) {
      std::fprintf(stream, "  required from %s:\n", or_corrupt(n->file_name));
      for (const elf_version_need_aux* a = n->aux; a != nullptr; a = a->next)
        std::fprintf(stream, "    0x%8.8lx 0x%2.2x %2.2d %s\n", static_cast<unsigned long>(a->vna_hash), a->vna_flags,
                     a->vna_other, or_corrupt(a->name));
    }
  }
  return true;
}

}  // namespace

bool elf_print_private_headers(kov_file* file, std::FILE* stream) {
  print_program_headers(file, stream);
  if (!print_dynamic(file, stream)) return false;
  return print_versions(file, stream);
}
