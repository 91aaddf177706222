// The i386 COFF/PE families: relocation howtos and their special function, the PE vectors and the plain COFF vector.
#include "kov/coff.h"

#include <strings.h>

namespace {

// Builds the i386 relocation howtos, the special functions that patch fields with them, and the
// hooks records and target vectors that hand both to the rest of the program. There are two howto
// tables, one for PE and one for plain COFF, each indexed directly by relocation type, so a row's
// position must equal its type. The lookups pick a table by testing whether the file's hooks are
// the plain record. In a link, the howto-for-type functions choose the row and work out the
// addend, while the special functions work out a difference and add it into the field in the
// section contents.
kov_reloc_status coff_i386_pe_reloc(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                    kov_section* input_section, kov_file* output_file, char** message);
kov_reloc_status coff_i386_plain_reloc(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                       kov_section* input_section, kov_file* output_file, char** message);

// Evaluated at compile time to fill both tables. The source and destination masks come out equal,
// because the addend is read from the same bits that the result is written to.
constexpr kov_howto i386_row(uint32_t type, const char* name, unsigned bytes, bool pc_relative, bool offset_relative,
                             kov_overflow_rule overflow, kov_howto_special_fn special) {
  kov_howto h{};
  h.type = type;
  h.name = name;
  // A nameless row keeps its type and leaves every other member zero. Lookups by name recognise
  // such a row by its null name and step over it.
  if (name == nullptr) return h;
  unsigned bits = bytes * 8;
  // The code is the base-two logarithm of the byte count: 1, 2 and 4 bytes give 0, 1 and 2. The PE
  // special function relies on this when it shifts 1 by the code to get the byte count back.
  h.size_code = bytes == 1 ? 0 : bytes == 2 ? 1 : 2;
  h.bit_size = bits;
  h.overflow_rule = overflow;
  h.pc_relative = pc_relative;
  h.pc_relative_offset = offset_relative;
  h.partial_in_place = 1;
  // For 4 bytes the shift is 32 and the mask 0xffffffff. The shift must stay below 64, so this
  // formula does not serve an 8-byte field.
  h.source_mask = (uint64_t{1} << bits) - 1;
  h.destination_mask = h.source_mask;
  h.special_function = special;
  return h;
}

// Fills a gap so that the rows after it keep the index that equals their type.
constexpr kov_howto empty(uint32_t type) { return i386_row(type, nullptr, 0, false, false, OVERFLOW_NONE, nullptr); }

// The PE form: every field but rva32 is offset-relative, and secrel32 exists.
constexpr kov_howto pe_i386_howtos[COFF_MAX_RELOC_TYPE + 1] = {
    empty(0), empty(1), empty(2), empty(3), empty(4), empty(5),
    i386_row(6, "dir32", 4, false, true, OVERFLOW_BITFIELD, coff_i386_pe_reloc),
    i386_row(7, "rva32", 4, false, false, OVERFLOW_BITFIELD, coff_i386_pe_reloc),
    empty(8), empty(9), empty(10),
    i386_row(11, "secrel32", 4, false, true, OVERFLOW_BITFIELD, coff_i386_pe_reloc),
    empty(12), empty(13), empty(14),
    i386_row(15, "8", 1, false, true, OVERFLOW_BITFIELD, coff_i386_pe_reloc),
    i386_row(16, "16", 2, false, true, OVERFLOW_BITFIELD, coff_i386_pe_reloc),
    i386_row(17, "32", 4, false, true, OVERFLOW_BITFIELD, coff_i386_pe_reloc),
    i386_row(18, "DISP8", 1, true, true, OVERFLOW_SIGNED, coff_i386_pe_reloc),
    i386_row(19, "DISP16", 2, true, true, OVERFLOW_SIGNED, coff_i386_pe_reloc),
    i386_row(20, "DISP32", 4, true, true, OVERFLOW_SIGNED, coff_i386_pe_reloc),
};

// The plain COFF form: only dir32 is offset-relative, and there is no secrel32.
constexpr kov_howto coff_i386_howtos[COFF_MAX_RELOC_TYPE + 1] = {
    empty(0), empty(1), empty(2), empty(3), empty(4), empty(5),
    i386_row(6, "dir32", 4, false, true, OVERFLOW_BITFIELD, coff_i386_plain_reloc),
    i386_row(7, "rva32", 4, false, false, OVERFLOW_BITFIELD, coff_i386_plain_reloc),
    empty(8), empty(9), empty(10), empty(11), empty(12), empty(13), empty(14),
    i386_row(15, "8", 1, false, false, OVERFLOW_BITFIELD, coff_i386_plain_reloc),
    i386_row(16, "16", 2, false, false, OVERFLOW_BITFIELD, coff_i386_plain_reloc),
    i386_row(17, "32", 4, false, false, OVERFLOW_BITFIELD, coff_i386_plain_reloc),
    i386_row(18, "DISP8", 1, true, false, OVERFLOW_SIGNED, coff_i386_plain_reloc),
    i386_row(19, "DISP16", 2, true, false, OVERFLOW_SIGNED, coff_i386_plain_reloc),
    i386_row(20, "DISP32", 4, true, false, OVERFLOW_SIGNED, coff_i386_plain_reloc),
};

// These name the rva32, secrel32 and DISP32 rows of the tables above and must keep the same
// numbers.
constexpr uint16_t R_IMAGEBASE = 7, R_SECREL32 = 11, R_PCRLONG = 20;

// Adds the difference into the relocation's field; the i386 howtos have no other sizes than 1, 2 and 4 bytes.
kov_reloc_status add_into_field(kov_file* file, kov_reloc_entry* entry, void* contents, kov_section* section,
                                int64_t diff) {
  kov_reloc_status status = coff_add_into_reloc_field(file, entry, contents, section, diff);
  if (status == RELOC_STATUS_NOT_SUPPORTED) kov_internal_abort("coff-i386", 178, "coff_i386_reloc");
  return status;
}

// Picks one difference by the first case that fits. A common symbol, or any symbol when an output
// file is given, uses the addend as it is. Otherwise a PC-relative field takes minus its own size,
// a weak symbol the addend less its value, and any other symbol the negated addend.
kov_reloc_status coff_i386_pe_reloc(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                    kov_section* input_section, kov_file* output_file, char**) {
  const kov_howto* howto = entry->howto;
  int64_t diff;
  if (kov_is_common_section(symbol->section) || output_file != nullptr) diff = static_cast<int64_t>(entry->addend);
  else if (howto->pc_relative && howto->pc_relative_offset) diff = -(int64_t{1} << howto->size_code);
  else if ((symbol->flags & KOV_SYM_WEAK) != 0) diff = static_cast<int64_t>(entry->addend - symbol->value);
  else diff = -static_cast<int64_t>(entry->addend);
  // An rva32 field holds an address relative to the image, so the output's base is taken off. Only
  // a COFF output is asked for one here.
  if (output_file != nullptr && output_file->target->flavour == KOV_FLAVOUR_COFF && howto->type == R_IMAGEBASE)
    diff -= static_cast<int64_t>(coff_output_image_base(output_file));
  return add_into_field(file, entry, contents, input_section, diff);
}

kov_reloc_status coff_i386_plain_reloc(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                       kov_section* input_section, kov_file* output_file, char**) {
  // Without an output file nothing is patched here, and the status leaves the work to the caller's
  // own relocation code.
  if (output_file == nullptr) return RELOC_STATUS_CONTINUE;
  int64_t diff = static_cast<int64_t>(entry->addend);
  // A common symbol also contributes its value: addend 8 and value 16 add 24 to the field.
  if (kov_is_common_section(symbol->section)) diff += static_cast<int64_t>(symbol->value);
  return add_into_field(file, entry, contents, input_section, diff);
}

struct code_row {
  kov_reloc_code code;
  unsigned type;
};

// The type numbers serve both tables, since the rows they name sit at the same index in each. The
// exception is 11, which is an empty row in the plain table.
constexpr code_row i386_codes[] = {
    {KOV_RELOC_RVA, 7},       {KOV_RELOC_32, 6},        {KOV_RELOC_32_PCREL, 20}, {KOV_RELOC_16, 16},
    {KOV_RELOC_16_PCREL, 19}, {KOV_RELOC_8, 15},        {KOV_RELOC_8_PCREL, 18},  {KOV_RELOC_32_SECREL, 11},
};

// Compares addresses, not contents: a copy of the plain record would count as PE. Any hooks other
// than that one object select the PE table.
bool is_plain(const kov_file* file) { return coff_hooks(file) == &coff_i386_hooks; }

}  // namespace

// Null comes back only for a type past the table. A gap inside it, such as type 8, yields a valid
// pointer to a row without a name, so callers that need a usable howto must look at the name.
const kov_howto* coff_i386_howto_row(unsigned type, bool pe) {
  if (type > COFF_MAX_RELOC_TYPE) return nullptr;
  return pe ? &pe_i386_howtos[type] : &coff_i386_howtos[type];
}

const kov_howto* coff_i386_howto_for_code(kov_file* file, kov_reloc_code code) {
  bool plain = is_plain(file);
  for (const code_row& row : i386_codes) {
    // On a plain file the section-relative code is passed over, so it ends in the assertion and
    // the null result below instead of returning the empty row 11.
    if (row.code != code || (plain && row.type == R_SECREL32)) continue;
    return coff_i386_howto_row(row.type, !plain);
  }
  kov_assertion_failed("coff-i386", 578);
  return nullptr;
}

// The comparison ignores case, so "disp32" finds DISP32. Row 0 is empty in both tables, which lets
// the search begin at 1.
const kov_howto* coff_i386_howto_for_name(kov_file* file, const char* name) {
  bool pe = !is_plain(file);
  for (unsigned i = 1; i <= COFF_MAX_RELOC_TYPE; ++i) {
    const kov_howto* h = coff_i386_howto_row(i, pe);
    if (h->name != nullptr && strcasecmp(h->name, name) == 0) return h;
  }
  return nullptr;
}

// True for fields that hold an absolute address, which must change when the image is loaded
// elsewhere. PC-relative, image-relative and section-relative fields do not depend on the load
// address: dir32 passes, while DISP32, rva32 and secrel32 do not.
bool coff_i386_base_reloc_test(const kov_howto* howto) {
  return !howto->pc_relative && howto->type != R_IMAGEBASE && howto->type != R_SECREL32;
}

// Overwrites the caller's addend, unlike the plain COFF counterpart, which adds to it.
const kov_howto* pe_i386_howto_for_type(kov_file* file, kov_section* section, coff_internal_reloc* reloc,
                                        kov_link_symbol_entry* entry, coff_internal_symbol* symbol, int64_t* addend) {
  if (reloc->type > COFF_MAX_RELOC_TYPE) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  const kov_howto* howto = &pe_i386_howtos[reloc->type];
  *addend = howto->pc_relative ? static_cast<int64_t>(section->vma) : 0;
  // Section number 0 with a nonzero value is how COFF marks a common symbol, and such a symbol is
  // expected to have a link entry.
  if (symbol != nullptr && symbol->section_number == 0 && symbol->value != 0 && entry == nullptr)
    kov_assertion_failed("coff-i386", 472);
  // The displacement counts from the end of the four-byte field, hence the 4. With the section at
  // 0x1000 and a defined symbol of value 0x20, the addend becomes 0x1000 - 4 - 0x20 = 0xfdc.
  if (howto->pc_relative) {
    *addend -= 4;
    if (symbol != nullptr && symbol->section_number != 0) *addend -= static_cast<int64_t>(symbol->value);
  }
  // Exactly one branch runs. A missing symbol is accepted just for DISP32, where the relocation's
  // own address is taken off instead; for other types it is an assertion.
  if (reloc->type == R_IMAGEBASE) {
    *addend -= static_cast<int64_t>(coff_output_image_base(coff_output_file_of(section)));
    if (symbol == nullptr) kov_assertion_failed("coff-i386", 520);
  } else if (reloc->type == R_PCRLONG && symbol == nullptr) {
    *addend -= static_cast<int64_t>(reloc->address);
  } else if (symbol == nullptr) {
    kov_assertion_failed("coff-i386", 520);
  }
  if (reloc->type == R_SECREL32) {
    uint64_t vma = 0;
    // The helper has already set the error when it fails, so null is enough here. The addend may
    // have been changed by then.
    if (!coff_secrel_section_vma(file, entry, symbol, &vma)) return nullptr;
    *addend -= static_cast<int64_t>(vma);
  }
  return howto;
}

// Adjusts the addend it is given, so the caller must have set it beforehand.
const kov_howto* coff_i386_howto_for_type(kov_file*, kov_section* section, coff_internal_reloc* reloc,
                                          kov_link_symbol_entry* entry, coff_internal_symbol* symbol,
                                          int64_t* addend) {
  if (reloc->type > COFF_MAX_RELOC_TYPE) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  const kov_howto* howto = &coff_i386_howtos[reloc->type];
  if (howto->pc_relative) *addend += static_cast<int64_t>(section->vma);
  // Together with the step on the link entry below, this swaps the size this file gave a common
  // symbol for the size the link settled on: 16 here and 32 there raise the addend by 16.
  if (symbol != nullptr && symbol->section_number == 0 && symbol->value != 0) {
    if (entry == nullptr) kov_assertion_failed("coff-i386", 472);
    *addend -= static_cast<int64_t>(symbol->value);
  }
  if (entry != nullptr && entry->state == LINK_SYM_COMMON) *addend += static_cast<int64_t>(entry->u.common.size);
  return howto;
}

// ---------------------------------------------------------------------------------------------------------------
// Records and vectors

namespace {

// One set of parts yields the object, bigobj and image records. The closing null stands where the
// x86-64 family passes its function table printer.
constexpr pe_family_parts i386_parts = {coff_i386_check_magic,   coff_i386_arch_from_header, pe_i386_howto_for_type,
                                        pe32_optional_header_in, pe32_optional_header_out,  PE32_OPTIONAL_HEADER_SIZE,
                                        nullptr};

// Starts from a zeroed record, so a hook not assigned here stays null or zero.
constexpr coff_backend_hooks plain_record() {
  coff_backend_hooks r{};
  r.aux_in = coff_aux_in;
  r.symbol_in = coff_symbol_in;
  r.line_in = coff_line_in;
  r.aux_out = coff_aux_out;
  r.symbol_out = coff_symbol_out;
  r.line_out = coff_line_out;
  r.reloc_out = coff_reloc_out;
  r.file_header_out = coff_file_header_out;
  r.optional_header_out = coff_aout_header_out;
  r.section_header_out = coff_section_header_out;
  r.file_header_size = COFF_FILE_HEADER_SIZE;
  r.optional_header_size = COFF_AOUT_HEADER_SIZE;
  r.section_header_size = COFF_SECTION_HEADER_SIZE;
  r.symbol_size = COFF_SYMBOL_SIZE;
  // Auxiliary entries occupy slots of the symbol table itself, so they must have the size of a
  // symbol.
  r.aux_size = COFF_SYMBOL_SIZE;
  r.reloc_size = COFF_RELOC_SIZE;
  r.line_size = COFF_LINE_SIZE;
  r.file_name_length = 14;
  r.long_file_names = 0;
  r.long_section_names = 0;
  r.set_long_section_names = coff_no_long_section_names;
  r.default_alignment_power = 2;
  r.debug_name_prefix_length = 2;
  r.max_sections = 32768;
  r.file_header_in = coff_file_header_in;
  r.optional_header_in = coff_aout_header_in;
  r.section_header_in = coff_section_header_in;
  r.reloc_in = coff_reloc_in;
  r.check_magic = coff_i386_check_magic;
  r.arch_from_header = coff_i386_arch_from_header;
  r.make_file_data = coff_make_file_data;
  r.section_flags_from_header = coff_section_flags_from_header;
  r.set_section_alignment = coff_no_section_alignment;
  r.read_symbol_table = coff_ensure_symbol_table;
  r.symbol_name_in_debug = coff_name_never_in_debug;
  r.print_aux = coff_print_aux_none;
  r.reloc16_extra_cases = dummy_reloc16_extra_cases;
  r.reloc16_estimate = dummy_reloc16_estimate;
  r.classify_symbol = coff_classify_raw_symbol;
  r.layout_sections = coff_layout_file;
  r.relocate_section = _kov_coff_generic_relocate_section;
  // Must be the function that reads the plain table, to agree with the lookups by code and by
  // name, which choose that table for files using this record.
  r.howto_for_type = coff_i386_howto_for_type;
  r.add_one_link_symbol = _kov_generic_link_add_one_symbol;
  r.output_has_begun = coff_output_has_begun;
  return r;
}

}  // namespace

coff_backend_hooks pe_i386_hooks = pe_record(i386_parts, pe_record_kind::object);
coff_backend_hooks pe_bigobj_i386_hooks = pe_record(i386_parts, pe_record_kind::bigobj);
coff_backend_hooks pei_i386_hooks = pe_record(i386_parts, pe_record_kind::image);
// The address of this object is what marks a file as plain COFF, so the plain vector must point at
// it and no PE vector may.
coff_backend_hooks coff_i386_hooks = plain_record();

// All four vectors share the same two lookup functions, because these pick the table from the
// file's hooks at the time of the call.
const kov_target_vector kov_vec_pe_i386 = coff_vector("pe-i386", '_', coff_vector_kind::object,
                                                      coff_i386_howto_for_code, coff_i386_howto_for_name,
                                                      &pe_i386_hooks);
const kov_target_vector kov_vec_pe_bigobj_i386 =
    coff_vector("pe-bigobj-i386", '_', coff_vector_kind::object, coff_i386_howto_for_code, coff_i386_howto_for_name,
                &pe_bigobj_i386_hooks);
const kov_target_vector kov_vec_pei_i386 = coff_vector("pei-i386", '_', coff_vector_kind::image,
                                                       coff_i386_howto_for_code, coff_i386_howto_for_name,
                                                       &pei_i386_hooks);
const kov_target_vector kov_vec_coff_i386 = coff_vector("coff-i386", 0, coff_vector_kind::plain,
                                                        coff_i386_howto_for_code, coff_i386_howto_for_name,
                                                        &coff_i386_hooks);
