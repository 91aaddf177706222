// Pre-decoded instructions: the entry the run loop executes, the processor's cache of entries and direct data pages.
#pragma once

#include <cstdint>
#include <cstring>

#include "sim/common/sim-base.h"

struct aarch64_decoded;

// A decoded handler: executes the instruction at `pc` from the operands decoded once and answers the next PC,
// or leaves the instruction to the class handlers (a refused or rare encoding, a memory access outside the
// direct data pages) through aarch64_leave_to_class_handlers, having changed nothing.
using aarch64_exec_fn = std::uint64_t (*)(processor_state *cpu, const aarch64_decoded &insn, std::uint64_t pc);

// The PC a handler answers when it leaves its instruction to the class handlers: odd, so no entry is tagged
// with it. A branch to it is told apart by the run cache's left_pending flag.
inline constexpr std::uint64_t AARCH64_RUN_GENERIC = 0xfffffffffffffff1ull;

// One decoded instruction. The register fields hold general-register slots: 0-31 as the operand means it (31
// is SP where the operand allows it), AARCH64_ZR_SLOT reads zero and AARCH64_DISCARD_SLOT takes a write to
// the zero register. What `imm` and the spare register fields hold is the handler's own (see its decoder).
struct aarch64_decoded {
  std::uint64_t pc;  // the address decoded; the cache tag
  aarch64_exec_fn exec;
  std::uint64_t imm;
  std::uint32_t word;
  std::uint8_t d, n, m, a;
};
static_assert(sizeof(aarch64_decoded) == 32);

// Fills `insn` (all but its tag) for the instruction word.
void aarch64_decode(aarch64_decoded &insn, std::uint32_t word);

// The handler of every instruction left to the class handlers.
std::uint64_t aarch64_exec_generic(processor_state *cpu, const aarch64_decoded &insn, std::uint64_t pc);

// ---- Direct data pages ------------------------------------------------------------------------------------------

inline constexpr unsigned AARCH64_PAGE_SHIFT = 12;
inline constexpr std::uint32_t AARCH64_PAGE_SIZE = 1u << AARCH64_PAGE_SHIFT;
inline constexpr unsigned AARCH64_DATA_PAGES = 1024;  // direct-mapped by page number
inline constexpr std::uint32_t AARCH64_NO_PAGE = 0xffffffffu;

// A simulated page that is plain RAM of one region: its host bytes.
struct aarch64_data_page {
  std::uint32_t page;  // page number, AARCH64_NO_PAGE when empty
  unsigned char *host;
};

// ---- The processor's run cache ------------------------------------------------------------------------------------

inline constexpr unsigned AARCH64_DECODED_ENTRIES = 1u << 16;  // direct-mapped by PC / 4
inline constexpr std::uint32_t AARCH64_PAGES = 1u << (32 - AARCH64_PAGE_SHIFT);

struct aarch64_run_cache {
  aarch64_data_page read_pages[AARCH64_DATA_PAGES];
  aarch64_data_page write_pages[AARCH64_DATA_PAGES];
  // The memory core's map generation the tables were built from, and what that map allows.
  std::uint32_t generation;
  bool code_cacheable;  // every RAM byte has one address and reads and writes see the same regions
  bool data_pages_used;
  // One bit per simulated page that holds decoded instructions; its stores go through the memory core,
  // which reports them so that the decoded words are dropped.
  std::uint64_t code_pages[AARCH64_PAGES / 64];
  // The instruction a handler left to the class handlers, to be run there before the next one.
  aarch64_decoded left;
  bool left_pending;
  // Whether the run loop holds the event queue's countdown, and the part of it not held (aarch64-run.cpp).
  bool countdown_held;
  std::int64_t countdown_rest;
  aarch64_decoded entries[AARCH64_DECODED_ENTRIES];
};

inline std::uint64_t aarch64_leave_to_class_handlers(processor_state *cpu, const aarch64_decoded &insn,
                                                     std::uint64_t pc) {
  aarch64_run_cache &cache = *cpu->run_cache;
  cache.left = insn;
  cache.left.pc = pc;
  cache.left_pending = true;
  return AARCH64_RUN_GENERIC;
}

inline unsigned aarch64_decoded_index(std::uint64_t pc) {
  return static_cast<unsigned>(pc >> 2) & (AARCH64_DECODED_ENTRIES - 1);
}

// The entry for a PC, found as the run loop finds it for every instruction: the PC's word index, scaled to
// the entry size, in one shift and one mask.
inline const aarch64_decoded *aarch64_decoded_entry(const aarch64_decoded *entries, std::uint64_t pc) {
  static_assert(sizeof(aarch64_decoded) == 32);
  const std::uint64_t offset = (pc << 3) & (std::uint64_t{AARCH64_DECODED_ENTRIES - 1} << 5);
  return reinterpret_cast<const aarch64_decoded *>(reinterpret_cast<const unsigned char *>(entries) + offset);
}

// A tag that no PC mapping to `index` can have, so the entry misses until it is filled.
inline std::uint64_t aarch64_empty_tag(unsigned index) { return static_cast<std::uint64_t>(index ^ 1u) << 2; }

// Host bytes for `size` bytes at the address when they lie in one direct page of the table, else null.
inline unsigned char *aarch64_data_page_bytes(const aarch64_data_page *table, std::uint64_t address, unsigned size) {
  const auto a = static_cast<sim_address>(address);
  const aarch64_data_page &p = table[(a >> AARCH64_PAGE_SHIFT) & (AARCH64_DATA_PAGES - 1)];
  const sim_address offset = a & (AARCH64_PAGE_SIZE - 1);
  if (p.page != (a >> AARCH64_PAGE_SHIFT) || offset > AARCH64_PAGE_SIZE - size) return nullptr;
  return p.host + offset;
}

// Creation and release with the processor; the cache is built empty.
void aarch64_run_cache_create(processor_state *cpu);
void aarch64_run_cache_release(processor_state *cpu);

// Brings the tables in line with the memory map and with what the run may use: direct data pages only for
// an untraced, little-endian, non-strict run. Answers whether decoded instructions may be cached.
bool aarch64_run_cache_prepare(processor_state *cpu);

// Drops the decoded words in [address, address + length): the memory core reports every store it makes.
void aarch64_run_cache_memory_written(processor_state *cpu, sim_address address, std::uint32_t length);

// Records that the page holds a decoded instruction: its stores must reach the memory core from now on.
void aarch64_run_cache_mark_code(aarch64_run_cache &cache, sim_address address);

// After a slow access that succeeded: enters the page of `address` into the read or write table when it is
// plain RAM that the run may reach directly.
void aarch64_data_page_fill(processor_state *cpu, bool write, std::uint64_t address);
