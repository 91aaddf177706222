// Applying Xtensa relaxation: the second visit of a section moves its relocations to their new places and
// retargets them to where their targets went, rewrites difference values, contracts simplified long calls,
// rebuilds the contents from the text actions, and shrinks property tables. A section is rewritten as a whole or
// not at all: a visit that cannot finish reports why and leaves the section as it was.
#include "kov/elf32-xtensa-link.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Carries out the edits that relaxation planned for one section. xtensa_apply_relaxation copies
// the relocations and contents into an apply_state, and move_reloc follows each relocation in the
// old layout. rebuild_contents then lays the bytes out anew, and commit hands the results to the
// section and the link. The order matters: move_reloc contracts the long calls that
// rebuild_contents expects to find contracted, and it brings relocations to new offsets before
// moved literals are inserted among them. Property tables take another path and are edited in
// place: adjust_entries corrects the ranges, then merge_entries folds them.
constexpr const char* SOURCE = "elf32-xtensa";
void assertion(int line) { kov_assertion_failed(SOURCE, line); }

// When more bytes were added than removed the count is negative and wraps in the unsigned type, so
// subtracting it still moves an offset forward: offset 16 with a count of -4 gives 20.
uint64_t removed_at(kov_section* section, uint64_t offset) {
  return static_cast<uint64_t>(xtensa_removed_bytes_at(section, offset, false));
}

// A fix or a dynamic relocation to drop, held back until the visit has succeeded.
struct pending_fix {
  // The place in the section's new layout, unlike the offsets in apply_state::contracted.
  uint64_t offset;
  uint32_t type;
  kov_section* target;
  // Includes the target's virtual offset, so it can name a literal that is being added at the same
  // plain offset as another.
  uint64_t target_offset;
};

// The visit's work: copies of the section's relocations and contents, and what it will hand to others.
struct apply_state {
  kov_file* file = nullptr;
  kov_section* section = nullptr;
  kov_link_info* info = nullptr;
  // The section's size in octets before this visit, and the bound for all reads from contents.
  uint64_t length = 0;
  // Rewritten one by one by move_reloc; it can grow when rebuild_contents places literals that
  // moved in from elsewhere.
  std::vector<elf_reloc_record> relocs;
  std::vector<uint8_t> contents;  // the old contents, with simplified calls and rewritten differences
  std::vector<uint8_t> rebuilt;   // the new contents, when the section has actions
  // Kept apart from the size of rebuilt, because a section that loses all its bytes has an empty
  // result that must still be committed.
  bool rebuilt_contents = false;
  std::vector<pending_fix> fixes;
  std::vector<elf_reloc_record> dropped;       // literal relocations whose dynamic relocation goes
  // These are old offsets, the same ones the text actions carry, so is_contracted can match an
  // action against them.
  std::vector<uint64_t> contracted;            // offsets of long calls contracted by this visit
  // True when the section's own literals or code may move. Otherwise its relocations keep their
  // offsets and just their targets are followed.
  bool marked = false;

  // Reports through the link's dangerous-relocation callback; the visit then fails with the section unchanged.
  bool fail(const char* message, uint64_t offset) {
    info->callbacks->on_reloc_dangerous(info, message, file, section, offset);
    // The caller gets the error code as well as the callback's message; the false result lets a
    // step end with "return a.fail(...)".
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
};

bool is_contracted(const apply_state& a, uint64_t offset) {
  return std::find(a.contracted.begin(), a.contracted.end(), offset) != a.contracted.end();
}

// The first action at the offset among the kinds a long call's place can have.
xtensa_text_action* longcall_action(kov_section* section, uint64_t offset) {
  // The order decides when several actions share the offset: a long-call action is found before a
  // widening, narrowing or removal. move_reloc acts on the two long-call kinds and ignores the
  // others.
  for (xtensa_text_action_kind kind : {XTENSA_ACTION_CONVERT_LONGCALL, XTENSA_ACTION_REMOVE_LONGCALL,
                                       XTENSA_ACTION_WIDEN, XTENSA_ACTION_NARROW, XTENSA_ACTION_REMOVE_INSN})
    if (xtensa_text_action* a = xtensa_find_action(section, offset, kind)) return a;
  return nullptr;
}

// The section a relocation against a discarded section reaches when the link kept a copy of it.
kov_section* kept_copy(apply_state& a, kov_section* target) {
  const unsigned action = elf_xtensa_discarded_reloc_action(a.section);
  // The target is replaced just when the section's policy has the pretend bit, the section is
  // neither a property table nor stabs, and the target was in fact discarded.
  if ((action & ELF_DISCARDED_PRETEND) == 0 || xtensa_names_property_section(a.section) ||
      a.section->info_type == KOV_SEC_INFO_STABS || !kov_is_discarded_section(target))
    return target;
  kov_section* kept = elf_match_kept_section(target, a.info);
  // commit stores the size from before relaxation in raw_size, so a copy that was already shrunk
  // and one not yet visited are compared by their original sizes.
  auto size_of = [](const kov_section* s) { return s->raw_size != 0 ? s->raw_size : s->size; };
  // The offset into the discarded section is reused in the kept one, which makes sense only if
  // both have the same size. On a mismatch the discarded target stays.
  return kept != nullptr && size_of(kept) == size_of(target) ? kept : target;
}

// How a difference field of one relocation type is stored and how large its value may become.
struct diff_kind {
  unsigned width;
  bool is_signed;
  // The field holds the low bits of a negative number without a sign bit of its own: the byte 0xf8
  // stands for -8, and zero stays zero.
  bool negative;
  // The magnitude must fit in this many bits: 7 allows up to 127, 8 allows up to 255.
  unsigned range_bits;
};

// Any type not listed is taken for a four-byte negative difference, so a caller must first know
// that it has a difference relocation. move_reloc asks xtensa_is_diff_reloc before it gets here.
diff_kind diff_of(uint32_t type) {
  switch (type) {
    case R_XTENSA_DIFF8: return {1, true, false, 7};
    case R_XTENSA_DIFF16: return {2, true, false, 15};
    case R_XTENSA_DIFF32: return {4, true, false, 31};
    case R_XTENSA_PDIFF8: return {1, false, false, 8};
    case R_XTENSA_PDIFF8 + 1: return {2, false, false, 16};
    case R_XTENSA_PDIFF32: return {4, false, false, 32};
    case R_XTENSA_NDIFF8: return {1, false, true, 8};
    case R_XTENSA_NDIFF8 + 1: return {2, false, true, 16};
    default: return {4, false, true, 32};
  }
}

// The distance between two labels, after the bytes between them went.
bool rewrite_difference(apply_state& a, uint64_t old_offset, uint32_t type, uint64_t base, kov_section* target_section,
                        uint64_t new_base) {
  const diff_kind d = diff_of(type);
  // The first test guards the second: with an offset past the end, the unsigned subtraction would
  // wrap to a huge number and pass.
  if (old_offset > a.length || a.length - old_offset < d.width)
    return a.fail("invalid relocation address", old_offset);
  // The contents still have the old layout at this point, so the field is found by the
  // relocation's old offset.
  uint8_t* field = a.contents.data() + old_offset;
  uint64_t raw = elf_load_data_word(a.file, field, d.width);
  // A shift by 64 bits is undefined, hence the separate branch for width 8. For width 2 the mask
  // is 0xffff.
  const uint64_t mask = d.width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * d.width)) - 1;
  int64_t value;
  // Flipping and then subtracting the sign bit extends it: byte 0xf0 becomes 0x70, less 0x80 is
  // -0x10. For the negative kinds the upper bits are filled with ones, except for a raw zero,
  // which would otherwise turn into -256 in a one-byte field.
  if (d.is_signed) value = static_cast<int64_t>((raw ^ (uint64_t{1} << (8 * d.width - 1))) - (uint64_t{1} << (8 * d.width - 1)));
  else if (d.negative && raw != 0) value = static_cast<int64_t>(raw | ~mask);
  else value = static_cast<int64_t>(raw);
  const uint64_t far_end = base + static_cast<uint64_t>(value);
  // Both labels are moved and the distance is taken again. With base 0x10 and value 0x20 the far
  // end is 0x30; if three bytes went between them, the result is 0x2d - 0x10 = 0x1d.
  const int64_t updated = static_cast<int64_t>(far_end - removed_at(target_section, far_end)) - static_cast<int64_t>(new_base);
  // The store goes to the visit's copy, so a range failure on the lines below leaves the section's
  // own bytes alone.
  elf_store_data_word(a.file, field, d.width, static_cast<uint64_t>(updated) & mask);
  const int64_t limit = static_cast<int64_t>((uint64_t{1} << d.range_bits) - 1);
  if (updated < -limit || updated > limit) return a.fail("overflow after relaxation", old_offset);
  return true;
}

// Whether the word a partial-in-place relocation (R_XTENSA_32) adds to its target lies in the section.
bool in_place_word_inside(const apply_state& a, const elf_reloc_record& r) {
  const kov_howto* howto = elf_xtensa_howto_of_type(xtensa_reloc_type(r));
  // Only a partial-in-place relocation reads a word from the contents to find its target; the
  // others need no such check, and an unknown type passes too.
  if (howto == nullptr || !howto->partial_in_place) return true;
  return r.r_offset <= a.length && a.length - r.r_offset >= 4;
}

// Step 4 for one relocation. One whose word lies past the section's end has no target to follow: it stays as it
// is, and the relocation of the section reports it.
bool move_reloc(apply_state& a, uint64_t index) {
  elf_reloc_record& r = a.relocs[index];
  if (!in_place_word_inside(a, r)) return true;
  // r.r_offset changes below, while the contents, the text actions and the removed literals are
  // all looked up by the old offset.
  const uint64_t old_offset = r.r_offset;
  uint32_t type = xtensa_reloc_type(r);
  xtensa_reloc_target target;
  // Resolved before the record is touched, since its offset must still match the old layout of
  // a.contents.
  xtensa_resolve_reloc_target(&target, a.file, &r, a.contents.data(), a.length);
  if (a.marked) {
    if (type != R_XTENSA_NONE && xtensa_find_removed_literal(a.section, old_offset) != nullptr) {
      // The relocation of a literal that went away goes with it.
      a.dropped.push_back(r);
      // The slot stays as an empty relocation, so the number of records does not change during the
      // loop. The copy in a.dropped keeps the symbol and type that commit needs to take back the
      // dynamic relocation.
      r.r_info = xtensa_reloc_info(0, R_XTENSA_NONE);
      r.r_offset = old_offset - removed_at(a.section, old_offset);
      return true;
    }
    if (type == R_XTENSA_ASM_SIMPLIFY) {
      xtensa_text_action* action = longcall_action(a.section, old_offset);
      if (action != nullptr && (action->kind == XTENSA_ACTION_CONVERT_LONGCALL ||
                                action->kind == XTENSA_ACTION_REMOVE_LONGCALL)) {
        const char* message = nullptr;
        // The contraction is done in the copied contents at the old place. rebuild_contents later
        // takes the bytes from there.
        if (xtensa_simplify_longcall(a.contents.data(), old_offset, a.length, &message) != RELOC_STATUS_OK)
          return a.fail(message, old_offset);
        a.contracted.push_back(old_offset);
        // The record now belongs to the instruction three bytes further on, so 0x20 becomes 0x23.
        // What happens to the first three bytes is up to the text action at the old offset.
        r.r_offset += 3;
        type = R_XTENSA_SLOT0_OP;
        r.r_info = xtensa_reloc_info(xtensa_reloc_symbol(r), type);
        // Type and offset have both changed, so the target found earlier belongs to a different
        // operand and must be worked out again.
        xtensa_resolve_reloc_target(&target, a.file, &r, a.contents.data(), a.length);
      }
    }
    // This reaches records of every type in a marked section, empty ones included, so that the
    // whole list is in the new layout before literals are inserted by offset.
    r.r_offset -= removed_at(a.section, r.r_offset);
  }
  kov_section* target_section = kept_copy(a, xtensa_target_section(target));
  // A section that is its own output section, or that relaxation does not touch, keeps its
  // offsets. The record already has its new place, so nothing is left to do.
  if (target_section == nullptr || target_section->output_section == target_section || !xtensa_is_relaxable(target_section))
    return true;

  // The old target is kept beside the moved one, because rewrite_difference needs the old base as
  // well as the new.
  xtensa_reloc_target moved = target;
  kov_section* moved_section = target_section;
  bool translate = true;
  // An operand may refer to a literal that was removed in favour of an equal one elsewhere; it
  // then follows to that literal. A removed literal without a replacement has a null file and is
  // translated like any other offset.
  if (xtensa_is_operand_reloc(type))
    if (xtensa_removed_literal* removed = xtensa_find_removed_literal(target_section, target.target_offset);
        removed != nullptr && removed->to.file != nullptr) {
      moved = removed->to;
      moved_section = xtensa_target_section(moved);
      translate = moved_section == target_section || xtensa_is_relaxable(moved_section);
    }
  if (translate) {
    const uint64_t g = moved.target_offset;
    // The symbol moves too, so the addend loses only the bytes removed between symbol and target.
    // Take target 0x40 with addend 0x10: if 4 bytes go before 0x30 and 6 before 0x40, the addend
    // becomes 0xe and the target 0x3a, which is the moved symbol 0x2c plus 0xe.
    const uint64_t symbol_value = g - static_cast<uint64_t>(moved.reloc.r_addend);
    moved.target_offset = g - removed_at(moved_section, g);
    moved.reloc.r_addend -= static_cast<int64_t>(removed_at(moved_section, g) - removed_at(moved_section, symbol_value));
  }
  if (xtensa_is_diff_reloc(type) &&
      !rewrite_difference(a, old_offset, type, target.target_offset, target_section, moved.target_offset))
    return false;
  // A target in the same file can be written into the record with that file's symbol. One in
  // another file cannot, so it is passed on as a fix.
  if (moved.file == a.file && moved_section->owner == a.file) {
    r.r_info = xtensa_reloc_info(xtensa_reloc_symbol(moved.reloc), type);
    r.r_addend = moved.reloc.r_addend;
  } else {
    a.fixes.push_back({r.r_offset, type, moved_section, moved.target_offset + moved.virtual_offset});
  }
  return true;
}

// A literal planned into this section: its word, and for one with a relocation the relocation and its fix.
bool xtensa_place_moved_literal(apply_state& a, uint64_t at, const xtensa_literal_value& value) {
  // The position is in the new layout, where rebuild_contents is about to continue writing.
  if (at + 4 > a.rebuilt.size()) return a.fail("invalid relocation address", at);
  a.file->target->store_data_32(value.contents, a.rebuilt.data() + at);
  // A plain constant needs just its word; a relocation is added for a literal that names a target.
  if (value.target.file == nullptr) return true;
  if (elf_output_is_relocatable(a.info)) assertion(__LINE__);
  kov_section* target = xtensa_target_section(value.target);
  a.fixes.push_back({at, xtensa_reloc_type(value.target.reloc), target, value.target.target_offset + value.target.virtual_offset});
  const uint64_t symbol_value = xtensa_symbol_offset(value.target.file, xtensa_reloc_symbol(value.target.reloc));
  const elf_reloc_record added{at, xtensa_reloc_info(0, xtensa_reloc_type(value.target.reloc)),
                               static_cast<int64_t>(value.target.target_offset - symbol_value) - value.target.reloc.r_addend};
  // The list is searched by new offsets, which holds because move_reloc has finished with all
  // records by now. Inserting before the first larger offset keeps the order, and an equal offset
  // stays in front of the new record.
  auto next = std::find_if(a.relocs.begin(), a.relocs.end(), [at](const elf_reloc_record& r) { return r.r_offset > at; });
  a.relocs.insert(next, added);
  return true;
}

// Step 5: the new contents, action by action.
bool rebuild_contents(apply_state& a) {
  // Signed, since added literals, widened instructions and inserted fill count as negative
  // removals: 100 bytes with a sum of -4 give 104.
  int64_t removed = 0;
  for (xtensa_text_action* t = xtensa_first_action(a.section); t != nullptr; t = xtensa_next_action(a.section, t))
    removed += t->removed_bytes;
  if (removed > static_cast<int64_t>(a.length)) return a.fail("invalid relaxation of the section", 0);
  const uint64_t final_size = static_cast<uint64_t>(static_cast<int64_t>(a.length) - removed);
  // Starts as zeros, so inserted fill needs no writing later on.
  a.rebuilt.assign(final_size, 0);
  const std::vector<uint8_t>& old = a.contents;
  // orig is the next old byte to consume and dup the next new byte to write. copied counts old
  // bytes already copied beyond orig for literals added at one offset, and virtual_reached how far
  // the added ones have come there.
  uint64_t orig = 0, copied = 0, virtual_reached = 0, dup = 0;
  auto copy = [&](uint64_t from, uint64_t count, uint64_t to) {
    // Written with subtractions, so that a large count or offset cannot overflow and slip through.
    if (from > old.size() || count > old.size() - from || to > final_size || count > final_size - to) return false;
    std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(from), count, a.rebuilt.begin() + static_cast<std::ptrdiff_t>(to));
    return true;
  };
  xtensa_isa_tables* isa = xtensa_isa();
  for (xtensa_text_action* t = xtensa_first_action(a.section); t != nullptr; t = xtensa_next_action(a.section, t)) {
    const uint64_t at = t->offset;
    // Leaving the previous offset: the bytes copied ahead of its added literals now count as
    // consumed.
    if (at > orig) {
      orig += copied;
      copied = virtual_reached = 0;
    }
    // Everything between two actions is copied unchanged.
    if (at > orig) {
      if (!copy(orig, at - orig, dup)) return a.fail("invalid relaxation of the section", at);
      dup += at - orig;
      orig = at;
    }
    bool is_virtual = false;
    if (at == orig && t->virtual_offset > virtual_reached) {
      is_virtual = true;
      // Only the first added literal at an offset copies the old ones in front of it. With offset
      // 0x10 and virtual offset 4, the old word at 0x10 is copied and the new word follows it; a
      // second literal at virtual offset 8 goes straight behind.
      if (virtual_reached == 0) {
        // The literals that stay in front of the added one are copied first.
        if (!copy(orig, t->virtual_offset, dup)) return a.fail("invalid relaxation of the section", at);
        copied = t->virtual_offset;
        dup += copied;
      }
    }
    xtensa_text_action_kind kind = t->kind;
    if (kind == XTENSA_ACTION_REMOVE_LONGCALL || kind == XTENSA_ACTION_CONVERT_LONGCALL) {
      if (!is_contracted(a, at)) {
        assertion(__LINE__);
        return a.fail("invalid relaxation of the section", at);
      }
      // This changes a local copy of the kind. The stored action is updated in commit, once the
      // whole visit has succeeded.
      kind = kind == XTENSA_ACTION_REMOVE_LONGCALL ? XTENSA_ACTION_REMOVE_INSN : XTENSA_ACTION_NONE;
    }
    bool ok = true;
    switch (kind) {
      case XTENSA_ACTION_NONE: ok = t->removed_bytes == 0; break;
      case XTENSA_ACTION_REMOVE_INSN:
      case XTENSA_ACTION_REMOVE_LITERAL:
        ok = t->removed_bytes >= 0;
        orig += static_cast<uint64_t>(std::max(t->removed_bytes, 0));
        break;
      case XTENSA_ACTION_NARROW:
      case XTENSA_ACTION_WIDEN: {
        const bool narrow = kind == XTENSA_ACTION_NARROW;
        // Narrowing turns a three-byte instruction into two bytes, widening does the reverse, so
        // removed_bytes must be 1 or -1.
        const uint64_t from_size = narrow ? 3 : 2, to_size = narrow ? 2 : 3;
        xtensa_insn_buffers b{};
        xtensa_insnbuf_word out[xtensa_insn_buffers::WORDS] = {};
        int format = isa != nullptr ? xtensa_load_insn(isa, b, old.data(), old.size(), orig) : -1;
        int opcode = format >= 0 ? xtensa_slot_opcode(isa, b, format, 0) : -1;
        // The conditions run from left to right: the space in the new contents is checked and the
        // instruction encoded before the last one stores it.
        ok = t->removed_bytes == (narrow ? 1 : -1) && opcode >= 0 && dup + to_size <= final_size &&
             (narrow ? xtensa_narrow_insn(b.slot, format, opcode, out) : xtensa_widen_insn(b.slot, format, opcode, out)) &&
             xtensa_isa_insn_buffer_store(isa, out, a.rebuilt.data() + dup, static_cast<uint32_t>(to_size)) ==
                 static_cast<int>(to_size);
        if (!ok) assertion(__LINE__);
        orig += from_size;
        dup += to_size;
        break;
      }
      case XTENSA_ACTION_FILL:
        // A positive count drops old fill; a negative one skips that many new bytes, which are
        // zero already. The count is widened before it is negated because the smallest int has no
        // positive counterpart.
        if (t->removed_bytes >= 0) orig += static_cast<uint64_t>(t->removed_bytes);
        else dup += static_cast<uint64_t>(-static_cast<int64_t>(t->removed_bytes));
        break;
      case XTENSA_ACTION_ADD_LITERAL:
        ok = t->removed_bytes == -4 && xtensa_place_moved_literal(a, dup, t->value);
        if (is_virtual) virtual_reached += 4;
        dup += 4;
        break;
      default: ok = false; break;
    }
    // Checked after each action, so a cursor that has run past either buffer is not used by the
    // next one.
    if (!ok || dup > final_size || orig > a.length) return a.fail("invalid relaxation of the section", at);
  }
  orig += copied;
  // The rest must end exactly at the planned size. In 100 bytes with three removed at 40, orig is
  // 43 and dup 40, and 40 + 57 = 97.
  if (orig > a.length || dup + (a.length - orig) != final_size || !copy(orig, a.length - orig, dup))
    return a.fail("invalid relaxation of the section", orig);
  a.rebuilt_contents = true;
  return true;
}

// Everything the visit worked out becomes the section's.
bool commit(apply_state& a, uint8_t* contents, elf_reloc_record* relocs) {
  elf_section_private* sp = elf_section_data(a.section);
  xtensa_relax_section* r = xtensa_relax_of(a.section);
  // The long calls are contracted in the contents now, so their actions become a plain removal or
  // nothing. Otherwise a later visit would look for a contraction that it did not make itself.
  for (xtensa_text_action* t = xtensa_first_action(a.section); t != nullptr; t = xtensa_next_action(a.section, t))
    if (is_contracted(a, t->offset) && t->kind == XTENSA_ACTION_REMOVE_LONGCALL) t->kind = XTENSA_ACTION_REMOVE_INSN;
    else if (is_contracted(a, t->offset) && t->kind == XTENSA_ACTION_CONVERT_LONGCALL) t->kind = XTENSA_ACTION_NONE;
  if (!a.relocs.empty()) {
    if (a.relocs.size() == a.section->reloc_count && relocs != nullptr) {
      std::copy(a.relocs.begin(), a.relocs.end(), relocs);
    } else {
      // Literals moved in: the relocations grow, in an array relaxation owns.
      uint64_t capacity = a.relocs.size() * 2 + 4;
      // Twice the present number plus four, so 10 records get 24 slots. The array comes from the
      // file's pool and is not freed here.
      auto* grown = static_cast<elf_reloc_record*>(kov_pool_zalloc(a.file, capacity * sizeof(elf_reloc_record)));
      if (grown == nullptr) return false;
      std::copy(a.relocs.begin(), a.relocs.end(), grown);
      sp->cached_relocs = grown;
      a.section->reloc_count = static_cast<uint32_t>(a.relocs.size());
      a.section->flags |= KOV_SEC_RELOC;
      // The relaxation data must name the same array, count and capacity as the section, or the
      // two would go on with different records.
      if (r != nullptr) {
        r->relax_relocs = grown;
        r->relax_reloc_count = static_cast<uint32_t>(a.relocs.size());
        r->relax_reloc_capacity = static_cast<uint32_t>(capacity);
      }
    }
  }
  for (const pending_fix& f : a.fixes) {
    if (!xtensa_add_reloc_fix(a.section, f.offset, f.type, f.target, f.target_offset, true)) return false;
  }
  // Without dynamic sections no dynamic relocation was counted, so there is nothing to take back.
  elf_link_table* t = elf_link_table_of(a.info);
  if (t != nullptr && t->dynamic_sections_made)
    for (const elf_reloc_record& d : a.dropped) elf_xtensa_drop_dynamic_reloc(a.info, a.file, a.section, &d);
  if (contents == nullptr) return true;
  // No action changed the layout: only difference fields may have been rewritten, and the size is
  // the same.
  if (!a.rebuilt_contents) {
    std::copy(a.contents.begin(), a.contents.end(), contents);
    return true;
  }
  const uint64_t final_size = a.rebuilt.size();
  if (final_size > a.length) {
    // The old buffer is too small for a section that grew. Both the header and the cached contents
    // are pointed at the new one.
    auto* grown = static_cast<uint8_t*>(kov_pool_zalloc(a.file, final_size));
    if (grown == nullptr) return false;
    std::copy(a.rebuilt.begin(), a.rebuilt.end(), grown);
    sp->header.contents = grown;
    kov_section_set_cached_contents(a.section, grown);
  } else {
    // Clearing first leaves zeros behind the new end when the section shrank.
    std::fill_n(contents, a.length, 0);
    std::copy(a.rebuilt.begin(), a.rebuilt.end(), contents);
  }
  // Set once only, so a second visit does not replace the original size with an already relaxed
  // one.
  if (a.section->raw_size == 0) a.section->raw_size = a.section->size;
  a.section->size = final_size;
  return true;
}

}  // namespace

// Succeeds without work for a section that has no relaxation data, or neither relocations nor
// actions. A false result stops before commit in every case except a failure within commit itself.
bool xtensa_apply_relaxation(kov_file* file, kov_section* section, kov_link_info* info) {
  xtensa_relax_section* r = xtensa_relax_of(section);
  if (r == nullptr) return true;
  // Fixes registered by earlier steps still name old target offsets; each is translated once,
  // which the flag records.
  for (xtensa_reloc_fix* f = r->fixes; f != nullptr; f = f->next)
    if (!f->translated) xtensa_translate_reloc_fix(f);
  if (xtensa_names_property_section(section)) {
    if (r->relaxable_literals) assertion(__LINE__);
    return xtensa_relax_property_section(file, section, info);
  }
  elf_reloc_record* relocs = nullptr;
  if (!xtensa_section_relocs(file, section, true, &relocs)) return false;
  const uint64_t count = relocs != nullptr ? section->reloc_count : 0;
  if (count == 0 && r->actions.count == 0) return true;
  uint8_t* contents = xtensa_relax_contents(file, section, true);
  // Missing contents are a failure only for a section that should have some.
  if (contents == nullptr && section->size != 0) return false;

  apply_state a;
  a.file = file;
  a.section = section;
  a.info = info;
  a.length = xtensa_section_octets(section);
  a.marked = r->relaxable_literals || r->relaxable_code;
  a.relocs.assign(relocs, relocs + count);
  if (contents != nullptr) a.contents.assign(contents, contents + a.length);
  for (uint64_t i = 0; i < count; ++i)
    if (!move_reloc(a, i)) return false;
  // A section with relocations but no actions keeps its size and skips the rebuild.
  if (a.marked && r->actions.count != 0 && !rebuild_contents(a)) return false;
  return commit(a, contents, relocs);
}

// ---------------------------------------------------------------------------------------------------------------
// Property tables

namespace {

// A view of a property table's own bytes and relocations. Unlike apply_state it holds no copies,
// so each write takes effect at once.
struct table_walk {
  kov_file* file;
  kov_section* table;
  uint8_t* contents;
  elf_reloc_record* relocs;
  uint64_t count;
  uint32_t entry_size;
  // Used for eight-byte entries, which hold an address and a size but no flag word.
  uint32_t implied_flags;

  uint32_t word(uint64_t at) const { return file->target->load_data_u32(contents + at); }
  void set_word(uint64_t at, uint64_t v) const { file->target->store_data_32(v, contents + at); }
  uint32_t flags_at(uint64_t entry) const { return entry_size == 12 ? word(entry + 8) : implied_flags; }
};

// The entries follow the code they describe: their starts and sizes lose the bytes removed before and inside them.
void adjust_entries(table_walk& w, kov_link_info*) {
  // These three remember the last spot where an unreachable entry was stretched over inserted
  // fill.
  kov_section* grown_section = nullptr;
  uint64_t grown_offset = 0;
  bool has_grown = false;
  for (uint64_t i = 0; i < w.count; ++i) {
    elf_reloc_record& r = w.relocs[i];
    if (xtensa_reloc_type(r) == R_XTENSA_NONE) continue;
    xtensa_reloc_target t;
    xtensa_resolve_reloc_target(&t, w.file, &r, w.contents, w.table->size);
    kov_section* x = xtensa_target_section(t);
    if (!xtensa_is_relaxable(x)) continue;
    // xtensa_relax_property_section has checked that a whole entry starts here, so the words at k
    // + 4 and, in twelve-byte tables, k + 8 exist.
    const uint64_t k = r.r_offset;
    const uint64_t g = t.target_offset;
    const uint64_t removed = removed_at(x, g);
    const uint64_t size = w.word(k + 4);
    uint64_t new_offset = g - removed, new_size = size;
    if (size == 0) {
      // A further empty entry at the same spot is placed after the fill, so that it does not cover
      // the range just given to the unreachable one.
      if (has_grown && grown_section == x && grown_offset == g) {
        new_offset = g - removed;
      } else {
        new_offset = g - static_cast<uint64_t>(xtensa_removed_bytes_at(x, g, true));
        // An unreachable mark where fill was inserted covers that fill.
        if (w.entry_size == 12 && (w.word(k + 8) & XTENSA_PROP_UNREACHABLE) != 0) {
          // The two counts differ by the fill inserted at g. If they are -5 with it and 0 without,
          // an entry at 0x40 stays there and gets size 5.
          new_size = (g - removed) - new_offset;
          grown_section = x;
          grown_offset = g;
          has_grown = true;
        }
      }
    } else {
      // Only bytes removed inside the range shorten it: 3 removed before the start and 5 before
      // the end take 2 from the size. Fill inserted at the end is left out.
      new_size = size - (static_cast<uint64_t>(xtensa_removed_bytes_at(x, g + size, true)) - removed);
    }
    if (new_size != size) w.set_word(k + 4, new_size);
    // The address moves through the addend alone; the word in the table is not changed.
    if (new_offset != g) r.r_addend += static_cast<int64_t>(new_offset - g);
  }
}

// Adjacent entries of one section with the same flags fold into one; empty entries go. Answers the bytes removed.
uint64_t merge_entries(table_walk& w) {
  // The walk below passes through the records once with a single cursor, which needs ascending
  // offsets.
  std::stable_sort(w.relocs, w.relocs + w.count,
                   [](const elf_reloc_record& a, const elf_reloc_record& b) { return a.r_offset < b.r_offset; });
  const uint64_t size = w.table->size;
  uint64_t removed = 0, c = 0;
  elf_reloc_record* last = nullptr;
  uint64_t last_entry = 0;  // the last kept entry's offset after the entries removed before it
  // The address is split between the addend and the word in the table, so both are added up before
  // two entries are compared.
  auto address_of = [&](const elf_reloc_record& r, uint64_t at) { return static_cast<uint64_t>(r.r_addend) + w.word(at); };
  for (uint64_t k = 0; k + w.entry_size <= size; k += w.entry_size) {
    for (; c < w.count && w.relocs[c].r_offset < k; ++c) w.relocs[c].r_offset -= removed;
    elf_reloc_record* own = nullptr;
    uint64_t inside = c;
    for (; inside < w.count && w.relocs[inside].r_offset < k + w.entry_size; ++inside)
      if (own == nullptr && w.relocs[inside].r_offset == k && xtensa_reloc_type(w.relocs[inside]) != R_XTENSA_NONE)
        own = &w.relocs[inside];
    // k runs through the old layout, while earlier removals have already pulled the rest of the
    // table down. With 12 bytes removed, the entry at 36 is read at 24.
    const uint64_t at = k - removed;
    const uint32_t flags = w.flags_at(at);
    const uint32_t entry_size_word = w.word(at + 4);
    // A record on a later word of the entry forbids dropping or folding it, since that word's
    // value would be lost.
    bool other_inside = false;
    for (uint64_t j = c; j < inside; ++j)
      if (&w.relocs[j] != own && w.relocs[j].r_offset > k) other_inside = true;
    bool drop = false;
    if (!other_inside) {
      // Alignment and unreachable marks carry meaning even with size zero, so they stay.
      if (entry_size_word == 0 && (flags & (XTENSA_PROP_ALIGN | XTENSA_PROP_UNREACHABLE)) == 0) {
        drop = true;
      } else if (own != nullptr && xtensa_reloc_type(*own) == R_XTENSA_32) {
        // A branch target or block start marks its own address; folded into the entry before, that
        // address would vanish.
        const bool foldable = (flags & (XTENSA_PROP_BRANCH_TARGET | XTENSA_PROP_BLOCK_START)) == 0;
        // Two entries fold when symbol and flags agree and the first ends where the second starts:
        // 0x100 with size 0x20 takes in an entry at 0x120.
        if (last != nullptr && foldable && xtensa_reloc_symbol(*last) == xtensa_reloc_symbol(*own) &&
            w.flags_at(last_entry) == flags &&
            address_of(*last, last_entry) + w.word(last_entry + 4) == address_of(*own, at)) {
          w.set_word(last_entry + 4, w.word(last_entry + 4) + entry_size_word);
          drop = true;
        } else {
          last = own;
          last_entry = at;
        }
      }
    }
    if (drop) {
      // The entry's relocations go with it.
      for (; c < inside; ++c) {
        w.relocs[c].r_info = xtensa_reloc_info(0, R_XTENSA_NONE);
        w.relocs[c].r_offset = 0;
      }
      // For the last entry there is nothing behind it to move.
      if (at + w.entry_size < size - removed)
        std::memmove(w.contents + at, w.contents + at + w.entry_size, size - removed - at - w.entry_size);
      removed += w.entry_size;
    } else {
      for (; c < inside; ++c) w.relocs[c].r_offset -= removed;
    }
  }
  // Records beyond the last whole entry; the minimum keeps their offsets from wrapping below zero.
  for (; c < w.count; ++c) w.relocs[c].r_offset -= std::min(removed, w.relocs[c].r_offset);
  if (removed != 0) std::memset(w.contents + size - removed, 0, removed);
  return removed;
}

}  // namespace

// Relaxes a table in place: address words are checked first, then ranges are adjusted, and only
// then merged, since adjacency must be judged by the new addresses.
bool xtensa_relax_property_section(kov_file* file, kov_section* section, kov_link_info* info) {
  const uint32_t entry_size = xtensa_is_prop_table_name(section->name) ? 12 : 8;
  elf_reloc_record* relocs = nullptr;
  if (!xtensa_section_relocs(file, section, true, &relocs)) return false;
  uint8_t* contents = xtensa_relax_contents(file, section, true);
  // A null buffer is acceptable only for an empty table.
  if (contents == nullptr) return section->size == 0;
  table_walk w{file, section, contents, relocs, relocs != nullptr ? section->reloc_count : 0, entry_size,
               xtensa_is_literal_table_name(section->name) ? XTENSA_LIT_TABLE_FLAGS : XTENSA_INSN_TABLE_FLAGS};
  // Every relocated address word starts a whole entry of the table; one that does not is refused before anything
  // changes.
  for (uint64_t i = 0; i < w.count; ++i) {
    const elf_reloc_record& r = w.relocs[i];
    if (xtensa_reloc_type(r) == R_XTENSA_NONE) continue;
    if (r.r_offset > section->size || section->size - r.r_offset < entry_size) {
      kov_report_error("%pB(%pA): invalid property table", file, section);
      info->callbacks->on_reloc_dangerous(info, "invalid relocation address", file, section, r.r_offset);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
  }
  adjust_entries(w, info);
  // A relocatable output merges its literal tables alone; other property tables keep all their
  // entries.
  const bool merge = !elf_output_is_relocatable(info) || xtensa_is_literal_table_name(section->name);
  if (!merge || w.count == 0) return true;
  if (section->size % entry_size != 0) assertion(__LINE__);
  const uint64_t removed = merge_entries(w);
  if (removed == 0) return true;
  if (section->raw_size == 0) section->raw_size = section->size;
  section->size -= removed;
  if (xtensa_is_literal_table_name(section->name)) {
    elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
    if (table == nullptr) kov_internal_abort(SOURCE, __LINE__, "xtensa_relax_property_section");
    // The size of ".got.loc" was summed up from the input literal tables, so it must shrink with
    // them; finish_got_loc compares it with the output's table. The minimum stops it at zero.
    if (table->got_loc != nullptr) table->got_loc->size -= std::min(table->got_loc->size, removed);
  }
  return true;
}
