// The RISC-V ELF targets of both word sizes and byte orders: vectors, back-end records, per-file data, the machine
// after probing, PLT slot addresses, attributes and core notes.
#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/elfxx-riscv.h"

#include "support/alloc.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

constexpr uint32_t RISCV_ATTRIBUTES = 0x70000003;

constexpr elf_backend_hooks riscv_hooks(bool is64) {
  elf_backend_hooks h = elf_common_backend_hooks(is64);
  h.architecture = KOV_ARCH_RISCV;
  h.private_layout_id = ELF_LAYOUT_RISCV;
  h.machine_number = elf::EM_RISCV;
  h.max_page_size = h.min_page_size = h.common_page_size = h.relro_page_size = 0x1000;
  h.rela_howto_lookup = riscv_rela_howto_lookup;
  h.after_probe = riscv_machine_from_vector;
  h.read_core_status = riscv_core_prstatus_in;
  h.read_core_process_info = riscv_core_psinfo_in;
  h.make_core_note = riscv_core_note_writer;
  h.plt_entry_address = riscv_plt_slot_address;
  h.got_reserved_size = is64 ? 8 : 4;
  h.attr_vendor_name = "riscv";
  h.attr_section_name = ".riscv.attributes";
  h.attr_tag_kind = riscv_attr_tag_kind;
  h.attr_section_type = RISCV_ATTRIBUTES;
  using namespace elf_option;
  h.option_bits = RELA_ALLOWED | RELA_BY_DEFAULT | RELA_FOR_PLT_AND_COPIES | RELOCATABLE_ADJUSTS_ADDENDS | USES_GOT_PLT |
                  PLT_NOT_WRITABLE | DEFINES_PLT_SYMBOL | (4u << PLT_ALIGN_SHIFT) | SUPPORTS_GC | SUPPORTS_GC_REFCOUNT |
                  DEFINES_GOT_SYMBOL | USES_DYNBSS | USES_DYNRELRO;
  return h;
}

constexpr elf_backend_hooks riscv32_record = riscv_hooks(false);
constexpr elf_backend_hooks riscv64_record = riscv_hooks(true);

// The generic ELF vectors have priority 2: a RISC-V file chooses these.
constexpr kov_target_vector riscv_vector(const char* name, kov_byte_order order, bool is64,
                                         const kov_target_vector* twin) {
  kov_target_vector v = elf_make_target_vector(name, order, is64, 1, twin, is64 ? &riscv64_record : &riscv32_record);
  v.start_object = riscv_new_file_data;
  v.merge_file_private = riscv_merge_file_private;
  v.is_special_symbol = riscv_symbol_is_special;
  v.howto_for_code = riscv_howto_for_code;
  v.howto_for_name = riscv_howto_for_name;
  return v;
}

bool is_riscv64(const kov_file* file) { return elf_size(file)->elf_class == elf::ELFCLASS64; }

}  // namespace

const kov_target_vector kov_vec_elf32_littleriscv =
    riscv_vector("elf32-littleriscv", KOV_LITTLE_ENDIAN, false, &kov_vec_elf32_bigriscv);
const kov_target_vector kov_vec_elf32_bigriscv =
    riscv_vector("elf32-bigriscv", KOV_BIG_ENDIAN, false, &kov_vec_elf32_littleriscv);
const kov_target_vector kov_vec_elf64_littleriscv =
    riscv_vector("elf64-littleriscv", KOV_LITTLE_ENDIAN, true, &kov_vec_elf64_bigriscv);
const kov_target_vector kov_vec_elf64_bigriscv =
    riscv_vector("elf64-bigriscv", KOV_BIG_ENDIAN, true, &kov_vec_elf64_littleriscv);

// Format detection runs this for every little-endian ELF64 file it probes, before the machine test rejects the
// file; the record goes with the pool mark of the failed probe.
bool riscv_new_file_data(kov_file* file) {
  return elf_allocate_file_data(file, sizeof(riscv_file_data), ELF_LAYOUT_RISCV);
}

riscv_file_data* riscv_data(const kov_file* file) {
  return reinterpret_cast<riscv_file_data*>(elf_data_of_layout(file, ELF_LAYOUT_RISCV));
}

// The word size comes from the vector that matched, not from the header.
bool riscv_machine_from_vector(kov_file* file) {
  const char* name = file->target->name;
  bool rv32 = std::strcmp(name, "elf32-littleriscv") == 0 || std::strcmp(name, "elf32-bigriscv") == 0;
  kov_arch_set_from_list(file, KOV_ARCH_RISCV, rv32 ? KOV_MACH_RISCV32 : KOV_MACH_RISCV64);
  return true;
}

// Assembler-made labels without a name or with a local-label name.
bool riscv_symbol_is_special(kov_file* file, kov_symbol* symbol) {
  if (symbol->name == nullptr || symbol->name[0] == '\0') return true;
  return elf_local_label_name_p(file, symbol->name);
}

// The PLT header takes 32 bytes, each entry 16.
uint64_t riscv_plt_slot_address(uint64_t index, const kov_section* plt, const kov_reloc_entry*) {
  return plt->vma + 32 + 16 * index;
}

// In the RISC-V attribute numbering odd tags carry strings and even tags integers.
unsigned riscv_attr_tag_kind(unsigned tag) { return (tag & 1) != 0 ? ELF_ATTR_TYPE_STR : ELF_ATTR_TYPE_INT; }

// Core notes of the Linux layouts: 32 general registers of the word size.
bool riscv_core_prstatus_in(kov_file* file, elf_note* note) {
  if (is_riscv64(file)) return note->desc_size == 376 && elf_core_read_prstatus(file, note, 32, 256, 112);
  return note->desc_size == 204 && elf_core_read_prstatus(file, note, 24, 128, 72);
}

bool riscv_core_psinfo_in(kov_file* file, elf_note* note) {
  if (is_riscv64(file)) return note->desc_size == 136 && elf_core_read_psinfo(file, note, 24, 40, 56);
  return note->desc_size == 128 && elf_core_read_psinfo(file, note, 16, 32, 48);
}

char* riscv_core_note_writer(kov_file* file, char* buffer, int* length, int note_type, ...) {
  static constexpr elf_core_note_layout rv32 = {204, 12, 24, 72, 128, 128, 32, 48};
  static constexpr elf_core_note_layout rv64 = {376, 12, 32, 112, 256, 136, 40, 56};
  va_list args;
  va_start(args, note_type);
  char* result = elf_core_make_linux_note(file, buffer, length, note_type, args, is_riscv64(file) ? rv64 : rv32);
  va_end(args);
  return result;
}

// A section index read from the file names a section only below the file's section count; reserved indices
// (SHN_ABS, SHN_COMMON) and corrupt ones name none here.
kov_section* riscv_local_symbol_section(kov_file* file, const elf_symbol_record& symbol, kov_section* relocated) {
  if (symbol.st_shndx == elf::SHN_UNDEF) return relocated;
  elf_file_data* d = elf_data(file);
  if (d == nullptr || symbol.st_shndx >= d->section_count) {
    kov_assertion_failed("elfnn-riscv", __LINE__);
    return nullptr;
  }
  return elf_section_for_index(file, symbol.st_shndx);
}

// ---------------------------------------------------------------------------------------------------------------
// Merging an input's attributes and header flags into the output

namespace {

constexpr unsigned TAG_STACK_ALIGN = 4;
constexpr unsigned TAG_ARCH = 5;
constexpr unsigned TAG_UNALIGNED_ACCESS = 6;
constexpr unsigned TAG_PRIV_SPEC = 8;
constexpr unsigned TAG_PRIV_SPEC_MINOR = 10;
constexpr unsigned TAG_PRIV_SPEC_REVISION = 12;

// The privileged-spec versions the attributes may name, oldest first.
enum riscv_priv_spec_class : int { PRIV_SPEC_NONE = 5, PRIV_SPEC_1P9P1 = 6, PRIV_SPEC_1P10 = 7, PRIV_SPEC_1P11 = 8 };

struct priv_spec_version {
  uint32_t major, minor, revision;
};

riscv_priv_spec_class riscv_priv_spec_class_for_version(const priv_spec_version& v) {
  struct row {
    priv_spec_version version;
    riscv_priv_spec_class cls;
  };
  static constexpr row rows[] = {{{1, 9, 1}, PRIV_SPEC_1P9P1}, {{1, 10, 0}, PRIV_SPEC_1P10}, {{1, 11, 0}, PRIV_SPEC_1P11}};
  for (const row& r : rows)
    if (r.version.major == v.major && r.version.minor == v.minor && r.version.revision == v.revision) return r.cls;
  return PRIV_SPEC_NONE;
}

elf_attribute_value* riscv_attributes(kov_file* file) { return elf_data(file)->attributes[ELF_ATTR_PROC]; }

priv_spec_version priv_spec_of(const elf_attribute_value* a) {
  return {a[TAG_PRIV_SPEC].integer, a[TAG_PRIV_SPEC_MINOR].integer, a[TAG_PRIV_SPEC_REVISION].integer};
}

void set_priv_spec(elf_attribute_value* a, const priv_spec_version& v) {
  a[TAG_PRIV_SPEC].integer = v.major;
  a[TAG_PRIV_SPEC_MINOR].integer = v.minor;
  a[TAG_PRIV_SPEC_REVISION].integer = v.revision;
}

// Different versions only warn: the newer one is kept, except that 1.9.1 cannot be combined with any other.
void merge_priv_spec(kov_file* input, kov_file* output) {
  elf_attribute_value* in = riscv_attributes(input);
  elf_attribute_value* out = riscv_attributes(output);
  priv_spec_version vin = priv_spec_of(in), vout = priv_spec_of(out);
  riscv_priv_spec_class cin = riscv_priv_spec_class_for_version(vin);
  riscv_priv_spec_class cout = riscv_priv_spec_class_for_version(vout);
  if (cout == PRIV_SPEC_NONE) {
    set_priv_spec(out, vin);
    return;
  }
  if (cin == PRIV_SPEC_NONE || cin == cout) return;
  kov_report_error("warning: %pB use privileged spec version %u.%u.%u but the output use version %u.%u.%u", input,
                   vin.major, vin.minor, vin.revision, vout.major, vout.minor, vout.revision);
  if (cin == PRIV_SPEC_1P9P1 || cout == PRIV_SPEC_1P9P1)
    kov_report_error("warning: privileged spec version 1.9.1 can not be linked with other spec versions");
  if (cin > cout) set_priv_spec(out, vin);
}

void report_isa_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = vasprintf_or_die(format, args);
  va_end(args);
  kov_report_error("%s", text);
  std::free(text);
}

// The extensions of the merged string; emptied at the start of each ISA merge.
riscv_ext_list merged_subsets;

bool is_standard_entry(const riscv_ext_entry* e) {
  return e->name[0] != '\0' && e->name[1] == '\0' && e->name[0] != 's' && e->name[0] != 'x';
}

// The lists of one ISA merge, freed however it ends.
struct isa_merge_lists {
  riscv_ext_list in{}, out{};
  ~isa_merge_lists() {
    riscv_free_subsets(&in);
    riscv_free_subsets(&out);
    riscv_free_subsets(&merged_subsets);
  }
};

void append_copy(const riscv_ext_entry* e) { riscv_append_subset(&merged_subsets, e->name, e->major, e->minor); }

// The single-letter extensions of either string, each once, in the standard order; both strings' versions are
// compared where both have one.
void merge_standard_subsets(kov_file* input, const riscv_ext_list& in, const riscv_ext_list& out) {
  for (const char* c = riscv_standard_ext_order(); *c != '\0'; ++c) {
    const char name[2] = {*c, '\0'};
    riscv_ext_entry *ei = nullptr, *eo = nullptr;
    bool in_has = riscv_find_subset(&in, name, &ei), out_has = riscv_find_subset(&out, name, &eo);
    if (in_has && out_has) {
      riscv_check_subset_versions(input, ei, eo);
      append_copy(eo);
    } else if (in_has) {
      append_copy(ei);
    } else if (out_has) {
      append_copy(eo);
    }
  }
}

riscv_ext_entry* first_prefixed(const riscv_ext_list& list) {
  riscv_ext_entry* e = list.head != nullptr ? list.head->next : nullptr;
  while (e != nullptr && is_standard_entry(e)) e = e->next;
  return e;
}

// The multi-letter extensions of both strings in canonical order.
void merge_prefixed_subsets(kov_file* input, const riscv_ext_list& in, const riscv_ext_list& out) {
  const riscv_ext_entry* a = first_prefixed(in);
  riscv_ext_entry* b = first_prefixed(out);
  while (a != nullptr && b != nullptr) {
    int order = riscv_subset_order(a->name, b->name);
    if (order < 0) {
      append_copy(a);
      a = a->next;
    } else if (order > 0) {
      append_copy(b);
      b = b->next;
    } else {
      riscv_check_subset_versions(input, a, b);
      append_copy(b);
      a = a->next;
      b = b->next;
    }
  }
  for (; a != nullptr; a = a->next) append_copy(a);
  for (; b != nullptr; b = b->next) append_copy(b);
}

// The merged ISA string of the input's and the output's, as a heap string; null after a reported failure.
char* merge_arch_strings(kov_file* input, const char* in_isa, const char* out_isa) {
  riscv_free_subsets(&merged_subsets);
  isa_merge_lists lists;
  unsigned xlen_in = 0, xlen_out = 0;
  riscv_isa_parse_ctl in_ctl{&lists.in, report_isa_message, &xlen_in, nullptr, false};
  riscv_isa_parse_ctl out_ctl{&lists.out, report_isa_message, &xlen_out, nullptr, false};
  if (!riscv_isa_parse(&in_ctl, in_isa) || !riscv_isa_parse(&out_ctl, out_isa)) return nullptr;
  if (xlen_in != xlen_out) {
    kov_report_error("error: %pB: ISA string of input (%s) doesn't match output (%s)", input, in_isa, out_isa);
    return nullptr;
  }
  // A string whose every extension lacked a version parses to an empty list: it has no base to merge.
  for (auto [list, isa] : {std::pair{&lists.in, in_isa}, std::pair{&lists.out, out_isa}}) {
    const char* first = list->head != nullptr ? list->head->name : "";
    if (strcasecmp(first, "i") != 0 && strcasecmp(first, "e") != 0) {
      kov_report_error("error: %pB: corrupted ISA string '%s'.  First letter should be 'i' or 'e' but got '%s'",
                       input, isa, first);
      return nullptr;
    }
  }
  if (strcasecmp(lists.in.head->name, lists.out.head->name) != 0) {
    kov_report_error("error: %pB: mis-matched ISA string to merge '%s' and '%s'", input, lists.in.head->name,
                     lists.out.head->name);
    return nullptr;
  }
  riscv_check_subset_versions(input, lists.in.head, lists.out.head);
  append_copy(lists.out.head);
  merge_standard_subsets(input, lists.in, lists.out);
  merge_prefixed_subsets(input, lists.in, lists.out);
  if (xlen_in != xlen_out) {
    kov_report_error("error: %pB: XLEN of input (%u) doesn't match output (%u)", input, xlen_in, xlen_out);
    return nullptr;
  }
  unsigned build_xlen = is_riscv64(input) ? 64 : 32;
  if (xlen_in != build_xlen) {
    kov_report_error("error: %pB: unsupported XLEN (%u), you might be using wrong emulation", input, xlen_in);
    return nullptr;
  }
  return riscv_build_arch_text(xlen_in, &merged_subsets);
}

bool merge_arch(kov_file* input, kov_file* output) {
  elf_attribute_value& in = riscv_attributes(input)[TAG_ARCH];
  elf_attribute_value& out = riscv_attributes(output)[TAG_ARCH];
  if (out.string == nullptr) {
    out.string = in.string != nullptr ? elf_attr_strdup(output, in.string) : nullptr;
    return true;
  }
  if (in.string == nullptr) return true;
  char* merged = merge_arch_strings(input, in.string, out.string);
  out.string = elf_attr_strdup(output, merged != nullptr ? merged : "");
  std::free(merged);
  return merged != nullptr;
}

bool merge_attributes(kov_file* input, kov_link_info* info) {
  kov_file* output = info->output_file;
  const char* section_name = elf_hooks(input)->attr_section_name;
  if ((input->flags & KOV_FILE_LINKER_CREATED) != 0 || kov_find_section_by_name(input, section_name) == nullptr)
    return true;
  elf_attribute_value* in = riscv_attributes(input);
  elf_attribute_value* out = riscv_attributes(output);
  // The integer of slot 0 marks the output's attributes as set by a first input.
  if (out[0].integer == 0) {
    _kov_elf_copy_obj_attributes(input, output);
    out[0].integer = 1;
    return true;
  }
  bool result = true;
  bool priv_spec_done = false;
  for (unsigned tag = 2; tag < ELF_ATTR_ARRAY_TAGS; tag++) {
    switch (tag) {
      case TAG_STACK_ALIGN:
        if (out[tag].integer == 0) {
          out[tag].integer = in[tag].integer;
        } else if (in[tag].integer != 0 && in[tag].integer != out[tag].integer) {
          kov_report_error("error: %pB use %u-byte stack aligned but the output use %u-byte stack aligned", input,
                           in[tag].integer, out[tag].integer);
          result = false;
        }
        break;
      case TAG_ARCH:
        if (!merge_arch(input, output)) result = false;
        break;
      case TAG_UNALIGNED_ACCESS: out[tag].integer |= in[tag].integer; break;
      case TAG_PRIV_SPEC:
      case TAG_PRIV_SPEC_MINOR:
      case TAG_PRIV_SPEC_REVISION:
        if (!priv_spec_done) merge_priv_spec(input, output);
        priv_spec_done = true;
        break;
      default: result &= elf_attr_merge_unknown_tag(input, output, tag); break;
    }
    if (in[tag].kind != 0 && out[tag].kind == 0) out[tag].kind = in[tag].kind;
  }
  if (!elf_attr_merge_compatibility(input, info)) return false;
  result &= elf_attr_merge_unknown_list(input, output);
  return result;
}

bool has_loaded_code(kov_file* file) {
  constexpr kov_section_flags LOADED_CODE = KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    if ((s->flags & LOADED_CODE) == LOADED_CODE) return true;
  return false;
}

// The float ABI and RVE must agree; compressed code in any input makes the output's.
bool merge_header_flags(kov_file* input, kov_file* output) {
  if ((input->flags & KOV_FILE_DYNAMIC) == 0 && !has_loaded_code(input)) return true;
  elf_file_data* out = elf_data(output);
  uint32_t in_flags = elf_data(input)->header.e_flags;
  if (out->output != nullptr && !out->output->flags_initialised) {
    out->output->flags_initialised = 1;
    out->header.e_flags = in_flags;
    return true;
  }
  uint32_t out_flags = out->header.e_flags;
  if (((in_flags ^ out_flags) & EF_RISCV_FLOAT_ABI) != 0) {
    kov_report_error("%pB: can't link %s modules with %s modules", input, riscv_float_abi_string(in_flags),
                     riscv_float_abi_string(out_flags));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  if (((in_flags ^ out_flags) & EF_RISCV_RVE) != 0) {
    kov_report_error("%pB: can't link RVE with other target", input);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  out->header.e_flags |= in_flags & EF_RISCV_RVC;
  return true;
}

}  // namespace

const char* riscv_float_abi_string(uint32_t flags) {
  switch (flags & EF_RISCV_FLOAT_ABI) {
    case 0x0: return "soft-float";
    case 0x2: return "single-float";
    case 0x4: return "double-float";
    default: return "quad-float";
  }
}

bool riscv_check_subset_versions(kov_file* input, const riscv_ext_entry* in, riscv_ext_entry* out) {
  if (in == nullptr || out == nullptr) return true;
  if (in->major == out->major && in->minor == out->minor) return true;
  bool in_unknown = in->major == RISCV_NO_VERSION && in->minor == RISCV_NO_VERSION;
  bool out_unknown = out->major == RISCV_NO_VERSION && out->minor == RISCV_NO_VERSION;
  if (!in_unknown && !out_unknown)
    kov_report_error("warning: %pB: mis-matched ISA version %d.%d for '%s' extension, the output version is %d.%d",
                     input, in->major, in->minor, in->name, out->major, out->minor);
  if (in->major > out->major || (in->major == out->major && in->minor > out->minor)) {
    out->major = in->major;
    out->minor = in->minor;
  }
  return true;
}

bool riscv_merge_file_private(kov_file* input, kov_link_info* info) {
  kov_file* output = info->output_file;
  if (riscv_data(input) == nullptr || riscv_data(output) == nullptr) return true;
  if (std::strcmp(input->target->name, output->target->name) != 0) {
    kov_report_error("%pB: ABI is incompatible with that of the selected emulation:\n"
                     "  target emulation `%s' does not match `%s'",
                     input, input->target->name, output->target->name);
    return false;
  }
  if (!elf_attr_merge_compatibility(input, info)) return false;
  if (!merge_attributes(input, info)) return false;
  return merge_header_flags(input, output);
}
