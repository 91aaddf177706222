// Values whose hexadecimal digits take every form, for the tests of the trace lines' fixed-width fields.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

// Zero, all ones, the top bit alone, bit 31 alone, one digit and all-f digits of every width, and every digit
// in every place (the rotations of 0123456789abcdef and its reverse).
inline std::vector<std::uint64_t> hex_field_values() {
  std::vector<std::uint64_t> values = {0, ~std::uint64_t{0}, std::uint64_t{1} << 63, std::uint64_t{1} << 31};
  for (unsigned k = 0; k < 16; ++k) {
    values.push_back(std::uint64_t{1} << (4 * k));
    values.push_back(~std::uint64_t{0} >> (4 * k));
    values.push_back(std::rotr(std::uint64_t{0x0123456789abcdef}, static_cast<int>(4 * k)));
    values.push_back(std::rotr(std::uint64_t{0xfedcba9876543210}, static_cast<int>(4 * k)));
  }
  return values;
}
