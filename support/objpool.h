// Chunked bump allocator for records that die together, freed whole or back to a mark.
#pragma once

#include <cstdint>

struct object_pool {
  char* position;            // next free byte in the current small chunk
  std::uint32_t space_left;  // bytes left after position in the current small chunk
  void* chunks;              // newest chunk; chunks are chained newest first
};

inline constexpr std::uint32_t OBJECT_POOL_CHUNK_SIZE = 4064;    // a small chunk, header included
inline constexpr std::uint32_t OBJECT_POOL_HEADER_SIZE = 16;
inline constexpr std::uint32_t OBJECT_POOL_BIG_REQUEST = 512;    // such requests may get a chunk of their own
inline constexpr std::uint32_t OBJECT_POOL_ALIGNMENT = 8;

// Null when memory runs out (nothing stays allocated then).
object_pool* object_pool_create();
// An 8-byte-aligned block of at least size bytes (0 counts as 8), or null.
void* object_pool_alloc(object_pool* pool, std::uint32_t size);
void object_pool_free(object_pool* pool);
// Frees block and everything allocated after it; a block from elsewhere aborts the process.
void object_pool_free_after(object_pool* pool, void* block);
