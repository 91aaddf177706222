// The splay map against a std::map model, its neighbours, walks, destruction and allocator rules.
#include "support/splay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "support/alloc.h"

namespace {

// Exercises the splay map through its public calls and its visible root and child links. Integers
// are packed into keys by small helpers, and an in-order walk turns the map back into a list that
// can be compared with the expected keys. Counting callbacks and a budgeted allocator show when
// pairs and blocks are released. The two deletion counters are shared globals, so a test that
// reads them has to reset them first.
int key_deletions = 0;
int value_deletions = 0;
void delete_key(splay_map_key) { ++key_deletions; }
void delete_value(splay_map_value) { ++value_deletions; }

// Widening through the signed type keeps the sign: -1 becomes a key with all bits set, which
// as_int turns back into -1.
splay_map_key key(int k) { return static_cast<splay_map_key>(static_cast<std::intptr_t>(k)); }
int as_int(splay_map_key k) { return static_cast<int>(static_cast<std::intptr_t>(k)); }

std::vector<int> in_order(splay_map* map) {
  std::vector<int> out;
  splay_map_for_each(
      map,
      [](splay_map_node* n, void* user) {
        // The callback captures nothing, as the walk takes a plain function pointer, so the vector
        // travels through the user argument. Returning 0 keeps the walk going.
        static_cast<std::vector<int>*>(user)->push_back(as_int(n->key));
        return 0;
      },
      &out);
  return out;
}

TEST(SplayMap, MatchesAMapModel) {
  // The fixed seed makes a failing sequence repeat on every run.
  std::mt19937 random(3);
  splay_map* map = splay_map_create(splay_map_compare_ints, nullptr, nullptr);
  std::map<int, int> model;
  for (int step = 0; step < 20000; ++step) {
    // Keys span -250 to 249. With 20000 steps on so few keys, replacements, hits and misses all
    // come up often.
    const int k = static_cast<int>(random() % 500) - 250;
    switch (random() % 6) {
      case 0:
      case 1: {
        splay_map_node* n = splay_map_insert(map, key(k), static_cast<splay_map_value>(step));
        // An insert leaves its node at the root, whether the key is new or replaced; a successful
        // lookup below does the same.
        ASSERT_EQ(n, map->root);
        model[k] = step;
        break;
      }
      case 2:
        splay_map_remove(map, key(k));
        model.erase(k);
        break;
      case 3: {
        splay_map_node* n = splay_map_lookup(map, key(k));
        const auto it = model.find(k);
        ASSERT_EQ(n != nullptr, it != model.end());
        if (n != nullptr) {
          EXPECT_EQ(static_cast<int>(n->value), it->second);
          EXPECT_EQ(n, map->root);
        }
        break;
      }
      case 4: {
        splay_map_node* n = splay_map_before(map, key(k));
        // lower_bound finds the first key not less than k, so the entry before it is the greatest
        // key strictly below k, whether or not k itself is present.
        const auto it = model.lower_bound(k);
        if (it == model.begin()) {
          EXPECT_EQ(n, nullptr);
        } else {
          ASSERT_NE(n, nullptr);
          EXPECT_EQ(as_int(n->key), std::prev(it)->first);
        }
        break;
      }
      default: {
        splay_map_node* n = splay_map_after(map, key(k));
        // upper_bound skips k itself, so the neighbour expected here is strictly greater.
        const auto it = model.upper_bound(k);
        if (it == model.end()) {
          EXPECT_EQ(n, nullptr);
        } else {
          ASSERT_NE(n, nullptr);
          EXPECT_EQ(as_int(n->key), it->first);
        }
        break;
      }
    }
  }
  std::vector<int> keys;
  for (const auto& [k, v] : model) keys.push_back(k);
  EXPECT_EQ(in_order(map), keys);
  if (!model.empty()) {
    EXPECT_EQ(as_int(splay_map_first(map)->key), model.begin()->first);
    EXPECT_EQ(as_int(splay_map_last(map)->key), model.rbegin()->first);
  }
  splay_map_destroy(map);
}

TEST(SplayMap, ReplacingAKeyReleasesTheOldPair) {
  key_deletions = value_deletions = 0;
  splay_map* map = splay_map_create(splay_map_compare_ints, delete_key, delete_value);
  splay_map_insert(map, key(1), 10);
  splay_map_insert(map, key(2), 20);
  // The key exists already, so one key and one value are released and the map still holds two
  // pairs.
  splay_map_node* n = splay_map_insert(map, key(1), 11);
  EXPECT_EQ(key_deletions, 1);
  EXPECT_EQ(value_deletions, 1);
  EXPECT_EQ(n->value, 11u);
  EXPECT_EQ(in_order(map), (std::vector<int>{1, 2}));
  splay_map_remove(map, key(5));  // absent
  EXPECT_EQ(key_deletions, 1);
  splay_map_remove(map, key(2));
  EXPECT_EQ(key_deletions, 2);
  splay_map_destroy(map);
  // One key went with the replacement, one with the removal of 2, and destroying the map releases
  // the last pair.
  EXPECT_EQ(key_deletions, 3);
  EXPECT_EQ(value_deletions, 3);
}

TEST(SplayMap, EmptyMapAndNeighboursAtTheEnds) {
  splay_map* map = splay_map_create(splay_map_compare_ints, nullptr, nullptr);
  EXPECT_EQ(splay_map_first(map), nullptr);
  EXPECT_EQ(splay_map_last(map), nullptr);
  EXPECT_EQ(splay_map_lookup(map, key(1)), nullptr);
  EXPECT_EQ(splay_map_before(map, key(1)), nullptr);
  EXPECT_EQ(splay_map_after(map, key(1)), nullptr);
  for (int k : {10, 20, 30}) splay_map_insert(map, key(k), 0);
  splay_map_node* root = map->root;
  EXPECT_EQ(as_int(splay_map_first(map)->key), 10);
  EXPECT_EQ(as_int(splay_map_last(map)->key), 30);
  EXPECT_EQ(map->root, root);  // first and last do not splay
  EXPECT_EQ(splay_map_before(map, key(10)), nullptr);
  EXPECT_EQ(splay_map_after(map, key(30)), nullptr);
  // 25 is not in the map; its neighbours are found all the same.
  EXPECT_EQ(as_int(splay_map_before(map, key(25))->key), 20);
  EXPECT_EQ(as_int(splay_map_after(map, key(25))->key), 30);
  splay_map_destroy(map);
}

TEST(SplayMap, WalkStopsAtTheFirstNonzeroAnswer) {
  splay_map* map = splay_map_create(splay_map_compare_ints, nullptr, nullptr);
  for (int k = 0; k < 10; ++k) splay_map_insert(map, key(k), 0);
  int visits = 0;
  // The third visit answers 42, which ends the walk and becomes its result, so the other seven
  // keys are never visited.
  const int answer = splay_map_for_each(
      map, [](splay_map_node*, void* user) { return ++*static_cast<int*>(user) == 3 ? 42 : 0; }, &visits);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(visits, 3);
  splay_map_destroy(map);
}

TEST(SplayMap, DeepChainsNeedNoRecursion) {
  splay_map* map = splay_map_create(splay_map_compare_ints, nullptr, nullptr);
  // Increasing keys leave a left chain as deep as the map.
  std::vector<int> keys;
  for (int k = 0; k < 5000; ++k) {
    splay_map_insert(map, key(k), 0);
    keys.push_back(k);
  }
  int depth = 0;
  // Each new greatest key becomes the root with the whole older tree as its left child, so the
  // chain is as long as the number of keys. The walk and the destruction below both have to cope
  // with that depth.
  for (splay_map_node* n = map->root; n != nullptr; n = n->left) ++depth;
  EXPECT_EQ(depth, 5000);
  EXPECT_EQ(in_order(map), keys);
  splay_map_destroy(map);
}

TEST(SplayMap, ReadyMadeComparisons) {
  EXPECT_EQ(splay_map_compare_ints(key(-1), key(1)), -1);
  EXPECT_EQ(splay_map_compare_ints(key(3), key(3)), 0);
  // Taken as unsigned, the key made from -1 is the largest value, so the order is the reverse of
  // the signed comparison above.
  EXPECT_EQ(splay_map_compare_pointers(key(-1), key(1)), 1);  // unsigned values
  EXPECT_LT(splay_map_compare_strings(reinterpret_cast<splay_map_key>("abc"), reinterpret_cast<splay_map_key>("abd")), 0);
  // Keys and values are both heap texts owned by the map, so the same release function serves for
  // both.
  splay_map* map = splay_map_create(splay_map_compare_strings, splay_map_free_key, splay_map_free_key);
  splay_map_insert(map, reinterpret_cast<splay_map_key>(strdup_or_die("k")),
                   reinterpret_cast<splay_map_value>(strdup_or_die("v")));
  splay_map_insert(map, reinterpret_cast<splay_map_key>(strdup_or_die("k")),
                   reinterpret_cast<splay_map_value>(strdup_or_die("w")));
  // A literal finds the entry because the comparison reads the text, not the address. The lookup
  // does not take ownership of its argument.
  EXPECT_STREQ(reinterpret_cast<const char*>(splay_map_lookup(map, reinterpret_cast<splay_map_key>("k"))->value), "w");
  splay_map_destroy(map);  // the sanitizer reports any text left behind
}

// A caller's allocator with a budget of blocks.
struct budget {
  int left;
  int frees = 0;
  static void* allocate(std::size_t size, void* data) {
    auto* b = static_cast<budget*>(data);
    // The count drops on refused requests too. A budget of 3 grants three blocks, then goes
    // negative and keeps answering null.
    return b->left-- > 0 ? std::malloc(size) : nullptr;
  }
  static void release(void* block, void* data) {
    ++static_cast<budget*>(data)->frees;
    std::free(block);
  }
};

TEST(SplayMap, CallersAllocatorThatRunsOutMakesInsertAnswerNull) {
  // One block goes to the map and two to its nodes, so the third insert fails and must leave the
  // map as it was.
  budget b{3};
  splay_map* map = splay_map_create_with_allocator(splay_map_compare_ints, nullptr, nullptr, budget::allocate,
                                                   budget::release, &b);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(splay_map_insert(map, key(1), 1), nullptr);
  ASSERT_NE(splay_map_insert(map, key(2), 2), nullptr);
  EXPECT_EQ(splay_map_insert(map, key(3), 3), nullptr);
  EXPECT_EQ(in_order(map), (std::vector<int>{1, 2}));
  // The budget stands at -1 by now, so this succeeds only because the existing node is reused.
  EXPECT_NE(splay_map_insert(map, key(2), 22), nullptr);  // replacing needs no node
  splay_map_destroy(map);
  // The map and its two nodes, each handed back once through the caller's release function.
  EXPECT_EQ(b.frees, 3);
  // The single block is spent on the map itself, so creation succeeds and the first node cannot be
  // made.
  budget typed{1};
  splay_map* t = splay_map_create_typed(splay_map_compare_ints, nullptr, nullptr, budget::allocate,
                                        budget::allocate, budget::release, &typed);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(splay_map_insert(t, key(1), 1), nullptr);
  splay_map_destroy(t);
  // With no block for the map, creation answers null and there is nothing to destroy.
  budget none{0};
  EXPECT_EQ(splay_map_create_with_allocator(splay_map_compare_ints, nullptr, nullptr, budget::allocate,
                                            budget::release, &none),
            nullptr);
}

}  // namespace
