// Xtensa relocation: the operand and data-field patcher shared by the link and the generic relocation path,
// long-call simplification, the TLS instruction rewrites, and relocate_section with its dynamic relocations and
// the relocation fixes relaxation leaves behind.
#include "kov/elf32-xtensa-link.h"

#include "kov/elf-backend.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* SOURCE = "elf32-xtensa";

void assertion(int line) { kov_assertion_failed(SOURCE, line); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The instruction set and its opcodes

xtensa_isa_tables* xtensa_isa() {
  // The tables are built on first use and kept in xtensa_active_isa, so later calls share them.
  // The result is null when preparing them fails or when the buffers of xtensa_insn_buffers are
  // too small, and callers have to test for that before decoding.
  if (xtensa_active_isa == nullptr) xtensa_active_isa = xtensa_isa_prepare(nullptr, nullptr);
  xtensa_isa_tables* isa = xtensa_active_isa;
  // The decoders keep their buffers on the stack, sized for the longest instruction a core may have.
  if (isa != nullptr && xtensa_isa_insn_buffer_words(isa) > xtensa_insn_buffers::WORDS) return nullptr;
  return isa;
}

// Looks up each mnemonic once and hands out the cached numbers. An opcode the core lacks is held
// as -1, the same value a failed decode gives, so a comparison needs a check that the decoded
// opcode is not negative; otherwise an undecodable instruction would match a missing one.
const xtensa_known_opcodes& xtensa_opcodes() {
  static xtensa_known_opcodes known{};
  static bool looked_up = false;
  if (!looked_up) {
    xtensa_isa_tables* isa = xtensa_isa();
    auto find = [isa](const char* name) { return isa != nullptr ? xtensa_isa_opcode_by_name(isa, name) : -1; };
    // The callx and call arrays run in parallel: the same index gives the same window increment, 4
    // * index. The index pairs CALLXn with CALLn in xtensa_direct_call_for and gives the increment
    // in replace_tls_insn.
    known.callx[0] = find("callx0");
    known.callx[1] = find("callx4");
    known.callx[2] = find("callx8");
    known.callx[3] = find("callx12");
    known.call[0] = find("call0");
    known.call[1] = find("call4");
    known.call[2] = find("call8");
    known.call[3] = find("call12");
    known.l32r = find("l32r");
    known.const16 = find("const16");
    known.rsr_lend = find("rsr.lend");
    known.wsr_lbeg = find("wsr.lbeg");
    known.or_ = find("or");
    known.nop = find("nop");
    known.add = find("add");
    known.rur_threadptr = find("rur.threadptr");
    // The lookup counts as done only once the tables exist. A call made while they are unavailable
    // returns all -1 and leaves the next call to try again.
    looked_up = isa != nullptr;
  }
  return known;
}

// Loads the instruction at `offset` and decodes its format. An instruction that runs past the bytes that remain
// is not decoded: nothing is read or written beyond them.
int xtensa_load_insn(xtensa_isa_tables* isa, xtensa_insn_buffers& b, const uint8_t* contents, uint64_t length,
                     uint64_t offset) {
  // This test comes first because the subtraction below would wrap for an offset past the end.
  if (contents == nullptr || offset >= length) return -1;
  uint64_t available = std::min<uint64_t>(length - offset, static_cast<uint64_t>(xtensa_isa_longest_insn(isa)));
  xtensa_isa_insn_buffer_load(isa, b.insn, contents + offset, static_cast<uint32_t>(available));
  int format = xtensa_isa_format_of_insn(isa, b.insn);
  if (format < 0) return -1;
  int bytes = xtensa_isa_format_byte_length(isa, format);
  // The format is chosen from the bytes loaded, so its length can exceed what is there. With 2
  // bytes left and a format of 3, the instruction is refused.
  if (bytes <= 0 || static_cast<uint64_t>(bytes) > available) return -1;
  return format;
}

// Besides returning the opcode, this leaves the slot's bits in b.slot. xtensa_operand_value and
// the operand writes in patch_operand work on that buffer, so this call must come first, for the
// same format and slot.
int xtensa_slot_opcode(xtensa_isa_tables* isa, xtensa_insn_buffers& b, int format, int slot) {
  if (slot < 0 || slot >= xtensa_isa_format_slot_count(isa, format)) return -1;
  if (xtensa_isa_read_slot(isa, format, slot, b.insn, b.slot) != 0) return -1;
  return xtensa_isa_opcode_in_slot(isa, format, slot, b.slot);
}

// Reads the raw field from b.slot and then decodes it in place, so *value holds a meaningful
// result only when true is returned. The buffers must still hold the slot that xtensa_slot_opcode
// read last.
bool xtensa_operand_value(xtensa_isa_tables* isa, const xtensa_insn_buffers& b, int opcode, int operand, int format,
                          int slot, uint32_t* value) {
  return xtensa_isa_operand_field_read(isa, opcode, operand, format, slot, b.slot, value) == 0 &&
         xtensa_isa_operand_decode_value(isa, opcode, operand, value) == 0;
}

namespace {

// Encoding comes first and fails for a value the operand cannot express, so the field is not
// written in that case. The change stays in the slot buffer until xtensa_isa_write_slot puts it
// into the instruction.
bool set_operand(xtensa_isa_tables* isa, xtensa_insnbuf slot_buffer, int opcode, int operand, int format, int slot,
                 uint32_t value) {
  return xtensa_isa_operand_encode_value(isa, opcode, operand, &value) == 0 &&
         xtensa_isa_operand_field_write(isa, opcode, operand, format, slot, slot_buffer, value) == 0;
}

// Encodes a single-slot instruction of the 3-byte format from its visible operands and stores it at `out`.
bool encode_x24(int opcode, std::initializer_list<uint32_t> operands, uint8_t* out, uint64_t capacity) {
  xtensa_isa_tables* isa = xtensa_isa();
  // A negative opcode means the core lacks the instruction. Refusing it here lets callers pass
  // entries of xtensa_opcodes() without testing them.
  if (isa == nullptr || opcode < 0) return false;
  int format = xtensa_isa_format_by_name(isa, "x24");
  if (format < 0 || capacity < 3) return false;
  xtensa_insn_buffers b{};
  if (xtensa_isa_format_init_insn(isa, format, b.insn) != 0) return false;
  if (xtensa_isa_opcode_to_slot(isa, format, 0, b.slot, opcode) != 0) return false;
  int count = xtensa_isa_opcode_operand_count(isa, opcode);
  auto next = operands.begin();
  for (int n = 0; n < count; ++n) {
    // Operands that assembly does not show take nothing from the list and keep their initial bits.
    // The list must cover the shown ones: too few values fail, while surplus ones are ignored.
    if (xtensa_isa_operand_shown(isa, opcode, n) != 1) continue;
    if (next == operands.end()) return false;
    if (!set_operand(isa, b.slot, opcode, n, format, 0, *next++)) return false;
  }
  if (xtensa_isa_write_slot(isa, format, 0, b.insn, b.slot) != 0) return false;
  // The bytes at `out` are written only here, after the whole instruction has been built, so an
  // earlier failure leaves the old instruction as it was.
  return xtensa_isa_insn_buffer_store(isa, b.insn, out, static_cast<uint32_t>(std::min<uint64_t>(capacity, 3))) == 3;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Messages

const char* xtensa_append_message(const char* text, const char* format, ...) {
  // The returned pointer refers to this one static buffer and holds its text until the next call.
  // A caller that needs the message longer has to copy it.
  static std::string buffer;
  // `text` may itself point into the static buffer, as when a message from operand_failure gets a
  // symbol name appended. Building the result in a separate string keeps the old text readable
  // until the final move.
  std::string next = text != nullptr ? text : "";
  va_list args;
  va_start(args, format);
  // The first vsnprintf, which only measures, consumes its argument list, so it gets a copy and
  // the second pass still has `args` to read.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    // vsnprintf also writes a terminating zero, so the string is one longer than the text and is
    // trimmed afterwards. A 5-character result uses 6 bytes and is cut back to 5.
    std::string formatted(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(formatted.data(), formatted.size(), format, args);
    formatted.resize(static_cast<size_t>(n));
    next += formatted;
  }
  va_end(args);
  buffer = std::move(next);
  return buffer.c_str();
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols and targets

uint64_t xtensa_local_symbol_count(kov_file* file) {
  elf_file_data* d = elf_data(file);
  const elf_size_ops* ops = elf_size(file);
  uint64_t symbols = ops->symbol_size != 0 ? d->symtab_header.sh_size / ops->symbol_size : 0;
  // With bad_symtab set, the header's boundary between locals and globals is not used and every
  // symbol counts as local.
  uint64_t locals = d->bad_symtab ? symbols : d->symtab_header.sh_info;
  // Clamping keeps an sh_info larger than the table from letting an index run past the records:
  // with 10 symbols and an sh_info of 12 the answer is 10.
  return std::min(locals, symbols);
}

// The records live on the file's pool, as the link's other readers keep them.
elf_symbol_record* xtensa_local_symbols(kov_file* file) {
  elf_file_data* d = elf_data(file);
  // The cached contents are taken as an array of elf_symbol_record, already converted, not as the
  // raw bytes of the symbol table.
  if (d->symtab_header.contents != nullptr) return reinterpret_cast<elf_symbol_record*>(d->symtab_header.contents);
  uint64_t count = xtensa_local_symbol_count(file);
  if (count == 0) return nullptr;
  elf_symbol_record* read = kov_elf_get_elf_syms(file, &d->symtab_header, count, 0, nullptr, nullptr, nullptr);
  if (read == nullptr) return nullptr;
  auto* kept = static_cast<elf_symbol_record*>(kov_pool_alloc(file, count * sizeof(elf_symbol_record)));
  if (kept != nullptr) std::memcpy(kept, read, count * sizeof(elf_symbol_record));
  // The reader's array is released once it has been copied to the pool. If the pool allocation
  // failed, null is stored as the contents, and a later call reads the table again.
  std::free(read);
  d->symtab_header.contents = reinterpret_cast<uint8_t*>(kept);
  return kept;
}

// Returns null for a local index, one past the table, or a file without entries. Otherwise links
// are followed, so callers get the entry that finally stands for the symbol.
elf_link_entry* xtensa_global_entry(kov_file* file, uint64_t index) {
  elf_file_data* d = elf_data(file);
  uint64_t locals = xtensa_local_symbol_count(file);
  if (index < locals || d->symbol_entries == nullptr) return nullptr;
  const elf_size_ops* ops = elf_size(file);
  uint64_t symbols = ops->symbol_size != 0 ? d->symtab_header.sh_size / ops->symbol_size : 0;
  if (index >= symbols) return nullptr;
  // The entry array begins at the first global symbol, so the local count is taken off: with 5
  // locals, symbol 7 is symbol_entries[2].
  elf_link_entry* e = d->symbol_entries[index - locals];
  return e != nullptr ? elf_follow_links(e) : nullptr;
}

namespace {

// A local symbol's record, or null for a global index or one past the table.
const elf_symbol_record* local_record(kov_file* file, uint64_t index) {
  // Null also comes back when the symbol table could not be read, so a null record does not prove
  // that the index is global. Callers use is_local_index for that question.
  if (index >= xtensa_local_symbol_count(file)) return nullptr;
  elf_symbol_record* locals = xtensa_local_symbols(file);
  return locals != nullptr ? &locals[index] : nullptr;
}

bool is_local_index(kov_file* file, uint64_t index) { return index < xtensa_local_symbol_count(file); }

}  // namespace

// The answer is never null: a symbol that cannot be found or has no usable section yields the
// undefined section. Callers can therefore hand the result straight to the section predicates.
kov_section* xtensa_symbol_section(kov_file* file, uint64_t index) {
  if (is_local_index(file, index)) {
    const elf_symbol_record* sym = local_record(file, index);
    if (sym == nullptr || sym->st_shndx == elf::SHN_UNDEF) return &kov_undefined_section;
    if (sym->st_shndx == elf::SHN_ABS) return &kov_absolute_section;
    if (sym->st_shndx == elf::SHN_COMMON) return &kov_common_section;
    kov_section* s = elf_section_for_index(file, sym->st_shndx);
    return s != nullptr ? s : &kov_undefined_section;
  }
  elf_link_entry* e = xtensa_global_entry(file, index);
  if (e == nullptr) return &kov_undefined_section;
  if (elf_entry_is_defined(e)) return e->base.u.defined.section != nullptr ? e->base.u.defined.section : &kov_undefined_section;
  if (e->base.state == LINK_SYM_COMMON) return &kov_common_section;
  return &kov_undefined_section;
}

// Gives the symbol's value as recorded, without any output address. An undefined or common global,
// or an index that cannot be resolved, gives 0, so a 0 has to be read together with
// xtensa_symbol_section.
uint64_t xtensa_symbol_offset(kov_file* file, uint64_t index) {
  if (is_local_index(file, index)) {
    const elf_symbol_record* sym = local_record(file, index);
    return sym != nullptr ? sym->st_value : 0;
  }
  elf_link_entry* e = xtensa_global_entry(file, index);
  return e != nullptr && elf_entry_is_defined(e) ? e->base.u.defined.value : 0;
}

void xtensa_resolve_reloc_target(xtensa_reloc_target* out, kov_file* file, const elf_reloc_record* reloc,
                                 const uint8_t* contents, uint64_t content_length) {
  *out = xtensa_reloc_target{};
  // The result has already been reset, so a null relocation leaves a default target with no file.
  if (reloc == nullptr) return;
  out->file = file;
  out->reloc = *reloc;
  // The target is symbol offset plus addend, relative to the symbol's section. A negative addend
  // works through unsigned wraparound: 0x40 with an addend of -8 gives 0x38.
  out->target_offset = xtensa_symbol_offset(file, xtensa_reloc_symbol(*reloc)) + static_cast<uint64_t>(reloc->r_addend);
  const kov_howto* howto = elf_xtensa_howto_of_type(xtensa_reloc_type(*reloc));
  if (howto != nullptr && howto->partial_in_place) {
    // Types that keep part of their addend in the section need a whole 4-byte word there. Without
    // it the target keeps symbol and addend alone, after the assertion is reported. Comparing
    // r_offset with the length first keeps the subtraction from wrapping.
    if (contents == nullptr || reloc->r_offset > content_length || content_length - reloc->r_offset < 4) {
      assertion(__LINE__);
      return;
    }
    out->target_offset += file->target->load_data_u32(contents + reloc->r_offset);
  }
}

// A strict ordering by place and then by type. Relocations at one place end up next to each other,
// and two with the same place and type compare as equivalent.
bool xtensa_reloc_order(const elf_reloc_record& a, const elf_reloc_record& b) {
  if (a.r_offset != b.r_offset) return a.r_offset < b.r_offset;
  return xtensa_reloc_type(a) < xtensa_reloc_type(b);
}

// ---------------------------------------------------------------------------------------------------------------
// Opcodes of relocation sites

int xtensa_direct_call_for(int opcode) {
  const xtensa_known_opcodes& k = xtensa_opcodes();
  // Opcodes missing from the core are stored as -1, so without this test a failed decode would
  // match one of them.
  if (opcode < 0) return -1;
  for (int i = 0; i < 4; ++i)
    if (opcode == k.callx[i]) return k.call[i];
  return -1;
}

bool xtensa_is_windowed_call(int opcode) {
  const xtensa_known_opcodes& k = xtensa_opcodes();
  if (opcode < 0) return false;
  // Starts at 1 because CALL0 and CALLX0 do not rotate the register window.
  for (int i = 1; i < 4; ++i)
    if (opcode == k.callx[i] || opcode == k.call[i]) return true;
  return false;
}

// The operand a relocation patches: the last shown PC-relative operand, else the last shown immediate.
int xtensa_reloc_operand(int opcode, uint32_t type) {
  // Returns an operand index, or -1 when no shown operand fits or the type names a different one.
  // patch_operand treats -1 as an unexpected relocation.
  xtensa_isa_tables* isa = xtensa_isa();
  if (isa == nullptr || opcode < 0) return -1;
  int count = xtensa_isa_opcode_operand_count(isa, opcode);
  int chosen = -1, immediate = -1;
  // Walking from the last operand down makes the first hit the last one in assembly order. An
  // immediate is only remembered, since a PC-relative operand earlier in the list still takes
  // precedence.
  for (int n = count - 1; n >= 0; --n) {
    if (xtensa_isa_operand_shown(isa, opcode, n) != 1) continue;
    if (xtensa_isa_operand_pc_relative(isa, opcode, n) == 1) {
      chosen = n;
      break;
    }
    if (immediate < 0 && xtensa_isa_operand_is_reg(isa, opcode, n) == 0) immediate = n;
  }
  if (chosen < 0) chosen = immediate;
  // The OP0 to OP2 types state the operand number themselves, and it must agree with the one
  // found. For L32R the literal is operand 1, so R_XTENSA_OP1 is accepted and R_XTENSA_OP0 gives
  // -1.
  if (type >= R_XTENSA_OP0 && type <= R_XTENSA_OP2 && chosen != static_cast<int>(type - R_XTENSA_OP0)) return -1;
  return chosen;
}

int xtensa_reloc_site_opcode(kov_file*, kov_section* section, const uint8_t* contents, const elf_reloc_record* reloc) {
  xtensa_isa_tables* isa = xtensa_isa();
  if (isa == nullptr || contents == nullptr || reloc->r_offset >= xtensa_section_octets(section)) return -1;
  int slot = xtensa_reloc_slot(xtensa_reloc_type(*reloc));
  // A type that names no instruction slot has no opcode at its site, so data relocations end here
  // with -1.
  if (slot < 0) return -1;
  xtensa_insn_buffers b{};
  int format = xtensa_load_insn(isa, b, contents, xtensa_section_octets(section), reloc->r_offset);
  return format < 0 ? -1 : xtensa_slot_opcode(isa, b, format, slot);
}

// Tells whether `target` can be encoded from an instruction at `self`, using the same relocate and
// encode steps as patch_operand. It works on a local copy and changes no instruction. Both
// addresses are cut to 32 bits, the width of the operand value.
bool xtensa_operand_reaches(int opcode, int operand, uint64_t self, uint64_t target) {
  xtensa_isa_tables* isa = xtensa_isa();
  if (isa == nullptr || opcode < 0 || operand < 0) return false;
  uint32_t value = static_cast<uint32_t>(target);
  return xtensa_isa_operand_relocate(isa, opcode, operand, &value, static_cast<uint32_t>(self)) == 0 &&
         xtensa_isa_operand_encode_value(isa, opcode, operand, &value) == 0;
}

// An expanded call: L32R (or a CONST16 pair) loading a register, then CALLXn through that register.
int xtensa_expanded_call_opcode(const uint8_t* bytes, uint64_t length, bool* uses_l32r) {
  xtensa_isa_tables* isa = xtensa_isa();
  if (isa == nullptr) return -1;
  const xtensa_known_opcodes& k = xtensa_opcodes();
  xtensa_insn_buffers b{};
  int format = xtensa_load_insn(isa, b, bytes, length, 0);
  if (format < 0) return -1;
  int opcode = xtensa_slot_opcode(isa, b, format, 0);
  if (opcode < 0) return -1;
  // The loaded register is saved now because the next decode reuses the same buffers. Each later
  // instruction is compared with it, which ties the load and the call together.
  uint32_t reg = 0;
  if (!xtensa_operand_value(isa, b, opcode, 0, format, 0, &reg)) return -1;
  uint64_t at = static_cast<uint64_t>(xtensa_isa_format_byte_length(isa, format));
  if (opcode == k.l32r) {
    if (uses_l32r != nullptr) *uses_l32r = true;
  } else if (opcode == k.const16 && k.const16 >= 0) {
    if (uses_l32r != nullptr) *uses_l32r = false;
    format = xtensa_load_insn(isa, b, bytes, length, at);
    if (format < 0 || xtensa_slot_opcode(isa, b, format, 0) != k.const16) return -1;
    uint32_t second = 0;
    // The two CONST16 instructions build one address in one register, so a pair with different
    // destinations is not an expanded call.
    if (!xtensa_operand_value(isa, b, k.const16, 0, format, 0, &second) || second != reg) return -1;
    at += static_cast<uint64_t>(xtensa_isa_format_byte_length(isa, format));
  } else {
    return -1;
  }
  format = xtensa_load_insn(isa, b, bytes, length, at);
  if (format < 0) return -1;
  int call = xtensa_slot_opcode(isa, b, format, 0);
  bool is_callx = false;
  for (int i = 0; i < 4; ++i) is_callx = is_callx || (call >= 0 && call == k.callx[i]);
  uint32_t target = 0;
  // A CALLXn through some other register does not use the address just loaded, so the sequence is
  // refused.
  if (!is_callx || !xtensa_operand_value(isa, b, call, 0, format, 0, &target) || target != reg) return -1;
  return call;
}

// ---------------------------------------------------------------------------------------------------------------
// Long-call simplification

// The L32R and CALLX of an expanded call become a no-op "or a1, a1, a1" and a direct call with a zero offset; the
// relocation then patches the call. Only a 6-byte expansion is rewritten, so that the bytes after it stay whole
// instructions.
kov_reloc_status xtensa_simplify_longcall(uint8_t* contents, uint64_t offset, uint64_t length, const char** message) {
  static constexpr const char* FAILED = "attempt to convert L32R/CALLX to CALL failed";
  *message = FAILED;
  if (contents == nullptr || offset > length) return RELOC_STATUS_OTHER;
  int callx = xtensa_expanded_call_opcode(contents + offset, length - offset, nullptr);
  int call = xtensa_direct_call_for(callx);
  // A size of 6 means a 3-byte load and a 3-byte CALLX, the room that the two replacements fill.
  // An expansion with a CONST16 pair is longer and stays as it is.
  if (callx < 0 || call < 0 || xtensa_longcall_size_at(contents, length, offset) != 6) return RELOC_STATUS_OTHER;
  // Both instructions are assembled here first, the OR in bytes 0 to 2 and the call in bytes 3 to
  // 5. The section is touched only after both succeed, so it never holds half of the rewrite.
  uint8_t rewritten[6];
  if (!encode_x24(xtensa_opcodes().or_, {1, 1, 1}, rewritten, 3)) return RELOC_STATUS_OTHER;
  xtensa_isa_tables* isa = xtensa_isa();
  int format = xtensa_isa_format_by_name(isa, "x24");
  xtensa_insn_buffers b{};
  if (format < 0 || xtensa_isa_format_init_insn(isa, format, b.insn) != 0 ||
      xtensa_isa_opcode_to_slot(isa, format, 0, b.slot, call) != 0 ||
      xtensa_isa_write_slot(isa, format, 0, b.insn, b.slot) != 0 ||
      xtensa_isa_insn_buffer_store(isa, b.insn, rewritten + 3, 3) != 3)
    return RELOC_STATUS_OTHER;
  // The call now sits 3 bytes after the original place. Callers have to move the relocation there
  // and treat it as R_XTENSA_SLOT0_OP, or they would patch the OR.
  std::memcpy(contents + offset, rewritten, sizeof rewritten);
  *message = nullptr;
  return RELOC_STATUS_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// The field patcher

namespace {

// A windowed call keeps its window increment in the top two bits of the return address, and the
// return takes those bits from its own PC. Caller and callee must therefore share bits 30 and 31.
// The addresses 0x3ffffffc and 0x40000010 differ in bit 30 and count as crossing.
bool crosses_gigabyte(uint64_t a, uint64_t b) { return ((a ^ b) & 0xc0000000u) != 0; }

// The output's ".lit4" section: absolute literals (ALT relocations on L32R) are loaded relative to its base.
kov_section* lit4_section(kov_section* section) {
  // Null here, or from the lookup, means there is no base for absolute literals, and patch_operand
  // refuses the relocation.
  if (section->output_section == nullptr || section->output_section->owner == nullptr) return nullptr;
  return kov_find_section_by_name(section->output_section->owner, ".lit4");
}

kov_reloc_status dangerous(const char** message, const char* text) {
  *message = text;
  return RELOC_STATUS_DANGEROUS;
}

bool is_direct_call(int opcode) {
  const xtensa_known_opcodes& k = xtensa_opcodes();
  for (int call : k.call)
    if (opcode >= 0 && opcode == call) return true;
  return false;
}

// Why an operand could not take its value.
const char* operand_failure(int opcode, uint32_t type, uint64_t value, uint64_t pc) {
  // The text is built in the shared buffer of xtensa_append_message, so it lasts only until the
  // next message.
  xtensa_isa_tables* isa = xtensa_isa();
  const xtensa_known_opcodes& k = xtensa_opcodes();
  const char* reason;
  // Alignment is tested first, since a misaligned target can fail at any distance. L32R loads from
  // below its own address, so a literal further up was placed after its use: with pc 0x2000, a
  // target of 0x2002 is misaligned and one of 0x2010 is placed after use.
  if (is_direct_call(opcode))
    reason = value % 4 != 0 ? "misaligned call target" : "call target out of range";
  else if (opcode == k.l32r)
    reason = value % 4 != 0                ? "misaligned literal target"
             : xtensa_is_alt_reloc(type) ? "literal target out of range (too many literals)"
             : value < pc                  ? "literal target out of range (try using text-section-literals)"
                                           : "literal placed after use";
  else
    reason = "cannot encode";
  const char* mnemonic = xtensa_isa_opcode_mnemonic(isa, opcode);
  return xtensa_append_message(mnemonic != nullptr ? mnemonic : "", ": %s", reason);
}

// Patches the operand of the instruction at `offset` that the relocation names.
kov_reloc_status patch_operand(uint32_t type, kov_section* section, uint64_t value, uint8_t* contents,
                               uint64_t offset, uint64_t self, const char** message) {
  // The work happens on a decoded copy: load the instruction, pick the operand, turn the value
  // into its encoded form, write the slot back and store. The checks before the store return
  // without changing the section.
  xtensa_isa_tables* isa = xtensa_isa();
  if (isa == nullptr) return dangerous(message, "cannot decode instruction format");
  const xtensa_known_opcodes& k = xtensa_opcodes();
  int slot = xtensa_reloc_slot(type);
  uint64_t length = xtensa_section_octets(section);
  xtensa_insn_buffers b{};
  int format = xtensa_load_insn(isa, b, contents, length, offset);
  if (format < 0) return dangerous(message, "cannot decode instruction format");
  int opcode = xtensa_slot_opcode(isa, b, format, slot);
  if (opcode < 0) return dangerous(message, "cannot decode instruction opcode");

  int operand;
  // For most instructions `pc` is the instruction's own address. The absolute L32R form replaces
  // it with a base derived from .lit4.
  uint64_t field_value = value, pc = self;
  if (xtensa_is_alt_reloc(type)) {
    if (opcode == k.l32r) {
      kov_section* lit4 = lit4_section(section);
      if (lit4 == nullptr) return dangerous(message, "relocation references missing .lit4 section");
      operand = 1;
      // L32R rounds pc + 3 down to a multiple of 4 and reaches 256 KB below that. This base
      // therefore puts the start of the literal page at the lowest reachable address. For .lit4 at
      // 0x60001234 the page is 0x60001000 and pc is 0x60040ffd; rounding gives 0x60041000, and
      // 0x40000 below it is 0x60001000 again.
      pc = (lit4->vma & ~uint64_t{0xfff}) + 0x3fffd;
    } else if (opcode == k.const16 && k.const16 >= 0) {
      operand = 1;
      // Two CONST16 instructions load a 32-bit address, and the relocation type decides the half.
      // For 0x12345678 the ALT type places 0x1234 and the plain slot type places 0x5678.
      field_value = value >> 16;
    } else {
      return dangerous(message, "unexpected relocation");
    }
  } else if (opcode == k.const16 && k.const16 >= 0) {
    operand = 1;
    field_value = value & 0xffff;
  } else {
    operand = xtensa_reloc_operand(opcode, type);
    if (operand < 0) return dangerous(message, "unexpected relocation");
    // xtensa_reloc_operand can fall back to an ordinary immediate. That is refused here, as the
    // steps below are meant for PC-relative operands and CONST16.
    if (xtensa_isa_operand_pc_relative(isa, opcode, operand) != 1)
      return dangerous(message, "expected PC-relative relocation");
  }

  uint32_t encoded = static_cast<uint32_t>(field_value);
  // Each step works on the result of the one before: the address becomes relative to pc, then an
  // encoded field, then bits in b.slot. The chain stops at the first failure, such as a target out
  // of range.
  bool ok = xtensa_isa_operand_relocate(isa, opcode, operand, &encoded, static_cast<uint32_t>(pc)) == 0 &&
            xtensa_isa_operand_encode_value(isa, opcode, operand, &encoded) == 0 &&
            xtensa_isa_operand_field_write(isa, opcode, operand, format, slot, b.slot, encoded) == 0;
  if (!ok) return dangerous(message, operand_failure(opcode, type, value, pc));
  // The call may encode and still return to the wrong gigabyte, so this is a separate check. It
  // comes before the store, so a refused call keeps its old bytes.
  if (is_direct_call(opcode) && xtensa_is_windowed_call(opcode) && crosses_gigabyte(self, value))
    return dangerous(message, "windowed call crosses 1GB boundary; return may fail");
  if (xtensa_isa_write_slot(isa, format, slot, b.insn, b.slot) != 0 ||
      xtensa_isa_insn_buffer_store(isa, b.insn, contents + offset, static_cast<uint32_t>(length - offset)) < 0)
    return dangerous(message, operand_failure(opcode, type, value, pc));
  return RELOC_STATUS_OK;
}

// The bytes a data field of the relocation covers; 0 for one that touches nothing.
uint64_t data_field_size(uint32_t type) {
  // Unknown types also give 0, so a caller cannot tell them from types without a field.
  // field_bytes raises the result to 1 where a place is still required.
  const kov_howto* howto = elf_xtensa_howto_of_type(type);
  if (howto == nullptr || type == R_XTENSA_NONE) return 0;
  return kov_get_reloc_size(howto);
}

// Written as a subtraction because offset + size could wrap for a huge offset. With offset 10,
// size 4 and length 12, 4 exceeds the 2 bytes left and the field does not fit.
bool field_fits(uint64_t offset, uint64_t size, uint64_t length) { return offset <= length && size <= length - offset; }

}  // namespace

kov_reloc_status elf_xtensa_patch_reloc_field(const kov_howto* howto, kov_file* file, kov_section* section,
                                              uint64_t value, uint8_t* contents, uint64_t offset, bool weak_undefined,
                                              const char** message) {
  *message = nullptr;
  // `value` is symbol plus addend, already in output addresses, or an offset for the TLS words.
  // The type then picks one of three treatments: nothing to write, a 4-byte data word, or an
  // instruction operand.
  uint32_t type = howto->type;
  // The address the place will have in the output. PC-relative fields and the gigabyte checks are
  // measured from it.
  uint64_t self = offset + xtensa_output_address(section);
  uint64_t length = xtensa_section_octets(section);
  // These types mark a place without storing a value through this function. The TLS_FUNC, TLS_ARG
  // and TLS_CALL marks are acted on by replace_tls_insn.
  if (type == R_XTENSA_NONE || xtensa_is_diff_reloc(type) || (type >= R_XTENSA_TLS_FUNC && type <= R_XTENSA_TLS_CALL))
    return RELOC_STATUS_OK;
  if (type == R_XTENSA_32 || type == R_XTENSA_PLT || type == R_XTENSA_32_PCREL ||
      (type >= R_XTENSA_TLSDESC_FN && type <= R_XTENSA_TLS_TPOFF)) {
    // The word is checked against the section before it is read.
    if (!field_fits(offset, 4, length)) return RELOC_STATUS_OUT_OF_RANGE;
    uint8_t* place = contents + offset;
    uint64_t word = value;
    // R_XTENSA_32 adds to the word already in place, which is why relocate_one moves that word
    // into the addend and clears it first. The PC-relative word stores a distance: a value of
    // 0x2010 at address 0x2000 gives 0x10. The other types overwrite the word.
    if (type == R_XTENSA_32) word = file->target->load_data_u32(place) + value;
    else if (type == R_XTENSA_32_PCREL) word = value - self;
    file->target->store_data_32(word, place);
    return RELOC_STATUS_OK;
  }
  if (type == R_XTENSA_ASM_EXPAND) {
    // This type changes no bytes; it only checks that a windowed long call stays within its
    // gigabyte. A weak undefined target is left out because its address is not a real destination.
    if (weak_undefined || offset >= length) return RELOC_STATUS_OK;
    int callx = xtensa_expanded_call_opcode(contents + offset, length - offset, nullptr);
    if (xtensa_is_windowed_call(callx) && crosses_gigabyte(self, value))
      return dangerous(message, "windowed longcall crosses 1GB boundary; return may fail");
    return RELOC_STATUS_OK;
  }
  if (type == R_XTENSA_ASM_SIMPLIFY) {
    const char* failure = nullptr;
    if (xtensa_simplify_longcall(contents, offset, length, &failure) != RELOC_STATUS_OK)
      return dangerous(message, failure);
    // After the rewrite the CALL follows a 3-byte OR, so both the offset and the address advance
    // by 3. For a sequence at offset 0x40 the call is patched at 0x43.
    return patch_operand(R_XTENSA_SLOT0_OP, section, value, contents, offset + 3, self + 3, message);
  }
  if (!xtensa_is_operand_reloc(type)) return dangerous(message, "unexpected relocation");
  // patch_operand would report such a place as undecodable; this test gives callers the
  // out-of-range status instead.
  if (offset >= length) return RELOC_STATUS_OUT_OF_RANGE;
  return patch_operand(type, section, value, contents, offset, self, message);
}

// ---------------------------------------------------------------------------------------------------------------
// The special function of the generic relocation path

// A relocation whose address is the section's size names no byte of it and is refused, as is one whose field runs
// past the section.
kov_reloc_status elf_xtensa_reloc_special(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                          kov_section* input_section, kov_file* output_file, char** message) {
  (void)xtensa_isa();
  bool section_symbol = (symbol->flags & KOV_SYM_SECTION_SYM) != 0;
  // When relocatable output is written, a relocation against an ordinary symbol is kept for the
  // next link. Its place moves with the input section, while its addend and the contents stay.
  if (output_file != nullptr && !section_symbol) {
    entry->address += input_section->output_offset;
    return RELOC_STATUS_OK;
  }
  uint64_t size = input_section->size * kov_octets_per_unit(file, input_section);
  if (entry->address >= size) return RELOC_STATUS_OUT_OF_RANGE;
  const kov_section* target = symbol->section;
  // The value is built relative to the output section. A common symbol adds 0 in place of its own
  // value.
  uint64_t value = (kov_is_common_section(target) ? 0 : symbol->value) + entry->addend + target->output_offset;
  uint64_t output_vma = target->output_section != nullptr ? target->output_section->vma : 0;
  if (output_file != nullptr) {
    // For a relocation kept against a section symbol, the computed value goes into the addend and
    // the section's bytes are not touched. The output section's address is left out, since it
    // belongs to the next link.
    if (!entry->howto->partial_in_place) {
      entry->addend = value;
      entry->address += input_section->output_offset;
      return RELOC_STATUS_OK;
    }
    value += output_vma;
    entry->addend = 0;
    entry->address += input_section->output_offset;
  } else {
    value += output_vma;
  }
  // Passed on so that the long-call check skips a target that is weak and undefined.
  bool weak = kov_is_undefined_section(target) && (symbol->flags & KOV_SYM_WEAK) != 0;
  const char* text = nullptr;
  kov_reloc_status status = elf_xtensa_patch_reloc_field(entry->howto, file, input_section, value,
                                                         static_cast<uint8_t*>(contents), entry->address, weak, &text);
  if (status == RELOC_STATUS_DANGEROUS) {
    // `text` may come from the same shared buffer that receives the longer message.
    // xtensa_append_message copies it before replacing the buffer, so the call is sound.
    text = xtensa_append_message(text != nullptr ? text : "", ": (%s + 0x%lx)", symbol->name != nullptr ? symbol->name : "",
                                 static_cast<unsigned long>(entry->addend));
    if (message != nullptr) *message = const_cast<char*>(text);
  }
  return status;
}

// ---------------------------------------------------------------------------------------------------------------
// TLS rewrites

namespace {

// Rewrites one instruction of a TLS access sequence for the initial-exec model; the message on failure.
const char* replace_tls_insn(uint32_t type, uint8_t* contents, uint64_t length, uint64_t offset, bool local_dynamic) {
  // The general sequence loads a function and an argument and then calls. For initial-exec, the
  // function load becomes a read of the thread pointer, the argument load stays, and the call
  // becomes an ADD of the two. With `local_dynamic` both loads become no-ops and the call becomes
  // a read of the thread pointer.
  xtensa_isa_tables* isa = xtensa_isa();
  const xtensa_known_opcodes& k = xtensa_opcodes();
  xtensa_insn_buffers b{};
  int format = xtensa_load_insn(isa, b, contents, length, offset);
  if (format < 0) return "cannot decode instruction format";
  if (xtensa_isa_format_slot_count(isa, format) != 1) assertion(__LINE__);
  int opcode = xtensa_slot_opcode(isa, b, format, 0);
  if (opcode < 0) return "cannot decode instruction opcode";
  uint64_t room = length - offset;
  if (type == R_XTENSA_TLS_FUNC || type == R_XTENSA_TLS_ARG) {
    uint32_t destination = 0;
    if (opcode != k.l32r || !xtensa_operand_value(isa, b, opcode, 0, format, 0, &destination))
      return "cannot extract L32R destination for TLS access";
    if (local_dynamic) {
      // Cores without a NOP instruction get "or a1, a1, a1", which has the same length and changes
      // no register.
      if (k.nop >= 0) return encode_x24(k.nop, {}, contents + offset, room) ? nullptr : "cannot encode NOP for TLS access";
      return encode_x24(k.or_, {1, 1, 1}, contents + offset, room) ? nullptr : "cannot encode OR for TLS access";
    }
    // The L32R is still needed: relocation_step::by_type turns the word it loads into the offset
    // from the thread pointer.
    if (type == R_XTENSA_TLS_ARG) return nullptr;
    // The thread pointer goes into the register that would have held the function's address. The
    // CALLXn names that same register, and the ADD later takes it from there.
    return encode_x24(k.rur_threadptr, {destination}, contents + offset, room)
               ? nullptr
               : "cannot encode RUR.THREADPTR for TLS access";
  }
  if (type != R_XTENSA_TLS_CALL) kov_internal_abort(SOURCE, __LINE__, "replace_tls_insn");
  int increment = -1;
  for (int i = 0; i < 4; ++i)
    if (opcode >= 0 && opcode == k.callx[i]) increment = 4 * i;
  uint32_t call_register = 0;
  if (increment < 0 || !xtensa_operand_value(isa, b, opcode, 0, format, 0, &call_register))
    return "cannot extract CALLXn operands for TLS access";
  // The callee's first argument register as the caller sees it.
  uint32_t argument = 2 + static_cast<uint32_t>(increment);
  if (local_dynamic)
    return encode_x24(k.rur_threadptr, {argument}, contents + offset, room) ? nullptr
                                                                           : "cannot encode RUR.THREADPTR for TLS access";
  // Adds the thread pointer, held in the call register, to the offset already loaded in the
  // argument register.
  return encode_x24(k.add, {argument, argument, call_register}, contents + offset, room)
             ? nullptr
             : "cannot encode ADD for TLS access";
}

}  // namespace

// The TLS rewrite is reachable for tests of its table of cases.
const char* xtensa_replace_tls_insn(uint32_t type, uint8_t* contents, uint64_t length, uint64_t offset,
                                    bool local_dynamic) {
  return replace_tls_insn(type, contents, length, offset, local_dynamic);
}

// ---------------------------------------------------------------------------------------------------------------
// relocate_section

namespace {

// What relocate_section knows of one relocation's symbol.
struct resolved_symbol {
  uint64_t index = 0;
  // After a successful resolve_symbol exactly one of `h` and `local` is set: `h` for a global
  // symbol, `local` for one below the local count.
  elf_link_entry* h = nullptr;
  const elf_symbol_record* local = nullptr;
  kov_section* section = nullptr;
  uint64_t value = 0;  // S
  bool weak_undefined = false;
  // Set when a defined global has no place in the output. Steps that settle the relocation some
  // other way clear it; if it is still set before patching, relocate_one may fail the section.
  bool unresolved = false;
  // The undefined symbol has already been reported through the callbacks, so patch() stays silent
  // about a field that then cannot be encoded.
  bool warned = false;
  const char* name = "";
};

struct relocation_pass {
  kov_file* output;
  kov_link_info* info;
  kov_file* input;
  kov_section* section;
  uint8_t* contents;
  elf_reloc_record* relocs;
  uint64_t count;
  elf_xtensa_link_table* table;
  elf_symbol_record* locals;
  kov_section** local_sections;
  uint64_t local_count;
  // Allocated by xtensa_section_property_table and freed at the end of
  // elf_xtensa_relocate_input_section. It stays null for static links and for sections that are
  // not allocated, where no dynamic relocation needs it.
  xtensa_property_entry* literals = nullptr;  // the section's literal ranges, in output addresses
  int literal_count = 0;

  uint64_t size() const { return xtensa_section_octets(section); }
  bool dynamic() const { return table->elf.dynamic_sections_made; }
  bool pic() const { return elf_output_is_pic(info); }
  void dangerous(const char* text, uint64_t offset) const {
    info->callbacks->on_reloc_dangerous(info, text, input, section, offset);
  }
};

bool is_debugging(const kov_section* s) { return (s->flags & KOV_SEC_DEBUGGING) != 0; }

kov_section* local_section_of(relocation_pass& p, uint64_t index, const elf_symbol_record& sym) {
  // The caller's table takes precedence over the symbol record. A null result means an undefined
  // symbol or an index without a section, and resolve_symbol then substitutes the undefined
  // section.
  if (p.local_sections != nullptr && p.local_sections[index] != nullptr) return p.local_sections[index];
  if (sym.st_shndx == elf::SHN_UNDEF) return nullptr;
  if (sym.st_shndx == elf::SHN_ABS) return &kov_absolute_section;
  if (sym.st_shndx == elf::SHN_COMMON) return &kov_common_section;
  return elf_section_for_index(p.input, sym.st_shndx);
}

// The common ELF resolution of a relocation's symbol; false for an index that names no symbol.
bool resolve_symbol(relocation_pass& p, const elf_reloc_record& r, resolved_symbol* out) {
  const uint64_t index = xtensa_reloc_symbol(r);
  out->index = index;
  if (index < p.local_count) {
    if (p.locals == nullptr) return false;
    const elf_symbol_record& sym = p.locals[index];
    out->local = &sym;
    out->section = local_section_of(p, index, sym);
    out->name = elf_symbol_name_of(p.input, &elf_data(p.input)->symtab_header, &sym, out->section);
    // Section symbols usually have no name of their own, so messages use the section's name, or an
    // empty string when there is none.
    if (out->name == nullptr || out->name[0] == '\0')
      out->name = out->section != nullptr && out->section->name != nullptr ? out->section->name : "";
    if (out->section != nullptr && !kov_is_undefined_section(out->section)) {
      // The section is passed by address, so the call can replace it as well as compute the value.
      // Later steps must read out->section and not the section looked up before.
      out->value = elf_local_symbol_reloc_value(p.output, &sym, &out->section, nullptr);
    } else {
      // Index 0 is the null symbol and stands for no symbol at all, so it is not treated as weak.
      out->weak_undefined = index != 0 && elf::st_bind(sym.st_info) == elf::STB_WEAK;
      out->section = &kov_undefined_section;
    }
    return true;
  }
  const elf_size_ops* ops = elf_size(p.input);
  uint64_t symbols = ops->symbol_size != 0 ? elf_data(p.input)->symtab_header.sh_size / ops->symbol_size : 0;
  elf_link_entry* h = elf_reloc_global_entry(p.info, p.input, p.section, index, p.local_count, symbols);
  if (h == nullptr) return false;
  out->h = h;
  out->name = elf_entry_name(h);
  if (elf_entry_is_defined(h)) {
    kov_section* s = h->base.u.defined.section;
    out->section = s;
    // An absolute symbol's value is already final. Others add the output address of their section;
    // a section with no output section leaves the value at 0 and marks the symbol unresolved.
    if (s != nullptr && kov_is_absolute_section(s)) out->value = h->base.u.defined.value;
    else if (s != nullptr && s->output_section != nullptr) out->value = h->base.u.defined.value + xtensa_output_address(s);
    else out->unresolved = true;
  } else if (h->base.state == LINK_SYM_UNDEFINED_WEAK) {
    out->weak_undefined = true;
    out->section = &kov_undefined_section;
  } else {
    out->section = &kov_undefined_section;
    if (h->base.state == LINK_SYM_UNDEFINED && !elf_output_is_relocatable(p.info)) {
      // The option to warn only softens the report for symbols of default visibility. A hidden or
      // protected symbol cannot be supplied by another module, so it remains an error.
      const bool error = !p.info->warn_unresolved_syms || elf_entry_visibility(h) != elf::STV_DEFAULT;
      p.info->callbacks->on_undefined_symbol(p.info, out->name, p.input, p.section, r.r_offset, error);
      // The relocation still goes on with a value of 0 and the function returns true, so further
      // problems in the section can be reported in the same run.
      out->warned = true;
    }
  }
  return true;
}

// The bytes a relocation's field needs at its place: its data word, or at least the first byte of its
// instruction (whose decoding checks the rest).
uint64_t field_bytes(uint32_t type) {
  if (type == R_XTENSA_NONE) return 0;
  return std::max<uint64_t>(1, data_field_size(type));
}

// Always false, so callers can return it directly to fail the section with the message and the
// error already set.
bool report_out_of_range(relocation_pass& p, const elf_reloc_record& r) {
  kov_report_error("%pB(%pA+%#llx): relocation offset out of range (size=%#llx)", p.input, p.section,
                   static_cast<unsigned long long>(r.r_offset), static_cast<unsigned long long>(p.size()));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// The address of the place a fix sends a relocation to.
uint64_t fix_target_address(const xtensa_reloc_fix* fix) {
  return xtensa_output_address(fix->target_section) + fix->target_offset;
}

uint64_t tls_vma(const relocation_pass& p) {
  return p.table->elf.tls_section != nullptr ? p.table->elf.tls_section->vma : 0;
}

// The thread pointer points 8 bytes (the thread control block, aligned as the TLS block) before the block.
uint64_t local_exec_offset(const relocation_pass& p, uint64_t value) {
  const kov_section* tls = p.table->elf.tls_section;
  if (tls == nullptr) return 0;
  // Capping the power at 63 keeps the shift defined for a 64-bit value.
  uint64_t align = uint64_t{1} << std::min<uint32_t>(tls->alignment_power, 63);
  // The 8 bytes are rounded up to the block's alignment. With a power of 2 the gap is (8 + 3) & ~3
  // = 8, and with a power of 5 it is (8 + 31) & ~31 = 32, so the first byte of the block has
  // offset 32.
  return value - tls->vma + ((8 + align - 1) & ~(align - 1));
}

uint8_t tls_kind_of(const relocation_pass& p, const resolved_symbol& sym) {
  // Globals carry their access model in the link entry and locals in a per-file array. Without
  // that array the answer is 0, which means no initial-exec access.
  if (sym.h != nullptr) return elf_xtensa_entry(sym.h)->tls_kind;
  const elf_xtensa_file_data* d = elf_xtensa_data(p.input);
  return d != nullptr && d->local_tls_kinds != nullptr && sym.index < p.local_count ? d->local_tls_kinds[sym.index] : 0;
}

// A dynamic relocation of a place in the section: its output address (an all-zero relocation for a place the
// link removed), appended to the relocation section.
bool emit_dynamic_reloc(relocation_pass& p, kov_section* srel, const elf_reloc_record& r, uint64_t symbol,
                        uint32_t type, int64_t addend) {
  if (srel == nullptr) {
    assertion(__LINE__);
    return false;
  }
  elf_reloc_record out{};
  uint64_t at = elf_output_offset_in_section(p.output, p.info, p.section, r.r_offset);
  // The two highest values mean that the place has no address in the output. The record then stays
  // zero but is still stored, so it takes its position in the relocation section.
  if (at != static_cast<uint64_t>(-1) && at != static_cast<uint64_t>(-2)) {
    out.r_offset = at + (p.section->output_section != nullptr ? p.section->output_section->vma : 0);
    out.r_info = xtensa_reloc_info(symbol, type);
    out.r_addend = addend;
    // Read-only literal pools may carry dynamic relocations: the dynamic linker makes them writable.
    if ((p.section->flags & KOV_SEC_READONLY) != 0) {
      // The literal ranges are in output addresses, so the key is the one byte at the relocation's
      // output address. A comparison result of 0 means that the range contains it.
      xtensa_property_entry key{out.r_offset, 1, 0};
      bool in_literals = std::any_of(p.literals, p.literals + p.literal_count, [&](const xtensa_property_entry& e) {
        return xtensa_property_entry_contains(&key, &e) == 0;
      });
      // This only reports; the relocation is still written.
      if (!in_literals) p.dangerous("dynamic relocation in read-only section", r.r_offset);
    }
  }
  return elf_store_next_rela(p.output, srel, &out);
}

uint64_t dynamic_index_of(const resolved_symbol& sym) {
  // Index 0 is the null symbol, so 0 means that the relocation cannot be made against the symbol.
  // dynamic_tls tests for exactly that.
  return sym.h != nullptr && sym.h->dynamic_index >= 0 ? static_cast<uint64_t>(sym.h->dynamic_index) : 0;
}

// One relocation through the steps of relocate_section.
struct relocation_step {
  relocation_pass& p;
  elf_reloc_record& r;
  // Held by reference to the loop counter in elf_xtensa_relocate_input_section, so advancing it
  // here skips relocations there.
  uint64_t& k;  // the relocation's index; a TLS rewrite skips the ones after it at its place
  uint32_t type;
  uint64_t addend = 0;  // A
  uint64_t value = 0;   // S, until a step changes it
  resolved_symbol sym;
  bool dynamic_reloc_made = false;

  // Looked up from the current type on each call, since relocatable() and by_type() can change
  // `type` and later steps must use the new description.
  const kov_howto* howto() const { return elf_xtensa_howto_of_type(type); }

  // Answers false when the section fails; `done` when nothing more is to be done for this relocation.
  bool relocatable(bool* done);
  bool final_fix();
  void check_tls_symbol();
  bool dynamic_data(bool* done);
  bool dynamic_tls(uint32_t dynamic_type);
  bool by_type(bool* done);
  bool patch();
};

bool relocation_step::relocatable(bool* done) {
  *done = true;
  xtensa_relax_section* relax = xtensa_relax_of(p.section);
  if (p.table->relax.relaxing && type != R_XTENSA_NONE && relax != nullptr) {
    if (const xtensa_reloc_fix* fix = xtensa_find_reloc_fix(p.section, r.r_offset, type)) {
      if (!xtensa_is_defined_section(sym.section) && type != R_XTENSA_ASM_EXPAND) {
        kov_report_error("%pB(%pA+%#llx): unexpected fix for %s relocation", p.input, p.section,
                         static_cast<unsigned long long>(r.r_offset), howto()->name);
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      // The relocation keeps its symbol, so the addend takes up the difference between the old and
      // the new place. If symbol and addend gave offset 0x120 and the fix names 0x100, the addend
      // drops by 0x20.
      uint64_t current = sym.section->output_offset + xtensa_symbol_offset(p.input, sym.index) + addend;
      addend += fix->target_section->output_offset + fix->target_offset - current;
    }
  }
  if (type == R_XTENSA_ASM_SIMPLIFY) {
    const char* message = nullptr;
    if (xtensa_simplify_longcall(p.contents, r.r_offset, p.size(), &message) == RELOC_STATUS_OK) {
      // The relocation now describes the CALL that follows the 3-byte OR, and the record's type
      // changes with it. If simplification fails, place and type stay as they were and the problem
      // is reported.
      r.r_offset += 3;
      type = R_XTENSA_SLOT0_OP;
      r.r_info = xtensa_reloc_info(sym.index, type);
    } else {
      p.dangerous(message, r.r_offset);
    }
  }
  // In the output a section symbol stands for the whole output section, so the input section's
  // position inside it has to move into the addend.
  if (sym.local != nullptr && elf::st_type(sym.local->st_info) == elf::STT_SECTION && sym.section != nullptr)
    addend += sym.section->output_offset + sym.local->st_value;
  const char* message = nullptr;
  // Types that keep their addend in the section get it written there, and the record's own addend
  // becomes 0 so that it is not counted twice.
  if (howto()->partial_in_place && addend != 0) {
    if (elf_xtensa_patch_reloc_field(howto(), p.input, p.section, addend, p.contents, r.r_offset, false, &message) !=
        RELOC_STATUS_OK)
      p.dangerous(message != nullptr ? message : "cannot encode", r.r_offset);
    addend = 0;
  } else if (type >= R_XTENSA_SLOT0_OP && type <= R_XTENSA_SLOT14_OP && sym.section != nullptr &&
             sym.section->output_section == p.section->output_section && xtensa_is_defined_section(sym.section)) {
    // A PC-relative operand within one output section is settled now; the relocation stays for the next link.
    uint64_t target = xtensa_output_address(sym.section) + xtensa_symbol_offset(p.input, sym.index) + addend;
    if (elf_xtensa_patch_reloc_field(howto(), p.input, p.section, target, p.contents, r.r_offset, false, &message) !=
        RELOC_STATUS_OK)
      p.dangerous(message != nullptr ? message : "cannot encode", r.r_offset);
  }
  r.r_addend = static_cast<int64_t>(addend);
  return true;
}

// A relocation that relaxation redirected reaches the place its fix names, whatever its symbol says.
bool relocation_step::final_fix() {
  if (!p.table->relax.relaxing || type == R_XTENSA_NONE) return true;
  const xtensa_reloc_fix* fix = xtensa_find_reloc_fix(p.section, r.r_offset, type);
  if (fix == nullptr) return true;
  // patch() later adds the addend back, so it is taken off here. For a fix at 0x5000 and an addend
  // of 0x10, the value is 0x4ff0 and the sum is 0x5000 again.
  value = fix_target_address(fix) - addend;
  if (howto()->partial_in_place) {
    if (!field_fits(r.r_offset, 4, p.size())) {
      assertion(__LINE__);
      return true;
    }
    // The patcher adds the word in place for R_XTENSA_32, so its present content is taken off as
    // well. For that type the word has already been moved into the addend and is 0 here.
    value -= p.input->target->load_data_u32(p.contents + r.r_offset);
  }
  sym.unresolved = false;
  return true;
}

// Compares the kind of relocation with the kind of symbol and reports a mismatch without failing
// the section. An undefined global is skipped, since its type need not be known yet.
void relocation_step::check_tls_symbol() {
  if (sym.index == 0 || type == R_XTENSA_NONE) return;
  if (sym.h != nullptr && !elf_entry_is_defined(sym.h)) return;
  unsigned st_type = sym.local != nullptr ? elf::st_type(sym.local->st_info) : sym.h->type;
  bool symbol_is_tls = st_type == elf::STT_TLS;
  // A section symbol of thread-local data stands for TLS symbols of that section.
  if (st_type == elf::STT_SECTION && sym.section != nullptr && (sym.section->flags & KOV_SEC_THREAD_LOCAL) != 0)
    symbol_is_tls = true;
  if (xtensa_is_tls_reloc(type) == symbol_is_tls) return;
  kov_report_error(symbol_is_tls ? "%pB(%pA+%#llx): %s used with TLS symbol %s"
                                 : "%pB(%pA+%#llx): %s used with non-TLS symbol %s",
                   p.input, p.section, static_cast<unsigned long long>(r.r_offset), howto()->name, sym.name);
}

// R_XTENSA_32 and R_XTENSA_PLT in an allocated section of a dynamic link.
bool relocation_step::dynamic_data(bool* done) {
  const bool preemptible = elf_symbol_is_preemptible(sym.h, p.info, false);
  elf_link_table& t = p.table->elf;
  kov_section* srel = nullptr;
  // A preemptible symbol needs a relocation against the symbol itself. One bound locally needs a
  // relocation only in position-independent output, where the load address is unknown. With no
  // section chosen, the word is patched like any static one.
  if (preemptible) srel = type == R_XTENSA_PLT ? t.plt_reloc_section : t.got_reloc_section;
  else if (p.pic()) srel = t.got_reloc_section;
  if (srel == nullptr) return true;
  // An undefined weak symbol bound locally must stay zero at run time. A RELATIVE relocation would
  // turn it into the load address, so none is made and patching is skipped.
  if (!preemptible && sym.weak_undefined) {
    *done = true;
    return true;
  }
  if (preemptible) {
    // The addend moves into the dynamic relocation and is cleared here, so that it does not also
    // end up in the word.
    int64_t dynamic_addend = static_cast<int64_t>(addend);
    addend = 0;
    if (type == R_XTENSA_32) {
      if (!emit_dynamic_reloc(p, srel, r, dynamic_index_of(sym), R_XTENSA_GLOB_DAT, dynamic_addend)) return false;
      value = 0;
    } else {
      // The count is read before the new record is appended, so the JMP_SLOT relocation and the
      // PLT entry get the same index.
      uint32_t index = static_cast<uint32_t>(srel->reloc_count);
      if (!emit_dynamic_reloc(p, srel, r, dynamic_index_of(sym), R_XTENSA_JMP_SLOT, dynamic_addend)) return false;
      // The word holds the address of the PLT entry, so a call through it goes to that entry until
      // the slot is bound.
      value = elf_xtensa_make_plt_entry(p.info, p.output, index);
    }
  } else if (!emit_dynamic_reloc(p, srel, r, 0, R_XTENSA_RELATIVE, 0)) {
    return false;
  }
  dynamic_reloc_made = true;
  sym.unresolved = false;
  return true;
}

// A TLS relocation the dynamic linker resolves. The addend stays with it: against the symbol when it has a
// dynamic index, else in the offset from the TLS block.
bool relocation_step::dynamic_tls(uint32_t dynamic_type) {
  if (!p.dynamic()) {
    p.dangerous("TLS relocation invalid without dynamic sections", r.r_offset);
    return true;
  }
  uint64_t symbol = dynamic_index_of(sym);
  // Without a symbol the dynamic linker only knows the module's TLS block, so the offset in it is
  // computed now. A value of 0x8010 with addend 4 and a block at 0x8000 gives 0x14.
  int64_t dynamic_addend = symbol != 0 ? static_cast<int64_t>(addend)
                                       : static_cast<int64_t>(value + addend - tls_vma(p));
  if (!emit_dynamic_reloc(p, p.table->elf.got_reloc_section, r, symbol, dynamic_type, dynamic_addend)) return false;
  // With the addend carried by the dynamic relocation, patch() stores 0 in the word.
  addend = 0;
  value = 0;
  dynamic_reloc_made = true;
  sym.unresolved = false;
  return true;
}

// Settles what is particular to a type before the common patch. It may change value, addend or
// type, emit a dynamic relocation, or set *done when the field must not be patched.
bool relocation_step::by_type(bool* done) {
  const bool preemptible = elf_symbol_is_preemptible(sym.h, p.info, false);
  const uint8_t kind = tls_kind_of(p, sym);
  const bool initial_exec = (kind & XTENSA_GOT_TLS_IE) != 0;
  switch (type) {
    case R_XTENSA_32:
    case R_XTENSA_PLT:
      // Words in sections that are not loaded, such as debugging data, get no dynamic relocation,
      // as the dynamic linker never sees them.
      if (p.dynamic() && (p.section->flags & KOV_SEC_ALLOC) != 0) return dynamic_data(done);
      return true;
    case R_XTENSA_TLSDESC_FN:
      // Under initial-exec the load of this word has been replaced by a read of the thread
      // pointer, so no function address is needed. Position-dependent output leaves the word alone
      // as well.
      if (!p.pic() || initial_exec) {
        *done = true;
        return true;
      }
      return dynamic_tls(R_XTENSA_TLSDESC_FN);
    case R_XTENSA_TLSDESC_ARG:
      // With initial-exec access the rewritten sequence adds this word to the thread pointer, so
      // the word must hold a thread-pointer offset and no longer a descriptor argument.
      if (p.pic()) return dynamic_tls(initial_exec ? R_XTENSA_TLS_TPOFF : R_XTENSA_TLSDESC_ARG);
      if (preemptible) return dynamic_tls(R_XTENSA_TLS_TPOFF);
      value = local_exec_offset(p, value);
      type = R_XTENSA_TLS_TPOFF;
      sym.unresolved = false;
      return true;
    case R_XTENSA_TLS_DTPOFF:
      // In position-independent output the base is the module's block. Otherwise the base is the
      // thread pointer, so the alignment gap is added by local_exec_offset.
      if (p.pic()) value -= tls_vma(p);
      else value = local_exec_offset(p, value);
      sym.unresolved = false;
      return true;
    case R_XTENSA_TLS_TPOFF:
      if (p.pic() || preemptible) return dynamic_tls(R_XTENSA_TLS_TPOFF);
      value = local_exec_offset(p, value);
      sym.unresolved = false;
      return true;
    case R_XTENSA_TLS_FUNC:
    case R_XTENSA_TLS_ARG:
    case R_XTENSA_TLS_CALL: {
      *done = true;
      // Without initial-exec access the original call sequence stays, with its other relocations.
      if (!initial_exec) return true;
      // Identifies the local-dynamic case: the sequence asks for the module's TLS base, not for a
      // variable. Entries are compared by address, so it matters that the links were already
      // followed.
      const bool module_base = sym.h != nullptr && &sym.h->base == &p.table->tls_base->elf.base;
      if (const char* failure = replace_tls_insn(type, p.contents, p.size(), r.r_offset, module_base))
        p.dangerous(failure, r.r_offset);
      // The rewritten instruction needs none of the other relocations at its place.
      if (type != R_XTENSA_TLS_ARG || module_base)
        while (k + 1 < p.count && p.relocs[k + 1].r_offset == r.r_offset) ++k;
      return true;
    }
    default:
      // An instruction operand or a PC-relative word gets no dynamic relocation here, so a target
      // that may be replaced at run time cannot be reached this way. The problem is reported and
      // the field left alone.
      if ((xtensa_is_operand_reloc(type) || type == R_XTENSA_32_PCREL) && preemptible && p.dynamic()) {
        p.dangerous(xtensa_append_message("invalid relocation for dynamic symbol", ": %s", sym.name), r.r_offset);
        *done = true;
      }
      return true;
  }
}

// Only a place outside the section fails the link step here. Other problems are reported with the
// symbol's name and the pass goes on, so one run can show several of them.
bool relocation_step::patch() {
  const char* message = nullptr;
  kov_reloc_status status = elf_xtensa_patch_reloc_field(howto(), p.input, p.section, value + addend, p.contents,
                                                         r.r_offset, sym.weak_undefined, &message);
  if (status == RELOC_STATUS_OK || sym.warned) return true;
  if (status == RELOC_STATUS_OUT_OF_RANGE) return report_out_of_range(p, r);
  // Guards against a status this step does not expect or a missing text, so that a valid string
  // reaches the formatting below.
  if ((status != RELOC_STATUS_OTHER && status != RELOC_STATUS_DANGEROUS) || message == nullptr) {
    assertion(__LINE__);
    message = "";
  }
  message = addend != 0 ? xtensa_append_message(message, ": (%s+0x%x)", sym.name, static_cast<unsigned>(addend))
                        : xtensa_append_message(message, ": %s", sym.name);
  p.dangerous(message, r.r_offset);
  return true;
}

// A relocation against a section the link dropped: the field is cleared and the relocation made harmless.
void drop_discarded(relocation_pass& p, elf_reloc_record& r) {
  const kov_howto* howto = elf_xtensa_howto_of_type(xtensa_reloc_type(r));
  // The field is cleared only if it lies inside the section. The record is reset in either case,
  // so nothing refers to the dropped section any more.
  if (howto != nullptr && field_fits(r.r_offset, kov_get_reloc_size(howto), p.size()))
    kov_reloc_clear_field(howto, p.input, p.section, p.contents, r.r_offset);
  r.r_info = 0;
  r.r_addend = 0;
}

bool relocate_one(relocation_pass& p, uint64_t& k) {
  // Held by reference because relocatable() and drop_discarded() write their results back into the
  // caller's array.
  elf_reloc_record& r = p.relocs[k];
  const uint32_t type = xtensa_reloc_type(r);
  if (type == R_XTENSA_ZUL_VTINHERIT || type == R_XTENSA_ZUL_VTENTRY) return true;
  // Checked before any description is fetched by type, since the steps use howto() without testing
  // for null.
  if (type > R_XTENSA_MAX) {
    kov_report_error("%pB: unsupported relocation type %#x", p.input, type);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  relocation_step step{p, r, k, type, 0, 0, {}, false};
  step.addend = static_cast<uint64_t>(r.r_addend);
  // Worked out early because the word is read just below, but reported later: a relocation against
  // a discarded section is dropped without an error even if its place is bad.
  const bool fits = field_fits(r.r_offset, field_bytes(type), p.size());
  // In a final link the addend moves out of the word in place.
  if (type == R_XTENSA_32 && !elf_output_is_relocatable(p.info) && fits) {
    // With 0x10 in the word and a record addend of 4, the addend becomes 0x14 and the word 0. The
    // patcher's own addition to the word then yields the symbol plus 0x14, counting each part
    // once.
    step.addend += p.input->target->load_data_u32(p.contents + r.r_offset);
    p.input->target->store_data_32(0, p.contents + r.r_offset);
  }
  if (!resolve_symbol(p, r, &step.sym)) {
    kov_report_error("%pB: bad symbol index: %d", p.input, static_cast<int>(xtensa_reloc_symbol(r)));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  step.value = step.sym.value;
  // This comes before the split between relocatable and final links, so both drop references to a
  // discarded section in the same way.
  if (step.sym.section != nullptr && kov_is_discarded_section(step.sym.section)) {
    drop_discarded(p, r);
    return true;
  }
  bool done = false;
  if (elf_output_is_relocatable(p.info)) return step.relocatable(&done);
  // Redirection comes before by_type, so that a dynamic relocation or TLS offset is computed from
  // the place the fix names.
  if (!step.final_fix()) return false;
  if (!fits) return report_out_of_range(p, r);
  step.check_tls_symbol();
  if (!step.by_type(&done)) return false;
  if (done) return true;
  // An unresolved symbol is tolerated when a dynamic relocation covers it, when debugging data
  // refers to something defined in a shared library, or when the place was removed from the
  // output. In other cases the section fails.
  if (step.sym.unresolved && !step.dynamic_reloc_made &&
      !(is_debugging(p.section) && step.sym.h != nullptr && step.sym.h->defined_by_shared) &&
      elf_output_offset_in_section(p.output, p.info, p.section, r.r_offset) != static_cast<uint64_t>(-1)) {
    kov_report_error("%pB(%pA+%#llx): unresolvable %s relocation against symbol `%s'", p.input, p.section,
                     static_cast<unsigned long long>(r.r_offset), step.howto()->name, step.sym.name);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  return step.patch();
}

}  // namespace

// Applies the relocations of one input section and returns 1, or 0 at the first one that fails.
// Problems reported as dangerous do not count as failures here; they go to the callbacks.
int elf_xtensa_relocate_input_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                                      uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                                      kov_section** local_sections) {
  if (xtensa_isa() == nullptr) return 0;
  if (elf_xtensa_data(input) == nullptr) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return 0;
  }
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  if (table == nullptr) return 0;
  relocation_pass p{output, info, input, section, contents, relocs, section->reloc_count, table,
                    local_symbols != nullptr ? local_symbols : xtensa_local_symbols(input), local_sections,
                    xtensa_local_symbol_count(input)};
  // A section may record a relocation count while the caller passes no array, so the count is
  // cleared before the loop uses it.
  if (relocs == nullptr) p.count = 0;
  if (p.dynamic() && (section->flags & KOV_SEC_ALLOC) != 0 && !is_debugging(section)) {
    // The ranges are needed where dynamic relocations can be made: emit_dynamic_reloc uses them to
    // recognise literals in read-only sections. A negative count is an error.
    p.literal_count = xtensa_section_property_table(input, section, &p.literals, XTENSA_LIT_SECTION_NAME, true);
    if (p.literal_count < 0) return 0;
  }
  bool ok = true;
  // The index is passed by reference, as a TLS rewrite can move it past relocations that no longer
  // apply.
  for (uint64_t k = 0; ok && k < p.count; ++k) ok = relocate_one(p, k);
  // The ranges are released before the result is tested, so both outcomes free them.
  std::free(p.literals);
  if (!ok) return 0;
  // Tables relocated in their own pinned copy now hold final addresses.
  if (contents != nullptr && contents == elf_section_data(section)->header.contents) xtensa_mark_relocated(section);
  return 1;
}
