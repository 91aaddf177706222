// The ELF final link: counting and sizing output relocations, laying the file out, writing every input section,
// the symbol and string tables, rewriting relocation symbol indices, and finishing the dynamic sections.
#include "kov/elflink.h"
#include "kov/elf-eh-frame.h"
#include "kov/elf-write.h"
#include "kov/merge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The sh_offset of a section that the layout has not placed yet; size_output_sections gives such a
// section a buffer in memory.
constexpr uint64_t PLACED_AT_FINISH = ~uint64_t{0};
// Also keeps the symbol buffer from being sized at zero when no input has local symbols, so a null
// result in prepare_symbol_table can only mean a lack of memory.
constexpr uint64_t MIN_LOCAL_SYMBOL_ROOM = 20;
constexpr uint32_t MAX_ORDINARY_SECTION_INDEX = 0xff00;

// Seek positions are signed: a larger value would turn negative in the cast, so it is refused
// first.
bool seek_to(kov_file* file, uint64_t position) {
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  return kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) == 0;
}

bool write_at(kov_file* file, uint64_t position, const void* bytes, uint64_t size) {
  return seek_to(file, position) && kov_io_write(bytes, size, file) == static_cast<int64_t>(size);
}

// An internal inconsistency that must stop the link rather than let it write a wrong file.
bool inconsistent(int line) {
  kov_report_error("%s:%d: internal error in the ELF final link", __FILE__, line);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// compute_tls_size divides by this, so a reported 0 becomes 1.
unsigned octets(const kov_file* file) {
  unsigned o = elf_octets_per_byte(file);
  return o == 0 ? 1 : o;
}

bool emits_relocs(const kov_link_info* info) { return elf_output_is_relocatable(info) || info->emit_relocs; }

// Relocations refer to symbols by index, so strip-all does not drop the symbol table when
// relocations are kept in the output.
bool strips_everything(const kov_link_info* info) { return info->strip == KOV_STRIP_ALL && !emits_relocs(info); }

// The largest sizes of one input: they size the buffers reused for every input section and file.
struct final_link_sizes {
  uint64_t contents = 0;
  uint64_t external_relocs = 0;
  uint64_t internal_relocs = 0;
  uint64_t local_symbols = 0;
  uint64_t extended_indices = 0;
  bool mergeable = false;
  // Set only if the merged attributes have a size; write_attribute_section fills it after the rest
  // of the link has succeeded.
  kov_section* attribute_section = nullptr;
};

// Takes the section out of the output's list but leaves its own links and its memory alone. The
// exclude flag stays as the mark of a removed section, and section_count has to follow the list.
void remove_output_section(kov_file* output, kov_section* s) {
  s->flags |= KOV_SEC_EXCLUDE;
  if (s->prev != nullptr) s->prev->next = s->next; else output->first_section = s->next;
  if (s->next != nullptr) s->next->prev = s->prev; else output->last_section = s->prev;
  output->section_count--;
}

// Object attributes are built from the merged attributes of the inputs, not copied; empty groups go.
void settle_attributes_and_empty_groups(kov_file* output, final_link_sizes& sizes) {
  const elf_backend_hooks* bed = elf_hooks(output);
  bool removed = false;
  for (kov_section* s = output->first_section; s != nullptr;) {
    kov_section* next = s->next;
    bool attributes = (bed->attr_section_name != nullptr && std::strcmp(s->name, bed->attr_section_name) == 0) ||
                      std::strcmp(s->name, ".zul.attributes") == 0;
    if (attributes) {
      for (auto* o = static_cast<kov_link_order_entry*>(s->map_head); o != nullptr; o = o->next)
        if (o->kind == LINK_ORDER_INPUT_SECTION) o->u.indirect.section->flags &= ~KOV_SEC_HAS_CONTENTS;
      s->size = elf_attr_section_size(output);
      // An empty map leaves the section without link orders, so count_relocations and
      // write_link_orders find nothing to do for it; its bytes come from write_attribute_section
      // at the end. With a size of 0 there is nothing to write, and the section goes.
      s->map_head = s->map_tail = nullptr;
      if (s->size != 0) {
        sizes.attribute_section = s;
      } else {
        remove_output_section(output, s);
        removed = true;
      }
    } else if ((s->flags & KOV_SEC_GROUP) != 0 && s->size == 0) {
      remove_output_section(output, s);
      removed = true;
    }
    s = next;
  }
  // Symbols may still be defined in a section that was just unlinked, hence the move. The link is
  // found through the output's private data, so kov_elf_final_link has to store link_info there
  // before calling this function.
  if (removed) kov_link_move_excluded_section_symbols(output, elf_data(output)->output->link_info);
}

uint64_t part_entries(const elf_section_header* h) {
  return h != nullptr && h->sh_entsize != 0 ? h->sh_size / h->sh_entsize : 0;
}

// The relocation tables of an input section must lie inside its file, and its count must fit them: the shared
// buffers are sized from the largest, so a hostile header could otherwise ask for gigabytes. Relocations a back end
// already holds in memory (a relaxation that moved a literal with its relocation into the section) are counted by
// that array, not by the file.
bool relocation_tables_fit(kov_file* in, kov_section* s) {
  elf_section_private* isp = elf_section_data(s);
  if (isp->cached_relocs != nullptr) return true;
  uint64_t file_size = kov_io_file_size(in);
  uint64_t bytes = 0;
  for (const elf_section_header* h : {isp->rel.header, isp->rela.header}) {
    if (h == nullptr) continue;
    if (!elf_range_within_file(h->sh_offset, h->sh_size, file_size)) bytes = UINT64_MAX;
    else bytes += h->sh_size;
  }
  if (bytes != UINT64_MAX && s->reloc_count <= bytes) return true;
  kov_report_error("%pB: the relocations of section `%pA' lie past the end of the file", in, s);
  kov_set_error(KOV_ERR_TRUNCATED);
  return false;
}

// Counts the relocations each output section will hold and finds the largest input sizes.
bool count_relocations(kov_file* output, kov_link_info* info, final_link_sizes& sizes) {
  // A section's total comes from its link orders: a relocation order adds one, and an input
  // section adds its own relocations if they are emitted, or else what the back end's
  // count_output_relocs says. The part counts feed elf_link_size_reloc_section. The values in
  // sizes are maxima, not sums, as one buffer serves the inputs in turn.
  const elf_backend_hooks* bed = elf_hooks(output);
  bool emit = emits_relocs(info);
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    elf_section_private* osp = elf_section_data(o);
    o->reloc_count = 0;
    for (auto* p = static_cast<kov_link_order_entry*>(o->map_head); p != nullptr; p = p->next) {
      uint64_t count = 0, extra = 0;
      if (p->kind == LINK_ORDER_SECTION_RELOC || p->kind == LINK_ORDER_SYMBOL_RELOC) {
        count = 1;
      } else if (p->kind == LINK_ORDER_INPUT_SECTION) {
        kov_section* s = p->u.indirect.section;
        s->linker_mark = 1;
        if ((s->flags & KOV_SEC_MERGE) != 0) sizes.mergeable = true;
        kov_file* in = s->owner;
        // The contents buffer holds a section read from its file: a size is bounded by the file before the buffer
        // is sized from it. Sections the link makes, and sections without contents, are never read into it.
        if ((s->flags & KOV_SEC_HAS_CONTENTS) != 0 && (s->flags & KOV_SEC_LINKER_CREATED) == 0) {
          // The larger of the two is what the buffer must hold: with a size of 80 and a raw_size
          // of 100 it needs 100 bytes.
          uint64_t read = std::max(s->size, s->raw_size);
          if (in != nullptr && !kov_section_size_within_file(in, s, read)) return false;
          if (read > sizes.contents) sizes.contents = read;
        }
        if (in != nullptr && elf_is_elf_file(in) && !elf_is_shared_library(in) && elf_data(in) != nullptr) {
          uint64_t locals = elf_link_local_symbol_count(in);
          if (locals > sizes.local_symbols) sizes.local_symbols = locals;
          if (elf_data(in)->symtab_shndx_list != nullptr && locals > sizes.extended_indices)
            sizes.extended_indices = locals;
          // An output section that is itself a relocation section holds relocations as its
          // contents, so its inputs add nothing to the count here.
          uint32_t type = osp->header.sh_type;
          if (type != elf::SHT_REL && type != elf::SHT_RELA) {
            if (emit) {
              count = s->reloc_count;
              if (bed->count_extra_relocs != nullptr) extra = bed->count_extra_relocs(s);
            } else if (bed->count_output_relocs != nullptr) {
              count = bed->count_output_relocs(info, s);
            }
          }
          if ((s->flags & KOV_SEC_RELOC) != 0) {
            if (!relocation_tables_fit(in, s)) return false;
            elf_section_private* isp = elf_section_data(s);
            uint64_t external = (isp->rel.header != nullptr ? isp->rel.header->sh_size : 0) +
                                (isp->rela.header != nullptr ? isp->rela.header->sh_size : 0);
            if (external > sizes.external_relocs) sizes.external_relocs = external;
            if (s->reloc_count > sizes.internal_relocs) sizes.internal_relocs = s->reloc_count;
          }
        }
      }
      if (count == 0) continue;
      o->reloc_count += static_cast<uint32_t>(count + extra);
      // In an emitting link the split between REL and RELA follows the input's own headers, so an
      // input with both feeds both parts. Otherwise use_rela picks a single part.
      if (p->kind == LINK_ORDER_INPUT_SECTION && emit) {
        elf_section_private* isp = elf_section_data(p->u.indirect.section);
        if (isp->rel.header != nullptr) osp->rel.count += static_cast<uint32_t>(part_entries(isp->rel.header) + extra);
        if (isp->rela.header != nullptr)
          osp->rela.count += static_cast<uint32_t>(part_entries(isp->rela.header) + extra);
      } else if (o->use_rela) {
        osp->rela.count += static_cast<uint32_t>(count);
      } else {
        osp->rel.count += static_cast<uint32_t>(count);
      }
    }
    // The flag is set or cleared from the count, since later passes test the flag alone:
    // size_output_sections and adjust_output_relocations size and rewrite nothing for a section
    // without it.
    if (o->reloc_count != 0) o->flags |= KOV_SEC_RELOC; else o->flags &= ~KOV_SEC_RELOC;
    if ((o->flags & KOV_SEC_ALLOC) == 0 && !o->user_set_vma) o->vma = 0;
  }
  return true;
}

// Relocation parts get their contents; sections compressed on output collect their bytes in memory, in heap
// buffers that the writer compresses when the file is finished (held lists them, for a link that fails first).
bool size_output_sections(kov_file* output, std::vector<elf_section_header*>& held) {
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    elf_section_private* osp = elf_section_data(o);
    if ((o->flags & KOV_SEC_RELOC) != 0) {
      if (osp->rel.header != nullptr && !elf_link_size_reloc_section(output, &osp->rel)) return false;
      if (osp->rela.header != nullptr && !elf_link_size_reloc_section(output, &osp->rela)) return false;
    }
    o->target_index = 0;
    // The counts have done their work once the parts are sized, and they start again from 0.
    // Clearing them before elf_link_size_reloc_section would give every part a size of 0.
    osp->rel.count = 0;
    osp->rela.count = 0;
    elf_section_header* h = &osp->header;
    if (h->sh_offset != PLACED_AT_FINISH) continue;
    // The layout defers a link's ".ctf" sections too: the link writes them at its end.
    bool ctf = std::strncmp(o->name, ".ctf", 4) == 0 && (o->name[4] == '\0' || o->name[4] == '.');
    if (ctf) continue;
    // Apart from the ".ctf" sections, only one to be compressed may still lack a place, and it
    // must not have a buffer already, as the assignment below would lose it.
    if ((o->flags & KOV_SEC_ELF_COMPRESS) == 0 || h->contents != nullptr) return inconsistent(__LINE__);
    // At least one byte is asked for, because calloc may return null for a size of 0 and that
    // would look like a failure.
    h->contents = static_cast<uint8_t*>(std::calloc(h->sh_size == 0 ? 1 : h->sh_size, 1));
    if (h->contents == nullptr) {
      kov_set_error(KOV_ERR_NO_MEMORY);
      return false;
    }
    held.push_back(h);
  }
  return true;
}

// A link that fails never reaches the writer that would take the held bytes.
void release_held_contents(const std::vector<elf_section_header*>& held) {
  // Used only for a failed link. After a successful one the buffers belong to the writer, and
  // freeing them here would take the bytes away from it. The pointers are cleared so that nothing
  // can reach the freed memory through the headers.
  for (elf_section_header* h : held) {
    std::free(h->contents);
    h->contents = nullptr;
  }
}

bool prepare_symbol_table(kov_file* output, elf_link_table* table, elf_final_link_state& st, uint64_t locals) {
  elf_file_data* d = elf_data(output);
  const elf_size_ops* ops = elf_size(output);
  // Drops the placeholder 1 that kov_elf_final_link set for the layout. From here symbol_count is
  // the number of symbols put out so far, and so the index of the next one.
  output->symbol_count = 0;
  d->symtab_header.sh_type = elf::SHT_SYMTAB;
  d->symtab_header.sh_entsize = ops->symbol_size;
  d->symtab_header.sh_addralign = uint64_t{1} << ops->log2_file_align;
  d->symtab_header.sh_size = 0;
  table->output_symbol_capacity = locals;
  table->output_symbol_count = 0;
  table->output_symbol_buffer = std::calloc(locals, sizeof(elf_output_symbol_slot));
  if (table->output_symbol_buffer == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  // The marker says that an extended-index table is needed but not there yet. It is not a heap
  // pointer: write_string_table must not write from it, and elf_final_link_release must not free
  // it.
  if (d->section_count > MAX_ORDINARY_SECTION_INDEX) st.output_extended_indices = ELF_EXTENDED_INDICES_PENDING;
  return true;
}

// The null symbol, then one section symbol per output section when relocations need them.
bool write_leading_symbols(kov_file* output, kov_link_info* info, elf_final_link_state& st) {
  elf_file_data* d = elf_data(output);
  elf_output_state* out = d->output;
  out->next_file_offset = elf_place_section_header(&d->symtab_header, out->next_file_offset, true);
  // The header is placed with a size of 0; the flush writes the symbols at its offset.
  d->symtab_header.sh_size = 0;
  elf_symbol_record null_symbol{};
  if (elf_link_output_symbol(&st, nullptr, &null_symbol, &kov_undefined_section, nullptr) != 1) return false;
  if (!emits_relocs(info)) return true;
  const elf_backend_hooks* bed = elf_hooks(output);
  bool named = bed->name_section_symbols != nullptr && bed->name_section_symbols(output);
  for (uint32_t i = 1; i < d->section_count; i++) {
    kov_section* s = d->section_headers[i]->section;
    if (s == nullptr) continue;
    elf_symbol_record sym{};
    sym.st_info = elf::STB_LOCAL << 4 | elf::STT_SECTION;
    sym.st_shndx = i;
    // In relocatable output a section symbol's value is relative to its section, so it is 0; in a
    // final link it is the address.
    sym.st_value = elf_output_is_relocatable(info) ? 0 : s->vma;
    // Has to be read before the symbol goes out, while symbol_count is still the index that the
    // symbol will get. The null symbol took 0, so the first section symbol is 1.
    s->target_index = static_cast<int32_t>(output->symbol_count);
    if (elf_link_output_symbol(&st, named ? s->name : nullptr, &sym, s, nullptr) != 1) return false;
  }
  return true;
}

template <typename T>
bool allocate(T** place, uint64_t count, uint64_t element = sizeof(T)) {
  *place = nullptr;
  // A count of 0 is a success with a null pointer, so an unused buffer costs nothing. After a
  // failure the buffers made earlier stay in the link state, and elf_final_link_release frees
  // them.
  if (count == 0) return true;
  *place = static_cast<T*>(std::calloc(count, element));
  if (*place == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  return true;
}

// An element size is passed for raw file records, whose size depends on the ELF class and not on a
// C++ type: 100 symbols of 24 bytes take 2400 bytes. One external relocation can need several
// internal records, hence the factor. The calls stop at the first failure, and the remaining
// pointers stay null.
bool allocate_buffers(kov_file* output, elf_final_link_state& st, const final_link_sizes& sizes) {
  const elf_size_ops* ops = elf_size(output);
  uint64_t locals = sizes.local_symbols;
  return allocate(&st.contents_buffer, sizes.contents) && allocate(&st.external_relocs_buffer, sizes.external_relocs) &&
         allocate(&st.internal_relocs_buffer, sizes.internal_relocs * ops->relocs_per_external_reloc) &&
         allocate(&st.external_symbols_buffer, locals, ops->symbol_size) &&
         allocate(&st.extended_index_buffer, sizes.extended_indices, 4) &&
         allocate(&st.internal_symbols_buffer, locals) && allocate(&st.local_indices, locals) &&
         allocate(&st.local_sections, locals);
}

// The size of the thread-local segment: from the first TLS output section to the end of the last adjacent one.
void compute_tls_size(kov_file* output, elf_link_table* table) {
  kov_section* first = table->tls_section;
  if (first == nullptr) return;
  unsigned o = octets(output);
  uint64_t end = first->vma;
  for (kov_section* s = first; s != nullptr && (s->flags & KOV_SEC_THREAD_LOCAL) != 0; s = s->next) {
    uint64_t size = s->size;
    // A section without contents can still have size 0 here; its extent then comes from its last
    // link order. With one octet per byte, an offset of 0x20 and a size of 8 make it 0x28 long.
    if (size == 0 && (s->flags & KOV_SEC_HAS_CONTENTS) == 0 && s->map_tail != nullptr) {
      auto* tail = static_cast<const kov_link_order_entry*>(s->map_tail);
      size = tail->offset * o + tail->size;
    }
    end = s->vma + size / o;
  }
  // Rounds the end address, not the length: with the first section at 0x1000, an end of 0x1024 and
  // an alignment of 16, the end becomes 0x1030 and the size 0x30.
  if (elf_hooks(output)->static_tls_align == 1) {
    uint64_t a = uint64_t{1} << first->alignment_power;
    end = (end + a - 1) & ~(a - 1);
  }
  table->tls_size = end - first->vma;
}

const char* class_name(unsigned elf_class) {
  switch (elf_class) {
    case 0: return "ELFCLASSNONE";
    case 1: return "ELFCLASS32";
    case 2: return "ELFCLASS64";
    default: kov_internal_abort(__FILE__, __LINE__, "elf_class_name");
  }
}

// Every link order in order; each ELF input of the output's class is processed once, at its first section.
bool write_link_orders(kov_file* output, kov_link_info* info, elf_final_link_state& st) {
  // Cleared first, as output_begun is what sends a file through elf_link_input_kov only once: the
  // first order naming one of its sections handles the whole file, and later ones find the mark
  // and do nothing.
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) f->output_begun = 0;
  const unsigned output_class = elf_size(output)->elf_class;
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    for (auto* p = static_cast<kov_link_order_entry*>(o->map_head); p != nullptr; p = p->next) {
      kov_file* in = p->kind == LINK_ORDER_INPUT_SECTION ? p->u.indirect.section->owner : nullptr;
      bool elf_input = in != nullptr && elf_is_elf_file(in) && elf_data(in) != nullptr;
      if (elf_input && elf_size(in)->elf_class == output_class) {
        if (!in->output_begun) {
          if (!elf_link_input_kov(&st, in)) return false;
          in->output_begun = 1;
        }
      } else if (p->kind == LINK_ORDER_SECTION_RELOC || p->kind == LINK_ORDER_SYMBOL_RELOC) {
        if (!elf_reloc_link_order(output, info, o, p)) return false;
      } else if (in != nullptr && !elf_input && !elf_link_accepts_input(in, info)) {
        return false;
      } else if (!_kov_default_link_order(output, info, o, p)) {
        // ELF input of a different class is also tried through the default path, so the class
        // message appears only after that path has failed.
        if (elf_input) {
          kov_report_error("%pB: file class %s incompatible with %s", in, class_name(elf_size(in)->elf_class),
                           class_name(output_class));
          kov_set_error(KOV_ERR_WRONG_FORMAT);
        }
        return false;
      }
    }
  }
  return true;
}

void free_symbol_buffers(kov_link_info* info) {
  if (info->reduce_memory_overheads) return;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!elf_is_elf_file(f) || elf_data(f) == nullptr) continue;
    std::free(elf_data(f)->symbol_buffer);
    elf_data(f)->symbol_buffer = nullptr;
  }
}

// Called twice: first with true for the local pass, then with false for the other symbols. The
// symbol table needs that order, as ELF puts all local symbols before the first global one. A
// failure in the callback is read from pass.failed, not from the walk.
bool walk_output_pass(kov_link_info* info, elf_final_link_state& st, bool local_pass) {
  elf_output_pass pass{false, local_pass, false, &st};
  kov_link_walk_symbols(info->hash, elf_link_output_extsym, &pass);
  return !pass.failed;
}

// Dynamic symbols are encoded without an extended-index table (encode_symbol gets a null pointer
// for it), so a section index in this range cannot be expressed for them and ends the link.
bool check_dynamic_section_index(kov_file* output, uint32_t index) {
  if (index >= MAX_ORDINARY_SECTION_INDEX && index < elf::SHN_LORESERVE) {
    kov_report_error("%pB: too many sections: %d (>= %d)", output, static_cast<int>(index),
                     static_cast<int>(MAX_ORDINARY_SECTION_INDEX));
    kov_set_error(KOV_ERR_NONREPRESENTABLE);
    return false;
  }
  return true;
}

// Section and local dynamic symbols, which the dynamic symbol sizing numbered first.
bool write_local_dynamic_symbols(kov_file* output, kov_link_info* info, elf_link_table* table) {
  kov_section* dynsym = table->dynsym_section;
  if (!table->dynamic_sections_made || dynsym == nullptr || kov_is_discarded_section(dynsym) ||
      dynsym->output_section == nullptr)
    return true;
  const elf_size_ops* ops = elf_size(output);
  // ELF wants the index of the first global symbol in sh_info. The null symbol accounts for the
  // added 1: with 5 local symbols the globals start at 6.
  elf_section_data(dynsym->output_section)->header.sh_info =
      static_cast<uint32_t>(table->local_dynamic_symbol_count + 1);
  // Checks the index against the buffer that kov_elf_size_dynsym_hash_dynstr sized, so numbering
  // that no longer matches stops the link before a write past the end. Index 0 is refused, as it
  // belongs to the null symbol.
  auto encode = [&](int64_t index, const elf_symbol_record& sym) {
    uint64_t at = static_cast<uint64_t>(index) * ops->symbol_size;
    if (index <= 0 || dynsym->contents == nullptr || at + ops->symbol_size > dynsym->size) return inconsistent(__LINE__);
    if (info->callbacks->ctf_new_dynsym != nullptr)
      info->callbacks->ctf_new_dynsym(static_cast<int>(index), const_cast<elf_symbol_record*>(&sym));
    ops->encode_symbol(output, &sym, dynsym->contents + at, nullptr);
    return true;
  };
  if (elf_output_is_pic(info) || table->relocatable_executable) {
    for (kov_section* s = output->first_section; s != nullptr; s = s->next) {
      int32_t dynindx = elf_section_data(s)->dynamic_symbol_index;
      if (dynindx <= 0) continue;
      elf_symbol_record sym{};
      sym.st_info = elf::STB_LOCAL << 4 | elf::STT_SECTION;
      sym.st_shndx = elf_section_index_of(output, s);
      if (sym.st_shndx == 0 || sym.st_shndx == SHN_NO_INDEX) return inconsistent(__LINE__);
      if (!check_dynamic_section_index(output, sym.st_shndx)) return false;
      sym.st_value = s->vma;
      if (!encode(dynindx, sym)) return false;
    }
  }
  for (elf_local_dynamic_symbol* e = table->local_dynamic_symbols; e != nullptr; e = e->next) {
    elf_symbol_record sym = e->symbol;
    sym.st_other &= ~3u;
    sym.st_shndx = elf::SHN_UNDEF;
    // The symbol starts out undefined and gets an index and an address only if its section went
    // into this output. A value of 0x10 in a section placed at 0x200 of an output section at
    // 0x401000 becomes 0x401210. Otherwise the value from the input stays.
    kov_section* s = e->symbol.st_shndx < elf::SHN_LORESERVE ? elf_section_for_index(e->input_file, e->symbol.st_shndx)
                                                               : nullptr;
    if (s != nullptr && s->output_section != nullptr && s->output_section->owner == output) {
      uint32_t index = elf_section_index_of(output, s->output_section);
      if (index != SHN_NO_INDEX) {
        if (!check_dynamic_section_index(output, index)) return false;
        sym.st_shndx = index;
        sym.st_value = e->symbol.st_value + s->output_offset + s->output_section->vma;
      }
    }
    if (!encode(e->dynamic_index, sym)) return false;
  }
  return true;
}

// The extended-index table and .strtab follow the symbols.
bool write_string_table(kov_file* output, elf_final_link_state& st) {
  elf_file_data* d = elf_data(output);
  elf_output_state* out = d->output;
  if (output->symbol_count == 0) return true;
  // sh_size has to be the real size by now, so the symbols must be flushed before this call. What
  // is placed here follows the last symbol, and next_file_offset ends up behind .strtab.
  uint64_t f = d->symtab_header.sh_offset + d->symtab_header.sh_size;
  elf_shndx_entry* x = d->symtab_shndx_list;
  if (x != nullptr && x->header.sh_name != 0) {
    x->header.sh_type = elf::SHT_SYMTAB_SHNDX;
    x->header.sh_entsize = 4;
    x->header.sh_addralign = 4;
    x->header.sh_size = uint64_t{4} * output->symbol_count;
    f = elf_place_section_header(&x->header, f, true);
    if (st.output_extended_indices != nullptr && st.output_extended_indices != ELF_EXTENDED_INDICES_PENDING &&
        !write_at(output, x->header.sh_offset, st.output_extended_indices, x->header.sh_size))
      return false;
  }
  elf_section_header& h = d->strtab_header;
  h.sh_type = elf::SHT_STRTAB;
  h.sh_flags = elf_hooks(output)->string_section_flags;
  h.sh_addr = 0;
  h.sh_size = elf_strtab_length(st.symbol_strings);
  h.sh_entsize = 0;
  h.sh_link = 0;
  h.sh_info = 0;
  h.sh_addralign = 1;
  out->next_file_offset = elf_place_section_header(&h, f, true);
  return seek_to(output, h.sh_offset) && elf_strtab_write(output, st.symbol_strings);
}

// Has to run after the pass over the global symbols, because relocations against them were written
// with the input sections, before those symbols were put out. Sorting is on unless the back end's
// sort_relocs_wanted turns it off for the section.
bool adjust_output_relocations(kov_file* output, kov_link_info* info) {
  const elf_backend_hooks* bed = elf_hooks(output);
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    if ((o->flags & KOV_SEC_RELOC) == 0) continue;
    bool sort = bed->sort_relocs_wanted == nullptr || bed->sort_relocs_wanted(o);
    elf_section_private* osp = elf_section_data(o);
    if (osp->rel.header != nullptr && !elf_link_adjust_relocs(output, o, &osp->rel, sort, info)) return false;
    if (osp->rela.header != nullptr && !elf_link_adjust_relocs(output, o, &osp->rela, sort, info)) return false;
    // The relocations are written: the file writer must not convert any of its own.
    o->reloc_count = 0;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// .dynamic entries that only the final layout can fill

struct dynamic_fixer {
  kov_file* output;
  kov_link_info* info;
  elf_link_table* table;
  // The number of relative relocations still to be announced in .dynamic; set back to 0 once a
  // DT_NULL has been turned into the count entry.
  uint64_t relative_count;
  kov_section* sorted;
};

// Goes from the linker-made section to its place in the output: an output section at 0x400000 and
// an offset of 0x2c0 give 0x4002c0. A section that is missing or did not reach the output fails
// the link, because the entry would point nowhere; so does one whose output section became a note.
bool address_of_made_section(dynamic_fixer& c, const char* name, uint64_t* value) {
  kov_section* s = elf_dynamic_object_section(c.info, name);
  if (s == nullptr || s->output_section == nullptr || kov_is_absolute_section(s->output_section)) {
    kov_report_error("could not find section %s", name);
    return false;
  }
  if (elf_section_data(s->output_section)->header.sh_type == elf::SHT_NOTE) {
    kov_report_error("warning: section '%s' is being made into a note", name);
    kov_set_error(KOV_ERR_NONREPRESENTABLE);
    return false;
  }
  *value = s->output_section->vma + s->output_offset;
  return true;
}

// Looks the array up in the output itself by name, unlike address_of_made_section, which starts
// from the dynamic object. An empty array only draws a warning, and its size of 0 is stored; an
// absent one is a failure.
bool output_array(dynamic_fixer& c, const char* name, bool size, uint64_t* value) {
  kov_section* o = kov_find_section_by_name(c.output, name);
  if (o == nullptr) {
    kov_report_error("could not find section %s", name);
    return false;
  }
  if (size) {
    *value = o->size;
    if (o->size == 0) kov_report_error("warning: %s section has zero size", name);
    return true;
  }
  if (elf_section_data(o)->header.sh_type == elf::SHT_NOTE) {
    kov_report_error("warning: section '%s' is being made into a note", name);
    kov_set_error(KOV_ERR_NONREPRESENTABLE);
    return false;
  }
  *value = o->vma;
  return true;
}

// Leaves the value alone if there is no such name or the symbol is not defined, so the entry keeps
// what it held. A symbol whose section did not reach the output gives 0.
void function_address(dynamic_fixer& c, const char* name, uint64_t* value) {
  if (name == nullptr) return;
  auto* e = elf_entry(kov_link_lookup_symbol(c.info->hash, name, false, false, true));
  if (e == nullptr || !elf_entry_is_defined(e)) return;
  kov_section* s = e->base.u.defined.section;
  *value = s->output_section == nullptr ? 0 : e->base.u.defined.value + s->output_offset + s->output_section->vma;
}

// DT_REL(A) and DT_REL(A)SZ: the lowest address and total size of the allocated relocation sections of a type.
void relocation_range(dynamic_fixer& c, uint32_t type, bool size, uint64_t* value) {
  // Example: .rela.dyn at 0x500 with 0x90 bytes and the PLT's relocations behind it at 0x590 with
  // 0x30 give address 0x500 and size 0xc0. If the PLT is left out, the size is 0x90. With the
  // PLT's part first, at 0x500, the address moves on to 0x530. An address of 0 means that none was
  // found yet.
  elf_file_data* d = elf_data(c.output);
  uint64_t total = 0, address = 0;
  for (uint32_t i = 1; i < d->section_count; i++) {
    const elf_section_header* h = d->section_headers[i];
    if (h->sh_type != type || (h->sh_flags & elf::SHF_ALLOC) == 0) continue;
    total += h->sh_size;
    if (address == 0 || address > h->sh_addr) address = h->sh_addr;
  }
  kov_section* plt = c.table->plt_reloc_section;
  if (elf_has_option(c.output, elf_option::DTRELSZ_WITHOUT_PLT) && plt != nullptr && plt->output_section != nullptr) {
    total -= plt->size;
    if (total == 0)
      address = 0;
    else if (address == (plt->output_section->vma + plt->output_offset) * octets(c.output))
      address += plt->size;
  }
  *value = size ? total : address;
}

// Computes a new value for the tags that depend on the final layout; for other tags changed stays
// false. The caller writes a record back only if changed is set, so those keep their bytes.
bool fix_dynamic_entry(dynamic_fixer& c, elf_dyn_record& dyn, bool another_follows, bool* changed) {
  uint64_t v = dyn.d_val;
  bool ok = true;
  switch (dyn.d_tag) {
    case elf::DT_NULL:
      // A spare DT_NULL is used for the relocation count, but only if another record follows,
      // since the table must still end in a DT_NULL. With two at the end, the first becomes the
      // count entry and the second stays. Clearing relative_count keeps this to a single entry.
      if (c.relative_count == 0 || !another_follows || c.sorted == nullptr) return true;
      dyn.d_tag = elf_section_data(c.sorted)->header.sh_type == elf::SHT_RELA ? elf::DT_RELACOUNT : elf::DT_RELCOUNT;
      v = c.relative_count;
      c.relative_count = 0;
      break;
    case elf::DT_INIT: function_address(c, c.info->init_function, &v); break;
    case elf::DT_FINI: function_address(c, c.info->fini_function, &v); break;
    case elf::DT_PREINIT_ARRAYSZ: ok = output_array(c, ".preinit_array", true, &v); break;
    case elf::DT_INIT_ARRAYSZ: ok = output_array(c, ".init_array", true, &v); break;
    case elf::DT_FINI_ARRAYSZ: ok = output_array(c, ".fini_array", true, &v); break;
    case elf::DT_PREINIT_ARRAY: ok = output_array(c, ".preinit_array", false, &v); break;
    case elf::DT_INIT_ARRAY: ok = output_array(c, ".init_array", false, &v); break;
    case elf::DT_FINI_ARRAY: ok = output_array(c, ".fini_array", false, &v); break;
    case elf::DT_HASH: ok = address_of_made_section(c, ".hash", &v); break;
    case elf::DT_STRTAB: ok = address_of_made_section(c, ".dynstr", &v); break;
    case elf::DT_SYMTAB: ok = address_of_made_section(c, ".dynsym", &v); break;
    case elf::DT_ZUL_HASH: ok = address_of_made_section(c, ".zul.hash", &v); break;
    case elf::DT_VERSYM: ok = address_of_made_section(c, ".zul.version", &v); break;
    case elf::DT_VERDEF: ok = address_of_made_section(c, ".zul.version_d", &v); break;
    case elf::DT_VERNEED: ok = address_of_made_section(c, ".zul.version_r", &v); break;
    case elf::DT_REL: relocation_range(c, elf::SHT_REL, false, &v); break;
    case elf::DT_RELSZ: relocation_range(c, elf::SHT_REL, true, &v); break;
    case elf::DT_RELA: relocation_range(c, elf::SHT_RELA, false, &v); break;
    case elf::DT_RELASZ: relocation_range(c, elf::SHT_RELA, true, &v); break;
    default: return true;
  }
  if (!ok) return false;
  dyn.d_val = v;
  *changed = true;
  return true;
}

bool fix_dynamic_entries(dynamic_fixer& c) {
  kov_section* dynamic = elf_dynamic_object_section(c.info, ".dynamic");
  if (dynamic == nullptr) return inconsistent(__LINE__);
  const elf_size_ops* ops = elf_size(c.output);
  if (dynamic->contents == nullptr) return true;
  for (uint64_t at = 0; at + ops->dyn_size <= dynamic->size; at += ops->dyn_size) {
    elf_dyn_record dyn;
    ops->decode_dyn(c.output, dynamic->contents + at, &dyn);
    bool changed = false;
    if (!fix_dynamic_entry(c, dyn, at + 2 * ops->dyn_size <= dynamic->size, &changed)) return false;
    if (changed) ops->encode_dyn(c.output, &dyn, dynamic->contents + at);
  }
  return true;
}

void report_text_relocations(kov_link_info* info) {
  kov_section* dynamic = elf_dynamic_object_section(info, ".dynamic");
  // A textrel_check of 0 turns the report off, 2 selects the message without "warning", and other
  // values give a warning worded by the kind of output. One DT_TEXTREL is enough, so the function
  // returns at the first.
  if (info->textrel_check == 0 || dynamic == nullptr || dynamic->contents == nullptr) return;
  kov_file* output = info->output_file;
  const elf_size_ops* ops = elf_size(output);
  for (uint64_t at = 0; at + ops->dyn_size <= dynamic->size; at += ops->dyn_size) {
    elf_dyn_record dyn;
    ops->decode_dyn(output, dynamic->contents + at, &dyn);
    if (dyn.d_tag != elf::DT_TEXTREL) continue;
    if (info->textrel_check == 2)
      info->callbacks->report_message("%P%X: read-only segment has dynamic relocations\n");
    else if (elf_output_is_shared(info))
      info->callbacks->report_message("%P: warning: creating DT_TEXTREL in a shared object\n");
    else if (info->output_kind != KOV_LINK_OUTPUT_PDE)
      info->callbacks->report_message("%P: warning: creating DT_TEXTREL in a PIE\n");
    else
      info->callbacks->report_message("%P: warning: creating DT_TEXTREL in a PDE\n");
    return;
  }
}

// The dynamic object's linker-made sections are built in memory; they go into the output now.
bool write_dynamic_object_sections(kov_file* output, kov_link_info* info, elf_link_table* table) {
  // Must come after fix_dynamic_entries, which changes .dynamic in memory, and after the back
  // end's finish_dynamic_sections: a change made to the contents after this copy would not reach
  // the output.
  kov_file* dyn = table->dynamic_object;
  unsigned o = octets(output);
  for (kov_section* s = dyn->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size == 0 || s->output_section == nullptr ||
        kov_is_absolute_section(s->output_section) || (s->flags & KOV_SEC_LINKER_CREATED) == 0)
      continue;
    // This section and .eh_frame_hdr are written later, by the calls in write_groups_and_strings.
    if (s == table->stabs_info.stabstr) continue;
    if (std::strcmp(s->name, ".eh_frame_hdr") == 0 && table->eh_frame_header != nullptr) continue;
    // An edited ".eh_frame" of the back end's (a PLT's unwind information) was written through the editor when the
    // back end finished it: its raw contents no longer match its edited size and place.
    if (s->info_type == KOV_SEC_INFO_EH_FRAME) continue;
    if (std::strcmp(s->name, ".dynstr") == 0) {
      // finish_dynamic_strings set only the size of .dynstr. Its bytes live in the string table,
      // so they are written from there, straight at the output section's file offset.
      if (table->dynamic_strings == nullptr) continue;
      if (!seek_to(output, elf_section_data(s->output_section)->header.sh_offset) ||
          !elf_strtab_write(output, table->dynamic_strings))
        return false;
      continue;
    }
    if (s->contents == nullptr) continue;
    if (!kov_write_section_contents(output, s->output_section, s->contents, s->output_offset * o, s->size))
      return false;
  }
  (void)info;
  return true;
}

bool finish_dynamic_object(kov_file* output, kov_link_info* info, elf_link_table* table) {
  if (table->dynamic_object == nullptr) return true;
  const elf_backend_hooks* bed = elf_hooks(output);
  if (bed->finish_dynamic_sections != nullptr && !bed->finish_dynamic_sections(output, info)) return false;
  report_text_relocations(info);
  return write_dynamic_object_sections(output, info, table);
}

bool write_groups_and_strings(kov_file* output, kov_link_info* info, elf_link_table* table) {
  if (!info->resolve_section_groups) {
    if (!elf_output_is_relocatable(info)) {
      // Group sections go only into relocatable output; a final link resolves them.
      bool any = false;
      for (kov_section* s = output->first_section; s != nullptr; s = s->next)
        any |= elf_section_data(s)->header.sh_type == elf::SHT_GROUP;
      if (any) return inconsistent(__LINE__);
    }
    bool failed = false;
    for (kov_section* s = output->first_section; s != nullptr; s = s->next) elf_fill_group_contents(output, s, &failed);
    if (failed) return false;
  }
  if (table->stabs_info.stabstr != nullptr && !kov_stabs_write_strings(output, &table->stabs_info)) return false;
  if (!elf_eh_frame_write_header(output, info)) return false;
  if (info->callbacks->emit_ctf != nullptr) info->callbacks->emit_ctf();
  return true;
}

bool write_attribute_section(kov_file* output, kov_section* s) {
  if (s == nullptr) return true;
  auto* buffer = static_cast<uint8_t*>(std::malloc(s->size));
  if (buffer == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  kov_elf_set_obj_attr_contents(output, buffer, s->size);
  bool ok = kov_write_section_contents(output, s, buffer, 0, s->size);
  std::free(buffer);
  return ok;
}

}  // namespace

// Follows the hash table's pattern for extended entries: allocate the full size unless the caller
// already did, let the base set up its part, then clear the added fields. The cast works only
// while the base entry comes first in elf_local_name_entry.
kov_hash_entry* elf_elf_local_name_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) {
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(elf_local_name_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = kov_hash_new_entry(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* e = reinterpret_cast<elf_local_name_entry*>(entry);
  e->length = 0;
  e->counter = 0;
  return entry;
}

uint64_t elf_link_local_symbol_count(kov_file* file) {
  elf_file_data* d = elf_data(file);
  const elf_size_ops* ops = elf_size(file);
  uint64_t total = ops->symbol_size != 0 ? d->symtab_header.sh_size / ops->symbol_size : 0;
  // The buffers of the final link are sized from this: a table that is not inside the file has no symbols to read.
  if (!elf_range_within_file(d->symtab_header.sh_offset, d->symtab_header.sh_size, kov_io_file_size(file))) return 0;
  // sh_info of a symbol table is the index of its first global symbol, so it is also the number of
  // locals. With 100 entries an sh_info of 30 gives 30, and an sh_info of 500 gives 100. In a
  // table marked bad_symtab that order is not relied on, so all its symbols count.
  return d->bad_symtab || d->symtab_header.sh_info > total ? total : d->symtab_header.sh_info;
}

bool elf_link_size_reloc_section(kov_file* output, elf_reloc_part* part) {
  elf_section_header* h = part->header;
  h->sh_size = uint64_t{part->count} * h->sh_entsize;
  if (h->sh_size != 0) {
    h->contents = static_cast<uint8_t*>(kov_pool_zalloc(output, h->sh_size));
    if (h->contents == nullptr) return false;
  }
  // One slot, null at first, for each relocation of the part. An array that is already there is
  // kept; elf_final_link_release frees it.
  if (part->entry_owners == nullptr && part->count != 0) {
    part->entry_owners = static_cast<elf_link_entry**>(std::calloc(part->count, sizeof(elf_link_entry*)));
    if (part->entry_owners == nullptr) {
      kov_set_error(KOV_ERR_NO_MEMORY);
      return false;
    }
  }
  return true;
}

// Moves a symbol defined in a merged section to where its data ended up. The section pointer is
// passed by address, as the data may now belong to another section. The final link runs this
// before any symbol is written, and only for output that is not relocatable and has mergeable
// input.
bool elf_link_merge_symbol_values(kov_link_symbol_entry* base, void* data) {
  auto* output = static_cast<kov_file*>(data);
  elf_link_entry* e = elf_entry(base);
  if (!elf_entry_is_defined(e)) return true;
  kov_section* s = e->base.u.defined.section;
  if ((s->flags & KOV_SEC_MERGE) == 0 || s->info_type != KOV_SEC_INFO_MERGE || s->format_data == nullptr) return true;
  auto* member = static_cast<kov_merge_member*>(elf_section_data(s)->info);
  if (member == nullptr) return true;
  e->base.u.defined.value = _kov_merged_section_offset(output, &e->base.u.defined.section, member,
                                                       e->base.u.defined.value);
  return true;
}

// Works at any stage of the link, because unset pointers are null and free accepts null. The owner
// arrays hang on the output sections and the symbol buffer on the link table, so they are reached
// through output and st->info; st->info must therefore be set before the first call.
void elf_final_link_release(kov_file* output, elf_final_link_state* st) {
  if (st->symbol_strings != nullptr) elf_strtab_destroy(st->symbol_strings);
  st->symbol_strings = nullptr;
  std::free(st->contents_buffer);
  std::free(st->external_relocs_buffer);
  std::free(st->internal_relocs_buffer);
  std::free(st->external_symbols_buffer);
  std::free(st->extended_index_buffer);
  std::free(st->internal_symbols_buffer);
  std::free(st->local_indices);
  std::free(st->local_sections);
  st->contents_buffer = st->external_relocs_buffer = st->external_symbols_buffer = st->extended_index_buffer = nullptr;
  st->internal_relocs_buffer = nullptr;
  st->internal_symbols_buffer = nullptr;
  st->local_indices = nullptr;
  st->local_sections = nullptr;
  if (st->output_extended_indices != ELF_EXTENDED_INDICES_PENDING) std::free(st->output_extended_indices);
  st->output_extended_indices = nullptr;
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    elf_section_private* osp = elf_section_data(o);
    if (osp == nullptr) continue;
    std::free(osp->rel.entry_owners);
    std::free(osp->rela.entry_owners);
    osp->rel.entry_owners = osp->rela.entry_owners = nullptr;
  }
  if (elf_link_table* table = elf_link_table_of(st->info); table != nullptr) {
    std::free(table->output_symbol_buffer);
    table->output_symbol_buffer = nullptr;
  }
}

// The steps run in a lambda so that a failure in any of them ends at the same release code below.
// Relocations are counted before the layout, which needs their sizes; local symbols go out before
// global ones; and the dynamic entries are fixed late, as they hold final addresses.
bool kov_elf_final_link(kov_file* output, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return false;
  if (elf_output_is_pic(info)) output->flags |= KOV_FILE_DYNAMIC;
  bool dynamic = table->dynamic_sections_made;

  elf_final_link_state st{};
  st.info = info;
  st.output = output;
  st.symbol_strings = elf_strtab_create();
  if (st.symbol_strings == nullptr) return false;
  if (dynamic) {
    st.hash_section = elf_dynamic_object_section(info, ".hash");
    st.versym_section = elf_dynamic_object_section(info, ".zul.version");
  }
  kov_hash_table local_names{};
  if (info->unique_local_names) {
    if (!kov_hash_table_setup(&local_names, elf_elf_local_name_entry_new, sizeof(elf_local_name_entry))) {
      elf_final_link_release(output, &st);
      return false;
    }
    st.local_name_table = &local_names;
  }
  elf_data(output)->output->link_info = info;

  final_link_sizes sizes;
  std::vector<elf_section_header*> held;
  bool ok = [&] {
    settle_attributes_and_empty_groups(output, sizes);
    if (!count_relocations(output, info, sizes)) return false;
    if (!elf_output_is_relocatable(info) && sizes.mergeable)
      kov_link_walk_symbols(info->hash, elf_link_merge_symbol_values, output);
    // A symbol count of 1 makes the layout number a symbol table.
    output->symbol_count = (info->strip != KOV_STRIP_ALL || emits_relocs(info)) ? 1 : 0;
    if (output->output_begun) return inconsistent(__LINE__);
    if (!elf_compute_file_layout(output, info)) return false;
    if (!size_output_sections(output, held)) return false;
    if (sizes.local_symbols < MIN_LOCAL_SYMBOL_ROOM) sizes.local_symbols = MIN_LOCAL_SYMBOL_ROOM;
    if (!prepare_symbol_table(output, table, st, sizes.local_symbols)) return false;
    if (!strips_everything(info) && !write_leading_symbols(output, info, st)) return false;
    const elf_backend_hooks* bed = elf_hooks(output);
    // Such a back end gets sh_info from the leading symbols alone. If it is still 0 after the
    // local pass below, it is set there, when symbol_count is the index of the first global
    // symbol.
    if (bed->local_symbol_is_section != nullptr && bed->local_symbol_is_section(output))
      elf_data(output)->symtab_header.sh_info = output->symbol_count;
    if (!allocate_buffers(output, st, sizes)) return false;
    compute_tls_size(output, table);
    if (!_kov_elf_fixup_eh_frame_hdr(info)) return false;
    if (!write_link_orders(output, info, st)) return false;
    free_symbol_buffers(info);
    if (!walk_output_pass(info, st, true)) return false;
    if (bed->write_local_arch_symbols != nullptr && !strips_everything(info) &&
        !bed->write_local_arch_symbols(output, info, &st, elf_link_output_symbol))
      return false;
    if (elf_data(output)->symtab_header.sh_info == 0) elf_data(output)->symtab_header.sh_info = output->symbol_count;
    if (dynamic && !write_local_dynamic_symbols(output, info, table)) return false;
    if (!walk_output_pass(info, st, false)) return false;
    if (bed->write_arch_symbols != nullptr && !strips_everything(info) &&
        !bed->write_arch_symbols(output, info, &st, elf_link_output_symbol))
      return false;
    // Finalizing gives the strings their offsets, so it has to come after the last symbol was
    // named and before the flush that writes the symbols.
    elf_strtab_finalize(st.symbol_strings);
    if (!elf_link_flush_symbols(&st)) return false;
    if (!write_string_table(output, st)) return false;
    if (info->out_implib != nullptr) {
      const std::string library_name = info->out_implib->name;
      if (!elf_link_write_import_library(output, info)) {
        kov_report_error("%s: failed to generate import library", library_name.c_str());
        return false;
      }
    }
    if (!adjust_output_relocations(output, info)) return false;
    // The sort has to precede fix_dynamic_entries, which takes the relative count and the section
    // from the fixer. Without combreloc the count stays 0 and no count entry is made.
    dynamic_fixer fixer{output, info, table, 0, nullptr};
    if (dynamic && info->combreloc && table->dynamic_object != nullptr)
      fixer.relative_count = elf_link_sort_dynamic_relocs(output, info, &fixer.sorted);
    if (dynamic && !fix_dynamic_entries(fixer)) return false;
    if (!finish_dynamic_object(output, info, table)) return false;
    return write_groups_and_strings(output, info, table);
  }();

  elf_final_link_release(output, &st);
  // The attributes are written only if the steps above succeeded. A failure here still clears ok
  // in time for the held buffers to be freed.
  if (ok && !write_attribute_section(output, sizes.attribute_section)) ok = false;
  if (!ok) release_held_contents(held);
  if (st.local_name_table != nullptr) kov_hash_table_release(&local_names);
  return ok;
}
