// As-needed shared libraries: a snapshot of the link table undone when nothing of the library was used; and the
// rings of weak definitions of a shared library around their strong aliases.
#include "kov/elflink.h"

#include "support/objpool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// Holds what is needed to put the link table back as it was before an as-needed library was
// loaded. It is taken before the library's symbols are added and ended by one call: restore if the
// library turned out unused, drop if it was used. Both calls free it even when they fail, so it
// must not be touched afterwards. The images have no headers or lengths, so restoring relies on
// meeting the entries in the same order as taking did.
struct elf_as_needed_snapshot {
  uint8_t* buffer;  // the bucket array's copy, then the entry images
  uint64_t entry_bytes;
  kov_hash_entry** buckets;
  uint32_t bucket_count;
  uint32_t entry_count;
  uint64_t dynamic_symbol_count;
  kov_link_symbol_entry* undefined_head;
  kov_link_symbol_entry* undefined_tail;
  void* mark;
  elf_strtab_saved_state* strings;
  const elf_backend_hooks* hooks;
};

namespace {

// Visits every entry of the table in bucket and chain order, with the entry a warning wraps and the common record
// of a common entry: the order in which images are taken and put back.
template <typename Visit>
void for_each_image(kov_hash_table* table, Visit visit) {
  // The visitor gets just the entries on the chains; it has to follow a warning to its target, and
  // a common to its record, by itself. The next link is read after the visit, so the visitor must
  // leave the entry in place.
  for (uint32_t b = 0; b < table->size; ++b)
    for (kov_hash_entry* p = table->buckets[b]; p != nullptr; p = p->next) visit(reinterpret_cast<kov_link_symbol_entry*>(p));
}

bool notice(const elf_backend_hooks* hooks, kov_file* library, kov_link_info* info, int action) {
  auto hook = hooks->note_as_needed_library != nullptr ? hooks->note_as_needed_library : elf_notice_as_needed_default;
  return hook(library, info, action);
}

}  // namespace

// Measures the images, allocates, sets the pool mark, then copies the table. Null means failure,
// with whatever the snapshot held already freed.
elf_as_needed_snapshot* elf_take_as_needed_snapshot(elf_link_table* table, const elf_backend_hooks* hooks,
                                                    kov_file* library, kov_link_info* info) {
  kov_hash_table* hash = &table->base.table;
  const uint64_t entry_size = hash->entry_size;
  uint64_t images = 0;
  // This sizing pass must count exactly what the copying pass below writes, or the buffer
  // overflows. With 100-byte entries, a warning around a common takes 200 bytes plus one
  // kov_link_common_info.
  for_each_image(hash, [&](kov_link_symbol_entry* e) {
    images += entry_size;
    if (e->state == LINK_SYM_WARNING && e->u.indirect.target != nullptr) {
      images += entry_size;
      e = e->u.indirect.target;
    }
    if (e->state == LINK_SYM_COMMON) images += sizeof(kov_link_common_info);
  });
  uint64_t bucket_bytes = uint64_t{hash->size} * sizeof(kov_hash_entry*);

  // Zeroed memory lets the free function run at any point below, since pointers not yet set are
  // null.
  auto* s = static_cast<elf_as_needed_snapshot*>(kov_heap_zalloc(sizeof(elf_as_needed_snapshot)));
  if (s == nullptr) return nullptr;
  s->buffer = static_cast<uint8_t*>(kov_heap_alloc(bucket_bytes + images));
  // A one-byte allocation that serves as a position in the pool: what is allocated after it
  // belongs to the library's load and can be released together.
  s->mark = s->buffer != nullptr ? kov_hash_pool_alloc(hash, 1) : nullptr;
  s->hooks = hooks;
  if (s->mark == nullptr || !notice(hooks, library, info, ELF_AS_NEEDED_ADDING)) {
    elf_free_as_needed_snapshot(s);
    return nullptr;
  }
  std::memcpy(s->buffer, hash->buckets, bucket_bytes);
  s->entry_bytes = images;
  s->buckets = hash->buckets;
  s->bucket_count = hash->size;
  s->entry_count = hash->count;
  s->dynamic_symbol_count = table->dynamic_symbol_count;
  s->undefined_head = table->base.undefined_head;
  s->undefined_tail = table->base.undefined_tail;
  if (table->dynamic_strings != nullptr) {
    // The dynamic string table keeps its own saved state, as its contents are not part of the
    // entry images.
    s->strings = elf_strtab_snapshot(table->dynamic_strings);
    if (s->strings == nullptr) {
      elf_free_as_needed_snapshot(s);
      return nullptr;
    }
  }
  uint8_t* at = s->buffer + bucket_bytes;
  for_each_image(hash, [&](kov_link_symbol_entry* e) {
    std::memcpy(at, e, entry_size);
    at += entry_size;
    if (e->state == LINK_SYM_WARNING && e->u.indirect.target != nullptr) {
      e = e->u.indirect.target;
      std::memcpy(at, e, entry_size);
      at += entry_size;
    }
    if (e->state == LINK_SYM_COMMON) {
      std::memcpy(at, e->u.common.info, sizeof(kov_link_common_info));
      at += sizeof(kov_link_common_info);
    }
  });
  return s;
}

// Rewinds the table in place, so entries that existed before the library keep their addresses and
// pointers to them stay valid. The notice comes after the table is back, and the pool is released
// last, once nothing in the table leads to the new entries.
bool elf_restore_as_needed_snapshot(elf_link_table* table, elf_as_needed_snapshot* s, kov_file* library,
                                    uint64_t global_count, kov_link_info* info) {
  kov_hash_table* hash = &table->base.table;
  const uint64_t entry_size = hash->entry_size;
  elf_file_data* d = elf_data(library);
  // These slots may point at entries that the pool release at the end destroys, so they are
  // cleared first.
  if (d->symbol_entries != nullptr && global_count != 0)
    std::memset(d->symbol_entries, 0, global_count * sizeof(elf_link_entry*));
  // The table may have grown while the library was loaded, so the old array, its size and its
  // count return together before the old bucket heads are copied in.
  hash->buckets = s->buckets;
  hash->size = s->bucket_count;
  hash->count = s->entry_count;
  uint64_t bucket_bytes = uint64_t{hash->size} * sizeof(kov_hash_entry*);
  std::memcpy(hash->buckets, s->buffer, bucket_bytes);
  table->base.undefined_head = s->undefined_head;
  table->base.undefined_tail = s->undefined_tail;
  table->dynamic_symbol_count = s->dynamic_symbol_count;
  if (table->dynamic_strings != nullptr) elf_strtab_rollback(table->dynamic_strings, s->strings);

  // The chains are the old ones again: each entry's image (its next link included) is put back as it is reached.
  const uint8_t* at = s->buffer + bucket_bytes;
  for (uint32_t b = 0; b < hash->size; ++b) {
    for (kov_hash_entry* p = hash->buckets[b]; p != nullptr; p = p->next) {
      auto* e = reinterpret_cast<kov_link_symbol_entry*>(p);
      // Other inputs' dynamic references to the entry stand whatever the library did.
      kov_link_symbol_entry* flagged = e->state == LINK_SYM_WARNING && e->u.indirect.target != nullptr
                                           ? e->u.indirect.target
                                           : e;
      // Has to be read before the image overwrites the entry, and from the wrapped entry if there
      // is a warning, as the flag is kept there.
      unsigned referenced_dynamic = flagged->referenced_dynamic;
      std::memcpy(static_cast<void*>(e), at, entry_size);
      at += entry_size;
      kov_link_symbol_entry* last = e;
      // Tests the restored state, not the one the library left behind, because the images that
      // follow in the buffer were laid out by the old state.
      if (e->state == LINK_SYM_WARNING && e->u.indirect.target != nullptr) {
        last = e->u.indirect.target;
        std::memcpy(static_cast<void*>(last), at, entry_size);
        at += entry_size;
      }
      if (last->state == LINK_SYM_COMMON) {
        // The image brought back the pointer to the common record; the record's contents may have
        // changed since and are copied separately.
        std::memcpy(last->u.common.info, at, sizeof(kov_link_common_info));
        at += sizeof(kov_link_common_info);
      }
      last->referenced_dynamic = referenced_dynamic;
    }
  }
  if (!notice(s->hooks, library, info, ELF_AS_NEEDED_UNUSED)) {
    elf_free_as_needed_snapshot(s);
    return false;
  }
  // The mark is taken out first because the snapshot that holds it is freed before the pool is cut
  // back.
  void* mark = s->mark;
  s->mark = nullptr;
  elf_free_as_needed_snapshot(s);
  // Every entry, name and version string made for the library since the mark goes with it.
  object_pool_free_after(hash->pool, mark);
  return true;
}

// Keeps everything the library added: the table is left alone and the pool mark stays as an unused
// byte. The snapshot is freed whether or not the notice succeeds.
bool elf_drop_as_needed_snapshot(elf_as_needed_snapshot* s, kov_file* library, kov_link_info* info) {
  bool ok = notice(s->hooks, library, info, ELF_AS_NEEDED_USED);
  elf_free_as_needed_snapshot(s);
  return ok;
}

// Accepts null and half-built snapshots. The mark is not freed here, as it belongs to the hash
// table's pool, and neither is the bucket array, which is the table's own.
void elf_free_as_needed_snapshot(elf_as_needed_snapshot* s) {
  if (s == nullptr) return;
  std::free(s->strings);
  std::free(s->buffer);
  std::free(s);
}

// -------------------------------------------------------------------------------------------------------------
// Weak aliases

int elf_compare_alias_candidates(const elf_link_entry* a, const elf_link_entry* b) {
  uint64_t va = a->base.u.defined.value, vb = b->base.u.defined.value;
  // The bisection in elf_link_weak_aliases compares values by the same signed difference; the two
  // must stay alike, or it would search in an order the list does not have.
  if (va != vb) return static_cast<int64_t>(va - vb) < 0 ? -1 : 1;
  uint32_t ia = a->base.u.defined.section->id, ib = b->base.u.defined.section->id;
  if (ia != ib) return ia < ib ? -1 : 1;
  if (a->size != b->size) return static_cast<int64_t>(a->size - b->size) < 0 ? -1 : 1;
  if (a->type != b->type) return static_cast<int>(a->type) - static_cast<int>(b->type);
  // Names that differ only in leading underscores: the one with the underscore sorts first.
  const unsigned char* n = reinterpret_cast<const unsigned char*>(elf_entry_name(a));
  const unsigned char* m = reinterpret_cast<const unsigned char*>(elf_entry_name(b));
  for (; *n != 0 && *n == *m; ++n, ++m) {
  }
  if (*n == *m) return 0;
  // Applies at the first character that differs, so _environ sorts before environ. With size and
  // type equal, the walk from the end of the run then meets environ first and prefers it as the
  // strong name.
  if (*n == '_') return -1;
  if (*m == '_') return 1;
  return static_cast<int>(*n) - static_cast<int>(*m);
}

// Ties each weak data definition of the library to a strong one at the same section and value, and
// keeps both in or out of the dynamic symbol table. On entry, pending is a chain through the alias
// fields; afterwards those fields form rings. A weak entry without a strong partner ends with a
// null alias.
bool elf_link_weak_aliases(kov_link_info* info, kov_file* library, elf_link_entry* pending, uint64_t global_count) {
  elf_file_data* d = elf_data(library);
  std::vector<elf_link_entry*> sorted;
  try {
    for (uint64_t i = 0; i < global_count; ++i) {
      elf_link_entry* e = d->symbol_entries[i];
      // Strong candidates are defined, non-function symbols; weak definitions have another state
      // and stay out.
      if (e == nullptr || e->base.state != LINK_SYM_DEFINED || e->base.u.defined.section == nullptr) continue;
      if (elf_file_type_is_function(library, e->type)) continue;
      sorted.push_back(e);
    }
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const elf_link_entry* a, const elf_link_entry* b) { return elf_compare_alias_candidates(a, b) < 0; });

  // The pending chain runs through the alias links that the rings are made of: take it apart first.
  std::vector<elf_link_entry*> weaks;
  try {
    // The size test ends the walk even if the chain should loop back on itself.
    for (elf_link_entry* weak = pending; weak != nullptr && weaks.size() <= global_count;) {
      elf_link_entry* next = weak->alias;
      weak->alias = nullptr;
      weaks.push_back(weak);
      weak = next;
    }
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  for (elf_link_entry* current : weaks) {
    // An entry skipped here has already had its alias cleared, so no remnant of the pending chain
    // stays in it.
    if (!elf_entry_is_defined(current) || current->base.u.defined.section == nullptr) continue;

    auto same_place = [&](const elf_link_entry* e) {
      return e->base.u.defined.section == current->base.u.defined.section &&
             e->base.u.defined.value == current->base.u.defined.value;
    };
    // Bisection by value, then by section id.
    size_t lo = 0, hi = sorted.size(), hit = SIZE_MAX;
    // With values 0x10, 0x20, 0x20, 0x30 and 0x20 wanted in the same section, the first mid is 2
    // and hits at once. A hit may fall anywhere in a run of equal places, so the run's end is
    // looked for afterwards.
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      const elf_link_entry* m = sorted[mid];
      int64_t diff = static_cast<int64_t>(current->base.u.defined.value - m->base.u.defined.value);
      if (diff == 0) {
        uint32_t a = current->base.u.defined.section->id, b = m->base.u.defined.section->id;
        if (a == b) {
          hit = mid;
          break;
        }
        diff = a < b ? -1 : 1;
      }
      if (diff < 0) hi = mid;
      else lo = mid + 1;
    }
    if (hit == SIZE_MAX) continue;
    size_t end = hit;
    while (end + 1 < sorted.size() && same_place(sorted[end + 1])) ++end;
    // The run is ordered by size: walking back from its end meets the largest first.
    elf_link_entry* strong = nullptr;
    // Everything before lo sorts below the wanted place, so the walk need not go further down. If
    // the entries at 0x20 have sizes 4 and 8, the one of size 8 is met first and becomes the
    // strong alias.
    for (size_t k = end + 1; k-- > lo;) {
      if (!same_place(sorted[k])) break;
      // An entry must not become its own strong alias.
      if (sorted[k] != current) {
        strong = sorted[k];
        break;
      }
    }
    if (strong == nullptr) continue;

    current->alias = strong;
    current->weak_alias = 1;
    // The first weak entry makes a ring of two. A second one, w2, is put after w1, giving strong,
    // w1, w2 and back to strong.
    if (strong->alias == nullptr) {
      strong->alias = current;
    } else {
      // The weak entry joins the ring just before the strong one.
      elf_link_entry* member = strong->alias;
      // The step limit bounds the walk if the links do not lead back to the strong entry.
      for (unsigned steps = 0; member->alias != strong && member->alias != nullptr && steps < (1u << 24); ++steps)
        member = member->alias;
      member->alias = current;
    }
    // An index of -1 means the symbol is not dynamic. Whichever of the two is already dynamic
    // brings in the other, so the dynamic table never has just one name of the pair.
    if (current->dynamic_index != -1 && strong->dynamic_index == -1 && !elf_link_make_symbol_dynamic(info, strong))
      return false;
    if (strong->dynamic_index != -1 && current->dynamic_index == -1 && !elf_link_make_symbol_dynamic(info, current))
      return false;
  }
  return true;
}
