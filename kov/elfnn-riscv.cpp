// The RISC-V ELF targets of both word sizes and byte orders: vectors, back-end records, per-file data, the machine
// after probing, PLT slot addresses, attributes and core notes.
#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/elfxx-riscv.h"
#include "kov/merge.h"

#include "support/alloc.h"
#include "support/hashtab.h"
#include "support/objpool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t RISCV_ATTRIBUTES = 0x70000003;

// One function builds both records, so the word sizes differ here in what elf_common_backend_hooks
// derives from is64 and in the GOT header size. The link hooks share a convention:
// riscv_scan_relocs leaves reference counts in the got and plt fields,
// riscv_layout_dynamic_sections turns them into section offsets or -1, and the relocate and finish
// hooks read them as offsets. A replacement for one hook has to keep it.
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
  // One word. riscv_make_got_sections starts .got with the same 4 or 8 bytes, and
  // riscv_write_dynamic_sections stores the address of .dynamic in them, so the three places have
  // to change together.
  h.got_reserved_size = is64 ? 8 : 4;
  h.attr_vendor_name = "riscv";
  h.attr_section_name = ".riscv.attributes";
  h.attr_tag_kind = riscv_attr_tag_kind;
  h.attr_section_type = RISCV_ATTRIBUTES;
  h.reloc_targets_compatible = elf_relocs_compatible_same_vector;
  // The link back end.
  h.create_dynamic_sections = riscv_elf_create_dynamic_sections;
  h.check_relocs = riscv_scan_relocs;
  h.settle_dynamic_symbol = riscv_settle_dynamic_symbol;
  h.size_dynamic_sections = riscv_layout_dynamic_sections;
  h.relocate_section = riscv_elf_relocate_section;
  h.finish_dynamic_symbol = riscv_elf_finish_dynamic_symbol;
  h.finish_dynamic_sections = riscv_write_dynamic_sections;
  h.gc_reloc_target = riscv_gc_reloc_target;
  h.copy_indirect_link = riscv_fold_indirect_symbol;
  h.classify_dynamic_reloc = riscv_dynamic_reloc_class;
  using namespace elf_option;
  // riscv_make_got_sections reads three of these bits: RELA_FOR_PLT_AND_COPIES picks the name
  // .rela.got over .rel.got, USES_GOT_PLT makes it create .got.plt, and DEFINES_GOT_SYMBOL makes
  // it define _GLOBAL_OFFSET_TABLE_. reserve_plt_entry adds to .got.plt without testing for it, so
  // USES_GOT_PLT has to stay set as long as PLT entries are made.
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
  // The back-end record goes with the word size, while the byte order and the twin, the vector of
  // the same word size and the opposite order, come from the caller.
  kov_target_vector v = elf_make_target_vector(name, order, is64, 1, twin, is64 ? &riscv64_record : &riscv32_record);
  v.start_object = riscv_new_file_data;
  v.merge_file_private = riscv_merge_file_private;
  v.is_special_symbol = riscv_symbol_is_special;
  v.howto_for_code = riscv_howto_for_code;
  v.howto_for_name = riscv_howto_for_name;
  v.relax_section = riscv_relax_section_pass;
  v.new_link_table = riscv_new_link_table;
  v.link_add_symbols = elf_link_add_file_symbols;
  v.copy_link_symbol_type = elf_link_copy_symbol_type;
  v.final_link = kov_elf_final_link;
  v.define_bounds_symbols = elf_link_define_start_stop_symbol;
  return v;
}

// The core-note readers, params_of, put_word and the XLEN check take the word size from here, for
// inputs and outputs alike. The file must be an ELF file whose size operations are already set.
bool is_riscv64(const kov_file* file) { return elf_size(file)->elf_class == elf::ELFCLASS64; }

}  // namespace

// The vectors name each other in pairs, the same word size with the other byte order. Taking the
// address of a twin needs its declaration, not its initialised value, so the order of the four
// definitions does not matter.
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

// Callers take null to mean a file without RISC-V data: merging and relaxation pass over such a
// file, and GOT counting refuses it. The cast relies on riscv_new_file_data having allocated
// sizeof(riscv_file_data) bytes under the same layout id.
riscv_file_data* riscv_data(const kov_file* file) {
  return reinterpret_cast<riscv_file_data*>(elf_data_of_layout(file, ELF_LAYOUT_RISCV));
}

// The word size comes from the vector that matched, not from the header.
bool riscv_machine_from_vector(kov_file* file) {
  const char* name = file->target->name;
  // A name other than these two gives RV64, so a further 32-bit vector would have to be added to
  // this test. The function answers true whatever the name, which means that it does not turn a
  // file away.
  bool rv32 = std::strcmp(name, "elf32-littleriscv") == 0 || std::strcmp(name, "elf32-bigriscv") == 0;
  kov_arch_set_from_list(file, KOV_ARCH_RISCV, rv32 ? KOV_MACH_RISCV32 : KOV_MACH_RISCV64);
  return true;
}

// Assembler-made labels without a name or with a local-label name.
bool riscv_symbol_is_special(kov_file* file, kov_symbol* symbol) {
  // The null test has to come first, because the second test reads the first character and the
  // call below passes the name on.
  if (symbol->name == nullptr || symbol->name[0] == '\0') return true;
  return elf_local_label_name_p(file, symbol->name);
}

// The PLT header takes 32 bytes, each entry 16.
uint64_t riscv_plt_slot_address(uint64_t index, const kov_section* plt, const kov_reloc_entry*) {
  // Index 3 of a PLT at 0x10000 gives 0x10000 + 32 + 48 = 0x10050. The two numbers repeat
  // PLT_HEADER_SIZE and PLT_ENTRY_SIZE, defined further down, and must change with them.
  return plt->vma + 32 + 16 * index;
}

// In the RISC-V attribute numbering odd tags carry strings and even tags integers.
unsigned riscv_attr_tag_kind(unsigned tag) { return (tag & 1) != 0 ? ELF_ATTR_TYPE_STR : ELF_ATTR_TYPE_INT; }

// Core notes of the Linux layouts: 32 general registers of the word size.
bool riscv_core_prstatus_in(kov_file* file, elf_note* note) {
  // The size is tested before the reader is called, so a note of another size answers false and is
  // not read at these offsets. The registers take 32 * 8 = 256 bytes from offset 112; in the RV32
  // line below they take 32 * 4 = 128 bytes from offset 72.
  if (is_riscv64(file)) return note->desc_size == 376 && elf_core_read_prstatus(file, note, 32, 256, 112);
  return note->desc_size == 204 && elf_core_read_prstatus(file, note, 24, 128, 72);
}

bool riscv_core_psinfo_in(kov_file* file, elf_note* note) {
  if (is_riscv64(file)) return note->desc_size == 136 && elf_core_read_psinfo(file, note, 24, 40, 56);
  return note->desc_size == 128 && elf_core_read_psinfo(file, note, 16, 32, 48);
}

char* riscv_core_note_writer(kov_file* file, char* buffer, int* length, int note_type, ...) {
  // These layouts repeat the numbers of the two readers above: status notes of 204 and 376 bytes,
  // process notes of 128 and 136, registers from 72 and 112. If one side changed alone, the
  // readers would reject the notes written here.
  static constexpr elf_core_note_layout rv32 = {204, 12, 24, 72, 128, 128, 32, 48};
  static constexpr elf_core_note_layout rv64 = {376, 12, 32, 112, 256, 136, 40, 56};
  va_list args;
  va_start(args, note_type);
  // The result is held in a variable so that va_end can run before the return.
  char* result = elf_core_make_linux_note(file, buffer, length, note_type, args, is_riscv64(file) ? rv64 : rv32);
  va_end(args);
  return result;
}

// A section index read from the file names a section only below the file's section count; reserved indices
// (SHN_ABS, SHN_COMMON) and corrupt ones name none here.
kov_section* riscv_local_symbol_section(kov_file* file, const elf_symbol_record& symbol, kov_section* relocated) {
  // The undefined index is answered with the section being relocated, not with null. relax_symbol
  // needs that for relocations that have no symbol and stand for their own place.
  if (symbol.st_shndx == elf::SHN_UNDEF) return relocated;
  elf_file_data* d = elf_data(file);
  if (d == nullptr || symbol.st_shndx >= d->section_count) return nullptr;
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

// The three numbers must match a row together: 1.9.1 is known, while 1.9.0 gives PRIV_SPEC_NONE,
// and so does 0.0.0.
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

// Gives the processor-specific attributes as an array indexed by tag. Callers write through the
// pointer, which changes the attributes of the file itself.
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
  // An output whose version is not in the table takes over the input's three numbers as they are,
  // even when the table does not know those either.
  if (cout == PRIV_SPEC_NONE) {
    set_priv_spec(out, vin);
    return;
  }
  // An input without a known version has nothing to contribute, and equal versions need no
  // warning.
  if (cin == PRIV_SPEC_NONE || cin == cout) return;
  kov_report_error("warning: %pB use privileged spec version %u.%u.%u but the output use version %u.%u.%u", input,
                   vin.major, vin.minor, vin.revision, vout.major, vout.minor, vout.revision);
  // This is a second warning, not a refusal. With 1.9.1 in the output and 1.11.0 in the input both
  // messages appear, and the output still ends at 1.11.0.
  if (cin == PRIV_SPEC_1P9P1 || cout == PRIV_SPEC_1P9P1)
    kov_report_error("warning: privileged spec version 1.9.1 can not be linked with other spec versions");
  // The class values rise with the version, so a plain comparison finds the newer one. A version
  // added to the enumeration must get a value that keeps this order.
  if (cin > cout) set_priv_spec(out, vin);
}

// Serves as the message callback of riscv_isa_parse. The text is formatted first and then passed
// as the argument of "%s", so a percent sign in an ISA string is not taken for a format directive.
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
  // The letters s and x begin the names of multi-letter extensions, so a bare one is not counted
  // as standard. Testing the first character before the second keeps the read inside an empty
  // name.
  return e->name[0] != '\0' && e->name[1] == '\0' && e->name[0] != 's' && e->name[0] != 'x';
}

// The lists of one ISA merge, freed however it ends.
struct isa_merge_lists {
  riscv_ext_list in{}, out{};
  // Covers the early returns of merge_arch_strings. On success the returned text has been built
  // before this runs, so it does not depend on the freed lists.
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
  // Walking the standard order, not either list, settles the order of the result however the
  // strings were written. With m and c in the input and m and a in the output, the merged list
  // holds m once, and a and c.
  for (const char* c = riscv_standard_ext_order(); *c != '\0'; ++c) {
    const char name[2] = {*c, '\0'};
    riscv_ext_entry *ei = nullptr, *eo = nullptr;
    bool in_has = riscv_find_subset(&in, name, &ei), out_has = riscv_find_subset(&out, name, &eo);
    if (in_has && out_has) {
      // The check may raise the version held in eo to the input's, so it has to run before eo is
      // copied.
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
  // The head is the base letter, which merge_arch_strings has tested and appended itself, so the
  // search starts behind it. The walk relies on a parsed list holding its single letters ahead of
  // the longer names.
  riscv_ext_entry* e = list.head != nullptr ? list.head->next : nullptr;
  while (e != nullptr && is_standard_entry(e)) e = e->next;
  return e;
}

// The multi-letter extensions of both strings in canonical order.
void merge_prefixed_subsets(kov_file* input, const riscv_ext_list& in, const riscv_ext_list& out) {
  const riscv_ext_entry* a = first_prefixed(in);
  riscv_ext_entry* b = first_prefixed(out);
  // A merge of two sorted tails: the name that comes first is copied and its side moves on, and
  // equal names are copied once. Both tails must already follow riscv_subset_order; otherwise
  // equal names could pass each other and end up in the result twice.
  while (a != nullptr && b != nullptr) {
    int order = riscv_subset_order(a->name, b->name);
    if (order < 0) {
      append_copy(a);
      a = a->next;
    } else if (order > 0) {
      append_copy(b);
      b = b->next;
    } else {
      // The higher version is written into b, which is why b and not a is the entry copied next
      // and why b is not const.
      riscv_check_subset_versions(input, a, b);
      append_copy(b);
      a = a->next;
      b = b->next;
    }
  }
  // The loop above ended because one side ran out, so at most one of these two loops finds entries
  // left.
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
  // The parser reports through report_isa_message, so a failure needs no further message here.
  // Both strings are parsed before anything is compared.
  if (!riscv_isa_parse(&in_ctl, in_isa) || !riscv_isa_parse(&out_ctl, out_isa)) return nullptr;
  // The widths are compared before the extensions: an rv32 string against an rv64 one has no
  // common base and stops here.
  if (xlen_in != xlen_out) {
    kov_report_error("error: %pB: ISA string of input (%s) doesn't match output (%s)", input, in_isa, out_isa);
    return nullptr;
  }
  // A string whose every extension lacked a version parses to an empty list: it has no base to merge.
  for (auto [list, isa] : {std::pair{&lists.in, in_isa}, std::pair{&lists.out, out_isa}}) {
    // A list without entries fails the test below like a wrong first letter. After the loop both
    // heads are known to be non-null, which the code behind it relies on when it reads their
    // names.
    const char* first = list->head != nullptr ? list->head->name : "";
    if (strcasecmp(first, "i") != 0 && strcasecmp(first, "e") != 0) {
      kov_report_error("error: %pB: corrupted ISA string '%s'.  First letter should be 'i' or 'e' but got '%s'",
                       input, isa, first);
      return nullptr;
    }
  }
  // The two bases cannot be mixed: an input built for e and an output already set to i have no
  // merged string.
  if (strcasecmp(lists.in.head->name, lists.out.head->name) != 0) {
    kov_report_error("error: %pB: mis-matched ISA string to merge '%s' and '%s'", input, lists.in.head->name,
                     lists.out.head->name);
    return nullptr;
  }
  // The version is settled before the output's head is copied, and the base is appended before the
  // other extensions because it leads the merged list.
  riscv_check_subset_versions(input, lists.in.head, lists.out.head);
  append_copy(lists.out.head);
  merge_standard_subsets(input, lists.in, lists.out);
  merge_prefixed_subsets(input, lists.in, lists.out);
  if (xlen_in != xlen_out) {
    kov_report_error("error: %pB: XLEN of input (%u) doesn't match output (%u)", input, xlen_in, xlen_out);
    return nullptr;
  }
  // The width in the string is also held against the ELF class of the input, so an rv64 string in
  // an ELF32 file is refused.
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
    // The first string seen is duplicated with the output as its owner, so it is not tied to the
    // input's memory. An input without a string leaves the output without one as well.
    out.string = in.string != nullptr ? elf_attr_strdup(output, in.string) : nullptr;
    return true;
  }
  if (in.string == nullptr) return true;
  char* merged = merge_arch_strings(input, in.string, out.string);
  // After a failed merge the output keeps an empty string and not null. With null, the string of
  // the next input would be taken over as if it were the first. The heap text can be freed right
  // after the copy, and freeing null does nothing.
  out.string = elf_attr_strdup(output, merged != nullptr ? merged : "");
  std::free(merged);
  return merged != nullptr;
}

bool merge_attributes(kov_file* input, kov_link_info* info) {
  kov_file* output = info->output_file;
  const char* section_name = elf_hooks(input)->attr_section_name;
  // An input made by the linker, or one without an attributes section, has no say: it is accepted
  // and the output's attributes stay as they are.
  if ((input->flags & KOV_FILE_LINKER_CREATED) != 0 || kov_find_section_by_name(input, section_name) == nullptr)
    return true;
  elf_attribute_value* in = riscv_attributes(input);
  elf_attribute_value* out = riscv_attributes(output);
  // The integer of slot 0 marks the output's attributes as set by a first input.
  if (out[0].integer == 0) {
    // The attributes of the first input are copied whole, as there is nothing yet to compare them
    // with. The mark is set after the copy because slot 0 lies in the array being copied into.
    _kov_elf_copy_obj_attributes(input, output);
    out[0].integer = 1;
    return true;
  }
  bool result = true;
  bool priv_spec_done = false;
  // A conflict clears the result but does not leave the loop, so one call can report more than one
  // mismatch.
  for (unsigned tag = 2; tag < ELF_ATTR_ARRAY_TAGS; tag++) {
    switch (tag) {
      case TAG_STACK_ALIGN:
        // Zero stands for no stated alignment: an output with 0 takes the input's value, and an
        // input with 0 is accepted. 16 against 16 passes, 16 against 4 is an error.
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
      // One input that uses unaligned accesses is enough to mark the output, hence the OR.
      case TAG_UNALIGNED_ACCESS: out[tag].integer |= in[tag].integer; break;
      case TAG_PRIV_SPEC:
      case TAG_PRIV_SPEC_MINOR:
      case TAG_PRIV_SPEC_REVISION:
        // The three numbers form one version, and merge_priv_spec handles them together. It runs
        // at the first of tags 8, 10 and 12; the flag keeps the other two from repeating its
        // warnings.
        if (!priv_spec_done) merge_priv_spec(input, output);
        priv_spec_done = true;
        break;
      default: result &= elf_attr_merge_unknown_tag(input, output, tag); break;
    }
    // The kind follows the value: a slot the output had not used so far takes the kind the input
    // gave it.
    if (in[tag].kind != 0 && out[tag].kind == 0) out[tag].kind = in[tag].kind;
  }
  if (!elf_attr_merge_compatibility(input, info)) return false;
  result &= elf_attr_merge_unknown_list(input, output);
  return result;
}

bool has_loaded_code(kov_file* file) {
  // A section counts when it has the three flags together, hence the comparison with the whole
  // mask and not with zero.
  constexpr kov_section_flags LOADED_CODE = KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    if ((s->flags & LOADED_CODE) == LOADED_CODE) return true;
  return false;
}

// The float ABI and RVE must agree; compressed code in any input makes the output's.
bool merge_header_flags(kov_file* input, kov_file* output) {
  // A relocatable input without loaded code cannot clash over the float ABI or RVE, so its flags
  // are neither compared nor taken as the first ones. A shared library goes through the checks
  // whatever sections it has.
  if ((input->flags & KOV_FILE_DYNAMIC) == 0 && !has_loaded_code(input)) return true;
  elf_file_data* out = elf_data(output);
  uint32_t in_flags = elf_data(input)->header.e_flags;
  // The first input that gets this far sets the flags of the output whole; later inputs are
  // compared with them.
  if (out->output != nullptr && !out->output->flags_initialised) {
    out->output->flags_initialised = 1;
    out->header.e_flags = in_flags;
    return true;
  }
  uint32_t out_flags = out->header.e_flags;
  // The XOR leaves the bits in which the two differ. A double-float input (0x4) and a soft-float
  // output (0x0) leave 0x4, and the link is refused.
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
  // Only the compressed-code bit is added. The other bits stay as the first input set them, so an
  // input without compressed code does not clear it either.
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

// The answer is true in every case, since a mismatch is at most a warning. The effect lies in out,
// which is raised to the newer version: 2.1 in the input against 2.0 in the output leaves 2.1, and
// so does 2.0 against 2.1. Callers copy out afterwards.
bool riscv_check_subset_versions(kov_file* input, const riscv_ext_entry* in, riscv_ext_entry* out) {
  if (in == nullptr || out == nullptr) return true;
  if (in->major == out->major && in->minor == out->minor) return true;
  // A version counts as unknown when both numbers are RISCV_NO_VERSION. If either side is unknown,
  // there is no stated version to disagree with, and the warning is left out.
  bool in_unknown = in->major == RISCV_NO_VERSION && in->minor == RISCV_NO_VERSION;
  bool out_unknown = out->major == RISCV_NO_VERSION && out->minor == RISCV_NO_VERSION;
  if (!in_unknown && !out_unknown)
    kov_report_error("warning: %pB: mis-matched ISA version %d.%d for '%s' extension, the output version is %d.%d",
                     input, in->major, in->minor, in->name, out->major, out->minor);
  // The major numbers decide, and the minor ones count when the majors are equal: 1.10 is older
  // than 2.0.
  if (in->major > out->major || (in->major == out->major && in->minor > out->minor)) {
    out->major = in->major;
    out->minor = in->minor;
  }
  return true;
}

bool riscv_merge_file_private(kov_file* input, kov_link_info* info) {
  kov_file* output = info->output_file;
  // If either file lacks RISC-V data there is nothing to merge, which is not an error here.
  if (riscv_data(input) == nullptr || riscv_data(output) == nullptr) return true;
  // The target name carries both the word size and the byte order, so an elf32-littleriscv input
  // is refused for an elf64-littleriscv output. The test comes before the merge of attributes, so
  // a refused input has not changed the output's.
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

// ---------------------------------------------------------------------------------------------------------------
// Links: what the word size changes, the relocation types the link code names, and the link table

namespace {

constexpr const char* SOURCE = "elfnn-riscv";

// These numbers are stored in r_info and so are fixed by the file format, apart from the private
// one at the end. relocate_one tells additions from subtractions by the range from R_ADD8 to
// R_ADD64, so no other type may come to lie inside that run.
enum riscv_type : uint32_t {
  R_NONE = 0, R_32 = 1, R_64 = 2, R_RELATIVE = 3, R_COPY = 4, R_JUMP_SLOT = 5, R_TLS_DTPMOD32 = 6,
  R_TLS_DTPMOD64 = 7, R_TLS_DTPREL32 = 8, R_TLS_DTPREL64 = 9, R_TLS_TPREL32 = 10, R_TLS_TPREL64 = 11,
  R_BRANCH = 16, R_JAL = 17, R_CALL = 18, R_CALL_PLT = 19, R_GOT_HI20 = 20, R_TLS_GOT_HI20 = 21,
  R_TLS_GD_HI20 = 22, R_PCREL_HI20 = 23, R_PCREL_LO12_I = 24, R_PCREL_LO12_S = 25, R_HI20 = 26, R_LO12_I = 27,
  R_LO12_S = 28, R_TPREL_HI20 = 29, R_TPREL_LO12_I = 30, R_TPREL_LO12_S = 31, R_TPREL_ADD = 32, R_ADD8 = 33,
  R_ADD16 = 34, R_ADD32 = 35, R_ADD64 = 36, R_SUB8 = 37, R_SUB16 = 38, R_SUB32 = 39, R_SUB64 = 40,
  R_VTINHERIT = 41, R_VTENTRY = 42, R_ALIGN = 43, R_RVC_BRANCH = 44, R_RVC_JUMP = 45, R_RVC_LUI = 46,
  R_GPREL_I = 47, R_GPREL_S = 48, R_TPREL_I = 49, R_TPREL_S = 50, R_RELAX = 51, R_SUB6 = 52, R_SET6 = 53,
  R_SET8 = 54, R_SET16 = 55, R_SET32 = 56, R_32_PCREL = 57, R_IRELATIVE = 58,
  // Relaxation marks bytes to delete with a type no file carries.
  R_DELETE = 60,
};

// What the ELF32 and ELF64 builds differ in.
struct build_params {
  bool rv64;
  uint64_t word;
  uint64_t rela_size;
  // Where the symbol index starts in r_info: above 8 bits of type in ELF32, above 32 bits in
  // ELF64.
  unsigned symbol_shift;
  unsigned log2_word;
  // The type of a dynamic relocation that fills an address-sized word with a symbol's value, as
  // used for GOT words.
  uint32_t word_reloc;
  uint32_t dtpmod, dtprel, tprel;
  const char* interpreter;
  uint64_t symbol_entry_size;
};

constexpr build_params RV32 = {false, 4, 12, 8, 2, R_32, R_TLS_DTPMOD32, R_TLS_DTPREL32, R_TLS_TPREL32,
                               "/lib32/ld.so.1", 16};
constexpr build_params RV64 = {true, 8, 24, 32, 3, R_64, R_TLS_DTPMOD64, R_TLS_DTPREL64, R_TLS_TPREL64,
                               "/lib/ld.so.1", 24};

// Relocations read from an input are decoded with the input's parameters, while dynamic sections
// are sized and written with the output's. riscv_merge_file_private refuses inputs whose target
// differs from the output's, which keeps the two alike.
const build_params& params_of(const kov_file* file) { return is_riscv64(file) ? RV64 : RV32; }

// The header is 8 instructions and an entry 4, of 4 bytes each. write_plt_header and
// finish_plt_entry fill exactly that, and the constant -44 in the header code depends on both
// sizes.
constexpr uint64_t PLT_HEADER_SIZE = 32;
constexpr uint64_t PLT_ENTRY_SIZE = 16;

// In ELF32 an r_info of 0x1203 is type 3 with symbol 0x12; the same pair in ELF64 is 0x1200000003.
uint32_t type_of(const build_params& b, uint64_t r_info) {
  return static_cast<uint32_t>(b.rv64 ? r_info & 0xffffffff : r_info & 0xff);
}
uint64_t symbol_of(const build_params& b, uint64_t r_info) { return r_info >> b.symbol_shift; }
// The shift is done before the OR. The type is not masked, so it must fit the low field, which has
// 8 bits in ELF32.
uint64_t make_info(const build_params& b, uint64_t symbol, uint32_t type) { return symbol << b.symbol_shift | type; }

void assertion(int line) { kov_assertion_failed(SOURCE, line); }

riscv_link_entry* riscv_entry(elf_link_entry* e) { return reinterpret_cast<riscv_link_entry*>(e); }

// Zero also stands for a section without a place in the output. Where that difference matters, as
// in resolve_symbol, the caller tests output_section itself.
uint64_t output_address(const kov_section* s) {
  return s != nullptr && s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
}

// The local symbols of a file, which come first in its symbol table; a hostile header may claim more of them than
// the table holds.
uint64_t symbol_count(kov_file* file) {
  const elf_section_header& h = elf_data(file)->symtab_header;
  // An entry size of zero would divide by zero, so such a table counts as empty.
  return h.sh_entsize != 0 ? h.sh_size / h.sh_entsize : 0;
}
uint64_t local_symbol_count(kov_file* file) {
  // The smaller number also keeps the count of globals, which callers compute as a difference,
  // from going below zero: a table of 10 symbols that claims 50 locals has 10 locals and 0
  // globals.
  return std::min<uint64_t>(elf_data(file)->symtab_header.sh_info, symbol_count(file));
}

// Local indirect functions are keyed by their file's first section id and their symbol index.
uint32_t riscv_local_entry_hash(const void* element) {
  const auto* e = static_cast<const riscv_link_entry*>(element);
  uint32_t id = e->local_file_id;
  // The low two bytes of the id go to the top of the word, so small symbol indices of one file
  // still differ in the low bits. Id 0x0102 with index 5 gives 0x02000000 | 0x00010000, then XOR
  // 5, which is 0x02010005.
  return (((id & 0xff) << 24) | ((id & 0xff00) << 8)) ^ e->local_symbol_index ^ (id >> 16);
}

// Compares the same two fields the hash uses, and no others, because the probe built in
// riscv_local_ifunc_entry has just these two set.
int riscv_local_entry_equal(const void* stored, const void* probe) {
  const auto* a = static_cast<const riscv_link_entry*>(stored);
  const auto* b = static_cast<const riscv_link_entry*>(probe);
  return a->local_file_id == b->local_file_id && a->local_symbol_index == b->local_symbol_index;
}

}  // namespace

riscv_link_table* riscv_link_table_of(const kov_link_info* info) {
  elf_link_table* t = elf_link_table_of(info);
  // The id test guards the cast: the table of another back end lacks the RISC-V fields behind the
  // common part.
  return t != nullptr && t->target_id == ELF_LAYOUT_RISCV ? reinterpret_cast<riscv_link_table*>(t) : nullptr;
}

namespace {

// Every link entry point first checks that its link is a RISC-V one.
riscv_link_table* riscv_table(const kov_link_info* info, int line) {
  // The assertion reports the line of the caller and does not replace a return: the caller gets
  // null and has to leave by itself.
  riscv_link_table* t = riscv_link_table_of(info);
  if (t == nullptr) assertion(line);
  return t;
}

}  // namespace

kov_hash_entry* riscv_link_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  // A caller may hand in storage it has allocated already; otherwise the entry comes from the
  // table's pool with the RISC-V size. The common part is then set up before the RISC-V fields
  // behind it.
  if (entry == nullptr) {
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(riscv_link_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = elf_link_hash_entry_create(entry, table, name);
  if (entry != nullptr) {
    auto* e = reinterpret_cast<riscv_link_entry*>(entry);
    e->got_kind = RISCV_GOT_UNKNOWN;
    e->local_file_id = e->local_symbol_index = 0;
  }
  return entry;
}

void riscv_link_table_free(kov_file* output) {
  auto* t = reinterpret_cast<riscv_link_table*>(kov_link_table_of(output));
  // The local table and its pool go first, because the structure that points to them goes with the
  // common destroy call at the end. The null tests let riscv_new_link_table call this when just
  // one of the two could be made.
  if (t != nullptr) {
    if (t->local_entries != nullptr) open_hash_delete(t->local_entries);
    if (t->local_pool != nullptr) object_pool_free(t->local_pool);
    t->local_entries = nullptr;
    t->local_pool = nullptr;
  }
  elf_link_hash_table_destroy(output);
}

kov_link_symbol_table* riscv_new_link_table(kov_file* output) {
  auto* t = static_cast<riscv_link_table*>(kov_heap_zalloc(sizeof(riscv_link_table)));
  if (t == nullptr) return nullptr;
  if (!elf_link_hash_table_setup(&t->elf, output, riscv_link_entry_new, sizeof(riscv_link_entry), ELF_LAYOUT_RISCV)) {
    std::free(t);
    return nullptr;
  }
  // The common destroy function is enough while the RISC-V parts do not exist.
  // riscv_link_table_free takes its place at the end, once both have been made; if one fails
  // before that, it is called directly.
  t->elf.base.free_table = elf_link_hash_table_destroy;
  // A negative value means not computed yet; output_max_alignment fills it in at its first use.
  t->max_alignment = -1;
  t->restart_relax = false;
  t->local_entries = open_hash_try_create(1024, riscv_local_entry_hash, riscv_local_entry_equal, nullptr);
  t->local_pool = object_pool_create();
  if (t->local_entries == nullptr || t->local_pool == nullptr) {
    riscv_link_table_free(output);
    return nullptr;
  }
  t->elf.base.free_table = riscv_link_table_free;
  return &t->elf.base;
}

riscv_link_entry* riscv_local_ifunc_entry(riscv_link_table* table, kov_file* input, const elf_reloc_record* reloc,
                                          bool create) {
  // The id of the first section stands for the file in the key, so a file without sections cannot
  // have an entry.
  if (table == nullptr || input->first_section == nullptr) return nullptr;
  riscv_link_entry key{};
  key.local_file_id = input->first_section->id;
  key.local_symbol_index = static_cast<uint32_t>(symbol_of(params_of(input), reloc->r_info));
  // Without create, a null slot says that the scan recorded no such symbol, and resolve_symbol
  // then treats it as a plain local one. With create, the slot returned may be empty and is filled
  // below.
  void** slot = open_hash_find_slot_with_hash(table->local_entries, &key, riscv_local_entry_hash(&key),
                                              create ? OPEN_HASH_INSERT : OPEN_HASH_NO_INSERT);
  if (slot == nullptr) return nullptr;
  if (*slot != nullptr) return static_cast<riscv_link_entry*>(*slot);
  auto* e = static_cast<riscv_link_entry*>(object_pool_alloc(table->local_pool, sizeof(riscv_link_entry)));
  if (e == nullptr) return nullptr;
  std::memset(e, 0, sizeof *e);
  e->local_file_id = key.local_file_id;
  e->local_symbol_index = key.local_symbol_index;
  // -1 means no dynamic symbol. The got and plt fields stay 0 from the memset, which is where the
  // scan starts counting references.
  e->elf.dynamic_index = -1;
  e->elf.base.root.key = "";
  *slot = e;
  return e;
}

// Virtual-table relocations against global symbols only record class hierarchies: they keep no section.
kov_section* riscv_gc_reloc_target(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                   elf_link_entry* entry, const elf_symbol_record* symbol) {
  if (entry != nullptr) {
    // The test is made for global entries alone; a virtual-table relocation against a local symbol
    // goes on to the common function.
    uint32_t type = type_of(params_of(section->owner), reloc->r_info);
    if (type == R_VTINHERIT || type == R_VTENTRY) return nullptr;
  }
  return elf_gc_reloc_target_section(section, info, reloc, entry, symbol);
}

// An indirect symbol folded into its target hands over how its GOT entry is used, while the target has none yet.
void riscv_fold_indirect_symbol(kov_link_info* info, elf_link_entry* target, elf_link_entry* indirect) {
  // This runs before the common folding, while target->got still holds the target's own reference
  // count. A target that has GOT references keeps its own kind. Otherwise the kind moves over, and
  // the indirect entry is reset so that its use is not recorded twice.
  if (riscv_link_table_of(info) != nullptr && indirect->base.state == LINK_SYM_INDIRECT && target->got <= 0) {
    riscv_entry(target)->got_kind = riscv_entry(indirect)->got_kind;
    riscv_entry(indirect)->got_kind = RISCV_GOT_UNKNOWN;
  }
  elf_link_fold_indirect_symbol(info, target, indirect);
}

int riscv_dynamic_reloc_class(kov_link_info*, const kov_section* section, const elf_reloc_record* reloc) {
  switch (type_of(params_of(section->owner), reloc->r_info)) {
    case R_RELATIVE: return 1;
    case R_COPY: return 2;
    case R_JUMP_SLOT: return 4;
    default: return 0;
  }
}

void riscv_set_data_segment_phase(kov_link_info* info, int* phase) {
  // The pointer itself is kept, and relax_skipped reads through it at each call. The caller's
  // variable must therefore outlive relaxation, and a change to it takes effect at once.
  if (riscv_link_table* t = riscv_table(info, __LINE__)) t->data_segment_phase = phase;
}

bool riscv_take_restart_relax(kov_link_info* info) {
  riscv_link_table* t = riscv_table(info, __LINE__);
  if (t == nullptr) return false;
  // Reading the flag also clears it, so one request for another round is answered once.
  // riscv_relax_section_pass sets it when a pass asks to run again, and while it is set the
  // alignment pass is held back.
  bool restart = t->restart_relax;
  t->restart_relax = false;
  return restart;
}

// ---------------------------------------------------------------------------------------------------------------
// Dynamic linking: the GOT and PLT sections, the relocation scan, symbol settling and sizing

namespace {

kov_section* make_section(kov_file* file, const char* name, kov_section_flags flags, unsigned alignment) {
  kov_section* s = kov_add_section_anyhow_flags(file, name, flags);
  if (s != nullptr) s->alignment_power = alignment;
  return s;
}

bool undefined_weak(const elf_link_entry* h) { return h->base.state == LINK_SYM_UNDEFINED_WEAK; }

// An undefined weak symbol that the output resolves to zero: hidden, or kept out of the dynamic table.
bool needs_no_dynamic_reloc(const kov_link_info* info, const elf_link_entry* h) {
  // Sizing and finishing both ask this and depend on the same answer: riscv_reserve_symbol_space
  // reserves no relocation for the GOT word of such a symbol, and riscv_elf_finish_dynamic_symbol
  // writes none.
  return undefined_weak(h) && (elf_entry_visibility(h) != elf::STV_DEFAULT || info->dynamic_undefined_weak == 0);
}

// The ELF rule for a symbol that goes into the dynamic symbol table and so is finished by the back end.
bool will_have_dynamic_entry(const elf_link_table* t, const kov_link_info* info, const elf_link_entry* h) {
  // A position-independent output finishes a forced-local symbol too; a fixed-position one needs a
  // dynamic index and a symbol that is not forced local. got_reference and tls_got_reference use
  // the answer to decide whether the link or the loader fills a GOT word.
  return t->dynamic_sections_made && (elf_output_is_pic(info) || !h->forced_local) &&
         (h->dynamic_index != -1 || h->forced_local);
}

bool is_defined_ifunc(const elf_link_entry* h) { return h->type == elf::STT_ZUL_IFUNC && h->defined_by_object; }

bool references_local(elf_link_entry* h, kov_link_info* info) { return elf_symbol_binds_locally(h, info, false); }
bool calls_local(elf_link_entry* h, kov_link_info* info) { return elf_symbol_binds_locally(h, info, true); }

riscv_got_kind* local_got_kinds(kov_file* file) {
  riscv_file_data* d = riscv_data(file);
  return d != nullptr ? d->local_got_kinds : nullptr;
}
// One array with two meanings. Until size_local_entries has run it holds reference counts; after
// that it holds GOT offsets, with -1 for a symbol without a slot and bit 0 set once the word has
// been written.
int64_t* local_got_counters(kov_file* file) { return static_cast<int64_t*>(elf_data(file)->local_got); }

bool bad_relocation(kov_file* input, const kov_howto* howto, const elf_link_entry* h) {
  kov_report_error("%pB: relocation %s against `%s' can not be used when making a shared object; recompile with "
                   "-fPIC",
                   input, howto != nullptr ? howto->name : "<unknown>", h != nullptr ? elf_entry_name(h) : "a local symbol");
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// Adds a use to a symbol's kind; normal and thread-local uses of one symbol conflict.
bool record_got_kind(kov_file* input, elf_link_entry* h, uint64_t index, riscv_got_kind kind) {
  riscv_got_kind* slot = nullptr;
  if (h != nullptr) {
    slot = &riscv_entry(h)->got_kind;
  } else {
    riscv_got_kind* kinds = local_got_kinds(input);
    // riscv_count_got_reference, which scan_one calls first, allocates the array of kinds. Without
    // it there is no place to record a local symbol's use.
    if (kinds == nullptr || index >= local_symbol_count(input)) {
      assertion(__LINE__);
      return false;
    }
    slot = &kinds[index];
  }
  *slot = static_cast<riscv_got_kind>(*slot | kind);
  constexpr unsigned TLS = RISCV_GOT_TLS_GD | RISCV_GOT_TLS_IE | RISCV_GOT_TLS_LE;
  // The kinds add up as bits. General-dynamic and initial-exec uses may stand together, and the
  // symbol then gets the GOT words of both; a normal use cannot share the slot with either.
  if ((*slot & RISCV_GOT_NORMAL) != 0 && (*slot & TLS) != 0) {
    kov_report_error("%pB: `%s' accessed both as normal and thread local symbol", input,
                     h != nullptr ? elf_entry_name(h) : "<local>");
    return false;
  }
  return true;
}

// The section a local symbol lies in, for its list of dynamic relocations; the relocated section when it has none.
kov_section* local_symbol_home(kov_file* input, const elf_symbol_record* sym, kov_section* section) {
  // Undefined, reserved and too large indices fall back to the section being relocated, so the
  // list has a section to hang from whatever the symbol says.
  if (sym->st_shndx != elf::SHN_UNDEF && sym->st_shndx < elf::SHN_LORESERVE && sym->st_shndx < elf_data(input)->section_count)
    if (kov_section* s = elf_section_for_index(input, sym->st_shndx)) return s;
  return section;
}

// A relocation whose value the loader may have to supply: data words and absolute or PC-relative references that
// the output cannot resolve itself.
bool static_relocation(kov_file* input, kov_link_info* info, kov_section* section, elf_link_entry* h,
                       const elf_symbol_record* local, const kov_howto* howto) {
  const bool pic = elf_output_is_pic(info);
  const bool allocated = (section->flags & KOV_SEC_ALLOC) != 0;
  // A fixed-position output takes the address directly, so the symbol may need a copy relocation
  // or a PLT entry that stands for its address. Which one is known later, when the symbol is
  // settled, so the flags and the PLT count set here are provisional and
  // riscv_settle_dynamic_symbol may take them back.
  if (h != nullptr && (!pic || h->type == elf::STT_ZUL_IFUNC)) {
    h->non_got_reference = 1;
    h->pointer_equality = 1;
    if (!h->defined_by_object || (section->flags & (KOV_SEC_CODE | KOV_SEC_READONLY)) != 0) h->plt += 1;
  }
  bool needed = false;
  if (pic) {
    // In a position-independent output an absolute address in a loaded section depends on the load
    // address and needs the loader. A PC-relative one needs it just when the symbol may be bound
    // to a definition elsewhere.
    needed = allocated && (!howto->pc_relative ||
                           (h != nullptr && !(elf_symbolic_binding_applies(h, info) &&
                                              h->base.state != LINK_SYM_DEFINED_WEAK && h->defined_by_object)));
  } else {
    // In a fixed-position output a symbol that is weak or not defined by an object may come from a
    // library. The relocation is counted for now; riscv_reserve_symbol_space drops the count again
    // if the symbol gets a copy in the executable.
    needed = (allocated && h != nullptr && (h->base.state == LINK_SYM_DEFINED_WEAK || !h->defined_by_object)) ||
             (h != nullptr && h->type == elf::STT_ZUL_IFUNC && (section->flags & KOV_SEC_CODE) == 0);
  }
  if (!needed) return true;
  elf_dynamic_reloc_count** head;
  if (h != nullptr) {
    head = &h->dynamic_relocs;
  } else {
    // A local symbol has no link entry to hold the list, so it hangs on the section that defines
    // the symbol, where size_local_entries finds it.
    kov_section* home = local_symbol_home(input, local, section);
    head = reinterpret_cast<elf_dynamic_reloc_count**>(&elf_section_data(home)->local_dynamic_relocs);
  }
  return elf_link_count_dynamic_reloc(info, input, section, head, params_of(info->output_file).log2_word, true,
                                      howto->pc_relative);
}

// The types that can lead an indirect function through a PLT entry or GOT word. For these scan_one
// creates the indirect-function sections before it counts anything.
bool uses_ifunc_sections(uint32_t type) {
  switch (type) {
    case R_32:
    case R_64:
    case R_CALL:
    case R_CALL_PLT:
    case R_GOT_HI20:
    case R_PCREL_HI20:
    case R_HI20: return true;
    default: return false;
  }
}

bool scan_one(kov_file* input, kov_link_info* info, kov_section* section, const elf_reloc_record& r,
              elf_link_entry* h, uint64_t index, const elf_symbol_record* local) {
  riscv_link_table* t = riscv_link_table_of(info);
  const build_params& b = params_of(input);
  const uint32_t type = type_of(b, r.r_info);
  const kov_howto* howto = riscv_howto_of_type(input, type);
  // A type without a howto ends the scan of the section with a failure.
  if (howto == nullptr) return false;
  const bool pic = elf_output_is_pic(info);
  if (h != nullptr) {
    if (h->type == elf::STT_ZUL_IFUNC && uses_ifunc_sections(type) &&
        !elf_make_ifunc_sections(t->elf.dynamic_object, info))
      return false;
    h->referenced_by_object = 1;
  }
  switch (type) {
    case R_TLS_GD_HI20:
      // The count has to come first: for a local symbol it creates the array that record_got_kind
      // writes to. The same order holds for the two cases below.
      return riscv_count_got_reference(input, info, h, index) && record_got_kind(input, h, index, RISCV_GOT_TLS_GD);
    case R_TLS_GOT_HI20:
      // An initial-exec offset is fixed when the module is loaded, so a shared object that uses
      // one needs room in the static TLS block, which this flag announces to the loader.
      if (pic) info->flags |= elf::DF_STATIC_TLS;
      return riscv_count_got_reference(input, info, h, index) && record_got_kind(input, h, index, RISCV_GOT_TLS_IE);
    case R_GOT_HI20:
      return riscv_count_got_reference(input, info, h, index) && record_got_kind(input, h, index, RISCV_GOT_NORMAL);
    case R_CALL:
    case R_CALL_PLT:
      // A local function is called directly. A global one gets a provisional PLT count, which
      // riscv_settle_dynamic_symbol drops if its calls bind inside the output.
      if (h != nullptr) {
        h->needs_plt_entry = 1;
        h->plt += 1;
      }
      return true;
    case R_PCREL_HI20:
      // Taking the address of an indirect function needs one address that stands for it
      // everywhere, which its PLT entry provides.
      if (h != nullptr && h->type == elf::STT_ZUL_IFUNC) {
        h->non_got_reference = 1;
        h->pointer_equality = 1;
        h->plt += 1;
      }
      [[fallthrough]];
    case R_JAL:
    case R_BRANCH:
    case R_RVC_BRANCH:
    case R_RVC_JUMP:
      // In a position-independent output these types reserve nothing here. In a fixed-position one
      // static_relocation also counts a possible PLT entry for the target.
      return pic || static_relocation(input, info, section, h, local, howto);
    case R_TPREL_HI20:
      // A local-exec offset is a constant of the link and is known just for the executable's own
      // TLS block, so it is refused for other outputs.
      if (!elf_output_is_executable(info)) return bad_relocation(input, howto, h);
      // Local-exec code uses no GOT word, so the array of local kinds may not exist. Only a global
      // symbol, which has the field in its entry, records this kind.
      if (h != nullptr) (void)record_got_kind(input, h, index, RISCV_GOT_TLS_LE);
      return static_relocation(input, info, section, h, local, howto);
    case R_HI20:
      // R_HI20 fills a LUI with an absolute address, which an output loaded at an unknown address
      // cannot contain.
      if (pic) return bad_relocation(input, howto, h);
      return static_relocation(input, info, section, h, local, howto);
    case R_32:
    case R_64:
    case R_RELATIVE:
    case R_COPY:
    case R_JUMP_SLOT: return static_relocation(input, info, section, h, local, howto);
    case R_VTINHERIT: return elf_gc_note_vtinherit(input, section, h, r.r_offset);
    case R_VTENTRY: return elf_gc_note_vtentry(input, section, h, static_cast<uint64_t>(r.r_addend));
    default: return true;
  }
}

}  // namespace

bool riscv_make_got_sections(kov_file* dyn, kov_link_info* info) {
  elf_link_table* t = elf_link_table_of(info);
  // Both the scan and riscv_elf_create_dynamic_sections call this; the first call does the work
  // and later ones return here.
  if (t->got_section != nullptr) return true;
  const elf_backend_hooks* bed = elf_hooks(dyn);
  const kov_section_flags flags = bed->dynamic_section_flags;
  const build_params& b = params_of(dyn);
  const bool rela = (bed->option_bits & elf_option::RELA_FOR_PLT_AND_COPIES) != 0;
  t->got_reloc_section = make_section(dyn, rela ? ".rela.got" : ".rel.got", flags | KOV_SEC_READONLY, b.log2_word);
  if (t->got_reloc_section == nullptr) return false;
  t->got_section = make_section(dyn, ".got", flags, b.log2_word);
  if (t->got_section == nullptr) return false;
  // The first GOT word holds the address of .dynamic for the loader.
  t->got_section->size = b.word;
  if ((bed->option_bits & elf_option::USES_GOT_PLT) != 0) {
    t->got_plt_section = make_section(dyn, ".got.plt", flags, b.log2_word);
    if (t->got_plt_section == nullptr) return false;
    // Two words the lazy resolver fills: its own address and the link map.
    t->got_plt_section->size = 2 * b.word;
  }
  if ((bed->option_bits & elf_option::DEFINES_GOT_SYMBOL) != 0) {
    t->got_symbol = elf_link_define_section_symbol(dyn, info, t->got_section, "_GLOBAL_OFFSET_TABLE_");
    if (t->got_symbol == nullptr) return false;
  }
  return true;
}

bool riscv_elf_create_dynamic_sections(kov_file* dyn, kov_link_info* info) {
  riscv_link_table* t = riscv_table(info, __LINE__);
  if (t == nullptr) return false;
  // The GOT sections may exist already from the scan; the PLT and copy sections are made after
  // them.
  if (!riscv_make_got_sections(dyn, info) || !elf_link_make_plt_dynbss_sections(dyn, info)) return false;
  const bool pic = elf_output_is_pic(info);
  if (!pic) {
    // Copy-relocated thread-local data of an executable.
    constexpr kov_section_flags TLS_DATA = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_DATA | KOV_SEC_HAS_CONTENTS |
                                           KOV_SEC_THREAD_LOCAL | KOV_SEC_LINKER_CREATED;
    t->sdyntdata = kov_add_section_anyhow_flags(dyn, ".tdata.dyn", TLS_DATA);
  }
  elf_link_table& e = t->elf;
  // These sections are used further on without being tested again, for example in
  // reserve_plt_entry, so a gap stops the link here.
  if (e.plt_section == nullptr || e.plt_reloc_section == nullptr || e.dynbss_section == nullptr ||
      (!pic && (e.dynbss_reloc_section == nullptr || t->sdyntdata == nullptr)))
    kov_internal_abort(SOURCE, __LINE__, "riscv_elf_create_dynamic_sections");
  return true;
}

bool riscv_count_got_reference(kov_file* file, kov_link_info* info, elf_link_entry* h, uint64_t index) {
  elf_link_table* t = elf_link_table_of(info);
  // The first input that needs a GOT lends its file to hold the linker-made sections, unless one
  // was chosen before.
  if (t->dynamic_object == nullptr) t->dynamic_object = file;
  if (!riscv_make_got_sections(t->dynamic_object, info)) return false;
  if (h != nullptr) {
    h->got += 1;
    return true;
  }
  // The count is capped at the symbol table's size, so the block allocated below has an element
  // for each index that passes this test.
  const uint64_t n = local_symbol_count(file);
  if (index >= n) {
    assertion(__LINE__);
    return false;
  }
  riscv_file_data* d = riscv_data(file);
  if (d == nullptr) return false;
  if (elf_data(file)->local_got == nullptr) {
    // One block: the 64-bit counters of the local symbols, then their kinds.
    auto* block = static_cast<uint8_t*>(kov_pool_zalloc(file, n * (sizeof(int64_t) + 1)));
    if (block == nullptr) return false;
    elf_data(file)->local_got = block;
    d->local_got_kinds = reinterpret_cast<riscv_got_kind*>(block + n * sizeof(int64_t));
  }
  local_got_counters(file)[index] += 1;
  return true;
}

bool riscv_scan_relocs(kov_file* input, kov_link_info* info, kov_section* section, const elf_reloc_record* relocs) {
  riscv_link_table* t = riscv_table(info, __LINE__);
  if (t == nullptr) return false;
  // A relocatable output keeps its relocations for a later link, so nothing needs to be reserved.
  if (elf_output_is_relocatable(info)) return true;
  if (t->elf.dynamic_object == nullptr) t->elf.dynamic_object = input;
  const build_params& b = params_of(input);
  const uint64_t count = symbol_count(input), locals = local_symbol_count(input);
  for (uint32_t k = 0; relocs != nullptr && k < section->reloc_count; ++k) {
    const elf_reloc_record& r = relocs[k];
    const uint64_t index = symbol_of(b, r.r_info);
    // The index comes from the file and is tested before it is used to reach a symbol record or a
    // link entry.
    if (index >= count) {
      kov_report_error("%pB: bad symbol index: %d", input, static_cast<int>(index));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    elf_link_entry* h = nullptr;
    const elf_symbol_record* local = nullptr;
    if (index < locals) {
      local = elf_cached_reloc_symbol(&t->elf.local_symbol_cache, input, index);
      if (local == nullptr) return false;
      if (elf::st_type(local->st_info) == elf::STT_ZUL_IFUNC) {
        // A local indirect function gets a link entry of its own, so that it goes through the same
        // PLT and GOT steps as a global one. The type, the defined state and the three flags set
        // below are the ones allocate_local_ifunc_dynrelocs insists on; it aborts if one is not
        // set.
        riscv_link_entry* e = riscv_local_ifunc_entry(t, input, &r, true);
        if (e == nullptr) return false;
        kov_section* home = local_symbol_home(input, local, section);
        e->elf.base.root.key = elf_symbol_name_of(input, &elf_data(input)->symtab_header, local, home);
        e->elf.type = elf::STT_ZUL_IFUNC;
        e->elf.base.state = LINK_SYM_DEFINED;
        e->elf.base.u.defined.section = home;
        e->elf.base.u.defined.value = local->st_value;
        e->elf.defined_by_object = 1;
        e->elf.referenced_by_object = 1;
        e->elf.forced_local = 1;
        h = &e->elf;
      }
    } else {
      elf_link_entry** entries = elf_data(input)->symbol_entries;
      if (entries == nullptr) continue;
      // Links are followed before counting, so the references land on the entry that will be sized
      // and not on an alias of it.
      h = elf_follow_links(entries[index - locals]);
      if (h == nullptr) continue;
    }
    if (!scan_one(input, info, section, r, h, index, local)) return false;
  }
  return true;
}

bool riscv_settle_dynamic_symbol(kov_link_info* info, elf_link_entry* h) {
  riscv_link_table* t = riscv_table(info, __LINE__);
  if (t == nullptr) return false;
  // The sorts of symbol this hook expects. Another one is reported by the assertion and then
  // handled like the rest.
  const bool expected = h->needs_plt_entry || h->type == elf::STT_ZUL_IFUNC || h->weak_alias ||
                        (h->defined_by_shared && h->referenced_by_object && !h->defined_by_object);
  if (t->elf.dynamic_object == nullptr || !expected) assertion(__LINE__);
  const int64_t no_offset = t->elf.plt_no_offset;
  if (h->type == elf::STT_FUNC || h->type == elf::STT_ZUL_IFUNC || h->needs_plt_entry) {
    // The entry is given up when no reference was counted, when calls bind inside the output, or
    // for an undefined weak symbol without default visibility. An indirect function that is
    // referenced keeps its entry even when it binds locally, because its address comes from a
    // resolver run at load time.
    if (h->plt <= 0 || (h->type != elf::STT_ZUL_IFUNC &&
                        (calls_local(h, info) ||
                         (elf_entry_visibility(h) != elf::STV_DEFAULT && undefined_weak(h))))) {
      h->plt = no_offset;
      h->needs_plt_entry = 0;
    }
    return true;
  }
  h->plt = no_offset;
  if (h->weak_alias) {
    // A weak alias takes the section and value of its strong definition, so both names lead to the
    // same object.
    elf_link_entry* def = elf_strong_alias_of(h);
    if (def == nullptr || !elf_entry_is_defined(def)) {
      assertion(__LINE__);
      return true;
    }
    h->base.u.defined.section = def->base.u.defined.section;
    h->base.u.defined.value = def->base.u.defined.value;
    return true;
  }
  // A copy relocation is a matter for fixed-position outputs with direct references; other
  // accesses go through the GOT or through dynamic relocations.
  if (elf_output_is_pic(info) || !h->non_got_reference) return true;
  // If no dynamic relocation of the symbol lies in a read-only section, the loader can patch the
  // references in place and no copy is needed. Clearing non_got_reference is what makes
  // riscv_reserve_symbol_space keep those relocations.
  if (info->no_copy_relocations || elf_symbol_first_readonly_dynreloc(h) == nullptr) {
    h->non_got_reference = 0;
    return true;
  }
  constexpr unsigned TLS = RISCV_GOT_TLS_GD | RISCV_GOT_TLS_IE | RISCV_GOT_TLS_LE;
  kov_section* defining = elf_entry_section(h);
  kov_section *area, *relocs;
  // The copy goes where the original's properties hold: thread-local data to .tdata.dyn, read-only
  // data to the area that becomes read-only after relocation, the rest to .dynbss. Thread-local
  // copies share the relocation section of .dynbss, and finish_copy_reloc relies on that.
  if ((riscv_entry(h)->got_kind & TLS) != 0) {
    area = t->sdyntdata;
    relocs = t->elf.dynbss_reloc_section;
  } else if (defining != nullptr && (defining->flags & KOV_SEC_READONLY) != 0) {
    area = t->elf.dynrelro_section;
    relocs = t->elf.dynrelro_reloc_section;
  } else {
    area = t->elf.dynbss_section;
    relocs = t->elf.dynbss_reloc_section;
  }
  if (area == nullptr) return true;
  // A symbol of size 0, or one from a section that is not loaded, has no bytes to copy. It gets a
  // place in the area below all the same, but no copy relocation.
  if (defining != nullptr && (defining->flags & KOV_SEC_ALLOC) != 0 && h->size != 0 && relocs != nullptr) {
    relocs->size += params_of(info->output_file).rela_size;
    h->needs_copy_reloc = 1;
  }
  return elf_link_place_copy_reloc_symbol(info, h, area);
}

namespace {

struct size_walk {
  kov_link_info* info;
  bool failed;
};

bool make_dynamic(kov_link_info* info, elf_link_entry* h) {
  // The common function is called just for a symbol that has no dynamic index and is not forced
  // local, so none is registered twice.
  return h->dynamic_index != -1 || h->forced_local || elf_link_make_symbol_dynamic(info, h);
}

void reserve_plt_entry(riscv_link_table* t, kov_link_info* info, elf_link_entry* h) {
  const build_params& b = params_of(info->output_file);
  kov_section* plt = t->elf.plt_section;
  // The header comes with the first entry, which lands at offset 32. A PLT that nothing uses stays
  // at size 0, which drop_unused_got_plt and allocate_dynamic_contents test.
  if (plt->size == 0) plt->size = PLT_HEADER_SIZE;
  h->plt = static_cast<int64_t>(plt->size);
  // Function pointers to a library's function must compare equal: an executable's PLT entry is its address.
  if (!elf_output_is_pic(info) && !h->defined_by_object) {
    h->base.u.defined.section = plt;
    h->base.u.defined.value = plt->size;
  }
  // One entry takes one .got.plt word and one PLT relocation at the same time. The three sections
  // thus grow in step, which lets finish_plt_entry work out both other positions from the entry's
  // offset.
  plt->size += PLT_ENTRY_SIZE;
  t->elf.got_plt_section->size += b.word;
  t->elf.plt_reloc_section->size += b.rela_size;
}

bool riscv_reserve_symbol_space(kov_link_symbol_entry* generic, void* data) {
  auto* walk = static_cast<size_walk*>(data);
  kov_link_info* info = walk->info;
  riscv_link_table* t = riscv_link_table_of(info);
  elf_link_table& e = t->elf;
  const build_params& b = params_of(info->output_file);
  // The entry an indirect symbol points to is visited on its own, so counting it here would
  // reserve its space twice.
  if (generic->state == LINK_SYM_INDIRECT) return true;
  elf_link_entry* h = elf_follow_links(elf_entry(generic));
  if (h == nullptr) return true;
  auto fail = [walk] {
    walk->failed = true;
    return false;
  };
  const bool pic = elf_output_is_pic(info);
  // Shared libraries loaded with the executable reach its small data through its global pointer.
  if (!pic && e.dynamic_sections_made && std::strcmp(elf_entry_name(h), "__global_pointer$") == 0 &&
      !elf_link_make_symbol_dynamic(info, h))
    return fail();
  // Defined indirect functions are left to riscv_reserve_ifunc_space, which runs as the second
  // walk.
  if (is_defined_ifunc(h)) return true;

  if (e.dynamic_sections_made && h->plt > 0 && e.plt_section != nullptr) {
    if (!make_dynamic(info, h)) return fail();
    if (will_have_dynamic_entry(&e, info, h)) {
      reserve_plt_entry(t, info, h);
    } else {
      // From here on -1 says that the symbol has no PLT entry; a reference count left in the field
      // would be read as an offset.
      h->plt = -1;
      h->needs_plt_entry = 0;
    }
  } else {
    h->plt = -1;
    h->needs_plt_entry = 0;
  }

  if (h->got > 0 && e.got_section != nullptr) {
    if (!make_dynamic(info, h)) return fail();
    const riscv_got_kind kind = riscv_entry(h)->got_kind;
    // The count turns into the offset of the symbol's first word. A general-dynamic use takes two
    // words and an initial-exec use one more behind them, so a symbol with both takes 24 bytes in
    // ELF64. tls_got_reference relies on that order.
    h->got = static_cast<int64_t>(e.got_section->size);
    if ((kind & (RISCV_GOT_TLS_GD | RISCV_GOT_TLS_IE)) != 0) {
      if ((kind & RISCV_GOT_TLS_GD) != 0) {
        e.got_section->size += 2 * b.word;
        e.got_reloc_section->size += 2 * b.rela_size;
      }
      if ((kind & RISCV_GOT_TLS_IE) != 0) {
        e.got_section->size += b.word;
        e.got_reloc_section->size += b.rela_size;
      }
    } else {
      e.got_section->size += b.word;
      // A relocation is reserved when the loader will fill the word. Otherwise the link writes the
      // value itself, and a reserved record would stay unused.
      if (will_have_dynamic_entry(&e, info, h) && !needs_no_dynamic_reloc(info, h))
        e.got_reloc_section->size += b.rela_size;
    }
  } else {
    h->got = -1;
  }

  if (h->dynamic_relocs == nullptr) return true;
  if (pic) {
    // A PC-relative reference to a symbol bound inside the output needs no loader, so those counts
    // are taken off. A record that falls to zero is unlinked through the pointer that led to it,
    // which works for the first record as well.
    if (calls_local(h, info)) {
      for (elf_dynamic_reloc_count** p = &h->dynamic_relocs; *p != nullptr;) {
        (*p)->count -= (*p)->pc_relative_count;
        (*p)->pc_relative_count = 0;
        if ((*p)->count == 0) *p = (*p)->next;
        else p = &(*p)->next;
      }
    }
    if (undefined_weak(h)) {
      if (needs_no_dynamic_reloc(info, h)) h->dynamic_relocs = nullptr;
      else if (!make_dynamic(info, h)) return fail();
    }
  } else {
    // Relocations are kept for a symbol that the loader supplies and that got no copy in the
    // executable. With a copy or a definition of its own, the address is known at link time and
    // the list is dropped.
    bool keep = !h->non_got_reference && ((h->defined_by_shared && !h->defined_by_object) ||
                                          (e.dynamic_sections_made && elf_entry_is_undefined(h)));
    if (keep && !make_dynamic(info, h)) return fail();
    if (!keep || h->dynamic_index == -1) h->dynamic_relocs = nullptr;
  }
  for (elf_dynamic_reloc_count* p = h->dynamic_relocs; p != nullptr; p = p->next) {
    // The relocations go into the section paired with the one that holds the references, not into
    // one that belongs to the symbol.
    kov_section* s = elf_section_data(p->section)->dynamic_reloc_section;
    if (s == nullptr) {
      assertion(__LINE__);
      continue;
    }
    s->size += p->count * b.rela_size;
  }
  return true;
}

bool reserve_ifunc(kov_link_info* info, elf_link_entry* h) {
  return _kov_elf_allocate_ifunc_dyn_relocs(info, h, &h->dynamic_relocs, PLT_ENTRY_SIZE, PLT_HEADER_SIZE,
                                            params_of(info->output_file).word, true);
}

bool riscv_reserve_ifunc_space(kov_link_symbol_entry* generic, void* data) {
  auto* walk = static_cast<size_walk*>(data);
  if (generic->state == LINK_SYM_INDIRECT) return true;
  elf_link_entry* h = elf_follow_links(elf_entry(generic));
  // Picks up the indirect functions the first walk passed over, except those without a definition.
  if (h == nullptr || h->type != elf::STT_ZUL_IFUNC || !elf_entry_is_defined(h)) return true;
  if (!reserve_ifunc(walk->info, h)) {
    walk->failed = true;
    return false;
  }
  return true;
}

int allocate_local_ifunc_dynrelocs(void** slot, void* data) {
  auto* walk = static_cast<size_walk*>(data);
  auto* h = &static_cast<riscv_link_entry*>(*slot)->elf;
  // riscv_scan_relocs creates these entries and sets each of these properties, so an entry without
  // one is a mistake inside the linker and not in an input.
  if (h->type != elf::STT_ZUL_IFUNC || !h->defined_by_object || !h->referenced_by_object || !h->forced_local ||
      h->base.state != LINK_SYM_DEFINED)
    kov_internal_abort(SOURCE, __LINE__, "allocate_local_ifunc_dynrelocs");
  if (!reserve_ifunc(walk->info, h)) {
    // Returning 0 ends the traversal, and the flag tells riscv_layout_dynamic_sections that it
    // ended with a failure.
    walk->failed = true;
    return 0;
  }
  return 1;
}

bool is_riscv_input(const kov_file* f) { return riscv_data(f) != nullptr && (f->flags & KOV_FILE_DYNAMIC) == 0; }

// Local symbols' dynamic relocations and GOT words, per input.
void size_local_entries(elf_link_table* e, kov_link_info* info, kov_file* input) {
  const build_params& b = params_of(info->output_file);
  // The list hangs on the section that defines the symbols, while the section of each record is
  // the one that holds the references. The test for a discarded section is therefore made on the
  // latter.
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    for (auto* p = static_cast<elf_dynamic_reloc_count*>(elf_section_data(s)->local_dynamic_relocs); p != nullptr;
         p = p->next) {
      kov_section* target = p->section;
      if (kov_is_discarded_section(target) || p->count == 0) continue;
      kov_section* relocs = elf_section_data(target)->dynamic_reloc_section;
      if (relocs == nullptr) continue;
      relocs->size += p->count * b.rela_size;
      kov_section* out = target->output_section;
      // The loader would have to write into a read-only segment, which DF_TEXTREL announces to it.
      if (out != nullptr && (out->flags & KOV_SEC_READONLY) != 0) info->flags |= elf::DF_TEXTREL;
    }
  }
  int64_t* counters = local_got_counters(input);
  riscv_got_kind* kinds = local_got_kinds(input);
  if (counters == nullptr || kinds == nullptr) return;
  const bool pic = elf_output_is_pic(info);
  for (uint64_t i = 0; i < local_symbol_count(input); ++i) {
    // From here the array holds offsets, and -1 marks a symbol without a slot.
    if (counters[i] <= 0 || e->got_section == nullptr) {
      counters[i] = -1;
      continue;
    }
    counters[i] = static_cast<int64_t>(e->got_section->size);
    const bool gd = (kinds[i] & RISCV_GOT_TLS_GD) != 0, ie = (kinds[i] & RISCV_GOT_TLS_IE) != 0;
    // A normal or initial-exec symbol takes one word, a general-dynamic one two, and both kinds
    // together three. At most two relocations are needed: for a local symbol the loader supplies
    // the module number, while the offset within the module is known to the link.
    e->got_section->size += b.word;
    if (gd) e->got_section->size += b.word;
    if (gd && ie) e->got_section->size += b.word;
    if (pic || gd || ie) e->got_reloc_section->size += b.rela_size;
    if (pic && gd && ie) e->got_reloc_section->size += b.rela_size;
  }
}

// Linker-made sections that stay empty are left out of the output; the others get zeroed contents to fill.
bool allocate_dynamic_contents(riscv_link_table* t, kov_file* dyn) {
  const elf_link_table& e = t->elf;
  for (kov_section* s = dyn->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_LINKER_CREATED) == 0) continue;
    // A linker-made section that is neither in this list nor a .rela one is passed over and keeps
    // the size and contents it has.
    const bool kept = s == e.plt_section || s == e.got_section || s == e.got_plt_section ||
                      s == e.ifunc_plt_section || s == e.ifunc_got_plt_section || s == e.dynbss_section ||
                      s == e.dynrelro_section || s == t->sdyntdata;
    const bool rela = std::strncmp(s->name, ".rela", 5) == 0;
    if (!kept && !rela) continue;
    if (s->size == 0) {
      s->flags |= KOV_SEC_EXCLUDE;
      continue;
    }
    // The count starts again at zero for the finishing steps, which add the records one by one.
    if (rela) s->reloc_count = 0;
    // A section without contents in the file needs its size and nothing more.
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0) continue;
    s->contents = static_cast<uint8_t*>(kov_pool_zalloc(dyn, s->size));
    if (s->contents == nullptr) return false;
  }
  return true;
}

// .got.plt is needed only for the PLT, a GOT beyond its header, or a reference to _GLOBAL_OFFSET_TABLE_.
void drop_unused_got_plt(const build_params& b, elf_link_table& e) {
  if (e.got_plt_section == nullptr) return;
  elf_link_entry* got_symbol = e.got_symbol;
  const bool symbol_used = got_symbol != nullptr && got_symbol->strong_object_reference;
  const bool plt_used = e.plt_section != nullptr && e.plt_section->size != 0;
  const bool got_used = e.got_section != nullptr && e.got_section->size > b.word;
  // A size of two words is the header alone, which means that no PLT entry added a slot. Setting
  // the size to zero makes allocate_dynamic_contents leave the section out, so this has to run
  // before it.
  if (!symbol_used && e.got_plt_section->size == 2 * b.word && !plt_used && !got_used) e.got_plt_section->size = 0;
}

}  // namespace

bool riscv_layout_dynamic_sections(kov_file* output, kov_link_info* info) {
  riscv_link_table* t = riscv_table(info, __LINE__);
  if (t == nullptr) return false;
  elf_link_table& e = t->elf;
  kov_file* dyn = e.dynamic_object;
  // Without a file to hold dynamic sections, no step before this one asked for any, and nothing
  // needs a size.
  if (dyn == nullptr) return true;
  const build_params& b = params_of(output);
  if (e.dynamic_sections_made && elf_output_is_executable(info) && !info->nointerp) {
    kov_section* interp = kov_find_linker_made_section(dyn, ".interp");
    if (interp == nullptr) {
      assertion(__LINE__);
    } else {
      // The size includes the terminating zero, which the copy below takes over with the text.
      interp->size = std::strlen(b.interpreter) + 1;
      interp->contents = static_cast<uint8_t*>(kov_pool_alloc(dyn, interp->size));
      if (interp->contents == nullptr) return false;
      std::memcpy(interp->contents, b.interpreter, interp->size);
    }
  }
  // Local symbols are laid out before the symbol walks, so their GOT words come ahead of those of
  // global symbols.
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    if (is_riscv_input(f)) size_local_entries(&e, info, f);

  size_walk walk{info, false};
  // The order matters: the first walk skips defined indirect functions, the second takes them, and
  // the table walk takes the local ones. Each is skipped once an earlier one has failed.
  kov_link_walk_symbols(&e.base, riscv_reserve_symbol_space, &walk);
  if (!walk.failed) kov_link_walk_symbols(&e.base, riscv_reserve_ifunc_space, &walk);
  if (!walk.failed) open_hash_traverse(t->local_entries, allocate_local_ifunc_dynrelocs, &walk);
  if (walk.failed) return false;

  // The index of the last record. finish_got_entry fills GOT relocations of indirect functions
  // from this end downwards, while finish_plt_entry fills its records from the front. Three
  // records of 24 bytes in ELF64 give 72 / 24 - 1 = 2.
  if (e.ifunc_plt_reloc_section != nullptr)
    t->last_iplt_index = static_cast<int64_t>(e.ifunc_plt_reloc_section->size / b.rela_size) - 1;
  drop_unused_got_plt(b, e);
  if (!allocate_dynamic_contents(t, dyn)) return false;
  if (!e.dynamic_sections_made) return true;
  return elf_link_add_standard_dynamic_tags(output, info, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Finishing: PLT entries, GOT words and copy relocations of each symbol, then the PLT header, .got and .dynamic

namespace {

// t0-t3 of the PLT code are x5, x6, x7 and x28.
constexpr uint32_t NOP = 0x00000013;

// The high and low parts of a PC-relative offset for an AUIPC and the I-type instruction after it.
struct hi_lo {
  uint32_t hi;
  uint32_t lo_field;  // the low part placed in bits 31:20
};
hi_lo split_offset(uint64_t off) {
  // The low part is a signed 12-bit number, so 0x800 is added to round the high part. For an
  // offset of 0x12fff the high part is 0x13000 and the low part -1, stored as 0xfff00000.
  uint64_t hi = (off + 0x800) & ~uint64_t{0xfff};
  return {static_cast<uint32_t>(hi), static_cast<uint32_t>((off - hi) << 20)};
}

void put_insn(uint8_t* at, uint32_t insn) {
  // Instructions are stored with the low byte first whatever the output's byte order. Data words
  // go through put_word, which uses the order of the target.
  for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(insn >> (8 * i));
}

void put_word(kov_file* output, uint8_t* at, uint64_t value) {
  if (is_riscv64(output)) output->target->store_data_64(value, at);
  else output->target->store_data_32(value, at);
}

// The address of a defined symbol; an undefined one has none (its entry's union holds its file, not a section).
uint64_t entry_address(const elf_link_entry* h) {
  if (!elf_entry_is_defined(h)) return 0;
  kov_section* s = h->base.u.defined.section;
  return h->base.u.defined.value + (s != nullptr && !kov_is_absolute_section(s) ? output_address(s) : 0);
}

// An RVE machine has the registers x0 to x15, while the PLT code here uses t3, which is x28.
bool rve_output(const kov_file* output) { return (elf_data(output)->header.e_flags & EF_RISCV_RVE) != 0; }

bool refuse_rve_plt(kov_file* output) {
  kov_report_error("%pB: warning: RVE PLT generation not supported", output);
  return false;
}

void note_local_ifunc(kov_link_info* info, const elf_link_entry* h) {
  kov_section* s = h->base.u.defined.section;
  if (info->callbacks != nullptr && info->callbacks->report_map_info != nullptr)
    info->callbacks->report_map_info("Local IFUNC function `%s' in %pB\n", elf_entry_name(h),
                                     s != nullptr ? s->owner : nullptr);
}

bool put_rela_at(kov_file* output, kov_section* s, uint64_t slot, const elf_reloc_record& r) {
  const uint64_t size = params_of(output).rela_size;
  // The record is placed by its number and not appended, which keeps PLT relocation n with PLT
  // entry n. A number past the reserved size is refused before anything is written.
  if (s == nullptr || s->contents == nullptr || slot >= s->size / size) {
    assertion(__LINE__);
    return false;
  }
  elf_size(output)->encode_rela(output, &r, s->contents + slot * size);
  return true;
}

uint8_t* word_slot(kov_section* s, uint64_t offset, uint64_t word) {
  // The width is compared with what remains behind the offset, since offset + word could wrap for
  // a very large offset.
  if (s == nullptr || s->contents == nullptr || offset > s->size || word > s->size - offset) {
    assertion(__LINE__);
    return nullptr;
  }
  return s->contents + offset;
}

bool finish_plt_entry(kov_file* output, kov_link_info* info, riscv_link_table* t, elf_link_entry* h,
                      elf_symbol_record* sym) {
  const build_params& b = params_of(output);
  elf_link_table& e = t->elf;
  // Without a .plt section the indirect functions have a table of their own. It has no header, and
  // its GOT part has no reserved words, which the two forms of the index and slot below allow for.
  const bool in_plt = e.plt_section != nullptr;
  kov_section* plt = in_plt ? e.plt_section : e.ifunc_plt_section;
  kov_section* gotplt = in_plt ? e.got_plt_section : e.ifunc_got_plt_section;
  kov_section* relplt = in_plt ? e.plt_reloc_section : e.ifunc_plt_reloc_section;
  // Such a function can be finished without a dynamic symbol, because its relocation names an
  // address and not a symbol.
  const bool local_ifunc = is_defined_ifunc(h) && (h->forced_local || elf_output_is_executable(info));
  if (h->dynamic_index == -1 && !local_ifunc) return false;
  if (plt == nullptr || gotplt == nullptr || relplt == nullptr) return false;
  if (rve_output(output)) return refuse_rve_plt(output);
  const uint64_t offset = static_cast<uint64_t>(h->plt);
  // Offset 64 in .plt is entry (64 - 32) / 16 = 2, and its ELF64 word lies at (2 + 2) * 8 = 32 in
  // .got.plt. In the table without a header, offset 32 is entry 2 and its word lies at 16.
  const uint64_t index = in_plt ? (offset - PLT_HEADER_SIZE) / PLT_ENTRY_SIZE : offset / PLT_ENTRY_SIZE;
  const uint64_t slot = in_plt ? (2 + index) * b.word : index * b.word;
  uint8_t* entry = word_slot(plt, offset, PLT_ENTRY_SIZE);
  uint8_t* word = word_slot(gotplt, slot, b.word);
  if (entry == nullptr || word == nullptr) return false;
  const uint64_t at = output_address(plt) + offset;
  const uint64_t got_word = output_address(gotplt) + slot;
  // The distance is taken from the entry's first instruction, since an AUIPC adds its immediate to
  // its own address.
  const hi_lo parts = split_offset(got_word - at);
  put_insn(entry, parts.hi | 0xe17);                                         // auipc t3, hi
  put_insn(entry + 4, parts.lo_field | (b.rv64 ? 0xe3e03u : 0xe2e03u));      // ld/lw t3, lo(t3)
  // The JALR leaves entry + 12 in t1, the address of the NOP. The header code recovers the entry's
  // index from it, so the JALR has to stay the third instruction.
  put_insn(entry + 8, 0x000e0367);                                           // jalr t1, t3
  put_insn(entry + 12, NOP);
  // Until the lazy resolver binds the symbol, its word leads to the PLT header.
  put_word(output, word, output_address(plt));

  const bool irelative = h->dynamic_index == -1 ||
                         (is_defined_ifunc(h) &&
                          (elf_output_is_executable(info) || elf_entry_visibility(h) != elf::STV_DEFAULT));
  // Only an IRELATIVE relocation names the function's address: the symbol of a JUMP_SLOT may be undefined.
  elf_reloc_record r{got_word, make_info(b, static_cast<uint64_t>(h->dynamic_index), R_JUMP_SLOT), 0};
  // The relocation carries the address of the resolver as its addend. The loader calls it and
  // stores the address it returns.
  if (irelative) {
    note_local_ifunc(info, h);
    r = {got_word, make_info(b, 0, R_IRELATIVE), static_cast<int64_t>(entry_address(h))};
  }
  if (!put_rela_at(output, relplt, index, r)) return false;
  // A function the output does not define stays undefined in the symbol table even though it has a
  // PLT entry. The value is kept for a strong reference, so the entry can serve as the function's
  // address, and cleared otherwise, so that a weak function no library defines compares equal to
  // null.
  if (!h->defined_by_object && sym != nullptr) {
    sym->st_shndx = elf::SHN_UNDEF;
    if (!h->strong_object_reference) sym->st_value = 0;
  }
  return true;
}

// The GOT word of a symbol the loader fills, with its relocation.
bool finish_got_entry(kov_file* output, kov_link_info* info, riscv_link_table* t, elf_link_entry* h, bool* done) {
  const build_params& b = params_of(output);
  elf_link_table& e = t->elf;
  if (e.got_section == nullptr || e.got_reloc_section == nullptr) {
    assertion(__LINE__);
    return false;
  }
  // Bit 0 says that the word has been written already and is not part of the offset.
  const uint64_t offset = static_cast<uint64_t>(h->got) & ~uint64_t{1};
  const uint64_t address = output_address(e.got_section) + offset;
  uint8_t* word = word_slot(e.got_section, offset, b.word);
  if (word == nullptr) return false;
  const bool pic = elf_output_is_pic(info);
  auto dynamic_word = [&] {
    // A word the loader fills through a symbol must not have been written by got_reference, so the
    // bit is expected to be clear and the symbol to have a dynamic index.
    if ((h->got & 1) != 0 || h->dynamic_index == -1) assertion(__LINE__);
    return elf_reloc_record{address, make_info(b, static_cast<uint64_t>(std::max(h->dynamic_index, 0)), b.word_reloc), 0};
  };
  elf_reloc_record r{};
  kov_section* into = e.got_reloc_section;
  // Without a PLT entry the function is reached through its GOT word alone, and the relocation for
  // that word gets the resolved address.
  if (is_defined_ifunc(h) && h->plt == -1) {
    if (references_local(h, info)) {
      r = {address, make_info(b, 0, R_IRELATIVE), static_cast<int64_t>(entry_address(h))};
      note_local_ifunc(info, h);
    } else {
      r = dynamic_word();
    }
    put_word(output, word, 0);
    if (e.plt_section == nullptr) {
      if (t->last_iplt_index < 0) {
        assertion(__LINE__);
        return false;
      }
      // Takes the next record from the back of the section; sizing set the starting index.
      return put_rela_at(output, e.ifunc_plt_reloc_section, static_cast<uint64_t>(t->last_iplt_index--), r);
    }
  } else if (is_defined_ifunc(h)) {
    if (!pic) {
      // Pointers to the function compare equal to its PLT entry's address.
      if (!h->pointer_equality) kov_internal_abort(SOURCE, __LINE__, "riscv_elf_finish_dynamic_symbol");
      kov_section* plt = e.plt_section != nullptr ? e.plt_section : e.ifunc_plt_section;
      put_word(output, word, output_address(plt) + static_cast<uint64_t>(h->plt));
      *done = true;
      // The word holds an address known to the link, so it needs no relocation, and the caller is
      // told to go no further with this symbol.
      return true;
    }
    r = dynamic_word();
    put_word(output, word, 0);
  } else if (pic && references_local(h, info)) {
    // got_reference has stored the address and set the bit before this. Here the address moves
    // into the addend of a RELATIVE relocation and the word goes back to zero.
    if ((h->got & 1) == 0) assertion(__LINE__);
    r = {address, make_info(b, 0, R_RELATIVE), static_cast<int64_t>(entry_address(h))};
    put_word(output, word, 0);
  } else {
    r = dynamic_word();
    put_word(output, word, 0);
  }
  return elf_store_next_rela(output, into, &r);
}

bool finish_copy_reloc(kov_file* output, riscv_link_table* t, elf_link_entry* h) {
  const build_params& b = params_of(output);
  if (h->dynamic_index == -1) assertion(__LINE__);
  // The section the symbol was moved into tells which relocation section
  // riscv_settle_dynamic_symbol enlarged. Copies in .tdata.dyn are counted with those of .dynbss.
  kov_section* relocs = h->base.u.defined.section == t->elf.dynrelro_section ? t->elf.dynrelro_reloc_section
                                                                            : t->elf.dynbss_reloc_section;
  if (relocs == nullptr) {
    assertion(__LINE__);
    return false;
  }
  // The symbol's address is by now that of its copy in the executable, which is where the loader
  // has to write.
  elf_reloc_record r{entry_address(h), make_info(b, static_cast<uint64_t>(std::max(h->dynamic_index, 0)), R_COPY), 0};
  return elf_store_next_rela(output, relocs, &r);
}

}  // namespace

bool riscv_elf_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* h,
                                     elf_symbol_record* sym) {
  riscv_link_table* t = riscv_table(info, __LINE__);
  if (t == nullptr) return false;
  if (h->plt != -1 && !finish_plt_entry(output, info, t, h, sym)) return false;
  const riscv_got_kind kind = riscv_entry(h)->got_kind;
  // Thread-local words are complete after tls_got_reference, and a weak symbol that resolves to
  // zero needs no loader. For both kinds the relocation step has written the word.
  if (h->got != -1 && (kind & (RISCV_GOT_TLS_GD | RISCV_GOT_TLS_IE)) == 0 && !needs_no_dynamic_reloc(info, h)) {
    bool done = false;
    if (!finish_got_entry(output, info, t, h, &done)) return false;
    if (done) return true;
  }
  if (h->needs_copy_reloc && !finish_copy_reloc(output, t, h)) return false;
  if (sym != nullptr && (h == t->elf.dynamic_symbol || h == t->elf.got_symbol || h == t->elf.plt_symbol))
    sym->st_shndx = elf::SHN_ABS;
  return true;
}

namespace {

int riscv_finish_local_ifunc(void** slot, void* data) {
  auto* info = static_cast<kov_link_info*>(data);
  auto* h = &static_cast<riscv_link_entry*>(*slot)->elf;
  // A local function has no record in the symbol table to adjust, so null is passed for it; the
  // steps behind test for that.
  return riscv_elf_finish_dynamic_symbol(info->output_file, info, h, nullptr) ? 1 : 0;
}

void rewrite_dynamic_entries(kov_file* output, const elf_link_table& e, kov_section* dynamic) {
  const elf_size_ops* ops = elf_size(output);
  // The condition lets whole records through and ignores a shorter tail. Tags other than the three
  // handled here keep what they hold.
  for (uint64_t at = 0; dynamic->contents != nullptr && at + ops->dyn_size <= dynamic->size; at += ops->dyn_size) {
    elf_dyn_record d{};
    ops->decode_dyn(output, dynamic->contents + at, &d);
    switch (d.d_tag) {
      case elf::DT_PLTGOT: d.d_val = output_address(e.got_plt_section); break;
      case elf::DT_JMPREL: d.d_val = output_address(e.plt_reloc_section); break;
      case elf::DT_PLTRELSZ: d.d_val = e.plt_reloc_section != nullptr ? e.plt_reloc_section->size : 0; break;
      default: continue;
    }
    ops->encode_dyn(output, &d, dynamic->contents + at);
  }
}

// The lazy-binding stub: computes the PLT entry's index from t1 and jumps to the resolver with the link map.
void write_plt_header(kov_file* output, const elf_link_table& e) {
  const build_params& b = params_of(output);
  kov_section* plt = e.plt_section;
  // The offset runs from the start of the PLT, where the AUIPC stands. The same low part serves
  // twice: to load the resolver's address from the first .got.plt word, and to form the address of
  // that word in t0.
  const hi_lo parts = split_offset(output_address(e.got_plt_section) - output_address(plt));
  // On entry t1 is the PLT entry's address plus 12, and t3 is the start of the PLT, taken from the
  // unbound word. For entry 2, t1 - t3 is 32 + 32 + 12 = 76; less 44 it is 32. Shifted right by 1
  // that gives 16, the offset of the third 8-byte word, and shifted by 2 it gives 8 for 4-byte
  // words.
  const uint32_t words[8] = {
      parts.hi | 0x397,                                    // auipc t2, hi
      0x41c30333,                                          // sub t1, t1, t3
      parts.lo_field | (b.rv64 ? 0x3be03u : 0x3ae03u),     // ld/lw t3, lo(t2)
      0xfd430313,                                          // addi t1, t1, -44
      parts.lo_field | 0x38293,                            // addi t0, t2, lo
      b.rv64 ? 0x00135313u : 0x00235313u,                  // srli t1, t1, 1 / 2
      b.rv64 ? 0x0082b283u : 0x0042a283u,                  // ld t0, 8(t0) / lw t0, 4(t0)
      0x000e0067,                                          // jr t3
  };
  if (word_slot(plt, 0, PLT_HEADER_SIZE) == nullptr) return;
  for (int i = 0; i < 8; i++) put_insn(plt->contents + 4 * i, words[i]);
}

}  // namespace

bool riscv_write_dynamic_sections(kov_file* output, kov_link_info* info) {
  riscv_link_table* t = riscv_table(info, __LINE__);
  if (t == nullptr) return false;
  const build_params& b = params_of(output);
  elf_link_table& e = t->elf;
  kov_section* dynamic = elf_dynamic_object_section(info, ".dynamic");
  if (e.dynamic_sections_made) {
    if (e.plt_section == nullptr || dynamic == nullptr) {
      assertion(__LINE__);
      return false;
    }
    rewrite_dynamic_entries(output, e, dynamic);
    if (e.plt_section->size != 0) {
      // An RVE output with PLT entries is refused, while one without them passes.
      if (rve_output(output)) return refuse_rve_plt(output);
      write_plt_header(output, e);
      if (e.plt_section->output_section != nullptr)
        elf_section_data(e.plt_section->output_section)->header.sh_entsize = PLT_ENTRY_SIZE;
    }
  }
  if (e.got_plt_section != nullptr) {
    if (kov_is_absolute_section(e.got_plt_section->output_section)) {
      kov_report_error("discarded output section: `%pA'", e.got_plt_section);
      return false;
    }
    if (e.got_plt_section->size != 0) {
      if (uint8_t* words = word_slot(e.got_plt_section, 0, 2 * b.word)) {
        put_word(output, words, ~uint64_t{0});
        put_word(output, words + b.word, 0);
      }
    }
    if (e.got_plt_section->output_section != nullptr)
      elf_section_data(e.got_plt_section->output_section)->header.sh_entsize = b.word;
  }
  if (e.got_section != nullptr && e.got_section->size != 0) {
    // Without a .dynamic section the address comes out as zero, and so does the word.
    if (uint8_t* word = word_slot(e.got_section, 0, b.word)) put_word(output, word, output_address(dynamic));
    if (e.got_section->output_section != nullptr)
      elf_section_data(e.got_section->output_section)->header.sh_entsize = b.word;
  }
  // Local indirect functions live in their own table, so they are finished by a walk over it.
  open_hash_traverse(t->local_entries, riscv_finish_local_ifunc, info);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Relocating section contents

namespace {

// Instructions are little-endian whatever the file's byte order.
uint64_t load_le(const uint8_t* p, unsigned bytes) {
  uint64_t v = 0;
  for (unsigned i = 0; i < bytes; i++) v |= uint64_t{p[i]} << (8 * i);
  return v;
}
void store_le(uint8_t* p, unsigned bytes, uint64_t v) {
  for (unsigned i = 0; i < bytes; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Flipping the sign bit and subtracting it spreads it upwards. For 0xfff in 12 bits m is 0x800,
// and (0xfff ^ 0x800) - 0x800 is -1.
int64_t sign_extend(uint64_t v, unsigned bits) {
  const uint64_t m = uint64_t{1} << (bits - 1);
  v &= bits == 64 ? ~uint64_t{0} : (m << 1) - 1;
  return static_cast<int64_t>((v ^ m) - m);
}
// A value fits when extending its low bits gives it back: 0x7ff and -1 fit in 12 bits, 0x800 does
// not.
bool fits_signed(uint64_t v, unsigned bits) { return sign_extend(v, bits) == static_cast<int64_t>(v); }
bool fits_12(uint64_t v) { return fits_signed(v, 12); }
// Rounds because the low part that goes with it is signed: 0x12800 has the high part 0x13000 and
// the low part -0x800.
uint64_t high_part(uint64_t v) { return (v + 0x800) & ~uint64_t{0xfff}; }

// Addresses and their differences of an ELF32 output are 32-bit numbers, which wrap: 0xfffff000 is -0x1000, as
// 0 with an addend of -0x1000 is. The range checks see them sign-extended from bit 31.
uint64_t in_word(const build_params& b, uint64_t v) {
  return b.rv64 ? v : static_cast<uint64_t>(sign_extend(v, 32));
}

// The bytes a relocation may touch lie within its section; offsets count in the bytes as read, which an edited
// section keeps whatever its edited size.
bool field_fits(const kov_section* section, uint64_t offset, uint64_t width) {
  const uint64_t limit = kov_reloc_section_limit(section->owner, section);
  // The width is compared with the bytes left behind the offset. The sum of the two might wrap and
  // pass.
  return offset <= limit && width <= limit - offset;
}

constexpr uint32_t RS1_MASK = 0xfff07fff;
constexpr unsigned X0 = 0, GP = 3, TP = 4;
constexpr uint64_t DTP_OFFSET = 0x800;

// The base register of a load, store, JALR or ADDI is in bits 19 to 15; the mask clears them
// before the new number goes in.
uint32_t with_rs1(uint32_t insn, unsigned reg) { return (insn & RS1_MASK) | (reg << 15); }

// Immediate layouts of the unprivileged ISA.
uint64_t b_type(uint64_t v) {
  // The immediate is scattered over the instruction, and bit 0 has no place in it, which is why
  // callers refuse odd distances. A distance of 8 gives ((8 >> 1) & 0xf) << 8 = 0x400.
  return ((v >> 12) & 1) << 31 | ((v >> 5) & 0x3f) << 25 | ((v >> 1) & 0xf) << 8 | ((v >> 11) & 1) << 7;
}
uint64_t j_type(uint64_t v) {
  return ((v >> 20) & 1) << 31 | ((v >> 1) & 0x3ff) << 21 | ((v >> 11) & 1) << 20 | ((v >> 12) & 0xff) << 12;
}
uint64_t s_type(uint64_t v) { return (v & 0x1f) << 7 | ((v >> 5) & 0x7f) << 25; }
uint64_t cb_type(uint64_t v) {
  return ((v >> 8) & 1) << 12 | ((v >> 3) & 3) << 10 | ((v >> 6) & 3) << 5 | ((v >> 1) & 3) << 3 | ((v >> 5) & 1) << 2;
}
uint64_t cj_type(uint64_t v) {
  return ((v >> 11) & 1) << 12 | ((v >> 4) & 1) << 11 | ((v >> 8) & 3) << 9 | ((v >> 10) & 1) << 8 |
         ((v >> 6) & 1) << 7 | ((v >> 7) & 1) << 6 | ((v >> 1) & 7) << 3 | ((v >> 5) & 1) << 2;
}
// The CI immediate of C.LUI: bit 17 at 12, bits 16:12 at 6:2.
uint64_t c_lui_imm(uint64_t hi) { return ((hi >> 17) & 1) << 12 | ((hi >> 12) & 0x1f) << 2; }
bool valid_c_lui(uint64_t hi) {
  // Encodes the value and decodes it again; the two agree when it fits the 18-bit signed range.
  // 0x1f000 comes back unchanged, while 0x20000 comes back as -0x20000 and is refused. An
  // immediate of zero is not a valid C.LUI.
  const uint64_t imm = c_lui_imm(hi);
  if (imm == 0) return false;
  uint64_t decoded = ((imm >> 12) & 1) << 17 | ((imm >> 2) & 0x1f) << 12;
  return static_cast<uint64_t>(sign_extend(decoded, 18)) == hi;
}

// An instruction field covers only some bits of its bytes; a data field all of them.
bool is_instruction_field(const kov_howto* howto) {
  // Fields of up to 8 bits count as data even if the mask leaves some bits out, as byte order
  // makes no difference there. For wider ones the answer decides between the order of instructions
  // and that of the file's data.
  if (howto->bit_size <= 8 || howto->destination_mask == 0) return false;
  // Shifting by 64 is undefined in C++, so the full-width mask is written out.
  const uint64_t all = howto->bit_size >= 64 ? ~uint64_t{0} : (uint64_t{1} << howto->bit_size) - 1;
  return (howto->destination_mask & all) != all;
}

}  // namespace

kov_reloc_status riscv_perform_relocation(const kov_howto* howto, const elf_reloc_record* reloc, uint64_t value,
                                          kov_section* input_section, kov_file* input, uint8_t* contents) {
  const build_params& b = params_of(input);
  const uint32_t type = type_of(b, reloc->r_info);
  if (type == R_DELETE) return RELOC_STATUS_OK;
  const unsigned bytes = kov_get_reloc_size(howto);
  // The offset comes from the input, so the range is tested before the field's address is formed
  // and before any case touches the bytes.
  if (!field_fits(input_section, reloc->r_offset, bytes)) return RELOC_STATUS_OUT_OF_RANGE;
  uint8_t* field = contents + reloc->r_offset;
  // The caller passes the symbol's value without place or addend, and both are worked in here. A
  // caller that has added one of them already would count it twice.
  if (howto->pc_relative) value -= output_address(input_section) + reloc->r_offset;
  value = in_word(b, value + static_cast<uint64_t>(reloc->r_addend));
  switch (type) {
    case R_32:
    case R_64:
    case R_TLS_DTPREL32:
    case R_TLS_DTPREL64:
    case R_ADD8:
    case R_ADD16:
    case R_ADD32:
    case R_ADD64:
    case R_SUB6:
    case R_SUB8:
    case R_SUB16:
    case R_SUB32:
    case R_SUB64:
    case R_SET6:
    case R_SET8:
    case R_SET16:
    case R_SET32:
    case R_32_PCREL: break;
    case R_HI20:
    case R_PCREL_HI20:
    case R_GOT_HI20:
    case R_TLS_GOT_HI20:
    case R_TLS_GD_HI20:
    case R_TPREL_HI20:
    case R_CALL:
    case R_CALL_PLT: {
      const uint64_t hi = high_part(value);
      // On a 64-bit machine a LUI or AUIPC reaches 2 GiB either way. On a 32-bit one addresses
      // wrap, so any distance can be formed and no test is needed.
      if (b.rv64 && !fits_signed(hi, 32)) return RELOC_STATUS_OVERFLOW;
      // The call types cover two instructions read as one 8-byte value: the AUIPC takes bits 31 to
      // 12 and the JALR's immediate is in bits 63 to 52. For 0x12345678 the high part is
      // 0x12345000, and 0x678 goes to the top.
      value = type == R_CALL || type == R_CALL_PLT ? (hi & 0xffffffff) | value << 52 : hi;
      break;
    }
    case R_PCREL_LO12_I:
    case R_LO12_I:
    case R_TPREL_LO12_I:
    case R_GPREL_I:
    // There is no overflow test for low parts, because another instruction carries the rest. For
    // the GPREL and TPREL forms, which have no such partner, relocate_one has tested the range
    // before.
    case R_TPREL_I: value <<= 20; break;
    case R_PCREL_LO12_S:
    case R_LO12_S:
    case R_TPREL_LO12_S:
    case R_GPREL_S:
    case R_TPREL_S: value = s_type(value); break;
    case R_BRANCH:
      // The distance has to be even and within 4 KiB either way. The jumps and compressed forms
      // below follow the same pattern with their own widths.
      if ((value & 1) != 0 || !fits_signed(value, 13)) return RELOC_STATUS_OVERFLOW;
      value = b_type(value);
      break;
    case R_JAL:
      if ((value & 1) != 0 || !fits_signed(value, 21)) return RELOC_STATUS_OVERFLOW;
      value = j_type(value);
      break;
    case R_RVC_BRANCH:
      if ((value & 1) != 0 || !fits_signed(value, 9)) return RELOC_STATUS_OVERFLOW;
      value = cb_type(value);
      break;
    case R_RVC_JUMP:
      if ((value & 1) != 0 || !fits_signed(value, 12)) return RELOC_STATUS_OVERFLOW;
      value = cj_type(value);
      break;
    case R_RVC_LUI: {
      const uint64_t hi = high_part(value);
      if (hi == 0) {
        // A zero high part has no C.LUI form: C.LI rd, 0 loads it.
        store_le(field, 2, (load_le(field, 2) & ~uint64_t{0x6001}) | 0x4001);
        // With the value at zero, the masked store below clears the immediate bits of the new
        // instruction.
        value = 0;
      } else if (valid_c_lui(hi)) {
        value = c_lui_imm(hi);
      } else {
        return RELOC_STATUS_OVERFLOW;
      }
      break;
    }
    default: return RELOC_STATUS_NOT_SUPPORTED;
  }
  const uint64_t mask = howto->destination_mask;
  if (is_instruction_field(howto)) {
    const unsigned width = howto->bit_size / 8;
    if (width != 2 && width != 4 && width != 8) kov_internal_abort(SOURCE, __LINE__, "perform_relocation");
    // Bits outside the mask, such as the opcode and registers, are kept from the instruction in
    // place.
    store_le(field, width, (load_le(field, width) & ~mask) | (value & mask));
    return RELOC_STATUS_OK;
  }
  const unsigned width = howto->bit_size / 8;
  if (width != 1 && width != 2 && width != 4 && width != 8) kov_internal_abort(SOURCE, __LINE__, "perform_relocation");
  uint64_t old = elf_load_data_word(input, field, width);
  elf_store_data_word(input, field, width, (old & ~mask) | (value & mask));
  return RELOC_STATUS_OK;
}

uint64_t riscv_gp_value(kov_link_info* info) {
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, "__global_pointer$", false, false, true);
  // Zero stands for no global pointer, which widen_for_gp_section tests for.
  if (e == nullptr || e->state != LINK_SYM_DEFINED) return 0;
  return entry_address(elf_entry(e));
}

namespace {

// The value an AUIPC gave a %pcrel_lo: PC-relative, or absolute when the AUIPC became a LUI.
struct riscv_hi_part {
  // Kept whole and not split, so that resolve_lo_parts can test whether the addend of a %pcrel_lo
  // would change the high part.
  uint64_t value;
  uint32_t type;
  bool absolute;
};

struct riscv_lo_part {
  uint64_t address;  // the AUIPC's, which the %pcrel_lo's symbol names
  elf_reloc_record* reloc;
  const kov_howto* howto;
};

// What relocate_section knows of one relocation's symbol.
struct symbol_ref {
  uint64_t index = 0;
  elf_link_entry* h = nullptr;  // a global entry, or a local indirect function's
  const elf_symbol_record* local = nullptr;
  kov_section* section = nullptr;
  uint64_t value = 0;
  // Set when the symbol's section has no place in the output, and cleared by the steps that go
  // through a PLT entry, a GOT word or a dynamic relocation instead of the value.
  bool unresolved = false;
  const char* name = "";
};

struct relocation_pass {
  kov_file* output;
  kov_link_info* info;
  kov_file* input;
  kov_section* section;
  uint8_t* contents;
  elf_reloc_record* relocs;
  riscv_link_table* t;
  const build_params& b;
  // The key is the output address of the AUIPC, which is the address a %pcrel_lo names through its
  // symbol.
  std::unordered_map<uint64_t, riscv_hi_part> hi_parts;
  // Held back to the end of the section, because a %pcrel_lo may come before its AUIPC in the
  // relocation list.
  std::vector<riscv_lo_part> lo_parts;
};

bool is_debugging(const kov_section* s) { return (s->flags & KOV_SEC_DEBUGGING) != 0; }

uint64_t tls_base(const riscv_link_table* t) {
  return t->elf.tls_section != nullptr ? t->elf.tls_section->vma : 0;
}

// A link may let a reference stand for the loader to resolve; one of hidden or protected visibility must be
// resolved here whatever the setting.
void report_undefined(kov_link_info* info, elf_link_entry* h, const char* name, kov_file* input, kov_section* section,
                      uint64_t offset) {
  const bool let_stand = info->unresolved_syms_in_objects == KOV_UNRESOLVED_IGNORE;
  const bool default_visibility = elf_entry_visibility(h) == elf::STV_DEFAULT;
  if (let_stand && default_visibility) return;
  // For a symbol of default visibility, warn_unresolved_syms turns the report into a warning.
  // Other visibilities give an error under either setting.
  const bool error = (!let_stand && !info->warn_unresolved_syms) || !default_visibility;
  info->callbacks->on_undefined_symbol(info, name, input, section, offset, error);
}

// Two %pcrel_hi at one address cannot both be right: the first stays.
bool riscv_note_hi_part(relocation_pass& p, uint64_t address, uint64_t value, uint32_t type, bool absolute) {
  if (!p.hi_parts.emplace(address, riscv_hi_part{absolute ? value : value - address, type, absolute}).second)
    assertion(__LINE__);
  return true;
}

// In a non-PIE ELF64 output an AUIPC cannot reach an absolute address more than 2 GiB away from code above 4 GiB;
// a LUI can.
bool riscv_zero_pcrel_hi_reloc(relocation_pass& p, elf_reloc_record& r, uint64_t pc, uint64_t address) {
  // A position-independent output cannot contain an absolute address, and on a 32-bit machine an
  // AUIPC reaches every address.
  if (!p.b.rv64 || elf_output_is_pic(p.info)) return false;
  // The rewrite is made when the PC-relative high part does not fit 32 signed bits and the
  // absolute one does. Code at 0x200000000 that refers to address 0x1000 is such a case.
  if (fits_signed(high_part(address - pc), 32) || !fits_signed(high_part(address), 32)) return false;
  if (!field_fits(p.section, r.r_offset, 4)) return false;
  r.r_info = make_info(p.b, symbol_of(p.b, r.r_info), R_HI20);
  uint8_t* insn = p.contents + r.r_offset;
  // The low seven bits change from the AUIPC opcode to that of LUI, and the destination register
  // stays. The relocation's type has changed with it, so callers must look up the howto again
  // before they apply it.
  store_le(insn, 4, (load_le(insn, 4) & ~uint64_t{0x7f}) | 0x37);
  return true;
}

bool resolve_symbol(relocation_pass& p, elf_reloc_record& r, elf_symbol_record* locals, kov_section** local_sections,
                    symbol_ref* out) {
  const uint64_t index = symbol_of(p.b, r.r_info);
  const uint64_t local_count = local_symbol_count(p.input);
  const uint64_t global_count = symbol_count(p.input) - local_count;
  out->index = index;
  if (index < local_count) {
    if (locals == nullptr) return false;
    const elf_symbol_record& sym = locals[index];
    out->local = &sym;
    out->section = local_sections != nullptr ? local_sections[index] : nullptr;
    out->name = elf_symbol_name_of(p.input, &elf_data(p.input)->symtab_header, &sym, out->section);
    if (out->name == nullptr || out->name[0] == '\0')
      out->name = out->section != nullptr && out->section->name != nullptr ? out->section->name : "";
    // The section and the relocation are handed over by address so that both can be adjusted for a
    // symbol in a merged section. The code behind must use them as they are after the call.
    if (out->section != nullptr && !kov_is_undefined_section(out->section))
      out->value = elf_local_symbol_reloc_value(p.output, &sym, &out->section, &r);
    else
      out->value = sym.st_shndx == elf::SHN_ABS ? sym.st_value : 0;
    if (!elf_output_is_relocatable(p.info) && elf::st_type(sym.st_info) == elf::STT_ZUL_IFUNC) {
      // Only relocations the scan saw have an entry (those of allocated sections); any other refers to the
      // resolver as the plain local symbol it is.
      if (riscv_link_entry* e = riscv_local_ifunc_entry(p.t, p.input, &r, false)) {
        // The entry took its value during the scan. Relaxation may have moved the function since,
        // so value and section are refreshed from the symbol before entry_address reads them.
        e->elf.base.u.defined.value = sym.st_value;
        e->elf.base.u.defined.section = out->section;
        out->h = &e->elf;
      }
    }
    return true;
  }
  elf_link_entry* h = elf_reloc_global_entry(p.info, p.input, p.section, index, local_count, local_count + global_count);
  if (h == nullptr) return false;
  out->h = h;
  out->name = elf_entry_name(h);
  if (elf_entry_is_defined(h)) {
    kov_section* s = h->base.u.defined.section;
    out->section = s;
    // An absolute symbol's value is the address itself; no section address is added.
    if (s != nullptr && kov_is_absolute_section(s)) out->value = h->base.u.defined.value;
    else if (s != nullptr && s->output_section != nullptr) out->value = h->base.u.defined.value + output_address(s);
    else out->unresolved = true;
  } else if (h->base.state == LINK_SYM_UNDEFINED && !elf_output_is_relocatable(p.info)) {
    report_undefined(p.info, h, out->name, p.input, p.section, r.r_offset);
    // After the report the symbol gets the start of the output section as its value, which keeps
    // the distance of a PC-relative reference small.
    out->value = p.section->output_section != nullptr ? p.section->output_section->vma : 0;
  }
  return true;
}

// The outcome of one relocation step: the status to report, with the message of a refusal.
struct step_result {
  kov_reloc_status status = RELOC_STATUS_OK;
  const char* message = nullptr;
  bool next = false;  // nothing to apply: go on with the next relocation
};

step_result apply(relocation_pass& p, const kov_howto* howto, const elf_reloc_record& r, uint64_t value) {
  return {riscv_perform_relocation(howto, &r, value, p.section, p.input, p.contents)};
}

step_result dangerous(const char* message) { return {RELOC_STATUS_DANGEROUS, message}; }
step_result next_relocation() {
  step_result s;
  s.next = true;
  return s;
}

uint8_t* got_word(relocation_pass& p, kov_section* got, uint64_t offset) {
  if (got == nullptr || got->contents == nullptr || !field_fits(got, offset, p.b.word)) return nullptr;
  return got->contents + offset;
}

bool append_dynamic_reloc(relocation_pass& p, kov_section* s, const elf_reloc_record& out) {
  if (s == nullptr) {
    assertion(__LINE__);
    return false;
  }
  return elf_store_next_rela(p.output, s, &out);
}

// A data word the loader must relocate gets a dynamic relocation in place of its value.
step_result word_relocation(relocation_pass& p, const kov_howto* howto, const elf_reloc_record& r, symbol_ref& sym) {
  // sym.h may also be the entry of a local indirect function. When local is set, the symbol is
  // treated as a local one here.
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  const bool pic = elf_output_is_pic(p.info);
  bool dynamic = false;
  // A section that is not loaded is never seen by the loader, so its words get their values
  // directly.
  if ((p.section->flags & KOV_SEC_ALLOC) != 0) {
    if (pic)
      dynamic = !(h != nullptr && needs_no_dynamic_reloc(p.info, h)) &&
                (!howto->pc_relative || !(h == nullptr || calls_local(h, p.info)));
    else
      dynamic = h != nullptr && h->dynamic_index != -1 && !h->non_got_reference &&
                ((h->defined_by_shared && !h->defined_by_object) || elf_entry_is_undefined(h));
  }
  if (!dynamic) return apply(p, howto, r, sym.value);
  const uint64_t offset = elf_output_offset_in_section(p.output, p.info, p.section, r.r_offset);
  // Both values say that the place has no offset in the output. The record counted for it is still
  // written, filled with zeros, which is relocation type 0. With -2 the value is applied to the
  // contents as well.
  const bool removed = offset == static_cast<uint64_t>(-1) || offset == static_cast<uint64_t>(-2);
  elf_reloc_record out{};
  if (!removed) {
    out.r_offset = offset + output_address(p.section);
    // A symbol the loader binds keeps its type and addend and is named by its dynamic index. An
    // address inside this output becomes a RELATIVE relocation with the whole address as addend,
    // to which the loader adds the load address.
    if (h != nullptr && h->dynamic_index != -1 &&
        !(pic && elf_symbolic_binding_applies(h, p.info) && h->defined_by_object)) {
      out.r_info = make_info(p.b, static_cast<uint64_t>(h->dynamic_index), type_of(p.b, r.r_info));
      out.r_addend = r.r_addend;
    } else {
      out.r_info = make_info(p.b, 0, R_RELATIVE);
      out.r_addend = static_cast<int64_t>(sym.value + static_cast<uint64_t>(r.r_addend));
    }
  }
  if (!append_dynamic_reloc(p, elf_section_data(p.section)->dynamic_reloc_section, out))
    return {RELOC_STATUS_NOT_SUPPORTED};
  sym.unresolved = false;
  if (offset == static_cast<uint64_t>(-2)) return apply(p, howto, r, sym.value);
  return next_relocation();
}

step_result got_reference(relocation_pass& p, const kov_howto* howto, elf_reloc_record& r, symbol_ref& sym,
                          uint64_t pc) {
  elf_link_table& e = p.t->elf;
  if (e.got_section == nullptr) return {RELOC_STATUS_NOT_SUPPORTED};
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  uint64_t offset;
  if (h != nullptr) {
    // A GOT word the scan did not reserve (a hostile input can ask for one) has no place to go.
    if (h->got < 0) return {RELOC_STATUS_NOT_SUPPORTED};
    offset = static_cast<uint64_t>(h->got);
    // The loader fills such a word, and finish_got_entry writes its relocation later. The output
    // no longer depends on the symbol's value, so it does not count as unresolved.
    if (will_have_dynamic_entry(&e, p.info, h) && (!elf_output_is_pic(p.info) || !references_local(h, p.info))) {
      sym.unresolved = false;
    } else if ((offset & 1) == 0) {
      uint8_t* word = got_word(p, e.got_section, offset);
      if (word == nullptr) return {RELOC_STATUS_NOT_SUPPORTED};
      put_word(p.output, word, sym.value);
      // Offsets are multiples of the word size, so bit 0 is free to say that the word has been
      // written. Later references skip the store, and finish_got_entry expects the bit for a
      // locally bound symbol of a position-independent output.
      h->got |= 1;
    }
  } else {
    int64_t* counters = local_got_counters(p.input);
    if (counters == nullptr || sym.index >= local_symbol_count(p.input) || counters[sym.index] < 0) {
      assertion(__LINE__);
      return {RELOC_STATUS_NOT_SUPPORTED};
    }
    offset = static_cast<uint64_t>(counters[sym.index]);
    if ((offset & 1) == 0) {
      uint8_t* word = got_word(p, e.got_section, offset);
      if (word == nullptr) return {RELOC_STATUS_NOT_SUPPORTED};
      if (elf_output_is_pic(p.info)) {
        // The load address is unknown, so the loader has to complete the word. The record is
        // written under the same bit as the word, once for each symbol however many references it
        // has.
        elf_reloc_record out{output_address(e.got_section) + offset, make_info(p.b, 0, R_RELATIVE),
                             static_cast<int64_t>(sym.value)};
        if (!append_dynamic_reloc(p, e.got_reloc_section, out)) return {RELOC_STATUS_NOT_SUPPORTED};
        put_word(p.output, word, 0);
      } else {
        put_word(p.output, word, sym.value);
      }
      counters[sym.index] |= 1;
    }
  }
  // The GOT word holds the symbol's address alone and is shared by its references, so an addend
  // would have nowhere to take effect.
  if (r.r_addend != 0) return dangerous("The addend isn't allowed for R_RISCV_GOT_HI20");
  const uint64_t value = output_address(e.got_section) + (offset & ~uint64_t{1});
  const bool absolute = riscv_zero_pcrel_hi_reloc(p, r, pc, value);
  // r now has the type R_HI20. With the old howto the value would still be made PC-relative.
  if (absolute) howto = riscv_howto_of_type(p.input, R_HI20);
  riscv_note_hi_part(p, pc, value, R_GOT_HI20, absolute);
  return apply(p, howto, r, value);
}

step_result tls_got_reference(relocation_pass& p, const kov_howto* howto, const elf_reloc_record& r,
                              symbol_ref& sym, uint64_t pc, uint32_t type) {
  elf_link_table& e = p.t->elf;
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  int64_t* slot;
  riscv_got_kind kind;
  if (h != nullptr) {
    slot = &h->got;
    kind = riscv_entry(h)->got_kind;
  } else {
    int64_t* counters = local_got_counters(p.input);
    riscv_got_kind* kinds = local_got_kinds(p.input);
    if (counters == nullptr || kinds == nullptr || sym.index >= local_symbol_count(p.input)) {
      assertion(__LINE__);
      return {RELOC_STATUS_NOT_SUPPORTED};
    }
    slot = &counters[sym.index];
    kind = kinds[sym.index];
  }
  // A negative slot means that sizing reserved no words for the symbol.
  if (*slot < 0 || e.got_section == nullptr) return {RELOC_STATUS_NOT_SUPPORTED};
  const uint64_t off = static_cast<uint64_t>(*slot) & ~uint64_t{1};
  const bool initialised = (*slot & 1) != 0;
  *slot |= 1;
  const bool gd = (kind & RISCV_GOT_TLS_GD) != 0, ie = (kind & RISCV_GOT_TLS_IE) != 0;
  if (!gd && !ie) {
    assertion(__LINE__);
    return {RELOC_STATUS_NOT_SUPPORTED};
  }
  // The initial-exec word lies behind the general-dynamic pair. In ELF64 a symbol at offset 16
  // with both kinds has its pair at 16 and 24 and the third word at 32.
  const uint64_t ie_off = gd && ie ? 2 * p.b.word : 0;
  const bool pic = elf_output_is_pic(p.info);
  const uint64_t tls = tls_base(p.t);
  const uint64_t got_address = output_address(e.got_section);
  if (!initialised) {
    if (e.got_reloc_section == nullptr) kov_internal_abort(SOURCE, __LINE__, "riscv_elf_relocate_section");
    // Index 0 stands for the module itself and is used for symbols bound inside the output.
    uint64_t indx = 0;
    if (h != nullptr && will_have_dynamic_entry(&e, p.info, h) && (!pic || !references_local(h, p.info)))
      indx = static_cast<uint64_t>(h->dynamic_index);
    // In a fixed-position output the module and offsets of its own symbols are known, so the words
    // are final. An undefined weak symbol without default visibility cannot be supplied by the
    // loader either.
    const bool relocations =
        (pic || indx != 0) && !(h != nullptr && undefined_weak(h) && elf_entry_visibility(h) != elf::STV_DEFAULT);
    auto word_at = [&](uint64_t at) { return got_word(p, e.got_section, at); };
    auto emit = [&](uint64_t at, uint32_t rtype, uint64_t addend) {
      return append_dynamic_reloc(p, e.got_reloc_section,
                                  {got_address + at, make_info(p.b, indx, rtype), static_cast<int64_t>(addend)});
    };
    // The first of the symbol's TLS relocations fills every word its kinds have: one bit marks them all.
    if (gd) {
      uint8_t *module = word_at(off), *offset_word = word_at(off + p.b.word);
      if (module == nullptr || offset_word == nullptr) return {RELOC_STATUS_NOT_SUPPORTED};
      if (relocations) {
        put_word(p.output, module, 0);
        if (!emit(off, p.b.dtpmod, 0)) return {RELOC_STATUS_NOT_SUPPORTED};
        if (indx == 0) {
          if (sym.unresolved) assertion(__LINE__);
          // The loader fills in the module number, but the offset inside the module is known. It
          // is stored less 0x800, the bias that RISC-V applies to offsets in a module's TLS block.
          put_word(p.output, offset_word, sym.value - tls - DTP_OFFSET);
        } else {
          put_word(p.output, offset_word, 0);
          if (!emit(off + p.b.word, p.b.dtprel, 0)) return {RELOC_STATUS_NOT_SUPPORTED};
        }
      } else {
        // An executable's own thread-local data lies in module 1.
        put_word(p.output, module, 1);
        put_word(p.output, offset_word, sym.value - tls - DTP_OFFSET);
      }
    }
    if (ie) {
      uint8_t* word = word_at(off + ie_off);
      if (word == nullptr) return {RELOC_STATUS_NOT_SUPPORTED};
      if (relocations) {
        put_word(p.output, word, 0);
        // For a symbol of this output the addend carries its offset in the TLS segment. For
        // another one the loader takes the offset from the symbol, and the addend is zero.
        if (!emit(off + ie_off, p.b.tprel, indx == 0 ? sym.value - tls : 0)) return {RELOC_STATUS_NOT_SUPPORTED};
      } else {
        put_word(p.output, word, sym.value - tls);
      }
    }
  }
  // Both kinds share one slot, so the type of the reference picks the word: the pair for
  // general-dynamic, the word behind it for initial-exec.
  const uint64_t value = got_address + off + (type == R_TLS_GOT_HI20 ? ie_off : 0);
  riscv_note_hi_part(p, pc, value, type, false);
  sym.unresolved = false;
  return apply(p, howto, r, value);
}

uint64_t plt_entry_address(const riscv_link_table* t, const elf_link_entry* h) {
  // Chooses between the two PLT sections by the same test as finish_plt_entry, so the address and
  // the code written there agree.
  const kov_section* plt = t->elf.plt_section != nullptr ? t->elf.plt_section : t->elf.ifunc_plt_section;
  return output_address(plt) + static_cast<uint64_t>(h->plt);
}

step_result ifunc_unsupported(relocation_pass& p, const kov_howto* howto, const symbol_ref& sym) {
  kov_report_error("%pB: relocation %s against STT_ZUL_IFUNC symbol `%s' isn't supported", p.input, howto->name,
                   sym.name);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return {RELOC_STATUS_NOT_SUPPORTED, nullptr, false};
}

// A reference to an indirect function goes to its PLT entry, or to a GOT word the loader fills with the resolved
// address. Answers whether the relocation was handled here; *failed when the link must stop.
bool indirect_function(relocation_pass& p, const kov_howto* howto, elf_reloc_record& r, symbol_ref& sym, uint64_t pc,
                       step_result* result, bool* failed) {
  elf_link_entry* h = sym.h;
  elf_link_table& e = p.t->elf;
  const uint32_t type = type_of(p.b, r.r_info);
  const bool allowed_without_plt = type == R_GOT_HI20 || type == R_HI20 || type == R_LO12_I || type == R_LO12_S ||
                                   type == R_32 || type == R_64;
  // The other types need the address of a PLT entry and cannot be served when sizing gave the
  // function none.
  if (h->plt == -1 && !allowed_without_plt) {
    ifunc_unsupported(p, howto, sym);
    *failed = true;
    return true;
  }
  const uint64_t plt_address = h->plt != -1 ? plt_entry_address(p.t, h) : sym.value;
  switch (type) {
    case R_32:
    case R_64: {
      // An addend would have to be added to the address the resolver returns, but an IRELATIVE
      // relocation uses its addend field for the resolver's own address.
      if (r.r_addend != 0) {
        kov_report_error("%pB: relocation %s against STT_ZUL_IFUNC symbol `%s' has non-zero addend: %lld", p.input,
                         howto->name, sym.name, static_cast<long long>(r.r_addend));
        kov_set_error(KOV_ERR_BAD_VALUE);
        *failed = true;
        return true;
      }
      const bool pic = elf_output_is_pic(p.info);
      // The address of the PLT entry will do unless there is none, or unless the output is
      // position-independent and the loader has to supply the word.
      if (!((pic && h->non_got_reference) || h->plt == -1)) {
        *result = apply(p, howto, r, plt_address);
        return true;
      }
      const uint64_t offset = elf_output_offset_in_section(p.output, p.info, p.section, r.r_offset);
      if (offset == static_cast<uint64_t>(-1) || offset == static_cast<uint64_t>(-2)) {
        ifunc_unsupported(p, howto, sym);
        *failed = true;
        return true;
      }
      elf_reloc_record out{offset + output_address(p.section), 0, 0};
      // A function settled inside this output gets an IRELATIVE relocation that runs its resolver.
      // Otherwise the relocation names the symbol, so that another module's definition can take
      // its place.
      if (h->dynamic_index == -1 || h->forced_local || elf_output_is_executable(p.info)) {
        out.r_info = make_info(p.b, 0, R_IRELATIVE);
        out.r_addend = static_cast<int64_t>(entry_address(h));
        note_local_ifunc(p.info, h);
      } else {
        out.r_info = make_info(p.b, static_cast<uint64_t>(h->dynamic_index), type);
      }
      kov_section* into = pic ? e.ifunc_reloc_section : e.plt_section != nullptr ? e.got_reloc_section
                                                                                : e.ifunc_plt_reloc_section;
      if (!append_dynamic_reloc(p, into, out)) *failed = true;
      else *result = next_relocation();
      return true;
    }
    case R_GOT_HI20: {
      if (e.got_section == nullptr) {
        ifunc_unsupported(p, howto, sym);
        *failed = true;
        return true;
      }
      uint64_t word_address;
      // A function with a GOT word of its own uses that. If it has just a PLT entry, the .got.plt
      // word of that entry serves, found by the same calculation as in finish_plt_entry.
      if (h->got >= 0) {
        word_address = output_address(e.got_section) + (static_cast<uint64_t>(h->got) & ~uint64_t{1});
      } else if (h->plt >= 0) {
        const bool in_plt = e.plt_section != nullptr;
        kov_section* gotplt = in_plt ? e.got_plt_section : e.ifunc_got_plt_section;
        const uint64_t plt = static_cast<uint64_t>(h->plt);
        const uint64_t slot = in_plt ? (2 + (plt - PLT_HEADER_SIZE) / PLT_ENTRY_SIZE) * p.b.word
                                     : plt / PLT_ENTRY_SIZE * p.b.word;
        word_address = output_address(gotplt) + slot;
        if (h->dynamic_index == -1 || h->forced_local || p.info->symbolic)
          if (uint8_t* word = got_word(p, gotplt, slot)) put_word(p.output, word, plt_address);
      } else {
        ifunc_unsupported(p, howto, sym);
        *failed = true;
        return true;
      }
      riscv_note_hi_part(p, pc, word_address, R_GOT_HI20, false);
      *result = apply(p, howto, r, word_address);
      return true;
    }
    case R_CALL:
    case R_CALL_PLT:
    case R_HI20:
    case R_LO12_I:
    case R_LO12_S: *result = apply(p, howto, r, plt_address); return true;
    case R_PCREL_HI20:
      // The note needs the addend worked in, while apply adds it by itself from the relocation.
      // Passing the sum to both would count it twice.
      riscv_note_hi_part(p, pc, plt_address + static_cast<uint64_t>(r.r_addend), R_PCREL_HI20, false);
      *result = apply(p, howto, r, plt_address);
      return true;
    default:
      ifunc_unsupported(p, howto, sym);
      *failed = true;
      return true;
  }
}

// The field of an ADD or SUB relocation before the link, read by its width.
bool old_field(relocation_pass& p, const kov_howto* howto, const elf_reloc_record& r, uint64_t* out) {
  const unsigned width = howto->bit_size / 8;
  // The field is read before riscv_perform_relocation makes its own range test, so it needs one
  // here.
  if (!field_fits(p.section, r.r_offset, width)) return false;
  if (width != 1 && width != 2 && width != 4 && width != 8) kov_internal_abort(SOURCE, __LINE__, "riscv_elf_relocate_section");
  *out = elf_load_data_word(p.input, p.contents + r.r_offset, width);
  return true;
}

// Rewrites the base register of the instruction at the relocation.
bool set_base_register(relocation_pass& p, const elf_reloc_record& r, unsigned reg) {
  if (!field_fits(p.section, r.r_offset, 4)) return false;
  uint8_t* insn = p.contents + r.r_offset;
  store_le(insn, 4, with_rs1(static_cast<uint32_t>(load_le(insn, 4)), reg));
  return true;
}

step_result relocate_one(relocation_pass& p, const kov_howto* howto, elf_reloc_record& r, symbol_ref& sym,
                         uint64_t pc) {
  const uint32_t type = type_of(p.b, r.r_info);
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  const bool pic = elf_output_is_pic(p.info);
  const uint64_t addend = static_cast<uint64_t>(r.r_addend);
  switch (type) {
    case R_NONE:
    case R_RELAX:
    case R_TPREL_ADD:
    case R_COPY:
    case R_JUMP_SLOT:
    case R_RELATIVE: return next_relocation();
    case R_HI20:
    case R_LO12_I:
    case R_LO12_S:
    case R_BRANCH:
    case R_RVC_BRANCH:
    case R_RVC_LUI:
    case R_SET6:
    case R_SET8:
    case R_SET16:
    case R_SET32:
    case R_32_PCREL: return apply(p, howto, r, sym.value);
    case R_32:
    case R_64: return word_relocation(p, howto, r, sym);
    case R_TLS_DTPREL32:
    case R_TLS_DTPREL64:
      // Offsets into the module's TLS block are stored less the 0x800 bias, as in the GOT words of
      // tls_got_reference.
      return apply(p, howto, r, p.t->elf.tls_section != nullptr ? sym.value - (tls_base(p.t) + DTP_OFFSET) : 0);
    case R_JAL:
    case R_RVC_JUMP:
      // In a fixed-position output reserve_plt_entry made the PLT entry the address of a library's
      // function, so sym.value leads there already.
      if (pic && h != nullptr && h->plt != -1) {
        sym.unresolved = false;
        return apply(p, howto, r, plt_entry_address(p.t, h));
      }
      return apply(p, howto, r, sym.value);
    case R_CALL:
    case R_CALL_PLT: {
      uint64_t value = sym.value;
      const bool through_plt = pic && h != nullptr && h->plt != -1;
      if (h != nullptr && undefined_weak(h) && !through_plt) {
        // A call to a weak function that no input defines goes to address 0: JALR from x0, no PC-relative part.
        if (!field_fits(p.section, r.r_offset, 8)) return {RELOC_STATUS_OUT_OF_RANGE};
        uint8_t* jalr = p.contents + r.r_offset + 4;
        store_le(jalr, 4, with_rs1(static_cast<uint32_t>(load_le(jalr, 4)), X0));
        // With the value set to the place itself, the PC-relative subtraction leaves zero for both
        // instructions, apart from an addend.
        value = pc;
      }
      if (through_plt) {
        value = plt_entry_address(p.t, h);
        sym.unresolved = false;
      }
      return apply(p, howto, r, value);
    }
    case R_GOT_HI20: return got_reference(p, howto, r, sym, pc);
    case R_TLS_GOT_HI20:
    case R_TLS_GD_HI20: return tls_got_reference(p, howto, r, sym, pc, type);
    case R_PCREL_HI20: {
      const bool absolute = riscv_zero_pcrel_hi_reloc(p, r, pc, sym.value + addend);
      // The relocation's type is read again because the rewrite may have changed it to R_HI20.
      if (absolute) howto = riscv_howto_of_type(p.input, type_of(p.b, r.r_info));
      riscv_note_hi_part(p, pc, sym.value + addend, type, absolute);
      return apply(p, howto, r, sym.value);
    }
    case R_PCREL_LO12_I:
    case R_PCREL_LO12_S:
      // The AUIPC is looked up by the symbol's value without the addend, so a section symbol with
      // an addend would lead to the wrong place.
      if (sym.local != nullptr && elf::st_type(sym.local->st_info) == elf::STT_SECTION && r.r_addend != 0)
        return dangerous("%pcrel_lo section symbol with an addend");
      // A pointer to the record is kept, so the relocation array must not move or shift until
      // resolve_lo_parts has run.
      p.lo_parts.push_back({sym.value, &r, howto});
      return next_relocation();
    case R_TPREL_HI20:
    case R_TPREL_LO12_I:
    case R_TPREL_LO12_S:
      return apply(p, howto, r, p.t->elf.tls_section != nullptr ? sym.value - tls_base(p.t) : 0);
    case R_ADD8:
    case R_ADD16:
    case R_ADD32:
    case R_ADD64:
    case R_SUB6:
    case R_SUB8:
    case R_SUB16:
    case R_SUB32:
    case R_SUB64: {
      // Additions and subtractions work on what the field holds now, so two at one place combine.
      // For a label difference, a field of 0 becomes 0x1010 after R_ADD32 and 0x10 after an
      // R_SUB32 against 0x1000. The relocations have to be applied in list order for this.
      uint64_t old;
      if (!old_field(p, howto, r, &old)) return {RELOC_STATUS_OUT_OF_RANGE};
      const bool add = type >= R_ADD8 && type <= R_ADD64;
      return apply(p, howto, r, add ? old + sym.value : old - sym.value);
    }
    case R_GPREL_I:
    case R_GPREL_S: {
      const uint64_t gp = riscv_gp_value(p.info);
      unsigned base;
      // Relaxation chose this type without fixing the base register; it is chosen here, where
      // addresses are final. An address near zero uses x0. Otherwise gp is taken off the addend:
      // with gp at 0x12800, a symbol at 0x12900 is reached as 0x100(gp).
      if (fits_12(in_word(p.b, sym.value + addend))) {
        base = X0;
      } else if (fits_12(in_word(p.b, sym.value + addend - gp))) {
        r.r_addend -= static_cast<int64_t>(gp);
        base = GP;
      } else {
        return {RELOC_STATUS_OVERFLOW};
      }
      if (!set_base_register(p, r, base)) return {RELOC_STATUS_OUT_OF_RANGE};
      return apply(p, howto, r, sym.value);
    }
    case R_TPREL_I:
    case R_TPREL_S: {
      const uint64_t value = p.t->elf.tls_section != nullptr ? sym.value - tls_base(p.t) : 0;
      // The LUI that held the high part is gone, so the whole offset has to fit the 12 bits that
      // remain, counted from tp.
      if (!fits_12(in_word(p.b, value + addend))) return {RELOC_STATUS_OVERFLOW};
      if (!set_base_register(p, r, TP)) return {RELOC_STATUS_OUT_OF_RANGE};
      return apply(p, howto, r, value);
    }
    default: return {RELOC_STATUS_NOT_SUPPORTED};
  }
}

// Reports a failed relocation; every report ends the work on the section.
void report(relocation_pass& p, const kov_howto* howto, const elf_reloc_record& r, const symbol_ref& sym,
            const step_result& res) {
  const kov_link_callbacks* cb = p.info->callbacks;
  switch (res.status) {
    case RELOC_STATUS_OVERFLOW:
      cb->on_reloc_overflow(p.info, sym.local == nullptr && sym.h != nullptr ? &sym.h->base : nullptr, sym.name,
                            howto->name, 0, p.input, p.section, r.r_offset);
      break;
    case RELOC_STATUS_UNDEFINED: cb->on_undefined_symbol(p.info, sym.name, p.input, p.section, r.r_offset, true); break;
    case RELOC_STATUS_OUT_OF_RANGE: cb->report_message("%X%P: internal error: out of range error\n"); break;
    case RELOC_STATUS_NOT_SUPPORTED:
      if (res.message != nullptr) cb->report_message("%X%P: %s\n", res.message);
      else cb->report_message("%X%P: internal error: unsupported relocation error\n");
      break;
    case RELOC_STATUS_DANGEROUS:
      cb->on_reloc_dangerous(p.info, res.message != nullptr ? res.message : "dangerous relocation error", p.input,
                             p.section, r.r_offset);
      break;
    default: cb->report_message("%X%P: internal error: unknown error\n"); break;
  }
}

// A relocation the output cannot resolve itself: the symbol's section has no place in the output.
void report_unresolved(relocation_pass& p, const kov_howto* howto, uint32_t type, const symbol_ref& sym) {
  const char* format = type == R_JAL || type == R_RVC_JUMP
                           ? "%%X%%P: relocation %s against `%s' can not be used when making a shared object; "
                             "recompile with -fPIC\n"
                           : "%%X%%P: unresolvable %s relocation against symbol `%s'\n";
  char* text = asprintf_or_die(format, howto->name, sym.name);
  p.info->callbacks->report_message("%s", text);
  std::free(text);
}

// The %pcrel_lo relocations take the value their AUIPC gave, once every AUIPC of the section was seen.
void resolve_lo_parts(relocation_pass& p) {
  for (auto it = p.lo_parts.rbegin(); it != p.lo_parts.rend(); ++it) {
    const riscv_lo_part& lo = *it;
    auto hi = p.hi_parts.find(lo.address);
    const char* message = nullptr;
    char* made = nullptr;
    if (hi == p.hi_parts.end()) {
      message = "%pcrel_lo missing matching %pcrel_hi";
    } else if (hi->second.type == R_GOT_HI20 && lo.reloc->r_addend != 0) {
      message = "%pcrel_lo with addend isn't allowed for R_RISCV_GOT_HI20";
    } else {
      // The AUIPC was filled without knowing this addend. If the addend moves the sum over a
      // rounding boundary, the two halves no longer add up: 0x7fc has the high part 0, but with an
      // addend of 8 it becomes 0x804 with the high part 0x1000.
      const uint64_t before = high_part(hi->second.value);
      const uint64_t after = high_part(hi->second.value + static_cast<uint64_t>(lo.reloc->r_addend));
      if (before != after) {
        made = asprintf_or_die("%%pcrel_lo overflow with an addend, the value of %%pcrel_hi is 0x%llx without any "
                               "addend, but may be 0x%llx after adding the %%pcrel_lo addend",
                               static_cast<unsigned long long>(before), static_cast<unsigned long long>(after));
        message = made;
      }
    }
    if (message != nullptr) {
      p.info->callbacks->on_reloc_dangerous(p.info, message, p.input, p.section, lo.reloc->r_offset);
      // The fixed messages leave this pointer null, and freeing null does nothing.
      std::free(made);
      return;
    }
    // The value is the distance from the AUIPC, or the absolute address after it became a LUI. It
    // is not measured from the %pcrel_lo instruction.
    step_result res = apply(p, lo.howto, *lo.reloc, hi->second.value);
    if (res.status != RELOC_STATUS_OK) {
      symbol_ref none;
      report(p, lo.howto, *lo.reloc, none, res);
      return;
    }
  }
}

// A relocation against a section the link dropped: the field is cleared, and the relocation removed (a
// relocatable link's debugging section) or made harmless. True when it was removed.
bool drop_discarded(relocation_pass& p, const kov_howto* howto, uint32_t k) {
  elf_reloc_record& r = p.relocs[k];
  if (field_fits(p.section, r.r_offset, kov_get_reloc_size(howto)))
    kov_reloc_clear_field(howto, p.input, p.section, p.contents, r.r_offset);
  if (elf_remove_discarded_debug_reloc(p.info, p.section, p.relocs, k)) return true;
  // With symbol and type both 0 the record asks for nothing, so a later reader of the array leaves
  // the place alone.
  r.r_info = 0;
  r.r_addend = 0;
  return false;
}

}  // namespace

int riscv_elf_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                               uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                               kov_section** local_sections) {
  riscv_link_table* t = riscv_table(info, __LINE__);
  if (t == nullptr || !elf_is_elf_file(input)) return 0;
  if (relocs == nullptr) return 1;
  // The state covers one section, so a %pcrel_lo can be matched just with an AUIPC of the same
  // section.
  relocation_pass p{output, info, input, section, contents, relocs, t, params_of(input), {}, {}};
  for (uint32_t k = 0; k < section->reloc_count; ++k) {
    elf_reloc_record& r = relocs[k];
    uint32_t type = type_of(p.b, r.r_info);
    // Bytes relaxation marked for deletion are gone already.
    if (type == R_DELETE) continue;
    const kov_howto* howto = riscv_howto_of_type(input, type);
    if (howto == nullptr || type == R_VTINHERIT || type == R_VTENTRY) continue;
    const uint64_t pc = output_address(section) + r.r_offset;
    symbol_ref sym;
    if (!resolve_symbol(p, r, local_symbols, local_sections, &sym)) {
      kov_report_error("%pB: bad symbol index: %d", input, static_cast<int>(symbol_of(p.b, r.r_info)));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return 0;
    }
    if (sym.section != nullptr && kov_is_discarded_section(sym.section) &&
        sym.section->info_type != KOV_SEC_INFO_MERGE) {
      // A removed relocation's place holds the next one now.
      if (drop_discarded(p, howto, k)) --k;
      // When k was 0 the decrement wraps, and the increment of the loop brings it back to 0.
      continue;
    }
    // A relocatable output keeps its relocations for a later link, so past this point just the
    // ones against dropped sections needed work.
    if (elf_output_is_relocatable(info)) continue;

    step_result res;
    bool handled = false, failed = false;
    if (sym.h != nullptr && sym.h->type == elf::STT_ZUL_IFUNC && sym.h->defined_by_object) {
      if ((section->flags & KOV_SEC_ALLOC) != 0) {
        handled = indirect_function(p, howto, r, sym, pc, &res, &failed);
      } else if (elf_section_data(section)->header.sh_type != elf::SHT_NOTE) {
        // A debugging section's reference to the resolver has no address to take.
        if (is_debugging(section)) continue;
        ifunc_unsupported(p, howto, sym);
        return 0;
      }
    }
    if (failed) return 0;
    if (!handled) res = relocate_one(p, howto, r, sym, pc);
    if (res.next) continue;
    // An unresolved symbol is let through in a debugging section when a shared library defines it,
    // and at a place that does not exist in the output.
    if (res.status == RELOC_STATUS_OK && sym.unresolved &&
        !(is_debugging(section) && sym.h != nullptr && sym.h->defined_by_shared) &&
        elf_output_offset_in_section(output, info, section, r.r_offset) != static_cast<uint64_t>(-1)) {
      report_unresolved(p, howto, type, sym);
      return 1;
    }
    if (res.status != RELOC_STATUS_OK) {
      report(p, howto, r, sym, res);
      return 1;
    }
  }
  resolve_lo_parts(p);
  return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Linker relaxation: calls, absolute and PC-relative addresses, TLS local-exec sequences, and alignment

namespace {

constexpr uint16_t C_NOP = 0x0001;
// These encodings have their immediate bits at zero. The relocation stays with a new type, and
// riscv_perform_relocation fills the bits in later. C.JAL exists on 32-bit machines alone, which
// riscv_relax_call_pair tests for.
constexpr uint16_t C_J = 0xa001;
constexpr uint16_t C_JAL = 0x2001;
constexpr unsigned RA = 1, SP = 2;

// An AUIPC whose %pcrel_hi relaxation deleted it, for the %pcrel_lo relocations that refer to it.
struct riscv_gp_hi_note {
  // An offset in the input section. It stays valid because the pass that makes these notes marks
  // instructions and does not delete any bytes.
  uint64_t offset;
  int64_t addend;
  uint64_t value;
  uint64_t symbol;
  kov_section* target;
  bool undefined_weak;
};

// What one relaxation step works on.
struct relax_step {
  kov_file* input;
  kov_section* section;
  kov_section* target;  // the symbol's section
  kov_link_info* info;
  riscv_link_table* t;
  elf_reloc_record* relocs;
  uint8_t* contents;
  uint32_t index;       // the relocation
  uint64_t value;       // the symbol's address plus the addend
  uint64_t max_alignment;
  uint64_t reserve;     // the symbol's bytes past the addend, which a GP-relative access may reach
  bool undefined_weak;
  bool* again;
  std::vector<riscv_gp_hi_note>& hi_notes;
  std::vector<uint64_t>& gp_lo_notes;  // offsets of AUIPCs that %pcrel_lo relocations met first
  const build_params& b;
  elf_reloc_record& r() { return relocs[index]; }
  uint32_t type() { return type_of(b, r().r_info); }
  void retype(uint32_t type) { r().r_info = make_info(b, symbol_of(b, r().r_info), type); }
};

// A JAL reaches even distances from -0x100000 to 0xffffe. The compressed jump tested below reaches
// from -0x800 to 0x7fe.
bool fits_jal(int64_t offset) { return (offset & 1) == 0 && fits_signed(static_cast<uint64_t>(offset), 21); }
bool fits_c_j(int64_t offset) { return (offset & 1) == 0 && fits_signed(static_cast<uint64_t>(offset), 12); }

// Shifting by 64 or more is undefined, so the power is capped at 63.
uint64_t power_of_two(unsigned power) { return uint64_t{1} << std::min(power, 63u); }

// A rewrite needs the bytes it reads and deletes inside the section: an input that places a relocation near the
// end of its section is left as it is.
bool within_section(relax_step& s, uint64_t bytes) { return field_fits(s.section, s.r().r_offset, bytes); }

bool delete_and_mark(relax_step& s, uint64_t offset, uint64_t count) {
  *s.again = true;
  return riscv_delete_bytes(s.input, s.section, offset, count, s.info);
}

bool riscv_relax_call_pair(relax_step& s) {
  const uint64_t offset = s.r().r_offset;
  int64_t foff = static_cast<int64_t>(s.value - (output_address(s.section) + offset));
  // The sum wraps, so one comparison covers the addresses from -0x800 to 0x7ff: for -1 it is
  // 0x7ff, which is below 0x1000.
  const bool near_zero = s.value + 0x800 < 0x1000;
  if (fits_jal(foff)) {
    // Within one output section later deletions can move the target no further than the largest alignment.
    kov_section* out = s.target->output_section;
    // Between different output sections the largest alignment of the whole output is allowed for,
    // because padding between them may change when code shrinks.
    uint64_t align = s.max_alignment;
    if (out != nullptr && out == s.section->output_section && !kov_is_absolute_section(out))
      align = power_of_two(out->alignment_power);
    // The margin points away from zero, so a call near the limit is left alone. With an alignment
    // of 0x1000 a distance of 0xfff00 counts as 0x100f00 and is out of a JAL's reach.
    foff += foff < 0 ? -static_cast<int64_t>(align) : static_cast<int64_t>(align);
  }
  if (!fits_jal(foff) && !(!elf_output_is_pic(s.info) && near_zero)) return true;
  if (!within_section(s, 8)) return true;
  // The link register stands in the JALR, the second instruction, and has to be read before the
  // bytes are rewritten and deleted. It is x0 for a tail call.
  const unsigned rd = (load_le(s.contents + offset + 4, 4) >> 7) & 0x1f;
  const bool rvc = (elf_data(s.input)->header.e_flags & EF_RISCV_RVC) != 0;
  uint64_t length;
  if (rvc && fits_c_j(foff) && (rd == X0 || (!s.b.rv64 && rd == RA))) {
    store_le(s.contents + offset, 2, rd == X0 ? C_J : C_JAL);
    s.retype(R_RVC_JUMP);
    length = 2;
  } else if (fits_jal(foff)) {
    store_le(s.contents + offset, 4, 0x6f | rd << 7);
    s.retype(R_JAL);
    length = 4;
  } else {
    // An address near zero is reached from x0.
    store_le(s.contents + offset, 4, 0x67 | rd << 7);
    // The JALR written above has x0 as its base, so the low 12 bits of the address placed in its
    // immediate are the whole address.
    s.retype(R_LO12_I);
    length = 4;
  }
  // The new instruction takes the first 2 or 4 bytes of the pair, and the 6 or 4 behind it go.
  return delete_and_mark(s, offset + length, 8 - length);
}

// The output section "__global_pointer$" lies in, and its alignment: GP-relative reaches must allow for it.
void widen_for_gp_section(relax_step& s, uint64_t gp) {
  if (gp == 0) return;
  kov_link_symbol_entry* e = kov_link_lookup_symbol(s.info->hash, "__global_pointer$", false, false, true);
  kov_section* gp_section = e != nullptr && e->state == LINK_SYM_DEFINED ? e->u.defined.section : nullptr;
  kov_section* out = gp_section != nullptr ? gp_section->output_section : nullptr;
  // When the target shares its output section with the global pointer, the distance between them
  // is affected by that section's alignment, not by the largest one in the output, so the smaller
  // margin applies.
  if (out != nullptr && out == s.target->output_section && !kov_is_absolute_section(out))
    s.max_alignment = power_of_two(out->alignment_power);
}

// Whether an address is reached by a 12-bit offset from x0, or from the global pointer with room for what later
// deletions and the symbol's size may add.
bool within_gp_range(const relax_step& s, uint64_t gp) {
  if (fits_12(s.value)) return true;
  // The margins are added on the side away from gp. A symbol 0x100 above it, with an alignment of
  // 0x40 and 0x10 more bytes, is tested as 0x150; one 0x7f0 above becomes 0x840 and is refused.
  // Below gp the same amounts are subtracted.
  if (s.value >= gp) return fits_12(s.value - gp + s.max_alignment + s.reserve);
  return fits_12(s.value - gp - s.max_alignment - s.reserve);
}

bool delete_instruction(relax_step& s) {
  // riscv_delete_bytes leaves a relocation at the deleted offset where it is, so it would then
  // apply to the following instruction. Setting it to R_NONE prevents that.
  s.r().r_info = make_info(s.b, 0, R_NONE);
  return delete_and_mark(s, s.r().r_offset, 4);
}

bool set_rs1_x0(relax_step& s) {
  uint8_t* insn = s.contents + s.r().r_offset;
  // The relocation keeps its type, so the low part is still filled in and now counts from x0.
  store_le(insn, 4, with_rs1(static_cast<uint32_t>(load_le(insn, 4)), X0));
  return true;
}

bool relax_lui(relax_step& s) {
  if (!within_section(s, 4)) return true;
  const uint64_t gp = riscv_gp_value(s.info);
  widen_for_gp_section(s, gp);
  const uint32_t type = s.type();
  if (type != R_HI20 && type != R_LO12_I && type != R_LO12_S) kov_internal_abort(SOURCE, __LINE__, "_kov_riscv_relax_lui");
  // An undefined weak symbol has the address 0: the LUI is not needed, and the instructions that
  // use its result count from x0.
  if (s.undefined_weak) return type == R_HI20 ? delete_instruction(s) : set_rs1_x0(s);
  if (within_gp_range(s, gp)) {
    if (type == R_HI20) return delete_instruction(s);
    // The new type leaves the choice between x0 and gp to relocate_one, which sees the final
    // addresses.
    s.retype(type == R_LO12_I ? R_GPREL_I : R_GPREL_S);
    return true;
  }
  // A LUI whose high part C.LUI can hold (now, and after the data moves by a page or two) becomes one.
  const bool rvc = (elf_data(s.input)->header.e_flags & EF_RISCV_RVC) != 0;
  if (!rvc || type != R_HI20) return true;
  const uint64_t hi = high_part(s.value);
  const uint32_t lui = static_cast<uint32_t>(load_le(s.contents + s.r().r_offset, 4));
  const unsigned rd = (lui >> 7) & 0x1f;
  // C.LUI cannot name x0 as its destination, and with sp the same encoding is another instruction.
  if (!valid_c_lui(hi) || !valid_c_lui(hi + (s.info->relro ? 0x2000 : 0x1000)) || rd == X0 || rd == SP) return true;
  // The destination register lies in bits 11 to 7 of both forms, so it is carried over as it
  // stands.
  store_le(s.contents + s.r().r_offset, 2, (lui & 0xf80) | 0x6001);
  s.retype(R_RVC_LUI);
  return delete_and_mark(s, s.r().r_offset + 2, 2);
}

bool relax_tls_le(relax_step& s) {
  const uint64_t tpoff = s.value - tls_base(s.t);
  // A high part of zero means that the offset from tp fits 12 signed bits. The LUI and the ADD
  // then contribute nothing and are deleted, and the low part is taken straight from tp.
  if (high_part(tpoff) != 0) return true;
  if (!within_section(s, 4)) return true;
  switch (s.type()) {
    case R_TPREL_LO12_I: s.retype(R_TPREL_I); return true;
    case R_TPREL_LO12_S: s.retype(R_TPREL_S); return true;
    case R_TPREL_HI20:
    case R_TPREL_ADD: return delete_instruction(s);
    default: kov_internal_abort(SOURCE, __LINE__, "_kov_riscv_relax_tls_le");
  }
}

bool relax_pc(relax_step& s) {
  if (!within_section(s, 4)) return true;
  const uint64_t gp = riscv_gp_value(s.info);
  const uint32_t type = s.type();
  riscv_gp_hi_note hi{};
  if (type == R_PCREL_LO12_I || type == R_PCREL_LO12_S) {
    // The symbol of a %pcrel_lo is the label of its AUIPC. Taking off the section's address and
    // the addend leaves the offset under which the AUIPC was noted: a label at 0x10040 in a
    // section at 0x10000 gives 0x40.
    const uint64_t key = s.value - output_address(s.target) - static_cast<uint64_t>(s.r().r_addend);
    auto found = std::find_if(s.hi_notes.begin(), s.hi_notes.end(), [&](const riscv_gp_hi_note& n) { return n.offset == key; });
    if (found == s.hi_notes.end()) {
      // The AUIPC comes later in the list or was not relaxed. This instruction is being passed
      // over and will go on using it, so its offset is recorded, and a %pcrel_hi found there later
      // stays as it is.
      s.gp_lo_notes.push_back(key);
      return true;
    }
    hi = *found;
    // From here the low part is judged by the address the AUIPC stood for, not by the label's own
    // address.
    s.value = hi.value;
    s.target = hi.target;
    s.undefined_weak = hi.undefined_weak;
  } else if (type == R_PCREL_HI20) {
    constexpr kov_section_flags KEPT = KOV_SEC_MERGE | KOV_SEC_CODE;
    if (!s.undefined_weak && (s.target->flags & KEPT) != 0) return true;
    if (std::find(s.gp_lo_notes.begin(), s.gp_lo_notes.end(), s.r().r_offset) != s.gp_lo_notes.end()) return true;
  } else {
    kov_internal_abort(SOURCE, __LINE__, "_kov_riscv_relax_pc");
  }
  widen_for_gp_section(s, gp);
  auto lo_becomes = [&](uint32_t new_type, int64_t addend) {
    // The relocation switches from the label to the symbol the AUIPC referred to, because the
    // label no longer marks an instruction that holds the address.
    s.r().r_info = make_info(s.b, hi.symbol, new_type);
    s.r().r_addend = addend;
    return true;
  };
  if (s.undefined_weak) {
    if (type == R_PCREL_LO12_I || type == R_PCREL_LO12_S) {
      set_rs1_x0(s);
      return lo_becomes(type == R_PCREL_LO12_I ? R_LO12_I : R_LO12_S, hi.addend);
    }
  } else if (within_gp_range(s, gp)) {
    if (type == R_PCREL_LO12_I || type == R_PCREL_LO12_S)
      return lo_becomes(type == R_PCREL_LO12_I ? R_GPREL_I : R_GPREL_S, s.r().r_addend + hi.addend);
  } else {
    return true;
  }
  // The AUIPC goes in the deletion pass; its %pcrel_lo relocations find what it pointed at in the note.
  s.hi_notes.insert(s.hi_notes.begin(), riscv_gp_hi_note{s.r().r_offset, s.r().r_addend, s.value,
                                                   symbol_of(s.b, s.r().r_info), s.target, s.undefined_weak});
  s.r().r_info = make_info(s.b, 0, R_DELETE);
  // The addend tells riscv_relax_delete_marked how many bytes to remove, here one 4-byte
  // instruction. Deleting them now would shift the offsets in hi_notes and gp_lo_notes.
  s.r().r_addend = 4;
  return true;
}

bool riscv_relax_delete_marked(relax_step& s) {
  const uint64_t count = static_cast<uint64_t>(s.r().r_addend);
  if (!within_section(s, count)) return true;
  if (!riscv_delete_bytes(s.input, s.section, s.r().r_offset, count, s.info)) return false;
  // The mark goes once the bytes are gone; otherwise the next round would delete as many again
  // from the code that moved up.
  s.r().r_info = make_info(s.b, 0, R_NONE);
  *s.again = true;
  return true;
}

// The assembler reserved addend bytes of NOPs; the alignment needs only those up to the boundary.
bool riscv_relax_align_nops(relax_step& s) {
  const uint64_t reserved = static_cast<uint64_t>(s.r().r_addend);
  // The alignment is the smallest power of two above the reserved count: 6 reserved bytes stand
  // for an alignment of 8. The zero test in the loop ends it if the shift runs out of bits.
  uint64_t alignment = 1;
  while (alignment <= reserved && alignment != 0) alignment <<= 1;
  // s.value includes the addend, so taking it off gives the address where the NOPs begin. With 6
  // bytes reserved, a start at 0x1004 is aligned to 0x1008 and needs 4 bytes, so 2 are deleted. A
  // start at 0x1002 needs the full 6, and one at 0x1000 needs none, since base - 1 is what gets
  // rounded.
  const uint64_t base = s.value - reserved;
  const uint64_t aligned = ((base - 1) & ~(alignment - 1)) + alignment;
  const uint64_t needed = aligned - base;
  if (needed > reserved || alignment == 0) {
    kov_report_error("%pB(%pA+%#llx): %lld bytes required for alignment to %lld-byte boundary, but only %lld present",
                     s.input, s.target, static_cast<unsigned long long>(s.r().r_offset),
                     static_cast<long long>(needed), static_cast<long long>(alignment),
                     static_cast<long long>(reserved));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  if (!within_section(s, reserved)) return true;
  // With its relocation gone, the padding cannot be adjusted again. That is why alignment is the
  // last pass and why relax_skipped holds it back while code may still shrink.
  s.r().r_info = make_info(s.b, 0, R_NONE);
  if (needed == reserved) return true;
  uint8_t* at = s.contents + s.r().r_offset;
  // The NOPs are written anew because the cut may fall in the middle of one of the old ones. Six
  // bytes become one 4-byte NOP and one C.NOP.
  for (uint64_t i = 0; i < (needed & ~uint64_t{3}); i += 4) store_le(at + i, 4, NOP);
  if ((needed & 3) != 0) store_le(at + (needed & ~uint64_t{3}), 2, C_NOP);
  // The flag for another round is not set here, unlike in the other steps that delete bytes.
  return riscv_delete_bytes(s.input, s.section, s.r().r_offset + needed, reserved - needed, s.info);
}

using relax_fn = bool (*)(relax_step& s);

// The step of each relocation type in each pass, and whether it needs the R_RISCV_RELAX that marks the sequence
// as one the compiler allows to change.
struct relax_row {
  unsigned pass;
  uint32_t type;
  relax_fn step;
  bool needs_relax_mark;
  bool not_for_pic;
};

// The pass numbers give the order: passes 0 and 1 shorten sequences, pass 2 deletes the AUIPCs
// that pass 1 marked, and pass 3 trims the alignment padding of what is left. A type without a row
// in the current pass is skipped.
constexpr relax_row relax_rows[] = {
    {0, R_CALL, riscv_relax_call_pair, true, false},
    {0, R_CALL_PLT, riscv_relax_call_pair, true, false},
    {0, R_HI20, relax_lui, true, false},
    {0, R_LO12_I, relax_lui, true, false},
    {0, R_LO12_S, relax_lui, true, false},
    {0, R_TPREL_HI20, relax_tls_le, true, false},
    {0, R_TPREL_LO12_I, relax_tls_le, true, false},
    {0, R_TPREL_LO12_S, relax_tls_le, true, false},
    {0, R_TPREL_ADD, relax_tls_le, true, false},
    {1, R_PCREL_HI20, relax_pc, true, true},
    {1, R_PCREL_LO12_I, relax_pc, true, true},
    {1, R_PCREL_LO12_S, relax_pc, true, true},
    {2, R_DELETE, riscv_relax_delete_marked, false, false},
    {3, R_ALIGN, riscv_relax_align_nops, false, false},
};

const relax_row* relax_row_for(unsigned pass, uint32_t type, bool pic) {
  // The PC-relative rows are closed to position-independent outputs, as their result counts from
  // x0 or gp and no longer from the PC.
  for (const relax_row& row : relax_rows)
    if (row.pass == pass && row.type == type && !(row.not_for_pic && pic)) return &row;
  return nullptr;
}

uint64_t output_max_alignment(riscv_link_table* t, kov_file* output) {
  // Worked out once for a link and kept, so the alignments of the output sections must be settled
  // before the first relaxation call.
  if (t->max_alignment < 0) {
    unsigned power = 0;
    for (kov_section* s = output->first_section; s != nullptr; s = s->next) power = std::max(power, s->alignment_power);
    t->max_alignment = static_cast<int64_t>(power_of_two(power));
  }
  return static_cast<uint64_t>(t->max_alignment);
}

// The bytes of a symbol past the addend, which an access relative to the global pointer may reach.
uint64_t reserve_of(uint64_t size, int64_t addend) {
  // A size of 16 with an addend of 4 leaves 12 bytes, a negative addend of -4 gives 20, and an
  // addend past the end gives 0.
  return static_cast<int64_t>(size) < addend ? 0 : size - static_cast<uint64_t>(addend);
}

// With leave the relocation is skipped quietly and the section goes on; with refuse an error has
// been reported and the pass fails.
enum class relax_symbol_answer { use, leave, refuse };

// A local symbol whose section index names no section of its file: the file is damaged, and the link cannot know
// where the relocation points.
relax_symbol_answer refuse_local_symbol(relax_step& s, uint64_t index, const elf_symbol_record& sym) {
  kov_report_error("%pB(%pA+%#llx): local symbol %llu has section index %#x, which names no section of the file",
                   s.input, s.section, static_cast<unsigned long long>(s.r().r_offset),
                   static_cast<unsigned long long>(index), static_cast<unsigned>(sym.st_shndx));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return relax_symbol_answer::refuse;
}

// The symbol of a relocation for a step: its section and value; leave when the relocation is to be left alone.
relax_symbol_answer relax_symbol(relax_step& s, elf_symbol_record* locals, uint64_t local_count, bool lui_or_pc) {
  const uint64_t index = symbol_of(s.b, s.r().r_info);
  const int64_t addend = s.r().r_addend;
  uint64_t value;
  bool section_symbol = false;
  if (index < local_count) {
    const elf_symbol_record& sym = locals[index];
    s.reserve = reserve_of(sym.st_size, addend);
    if (elf::st_type(sym.st_info) == elf::STT_ZUL_IFUNC) return relax_symbol_answer::leave;
    // Tested ahead of the section count, because the reserved index of an absolute symbol lies
    // above the count of an ordinary file and would be refused.
    if (sym.st_shndx == elf::SHN_ABS) {
      s.target = &kov_absolute_section;
    } else if (sym.st_shndx >= elf_data(s.input)->section_count) {
      return refuse_local_symbol(s, index, sym);
    } else {
      s.target = riscv_local_symbol_section(s.input, sym, s.section);
      if (s.target == nullptr) return relax_symbol_answer::leave;
    }
    // Together with the section chosen above, this makes a relocation without a symbol stand for
    // its own place. riscv_relax_align_nops depends on it to learn the address of its padding.
    value = sym.st_shndx == elf::SHN_UNDEF ? s.r().r_offset : sym.st_value;
    section_symbol = elf::st_type(sym.st_info) == elf::STT_SECTION;
  } else {
    elf_link_entry** entries = elf_data(s.input)->symbol_entries;
    if (entries == nullptr || index - local_count >= symbol_count(s.input) - local_count)
      return relax_symbol_answer::leave;
    elf_link_entry* h = elf_follow_links(entries[index - local_count]);
    if (h == nullptr || h->type == elf::STT_ZUL_IFUNC) return relax_symbol_answer::leave;
    // The mark is set just for the steps that know how to reach address 0 from x0. For a call or
    // TLS step an undefined weak symbol goes on to the tests below.
    if (lui_or_pc && undefined_weak(h)) s.undefined_weak = true;
    // In a position-independent output a call goes to the PLT entry, so the distance is measured
    // to that and not to the function.
    if (elf_output_is_pic(s.info) && h->plt != -1 && s.t->elf.plt_section != nullptr) {
      s.target = s.t->elf.plt_section;
      value = static_cast<uint64_t>(h->plt);
    } else if (s.undefined_weak) {
      s.target = &kov_undefined_section;
      value = 0;
    } else if (elf_entry_is_defined(h) && h->base.u.defined.section != nullptr &&
               h->base.u.defined.section->output_section != nullptr) {
      s.target = h->base.u.defined.section;
      value = h->base.u.defined.value;
    } else {
      return relax_symbol_answer::leave;
    }
    // A function gets no reserve, since code refers to its start and not to bytes further inside.
    s.reserve = h->type == elf::STT_FUNC ? 0 : reserve_of(h->size, addend);
  }
  // Merging may have moved the string or constant. With a section symbol the addend is what
  // selects it and so goes into the lookup; with a named symbol the lookup finds the symbol, and
  // the addend is added to the result.
  if ((s.target->flags & KOV_SEC_MERGE) != 0 && s.target->info_type == KOV_SEC_INFO_MERGE &&
      elf_section_data(s.target) != nullptr && elf_section_data(s.target)->info != nullptr) {
    auto* member = static_cast<kov_merge_member*>(elf_section_data(s.target)->info);
    if (section_symbol)
      value = _kov_merged_section_offset(s.info->output_file, &s.target, member, value + static_cast<uint64_t>(addend));
    else
      value = _kov_merged_section_offset(s.info->output_file, &s.target, member, value) + static_cast<uint64_t>(addend);
  } else {
    value += static_cast<uint64_t>(addend);
  }
  // The lookup above may have changed the target section, so its output address is taken after it.
  s.value = value + output_address(s.target);
  return relax_symbol_answer::use;
}

bool relax_skipped(kov_link_info* info, riscv_link_table* t, kov_section* section) {
  const unsigned pass = static_cast<unsigned>(info->relax_pass);
  if (elf_output_is_relocatable(info) || (section->flags & KOV_SEC_RELOC) == 0 || section->reloc_count == 0)
    return true;
  // Passes 2 and 3 run even with optimizations switched off, because alignment padding has to be
  // cut to size for the alignment to hold.
  if (info->disable_target_specific_optimizations != 0 && pass < 2) return true;
  // As long as a pass has asked for another round, the addresses may still change, and padding cut
  // now would be wrong later.
  if (t->restart_relax && pass == 3) return true;
  // While the link editor still adjusts the RELRO end, addresses are not final.
  return t->data_segment_phase != nullptr && *t->data_segment_phase == 4;
}

}  // namespace

bool riscv_relax_section_pass(kov_file* input, kov_section* section, kov_link_info* info, bool* again) {
  *again = false;
  riscv_link_table* t = riscv_table(info, __LINE__);
  if (t == nullptr || riscv_data(input) == nullptr) return t != nullptr;
  if (relax_skipped(info, t, section)) return true;
  // riscv_delete_bytes moves relocation offsets in the array cached with the section. The one used
  // here has to be that same array, or the loop would go on with old offsets.
  elf_reloc_record* relocs = elf_link_load_relocs(input, section, nullptr, nullptr, true);
  if (relocs == nullptr) return false;
  const uint64_t max_alignment = output_max_alignment(t, info->output_file);
  const build_params& b = params_of(input);
  const bool pic = elf_output_is_pic(info);
  const unsigned pass = static_cast<unsigned>(info->relax_pass);
  // The notes last for one call, so a %pcrel pair is matched within one section and one pass.
  std::vector<riscv_gp_hi_note> hi_notes;
  std::vector<uint64_t> gp_lo_notes;
  uint8_t* contents = nullptr;
  elf_symbol_record* locals = nullptr;
  uint64_t local_count = 0;
  bool symbols_read = false;
  for (uint32_t i = 0; i < section->reloc_count; ++i) {
    const relax_row* row = relax_row_for(pass, type_of(b, relocs[i].r_info), pic);
    if (row == nullptr) continue;
    // i moves on to the R_RELAX mark below, while the step needs the index of the relocation
    // itself.
    const uint32_t at = i;
    if (row->needs_relax_mark) {
      // The mark counts when it directly follows its relocation and has the same offset. Without
      // it the sequence is left as it is.
      if (i + 1 >= section->reloc_count || type_of(b, relocs[i + 1].r_info) != R_RELAX ||
          relocs[i + 1].r_offset != relocs[i].r_offset)
        continue;
      ++i;
    }
    // Contents and symbols are fetched when the first relocation with a step turns up, so a
    // section with nothing to relax does not load them.
    if (contents == nullptr && (contents = elf_cached_section_contents(input, section)) == nullptr) return false;
    if (!symbols_read) {
      locals = elf_cached_local_symbols(input, &local_count);
      if (locals == nullptr && local_count != 0) return false;
      symbols_read = true;
    }
    relax_step s{input, section, nullptr, info, t, relocs, contents, at, 0, max_alignment, 0, false, again,
                 hi_notes, gp_lo_notes, b};
    const bool lui_or_pc = row->step == relax_lui || row->step == relax_pc;
    const relax_symbol_answer symbol = relax_symbol(s, locals, local_count, lui_or_pc);
    if (symbol == relax_symbol_answer::refuse) return false;
    if (symbol == relax_symbol_answer::leave) continue;
    if (!row->step(s)) return false;
  }
  // The request stays set in the link table across sections until riscv_take_restart_relax
  // collects it.
  if (*again) t->restart_relax = true;
  return true;
}

namespace {

// A symbol [value, value + size) of the section after deleting count bytes at offset of a section toaddr long.
void adjust_symbol(uint64_t& value, uint64_t& size, uint64_t offset, uint64_t count, uint64_t toaddr) {
  // After deleting 4 bytes at 0x20, a symbol at 0x30 moves to 0x2c, one at 0x20 stays, and a
  // function at 0x10 with 0x40 bytes shrinks to 0x3c. A symbol either moves or shrinks, not both,
  // and the limits are those from before the deletion.
  if (value > offset && value <= toaddr) value -= count;
  else if (value <= offset && offset < value + size && value + size <= toaddr) size -= count;
}

}  // namespace

bool riscv_delete_bytes(kov_file* input, kov_section* section, uint64_t offset, uint64_t count, kov_link_info* info) {
  const uint64_t toaddr = section->size;
  // A range outside the section deletes nothing and still counts as success. The second comparison
  // runs when offset is within the section, so the subtraction cannot wrap.
  if (offset > toaddr || count > toaddr - offset) return true;
  uint8_t* contents = elf_section_data(section)->header.contents;
  // Bytes can be deleted just from contents cached with the section; without them nothing is
  // changed.
  if (contents == nullptr) return true;
  // The callback runs before the section is touched and gets the old size along with the range.
  if (info->callbacks != nullptr && info->callbacks->on_bytes_deleted != nullptr)
    info->callbacks->on_bytes_deleted(info, section, offset, count, toaddr);
  section->size -= count;
  // The two ranges overlap, hence memmove. The length is worked out from the size before the
  // deletion.
  std::memmove(contents + offset, contents + offset + count, toaddr - offset - count);
  auto* relocs = static_cast<elf_reloc_record*>(elf_section_data(section)->cached_relocs);
  // A relocation exactly at the offset stays: it belongs to the instruction kept or rewritten
  // there, or has been turned into R_NONE. Those behind it move up with their bytes.
  for (uint32_t i = 0; relocs != nullptr && i < section->reloc_count; ++i)
    if (relocs[i].r_offset > offset && relocs[i].r_offset < toaddr) relocs[i].r_offset -= count;
  const int32_t index = elf_section_data(section)->index;
  uint64_t local_count = 0;
  elf_symbol_record* locals = elf_cached_local_symbols(input, &local_count);
  for (uint64_t i = 0; locals != nullptr && i < local_count; ++i)
    if (locals[i].st_shndx == static_cast<uint32_t>(index))
      adjust_symbol(locals[i].st_value, locals[i].st_size, offset, count, toaddr);
  // A file may name one entry twice (a versioned symbol and its default name): it moves once.
  std::vector<elf_link_entry*> moved;
  elf_link_entry** entries = elf_data(input)->symbol_entries;
  const uint64_t globals = symbol_count(input) - local_symbol_count(input);
  for (uint64_t i = 0; entries != nullptr && i < globals; ++i) {
    elf_link_entry* h = entries[i];
    // The section is compared because an entry this file names may be defined by another file, and
    // its value must not change then.
    if (h == nullptr || !elf_entry_is_defined(h) || h->base.u.defined.section != section) continue;
    if (std::find(moved.begin(), moved.end(), h) != moved.end()) continue;
    moved.push_back(h);
    adjust_symbol(h->base.u.defined.value, h->size, offset, count, toaddr);
  }
  return true;
}
