// The object pool's chunk arithmetic, big blocks, and release back to a mark.
#include "support/objpool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks the object pool by reading its bookkeeping (space_left, position and the chain of chunks)
// next to the blocks it hands out. Each test creates a pool, allocates from it and frees it at the
// end; some release back to an earlier block in between and check what is left. The helper follows
// the pointer stored at the start of each chunk, so it depends on that link staying the first
// word.
int chunk_count(object_pool* pool) {
  int n = 0;
  for (void* c = pool->chunks; c != nullptr; c = *static_cast<void**>(c)) ++n;
  return n;
}

TEST(ObjectPool, FirstChunkServes4048Bytes) {
  object_pool* pool = object_pool_create();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->space_left, 4048u);
  // 506 blocks of 8 bytes use up exactly the 4048 of the first chunk, so the next request, however
  // small, has to open a second one.
  for (int i = 0; i < 506; ++i) {
    void* p = object_pool_alloc(pool, 8);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
  }
  EXPECT_EQ(pool->space_left, 0u);
  EXPECT_EQ(chunk_count(pool), 1);
  object_pool_alloc(pool, 8);
  EXPECT_EQ(chunk_count(pool), 2);
  object_pool_free(pool);
}

TEST(ObjectPool, SizesRoundToEight) {
  object_pool* pool = object_pool_create();
  // Even a zero size costs 8 bytes. These three take 24 together, and the 9 below rounds up to 16.
  for (std::uint32_t size : {0u, 1u, 8u}) {
    const std::uint32_t before = pool->space_left;
    object_pool_alloc(pool, size);
    EXPECT_EQ(before - pool->space_left, 8u) << size;
  }
  object_pool_alloc(pool, 9);
  EXPECT_EQ(pool->space_left, 4048u - 24 - 16);
  EXPECT_EQ(object_pool_alloc(pool, 0xFFFFFFF5u), nullptr);  // rounding overflows
  object_pool_free(pool);
}

TEST(ObjectPool, BigRequestsGetTheirOwnChunkOnlyWhenTheyDoNotFit) {
  object_pool* pool = object_pool_create();
  void* fits = object_pool_alloc(pool, 600);
  EXPECT_EQ(chunk_count(pool), 1);
  EXPECT_EQ(static_cast<char*>(fits) + 600, pool->position);
  object_pool_alloc(pool, 3400);
  // 4048 - 600 - 3400 leaves 48 bytes, too few for either big request below. Both get chunks of
  // their own while the small chunk stays current.
  const std::uint32_t left = pool->space_left;
  char* const position = pool->position;
  void* big1 = object_pool_alloc(pool, 511);
  void* big2 = object_pool_alloc(pool, 600);
  EXPECT_EQ(chunk_count(pool), 3);
  EXPECT_EQ(pool->space_left, left);
  EXPECT_EQ(pool->position, position);
  std::memset(big1, 1, 512);
  std::memset(big2, 2, 600);
  object_pool_alloc(pool, 100);  // a small request that does not fit starts a new small chunk
  EXPECT_EQ(chunk_count(pool), 4);
  object_pool_free(pool);
}

TEST(ObjectPool, FreeAfterTheFirstBlockEmptiesThePool) {
  object_pool* pool = object_pool_create();
  void* first = object_pool_alloc(pool, 16);
  for (int i = 0; i < 1000; ++i) object_pool_alloc(pool, i % 3 == 0 ? 700 : 40);
  // The mark itself is released too, which is why the next allocation returns the same address.
  object_pool_free_after(pool, first);
  EXPECT_EQ(chunk_count(pool), 1);
  EXPECT_EQ(pool->space_left, 4048u);
  EXPECT_EQ(object_pool_alloc(pool, 8), first);
  object_pool_free(pool);
}

TEST(ObjectPool, FreeAfterABigBlockRestoresItsPosition) {
  object_pool* pool = object_pool_create();
  auto* kept = static_cast<char*>(object_pool_alloc(pool, 64));
  std::memset(kept, 'k', 64);
  char* const position = pool->position;
  const std::uint32_t left = pool->space_left;
  // 4000 exceeds the 3984 bytes left and gets its own chunk, but the 64 and 2000 after it come
  // from the first chunk. Releasing the big block has to take those back as well.
  void* big = object_pool_alloc(pool, 4000);
  object_pool_alloc(pool, 64);
  object_pool_alloc(pool, 2000);
  object_pool_free_after(pool, big);
  EXPECT_EQ(pool->position, position);
  EXPECT_EQ(pool->space_left, left);
  EXPECT_EQ(chunk_count(pool), 1);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(kept[i], 'k');
  object_pool_free(pool);
}

TEST(ObjectPoolDeathTest, ForeignBlockAborts) {
  object_pool* pool = object_pool_create();
  int outside = 0;
  EXPECT_DEATH(object_pool_free_after(pool, &outside), "");
  // The abort happens in a child process, so this process still owns an intact pool.
  object_pool_free(pool);
}

// Random allocations and releases: every block handed out before a mark keeps its contents,
// and the sanitizer sees no access to a released chunk.
TEST(ObjectPool, RandomMarksKeepOlderBlocks) {
  std::mt19937 random(11);
  object_pool* pool = object_pool_create();
  struct block {
    unsigned char* at;
    std::uint32_t size;
    unsigned char fill;
  };
  std::vector<block> live;
  for (int step = 0; step < 4000; ++step) {
    if (random() % 10 == 0 && !live.empty()) {
      const std::size_t mark = random() % live.size();
      object_pool_free_after(pool, live[mark].at);
      // The marked block went with all later ones, so only indexes below the mark stay live.
      live.resize(mark);
      for (const block& b : live)
        for (std::uint32_t i = 0; i < b.size; ++i) ASSERT_EQ(b.at[i], b.fill);
      continue;
    }
    const std::uint32_t size = random() % 4 == 0 ? 400 + random() % 3000 : random() % 100;
    auto* at = static_cast<unsigned char*>(object_pool_alloc(pool, size));
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % 8, 0u);
    const auto fill = static_cast<unsigned char>(step);
    std::memset(at, fill, size);
    live.push_back({at, size, fill});
  }
  object_pool_free(pool);
}

}  // namespace
