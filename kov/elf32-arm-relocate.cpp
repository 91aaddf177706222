// The 32-bit ARM relocation engine and relocate_section: where each branch really goes, the ARM, Thumb-16 and
// Thumb-32 instruction fields, data words, MOVW/MOVT, group relocations, GOT, TLS and FDPIC relocations with the
// GOT entries and dynamic relocations they fill, and the walk over an input section's relocations with its
// diagnostics and TLS relaxation.
#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* SOURCE = "elf32-arm-relocate";
using namespace arm_reloc;

// Reports an internal inconsistency under this source's name. The callers do not count on it to
// end the link: where the case leaves nothing to encode, they return an error status themselves
// right after the call.
void assertion(int line) { kov_assertion_failed(SOURCE, line); }

// A 32-bit ELF r_info keeps the type in its low 8 bits and the symbol index above them: 0x1502 is
// type 2 against symbol 0x15. make_info is the inverse and expects a type below 256, since a
// larger one would run into the index.
uint32_t reloc_type(uint64_t r_info) { return static_cast<uint32_t>(r_info & 0xff); }
uint64_t reloc_symbol(uint64_t r_info) { return r_info >> 8; }
uint64_t make_info(uint64_t symbol, uint32_t type) { return symbol << 8 | type; }

// Bits above top_bit are dropped first, then the sign bit is flipped and subtracted, which carries
// it through the upper bits. With top_bit 15, 0xfffe becomes 0x7ffe after the flip and -2 after
// the subtraction, while 0x1234 comes back unchanged.
int64_t sign_extend(uint64_t value, unsigned top_bit) {
  const uint64_t sign = uint64_t{1} << top_bit;
  value &= (sign << 1) - 1;
  return static_cast<int64_t>((value ^ sign) - sign);
}

// Gives the sign position of an in-place field from its mask: 0xffffff gives 23. A mask of 0 gives
// 0, the same as a mask of 1, so the callers test for an empty mask before they sign-extend with
// the result.
unsigned top_bit_of(uint64_t mask) {
  unsigned bit = 0;
  while (mask >> (bit + 1) != 0) ++bit;
  return bit;
}

// A section without an output section yet yields its bare offset, so such a section behaves as if
// it were placed at address 0.
uint64_t output_address(const kov_section* s) {
  return s->output_section != nullptr ? s->output_section->vma + s->output_offset : s->output_offset;
}

// The address of a section's output section; 0 for a linker-made section the layout never placed.
uint64_t output_section_vma(const kov_section* s) { return s->output_section != nullptr ? s->output_section->vma : 0; }

// Never returns null, so the result can go straight to a %s in the diagnostics even when no howto
// was found.
const char* name_of(const kov_howto* howto) { return howto != nullptr && howto->name != nullptr ? howto->name : ""; }

// The relocations of a TLS descriptor sequence. prepare() uses this test to change the type and
// arm_relocate_section uses it to rewrite the instructions; both must agree on the set, or an
// instruction would be relaxed while its data word is still filled as a descriptor.
bool is_descriptor_type(uint32_t type) {
  return type == TLS_GOTDESC || type == TLS_CALL || type == THM_TLS_CALL || type == TLS_DESCSEQ ||
         type == THM_TLS_DESCSEQ;
}

// A null entry stands for a local symbol throughout the engine, and a local symbol never counts as
// undefined weak here.
bool undefined_weak(const elf32_arm_link_entry* e) {
  return e != nullptr && e->root.base.state == LINK_SYM_UNDEFINED_WEAK;
}

// Words of the input's contents in the input's byte order; GOT words and fixups in the output's.
struct words {
  // The file whose target decides the byte order. The relocation engine holds two of these, one
  // for the input and one for the output, and mixing them up would swap bytes wherever the two
  // orders differ.
  const kov_file* file;
  uint32_t u32(const uint8_t* p) const { return static_cast<uint32_t>(file->target->load_data_u32(p)); }
  uint16_t u16(const uint8_t* p) const { return static_cast<uint16_t>(file->target->load_data_u16(p)); }
  // The stored value is cut to the field's width, so a negative difference computed in 64 bits
  // lands as its 32-bit two's complement: -4 is stored as 0xfffffffc.
  void put32(uint8_t* p, uint64_t v) const { file->target->store_data_32(v & 0xffffffff, p); }
  void put16(uint8_t* p, uint64_t v) const { file->target->store_data_16(v & 0xffff, p); }
  // A 32-bit Thumb instruction: the high halfword first.
  uint32_t thumb32(const uint8_t* p) const { return uint32_t{u16(p)} << 16 | u16(p + 2); }
  // The halfwords are stored separately because each has the target's byte order while the high
  // one still comes first in memory. A plain 32-bit store would put them the wrong way round on a
  // little-endian target.
  void put_thumb32(uint8_t* p, uint32_t insn) const {
    put16(p, insn >> 16);
    put16(p + 2, insn);
  }
};

// The PLT entry a relocation's symbol has, if any.
struct plt_entry {
  // Set once an offset was found for the symbol. The branch encoders test this flag before they
  // ask for plt_address().
  bool present = false;
  // An IPLT entry is filled by the engine itself at the first relocation that needs it, and run()
  // redirects the symbol's value to it. An ordinary PLT entry is only looked up here.
  bool in_iplt = false;
  uint64_t offset = 0;      // in the PLT or the IPLT section, bit 0 cleared
  // Negative when there is no slot, and got_entry() refuses that case.
  int64_t got_offset = -1;  // its ".got.plt" or ".igot.plt" slot
  arm_plt_usage* usage = nullptr;
  // Points into the symbol's own record, not at a copy, so that setting bit 0 is seen by the later
  // relocations against the same symbol and the entry is written once.
  int64_t* recorded = nullptr;  // where the offset is kept (bit 0: an IPLT entry was written)
};


// One relocation through the engine: the call, and what the preliminaries settle.
struct relocation {
  // A reference, not a copy: the object must not outlive the call record.
  // elf32_arm_final_link_relocate builds one object for each relocation and drops it after run().
  const arm_reloc_call& c;
  elf32_arm_link_table* table;
  elf_link_table* t;
  words in;   // the input's byte order
  words out;  // the output's
  // Kept beside the real type because tls_got_entry() compares the two to notice a relaxed
  // descriptor sequence, and because TLS_CALL and THM_TLS_CALL are recognised by it.
  uint32_t own_type;  // the relocation's own type
  uint32_t type;      // the real type, after TARGET1/TARGET2 and the TLS transition
  // Starts as the caller's howto and is replaced in prepare() when the type changes. Masks, shifts
  // and sizes must be read after that point.
  const kov_howto* howto;
  uint64_t offset;  // r_offset
  uint64_t place;   // P
  // Null until run() has checked that the field lies inside the section. The encoders use it
  // without a further test.
  uint8_t* hit;
  // The same in-place field in two readings: addend takes its bits as unsigned, signed_addend
  // extends the field's sign. Data words are computed modulo 2^32 and use the first; distances
  // that are checked for range use the second.
  uint64_t addend = 0;
  int64_t signed_addend = 0;
  // Not constant over a relocation: run() and the branch encoders overwrite it with the address of
  // a PLT entry or a stub when the reference has to go there instead.
  uint64_t value;  // S
  unsigned symbol_type;
  // The symbol's address with its Thumb bit, as dynamic relocations and GOT words see it. It is
  // separate from value because run() may redirect value to an IPLT entry while an IRELATIVE
  // relocation still needs the address of the function itself.
  uint64_t dynamic_value;
  unsigned dynamic_type;
  plt_entry plt;
  // True for an undefined weak symbol that the loader will not look up, either because of its
  // visibility or because of the link's setting. It suppresses dynamic relocations for the symbol,
  // which then stays 0.
  bool resolved_to_zero = false;
  kov_section* plt_section = nullptr;  // the PLT, or the IPLT for an IPLT entry

  // Only what follows directly from the call is set here. The types, the addends and the dynamic
  // value stay 0 until prepare() fills them.
  relocation(const arm_reloc_call& call, elf32_arm_link_table* table_)
      : c(call), table(table_), t(&table_->root), in{call.input}, out{call.output}, own_type(0), type(0),
        howto(call.howto), offset(call.reloc->r_offset), place(output_address(call.section) + call.reloc->r_offset),
        hit(nullptr), value(call.value), symbol_type(call.symbol_type), dynamic_value(0),
        dynamic_type(0) {}

  // A reference to the caller's variable, which arm_choose_stub_type also receives by pointer. A
  // state change made by one step, such as a switch to ARM for a PLT entry, is therefore seen by
  // all later steps of the relocation.
  arm_branch_type& branch() const { return *c.branch_type; }
  bool thumb() const { return branch() == BRANCH_KIND_THUMB; }
  uint64_t thumb_bit() const { return thumb() ? 1 : 0; }
  bool uses_rel() const { return table->uses_rel; }
  bool pic() const { return elf_output_is_pic(c.info); }
  bool shared() const { return elf_output_is_shared(c.info); }
  // Clears the caller's flag. arm_relocate_section reports an unresolvable relocation and fails
  // the section if the flag is still set afterwards, so each path that satisfies the reference by
  // dynamic or PLT means has to call this.
  void resolved() const { *c.unresolved = false; }
  // Needs the section and offset that find_plt_entry() stores, so it may be used only after that
  // call has found an entry.
  uint64_t plt_address() const { return output_address(plt_section) + plt.offset; }
  uint32_t output_arch() const { return elf_attr_get_int(c.output, ELF_ATTR_PROC, ARM_TAG_CPU_ARCH); }
  // Local symbols are printed as "(local)" in the interworking warnings, without using the name in
  // the call.
  const char* symbol_label() const { return c.entry != nullptr ? c.symbol_name : "(local)"; }

  // Whether a field of `width` bytes at `at` lies inside the section's contents.
  bool fits(uint64_t at, uint64_t width) const {
    const kov_section* s = c.section;
    // A file that is not open for writing and has a raw size is measured by that raw size, the
    // extent of its contents before any resizing. In the other cases the current size counts.
    uint64_t limit = (c.input->direction & KOV_DIR_WRITE) == 0 && s->raw_size != 0 ? s->raw_size : s->size;
    // Written as a subtraction so that a huge offset cannot wrap around and pass. With a limit of
    // 0x100, a 4-byte field at 0xfe fails because only 2 bytes remain, and one at 0xfc just fits.
    return at <= limit && width <= limit - at;
  }

  // Uses the howto that prepare() settled, so a TARGET1 or relaxed TLS relocation is applied with
  // the layout of its real type.
  kov_reloc_status apply(uint64_t v, uint64_t a) const {
    return kov_link_apply_relocation(howto, c.input, c.section, c.contents, offset, v, a);
  }
  // Passes on the addend of the relocation record itself, not the in-place field that prepare()
  // decoded.
  kov_reloc_status apply_with_addend(uint64_t v) const { return apply(v, static_cast<uint64_t>(c.reloc->r_addend)); }

  kov_reloc_status run();
  void prepare();
  bool find_plt_entry();
  kov_reloc_status dynamic_word(bool* done);
  kov_reloc_status static_word();
  kov_reloc_status arm_branch();
  kov_reloc_status thumb_long_branch();
  kov_reloc_status thumb_jump19();
  kov_reloc_status thumb_short_branch();
  kov_reloc_status branch_future();
  kov_reloc_status small_field();
  kov_reloc_status movw_movt();
  kov_reloc_status group();
  kov_reloc_status alu_pcrel_byte();
  kov_reloc_status v4bx();
  kov_reloc_status got_offset_types();
  kov_reloc_status got_entry();
  kov_reloc_status tls_ldm();
  kov_reloc_status tls_got_entry();
  kov_reloc_status funcdesc_types();
  // The stub a branch needs and its address; false when one is needed and none was built (reported).
  bool stub_target(arm_stub_type kind, uint64_t* target, arm_stub_entry** found) const;
};

// ---------------------------------------------------------------------------------------------------------------
// Preliminaries

bool relocation::find_plt_entry() {
  // Without either section no symbol can have an entry, and plt keeps its defaults. Each early
  // return below also leaves plt.present false, which the encoders rely on.
  if (t->plt_section == nullptr && t->ifunc_plt_section == nullptr) return false;
  if (c.entry != nullptr) {
    // -1 is the mark for a global symbol that was given no entry.
    if (c.entry->root.plt == -1) return false;
    plt.in_iplt = c.entry->in_iplt;
    plt.recorded = &c.entry->root.plt;
    plt.usage = &c.entry->plt_usage;
  } else {
    // A local symbol has an entry only in the IPLT. Its record hangs off the input file's data and
    // may be missing at each level: no file data, no array, an index past the locals, no record
    // for this symbol, or a record without an offset.
    elf32_arm_file_data* d = elf32_arm_data(c.input);
    uint64_t index = reloc_symbol(c.reloc->r_info);
    if (d == nullptr || d->local_iplt == nullptr || index >= d->local_symbol_count || d->local_iplt[index] == nullptr ||
        d->local_iplt[index]->plt_use == -1)
      return false;
    plt.in_iplt = true;
    plt.recorded = &d->local_iplt[index]->plt_use;
    plt.usage = &d->local_iplt[index]->usage;
  }
  plt.present = true;
  // Bit 0 of the recorded offset is a flag, not part of the address: a recorded 0x31 means the
  // entry at 0x30, already written.
  plt.offset = static_cast<uint64_t>(*plt.recorded) & ~uint64_t{1};
  plt.got_offset = plt.usage->got_slot_offset;
  plt_section = plt.in_iplt ? t->ifunc_plt_section : t->plt_section;
  return plt_section != nullptr;
}

// The order matters: the real type is settled first, then its howto, then the addend is read
// through that howto's mask. The Thumb correction comes before dynamic_value, which takes in the
// Thumb bit.
void relocation::prepare() {
  own_type = reloc_type(c.reloc->r_info);
  type = own_type;
  // TARGET1 and TARGET2 have no fixed meaning of their own; the link's settings turn them into a
  // concrete type. arm_relocate_section does the same translation for its own checks but leaves
  // r_info alone, so it has to be done again here.
  if (type == TARGET1) type = table->target1_relative ? REL32 : ABS32;
  else if (type == TARGET2) type = static_cast<uint32_t>(table->target2_reloc_type);
  // Outside a shared object a TLS descriptor is relaxed: to local exec for a local symbol, to
  // initial exec for a global one. The condition must stay the same as the transition test in
  // arm_relocate_section, which rewrites the instructions to match. An undefined weak symbol keeps
  // its descriptor.
  if (!shared() && !undefined_weak(c.entry) && is_descriptor_type(type)) type = c.entry == nullptr ? TLS_LE32 : TLS_IE32;
  if (type != own_type) howto = elf32_arm_howto_for_type(type);

  // With REL relocations the addend lives in the field being relocated, otherwise in the record.
  // The size is checked again because the howto may just have changed to one with a wider field.
  if (uses_rel() && howto != nullptr && hit != nullptr && fits(offset, kov_get_reloc_size(howto))) {
    const unsigned size = kov_get_reloc_size(howto);
    uint64_t field = 0;
    if (size == 1) field = *hit;
    else if (size == 2) field = in.u16(hit);
    else if (size == 4) field = in.u32(hit);
    addend = field & howto->source_mask;
    // For a 24-bit mask with a right shift of 2, the field 0xfffffe sign-extends to -2 and becomes
    // -8 after the shift below, while the unsigned addend becomes 0x3fffff8.
    signed_addend = howto->source_mask != 0 ? sign_extend(addend, top_bit_of(howto->source_mask)) : 0;
    addend <<= howto->right_shift;
    signed_addend = static_cast<int64_t>(static_cast<uint64_t>(signed_addend) << howto->right_shift);
  } else {
    // Both readings are the same here; the difference between them matters only for in-place
    // fields.
    addend = static_cast<uint64_t>(c.reloc->r_addend);
    signed_addend = c.reloc->r_addend;
  }
  // An output that can run only Thumb code has no ARM state to switch to, so a branch target
  // marked as ARM is taken as Thumb. Otherwise the encoder would choose BLX or look for a stub
  // that changes state.
  if ((type == THM_CALL || type == THM_JUMP24) && branch() == BRANCH_KIND_ARM && arm_is_thumb_only(c.output))
    branch() = BRANCH_KIND_THUMB;
  // Captured before run() can redirect value to an IPLT entry.
  dynamic_value = value | thumb_bit();
  dynamic_type = symbol_type;
  resolved_to_zero = undefined_weak(c.entry) && (elf_entry_visibility(&c.entry->root) != elf::STV_DEFAULT ||
                                                 c.info->dynamic_undefined_weak == 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Words that may become dynamic relocations

bool is_dynamic_word_type(uint32_t type, const elf_link_table* t) {
  // The types that dynamic_word() looks at first. Being in this list does not mean a dynamic
  // relocation is made: dynamic_word() may hand the relocation back to the static encoders.
  switch (type) {
    case PC24:
    case ABS32:
    case REL32:
    case XPC25:
    case PLT32:
    case CALL:
    case JUMP24:
    case PREL31:
    case ABS32_NOI:
    case REL32_NOI: return true;
    // A 12-bit field is considered for a dynamic relocation on VxWorks alone; elsewhere it goes
    // straight to static_word().
    case ABS12: return t->target_os == ELF_OS_VXWORKS;
    default: return false;
  }
}

bool is_stub_section(const elf32_arm_link_table* table, const kov_section* s) {
  // The owner is tested for null first, because an ownerless section would otherwise match a link
  // that has no stub file.
  return s->owner != nullptr && s->owner == table->stub_file && std::strstr(s->name, ".__stub") != nullptr;
}

// The section's reloc_count serves as the number of fixup words written so far. With 3 words
// present the next goes to byte 12, and the section must be at least 16 bytes long to take it.
void append_rofixup(elf32_arm_link_table* table, const words& out, uint64_t address) {
  kov_section* s = table->rofixup_section;
  if (s == nullptr) {
    assertion(__LINE__);
    return;
  }
  const uint64_t at = uint64_t{s->reloc_count} * 4;
  // A fixup past the reserved words is not written outside the section: it is counted, and the final link fails
  // when it checks the section's words.
  if (s->contents == nullptr || at + 4 > s->size) {
    // The dropped word does not advance reloc_count, so the count keeps matching the words that
    // were really stored.
    table->rofixups_dropped += 1;
    return;
  }
  out.put32(s->contents + at, address);
  s->reloc_count += 1;
}

// Either completes the relocation, or sets *done to false and leaves it untouched for the static
// encoders. Cases it completes are a reference through a PLT entry, a dynamic relocation, an FDPIC
// fixup, and the errors on the way to them.
kov_reloc_status relocation::dynamic_word(bool* done) {
  *done = true;
  const elf32_arm_link_entry* e = c.entry;
  // A branch to a PLT entry goes there.
  if (plt.present && (type == PC24 || type == XPC25 || type == PREL31 || type == ABS12)) {
    // An ordinary PLT entry is expected only for a global symbol that does not bind locally. The
    // branch goes to the entry even when this check reports.
    if (!plt.in_iplt && (e == nullptr || elf_symbol_binds_locally(const_cast<elf_link_entry*>(&e->root), c.info, true)))
      assertion(__LINE__);
    value = plt_address();
    resolved();
    return apply_with_addend(value);
  }
  // Place-relative words are singled out because their value does not depend on the load address
  // when the symbol moves together with the section.
  const bool rel32 = type == REL32 || type == REL32_NOI;
  kov_section* out_section = c.section->output_section;
  // The value must be finished at load time when the output may be moved and the section is
  // loaded. Exceptions are a place-relative word whose symbol binds locally, code in the linker's
  // own stub sections, an undefined weak symbol that stays 0, and the branch types with PREL31,
  // which reach other modules through PLT entries or stubs.
  const bool copied =
      (pic() || t->relocatable_executable || table->fdpic != 0) && (c.section->flags & KOV_SEC_ALLOC) != 0 &&
      !(t->target_os == ELF_OS_VXWORKS && out_section != nullptr && std::strcmp(out_section->name, ".tls_vars") == 0) &&
      !(rel32 && elf_symbol_binds_locally(e != nullptr ? const_cast<elf_link_entry*>(&e->root) : nullptr, c.info, true)) &&
      !is_stub_section(table, c.section) &&
      (e == nullptr || (elf_entry_visibility(&e->root) == elf::STV_DEFAULT && !resolved_to_zero) || !undefined_weak(e)) &&
      type != PC24 && type != PLT32 && type != CALL && type != JUMP24 && type != PREL31;
  if (!copied) {
    *done = false;
    // The status has no meaning here; run() ignores it when *done is false.
    return RELOC_STATUS_OK;
  }
  // The distance to a symbol that no object of this link defines is not known now, so the input
  // has to be compiled as position-independent code.
  if (rel32 && e != nullptr && !e->root.defined_by_object) {
    kov_report_error("%pB: relocation %s against external or undefined symbol `%s' can not be used when making a %s; "
                     "recompile with -fPIC",
                     c.input, name_of(howto), c.symbol_name, shared() ? "shared object" : "PIE executable");
    return RELOC_STATUS_NOT_SUPPORTED;
  }
  // From here on the loader or a fixup finishes the reference, so it must not be reported as
  // unresolvable.
  resolved();
  kov_section* sreloc = nullptr;
  if (t->dynamic_sections_made) {
    // Stays null when the link makes no dynamic sections. No record is then added, but the value
    // may still be written into the word below.
    sreloc = elf_find_dynamic_reloc_section(c.input, c.section, !uses_rel());
    if (sreloc == nullptr) return RELOC_STATUS_NOT_SUPPORTED;
  }
  elf_reloc_record outrel{};
  bool skip = false, relocate = false, fixup = false;
  // Two results are not offsets. For -1 the place is gone from the output and nothing is applied;
  // for -2 no dynamic relocation is wanted but the value is still written into the contents.
  uint64_t out_offset = elf_output_offset_in_section(c.output, c.info, c.section, offset);
  if (out_offset == static_cast<uint64_t>(-1)) {
    skip = true;
  } else if (out_offset == static_cast<uint64_t>(-2)) {
    skip = relocate = true;
  } else {
    outrel.r_offset = out_offset + output_address(c.section);
  }
  outrel.r_addend = static_cast<int64_t>(addend);
  if (skip) {
    // The record is emptied, not left out: it is still added below, as type 0 (R_ARM_NONE) with
    // offset 0.
    outrel = elf_reloc_record{};
  } else if (e != nullptr && e->root.dynamic_index != -1 &&
             (!pic() || (shared() && !elf_symbolic_binding_applies(&e->root, c.info)) || !e->root.defined_by_object)) {
    // The loader looks the symbol up by name, because another module may supply it. No address is
    // written into the word on this path, so an in-place addend stays there for the loader.
    outrel.r_info = make_info(static_cast<uint64_t>(e->root.dynamic_index), type);
  } else {
    // The remaining references are to addresses inside this output, so a relocation without a
    // symbol is enough. Only a plain absolute word can be expressed that way, except for the
    // fixups of a fixed FDPIC program.
    if (type != ABS32 && type != ABS32_NOI && !(table->fdpic != 0 && !pic())) assertion(__LINE__);
    // An indirect function needs its resolver run at load time, so dynamic_value, the function's
    // own address, goes along with IRELATIVE.
    if (dynamic_type == elf::STT_ZUL_IFUNC) outrel.r_info = IRELATIVE;
    else if (table->fdpic != 0 && !pic()) fixup = true;
    else outrel.r_info = RELATIVE;
    // A REL record has no addend field, so the address has to be written into the word itself.
    // With RELA it is added to the record's addend.
    if (uses_rel()) relocate = true;
    else outrel.r_addend += static_cast<int64_t>(dynamic_value);
  }
  if (fixup) append_rofixup(table, out, outrel.r_offset);
  else if (sreloc != nullptr && !elf32_arm_add_dynreloc(c.output, c.info, sreloc, &outrel)) return RELOC_STATUS_NOT_SUPPORTED;
  // Uses dynamic_value, not value, so that the word holds what the dynamic relocation needs: the
  // Thumb bit included, and not the address of an IPLT entry that serves calls alone.
  return relocate ? apply(dynamic_value, 0) : RELOC_STATUS_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Data words

kov_reloc_status relocation::static_word() {
  // Reached for words whose value is final at link time. These are stored directly, without the
  // general apply routine, so each case makes its own range check where the field is narrower than
  // a word.
  switch (type) {
    case ABS32: in.put32(hit, (value + addend) | thumb_bit()); return RELOC_STATUS_OK;
    case ABS32_NOI: in.put32(hit, value + addend); return RELOC_STATUS_OK;
    // The Thumb bit goes in before the place is subtracted. A Thumb function at 0x9000 referenced
    // from 0x8000 gives 0x1001, so adding the place back yields 0x9001, a callable Thumb address.
    // The _NOI forms leave the bit out.
    case REL32: in.put32(hit, ((value + addend) | thumb_bit()) - place); return RELOC_STATUS_OK;
    case REL32_NOI: in.put32(hit, value + addend - place); return RELOC_STATUS_OK;
    case PREL31: {
      uint64_t v = value + static_cast<uint64_t>(signed_addend) - place;
      // The value must survive the truncation to 31 bits: bits 30 and 31 alike.
      if (!undefined_weak(c.entry) && ((v >> 30) & 1) != ((v >> 31) & 1)) return RELOC_STATUS_OVERFLOW;
      // Bit 31 of the word is not part of the field and is kept. A distance of 0x40000000 fails
      // the test above, since bit 30 is set and bit 31 is clear; -0x40000000 has both set and
      // passes.
      uint32_t old = in.u32(hit);
      in.put32(hit, (old & 0x80000000) | ((v | thumb_bit()) & 0x7fffffff));
      return RELOC_STATUS_OK;
    }
    case ABS12: {
      int64_t v = static_cast<int64_t>(value + addend);
      // The field is unsigned: 0 to 4095 fit, and a negative offset would need the instruction's
      // direction bit, which is not touched here.
      if (v < 0 || v > 0xfff) return RELOC_STATUS_OVERFLOW;
      in.put32(hit, (in.u32(hit) & 0xfffff000) | static_cast<uint64_t>(v));
      return RELOC_STATUS_OK;
    }
    case ABS16: {
      int64_t v = static_cast<int64_t>(value + addend);
      // Accepts what fits as either a signed or an unsigned halfword, so both -1 and 0xffff pass
      // and are stored as the same bits. ABS8 below follows the same rule with -0x80 to 0xff.
      if (v < -0x8000 || v > 0xffff) return RELOC_STATUS_OVERFLOW;
      in.put16(hit, static_cast<uint64_t>(v));
      return RELOC_STATUS_OK;
    }
    case ABS8: {
      int64_t v = static_cast<int64_t>(value + addend);
      if (v < -0x80 || v > 0xff) return RELOC_STATUS_OVERFLOW;
      *hit = static_cast<uint8_t>(v);
      return RELOC_STATUS_OK;
    }
    default: return RELOC_STATUS_NOT_SUPPORTED;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Branches

bool relocation::stub_target(arm_stub_type kind, uint64_t* target, arm_stub_entry** found) const {
  *found = arm_find_stub_entry(c.section, c.symbol_section, c.entry, c.reloc, table, kind);
  // A found entry is not enough: it also needs a section and a position of 0 or more, as a
  // negative position means it was never placed.
  if (*found == nullptr || (*found)->stub_section == nullptr || (*found)->stub_position < 0) {
    // The branch cannot reach its target, or cannot change state, by itself: encoding it as it stands would send
    // it elsewhere.
    *c.error_text = "no stub was built for a branch that needs one";
    return false;
  }
  *target = output_address((*found)->stub_section) + static_cast<uint64_t>((*found)->stub_position);
  return true;
}

// The no-op a call to nothing becomes: the architecture's NOP, or MOV r0, r0 before v6T2, with the condition kept.
uint32_t arm_nop_for(uint32_t arch, uint32_t old) {
  if (arch > 21) kov_assertion_failed(SOURCE, __LINE__);
  // For an old instruction 0x1b000010, an architecture in the list gives 0x1320f000 and one
  // outside it gives 0x11a00000. The condition in the top four bits survives in both.
  const bool has_nop = arch == 8 || arch == 9 || arch == 10 || arch == 14 || arch == 15;
  return (old & 0xf0000000) | (has_nop ? 0x0320f000 : 0x01a00000);
}

// Works in this order: glue for an old-style branch into Thumb code, the no-op for a target that
// does not exist, the choice between stub, PLT entry and direct target, the range check, and last
// the choice between BL and BLX. The instruction is not written when the range check fails.
kov_reloc_status relocation::arm_branch() {
  if (type == XPC25 && !thumb())
    kov_report_error("%pB: warning: %s BLX instruction targets %s function '%s'", c.input, "ARM", "ARM", symbol_label());
  if (type == PC24 && thumb()) {
    // An old-style ARM branch reaches Thumb code through interworking glue.
    kov_section* glue = table->glue_owner != nullptr ? kov_find_linker_made_section(table->glue_owner, ".glue_7") : nullptr;
    // The glue for this symbol is created or found here, and the branch is then pointed at it
    // instead of at the Thumb function.
    elf_link_entry* g = arm_create_thumb_glue(c.info, c.symbol_name, c.input, c.output, c.symbol_section, value, glue,
                                              c.error_text);
    if (g == nullptr) return RELOC_STATUS_DANGEROUS;
    kov_section* gs = g->base.u.defined.section;
    uint64_t glue_address = (gs != nullptr ? output_address(gs) : 0) + (g->base.u.defined.value & ~uint64_t{1});
    // S + A - P with the glue for S: the in-place addend carries the PC's bias of 8.
    uint64_t d = glue_address + static_cast<uint64_t>(signed_addend) - (output_address(c.section) + offset);
    // The condition and opcode byte is kept, and the word distance replaces the low 24 bits.
    in.put32(hit, (in.u32(hit) & 0xff000000) | ((d >> 2) & 0xffffff));
    return RELOC_STATUS_OK;
  }
  uint32_t insn = in.u32(hit);
  // A call to nothing (an undefined weak function that no PLT entry resolves, or an undefined local symbol) is a
  // no-op: it goes nowhere, so it needs no stub, and the sizing made none.
  const bool to_nothing = (undefined_weak(c.entry) && !plt.present) ||
                          (c.entry == nullptr && reloc_symbol(c.reloc->r_info) != 0 &&
                           (c.symbol_section == nullptr || kov_is_undefined_section(c.symbol_section)));
  if (to_nothing) {
    in.put32(hit, arm_nop_for(output_arch(), insn));
    return RELOC_STATUS_OK;
  }
  // PC24 and XPC25 never ask for a stub, so for them this stays NONE and the branch goes to the
  // value as it stands.
  arm_stub_type stub = ARM_STUB_NONE;
  if (type == CALL || type == JUMP24 || type == PLT32) {
    stub = arm_choose_stub_type(c.info, c.section, c.reloc, symbol_type, c.branch_type, c.entry, value,
                                c.symbol_section, c.input, c.symbol_name);
    // A PLT entry is used only when no stub is needed to get there. It is entered in ARM state, so
    // the branch kind is changed and a BLX to a Thumb function becomes a BL to the entry below.
    if (stub == ARM_STUB_NONE) {
      if (plt.present) {
        value = plt_address();
        resolved();
        branch() = BRANCH_KIND_ARM;
      }
    } else {
      arm_stub_entry* found = nullptr;
      // Replaces value by the stub's address. The stub leads on to the destination, so the PLT
      // address is not used as the target here.
      if (!stub_target(stub, &value, &found)) return RELOC_STATUS_DANGEROUS;
      if (plt.present) resolved();
    }
  }
  const uint64_t mask = howto->destination_mask;
  // The in-place addend already contains the bias for the program counter reading 8 bytes ahead,
  // so no further 8 is subtracted.
  const int64_t d = static_cast<int64_t>(value - place + static_cast<uint64_t>(signed_addend));
  const int64_t check = d >> howto->right_shift;
  // The field holds a signed word count. For a mask of 0xffffff and a shift of 2 the limits are
  // -0x800000 and 0x7fffff words, about 32 MB in each direction.
  if (check < -static_cast<int64_t>((mask + 1) / 2) || check > static_cast<int64_t>(mask / 2)) return RELOC_STATUS_OVERFLOW;
  insn = static_cast<uint32_t>((insn & ~mask) | (static_cast<uint64_t>(check) & mask));
  if (type == CALL) {
    // A BLX can land on a halfword, and bit 24 holds bit 1 of the distance, which the shift by 2
    // has lost: 0x102 gives 0x40 words and a set bit 24. When the branch goes through a stub, the
    // BL case below overwrites this bit again.
    if (thumb()) insn = (insn & ~(1u << 24)) | ((static_cast<uint32_t>(d) >> 1 & 1) << 24);
    if (thumb() && stub == ARM_STUB_NONE) {
      // BL 0xeb000000 to a Thumb function 0x100 bytes away (addend included) first becomes
      // 0xeb000040, then 0xea000040 with bit 24 cleared, and 0xfa000040 here, which is BLX.
      insn |= 1u << 28;  // BLX: condition field 0xF
    } else if (stub != ARM_STUB_NONE || branch() != BRANCH_KIND_UNKNOWN) {
      // The target or the stub is entered in ARM state, so a BLX from the compiler must be turned
      // back: 0xfa becomes 0xeb in the top byte.
      insn = (insn & ~(1u << 28)) | (1u << 24);  // BL, condition AL
    }
  }
  in.put32(hit, insn);
  return RELOC_STATUS_OK;
}

// The 25-bit offset of a Thumb-2 BL/BLX/B.W (S:I1:I2:imm10:imm11:0).
int64_t thumb_branch_offset(uint16_t upper, uint16_t lower) {
  // J1 and J2 hold the next two offset bits inverted and mixed with the sign, so that short
  // offsets keep the older encoding with both bits set. The pair 0xf7ff 0xfffe has S, J1 and J2
  // all 1, giving 0x1fffffc, which sign-extends to -4.
  const uint32_t s = (upper >> 10) & 1, j1 = (lower >> 13) & 1, j2 = (lower >> 11) & 1;
  const uint32_t i1 = ~(j1 ^ s) & 1, i2 = ~(j2 ^ s) & 1;
  const uint32_t v = s << 24 | i1 << 23 | i2 << 22 | (upper & 0x3ffu) << 12 | (lower & 0x7ffu) << 1;
  return sign_extend(v, 24);
}

void encode_thumb_branch(uint16_t* upper, uint16_t* lower, int64_t d) {
  // The inverse of thumb_branch_offset(). Bits 15, 14 and 12 of the lower halfword are kept, and
  // bit 12 tells BL from BLX, so the caller must have settled that bit before. Offset bits past
  // the field are dropped without notice; the caller checks the range.
  const uint32_t sign = d < 0 ? 1 : 0;
  const auto u = static_cast<uint64_t>(d);
  *upper = static_cast<uint16_t>((*upper & ~0x7ffu) | ((u >> 12) & 0x3ff) | sign << 10);
  *lower = static_cast<uint16_t>((*lower & ~0x2fffu) | ((~(u >> 23) & 1) ^ sign) << 13 |
                                 ((~(u >> 22) & 1) ^ sign) << 11 | ((u >> 1) & 0x7ff));
}

// The choice between BL and BLX lives in bit 12 of the lower halfword and is changed several times
// on the way: for the target's state, for the stub's, and for a PLT entry. It must be final before
// the distance is rounded and encoded.
kov_reloc_status relocation::thumb_long_branch() {
  uint16_t upper = in.u16(hit), lower = in.u16(hit + 2);
  const uint32_t arch = output_arch();
  if (arch > 21) assertion(__LINE__);
  // Tells whether the output's architecture has the longer branch range; without it the accepted
  // distance shrinks to a quarter.
  const bool thumb2_range = arch == 8 || arch >= 10;
  if (undefined_weak(c.entry) && !plt.present) {
    // A call to nothing: a 32-bit NOP, or before Thumb-2 a branch over the second halfword and a NOP.
    const bool thumb2 = arm_uses_thumb2(c.output);
    in.put16(hit, thumb2 ? 0xf3af : 0xe000);
    in.put16(hit + 2, thumb2 ? 0x8000 : 0xbf00);
    return RELOC_STATUS_OK;
  }
  // Replaces what prepare() read. The offset is scattered over two halfwords with inverted bits,
  // which a single mask and shift cannot decode.
  if (uses_rel()) signed_addend = thumb_branch_offset(upper, lower);
  if (type == THM_XPC22 && thumb())
    kov_report_error("%pB: warning: %s BLX instruction targets %s function '%s'", c.input, "Thumb", "Thumb",
                     symbol_label());
  arm_stub_type stub = ARM_STUB_NONE;
  if (type == THM_CALL || type == THM_JUMP24) {
    // Only a call can change state by itself: THM_JUMP24 has no BLX form, so it depends on a stub
    // or on the Thumb entry in front of a PLT entry.
    const bool blx_call = table->blx_allowed != 0 && type == THM_CALL;
    // A cleared bit 12 makes the instruction a BLX for an ARM target. The opposite case below sets
    // bit 12 for a BL to Thumb code; bit 11, set with it, is an offset bit that
    // encode_thumb_branch() writes anew.
    if (branch() == BRANCH_KIND_ARM && !plt.present && blx_call) lower &= ~(1u << 12);
    if (thumb() && blx_call) lower |= 0x1800;
    stub = arm_choose_stub_type(c.info, c.section, c.reloc, symbol_type, c.branch_type, c.entry, value,
                                c.symbol_section, c.input, c.symbol_name);
    if (stub != ARM_STUB_NONE) {
      arm_stub_entry* found = nullptr;
      if (!stub_target(stub, &value, &found)) return RELOC_STATUS_DANGEROUS;
      if (plt.present) resolved();
      // The stub's first instruction now decides, not the final target. A stub that starts in ARM
      // state is called with BLX even when it leads on to a Thumb function.
      if (blx_call && (!thumb() || !arm_stub_starts_in_thumb(found->kind))) lower &= ~(1u << 12);
    }
  }
  if (stub == ARM_STUB_NONE && plt.present) {
    // With BLX available, a call enters the ARM code of the entry directly. In other cases the
    // branch stays in Thumb state and goes to the small state switch 4 bytes before it: for an
    // entry at 0x8100 it targets 0x80fc. A Thumb-only output has Thumb entries and needs no such
    // step back.
    value = plt_address();
    const bool thumb_only = arm_is_thumb_only(c.output);
    if (table->blx_allowed != 0 && type == THM_CALL && !thumb_only) {
      lower &= ~(1u << 12);
      branch() = BRANCH_KIND_ARM;
    } else {
      if (!thumb_only) value -= 4;  // the Thumb entry stub in front of the ARM entry
      branch() = BRANCH_KIND_THUMB;
    }
    resolved();
  }
  int64_t d = static_cast<int64_t>(value + static_cast<uint64_t>(signed_addend) - place);
  const int64_t check = d >> 1;
  // The limits are counted in halfwords. A bit_size of 24 allows -0x800000 to 0x7fffff, about 16
  // MB each way; two bits less leave about 4 MB.
  const unsigned width = howto->bit_size - (thumb2_range ? 0 : 2);
  const bool overflow = check > (int64_t{1} << (width - 1)) - 1 || check < -(int64_t{1} << (width - 1));
  // A BLX computes its target from the program counter rounded down to a word. When the call sits
  // at an address that is 2 past a word boundary, the distance has to be rounded up to make up for
  // that: 0x102 becomes 0x104, while 0x100 stays.
  if ((lower & 0x5000) == 0x4000) d = (d + 2) & ~int64_t{3};  // BLX lands on a word
  encode_thumb_branch(&upper, &lower, d);
  in.put16(hit, upper);
  in.put16(hit + 2, lower);
  // The halfwords are written even when the distance is too large, and the overflow is then left
  // to the caller to report.
  return overflow ? RELOC_STATUS_OVERFLOW : RELOC_STATUS_OK;
}

kov_reloc_status relocation::thumb_jump19() {
  if (undefined_weak(c.entry) && !plt.present) {
    // A conditional branch to nothing falls through: NOP.W (B<cond>.W exists only with Thumb-2). It needs no stub,
    // and the sizing made none for a target that is not there.
    in.put16(hit, 0xf3af);
    in.put16(hit + 2, 0x8000);
    return RELOC_STATUS_OK;
  }
  uint16_t upper = in.u16(hit), lower = in.u16(hit + 2);
  if (uses_rel()) {
    // Unlike the long branch, this encoding stores J1 and J2 as plain offset bits, J2 as bit 19
    // and J1 as bit 18, without inversion. thumb_branch_offset() therefore cannot be used for it.
    const uint32_t v = ((upper >> 10) & 1u) << 20 | ((lower >> 11) & 1u) << 19 | ((lower >> 13) & 1u) << 18 |
                       (upper & 0x3fu) << 12 | (lower & 0x7ffu) << 1;
    signed_addend = sign_extend(v, 20);
  }
  if (plt.present) {
    // A conditional branch cannot change state, so it goes to the Thumb switch 4 bytes in front of
    // the entry. This happens before the stub is chosen, so the choice is made with the real
    // destination.
    value = plt_address() - 4;
    resolved();
  }
  arm_stub_type stub = arm_choose_stub_type(c.info, c.section, c.reloc, symbol_type, c.branch_type, c.entry, value,
                                            c.symbol_section, c.input, c.symbol_name);
  if (stub != ARM_STUB_NONE) {
    arm_stub_entry* found = nullptr;
    if (!stub_target(stub, &value, &found)) return RELOC_STATUS_DANGEROUS;
  }
  const int64_t d = static_cast<int64_t>(value + static_cast<uint64_t>(signed_addend) - place);
  // The distance has 21 bits with its sign and is even: from -0x100000 to 0xffffe.
  const bool overflow = d > 0xffffe || d < -0x100000;
  const auto u = static_cast<uint64_t>(d);
  // The kept bits hold the opcode and the condition. A distance of 0x1234 puts 1 into the low six
  // bits here and 0x11a into the low eleven of the second halfword.
  upper = static_cast<uint16_t>((upper & 0xfbc0) | ((u >> 20) & 1) << 10 | ((u >> 12) & 0x3f));
  lower = static_cast<uint16_t>((lower & 0xd000) | ((u >> 18) & 1) << 13 | ((u >> 19) & 1) << 11 | ((u >> 1) & 0x7ff));
  in.put16(hit, upper);
  in.put16(hit + 2, lower);
  return overflow ? RELOC_STATUS_OVERFLOW : RELOC_STATUS_OK;
}

// B, B<cond> and CBZ/CBNZ: the field is written first, then the overflow is reported.
kov_reloc_status relocation::thumb_short_branch() {
  uint16_t old = in.u16(hit);
  if (type == THM_JUMP6 && uses_rel()) {
    // The six offset bits of CBZ are split: bit 9 of the instruction stands for 64 and bits 3 to 7
    // for 2 to 32. Field bits 0x208 thus read as 64 + 2 = 66. The field is never negative, so the
    // sign-extended addend from prepare() does not fit here.
    const uint64_t field = old & howto->source_mask;
    signed_addend = static_cast<int64_t>(((field & 0x200) >> 3) | ((field & 0xf8) >> 2));
  }
  // The shift counts the distance in halfwords, and the limits below are in the same unit. For a
  // bit_size of 8 they are -128 to 127.
  const int64_t v = static_cast<int64_t>(value + static_cast<uint64_t>(signed_addend) - place) >> 1;
  const int64_t max = (int64_t{1} << (howto->bit_size - 1)) - 1;
  const int64_t min = type == THM_JUMP6 ? 0 : -(int64_t{1} << (howto->bit_size - 1));  // CBZ goes forward only
  const auto u = static_cast<uint64_t>(v);
  uint64_t field = type == THM_JUMP6 ? ((u >> 5) & 1) << 9 | (u & 0x1f) << 3 : u & howto->destination_mask;
  in.put16(hit, (old & ~howto->destination_mask) | field);
  return v > max || v < min ? RELOC_STATUS_OVERFLOW : RELOC_STATUS_OK;
}

// The branch-future instructions' targets: the high part in the first halfword, no range check.
kov_reloc_status relocation::branch_future() {
  // run() checked the size given by the howto; both halfwords are read and written here, so four
  // bytes are asked for explicitly.
  if (!fits(offset, 4)) return RELOC_STATUS_OUT_OF_RANGE;
  uint16_t upper = in.u16(hit), lower = in.u16(hit + 2);
  // The three types differ in how many high offset bits the first halfword takes and where the
  // sign is: 5 bits and sign bit 16, 1 and 12, or 7 and 18. In each case the sign is the topmost
  // of those high bits.
  unsigned high_bits, sign_bit;
  switch (type) {
    case THM_BF16: high_bits = 5, sign_bit = 16; break;
    case THM_BF12: high_bits = 1, sign_bit = 12; break;
    default: high_bits = 7, sign_bit = 18; break;
  }
  const uint64_t high_mask = ((uint64_t{1} << high_bits) - 1) << 12;
  if (uses_rel()) {
    // Bits 1 to 10 of the second halfword are offset bits 2 to 11, and its bit 11 is offset bit 1.
    // Bit 0 is set to mark Thumb state and is dropped again when the result is encoded.
    const uint64_t a = ((uint64_t{lower} << 1) & 0xffc) | ((lower >> 10) & 2) | ((uint64_t{upper} << 12) & high_mask) | 1;
    signed_addend = sign_extend(a, sign_bit);
  }
  const auto d = value + static_cast<uint64_t>(signed_addend) - place;
  const uint64_t low_mask = (uint64_t{1} << high_bits) - 1;
  upper = static_cast<uint16_t>((upper & ~low_mask) | ((d >> 12) & low_mask));
  // Puts the bits back in the same places. For a distance of 0x1006 in a THM_BF16, the first
  // halfword gets 1, and the second gets 0x002 from the middle bits plus 0x800 for offset bit 1.
  lower = static_cast<uint16_t>((lower & 0xf001) | ((d >> 1) & 0x7fe) | ((d << 10) & 0x800));
  in.put16(hit, upper);
  in.put16(hit + 2, lower);
  return RELOC_STATUS_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Small fields, MOVW/MOVT, group relocations, BX

kov_reloc_status relocation::small_field() {
  // Thumb instructions that address data relative to the program counter round it down to a word,
  // so the distance is taken from the rounded place.
  const uint64_t pa = place & ~uint64_t{3};
  switch (type) {
    case THM_PC8: {
      uint16_t old = in.u16(hit);
      // The 8-bit field cannot hold a negative number, yet the bias of -4 has to be expressible.
      // The arithmetic wraps it: a field of 0xff gives 0x400, masked to 0, and then -4, while a
      // field of 1 gives 4.
      if (uses_rel()) signed_addend = static_cast<int64_t>((((old & 0xffu) << 2) + 4) & 0x3fc) - 4;
      uint64_t v = (value + static_cast<uint64_t>(signed_addend) - pa) >> 2;
      in.put16(hit, (old & 0xff00) | (v & 0xff));
      return RELOC_STATUS_OK;
    }
    case THM_PC12: {
      uint32_t insn = in.thumb32(hit);
      if (uses_rel()) {
        int64_t a = insn & 0xfff;
        // Bit 23 gives the direction of the load, so the 12-bit field is a magnitude and not a
        // signed number.
        signed_addend = (insn & (1u << 23)) != 0 ? a : -a;
      }
      int64_t v = static_cast<int64_t>(value + static_cast<uint64_t>(signed_addend) - pa);
      // Only forward distances up to 4095 are accepted, which is why bit 23 is set unconditionally
      // on the next step.
      if (v < 0 || v > 0xfff) return RELOC_STATUS_OVERFLOW;
      in.put_thumb32(hit, (insn & 0xff7ff000) | static_cast<uint32_t>(v) | 0x800000);
      return RELOC_STATUS_OK;
    }
    case THM_ALU_PREL_11_0: {
      uint32_t insn = in.thumb32(hit);
      if (uses_rel()) {
        // The 12-bit immediate is scattered: eight bits at the bottom, three at bits 12 to 14 and
        // the top one at bit 26. Nonzero bits 20 to 23 mean the instruction subtracts.
        int64_t a = (insn & 0xff) | ((insn >> 4) & 0x700) | ((insn >> 15) & 0x800);
        signed_addend = (insn & 0xf00000) != 0 ? -a : a;
      }
      int64_t r = static_cast<int64_t>(value + static_cast<uint64_t>(signed_addend) - pa);
      // The field holds a magnitude and the opcode the sign, so ADDW and SUBW are exchanged as
      // needed. A distance of -0x123 is stored as 0x23 at the bottom, 0x1000 for the bit above
      // them, and the SUBW bits 0xa00000.
      uint64_t v = static_cast<uint64_t>(r < 0 ? -r : r);
      if (v >= 0x1000) return RELOC_STATUS_OVERFLOW;
      v |= thumb_bit();
      insn = static_cast<uint32_t>((insn & 0xfb0f8f00) | (v & 0xff) | ((v & 0x700) << 4) | ((v & 0x800) << 15));
      if (r < 0) insn |= 0xa00000;  // SUBW
      in.put_thumb32(hit, insn);
      return RELOC_STATUS_OK;
    }
    case THM_ABS5: {
      uint16_t old = in.u16(hit);
      int64_t a = uses_rel() ? static_cast<int64_t>((old & 0x7e0) >> 6) : signed_addend;
      int64_t v = static_cast<int64_t>(value) + a;
      // The 5-bit field may be meant as signed or unsigned, so the union of both ranges is
      // accepted.
      if (v < -16 || v > 31) return RELOC_STATUS_OVERFLOW;
      in.put16(hit, (old & 0xf83f) | ((static_cast<uint64_t>(v) & 0x1f) << 6));
      return RELOC_STATUS_OK;
    }
    default: {  // THM_ALU_ABS_G0_NC .. G3_NC: one byte of the address each
      uint16_t old = in.u16(hit);
      int64_t a = uses_rel() ? (old & 0xff) : c.reloc->r_addend;
      uint64_t v = (value + static_cast<uint64_t>(a)) | thumb_bit();
      // The group number picks the byte, which relies on the four types being numbered in a row.
      // For an address of 0x12345678, G0 stores 0x78, G1 0x56, G2 0x34 and G3 0x12.
      unsigned shift = 8 * (type - THM_ALU_ABS_G0_NC);
      in.put16(hit, (old & 0xff00) | ((v >> shift) & 0xff));
      resolved();
      return RELOC_STATUS_OK;
    }
  }
}

// One routine serves both instruction sets: the 16-bit half is computed the same way, and only its
// scattering in the instruction differs. The _NC forms and MOVT ask for no range check, since the
// other half of the address is carried by the partner instruction.
kov_reloc_status relocation::movw_movt() {
  // These tests compare type numbers, so they hold only as long as the Thumb types of each family
  // stay numbered together.
  const bool thumb_insn = type >= THM_MOVW_ABS_NC && type <= THM_MOVT_PREL ? true
                          : type >= THM_MOVW_BREL_NC && type <= THM_MOVW_BREL;
  uint32_t insn = thumb_insn ? in.thumb32(hit) : in.u32(hit);
  if (uses_rel()) {
    uint32_t a = thumb_insn ? ((insn >> 4) & 0xf000) | ((insn >> 15) & 0x800) | ((insn >> 4) & 0x700) | (insn & 0xff)
                            : ((insn >> 4) & 0xf000) | (insn & 0xfff);
    // The in-place addend is a signed 16-bit number for MOVW and MOVT alike; it is not shifted up
    // for MOVT. An addend of 0x8000 means -32768 in both, so the two halves are computed from the
    // same sum.
    signed_addend = sign_extend(a, 15);
  }
  uint64_t v = value + static_cast<uint64_t>(signed_addend);
  const bool prel = type == MOVW_PREL_NC || type == MOVT_PREL || type == THM_MOVW_PREL_NC || type == THM_MOVT_PREL;
  if (prel) v -= place;
  // Only the checked form insists that the whole offset fits into one MOVW.
  if ((type == MOVW_BREL || type == THM_MOVW_BREL) && (v & 0xffffffff) > 0xffff) return RELOC_STATUS_OVERFLOW;
  v |= thumb_bit();
  const bool movt = type == MOVT_ABS || type == MOVT_PREL || type == MOVT_BREL || type == THM_MOVT_ABS ||
                    type == THM_MOVT_PREL || type == THM_MOVT_BREL;
  // For a sum of 0x12345678 MOVW gets 0x5678 and MOVT 0x1234. The Thumb bit set above can change
  // only the MOVW half.
  auto half = static_cast<uint32_t>(movt ? (v & 0xffffffff) >> 16 : v & 0xffff);
  if (thumb_insn) {
    // The half 0x1234 becomes 0x10000 for its top four bits, nothing for bit 11, 0x2000 for the
    // next three, and 0x34 at the bottom.
    insn = (insn & 0xfbf08f00) | ((half & 0xf000) << 4) | ((half & 0x800) << 15) | ((half & 0x700) << 4) | (half & 0xff);
    in.put_thumb32(hit, insn);
  } else {
    in.put32(hit, (insn & 0xfff0f000) | (half & 0xfff) | ((half & 0xf000) << 4));
  }
  return RELOC_STATUS_OK;
}

}  // namespace

// Splits a value into chunks that each fit an 8-bit rotated immediate: the encoded chunk of group k, and what is
// left after it. Group -1 leaves the whole value.
uint32_t arm_group_split(uint64_t value, int k, uint64_t* residual) {
  // Splitting 0x12345: group 0 takes 0x12000, encoded as 0xb48, and leaves 0x345; group 1 takes
  // 0x344, encoded as 0xfd1, and leaves 1. Each round works on what the round before left over.
  uint32_t encoded = 0;
  for (int round = 0; round <= k; ++round) {
    encoded = 0;
    // Once nothing is left, this and all further groups encode to 0, which is a valid immediate.
    if (value == 0) continue;
    // Looks for the highest bit pair that is not empty. The steps are of 2 because an immediate
    // can be rotated only by even amounts, and the search starts at bit 30, so the value must fit
    // in 32 bits; group() masks it.
    int p = 30;
    while (p > 0 && ((value >> p) & 3) == 0) p -= 2;
    const int shift = std::max(p - 6, 0);
    const uint64_t chunk = value & (uint64_t{0xff} << shift);
    value &= ~chunk;
    encoded = static_cast<uint32_t>(chunk >> shift);
    // A chunk below 256 was not shifted and must keep a rotation of 0: the formula would give 16
    // for it, which does not fit the 4-bit rotation field. For a shift of 10 it gives 11, a right
    // rotation by 22.
    if (chunk >= 256) encoded |= static_cast<uint32_t>((32 - shift) / 2) << 8;
  }
  *residual = value;
  return encoded;
}

namespace {

enum class group_kind { alu, ldr, ldrs, ldc };

// Describes a run of consecutive type numbers, so that group_of() can derive the group from the
// distance to the first.
struct group_row {
  uint32_t first;  // the _G0 type of the row's kind and base (the ALU rows start with _G0_NC)
  group_kind kind;
  // Chooses the base that is subtracted: the start of the symbol's output section when true, the
  // place of the relocation when false.
  bool sb;
};

// One row per kind of instruction and base; the types of a row follow their group numbers.
constexpr group_row group_rows[] = {
    {57, group_kind::alu, false},  // ALU_PC_G0_NC, G0, G1_NC, G1, G2
    {4, group_kind::ldr, false},   // LDR_PC_G0 (G1 and G2 are 62, 63)
    {64, group_kind::ldrs, false}, {67, group_kind::ldc, false}, {70, group_kind::alu, true},
    {75, group_kind::ldr, true},   {78, group_kind::ldrs, true},  {81, group_kind::ldc, true},
};

struct group_type {
  group_kind kind;
  bool sb;
  // -1 when the type belongs to no group relocation; group() then answers that it is not
  // supported.
  int group;
  bool checked;  // no _NC: the value must be used up
};

// The LDR_PC types are handled first because their numbers are not consecutive: 4, then 62 and 63.
// Their row is skipped in the loop for the same reason, as 5 and 6 would otherwise match it.
group_type group_of(uint32_t type) {
  if (type == LDR_PC_G0) return {group_kind::ldr, false, 0, true};
  if (type == 62 || type == 63) return {group_kind::ldr, false, static_cast<int>(type - 61), true};
  for (const group_row& r : group_rows) {
    // An ALU run has five members, since groups 0 and 1 come in an unchecked and a checked form.
    // Type 60 is the fourth of the run from 57, so it is group 1 and checked.
    if (r.kind == group_kind::alu && type >= r.first && type < r.first + 5) {
      // G0_NC, G0, G1_NC, G1, G2
      constexpr int groups[] = {0, 0, 1, 1, 2};
      constexpr bool checked[] = {false, true, false, true, true};
      return {r.kind, r.sb, groups[type - r.first], checked[type - r.first]};
    }
    if (r.kind != group_kind::alu && r.first != 4 && type >= r.first && type < r.first + 3)
      return {r.kind, r.sb, static_cast<int>(type - r.first), true};
  }
  return {group_kind::alu, false, -1, false};
}

// A sequence of instructions builds one distance piece by piece, and each instruction carries its
// own relocation. An ALU instruction takes the chunk of its group; a load takes what the groups
// before it left, and that rest must fit its offset field.
kov_reloc_status relocation::group() {
  const group_type g = group_of(type);
  if (g.group < 0) return RELOC_STATUS_NOT_SUPPORTED;
  uint32_t insn = in.u32(hit);
  const bool up = (insn & (1u << 23)) != 0;
  if (uses_rel()) {
    switch (g.kind) {
      case group_kind::alu: {
        // The immediate is 8 bits rotated right by twice the 4-bit field. A rotation of 0 is
        // treated separately because the left shift by 32 would be undefined.
        const uint32_t rotate = ((insn >> 8) & 0xf) * 2, imm = insn & 0xff;
        int64_t a = rotate == 0 ? imm : ((imm >> rotate) | (imm << (32 - rotate))) & 0xffffffff;
        const uint32_t opcode = (insn >> 21) & 0xf;
        // The instruction's direction is part of the addend, so it has to be a plain ADD or SUB; a
        // SUB makes the addend negative.
        if (opcode != 0x4 && opcode != 0x2) {
          kov_report_error("%pB(%pA+%#llx): only ADD or SUB instructions are allowed for ALU group relocations",
                           c.input, c.section, static_cast<unsigned long long>(offset));
          return RELOC_STATUS_OVERFLOW;
        }
        signed_addend = opcode == 0x2 ? -a : a;
        break;
      }
      case group_kind::ldr: signed_addend = up ? (insn & 0xfff) : -static_cast<int64_t>(insn & 0xfff); break;
      case group_kind::ldrs: {
        // This kind of load keeps its 8-bit offset in two separate nibbles, and bit 23 gives the
        // sign.
        int64_t a = ((insn >> 4) & 0xf0) | (insn & 0xf);
        signed_addend = up ? a : -a;
        break;
      }
      case group_kind::ldc: {
        // The offset is stored in words, so the byte addend is four times the field.
        int64_t a = (insn & 0xff) << 2;
        signed_addend = up ? a : -a;
        break;
      }
    }
  }
  // A symbol without a placed section gives a base of 0 for the section-relative types.
  const uint64_t base = g.sb ? (c.symbol_section != nullptr && c.symbol_section->output_section != nullptr
                                    ? c.symbol_section->output_section->vma
                                    : 0)
                             : place;
  int64_t v = static_cast<int64_t>(value - base + static_cast<uint64_t>(signed_addend));
  if (g.kind == group_kind::alu) v = static_cast<int64_t>(static_cast<uint64_t>(v) | thumb_bit());
  // The magnitude alone is split; the sign is put into the ADD or SUB opcode or into bit 23.
  // Limiting it to 32 bits is what arm_group_split() needs.
  const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v) & 0xffffffff;
  auto overflow = [&] {
    kov_report_error("%pB(%pA+%#llx): overflow whilst splitting %#llx for group relocation %s", c.input, c.section,
                     static_cast<unsigned long long>(offset), static_cast<unsigned long long>(magnitude), name_of(howto));
    return RELOC_STATUS_OVERFLOW;
  };
  uint64_t residual = 0;
  const uint32_t u = v >= 0 ? 1u << 23 : 0;
  switch (g.kind) {
    case group_kind::alu: {
      uint32_t chunk = arm_group_split(magnitude, g.group, &residual);
      // Only the forms without _NC must have used up the whole value; an unchecked one leaves the
      // rest to the following instructions.
      if (g.checked && residual != 0) return overflow();
      in.put32(hit, (insn & 0xff1ff000) | chunk | (v >= 0 ? 0x800000 : 0x400000));
      return RELOC_STATUS_OK;
    }
    case group_kind::ldr:
      // The load takes the rest after its preceding groups. With a distance of 0x12345 an ADD of
      // group 0 covers 0x12000, and an LDR of group 1 stores the remaining 0x345. For group 0 the
      // split does nothing and the whole distance must fit.
      arm_group_split(magnitude, g.group - 1, &residual);
      if (residual >= 0x1000) return overflow();
      in.put32(hit, (insn & 0xff7ff000) | u | static_cast<uint32_t>(residual));
      return RELOC_STATUS_OK;
    case group_kind::ldrs:
      arm_group_split(magnitude, g.group - 1, &residual);
      if (residual > 0xff) return overflow();
      in.put32(hit, (insn & 0xff7ff0f0) | u | static_cast<uint32_t>((residual & 0xf0) << 4 | (residual & 0xf)));
      return RELOC_STATUS_OK;
    case group_kind::ldc:
      arm_group_split(magnitude, g.group - 1, &residual);
      // The field counts words in 8 bits, so the rest must be a multiple of 4 and at most 0x3fc.
      if ((residual & 3) != 0 || residual > 0x3ff) return overflow();
      in.put32(hit, (insn & 0xff7fff00) | u | static_cast<uint32_t>(residual >> 2));
      return RELOC_STATUS_OK;
  }
  return RELOC_STATUS_NOT_SUPPORTED;
}

// ALU_PCREL_7_0, _15_8 and _23_15: one byte of the distance (bits 0-7, 8-15 or 16-23) as the rotated immediate of
// the instruction, rotated back into place.
kov_reloc_status relocation::alu_pcrel_byte() {
  uint32_t insn = in.u32(hit);
  const unsigned position = howto->bit_position;
  // Undoes the shift of the selected byte: for position 8 the field is 12, a right rotation by 24,
  // which puts the byte back at bits 8 to 15. For position 0 the mask turns 16 into 0.
  const uint32_t rotate_field = ((32 - position) / 2) & 0xf;
  if (uses_rel()) {
    const uint32_t rotate = ((insn >> 8) & 0xf) * 2, imm = insn & 0xff;
    signed_addend = rotate == 0 ? imm : ((imm >> rotate) | (imm << (32 - rotate))) & 0xffffffff;
  }
  const uint64_t r = value + static_cast<uint64_t>(signed_addend) - place;
  in.put32(hit, (insn & ~0xfffu) | rotate_field << 8 | ((r >> position) & 0xff));
  return RELOC_STATUS_OK;
}

// Replaces BX for processors without it, depending on the mode. Mode 0 leaves the instruction
// alone, mode 2 branches to a veneer for the register, and the remaining case uses a plain move to
// the program counter. The condition is kept in each.
kov_reloc_status relocation::v4bx() {
  if (table->v4bx_mode == 0) return RELOC_STATUS_OK;
  uint32_t insn = in.u32(hit);
  if ((insn & 0x0ffffff0) != 0x012fff10) assertion(__LINE__);
  const unsigned reg = insn & 0xf;
  // BX pc gets no veneer even in mode 2 and falls to the move below.
  if (table->v4bx_mode == 2 && reg != 15) {
    uint64_t veneer = 0;
    if (!arm_bx_veneer_address(c.info, reg, &veneer)) return RELOC_STATUS_NOT_SUPPORTED;
    // The branch field counts words from 8 bytes past the place: a veneer at 0x9000 reached from
    // 0x8000 gives 0xff8 bytes and a field of 0x3fe.
    in.put32(hit, (insn & 0xf0000000) | 0x0a000000 | (((veneer - (place + 8)) >> 2) & 0xffffff));
  } else {
    in.put32(hit, (insn & 0xf000000f) | 0x01a0f000);  // MOV pc, Rm
  }
  return RELOC_STATUS_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// GOT, TLS and function descriptors

uint64_t dtpoff_base(const elf_link_table* t) { return t->tls_section != nullptr ? t->tls_section->vma : 0; }

// The offset from the thread pointer: an 8-byte control block, then the TLS block at its alignment.
uint64_t tpoff(const elf_link_table* t, uint64_t address) {
  const kov_section* tls = t->tls_section;
  if (tls == nullptr) return 0;
  const uint64_t align = uint64_t{1} << std::min<uint32_t>(tls->alignment_power, 63);
  // The 8-byte block is rounded up to the segment's alignment. With an alignment of 8 the first
  // variable is at offset 8, with 16 it is at 16.
  return address + ((8 + align - 1) & ~(align - 1)) - tls->vma;
}

// A GOT word of the output, inside its section.
bool got_word_fits(const kov_section* got, uint64_t at) {
  // Compares by subtraction after checking that the offset is inside, so a large offset cannot
  // wrap around and pass. Null sections and sections without contents fail as well, so callers may
  // write right after a true result.
  return got != nullptr && got->contents != nullptr && at <= got->size && 4 <= got->size - at;
}

// Both types need only the position of the GOT, not an entry in it. GOTOFF32 gives the symbol's
// distance from it, and GOTPC ignores the symbol, which is why that reference counts as resolved.
kov_reloc_status relocation::got_offset_types() {
  kov_section* got = t->got_section;
  if (got == nullptr) {
    assertion(__LINE__);
    return RELOC_STATUS_NOT_SUPPORTED;
  }
  if (type == GOTOFF32) return apply_with_addend((value | thumb_bit()) - output_section_vma(got));
  resolved();  // GOTPC
  return apply_with_addend(output_section_vma(got));
}

// The dynamic relocation of a GOT word, in the GOT's relocation section.
bool add_got_reloc(relocation& r, uint64_t at, uint64_t info, int64_t addend) {
  // The offset is taken relative to the GOT section itself, so this must not be used for words of
  // the IPLT's or PLT's GOT. It returns false when the record cannot be added, and the callers
  // then fail the relocation.
  elf_reloc_record rec{};
  rec.r_offset = output_address(r.t->got_section) + at;
  rec.r_info = info;
  rec.r_addend = addend;
  return elf32_arm_add_dynreloc(r.c.output, r.c.info, r.t->got_reloc_section, &rec);
}

// Bit 0 of a symbol's recorded GOT offset says that its entry is filled. The first relocation
// against the symbol fills the word and adds its dynamic relocation; later ones only compute the
// offset, so that no relocation is added twice.
kov_reloc_status relocation::got_entry() {
  kov_section* got = t->got_section;
  if (got == nullptr) return RELOC_STATUS_NOT_SUPPORTED;
  uint64_t at = 0;
  const elf32_arm_link_entry* e = c.entry;
  elf_link_entry* h = e != nullptr ? const_cast<elf_link_entry*>(&e->root) : nullptr;
  const bool ifunc_here = dynamic_type == elf::STT_ZUL_IFUNC && plt.present &&
                          (e == nullptr || elf_symbol_binds_locally(h, c.info, false));
  if (ifunc_here) {
    // An indirect function of the output is reached through its IPLT slot, which its PLT entry fills.
    got = t->ifunc_got_plt_section;
    if (got == nullptr || plt.got_offset < 0) return RELOC_STATUS_NOT_SUPPORTED;
    // The slot was written together with the PLT entry, which run() takes care of before coming
    // here, so nothing is filled on this path.
    at = static_cast<uint64_t>(plt.got_offset);
  } else {
    int64_t* recorded;
    if (e != nullptr) {
      recorded = &const_cast<elf32_arm_link_entry*>(e)->root.got;
    } else {
      elf32_arm_file_data* d = elf32_arm_data(c.input);
      const uint64_t index = reloc_symbol(c.reloc->r_info);
      if (d == nullptr || d->elf.local_got == nullptr || index >= d->local_symbol_count) {
        assertion(__LINE__);
        return RELOC_STATUS_NOT_SUPPORTED;
      }
      recorded = &static_cast<int64_t*>(d->elf.local_got)[index];
    }
    if (*recorded < 0) {
      // The scan and the sizing gave the symbol no entry.
      assertion(__LINE__);
      return RELOC_STATUS_NOT_SUPPORTED;
    }
    at = static_cast<uint64_t>(*recorded) & ~uint64_t{1};
    if (!got_word_fits(got, at)) return RELOC_STATUS_OUT_OF_RANGE;
    if ((*recorded & 1) != 0) {
      // The entry is done, but the unresolved flag belongs to this one relocation and still has to
      // be cleared for a symbol that the loader supplies.
      if (e != nullptr && t->dynamic_sections_made && !elf_symbol_binds_locally(h, c.info, false)) resolved();
    } else if (e != nullptr && (e->root.dynamic_index != -1 || table->fdpic != 0) &&
               !elf_symbol_binds_locally(h, c.info, false)) {
      // Another module may supply the symbol, so the loader stores its address. The GOT word
      // itself is not written here.
      if (t->dynamic_sections_made) {
        if (!add_got_reloc(*this, at, make_info(static_cast<uint64_t>(std::max(e->root.dynamic_index, 0)), GLOB_DAT), 0))
          return RELOC_STATUS_NOT_SUPPORTED;
        resolved();
      }
      *recorded |= 1;
    } else {
      // The entry is the symbol's address, filled in here, by a relative relocation, or by an FDPIC fixup.
      uint64_t rinfo = 0;
      bool fixup = false;
      // An indirect function takes precedence over the plain relative case, since its address is
      // known only after its resolver has run. A value of 0 for rinfo means that no dynamic
      // relocation is needed.
      if (dynamic_type == elf::STT_ZUL_IFUNC) rinfo = IRELATIVE;
      else if (pic() && !(e != nullptr && resolved_to_zero)) rinfo = RELATIVE;
      else if (table->fdpic != 0) fixup = true;
      int64_t a = static_cast<int64_t>(dynamic_value) + (e != nullptr ? 0 : static_cast<int64_t>(addend));
      // The word must hold the address itself when there is no dynamic relocation to supply it,
      // and also with REL, whose records have no addend field. With RELA the address travels in
      // the addend.
      if (uses_rel() || rinfo == 0) {
        if (e == nullptr || dynamic_value != 0) out.put32(got->contents + at, dynamic_value);
        if (e != nullptr) a = 0;
      }
      if (fixup) append_rofixup(table, out, output_address(got) + at);
      else if (rinfo != 0 && !add_got_reloc(*this, at, rinfo, a)) return RELOC_STATUS_NOT_SUPPORTED;
      *recorded |= 1;
    }
  }
  // GOT32 wants the entry's offset from the start of the GOT's output section; GOT_PREL adds that
  // start to obtain an address.
  uint64_t v = got->output_offset + at;
  if (type == GOT_PREL) v += output_section_vma(got);
  return apply_with_addend(v);
}

// All local-dynamic accesses of the link share one pair of GOT words, recorded in the link table
// and not with a symbol. Bit 0 of its offset again marks it as filled, so only the first access
// writes it.
kov_reloc_status relocation::tls_ldm() {
  kov_section* got = t->got_section;
  const uint64_t at = table->tls_ldm_got_offset & ~uint64_t{1};
  // Both words of the pair must fit, although only the first, the module number, is written here.
  if (got == nullptr || table->tls_ldm_got_offset == static_cast<uint64_t>(-1) || !got_word_fits(got, at) ||
      !got_word_fits(got, at + 4)) {
    // The link sized no module entry for the local-dynamic accesses.
    kov_report_error("%pB(%pA+%#llx): %s relocation without a GOT entry for the module", c.input, c.section,
                     static_cast<unsigned long long>(offset), name_of(howto));
    return RELOC_STATUS_NOT_SUPPORTED;
  }
  if ((table->tls_ldm_got_offset & 1) == 0) {
    // The number of a shared object's module is known only to the loader, so a dynamic relocation
    // asks for it. An executable is module 1 by convention, and the number can be stored directly.
    if (shared()) {
      if (t->got_reloc_section == nullptr) {
        kov_report_error("%pB(%pA+%#llx): %s relocation without a GOT relocation section", c.input, c.section,
                         static_cast<unsigned long long>(offset), name_of(howto));
        return RELOC_STATUS_NOT_SUPPORTED;
      }
      if (uses_rel()) out.put32(got->contents + at, 0);
      if (!add_got_reloc(*this, at, TLS_DTPMOD32, 0)) return RELOC_STATUS_NOT_SUPPORTED;
    } else {
      out.put32(got->contents + at, 1);  // the main program's module
    }
    table->tls_ldm_got_offset |= 1;
  }
  // FDPIC code reaches the GOT through a register, so the field takes the offset within the GOT
  // instead of a place-relative distance.
  if (type == TLS_LDM32_FDPIC) {
    out.put32(hit, got->output_offset + at);
    return RELOC_STATUS_OK;
  }
  return apply_with_addend(output_address(got) + at - place);
}

// Goes through four steps: find the symbol's recorded offsets and kinds of entry, fill all its
// entries at the first use, pick the entry this relocation means, and encode the distance to it.
// The GOT block holds the general-dynamic pair first and the initial-exec word after it; a
// descriptor lives in the PLT's GOT instead.
kov_reloc_status relocation::tls_got_entry() {
  kov_section* got = t->got_section;
  if (got == nullptr) {
    assertion(__LINE__);
    return RELOC_STATUS_NOT_SUPPORTED;
  }
  const elf32_arm_link_entry* e = c.entry;
  elf_link_entry* h = e != nullptr ? const_cast<elf_link_entry*>(&e->root) : nullptr;
  int64_t index = 0;
  int64_t* recorded;
  uint64_t* descriptor_offset;  // bit 0: the descriptor was filled (a descriptor-only entry has no GOT offset)
  uint8_t kind;
  if (e != nullptr) {
    const bool dyn = t->dynamic_sections_made;
    if ((dyn && (pic() || e->root.dynamic_index != -1 || e->root.forced_local) &&
         !elf_symbol_binds_locally(h, c.info, false)) ||
        (dyn && !pic() && e->root.dynamic_index != -1 && !e->root.forced_local)) {
      // A nonzero index means that the loader has to look up the symbol. It stays 0 when the link
      // itself knows the symbol's place in the TLS block, and the filling below depends on that
      // difference.
      index = std::max(e->root.dynamic_index, 0);
      resolved();
    }
    recorded = &h->got;
    descriptor_offset = &const_cast<elf32_arm_link_entry*>(e)->tlsdesc_got_offset;
    kind = e->got_kind;
  } else {
    elf32_arm_file_data* d = elf32_arm_data(c.input);
    const uint64_t i = reloc_symbol(c.reloc->r_info);
    const uint64_t count = d != nullptr ? d->local_symbol_count : 0;
    if (d == nullptr || d->elf.local_got == nullptr || i >= count) {
      kov_report_error("%pB: expected symbol index in range 0..%lu but found local symbol with index %lu", c.input,
                       static_cast<unsigned long>(count != 0 ? count - 1 : 0), static_cast<unsigned long>(i));
      return ARM_RELOC_BAD_LOCAL_INDEX;
    }
    // The three arrays of a local symbol run in parallel and are indexed by symbol number, so the
    // one range check above covers them together.
    recorded = &static_cast<int64_t*>(d->elf.local_got)[i];
    descriptor_offset = &d->local_tlsdesc_got[i];
    kind = d->local_tls_kinds[i];
  }
  // -1 means no descriptor and must be kept as it is; clearing bit 0 would turn it into -2, which
  // no longer compares equal to the mark.
  const uint64_t descriptor = *descriptor_offset == static_cast<uint64_t>(-1) ? *descriptor_offset
                                                                                : *descriptor_offset & ~uint64_t{1};
  // After relaxation the instructions load a thread-pointer offset, so just the initial-exec word
  // is of interest, whatever kinds were recorded.
  if (own_type != type) kind = ARM_GOT_TLS_IE;  // a relaxed descriptor sequence
  if (kind == ARM_GOT_UNKNOWN) assertion(__LINE__);
  // -1 is never accepted. Any other negative offset is allowed only for a symbol with a
  // descriptor, which may have no block in the GOT proper.
  if (*recorded == -1 || (*recorded < 0 && (kind & ARM_GOT_TLS_GDESC) == 0)) {
    assertion(__LINE__);
    return RELOC_STATUS_NOT_SUPPORTED;
  }
  const uint64_t base_offset = *recorded >= 0 ? static_cast<uint64_t>(*recorded) & ~uint64_t{1} : 0;
  // The loader has work to do in a shared object or when it must look up the symbol, but not for
  // an undefined weak symbol that stays 0.
  const bool need_relocs =
      (shared() || index != 0) &&
      (e == nullptr || (elf_entry_visibility(h) == elf::STV_DEFAULT && !resolved_to_zero) || !undefined_weak(e));
  // The filled mark sits in bit 0 of the GOT offset, or in that of the descriptor offset when the
  // symbol has no GOT offset. The same choice is made again where the mark is set.
  const bool filled = *recorded >= 0 ? (*recorded & 1) != 0
                                     : *descriptor_offset != static_cast<uint64_t>(-1) && (*descriptor_offset & 1) != 0;
  if (filled) {
    // Filled by an earlier relocation.
  } else {
    if (need_relocs && t->got_reloc_section == nullptr) assertion(__LINE__);
    uint64_t cur = base_offset;
    if ((kind & ARM_GOT_TLS_GDESC) != 0) {
      kov_section* gotplt = t->got_plt_section;
      // Descriptors follow the jump slots in this section, so the size of the jump table is added
      // to the recorded offset.
      const uint64_t at = table->gotplt_jump_table_size + descriptor;
      if (gotplt == nullptr || gotplt->contents == nullptr || descriptor == static_cast<uint64_t>(-1) ||
          at + 8 > gotplt->size) {
        assertion(__LINE__);
        return RELOC_STATUS_NOT_SUPPORTED;
      }
      kov_section* relocs = t->plt_reloc_section;
      const uint64_t slot_size = uses_rel() ? 8 : 12;
      // The descriptors' relocations share the PLT's relocation section and are placed by a
      // running slot number. With 8-byte REL records and slot 2 next, the section must be at least
      // 24 bytes long.
      if (relocs != nullptr && relocs->contents != nullptr && (table->tls_desc_next_slot + 1) * slot_size <= relocs->size) {
        elf_reloc_record rec{};
        rec.r_offset = output_address(gotplt) + at;
        rec.r_info = make_info(static_cast<uint64_t>(index), TLS_DESC);
        uint8_t* slot = relocs->contents + table->tls_desc_next_slot * slot_size;
        if (uses_rel()) elf32_encode_rel(c.output, &rec, slot);
        else elf32_encode_rela(c.output, &rec, slot);
        // Advanced only after a record was written, so the slots stay without gaps.
        table->tls_desc_next_slot += 1;
      } else {
        assertion(__LINE__);
      }
      uint64_t first = e == nullptr ? value - dtpoff_base(t)
                       : (c.info->flags & elf::DF_BIND_NOW) != 0 ? 0
                                                                 : 0x80000000 | static_cast<uint64_t>(index);
      out.put32(gotplt->contents + at, first);
      out.put32(gotplt->contents + at + 4, 0);
    }
    if ((kind & ARM_GOT_TLS_GD) != 0) {
      if (!got_word_fits(got, cur) || !got_word_fits(got, cur + 4)) return RELOC_STATUS_OUT_OF_RANGE;
      if (need_relocs) {
        if (uses_rel()) out.put32(got->contents + cur, 0);
        if (!add_got_reloc(*this, cur, make_info(static_cast<uint64_t>(index), TLS_DTPMOD32), 0))
          return RELOC_STATUS_NOT_SUPPORTED;
        // With a symbol the link knows, only the module number is left to the loader and the
        // offset is final. Otherwise the loader fills both words.
        if (index == 0) {
          out.put32(got->contents + cur + 4, value - dtpoff_base(t));
        } else {
          if (uses_rel()) out.put32(got->contents + cur + 4, 0);
          if (!add_got_reloc(*this, cur + 4, make_info(static_cast<uint64_t>(index), TLS_DTPOFF32), 0))
            return RELOC_STATUS_NOT_SUPPORTED;
        }
      } else {
        // Without dynamic relocations the output is the main program, so the module is 1 and the
        // offset is known.
        out.put32(got->contents + cur, 1);
        out.put32(got->contents + cur + 4, value - dtpoff_base(t));
      }
      // The initial-exec word follows the pair when a symbol has both.
      cur += 8;
    }
    if ((kind & ARM_GOT_TLS_IE) != 0) {
      if (!got_word_fits(got, cur)) return RELOC_STATUS_OUT_OF_RANGE;
      if (need_relocs) {
        // A local symbol gives the loader its offset within the TLS block to add to the module's
        // position. With REL that offset has to be stored in the word, with RELA it is in the
        // record.
        const int64_t a = index == 0 ? static_cast<int64_t>(value - dtpoff_base(t)) : 0;
        if (uses_rel()) out.put32(got->contents + cur, static_cast<uint64_t>(a));
        if (!add_got_reloc(*this, cur, make_info(static_cast<uint64_t>(index), TLS_TPOFF32), a))
          return RELOC_STATUS_NOT_SUPPORTED;
      } else {
        out.put32(got->contents + cur, tpoff(t, value));
      }
    }
    // Set only after all entries of the symbol were filled, because the one mark stands for all of
    // them.
    if (*recorded >= 0) *recorded |= 1;
    else if (*descriptor_offset != static_cast<uint64_t>(-1)) *descriptor_offset |= 1;
  }

  uint64_t entry_offset = base_offset;
  // For a symbol with both kinds and its block at 0x20, the general-dynamic relocations use 0x20
  // and an initial-exec one uses 0x28.
  if ((kind & ARM_GOT_TLS_GD) != 0 && type != TLS_GD32 && type != TLS_GD32_FDPIC) entry_offset += 8;
  else if ((kind & ARM_GOT_TLS_GDESC) != 0) entry_offset = descriptor;

  uint64_t v;
  // Tests the relocation's own type. A relaxed call has had its instruction rewritten by
  // arm_relax_tls_sequence and does not come back to the engine.
  if (own_type == TLS_CALL || own_type == THM_TLS_CALL) {
    // The call goes to the lazy TLS trampoline in the PLT, through a stub when it is out of reach.
    branch() = BRANCH_KIND_ARM;
    kov_section* plt = t->plt_section;
    if (plt == nullptr) return RELOC_STATUS_NOT_SUPPORTED;
    const uint64_t trampoline = output_address(plt) + table->tls_trampoline_offset;
    // The stub is chosen for the trampoline, not for the symbol: no entry is passed, the PLT is
    // the target's section, and the type is an ordinary function.
    arm_stub_type stub = arm_choose_stub_type(c.info, c.section, c.reloc, elf::STT_FUNC, c.branch_type, nullptr,
                                              trampoline, plt, c.input, c.symbol_name);
    uint64_t target = trampoline;
    arm_stub_entry* found = nullptr;
    if (stub != ARM_STUB_NONE) {
      found = arm_find_stub_entry(c.section, plt, nullptr, c.reloc, table, stub);
      if (found == nullptr || found->stub_section == nullptr || found->stub_position < 0) {
        *c.error_text = "no stub was built for a branch that needs one";
        return RELOC_STATUS_DANGEROUS;
      }
      target = output_address(found->stub_section) + static_cast<uint64_t>(found->stub_position);
    }
    if (own_type == TLS_CALL) {
      // An ARM branch counts from 8 bytes past itself, in words. The value still goes through the
      // apply routine at the end.
      v = ((target - (place + 8)) >> 2) & 0xffffff;
    } else {
      // A Thumb branch counts from 4 bytes past itself. Both halfwords are built here from
      // scratch, so the relocation ends on this path without the apply routine.
      int64_t d = static_cast<int64_t>(target - (place + 4));
      uint16_t lower;
      if (found != nullptr && arm_stub_starts_in_thumb(found->kind)) {
        lower = 0xd000;  // BL
      } else {
        lower = 0xc000;  // BLX
        // BLX measures from a word boundary, so a distance such as 0x102 is rounded up to 0x104.
        d = (d + 2) & ~int64_t{2};
      }
      uint16_t upper = 0xf000;
      encode_thumb_branch(&upper, &lower, d);
      in.put16(hit, upper);
      in.put16(hit + 2, lower);
      return RELOC_STATUS_OK;
    }
  } else if (type == TLS_GOTDESC && (kind & ARM_GOT_TLS_GDESC) != 0) {
    // The place holds the distance back to the instruction that uses the descriptor; bit 0 marks Thumb.
    const auto distance = static_cast<int64_t>(in.u32(hit));
    const uint64_t back = static_cast<uint64_t>(distance) & ~uint64_t{1};
    // A distance larger than the offset wraps to a huge number, which the fits() checks below
    // reject before the instruction is read.
    const uint64_t at = offset - back;
    int adjustment;
    if ((distance & 1) != 0) {
      if (!fits(at, 2)) return RELOC_STATUS_OUT_OF_RANGE;
      uint32_t insn = in.u16(c.contents + at);
      // These prefixes mark a 32-bit Thumb instruction, so the second halfword is fetched too,
      // after another bounds check.
      if ((insn & 0xf800) == 0xf000 || (insn & 0xf800) == 0xe800) {
        if (!fits(at, 4)) return RELOC_STATUS_OUT_OF_RANGE;
        insn = insn << 16 | in.u16(c.contents + at + 2);
      }
      // The correction depends on which instruction of the sequence uses the descriptor, because
      // each reads the program counter with its own bias. An instruction that is neither a call
      // nor the expected ADD is reported and refused.
      if ((insn & 0xf800c000) == 0xf000c000) adjustment = -6;
      else if ((insn & 0xff00) == 0x4400) adjustment = -5;
      else {
        kov_report_error("%pB(%pA+%#llx): unexpected %s instruction '%#lx' referenced by TLS_GOTDESC", c.input, c.section,
                         static_cast<unsigned long long>(offset), "Thumb", static_cast<unsigned long>(insn));
        return RELOC_STATUS_NOT_SUPPORTED;
      }
    } else {
      if (!fits(at, 4)) return RELOC_STATUS_OUT_OF_RANGE;
      uint32_t insn = in.u32(c.contents + at);
      if ((insn >> 24) == 0xeb || (insn >> 24) == 0xfa) adjustment = -4;
      else if ((insn >> 24) == 0xe0) adjustment = -8;
      else {
        kov_report_error("%pB(%pA+%#llx): unexpected %s instruction '%#lx' referenced by TLS_GOTDESC", c.input, c.section,
                         static_cast<unsigned long long>(offset), "ARM", static_cast<unsigned long>(insn));
        return RELOC_STATUS_NOT_SUPPORTED;
      }
    }
    if (t->got_plt_section == nullptr) return RELOC_STATUS_NOT_SUPPORTED;
    // The descriptor's position is counted after the jump slots here as well, in step with the
    // place where it was filled.
    v = static_cast<uint64_t>(adjustment) + output_address(t->got_plt_section) + entry_offset - place +
        table->gotplt_jump_table_size;
  } else {
    v = output_address(got) + entry_offset - place;
  }
  // Overrides the place-relative value: FDPIC code adds the offset to its GOT register.
  if (table->fdpic != 0 && (type == TLS_GD32_FDPIC || type == TLS_IE32_FDPIC)) {
    out.put32(hit, got->output_offset + entry_offset);
    return RELOC_STATUS_OK;
  }
  return apply_with_addend(v);
}

// ---------------------------------------------------------------------------------------------------------------
// FDPIC function descriptors

struct descriptor_target {
  // The index of the dynamic symbol that stands for the output section; 0 means there is none, and
  // position-independent output then cannot describe the function.
  int64_t dynamic_index;
  uint64_t address;
};

// The descriptor's section and code address: the symbol section's output section, relative to its start.
descriptor_target target_of(const relocation& r) {
  const kov_section* s = r.c.symbol_section;
  if (s == nullptr || s->output_section == nullptr) return {0, 0};
  const elf_section_private* osp = elf_section_data(s->output_section);
  // The address is made relative to the output section because the dynamic relocation names that
  // section's symbol, to whose final address the loader adds it.
  return {osp != nullptr ? osp->dynamic_symbol_index : 0, r.dynamic_value - s->output_section->vma};
}

// Fills one function descriptor of the GOT (code address, then the GOT base) and marks it filled.
bool arm_write_function_descriptor(relocation& r, int32_t* offset, const descriptor_target& target) {
  // Returns false for a symbol without a descriptor offset or with words outside the GOT. The
  // offset's bit 0 is set at the end only, so a failed attempt does not count as filled.
  kov_section* got = r.t->got_section;
  const uint64_t at = static_cast<uint64_t>(*offset) & ~uint64_t{1};
  if (*offset < 0 || !got_word_fits(got, at) || !got_word_fits(got, at + 4)) return false;
  if (r.pic()) {
    // One relocation covers both words of the descriptor. The first word holds the
    // section-relative address that it needs.
    if (!add_got_reloc(r, at, make_info(static_cast<uint64_t>(target.dynamic_index), FUNCDESC_VALUE), 0)) return false;
    r.out.put32(got->contents + at, target.address);
    r.out.put32(got->contents + at + 4, 0xffffffff);
  } else {
    // In a fixed program both words are plain addresses, and each needs its own fixup so that it
    // is adjusted when the segments are moved.
    append_rofixup(r.table, r.out, output_address(got) + at);
    append_rofixup(r.table, r.out, output_address(got) + at + 4);
    const elf_link_entry* g = r.t->got_symbol;
    uint64_t got_base = g != nullptr && g->base.u.defined.section != nullptr
                            ? output_address(g->base.u.defined.section) + g->base.u.defined.value
                            : 0;
    r.out.put32(got->contents + at, r.dynamic_value);
    r.out.put32(got->contents + at + 4, got_base);
  }
  *offset |= 1;
  return true;
}

// GOTFUNCDESC refers to a GOT word that holds the address of a descriptor. The other two refer to
// the descriptor itself, by its offset in the GOT or by its address. The word and the descriptor
// each carry their own filled mark in bit 0 of their offset.
kov_reloc_status relocation::funcdesc_types() {
  kov_section* got = t->got_section;
  if (got == nullptr) return RELOC_STATUS_NOT_SUPPORTED;
  elf32_arm_link_entry* e = c.entry;
  auto dangerous = [this](const char* text) {
    *c.error_text = text;
    return RELOC_STATUS_DANGEROUS;
  };
  auto descriptor_address = [&](int32_t offset) { return output_address(got) + (static_cast<uint64_t>(offset) & ~uint64_t{1}); };
  if (type == GOTFUNCDESC) {
    if (e == nullptr) return RELOC_STATUS_NOT_SUPPORTED;
    fdpic_symbol_counts& fc = e->fdpic_counts;
    if (fc.gotfuncdesc_offset < 0) return RELOC_STATUS_NOT_SUPPORTED;
    const uint64_t slot = static_cast<uint64_t>(fc.gotfuncdesc_offset) & ~uint64_t{1};
    if (!got_word_fits(got, slot)) return RELOC_STATUS_OUT_OF_RANGE;
    out.put32(hit, slot + got->output_offset);
    // A symbol the loader does not know by name needs its descriptor built here. For a dynamic
    // symbol the loader provides the descriptor.
    if (e->root.dynamic_index == -1 && fc.funcdesc_offset >= 0 && (fc.funcdesc_offset & 1) == 0 &&
        !arm_write_function_descriptor(*this, &fc.funcdesc_offset, target_of(*this)))
      return RELOC_STATUS_NOT_SUPPORTED;
    if ((fc.gotfuncdesc_offset & 1) == 0) {
      if (e->root.dynamic_index != -1) {
        // The loader puts the descriptor's address into the word, so that each module ends up with
        // the same one for a function.
        if (!add_got_reloc(*this, slot, make_info(static_cast<uint64_t>(e->root.dynamic_index), FUNCDESC), 0))
          return RELOC_STATUS_NOT_SUPPORTED;
      } else {
        const bool weak = undefined_weak(e);
        // An undefined weak function must compare equal to null, so its word is 0 and not the
        // address of a descriptor.
        out.put32(got->contents + slot, weak ? 0 : descriptor_address(fc.funcdesc_offset));
        if (!pic()) append_rofixup(table, out, weak ? 0xffffffff : output_address(got) + slot);
        else if (!add_got_reloc(*this, slot, RELATIVE, 0)) return RELOC_STATUS_NOT_SUPPORTED;
      }
      fc.gotfuncdesc_offset |= 1;
    }
    resolved();
    return RELOC_STATUS_OK;
  }

  int32_t* offset;
  descriptor_target target{0, 0};
  if (e != nullptr) {
    offset = &e->fdpic_counts.funcdesc_offset;
    // Leaves the whole word to the loader: the descriptor of a dynamic symbol is not built here,
    // and its address is not known.
    if (type == FUNCDESC && e->root.dynamic_index != -1) {
      elf_reloc_record rec{};
      rec.r_offset = output_address(c.section) + this->offset;
      rec.r_info = make_info(static_cast<uint64_t>(e->root.dynamic_index), FUNCDESC);
      kov_section* sreloc = elf_find_dynamic_reloc_section(c.input, c.section, !uses_rel());
      if (sreloc == nullptr || !elf32_arm_add_dynreloc(c.output, c.info, sreloc, &rec)) return RELOC_STATUS_NOT_SUPPORTED;
      resolved();
      return RELOC_STATUS_OK;
    }
    if (c.symbol_section == nullptr) {
      if (pic()) return dangerous("no dynamic index information available");
    } else {
      target = target_of(*this);
      // In position-independent output the descriptor's relocation must name the section's dynamic
      // symbol; without one the address could not be expressed.
      if (pic() && target.dynamic_index == 0) return dangerous("no dynamic index information available");
    }
    if (type == GOTOFFFUNCDESC && e->root.dynamic_index != -1) return dangerous("invalid dynamic index");
  } else {
    elf32_arm_file_data* d = elf32_arm_data(c.input);
    const uint64_t i = reloc_symbol(c.reloc->r_info);
    if (d == nullptr || d->local_fdpic_counts == nullptr || i >= d->local_symbol_count)
      return dangerous("local symbol index too big");
    offset = &d->local_fdpic_counts[i].funcdesc_offset;
    target = target_of(*this);
    if (pic() && target.dynamic_index == 0)
      return dangerous(type == FUNCDESC ? "dynamic index information not available"
                                        : "no dynamic index information available");
  }
  // A negative offset means that no room for a descriptor was set aside.
  if (*offset < 0) return RELOC_STATUS_NOT_SUPPORTED;
  if (type == GOTOFFFUNCDESC) {
    out.put32(hit, (static_cast<uint64_t>(*offset) & ~uint64_t{1}) + got->output_offset);
  } else {
    // R_ARM_FUNCDESC: a data word with the descriptor's address.
    const uint64_t place_address = output_address(c.section) + this->offset;
    // The stored address changes with the load address, so the word itself needs a relative
    // relocation, or a fixup in a fixed program, apart from those of the descriptor.
    if (pic()) {
      elf_reloc_record rec{};
      rec.r_offset = place_address;
      rec.r_info = RELATIVE;
      kov_section* sreloc = elf_find_dynamic_reloc_section(c.input, c.section, !uses_rel());
      if (sreloc == nullptr || !elf32_arm_add_dynreloc(c.output, c.info, sreloc, &rec)) return RELOC_STATUS_NOT_SUPPORTED;
    } else {
      append_rofixup(table, out, place_address);
    }
    out.put32(hit, descriptor_address(*offset));
  }
  // The descriptor is built at its first use only, after the reference to it was written; the
  // reference masks bit 0, so the mark does not disturb it.
  if ((*offset & 1) == 0 && !arm_write_function_descriptor(*this, offset, target)) return RELOC_STATUS_NOT_SUPPORTED;
  resolved();
  return RELOC_STATUS_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// The dispatch

kov_reloc_status relocation::run() {
  // Every field lies inside its section's contents, whatever the relocation's offset says.
  const kov_howto* own = elf32_arm_howto_for_type(reloc_type(c.reloc->r_info));
  // The caller may pass the howto of the translated type while the record still carries the
  // original one, so the wider of the two is checked before any byte is touched.
  const unsigned width = std::max(own != nullptr ? kov_get_reloc_size(own) : 0u, howto != nullptr ? kov_get_reloc_size(howto) : 0u);
  if (!fits(offset, width)) return RELOC_STATUS_OUT_OF_RANGE;
  hit = c.contents + offset;
  prepare();
  if (howto == nullptr) return RELOC_STATUS_NOT_SUPPORTED;
  // prepare() may have changed the howto once more, for example for a relaxed TLS relocation, so
  // the size is checked again.
  if (!fits(offset, kov_get_reloc_size(howto))) return RELOC_STATUS_OUT_OF_RANGE;
  if (find_plt_entry() && plt.in_iplt) {
    if ((*plt.recorded & 1) == 0) {
      // An indirect function the output resolves itself: its ".iplt" entry is written at its first use.
      if (!arm_fill_plt_entry(c.output, c.info, plt.offset, plt.usage, -1, value | thumb_bit()))
        return RELOC_STATUS_NOT_SUPPORTED;
      *plt.recorded |= 1;
    }
    // From here on the reference means the IPLT entry, which is ARM code, so the symbol's own type
    // and state no longer count.
    value = plt_address();
    symbol_type = elf::STT_FUNC;
    branch() = BRANCH_KIND_ARM;
    // If the function's address is also taken, data words and GOT entries must give the IPLT
    // address too; otherwise the same function would have two different addresses. Without such
    // references dynamic_value stays the resolver's address for IRELATIVE.
    if (plt.usage->non_call_ref_count != 0) {
      dynamic_value = value;
      dynamic_type = elf::STT_FUNC;
    }
  }

  // The types that need the GOT, TLS or function descriptors are settled first. What remains may
  // become a dynamic relocation, and only what dynamic_word() hands back reaches the static
  // encoders.
  switch (type) {
    case NONE: resolved(); return RELOC_STATUS_OK;
    case ZUL_VTENTRY:
    case ZUL_VTINHERIT: return RELOC_STATUS_OK;
    case GOTOFF32:
    case GOTPC: return got_offset_types();
    case GOT32:
    case GOT_PREL: return got_entry();
    case TLS_LDM32:
    case TLS_LDM32_FDPIC: return tls_ldm();
    case TLS_LDO32: return apply_with_addend(value - dtpoff_base(t));
    case TLS_LE32:
      // Local exec fixes the offset from the thread pointer at link time, which a shared object
      // cannot know, as its TLS block is placed at load time.
      if (shared()) {
        kov_report_error("%pB(%pA+%#llx): %s relocation not permitted in shared object", c.input, c.section,
                         static_cast<unsigned long long>(offset), name_of(howto));
        return RELOC_STATUS_NOT_SUPPORTED;
      }
      return apply_with_addend(tpoff(t, value));
    case TLS_GOTDESC:
    case TLS_GD32:
    case TLS_GD32_FDPIC:
    case TLS_IE32:
    case TLS_IE32_FDPIC:
    case TLS_CALL:
    case THM_TLS_CALL:
    case TLS_DESCSEQ:
    case THM_TLS_DESCSEQ: return tls_got_entry();
    case GOTFUNCDESC:
    case GOTOFFFUNCDESC:
    case FUNCDESC: return funcdesc_types();
    default: break;
  }
  // ABS32 and the like come back here when their value is final, for instance in a fixed program;
  // the branch types come back unless they went to a PLT entry.
  if (is_dynamic_word_type(type, t)) {
    bool done = false;
    kov_reloc_status s = dynamic_word(&done);
    if (done) return s;
  }
  switch (type) {
    case ABS32:
    case ABS32_NOI:
    case REL32:
    case REL32_NOI:
    case PREL31:
    case ABS12:
    case ABS16:
    case ABS8: return static_word();
    case PC24:
    case XPC25:
    case CALL:
    case JUMP24:
    case PLT32: return arm_branch();
    case THM_CALL:
    case THM_XPC22:
    case THM_JUMP24: return thumb_long_branch();
    case THM_JUMP19: return thumb_jump19();
    case THM_JUMP11:
    case THM_JUMP8:
    case THM_JUMP6: return thumb_short_branch();
    case THM_BF16:
    case THM_BF12:
    case THM_BF18: return branch_future();
    case THM_PC8:
    case THM_PC12:
    case THM_ALU_PREL_11_0:
    case THM_ABS5: return small_field();
    case MOVW_ABS_NC:
    case MOVT_ABS:
    case MOVW_PREL_NC:
    case MOVT_PREL:
    case MOVW_BREL_NC:
    case MOVT_BREL:
    case MOVW_BREL:
    case THM_MOVW_ABS_NC:
    case THM_MOVT_ABS:
    case THM_MOVW_PREL_NC:
    case THM_MOVT_PREL:
    case THM_MOVW_BREL_NC:
    case THM_MOVT_BREL:
    case THM_MOVW_BREL: return movw_movt();
    case ALU_PCREL_7_0:
    case ALU_PCREL_15_8:
    case ALU_PCREL_23_15: return alu_pcrel_byte();
    case V4BX: return v4bx();
    default:
      // Both tests rely on the numbering of the types. group() looks at the exact type again and
      // refuses a number that matches none of its rows.
      if (type >= THM_ALU_ABS_G0_NC && type <= THM_ALU_ABS_G3_NC) return small_field();
      if (type == LDR_PC_G0 || (type >= ALU_PC_G0_NC && type <= LDC_SB_G2)) return group();
      return RELOC_STATUS_NOT_SUPPORTED;
  }
}

}  // namespace

// The entry point for a single relocation. It reports most problems only through the returned
// status and the call's error text; turning them into diagnostics is the caller's task. State that
// must last between relocations lives in the link table and the symbol records.
kov_reloc_status elf32_arm_final_link_relocate(const arm_reloc_call& call) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(call.info);
  if (table == nullptr) return RELOC_STATUS_NOT_SUPPORTED;
  if (elf32_arm_data(call.input) == nullptr) assertion(__LINE__);
  relocation r(call, table);
  return r.run();
}

// ---------------------------------------------------------------------------------------------------------------
// relocate_section

namespace {

// Used to compare a relocation with the type of its symbol: a TLS relocation against an ordinary
// symbol, or the reverse, is reported by arm_relocate_section.
bool is_tls_type(uint32_t type) {
  switch (type) {
    case TLS_DTPMOD32:
    case TLS_DTPOFF32:
    case TLS_TPOFF32:
    case TLS_GOTDESC:
    case TLS_CALL:
    case TLS_DESCSEQ:
    case THM_TLS_CALL:
    case TLS_GD32:
    case TLS_LDM32:
    case TLS_LDO32:
    case TLS_IE32:
    case TLS_LE32:
    case THM_TLS_DESCSEQ:
    case TLS_GD32_FDPIC:
    case TLS_LDM32_FDPIC:
    case TLS_IE32_FDPIC: return true;
    default: return false;
  }
}

bool is_debugging(const kov_section* s) { return (s->flags & KOV_SEC_DEBUGGING) != 0; }

// What relocate_section knows of one relocation's symbol.
struct symbol_ref {
  // After a successful resolve_symbol() exactly one of entry and local is set. The rest of the
  // pass tells global from local symbols by that.
  uint64_t index = 0;
  elf32_arm_link_entry* entry = nullptr;  // a global symbol
  elf_symbol_record* local = nullptr;
  kov_section* section = nullptr;
  uint64_t value = 0;
  unsigned type = 0;
  // A copy of the symbol's state. The engine may change its own copy for one relocation without
  // disturbing the symbol.
  arm_branch_type branch = BRANCH_KIND_ARM;
  // Set for a symbol that counts as defined but whose section has no place in the output. The
  // engine clears it when a dynamic relocation or a PLT entry takes over.
  bool unresolved = false;
  const char* name = "";
};

// What stays the same for all relocations of one section, gathered so that the helpers need not
// take it piece by piece.
struct section_pass {
  kov_file* output;
  kov_link_info* info;
  kov_file* input;
  kov_section* section;
  uint8_t* contents;
  elf32_arm_link_table* table;
  words in;

  bool fits(uint64_t at, uint64_t width) const {
    // Must agree with relocation::fits(), since instructions are rewritten under this check and
    // then relocated under the other.
    uint64_t limit = (input->direction & KOV_DIR_WRITE) == 0 && section->raw_size != 0 ? section->raw_size : section->size;
    return at <= limit && width <= limit - at;
  }
};

uint64_t symbol_count(kov_file* file) {
  // A symbol size of 0 gives a count of 0 instead of a division by zero, and each index is then
  // rejected.
  const elf_size_ops* ops = elf_size(file);
  return ops->symbol_size != 0 ? elf_data(file)->symtab_header.sh_size / ops->symbol_size : 0;
}

// The in-place addend of a mergeable section's symbol, read from the field the instruction keeps it in.
bool read_merge_addend(section_pass& p, uint32_t type, const kov_howto* howto, uint64_t at, int64_t* addend) {
  // MOVW and MOVT keep a signed 16-bit addend in split fields, in the same layouts that
  // movw_movt() decodes.
  if (type == MOVW_ABS_NC || type == MOVT_ABS) {
    if (!p.fits(at, 4)) return false;
    uint32_t insn = p.in.u32(p.contents + at);
    *addend = sign_extend(((insn & 0xf0000) >> 4) | (insn & 0xfff), 15);
    return true;
  }
  if (type == THM_MOVW_ABS_NC || type == THM_MOVT_ABS) {
    if (!p.fits(at, 4)) return false;
    uint32_t insn = p.in.thumb32(p.contents + at);
    *addend = sign_extend(((insn & 0xf7000) >> 4) | (insn & 0xff) | ((insn & 0x04000000) >> 15), 15);
    return true;
  }
  // Everything else is treated as a 32-bit word. An empty mask has no addend to move and counts as
  // a failure.
  if (!p.fits(at, 4) || howto->source_mask == 0) return false;
  *addend = sign_extend(p.in.u32(p.contents + at) & howto->source_mask, top_bit_of(howto->source_mask));
  return true;
}

// The counterpart of read_merge_addend(). It makes no bounds check of its own, so it may be called
// only after that function has succeeded for the same place.
void write_merge_addend(section_pass& p, uint32_t type, const kov_howto* howto, uint64_t at, int64_t addend) {
  const auto a = static_cast<uint32_t>(addend);
  if (type == MOVW_ABS_NC || type == MOVT_ABS) {
    uint32_t insn = p.in.u32(p.contents + at);
    p.in.put32(p.contents + at, (insn & 0xfff0f000) | ((a & 0xf000) << 4) | (a & 0xfff));
  } else if (type == THM_MOVW_ABS_NC || type == THM_MOVT_ABS) {
    uint32_t insn = p.in.thumb32(p.contents + at);
    insn = (insn & 0xfbf08f00) | ((a & 0xf000) << 4) | ((a & 0x800) << 15) | ((a & 0x700) << 4) | (a & 0xff);
    p.in.put_thumb32(p.contents + at, insn);
  } else {
    uint32_t word = p.in.u32(p.contents + at);
    p.in.put32(p.contents + at, (word & ~howto->destination_mask) | (a & howto->destination_mask));
  }
}

// A reference into a mergeable section keeps its addend in the instruction: it is moved to where the merge put
// the bytes it names. False when the field cannot hold the addend.
bool redirect_merge_addend(section_pass& p, const elf_reloc_record& r, uint32_t type, const kov_howto* howto,
                           symbol_ref& sym) {
  // True when the mask is one run of bits starting at bit 0: 0xfff passes, 0xff0 does not. Other
  // layouts could not be read as a simple number, apart from the split MOVW and MOVT fields.
  const bool plain_mask = (howto->source_mask & (howto->source_mask + 1)) == 0;
  const bool split = type == MOVW_ABS_NC || type == MOVT_ABS || type == THM_MOVW_ABS_NC || type == THM_MOVT_ABS;
  int64_t addend = 0;
  if ((!split && (howto->right_shift != 0 || !plain_mask)) || !read_merge_addend(p, type, howto, r.r_offset, &addend)) {
    kov_report_error("%pB(%pA+%#llx): %s relocation against SEC_MERGE section", p.input, p.section,
                     static_cast<unsigned long long>(r.r_offset), name_of(howto));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  kov_section* merged = sym.section;
  // The merge may have moved the bytes into another section, so a copy of the pointer is passed
  // and the result is measured against whatever section comes back.
  uint64_t at = elf_merged_symbol_value(p.output, sym.local, &merged, static_cast<uint64_t>(addend));
  // Chosen so that the symbol's old value plus the new addend gives the new address, because the
  // engine will still add the old value. With a symbol value of 0x8000 and the bytes now at
  // 0x8010, the addend becomes 0x10.
  int64_t moved = static_cast<int64_t>(at - sym.value + output_address(merged));
  write_merge_addend(p, type, howto, r.r_offset, moved);
  return true;
}

bool resolve_local(section_pass& p, elf_reloc_record& r, uint32_t type, const kov_howto* howto,
                   elf_symbol_record* locals, kov_section** local_sections, symbol_ref& sym) {
  // The index was checked against the number of local symbols by the caller.
  elf_symbol_record& s = locals[sym.index];
  sym.local = &s;
  sym.section = local_sections != nullptr ? local_sections[sym.index] : nullptr;
  sym.type = elf::st_type(s.st_info);
  sym.branch = static_cast<arm_branch_type>(s.st_target_internal & 3);
  sym.name = elf_symbol_name_of(p.input, &elf_data(p.input)->symtab_header, &s, sym.section);
  // Section symbols usually have no name, so the section's own name is used in messages.
  if (sym.name == nullptr || sym.name[0] == '\0')
    sym.name = sym.section != nullptr && sym.section->name != nullptr ? sym.section->name : "";
  // An undefined local symbol is reported, but the pass goes on, so further errors in the section
  // come out in the same run. Index 0 is the reserved empty symbol and is no error.
  if (type != V4BX && type != NONE && sym.index != 0 && s.st_shndx == elf::SHN_UNDEF &&
      elf::st_bind(s.st_info) != elf::STB_WEAK)
    p.info->callbacks->on_undefined_symbol(p.info, sym.name, p.input, p.section, r.r_offset, true);
  const bool defined_here = sym.section != nullptr && !kov_is_undefined_section(sym.section);
  // With RELA the value is computed by the shared ELF helper, which receives the relocation record
  // and its addend. The code further down handles REL, where the addend sits in the contents.
  if (!p.table->uses_rel) {
    sym.value = defined_here ? elf_local_symbol_reloc_value(p.output, &s, &sym.section, &r)
                             : s.st_shndx == elf::SHN_ABS ? s.st_value : 0;
    return true;
  }
  sym.value = defined_here ? output_address(sym.section) + s.st_value : s.st_shndx == elf::SHN_ABS ? s.st_value : 0;
  // For a section symbol it is the addend that names the bytes, so merged contents require it to
  // be rewritten. In a relocatable link this is left undone.
  if (defined_here && !elf_output_is_relocatable(p.info) && sym.type == elf::STT_SECTION &&
      (sym.section->flags & KOV_SEC_MERGE) != 0 && sym.section->info_type == KOV_SEC_INFO_MERGE)
    return redirect_merge_addend(p, r, type, howto, sym);
  return true;
}

// Fills the symbol record; 0 when the index names no symbol (reported), -1 when the section must fail.
int resolve_symbol(section_pass& p, elf_reloc_record& r, uint32_t type, const kov_howto* howto,
                   elf_symbol_record* locals, kov_section** local_sections, symbol_ref& sym) {
  const uint64_t count = symbol_count(p.input);
  // Limited by the real number of symbols, so a header that claims more locals than the table
  // holds cannot lead past its end.
  const uint64_t local_count = std::min<uint64_t>(elf_data(p.input)->symtab_header.sh_info, count);
  sym.index = reloc_symbol(r.r_info);
  if (sym.index < local_count) {
    if (locals == nullptr) return 0;
    return resolve_local(p, r, type, howto, locals, local_sections, sym) ? 1 : -1;
  }
  // One past the locals names a global entry only while it lies inside the input's table of them.
  elf_link_entry** entries = elf_data(p.input)->symbol_entries;
  // When the symbol table does not keep its locals in front, the table of entries covers all
  // symbols and is indexed from 0.
  const uint64_t first_global = elf_data(p.input)->bad_symtab ? 0 : local_count;
  // The limit cannot be negative, since first_global is never larger than count.
  if (entries == nullptr || sym.index - first_global >= count - first_global) return 0;
  elf_link_entry* h = entries[sym.index - first_global];
  if (h == nullptr) return 0;
  // Debug information describes the symbol as written in the source, so a wrapped symbol is
  // followed back to the original there.
  if (p.info->wrap_hash != nullptr && is_debugging(p.section))
    h = elf_entry(kov_link_lookup_unwrapped(p.info, p.input, &h->base));
  // An indirect or warning symbol only refers to another one; the entry at the end of the chain
  // carries the definition.
  h = elf_follow_links(h);
  if (h == nullptr) return 0;
  sym.entry = arm_entry(h);
  sym.name = elf_entry_name(h);
  sym.type = h->type;
  sym.branch = static_cast<arm_branch_type>(h->target_internal & 3);
  if (elf_entry_is_defined(h)) {
    kov_section* s = h->base.u.defined.section;
    sym.section = s;
    // An absolute symbol has no section to be moved with, so its value is used as it is. A section
    // without a place in the output leaves the value at 0 and the reference open.
    if (s != nullptr && kov_is_absolute_section(s)) sym.value = h->base.u.defined.value;
    else if (s == nullptr || s->output_section == nullptr) sym.unresolved = true;
    else sym.value = h->base.u.defined.value + output_address(s);
  } else if (h->base.state != LINK_SYM_UNDEFINED_WEAK && !elf_output_is_relocatable(p.info)) {
    // A link may let a reference stand for the loader to resolve; one of hidden or protected visibility must be
    // resolved here whatever the setting.
    const bool let_stand = p.info->unresolved_syms_in_objects == KOV_UNRESOLVED_IGNORE;
    const bool default_visibility = elf_entry_visibility(h) == elf::STV_DEFAULT;
    if (!let_stand || !default_visibility) {
      // A missing symbol is an error unless the link is set to warn only. For hidden or protected
      // visibility it is an error in any case, because no other module may supply it.
      const bool error = (!let_stand && !p.info->warn_unresolved_syms) || !default_visibility;
      p.info->callbacks->on_undefined_symbol(p.info, sym.name, p.input, p.section, r.r_offset, error);
    }
  }
  // Also reached for an undefined symbol, whose value stays 0; the report above is enough and the
  // section does not fail for it.
  return 1;
}

// In a relocatable link a section symbol's addend follows its section into the output section.
void arm_adjust_rel_addend(section_pass& p, const elf_reloc_record& r, uint32_t type, const kov_howto* howto,
                           uint64_t increment) {
  uint8_t* at = p.contents + r.r_offset;
  if (type == THM_CALL || type == THM_JUMP24) {
    if (!p.fits(r.r_offset, 4)) return;
    uint16_t upper = p.in.u16(at), lower = p.in.u16(at + 2);
    // The two 11-bit parts are joined to a byte offset, the increment is added, and the result is
    // split again. For 0xf7ff 0xfffe, which encodes -4, an increment of 8 gives 0xf000 0xf802,
    // which encodes +4. The top five bits of each halfword are kept.
    uint64_t a = ((uint64_t{upper} & 0x7ff) << 12) | ((uint64_t{lower} & 0x7ff) << 1);
    a = (a + increment) >> 1;
    p.in.put16(at, (upper & 0xf800) | ((a >> 11) & 0x7ff));
    p.in.put16(at + 2, (lower & 0xf800) | (a & 0x7ff));
    return;
  }
  const unsigned size = kov_get_reloc_size(howto);
  // A relocation without an in-place field has nothing to adjust and is left alone.
  if (howto->source_mask == 0 || (size != 1 && size != 2 && size != 4) || !p.fits(r.r_offset, size)) return;
  uint64_t word = size == 1 ? *at : size == 2 ? p.in.u16(at) : p.in.u32(at);
  auto a = static_cast<uint64_t>(sign_extend(word & howto->source_mask, top_bit_of(howto->source_mask)));
  if (type == PC24 || type == PLT32 || type == CALL || type == JUMP24)
    a = static_cast<uint64_t>(static_cast<int64_t>((a << howto->size_code) + increment) >> howto->right_shift);
  else
    a += increment;
  word = (word & ~howto->destination_mask) | (a & howto->destination_mask);
  if (size == 1) *at = static_cast<uint8_t>(word);
  else if (size == 2) p.in.put16(at, word);
  else p.in.put32(at, word);
}

// A TLS descriptor sequence rewritten for initial exec (global) or local exec (local). Answers the status of an
// instruction it cannot rewrite, RELOC_STATUS_CONTINUE when the relocation still goes to the engine, or OK.
kov_reloc_status arm_relax_tls_sequence(section_pass& p, const elf_reloc_record& r, bool is_local) {
  // Each instruction of a sequence has its own relocation and is rewritten on its own, so all of
  // them must be relaxed under the same decision. Only the data word goes on to the engine,
  // because it still needs its new value.
  const uint32_t type = reloc_type(r.r_info);
  uint8_t* at = p.contents + r.r_offset;
  auto unexpected = [&](const char* state, unsigned long insn) {
    kov_report_error("%pB(%pA+%#llx): unexpected %s instruction '%#lx' in TLS trampoline", p.input, p.section,
                     static_cast<unsigned long long>(r.r_offset), state, insn);
    return RELOC_STATUS_NOT_SUPPORTED;
  };
  switch (type) {
    case TLS_GOTDESC: {
      if (!p.fits(r.r_offset, 4)) return RELOC_STATUS_OUT_OF_RANGE;
      uint32_t w = p.in.u32(at);
      // For local exec the word becomes a plain offset, so the old distance is cleared. For
      // initial exec it stays a distance to the using instruction and is corrected for the new
      // code: 0x15, with the Thumb mark in bit 0, becomes 0x10, and 0x14 becomes 0x0c.
      p.in.put32(at, is_local ? 0 : w - ((w & 1) != 0 ? 5 : 8));
      return RELOC_STATUS_CONTINUE;
    }
    case TLS_CALL:
      if (!p.fits(r.r_offset, 4)) return RELOC_STATUS_OUT_OF_RANGE;
      p.in.put32(at, is_local ? 0xe1a00000 : 0xe79f0000);  // NOP, or LDR r0, [pc, r0]
      return RELOC_STATUS_OK;
    case THM_TLS_CALL: {
      if (!p.fits(r.r_offset, 4)) return RELOC_STATUS_OUT_OF_RANGE;
      uint16_t first = 0x4478, second = 0x6800;  // ADD r0, pc; LDR r0, [r0]
      if (is_local) {
        const bool thumb2 = arm_uses_thumb2(p.output);
        // The call takes four bytes and must be replaced by as many: one 32-bit NOP with Thumb-2,
        // or else two 16-bit ones.
        first = thumb2 ? 0xf3af : 0xbf00;
        second = thumb2 ? 0x8000 : 0xbf00;
      }
      p.in.put16(at, first);
      p.in.put16(at + 2, second);
      return RELOC_STATUS_OK;
    }
    case TLS_DESCSEQ: {
      if (!p.fits(r.r_offset, 4)) return RELOC_STATUS_OUT_OF_RANGE;
      uint32_t w = p.in.u32(at);
      if ((w & 0xffff0ff0) == 0xe08f0000) {  // ADD rx, pc, ry
        // For local exec the register already holds the offset, not a distance from the program
        // counter: 0xe08f2003 becomes 0xe1a02003, MOV r2, r3. For initial exec the ADD stays right
        // as it is.
        if (is_local) p.in.put32(at, 0xe1a00000 | (w & 0xffff));  // MOV rx, ry
      } else if ((w & 0xfff00fff) == 0xe5900004) {  // LDR rx, [ry, #4]
        // The descriptor's argument word at offset 4 is gone. For initial exec the offset is
        // cleared, so the load reads the single GOT word.
        p.in.put32(at, is_local ? 0xe1a00000 : w & 0xfffff000);
      } else if ((w & 0xfffffff0) == 0xe12fff30) {  // BLX rx
        // No resolver is called any more. The loaded value is moved to r0, where the call would
        // have returned it: BLX r1, 0xe12fff31, becomes 0xe1a00001.
        p.in.put32(at, is_local ? 0xe1a00000 : 0xe1a00000 | (w & 0xf));
      } else {
        return unexpected("ARM", w);
      }
      return RELOC_STATUS_OK;
    }
    case THM_TLS_DESCSEQ: {
      // The instructions handled are 16 bits long, so two bytes are enough; the second halfword is
      // read only for the message below.
      if (!p.fits(r.r_offset, 2)) return RELOC_STATUS_OUT_OF_RANGE;
      uint16_t h = p.in.u16(at);
      if ((h & 0xff78) == 0x4478) {  // ADD rx, pc
        if (is_local) p.in.put16(at, 0x46c0);
      } else if ((h & 0xffc0) == 0x6840) {  // LDR rx, [ry, #4]
        p.in.put16(at, is_local ? 0x46c0 : h & 0xf83f);
      } else if ((h & 0xff87) == 0x4780) {  // BLX rx
        // The register field sits at the same bits in both instructions: BLX r3, 0x4798, becomes
        // 0x4618, MOV r0, r3.
        p.in.put16(at, is_local ? 0x46c0 : 0x4600 | (h & 0x78));
      } else {
        unsigned long insn = h;
        if (((h & 0xf800) == 0xf000 || (h & 0xf800) == 0xe800) && p.fits(r.r_offset, 4))
          insn = insn << 16 | p.in.u16(at + 2);
        return unexpected("Thumb", insn);
      }
      return RELOC_STATUS_OK;
    }
    default: return RELOC_STATUS_CONTINUE;
  }
}

uint8_t tls_kind_of(kov_file* input, const symbol_ref& sym) {
  // The kinds of GOT entry recorded for the symbol: in its entry for a global one, in the input
  // file's array for a local one, and unknown when the file has no such array or the index lies
  // past it.
  if (sym.entry != nullptr) return sym.entry->got_kind;
  const elf32_arm_file_data* d = elf32_arm_data(input);
  if (d == nullptr || d->local_tls_kinds == nullptr || sym.index >= d->local_symbol_count) return ARM_GOT_UNKNOWN;
  return d->local_tls_kinds[sym.index];
}

// Turns the engine's result into the link's diagnostics.
void report_status(section_pass& p, const elf_reloc_record& r, const kov_howto* howto, const symbol_ref& sym,
                   kov_reloc_status status, const char* error_text) {
  const kov_link_callbacks* cb = p.info->callbacks;
  switch (status) {
    case RELOC_STATUS_OK: return;
    case RELOC_STATUS_OVERFLOW:
      // An overflow against an undefined symbol is passed over: its value is only a stand-still 0,
      // so the distance says nothing about the real target.
      if (sym.entry == nullptr || sym.entry->root.base.state != LINK_SYM_UNDEFINED)
        cb->on_reloc_overflow(p.info, sym.entry != nullptr ? &sym.entry->root.base : nullptr, sym.name, name_of(howto), 0,
                              p.input, p.section, r.r_offset);
      return;
    case RELOC_STATUS_UNDEFINED: cb->on_undefined_symbol(p.info, sym.name, p.input, p.section, r.r_offset, true); return;
    case RELOC_STATUS_OUT_OF_RANGE: cb->on_reloc_dangerous(p.info, "out of range", p.input, p.section, r.r_offset); return;
    case RELOC_STATUS_NOT_SUPPORTED:
      cb->on_reloc_dangerous(p.info, "unsupported relocation", p.input, p.section, r.r_offset);
      return;
    case RELOC_STATUS_DANGEROUS:
      // A dangerous status is expected to come with a text that explains it; an empty one is used
      // if it does not.
      if (error_text == nullptr) assertion(__LINE__);
      cb->on_reloc_dangerous(p.info, error_text != nullptr ? error_text : "", p.input, p.section, r.r_offset);
      return;
    default: cb->on_reloc_dangerous(p.info, "unknown error", p.input, p.section, r.r_offset); return;
  }
}

}  // namespace

// Returns 0 when the section must fail and 1 otherwise. An overflow or an unsupported relocation
// is reported and the loop goes on, while a bad symbol index or a reference that stays
// unresolvable ends it at once. The contents and, in some cases, the relocation records are
// changed in place.
int arm_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                         uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                         kov_section** local_sections) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || !elf_is_elf_file(input)) return 0;
  if (relocs == nullptr || section->reloc_count == 0) return 1;
  section_pass p{output, info, input, section, contents, table, words{input}};
  const bool relocatable = elf_output_is_relocatable(info);
  for (uint32_t k = 0; k < section->reloc_count; ++k) {
    elf_reloc_record& r = relocs[k];
    uint32_t type = reloc_type(r.r_info);
    // Only the local variable is translated; the record keeps its original type, which the engine
    // reads again.
    if (type == TARGET1) type = table->target1_relative ? REL32 : ABS32;
    else if (type == TARGET2) type = static_cast<uint32_t>(table->target2_reloc_type);
    // These two only describe virtual tables and have no field to relocate.
    if (type == ZUL_VTENTRY || type == ZUL_VTINHERIT) continue;
    const kov_howto* howto = elf32_arm_howto_for_type(type);
    // An unknown type ends the walk either way; the report's own result decides whether the
    // section fails.
    if (howto == nullptr) return kov_report_unrecognized_reloc_type(input, section, type) ? 1 : 0;

    symbol_ref sym;
    const int resolved = resolve_symbol(p, r, type, howto, local_symbols, local_sections, sym);
    if (resolved < 0) return 0;
    if (resolved == 0) {
      kov_report_error("%pB: bad symbol index: %d", input, static_cast<int>(reloc_symbol(r.r_info)));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return 0;
    }

    // A reference into a section the link dropped is made harmless.
    if (sym.section != nullptr && kov_is_discarded_section(sym.section)) {
      (void)kov_reloc_clear_field(howto, input, section, contents, r.r_offset);
      // Both the field and the record are emptied, so relocations that are copied to the output do
      // not name a dropped section. Index and type 0 make it a relocation without effect.
      r.r_info = 0;
      r.r_addend = 0;
      continue;
    }
    if (relocatable) {
      // In a relocatable link the relocations stay for a later link, so nothing is applied. Just
      // those against a section symbol change, because the input section now starts further inside
      // the output section that the symbol will stand for.
      if (sym.local != nullptr && sym.type == elf::STT_SECTION && sym.section != nullptr) {
        if (table->uses_rel) arm_adjust_rel_addend(p, r, type, howto, sym.section->output_offset);
        else r.r_addend += static_cast<int64_t>(sym.section->output_offset);
      }
      continue;
    }

    // An undefined symbol has no reliable type, so the check for mixed TLS and ordinary use is
    // limited to defined ones.
    const bool defined = sym.local != nullptr || (sym.entry != nullptr && elf_entry_is_defined(&sym.entry->root));
    if (sym.index != 0 && type != NONE && defined && is_tls_type(type) != (sym.type == elf::STT_TLS))
      kov_report_error(sym.type == elf::STT_TLS ? "%pB(%pA+%#llx): %s used with TLS symbol %s"
                                                : "%pB(%pA+%#llx): %s used with non-TLS symbol %s",
                       input, section, static_cast<unsigned long long>(r.r_offset), name_of(howto), sym.name);

    kov_reloc_status status = RELOC_STATUS_CONTINUE;
    // The same condition as in relocation::prepare(): the instructions rewritten here and the
    // value computed there must belong to the same access model.
    const bool transition = !elf_output_is_shared(info) && !undefined_weak(sym.entry);
    // The sequence is also relaxed when the symbol was given no descriptor, since there would be
    // nothing for the original instructions to use.
    if (is_descriptor_type(type) && (transition || (tls_kind_of(input, sym) & ARM_GOT_TLS_GDESC) == 0)) {
      status = arm_relax_tls_sequence(p, r, sym.entry == nullptr);
      // The relaxed sequence no longer depends on the loader finding a descriptor for the symbol.
      sym.unresolved = false;
    }
    const char* error_text = nullptr;
    // Relocations that the relaxation finished on its own are not applied again; the engine would
    // overwrite the new instruction.
    if (status == RELOC_STATUS_CONTINUE) {
      // A fresh copy for each relocation, since the engine changes it when it redirects a branch
      // to a PLT entry or finds a Thumb-only output.
      arm_branch_type branch = sym.branch;
      arm_reloc_call call{howto,       input,     output,      section,   contents, &r, sym.value, info, sym.section,
                          sym.name,    sym.type,  &branch,     sym.entry, &sym.unresolved, &error_text};
      status = elf32_arm_final_link_relocate(call);
    }
    // Two cases are let pass: debug information that refers to a symbol defined by a shared
    // library, and a place that is dropped from the output, where a wrong value cannot matter.
    if (sym.unresolved && !(is_debugging(section) && sym.entry != nullptr && sym.entry->root.defined_by_shared) &&
        elf_output_offset_in_section(output, info, section, r.r_offset) != static_cast<uint64_t>(-1)) {
      kov_report_error("%pB(%pA+%#llx): unresolvable %s relocation against symbol `%s'", input, section,
                       static_cast<unsigned long long>(r.r_offset), name_of(howto), sym.name);
      return 0;
    }
    report_status(p, r, howto, sym, status, error_text);
  }
  return 1;
}

void arm_append_rofixup(kov_link_info* info, kov_file* output, uint64_t address) {
  // Gives code outside this source access to the same fixup list and its bounds check. If the link
  // has no ARM table, nothing is recorded.
  if (elf32_arm_link_table* table = elf32_arm_link_table_of(info); table != nullptr)
    append_rofixup(table, words{output}, address);
}
