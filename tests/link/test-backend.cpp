// The test-only ELF back end: AArch64 objects linked through the ELF link table until a real back end exists. It
// counts dynamic relocations of R_AARCH64_ABS64 in position-independent outputs, sizes its dynamic sections and
// relocates the three absolute and PC-relative types through a three-row howto table and the relocation engine.
#include "tests/link/link-driver.h"

#include "kov/elf-target.h"
#include "kov/elflink.h"

#include <cstring>
#include <span>
#include <vector>

namespace linkdrv {

namespace {

// Plugs a small back end into the generic ELF linker through function tables: test_vector names
// the generic link entry points and leads to test_hooks, a copy of the generic hooks with the
// functions here put in. The hooks share no variables of their own; they pass state through the
// link table's dynamic sections and symbol entries. .rela.dyn has to exist before check_relocs can
// grow it, its size has to be complete before size_dynamic_sections allocates its contents, and
// relocate_section needs final section addresses.
constexpr uint32_t R_AARCH64_ABS64 = 257;
constexpr uint32_t R_AARCH64_ABS32 = 258;
constexpr uint32_t R_AARCH64_PREL32 = 261;

// type, size code, bits, right shift, bit position, overflow, negate, PC-relative, partial in place, PC offset,
// source mask, destination mask, special function, name.
constexpr kov_howto howtos[] = {
    {R_AARCH64_ABS64, 4, 64, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0, 0, ~uint64_t{0}, ~uint64_t{0}, nullptr,
     "R_AARCH64_ABS64"},
    {R_AARCH64_ABS32, 2, 32, 0, 0, OVERFLOW_BITFIELD, 0, 0, 0, 0, 0xffffffff, 0xffffffff, nullptr, "R_AARCH64_ABS32"},
    {R_AARCH64_PREL32, 2, 32, 0, 0, OVERFLOW_SIGNED, 0, 1, 0, 1, 0xffffffff, 0xffffffff, nullptr, "R_AARCH64_PREL32"},
};

// A linear search, so the order of the rows does not matter. Null means the type has no row, which
// relocate_section reports and passes over.
const kov_howto* howto_of(uint64_t type) {
  for (const kov_howto& h : howtos)
    if (h.type == type) return &h;
  return nullptr;
}

// An array rather than a pointer, so that sizeof gives 27: the 26 characters and the ending NUL
// that .interp has to hold.
constexpr const char INTERPRETER[] = "/lib/ld-linux-aarch64.so.1";

struct symbol_range {
  uint64_t first_global;
  // The end of the whole table, locals included, and not the number of globals.
  uint64_t count;
};

symbol_range symbols_of(kov_file* file) {
  const elf_file_data* d = elf_data(file);
  uint64_t count = d->symtab_header.sh_size / elf_size(file)->symbol_size;
  // sh_info of a symbol table is the index after its last local symbol. In a table marked bad that
  // split cannot be relied on, so it is put at 0 and index k is looked up as entry k.
  uint64_t first = d->bad_symtab ? 0 : d->symtab_header.sh_info;
  return {first, count};
}

elf_link_entry* global_entry(kov_file* file, uint64_t index) {
  symbol_range r = symbols_of(file);
  // Entries start at the first global: with first_global 5, index 7 is slot 2. A local index would
  // wrap round in the subtraction, so it is turned away here, as is one past the table.
  if (index < r.first_global || index >= r.count || elf_data(file)->symbol_entries == nullptr) return nullptr;
  return elf_follow_links(elf_data(file)->symbol_entries[index - r.first_global]);
}

bool create_dynamic_sections(kov_file* dyn, kov_link_info* info) {
  if (!elf_link_make_plt_dynbss_sections(dyn, info)) return false;
  const elf_backend_hooks* bed = elf_hooks(dyn);
  kov_section* s = kov_add_section_anyhow_flags(dyn, ".rela.dyn", bed->dynamic_section_flags | KOV_SEC_READONLY);
  if (s == nullptr) return false;
  s->alignment_power = 3;
  return true;
}

// An absolute 64-bit relocation in a position-independent output is done by the dynamic linker.
bool check_relocs(kov_file* file, kov_link_info* info, kov_section* section, const elf_reloc_record* relocs) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr || !table->dynamic_sections_made || !elf_output_is_pic(info)) return true;
  kov_section* rela_dyn = elf_dynamic_object_section(info, ".rela.dyn");
  if (rela_dyn == nullptr) return true;
  for (uint32_t k = 0; k < section->reloc_count; ++k) {
    // The low half of r_info is the type and the high half the symbol: 0x500000101 is type 257
    // against symbol 5.
    if ((relocs[k].r_info & 0xffffffff) != R_AARCH64_ABS64) continue;
    // Room is made before the symbol is looked up, because a relocation against a local symbol
    // takes a record too. The count per section below is kept for globals alone.
    rela_dyn->size += elf_size(file)->rela_size;
    elf_link_entry* h = global_entry(file, relocs[k].r_info >> 32);
    if (h == nullptr) continue;
    // One node stands for a pair of symbol and section, so three such relocations in one section
    // give one node with a count of 3.
    elf_dynamic_reloc_count* node = h->dynamic_relocs;
    while (node != nullptr && node->section != section) node = node->next;
    if (node == nullptr) {
      // Zeroed, so the count starts at 0 and the increment below serves new and found nodes alike.
      node = static_cast<elf_dynamic_reloc_count*>(kov_pool_zalloc(file, sizeof(elf_dynamic_reloc_count)));
      if (node == nullptr) return false;
      node->section = section;
      node->next = h->dynamic_relocs;
      h->dynamic_relocs = node;
    }
    ++node->count;
  }
  return true;
}

bool settle_dynamic_symbol(kov_link_info* info, elf_link_entry* entry) {
  entry->plt = elf_link_table_of(info)->plt_no_offset;
  return true;
}

bool size_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr || !table->dynamic_sections_made) return true;
  if (kov_section* interp = elf_dynamic_object_section(info, ".interp"); interp != nullptr) {
    interp->size = sizeof INTERPRETER;
    interp->contents = static_cast<uint8_t*>(kov_pool_alloc(output, interp->size));
    if (interp->contents == nullptr) return false;
    std::memcpy(interp->contents, INTERPRETER, sizeof INTERPRETER);
  }
  kov_section* rela_dyn = elf_dynamic_object_section(info, ".rela.dyn");
  // Decides both the allocation and what the standard tags are told about relocations; an existing
  // but empty .rela.dyn counts as none.
  bool relocations = rela_dyn != nullptr && rela_dyn->size != 0;
  if (relocations) {
    rela_dyn->contents = static_cast<uint8_t*>(kov_pool_zalloc(output, rela_dyn->size));
    if (rela_dyn->contents == nullptr) return false;
  }
  return elf_link_add_standard_dynamic_tags(output, info, relocations);
}

// A section without an output section gives 0, which leaves a symbol in it with its bare value.
// Otherwise a vma of 0x10000 and an offset of 0x40 give 0x10040.
uint64_t output_address(const kov_section* s) {
  return s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
}

// The value of the symbol a relocation names: a local symbol's place in the output, a defined global's, 0 for an
// undefined weak reference; an undefined one is reported.
bool symbol_value(kov_link_info* info, kov_file* input, kov_section* section, const elf_reloc_record& r,
                  const elf_symbol_record* locals, kov_section** local_sections, uint64_t* value) {
  uint64_t index = r.r_info >> 32;
  symbol_range range = symbols_of(input);
  *value = 0;
  if (index < range.first_global) {
    if (locals == nullptr) return true;
    const elf_symbol_record& sym = locals[index];
    kov_section* s = local_sections[index];
    *value = sym.st_value + (s != nullptr ? output_address(s) : 0);
    return true;
  }
  elf_link_entry* h = global_entry(input, index);
  // False makes relocate_section give up on the whole section; it comes from an index past the
  // table or a file without symbol entries.
  if (h == nullptr) return false;
  if (elf_entry_is_defined(h)) {
    // A value in the absolute section is already final, so no section address is added to it.
    kov_section* s = h->base.u.defined.section;
    *value = h->base.u.defined.value + (s != nullptr && !kov_is_absolute_section(s) ? output_address(s) : 0);
  } else if (h->base.state == LINK_SYM_UNDEFINED) {
    // The report does not stop the relocation: the value stays 0, true is returned and the caller
    // goes on to apply it.
    info->callbacks->on_undefined_symbol(info, elf_entry_name(h), input, section, r.r_offset, true);
  }
  return true;
}

int relocate_section(kov_file*, kov_link_info* info, kov_file* input, kov_section* section, uint8_t* contents,
                     elf_reloc_record* relocs, elf_symbol_record* local_symbols, kov_section** local_sections) {
  // A relocatable output keeps the relocations (RELA: the addend is in the record, not in the contents).
  if (elf_output_is_relocatable(info)) return 1;
  for (uint32_t k = 0; relocs != nullptr && k < section->reloc_count; ++k) {
    const elf_reloc_record& r = relocs[k];
    const kov_howto* howto = howto_of(r.r_info & 0xffffffff);
    if (howto == nullptr) {
      kov_report_error("%pB: unsupported relocation type %u in section `%pA'", input,
                       static_cast<unsigned>(r.r_info & 0xffffffff), section);
      continue;
    }
    uint64_t value;
    if (!symbol_value(info, input, section, r, local_symbols, local_sections, &value)) return 0;
    // The cast keeps a negative addend's bits, so adding it modulo 2^64 still subtracts: 0x1000
    // with an addend of -4 comes to 0xffc.
    kov_reloc_status status = kov_link_apply_relocation(howto, input, section, contents, r.r_offset, value,
                                                        static_cast<uint64_t>(r.r_addend));
    // Overflow goes to the callback and the loop carries on with the next record; another failure
    // ends the section with 0.
    if (status == RELOC_STATUS_OVERFLOW)
      info->callbacks->on_reloc_overflow(info, nullptr, "", howto->name, static_cast<uint64_t>(r.r_addend), input,
                                         section, r.r_offset);
    else if (status != RELOC_STATUS_OK)
      return 0;
  }
  return 1;
}

const elf_backend_hooks test_hooks = [] {
  elf_backend_hooks h = elf64_generic_hooks;
  h.architecture = KOV_ARCH_AARCH64;
  h.machine_number = elf::EM_AARCH64;
  h.max_page_size = 0x10000;
  h.min_page_size = h.common_page_size = h.relro_page_size = 0x1000;
  h.got_reserved_size = 24;
  h.option_bits = 0x043e46f8;
  h.create_dynamic_sections = create_dynamic_sections;
  h.check_relocs = check_relocs;
  h.settle_dynamic_symbol = settle_dynamic_symbol;
  h.size_dynamic_sections = size_dynamic_sections;
  h.relocate_section = relocate_section;
  h.reloc_targets_compatible = elf_relocs_compatible_same_vector;
  return h;
}();

const kov_target_vector test_vector = [] {
  kov_target_vector v = kov_vec_elf64_little;
  v.name = TEST_ELF_VECTOR;
  v.twin = nullptr;
  v.match_priority = 200;  // files opened by no name go to the library's own vectors
  v.backend_data = &test_hooks;
  v.new_link_table = elf_link_hash_table_create;
  v.link_add_symbols = elf_link_add_file_symbols;
  v.copy_link_symbol_type = elf_link_copy_symbol_type;
  v.define_bounds_symbols = elf_link_define_start_stop_symbol;
  v.final_link = kov_elf_final_link;
  return v;
}();

}  // namespace

const kov_target_vector& test_elf_vector() { return test_vector; }

void install_test_vectors() {
  // Built on the first call from the list in force then, and kept for the life of the program. A
  // second call installs the same list again and does not add the vector twice.
  static const std::vector<const kov_target_vector*> list = [] {
    std::vector<const kov_target_vector*> l(kov_target_list().begin(), kov_target_list().end());
    l.push_back(&test_vector);
    return l;
  }();
  kov_install_target_list(list);
}

}  // namespace linkdrv
