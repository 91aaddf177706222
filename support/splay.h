// Ordered map of pointer-sized keys and values in a self-adjusting binary search tree.
#pragma once

#include <cstddef>
#include <cstdint>

using splay_map_key = std::uintptr_t;
using splay_map_value = std::uintptr_t;

// The map is ordered by key alone, so changing key through a returned node would break later
// searches, while value plays no part in the order. With no parent link, a neighbour cannot be
// found from a node by itself, so splay_map_before and splay_map_after take the map and a key.
struct splay_map_node {
  splay_map_key key;
  splay_map_value value;
  splay_map_node* left;
  splay_map_node* right;
};

using splay_map_compare_fn = int (*)(splay_map_key a, splay_map_key b);
using splay_map_delete_key_fn = void (*)(splay_map_key key);
using splay_map_delete_value_fn = void (*)(splay_map_value value);
using splay_map_allocate_fn = void* (*)(std::size_t size, void* data);
using splay_map_free_fn = void (*)(void* block, void* data);
using splay_map_visit_fn = int (*)(splay_map_node* node, void* user);

struct splay_map {
  splay_map_node* root;
  splay_map_compare_fn compare;
  splay_map_delete_key_fn delete_key;
  splay_map_delete_value_fn delete_value;
  // allocate and free must be a matching pair, since a block from one goes back through the other.
  splay_map_allocate_fn allocate;
  splay_map_free_fn free;
  void* data;
};

splay_map* splay_map_create(splay_map_compare_fn compare, splay_map_delete_key_fn delete_key,
                            splay_map_delete_value_fn delete_value);
splay_map* splay_map_create_with_allocator(splay_map_compare_fn compare, splay_map_delete_key_fn delete_key,
                                           splay_map_delete_value_fn delete_value, splay_map_allocate_fn allocate,
                                           splay_map_free_fn free, void* data);
// Takes two allocators but one free function and one data pointer; splay_map has a single allocate
// field, so it cannot hold both.
splay_map* splay_map_create_typed(splay_map_compare_fn compare, splay_map_delete_key_fn delete_key,
                                  splay_map_delete_value_fn delete_value, splay_map_allocate_fn record_allocate,
                                  splay_map_allocate_fn node_allocate, splay_map_free_fn free, void* data);
void splay_map_destroy(splay_map* map);
// The key's node, left at the root; null when the allocator gave no node for a new key.
splay_map_node* splay_map_insert(splay_map* map, splay_map_key key, splay_map_value value);
void splay_map_remove(splay_map* map, splay_map_key key);
// The map is not const: a search in a self-adjusting tree may move nodes, so lookups need the same
// exclusive access as changes.
splay_map_node* splay_map_lookup(splay_map* map, splay_map_key key);
splay_map_node* splay_map_first(splay_map* map);
splay_map_node* splay_map_last(splay_map* map);
splay_map_node* splay_map_before(splay_map* map, splay_map_key key);
splay_map_node* splay_map_after(splay_map* map, splay_map_key key);
// In increasing key order; stops at and answers the first nonzero result, else 0.
int splay_map_for_each(splay_map* map, splay_map_visit_fn visit, void* user);

// Keys are plain integers to the map, so nothing checks that the comparison chosen fits what they
// hold.
int splay_map_compare_ints(splay_map_key a, splay_map_key b);
int splay_map_compare_pointers(splay_map_key a, splay_map_key b);
int splay_map_compare_strings(splay_map_key a, splay_map_key b);
// Keys and values share one integer type, so this fits both delete_key and delete_value.
void splay_map_free_key(splay_map_key key_or_value);
void* splay_map_default_allocate(std::size_t size, void* data);
void splay_map_default_free(void* block, void* data);
