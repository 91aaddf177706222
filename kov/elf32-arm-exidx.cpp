// ARM unwind index editing: the ".ARM.exidx" tables of a link made sound and small (redundant entries removed,
// cannot-unwind entries added where code would otherwise be covered by the function before it), written with
// their PC-relative words rebased, their relocations rewritten in a relocatable output, and the PT_ARM_EXIDX
// program header that lets the run time find the table.
#include "kov/elf-backend.h"
#include "kov/elf-write.h"
#include "kov/elf32-arm.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SHT_ARM_EXIDX = 0x70000001;
constexpr uint32_t PT_ARM_EXIDX = 0x70000001;
constexpr uint64_t ENTRY_SIZE = 8;
// The second word of an entry: 1 says the function cannot be unwound, bit 31 that its unwind instructions are held
// in the word itself; anything else is a PREL31 reference into the exception-handling table.
constexpr uint32_t EXIDX_CANTUNWIND = 1;
constexpr uint32_t INLINE_BIT = 0x80000000;
constexpr uint32_t PREL31_MASK = 0x7fffffff;
// The input index of an insertion: after the table's last entry.
constexpr uint32_t INDEX_AT_END = 0xffffffff;

// What the entry before says of the code that follows it.
enum unwind_kind : int { KIND_NONE = -1, KIND_CANTUNWIND = 0, KIND_INLINE = 1, KIND_TABLE = 2 };
enum edit_kind : uint32_t { EDIT_DELETE = 0, EDIT_INSERT_CANTUNWIND = 1 };

}  // namespace

// One planned change of an index table, in entry order.
struct unwind_edit {
  edit_kind kind;
  kov_section* text_section;  // an insertion: the code section whose end it marks
  uint32_t index;             // the input entry; INDEX_AT_END for an insertion
  unwind_edit* next;
};

namespace {

uint32_t section_type(const kov_section* s) {
  const elf_section_private* p = s != nullptr ? elf_section_data(s) : nullptr;
  return p != nullptr ? p->header.sh_type : 0;
}

// The size a section had before the editing changed it.
uint64_t input_size(const kov_section* s) { return s->raw_size != 0 ? s->raw_size : s->size; }

void resize_index_section(kov_section* index, int64_t change) {
  if (index->raw_size == 0) index->raw_size = index->size;
  index->size += static_cast<uint64_t>(change);
  if (index->output_section != nullptr && !kov_is_absolute_section(index->output_section))
    index->output_section->size += static_cast<uint64_t>(change);
}

// Edit records live in the index section's file's pool, so that they go with the link's inputs.
unwind_edit* new_edit(kov_section* index, edit_kind kind, kov_section* text, uint32_t entry) {
  auto* e = static_cast<unwind_edit*>(kov_pool_zalloc(index->owner, sizeof(unwind_edit)));
  if (e == nullptr) return nullptr;
  e->kind = kind;
  e->text_section = text;
  e->index = entry;
  return e;
}

// A code section's index table is the ".ARM.exidx" section whose sh_link names it.
void link_index_sections_to_code(kov_link_info* info) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (elf32_arm_data(f) == nullptr) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if (section_type(s) != SHT_ARM_EXIDX) continue;
      kov_section* code = elf_section_data(s)->linked_section;
      elf32_arm_section_data* d = code != nullptr ? elf32_arm_section_data_of(code) : nullptr;
      if (d != nullptr) d->exidx_section = s;
    }
  }
}

// The walk over the code in address order: what the last entry seen says, and where it lies.
struct coverage_state {
  kov_link_info* info;
  bool merge;
  int last_kind = KIND_NONE;
  uint32_t last_inline_word = 0;
  kov_section* last_index = nullptr;
  kov_section* last_text = nullptr;
};

// The redundant entries of one index table become delete edits; the count of bytes they free.
uint64_t plan_deletions(coverage_state& st, kov_section* index, const uint8_t* contents, uint64_t size,
                        elf32_arm_section_data* d) {
  const bool relocatable = elf_output_is_relocatable(st.info);
  uint64_t removed = 0;
  for (uint64_t at = 0, j = 0; at + ENTRY_SIZE <= size; at += ENTRY_SIZE, ++j) {
    const uint32_t second = static_cast<uint32_t>(index->owner->target->load_data_u32(contents + at + 4));
    int kind = KIND_TABLE;
    bool redundant = false;
    if (second == EXIDX_CANTUNWIND) {
      kind = KIND_CANTUNWIND;
      redundant = st.last_kind == KIND_CANTUNWIND;
    } else if ((second & INLINE_BIT) != 0) {
      kind = KIND_INLINE;
      redundant = st.merge && st.last_kind == KIND_INLINE && st.last_inline_word == second;
      st.last_inline_word = second;
    }
    if (redundant && !relocatable) {
      unwind_edit* e = new_edit(index, EDIT_DELETE, nullptr, static_cast<uint32_t>(j));
      if (e == nullptr) return removed;  // without memory the entry stays: the table is only larger
      if (j == 0) {
        e->next = d->unwind_edits;
        d->unwind_edits = e;
        if (d->unwind_edits_tail == nullptr) d->unwind_edits_tail = e;
      } else {
        if (d->unwind_edits_tail != nullptr) d->unwind_edits_tail->next = e;
        else d->unwind_edits = e;
        d->unwind_edits_tail = e;
      }
      removed += ENTRY_SIZE;
    }
    st.last_kind = kind;
  }
  return removed;
}

// One code section of the walk: a cannot-unwind entry where its code would be covered by the entry before, and
// the redundant entries of its own table removed.
void cover_text_section(coverage_state& st, kov_section* text) {
  elf32_arm_section_data* td = elf32_arm_section_data_of(text);
  if (td == nullptr) return;
  kov_section* index = td->exidx_section;
  if (index == nullptr) {
    if (st.last_kind == KIND_CANTUNWIND || st.last_index == nullptr || text->size == 0) return;
    arm_insert_cantunwind_after(st.last_text, st.last_index);
    st.last_kind = KIND_CANTUNWIND;
    return;
  }
  elf32_arm_section_data* d = elf32_arm_section_data_of(index);
  if (index->output_section == nullptr || kov_is_absolute_section(index->output_section) ||
      section_type(index) != SHT_ARM_EXIDX || d == nullptr)
    return;
  const uint64_t size = index->size;
  if (size % ENTRY_SIZE != 0) {
    // A table that is not a whole number of entries is written as it stands; nothing of it is trusted.
    kov_report_error("%pB: warning: unwind table `%pA' is not a whole number of 8-byte entries; it is left unedited",
                     index->owner, index);
    return;
  }
  uint8_t* read_here = nullptr;
  const uint8_t* contents = index->contents;
  if (contents == nullptr) {
    if (!kov_read_whole_section(index->owner, index, &read_here)) return;
    contents = read_here;
  }
  if (st.last_kind > KIND_CANTUNWIND && size >= 4 &&
      index->owner->target->load_data_u32(contents) != text->vma) {
    arm_insert_cantunwind_after(st.last_text, st.last_index);
    st.last_kind = KIND_CANTUNWIND;
  }
  const uint64_t removed = plan_deletions(st, index, contents, size, d);
  std::free(read_here);
  if (removed != 0) resize_index_section(index, -static_cast<int64_t>(removed));
  st.last_index = index;
  st.last_text = text;
}

}  // namespace

void arm_insert_cantunwind_after(kov_section* text, kov_section* index) {
  elf32_arm_section_data* d = elf32_arm_section_data_of(index);
  if (d == nullptr) return;
  unwind_edit* e = new_edit(index, EDIT_INSERT_CANTUNWIND, text, INDEX_AT_END);
  if (e == nullptr) return;  // the code stays covered by the entry before: a worse table, not a wrong file
  if (d->unwind_edits_tail != nullptr) d->unwind_edits_tail->next = e;
  else d->unwind_edits = e;
  d->unwind_edits_tail = e;
  d->extra_reloc_count++;
  resize_index_section(index, static_cast<int64_t>(ENTRY_SIZE));
}

bool arm_fix_unwind_index_coverage(kov_section** text_sections, unsigned count, kov_link_info* info, bool merge) {
  link_index_sections_to_code(info);
  if (count == 0) return true;
  coverage_state st{info, merge};
  for (unsigned i = 0; i < count; ++i) cover_text_section(st, text_sections[i]);
  // The code after the last function must not look covered by its entry: the table ends in a cannot-unwind
  // entry.
  if (!elf_output_is_relocatable(info) && st.last_index != nullptr && st.last_kind != KIND_CANTUNWIND)
    arm_insert_cantunwind_after(st.last_text, st.last_index);
  return true;
}

void arm_copy_exidx_entry(kov_file* output, uint8_t* to, const uint8_t* from, uint64_t offset) {
  const kov_target_vector* t = output->target;
  const uint32_t first = static_cast<uint32_t>(t->load_data_u32(from));
  const uint32_t second = static_cast<uint32_t>(t->load_data_u32(from + 4));
  // The PREL31 words count from their own place: an entry moved down by `offset` bytes points that much further.
  t->store_data_32((first & INLINE_BIT) == 0 ? (first + offset) & PREL31_MASK : first, to);
  t->store_data_32(second != EXIDX_CANTUNWIND && (second & INLINE_BIT) == 0 ? (second + offset) & PREL31_MASK : second,
                   to + 4);
}

int64_t arm_exidx_output_entry(kov_section* index, uint64_t entry) {
  const elf32_arm_section_data* d = elf32_arm_section_data_of(index);
  if (d == nullptr || section_type(index) != SHT_ARM_EXIDX) return static_cast<int64_t>(entry);
  uint64_t deleted = 0;
  for (const unwind_edit* e = d->unwind_edits; e != nullptr; e = e->next) {
    if (e->kind != EDIT_DELETE || e->index > entry) continue;
    if (e->index == entry) return -1;
    ++deleted;
  }
  return static_cast<int64_t>(entry - deleted);
}

bool arm_write_exidx_section(kov_file* output, kov_link_info* info, kov_section* section, const uint8_t* contents) {
  elf32_arm_section_data* d = elf32_arm_section_data_of(section);
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (d == nullptr || table == nullptr) return false;
  const uint64_t in_entries = input_size(section) / ENTRY_SIZE, out_entries = section->size / ENTRY_SIZE;
  std::vector<uint8_t> out;
  try {
    out.assign(section->size, 0);
  } catch (const std::bad_alloc&) {
    // The edited table may be larger than the input's: the unedited contents cannot stand in for it.
    kov_set_error(KOV_ERR_NO_MEMORY);
    table->unwind_write_failed = true;
    return true;
  }
  const kov_section* out_section = section->output_section;
  const uint64_t base = out_section != nullptr ? out_section->vma + section->output_offset : 0;
  const bool relocatable = elf_output_is_relocatable(info);
  uint64_t i = 0, o = 0;
  int64_t adjust = 0;
  const unwind_edit* edit = d->unwind_edits;
  auto fits = [&] {
    if (o < out_entries) return true;
    kov_report_error("%pB: error: the edited unwind table `%pA' does not fit its size", section->owner, section);
    table->unwind_write_failed = true;
    return false;
  };
  while (i < in_entries || edit != nullptr) {
    const bool edit_here = edit != nullptr && (edit->index == i || (edit->index == INDEX_AT_END && i >= in_entries));
    if (!edit_here && i < in_entries) {
      if (!fits()) return true;
      arm_copy_exidx_entry(output, out.data() + o * ENTRY_SIZE, contents + i * ENTRY_SIZE,
                           static_cast<uint64_t>(adjust));
      ++i, ++o;
      continue;
    }
    if (!edit_here) {
      edit = edit->next;  // an edit past the table's end names no entry
      continue;
    }
    if (edit->kind == EDIT_DELETE) {
      ++i;
      adjust += ENTRY_SIZE;
    } else {
      if (!fits()) return true;
      const kov_section* text = edit->text_section;
      const uint64_t text_end = text->output_offset + text->size;
      // In a relocatable output the word holds the addend of the R_ARM_PREL31 that the relocation rewrite adds.
      const uint64_t word = relocatable ? text_end
                                        : (text->output_section->vma + text_end) - (base + o * ENTRY_SIZE);
      output->target->store_data_32(word & PREL31_MASK, out.data() + o * ENTRY_SIZE);
      output->target->store_data_32(EXIDX_CANTUNWIND, out.data() + o * ENTRY_SIZE + 4);
      ++o;
      adjust -= ENTRY_SIZE;
    }
    edit = edit->next;
  }
  // A tail shorter than an entry is kept as it stands.
  const uint64_t tail = input_size(section) % ENTRY_SIZE;
  if (tail != 0 && o * ENTRY_SIZE + tail <= out.size())
    std::memcpy(out.data() + o * ENTRY_SIZE, contents + in_entries * ENTRY_SIZE, tail);
  if ((section->flags & (KOV_SEC_EXCLUDE | KOV_SEC_NEVER_LOAD)) == 0 && out_section != nullptr &&
      !kov_write_section_contents(output, section->output_section, out.data(), section->output_offset, section->size))
    table->unwind_write_failed = true;
  return true;
}

int arm_exidx_segment_count(kov_file* file, kov_link_info*) {
  const kov_section* s = kov_find_section_by_name(file, ".ARM.exidx");
  return s != nullptr && (s->flags & KOV_SEC_LOAD) != 0 ? 1 : 0;
}

bool arm_add_exidx_segment(kov_file* file, kov_link_info*) {
  kov_section* s = kov_find_section_by_name(file, ".ARM.exidx");
  if (s == nullptr || (s->flags & KOV_SEC_LOAD) == 0) return true;
  elf_segment_plan*& map = elf_data(file)->output->segment_map;
  // A file that already has the header (as one being rewritten does) keeps its own.
  for (const elf_segment_plan* m = map; m != nullptr; m = m->next)
    if (m->p_type == PT_ARM_EXIDX) return true;
  elf_segment_plan* m = elf_new_segment_plan(file, 1);
  if (m == nullptr) return false;
  m->p_type = PT_ARM_EXIDX;
  m->section_count = 1;
  m->sections[0] = s;
  m->next = map;
  map = m;
  return true;
}

uint32_t arm_count_extra_relocs(kov_section* section) {
  const elf32_arm_section_data* d =
      section != nullptr && section->owner != nullptr ? elf32_arm_section_data_of(section) : nullptr;
  return d != nullptr ? d->extra_reloc_count : 0;
}

void elf32_arm_update_relocs(kov_section* section, elf_reloc_part* part) {
  kov_file* output = section->owner;
  if (section_type(section) != SHT_ARM_EXIDX || part == nullptr || part->header == nullptr) return;
  elf_section_header* h = part->header;
  const elf_size_ops* ops = elf_size(output);
  const bool rel = h->sh_entsize == ops->rel_size;
  if (!rel && h->sh_entsize != ops->rela_size) kov_internal_abort(__FILE__, __LINE__, "elf32_arm_update_relocs");
  auto decode = rel ? ops->decode_rel : ops->decode_rela;
  auto encode = rel ? ops->encode_rel : ops->encode_rela;
  // The buffer has room for the relocations the edits add (count_extra_relocs); part->count of them are written.
  const uint64_t capacity = h->sh_size / h->sh_entsize;
  const uint64_t entries = std::min<uint64_t>(part->count, capacity);
  if (h->contents == nullptr) return;
  std::vector<elf_reloc_record> kept;
  kept.reserve(entries + 1);
  uint64_t next = 0;  // the next relocation of the buffer
  auto take = [&](elf_reloc_record* r) {
    if (next >= entries) return false;
    decode(output, h->contents + next * h->sh_entsize, r);
    ++next;
    return true;
  };
  for (auto* order = static_cast<kov_link_order_entry*>(section->map_head); order != nullptr; order = order->next) {
    elf_reloc_record r{};
    if (order->kind == LINK_ORDER_SECTION_RELOC || order->kind == LINK_ORDER_SYMBOL_RELOC) {
      if (take(&r)) kept.push_back(r);
      continue;
    }
    if (order->kind != LINK_ORDER_INPUT_SECTION) continue;
    kov_section* in = order->u.indirect.section;
    const elf32_arm_section_data* d = elf32_arm_section_data_of(in);
    const elf_section_private* ip = elf_section_data(in);
    const elf_reloc_part* from = ip != nullptr && ip->rel.header != nullptr && ip->rel.header->sh_entsize == h->sh_entsize
                                     ? &ip->rel
                                 : ip != nullptr && ip->rela.header != nullptr &&
                                           ip->rela.header->sh_entsize == h->sh_entsize
                                     ? &ip->rela
                                     : nullptr;
    // An input without relocations of this part's size (none at all, or only those of the other part) has
    // none in it; nor was one reserved here for an entry its edits insert.
    if (from == nullptr) continue;
    const uint64_t count = from->header->sh_size / from->header->sh_entsize;
    const unwind_edit* list = d != nullptr ? d->unwind_edits : nullptr;
    for (uint64_t j = 0; j < count && take(&r); ++j) {
      if (list == nullptr) {
        kept.push_back(r);
        continue;
      }
      // Relocations of deleted entries go; the others move down by the entries deleted before theirs.
      const uint64_t entry = (r.r_offset - in->output_offset) / ENTRY_SIZE;
      uint64_t bias = 0;
      const unwind_edit* last = list;
      for (const unwind_edit* e = list; e != nullptr && e->index <= entry; e = e->next) {
        ++bias;
        last = e;
      }
      if (last->kind == EDIT_DELETE && last->index == entry) continue;
      r.r_offset -= bias * ENTRY_SIZE;
      kept.push_back(r);
    }
    if (d != nullptr && d->unwind_edits_tail != nullptr &&
        d->unwind_edits_tail->kind == EDIT_INSERT_CANTUNWIND) {
      const kov_section* text = d->unwind_edits_tail->text_section;
      elf_reloc_record added{};
      added.r_offset = in->output_offset + in->size - ENTRY_SIZE;
      added.r_info = (static_cast<uint64_t>(text->output_section->target_index) << 8) | arm_reloc::PREL31;
      kept.push_back(added);
    }
  }
  if (kept.size() > capacity) kept.resize(capacity);
  for (size_t k = 0; k < kept.size(); ++k) encode(output, &kept[k], h->contents + k * h->sh_entsize);
  part->count = static_cast<uint32_t>(kept.size());
  h->sh_size = kept.size() * h->sh_entsize;
  // The owners no longer match the positions.
  std::free(part->entry_owners);
  part->entry_owners = nullptr;
}
