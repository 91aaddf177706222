// Mergeable sections: merge groups, entity tables, string-tail sharing, merged contents and offset mapping.
#include "kov/merge.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// A constant or a string of a merge group, entered once per distinct value.
struct kov_merge_entity {
  kov_hash_entry root;  // key: the entity's bytes in the member that first had it
  uint64_t length;      // bytes (strings with their terminator); 0 marks a copy replaced by a better-aligned one
  uint64_t alignment;   // bytes; 0 while the entity is the tail of another
  kov_merge_entity* tail_of;
  uint64_t offset;  // in its member's output
  kov_merge_member* member;
  kov_merge_entity* next;  // insertion order
};

struct kov_merge_table {
  kov_hash_table table;
  uint64_t count;
  kov_merge_entity* first;
  kov_merge_entity* last;
  uint32_t entity_size;
  bool strings;
};

struct kov_merge_member {
  kov_merge_member* next;
  kov_section* section;
  kov_merge_member** owner_slot;
  kov_merge_table* table;
  kov_merge_entity* first_entity;
  uint8_t* contents;  // the section's bytes; string sections are followed by one zero entity
};

namespace {

constexpr uint32_t MERGE_BUCKETS = 16699;
constexpr unsigned MAX_ALIGNMENT_BITS = 31;

// ---------------------------------------------------------------------------------------------------------------
// Entity tables

kov_hash_entry* entity_new(kov_hash_entry* entry, kov_hash_table* table, const char*) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_merge_entity)));
  if (entry != nullptr) std::memset(entry, 0, sizeof(kov_merge_entity));
  return entry;
}

void mix(uint32_t& h, uint32_t c) {
  h += c * 0x20001;
  h ^= h >> 2;
}

bool is_zero_char(const uint8_t* p, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i)
    if (p[i] != 0) return false;
  return true;
}

// The hash and length in bytes of the entity at p: a constant of the entity size, or a string up to and with its
// terminator (the member's extra zero entity ends a string that the section does not).
uint32_t entity_hash(const kov_merge_table* t, const uint8_t* p, uint64_t* length) {
  uint32_t h = 0;
  if (!t->strings) {
    for (uint32_t i = 0; i < t->entity_size; ++i) mix(h, p[i]);
    *length = t->entity_size;
    return h;
  }
  uint32_t n = 0;
  for (const uint8_t* c = p; !is_zero_char(c, t->entity_size); c += t->entity_size, ++n)
    for (uint32_t i = 0; i < t->entity_size; ++i) mix(h, c[i]);
  mix(h, n);
  *length = (uint64_t{n} + 1) * t->entity_size;
  return h;
}

const uint8_t* bytes_of(const kov_merge_entity* e) { return reinterpret_cast<const uint8_t*>(e->root.key); }

// The entity with the same bytes and at least the alignment. With create, a match of smaller alignment is
// replaced (it can no longer match) and a missing entity is entered.
kov_merge_entity* lookup(kov_merge_table* t, const uint8_t* p, uint64_t alignment, bool create) {
  uint64_t length;
  uint32_t hash = entity_hash(t, p, &length);
  for (kov_hash_entry* h = t->table.buckets[hash % t->table.size]; h != nullptr; h = h->next) {
    auto* e = reinterpret_cast<kov_merge_entity*>(h);
    if (e->root.hash != hash || e->length != length || std::memcmp(bytes_of(e), p, length) != 0) continue;
    if (e->alignment >= alignment) return e;
    if (!create) return nullptr;
    e->length = 0;
    e->alignment = 0;
    break;
  }
  if (!create) return nullptr;
  auto* e = reinterpret_cast<kov_merge_entity*>(kov_hash_link_new_entry(&t->table, reinterpret_cast<const char*>(p), hash));
  if (e == nullptr) return nullptr;
  e->length = length;
  e->alignment = alignment;
  return e;
}

kov_merge_entity* add_entity(kov_merge_member* m, const uint8_t* p, uint64_t alignment) {
  kov_merge_table* t = m->table;
  kov_merge_entity* e = lookup(t, p, alignment, true);
  if (e != nullptr && e->member == nullptr) {
    e->member = m;
    ++t->count;
    if (t->last != nullptr) t->last->next = e;
    else t->first = e;
    t->last = e;
  }
  return e;
}

// ---------------------------------------------------------------------------------------------------------------
// Recording entities

bool record_constants(kov_merge_member* m) {
  uint32_t size = m->table->entity_size;
  for (uint64_t at = 0; at < m->section->size; at += size)
    if (add_entity(m, m->contents + at, 1) == nullptr) return false;
  return true;
}

// A string may land where its own offset's alignment allows; the first aligned zero of the section stands for
// the empty string.
bool record_strings(kov_merge_member* m) {
  uint32_t size = m->table->entity_size;
  uint64_t mask = (uint64_t{1} << m->section->alignment_power) - 1;
  bool empty_recorded = false;
  for (uint64_t at = 0; at < m->section->size;) {
    const uint8_t* p = m->contents + at;
    if (!is_zero_char(p, size)) {
      uint64_t lowest = at & (~at + 1);
      uint64_t alignment = at == 0 || lowest > mask ? mask + 1 : lowest;
      kov_merge_entity* e = add_entity(m, p, alignment);
      if (e == nullptr) return false;
      uint64_t length;
      entity_hash(m->table, p, &length);
      at += length;
      continue;
    }
    if (!empty_recorded && (at & mask) == 0) {
      if (add_entity(m, p, mask + 1) == nullptr) return false;
      empty_recorded = true;
    }
    at += size;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Offsets

uint64_t round_up(uint64_t v, uint64_t alignment) { return alignment <= 1 ? v : (v + alignment - 1) / alignment * alignment; }

// Kept entities get consecutive aligned offsets in their member's output, and each member section its size.
void assign_offsets(kov_merge_table* t) {
  kov_merge_member* current = nullptr;
  uint64_t size = 0;
  for (kov_merge_entity* e = t->first; e != nullptr; e = e->next) {
    if (e->alignment == 0) continue;
    if (e->member != current) {
      if (current != nullptr) current->section->size = size;
      current = e->member;
      current->first_entity = e;
      size = 0;
    }
    e->offset = round_up(size, e->alignment);
    size = e->offset + e->length;
  }
  if (current != nullptr) current->section->size = size;
}

// Orders strings by their bytes read backwards, so that every string comes right before the strings it is the
// tail of; with one common alignment above the character size, by length modulo that alignment first.
struct tail_order {
  uint64_t common_alignment;  // 0 when the alignments differ or do not exceed the character size
  bool operator()(const kov_merge_entity* a, const kov_merge_entity* b) const {
    if (common_alignment != 0) {
      uint64_t ma = a->length % common_alignment, mb = b->length % common_alignment;
      if (ma != mb) return ma < mb;
    }
    const uint8_t* pa = bytes_of(a) + a->length;
    const uint8_t* pb = bytes_of(b) + b->length;
    for (uint64_t la = a->length, lb = b->length; la != 0 && lb != 0; --la, --lb) {
      --pa;
      --pb;
      if (*pa != *pb) return *pa < *pb;
    }
    return a->length < b->length;
  }
};

bool is_tail_of(const kov_merge_entity* x, const kov_merge_entity* e) {
  return e->alignment >= x->alignment && (e->length - x->length) % x->alignment == 0 && x->length < e->length &&
         std::memcmp(bytes_of(x), bytes_of(e) + e->length - x->length, x->length) == 0;
}

// A string that ends another one is not stored: it points into the longer one's bytes.
void share_string_tails(kov_merge_table* t) {
  std::vector<kov_merge_entity*> strings;
  uint64_t alignment = 0;
  bool one_alignment = true;
  for (kov_merge_entity* e = t->first; e != nullptr; e = e->next) {
    if (e->alignment == 0) continue;
    e->length -= t->entity_size;
    if (alignment != 0 && e->alignment != alignment) one_alignment = false;
    alignment = e->alignment;
    strings.push_back(e);
  }
  std::sort(strings.begin(), strings.end(),
            tail_order{one_alignment && alignment > t->entity_size ? alignment : 0});
  kov_merge_entity* kept = nullptr;
  for (size_t i = strings.size(); i-- > 0;) {
    kov_merge_entity* x = strings[i];
    x->length += t->entity_size;
    if (kept != nullptr && is_tail_of(x, kept)) {
      x->tail_of = kept;
      x->alignment = 0;
    } else {
      kept = x;
    }
  }
  assign_offsets(t);
  // The tails and the replaced copies leave the list; a tail takes its place inside the string it ends.
  kov_merge_entity* previous = nullptr;
  for (kov_merge_entity* e = t->first; e != nullptr;) {
    kov_merge_entity* next = e->next;
    if (e->alignment != 0) {
      previous = e;
    } else {
      if (e->length != 0) {
        e->member = e->tail_of->member;
        e->alignment = e->tail_of->alignment;
        e->offset = e->tail_of->offset + (e->tail_of->length - e->length);
      }
      if (previous != nullptr) previous->next = next;
      else t->first = next;
    }
    e = next;
  }
  t->last = previous;
  if (previous != nullptr) previous->next = nullptr;
}

bool same_group(const kov_merge_group* g, const kov_section* s) {
  constexpr kov_section_flags kind = KOV_SEC_MERGE | KOV_SEC_STRINGS;
  const kov_section* other = g->newest->section;
  return (other->flags & kind) == (s->flags & kind) && other->entry_size == s->entry_size &&
         other->alignment_power == s->alignment_power && other->output_section == s->output_section;
}

kov_merge_group* find_or_make_group(kov_file* file, kov_merge_group** first_group, kov_section* section) {
  for (kov_merge_group* g = *first_group; g != nullptr; g = g->next)
    if (g->newest != nullptr && same_group(g, section)) return g;
  auto* g = static_cast<kov_merge_group*>(kov_pool_zalloc(file, sizeof(kov_merge_group)));
  if (g == nullptr) return nullptr;
  auto* t = new (std::nothrow) kov_merge_table{};
  if (t == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  if (!kov_hash_table_init(&t->table, entity_new, sizeof(kov_merge_entity), MERGE_BUCKETS)) {
    delete t;
    return nullptr;
  }
  t->entity_size = section->entry_size;
  t->strings = (section->flags & KOV_SEC_STRINGS) != 0;
  g->table = t;
  g->next = *first_group;
  *first_group = g;
  return g;
}

// Sections that cannot be merged as they stand: their entities would not fit their size or alignment.
bool can_merge(kov_file* file, const kov_section* s) {
  if (s->size == 0 || (s->flags & KOV_SEC_EXCLUDE) != 0 || s->entry_size == 0 || s->size % s->entry_size != 0 ||
      (s->flags & KOV_SEC_RELOC) != 0 || s->alignment_power * kov_octets_per_unit(file, s) > MAX_ALIGNMENT_BITS)
    return false;
  uint64_t alignment = uint64_t{1} << s->alignment_power;
  uint64_t size = s->entry_size;
  bool power_of_two = (size & (size - 1)) == 0;
  if (size < alignment && (!power_of_two || (s->flags & KOV_SEC_STRINGS) == 0)) return false;
  if (size > alignment && size % alignment != 0) return false;
  return true;
}

void leave_merge(kov_merge_member* m) {
  if (m->owner_slot != nullptr) *m->owner_slot = nullptr;
}

// Where the merged bytes of a section go: the file, or the output section's buffer while it is being compressed
// (the output section then has no file position yet: all ones).
struct merged_writer {
  kov_file* output;
  uint8_t* buffer = nullptr;
  uint64_t at = 0;
  uint64_t end = 0;
  bool put(const uint8_t* bytes, uint64_t count) {
    if (buffer == nullptr) return kov_io_write(bytes, count, output) == static_cast<int64_t>(count);
    if (count > end - at) {
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    std::memcpy(buffer + at, bytes, count);
    at += count;
    return true;
  }
  bool pad(uint64_t count) {
    static const uint8_t zeros[4096] = {};
    for (uint64_t n; count != 0; count -= n) {
      n = count < sizeof zeros ? count : sizeof zeros;
      if (!put(zeros, n)) return false;
    }
    return true;
  }
};

}  // namespace

bool _kov_add_merge_section(kov_file* file, kov_merge_group** first_group, kov_section* section,
                            kov_merge_member** member) {
  if ((file->flags & KOV_FILE_DYNAMIC) != 0 || (section->flags & KOV_SEC_MERGE) == 0)
    kov_internal_abort(__FILE__, __LINE__, "_kov_add_merge_section");
  *member = nullptr;
  if (!can_merge(file, section)) return true;
  // A section another editor has changed is left as it stands; its size must be one its file can hold before the
  // member is sized from it.
  if (section->raw_size != 0 && section->raw_size != section->size) return true;
  if (section->compress_status == KOV_COMPRESS_STATUS_NONE && !kov_section_size_within_file(file, section, section->size))
    return false;
  uint64_t extra = (section->flags & KOV_SEC_STRINGS) != 0 ? section->entry_size : 0;
  uint64_t bytes;
  if (__builtin_add_overflow(section->size, extra + sizeof(kov_merge_member), &bytes)) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return false;
  }
  kov_merge_group* g = find_or_make_group(file, first_group, section);
  if (g == nullptr) return false;
  auto* m = static_cast<kov_merge_member*>(kov_pool_zalloc(file, bytes));
  if (m == nullptr) return false;
  m->section = section;
  m->table = g->table;
  m->contents = reinterpret_cast<uint8_t*>(m + 1);
  section->raw_size = section->size;
  uint8_t* contents = m->contents;
  if (!kov_get_full_section_contents(file, section, &contents)) return false;
  m->owner_slot = member;
  if (g->newest == nullptr) {
    m->next = m;
  } else {
    m->next = g->newest->next;
    g->newest->next = m;
  }
  g->newest = m;
  *member = m;
  return true;
}

bool kov_run_section_merge(kov_file*, kov_link_info*, kov_merge_group* first_group, kov_merge_removal_fn remove) {
  for (kov_merge_group* g = first_group; g != nullptr; g = g->next) {
    if (g->newest == nullptr) continue;
    kov_merge_member* first = g->newest->next;
    g->newest->next = nullptr;
    g->newest = first;  // from here on the members are a list from the first
    uint64_t output_alignment = 1;
    for (kov_merge_member* m = first; m != nullptr; m = m->next) {
      kov_section* s = m->section;
      if ((s->flags & KOV_SEC_EXCLUDE) != 0) {
        leave_merge(m);
        if (remove != nullptr) remove(s->owner, s);
        continue;
      }
      if (!(g->table->strings ? record_strings(m) : record_constants(m))) {
        for (kov_merge_member* n = first; n != nullptr; n = n->next) leave_merge(n);
        return false;
      }
      if (output_alignment != 0) {
        output_alignment = uint64_t{1} << s->alignment_power;
        if ((s->size / kov_octets_per_unit(s->owner, s)) % output_alignment != 0) output_alignment = 0;
      }
    }
    kov_merge_table* t = g->table;
    if (t->first == nullptr) continue;
    if (t->strings) share_string_tails(t);
    else assign_offsets(t);
    if (output_alignment != 0 && t->last != nullptr) {
      kov_section* holder = t->last->member->section;
      holder->size = round_up(holder->size, output_alignment);
    }
    // A member whose every entity is kept elsewhere disappears from the output.
    for (kov_merge_member* m = first; m != nullptr; m = m->next)
      if (m->first_entity == nullptr) m->section->flags |= KOV_SEC_EXCLUDE | KOV_SEC_KEEP;
  }
  return true;
}

bool _kov_write_merged_section(kov_file* output, kov_section* section, kov_merge_member* member) {
  if (member == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  if (member->first_entity == nullptr) return true;
  kov_section* out = section->output_section;
  merged_writer w{output};
  if (out->file_pos == -1) {
    if ((out->flags & KOV_SEC_ELF_COMPRESS) == 0 || out->contents == nullptr)
      kov_internal_abort(__FILE__, __LINE__, "_kov_write_merged_section");
    if (section->output_offset > out->size || section->size > out->size - section->output_offset) {
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    w.buffer = out->contents;
    w.at = section->output_offset;
    w.end = out->size;
  } else if (kov_io_seek(output, out->file_pos + static_cast<int64_t>(section->output_offset), SEEK_SET) != 0) {
    return false;
  }
  uint64_t written = 0;
  for (kov_merge_entity* e = member->first_entity; e != nullptr && e->member == member; e = e->next) {
    if (e->offset < written || e->offset - written >= e->alignment) kov_assertion_failed(__FILE__, __LINE__);
    if (e->offset > written && !w.pad(e->offset - written)) return false;
    if (!w.put(bytes_of(e), e->length)) return false;
    written = e->offset + e->length;
  }
  return written >= section->size || w.pad(section->size - written);
}

uint64_t _kov_merged_section_offset(kov_file*, kov_section** section, kov_merge_member* member, uint64_t offset) {
  if (member == nullptr) return offset;
  kov_section* s = member->section;
  if (offset >= s->raw_size) {
    if (offset > s->raw_size)
      kov_report_error("%pB: access beyond end of merged section (%lld)", s->owner, static_cast<long long>(offset));
    return member->first_entity != nullptr ? s->size : 0;
  }
  kov_merge_table* t = member->table;
  uint32_t size = t->entity_size;
  const uint8_t* contents = member->contents;
  uint64_t start = offset - offset % size;
  if (t->strings)
    while (start >= size && !is_zero_char(contents + start - size, size)) start -= size;
  kov_merge_entity* e = lookup(t, contents + start, 0, false);
  if (e == nullptr) {
    // Only zero padding behind a terminator has no entity of its own: it maps onto a terminator.
    if (!t->strings || !is_zero_char(contents + offset - offset % size, size) || t->first == nullptr)
      kov_internal_abort(__FILE__, __LINE__, "_kov_merged_section_offset");
    e = t->first;
    *section = e->member->section;
    return e->offset + e->length - size + offset % size;
  }
  *section = e->member->section;
  return e->offset + (offset - start);
}

void kov_release_merge_groups(kov_merge_group* first_group) {
  for (kov_merge_group* g = first_group; g != nullptr; g = g->next) {
    if (g->table == nullptr) continue;
    kov_hash_table_release(&g->table->table);
    delete g->table;
    g->table = nullptr;
  }
}
