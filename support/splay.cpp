// Splay-tree map: every access splays the key to the root; walks and destruction use no recursion.
#include "support/splay.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "support/alloc.h"

namespace {

// Rotates the child in *parent_slot's left (or right) slot up into the parent's place.
void rotate_left_child_up(splay_map_node** parent_slot) {
  splay_map_node* p = *parent_slot;
  splay_map_node* x = p->left;
  p->left = x->right;
  x->right = p;
  *parent_slot = x;
}

void rotate_right_child_up(splay_map_node** parent_slot) {
  splay_map_node* p = *parent_slot;
  splay_map_node* x = p->right;
  p->right = x->left;
  x->left = p;
  *parent_slot = x;
}

void splay(splay_map* map, splay_map_key key) {
  for (;;) {
    splay_map_node* n = map->root;
    const int c1 = map->compare(key, n->key);
    if (c1 == 0) return;
    splay_map_node** c_slot = c1 < 0 ? &n->left : &n->right;
    splay_map_node* c = *c_slot;
    if (c == nullptr) return;
    const int c2 = map->compare(key, c->key);
    if (c2 == 0 || (c2 < 0 && c->left == nullptr) || (c2 > 0 && c->right == nullptr)) {
      if (c1 < 0) rotate_left_child_up(&map->root);
      else rotate_right_child_up(&map->root);
      return;
    }
    if (c2 < 0) rotate_left_child_up(c_slot);
    else rotate_right_child_up(c_slot);
    if (c1 < 0) rotate_left_child_up(&map->root);
    else rotate_right_child_up(&map->root);
  }
}

void release_pair(splay_map* map, splay_map_node* node) {
  if (map->delete_key != nullptr) map->delete_key(node->key);
  if (map->delete_value != nullptr) map->delete_value(node->value);
}

splay_map* create(splay_map_compare_fn compare, splay_map_delete_key_fn delete_key,
                  splay_map_delete_value_fn delete_value, void* record, splay_map_allocate_fn node_allocate,
                  splay_map_free_fn free, void* data) {
  if (record == nullptr) return nullptr;
  auto* map = static_cast<splay_map*>(record);
  *map = splay_map{nullptr, compare, delete_key, delete_value, node_allocate, free, data};
  return map;
}

}  // namespace

void* splay_map_default_allocate(std::size_t size, void*) { return malloc_or_die(size); }
void splay_map_default_free(void* block, void*) { std::free(block); }

splay_map* splay_map_create(splay_map_compare_fn compare, splay_map_delete_key_fn delete_key,
                            splay_map_delete_value_fn delete_value) {
  return create(compare, delete_key, delete_value, malloc_or_die(sizeof(splay_map)), splay_map_default_allocate,
                splay_map_default_free, nullptr);
}

splay_map* splay_map_create_with_allocator(splay_map_compare_fn compare, splay_map_delete_key_fn delete_key,
                                           splay_map_delete_value_fn delete_value, splay_map_allocate_fn allocate,
                                           splay_map_free_fn free, void* data) {
  return create(compare, delete_key, delete_value, allocate(sizeof(splay_map), data), allocate, free, data);
}

splay_map* splay_map_create_typed(splay_map_compare_fn compare, splay_map_delete_key_fn delete_key,
                                  splay_map_delete_value_fn delete_value, splay_map_allocate_fn record_allocate,
                                  splay_map_allocate_fn node_allocate, splay_map_free_fn free, void* data) {
  return create(compare, delete_key, delete_value, record_allocate(sizeof(splay_map), data), node_allocate, free,
                data);
}

void splay_map_destroy(splay_map* map) {
  if (map->root != nullptr) {
    // Pending nodes are chained through their key fields, whose keys are already released.
    release_pair(map, map->root);
    map->root->key = 0;
    splay_map_node* pending = map->root;
    while (pending != nullptr) {
      splay_map_node* active = pending;
      pending = nullptr;
      while (active != nullptr) {
        splay_map_node* next = reinterpret_cast<splay_map_node*>(active->key);
        for (splay_map_node* child : {active->left, active->right}) {
          if (child == nullptr) continue;
          release_pair(map, child);
          child->key = reinterpret_cast<splay_map_key>(pending);
          pending = child;
        }
        map->free(active, map->data);
        active = next;
      }
    }
  }
  map->free(map, map->data);
}

splay_map_node* splay_map_insert(splay_map* map, splay_map_key key, splay_map_value value) {
  if (map->root != nullptr) splay(map, key);
  const int r = map->root != nullptr ? map->compare(map->root->key, key) : 0;
  if (map->root != nullptr && r == 0) {
    release_pair(map, map->root);
    map->root->key = key;
    map->root->value = value;
    return map->root;
  }
  auto* node = static_cast<splay_map_node*>(map->allocate(sizeof(splay_map_node), map->data));
  // A caller's allocator that gives no node leaves the map as it was.
  if (node == nullptr) return nullptr;
  node->key = key;
  node->value = value;
  node->left = node->right = nullptr;
  if (map->root != nullptr) {
    if (r < 0) {
      node->left = map->root;
      node->right = map->root->right;
      map->root->right = nullptr;
    } else {
      node->right = map->root;
      node->left = map->root->left;
      map->root->left = nullptr;
    }
  }
  map->root = node;
  return node;
}

void splay_map_remove(splay_map* map, splay_map_key key) {
  if (map->root == nullptr) return;
  splay(map, key);
  if (map->compare(map->root->key, key) != 0) return;
  splay_map_node* left = map->root->left;
  splay_map_node* right = map->root->right;
  release_pair(map, map->root);
  map->free(map->root, map->data);
  if (left == nullptr) {
    map->root = right;
    return;
  }
  map->root = left;
  while (left->right != nullptr) left = left->right;
  left->right = right;
}

splay_map_node* splay_map_lookup(splay_map* map, splay_map_key key) {
  if (map->root == nullptr) return nullptr;
  splay(map, key);
  return map->compare(map->root->key, key) == 0 ? map->root : nullptr;
}

splay_map_node* splay_map_first(splay_map* map) {
  splay_map_node* node = map->root;
  if (node == nullptr) return nullptr;
  while (node->left != nullptr) node = node->left;
  return node;
}

splay_map_node* splay_map_last(splay_map* map) {
  splay_map_node* node = map->root;
  if (node == nullptr) return nullptr;
  while (node->right != nullptr) node = node->right;
  return node;
}

splay_map_node* splay_map_before(splay_map* map, splay_map_key key) {
  if (map->root == nullptr) return nullptr;
  splay(map, key);
  if (map->compare(map->root->key, key) < 0) return map->root;
  splay_map_node* node = map->root->left;
  if (node == nullptr) return nullptr;
  while (node->right != nullptr) node = node->right;
  return node;
}

splay_map_node* splay_map_after(splay_map* map, splay_map_key key) {
  if (map->root == nullptr) return nullptr;
  splay(map, key);
  if (map->compare(map->root->key, key) > 0) return map->root;
  splay_map_node* node = map->root->right;
  if (node == nullptr) return nullptr;
  while (node->left != nullptr) node = node->left;
  return node;
}

int splay_map_for_each(splay_map* map, splay_map_visit_fn visit, void* user) {
  std::size_t room = 100;
  std::size_t depth = 0;
  auto** stack = static_cast<splay_map_node**>(malloc_or_die(room * sizeof(splay_map_node*)));
  int result = 0;
  for (splay_map_node* node = map->root;;) {
    for (; node != nullptr; node = node->left) {
      if (depth == room) {
        room *= 2;
        stack = static_cast<splay_map_node**>(realloc_or_die(stack, room * sizeof(splay_map_node*)));
      }
      stack[depth++] = node;
    }
    if (depth == 0) break;
    node = stack[--depth];
    result = visit(node, user);
    if (result != 0) break;
    node = node->right;
  }
  std::free(stack);
  return result;
}

int splay_map_compare_ints(splay_map_key a, splay_map_key b) {
  const int x = static_cast<int>(static_cast<std::intptr_t>(a));
  const int y = static_cast<int>(static_cast<std::intptr_t>(b));
  return x < y ? -1 : x > y ? 1 : 0;
}

int splay_map_compare_pointers(splay_map_key a, splay_map_key b) { return a < b ? -1 : a > b ? 1 : 0; }

int splay_map_compare_strings(splay_map_key a, splay_map_key b) {
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

void splay_map_free_key(splay_map_key key_or_value) { std::free(reinterpret_cast<void*>(key_or_value)); }
