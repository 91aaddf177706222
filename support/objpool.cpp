// Object pool: bump allocation in 4064-byte chunks, big requests in chunks of their own, release to a mark.
#include "support/objpool.h"

#include <cstdlib>

namespace {

struct chunk_header {
  chunk_header* next;    // the chunk made before this one
  char* saved_position;  // null for a small chunk; the pool's position when a big chunk was made
};
static_assert(sizeof(chunk_header) == OBJECT_POOL_HEADER_SIZE);

constexpr std::uint32_t SMALL_ROOM = OBJECT_POOL_CHUNK_SIZE - OBJECT_POOL_HEADER_SIZE;

chunk_header* head(object_pool* pool) { return static_cast<chunk_header*>(pool->chunks); }
char* start_of(chunk_header* chunk) { return reinterpret_cast<char*>(chunk) + OBJECT_POOL_HEADER_SIZE; }
char* end_of_small(chunk_header* chunk) { return reinterpret_cast<char*>(chunk) + OBJECT_POOL_CHUNK_SIZE; }
bool is_big(const chunk_header* chunk) { return chunk->saved_position != nullptr; }

bool holds(chunk_header* chunk, const char* block) {
  if (is_big(chunk)) return start_of(chunk) == block;
  return reinterpret_cast<char*>(chunk) < block && end_of_small(chunk) > block;
}

void* bump(object_pool* pool, std::uint32_t size) {
  char* block = pool->position;
  pool->position += size;
  pool->space_left -= size;
  return block;
}

}  // namespace

object_pool* object_pool_create() {
  auto* pool = static_cast<object_pool*>(std::malloc(sizeof(object_pool)));
  auto* chunk = static_cast<chunk_header*>(std::malloc(OBJECT_POOL_CHUNK_SIZE));
  if (pool == nullptr || chunk == nullptr) {
    std::free(pool);
    std::free(chunk);
    return nullptr;
  }
  chunk->next = nullptr;
  chunk->saved_position = nullptr;
  pool->chunks = chunk;
  pool->position = start_of(chunk);
  pool->space_left = SMALL_ROOM;
  return pool;
}

void* object_pool_alloc(object_pool* pool, std::uint32_t size) {
  const std::uint32_t rounded = size == 0 ? OBJECT_POOL_ALIGNMENT : (size + 7u) & ~7u;
  if (rounded + OBJECT_POOL_HEADER_SIZE < size) return nullptr;  // the rounding overflowed
  if (rounded <= pool->space_left) return bump(pool, rounded);
  if (rounded >= OBJECT_POOL_BIG_REQUEST) {
    auto* big = static_cast<chunk_header*>(std::malloc(std::size_t{rounded} + OBJECT_POOL_HEADER_SIZE));
    if (big == nullptr) return nullptr;
    big->next = head(pool);
    big->saved_position = pool->position;
    pool->chunks = big;
    return start_of(big);
  }
  auto* small = static_cast<chunk_header*>(std::malloc(OBJECT_POOL_CHUNK_SIZE));
  if (small == nullptr) return nullptr;
  small->next = head(pool);
  small->saved_position = nullptr;
  pool->chunks = small;
  pool->position = start_of(small);
  pool->space_left = SMALL_ROOM;
  return bump(pool, rounded);
}

void object_pool_free(object_pool* pool) {
  for (chunk_header* chunk = head(pool); chunk != nullptr;) {
    chunk_header* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
  std::free(pool);
}

void object_pool_free_after(object_pool* pool, void* block) {
  char* const b = static_cast<char*>(block);
  chunk_header* owner = head(pool);
  chunk_header* newer_small = nullptr;  // the last small chunk passed before the owner
  for (; owner != nullptr && !holds(owner, b); owner = owner->next)
    if (!is_big(owner)) newer_small = owner;
  if (owner == nullptr) std::abort();

  if (is_big(owner)) {
    // Everything from the newest chunk down to the big block's own chunk goes.
    chunk_header* rest = owner->next;
    char* position = owner->saved_position;
    for (chunk_header* chunk = head(pool); chunk != rest;) {
      chunk_header* next = chunk->next;
      std::free(chunk);
      chunk = next;
    }
    pool->chunks = rest;
    pool->position = position;
    chunk_header* small = rest;
    while (is_big(small)) small = small->next;
    pool->space_left = static_cast<std::uint32_t>(end_of_small(small) - position);
    return;
  }

  // Chunks newer than the block's small chunk: all of them up to the newest small chunk after it,
  // then the big chunks made after the block was handed out.
  chunk_header* chunk = head(pool);
  if (newer_small != nullptr) {
    for (bool passed = false; !passed;) {
      chunk_header* next = chunk->next;
      passed = chunk == newer_small;
      std::free(chunk);
      chunk = next;
    }
  }
  while (chunk != owner && chunk->saved_position > b) {
    chunk_header* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
  pool->chunks = chunk;
  pool->position = b;
  pool->space_left = static_cast<std::uint32_t>(end_of_small(owner) - b);
}
