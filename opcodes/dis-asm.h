// The disassembler library's context record, its entry type and the architecture selector.
#pragma once

#include <cstdint>
#include <cstdio>

struct kov_file;
struct kov_section;
struct kov_symbol;
struct kov_reloc_entry;

struct disassembler_context;

// printf-like output: every disassembler writes all its text through it, piece by piece, with no line end.
using disassembler_print_fn = int (*)(void* stream, const char* format, ...);
// Reads target bytes; answers 0 or an error number (5 = out of bounds).
using disassembler_read_fn = int (*)(uint64_t address, uint8_t* destination, uint32_t length,
                                     disassembler_context* context);
using disassembler_read_error_fn = void (*)(int error, uint64_t address, disassembler_context* context);
using disassembler_address_fn = void (*)(uint64_t address, disassembler_context* context);
using disassembler_symbol_at_fn = int (*)(uint64_t address, disassembler_context* context);
using disassembler_accept_symbol_fn = bool (*)(const kov_symbol* symbol, disassembler_context* context);

// Prints one item at the address and answers the bytes consumed, or -1 after a failed read.
using disassembler_function = int (*)(uint64_t address, disassembler_context* context);

// The instruction being shown carries a relocation: PC-relative targets are shown as offsets.
inline constexpr uint32_t DIS_FLAG_HAS_RELOC = 1u << 31;
// Show data regions as instructions too.
inline constexpr uint32_t DIS_FLAG_DATA_AS_CODE = 1u << 30;
// The caller chose the machine: the ARM disassembler takes its features from it instead of showing everything.
inline constexpr uint32_t DIS_FLAG_USER_MACHINE = 1u << 29;

// Byte orders as the object-file library numbers them.
inline constexpr uint32_t DIS_BYTE_ORDER_BIG = 0;
inline constexpr uint32_t DIS_BYTE_ORDER_LITTLE = 1;
inline constexpr uint32_t DIS_BYTE_ORDER_UNKNOWN = 2;

// Error number of the default buffer reader for a read outside the buffer.
inline constexpr int DIS_READ_OUT_OF_BOUNDS = 5;

struct disassembler_context {
  disassembler_print_fn print_text;
  void* output_stream;
  void* client_data;
  uint32_t flavour;       // object-file family of the code (5 = ELF)
  uint32_t architecture;  // kov_arch_number
  uint32_t machine;
  uint32_t byte_order;       // data byte order: 0 big, 1 little, 2 unknown
  uint32_t code_byte_order;  // instruction byte order
  kov_section* section;
  kov_symbol** symbols;
  int32_t symbol_count;
  kov_symbol** symbol_table;  // all symbols sorted by address
  int32_t symbol_table_position;
  int32_t symbol_table_size;
  uint32_t flags;
  kov_reloc_entry** dynamic_relocs;
  int32_t dynamic_reloc_count;
  void* target_private;
  disassembler_read_fn read_bytes;
  disassembler_read_error_fn report_read_error;
  disassembler_address_fn print_target_address;
  disassembler_symbol_at_fn has_symbol_at;
  disassembler_accept_symbol_fn accept_symbol;
  const uint8_t* buffer;
  uint64_t buffer_address;
  uint64_t buffer_length;  // in octets
  int32_t bytes_per_line;
  int32_t bytes_per_chunk;
  uint32_t display_byte_order;
  uint32_t octets_per_byte;
  uint32_t skip_zeroes;
  uint32_t skip_zeroes_at_end;
  uint8_t needs_relocs;
  uint8_t insn_info_valid;
  uint8_t branch_delay_insns;
  uint8_t data_size;
  int32_t insn_kind;
  uint64_t target;
  uint64_t target2;
  const char* options_text;
  uint64_t stop_address;
  uint64_t stop_offset;
};

// The printer for an architecture, or null when the library has none for it.
disassembler_function disassembler_for_architecture(uint32_t architecture, bool big_endian, uint32_t machine,
                                                    kov_file* file);
// Clears the context and installs the default callbacks and display options.
void disassembler_context_init(disassembler_context* context, void* output_stream, disassembler_print_fn print_text);
// Completes a context whose architecture and machine are set; a null context is ignored.
void disassembler_target_setup(disassembler_context* context);
// Releases what the setup allocated.
void disassembler_target_release(disassembler_context* context);
// Writes the option help of every disassembler to a C stream.
void disassembler_print_options_help(FILE* stream);
// Cleans up a writable comma-separated option text in place; null when nothing is left.
char* disassembler_options_normalise(char* text);
// Compares two option words ending at a comma or the end of the text.
int disassembler_option_equal(const char* a, const char* b);
// Reports an internal inconsistency of the library and aborts.
[[noreturn]] void disassembler_assertion_failed(const char* file, int line);

// Default callbacks installed by disassembler_context_init.
int context_buffer_read_bytes(uint64_t address, uint8_t* destination, uint32_t length, disassembler_context* context);
void context_report_read_error(int error, uint64_t address, disassembler_context* context);
void context_print_address_hex(uint64_t address, disassembler_context* context);
int context_no_symbol_at(uint64_t address, disassembler_context* context);
bool context_accept_any_symbol(const kov_symbol* symbol, disassembler_context* context);

// The AArch64 disassembler.
int aarch64_print_instruction(uint64_t address, disassembler_context* context);
bool aarch64_accept_symbol(const kov_symbol* symbol, disassembler_context* context);
void aarch64_print_options_help(FILE* stream);
// Puts the process-wide AArch64 options, feature set, mapping cache and sequence state back to their
// initial values (for tests: these otherwise live for the whole process).
void aarch64_disassembler_reset_state();

// The ARM disassembler: ARM, Thumb, VFP, NEON, MVE and coprocessor code.
int arm_print_instruction_big(uint64_t address, disassembler_context* context);
int arm_print_instruction_little(uint64_t address, disassembler_context* context);
bool arm_accept_symbol(const kov_symbol* symbol, disassembler_context* context);
void arm_print_options_help(FILE* stream);
// The names and help texts of the ARM options, each list closed by a null.
struct disassembler_options_description {
  const char** name;
  const char** description;
  const char** argument;
  const void* argument_descriptions;
};
const disassembler_options_description* arm_options_description();
// Puts the process-wide ARM options, IT and VPT block state and private record back to their initial values
// (for tests: these otherwise live for the whole process).
void arm_disassembler_reset_state();

// The i386/x86-64 disassembler: AT&T or Intel syntax from the machine number (bit 0) and the options.
int x86_print_instruction(uint64_t address, disassembler_context* context);
int x86_print_instruction_att(uint64_t address, disassembler_context* context);
int x86_print_instruction_intel(uint64_t address, disassembler_context* context);
int x86_decode_and_print(uint64_t address, disassembler_context* context);
void x86_print_options_help(FILE* stream);
// Puts the process-wide x86 options (ISA flavour, mnemonic flavour) back to their initial values (for tests:
// these otherwise live for the whole process).
void x86_disassembler_reset_state();

// The RISC-V disassembler (RV32/RV64 with the compressed, floating-point, atomic and bit-manipulation forms).
int riscv_print_instruction(uint64_t address, disassembler_context* context);
// Takes the privileged-spec version from the file's attributes (when it has them) and answers the printer.
disassembler_function riscv_disassembler_for_file(kov_file* file);
bool riscv_accept_symbol(const kov_symbol* symbol, disassembler_context* context);
void riscv_print_options_help(FILE* stream);
// Puts the process-wide RISC-V options and privileged-spec version back to their initial values (for tests).
void riscv_disassembler_reset_state();

// The AVR disassembler.
int avr_print_instruction(uint64_t address, disassembler_context* context);
// Forgets the process-wide comment prefix chosen on the first call (for tests).
void avr_disassembler_reset_state();

// The WebAssembly disassembler; its setup reads the options into the context's private record.
int wasm_print_instruction(uint64_t address, disassembler_context* context);
void wasm_disassembler_setup(disassembler_context* context);
bool wasm_accept_symbol(const kov_symbol* symbol, disassembler_context* context);
void wasm_print_options_help(FILE* stream);

// The Xtensa disassembler (the configured core of the Xtensa instruction-set library), with data shown where the
// section's property tables mark it.
int xtensa_print_instruction(uint64_t address, disassembler_context* context);
// Frees the loaded property table and forgets its section (for tests: the state otherwise lives for the whole
// process).
void xtensa_disassembler_reset_state();
