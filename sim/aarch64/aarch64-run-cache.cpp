// The processor's run cache: blocks of decoded instructions kept true to memory, and the direct data pages of plain RAM.
#include <algorithm>
#include <cstdlib>

#include "sim/aarch64/aarch64-cpu.h"
#include "sim/aarch64/aarch64-decoded.h"
#include "sim/common/sim-endian.h"
#include "support/alloc.h"

namespace {

constexpr sim_address ALL_ONES = ~static_cast<sim_address>(0);

// Drops every block. When none has been built since the last drop, the tables are as a drop leaves them and
// stay: a run's start drops twice, for the memory map and for the traces on, and each drop rewrites about
// 3 MB of tables. The cache as allocated (`fresh`) is always made empty.
void drop_decoded(aarch64_run_cache &cache, bool fresh = false) {
  ++cache.drops;
  if (cache.entries_used == 0 && !fresh) return;
  for (unsigned i = 0; i < AARCH64_BLOCK_SLOTS; ++i) cache.blocks[i] = {aarch64_empty_tag(i), nullptr, 0, nullptr};
  cache.entries_used = 0;
  if (cache.traced != nullptr) cache.traced->text_used = 0;
  std::memset(cache.code_pages, 0, sizeof cache.code_pages);
  std::memset(cache.block_words, 0, sizeof cache.block_words);
  std::memset(cache.continued_words, 0, sizeof cache.continued_words);
  cache.continued_blocks = 0;
}

aarch64_flat_region no_flat_region() {
  aarch64_flat_region flat{0, nullptr, {}};
  for (std::int64_t &last : flat.last_offset) last = -1;
  return flat;
}

void drop_data_pages(processor_state *cpu) {
  aarch64_run_cache &cache = *cpu->run_cache;
  cpu->arch.flat_read = cpu->arch.flat_write = no_flat_region();
  for (aarch64_data_page &p : cache.read_pages) p = {AARCH64_NO_PAGE, 0};
  for (aarch64_data_page &p : cache.write_pages) p = {AARCH64_NO_PAGE, 0};
  cache.data_pages_used = false;
}

// A segment that alone resolves every address in it to the same RAM bytes, one address per byte.
bool plain_ram(const core_segment &s) { return s.clear && s.buffer != nullptr && s.mask == ALL_ONES; }

aarch64_flat_region largest_plain_ram(const core_segment_table &t) {
  aarch64_flat_region flat = no_flat_region();
  std::uint64_t largest = 0;
  for (int i = 0; i < t.count; ++i) {
    const core_segment &s = t.segments[i];
    const std::uint64_t size = std::uint64_t{s.bound} - s.base + 1;
    if (!plain_ram(s) || size <= largest) continue;
    largest = size;
    flat.base = s.base;
    flat.host = s.buffer;
    for (unsigned k = 0; k < AARCH64_FLAT_SIZES; ++k)
      flat.last_offset[k] = static_cast<std::int64_t>(size) - (std::int64_t{1} << k);
  }
  return flat;
}

// The store region starts after the last page of decoded code in it: the code pages below it are reached
// through the direct pages, which leave them out.
void keep_code_out_of_flat_write(processor_state *cpu, std::uint32_t page) {
  aarch64_flat_region &flat = cpu->arch.flat_write;
  if (flat.last_offset[0] < 0) return;
  const std::uint64_t start = flat.base, end = start + static_cast<std::uint64_t>(flat.last_offset[0]) + 1;
  const std::uint64_t page_start = std::uint64_t{page} << AARCH64_PAGE_SHIFT;
  const std::uint64_t page_end = page_start + AARCH64_PAGE_SIZE;
  if (page_end <= start || page_start >= end) return;
  const std::uint64_t cut = page_end - start;
  flat.base = static_cast<std::uint32_t>(page_end);
  flat.host += cut;
  for (std::int64_t &last : flat.last_offset) last = std::max<std::int64_t>(last - static_cast<std::int64_t>(cut), -1);
}

void open_flat_regions(processor_state *cpu) {
  aarch64_run_cache &cache = *cpu->run_cache;
  cpu->arch.flat_read = largest_plain_ram(cpu->core.tables[READ_MAP]);
  cpu->arch.flat_write = largest_plain_ram(cpu->core.tables[WRITE_MAP]);
  if (cache.entries_used != 0)  // blocks kept from an earlier run: their pages stay out of the store region
    for (std::uint32_t page = 0; page < AARCH64_PAGES; ++page)
      if (cache.code_pages[page] != 0) keep_code_out_of_flat_write(cpu, page);
  cache.data_pages_used = true;
}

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
// line to print (the memory and core traces report every access), the target's order equal to the host's, and
// misaligned accesses done byte by byte.
bool data_pages_allowed(processor_state *cpu) {
  return !trace_p(cpu, TRACE_MEMORY_IDX) && !trace_p(cpu, TRACE_CORE_IDX) && sim_target_is_little() &&
         alignment_mode == NONSTRICT_ALIGNMENT;
}

// The traces that a run of blocks prints as the word-by-word loop does: those whose lines come before an
// instruction (printed by the trace points), from the class handlers of the instructions that print (memory
// instructions, run in place while the direct pages are closed; calls and returns), from the event queue, and
// those that print nothing for the processor; under the decode and register traces every instruction runs its
// class handler, from the blocks' words. The core trace reports every access of the memory core, the fetches
// among them: it keeps the word-by-word loop.
bool blocks_allowed(const processor_state *cpu) { return !trace_p(cpu, TRACE_CORE_IDX); }

bool wants_trace_points(const processor_state *cpu) {
  return trace_p(cpu, TRACE_INSN_IDX) || trace_p(cpu, TRACE_DISASM_IDX) || trace_p(cpu, TRACE_LINENUM_IDX);
}

aarch64_block_mode wanted_block_mode(processor_state *cpu) {
  return {.trace_points = wants_trace_points(cpu),
          .calls_to_class_handlers = trace_p(cpu, TRACE_BRANCH_IDX),
          .memory_in_place = !data_pages_allowed(cpu)};
}

void set_block_mode(aarch64_run_cache &cache, aarch64_block_mode mode) {
  if (mode.trace_points && cache.traced == nullptr)
    cache.traced = static_cast<aarch64_traced_entries *>(calloc_or_die(1, sizeof(aarch64_traced_entries)));
  if (cache.mode == mode) return;
  drop_decoded(cache);
  cache.mode = mode;
}

// Each instruction of a new block gets a trace point in front of its handler (the end entry is none).
void put_trace_points(aarch64_run_cache &cache, aarch64_decoded *first, unsigned length) {
  aarch64_traced_entries &traced = *cache.traced;
  for (unsigned k = 0; k < length; ++k) {
    const auto index = static_cast<std::size_t>(first + k - cache.entries);
    traced.exec[index] = first[k].exec;
    traced.text_length[index] = AARCH64_NO_TEXT;
    first[k].exec = aarch64_exec_trace_point;
  }
}

inline bool is_code_page(const aarch64_run_cache &cache, std::uint32_t page) {
  return (cache.code_pages[page] & AARCH64_CODE_PAGE) != 0;
}

inline unsigned word_mark(sim_address word) { return (word >> 2) & (AARCH64_WORD_MARKS - 1); }
inline bool marked(const std::uint64_t *marks, sim_address word) {
  const unsigned mark = word_mark(word);
  return (marks[mark / 64] >> (mark % 64)) & 1;
}
inline void mark(std::uint64_t *marks, sim_address word) {
  const unsigned mark = word_mark(word);
  marks[mark / 64] |= std::uint64_t{1} << (mark % 64);
}
inline bool in_some_block(const aarch64_run_cache &cache, sim_address word) { return marked(cache.block_words, word); }

// Records that a block holds the word at `address` (`continued`: after a branch it runs on through): the page's
// stores must reach the memory core from now on, and a store to the word looks for the blocks that hold it.
void mark_code(processor_state *cpu, sim_address address, bool continued) {
  aarch64_run_cache &cache = *cpu->run_cache;
  const std::uint32_t page = address >> AARCH64_PAGE_SHIFT;
  if (cache.code_pages[page] == 0) keep_code_out_of_flat_write(cpu, page);
  cache.code_pages[page] |= AARCH64_CODE_PAGE;
  aarch64_data_page &writable = cache.write_pages[page & (AARCH64_DATA_PAGES - 1)];
  if (writable.base == (address & ~(AARCH64_PAGE_SIZE - 1))) writable = {AARCH64_NO_PAGE, 0};
  mark(cache.block_words, address);
  if (continued) mark(cache.continued_words, address);
}

// The slot of the block that holds the word at `address` as its k-th word, the k-th after its first, or null. A
// block holds at most AARCH64_BLOCK_LENGTH words, so it starts at one of as many addresses; words are fetched
// through the low 32 bits of their address, so the addresses are compared there.
template <typename Cache>
auto *block_holding(Cache &cache, sim_address word, unsigned k) {
  const sim_address first = word - 4 * k;
  auto &slot = cache.blocks[aarch64_block_index(first)];
  const bool holds = static_cast<sim_address>(slot.pc) == first && slot.length > k &&
                     static_cast<sim_address>(slot.first[k].pc) == word;  // not a word a branch ran on past
  return holds ? &slot : nullptr;
}

// Runs `found` on the slot of every block that holds the word: those that hold it among their first run of
// words, found by its address, and the continued blocks that hold it after a branch, found by a search of them
// when the word is marked as continued into. A block may be found twice.
template <typename Cache, typename Found>
void for_blocks_holding(Cache &cache, sim_address word, Found found) {
  for (unsigned k = 0; k < AARCH64_BLOCK_LENGTH; ++k)
    if (auto *block = block_holding(cache, word, k)) found(*block);
  if (!marked(cache.continued_words, word)) return;
  for (std::uint32_t link = cache.continued_blocks; link != 0; link = cache.entries[link - 1].word) {
    const aarch64_decoded &header = cache.entries[link - 1];
    auto &slot = cache.blocks[aarch64_block_index(header.pc)];
    if (slot.pc != header.pc || slot.first != &header + 1) continue;  // it has left the cache
    for (unsigned k = 0; k < slot.length; ++k) {
      if (static_cast<sim_address>(slot.first[k].pc) != word) continue;
      found(slot);
      break;
    }
  }
}

// A block that leaves its slot: the branches that keep it find its first entry dropped.
void leave_the_cache(aarch64_run_cache &cache, aarch64_block &block) {
  ++cache.drops;
  if (block.first != nullptr) block.first->exec = aarch64_exec_dropped_block;
  block.pc = aarch64_empty_tag(aarch64_block_index(block.pc));
}

// The bytes of an aligned instruction word when they are plain RAM, which changes only through stores that
// the memory core reports; null for device memory and for words that cannot be fetched.
const unsigned char *cacheable_code(processor_state *cpu, std::uint64_t pc) {
  if ((pc & 3) != 0) return nullptr;
  const auto address = static_cast<sim_address>(pc);
  const core_segment_table &t = cpu->core.tables[READ_MAP];
  for (int i = 0; i < t.count; ++i) {
    const core_segment &s = t.segments[i];
    if (s.base <= address && address + 3 <= s.bound) return plain_ram(s) ? s.buffer + (address - s.base) : nullptr;
  }
  return nullptr;
}

// A block runs on through a B only among its first entries: a block longer than the countdown left before the
// next event runs in pieces through the run loop's slow path, which costs more than a B saves.
constexpr unsigned RUN_ON_LENGTH = AARCH64_BLOCK_LENGTH / 2;

// Whether the block whose last entry (of `length`) is a B goes on at the branch's target, the branch then
// falling through to it: when the target is plain RAM, the branch is among the block's first RUN_ON_LENGTH
// entries, and the target is none of the block's words, so that "b ." and a cycle of branches end the block as
// an unconditional branch does (a branch to the block's own start keeps its block and runs it again).
bool runs_on_at_target(processor_state *cpu, aarch64_decoded *first, unsigned length) {
  static_assert(RUN_ON_LENGTH + 1 < AARCH64_BLOCK_LENGTH);  // room for the target's entry
  aarch64_decoded &branch = first[length - 1];
  if (length > RUN_ON_LENGTH) return false;
  const std::uint64_t target = branch.imm;
  if (target == AARCH64_TOP_LEVEL_RETURN || cacheable_code(cpu, target) == nullptr) return false;
  for (unsigned k = 0; k < length; ++k)
    if (static_cast<sim_address>(first[k].pc) == static_cast<sim_address>(target)) return false;
  return aarch64_make_branch_run_on(branch);
}

}  // namespace

void aarch64_run_cache_create(processor_state *cpu) {
  auto *cache = static_cast<aarch64_run_cache *>(calloc_or_die(1, sizeof(aarch64_run_cache)));
  cpu->run_cache = cache;
  drop_decoded(*cache, true);
  drop_data_pages(cpu);
  cache->generation = cpu->core.generation;
  cache->code_cacheable = code_cacheable(cpu->core);
  cpu->memory_written = aarch64_run_cache_memory_written;
}

void aarch64_run_cache_release(processor_state *cpu) {
  if (aarch64_traced_entries *traced = cpu->run_cache->traced; traced != nullptr) {
    std::free(traced->text);
    std::free(traced);
  }
  std::free(cpu->run_cache);
  cpu->run_cache = nullptr;
  cpu->memory_written = nullptr;
}

bool aarch64_class_handlers_only(const processor_state *cpu) {
  return trace_p(cpu, TRACE_DECODE_IDX) || trace_p(cpu, TRACE_REGISTER_IDX);
}

bool aarch64_run_cache_prepare(processor_state *cpu) {
  aarch64_run_cache &cache = *cpu->run_cache;
  if (cache.generation != cpu->core.generation) {
    drop_decoded(cache);
    drop_data_pages(cpu);
    cache.generation = cpu->core.generation;
    cache.code_cacheable = code_cacheable(cpu->core);
  }
  if (!data_pages_allowed(cpu)) {
    if (cache.data_pages_used) drop_data_pages(cpu);
  } else if (!cache.data_pages_used) {
    open_flat_regions(cpu);
  }
  if (!cache.code_cacheable || cache.word_by_word_only || !blocks_allowed(cpu)) return false;
  set_block_mode(cache, wanted_block_mode(cpu));
  return true;
}

void aarch64_run_cache_memory_written(processor_state *cpu, sim_address address, std::uint32_t length) {
  aarch64_run_cache *cache = cpu->run_cache;
  if (cache == nullptr) return;
  const std::uint64_t first = address & ~sim_address{3}, end = std::uint64_t{address} + length;
  for (std::uint64_t page_start = first; page_start < end;) {
    const auto page = static_cast<std::uint32_t>(page_start >> AARCH64_PAGE_SHIFT);
    const std::uint64_t page_end = std::uint64_t{page + 1} << AARCH64_PAGE_SHIFT;
    if (is_code_page(*cache, page)) {
      for (std::uint64_t w = page_start; w < end && w < page_end; w += 4) {
        const auto word = static_cast<sim_address>(w);
        if (!in_some_block(*cache, word)) continue;
        for_blocks_holding(*cache, word, [&](aarch64_block &block) { leave_the_cache(*cache, block); });
      }
    }
    page_start = page_end;
  }
}

aarch64_block aarch64_block_of(aarch64_run_cache &cache, const aarch64_decoded *entry) {
  aarch64_decoded *header = cache.entries + (entry - cache.entries);
  while (!aarch64_block_header(*header)) --header;
  return {header->pc, header + 1, static_cast<std::uint32_t>(header->imm), header[1].exec};
}

bool aarch64_run_cache_holds(const aarch64_run_cache &cache, std::uint64_t address) {
  bool held = false;
  for_blocks_holding(cache, static_cast<sim_address>(address), [&](const aarch64_block &) { held = true; });
  return held;
}

const aarch64_block *aarch64_run_cache_build_block(processor_state *cpu, std::uint64_t pc) {
  aarch64_run_cache &cache = *cpu->run_cache;
  if (AARCH64_BLOCK_ENTRIES - cache.entries_used < AARCH64_BLOCK_LENGTH + 2) drop_decoded(cache);
  aarch64_decoded *const header = cache.entries + cache.entries_used;
  aarch64_decoded *const first = header + 1;
  unsigned length = 0;
  aarch64_block_role role = aarch64_block_role::falls_through;
  aarch64_block_role roles[AARCH64_BLOCK_LENGTH];
  bool continued = false;
  // A block ends at an unconditional branch or an instruction left to the class handlers, before a word that
  // is not plain RAM, and before the return marker, where the run ends; it runs on through a B instead where it
  // can.
  std::uint64_t at = pc;
  while (role != aarch64_block_role::ends && length < AARCH64_BLOCK_LENGTH) {
    const unsigned char *bytes = at == AARCH64_TOP_LEVEL_RETURN ? nullptr : cacheable_code(cpu, at);
    if (bytes == nullptr) break;
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    role = roles[length] = aarch64_decode(first[length], sim_endian_little_to_host_4(word), at, cache.mode);
    mark_code(cpu, static_cast<sim_address>(at), continued);
    ++length;
    at += 4;
    if (role == aarch64_block_role::ends && runs_on_at_target(cpu, first, length)) {
      role = roles[length - 1] = aarch64_block_role::falls_through;
      at = first[length - 1].imm;
      continued = true;
    }
  }
  if (length == 0) return nullptr;
  const bool closed = role == aarch64_block_role::ends;
  if (!closed) first[length] = {at, aarch64_exec_block_end, 0, 0, 0, 0, 0, 0};
  // A conditional branch taken leaves the block with the ticks of the entries after it unused: it holds
  // their number.
  for (unsigned k = 0; k < length; ++k) {
    if (roles[k] != aarch64_block_role::may_leave) continue;
    first[k].m = static_cast<std::uint8_t>(length - k - 1);
    if (first[k].imm == pc) aarch64_make_block_loop(first, k);
  }
  if (cache.mode.trace_points) put_trace_points(cache, first, length);
  else aarch64_fuse_block(first, length);
  *header = {pc, nullptr, length, continued ? cache.continued_blocks : 0, 0, 0, 0, 0};
  if (continued) cache.continued_blocks = static_cast<std::uint32_t>(header - cache.entries) + 1;
  cache.entries_used += 1 + length + (closed ? 0 : 1);
  aarch64_block &slot = cache.blocks[aarch64_block_index(pc)];
  leave_the_cache(cache, slot);
  slot = {pc, first, length, first->exec};
  return &slot;
}

unsigned char *aarch64_paged_bytes(const aarch64_data_page *table, sim_address a, unsigned size) {
  unsigned char *host;
  if (aarch64_aligned_data_bytes(table, a, size, host) || aarch64_data_page_bytes(table, a, size, host)) return host;
  return nullptr;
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
      const auto host = reinterpret_cast<std::uintptr_t>(s.buffer + (first - s.base));
      (write ? cache->write_pages : cache->read_pages)[page & (AARCH64_DATA_PAGES - 1)] = {first, host - first};
      cache->data_pages_used = true;
      return;
    }
    if (s.base <= last && first <= s.bound) return;  // the page is shared with another region
  }
}
