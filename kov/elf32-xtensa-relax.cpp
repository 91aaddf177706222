// Xtensa relaxation: the driver behind the relax_section slot, the analysis of the link on its first call, the
// relaxation state of each section, and the offset bookkeeping the planning and applying visits share (text
// actions, removal maps, offset translation, removed literals and relocation fixes).
#include "kov/elf32-xtensa-link.h"

#include "support/splay.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr const char* SOURCE = "elf32-xtensa";
// Callers do not count on this stopping the link: each of them goes on with a fallback, such as an
// unchanged offset or a skipped entry.
void assertion(int line) { kov_assertion_failed(SOURCE, line); }

}  // namespace

int xtensa_size_opt_setting = 0;
int xtensa_literal_movement_off = 1;

// The owner is checked before format_data is cast, as a file of another format would keep another
// kind of record there. Null also comes back for a section whose action map could not be made, and
// callers take null to mean that the section has no part in relaxation.
xtensa_relax_section* xtensa_relax_of(const kov_section* section) {
  if (section == nullptr || section->owner == nullptr || elf_xtensa_data(section->owner) == nullptr ||
      section->format_data == nullptr)
    return nullptr;
  auto* d = static_cast<xtensa_section_data*>(section->format_data);
  return d->relax.initialised ? &d->relax : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Contents and relocations of the sections relaxation works on. Both are kept with the section (on its file's
// pool): the planning visits, the applying visit and the final link all see the one copy.

bool xtensa_section_relocs(kov_file* file, kov_section* section, bool keep, elf_reloc_record** out) {
  *out = nullptr;
  // Having no relocations to read is success with a null array, so a caller must tell failure by
  // the result and not by the pointer.
  if ((section->flags & KOV_SEC_LINKER_CREATED) != 0 || section->reloc_count == 0) return true;
  *out = elf_link_load_relocs(file, section, nullptr, nullptr, keep);
  return *out != nullptr;
}

// Frees a private heap copy and nothing else. The section's cached array is shared by the visits,
// and one on the file's pool is no heap block to free.
void xtensa_release_relocs(kov_section* section, elf_reloc_record* relocs) {
  elf_section_private* sp = elf_section_data(section);
  if (relocs != nullptr && (sp == nullptr || relocs != sp->cached_relocs)) std::free(relocs);
}

// The buffer may be the section's through either of two pointers, the ELF header's or the
// section's own, and a match with either one keeps it. Any other buffer is taken for a heap block
// that the caller owns.
void xtensa_release_contents(kov_section* section, uint8_t* contents) {
  elf_section_private* sp = elf_section_data(section);
  if (contents == nullptr || (sp != nullptr && contents == sp->header.contents) || contents == section->contents)
    return;
  std::free(contents);
}

// Makes the buffer the section's one copy and takes it over. A heap buffer is copied to the pool
// and freed, so after success the caller must drop its own pointer and fetch the section's. On
// failure nothing was freed and the buffer is still the caller's.
bool xtensa_pin_contents(kov_file* file, kov_section* section, uint8_t* contents) {
  elf_section_private* sp = elf_section_data(section);
  if (sp == nullptr) return false;
  // A buffer that is not yet the section's is a heap copy: it moves to the file's pool.
  if (contents != sp->header.contents && contents != section->contents) {
    // The larger size also keeps the bytes past the present end of a section that has already
    // shrunk. An empty section still asks for one byte, so that null can mean failure alone.
    uint64_t bytes = std::max(section->size, section->raw_size);
    auto* kept = static_cast<uint8_t*>(kov_pool_alloc(file, bytes == 0 ? 1 : bytes));
    if (kept == nullptr) return false;
    std::memcpy(kept, contents, bytes);
    std::free(contents);
    contents = kept;
  }
  // Both pointers are set because readers look in different places: xtensa_relax_contents tests
  // the header's, xtensa_section_contents the section's. Setting just one would let two copies
  // drift apart.
  sp->header.contents = contents;
  kov_section_set_cached_contents(section, contents);
  return true;
}

// Ownership moves as in xtensa_pin_contents. The length comes from reloc_count, so that count must
// still describe the array when this runs.
bool xtensa_pin_relocs(kov_file* file, kov_section* section, elf_reloc_record* relocs) {
  elf_section_private* sp = elf_section_data(section);
  if (sp == nullptr || relocs == nullptr) return false;
  if (relocs != sp->cached_relocs) {
    uint64_t bytes = uint64_t{section->reloc_count} * sizeof(elf_reloc_record);
    auto* kept = static_cast<elf_reloc_record*>(kov_pool_alloc(file, bytes == 0 ? 1 : bytes));
    if (kept == nullptr) return false;
    std::memcpy(kept, relocs, bytes);
    std::free(relocs);
    relocs = kept;
  }
  sp->cached_relocs = relocs;
  return true;
}

// The header's copy is tried first, so that all users share one buffer and see each other's edits.
// With `keep` false the result may be a heap block or the section's own buffer;
// xtensa_release_contents can tell the two apart.
uint8_t* xtensa_relax_contents(kov_file* file, kov_section* section, bool keep) {
  elf_section_private* sp = elf_section_data(section);
  if (sp != nullptr && sp->header.contents != nullptr) return sp->header.contents;
  uint8_t* contents = xtensa_section_contents(file, section, keep);
  if (contents != nullptr && keep && !xtensa_pin_contents(file, section, contents)) return nullptr;
  return contents;
}

// ---------------------------------------------------------------------------------------------------------------
// Text actions

namespace {

int compare_actions(splay_map_key a, splay_map_key b);
void* pool_allocate(std::size_t size, void* file);
void pool_free(void*, void*);

}  // namespace

// Puts each section back to a blank state with an empty action map. Earlier actions, fixes and
// counts are dropped, so this belongs before planning and never between two visits. The old map is
// not destroyed, as its memory goes with the file's pool.
void xtensa_init_relaxation_state(kov_file* file) {
  if (elf_xtensa_data(file) == nullptr) return;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->format_data == nullptr) continue;
    auto* d = static_cast<xtensa_section_data*>(s->format_data);
    d->relax = xtensa_relax_section{};
    d->relax.actions.actions =
        splay_map_create_with_allocator(compare_actions, nullptr, nullptr, pool_allocate, pool_free, file);
    d->relax.initialised = d->relax.actions.actions != nullptr;
  }
}

namespace {

// Among actions at one offset: fills first, alignment marks, conversions, narrowing, removals, widening, literals.
constexpr int ACTION_ORDER[] = {
    1,  // none
    4,  // remove instruction
    5,  // remove longcall
    2,  // convert longcall
    3,  // narrow
    7,  // widen
    0,  // fill
    6,  // remove literal
    8,  // add literal
};

// A map key is the address of an action, not a number, so both keys are turned back into pointers
// and the actions behind them compared. This lets a lookup use a temporary action on the stack as
// its key.
int compare_actions(splay_map_key a, splay_map_key b) {
  return xtensa_text_action_order(reinterpret_cast<const xtensa_text_action*>(a),
                                  reinterpret_cast<const xtensa_text_action*>(b));
}

void* pool_allocate(std::size_t size, void* file) { return kov_pool_alloc(static_cast<kov_file*>(file), size); }
// Pool memory is released with the file, so there is nothing to do for a single node.
void pool_free(void*, void*) {}

xtensa_text_action_list* actions_of(kov_section* section) {
  xtensa_relax_section* r = xtensa_relax_of(section);
  return r != nullptr ? &r->actions : nullptr;
}

xtensa_text_action* action_at(splay_map_node* node) {
  return node != nullptr ? reinterpret_cast<xtensa_text_action*>(node->key) : nullptr;
}

// A new action, in the list's map.
xtensa_text_action* insert_action(kov_section* section, const xtensa_text_action& model) {
  xtensa_text_action_list* list = actions_of(section);
  if (list == nullptr || list->actions == nullptr) return nullptr;
  auto* action = static_cast<xtensa_text_action*>(kov_pool_zalloc(section->owner, sizeof(xtensa_text_action)));
  if (action == nullptr) return nullptr;
  *action = model;
  // The key points at the pool copy and not at `model`, since the map holds on to the pointer. The
  // fields have to be filled in before the insert, because the map compares them to find the
  // place, and the offset, kind and virtual offset must not change afterwards.
  if (splay_map_insert(list->actions, reinterpret_cast<splay_map_key>(action), 0) == nullptr) return nullptr;
  list->count += 1;
  // The maps are derived from the whole list: an action added later (a hostile table can make planning add one
  // after a lookup) makes them stale, and they are built again on the next use.
  list->removal_built = false;
  list->translation_built = false;
  return action;
}

}  // namespace

// ACTION_ORDER is indexed by kind, so it must be kept in step with the enumeration. At offset 8 a
// fill (rank 0) comes before a narrowing (rank 3), whichever was added first. The removed bytes
// take no part in the order, which is what allows a fill's count to change while it is in the map.
int xtensa_text_action_order(const xtensa_text_action* a, const xtensa_text_action* b) {
  if (a->offset != b->offset) return a->offset < b->offset ? -1 : 1;
  int oa = ACTION_ORDER[a->kind], ob = ACTION_ORDER[b->kind];
  if (oa != ob) return oa < ob ? -1 : 1;
  // Literals placed one after another at one offset keep their order.
  if (a->virtual_offset != b->virtual_offset) return a->virtual_offset < b->virtual_offset ? -1 : 1;
  return 0;
}

// The key leaves virtual_offset at 0, so an added literal with another virtual offset is not found
// here. xtensa_insert_literal_action looks those up with its complete model instead.
xtensa_text_action* xtensa_find_action(kov_section* section, uint64_t offset, xtensa_text_action_kind kind) {
  xtensa_text_action_list* list = actions_of(section);
  if (list == nullptr || list->actions == nullptr) return nullptr;
  xtensa_text_action key{};
  key.kind = kind;
  key.offset = offset;
  return action_at(splay_map_lookup(list->actions, reinterpret_cast<splay_map_key>(&key)));
}

xtensa_text_action* xtensa_first_action(kov_section* section) {
  xtensa_text_action_list* list = actions_of(section);
  return list != nullptr && list->actions != nullptr ? action_at(splay_map_first(list->actions)) : nullptr;
}

xtensa_text_action* xtensa_next_action(kov_section* section, const xtensa_text_action* action) {
  xtensa_text_action_list* list = actions_of(section);
  if (list == nullptr || list->actions == nullptr || action == nullptr) return nullptr;
  return action_at(splay_map_after(list->actions, reinterpret_cast<splay_map_key>(action)));
}

// A fill at the section's end or of no bytes changes nothing; fills at one offset add up.
bool xtensa_add_text_action(kov_section* section, xtensa_text_action_kind kind, uint64_t offset, int32_t removed) {
  if (kind == XTENSA_ACTION_FILL) {
    if (offset == section->size || removed == 0) return true;
    if (xtensa_text_action* fill = xtensa_find_action(section, offset, XTENSA_ACTION_FILL)) {
      fill->removed_bytes += removed;
      // The count changed without going through insert_action, so the maps are marked stale here
      // as well. Otherwise offsets past this fill would still be moved by the old total.
      if (xtensa_text_action_list* list = actions_of(section)) list->removal_built = list->translation_built = false;
      return true;
    }
  } else if (xtensa_find_action(section, offset, kind) != nullptr) {
    // A second action of the same kind at one offset is reported and dropped: the first one
    // stands, and the caller sees success.
    assertion(__LINE__);
    return true;
  }
  xtensa_text_action model{};
  model.kind = kind;
  model.section = section;
  model.offset = offset;
  model.removed_bytes = removed;
  return insert_action(section, model) != nullptr;
}

bool xtensa_insert_literal_action(kov_section* section, uint64_t offset, uint64_t virtual_offset,
                                  const xtensa_literal_value& value) {
  xtensa_text_action model{};
  model.kind = XTENSA_ACTION_ADD_LITERAL;
  model.section = section;
  model.offset = offset;
  model.virtual_offset = virtual_offset;
  // Negative because the literal puts four bytes in, while the totals count bytes taken out. An
  // offset past the literal therefore grows by 4.
  model.removed_bytes = -4;
  model.value = value;
  xtensa_text_action_list* list = actions_of(section);
  if (list != nullptr && list->actions != nullptr &&
      splay_map_lookup(list->actions, reinterpret_cast<splay_map_key>(&model)) != nullptr) {
    assertion(__LINE__);
    return true;
  }
  return insert_action(section, model) != nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The removal map

namespace {

// Turns the ordered actions into one entry per offset with three running totals: before the
// actions there, after the fill that inserts bytes in front, and after all of them. Take a fill of
// -3 and a narrowing of 1 at offset 8, with nothing earlier: before is 0, at is -3 and through is
// -2. Old offset 8 then becomes 11, and old offset 11 becomes 13.
bool build_removal_map(kov_section* section, xtensa_text_action_list* list) {
  std::vector<xtensa_removal_map_entry> entries;
  int64_t total = 0;
  bool leading_fills = false;
  for (xtensa_text_action* a = xtensa_first_action(section); a != nullptr; a = xtensa_next_action(section, a)) {
    if (entries.empty() || entries.back().offset != a->offset) {
      entries.push_back({a->offset, total, total, total});
      leading_fills = true;
    }
    xtensa_removal_map_entry& e = entries.back();
    // Inserted fill goes in front of whatever stands at the offset and so pushes it on. A fill
    // that takes bytes out removes them from the offset onward, which leaves the offset itself
    // where it was, so it counts in `through` alone.
    if (leading_fills && a->kind == XTENSA_ACTION_FILL && a->removed_bytes < 0) {
      total += a->removed_bytes;
      e.at = total;
    } else {
      if (leading_fills) e.at = total;
      leading_fills = false;
      total += a->removed_bytes;
    }
    e.through = total;
  }
  auto* map = static_cast<xtensa_removal_map_entry*>(
      kov_pool_alloc(section->owner, std::max<size_t>(entries.size(), 1) * sizeof(xtensa_removal_map_entry)));
  if (map == nullptr) return false;
  std::copy(entries.begin(), entries.end(), map);
  list->removal_map = map;
  list->removal_count = static_cast<uint32_t>(entries.size());
  list->removal_built = true;
  return true;
}

}  // namespace

// Gives the bytes removed ahead of an old offset, negative when more went in than came out. The
// last entry at or below the offset decides. Past that entry its full total applies; exactly on
// it, before_fill chooses whether fill inserted there is left out. An offset below the first entry
// has not moved.
int64_t xtensa_removed_bytes_at(kov_section* section, uint64_t offset, bool before_fill) {
  xtensa_text_action_list* list = actions_of(section);
  if (list == nullptr || list->count == 0) return 0;
  if (!list->removal_built && !build_removal_map(section, list)) return 0;
  const xtensa_removal_map_entry* first = list->removal_map;
  const xtensa_removal_map_entry* last = first + list->removal_count;
  const xtensa_removal_map_entry* above =
      std::upper_bound(first, last, offset, [](uint64_t x, const xtensa_removal_map_entry& e) { return x < e.offset; });
  if (above == first) return 0;
  const xtensa_removal_map_entry& e = *(above - 1);
  if (e.offset < offset) return e.through;
  return before_fill ? e.before : e.at;
}

// Walks the actions instead of building the map, with the same answer as xtensa_removed_bytes_at
// without before_fill: actions below the offset count, and at the offset just a fill that inserts
// bytes. Stopping at the first other action is right because fills sort first at their offset.
uint64_t xtensa_offset_after_removal(kov_section* section, uint64_t offset) {
  int64_t removed = 0;
  for (xtensa_text_action* a = xtensa_first_action(section); a != nullptr; a = xtensa_next_action(section, a)) {
    if (a->offset > offset) break;
    if (a->offset == offset && !(a->kind == XTENSA_ACTION_FILL && a->removed_bytes < 0)) break;
    removed += a->removed_bytes;
  }
  // The total may be negative. The unsigned subtraction wraps round, so a total of -3 moves the
  // offset up by 3.
  return offset - static_cast<uint64_t>(removed);
}

// Uses the translation map once it is built and walks the actions until then. An entry with start
// 0x10, size 0x20 and new start 0xc takes offset 0x18 to 0x14. Offsets past the last entry move
// along with it, and an empty map means that nothing moved.
uint64_t xtensa_translate_offset(kov_section* section, uint64_t offset) {
  xtensa_text_action_list* list = actions_of(section);
  if (list == nullptr || !list->translation_built) return xtensa_offset_after_removal(section, offset);
  if (list->translation_count == 0) return offset;
  const xtensa_translation_entry* first = list->translation_map;
  const xtensa_translation_entry* last = first + list->translation_count;
  const xtensa_translation_entry* above = std::upper_bound(
      first, last, offset, [](uint64_t x, const xtensa_translation_entry& e) { return x < e.start; });
  if (above != first) {
    const xtensa_translation_entry& e = *(above - 1);
    if (offset < e.start + e.size || above == last) return offset + e.new_start - e.start;
  }
  // Reached for an offset below the first entry or in a gap between two entries; it is reported
  // and given back unmoved.
  assertion(__LINE__);
  return offset;
}

// The change of a fill's removed bytes that keeps the next alignment after `change` more bytes were removed
// before it, with `removable` bytes of unreachable fill to give up.
int64_t xtensa_fill_action_delta(const xtensa_text_action* fill, const kov_section* section, uint64_t offset,
                                 int64_t change, int64_t removable) {
  const int64_t current = fill != nullptr ? fill->removed_bytes : 0;
  if (fill != nullptr && (fill->kind != XTENSA_ACTION_FILL || fill->offset != offset)) assertion(__LINE__);
  int64_t wanted;
  if (offset == section->size) {
    // Nothing of this section follows its end, so there is no alignment to keep and all of the
    // removable fill can go.
    wanted = removable;
  } else {
    const int64_t alignment = int64_t{1} << std::min<uint32_t>(section->alignment_power, 30);
    // The % operator keeps the sign of its left operand, so a second step brings the result into 0
    // to alignment - 1. With an alignment of 8, -4 gives 4.
    auto mod = [alignment](int64_t x) { return ((x % alignment) + alignment) % alignment; };
    const int64_t added = mod(-change - current);
    wanted = removable - mod(removable + added);
  }
  return wanted - current;
}

// ---------------------------------------------------------------------------------------------------------------
// Removed literals

namespace {

xtensa_removed_literal_list* removed_of(kov_section* section) {
  xtensa_relax_section* r = xtensa_relax_of(section);
  return r != nullptr ? &r->removed_literals : nullptr;
}

}  // namespace

// Keeps the list in offset order, with a direct append when literals arrive in rising order.
// Without a replacement `to` stays all zero, and its null file is how xtensa_translate_reloc_fix
// knows that no other literal took over.
bool xtensa_add_removed_literal(kov_section* section, const xtensa_reloc_target& removed,
                                const xtensa_reloc_target* replacement) {
  xtensa_removed_literal_list* list = removed_of(section);
  if (list == nullptr) return false;
  auto* entry = static_cast<xtensa_removed_literal*>(kov_pool_zalloc(section->owner, sizeof(xtensa_removed_literal)));
  if (entry == nullptr) return false;
  entry->from = removed;
  if (replacement != nullptr) entry->to = *replacement;
  const uint64_t offset = removed.target_offset;
  if (list->tail == nullptr) {
    list->head = list->tail = entry;
  } else if (offset >= list->tail->from.target_offset) {
    list->tail->next = entry;
    list->tail = entry;
  } else {
    xtensa_removed_literal** link = &list->head;
    while (*link != nullptr && (*link)->from.target_offset < offset) link = &(*link)->next;
    entry->next = *link;
    *link = entry;
  }
  list->count += 1;
  // The sorted array lacks the new entry, so it is dropped and the next lookup builds another.
  list->sorted = nullptr;
  return true;
}

xtensa_removed_literal* xtensa_find_removed_literal(kov_section* section, uint64_t offset) {
  xtensa_removed_literal_list* list = removed_of(section);
  if (list == nullptr || list->count == 0) return nullptr;
  // The list is already in offset order, so the array is a plain copy of its links and needs no
  // sort. It exists to let the search below go by halves.
  if (list->sorted == nullptr) {
    auto* sorted = static_cast<xtensa_removed_literal**>(
        kov_pool_alloc(section->owner, uint64_t{list->count} * sizeof(xtensa_removed_literal*)));
    if (sorted == nullptr) return nullptr;
    uint32_t n = 0;
    for (xtensa_removed_literal* e = list->head; e != nullptr && n < list->count; e = e->next) sorted[n++] = e;
    list->sorted = sorted;
  }
  xtensa_removed_literal** first = list->sorted;
  xtensa_removed_literal** last = first + list->count;
  xtensa_removed_literal** at = std::lower_bound(
      first, last, offset, [](const xtensa_removed_literal* e, uint64_t x) { return e->from.target_offset < x; });
  return at != last && (*at)->from.target_offset == offset ? *at : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Relocation fixes

bool xtensa_add_reloc_fix(kov_section* source, uint64_t offset, uint32_t type, kov_section* target,
                          uint64_t target_offset, bool translated) {
  xtensa_relax_section* r = xtensa_relax_of(source);
  if (r == nullptr) return false;
  auto* fix = static_cast<xtensa_reloc_fix*>(kov_pool_zalloc(source->owner, sizeof(xtensa_reloc_fix)));
  if (fix == nullptr) return false;
  *fix = xtensa_reloc_fix{source, offset, type, target, target_offset, translated, r->fixes};
  // The newest fix heads the list. As the sort in xtensa_find_reloc_fix is stable, it also stays
  // ahead of older fixes with the same offset and type, and is the one a lookup finds.
  r->fixes = fix;
  r->fix_count += 1;
  r->fixes_sorted = false;
  return true;
}

namespace {

bool fix_before(const xtensa_reloc_fix* a, uint64_t offset, uint32_t type) {
  return a->source_offset != offset ? a->source_offset < offset : a->source_type < type;
}

}  // namespace

// The array is rebuilt after fixes were added, and a fix is translated when it is first found. A
// translated fix is not translated again, so lookups must wait until the actions and removed
// literals of the target section are complete.
xtensa_reloc_fix* xtensa_find_reloc_fix(kov_section* source, uint64_t offset, uint32_t type) {
  xtensa_relax_section* r = xtensa_relax_of(source);
  if (r == nullptr || r->fix_count == 0) return nullptr;
  if (!r->fixes_sorted) {
    auto* sorted =
        static_cast<xtensa_reloc_fix**>(kov_pool_alloc(source->owner, uint64_t{r->fix_count} * sizeof(xtensa_reloc_fix*)));
    if (sorted == nullptr) return nullptr;
    uint32_t n = 0;
    for (xtensa_reloc_fix* f = r->fixes; f != nullptr && n < r->fix_count; f = f->next) sorted[n++] = f;
    std::stable_sort(sorted, sorted + n, [](const xtensa_reloc_fix* a, const xtensa_reloc_fix* b) {
      return fix_before(a, b->source_offset, b->source_type);
    });
    r->sorted_fixes = sorted;
    r->fixes_sorted = true;
  }
  xtensa_reloc_fix** first = r->sorted_fixes;
  xtensa_reloc_fix** last = first + r->fix_count;
  // The real key is the offset and type captured by the lambda; nullptr just fills the value
  // argument that lower_bound requires.
  xtensa_reloc_fix** at = std::lower_bound(
      first, last, nullptr, [offset, type](const xtensa_reloc_fix* f, std::nullptr_t) { return fix_before(f, offset, type); });
  if (at == last || (*at)->source_offset != offset || (*at)->source_type != type) return nullptr;
  if (!(*at)->translated) xtensa_translate_reloc_fix(*at);
  return *at;
}

// A fix follows its target when the literal there was removed in favour of another, and when code before it moved.
void xtensa_translate_reloc_fix(xtensa_reloc_fix* fix) {
  kov_section* target = fix->target_section;
  uint64_t offset = fix->target_offset;
  // A target that is its own output section, or one that is not relaxable, keeps the offset it
  // has; the fix is then just marked as translated.
  if (target != nullptr && target->output_section != target && xtensa_is_relaxable(target)) {
    xtensa_removed_literal* removed =
        xtensa_is_operand_reloc(fix->source_type) ? xtensa_find_removed_literal(target, offset) : nullptr;
    if (removed != nullptr && removed->to.file != nullptr) {
      kov_section* replacement = xtensa_target_section(removed->to);
      // A replacement in a section that is not relaxable has not moved, so its recorded offset is
      // final. In a relaxable section the offset is still an old one and goes through that
      // section's actions below. If literal A+0x8 gave way to B+0x20 and 4 bytes ahead of 0x20
      // were removed from B, the fix ends at B+0x1c.
      if (replacement != target && !xtensa_is_relaxable(replacement)) {
        fix->target_section = replacement;
        fix->target_offset = removed->to.target_offset;
        fix->translated = true;
        return;
      }
      target = replacement;
      offset = removed->to.target_offset;
    }
    offset = xtensa_offset_after_removal(target, offset);
  }
  fix->target_section = target;
  fix->target_offset = offset;
  fix->translated = true;
}

// ---------------------------------------------------------------------------------------------------------------
// The analysis of the link

namespace {

bool takes_part(const kov_file* f) { return elf_xtensa_data(f) != nullptr && (f->flags & KOV_FILE_DYNAMIC) == 0; }

void init_relaxation_state(kov_link_info* info) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) xtensa_init_relaxation_state(f);
}

// A section that relaxation reads: its contents and relocations, both kept with it.
struct scanned_section {
  kov_file* file;
  kov_section* section;
  uint8_t* contents;
  elf_reloc_record* relocs;
};

// Both reads keep their result with the section, because the pointers are used throughout the
// analysis and mark_simplified_calls edits the relocations in place. The later visits have to see
// those edits. Null contents are accepted for an empty section alone.
bool read_for_analysis(kov_file* f, kov_section* s, scanned_section* out) {
  *out = {f, s, nullptr, nullptr};
  if (!xtensa_section_relocs(f, s, true, &out->relocs)) return false;
  out->contents = xtensa_relax_contents(f, s, true);
  return s->size == 0 || out->contents != nullptr;
}

// A negative opcode stands for no usable instruction. It is ruled out first, so that two negative
// values cannot pass for a match.
bool is_l32r(int opcode) { return opcode >= 0 && opcode == xtensa_opcodes().l32r; }

// Every section that relocations elsewhere reach through an L32R, and every section with a long call that can
// become a direct call: answers whether anything of the link is relaxable.
bool mark_relaxable(const std::vector<scanned_section>& sections, kov_link_info* info) {
  bool relaxable = false;
  for (const scanned_section& x : sections) {
    xtensa_relax_section* xr = xtensa_relax_of(x.section);
    for (uint64_t i = 0; i < x.section->reloc_count; ++i) {
      const elf_reloc_record& r = x.relocs[i];
      const uint32_t type = xtensa_reloc_type(r);
      if (type == R_XTENSA_ASM_EXPAND && xr != nullptr && !xr->relaxable_code) {
        bool reachable = false;
        if (xtensa_longcall_convertible(x.file, x.section, x.contents, &r, info, &reachable) && reachable) {
          xr->relaxable_code = 1;
          relaxable = true;
        }
      }
      kov_section* target = xtensa_symbol_section(x.file, xtensa_reloc_symbol(r));
      xtensa_relax_section* tr = xtensa_relax_of(target);
      if (tr == nullptr || !xtensa_is_operand_reloc(type)) continue;
      const int opcode = xtensa_reloc_site_opcode(x.file, x.section, x.contents, &r);
      if (opcode < 0 || (xtensa_is_alt_reloc(type) && !is_l32r(opcode))) continue;
      // Uses are counted before it is known whether the target will be marked, since a section
      // scanned later may be the one that marks it. allocate_source_relocs sizes the arrays from
      // this count, so the tests above must let through at least what record_uses lets through.
      tr->source_reloc_count += 1;
      if (is_l32r(opcode) && xtensa_is_defined_section(target)) {
        tr->relaxable_literals = 1;
        relaxable = true;
      }
    }
  }
  return relaxable;
}

bool allocate_source_relocs(kov_link_info* info) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (elf_xtensa_data(f) == nullptr) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      xtensa_relax_section* r = xtensa_relax_of(s);
      if (r == nullptr) continue;
      if ((r->relaxable_literals || r->relaxable_code) && r->source_reloc_count != 0) {
        r->source_relocs = static_cast<xtensa_source_reloc*>(
            kov_pool_zalloc(f, uint64_t{r->source_reloc_count} * sizeof(xtensa_source_reloc)));
        if (r->source_relocs == nullptr) return false;
        r->source_reloc_capacity = r->source_reloc_count;
      }
      // The count has become the capacity and starts again from 0, as record_uses takes it for the
      // next free index. A marked section with 5 counted uses thus has 5 slots, none of them
      // filled.
      r->source_reloc_count = 0;
    }
  }
  return true;
}

// The source relocation recorded for a relocation of `source` at `offset`, in its target's array.
xtensa_source_reloc* recorded_use(kov_section* target, kov_section* source, uint64_t offset, uint32_t type) {
  xtensa_relax_section* tr = xtensa_relax_of(target);
  if (tr == nullptr) return nullptr;
  for (uint32_t i = 0; i < tr->source_reloc_count; ++i) {
    xtensa_source_reloc& u = tr->source_relocs[i];
    // One instruction can carry several relocations at the same offset, so the type has to match
    // along with the section and offset.
    if (u.source_section == source && u.target.reloc.r_offset == offset && xtensa_reloc_type(u.target.reloc) == type)
      return &u;
  }
  return nullptr;
}

bool record_uses(const scanned_section& x) {
  for (uint64_t i = 0; i < x.section->reloc_count; ++i) {
    const elf_reloc_record& r = x.relocs[i];
    const uint32_t type = xtensa_reloc_type(r);
    kov_section* target = xtensa_symbol_section(x.file, xtensa_reloc_symbol(r));
    if (!xtensa_is_relaxable(target) || !xtensa_is_operand_reloc(type)) continue;
    const int opcode = xtensa_reloc_site_opcode(x.file, x.section, x.contents, &r);
    if (opcode < 0) continue;
    const bool alt = xtensa_is_alt_reloc(type);
    if (alt && !is_l32r(opcode)) continue;
    xtensa_relax_section* tr = xtensa_relax_of(target);
    // Keeps a use that the counting scan did not foresee from being written past the end of the
    // array.
    if (tr->source_reloc_count >= tr->source_reloc_capacity) {
      assertion(__LINE__);
      continue;
    }
    xtensa_source_reloc& use = tr->source_relocs[tr->source_reloc_count++];
    use.source_section = x.section;
    xtensa_resolve_reloc_target(&use.target, x.file, &r, x.contents, xtensa_section_octets(x.section));
    use.opcode = opcode;
    // Relocations of the alternative kind were let through for L32R alone, whose operand 1 is the
    // literal's address; operand 0 is the register loaded.
    use.operand = alt ? 1 : xtensa_reloc_operand(opcode, type);
    use.is_absolute_literal = alt;
  }
  return true;
}

// An expanded call that can become a direct one is simplified at relocation time; its L32R then no longer uses the
// literal. One that cannot reach stays expanded and is left alone.
bool mark_simplified_calls(const scanned_section& x, kov_link_info* info) {
  for (uint64_t i = 0; i < x.section->reloc_count; ++i) {
    elf_reloc_record& r = x.relocs[i];
    if (xtensa_reloc_type(r) != R_XTENSA_ASM_EXPAND) continue;
    bool reachable = false;
    if (!xtensa_longcall_convertible(x.file, x.section, x.contents, &r, info, &reachable)) continue;
    if (!reachable) {
      // With its type cleared, the relocation is no longer taken for a long call by later steps,
      // which leaves the expanded sequence in place.
      r.r_info = xtensa_reloc_info(0, R_XTENSA_NONE);
      continue;
    }
    // The L32R of an expanded call has an operand relocation of its own at the same offset as the
    // expansion's. A call without one has no literal use to cancel and is left as it is.
    elf_reloc_record* load = nullptr;
    for (uint64_t j = 0; j < x.section->reloc_count && load == nullptr; ++j) {
      elf_reloc_record& c = x.relocs[j];
      if (j != i && c.r_offset == r.r_offset && xtensa_is_operand_reloc(xtensa_reloc_type(c)) &&
          is_l32r(xtensa_reloc_site_opcode(x.file, x.section, x.contents, &c)))
        load = &c;
    }
    if (load == nullptr) continue;
    kov_section* literal_section = xtensa_symbol_section(x.file, xtensa_reloc_symbol(*load));
    xtensa_source_reloc* use = recorded_use(literal_section, x.section, load->r_offset, xtensa_reloc_type(*load));
    if (use == nullptr) {
      // The call's literal is not one relaxation knows (its section is not a section of the link).
      kov_report_error("%pB(%pA+%#llx): the literal of a long call cannot be followed", x.file, x.section,
                       static_cast<unsigned long long>(r.r_offset));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    // The use is marked and not taken out, so the array and its count stay as they were recorded.
    use->is_null = 1;
    r.r_info = xtensa_reloc_info(xtensa_reloc_symbol(r), R_XTENSA_ASM_SIMPLIFY);
    // Cleared last, because the literal's section and the recorded use were both found above
    // through this relocation's symbol and type.
    load->r_info = xtensa_reloc_info(0, R_XTENSA_NONE);
  }
  return true;
}

// The steps build on each other. Marking goes over all sections first, as a literal section is
// marked by code elsewhere. Its counts size the arrays, and the uses are recorded before calls are
// simplified, because simplifying looks up a use and then clears its relocation. Text actions are
// planned last, with the uses complete.
bool analyse_link(kov_link_info* info) {
  init_relaxation_state(info);
  std::vector<scanned_section> sections;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!takes_part(f)) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      // A section without relocations has nothing to scan, but it can still be the target of
      // others, and the planning loop at the end does visit it.
      if ((s->flags & KOV_SEC_LINKER_CREATED) != 0 || (s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0)
        continue;
      scanned_section x{};
      if (!read_for_analysis(f, s, &x)) return false;
      sections.push_back(x);
    }
  }
  // Having nothing to relax is success, and text planning is skipped altogether.
  if (!mark_relaxable(sections, info)) return true;
  if (!allocate_source_relocs(info)) return false;
  for (const scanned_section& x : sections)
    if (!record_uses(x)) return false;
  for (const scanned_section& x : sections)
    if (!mark_simplified_calls(x, info)) return false;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!takes_part(f)) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next)
      if ((s->flags & KOV_SEC_LINKER_CREATED) == 0 && xtensa_relax_of(s) != nullptr &&
          !xtensa_plan_text_actions(f, s, info))
        return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Visit 2: symbols follow the bytes removed before them

void move_symbol(kov_section* section, uint64_t* value, uint64_t* size, bool is_function) {
  // The old value is kept because the removal map is keyed by old offsets, and the size needs it
  // after *value has changed. Take a function at 0x20 of size 0x10, with 2 bytes removed ahead of
  // it and 1 inside. The totals are 2 at its start and 3 at its end, so it moves to 0x1e and its
  // size becomes 0xf.
  const uint64_t old_value = *value;
  *value = old_value - static_cast<uint64_t>(xtensa_removed_bytes_at(section, old_value, false));
  if (is_function && size != nullptr)
    *size -= static_cast<uint64_t>(xtensa_removed_bytes_at(section, old_value + *size, false) -
                                   xtensa_removed_bytes_at(section, old_value, false));
}

}  // namespace

void xtensa_relax_symbols(kov_file* file, kov_section* section) {
  if (!xtensa_is_relaxable(section)) return;
  const uint32_t index = static_cast<uint32_t>(elf_section_data(section)->index);
  elf_symbol_record* locals = xtensa_local_symbols(file);
  const uint64_t local_count = xtensa_local_symbol_count(file);
  for (uint64_t i = 0; locals != nullptr && i < local_count; ++i) {
    elf_symbol_record& sym = locals[i];
    // A section symbol stands for the start of its section and must stay there, even when bytes
    // are inserted at offset 0.
    if (sym.st_shndx != index || elf::st_type(sym.st_info) == elf::STT_SECTION) continue;
    move_symbol(section, &sym.st_value, &sym.st_size, elf::st_type(sym.st_info) == elf::STT_FUNC);
  }
  elf_file_data* d = elf_data(file);
  const elf_size_ops* ops = elf_size(file);
  const uint64_t symbols = ops->symbol_size != 0 ? d->symtab_header.sh_size / ops->symbol_size : 0;
  if (d->symbol_entries == nullptr || symbols <= local_count) return;
  // A file may name one entry twice (a default version and its plain name): each moves once.
  std::set<elf_link_entry*> moved;
  // symbol_entries leaves out the local symbols: entry i belongs to symbol local_count + i. With
  // 40 symbols of which 12 are local, there are 28 entries.
  for (uint64_t i = 0; i < symbols - local_count; ++i) {
    elf_link_entry* h = d->symbol_entries[i];
    // A warning entry stands in front of the real one, so the definition to move is that of its
    // target.
    if (h != nullptr && h->base.state == LINK_SYM_WARNING) h = elf_entry(h->base.u.indirect.target);
    if (h == nullptr || !elf_entry_is_defined(h) || h->base.u.defined.section != section || !moved.insert(h).second)
      continue;
    move_symbol(section, &h->base.u.defined.value, &h->size, h->type == elf::STT_FUNC);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The driver

bool elf_xtensa_relax_input_section(kov_file* file, kov_section* section, kov_link_info* info, bool* again) {
  *again = false;
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  // Without an Xtensa link table there is nothing to do, which is success. With a table but no
  // instruction set description, relaxation cannot work and the call fails.
  if (table == nullptr || xtensa_isa() == nullptr) return table == nullptr;
  xtensa_relax_state& state = table->relax;
  // The first section to arrive sets off the analysis of the whole link, since literals and their
  // uses cross sections and files. The flag is set after the analysis has succeeded.
  if (!state.analysed) {
    state.literal_values = xtensa_new_literal_value_table();
    if (state.literal_values == nullptr) return false;
    state.relaxing = true;
    if (!analyse_link(info)) return false;
    state.analysed = true;
  }
  if ((section->flags & KOV_SEC_LINKER_CREATED) != 0) return true;
  xtensa_relax_section* r = xtensa_relax_of(section);
  if (r == nullptr) return true;
  // Each section counts its own visits: plan its literals, apply the changes, move the symbols.
  // All sections must finish one visit before any starts the next, as a section's contents may
  // refer to others whose removals have to be planned by then. The first two visits ask for
  // another round; calls after the third change nothing.
  switch (r->pass_count) {
    case 0:
      if (!xtensa_plan_literal_actions(file, section, info, state.literal_values)) return false;
      *again = true;
      break;
    case 1:
      // Literal values are compared only while literals are planned, which every section has done by now.
      xtensa_free_literal_value_table(state.literal_values);
      // Cleared at once, because the next section of this visit comes the same way and must not
      // hand over a table that is already freed.
      state.literal_values = nullptr;
      if (!xtensa_apply_relaxation(file, section, info)) return false;
      *again = true;
      break;
    // Symbol values are old offsets until this visit, and the removal map takes old offsets, so a
    // symbol may be moved just once. The visit count raised below keeps this from running again
    // for the section.
    case 2: xtensa_relax_symbols(file, section); break;
    default: break;
  }
  r->pass_count += 1;
  return true;
}
