// Helpers of the link tests that compare the test driver's links with ld.lld's: the allocated sections of a linked
// file, the ld.lld link of the same objects at the same addresses, the words in which two links differ, and runs
// of a program under an emulator with its output and exit status, and copies of a link with bits of a section
// flipped.
#pragma once

#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace linkcompare {

// One allocated section of a linked file: its address and bytes.
struct placed_section {
  uint64_t vma = 0;
  std::vector<uint8_t> bytes;
  bool has_contents = false;
};

inline std::map<std::string, placed_section> sections_of(const std::string& path) {
  std::map<std::string, placed_section> out;
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  if (f == nullptr) return out;
  if (kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if ((s->flags & KOV_SEC_ALLOC) == 0) continue;
      placed_section& p = out[s->name];
      p.vma = s->vma;
      p.has_contents = (s->flags & KOV_SEC_HAS_CONTENTS) != 0;
      if (p.has_contents) {
        p.bytes.resize(s->size);
        if (s->size != 0) kov_read_section_contents(f, s, p.bytes.data(), 0, s->size);
      }
    }
  }
  kov_close_file(f);
  return out;
}

// ld.lld with the allocated sections of the driver's output at the driver's addresses: all of them, or those
// named. Its link map goes beside the output, as "<output>.map".
inline std::string lld_twin(const kovtest::scratch_dir& dir, const std::string& name, const std::string& driver_output,
                            const std::vector<std::string>& objects, const std::string& options,
                            const std::vector<std::string>& placed_sections = {}) {
  std::string out = dir.file(name),
              command = "ld.lld -nostdlib --build-id=none " + options + " -Map '" + out + ".map' -o '" + out + "'";
  char text[64];
  for (auto& [section, placed] : sections_of(driver_output)) {
    if (!placed_sections.empty() &&
        std::find(placed_sections.begin(), placed_sections.end(), section) == placed_sections.end())
      continue;
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(placed.vma));
    command += " --section-start=" + section + "=0x" + text;
  }
  for (const std::string& o : objects) command += " '" + o + "'";
  if (kovtest::run(command)) return out;
  // The reason goes to the test's output.
  std::fprintf(stderr, "%s\n%s", command.c_str(), kovtest::run_output(command + " 2>&1").c_str());
  return "";
}

// The differences between two links' allocated bytes, one line per differing unit (of `unit` bytes, shown
// little-endian) of each named section; a name may end in "+N" to leave the section's first N bytes out.
inline std::string byte_differences(const std::string& a, const std::string& b, const std::vector<std::string>& names,
                                    size_t unit = 4) {
  auto sa = sections_of(a), sb = sections_of(b);
  std::string out;
  for (const std::string& named : names) {
    const size_t plus = named.find('+');
    const std::string n = named.substr(0, plus);
    const size_t skip = plus == std::string::npos ? 0 : std::stoul(named.substr(plus + 1));
    if (sa.count(n) == 0 || sb.count(n) == 0) {
      out += n + ": missing in one link\n";
      continue;
    }
    const placed_section &x = sa[n], &y = sb[n];
    if (x.vma != y.vma || x.bytes.size() != y.bytes.size()) {
      out += n + ": placed differently\n";
      continue;
    }
    for (size_t i = skip; i < x.bytes.size(); i += unit) {
      size_t width = std::min(unit, x.bytes.size() - i);
      if (std::memcmp(&x.bytes[i], &y.bytes[i], width) == 0) continue;
      auto word = [&](const std::vector<uint8_t>& bytes) {
        uint64_t v = 0;
        for (size_t k = 0; k < width; k++) v |= uint64_t{bytes[i + k]} << (8 * k);
        return static_cast<unsigned long long>(v);
      };
      char line[128];
      std::snprintf(line, sizeof line, "%s+0x%zx: %0*llx vs %0*llx\n", n.c_str(), i, static_cast<int>(2 * width),
                    word(x.bytes), static_cast<int>(2 * width), word(y.bytes));
      out += line;
    }
  }
  return out;
}

// What a run printed and its exit status.
using kovtest::run_program;
using kovtest::run_result;

// The relocation checker over an ld.lld link that lld_twin made, placed by its map.
inline relocheck::result check_lld_link(const std::string& out) {
  std::vector<uint8_t> map = kovtest::read_file(out + ".map");
  return relocheck::check(out, relocheck::placement_from_lld_map(std::string(map.begin(), map.end())));
}

// The relocations of a section of a written object, one "offset TYPE symbol" line each (the offset in hex), as
// llvm-readelf prints them.
inline std::vector<std::string> relocation_lines(const std::string& path, const std::string& section) {
  std::istringstream in(kovtest::run_output("llvm-readelf -r '" + path + "'"));
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Relocation section", 0) == 0) {
      inside = line.find("'" + section + "'") != std::string::npos;
      continue;
    }
    std::istringstream words(line);
    std::string offset, info, type, value, symbol;
    if (inside && (words >> offset >> info >> type) && type.rfind("R_", 0) == 0) {
      words >> value >> symbol;
      std::ostringstream text;
      text << std::hex << std::stoull(offset, nullptr, 16) << " " << type << " " << symbol;
      lines.push_back(text.str());
    }
  }
  return lines;
}

// The relocations of the output's .debug_info after a relocatable link of two objects that keeps their debugging
// sections, as relocation_lines gives them; the link's diagnostics in `failure` when it fails.
inline std::vector<std::string> debug_relocations_of_relocatable_link(linkdrv::settings s, const std::string& a,
                                                                      const std::string& b, std::string& failure) {
  s.kind = linkdrv::output_kind::relocatable;
  s.keep_debugging = true;
  linkdrv::link l(s);
  if (!(l.ok() && l.add(a) && l.add(b) && l.run_final())) {
    failure = l.all_diagnostics();
    return {};
  }
  return relocation_lines(s.output_name, ".rela.debug_info");
}

// A copy of a linked file with the bits of the mask flipped in the bytes at an offset of a section (the mask's
// low byte first); false when the section is not found in llvm-readelf's table.
inline bool spoiled_copy(const std::string& path, const std::string& copy, const std::string& section, uint64_t offset,
                         uint32_t mask, unsigned bytes = 4) {
  std::istringstream table(kovtest::run_output("llvm-readelf -S --wide '" + path + "'"));
  uint64_t file_offset = 0;
  for (std::string line; std::getline(table, line);) {
    size_t close = line.find(']');
    if (close == std::string::npos) continue;
    std::istringstream words(line.substr(close + 1));
    std::string name, type, address, at;
    if (words >> name >> type >> address >> at && name == section) file_offset = std::stoull(at, nullptr, 16);
  }
  std::vector<uint8_t> contents = kovtest::read_file(path);
  if (file_offset == 0 || file_offset + offset + bytes > contents.size()) return false;
  for (unsigned i = 0; i < bytes; i++) contents[file_offset + offset + i] ^= static_cast<uint8_t>(mask >> (8 * i));
  kovtest::write_file(copy, contents);
  return true;
}

}  // namespace linkcompare
