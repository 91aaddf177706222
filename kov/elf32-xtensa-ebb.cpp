// Xtensa text-action planning: for every long call that can become a direct call, the extended basic block around
// it decides whether the call's three bytes go, and which neighbouring instructions are narrowed or widened so
// that branch targets, loop bodies and the block's end keep their alignment; every PC-relative relocation into
// the section must still reach after the change.
#include "kov/elf32-xtensa-link.h"

#include <algorithm>
#include <vector>

namespace {

// Walks a section's sorted relocations and records text actions for the long calls among them.
// xtensa_plan_text_actions fills one section_plan with relocations, contents, property entries and
// opcodes, and the helpers read it from there. For a call, plan_block grows a block in both
// directions, lists proposals in offset order, settles which to carry out, and tests them against
// the relocations. The proposals are recorded on the section only when all those steps succeed;
// otherwise the call is just converted in place. Proposals keep original offsets, and moved_offset
// lays them over the actions already recorded, so a block is judged together with earlier ones.
constexpr const char* SOURCE = "elf32-xtensa";
void assertion(int line) { kov_assertion_failed(SOURCE, line); }

// A PC-relative relocation from the section into itself, with the span between its place and its target.
struct relevant_reloc {
  // The lower and higher of place and target, so the range test in relocs_fit works for forward
  // and backward references alike.
  uint64_t low;
  uint64_t high;
  // Index into section_plan::relocs, valid only while that array keeps its sorted order.
  uint64_t index;
  // Opcode and operand both stay -1 for an ALT relocation, whose reach is not checked.
  int opcode;
  int operand;
};

// The relocations a change of the section's code can put out of reach. When an opcode or operand of one of them
// cannot be found, nothing may move.
struct xtensa_reloc_range_list {
  std::vector<relevant_reloc> relocs;
  bool ok = true;
};

// One section being planned.
struct section_plan {
  kov_file* file = nullptr;
  kov_section* section = nullptr;
  kov_link_info* info = nullptr;
  uint8_t* contents = nullptr;
  uint64_t length = 0;
  xtensa_property_entry* entries = nullptr;
  int entry_count = 0;
  elf_reloc_record* relocs = nullptr;
  uint64_t reloc_count = 0;
  // Runs parallel to relocs: opcodes[i] belongs to relocs[i], so it has to be filled after the
  // sort.
  std::vector<int> opcodes;
  xtensa_reloc_range_list relevant;

  // Property entries hold addresses, while relocations, proposals and actions hold section
  // offsets; these two helpers convert by taking off the section's vma.
  uint64_t offset_of(const xtensa_property_entry& e) const { return e.address - section->vma; }
  uint64_t end_of(const xtensa_property_entry& e) const { return e.address + e.size - section->vma; }
  void report_undecodable(uint64_t offset) const {
    kov_report_error("%pB(%pA+%#llx): could not decode instruction; possible configuration mismatch", file, section,
                     static_cast<unsigned long long>(offset));
  }
};

// The extended basic block: contiguous transformable instruction ranges around a long call.
struct xtensa_ebb {
  // Block bounds are section offsets, start inclusive and end exclusive. The entry and relocation
  // indices below are inclusive at both ends.
  uint64_t start_offset;
  uint64_t end_offset;
  int first_entry;
  int last_entry;
  uint64_t first_reloc;
  uint64_t last_reloc;
  bool ends_section;
  // Points into section_plan::entries, so the table must outlive the block. When it is set,
  // propose_actions puts a fill proposal last, and choose_actions depends on that.
  const xtensa_property_entry* unreachable_after = nullptr;
};

bool is_insn_range(const xtensa_property_entry& e) { return (e.flags & XTENSA_PROP_INSN) != 0; }
bool no_transform(const xtensa_property_entry& e) { return (e.flags & XTENSA_PROP_NO_TRANSFORM) != 0; }
bool aligned_end(const xtensa_property_entry& e) { return (e.flags & XTENSA_PROP_ALIGN) != 0; }

// Decodes whole instructions from `from` up to `to`; the offset reached (short of `to` when one cannot be decoded).
uint64_t decode_through(const section_plan& p, uint64_t from, uint64_t to) {
  uint64_t at = from;
  while (at < to) {
    int n = xtensa_insn_length_at(p.contents, p.length, at);
    if (n == 0) break;
    at += static_cast<uint64_t>(n);
  }
  // The result lies past `to` when an instruction straddles it: two 3-byte instructions from 0
  // with `to` at 4 give 6. Callers therefore compare for equality, which catches both the short
  // and the straddling case.
  return at;
}

// Decodes to the end of the current entry, moves the block's end there, takes in the relocations
// below it, then steps to the next entry if that one is contiguous, transformable code. False
// means the bytes do not divide into instructions that finish exactly on the entry's end.
bool extend_forward(const section_plan& p, xtensa_ebb& ebb) {
  for (;;) {
    const xtensa_property_entry& e = p.entries[ebb.last_entry];
    const uint64_t end = p.end_of(e);
    const uint64_t reached = decode_through(p, ebb.end_offset, end);
    if (reached != end) {
      p.report_undecodable(reached);
      return false;
    }
    ebb.end_offset = end;
    if (end == p.length) ebb.ends_section = true;
    while (ebb.last_reloc + 1 < p.reloc_count && p.relocs[ebb.last_reloc + 1].r_offset < end) ++ebb.last_reloc;
    if (ebb.last_entry + 1 >= p.entry_count) return true;
    const xtensa_property_entry& next = p.entries[ebb.last_entry + 1];
    // An aligned end on the current entry stops the growth even when the next entry is ordinary
    // code, because bytes removed before that point would disturb the alignment. An unreachable
    // entry directly behind the block is remembered, as its bytes can absorb a remainder.
    if (!is_insn_range(next) || no_transform(next) || aligned_end(e)) {
      if ((next.flags & XTENSA_PROP_UNREACHABLE) != 0 && next.address == e.address + e.size) ebb.unreachable_after = &next;
      return true;
    }
    if (next.address != e.address + e.size) return true;
    ++ebb.last_entry;
  }
}

// Mirror of extend_forward. Instructions can only be decoded forwards, so each round starts at the
// entry's beginning and must land exactly on the offset already reached.
bool extend_backward(const section_plan& p, xtensa_ebb& ebb) {
  for (;;) {
    const xtensa_property_entry& e = p.entries[ebb.first_entry];
    const uint64_t start = p.offset_of(e);
    const uint64_t reached = decode_through(p, start, ebb.start_offset);
    if (reached != ebb.start_offset) {
      p.report_undecodable(reached);
      return false;
    }
    ebb.start_offset = start;
    while (ebb.first_reloc > 0 && p.relocs[ebb.first_reloc - 1].r_offset >= start) --ebb.first_reloc;
    if (ebb.first_entry == 0) return true;
    const xtensa_property_entry& previous = p.entries[ebb.first_entry - 1];
    // Here the previous entry's aligned end is the one that matters, since the boundary being
    // crossed is the end of that entry.
    if (!is_insn_range(previous) || no_transform(previous) || aligned_end(previous)) return true;
    if (previous.address + previous.size != e.address) return true;
    --ebb.first_entry;
  }
}

void xtensa_ebb_add_proposal(std::vector<xtensa_ebb_proposal>& proposals, xtensa_ebb_align align,
                             xtensa_text_action_kind kind, uint64_t offset, int32_t removed, bool do_it) {
  proposals.push_back({align, kind, offset, removed, do_it});
}

// An opcode of -1, meaning undecodable, counts as not a loop.
bool is_loop(int opcode) {
  xtensa_isa_tables* isa = xtensa_isa();
  return isa != nullptr && opcode >= 0 && xtensa_isa_opcode_loops(isa, opcode) == 1;
}

// What each instruction of the block could become, and what must stay aligned.
bool propose_actions(const section_plan& p, const xtensa_ebb& ebb, std::vector<xtensa_ebb_proposal>& proposals) {
  xtensa_isa_tables* isa = xtensa_isa();
  // One relocation cursor serves all entries of the block. It only moves forward, which works
  // because relocations and instructions are both visited in offset order.
  uint64_t r = ebb.first_reloc;
  for (int i = ebb.first_entry; i <= ebb.last_entry; ++i) {
    const xtensa_property_entry& e = p.entries[i];
    const uint64_t start = i == ebb.first_entry ? ebb.start_offset : p.offset_of(e);
    const uint64_t end = i == ebb.last_entry ? ebb.end_offset : p.end_of(e);
    if ((e.flags & XTENSA_PROP_BRANCH_TARGET) != 0 && p.offset_of(e) == start) {
      // An empty range has no first instruction whose alignment could be judged, so the whole
      // block is given up.
      if (start == end) {
        assertion(__LINE__);
        return false;
      }
      int n = xtensa_insn_length_at(p.contents, p.length, start);
      if (n == 0) {
        p.report_undecodable(start);
        return false;
      }
      // A target that is aligned now has to stay so; one that is already misaligned is only noted
      // as a wish, which no later step enforces.
      xtensa_ebb_add_proposal(
          proposals, xtensa_branch_target_aligned(start, n) ? XTENSA_EBB_REQUIRE_ALIGN : XTENSA_EBB_DESIRE_ALIGN,
          XTENSA_ACTION_NONE, start, 0, true);
    }
    // The cursor stops at the first ASM_SIMPLIFY relocation at or after `at`; other relocations at
    // the same offset are passed over, so they cannot hide a long call.
    for (uint64_t at = start; at < end;) {
      while (r <= ebb.last_reloc && r < p.reloc_count &&
             (p.relocs[r].r_offset < at ||
              (p.relocs[r].r_offset == at && xtensa_reloc_type(p.relocs[r]) != R_XTENSA_ASM_SIMPLIFY)))
        ++r;
      if (r <= ebb.last_reloc && r < p.reloc_count && p.relocs[r].r_offset == at &&
          xtensa_reloc_type(p.relocs[r]) == R_XTENSA_ASM_SIMPLIFY) {
        int n = xtensa_longcall_size_at(p.contents, p.length, at);
        if (n == 0) {
          p.report_undecodable(at);
          return false;
        }
        // Conversion in place, with no bytes removed, is the starting point. apply_counts or
        // remove_more_longcalls may later upgrade it to a removal. The step below then skips the
        // whole call sequence, so its parts are not offered for narrowing or widening.
        xtensa_ebb_add_proposal(proposals, XTENSA_EBB_NO_ALIGN, XTENSA_ACTION_CONVERT_LONGCALL, at, 0, true);
        at += static_cast<uint64_t>(n);
        continue;
      }
      xtensa_insn_buffers b{};
      int format = p.length - at >= 2 ? xtensa_load_insn(isa, b, p.contents, p.length, at) : -1;
      if (format < 0) {
        p.report_undecodable(at);
        return false;
      }
      const uint64_t n = static_cast<uint64_t>(xtensa_isa_format_byte_length(isa, format));
      // Only single-slot instructions are candidates; wider bundles are stepped over unchanged.
      if (xtensa_isa_format_slot_count(isa, format) == 1) {
        // This call also leaves the slot in b.slot, which the narrow and widen tests read, so it
        // must come before them.
        const int opcode = xtensa_slot_opcode(isa, b, format, 0);
        // Receives the rewritten instruction, which is dropped: at this stage only whether the
        // rewrite is possible matters.
        xtensa_insnbuf_word scratch[xtensa_insn_buffers::WORDS] = {};
        const bool may_narrow = (e.flags & (XTENSA_PROP_NO_DENSITY | XTENSA_PROP_NO_TRANSFORM)) == 0;
        // The three bytes before `at` are tested for a loop instruction. If they are one, this is
        // the first instruction of the loop body and is not offered for widening. The check on
        // `at` keeps the unsigned subtraction from wrapping.
        const bool after_loop = at >= 3 && is_loop(xtensa_insn_opcode_at(p.contents, p.length, at - 3));
        if (may_narrow && xtensa_narrow_insn(b.slot, format, opcode, scratch))
          xtensa_ebb_add_proposal(proposals, XTENSA_EBB_NO_ALIGN, XTENSA_ACTION_NARROW, at, 0, false);
        else if (!no_transform(e) && xtensa_widen_insn(b.slot, format, opcode, scratch) && !after_loop)
          xtensa_ebb_add_proposal(proposals, XTENSA_EBB_NO_ALIGN, XTENSA_ACTION_WIDEN, at, 0, false);
        else if (is_loop(opcode))
          xtensa_ebb_add_proposal(proposals, XTENSA_EBB_REQUIRE_LOOP_ALIGN, XTENSA_ACTION_NONE, at, 0, true);
      }
      at += n;
    }
  }
  // Added after everything else so that it is the last proposal, at the block's end offset;
  // choose_actions checks for exactly that before resizing the fill.
  if (ebb.unreachable_after != nullptr)
    xtensa_ebb_add_proposal(proposals, XTENSA_EBB_NO_ALIGN, XTENSA_ACTION_FILL, ebb.end_offset, 0, true);
  return true;
}

// A segment of proposals ends before a fill, a loop, or (without size optimisation) a target that must stay
// aligned: across one of those, bytes removed must come back to the alignment.
bool cuts_segment(const xtensa_ebb_proposal& q) {
  return q.kind == XTENSA_ACTION_FILL || q.align == XTENSA_EBB_REQUIRE_LOOP_ALIGN ||
         (q.align == XTENSA_EBB_REQUIRE_ALIGN && xtensa_size_opt_setting == 0);
}

struct segment_counts {
  uint64_t convert = 0, narrow = 0, widen = 0;
};

// How many long calls to remove and instructions to narrow or widen so that the segment's total stays a multiple
// of the alignment.
segment_counts choose_counts(uint64_t longcalls, uint64_t narrowable, uint64_t widenable, uint64_t alignment) {
  // Tries to remove all the calls first and gives up one more each round. With alignment 4 and one
  // call, 3 bytes go and the remainder is 3: one narrowing brings the total to 4, or failing that
  // three widenings bring it back to 0. With two calls, 6 bytes leave remainder 2, so two
  // narrowings give 8 or two widenings give 4.
  for (uint64_t j = 0; j < longcalls; ++j) {
    const uint64_t removed = 3 * (longcalls - j) % alignment;
    const uint64_t narrows = (alignment - removed) % alignment;
    // Narrowing is preferred as it shrinks the code. Beyond the necessary ones, further narrowings
    // are taken in whole groups of `alignment`: needing 1 of 6 with alignment 4 gives 1 + 4 = 5.
    if (narrows <= narrowable)
      return {longcalls - j, narrows + alignment * ((narrowable - narrows) / alignment), 0};
    if (removed <= widenable && xtensa_size_opt_setting == 0) return {longcalls - j, 0, removed};
  }
  // No combination fits, so every call in the segment stays converted in place and nothing is
  // narrowed or widened.
  return {};
}

// Spends the counts on the earliest matching proposals of the segment. A proposal that is not
// carried out keeps removed_bytes at zero; moved_offset relies on that, because it adds up
// removed_bytes without looking at do_it.
void apply_counts(std::vector<xtensa_ebb_proposal>& proposals, size_t begin, size_t end, segment_counts counts) {
  for (size_t i = begin; i < end; ++i) {
    xtensa_ebb_proposal& q = proposals[i];
    if (q.kind == XTENSA_ACTION_CONVERT_LONGCALL && counts.convert > 0) {
      q.kind = XTENSA_ACTION_REMOVE_LONGCALL;
      q.do_it = true;
      q.removed_bytes += 3;
      --counts.convert;
    } else if (q.kind == XTENSA_ACTION_NARROW && counts.narrow > 0) {
      q.do_it = true;
      q.removed_bytes += 1;
      --counts.narrow;
    } else if (q.kind == XTENSA_ACTION_WIDEN && counts.widen > 0) {
      q.do_it = true;
      q.removed_bytes -= 1;
      --counts.widen;
    }
  }
}

int64_t removed_by(const std::vector<xtensa_ebb_proposal>& proposals, size_t end) {
  int64_t total = 0;
  for (size_t i = 0; i < end; ++i)
    if (proposals[i].do_it) total += proposals[i].removed_bytes;
  return total;
}

// A block that ends the section or runs into unreachable fill has no end alignment to keep: a long call converted in
// place may still go when nothing after it needs the bytes to stay.
void remove_more_longcalls(const section_plan& p, std::vector<xtensa_ebb_proposal>& proposals) {
  // Removing a call takes 3 bytes, so one extra narrowing or one cancelled widening makes it 4,
  // and everything after that point moves by a whole word more than before.
  const bool word_aligned = p.section->alignment_power == 2;
  for (size_t i = 0; i < proposals.size(); ++i) {
    xtensa_ebb_proposal& call = proposals[i];
    if (call.kind != XTENSA_ACTION_CONVERT_LONGCALL || !call.do_it) continue;
    // Bytes gone ahead of the next proposal if this call were removed: those already planned
    // before it, plus its own 3.
    int64_t removed = removed_by(proposals, i) + 3;
    bool ok = true;
    for (size_t j = i + 1; j < proposals.size() && ok; ++j) {
      xtensa_ebb_proposal& q = proposals[j];
      // Working modulo 2^64 also handles a negative count: with -1 removed, the offset goes up by
      // one.
      const uint64_t moved_to = q.offset - static_cast<uint64_t>(removed);
      if (q.align == XTENSA_EBB_REQUIRE_ALIGN)
        ok = xtensa_branch_target_aligned(moved_to, xtensa_insn_length_at(p.contents, p.length, q.offset));
      else if (q.align == XTENSA_EBB_REQUIRE_LOOP_ALIGN)
        ok = xtensa_loop_body_aligned(p.contents, p.length, q.offset, moved_to);
      if (!ok) break;
      // Reached only while every earlier constraint has held, and the search ends here with ok
      // still true. The call is then certain to be removed, so this change never has to be undone.
      if (word_aligned && q.kind == XTENSA_ACTION_NARROW && !q.do_it) {
        q.do_it = true;
        q.removed_bytes += 1;
        break;
      }
      if (word_aligned && q.kind == XTENSA_ACTION_WIDEN && q.do_it) {
        q.do_it = false;
        // Takes back the -1 from apply_counts, so the cancelled widening is left at zero removed
        // bytes.
        q.removed_bytes += 1;
        break;
      }
      // Added after the alignment tests, because a proposal's own bytes shift only what follows
      // it.
      if (q.do_it) removed += q.removed_bytes;
    }
    if (ok) {
      call.kind = XTENSA_ACTION_REMOVE_LONGCALL;
      call.removed_bytes += 3;
    }
  }
}

bool choose_actions(const section_plan& p, const xtensa_ebb& ebb, std::vector<xtensa_ebb_proposal>& proposals) {
  // The cap keeps the shift within the width of the type. A power of 0 gives alignment 1, where
  // every total fits and all calls can go.
  const uint64_t alignment = uint64_t{1} << std::min<uint32_t>(p.section->alignment_power, 30);
  for (size_t begin = 0; begin < proposals.size();) {
    uint64_t longcalls = 0, narrowable = 0, widenable = 0;
    size_t end = begin;
    for (; end < proposals.size() && !cuts_segment(proposals[end]); ++end) {
      switch (proposals[end].kind) {
        case XTENSA_ACTION_CONVERT_LONGCALL: ++longcalls; break;
        case XTENSA_ACTION_NARROW: ++narrowable; break;
        case XTENSA_ACTION_WIDEN: ++widenable; break;
        default: break;
      }
    }
    // True only for the segment that runs to the end of the block with no fill behind it. With a
    // fill, its proposal cuts the last segment instead.
    const bool end_alignment = end == proposals.size() && ebb.unreachable_after == nullptr;
    const xtensa_ebb_proposal& last = proposals[std::min(end, proposals.size() - 1)];
    segment_counts counts;
    // What qualifies here is a segment cut by the fill while size optimisation is on. Every call
    // is removed and every candidate narrowed without regard to the remainder, which the fill
    // makes up below.
    if (xtensa_size_opt_setting != 0 && !end_alignment && last.align != XTENSA_EBB_REQUIRE_ALIGN &&
        last.align != XTENSA_EBB_REQUIRE_LOOP_ALIGN)
      counts = {longcalls, narrowable, 0};
    else
      counts = choose_counts(longcalls, narrowable, widenable, alignment);
    apply_counts(proposals, begin, end, counts);
    // Steps over the proposal that cut the segment; it only carries a constraint or the fill, so
    // no count applies to it.
    begin = end + 1;
  }
  if (ebb.ends_section || ebb.unreachable_after != nullptr) remove_more_longcalls(p, proposals);
  // Summed again here because remove_more_longcalls may have changed the plan.
  const int64_t total = removed_by(proposals, proposals.size());
  if (total % static_cast<int64_t>(alignment) != 0 && ebb.unreachable_after != nullptr) {
    xtensa_ebb_proposal& fill = proposals.back();
    if (fill.kind != XTENSA_ACTION_FILL || fill.offset != ebb.end_offset) {
      assertion(__LINE__);
      return false;
    }
    const int64_t spare = xtensa_property_fill_size(ebb.unreachable_after);
    const int64_t a = static_cast<int64_t>(alignment);
    // Picks the largest multiple of the alignment not above total + spare. With total 3, spare 5
    // and alignment 4, the fill gives up 5 and the sum is 8; with total 3 and spare 0 it gives -3,
    // so three bytes are added and the sum is 0. The double remainder keeps the result
    // non-negative for a negative total.
    fill.removed_bytes = static_cast<int32_t>(spare - ((((total + spare) % a) + a) % a));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Whether the relocations still reach

// The relocation's target offset within the section, when it targets the section.
bool target_in_section(kov_file* file, kov_section* section, const uint8_t* contents, const elf_reloc_record& r,
                       uint64_t* target) {
  // On false, *target is left unwritten.
  if (xtensa_symbol_section(file, xtensa_reloc_symbol(r)) != section) return false;
  xtensa_reloc_target t;
  xtensa_resolve_reloc_target(&t, file, &r, contents, xtensa_section_octets(section));
  *target = t.target_offset;
  return true;
}

bool checked_type(uint32_t type) {
  const kov_howto* howto = elf_xtensa_howto_of_type(type);
  return howto != nullptr && howto->pc_relative && type != R_XTENSA_ASM_SIMPLIFY && type != R_XTENSA_32_PCREL;
}

xtensa_reloc_range_list find_relevant_relocs(const section_plan& p) {
  xtensa_reloc_range_list list;
  for (uint64_t i = 0; i < p.reloc_count; ++i) {
    const elf_reloc_record& r = p.relocs[i];
    const uint32_t type = xtensa_reloc_type(r);
    uint64_t target = 0;
    if (!checked_type(type) || !target_in_section(p.file, p.section, p.contents, r, &target)) continue;
    // Kept even when the opcode is unknown; list.ok then makes relocs_fit turn down every
    // non-empty set of proposals for this section.
    relevant_reloc rr{std::min(r.r_offset, target), std::max(r.r_offset, target), i, -1, -1};
    if (!xtensa_is_alt_reloc(type)) {
      rr.opcode = p.opcodes[i];
      rr.operand = rr.opcode >= 0 ? xtensa_reloc_operand(rr.opcode, type) : -1;
      if (rr.opcode < 0 || rr.operand < 0) list.ok = false;
    }
    list.relocs.push_back(rr);
  }
  return list;
}

// The offset after the section's planned actions and the proposals.
uint64_t moved_offset(kov_section* section, uint64_t offset, const xtensa_ebb_proposal* proposals, uint64_t count) {
  uint64_t moved = xtensa_translate_offset(section, offset);
  for (uint64_t i = 0; i < count; ++i) {
    const xtensa_ebb_proposal& q = proposals[i];
    // An action at an offset moves only what comes after it, so a narrowed instruction itself
    // stays put. A fill that adds bytes is the exception: the bytes go in ahead of whatever starts
    // at that offset, which is pushed along.
    if (q.offset < offset || (q.offset == offset && q.kind == XTENSA_ACTION_FILL && q.removed_bytes < 0))
      moved -= static_cast<uint64_t>(static_cast<int64_t>(q.removed_bytes));
  }
  return moved;
}

bool reloc_fits(kov_file* file, kov_section* section, const uint8_t* contents, const elf_reloc_record& r, int opcode,
                int operand, bool operand_known, const xtensa_ebb_proposal* proposals, uint64_t count) {
  const uint32_t type = xtensa_reloc_type(r);
  uint64_t target = 0;
  if (!checked_type(type) || !target_in_section(file, section, contents, r, &target)) return true;
  const uint64_t self = moved_offset(section, r.r_offset, proposals, count);
  const uint64_t to = moved_offset(section, target, proposals, count);
  if (xtensa_is_alt_reloc(type)) return true;
  // Block planning passes the values cached in relevant_reloc, while xtensa_ebb_relocs_fit has
  // none and decodes the site here.
  if (!operand_known) {
    opcode = xtensa_reloc_site_opcode(file, section, contents, &r);
    operand = opcode >= 0 ? xtensa_reloc_operand(opcode, type) : -1;
  }
  // An operand that cannot be identified counts as out of reach.
  if (opcode < 0 || operand < 0) return false;
  const uint64_t base = xtensa_output_address(section);
  return xtensa_operand_reaches(opcode, operand, base + self, base + to);
}

// The translation map is worth its building only for sections with many relocations.
void prepare_translation(kov_section* section, uint64_t reloc_count) {
  if (xtensa_relax_of(section) != nullptr && reloc_count > 100) xtensa_build_translation_map(section);
}

bool relocs_fit(const section_plan& p, const std::vector<xtensa_ebb_proposal>& proposals) {
  prepare_translation(p.section, p.reloc_count);
  if (proposals.empty()) return true;
  if (!p.relevant.ok) return false;
  uint64_t low = proposals.front().offset, high = proposals.front().offset;
  for (const xtensa_ebb_proposal& q : proposals) {
    low = std::min(low, q.offset);
    high = std::max(high, q.offset);
  }
  // Only the relocations that span a proposal can change their reach.
  for (const relevant_reloc& rr : p.relevant.relocs) {
    // If both ends lie before the first proposal, neither moves; if both lie after the last, they
    // move by the same amount. Either way the proposals leave the distance as it was.
    if (rr.high < low || rr.low > high) continue;
    if (!reloc_fits(p.file, p.section, p.contents, p.relocs[rr.index], rr.opcode, rr.operand, true, proposals.data(),
                    proposals.size()))
      return false;
  }
  return true;
}

// One block around the long call of relocation `index`; answers the index of the block's last relocation.
uint64_t plan_block(const section_plan& p, uint64_t index, int entry) {
  const elf_reloc_record& r = p.relocs[index];
  const uint64_t size = static_cast<uint64_t>(xtensa_longcall_size_at(p.contents, p.length, r.r_offset));
  // Both bounds start just behind the call. The forward pass decodes from there, while the
  // backward pass decodes across the call itself and so proves that it ends on an instruction
  // boundary.
  xtensa_ebb ebb{r.r_offset + size, r.r_offset + size, entry, entry, index, index, false, nullptr};
  std::vector<xtensa_ebb_proposal> proposals;
  // The steps run in this order and stop at the first failure. The last test refuses a plan whose
  // widenings and added fill would make the block grow.
  bool planned = extend_forward(p, ebb) && extend_backward(p, ebb) && propose_actions(p, ebb, proposals) &&
                 choose_actions(p, ebb, proposals) && relocs_fit(p, proposals) &&
                 removed_by(proposals, proposals.size()) >= 0;
  if (!planned) {
    xtensa_add_text_action(p.section, XTENSA_ACTION_CONVERT_LONGCALL, r.r_offset, 0);
    return std::max(index, ebb.last_reloc);
  }
  for (const xtensa_ebb_proposal& q : proposals) {
    // Proposals of kind NONE were only alignment constraints. Conversions are recorded although
    // they remove nothing.
    if (!q.do_it || q.kind == XTENSA_ACTION_NONE) continue;
    if (q.kind > XTENSA_ACTION_REMOVE_LITERAL) {
      assertion(__LINE__);
      continue;
    }
    xtensa_add_text_action(p.section, q.kind, q.offset, q.removed_bytes);
  }
  // The block's other long calls were planned along with this one, so the caller continues after
  // the last relocation and does not plan them twice.
  return std::max(index, ebb.last_reloc);
}

// The property entry holding an address, past empty unreachable marks at that address.
int entry_holding(const section_plan& p, uint64_t address) {
  xtensa_property_entry key{address, 1, 0};
  const xtensa_property_entry* first = p.entries;
  const xtensa_property_entry* last = p.entries + p.entry_count;
  const xtensa_property_entry* found = std::find_if(first, last, [&](const xtensa_property_entry& e) {
    // A result of zero from the comparison means the entry contains the one-byte key.
    return xtensa_property_entry_contains(&key, &e) == 0;
  });
  if (found == last) return -1;
  int i = static_cast<int>(found - first);
  // An empty mark can share its address with the entry that really covers the code. Without this
  // step the block would start from a range holding no instructions.
  while ((p.entries[i].flags & XTENSA_PROP_UNREACHABLE) != 0 && p.entries[i].size == 0 && i + 1 < p.entry_count &&
         p.entries[i + 1].address == p.entries[i].address)
    ++i;
  return i;
}

}  // namespace

// Cuts the section into runs that each move by one constant amount, giving old start, size and new
// start. A map that is already built is kept as it is.
void xtensa_build_translation_map(kov_section* section) {
  xtensa_relax_section* r = xtensa_relax_of(section);
  if (r == nullptr || r->actions.translation_built) return;
  std::vector<xtensa_translation_entry> map;
  map.push_back({0, 0, 0});
  int64_t removed = 0;
  for (xtensa_text_action* a = xtensa_first_action(section); a != nullptr; a = xtensa_next_action(section, a)) {
    // Length of the instruction before the change, so that a run begins behind it and the
    // instruction itself moves only by earlier removals. Narrowing at 3 (1 byte) and removing a
    // call at 10 (3 bytes) gives runs starting at 0, 6 and 16, with new starts 0, 5 and 12.
    const uint64_t original = a->kind == XTENSA_ACTION_REMOVE_LONGCALL ? 6
                              : a->kind == XTENSA_ACTION_NARROW        ? 3
                              : a->kind == XTENSA_ACTION_WIDEN         ? 2
                                                                       : 0;
    const uint64_t point = a->offset + original;
    removed += a->removed_bytes;
    xtensa_translation_entry& current = map.back();
    if (point < current.start) continue;
    current.size = point - current.start;
    const xtensa_translation_entry next{point, 0, point - static_cast<uint64_t>(removed)};
    // An empty run is overwritten, so several actions ending at the same point leave a single
    // entry with their combined shift.
    if (current.size == 0) current = next;
    else map.push_back(next);
  }
  xtensa_translation_entry& tail = map.back();
  tail.size = section->size > tail.start ? section->size - tail.start : 0;
  auto* kept = static_cast<xtensa_translation_entry*>(
      kov_pool_alloc(section->owner, map.size() * sizeof(xtensa_translation_entry)));
  // Without memory the map stays marked as not built, and a later call tries again.
  if (kept == nullptr) return;
  std::copy(map.begin(), map.end(), kept);
  r->actions.translation_map = kept;
  r->actions.translation_count = static_cast<uint32_t>(map.size());
  r->actions.translation_built = true;
}

bool xtensa_ebb_relocs_fit(kov_file* file, kov_section* section, const uint8_t* contents,
                           const elf_reloc_record* relocs, uint64_t count, const xtensa_ebb_proposal* proposals,
                           uint64_t proposal_count) {
  // Unlike relocs_fit, this takes the caller's own relocations and tests each of them, with no
  // range filter and no cached opcodes.
  prepare_translation(section, count);
  for (uint64_t i = 0; i < count; ++i)
    if (!reloc_fits(file, section, contents, relocs[i], -1, -1, false, proposals, proposal_count)) return false;
  return true;
}

bool xtensa_plan_text_actions(kov_file* file, kov_section* section, kov_link_info* info) {
  xtensa_relax_section* r = xtensa_relax_of(section);
  if (r == nullptr) return true;
  if (r->source_reloc_count != r->source_reloc_capacity) assertion(__LINE__);
  if (!r->relaxable_code) return true;
  section_plan p;
  p.file = file;
  p.section = section;
  p.info = info;
  p.length = xtensa_section_octets(section);
  if (!xtensa_section_relocs(file, section, true, &p.relocs)) return false;
  // A linker-made section has no relocation array, so the count is forced to zero to match the
  // null pointer.
  p.reloc_count = p.relocs != nullptr ? section->reloc_count : 0;
  // The block's relocation bounds and the cursor in propose_actions both depend on offset order.
  // It has to happen before opcodes and relevant relocations are collected, since those refer to
  // relocations by index.
  std::stable_sort(p.relocs, p.relocs + p.reloc_count, xtensa_reloc_order);
  p.contents = xtensa_relax_contents(file, section, true);
  if (p.contents == nullptr && section->size != 0) return false;
  // Other sections keep an entry count of zero, so each of their decodable long calls is merely
  // converted in place further down.
  if ((section->flags & KOV_SEC_ALLOC) != 0 && (section->flags & KOV_SEC_DEBUGGING) == 0) {
    p.entry_count = xtensa_section_property_table(file, section, &p.entries, XTENSA_PROP_SECTION_NAME, false);
    if (p.entry_count < 0) return false;
  }
  // Decoded once up front, because the reach check goes over the same relocations again for every
  // block.
  p.opcodes.resize(p.reloc_count);
  for (uint64_t i = 0; i < p.reloc_count; ++i)
    p.opcodes[i] = xtensa_reloc_site_opcode(file, section, p.contents, &p.relocs[i]);
  p.relevant = find_relevant_relocs(p);

  for (uint64_t i = 0; i < p.reloc_count; ++i) {
    const elf_reloc_record& reloc = p.relocs[i];
    if (xtensa_reloc_type(reloc) != R_XTENSA_ASM_SIMPLIFY) continue;
    if (xtensa_longcall_size_at(p.contents, p.length, reloc.r_offset) == 0) {
      kov_report_error("%pB(%pA+%#llx): could not decode instruction for XTENSA_ASM_SIMPLIFY relocation; possible "
                       "configuration mismatch",
                       file, section, static_cast<unsigned long long>(reloc.r_offset));
      // The call gets no action, but planning goes on with the remaining relocations and the
      // function still succeeds.
      continue;
    }
    const int entry = p.entry_count > 0 ? entry_holding(p, section->vma + reloc.r_offset) : -1;
    if (entry < 0) {
      xtensa_add_text_action(section, XTENSA_ACTION_CONVERT_LONGCALL, reloc.r_offset, 0);
      continue;
    }
    // Code that may not change at all is simplified where it stands, when it is relocated.
    if (no_transform(p.entries[entry])) continue;
    i = plan_block(p, i, entry);
  }
  // Blocks refer into this table through unreachable_after, so it is released only after the last
  // one has been planned.
  std::free(p.entries);
  return true;
}
