// Copying ELF private data from an input file to an output: the program-header layout (taken over or rebuilt),
// the table markers of absolute symbols, and the links of section headers that have no section of their own.
#include "kov/elf-write.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t PT_ZUL_MBIND_LO = 0x6474e555;
constexpr uint32_t PT_ZUL_MBIND_HI = PT_ZUL_MBIND_LO + 0xfff;

unsigned octets(const kov_file* file) {
  unsigned o = elf_octets_per_byte(file);
  return o == 0 ? 1 : o;
}

bool both_elf(const kov_file* a, const kov_file* b) { return elf_is_elf_file(a) && elf_is_elf_file(b); }

// [start, start + size) inside [base, base + extent), without overflow.
bool inside(uint64_t start, uint64_t size, uint64_t base, uint64_t extent) {
  return start >= base && start - base <= extent && size <= extent - (start - base);
}

const elf_section_header& header_of(const kov_section* s) { return elf_section_data(s)->header; }

uint64_t phdr_bytes(const elf_file_header& h) { return static_cast<uint32_t>(h.e_phnum * h.e_phentsize); }

uint64_t header_bytes(const elf_segment_plan* m, const elf_file_header& h) {
  return (m->includes_file_header ? h.e_ehsize : 0) + (m->includes_program_headers ? phdr_bytes(h) : 0);
}

// Input sections that belong to segment p, in file order.
std::vector<kov_section*> sections_in_segment(kov_file* input, const elf_segment_header& p) {
  std::vector<kov_section*> in;
  for (kov_section* s = input->first_section; s != nullptr; s = s->next)
    if (elf_section_data(s) != nullptr && elf_section_in_segment(&header_of(s), &p, true)) in.push_back(s);
  return in;
}

struct header_marks {
  bool phdr_included = false;
};

void mark_header_inclusion(elf_segment_plan* m, const elf_segment_header& p, const elf_file_header& eh,
                           header_marks* marks) {
  m->includes_file_header = p.p_offset == 0 && p.p_filesz >= eh.e_ehsize;
  m->includes_program_headers = 0;
  if (!marks->phdr_included || p.p_type != elf::PT_LOAD) {
    m->includes_program_headers = p.p_offset <= eh.e_phoff && p.p_offset + p.p_filesz >= eh.e_phoff + phdr_bytes(eh);
    if (p.p_type == elf::PT_LOAD && m->includes_program_headers) marks->phdr_included = true;
  }
}

bool any_physical_address(const elf_file_data* d) {
  for (uint32_t i = 0; i < d->header.e_phnum; i++)
    if (d->segment_headers[i].p_paddr != 0) return true;
  return false;
}

// ------------------------------------------------------------------------------------------------------------
// Taking the program headers over unchanged

bool take_over_headers(kov_file* input, kov_file* output) {
  elf_file_data* d = elf_data(input);
  const elf_file_header& eh = d->header;
  unsigned o = octets(input);
  bool paddr = any_physical_address(d);
  header_marks marks;
  elf_segment_plan* head = nullptr;
  elf_segment_plan** tail = &head;
  for (uint32_t i = 0; i < eh.e_phnum; i++) {
    const elf_segment_header& p = d->segment_headers[i];
    std::vector<kov_section*> in = sections_in_segment(input, p);
    elf_segment_plan* m = elf_new_segment_plan(output, static_cast<uint32_t>(in.size()));
    if (m == nullptr) return false;
    m->p_type = p.p_type;
    m->p_flags = p.p_flags;
    m->flags_valid = 1;
    m->p_paddr = p.p_paddr;
    m->paddr_valid = paddr;
    m->p_align = p.p_align;
    m->align_valid = 1;
    if (p.p_type == elf::PT_ZUL_STACK || p.p_type == elf::PT_ZUL_RELRO) {
      m->mem_size = p.p_memsz;
      m->mem_size_valid = 1;
    }
    mark_header_inclusion(m, p, eh, &marks);
    const kov_section* lowest = nullptr;
    for (kov_section* s : in) {
      m->sections[m->section_count++] = s->output_section;
      if ((s->flags & KOV_SEC_ALLOC) == 0) continue;
      if (lowest == nullptr || s->lma < lowest->lma) lowest = s;
      const elf_section_header& h = header_of(s);
      // Load addresses came from this header's p_paddr when the file was read: a disagreement means it is wrong.
      uint64_t in_segment = (s->flags & KOV_SEC_LOAD) != 0 ? h.sh_offset - p.p_offset : h.sh_addr - p.p_vaddr;
      if (s->lma * o - p.p_paddr != in_segment) m->paddr_valid = 0;
    }
    if (in.empty())
      m->vaddr_offset = p.p_vaddr / o;
    else if (m->paddr_valid)
      m->vaddr_offset = (m->p_paddr + header_bytes(m, eh)) / o - (lowest != nullptr ? lowest->lma : 0);
    *tail = m;
    tail = &m->next;
  }
  elf_data(output)->output->segment_map = head;
  return true;
}

// The output reproduces the input's segments only when every section in them arrived unchanged.
bool sections_unchanged(kov_file* input, kov_file* output) {
  for (kov_section* s = output->first_section; s != nullptr; s = s->next) s->segment_mark = 0;
  elf_file_data* d = elf_data(input);
  bool unchanged = true;
  for (uint32_t i = 0; i < d->header.e_phnum && unchanged; i++) {
    const elf_segment_header& p = d->segment_headers[i];
    if ((p.p_type == elf::PT_INTERP || p.p_type == elf::PT_DYNAMIC) && p.p_paddr == 0 && p.p_memsz == 0) return false;
    for (kov_section* s = input->first_section; s != nullptr && unchanged; s = s->next) {
      kov_section* os = s->output_section;
      if (os != nullptr) os->segment_mark = 1;
      if (elf_section_data(s) == nullptr || !elf_section_in_segment(&header_of(s), &p, true)) continue;
      unchanged = os != nullptr && s->flags == os->flags && s->lma == os->lma && s->vma == os->vma &&
                  s->size == os->size && s->raw_size == os->raw_size && s->alignment_power == os->alignment_power;
    }
  }
  for (kov_section* s = output->first_section; s != nullptr; s = s->next) {
    if (s->segment_mark == 0) unchanged = false;
    s->segment_mark = 0;
  }
  return unchanged;
}

// ------------------------------------------------------------------------------------------------------------
// Rebuilding the program headers around moved or removed sections

struct rewrite_context {
  kov_file* input;
  kov_file* output;
  std::vector<elf_segment_header> headers;  // the input's, as the first scan changes them
  unsigned o;
  uint64_t page;
  bool paddr;
  bool zero_paddr;
};

uint64_t extent_of(const elf_segment_header& p) { return p.p_filesz > p.p_memsz ? p.p_filesz : p.p_memsz; }

uint64_t section_size_in(const kov_section* s, const elf_segment_header& p) {
  const elf_section_header& h = header_of(s);
  bool tbss = (s->flags & KOV_SEC_THREAD_LOCAL) != 0 && (s->flags & KOV_SEC_LOAD) == 0;
  return tbss && p.p_type != elf::PT_TLS ? 0 : h.sh_size;
}

bool is_core_note(const rewrite_context& c, const elf_segment_header& p, const kov_section* s) {
  return c.input->format == KOV_FORMAT_CORE && p.p_type == elf::PT_NOTE && s->vma == 0 && s->lma == 0 &&
         inside(header_of(s).sh_offset, s->size, p.p_offset, p.p_filesz);
}

// Whether input section s lies in input segment p.
bool candidate(const rewrite_context& c, const kov_section* s, const elf_segment_header& p) {
  const elf_section_header& h = header_of(s);
  uint64_t size = section_size_in(s, p);
  bool by_address;
  if (p.p_paddr != 0)
    by_address = inside(s->lma * c.o, size, p.p_paddr, extent_of(p));
  else
    by_address = inside(s->vma * c.o, size, p.p_vaddr, extent_of(p));
  bool placed = ((s->flags & KOV_SEC_ALLOC) != 0 && by_address) ||
                (h.sh_type == elf::SHT_NOTE && p.p_type == elf::PT_NOTE && inside(h.sh_offset, h.sh_size, p.p_offset, p.p_filesz));
  if (!placed || p.p_type == elf::PT_ZUL_STACK) return false;
  bool tls = (s->flags & KOV_SEC_THREAD_LOCAL) != 0;
  if (p.p_type == elf::PT_TLS && !tls) return false;
  if (tls && p.p_type != elf::PT_LOAD && p.p_type != elf::PT_TLS) return false;
  if (p.p_type == elf::PT_DYNAMIC && s->size == 0 && s->vma * c.o == p.p_vaddr && std::strcmp(s->name, ".dynamic") != 0)
    return false;
  if (p.p_type == elf::PT_LOAD && s->segment_mark) return false;
  return true;
}

// The output section of s, placed by its LMA against base within the input segment's extent.
bool contained_by(const rewrite_context& c, const kov_section* os, const elf_segment_header& p, uint64_t base) {
  return inside(os->lma * c.o, os->size, base, extent_of(p));
}

void first_scan(rewrite_context& c) {
  std::vector<elf_segment_header>& hs = c.headers;
  for (elf_segment_header& p : hs) {
    if (p.p_type != elf::PT_INTERP || p.p_vaddr != 0 || p.p_paddr != 0 || p.p_memsz != 0 || p.p_filesz == 0) continue;
    for (kov_section* s = c.input->first_section; s != nullptr; s = s->next) {
      if (elf_section_data(s) == nullptr) continue;
      const elf_section_header& h = header_of(s);
      if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size == 0 || !inside(h.sh_offset, h.sh_size, p.p_offset, p.p_filesz))
        continue;
      p.p_vaddr = s->vma * c.o;
      break;
    }
  }
  for (elf_segment_header& p : hs)
    if (p.p_type == elf::PT_ZUL_RELRO) p.p_type = elf::PT_NULL;
  // Overlapping loads (in both kinds of address) become one.
  for (size_t i = 0; i < hs.size(); i++) {
    if (hs[i].p_type != elf::PT_LOAD) continue;
    for (size_t j = 0; j < i; j++) {
      elf_segment_header& a = hs[j];
      elf_segment_header& b = hs[i];
      if (a.p_type != elf::PT_LOAD) continue;
      uint64_t a_end = a.p_vaddr + extent_of(a), b_end = b.p_vaddr + extent_of(b);
      uint64_t a_pend = a.p_paddr + extent_of(a), b_pend = b.p_paddr + extent_of(b);
      bool overlap = a.p_vaddr < b_end && b.p_vaddr < a_end && a.p_paddr < b_pend && b.p_paddr < a_pend;
      if (!overlap) continue;
      if (a.p_vaddr < b.p_vaddr) {
        if (b_end > a_end) {
          a.p_memsz += b_end - a_end;
          a.p_filesz += b_end - a_end;
        }
        b.p_type = elf::PT_NULL;
        i = 0;
      } else {
        if (a_end > b_end) {
          b.p_memsz += a_end - b_end;
          b.p_filesz += a_end - b_end;
        }
        a.p_type = elf::PT_NULL;
      }
      break;
    }
  }
}

uint64_t align_power_up(uint64_t v, unsigned power) {
  uint64_t a = uint64_t{1} << power;
  return (v + a - 1) & ~(a - 1);
}

// The program headers of the output follow the output's own file header. After a move of the headers' load
// segment, and after a change of class (whose file header has another size), PT_PHDR's physical address is
// where they now are, not where the input had them.
void place_program_header_segment(rewrite_context& c, elf_segment_plan* head, const elf_segment_plan* holder) {
  const uint64_t header_size = elf_size(c.output)->file_header_size;
  if (holder == nullptr && header_size != elf_data(c.input)->header.e_ehsize)
    for (const elf_segment_plan* m = head; m != nullptr && holder == nullptr; m = m->next)
      if (m->p_type == elf::PT_LOAD && m->includes_program_headers && m->paddr_valid) holder = m;
  if (holder == nullptr) return;
  for (elf_segment_plan* m = head; m != nullptr; m = m->next)
    if (m->p_type == elf::PT_PHDR) {
      m->p_paddr = holder->p_paddr + (holder->includes_file_header ? header_size : 0);
      return;
    }
}

bool rewrite_headers(rewrite_context& c) {
  elf_file_data* d = elf_data(c.input);
  const elf_file_header& eh = d->header;
  for (kov_section* s = c.input->first_section; s != nullptr; s = s->next) s->segment_mark = 0;
  c.headers.assign(d->segment_headers, d->segment_headers + eh.e_phnum);
  c.paddr = any_physical_address(d);
  first_scan(c);
  header_marks marks;
  elf_segment_plan* head = nullptr;
  elf_segment_plan** tail = &head;
  elf_segment_plan* phdr_holder = nullptr;
  uint32_t phdr_estimate = 0;
  auto append = [&](elf_segment_plan* m) {
    *tail = m;
    tail = &m->next;
  };
  for (const elf_segment_header& p : c.headers) {
    if (p.p_type == elf::PT_NULL) continue;
    std::vector<kov_section*> found;
    kov_section* first = nullptr;
    for (kov_section* s = c.input->first_section; s != nullptr; s = s->next) {
      if (elf_section_data(s) == nullptr || !candidate(c, s, p)) continue;
      if (first == nullptr) first = s;
      if (s->output_section != nullptr) found.push_back(s);
    }
    uint32_t count = static_cast<uint32_t>(found.size());
    elf_segment_plan* m = elf_new_segment_plan(c.output, count);
    if (m == nullptr) return false;
    m->p_type = p.p_type;
    m->p_flags = p.p_flags;
    m->flags_valid = 1;
    if (p.p_type == elf::PT_LOAD && (c.input->flags & KOV_FILE_D_PAGED) != 0 && c.page > 1 && p.p_align > 1) {
      m->p_align = p.p_align < c.page ? p.p_align : c.page;
      m->align_valid = 1;
    }
    if (first == nullptr || first->output_section != nullptr) {
      m->p_paddr = p.p_paddr;
      m->paddr_valid = c.paddr;
    }
    mark_header_inclusion(m, p, eh, &marks);
    if (count == 0) {
      if (p.p_type == elf::PT_LOAD && (p.p_filesz != 0 || p.p_memsz == 0))
        kov_report_error("%pB: warning: empty loadable segment detected at vaddr=%#llx, is this intentional?", c.input,
                         static_cast<unsigned long long>(p.p_vaddr));
      m->vaddr_offset = p.p_vaddr / c.o;
      append(m);
      continue;
    }
    // Step one: sections that still fit at the segment's physical address.
    uint64_t matching = 0, suggested = 0;
    const kov_section* match = nullptr;
    const kov_section* suggestion = nullptr;
    uint32_t fitted = 0;
    for (kov_section* s : found) {
      kov_section* os = s->output_section;
      if (!c.paddr && p.p_vaddr != 0 && !c.zero_paddr && fitted == 0 && os->lma != 0 &&
          align_power_up(p.p_vaddr + header_bytes(m, eh), os->alignment_power * c.o) == os->vma * c.o)
        m->p_paddr = p.p_vaddr;
      if (contained_by(c, os, p, m->p_paddr) || is_core_note(c, p, s) ||
          (c.zero_paddr && inside(os->vma * c.o, os->size, p.p_vaddr, extent_of(p)))) {
        if (match == nullptr || os->lma < matching) {
          matching = os->lma;
          match = os;
        }
        m->sections[fitted++] = os;
      } else if (suggestion == nullptr) {
        suggested = os->lma;
        suggestion = os;
      }
    }
    if (fitted == count) {
      m->section_count = count;
      if (c.paddr && !c.zero_paddr) m->vaddr_offset = (m->p_paddr + header_bytes(m, eh)) / c.o - matching;
      append(m);
      continue;
    }
    // Step two: the segment starts at the first section that fitted, or at the first one.
    const kov_section* anchor = match != nullptr ? match : suggestion;
    m->p_paddr = (match != nullptr ? matching : suggested) * c.o;
    if (m->includes_program_headers) {
      m->p_paddr -= phdr_bytes(eh);
      phdr_estimate = eh.e_phnum;
      phdr_holder = m;
    }
    if (m->includes_file_header) {
      uint64_t align = uint64_t{1} << anchor->alignment_power;
      if (p.p_align != 0 && p.p_align < align) align = p.p_align;
      m->p_paddr -= eh.e_ehsize;
      m->p_paddr &= ~(align * c.o - 1);
    }
    // Step three: fill segments with the sections that follow each other, opening new ones for the rest.
    uint32_t placed = 0;
    // Each pass places at least the section it was started for; the bound only guards against a bad input.
    for (uint32_t pass = 0; pass <= count; pass++) {
      m->section_count = 0;
      uint64_t next_suggestion = 0;
      bool have_suggestion = false;
      for (kov_section*& s : found) {
        if (s == nullptr) continue;
        kov_section* os = s->output_section;
        if (!contained_by(c, os, p, m->p_paddr) && !is_core_note(c, p, s)) {
          if (!have_suggestion) {
            next_suggestion = os->lma;
            have_suggestion = true;
          }
          continue;
        }
        if (m->section_count == 0) {
          if (align_power_up(m->p_paddr + header_bytes(m, eh), os->alignment_power * c.o) != os->lma * c.o) {
            kov_set_error(KOV_ERR_CANNOT_HANDLE);
            return false;
          }
        } else {
          const kov_section* prev = m->sections[m->section_count - 1];
          uint64_t prev_end = prev->lma + prev->size;
          uint64_t pm = c.page;
          if (((prev_end + pm - 1) & ~(pm - 1)) < ((os->lma + pm - 1) & ~(pm - 1)) || prev_end > os->lma) {
            if (!have_suggestion) {
              next_suggestion = os->lma;
              have_suggestion = true;
            }
            continue;
          }
        }
        m->sections[m->section_count++] = os;
        placed++;
        if (p.p_type == elf::PT_LOAD) s->segment_mark = 1;
        s = nullptr;
      }
      append(m);
      if (placed >= count) break;
      elf_segment_plan* more = elf_new_segment_plan(c.output, count);
      if (more == nullptr) return false;
      more->p_type = p.p_type;
      more->p_flags = p.p_flags;
      more->flags_valid = 1;
      more->p_paddr = next_suggestion * c.o;
      more->paddr_valid = c.paddr;
      m = more;
    }
  }
  elf_data(c.output)->output->segment_map = head;
  if (phdr_holder != nullptr) {
    uint32_t entries = 0;
    for (elf_segment_plan* m = head; m != nullptr; m = m->next) entries++;
    if (entries > phdr_estimate) phdr_holder->p_paddr -= uint64_t{entries - phdr_estimate} * eh.e_phentsize;
  }
  place_program_header_segment(c, head, phdr_holder);
  return true;
}

uint64_t rebuild_page_size(kov_file* input, kov_file* output) {
  uint64_t page = 0;
  if (input->target == output->target) {
    elf_file_data* d = elf_data(input);
    for (uint32_t i = 0; i < d->header.e_phnum; i++) {
      const elf_segment_header& p = d->segment_headers[i];
      if (p.p_type != elf::PT_LOAD) continue;
      if (p.p_align > (uint64_t{1} << 62)) {
        kov_report_error("%pB: warning: segment alignment of %#llx is too large", input,
                         static_cast<unsigned long long>(p.p_align));
        continue;
      }
      if (p.p_align > page) page = p.p_align;
    }
  }
  if (page == 0) page = elf_hooks(output)->max_page_size;
  return page == 0 ? 1 : page;
}

}  // namespace

bool elf_section_in_segment(const elf_section_header* h, const elf_segment_header* p, bool check_addresses) {
  bool tls = (h->sh_flags & elf::SHF_TLS) != 0;
  bool alloc = (h->sh_flags & elf::SHF_ALLOC) != 0;
  bool nobits = h->sh_type == elf::SHT_NOBITS;
  uint32_t t = p->p_type;
  uint64_t size = tls && nobits && t != elf::PT_TLS ? 0 : h->sh_size;
  if (tls ? (t != elf::PT_TLS && t != elf::PT_ZUL_RELRO && t != elf::PT_LOAD) : (t == elf::PT_TLS || t == elf::PT_PHDR))
    return false;
  if (!alloc && (t == elf::PT_LOAD || t == elf::PT_DYNAMIC || t == elf::PT_ZUL_EH_FRAME || t == elf::PT_ZUL_STACK ||
                 t == elf::PT_ZUL_RELRO || (t >= PT_ZUL_MBIND_LO && t <= PT_ZUL_MBIND_HI)))
    return false;
  if (!nobits && !inside(h->sh_offset, h->sh_size, p->p_offset, p->p_filesz)) return false;
  if (check_addresses && alloc && !inside(h->sh_addr, size, p->p_vaddr, p->p_memsz)) return false;
  if ((t == elf::PT_DYNAMIC || t == elf::PT_NOTE) && p->p_memsz != 0 && h->sh_size == 0) {
    bool by_offset = nobits || (h->sh_offset > p->p_offset && h->sh_offset - p->p_offset < p->p_filesz);
    bool by_address = !alloc || (h->sh_addr > p->p_vaddr && h->sh_addr - p->p_vaddr < p->p_memsz);
    if (!by_offset || !by_address) return false;
  }
  return true;
}

bool elf_copy_header_private(kov_file* input, kov_file* output) {
  if (!both_elf(input, output)) return true;
  elf_file_data* d = elf_data(input);
  elf_output_state* out = elf_data(output)->output;
  if (out != nullptr && out->segment_map == nullptr && d->segment_headers != nullptr && d->header.e_phnum != 0) {
    bool same_vector = input->target == output->target;
    bool zero_paddr = elf_has_option(input, elf_option::ZERO_PHYSICAL_ADDRESSES);
    bool taken = false;
    if (same_vector && !zero_paddr && sections_unchanged(input, output)) {
      if (!take_over_headers(input, output)) return false;
      taken = true;
    }
    if (!taken) {
      rewrite_context c{input, output, {}, octets(input), rebuild_page_size(input, output), false, zero_paddr};
      if (!rewrite_headers(c)) return false;
    }
  }
  return elf_shrink_group_sections(input, nullptr);
}

bool elf_copy_symbol_private(kov_file* input, kov_symbol* is, kov_file* output, kov_symbol* os) {
  if (!both_elf(input, output)) return true;
  if ((os->flags & KOV_SYM_SYNTHETIC) != 0 || os->owner == nullptr || !elf_is_elf_file(os->owner)) return true;
  if ((is->flags & KOV_SYM_SYNTHETIC) != 0 || is->owner == nullptr || !elf_is_elf_file(is->owner) ||
      is->owner->format_data == nullptr)
    return true;
  uint32_t shndx = elf_symbol_of(is)->elf.st_shndx;
  if (shndx == 0 || !kov_is_absolute_section(is->section)) return true;
  elf_file_data* d = elf_data(input);
  uint32_t marker = shndx;
  if (shndx == d->symtab_index)
    marker = SHN_MARK_SYMTAB;
  else if (shndx == d->dynsym_index)
    marker = SHN_MARK_DYNSYM;
  else if (d->output != nullptr && shndx == d->output->string_table_index)
    marker = SHN_MARK_STRTAB;
  else if (d->output != nullptr && shndx == d->output->section_name_table_index)
    marker = SHN_MARK_SHSTRTAB;
  else
    for (elf_shndx_entry* e = d->symtab_shndx_list; e != nullptr; e = e->next)
      if (shndx == e->index) marker = SHN_MARK_SYMTAB_SHNDX;
  elf_symbol_of(os)->elf.st_shndx = marker;
  return true;
}

unsigned elf_find_matching_header(kov_file* output, const elf_section_header* in, unsigned hint) {
  if (in == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return 0;
  }
  elf_file_data* d = elf_data(output);
  auto matches = [&](const elf_section_header* o) {
    if (o == nullptr || o->sh_type != in->sh_type) return false;
    if ((o->sh_flags & ~elf::SHF_INFO_LINK) != (in->sh_flags & ~elf::SHF_INFO_LINK)) return false;
    if (o->sh_addralign != in->sh_addralign || o->sh_entsize != in->sh_entsize) return false;
    return in->sh_type == elf::SHT_SYMTAB || in->sh_type == elf::SHT_STRTAB || o->sh_size == in->sh_size;
  };
  if (hint < d->section_count && matches(d->section_headers[hint])) return hint;
  for (unsigned i = 1; i < d->section_count; i++)
    if (matches(d->section_headers[i])) return i;
  return 0;
}

bool elf_copy_special_fields(kov_file* input, kov_file* output, const elf_section_header* in, elf_section_header* out,
                             unsigned number) {
  if (out->sh_type == elf::SHT_NOBITS) {
    if (out->sh_link == 0) out->sh_link = in->sh_link;
    if (out->sh_info == 0) out->sh_info = in->sh_info;
    return true;
  }
  const elf_backend_hooks* hooks = elf_hooks(output);
  if (hooks->copy_special_header_links != nullptr && hooks->copy_special_header_links(input, output, in, out))
    return true;
  elf_file_data* d = elf_data(input);
  bool link_set = false;
  if (in->sh_link != 0) {
    if (in->sh_link >= d->section_count) {
      kov_report_error("%pB: invalid sh_link field (%d) in section number %d", input, static_cast<int>(in->sh_link),
                       static_cast<int>(number));
      return false;
    }
    unsigned link = elf_find_matching_header(output, d->section_headers[in->sh_link], in->sh_link);
    if (link != 0) {
      out->sh_link = link;
      link_set = true;
    } else {
      kov_report_error("%pB: failed to find link section for section %d", output, static_cast<int>(number));
    }
  }
  if (in->sh_info != 0) {
    if ((in->sh_flags & elf::SHF_INFO_LINK) != 0) {
      unsigned info = in->sh_info < d->section_count
                          ? elf_find_matching_header(output, d->section_headers[in->sh_info], in->sh_info)
                          : 0;
      if (info == 0) {
        kov_report_error("%pB: failed to find info section for section %d", output, static_cast<int>(number));
        return link_set;
      }
      out->sh_info = info;
      out->sh_flags |= elf::SHF_INFO_LINK;
    } else {
      out->sh_info = in->sh_info;
    }
  }
  return true;
}
