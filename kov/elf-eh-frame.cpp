// .eh_frame parsing, editing and writing at link time, .eh_frame_hdr and the compact unwind tables.
#include "kov/elf-eh-frame.h"

#include "support/hashtab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr uint32_t LENGTH_64BIT_FORMAT = 0xffffffff;  // the 64-bit DWARF format, which .eh_frame never uses
constexpr unsigned MAX_AUGMENTATION = 20;             // characters of an augmentation string, with its NUL
// A CIE with more instruction bytes than this keeps just the first 50, and elf_eh_cie_equal then
// refuses to match it, because equality of the dropped tail could not be proved. The limit
// therefore trades memory per key against how many long CIEs can be merged, and raising it must go
// along with the size of initial_instructions.
constexpr unsigned KEPT_INITIAL_INSTRUCTIONS = 50;    // bytes of a CIE's initial instructions kept for merging
constexpr unsigned FDE_WARNING_LIMIT = 10;
constexpr uint8_t DW_CFA_NOP = 0x00;
constexpr uint8_t DW_CFA_SET_LOC = 0x01;

// Architectures whose data-relative pointers have a defined base: the one that adds its global-pointer value, and
// the ones (besides i386) that use the table's GOT symbol without a warning.
constexpr uint32_t ARCH_DATAREL_FROM_GP = 53;
constexpr uint32_t ARCH_DATAREL_GOT_A = 47;
constexpr uint32_t ARCH_DATAREL_GOT_B = 82;

// Section bytes are read and written in the byte order of the file's target, not of the host, so
// each helper below takes the file they belong to.
bool file_is_big_endian(const kov_file* file) { return file->target->data_order == KOV_BIG_ENDIAN; }

unsigned application_of(uint8_t encoding) { return encoding & eh_pe::APPLICATION_MASK; }
bool encoding_is_signed(uint8_t encoding) { return (encoding & eh_pe::SIGNED) != 0; }

// Works for any non-zero alignment, not just powers of two: 21 aligned to 4 gives (21 + 3) / 4 * 4
// = 24, and 24 stays 24. An alignment of zero would divide by zero, so callers pass either a
// constant or a pointer width already checked to be non-zero.
uint64_t align_up(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The info field of the ELF section data is shared: here it holds the parsed .eh_frame record,
// while elf_parse_eh_frame_entry stores a text section in the same field. The info_type test is
// what makes the cast valid, and a null result means the section was not parsed and has to be
// treated as plain bytes.
eh_frame_section_info* section_info_of(const kov_section* section) {
  if (section->info_type != KOV_SEC_INFO_EH_FRAME || elf_section_data(section) == nullptr) return nullptr;
  return static_cast<eh_frame_section_info*>(elf_section_data(section)->info);
}

unsigned pointer_size_of(kov_file* file, kov_section* section) {
  const elf_backend_hooks* bed = elf_hooks(file);
  return bed->eh_frame_addr_size != nullptr ? bed->eh_frame_addr_size(file, section)
                                            : elf_eh_frame_address_size_default(file, section);
}

// A back end without the hook is taken to allow PC-relative pointers; the hook is needed only to
// forbid them for some file or section.
bool relative_ok(kov_file* file, kov_link_info* info, kov_section* section) {
  const elf_backend_hooks* bed = elf_hooks(file);
  return bed->eh_frame_relative_ok == nullptr || bed->eh_frame_relative_ok(file, info, section);
}

// The encoding with a PC-relative application; an absolute pointer becomes the signed format of its width.
uint8_t make_pc_relative(uint8_t encoding, unsigned pointer_size) {
  // The width must stay the same, since the field is rewritten in place. With 8-byte pointers an
  // absolute 0x00 becomes 0x0c and then, with the PC-relative bit, 0x1c; with 4-byte pointers it
  // becomes 0x1b. An encoding with an explicit format keeps it, so 0x03 becomes 0x13. The signed
  // formats are needed because a PC-relative distance may be negative.
  if ((encoding & 0x7) == eh_pe::ABSPTR) {
    switch (pointer_size) {
      case 2: encoding |= 0x0a; break;
      case 4: encoding |= 0x0b; break;
      case 8: encoding |= 0x0c; break;
      default: break;
    }
  }
  return static_cast<uint8_t>(encoding | eh_pe::PCREL);
}

// The input sections of an output section in link order.
template <typename Visit>
void for_each_input_section(kov_section* output_section, Visit visit) {
  for (auto* p = static_cast<kov_link_order_entry*>(output_section->map_head); p != nullptr; p = p->next)
    if (p->kind == LINK_ORDER_INPUT_SECTION && p->u.indirect.section != nullptr) visit(p->u.indirect.section);
}

// Whether a section is the last input of its output section (only that one keeps its zero terminator).
bool is_last_input_section(kov_section* section) {
  // A section without a usable output section, or whose output has no link order yet, counts as
  // last. Its terminator is then kept rather than lost.
  kov_section* out = section->output_section;
  if (out == nullptr || kov_is_absolute_section(out) || out->map_head == nullptr) return true;
  kov_section* last = nullptr;
  for_each_input_section(out, [&](kov_section* s) { last = s; });
  return last == nullptr || last == section;
}

void report_through_map(kov_link_info* info, const char* format, kov_file* file, kov_section* section) {
  if (info != nullptr && info->callbacks != nullptr && info->callbacks->report_map_info != nullptr)
    info->callbacks->report_map_info(format, file, section);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Byte helpers

uint64_t elf_eh_read_value(kov_file* file, const uint8_t* bytes, unsigned width, bool is_signed) {
  // Widths other than 2, 4 and 8 are a caller's mistake. They raise the assertion and read as 0,
  // so a width of 0 from elf_eh_pointer_width has to be handled before coming here.
  if (width != 2 && width != 4 && width != 8) {
    kov_assertion_failed(__FILE__, __LINE__);
    return 0;
  }
  uint64_t value = kov_get_bits(bytes, width * 8, file_is_big_endian(file));
  if (is_signed && width < 8) {
    // Sign extension without a branch: flipping the sign bit and subtracting it leaves small
    // values alone and carries negative ones through the upper bits. For width 2 and 0xfffe, the
    // flip gives 0x7ffe, and subtracting 0x8000 gives 0xfffffffffffffffe, which is -2 modulo 2^64.
    uint64_t sign = uint64_t{1} << (width * 8 - 1);
    value = (value ^ sign) - sign;
  }
  return value;
}

void elf_eh_write_value(kov_file* file, uint8_t* bytes, uint64_t value, unsigned width) {
  if (width != 2 && width != 4 && width != 8) {
    kov_assertion_failed(__FILE__, __LINE__);
    return;
  }
  // The value is cut to the width without a range check. A caller that needs to know whether it
  // fits has to test that first, as fill_search_table does.
  kov_put_bits(value, bytes, width * 8, file_is_big_endian(file));
}

// Seven bits per byte, lowest group first, so 0x80 0x01 reads as 128. The cursor and the value
// change only on success; if the bytes end before one with a clear top bit, both are left as they
// were and the result is false.
bool elf_eh_read_uleb128(const uint8_t** cursor, const uint8_t* end, uint64_t* value) {
  uint64_t result = 0;
  unsigned shift = 0;
  for (const uint8_t* p = *cursor; p < end; ++p) {
    // Shifting a 64-bit value by 64 or more is undefined in C++, so the groups beyond that are
    // dropped. The loop still runs to the last byte, which keeps the cursor right for overlong
    // encodings padded with continuation bytes.
    if (shift < 64) result |= static_cast<uint64_t>(*p & 0x7f) << shift;
    shift += 7;
    if ((*p & 0x80) == 0) {
      *cursor = p + 1;
      *value = result;
      return true;
    }
  }
  return false;
}

bool elf_eh_read_sleb128(const uint8_t** cursor, const uint8_t* end, int64_t* value) {
  uint64_t result = 0;
  unsigned shift = 0;
  for (const uint8_t* p = *cursor; p < end; ++p) {
    if (shift < 64) result |= static_cast<uint64_t>(*p & 0x7f) << shift;
    shift += 7;
    if ((*p & 0x80) == 0) {
      // Bit 0x40 of the last byte is the sign. For the single byte 0x78 the result is 120 with
      // shift 7, and setting the bits from 7 upwards gives 120 - 128 = -8. At a shift of 64 or
      // more the value is already full and nothing is left to extend.
      if (shift < 64 && (*p & 0x40) != 0) result |= ~uint64_t{0} << shift;
      *cursor = p + 1;
      *value = static_cast<int64_t>(result);
      return true;
    }
  }
  return false;
}

unsigned elf_eh_pointer_width(unsigned encoding, unsigned pointer_size) {
  // Indirect and the reserved applications have no width we can edit.
  if ((encoding & 0x60) == 0x60) return 0;
  // The low three bits choose the format and bit 3 only adds the sign, so 0x03 and 0x0b both give
  // 4. The flag 0x80 is not looked at: 0x9b also gives 4. A result of 0 means the pointer cannot
  // be stepped over, and the parser rejects the section for it.
  switch (encoding & 7) {
    case eh_pe::ABSPTR: return pointer_size;
    case eh_pe::UDATA2: return 2;
    case eh_pe::UDATA4: return 4;
    case eh_pe::UDATA8: return 8;
    default: return 0;
  }
}

namespace {

// Operand shapes of the call-frame instructions, by opcode.
enum class cfa_operands : uint8_t { none, leb, two_leb, block, leb_block, set_loc, bytes1, bytes2, bytes4, bytes8, bad };

cfa_operands cfa_operands_of(uint8_t op) {
  // The top two bits form the primary opcode, whose low six bits carry an operand of their own.
  // They have to be looked at first, because the second switch compares the full byte: 0x86 is a
  // register offset with one ULEB128 operand, not an extended opcode.
  switch (op >> 6) {
    case 1: return cfa_operands::none;  // DW_CFA_advance_loc: the delta is in the opcode
    case 2: return cfa_operands::leb;   // DW_CFA_offset: register in the opcode, ULEB128 offset
    case 3: return cfa_operands::none;  // DW_CFA_restore
    default: break;
  }
  switch (op) {
    case 0x00: case 0x0a: case 0x0b: case 0x2d: return cfa_operands::none;  // nop, remember/restore state, window
    case 0x06: case 0x07: case 0x08: case 0x0d: case 0x0e: case 0x13: case 0x2e:
      return cfa_operands::leb;  // restore_extended, undefined, same_value, def_cfa_register/offset(_sf), args
    case 0x05: case 0x09: case 0x0c: case 0x11: case 0x12: case 0x14: case 0x15: case 0x2f:
      return cfa_operands::two_leb;  // offset_extended(_sf), register, def_cfa(_sf), val_offset(_sf), neg offset
    case 0x0f: return cfa_operands::block;                      // def_cfa_expression
    case 0x10: case 0x16: return cfa_operands::leb_block;       // expression, val_expression
    case DW_CFA_SET_LOC: return cfa_operands::set_loc;
    case 0x02: return cfa_operands::bytes1;                     // advance_loc1
    case 0x03: return cfa_operands::bytes2;                     // advance_loc2
    case 0x04: return cfa_operands::bytes4;                     // advance_loc4
    case 0x1d: return cfa_operands::bytes8;                     // advance_loc8
    // An unknown opcode has an unknown length, so nothing after it can be located. The failure
    // travels through elf_eh_skip_cfa_op and trim_padding and makes the whole section count as
    // unparsed.
    default: return cfa_operands::bad;
  }
}

bool skip_bytes(const uint8_t** cursor, const uint8_t* end, uint64_t count) {
  // The count is compared with the remaining length instead of being added to the pointer, as a
  // huge ULEB128 block length would otherwise carry the pointer far outside the buffer.
  if (count > static_cast<uint64_t>(end - *cursor)) return false;
  *cursor += count;
  return true;
}

bool skip_leb128(const uint8_t** cursor, const uint8_t* end) {
  uint64_t ignored;
  // Signed operands are stepped over with the unsigned reader too, since both forms end at the
  // first byte with a clear top bit and only the length matters here.
  return elf_eh_read_uleb128(cursor, end, &ignored);
}

}  // namespace

bool elf_eh_skip_cfa_op(const uint8_t** cursor, const uint8_t* end, unsigned pointer_width) {
  if (*cursor >= end) return false;
  // The instruction is walked on a private copy of the cursor, which is stored back only when
  // opcode and operands all lie before the end. On failure the caller still points at the opcode
  // that could not be read.
  const uint8_t* p = *cursor;
  uint8_t op = *p++;
  uint64_t length = 0;
  bool ok = true;
  switch (cfa_operands_of(op)) {
    case cfa_operands::none: break;
    case cfa_operands::leb: ok = skip_leb128(&p, end); break;
    case cfa_operands::two_leb: ok = skip_leb128(&p, end) && skip_leb128(&p, end); break;
    case cfa_operands::block: ok = elf_eh_read_uleb128(&p, end, &length) && skip_bytes(&p, end, length); break;
    case cfa_operands::leb_block:
      ok = skip_leb128(&p, end) && elf_eh_read_uleb128(&p, end, &length) && skip_bytes(&p, end, length);
      break;
    // DW_CFA_set_loc carries a code address in the encoding of the FDE's own pointers, so it is
    // the one operand whose size depends on the CIE. That is why pointer_width has to be passed
    // in, and a width of 0 makes the instruction unreadable.
    case cfa_operands::set_loc: ok = pointer_width != 0 && skip_bytes(&p, end, pointer_width); break;
    case cfa_operands::bytes1: ok = skip_bytes(&p, end, 1); break;
    case cfa_operands::bytes2: ok = skip_bytes(&p, end, 2); break;
    case cfa_operands::bytes4: ok = skip_bytes(&p, end, 4); break;
    case cfa_operands::bytes8: ok = skip_bytes(&p, end, 8); break;
    case cfa_operands::bad: ok = false; break;
  }
  if (ok) *cursor = p;
  return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// Back-end hooks and the header state

unsigned elf_eh_frame_address_size_default(kov_file* file, kov_section*) {
  return elf_data(file)->header.e_ident[elf::EI_CLASS] == elf::ELFCLASS64 ? 8 : 4;
}

bool elf_eh_frame_relative_allowed(kov_file*, kov_link_info*, kov_section*) { return true; }

unsigned elf_eh_frame_pc_relative_encoding(kov_file*, kov_link_info*, kov_section* output_section, uint64_t offset,
                                           kov_section* location_section, uint64_t location_offset,
                                           uint64_t* value) {
  *value = output_section->vma + offset -
           (location_section->output_section->vma + location_section->output_offset + location_offset);
  return eh_pe::PCREL | eh_pe::SDATA4;
}

// The state is made on first use and filled with zeros, so a fresh one has no table wanted, no
// FDEs and no header section. The result is null without an ELF link table or when the allocation
// fails, and callers have to test for it. The link table owns it until
// elf_eh_frame_header_release.
eh_frame_header_info* elf_eh_frame_header_of(kov_link_info* info) {
  elf_link_table* table = info != nullptr ? elf_link_table_of(info) : nullptr;
  if (table == nullptr) return nullptr;
  if (table->eh_frame_header == nullptr)
    table->eh_frame_header = static_cast<eh_frame_header_info*>(std::calloc(1, sizeof(eh_frame_header_info)));
  return table->eh_frame_header;
}

void elf_eh_frame_header_release(elf_link_table* table) {
  eh_frame_header_info* hdr = table->eh_frame_header;
  if (hdr == nullptr) return;
  // The flag tells which set of tables is in use: the list of entry sections for compact
  // unwinding, or the CIE hash and the search rows. Only that set is freed. Deleting the hash also
  // frees the key copies that merged_cie put there, through the std::free given at its creation.
  if (hdr->is_compact) {
    std::free(hdr->entries);
  } else {
    if (hdr->cie_table != nullptr) open_hash_delete(hdr->cie_table);
    std::free(hdr->array);
  }
  std::free(hdr);
  table->eh_frame_header = nullptr;
}

namespace {

// Once cleared, elf_eh_frame_size_header reserves no room for rows and the header is written
// without a search table. One unparsable section is enough for this, because a table that misses
// FDEs would send a binary search to the wrong result.
void clear_table_wanted(kov_link_info* info) {
  if (eh_frame_header_info* hdr = elf_eh_frame_header_of(info)) hdr->table_wanted = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Parsing

// The relocations of the section being parsed, walked in offset order along with the entries.
class reloc_cursor {
 public:
  explicit reloc_cursor(elf_reloc_cookie* cookie) : cookie_(cookie) {
    // The position lives in the cookie, not in this object, so starting a parse moves
    // current_reloc for other users of the cookie as well. They have to set it again themselves,
    // as fde_is_kept does from the stored index.
    if (cookie != nullptr) cookie->current_reloc = cookie->first_reloc;
  }
  bool empty() const { return cookie_ == nullptr || cookie_->first_reloc == cookie_->reloc_end; }
  uint32_t index() const {
    // The index of the next unread relocation. It is recorded for each entry and for the
    // personality pointer, so that editing can return to that relocation later without searching.
    return cookie_ == nullptr ? 0 : static_cast<uint32_t>(cookie_->current_reloc - cookie_->first_reloc);
  }
  const elf_reloc_record* current() const { return at_end() ? nullptr : cookie_->current_reloc; }
  // Every relocation before the offset must be a none relocation.
  bool none_before(uint64_t offset) {
    // Relocations with r_info of zero are passed over, and the first other one stops the walk. The
    // parser uses this for bytes it reads as plain data, where a relocation would mean that the
    // value seen now is not the final one.
    for (; !at_end() && cookie_->current_reloc->r_offset < offset; ++cookie_->current_reloc)
      if (cookie_->current_reloc->r_info != 0) return false;
    return true;
  }
  void skip_before(uint64_t offset) {
    while (!at_end() && cookie_->current_reloc->r_offset < offset) ++cookie_->current_reloc;
  }
  bool at(uint64_t offset) const { return !at_end() && cookie_->current_reloc->r_offset == offset; }
  // Several relocations may apply to the same field, so the loop steps over the whole run and not
  // just the first.
  void skip_at(uint64_t offset) {
    while (at(offset)) ++cookie_->current_reloc;
  }

 private:
  bool at_end() const { return cookie_ == nullptr || cookie_->current_reloc >= cookie_->reloc_end; }
  elf_reloc_cookie* cookie_;
};

// The text section an FDE's initial-location relocation refers to, through the back end's collection hook. Unlike
// section collection's own walk, the look-up marks no symbol as reached.
kov_section* fde_text_section(kov_section* section, kov_link_info* info, elf_reloc_cookie* cookie,
                              const elf_reloc_record* reloc) {
  // The symbol index sits in the upper part of r_info, and symbol_shift differs between the 32-bit
  // and 64-bit relocation formats. Index 0 is the null symbol, which names no section.
  uint64_t index = reloc->r_info >> cookie->symbol_shift;
  if (index == 0) return nullptr;
  elf_gc_mark_hook hook = elf_hooks(section->owner)->gc_reloc_target;
  if (index < cookie->local_symbol_count && cookie->local_symbols != nullptr &&
      elf::st_bind(cookie->local_symbols[index].st_info) == elf::STB_LOCAL) {
    const elf_symbol_record* symbol = &cookie->local_symbols[index];
    return hook != nullptr ? hook(section, info, reloc, nullptr, symbol)
                           : elf_section_for_index(cookie->owner, symbol->st_shndx);
  }
  // Global entries are stored from first_global_index on, so the index has to be rebased before
  // the array is used. The first comparison also protects the unsigned subtraction in the second
  // from wrapping.
  if (index < cookie->first_global_index || index - cookie->first_global_index >= cookie->global_symbol_count)
    return nullptr;
  elf_link_entry* h = elf_follow_links(cookie->global_symbols[index - cookie->first_global_index]);
  if (h == nullptr) return nullptr;
  return hook != nullptr ? hook(section, info, reloc, h, nullptr) : elf_entry_section(h);
}


// Parses one section into private vectors and publishes the result only when all of it is
// understood. parse() copies the bytes, counts entries to size the vectors, then reads CIEs and
// FDEs in section order while the relocation cursor moves along. attach() copies the records to
// the file's pool and links them to the section. It has to follow a successful parse().
class eh_frame_parser {
 public:
  eh_frame_parser(kov_file* file, kov_link_info* info, kov_section* section, elf_reloc_cookie* cookie)
      : file_(file), info_(info), section_(section), cookie_(cookie), relocs_(cookie) {}

  // Parses the section into the entries and keys; false when a requirement fails.
  bool parse() {
    if (!read_contents()) return false;
    uint32_t cie_count = 0;
    if (!count_entries(&count_, &cie_count)) return false;
    // Both vectors get their final size before an entry is read, because parsing stores pointers
    // between entries and keys. Growing either one later would leave those pointers dangling.
    entries_.assign(count_, eh_frame_entry_info{});
    keys_.assign(cie_count, eh_frame_cie_key{});
    set_locs_.assign(count_, {});
    // The second walk has to meet exactly as many entries and CIEs as the counting walk did, or
    // part of the arrays would stay blank.
    return parse_entries() && parsed_ == count_ && cies_ == cie_count;
  }

  // Hangs the parse on the section, on the file's pool.
  bool attach() {
    auto* sinfo = static_cast<eh_frame_section_info*>(kov_pool_zalloc(file_, sizeof(eh_frame_section_info)));
    if (sinfo == nullptr) return false;
    sinfo->count = count_;
    sinfo->entries = static_cast<eh_frame_entry_info*>(
        kov_pool_zalloc(file_, std::max<uint64_t>(1, count_) * sizeof(eh_frame_entry_info)));
    // Keys serve only to merge CIEs. Without them, as in relocatable output, merged_cie sees a
    // null key and keeps each CIE that is used.
    bool keep_keys = !elf_output_is_relocatable(info_) && !keys_.empty();
    if (keep_keys)
      sinfo->cies = static_cast<eh_frame_cie_key*>(kov_pool_zalloc(file_, keys_.size() * sizeof(eh_frame_cie_key)));
    // The allocation for entries asks for at least one record, so a null pointer here means
    // failure and not an empty section.
    if (sinfo->entries == nullptr || (keep_keys && sinfo->cies == nullptr)) return false;
    // Entries and keys point at each other: rebase those links on the copies.
    std::memcpy(sinfo->entries, entries_.data(), count_ * sizeof(eh_frame_entry_info));
    if (keep_keys) std::memcpy(sinfo->cies, keys_.data(), keys_.size() * sizeof(eh_frame_cie_key));
    for (uint32_t i = 0; i < count_; ++i) {
      eh_frame_entry_info& e = sinfo->entries[i];
      if (e.is_cie) {
        // The copied pointer still refers to the vector, so its index there is taken and applied
        // to the pool copy. The same is done below for an FDE's CIE; an FDE whose link is already
        // null, because its range was empty, stays null and is later dropped.
        e.link.key = keep_keys ? sinfo->cies + (entries_[i].link.key - keys_.data()) : nullptr;
      } else if (e.link.cie != nullptr) {
        e.link.cie = sinfo->entries + (entries_[i].link.cie - entries_.data());
      }
      // Only FDEs whose DW_CFA_set_loc operands will need rewriting have a list here. The first
      // word holds the number of operands and the offsets follow, so the pool block needs no
      // separate length.
      if (!set_locs_[i].empty()) {
        auto* block = static_cast<uint32_t*>(kov_pool_alloc(file_, set_locs_[i].size() * sizeof(uint32_t)));
        if (block == nullptr) return false;
        std::memcpy(block, set_locs_[i].data(), set_locs_[i].size() * sizeof(uint32_t));
        e.set_loc = block;
      }
    }
    if (keep_keys)
      for (eh_frame_cie_key& k : std::span(sinfo->cies, keys_.size()))
        k.cie_entry = sinfo->entries + (k.cie_entry - entries_.data());
    // Each FDE goes on the front of its text section's list.
    for (auto [text, index] : fde_pushes_) {
      eh_frame_entry_info* e = sinfo->entries + index;
      e->next_for_section = static_cast<eh_frame_entry_info*>(elf_section_data(text)->fde_list);
      elf_section_data(text)->fde_list = e;
    }
    // Setting the type together with the info is the moment when the other functions begin to see
    // the section as parsed. All steps that can fail come before the FDE lists are touched, so a
    // failed attach leaves no text section pointing at half-built entries.
    section_->info_type = KOV_SEC_INFO_EH_FRAME;
    elf_section_data(section_)->info = sinfo;
    return true;
  }

 private:
  bool read_contents() {
    // Entry offsets and sizes are stored in 32 bits, which a larger section would overflow.
    if (section_->size > UINT32_MAX) return false;
    // Bytes another editor has changed (their raw size kept apart) are not parsed again; and nothing is sized from a
    // header before the file is known to hold what it claims.
    if (section_->raw_size != 0 && section_->raw_size != section_->size) return false;
    if (section_->compress_status == KOV_COMPRESS_STATUS_NONE &&
        !kov_section_size_within_file(file_, section_, section_->size))
      return false;
    buffer_.resize(section_->size);
    uint8_t* data = buffer_.data();
    if (!kov_get_full_section_contents(file_, section_, &data)) return false;
    // The call may put a different buffer into data. The bytes are then copied into the vector and
    // that buffer is freed here, so the parser has a single owner for its contents either way.
    if (data != buffer_.data()) {
      std::memcpy(buffer_.data(), data, section_->size);
      std::free(data);
    }
    pointer_size_ = pointer_size_of(file_, section_);
    return pointer_size_ != 0;
  }

  uint64_t size() const { return buffer_.size(); }
  uint32_t word_at(uint64_t offset) const {
    return static_cast<uint32_t>(elf_eh_read_value(file_, buffer_.data() + offset, 4, false));
  }

  bool count_entries(uint32_t* entries, uint32_t* cies) const {
    uint64_t offset = 0;
    *entries = *cies = 0;
    while (offset < size()) {
      // A length word has to fit before it is read, and a non-zero length must also cover the id
      // word that follows it. These checks make the later word_at(offset + 4) in parse_entries
      // valid without repeating them.
      if (size() - offset < 4) return false;
      uint32_t length = word_at(offset);
      if (length == LENGTH_64BIT_FORMAT) return false;
      ++*entries;
      // A zero length ends the walk and counts as one entry, whatever follows it. For a CIE of
      // length 20, an FDE of length 28 and a terminator, the offsets are 0, 24 and 56, which gives
      // three entries and one CIE. Bytes after the terminator are examined by parse_terminator.
      if (length == 0) break;
      if (size() - offset - 4 < 4) return false;
      if (word_at(offset + 4) == 0) ++*cies;
      // The length covers the id word, so length - 4 bytes have to remain after it. Lengths of 1
      // to 3 are too short for the id and fail as well.
      if (size() - offset - 8 < length - 4u || length < 4) return false;
      offset += 4 + uint64_t{length};
    }
    return true;
  }

  bool parse_entries() {
    uint64_t offset = 0;
    while (offset < size() && parsed_ < count_) {
      eh_frame_entry_info& e = entries_[parsed_];
      uint32_t length = word_at(offset);
      if (size() - offset - 4 < length) return false;
      e.offset = static_cast<uint32_t>(offset);
      e.size = 4 + length;
      e.reloc_index = relocs_.index();
      // Entries start out as removed. elf_eh_frame_discard brings back the FDEs it keeps, and each
      // of those brings back its CIE, so a CIE that no kept FDE uses disappears without a separate
      // pass.
      e.removed = 1;
      if (length == 0) {
        ++parsed_;
        return parse_terminator(offset + 4);
      }
      uint64_t end = offset + 4 + length;
      // A zero id marks a CIE; in an FDE the same word is the distance back to its CIE. The entry
      // counter moves on only afterwards, because trim_padding uses parsed_ as the index of the
      // entry being read.
      bool ok = word_at(offset + 4) == 0 ? parse_cie(e, offset, end) : parse_fde(e, offset, end);
      if (!ok) return false;
      ++parsed_;
      offset = end;
    }
    return true;
  }

  // A zero terminator may only be followed by zero words up to the end.
  bool parse_terminator(uint64_t from) {
    if ((size() - from) % 4 != 0) return false;
    for (uint64_t p = from; p < size(); p += 4)
      if (word_at(p) != 0) return false;
    return relocs_.none_before(size());
  }

  // A bounded reader over one entry.
  struct entry_reader {
    const uint8_t* base;
    // Stays at or below end, which is what lets skip() subtract the two without wrapping. Both are
    // offsets from base, the start of the section and not of the entry, so they can be compared
    // directly with relocation offsets.
    uint64_t position;
    uint64_t end;
    bool byte(uint8_t* out) {
      if (position >= end) return false;
      *out = base[position++];
      return true;
    }
    bool skip(uint64_t count) {
      if (count > end - position) return false;
      position += count;
      return true;
    }
    bool uleb(uint64_t* out) {
      const uint8_t* p = base + position;
      if (!elf_eh_read_uleb128(&p, base + end, out)) return false;
      position = static_cast<uint64_t>(p - base);
      return true;
    }
    bool sleb(int64_t* out) {
      const uint8_t* p = base + position;
      if (!elf_eh_read_sleb128(&p, base + end, out)) return false;
      position = static_cast<uint64_t>(p - base);
      return true;
    }
  };

  bool parse_cie(eh_frame_entry_info& e, uint64_t offset, uint64_t end) {
    e.is_cie = 1;
    eh_frame_cie_key& key = keys_[cies_++];
    key.cie_entry = &e;
    key.length = static_cast<uint32_t>(end - offset - 4);
    e.link.key = &key;
    // Only CIEs already read are listed here, so an FDE can refer back to a CIE but not forward to
    // a later one.
    cie_offsets_.push_back({static_cast<uint32_t>(offset), &e, &key});
    // The fields begin after the length and id words: the version is at offset 8 of the entry and
    // the augmentation string at offset 9. The constants 8 and 9 in the adjusting and writing code
    // depend on this layout.
    entry_reader r{buffer_.data(), offset + 8, end};
    if (!r.byte(&key.version) || (key.version != 1 && key.version != 3 && key.version != 4)) return false;
    if (!read_augmentation_string(r, key, e)) return false;
    // The bytes read so far must be final. A relocation on the id, the version or the string would
    // make this parse describe something other than the linked section.
    if (!relocs_.none_before(r.position)) return false;
    bool old_eh = std::strncmp(key.augmentation, "eh", 2) == 0;
    if (old_eh) {
      if (!r.skip(pointer_size_)) return false;
      relocs_.skip_before(r.position);
    }
    if (key.version == 4) {
      uint8_t address_size, segment_size;
      if (!r.byte(&address_size) || !r.byte(&segment_size) || address_size != pointer_size_ || segment_size != 0)
        return false;
    }
    if (!r.uleb(&key.code_align) || !r.sleb(&key.data_align)) return false;
    if (key.version == 1) {
      uint8_t column;
      if (!r.byte(&column)) return false;
      key.ra_column = column;
    } else if (!r.uleb(&key.ra_column)) {
      return false;
    }
    if (!relocs_.none_before(r.position)) return false;
    // The value for an absent pointer is set first, so a CIE without the letter P, L or R is
    // recognised later by its encoding alone.
    key.per_encoding = key.lsda_encoding = key.fde_encoding = eh_pe::OMIT;
    if (!old_eh && !parse_augmentation_data(r, key, e, offset)) return false;
    // Counts the bytes from the end of the augmentation string to the first instruction, so it
    // covers the alignment factors and the return-address column along with the augmentation data.
    // elf_eh_frame_offset_adjust uses it to find where bytes inserted after the data begin to
    // shift a symbol.
    uint64_t data_length = r.position - (offset + 9 + e.aug_str_len);
    if (data_length > 31) return false;  // does not fit the record's field
    e.aug_data_len = static_cast<unsigned>(data_length);
    // Comes after the augmentation is read, since it needs the encodings, and before trim_padding
    // and the copies below, since it replaces an absent FDE encoding by the absolute one that both
    // rely on.
    plan_relative_encodings(key, e);
    uint64_t instructions = end - r.position;
    std::memcpy(key.initial_instructions, buffer_.data() + r.position,
                std::min<uint64_t>(instructions, KEPT_INITIAL_INSTRUCTIONS));
    if (!relocs_.none_before(end)) return false;
    if (!elf_output_is_relocatable(info_)) e.per_encoding_relative = application_of(key.per_encoding) == eh_pe::PCREL;
    uint64_t trimmed;
    // Trailing padding is left out of the size and of the key. Two CIEs that differ only in the
    // number of DW_CFA_nop bytes at the end thus get equal lengths and can be merged.
    if (!trim_padding(e, key, r.position, end, &trimmed)) return false;
    instructions -= trimmed;
    if (instructions > 255) return false;  // does not fit the record's field
    key.initial_insn_length = static_cast<uint8_t>(instructions);
    key.length -= static_cast<uint32_t>(trimmed);
    e.fde_encoding = key.fde_encoding;
    e.lsda_encoding = key.lsda_encoding;
    return true;
  }

  bool read_augmentation_string(entry_reader& r, eh_frame_cie_key& key, eh_frame_entry_info& e) {
    const uint8_t* start = buffer_.data() + r.position;
    const void* nul = std::memchr(start, 0, r.end - r.position);
    if (nul == nullptr) return false;
    uint64_t length = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - start);
    // The key is zero-filled when created and at most 19 characters are copied, so the stored
    // string stays terminated and strcmp and strlen can be used on it.
    if (length + 1 > MAX_AUGMENTATION) return false;
    std::memcpy(key.augmentation, start, length);
    e.aug_str_len = static_cast<unsigned>(length + 1);
    return r.skip(length + 1);
  }

  bool read_encoding(entry_reader& r, uint8_t* encoding) {
    if (!relocs_.none_before(r.position) || !r.byte(encoding)) return false;
    // An encoding without a usable width fails the parse already here, which is why the callers
    // can step over the pointer afterwards without testing for 0.
    return elf_eh_pointer_width(*encoding, pointer_size_) != 0;
  }

  bool parse_augmentation_data(entry_reader& r, eh_frame_cie_key& key, eh_frame_entry_info& e, uint64_t offset) {
    const char* letter = key.augmentation;
    // With a leading z the data starts with its own size. The remaining letters then name the data
    // fields in order, so letters and data have to be walked together; an unknown letter has data
    // of unknown size and ends the parse.
    if (*letter == 'z') {
      if (!r.uleb(&key.augmentation_size) || !relocs_.none_before(r.position)) return false;
      ++letter;
    }
    for (; *letter != '\0'; ++letter) {
      switch (*letter) {
        case 'L':
          if (!read_encoding(r, &key.lsda_encoding)) return false;
          break;
        case 'R':
          if (!read_encoding(r, &key.fde_encoding)) return false;
          break;
        // These two letters carry no augmentation data, so the reader does not move.
        case 'S':
        case 'B':
          break;
        case 'P':
          if (!parse_personality(r, key, e, offset)) return false;
          break;
        default:
          return false;
      }
    }
    return true;
  }

  bool parse_personality(entry_reader& r, eh_frame_cie_key& key, eh_frame_entry_info& e, uint64_t offset) {
    if (!read_encoding(r, &key.per_encoding)) return false;
    unsigned width = elf_eh_pointer_width(key.per_encoding, pointer_size_);
    if (application_of(key.per_encoding) == eh_pe::ALIGNED) {
      // Aligned pointers count their alignment from the start of the section.
      if (!r.skip(align_up(r.position, width) - r.position)) return false;
      if (width == 8) e.per_encoding_aligned8 = 1;
    }
    // Measured from the byte after the id, like lsda_offset and the set_loc offsets, so the field
    // is found again at 8 plus this value from the start of the entry. It is taken after alignment
    // padding and therefore points at the pointer itself.
    uint64_t personality_offset = r.position - (offset + 8);
    if (personality_offset > 255) return false;  // does not fit the record's field
    e.personality_offset = static_cast<unsigned>(personality_offset);
    // The personality pointer has to have a relocation, since the routine is identified by the
    // relocation's symbol and not by the bytes in the field. The index is stored now and turned
    // into that identity by resolve_personality.
    if (!relocs_.none_before(r.position) || !relocs_.at(r.position)) return false;
    key.personality.reloc_index = relocs_.index();
    relocs_.skip_at(r.position);
    return r.skip(width);
  }

  // Position-independent outputs want PC-relative FDE and LSDA pointers, which need no dynamic relocations.
  void plan_relative_encodings(eh_frame_cie_key& key, eh_frame_entry_info& e) {
    if (elf_output_is_pic(info_) && relative_ok(file_, info_, section_)) {
      // An absolute encoding that is written out in the CIE can be changed in place. If the CIE
      // has no R, the letter and its encoding byte must be inserted, and a CIE with an empty
      // augmentation also needs z and a size byte. That grows an empty-string CIE by four bytes
      // and each of its FDEs by one.
      if (key.fde_encoding != eh_pe::OMIT && application_of(key.fde_encoding) == eh_pe::ABSPTR) {
        e.make_relative = 1;
      } else if (key.fde_encoding == eh_pe::OMIT && application_of(key.per_encoding) != eh_pe::ALIGNED) {
        e.add_fde_encoding = 1;
        e.make_relative = 1;
        if (key.augmentation[0] == '\0') e.add_augmentation_size = 1;
      }
      // Only a possibility at this point. It becomes make_lsda_relative when parse_fde meets an
      // FDE whose LSDA field really has a relocation.
      if (key.lsda_encoding != eh_pe::OMIT && application_of(key.lsda_encoding) == eh_pe::ABSPTR)
        key.can_make_lsda_relative = 1;
    }
    // FDE pointers are absolute when the CIE names no encoding. This has to come after the tests
    // above, which need to tell an absent encoding from an explicit absolute one.
    if (key.fde_encoding == eh_pe::OMIT) key.fde_encoding = eh_pe::ABSPTR;
  }

  bool parse_fde(eh_frame_entry_info& e, uint64_t offset, uint64_t end) {
    uint32_t id = word_at(offset + 4);
    if (id > offset + 4) return false;
    // The id counts back from its own position. An FDE at 24 with id 28 has the field at 28, so
    // its CIE is at 0. The check before it rejects ids that would reach below the start of the
    // section.
    uint64_t cie_offset = offset + 4 - id;
    const cie_record* cie = nullptr;
    for (const cie_record& c : cie_offsets_)
      if (c.offset == cie_offset) cie = &c;
    if (cie == nullptr) return false;
    const eh_frame_cie_key& key = *cie->key;
    e.link.cie = cie->entry;
    // Copied from the CIE so that the size, offset and writing code can handle an FDE without
    // following its link, which merging may later turn to another CIE.
    e.make_relative = cie->entry->make_relative;
    e.add_augmentation_size = cie->entry->add_augmentation_size;
    uint64_t location = offset + 8;
    if (!relocs_.none_before(location)) return false;
    bool linker_made = (section_->flags & KOV_SEC_LINKER_CREATED) != 0;
    // The initial location needs a relocation, because that relocation's symbol tells which code
    // the FDE describes. Sections made by the linker itself may come without relocations; their
    // FDEs are then judged by their contents in fde_is_kept and join no text section's list.
    if (!(linker_made && relocs_.empty())) {
      if (!relocs_.at(location)) return false;
      if (kov_section* text = fde_text_section(section_, info_, cookie_, relocs_.current())) {
        if (text->owner != file_ || elf_section_data(text) == nullptr) return false;
        push_fde(text, &e);
      }
    }
    unsigned width = elf_eh_pointer_width(key.fde_encoding, pointer_size_);
    entry_reader r{buffer_.data(), location, end};
    if (width == 0 || !r.skip(2 * uint64_t{width})) return false;
    relocs_.skip_before(location + width);
    // A range that is zero and has no relocation covers no code. Clearing the link marks the FDE
    // for elf_eh_frame_discard, which skips FDEs without a CIE, but the entry still has to be
    // parsed to the end to keep the walk in step.
    if (!relocs_.at(location + width) &&
        elf_eh_read_value(file_, buffer_.data() + location + width, width, false) == 0) {
      report_through_map(info_, "discarding zero address range FDE in %pB(%pA).\n", file_, section_);
      e.link.cie = nullptr;
    }
    uint64_t augmentation_length = 0;
    bool has_z = key.augmentation[0] == 'z';
    if (has_z && !r.uleb(&augmentation_length)) return false;
    if (key.lsda_encoding != eh_pe::OMIT) {
      relocs_.skip_before(r.position);
      // An FDE without a relocation on its LSDA field does not set the flag, so a CIE whose FDEs
      // have no relocated LSDA keeps its encoding.
      if (relocs_.at(r.position) && key.can_make_lsda_relative) cie->entry->make_lsda_relative = 1;
      uint64_t lsda_offset = r.position - location;
      if (lsda_offset > 255) return false;  // does not fit the record's field
      e.lsda_offset = static_cast<uint8_t>(lsda_offset);
      // Without a z the size of the augmentation data is not stated, so everything up to the end
      // is passed over as data. No instructions are then examined and no padding is trimmed from
      // such an FDE.
      if (!has_z) augmentation_length = end - r.position;
    }
    if (!r.skip(augmentation_length)) return false;
    relocs_.skip_before(end);
    uint64_t trimmed;
    if (!trim_padding(e, key, r.position, end, &trimmed)) return false;
    e.fde_encoding = key.fde_encoding;
    e.lsda_encoding = key.lsda_encoding;
    return true;
  }

  // FDE lists of text sections change only once the whole parse succeeded.
  void push_fde(kov_section* text, eh_frame_entry_info* e) {
    // An index is stored instead of the pointer, because attach() needs the entry's place in the
    // pool copy and not in this vector.
    fde_pushes_.emplace_back(text, static_cast<uint32_t>(e - entries_.data()));
  }

  // Steps over the instructions and drops trailing DW_CFA_nop padding from the entry's size.
  bool trim_padding(eh_frame_entry_info& e, const eh_frame_cie_key& key, uint64_t start, uint64_t end,
                    uint64_t* trimmed) {
    unsigned width = elf_eh_pointer_width(key.fde_encoding, pointer_size_);
    const uint8_t* base = buffer_.data();
    const uint8_t* p = base + start;
    const uint8_t* stop = base + end;
    const uint8_t* last = p;
    // Element 0 is reserved for the count and filled in at the end. The offsets that follow
    // ascend, as the instructions are read in order, and elf_eh_frame_output_offset relies on that
    // for its early test against the first one.
    std::vector<uint32_t> set_loc{0};
    while (p < stop) {
      if (*p == DW_CFA_NOP) {
        ++p;
        continue;
      }
      const uint8_t* op = p;
      if (!elf_eh_skip_cfa_op(&p, stop, width)) return false;
      if (*op == DW_CFA_SET_LOC) set_loc.push_back(static_cast<uint32_t>(op + 1 - (base + e.offset + 8)));
      // Moves only past instructions that are not DW_CFA_nop, so a nop between two others stays.
      // With 10 instruction bytes of which the last 3 are nops, last stops at 7 and trimmed is 3.
      // The writer pads with nops again, so nothing is lost by dropping them.
      last = p;
    }
    set_loc[0] = static_cast<uint32_t>(set_loc.size() - 1);
    // The instructions of a CIE are shared by its FDEs, and no list of operands is kept for a CIE,
    // so an absolute or relative code address there could not be moved along.
    if (e.is_cie && set_loc[0] != 0) return false;
    *trimmed = static_cast<uint64_t>(stop - last);
    e.size -= static_cast<uint32_t>(*trimmed);
    // Operand offsets are needed only if the value depends on where it is stored, either already
    // or after the change to PC-relative. Absolute operands are left to their relocations.
    if (!e.is_cie && set_loc[0] != 0 && (application_of(key.fde_encoding) == eh_pe::PCREL || e.make_relative))
      set_locs_[parsed_] = std::move(set_loc);
    return true;
  }

  struct cie_record {
    uint32_t offset;
    eh_frame_entry_info* entry;
    eh_frame_cie_key* key;
  };

  kov_file* file_;
  kov_link_info* info_;
  kov_section* section_;
  elf_reloc_cookie* cookie_;
  reloc_cursor relocs_;
  std::vector<uint8_t> buffer_;
  // Read from the back end once the contents are in; it gives the width of absolute pointers
  // throughout the parse.
  unsigned pointer_size_ = 0;
  uint32_t count_ = 0;
  // The number of entries finished, and during parsing the index of the current one.
  uint32_t parsed_ = 0;
  uint32_t cies_ = 0;
  std::vector<eh_frame_entry_info> entries_;
  std::vector<eh_frame_cie_key> keys_;
  std::vector<std::vector<uint32_t>> set_locs_;
  // CIEs seen so far with their input offsets, searched for each FDE.
  std::vector<cie_record> cie_offsets_;
  // Text sections paired with FDE indexes, waiting for attach() to put them on the lists.
  std::vector<std::pair<kov_section*, uint32_t>> fde_pushes_;
};

}  // namespace

void elf_eh_frame_parse(kov_file* file, kov_link_info* info, kov_section* section, elf_reloc_cookie* cookie) {
  // Sections that are empty, already claimed by another kind of info or thrown out of the link are
  // left alone without a message and without giving up the table.
  if (section->size == 0 || section->info_type != KOV_SEC_INFO_NONE ||
      (section->output_section != nullptr && kov_is_absolute_section(section->output_section)) ||
      elf_section_data(section) == nullptr)
    return;
  eh_frame_parser parser(file, info, section, cookie);
  // The section info goes on only at the end of attach(), after which nothing fails.
  if (!parser.parse() || !parser.attach()) {
    // Failure is not fatal to the link. The section goes without parse info, so it is written as
    // it stands and its offsets are not translated; what is lost is the search table for the whole
    // output.
    section->info_type = KOV_SEC_INFO_NONE;
    elf_section_data(section)->info = nullptr;
    kov_report_error("error in %pB(%pA); no .eh_frame_hdr table will be created", file, section);
    clear_table_wanted(info);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Editing: which entries stay, merged CIEs, new offsets

namespace {

// Entry sizes include the length word, and parsing requires other entries to have at least an id
// word as well, so a size of 4 belongs only to a zero length.
bool is_terminator(const eh_frame_entry_info& e) { return e.size == 4; }

unsigned extra_augmentation_string_bytes(const eh_frame_entry_info& e) {
  // One byte each for an inserted z and an inserted R, and nothing for an FDE, which has no
  // string.
  return e.is_cie ? e.add_augmentation_size + e.add_fde_encoding : 0;
}
unsigned extra_augmentation_data_bytes(const eh_frame_entry_info& e) {
  // In a CIE, z brings a size byte and R an encoding byte. In an FDE, only z matters: it adds the
  // one-byte length of an empty augmentation.
  return e.is_cie ? e.add_augmentation_size + e.add_fde_encoding : e.add_augmentation_size;
}

// The size of an entry in the edited section, before alignment padding.
uint64_t output_entry_size(const eh_frame_entry_info& e) {
  if (is_terminator(e)) return 4;
  return e.size + extra_augmentation_string_bytes(e) + extra_augmentation_data_bytes(e);
}

uint64_t entry_alignment(const eh_frame_entry_info& e, unsigned pointer_size) {
  if (is_terminator(e)) return 4;
  // An 8-byte aligned personality pointer counts its padding from the start of the section, so its
  // CIE has to stay on an 8-byte boundary for the padding inside it to remain right.
  if (e.is_cie) return e.per_encoding_aligned8 ? 8 : 4;
  // With 8-byte FDE pointers the entry starts on a multiple of 8, which also puts the initial
  // location at offset 8 on one. Narrower pointers still get the 4 bytes that the length word
  // needs.
  return std::max(4u, elf_eh_pointer_width(e.fde_encoding, pointer_size));
}

// The FDE-encoding warnings are counted across the process, as the linker prints them once per run.
unsigned fde_encoding_warnings = 0;

void warn_fde_encoding(kov_file* file, kov_section* section) {
  if (fde_encoding_warnings < FDE_WARNING_LIMIT)
    kov_report_error("FDE encoding in %pB(%pA) prevents .eh_frame_hdr table being created", file, section);
  else if (fde_encoding_warnings == FDE_WARNING_LIMIT)
    kov_report_error("further warnings about FDE encoding preventing .eh_frame_hdr generation dropped");
  // The counter stops at 11: ten full warnings, then the notice that more are dropped, then
  // silence. Stopping it also keeps it from wrapping round and starting again.
  if (fde_encoding_warnings <= FDE_WARNING_LIMIT) ++fde_encoding_warnings;
}

bool fde_is_kept(kov_section* section, const eh_frame_entry_info& e, unsigned pointer_size,
                 elf_eh_frame_deleted_test deleted, elf_reloc_cookie* cookie) {
  bool no_relocs = cookie == nullptr || cookie->first_reloc == cookie->reloc_end;
  if ((section->flags & KOV_SEC_LINKER_CREATED) != 0 && no_relocs) {
    // Without relocations there is no symbol to ask about, so the address range decides: an FDE of
    // linker-made code with range 0 is dropped. When the range cannot be read, the FDE is kept, as
    // losing unwind information is worse than an unused entry.
    unsigned width = elf_eh_pointer_width(e.fde_encoding, pointer_size);
    if (section->contents == nullptr || width == 0 || uint64_t{e.offset} + 8 + 2 * width > section->size) return true;
    return elf_eh_read_value(section->owner, section->contents + e.offset + 8 + width, width,
                             encoding_is_signed(e.fde_encoding)) != 0;
  }
  if (no_relocs) return true;
  // The cursor is set back to the relocation noted at parse time, which should be the one on the
  // initial location. The deleted test gets the same cookie and may start its search from there,
  // so the position has to be right before the call.
  cookie->current_reloc = cookie->first_reloc + e.reloc_index;
  if (cookie->current_reloc >= cookie->reloc_end || cookie->current_reloc->r_offset != uint64_t{e.offset} + 8) {
    kov_assertion_failed(__FILE__, __LINE__);
    if (cookie->current_reloc > cookie->reloc_end) cookie->current_reloc = cookie->reloc_end;
  }
  return !deleted(uint64_t{e.offset} + 8, cookie);
}

// Resolves a CIE's personality routine to something that names it across inputs; false when its local symbol has
// no output (the CIE then stays unmerged).
bool resolve_personality(kov_file* file, kov_link_info* info, eh_frame_entry_info& cie, eh_frame_cie_key& key,
                         elf_reloc_cookie* cookie, kov_section* section) {
  if (key.per_encoding == eh_pe::OMIT) return true;
  // The index must be taken out before the bytes are cleared, because the members of personality
  // share their storage. Clearing first gives unused bytes a fixed value, and the hash and the
  // comparison look at those raw bytes.
  uint64_t reloc_index = key.personality.reloc_index;
  std::memset(key.personality.bytes, 0, sizeof key.personality.bytes);
  if (cookie == nullptr || reloc_index >= static_cast<uint64_t>(cookie->reloc_end - cookie->first_reloc)) return false;
  uint64_t index = cookie->first_reloc[reloc_index].r_info >> cookie->symbol_shift;
  bool binds_locally;
  bool local = index < cookie->local_symbol_count && cookie->local_symbols != nullptr &&
               elf::st_bind(cookie->local_symbols[index].st_info) == elf::STB_LOCAL;
  if (!local) {
    if (index < cookie->first_global_index || index - cookie->first_global_index >= cookie->global_symbol_count)
      return false;
    elf_link_entry* h = elf_follow_links(cookie->global_symbols[index - cookie->first_global_index]);
    if (h == nullptr) return false;
    // A global routine is identified by its final link entry, so CIEs from different inputs that
    // name the same symbol become equal.
    key.personality.entry = h;
    binds_locally = elf_symbol_binds_locally(h, info, true);
  } else {
    kov_section* s = elf_section_for_index(file, cookie->local_symbols[index].st_shndx);
    if (s == nullptr) return false;
    // A duplicate section that was dropped in favour of another is replaced by the one that was
    // kept before its output section is tested.
    if (s->kept_section != nullptr) s = s->kept_section;
    if (s->output_section == nullptr) return false;
    // A local symbol has meaning only within its file, so the identity is the file's id plus the
    // symbol index, and such CIEs merge only inside one input. The flag keeps these bytes from
    // matching a link entry pointer that happens to have the same value.
    key.local_personality = 1;
    key.personality.local.file_id = file->id;
    key.personality.local.symbol_index = static_cast<uint32_t>(index);
    binds_locally = true;
  }
  // The encoding is made relative only if the routine cannot be replaced at load time. An absolute
  // pointer to a symbol of another module has no distance known at link time and keeps its dynamic
  // relocation.
  if (binds_locally && elf_output_is_pic(info) && application_of(key.per_encoding) == eh_pe::ABSPTR &&
      relative_ok(file, info, section)) {
    cie.make_per_encoding_relative = 1;
    cie.per_encoding_relative = 1;
  }
  return true;
}

kov_section* output_section_of_cie(const eh_frame_cie_key& key) {
  // Reads the section view of the CIE's link, so the CIE must already have been marked as kept;
  // before that the same storage holds the key pointer.
  kov_section* s = key.cie_entry->link.section;
  return s != nullptr ? s->output_section : nullptr;
}

uint32_t compute_cie_hash(const eh_frame_cie_key& key) {
  uint32_t h = 0;
  auto feed = [&h](const void* bytes, size_t n) { h = incremental_hash_bytes(bytes, n, h); };
  feed(&key.length, 4);
  feed(&key.version, 1);
  feed(key.augmentation, std::strlen(key.augmentation) + 1);
  feed(&key.code_align, 8);
  feed(&key.data_align, 8);
  feed(&key.ra_column, 8);
  feed(&key.augmentation_size, 8);
  feed(key.personality.bytes, 8);
  kov_section* out = output_section_of_cie(key);
  // The output section is part of the identity because an FDE reaches its CIE by a distance within
  // one output section. Equal CIEs bound for different output sections therefore have to stay
  // apart.
  feed(&out, sizeof out);
  feed(&key.per_encoding, 1);
  feed(&key.lsda_encoding, 1);
  feed(&key.fde_encoding, 1);
  feed(&key.initial_insn_length, 1);
  feed(key.initial_instructions, std::min<size_t>(key.initial_insn_length, KEPT_INITIAL_INSTRUCTIONS));
  return h;
}

// Rehashing uses the stored value instead of computing it again, so the hash of a key stays the
// same even if the link's state has changed since it was inserted.
uint32_t stored_cie_hash(const void* key) { return static_cast<const eh_frame_cie_key*>(key)->hash; }

// The CIE an FDE of the output uses: its own, kept, or an equal CIE met before in any input.
eh_frame_entry_info* merged_cie(kov_file* file, kov_link_info* info, kov_section* section, eh_frame_entry_info* cie,
                                elf_reloc_cookie* cookie) {
  // A CIE is settled by its first kept FDE. Later FDEs get either the CIE itself or the one it was
  // merged into, without another look at the hash table.
  if (!cie->removed) return cie;
  if (cie->merged) return cie->link.merged_with;
  // The key has to be read before link.section is stored, as both use the same storage. After
  // these lines the CIE counts as kept, so each early return below, including those after a failed
  // allocation, simply leaves it unmerged and valid.
  eh_frame_cie_key* key = cie->link.key;
  cie->removed = 0;
  cie->link.section = section;
  if (key == nullptr) return cie;
  if (!resolve_personality(file, info, *cie, *key, cookie, section)) return cie;
  // Must be stored before the look-up, since elf_eh_cie_equal compares the hash fields too.
  key->hash = compute_cie_hash(*key);
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  if (hdr == nullptr) return cie;
  if (hdr->cie_table == nullptr) {
    hdr->cie_table = open_hash_try_create(1, stored_cie_hash, elf_eh_cie_equal, std::free);
    if (hdr->cie_table == nullptr) return cie;
  }
  void** slot = open_hash_find_slot_with_hash(hdr->cie_table, key, key->hash, 1);
  if (slot == nullptr) return cie;
  if (*slot == nullptr) {
    // The table owns a copy of the key and frees it when it is deleted. The copy's cie_entry still
    // points at the entry on the file's pool, which is what a later match returns.
    auto* copy = static_cast<eh_frame_cie_key*>(std::malloc(sizeof(eh_frame_cie_key)));
    if (copy == nullptr) return cie;
    *copy = *key;
    *slot = copy;
    return cie;
  }
  auto* stored = static_cast<eh_frame_cie_key*>(*slot);
  cie->removed = 1;
  cie->merged = 1;
  cie->link.merged_with = stored->cie_entry;
  // The FDEs of the dropped CIE now depend on the stored one, whose encoding byte is the one that
  // gets rewritten. If the request were not passed on, those FDEs would keep absolute LSDA
  // pointers.
  if (cie->make_lsda_relative) stored->cie_entry->make_lsda_relative = 1;
  return stored->cie_entry;
}

// Symbols that point into an edited .eh_frame move with the entries.
void adjust_local_symbols(kov_file* file, kov_section* section, elf_reloc_cookie* cookie) {
  if (cookie == nullptr || cookie->local_symbols == nullptr) return;
  bool moved = false;
  // Index 0 is the null symbol. Values of st_info up to 1 are local symbols without a type or of
  // object type; others, such as section symbols, keep their values.
  for (uint64_t i = 1; i < cookie->local_symbol_count; ++i) {
    elf_symbol_record& sym = cookie->local_symbols[i];
    if (sym.st_info > 1 || elf_section_for_index(file, sym.st_shndx) != section) continue;
    int64_t change = elf_eh_frame_offset_adjust(sym.st_value, section);
    if (change != 0) {
      sym.st_value += static_cast<uint64_t>(change);
      moved = true;
    }
  }
  elf_section_header& symtab = elf_data(file)->symtab_header;
  auto* cookie_symbols = reinterpret_cast<uint8_t*>(cookie->local_symbols);
  if (!moved || symtab.contents == cookie_symbols) return;
  // Later readers of the symbols must see the moved values: keep a copy with the file.
  uint64_t bytes = cookie->local_symbol_count * sizeof(elf_symbol_record);
  if (symtab.contents != nullptr) return;
  auto* copy = static_cast<uint8_t*>(kov_pool_alloc(file, bytes));
  if (copy == nullptr) return;
  std::memcpy(copy, cookie_symbols, bytes);
  symtab.contents = copy;
}

}  // namespace

// Computes the hash afresh and reads the link's section view, so it is valid for keys of CIEs that
// have been kept. The table itself uses the stored value.
uint32_t elf_eh_cie_hash(const void* key) { return compute_cie_hash(*static_cast<const eh_frame_cie_key*>(key)); }

int elf_eh_cie_equal(const void* a_, const void* b_) {
  const auto& a = *static_cast<const eh_frame_cie_key*>(a_);
  const auto& b = *static_cast<const eh_frame_cie_key*>(b_);
  // Cheap fields come first and the kept instructions last, where the length limit guards the
  // comparison. The old eh augmentation is refused outright, because it is followed by a pointer
  // that the key does not record.
  return a.length == b.length && a.hash == b.hash && a.version == b.version &&
         a.local_personality == b.local_personality && std::strcmp(a.augmentation, b.augmentation) == 0 &&
         std::strcmp(a.augmentation, "eh") != 0 && a.code_align == b.code_align && a.data_align == b.data_align &&
         a.ra_column == b.ra_column && a.augmentation_size == b.augmentation_size &&
         std::memcmp(a.personality.bytes, b.personality.bytes, 8) == 0 &&
         output_section_of_cie(a) == output_section_of_cie(b) && a.per_encoding == b.per_encoding &&
         a.lsda_encoding == b.lsda_encoding && a.fde_encoding == b.fde_encoding &&
         a.initial_insn_length == b.initial_insn_length && a.initial_insn_length <= KEPT_INITIAL_INSTRUCTIONS &&
         std::memcmp(a.initial_instructions, b.initial_instructions, a.initial_insn_length) == 0;
}

bool elf_eh_frame_discard(kov_file* file, kov_link_info* info, kov_section* section, elf_eh_frame_deleted_test deleted,
                          elf_reloc_cookie* cookie) {
  eh_frame_section_info* sinfo = section_info_of(section);
  if (sinfo == nullptr) return false;
  unsigned pointer_size = pointer_size_of(file, section);
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  for (eh_frame_entry_info& e : std::span(sinfo->entries, sinfo->count)) {
    if (is_terminator(e)) {
      // A zero length stops a reader of the output section, so one in the middle would hide the
      // FDEs of the inputs after it. Only the last input may keep it.
      e.removed = !is_last_input_section(section);
      continue;
    }
    // CIEs are not judged here; merged_cie brings them back when a kept FDE asks for them. FDEs
    // with no CIE are the empty ranges found in parsing and stay removed.
    if (e.is_cie || e.link.cie == nullptr) continue;
    if (!fde_is_kept(section, e, pointer_size, deleted, cookie)) continue;
    unsigned application = application_of(e.fde_encoding);
    if (elf_output_is_pic(info) &&
        ((application == eh_pe::ABSPTR && !e.make_relative) || application == eh_pe::ALIGNED)) {
      // Absolute FDE addresses of a position-independent output are not known until load time.
      if (hdr != nullptr) hdr->table_wanted = false;
      if (info->eh_frame_hdr_type != 0) warn_fde_encoding(file, section);
    }
    e.removed = 0;
    // Counts across all inputs. This number sizes both the header section and the row array, so
    // discarding has to be finished for each input before elf_eh_frame_size_header runs.
    if (hdr != nullptr) ++hdr->fde_count;
    e.link.cie = merged_cie(file, info, section, e.link.cie, cookie);
  }
  // The header's table has its own copies, and entries that were settled no longer use their key
  // pointers.
  sinfo->cies = nullptr;  // the keys live on the file's pool; merging is done

  // Second pass, once it is known which entries stay. An entry of 21 bytes followed by one aligned
  // to 4 puts the latter at 24, and the 3 bytes between them become padding of the first. Merged
  // and removed entries take no room and keep no new offset.
  uint64_t offset = 0;
  bool changed = false;
  for (eh_frame_entry_info& e : std::span(sinfo->entries, sinfo->count)) {
    if (e.removed) continue;
    offset = align_up(offset, entry_alignment(e, pointer_size));
    e.new_offset = static_cast<uint32_t>(offset);
    changed |= e.new_offset != e.offset;
    offset += output_entry_size(e);
  }
  // The input size is kept because the writer needs it to copy the contents, and
  // elf_eh_frame_output_offset to tell offsets inside the input from those behind it.
  section->raw_size = section->size;
  section->size = align_up(offset, 4);
  changed |= section->size != section->raw_size;
  if (changed) adjust_local_symbols(file, section, cookie);
  return changed;
}

namespace {

// The entry that holds an input offset: the last whose offset is not above it.
uint32_t entry_holding(const eh_frame_section_info* sinfo, uint64_t offset) {
  const eh_frame_entry_info* first = sinfo->entries;
  const eh_frame_entry_info* last = sinfo->entries + sinfo->count;
  // The entries are in ascending offset order, so a binary search works. With offsets 0, 24 and
  // 56, an offset of 30 stops at index 2 and gives entry 1. An offset below the first entry gives
  // 0; an empty list has to be excluded by the caller.
  const eh_frame_entry_info* it =
      std::upper_bound(first, last, offset, [](uint64_t x, const eh_frame_entry_info& e) { return x < e.offset; });
  return it == first ? 0 : static_cast<uint32_t>(it - first - 1);
}

uint64_t next_kept_offset(const eh_frame_section_info* sinfo, uint32_t index, const kov_section* section) {
  for (uint32_t i = index + 1; i < sinfo->count; ++i)
    if (!sinfo->entries[i].removed) return sinfo->entries[i].new_offset;
  // When no kept entry follows, the end of the edited section serves as the limit, so the last
  // entry also absorbs the final alignment.
  return section->size;
}

}  // namespace

// Returns the amount to add to a symbol's value, which may be negative, and 0 for sections that
// were not parsed. It needs the new offsets from elf_eh_frame_discard. For a merged CIE the result
// may lead into another input section, so both output offsets have to be set for it to be right.
int64_t elf_eh_frame_offset_adjust(uint64_t offset, kov_section* section) {
  eh_frame_section_info* sinfo = section_info_of(section);
  if (sinfo == nullptr || sinfo->count == 0) return 0;
  uint32_t index = entry_holding(sinfo, offset);
  const eh_frame_entry_info& e = sinfo->entries[index];
  int64_t delta;
  if (!e.removed) {
    delta = int64_t{e.new_offset} - int64_t{e.offset};
  } else if (e.is_cie && e.merged) {
    const eh_frame_entry_info* target = e.link.merged_with;
    kov_section* target_section = target->link.section;
    delta = static_cast<int64_t>(target->new_offset + target_section->output_offset) -
            static_cast<int64_t>(e.offset + section->output_offset);
  } else {
    // A symbol in a removed entry moves to the next kept one.
    return static_cast<int64_t>(next_kept_offset(sinfo, index, section)) - int64_t{e.offset};
  }
  uint64_t r = offset - e.offset;
  if (e.is_cie) {
    unsigned extra = extra_augmentation_string_bytes(e);
    if (extra > 0) {
      // Inserted letters and data shift the bytes behind them in two steps. In a CIE with an empty
      // string, aug_str_len is 1 and extra is 2: a symbol at 10 does not shift, one at 11 shifts
      // by 2, and with aug_data_len 3 one at 14 shifts by 4.
      if (r > 9u + e.aug_str_len) delta += extra;
      if (r > 9u + e.aug_str_len + e.aug_data_len) delta += extra;
    }
  } else if (e.add_augmentation_size) {
    unsigned width = elf_eh_pointer_width(e.fde_encoding, pointer_size_of(section->owner, section));
    // An FDE gains its byte right after the initial location and range. With 4-byte pointers those
    // end at 8 + 2 * 4 = 16, so symbols at 17 and beyond move by one.
    if (r > 12 && r > 8 + 2 * uint64_t{width}) delta += 1;
  }
  return delta;
}

bool elf_eh_frame_adjust_global_symbol(kov_link_symbol_entry* entry, void*) {
  // Made as a callback for a walk over the link's symbols; it returns true in each case so that
  // the walk goes on. Symbols outside parsed .eh_frame sections are left alone.
  elf_link_entry* h = elf_entry(entry);
  if (!elf_entry_is_defined(h)) return true;
  kov_section* s = h->base.u.defined.section;
  if (s == nullptr || section_info_of(s) == nullptr) return true;
  h->base.u.defined.value += static_cast<uint64_t>(elf_eh_frame_offset_adjust(h->base.u.defined.value, s));
  return true;
}

uint64_t elf_eh_frame_output_offset(kov_file*, kov_link_info*, kov_section* section, uint64_t offset) {
  eh_frame_section_info* sinfo = section_info_of(section);
  if (sinfo == nullptr) return offset;
  uint64_t raw = section->raw_size != 0 ? section->raw_size : section->size;
  // Offsets at or behind the input's end keep their distance from the end: with a raw size of 100
  // and an edited size of 80, offset 100 becomes 80.
  if (offset >= raw) return offset - raw + section->size;
  if (sinfo->count == 0) return offset;
  uint32_t index = entry_holding(sinfo, offset);
  const eh_frame_entry_info& e = sinfo->entries[index];
  if (offset >= uint64_t{e.offset} + e.size) kov_assertion_failed(__FILE__, __LINE__);
  // Two special results stand in for an offset: one for a relocation in an entry that is gone, the
  // other for a field that the writer fills in by itself. Callers have to test for both before
  // using the value as a position.
  if (e.removed) return ELF_EH_FRAME_OFFSET_REMOVED;
  uint64_t field = offset - e.offset;
  // The writer itself rewrites the fields that become PC-relative; their relocations go.
  if (e.is_cie && e.make_per_encoding_relative && field == 8u + e.personality_offset)
    return ELF_EH_FRAME_OFFSET_REWRITTEN;
  if (!e.is_cie && e.make_relative && field == 8) return ELF_EH_FRAME_OFFSET_REWRITTEN;
  if (!e.is_cie && e.link.cie != nullptr && e.link.cie->make_lsda_relative && field == 8u + e.lsda_offset)
    return ELF_EH_FRAME_OFFSET_REWRITTEN;
  // The offsets are in ascending order, so a field before the first operand skips the search.
  // Otherwise each one is compared, with 8 added because they count from the byte after the id.
  if (!e.is_cie && e.make_relative && e.set_loc != nullptr && field >= 8u + e.set_loc[1])
    for (uint32_t i = 1; i <= e.set_loc[0]; ++i)
      if (field == 8u + e.set_loc[i]) return ELF_EH_FRAME_OFFSET_REWRITTEN;
  // New augmentation bytes go in before the first relocated field of the entry.
  return offset + e.new_offset - e.offset + extra_augmentation_string_bytes(e) + extra_augmentation_data_bytes(e);
}

bool elf_eh_frame_is_present(kov_link_info* info) {
  kov_section* eh = info->output_file != nullptr ? kov_find_section_by_name(info->output_file, ".eh_frame") : nullptr;
  // Asks whether some input has more than 8 bytes, going by the sizes at the time of the call, so
  // an earlier edit that shrank a section counts.
  if (eh == nullptr) return false;
  bool present = false;
  // A lone CIE or terminator is not worth a header.
  for_each_input_section(eh, [&](kov_section* s) { present |= s->size > 8; });
  return present;
}

// ---------------------------------------------------------------------------------------------------------------
// Writing the edited sections

namespace {

// What the writer needs about the section being written.
struct eh_frame_writer {
  kov_file* output;
  kov_link_info* info;
  kov_section* section;
  eh_frame_section_info* sinfo;
  eh_frame_header_info* hdr;
  // Entries sit at their input offsets until move_entries and at new_offset afterwards, so the
  // later steps must address them by new_offset.
  std::vector<uint8_t>& buffer;  // the edited section, room for the larger of the input and output sizes
  unsigned pointer_size;
  uint64_t address;  // of the section in the output

  kov_file* input() const { return section->owner; }
  // Uses the byte order of the input file that owns the section, not that of the output.
  uint64_t read(uint64_t at, unsigned width, bool is_signed) const {
    return elf_eh_read_value(input(), buffer.data() + at, width, is_signed);
  }
  void write(uint64_t at, uint64_t value, unsigned width) { elf_eh_write_value(input(), buffer.data() + at, value, width); }
  // Whether [at, at + count) lies inside the entry's bytes [start, end).
  static bool inside(uint64_t at, uint64_t count, uint64_t end) { return at <= end && count <= end - at; }

  // The two passes cannot harm each other, because the order of entries is kept. An entry moving
  // up ends at or before its successor's new place; if that successor moves down, its input bytes
  // lie still higher and are not touched. Going from the back likewise frees each target before it
  // is filled.
  void move_entries() {
    // Overlap-safe: entries that move up go first from the back, then those that move down from the front.
    for (uint32_t i = sinfo->count; i-- > 0;) {
      const eh_frame_entry_info& e = sinfo->entries[i];
      if (!e.removed && e.new_offset > e.offset) std::memmove(&buffer[e.new_offset], &buffer[e.offset], e.size);
    }
    for (uint32_t i = 0; i < sinfo->count; ++i) {
      const eh_frame_entry_info& e = sinfo->entries[i];
      if (!e.removed && e.new_offset < e.offset) std::memmove(&buffer[e.new_offset], &buffer[e.offset], e.size);
    }
  }

  void write_entries() {
    for (uint32_t i = 0; i < sinfo->count; ++i) {
      eh_frame_entry_info& e = sinfo->entries[i];
      if (e.removed) continue;
      uint64_t next = next_kept_offset(sinfo, i, section);
      if (is_terminator(e)) {
        if (next != section->size) kov_assertion_failed(__FILE__, __LINE__);
        continue;
      }
      // The room up to the next kept entry includes alignment padding and the bytes about to be
      // inserted. It may be larger than the entry needs, but if it were smaller, the writes below
      // would run into the next entry.
      uint64_t span = next - e.new_offset;
      if (span < output_entry_size(e)) {
        kov_assertion_failed(__FILE__, __LINE__);
        continue;
      }
      // The length covers the padding too, since a reader finds the next entry by adding it. For a
      // 21-byte entry whose successor starts 24 bytes on, the length becomes 20 and the last 3
      // bytes are filled with nops.
      write(e.new_offset, span - 4, 4);
      // Alignment padding and trimmed bytes become DW_CFA_nop.
      std::memset(&buffer[e.new_offset + e.size], 0, span - e.size);
      if (e.is_cie)
        write_cie(e, e.new_offset + span);
      else
        write_fde(e, e.new_offset + span);
    }
  }

  void write_cie(eh_frame_entry_info& e, uint64_t limit) {
    // A set of pending changes: 1 for the FDE encoding, 2 for the LSDA encoding, 4 for the
    // personality pointer. Each step clears its bit, which lets the walk over the letters stop as
    // soon as nothing is left. Without pending work the CIE is already right after the move.
    unsigned action = (e.make_relative ? 1u : 0u) | (e.make_lsda_relative ? 2u : 0u) | (e.per_encoding_relative ? 4u : 0u);
    if (action == 0) return;
    uint64_t end = e.new_offset + e.size;
    uint64_t aug = e.new_offset + 9;
    uint64_t p = aug + e.aug_str_len;
    uint8_t version = buffer[e.new_offset + 8];
    const uint8_t* cursor = buffer.data() + p;
    const uint8_t* stop = buffer.data() + end;
    uint64_t ignored;
    int64_t ignored_signed;
    if (!elf_eh_read_uleb128(&cursor, stop, &ignored) || !elf_eh_read_sleb128(&cursor, stop, &ignored_signed) ||
        (version == 1 ? !skip_bytes(&cursor, stop, 1) : !elf_eh_read_uleb128(&cursor, stop, &ignored))) {
      kov_assertion_failed(__FILE__, __LINE__);
      return;
    }
    p = static_cast<uint64_t>(cursor - buffer.data());
    unsigned extra_string = extra_augmentation_string_bytes(e);
    unsigned extra_data = extra_augmentation_data_bytes(e);
    if (buffer[aug] == 'z') {
      // The augmentation size of the CIEs we edit always fits one ULEB128 byte.
      if (p >= end) return kov_assertion_failed(__FILE__, __LINE__);
      buffer[p++] += static_cast<uint8_t>(extra_data);
      // An inserted R has to come after the z, which must remain the first letter.
      ++aug;
    }
    if (extra_string + extra_data > 0) {
      if (end + extra_string + extra_data > limit) return kov_assertion_failed(__FILE__, __LINE__);
      // The tail moves first and by the full amount, then the part between the letters and the
      // data moves by the string bytes alone. In the opposite order the second part would
      // overwrite the tail. With one extra byte of each kind, the tail shifts by 2 and the middle
      // by 1, which leaves a gap at aug and one at the advanced p.
      std::memmove(&buffer[p + extra_string + extra_data], &buffer[p], end - p);
      std::memmove(&buffer[aug + extra_string], &buffer[aug], p - aug);
      p += extra_string;
      end += extra_string + extra_data;
    }
    if (e.add_augmentation_size) {
      buffer[aug++] = 'z';
      // The size does not count itself. When z and R are both added, extra_data is 2 and the size
      // written is 1, for the encoding byte that follows.
      buffer[p++] = static_cast<uint8_t>(extra_data - 1);
    }
    if (e.add_fde_encoding) {
      if ((action & 1) == 0) kov_assertion_failed(__FILE__, __LINE__);
      buffer[aug++] = 'R';
      buffer[p++] = make_pc_relative(eh_pe::ABSPTR, pointer_size);
      // The new R is complete, so the bit is cleared; the walk that follows starts behind the
      // inserted letters and would find no R of its own.
      action &= ~1u;
    }
    rewrite_cie_letters(e, action, aug, p, end, extra_string + extra_data);
  }

  void rewrite_cie_letters(eh_frame_entry_info& e, unsigned action, uint64_t aug, uint64_t p, uint64_t end,
                           unsigned extra) {
    // The letters and their data are walked in step: aug names the next field and p stands at its
    // bytes. Even letters that need no change have to move p by the right amount, or the next
    // change would hit the wrong byte.
    while (action != 0 && p < end) {
      uint8_t letter = buffer[aug++];
      switch (letter) {
        case 'L':
          if ((action & 2) != 0) {
            if (buffer[p] != e.lsda_encoding) kov_assertion_failed(__FILE__, __LINE__);
            buffer[p] = make_pc_relative(buffer[p], pointer_size);
            action &= ~2u;
          }
          ++p;
          break;
        case 'R':
          if ((action & 1) != 0) {
            if (buffer[p] != e.fde_encoding) kov_assertion_failed(__FILE__, __LINE__);
            buffer[p] = make_pc_relative(buffer[p], pointer_size);
            action &= ~1u;
          }
          ++p;
          break;
        case 'P': {
          // The encoding changes before the pointer is read, so the width and the signedness below
          // come from the new encoding. An absolute pointer becomes a signed one of the same
          // width, which keeps the field in place.
          if (e.make_per_encoding_relative) buffer[p] = make_pc_relative(buffer[p], pointer_size);
          uint8_t encoding = buffer[p++];
          unsigned width = elf_eh_pointer_width(encoding, pointer_size);
          if (width == 0 || (application_of(encoding) == eh_pe::PCREL) != (e.per_encoding_relative != 0)) {
            kov_assertion_failed(__FILE__, __LINE__);
            return;
          }
          if (application_of(encoding) == eh_pe::ALIGNED) p = align_up(p, width);
          if (!inside(p, width, end)) return kov_assertion_failed(__FILE__, __LINE__);
          if ((action & 4) != 0) {
            uint64_t value = read(p, width, encoding_is_signed(encoding));
            if (e.make_per_encoding_relative)
              value -= address + p;
            else
              value += uint64_t{e.offset} - e.new_offset - extra;  // a PC-relative pointer moves with its CIE
            // At this point the value is a distance from the field's final place. A pointer that
            // was relative already and whose CIE moved down from 0x40 to 0x20 grows by 0x20, less
            // the bytes inserted in front of it.
            write(p, value, width);
            action &= ~4u;
          }
          p += width;
          break;
        }
        case 'S':
        case 'B':
          break;
        default:
          kov_assertion_failed(__FILE__, __LINE__);
          return;
      }
    }
  }

  void write_fde(eh_frame_entry_info& e, uint64_t limit) {
    eh_frame_entry_info* cie = e.link.cie;
    kov_section* cie_section = cie->link.section;
    // The CIE may sit in another input section after merging, so both positions are taken within
    // the output section. With the CIE at 0 and the FDE at 0x38, the field is at 0x3c and holds
    // 0x3c.
    write(e.new_offset + 4,
          (e.new_offset + section->output_offset + 4) - (cie->new_offset + cie_section->output_offset), 4);
    if (elf_output_is_relocatable(info)) return;
    unsigned width = elf_eh_pointer_width(e.fde_encoding, pointer_size);
    uint64_t location = e.new_offset + 8;
    uint64_t end = e.new_offset + e.size;
    if (width == 0 || !inside(location, 2 * uint64_t{width}, end)) return kov_assertion_failed(__FILE__, __LINE__);
    uint64_t value = read(location, width, encoding_is_signed(e.fde_encoding));
    // Two results come from the one field: value is what goes back into the section, while start
    // becomes the absolute address of the code for the search table.
    uint64_t start = value;
    if (value != 0) {
      switch (application_of(e.fde_encoding)) {
        case eh_pe::TEXTREL:
          if (hdr != nullptr && hdr->array != nullptr) kov_assertion_failed(__FILE__, __LINE__);
          break;
        case eh_pe::DATAREL: start += data_base(); break;
        case eh_pe::PCREL:
          // The field was relocated for its input position. Adding the distance moved keeps the
          // target the same, while start takes the old position to recover the absolute address.
          // Using the new one there would give a wrong table row.
          value += uint64_t{e.offset} - e.new_offset;
          start += address + e.offset + 8;
          break;
        default: break;
      }
      if (e.make_relative) value -= address + e.new_offset + 8;
      write(location, value, width);
    }
    // Rows are added in the order of writing and sorted later. The count check protects the array,
    // which was sized from fde_count, and write_search_table_header later requires that the two
    // are equal.
    if (hdr != nullptr && hdr->array != nullptr && hdr->array_count < hdr->fde_count) {
      if (pointer_size == 4) start &= 0xffffffff;
      hdr->array[hdr->array_count++] = {start, read(location + width, width, false), address + e.new_offset};
    }
    uint64_t after_range = location + 2 * uint64_t{width};
    if (application_of(e.lsda_encoding) == eh_pe::PCREL || cie->make_lsda_relative) {
      // The LSDA field is at a fixed distance from the initial location. It is left alone if it is
      // zero, which means that the function has no LSDA; adjusting it would turn that into a false
      // pointer.
      uint64_t field = location + e.lsda_offset;
      unsigned lsda_width = elf_eh_pointer_width(e.lsda_encoding, pointer_size);
      if (lsda_width != 0 && inside(field, lsda_width, end)) {
        uint64_t lsda = read(field, lsda_width, encoding_is_signed(e.lsda_encoding));
        if (lsda != 0) {
          if (application_of(e.lsda_encoding) == eh_pe::PCREL)
            lsda += uint64_t{e.offset} - e.new_offset;
          else
            lsda -= address + e.new_offset + 8 + e.lsda_offset;
          write(field, lsda, lsda_width);
        }
      }
    } else if (e.add_augmentation_size) {
      // The CIE gained a 'z': each FDE gets an empty augmentation after its range.
      if (end + 1 > limit) return kov_assertion_failed(__FILE__, __LINE__);
      // Done after the location and range have been handled and before the set_loc operands, whose
      // base already counts this extra byte.
      std::memmove(&buffer[after_range + 1], &buffer[after_range], end - after_range);
      buffer[after_range] = 0;
    }
    if (e.set_loc != nullptr) rewrite_set_locs(e, width, limit);
  }

  void rewrite_set_locs(const eh_frame_entry_info& e, unsigned width, uint64_t limit) {
    // The first byte after the id, moved on by any inserted byte. The stored offsets were taken
    // before the insertion and fall on the right fields only with this base.
    uint64_t base = e.new_offset + 8 + extra_augmentation_string_bytes(e) + extra_augmentation_data_bytes(e);
    for (uint32_t i = 1; i <= e.set_loc[0]; ++i) {
      uint64_t field = base + e.set_loc[i];
      if (!inside(field, width, limit)) {
        kov_assertion_failed(__FILE__, __LINE__);
        continue;
      }
      uint64_t value = read(field, width, encoding_is_signed(e.fde_encoding));
      if (value == 0) continue;
      // The operand has moved from e.offset + 8 to base, relative to the same stored offset, so
      // the difference of the two is what a PC-relative value has to make up for.
      if (application_of(e.fde_encoding) == eh_pe::PCREL) value += uint64_t{e.offset} + 8 - base;
      if (e.make_relative) value -= address + base + e.set_loc[i];
      write(field, value, width);
    }
  }

  // The base of data-relative pointers: the global pointer, or the table's GOT symbol.
  uint64_t data_base() const {
    uint32_t arch = kov_file_arch(output);
    if (arch == ARCH_DATAREL_FROM_GP) {
      uint64_t gp = elf_data(output)->gp_value;
      if (gp == 0) kov_assertion_failed(__FILE__, __LINE__);
      return gp;
    }
    if (arch != KOV_ARCH_I386 && arch != ARCH_DATAREL_GOT_A && arch != ARCH_DATAREL_GOT_B)
      kov_report_error("DW_EH_PE_datarel unspecified for this architecture");
    elf_link_table* table = elf_link_table_of(info);
    elf_link_entry* got = table != nullptr ? table->got_symbol : nullptr;
    if (got == nullptr || !elf_entry_is_defined(got) || got->base.u.defined.section == nullptr) {
      kov_assertion_failed(__FILE__, __LINE__);
      return 0;
    }
    kov_section* s = got->base.u.defined.section;
    // The symbol's value is relative to its input section, so the section's place in the output
    // and the output address are added to make it absolute.
    return got->base.u.defined.value + s->output_offset + (s->output_section != nullptr ? s->output_section->vma : 0);
  }
};

uint64_t octets_of(kov_file* output, uint64_t offset) {
  // Section offsets count target bytes, while the write calls take octets. A back end that reports
  // 0 is treated as having one octet per byte.
  unsigned opb = elf_octets_per_byte(output);
  return offset * (opb == 0 ? 1 : opb);
}

}  // namespace

// Writes one input section after its relocations have been applied. The contents must still be in
// the input layout with the raw size, since the values in them are read as final addresses and
// entries are found at their input offsets.
bool elf_eh_frame_write_section(kov_file* output, kov_link_info* info, kov_section* section, uint8_t* contents) {
  eh_frame_section_info* sinfo = section_info_of(section);
  if (sinfo == nullptr)
    return kov_write_section_contents(output, section->output_section, contents, octets_of(output, section->output_offset),
                                      section->size);
  unsigned pointer_size = pointer_size_of(section->owner, section);
  if (pointer_size == 0) kov_assertion_failed(__FILE__, __LINE__);
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  // The rows are allocated when the first section is written, since fde_count is final by then. If
  // the allocation fails, the array stays null, no rows are collected and the header is written
  // without a table.
  if (hdr != nullptr && hdr->table_wanted && hdr->array == nullptr) {
    hdr->array = static_cast<eh_frame_search_row*>(std::calloc(std::max(1u, hdr->fde_count), sizeof(eh_frame_search_row)));
    hdr->is_compact = false;
  }
  uint64_t raw = section->raw_size != 0 ? section->raw_size : section->size;
  // The edits work on a copy with room for entries that grow.
  std::vector<uint8_t> buffer(std::max(raw, section->size), 0);
  std::memcpy(buffer.data(), contents, raw);
  eh_frame_writer w{output,  info,     section, sinfo, hdr, buffer, pointer_size,
                    section->output_section->vma + section->output_offset};
  // Moving has to come first: write_entries and the functions under it find the entries at
  // new_offset and overwrite the room behind them.
  w.move_entries();
  w.write_entries();
  return kov_write_section_contents(output, section->output_section, buffer.data(),
                                    octets_of(output, section->output_offset), section->size);
}

// ---------------------------------------------------------------------------------------------------------------
// .eh_frame_hdr: sizing, keeping, writing

namespace {

constexpr const char HEADER_SYMBOL[] = "__ZUL_EH_FRAME_HDR";
constexpr uint8_t SEARCH_TABLE_VERSION = 1;
constexpr uint8_t COMPACT_VERSION = 2;
constexpr uint8_t KIND_NONE = 0;
constexpr uint8_t KIND_SEARCH_TABLE = 1;
constexpr uint8_t KIND_COMPACT = 2;
constexpr uint64_t HEADER_SIZE = 8;
constexpr uint64_t COMPACT_ENTRY_SIZE = 8;

bool sign_extends_back(uint64_t value) {
  // Tells whether a 64-bit difference survives being stored in 4 bytes and read back as signed.
  // 0xfffffffffffff000 does, while 0x80000000 does not, since it would come back negative.
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)))) == value;
}

bool write_compact_header(kov_file* output, kov_link_info* info, eh_frame_header_info* hdr) {
  kov_section* s = hdr->header_section;
  if (s->size != HEADER_SIZE) kov_internal_abort(__FILE__, __LINE__, "write_compact_eh_frame_hdr");
  uint8_t bytes[HEADER_SIZE] = {COMPACT_VERSION, 0, 0, 0, 0, 0, 0, 0};
  const elf_backend_hooks* bed = elf_hooks(output);
  if (bed->compact_unwind_encoding != nullptr)
    bytes[1] = static_cast<uint8_t>(bed->compact_unwind_encoding(info));
  else
    kov_assertion_failed(__FILE__, __LINE__);
  // The header shares its output section with the entries, so what remains after its 8 bytes is
  // the table. An output size of 264 gives (264 - 8) / 8 = 32 entries.
  uint64_t count = (s->output_section->size - HEADER_SIZE) / COMPACT_ENTRY_SIZE;
  elf_eh_write_value(output, bytes + 4, count, 4);
  return kov_write_section_contents(output, s->output_section, bytes, octets_of(output, s->output_offset),
                                    HEADER_SIZE);
}

// Sorts and writes the search table; false (after writing it all) on an overflow or overlap.
bool fill_search_table(kov_file* output, eh_frame_header_info* hdr, uint8_t* bytes, uint64_t header_address) {
  // Unwinders search the table by halving, which needs ascending start addresses. The range breaks
  // ties, so an entry with the smaller range comes first.
  std::sort(hdr->array, hdr->array + hdr->fde_count, [](const eh_frame_search_row& a, const eh_frame_search_row& b) {
    return a.initial_location != b.initial_location ? a.initial_location < b.initial_location : a.range < b.range;
  });
  elf_eh_write_value(output, bytes + 8, hdr->fde_count, 4);
  bool is64 = elf_data(output)->header.e_ident[elf::EI_CLASS] == elf::ELFCLASS64;
  bool overflow = false, overlap = false;
  for (uint32_t i = 0; i < hdr->fde_count; ++i) {
    const eh_frame_search_row& row = hdr->array[i];
    // Both columns are distances from the start of the header, as the data-relative encoding in
    // its fourth byte says. The difference wraps in unsigned arithmetic, which gives the right
    // two's-complement value for code that lies below the header.
    uint64_t start = row.initial_location - header_address;
    uint64_t fde = row.fde_address - header_address;
    if (is64 && (!sign_extends_back(start) || !sign_extends_back(fde))) overflow = true;
    // Each row is compared with the one before it, which is enough after sorting to notice a clash
    // between neighbours. Code at 0x1000 with range 0x20 overlaps a row that starts at 0x1010.
    if (i > 0 && row.initial_location < hdr->array[i - 1].initial_location + hdr->array[i - 1].range) overlap = true;
    elf_eh_write_value(output, bytes + 12 + 8 * uint64_t{i}, start, 4);
    elf_eh_write_value(output, bytes + 16 + 8 * uint64_t{i}, fde, 4);
  }
  if (overflow) kov_report_error(".eh_frame_hdr entry overflow");
  if (overlap) kov_report_error(".eh_frame_hdr refers to overlapping FDEs");
  if (overflow || overlap) kov_set_error(KOV_ERR_BAD_VALUE);
  return !overflow && !overlap;
}

bool write_search_table_header(kov_file* output, kov_link_info* info, eh_frame_header_info* hdr) {
  kov_section* s = hdr->header_section;
  // The table is written only if each counted FDE delivered its row and the section was sized to
  // hold them. Otherwise the two table encodings say that it is absent, and the header just points
  // at .eh_frame.
  bool with_table = hdr->array != nullptr && hdr->array_count == hdr->fde_count &&
                    s->size >= HEADER_SIZE + 4 + 8 * uint64_t{hdr->fde_count};
  std::vector<uint8_t> bytes(std::max<uint64_t>(s->size, HEADER_SIZE), 0);
  kov_section* eh = kov_find_section_by_name(output, ".eh_frame");
  bool ok = eh != nullptr;
  if (ok) {
    bytes[0] = SEARCH_TABLE_VERSION;
    uint64_t pointer = 0;
    const elf_backend_hooks* bed = elf_hooks(output);
    bytes[1] = static_cast<uint8_t>(bed->encode_eh_frame_address != nullptr
                                        ? bed->encode_eh_frame_address(output, info, eh, 0, s, 4, &pointer)
                                        : elf_eh_frame_pc_relative_encoding(output, info, eh, 0, s, 4, &pointer));
    elf_eh_write_value(output, bytes.data() + 4, pointer, 4);
    bytes[2] = with_table ? eh_pe::UDATA4 : eh_pe::OMIT;
    bytes[3] = with_table ? static_cast<uint8_t>(eh_pe::DATAREL | eh_pe::SDATA4) : eh_pe::OMIT;
    if (with_table) ok = fill_search_table(output, hdr, bytes.data(), s->output_section->vma + s->output_offset);
    if (!kov_write_section_contents(output, s->output_section, bytes.data(), octets_of(output, s->output_offset),
                                    s->size))
      ok = false;
  }
  std::free(hdr->array);
  // The rows are not needed after this. Clearing the pointer prevents elf_eh_frame_header_release
  // from freeing them again.
  hdr->array = nullptr;
  return ok;
}

}  // namespace

bool elf_eh_frame_size_header(kov_file* output, kov_link_info* info) {
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  if (hdr == nullptr) return false;
  // The size is fixed after merging is over, so the hash is dropped here. A CIE handled later
  // would start a new table and find none of the earlier ones.
  if (!hdr->is_compact && hdr->cie_table != nullptr) {
    open_hash_delete(hdr->cie_table);
    hdr->cie_table = nullptr;
  }
  kov_section* s = hdr->header_section;
  if (s == nullptr) return false;
  s->size = HEADER_SIZE;
  // Four bytes for the count and eight per FDE: 3 FDEs make 8 + 4 + 24 = 36 bytes. Without a
  // wanted table just the 8 fixed bytes remain.
  if (info->eh_frame_hdr_type != KIND_COMPACT && hdr->table_wanted) s->size += 4 + 8 * uint64_t{hdr->fde_count};
  if (elf_data(output)->output != nullptr) elf_data(output)->output->eh_frame_hdr_section = s;
  return true;
}

bool elf_eh_frame_keep_header(kov_link_info* info) {
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  if (hdr == nullptr || hdr->header_section == nullptr) return true;
  kov_section* s = hdr->header_section;
  uint8_t kind = info->eh_frame_hdr_type;
  // The header goes if the script discards it, if no header was asked for, or if the inputs have
  // nothing of the kind it would describe.
  bool strip = (s->output_section != nullptr && kov_is_absolute_section(s->output_section)) || kind == KIND_NONE ||
               (kind == KIND_SEARCH_TABLE && !elf_eh_frame_is_present(info)) ||
               (kind == KIND_COMPACT && !elf_eh_frame_entry_present(info));
  if (strip) {
    s->flags |= KOV_SEC_EXCLUDE;
    // The null section pointer is what later steps test: sizing reports false, and writing does
    // nothing and reports success.
    hdr->header_section = nullptr;
    return true;
  }
  kov_link_symbol_entry* entry = nullptr;
  if (!_kov_generic_link_add_one_symbol(info, info->output_file, HEADER_SYMBOL, KOV_SYM_LOCAL, s, 0, nullptr, false,
                                        false, &entry))
    return false;
  elf_link_entry* h = elf_entry(entry);
  h->defined_by_object = 1;
  h->other = elf::STV_HIDDEN;
  elf_link_make_local(info, h, true);
  // Sets the flag without regard to its earlier value, so this has to run before parsing and
  // discarding, which clear it when a section rules the table out.
  if (kind != KIND_COMPACT) hdr->table_wanted = true;
  return true;
}

bool elf_eh_frame_write_header(kov_file* output, kov_link_info* info) {
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  if (info->eh_frame_hdr_type == KIND_NONE || hdr == nullptr || hdr->header_section == nullptr) return true;
  if (info->eh_frame_hdr_type == KIND_COMPACT) return write_compact_header(output, info, hdr);
  return write_search_table_header(output, info, hdr);
}

// ---------------------------------------------------------------------------------------------------------------
// Compact unwind tables (.eh_frame_entry)

kov_section* elf_section_for_symbol(elf_reloc_cookie* cookie, uint64_t index, bool discarded_only) {
  // Local symbols are resolved through their section index. Other indexes are rebased by
  // first_global_index before they are used on the array of link entries.
  if (index < cookie->local_symbol_count && cookie->local_symbols != nullptr &&
      elf::st_bind(cookie->local_symbols[index].st_info) == elf::STB_LOCAL) {
    kov_section* s = elf_section_for_index(cookie->owner, cookie->local_symbols[index].st_shndx);
    if (s == nullptr || !discarded_only) return s;
    return kov_is_discarded_section(s) ? s : nullptr;
  }
  if (index < cookie->first_global_index || index - cookie->first_global_index >= cookie->global_symbol_count)
    return nullptr;
  elf_link_entry* h = elf_follow_links(cookie->global_symbols[index - cookie->first_global_index]);
  if (h == nullptr || !elf_entry_is_defined(h)) return nullptr;
  kov_section* s = h->base.u.defined.section;
  return s != nullptr && kov_is_discarded_section(s) ? s : nullptr;
}

bool elf_parse_eh_frame_entry(kov_link_info* info, kov_section* section, elf_reloc_cookie* cookie) {
  if (section->size == 0 || section->info_type != KOV_SEC_INFO_NONE ||
      (section->output_section != nullptr && kov_is_absolute_section(section->output_section)))
    return true;
  // The first relocation of an entry section names the code that the section describes. Without
  // one, or with the null symbol, there is nothing to tie the section to.
  if (cookie == nullptr || cookie->first_reloc == cookie->reloc_end ||
      (cookie->first_reloc->r_info >> cookie->symbol_shift) == 0)
    return false;
  kov_section* text = elf_section_for_symbol(cookie, cookie->first_reloc->r_info >> cookie->symbol_shift, false);
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  if (text == nullptr || hdr == nullptr || elf_section_data(text) == nullptr || elf_section_data(section) == nullptr)
    return false;
  // The two sections now refer to each other: the text section names its entries, and the entry
  // section's info holds the text section, which text_of_entry reads later. When the text is
  // thrown out of the link, the entry section is excluded along with it.
  elf_section_data(text)->eh_frame_entry = section;
  if (text->output_section != nullptr && kov_is_absolute_section(text->output_section))
    section->flags |= KOV_SEC_EXCLUDE;
  section->info_type = KOV_SEC_INFO_EH_FRAME_ENTRY;
  elf_section_data(section)->info = text;
  if (hdr->array_count == hdr->allocated_entries) {
    // The list doubles, going 2, 4, 8, so adding many sections stays cheap. The first allocation
    // also marks the header state as compact, which decides what the release function frees.
    uint32_t capacity = hdr->allocated_entries == 0 ? 2 : hdr->allocated_entries * 2;
    auto* grown = static_cast<kov_section**>(std::realloc(hdr->entries, capacity * sizeof(kov_section*)));
    if (grown == nullptr) {
      kov_assertion_failed(__FILE__, __LINE__);
      return true;
    }
    if (hdr->allocated_entries == 0) hdr->is_compact = true;
    hdr->entries = grown;
    hdr->allocated_entries = capacity;
  }
  hdr->entries[hdr->array_count++] = section;
  return true;
}

bool elf_eh_frame_entry_present(kov_link_info* info) {
  // Looks through the sections of all inputs by name rather than at the collected list, so the
  // answer does not depend on whether the entries have been parsed yet.
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    for (kov_section* s = f->first_section; s != nullptr; s = s->next)
      if (std::strcmp(s->name, ".eh_frame_entry") == 0 &&
          !(s->output_section != nullptr && kov_is_absolute_section(s->output_section)))
        return true;
  return false;
}

namespace {

kov_section* text_of_entry(const kov_section* entry_section) {
  return static_cast<kov_section*>(elf_section_data(entry_section)->info);
}
uint64_t output_start(const kov_section* s) {
  // Adds the output section's address when there is one, which makes places in different output
  // sections comparable.
  return (s->output_section != nullptr ? s->output_section->vma : 0) + s->output_offset;
}

}  // namespace

bool elf_eh_frame_end_entry_parsing(kov_link_info* info) {
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  if (info->eh_frame_hdr_type != KIND_COMPACT || hdr == nullptr || !hdr->is_compact || hdr->array_count == 0)
    return false;
  kov_section** first = hdr->entries;
  // Excluded sections move behind the others and then fall out of the count, so that they neither
  // take part in the sort nor receive an offset later.
  kov_section** last =
      std::stable_partition(first, first + hdr->array_count, [](kov_section* s) { return (s->flags & KOV_SEC_EXCLUDE) == 0; });
  hdr->array_count = static_cast<uint32_t>(last - first);
  // The order follows the addresses of the code and not those of the entry sections, since the
  // finished table has to ascend by code address. The text sections therefore need their output
  // places before this call.
  std::sort(first, last, [](kov_section* a, kov_section* b) {
    return output_start(text_of_entry(a)) < output_start(text_of_entry(b));
  });
  for (uint32_t i = 0; i < hdr->array_count; ++i) {
    // A terminator marks where code without unwind entries follows, and always the end.
    bool gap = i + 1 == hdr->array_count;
    if (!gap) {
      kov_section* text = text_of_entry(first[i]);
      // Code at 0x1000 with size 0x40 has no gap if the next described code starts at 0x1040, but
      // has one if that starts at 0x1050. Without a terminator a search for an address in the gap
      // would land on the entry of the code before it.
      gap = output_start(text) + text->size != output_start(text_of_entry(first[i + 1]));
    }
    if (!gap) continue;
    kov_section* s = first[i];
    // The size without the terminator is kept, because elf_eh_frame_write_entry compares the two
    // to learn whether it has to add one.
    if (s->raw_size == 0) s->raw_size = s->size;
    kov_resize_section(s, s->size + COMPACT_ENTRY_SIZE);
  }
  return true;
}

bool elf_eh_frame_write_entry(kov_file* output, kov_link_info* info, kov_section* section, uint8_t* contents) {
  if (section->raw_size == 0) section->raw_size = section->size;
  if (section->info_type != KOV_SEC_INFO_EH_FRAME_ENTRY) {
    kov_assertion_failed(__FILE__, __LINE__);
    return true;
  }
  kov_section* text = text_of_entry(section);
  uint64_t raw = section->raw_size;
  if ((section->flags & KOV_SEC_EXCLUDE) != 0 || (text->flags & KOV_SEC_EXCLUDE) != 0) return true;
  if (!kov_write_section_contents(output, section->output_section, contents, octets_of(output, section->output_offset),
                                  raw))
    return false;
  int64_t last = raw >= 4 ? static_cast<int64_t>(elf_eh_read_value(output, contents, 4, true)) : 0;
  for (uint64_t k = 8; k + 4 <= raw; k += 8) {
    // Each entry starts with a distance from its own position, so adding k makes the values
    // comparable, all counted from the start of the section. A word of 0x108 at offset 8 stands
    // for 0x110, which has to lie above the address before it.
    int64_t address = static_cast<int64_t>(elf_eh_read_value(output, contents + k, 4, true)) + static_cast<int64_t>(k);
    if (address <= last) {
      kov_report_error("%pB: %pA not in order", section->owner, section);
      return false;
    }
    last = address;
  }
  // Bit 0 of the end address is cleared before use. The result a is the distance from the place
  // behind the last entry to the end of the code, which is exactly what a terminator put there has
  // to hold.
  uint64_t text_end = (output_start(text) + text->size) & ~uint64_t{1};
  int64_t a = static_cast<int64_t>(text_end - (output_start(section) + raw));
  if ((a & 1) != 0) {
    kov_report_error("%pB: %pA invalid input section size", section->owner, section);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  // Adding raw counts the end of the code from the start of the section, the same base as last, so
  // an entry that begins at or behind the end is caught.
  if (last >= a + static_cast<int64_t>(raw)) {
    kov_report_error("%pB: %pA points past end of text section", section->owner, section);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  // Equal sizes mean that no gap follows this code, and the entries of the next section carry on
  // directly.
  if (section->size == raw) return true;
  const elf_backend_hooks* bed = elf_hooks(output);
  if (section->size != raw + COMPACT_ENTRY_SIZE || bed->no_unwind_opcode == nullptr)
    kov_assertion_failed(__FILE__, __LINE__);
  uint8_t terminator[COMPACT_ENTRY_SIZE];
  elf_eh_write_value(output, terminator, static_cast<uint64_t>(a), 4);
  elf_eh_write_value(output, terminator + 4, bed->no_unwind_opcode != nullptr ? bed->no_unwind_opcode(info) : 0, 4);
  return kov_write_section_contents(output, section->output_section, terminator,
                                    octets_of(output, section->output_offset + raw), COMPACT_ENTRY_SIZE);
}

bool _kov_elf_fixup_eh_frame_hdr(kov_link_info* info) {
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  if (hdr == nullptr || hdr->header_section == nullptr || info->eh_frame_hdr_type != KIND_COMPACT ||
      !hdr->is_compact || hdr->array_count == 0)
    return true;
  kov_section* out = hdr->entries[0]->output_section;
  // Places the sections one after another behind the 8-byte header in the sorted order. Sizes of
  // 16 and 24 give offsets 8 and 24. The terminators must have been added before, as they are part
  // of the sizes.
  uint64_t offset = HEADER_SIZE;
  for (uint32_t i = 0; i < hdr->array_count; ++i) {
    kov_section* s = hdr->entries[i];
    if (s->output_section != out) {
      kov_report_error("invalid output section for .eh_frame_entry: %pA", s->output_section);
      // A failure here leaves the offsets assigned so far in place. The entries have to share one
      // output section, since a single header describes them as one table.
      return false;
    }
    s->output_offset = offset;
    offset += s->size;
  }
  unsigned orders = 0;
  for (auto* p = static_cast<kov_link_order_entry*>(out->map_head); p != nullptr; p = p->next, ++orders) {
    if (p->kind != LINK_ORDER_INPUT_SECTION) kov_internal_abort(__FILE__, __LINE__, "_kov_elf_fixup_eh_frame_hdr");
    // The link order keeps its own copy of each offset, which has to follow the sections after
    // they were rearranged.
    p->offset = p->u.indirect.section->output_offset;
  }
  // The output section must hold the header and the listed entries and nothing else, hence the one
  // extra. Another section between them would break the fixed 8-byte spacing of the table.
  if (orders != hdr->array_count + 1) {
    kov_report_error("invalid contents in %pA section", out);
    return false;
  }
  return true;
}
