// The ARM disassembler's internal interface: feature words, table layouts, shared state and the printers.
#pragma once

#include <cstdint>
#include <span>

#include "opcodes/dis-asm.h"

// ---------------------------------------------------------------------------------------------------------------
// Architecture features: two words of core features and one of coprocessor features. An ARM or coprocessor
// table entry is usable when any of its bits is also set in the features of the context.

struct arm_features {
  uint32_t core0;
  uint32_t core1;
  uint32_t coproc;
};

constexpr bool arm_features_share(const arm_features& a, const arm_features& b) {
  return (a.core0 & b.core0) != 0 || (a.core1 & b.core1) != 0 || (a.coproc & b.coproc) != 0;
}

// Core word 0.
inline constexpr uint32_t ARM_V1 = 0x00000001;        // the base ARM set
inline constexpr uint32_t ARM_V2 = 0x00000002;        // multiply and the generic coprocessor instructions
inline constexpr uint32_t ARM_V2S = 0x00000004;       // swap
inline constexpr uint32_t ARM_V3 = 0x00000008;        // status-register transfers
inline constexpr uint32_t ARM_V3M = 0x00000010;       // long multiplies
inline constexpr uint32_t ARM_V4 = 0x00000020;        // halfword and signed loads and stores
inline constexpr uint32_t ARM_V4T = 0x00000040;       // Thumb and bx
inline constexpr uint32_t ARM_V5 = 0x00000080;        // blx, clz, bkpt and the second coprocessor forms
inline constexpr uint32_t ARM_V5T = 0x00000100;       // Thumb blx and bkpt
inline constexpr uint32_t ARM_V5E = 0x00000200;       // signed halfword multiplies and saturating arithmetic
inline constexpr uint32_t ARM_V5EXP = 0x00000400;     // ldrd, strd, pld and two-register coprocessor moves
inline constexpr uint32_t ARM_V5J = 0x00000800;       // bxj
inline constexpr uint32_t ARM_V6 = 0x00001000;        // media instructions and ldrex
inline constexpr uint32_t ARM_V6K = 0x00002000;       // byte, halfword and doubleword exclusives, hints
inline constexpr uint32_t ARM_V8 = 0x00004000;        // barriers of the v8 kind and sevl
inline constexpr uint32_t ARM_V6T2 = 0x00008000;      // bit fields and the Thumb-2 additions to ARM
inline constexpr uint32_t ARM_THUMB_DIV = 0x00010000;  // Thumb divide
inline constexpr uint32_t ARM_V7 = 0x00080000;        // pli, dbg and barriers
inline constexpr uint32_t ARM_MP = 0x08000000;        // pldw
inline constexpr uint32_t ARM_SEC = 0x10000000;       // smc
inline constexpr uint32_t ARM_DIV = 0x40000000;       // ARM divide
inline constexpr uint32_t ARM_VIRT = 0x80000000;      // eret, hvc and banked-register transfers
// Core word 1.
inline constexpr uint32_t ARM2_PAN = 0x00000001;       // setpan
inline constexpr uint32_t ARM2_FP16 = 0x00000002;      // half-precision floating point
inline constexpr uint32_t ARM2_CMSE = 0x00000004;      // sg, tt and blxns
inline constexpr uint32_t ARM2_ATOMICS = 0x00000008;   // load-acquire and store-release
inline constexpr uint32_t ARM2_V6T2_V8M = 0x00000010;  // movw, movt and the Thumb-2 basics of M profiles
inline constexpr uint32_t ARM2_FP16_M = 0x00000020;    // half-precision floating point of M profiles
inline constexpr uint32_t ARM2_V8M_MAIN = 0x00000040;  // vlldm and vlstm
inline constexpr uint32_t ARM2_RAS = 0x00000080;       // esb
inline constexpr uint32_t ARM2_V8_3 = 0x00000100;      // complex-number floating point
inline constexpr uint32_t ARM2_SB = 0x00002000;        // sb
inline constexpr uint32_t ARM2_V8_1M = 0x00008000;     // low-overhead loops and system-register forms
inline constexpr uint32_t ARM2_FP16_FML = 0x00010000;  // half-precision multiply-add long
inline constexpr uint32_t ARM2_BF16 = 0x00020000;      // BFloat16
inline constexpr uint32_t ARM2_I8MM = 0x00040000;      // 8-bit integer matrix multiply
inline constexpr uint32_t ARM2_CRC = 0x00080000;       // crc32
inline constexpr uint32_t ARM2_MVE = 0x00100000;       // MVE integer
inline constexpr uint32_t ARM2_MVE_FP = 0x00200000;    // MVE floating point
inline constexpr uint32_t ARM2_CDE = 0x00400000;       // custom datapath
inline constexpr uint32_t ARM2_DFB = 0x80000000;       // dfb
// Coprocessor word.
inline constexpr uint32_t ARM_CEXT_XSCALE = 0x00000001;   // XScale and iWMMXt
inline constexpr uint32_t ARM_CEXT_MAVERICK = 0x00000002;
inline constexpr uint32_t ARM_CEXT_IWMMXT2 = 0x00000004;
inline constexpr uint32_t FPU_NEON_V1 = 0x00000020;
inline constexpr uint32_t FPU_NEON_RDMA = 0x00001000;     // rounding-doubling multiply-accumulate
inline constexpr uint32_t FPU_CRYPTO = 0x00008000;
inline constexpr uint32_t FPU_VFP_V8 = 0x00010000;
inline constexpr uint32_t FPU_NEON_V8 = 0x00020000;
inline constexpr uint32_t FPU_VFP_FMA = 0x00040000;
inline constexpr uint32_t FPU_NEON_FMA = 0x00080000;
inline constexpr uint32_t FPU_NEON_FP16 = 0x00100000;     // half-precision conversion
inline constexpr uint32_t FPU_VFP_V1XD = 0x00400000;
inline constexpr uint32_t FPU_VFP_V1 = 0x00800000;
inline constexpr uint32_t FPU_VFP_V2 = 0x01000000;
inline constexpr uint32_t FPU_VFP_V3XD = 0x02000000;
inline constexpr uint32_t FPU_VFP_V3 = 0x04000000;
inline constexpr uint32_t FPU_VFP_D32 = 0x08000000;
inline constexpr uint32_t FPU_FPA_EXT2 = 0x20000000;      // FPA sfm and lfm
inline constexpr uint32_t FPU_FPA = 0x40000000;

// The feature set of an unspecified machine: everything except MVE.
inline constexpr arm_features ARM_ANY_FEATURES{0xffffffff, 0xffcfffff, 0xffffffff};

constexpr bool arm_is_any_architecture(const arm_features& f) {
  return f.core0 == ARM_ANY_FEATURES.core0 && f.core1 == ARM_ANY_FEATURES.core1;
}

// ---------------------------------------------------------------------------------------------------------------
// Opcode table layouts. An instruction matches an entry when (word AND mask) equals value; the first match wins.

struct arm_opcode {
  arm_features features;
  uint32_t value;
  uint32_t mask;
  const char* text;
};

struct arm_opcode16 {
  arm_features features;
  uint16_t value;
  uint16_t mask;
  const char* text;
};

// Which instruction set a coprocessor entry belongs to.
enum arm_isa_restriction : uint8_t { ARM_ISA_BOTH = 0, ARM_ISA_THUMB = 1, ARM_ISA_ARM = 2 };

struct arm_coproc_opcode {
  arm_isa_restriction isa;
  arm_features features;
  uint32_t value;
  uint32_t mask;
  const char* text;
};

struct arm_cde_opcode {
  arm_features features;
  uint8_t cp_shift;
  uint16_t cp_mask;
  uint32_t value;
  uint32_t mask;
  const char* text;
};

struct arm_mve_opcode {
  arm_features features;
  uint32_t kind;
  uint32_t value;
  uint32_t mask;
  const char* text;
};

extern const std::span<const arm_opcode> arm_a32_opcodes;
extern const std::span<const arm_opcode16> arm_t16_opcodes;
extern const std::span<const arm_opcode> arm_t32_opcodes;
extern const std::span<const arm_coproc_opcode> arm_coproc_opcodes;
extern const std::span<const arm_coproc_opcode> arm_generic_coproc_opcodes;
extern const std::span<const arm_cde_opcode> arm_cde_opcodes;
extern const std::span<const arm_opcode> arm_neon_opcodes;
extern const std::span<const arm_mve_opcode> arm_mve_opcodes;

// Marker entries of the coprocessor table (all feature words 0, empty text).
inline constexpr uint32_t COPROC_MARK_IWMMXT_START = 1;
inline constexpr uint32_t COPROC_MARK_IWMMXT_END = 2;
inline constexpr uint32_t COPROC_MARK_GENERIC_START = 3;

// ---------------------------------------------------------------------------------------------------------------
// Process-wide state, shared by every context.

// The register-name set row and the names of a row.
extern int arm_register_name_set;
const char* arm_register_name(uint32_t number);
// Every instruction is decoded as Thumb.
extern bool arm_thumb_forced;
// Bit N: coprocessor space N holds custom-datapath instructions.
extern uint16_t arm_cde_coprocessor_mask;

// The Thumb IT-block state: the condition and mask of the IT instruction as it stores them, with the mask shifted
// on by one place per instruction of the block; 0 outside a block.
struct arm_it_block {
  uint8_t state;
  uint8_t next;
  uint64_t address;  // the instruction to which state belongs
};
extern arm_it_block arm_it;

inline bool arm_in_it_block() { return arm_it.state != 0; }
// The condition index of the current instruction inside an IT block.
inline uint32_t arm_it_condition() { return (arm_it.state >> 4) & 0xf; }

enum arm_mapping_kind : uint32_t { MAPPING_ARM = 0, MAPPING_THUMB = 1, MAPPING_DATA = 2 };

// The record that the context's target_private points to.
struct arm_disasm_private {
  arm_features features;
  arm_mapping_kind last_mapping_kind;
  int32_t last_mapping_index;
  uint64_t last_stop_offset;
  uint64_t last_mapping_address;
};

// Whether the address lies in ARM code, Thumb code or data, by the mapping symbols of the context's symbol table
// (or a typed function symbol); true when a symbol decided. The kind and the deciding symbol's index are kept in
// the private record.
bool arm_mapping_kind_at(uint64_t address, disassembler_context* context, arm_mapping_kind* kind_out);
// The size of the data item at the address (1, 2 or 4 bytes), after the mapping symbol of that index.
uint32_t arm_data_item_size(uint64_t address, const disassembler_context* context, int32_t last_mapping);

inline const arm_features& arm_context_features(const disassembler_context* context) {
  return static_cast<const arm_disasm_private*>(context->target_private)->features;
}

// ---------------------------------------------------------------------------------------------------------------
// Name tables.

inline constexpr uint32_t ARM_COND_NONE = 16;
extern const char* const arm_condition_names[17];
extern const char* const arm_shift_names[4];
extern const char* const arm_size_names[4];
const char* arm_banked_register_name(uint32_t selector);
const char* arm_barrier_option_name(uint32_t option);
const char* arm_m_special_register_name(uint32_t sysm);

// ---------------------------------------------------------------------------------------------------------------
// The format language shared by every printer.

// A bit field read from an instruction word by a field text such as "12-15,22".
// Bits high..low of an instruction word, and one bit.
namespace arm_word {
inline uint32_t bits(uint32_t word, int high, int low) { return (word >> low) & ((2u << (high - low)) - 1); }
inline uint32_t bit(uint32_t word, int n) { return (word >> n) & 1; }
}  // namespace arm_word

struct arm_bitfield {
  uint32_t value;
  int width;
  const char* end;  // the character after the bit-field text (the type letter)
};
arm_bitfield arm_extract_bitfield(const char* text, uint32_t word);

// Output and per-instruction results of one printed instruction.
struct arm_insn_output {
  disassembler_print_fn print;
  void* stream;
  uint32_t word;
  int64_t comment = 0;
  bool unpredictable = false;

  template <typename... Args>
  void put(const char* format, Args... args) const {
    print(stream, format, args...);
  }
  void reg(uint32_t number) const { put("%s", arm_register_name(number & 0xf)); }
  // A register that the encoding does not allow in this place: named all the same, and marked.
  void reg_marked_if(uint32_t number, bool not_allowed) {
    if (not_allowed) unpredictable = true;
    reg(number);
  }
  // A plain number, which is also the instruction's comment value.
  void number(int64_t value) {
    put("%ld", static_cast<long>(value));
    comment = value;
  }
  // A quadword register from a doubleword register number; an odd number names none.
  void q_register(uint32_t d_number) const {
    if (d_number & 1) put("<illegal reg q%ld.5>", static_cast<long>(d_number / 2));
    else put("q%ld", static_cast<long>(d_number / 2));
  }
  void unsigned_number(int64_t value) {
    put("%lu", static_cast<unsigned long>(value));
    comment = value;
  }
  // Appends the comment value and the unpredictable mark that the escapes recorded.
  void finish(bool with_comment = true) const;
};

// Walks a format text: literal characters are printed, "%%" prints "%", the bit-field types "?", "'" and "`" are
// handled here; every other bit field goes to handler.field (type, field, cursor) and every other escape to
// handler.escape (letter, cursor). Handlers may consume further characters by advancing the cursor.
template <typename Handler>
void arm_walk_format(arm_insn_output& out, const char* text, Handler& handler);

// An internal inconsistency of the tables or the format texts: reports the place and aborts.
[[noreturn]] void arm_table_fault(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());
inline void arm_check(bool condition, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
  if (!condition) arm_table_fault(file, line);
}

template <typename Handler>
void arm_walk_format(arm_insn_output& out, const char* text, Handler& handler) {
  const char* p = text;
  while (*p != '\0') {
    if (*p != '%') {
      const char* start = p;
      while (*p != '\0' && *p != '%') ++p;
      out.put("%.*s", static_cast<int>(p - start), start);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.put("%%");
      ++p;
      continue;
    }
    if (*p >= '0' && *p <= '9') {
      arm_bitfield field = arm_extract_bitfield(p, out.word);
      p = field.end;
      char type = *p++;
      switch (type) {
        case '?': {
          // 2^width choices, the first for the largest value and the last for 0.
          uint32_t choices = 1u << field.width;
          for (uint32_t i = 0; i < choices; ++i) arm_check(p[i] != '\0');
          out.put("%c", p[choices - 1 - field.value]);
          p += choices;
          break;
        }
        case '\'':
          arm_check(*p != '\0');
          if (field.width < 32 ? field.value == (1u << field.width) - 1 : field.value == 0xffffffffu) out.put("%c", *p);
          ++p;
          break;
        case '`':
          arm_check(*p != '\0');
          if (field.value == 0) out.put("%c", *p);
          ++p;
          break;
        default: handler.field(type, field, p); break;
      }
      continue;
    }
    char letter = *p++;
    handler.escape(letter, p);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The printers. Each answers after printing one instruction; the tried-in-turn printers answer whether they printed.

void arm_print_a32(uint64_t address, disassembler_context* context, uint32_t word);
void arm_print_t16(uint64_t address, disassembler_context* context, uint32_t halfword);
void arm_print_t32(uint64_t address, disassembler_context* context, uint32_t word);
bool arm_print_coprocessor(std::span<const arm_coproc_opcode> table, uint64_t address, disassembler_context* context,
                           uint32_t word, bool thumb);
bool arm_print_neon(disassembler_print_fn print, void* stream, uint32_t word, bool thumb);
bool arm_print_mve(disassembler_print_fn print, void* stream, uint32_t word);

// The NEON modified immediate, shared with the MVE printer: imm8, cmode and op decoded by the caller.
// unsigned_forms prints the integer forms with "%lu" (the MVE immediate moves and logical operations).
void arm_print_modified_immediate(const arm_insn_output& out, uint32_t imm8, uint32_t cmode, uint32_t op,
                                  bool unsigned_forms);

// The v8.1-M VPT block that the MVE printer follows.
struct mve_vpt_block {
  bool active;
  uint32_t next_predicate;  // 0 none, 1 then, 2 else
  uint32_t mask;
  uint32_t position;
  uint32_t num_pred_insn;
};
extern mve_vpt_block vpt_block_state;

// MVE checks, by instruction kind.
bool mve_encoding_conflicts(uint32_t word, uint32_t kind);
bool mve_undefined_check(uint32_t word, uint32_t kind, uint32_t* reason);
bool mve_unpredictable_check(uint32_t word, uint32_t kind, uint32_t* reason);
void mve_print_undefined_reason(disassembler_print_fn print, void* stream, uint32_t reason);
