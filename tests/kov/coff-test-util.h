// Builders of small COFF objects, PE images and import members for the COFF tests, byte by byte, and the messages
// the library reports.
#pragma once

#include "kov/coff.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace cofftest {

// The messages the library reports while a test runs, through the error handler collect() installed. %pB and %pA
// are not expanded: tests look for the text around them.
inline std::vector<std::string> messages;
inline void collect(const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  messages.emplace_back(buffer);
}
inline bool reported(const std::string& needle) {
  for (const std::string& m : messages)
    if (m.find(needle) != std::string::npos) return true;
  return false;
}

// A test that collects the library's messages while it runs and closes the files it kept open.
class message_test : public testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    previous_ = kov_replace_error_handler(collect);
  }
  void TearDown() override {
    for (kov_file* f : open_) kov_close_file(f);
    kov_replace_error_handler(previous_);
  }
  std::vector<kov_file*> open_;
  kov_error_handler_fn previous_ = nullptr;
};

using bytes = std::vector<uint8_t>;

inline void put16(bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(bytes& b, size_t at, uint64_t v) {
  for (unsigned i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(bytes& b, size_t at, uint64_t v) {
  for (unsigned i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get32(const bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

struct reloc {
  uint32_t address;
  uint32_t symbol;
  uint16_t type;
};

struct line {
  uint32_t address;  // the symbol index of a function start
  uint16_t number;
};

struct section {
  std::string name;
  bytes data;
  uint32_t flags = 0x60500020;
  std::vector<reloc> relocs;
  std::vector<line> lines;
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  bool no_contents = false;
};

struct symbol {
  std::string name;
  uint32_t value = 0;
  int16_t section = 0;
  uint16_t type = 0;
  uint8_t storage_class = C_EXT;
  std::vector<std::array<uint8_t, 18>> aux;
};

inline std::array<uint8_t, 18> section_aux(uint32_t length, uint8_t selection, uint16_t associated = 0) {
  std::array<uint8_t, 18> a{};
  a[0] = static_cast<uint8_t>(length);
  a[1] = static_cast<uint8_t>(length >> 8);
  a[12] = static_cast<uint8_t>(associated);
  a[14] = selection;
  return a;
}

inline std::array<uint8_t, 18> file_aux(const std::string& name) {
  std::array<uint8_t, 18> a{};
  std::memcpy(a.data(), name.data(), std::min<size_t>(18, name.size()));
  return a;
}

// The aux entry of a ".bf" symbol: its line field is the function's first line.
inline std::array<uint8_t, 18> bf_aux(uint16_t first_line) {
  std::array<uint8_t, 18> a{};
  a[4] = static_cast<uint8_t>(first_line);
  a[5] = static_cast<uint8_t>(first_line >> 8);
  return a;
}

// A COFF object, or with image set a PE image (DOS header, stub, signature, optional header) of one processor.
struct builder {
  uint16_t machine = COFF_MACHINE_AMD64;
  uint16_t flags = 0;
  std::vector<section> sections;
  std::vector<symbol> symbols;
  bool image = false;
  uint64_t image_base = 0x140000000;
  uint32_t entry = 0;
  std::array<pe_data_directory, 16> directories{};
  uint32_t rva_count = 16;
  bool string_table = true;

  // Positions of the parts, filled by build().
  size_t header_at = 0, section_headers_at = 0, symbol_table_at = 0, string_table_at = 0;
  std::vector<size_t> data_at, relocs_at, lines_at;

  unsigned symbol_entries() const {
    unsigned n = 0;
    for (const symbol& s : symbols) n += 1 + static_cast<unsigned>(s.aux.size());
    return n;
  }

  bytes build() {
    bool wide = machine == COFF_MACHINE_AMD64;
    unsigned optional = image ? (wide ? 240 : 224) : 0;
    bytes b;
    std::string strings(4, '\0');
    auto add_string = [&](const std::string& s) {
      uint32_t at = static_cast<uint32_t>(strings.size());
      strings += s;
      strings += '\0';
      return at;
    };
    if (image) {
      b.assign(0x80, 0);
      put16(b, 0, 0x5a4d);
      put32(b, 60, 0x80);
      b.resize(0x84, 0);
      put32(b, 0x80, 0x4550);
    }
    header_at = b.size();
    b.resize(b.size() + 20 + optional + 40 * sections.size(), 0);
    section_headers_at = header_at + 20 + optional;
    data_at.assign(sections.size(), 0);
    relocs_at.assign(sections.size(), 0);
    lines_at.assign(sections.size(), 0);
    for (size_t i = 0; i < sections.size(); ++i) {
      section& s = sections[i];
      size_t h = section_headers_at + 40 * i;
      if (s.name.size() <= 8) std::memcpy(&b[h], s.name.data(), s.name.size());
      else {
        std::string slash = "/" + std::to_string(add_string(s.name));
        std::memcpy(&b[h], slash.data(), std::min<size_t>(8, slash.size()));
      }
      put32(b, h + 8, s.virtual_size);
      put32(b, h + 12, s.virtual_address);
      put32(b, h + 16, s.data.size());
      if (!s.data.empty() && !s.no_contents) {
        while (b.size() % 4 != 0) b.push_back(0);
        data_at[i] = b.size();
        put32(b, h + 20, b.size());
        b.insert(b.end(), s.data.begin(), s.data.end());
      }
      put16(b, h + 32, static_cast<uint32_t>(s.relocs.size()));
      put16(b, h + 34, static_cast<uint32_t>(s.lines.size()));
      put32(b, h + 36, s.flags);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
      size_t h = section_headers_at + 40 * i;
      if (!sections[i].relocs.empty()) {
        relocs_at[i] = b.size();
        put32(b, h + 24, b.size());
        for (const reloc& r : sections[i].relocs) {
          size_t at = b.size();
          b.resize(at + 10, 0);
          put32(b, at, r.address);
          put32(b, at + 4, r.symbol);
          put16(b, at + 8, r.type);
        }
      }
      if (!sections[i].lines.empty()) {
        lines_at[i] = b.size();
        put32(b, h + 28, b.size());
        for (const line& l : sections[i].lines) {
          size_t at = b.size();
          b.resize(at + 6, 0);
          put32(b, at, l.address);
          put16(b, at + 4, l.number);
        }
      }
    }
    bool long_section_names = strings.size() > 4;
    symbol_table_at = symbols.empty() && !long_section_names ? 0 : b.size();
    for (const symbol& s : symbols) {
      size_t at = b.size();
      b.resize(at + 18, 0);
      if (s.name.size() <= 8) std::memcpy(&b[at], s.name.data(), s.name.size());
      else put32(b, at + 4, add_string(s.name));
      put32(b, at + 8, s.value);
      put16(b, at + 12, static_cast<uint16_t>(s.section));
      put16(b, at + 14, s.type);
      b[at + 16] = s.storage_class;
      b[at + 17] = static_cast<uint8_t>(s.aux.size());
      for (const auto& a : s.aux) b.insert(b.end(), a.begin(), a.end());
    }
    string_table_at = b.size();
    if (string_table && symbol_table_at != 0) {
      put32_string_size(strings);
      b.insert(b.end(), strings.begin(), strings.end());
    }
    put16(b, header_at, machine);
    put16(b, header_at + 2, static_cast<uint32_t>(sections.size()));
    put32(b, header_at + 8, symbol_table_at);
    put32(b, header_at + 12, symbol_entries());
    put16(b, header_at + 16, optional);
    put16(b, header_at + 18, flags | (image ? COFF_F_EXEC : 0));
    if (image) write_optional_header(b, header_at + 20, wide);
    return b;
  }

 private:
  static void put32_string_size(std::string& strings) {
    uint32_t n = static_cast<uint32_t>(strings.size());
    for (unsigned i = 0; i < 4; ++i) strings[i] = static_cast<char>(n >> (8 * i));
  }

  void write_optional_header(bytes& b, size_t at, bool wide) {
    put16(b, at, wide ? 0x20b : 0x10b);
    put32(b, at + 16, entry);
    if (wide) put64(b, at + 24, image_base);
    else put32(b, at + 28, image_base);
    put32(b, at + 32, 0x1000);
    put32(b, at + 36, 0x200);
    unsigned count_at = wide ? 108 : 92, directories_at = wide ? 112 : 96;
    put32(b, at + count_at, rva_count);
    for (unsigned i = 0; i < 16; ++i) {
      put32(b, at + directories_at + 8 * i, directories[i].virtual_address);
      put32(b, at + directories_at + 8 * i + 4, directories[i].size);
    }
  }
};

// An Import Library Format member: the 20-byte header and the two names.
inline bytes import_member(uint16_t machine, const std::string& symbol, const std::string& dll, unsigned import_type,
                           unsigned name_type, uint16_t ordinal_or_hint = 0) {
  bytes b(20, 0);
  put16(b, 2, 0xffff);
  put16(b, 6, machine);
  std::string names = symbol + '\0' + dll + '\0';
  put32(b, 12, names.size());
  put16(b, 16, ordinal_or_hint);
  put16(b, 18, import_type | (name_type << 2));
  b.insert(b.end(), names.begin(), names.end());
  return b;
}

}  // namespace cofftest
