// Bit-field helpers: mask, extract, insert, rotate and sign-extend in LS or MS bit numbering.
#pragma once

#include <cstdint>

#define SIM_BITS_FAMILY(N, T)                                                 \
  T sim_bits_ls_masked_##N(T value, int start, int stop);                     \
  T sim_bits_ms_masked_##N(T value, int start, int stop);                     \
  T sim_bits_ls_extracted_##N(T value, int start, int stop);                  \
  T sim_bits_ms_extracted_##N(T value, int start, int stop);                  \
  T sim_bits_ls_inserted_##N(T value, int start, int stop);                   \
  T sim_bits_ms_inserted_##N(T value, int start, int stop);                   \
  T sim_bits_rotate_##N(T value, int shift);                                  \
  T sim_bits_rotate_left_##N(T value, int shift);                             \
  T sim_bits_rotate_right_##N(T value, int shift);                            \
  T sim_bits_ls_sign_extend_##N(T value, int sign_bit);                       \
  T sim_bits_ms_sign_extend_##N(T value, int sign_bit);

SIM_BITS_FAMILY(8, std::uint8_t)
SIM_BITS_FAMILY(16, std::uint16_t)
SIM_BITS_FAMILY(32, std::uint32_t)
SIM_BITS_FAMILY(64, std::uint64_t)
#undef SIM_BITS_FAMILY

// The target word: 32 bits wide, bit numbers 0-63.
using sim_target_word = std::uint32_t;
sim_target_word sim_bits_ls_masked_word(sim_target_word value, int start, int stop);
sim_target_word sim_bits_ms_masked_word(sim_target_word value, int start, int stop);
sim_target_word sim_bits_ls_extracted_word(sim_target_word value, int start, int stop);
sim_target_word sim_bits_ms_extracted_word(sim_target_word value, int start, int stop);
sim_target_word sim_bits_ls_inserted_word(sim_target_word value, int start, int stop);
sim_target_word sim_bits_ms_inserted_word(sim_target_word value, int start, int stop);
sim_target_word sim_bits_ls_sign_extend_word(sim_target_word value, int sign_bit);
sim_target_word sim_bits_ms_sign_extend_word(sim_target_word value, int sign_bit);
