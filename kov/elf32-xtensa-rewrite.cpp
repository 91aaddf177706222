// Xtensa relaxation's instruction rewrites: narrowing to the two-byte density forms and widening back, the test
// that lets an expanded long call become a direct call, the decoders relaxation walks code with, and the
// alignment tests of branch targets and loop bodies.
#include "kov/elf32-xtensa-link.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* SOURCE = "elf32-xtensa";

// One row per rewrite, scanned in order: the first row whose source opcode is the instruction's is used.
struct rewrite_row {
  const char* wide;
  const char* narrow;
};

// Conditional branches are only widened: narrowing one would shrink its reach.
constexpr rewrite_row NARROWING[] = {
    {"add", "add.n"},   {"addi", "addi.n"}, {"addmi", "addi.n"}, {"l32i", "l32i.n"}, {"movi", "movi.n"},
    {"ret", "ret.n"},   {"retw", "retw.n"}, {"s32i", "s32i.n"},  {"or", "mov.n"},
};

// The "addmi" row is never reached: "addi.n" widens to "addi" first, and a failure there ends the attempt.
constexpr rewrite_row WIDENING[] = {
    {"add", "add.n"},   {"addi", "addi.n"}, {"addmi", "addi.n"}, {"beqz", "beqz.n"}, {"bnez", "bnez.n"},
    {"l32i", "l32i.n"}, {"movi", "movi.n"}, {"ret", "ret.n"},    {"retw", "retw.n"}, {"s32i", "s32i.n"},
    {"or", "mov.n"},
};

// For every opcode, the shortest format with exactly one slot that takes it, or -1.
std::vector<int>& single_slot_formats() {
  static std::vector<int> formats;
  return formats;
}

int single_slot_format(int opcode) {
  xtensa_build_single_slot_formats();
  const std::vector<int>& formats = single_slot_formats();
  return opcode >= 0 && static_cast<size_t>(opcode) < formats.size() ? formats[static_cast<size_t>(opcode)] : -1;
}

bool same_mnemonic(xtensa_isa_tables* isa, int opcode, const char* name) {
  const char* mnemonic = xtensa_isa_opcode_mnemonic(isa, opcode);
  return mnemonic != nullptr && std::strcmp(mnemonic, name) == 0;
}

bool read_register(xtensa_isa_tables* isa, xtensa_insnbuf slot, int opcode, int operand, int format, uint32_t* value) {
  return xtensa_isa_operand_field_read(isa, opcode, operand, format, 0, slot, value) == 0 &&
         xtensa_isa_operand_decode_value(isa, opcode, operand, value) == 0;
}

// Moves operand `from` of the old instruction into operand `to` of the new one.
bool copy_operand(xtensa_isa_tables* isa, xtensa_insnbuf slot, int old_format, int old_opcode, int from,
                  xtensa_insnbuf new_slot, int new_format, int new_opcode, int to) {
  uint32_t value = 0;
  if (!read_register(isa, slot, old_opcode, from, old_format, &value)) return false;
  return xtensa_isa_operand_relocate(isa, new_opcode, to, &value, 0) == 0 &&
         xtensa_isa_operand_encode_value(isa, new_opcode, to, &value) == 0 &&
         xtensa_isa_operand_field_write(isa, new_opcode, to, new_format, 0, new_slot, value) == 0;
}

// The new instruction's buffer with its opcode in place, in the single-slot format of `length` bytes.
bool start_insn(xtensa_isa_tables* isa, int opcode, int old_format, int old_length, int new_length, int* new_format,
                xtensa_insnbuf out, xtensa_insnbuf new_slot) {
  *new_format = single_slot_format(opcode);
  if (*new_format < 0 || xtensa_isa_format_byte_length(isa, old_format) != old_length ||
      xtensa_isa_format_byte_length(isa, *new_format) != new_length)
    return false;
  return xtensa_isa_format_init_insn(isa, *new_format, out) == 0 &&
         xtensa_isa_opcode_to_slot(isa, *new_format, 0, new_slot, opcode) == 0;
}

}  // namespace

void xtensa_build_single_slot_formats() {
  std::vector<int>& formats = single_slot_formats();
  xtensa_isa_tables* isa = xtensa_isa();
  if (!formats.empty() || isa == nullptr) return;
  const int opcodes = xtensa_isa_opcode_count(isa);
  formats.assign(static_cast<size_t>(opcodes), -1);
  xtensa_insn_buffers scratch{};
  for (int op = 0; op < opcodes; ++op) {
    int best = -1;
    for (int f = 0; f < xtensa_isa_format_count(isa); ++f) {
      if (xtensa_isa_format_slot_count(isa, f) != 1) continue;
      if (xtensa_isa_opcode_to_slot(isa, f, 0, scratch.slot, op) != 0) continue;
      if (best < 0 || xtensa_isa_format_byte_length(isa, f) < xtensa_isa_format_byte_length(isa, best)) best = f;
    }
    formats[static_cast<size_t>(op)] = best;
  }
}

bool xtensa_narrow_insn(xtensa_insnbuf slot, int format, int opcode, xtensa_insnbuf out) {
  xtensa_isa_tables* isa = xtensa_isa();
  if (isa == nullptr || opcode < 0) return false;
  const rewrite_row* row = nullptr;
  for (const rewrite_row& r : NARROWING)
    if (same_mnemonic(isa, opcode, r.wide)) {
      row = &r;
      break;
    }
  if (row == nullptr) return false;
  const bool is_or = std::strcmp(row->wide, "or") == 0;
  const int narrow = xtensa_isa_opcode_by_name(isa, row->narrow);
  if (narrow < 0) return false;
  int new_format = -1;
  xtensa_insn_buffers b{};
  if (!start_insn(isa, narrow, format, 3, 2, &new_format, out, b.slot)) return false;
  const int wide_count = xtensa_isa_opcode_operand_count(isa, opcode);
  const int narrow_count = xtensa_isa_opcode_operand_count(isa, narrow);
  if (is_or) {
    // "or a, b, b" is a move; "or a, a, a" does nothing and is left as it is.
    uint32_t r0 = 0, r1 = 0, r2 = 0;
    if (wide_count != narrow_count + 1 || !read_register(isa, slot, opcode, 0, format, &r0) ||
        !read_register(isa, slot, opcode, 1, format, &r1) || !read_register(isa, slot, opcode, 2, format, &r2) ||
        r1 != r2 || r0 == r1)
      return false;
  } else if (wide_count != narrow_count) {
    return false;
  }
  for (int j = 0; j < narrow_count; ++j)
    if (!copy_operand(isa, slot, format, opcode, j, b.slot, new_format, narrow, j)) return false;
  return xtensa_isa_write_slot(isa, new_format, 0, out, b.slot) == 0;
}

bool xtensa_widen_insn(xtensa_insnbuf slot, int format, int opcode, xtensa_insnbuf out) {
  xtensa_isa_tables* isa = xtensa_isa();
  if (isa == nullptr || opcode < 0) return false;
  const rewrite_row* row = nullptr;
  for (const rewrite_row& r : WIDENING)
    if (same_mnemonic(isa, opcode, r.narrow)) {
      row = &r;
      break;
    }
  if (row == nullptr) return false;
  const bool is_branch = std::strcmp(row->wide, "beqz") == 0 || std::strcmp(row->wide, "bnez") == 0;
  const bool is_or = std::strcmp(row->wide, "or") == 0;
  const int wide = xtensa_isa_opcode_by_name(isa, row->wide);
  if (wide < 0) return false;
  int new_format = -1;
  xtensa_insn_buffers b{};
  if (!start_insn(isa, wide, format, 2, 3, &new_format, out, b.slot)) return false;
  const int narrow_count = xtensa_isa_opcode_operand_count(isa, opcode);
  const int wide_count = xtensa_isa_opcode_operand_count(isa, wide);
  if (is_or) {
    // "mov.n a, a" does nothing and is left as it is.
    uint32_t r0 = 0, r1 = 0;
    if (wide_count != narrow_count + 1 || !read_register(isa, slot, opcode, 0, format, &r0) ||
        !read_register(isa, slot, opcode, 1, format, &r1) || r0 == r1)
      return false;
  } else if (wide_count != narrow_count) {
    return false;
  }
  // A branch's target is left as the template has it: its relocation sets it when the section is relocated.
  const int copied = wide_count - (is_branch ? 1 : 0);
  for (int i = 0; i < copied; ++i) {
    const int from = is_or && i == wide_count - 1 ? narrow_count - 1 : i;
    if (!copy_operand(isa, slot, format, opcode, from, b.slot, new_format, wide, i)) return false;
  }
  return xtensa_isa_write_slot(isa, new_format, 0, out, b.slot) == 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Decoders

xtensa_decoded_insn xtensa_decode_insn_at(const uint8_t* contents, uint64_t length, uint64_t offset) {
  xtensa_decoded_insn d;
  xtensa_isa_tables* isa = xtensa_isa();
  if (isa == nullptr || contents == nullptr || offset > length || length - offset < 2) return d;
  xtensa_insn_buffers b{};
  int format = xtensa_load_insn(isa, b, contents, length, offset);
  if (format < 0) return d;
  d.format = format;
  d.length = xtensa_isa_format_byte_length(isa, format);
  d.slots = xtensa_isa_format_slot_count(isa, format);
  if (d.slots >= 1) d.opcode = xtensa_slot_opcode(isa, b, format, 0);
  return d;
}

int xtensa_insn_length_at(const uint8_t* contents, uint64_t length, uint64_t offset) {
  return std::max(0, xtensa_decode_insn_at(contents, length, offset).length);
}

int xtensa_insn_slot_count_at(const uint8_t* contents, uint64_t length, uint64_t offset) {
  return xtensa_decode_insn_at(contents, length, offset).slots;
}

int xtensa_insn_opcode_at(const uint8_t* contents, uint64_t length, uint64_t offset) {
  return xtensa_decode_insn_at(contents, length, offset).opcode;
}

int xtensa_longcall_size_at(const uint8_t* contents, uint64_t length, uint64_t offset) {
  int first = xtensa_insn_length_at(contents, length, offset);
  if (first == 0) return 0;
  int second = xtensa_insn_length_at(contents, length, offset + static_cast<uint64_t>(first));
  return second == 0 ? 0 : first + second;
}

// ---------------------------------------------------------------------------------------------------------------
// Long calls

namespace {

uint64_t output_vma(const kov_section* s) { return s->output_section != nullptr ? s->output_section->vma : 0; }

// The largest alignment a section between the two ends may add: bytes relaxation cannot remove may still move the
// far end by one alignment unit.
uint64_t alignment_growth(kov_section* low_end, kov_section* high_end, uint64_t high) {
  kov_section* first = low_end->output_section;
  if (first == nullptr) return 0;
  uint32_t power = high_end->alignment_power;
  for (kov_section* s = first; s != nullptr && s->vma >= first->vma && s->vma <= high; s = s->next)
    power = std::max(power, s->alignment_power);
  if (power <= low_end->alignment_power || power >= 32) return 0;
  return uint64_t{1} << power;
}

}  // namespace

bool xtensa_longcall_convertible(kov_file* file, kov_section* section, const uint8_t* contents,
                                 const elf_reloc_record* reloc, kov_link_info* info, bool* reachable) {
  *reachable = false;
  if (contents == nullptr || xtensa_reloc_type(*reloc) != R_XTENSA_ASM_EXPAND) return false;
  const uint64_t o = reloc->r_offset, size = xtensa_section_octets(section);
  if (o >= size) return false;
  bool uses_l32r = false;
  const int callx = xtensa_expanded_call_opcode(contents + o, size - o, &uses_l32r);
  const int call = xtensa_direct_call_for(callx);
  if (callx < 0 || !uses_l32r || call < 0) return false;

  xtensa_reloc_target target;
  xtensa_resolve_reloc_target(&target, file, reloc, contents, size);
  kov_section* target_section = xtensa_target_section(target);
  if (!xtensa_is_defined_section(target_section) || target_section->output_section == nullptr) return false;
  if (elf_output_is_relocatable(info)) {
    if (target_section->output_section != section->output_section) return false;
    elf_link_entry* h = xtensa_global_entry(file, xtensa_reloc_symbol(*reloc));
    if (h != nullptr && h->base.state == LINK_SYM_DEFINED_WEAK) return false;
  }

  uint64_t self, destination;
  if (target_section->output_section == section->output_section) {
    self = xtensa_output_address(section) + o + 3;
    destination = xtensa_output_address(target_section) + target.target_offset;
  } else {
    // Different output sections: the worst case over the whole of the target's output section.
    destination = output_vma(target_section);
    self = output_vma(section);
    if (self > destination) self += section->output_offset + o + 3;
    else destination += target_section->output_section->size;
    destination = (destination + 3) & ~uint64_t{3};
  }
  const bool forward = destination > self;
  const uint64_t high = std::max(self, destination);
  const uint64_t growth =
      forward ? alignment_growth(section, target_section, high) : alignment_growth(target_section, section, high);
  if (forward) destination += growth;
  else self += growth;

  *reachable = xtensa_operand_reaches(call, 0, self, destination);
  return ((self ^ destination) >> 30) == 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Alignment

bool xtensa_branch_target_aligned(uint64_t address, int length) {
  if (length == 8) return address % 8 == 0;
  return (address + static_cast<uint64_t>(length) - 1) / 4 == address / 4;
}

// A loop whose body starts with the "rsr.lend; wsr.lbeg" preamble (of a loop the assembler had to make reachable)
// has its real body 27 bytes after the loop instruction.
bool xtensa_loop_body_aligned(const uint8_t* contents, uint64_t length, uint64_t offset, uint64_t address) {
  xtensa_isa_tables* isa = xtensa_isa();
  xtensa_decoded_insn loop = xtensa_decode_insn_at(contents, length, offset);
  if (isa == nullptr || loop.opcode < 0 || xtensa_isa_opcode_loops(isa, loop.opcode) != 1) {
    kov_assertion_failed(SOURCE, __LINE__);
    return false;
  }
  uint64_t body = offset + static_cast<uint64_t>(loop.length);
  xtensa_decoded_insn first = xtensa_decode_insn_at(contents, length, body);
  if (first.length == 0) {
    kov_assertion_failed(SOURCE, __LINE__);
    return false;
  }
  uint64_t distance = static_cast<uint64_t>(loop.length);
  int body_length = first.length;
  const xtensa_known_opcodes& k = xtensa_opcodes();
  if (first.length == 3 && first.slots == 1 && first.opcode == k.rsr_lend && k.rsr_lend >= 0) {
    xtensa_decoded_insn second = xtensa_decode_insn_at(contents, length, body + 3);
    if (second.length == 3 && second.slots == 1 && second.opcode == k.wsr_lbeg) {
      distance = 27;
      body_length = xtensa_insn_length_at(contents, length, offset + distance);
    }
  }
  return xtensa_branch_target_aligned(address + distance, body_length);
}
