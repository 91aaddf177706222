// The relocation checker's parts shared between its ELF and COFF sides: reading files and archive members, and the
// COFF side itself, which checks PE images.
#pragma once

#include "tests/link/reloc-checker.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace relocheck {

namespace files {

std::vector<uint8_t> read_file(const std::string& path);
// An input named "path" or "archive(member)"; archives read once into the map.
std::optional<std::vector<uint8_t>> input_bytes(const std::string& name,
                                                std::map<std::string, std::vector<uint8_t>>& archives);

}  // namespace files

namespace coff {

// Whether a file is a PE image (a DOS header that leads to a PE signature).
bool is_pe_image(const std::vector<uint8_t>& bytes);

// Checks every relocation of the COFF inputs the placement names against a PE image (x86-64 or i386).
result check(const std::string& output, const std::vector<uint8_t>& image, const placement& where);

// The bytes of a PE image at an address (zeros where a section's data stops short of its size), or nothing for an
// address no section holds.
std::optional<std::vector<uint8_t>> image_range(const std::vector<uint8_t>& image, uint64_t address, uint64_t size);

}  // namespace coff

}  // namespace relocheck
