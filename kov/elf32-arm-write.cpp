// ARM section writing: the per-section mapping tables that tell ARM code, Thumb code and data apart, the edits
// made to an input section's contents just before they go into the output (branches to Cortex-A8 erratum veneers,
// the byte swap of a BE8 image's code), and the ARM final link that passes the stub sections through them too.
#include "kov/elf-backend.h"
#include "kov/elf-write.h"
#include "kov/elf32-arm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

elf32_arm_section_data* arm_section_data(kov_section* s) {
  if (s == nullptr || s->owner == nullptr || elf32_arm_data(s->owner) == nullptr || s->format_data == nullptr)
    return nullptr;
  return static_cast<elf32_arm_section_data*>(s->format_data);
}

}  // namespace

elf32_arm_section_data* elf32_arm_section_data_of(kov_section* section) { return arm_section_data(section); }

void arm_section_map_add(kov_section* section, char kind, uint64_t offset) {
  elf32_arm_section_data* d = arm_section_data(section);
  if (d == nullptr) return;
  if (d->map_count == static_cast<uint32_t>(-1)) return;  // written already
  if (d->map_count == d->map_capacity) {
    // The first entry makes room for one; then the room doubles, in the section's file's pool (freed with the
    // file). Without memory the table is dropped.
    const uint32_t capacity = d->map_capacity == 0 ? 1 : d->map_capacity * 2;
    auto* grown = capacity > d->map_capacity
                      ? static_cast<arm_map_entry*>(kov_pool_alloc(section->owner, capacity * sizeof(arm_map_entry)))
                      : nullptr;
    if (grown == nullptr) {
      d->map = nullptr;
      d->map_count = d->map_capacity = 0;
      return;
    }
    if (d->map_count != 0) std::memcpy(grown, d->map, d->map_count * sizeof(arm_map_entry));
    d->map = grown;
    d->map_capacity = capacity;
  }
  d->map[d->map_count++] = {offset, kind};
}

int arm_compare_map_entries(const arm_map_entry& a, const arm_map_entry& b) {
  if (a.offset != b.offset) return a.offset < b.offset ? -1 : 1;
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  return 0;
}

void arm_build_section_maps(kov_file* input) {
  if (elf32_arm_data(input) == nullptr || (input->flags & KOV_FILE_DYNAMIC) != 0) return;
  const elf_section_header* symtab = &elf_data(input)->symtab_header;
  const uint64_t count = symtab->sh_info;
  if (count == 0) return;
  elf_heap_ptr<elf_symbol_record> locals(kov_elf_get_elf_syms(input, symtab, count, 0, nullptr, nullptr, nullptr));
  if (locals == nullptr) return;
  for (uint64_t i = 0; i < count; ++i) {
    const elf_symbol_record& sym = locals.get()[i];
    if (elf::st_bind(sym.st_info) != elf::STB_LOCAL || sym.st_shndx == elf::SHN_UNDEF ||
        sym.st_shndx >= elf::SHN_LORESERVE)
      continue;
    kov_section* s = elf_section_for_index(input, sym.st_shndx);
    if (s == nullptr) continue;
    const char* name = elf_symbol_name_of(input, symtab, &sym, s);
    if (name == nullptr || !kov_arm_is_mapping_symbol(name, 1)) continue;
    arm_section_map_add(s, name[1], sym.st_value);
  }
}

void arm_set_code_byte_swap(kov_link_info* info, int value) {
  if (elf32_arm_link_table* table = elf32_arm_link_table_of(info); table != nullptr) table->swap_code_bytes = value;
}

namespace {

// A BE8 image keeps its data big-endian and stores its instructions little-endian: each ARM word and each Thumb
// halfword of a code span is turned round.
void swap_code_spans(elf32_arm_section_data* d, kov_section* section, uint8_t* contents) {
  std::sort(d->map, d->map + d->map_count,
            [](const arm_map_entry& a, const arm_map_entry& b) { return arm_compare_map_entries(a, b) < 0; });
  const uint64_t size = section->size;
  for (uint32_t k = 0; k < d->map_count; ++k) {
    const uint64_t start = std::min(d->map[k].offset, size);
    const uint64_t end = k + 1 < d->map_count ? std::min(std::max(d->map[k + 1].offset, start), size) : size;
    const unsigned width = d->map[k].kind == 'a' ? 4 : d->map[k].kind == 't' ? 2 : 0;
    if (width == 0) continue;
    for (uint64_t at = start; at + width <= end; at += width) std::reverse(contents + at, contents + at + width);
  }
}

}  // namespace

bool elf32_arm_write_section(kov_file* output, kov_link_info* info, kov_section* section, uint8_t* contents) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  elf32_arm_section_data* d = arm_section_data(section);
  if (table == nullptr || d == nullptr || contents == nullptr) return false;
  // VFP11 and STM32L4XX erratum branch sites and veneers.
  if (!arm_write_erratum_veneers(output, section, contents)) table->erratum_patch_failed = true;
  // An unwind index table (SHT_ARM_EXIDX) is written from its edited entries.
  constexpr uint32_t index_table_type = 0x70000001;
  if (elf_section_data(section)->header.sh_type == index_table_type)
    return arm_write_exidx_section(output, info, section, contents);
  if (table->cortex_a8_fix != 0 && !arm_branch_sites_to_a8_stubs(table, section, contents))
    table->erratum_patch_failed = true;
  if (d->map_count == 0 || d->map_count == static_cast<uint32_t>(-1)) return false;
  if (table->swap_code_bytes != 0) swap_code_spans(d, section, contents);
  // Each section passes once: its code spans are not edited again.
  d->map = nullptr;
  d->map_count = static_cast<uint32_t>(-1);
  d->map_capacity = 0;
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// The back end's local symbols: mapping symbols of data-only sections and of the linker's own code, and the stubs'
// own names

namespace {

struct symbol_context {
  kov_file* output;
  elf_final_link_state* state;
  elf_output_symbol_fn write;
  kov_section* section;
  bool ok = true;
};

uint64_t output_address(const kov_section* s) {
  return s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
}

// "$a", "$t" or "$d" at an offset of the context's section, also recorded in its mapping table.
bool emit_mapping_symbol(symbol_context& c, char kind, uint64_t offset) {
  const char* name = kind == 'a' ? "$a" : kind == 't' ? "$t" : "$d";
  elf_symbol_record sym{};
  sym.st_value = output_address(c.section) + offset;
  sym.st_info = static_cast<uint8_t>(elf::STB_LOCAL << 4 | elf::STT_NOTYPE);
  sym.st_shndx = static_cast<uint16_t>(elf_section_index_of(c.output, c.section->output_section));
  arm_section_map_add(c.section, kind, offset);
  return c.write(c.state, name, &sym, c.section->output_section, nullptr) == 1;
}

bool map_one_stub(kov_hash_entry* e, void* argument) {
  auto* c = static_cast<symbol_context*>(argument);
  auto* stub = reinterpret_cast<arm_stub_entry*>(e);
  if (stub->stub_section != c->section || stub->template_entries == nullptr || stub->template_count <= 0) return true;
  if (stub->kind > ARM_STUB_THUMB2_MOVW_MOVT) kov_internal_abort("elf32-arm-write", __LINE__, "arm_stub_map_one");
  const uint64_t at = static_cast<uint64_t>(stub->stub_position);
  const int count = stub->template_count;
  std::vector<uint32_t> kinds(static_cast<size_t>(count));
  arm_stub_template_kinds(stub->kind, kinds.data(), count);
  if (kinds[0] == 4) {
    kov_assertion_failed("elf32-arm-write", __LINE__);
    c->ok = false;
    return false;
  }
  // The stub's own symbol: a local function in the state its code starts in (a secure-gateway veneer has its
  // function's exported name instead).
  elf_symbol_record sym{};
  sym.st_value = output_address(c->section) + at;
  sym.st_size = static_cast<uint64_t>(stub->size_in_bytes);
  sym.st_info = static_cast<uint8_t>(elf::STB_LOCAL << 4 | elf::STT_FUNC);
  sym.st_shndx = static_cast<uint16_t>(elf_section_index_of(c->output, c->section->output_section));
  sym.st_target_internal = kinds[0] == 3 ? BRANCH_KIND_ARM : BRANCH_KIND_THUMB;
  if (!arm_stub_sym_claimed(stub->kind) &&
      c->write(c->state, stub->emitted_name, &sym, c->section->output_section, nullptr) != 1) {
    c->ok = false;
    return false;
  }
  uint32_t previous = 4;
  uint64_t offset = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t kind = kinds[static_cast<size_t>(i)];
    if (kind < 1 || kind > 4) {
      kov_assertion_failed("elf32-arm-write", __LINE__);
      c->ok = false;
      return false;
    }
    // A mapping symbol wherever the kind of entry changes (from data before the first).
    if (kind != previous && !emit_mapping_symbol(*c, kind == 3 ? 'a' : kind == 4 ? 'd' : 't', at + offset)) {
      c->ok = false;
      return false;
    }
    previous = kind;
    offset += kind == 1 ? 2 : 4;
  }
  return true;
}

}  // namespace

bool arm_write_local_symbols(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                             elf_output_symbol_fn write) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  arm_update_blx_allowed(table);
  symbol_context c{output, state, write, nullptr};
  // Sections of data only: their contents are data to a disassembler and to the BE8 byte swap. (A link reads an
  // input's symbols into its table, never into the file's symbol list: whether the file has any is its flag.)
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (elf32_arm_data(f) == nullptr || (f->flags & KOV_FILE_LINKER_CREATED) != 0 ||
        (f->flags & KOV_FILE_HAS_SYMS) == 0)
      continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      kov_section* out = s->output_section;
      elf32_arm_section_data* d = arm_section_data(s);
      if (out == nullptr || kov_is_absolute_section(out) || (out->flags & (KOV_SEC_ALLOC | KOV_SEC_CODE)) == 0 ||
          (s->flags & KOV_SEC_HAS_CONTENTS) == 0 || (s->flags & (KOV_SEC_LINKER_CREATED | KOV_SEC_EXCLUDE)) != 0 ||
          d == nullptr || d->map_count != 0 || s->size == 0 || elf_section_index_of(output, out) == 0)
        continue;
      c.section = s;
      if (!emit_mapping_symbol(c, 'd', 0)) return false;
    }
  }
  // The glue: each ARM-to-Thumb entry is ARM code ending in its target's address; the BX veneers are ARM code.
  auto placed_glue = [&](const char* name) -> kov_section* {
    kov_section* s = table->glue_owner != nullptr ? kov_find_linker_made_section(table->glue_owner, name) : nullptr;
    return s != nullptr && s->output_section != nullptr && !kov_is_absolute_section(s->output_section) &&
                   (s->flags & KOV_SEC_EXCLUDE) == 0
               ? s
               : nullptr;
  };
  if (kov_section* glue = placed_glue(".glue_7"); glue != nullptr && table->arm_to_thumb_glue_size > 0) {
    const uint64_t size = elf_output_is_pic(info) || table->root.relocatable_executable || table->pic_stubs != 0 ? 16
                          : table->blx_allowed != 0                                                              ? 8
                                                                                                                 : 12;
    c.section = glue;
    for (uint64_t at = 0; at + size <= table->arm_to_thumb_glue_size; at += size)
      if (!emit_mapping_symbol(c, 'a', at) || !emit_mapping_symbol(c, 'd', at + size - 4)) return false;
  }
  if (kov_section* glue = placed_glue(".glue_7t"); glue != nullptr && table->thumb_to_arm_glue_size > 0) {
    c.section = glue;
    for (uint64_t at = 0; at + 8 <= table->thumb_to_arm_glue_size; at += 8)
      if (!emit_mapping_symbol(c, 't', at) || !emit_mapping_symbol(c, 'a', at + 4)) return false;
  }
  if (kov_section* glue = placed_glue(".v4_bx"); glue != nullptr && table->bx_veneer_size > 0) {
    c.section = glue;
    if (!emit_mapping_symbol(c, 'a', 0)) return false;
  }
  if (table->stub_file != nullptr) {
    for (kov_section* s = table->stub_file->first_section; s != nullptr; s = s->next) {
      if (!arm_is_stub_section(s) || s->output_section == nullptr || kov_is_absolute_section(s->output_section))
        continue;
      c.section = s;
      kov_hash_walk(&table->stub_table, map_one_stub, &c);
      if (!c.ok) return false;
    }
  }
  // The PLT: its first entry, every entry and the TLS trampolines.
  return arm_write_plt_mapping_symbols(output, info, state, write);
}

bool arm_emit_mapping_symbol(kov_file* output, elf_final_link_state* state, elf_output_symbol_fn write,
                             kov_section* section, char kind, uint64_t offset) {
  symbol_context c{output, state, write, section};
  return emit_mapping_symbol(c, kind, offset);
}

// The final link: the ELF linker's, then the stub sections through the section editing (their BE8 byte swap)
// once each; failed when an erratum veneer could not be reached from its site.
bool elf32_arm_final_link(kov_file* output, kov_link_info* info) {
  if (!kov_elf_final_link(output, info)) return false;
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return true;
  if (table->erratum_patch_failed || table->unwind_write_failed) return false;
  for (uint32_t i = 0; table->stub_groups != nullptr && i <= table->top_section_id; ++i) {
    const arm_stub_group& g = table->stub_groups[i];
    kov_section* s = g.stub_section;
    if (s == nullptr || g.group_section == nullptr || g.group_section->id != i || s->contents == nullptr ||
        s->output_section == nullptr || kov_is_absolute_section(s->output_section) || s->size == 0)
      continue;
    elf32_arm_write_section(output, info, s, s->contents);
    if (!kov_write_section_contents(output, s->output_section, s->contents, s->output_offset, s->size)) return false;
  }
  // The glue is written as the relocations use it, also after its own section went out: it goes out again.
  for (const char* name : {".glue_7", ".glue_7t", ".vfp11_veneer", ".text.stm32l4xx_veneer", ".v4_bx"})
    if (!arm_write_glue_section(info, output, table->glue_owner, name)) return false;
  // An erratum veneer that could not be made fails the link as its site does.
  return !table->erratum_patch_failed;
}

bool arm_write_glue_section(kov_link_info* info, kov_file* output, kov_file* owner, const char* name) {
  kov_section* s = owner != nullptr ? kov_find_linker_made_section(owner, name) : nullptr;
  if (s == nullptr || (s->flags & KOV_SEC_EXCLUDE) != 0 || s->contents == nullptr || s->output_section == nullptr ||
      kov_is_absolute_section(s->output_section) || s->size == 0)
    return true;
  if (elf32_arm_write_section(output, info, s, s->contents)) return true;
  return kov_write_section_contents(output, s->output_section, s->contents, s->output_offset, s->size);
}
