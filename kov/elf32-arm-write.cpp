// ARM section writing: the per-section mapping tables that tell ARM code, Thumb code and data apart, the edits
// made to an input section's contents just before they go into the output (branches to Cortex-A8 erratum veneers,
// the byte swap of a BE8 image's code), and the ARM final link that passes the stub sections through them too.
#include "kov/elf-backend.h"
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
  if (d->map_count == d->map_capacity) {
    // The first entry makes room for one; then the room doubles. Without memory the table is dropped.
    const uint32_t capacity = d->map_capacity == 0 ? 1 : d->map_capacity * 2;
    auto* grown = capacity > d->map_capacity
                      ? static_cast<arm_map_entry*>(std::realloc(d->map, capacity * sizeof(arm_map_entry)))
                      : nullptr;
    if (grown == nullptr) {
      std::free(d->map);
      d->map = nullptr;
      d->map_count = d->map_capacity = 0;
      return;
    }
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

bool elf32_arm_write_section(kov_file*, kov_link_info* info, kov_section* section, uint8_t* contents) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  elf32_arm_section_data* d = arm_section_data(section);
  if (table == nullptr || d == nullptr || contents == nullptr) return false;
  if (table->cortex_a8_fix != 0 && !arm_branch_sites_to_a8_stubs(table, section, contents))
    table->erratum_patch_failed = true;
  if (d->map_count == 0 || d->map_count == static_cast<uint32_t>(-1)) return false;
  if (table->swap_code_bytes != 0) swap_code_spans(d, section, contents);
  // Each section passes once: its code spans are not edited again.
  std::free(d->map);
  d->map = nullptr;
  d->map_count = static_cast<uint32_t>(-1);
  d->map_capacity = 0;
  return false;
}

// The final link: the ELF linker's, failed when an erratum veneer could not be reached from its site.
bool elf32_arm_final_link(kov_file* output, kov_link_info* info) {
  if (!kov_elf_final_link(output, info)) return false;
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  return table == nullptr || !table->erratum_patch_failed;
}
