// The library's chained string hash table (sections, link symbols, strings) and the string table for writers.
#include "kov/kov.h"

#include "support/objpool.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t hash_primes[] = {31,       61,       127,       251,       509,       1021,      2039,
                                    4093,     8191,     16381,     32749,     65521,     131071,    262139,
                                    524287,   1048573,  2097143,   4194301,   8388593,   16777213,  33554393,
                                    67108859, 134217689, 268435399, 536870909, 1073741789, 2147483647, 4294967291u};

constexpr uint32_t MAX_BUCKETS = 0x20000000;

uint32_t default_bucket_count = 4051;

// The smallest table prime above n, or 0 when there is none.
uint32_t prime_above(uint64_t n) {
  for (uint32_t p : hash_primes)
    if (p > n) return p;
  return 0;
}

}  // namespace

uint32_t kov_hash_default_size() { return default_bucket_count; }

bool kov_hash_table_init(kov_hash_table* table, kov_hash_constructor_fn constructor, uint32_t entry_size,
                         uint32_t buckets) {
  table->pool = nullptr;
  if (buckets >= MAX_BUCKETS) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  table->pool = object_pool_create();
  if (table->pool == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  uint32_t bytes = buckets == 0 ? 8 : buckets * static_cast<uint32_t>(sizeof(kov_hash_entry*));
  table->buckets = static_cast<kov_hash_entry**>(object_pool_alloc(table->pool, bytes));
  if (table->buckets == nullptr) {
    object_pool_free(table->pool);
    table->pool = nullptr;
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  std::memset(table->buckets, 0, bytes);
  table->frozen = 0;
  table->size = buckets;
  table->count = 0;
  table->entry_size = entry_size;
  table->constructor = constructor;
  return true;
}

bool kov_hash_table_setup(kov_hash_table* table, kov_hash_constructor_fn constructor, uint32_t entry_size) {
  return kov_hash_table_init(table, constructor, entry_size, default_bucket_count);
}

void kov_hash_table_release(kov_hash_table* table) {
  if (table->pool != nullptr) object_pool_free(table->pool);
  table->pool = nullptr;
  table->buckets = nullptr;
  table->size = 0;
  table->count = 0;
}

uint32_t kov_hash_string(const char* key, size_t* length) {
  uint32_t h = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
  size_t n = 0;
  for (; p[n] != '\0'; ++n) {
    uint32_t c = p[n];
    h += c + (c << 17);
    h ^= h >> 2;
  }
  uint32_t len = static_cast<uint32_t>(n);
  h += len + (len << 17);
  h ^= h >> 2;
  if (length != nullptr) *length = n;
  return h;
}

void* kov_hash_pool_alloc(kov_hash_table* table, uint64_t size) {
  if (size > 0x7fffffff) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  void* block = object_pool_alloc(table->pool, static_cast<uint32_t>((size + 7) & ~uint64_t{7}));
  if (block == nullptr && size != 0) kov_set_error(KOV_ERR_NO_MEMORY);
  return block;
}

kov_hash_entry* kov_hash_new_entry(kov_hash_entry* entry, kov_hash_table* table, const char*) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_hash_entry)));
  return entry;
}

namespace {

// Moves every chain into a larger bucket array; runs of one hash value keep their order, so entries of one key
// stay adjacent and in creation order.
void grow(kov_hash_table* table) {
  uint32_t new_size = prime_above(table->size);
  if (new_size == 0 || new_size >= MAX_BUCKETS) {
    table->frozen = 1;
    return;
  }
  auto** buckets = static_cast<kov_hash_entry**>(object_pool_alloc(table->pool, new_size * sizeof(kov_hash_entry*)));
  if (buckets == nullptr) {
    table->frozen = 1;
    return;
  }
  std::memset(buckets, 0, new_size * sizeof(kov_hash_entry*));
  for (uint32_t i = 0; i < table->size; ++i) {
    kov_hash_entry* p = table->buckets[i];
    while (p != nullptr) {
      kov_hash_entry* run_end = p;
      while (run_end->next != nullptr && run_end->next->hash == p->hash) run_end = run_end->next;
      kov_hash_entry* rest = run_end->next;
      uint32_t index = p->hash % new_size;
      run_end->next = buckets[index];
      buckets[index] = p;
      p = rest;
    }
  }
  table->buckets = buckets;
  table->size = new_size;
}

}  // namespace

kov_hash_entry* kov_hash_link_new_entry(kov_hash_table* table, const char* key, uint32_t hash) {
  kov_hash_entry* entry = table->constructor(nullptr, table, key);
  if (entry == nullptr) return nullptr;
  entry->key = key;
  entry->hash = hash;
  uint32_t index = hash % table->size;
  entry->next = table->buckets[index];
  table->buckets[index] = entry;
  ++table->count;
  if (!table->frozen && table->count > static_cast<uint64_t>(table->size) * 3 / 4) grow(table);
  return entry;
}

kov_hash_entry* kov_hash_find(kov_hash_table* table, const char* key, bool create, bool copy) {
  if (key == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return nullptr;
  }
  size_t length = 0;
  uint32_t hash = kov_hash_string(key, &length);
  for (kov_hash_entry* e = table->buckets[hash % table->size]; e != nullptr; e = e->next)
    if (e->hash == hash && std::strcmp(e->key, key) == 0) return e;
  if (!create) return nullptr;
  if (copy) {
    char* stored = static_cast<char*>(kov_hash_pool_alloc(table, length + 1));
    if (stored == nullptr) return nullptr;
    std::memcpy(stored, key, length + 1);
    key = stored;
  }
  return kov_hash_link_new_entry(table, key, hash);
}

void kov_hash_rename(kov_hash_table* table, const char* new_key, kov_hash_entry* entry) {
  kov_hash_entry** link = &table->buckets[entry->hash % table->size];
  while (*link != nullptr && *link != entry) link = &(*link)->next;
  if (*link == nullptr) kov_internal_abort(__FILE__, __LINE__, "kov_hash_rename");
  *link = entry->next;
  if (new_key == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    new_key = "";
  }
  entry->key = new_key;
  entry->hash = kov_hash_string(new_key, nullptr);
  uint32_t index = entry->hash % table->size;
  entry->next = table->buckets[index];
  table->buckets[index] = entry;
}

void kov_hash_replace(kov_hash_table* table, kov_hash_entry* old_entry, kov_hash_entry* new_entry) {
  kov_hash_entry** link = &table->buckets[old_entry->hash % table->size];
  while (*link != nullptr && *link != old_entry) link = &(*link)->next;
  if (*link == nullptr) kov_internal_abort(__FILE__, __LINE__, "kov_hash_replace");
  *link = new_entry;
}

// Buckets ahead of a walk whose first entries are asked for before the walk reaches them: the entries of a large
// table lie all over the memory it took, and each would otherwise wait for its load at its turn.
constexpr uint32_t WALK_PREFETCH_AHEAD = 16;

void kov_hash_walk(kov_hash_table* table, bool (*function)(kov_hash_entry*, void*), void* argument) {
  table->frozen = 1;
  for (uint32_t i = 0; i < table->size; ++i) {
    if (i + WALK_PREFETCH_AHEAD < table->size) {
      if (const kov_hash_entry* ahead = table->buckets[i + WALK_PREFETCH_AHEAD]; ahead != nullptr)
        __builtin_prefetch(ahead);
    }
    for (kov_hash_entry* e = table->buckets[i]; e != nullptr; e = e->next) {
      if (!function(e, argument)) {
        table->frozen = 0;
        return;
      }
    }
  }
  table->frozen = 0;
}

uint32_t kov_hash_choose_default_size(uint64_t requested) {
  if (requested > 0x4000000) requested = 0x4000000;
  else if (requested != 0) --requested;
  uint32_t p = prime_above(requested);
  if (p == 0) kov_assertion_failed(__FILE__, __LINE__);
  default_bucket_count = p;
  return p;
}

// ---------------------------------------------------------------------------------------------------------------
// String table

namespace {

kov_hash_entry* strtab_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* key) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_strtab_entry)));
  if (entry == nullptr) return nullptr;
  entry = kov_hash_new_entry(entry, table, key);
  auto* s = reinterpret_cast<kov_strtab_entry*>(entry);
  s->offset = -1;
  s->next_in_order = nullptr;
  return entry;
}

}  // namespace

kov_strtab* kov_strtab_create() {
  auto* table = static_cast<kov_strtab*>(kov_heap_zalloc(sizeof(kov_strtab)));
  if (table == nullptr) return nullptr;
  if (!kov_hash_table_setup(&table->table, strtab_entry_new, sizeof(kov_strtab_entry))) {
    std::free(table);
    return nullptr;
  }
  return table;
}

kov_strtab* kov_strtab_new_prefixed(bool four_byte_prefix) {
  kov_strtab* table = kov_strtab_create();
  if (table != nullptr) table->prefix_width = four_byte_prefix ? 4 : 2;
  return table;
}

void kov_strtab_free(kov_strtab* table) {
  if (table == nullptr) return;
  kov_hash_table_release(&table->table);
  std::free(table);
}

int64_t kov_strtab_add(kov_strtab* table, const char* text, bool share, bool copy) {
  kov_strtab_entry* entry;
  if (share) {
    entry = reinterpret_cast<kov_strtab_entry*>(kov_hash_find(&table->table, text, true, copy));
    if (entry == nullptr) return -1;
    if (entry->offset != -1) return entry->offset;
  } else {
    entry = static_cast<kov_strtab_entry*>(kov_hash_pool_alloc(&table->table, sizeof(kov_strtab_entry)));
    if (entry == nullptr) return -1;
    entry->root.next = nullptr;
    entry->root.hash = 0;
    entry->next_in_order = nullptr;
    if (copy) {
      size_t length = std::strlen(text);
      char* stored = static_cast<char*>(kov_hash_pool_alloc(&table->table, length + 1));
      if (stored == nullptr) return -1;
      std::memcpy(stored, text, length + 1);
      text = stored;
    }
    entry->root.key = text;
  }
  entry->offset = static_cast<int64_t>(table->size + table->prefix_width);
  table->size = static_cast<uint64_t>(entry->offset) + std::strlen(entry->root.key) + 1;
  if (table->first == nullptr) table->first = entry;
  else table->last->next_in_order = entry;
  table->last = entry;
  return entry->offset;
}

uint64_t kov_strtab_size(const kov_strtab* table) { return table->size; }

bool kov_strtab_emit(kov_file* file, kov_strtab* table) {
  for (kov_strtab_entry* e = table->first; e != nullptr; e = e->next_in_order) {
    size_t length = std::strlen(e->root.key) + 1;
    uint8_t prefix[4];
    if (table->prefix_width == 4) {
      file->target->store_data_32(length, prefix);
      if (kov_io_write(prefix, 4, file) != 4) return false;
    } else if (table->prefix_width == 2) {
      file->target->store_data_16(length, prefix);
      if (kov_io_write(prefix, 2, file) != 2) return false;
    }
    if (kov_io_write(e->root.key, length, file) != static_cast<int64_t>(length)) return false;
  }
  return true;
}
