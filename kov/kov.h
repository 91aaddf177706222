// Public records and entry points of the kov object-file library: files, sections, symbols, relocations, architectures, errors.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

// The records below point at one another in cycles: a file leads to its sections and symbols, a
// section back to its owner and its symbol, a symbol to its file and section. Pointers and
// references need no complete type, so these forward declarations are enough until the definitions
// follow. kov_hash_table is the exception: kov_file holds one by value, so its definition has to
// stay above kov_file.
struct object_pool;
struct kov_file;
struct kov_section;
struct kov_symbol;
struct kov_target_vector;
struct kov_io_ops;
struct kov_arch_info;
struct kov_howto;
struct kov_link_info;
struct kov_link_order_entry;
struct kov_link_symbol_table;
struct kov_link_symbol_entry;
struct kov_build_id_record;

// What a successful probe returns; detection calls it when it discards that match.
using kov_probe_cleanup_fn = void (*)(kov_file* file);

// ---------------------------------------------------------------------------------------------------------------
// Errors and reporting

enum kov_error_code : uint32_t {
  // The codes run from 0 to 22 without a gap, so a table indexed by code must gain an entry
  // whenever a code is added. Zero means no error, which makes a zero-initialised code a valid
  // start state.
  KOV_ERR_NONE = 0,
  KOV_ERR_SYSTEM_CALL = 1,
  KOV_ERR_INVALID_TARGET = 2,
  KOV_ERR_WRONG_FORMAT = 3,
  KOV_ERR_WRONG_MEMBER_FORMAT = 4,
  KOV_ERR_INVALID_OPERATION = 5,
  KOV_ERR_NO_MEMORY = 6,
  KOV_ERR_NO_SYMBOLS = 7,
  KOV_ERR_NO_INDEX = 8,
  KOV_ERR_NO_MORE_MEMBERS = 9,
  KOV_ERR_MALFORMED_ARCHIVE = 10,
  KOV_ERR_DSO_MISSING = 11,
  KOV_ERR_NOT_RECOGNIZED = 12,
  KOV_ERR_AMBIGUOUS = 13,
  KOV_ERR_NO_CONTENTS = 14,
  KOV_ERR_NONREPRESENTABLE = 15,
  KOV_ERR_NO_DEBUG_SECTION = 16,
  KOV_ERR_BAD_VALUE = 17,
  KOV_ERR_TRUNCATED = 18,
  KOV_ERR_TOO_BIG = 19,
  KOV_ERR_CANNOT_HANDLE = 20,
  // Unlike the other codes this one comes with details, the input file at fault and the error met
  // there, which kov_set_input_error takes together.
  KOV_ERR_ON_INPUT = 21,
  KOV_ERR_INVALID_CODE = 22,
};

using kov_error_handler_fn = void (*)(const char* format, va_list args);
using kov_assert_handler_fn = void (*)(const char* format, const char* version, const char* file, int line);

inline constexpr const char* KOV_VERSION_TEXT = "(ZUL Korvath) 2.37.50";

// No file is passed, so the last error does not belong to a particular file. Read it directly
// after the failing call, before other library work can store a different code.
kov_error_code kov_last_error();
void kov_set_error(kov_error_code code);
void kov_set_input_error(kov_file* file, kov_error_code inner);
const char* kov_error_text(kov_error_code code);
void kov_print_error(const char* prefix);
// The variable arguments reach a handler as a va_list. A va_list can be walked once, so a handler
// that needs two passes over it, say to measure and then to print, has to work on a va_copy.
void kov_report_error(const char* format, ...);
// The result has the handler type itself, so a caller can save it while its own handler is
// installed and pass it back in afterwards.
kov_error_handler_fn kov_replace_error_handler(kov_error_handler_fn handler);
void kov_store_program_name(const char* name);
kov_assert_handler_fn kov_replace_assert_handler(kov_assert_handler_fn handler);
// Its parameters match kov_assert_handler_fn, so it can be handed straight to
// kov_replace_assert_handler to send assertion messages down the error path.
void kov_assert_to_error_handler(const char* format, const char* version, const char* file, int line);
// This call is not marked noreturn, so control can come back to the failed check. Code behind it
// still has to cope with the broken condition, in contrast to kov_internal_abort.
void kov_assertion_failed(const char* file, int line);
// Being noreturn, it may end a function that has a result without a return statement, and the
// compiler drops whatever follows the call. Returning from its body would be undefined behaviour.
[[noreturn]] void kov_internal_abort(const char* file, int line, const char* function);
void kov_report_deprecated(const char* what, const char* file, int line, const char* function);
void error_handler_internal(const char* format, va_list args);

// The decoration %pA prints behind a section name: its group (ELF) or COMDAT (COFF) name, or null. The format
// code that knows the section's private data installs it.
using kov_section_decoration_fn = const char* (*)(const kov_section* section);
// One pointer serves the whole process, so a second format that installs its own function replaces
// the first instead of adding to it.
extern kov_section_decoration_fn kov_section_group_name_hook;

// ---------------------------------------------------------------------------------------------------------------
// Small enumerations

enum kov_byte_order : uint32_t { KOV_BIG_ENDIAN = 0, KOV_LITTLE_ENDIAN = 1, KOV_UNKNOWN_ENDIAN = 2 };

// The value is kept in the 3-bit field kov_file::format, which holds 0 to 7. There is room for
// four more formats before that field has to grow.
enum kov_file_format : uint32_t { KOV_FORMAT_UNKNOWN = 0, KOV_FORMAT_OBJECT = 1, KOV_FORMAT_ARCHIVE = 2, KOV_FORMAT_CORE = 3 };

// The values work as bits: KOV_DIR_BOTH (3) is KOV_DIR_READ (1) | KOV_DIR_WRITE (2). Test with &
// rather than ==, as kov_reloc_section_limit does, or files open both ways are missed. All four
// values fill the 2-bit kov_file::direction.
enum kov_open_direction : uint32_t { KOV_DIR_NONE = 0, KOV_DIR_READ = 1, KOV_DIR_WRITE = 2, KOV_DIR_BOTH = 3 };

// The flavour also decides how some section flags are read, since COFF and ELF give different
// meanings to the same bits.
enum kov_flavour : uint32_t {
  KOV_FLAVOUR_UNKNOWN = 0,
  KOV_FLAVOUR_AOUT = 1,
  KOV_FLAVOUR_COFF = 2,
  KOV_FLAVOUR_ECOFF = 3,
  KOV_FLAVOUR_XCOFF = 4,
  KOV_FLAVOUR_ELF = 5,
  KOV_FLAVOUR_TEKHEX = 6,
  KOV_FLAVOUR_SREC = 7,
  KOV_FLAVOUR_VERILOG = 8,
  KOV_FLAVOUR_IHEX = 9,
  KOV_FLAVOUR_SOM = 10,
  KOV_FLAVOUR_OS9K = 11,
  KOV_FLAVOUR_VERSADOS = 12,
  KOV_FLAVOUR_MSDOS = 13,
  KOV_FLAVOUR_OVAX = 14,
  KOV_FLAVOUR_EVAX = 15,
  KOV_FLAVOUR_MMO = 16,
  KOV_FLAVOUR_MACH_O = 17,
  KOV_FLAVOUR_PEF = 18,
  KOV_FLAVOUR_PEF_XLIB = 19,
  KOV_FLAVOUR_SYM = 20,
};

// File flags (kov_file::flags).
using kov_file_flags = uint32_t;
inline constexpr kov_file_flags KOV_FILE_NO_FLAGS = 0x0;
inline constexpr kov_file_flags KOV_FILE_HAS_RELOC = 0x1;
inline constexpr kov_file_flags KOV_FILE_EXEC_P = 0x2;
inline constexpr kov_file_flags KOV_FILE_HAS_LINENO = 0x4;
inline constexpr kov_file_flags KOV_FILE_HAS_DEBUG = 0x8;
inline constexpr kov_file_flags KOV_FILE_HAS_SYMS = 0x10;
inline constexpr kov_file_flags KOV_FILE_HAS_LOCALS = 0x20;
inline constexpr kov_file_flags KOV_FILE_DYNAMIC = 0x40;
inline constexpr kov_file_flags KOV_FILE_WP_TEXT = 0x80;
inline constexpr kov_file_flags KOV_FILE_D_PAGED = 0x100;
inline constexpr kov_file_flags KOV_FILE_IS_RELAXABLE = 0x200;
inline constexpr kov_file_flags KOV_FILE_TRADITIONAL_FORMAT = 0x400;
inline constexpr kov_file_flags KOV_FILE_IN_MEMORY = 0x800;
inline constexpr kov_file_flags KOV_FILE_LINKER_CREATED = 0x1000;
// This bit, 0x2000, is missing from KOV_FILE_FLAGS_KEPT_BY_PROBE, while its neighbours 0x1000 and
// 0x4000 are part of it. A setting made before detection therefore does not survive a failed probe
// through that mask.
inline constexpr kov_file_flags KOV_FILE_DETERMINISTIC_OUTPUT = 0x2000;
inline constexpr kov_file_flags KOV_FILE_COMPRESS = 0x4000;
inline constexpr kov_file_flags KOV_FILE_DECOMPRESS = 0x8000;
inline constexpr kov_file_flags KOV_FILE_PLUGIN = 0x10000;
inline constexpr kov_file_flags KOV_FILE_COMPRESS_GABI = 0x20000;
inline constexpr kov_file_flags KOV_FILE_CONVERT_ELF_COMMON = 0x40000;
inline constexpr kov_file_flags KOV_FILE_USE_ELF_STT_COMMON = 0x80000;
// The bits that survive a failed format probe.
inline constexpr kov_file_flags KOV_FILE_FLAGS_KEPT_BY_PROBE = 0xfd800;

// Section flags (kov_section::flags).
using kov_section_flags = uint32_t;
inline constexpr kov_section_flags KOV_SEC_NO_FLAGS = 0x0;
inline constexpr kov_section_flags KOV_SEC_ALLOC = 0x1;
inline constexpr kov_section_flags KOV_SEC_LOAD = 0x2;
inline constexpr kov_section_flags KOV_SEC_RELOC = 0x4;
inline constexpr kov_section_flags KOV_SEC_READONLY = 0x8;
inline constexpr kov_section_flags KOV_SEC_CODE = 0x10;
inline constexpr kov_section_flags KOV_SEC_DATA = 0x20;
inline constexpr kov_section_flags KOV_SEC_ROM = 0x40;
inline constexpr kov_section_flags KOV_SEC_CONSTRUCTOR = 0x80;
inline constexpr kov_section_flags KOV_SEC_HAS_CONTENTS = 0x100;
inline constexpr kov_section_flags KOV_SEC_NEVER_LOAD = 0x200;
inline constexpr kov_section_flags KOV_SEC_THREAD_LOCAL = 0x400;
inline constexpr kov_section_flags KOV_SEC_HAS_GOT_REF = 0x800;
inline constexpr kov_section_flags KOV_SEC_IS_COMMON = 0x1000;
inline constexpr kov_section_flags KOV_SEC_DEBUGGING = 0x2000;
inline constexpr kov_section_flags KOV_SEC_IN_MEMORY = 0x4000;
inline constexpr kov_section_flags KOV_SEC_EXCLUDE = 0x8000;
inline constexpr kov_section_flags KOV_SEC_SORT_ENTRIES = 0x10000;
inline constexpr kov_section_flags KOV_SEC_LINK_ONCE = 0x20000;
// Mask of a two-bit field, not a flag of its own. Compare the masked value: flags & 0xc0000 gives
// 0x40000 for one-only and 0xc0000 for same-contents. Testing the single bit 0x40000 would accept
// both of them.
inline constexpr kov_section_flags KOV_SEC_LINK_DUPLICATES = 0xc0000;
// The value is zero, so it cannot be found with a plain &. A section has this rule when the masked
// field equals 0, which also holds for sections that are not link-once, so look at
// KOV_SEC_LINK_ONCE first.
inline constexpr kov_section_flags KOV_SEC_LINK_DUPLICATES_DISCARD = 0x0;
inline constexpr kov_section_flags KOV_SEC_LINK_DUPLICATES_ONE_ONLY = 0x40000;
inline constexpr kov_section_flags KOV_SEC_LINK_DUPLICATES_SAME_SIZE = 0x80000;
inline constexpr kov_section_flags KOV_SEC_LINK_DUPLICATES_SAME_CONTENTS = 0xc0000;
inline constexpr kov_section_flags KOV_SEC_LINKER_CREATED = 0x100000;
inline constexpr kov_section_flags KOV_SEC_KEEP = 0x200000;
inline constexpr kov_section_flags KOV_SEC_SMALL_DATA = 0x400000;
inline constexpr kov_section_flags KOV_SEC_MERGE = 0x800000;
inline constexpr kov_section_flags KOV_SEC_STRINGS = 0x1000000;
inline constexpr kov_section_flags KOV_SEC_GROUP = 0x2000000;
// From here on some bits carry two names: 0x4000000, 0x8000000 and 0x40000000 each have a COFF and
// an ELF meaning. Check the flavour of the owning file before testing them, and do not copy them
// unchanged between files of different flavours.
inline constexpr kov_section_flags KOV_SEC_COFF_SHARED_LIBRARY = 0x4000000;
inline constexpr kov_section_flags KOV_SEC_ELF_REVERSE_COPY = 0x4000000;
inline constexpr kov_section_flags KOV_SEC_COFF_SHARED = 0x8000000;
inline constexpr kov_section_flags KOV_SEC_ELF_COMPRESS = 0x8000000;
inline constexpr kov_section_flags KOV_SEC_ELF_RENAME = 0x10000000;
inline constexpr kov_section_flags KOV_SEC_COFF_NOREAD = 0x40000000;
inline constexpr kov_section_flags KOV_SEC_ELF_OCTETS = 0x40000000;
// This is the top bit of the 32-bit flag word, so the flag type has to stay unsigned; in a signed
// 32-bit type the value would be negative and widen with its sign.
inline constexpr kov_section_flags KOV_SEC_ELF_PURECODE = 0x80000000;

// Symbol flags (kov_symbol::flags).
using kov_symbol_flags = uint32_t;
inline constexpr kov_symbol_flags KOV_SYM_NO_FLAGS = 0x0;
inline constexpr kov_symbol_flags KOV_SYM_LOCAL = 0x1;
inline constexpr kov_symbol_flags KOV_SYM_GLOBAL = 0x2;
// The same bit as KOV_SYM_GLOBAL under a second name, so the two cannot be told apart once stored.
inline constexpr kov_symbol_flags KOV_SYM_EXPORT = KOV_SYM_GLOBAL;
inline constexpr kov_symbol_flags KOV_SYM_DEBUGGING = 0x4;
inline constexpr kov_symbol_flags KOV_SYM_FUNCTION = 0x8;
inline constexpr kov_symbol_flags KOV_SYM_KEEP = 0x20;
inline constexpr kov_symbol_flags KOV_SYM_ELF_COMMON = 0x40;
inline constexpr kov_symbol_flags KOV_SYM_WEAK = 0x80;
inline constexpr kov_symbol_flags KOV_SYM_SECTION_SYM = 0x100;
inline constexpr kov_symbol_flags KOV_SYM_OLD_COMMON = 0x200;
inline constexpr kov_symbol_flags KOV_SYM_NOT_AT_END = 0x400;
inline constexpr kov_symbol_flags KOV_SYM_CONSTRUCTOR = 0x800;
inline constexpr kov_symbol_flags KOV_SYM_WARNING = 0x1000;
inline constexpr kov_symbol_flags KOV_SYM_INDIRECT = 0x2000;
inline constexpr kov_symbol_flags KOV_SYM_FILE = 0x4000;
inline constexpr kov_symbol_flags KOV_SYM_DYNAMIC = 0x8000;
inline constexpr kov_symbol_flags KOV_SYM_OBJECT = 0x10000;
inline constexpr kov_symbol_flags KOV_SYM_DEBUGGING_RELOC = 0x20000;
inline constexpr kov_symbol_flags KOV_SYM_THREAD_LOCAL = 0x40000;
inline constexpr kov_symbol_flags KOV_SYM_RELC = 0x80000;
inline constexpr kov_symbol_flags KOV_SYM_SRELC = 0x100000;
inline constexpr kov_symbol_flags KOV_SYM_SYNTHETIC = 0x200000;
inline constexpr kov_symbol_flags KOV_SYM_INDIRECT_FUNCTION = 0x400000;
inline constexpr kov_symbol_flags KOV_SYM_UNIQUE = 0x800000;

// ---------------------------------------------------------------------------------------------------------------
// Architecture records

enum kov_arch_number : uint32_t {
  // The numbers are sparse, so they suit comparison and lookup but not indexing a dense table.
  KOV_ARCH_UNKNOWN = 0,
  KOV_ARCH_OBSCURE = 1,
  KOV_ARCH_I386 = 8,
  KOV_ARCH_L1OM = 9,
  KOV_ARCH_K1OM = 10,
  KOV_ARCH_IAMCU = 11,
  KOV_ARCH_ARM = 32,
  KOV_ARCH_AVR = 60,
  KOV_ARCH_RISCV = 65,
  KOV_ARCH_XTENSA = 75,
  KOV_ARCH_AARCH64 = 81,
  KOV_ARCH_WASM32 = 84,
};

// Machine numbers within an architecture.
inline constexpr uint32_t KOV_MACH_I386_I8086 = 2;
// The x86 values 1, 2, 4, 8, 16, 32 and 64 are separate bits and can be combined, for example 8 |
// 1 = 9 for x86-64 with Intel syntax. An equality test with KOV_MACH_X86_64 would miss that 9.
inline constexpr uint32_t KOV_MACH_I386_I386 = 4;
inline constexpr uint32_t KOV_MACH_X86_64 = 8;
inline constexpr uint32_t KOV_MACH_X64_32 = 16;
inline constexpr uint32_t KOV_MACH_I386_INTEL_SYNTAX = 1;
// 260 is 256 + 4, so it also contains the bit of KOV_MACH_I386_I386, and a test for bit 4 alone
// matches both.
inline constexpr uint32_t KOV_MACH_IAMCU = 260;
inline constexpr uint32_t KOV_MACH_L1OM = 32;
inline constexpr uint32_t KOV_MACH_K1OM = 64;
// Machine numbers have meaning only together with their architecture. Zero is the plain machine
// here but the unknown one for ARM, and 1 appears under i386, AArch64, ARM, Xtensa and
// WebAssembly. Pass and compare the pair (arch, mach).
inline constexpr uint32_t KOV_MACH_AARCH64 = 0;
inline constexpr uint32_t KOV_MACH_AARCH64_8R = 1;
inline constexpr uint32_t KOV_MACH_AARCH64_ILP32 = 32;
// The ARM numbers are plain ordinals, unlike the x86 bits, so combining two gives another machine:
// 1 | 2 is 3, which is KOV_MACH_ARM_3.
inline constexpr uint32_t KOV_MACH_ARM_UNKNOWN = 0;
inline constexpr uint32_t KOV_MACH_ARM_2 = 1;
inline constexpr uint32_t KOV_MACH_ARM_2A = 2;
inline constexpr uint32_t KOV_MACH_ARM_3 = 3;
inline constexpr uint32_t KOV_MACH_ARM_3M = 4;
inline constexpr uint32_t KOV_MACH_ARM_4 = 5;
inline constexpr uint32_t KOV_MACH_ARM_4T = 6;
inline constexpr uint32_t KOV_MACH_ARM_5 = 7;
inline constexpr uint32_t KOV_MACH_ARM_5T = 8;
inline constexpr uint32_t KOV_MACH_ARM_5TE = 9;
inline constexpr uint32_t KOV_MACH_ARM_XSCALE = 10;
inline constexpr uint32_t KOV_MACH_ARM_EP9312 = 11;
inline constexpr uint32_t KOV_MACH_ARM_IWMMXT = 12;
inline constexpr uint32_t KOV_MACH_ARM_IWMMXT2 = 13;
inline constexpr uint32_t KOV_MACH_ARM_5TEJ = 14;
inline constexpr uint32_t KOV_MACH_ARM_6 = 15;
inline constexpr uint32_t KOV_MACH_ARM_6KZ = 16;
inline constexpr uint32_t KOV_MACH_ARM_6T2 = 17;
inline constexpr uint32_t KOV_MACH_ARM_6K = 18;
inline constexpr uint32_t KOV_MACH_ARM_7 = 19;
inline constexpr uint32_t KOV_MACH_ARM_6M = 20;
inline constexpr uint32_t KOV_MACH_ARM_6SM = 21;
inline constexpr uint32_t KOV_MACH_ARM_7EM = 22;
inline constexpr uint32_t KOV_MACH_ARM_8 = 23;
inline constexpr uint32_t KOV_MACH_ARM_8R = 24;
inline constexpr uint32_t KOV_MACH_ARM_8M_BASE = 25;
inline constexpr uint32_t KOV_MACH_ARM_8M_MAIN = 26;
inline constexpr uint32_t KOV_MACH_ARM_8_1M_MAIN = 27;
inline constexpr uint32_t KOV_MACH_RISCV32 = 132;
inline constexpr uint32_t KOV_MACH_RISCV64 = 164;
inline constexpr uint32_t KOV_MACH_XTENSA = 1;
inline constexpr uint32_t KOV_MACH_WASM32 = 1;

// One record describes one machine of an architecture. Records are handled through const pointers
// and chained through next, and the three function pointers let an architecture replace the
// matching, name-scanning and padding behaviour.
struct kov_arch_info {
  int32_t bits_per_word;
  int32_t bits_per_address;
  // The size of an addressable unit, which need not be 8 bits. With 16-bit units an address counts
  // pairs of octets, so address 0x10 lies at octet 0x20. Convert before using an address as a
  // buffer offset.
  int32_t bits_per_byte;
  kov_arch_number arch;
  uint32_t mach;
  const char* arch_name;
  const char* printable_name;
  // An exponent, not a byte count: 4 stands for 1 << 4 = 16 bytes.
  uint32_t section_align_power;
  bool is_default;
  // Takes two records and answers with a record rather than a yes or no, so a caller can go on
  // with the machine chosen for both.
  const kov_arch_info* (*compatible)(const kov_arch_info* a, const kov_arch_info* b);
  bool (*scan)(const kov_arch_info* record, const char* text);
  void* (*fill)(uint64_t count, bool big_endian, bool code);
  const kov_arch_info* next;
  int32_t max_reloc_offset;
};

extern const kov_arch_info kov_unknown_arch;

const kov_arch_info* kov_arch_lookup(kov_arch_number arch, uint32_t mach);
const char* kov_arch_printable_name_of(kov_arch_number arch, uint32_t mach);
unsigned kov_arch_octets_per_unit(kov_arch_number arch, uint32_t mach);
// Takes the section as well as the file because KOV_SEC_ELF_OCTETS is a flag of single sections. A
// factor found for one section should not be reused for the others of the file.
unsigned kov_octets_per_unit(const kov_file* file, const kov_section* section);
bool kov_arch_set_from_list(kov_file* file, kov_arch_number arch, uint32_t mach);
const kov_arch_info* kov_arch_from_name(const char* text);
const char** kov_arch_printable_names();
const kov_arch_info* kov_arch_pick_compatible(const kov_file* a, const kov_file* b, bool accept_unknown);
void kov_store_arch_info(kov_file* file, const kov_arch_info* record);
const kov_arch_info* kov_file_arch_info(const kov_file* file);
kov_arch_number kov_file_arch(const kov_file* file);
uint32_t kov_file_machine(const kov_file* file);
unsigned kov_file_bits_per_byte(const kov_file* file);
unsigned kov_file_address_bits(const kov_file* file);
const char* kov_file_printable_name(const kov_file* file);
// This function and the next two have the signatures of the compatible, scan and fill slots in
// kov_arch_info, so a record can name them directly when its architecture needs nothing special.
const kov_arch_info* kov_arch_compatible_default(const kov_arch_info* a, const kov_arch_info* b);
bool kov_arch_scan_default(const kov_arch_info* record, const char* text);
void* kov_arch_fill_zero(uint64_t count, bool big_endian, bool code);
// Mapping symbols come from the Arm ELF ABI and mark where code and data start inside a section:
// $x and $d on AArch64, $a, $t and $d on 32-bit ARM. Just the name is passed, so the answer cannot
// depend on the symbol's type or section.
bool kov_aarch64_is_mapping_symbol(const char* name, unsigned kinds);
bool kov_arm_is_mapping_symbol(const char* name, unsigned kinds);
bool kov_arm_merge_machine_types(kov_file* input, kov_file* output);
const char* kov_arm_read_arch_note(kov_file* file, const uint8_t* bytes, uint64_t size);
uint32_t kov_arm_machine_from_arch_note(kov_file* file, const char* section_name);
bool kov_arm_refresh_arch_note(kov_file* file, const char* section_name);
// Nothing is returned, so the class can come back only through spec_class. Give that variable a
// known value before the call if an unmatched version has to be noticed.
void riscv_priv_spec_class_for_version(unsigned major, unsigned minor, unsigned revision, int* spec_class);

// ---------------------------------------------------------------------------------------------------------------
// Library hash table (chained, string keys, all memory in one pool)

struct kov_hash_entry {
  // Links the entries that fall into the same bucket. A type with more fields puts this record
  // first, so a kov_hash_entry pointer and a pointer to the larger entry hold the same address and
  // can be cast into each other.
  kov_hash_entry* next;
  const char* key;
  // The full hash is kept beside the key, so the bucket can be found again when the table grows,
  // and differing keys are mostly told apart before their text is compared.
  uint32_t hash;
};

struct kov_hash_table;
using kov_hash_constructor_fn = kov_hash_entry* (*)(kov_hash_entry* entry, kov_hash_table* table, const char* key);

struct kov_hash_table {
  kov_hash_entry** buckets;
  kov_hash_constructor_fn constructor;
  // Memory of the table comes from this pool and is given back as a whole. Entries must not be
  // freed one by one, and pointers to them end with kov_hash_table_release.
  object_pool* pool;
  uint32_t size;
  uint32_t count;
  // Size of the full entry type, not of the kov_hash_entry at its start. It has to agree with what
  // the constructor fills in; a table of kov_strtab_entry needs sizeof(kov_strtab_entry).
  uint32_t entry_size;
  unsigned frozen : 1;
};

bool kov_hash_table_init(kov_hash_table* table, kov_hash_constructor_fn constructor, uint32_t entry_size,
                         uint32_t buckets);
// Takes no bucket count, unlike kov_hash_table_init; the default size has its own pair of
// functions at the end of this group.
bool kov_hash_table_setup(kov_hash_table* table, kov_hash_constructor_fn constructor, uint32_t entry_size);
void kov_hash_table_release(kov_hash_table* table);
uint32_t kov_hash_string(const char* key, size_t* length);
kov_hash_entry* kov_hash_find(kov_hash_table* table, const char* key, bool create, bool copy);
// The caller supplies the hash, which must be the one kov_hash_string gives for the key. With any
// other value the entry lands in a bucket where a later search by key does not look.
kov_hash_entry* kov_hash_link_new_entry(kov_hash_table* table, const char* key, uint32_t hash);
// Writing entry->key directly is not enough: the entry's hash and bucket belong to the old key, so
// a search for the new one would walk the wrong chain.
void kov_hash_rename(kov_hash_table* table, const char* new_key, kov_hash_entry* entry);
void kov_hash_replace(kov_hash_table* table, kov_hash_entry* old_entry, kov_hash_entry* new_entry);
void* kov_hash_pool_alloc(kov_hash_table* table, uint64_t size);
// It has the signature of kov_hash_constructor_fn, so a table of plain entries can use it as its
// constructor and a larger entry type can call it for the embedded root.
kov_hash_entry* kov_hash_new_entry(kov_hash_entry* entry, kov_hash_table* table, const char* key);
void kov_hash_walk(kov_hash_table* table, bool (*function)(kov_hash_entry* entry, void* argument), void* argument);
uint32_t kov_hash_choose_default_size(uint64_t requested);
uint32_t kov_hash_default_size();

// String table handing out offsets for object-file writers.
struct kov_strtab_entry {
  kov_hash_entry root;
  int64_t offset;
  // A second chain next to root.next. Hash chains group strings by bucket, while this one keeps
  // the order of adding, which a writer needs so that the bytes it emits agree with the offsets
  // already handed out.
  kov_strtab_entry* next_in_order;
};

struct kov_strtab {
  kov_hash_table table;
  uint64_t size;
  kov_strtab_entry* first;
  // Keeping the tail lets a string be appended without walking the list.
  kov_strtab_entry* last;
  uint8_t prefix_width;
};

kov_strtab* kov_strtab_create();
kov_strtab* kov_strtab_new_prefixed(bool four_byte_prefix);
void kov_strtab_free(kov_strtab* table);
// Sharing and copying are separate choices. Sharing lets equal texts have one offset; without
// copying, the table refers to the caller's text, which then has to stay valid and unchanged until
// the table has been emitted.
int64_t kov_strtab_add(kov_strtab* table, const char* text, bool share, bool copy);
uint64_t kov_strtab_size(const kov_strtab* table);
bool kov_strtab_emit(kov_file* file, kov_strtab* table);

// ---------------------------------------------------------------------------------------------------------------
// Files

struct kov_build_id_record {
  // Length of data, which is declared with one element but extends past the end of the struct.
  // Allocate offsetof(kov_build_id_record, data) + size: a 20-byte id takes 8 + 20 = 28 bytes.
  // sizeof(kov_build_id_record) is no measure for this, since it includes padding.
  uint64_t size;
  uint8_t data[1];
};

// The hub record of the library. The io table gives stream its meaning, target selects the format
// code, and format says what member_data and format_data hold, so these fields have to change
// together.
struct kov_file {
  const char* name;
  const kov_target_vector* target;
  // Untyped because its content depends on io. Exchanging one without the other makes the
  // operations read a foreign object through the wrong type.
  void* stream;
  const kov_io_ops* io;
  // Neighbours in the open-file cache's list. The links sit in the file itself, so a file has to
  // leave the cache before its record is deleted, or its neighbours keep pointing at freed memory.
  kov_file* lru_prev;
  kov_file* lru_next;
  uint64_t position;
  // Holds 32 bits although kov_io_mtime returns 64, so a time beyond 2147483647 does not fit. Zero
  // is a possible time, which is why mtime_set records whether the field was filled.
  int32_t mtime;
  uint32_t id;
  kov_file_flags flags;
  unsigned format : 3;     // kov_file_format
  unsigned direction : 2;  // kov_open_direction
  unsigned cacheable : 1;
  unsigned target_defaulted : 1;
  unsigned opened_once : 1;
  unsigned mtime_set : 1;
  unsigned no_export : 1;
  unsigned output_begun : 1;
  unsigned has_armap : 1;
  unsigned thin_archive : 1;
  unsigned no_member_cache : 1;
  unsigned linker_output : 1;
  unsigned linker_input : 1;
  unsigned plugin_format : 2;
  unsigned plugin_output : 1;
  unsigned slim_lto_object : 1;
  unsigned read_only : 1;
  kov_file* plugin_file;
  // Where this file's bytes start within the underlying stream. Positions passed to the I/O
  // functions count from here: with an origin of 260, position 10 is byte 270 of the stream.
  uint64_t origin;
  uint64_t proxy_origin;
  // Finds sections by name, while first_section and last_section keep them in order. Both views
  // cover the same section objects, so adding, renaming or dropping a section has to keep them in
  // step.
  kov_hash_table sections_table;
  kov_section* first_section;
  kov_section* last_section;
  uint32_t section_count;
  uint64_t start_address;
  // An array of pointers whose length is symbol_count. Set both at once through
  // kov_set_output_symbols, or a writer walks past the end or stops early.
  kov_symbol** output_symbols;
  uint32_t symbol_count;
  uint32_t dynamic_symbol_count;
  const kov_arch_info* arch;
  uint64_t size;
  // For an archive member this is its kov_ar_member_info.
  void* member_data;
  kov_file* archive;
  kov_file* next_member;
  kov_file* first_member;
  kov_file* nested_archives;
  kov_file* link_next;
  kov_link_symbol_table* link_table;  // the link symbol table an output file of a link carries
  // Its type depends on format and target; for an archive it is a kov_ar_data. The pointer carries
  // no mark of its type, so check the format before casting.
  void* format_data;
  void* user_data;
  object_pool* pool;
  kov_build_id_record* build_id;
  // Identity of the host file recorded at the first open by name; a reopen after the stream was dropped must
  // find the same file (device, inode, size, modification time) or it fails instead of reading another file.
  uint64_t host_device;
  uint64_t host_inode;
  int64_t host_size;
  int64_t host_mtime_ns;
  // Tells recorded values from zero-initialised ones, since zero can be a real size or time.
  // Without it a first open would be compared against an identity nobody stored.
  bool host_identity_set;
  // What the stream cache read of a file it opened by name for reading, kept until the file is closed or dropped
  // (cache.cpp); not_kept marks a file whose bytes are read from its stream each time (not a regular file, or too
  // large to keep).
  struct kov_kept_bytes* kept_bytes;
  bool not_kept;
};

// Opening and closing
kov_file* kov_file_new();
kov_file* kov_archive_member_new(kov_file* archive);
kov_file* kov_open_with_mode(const char* name, const char* target, const char* mode, int descriptor);
kov_file* kov_open_for_reading(const char* name, const char* target);
kov_file* kov_open_descriptor_for_update(const char* name, const char* target, int descriptor);
kov_file* kov_open_descriptor_for_writing(const char* name, const char* target, int descriptor);
kov_file* kov_open_stream_for_reading(const char* name, const char* target, std::FILE* stream);
kov_file* kov_open_for_writing(const char* name, const char* target);
using kov_callback_open_fn = void* (*)(kov_file* file, void* open_argument);
using kov_callback_read_fn = int64_t (*)(kov_file* file, void* handle, void* buffer, int64_t count, int64_t position);
using kov_callback_close_fn = int (*)(kov_file* file, void* handle);
using kov_callback_stat_fn = int (*)(kov_file* file, void* handle, struct stat* st);
// open_fn turns open_argument into a handle, and that handle is what the read, close and stat
// callbacks receive. The read callback is given an explicit position, so it should read there
// instead of relying on where an earlier read ended.
kov_file* kov_open_with_callbacks(const char* name, const char* target, kov_callback_open_fn open_fn, void* open_argument,
                                  kov_callback_read_fn read_fn, kov_callback_close_fn close_fn, kov_callback_stat_fn stat_fn);
kov_file* kov_create_empty_file(const char* name, kov_file* template_file);
// Pairs with kov_reopen_in_memory_for_reading: make the file writable in memory, fill it, then
// switch it to reading. The bytes stay in memory throughout, without a host file in between.
bool kov_make_in_memory_writable(kov_file* file);
bool kov_reopen_in_memory_for_reading(kov_file* file);
// Closing is also where pending output is written, so its result matters: a failed write may first
// show up here. kov_close_without_writing is the variant for a file whose output is already
// complete or unwanted.
bool kov_close_file(kov_file* file);
bool kov_close_without_writing(kov_file* file);
bool kov_free_cached_data(kov_file* file);
void kov_file_delete(kov_file* file);

// Memory helpers
void* kov_heap_alloc(uint64_t size);
void* kov_heap_zalloc(uint64_t size);
// Keep the old pointer until the result is known. As with realloc, p = kov_heap_realloc(p, n)
// loses the block when the call fails; kov_heap_realloc_or_free exists for that pattern because it
// frees the old block itself.
void* kov_heap_realloc(void* block, uint64_t size);
void* kov_heap_realloc_or_free(void* block, uint64_t size);
// The memory belongs to the file's pool and ends with the file. Do not pass it to free, and do not
// keep it in an object that lives longer than the file.
void* kov_pool_alloc(kov_file* file, uint64_t size);
void* kov_pool_zalloc(kov_file* file, uint64_t size);
// This goes back to a point in the pool instead of freeing a single block: what was allocated
// after the given block is released as well. Store nothing that has to survive between that block
// and this call.
void kov_pool_release_to(kov_file* file, void* block);
const char* kov_store_filename(kov_file* file, const char* name);

// I/O through the file's operations (positions are relative to the file's origin)
int64_t kov_io_read(void* buffer, uint64_t count, kov_file* file);
int64_t kov_io_write(const void* buffer, uint64_t count, kov_file* file);
int64_t kov_io_tell(kov_file* file);
int kov_io_seek(kov_file* file, int64_t offset, int whence);
int kov_io_flush(kov_file* file);
int kov_io_stat(kov_file* file, struct stat* st);
int64_t kov_io_mtime(kov_file* file);
uint64_t kov_io_size(kov_file* file);
uint64_t kov_io_file_size(kov_file* file);
// mmap needs a page-aligned offset, so a mapping can begin before the wanted byte. With 4096-byte
// pages, offset 5000 is mapped from 4096 and the data starts 904 bytes in. The two out parameters
// describe the real mapping, and unmapping has to use them rather than the returned pointer.
void* kov_io_map(kov_file* file, void* address, uint64_t length, int protection, int flags, int64_t offset,
                 void** mapped_address, uint64_t* mapped_length);
// The byte order is fixed, whatever the file's target uses: 0x01020304 goes out as 01 02 03 04.
bool kov_write_be32_to_file(kov_file* file, uint32_t value);
std::FILE* kov_open_host_file(const char* path, const char* mode);

// Open-file cache
bool kov_cache_insert(kov_file* file);
bool kov_cache_close_oldest();
bool kov_cache_close_entry(kov_file* file);
// A file whose stream the cache has closed remains usable, because it can be opened again by name.
// Code should therefore ask the cache for the stream when needed and not hold a FILE pointer
// across other library calls, which may close it to make room.
std::FILE* kov_cache_open_stream(kov_file* file);
std::FILE* kov_cache_lookup_worker(kov_file* file, int flags);
bool kov_cache_drop_file(kov_file* file);
bool kov_cache_shut_all();
unsigned kov_cache_open_count();
// The three tables are alternative values for kov_file::io, and each expects its own kind of
// object in kov_file::stream.
extern const kov_io_ops kov_cache_io_ops;
extern const kov_io_ops kov_callback_stream_io_ops;
extern const kov_io_ops kov_memory_io_ops;

// In-memory buffer record of a file with the in-memory flag.
struct kov_memory_buffer {
  uint64_t size;
  uint8_t* buffer;
};

// ---------------------------------------------------------------------------------------------------------------
// Archives

struct open_hash_table;

// The parsed header of an archive member (the member file's member_data; one heap block with the header copy and
// the name text).
struct kov_ar_member_info {
  char* header;            // copy of the raw 60-byte header
  // The size field of a BSD 4.4 header covers the name and the data. A stored size of 120 with a
  // 20-byte name gives parsed_size 100 and extra_size 20, and the data then starts 60 + 20 bytes
  // after the header position.
  uint64_t parsed_size;    // size of the member's data, less a BSD 4.4 name
  uint64_t extra_size;     // length of a BSD 4.4 name, else 0
  // Not a separate allocation. When it points into the extended-name table, that table has to stay
  // in place for as long as the member is in use.
  const char* name;        // into the extended-name table, or the text behind the record
  uint64_t nested_origin;  // thin archives: header position inside the nested archive
  // Together with key this leads back to the cache slot, so kov_archive_uncache_member can work
  // from the member alone. Both must be kept right, or a closed member stays reachable through the
  // cache.
  open_hash_table* cache;  // the member cache holding this member, or null
  uint64_t key;            // header position under which it is cached
};

struct kov_ar_map_entry {
  const char* name;
  uint64_t position;  // header position of the member that defines the symbol
};

// Per-archive data (the archive file's format_data, on its pool).
struct kov_ar_data {
  // Follows the special members at the front, such as the symbol map and the long-name table, so a
  // walk over the ordinary members starts here and not directly behind the archive's magic text.
  uint64_t first_member_position;
  open_hash_table* member_cache;
  kov_ar_map_entry* map;
  uint32_t map_count;
  char* long_names;
  // Bound for offsets into long_names. Member headers supply those offsets as decimal text, so
  // they have to be compared with this size before use.
  uint64_t long_names_size;
  int32_t map_timestamp;
  int64_t map_date_position;
  void* backend_data;
};

// Cannot collide with a real index: map_count has 32 bits, so the highest index it allows is
// 0xfffffffe.
inline constexpr uint32_t KOV_AR_MAP_END = 0xffffffffu;
// The fixed ar header: 16 bytes name, 12 date, 6 owner, 6 group, 8 mode, 10 size and 2 terminator
// make 60. In an ordinary archive the first header is at 8, behind the magic text, so what follows
// that header starts at 68.
inline constexpr unsigned KOV_AR_HEADER_SIZE = 60;
inline constexpr unsigned KOV_THIN_ARCHIVE_DEPTH_LIMIT = 16;

// Answers with a cleanup function rather than a bool, so detection can undo what the probe
// attached to the file if another match is preferred.
kov_probe_cleanup_fn kov_archive_recognize(kov_file* file);
bool kov_archive_read_symbol_map(kov_file* file);
bool kov_archive_read_long_names(kov_file* file);
kov_ar_member_info* kov_archive_parse_member_header(kov_file* archive, const char* alternative_terminator);
void* kov_archive_read_member_header(kov_file* archive);
kov_file* kov_archive_generic_next_member(kov_file* archive, kov_file* previous);
kov_file* kov_archive_member_by_map_index(kov_file* archive, uint64_t index);
int kov_archive_member_stat(kov_file* file, struct stat* st);
bool kov_archive_cleanup_on_close(kov_file* file);
kov_file* kov_archive_next_member(kov_file* archive, kov_file* previous);
// Walks the map by index: the returned index goes back in as previous, and the walk ends at
// KOV_AR_MAP_END. Test the index before using entry.
uint32_t kov_archive_next_map_entry(kov_file* archive, uint32_t previous, const kov_ar_map_entry** entry);
// The position is that of the member's header, the same value that kov_ar_map_entry::position and
// the cache key hold, not the start of the member's data.
kov_file* kov_archive_member_at_offset(kov_file* archive, uint64_t position);
kov_file* kov_archive_find_cached_member(kov_file* archive, uint64_t position);
bool kov_archive_cache_member(kov_file* archive, uint64_t position, kov_file* member);
void kov_archive_uncache_member(kov_file* member);
char* kov_archive_member_path(kov_file* archive, const char* name);
// An unchecked cast: on a file that is not an archive, format_data holds another type and the
// result must not be used.
inline kov_ar_data* kov_archive_data(kov_file* archive) { return static_cast<kov_ar_data*>(archive->format_data); }

// Writing archives. The caller makes the archive (start_archive slot), chains its members through next_member
// (kov_archive_set_first_member) and sets has_armap for a symbol map; closing the archive writes it.

// One entry of a symbol map being written: the symbol's name (a copy on the archive's pool), the member that
// defines it, and the name's offset in the map's string area.
struct kov_ar_map_item {
  const char* name;
  kov_file* member;
  // Counts from the start of the string area with the terminating nulls included: if "main" is
  // first at 0, the next name is at 5.
  uint64_t string_offset;
};

bool kov_archive_make_data(kov_file* archive);
bool kov_archive_set_first_member(kov_file* archive, kov_file* first);
bool kov_archive_write(kov_file* archive);
// The map is stored ahead of the members yet contains their positions, so the sizes of everything
// in front of them must be known first. That is why the long-name member has to be built before
// the map and its size passed in.
bool kov_archive_build_map(kov_file* archive, uint64_t long_name_member_size);
// This layout stores 32-bit big-endian positions, so a member starting beyond 0xffffffff cannot be
// entered. kov_archive_write_map64 takes the same arguments and stores 64-bit words.
bool kov_archive_write_coff_map(kov_file* archive, uint64_t long_name_member_size, kov_ar_map_item* items,
                                unsigned count, uint64_t string_size);
bool kov_archive_write_map64(kov_file* archive, uint64_t long_name_member_size, kov_ar_map_item* items, unsigned count,
                             uint64_t string_size);
bool kov_archive_write_bsd_map(kov_file* archive, uint64_t long_name_member_size, kov_ar_map_item* items,
                               unsigned count, uint64_t string_size);
// The three builders share one signature so that a target can choose among them. Results come back
// through the pointers: the table, its size and the name of the special member that will hold it.
bool kov_archive_build_long_names(kov_file* archive, char** table, uint64_t* size, const char** name);
bool kov_archive_build_long_names_bsd(kov_file* archive, char** table, uint64_t* size, const char** name);
bool kov_archive_build_long_names_bsd44(kov_file* archive, char** table, uint64_t* size, const char** name);
bool kov_archive_write_member_header(kov_file* archive, kov_file* member);
bool kov_archive_write_bsd44_member_header(kov_file* archive, kov_file* member);
// The name field of an ar header has 16 bytes, and these three functions differ in how they treat
// a path whose name does not fit. They write into the caller's raw header, so it must be a
// complete 60-byte one.
void kov_dont_truncate_arname(kov_file* archive, const char* path, char* header);
void kov_bsd_truncate_arname(kov_file* archive, const char* path, char* header);
void kov_suffix_truncate_arname(kov_file* archive, const char* path, char* header);
bool kov_archive_refresh_bsd_timestamp(kov_file* archive);
const char* kov_archive_relative_member_path(const char* member_path, const char* archive_path);

// ---------------------------------------------------------------------------------------------------------------
// Format detection

bool kov_recognize_format(kov_file* file, kov_file_format format);
bool kov_recognize_format_matches(kov_file* file, kov_file_format format, const char*** matching);
bool kov_assign_format(kov_file* file, kov_file_format format);
const char* kov_format_name(kov_file_format format);

// ---------------------------------------------------------------------------------------------------------------
// Sections

struct kov_section {
  // Also the key under which the owner's section table finds the section. Change it through
  // kov_section_rename; assigning it here would leave the table answering to the old name.
  const char* name;
  uint32_t id;
  uint32_t unique_id;
  uint32_t index;
  kov_section* next;
  kov_section* prev;
  kov_section_flags flags;
  unsigned user_set_vma : 1;
  unsigned linker_mark : 1;
  unsigned linker_has_input : 1;
  unsigned gc_mark : 1;
  unsigned compress_status : 2;
  unsigned segment_mark : 1;
  // Three bits hold 0 to 7 and the KOV_SEC_INFO values use 0 to 6, so one more kind fits before
  // the field has to be widened.
  unsigned info_type : 3;
  unsigned use_rela : 1;
  unsigned format_flag_1 : 1;
  unsigned format_flag_2 : 1;
  unsigned format_flag_3 : 1;
  unsigned format_flag_4 : 1;
  unsigned format_flag_5 : 1;
  unsigned format_flag_6 : 1;
  uint64_t vma;
  uint64_t lma;
  // Two sizes are kept because a link can edit a section. For an input section raw_size, when
  // nonzero, is the size as read, and size is the current one. Offsets in relocations count in the
  // former, as kov_reloc_section_limit shows.
  uint64_t size;
  uint64_t raw_size;
  uint64_t compressed_size;
  void* relax;
  int32_t relax_count;
  // Place inside output_section, so the final address is output_section->vma + output_offset +
  // offset. With vma 0x1000, output_offset 0x40 and offset 8 that is 0x1048. It has no meaning
  // until an output section is assigned.
  uint64_t output_offset;
  kov_section* output_section;
  // An exponent: 3 stands for 8 bytes. Assigning a byte count such as 16 here would ask for 65536.
  uint32_t alignment_power;
  void* relocs;
  void* output_relocs;
  uint32_t reloc_count;
  int64_t file_pos;
  int64_t reloc_file_pos;
  int64_t line_file_pos;
  void* user_data;
  uint8_t* contents;
  void* line_numbers;
  uint32_t line_count;
  uint32_t entry_size;
  kov_section* kept_section;
  int64_t moving_line_file_pos;
  int32_t target_index;
  void* format_data;
  void* constructor_chain;
  kov_file* owner;
  kov_symbol* symbol;
  // A relocation refers to its symbol through a pointer to a pointer, so one aimed at the section
  // itself needs a place where the symbol's address is stored, and this field supplies it.
  kov_symbol** symbol_ptr;
  void* map_head;
  void* map_tail;
  kov_section* already_assigned;
};

// info_type values: what the format_data of a special section holds.
inline constexpr unsigned KOV_SEC_INFO_NONE = 0;
// The values share the meaning of format_data between them, so set info_type and format_data
// together. Reading the data under another kind would interpret it as the wrong record.
inline constexpr unsigned KOV_SEC_INFO_STABS = 1;
inline constexpr unsigned KOV_SEC_INFO_MERGE = 2;
inline constexpr unsigned KOV_SEC_INFO_EH_FRAME = 3;
inline constexpr unsigned KOV_SEC_INFO_JUST_SYMS = 4;
inline constexpr unsigned KOV_SEC_INFO_TARGET = 5;
inline constexpr unsigned KOV_SEC_INFO_EH_FRAME_ENTRY = 6;

// compress_status values.
inline constexpr unsigned KOV_COMPRESS_STATUS_NONE = 0;
inline constexpr unsigned KOV_COMPRESS_STATUS_COMPRESSED = 1;
inline constexpr unsigned KOV_COMPRESS_STATUS_DECOMPRESS_ON_READ = 2;
inline constexpr unsigned KOV_COMPRESS_STATUS_COMPRESS_ON_WRITE = 3;

// Section table entry: the hash entry followed by the section.
struct kov_section_entry {
  // The section lives inside its hash entry, so it has the lifetime of the table and cannot be
  // freed alone. The fixed distance between both also allows stepping from a section back to its
  // entry without a lookup by name.
  kov_hash_entry root;
  kov_section section;
};

// The four process-wide static sections.
extern kov_section kov_common_section;
extern kov_section kov_undefined_section;
extern kov_section kov_absolute_section;
extern kov_section kov_indirect_section;
inline constexpr const char* KOV_COMMON_SECTION_NAME = "*COM*";
inline constexpr const char* KOV_UNDEFINED_SECTION_NAME = "*UND*";
inline constexpr const char* KOV_ABSOLUTE_SECTION_NAME = "*ABS*";
inline constexpr const char* KOV_INDIRECT_SECTION_NAME = "*IND*";
// Tests a flag, not an address, so further sections besides kov_common_section can count as
// common. The three tests after it compare addresses, and a copy of one of those static sections
// would not match.
inline bool kov_is_common_section(const kov_section* s) { return (s->flags & KOV_SEC_IS_COMMON) != 0; }
inline bool kov_is_undefined_section(const kov_section* s) { return s == &kov_undefined_section; }
inline bool kov_is_absolute_section(const kov_section* s) { return s == &kov_absolute_section; }
inline bool kov_is_indirect_section(const kov_section* s) { return s == &kov_indirect_section; }
// A section dropped from the link: it goes to the absolute section, unless merged or only read for symbols.
inline bool kov_is_discarded_section(const kov_section* s) {
  // The absolute section itself is ruled out first, because it is not an input that was dropped. A
  // section without an output section is not counted as discarded either: it has merely not been
  // placed yet.
  return !kov_is_absolute_section(s) && s->output_section != nullptr && kov_is_absolute_section(s->output_section) &&
         s->info_type != KOV_SEC_INFO_MERGE && s->info_type != KOV_SEC_INFO_JUST_SYMS;
}

kov_section* kov_find_or_add_section(kov_file* file, const char* name);
kov_section* kov_add_new_section_flags(kov_file* file, const char* name, kov_section_flags flags);
kov_section* kov_add_new_section(kov_file* file, const char* name);
// The "anyhow" forms add a section even if the name is taken, so one file can hold several of the
// same name. A lookup by name yields one of them; use kov_next_section_same_name to reach the
// rest.
kov_section* kov_add_section_anyhow_flags(kov_file* file, const char* name, kov_section_flags flags);
kov_section* kov_add_section_anyhow(kov_file* file, const char* name);
kov_section* kov_section_finish_new(kov_file* file, kov_section* section);
bool kov_make_section_symbol(kov_file* file, kov_section* section);
kov_section* kov_find_section_by_name(kov_file* file, const char* name);
kov_section* kov_next_section_same_name(kov_file* file, kov_section* section);
kov_section* kov_find_linker_made_section(kov_file* file, const char* name);
kov_section* kov_find_section_by_name_if(kov_file* file, const char* name,
                                         bool (*predicate)(kov_file*, kov_section*, void*), void* argument);
// The counter belongs to the caller, so repeated calls can continue from the last number tried
// instead of starting over.
char* kov_get_unique_section_name(kov_file* file, const char* name, int* counter);
void kov_map_over_sections(kov_file* file, void (*function)(kov_file*, kov_section*, void*), void* argument);
kov_section* kov_first_section_where(kov_file* file, bool (*predicate)(kov_file*, kov_section*, void*), void* argument);
void kov_sections_reset(kov_file* file);
bool kov_section_store_flags(kov_section* section, kov_section_flags flags);
void kov_section_rename(kov_section* section, const char* new_name);
bool kov_resize_section(kov_section* section, uint64_t size);
bool kov_read_section_contents(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count);
bool kov_write_section_contents(kov_file* file, kov_section* section, const void* buffer, uint64_t offset, uint64_t count);
bool kov_read_whole_section(kov_file* file, kov_section* section, uint8_t** out);
bool kov_generic_read_section_contents(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count);
bool kov_generic_write_section_contents(kov_file* file, kov_section* section, const void* buffer, uint64_t offset,
                                        uint64_t count);
uint32_t kov_section_id_counter();
// No file is involved, so the counter is shared by all files of the process. Setting it back below
// a number still in use would give two live sections the same id.
void kov_section_id_counter_set(uint32_t value);
bool kov_section_table_init(kov_file* file, uint32_t buckets);

// ---------------------------------------------------------------------------------------------------------------
// Compressed sections

// What the core needs of ELF files' private data (the SHF_COMPRESSED flag of a section's header, the file's class,
// the back end's address sign extension); the ELF code installs it. Without it ELF sections are seen only in the
// "ZLIB" form and ELF files count as sized by their architecture.
struct kov_elf_support {
  bool (*section_has_compressed_flag)(const kov_file* file, const kov_section* section);
  // Sets or clears SHF_COMPRESSED and stores the header's alignment (sh_addralign).
  void (*set_compressed_flag)(kov_file* file, kov_section* section, bool compressed, uint64_t header_alignment);
  // The class decides the layout of a compressed section's header: Elf32_Chdr has 12 bytes and
  // Elf64_Chdr 24.
  unsigned (*class_bits)(const kov_file* file);  // 32 or 64
  int (*sign_extends_addresses)(const kov_file* file);  // 1 or 0
};
// Null until the ELF code installs its table, so test the pointer before calling through it and
// fall back to the "ZLIB" form and the architecture's sizes.
extern const kov_elf_support* kov_elf_hooks;

int kov_compression_header_size(kov_file* file, const kov_section* section);
bool kov_parse_compression_header(kov_file* file, const uint8_t* bytes, const kov_section* section, uint64_t* size,
                                  unsigned* alignment_power);
void kov_update_compression_header(kov_file* file, uint8_t* buffer, kov_section* section);
bool kov_is_section_compressed_with_header(kov_file* file, kov_section* section, int* header_size,
                                           uint64_t* uncompressed_size, unsigned* alignment_power);
bool kov_section_is_compressed(kov_file* file, kov_section* section);
bool kov_init_section_decompress_status(kov_file* file, kov_section* section);
// False (reported, error KOV_ERR_NO_MEMORY) when the uncompressed contents of a section stored in the file claim
// more bytes than the file holds, or, for a section decompressed on reading, when its compressed bytes lie past
// the file's end or cannot inflate to that many bytes.
bool kov_section_size_within_file(kov_file* file, kov_section* section, uint64_t size);
bool kov_get_full_section_contents(kov_file* file, kov_section* section, uint8_t** buffer);
void kov_section_set_cached_contents(kov_section* section, uint8_t* contents);
// The output buffer and its exact length come from the caller, so the uncompressed size has to be
// read from the compression header and checked against the limits before this buffer is allocated.
bool kov_inflate_buffer(const uint8_t* input, uint64_t input_size, uint8_t* output, uint64_t output_size);
uint64_t kov_compress_section_contents(kov_file* file, kov_section* section, uint8_t* buffer, uint64_t size);
bool kov_compress_section_on_read(kov_file* file, kov_section* section);
bool kov_compress_section_for_output(kov_file* file, kov_section* section, uint8_t* buffer);
// Compressed data copied between ELF classes keeps its stream but changes its header: from 64 to
// 32 bits, a 1000-byte section shrinks to 1000 - 24 + 12 = 988. The output section must be sized
// with this result before kov_recode_section_contents delivers the bytes.
uint64_t kov_converted_section_size(kov_file* input, kov_section* section, kov_file* output, uint64_t size);
bool kov_recode_section_contents(kov_file* input, kov_section* section, kov_file* output, uint8_t** buffer,
                                 uint64_t* size);

// Largest uncompressed size a compressed section may claim per byte of compressed data (zlib's own limit is about
// 1032), and in all.
inline constexpr uint64_t KOV_MAX_COMPRESSION_RATIO = 2048;
// The absolute cap takes over for large inputs. 1 MiB of compressed data may claim 2 GiB by the
// ratio, but at 2 MiB the ratio would allow 4 GiB, one byte more than this limit.
inline constexpr uint64_t KOV_MAX_DECOMPRESSED_SIZE = 0xffffffffu;

// ---------------------------------------------------------------------------------------------------------------
// File-level helpers

const char* kov_core_command(kov_file* file);
int kov_core_signal(kov_file* file);
int kov_core_process_id(kov_file* file);
bool kov_core_matches_program(kov_file* core, kov_file* program);
bool kov_generic_core_matches_program(kov_file* core, kov_file* program);
bool kov_store_file_flags(kov_file* file, kov_file_flags flags);
bool kov_store_start_address(kov_file* file, uint64_t address);
unsigned kov_arch_word_size(kov_file* file);
void kov_format_address(kov_file* file, char* buffer, uint64_t value);
void kov_print_address(kov_file* file, std::FILE* stream, uint64_t value);
uint64_t kov_parse_address(const char* text, char** end, int base);
int kov_sign_extends_addresses(kov_file* file);
uint32_t kov_gp_section_size(kov_file* file);
void kov_store_gp_section_size(kov_file* file, uint32_t size);
uint64_t kov_gp_value(kov_file* file);
void _kov_set_gp_value(kov_file* file, uint64_t value);
uint64_t kov_target_max_page_size(const char* target_name);
uint64_t kov_target_common_page_size(const char* target_name, bool relro);
bool kov_use_alternative_machine_code(kov_file* file, int which);
uint8_t* kov_get_relocated_contents(kov_file* output, kov_link_info* info, kov_link_order_entry* link_order,
                                    uint8_t* buffer, bool relocatable, kov_symbol** symbols);
// Appends a program-header plan to an ELF output's segment map (other formats: true, nothing done).
bool kov_record_segment(kov_file* file, uint32_t type, bool flags_valid, uint32_t flags, bool address_valid,
                        uint64_t address, bool includes_file_header, bool includes_program_headers,
                        uint32_t section_count, kov_section** sections);
// The link control record stored with an ELF output's data, or null.
kov_link_info* kov_file_link_info(kov_file* file);

// ---------------------------------------------------------------------------------------------------------------
// Symbols

struct kov_symbol {
  kov_file* owner;
  const char* name;
  // Counts from the start of section, so the symbol's address is the section's vma plus this
  // value. In a common section there is no place yet, and the value holds the size by the usual
  // object-file convention.
  uint64_t value;
  kov_symbol_flags flags;
  kov_section* section;
  union {
    void* p;
    // Shares its storage with p. Whoever uses user_data must read the member that was last
    // written.
    uint64_t i;
  } user_data;
};

struct kov_symbol_info {
  uint64_t value;
  char type;
  const char* name;
  uint8_t stab_type;
  int8_t stab_other;
  int16_t stab_desc;
  const char* stab_name;
};

enum kov_print_symbol_kind : uint32_t { KOV_PRINT_SYMBOL_NAME = 0, KOV_PRINT_SYMBOL_MORE = 1, KOV_PRINT_SYMBOL_ALL = 2 };

kov_symbol* kov_generic_new_symbol(kov_file* file);
char kov_symbol_class_letter(const kov_symbol* symbol);
bool kov_symbol_class_is_undefined(char letter);
void kov_fill_symbol_info(const kov_symbol* symbol, kov_symbol_info* info);
void kov_print_symbol_value_flags(kov_file* file, std::FILE* stream, const kov_symbol* symbol);
bool kov_generic_is_local_label(kov_file* file, const char* name);
bool kov_symbol_is_local_label(kov_file* file, const kov_symbol* symbol);
// The entries are opaque and entry_size apart, so step through them in bytes: entry 3 with 24-byte
// entries is at 72. kov_generic_compact_to_symbol turns one into a symbol and may use spare as
// storage; work with the returned pointer and copy what must outlive the next use of spare.
int64_t kov_generic_read_compact_symbols(kov_file* file, bool dynamic, void** out, unsigned* entry_size);
kov_symbol* kov_generic_compact_to_symbol(kov_file* file, bool dynamic, const void* entry, kov_symbol* spare);
bool kov_set_output_symbols(kov_file* file, kov_symbol** symbols, uint32_t count);
char* kov_demangle_symbol(kov_file* file, const char* name, int options);
struct kov_stab_find_info;
bool kov_stabs_find_source_line(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset, bool* found,
                                const char** file_name, const char** function_name, unsigned* line,
                                kov_stab_find_info** info);

// ---------------------------------------------------------------------------------------------------------------
// Relocations

#include "kov/kov-reloc-codes.h"

// Success is 2, not 0, so a status used as a truth value is true for success and failure alike.
// Compare it with RELOC_STATUS_OK.
enum kov_reloc_status : uint32_t {
  RELOC_STATUS_OK = 2,
  RELOC_STATUS_OVERFLOW = 3,
  RELOC_STATUS_OUT_OF_RANGE = 4,
  RELOC_STATUS_CONTINUE = 5,
  RELOC_STATUS_NOT_SUPPORTED = 6,
  RELOC_STATUS_OTHER = 7,
  RELOC_STATUS_UNDEFINED = 8,
  RELOC_STATUS_DANGEROUS = 9,
};

// The rule decides which results fit a field. In 8 bits the signed rule covers -128 to 127 and the
// unsigned rule 0 to 255, so 200 passes one and fails the other. Four values fill the 2-bit howto
// field.
enum kov_overflow_rule : uint32_t { OVERFLOW_NONE = 0, OVERFLOW_BITFIELD = 1, OVERFLOW_SIGNED = 2, OVERFLOW_UNSIGNED = 3 };

struct kov_reloc_entry {
  kov_symbol** symbol;
  uint64_t address;
  // Unsigned, with negative addends in two's complement: -4 is 0xfffffffffffffffc. Adding it to
  // 0x1000 wraps round to 0xffc, which is the wanted result.
  uint64_t addend;
  const kov_howto* howto;
};

// The relocations a constructor section holds, kept as a list in the section's constructor chain.
struct kov_reloc_chain {
  kov_reloc_entry entry;
  kov_reloc_chain* next;
};

using kov_howto_special_fn = kov_reloc_status (*)(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol,
                                                  void* contents, kov_section* input_section, kov_file* output_file,
                                                  char** message);

struct kov_howto {
  uint32_t type;
  // A code and not a number of bytes; get the width from kov_get_reloc_size.
  unsigned size_code : 3;
  // Seven bits, because a 64-bit field is possible and six bits stop at 63. Shift and position
  // need no more than 63, so six are enough for them.
  unsigned bit_size : 7;
  unsigned right_shift : 6;
  unsigned bit_position : 6;
  unsigned overflow_rule : 2;  // kov_overflow_rule
  unsigned negate : 1;
  unsigned pc_relative : 1;
  unsigned partial_in_place : 1;
  unsigned pc_relative_offset : 1;
  uint64_t source_mask;
  // Marks the bits of the stored word that the relocation replaces. For a 26-bit branch field at
  // position 0 with right_shift 2 and mask 0x03ffffff, a distance of 0x40 becomes 0x10, and the
  // word 0x94000000 turns into 0x94000010 with its opcode bits untouched.
  uint64_t destination_mask;
  kov_howto_special_fn special_function;
  const char* name;
};

extern const kov_howto kov_ctor32_howto;
extern const kov_howto kov_empty_howto;

unsigned kov_get_reloc_size(const kov_howto* howto);
kov_reloc_status kov_check_overflow(kov_overflow_rule rule, unsigned bit_size, unsigned right_shift, unsigned address_bits,
                                    uint64_t value);
kov_reloc_status kov_check_overflow_sized(kov_overflow_rule rule, unsigned bit_size, unsigned right_shift,
                                          unsigned address_bits, uint64_t value);
// The bytes a relocation's offset counts in: an input section edited by the link (.eh_frame, .stab) keeps its raw
// size, since its relocations address the bytes as read.
inline uint64_t kov_reloc_section_limit(const kov_file* file, const kov_section* section) {
  // An input with size 80 and raw_size 100 gives 100, since its relocations address the bytes as
  // read. With raw_size 0 the size is used. A file open for writing, KOV_DIR_BOTH included, also
  // gives size.
  return (file->direction & KOV_DIR_WRITE) == 0 && section->raw_size != 0 ? section->raw_size : section->size;
}
// The howto is needed because the whole field has to fit, not just its first byte: in a 100-byte
// section a 4-byte field fits at 96 but not at 98. Make this check before reading or writing the
// field.
bool kov_reloc_offset_within_section(const kov_howto* howto, const kov_file* file, const kov_section* section,
                                     uint64_t octet_offset);
// Takes no section and no length, so it cannot check the location. The caller has to establish
// that the field lies inside the buffer, and write_reloc must be given the same howto so that both
// use the same width.
uint64_t read_reloc(const kov_file* file, const uint8_t* location, const kov_howto* howto);
void write_reloc(const kov_file* file, uint64_t value, uint8_t* location, const kov_howto* howto);
void kov_reloc_apply_field(const kov_file* file, uint8_t* location, const kov_howto* howto, uint64_t value);
kov_reloc_status kov_apply_howto_relocation(kov_file* file, kov_reloc_entry* entry, void* contents,
                                            kov_section* input_section, kov_file* output_file, char** message);
kov_reloc_status kov_store_howto_relocation(kov_file* file, kov_reloc_entry* entry, void* contents_start,
                                            uint64_t start_offset, kov_section* input_section, char** message);
kov_reloc_status _kov_relocate_contents(const kov_howto* howto, kov_file* file, uint64_t value, uint8_t* location);
kov_reloc_status kov_link_apply_relocation(const kov_howto* howto, kov_file* file, kov_section* input_section,
                                           uint8_t* contents, uint64_t address, uint64_t value, uint64_t addend);
kov_reloc_status kov_reloc_clear_field(const kov_howto* howto, kov_file* file, kov_section* input_section,
                                       uint8_t* contents, uint64_t octet_offset);
const kov_howto* kov_lookup_howto_by_code(kov_file* file, kov_reloc_code code);
const kov_howto* kov_lookup_howto_by_name(kov_file* file, const char* name);
const char* kov_reloc_code_name(kov_reloc_code code);
uint8_t* kov_generic_read_relocated_section(kov_file* output_file, kov_link_info* info, kov_link_order_entry* link_order,
                                            uint8_t* buffer, bool relocatable, kov_symbol** symbols);
bool kov_report_unrecognized_reloc_type(kov_file* file, kov_section* section, uint32_t type);
// The first of two steps: ask for the bound, allocate that much, then call kov_read_section_relocs
// with the array. The result is signed, so check it for a negative value first; converted to an
// unsigned allocation size, -1 would become 2^64 - 1.
int64_t kov_section_reloc_bound(kov_file* file, kov_section* section);
kov_link_symbol_table* kov_create_generic_link_table(kov_file* output);
// The relocations are read once and kept with the section: each entry's `symbol` points into the `symbols` array
// of the first read, so that array must stay valid and unchanged until the file is closed.
int64_t kov_read_section_relocs(kov_file* file, kov_section* section, kov_reloc_entry** relocs, kov_symbol** symbols);

// ---------------------------------------------------------------------------------------------------------------
// Entry points the simulator reads symbols and source lines through (slots of the file's target vector)

int64_t kov_symbol_table_bound(kov_file* file);
int64_t kov_read_symbol_table(kov_file* file, kov_symbol** symbols);
// The debugging state built by the first lookup keeps the `symbols` array: later lookups relocate the debug
// sections they read against it and search it for function names, and relocations it reads are kept with their
// sections. Pass an array that stays valid and unchanged until the file is closed.
bool kov_nearest_source_line(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                             const char** file_name, const char** function_name, unsigned* line, unsigned* discriminator);

// ---------------------------------------------------------------------------------------------------------------
// Process-wide settings of the text formats' writers

extern unsigned srec_max_data_bytes;  // data bytes per S-record (default 16; clamped by every write)
// S1, S2 and S3 records carry 2, 3 and 4 address bytes. Forcing S3 gives uniform records even
// where 0xffff or 0xffffff would have been enough.
extern bool srec_force_s3;            // write S3 records whatever the addresses
// With a width of 4, a group on the line is eight hex digits instead of two.
extern unsigned verilog_data_width;   // bytes per group on a Verilog data line (default 1)

#include "kov/kov-target.h"
