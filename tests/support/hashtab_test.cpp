// The open-addressing hash table against a std::unordered_set model and its sizing rules.
#include "support/hashtab.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Elements are small integers stored as pointers (offset past the reserved values 0 and 1).
void* element(std::uint32_t n) { return reinterpret_cast<void*>(std::uintptr_t{n} * 4 + 8); }
// Inverse of element(): number 3 is stored as address 20, and (20 - 8) / 4 gives 3 again.
std::uint32_t number(const void* e) { return static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(e) - 8) / 4); }
std::uint32_t identity_hash(const void* e) { return number(e); }
// Comparing addresses is enough, since equal numbers always give the same pointer.
int same(const void* a, const void* b) { return a == b; }

// A global because the deletion callback receives only the element; tests that use it reset it
// first.
int deletions = 0;
void count_deletion(void*) { ++deletions; }

bool is_prime(std::uint64_t n) {
  if (n < 2) return false;
  // With a 64-bit d, d * d cannot overflow for the 32-bit sizes tested here.
  for (std::uint64_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

void insert(open_hash_table* t, std::uint32_t n) {
  // The table only hands out the slot; storing the element is the caller's part and has to follow
  // at once, as an unfilled slot would still be empty to later lookups.
  void** slot = open_hash_find_slot(t, element(n), OPEN_HASH_INSERT);
  // On failure this leaves only the helper, before the store through a null slot; the calling test
  // continues.
  ASSERT_NE(slot, nullptr);
  *slot = element(n);
}

TEST(OpenHash, PrimeTableRows) {
  for (std::uint32_t k = 0; k < OPEN_HASH_PRIME_COUNT; ++k) {
    const std::uint64_t p = open_hash_prime_at(k);
    // Row k lies below 2^(k+3): row 0 is 7, below 8, and row 29 lies below 2^32, a limit that
    // needs 64 bits.
    const std::uint64_t limit = std::uint64_t{1} << (k + 3);
    EXPECT_LT(p, limit);
    // The small rows are checked to be the largest prime below their power of two.
    if (p < 100000) {
      EXPECT_TRUE(is_prime(p)) << p;
      for (std::uint64_t q = p + 1; q < limit; ++q) EXPECT_FALSE(is_prime(q)) << q;
    }
  }
  EXPECT_EQ(open_hash_prime_at(29), 4294967291u);
  // The answer is the first row not smaller than the request, so 7 stays in row 0 while 8 moves on
  // to row 1, the prime 13.
  EXPECT_EQ(open_hash_prime_index(0), 0u);
  EXPECT_EQ(open_hash_prime_index(7), 0u);
  EXPECT_EQ(open_hash_prime_index(8), 1u);
  EXPECT_EQ(open_hash_prime_index(4294967291u), 29u);
}

TEST(OpenHashDeathTest, NoPrimeBeyondTheLargest) {
  // One more than the last row, so no row is large enough and the process ends with the message.
  EXPECT_DEATH(open_hash_prime_index(4294967292u), "^Cannot find prime bigger than 4294967292\n");
}

TEST(OpenHash, CreationRoundsToPrimes) {
  for (auto [requested, size] : {std::pair{0u, 7u}, {1u, 7u}, {8u, 13u}, {14u, 31u}, {1000u, 1021u}}) {
    open_hash_table* t = open_hash_create(requested, identity_hash, same, nullptr);
    EXPECT_EQ(open_hash_size(t), size) << requested;
    EXPECT_EQ(open_hash_collision_ratio(t), 0.0);
    open_hash_delete(t);
  }
}

TEST(OpenHash, GrowsBeforeTheSeventhElementOfSeven) {
  open_hash_table* t = open_hash_create(7, identity_hash, same, nullptr);
  // Six elements leave the size at 7; the request for a seventh makes the table grow to 13 first.
  // All seven must then be found at their new positions.
  for (std::uint32_t n = 0; n < 6; ++n) insert(t, n);
  EXPECT_EQ(open_hash_size(t), 7u);
  insert(t, 6);
  EXPECT_EQ(open_hash_size(t), 13u);
  EXPECT_EQ(open_hash_element_count(t), 7u);
  for (std::uint32_t n = 0; n < 7; ++n) EXPECT_EQ(open_hash_find(t, element(n)), element(n));
  open_hash_delete(t);
}

TEST(OpenHash, RemovedSlotIsReused) {
  deletions = 0;
  // The constant hash sends every element down the same probe sequence, so removing element 1
  // leaves a mark in the middle of the chain.
  open_hash_table* t = open_hash_create(31, [](const void*) { return 5u; }, same, count_deletion);
  for (std::uint32_t n = 0; n < 4; ++n) insert(t, n);  // one probe chain
  open_hash_remove(t, element(1));
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(open_hash_find(t, element(1)), nullptr);
  EXPECT_EQ(open_hash_find(t, element(3)), element(3));  // found across the deleted slot
  // The element_count field includes slots marked deleted, unlike open_hash_element_count().
  // Reusing the marked slot therefore leaves the field as it was and lowers deleted_count from 1
  // to 0.
  const std::uint64_t counted = t->element_count;
  void** slot = open_hash_find_slot(t, element(9), OPEN_HASH_INSERT);
  EXPECT_EQ(*slot, nullptr);
  *slot = element(9);
  EXPECT_EQ(t->element_count, counted);
  EXPECT_EQ(t->deleted_count, 0u);
  open_hash_remove(t, element(42));  // absent: ignored
  EXPECT_EQ(deletions, 1);
  const std::uint32_t searches = t->search_count;
  // A miss without insertion yields null and changes no element count, but it still counts as one
  // search.
  EXPECT_EQ(open_hash_find_slot(t, element(77), OPEN_HASH_NO_INSERT), nullptr);
  EXPECT_EQ(t->element_count, counted);
  EXPECT_EQ(t->search_count, searches + 1);
  EXPECT_GT(open_hash_collision_ratio(t), 0.0);
  open_hash_delete(t);
  // One call came from the removal and four from deleting the table with 0, 2, 3 and 9 in it.
  EXPECT_EQ(deletions, 5);
}

TEST(OpenHash, MatchesASetModel) {
  std::mt19937 random(7);
  open_hash_table* t = open_hash_create(0, identity_hash, same, nullptr);
  std::unordered_set<std::uint32_t> model;
  for (int step = 0; step < 20000; ++step) {
    // With 600 numbers over 20000 steps, repeated insertions and removals of absent elements both
    // come up often.
    const std::uint32_t n = random() % 600;
    // Two of the four outcomes insert, so that the table fills up and has to grow.
    switch (random() % 4) {
      case 0:
      case 1:
        insert(t, n);
        model.insert(n);
        break;
      case 2:
        open_hash_remove(t, element(n));
        model.erase(n);
        break;
      default:
        EXPECT_EQ(open_hash_find(t, element(n)) != nullptr, model.count(n) == 1);
        break;
    }
    ASSERT_EQ(open_hash_element_count(t), model.size());
    ASSERT_TRUE(is_prime(open_hash_size(t)));
  }
  std::unordered_set<std::uint32_t> seen;
  // The callback is a plain function pointer and cannot capture, so the set travels through the
  // user argument; returning 1 keeps the walk going.
  open_hash_traverse(
      t,
      [](void** slot, void* user) {
        static_cast<std::unordered_set<std::uint32_t>*>(user)->insert(number(*slot));
        return 1;
      },
      &seen);
  EXPECT_EQ(seen, model);
  open_hash_delete(t);
}

TEST(OpenHash, TraverseShrinksSparseTablesAndStopsOnZero) {
  open_hash_table* t = open_hash_create(509, identity_hash, same, nullptr);
  for (std::uint32_t n = 0; n < 10; ++n) insert(t, n);
  int visits = 0;
  // Returns 1 for the first two visits and 0 at the third, which ends the walk; this form must
  // leave the size at 509.
  open_hash_traverse_no_resize(t, [](void**, void* user) -> int { return ++*static_cast<int*>(user) < 3; },
                               &visits);
  EXPECT_EQ(visits, 3);
  EXPECT_EQ(open_hash_size(t), 509u);
  visits = 0;
  // The comma expression counts the visit and then yields 1, so all ten elements are visited.
  open_hash_traverse(t, [](void**, void* user) { return ++*static_cast<int*>(user), 1; }, &visits);
  EXPECT_EQ(visits, 10);
  // 31 is the first table prime with room for twice the ten elements.
  EXPECT_EQ(open_hash_size(t), 31u);
  open_hash_delete(t);
}

// An allocator that can be told to refuse, to reach the paths taken when memory runs out.
struct refusing_allocator {
  // While set, alloc answers null; release works either way, so a table can still be deleted.
  bool refuse = false;
  int frees = 0;
  static void* alloc(void* self, std::size_t count, std::size_t size) {
    // calloc returns zeroed memory, which matters because an empty slot is a null pointer.
    return static_cast<refusing_allocator*>(self)->refuse ? nullptr : std::calloc(count, size);
  }
  static void release(void* self, void* block) {
    ++static_cast<refusing_allocator*>(self)->frees;
    std::free(block);
  }
};

TEST(OpenHash, EmptyReplacesOnlyHugeSlotArrays) {
  // Neighbouring rows of the prime table on either side of the bound: with 8-byte slots they take
  // 2097112 and 1048568 bytes. Only the larger array is exchanged, for one of 251 slots.
  for (auto [requested, kept] : {std::pair{262139u, 251u}, {131071u, 131071u}}) {
    deletions = 0;
    open_hash_table* t = open_hash_create(requested, identity_hash, same, count_deletion);
    EXPECT_EQ(open_hash_size(t), requested);
    for (std::uint32_t n = 0; n < 100; ++n) insert(t, n);
    open_hash_remove(t, element(3));
    open_hash_empty(t);
    // One call from the removal and 99 from emptying; the removed element must not be counted
    // twice.
    EXPECT_EQ(deletions, 100);
    EXPECT_EQ(open_hash_size(t), kept);
    EXPECT_EQ(open_hash_element_count(t), 0u);
    EXPECT_EQ(t->deleted_count, 0u);
    EXPECT_EQ(open_hash_find(t, element(5)), nullptr);
    insert(t, 5);
    EXPECT_EQ(open_hash_find(t, element(5)), element(5));
    open_hash_delete(t);
  }
}

TEST(OpenHash, EmptyClearsInPlaceWhenNoSmallerArrayCanBeHad) {
  refusing_allocator a;
  open_hash_table* t = open_hash_create_with_arg(262139, identity_hash, same, nullptr, &a,
                                                 refusing_allocator::alloc, refusing_allocator::release);
  ASSERT_NE(t, nullptr);
  for (std::uint32_t n = 0; n < 50; ++n) insert(t, n);
  // Set only after the table is built and filled, so the first request refused is the one for the
  // smaller array.
  a.refuse = true;
  open_hash_empty(t);
  EXPECT_EQ(open_hash_size(t), 262139u);
  EXPECT_EQ(open_hash_element_count(t), 0u);
  // Looks at the slots themselves, as zeroed counters alone would not show that old elements are
  // gone.
  for (std::uint64_t i = 0; i < t->size; ++i) ASSERT_EQ(t->slots[i], nullptr);
  a.refuse = false;
  open_hash_delete(t);
  // One release for the slot array and one for the table record; a higher count would mean that
  // emptying had already released something.
  EXPECT_EQ(a.frees, 2);
}

TEST(OpenHash, FailedGrowthLeavesTheTableUnchanged) {
  refusing_allocator a;
  open_hash_table* t = open_hash_create_with_arg(7, identity_hash, same, nullptr, &a, refusing_allocator::alloc,
                                                 refusing_allocator::release);
  // Six is the most a table of 7 holds without growing, so the next insertion needs memory.
  for (std::uint32_t n = 0; n < 6; ++n) insert(t, n);
  a.refuse = true;
  // A null slot reports the failed growth, so callers have to test it before storing;
  // open_hash_expand reports the same with 0.
  EXPECT_EQ(open_hash_find_slot(t, element(6), OPEN_HASH_INSERT), nullptr);
  EXPECT_EQ(open_hash_expand(t), 0);
  EXPECT_EQ(open_hash_size(t), 7u);
  EXPECT_EQ(open_hash_element_count(t), 6u);
  a.refuse = false;
  open_hash_delete(t);
  a.refuse = true;
  EXPECT_EQ(open_hash_create_with_arg(7, identity_hash, same, nullptr, &a, refusing_allocator::alloc,
                                      refusing_allocator::release),
            nullptr);
}

TEST(OpenHash, OtherCreators) {
  open_hash_table* a = open_hash_try_create(10, open_hash_string_hash, open_hash_string_equal, nullptr);
  open_hash_table* b = open_hash_create_with_allocator(10, open_hash_pointer_hash, open_hash_pointer_equal,
                                                       nullptr, std::calloc, std::free);
  open_hash_table* c = open_hash_create_typed(10, identity_hash, same, nullptr, std::calloc, std::calloc, std::free);
  for (open_hash_table* t : {a, b, c}) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(open_hash_size(t), 13u);
  }
  const char* words[] = {"alpha", "beta", "gamma"};
  // Three words fit in 13 slots without growth, so the slot is used without a null check.
  for (const char* w : words) *open_hash_find_slot(a, w, OPEN_HASH_INSERT) = const_cast<char*>(w);
  // A separate buffer with the same letters: finding "beta" through it shows that hash and
  // comparison read the text and not the address.
  std::string probe = "beta";
  EXPECT_EQ(open_hash_find(a, probe.c_str()), words[1]);
  *open_hash_find_slot(b, words, OPEN_HASH_INSERT) = words;
  EXPECT_EQ(open_hash_find(b, words), words);
  EXPECT_EQ(open_hash_pointer_hash_function, &open_hash_pointer_hash);
  EXPECT_EQ(open_hash_pointer_equal_function, &open_hash_pointer_equal);
  for (open_hash_table* t : {a, b, c}) open_hash_delete(t);
}

TEST(OpenHashDeathTest, ClearingABadSlotAborts) {
  open_hash_table* t = open_hash_create(7, identity_hash, same, nullptr);
  insert(t, 1);
  void** live = open_hash_find_slot(t, element(1), OPEN_HASH_NO_INSERT);
  // With a single element stored, any other slot is empty; this picks slot 1 when the element sits
  // in slot 0.
  void** empty = live == t->slots ? t->slots + 1 : t->slots;
  EXPECT_DEATH(open_hash_clear_slot(t, empty), "");
  // Slot 7 of 7 is one past the end of the array.
  EXPECT_DEATH(open_hash_clear_slot(t, t->slots + 7), "");
  // The death checks above ran in child processes, so the element is still here. After this call
  // the slot is marked deleted, and clearing it again must abort too.
  open_hash_clear_slot(t, live);
  EXPECT_DEATH(open_hash_clear_slot(t, live), "");
  EXPECT_EQ(open_hash_element_count(t), 0u);
  open_hash_delete(t);
}

TEST(OpenHash, ReadyMadeHashes) {
  EXPECT_EQ(open_hash_string_hash(""), 0u);
  // Each step computes h * 67 + c - 113 modulo 2^32. From 0, "a" gives 97 - 113 = -16, which is
  // 4294967280.
  EXPECT_EQ(open_hash_string_hash("a"), 4294967280u);
  EXPECT_EQ(open_hash_string_hash("ab"), (97u - 113u) * 67u + 98u - 113u);
  // The addresses have single bits 12 and 44, exactly 32 apart, so merely xoring the upper half
  // onto the lower would make them equal.
  EXPECT_NE(open_hash_pointer_hash(reinterpret_cast<void*>(0x1000)),
            open_hash_pointer_hash(reinterpret_cast<void*>(0x100000000000)));
  // The byte hash reads unaligned buffers byte by byte with the same result, and chains.
  alignas(8) unsigned char buffer[64];
  for (int i = 0; i < 64; ++i) buffer[i] = static_cast<unsigned char>(i * 37 + 1);
  std::set<std::uint32_t> distinct;
  for (std::size_t length = 0; length <= 40; ++length) {
    alignas(8) unsigned char shifted[64];
    // Starting at offset 1 of an aligned array makes the copy unaligned; the longest one, 40
    // bytes, ends well within the 64.
    std::memcpy(shifted + 1, buffer, length);
    const std::uint32_t h = incremental_hash_bytes(buffer, length, 0);
    EXPECT_EQ(h, incremental_hash_bytes(shifted + 1, length, 0)) << length;
    distinct.insert(h);
  }
  // Lengths 0 to 40 give 41 hashes, all different, so each added byte must affect the result.
  EXPECT_EQ(distinct.size(), 41u);
  // The third argument is the starting value; it has to influence the result for chained calls to
  // depend on earlier blocks.
  EXPECT_NE(incremental_hash_bytes(buffer, 12, 1), incremental_hash_bytes(buffer, 12, 2));
}

}  // namespace
