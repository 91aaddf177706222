// The relocation checker: its own reading of ELF files and archives, the output's symbols, GOT slots, dynamic
// relocations and TLS segment, the instruction fields of AArch64, and one check per relocation kind.
#include "tests/link/reloc-checker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace relocheck {

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Files

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A member of an archive by name: long names in a "//" member referenced as "/N", or "#1/N" names before the data.
std::optional<std::vector<uint8_t>> archive_member(const std::vector<uint8_t>& archive, const std::string& wanted) {
  constexpr size_t header = 60;
  if (archive.size() < 8 || std::memcmp(archive.data(), "!<arch>\n", 8) != 0) return std::nullopt;
  std::string long_names;
  size_t at = 8;
  std::optional<std::vector<uint8_t>> found;
  while (at + header <= archive.size()) {
    std::string name(reinterpret_cast<const char*>(&archive[at]), 16);
    uint64_t size = std::strtoull(std::string(reinterpret_cast<const char*>(&archive[at + 48]), 10).c_str(), nullptr, 10);
    size_t data = at + header;
    if (size > archive.size() - data) return std::nullopt;
    if (name.rfind("#1/", 0) == 0) {
      uint64_t n = std::strtoull(name.c_str() + 3, nullptr, 10);
      if (n > size) return std::nullopt;
      name.assign(reinterpret_cast<const char*>(&archive[data]), n);
      name = name.c_str();
      data += n;
      size -= n;
    } else if (name.rfind("//", 0) == 0) {
      long_names.assign(reinterpret_cast<const char*>(&archive[data]), size);
      name.clear();
    } else if (name[0] == '/' && name[1] >= '0' && name[1] <= '9') {
      uint64_t offset = std::strtoull(name.c_str() + 1, nullptr, 10);
      name = offset < long_names.size() ? long_names.substr(offset, long_names.find('\n', offset) - offset) : "";
      if (!name.empty() && name.back() == '/') name.pop_back();
    } else {
      name = name.substr(0, name.find_last_not_of(' ') + 1);
      if (!name.empty() && name.back() == '/') name.pop_back();
    }
    if (name == wanted) {
      // Two members of one name would make the map's naming ambiguous.
      if (found) return std::nullopt;
      found.emplace(archive.begin() + static_cast<ptrdiff_t>(data), archive.begin() + static_cast<ptrdiff_t>(data + size));
    }
    at = data + size + ((data + size) & 1);
  }
  return found;
}

// An input named "path" or "archive(member)"; archives read once.
std::optional<std::vector<uint8_t>> input_bytes(const std::string& name,
                                                std::map<std::string, std::vector<uint8_t>>& archives) {
  std::vector<uint8_t> whole = read_file(name);
  if (!whole.empty() || name.empty() || name.back() != ')') return whole.empty() ? std::nullopt : std::optional(whole);
  size_t open = name.rfind('(');
  if (open == std::string::npos) return std::nullopt;
  std::string path = name.substr(0, open);
  auto it = archives.find(path);
  if (it == archives.end()) it = archives.emplace(path, read_file(path)).first;
  return archive_member(it->second, name.substr(open + 1, name.size() - open - 2));
}

// ---------------------------------------------------------------------------------------------------------------
// ELF64

constexpr uint32_t SHT_SYMTAB = 2, SHT_RELA = 4, SHT_NOBITS = 8, SHT_DYNSYM = 11;
constexpr uint64_t SHF_ALLOC = 0x2, SHF_MERGE = 0x10, SHF_STRINGS = 0x20;
constexpr uint32_t PT_TLS = 7;
constexpr uint16_t SHN_UNDEF = 0, SHN_ABS = 0xfff1, SHN_COMMON = 0xfff2;
constexpr uint8_t STB_LOCAL = 0, STT_SECTION = 3, STT_TLS = 6;

struct elf_section {
  std::string name;
  uint32_t type = 0;
  uint64_t flags = 0, address = 0, offset = 0, size = 0, entsize = 0;
  uint32_t link = 0, info = 0;
};

struct elf_symbol {
  std::string name;
  uint64_t value = 0, size = 0;
  uint16_t shndx = 0;
  uint8_t bind = 0, type = 0, other = 0;
};

struct elf_rela {
  uint64_t offset = 0;
  uint32_t symbol = 0, type = 0;
  int64_t addend = 0;
};

struct elf_file {
  std::vector<uint8_t> bytes;
  bool big = false;
  std::vector<elf_section> sections;
  std::vector<elf_symbol> symbols;         // .symtab
  std::vector<elf_symbol> dynamic_symbols; // .dynsym
  uint64_t tls_address = 0, tls_align = 1;
  bool has_tls = false;

  uint64_t read(uint64_t at, unsigned size) const {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) {
      uint64_t b = bytes[at + i];
      v |= big ? b << (8 * (size - 1 - i)) : b << (8 * i);
    }
    return v;
  }
  bool within(uint64_t at, uint64_t size) const { return at <= bytes.size() && size <= bytes.size() - at; }
  std::string string_at(uint32_t section, uint64_t offset) const {
    if (section >= sections.size()) return "";
    const elf_section& s = sections[section];
    if (offset >= s.size || !within(s.offset, s.size)) return "";
    const char* start = reinterpret_cast<const char*>(&bytes[s.offset + offset]);
    return std::string(start, strnlen(start, s.size - offset));
  }
  std::vector<uint8_t> contents(const elf_section& s) const {
    if (s.type == SHT_NOBITS || !within(s.offset, s.size)) return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(s.offset),
                                bytes.begin() + static_cast<ptrdiff_t>(s.offset + s.size));
  }
};

// Reads an AArch64 ELF64 file; the reason it is not one otherwise.
std::string parse_elf(elf_file& f) {
  if (f.bytes.size() < 64 || std::memcmp(f.bytes.data(), "\x7f" "ELF", 4) != 0) return "not an ELF file";
  if (f.bytes[4] != 2) return "not ELF64";
  f.big = f.bytes[5] == 2;
  if (f.read(18, 2) != 183) return "not AArch64";
  uint64_t shoff = f.read(40, 8), phoff = f.read(32, 8);
  uint32_t shentsize = static_cast<uint32_t>(f.read(58, 2)), shnum = static_cast<uint32_t>(f.read(60, 2));
  uint32_t phentsize = static_cast<uint32_t>(f.read(54, 2)), phnum = static_cast<uint32_t>(f.read(56, 2));
  uint32_t shstrndx = static_cast<uint32_t>(f.read(62, 2));
  if (shnum != 0 && (shentsize < 64 || !f.within(shoff, uint64_t{shnum} * shentsize))) return "bad section table";
  for (uint32_t i = 0; i < shnum; ++i) {
    uint64_t h = shoff + uint64_t{i} * shentsize;
    elf_section s;
    s.name = std::to_string(f.read(h, 4));  // replaced below
    s.type = static_cast<uint32_t>(f.read(h + 4, 4));
    s.flags = f.read(h + 8, 8);
    s.address = f.read(h + 16, 8);
    s.offset = f.read(h + 24, 8);
    s.size = f.read(h + 32, 8);
    s.link = static_cast<uint32_t>(f.read(h + 40, 4));
    s.info = static_cast<uint32_t>(f.read(h + 44, 4));
    s.entsize = f.read(h + 56, 8);
    if (s.type != SHT_NOBITS && !f.within(s.offset, s.size)) return "section past the end of the file";
    f.sections.push_back(s);
  }
  for (elf_section& s : f.sections) s.name = f.string_at(shstrndx, std::strtoull(s.name.c_str(), nullptr, 10));
  for (const elf_section& s : f.sections) {
    if (s.type != SHT_SYMTAB && s.type != SHT_DYNSYM) continue;
    auto& out = s.type == SHT_SYMTAB ? f.symbols : f.dynamic_symbols;
    for (uint64_t at = s.offset; at + 24 <= s.offset + s.size; at += 24) {
      elf_symbol y;
      y.name = f.string_at(s.link, f.read(at, 4));
      uint8_t info = static_cast<uint8_t>(f.read(at + 4, 1));
      y.bind = info >> 4;
      y.type = info & 15;
      y.other = static_cast<uint8_t>(f.read(at + 5, 1));
      y.shndx = static_cast<uint16_t>(f.read(at + 6, 2));
      y.value = f.read(at + 8, 8);
      y.size = f.read(at + 16, 8);
      out.push_back(y);
    }
  }
  if (phnum != 0 && phentsize >= 56 && f.within(phoff, uint64_t{phnum} * phentsize))
    for (uint32_t i = 0; i < phnum; ++i) {
      uint64_t h = phoff + uint64_t{i} * phentsize;
      if (f.read(h, 4) != PT_TLS) continue;
      f.has_tls = true;
      f.tls_address = f.read(h + 16, 8);
      f.tls_align = std::max<uint64_t>(f.read(h + 48, 8), 1);
    }
  return "";
}

std::vector<elf_rela> relocations_of(const elf_file& f, const elf_section& s) {
  std::vector<elf_rela> out;
  if (s.type != SHT_RELA) return out;
  for (uint64_t at = s.offset; at + 24 <= s.offset + s.size; at += 24) {
    uint64_t info = f.read(at + 8, 8);
    out.push_back({f.read(at, 8), static_cast<uint32_t>(info >> 32), static_cast<uint32_t>(info),
                   static_cast<int64_t>(f.read(at + 16, 8))});
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------
// AArch64 instruction fields

int64_t sign_extend(uint64_t value, unsigned bits) {
  uint64_t m = uint64_t{1} << (bits - 1);
  return static_cast<int64_t>((value & ((m << 1) - 1)) ^ m) - static_cast<int64_t>(m);
}

uint64_t page(uint64_t address) { return address & ~uint64_t{0xfff}; }

constexpr uint32_t NOP = 0xd503201f;
bool is_b(uint32_t i) { return (i & 0xfc000000) == 0x14000000; }
bool is_bl(uint32_t i) { return (i & 0xfc000000) == 0x94000000; }
int64_t branch26(uint32_t i) { return sign_extend(i & 0x3ffffff, 26) * 4; }
bool is_condbr(uint32_t i) { return (i & 0xff000010) == 0x54000000 || (i & 0x7e000000) == 0x34000000; }
int64_t branch19(uint32_t i) { return sign_extend((i >> 5) & 0x7ffff, 19) * 4; }
bool is_tbz(uint32_t i) { return (i & 0x7e000000) == 0x36000000; }
int64_t branch14(uint32_t i) { return sign_extend((i >> 5) & 0x3fff, 14) * 4; }
bool is_adr(uint32_t i) { return (i & 0x9f000000) == 0x10000000; }
bool is_adrp(uint32_t i) { return (i & 0x9f000000) == 0x90000000; }
int64_t adr_immediate(uint32_t i) { return sign_extend((((i >> 5) & 0x7ffff) << 2) | ((i >> 29) & 3), 21); }
bool is_add_immediate(uint32_t i) { return (i & 0x5f800000) == 0x11000000; }
uint32_t imm12(uint32_t i) { return (i >> 10) & 0xfff; }
bool add_shifted(uint32_t i) { return ((i >> 22) & 1) != 0; }
bool is_load_store_unsigned(uint32_t i) { return (i & 0x3b000000) == 0x39000000; }
bool is_load_literal(uint32_t i) { return (i & 0x3b000000) == 0x18000000; }
bool is_move_wide(uint32_t i) { return (i & 0x1f800000) == 0x12800000; }
unsigned move_opc(uint32_t i) { return (i >> 29) & 3; }  // 0 MOVN, 2 MOVZ, 3 MOVK
unsigned move_hw(uint32_t i) { return (i >> 21) & 3; }
uint32_t imm16(uint32_t i) { return (i >> 5) & 0xffff; }
unsigned rd(uint32_t i) { return i & 31; }
unsigned rn(uint32_t i) { return (i >> 5) & 31; }
bool is_br(uint32_t i) { return (i & 0xfffffc1f) == 0xd61f0000; }
bool is_bti(uint32_t i) { return (i & 0xffffff3f) == 0xd503241f; }

// ---------------------------------------------------------------------------------------------------------------
// The output

struct dynamic_reloc {
  uint32_t type = 0;
  std::string symbol;  // empty for RELATIVE
  int64_t addend = 0;
};

constexpr uint32_t R_ABS64 = 257, R_GLOB_DAT = 1025, R_JUMP_SLOT = 1026, R_RELATIVE = 1027, R_TLS_TPREL = 1030,
                   R_TLSDESC = 1031;

struct output_image {
  elf_file f;
  std::map<std::string, const elf_symbol*> globals;       // defined globals and weak symbols
  std::multimap<std::string, const elf_symbol*> locals;   // defined local symbols
  std::map<std::string, const elf_symbol*> dynamic;       // .dynsym by name
  std::map<uint64_t, dynamic_reloc> dynamic_relocs;       // by place
  std::vector<uint64_t> got_slots;                        // 8-byte words of .got and .got.plt
  std::vector<const elf_section*> allocated;              // with contents

  const elf_section* section_at(uint64_t address, uint64_t size) const {
    for (const elf_section* s : allocated)
      if (address >= s->address && size <= s->size && address - s->address <= s->size - size) return s;
    return nullptr;
  }
  std::optional<uint64_t> word(uint64_t address, unsigned size) const {
    const elf_section* s = section_at(address, size);
    if (s == nullptr) return std::nullopt;
    return f.read(s->offset + (address - s->address), size);
  }
  // Instructions are little-endian in either byte order of the file.
  std::optional<uint32_t> insn(uint64_t address) const {
    const elf_section* s = section_at(address, 4);
    if (s == nullptr) return std::nullopt;
    const uint8_t* b = &f.bytes[s->offset + (address - s->address)];
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  // Every output address whose bytes start with the given ones.
  std::vector<uint64_t> find_bytes(const std::vector<uint8_t>& wanted) const {
    std::vector<uint64_t> out;
    if (wanted.empty()) return out;
    for (const elf_section* s : allocated) {
      const uint8_t* begin = &f.bytes[s->offset];
      const uint8_t* end = begin + s->size;
      for (const uint8_t* p = begin; (p = std::search(p, end, wanted.begin(), wanted.end())) != end; ++p)
        out.push_back(s->address + static_cast<uint64_t>(p - begin));
    }
    return out;
  }
  std::optional<uint64_t> tls_offset_base() const {
    if (!f.has_tls) return std::nullopt;
    // Variant 1: the thread pointer addresses a 16-byte control block, the TLS block follows aligned.
    return (16 + f.tls_align - 1) / f.tls_align * f.tls_align;
  }
};

std::string read_output(output_image& o, const std::string& path) {
  o.f.bytes = read_file(path);
  std::string why = parse_elf(o.f);
  if (!why.empty()) return path + ": " + why;
  for (const elf_symbol& y : o.f.symbols) {
    if (y.shndx == SHN_UNDEF || y.name.empty()) continue;
    if (y.bind == STB_LOCAL) o.locals.emplace(y.name, &y);
    else o.globals.emplace(y.name, &y);
  }
  for (const elf_symbol& y : o.f.dynamic_symbols) o.dynamic.emplace(y.name, &y);
  for (const elf_section& s : o.f.sections) {
    if ((s.flags & SHF_ALLOC) != 0 && s.type != SHT_NOBITS && s.size != 0) o.allocated.push_back(&s);
    if ((s.flags & SHF_ALLOC) != 0 && s.type == SHT_RELA) {
      const elf_section& table = s.link < o.f.sections.size() ? o.f.sections[s.link] : s;
      for (const elf_rela& r : relocations_of(o.f, s)) {
        dynamic_reloc d{r.type, "", r.addend};
        if (r.symbol != 0 && table.type == SHT_DYNSYM) {
          uint64_t at = table.offset + uint64_t{r.symbol} * 24;
          if (at + 24 <= table.offset + table.size) d.symbol = o.f.string_at(table.link, o.f.read(at, 4));
        }
        o.dynamic_relocs[r.offset] = d;
      }
    }
    if ((s.name == ".got" || s.name == ".got.plt") && s.type != SHT_NOBITS)
      for (uint64_t a = s.address; a + 8 <= s.address + s.size; a += 8) o.got_slots.push_back(a);
  }
  return "";
}

// ---------------------------------------------------------------------------------------------------------------
// The checks

// What one relocation may resolve to: the candidate targets S + A, or, for a symbol only another module defines,
// its name (the output's dynamic relocations and PLT entries then bind it).
struct target {
  std::vector<uint64_t> addresses;
  std::string symbol;       // the relocation's symbol name, for dynamic bindings
  bool undefined = false;   // no definition in the output: bound at run time, or 0 for a weak reference
  bool weak_undefined = false;
  bool tls = false;
  std::vector<uint64_t> tp_offsets;  // TLS: offsets from the thread pointer
};

class checker {
 public:
  explicit checker(const output_image& o) : out_(o) {}

  // The set of candidates the field agrees with (a subset of the candidates given), or a reason it is unchecked.
  struct verdict {
    std::vector<uint64_t> agreeing;  // addresses (or GOT slots) the field agrees with
    std::string unchecked;           // non-empty: not checked, and why
    std::string found;               // what the field holds, for the report
    bool right_without_address = false;  // right, through a dynamic binding of the name
  };

  verdict field(uint32_t type, uint64_t p, const target& t);

 private:
  using pick = std::function<bool(uint64_t)>;
  verdict among(const std::vector<uint64_t>& candidates, const pick& ok, std::string found) const {
    verdict v;
    v.found = std::move(found);
    for (uint64_t c : candidates)
      if (ok(c)) v.agreeing.push_back(c);
    return v;
  }
  verdict unchecked(const std::string& why) const {
    verdict v;
    v.unchecked = why;
    return v;
  }
  static std::string hex(uint64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "%#llx", static_cast<unsigned long long>(v));
    return b;
  }
  // Where a branch at an address really goes: through veneers, stubs and PLT entries, each address on the way.
  std::vector<uint64_t> branch_path(uint64_t to, std::string* bound) const;
  std::optional<std::string> plt_binding(uint64_t entry, uint64_t* slot) const;
  // GOT slots that hold a target: by contents, or by a dynamic relocation that fills them.
  std::vector<uint64_t> got_slots_for(const target& t, bool tls) const;
  // The first slots of TLS descriptor pairs bound to the target.
  std::vector<uint64_t> descriptor_slots(const target& t) const;
  verdict data(uint64_t p, unsigned size, const target& t, bool pc_relative);
  verdict branch(uint64_t p, const target& t, uint32_t insn, int64_t offset);
  verdict low12(uint64_t p, uint32_t insn, unsigned scale, const std::vector<uint64_t>& candidates,
                const std::function<uint64_t(uint64_t)>& value_of);
  verdict move_wide(uint32_t insn, unsigned group, bool check_sign, const std::vector<uint64_t>& candidates,
                    const std::function<int64_t(uint64_t)>& value_of);
  verdict page_of(uint64_t p, uint32_t insn, const std::vector<uint64_t>& candidates);

  const output_image& out_;
};

std::optional<std::string> checker::plt_binding(uint64_t entry, uint64_t* slot) const {
  // ADRP x16, page; LDR x17, [x16, #lo]; ADD x16, x16, #lo; BR x17 (after a landing pad in BTI entries).
  auto i0 = out_.insn(entry);
  if (i0 && is_bti(*i0)) {
    entry += 4;
    i0 = out_.insn(entry);
  }
  auto i1 = out_.insn(entry + 4), i3 = out_.insn(entry + 12);
  if (!i0 || !i1 || !i3 || !is_adrp(*i0) || rd(*i0) != 16 || !is_load_store_unsigned(*i1) || rn(*i1) != 16 ||
      !is_br(*i3) || rn(*i3) != 17)
    return std::nullopt;
  uint64_t at = page(entry) + static_cast<uint64_t>(adr_immediate(*i0)) * 4096 + imm12(*i1) * 8;
  if (slot != nullptr) *slot = at;
  auto d = out_.dynamic_relocs.find(at);
  if (d == out_.dynamic_relocs.end() || d->second.type != R_JUMP_SLOT) return std::nullopt;
  return d->second.symbol;
}

std::vector<uint64_t> checker::branch_path(uint64_t to, std::string* bound) const {
  std::vector<uint64_t> path{to};
  for (int hop = 0; hop < 4; ++hop) {
    uint64_t at = path.back();
    auto i0 = out_.insn(at);
    if (!i0) break;
    if (is_bti(*i0)) {
      at += 4;
      i0 = out_.insn(at);
      if (!i0) break;
    }
    auto i1 = out_.insn(at + 4), i2 = out_.insn(at + 8), i3 = out_.insn(at + 12);
    if (is_b(*i0)) {
      path.push_back(at + static_cast<uint64_t>(branch26(*i0)));
    } else if (is_adrp(*i0) && rd(*i0) == 16 && i1 && is_add_immediate(*i1) && rn(*i1) == 16 && rd(*i1) == 16 &&
               !add_shifted(*i1) && i2 && is_br(*i2) && rn(*i2) == 16) {
      path.push_back(page(at) + static_cast<uint64_t>(adr_immediate(*i0)) * 4096 + imm12(*i1));
    } else if (is_load_literal(*i0) && rd(*i0) == 16 && i1 && is_br(*i1) && rn(*i1) == 16) {
      auto w = out_.word(at + static_cast<uint64_t>(branch19(*i0)), 8);
      if (!w) break;
      path.push_back(*w);
    } else if (is_load_literal(*i0) && rd(*i0) == 16 && i1 && is_adr(*i1) && rd(*i1) == 17 && i2 &&
               i3 && is_br(*i3) && rn(*i3) == 16) {
      // A position-independent long branch: the literal is the distance from itself.
      uint64_t literal = at + static_cast<uint64_t>(branch19(*i0));
      auto w = out_.word(literal, 8);
      if (!w) break;
      path.push_back(literal + *w);
    } else if (auto name = plt_binding(at, nullptr); name) {
      if (bound != nullptr) *bound = *name;
      break;
    } else {
      break;
    }
  }
  return path;
}

std::vector<uint64_t> checker::got_slots_for(const target& t, bool tls) const {
  std::vector<uint64_t> slots;
  for (uint64_t slot : out_.got_slots) {
    auto d = out_.dynamic_relocs.find(slot);
    if (d != out_.dynamic_relocs.end()) {
      const dynamic_reloc& r = d->second;
      bool named = !r.symbol.empty() && r.symbol == t.symbol;
      bool holds = tls ? (r.type == R_TLS_TPREL && (named || (r.symbol.empty() &&
                                                              std::find(t.tp_offsets.begin(), t.tp_offsets.end(),
                                                                        static_cast<uint64_t>(r.addend)) !=
                                                                  t.tp_offsets.end())))
                       : ((r.type == R_GLOB_DAT || r.type == R_ABS64) && named) ||
                             (r.type == R_RELATIVE && std::find(t.addresses.begin(), t.addresses.end(),
                                                                static_cast<uint64_t>(r.addend)) != t.addresses.end());
      if (holds) slots.push_back(slot);
      continue;
    }
    auto w = out_.word(slot, 8);
    if (!w) continue;
    const auto& values = tls ? t.tp_offsets : t.addresses;
    if (std::find(values.begin(), values.end(), *w) != values.end()) slots.push_back(slot);
  }
  return slots;
}

std::vector<uint64_t> checker::descriptor_slots(const target& t) const {
  std::vector<uint64_t> slots;
  for (const auto& [at, r] : out_.dynamic_relocs) {
    if (r.type != R_TLSDESC) continue;
    bool named = !r.symbol.empty() && r.symbol == t.symbol;
    bool local = r.symbol.empty() && std::find(t.tp_offsets.begin(), t.tp_offsets.end(),
                                               static_cast<uint64_t>(r.addend) + out_.tls_offset_base().value_or(0)) !=
                                         t.tp_offsets.end();
    if (named || local) slots.push_back(at);
  }
  return slots;
}

checker::verdict checker::data(uint64_t p, unsigned size, const target& t, bool pc_relative) {
  // A place a dynamic relocation fills is right when that relocation gives the target.
  if (auto d = out_.dynamic_relocs.find(p); d != out_.dynamic_relocs.end() && !pc_relative) {
    const dynamic_reloc& r = d->second;
    if (r.type == R_RELATIVE)
      return among(t.addresses, [&](uint64_t c) { return c == static_cast<uint64_t>(r.addend); },
                   "RELATIVE " + hex(static_cast<uint64_t>(r.addend)));
    verdict v;
    v.found = "dynamic " + std::to_string(r.type) + " " + r.symbol;
    v.right_without_address = r.symbol == t.symbol && !r.symbol.empty();
    return v;
  }
  auto w = out_.word(p, size);
  if (!w) return unchecked("place outside the output's contents");
  const uint64_t mask = size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
  auto ok = [&](uint64_t c) { return ((pc_relative ? c - p : c) & mask) == *w; };
  verdict v = among(t.addresses, ok, hex(*w));
  // A PLT-routed reference to another module's function: the entry bound to its name.
  if (v.agreeing.empty() && pc_relative && t.undefined && !t.weak_undefined) {
    std::string bound;
    uint64_t to = p + static_cast<uint64_t>(sign_extend(*w, 8 * size));
    branch_path(to, &bound);
    v.right_without_address = bound == t.symbol;
  }
  return v;
}

checker::verdict checker::branch(uint64_t p, const target& t, uint32_t insn, int64_t offset) {
  // A call to an undefined weak function becomes a NOP, or a branch to the next instruction.
  if (t.weak_undefined && (insn == NOP || offset == 4)) {
    verdict v;
    v.right_without_address = true;
    return v;
  }
  std::string bound;
  std::vector<uint64_t> path = branch_path(p + static_cast<uint64_t>(offset), &bound);
  verdict v = among(t.addresses, [&](uint64_t c) { return std::find(path.begin(), path.end(), c) != path.end(); },
                    "branch to " + hex(p + static_cast<uint64_t>(offset)));
  if (v.agreeing.empty() && !bound.empty() && bound == t.symbol) v.right_without_address = true;
  // A PLT-routed call keeps its addend: the entry of the symbol plus the addend.
  if (v.agreeing.empty() && !t.symbol.empty() && t.addresses.size() == 1) {
    const int64_t addend = static_cast<int64_t>(t.addresses[0]);  // the addend alone for an undefined symbol
    if (t.undefined) {
      uint64_t entry = p + static_cast<uint64_t>(offset) - static_cast<uint64_t>(addend);
      if (auto name = plt_binding(entry, nullptr); name && *name == t.symbol) v.right_without_address = true;
    }
  }
  return v;
}

checker::verdict checker::low12(uint64_t p, uint32_t insn, unsigned scale, const std::vector<uint64_t>& candidates,
                                const std::function<uint64_t(uint64_t)>& value_of) {
  // A load moved into an erratum veneer: the branch at the place leads to it.
  if (is_b(insn)) {
    auto moved = out_.insn(p + static_cast<uint64_t>(branch26(insn)));
    if (!moved) return unchecked("veneer outside the output");
    insn = *moved;
  }
  // A page and low-12 pair the linker relaxed to a NOP and an ADR of the target itself.
  if (scale == 0 && is_adr(insn)) {
    uint64_t to = p + static_cast<uint64_t>(adr_immediate(insn));
    return among(candidates, [&](uint64_t c) { return value_of(c) == to; }, "adr " + hex(to));
  }
  uint64_t field = 0;
  if (scale == 0 && is_add_immediate(insn)) field = imm12(insn);
  else if (scale != 0 && is_load_store_unsigned(insn)) field = uint64_t{imm12(insn)} * scale;
  else return among(candidates, [](uint64_t) { return false; }, "instruction " + hex(insn));
  return among(candidates, [&](uint64_t c) { return (value_of(c) & 0xfff) == field; }, "lo12 " + hex(field));
}

checker::verdict checker::move_wide(uint32_t insn, unsigned group, bool check_sign,
                                    const std::vector<uint64_t>& candidates,
                                    const std::function<int64_t(uint64_t)>& value_of) {
  if (!is_move_wide(insn)) return among(candidates, [](uint64_t) { return false; }, "instruction " + hex(insn));
  return among(
      candidates,
      [&](uint64_t c) {
        int64_t x = value_of(c);
        if (check_sign && x < 0) return move_opc(insn) == 0 && imm16(insn) == ((~static_cast<uint64_t>(x) >> (16 * group)) & 0xffff);
        if (check_sign && move_opc(insn) == 0) return false;
        return imm16(insn) == ((static_cast<uint64_t>(x) >> (16 * group)) & 0xffff);
      },
      "imm16 " + hex(imm16(insn)));
}

checker::verdict checker::page_of(uint64_t p, uint32_t insn, const std::vector<uint64_t>& candidates) {
  if (is_adrp(insn)) {
    uint64_t to = page(p) + static_cast<uint64_t>(adr_immediate(insn)) * 4096;
    return among(candidates, [&](uint64_t c) { return page(c) == to; }, "page " + hex(to));
  }
  // A relaxed pair: a NOP here, and an ADR of the target after it.
  if (insn == NOP) {
    auto next = out_.insn(p + 4);
    if (next && is_adr(*next)) {
      uint64_t to = p + 4 + static_cast<uint64_t>(adr_immediate(*next));
      return among(candidates, [&](uint64_t c) { return c == to; }, "nop, then adr " + hex(to));
    }
  }
  // An erratum fix may make the ADRP an ADR of the same page.
  if (is_adr(insn)) {
    uint64_t to = p + static_cast<uint64_t>(adr_immediate(insn));
    return among(candidates, [&](uint64_t c) { return page(c) == to; }, "adr " + hex(to));
  }
  return among(candidates, [](uint64_t) { return false; }, "instruction " + hex(insn));
}

checker::verdict checker::field(uint32_t type, uint64_t p, const target& t) {
  auto insn_or = out_.insn(p);
  const uint32_t insn = insn_or.value_or(0);
  auto needs_insn = [&]() { return !insn_or.has_value(); };
  auto direct = [](uint64_t c) { return c; };
  auto relative = [p](uint64_t c) { return static_cast<int64_t>(c - p); };
  auto absolute = [](uint64_t c) { return static_cast<int64_t>(c); };
  switch (type) {
    case 257: return data(p, 8, t, false);  // ABS64
    case 258: return data(p, 4, t, false);  // ABS32
    case 259: return data(p, 2, t, false);  // ABS16
    case 260: return data(p, 8, t, true);    // PREL64
    case 261: return data(p, 4, t, true);    // PREL32
    case 262: return data(p, 2, t, true);    // PREL16
    case 314: return data(p, 4, t, true);    // PLT32
    default: break;
  }
  if (needs_insn()) return unchecked("place outside the output's contents");
  switch (type) {
    // MOVW_UABS_G0 .. G3 (with the _NC forms) and MOVW_SABS_G0 .. G2
    case 263: case 264: return move_wide(insn, 0, false, t.addresses, absolute);
    case 265: case 266: return move_wide(insn, 1, false, t.addresses, absolute);
    case 267: case 268: return move_wide(insn, 2, false, t.addresses, absolute);
    case 269: return move_wide(insn, 3, false, t.addresses, absolute);
    case 270: return move_wide(insn, 0, true, t.addresses, absolute);
    case 271: return move_wide(insn, 1, true, t.addresses, absolute);
    case 272: return move_wide(insn, 2, true, t.addresses, absolute);
    // MOVW_PREL_G0 .. G3
    case 287: return move_wide(insn, 0, true, t.addresses, relative);
    case 288: return move_wide(insn, 0, false, t.addresses, relative);
    case 289: return move_wide(insn, 1, true, t.addresses, relative);
    case 290: return move_wide(insn, 1, false, t.addresses, relative);
    case 291: return move_wide(insn, 2, true, t.addresses, relative);
    case 292: return move_wide(insn, 2, false, t.addresses, relative);
    case 293: return move_wide(insn, 3, false, t.addresses, relative);
    case 273:  // LD_PREL_LO19
      if (!is_load_literal(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return among(t.addresses, [&](uint64_t c) { return c == p + static_cast<uint64_t>(branch19(insn)); }, "literal");
    case 274:  // ADR_PREL_LO21
      if (!is_adr(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return among(t.addresses, [&](uint64_t c) { return c == p + static_cast<uint64_t>(adr_immediate(insn)); },
                   "adr " + hex(p + static_cast<uint64_t>(adr_immediate(insn))));
    case 275: case 276: return page_of(p, insn, t.addresses);  // ADR_PREL_PG_HI21 (_NC)
    case 277: return low12(p, insn, 0, t.addresses, direct);   // ADD_ABS_LO12_NC
    case 278: return low12(p, insn, 1, t.addresses, direct);   // LDST8_ABS_LO12_NC
    case 284: return low12(p, insn, 2, t.addresses, direct);   // LDST16
    case 285: return low12(p, insn, 4, t.addresses, direct);   // LDST32
    case 286: return low12(p, insn, 8, t.addresses, direct);   // LDST64
    case 299: return low12(p, insn, 16, t.addresses, direct);  // LDST128
    case 279:  // TSTBR14
      if (!is_tbz(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return branch(p, t, insn, branch14(insn));
    case 280:  // CONDBR19
      if (!is_condbr(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return branch(p, t, insn, branch19(insn));
    case 282: case 283:  // JUMP26, CALL26
      if (insn == NOP) return branch(p, t, insn, 0);
      if (!is_b(insn) && !is_bl(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return branch(p, t, insn, branch26(insn));
    default: break;
  }
  // The GOT forms: the instruction addresses a slot that holds the target.
  auto slot_candidates = [&](bool tls) { return got_slots_for(t, tls); };
  switch (type) {
    case 309: {  // GOT_LD_PREL19
      if (!is_load_literal(insn)) return among({}, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return among(slot_candidates(false), [&](uint64_t s) { return s == p + static_cast<uint64_t>(branch19(insn)); },
                   "literal");
    }
    case 311: {  // ADR_GOT_PAGE: the slot's page, or the target's own once the linker relaxed the GOT load
      verdict v = page_of(p, insn, slot_candidates(false));
      if (v.agreeing.empty()) {
        verdict relaxed = page_of(p, insn, t.addresses);
        if (!relaxed.agreeing.empty()) return relaxed;
      }
      return v;
    }
    case 312:  // LD64_GOT_LO12_NC: the slot's load, or an ADD (or ADR) of the target once relaxed
      if (is_load_store_unsigned(insn)) return low12(p, insn, 8, slot_candidates(false), direct);
      return low12(p, insn, 0, t.addresses, direct);
    default: break;
  }
  // TLS. Local exec: fields of the offset from the thread pointer.
  if (t.tls || (type >= 512 && type <= 573)) {
    // Another module's TLS symbol is reached through a GOT slot its name binds; any other form needs the offset.
    const bool bound_by_name = t.undefined && (type == 541 || type == 542 || (type >= 562 && type <= 564));
    if (t.tp_offsets.empty() && !bound_by_name)
      return unchecked(t.undefined ? "TLS symbol of another module" : "no TLS segment");
  }
  const std::vector<uint64_t>& tp = t.tp_offsets;
  auto tp_value = [](uint64_t c) { return static_cast<int64_t>(c); };
  auto add_hi12 = [&](const std::vector<uint64_t>& candidates) {
    if (!is_add_immediate(insn) || !add_shifted(insn)) return among(candidates, [](uint64_t) { return false; }, "instruction " + hex(insn));
    return among(candidates, [&](uint64_t c) { return ((c >> 12) & 0xfff) == imm12(insn); }, "hi12 " + hex(imm12(insn)));
  };
  // A relaxed sequence loads the offset with MOVZ (bits 16-31) and MOVK (bits 0-15).
  auto relaxed_g1 = [&](const verdict& unrelaxed) {
    if (is_move_wide(insn) && move_opc(insn) == 2 && move_hw(insn) == 1)
      return among(tp, [&](uint64_t c) { return c < (uint64_t{1} << 32) && imm16(insn) == ((c >> 16) & 0xffff); },
                   "movz " + hex(imm16(insn)));
    return unrelaxed;
  };
  auto relaxed_g0 = [&](const verdict& unrelaxed) {
    if (is_move_wide(insn) && move_opc(insn) == 3 && move_hw(insn) == 0)
      return among(tp, [&](uint64_t c) { return imm16(insn) == (c & 0xffff); }, "movk " + hex(imm16(insn)));
    return unrelaxed;
  };
  auto tp_slots = [&]() { return got_slots_for(t, true); };
  switch (type) {
    case 544: return move_wide(insn, 2, true, tp, tp_value);   // TLSLE_MOVW_TPREL_G2
    case 545: return move_wide(insn, 1, true, tp, tp_value);   // G1
    case 546: return move_wide(insn, 1, false, tp, tp_value);  // G1_NC
    case 547: return move_wide(insn, 0, true, tp, tp_value);   // G0
    case 548: return move_wide(insn, 0, false, tp, tp_value);  // G0_NC
    case 549: return add_hi12(tp);                             // TLSLE_ADD_TPREL_HI12
    case 550: case 551: return low12(p, insn, 0, tp, direct);  // TLSLE_ADD_TPREL_LO12 (_NC)
    case 552: case 553: return low12(p, insn, 1, tp, direct);  // TLSLE_LDST8_TPREL_LO12 (_NC)
    case 554: case 555: return low12(p, insn, 2, tp, direct);
    case 556: case 557: return low12(p, insn, 4, tp, direct);
    case 558: case 559: return low12(p, insn, 8, tp, direct);
    case 570: case 571: return low12(p, insn, 16, tp, direct);
    // Initial exec: a GOT slot holding the offset, or the local-exec form it relaxed to.
    case 541: return relaxed_g1(page_of(p, insn, tp_slots()));          // TLSIE_ADR_GOTTPREL_PAGE21
    case 542: return relaxed_g0(low12(p, insn, 8, tp_slots(), direct));  // TLSIE_LD64_GOTTPREL_LO12_NC
    // Descriptors: relaxed in an executable to local exec (MOVZ, MOVK, NOP, NOP) or initial exec (ADRP, LDR, NOP,
    // NOP); a descriptor slot pair bound by a TLSDESC relocation otherwise.
    case 562: {  // TLSDESC_ADR_PAGE21
      if (is_adrp(insn)) {
        verdict ie = page_of(p, insn, tp_slots());
        if (!ie.agreeing.empty()) return ie;
        return page_of(p, insn, descriptor_slots(t));
      }
      return relaxed_g1(among(tp, [](uint64_t) { return false; }, "instruction " + hex(insn)));
    }
    case 563: {  // TLSDESC_LD64_LO12
      if (is_load_store_unsigned(insn)) {
        verdict ie = low12(p, insn, 8, tp_slots(), direct);
        if (!ie.agreeing.empty()) return ie;
        return low12(p, insn, 8, descriptor_slots(t), direct);
      }
      return relaxed_g0(among(tp, [](uint64_t) { return false; }, "instruction " + hex(insn)));
    }
    case 564:  // TLSDESC_ADD_LO12
      if (insn == NOP) {
        verdict v;
        v.right_without_address = true;
        return v;
      }
      return low12(p, insn, 0, descriptor_slots(t), direct);
    case 567: case 568: case 569: {  // TLSDESC_LDR, TLSDESC_ADD, TLSDESC_CALL: markers of the sequence
      verdict v;
      v.right_without_address = true;
      return v;
    }
    default: break;
  }
  return unchecked("relocation type " + std::to_string(type));
}


// ---------------------------------------------------------------------------------------------------------------
// The inputs

const char* type_name(uint32_t type) {
  static const std::map<uint32_t, const char*> names = {
      {257, "ABS64"}, {258, "ABS32"}, {259, "ABS16"}, {260, "PREL64"}, {261, "PREL32"}, {262, "PREL16"},
      {263, "MOVW_UABS_G0"}, {264, "MOVW_UABS_G0_NC"}, {265, "MOVW_UABS_G1"}, {266, "MOVW_UABS_G1_NC"},
      {267, "MOVW_UABS_G2"}, {268, "MOVW_UABS_G2_NC"}, {269, "MOVW_UABS_G3"}, {273, "LD_PREL_LO19"},
      {274, "ADR_PREL_LO21"}, {275, "ADR_PREL_PG_HI21"}, {276, "ADR_PREL_PG_HI21_NC"}, {277, "ADD_ABS_LO12_NC"},
      {278, "LDST8_ABS_LO12_NC"}, {279, "TSTBR14"}, {280, "CONDBR19"}, {282, "JUMP26"}, {283, "CALL26"},
      {284, "LDST16_ABS_LO12_NC"}, {285, "LDST32_ABS_LO12_NC"}, {286, "LDST64_ABS_LO12_NC"},
      {299, "LDST128_ABS_LO12_NC"}, {311, "ADR_GOT_PAGE"}, {312, "LD64_GOT_LO12_NC"}, {314, "PLT32"},
      {541, "TLSIE_ADR_GOTTPREL_PAGE21"}, {542, "TLSIE_LD64_GOTTPREL_LO12_NC"}, {549, "TLSLE_ADD_TPREL_HI12"},
      {551, "TLSLE_ADD_TPREL_LO12_NC"}, {562, "TLSDESC_ADR_PAGE21"}, {563, "TLSDESC_LD64_LO12"},
      {564, "TLSDESC_ADD_LO12"}, {569, "TLSDESC_CALL"}};
  auto it = names.find(type);
  return it != names.end() ? it->second : "relocation";
}

// Which values of a target the fields must agree on: one name per way a field reaches it.
const char* form_of(uint32_t type) {
  if (type == 309 || type == 311 || type == 312 || type == 313) return "got";
  if (type == 541 || type == 542 || type == 543) return "ie";
  if (type >= 560 && type <= 569) return "desc";
  if (type >= 512 && type <= 573) return "tp";
  return "direct";
}

struct input_file {
  elf_file f;
  std::vector<const placed_section*> place;  // by section index: null when discarded or merged
};

// Which placed record stands for each section of an input: by section number where the placement has it,
// otherwise by name (and size, when one name has several sections).
void match_sections(input_file& in, const std::vector<placed_section>& placed) {
  in.place.assign(in.f.sections.size(), nullptr);
  std::vector<bool> taken(placed.size(), false);
  for (size_t i = 0; i < in.f.sections.size(); ++i)
    for (size_t k = 0; k < placed.size(); ++k)
      if (placed[k].index == i && placed[k].index != 0) {
        in.place[i] = &placed[k];
        taken[k] = true;
      }
  for (size_t i = 0; i < in.f.sections.size(); ++i) {
    const elf_section& s = in.f.sections[i];
    if (in.place[i] != nullptr || (s.flags & SHF_ALLOC) == 0) continue;
    size_t chosen = placed.size();
    for (size_t k = 0; k < placed.size(); ++k) {
      if (taken[k] || placed[k].index != 0 || placed[k].name != s.name) continue;
      bool whole = placed[k].pieces.size() == 1 && placed[k].pieces[0].offset == 0;
      if (chosen == placed.size() || (whole && placed[k].pieces[0].size == s.size)) chosen = k;
      if (whole && placed[k].pieces[0].size == s.size) break;
    }
    if (chosen == placed.size()) continue;
    taken[chosen] = true;
    in.place[i] = &placed[chosen];
  }
}

// The output address of an offset in a placed section: in the piece that holds it, or past the end of a section
// placed whole.
std::optional<uint64_t> address_in(const placed_section* p, int64_t offset) {
  if (p == nullptr || p->pieces.empty()) return std::nullopt;
  for (const piece& c : p->pieces)
    if (offset >= static_cast<int64_t>(c.offset) && static_cast<uint64_t>(offset) - c.offset < c.size)
      return c.address + (static_cast<uint64_t>(offset) - c.offset);
  if (p->pieces.size() == 1 && p->pieces[0].offset == 0) return p->pieces[0].address + static_cast<uint64_t>(offset);
  return std::nullopt;
}

// The bytes of the entity at an offset of a mergeable section: to the end of its string, or of its constant.
std::vector<uint8_t> entity_at(const elf_file& f, const elf_section& s, uint64_t offset) {
  std::vector<uint8_t> bytes = f.contents(s);
  const uint64_t unit = std::max<uint64_t>(s.entsize, 1);
  if (offset >= bytes.size()) return {};
  uint64_t end = offset;
  if ((s.flags & SHF_STRINGS) != 0) {
    for (end = offset; end + unit <= bytes.size(); end += unit)
      if (std::all_of(&bytes[end], &bytes[end] + unit, [](uint8_t b) { return b == 0; })) break;
    end = std::min<uint64_t>(end + unit, bytes.size());
  } else {
    end = std::min<uint64_t>((offset / unit + 1) * unit, bytes.size());
  }
  return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.begin() + static_cast<ptrdiff_t>(end));
}

// Short strings ("0", "") may stand in many places of the output; any of them will do, up to a bound.
constexpr size_t max_candidates = 1 << 16;

class run {
 public:
  run(const output_image& o, result& r) : out_(o), result_(r), checker_(o) {}
  void input(const std::string& name, const std::vector<placed_section>& placed);

 private:
  // The candidate values of a relocation's target; false with the reason when it has none to check.
  bool resolve(const input_file& in, const elf_rela& r, target& t, std::string& why);
  std::vector<uint64_t> merged_candidates(const elf_file& f, const elf_section& s, uint64_t offset);
  void tally(const std::string& where, const std::string& key, const elf_rela& r, const std::string& name,
             const target& t, const checker::verdict& v);
  void unchecked(const std::string& why) { ++result_.unchecked[why]; }
  void unchecked(const std::string& why, const std::string& example) {
    if (result_.unchecked[why]++ == 0) result_.unchecked_example[why] = example;
  }

  const output_image& out_;
  result& result_;
  checker checker_;
  std::map<std::string, std::vector<uint64_t>> agreed_;  // by target and form: the values every field agreed on
  std::map<std::string, std::vector<uint64_t>> found_;  // by the bytes sought
  std::map<std::string, std::vector<uint8_t>> archives_;
};

std::vector<uint64_t> run::merged_candidates(const elf_file& f, const elf_section& s, uint64_t offset) {
  std::vector<uint8_t> bytes = entity_at(f, s, offset);
  const std::string key(bytes.begin(), bytes.end());
  auto it = found_.find(key);
  if (it != found_.end()) return it->second;
  std::vector<uint64_t> at;
  // Merged contents are read-only data.
  for (const elf_section* o : out_.allocated) {
    if ((o->flags & 0x4) != 0 || (o->flags & 0x1) != 0) continue;  // SHF_EXECINSTR, SHF_WRITE
    const uint8_t* begin = &out_.f.bytes[o->offset];
    const uint8_t* end = begin + o->size;
    for (const uint8_t* q = begin; (q = std::search(q, end, bytes.begin(), bytes.end())) != end && at.size() <= max_candidates;
         ++q)
      at.push_back(o->address + static_cast<uint64_t>(q - begin));
  }
  return found_[key] = at;
}

bool run::resolve(const input_file& in, const elf_rela& r, target& t, std::string& why) {
  const elf_file& f = in.f;
  if (r.symbol >= f.symbols.size()) {
    why = "symbol index past the symbol table";
    return false;
  }
  const elf_symbol& y = f.symbols[r.symbol];
  t.symbol = y.name;
  t.tls = y.type == STT_TLS;
  auto tp_from_addresses = [&]() {
    if (!t.tls || !out_.tls_offset_base()) return;
    for (uint64_t a : t.addresses) t.tp_offsets.push_back(a - out_.f.tls_address + *out_.tls_offset_base());
  };
  // A symbol of this input: its section's place, or the output's copies of the bytes it names in merged contents.
  auto from_section = [&](uint16_t shndx, uint64_t offset) -> bool {
    if (shndx == SHN_ABS) {
      t.addresses.push_back(offset);
      return true;
    }
    if (shndx == SHN_UNDEF || shndx >= f.sections.size()) {
      why = "symbol without a section";
      return false;
    }
    const elf_section& s = f.sections[shndx];
    if ((s.flags & SHF_ALLOC) == 0) {
      why = "target not allocated";
      return false;
    }
    if ((s.flags & SHF_MERGE) != 0 && (in.place[shndx] == nullptr || in.place[shndx]->pieces.empty())) {
      t.addresses = merged_candidates(f, s, offset);
      if (t.addresses.size() > max_candidates) {
        why = "target bytes too common";
        return false;
      }
      if (t.addresses.empty()) t.addresses.push_back(~uint64_t{0});  // nowhere: every field is wrong
      if (s.flags & 0x400) tp_from_addresses();
      return true;
    }
    auto a = address_in(in.place[shndx], static_cast<int64_t>(offset));
    if (!a) {
      why = "target in a discarded section";
      return false;
    }
    t.addresses.push_back(*a);
    if ((s.flags & 0x400) != 0) t.tls = true;  // SHF_TLS
    tp_from_addresses();
    return true;
  };
  if (r.symbol == 0) {
    t.addresses.push_back(static_cast<uint64_t>(r.addend));
    return true;
  }
  if (y.bind == STB_LOCAL) {
    uint64_t offset = (y.type == STT_SECTION ? 0 : y.value) + static_cast<uint64_t>(r.addend);
    return from_section(y.shndx, offset);
  }
  // A global: the output's definition of the name.
  if (auto g = out_.globals.find(y.name); g != out_.globals.end() && g->second->shndx != SHN_UNDEF) {
    const elf_symbol& d = *g->second;
    if (d.type == STT_TLS) {
      t.tls = true;
      if (out_.tls_offset_base()) t.tp_offsets.push_back(d.value + static_cast<uint64_t>(r.addend) + *out_.tls_offset_base());
      t.addresses.push_back(out_.f.tls_address + d.value + static_cast<uint64_t>(r.addend));
    } else {
      t.addresses.push_back(d.value + static_cast<uint64_t>(r.addend));
    }
    return true;
  }
  // Hidden in the output: a definition of this input, or the output's one local of that name.
  if (y.shndx != SHN_UNDEF && y.shndx != SHN_COMMON) return from_section(y.shndx, y.value + static_cast<uint64_t>(r.addend));
  if (out_.locals.count(y.name) == 1) {
    t.addresses.push_back(out_.locals.find(y.name)->second->value + static_cast<uint64_t>(r.addend));
    return true;
  }
  t.undefined = true;
  t.weak_undefined = y.bind == 2 && out_.dynamic.count(y.name) == 0;  // STB_WEAK
  if (!t.weak_undefined && out_.dynamic.count(y.name) == 0) {
    why = "symbol missing from the output";
    return false;
  }
  // Another module's symbol: bound at run time; the addend goes with the binding.
  t.addresses.push_back(static_cast<uint64_t>(r.addend));
  return true;
}

void run::tally(const std::string& where, const std::string& key, const elf_rela& r, const std::string& name,
                const target& t, const checker::verdict& v) {
  bool right = v.right_without_address;
  if (!right && !v.agreeing.empty()) {
    auto [it, fresh] = agreed_.emplace(key, v.agreeing);
    if (!fresh) {
      std::vector<uint64_t> both;
      for (uint64_t a : it->second)
        if (std::find(v.agreeing.begin(), v.agreeing.end(), a) != v.agreeing.end()) both.push_back(a);
      right = !both.empty();
      if (right) it->second = both;
    } else {
      right = true;
    }
  }
  if (right) {
    ++result_.right;
    return;
  }
  ++result_.wrong;
  if (result_.wrong_fields.size() >= 20) return;
  char text[96];
  std::string expected;
  const auto& values = t.tp_offsets.empty() ? t.addresses : t.tp_offsets;
  for (size_t i = 0; i < values.size() && i < 3; ++i) {
    std::snprintf(text, sizeof text, "%s%#llx", i == 0 ? "" : " or ", static_cast<unsigned long long>(values[i]));
    expected += text;
  }
  std::snprintf(text, sizeof text, "%+lld", static_cast<long long>(r.addend));
  result_.wrong_fields.push_back(where + ": " + type_name(r.type) + " (" + std::to_string(r.type) + ") against `" +
                                 name + "'" + text + ": the field holds " + v.found + ", the target is " + expected);
}

void run::input(const std::string& name, const std::vector<placed_section>& placed) {
  auto bytes = input_bytes(name, archives_);
  if (!bytes) {
    result_.error = "cannot read input " + name;
    return;
  }
  input_file in;
  in.f.bytes = std::move(*bytes);
  if (std::string why = parse_elf(in.f); !why.empty()) {
    unchecked("input " + why);
    return;
  }
  match_sections(in, placed);
  for (const elf_section& rs : in.f.sections) {
    if (rs.type != SHT_RELA || rs.info >= in.f.sections.size()) continue;
    const elf_section& s = in.f.sections[rs.info];
    // Debugging information and other sections without addresses are outside what the program runs.
    if ((s.flags & SHF_ALLOC) == 0) {
      const uint64_t n = rs.size / 24;
      if (n != 0) result_.unchecked["in a non-allocated section"] += n;
      continue;
    }
    const placed_section* p = in.place[rs.info];
    for (const elf_rela& r : relocations_of(in.f, rs)) {
      if (r.type == 0) continue;
      char offset[32];
      std::snprintf(offset, sizeof offset, "+%#llx", static_cast<unsigned long long>(r.offset));
      const std::string site = name + "(" + s.name + offset + ")";
      if (p == nullptr || p->pieces.empty()) {
        unchecked("in a discarded section", site);
        continue;
      }
      auto place = address_in(p, static_cast<int64_t>(r.offset));
      if (!place || (p->pieces.size() > 1 && !std::any_of(p->pieces.begin(), p->pieces.end(), [&](const piece& c) {
                       return r.offset >= c.offset && r.offset - c.offset < c.size;
                     }))) {
        unchecked("in a removed piece", site);
        continue;
      }
      ++result_.relocations;
      target t;
      std::string why;
      if (!resolve(in, r, t, why)) {
        unchecked(why, site + " against `" + in.f.symbols[std::min<size_t>(r.symbol, in.f.symbols.size() - 1)].name + "'");
        continue;
      }
      checker::verdict v = checker_.field(r.type, *place, t);
      if (!v.unchecked.empty()) {
        unchecked(v.unchecked, site);
        continue;
      }
      char where[64];
      std::snprintf(where, sizeof where, "+%#llx at %#llx", static_cast<unsigned long long>(r.offset),
                    static_cast<unsigned long long>(*place));
      const elf_symbol& y = in.f.symbols[r.symbol];
      std::string symbol_name = y.type == STT_SECTION && y.shndx < in.f.sections.size() ? in.f.sections[y.shndx].name : y.name;
      tally(name + "(" + s.name + where + ")", name + "/" + std::to_string(r.symbol) + "/" + std::to_string(r.addend) +
                                                   "/" + form_of(r.type),
            r, symbol_name, t, v);
    }
  }
}

}  // namespace

placed_section& placement::add(const std::string& input, const std::string& section, uint32_t index) {
  std::vector<placed_section>& sections = inputs[input];
  sections.push_back({section, index, {}});
  return sections.back();
}

placement placement_from_lld_map(const std::string& map) {
  // Lines: VMA LMA Size Align, then the output section, an input section "file:(name)" or "file:(name+0xoff)"
  // eight columns further in, or a symbol further still.
  placement out;
  std::istringstream lines(map);
  size_t output_column = std::string::npos;
  // Pieces of one section gather in one record, kept by its place in its input's list (which grows).
  std::map<std::pair<std::string, std::string>, size_t> pieces_of;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string vma, lma, size, align, rest;
    if (!(words >> vma >> lma >> size >> align >> rest) || vma == "VMA") continue;
    const size_t column = line.find(rest, line.find(align) + align.size());
    if (output_column == std::string::npos || column < output_column) output_column = column;
    if (column != output_column + 8) continue;
    std::string in_section = line.substr(column);
    size_t open = in_section.rfind(":(");
    if (open == std::string::npos || in_section.back() != ')' || in_section.rfind("<internal>", 0) == 0) continue;
    std::string file = in_section.substr(0, open), name = in_section.substr(open + 2, in_section.size() - open - 3);
    const uint64_t address = std::strtoull(vma.c_str(), nullptr, 16), bytes = std::strtoull(size.c_str(), nullptr, 16);
    size_t plus = name.find("+0x");
    if (plus == std::string::npos) {
      out.add(file, name, 0).pieces.push_back({0, bytes, address});
      continue;
    }
    const uint64_t offset = std::strtoull(name.c_str() + plus + 1, nullptr, 16);
    name.resize(plus);
    auto [it, fresh] = pieces_of.emplace(std::pair{file, name}, 0);
    if (fresh) {
      out.add(file, name, 0);
      it->second = out.inputs[file].size() - 1;
    }
    out.inputs[file][it->second].pieces.push_back({offset, bytes, address});
  }
  return out;
}

std::string result::summary() const {
  std::string s = std::to_string(relocations) + " relocations, " + std::to_string(right) + " right, " +
                  std::to_string(wrong) + " wrong";
  for (const auto& [why, n] : unchecked) {
    s += "; " + std::to_string(n) + " not checked: " + why;
    if (auto e = unchecked_example.find(why); e != unchecked_example.end()) s += " (" + e->second + ")";
  }
  if (!error.empty()) s += "; " + error;
  for (const std::string& w : wrong_fields) s += "\n  " + w;
  return s;
}

void log_result(const char* linker, const std::string& output, const result& r) {
  const char* path = std::getenv("ZUL_LINK_CHECK_LOG");
  if (path == nullptr || *path == '\0') return;
  std::ofstream log(path, std::ios::app);
  log << linker << ' ' << output << ' ' << r.relocations << ' ' << r.right << ' ' << r.wrong;
  uint64_t unchecked = 0;
  for (const auto& [why, n] : r.unchecked) unchecked += n;
  log << ' ' << unchecked << '\n';
}

result check(const std::string& output, const placement& where) {
  result r;
  output_image o;
  if (std::string why = read_output(o, output); !why.empty()) {
    r.error = why;
    return r;
  }
  run checking(o, r);
  for (const auto& [name, placed] : where.inputs) {
    checking.input(name, placed);
    if (!r.error.empty()) break;
  }
  return r;
}

}  // namespace relocheck
