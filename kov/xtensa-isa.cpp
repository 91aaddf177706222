// The Xtensa instruction-set library: preparation of a core's description and every query over it, with the one
// error state that failing queries leave behind.
#include "kov/xtensa-isa.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kov/kov.h"

// Prepares an instruction-set description and answers queries on it by index or by name.
// Preparation adds sorted name indexes and number maps for system registers to the description,
// and name lookups other than those of formats and register files depend on them. Index checks
// guard the table accesses, and a failed check returns a sentinel and records a code and message
// in one shared error state. Instructions pass through word buffers: bytes are loaded, a slot is
// copied out, its opcode is matched against templates and operand fields are read; encoding runs
// the same path backwards.
xtensa_isa_tables* xtensa_active_isa = nullptr;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Error state: the last failure's code and message, kept until the next failure.

constexpr size_t MESSAGE_SIZE = 1024;

// Successful calls never reset this state, so the code means something only right after a call has
// reported failure.
struct xtensa_isa_error_state {
  xtensa_isa_error_code code = XTENSA_ISA_OK;
  char message[MESSAGE_SIZE] = "";
};

// One instance serves all descriptions, so a failure on one replaces what was recorded for
// another. Nothing here locks it, and callers on several threads have to serialize their calls.
xtensa_isa_error_state error_state;

// The message is cut to the buffer: a name from the caller can be of any length.
__attribute__((format(printf, 2, 3))) void set_error(xtensa_isa_error_code code, const char* format, ...) {
  error_state.code = code;
  va_list args;
  va_start(args, format);
  // vsnprintf ends the text with a null byte even when it cuts it, so the message is a valid
  // string at any length.
  std::vsnprintf(error_state.message, MESSAGE_SIZE, format, args);
  va_end(args);
}

// The scratch slot buffer of the raw-field encoding check, made on first need and kept (grown when a description
// with longer instructions needs more words).
xtensa_insnbuf scratch_slot_buffer = nullptr;
// The capacity of the scratch buffer in words. It has to drop to 0 whenever the buffer is freed,
// because raw_field_fits trusts it when deciding whether to allocate.
int scratch_slot_words = 0;

// The highest pipeline stage of any functional-unit use, -1 until one is found, and the description it is of.
int pipeline_stage_max = -1;
// The cached maximum belongs to this address alone, so asking about another description discards
// it.
const xtensa_isa_tables* pipeline_stage_isa = nullptr;

// ---------------------------------------------------------------------------------------------------------------
// Bits of instruction and slot buffers

int buffer_words(const xtensa_isa_tables* isa) { return (isa->longest_insn + 3) / 4; }

// `count` (at most 64) bits from bit `low` on.
uint64_t get_bits(const xtensa_insnbuf_word* buffer, unsigned low, unsigned count) {
  // The range is gathered in pieces that each stay inside one 32-bit word, lowest bits first. With
  // low 28 and count 8, the first round takes 4 bits from the top of word 0 and the second takes 4
  // bits from the bottom of word 1 and places them at value bits 4 to 7.
  uint64_t value = 0;
  for (unsigned done = 0; done < count;) {
    unsigned bit = low + done;
    unsigned take = std::min(32 - bit % 32, count - done);
    // The mask is built in 64 bits because a piece can be a whole word, and shifting a 32-bit 1 by
    // 32 would be undefined.
    uint64_t piece = (buffer[bit / 32] >> (bit % 32)) & ((uint64_t{1} << take) - 1);
    value |= piece << done;
    done += take;
  }
  return value;
}

// The counterpart of get_bits, splitting the range at the same word borders. Bits of the buffer
// outside the range keep their values, and bits of the value above count are ignored.
void set_bits(xtensa_insnbuf_word* buffer, unsigned low, unsigned count, uint64_t value) {
  for (unsigned done = 0; done < count;) {
    unsigned bit = low + done;
    unsigned take = std::min(32 - bit % 32, count - done);
    // The piece ends at or before bit 31 of its word, so the cast to 32 bits loses none of the
    // mask. For bit 28 and a take of 4 the mask is 0xf0000000.
    uint32_t mask = static_cast<uint32_t>(((uint64_t{1} << take) - 1) << (bit % 32));
    uint32_t piece = static_cast<uint32_t>(((value >> done) << (bit % 32)) & mask);
    buffer[bit / 32] = (buffer[bit / 32] & ~mask) | piece;
    done += take;
  }
}

// Pieces are listed from the most significant to the least significant, and each one shifts the
// earlier ones up. Pieces of 4 and 8 bits holding 0xA and 0x5C give 0xA5C. A layout without pieces
// occupies no bits and reads as its constant, whatever the buffer holds.
uint32_t field_get(const xtensa_field_layout& layout, const xtensa_insnbuf_word* slot_buffer) {
  if (layout.piece_count == 0) return layout.constant;
  uint64_t value = 0;
  for (unsigned i = 0; i < layout.piece_count; ++i) {
    unsigned width = layout.pieces[i].high - layout.pieces[i].low + 1u;
    value = value << width | get_bits(slot_buffer, layout.pieces[i].low, width);
  }
  return static_cast<uint32_t>(value);
}

// Keeps only as many low bits of the value as the field has; a constant field is left alone.
void field_set(const xtensa_field_layout& layout, xtensa_insnbuf slot_buffer, uint32_t value) {
  uint64_t rest = value;
  // The walk goes from the last piece to the first because the last one holds the lowest bits.
  // Writing 0xA5C to pieces of 4 and 8 bits stores 0x5C in the second, leaves 0xA in rest, and
  // stores that in the first. This order has to stay the reverse of the one in field_get.
  for (unsigned i = layout.piece_count; i-- > 0;) {
    unsigned width = layout.pieces[i].high - layout.pieces[i].low + 1u;
    set_bits(slot_buffer, layout.pieces[i].low, width, rest & ((uint64_t{1} << width) - 1));
    rest >>= width;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Index checks: each sets its family's error and answers false.

bool index_in_range(int index, int count, xtensa_isa_error_code code, const char* message) {
  if (index >= 0 && index < count) return true;
  // The text is passed as an argument and not as the format, so a percent sign in it would be
  // printed as it stands.
  set_error(code, "%s", message);
  return false;
}

bool check_format(const xtensa_isa_tables* isa, int format) {
  return index_in_range(format, isa->format_count, XTENSA_ISA_BAD_FORMAT, "invalid format specifier");
}

// This reads the format's record to learn its slot count, so check_format must already have
// accepted the format. Callers chain the two checks with a short-circuit operator in that order.
bool check_slot(const xtensa_isa_tables* isa, int format, int slot) {
  return index_in_range(slot, isa->formats[format].slot_count, XTENSA_ISA_BAD_SLOT, "invalid slot specifier");
}

bool check_opcode(const xtensa_isa_tables* isa, int opcode) {
  return index_in_range(opcode, isa->opcode_count, XTENSA_ISA_BAD_OPCODE, "invalid opcode specifier");
}

bool check_regfile(const xtensa_isa_tables* isa, int regfile) {
  return index_in_range(regfile, isa->regfile_count, XTENSA_ISA_BAD_REGFILE, "invalid regfile specifier");
}

bool check_state(const xtensa_isa_tables* isa, int state) {
  return index_in_range(state, isa->state_count, XTENSA_ISA_BAD_STATE, "invalid state specifier");
}

bool check_sysreg(const xtensa_isa_tables* isa, int sysreg) {
  return index_in_range(sysreg, isa->sysreg_count, XTENSA_ISA_BAD_SYSREG, "invalid sysreg specifier");
}

bool check_interface(const xtensa_isa_tables* isa, int interface) {
  return index_in_range(interface, isa->interface_count, XTENSA_ISA_BAD_INTERFACE, "invalid interface specifier");
}

bool check_func_unit(const xtensa_isa_tables* isa, int unit) {
  return index_in_range(unit, isa->func_unit_count, XTENSA_ISA_BAD_FUNC_UNIT, "invalid functional unit specifier");
}

// No check is made here, so the opcode must have passed check_opcode. Operand, state and interface
// lists hang off the class, which lets opcodes of one class share them.
const xtensa_iclass_record& class_of(const xtensa_isa_tables* isa, int opcode) {
  return isa->iclasses[isa->opcodes[opcode].iclass];
}

// The n-th operand argument of the opcode's class, or null (errors 3, 4).
const xtensa_iclass_arg* operand_arg(const xtensa_isa_tables* isa, int opcode, int n) {
  if (!check_opcode(isa, opcode)) return nullptr;
  const xtensa_iclass_record& c = class_of(isa, opcode);
  // Both ends are tested because n is signed and comes straight from the caller. The opcode check
  // above has to come first, since the class lookup and the message below both index the opcode
  // table.
  if (n >= 0 && n < c.operand_count) return &c.operands[n];
  set_error(XTENSA_ISA_BAD_OPERAND, "invalid operand number (%d); opcode \"%s\" has %d operands", n,
            isa->opcodes[opcode].name, c.operand_count);
  return nullptr;
}

// The argument holds the use of the operand, such as its direction, while the record it points to
// by id holds the field, flags and conversion routines. Failures have already been recorded by
// operand_arg, so null is simply passed on.
const xtensa_operand_record* operand_of(const xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_iclass_arg* arg = operand_arg(isa, opcode, n);
  return arg == nullptr ? nullptr : &isa->operands[arg->id];
}

// Works like operand_arg on the class's state list. The id of the returned argument is a state
// index, not an index into the operand table.
const xtensa_iclass_arg* state_arg(const xtensa_isa_tables* isa, int opcode, int n) {
  if (!check_opcode(isa, opcode)) return nullptr;
  const xtensa_iclass_record& c = class_of(isa, opcode);
  if (n >= 0 && n < c.state_count) return &c.states[n];
  set_error(XTENSA_ISA_BAD_OPERAND, "invalid state operand number (%d); opcode \"%s\" has %d state operands", n,
            isa->opcodes[opcode].name, c.state_count);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Name indexes: one entry per record, sorted by name without regard to case, searched by bisection.

int name_compare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    // Comparing before testing for the end also handles strings of different length: the shorter
    // one supplies 0 against a nonzero byte, so it sorts first and the loop never runs past either
    // end.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

// Register files compare as file names do: letters folded to lower case and the two slashes equal.
int regfile_name_compare(const char* a, const char* b) {
  // Under this folding "A\b" and "a/b" are the same name. The name indexes are sorted by
  // name_compare, which keeps the slashes apart, so register files are searched by a linear scan
  // instead.
  auto fold = [](unsigned char c) -> int {
    if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
    return c == '\\' ? '/' : c;
  };
  for (;; ++a, ++b) {
    int ca = fold(static_cast<unsigned char>(*a)), cb = fold(static_cast<unsigned char>(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

// The entries borrow the name pointers of the records, so the records must outlive the index. Each
// entry keeps the record's position in its table, which is what lookups return after sorting has
// moved the entries.
template <typename Record>
xtensa_name_index_entry* build_name_index(const Record* records, int count) {
  // Room for at least one entry is requested even for an empty table, so that a null result can
  // mean only a failed allocation.
  auto* index = static_cast<xtensa_name_index_entry*>(
      kov_heap_alloc(static_cast<uint64_t>(std::max(count, 1)) * sizeof(xtensa_name_index_entry)));
  if (index == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) index[i] = {records[i].name, i};
  std::sort(index, index + count, [](const xtensa_name_index_entry& a, const xtensa_name_index_entry& b) {
    // Names that differ only in case compare equal, and the sort gives them no fixed order, so
    // names within one table should differ in more than case.
    return name_compare(a.name, b.name) < 0;
  });
  return index;
}

int find_in_index(const xtensa_name_index_entry* index, int count, const char* name) {
  // A null index, as left by free_prepared, is treated like an empty one, so the lookup answers -1
  // instead of reading through it.
  if (index == nullptr || count == 0) return -1;
  const xtensa_name_index_entry* end = index + count;
  const xtensa_name_index_entry* hit = std::lower_bound(
      index, end, name, [](const xtensa_name_index_entry& e, const char* key) { return name_compare(e.name, key) < 0; });
  // The bisection yields the first entry not below the name, which may be the next larger name or
  // the end, so equality still has to be tested.
  return hit != end && name_compare(hit->name, name) == 0 ? hit->index : -1;
}

// What a family says of a name that is missing or not in its table.
struct name_family {
  xtensa_isa_error_code code;
  const char* invalid;        // a null or empty name
  // This is used as a printf format with the name as its single argument, so it must contain
  // exactly one %s and no other conversion.
  const char* not_recognized;  // with the name
};

constexpr name_family OPCODE_NAMES{XTENSA_ISA_BAD_OPCODE, "invalid opcode name", "opcode \"%s\" not recognized"};
constexpr name_family STATE_NAMES{XTENSA_ISA_BAD_STATE, "invalid state name", "state \"%s\" not recognized"};
constexpr name_family SYSREG_NAMES{XTENSA_ISA_BAD_SYSREG, "invalid sysreg name", "sysreg \"%s\" not recognized"};
constexpr name_family INTERFACE_NAMES{XTENSA_ISA_BAD_INTERFACE, "invalid interface name",
                                      "interface \"%s\" not recognized"};
constexpr name_family FUNC_UNIT_NAMES{XTENSA_ISA_BAD_FUNC_UNIT, "invalid functional unit name",
                                      "functional unit \"%s\" not recognized"};
constexpr name_family FORMAT_NAMES{XTENSA_ISA_BAD_FORMAT, "invalid format name", "format \"%s\" not recognized"};
constexpr name_family REGFILE_NAMES{XTENSA_ISA_BAD_REGFILE, "invalid regfile name", "regfile \"%s\" not recognized"};
// It shares the error code of the full-name family, so only the message tells which kind of name
// was refused.
constexpr name_family REGFILE_SHORT_NAMES{XTENSA_ISA_BAD_REGFILE, "invalid regfile shortname",
                                          "regfile shortname \"%s\" not recognized"};

// Runs before any comparison, because name_compare and regfile_name_compare read through the
// pointer without a null test.
bool check_name(const name_family& family, const char* name) {
  if (name != nullptr && name[0] != '\0') return true;
  set_error(family.code, "%s", family.invalid);
  return false;
}

// The common path of the indexed families: a missing name and an unknown name both answer -1 with
// the family's code, but with different messages.
int lookup_name(const name_family& family, const xtensa_name_index_entry* index, int count, const char* name) {
  if (!check_name(family, name)) return -1;
  int found = find_in_index(index, count, name);
  if (found < 0) set_error(family.code, family.not_recognized, name);
  return found;
}

// ---------------------------------------------------------------------------------------------------------------
// Preparation

void free_prepared(xtensa_isa_tables* isa) {
  // The addresses of the members are collected, not their values, so that the loop can also set
  // them to null. That makes a second call harmless, since freeing null does nothing. Each pointer
  // must therefore be null or hold an earlier preparation's result before the first call.
  xtensa_name_index_entry** indexes[] = {&isa->opcode_index, &isa->state_index, &isa->sysreg_index,
                                         &isa->interface_index, &isa->func_unit_index};
  for (xtensa_name_index_entry** index : indexes) {
    std::free(*index);
    *index = nullptr;
  }
  // The loop variable is a reference to the pointer, so the null reaches the description and not a
  // copy.
  for (int32_t*& map : isa->sysreg_maps) {
    std::free(map);
    map = nullptr;
  }
}

// Per class, a map from register number to system-register index; a later register of the same class and number
// replaces an earlier one.
bool build_sysreg_maps(xtensa_isa_tables* isa) {
  for (int user = 0; user < 2; ++user) {
    // The highest number is itself a valid subscript, hence the added 1. A maximum of 9 gives 10
    // entries, and a maximum of -1, for a class without registers, still gives one entry, so that
    // null means only a failed allocation.
    int size = std::max(isa->max_sysreg_number[user] + 1, 1);
    isa->sysreg_maps[user] = static_cast<int32_t*>(kov_heap_alloc(static_cast<uint64_t>(size) * sizeof(int32_t)));
    if (isa->sysreg_maps[user] == nullptr) return false;
    // -1 marks a number that no register has. 0 could not serve, because it is a valid register
    // index.
    std::fill_n(isa->sysreg_maps[user], size, -1);
  }
  for (int i = 0; i < isa->sysreg_count; ++i) {
    const xtensa_sysreg_record& r = isa->sysregs[i];
    int user = r.is_user != 0 ? 1 : 0;
    // A register whose number lies outside its class's range is left out of the map; it can still
    // be found by name.
    if (r.number >= 0 && r.number <= isa->max_sysreg_number[user]) isa->sysreg_maps[user][r.number] = i;
  }
  return true;
}

// The chain stops at the first failed allocation. Whatever was built before it stays in the
// description until free_prepared runs, and the pointers after it are still null.
bool build_indexes(xtensa_isa_tables* isa) {
  return (isa->opcode_index = build_name_index(isa->opcodes, isa->opcode_count)) != nullptr &&
         (isa->state_index = build_name_index(isa->states, isa->state_count)) != nullptr &&
         (isa->sysreg_index = build_name_index(isa->sysregs, isa->sysreg_count)) != nullptr &&
         build_sysreg_maps(isa) &&
         (isa->interface_index = build_name_index(isa->interfaces, isa->interface_count)) != nullptr &&
         (isa->func_unit_index = build_name_index(isa->func_units, isa->func_unit_count)) != nullptr;
}

// Which slot index the slot number of a format is.
const xtensa_slot_record& slot_of(const xtensa_isa_tables* isa, int format, int slot) {
  // A format numbers its slots from 0, while the slot records lie in one table for the whole
  // description. Neither subscript is checked here, so check_format and check_slot must both have
  // passed.
  return isa->slots[isa->formats[format].slots[slot]];
}

// The raw-field check: does the value survive being written into the field and read back?
int raw_field_fits(xtensa_isa_tables* isa, int field, uint32_t value) {
  // Returns 0 when the value fits, 1 when it does not, and -1 with an error recorded when the test
  // could not be made. The buffer is replaced only when it is too small, so alternating between
  // descriptions does not reallocate each time.
  if (scratch_slot_words < buffer_words(isa)) {
    std::free(scratch_slot_buffer);
    // The capacity is cleared before the allocation so that, if it fails, the next call sees no
    // usable buffer and tries again.
    scratch_slot_words = 0;
    scratch_slot_buffer = static_cast<xtensa_insnbuf>(
        std::malloc(static_cast<size_t>(buffer_words(isa)) * sizeof(xtensa_insnbuf_word)));
    if (scratch_slot_buffer == nullptr) {
      set_error(XTENSA_ISA_OUT_OF_MEMORY, "out of memory");
      return -1;
    }
    scratch_slot_words = buffer_words(isa);
  }
  if (field < 0) {
    set_error(XTENSA_ISA_MISSING_ROUTINE, "operand has no field");
    return -1;
  }
  for (int s = 0; s < isa->slot_count; ++s) {
    const xtensa_field_layout& layout = isa->slots[s].fields[field];
    // The first slot that has the field decides the answer, and later slots are not consulted.
    if (layout.present == 0) continue;
    std::fill_n(scratch_slot_buffer, buffer_words(isa), 0u);
    field_set(layout, scratch_slot_buffer, value);
    // A field 4 bits wide keeps only 3 of the value 0x13, so the values differ and the result is
    // 1. A constant field reads back its constant, so only that value fits.
    return field_get(layout, scratch_slot_buffer) != value ? 1 : 0;
  }
  set_error(XTENSA_ISA_NO_FIELD, "field does not exist in any slot");
  return -1;
}

// The field layout an operand of an opcode has in a slot of a format, or null (errors 3, 4, 1, 2, 13, 12).
const xtensa_field_layout* operand_field(xtensa_isa_tables* isa, int opcode, int n, int format, int slot) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  // The tests run in this order because each relies on the one before it, and the first to fail
  // determines the recorded error. The operand number is judged before the format and the slot.
  if (operand == nullptr || !check_format(isa, format) || !check_slot(isa, format, slot)) return nullptr;
  if (operand->field < 0) {
    set_error(XTENSA_ISA_NO_FIELD, "implicit operand has no field");
    return nullptr;
  }
  const xtensa_field_layout& layout = slot_of(isa, format, slot).fields[operand->field];
  // Presence has its own flag because a layout without pieces is still valid when it is a
  // constant. The same operand can be present in one slot and absent from another.
  if (layout.present == 0) {
    set_error(XTENSA_ISA_WRONG_SLOT, "operand \"%s\" does not exist in slot %d of format \"%s\"", operand->name, slot,
              isa->formats[format].name);
    return nullptr;
  }
  return &layout;
}

// Relocation and its inverse share every step but the routine and the words of the messages.
int relocate_with(xtensa_isa_tables* isa, int opcode, int n, uint32_t* value, uint32_t pc, bool undo) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  if (operand == nullptr) return -1;
  // Operands that are not relative to the PC need no adjustment, so they succeed with the value
  // untouched and callers need not test the flag first.
  if ((operand->flags & XTENSA_OPERAND_IS_PC_RELATIVE) == 0) return 0;
  xtensa_operand_relocate_fn routine = undo ? operand->unrelocate : operand->relocate;
  const char* what = undo ? "undo_reloc" : "do_reloc";
  if (routine == nullptr) {
    set_error(XTENSA_ISA_MISSING_ROUTINE, "operand missing %s function", what);
    return -1;
  }
  if (routine(value, pc) != 0) {
    // The routine works in place, so the message shows the value as the routine left it. A caller
    // that needs the original after a failure must keep its own copy.
    set_error(XTENSA_ISA_BAD_VALUE, "%s failed for value 0x%08x at PC 0x%08x", what, *value, pc);
    return -1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Error state and buffers

xtensa_isa_error_code xtensa_isa_last_error() { return error_state.code; }

// The pointer leads to the shared buffer itself, which the next failure on any description
// overwrites, so a text that must last has to be copied.
const char* xtensa_isa_last_error_text() { return error_state.message; }

// This count is stored by preparation, unlike buffer_words, which computes it from the longest
// instruction at each use. It can be relied on only once the description has been prepared.
int xtensa_isa_insn_buffer_words(xtensa_isa_tables* isa) { return isa->insnbuf_words; }

// The contents start out undefined, so the buffer must be filled by a load, a slot read or a
// format initialization before it is read. A longest instruction of 3 bytes needs 1 word and one
// of 9 bytes needs 3. The caller owns the buffer and returns it through
// xtensa_isa_free_insn_buffer.
xtensa_insnbuf xtensa_isa_new_insn_buffer(xtensa_isa_tables* isa) {
  auto* buffer = static_cast<xtensa_insnbuf>(
      std::malloc(static_cast<size_t>(std::max(buffer_words(isa), 1)) * sizeof(xtensa_insnbuf_word)));
  if (buffer == nullptr) set_error(XTENSA_ISA_OUT_OF_MEMORY, "out of memory");
  return buffer;
}

void xtensa_isa_free_insn_buffer(xtensa_isa_tables*, xtensa_insnbuf buffer) { std::free(buffer); }

// The buffer holds the longest instruction and no more: whatever the length decoder answers, the load stays
// inside it.
void xtensa_isa_insn_buffer_load(xtensa_isa_tables* isa, xtensa_insnbuf buffer, const uint8_t* bytes, uint32_t count) {
  // The decoder sees the bytes before count is considered, so the input must hold as many bytes as
  // the decoder reads.
  int length = isa->length_from_bytes(bytes);
  uint32_t n = length < 0 || length > isa->longest_insn ? static_cast<uint32_t>(isa->longest_insn)
                                                         : static_cast<uint32_t>(length);
  // A count of 0 sets no limit, and otherwise count can only shorten the load. For a 3-byte
  // instruction, a count of 2 loads 2 bytes and a count of 5 loads 3.
  if (count != 0 && count <= n) n = count;
  // Bytes are merged with OR below, so old contents must be cleared first; this also leaves zeros
  // where a short instruction ends.
  std::fill_n(buffer, buffer_words(isa), 0u);
  for (uint32_t k = 0; k < n; ++k) {
    // On a big-endian core the first byte takes the highest position. With a longest instruction
    // of 3 bytes, byte 0 goes to position 2, which is bits 16 to 23 of word 0. On a little-endian
    // core byte 5 goes to bits 8 to 15 of word 1.
    uint32_t position = isa->big_endian != 0 ? static_cast<uint32_t>(isa->longest_insn) - 1 - k : k;
    buffer[position / 4] |= static_cast<uint32_t>(bytes[k]) << (8 * (position % 4));
  }
}

int xtensa_isa_insn_buffer_store(xtensa_isa_tables* isa, const xtensa_insnbuf_word* buffer, uint8_t* bytes,
                                 uint32_t capacity) {
  // A capacity of 0 means that the caller vouches for room for the longest instruction.
  if (capacity == 0) capacity = static_cast<uint32_t>(isa->longest_insn);
  int format = isa->decode_format(buffer);
  if (format < 0) {
    set_error(XTENSA_ISA_BAD_FORMAT, "cannot decode instruction format");
    return -1;
  }
  // The decoded number is about to index the format table, so it is range-checked as a caller's
  // number would be.
  if (!check_format(isa, format)) return -1;
  int length = isa->formats[format].length;
  if (length < 0) return -1;
  if (capacity < static_cast<uint32_t>(length)) {
    set_error(XTENSA_ISA_BUFFER_OVERFLOW, "output buffer too small for instruction");
    return -1;
  }
  for (int k = 0; k < length; ++k) {
    // This must be the same mapping as in xtensa_isa_insn_buffer_load, or an instruction that is
    // loaded and stored again would change its byte order. Nothing is written to the output until
    // all the checks above have passed.
    int position = isa->big_endian != 0 ? isa->longest_insn - 1 - k : k;
    bytes[k] = static_cast<uint8_t>(buffer[position / 4] >> (8 * (position % 4)));
  }
  return length;
}

// ---------------------------------------------------------------------------------------------------------------
// The whole description

xtensa_isa_tables* xtensa_isa_prepare_tables(xtensa_isa_tables* isa, xtensa_isa_error_code* code_out,
                                             const char** message_out) {
  // Results of an earlier preparation are released first, so preparing the same description again
  // does not leak them. The description is changed in place, and the returned pointer is the one
  // passed in.
  free_prepared(isa);
  if (!build_indexes(isa)) {
    set_error(XTENSA_ISA_OUT_OF_MEMORY, "out of memory");
    // The two outputs are optional and are written only on failure; after success they keep
    // whatever the caller had in them.
    if (code_out != nullptr) *code_out = error_state.code;
    if (message_out != nullptr) *message_out = error_state.message;
    return nullptr;
  }
  isa->insnbuf_words = buffer_words(isa);
  return isa;
}

// Each call works on the same configured core, so preparing it again rebuilds the indexes for
// everyone who holds it.
xtensa_isa_tables* xtensa_isa_prepare(xtensa_isa_error_code* code_out, const char** message_out) {
  return xtensa_isa_prepare_tables(&xtensa_configured_core, code_out, message_out);
}

// Only the derived indexes and maps are freed. The description itself stays, and it can be
// prepared again later.
void xtensa_isa_release(xtensa_isa_tables* isa) {
  if (isa != nullptr) free_prepared(isa);
}

int xtensa_isa_longest_insn(xtensa_isa_tables* isa) { return isa->longest_insn; }

int xtensa_isa_length_from_bytes(xtensa_isa_tables* isa, const uint8_t* bytes) { return isa->length_from_bytes(bytes); }

// A description without any use scans again on every call.
int xtensa_isa_pipeline_stage_count(xtensa_isa_tables* isa) {
  // The cache is keyed by address only, and preparation does not clear it, so a change of
  // functional-unit uses within the same description goes unnoticed once a maximum has been found.
  if (pipeline_stage_isa != isa) {
    pipeline_stage_isa = isa;
    pipeline_stage_max = -1;
  }
  if (pipeline_stage_max == -1) {
    for (int i = 0; i < isa->opcode_count; ++i)
      for (int u = 0; u < isa->opcodes[i].func_unit_use_count; ++u)
        pipeline_stage_max = std::max(pipeline_stage_max, isa->opcodes[i].func_unit_uses[u].stage);
  }
  // Stages count from 0, so the number of stages is one more than the highest: uses in stages 0 to
  // 4 give 5, and no use at all gives 0.
  return pipeline_stage_max + 1;
}

int xtensa_isa_format_count(xtensa_isa_tables* isa) { return isa->format_count; }
int xtensa_isa_opcode_count(xtensa_isa_tables* isa) { return isa->opcode_count; }
int xtensa_isa_regfile_count(xtensa_isa_tables* isa) { return isa->regfile_count; }
int xtensa_isa_state_count(xtensa_isa_tables* isa) { return isa->state_count; }
int xtensa_isa_sysreg_count(xtensa_isa_tables* isa) { return isa->sysreg_count; }
int xtensa_isa_interface_count(xtensa_isa_tables* isa) { return isa->interface_count; }
int xtensa_isa_func_unit_count(xtensa_isa_tables* isa) { return isa->func_unit_count; }

// ---------------------------------------------------------------------------------------------------------------
// Formats and slots

int xtensa_isa_format_by_name(xtensa_isa_tables* isa, const char* name) {
  if (!check_name(FORMAT_NAMES, name)) return -1;
  // Formats have no name index, so this scan works without preparation, and the first match in
  // table order wins.
  for (int i = 0; i < isa->format_count; ++i)
    if (name_compare(isa->formats[i].name, name) == 0) return i;
  set_error(XTENSA_ISA_BAD_FORMAT, FORMAT_NAMES.not_recognized, name);
  return -1;
}

const char* xtensa_isa_format_name(xtensa_isa_tables* isa, int format) {
  return check_format(isa, format) ? isa->formats[format].name : nullptr;
}

int xtensa_isa_format_of_insn(xtensa_isa_tables* isa, const xtensa_insnbuf_word* insn) {
  int format = isa->decode_format(insn);
  if (format < 0) set_error(XTENSA_ISA_BAD_FORMAT, "cannot decode instruction format");
  return format;
}

// The whole buffer is cleared and the format's fixed bits go into word 0. It therefore has to run
// before the slots are written; xtensa_isa_write_slot then leaves bits outside its slot alone.
int xtensa_isa_format_init_insn(xtensa_isa_tables* isa, int format, xtensa_insnbuf insn) {
  if (!check_format(isa, format)) return -1;
  std::fill_n(insn, buffer_words(isa), 0u);
  insn[0] = isa->formats[format].fixed_bits;
  return 0;
}

int xtensa_isa_format_byte_length(xtensa_isa_tables* isa, int format) {
  return check_format(isa, format) ? isa->formats[format].length : -1;
}

int xtensa_isa_format_slot_count(xtensa_isa_tables* isa, int format) {
  return check_format(isa, format) ? isa->formats[format].slot_count : -1;
}

// The slot's bits go to slot-buffer bits 0 upward; the rest of the slot buffer is cleared.
int xtensa_isa_read_slot(xtensa_isa_tables* isa, int format, int slot, const xtensa_insnbuf_word* insn,
                         xtensa_insnbuf slot_buffer) {
  if (!check_format(isa, format) || !check_slot(isa, format, slot)) return -1;
  const xtensa_slot_record& s = slot_of(isa, format, slot);
  // The destination is cleared before the instruction is read, so the two buffers must not be the
  // same one.
  std::fill_n(slot_buffer, buffer_words(isa), 0u);
  for (unsigned done = 0; done < s.width; done += 32) {
    // Wide slots are copied 32 bits at a time, so a 40-bit slot takes rounds of 32 and 8 bits.
    // Each round starts on a word border of the slot buffer, while its place in the instruction
    // may cross one.
    unsigned take = std::min(32u, s.width - done);
    set_bits(slot_buffer, done, take, get_bits(insn, s.first_bit + done, take));
  }
  return 0;
}

// Only the slot's own instruction bits change.
int xtensa_isa_write_slot(xtensa_isa_tables* isa, int format, int slot, xtensa_insnbuf insn,
                          const xtensa_insnbuf_word* slot_buffer) {
  if (!check_format(isa, format) || !check_slot(isa, format, slot)) return -1;
  const xtensa_slot_record& s = slot_of(isa, format, slot);
  for (unsigned done = 0; done < s.width; done += 32) {
    unsigned take = std::min(32u, s.width - done);
    set_bits(insn, s.first_bit + done, take, get_bits(slot_buffer, done, take));
  }
  return 0;
}

// The no-op is stored by name and looked up on each call, so this needs the opcode index built by
// preparation. A slot whose no-op name is null or empty yields -1 with the error for an invalid
// opcode name.
int xtensa_isa_slot_nop(xtensa_isa_tables* isa, int format, int slot) {
  if (!check_format(isa, format) || !check_slot(isa, format, slot)) return -1;
  return xtensa_isa_opcode_by_name(isa, slot_of(isa, format, slot).nop_name);
}

// ---------------------------------------------------------------------------------------------------------------
// Opcodes

int xtensa_isa_opcode_by_name(xtensa_isa_tables* isa, const char* mnemonic) {
  return lookup_name(OPCODE_NAMES, isa->opcode_index, isa->opcode_count, mnemonic);
}

// The opcode whose template the slot word equals under its mask; no two templates of a slot overlap.
int xtensa_isa_opcode_in_slot(xtensa_isa_tables* isa, int format, int slot, const xtensa_insnbuf_word* slot_buffer) {
  if (!check_format(isa, format) || !check_slot(isa, format, slot)) return -1;
  const xtensa_slot_record& s = slot_of(isa, format, slot);
  // Templates are compared as 64-bit words, and a narrower slot contributes only its own bits,
  // with zeros above them.
  uint64_t word = get_bits(slot_buffer, 0, std::min(s.width, 64u));
  for (int i = 0; i < s.template_count; ++i)
    if ((word & s.templates[i].mask) == s.templates[i].bits) return s.templates[i].opcode;
  set_error(XTENSA_ISA_BAD_OPCODE, "cannot decode opcode");
  return -1;
}

// The template overwrites the words that hold the slot's bits.
int xtensa_isa_opcode_to_slot(xtensa_isa_tables* isa, int format, int slot, xtensa_insnbuf slot_buffer, int opcode) {
  if (!check_format(isa, format) || !check_slot(isa, format, slot) || !check_opcode(isa, opcode)) return -1;
  // The per-opcode template table is indexed by the slot's place in the whole description, not by
  // its number in the format, so the translated index is kept here.
  int slot_index = isa->formats[format].slots[slot];
  const xtensa_slot_record& s = isa->slots[slot_index];
  // The row selects the opcode's entry in the slot's template list, and a negative row means that
  // the slot cannot hold the opcode.
  int row = isa->opcodes[opcode].slot_templates[slot_index];
  if (row < 0) {
    set_error(XTENSA_ISA_WRONG_SLOT, "opcode \"%s\" is not allowed in slot %d of format \"%s\"",
              isa->opcodes[opcode].name, slot, isa->formats[format].name);
    return -1;
  }
  uint64_t bits = s.templates[row].bits;
  // Whole words are replaced, operand bits included, so the opcode has to be placed before the
  // operand fields are written. A 40-bit slot writes two words.
  for (unsigned word = 0; word * 32 < s.width; ++word) slot_buffer[word] = static_cast<uint32_t>(bits >> (32 * word));
  return 0;
}

const char* xtensa_isa_opcode_mnemonic(xtensa_isa_tables* isa, int opcode) {
  return check_opcode(isa, opcode) ? isa->opcodes[opcode].name : nullptr;
}

namespace {
// The answer has three values: 1, 0, or -1 for a bad opcode. A caller must not use it as a plain
// truth value, because -1 would count as yes.
int opcode_flag(xtensa_isa_tables* isa, int opcode, uint32_t flag) {
  if (!check_opcode(isa, opcode)) return -1;
  return (isa->opcodes[opcode].flags & flag) != 0 ? 1 : 0;
}
}  // namespace

int xtensa_isa_opcode_branches(xtensa_isa_tables* isa, int opcode) {
  return opcode_flag(isa, opcode, XTENSA_OPCODE_IS_BRANCH);
}
int xtensa_isa_opcode_jumps(xtensa_isa_tables* isa, int opcode) { return opcode_flag(isa, opcode, XTENSA_OPCODE_IS_JUMP); }
int xtensa_isa_opcode_loops(xtensa_isa_tables* isa, int opcode) { return opcode_flag(isa, opcode, XTENSA_OPCODE_IS_LOOP); }
int xtensa_isa_opcode_calls(xtensa_isa_tables* isa, int opcode) { return opcode_flag(isa, opcode, XTENSA_OPCODE_IS_CALL); }

// Valid operand numbers run from 0 to one below this count. Operands that xtensa_isa_operand_shown
// reports as hidden are counted too.
int xtensa_isa_opcode_operand_count(xtensa_isa_tables* isa, int opcode) {
  return check_opcode(isa, opcode) ? class_of(isa, opcode).operand_count : -1;
}

int xtensa_isa_opcode_state_operand_count(xtensa_isa_tables* isa, int opcode) {
  return check_opcode(isa, opcode) ? class_of(isa, opcode).state_count : -1;
}

int xtensa_isa_opcode_interface_operand_count(xtensa_isa_tables* isa, int opcode) {
  return check_opcode(isa, opcode) ? class_of(isa, opcode).interface_count : -1;
}

int xtensa_isa_opcode_func_unit_use_count(xtensa_isa_tables* isa, int opcode) {
  return check_opcode(isa, opcode) ? isa->opcodes[opcode].func_unit_use_count : -1;
}

// The result points into the description, so the caller must not free it. Null means a bad opcode
// or use number, and the recorded code tells which.
const xtensa_func_unit_use* xtensa_isa_opcode_func_unit_use(xtensa_isa_tables* isa, int opcode, int n) {
  if (!check_opcode(isa, opcode)) return nullptr;
  const xtensa_opcode_record& o = isa->opcodes[opcode];
  if (n >= 0 && n < o.func_unit_use_count) return &o.func_unit_uses[n];
  set_error(XTENSA_ISA_BAD_FUNC_UNIT, "invalid functional unit use number (%d); opcode \"%s\" has %d", n, o.name,
            o.func_unit_use_count);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Operands

const xtensa_operand_record* xtensa_isa_operand_record(xtensa_isa_tables* isa, int opcode, int n) {
  return operand_of(isa, opcode, n);
}

const char* xtensa_isa_operand_name(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  return operand == nullptr ? nullptr : operand->name;
}

int xtensa_isa_operand_shown(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_iclass_arg* arg = operand_arg(isa, opcode, n);
  if (arg == nullptr) return -1;
  // An operand is hidden either by this class, through direction 's', or by its own record for
  // every class that uses it, through the invisible flag.
  return arg->direction != 's' && (isa->operands[arg->id].flags & XTENSA_OPERAND_IS_INVISIBLE) == 0 ? 1 : 0;
}

// A suppressed operand counts as written.
char xtensa_isa_operand_direction(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_iclass_arg* arg = operand_arg(isa, opcode, n);
  if (arg == nullptr) return 0;
  // The stored 's' is turned into 'o' here, so callers that need to know about suppression must
  // ask xtensa_isa_operand_shown.
  return arg->direction == 's' ? 'o' : arg->direction;
}

int xtensa_isa_operand_field_read(xtensa_isa_tables* isa, int opcode, int n, int format, int slot,
                                  const xtensa_insnbuf_word* slot_buffer, uint32_t* value) {
  // The value delivered is the raw content of the field. Turning it into the operand's value is a
  // separate step, done by xtensa_isa_operand_decode_value.
  const xtensa_field_layout* layout = operand_field(isa, opcode, n, format, slot);
  if (layout == nullptr) return -1;
  *value = field_get(*layout, slot_buffer);
  return 0;
}

int xtensa_isa_operand_field_write(xtensa_isa_tables* isa, int opcode, int n, int format, int slot,
                                   xtensa_insnbuf slot_buffer, uint32_t value) {
  const xtensa_field_layout* layout = operand_field(isa, opcode, n, format, slot);
  if (layout == nullptr) return -1;
  // Bits that do not fit are dropped without an error, so the value should first have been
  // accepted by xtensa_isa_operand_encode_value.
  field_set(*layout, slot_buffer, value);
  return 0;
}

// A value is encodable exactly when encoding and then decoding it gives it back; an encoder only has to map
// an invalid value to something that does not come back.
int xtensa_isa_operand_encode_value(xtensa_isa_tables* isa, int opcode, int n, uint32_t* value) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  if (operand == nullptr) return -1;
  // Without an encoder the value is stored as it is, so the only question is whether the field can
  // hold it. The answer is then that of raw_field_fits, including 1 for a value that does not fit.
  if (operand->encode == nullptr) return raw_field_fits(isa, operand->field, *value);
  uint32_t original = *value;
  if (operand->encode(value) == 0) {
    // Decoding works on a copy so that the caller still receives the encoded value. With an
    // encoder that shifts right by 2 and a decoder that shifts left by 2, 12 becomes 3 and comes
    // back as 12, while 13 also becomes 3 but comes back as 12 and is refused.
    uint32_t check = *value;
    if (operand->decode == nullptr || (operand->decode(&check) == 0 && check == original)) return 0;
  }
  set_error(XTENSA_ISA_BAD_VALUE, "cannot encode operand value 0x%08x", *value);
  return -1;
}

int xtensa_isa_operand_decode_value(xtensa_isa_tables* isa, int opcode, int n, uint32_t* value) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  if (operand == nullptr) return -1;
  // An operand without a decoder has the raw field content as its value, so success leaves the
  // value unchanged.
  if (operand->decode == nullptr || operand->decode(value) == 0) return 0;
  set_error(XTENSA_ISA_BAD_VALUE, "cannot decode operand value 0x%08x", *value);
  return -1;
}

int xtensa_isa_operand_is_reg(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  if (operand == nullptr) return -1;
  return (operand->flags & XTENSA_OPERAND_IS_REGISTER) != 0 ? 1 : 0;
}

int xtensa_isa_operand_regfile_id(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  return operand == nullptr ? -1 : operand->regfile;
}

int xtensa_isa_operand_reg_span(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  return operand == nullptr ? -1 : operand->reg_count;
}

int xtensa_isa_operand_reg_known(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  if (operand == nullptr) return -1;
  // The flag marks the unknown case, so the answer is its inverse: 1 when the flag is clear.
  return (operand->flags & XTENSA_OPERAND_IS_UNKNOWN) != 0 ? 0 : 1;
}

int xtensa_isa_operand_pc_relative(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_operand_record* operand = operand_of(isa, opcode, n);
  if (operand == nullptr) return -1;
  return (operand->flags & XTENSA_OPERAND_IS_PC_RELATIVE) != 0 ? 1 : 0;
}

int xtensa_isa_operand_relocate(xtensa_isa_tables* isa, int opcode, int n, uint32_t* value, uint32_t pc) {
  return relocate_with(isa, opcode, n, value, pc, false);
}

int xtensa_isa_operand_unrelocate(xtensa_isa_tables* isa, int opcode, int n, uint32_t* value, uint32_t pc) {
  return relocate_with(isa, opcode, n, value, pc, true);
}

int xtensa_isa_state_operand_state(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_iclass_arg* arg = state_arg(isa, opcode, n);
  return arg == nullptr ? -1 : arg->id;
}

// The direction is returned as stored, without the mapping of 's' that ordinary operands get. A
// failure answers the character 0.
char xtensa_isa_state_operand_direction(xtensa_isa_tables* isa, int opcode, int n) {
  const xtensa_iclass_arg* arg = state_arg(isa, opcode, n);
  return arg == nullptr ? 0 : arg->direction;
}

int xtensa_isa_interface_operand_interface(xtensa_isa_tables* isa, int opcode, int n) {
  if (!check_opcode(isa, opcode)) return -1;
  const xtensa_iclass_record& c = class_of(isa, opcode);
  // Interface operands are plain interface indexes without a direction, so the entry itself is the
  // answer, ready for the interface queries below.
  if (n >= 0 && n < c.interface_count) return c.interfaces[n];
  set_error(XTENSA_ISA_BAD_OPERAND, "invalid interface operand number (%d); opcode \"%s\" has %d interface operands",
            n, isa->opcodes[opcode].name, c.interface_count);
  return -1;
}

// ---------------------------------------------------------------------------------------------------------------
// Register files, states, system registers, interfaces and functional units

namespace {
// The first file in table order whose name matches; by short name only files that are their own parent count,
// so a short name never finds a view of another file.
int find_regfile(xtensa_isa_tables* isa, const name_family& family, const char* name, bool by_short_name) {
  if (!check_name(family, name)) return -1;
  for (int i = 0; i < isa->regfile_count; ++i) {
    const xtensa_regfile_record& r = isa->regfiles[i];
    // This test also skips the string comparison for views, whose parent is another file's index.
    if (by_short_name && r.parent != i) continue;
    if (regfile_name_compare(by_short_name ? r.short_name : r.name, name) == 0) return i;
  }
  set_error(family.code, family.not_recognized, name);
  return -1;
}
}  // namespace

int xtensa_isa_regfile_by_name(xtensa_isa_tables* isa, const char* name) {
  return find_regfile(isa, REGFILE_NAMES, name, false);
}

int xtensa_isa_regfile_by_short_name(xtensa_isa_tables* isa, const char* short_name) {
  return find_regfile(isa, REGFILE_SHORT_NAMES, short_name, true);
}

const char* xtensa_isa_regfile_name(xtensa_isa_tables* isa, int regfile) {
  return check_regfile(isa, regfile) ? isa->regfiles[regfile].name : nullptr;
}

const char* xtensa_isa_regfile_short_name(xtensa_isa_tables* isa, int regfile) {
  return check_regfile(isa, regfile) ? isa->regfiles[regfile].short_name : nullptr;
}

// A file that is not a view answers its own index, so comparing the result with the argument tells
// the two kinds apart.
int xtensa_isa_regfile_parent(xtensa_isa_tables* isa, int regfile) {
  return check_regfile(isa, regfile) ? isa->regfiles[regfile].parent : -1;
}

int xtensa_isa_regfile_entry_bits(xtensa_isa_tables* isa, int regfile) {
  return check_regfile(isa, regfile) ? isa->regfiles[regfile].entry_bits : -1;
}

int xtensa_isa_regfile_entry_count(xtensa_isa_tables* isa, int regfile) {
  return check_regfile(isa, regfile) ? isa->regfiles[regfile].entry_count : -1;
}

int xtensa_isa_state_by_name(xtensa_isa_tables* isa, const char* name) {
  return lookup_name(STATE_NAMES, isa->state_index, isa->state_count, name);
}

const char* xtensa_isa_state_name(xtensa_isa_tables* isa, int state) {
  return check_state(isa, state) ? isa->states[state].name : nullptr;
}

int xtensa_isa_state_bits(xtensa_isa_tables* isa, int state) {
  return check_state(isa, state) ? isa->states[state].bits : -1;
}

int xtensa_isa_state_attribute_bit0(xtensa_isa_tables* isa, int state) {
  return check_state(isa, state) ? static_cast<int>(isa->states[state].flags & 1) : -1;
}

int xtensa_isa_state_attribute_bit1(xtensa_isa_tables* isa, int state) {
  return check_state(isa, state) ? static_cast<int>(isa->states[state].flags >> 1 & 1) : -1;
}

// System and user registers are numbered separately, so one number can name a register in each
// class, and is_user selects the map; any nonzero value counts as user.
int xtensa_isa_sysreg_by_number(xtensa_isa_tables* isa, int number, int is_user) {
  int user = is_user != 0 ? 1 : 0;
  // The range test comes first because it protects the subscript, and the null test covers a
  // description whose maps are not built. The last test catches gaps in the numbering.
  if (number < 0 || number > isa->max_sysreg_number[user] || isa->sysreg_maps[user] == nullptr ||
      isa->sysreg_maps[user][number] == -1) {
    set_error(XTENSA_ISA_BAD_SYSREG, "sysreg not recognized");
    return -1;
  }
  return isa->sysreg_maps[user][number];
}

int xtensa_isa_sysreg_by_name(xtensa_isa_tables* isa, const char* name) {
  return lookup_name(SYSREG_NAMES, isa->sysreg_index, isa->sysreg_count, name);
}

const char* xtensa_isa_sysreg_name(xtensa_isa_tables* isa, int sysreg) {
  return check_sysreg(isa, sysreg) ? isa->sysregs[sysreg].name : nullptr;
}

int xtensa_isa_sysreg_number(xtensa_isa_tables* isa, int sysreg) {
  return check_sysreg(isa, sysreg) ? isa->sysregs[sysreg].number : -1;
}

int xtensa_isa_sysreg_is_user(xtensa_isa_tables* isa, int sysreg) {
  return check_sysreg(isa, sysreg) ? (isa->sysregs[sysreg].is_user != 0 ? 1 : 0) : -1;
}

int xtensa_isa_interface_by_name(xtensa_isa_tables* isa, const char* name) {
  return lookup_name(INTERFACE_NAMES, isa->interface_index, isa->interface_count, name);
}

const char* xtensa_isa_interface_name(xtensa_isa_tables* isa, int interface) {
  return check_interface(isa, interface) ? isa->interfaces[interface].name : nullptr;
}

int xtensa_isa_interface_bits(xtensa_isa_tables* isa, int interface) {
  return check_interface(isa, interface) ? isa->interfaces[interface].bits : -1;
}

int xtensa_isa_interface_attribute_bit0(xtensa_isa_tables* isa, int interface) {
  return check_interface(isa, interface) ? static_cast<int>(isa->interfaces[interface].flags & 1) : -1;
}

int xtensa_isa_interface_attribute_value(xtensa_isa_tables* isa, int interface) {
  return check_interface(isa, interface) ? isa->interfaces[interface].attribute : -1;
}

// A bad index answers 0 here, while the neighbouring numeric queries answer -1; the error state is
// set in both cases.
int xtensa_isa_interface_class(xtensa_isa_tables* isa, int interface) {
  return check_interface(isa, interface) ? isa->interfaces[interface].class_id : 0;
}

// The result is the unit's position in the description's own table, not in the sorted index, so it
// can be passed directly to the two queries below.
int xtensa_isa_func_unit_by_name(xtensa_isa_tables* isa, const char* name) {
  return lookup_name(FUNC_UNIT_NAMES, isa->func_unit_index, isa->func_unit_count, name);
}

const char* xtensa_isa_func_unit_name(xtensa_isa_tables* isa, int unit) {
  return check_func_unit(isa, unit) ? isa->func_units[unit].name : nullptr;
}

int xtensa_isa_func_unit_copies(xtensa_isa_tables* isa, int unit) {
  return check_func_unit(isa, unit) ? isa->func_units[unit].copies : -1;
}
