// The ELF string table builder: string numbers with reference counts, snapshots, tail sharing and writing.
#include "kov/elf-write.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t INITIAL_CAPACITY = 64;

kov_hash_entry* new_entry(kov_hash_entry* entry, kov_hash_table* table, const char* key) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(elf_strtab_entry)));
  if (entry == nullptr) return nullptr;
  entry = kov_hash_new_entry(entry, table, key);
  if (entry == nullptr) return nullptr;
  auto* e = reinterpret_cast<elf_strtab_entry*>(entry);
  e->length = 0;
  e->ref_count = 0;
  e->position.number = ~uint64_t{0};
  return entry;
}

bool is_open(const elf_strtab* table) { return table->final_size == 0; }

void check(bool condition, int line) {
  if (!condition) kov_assertion_failed(__FILE__, line);
}

elf_strtab_entry* entry_of(elf_strtab* table, uint64_t number) { return table->entries[number]; }

// Orders strings by their reversed text, so that a string sorts directly before the longer strings it ends.
int compare_reversed(const void* a, const void* b) {
  const elf_strtab_entry* x = *static_cast<elf_strtab_entry* const*>(a);
  const elf_strtab_entry* y = *static_cast<elf_strtab_entry* const*>(b);
  const auto* s = reinterpret_cast<const unsigned char*>(x->root.key) + x->length;
  const auto* t = reinterpret_cast<const unsigned char*>(y->root.key) + y->length;
  int32_t n = x->length < y->length ? x->length : y->length;
  for (int32_t i = 0; i < n; i++) {
    int d = static_cast<int>(*--s) - static_cast<int>(*--t);
    if (d != 0) return d;
  }
  return x->length - y->length;
}

// A string's last eight bytes, last first, as one number: numbers order as compare_reversed orders the strings
// they start (a shorter string's missing bytes count 0, below every byte a string holds).
uint64_t reversed_tail(const elf_strtab_entry* e) {
  const auto* end = reinterpret_cast<const unsigned char*>(e->root.key) + e->length;
  uint64_t tail = 0;
  for (int32_t i = 0; i < 8; i++) tail = tail << 8 | (i < e->length ? end[-1 - i] : 0);
  return tail;
}

struct tail_key {
  uint64_t tail;
  elf_strtab_entry* entry;
};

// The order of compare_reversed: strings are distinct, so it is total and any sort gives the same result. Most
// pairs differ in their last eight bytes and are told apart by the numbers alone.
void sort_reversed(elf_strtab_entry** entries, uint64_t n) {
  auto* keys = static_cast<tail_key*>(kov_heap_alloc(n * sizeof(tail_key)));
  if (keys == nullptr) {
    std::qsort(entries, n, sizeof(elf_strtab_entry*), compare_reversed);
    return;
  }
  for (uint64_t i = 0; i < n; i++) keys[i] = {reversed_tail(entries[i]), entries[i]};
  std::sort(keys, keys + n, [](const tail_key& a, const tail_key& b) {
    if (a.tail != b.tail) return a.tail < b.tail;
    return compare_reversed(&a.entry, &b.entry) < 0;
  });
  for (uint64_t i = 0; i < n; i++) entries[i] = keys[i].entry;
  std::free(keys);
}

// Walks the reversed order from its end: each string that is the end of the current holder becomes its tail.
void share_tails(elf_strtab_entry** sorted, uint64_t n) {
  elf_strtab_entry* holder = sorted[n - 1];
  holder->length++;
  for (uint64_t i = n - 1; i-- > 0;) {
    elf_strtab_entry* e = sorted[i];
    e->length++;
    int32_t bare = e->length - 1;
    int32_t holder_bare = holder->length - 1;
    if (e->length < holder->length &&
        std::memcmp(e->root.key, holder->root.key + (holder_bare - bare), static_cast<size_t>(bare)) == 0) {
      e->position.holder = holder;
      e->length = -e->length;
    } else {
      holder = e;
    }
  }
}

}  // namespace

elf_strtab* elf_strtab_create() {
  auto* table = static_cast<elf_strtab*>(kov_heap_zalloc(sizeof(elf_strtab)));
  if (table == nullptr) return nullptr;
  if (!kov_hash_table_setup(&table->strings, new_entry, sizeof(elf_strtab_entry))) {
    std::free(table);
    return nullptr;
  }
  table->entries = static_cast<elf_strtab_entry**>(kov_heap_zalloc(INITIAL_CAPACITY * sizeof(elf_strtab_entry*)));
  if (table->entries == nullptr) {
    kov_hash_table_release(&table->strings);
    std::free(table);
    return nullptr;
  }
  table->count = 1;
  table->capacity = INITIAL_CAPACITY;
  return table;
}

uint64_t elf_strtab_add_string(elf_strtab* table, const char* string, bool copy) {
  if (*string == '\0') return 0;
  check(is_open(table), __LINE__);
  auto* e = reinterpret_cast<elf_strtab_entry*>(kov_hash_find(&table->strings, string, true, copy));
  if (e == nullptr) return ELF_STRTAB_FAILED;
  e->ref_count++;
  if (e->length != 0) return e->position.number;
  size_t length = std::strlen(string) + 1;
  e->length = length > INT32_MAX ? -1 : static_cast<int32_t>(length);
  check(e->length > 0, __LINE__);
  if (table->count == table->capacity) {
    uint64_t capacity = table->capacity * 2;
    auto* grown =
        static_cast<elf_strtab_entry**>(kov_heap_realloc_or_free(table->entries, capacity * sizeof(elf_strtab_entry*)));
    table->entries = grown;
    if (grown == nullptr) return ELF_STRTAB_FAILED;
    table->capacity = capacity;
  }
  e->position.number = table->count;
  table->entries[table->count] = e;
  return table->count++;
}

void elf_strtab_ref(elf_strtab* table, uint64_t number) {
  if (number == 0 || number == ELF_STRTAB_FAILED) return;
  check(is_open(table) && number < table->count, __LINE__);
  if (number < table->count) entry_of(table, number)->ref_count++;
}

void elf_strtab_unref(elf_strtab* table, uint64_t number) {
  if (number == 0 || number == ELF_STRTAB_FAILED) return;
  check(is_open(table) && number < table->count, __LINE__);
  if (number >= table->count) return;
  elf_strtab_entry* e = entry_of(table, number);
  check(e->ref_count != 0, __LINE__);
  if (e->ref_count != 0) e->ref_count--;
}

uint32_t elf_strtab_ref_count(elf_strtab* table, uint64_t number) { return entry_of(table, number)->ref_count; }

void elf_strtab_clear_refs(elf_strtab* table) {
  for (uint64_t i = 1; i < table->count; i++) entry_of(table, i)->ref_count = 0;
}

elf_strtab_saved_state* elf_strtab_snapshot(elf_strtab* table) {
  uint64_t n = table->count;
  auto* saved = static_cast<elf_strtab_saved_state*>(
      kov_heap_alloc(sizeof(elf_strtab_saved_state) + n * sizeof(uint32_t)));
  if (saved == nullptr) return nullptr;
  saved->count = n;
  for (uint64_t i = 1; i < n; i++) saved->ref_counts[i - 1] = entry_of(table, i)->ref_count;
  return saved;
}

void elf_strtab_rollback(elf_strtab* table, const elf_strtab_saved_state* saved) {
  check(is_open(table), __LINE__);
  uint64_t old_count = table->count;
  uint64_t new_count = 1;
  if (saved != nullptr) {
    check(old_count >= saved->count, __LINE__);
    new_count = saved->count < old_count ? saved->count : old_count;
    for (uint64_t i = 1; i < new_count; i++) entry_of(table, i)->ref_count = saved->ref_counts[i - 1];
  }
  table->count = new_count;
  // Dropped strings stay in the hash table; adding one again gives it a new number at the end.
  for (uint64_t i = new_count; i < old_count; i++) {
    entry_of(table, i)->length = 0;
    entry_of(table, i)->ref_count = 0;
  }
}

void elf_strtab_finalize(elf_strtab* table) {
  auto* sorted = static_cast<elf_strtab_entry**>(kov_heap_alloc(table->count * sizeof(elf_strtab_entry*)));
  uint64_t n = 0;
  for (uint64_t i = 1; i < table->count; i++) {
    elf_strtab_entry* e = entry_of(table, i);
    if (e->ref_count == 0) {
      e->length = 0;
      continue;
    }
    // Without room to sort, every referenced string is stored whole.
    if (sorted == nullptr) continue;
    e->length--;
    sorted[n++] = e;
  }
  if (sorted != nullptr) {
    if (n != 0) {
      sort_reversed(sorted, n);
      share_tails(sorted, n);
    }
    std::free(sorted);
  }
  uint64_t offset = 1;
  for (uint64_t i = 1; i < table->count; i++) {
    elf_strtab_entry* e = entry_of(table, i);
    if (e->ref_count == 0 || e->length <= 0) continue;
    e->position.offset = offset;
    offset += static_cast<uint64_t>(e->length);
  }
  table->final_size = offset;
  // Holders have their offsets now, and a tail never points to another tail.
  for (uint64_t i = 1; i < table->count; i++) {
    elf_strtab_entry* e = entry_of(table, i);
    if (e->ref_count == 0 || e->length >= 0) continue;
    const elf_strtab_entry* h = e->position.holder;
    e->position.offset = h->position.offset + static_cast<uint64_t>(h->length) - static_cast<uint64_t>(-e->length);
  }
}

uint64_t elf_strtab_length(const elf_strtab* table) { return table->final_size != 0 ? table->final_size : table->count; }

uint64_t elf_strtab_count(const elf_strtab* table) { return table->count; }

uint64_t elf_strtab_offset_of(elf_strtab* table, uint64_t number) {
  if (number == 0) return 0;
  check(number < table->count && !is_open(table), __LINE__);
  if (number >= table->count) return 0;
  elf_strtab_entry* e = entry_of(table, number);
  check(e->ref_count != 0, __LINE__);
  if (e->ref_count != 0) e->ref_count--;
  return e->position.offset;
}

const char* elf_strtab_string_at(elf_strtab* table, uint64_t number, uint64_t* offset) {
  if (number == 0) return nullptr;
  check(number < table->count && !is_open(table), __LINE__);
  if (number >= table->count) return nullptr;
  elf_strtab_entry* e = entry_of(table, number);
  if (e->ref_count == 0) return nullptr;
  if (offset != nullptr) *offset = e->position.offset;
  return e->root.key;
}

bool elf_strtab_write(kov_file* file, elf_strtab* table) {
  if (kov_io_write("", 1, file) != 1) return false;
  uint64_t written = 1;
  for (uint64_t i = 1; i < table->count; i++) {
    elf_strtab_entry* e = entry_of(table, i);
    check(e->ref_count == 0, __LINE__);
    if (e->length <= 0) continue;
    uint64_t n = static_cast<uint64_t>(e->length);
    if (kov_io_write(e->root.key, n, file) != static_cast<int64_t>(n)) return false;
    written += n;
  }
  check(written == table->final_size, __LINE__);
  return true;
}

void elf_strtab_destroy(elf_strtab* table) {
  if (table == nullptr) return;
  kov_hash_table_release(&table->strings);
  std::free(table->entries);
  std::free(table);
}
