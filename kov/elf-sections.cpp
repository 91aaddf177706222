// ELF sections from section headers: per-type handling, flags and load addresses, groups, special names, segments.
#include "kov/elf.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using elf_rule = elf_special_section_rule;

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

char* pool_strdup(kov_file* file, const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(kov_pool_alloc(file, n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

elf_section_header* header_at(const elf_file_data* d, uint32_t index) {
  return index < d->section_count ? d->section_headers[index] : nullptr;
}

const char* section_name_at(kov_file* file, uint32_t name_offset) {
  return elf_get_section_string(file, elf_data(file)->header.e_shstrndx, name_offset);
}

bool make_section(kov_file* file, elf_section_header* header, const char* name, unsigned index) {
  return elf_build_section_from_header(file, header, name, index);
}

// Keeps a copy of a table header in the per-file data and lets the header table point at it.
void adopt_header(elf_file_data* d, unsigned index, elf_section_header* copy) {
  *copy = *d->section_headers[index];
  d->section_headers[index] = copy;
}

bool process_symbol_table(kov_file* file, elf_section_header* hdr, const char* name, unsigned index, bool dynamic) {
  elf_file_data* d = elf_data(file);
  uint32_t& recorded = dynamic ? d->dynsym_index : d->symtab_index;
  if (recorded == index) return true;
  if (hdr->sh_entsize != elf_size(file)->symbol_size) return false;
  if (uint64_t{hdr->sh_info} * hdr->sh_entsize > hdr->sh_size) {
    if (hdr->sh_size != 0) return false;
    hdr->sh_info = 0;
    return true;
  }
  if (recorded != 0) {
    kov_report_error(dynamic ? "%pB: warning: multiple dynamic symbol tables detected - ignoring the table in section %u"
                             : "%pB: warning: multiple symbol tables detected - ignoring the table in section %u",
                     file, index);
    return true;
  }
  recorded = index;
  elf_section_header* copy = dynamic ? &d->dynsym_header : &d->symtab_header;
  adopt_header(d, index, copy);
  file->flags |= KOV_FILE_HAS_SYMS;
  if (dynamic) return make_section(file, copy, name, index);

  if ((copy->sh_flags & elf::SHF_ALLOC) != 0 && (file->flags & KOV_FILE_DYNAMIC) != 0 &&
      !make_section(file, copy, name, index))
    return false;
  for (elf_shndx_entry* e = d->symtab_shndx_list; e != nullptr; e = e->next)
    if (e->header.sh_link == index) return true;
  auto is_extension_of_this = [&](uint32_t i) {
    const elf_section_header* h = d->section_headers[i];
    return h->sh_type == elf::SHT_SYMTAB_SHNDX && h->sh_link == index;
  };
  for (uint32_t i = index + 1; i < d->section_count; i++)
    if (is_extension_of_this(i)) return elf_process_section_header(file, i);
  for (uint32_t i = 1; i < index; i++)
    if (is_extension_of_this(i)) return elf_process_section_header(file, i);
  return true;
}

bool process_symtab_shndx(kov_file* file, unsigned index) {
  elf_file_data* d = elf_data(file);
  for (elf_shndx_entry* e = d->symtab_shndx_list; e != nullptr; e = e->next)
    if (e->index == index) return true;
  auto* entry = static_cast<elf_shndx_entry*>(kov_pool_zalloc(file, sizeof(elf_shndx_entry)));
  if (entry == nullptr) return false;
  entry->header = *d->section_headers[index];
  entry->index = index;
  entry->next = d->symtab_shndx_list;
  d->symtab_shndx_list = entry;
  d->section_headers[index] = &entry->header;
  return true;
}

bool process_string_table(kov_file* file, elf_section_header* hdr, const char* name, unsigned index) {
  elf_file_data* d = elf_data(file);
  if (hdr->section != nullptr) return true;
  if (index == d->header.e_shstrndx) {
    adopt_header(d, index, &d->shstrtab_header);
    return true;
  }
  auto links_here = [&](uint32_t table) {
    elf_section_header* t = header_at(d, table);
    return table != 0 && t != nullptr && t->sh_link == index;
  };
  auto as_symbol_strings = [&]() {
    adopt_header(d, index, &d->strtab_header);
    return true;
  };
  auto as_dynamic_strings = [&]() {
    adopt_header(d, index, &d->dynstr_header);
    return make_section(file, &d->dynstr_header, name, index);
  };
  if (links_here(d->symtab_index)) return as_symbol_strings();
  if (links_here(d->dynsym_index)) return as_dynamic_strings();
  if (d->symtab_index == 0 || d->dynsym_index == 0) {
    for (uint32_t i = 1; i < d->section_count; i++) {
      if (d->section_headers[i]->sh_link != index) continue;
      if (i == index) return false;
      if (!elf_process_section_header(file, i)) return false;
      if (d->symtab_index == i) return as_symbol_strings();
      if (d->dynsym_index == i) return as_dynamic_strings();
    }
  }
  return make_section(file, hdr, name, index);
}

bool process_relocation_table(kov_file* file, elf_section_header* hdr, const char* name, unsigned index) {
  elf_file_data* d = elf_data(file);
  const elf_size_ops* ops = elf_size(file);
  bool rela = hdr->sh_type == elf::SHT_RELA;
  if (hdr->sh_entsize != (rela ? ops->rela_size : ops->rel_size)) return false;
  if (hdr->sh_link >= d->section_count) {
    kov_report_error("%pB: invalid link %u for reloc section %s (index %u)", file, hdr->sh_link, name, index);
    return make_section(file, hdr, name, index);
  }
  auto is_symbol_table = [&](uint32_t i) {
    uint32_t t = d->section_headers[i]->sh_type;
    return t == elf::SHT_SYMTAB || t == elf::SHT_DYNSYM;
  };
  if (!elf_is_linked_image(file) && !is_symbol_table(hdr->sh_link)) {
    uint32_t found = 0, count = 0;
    for (uint32_t i = 1; i < d->section_count; i++)
      if (is_symbol_table(i)) {
        found = i;
        count++;
      }
    if (count == 1) hdr->sh_link = found;
  }
  if (is_symbol_table(hdr->sh_link) && !elf_process_section_header(file, hdr->sh_link)) return false;

  bool plain = (elf_is_linked_image(file) && (hdr->sh_flags & elf::SHF_ALLOC) != 0) || hdr->sh_link == 0 ||
               hdr->sh_link != d->symtab_index || hdr->sh_info == 0 || hdr->sh_info >= d->section_count;
  if (!plain) {
    uint32_t t = d->section_headers[hdr->sh_info]->sh_type;
    plain = t == elf::SHT_REL || t == elf::SHT_RELA;
  }
  if (plain) return make_section(file, hdr, name, index);

  if (!elf_process_section_header(file, hdr->sh_info)) return false;
  kov_section* target = d->section_headers[hdr->sh_info]->section;
  if (target == nullptr) return false;
  elf_section_private* tp = elf_section_data(target);
  elf_reloc_part& part = rela ? tp->rela : tp->rel;
  if (part.header != nullptr) {
    if (elf_hooks(file)->init_secondary_relocs(file, hdr, name, index))
      tp->has_secondary_relocs = 1;
    else
      kov_report_error("%pB: warning: secondary relocation section '%s' for section %pA found - ignoring", file, name,
                       target);
    return true;
  }
  auto* copy = static_cast<elf_section_header*>(kov_pool_alloc(file, sizeof(elf_section_header)));
  if (copy == nullptr) return false;
  *copy = *hdr;
  part.header = copy;
  d->section_headers[index] = copy;
  uint64_t entries = hdr->sh_entsize != 0 ? hdr->sh_size / hdr->sh_entsize : 0;
  uint64_t total = uint64_t{target->reloc_count} + entries * ops->relocs_per_external_reloc;
  if (total > UINT32_MAX) return false;
  target->reloc_count = static_cast<uint32_t>(total);
  // The section uses the form of its relocations, whatever the back end makes new sections use: a REL table
  // keeps its addends in the contents, and writing it again as RELA would lose them.
  if (hdr->sh_size != 0 && rela) target->use_rela = 1;
  if (hdr->sh_size != 0 && !rela && tp->rela.header == nullptr) target->use_rela = 0;
  target->flags |= KOV_SEC_RELOC;
  target->relocs = nullptr;
  target->reloc_file_pos = static_cast<int64_t>(hdr->sh_offset);
  file->flags |= KOV_FILE_HAS_RELOC;
  return true;
}

bool process_dynamic(kov_file* file, elf_section_header* hdr, const char* name, unsigned index) {
  elf_file_data* d = elf_data(file);
  if (!make_section(file, hdr, name, index)) return false;
  elf_section_header* h = d->section_headers[index];
  if (h->sh_link >= d->section_count) {
    bool i386_like = kov_file_arch(file) == KOV_ARCH_I386 || kov_file_arch(file) == 5;
    return i386_like && (h->sh_link == 0xff00 || h->sh_link == 0xff01);
  }
  elf_section_header* linked = d->section_headers[h->sh_link];
  if (linked == nullptr) return false;
  if (linked->sh_type != elf::SHT_STRTAB) {
    if (d->dynsym_index != 0) {
      h->sh_link = d->section_headers[d->dynsym_index]->sh_link;
    } else {
      for (uint32_t i = 1; i < d->section_count; i++)
        if (d->section_headers[i]->sh_type == elf::SHT_DYNSYM) {
          h->sh_link = d->section_headers[i]->sh_link;
          break;
        }
    }
  }
  return true;
}

bool process_by_type(kov_file* file, elf_section_header* hdr, const char* name, unsigned index) {
  elf_file_data* d = elf_data(file);
  const elf_backend_hooks* hooks = elf_hooks(file);
  switch (hdr->sh_type) {
    case elf::SHT_NULL:
    case elf::SHT_SHLIB:
      return true;
    case elf::SHT_PROGBITS: case elf::SHT_HASH: case elf::SHT_NOTE: case elf::SHT_NOBITS:
    case elf::SHT_INIT_ARRAY: case elf::SHT_FINI_ARRAY: case elf::SHT_PREINIT_ARRAY:
    case elf::SHT_ZUL_HASH: case elf::SHT_ZUL_LIBLIST:
      return make_section(file, hdr, name, index);
    case elf::SHT_DYNAMIC:
      return process_dynamic(file, hdr, name, index);
    case elf::SHT_SYMTAB:
      return process_symbol_table(file, hdr, name, index, false);
    case elf::SHT_DYNSYM:
      return process_symbol_table(file, hdr, name, index, true);
    case elf::SHT_SYMTAB_SHNDX:
      return process_symtab_shndx(file, index);
    case elf::SHT_STRTAB:
      return process_string_table(file, hdr, name, index);
    case elf::SHT_REL:
    case elf::SHT_RELA:
      return process_relocation_table(file, hdr, name, index);
    case elf::SHT_GROUP:
      if (hdr->sh_size < 4 || hdr->sh_entsize != 4 || hdr->sh_size % 4 != 0) return false;
      return make_section(file, hdr, name, index);
    case elf::SHT_ZUL_VERDEF:
      d->verdef_index = index;
      d->verdef_header = *hdr;
      return make_section(file, hdr, name, index);
    case elf::SHT_ZUL_VERNEED:
      d->verneed_index = index;
      d->verneed_header = *hdr;
      return make_section(file, hdr, name, index);
    case elf::SHT_ZUL_VERSYM:
      if (hdr->sh_entsize != 2) return false;
      d->versym_index = index;
      d->versym_header = *hdr;
      return make_section(file, hdr, name, index);
    default:
      break;
  }
  if (hdr->sh_type == elf::SHT_ZUL_ATTRIBUTES || hdr->sh_type == hooks->attr_section_type) {
    if (!make_section(file, hdr, name, index)) return false;
    _kov_elf_parse_attributes(file, hdr);
    return true;
  }
  if (hooks->section_from_header(file, hdr, name, index)) return true;
  if (hdr->sh_type >= elf::SHT_LOUSER && (hdr->sh_flags & elf::SHF_ALLOC) == 0)
    return make_section(file, hdr, name, index);
  if (hdr->sh_type >= elf::SHT_LOOS && hdr->sh_type <= elf::SHT_HIOS &&
      (hdr->sh_flags & elf::SHF_OS_NONCONFORMING) == 0)
    return make_section(file, hdr, name, index);
  kov_report_error("%pB: unknown type [%#x] section `%s'", file, hdr->sh_type, name);
  return false;
}

// ------------------------------------------------------------------------------------------------------------
// Groups

struct group_entry_array {
  elf_section_header** members;  // entry 0 unused (flag word)
  uint32_t count;
};

bool valid_group_header(const elf_section_header* h) {
  return h->sh_type == elf::SHT_GROUP && h->sh_size >= 8 && h->sh_entsize == 4 && h->sh_size % 4 == 0;
}

// Reads one group's member list; members are stored in the header's contents as header pointers.
bool load_group_members(kov_file* file, elf_section_header* group, unsigned group_index) {
  elf_file_data* d = elf_data(file);
  uint64_t size = group->sh_size;
  uint64_t words = size / 4;
  auto bad_size = [&]() {
    kov_report_error("%pB: invalid size field in group section header: %#llx", file,
                     static_cast<unsigned long long>(size));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  };
  if (!elf_range_within_file(group->sh_offset, size, kov_io_file_size(file))) return bad_size();
  std::vector<uint8_t> raw(size);
  if (kov_io_seek(file, static_cast<int64_t>(group->sh_offset), SEEK_SET) != 0 ||
      kov_io_read(raw.data(), size, file) != static_cast<int64_t>(size))
    return bad_size();
  auto* entries = static_cast<elf_section_header**>(kov_pool_zalloc(file, words * sizeof(void*)));
  if (entries == nullptr) return false;
  uint32_t flags = static_cast<uint32_t>(file->target->load_header_u32(raw.data()));
  for (uint64_t i = 1; i < words; i++) {
    uint64_t member = file->target->load_header_u32(raw.data() + i * 4);
    if (member >= d->section_count || d->section_headers[member]->sh_type == elf::SHT_GROUP) {
      kov_report_error("%pB: invalid entry in SHT_GROUP section [%u]", file, group_index);
      continue;
    }
    entries[i] = d->section_headers[member];
    entries[i]->sh_flags |= elf::SHF_GROUP;
  }
  group->contents = reinterpret_cast<uint8_t*>(entries);
  if ((flags & elf::GRP_COMDAT) != 0 && group->section != nullptr) group->section->flags |= KOV_SEC_LINK_ONCE;
  return true;
}

bool count_groups(kov_file* file) {
  elf_file_data* d = elf_data(file);
  uint32_t count = 0;
  for (uint32_t i = 1; i < d->section_count; i++)
    if (valid_group_header(d->section_headers[i])) count++;
  if (count == 0) {
    d->group_count = ELF_GROUP_COUNT_NONE;
    return true;
  }
  d->group_headers = static_cast<elf_section_header**>(kov_pool_zalloc(file, uint64_t{count} * sizeof(void*)));
  if (d->group_headers == nullptr) return false;
  d->group_count = count;
  uint32_t survivors = 0;
  for (uint32_t i = 1; i < d->section_count; i++) {
    if (!valid_group_header(d->section_headers[i])) continue;
    if (!elf_process_section_header(file, i)) return false;
    elf_section_header* g = d->section_headers[i];
    if (load_group_members(file, g, i)) d->group_headers[survivors++] = g;
  }
  if (survivors == 0) {
    d->group_count = ELF_GROUP_COUNT_NONE;
    d->group_headers = nullptr;
    kov_report_error("%pB: no valid group sections found", file);
    kov_set_error(KOV_ERR_BAD_VALUE);
  } else {
    d->group_count = survivors;
  }
  return true;
}

// The group's name is the name of the symbol that its header's sh_info names in the symbol table of sh_link.
const char* group_signature(kov_file* file, const elf_section_header* group) {
  elf_file_data* d = elf_data(file);
  if (group->sh_link >= d->section_count) return nullptr;
  elf_section_header* symtab = d->section_headers[group->sh_link];
  if (symtab->sh_type != elf::SHT_SYMTAB) return nullptr;
  if (!elf_process_section_header(file, group->sh_link)) return nullptr;
  symtab = d->section_headers[group->sh_link];
  elf_symbol_record record{};
  uint8_t external[24];
  uint8_t shndx[4];
  if (kov_elf_get_elf_syms(file, symtab, 1, group->sh_info, &record, external, shndx) == nullptr) return nullptr;
  return elf_symbol_name_of(file, symtab, &record, nullptr);
}

bool setup_group(kov_file* file, elf_section_header* hdr, kov_section* section) {
  elf_file_data* d = elf_data(file);
  if (d->group_count == 0 && !count_groups(file)) return false;
  elf_section_private* sp = elf_section_data(section);
  if (d->group_count != ELF_GROUP_COUNT_NONE) {
    uint32_t n = d->group_count;
    for (uint32_t k = 0; k < n; k++) {
      uint32_t gi = (d->group_search_start + k) % n;
      elf_section_header* g = d->group_headers[gi];
      if (g == nullptr) continue;
      if (g->contents == nullptr || g->sh_size < 4) {
        kov_report_error("%pB: group section '%pA' has no contents", file, g->section);
        d->group_headers[gi] = nullptr;
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      auto** members = reinterpret_cast<elf_section_header**>(g->contents);
      uint64_t words = g->sh_size / 4;
      bool listed = false;
      for (uint64_t i = 1; i < words && !listed; i++) listed = members[i] == hdr;
      if (!listed) continue;
      kov_section* ring = nullptr;
      for (uint64_t i = 1; i < words && ring == nullptr; i++) {
        kov_section* other = members[i] != nullptr ? members[i]->section : nullptr;
        if (other != nullptr && other != section && elf_section_data(other)->next_in_group != nullptr) ring = other;
      }
      if (ring != nullptr) {
        elf_section_private* rp = elf_section_data(ring);
        sp->group_name = rp->group_name;
        sp->next_in_group = rp->next_in_group;
        rp->next_in_group = section;
      } else {
        sp->group_name = group_signature(file, g);
        if (sp->group_name == nullptr) return false;
        sp->next_in_group = section;
      }
      if (g->section != nullptr) elf_section_data(g->section)->next_in_group = section;
      d->group_search_start = gi;
      break;
    }
  }
  if (sp->group_name == nullptr) {
    kov_report_error("%pB: no group info for section '%pA'", file, section);
    return false;
  }
  return true;
}

// ------------------------------------------------------------------------------------------------------------
// Flags and addresses of a section made from a header

kov_section_flags flags_from_header(kov_file* file, const elf_section_header* h) {
  kov_section_flags f = 0;
  if (h->sh_type == elf::SHT_NOBITS) {
    if ((h->sh_flags & elf::SHF_ALLOC) != 0) f |= KOV_SEC_ALLOC;
  } else {
    f |= KOV_SEC_HAS_CONTENTS;
    if (h->sh_type == elf::SHT_GROUP) f |= KOV_SEC_GROUP;
    if ((h->sh_flags & elf::SHF_ALLOC) != 0) f |= KOV_SEC_ALLOC | KOV_SEC_LOAD;
  }
  if ((h->sh_flags & elf::SHF_WRITE) == 0) f |= KOV_SEC_READONLY;
  if ((h->sh_flags & elf::SHF_EXECINSTR) != 0)
    f |= KOV_SEC_CODE;
  else if ((f & KOV_SEC_LOAD) != 0)
    f |= KOV_SEC_DATA;
  if ((h->sh_flags & elf::SHF_MERGE) != 0) f |= KOV_SEC_MERGE;
  if ((h->sh_flags & elf::SHF_STRINGS) != 0) f |= KOV_SEC_STRINGS;
  if ((h->sh_flags & elf::SHF_TLS) != 0) f |= KOV_SEC_THREAD_LOCAL;
  if ((h->sh_flags & elf::SHF_EXCLUDE) != 0) f |= KOV_SEC_EXCLUDE;
  elf_file_data* d = elf_data(file);
  uint8_t osabi = d->header.e_ident[elf::EI_OSABI];
  if ((osabi == elf::ELFOSABI_ZUL || osabi == elf::ELFOSABI_FREEBSD) && (h->sh_flags & elf::SHF_ZUL_RETAIN) != 0)
    d->zul_osabi_uses |= ELF_OSABI_USES_RETAIN;
  if ((osabi == 0 || osabi == elf::ELFOSABI_ZUL || osabi == elf::ELFOSABI_FREEBSD) &&
      (h->sh_flags & elf::SHF_ZUL_MBIND) != 0)
    d->zul_osabi_uses |= ELF_OSABI_USES_MBIND;
  return f;
}

// Debug sections recognised by name; the octet sections are addressed one octet per byte.
kov_section_flags debug_flags_by_name(const char* name, kov_section_flags f) {
  if ((f & KOV_SEC_ALLOC) != 0 || name[0] != '.') return 0;
  if (starts_with(name, ".debug") || starts_with(name, ".zul.debuglto_.debug_") ||
      starts_with(name, ".zul.linkonce.wi.") || starts_with(name, ".zdebug"))
    return KOV_SEC_DEBUGGING | KOV_SEC_ELF_OCTETS;
  if (starts_with(name, ".zul.build.attributes") || starts_with(name, ".note.zul")) return KOV_SEC_ELF_OCTETS;
  if (starts_with(name, ".line") || starts_with(name, ".stab") || std::strcmp(name, ".wex_index") == 0)
    return KOV_SEC_DEBUGGING;
  return 0;
}

// The load address from the program headers: the physical address of the segment holding the section.
void set_load_address(kov_file* file, kov_section* section, const elf_section_header* h, unsigned opb) {
  elf_file_data* d = elf_data(file);
  const elf_segment_header* ph = d->segment_headers;
  uint32_t n = ph != nullptr ? d->header.e_phnum : 0;
  bool any_paddr = false;
  unsigned loads = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (ph[i].p_paddr != 0) any_paddr = true;
    if (ph[i].p_type == elf::PT_LOAD && ph[i].p_memsz != 0) loads++;
  }
  if (!any_paddr && loads > 1) return;
  bool tls = (h->sh_flags & elf::SHF_TLS) != 0;
  bool alloc = (h->sh_flags & elf::SHF_ALLOC) != 0;
  for (uint32_t i = 0; i < n; i++) {
    const elf_segment_header& p = ph[i];
    bool kind_fits = (p.p_type == elf::PT_LOAD && !tls) || (p.p_type == elf::PT_TLS && tls);
    if (!kind_fits) continue;
    if (p.p_type == elf::PT_LOAD && !alloc) continue;
    if (h->sh_type != elf::SHT_NOBITS &&
        !(h->sh_offset >= p.p_offset && h->sh_size <= p.p_filesz && h->sh_offset - p.p_offset <= p.p_filesz - h->sh_size))
      continue;
    if (alloc && !(h->sh_addr >= p.p_vaddr && h->sh_size <= p.p_memsz && h->sh_addr - p.p_vaddr <= p.p_memsz - h->sh_size))
      continue;
    if ((section->flags & KOV_SEC_LOAD) != 0)
      section->lma = (p.p_paddr + h->sh_offset - p.p_offset) / opb;
    else
      section->lma = (p.p_paddr + h->sh_addr - p.p_vaddr) / opb;
    if (h->sh_addr >= p.p_vaddr && h->sh_addr + h->sh_size <= p.p_vaddr + p.p_memsz) break;
  }
}

// Reads a note section whole (after checking it lies in the file) and hands it to the note walker.
bool read_note_section(kov_file* file, const elf_section_header* h) {
  if (h->sh_size == 0) return true;
  if (!elf_range_within_file(h->sh_offset, h->sh_size, kov_io_file_size(file))) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return false;
  }
  std::vector<uint8_t> buffer;
  buffer.resize(h->sh_size);
  if (kov_io_seek(file, static_cast<int64_t>(h->sh_offset), SEEK_SET) != 0 ||
      kov_io_read(buffer.data(), h->sh_size, file) != static_cast<int64_t>(h->sh_size))
    return false;
  elf_walk_notes(file, buffer.data(), h->sh_size, h->sh_offset, h->sh_addralign);
  return true;
}

// Compressed debug sections (.debug_* in the ELF form, .zdebug_* in the "ZLIB" form) are set up to be
// decompressed on read, or compressed, as the file's flags ask.
bool prepare_compressed_debug_section(kov_file* file, kov_section* s, const char* name) {
  if ((s->flags & KOV_SEC_DEBUGGING) == 0) return true;
  size_t len = std::strlen(name);
  bool debug_name = (len > 6 && name[1] == 'd' && name[6] == '_') || (len > 7 && name[1] == 'z' && name[7] == '_');
  if (!debug_name) return true;
  int header_size = 0;
  uint64_t uncompressed = 0;
  unsigned alignment = 0;
  bool compressed = kov_is_section_compressed_with_header(file, s, &header_size, &uncompressed, &alignment);
  bool decompress = false;
  if (compressed && (file->flags & KOV_FILE_DECOMPRESS) != 0) {
    if (!kov_init_section_decompress_status(file, s)) {
      kov_report_error("%pB: unable to initialize decompress status for section %s", file, name);
      return false;
    }
    decompress = true;
  } else {
    bool elf_kind = header_size > 0;
    bool want_gabi = (file->flags & KOV_FILE_COMPRESS_GABI) != 0;
    bool compress = s->size != 0 && (file->flags & KOV_FILE_COMPRESS) != 0 && header_size >= 0 &&
                    uncompressed != 0 && (!compressed || elf_kind != want_gabi);
    if (!compress) return true;
    if (!kov_compress_section_on_read(file, s)) {
      kov_report_error("%pB: unable to initialize compress status for section %s", file, name);
      return false;
    }
  }
  if (name[1] != 'z') return true;
  if (file->linker_input) {
    if (decompress || (file->flags & KOV_FILE_COMPRESS_GABI) != 0) {
      char* renamed = static_cast<char*>(kov_pool_alloc(file, len));
      if (renamed == nullptr) return false;
      renamed[0] = '.';
      std::memcpy(renamed + 1, name + 2, len - 1);
      kov_section_rename(s, renamed);
    }
  } else {
    s->flags |= KOV_SEC_ELF_RENAME;
  }
  return true;
}

// A section whose name marks link-time-optimisation data says in byte 4 whether it holds intermediate code only.
void note_slim_lto(kov_file* file, kov_section* section) {
  uint8_t head[8];
  if (section->size >= 8 && kov_read_section_contents(file, section, head, 0, 8)) file->slim_lto_object = head[4] & 1;
}

// ------------------------------------------------------------------------------------------------------------
// Special section names

constexpr uint64_t A = elf::SHF_ALLOC, W = elf::SHF_WRITE, X = elf::SHF_EXECINSTR, T = elf::SHF_TLS;
constexpr uint64_t E = elf::SHF_EXCLUDE;

constexpr elf_rule rules_b[] = {{".bss", 4, -2, elf::SHT_NOBITS, W + A}, {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_c[] = {{".comment", 8, 0, 1, 0}, {".ctf", 4, 0, 1, 0}, {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_d[] = {
    {".data", 5, -2, 1, W + A},       {".data1", 6, 0, 1, W + A},   {".debug", 6, 0, 1, 0},
    {".debug_line", 11, 0, 1, 0},     {".debug_info", 11, 0, 1, 0}, {".debug_abbrev", 13, 0, 1, 0},
    {".debug_aranges", 14, 0, 1, 0},  {".dynamic", 8, 0, 6, A},     {".dynstr", 7, 0, 3, A},
    {".dynsym", 7, 0, 11, A},         {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_f[] = {{".fini", 5, 0, 1, A + X}, {".fini_array", 11, -2, 15, W + A}, {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_g[] = {{".got", 4, 0, 1, W + A}, {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_h[] = {{".hash", 5, 0, 5, A}, {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_i[] = {
    {".init", 5, 0, 1, A + X}, {".init_array", 11, -2, 14, W + A}, {".interp", 7, 0, 1, 0}, {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_l[] = {{".line", 5, 0, 1, 0}, {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_n[] = {
    {".noinit", 7, -2, 8, W + A}, {".note.ZUL-stack", 15, 0, 1, 0}, {".note", 5, -1, 7, 0}, {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_p[] = {{".persistent.bss", 15, 0, 8, W + A},
                                {".persistent", 11, -2, 1, W + A},
                                {".preinit_array", 14, -2, 16, W + A},
                                {".plt", 4, 0, 1, A + X},
                                {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_r[] = {{".rodata", 7, -2, 1, A},
                                {".rodata1", 8, 0, 1, A},
                                {".rela", 5, -1, 4, 0},
                                {".rel", 4, -1, 9, 0},
                                {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_s[] = {{".shstrtab", 9, 0, 3, 0},
                                {".strtab", 7, 0, 3, 0},
                                {".symtab", 7, 0, 2, 0},
                                {".stabstr", 5, 3, 3, 0},
                                {nullptr, 0, 0, 0, 0}};
constexpr elf_rule rules_t[] = {{".text", 5, -2, 1, A + X},
                                {".tbss", 5, -2, 8, W + A + T},
                                {".tdata", 6, -2, 1, W + A + T},
                                {nullptr, 0, 0, 0, 0}};
// The project's own ".zul." names share their second character 'z' with the compressed debug names.
constexpr elf_rule rules_z[] = {{".zul.linkonce.b", 15, -2, 8, W + A},
                                {".zul.linkonce.n", 15, -2, 8, W + A},
                                {".zul.linkonce.p", 15, -2, 1, W + A},
                                {".zul.lto_", 9, -1, 1, E},
                                {".zul.version", 12, 0, elf::SHT_ZUL_VERSYM, 0},
                                {".zul.version_d", 14, 0, elf::SHT_ZUL_VERDEF, 0},
                                {".zul.version_r", 14, 0, elf::SHT_ZUL_VERNEED, 0},
                                {".zul.liblist", 12, 0, elf::SHT_ZUL_LIBLIST, A},
                                {".zul.conflict", 13, 0, elf::SHT_RELA, A},
                                {".zul.hash", 9, 0, elf::SHT_ZUL_HASH, A},
                                {".zdebug_line", 12, 0, 1, 0},
                                {".zdebug_info", 12, 0, 1, 0},
                                {".zdebug_abbrev", 14, 0, 1, 0},
                                {".zdebug_aranges", 15, 0, 1, 0},
                                {nullptr, 0, 0, 0, 0}};

// Indexed by the second character of the name, 'b' to 'z'.
constexpr const elf_rule* RULES_BY_LETTER[] = {
    rules_b, rules_c, rules_d, nullptr, rules_f, rules_g, rules_h, rules_i, nullptr, nullptr, rules_l, nullptr, rules_n,
    nullptr, rules_p, nullptr, rules_r, rules_s, rules_t, nullptr, nullptr, nullptr, nullptr, nullptr, rules_z};

}  // namespace

// -------------------------------------------------------------------------------------------------------------

bool elf_process_section_header(kov_file* file, unsigned index) {
  elf_file_data* d = elf_data(file);
  if (index >= d->section_count) return false;
  if (d->being_built[index] != 0) {
    kov_report_error("%pB: warning: loop in section dependencies detected", file);
    return false;
  }
  d->being_built[index] = 1;
  elf_section_header* hdr = d->section_headers[index];
  const char* name = section_name_at(file, hdr->sh_name);
  bool ok = name != nullptr && process_by_type(file, hdr, name, index);
  d->being_built[index] = 0;
  return ok;
}

bool elf_build_section_from_header(kov_file* file, elf_section_header* hdr, const char* name, unsigned index) {
  if (hdr->section != nullptr) return true;
  kov_section* s = kov_add_section_anyhow(file, name);
  if (s == nullptr) return false;
  elf_section_private* sp = elf_section_data(s);
  if (sp == nullptr) return false;
  hdr->section = s;
  sp->header = *hdr;
  sp->index = static_cast<int32_t>(index);
  s->file_pos = static_cast<int64_t>(hdr->sh_offset);

  kov_section_flags flags = flags_from_header(file, hdr);
  if ((hdr->sh_flags & elf::SHF_MERGE) != 0) s->entry_size = static_cast<uint32_t>(hdr->sh_entsize);
  s->flags = flags;  // group setup below looks at the section
  if ((hdr->sh_flags & elf::SHF_GROUP) != 0 && !setup_group(file, hdr, s)) return false;
  kov_section_flags by_name = debug_flags_by_name(name, flags);
  flags |= by_name;
  unsigned opb = (by_name & KOV_SEC_ELF_OCTETS) != 0 ? 1 : elf_octets_per_byte(file);
  if (opb == 0) opb = 1;
  s->vma = hdr->sh_addr / opb;
  s->lma = s->vma;
  s->user_set_vma = 1;
  s->size = hdr->sh_size;
  s->alignment_power = hdr->sh_addralign > 1 ? kov_ceil_log2(hdr->sh_addralign) : 0;
  if (starts_with(name, ".zul.linkonce") && elf_section_data(s)->next_in_group == nullptr) flags |= KOV_SEC_LINK_ONCE;
  if (!kov_section_store_flags(s, flags)) return false;
  const elf_backend_hooks* hooks = elf_hooks(file);
  if (hooks->section_flags_from_header != nullptr && !hooks->section_flags_from_header(hdr)) return false;

  if (hdr->sh_type == elf::SHT_NOTE && !read_note_section(file, hdr)) return false;
  if ((flags & KOV_SEC_ALLOC) != 0) {
    set_load_address(file, s, hdr, opb);
  } else if (!prepare_compressed_debug_section(file, s, name)) {
    return false;
  }
  if (starts_with(name, ".zul.lto_.lto.")) note_slim_lto(file, s);
  return true;
}

bool elf_finish_section_setup(kov_file* file) {
  elf_file_data* d = elf_data(file);
  bool ok = true;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    elf_section_private* sp = elf_section_data(s);
    if (sp == nullptr) continue;
    const elf_section_header& h = sp->header;
    if ((h.sh_flags & elf::SHF_LINK_ORDER) != 0) {
      if (h.sh_link == 0) continue;
      kov_section* linked = elf_section_for_index(file, h.sh_link);
      sp->linked_section = linked;
      if (linked == nullptr) {
        kov_report_error("%pB: sh_link [%d] in section `%pA' is incorrect", file, static_cast<int>(h.sh_link), s);
        ok = false;
      }
    } else if (h.sh_type == elf::SHT_GROUP && sp->next_in_group == nullptr) {
      kov_report_error("%pB: SHT_GROUP section [index %d] has no SHF_GROUP sections", file, sp->index);
      ok = false;
    }
  }
  if (d->group_count == 0 || d->group_count == ELF_GROUP_COUNT_NONE) return ok;
  for (uint32_t gi = 0; gi < d->group_count; gi++) {
    elf_section_header* g = d->group_headers[gi];
    if (g == nullptr || g->section == nullptr || g->contents == nullptr) {
      kov_report_error("%pB: section group entry number %u is corrupt", file, gi);
      ok = false;
      continue;
    }
    auto** members = reinterpret_cast<elf_section_header**>(g->contents);
    for (uint64_t i = 1; i < g->sh_size / 4; i++) {
      elf_section_header* m = members[i];
      if (m == nullptr) continue;
      if (m->section != nullptr) {
        elf_section_data(m->section)->group_section = g->section;
      } else if (m->sh_type != elf::SHT_REL && m->sh_type != elf::SHT_RELA) {
        const char* name = section_name_at(file, m->sh_name);
        kov_report_error("%pB: unknown type [%#x] section `%s' in group [%pA]", file, m->sh_type,
                         name != nullptr ? name : "", g->section);
        ok = false;
      }
    }
  }
  return ok;
}

bool elf_is_group_member(kov_file*, const kov_section* section) {
  const elf_section_private* sp = elf_section_data(section);
  return sp != nullptr && sp->next_in_group != nullptr;
}

const char* elf_group_name_of(kov_file*, const kov_section* section) {
  const elf_section_private* sp = elf_section_data(section);
  return sp != nullptr && sp->group_section != nullptr ? sp->group_name : nullptr;
}

const elf_special_section_rule* elf_match_special_section(const char* name, const elf_special_section_rule* table,
                                                          bool use_rela) {
  size_t len = std::strlen(name);
  for (const elf_rule* r = table; r->name != nullptr; r++) {
    if (std::strncmp(name, r->name, r->prefix_length) != 0) continue;
    char next = name[r->prefix_length];
    if (r->suffix_length == 0) {
      if (next == '\0') return r;
    } else if (r->suffix_length == -2) {
      if (next == '\0' || next == '.') return r;
    } else if (r->suffix_length == -1) {
      if (next == '\0' || next == '.' || !(use_rela && r->sh_type == elf::SHT_REL)) return r;
    } else {
      size_t n = static_cast<size_t>(r->suffix_length);
      size_t rule_len = std::strlen(r->name);
      if (len >= r->prefix_length + n && std::strcmp(name + len - n, r->name + rule_len - n) == 0) return r;
    }
  }
  return nullptr;
}

const elf_special_section_rule* elf_special_section_lookup(kov_file* file, kov_section* section) {
  const char* name = section->name;
  if (name == nullptr) return nullptr;
  const elf_rule* own = elf_hooks(file)->special_section_table;
  bool rela = section->use_rela != 0;
  if (own != nullptr) {
    if (const elf_rule* r = elf_match_special_section(name, own, rela)) return r;
  }
  if (name[0] != '.' || name[1] < 'b' || name[1] > 'z') return nullptr;
  const elf_rule* table = RULES_BY_LETTER[name[1] - 'b'];
  return table != nullptr ? elf_match_special_section(name, table, rela) : nullptr;
}

bool elf_init_new_section(kov_file* file, kov_section* section) {
  // The process-wide static sections belong to no file; they get no per-file data from any file's pool.
  if (section->owner != file) return true;
  if (section->format_data == nullptr) {
    section->format_data = kov_pool_zalloc(file, sizeof(elf_section_private));
    if (section->format_data == nullptr) return false;
  }
  section->use_rela = elf_has_option(file, elf_option::RELA_BY_DEFAULT) ? 1 : 0;
  if (const elf_rule* r = elf_hooks(file)->special_section_lookup(file, section)) {
    elf_section_private* sp = elf_section_data(section);
    sp->header.sh_type = r->sh_type;
    sp->header.sh_flags = r->sh_flags;
  }
  return kov_make_section_symbol(file, section);
}

bool elf_section_from_segment(kov_file* file, const elf_segment_header* ph, unsigned index, const char* type_word) {
  bool split = ph->p_memsz != 0 && ph->p_filesz != 0 && ph->p_memsz > ph->p_filesz;
  unsigned opb = elf_octets_per_byte(file);
  if (opb == 0) opb = 1;
  auto make = [&](const char* suffix) -> kov_section* {
    char name[64];
    std::snprintf(name, sizeof name, "%s%u%s", type_word, index, suffix);
    char* copy = pool_strdup(file, name);
    return copy != nullptr ? kov_add_new_section(file, copy) : nullptr;
  };
  if (ph->p_filesz != 0) {
    kov_section* s = make(split ? "a" : "");
    if (s == nullptr) return false;
    s->vma = ph->p_vaddr / opb;
    s->lma = ph->p_paddr / opb;
    s->size = ph->p_filesz;
    s->file_pos = static_cast<int64_t>(ph->p_offset);
    s->alignment_power = ph->p_align > 1 ? kov_ceil_log2(ph->p_align) : 0;
    kov_section_flags f = KOV_SEC_HAS_CONTENTS;
    if (ph->p_type == elf::PT_LOAD) {
      f |= KOV_SEC_ALLOC | KOV_SEC_LOAD;
      if ((ph->p_flags & elf::PF_X) != 0) f |= KOV_SEC_CODE;
    }
    if ((ph->p_flags & elf::PF_W) == 0) f |= KOV_SEC_READONLY;
    s->flags = f;
  }
  if (ph->p_memsz > ph->p_filesz) {
    kov_section* s = make(split ? "b" : "");
    if (s == nullptr) return false;
    uint64_t vma = ph->p_vaddr + ph->p_filesz;
    s->vma = vma / opb;
    s->lma = (ph->p_paddr + ph->p_filesz) / opb;
    s->size = ph->p_memsz - ph->p_filesz;
    s->file_pos = static_cast<int64_t>(ph->p_offset + ph->p_filesz);
    unsigned align = 0;
    uint64_t low = vma & (~vma + 1);
    if (low == 0 || low > ph->p_align)
      align = ph->p_align > 1 ? kov_ceil_log2(ph->p_align) : 0;
    else
      align = kov_ceil_log2(low);
    s->alignment_power = align;
    kov_section_flags f = 0;
    if (ph->p_type == elf::PT_LOAD) {
      f |= KOV_SEC_ALLOC;
      if ((ph->p_flags & elf::PF_X) != 0) f |= KOV_SEC_CODE;
    }
    if ((ph->p_flags & elf::PF_W) == 0) f |= KOV_SEC_READONLY;
    s->flags = f;
  }
  return true;
}

elf_section_header* elf_only_reloc_header(kov_section* section) {
  elf_section_private* sp = elf_section_data(section);
  if (sp->rel.header != nullptr && sp->rela.header != nullptr) kov_assertion_failed(__FILE__, __LINE__);
  return sp->rel.header != nullptr ? sp->rel.header : sp->rela.header;
}

uint32_t elf_default_section_type(kov_section_flags flags) {
  if ((flags & (KOV_SEC_ALLOC | KOV_SEC_IS_COMMON)) != 0 && (flags & (KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS)) == 0)
    return elf::SHT_NOBITS;
  return elf::SHT_PROGBITS;
}

kov_section* elf_reloc_section_for(kov_file* file, const char* name) {
  if (elf_has_option(file, elf_option::USES_GOT_PLT) && std::strcmp(name, ".plt") == 0) {
    kov_section* s = kov_find_section_by_name(file, ".got.plt");
    return s != nullptr ? s : kov_find_section_by_name(file, ".got");
  }
  return kov_find_section_by_name(file, name);
}

kov_section* elf_section_for_index(kov_file* file, unsigned index) {
  elf_file_data* d = elf_data(file);
  if (d == nullptr || index >= d->section_count) return nullptr;
  return d->section_headers[index]->section;
}
