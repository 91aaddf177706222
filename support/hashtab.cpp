// Open-addressing hash table: prime sizes, double-hashing probes, growth, and ready-made hash functions.
#include "support/hashtab.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

namespace {

// Row k holds the largest prime below 2 to the power k + 3.
constexpr std::array<std::uint32_t, OPEN_HASH_PRIME_COUNT> PRIMES = {
    7,        13,       31,        61,        127,       251,       509,        1021,       2039,      4093,
    8191,     16381,    32749,     65521,     131071,    262139,    524287,     1048573,    2097143,   4194301,
    8388593,  16777213, 33554393,  67108859,  134217689, 268435399, 536870909,  1073741789, 2147483647,
    4294967291u,
};

// Above this many slots, emptying a table also gives its big slot array back.
constexpr std::uint64_t EMPTY_SHRINK_THRESHOLD = 131072;
constexpr std::uint64_t EMPTY_SHRINK_TARGET = 128;

bool is_live(const void* entry) { return entry != OPEN_HASH_EMPTY_SLOT && entry != OPEN_HASH_DELETED_SLOT; }

std::uint64_t live_count(const open_hash_table* table) { return table->element_count - table->deleted_count; }

void* allocate_slots(open_hash_table* table, std::uint64_t count) {
  if (table->alloc_with_arg != nullptr) return table->alloc_with_arg(table->alloc_arg, count, sizeof(void*));
  return table->alloc(count, sizeof(void*));
}

void free_block(open_hash_table* table, void* block) {
  if (table->free != nullptr) table->free(block);
  else if (table->free_with_arg != nullptr) table->free_with_arg(table->alloc_arg, block);
}

void* calloc_or_die_adapter(std::size_t count, std::size_t size) { return calloc_or_die(count, size); }
void* calloc_adapter(std::size_t count, std::size_t size) { return std::calloc(count, size); }
void free_adapter(void* block) { std::free(block); }

// The step between probes: 1 + hash mod (size - 2), which never shares a factor with the prime size.
std::uint64_t probe_step(std::uint32_t hash, std::uint64_t size) { return 1 + hash % (size - 2); }

// Where an element goes in a slot array that has no equal element and no deleted slots.
void** first_empty_slot(open_hash_table* table, std::uint32_t hash) {
  const std::uint64_t size = table->size;
  std::uint64_t index = hash % size;
  void** slot = &table->slots[index];
  if (*slot == OPEN_HASH_EMPTY_SLOT) return slot;
  if (*slot == OPEN_HASH_DELETED_SLOT) std::abort();
  const std::uint64_t step = probe_step(hash, size);
  for (;;) {
    index += step;
    if (index >= size) index -= size;
    slot = &table->slots[index];
    if (*slot == OPEN_HASH_EMPTY_SLOT) return slot;
    if (*slot == OPEN_HASH_DELETED_SLOT) std::abort();
  }
}

struct record_allocator {
  open_hash_alloc_fn record_alloc;
  void* arg;
  open_hash_alloc_arg_fn record_alloc_with_arg;
};

open_hash_table* create(std::uint32_t requested, open_hash_hash_fn hash, open_hash_equal_fn equal,
                        open_hash_delete_fn delete_element, const record_allocator& records,
                        open_hash_alloc_fn slot_alloc, open_hash_free_fn free, void* arg,
                        open_hash_alloc_arg_fn alloc_with_arg, open_hash_free_arg_fn free_with_arg) {
  const std::uint32_t index = open_hash_prime_index(requested);
  const std::uint64_t size = PRIMES[index];
  void* record = records.record_alloc_with_arg != nullptr
                     ? records.record_alloc_with_arg(arg, 1, sizeof(open_hash_table))
                     : records.record_alloc(1, sizeof(open_hash_table));
  if (record == nullptr) return nullptr;
  auto* table = static_cast<open_hash_table*>(record);
  std::memset(table, 0, sizeof *table);
  table->hash = hash;
  table->equal = equal;
  table->delete_element = delete_element;
  table->alloc = slot_alloc;
  table->free = free;
  table->alloc_arg = arg;
  table->alloc_with_arg = alloc_with_arg;
  table->free_with_arg = free_with_arg;
  table->slots = static_cast<void**>(allocate_slots(table, size));
  if (table->slots == nullptr) {
    free_block(table, table);
    return nullptr;
  }
  table->size = size;
  table->prime_index = index;
  return table;
}

}  // namespace

std::uint32_t open_hash_prime_index(std::uint64_t number) {
  if (number > PRIMES.back()) {
    std::fprintf(stderr, "Cannot find prime bigger than %lu\n", static_cast<unsigned long>(number));
    std::abort();
  }
  std::uint32_t low = 0;
  std::uint32_t high = OPEN_HASH_PRIME_COUNT - 1;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (PRIMES[middle] < number) low = middle + 1;
    else high = middle;
  }
  return low;
}

std::uint32_t open_hash_prime_at(std::uint32_t index) { return PRIMES.at(index); }

open_hash_table* open_hash_create(std::uint32_t size, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                  open_hash_delete_fn delete_element) {
  return create(size, hash, equal, delete_element, {calloc_or_die_adapter, nullptr, nullptr},
                calloc_or_die_adapter, free_adapter, nullptr, nullptr, nullptr);
}

open_hash_table* open_hash_try_create(std::uint32_t size, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                      open_hash_delete_fn delete_element) {
  return create(size, hash, equal, delete_element, {calloc_adapter, nullptr, nullptr}, calloc_adapter,
                free_adapter, nullptr, nullptr, nullptr);
}

open_hash_table* open_hash_create_with_allocator(std::uint32_t size, open_hash_hash_fn hash,
                                                 open_hash_equal_fn equal, open_hash_delete_fn delete_element,
                                                 open_hash_alloc_fn alloc, open_hash_free_fn free) {
  return create(size, hash, equal, delete_element, {alloc, nullptr, nullptr}, alloc, free, nullptr, nullptr,
                nullptr);
}

open_hash_table* open_hash_create_typed(std::uint32_t size, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                        open_hash_delete_fn delete_element, open_hash_alloc_fn record_alloc,
                                        open_hash_alloc_fn slot_alloc, open_hash_free_fn free) {
  return create(size, hash, equal, delete_element, {record_alloc, nullptr, nullptr}, slot_alloc, free, nullptr,
                nullptr, nullptr);
}

open_hash_table* open_hash_create_with_arg(std::uint32_t size, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                           open_hash_delete_fn delete_element, void* alloc_arg,
                                           open_hash_alloc_arg_fn alloc_with_arg,
                                           open_hash_free_arg_fn free_with_arg) {
  return create(size, hash, equal, delete_element, {nullptr, alloc_arg, alloc_with_arg}, nullptr, nullptr,
                alloc_arg, alloc_with_arg, free_with_arg);
}

int open_hash_expand(open_hash_table* table) {
  const std::uint64_t live = live_count(table);
  std::uint64_t new_size = table->size;
  std::uint32_t new_index = table->prime_index;
  if (live * 2 > table->size || (table->size > live * 8 && table->size > 32)) {
    new_index = open_hash_prime_index(live * 2);
    new_size = PRIMES[new_index];
  }
  void** fresh = static_cast<void**>(allocate_slots(table, new_size));
  if (fresh == nullptr) return 0;
  void** old = table->slots;
  const std::uint64_t old_size = table->size;
  table->slots = fresh;
  table->size = new_size;
  table->prime_index = new_index;
  table->element_count = live;
  table->deleted_count = 0;
  for (std::uint64_t i = 0; i < old_size; ++i)
    if (is_live(old[i])) *first_empty_slot(table, table->hash(old[i])) = old[i];
  free_block(table, old);
  return 1;
}

void** open_hash_find_slot_with_hash(open_hash_table* table, const void* element, std::uint32_t hash,
                                     int insert) {
  if (insert && table->element_count * 4 >= table->size * 3 && !open_hash_expand(table)) return nullptr;
  const std::uint64_t size = table->size;
  std::uint64_t index = hash % size;
  void** first_deleted = nullptr;
  ++table->search_count;
  void** slot = &table->slots[index];
  if (*slot != OPEN_HASH_EMPTY_SLOT) {
    const std::uint64_t step = probe_step(hash, size);
    for (;;) {
      if (*slot == OPEN_HASH_DELETED_SLOT) {
        if (first_deleted == nullptr) first_deleted = slot;
      } else if (table->equal(*slot, element)) {
        return slot;
      }
      ++table->collision_count;
      index += step;
      if (index >= size) index -= size;
      slot = &table->slots[index];
      if (*slot == OPEN_HASH_EMPTY_SLOT) break;
    }
  }
  if (!insert) return nullptr;
  if (first_deleted != nullptr) {
    // The deleted slot is already counted in element_count.
    *first_deleted = OPEN_HASH_EMPTY_SLOT;
    --table->deleted_count;
    return first_deleted;
  }
  ++table->element_count;
  return slot;
}

void** open_hash_find_slot(open_hash_table* table, const void* element, int insert) {
  return open_hash_find_slot_with_hash(table, element, table->hash(element), insert);
}

void* open_hash_find_with_hash(open_hash_table* table, const void* element, std::uint32_t hash) {
  void** slot = open_hash_find_slot_with_hash(table, element, hash, OPEN_HASH_NO_INSERT);
  return slot != nullptr ? *slot : nullptr;
}

void* open_hash_find(open_hash_table* table, const void* element) {
  return open_hash_find_with_hash(table, element, table->hash(element));
}

void open_hash_remove_with_hash(open_hash_table* table, const void* element, std::uint32_t hash) {
  void** slot = open_hash_find_slot_with_hash(table, element, hash, OPEN_HASH_NO_INSERT);
  if (slot == nullptr) return;
  if (table->delete_element != nullptr) table->delete_element(*slot);
  *slot = OPEN_HASH_DELETED_SLOT;
  ++table->deleted_count;
}

void open_hash_remove(open_hash_table* table, const void* element) {
  open_hash_remove_with_hash(table, element, table->hash(element));
}

void open_hash_clear_slot(open_hash_table* table, void** slot) {
  if (slot < table->slots || slot >= table->slots + table->size || !is_live(*slot)) std::abort();
  if (table->delete_element != nullptr) table->delete_element(*slot);
  *slot = OPEN_HASH_DELETED_SLOT;
  ++table->deleted_count;
}

namespace {
void delete_live_elements(open_hash_table* table) {
  if (table->delete_element == nullptr) return;
  for (std::uint64_t i = table->size; i-- > 0;)
    if (is_live(table->slots[i])) table->delete_element(table->slots[i]);
}
}  // namespace

void open_hash_empty(open_hash_table* table) {
  delete_live_elements(table);
  bool zeroed = false;
  if (table->size > EMPTY_SHRINK_THRESHOLD) {
    const std::uint32_t index = open_hash_prime_index(EMPTY_SHRINK_TARGET);
    void** fresh = static_cast<void**>(allocate_slots(table, PRIMES[index]));
    // Without a smaller array the big one is kept and cleared where it is.
    if (fresh != nullptr) {
      free_block(table, table->slots);
      table->slots = fresh;
      table->size = PRIMES[index];
      table->prime_index = index;
      zeroed = true;
    }
  }
  if (!zeroed) std::memset(table->slots, 0, table->size * sizeof(void*));
  table->element_count = 0;
  table->deleted_count = 0;
}

void open_hash_delete(open_hash_table* table) {
  delete_live_elements(table);
  if (table->free != nullptr) {
    table->free(table->slots);
    table->free(table);
  } else if (table->free_with_arg != nullptr) {
    table->free_with_arg(table->alloc_arg, table->slots);
    table->free_with_arg(table->alloc_arg, table);
  }
}

void open_hash_traverse_no_resize(open_hash_table* table, open_hash_traverse_fn callback, void* user) {
  for (std::uint64_t i = 0; i < table->size; ++i)
    if (is_live(table->slots[i]) && !callback(&table->slots[i], user)) break;
}

void open_hash_traverse(open_hash_table* table, open_hash_traverse_fn callback, void* user) {
  const std::uint64_t live = live_count(table);
  if (table->size > live * 8 && table->size > 32) open_hash_expand(table);
  open_hash_traverse_no_resize(table, callback, user);
}

std::uint64_t open_hash_size(const open_hash_table* table) { return table->size; }

std::uint64_t open_hash_element_count(const open_hash_table* table) { return live_count(table); }

double open_hash_collision_ratio(const open_hash_table* table) {
  if (table->search_count == 0) return 0.0;
  return static_cast<double>(table->collision_count) / table->search_count;
}

void open_hash_set_functions_with_arg(open_hash_table* table, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                      open_hash_delete_fn delete_element, void* alloc_arg,
                                      open_hash_alloc_arg_fn alloc_with_arg,
                                      open_hash_free_arg_fn free_with_arg) {
  table->hash = hash;
  table->equal = equal;
  table->delete_element = delete_element;
  table->alloc_arg = alloc_arg;
  table->alloc_with_arg = alloc_with_arg;
  table->free_with_arg = free_with_arg;
}

std::uint32_t open_hash_string_hash(const void* text) {
  std::uint32_t h = 0;
  for (const auto* p = static_cast<const unsigned char*>(text); *p != 0; ++p) h = h * 67 + *p - 113;
  return h;
}

int open_hash_string_equal(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

namespace {
// Bob Jenkins's lookup2 mix of three 32-bit words.
void jenkins_mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  a -= b; a -= c; a ^= c >> 13;
  b -= c; b -= a; b ^= a << 8;
  c -= a; c -= b; c ^= b >> 13;
  a -= b; a -= c; a ^= c >> 12;
  b -= c; b -= a; b ^= a << 16;
  c -= a; c -= b; c ^= b >> 5;
  a -= b; a -= c; a ^= c >> 3;
  b -= c; b -= a; b ^= a << 10;
  c -= a; c -= b; c ^= b >> 15;
}

constexpr std::uint32_t GOLDEN_RATIO = 0x9e3779b9;

std::uint32_t little_word(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
}  // namespace

std::uint32_t open_hash_pointer_hash(const void* pointer) {
  const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
  std::uint32_t a = GOLDEN_RATIO + static_cast<std::uint32_t>(v >> 32);
  std::uint32_t b = GOLDEN_RATIO + static_cast<std::uint32_t>(v);
  std::uint32_t c = 0x42135234;
  jenkins_mix(a, b, c);
  return c;
}

int open_hash_pointer_equal(const void* a, const void* b) { return a == b; }

const open_hash_hash_fn open_hash_pointer_hash_function = open_hash_pointer_hash;
const open_hash_equal_fn open_hash_pointer_equal_function = open_hash_pointer_equal;

std::uint32_t incremental_hash_bytes(const void* buffer, std::size_t length, std::uint32_t start) {
  const auto* k = static_cast<const unsigned char*>(buffer);
  std::uint32_t a = GOLDEN_RATIO;
  std::uint32_t b = GOLDEN_RATIO;
  std::uint32_t c = start;
  std::size_t left = length;
  for (; left >= 12; left -= 12, k += 12) {
    a += little_word(k);
    b += little_word(k + 4);
    c += little_word(k + 8);
    jenkins_mix(a, b, c);
  }
  c += static_cast<std::uint32_t>(length);
  // The low byte of c holds the length, so the last bytes for c start one byte up.
  switch (left) {
    case 11: c += std::uint32_t{k[10]} << 24; [[fallthrough]];
    case 10: c += std::uint32_t{k[9]} << 16; [[fallthrough]];
    case 9: c += std::uint32_t{k[8]} << 8; [[fallthrough]];
    case 8: b += std::uint32_t{k[7]} << 24; [[fallthrough]];
    case 7: b += std::uint32_t{k[6]} << 16; [[fallthrough]];
    case 6: b += std::uint32_t{k[5]} << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += std::uint32_t{k[3]} << 24; [[fallthrough]];
    case 3: a += std::uint32_t{k[2]} << 16; [[fallthrough]];
    case 2: a += std::uint32_t{k[1]} << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
  }
  jenkins_mix(a, b, c);
  return c;
}
