// Output relocations of the ELF final link: global symbol indices written once every symbol has its place, the
// relocations of each output section sorted by offset, and the dynamic relocation section sorted for the loader.
#include "kov/elflink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t SORT_BUFFER_SIZE = 96 * 1024;
constexpr int RELOC_CLASS_RELATIVE = 1;
constexpr int RELOC_CLASS_PLT = 4;

using offset_reader = uint64_t (*)(const uint8_t*);

offset_reader offset_reader_of(const kov_file* output) {
  bool is64 = elf_size(output)->elf_class == 2;
  switch (output->target->header_order) {
    case KOV_LITTLE_ENDIAN: return is64 ? elf_reloc_offset_le64 : elf_reloc_offset_le32;
    case KOV_BIG_ENDIAN: return is64 ? elf_reloc_offset_be64 : elf_reloc_offset_be32;
    default: kov_internal_abort(__FILE__, __LINE__, "elf_link_adjust_relocs");
  }
}

struct reloc_codec {
  void (*decode)(const kov_file*, const void*, elf_reloc_record*);
  void (*encode)(const kov_file*, const elf_reloc_record*, void*);
};

reloc_codec codec_of(const kov_file* output, uint64_t entsize) {
  const elf_size_ops* ops = elf_size(output);
  if (entsize == ops->rel_size) return {ops->decode_rel, ops->encode_rel};
  if (entsize == ops->rela_size) return {ops->decode_rela, ops->encode_rela};
  kov_internal_abort(__FILE__, __LINE__, "elf_link_adjust_relocs");
}

// A stable insertion sort by r_offset that moves runs of out-of-place entries with three block copies; the
// smallest entry goes first as the sentinel of the backward search. Most input is nearly sorted already.
bool sort_by_offset(uint8_t* base, uint64_t count, uint64_t elt, offset_reader offset) {
  if (elt > 24) kov_internal_abort(__FILE__, __LINE__, "elf_link_adjust_relocs");
  uint8_t* end = base + count * elt;
  uint8_t* smallest = base;
  for (uint8_t* p = base + elt; p < end; p += elt)
    if (offset(p) < offset(smallest)) smallest = p;
  if (smallest != base) {
    uint8_t hold[24];
    std::memcpy(hold, smallest, elt);
    std::memmove(base + elt, base, static_cast<size_t>(smallest - base));
    std::memcpy(base, hold, elt);
  }
  std::vector<uint8_t> buffer;
  for (uint8_t* p = base + 2 * elt; p < end;) {
    uint64_t key = offset(p);
    uint8_t* loc = p - elt;
    while (offset(loc) > key) loc -= elt;
    loc += elt;
    if (loc == p) {
      p += elt;
      continue;
    }
    uint64_t sortlen = static_cast<uint64_t>(p - loc);
    uint64_t runlen = elt;
    // The run moves as one block to loc: each element must belong there (not before the element in front of loc,
    // before the one at loc, which keeps equal offsets in order) and follow the previous one of the run.
    uint64_t place_key = offset(loc), floor = offset(loc - elt);
    while (p + runlen < end && (sortlen <= SORT_BUFFER_SIZE || runlen + elt <= SORT_BUFFER_SIZE)) {
      uint64_t next = offset(p + runlen);
      if (next >= place_key || next < floor || next < offset(p + runlen - elt)) break;
      runlen += elt;
    }
    if (buffer.empty()) buffer.resize(SORT_BUFFER_SIZE);
    if (runlen < sortlen) {
      std::memcpy(buffer.data(), p, runlen);
      std::memmove(loc + runlen, loc, sortlen);
      std::memcpy(loc, buffer.data(), runlen);
    } else {
      std::memcpy(buffer.data(), loc, sortlen);
      std::memmove(loc, p, runlen);
      std::memcpy(loc + runlen, buffer.data(), sortlen);
    }
    p += runlen;
  }
  return true;
}

struct dynamic_item {
  uint64_t key;
  int reloc_class;
  elf_reloc_record relocs[3];
};

uint64_t symbol_mask_of(const kov_file* output) {
  return elf_size(output)->elf_class == 2 ? ~uint64_t{0xffffffff} : ~uint64_t{0xff};
}

bool compare_by_symbol(const dynamic_item& a, const dynamic_item& b, uint64_t mask) {
  bool ra = a.reloc_class == RELOC_CLASS_RELATIVE, rb = b.reloc_class == RELOC_CLASS_RELATIVE;
  if (ra != rb) return ra;
  uint64_t sa = a.relocs[0].r_info & mask, sb = b.relocs[0].r_info & mask;
  if (sa != sb) return sa < sb;
  return a.relocs[0].r_offset < b.relocs[0].r_offset;
}

bool compare_by_class(const dynamic_item& a, const dynamic_item& b) {
  if (a.reloc_class != b.reloc_class) return a.reloc_class < b.reloc_class;
  if (a.key != b.key) return a.key < b.key;
  return a.relocs[0].r_offset < b.relocs[0].r_offset;
}

// Which of .rela.dyn and .rel.dyn to sort: the sizes of their inputs vote.
kov_section* choose_dynamic_reloc_section(kov_file* output, uint64_t* entry_size, bool* failed) {
  const elf_size_ops* ops = elf_size(output);
  kov_section* rela = kov_find_section_by_name(output, ".rela.dyn");
  kov_section* rel = kov_find_section_by_name(output, ".rel.dyn");
  bool has_rela = rela != nullptr && rela->size != 0, has_rel = rel != nullptr && rel->size != 0;
  *failed = false;
  if (has_rela && has_rel) {
    int vote = 0;  // 1 RELA, 2 REL
    for (kov_section* o : {rela, rel}) {
      for (auto* p = static_cast<kov_link_order_entry*>(o->map_head); p != nullptr; p = p->next) {
        if (p->kind != LINK_ORDER_INPUT_SECTION) continue;
        uint64_t size = p->u.indirect.section->size;
        bool by_rela = size % ops->rela_size == 0, by_rel = size % ops->rel_size == 0;
        if (by_rela && by_rel) continue;
        if (!by_rela && !by_rel) {
          kov_report_error("%pB: unable to sort relocs - they are of an unknown size", output);
          kov_set_error(KOV_ERR_INVALID_OPERATION);
          *failed = true;
          return nullptr;
        }
        int v = by_rela ? 1 : 2;
        if (vote != 0 && vote != v) {
          kov_report_error("%pB: unable to sort relocs - they are in more than one size", output);
          kov_set_error(KOV_ERR_INVALID_OPERATION);
          *failed = true;
          return nullptr;
        }
        vote = v;
      }
    }
    *entry_size = vote == 2 ? ops->rel_size : ops->rela_size;
    return vote == 2 ? rel : rela;
  }
  if (has_rela) {
    *entry_size = ops->rela_size;
    return rela;
  }
  if (has_rel) {
    *entry_size = ops->rel_size;
    return rel;
  }
  return nullptr;
}

}  // namespace

uint64_t elf_reloc_offset_le32(const uint8_t* r) { return kov_load_le32(r); }
uint64_t elf_reloc_offset_be32(const uint8_t* r) { return kov_load_be32(r); }
uint64_t elf_reloc_offset_le64(const uint8_t* r) { return kov_load_le64(r); }
uint64_t elf_reloc_offset_be64(const uint8_t* r) { return kov_load_be64(r); }

bool elf_link_adjust_relocs(kov_file* output, kov_section* section, elf_reloc_part* part, bool sort,
                            kov_link_info* info) {
  elf_section_header* h = part->header;
  const elf_size_ops* ops = elf_size(output);
  reloc_codec codec = codec_of(output, h->sh_entsize);
  if (ops->relocs_per_external_reloc > 3) kov_internal_abort(__FILE__, __LINE__, "elf_link_adjust_relocs");
  const bool is64 = ops->elf_class == 2;
  const unsigned shift = is64 ? 32 : 8;
  const uint64_t type_mask = is64 ? 0xffffffff : 0xff;
  uint64_t count = part->count;
  if (h->contents == nullptr || count > part_capacity(*part)) count = 0;
  for (uint64_t i = 0; part->entry_owners != nullptr && i < count; i++) {
    elf_link_entry* e = part->entry_owners[i];
    if (e == nullptr) continue;
    if (e->symbol_index == ELF_SYMBOL_INDEX_NEEDED_BY_RELOC && info->gc_sections && !info->gc_keep_exported) {
      kov_report_error("%pB:%pA: error: relocation references symbol %s which was removed by garbage collection",
                       output, section, elf_entry_name(e));
      kov_report_error("%pB:%pA: error: try relinking with --gc-keep-exported enabled", output, section);
      kov_set_error(KOV_ERR_INVALID_OPERATION);
      return false;
    }
    if (e->symbol_index < 0) {
      // A symbol that was never written cannot be named by its index: the relocation would name another.
      kov_report_error("%pB:%pA: error: relocation references symbol %s which is not in the symbol table", output,
                       section, elf_entry_name(e));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    elf_reloc_record r[3];
    uint8_t* at = h->contents + i * h->sh_entsize;
    codec.decode(output, at, r);
    for (unsigned j = 0; j < ops->relocs_per_external_reloc; j++)
      r[j].r_info = (static_cast<uint64_t>(e->symbol_index) << shift) | (r[j].r_info & type_mask);
    codec.encode(output, r, at);
  }
  const elf_backend_hooks* bed = elf_hooks(output);
  if (bed->update_relocs != nullptr) bed->update_relocs(section, part);
  if (sort && count != 0) {
    if (!sort_by_offset(h->contents, count, h->sh_entsize, offset_reader_of(output))) return false;
    // The owners no longer match the positions.
    std::free(part->entry_owners);
    part->entry_owners = nullptr;
  }
  return true;
}

uint64_t elf_link_sort_dynamic_relocs(kov_file* output, kov_link_info* info, kov_section** sorted) {
  *sorted = nullptr;
  uint64_t entry_size = 0;
  bool failed = false;
  kov_section* chosen = choose_dynamic_reloc_section(output, &entry_size, &failed);
  if (chosen == nullptr) return 0;
  uint64_t total = 0;
  for (auto* p = static_cast<kov_link_order_entry*>(chosen->map_head); p != nullptr; p = p->next)
    if (p->kind == LINK_ORDER_INPUT_SECTION) total += p->u.indirect.section->size;
  if (total != chosen->size || chosen->size < entry_size) return 0;
  const elf_size_ops* ops = elf_size(output);
  reloc_codec codec = codec_of(output, entry_size);
  uint64_t count = chosen->size / entry_size;
  std::vector<dynamic_item> items;
  try {
    items.resize(count);
  } catch (const std::bad_alloc&) {
    info->callbacks->on_warning(info, "not enough memory to sort relocations", nullptr, output, nullptr, 0);
    return 0;
  }
  const uint64_t mask = symbol_mask_of(output);
  const elf_backend_hooks* bed = elf_hooks(output);
  unsigned o = elf_octets_per_byte(output) == 0 ? 1 : elf_octets_per_byte(output);
  for (auto* p = static_cast<kov_link_order_entry*>(chosen->map_head); p != nullptr; p = p->next) {
    if (p->kind != LINK_ORDER_INPUT_SECTION) continue;
    kov_section* s = p->u.indirect.section;
    if (s->size == 0) continue;
    if (s->contents == nullptr) return 0;
    uint64_t first = s->output_offset * o / entry_size;
    for (uint64_t k = 0; k < s->size / entry_size && first + k < count; k++) {
      dynamic_item& item = items[first + k];
      codec.decode(output, s->contents + k * entry_size, item.relocs);
      item.reloc_class = bed->classify_dynamic_reloc != nullptr ? bed->classify_dynamic_reloc(info, s, item.relocs) : 0;
      item.key = mask;
    }
  }
  std::sort(items.begin(), items.end(),
            [mask](const dynamic_item& a, const dynamic_item& b) { return compare_by_symbol(a, b, mask); });
  uint64_t relative = 0;
  while (relative < count && items[relative].reloc_class == RELOC_CLASS_RELATIVE) relative++;
  for (uint64_t i = relative; i < count;) {
    uint64_t symbol = items[i].relocs[0].r_info & mask, first_offset = items[i].relocs[0].r_offset;
    uint64_t j = i;
    for (; j < count && (items[j].relocs[0].r_info & mask) == symbol; j++) items[j].key = first_offset;
    i = j;
  }
  std::sort(items.begin() + static_cast<std::ptrdiff_t>(relative), items.end(), compare_by_class);

  // The PLT relocations, when they all sort last, keep their own input last so that DT_JMPREL can name them.
  elf_link_table* table = elf_link_table_of(info);
  kov_section* plt = table != nullptr ? table->plt_reloc_section : nullptr;
  if (plt != nullptr && plt->output_section == chosen) {
    uint64_t trailing = 0;
    while (trailing < count && items[count - 1 - trailing].reloc_class == RELOC_CLASS_PLT) trailing++;
    if (trailing != 0 && trailing * entry_size == plt->size) {
      kov_link_order_entry** link = reinterpret_cast<kov_link_order_entry**>(&chosen->map_head);
      kov_link_order_entry* moved = nullptr;
      while (*link != nullptr) {
        if ((*link)->kind == LINK_ORDER_INPUT_SECTION && (*link)->u.indirect.section == plt) {
          moved = *link;
          *link = moved->next;
          break;
        }
        link = &(*link)->next;
      }
      if (moved != nullptr) {
        kov_link_order_entry** tail = reinterpret_cast<kov_link_order_entry**>(&chosen->map_head);
        while (*tail != nullptr) tail = &(*tail)->next;
        moved->next = nullptr;
        *tail = moved;
        chosen->map_tail = moved;
      }
    }
  }
  uint64_t next = 0;
  for (auto* p = static_cast<kov_link_order_entry*>(chosen->map_head); p != nullptr; p = p->next) {
    if (p->kind != LINK_ORDER_INPUT_SECTION) continue;
    kov_section* s = p->u.indirect.section;
    s->output_offset = next * entry_size / o;
    for (uint64_t k = 0; k < s->size / entry_size && next < count; k++, next++)
      codec.encode(output, items[next].relocs, s->contents + k * entry_size);
  }
  (void)ops;
  *sorted = chosen;
  return relative;
}
