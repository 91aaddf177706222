// Open-addressing hash set of element pointers with double hashing over prime-sized slot arrays.
#pragma once

#include <cstddef>
#include <cstdint>

using open_hash_hash_fn = std::uint32_t (*)(const void* element);
// The stored element always comes first.
using open_hash_equal_fn = int (*)(const void* stored, const void* probe);
using open_hash_delete_fn = void (*)(void* element);
// Answers a zeroed block of count elements of element_size bytes, or null.
using open_hash_alloc_fn = void* (*)(std::size_t count, std::size_t element_size);
using open_hash_free_fn = void (*)(void* block);
using open_hash_alloc_arg_fn = void* (*)(void* arg, std::size_t count, std::size_t element_size);
using open_hash_free_arg_fn = void (*)(void* arg, void* block);
// Answers nonzero to go on.
using open_hash_traverse_fn = int (*)(void** slot, void* user);

// Slot values with a meaning of their own; they can never be stored as elements.
inline void* const OPEN_HASH_EMPTY_SLOT = nullptr;
inline void* const OPEN_HASH_DELETED_SLOT = reinterpret_cast<void*>(std::uintptr_t{1});

inline constexpr int OPEN_HASH_NO_INSERT = 0;
inline constexpr int OPEN_HASH_INSERT = 1;

struct open_hash_table {
  open_hash_hash_fn hash;
  open_hash_equal_fn equal;
  open_hash_delete_fn delete_element;
  void** slots;
  std::uint64_t size;            // always a prime of the prime table
  std::uint64_t element_count;   // live elements plus deleted slots
  std::uint64_t deleted_count;
  std::uint32_t search_count;
  std::uint32_t collision_count;
  open_hash_alloc_fn alloc;
  open_hash_free_fn free;
  void* alloc_arg;
  open_hash_alloc_arg_fn alloc_with_arg;
  open_hash_free_arg_fn free_with_arg;
  std::uint32_t prime_index;
};

// Creation: the size is rounded up to a table prime; null when an allocation fails.
open_hash_table* open_hash_create(std::uint32_t size, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                  open_hash_delete_fn delete_element);  // ends the process on exhaustion
open_hash_table* open_hash_try_create(std::uint32_t size, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                      open_hash_delete_fn delete_element);
open_hash_table* open_hash_create_with_allocator(std::uint32_t size, open_hash_hash_fn hash,
                                                 open_hash_equal_fn equal, open_hash_delete_fn delete_element,
                                                 open_hash_alloc_fn alloc, open_hash_free_fn free);
open_hash_table* open_hash_create_typed(std::uint32_t size, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                        open_hash_delete_fn delete_element, open_hash_alloc_fn record_alloc,
                                        open_hash_alloc_fn slot_alloc, open_hash_free_fn free);
open_hash_table* open_hash_create_with_arg(std::uint32_t size, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                           open_hash_delete_fn delete_element, void* alloc_arg,
                                           open_hash_alloc_arg_fn alloc_with_arg,
                                           open_hash_free_arg_fn free_with_arg);

// The slot of an equal element; with insert, otherwise a free slot for the caller to fill;
// null when absent without insert, or when growing fails.
void** open_hash_find_slot_with_hash(open_hash_table* table, const void* element, std::uint32_t hash,
                                     int insert);
void** open_hash_find_slot(open_hash_table* table, const void* element, int insert);
void* open_hash_find_with_hash(open_hash_table* table, const void* element, std::uint32_t hash);
void* open_hash_find(open_hash_table* table, const void* element);
void open_hash_remove_with_hash(open_hash_table* table, const void* element, std::uint32_t hash);
void open_hash_remove(open_hash_table* table, const void* element);
void open_hash_clear_slot(open_hash_table* table, void** slot);
void open_hash_empty(open_hash_table* table);
void open_hash_delete(open_hash_table* table);
void open_hash_traverse_no_resize(open_hash_table* table, open_hash_traverse_fn callback, void* user);
void open_hash_traverse(open_hash_table* table, open_hash_traverse_fn callback, void* user);
std::uint64_t open_hash_size(const open_hash_table* table);
std::uint64_t open_hash_element_count(const open_hash_table* table);
double open_hash_collision_ratio(const open_hash_table* table);
void open_hash_set_functions_with_arg(open_hash_table* table, open_hash_hash_fn hash, open_hash_equal_fn equal,
                                      open_hash_delete_fn delete_element, void* alloc_arg,
                                      open_hash_alloc_arg_fn alloc_with_arg,
                                      open_hash_free_arg_fn free_with_arg);
// 1 after rebuilding the slot array, 0 when the new array cannot be allocated (table unchanged).
int open_hash_expand(open_hash_table* table);
// Index of the smallest table prime at least number; beyond the largest prime the process aborts.
std::uint32_t open_hash_prime_index(std::uint64_t number);
// The prime of a row of the prime table (rows 0 to OPEN_HASH_PRIME_COUNT - 1).
inline constexpr std::uint32_t OPEN_HASH_PRIME_COUNT = 30;
std::uint32_t open_hash_prime_at(std::uint32_t index);

// Ready-made functions for callers' tables.
std::uint32_t open_hash_string_hash(const void* text);
int open_hash_string_equal(const void* a, const void* b);
std::uint32_t open_hash_pointer_hash(const void* pointer);
int open_hash_pointer_equal(const void* a, const void* b);
extern const open_hash_hash_fn open_hash_pointer_hash_function;
extern const open_hash_equal_fn open_hash_pointer_equal_function;
// Jenkins lookup2 hash of length bytes mixed into start; chain calls by passing the previous result.
std::uint32_t incremental_hash_bytes(const void* buffer, std::size_t length, std::uint32_t start);
