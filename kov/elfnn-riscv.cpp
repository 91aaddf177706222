// The RISC-V ELF targets of both word sizes and byte orders: vectors, back-end records, per-file data, the machine
// after probing, PLT slot addresses, attributes and core notes.
#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/elfxx-riscv.h"

#include <cstring>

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
