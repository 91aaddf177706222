// The processor's run cache: decoded instructions kept true to memory, and the direct data pages of plain RAM.
#include <cstdlib>

#include "sim/aarch64/aarch64-decoded.h"
#include "sim/common/sim-endian.h"
#include "support/alloc.h"

namespace {

constexpr sim_address ALL_ONES = ~static_cast<sim_address>(0);

void drop_decoded(aarch64_run_cache &cache) {
  for (unsigned i = 0; i < AARCH64_DECODED_ENTRIES; ++i) cache.entries[i].pc = aarch64_empty_tag(i);
  std::memset(cache.code_pages, 0, sizeof cache.code_pages);
}

void drop_data_pages(aarch64_run_cache &cache) {
  for (aarch64_data_page &p : cache.read_pages) p = {AARCH64_NO_PAGE, nullptr};
  for (aarch64_data_page &p : cache.write_pages) p = {AARCH64_NO_PAGE, nullptr};
  cache.data_pages_used = false;
}

// A segment that alone resolves every address in it to the same RAM bytes, one address per byte.
bool plain_ram(const core_segment &s) { return s.clear && s.buffer != nullptr && s.mask == ALL_ONES; }

// Decoded words stay true only while a store can reach a word's bytes through one address, the one the word
// was fetched from: the read and write maps hold the same regions, none hides or repeats another, and no two
// share host bytes (aliases and modulo regions do).
bool code_cacheable(const core_maps &maps) {
  const core_segment_table &reads = maps.tables[READ_MAP], &writes = maps.tables[WRITE_MAP];
  if (reads.count != writes.count) return false;
  for (int i = 0; i < reads.count; ++i) {
    const core_segment &r = reads.segments[i], &w = writes.segments[i];
    if (r.base != w.base || r.bound != w.bound || r.buffer != w.buffer || r.mask != w.mask) return false;
    if (r.buffer == nullptr) continue;  // a device: its words are fetched anew every time
    if (!plain_ram(r)) return false;
    for (int j = 0; j < i; ++j) {
      const core_segment &o = reads.segments[j];
      if (o.buffer == nullptr) continue;
      const std::uint64_t r_size = std::uint64_t{r.bound} - r.base + 1, o_size = std::uint64_t{o.bound} - o.base + 1;
      if (r.buffer < o.buffer + o_size && o.buffer < r.buffer + r_size) return false;
    }
  }
  return true;
}

// Direct pages take the accesses that the memory core would carry out byte for byte in the same way: no trace
// line to print, the target's order equal to the host's, and misaligned accesses done byte by byte.
bool data_pages_allowed(processor_state *cpu) {
  return !trace_any_p(cpu) && sim_target_is_little() && alignment_mode == NONSTRICT_ALIGNMENT;
}

inline bool is_code_page(const aarch64_run_cache &cache, std::uint32_t page) {
  return (cache.code_pages[page / 64] >> (page % 64)) & 1;
}

}  // namespace

void aarch64_run_cache_create(processor_state *cpu) {
  auto *cache = static_cast<aarch64_run_cache *>(calloc_or_die(1, sizeof(aarch64_run_cache)));
  drop_decoded(*cache);
  drop_data_pages(*cache);
  cache->generation = cpu->core.generation;
  cache->code_cacheable = code_cacheable(cpu->core);
  cpu->run_cache = cache;
  cpu->memory_written = aarch64_run_cache_memory_written;
}

void aarch64_run_cache_release(processor_state *cpu) {
  std::free(cpu->run_cache);
  cpu->run_cache = nullptr;
  cpu->memory_written = nullptr;
}

bool aarch64_run_cache_prepare(processor_state *cpu) {
  aarch64_run_cache &cache = *cpu->run_cache;
  if (cache.generation != cpu->core.generation) {
    drop_decoded(cache);
    drop_data_pages(cache);
    cache.generation = cpu->core.generation;
    cache.code_cacheable = code_cacheable(cpu->core);
  }
  if (cache.data_pages_used && !data_pages_allowed(cpu)) drop_data_pages(cache);
  return cache.code_cacheable && !trace_any_p(cpu);
}

void aarch64_run_cache_memory_written(processor_state *cpu, sim_address address, std::uint32_t length) {
  aarch64_run_cache *cache = cpu->run_cache;
  if (cache == nullptr) return;
  const std::uint64_t first = address & ~sim_address{3}, end = std::uint64_t{address} + length;
  for (std::uint64_t page_start = first; page_start < end;) {
    const auto page = static_cast<std::uint32_t>(page_start >> AARCH64_PAGE_SHIFT);
    const std::uint64_t page_end = std::uint64_t{page + 1} << AARCH64_PAGE_SHIFT;
    if (is_code_page(*cache, page)) {
      for (std::uint64_t word = page_start; word < end && word < page_end; word += 4) {
        const unsigned index = aarch64_decoded_index(word);
        aarch64_decoded &entry = cache->entries[index];
        if (static_cast<sim_address>(entry.pc) == word) entry.pc = aarch64_empty_tag(index);
      }
    }
    page_start = page_end;
  }
}

void aarch64_run_cache_mark_code(aarch64_run_cache &cache, sim_address address) {
  const std::uint32_t page = address >> AARCH64_PAGE_SHIFT;
  cache.code_pages[page / 64] |= std::uint64_t{1} << (page % 64);
  aarch64_data_page &writable = cache.write_pages[page & (AARCH64_DATA_PAGES - 1)];
  if (writable.page == page) writable = {AARCH64_NO_PAGE, nullptr};
}

void aarch64_data_page_fill(processor_state *cpu, bool write, std::uint64_t address) {
  aarch64_run_cache *cache = cpu->run_cache;
  if (cache == nullptr || !data_pages_allowed(cpu)) return;
  if (cache->generation != cpu->core.generation) aarch64_run_cache_prepare(cpu);
  const std::uint32_t page = static_cast<sim_address>(address) >> AARCH64_PAGE_SHIFT;
  if (write && is_code_page(*cache, page)) return;
  const sim_address first = page << AARCH64_PAGE_SHIFT, last = first + (AARCH64_PAGE_SIZE - 1);
  const core_segment_table &t = cpu->core.tables[write ? WRITE_MAP : READ_MAP];
  for (int i = 0; i < t.count; ++i) {
    const core_segment &s = t.segments[i];
    if (s.base <= first && last <= s.bound) {
      if (!plain_ram(s)) return;
      (write ? cache->write_pages : cache->read_pages)[page & (AARCH64_DATA_PAGES - 1)] = {page, s.buffer + (first - s.base)};
      cache->data_pages_used = true;
      return;
    }
    if (s.base <= last && first <= s.bound) return;  // the page is shared with another region
  }
}
