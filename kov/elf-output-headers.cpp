// ELF output section headers: the file header, each section's header and relocation headers, group contents,
// section indices, header fields copied from an input section, and groups that lost members.
#include "kov/elf-write.h"
#include "kov/elflink.h"
#include "kov/kov-link.h"

#include <cstring>

namespace {

// Stands in sh_name while a header has no name in the string table yet.
constexpr uint32_t NAME_LATER = ~uint32_t{0};
// The largest alignment (as a power of two) a section of the output may ask for.
constexpr unsigned MAX_ALIGNMENT_POWER = 31;
// Bits 20 to 31 of sh_flags, the ranges ELF reserves for the operating system and the processor.
// They are carried over from the input header because section flags have no counterpart that
// set_flags could rebuild them from.
constexpr uint64_t OS_PROC_FLAGS = 0xfff00000;

// Needs the string table that elf_fill_output_file_header creates, so that function has to run
// before any header is named.
bool add_name(kov_file* file, elf_section_header* h, const char* name) {
  uint64_t n = elf_strtab_add_string(elf_data(file)->output->section_names, name, false);
  if (n == ELF_STRTAB_FAILED) return false;
  h->sh_name = static_cast<uint32_t>(n);
  return true;
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Matches names shaped like ".debug_info", with 'd' at index 1 and '_' at index 6; ".zdebug_info"
// fails at index 1. The length test keeps both reads inside the string.
bool is_debug_name(const char* name) {
  size_t n = std::strlen(name);
  return n > 6 && name[1] == 'd' && name[6] == '_';
}

// The header's name: compressed debug sections are renamed to the form their contents now have.
const char* output_name(kov_file* file, kov_section* s) {
  const char* name = s->name;
  if ((s->flags & KOV_SEC_ELF_RENAME) == 0) return name;
  if ((file->flags & (KOV_FILE_DECOMPRESS | KOV_FILE_COMPRESS_GABI)) != 0) {
    if (name[0] != '\0' && name[1] == 'z') {
      size_t n = std::strlen(name);
      // Dropping the 'z' turns ".zdebug_info" (n = 12) into ".debug_info", which needs 11
      // characters and the NUL, again 12 bytes. The copy of n - 1 bytes from name + 2 includes the
      // NUL.
      auto* plain = static_cast<char*>(kov_pool_alloc(file, n));
      if (plain == nullptr) return nullptr;
      plain[0] = name[0];
      std::memcpy(plain + 1, name + 2, n - 1);
      return plain;
    }
    return name;
  }
  if (s->compress_status == KOV_COMPRESS_STATUS_COMPRESSED) {
    if (starts_with(name, ".z")) kov_assertion_failed(__FILE__, __LINE__);
    return elf_zdebug_name(file, name);
  }
  return name;
}

// Besides returning the entry size, this fills sh_info for the version tables, so it must run
// after sh_info was copied from an input.
uint64_t entry_size_of_type(kov_file* file, elf_section_header* h) {
  const elf_size_ops* ops = elf_size(file);
  elf_file_data* d = elf_data(file);
  switch (h->sh_type) {
    case elf::SHT_RELA: return elf_has_option(file, elf_option::RELA_ALLOWED) ? ops->rela_size : h->sh_entsize;
    case elf::SHT_REL: return elf_has_option(file, elf_option::REL_ALLOWED) ? ops->rel_size : h->sh_entsize;
    case elf::SHT_HASH: return ops->hash_entry_size;
    case elf::SHT_DYNAMIC: return ops->dyn_size;
    case elf::SHT_DYNSYM: return ops->symbol_size;
    case elf::SHT_INIT_ARRAY: case elf::SHT_FINI_ARRAY: case elf::SHT_PREINIT_ARRAY: return ops->address_bits / 8;
    case elf::SHT_GROUP: return 4;
    case elf::SHT_ZUL_HASH: return ops->address_bits == 64 ? 0 : 4;
    case elf::SHT_ZUL_VERSYM: return 2;
    case elf::SHT_ZUL_VERDEF:
    case elf::SHT_ZUL_VERNEED: {
      uint32_t count = h->sh_type == elf::SHT_ZUL_VERDEF ? d->version_def_count : d->version_need_count;
      // A zero sh_info takes the file's own count. A value left by a copy stays, and has to agree
      // with the file's count when that is known (not 0).
      if (h->sh_info == 0)
        h->sh_info = count;
      else if (count != 0 && count != h->sh_info)
        kov_assertion_failed(__FILE__, __LINE__);
      return 0;
    }
    default: return h->sh_entsize;
  }
}

// A type that is already set, by a copy or a back end, is mostly kept; SHT_NULL means it is still
// to be derived from the section flags.
void choose_type(kov_file* file, kov_section* s, elf_section_header* h) {
  kov_section_flags f = s->flags;
  bool takes_file_space = (f & (KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS)) != 0;
  if ((f & KOV_SEC_GROUP) != 0 && h->sh_type == elf::SHT_NULL) {
    h->sh_type = elf::SHT_GROUP;
    h->sh_entsize = 4;
  } else if (h->sh_type == elf::SHT_NULL) {
    // A section that takes memory but has neither contents nor a load flag, as ".bss", becomes
    // NOBITS; everything else becomes PROGBITS.
    h->sh_type = (f & (KOV_SEC_ALLOC | KOV_SEC_IS_COMMON)) != 0 && !takes_file_space ? elf::SHT_NOBITS : elf::SHT_PROGBITS;
  } else if (h->sh_type == elf::SHT_NOBITS && (f & KOV_SEC_ALLOC) != 0 && takes_file_space) {
    kov_report_error("warning: section `%pA' type changed to PROGBITS", s);
    h->sh_type = elf::SHT_PROGBITS;
  } else {
    h->sh_entsize = entry_size_of_type(file, h);
  }
}

// Flags are added with |=, so the bits elf_init_section_private put into the header (group, link
// order, compressed, system and processor bits) survive.
void set_flags(kov_file*, kov_section* s, elf_section_header* h) {
  kov_section_flags f = s->flags;
  elf_section_private* sp = elf_section_data(s);
  if ((f & KOV_SEC_ALLOC) != 0) h->sh_flags |= elf::SHF_ALLOC;
  if ((f & KOV_SEC_READONLY) == 0) h->sh_flags |= elf::SHF_WRITE;
  if ((f & KOV_SEC_CODE) != 0) h->sh_flags |= elf::SHF_EXECINSTR;
  if ((f & KOV_SEC_MERGE) != 0) {
    h->sh_flags |= elf::SHF_MERGE;
    h->sh_entsize = s->entry_size;
  }
  if ((f & KOV_SEC_STRINGS) != 0) h->sh_flags |= elf::SHF_STRINGS;
  if ((f & KOV_SEC_GROUP) == 0 && sp->group_name != nullptr) h->sh_flags |= elf::SHF_GROUP;
  if ((f & KOV_SEC_THREAD_LOCAL) != 0) {
    h->sh_flags |= elf::SHF_TLS;
    // A ".tbss" made by a link has no size of its own: it ends where its last piece ends.
    if (s->size == 0 && (f & KOV_SEC_HAS_CONTENTS) == 0 && s->map_tail != nullptr) {
      // Only the header gets this size; s->size stays 0. A last piece at offset 0x10 with 8 bytes
      // gives 0x18.
      auto* tail = static_cast<const kov_link_order_entry*>(s->map_tail);
      h->sh_size = tail->offset + tail->size;
      if (h->sh_size != 0) h->sh_type = elf::SHT_NOBITS;
    }
  }
  if ((f & KOV_SEC_EXCLUDE) != 0 && (f & KOV_SEC_GROUP) == 0) h->sh_flags |= elf::SHF_EXCLUDE;
}

// A link that keeps relocations may need both a REL and a RELA header for one section, by the
// counts gathered for each. In the other cases one header is made, its kind chosen by use_rela.
bool make_reloc_headers(kov_file* file, kov_section* s, kov_link_info* info, bool name_later) {
  if ((s->flags & KOV_SEC_RELOC) == 0) return true;
  elf_section_private* sp = elf_section_data(s);
  bool keeps = info != nullptr && (info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE || info->emit_relocs);
  if (keeps && sp->rel.count + sp->rela.count != 0) {
    // A header that exists already is left alone, because elf_make_reloc_section_header asserts
    // that its place is empty.
    if (sp->rel.count != 0 && sp->rel.header == nullptr &&
        !elf_make_reloc_section_header(file, &sp->rel.header, s->name, false, name_later))
      return false;
    if (sp->rela.count != 0 && sp->rela.header == nullptr &&
        !elf_make_reloc_section_header(file, &sp->rela.header, s->name, true, name_later))
      return false;
    return true;
  }
  elf_section_header** place = s->use_rela ? &sp->rela.header : &sp->rel.header;
  return elf_make_reloc_section_header(file, place, s->name, s->use_rela != 0, name_later);
}

bool both_elf(const kov_file* a, const kov_file* b) { return elf_is_elf_file(a) && elf_is_elf_file(b); }

// Writes one member word in front of those written so far; false when only the flag word's place is left.
bool write_group_word(kov_file* file, uint8_t* contents, uint64_t* at, uint64_t value) {
  // One word takes 4 bytes and the flag word in front needs another 4. With a 12-byte group the
  // offset goes 12, 8, 4, and a third member word is refused.
  if (*at < 8) return false;
  *at -= 4;
  file->target->store_header_32(value, contents + *at);
  return true;
}

// The output index of the symbol that names group g (sh_info), from the group's symbol or its section symbol.
uint32_t group_symbol_index(kov_file* file, kov_section* g, bool* failed) {
  elf_section_private* sp = elf_section_data(g);
  elf_file_data* d = elf_data(file);
  // user_data.i holds the symbol's output index, and 0 means it has none. The symbol of the group
  // section itself then serves, if the table reaches that far.
  if (sp->group_symbol != nullptr && sp->group_symbol->user_data.i != 0)
    return static_cast<uint32_t>(sp->group_symbol->user_data.i);
  kov_symbol* own = d->output->section_symbols != nullptr && g->index < d->output->section_symbol_count
                        ? d->output->section_symbols[g->index]
                        : nullptr;
  if (own == nullptr) {
    *failed = true;
    return 0;
  }
  return static_cast<uint32_t>(own->user_data.i);
}

}  // namespace

bool elf_fill_output_file_header(kov_file* file, kov_link_info*) {
  elf_file_data* d = elf_data(file);
  elf_output_state* out = d->output;
  // The name table has to exist before the add_name calls at the end.
  out->section_names = elf_strtab_create();
  if (out->section_names == nullptr) return false;
  const elf_size_ops* ops = elf_size(file);
  elf_file_header& h = d->header;
  h.e_ident[0] = 0x7f;
  h.e_ident[1] = 'E';
  h.e_ident[2] = 'L';
  h.e_ident[3] = 'F';
  h.e_ident[elf::EI_CLASS] = ops->elf_class;
  h.e_ident[elf::EI_DATA] = file->target->header_order == KOV_BIG_ENDIAN ? elf::ELFDATA2MSB : elf::ELFDATA2LSB;
  h.e_ident[elf::EI_VERSION] = ops->elf_version;
  // The dynamic flag is tested first, so a file that is both dynamic and executable becomes
  // ET_DYN.
  if ((file->flags & KOV_FILE_DYNAMIC) != 0)
    h.e_type = elf::ET_DYN;
  else if ((file->flags & KOV_FILE_EXEC_P) != 0)
    h.e_type = elf::ET_EXEC;
  else if (file->format == KOV_FORMAT_CORE)
    h.e_type = elf::ET_CORE;
  else
    h.e_type = elf::ET_REL;
  // A generic back end has no machine of its own: the machine code a copy gave the file stays.
  int32_t machine = elf_hooks(file)->machine_number;
  // Three outcomes: a known architecture gets the back end's machine, an unknown one gets 0 if the
  // back end has a machine, and with machine number 0 the field is not touched.
  if (kov_file_arch(file) != KOV_ARCH_UNKNOWN && machine != 0)
    h.e_machine = static_cast<uint16_t>(machine);
  else if (machine != 0)
    h.e_machine = 0;
  h.e_version = ops->elf_version;
  h.e_ehsize = ops->file_header_size;
  h.e_phoff = 0;
  h.e_phentsize = 0;
  h.e_entry = file->start_address;
  h.e_shentsize = ops->section_header_size;
  return add_name(file, &d->symtab_header, ".symtab") && add_name(file, &d->strtab_header, ".strtab") &&
         add_name(file, &d->shstrtab_header, ".shstrtab");
}

// Reads the finished program headers, so it has to run after their addresses are set. It changes
// nothing unless the link makes a position-independent executable.
bool elf_adjust_output_file_header(kov_file* file, kov_link_info* info) {
  if (info == nullptr || info->output_kind != KOV_LINK_OUTPUT_PIE) return true;
  elf_file_data* d = elf_data(file);
  uint64_t lowest = ~uint64_t{0};
  for (uint32_t i = 0; d->segment_headers != nullptr && i < d->header.e_phnum; i++)
    if (d->segment_headers[i].p_type == elf::PT_LOAD && d->segment_headers[i].p_vaddr < lowest)
      lowest = d->segment_headers[i].p_vaddr;
  // A position-independent executable that is not linked at address 0 cannot move: it is a plain executable.
  if (lowest != 0) d->header.e_type = elf::ET_EXEC;
  return true;
}

// Runs once per section and returns nothing, so failure travels in the pass record: after the
// first failure the remaining sections are skipped. A null info in the record means a copy and not
// a link.
void elf_make_section_header(kov_file* file, kov_section* s, void* argument) {
  auto* pass = static_cast<elf_section_header_pass*>(argument);
  if (pass->failed) return;
  elf_section_private* sp = elf_section_data(s);
  elf_section_header* h = &sp->header;
  kov_link_info* info = pass->info;

  bool name_later = false;
  if (info == nullptr) {
    const char* name = output_name(file, s);
    if (name == nullptr || !add_name(file, h, name)) {
      pass->failed = true;
      return;
    }
  } else if (info->compress_debug_sections && (s->flags & KOV_SEC_DEBUGGING) != 0 && is_debug_name(s->name)) {
    // The final name depends on the compression, so neither this section nor its relocation
    // sections enter a name now; name_later passes that on to make_reloc_headers.
    s->flags |= KOV_SEC_ELF_COMPRESS;
    name_later = true;
    h->sh_name = NAME_LATER;
  } else if (!add_name(file, h, s->name)) {
    pass->failed = true;
    return;
  }

  unsigned opb = elf_octets_per_byte(file);
  if (opb == 0) opb = 1;
  // vma counts target bytes while sh_addr counts octets: with 2 octets per byte, vma 0x100 becomes
  // 0x200. Sections that take no memory get 0 unless the user set an address.
  h->sh_addr = (s->flags & KOV_SEC_ALLOC) != 0 || s->user_set_vma ? s->vma * opb : 0;
  h->sh_offset = 0;
  h->sh_size = s->size;
  h->sh_link = 0;
  // sh_info stays as a copy left it: in symbol and version tables it is a count that only the input knows.
  // The file offset of a section must match its address modulo its alignment, so an alignment beyond 2^31 puts
  // the section, and the bytes before it in the file, past 4 GiB; no address of an ELF32 output meets it, and
  // its header could not record it.
  if (s->alignment_power > MAX_ALIGNMENT_POWER) {
    kov_report_error("%pB: error: alignment power %d of section `%pA' is too big", file,
                     static_cast<int>(s->alignment_power), s);
    pass->failed = true;
    return;
  }
  // The lowest set bit of alignment and address together is the largest alignment that both meet.
  // Alignment 16 at address 0x1008 gives 0x1018 and so 8; at address 0 it stays 16.
  uint64_t bits = (uint64_t{1} << s->alignment_power) | h->sh_addr;
  h->sh_addralign = bits & (~bits + 1);
  h->section = s;
  h->contents = nullptr;
  // A section compressed on output collects its bytes in memory until the file is finished.
  if (name_later && s->size != 0) {
    h->contents = static_cast<uint8_t*>(kov_pool_alloc(file, s->size));
    if (h->contents == nullptr) {
      pass->failed = true;
      return;
    }
  }
  // The type is chosen first because set_flags may override its results: the entry size of a
  // mergeable section and the NOBITS type of a sized ".tbss".
  choose_type(file, s, h);
  set_flags(file, s, h);
  if (!make_reloc_headers(file, s, info, name_later)) {
    pass->failed = true;
    return;
  }
  const elf_backend_hooks* hooks = elf_hooks(file);
  // The back end comes last and sees the complete header. It cannot turn a NOBITS section with a
  // size into another type, since NOBITS is put back afterwards.
  if (hooks->fill_section_header != nullptr) {
    bool was_nobits = h->sh_type == elf::SHT_NOBITS;
    if (!hooks->fill_section_header(file, h, s)) pass->failed = true;
    if (was_nobits && s->size != 0) h->sh_type = elf::SHT_NOBITS;
  }
}

bool elf_make_reloc_section_header(kov_file* file, elf_section_header** place, const char* section_name, bool use_rela,
                                   bool name_later) {
  // The caller passes the place where the header is to be kept, and it must still be empty; an
  // existing header would be replaced and its settings lost.
  if (*place != nullptr) kov_assertion_failed(__FILE__, __LINE__);
  auto* h = static_cast<elf_section_header*>(kov_pool_zalloc(file, sizeof(elf_section_header)));
  if (h == nullptr) return false;
  *place = h;
  if (name_later)
    h->sh_name = NAME_LATER;
  else if (!elf_name_reloc_section(file, h, section_name, use_rela))
    return false;
  const elf_size_ops* ops = elf_size(file);
  h->sh_type = use_rela ? elf::SHT_RELA : elf::SHT_REL;
  h->sh_entsize = use_rela ? ops->rela_size : ops->rel_size;
  // log2_file_align is a power of two: 3 stands for an alignment of 8 bytes.
  h->sh_addralign = uint64_t{1} << ops->log2_file_align;
  return true;
}

// Can also give a name to a header that was made with NAME_LATER. The name is built from the name
// of the section the relocations apply to.
bool elf_name_reloc_section(kov_file* file, elf_section_header* h, const char* section_name, bool use_rela) {
  char* name = elf_dynamic_reloc_section_name(file, section_name, use_rela);
  return name != nullptr && add_name(file, h, name);
}

const char* elf_zdebug_name(kov_file* file, const char* name) {
  size_t n = std::strlen(name);
  if (n == 0) return nullptr;
  // The result has one character more than the name, plus the NUL: ".debug_info" (11) becomes
  // ".zdebug_info" in 13 bytes. The n bytes copied from name + 1 include the NUL.
  auto* z = static_cast<char*>(kov_pool_alloc(file, n + 2));
  if (z == nullptr) return nullptr;
  z[0] = '.';
  z[1] = 'z';
  std::memcpy(z + 2, name + 1, n);
  return z;
}

// Writes the flag word and the section index of each member, so section indices must have been
// assigned before. Groups made by the linker and empty groups are left alone, and once the shared
// flag is set the remaining groups are skipped.
void elf_fill_group_contents(kov_file* file, kov_section* g, void* failed_flag) {
  bool& failed = *static_cast<bool*>(failed_flag);
  if (failed || (g->flags & KOV_SEC_GROUP) == 0 || (g->flags & KOV_SEC_LINKER_CREATED) != 0 || g->size == 0) return;
  elf_section_private* sp = elf_section_data(g);
  elf_section_header* h = &sp->header;
  // Zero means that the naming symbol has not been entered yet; another value, apart from the
  // marker tested next, is kept as it is.
  if (h->sh_info == 0) {
    h->sh_info = group_symbol_index(file, g, &failed);
    if (failed) return;
  } else if (h->sh_info == ~uint32_t{0} - 1) {
    // Left by a link when the naming symbol is global: its index is the link entry's.
    failed = true;
    return;
  }
  // Without contents the member list holds input sections, and each is followed to its output
  // section. With contents present the listed members are used directly as the output sections.
  bool rebuilt = g->contents == nullptr;
  if (rebuilt) {
    g->contents = static_cast<uint8_t*>(kov_pool_zalloc(file, g->size));
    if (g->contents == nullptr) {
      failed = true;
      return;
    }
  }
  h->contents = g->contents;
  // Words are written from the end towards the front. In a 16-byte group, member A (index 5, RELA
  // section 6) and then B (index 7) put 6 at 12, 5 at 8 and 7 at 4, which leaves the offset at 4
  // for the flag word.
  uint64_t at = g->size;
  bool fits = true;
  kov_section* first = sp->next_in_group;
  for (kov_section* member = first; member != nullptr && fits;) {
    kov_section* out = rebuilt ? member->output_section : member;
    // A member that was dropped has no output section or the absolute one, and gets no word.
    if (out != nullptr && !kov_is_absolute_section(out)) {
      elf_section_private* op = elf_section_data(out);
      const elf_section_private* ip = elf_section_data(member);
      // In a rebuilt group a relocation section is listed only if its input header was itself in
      // the group; otherwise the count would not fit the group's size.
      auto listed = [&](const elf_section_header* input_header) {
        return !rebuilt || (input_header != nullptr && (input_header->sh_flags & elf::SHF_GROUP) != 0);
      };
      if (op->rel.header != nullptr && listed(ip->rel.header)) {
        fits = fits && write_group_word(file, g->contents, &at, static_cast<uint64_t>(op->rel.index));
        op->rel.header->sh_flags |= elf::SHF_GROUP;
      }
      if (op->rela.header != nullptr && listed(ip->rela.header)) {
        fits = fits && write_group_word(file, g->contents, &at, static_cast<uint64_t>(op->rela.index));
        op->rela.header->sh_flags |= elf::SHF_GROUP;
      }
      fits = fits && write_group_word(file, g->contents, &at, static_cast<uint64_t>(op->index));
    }
    member = elf_section_data(member)->next_in_group;
    // The member list is normally a ring, so the walk ends on coming back to the first member; a
    // null link ends it too.
    if (member == first) break;
  }
  // A group whose size disagrees with its members (one listed twice, or an entry the reader left empty) would
  // be written with words that name no member, or without some of its members.
  if (!fits || at != 4) {
    kov_report_error("%pB: error: section group `%pA' does not match its members", file, g);
    kov_set_error(KOV_ERR_BAD_VALUE);
    failed = true;
    return;
  }
  file->target->store_header_32((g->flags & KOV_SEC_LINK_ONCE) != 0 ? elf::GRP_COMDAT : 0, g->contents);
}

uint32_t elf_section_index_of(kov_file* file, const kov_section* s) {
  // An index recorded in a section of another file means nothing here, so the private data is used
  // only if this file owns the section. Index 0 means that no number was assigned yet.
  const elf_section_private* sp = s->owner == file ? elf_section_data(s) : nullptr;
  if (sp != nullptr && sp->index != 0) return static_cast<uint32_t>(sp->index);
  const elf_backend_hooks* hooks = elf_hooks(file);
  uint32_t index;
  if (kov_is_absolute_section(s))
    index = elf::SHN_ABS;
  else if (kov_is_common_section(s))
    index = elf::SHN_COMMON;
  else if (kov_is_undefined_section(s))
    index = elf::SHN_UNDEF;
  else {
    index = SHN_NO_INDEX;
    // For a section that is neither numbered nor one of the standard ones, the back end has to
    // supply the index; if it does not, the section cannot be represented in this file.
    if (hooks->section_index_of != nullptr && hooks->section_index_of(file, s, &index)) return index;
    kov_set_error(KOV_ERR_NONREPRESENTABLE);
    return SHN_NO_INDEX;
  }
  // The back end may replace a standard index, for example for a common section of its own. Its
  // result is ignored because the standard index remains valid.
  if (hooks->section_index_of != nullptr) hooks->section_index_of(file, s, &index);
  return index;
}

// Hands header fields from an input section to its output section, for copies (info is null) and
// links alike. If either file is not ELF there is nothing to hand over, which counts as success.
bool elf_init_section_private(kov_file* input, kov_section* is, kov_file* output, kov_section* os,
                              kov_link_info* info) {
  if (!both_elf(input, output)) return true;
  elf_section_private* op = elf_section_data(os);
  if (op == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return true;
  }
  const elf_section_private* ip = elf_section_data(is);
  elf_section_header& oh = op->header;
  const elf_section_header& ih = ip->header;
  // These three types are reset so that they are decided again from the input below; a more
  // specific type already in the output header stays.
  if (oh.sh_type == elf::SHT_NOTE || oh.sh_type == elf::SHT_NOBITS || oh.sh_type == elf::SHT_PROGBITS)
    oh.sh_type = elf::SHT_NULL;
  bool final_link = info != nullptr && info->output_kind != KOV_LINK_OUTPUT_RELOCATABLE;
  constexpr kov_section_flags LINK_ONLY = KOV_SEC_RELOC | KOV_SEC_LINK_ONCE | KOV_SEC_LINK_DUPLICATES;
  // The input's type fits only if the flags agree. A final link tolerates a difference in the
  // LINK_ONLY flags, so an input with KOV_SEC_RELOC and an output without it still match; a copy
  // does not accept that. Otherwise the type stays SHT_NULL and choose_type derives it.
  if (oh.sh_type == elf::SHT_NULL &&
      (os->flags == is->flags || (final_link && ((os->flags ^ is->flags) & ~LINK_ONLY) == 0)))
    oh.sh_type = ih.sh_type;
  // This assignment clears the earlier flags, so it has to come before the lines that add bits.
  oh.sh_flags = ih.sh_flags & OS_PROC_FLAGS;
  if ((elf_data(input)->zul_osabi_uses & ELF_OSABI_USES_MBIND) != 0 && (ih.sh_flags & elf::SHF_ZUL_MBIND) != 0)
    oh.sh_info = ih.sh_info;
  bool groups_resolved = info != nullptr && info->resolve_section_groups;
  bool linker_group = ip->group_section != nullptr && (ip->group_section->flags & KOV_SEC_LINKER_CREATED) != 0;
  // Group membership passes on only while groups are kept as groups. The copied link names an
  // input section, which is why elf_fill_group_contents goes through output_section when it
  // rebuilds a group.
  if (!groups_resolved && !linker_group) {
    oh.sh_flags |= ih.sh_flags & elf::SHF_GROUP;
    op->group_name = ip->group_name;
    op->next_in_group = ip->next_in_group;
  }
  // The contents stay compressed only if they are passed through unchanged, so a final link or a
  // decompressing read drops the flag.
  if (!final_link && (input->flags & KOV_FILE_DECOMPRESS) == 0) oh.sh_flags |= ih.sh_flags & elf::SHF_COMPRESSED;
  if ((ih.sh_flags & elf::SHF_LINK_ORDER) != 0) {
    oh.sh_flags |= elf::SHF_LINK_ORDER;
    op->linked_section = ip->linked_section;
  }
  // make_reloc_headers later chooses between REL and RELA by this.
  os->use_rela = is->use_rela;
  return true;
}

bool elf_copy_section_private(kov_file* input, kov_section* is, kov_file* output, kov_section* os) {
  if (!both_elf(input, output)) return true;
  elf_section_header& oh = elf_section_data(os)->header;
  const elf_section_header& ih = elf_section_data(is)->header;
  oh.sh_entsize = ih.sh_entsize;
  // In these tables sh_info is a count, not an index.
  if (ih.sh_type == elf::SHT_SYMTAB || ih.sh_type == elf::SHT_DYNSYM || ih.sh_type == elf::SHT_ZUL_VERDEF ||
      ih.sh_type == elf::SHT_ZUL_VERNEED)
    oh.sh_info = ih.sh_info;
  // The null info marks a copy: the section flags must then match exactly for the type to pass on.
  return elf_init_section_private(input, is, output, os, nullptr);
}

// Takes the words of dropped members out of the group sizes, so that elf_fill_group_contents later
// finds size and members in agreement. With a discarded section given, dropped sections are those
// assigned to it, and the input group is resized; with null, they are those without an output
// section, and the output group is resized.
bool elf_shrink_group_sections(kov_file* file, kov_section* discarded) {
  for (kov_section* g = file->first_section; g != nullptr; g = g->next) {
    elf_section_private* gp = elf_section_data(g);
    if (gp == nullptr || gp->header.sh_type != elf::SHT_GROUP) continue;
    auto dropped = [&](const kov_section* s) {
      return discarded != nullptr ? s->output_section == discarded : s->output_section == nullptr;
    };
    bool group_dropped = dropped(g);
    uint64_t removed = 0;
    kov_section* first = gp->next_in_group;
    for (kov_section* m = first; m != nullptr;) {
      elf_section_private* mp = elf_section_data(m);
      bool member_dropped = dropped(m);
      auto grouped = [](const elf_section_header* r) { return r != nullptr && (r->sh_flags & elf::SHF_GROUP) != 0; };
      auto empty = [](const elf_section_header* r) { return r != nullptr && r->sh_size == 0; };
      if (member_dropped && !group_dropped) {
        // A dropped member costs its own word and one for each of its relocation sections in the
        // group: with a grouped RELA section that is 8 bytes, so a group of 16 shrinks to 8.
        removed += 4 + (grouped(mp->rel.header) ? 4 : 0) + (grouped(mp->rela.header) ? 4 : 0);
      } else if (!member_dropped && group_dropped) {
        if (m->output_section != nullptr) {
          elf_section_private* op = elf_section_data(m->output_section);
          if (op != nullptr) {
            // The member outlives its group, so its output section must stop claiming membership.
            // Clearing the name matters too, since set_flags would set SHF_GROUP again from it.
            op->header.sh_flags &= ~elf::SHF_GROUP;
            op->group_name = nullptr;
          }
        }
      } else {
        // Member and group share the same fate here. An empty relocation section is not counted as
        // a member, so its word goes.
        removed += (empty(mp->rel.header) ? 4 : 0) + (empty(mp->rela.header) ? 4 : 0);
      }
      m = mp->next_in_group;
      if (m == first) break;
    }
    if (removed == 0) continue;
    kov_section* target = discarded != nullptr ? g : g->output_section;
    if (target == nullptr) continue;
    uint64_t size;
    if (discarded != nullptr) {
      // raw_size keeps the size from before the first shrink. A repeated call subtracts from that
      // and not from the reduced size: 16 less 8 gives 8 each time.
      if (g->raw_size == 0) g->raw_size = g->size;
      size = g->raw_size - removed;
    } else {
      size = target->size - removed;
    }
    // Only the flag word left: the group has no member in the output.
    if (size <= 4) {
      size = 0;
      // With size 0 elf_fill_group_contents passes over the group, and the flag marks it to be
      // left out of the output.
      target->flags |= KOV_SEC_EXCLUDE;
    }
    target->size = size;
  }
  return true;
}
