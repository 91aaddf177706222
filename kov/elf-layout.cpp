// ELF section numbering and file layout: every header built, sections numbered and linked, the symbol table
// built, segments chosen, and every section, program header and table given its file position once.
#include "kov/elf-write.h"
#include "kov/kov-link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns an output file's sections into a numbered section header table and gives headers, segments
// and contents their file offsets. elf_compute_file_layout drives it: file header, section
// headers, numbering, symbols and groups, then layout_segments for executables, dynamic objects
// and cores or layout_relocatable for the rest, and finally the program headers. Numbering must
// come first because links between headers are stored as indices. The segment path shares one
// segment_layout whose f is the next free file offset, handed on through next_file_offset. Headers
// whose size is not final get the PLACED_AT_FINISH mark instead of an offset.
constexpr uint32_t NAME_LATER = ~uint32_t{0};
constexpr uint64_t PLACED_AT_FINISH = ~uint64_t{0};
// This limit and SHNUM_EXTENDED agree. A symbol table at 0xfefd is followed by two string tables,
// for a count of exactly 0xff00 and no extension header. At 0xfefe the extension header is added
// and the count becomes 0xff02, which is above SHNUM_EXTENDED.
constexpr uint32_t SYMTAB_SHNDX_NEEDED = 0xfefe;  // from this symbol-table index on, symbols may need 32-bit indices
constexpr uint32_t SHNUM_EXTENDED = 0xff00;
constexpr uint32_t MAX_SECTIONS = 0xffffff00;

elf_file_data* data_of(kov_file* f) { return elf_data(f); }
elf_output_state* output_of(kov_file* f) { return elf_data(f)->output; }

// Matches ".ctf" and ".ctf.x" but not ".ctfx"; the fifth character has to end the name or start a
// suffix.
bool is_ctf_name(const char* name) {
  return std::strncmp(name, ".ctf", 4) == 0 && (name[4] == '\0' || name[4] == '.');
}

// Counts one more use of a section's name. A header whose name is still to be chosen carries
// NAME_LATER, which is no string table index and must not reach the table.
void ref_name(kov_file* file, const elf_section_header* h) {
  if (h->sh_name != NAME_LATER) elf_strtab_ref(output_of(file)->section_names, h->sh_name);
}

// Maps 0 to 1, since the layout divides by this value to get back from octets to address units.
unsigned octets(const kov_file* file) {
  unsigned o = elf_octets_per_byte(file);
  return o == 0 ? 1 : o;
}


// (vma - off) modulo m, the bias that keeps a segment's file offset congruent with its address.
uint64_t page_bias(uint64_t vma, uint64_t off, uint64_t m) { return m == 0 ? 0 : (vma - off) % m; }

// A file written outside a link needs a symbol table even without symbols if it is a plain object
// with relocations, because relocation headers link to it. The answer depends on
// KOV_FILE_HAS_RELOC, which number_groups_first may clear, so ask after that call.
bool symbol_table_wanted(const kov_file* file, const kov_link_info* info) {
  if (file->symbol_count != 0) return true;
  return info == nullptr && (file->flags & (KOV_FILE_HAS_RELOC | KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC)) == KOV_FILE_HAS_RELOC;
}

// ------------------------------------------------------------------------------------------------------------
// Numbering

void unlink_section(kov_file* file, kov_section* s) {
  // The section's own next and prev stay as they were; only its neighbours, the file's ends and
  // the count change.
  if (s->prev != nullptr) s->prev->next = s->next; else file->first_section = s->next;
  if (s->next != nullptr) s->next->prev = s->prev; else file->last_section = s->prev;
  file->section_count--;
}

// Gives section groups the lowest indices, from 1 because index 0 is the null header, and returns
// the next free one. A link that resolves groups leaves them unnumbered. Groups the linker created
// are taken off the section list. If no section has relocations, the file's flag is cleared, which
// can also remove the need for a symbol table.
uint32_t number_groups_first(kov_file* file, kov_link_info* info) {
  uint32_t next = 1;
  if (info != nullptr && info->resolve_section_groups) return next;
  bool any_relocs = false;
  for (kov_section* s = file->first_section; s != nullptr;) {
    // The successor is read first because the body may unlink s.
    kov_section* after = s->next;
    elf_section_private* sp = elf_section_data(s);
    if ((s->flags & KOV_SEC_RELOC) != 0) any_relocs = true;
    if (sp->header.sh_type == elf::SHT_GROUP) {
      if ((s->flags & KOV_SEC_LINKER_CREATED) != 0)
        unlink_section(file, s);
      else
        sp->index = static_cast<int32_t>(next++);
    }
    s = after;
  }
  if (!any_relocs) file->flags &= ~KOV_FILE_HAS_RELOC;
  return next;
}

// Adds the header of the table that holds 32-bit section indices for symbols. It goes to the front
// of the list, where number_sections and deferred_header look for it.
bool add_extension_header(kov_file* file, uint32_t index) {
  elf_file_data* d = data_of(file);
  if (d->symtab_shndx_list != nullptr) kov_assertion_failed(__FILE__, __LINE__);
  auto* e = static_cast<elf_shndx_entry*>(kov_pool_zalloc(file, sizeof(elf_shndx_entry)));
  if (e == nullptr) return false;
  uint64_t name = elf_strtab_add_string(output_of(file)->section_names, ".symtab_shndx", false);
  if (name == ELF_STRTAB_FAILED) return false;
  e->header.sh_name = static_cast<uint32_t>(name);
  e->index = index;
  e->next = d->symtab_shndx_list;
  d->symtab_shndx_list = e;
  return true;
}

// The linked section of a SHF_LINK_ORDER section, as it stands in the output.
bool link_order_target(kov_file* file, kov_section* s, uint32_t* index) {
  // On entry *index holds the present sh_link, and it is left alone when no linked section is
  // found. That makes a missing link no error.
  kov_section* linked = elf_section_data(s)->linked_section;
  // An output section a link made names the code of its first input that names some.
  for (auto* o = static_cast<kov_link_order_entry*>(s->map_head); linked == nullptr && o != nullptr; o = o->next) {
    const kov_section* in = o->kind == LINK_ORDER_INPUT_SECTION ? o->u.indirect.section : nullptr;
    if (in != nullptr && in->owner != file && elf_is_elf_file(in->owner)) linked = elf_section_data(in)->linked_section;
  }
  if (linked == nullptr) return true;
  // A linked section may belong to this file or to an input; for an input, its output section is
  // the one that has an index here.
  kov_section* out = linked->owner == file ? linked : linked->output_section;
  if (out == nullptr) {
    kov_report_error("%pB: sh_link of section `%pA' points to removed section `%pA' of `%pB'", file, s, linked,
                     linked->owner);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  if (kov_is_discarded_section(linked)) {
    kov_report_error("%pB: sh_link of section `%pA' points to discarded section `%pA' of `%pB'", file, s, linked,
                     linked->owner);
    // A discarded duplicate can be replaced by the copy that was kept, provided that copy reached
    // the output. The message above appears in both cases, but only the missing copy fails the
    // layout.
    kov_section* kept = linked->kept_section;
    if (kept == nullptr || kept->output_section == nullptr) {
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    out = kept->output_section;
  }
  *index = elf_section_index_of(file, out);
  return true;
}

// Returns 0 for a name that is not there. Most callers treat that as "leave sh_link alone"; the
// SHT_ZUL_LIBLIST case stores it.
uint32_t index_of_name(kov_file* file, const char* name) {
  kov_section* s = kov_find_section_by_name(file, name);
  return s != nullptr ? static_cast<uint32_t>(elf_section_data(s)->index) : 0;
}

// Links that follow from a section's type: tables name the string or symbol table they use.
void link_by_type(kov_file* file, kov_section* s, elf_section_header* h) {
  switch (h->sh_type) {
    case elf::SHT_STRTAB: {
      // ".stab" + X + "str" holds the strings of ".stab" + X.
      size_t n = std::strlen(s->name);
      // The shortest match is ".stabstr" with 8 characters, which serves ".stab"; ".stab.indexstr"
      // serves ".stab.index". The link is written into the header of the table, not of the string
      // section being visited.
      if (std::strncmp(s->name, ".stab", 5) == 0 && n >= 8 && std::strcmp(s->name + n - 3, "str") == 0) {
        std::string stab(s->name, n - 3);
        if (kov_section* t = kov_find_section_by_name(file, stab.c_str())) {
          elf_section_header& th = elf_section_data(t)->header;
          th.sh_entsize = 12;
          th.sh_link = static_cast<uint32_t>(elf_section_data(s)->index);
        }
      }
      break;
    }
    case elf::SHT_REL:
    case elf::SHT_RELA: {
      // These are sections whose own contents are relocations, so they name the dynamic symbol
      // table when there is one. Headers attached to a section through rel and rela are linked in
      // number_sections instead.
      if (uint32_t dynsym = index_of_name(file, ".dynsym")) h->sh_link = dynsym;
      const char* prefix = h->sh_type == elf::SHT_RELA ? ".rela" : ".rel";
      size_t p = std::strlen(prefix);
      if (std::strncmp(s->name, prefix, p) == 0) {
        // The rest of the name gives the section being relocated: ".rela.text" asks the back end
        // for ".text". sh_info is set only if the answer belongs to this file.
        if (kov_section* t = elf_hooks(file)->reloc_section_for(file, s->name + p)) {
          if (t->owner == file && elf_section_data(t) != nullptr) {
            h->sh_info = static_cast<uint32_t>(elf_section_data(t)->index);
            h->sh_flags |= elf::SHF_INFO_LINK;
          }
        }
      }
      break;
    }
    case elf::SHT_DYNAMIC:
    case elf::SHT_DYNSYM:
    case elf::SHT_ZUL_VERDEF:
    case elf::SHT_ZUL_VERNEED:
      if (uint32_t dynstr = index_of_name(file, ".dynstr")) h->sh_link = dynstr;
      break;
    case elf::SHT_HASH:
    case elf::SHT_ZUL_HASH:
    case elf::SHT_ZUL_VERSYM:
      if (uint32_t dynsym = index_of_name(file, ".dynsym")) h->sh_link = dynsym;
      break;
    case elf::SHT_ZUL_LIBLIST:
      h->sh_link = index_of_name(file, (h->sh_flags & elf::SHF_ALLOC) != 0 ? ".dynstr" : ".zul.libstr");
      break;
    case elf::SHT_GROUP:
      h->sh_link = data_of(file)->symtab_index;
      break;
    default:
      break;
  }
}

// Works in passes: hand out indices, fill the header table, then resolve links, which may point
// forward. An ordinary object with .text, its .rela.text and .data gets 1, 2 and 3, then the
// symbol table 4, its strings 5 and the section names 6, for a count of 7 with the null header.
bool number_sections(kov_file* file, kov_link_info* info) {
  elf_file_data* d = data_of(file);
  elf_output_state* out = output_of(file);
  uint32_t next = number_groups_first(file, info);
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    elf_section_private* sp = elf_section_data(s);
    // Groups already have their index from number_groups_first, or none at all.
    if (sp->header.sh_type != elf::SHT_GROUP) sp->index = static_cast<int32_t>(next++);
    ref_name(file, &sp->header);
    sp->rel.index = 0;
    sp->rela.index = 0;
    if (sp->rel.header != nullptr) {
      sp->rel.index = static_cast<int32_t>(next++);
      ref_name(file, sp->rel.header);
    }
    if (sp->rela.header != nullptr) {
      sp->rela.index = static_cast<int32_t>(next++);
      ref_name(file, sp->rela.header);
    }
  }
  bool symtab = symbol_table_wanted(file, info);
  if (symtab) {
    d->symtab_index = next++;
    ref_name(file, &d->symtab_header);
    // The extension header takes the index right after the symbol table, before the string table.
    if (d->symtab_index >= SYMTAB_SHNDX_NEEDED) {
      if (!add_extension_header(file, next++)) return false;
    }
    out->string_table_index = next++;
    ref_name(file, &d->strtab_header);
  }
  out->section_name_table_index = next++;
  ref_name(file, &d->shstrtab_header);
  d->header.e_shstrndx = out->section_name_table_index;
  uint32_t count = next;
  if (count >= MAX_SECTIONS) {
    kov_report_error("%pB: too many sections: %u", file, count);
    kov_set_error(KOV_ERR_NONREPRESENTABLE);
    return false;
  }
  d->header.e_shnum = count;
  d->section_count = count;

  // Slots start out null and are then filled by index; slot 0 gets an all-zero header, so loops
  // over the table begin at 1.
  d->section_headers = static_cast<elf_section_header**>(kov_pool_zalloc(file, uint64_t{count} * sizeof(void*)));
  auto* zero = static_cast<elf_section_header*>(kov_pool_zalloc(file, sizeof(elf_section_header)));
  if (d->section_headers == nullptr || zero == nullptr) return false;
  d->section_headers[0] = zero;
  d->section_headers[out->section_name_table_index] = &d->shstrtab_header;
  if (symtab) {
    d->section_headers[d->symtab_index] = &d->symtab_header;
    d->section_headers[out->string_table_index] = &d->strtab_header;
    d->symtab_header.sh_link = out->string_table_index;
    if (count > SHNUM_EXTENDED) {
      elf_shndx_entry* e = d->symtab_shndx_list;
      if (e == nullptr) {
        kov_assertion_failed(__FILE__, __LINE__);
      } else {
        d->section_headers[e->index] = &e->header;
        e->header.sh_link = d->symtab_index;
      }
    }
  }
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    elf_section_private* sp = elf_section_data(s);
    // Index 0 marks a section without a header of its own, such as a group left unnumbered;
    // storing it would overwrite the null header.
    if (sp->index != 0) d->section_headers[sp->index] = &sp->header;
    for (elf_reloc_part* part : {&sp->rel, &sp->rela}) {
      if (part->header == nullptr) continue;
      d->section_headers[part->index] = part->header;
      // A relocation header names the symbol table in sh_link and the section it applies to in
      // sh_info; SHF_INFO_LINK declares that sh_info is a section index.
      part->header->sh_link = d->symtab_index;
      part->header->sh_info = static_cast<uint32_t>(sp->index);
      part->header->sh_flags |= elf::SHF_INFO_LINK;
    }
  }
  // A pass of its own, because a link may name a section that comes later in the list and by now
  // all indices are known.
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    elf_section_header* h = &elf_section_data(s)->header;
    if ((h->sh_flags & elf::SHF_LINK_ORDER) != 0) {
      uint32_t index = h->sh_link;
      if (!link_order_target(file, s, &index)) return false;
      h->sh_link = index;
    }
    link_by_type(file, s, h);
  }
  return true;
}

// ------------------------------------------------------------------------------------------------------------
// Segment layout

struct segment_layout {
  kov_file* file;
  kov_link_info* info;
  elf_file_data* d;
  elf_output_state* out;
  const elf_size_ops* ops;
  unsigned o;           // octets per address unit
  uint64_t page;        // P
  uint32_t n = 0;       // map entries
  uint32_t room = 0;    // R, program headers reserved
  std::vector<elf_segment_plan*> sorted;
  elf_segment_plan* header_segment = nullptr;  // the PT_LOAD holding the program headers
  uint64_t f = 0;       // the next file offset
};

bool is_nobits(const kov_section* s) { return elf_section_data(s)->header.sh_type == elf::SHT_NOBITS; }

uint64_t phdr_bytes(const segment_layout& c) { return uint64_t{c.room} * c.ops->segment_header_size; }

// Writes zeros in blocks of up to 4096 bytes; 10000 bytes go out as 4096, 4096 and 1808. It moves
// the file's write position, so later writers have to seek for themselves.
bool write_zeros(kov_file* file, uint64_t at, uint64_t count) {
  if (count == 0) return true;
  if (at > static_cast<uint64_t>(INT64_MAX) || kov_io_seek(file, static_cast<int64_t>(at), SEEK_SET) != 0) return false;
  static const uint8_t zeros[4096] = {};
  while (count != 0) {
    uint64_t n = count < sizeof zeros ? count : sizeof zeros;
    if (kov_io_write(zeros, n, file) != static_cast<int64_t>(n)) return false;
    count -= n;
  }
  return true;
}

// Numbers the segment map, settles how many program headers get room and makes the sorted list
// that drives placement. Each plan's index is its place in the map, and segment_headers is
// addressed by it, so sorting changes the order of layout but not of the written headers.
bool prepare_map(segment_layout& c) {
  if (c.info == nullptr && !elf_build_segment_map(c.file, nullptr)) return false;
  for (elf_segment_plan* m = c.out->segment_map; m != nullptr; m = m->next) m->index = static_cast<int32_t>(c.n++);
  elf_file_header& eh = c.d->header;
  eh.e_phoff = c.n != 0 ? c.ops->file_header_size : 0;
  eh.e_phentsize = c.n != 0 ? c.ops->segment_header_size : 0;
  eh.e_phnum = c.n;
  // UINT64_MAX means that no size was promised yet. Otherwise elf_header_size or another caller
  // fixed a reservation, and section addresses may depend on it, so spare room is kept: 448 bytes
  // at 56 per header give room 8 even if the map has 6 entries.
  if (c.out->program_header_size == UINT64_MAX) {
    c.out->program_header_size = uint64_t{c.n} * c.ops->segment_header_size;
    c.room = c.n;
  } else {
    uint64_t r = c.ops->segment_header_size != 0 ? c.out->program_header_size / c.ops->segment_header_size : 0;
    if (r * c.ops->segment_header_size != c.out->program_header_size || r < c.n) kov_assertion_failed(__FILE__, __LINE__);
    c.room = static_cast<uint32_t>(r < c.n ? c.n : r);
  }
  if (c.n == 0) return true;
  c.d->segment_headers =
      static_cast<elf_segment_header*>(kov_pool_zalloc(c.file, uint64_t{c.room} * sizeof(elf_segment_header)));
  if (c.d->segment_headers == nullptr) return false;
  bool core = c.file->format == KOV_FORMAT_CORE;
  for (elf_segment_plan* m = c.out->segment_map; m != nullptr; m = m->next) {
    c.sorted.push_back(m);
    if (m->section_count <= 1 || (core && m->p_type == elf::PT_NOTE)) continue;
    // std::qsort keeps no order among equal elements, so each section's earlier position is
    // recorded in target_index before the sort.
    for (uint32_t i = 0; i < m->section_count; i++) m->sections[i]->target_index = static_cast<int32_t>(i);
    std::qsort(m->sections, m->section_count, sizeof(kov_section*), elf_sort_sections);
  }
  if (c.n > 1) std::qsort(c.sorted.data(), c.sorted.size(), sizeof(elf_segment_plan*), elf_sort_segments);
  return true;
}

// The segment's addresses, alignment and (for the header segment) the room of the program headers.
void start_segment(segment_layout& c, const elf_segment_plan* m, elf_segment_header* p) {
  p->p_type = m->p_type;
  p->p_flags = m->p_flags;
  if (m->section_count != 0) {
    // Address fields count address units while program headers count octets, hence the factor c.o.
    // An explicit physical address is taken as it stands.
    p->p_vaddr = (m->vaddr_offset + m->sections[0]->vma) * c.o;
    p->p_paddr = m->paddr_valid ? m->p_paddr : (m->vaddr_offset + m->sections[0]->lma) * c.o;
  } else {
    p->p_vaddr = m->vaddr_offset * c.o;
    p->p_paddr = m->paddr_valid ? m->p_paddr : 0;
  }
  if (m->p_type == elf::PT_LOAD && (c.file->flags & KOV_FILE_D_PAGED) != 0) {
    // An explicit alignment also replaces the layout's page size, and it stays in c.page for the
    // segments laid out after this one.
    if (m->align_valid) c.page = m->p_align;
    p->p_align = c.page;
  } else if (m->align_valid) {
    p->p_align = m->p_align;
  } else if (m->section_count == 0) {
    p->p_align = uint64_t{1} << c.ops->log2_file_align;
  }
  if (m == c.header_segment) {
    // With the file header included, the segment starts at offset 0 as p_offset already says.
    // Without it, the segment starts where the program headers will go, so this is read before c.f
    // moves past them.
    if (!m->includes_file_header) p->p_offset = c.f;
    c.f += phdr_bytes(c);
  }
}

// Header-only notes of headers: the file and program headers inside a segment.
bool account_headers(segment_layout& c, const elf_segment_plan* m, elf_segment_header* p) {
  const elf_segment_header* headers = c.d->segment_headers;
  if (m->includes_file_header) {
    if (!m->flags_valid) p->p_flags |= elf::PF_R;
    p->p_filesz = p->p_memsz = c.ops->file_header_size;
    if (m->p_type == elf::PT_LOAD) {
      if (m->section_count != 0) {
        // The headers sit in memory just below the first section, so its address must be at least
        // c.f. With the first section at 0x401000 and c.f at 0x1000, the segment starts at
        // 0x400000; a first section at 0x800 would leave no room.
        if (p->p_vaddr < c.f || (!m->paddr_valid && p->p_paddr < c.f)) {
          kov_report_error("%pB: not enough room for program headers, try linking with -N", c.file);
          kov_set_error(KOV_ERR_BAD_VALUE);
          return false;
        }
        p->p_vaddr -= c.f;
        if (!m->paddr_valid) p->p_paddr -= c.f;
      }
    } else if (c.sorted[0]->includes_file_header) {
      // Another segment that covers the file header takes its address from the first sorted
      // segment. Its header must already be laid out, so the sort has to put that segment ahead.
      const elf_segment_header& fh = headers[c.sorted[0]->index];
      p->p_vaddr = fh.p_vaddr;
      if (!m->paddr_valid) p->p_paddr = fh.p_paddr;
    }
  }
  if (m->includes_program_headers) {
    if (!m->flags_valid) p->p_flags |= elf::PF_R;
    p->p_filesz += phdr_bytes(c);
    p->p_memsz += phdr_bytes(c);
    if (!m->includes_file_header) {
      if (m->p_type == elf::PT_LOAD) {
        c.d->header.e_phoff = p->p_offset;
        if (m->section_count != 0) {
          // c.f now lies past the program headers and any alignment step, so the difference is
          // what precedes the first section in this segment.
          p->p_vaddr -= c.f - p->p_offset;
          if (!m->paddr_valid) p->p_paddr -= c.f - p->p_offset;
        }
      } else if (c.header_segment != nullptr) {
        const elf_segment_header& hp = headers[c.header_segment->index];
        // The program headers follow the file header, so their address in the loaded segment is
        // its start, plus the file header's size if that is loaded too.
        uint64_t past = c.header_segment->includes_file_header ? c.ops->file_header_size : 0;
        p->p_vaddr = hp.p_vaddr + past;
        if (!m->paddr_valid) p->p_paddr = hp.p_paddr + past;
        p->p_offset = hp.p_offset + past;
      } else {
        p->p_offset = c.ops->file_header_size;
      }
    }
  }
  return true;
}

// Places one section of segment m; sections of a PT_LOAD move the file offset, the others only take account.
bool place_in_segment(segment_layout& c, const elf_segment_plan* m, elf_segment_header* p, uint32_t i,
                      uint64_t* bias) {
  // adjust is the memory gap between the end of the segment so far and the section's load address.
  // A segment at 0x1000 with 0x234 bytes and a section at 0x1240 give 0xc. Thread-local NOBITS
  // sections take no memory in a PT_LOAD and skip this step.
  kov_section* s = m->sections[i];
  elf_section_header* h = &elf_section_data(s)->header;
  bool nobits = h->sh_type == elf::SHT_NOBITS;
  bool alloc = (h->sh_flags & elf::SHF_ALLOC) != 0;
  bool tls = (h->sh_flags & elf::SHF_TLS) != 0;
  uint64_t a = uint64_t{1} << s->alignment_power;
  bool load = p->p_type == elf::PT_LOAD;
  uint64_t adjust = 0;
  if ((load || p->p_type == elf::PT_TLS) && (!nobits || (alloc && (!tls || p->p_type == elf::PT_TLS)))) {
    uint64_t end = p->p_paddr + p->p_memsz;
    uint64_t start = s->lma * c.o;
    adjust = start - end;
    // The section would start before the end of the previous one, or the end wrapped around. It is
    // moved up to that end with a message, and the layout goes on.
    if (adjust != 0 && (start < end || end < p->p_paddr)) {
      kov_report_error("%pB: section %pA lma %#llx adjusted to %#llx", c.file, s,
                       static_cast<unsigned long long>(start / c.o), static_cast<unsigned long long>(end / c.o));
      s->lma = end / c.o;
      adjust = 0;
    }
    p->p_memsz += adjust;
    if (load) {
      if (!nobits) {
        // p_memsz already includes adjust, so the test is true when earlier memory had no file
        // bytes. With 0x100 bytes of data, 0x80 of NOBITS and then more data directly behind,
        // p_memsz is 0x180 and p_filesz 0x100, so 0x80 zeros are written.
        if (p->p_filesz + adjust < p->p_memsz) {
          // A section with contents after NOBITS sections: their memory takes file space, zero-filled.
          uint64_t gap = p->p_memsz - p->p_filesz;
          if (!write_zeros(c.file, c.f, gap)) return false;
          p->p_filesz += gap;
          c.f += gap;
        } else {
          p->p_filesz += adjust;
          c.f += adjust;
        }
      } else if (i == 0) {
        c.f += adjust;
        *bias += adjust;
      }
    }
  }
  bool core_note = p->p_type == elf::PT_NOTE && c.file->format == KOV_FORMAT_CORE;
  if (core_note) {
    // In a core file the first section stands for the whole note segment; the others are emptied
    // so that they take no space of their own.
    if (i == 0) {
      h->sh_offset = c.f;
      s->file_pos = static_cast<int64_t>(c.f);
      c.f += h->sh_size;
      p->p_filesz = h->sh_size;
      p->p_memsz = 0;
      p->p_align = 1;
    } else {
      s->file_pos = 0;
      s->size = 0;
      s->flags = 0;
      return true;
    }
  } else if (load) {
    h->sh_offset = c.f;
    // A NOBITS section also gets the current offset but does not advance it, so the next section
    // with contents can start at the same place.
    s->file_pos = static_cast<int64_t>(c.f);
    if (!nobits) {
      c.f += h->sh_size;
      p->p_filesz += h->sh_size;
      if (alloc) p->p_memsz += h->sh_size;
    } else if (alloc && !tls) {
      p->p_memsz += h->sh_size;
    }
  } else {
    if (p->p_type == elf::PT_TLS && !nobits) p->p_filesz += adjust;
    // A thread-local NOBITS section that no PT_LOAD placed still has offset 0. It gets one that is
    // congruent with its address modulo its alignment, without using file space.
    if (nobits && tls && h->sh_offset == 0) {
      h->sh_offset = c.f + page_bias(h->sh_addr, c.f, a);
      s->file_pos = static_cast<int64_t>(h->sh_offset);
    }
    if (!nobits) {
      p->p_filesz += h->sh_size;
      if (alloc) p->p_memsz += h->sh_size;
    } else if (alloc && (p->p_type == elf::PT_TLS || !tls)) {
      p->p_memsz += h->sh_size;
    }
  }
  // A paged PT_LOAD is left out because its alignment is the page size, chosen in start_segment.
  if (!core_note && a > p->p_align && !m->align_valid && !(load && (c.file->flags & KOV_FILE_D_PAGED) != 0))
    p->p_align = a;
  if (!m->flags_valid) {
    p->p_flags |= elf::PF_R;
    if ((h->sh_flags & elf::SHF_EXECINSTR) != 0) p->p_flags |= elf::PF_X;
    if ((h->sh_flags & elf::SHF_WRITE) != 0) p->p_flags |= elf::PF_W;
  }
  return true;
}

// Lists a segment whose sections it cannot hold on the error stream.
void list_segment(const elf_segment_plan* m, uint32_t type) {
  // Flushing standard output first keeps the listing in sequence with what was printed there
  // before.
  std::fflush(stdout);
  char name[32];
  const char* known = elf_segment_type_name(type);
  if (known != nullptr)
    std::snprintf(name, sizeof name, "%s", known);
  else if (type >= 0x70000000 && type <= 0x7fffffff)
    std::snprintf(name, sizeof name, "LOPROC+%7.7x", type - 0x70000000);
  else if (type >= 0x60000000 && type <= 0x6fffffff)
    std::snprintf(name, sizeof name, "LOOS+%7.7x", type - 0x60000000);
  else
    std::snprintf(name, sizeof name, "%8.8x", type);
  std::fprintf(stderr, "%s:", name);
  for (uint32_t i = 0; i < m->section_count; i++) std::fprintf(stderr, " %s", m->sections[i]->name);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

// Reports sections of a PT_LOAD that fall outside its file or memory range, or that are not
// allocated. It is a diagnostic: the layout continues. The ranges are compared by subtraction, so
// a large offset or size cannot wrap past the limit.
void check_load_segment(segment_layout& c, const elf_segment_plan* m, const elf_segment_header* p, uint32_t j) {
  bool check_vma = true;
  for (uint32_t i = 1; i < m->section_count && check_vma; i++) {
    const kov_section* a = m->sections[i - 1];
    const kov_section* b = m->sections[i];
    auto tbss = [](const kov_section* s) {
      const elf_section_header& h = elf_section_data(s)->header;
      return h.sh_type == elf::SHT_NOBITS && (h.sh_flags & elf::SHF_TLS) != 0;
    };
    // Two neighbouring sections with contents or memory at the same address are overlays, which
    // the address test cannot judge, so it is turned off for the whole segment.
    if (a->size != 0 && b->size != 0 && !tbss(a) && !tbss(b) && a->vma == b->vma) check_vma = false;
  }
  for (uint32_t i = 0; i < m->section_count; i++) {
    kov_section* s = m->sections[i];
    const elf_section_header& h = elf_section_data(s)->header;
    bool nobits = h.sh_type == elf::SHT_NOBITS;
    if (nobits && (h.sh_flags & elf::SHF_TLS) != 0) continue;
    bool bad = (h.sh_flags & elf::SHF_ALLOC) == 0;
    if (!nobits && (h.sh_offset < p->p_offset || h.sh_offset - p->p_offset > p->p_filesz ||
                    h.sh_size > p->p_filesz - (h.sh_offset - p->p_offset)))
      bad = true;
    uint64_t size = h.sh_size;
    if (check_vma && (h.sh_addr < p->p_vaddr || h.sh_addr - p->p_vaddr > p->p_memsz || size > p->p_memsz - (h.sh_addr - p->p_vaddr)))
      bad = true;
    if (!bad) continue;
    kov_report_error("%pB: section `%pA' can't be allocated in segment %d", c.file, s, static_cast<int>(j));
    list_segment(m, p->p_type);
  }
}

// Walks the sorted segments and moves c.f through the file. Each one gets its addresses, then a
// step that aligns the offset, then its headers and last its sections; later steps read fields
// that earlier ones set.
bool assign_load_positions(segment_layout& c) {
  c.f = c.ops->file_header_size;
  for (elf_segment_plan* m : c.sorted)
    if (m->p_type == elf::PT_LOAD && m->includes_program_headers) {
      c.header_segment = m;
      break;
    }
  // If no PT_LOAD holds the program headers, they take their room right behind the file header;
  // otherwise start_segment reserves it when it reaches that segment.
  if (c.header_segment == nullptr) c.f += phdr_bytes(c);
  bool core = c.file->format == KOV_FORMAT_CORE;
  for (uint32_t j = 0; j < c.sorted.size(); j++) {
    elf_segment_plan* m = c.sorted[j];
    elf_segment_header* p = &c.d->segment_headers[m->index];
    start_segment(c, m, p);
    if (m->p_type == elf::PT_DYNAMIC && m->section_count > 1 && std::strcmp(m->sections[0]->name, ".dynamic") != 0) {
      kov_report_error("%pB: The first section in the PT_DYNAMIC segment is not the .dynamic section", c.file);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (m->p_type == elf::PT_NOTE)
      for (uint32_t i = 0; i < m->section_count; i++) elf_section_data(m->sections[i])->header.sh_type = elf::SHT_NOTE;
    uint64_t bias = 0;
    bool no_contents = false;
    if (m->p_type == elf::PT_LOAD && m->section_count != 0) {
      uint64_t a;
      if (m->align_valid) {
        a = p->p_align;
      } else {
        unsigned power = 0;
        for (uint32_t i = 0; i < m->section_count; i++)
          if (m->sections[i]->alignment_power > power) power = m->sections[i]->alignment_power;
        a = uint64_t{1} << power;
        // The alignment is the larger of the page size and the strictest section, so a section
        // aligned to 0x4000 raises a page of 0x1000 to 0x4000.
        if (a < c.page) a = c.page;
      }
      no_contents = true;
      for (uint32_t i = 0; i < m->section_count; i++) {
        kov_section* s = m->sections[i];
        // Neither loaded nor holding contents means nothing to store, so the section becomes
        // NOBITS before the segment is tested for contents.
        if ((s->flags & (KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS)) == 0) elf_section_data(s)->header.sh_type = elf::SHT_NOBITS;
        if (!is_nobits(s)) no_contents = false;
      }
      // Offset and address must agree modulo the alignment for the segment to be mapped. With
      // address 0x401000, offset 0x200 and alignment 0x1000 the bias is 0xe00, which moves the
      // offset to 0x1000.
      bias = page_bias(p->p_vaddr, c.f, a * c.o);
      uint64_t m_page = c.page;
      // Back ends with this option do not let two segments share a file page. With offset 0x1234,
      // address 0x3800 and pages of 0x1000 the bias is 0x5cc and leads to 0x1800, still in the old
      // page, so another 0x1000 is added and the segment starts at 0x2800.
      if (j != 0 && (c.file->flags & KOV_FILE_D_PAGED) != 0 && elf_has_option(c.file, elf_option::AVOID_PAGE_ALIAS) &&
          (c.f & (m_page - 1)) != 0 && (c.f & ~(m_page - 1)) == ((c.f + bias) & ~(m_page - 1)))
        bias += m_page;
      c.f += bias;
      // A segment with contents keeps its alignment step; one without hands it back after its
      // sections, so it leaves no hole in the file.
      if (!no_contents) bias = 0;
    }
    if (!account_headers(c, m, p)) return false;
    if (m->p_type == elf::PT_LOAD || (m->p_type == elf::PT_NOTE && core)) {
      if (!m->includes_file_header && !m->includes_program_headers) {
        p->p_offset = c.f;
        if (no_contents) {
          // With nothing to read from the file, the offset only has to stay congruent with the
          // address. Offset 0x5234 becomes 0x234 for an alignment of 0x1000, which keeps it from
          // pointing past the end of a short file.
          uint64_t align = c.page > p->p_align ? c.page : p->p_align;
          if (align < 1) align = 1;
          p->p_offset = c.f % align;
        }
      } else {
        // The alignment step lies between the headers and the first section and belongs to the
        // segment. Headers of 0x200 bytes and c.f at 0x1000 add 0xe00.
        uint64_t gap = c.f - (p->p_offset + p->p_filesz);
        if (!no_contents) p->p_filesz += gap;
        p->p_memsz += gap;
      }
    }
    for (uint32_t i = 0; i < m->section_count; i++)
      if (!place_in_segment(c, m, p, i, &bias)) return false;
    c.f -= bias;
    if (c.header_segment == nullptr && m->p_type == elf::PT_PHDR) {
      const elf_backend_hooks* hooks = elf_hooks(c.file);
      bool allowed = hooks->allow_non_load_segment != nullptr &&
                     hooks->allow_non_load_segment(c.file, c.d->segment_headers, c.n);
      if (!allowed) {
        // Outside a link this is an error. In a link it goes to the report_info callback, if there
        // is one, and the layout continues.
        if (c.info == nullptr) {
          kov_report_error("%pB: error: PHDR segment not covered by LOAD segment", c.file);
          kov_set_error(KOV_ERR_BAD_VALUE);
          return false;
        }
        if (c.info->callbacks != nullptr && c.info->callbacks->report_info != nullptr)
          c.info->callbacks->report_info("%X%P: error: PHDR segment not covered by LOAD segment\n");
      }
    }
    if (m->p_type == elf::PT_LOAD && !core) check_load_segment(c, m, p, j);
  }
  c.out->next_file_offset = c.f;
  return true;
}

// A link's "__ehdr_start" names the loaded file header.
void define_ehdr_start(segment_layout& c) {
  if (c.info == nullptr || c.info->hash == nullptr || c.header_segment == nullptr ||
      !c.header_segment->includes_file_header)
    return;
  // Only a symbol that still lacks a definition, or is common, is set; a program's own definition
  // wins. This runs after the segments are placed, because p_vaddr of the header segment is final
  // only then.
  kov_link_symbol_entry* e = kov_link_lookup_symbol(c.info->hash, "__ehdr_start", false, false, true);
  if (e == nullptr) return;
  if (e->state != LINK_SYM_NEW && e->state != LINK_SYM_UNDEFINED && e->state != LINK_SYM_UNDEFINED_WEAK &&
      e->state != LINK_SYM_COMMON)
    return;
  const elf_segment_header& hp = c.d->segment_headers[c.header_segment->index];
  kov_section* base = nullptr;
  if (c.header_segment->section_count != 0) base = c.header_segment->sections[0];
  for (elf_segment_plan* m = c.out->segment_map; base == nullptr && m != nullptr; m = m->next)
    if (m->p_type == elf::PT_LOAD && m->section_count != 0) base = m->sections[0];
  uint64_t address = hp.p_vaddr / c.o;
  e->state = LINK_SYM_DEFINED;
  e->u.defined.section = base != nullptr ? base : &kov_absolute_section;
  // The value is relative to the base section and may wrap: for an address of 0x400000 and a base
  // at 0x401000 it is -0x1000 in unsigned form, and adding the base gives the address back.
  e->u.defined.value = base != nullptr ? address - base->vma : address;
}

// Tells which headers cannot be placed yet: relocation headers without a section, sections to be
// compressed, CTF sections of a linker output, and the symbol and string tables.
bool deferred_header(kov_file* file, const elf_section_header* h) {
  elf_file_data* d = data_of(file);
  kov_section* s = h->section;
  if ((h->sh_type == elf::SHT_REL || h->sh_type == elf::SHT_RELA) && s == nullptr) return true;
  if (s != nullptr && ((s->flags & KOV_SEC_ELF_COMPRESS) != 0 || (is_ctf_name(s->name) && file->linker_output)))
    return true;
  if (h == &d->symtab_header || h == &d->strtab_header || h == &d->shstrtab_header) return true;
  return d->symtab_shndx_list != nullptr && h == &d->symtab_shndx_list->header;
}

// Gives offsets to what no segment placed, in header order, starting where the segments ended. It
// must precede assign_non_load_segments, which reads file_pos of these sections.
void place_remaining_sections(segment_layout& c) {
  uint64_t f = c.out->next_file_offset;
  uint64_t page = c.info != nullptr && c.info->max_page_size != 0 ? c.info->max_page_size : elf_hooks(c.file)->max_page_size;
  if (page == 0) page = 1;
  for (uint32_t i = 1; i < c.d->section_count; i++) {
    elf_section_header* h = c.d->section_headers[i];
    kov_section* s = h->section;
    // Offsets start behind the file header, so a nonzero file_pos marks a section that was already
    // placed. NOBITS sections without contents need no place either.
    if (s != nullptr && (s->file_pos != 0 || (h->sh_type == elf::SHT_NOBITS && h->contents == nullptr))) {
      if (h->sh_offset != static_cast<uint64_t>(s->file_pos)) kov_assertion_failed(__FILE__, __LINE__);
    } else if ((h->sh_flags & elf::SHF_ALLOC) != 0) {
      if (h->sh_size != 0 && !elf_is_debug_info_file(c.file))
        kov_report_error("%pB: warning: allocated section `%s' not in segment", c.file,
                         s != nullptr ? s->name : "*unknown*");
      bool paged = h->sh_size != 0 && (c.file->flags & KOV_FILE_D_PAGED) != 0;
      uint64_t m = paged ? page : (h->sh_addralign == 0 ? 1 : h->sh_addralign);
      // Even outside a segment, an allocated section keeps its offset congruent with its address,
      // modulo the page in a paged file and modulo its own alignment otherwise.
      f += page_bias(h->sh_addr, f, m);
      f = elf_place_section_header(h, f, false);
    } else if (deferred_header(c.file, h)) {
      h->sh_offset = PLACED_AT_FINISH;
    } else {
      f = elf_place_section_header(h, f, true);
    }
  }
  c.out->next_file_offset = f;
}

// Derives the relro header from an address range, given by the link or by the copied segment map.
// It looks for the first PT_LOAD that overlaps the range and its first non-empty section inside
// it, so the loads must already have addresses and offsets.
bool fill_relro(segment_layout& c, const elf_segment_plan* m, elf_segment_header* p) {
  uint64_t start, end;
  if (c.info != nullptr) {
    start = c.info->relro_start;
    end = c.info->relro_end;
  } else {
    if (m->section_count == 0) {
      *p = {};
      return true;
    }
    if (!m->mem_size_valid) kov_internal_abort(__FILE__, __LINE__, "assign_file_positions_for_non_load_sections");
    start = m->sections[0]->vma;
    end = start + m->mem_size / c.o;
  }
  const elf_segment_header* headers = c.d->segment_headers;
  for (const elf_segment_plan* l = c.out->segment_map; l != nullptr && start < end; l = l->next) {
    if (l->p_type != elf::PT_LOAD || l->section_count == 0) continue;
    const kov_section* last = l->sections[l->section_count - 1];
    const kov_section* first = l->sections[0];
    if (last->vma + last->size / c.o <= start || first->vma >= end) continue;
    for (uint32_t i = 0; i < l->section_count; i++) {
      const kov_section* s = l->sections[i];
      if (s->vma < start || s->vma >= end || s->size == 0) continue;
      const elf_segment_header& lp = headers[l->index];
      p->p_vaddr = s->vma * c.o;
      p->p_paddr = s->lma * c.o;
      p->p_offset = static_cast<uint64_t>(s->file_pos);
      p->p_memsz = end * c.o - p->p_vaddr;
      // The file size stops where the load's file bytes end. For a load at 0x3000 with 0x600 file
      // bytes, a section at 0x3200 and a range end of 0x4000, p_memsz is 0xe00 but p_filesz only
      // 0x400.
      uint64_t rest = lp.p_vaddr + lp.p_filesz - p->p_vaddr;
      p->p_filesz = p->p_memsz < rest ? p->p_memsz : rest;
      if (!m->align_valid) p->p_align = 1;
      if (!m->flags_valid) p->p_flags = elf::PF_R;
      return true;
    }
  }
  // Nothing lies in the range. The cleared header keeps its slot as a PT_NULL entry, so the
  // indices of the others do not move.
  if (c.info != nullptr) kov_assertion_failed(__FILE__, __LINE__);
  *p = {};
  return true;
}

// Completes the segments that place no sections themselves, from the offsets their sections got in
// the loads or in place_remaining_sections.
bool assign_non_load_segments(segment_layout& c) {
  bool core = c.file->format == KOV_FORMAT_CORE;
  for (elf_segment_plan* m = c.out->segment_map; m != nullptr; m = m->next) {
    elf_segment_header* p = &c.d->segment_headers[m->index];
    if (m->p_type == elf::PT_ZUL_RELRO) {
      if (!fill_relro(c, m, p)) return false;
    } else if (m->p_type == elf::PT_ZUL_STACK) {
      if (m->mem_size_valid) p->p_memsz = m->mem_size;
    } else if (m->p_type == elf::PT_PHDR && m->section_count != 0) {
      m->section_count = 0;
    } else if (m->section_count != 0 && m->p_type != elf::PT_LOAD && !(m->p_type == elf::PT_NOTE && core)) {
      if (m->includes_file_header || m->includes_program_headers) {
        kov_report_error("%pB: error: non-load segment %d includes file header and/or program header", c.file,
                         m->index);
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      p->p_filesz = 0;
      p->p_offset = static_cast<uint64_t>(m->sections[0]->file_pos);
      // The last section with contents sets the file size, so gaps between sections count.
      // Sections at 0x200 with 0x40 bytes and at 0x260 with 0x10 give 0x70, where the sum of the
      // sizes made earlier would be 0x50.
      for (uint32_t i = m->section_count; i-- > 0;) {
        const kov_section* s = m->sections[i];
        const elf_section_header& h = elf_section_data(s)->header;
        if (h.sh_type == elf::SHT_NOBITS) continue;
        p->p_filesz = static_cast<uint64_t>(s->file_pos) - p->p_offset + h.sh_size;
        if (p->p_type == elf::PT_NOTE && (h.sh_flags & elf::SHF_ALLOC) != 0) p->p_memsz = p->p_filesz;
        break;
      }
    }
  }
  return true;
}

bool layout_segments(kov_file* file, kov_link_info* info) {
  // The initializers go by position, so they have to follow the member order of segment_layout;
  // the page size starts at 1, which means no paging.
  segment_layout c{file, info, data_of(file), output_of(file), elf_size(file), octets(file), 1, 0, 0, {}, nullptr, 0};
  if ((file->flags & KOV_FILE_D_PAGED) != 0) {
    c.page = info != nullptr && info->max_page_size != 0 ? info->max_page_size : elf_hooks(file)->max_page_size;
    if (c.page == 0) c.page = 1;
  }
  if (!prepare_map(c)) return false;
  if (c.n == 0) {
    // Without segments the sections start right behind the file header and there are no program
    // headers to make room for.
    c.out->next_file_offset = c.ops->file_header_size;
  } else {
    if (!assign_load_positions(c)) return false;
    define_ehdr_start(c);
  }
  place_remaining_sections(c);
  return c.n == 0 || assign_non_load_segments(c);
}

// Objects have no program headers: everything follows the file header in section order.
void layout_relocatable(kov_file* file) {
  elf_file_data* d = data_of(file);
  uint64_t f = d->header.e_ehsize;
  for (uint32_t i = 1; i < d->section_count; i++) {
    elf_section_header* h = d->section_headers[i];
    if (deferred_header(file, h))
      h->sh_offset = PLACED_AT_FINISH;
    else
      f = elf_place_section_header(h, f, true);
  }
  d->output->next_file_offset = f;
  d->output->program_header_size = 0;
}

bool fill_file_header(kov_file* file, kov_link_info* info) {
  const elf_backend_hooks* hooks = elf_hooks(file);
  if (hooks->before_write != nullptr) hooks->before_write(file, info);
  return hooks->fill_file_header != nullptr ? hooks->fill_file_header(file, info) : elf_fill_output_file_header(file, info);
}

bool make_section_headers(kov_file* file, kov_link_info* info) {
  elf_section_header_pass pass{info, false};
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) elf_make_section_header(file, s, &pass);
  return !pass.failed;
}

// Outside a link it builds the symbol table and fills the group sections. In a link it returns at
// once with *built unset, so elf_compute_file_layout does not write symbol tables either.
bool build_symbols_and_groups(kov_file* file, kov_link_info* info, bool* built) {
  if (info != nullptr) return true;
  if (symbol_table_wanted(file, info)) {
    if (!elf_build_symbol_table(file)) return false;
    *built = true;
  }
  bool failed = false;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) elf_fill_group_contents(file, s, &failed);
  return !failed;
}

bool write_program_headers(kov_file* file) {
  elf_file_data* d = data_of(file);
  if (d->header.e_phnum == 0) return true;
  if (d->header.e_phoff > static_cast<uint64_t>(INT64_MAX) ||
      kov_io_seek(file, static_cast<int64_t>(d->header.e_phoff), SEEK_SET) != 0)
    return false;
  return elf_size(file)->write_segment_headers(file, d->segment_headers, d->header.e_phnum) == 0;
}

}  // namespace

// Does its work once: output_begun is set after the last step, so later calls return at once,
// while a failed call leaves it clear. A file without output state is refused as an invalid
// operation.
bool elf_compute_file_layout(kov_file* file, kov_link_info* info) {
  if (file->output_begun) return true;
  elf_output_state* out = output_of(file);
  if (out == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  out->link_info = info;
  if (!fill_file_header(file, info)) return false;
  if (!make_section_headers(file, info)) return false;
  // Numbering references again only the names of headers that survive.
  elf_strtab_clear_refs(out->section_names);
  if (!number_sections(file, info)) return false;
  bool symbols_built = false;
  if (!build_symbols_and_groups(file, info, &symbols_built)) return false;
  elf_setup_string_table_header(file, &data_of(file)->shstrtab_header);
  bool with_segments = (file->flags & (KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC)) != 0 || file->format == KOV_FORMAT_CORE;
  if (with_segments) {
    if (!layout_segments(file, info)) return false;
  } else {
    layout_relocatable(file);
  }
  // The header adjustment follows the layout because it may need final offsets; the program
  // headers are written after it, at the e_phoff the layout chose.
  const elf_backend_hooks* hooks = elf_hooks(file);
  bool adjusted = hooks->adjust_file_headers != nullptr ? hooks->adjust_file_headers(file, info)
                                                         : elf_adjust_output_file_header(file, info);
  if (!adjusted || !write_program_headers(file)) return false;
  if (symbols_built && !elf_place_and_write_symbol_tables(file)) return false;
  file->output_begun = 1;
  return adjusted;
}

// Returns the size of the file header plus the program headers, and fixes the latter for good on
// the first call. A map of 6 segments with 56-byte headers and a 64-byte file header gives 400.
// prepare_map later treats the stored size as a reservation, so segments added afterwards must
// still fit.
int elf_header_size(kov_file* file, kov_link_info* info) {
  const elf_size_ops* ops = elf_size(file);
  if (info != nullptr && info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE) return ops->file_header_size;
  elf_output_state* out = output_of(file);
  if (out->program_header_size == UINT64_MAX) {
    uint64_t entries = 0;
    for (elf_segment_plan* m = out->segment_map; m != nullptr; m = m->next) entries++;
    if (entries != 0 && ops->segment_header_size != 0)
      out->program_header_size = entries * ops->segment_header_size;
    else
      out->program_header_size = get_program_header_size(file, info);
  }
  return static_cast<int>(ops->file_header_size + out->program_header_size);
}

// Recognises a file whose allocated sections have all lost their contents, as NOBITS, except for
// notes. A file without section headers also passes. place_remaining_sections uses this to hold
// back its warning, since such a file's sections are not expected in segments.
bool elf_is_debug_info_file(kov_file* file) {
  if (!elf_is_elf_file(file)) return false;
  elf_file_data* d = data_of(file);
  for (uint32_t i = 1; d->section_headers != nullptr && i < d->section_count; i++) {
    const elf_section_header* h = d->section_headers[i];
    if ((h->sh_flags & elf::SHF_ALLOC) != 0 && h->sh_type != elf::SHT_NOBITS && h->sh_type != elf::SHT_NOTE)
      return false;
  }
  return true;
}
