// The x86-64 COFF/PE family: relocation howtos and their special function, the three vectors and their records.
#include "kov/coff.h"

#include <strings.h>

namespace {

kov_reloc_status coff_amd64_addend_fixup(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                         kov_section* input_section, kov_file* output_file, char** message);

constexpr kov_howto amd64_row(uint32_t type, const char* name, unsigned bytes, bool pc_relative, bool offset_relative,
                              kov_overflow_rule overflow) {
  kov_howto h{};
  h.type = type;
  h.name = name;
  if (name == nullptr) return h;
  unsigned bits = bytes * 8;
  h.size_code = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 4;
  h.bit_size = bits;
  h.overflow_rule = overflow;
  h.pc_relative = pc_relative;
  h.pc_relative_offset = offset_relative;
  h.partial_in_place = 1;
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

constexpr uint16_t R_AMD64_ADDR32NB = 3, R_AMD64_REL32 = 4, R_AMD64_REL32_5 = 9, R_AMD64_SECREL = 11,
                   R_AMD64_PC64 = 14;


// COFF keeps the addend in the contents: the generic relocation code is given the difference to put there.
kov_reloc_status coff_amd64_addend_fixup(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                         kov_section* input_section, kov_file* output_file, char**) {
  const kov_howto* howto = entry->howto;
  int64_t diff;
  if (output_file != nullptr) {
    diff = static_cast<int64_t>(entry->addend);
  } else {
    if (kov_is_common_section(symbol->section)) diff = static_cast<int64_t>(entry->addend);
    else if ((symbol->flags & KOV_SYM_WEAK) != 0) diff = static_cast<int64_t>(entry->addend - symbol->value);
    else diff = -static_cast<int64_t>(entry->addend);
    if (howto->pc_relative) diff -= kov_get_reloc_size(howto);
    if (howto->type > R_AMD64_REL32 && howto->type <= R_AMD64_REL32_5) diff -= howto->type - R_AMD64_REL32;
    if (howto->type == R_AMD64_ADDR32NB) {
      kov_file* out = coff_output_file_of(input_section);
      if (out != nullptr && out->target->flavour == KOV_FLAVOUR_COFF) {
        diff -= static_cast<int64_t>(coff_output_image_base(out));
      } else if (out != nullptr && out->target->flavour == KOV_FLAVOUR_ELF) {
        // The image base of an ELF output is its link's "__ImageBase", which this reader has no link to ask.
        return RELOC_STATUS_DANGEROUS;
      }
    }
  }
  return coff_add_into_reloc_field(file, entry, contents, input_section, diff);
}

struct code_row {
  kov_reloc_code code;
  unsigned type;
};

constexpr code_row amd64_codes[] = {
    {KOV_RELOC_RVA, 3},         {KOV_RELOC_32, 2},       {KOV_RELOC_X86_64_32S, 17}, {KOV_RELOC_64, 1},
    {KOV_RELOC_64_PCREL, 14},   {KOV_RELOC_32_PCREL, 4}, {KOV_RELOC_16, 16},         {KOV_RELOC_16_PCREL, 19},
    {KOV_RELOC_8, 15},          {KOV_RELOC_8_PCREL, 18}, {KOV_RELOC_32_SECREL, 11},
};

}  // namespace

const kov_howto* coff_amd64_howto_row(unsigned type) {
  return type <= COFF_MAX_RELOC_TYPE ? &amd64_howtos[type] : nullptr;
}

const kov_howto* coff_amd64_howto_for_code(kov_file*, kov_reloc_code code) {
  for (const code_row& row : amd64_codes)
    if (row.code == code) return &amd64_howtos[row.type];
  kov_assertion_failed("coff-x86_64", 726);
  return nullptr;
}

const kov_howto* coff_amd64_howto_for_name(kov_file*, const char* name) {
  for (unsigned i = 1; i <= COFF_MAX_RELOC_TYPE; ++i)
    if (amd64_howtos[i].name != nullptr && strcasecmp(amd64_howtos[i].name, name) == 0) return &amd64_howtos[i];
  return nullptr;
}

bool coff_amd64_base_reloc_test(const kov_howto* howto) {
  return !howto->pc_relative && howto->type != R_AMD64_ADDR32NB && howto->type != R_AMD64_SECREL;
}

// The section-relative offset of a SECREL field is measured from the output section of the target's section.
bool coff_secrel_section_vma(kov_file* file, kov_link_symbol_entry* entry, coff_internal_symbol* symbol,
                             uint64_t* vma) {
  kov_section* section = nullptr;
  if (entry != nullptr && (entry->state == LINK_SYM_DEFINED || entry->state == LINK_SYM_DEFINED_WEAK))
    section = entry->u.defined.section;
  else if (symbol != nullptr)
    section = coff_section_numbered(file, symbol->section_number);
  if (section == nullptr) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  *vma = (section->output_section != nullptr ? section->output_section : section)->vma;
  return true;
}

const kov_howto* coff_amd64_howto_for_type(kov_file* file, kov_section* section, coff_internal_reloc* reloc,
                                           kov_link_symbol_entry* entry, coff_internal_symbol* symbol,
                                           int64_t* addend) {
  if (reloc->type > COFF_MAX_RELOC_TYPE) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  if (reloc->type > R_AMD64_REL32 && reloc->type <= R_AMD64_REL32_5) {
    *addend = -static_cast<int64_t>(reloc->type - R_AMD64_REL32);
    reloc->type = R_AMD64_REL32;
  } else {
    *addend = 0;
  }
  const kov_howto* howto = &amd64_howtos[reloc->type];
  if (howto->pc_relative) *addend += static_cast<int64_t>(section->vma);
  if (symbol != nullptr && symbol->section_number == 0 && symbol->value != 0 && entry == nullptr)
    kov_assertion_failed("coff-x86_64", 616);
  if (howto->pc_relative) {
    *addend -= reloc->type == R_AMD64_PC64 ? 8 : 4;
    if (symbol != nullptr && symbol->section_number != 0) *addend -= static_cast<int64_t>(symbol->value);
  }
  if (reloc->type == R_AMD64_ADDR32NB)
    *addend -= static_cast<int64_t>(coff_output_image_base(coff_output_file_of(section)));
  if (reloc->type == R_AMD64_SECREL) {
    uint64_t vma = 0;
    if (!coff_secrel_section_vma(file, entry, symbol, &vma)) return nullptr;
    *addend -= static_cast<int64_t>(vma);
  }
  return howto;
}

// ---------------------------------------------------------------------------------------------------------------
// Records and vectors

namespace {

constexpr pe_family_parts amd64_parts = {pe_amd64_check_magic,         pe_amd64_arch_from_header,
                                         coff_amd64_howto_for_type,    pe32plus_optional_header_in,
                                         pe32plus_optional_header_out, PE32PLUS_OPTIONAL_HEADER_SIZE};

}  // namespace

coff_backend_hooks pe_x86_64_hooks = pe_record(amd64_parts, pe_record_kind::object);
coff_backend_hooks pe_bigobj_x86_64_hooks = pe_record(amd64_parts, pe_record_kind::bigobj);
coff_backend_hooks pei_x86_64_hooks = pe_record(amd64_parts, pe_record_kind::image);

const kov_target_vector kov_vec_pe_x86_64 =
    coff_vector("pe-x86-64", 0, coff_vector_kind::object, coff_amd64_howto_for_code, coff_amd64_howto_for_name,
                &pe_x86_64_hooks);
const kov_target_vector kov_vec_pe_bigobj_x86_64 =
    coff_vector("pe-bigobj-x86-64", 0, coff_vector_kind::object, coff_amd64_howto_for_code,
                coff_amd64_howto_for_name, &pe_bigobj_x86_64_hooks);
const kov_target_vector kov_vec_pei_x86_64 =
    coff_vector("pei-x86-64", 0, coff_vector_kind::image, coff_amd64_howto_for_code, coff_amd64_howto_for_name,
                &pei_x86_64_hooks);
