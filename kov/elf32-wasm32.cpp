// The WebAssembly ELF target: the generic little-endian ELF32 target with the wasm32 machine and its two
// relocation types, linked by the core's generic linker.
#include "kov/elf-backend.h"
#include "kov/elf-target.h"
#include "kov/kov-link.h"
#include "kov/wasm.h"

#include <array>

namespace {

constexpr uint16_t EM_WEBASSEMBLY = 0x4157;

constexpr std::array<kov_howto, 2> wasm32_howtos = {{
    {0, elf_howto_size_code(0), 0, 0, 0, OVERFLOW_NONE, 0, 0, 0, 0, 0, 0, elf_generic_reloc, "R_WASM32_NONE"},
    {1, elf_howto_size_code(4), 32, 0, 0, OVERFLOW_BITFIELD, 0, 0, 0, 0, 0xffffffff, 0xffffffff, elf_generic_reloc,
     "R_WASM32_32"},
}};

// Every field that this record does not set is the generic ELF32 record's. Copied when the library starts, so that
// it follows that record.
const elf_backend_hooks wasm32_record = [] {
  elf_backend_hooks h = elf32_generic_hooks;
  h.architecture = KOV_ARCH_WASM32;
  h.private_layout_id = ELF_LAYOUT_WASM;
  h.os_variant = ELF_OS_GENERIC;
  h.machine_number = EM_WEBASSEMBLY;
  h.max_page_size = h.min_page_size = h.common_page_size = h.relro_page_size = 0x1000;
  h.size_ops = &elf32_size_ops;
  h.rela_howto_lookup = elf32_wasm32_howto_for_reloc;
  h.rel_howto_lookup = nullptr;
  // rela_allowed, rela_by_default, rela_for_plt_and_copies, relocatable_adjusts_addends, uses_got_plt,
  // plt_not_writable, plt_align_log2 2, supports_gc, defines_got_symbol, uses_dynbss, uses_dynrelro,
  // exec_stack_default.
  h.option_bits = 0x13a4678;
  return h;
}();

constexpr kov_target_vector wasm32_vector() {
  kov_target_vector v = elf_make_target_vector("elf32-wasm32", KOV_LITTLE_ENDIAN, false, 1, nullptr, &wasm32_record);
  v.howto_for_code = elf32_wasm32_howto_for_code;
  v.howto_for_name = elf32_wasm32_howto_for_name;
  v.link_add_symbols = kov_link_add_file_symbols_generic;
  v.final_link = kov_generic_link_finish;
  return v;
}

}  // namespace

constinit const kov_target_vector kov_vec_elf32_wasm32 = wasm32_vector();

const kov_howto* elf32_wasm32_howto_for_code(kov_file*, kov_reloc_code code) {
  if (code == KOV_RELOC_32) return &wasm32_howtos[1];
  if (code == KOV_RELOC_NONE) return &wasm32_howtos[0];
  return nullptr;
}

const kov_howto* elf32_wasm32_howto_for_name(kov_file*, const char* name) {
  return elf_howto_by_name(wasm32_howtos, name);
}

bool elf32_wasm32_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  uint64_t type = elf32_reloc_type(record->r_info);
  if (type >= wasm32_howtos.size()) return elf_refuse_reloc_type(file, entry, type);
  entry->howto = &wasm32_howtos[type];
  return true;
}
