// The x86-64 COFF/PE family: relocation howtos and their special function, the three vectors and their records, and
// the printer of the function table and its unwind information.
#include "kov/coff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Supplies the x86-64 PE relocation howtos with their fixups, the object, bigobj and image
// vectors, and the printing of function tables with their unwind information. For relocations, a
// table indexed by type feeds the lookups, the link-time addend calculation and the special
// function that patches the field. For printing, each table is first listed and checked while its
// unwind addresses are collected; these are then sorted, the section holding them is found, and
// each block is decoded up to the start of the next one. That order matters, because a block does
// not record its own full length.
kov_reloc_status coff_amd64_addend_fixup(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                         kov_section* input_section, kov_file* output_file, char** message);

// Every named row gets the same special function, so it is set here and not passed in.
constexpr kov_howto amd64_row(uint32_t type, const char* name, unsigned bytes, bool pc_relative, bool offset_relative,
                              kov_overflow_rule overflow) {
  kov_howto h{};
  h.type = type;
  h.name = name;
  if (name == nullptr) return h;
  unsigned bits = bytes * 8;
  // Eight bytes have code 4, not 3, so shifting 1 by the code does not give the byte count for
  // every row. The fixup below asks kov_get_reloc_size for it instead.
  h.size_code = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 4;
  h.bit_size = bits;
  h.overflow_rule = overflow;
  h.pc_relative = pc_relative;
  h.pc_relative_offset = offset_relative;
  h.partial_in_place = 1;
  // Shifting a 64-bit value by 64 is undefined in C++, so the full-width mask is written out
  // separately.
  h.source_mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  h.destination_mask = h.source_mask;
  h.special_function = coff_amd64_addend_fixup;
  return h;
}

// One row per relocation type, indexed by the type.
constexpr kov_howto amd64_howtos[COFF_MAX_RELOC_TYPE + 1] = {
    amd64_row(0, nullptr, 0, false, false, OVERFLOW_NONE),
    amd64_row(1, "IMAGE_REL_AMD64_ADDR64", 8, false, true, OVERFLOW_BITFIELD),
    amd64_row(2, "IMAGE_REL_AMD64_ADDR32", 4, false, true, OVERFLOW_BITFIELD),
    amd64_row(3, "IMAGE_REL_AMD64_ADDR32NB", 4, false, false, OVERFLOW_BITFIELD),
    amd64_row(4, "IMAGE_REL_AMD64_REL32", 4, true, true, OVERFLOW_SIGNED),
    amd64_row(5, "IMAGE_REL_AMD64_REL32_1", 4, true, true, OVERFLOW_SIGNED),
    amd64_row(6, "IMAGE_REL_AMD64_REL32_2", 4, true, true, OVERFLOW_SIGNED),
    amd64_row(7, "IMAGE_REL_AMD64_REL32_3", 4, true, true, OVERFLOW_SIGNED),
    amd64_row(8, "IMAGE_REL_AMD64_REL32_4", 4, true, true, OVERFLOW_SIGNED),
    amd64_row(9, "IMAGE_REL_AMD64_REL32_5", 4, true, true, OVERFLOW_SIGNED),
    amd64_row(10, nullptr, 0, false, false, OVERFLOW_NONE),
    amd64_row(11, "IMAGE_REL_AMD64_SECREL", 4, false, true, OVERFLOW_BITFIELD),
    amd64_row(12, nullptr, 0, false, false, OVERFLOW_NONE),
    amd64_row(13, nullptr, 0, false, false, OVERFLOW_NONE),
    amd64_row(14, "R_X86_64_PC64", 8, true, true, OVERFLOW_SIGNED),
    amd64_row(15, "R_X86_64_8", 1, false, true, OVERFLOW_BITFIELD),
    amd64_row(16, "R_X86_64_16", 2, false, true, OVERFLOW_BITFIELD),
    amd64_row(17, "R_X86_64_32S", 4, false, true, OVERFLOW_BITFIELD),
    amd64_row(18, "R_X86_64_PC8", 1, true, true, OVERFLOW_SIGNED),
    amd64_row(19, "R_X86_64_PC16", 2, true, true, OVERFLOW_SIGNED),
    amd64_row(20, "R_X86_64_PC32", 4, true, true, OVERFLOW_SIGNED),
};

// REL32 to REL32_5 are the consecutive types 4 to 9. The code below relies on that run: a type
// less R_AMD64_REL32 is the number in its name.
constexpr uint16_t R_AMD64_ADDR32NB = 3, R_AMD64_REL32 = 4, R_AMD64_REL32_5 = 9, R_AMD64_SECREL = 11,
                   R_AMD64_PC64 = 14;


// The address of "__ImageBase" in the link that produces an ELF output; false when that link or symbol is missing.
bool elf_output_image_base(kov_file* output, uint64_t* base) {
  kov_link_info* info = kov_file_link_info(output);
  if (info == nullptr) return false;
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, "__ImageBase", false, false, true);
  // A symbol that is merely referenced, or has no section, has no address to offer.
  if (e == nullptr || (e->state != LINK_SYM_DEFINED && e->state != LINK_SYM_DEFINED_WEAK) ||
      e->u.defined.section == nullptr)
    return false;
  // The address is built from the symbol's offset in its section, that section's place in the
  // output section, and the output section's address: 0 + 0x40 + 0x400000 gives 0x400040. Without
  // an output section the last part counts as zero.
  kov_section* s = e->u.defined.section;
  *base = e->u.defined.value + s->output_offset + (s->output_section != nullptr ? s->output_section->vma : 0);
  return true;
}

// COFF keeps the addend in the contents: the generic relocation code is given the difference to put there.
kov_reloc_status coff_amd64_addend_fixup(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                         kov_section* input_section, kov_file* output_file, char**) {
  const kov_howto* howto = entry->howto;
  int64_t diff;
  // With an output file given, the addend goes into the field unchanged; the corrections below
  // belong to the other case.
  if (output_file != nullptr) {
    diff = static_cast<int64_t>(entry->addend);
  } else {
    if (kov_is_common_section(symbol->section)) diff = static_cast<int64_t>(entry->addend);
    else if ((symbol->flags & KOV_SYM_WEAK) != 0) diff = static_cast<int64_t>(entry->addend - symbol->value);
    else diff = -static_cast<int64_t>(entry->addend);
    // The processor counts a PC-relative displacement from the end of the instruction, so the
    // field's own size is taken off first.
    if (howto->pc_relative) diff -= kov_get_reloc_size(howto);
    // REL32_1 to REL32_5 have that many more bytes between the field and the instruction's end.
    // REL32_3 is type 7, so 7 - 4 = 3 more is taken off.
    if (howto->type > R_AMD64_REL32 && howto->type <= R_AMD64_REL32_5) diff -= howto->type - R_AMD64_REL32;
    if (howto->type == R_AMD64_ADDR32NB) {
      // The output file argument is null on this path, so the output is reached through the input
      // section.
      kov_file* out = coff_output_file_of(input_section);
      if (out != nullptr && out->target->flavour == KOV_FLAVOUR_COFF) {
        diff -= static_cast<int64_t>(coff_output_image_base(out));
      } else if (out != nullptr && out->target->flavour == KOV_FLAVOUR_ELF) {
        // An ELF program has no image base of its own: the link that makes it says where "__ImageBase" lies.
        uint64_t base = 0;
        // Returns before the field is touched: without a base the image-relative value cannot be
        // worked out.
        if (!elf_output_image_base(out, &base)) return RELOC_STATUS_DANGEROUS;
        diff -= static_cast<int64_t>(base);
      }
    }
  }
  return coff_add_into_reloc_field(file, entry, contents, input_section, diff);
}

struct code_row {
  kov_reloc_code code;
  unsigned type;
};

// Searched from the top for a generic code. The 32-bit PC-relative code leads to type 4, so type
// 20 and the REL32_1 to REL32_5 rows are reached by type or by name, not from here.
constexpr code_row amd64_codes[] = {
    {KOV_RELOC_RVA, 3},         {KOV_RELOC_32, 2},       {KOV_RELOC_X86_64_32S, 17}, {KOV_RELOC_64, 1},
    {KOV_RELOC_64_PCREL, 14},   {KOV_RELOC_32_PCREL, 4}, {KOV_RELOC_16, 16},         {KOV_RELOC_16_PCREL, 19},
    {KOV_RELOC_8, 15},          {KOV_RELOC_8_PCREL, 18}, {KOV_RELOC_32_SECREL, 11},
};

}  // namespace

// Checks just the upper bound. A gap such as type 10 still yields a pointer, to a row whose name
// is null.
const kov_howto* coff_amd64_howto_row(unsigned type) {
  return type <= COFF_MAX_RELOC_TYPE ? &amd64_howtos[type] : nullptr;
}

// Indexes the table without a range check, as the types come from the constant list above. A code
// not listed there ends in the assertion and null.
const kov_howto* coff_amd64_howto_for_code(kov_file*, kov_reloc_code code) {
  for (const code_row& row : amd64_codes)
    if (row.code == code) return &amd64_howtos[row.type];
  kov_assertion_failed("coff-x86_64", 726);
  return nullptr;
}

// Case does not matter in the comparison. Gaps are skipped by their null name, which must not
// reach strcasecmp.
const kov_howto* coff_amd64_howto_for_name(kov_file*, const char* name) {
  for (unsigned i = 1; i <= COFF_MAX_RELOC_TYPE; ++i)
    if (amd64_howtos[i].name != nullptr && strcasecmp(amd64_howtos[i].name, name) == 0) return &amd64_howtos[i];
  return nullptr;
}

// Tells whether a field holds an absolute address and so must be adjusted when the image is loaded
// at another base. ADDR64 and ADDR32 pass; PC-relative, image-relative and section-relative fields
// do not.
bool coff_amd64_base_reloc_test(const kov_howto* howto) {
  return !howto->pc_relative && howto->type != R_AMD64_ADDR32NB && howto->type != R_AMD64_SECREL;
}

// The section-relative offset of a SECREL field is measured from the output section of the target's section.
bool coff_secrel_section_vma(kov_file* file, kov_link_symbol_entry* entry, coff_internal_symbol* symbol,
                             uint64_t* vma) {
  // A defined link entry takes precedence, since the definition may lie in another file. Otherwise
  // the section number in the file's own symbol decides.
  kov_section* section = nullptr;
  if (entry != nullptr && (entry->state == LINK_SYM_DEFINED || entry->state == LINK_SYM_DEFINED_WEAK))
    section = entry->u.defined.section;
  else if (symbol != nullptr)
    section = coff_section_numbered(file, symbol->section_number);
  // Neither source gave a section. The caller's vma is left as it was, and the callers here
  // respond by returning a null howto.
  if (section == nullptr) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  *vma = (section->output_section != nullptr ? section->output_section : section)->vma;
  return true;
}

// Replaces the caller's addend and may also change the type in the relocation record it is given.
const kov_howto* coff_amd64_howto_for_type(kov_file* file, kov_section* section, coff_internal_reloc* reloc,
                                           kov_link_symbol_entry* entry, coff_internal_symbol* symbol,
                                           int64_t* addend) {
  if (reloc->type > COFF_MAX_RELOC_TYPE) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  // REL32_1 to REL32_5 are folded into plain REL32, with the extra distance kept in the addend.
  // Type 6 starts at -2; with the section at 0x1000 and a defined symbol of value 0x10 it ends at
  // -2 + 0x1000 - 4 - 0x10 = 0xfea.
  if (reloc->type > R_AMD64_REL32 && reloc->type <= R_AMD64_REL32_5) {
    *addend = -static_cast<int64_t>(reloc->type - R_AMD64_REL32);
    // The record itself is changed, so a second call with it would see plain REL32 and lose the
    // extra distance. The row is looked up after this line for the same reason.
    reloc->type = R_AMD64_REL32;
  } else {
    *addend = 0;
  }
  const kov_howto* howto = &amd64_howtos[reloc->type];
  if (howto->pc_relative) *addend += static_cast<int64_t>(section->vma);
  // An undefined section number with a nonzero value denotes a common symbol in COFF, which should
  // have come with a link entry.
  if (symbol != nullptr && symbol->section_number == 0 && symbol->value != 0 && entry == nullptr)
    kov_assertion_failed("coff-x86_64", 616);
  if (howto->pc_relative) {
    *addend -= reloc->type == R_AMD64_PC64 ? 8 : 4;
    if (symbol != nullptr && symbol->section_number != 0) *addend -= static_cast<int64_t>(symbol->value);
  }
  // Turns the address into one relative to the output's image base.
  if (reloc->type == R_AMD64_ADDR32NB)
    *addend -= static_cast<int64_t>(coff_output_image_base(coff_output_file_of(section)));
  // Measures from the start of the target's output section. On failure the error is already set,
  // though the addend, and perhaps the type, has been changed.
  if (reloc->type == R_AMD64_SECREL) {
    uint64_t vma = 0;
    if (!coff_secrel_section_vma(file, entry, symbol, &vma)) return nullptr;
    *addend -= static_cast<int64_t>(vma);
  }
  return howto;
}

// A PE object linked into an ELF program finds its image base through "__ImageBase", which such a program does not
// define by itself: it stands for the start of the program.
bool pe_amd64_link_add_symbols(kov_file* file, kov_link_info* info) {
  // Applies just to this output kind with an ELF output file; other links go straight to adding
  // the symbols.
  if (info->output_kind == KOV_LINK_OUTPUT_PDE && info->output_file != nullptr &&
      info->output_file->target->flavour == KOV_FLAVOUR_ELF) {
    kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, "__ImageBase", true, true, false);
    if (e == nullptr) return false;
    // A definition that is already there is kept. Only an entry that is new or still undefined is
    // redirected.
    if (e->state == LINK_SYM_NEW || e->state == LINK_SYM_UNDEFINED || e->state == LINK_SYM_UNDEFINED_WEAK) {
      kov_link_symbol_entry* start = kov_link_lookup_symbol(info->hash, "__executable_start", true, true, true);
      if (start == nullptr) return false;
      // Makes "__ImageBase" another name for "__executable_start", so a lookup that follows
      // indirect entries arrives at the program's start. This is done before the file's own
      // symbols are added, so its references find the redirected entry.
      e->state = LINK_SYM_INDIRECT;
      e->u.indirect.target = start;
    }
  }
  return coff_link_add_symbols(file, info);
}

// ---------------------------------------------------------------------------------------------------------------
// Records and vectors

namespace {

// Shared by the three records below, which differ in their kind alone. The last part is the
// function table printer.
constexpr pe_family_parts amd64_parts = {pe_amd64_check_magic,         pe_amd64_arch_from_header,
                                         coff_amd64_howto_for_type,    pe32plus_optional_header_in,
                                         pe32plus_optional_header_out, PE32PLUS_OPTIONAL_HEADER_SIZE,
                                         pe_x64_print_pdata};

}  // namespace

coff_backend_hooks pe_x86_64_hooks = pe_record(amd64_parts, pe_record_kind::object);
coff_backend_hooks pe_bigobj_x86_64_hooks = pe_record(amd64_parts, pe_record_kind::bigobj);
coff_backend_hooks pei_x86_64_hooks = pe_record(amd64_parts, pe_record_kind::image);

namespace {

// The object vectors add "__ImageBase" to links into ELF programs before adding their symbols.
constexpr kov_target_vector with_image_base_symbol(kov_target_vector v) {
  // The vector arrives by value, so one member of the copy is replaced and the rest stays as
  // coff_vector built it.
  v.link_add_symbols = pe_amd64_link_add_symbols;
  return v;
}

}  // namespace

const kov_target_vector kov_vec_pe_x86_64 =
    with_image_base_symbol(coff_vector("pe-x86-64", 0, coff_vector_kind::object, coff_amd64_howto_for_code,
                                       coff_amd64_howto_for_name, &pe_x86_64_hooks));
const kov_target_vector kov_vec_pe_bigobj_x86_64 =
    with_image_base_symbol(coff_vector("pe-bigobj-x86-64", 0, coff_vector_kind::object, coff_amd64_howto_for_code,
                                       coff_amd64_howto_for_name, &pe_bigobj_x86_64_hooks));
// Not wrapped like the two object vectors, so it keeps the link_add_symbols that coff_vector gives
// it.
const kov_target_vector kov_vec_pei_x86_64 =
    coff_vector("pei-x86-64", 0, coff_vector_kind::image, coff_amd64_howto_for_code, coff_amd64_howto_for_name,
                &pei_x86_64_hooks);

// ---------------------------------------------------------------------------------------------------------------
// The function table and its unwind information, as printed

namespace {

// Three 32-bit words: the function's begin, its end and its unwind address.
constexpr unsigned PDATA_ENTRY_SIZE = 12;
// Ordered by the processor's register numbers, not alphabetically. Sixteen names cover every value
// of the four-bit fields that index it.
constexpr const char* REGISTER_NAMES[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                            "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
// Larger than any address loaded from a 32-bit field, so it sorts after them all and can equal
// none of them.
constexpr uint64_t END_MARKER = ~uint64_t{0};

// The values are the low four bits of a code's second byte, so they must keep these numbers.
enum unwind_operation : unsigned {
  UWOP_PUSH_NONVOL = 0,
  UWOP_ALLOC_LARGE = 1,
  UWOP_ALLOC_SMALL = 2,
  UWOP_SET_FPREG = 3,
  UWOP_SAVE_NONVOL = 4,
  UWOP_SAVE_NONVOL_FAR = 5,
  UWOP_EPILOG = 6,  // a 64-bit MMX save in version 1
  UWOP_SAVE_MM_FAR = 7,
  UWOP_SAVE_XMM128 = 8,
  UWOP_SAVE_XMM128_FAR = 9,
  UWOP_PUSH_MACHFRAME = 10,
};

// Single bits: a block may have both handler flags, giving 3. The chain flag is recognised only
// when it stands alone.
enum unwind_flags : unsigned { UNW_FLAG_EHANDLER = 1, UNW_FLAG_UHANDLER = 2, UNW_FLAG_CHAININFO = 4 };

struct pdata_entry {
  uint64_t begin, end, unwind;
  // An entry of zeros ends the table, for both the listing and the dump.
  bool empty() const { return begin == 0 && end == 0 && unwind == 0; }
};

// Reads in the target's byte order and checks no bounds, so twelve bytes must be available at p.
pdata_entry read_entry(kov_file* file, const uint8_t* p) {
  const kov_target_vector* t = file->target;
  return {t->load_data_u32(p), t->load_data_u32(p + 4), t->load_data_u32(p + 8)};
}

// Tests bit 31, the sign if the 32-bit address is read as a signed number; 0x80000010 counts as
// negative.
bool negative(uint64_t rva) { return (rva & 0x80000000u) != 0; }

void hex_dump(std::FILE* stream, const uint8_t* bytes, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    if (i % 16 == 0) std::fprintf(stream, "\t  %03x:", static_cast<unsigned>(i));
    std::fprintf(stream, " %02x", bytes[i]);
    if (i % 16 == 15) std::fprintf(stream, "\n");
  }
  // Ends a partly filled last row. A full row has already ended itself, so 32 bytes give two lines
  // with no blank one after them.
  if (count % 16 != 0) std::fprintf(stream, "\n");
}

// Returns either a fixed string or the caller's buffer, so the buffer must outlive the use of the
// result. It is filled just for combinations without a name, such as 5.
const char* flags_text(unsigned flags, char* buffer, size_t size) {
  switch (flags) {
    case 0: return "none";
    case UNW_FLAG_EHANDLER: return "UNW_FLAG_EHANDLER";
    case UNW_FLAG_UHANDLER: return "UNW_FLAG_UHANDLER";
    case UNW_FLAG_EHANDLER | UNW_FLAG_UHANDLER: return "UNW_FLAG_EHANDLER | UNW_FLAG_UHANDLER";
    case UNW_FLAG_CHAININFO: return "UNW_FLAG_CHAININFO";
    default: std::snprintf(buffer, size, "unknown flags value 0x%x", flags); return buffer;
  }
}

// One unwind information block, between its first byte and the end the table's next block gives it.
struct unwind_block {
  kov_file* file;
  std::FILE* stream;
  const uint8_t* data;  // the unwind section's contents
  uint64_t size;        // their size
  uint64_t at;          // the block's first byte
  uint64_t end;         // the first byte past the block
  // A reference, so the entry must outlive the block. The dump keeps both within one pass of its
  // loop.
  const pdata_entry& function;
  uint64_t image_base;

  // Zero until print() has decoded the header. print_codes() and extra_slots() read them, so they
  // depend on print() having run first.
  unsigned version = 0, flags = 0, prologue = 0, count = 0, frame_register = 0, frame_offset = 0;

  // These readers do not check the offset. Callers compare it with the block's end first, and the
  // dump never sets that end past the section's size.
  unsigned byte(uint64_t offset) const { return data[offset]; }
  uint64_t u16(uint64_t offset) const { return file->target->load_data_u16(data + offset); }
  uint64_t u32(uint64_t offset) const { return file->target->load_data_u32(data + offset); }
  void corrupt_xdata() const { std::fprintf(stream, "warning: xdata section corrupt\n"); }
  void corrupt_unwind() const { std::fprintf(stream, "warning: corrupt unwind data\n"); }

  void print() {
    // Each part of the block must end by the block's end: the header, the codes, the chained entry or handler.
    if (!(at < end && at + 4 <= end)) return corrupt_xdata();
    // The first byte holds the version in its low three bits and the flags in the high five: 0x19
    // is version 1 with flags 3, both handlers.
    version = byte(at) & 7;
    flags = byte(at) >> 3;
    prologue = byte(at + 1);
    count = byte(at + 2);
    // The low half of the fourth byte is the frame register and the high half its offset in units
    // of 16: 0x25 means rbp and 2 * 16 = 32 bytes.
    frame_register = byte(at + 3) & 0xf;
    frame_offset = byte(at + 3) >> 4;
    // Codes take two bytes each and are padded to an even number, so what follows stays aligned to
    // four. Three codes occupy 8 bytes, the same as four.
    uint64_t codes_size = uint64_t{(count + 1) & ~1u} * 2;
    uint64_t codes = at + 4;
    if (!(codes + codes_size <= end)) return corrupt_xdata();
    // Counts the bytes the known parts take; what lies past them is printed at the end as user
    // data. A handler's address after three codes makes it 4 + 8 + 4 = 16.
    uint64_t fixed = 4 + codes_size;
    pdata_entry chained{};
    uint64_t handler = 0;
    // A chained entry and a handler address occupy the same place after the padded codes, so a
    // block is read as having one or the other. Both are fetched before anything is printed, so a
    // block too short for them yields just the warning.
    if (flags == UNW_FLAG_CHAININFO) {
      if (!(codes + codes_size + PDATA_ENTRY_SIZE <= end)) return corrupt_xdata();
      chained = read_entry(file, data + codes + codes_size);
      fixed += PDATA_ENTRY_SIZE;
    } else if (flags >= UNW_FLAG_EHANDLER && flags < UNW_FLAG_CHAININFO) {
      if (!(codes + codes_size + 4 <= end)) return corrupt_xdata();
      handler = u32(codes + codes_size);
      fixed += 4;
    }
    // The layout of another version is not known, so its bytes are shown without decoding.
    if (version != 1 && version != 2) {
      std::fprintf(stream, "\tVersion %u (unknown).\n", version);
      return hex_dump(stream, data + at, end - at);
    }
    char buffer[40];
    std::fprintf(stream, "\tVersion: %d, Flags: %s\n", version, flags_text(flags, buffer, sizeof buffer));
    std::fprintf(stream, "\tNbr codes: %u, ", count);
    std::fprintf(stream, "Prologue size: 0x%02x, Frame offset: 0x%x, ", prologue, frame_offset);
    // Number 0 means that no frame register is used here, although it is rax in the name table.
    std::fprintf(stream, "Frame reg: %s\n", frame_register == 0 ? "none" : REGISTER_NAMES[frame_register]);
    if (codes + 2 * uint64_t{count} > size) {
      std::fprintf(stream, "Too many unwind codes (%ld)\n", static_cast<long>(count));
    } else if (count != 0) {
      print_codes(codes);
    }
    if (flags == UNW_FLAG_CHAININFO) {
      std::fprintf(stream, "\tChain: start: %016llx, end: %016llx\n\t unwind data: %016llx.\n",
                   static_cast<unsigned long long>(chained.begin), static_cast<unsigned long long>(chained.end),
                   static_cast<unsigned long long>(chained.unwind));
    } else if (flags >= UNW_FLAG_EHANDLER && flags < UNW_FLAG_CHAININFO) {
      // The handler is stored relative to the image, so the base is added. The chained entry above
      // is printed as stored.
      std::fprintf(stream, "\tHandler: %016llx.\n", static_cast<unsigned long long>(handler + image_base));
    }
    if (at + fixed < end) {
      std::fprintf(stream, "\tUser data:\n");
      hex_dump(stream, data + at + fixed, end - at - fixed);
    }
  }

  void print_codes(uint64_t codes) {
    // The codes lie inside the block (its header checked that): the first one's two bytes, and all of them.
    uint64_t codes_end = codes + 2 * uint64_t{count};
    if (!(at + 5 < end) || codes_end > end) return corrupt_unwind();
    // Index of the first ordinary code; it moves past the epilog codes when version 2 puts them at
    // the front.
    unsigned first = 0;
    if (version == 2 && (byte(codes + 1) & 0xf) == UWOP_EPILOG) {
      // Version 2 opens with the epilogs: their offsets from the function's end.
      unsigned length = byte(codes);
      uint64_t function_size = function.end - function.begin;
      std::fprintf(stream, "\tv2 epilog (length: %02x) at pc+:", length);
      // A nonzero upper half says that an epilog sits at the very end of the function, so it
      // starts one epilog length before that end.
      if ((byte(codes + 1) >> 4) != 0) std::fprintf(stream, " 0x%x", static_cast<unsigned>(function_size - length));
      for (first = 1; first < count && (byte(codes + 2 * first + 1) & 0xf) == UWOP_EPILOG; ++first) {
        // Joins a 12-bit distance from the function's end, with the upper four bits taken from the
        // info half. Info 1 and byte 0x20 give 0x120, which in a function of 0x200 bytes is
        // printed as 0xe0.
        unsigned offset = ((byte(codes + 2 * first + 1) >> 4) << 8) | byte(codes + 2 * first);
        // A zero distance is a filler code that keeps the number of codes even.
        if (offset == 0) std::fprintf(stream, " [pad]");
        else std::fprintf(stream, " 0x%x", static_cast<unsigned>(function_size - offset));
      }
      std::fprintf(stream, "\n");
    }
    // Turns false once a code sets the frame register. Saves listed after that are marked as
    // unexpected.
    bool rsp_relative = true;
    // Counts two-byte slots, not operations, so the step is made at the bottom, where the number
    // of slots used is known.
    for (unsigned i = first; i < count;) {
      uint64_t p = codes + 2 * uint64_t{i};
      unsigned offset = byte(p), op = byte(p + 1) & 0xf, info = byte(p + 1) >> 4;
      unsigned extra = extra_slots(op, info);
      // The slots that hold the value are checked before they are read. The limit is the block's
      // end, not the code count.
      if (p + 2 * (1 + uint64_t{extra}) > end) return corrupt_unwind();
      std::fprintf(stream, "\t  pc+0x%02x: ", offset);
      uint64_t next16 = extra >= 1 ? u16(p + 2) : 0, next32 = extra >= 2 ? u32(p + 2) : 0;
      bool unexpected = false;
      switch (op) {
        case UWOP_PUSH_NONVOL: std::fprintf(stream, "push %s", REGISTER_NAMES[info]); break;
        // Info 0 stores the size in eights in one slot, so 0x200 means 0x1000 bytes. Other info
        // values use a 32-bit byte count as it is.
        case UWOP_ALLOC_LARGE:
          std::fprintf(stream, "alloc large area: rsp = rsp - 0x%x",
                       static_cast<unsigned>(info == 0 ? next16 * 8 : next32));
          break;
        // Four bits cover 8 to 128 bytes in steps of 8; info 3 is 32 bytes.
        case UWOP_ALLOC_SMALL: std::fprintf(stream, "alloc small area: rsp = rsp - 0x%x", info * 8 + 8); break;
        case UWOP_SET_FPREG:
          std::fprintf(stream, "FPReg: %s = rsp + 0x%x (info = 0x%x)", REGISTER_NAMES[frame_register],
                       frame_offset * 16, info);
          rsp_relative = false;
          // Setting a frame pointer makes no sense when the header names no frame register.
          unexpected = frame_register == 0;
          break;
        // The near form stores its offset in eights, whereas the far form below holds plain bytes.
        case UWOP_SAVE_NONVOL:
          std::fprintf(stream, "save %s at rsp + 0x%x", REGISTER_NAMES[info], static_cast<unsigned>(next16 * 8));
          unexpected = !rsp_relative;
          break;
        case UWOP_SAVE_NONVOL_FAR:
          std::fprintf(stream, "save %s at rsp + 0x%x", REGISTER_NAMES[info], static_cast<unsigned>(next32));
          unexpected = !rsp_relative;
          break;
        case UWOP_EPILOG:
          // The number 6 changes meaning with the version. In version 2 the epilogs come first and
          // have been printed already, so one met here is out of place.
          if (version == 1) {
            std::fprintf(stream, "save mm%u at rsp + 0x%x", info, static_cast<unsigned>(next16 * 8));
            unexpected = !rsp_relative;
          } else {
            std::fprintf(stream, "epilog %02x %01x", offset, info);
            unexpected = true;
          }
          break;
        case UWOP_SAVE_MM_FAR:
          std::fprintf(stream, "save mm%u at rsp + 0x%x", info, static_cast<unsigned>(next32 * 8));
          unexpected = !rsp_relative;
          break;
        case UWOP_SAVE_XMM128:
          std::fprintf(stream, "save xmm%u at rsp + 0x%x", info, static_cast<unsigned>(next16 * 16));
          unexpected = !rsp_relative;
          break;
        case UWOP_SAVE_XMM128_FAR:
          std::fprintf(stream, "save xmm%u at rsp + 0x%x", info, static_cast<unsigned>(next32 * 16));
          unexpected = !rsp_relative;
          break;
        case UWOP_PUSH_MACHFRAME:
          std::fprintf(stream, "interrupt entry (SS, old RSP, EFLAGS, CS, RIP");
          if (info == 0) std::fprintf(stream, ")");
          else if (info == 1) std::fprintf(stream, ",ErrorCode)");
          else std::fprintf(stream, ", unknown(%u))", info);
          break;
        default: std::fprintf(stream, "Unknown: %x", op); break;
      }
      if (unexpected) std::fprintf(stream, " [Unexpected!]");
      std::fprintf(stream, "\n");
      // Passes over the value slots too; otherwise their contents would be decoded as further
      // codes.
      i += 1 + extra;
    }
  }

  // Slots that follow a code and hold its value.
  unsigned extra_slots(unsigned op, unsigned info) const {
    // Must agree with the decoding above, which reads a 16-bit value when there is one slot and a
    // 32-bit value when there are two. An unknown operation counts as having none, so decoding
    // goes on at the next slot.
    switch (op) {
      case UWOP_ALLOC_LARGE: return info == 0 ? 1 : 2;
      case UWOP_SAVE_NONVOL:
      case UWOP_SAVE_XMM128: return 1;
      case UWOP_EPILOG: return version == 1 ? 1 : 0;
      case UWOP_SAVE_NONVOL_FAR:
      case UWOP_SAVE_MM_FAR:
      case UWOP_SAVE_XMM128_FAR: return 2;
      default: return 0;
    }
  }
};

// The function table of an object counts from its section size; an object's unwind addresses are all still to be
// relocated.
bool is_object_vector(const kov_file* file) {
  // Goes by the vectors' names, so the strings must match those given to coff_vector above.
  return std::strcmp(file->target->name, "pe-x86-64") == 0 || std::strcmp(file->target->name, "pe-bigobj-x86-64") == 0;
}

struct function_table {
  kov_file* file;
  std::FILE* stream;
  kov_section* section;
  // Bounds every walk over the table. The caller lowers it to the section's size when it claims
  // more, which keeps the entry reads within the contents.
  uint64_t virtual_size;
  uint64_t image_base;
  bool object;
  // Filled by list() and released by the destructor. The struct must not be copied, or both copies
  // would free the same memory.
  uint8_t* contents = nullptr;
  // Collected by list(), then closed with the end marker and sorted by the caller. dump() needs
  // them in that state.
  std::vector<uint64_t> unwind_addresses;

  ~function_table() { std::free(contents); }

  pdata_entry entry(uint64_t offset) const { return read_entry(file, contents + offset); }

  // Lists the entries and checks their order and signs; false when the table is not fit to be decoded.
  bool list() {
    std::fprintf(stream, "\nThe Function Table (interpreted %s section contents)\n", section->name);
    std::fprintf(stream, "vma:\t\t\tBeginAddress\t EndAddress\t  UnwindData\n");
    // A table without contents in the file holds no entries; its claimed size is not read as zeros.
    if ((section->flags & KOV_SEC_HAS_CONTENTS) == 0) return false;
    if (!kov_read_whole_section(file, section, &contents)) return false;
    // Complaints about an entry clear this but do not stop the listing, so the whole table is
    // shown even when it will not be decoded.
    bool good = true;
    uint64_t previous_begin = 0;
    // Bytes that do not fill an entry are left out: a size of 30 gives the entries at 0 and 12.
    for (uint64_t offset = 0; offset + PDATA_ENTRY_SIZE <= virtual_size; offset += PDATA_ENTRY_SIZE) {
      pdata_entry e = entry(offset);
      if (e.empty()) break;
      std::fprintf(stream, " %016llx:\t%016llx %016llx %016llx\n",
                   static_cast<unsigned long long>(section->vma + offset),
                   static_cast<unsigned long long>(e.begin + image_base),
                   static_cast<unsigned long long>(e.end + image_base),
                   static_cast<unsigned long long>(e.unwind + image_base));
      // Begin addresses must rise strictly from entry to entry; the first has no predecessor to
      // compare with.
      if (offset != 0 && previous_begin >= e.begin) {
        std::fprintf(stream, "  has %s begin address as predecessor\n", previous_begin > e.begin ? "smaller" : "same");
        good = false;
      }
      previous_begin = e.begin;
      if (negative(e.begin)) {
        std::fprintf(stream, "  has negative begin address\n");
        good = false;
      }
      if (negative(e.end)) {
        std::fprintf(stream, "  has negative end address\n");
        good = false;
      }
      if (negative(e.unwind)) {
        std::fprintf(stream, "  has negative unwind address\n");
        good = false;
      } else if (object || (e.unwind != 0 && (e.unwind & 1) == 0)) {
        // Each collected address starts a block and so ends the one before it. Outside an object,
        // zero means no information, and an odd address refers to another table entry, so neither
        // is collected. In an object the addresses are not final, so they are kept whatever their
        // value.
        unwind_addresses.push_back(e.unwind);
      }
    }
    return good;
  }

  // Takes the lowest collected address and returns the first candidate section that contains it.
  kov_section* find_unwind_section(uint64_t first) const {
    if (std::strcmp(section->name, ".pdata") != 0) {
      std::string twin = section->name;
      // Turns a name such as ".pdata$f" into ".xdata$f", the matching unwind section, which is
      // tried before plain ".xdata".
      if (twin.size() > 1) twin[1] = 'x';
      if (kov_section* s = pe_x64_find_unwind_section(file, first, twin.c_str()); s != nullptr) return s;
    }
    if (kov_section* s = pe_x64_find_unwind_section(file, first, ".xdata"); s != nullptr) return s;
    // Address 0 is too vague for the search below, as it would fit whatever listed section begins
    // at the image base.
    if (first == 0) return nullptr;
    for (const char* name : {".rdata", ".data", ".pdata", ".text"})
      if (kov_section* s = pe_x64_find_unwind_section(file, first, name); s != nullptr) return s;
    return nullptr;
  }

  void print_shared(const pdata_entry& e) const {
    std::fprintf(stream, "\t shares information with ");
    // The low bit is just a mark; without it the value is the address of another entry in this
    // table. With base 0x140000000, the table at 0x140003000 and unwind 0x3019, the offset is
    // 0x18, the third entry.
    uint64_t address = image_base + (e.unwind & ~uint64_t{1});
    uint64_t offset = address - section->vma;
    // The first test catches an address below the table, where the subtraction has wrapped around.
    // The last compares the bytes remaining, so no sum can overflow.
    if (address < section->vma || offset > virtual_size || virtual_size - offset < PDATA_ENTRY_SIZE)
      std::fprintf(stream, "unknown pdata element");
    else
      std::fprintf(stream, "pdata element at 0x%016llx", static_cast<unsigned long long>(entry(offset).unwind));
    std::fprintf(stream, ".\n");
  }

  void dump(kov_section* unwind) {
    uint8_t* data = nullptr;
    if ((unwind->flags & KOV_SEC_HAS_CONTENTS) == 0) return;  // no unwind information in the file
    if (!kov_read_whole_section(file, unwind, &data) || virtual_size < PDATA_ENTRY_SIZE) {
      std::free(data);
      return;
    }
    // Uses the smaller of the two sizes, with a raw size of zero meaning that only the section
    // size counts. No block is decoded past this.
    uint64_t limit = unwind->raw_size != 0 ? unwind->raw_size : unwind->size;
    if (limit > unwind->size) limit = unwind->size;
    // No entry can equal the marker, so the first one is not taken for a repeat.
    uint64_t previous = END_MARKER;
    for (uint64_t offset = 0; offset + PDATA_ENTRY_SIZE <= virtual_size; offset += PDATA_ENTRY_SIZE) {
      pdata_entry e = entry(offset);
      if (e.empty()) break;
      if (offset == 0) std::fprintf(stream, "\nDump of %s\n", unwind->name);
      std::fprintf(stream, " %016llx", static_cast<unsigned long long>(image_base + e.unwind));
      // Compares with the entry just before, so functions that share a block are recognised when
      // they are neighbours in the table.
      bool same = e.unwind == previous;
      previous = e.unwind;
      if (same) {
        std::fprintf(stream, " also used for function at %016llx\n", static_cast<unsigned long long>(image_base + e.begin));
        continue;
      }
      std::fprintf(stream, " (rva: %08x): %016llx - %016llx\n", static_cast<unsigned>(e.unwind),
                   static_cast<unsigned long long>(image_base + e.begin),
                   static_cast<unsigned long long>(image_base + e.end));
      if ((e.unwind & 1) != 0) {
        print_shared(e);
        continue;
      }
      if (e.unwind == 0) continue;
      // The block's offset in the unwind section. An address below the section wraps to a huge
      // number and is dropped by the comparison with the limit.
      uint64_t start = image_base + e.unwind - unwind->vma;
      if (start >= limit) continue;
      // Finds the first address strictly above this one, so duplicates do not yield an empty
      // block. With 0x2000, 0x2000 and 0x2010 collected, the block at 0x2000 ends at 0x2010; the
      // last block runs to the limit.
      auto next = std::upper_bound(unwind_addresses.begin(), unwind_addresses.end(), e.unwind);
      uint64_t end = next == unwind_addresses.end() || *next == END_MARKER ? limit : image_base + *next - unwind->vma;
      if (end > limit) {
        std::fprintf(stream, "warning: xdata section corrupt\n");
        end = limit;
      }
      // The initialisers follow the order of the struct's members. The image base comes from the
      // PE header here, not from the table, whose own base is zero for anything but an image.
      unwind_block block{file, stream, data, unwind->size, start, end, e, pe_data(file)->pe_header.image_base};
      block.print();
    }
    // The loop above leaves by break or continue alone; a return added inside it would have to
    // free the contents too.
    std::free(data);
  }
};

}  // namespace

// Returns null unless the named section has PE data, is not empty and contains the address.
kov_section* pe_x64_find_unwind_section(kov_file* file, uint64_t rva, const char* name) {
  kov_section* s = kov_find_section_by_name(file, name);
  if (s == nullptr || coff_extra(s) == nullptr || coff_extra(s)->pe == nullptr || s->size == 0) return nullptr;
  uint64_t start = s->vma - pe_data(file)->pe_header.image_base;
  // The order of the tests matters, as the subtraction is meaningful only once the address is
  // known not to lie before the section. An address equal to the section's end is accepted.
  return start <= rva && rva - start <= s->size ? s : nullptr;
}

// Returns true on every path, including those with nothing to print or no memory; problems show up
// as warnings in the output or as the error that is set.
bool pe_x64_print_function_table(kov_file* file, std::FILE* stream, kov_section* section) {
  coff_section_extra* extra = coff_extra(section);
  if (extra == nullptr || extra->pe == nullptr) return true;
  uint64_t virtual_size = extra->pe->virtual_size, size = section->size;
  if (virtual_size % PDATA_ENTRY_SIZE != 0)
    std::fprintf(stream, "Warning: %s section size (%ld) is not a multiple of %d\n", section->name,
                 static_cast<long>(virtual_size), PDATA_ENTRY_SIZE);
  if (size == 0) {
    if (virtual_size != 0) std::fprintf(stream, "Warning: %s section size is zero\n", section->name);
    return true;
  }
  bool object = is_object_vector(file);
  // Claimed bytes beyond the section's contents cannot be read, so the smaller size wins: 0x60
  // claimed with 0x48 present leaves six entries. An object that states no virtual size uses its
  // section size.
  if (virtual_size != 0 && size < virtual_size) {
    std::fprintf(stream, "Warning: %s section size (%ld) is smaller than virtual size (%ld)\n", section->name,
                 static_cast<long>(size), static_cast<long>(virtual_size));
    virtual_size = size;
  } else if (virtual_size == 0 && object) {
    virtual_size = size;
  }
  // Only an image has a base to add; for other vectors the addresses are printed as stored.
  uint64_t image_base = std::strcmp(file->target->name, "pei-x86-64") == 0 ? pe_data(file)->pe_header.image_base : 0;
  function_table table{file, stream, section, virtual_size, image_base, object, nullptr, {}};
  // Collecting addresses can run out of memory. The exception is turned into the error code here,
  // and the table's destructor still frees the contents.
  try {
    if (!table.list()) return true;
    // Makes sure that the list is not empty, so front() below is valid even when no address was
    // collected.
    table.unwind_addresses.push_back(END_MARKER);
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return true;
  }
  // Puts the lowest address first for the section search and gives the dump the order its binary
  // search needs.
  std::sort(table.unwind_addresses.begin(), table.unwind_addresses.end());
  kov_section* unwind = table.find_unwind_section(table.unwind_addresses.front());
  if (unwind != nullptr) table.dump(unwind);
  return true;
}

// A section named exactly ".pdata" is printed alone. Without one, every section whose name starts
// that way is printed, as when each function has a table of its own.
bool pe_x64_print_pdata(kov_file* file, std::FILE* stream) {
  if (kov_section* exact = kov_find_section_by_name(file, ".pdata"); exact != nullptr)
    return pe_x64_print_function_table(file, stream, exact);
  bool printed = false;
  // The call stands before the "or", so each matching section is printed even after an earlier one
  // has made the result true.
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    if (std::strncmp(s->name, ".pdata", 6) == 0) printed = pe_x64_print_function_table(file, stream, s) || printed;
  return printed;
}
