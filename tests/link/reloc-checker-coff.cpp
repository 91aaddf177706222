// The relocation checker for PE images: its own reading of images (sections, symbol table, import directory) and
// of COFF objects, and the check of each relocation form of x86-64 and i386 COFF against the image.
#include "tests/link/reloc-checker-coff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace relocheck::coff {

namespace {

// Reads n bytes at offset at as a little-endian number, so the bytes 64 86 give 0x8664. A range
// that leaves the buffer gives 0, the same as a stored zero, which is why callers that must tell
// the two apart ask inside first. The bound is tested by subtraction so that at + n cannot wrap. n
// may be at most 8.
uint64_t le(const std::vector<uint8_t>& b, uint64_t at, unsigned n) {
  if (at > b.size() || n > b.size() - at) return 0;
  uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v |= uint64_t{b[at + i]} << (8 * i);
  return v;
}

bool inside(const std::vector<uint8_t>& b, uint64_t at, uint64_t n) { return at <= b.size() && n <= b.size() - at; }

// Moves the field's top bit up to bit 63 and shifts back arithmetically: 0xfffffffc with 4 bytes
// is shifted by 32 and comes back as -4. bytes must be at least 1, since 0 would ask for a shift
// by 64.
int64_t sign_extend(uint64_t v, unsigned bytes) {
  if (bytes >= 8) return static_cast<int64_t>(v);
  unsigned shift = 64 - 8 * bytes;
  return static_cast<int64_t>(v << shift) >> shift;
}

constexpr uint16_t MACHINE_AMD64 = 0x8664, MACHINE_I386 = 0x14c;
constexpr uint8_t CLASS_EXTERNAL = 2, CLASS_WEAK_EXTERNAL = 105;

// Zero prints as plain "0", because the # flag adds the 0x prefix to nonzero values alone.
std::string hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(v));
  return text;
}

// A symbol or section name: inline, or "/N" (sections) and a zero first word (symbols) into the string table.
std::string name_at(const std::vector<uint8_t>& b, uint64_t at, uint64_t strings, bool section) {
  // The field is eight bytes wide in section headers and in symbol records alike. A name that
  // cannot be read comes back empty.
  if (!inside(b, at, 8)) return {};
  if (section && b[at] == '/') {
    // Up to seven decimal digits follow the slash, possibly without a terminator, so they are
    // copied into a string before being parsed. "/4" means offset 4 from the table's start, just
    // past its four-byte size.
    uint64_t offset = std::strtoull(std::string(reinterpret_cast<const char*>(&b[at + 1]), 7).c_str(), nullptr, 10);
    at = strings + offset;
  } else if (!section && le(b, at, 4) == 0) {
    at = strings + le(b, at + 4, 4);
  } else {
    // A name of exactly eight characters has no terminator in the file. The string built here
    // supplies one, and returning c_str() cuts shorter names at their first zero byte.
    std::string inline_name(reinterpret_cast<const char*>(&b[at]), 8);
    return inline_name.c_str();
  }
  if (at >= b.size()) return {};
  const char* p = reinterpret_cast<const char*>(&b[at]);
  // The length is limited to what is left of the file, in case the last name is not terminated.
  return std::string(p, strnlen(p, b.size() - at));
}

// ---------------------------------------------------------------------------------------------------------------
// The image

struct image_section {
  std::string name;
  // va is relative to the image base, while raw_pos is an offset in the file.
  uint64_t va = 0, virtual_size = 0, raw_pos = 0, raw_size = 0;
};

// The caller fills bytes, then parse_image fills the rest from them. Addresses in globals and
// import_slots are absolute, with the base already added.
struct image {
  std::vector<uint8_t> bytes;
  uint16_t machine = 0;
  bool pe32plus = false;
  uint64_t base = 0;
  std::vector<image_section> sections;
  std::map<std::string, uint64_t> globals;       // the image's own external symbols, by name
  std::map<std::string, uint64_t> import_slots;  // "__imp_" names of imported functions and data: their slots

  const image_section* holding(uint64_t address) const {
    for (const image_section& s : sections) {
      // The larger of the two sizes counts, so both a zero-filled tail and raw data longer than
      // the virtual size belong to the section.
      uint64_t size = std::max(s.virtual_size, s.raw_size);
      if (address >= base + s.va && address - base - s.va < size) return &s;
    }
    return nullptr;
  }
  // Section numbers count from 1, and 0 stands for no section. The pointer must come from this
  // image's own sections vector, since the number is its distance from the start.
  int number_of(const image_section* s) const { return s == nullptr ? 0 : static_cast<int>(s - sections.data()) + 1; }

  // The field at an address: from the section's raw data, zeros beyond it.
  std::optional<uint64_t> read(uint64_t address, unsigned size) const {
    // The first byte alone decides the section. Later bytes that run past its raw data read as
    // zeros, even where another section follows. size may be at most 8.
    const image_section* s = holding(address);
    if (s == nullptr) return std::nullopt;
    uint64_t offset = address - base - s->va;
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) {
      uint64_t at = offset + i;
      uint8_t byte = at < s->raw_size && inside(bytes, s->raw_pos + at, 1) ? bytes[s->raw_pos + at] : 0;
      v |= uint64_t{byte} << (8 * i);
    }
    return v;
  }
};

// Fills o from o.bytes and returns an empty string, or the reason it could not. On failure o may
// be partly filled.
std::string parse_image(image& o) {
  const std::vector<uint8_t>& b = o.bytes;
  // Offset 60 of the DOS header holds the file offset of the PE signature. The 24 bytes tested
  // next are that signature and the 20-byte file header.
  uint64_t pe = le(b, 60, 4);
  if (!inside(b, pe, 24) || le(b, pe, 4) != 0x4550) return "not a PE image";
  o.machine = static_cast<uint16_t>(le(b, pe + 4, 2));
  uint64_t section_count = le(b, pe + 6, 2);
  uint64_t symbols = le(b, pe + 12, 4), symbol_count = le(b, pe + 16, 4);
  uint64_t optional_size = le(b, pe + 20, 2);
  uint64_t optional = pe + 24;
  if (!inside(b, optional, optional_size) || optional_size < 96) return "no optional header";
  o.pe32plus = le(b, optional, 2) == 0x20b;
  o.base = o.pe32plus ? le(b, optional + 24, 8) : le(b, optional + 28, 4);
  // The data directories follow the fixed part of the optional header, which is 16 bytes longer in
  // PE32+.
  uint64_t directories = optional + (o.pe32plus ? 112 : 96);
  // The string table starts right after the symbol records, which are 18 bytes each.
  uint64_t strings = symbols + 18 * symbol_count;
  uint64_t headers = optional + optional_size;
  for (uint64_t i = 0; i < section_count; ++i) {
    uint64_t h = headers + 40 * i;
    if (!inside(b, h, 40)) return "section headers past the file";
    // The header stores each size before its position, the reverse of image_section's order, hence
    // the offsets 12, 8, 20, 16.
    o.sections.push_back({name_at(b, h, strings, true), le(b, h + 12, 4), le(b, h + 8, 4), le(b, h + 20, 4),
                          le(b, h + 16, 4)});
  }
  // External symbols of the image's own symbol table, when it has one.
  for (uint64_t i = 0; symbols != 0 && i < symbol_count; ++i) {
    uint64_t at = symbols + 18 * i;
    if (!inside(b, at, 18)) break;
    // The section number is signed: 0 is undefined and -1 absolute. Symbols with either are left
    // out, as they have no section address to add to.
    int16_t section = static_cast<int16_t>(le(b, at + 12, 2));
    uint8_t storage_class = b[at + 16];
    if ((storage_class == CLASS_EXTERNAL || storage_class == CLASS_WEAK_EXTERNAL) && section > 0 &&
        static_cast<size_t>(section) <= o.sections.size())
      o.globals.emplace(name_at(b, at, strings, false), o.base + o.sections[section - 1].va + le(b, at + 8, 4));
    // Skips the auxiliary records that follow the symbol, which would otherwise be read as
    // symbols.
    i += b[at + 17];
  }
  // The import directory: each library's lookup table names the slots of its address table.
  auto file_of = [&](uint64_t rva) -> std::optional<uint64_t> {
    // Turns an image-relative address into a file offset. Addresses in a section's zero-filled
    // tail have no file bytes and give nothing.
    for (const image_section& s : o.sections)
      if (rva >= s.va && rva - s.va < s.raw_size) return s.raw_pos + (rva - s.va);
    return std::nullopt;
  };
  // The import table is the second directory entry, and each entry takes eight bytes. A zero
  // address means no imports, and the loop below does not run.
  uint64_t imports = le(b, directories + 8, 4);
  unsigned slot = o.pe32plus ? 8 : 4;
  // i386 C symbols carry a leading underscore that the import table's names lack, so the import
  // "puts" is stored as "__imp__puts" there and as "__imp_puts" on x86-64.
  std::string prefix = o.machine == MACHINE_I386 ? "__imp__" : "__imp_";
  for (uint64_t d = imports; imports != 0; d += 20) {
    auto at = file_of(d);
    // A descriptor without a library name ends the directory.
    if (!at || !inside(b, *at, 20) || le(b, *at + 12, 4) == 0) break;
    uint64_t lookup = le(b, *at, 4), address = le(b, *at + 16, 4);
    // Without a lookup table the address table is read in its place, since in the file it holds
    // the same entries until the loader overwrites them.
    if (lookup == 0) lookup = address;
    for (uint64_t k = 0;; ++k) {
      auto entry = file_of(lookup + k * slot);
      if (!entry) break;
      uint64_t value = le(b, *entry, slot);
      if (value == 0) break;
      // The top bit, 31 or 63 by slot size, marks an import by ordinal, which has no name to
      // record. k still advances, so later names keep their slots: entry 3 with 8-byte slots is at
      // address + 24.
      bool by_ordinal = (value >> (8 * slot - 1)) != 0;
      if (by_ordinal) continue;
      auto hint = file_of(value & 0x7fffffff);
      if (!hint || !inside(b, *hint + 2, 1)) continue;
      // The name comes after a two-byte hint.
      const char* n = reinterpret_cast<const char*>(&b[*hint + 2]);
      o.import_slots.emplace(prefix + std::string(n, strnlen(n, b.size() - *hint - 2)), o.base + address + k * slot);
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------------------------
// COFF objects

struct object_section {
  std::string name;
  uint64_t size = 0, raw_pos = 0, reloc_pos = 0, reloc_count = 0;
};

struct object_symbol {
  std::string name;
  uint64_t value = 0;
  int32_t section = 0;
  uint8_t storage_class = 0;
  bool is_symbol = true;  // false for an aux entry's slot
  uint32_t weak_default = 0;  // a weak external's default: the symbol index its aux entry names
};

struct object {
  std::vector<uint8_t> bytes;
  uint16_t machine = 0;
  std::vector<object_section> sections;  // numbered from 1: sections[n - 1]
  // Auxiliary records keep their places here, so a relocation's symbol index can be used directly.
  std::vector<object_symbol> symbols;    // by raw index
};

// Like parse_image, returns an empty string on success and otherwise a reason, which load puts
// after "an input that is".
std::string parse_object(object& f) {
  const std::vector<uint8_t>& b = f.bytes;
  if (b.size() < 20) return "too short for a COFF object";
  if (le(b, 0, 2) == 0 && le(b, 2, 2) == 0xffff) return "an import member or a big object";
  f.machine = static_cast<uint16_t>(le(b, 0, 2));
  if (f.machine != MACHINE_AMD64 && f.machine != MACHINE_I386) return "not an x86 COFF object";
  uint64_t section_count = le(b, 2, 2), symbols = le(b, 8, 4), symbol_count = le(b, 12, 4);
  // Section headers follow the 20-byte file header and the optional header, whose size is at
  // offset 16.
  uint64_t headers = 20 + le(b, 16, 2);
  uint64_t strings = symbols + 18 * symbol_count;
  for (uint64_t i = 0; i < section_count; ++i) {
    uint64_t h = headers + 40 * i;
    if (!inside(b, h, 40)) return "section headers past the file";
    f.sections.push_back({name_at(b, h, strings, true), le(b, h + 16, 4), le(b, h + 20, 4), le(b, h + 24, 4),
                          le(b, h + 32, 2)});
  }
  for (uint64_t i = 0; i < symbol_count; ++i) {
    uint64_t at = symbols + 18 * i;
    if (!inside(b, at, 18)) return "symbols past the file";
    f.symbols.push_back({name_at(b, at, strings, false), le(b, at + 8, 4), static_cast<int16_t>(le(b, at + 12, 2)),
                         b[at + 16], true});
    // The first word of a weak external's auxiliary record is the index of its default symbol.
    if (b[at + 16] == CLASS_WEAK_EXTERNAL && b[at + 17] > 0 && inside(b, at + 18, 4))
      f.symbols.back().weak_default = static_cast<uint32_t>(le(b, at + 18, 4));
    // Adds an empty slot for each auxiliary record and moves i along with it. A symbol at index 4
    // with two such records fills slots 5 and 6, and the outer loop goes on at 7.
    for (uint64_t a = b[at + 17]; a > 0 && i + 1 < symbol_count; --a, ++i) f.symbols.push_back({{}, 0, 0, 0, false});
  }
  return {};
}

// Which placed record stands for each section: by number where the placement has it, else by name (and size, when
// one name has several sections), in input order.
std::vector<const placed_section*> match(const object& f, const std::vector<placed_section>& placed) {
  // Entry 0 stays null because sections count from 1. The entries point into placed, which must
  // outlive the result.
  std::vector<const placed_section*> by_number(f.sections.size() + 1, nullptr);
  std::vector<bool> taken(placed.size(), false);
  for (size_t k = 0; k < placed.size(); ++k)
    if (placed[k].index != 0 && placed[k].index <= f.sections.size()) {
      by_number[placed[k].index] = &placed[k];
      taken[k] = true;
    }
  for (size_t n = 1; n <= f.sections.size(); ++n) {
    if (by_number[n] != nullptr) continue;
    const object_section& s = f.sections[n - 1];
    size_t chosen = placed.size();
    for (size_t k = 0; k < placed.size(); ++k) {
      if (taken[k] || placed[k].index != 0 || placed[k].name != s.name) continue;
      bool same_size = placed[k].pieces.size() == 1 && placed[k].pieces[0].size == s.size;
      // The first free record of the same name is the fallback, and one of equal size replaces it
      // and ends the search. With .text records of 16 and 32 bytes, a 32-byte section first gets
      // the former, then the latter.
      if (chosen == placed.size() || same_size) chosen = k;
      if (same_size) break;
    }
    if (chosen == placed.size()) continue;
    // A record is used up once chosen, so sections sharing a name get different records.
    taken[chosen] = true;
    by_number[n] = &placed[chosen];
  }
  return by_number;
}

// Turns an offset in an input section into an image address through the piece that covers it: with
// a piece at offset 0x10 placed at 0x401000, offset 0x18 gives 0x401008. An offset equal to the
// piece's end is accepted too, so a symbol marking the end of a section still resolves.
std::optional<uint64_t> address_in(const placed_section* p, uint64_t offset) {
  if (p == nullptr || p->pieces.empty()) return std::nullopt;
  for (const piece& c : p->pieces)
    if (offset >= c.offset && offset - c.offset <= c.size) return c.address + (offset - c.offset);
  return std::nullopt;
}

struct input {
  std::string name;
  object f;
  std::vector<const placed_section*> place;  // by section number
};

// One relocation form: its field's size, and how the field follows from S (the target), A (the addend the input's
// field holds) and P (the place).
enum class form { absolute, image_relative, pc_relative, section_index, section_relative };
struct relocation_form {
  const char* name;
  unsigned size;
  form kind;
  unsigned pc_bias;  // the bytes from the place to the end of the instruction
};

// A type without a form gives nothing, and check counts it as unchecked, not as wrong.
std::optional<relocation_form> form_of(uint16_t machine, uint16_t type) {
  if (machine == MACHINE_AMD64) {
    switch (type) {
      case 1: return relocation_form{"ADDR64", 8, form::absolute, 0};
      case 2: return relocation_form{"ADDR32", 4, form::absolute, 0};
      case 3: return relocation_form{"ADDR32NB", 4, form::image_relative, 0};
      case 4: case 5: case 6: case 7: case 8: case 9:
        // Types 5 to 9 are for instructions with 1 to 5 more bytes after the field. Type 6 gives a
        // bias of 6: four bytes of field and two of immediate.
        return relocation_form{"REL32", 4, form::pc_relative, 4u + (type - 4u)};
      case 10: return relocation_form{"SECTION", 2, form::section_index, 0};
      case 11: return relocation_form{"SECREL", 4, form::section_relative, 0};
      default: return std::nullopt;
    }
  }
  switch (type) {
    case 6: return relocation_form{"DIR32", 4, form::absolute, 0};
    case 7: return relocation_form{"DIR32NB", 4, form::image_relative, 0};
    case 10: return relocation_form{"SECTION", 2, form::section_index, 0};
    case 11: return relocation_form{"SECREL", 4, form::section_relative, 0};
    case 20: return relocation_form{"REL32", 4, form::pc_relative, 4};
    default: return std::nullopt;
  }
}

// Checks a set of inputs against one image. Load them all before check_all, because a symbol in
// one input may be resolved by a definition from another. The image, the result and the placement
// are referred to, not copied, and must outlive the run.
class run {
 public:
  run(const image& o, result& r) : o_(o), r_(r) {}

  bool load(const std::string& name, const std::vector<placed_section>& placed) {
    auto bytes = files::input_bytes(name, archives_);
    if (!bytes) {
      // An import library names all its members after the DLL: such a member is not one file to read.
      unchecked("an input that cannot be read as one file", name);
      return true;
    }
    input in;
    in.name = name;
    in.f.bytes = std::move(*bytes);
    if (std::string why = parse_object(in.f); !why.empty()) {
      unchecked("an input that is " + why, name);
      return true;
    }
    // These pointers lead into the placement, not into in, so moving in to inputs_ below leaves
    // them valid.
    in.place = match(in.f, placed);
    // The definitions the inputs place, for an image without a symbol table of its own.
    for (const object_symbol& y : in.f.symbols) {
      // Weak externals are not definitions here; target_of follows their defaults instead.
      if (!y.is_symbol || y.storage_class != CLASS_EXTERNAL) continue;
      // An absolute symbol's value is its address. For any name the first definition is kept, and
      // one in a discarded section yields no address, so it does not displace a copy that was
      // placed.
      if (y.section == -1) definitions_.emplace(y.name, y.value);
      else if (y.section > 0 && static_cast<size_t>(y.section) < in.place.size())
        if (auto a = address_in(in.place[y.section], y.value)) definitions_.emplace(y.name, *a);
    }
    inputs_.push_back(std::move(in));
    return true;
  }

  void check_all() {
    for (const input& in : inputs_) check(in);
  }

 private:
  void unchecked(const std::string& why, const std::string& example) {
    ++r_.unchecked[why];
    // emplace keeps the first example for each reason, while the count goes on rising.
    r_.unchecked_example.emplace(why, example);
  }

  // The address a relocation's symbol stands for in the image.
  std::optional<uint64_t> target_of(const input& in, const object_symbol& y, std::string& why,
                                    unsigned depth = 0) const {
    bool external = y.storage_class == CLASS_EXTERNAL || y.storage_class == CLASS_WEAK_EXTERNAL;
    if (y.section == -1 && !external) return y.value;
    if (external) {
      // The image's own symbols come first, then import slots, then definitions gathered from the
      // inputs. A weak default is tried after all three, so a real definition wins over it.
      if (auto g = o_.globals.find(y.name); g != o_.globals.end()) return g->second;
      if (auto s = o_.import_slots.find(y.name); s != o_.import_slots.end()) return s->second;
      if (auto d = definitions_.find(y.name); d != definitions_.end()) return d->second;
      // A weak external nothing defines stands for its default (a weak definition's own symbol, as clang names
      // it); a chain of them is followed a few steps.
      if (y.storage_class == CLASS_WEAK_EXTERNAL && y.section == 0 && depth < 4 && y.weak_default != 0 &&
          y.weak_default < in.f.symbols.size() && in.f.symbols[y.weak_default].is_symbol)
        return target_of(in, in.f.symbols[y.weak_default], why, depth + 1);
      // check compares this text to decide whether to try a thunk, so the two strings must stay
      // identical.
      why = "a symbol the image does not name";
      return std::nullopt;
    }
    if (y.section <= 0 || static_cast<size_t>(y.section) >= in.place.size()) {
      why = "a symbol without a section";
      return std::nullopt;
    }
    auto a = address_in(in.place[y.section], y.value);
    if (!a) why = "a target in a discarded section";
    return a;
  }

  // A call to an imported function without its import name goes through a thunk: an indirect jump through the
  // function's slot.
  bool is_thunk_to(uint64_t thunk, const std::string& name) const {
    // On i386 one leading underscore is dropped because the prefix already has it: "_puts" becomes
    // "__imp__puts".
    auto slot = o_.import_slots.find((o_.machine == MACHINE_I386 ? "__imp__" : "__imp_") +
                                     (o_.machine == MACHINE_I386 && !name.empty() && name[0] == '_' ? name.substr(1) : name));
    if (slot == o_.import_slots.end()) return false;
    auto opcode = o_.read(thunk, 2), operand = o_.read(thunk + 2, 4);
    // 0x25ff is the byte pair FF 25, an indirect jump, read little-endian.
    if (!opcode || !operand || *opcode != 0x25ff) return false;
    // On x86-64 the operand counts from the end of the six-byte jump: a thunk at 0x140001000 with
    // operand 0x1ffa goes through 0x140003000. On i386 the operand is the slot's address itself.
    uint64_t through = o_.machine == MACHINE_AMD64 ? thunk + 6 + sign_extend(*operand, 4) : *operand;
    return through == slot->second;
  }

  void check(const input& in) {
    for (size_t n = 1; n <= in.f.sections.size(); ++n) {
      const object_section& s = in.f.sections[n - 1];
      if (s.reloc_count == 0) continue;
      const placed_section* p = in.place[n];
      for (uint64_t k = 0; k < s.reloc_count; ++k) {
        // A relocation record is ten bytes: offset, symbol index and a two-byte type.
        uint64_t at = s.reloc_pos + 10 * k;
        if (!inside(in.f.bytes, at, 10)) break;
        uint64_t offset = le(in.f.bytes, at, 4), symbol = le(in.f.bytes, at + 4, 4);
        uint16_t type = static_cast<uint16_t>(le(in.f.bytes, at + 8, 2));
        const std::string site = in.name + "(" + std::to_string(n) + ")+" + hex(offset);
        // Type 0 is a relocation that does nothing, so it enters no count.
        if ((in.f.machine == MACHINE_AMD64 && type == 0) || (in.f.machine == MACHINE_I386 && type == 0)) continue;
        if (p == nullptr || p->pieces.empty()) {
          unchecked("in a discarded section", site);
          continue;
        }
        auto place = address_in(p, offset);
        auto f = form_of(in.f.machine, type);
        // Counted after the discarded sections are set aside, so the total covers relocations in
        // placed sections, including those found uncheckable below.
        ++r_.relocations;
        if (!place || !f || symbol >= in.f.symbols.size() || !in.f.symbols[symbol].is_symbol) {
          unchecked(!f ? "a relocation type not checked" : "a place or symbol outside its table", site);
          continue;
        }
        const object_symbol& y = in.f.symbols[symbol];
        // COFF relocation records have no addend; it is the value the input's field holds before
        // linking.
        uint64_t addend = le(in.f.bytes, s.raw_pos + offset, f->size);
        auto field = o_.read(*place, f->size);
        std::string why;
        auto target = target_of(in, y, why);
        if (!field) {
          unchecked("a place outside the image's sections", site);
          continue;
        }
        // Eight bytes get their own case because shifting a 64-bit value by 64 is undefined.
        uint64_t mask = f->size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * f->size)) - 1;
        if (!target && f->kind == form::pc_relative && why == "a symbol the image does not name") {
          // Through a thunk, when the name is an import's.
          uint64_t thunk = *place + f->pc_bias + sign_extend(*field, 4) - sign_extend(addend, 4);
          r_.fields[site] = {*place, thunk, f->size, *field};
          tally(is_thunk_to(thunk, y.name), site, y.name, *field, 0);
          continue;
        }
        if (!target) {
          unchecked(why, site + " against `" + y.name + "'");
          continue;
        }
        uint64_t expected = 0;
        switch (f->kind) {
          case form::absolute: expected = *target + addend; break;
          case form::image_relative: expected = *target + addend - o_.base; break;
          // For a target at 0x140002000, a place at 0x140001003, bias 4 and addend 0, the field
          // must hold 0xff9.
          case form::pc_relative: expected = *target + sign_extend(addend, 4) - (*place + f->pc_bias); break;
          // The addend plays no part here. A target in no section gives an expected number of 0.
          case form::section_index: expected = static_cast<uint64_t>(o_.number_of(o_.holding(*target))); break;
          case form::section_relative: {
            const image_section* home = o_.holding(*target);
            if (home == nullptr) {
              unchecked("a section-relative target outside the image's sections", site);
              continue;
            }
            expected = *target + addend - (o_.base + home->va);
            break;
          }
        }
        r_.fields[site] = {*place, *target, f->size, *field};
        // Both sides are cut to the field's width, so a distance of -4 compares as 0xfffffffc in a
        // four-byte field.
        tally((*field & mask) == (expected & mask), site + " " + f->name, y.name, *field, expected & mask);
      }
    }
  }

  void tally(bool right, const std::string& site, const std::string& symbol, uint64_t field, uint64_t expected) {
    if (right) {
      ++r_.right;
      return;
    }
    ++r_.wrong;
    // Descriptions stop after twenty, while the wrong count goes on.
    if (r_.wrong_fields.size() < 20)
      r_.wrong_fields.push_back(site + " against `" + symbol + "': the field holds " + hex(field) + ", expected " +
                                hex(expected));
  }

  const image& o_;
  result& r_;
  std::map<std::string, std::vector<uint8_t>> archives_;
  std::vector<input> inputs_;
  std::map<std::string, uint64_t> definitions_;
};

}  // namespace

// Gives the bytes at an absolute address, with zeros where a section has no raw data. One byte
// outside the sections fails the whole range. The image is copied and parsed again on each call.
std::optional<std::vector<uint8_t>> image_range(const std::vector<uint8_t>& bytes, uint64_t address, uint64_t size) {
  image o;
  o.bytes = bytes;
  if (!parse_image(o).empty()) return std::nullopt;
  std::vector<uint8_t> out;
  for (uint64_t i = 0; i < size; ++i) {
    auto byte = o.read(address + i, 1);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<uint8_t>(*byte));
  }
  return out;
}

bool is_pe_image(const std::vector<uint8_t>& bytes) {
  // 64 bytes is the DOS header's size, which makes the word at offset 60 readable.
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  uint64_t pe = le(bytes, 60, 4);
  return inside(bytes, pe, 4) && le(bytes, pe, 4) == 0x4550;
}

result check(const std::string&, const std::vector<uint8_t>& bytes, const placement& where) {
  result r;
  image o;
  o.bytes = bytes;
  // An image that cannot be parsed sets error and leaves the counts untouched, whereas an input
  // that cannot be used is counted as unchecked.
  if (std::string why = parse_image(o); !why.empty()) {
    r.error = why;
    return r;
  }
  run checking(o, r);
  for (const auto& [name, placed] : where.inputs) checking.load(name, placed);
  checking.check_all();
  return r;
}

}  // namespace relocheck::coff
