// The common shape of every ELF target vector: the generic ELF slot fillers, with room for a back end's own.
#pragma once

#include "kov/elf-write.h"
#include "kov/elflink.h"

// Builds an ELF vector whose slots hold the generic ELF routines; back ends replace the slots they fill themselves.
constexpr kov_target_vector elf_make_target_vector(const char* name, kov_byte_order order, bool is64, uint8_t priority,
                                         const kov_target_vector* twin, const elf_backend_hooks* hooks) {
  kov_target_vector v = kov_generic_vector(name, KOV_FLAVOUR_ELF, order, order);
  v.object_flags = 0xec1ff;
  v.section_flags = 0x3c1a13f;
  v.leading_char = 0;
  v.match_priority = priority;
  v.probe_object = is64 ? elf64_probe_object : elf32_probe_object;
  v.probe_core = is64 ? elf64_probe_core : elf32_probe_core;
  v.start_object = elf_start_object;
  v.start_core = elf_start_core;
  v.finish_object = elf_write_object_file;
  v.finish_core = elf_write_core_file;
  v.close_and_release = elf_release_on_close;
  v.drop_cached_data = elf_free_cached_data;
  v.on_new_section = elf_init_new_section;
  v.copy_file_private = elf_copy_file_private;
  v.init_section_private = elf_init_section_private;
  v.copy_section_private = elf_copy_section_private;
  v.copy_symbol_private = elf_copy_symbol_private;
  v.copy_header_private = elf_copy_header_private;
  v.print_private = elf_print_private_headers;
  v.core_command = elf_core_failing_command;
  v.core_signal = elf_core_failing_signal;
  v.core_matches_program = elf_core_matches_program;
  v.core_process_id = elf_core_pid;
  v.symbol_table_bound = elf_symbol_table_bound;
  v.read_symbol_table = elf_read_symbol_table;
  v.new_symbol = elf_new_symbol_record;
  v.print_symbol_info = elf_show_symbol;
  v.describe_symbol = elf_describe_symbol;
  v.symbol_version_text = elf_symbol_version_text;
  v.is_local_label = elf_local_label_name_p;
  v.get_lineno = _kov_elf_get_lineno;
  v.nearest_source_line = elf_nearest_source_line;
  v.source_line_of_symbol = elf_source_line_of_symbol;
  v.inlined_caller = elf_inlined_caller;
  v.reloc_table_bound = elf_reloc_table_bound;
  v.read_relocs = elf_read_relocs;
  v.store_relocs = kov_generic_attach_relocs;
  v.choose_arch_mach = elf_choose_arch_mach;
  v.write_section_contents = elf_write_section_contents;
  v.headers_size = elf_header_size;
  v.link_add_symbols = is64 ? elf64_generic_add_symbols : elf32_generic_add_symbols;
  v.link_scan_relocs = elf_link_scan_object_relocs;
  v.collect_unused_sections = elf_link_collect_garbage_sections;
  v.link_once_check = elf_link_note_already_linked;
  v.merge_mergeable_sections = elf_link_merge_mergeable_sections;
  v.match_section_flags = elf_lookup_input_section_flags;
  v.hide_link_symbol = elf_link_hide_symbol_in_output;
  v.is_group = elf_is_group_member;
  v.group_signature = elf_group_name_of;
  v.dynamic_symbol_table_bound = elf_dynamic_symbol_table_bound;
  v.read_dynamic_symbols = elf_read_dynamic_symbols;
  v.make_synthetic_symbols = elf_make_plt_synthetic_symbols;
  v.dynamic_reloc_table_bound = elf_dynamic_reloc_table_bound;
  v.read_dynamic_relocs = elf_read_dynamic_relocs;
  v.twin = twin;
  v.backend_data = hooks;
  return v;
}
