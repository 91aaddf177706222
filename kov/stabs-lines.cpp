// The stabs line-number finder: an address index over .stab built once per file, then the line entry covering an address.
#include "kov/kov.h"

#include "support/paths.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned STAB_SIZE = 12;
// An entry takes 12 bytes: a 4-byte string offset at 0, the type byte at 4, a 2-byte description
// at 6 and a 4-byte value at 8.
constexpr unsigned STRING_AT = 0, TYPE_AT = 4, DESC_AT = 6, VALUE_AT = 8;
constexpr uint8_t N_UNDF = 0x00, N_SO = 0x64, N_SOL = 0x84, N_FUN = 0x24, N_SLINE = 0x44, N_DSLINE = 0x46,
                  N_BSLINE = 0x48;

struct stab_index_entry {
  uint64_t address;
  uint64_t stab;         // offset of the stab entry where the unit or function starts
  uint64_t string_base;  // offset of the unit's strings
  const char* directory;
  const char* file;
  // Not const, because the lookup cuts the name at its first colon in place.
  char* function;
  // Position in emission order. It breaks ties between equal addresses, since std::sort does not
  // keep equal elements in order.
  uint64_t order;
};

}  // namespace

struct kov_stab_find_info {
  bool no_stabs;
  const uint8_t* stabs;
  uint64_t stab_size;
  char* strings;
  uint64_t string_size;
  // Sorted by address and closed by an end marker, so an entry that covers an address has a
  // successor to bound its range.
  stab_index_entry* index;
  // Includes the end marker, so a count below 2 means there is nothing to look up.
  uint64_t count;
  stab_index_entry* cached_entry;
  uint64_t cached_address;
  uint64_t cached_stab;
  const char* cached_file;
  // The last directory and file name put together, kept so that repeated lookups in one file do
  // not allocate again.
  char* joined;
};

namespace {

bool is_absolute(const char* name) { return name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':'); }

// A name of the string area, or null when the offset leads outside it.
const char* string_at(const kov_stab_find_info* info, uint64_t base, uint64_t offset) {
  // The base is tested first so that the subtraction cannot wrap. With 100 bytes of strings and
  // base 90, offset 9 is accepted and 10 is refused.
  if (base > info->string_size || offset >= info->string_size - base) return nullptr;
  return info->strings + base + offset;
}

uint64_t stab_u32(kov_file* file, const kov_stab_find_info* info, uint64_t at, unsigned field) {
  return file->target->load_data_u32(info->stabs + at + field);
}

uint8_t stab_type(const kov_stab_find_info* info, uint64_t at) { return info->stabs[at + TYPE_AT]; }

uint64_t section_bytes(const kov_section* s) { return s->raw_size != 0 ? s->raw_size : s->size; }

// Reads a section whole into a pool block; sizes the file cannot hold are refused before allocating.
uint8_t* read_onto_pool(kov_file* file, kov_section* section, uint64_t size) {
  uint64_t file_size = kov_io_file_size(file);
  // A file size of 0 sets no limit, and a section held in memory is not bounded by the file.
  if (file_size != 0 && size > file_size && (section->flags & KOV_SEC_IN_MEMORY) == 0) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(kov_pool_alloc(file, size));
  if (block == nullptr || !kov_read_section_contents(file, section, block, 0, size)) return nullptr;
  return block;
}

// Object files carry relocations of the stab values; only plain 32-bit absolute fields are understood.
bool relocate_stabs(kov_file* file, kov_section* stab_section, kov_stab_find_info* info, uint8_t* stabs,
                    kov_symbol** symbols) {
  int64_t bound = kov_section_reloc_bound(file, stab_section);
  if (bound < 0) return false;
  if (bound == 0) return true;
  // The bound is in bytes, so it is divided by the pointer size. The extra slot leaves room beyond
  // the quotient.
  std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(kov_reloc_entry*) + 1);
  int64_t count = kov_read_section_relocs(file, stab_section, relocs.data(), symbols);
  if (count < 0) return false;
  for (int64_t i = 0; i < count; ++i) {
    kov_reloc_entry* r = relocs[static_cast<size_t>(i)];
    const kov_howto* h = r->howto;
    // Without a howto there is nothing to apply, and an empty destination mask selects no bits to
    // change.
    if (h == nullptr || h->destination_mask == 0) continue;
    // The address is compared before it is subtracted, so the room check cannot wrap. In a 24-byte
    // section a field at 20 fits and one at 21 is refused.
    if (h->size_code != 2 || h->bit_size != 32 || h->right_shift != 0 || h->bit_position != 0 || h->pc_relative ||
        h->destination_mask != 0xffffffff || r->address > info->stab_size || info->stab_size - r->address < 4 ||
        r->symbol == nullptr || *r->symbol == nullptr) {
      kov_report_error("unsupported .stab relocation");
      kov_set_error(KOV_ERR_INVALID_OPERATION);
      return false;
    }
    const kov_symbol* sym = *r->symbol;
    uint8_t* field = stabs + r->address;
    // The addend may sit in the field itself, in the relocation, or in both; the source mask picks
    // the part of the field that counts.
    uint64_t value = (file->target->load_data_u32(field) & h->source_mask) + sym->value +
                     (sym->section != nullptr ? sym->section->vma : 0) + r->addend;
    file->target->store_data_32(value, field);
  }
  return true;
}

// Must follow the same rules as build_index, which sizes its array from this count: one entry for
// each named function, and one for a unit that has none.
uint64_t count_index_entries(kov_file* file, const kov_stab_find_info* info) {
  uint64_t n = 0;
  // Starts true so that the first N_SO does not count a unit before it.
  bool saw_function = true;
  for (uint64_t at = 0; at < info->stab_size; at += STAB_SIZE) {
    uint8_t type = stab_type(info, at);
    if (type == N_SO) {
      if (!saw_function) ++n;
      if (stab_u32(file, info, at, STRING_AT) == 0) {
        saw_function = true;
      } else {
        saw_function = false;
        // Two N_SO in a row name the directory and then the file of one unit, so the second is
        // stepped over.
        if (at + STAB_SIZE < info->stab_size && stab_type(info, at + STAB_SIZE) == N_SO) at += STAB_SIZE;
      }
    } else if (type == N_FUN && stab_u32(file, info, at, STRING_AT) != 0) {
      saw_function = true;
      ++n;
    }
  }
  if (!saw_function) ++n;
  return n;
}

bool build_index(kov_file* file, kov_stab_find_info* info) {
  uint64_t counted = count_index_entries(file, info);
  if (counted == 0) return true;
  // Room for the end marker and one spare. Three counted entries give capacity 5 and a final count
  // of 4.
  uint64_t capacity = counted + 2;
  info->index = static_cast<stab_index_entry*>(kov_pool_zalloc(file, capacity * sizeof(stab_index_entry)));
  if (info->index == nullptr) return false;
  uint64_t i = 0, base = 0, unit_size = 0;
  const char* file_name = nullptr;
  const char* directory = nullptr;
  bool pending = false;
  uint64_t pending_stab = 0, pending_base = 0;
  // Reads directory and file_name by reference, so an entry gets whatever they hold at the moment
  // of the call.
  auto emit = [&](uint64_t address, uint64_t stab, uint64_t str_base, char* function) {
    if (i < capacity) info->index[i] = {address, stab, str_base, directory, file_name, function, i};
    ++i;
  };
  for (uint64_t at = 0; i < counted + 1 && at < info->stab_size; at += STAB_SIZE) {
    switch (stab_type(info, at)) {
      case N_UNDF:
        // Stays with the current base when the next unit's strings would begin beyond the string
        // area.
        if (info->string_size - base < unit_size) break;
        // A header's value is the size of its own unit's strings, so it moves the base only at the
        // next header. Sizes 100 and 40 give bases 0 and 100, and a third header would get 140.
        base += unit_size;
        unit_size = stab_u32(file, info, at, VALUE_AT);
        break;
      case N_SO: {
        // The previous unit had no named function and gets an entry of its own. This must happen
        // before directory and file_name are overwritten below.
        if (pending) emit(stab_u32(file, info, pending_stab, VALUE_AT), pending_stab, pending_base, nullptr);
        directory = nullptr;
        uint64_t offset = stab_u32(file, info, at, STRING_AT);
        if (offset == 0) {
          file_name = nullptr;
          pending = false;
          break;
        }
        pending = true;
        pending_stab = at;
        pending_base = base;
        file_name = string_at(info, base, offset);
        if (at + STAB_SIZE < info->stab_size && stab_type(info, at + STAB_SIZE) == N_SO) {
          at += STAB_SIZE;
          directory = file_name;
          file_name = string_at(info, base, stab_u32(file, info, at, STRING_AT));
        }
        break;
      }
      case N_SOL:
        file_name = string_at(info, base, stab_u32(file, info, at, STRING_AT));
        break;
      case N_FUN: {
        uint64_t offset = stab_u32(file, info, at, STRING_AT);
        // An N_FUN without a name opens no function, so it adds nothing to the index.
        if (offset == 0) break;
        pending = false;
        emit(stab_u32(file, info, at, VALUE_AT), at, base, const_cast<char*>(string_at(info, base, offset)));
        break;
      }
      default:
        break;
    }
  }
  if (pending) emit(stab_u32(file, info, pending_stab, VALUE_AT), pending_stab, pending_base, nullptr);
  directory = nullptr;
  file_name = nullptr;
  // The end marker has the highest address and the greatest order, so it sorts last. Its stab
  // offset is the section's end, which lets the last real entry be scanned to there.
  emit(~uint64_t{0}, info->stab_size, base, nullptr);
  info->count = i < capacity ? i : capacity;
  std::sort(info->index, info->index + info->count, [](const stab_index_entry& a, const stab_index_entry& b) {
    return a.address != b.address ? a.address < b.address : a.order < b.order;
  });
  return true;
}

bool set_up(kov_file* file, kov_symbol** symbols, kov_stab_find_info* info) {
  kov_section* stab = kov_find_section_by_name(file, ".stab");
  kov_section* str = kov_find_section_by_name(file, ".stabstr");
  if (stab == nullptr || str == nullptr) {
    stab = kov_find_section_by_name(file, "$WEX_SYMBOLS$");
    str = kov_find_section_by_name(file, "$WEX_STRINGS$");
  }
  // A partial entry at the end is cut off: 30 bytes become 24.
  uint64_t stab_size = stab != nullptr ? section_bytes(stab) / STAB_SIZE * STAB_SIZE : 0;
  uint64_t string_size = str != nullptr ? section_bytes(str) : 0;
  if (stab == nullptr || str == nullptr || stab_size == 0 || string_size == 0) {
    info->no_stabs = true;
    return true;
  }
  uint8_t* stabs = read_onto_pool(file, stab, stab_size);
  auto* strings = reinterpret_cast<char*>(stabs != nullptr ? read_onto_pool(file, str, string_size) : nullptr);
  if (strings == nullptr) return false;
  // Forces an end on the last string, so that strlen and strchr on any name stop inside the block.
  strings[string_size - 1] = '\0';
  info->stabs = stabs;
  info->stab_size = stab_size;
  info->strings = strings;
  info->string_size = string_size;
  // Has to come before build_index, which copies addresses out of the entries.
  if (file->format == KOV_FORMAT_OBJECT && (file->flags & KOV_FILE_HAS_RELOC) != 0 &&
      !relocate_stabs(file, stab, info, stabs, symbols))
    return false;
  return build_index(file, info);
}

}  // namespace

// Returns false only when set-up or an allocation fails. An address without line data returns true
// with *found false and the file's own name. The symbols are used only by the call that creates
// *state.
bool kov_stabs_find_source_line(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset, bool* found,
                                const char** file_name, const char** function_name, unsigned* line,
                                kov_stab_find_info** state) {
  *found = false;
  *file_name = file->name;
  *function_name = nullptr;
  *line = 0;
  kov_stab_find_info* info = *state;
  if (info == nullptr) {
    info = static_cast<kov_stab_find_info*>(kov_pool_zalloc(file, sizeof(kov_stab_find_info)));
    if (info == nullptr) return false;
    *state = info;
    if (!set_up(file, symbols, info)) {
      // Later calls then report nothing found instead of repeating the failed set-up.
      info->no_stabs = true;
      return false;
    }
  }
  if (info->no_stabs || info->index == nullptr || info->count < 2) return true;

  offset += section->vma;
  stab_index_entry* entry = nullptr;
  uint64_t at;
  const char* name;
  // Resumes at the line entry matched last time. With lines at 0x100, 0x108 and 0x110, a lookup of
  // 0x10a caches 0x108; 0x10c continues from there, while 0x104 needs a new search.
  if (info->cached_entry != nullptr && offset >= info->cached_address && offset < (info->cached_entry + 1)->address) {
    entry = info->cached_entry;
    at = info->cached_stab;
    name = info->cached_file;
  } else {
    // high starts at the end marker and mid stays below high, so mid + 1 is a valid index. Among
    // entries with equal addresses only the last can match, as the others cover empty ranges.
    uint64_t low = 0, high = info->count - 1;
    while (low != high) {
      uint64_t mid = (low + high) / 2;
      if (offset >= info->index[mid].address && offset < info->index[mid + 1].address) {
        entry = &info->index[mid];
        break;
      }
      if (info->index[mid].address > offset) high = mid;
      else low = mid + 1;
    }
    if (entry == nullptr) return true;
    at = entry->stab + STAB_SIZE;
    name = entry->file;
  }

  bool saw_line = false, saw_function = false;
  uint64_t end = (entry + 1)->stab;
  for (; at < end && at + STAB_SIZE <= info->stab_size; at += STAB_SIZE) {
    bool done = false;
    switch (stab_type(info, at)) {
      case N_SOL:
        // The name changes only if the new file starts at or before the address. The line is reset
        // because it was counted in the previous file.
        if (stab_u32(file, info, at, VALUE_AT) <= offset) {
          name = string_at(info, entry->string_base, stab_u32(file, info, at, STRING_AT));
          *line = 0;
        }
        break;
      case N_SLINE:
      case N_DSLINE:
      case N_BSLINE: {
        // Line values are relative to the function's start when the entry has a function, and
        // absolute otherwise.
        uint64_t value = (entry->function != nullptr ? entry->address : 0) + stab_u32(file, info, at, VALUE_AT);
        // The first line is taken even if it lies past the address, so that some line is reported.
        // Later ones must not exceed it: in a function at 0x1000 with lines at 0, 8 and 0x14,
        // address 0x100a gets the line at 8.
        if (!saw_line || value <= offset) {
          *line = static_cast<unsigned>(file->target->load_data_u16(info->stabs + at + DESC_AT));
          info->cached_stab = at;
          info->cached_address = value;
          info->cached_file = name;
          info->cached_entry = entry;
        }
        if (value > offset) done = true;
        saw_line = true;
        break;
      }
      case N_FUN:
      case N_SO:
        // One such entry is let through before any line is seen, because a unit's entry points at
        // the first N_SO of a pair and the scan then meets the second.
        if (saw_function || saw_line) done = true;
        saw_function = true;
        break;
      default:
        break;
    }
    if (done) break;
  }

  *found = true;
  if (name == nullptr || is_absolute(name) || entry->directory == nullptr) {
    *file_name = name;
  } else {
    size_t dir_length = std::strlen(entry->directory);
    // No separator is inserted, so "/src/" and "a.c" give "/src/a.c". A changed name gets a new
    // block, and the old one is not overwritten.
    if (info->joined == nullptr || file_name_compare_prefix(info->joined, entry->directory, dir_length) != 0 ||
        file_name_compare(info->joined + dir_length, name) != 0) {
      size_t length = std::strlen(name) + 1;
      info->joined = static_cast<char*>(kov_pool_alloc(file, dir_length + length));
      if (info->joined == nullptr) return false;
      std::memcpy(info->joined, entry->directory, dir_length);
      std::memcpy(info->joined + dir_length, name, length);
    }
    *file_name = info->joined;
  }
  if (entry->function != nullptr) {
    // Cuts the type description off, turning "main:F1" into "main". The change stays in the string
    // block, so a repeated lookup sees the short name.
    if (char* colon = std::strchr(entry->function, ':'); colon != nullptr) *colon = '\0';
    *function_name = entry->function;
  }
  return true;
}
