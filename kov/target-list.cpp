// The target list: the built target vectors in their fixed search order (one row per vector).
#include "kov/kov-target.h"

extern const kov_target_vector kov_vec_pe_bigobj_i386;

#include <array>

// Detection and name lookup walk these rows in order, and equal match priorities are settled by that order, so
// each row keeps its place number even while the vectors before it are not built yet. Add a vector by adding its
// row at its place; the ELF formats add their rows here (generic ELF at 11-14, AArch64 at 15-18). A vector whose
// probe does not yet recognise its format has no row.
//
//   1 pe-x86-64            2 pei-x86-64           3 pe-bigobj-x86-64     4 elf64-x86-64
//   5 elf64-l1om           6 elf64-k1om           7 pe-i386              8 pei-i386
//   9 elf32-i386          10 elf32-iamcu         11 elf64-little        12 elf64-big
//  13 elf32-little        14 elf32-big           15 elf64-littleaarch64 16 elf64-bigaarch64
//  17 elf32-littleaarch64 18 elf32-bigaarch64    19 elf32-littlearm     20 elf32-bigarm
//  21 elf32-littlearm-fdpic 22 elf32-bigarm-fdpic 23 elf32-avr          24 coff-i386
//  25 elf32-x86-64        26 elf32-littleriscv   27 elf64-littleriscv   28 elf32-bigriscv
//  29 elf64-bigriscv      30 elf32-xtensa-le     31 elf32-xtensa-be     32 elf32-wasm32
//  33 wasm                34 srec                35 symbolsrec          36 verilog
//  37 tekhex              38 binary              39 ihex                40 plugin

namespace {

struct target_row {
  unsigned place;
  const kov_target_vector* vector;
};

constexpr target_row built_rows[] = {
    {0, nullptr},  // keeps the table non-empty until the first format lands; never listed
    {1, &kov_vec_pe_x86_64},
    {2, &kov_vec_pei_x86_64},
    {3, &kov_vec_pe_bigobj_x86_64},
    {7, &kov_vec_pe_i386},
    {8, &kov_vec_pei_i386},
    {11, &kov_vec_elf64_little},
    {12, &kov_vec_elf64_big},
    {13, &kov_vec_elf32_little},
    {14, &kov_vec_elf32_big},
    {15, &kov_vec_elf64_littleaarch64},
    {16, &kov_vec_elf64_bigaarch64},
    {17, &kov_vec_elf32_littleaarch64},
    {18, &kov_vec_elf32_bigaarch64},
    {24, &kov_vec_coff_i386},
    {34, &kov_vec_srec},
    {35, &kov_vec_symbolsrec},
    {36, &kov_vec_verilog},
    {37, &kov_vec_tekhex},
    {38, &kov_vec_binary},
    {39, &kov_vec_ihex},
    {40, &kov_vec_plugin},
};

constexpr bool rows_in_order() {
  unsigned last = 0;
  for (const target_row& row : built_rows) {
    if (row.place == 0) continue;
    if (row.place <= last || row.place > 40) return false;
    last = row.place;
  }
  return true;
}
static_assert(rows_in_order(), "target rows must keep the list's order");

constexpr size_t built_count() {
  size_t n = 0;
  for (const target_row& row : built_rows)
    if (row.place != 0) ++n;
  return n;
}

constexpr auto built_list = [] {
  std::array<const kov_target_vector*, built_count() + 1> list{};
  size_t n = 0;
  for (const target_row& row : built_rows)
    if (row.place != 0) list[n++] = row.vector;
  return list;
}();

}  // namespace

// Vectors found by name only: detection never tries them.
constexpr const kov_target_vector* unlisted_vectors[] = {&kov_vec_pe_bigobj_i386};

std::span<const kov_target_vector* const> kov_unlisted_targets() { return unlisted_vectors; }

std::span<const kov_target_vector* const> kov_built_target_list() {
  return {built_list.data(), built_count()};
}
