// Target vectors (one constant record per object-file format), I/O operations, the target list and generic slot fillers.
#pragma once

#include "kov/kov.h"

#include <span>

// Defines the record of constants and function pointers through which callers reach an object-file
// format, and the separate record of stream operations for a file's bytes. A format builds its
// record at compile time: kov_generic_vector puts a default in every function slot, and the format
// then overwrites the ones it supports, so calls through such a vector need no null test. Lookup
// by name, detection and the default target all hand back pointers to constant records, so
// changing state has to live in the kov_file passed to a slot. The byte-order helpers and fillers
// come before the builder because it takes their addresses.
struct kov_symbol_info;
struct kov_window;
struct kov_flag_request;
struct kov_line_record;

// The eight I/O operations of a stream kind (file cache, callback stream, in-memory file).
struct kov_io_ops {
  // Count and result are both signed 64-bit values, so a single return value has room for a byte
  // count and for a negative mark beside it.
  int64_t (*read)(kov_file* file, void* buffer, int64_t count);
  int64_t (*write)(kov_file* file, const void* buffer, int64_t count);
  int64_t (*tell)(kov_file* file);
  // The whence argument says what the offset counts from, as in fseek, which is why the offset is
  // signed: going back 4 bytes from the current place is offset -4 with SEEK_CUR.
  int (*seek)(kov_file* file, int64_t offset, int whence);
  int (*close)(kov_file* file);
  int (*flush)(kov_file* file);
  int (*stat)(kov_file* file, struct stat* st);
  // Besides the returned pointer, the mapping's own start and length come back through the last
  // two arguments. They can differ from what was asked, because POSIX mmap takes only page-aligned
  // offsets: with 4096-byte pages, data at offset 5000 needs a mapping that starts at 4096, and
  // the wanted bytes lie 904 bytes into it. Unmapping needs the mapping's own start and length,
  // not the data pointer.
  void* (*map)(kov_file* file, void* address, uint64_t length, int protection, int flags, int64_t offset,
               void** mapped_address, uint64_t* mapped_length);
};

// One object-file format. The slots are in their fixed order; formats fill unsupported ones with generic fillers.
struct kov_target_vector {
  // The record holds the pointer and no copy of the text, so the name must live as long as the
  // vector does; a string literal meets that.
  const char* name;
  kov_flavour flavour;
  // Data order and header order are separate because a format may store section contents in one
  // order and its own headers in the other. The two groups of load and store slots below must
  // agree with these fields, since a caller may go by the field or by the slot.
  kov_byte_order data_order;
  kov_byte_order header_order;
  kov_file_flags object_flags;
  kov_section_flags section_flags;
  char leading_char;
  char ar_pad_char;
  uint8_t ar_name_max;
  // Ranks vectors against one another during detection. kov_generic_vector leaves it at zero, so
  // formats that don't set it tie.
  uint8_t match_priority;
  bool keep_section_symbols;

  // 1-9: data byte order
  uint64_t (*load_data_u64)(const void* bytes);
  // The s slots widen with the sign and the u slots with zeros, both to 64 bits. Read as 16-bit
  // little-endian data, the bytes FE FF give -2 through the s slot and 65534 through the u slot,
  // so the choice matters as soon as the value is used in 64-bit arithmetic.
  int64_t (*load_data_s64)(const void* bytes);
  // The value is 64 bits wide for every store width, which gives all the store slots one type. The
  // slot's width decides how many bytes are written, so a narrower store drops the high bits: a
  // 16-bit store of 0x12345 keeps 0x2345.
  void (*store_data_64)(uint64_t value, void* bytes);
  uint64_t (*load_data_u32)(const void* bytes);
  int64_t (*load_data_s32)(const void* bytes);
  void (*store_data_32)(uint64_t value, void* bytes);
  uint64_t (*load_data_u16)(const void* bytes);
  int64_t (*load_data_s16)(const void* bytes);
  void (*store_data_16)(uint64_t value, void* bytes);
  // 10-18: header byte order
  uint64_t (*load_header_u64)(const void* bytes);
  // Use this group for fields of the format's own headers and the data group for section contents.
  // Mixing them up goes unnoticed while both orders are equal and gives swapped values on a vector
  // where they differ.
  int64_t (*load_header_s64)(const void* bytes);
  void (*store_header_64)(uint64_t value, void* bytes);
  uint64_t (*load_header_u32)(const void* bytes);
  int64_t (*load_header_s32)(const void* bytes);
  void (*store_header_32)(uint64_t value, void* bytes);
  uint64_t (*load_header_u16)(const void* bytes);
  int64_t (*load_header_s16)(const void* bytes);
  void (*store_header_16)(uint64_t value, void* bytes);
  // 19-22: probes
  kov_probe_cleanup_fn (*probe_unknown)(kov_file* file);
  // A probe returns a function pointer where a bool might be expected, so that a format which
  // recognizes the file can also hand back the way to undo what the probe set up. kov_no_cleanup
  // has the right shape for a probe that leaves nothing behind.
  kov_probe_cleanup_fn (*probe_object)(kov_file* file);
  kov_probe_cleanup_fn (*probe_archive)(kov_file* file);
  kov_probe_cleanup_fn (*probe_core)(kov_file* file);
  // 23-30: start and finish writing a file of each format
  bool (*start_unknown)(kov_file* file);
  // The start and finish slots run in the same order as the probes: unknown, object, archive,
  // core. A format that can write one kind of file has to supply both slots of that kind, since
  // the generic object and core pairs refuse at either end.
  bool (*start_object)(kov_file* file);
  bool (*start_archive)(kov_file* file);
  bool (*start_core)(kov_file* file);
  bool (*finish_unknown)(kov_file* file);
  bool (*finish_object)(kov_file* file);
  bool (*finish_archive)(kov_file* file);
  bool (*finish_core)(kov_file* file);
  // 31-35: file and section life
  bool (*close_and_release)(kov_file* file);
  bool (*drop_cached_data)(kov_file* file);
  // The generic vector puts kov_make_section_symbol here. A format with its own hook displaces it,
  // so that hook has to call it or create the section symbol in another way.
  bool (*on_new_section)(kov_file* file, kov_section* section);
  bool (*read_section_contents)(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count);
  // Covers the same range of a section as the slot above, but the bytes are reached through the
  // kov_window and not through a buffer that the caller has sized for count bytes.
  bool (*read_section_window)(kov_file* file, kov_section* section, kov_window* window, uint64_t offset, uint64_t count);
  // 36-43: private data
  bool (*copy_file_private)(kov_file* input, kov_file* output);
  // The output file isn't a parameter, unlike in the copy slots; an implementation can find it
  // only through info.
  bool (*merge_file_private)(kov_file* input, kov_link_info* info);
  // Takes the same four arguments as copy_section_private plus the link info, so an implementation
  // can tell what kind of link it is preparing the section for.
  bool (*init_section_private)(kov_file* input, kov_section* input_section, kov_file* output,
                               kov_section* output_section, kov_link_info* info);
  bool (*copy_section_private)(kov_file* input, kov_section* input_section, kov_file* output,
                               kov_section* output_section);
  bool (*copy_symbol_private)(kov_file* input, kov_symbol* input_symbol, kov_file* output, kov_symbol* output_symbol);
  bool (*copy_header_private)(kov_file* input, kov_file* output);
  bool (*store_private_flags)(kov_file* file, uint32_t flags);
  bool (*print_private)(kov_file* file, std::FILE* stream);
  // 44-47: core files
  const char* (*core_command)(kov_file* file);
  int (*core_signal)(kov_file* file);
  // The core file comes first and the program second. Both have the same type, so swapped
  // arguments compile without a warning.
  bool (*core_matches_program)(kov_file* core, kov_file* program);
  int (*core_process_id)(kov_file* file);
  // 48-58: archives
  bool (*read_archive_map)(kov_file* file);
  bool (*read_long_name_table)(kov_file* file);
  bool (*build_long_name_table)(kov_file* file, char** table, uint64_t* size, const char** name);
  // Writes the name straight into the raw member header and returns nothing, so it has no way to
  // report that a name was too long. Such names belong in the table that build_long_name_table
  // makes.
  void (*truncate_member_name)(kov_file* file, const char* path, char* header);
  bool (*write_archive_map)(kov_file* file, uint64_t long_name_member_size, kov_ar_map_item* items, unsigned count,
                            uint64_t string_size);
  void* (*read_member_header)(kov_file* file);
  bool (*write_member_header)(kov_file* archive, kov_file* member);
  // Walks an archive by handing the member just returned back in as previous, so that member must
  // still be open when the next one is asked for.
  kov_file* (*next_member)(kov_file* archive, kov_file* previous);
  kov_file* (*member_at_index)(kov_file* archive, uint64_t index);
  int (*stat_member)(kov_file* file, struct stat* st);
  bool (*refresh_map_timestamp)(kov_file* file);
  // 59-73: symbols and debugging information
  int64_t (*symbol_table_bound)(kov_file* file);
  // The array needs one element more than the number of symbols, for the null pointer that ends
  // it. Even the generic filler, which reports 0 symbols, writes symbols[0], so an array of length
  // zero is not enough.
  int64_t (*read_symbol_table)(kov_file* file, kov_symbol** symbols);
  kov_symbol* (*new_symbol)(kov_file* file);
  void (*print_symbol_info)(kov_file* file, std::FILE* stream, kov_symbol* symbol, kov_print_symbol_kind how);
  void (*describe_symbol)(kov_file* file, kov_symbol* symbol, kov_symbol_info* info);
  // The text is the return value and hidden is a second result. The generic filler returns null
  // and leaves *hidden as it was, so set it before the call if it is read afterwards.
  const char* (*symbol_version_text)(kov_file* file, kov_symbol* symbol, bool base_only, bool* hidden);
  bool (*is_local_label)(kov_file* file, const char* name);
  bool (*is_special_symbol)(kov_file* file, kov_symbol* symbol);
  kov_line_record* (*get_lineno)(kov_file* file, kov_symbol* symbol);
  // The source-line slots keep the `symbols` array of their first call in the file's debugging state, and the
  // relocation slots keep pointers into theirs with the relocations they cache: such an array must stay valid and
  // unchanged until the file is closed.
  bool (*nearest_source_line)(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                              const char** file_name, const char** function_name, unsigned* line,
                              unsigned* discriminator);
  // Takes a symbol where nearest_source_line takes a section and an offset, and has no function
  // name among its results.
  bool (*source_line_of_symbol)(kov_file* file, kov_symbol** symbols, kov_symbol* symbol, const char** file_name,
                                unsigned* line);
  // Has no section, offset or symbol argument, so its starting point can only be what the file
  // remembers of an earlier source-line lookup. Another lookup on the same file in between can
  // change which caller is reported.
  bool (*inlined_caller)(kov_file* file, const char** file_name, const char** function_name, unsigned* line);
  kov_symbol* (*new_debug_symbol)(kov_file* file);
  // The entries are opaque to the caller, who steps through them by entry_size bytes and turns
  // them into symbols with compact_symbol_to_symbol. Both calls have to go through the same vector
  // and pass the same dynamic value, or the entries are read in the wrong layout.
  int64_t (*read_compact_symbols)(kov_file* file, bool dynamic, void** out, unsigned* entry_size);
  kov_symbol* (*compact_symbol_to_symbol)(kov_file* file, bool dynamic, const void* entry, kov_symbol* spare);
  // 74-83: relocations and section contents
  int64_t (*reloc_table_bound)(kov_file* file, kov_section* section);
  // Call reloc_table_bound for the same section first, because relocs must already have room for
  // the pointers stored through it.
  int64_t (*read_relocs)(kov_file* file, kov_section* section, kov_reloc_entry** relocs, kov_symbol** symbols);
  void (*store_relocs)(kov_file* file, kov_section* section, kov_reloc_entry** relocs, unsigned count);
  const kov_howto* (*howto_for_code)(kov_file* file, kov_reloc_code code);
  const kov_howto* (*howto_for_name)(kov_file* file, const char* name);
  bool (*choose_arch_mach)(kov_file* file, kov_arch_number arch, uint32_t mach);
  bool (*write_section_contents)(kov_file* file, kov_section* section, const void* buffer, uint64_t offset,
                                 uint64_t count);
  int (*headers_size)(kov_file* file, kov_link_info* info);
  uint8_t* (*relocated_section_contents)(kov_file* file, kov_link_info* info, kov_link_order_entry* link_order,
                                         uint8_t* buffer, bool relocatable, kov_symbol** symbols);
  // The return value and again answer different questions: whether the pass succeeded, and whether
  // another one is wanted. Another pass can be useful because shrinking one section moves others
  // closer together.
  bool (*relax_section)(kov_file* file, kov_section* section, kov_link_info* info, bool* again);
  // 84-100: linking
  kov_link_symbol_table* (*new_link_table)(kov_file* file);
  bool (*link_add_symbols)(kov_file* file, kov_link_info* info);
  void (*link_symbols_only)(kov_section* section, kov_link_info* info);
  void (*copy_link_symbol_type)(kov_file* file, kov_link_symbol_entry* to, kov_link_symbol_entry* from);
  bool (*final_link)(kov_file* file, kov_link_info* info);
  bool (*may_split_section)(kov_file* file, kov_section* section);
  bool (*link_scan_relocs)(kov_file* file, kov_link_info* info);
  // Runs on the whole link and not on one section. The generic filler removes nothing and still
  // returns true, so a true result doesn't show that anything was collected.
  bool (*collect_unused_sections)(kov_file* file, kov_link_info* info);
  bool (*match_section_flags)(kov_link_info* info, const kov_flag_request* request, kov_section* section);
  bool (*merge_mergeable_sections)(kov_file* file, kov_link_info* info);
  bool (*is_group)(kov_file* file, const kov_section* section);
  const char* (*group_signature)(kov_file* file, const kov_section* section);
  bool (*drop_group)(kov_file* file, kov_section* section);
  bool (*link_once_check)(kov_file* file, kov_section* section, kov_link_info* info);
  bool (*define_common)(kov_file* file, kov_link_info* info, kov_link_symbol_entry* entry);
  void (*hide_link_symbol)(kov_file* file, kov_link_info* info, kov_link_symbol_entry* entry);
  kov_link_symbol_entry* (*define_bounds_symbols)(kov_link_info* info, const char* name, kov_section* section);
  // 101-105: dynamic symbols and relocations
  int64_t (*dynamic_symbol_table_bound)(kov_file* file);
  int64_t (*read_dynamic_symbols)(kov_file* file, kov_symbol** symbols);
  // Gets the ordinary and the dynamic symbols as two arrays with their own counts and hands the
  // new symbols back through out. The generic filler returns -1 without touching *out.
  int64_t (*make_synthetic_symbols)(kov_file* file, int64_t symbol_count, kov_symbol** symbols, int64_t dynamic_count,
                                    kov_symbol** dynamic_symbols, kov_symbol** out);
  int64_t (*dynamic_reloc_table_bound)(kov_file* file);
  int64_t (*read_dynamic_relocs)(kov_file* file, kov_reloc_entry** relocs, kov_symbol** symbols);

  // Null in a vector fresh from kov_generic_vector, so code that follows it has to test for null
  // first.
  const kov_target_vector* twin;
  // Untyped, since each format keeps its own kind of record here. Check that the vector belongs to
  // the expected format before casting, because the compiler can't.
  const void* backend_data;
};

// ---------------------------------------------------------------------------------------------------------------
// The target list

// The vectors of every format, by list name. Each is defined by the file of its format; the list holds only the
// vectors whose format is built.
extern const kov_target_vector kov_vec_pe_x86_64;
// These declarations define nothing. Naming a vector whose format isn't built compiles but fails
// at link time, so code that must work with any set of formats should go through kov_target_list
// or a lookup by name.
extern const kov_target_vector kov_vec_pei_x86_64;
extern const kov_target_vector kov_vec_pe_bigobj_x86_64;
extern const kov_target_vector kov_vec_elf64_x86_64;
extern const kov_target_vector kov_vec_elf64_l1om;
extern const kov_target_vector kov_vec_elf64_k1om;
extern const kov_target_vector kov_vec_pe_i386;
extern const kov_target_vector kov_vec_pei_i386;
extern const kov_target_vector kov_vec_elf32_i386;
extern const kov_target_vector kov_vec_elf32_iamcu;
extern const kov_target_vector kov_vec_elf64_little;
extern const kov_target_vector kov_vec_elf64_big;
extern const kov_target_vector kov_vec_elf32_little;
extern const kov_target_vector kov_vec_elf32_big;
extern const kov_target_vector kov_vec_elf64_littleaarch64;
extern const kov_target_vector kov_vec_elf64_bigaarch64;
extern const kov_target_vector kov_vec_elf32_littleaarch64;
extern const kov_target_vector kov_vec_elf32_bigaarch64;
extern const kov_target_vector kov_vec_elf32_littlearm;
extern const kov_target_vector kov_vec_elf32_bigarm;
extern const kov_target_vector kov_vec_elf32_littlearm_fdpic;
extern const kov_target_vector kov_vec_elf32_bigarm_fdpic;
extern const kov_target_vector kov_vec_elf32_avr;
extern const kov_target_vector kov_vec_coff_i386;
extern const kov_target_vector kov_vec_elf32_x86_64;
extern const kov_target_vector kov_vec_elf32_littleriscv;
extern const kov_target_vector kov_vec_elf64_littleriscv;
extern const kov_target_vector kov_vec_elf32_bigriscv;
extern const kov_target_vector kov_vec_elf64_bigriscv;
extern const kov_target_vector kov_vec_elf32_xtensa_le;
extern const kov_target_vector kov_vec_elf32_xtensa_be;
extern const kov_target_vector kov_vec_elf32_wasm32;
extern const kov_target_vector kov_vec_wasm;
extern const kov_target_vector kov_vec_srec;
extern const kov_target_vector kov_vec_symbolsrec;
extern const kov_target_vector kov_vec_verilog;
extern const kov_target_vector kov_vec_tekhex;
extern const kov_target_vector kov_vec_binary;
extern const kov_target_vector kov_vec_ihex;
extern const kov_target_vector kov_vec_plugin;

// The built vectors in list order.
std::span<const kov_target_vector* const> kov_target_list();
// Replaces the list walked by name lookup and detection (tests install vectors of known priorities); an empty span
// restores the built list. Returns nothing: the built list is constant.
void kov_install_target_list(std::span<const kov_target_vector* const> list);

const kov_target_vector* kov_lookup_target_name(const char* name);
const kov_target_vector* kov_resolve_target(const char* name, kov_file* file);
const kov_target_vector* kov_default_target();
// The first of the candidates that goes with the built-in default target (its PE family), or null: detection's
// choice among vectors that fit a file equally well.
const kov_target_vector* kov_preferred_target(std::span<const kov_target_vector* const> candidates);
bool kov_choose_default_target(const char* name);
const kov_target_vector* kov_target_info(const char* name, kov_file* file, bool* big_endian, int* leading_char,
                                         const char** default_arch);
// The list comes without a count, so its end must be marked inside the array. The bool gives the
// answer and entry carries the matching element back to the caller.
bool kov_name_in_list(const char* name, const char* const* list, const char** entry);
const char** kov_target_names();
// The argument pointer is passed through to the predicate, so a search can carry its own state
// without global variables. The predicate must cast it back to the type that the caller supplied.
const kov_target_vector* kov_search_targets(int (*predicate)(const kov_target_vector*, void*), void* argument);
const char* kov_flavour_name(kov_flavour flavour);

// ---------------------------------------------------------------------------------------------------------------
// Byte-order helpers (the load/store slots)

uint64_t kov_load_be16(const void* p);
// The loaders and storers for 16, 32 and 64 bits have exactly the types of the vector's slots, so
// they can be assigned without wrappers. A change to one signature here has to be made to the slot
// and its opposite-order partner too.
uint64_t kov_load_le16(const void* p);
int64_t kov_load_be16_signed(const void* p);
int64_t kov_load_le16_signed(const void* p);
void kov_store_be16(uint64_t v, void* p);
void kov_store_le16(uint64_t v, void* p);
// The vector has no 24-bit slots, so a caller has to choose between the two byte orders itself,
// from data_order or header_order.
uint64_t kov_load_be24(const void* p);
uint64_t kov_load_le24(const void* p);
void kov_store_be24(uint64_t v, void* p);
void kov_store_le24(uint64_t v, void* p);
uint64_t kov_load_be32(const void* p);
uint64_t kov_load_le32(const void* p);
int64_t kov_load_be32_signed(const void* p);
int64_t kov_load_le32_signed(const void* p);
void kov_store_be32(uint64_t v, void* p);
void kov_store_le32(uint64_t v, void* p);
uint64_t kov_load_be64(const void* p);
uint64_t kov_load_le64(const void* p);
int64_t kov_load_be64_signed(const void* p);
int64_t kov_load_le64_signed(const void* p);
void kov_store_be64(uint64_t v, void* p);
void kov_store_le64(uint64_t v, void* p);
// Width and byte order are run-time arguments, which serves fields whose size is known only from a
// table or has no slot in the vector.
void kov_put_bits(uint64_t value, void* buffer, unsigned bits, bool big_endian);
uint64_t kov_get_bits(const void* buffer, unsigned bits, bool big_endian);
// Each LEB128 byte carries 7 bits, lowest group first, and a clear top bit ends the number: E5 8E
// 26 is 0x65 + (0x0E << 7) + (0x26 << 14) = 624485, and count becomes 3. There is no end argument,
// so the caller must know that the number ends inside its buffer.
uint64_t kov_read_uleb128(const uint8_t* buffer, unsigned* count);
// Bit 6 of the last byte is the sign and fills the bits above it: the single byte 7F is -1 here
// but 127 in the unsigned reading.
int64_t kov_read_sleb128(const uint8_t* buffer, unsigned* count);
// Takes the address of the cursor so that it can move it past the number, and an end pointer to
// stop at, which suits data whose last number may be cut short. A signed value also comes back as
// uint64_t, so the caller has to cast it to int64_t.
uint64_t kov_read_leb128_bounded(const uint8_t** cursor, bool is_signed, const uint8_t* end);
// A 64-bit value needs up to 10 bytes, as 9 groups of 7 bits cover only 63; the end pointer tells
// the writer how much room there is.
uint8_t* kov_write_uleb128(uint8_t* buffer, uint8_t* end, uint64_t value);
// Rounds up to the next whole power: both 5 and 8 give 3, since 2 to the power 3 is the first
// power of two not below either.
unsigned kov_ceil_log2(uint64_t n);

// ---------------------------------------------------------------------------------------------------------------
// Generic slot fillers

bool kov_op_false(kov_file* file);
// The fillers repeat the parameter lists of the slots they serve, because a function pointer slot
// takes only an exact match. That is why several of them give the same answer with different
// arguments.
bool kov_op_true(kov_file* file);
void kov_no_cleanup(kov_file* file);
bool kov_op_invalid(kov_file* file);
int64_t kov_op_invalid_zero(kov_file* file);
int64_t kov_op_invalid_minus_one(kov_file* file);
kov_probe_cleanup_fn kov_probe_wrong_format(kov_file* file);
void* kov_no_member_header(kov_file* file);
const char* kov_core_no_command(kov_file* file);
int kov_core_no_signal(kov_file* file);
int kov_core_no_pid(kov_file* file);
bool kov_core_never_matches(kov_file* core, kov_file* program);
bool kov_no_merge_private(kov_file* input, kov_link_info* info);
// Fills two slots, copy_file_private and copy_header_private, which share one signature; a change
// of behaviour here reaches both.
bool kov_no_copy_private(kov_file* input, kov_file* output);
bool kov_no_private_flags(kov_file* file, uint32_t flags);
bool kov_no_copy_section_private(kov_file* input, kov_section* input_section, kov_file* output,
                                 kov_section* output_section);
bool kov_no_copy_symbol_private(kov_file* input, kov_symbol* input_symbol, kov_file* output, kov_symbol* output_symbol);
bool kov_no_print_private(kov_file* file, std::FILE* stream);
bool kov_generic_init_section_private(kov_file* input, kov_section* input_section, kov_file* output,
                                      kov_section* output_section, kov_link_info* info);
int64_t kov_empty_reloc_bound(kov_file* file, kov_section* section);
int64_t kov_no_relocs(kov_file* file, kov_section* section, kov_reloc_entry** relocs, kov_symbol** symbols);
void kov_no_set_relocs(kov_file* file, kov_section* section, kov_reloc_entry** relocs, unsigned count);
// Has the same signature as kov_no_set_relocs, the one that the generic vector installs. A format
// that writes relocations must put this or its own routine in store_relocs.
void kov_generic_attach_relocs(kov_file* file, kov_section* section, kov_reloc_entry** relocs, unsigned count);
bool kov_generic_no_group(kov_file* file, const kov_section* section);
const char* kov_generic_no_group_name(kov_file* file, const kov_section* section);
bool kov_generic_keep_group(kov_file* file, kov_section* section);
bool _kov_generic_get_section_contents_in_window(kov_file* file, kov_section* section, kov_window* window,
                                                 uint64_t offset, uint64_t count);
bool kov_generic_relax_noop(kov_file* file, kov_section* section, kov_link_info* info, bool* again);
bool kov_generic_section_flag_filter(kov_link_info* info, const kov_flag_request* request, kov_section* section);
// The generic linker's slot fillers (kov-link.h).
void kov_generic_link_symbols_only(kov_section* section, kov_link_info* info);
bool kov_generic_place_common(kov_file* output, kov_link_info* info, kov_link_symbol_entry* entry);
kov_link_symbol_entry* kov_generic_define_section_bound_symbol(kov_link_info* info, const char* name,
                                                               kov_section* section);

// ---------------------------------------------------------------------------------------------------------------
// A vector whose every slot holds the generic filler; formats start from it and put their own routines in the
// slots they support. Archive slots hold the generic archive readers and writers, byte-order slots the big-endian
// routines.
constexpr kov_target_vector kov_generic_vector(const char* name, kov_flavour flavour, kov_byte_order data_order,
                                               kov_byte_order header_order) {
  // The braces zero the whole record first. What isn't assigned below therefore stays at zero or
  // null: object_flags, section_flags, leading_char, match_priority, twin and backend_data. A
  // format that needs one of these has to set it after the call.
  kov_target_vector v{};
  v.name = name;
  v.flavour = flavour;
  v.data_order = data_order;
  v.header_order = header_order;
  v.ar_pad_char = '/';
  // The ar format gives a member name 16 bytes, so a limit of 15 leaves one for the '/' that ends
  // it: a 15-character name and its '/' fill the field exactly.
  v.ar_name_max = 15;
  v.keep_section_symbols = true;
  // Only KOV_LITTLE_ENDIAN selects the little-endian routines; an order that is unknown gets the
  // big-endian ones. With little-endian data and big-endian headers, load_data_u32 becomes
  // kov_load_le32 and load_header_u32 becomes kov_load_be32. The choice is made once, so changing
  // data_order in the returned record doesn't change the slots.
  bool data_le = data_order == KOV_LITTLE_ENDIAN;
  bool header_le = header_order == KOV_LITTLE_ENDIAN;
  v.load_data_u64 = data_le ? kov_load_le64 : kov_load_be64;
  v.load_data_s64 = data_le ? kov_load_le64_signed : kov_load_be64_signed;
  v.store_data_64 = data_le ? kov_store_le64 : kov_store_be64;
  v.load_data_u32 = data_le ? kov_load_le32 : kov_load_be32;
  v.load_data_s32 = data_le ? kov_load_le32_signed : kov_load_be32_signed;
  v.store_data_32 = data_le ? kov_store_le32 : kov_store_be32;
  v.load_data_u16 = data_le ? kov_load_le16 : kov_load_be16;
  v.load_data_s16 = data_le ? kov_load_le16_signed : kov_load_be16_signed;
  v.store_data_16 = data_le ? kov_store_le16 : kov_store_be16;
  v.load_header_u64 = header_le ? kov_load_le64 : kov_load_be64;
  v.load_header_s64 = header_le ? kov_load_le64_signed : kov_load_be64_signed;
  v.store_header_64 = header_le ? kov_store_le64 : kov_store_be64;
  v.load_header_u32 = header_le ? kov_load_le32 : kov_load_be32;
  v.load_header_s32 = header_le ? kov_load_le32_signed : kov_load_be32_signed;
  v.store_header_32 = header_le ? kov_store_le32 : kov_store_be32;
  v.load_header_u16 = header_le ? kov_load_le16 : kov_load_be16;
  v.load_header_s16 = header_le ? kov_load_le16_signed : kov_load_be16_signed;
  v.store_header_16 = header_le ? kov_store_le16 : kov_store_be16;
  v.probe_unknown = kov_probe_wrong_format;
  v.probe_object = kov_probe_wrong_format;
  // Archives are the one kind of file that a bare generic vector recognizes and writes, through
  // this slot, start_archive and finish_archive. A format gets archives of its objects without
  // code of its own as long as it keeps the three together.
  v.probe_archive = kov_archive_recognize;
  v.probe_core = kov_probe_wrong_format;
  v.start_unknown = kov_op_invalid;
  v.start_object = kov_op_invalid;
  v.start_archive = kov_archive_make_data;
  v.start_core = kov_op_invalid;
  v.finish_unknown = kov_op_invalid;
  v.finish_object = kov_op_invalid;
  v.finish_archive = kov_archive_write;
  v.finish_core = kov_op_invalid;
  // A format that installs its own close routine displaces the archive cleanup, so that routine
  // has to call it while the archive slots stay in use.
  v.close_and_release = kov_archive_cleanup_on_close;
  // Reports success and drops nothing, which fits a format that caches nothing. One that does
  // cache data has to replace this, or the memory stays in use until the file is closed.
  v.drop_cached_data = kov_op_true;
  v.on_new_section = kov_make_section_symbol;
  v.read_section_contents = kov_generic_read_section_contents;
  v.read_section_window = _kov_generic_get_section_contents_in_window;
  v.copy_file_private = kov_no_copy_private;
  v.merge_file_private = kov_no_merge_private;
  v.init_section_private = kov_generic_init_section_private;
  v.copy_section_private = kov_no_copy_section_private;
  v.copy_symbol_private = kov_no_copy_symbol_private;
  v.copy_header_private = kov_no_copy_private;
  v.store_private_flags = kov_no_private_flags;
  v.print_private = kov_no_print_private;
  v.core_command = kov_core_no_command;
  v.core_signal = kov_core_no_signal;
  v.core_matches_program = kov_core_never_matches;
  v.core_process_id = kov_core_no_pid;
  v.read_archive_map = kov_archive_read_symbol_map;
  v.read_long_name_table = kov_archive_read_long_names;
  v.build_long_name_table = kov_archive_build_long_names;
  v.truncate_member_name = kov_dont_truncate_arname;
  v.write_archive_map = kov_archive_write_coff_map;
  v.read_member_header = kov_archive_read_member_header;
  v.write_member_header = kov_archive_write_member_header;
  v.next_member = kov_archive_generic_next_member;
  v.member_at_index = kov_archive_member_by_map_index;
  v.stat_member = kov_archive_member_stat;
  v.refresh_map_timestamp = kov_op_true;
  v.symbol_table_bound = kov_op_invalid_minus_one;
  // Describes an empty table and sets no error. The bound slot above refuses the request, so a
  // caller that asks for the size first never gets here.
  v.read_symbol_table = [](kov_file*, kov_symbol** symbols) -> int64_t {
    symbols[0] = nullptr;
    return 0;
  };
  v.new_symbol = kov_generic_new_symbol;
  v.print_symbol_info = [](kov_file*, std::FILE*, kov_symbol*, kov_print_symbol_kind) {};
  // Leaves *info as the caller passed it, so a caller that reads the fields afterwards must have
  // initialized them.
  v.describe_symbol = [](kov_file*, kov_symbol*, kov_symbol_info*) {};
  v.symbol_version_text = [](kov_file*, kov_symbol*, bool, bool*) -> const char* {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  };
  v.is_local_label = kov_generic_is_local_label;
  // A plain no is a valid answer to this question, so no error is set, in contrast to the fillers
  // around it that stand for an unsupported operation.
  v.is_special_symbol = [](kov_file*, kov_symbol*) { return false; };
  v.get_lineno = [](kov_file*, kov_symbol*) -> kov_line_record* {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  };
  // None of the output pointers is written on this path. A caller must look at the result before
  // it reads the file name, function name or line.
  v.nearest_source_line = [](kov_file*, kov_symbol**, kov_section*, uint64_t, const char**, const char**, unsigned*,
                             unsigned*) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  };
  v.source_line_of_symbol = [](kov_file*, kov_symbol**, kov_symbol*, const char**, unsigned*) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  };
  v.inlined_caller = [](kov_file*, const char**, const char**, unsigned*) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  };
  v.new_debug_symbol = [](kov_file*) -> kov_symbol* {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  };
  v.read_compact_symbols = kov_generic_read_compact_symbols;
  v.compact_symbol_to_symbol = kov_generic_compact_to_symbol;
  v.reloc_table_bound = kov_empty_reloc_bound;
  v.read_relocs = kov_no_relocs;
  v.store_relocs = kov_no_set_relocs;
  // Null means that no relocation type was found, and a caller has to test for it before using the
  // howto. The error code lets it tell a format without a lookup from a code that the format
  // doesn't know.
  v.howto_for_code = [](kov_file*, kov_reloc_code) -> const kov_howto* {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  };
  v.howto_for_name = [](kov_file*, const char*) -> const kov_howto* {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  };
  v.choose_arch_mach = kov_arch_set_from_list;
  v.write_section_contents = kov_generic_write_section_contents;
  // Zero header bytes, so section contents may begin right at the start of the file; a format that
  // writes headers has to report their size here.
  v.headers_size = [](kov_file*, kov_link_info*) { return 0; };
  v.relocated_section_contents = kov_generic_read_relocated_section;
  v.relax_section = kov_generic_relax_noop;
  v.new_link_table = kov_create_generic_link_table;
  // Adding symbols and the final link fail with an error, because a link can't go on without them.
  // The optional steps below (scanning relocations, collecting unused sections, merging) return
  // true without doing anything, so that a link doesn't stop at them.
  v.link_add_symbols = [](kov_file*, kov_link_info*) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  };
  v.link_symbols_only = kov_generic_link_symbols_only;
  v.copy_link_symbol_type = [](kov_file*, kov_link_symbol_entry*, kov_link_symbol_entry*) {};
  v.final_link = [](kov_file*, kov_link_info*) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  };
  v.may_split_section = [](kov_file*, kov_section*) { return false; };
  v.link_scan_relocs = [](kov_file*, kov_link_info*) { return true; };
  v.collect_unused_sections = [](kov_file*, kov_link_info*) { return true; };
  v.match_section_flags = kov_generic_section_flag_filter;
  v.merge_mergeable_sections = [](kov_file*, kov_link_info*) { return true; };
  v.is_group = kov_generic_no_group;
  v.group_signature = kov_generic_no_group_name;
  v.drop_group = kov_generic_keep_group;
  v.link_once_check = [](kov_file*, kov_section*, kov_link_info*) { return false; };
  v.define_common = kov_generic_place_common;
  v.hide_link_symbol = [](kov_file*, kov_link_info*, kov_link_symbol_entry*) {};
  v.define_bounds_symbols = kov_generic_define_section_bound_symbol;
  v.dynamic_symbol_table_bound = kov_op_invalid_minus_one;
  // Returns 0 without writing to the array, while read_symbol_table stores a null pointer at its
  // start. Callers have to go by the count here and not look for an end mark.
  v.read_dynamic_symbols = [](kov_file*, kov_symbol**) -> int64_t { return 0; };
  v.make_synthetic_symbols = [](kov_file*, int64_t, kov_symbol**, int64_t, kov_symbol**, kov_symbol**) -> int64_t {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  };
  v.dynamic_reloc_table_bound = kov_op_invalid_minus_one;
  v.read_dynamic_relocs = [](kov_file*, kov_reloc_entry**, kov_symbol**) -> int64_t {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  };
  return v;
}
