// Test helpers for the ARM disassembler: a context over a small buffer in ARM, Thumb or v8.1-M state.
#pragma once

#include <cstdint>
#include <string>

#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

enum class arm_state { arm, thumb, v8_1m };

// The Thumb form of a 32-bit Thumb word stores its first halfword (bits 31-16) first.
inline void store_arm_word(uint8_t* bytes, uint32_t word, bool thumb32) {
  uint32_t stored = thumb32 ? (word >> 16) | (word << 16) : word;
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(stored >> (8 * i));
}

// Prepares an ARM context over bytes in the state: Thumb by option, v8.1-M by the caller's choice of machine;
// options keeps the option text the context points at.
inline void arm_prepare_context(disassembler_context& ctx, arm_state s, void* stream, disassembler_print_fn print,
                                uint8_t* bytes, std::string& options, const char* extra_options) {
  arm_disassembler_reset_state();
  disassembler_context_init(&ctx, stream, print);
  ctx.architecture = 32;
  if (s == arm_state::v8_1m) {
    ctx.machine = 27;
    ctx.flags |= DIS_FLAG_USER_MACHINE;
  }
  disassembler_target_setup(&ctx);
  ctx.buffer = bytes;
  options = s == arm_state::thumb ? "force-thumb" : "";
  if (extra_options != nullptr) options += std::string(options.empty() ? "" : ",") + extra_options;
  ctx.options_text = options.empty() ? nullptr : options.c_str();
}

// One ARM context as a listing would prepare it, with no symbols; the state is chosen by options and machine.
struct arm_test_context {
  disassembler_context ctx{};
  text_capture out;
  uint8_t bytes[64] = {};
  arm_state state;

  explicit arm_test_context(arm_state s, const char* extra_options = nullptr) : state(s) {
    arm_prepare_context(ctx, s, &out, capture_printf, bytes, options, extra_options);
  }

  // Prints the instruction (a 16-bit Thumb instruction in the low half, a 32-bit one as first:second
  // halfword) at the address; the length goes to *length.
  std::string print(uint32_t word, uint64_t pc = 0, int* length = nullptr) {
    bool thumb32 = state != arm_state::arm && (word >> 16) != 0;
    if (state != arm_state::arm && !thumb32) {
      bytes[0] = static_cast<uint8_t>(word);
      bytes[1] = static_cast<uint8_t>(word >> 8);
      ctx.buffer_length = 2;
    } else {
      store_arm_word(bytes, word, thumb32);
      ctx.buffer_length = 4;
    }
    ctx.buffer_address = pc;
    out.text.clear();
    int n = arm_print_instruction_little(pc, &ctx);
    if (length != nullptr) *length = n;
    return out.text;
  }

 private:
  std::string options;
};
