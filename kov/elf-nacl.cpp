// The Native Client variant's file layout: code segments padded to whole sandbox pages with code fill, the file
// and program headers moved into the first read-only data segment (the code segment that would hold them goes
// behind the other segments in the file), the program headers kept in address order; and the ARM NaCl hooks.
#include "kov/elf-nacl.h"

#include "kov/elf-backend.h"
#include "kov/elf-write.h"
#include "kov/elf32-arm.h"

#include <cstdlib>
#include <cstring>

namespace {

const elf_backend_hooks* hooks_of(kov_file* file) { return elf_hooks(file); }

elf_segment_plan*& segment_map_of(kov_file* file) { return elf_data(file)->output->segment_map; }

bool segment_is_executable(const elf_segment_plan* m) {
  if (m->flags_valid) return (m->p_flags & elf::PF_X) != 0;
  for (uint32_t i = 0; i < m->section_count; ++i)
    if ((m->sections[i]->flags & KOV_SEC_CODE) != 0) return true;
  return false;
}

// Room for the file header and the program headers at the start of a segment's first page.
uint64_t headers_size(kov_file* file, kov_link_info* info) {
  if (info != nullptr) return static_cast<uint64_t>(file->target->headers_size(file, info));
  const elf_size_ops* ops = elf_size(file);
  uint64_t segments = 0;
  for (const elf_segment_plan* m = segment_map_of(file); m != nullptr; m = m->next) ++segments;
  return ops->file_header_size + segments * ops->segment_header_size;
}

// A section made up for the layout only: the code fill from a code segment's end to its page's end, so that the
// sandbox never maps a partial page of code whose rest holds something else.
kov_section* make_page_fill(kov_file* file, const kov_section* last, uint64_t end, uint64_t page) {
  auto* fill = static_cast<kov_section*>(kov_pool_zalloc(file, sizeof(kov_section)));
  auto* data = static_cast<elf_section_private*>(kov_pool_zalloc(file, sizeof(elf_section_private)));
  if (fill == nullptr || data == nullptr) return nullptr;
  fill->name = "";
  fill->vma = end;
  fill->lma = last->lma + last->size;
  fill->size = page - end % page;
  fill->flags = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_CODE | KOV_SEC_LINKER_CREATED;
  fill->format_data = data;
  data->header.sh_type = elf::SHT_PROGBITS;
  data->header.sh_flags = elf::SHF_ALLOC | elf::SHF_EXECINSTR;
  data->header.sh_addr = fill->vma;
  data->header.sh_size = fill->size;
  return fill;
}

// Each executable segment that starts on a page and ends inside one gets a page-fill section after its last.
bool fill_code_pages(kov_file* file) {
  const uint64_t page = hooks_of(file)->min_page_size;
  for (elf_segment_plan** at = &segment_map_of(file); *at != nullptr; at = &(*at)->next) {
    elf_segment_plan* m = *at;
    if (m->p_type != elf::PT_LOAD || m->section_count == 0 || !segment_is_executable(m) || page == 0) continue;
    const kov_section* first = m->sections[0];
    const kov_section* last = m->sections[m->section_count - 1];
    const uint64_t end = last->vma + last->size;
    if (first->vma % page != 0 || end % page == 0) continue;
    if (m->mem_size_valid) kov_assertion_failed(__FILE__, __LINE__);
    kov_section* fill = make_page_fill(file, last, end, page);
    elf_segment_plan* grown = fill != nullptr ? elf_new_segment_plan(file, m->section_count + 1) : nullptr;
    if (grown == nullptr) return false;
    kov_section** sections = grown->sections;
    *grown = *m;
    grown->sections = sections;
    std::memcpy(sections, m->sections, m->section_count * sizeof(kov_section*));
    sections[grown->section_count++] = fill;
    *at = grown;
  }
  return true;
}

bool all_read_only_data(const elf_segment_plan* m) {
  for (uint32_t i = 0; i < m->section_count; ++i) {
    const kov_section_flags f = m->sections[i]->flags;
    if ((f & KOV_SEC_READONLY) == 0 || (f & KOV_SEC_CODE) != 0) return false;
  }
  return true;
}

}  // namespace

bool nacl_adjust_segment_map(kov_file* file, kov_link_info* info) {
  // Program headers a script gave are the user's layout.
  if (info != nullptr && info->user_segment_map) return true;
  const uint64_t header_room = headers_size(file, info);
  if (!fill_code_pages(file)) return false;
  const uint64_t page = hooks_of(file)->min_page_size;
  // The headers go into the first read-only data segment after the first load segment that leaves them room in
  // its first page: the loader must not find them in code.
  elf_segment_plan* first_load = nullptr;
  elf_segment_plan* headers = nullptr;
  for (elf_segment_plan* m = segment_map_of(file); m != nullptr && headers == nullptr; m = m->next) {
    if (m->p_type != elf::PT_LOAD) continue;
    if (first_load == nullptr) {
      first_load = m;
    } else if (m->section_count != 0 && page != 0 && m->sections[0]->lma % page >= header_room &&
               all_read_only_data(m)) {
      headers = m;
    }
  }
  if (headers == nullptr) return true;
  // From the first load segment on: no segment holds the headers but the one chosen, none is reordered by load
  // address, empty ones go.
  elf_segment_plan** first_at = nullptr;
  elf_segment_plan* last_load = nullptr;
  bool seen_first = false;
  for (elf_segment_plan** at = &segment_map_of(file); *at != nullptr;) {
    elf_segment_plan* m = *at;
    if (m == first_load) {
      seen_first = true;
      first_at = at;
    }
    if (!seen_first || m->p_type != elf::PT_LOAD) {
      at = &m->next;
      continue;
    }
    m->includes_file_header = 0;
    m->includes_program_headers = 0;
    m->keep_map_order = 1;
    if (m->section_count == 0) {
      if (first_at == at) first_at = nullptr;
      *at = m->next;
      continue;
    }
    last_load = m;
    at = &m->next;
  }
  headers->includes_file_header = 1;
  headers->includes_program_headers = 1;
  // The code that came first goes behind the last load segment in the file.
  if (last_load != nullptr && last_load != first_load && first_load != headers && first_at != nullptr &&
      *first_at == first_load) {
    *first_at = first_load->next;
    first_load->next = last_load->next;
    last_load->next = first_load;
  }
  return true;
}

bool nacl_adjust_file_headers(kov_file* file, kov_link_info* info) {
  if (info != nullptr && info->user_segment_map) return elf_adjust_output_file_header(file, info);
  elf_file_data* d = elf_data(file);
  elf_segment_header* phdr = d->segment_headers;
  // The load segment holding the file header, then the first later one that lies below it in memory: both in the
  // map and in the program headers, that one goes just before the header segment, so that the headers are in
  // ascending address order again.
  elf_segment_plan** header_at = nullptr;
  uint32_t header_index = 0, n = 0;
  elf_segment_plan** at = &segment_map_of(file);
  for (; phdr != nullptr && *at != nullptr && n < d->header.e_phnum; at = &(*at)->next, ++n) {
    if ((*at)->p_type == elf::PT_LOAD && (*at)->includes_file_header) {
      header_at = at;
      header_index = n;
      break;
    }
  }
  if (header_at != nullptr) {
    at = &(*header_at)->next;
    for (++n; *at != nullptr && n < d->header.e_phnum; at = &(*at)->next, ++n) {
      if (phdr[n].p_type != elf::PT_LOAD || phdr[n].p_vaddr >= phdr[header_index].p_vaddr) continue;
      elf_segment_plan* lower = *at;
      *at = lower->next;
      lower->next = *header_at;
      *header_at = lower;
      const elf_segment_header moved = phdr[n];
      std::memmove(phdr + header_index + 1, phdr + header_index, (n - header_index) * sizeof(elf_segment_header));
      phdr[header_index] = moved;
      break;
    }
  }
  return elf_adjust_output_file_header(file, info);
}

bool nacl_after_write(kov_file* file) {
  elf_file_data* d = elf_data(file);
  for (const elf_segment_plan* m = d->output != nullptr ? segment_map_of(file) : nullptr; m != nullptr; m = m->next) {
    if (m->p_type != elf::PT_LOAD || m->section_count <= 1) continue;
    const kov_section* fill = m->sections[m->section_count - 1];
    if (fill->owner != nullptr) continue;
    if ((fill->flags & KOV_SEC_LINKER_CREATED) == 0 || (fill->flags & KOV_SEC_CODE) == 0 || fill->size == 0)
      kov_assertion_failed(__FILE__, __LINE__);
    const kov_arch_info* arch = kov_file_arch_info(file);
    void* bytes = arch != nullptr && arch->fill != nullptr
                      ? arch->fill(fill->size, file->target->data_order == KOV_BIG_ENDIAN, true)
                      : nullptr;
    // A failed fill write fails the write of the headers that comes after.
    if (bytes == nullptr || kov_io_seek(file, fill->file_pos, SEEK_SET) != 0 ||
        kov_io_write(bytes, fill->size, file) != static_cast<int64_t>(fill->size))
      d->header.e_shoff = static_cast<uint64_t>(-1);
    std::free(bytes);
  }
  return elf_after_write_checks(file);
}

// ---------------------------------------------------------------------------------------------------------------
// The ARM NaCl hooks

bool arm_nacl_adjust_segment_map(kov_file* file, kov_link_info* info) {
  return arm_add_exidx_segment(file, info) && nacl_adjust_segment_map(file, info);
}

bool arm_nacl_adjust_file_headers(kov_file* file, kov_link_info* info) { return nacl_adjust_file_headers(file, info); }

bool arm_nacl_after_write(kov_file* file) {
  kov_arm_refresh_arch_note(file, ".note.zul.arm.ident");
  return nacl_after_write(file);
}
