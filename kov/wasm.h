// WebAssembly: the module format ("wasm") and the WebAssembly ELF back end ("elf32-wasm32").
#pragma once

#include "kov/elf.h"

// Per-file data of a module: the function names of its "name" section, as symbols.
struct wasm_module_data {
  kov_symbol* symbols;
  uint64_t symbol_count;
};

inline constexpr uint64_t WASM_FIRST_SECTION_VMA = 0x80000000;

kov_probe_cleanup_fn wasm_probe_module(kov_file* file);
bool wasm_new_file_data(kov_file* file);
bool wasm_finish_header(kov_file* file);
bool wasm_write_section_contents(kov_file* file, kov_section* section, const void* data, uint64_t offset,
                                 uint64_t count);
// An unsigned LEB128 number read from the file: the value, the bytes it took, and `error` set when the number ran
// into the end of the file or needs more than 64 bits.
uint64_t wasm_read_varuint(kov_file* file, bool* error, unsigned* byte_count);

const kov_howto* elf32_wasm32_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* elf32_wasm32_howto_for_name(kov_file* file, const char* name);
bool elf32_wasm32_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
