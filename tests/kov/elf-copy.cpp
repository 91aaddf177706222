// A test-only copier of ELF files: opens an input, creates an output of the same vector and copies sections,
// contents, symbols, relocations and private data through the library's own copy operations, then writes it.
// Usage: kov_elf_copy [--rebuild-segments] [--remove-section NAME]... [--target NAME] input output
//   --rebuild-segments  the writer builds its own segment map instead of taking the input's program headers
//   --remove-section    leaves a section (and its symbols) out, so that the input's program headers are rebuilt
//   --target            writes the output with another vector (another class or byte order of the machine)
#include "kov/elf-write.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct heap_free {
  void operator()(void* p) const { std::free(p); }
};

int fail(const char* what, const char* name) {
  std::fprintf(stderr, "kov_elf_copy: %s %s: %s\n", what, name, kov_error_text(kov_last_error()));
  return 1;
}

// Everything the copy keeps alive until the output is closed: the symbol list and the relocation lists.
struct copy_state {
  kov_file* in = nullptr;
  kov_file* out = nullptr;
  bool rebuild_segments = false;
  std::vector<std::string> removed;
  std::vector<kov_symbol*> symbols;
  std::vector<std::vector<kov_reloc_entry*>> relocs;
};

bool read_symbols(copy_state& c) {
  if ((c.in->flags & KOV_FILE_HAS_SYMS) == 0) return true;
  int64_t bound = kov_symbol_table_bound(c.in);
  if (bound < 0) return false;
  c.symbols.resize(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1);
  int64_t count = kov_read_symbol_table(c.in, c.symbols.data());
  if (count < 0) return false;
  c.symbols.resize(static_cast<size_t>(count) + 1);
  return true;
}

bool is_removed(const copy_state& c, const kov_section* s) {
  for (const std::string& name : c.removed)
    if (name == s->name) return true;
  return false;
}

// Symbols of removed sections go with them.
std::vector<kov_symbol*> kept_symbols(const copy_state& c) {
  std::vector<kov_symbol*> kept;
  for (kov_symbol* s : c.symbols)
    if (s != nullptr && (s->section->owner != c.in || s->section->output_section != nullptr)) kept.push_back(s);
  kept.push_back(nullptr);
  return kept;
}

// The symbol that names a group is the one its header's sh_info points at (symbol n is entry n - 1).
void attach_group_symbol(copy_state& c, kov_section* group) {
  elf_section_private* sp = elf_section_data(group);
  uint32_t index = sp->header.sh_info;
  if (sp->header.sh_type == elf::SHT_GROUP && index != 0 && index < c.symbols.size()) sp->group_symbol = c.symbols[index - 1];
}

bool setup_sections(copy_state& c) {
  for (kov_section* s = c.in->first_section; s != nullptr; s = s->next) {
    if (is_removed(c, s)) {
      s->output_section = nullptr;
      continue;
    }
    kov_section* o = kov_add_section_anyhow_flags(c.out, s->name, s->flags);
    if (o == nullptr) return false;
    o->size = s->size;
    o->vma = s->vma;
    o->lma = s->lma;
    o->user_set_vma = 1;
    o->alignment_power = s->alignment_power;
    o->entry_size = s->entry_size;
    s->output_section = o;
    s->output_offset = 0;
    if ((s->flags & KOV_SEC_GROUP) != 0) attach_group_symbol(c, s);
    if (!c.in->target->copy_section_private(c.in, s, c.out, o)) return false;
  }
  return true;
}

bool copy_relocations(copy_state& c) {
  for (kov_section* s = c.in->first_section; s != nullptr; s = s->next) {
    kov_section* o = s->output_section;
    if (o == nullptr || (s->flags & KOV_SEC_RELOC) == 0) continue;
    int64_t bound = kov_section_reloc_bound(c.in, s);
    if (bound < 0) return false;
    std::vector<kov_reloc_entry*>& list = c.relocs.emplace_back(static_cast<size_t>(bound) / sizeof(void*) + 1);
    int64_t count = kov_read_section_relocs(c.in, s, list.data(), c.symbols.data());
    if (count < 0) return false;
    if (count == 0) {
      o->flags &= ~KOV_SEC_RELOC;
      continue;
    }
    c.out->target->store_relocs(c.out, o, list.data(), static_cast<unsigned>(count));
  }
  return true;
}

// Group contents are rebuilt by the writer from the output's section numbers; every other section is copied.
bool copy_contents(copy_state& c) {
  for (kov_section* s = c.in->first_section; s != nullptr; s = s->next) {
    kov_section* o = s->output_section;
    if (o == nullptr || (s->flags & KOV_SEC_HAS_CONTENTS) == 0 || (o->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size == 0) continue;
    if ((s->flags & KOV_SEC_GROUP) != 0) continue;
    std::unique_ptr<uint8_t, heap_free> buffer(static_cast<uint8_t*>(std::malloc(s->size)));
    if (buffer == nullptr) return false;
    if (!kov_read_section_contents(c.in, s, buffer.get(), 0, s->size)) return false;
    if (!kov_write_section_contents(c.out, o, buffer.get(), 0, s->size)) return false;
  }
  return true;
}

bool copy(copy_state& c) {
  if (!kov_assign_format(c.out, static_cast<kov_file_format>(c.in->format))) return false;
  kov_store_file_flags(c.out, c.in->flags & c.out->target->object_flags);
  kov_store_start_address(c.out, c.in->start_address);
  // The generic vectors read files of any machine without knowing its architecture: there is none to set.
  if (kov_file_arch(c.in) != KOV_ARCH_UNKNOWN &&
      !c.out->target->choose_arch_mach(c.out, kov_file_arch(c.in), kov_file_machine(c.in)))
    return false;
  if (!read_symbols(c)) return false;
  if (!setup_sections(c)) return false;
  if (!c.rebuild_segments && !c.in->target->copy_header_private(c.in, c.out)) return false;
  if (!c.removed.empty()) c.symbols = kept_symbols(c);
  uint32_t count = c.symbols.empty() ? 0 : static_cast<uint32_t>(c.symbols.size() - 1);
  for (uint32_t i = 0; i < count; i++)
    if (!c.in->target->copy_symbol_private(c.in, c.symbols[i], c.out, c.symbols[i])) return false;
  if (!copy_relocations(c)) return false;
  if (!kov_set_output_symbols(c.out, count != 0 ? c.symbols.data() : nullptr, count)) return false;
  if (!copy_contents(c)) return false;
  return c.in->target->copy_file_private(c.in, c.out);
}

}  // namespace

int main(int argc, char** argv) {
  copy_state c;
  int i = 1;
  const char* target = nullptr;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (std::strcmp(argv[i], "--rebuild-segments") == 0)
      c.rebuild_segments = true;
    else if (std::strcmp(argv[i], "--remove-section") == 0 && i + 1 < argc)
      c.removed.emplace_back(argv[++i]);
    else if (std::strcmp(argv[i], "--target") == 0 && i + 1 < argc)
      target = argv[++i];
    else
      break;
  }
  if (argc - i != 2) {
    std::fprintf(stderr,
                 "usage: kov_elf_copy [--rebuild-segments] [--remove-section NAME]... [--target NAME] input output\n");
    return 2;
  }
  const char* input = argv[i];
  const char* output = argv[i + 1];
  c.in = kov_open_for_reading(input, nullptr);
  if (c.in == nullptr) return fail("cannot open", input);
  if (!kov_recognize_format(c.in, KOV_FORMAT_OBJECT) && !kov_recognize_format(c.in, KOV_FORMAT_CORE))
    return fail("not an object file:", input);
  c.out = kov_open_for_writing(output, target != nullptr ? target : c.in->target->name);
  if (c.out == nullptr) return fail("cannot create", output);
  if (!copy(c)) {
    int status = fail("cannot copy to", output);
    kov_close_without_writing(c.out);
    return status;
  }
  if (!kov_close_file(c.out)) return fail("cannot write", output);
  kov_close_file(c.in);
  return 0;
}
