// Xtensa literal planning: in its first visit each literal section decides, literal by literal, whether a literal
// is dead, folds into an identical literal of the same output section, moves into an earlier pool, or stays; and
// the walker that reports every L32R literal use of a section.
#include "kov/elf32-xtensa-link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* SOURCE = "elf32-xtensa";
void assertion(int line) { kov_assertion_failed(SOURCE, line); }

}  // namespace

// A literal value and the place of a literal that holds it.
struct xtensa_literal_location {
  // The lookup key: a plain word in contents when target.file is null, otherwise the resolved
  // relocation target in target. place_literal fills only one of the two and leaves the other
  // zeroed.
  xtensa_literal_value value;
  // Where the value can be loaded from. remember_location overwrites it, so one entry follows its
  // value to the latest place that holds it.
  xtensa_reloc_target location;
  xtensa_literal_location* next;
};

// Shared by the calls of xtensa_plan_literal_actions that are given the same table, so a literal
// in one section can fold into, or move behind, a literal that an earlier section kept. Lookups
// need just the hash chains; last_location is the separate state that drives moves.
struct xtensa_literal_value_table {
  // Must stay a power of two, because a bucket is picked by masking the hash with BUCKETS - 1.
  static constexpr uint32_t BUCKETS = 1024;
  xtensa_literal_location* buckets[BUCKETS] = {};
  uint64_t count = 0;
  // Until a literal has been kept, last_location names nothing and no move may be tried.
  bool has_last_location = false;
  xtensa_reloc_target last_location{};  // where a moved literal would go
  // Owns the entries, while buckets and next are plain pointers into them. Each entry is its own
  // heap object, so those pointers stay valid when the vector grows.
  std::vector<std::unique_ptr<xtensa_literal_location>> entries;
};

// Returns null with the error set when memory runs out. The caller owns the table and gives it
// back through xtensa_free_literal_value_table.
xtensa_literal_value_table* xtensa_new_literal_value_table() {
  auto* table = new (std::nothrow) xtensa_literal_value_table;
  if (table == nullptr) kov_set_error(KOV_ERR_NO_MEMORY);
  return table;
}

void xtensa_free_literal_value_table(xtensa_literal_value_table* table) { delete table; }

namespace {

// Drops the low two bits and folds higher ones in: 0x1000 gives 0x400 + 0x4 = 0x404, which is
// bucket 4 of 1024. Words 1 and 2 both give 0; such collisions are harmless because same_value
// decides.
uint32_t mix(uint64_t v) { return static_cast<uint32_t>((v >> 2) + (v >> 10)); }

// The identity of what a literal's relocation names: its section, or for a symbol not defined here its entry.
uint32_t target_identity(const xtensa_reloc_target& t) {
  kov_section* s = xtensa_target_section(t);
  if (xtensa_is_defined_section(s)) return mix(reinterpret_cast<uintptr_t>(s));
  if (s != nullptr && (kov_is_undefined_section(s) || kov_is_common_section(s)))
    if (elf_link_entry* h = xtensa_global_entry(t.file, xtensa_reloc_symbol(t.reloc)))
      return mix(reinterpret_cast<uintptr_t>(h));
  // No identity to add: the value still hashes by its offsets, and same_value settles the match.
  return 0;
}

// Values that same_value accepts must hash alike, or a lookup would search the wrong bucket. The
// relocation type is left out, which only makes chains longer. Anything added here must therefore
// be something same_value also requires to be equal.
uint32_t xtensa_literal_value_hash(const xtensa_literal_value& v) {
  uint32_t hash = mix(v.contents);
  if (v.target.file != nullptr) {
    hash += mix(v.target.target_offset) + mix(v.target.virtual_offset) + (v.is_absolute ? 250 : 0);
    hash += target_identity(v.target);
  }
  return hash;
}

bool weakly_defined_global(const xtensa_reloc_target& t) {
  elf_link_entry* h = xtensa_global_entry(t.file, xtensa_reloc_symbol(t.reloc));
  return h != nullptr && h->base.state == LINK_SYM_DEFINED_WEAK;
}

// Two literals hold one value when their words are the same, or their relocations reach the same place. A weak
// definition may be overridden at run time, so outside a static link it only matches the same symbol.
bool same_value(const xtensa_literal_value& a, const xtensa_literal_value& b, bool final_static) {
  // A plain word never matches a relocated literal, even if the stored words agree, since the
  // relocated one gets its value from its target.
  if ((a.target.file == nullptr) != (b.target.file == nullptr)) return false;
  if (a.target.file == nullptr) return a.contents == b.contents;
  if (xtensa_reloc_type(a.target.reloc) != xtensa_reloc_type(b.target.reloc) ||
      a.target.target_offset != b.target.target_offset || a.target.virtual_offset != b.target.virtual_offset ||
      a.contents != b.contents || a.is_absolute != b.is_absolute)
    return false;
  kov_section* sa = xtensa_target_section(a.target);
  kov_section* sb = xtensa_target_section(b.target);
  // For a defined target the offsets already matched above, so the same section means the same
  // address. Symbols need not be the same: two names for one place still fold.
  if (xtensa_is_defined_section(sa) && (final_static || (!weakly_defined_global(a.target) && !weakly_defined_global(b.target))))
    return sa == sb;
  elf_link_entry* ha = xtensa_global_entry(a.target.file, xtensa_reloc_symbol(a.target.reloc));
  elf_link_entry* hb = xtensa_global_entry(b.target.file, xtensa_reloc_symbol(b.target.reloc));
  // Without a global entry there is nothing to prove both name the same thing, so two null entries
  // do not count as a match.
  return ha != nullptr && ha == hb;
}

xtensa_literal_location* xtensa_find_literal_value(xtensa_literal_value_table* table, const xtensa_literal_value& v,
                                                   bool final_static) {
  const uint32_t bucket = xtensa_literal_value_hash(v) & (xtensa_literal_value_table::BUCKETS - 1);
  for (xtensa_literal_location* e = table->buckets[bucket]; e != nullptr; e = e->next)
    if (same_value(e->value, v, final_static)) return e;
  return nullptr;
}

// The value must not be in the table yet; remember_location looks it up first for that reason. The
// new entry goes to the head of its chain. Returns null with the error set when memory runs out,
// leaving the table unchanged.
xtensa_literal_location* xtensa_add_literal_value(xtensa_literal_value_table* table, const xtensa_literal_value& v,
                                                  const xtensa_reloc_target& location, bool final_static) {
  if (xtensa_find_literal_value(table, v, final_static) != nullptr) assertion(__LINE__);
  auto entry = std::unique_ptr<xtensa_literal_location>(new (std::nothrow) xtensa_literal_location{v, location, nullptr});
  if (entry == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  const uint32_t hash = xtensa_literal_value_hash(v);
  xtensa_literal_location*& bucket = table->buckets[hash & (xtensa_literal_value_table::BUCKETS - 1)];
  entry->next = bucket;
  bucket = entry.get();
  table->count += 1;
  table->entries.push_back(std::move(entry));
  // bucket refers to the slot in the table, not to the moved unique_ptr, so it still points at the
  // new entry.
  return bucket;
}

// The value's table entry, or a new one, takes a new location.
void remember_location(xtensa_literal_value_table* table, const xtensa_literal_value& v,
                       const xtensa_reloc_target& location, bool final_static) {
  if (xtensa_literal_location* e = xtensa_find_literal_value(table, v, final_static))
    e->location = location;
  else
    (void)xtensa_add_literal_value(table, v, location, final_static);
}

// ---------------------------------------------------------------------------------------------------------------
// One section's literals

// A section a moved literal would go to, kept while successive literals move there.
struct xtensa_section_cache;
void xtensa_release_section_cache(xtensa_section_cache& cache);

// Moves tend to hit the same pool again and again, as last_location stays in it, so its data is
// loaded once and reused until another section is asked for. Holds one section at a time and
// releases it on destruction.
struct xtensa_section_cache {
  kov_section* section = nullptr;
  uint8_t* contents = nullptr;
  elf_reloc_record* relocs = nullptr;
  uint64_t reloc_count = 0;
  xtensa_property_entry* entries = nullptr;
  int entry_count = 0;

  ~xtensa_section_cache();

  // The section's relocations, contents and property table; on failure nothing stays cached.
  bool load(kov_file* file, kov_section* s) {
    if (s == section) return true;
    xtensa_release_section_cache(*this);
    // Set before anything is loaded, because the release on failure needs the section to give back
    // a partial load.
    section = s;
    bool ok = xtensa_section_relocs(file, s, true, &relocs);
    reloc_count = ok && relocs != nullptr ? s->reloc_count : 0;
    if (ok) contents = xtensa_relax_contents(file, s, true);
    // Null contents are accepted for an empty section only; otherwise they mean the load failed.
    ok = ok && (contents != nullptr || s->size == 0);
    if (ok) entry_count = xtensa_section_property_table(file, s, &entries, XTENSA_PROP_SECTION_NAME, false);
    if (ok && entry_count >= 0) return true;
    xtensa_release_section_cache(*this);
    return false;
  }
};

// Gives up the cached section: its contents and relocations unless they are the section's own copies.
void xtensa_release_section_cache(xtensa_section_cache& cache) {
  if (cache.section != nullptr) {
    xtensa_release_contents(cache.section, cache.contents);
    xtensa_release_relocs(cache.section, cache.relocs);
  }
  // The property table is a separate allocation, freed whether or not a section is set; free
  // accepts null. The fields are cleared below so that a second release, such as the one in the
  // destructor, does nothing.
  std::free(cache.entries);
  cache.section = nullptr;
  cache.contents = nullptr;
  cache.relocs = nullptr;
  cache.reloc_count = 0;
  cache.entries = nullptr;
  cache.entry_count = 0;
}

xtensa_section_cache::~xtensa_section_cache() { xtensa_release_section_cache(*this); }

// Finds the property entry covering one byte at an address, not a section offset: callers add the
// section's vma. The comparison returns 0 for a hit. Null when no entry covers it, which is also
// the result for an empty table.
const xtensa_property_entry* entry_at(const xtensa_property_entry* entries, int count, uint64_t address) {
  xtensa_property_entry key{address, 1, 0};
  for (int i = 0; i < count; ++i)
    if (xtensa_property_entry_contains(&key, &entries[i]) == 0) return &entries[i];
  return nullptr;
}

// Everything one call of xtensa_plan_literal_actions knows about its section, passed to the
// helpers below. The cache holds the destination of moves, which may be another section or this
// one.
struct literal_plan {
  kov_file* file = nullptr;
  kov_section* section = nullptr;
  kov_link_info* info = nullptr;
  xtensa_literal_value_table* table = nullptr;
  uint8_t* contents = nullptr;
  elf_reloc_record* relocs = nullptr;
  uint64_t reloc_count = 0;
  xtensa_property_entry* entries = nullptr;
  int entry_count = 0;
  bool final_static = false;
  xtensa_section_cache cache;

  const xtensa_property_entry* entry_of(uint64_t offset) const {
    return entry_at(entries, entry_count, section->vma + offset);
  }
  // The relocation that fills the literal itself, not one of the loads that use it. It returns a
  // writable record, because remove_dead_literal turns it into R_XTENSA_NONE; such records are
  // skipped here, so a dropped one is not found again.
  elf_reloc_record* own_reloc(uint64_t offset) const {
    for (uint64_t i = 0; i < reloc_count; ++i)
      if (relocs[i].r_offset == offset && xtensa_reloc_type(relocs[i]) != R_XTENSA_NONE) return &relocs[i];
    return nullptr;
  }
};

bool is_l32r(int opcode) { return opcode >= 0 && opcode == xtensa_opcodes().l32r; }

// A literal is a word at a word-aligned offset, whole inside its section. A load of anything else (a damaged
// object) is no literal to remove or fold: it is left alone, and its relocation reports it.
bool whole_literal(const kov_section* section, uint64_t offset) {
  const uint64_t length = xtensa_section_octets(section);
  // With length 10, offset 4 passes (6 bytes left) and offset 8 fails (2 left). Testing offset <=
  // length first keeps the unsigned subtraction from wrapping.
  return offset % 4 == 0 && offset <= length && length - offset >= 4;
}

// The fill after the literal's property entry keeps the alignment that follows when the literal goes.
void adjust_fill_after(literal_plan& p, uint64_t literal, int64_t removable_of_dead) {
  // Taking out 4 bytes cannot disturb an alignment of 4 or less, so no fill is needed.
  if (p.section->alignment_power <= 2) return;
  const xtensa_property_entry* own = p.entry_of(literal);
  // Fill goes after the whole property entry, not right after the literal: an entry at offset 0x20
  // with size 0x10 puts it at 0x30. Without an entry the literal counts as its own 4-byte pool.
  const uint64_t fill_at = own != nullptr ? own->address + own->size - p.section->vma : literal + 4;
  int64_t removable = removable_of_dead;
  if (removable < 0) {
    const xtensa_property_entry* next = p.entry_of(fill_at);
    removable = next != nullptr && (next->flags & XTENSA_PROP_UNREACHABLE) != 0 ? static_cast<int64_t>(next->size) : 0;
  }
  // Nothing is looked up at the very end of the section; a new action is added there instead.
  xtensa_text_action* fill = fill_at == p.section->size ? nullptr : xtensa_find_action(p.section, fill_at, XTENSA_ACTION_FILL);
  const int64_t delta = xtensa_fill_action_delta(fill, p.section, fill_at, -4, removable);
  // Several literals can leave the same pool, so the change is added to the one fill action at
  // that offset rather than making another.
  if (fill != nullptr) fill->removed_bytes += static_cast<int32_t>(delta);
  else xtensa_add_text_action(p.section, XTENSA_ACTION_FILL, fill_at, static_cast<int32_t>(delta));
}

void remove_dead_literal(literal_plan& p, const xtensa_source_reloc& use, elf_reloc_record* own) {
  const uint64_t literal = use.target.target_offset;
  // The null location records that the literal is gone with no replacement, unlike the folded and
  // moved cases, which pass the new place.
  xtensa_add_removed_literal(p.section, use.target, nullptr);
  xtensa_add_text_action(p.section, XTENSA_ACTION_REMOVE_LITERAL, literal, 4);
  if (p.section->alignment_power > 2) {
    const xtensa_property_entry* own_entry = p.entry_of(literal);
    const uint64_t fill_at = own_entry != nullptr ? own_entry->address + own_entry->size - p.section->vma : literal + 4;
    adjust_fill_after(p, literal, xtensa_property_fill_size(p.entry_of(fill_at)));
  }
  if (own != nullptr) {
    elf_link_table* t = elf_link_table_of(p.info);
    // The dynamic relocation has to be dropped while own still holds its type and symbol; the next
    // line wipes both.
    if (t != nullptr && t->dynamic_sections_made) elf_xtensa_drop_dynamic_reloc(p.info, p.file, p.section, own);
    own->r_info = xtensa_reloc_info(0, R_XTENSA_NONE);
  }
}

// Every live use of the literal (those from `first` on with its offset) loads it from `location` too.
bool xtensa_literal_uses_reach(const xtensa_source_reloc* uses, uint64_t first, uint64_t count,
                               const xtensa_reloc_target& location) {
  kov_section* target = xtensa_target_section(location);
  if (!xtensa_is_defined_section(target)) return false;
  const uint64_t literal = uses[first].target.target_offset;
  // virtual_offset counts bytes that planned moves insert at target_offset. An output address of
  // 0x1000, offset 0x20 and virtual offset 4 give 0x1024.
  const uint64_t address = xtensa_output_address(target) + location.target_offset + location.virtual_offset;
  for (uint64_t i = first; i < first + count && uses[i].target.target_offset == literal; ++i) {
    const xtensa_source_reloc& u = uses[i];
    // A converted use no longer loads the literal, so it puts no limit on where the literal goes.
    if (u.is_null) continue;
    if (u.source_section->output_section != target->output_section) return false;
    // These have no PC-relative distance to check, but they still had to pass the output section
    // test above.
    if (u.is_absolute_literal || u.operand < 0) continue;
    const uint64_t self = xtensa_output_address(u.source_section) + u.target.reloc.r_offset;
    if (!xtensa_operand_reaches(u.opcode, u.operand, self, address)) return false;
  }
  return true;
}

// Unlike in xtensa_literal_uses_reach, count here is the end of the whole array, so the loop runs
// to count and not to first + count.
bool dead_literal(const literal_plan& p, const xtensa_source_reloc* uses, uint64_t first, uint64_t count) {
  const xtensa_source_reloc& use = uses[first];
  if (!use.is_null) return false;
  const xtensa_property_entry* entry = p.entry_of(use.target.target_offset);
  // A literal in a no-transform range stays even when nothing loads it.
  if (entry != nullptr && (entry->flags & XTENSA_PROP_NO_TRANSFORM) != 0) return false;
  for (uint64_t i = first + 1; i < count && uses[i].target.target_offset == use.target.target_offset; ++i) {
    const kov_section* from = uses[i].source_section;
    if (!uses[i].is_null && !xtensa_names_property_section(from) && (from->flags & KOV_SEC_DEBUGGING) == 0) return false;
  }
  return true;
}

// Moves the literal after the last kept literal of an earlier pool of the same output section.
bool move_literal(literal_plan& p, const xtensa_source_reloc* uses, uint64_t first, uint64_t count,
                  const xtensa_literal_value& value) {
  xtensa_literal_value_table* t = p.table;
  xtensa_reloc_target target = t->last_location;
  // The place keeps the target_offset of the last kept literal and grows in virtual_offset: after
  // a literal kept at 0x10, the moved ones go to 0x10 + 4, then 0x10 + 8.
  target.virtual_offset += 4;
  kov_section* to = xtensa_target_section(target);
  if (!xtensa_is_defined_section(to) || to->output_section != p.section->output_section ||
      !xtensa_literal_uses_reach(uses, first, count, target))
    return false;
  if (!p.cache.load(to->owner, to)) return false;
  const xtensa_property_entry* target_entry =
      entry_at(p.cache.entries, p.cache.entry_count, to->vma + target.target_offset);
  if (target_entry == nullptr) return false;
  // Negative removal means growth. The test assumes the literal plus one full alignment unit:
  // alignment power 4 gives -4 - 16 = -20. The cap of 16 keeps the shift and the sum within
  // int32_t.
  const int32_t room = -4 - static_cast<int32_t>(uint32_t{1} << std::min<uint32_t>(to->alignment_power, 16));
  xtensa_ebb_proposal fill{XTENSA_EBB_NO_ALIGN, XTENSA_ACTION_FILL, target.target_offset, room, true};
  if (!xtensa_ebb_relocs_fit(to->owner, to, p.cache.contents, p.cache.relocs, p.cache.reloc_count, &fill, 1))
    return false;

  const uint64_t literal = uses[first].target.target_offset;
  xtensa_insert_literal_action(to, target.target_offset, target.virtual_offset, value);
  const xtensa_property_entry* own = p.entry_of(literal);
  // Within one property entry the removal and the insertion cancel out, so what follows does not
  // shift and neither end needs new fill.
  const bool other_entry = to != p.section || own == nullptr || own->address != target_entry->address;
  if (to->alignment_power > 2 && other_entry) {
    const uint64_t fill_at = target_entry->address + target_entry->size - to->vma;
    const xtensa_property_entry* next = entry_at(p.cache.entries, p.cache.entry_count, to->vma + fill_at);
    const int64_t removable =
        next != nullptr && (next->flags & XTENSA_PROP_UNREACHABLE) != 0 ? static_cast<int64_t>(next->size) : 0;
    xtensa_text_action* existing = fill_at == to->size ? nullptr : xtensa_find_action(to, fill_at, XTENSA_ACTION_FILL);
    // The mirror of adjust_fill_after: 4 bytes come in here, where there 4 go out.
    const int64_t delta = xtensa_fill_action_delta(existing, to, fill_at, 4, removable);
    if (existing != nullptr) existing->removed_bytes += static_cast<int32_t>(delta);
    else xtensa_add_text_action(to, XTENSA_ACTION_FILL, fill_at, static_cast<int32_t>(delta));
  }
  xtensa_add_removed_literal(p.section, uses[first].target, &target);
  xtensa_add_text_action(p.section, XTENSA_ACTION_REMOVE_LITERAL, literal, 4);
  if (other_entry) adjust_fill_after(p, literal, -1);
  // The next move lands behind this literal, and later equal values fold into its new place.
  t->last_location = target;
  remember_location(t, value, target, p.final_static);
  return true;
}

// Coalesces, moves or keeps the literal of use `first`; `previous_kept` says the last kept literal is the one just
// before this one (a moved literal would then land where it already is).
void place_literal(literal_plan& p, const xtensa_source_reloc* uses, uint64_t first, uint64_t count,
                   bool* previous_kept) {
  const xtensa_source_reloc& use = uses[first];
  const uint64_t literal = use.target.target_offset;
  xtensa_literal_value value{};
  value.is_absolute = use.is_absolute_literal != 0;
  // A relocated literal is identified by its resolved target, so its stored word is not copied
  // into value.contents.
  if (elf_reloc_record* own = p.own_reloc(literal)) {
    xtensa_resolve_reloc_target(&value.target, p.file, own, p.contents, xtensa_section_octets(p.section));
  } else if (const uint64_t length = xtensa_section_octets(p.section);
             p.contents != nullptr && literal <= length && length - literal >= 4) {
    // The literal's offset comes from its use's relocation: the word is read only when it lies in the section.
    value.contents = p.file->target->load_data_u32(p.contents + literal);
  } else {
    assertion(__LINE__);
    return;
  }
  const xtensa_property_entry* entry = p.entry_of(literal);
  const bool fixed = entry != nullptr && (entry->flags & XTENSA_PROP_NO_TRANSFORM) != 0;

  xtensa_literal_location* same = xtensa_find_literal_value(p.table, value, p.final_static);
  // Folding is tried before moving, since it saves the 4 bytes while a move only shifts them to
  // another pool. A match that some use cannot reach falls through to the cases below.
  if (same != nullptr) {
    kov_section* there = xtensa_target_section(same->location);
    if (xtensa_is_defined_section(there) && there->output_section == p.section->output_section &&
        xtensa_literal_uses_reach(uses, first, count, same->location) && xtensa_relax_of(p.section) != nullptr) {
      // The value is already available within reach, but this literal may not be removed. It
      // stays, and the table goes on pointing at the earlier copy.
      if (fixed) return;
      xtensa_add_removed_literal(p.section, use.target, &same->location);
      xtensa_add_text_action(p.section, XTENSA_ACTION_REMOVE_LITERAL, literal, 4);
      adjust_fill_after(p, literal, -1);
      return;
    }
  }
  if (!elf_output_is_relocatable(p.info) && p.table->has_last_location && !*previous_kept &&
      xtensa_literal_movement_off == 0 && !fixed) {
    kov_section* last = xtensa_target_section(p.table->last_location);
    if (last != nullptr && last->output_section == p.section->output_section &&
        move_literal(p, uses, first, count, value))
      return;
  }
  // The literal stays and becomes the new anchor: later literals may move behind it, and equal
  // values now fold into this nearer copy instead of one that was out of reach. Fixed literals
  // serve as anchors too.
  p.table->last_location = use.target;
  p.table->has_last_location = true;
  remember_location(p.table, value, use.target, p.final_static);
  *previous_kept = true;
}

// The uses of one literal are next to each other, the converted ones (null) first: a literal whose first use is
// null is dead when every use after it is null too or comes from a property table or a debugging section.
bool xtensa_source_reloc_order(const xtensa_source_reloc& a, const xtensa_source_reloc& b) {
  if (a.target.target_offset != b.target.target_offset) return a.target.target_offset < b.target.target_offset;
  if (a.is_null != b.is_null) return a.is_null > b.is_null;
  // std::sort is not stable, so section id and offset break ties to give the uses a repeatable
  // order.
  if (a.source_section != b.source_section) return a.source_section->id < b.source_section->id;
  return a.target.reloc.r_offset < b.target.reloc.r_offset;
}

}  // namespace

// Records actions for a later step and does not change the section's bytes, though it does sort
// its uses and relocations in place. Returns true when there is nothing to plan and false when
// relocations, contents or the property table cannot be loaded.
bool xtensa_plan_literal_actions(kov_file* file, kov_section* section, kov_link_info* info,
                                 xtensa_literal_value_table* values) {
  xtensa_relax_section* r = xtensa_relax_of(section);
  if (r == nullptr || !r->relaxable_literals || values == nullptr) return true;
  literal_plan p;
  p.file = file;
  p.section = section;
  p.info = info;
  p.table = values;
  elf_link_table* t = elf_link_table_of(info);
  // Only without dynamic sections is a weak definition final, which lets same_value compare it by
  // place.
  p.final_static = !elf_output_is_relocatable(info) && (t == nullptr || !t->dynamic_sections_made);
  if (!xtensa_section_relocs(file, section, true, &p.relocs)) return false;
  p.reloc_count = p.relocs != nullptr ? section->reloc_count : 0;
  p.contents = xtensa_relax_contents(file, section, true);
  if (p.contents == nullptr && section->size != 0) return false;
  // The grouping by literal that dead_literal, xtensa_literal_uses_reach and the loop below rely
  // on comes from this order.
  std::sort(r->source_relocs, r->source_relocs + r->source_reloc_count, xtensa_source_reloc_order);
  std::stable_sort(p.relocs, p.relocs + p.reloc_count, xtensa_reloc_order);
  // Other sections go without a property table; entry_of then returns null and none of their
  // literals counts as fixed.
  if ((section->flags & KOV_SEC_ALLOC) != 0 && (section->flags & KOV_SEC_DEBUGGING) == 0) {
    p.entry_count = xtensa_section_property_table(file, section, &p.entries, XTENSA_PROP_SECTION_NAME, false);
    if (p.entry_count < 0) return false;
  }
  const xtensa_source_reloc* uses = r->source_relocs;
  const uint64_t n = r->source_reloc_count;
  bool considered = false, previous_kept = false;
  uint64_t previous_literal = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const xtensa_source_reloc& use = uses[i];
    if (!is_l32r(use.opcode)) continue;
    const uint64_t literal = use.target.target_offset;
    if (!whole_literal(section, literal)) continue;
    elf_reloc_record* own = p.own_reloc(literal);
    // A literal filled by another kind of relocation is left as it is, neither removed nor offered
    // for folding.
    if (own != nullptr && xtensa_reloc_type(*own) != R_XTENSA_32 && xtensa_reloc_type(*own) != R_XTENSA_PLT) continue;
    // The uses of one literal are next to each other: the first decides for all.
    if (considered && i > 0 && uses[i - 1].target.target_offset == literal) continue;
    considered = true;
    // With 0x10 kept, a literal at 0x14 leaves the flag set. If 0x14 was dead, previous_literal is
    // still 0x10, so 0x18 clears the flag and may move up.
    if (previous_kept && literal != previous_literal + 4) previous_kept = false;
    if (dead_literal(p, uses, i, n)) {
      remove_dead_literal(p, use, own);
      continue;
    }
    // The count passed is what remains from i, because place_literal and its helpers count from
    // first.
    place_literal(p, uses, i, n - i, &previous_kept);
    previous_literal = literal;
  }
  xtensa_release_section_cache(p.cache);
  std::free(p.entries);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Literal uses

bool xtensa_walk_literal_uses(kov_file* file, kov_section* section, kov_link_info* info, xtensa_literal_use_fn use,
                              void* data) {
  if ((section->flags & KOV_SEC_LINKER_CREATED) != 0) {
    // A PLT chunk loads its literals from its GOT-PLT chunk.
    if (section->name == nullptr || std::strncmp(section->name, ".plt", 4) != 0) return true;
    const char* rest = section->name + 4;
    uint32_t chunk = 0;
    if (*rest == '.') {
      char* end = nullptr;
      // ".plt" is chunk 0 and ".plt.3" is chunk 3. A suffix with no digits, or with anything after
      // them, is reported by the assertion and skipped.
      chunk = static_cast<uint32_t>(std::strtoul(rest + 1, &end, 10));
      if (end == rest + 1 || *end != '\0') {
        assertion(__LINE__);
        return true;
      }
    } else if (*rest != '\0') {
      assertion(__LINE__);
      return true;
    }
    kov_section* gotplt = xtensa_got_plt_chunk_section(info, chunk);
    if (gotplt == nullptr) {
      assertion(__LINE__);
      return true;
    }
    (void)use(section, xtensa_section_octets(section), gotplt, 0, data);
    return true;
  }
  if (!elf_is_elf_file(file) || elf_xtensa_data(file) == nullptr) return true;
  elf_reloc_record* relocs = nullptr;
  if (!xtensa_section_relocs(file, section, true, &relocs)) return false;
  if (relocs == nullptr) return true;
  uint8_t* contents = xtensa_relax_contents(file, section, true);
  if (contents == nullptr && section->size != 0) return false;
  // Opcodes cannot be decoded without the instruction set tables, so this has to be known before
  // the loop looks for L32R.
  if (xtensa_isa() == nullptr) return false;
  for (uint64_t i = 0; i < section->reloc_count; ++i) {
    const elf_reloc_record& r = relocs[i];
    // The relocation type is tested first, so only operand relocations have their instruction
    // decoded.
    if (!xtensa_is_operand_reloc(xtensa_reloc_type(r)) || !is_l32r(xtensa_reloc_site_opcode(file, section, contents, &r)))
      continue;
    xtensa_reloc_target target;
    xtensa_resolve_reloc_target(&target, file, &r, contents, xtensa_section_octets(section));
    kov_section* s = xtensa_target_section(target);
    if (xtensa_is_defined_section(s)) (void)use(section, r.r_offset, s, target.target_offset, data);
    else (void)use(section, r.r_offset, nullptr, 0, data);
  }
  return true;
}
