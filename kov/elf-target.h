// The common shape of every ELF target vector: the generic ELF slot fillers, with room for a back end's own.
#pragma once

#include "kov/elf.h"

// Builds an ELF vector whose slots hold the generic ELF routines; back ends replace the slots they fill themselves.
constexpr kov_target_vector elf_make_target_vector(const char* name, kov_byte_order order, bool is64, uint8_t priority,
                                         const kov_target_vector* twin, const elf_backend_hooks* hooks) {
  kov_target_vector v{};
  v.name = name;
  v.flavour = KOV_FLAVOUR_ELF;
  v.data_order = order;
  v.header_order = order;
  v.object_flags = 0xec1ff;
  v.section_flags = 0x3c1a13f;
  v.leading_char = 0;
  v.ar_pad_char = '/';
  v.ar_name_max = 15;
  v.match_priority = priority;
  v.keep_section_symbols = true;
  bool little = order == KOV_LITTLE_ENDIAN;
  v.load_data_u64 = v.load_header_u64 = little ? kov_load_le64 : kov_load_be64;
  v.load_data_s64 = v.load_header_s64 = little ? kov_load_le64_signed : kov_load_be64_signed;
  v.store_data_64 = v.store_header_64 = little ? kov_store_le64 : kov_store_be64;
  v.load_data_u32 = v.load_header_u32 = little ? kov_load_le32 : kov_load_be32;
  v.load_data_s32 = v.load_header_s32 = little ? kov_load_le32_signed : kov_load_be32_signed;
  v.store_data_32 = v.store_header_32 = little ? kov_store_le32 : kov_store_be32;
  v.load_data_u16 = v.load_header_u16 = little ? kov_load_le16 : kov_load_be16;
  v.load_data_s16 = v.load_header_s16 = little ? kov_load_le16_signed : kov_load_be16_signed;
  v.store_data_16 = v.store_header_16 = little ? kov_store_le16 : kov_store_be16;
  v.probe_unknown = kov_probe_wrong_format;
  v.probe_object = is64 ? elf64_probe_object : elf32_probe_object;
  v.probe_archive = kov_probe_wrong_format;
  v.probe_core = is64 ? elf64_probe_core : elf32_probe_core;
  v.start_unknown = kov_op_invalid;
  v.start_object = elf_start_object;
  v.start_archive = kov_op_invalid;
  v.start_core = elf_start_core;
  v.finish_unknown = kov_op_invalid;
  v.finish_object = kov_op_invalid;
  v.finish_archive = kov_op_invalid;
  v.finish_core = kov_op_invalid;
  v.close_and_release = elf_release_on_close;
  v.drop_cached_data = kov_free_cached_data;
  v.on_new_section = elf_init_new_section;
  v.read_section_contents = kov_generic_read_section_contents;
  v.read_section_window = _kov_generic_get_section_contents_in_window;
  v.copy_file_private = elf_copy_file_private;
  v.merge_file_private = kov_no_merge_private;
  v.init_section_private = kov_generic_init_section_private;
  v.copy_section_private = kov_no_copy_section_private;
  v.copy_symbol_private = kov_no_copy_symbol_private;
  v.copy_header_private = kov_no_copy_private;
  v.store_private_flags = kov_no_private_flags;
  v.print_private = kov_no_print_private;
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
  v.is_special_symbol = [](kov_file*, kov_symbol*) { return false; };
  v.get_lineno = _kov_elf_get_lineno;
  v.nearest_source_line = elf_nearest_source_line;
  v.source_line_of_symbol = elf_source_line_of_symbol;
  v.inlined_caller = elf_inlined_caller;
  v.reloc_table_bound = elf_reloc_table_bound;
  v.read_relocs = elf_read_relocs;
  v.store_relocs = kov_generic_attach_relocs;
  v.choose_arch_mach = elf_choose_arch_mach;
  v.write_section_contents = kov_generic_write_section_contents;
  v.link_add_symbols = is64 ? elf64_generic_add_symbols : elf32_generic_add_symbols;
  v.is_group = elf_is_group_member;
  v.group_signature = elf_group_name_of;
  v.drop_group = kov_generic_keep_group;
  v.dynamic_symbol_table_bound = elf_dynamic_symbol_table_bound;
  v.read_dynamic_symbols = elf_read_dynamic_symbols;
  v.make_synthetic_symbols = elf_make_plt_synthetic_symbols;
  v.dynamic_reloc_table_bound = elf_dynamic_reloc_table_bound;
  v.read_dynamic_relocs = elf_read_dynamic_relocs;
  v.twin = twin;
  v.backend_data = hooks;
  return v;
}
