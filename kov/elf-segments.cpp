// ELF segment maps: which program headers an output gets and which sections each covers, and their orderings.
#include "kov/elf-write.h"
#include "kov/kov-link.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t PT_ZUL_MBIND_LO = 0x6474e555;
constexpr uint32_t MBIND_MAX_INFO = 4096;

bool loaded(const kov_section* s) { return (s->flags & KOV_SEC_LOAD) != 0; }
bool thread_local_section(const kov_section* s) { return (s->flags & KOV_SEC_THREAD_LOCAL) != 0; }
bool demand_paged(const kov_file* f) { return (f->flags & KOV_FILE_D_PAGED) != 0; }
uint32_t sh_type_of(const kov_section* s) { return elf_section_data(s)->header.sh_type; }

unsigned octets(const kov_file* file) {
  unsigned o = elf_octets_per_byte(file);
  return o == 0 ? 1 : o;
}

uint64_t address_mask(const kov_file* file) {
  unsigned bits = kov_file_address_bits(file);
  return bits == 0 || bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

// Page arithmetic on powers of two.
uint64_t page_down(uint64_t v, uint64_t m) { return v & ~(m - 1); }
bool same_page(uint64_t a, uint64_t b, uint64_t m) { return ((a ^ b) & ~(m - 1)) == 0; }

uint64_t size_in_units(const kov_file* file, const kov_section* s) { return s->size / octets(file); }

bool loadable_nonempty(kov_section* s) { return s != nullptr && loaded(s) && s->size != 0; }

uint64_t max_page_size(const kov_file* file, const kov_link_info* info) {
  uint64_t m = info != nullptr && info->max_page_size != 0 ? info->max_page_size : elf_hooks(file)->max_page_size;
  return m == 0 ? 1 : m;
}

uint64_t common_page_size(const kov_file* file, const kov_link_info* info) {
  return info != nullptr && info->common_page_size != 0 ? info->common_page_size : elf_hooks(file)->common_page_size;
}

bool uses_mbind(const kov_file* file) {
  return demand_paged(file) && (elf_data(file)->zul_osabi_uses & ELF_OSABI_USES_MBIND) != 0;
}

// A plan holding `count` sections starting at `first`.
elf_segment_plan* plan_with(kov_file* file, uint32_t type, kov_section* const* first, uint32_t count) {
  elf_segment_plan* m = elf_new_segment_plan(file, count);
  if (m == nullptr) return nullptr;
  m->p_type = type;
  m->section_count = count;
  for (uint32_t i = 0; i < count; i++) m->sections[i] = first[i];
  return m;
}

// The map under construction: appends keep program-header order.
struct map_builder {
  elf_segment_plan* head = nullptr;
  elf_segment_plan** tail = &head;
  bool append(elf_segment_plan* m) {
    if (m == nullptr) return false;
    *tail = m;
    tail = &m->next;
    return true;
  }
};

// How a note run is counted and mapped: consecutive loadable notes of one alignment that follow each other.
bool continues_note_run(const kov_file* file, const kov_section* prev, const kov_section* s) {
  if (!loaded(s) || sh_type_of(s) != elf::SHT_NOTE || s->alignment_power != prev->alignment_power) return false;
  uint64_t a = uint64_t{1} << prev->alignment_power;
  uint64_t end = prev->lma + size_in_units(file, prev);
  return s->lma == ((end + a - 1) & ~(a - 1));
}

bool starts_note_run(const kov_section* s) { return loaded(s) && sh_type_of(s) == elf::SHT_NOTE; }

// ------------------------------------------------------------------------------------------------------------
// Building the default map

struct map_context {
  kov_file* file = nullptr;
  kov_link_info* info = nullptr;
  std::vector<kov_section*> sections;  // the allocated sections in layout order
  uint64_t wrap_point = 0;
  uint64_t header_size = 0;  // H, in address units
  uint64_t page = 1;         // M
  bool headers_in_first_load = false;
  kov_section* dynamic = nullptr;
  map_builder map;
};

void collect_allocated_sections(map_context& c) {
  uint64_t mask = address_mask(c.file);
  int32_t position = 0;
  for (kov_section* s = c.file->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_ALLOC) == 0) continue;
    s->target_index = position++;
    uint64_t end = (s->lma + size_in_units(c.file, s)) & mask;
    if (end < (s->lma & mask)) c.wrap_point = end;
    c.sections.push_back(s);
  }
  if (c.sections.size() > c.file->section_count) kov_assertion_failed(__FILE__, __LINE__);
  if (!c.sections.empty()) std::qsort(c.sections.data(), c.sections.size(), sizeof(kov_section*), elf_sort_sections);
}

void choose_header_room(map_context& c) {
  elf_output_state* out = elf_data(c.file)->output;
  if (out->program_header_size == UINT64_MAX) out->program_header_size = get_program_header_size(c.file, c.info);
  c.header_size = (elf_size(c.file)->file_header_size + out->program_header_size) / octets(c.file);
  c.page = max_page_size(c.file, c.info);
  c.headers_in_first_load = c.info != nullptr && c.info->load_program_headers;
  if (!c.sections.empty()) {
    uint64_t m = c.page - 1;
    if ((c.header_size & m) <= ((c.sections[0]->lma & address_mask(c.file)) & m)) c.headers_in_first_load = true;
  }
}

// A program with an interpreter gets the PT_PHDR and PT_INTERP entries first, and its headers are loaded.
bool add_interpreter_entries(map_context& c) {
  kov_section* interp = kov_find_section_by_name(c.file, ".interp");
  if (!loadable_nonempty(interp)) return true;
  elf_segment_plan* phdr = plan_with(c.file, elf::PT_PHDR, nullptr, 0);
  if (!c.map.append(phdr)) return false;
  phdr->p_flags = elf::PF_R;
  phdr->flags_valid = 1;
  phdr->includes_program_headers = 1;
  if (!c.map.append(plan_with(c.file, elf::PT_INTERP, &interp, 1))) return false;
  c.headers_in_first_load = true;
  return true;
}

// Decides where the file and program headers are loaded: in front of the first section within its page, on a
// page of their own (when code is kept apart), or not at all.
bool place_headers(map_context& c) {
  if (!demand_paged(c.file)) {
    c.headers_in_first_load = false;
    return true;
  }
  if (!c.headers_in_first_load || c.sections.empty()) return true;
  uint64_t mask = address_mask(c.file);
  kov_section* first = c.sections[0];
  uint64_t lma = first->lma & mask;
  uint64_t a = page_down((first->lma - c.header_size) & mask, c.page);
  bool separate = c.info != nullptr && c.info->separate_code && (first->flags & KOV_SEC_CODE) != 0;
  if (separate && same_page(a + c.header_size - 1, first->lma, c.page)) {
    if (a < c.page) separate = false;
    else a -= c.page;
  }
  if (separate) {
    c.headers_in_first_load = false;
    if (a < c.wrap_point || lma < a || lma < c.header_size) return true;
    elf_segment_plan* m = plan_with(c.file, elf::PT_LOAD, nullptr, 0);
    if (!c.map.append(m)) return false;
    m->includes_file_header = 1;
    m->includes_program_headers = 1;
    m->paddr_valid = 1;
    m->p_paddr = a * octets(c.file);
    m->vaddr_offset = page_down((first->vma - c.header_size) & mask, c.page);
    return true;
  }
  c.headers_in_first_load = a >= c.wrap_point && a <= lma && c.header_size <= lma;
  return true;
}

// The split rules: whether section s (after last) starts a new PT_LOAD, given the marks of the current run.
bool proposes_new_segment(const map_context& c, const kov_section* last, const kov_section* s, bool run_writable,
                          bool run_code) {
  uint64_t m = c.page;
  if (s->lma - s->vma != last->lma - last->vma) return true;
  uint64_t last_size = thread_local_section(last) && !loaded(last) ? 0 : size_in_units(c.file, last);
  uint64_t end;
  bool overflowed = __builtin_add_overflow(last->lma, last_size, &end);
  if (s->lma < end || overflowed) return true;
  bool paged = demand_paged(c.file);
  if (paged && same_page(end - 1, s->lma, m)) return false;
  uint64_t rounded;
  if (__builtin_add_overflow(end, m - 1, &rounded))
    rounded = ~uint64_t{0};
  else
    rounded = page_down(rounded, m);
  uint64_t next_page = rounded + m;
  if (last->lma < next_page && s->lma >= next_page) return true;
  bool last_takes_file_space = loaded(last) || thread_local_section(last);
  if (!last_takes_file_space && (loaded(s) || thread_local_section(s))) return true;
  if (!paged) return false;
  if (c.info != nullptr && c.info->separate_code && ((s->flags & KOV_SEC_CODE) != 0) != run_code) return true;
  if (run_writable) return false;
  return (s->flags & KOV_SEC_READONLY) == 0;
}

bool add_load_segments(map_context& c) {
  uint32_t n = static_cast<uint32_t>(c.sections.size());
  if (n == 0) return true;
  uint32_t start = 0;
  bool writable = (c.sections[0]->flags & KOV_SEC_READONLY) == 0;
  bool code = (c.sections[0]->flags & KOV_SEC_CODE) != 0;
  bool with_headers = c.headers_in_first_load;
  for (uint32_t i = 1; i < n; i++) {
    kov_section* last = c.sections[i - 1];
    kov_section* s = c.sections[i];
    bool fresh = proposes_new_segment(c, last, s, writable, code);
    const kov_link_callbacks* cb = c.info != nullptr ? c.info->callbacks : nullptr;
    if (cb != nullptr && cb->choose_new_segment != nullptr) fresh = cb->choose_new_segment(c.info, c.file, s, last, fresh);
    if (!fresh) {
      writable |= (s->flags & KOV_SEC_READONLY) == 0;
      code |= (s->flags & KOV_SEC_CODE) != 0;
      continue;
    }
    if (!c.map.append(elf_make_load_segment(c.file, c.sections.data(), start, i, with_headers))) return false;
    with_headers = false;
    start = i;
    writable = (s->flags & KOV_SEC_READONLY) == 0;
    code = (s->flags & KOV_SEC_CODE) != 0;
  }
  // A lone ".tbss" at the end occupies neither file nor memory of its own.
  kov_section* lone = c.sections[start];
  if (n - start == 1 && thread_local_section(lone) && !loaded(lone)) return true;
  return c.map.append(elf_make_load_segment(c.file, c.sections.data(), start, n, with_headers));
}

// The note runs, and on the same walk the thread-local sections and the first ZUL_MBIND section.
struct walk_result {
  kov_section* first_tls = nullptr;
  uint32_t tls_count = 0;
  kov_section* first_mbind = nullptr;
};

bool add_note_segments(map_context& c, walk_result& w) {
  for (kov_section* s = c.file->first_section; s != nullptr; s = s->next) {
    kov_section* visited = s;
    if (starts_note_run(s)) {
      uint32_t count = 1;
      kov_section* last = s;
      while (last->next != nullptr && continues_note_run(c.file, last, last->next)) {
        last = last->next;
        count++;
      }
      std::vector<kov_section*> run;
      for (kov_section* t = s; run.size() < count; t = t->next) {
        if (thread_local_section(t)) kov_assertion_failed(__FILE__, __LINE__);
        run.push_back(t);
      }
      if (!c.map.append(plan_with(c.file, elf::PT_NOTE, run.data(), count))) return false;
      visited = last;
      s = last;
    }
    if (thread_local_section(visited)) {
      if (w.tls_count++ == 0) w.first_tls = visited;
    }
    if (w.first_mbind == nullptr && (elf_section_data(visited)->header.sh_flags & elf::SHF_ZUL_MBIND) != 0)
      w.first_mbind = visited;
  }
  return true;
}

bool report_scattered_tls(map_context& c, const walk_result& w) {
  kov_report_error("%pB: TLS sections are not adjacent:", c.file);
  uint32_t listed = 0;
  for (kov_section* s = w.first_tls; s != nullptr && listed < w.tls_count; s = s->next) {
    if (thread_local_section(s)) {
      kov_report_error("\t    TLS: %pA", s);
      listed++;
    } else {
      kov_report_error("\tnon-TLS: %pA", s);
    }
  }
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

bool add_tls_segment(map_context& c, const walk_result& w) {
  if (w.tls_count == 0) return true;
  std::vector<kov_section*> tls;
  for (kov_section* s = w.first_tls; s != nullptr && tls.size() < w.tls_count; s = s->next) {
    if (!thread_local_section(s)) return report_scattered_tls(c, w);
    tls.push_back(s);
  }
  elf_segment_plan* m = plan_with(c.file, elf::PT_TLS, tls.data(), static_cast<uint32_t>(tls.size()));
  if (!c.map.append(m)) return false;
  m->p_flags = elf::PF_R;
  m->flags_valid = 1;
  return true;
}

bool add_mbind_segments(map_context& c, const walk_result& w) {
  if (!uses_mbind(c.file)) return true;
  for (kov_section* s = w.first_mbind; s != nullptr; s = s->next) {
    const elf_section_header& h = elf_section_data(s)->header;
    if ((h.sh_flags & elf::SHF_ZUL_MBIND) == 0 || h.sh_info > MBIND_MAX_INFO) continue;
    elf_segment_plan* m = plan_with(c.file, PT_ZUL_MBIND_LO + h.sh_info, &s, 1);
    if (!c.map.append(m)) return false;
    m->flags_valid = 1;
    m->p_flags = (s->flags & KOV_SEC_READONLY) != 0 ? elf::PF_R : elf::PF_R | elf::PF_W;
    if ((s->flags & KOV_SEC_CODE) != 0) m->p_flags |= elf::PF_X;
  }
  return true;
}

bool add_flagged_entry(map_context& c, uint32_t type, kov_section* section) {
  elf_segment_plan* m = plan_with(c.file, type, &section, section != nullptr ? 1 : 0);
  if (!c.map.append(m)) return false;
  m->p_flags = elf::PF_R;
  m->flags_valid = 1;
  return true;
}

// The PT_LOAD holding the start of the read-only-after-relocation region gets a PT_ZUL_RELRO after all others.
bool add_relro_entry(map_context& c) {
  kov_link_info* info = c.info;
  if (info == nullptr || !info->relro) return true;
  for (elf_segment_plan* m = c.map.head; m != nullptr; m = m->next) {
    if (m->p_type != elf::PT_LOAD || m->section_count == 0) continue;
    uint64_t vma = m->sections[0]->vma;
    if (vma < info->relro_start || vma >= info->relro_end) continue;
    bool has_contents = false;
    for (uint32_t i = m->section_count; i-- > 0 && !has_contents;) {
      const kov_section* s = m->sections[i];
      has_contents = s->size != 0 && loaded(s) && (s->flags & KOV_SEC_HAS_CONTENTS) != 0;
    }
    if (!has_contents) continue;
    return c.map.append(plan_with(c.file, elf::PT_ZUL_RELRO, nullptr, 0));
  }
  return true;
}

bool add_trailing_entries(map_context& c, const walk_result& w) {
  elf_output_state* out = elf_data(c.file)->output;
  if (!add_mbind_segments(c, w)) return false;
  kov_section* property = kov_find_section_by_name(c.file, ".note.zul.property");
  if (property != nullptr && property->size != 0 && !add_flagged_entry(c, elf::PT_ZUL_PROPERTY, property)) return false;
  kov_section* eh = out->eh_frame_hdr_section;
  if (eh != nullptr && eh->output_section != nullptr && loaded(eh->output_section) &&
      !c.map.append(plan_with(c.file, elf::PT_ZUL_EH_FRAME, &eh->output_section, 1)))
    return false;
  if (out->stack_flags != 0) {
    elf_segment_plan* m = plan_with(c.file, elf::PT_ZUL_STACK, nullptr, 0);
    if (!c.map.append(m)) return false;
    m->p_flags = out->stack_flags;
    m->flags_valid = 1;
    m->p_align = elf_hooks(c.file)->stack_segment_align;
    m->align_valid = m->p_align != 0;
    if (c.info != nullptr && c.info->stacksize > 0) {
      m->mem_size = static_cast<uint64_t>(c.info->stacksize);
      m->mem_size_valid = 1;
    }
  }
  return add_relro_entry(c);
}

bool build_default_map(kov_file* file, kov_link_info* info) {
  map_context c;
  c.file = file;
  c.info = info;
  collect_allocated_sections(c);
  choose_header_room(c);
  if (!add_interpreter_entries(c)) return false;
  kov_section* dynamic = kov_find_section_by_name(file, ".dynamic");
  if (dynamic != nullptr && loaded(dynamic)) c.dynamic = dynamic;
  if (!place_headers(c)) return false;
  if (!add_load_segments(c)) return false;
  if (c.dynamic != nullptr && !c.map.append(plan_with(file, elf::PT_DYNAMIC, &c.dynamic, 1))) return false;
  walk_result w;
  if (!add_note_segments(c, w)) return false;
  if (!add_tls_segment(c, w)) return false;
  if (!add_trailing_entries(c, w)) return false;
  elf_data(file)->output->segment_map = c.map.head;
  return true;
}

// Excluded sections never reach a segment, nor unallocated ones a PT_LOAD; a PT_LOAD that the default map left
// empty goes too, unless it carries the program headers.
void filter_map(kov_file* file, bool built_here) {
  elf_segment_plan** link = &elf_data(file)->output->segment_map;
  while (*link != nullptr) {
    elf_segment_plan* m = *link;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m->section_count; i++) {
      kov_section* s = m->sections[i];
      bool drop = (s->flags & KOV_SEC_EXCLUDE) != 0 || (m->p_type == elf::PT_LOAD && (s->flags & KOV_SEC_ALLOC) == 0);
      if (!drop) m->sections[kept++] = s;
    }
    m->section_count = kept;
    if (built_here && m->p_type == elf::PT_LOAD && kept == 0 && !m->includes_program_headers) {
      *link = m->next;
      continue;
    }
    link = &m->next;
  }
}

uint64_t octets_lma(const elf_segment_plan* m) {
  if (m->paddr_valid) return m->p_paddr;
  if (m->section_count == 0) return 0;
  const kov_section* s = m->sections[0];
  return (s->lma + m->vaddr_offset) * octets(s->owner);
}

}  // namespace

elf_segment_plan* elf_new_segment_plan(kov_file* file, uint32_t count) {
  uint64_t bytes = sizeof(elf_segment_plan) + uint64_t{count} * sizeof(kov_section*);
  auto* m = static_cast<elf_segment_plan*>(kov_pool_zalloc(file, bytes));
  if (m == nullptr) return nullptr;
  m->sections = reinterpret_cast<kov_section**>(m + 1);
  return m;
}

uint64_t get_program_header_size(kov_file* file, kov_link_info* info) {
  uint64_t count = 2;
  if (loadable_nonempty(kov_find_section_by_name(file, ".interp"))) count += 2;
  if (kov_find_section_by_name(file, ".dynamic") != nullptr) count++;
  if (info != nullptr && info->relro) count++;
  elf_output_state* out = elf_data(file)->output;
  if (out->eh_frame_hdr_section != nullptr) count++;
  if (out->stack_flags != 0) count++;
  kov_section* property = kov_find_section_by_name(file, ".note.zul.property");
  if (property != nullptr && property->size != 0) count++;
  bool tls = false;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (thread_local_section(s)) tls = true;
    if (!starts_note_run(s)) continue;
    count++;
    while (s->next != nullptr && starts_note_run(s->next) && s->next->alignment_power == s->alignment_power) {
      s = s->next;
      if (thread_local_section(s)) tls = true;
    }
  }
  if (tls) count++;
  if (uses_mbind(file)) {
    unsigned power = kov_ceil_log2(common_page_size(file, info));
    for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
      const elf_section_header& h = elf_section_data(s)->header;
      if ((h.sh_flags & elf::SHF_ZUL_MBIND) == 0) continue;
      if (h.sh_info > MBIND_MAX_INFO) {
        kov_report_error("%pB: ZUL_MBIND section `%pA' has invalid sh_info field: %d", file, s,
                         static_cast<int>(h.sh_info));
        continue;
      }
      if (s->alignment_power < power) s->alignment_power = power;
      count++;
    }
  }
  const elf_backend_hooks* hooks = elf_hooks(file);
  if (hooks->extra_segment_count != nullptr) {
    int extra = hooks->extra_segment_count(file, info);
    if (extra == -1) kov_internal_abort(__FILE__, __LINE__, "get_program_header_size");
    count += static_cast<uint64_t>(extra);
  }
  return count * hooks->size_ops->segment_header_size;
}

bool elf_build_segment_map(kov_file* file, kov_link_info* info) {
  elf_output_state* out = elf_data(file)->output;
  bool built_here = out->segment_map == nullptr;
  if (info != nullptr) info->user_segment_map = !built_here;
  if (built_here && file->section_count != 0 && !build_default_map(file, info)) return false;
  filter_map(file, built_here);
  const elf_backend_hooks* hooks = elf_hooks(file);
  if (hooks->adjust_segment_map != nullptr && !hooks->adjust_segment_map(file, info)) return false;
  uint64_t entries = 0;
  for (elf_segment_plan* m = out->segment_map; m != nullptr; m = m->next) entries++;
  out->program_header_size = entries * hooks->size_ops->segment_header_size;
  return true;
}

elf_segment_plan* elf_make_load_segment(kov_file* file, kov_section** sections, uint32_t first, uint32_t end,
                                        bool with_headers) {
  elf_segment_plan* m = plan_with(file, elf::PT_LOAD, sections + first, end - first);
  if (m == nullptr) return nullptr;
  if (with_headers && first == 0) {
    m->includes_file_header = 1;
    m->includes_program_headers = 1;
  }
  return m;
}

int elf_sort_sections(const void* a, const void* b) {
  const kov_section* x = *static_cast<kov_section* const*>(a);
  const kov_section* y = *static_cast<kov_section* const*>(b);
  if (x->lma != y->lma) return x->lma < y->lma ? -1 : 1;
  if (x->vma != y->vma) return x->vma < y->vma ? -1 : 1;
  // Sections that occupy no file space (".bss") follow the others at one address.
  auto no_file_space = [](const kov_section* s) { return !loaded(s) && !thread_local_section(s) && s->size != 0; };
  if (no_file_space(x) != no_file_space(y)) return no_file_space(x) ? 1 : -1;
  uint64_t xs = loaded(x) ? x->size : 0, ys = loaded(y) ? y->size : 0;
  if (xs != ys) return xs < ys ? -1 : 1;
  return x->target_index - y->target_index;
}

int elf_sort_segments(const void* a, const void* b) {
  const elf_segment_plan* x = *static_cast<elf_segment_plan* const*>(a);
  const elf_segment_plan* y = *static_cast<elf_segment_plan* const*>(b);
  if (x->p_type != y->p_type) {
    if (x->p_type == elf::PT_NULL) return 1;
    if (y->p_type == elf::PT_NULL) return -1;
    return x->p_type < y->p_type ? -1 : 1;
  }
  if (x->includes_file_header != y->includes_file_header) return x->includes_file_header ? -1 : 1;
  if (x->keep_map_order != y->keep_map_order) return x->keep_map_order ? -1 : 1;
  if (x->p_type == elf::PT_LOAD && !x->keep_map_order) {
    uint64_t lx = octets_lma(x), ly = octets_lma(y);
    if (lx != ly) return lx < ly ? -1 : 1;
  }
  return x->index - y->index;
}
