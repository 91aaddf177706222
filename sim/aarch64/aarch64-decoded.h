// Pre-decoded instructions: the entry the run loop executes, the processor's cache of entries and direct data pages.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "sim/common/sim-base.h"

struct aarch64_decoded;

// A decoded handler: executes the instruction from the operands decoded once. Decoded instructions run in
// blocks, consecutive words held as consecutive entries: a handler that falls through runs the next entry's
// handler as its last step (aarch64_next, a tail call), and a branch taken, or the end entry that closes a
// block, goes on in the block at the next PC (aarch64_run_block_at), or answers the next PC to the run loop
// when it cannot. A handler may also leave its instruction to the class handlers (a refused or rare encoding,
// a memory access outside the direct data pages) through aarch64_leave_to_class_handlers, having changed
// nothing.
//
// `held` is the part of the event queue's countdown that the run of blocks holds: the ticks it may still run
// before the run loop looks. It passes from handler to handler as an argument, so that it stays in a register
// while the run lasts; a handler that answers a PC to the run loop stores it in the processor record
// (decoded_countdown) first, and the run loop passes it in from there when a run starts.
using aarch64_exec_fn = std::uint64_t (*)(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held);

// The PC a handler answers when it leaves its instruction to the class handlers: odd, so no block starts at
// it. A branch to it is told apart by the run cache's left_pending flag.
inline constexpr std::uint64_t AARCH64_RUN_GENERIC = 0xfffffffffffffff1ull;

// One decoded instruction. The register fields hold general-register slots: 0-31 as the operand means it (31
// is SP where the operand allows it), AARCH64_ZR_SLOT reads zero and AARCH64_DISCARD_SLOT takes a write to
// the zero register. What `imm` and the spare register fields hold is the handler's own (see its decoder).
struct aarch64_decoded {
  std::uint64_t pc;  // the address decoded
  aarch64_exec_fn exec;
  std::uint64_t imm;
  std::uint32_t word;
  std::uint8_t d, n, m, a;
};
static_assert(sizeof(aarch64_decoded) == 32);

// The block's next entry, which every handler that falls through runs as its last step. Its handler is read
// before the instruction changes anything (no handler writes a decoded entry), so that the jump to it is known
// early; the entry itself is formed from the handler's own at the jump, so that the handler's entry stays
// where it came in and needs no copy to be passed on.
struct aarch64_next {
  explicit aarch64_next(const aarch64_decoded *insn) : insn(insn), exec(insn[1].exec) {}
  std::uint64_t run(processor_state *cpu, std::int64_t held) const { return exec(cpu, insn + 1, held); }
  const aarch64_decoded *insn;
  aarch64_exec_fn exec;
};

// What an instruction is to the block that holds it.
enum class aarch64_block_role : unsigned char {
  falls_through,  // its handler runs the next entry's
  may_leave,      // a conditional branch: when taken, it leaves the block (aarch64_leave_block)
  ends,           // an unconditional branch, whose handler answers the next PC, or one left to the class handlers
};

// How blocks are built for the traces that are on: with a trace point before every instruction (under the
// instruction, disassembly and source-line traces); with calls and returns left to the class handlers (under
// the branch trace), which print their lines; with the memory instructions running their class handlers in
// place (while the direct data pages are closed, as under the memory trace), which make every access and print
// its lines. A run that wants them built otherwise drops them all.
struct aarch64_block_mode {
  bool trace_points = false;
  bool calls_to_class_handlers = false;
  bool memory_in_place = false;
  bool operator==(const aarch64_block_mode &) const = default;
};

// Fills `insn` for the instruction word at `pc` and answers its role.
aarch64_block_role aarch64_decode(aarch64_decoded &insn, std::uint32_t word, std::uint64_t pc,
                                  aarch64_block_mode mode = {});

// The handler of every instruction left to the class handlers.
std::uint64_t aarch64_exec_generic(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held);

// The handler of the entry that closes a block whose last instruction falls through: the run goes on at its PC.
std::uint64_t aarch64_exec_block_end(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held);

// The handler of a memory instruction in blocks built with memory_in_place: its class handler runs in place, and
// the block goes on after it unless a store dropped a block or the memory map changed (then the run loop takes
// over). Within a span of the run loop's slow paths it leaves the instruction to the class handlers instead.
std::uint64_t aarch64_exec_memory_in_place(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held);

// ---- Direct data access ----------------------------------------------------------------------------------------

inline constexpr unsigned AARCH64_PAGE_SHIFT = 12;
inline constexpr std::uint32_t AARCH64_PAGE_SIZE = 1u << AARCH64_PAGE_SHIFT;
inline constexpr unsigned AARCH64_DATA_PAGES = 1024;  // direct-mapped by page number

// A simulated page that is plain RAM of one region: its first address, and what added to an address in it
// gives the host address of its byte.
struct aarch64_data_page {
  std::uint32_t base;  // AARCH64_NO_PAGE when empty
  std::uintptr_t host_bias;
};
// No page starts at an address whose low bits are not all zero.
inline constexpr std::uint32_t AARCH64_NO_PAGE = 0xffffffffu;

// ---- The processor's run cache ------------------------------------------------------------------------------------

// A block: the decoded instructions of consecutive words from `pc` on, `length` of them, the last an
// unconditional branch, an instruction left to the class handlers, or followed by an end entry; the
// conditional branches among them leave the block when taken. A block runs on through an immediate B whose
// target is plain RAM outside the block: the words from the target on follow it in the block (a
// continued block), so a block's entries are runs of consecutive words, each entry with its own PC. Blocks are
// found by their first PC in a direct-mapped table; a slot whose tag no PC can have (aarch64_empty_tag) holds
// none. In the cache's entries a block's first entry follows a header entry (aarch64_block_header), so that the
// block of any of its entries can be found. A slot also holds its first entry's handler (`exec`), so that a
// lookup's jump into the block waits on one load less: a mispredicted jump of a BR or RET is found out as soon
// as the slot is read. Whatever changes the handler of a block's first entry while the block is in its slot
// changes the slot's copy too (aarch64_set_handler).
struct alignas(32) aarch64_block {
  std::uint64_t pc;
  aarch64_decoded *first;
  std::uint32_t length;
  aarch64_exec_fn exec;
};
static_assert(sizeof(aarch64_block) == 32);

inline constexpr unsigned AARCH64_BLOCK_SLOTS = 1u << 16;       // direct-mapped by first PC / 4
inline constexpr unsigned AARCH64_BLOCK_LENGTH = 32;            // instructions at most
inline constexpr unsigned AARCH64_BLOCK_ENTRIES = 1u << 18;     // decoded entries of all blocks
inline constexpr unsigned AARCH64_WORD_MARKS = 1u << 20;        // bits, by word address / 4
inline constexpr std::uint32_t AARCH64_PAGES = 1u << (32 - AARCH64_PAGE_SHIFT);

inline constexpr std::uint8_t AARCH64_CODE_PAGE = 1;

// The handler that a traced run of blocks puts in place of every instruction's: it prints the lines that the
// word-by-word loop prints before it runs a word (the source-line prefix, the instruction and its disassembly),
// then runs the instruction's own handler.
std::uint64_t aarch64_exec_trace_point(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held);

// What blocks built with trace points keep beside their entries, by entry index: the instruction's own
// handler, and its disassembly text once it has been printed (kept until the blocks are dropped, as they are
// when a store changes the word). The texts are appended to one buffer.
inline constexpr std::uint16_t AARCH64_NO_TEXT = 0xffff;
struct aarch64_traced_entries {
  aarch64_exec_fn exec[AARCH64_BLOCK_ENTRIES];
  std::uint32_t text_offset[AARCH64_BLOCK_ENTRIES];
  std::uint16_t text_length[AARCH64_BLOCK_ENTRIES];
  char *text;
  std::size_t text_used, text_capacity;
};

// The blocks that a jump table's dispatch has gone to, kept by the index of their case (modulo the number
// kept): the dispatch jumps to a case's kept block by its index alone, so that the jump, which a host seldom
// predicts, waits for neither the load of the table's entry nor the lookup of the block at the sum; it checks
// them beside the jump (the kept block's first entry still has the sum's PC and the handler kept with it: a
// block that leaves the cache has another, see aarch64_exec_dropped_block). A BR's imm holds its dispatch's
// kept blocks once it has some.
inline constexpr unsigned AARCH64_DISPATCH_TARGETS = 64;
inline constexpr unsigned AARCH64_DISPATCH_SITES = 256;
struct aarch64_dispatch_targets {
  const aarch64_decoded *first[AARCH64_DISPATCH_TARGETS];
  aarch64_exec_fn exec[AARCH64_DISPATCH_TARGETS];
};

struct aarch64_run_cache {
  // Direct data access: the pages that slow accesses have found plain RAM (the flat regions are the
  // processor's own).
  aarch64_data_page read_pages[AARCH64_DATA_PAGES];
  aarch64_data_page write_pages[AARCH64_DATA_PAGES];
  // The memory core's map generation the tables were built from, and what that map allows.
  std::uint32_t generation;
  bool code_cacheable;  // every RAM byte has one address and reads and writes see the same regions
  bool data_pages_used;
  // One byte per simulated page: AARCH64_CODE_PAGE when the page holds decoded instructions, whose stores
  // go through the memory core, which reports them so that the blocks holding the words are dropped.
  std::uint8_t code_pages[AARCH64_PAGES];
  // One bit per word (its address / 4, modulo the bits there are) that some block has held since the blocks
  // were last dropped: a store to a word without its bit, such as data beside code, drops no block.
  std::uint64_t block_words[AARCH64_WORD_MARKS / 64];
  // The same for the words that continued blocks hold after a branch they run on through, which a store finds
  // by a search of the continued blocks: the header entries of those built since the last drop are chained
  // from `continued_blocks` (the index of the last one's header, plus one; zero ends the chain).
  std::uint64_t continued_words[AARCH64_WORD_MARKS / 64];
  std::uint32_t continued_blocks;
  // The instruction a handler left to the class handlers, to be run there before the next one, and its entry.
  aarch64_decoded left;
  const aarch64_decoded *left_entry;
  bool left_pending;
  // The memory instruction whose class handler runs in place, while it runs (so that a halt from it finds the
  // ticks and flags to hand over), and the one after which a run of blocks stopped (ran_pending): the run loop
  // gives back the ticks of the entries after it and goes on after it.
  const aarch64_decoded *in_place;
  const aarch64_decoded *ran_entry;
  bool ran_pending;
  // Counts the blocks dropped (one by one or all at once), so that a handler sees whether a class handler's
  // store dropped any.
  std::uint32_t drops;
  aarch64_block blocks[AARCH64_BLOCK_SLOTS];
  aarch64_block_mode mode;         // how the blocks were built
  aarch64_traced_entries *traced;  // allocated by the first run that puts trace points
  // Every run goes word by word (for tests and checks that compare the two loops).
  bool word_by_word_only;
  // The dispatches' kept blocks, given out in turn: when all are given, the next dispatch takes the oldest,
  // emptied. A kept block is taken only when it checks, so a dispatch that finds the blocks another one kept
  // runs as well. Dropping the blocks drops every dispatch that had some (the entries that held them are
  // reused), and a dispatch built after it takes its own, emptied.
  std::uint32_t dispatch_targets_given;
  aarch64_dispatch_targets dispatch_targets[AARCH64_DISPATCH_SITES];
  // The entries of the blocks, allocated in order; when they run out, every block is dropped.
  std::uint32_t entries_used;
  aarch64_decoded entries[AARCH64_BLOCK_ENTRIES];
};

// A handler's answer of `pc` to the run loop, with the countdown it holds stored where the run loop reads it.
inline std::uint64_t aarch64_back_to_run_loop(processor_state *cpu, std::int64_t held, std::uint64_t pc) {
  cpu->arch.decoded_countdown = held;
  return pc;
}

inline std::uint64_t aarch64_leave_to_class_handlers(processor_state *cpu, const aarch64_decoded *insn,
                                                     std::int64_t held) {
  cpu->arch.decoded_countdown = held;
  aarch64_run_cache &cache = *cpu->run_cache;
  cache.left = *insn;
  cache.left_entry = insn;
  cache.left_pending = true;
  return AARCH64_RUN_GENERIC;
}

// The header before a block's first entry: its handler is null, its PC the block's, its imm the length; a
// continued block's `word` links it to the continued block built before it (see continued_blocks).
inline bool aarch64_block_header(const aarch64_decoded &entry) { return entry.exec == nullptr; }

inline unsigned aarch64_block_index(std::uint64_t pc) {
  return static_cast<unsigned>(pc >> 2) & (AARCH64_BLOCK_SLOTS - 1);
}

// The slot for a PC, found as the run loop finds it for every block: the PC's word index, scaled to the slot
// size, in one shift and one mask.
inline const aarch64_block *aarch64_block_slot(const aarch64_block *blocks, std::uint64_t pc) {
  static_assert(sizeof(aarch64_block) == 32);
  const std::uint64_t offset = (pc << 3) & (std::uint64_t{AARCH64_BLOCK_SLOTS - 1} << 5);
  return reinterpret_cast<const aarch64_block *>(reinterpret_cast<const unsigned char *>(blocks) + offset);
}

// Puts `exec` in place of an entry's handler while the entry's block may be running (a branch that has kept its
// target), in the slot's copy too when the entry opens the block in its slot.
inline void aarch64_set_handler(aarch64_run_cache &cache, const aarch64_decoded *entry, aarch64_exec_fn exec) {
  const_cast<aarch64_decoded &>(*entry).exec = exec;
  aarch64_block &slot = cache.blocks[aarch64_block_index(entry->pc)];
  if (slot.first == entry) slot.exec = exec;
}

// A tag that no PC mapping to `index` can have, so the slot misses until it is filled.
inline std::uint64_t aarch64_empty_tag(unsigned index) { return static_cast<std::uint64_t>(index ^ 1u) << 2; }

// The most ticks of the event queue's countdown that a run of blocks holds at a time: a stop request from the
// interrupt path (Ctrl-C) is taken within that many instructions and one block more. An optimised build,
// whose handlers' tail calls are jumps, holds a poll period of the queue; an unoptimised one, whose tail calls
// each take a stack frame, holds fewer, so that the run's stack stays small.
#if defined(__OPTIMIZE__)
inline constexpr std::int64_t AARCH64_HELD_TICKS = 4096;
#else
inline constexpr std::int64_t AARCH64_HELD_TICKS = 256;
#endif

// Where a block goes after a branch or its end: on in the block at `pc`, with its ticks counted whole, when the
// cache holds one and the countdown covers it; else back to the run loop, which answers the PC. A run stays in
// the blocks for at most the ticks of the countdown, so that the tail calls of an unoptimised build, which use
// the stack, go no deeper than that.
inline std::uint64_t aarch64_run_block_at(processor_state *cpu, std::uint64_t pc, std::int64_t held) {
  const aarch64_block &block = *aarch64_block_slot(cpu->run_cache->blocks, pc);
  if (block.pc != pc || held < block.length) return aarch64_back_to_run_loop(cpu, held, pc);
  return block.exec(cpu, block.first, held - block.length);
}

// The same, with `missed()` answered (the countdown stored) when it does not go on in the block.
template <typename Missed>
inline std::uint64_t aarch64_run_block_or(processor_state *cpu, std::uint64_t pc, std::int64_t held, Missed missed) {
  const aarch64_block &block = *aarch64_block_slot(cpu->run_cache->blocks, pc);
  if (block.pc != pc || held < block.length) [[unlikely]] {
    cpu->arch.decoded_countdown = held;
    return missed();
  }
  return block.exec(cpu, block.first, held - block.length);
}

// What BR and RET do at the end of their entry (theirs or a fused pair's): go on in the block at the register's
// address. A target equal to AARCH64_RUN_GENERIC, the one PC a handler cannot answer, goes to the class handler
// from the branch's entry; no block starts there, so the test waits until the lookup has missed.
// `aarch64_branch_to` takes the register's value from a pair whose first instruction wrote it.
inline std::uint64_t aarch64_branch_to(processor_state *cpu, const aarch64_decoded *branch, std::uint64_t target,
                                       std::int64_t held) {
  return aarch64_run_block_or(cpu, target, held, [&] {
    return target == AARCH64_RUN_GENERIC ? aarch64_leave_to_class_handlers(cpu, branch, held) : target;
  });
}
inline std::uint64_t aarch64_branch_to_register(processor_state *cpu, const aarch64_decoded *branch,
                                                std::int64_t held) {
  return aarch64_branch_to(cpu, branch, cpu->arch.gr[branch->n], held);
}

// ---- Branches that keep their target block ----
//
// An immediate branch, and the end entry of a block, keeps the first entry of the block it goes to once it has
// found it there and run it: from then on its `imm` holds that entry (whose PC is the target) and its handler is
// the one that runs the kept block. A block that leaves the cache (a store into its words drops it, or another
// block takes its slot) gets aarch64_exec_dropped_block as the handler of its first entry, so that a branch
// that kept it goes on as a lookup would. Traced runs keep nothing: their handlers are trace points.

// Gives back the ticks taken for a block that is no more, and goes on at its PC as a lookup would.
std::uint64_t aarch64_exec_dropped_block(processor_state *cpu, const aarch64_decoded *first, std::int64_t held);

inline const aarch64_decoded *aarch64_kept_block(const aarch64_decoded *insn) {
  return reinterpret_cast<const aarch64_decoded *>(static_cast<std::uintptr_t>(insn->imm));
}

// The kept block, counted whole, when the countdown covers it (its length is in the header before its first
// entry); else its PC for the run loop.
inline std::uint64_t aarch64_run_kept_block(processor_state *cpu, const aarch64_decoded *first, std::int64_t held) {
  const auto length = static_cast<std::int64_t>(first[-1].imm);
  if (held < length) return aarch64_back_to_run_loop(cpu, held, first->pc);
  return first->exec(cpu, first, held - length);
}

// The block at `target` for a branch that has not kept one: run as aarch64_run_block_at runs it, and kept by
// the branch (whose handler becomes `keeping`) when it runs. `held` includes the ticks of the `unrun` entries
// after a conditional branch; the branch's `d` then keeps what the kept block costs the countdown without them
// (the block's length less those entries, from -31 to 32, as a signed byte).
inline std::uint64_t aarch64_run_block_keeping(processor_state *cpu, const aarch64_decoded *insn, std::uint64_t target,
                                               aarch64_exec_fn keeping, std::int64_t held, unsigned unrun = 0) {
  aarch64_run_cache &cache = *cpu->run_cache;
  const aarch64_block &block = *aarch64_block_slot(cache.blocks, target);
  if (block.pc != target || held < block.length) return aarch64_back_to_run_loop(cpu, held, target);
  if (!cache.mode.trace_points) {
    auto &branch = const_cast<aarch64_decoded &>(*insn);
    branch.imm = reinterpret_cast<std::uintptr_t>(block.first);
    aarch64_set_handler(cache, insn, keeping);
    const int cost = static_cast<int>(block.length) - static_cast<int>(unrun);
    branch.d = static_cast<std::uint8_t>(static_cast<std::int8_t>(cost));
  }
  return block.exec(cpu, block.first, held - block.length);
}

// A conditional branch taken in the middle of a block: its `m` holds the number of entries after it, whose
// ticks were counted with the block's.
inline std::uint64_t aarch64_leave_block(processor_state *cpu, const aarch64_decoded *insn, aarch64_exec_fn keeping,
                                        std::int64_t held) {
  return aarch64_run_block_keeping(cpu, insn, insn->imm, keeping, held + insn->m, insn->m);
}
// The block whose first entry a conditional branch holds, taken when the countdown covers `cost`, what the block
// costs it beside the ticks of the entries after the branch, which were counted with the branch's own block.
// When it does not, those entries give back their ticks, the block's length (in the header before its first
// entry) less the cost, so that nothing of the branch's entry is needed after its two fields.
inline std::uint64_t aarch64_run_held_block(processor_state *cpu, const aarch64_decoded *first, std::int64_t cost,
                                            std::int64_t held) {
  if (held < cost) [[unlikely]] {
    const auto unrun = static_cast<std::int64_t>(first[-1].imm) - cost;
    return aarch64_back_to_run_loop(cpu, held + unrun, first->pc);
  }
  return first->exec(cpu, first, held - cost);
}

// The same once it has kept the block, whose cost its `d` holds.
inline std::uint64_t aarch64_leave_to_kept_block(processor_state *cpu, const aarch64_decoded *insn,
                                                std::int64_t held) {
  return aarch64_run_held_block(cpu, aarch64_kept_block(insn), static_cast<std::int8_t>(insn->d), held);
}

// A conditional branch taken back to the start of its own block, whose first entry its `imm` holds (as a kept
// block's) and its `d` the number of entries up to and including it: the block runs again without a lookup,
// since no block is dropped while a run of blocks lasts. The block's ticks were counted whole when it started:
// those of the entries after the branch, which did not run, pay for as many of the next round, which costs the
// countdown the ticks up to the branch.
inline std::uint64_t aarch64_loop_block(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held) {
  return aarch64_run_held_block(cpu, aarch64_kept_block(insn), insn->d, held);
}

// Turns an immediate B, whose target is in `imm`, into one that falls through to the next entry of its block,
// which is its target's; false, changing nothing, for any other entry.
bool aarch64_make_branch_run_on(aarch64_decoded &branch);

// Turns the conditional branch at `index` of its block, whose target is the block's start, into one that runs
// the block again by itself.
void aarch64_make_block_loop(aarch64_decoded *first, unsigned index);

inline const aarch64_data_page &aarch64_data_page_of(const aarch64_data_page *table, sim_address a) {
  return table[(a >> AARCH64_PAGE_SHIFT) & (AARCH64_DATA_PAGES - 1)];
}

// Host bytes for `size` bytes at the address when they lie in one direct page of the table.
inline bool aarch64_data_page_bytes(const aarch64_data_page *table, sim_address a, unsigned size, unsigned char *&host) {
  const aarch64_data_page &p = aarch64_data_page_of(table, a);
  if (p.base != (a & ~(AARCH64_PAGE_SIZE - 1)) || (a & (AARCH64_PAGE_SIZE - 1)) > AARCH64_PAGE_SIZE - size) return false;
  host = reinterpret_cast<unsigned char *>(p.host_bias + a);
  return true;
}

// The same with one comparison for an access of a power-of-two size up to a page aligned to its size: the
// address's page and its bits below the size must be those of the page's first address.
inline bool aarch64_aligned_data_bytes(const aarch64_data_page *table, sim_address a, unsigned size,
                                       unsigned char *&host) {
  const aarch64_data_page &p = aarch64_data_page_of(table, a);
  if (p.base != (a & (~(AARCH64_PAGE_SIZE - 1) | (size - 1)))) return false;
  host = reinterpret_cast<unsigned char *>(p.host_bias + a);
  return true;
}

inline bool aarch64_flat_bytes(const aarch64_flat_region &flat, sim_address a, unsigned size, unsigned char *&host) {
  const sim_address offset = a - flat.base;
  if (std::int64_t{offset} > flat.last_offset[std::countr_zero(size)]) return false;
  host = flat.host + offset;
  return true;
}

// Host bytes for `size` bytes (a power of two up to 16, or a pair's 2 x 16) at the address in the flat region
// that a load reads or a store writes directly. The store region starts after the last page of decoded
// instructions in it, so that no direct store reaches one.
inline bool aarch64_flat_read(const processor_state *cpu, std::uint64_t address, unsigned size,
                              unsigned char *&host) {
  return aarch64_flat_bytes(cpu->arch.flat_read, static_cast<sim_address>(address), size, host);
}
inline bool aarch64_flat_write(const processor_state *cpu, std::uint64_t address, unsigned size,
                               unsigned char *&host) {
  return aarch64_flat_bytes(cpu->arch.flat_write, static_cast<sim_address>(address), size, host);
}

// The direct pages of the table that hold `size` bytes at the address, or null.
unsigned char *aarch64_paged_bytes(const aarch64_data_page *table, sim_address a, unsigned size);

// Host bytes for an access in the flat region or a direct page: plain RAM of an untraced, little-endian,
// non-strict run. False when the access goes through the memory core.
inline bool aarch64_direct_read(const processor_state *cpu, std::uint64_t address, unsigned size,
                                unsigned char *&host) {
  if (aarch64_flat_read(cpu, address, size, host)) return true;
  host = aarch64_paged_bytes(cpu->run_cache->read_pages, static_cast<sim_address>(address), size);
  return host != nullptr;
}
inline bool aarch64_direct_write(const processor_state *cpu, std::uint64_t address, unsigned size,
                                 unsigned char *&host) {
  if (aarch64_flat_write(cpu, address, size, host)) return true;
  host = aarch64_paged_bytes(cpu->run_cache->write_pages, static_cast<sim_address>(address), size);
  return host != nullptr;
}

// Creation and release with the processor; the cache is built empty.
void aarch64_run_cache_create(processor_state *cpu);
void aarch64_run_cache_release(processor_state *cpu);

// Brings the tables in line with the memory map and with what the run may use: direct data pages only for a
// little-endian, non-strict run without the memory and core traces, blocks built for the traces that are on.
// Answers whether decoded instructions may be cached and run.
bool aarch64_run_cache_prepare(processor_state *cpu);

// Whether every instruction runs its class handler, from the words the blocks hold: under the decode trace,
// which names the class handler's source line, and the register trace, whose lines come from each class
// handler's register writes (which register, in which width, in which order, what stays unchanged); the
// decoded handlers write registers without a report.
bool aarch64_class_handlers_only(const processor_state *cpu);

// Drops the blocks holding words in [address, address + length): the memory core reports every store it makes.
void aarch64_run_cache_memory_written(processor_state *cpu, sim_address address, std::uint32_t length);

// Decodes the block starting at `pc` into the cache, as far as its words are plain RAM, and answers it; null
// when the word at `pc` itself cannot be cached (the run loop then fetches it as the word-by-word loop does).
const aarch64_block *aarch64_run_cache_build_block(processor_state *cpu, std::uint64_t pc);

// Gives the first entries of some pairs of adjacent entries of a new block a handler that runs both (a flag
// setter and its conditional branch, two simple ALU instructions, an ALU instruction and the branch after it or
// a flag setter beside it), chosen so that the fewest handlers are left to run, and a jump table's dispatch that
// ends the block one handler for all of it; every entry still runs as itself. Blocks with trace points are left
// as they are.
void aarch64_fuse_block(aarch64_decoded *first, unsigned length);

// Whether a block (a copy of a slot) is still the one the cache holds for its first PC: a store into its words
// or a change of the memory map drops it.
inline bool aarch64_block_current(const aarch64_run_cache &cache, const aarch64_block &block) {
  const aarch64_block &held = *aarch64_block_slot(cache.blocks, block.pc);
  return held.pc == block.pc && held.first == block.first;
}

// The block that holds a decoded entry of the cache, as its slot held it when it was built.
aarch64_block aarch64_block_of(aarch64_run_cache &cache, const aarch64_decoded *entry);

// Whether some block the cache holds has the word at `address` (for tests and checks).
bool aarch64_run_cache_holds(const aarch64_run_cache &cache, std::uint64_t address);

// After a slow access that succeeded: enters the page of `address` into the read or write table when it is
// plain RAM that the run may reach directly.
void aarch64_data_page_fill(processor_state *cpu, bool write, std::uint64_t address);
