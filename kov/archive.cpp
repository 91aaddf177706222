// Reading archives: the probe, the three symbol-map forms, the extended-name table, member headers, the member cache and thin archives.
#include "kov/kov.h"
#include "kov/kov-internal.h"
#include "kov/kov-link.h"

#include "support/hashtab.h"
#include "support/paths.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// Both magic strings are exactly MAGIC_SIZE characters long, so the probe compares them with
// memcmp and leaves their terminating NUL out.
constexpr char ARCHIVE_MAGIC[] = "!<arch>\n";
constexpr char THIN_MAGIC[] = "!<thin>\n";
constexpr unsigned MAGIC_SIZE = 8;
constexpr unsigned NAME_FIELD = 16;

using namespace kov_ar_field;

// Sizes read from an archive whose own size the host cannot tell are bounded all the same.
constexpr uint64_t UNSIZED_LIMIT = uint64_t{1} << 28;

// Member data is padded to an even position, so 67 becomes 68 and 68 stays. The addition wraps to
// 0 for UINT64_MAX, which is why kov_archive_generic_next_member refuses that value before it
// rounds.
uint64_t round_even(uint64_t v) { return v + (v & 1); }

// A number written in a header field: optional leading blanks, digits, then blanks to the field's end. Nothing
// outside the field is looked at, a sign is not a digit, and a value that does not fit fails.
bool parse_field(const char* field, unsigned width, unsigned base, uint64_t* out) {
  unsigned i = 0;
  while (i < width && field[i] == ' ') ++i;
  // A field that is all blanks fails here, so an empty field is an error and not a zero. In base 8
  // the accepted digits end at '7'.
  if (i == width || field[i] < '0' || field[i] >= static_cast<char>('0' + base)) return false;
  uint64_t value = 0;
  for (; i < width && field[i] >= '0' && field[i] < static_cast<char>('0' + base); ++i) {
    unsigned digit = static_cast<unsigned>(field[i] - '0');
    // Tests before multiplying whether the next digit still fits. In base 10 the value
    // 1844674407370955161 may take a final 5, which gives UINT64_MAX, but a final 6 is refused.
    if (value > (UINT64_MAX - digit) / base) return false;
    value = value * base + digit;
  }
  // NUL bytes pass as padding here just like blanks. Anything else, as in "12x", rejects the whole
  // field and leaves *out untouched.
  for (; i < width; ++i)
    if (field[i] != ' ' && field[i] != '\0') return false;
  *out = value;
  return true;
}

// Digits at the start of a part of the name field; the cursor stops behind them.
bool parse_digits(const char*& p, const char* end, uint64_t* out) {
  // Unlike parse_field, this skips no blanks and accepts whatever follows the digits. For "12:340"
  // it yields 12 and leaves p on the ':', which the caller then inspects.
  if (p == end || *p < '0' || *p > '9') return false;
  uint64_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

// Keeps a system error that is already recorded, because it tells the user more than the general
// code a caller would put in its place.
void set_error_unless_system(kov_error_code code) {
  if (kov_last_error() != KOV_ERR_SYSTEM_CALL) kov_set_error(code);
}

// True when `size` more bytes can really be there behind the current position.
bool bytes_available(kov_file* file, uint64_t size) {
  uint64_t file_size = kov_io_file_size(file);
  // A file size of 0 stands for "unknown" here, so only the fixed limit of 268435456 bytes
  // applies.
  if (file_size == 0) return size <= UNSIZED_LIMIT;
  int64_t at = kov_io_tell(file);
  uint64_t position = at < 0 ? 0 : static_cast<uint64_t>(at);
  // The position is compared first so that the subtraction cannot wrap. In a file of 100 bytes at
  // position 68, a request for 32 bytes passes and one for 33 fails.
  return position <= file_size && size <= file_size - position;
}

unsigned name_max(const kov_file* archive) { return archive->target->ar_name_max; }

// The table calls this with either a bare position or a cache_entry. Both can be read as a
// uint64_t because the position is the entry's first field.
uint32_t cache_hash(const void* element) {
  uint64_t position = *static_cast<const uint64_t*>(element);
  return static_cast<uint32_t>(position);
}

int cache_equal(const void* a, const void* b) {
  return *static_cast<const uint64_t*>(a) == *static_cast<const uint64_t*>(b);
}

// The position must stay the first field, since cache_hash and cache_equal read an entry through a
// pointer to uint64_t.
struct cache_entry {
  uint64_t position;
  kov_file* member;
};

kov_ar_member_info* member_info_of(kov_file* member) { return static_cast<kov_ar_member_info*>(member->member_data); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Member headers

kov_ar_member_info* kov_archive_parse_member_header(kov_file* archive, const char* alternative_terminator) {
  // The result is one heap block that the caller frees with std::free or hands to a member as its
  // member_data. On success the archive is positioned behind the header and behind a BSD name, if
  // there is one.
  char header[KOV_AR_HEADER_SIZE];
  // A short read is how the end of the archive shows itself, so it is reported as "no more
  // members" and not as damage.
  if (kov_io_read(header, KOV_AR_HEADER_SIZE, archive) != KOV_AR_HEADER_SIZE) {
    set_error_unless_system(KOV_ERR_NO_MORE_MEMBERS);
    return nullptr;
  }
  bool terminated = header[TERMINATOR_AT] == '`' && header[TERMINATOR_AT + 1] == '\n';
  // A target may accept a second two-byte terminator beside the usual one; nullptr means that only
  // the usual one counts.
  if (!terminated && alternative_terminator != nullptr)
    terminated = std::memcmp(header + TERMINATOR_AT, alternative_terminator, 2) == 0;
  uint64_t parsed_size;
  if (!terminated || !parse_field(header + LENGTH_AT, LENGTH_WIDTH, 10, &parsed_size)) {
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return nullptr;
  }

  kov_ar_data* data = kov_archive_data(archive);
  const char* table_name = nullptr;
  uint64_t nested_origin = 0, extra_size = 0;
  std::vector<char> name_text;
  const char* field_end = header + NAME_FIELD;
  // Some headers write a table offset behind a blank instead of a '/'. A '/' within the permitted
  // name length means an ordinary name that happens to begin with a blank.
  bool blank_long_name =
      header[0] == ' ' && std::memchr(header, '/', name_max(archive) < NAME_FIELD ? name_max(archive) : NAME_FIELD) ==
                              nullptr;
  if ((header[0] == '/' || blank_long_name) && data != nullptr && data->long_names != nullptr) {
    // A name in the extended-name table.
    const char* p = header + 1;
    uint64_t offset;
    // "/15" names the text at offset 15 of the extended-name table. An offset equal to the table
    // size is refused too, as no name can start there.
    if (!parse_digits(p, field_end, &offset) || offset >= data->long_names_size) {
      kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
      return nullptr;
    }
    // In a thin archive "/15:340" means the member whose header is at position 340 of the nested
    // archive named at offset 15. Without the second number nested_origin stays 0, which marks a
    // plain file.
    if (archive->thin_archive && p < field_end && *p == ':') {
      ++p;
      if (!parse_digits(p, field_end, &nested_origin)) {
        kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
        return nullptr;
      }
    }
    // The name is not copied. It points into the table in the archive's pool, so the info must not
    // be used after that table is gone.
    table_name = data->long_names + offset;
  } else if (header[0] == '#' && header[1] == '1' && header[2] == '/' && header[3] >= '0' && header[3] <= '9') {
    // A BSD 4.4 name at the start of the member's data.
    const char* p = header + 3;
    uint64_t length;
    // The length is checked against both the member size and the file before it sizes a buffer, so
    // a header cannot ask for more than the file holds or UNSIZED_LIMIT allows.
    if (!parse_digits(p, field_end, &length) || length > parsed_size || !bytes_available(archive, length)) {
      kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
      return nullptr;
    }
    name_text.resize(length + 1);
    if (kov_io_read(name_text.data(), length, archive) != static_cast<int64_t>(length)) {
      set_error_unless_system(KOV_ERR_NO_MORE_MEMBERS);
      return nullptr;
    }
    name_text[length] = '\0';
    // The stored name may be padded with NULs, so the buffer is cut to the text and one
    // terminator.
    name_text.resize(std::strlen(name_text.data()) + 1);
    // The size field counts the name as well. With "#1/20" and a size of 120, the member keeps 100
    // bytes of data and 20 go to extra_size.
    parsed_size -= length;
    extra_size = length;
  } else {
    unsigned limit = name_max(archive) < NAME_FIELD ? name_max(archive) : NAME_FIELD;
    // The order of the searches decides what ends a name: a NUL first, then '/', then a blank.
    // Since '/' comes before the blank, "a b.o/" keeps its inner blank and becomes "a b.o".
    const char* end = static_cast<const char*>(std::memchr(header, '\0', NAME_FIELD));
    if (end == nullptr) end = static_cast<const char*>(std::memchr(header, '/', NAME_FIELD));
    if (end == nullptr) end = static_cast<const char*>(std::memchr(header, ' ', NAME_FIELD));
    if (end == nullptr) end = header + limit;
    name_text.assign(static_cast<const char*>(header), end);
    name_text.push_back('\0');
  }

  // The info, the raw header and the name share one block, in that order, so a single std::free
  // releases them all. A name from the extended table leaves just the one-byte terminator
  // unneeded, or nothing, at the end.
  size_t block = sizeof(kov_ar_member_info) + KOV_AR_HEADER_SIZE + name_text.size();
  auto* info = static_cast<kov_ar_member_info*>(kov_heap_zalloc(block));
  if (info == nullptr) return nullptr;
  char* header_copy = reinterpret_cast<char*>(info + 1);
  std::memcpy(header_copy, header, KOV_AR_HEADER_SIZE);
  info->header = header_copy;
  info->parsed_size = parsed_size;
  info->extra_size = extra_size;
  info->nested_origin = nested_origin;
  if (table_name != nullptr) {
    info->name = table_name;
  } else {
    char* text = header_copy + KOV_AR_HEADER_SIZE;
    std::memcpy(text, name_text.data(), name_text.size());
    info->name = text;
  }
  return info;
}

void* kov_archive_read_member_header(kov_file* archive) { return kov_archive_parse_member_header(archive, nullptr); }

// Fills st from the header fields kept in the member's info. The return value is -1 when there is
// no info or header, or when any field does not parse; st is then left as it was, because all
// fields are parsed before it is cleared.
int kov_archive_member_stat(kov_file* file, struct stat* st) {
  const kov_ar_member_info* info = static_cast<const kov_ar_member_info*>(file->member_data);
  if (info == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  if (info->header == nullptr) return -1;
  uint64_t date, uid, gid, mode;
  // The mode is written in octal and the other fields in decimal, so "100644" becomes a regular
  // file with permissions rw-r--r--.
  if (!parse_field(info->header + MTIME_AT, MTIME_WIDTH, 10, &date) ||
      !parse_field(info->header + OWNER_AT, OWNER_WIDTH, 10, &uid) ||
      !parse_field(info->header + GROUP_AT, GROUP_WIDTH, 10, &gid) ||
      !parse_field(info->header + PERM_AT, PERM_WIDTH, 8, &mode))
    return -1;
  std::memset(st, 0, sizeof *st);
  st->st_mtime = static_cast<time_t>(date);
  st->st_uid = static_cast<uid_t>(uid);
  st->st_gid = static_cast<gid_t>(gid);
  st->st_mode = static_cast<mode_t>(mode);
  // This is the size without a BSD name, and so may be smaller than the number in the header's own
  // field.
  st->st_size = static_cast<off_t>(info->parsed_size);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol maps

namespace {

// Reads the header of a map member; the map's own data follows at the current position.
bool map_header_size(kov_file* archive, uint64_t* size) {
  // The header goes through the target's hook, so a target with its own header variant also
  // controls how map members are read.
  auto* info = static_cast<kov_ar_member_info*>(archive->target->read_member_header(archive));
  if (info == nullptr) return false;
  *size = info->parsed_size;
  std::free(info);
  return true;
}

void clear_map(kov_ar_data* data) {
  data->map = nullptr;
  data->map_count = 0;
}

// Entries {name, position} from n positions of `width` big-endian bytes and the names behind them.
void fill_map_entries(kov_ar_map_entry* entries, uint64_t n, const uint8_t* positions, unsigned width, char* names,
                      uint64_t names_size) {
  char* cursor = names;
  char* end = names + names_size;  // the terminating NUL
  for (uint64_t i = 0; i < n; ++i) {
    // The bit count follows from the width: 32 for the System V map and 64 for the 64-bit map.
    entries[i].position = kov_get_bits(positions + i * width, width * 8, true);
    entries[i].name = cursor;
    // When the map holds fewer names than positions, the remaining entries share the final NUL and
    // get an empty name. The names "a\0b" for three entries give "a", "b" and "". Stepping over
    // the final NUL puts the cursor one past it, and the next line brings it back.
    if (cursor < end) cursor += std::strlen(cursor) + 1;
    if (cursor > end) cursor = end;
  }
}

// Must run while the archive is still positioned right behind the map's data, because that
// position, rounded up to even, becomes the place of the first member.
bool finish_map(kov_file* archive, kov_ar_data* data, uint64_t count) {
  data->map_count = static_cast<uint32_t>(count);
  int64_t at = kov_io_tell(archive);
  data->first_member_position = round_even(static_cast<uint64_t>(at < 0 ? 0 : at));
  archive->has_armap = 1;
  return true;
}

// The data is a big-endian count n, n positions of four bytes, then n names ended by NULs. A size
// of 30 with n = 2 leaves 30 - 4 - 8 = 18 bytes of names.
bool read_sysv_map(kov_file* archive) {
  kov_ar_data* data = kov_archive_data(archive);
  uint64_t size;
  if (!map_header_size(archive, &size)) return false;
  uint8_t word[4];
  if (kov_io_read(word, 4, archive) != 4) return false;
  uint64_t n = kov_load_be32(word);
  uint64_t file_size = kov_io_file_size(archive);
  // Dividing the size instead of multiplying n keeps the check exact, and it guarantees that the
  // subtraction for names_size cannot go below zero.
  if ((file_size != 0 && size > file_size) || size < 4 || (size - 4) / 4 < n || !bytes_available(archive, size - 4)) {
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  uint64_t names_size = size - 4 - 4 * n;
  std::vector<uint8_t> positions(4 * n);
  if (n != 0 && kov_io_read(positions.data(), 4 * n, archive) != static_cast<int64_t>(4 * n)) return false;
  uint64_t entries_bytes = n * sizeof(kov_ar_map_entry);
  // Entries and names share one pool block, with the entries first so that they are aligned. The
  // extra byte holds a NUL that ends the last name even when the file's does not.
  auto* block = static_cast<uint8_t*>(kov_pool_alloc(archive, entries_bytes + names_size + 1));
  if (block == nullptr) return false;
  auto* entries = reinterpret_cast<kov_ar_map_entry*>(block);
  char* names = reinterpret_cast<char*>(block + entries_bytes);
  if (names_size != 0 && kov_io_read(names, names_size, archive) != static_cast<int64_t>(names_size)) {
    kov_pool_release_to(archive, block);
    return false;
  }
  names[names_size] = '\0';
  fill_map_entries(entries, n, positions.data(), 4, names, names_size);
  data->map = entries;
  finish_map(archive, data, n);
  // The map may end at an odd position, so the archive has to be moved to the rounded one before
  // the next header is read. If that fails, the map just set up is withdrawn before its block is
  // released.
  if (kov_io_seek(archive, static_cast<int64_t>(data->first_member_position), SEEK_SET) != 0) {
    clear_map(data);
    archive->has_armap = 0;
    kov_pool_release_to(archive, block);
    return false;
  }
  // A second map member ("/ ") that some tools write behind the first is skipped.
  if (auto* next = static_cast<kov_ar_member_info*>(archive->target->read_member_header(archive)); next != nullptr) {
    if (next->header[0] == '/' && next->header[1] == ' ') {
      uint64_t skip = KOV_AR_HEADER_SIZE + next->parsed_size;
      // The comparison catches a sum that wrapped; the first member's position then stays where it
      // was.
      if (skip >= next->parsed_size) data->first_member_position = round_even(data->first_member_position + skip);
    }
    // The header belongs to the same block as next, so this has to come after the last look at it.
    std::free(next);
  }
  return true;
}

// This has the same layout as the System V map, but with an eight-byte count and eight-byte
// positions. The count is therefore bounded before it takes part in any multiplication.
bool read_map64(kov_file* archive) {
  kov_ar_data* data = kov_archive_data(archive);
  uint64_t size;
  if (!map_header_size(archive, &size)) return false;
  uint64_t file_size = kov_io_file_size(archive);
  if ((file_size != 0 && size > file_size) || size < 8) {
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  uint8_t word[8];
  if (kov_io_read(word, 8, archive) != 8) {
    set_error_unless_system(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  uint64_t n = kov_load_be64(word);
  // Below 2^60 neither 8 * n nor the table of sixteen-byte entries can wrap, and the division test
  // makes sure the positions fit in the member.
  if (n >= (uint64_t{1} << 60) || (size - 8) / 8 < n || !bytes_available(archive, size - 8)) {
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  uint64_t names_size = size - 8 - 8 * n;
  uint64_t entries_bytes = n * sizeof(kov_ar_map_entry);
  auto* block = static_cast<uint8_t*>(kov_pool_alloc(archive, entries_bytes + names_size + 1));
  if (block == nullptr) {
    set_error_unless_system(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  std::vector<uint8_t> positions(8 * n);
  auto* entries = reinterpret_cast<kov_ar_map_entry*>(block);
  char* names = reinterpret_cast<char*>(block + entries_bytes);
  if ((n != 0 && kov_io_read(positions.data(), 8 * n, archive) != static_cast<int64_t>(8 * n)) ||
      (names_size != 0 && kov_io_read(names, names_size, archive) != static_cast<int64_t>(names_size))) {
    set_error_unless_system(KOV_ERR_MALFORMED_ARCHIVE);
    kov_pool_release_to(archive, block);
    return false;
  }
  names[names_size] = '\0';
  fill_map_entries(entries, n, positions.data(), 8, names, names_size);
  data->map = entries;
  return finish_map(archive, data, n);
}

// The data is the byte length of a table, the table of {name offset, position} pairs of four bytes
// each, the byte length of the strings, and the strings. The words are read in the target's header
// byte order, not always big-endian.
bool read_bsd_map(kov_file* archive) {
  kov_ar_data* data = kov_archive_data(archive);
  uint64_t size;
  if (!map_header_size(archive, &size)) return false;
  if (size < 8) {
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  uint64_t file_size = kov_io_file_size(archive);
  if ((file_size != 0 && file_size < size) || !bytes_available(archive, size)) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return false;
  }
  // One byte more than the map: the string area is terminated even when the file's is not.
  auto* raw = static_cast<uint8_t*>(kov_pool_alloc(archive, size + 1));
  if (raw == nullptr) return false;
  if (kov_io_read(raw, size, archive) != static_cast<int64_t>(size)) {
    kov_pool_release_to(archive, raw);
    return false;
  }
  raw[size] = '\0';
  const kov_target_vector* t = archive->target;
  uint64_t table_bytes = t->load_header_u32(raw);
  // The two length words take eight bytes, so the table may use at most size - 8, and it must
  // consist of whole pairs. With size 100 and table_bytes 24 there are 3 entries and 68 bytes of
  // strings.
  if (table_bytes > size - 8 || table_bytes % 8 != 0) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    clear_map(data);
    kov_pool_release_to(archive, raw);
    return false;
  }
  uint64_t count = table_bytes / 8;
  const uint8_t* entry_bytes = raw + 4;
  const char* strings = reinterpret_cast<const char*>(raw + 4 + table_bytes + 4);
  uint64_t strings_size = size - table_bytes - 8;
  auto* entries = static_cast<kov_ar_map_entry*>(kov_pool_alloc(archive, count * sizeof(kov_ar_map_entry)));
  if (entries == nullptr) {
    kov_pool_release_to(archive, raw);
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t name_offset = t->load_header_u32(entry_bytes + 8 * i);
    // An offset just inside the area is enough, because the NUL at raw[size] ends even a name that
    // runs to the last byte. The names are not copied, so raw has to live as long as the map.
    if (name_offset >= strings_size) {
      kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
      clear_map(data);
      kov_pool_release_to(archive, raw);
      return false;
    }
    entries[i].name = strings + name_offset;
    entries[i].position = t->load_header_u32(entry_bytes + 8 * i + 4);
  }
  data->map = entries;
  return finish_map(archive, data, count);
}

// Matches only when blanks fill the rest of the field. Thus "/" does not match "//" or "/15",
// which begin with the same character.
bool name_field_is(const char* field, const char* text) {
  size_t n = std::strlen(text);
  if (std::memcmp(field, text, n) != 0) return false;
  for (size_t i = n; i < NAME_FIELD; ++i)
    if (field[i] != ' ') return false;
  return true;
}

}  // namespace

bool kov_archive_read_symbol_map(kov_file* archive) {
  char name[NAME_FIELD];
  int64_t n = kov_io_read(name, NAME_FIELD, archive);
  // An archive with nothing behind its magic is valid and simply has no map.
  if (n == 0) {
    archive->has_armap = 0;
    return true;
  }
  // The name is only peeked at. The map readers parse the whole header again, so the position has
  // to go back to its start.
  if (n != NAME_FIELD || kov_io_seek(archive, -static_cast<int64_t>(NAME_FIELD), SEEK_CUR) != 0) return false;
  if (name_field_is(name, "__.SYMDEF") || name_field_is(name, "__.SYMDEF/")) return read_bsd_map(archive);
  if (name_field_is(name, "/")) return read_sysv_map(archive);
  if (name_field_is(name, "/SYM64/")) return read_map64(archive);
  if (std::memcmp(name, "#1/", 3) == 0) {
    // A BSD map under a BSD 4.4 long name: Darwin tools write "#1/20", llvm-ar other lengths.
    const char* p = name + 3;
    uint64_t length;
    // At least 9 characters are needed for the comparison with "__.SYMDEF", and at most 64 fit
    // behind the header in the buffer.
    if (parse_digits(p, name + NAME_FIELD, &length) && length >= 9 && length <= 64) {
      char header[KOV_AR_HEADER_SIZE + 64];
      int64_t wanted = static_cast<int64_t>(KOV_AR_HEADER_SIZE + length);
      int64_t got = kov_io_read(header, static_cast<uint64_t>(wanted), archive);
      // Rewinds by what was really read, not by what was wanted, so a short archive also ends up
      // at the header again.
      if (got < 0 || (got > 0 && kov_io_seek(archive, -got, SEEK_CUR) != 0)) return false;
      const char* long_name = header + KOV_AR_HEADER_SIZE;
      if (got == wanted && std::memcmp(long_name, "__.SYMDEF", 9) == 0) return read_bsd_map(archive);
    }
  }
  // A first member of another kind is no error. The archive is usable without a map, and the
  // position is still at that member.
  archive->has_armap = 0;
  return true;
}

bool kov_archive_read_long_names(kov_file* archive) {
  kov_ar_data* data = kov_archive_data(archive);
  data->long_names = nullptr;
  data->long_names_size = 0;
  // The map reader may have left the position behind the header it looked at while checking for a
  // second map, so the table is sought from the recorded place.
  if (kov_io_seek(archive, static_cast<int64_t>(data->first_member_position), SEEK_SET) != 0) return false;
  char name[NAME_FIELD];
  // Fewer bytes than a name field means there is no further member, and so no table; that counts
  // as success.
  if (kov_io_read(name, NAME_FIELD, archive) != NAME_FIELD) return true;
  if (kov_io_seek(archive, -static_cast<int64_t>(NAME_FIELD), SEEK_CUR) != 0) return false;
  if (!name_field_is(name, "ARFILENAMES/") && !name_field_is(name, "//")) return true;
  auto* info = static_cast<kov_ar_member_info*>(archive->target->read_member_header(archive));
  if (info == nullptr) return false;
  uint64_t size = info->parsed_size;
  std::free(info);
  uint64_t file_size = kov_io_file_size(archive);
  // UINT64_MAX is refused because size + 1 would wrap to 0 in the allocation.
  if (size == UINT64_MAX || (file_size != 0 && file_size < size) || !bytes_available(archive, size)) {
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  auto* table = static_cast<char*>(kov_pool_alloc(archive, size + 1));
  if (table == nullptr) return false;
  if (kov_io_read(table, size, archive) != static_cast<int64_t>(size)) {
    set_error_unless_system(KOV_ERR_MALFORMED_ARCHIVE);
    kov_pool_release_to(archive, table);
    return false;
  }
  for (uint64_t i = 0; i < size; ++i) {
    if (table[i] == '\n') {
      // Turns each line into a C string in place, so the offsets in member headers stay valid.
      // "foo.o/\n" becomes "foo.o" with its NUL where the '/' was, and "foo.o\n" ends where the
      // newline was.
      if (i > 0 && table[i - 1] == '/') table[i - 1] = '\0';
      else table[i] = '\0';
    } else if (table[i] == '\\') {
      table[i] = '/';
    }
  }
  table[size] = '\0';
  data->long_names = table;
  data->long_names_size = size;
  // The table is not a member for callers, so iteration starts behind it, at the next even
  // position.
  int64_t at = kov_io_tell(archive);
  data->first_member_position = round_even(static_cast<uint64_t>(at < 0 ? 0 : at));
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The probe

kov_probe_cleanup_fn kov_archive_recognize(kov_file* file) {
  char magic[MAGIC_SIZE];
  if (kov_io_read(magic, MAGIC_SIZE, file) != MAGIC_SIZE) {
    set_error_unless_system(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  file->thin_archive = std::memcmp(magic, THIN_MAGIC, MAGIC_SIZE) == 0;
  if (!file->thin_archive && std::memcmp(magic, ARCHIVE_MAGIC, MAGIC_SIZE) != 0) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  // Another probe may have left its own data here; each failure from this point on puts it back.
  void* previous = file->format_data;
  auto* data = static_cast<kov_ar_data*>(kov_pool_zalloc(file, sizeof(kov_ar_data)));
  if (data == nullptr) {
    file->format_data = previous;
    return nullptr;
  }
  file->format_data = data;
  data->first_member_position = MAGIC_SIZE;
  // The order matters: the map reader moves first_member_position past the map, and the name table
  // is looked for there. Both hooks reach the archive's data through format_data, so that has to
  // be set first.
  if (!file->target->read_archive_map(file) || !file->target->read_long_name_table(file)) {
    set_error_unless_system(KOV_ERR_WRONG_FORMAT);
    kov_pool_release_to(file, data);
    file->format_data = previous;
    return nullptr;
  }
  if (file->target_defaulted && file->has_armap) {
    // An archive found by trying every target is checked against its first member's format.
    unsigned saved = file->no_member_cache;
    // Caching is off for this one lookup, since the member is closed again below and the real
    // users should open it afresh. The old setting is restored at once.
    file->no_member_cache = 1;
    kov_file* first = kov_archive_next_member(file, nullptr);
    file->no_member_cache = saved;
    if (first != nullptr) {
      first->target_defaulted = 0;
      // A member of another target's format only records an error code; the archive is still
      // recognized.
      if (kov_recognize_format(first, KOV_FORMAT_OBJECT) && first->target != file->target)
        kov_set_error(KOV_ERR_WRONG_MEMBER_FORMAT);
      kov_close_file(first);
    }
  }
  return kov_no_cleanup;
}

// ---------------------------------------------------------------------------------------------------------------
// The member cache

kov_file* kov_archive_find_cached_member(kov_file* archive, uint64_t position) {
  kov_ar_data* data = kov_archive_data(archive);
  // The table is created by the first insertion, so an archive without one just has nothing
  // cached.
  if (data == nullptr || data->member_cache == nullptr) return nullptr;
  auto* entry = static_cast<cache_entry*>(open_hash_find(data->member_cache, &position));
  if (entry == nullptr) return nullptr;
  // The archive's flag may have changed since the member was opened, so it is copied again at
  // every hit.
  entry->member->no_export = archive->no_export;
  return entry->member;
}

// Records the member under the position of its header. The member remembers the table and its key,
// so kov_archive_uncache_member can remove it without being given the archive.
bool kov_archive_cache_member(kov_file* archive, uint64_t position, kov_file* member) {
  kov_ar_data* data = kov_archive_data(archive);
  if (data->member_cache == nullptr) {
    data->member_cache = open_hash_create_with_allocator(16, cache_hash, cache_equal, nullptr, std::calloc, std::free);
    if (data->member_cache == nullptr) {
      kov_set_error(KOV_ERR_NO_MEMORY);
      return false;
    }
  }
  void** slot = open_hash_find_slot(data->member_cache, &position, OPEN_HASH_INSERT);
  if (slot == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  auto* entry = static_cast<cache_entry*>(kov_pool_alloc(archive, sizeof(cache_entry)));
  if (entry == nullptr) return false;
  *entry = {position, member};
  *slot = entry;
  if (kov_ar_member_info* info = member_info_of(member); info != nullptr) {
    info->cache = data->member_cache;
    info->key = position;
  }
  return true;
}

// Does nothing for a file that is in no cache. Clearing info->cache at the end makes a second call
// harmless.
void kov_archive_uncache_member(kov_file* member) {
  kov_ar_member_info* info = member_info_of(member);
  if (info == nullptr || info->cache == nullptr) return;
  void** slot = open_hash_find_slot(info->cache, &info->key, OPEN_HASH_NO_INSERT);
  if (slot != nullptr) {
    // The slot under this key has to hold this very member; another one there means the cache and
    // the member's key disagree.
    if (static_cast<cache_entry*>(*slot)->member != member) kov_assertion_failed(__FILE__, __LINE__);
    open_hash_clear_slot(info->cache, slot);
  }
  info->cache = nullptr;
}

char* kov_archive_member_path(kov_file* archive, const char* name) {
  const char* base = path_base_name(archive->name);
  // The directory part keeps its separator. For the archive "lib/x.a" and the name "a.o" it is 4
  // bytes long, and the path becomes "lib/a.o".
  size_t directory = static_cast<size_t>(base - archive->name);
  size_t length = std::strlen(name);
  auto* path = static_cast<char*>(kov_pool_alloc(archive, directory + length + 1));
  if (path == nullptr) return nullptr;
  std::memcpy(path, archive->name, directory);
  std::memcpy(path + directory, name, length + 1);
  return path;
}

// ---------------------------------------------------------------------------------------------------------------
// Members

namespace {

// Accepts DOS forms on every host: a leading backslash or a drive letter, as in "c:x.o", keeps the
// archive's directory from being put in front.
bool is_absolute(const char* name) { return name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':'); }

// How many thin archives enclose this one; nested archives are reached through thin archives only.
unsigned thin_depth(const kov_file* archive) {
  unsigned depth = 0;
  // The archive itself counts, so an archive that is not nested has depth 1.
  for (const kov_file* a = archive; a != nullptr; a = a->archive) ++depth;
  return depth;
}

// True when the archive about to be opened is the thin archive itself or one that encloses it.
bool opens_an_ancestor(const kov_file* thin, const char* name, const kov_file* opened) {
  for (const kov_file* a = thin; a != nullptr; a = a->archive) {
    if (file_name_compare(a->name, name) == 0) return true;
    // Device and inode catch the same file reached by another path, such as a link. They are
    // compared only when both files have them recorded.
    if (opened != nullptr && opened->host_identity_set && a->host_identity_set &&
        opened->host_device == a->host_device && opened->host_inode == a->host_inode)
      return true;
  }
  return false;
}

// nullptr leaves the target to be found by trying; an explicitly chosen target is passed on to the
// members.
const char* target_name_for_members(const kov_file* archive) {
  return archive->target_defaulted ? nullptr : archive->target->name;
}

kov_file* open_nested_member(kov_file* thin, const char* path, uint64_t nested_origin) {
  // A first check by name alone avoids opening the file at all. The check after the open repeats
  // it with the file's identity.
  if (opens_an_ancestor(thin, path, nullptr)) {
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return nullptr;
  }
  kov_file* nested = nullptr;
  // Nested archives stay open on the thin archive's list, so many members from the same one share
  // a single open file and its member cache.
  for (kov_file* n = thin->nested_archives; n != nullptr; n = n->next_member)
    if (file_name_compare(n->name, path) == 0) {
      nested = n;
      break;
    }
  if (nested == nullptr) {
    // An archive chain that never repeats a file would pass the ancestor checks, so its length is
    // limited as well.
    if (thin_depth(thin) >= KOV_THIN_ARCHIVE_DEPTH_LIMIT) {
      kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
      return nullptr;
    }
    nested = kov_open_for_reading(path, target_name_for_members(thin));
    if (nested == nullptr) return nullptr;
    if (opens_an_ancestor(thin, path, nested)) {
      kov_close_file(nested);
      kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
      return nullptr;
    }
    nested->plugin_output = thin->plugin_output;
    nested->no_export = thin->no_export;
    // Linking to the enclosing archive is what lets thin_depth and opens_an_ancestor walk outwards
    // later. The list gives kov_archive_cleanup_on_close the files it has to close.
    nested->archive = thin;
    nested->next_member = thin->nested_archives;
    thin->nested_archives = nested;
  }
  if (!kov_recognize_format(nested, KOV_FORMAT_ARCHIVE)) return nullptr;
  kov_file* member = kov_archive_member_at_offset(nested, nested_origin);
  if (member == nullptr) return nullptr;
  // Replaces the position in the nested archive by the one behind the header in the thin archive.
  // That is where kov_archive_generic_next_member continues when it is given this member.
  member->proxy_origin = static_cast<uint64_t>(kov_io_tell(thin));
  member->flags |= thin->flags & (KOV_FILE_COMPRESS | KOV_FILE_DECOMPRESS | KOV_FILE_COMPRESS_GABI);
  return member;
}

}  // namespace

// The position is that of a member header. A cached member is returned without moving the archive;
// otherwise the header is read and, depending on the archive, a slice of it, an outside file or a
// nested archive's member is opened.
kov_file* kov_archive_member_at_offset(kov_file* archive, uint64_t position) {
  if (kov_file* cached = kov_archive_find_cached_member(archive, position); cached != nullptr) return cached;
  if (position > static_cast<uint64_t>(INT64_MAX) || kov_io_seek(archive, static_cast<int64_t>(position), SEEK_SET) != 0)
    return nullptr;
  auto* info = static_cast<kov_ar_member_info*>(archive->target->read_member_header(archive));
  if (info == nullptr) return nullptr;

  kov_file* member;
  if (archive->thin_archive) {
    const char* path = info->name;
    // Relative names in a thin archive are relative to the archive's directory, not to the current
    // one. If the archive's own name has no directory part, the name can be used as it is.
    if (!is_absolute(path) && path_base_name(archive->name) != archive->name) {
      path = kov_archive_member_path(archive, info->name);
      if (path == nullptr) {
        std::free(info);
        return nullptr;
      }
    }
    if (info->nested_origin > 0) {
      uint64_t nested_origin = info->nested_origin;
      // The path does not depend on the freed info: it lies in the name table or the pool, as a
      // nested origin is only ever read together with a table name.
      std::free(info);
      return open_nested_member(archive, path, nested_origin);
    }
    member = kov_open_for_reading(path, target_name_for_members(archive));
    if (member == nullptr) {
      std::free(info);
      kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
      return nullptr;
    }
    member->plugin_output = archive->plugin_output;
    member->no_export = archive->no_export;
    member->archive = archive;
  } else {
    member = kov_archive_member_new(archive);
    if (member == nullptr) {
      std::free(info);
      return nullptr;
    }
  }
  int64_t at = kov_io_tell(archive);
  // For an ordinary archive this is the start of the member's data, behind a BSD name; for a thin
  // one it is the place of the next header.
  member->proxy_origin = static_cast<uint64_t>(at < 0 ? 0 : at);
  if (archive->thin_archive) {
    // The member of a thin archive is a file of its own, so its contents start at 0.
    member->origin = 0;
  } else {
    member->origin = member->proxy_origin;
    if (kov_store_filename(member, info->name) == nullptr) {
      std::free(info);
      kov_close_file(member);
      return nullptr;
    }
  }
  // From here the member holds the info, so the failure path below has to clear member_data after
  // freeing it and before closing the member.
  member->member_data = info;
  member->flags |= archive->flags & (KOV_FILE_COMPRESS | KOV_FILE_DECOMPRESS | KOV_FILE_COMPRESS_GABI);
  member->linker_input = archive->linker_input;
  if (!archive->no_member_cache && !kov_archive_cache_member(archive, position, member)) {
    std::free(member->member_data);
    member->member_data = nullptr;
    kov_close_file(member);
    return nullptr;
  }
  return member;
}

kov_file* kov_archive_generic_next_member(kov_file* archive, kov_file* previous) {
  kov_ar_data* data = kov_archive_data(archive);
  if (previous == nullptr) return kov_archive_member_at_offset(archive, data->first_member_position);
  uint64_t position = previous->proxy_origin;
  // A thin archive stores headers without the members' data, so the next header follows directly
  // and no size is added.
  if (!archive->thin_archive) {
    const kov_ar_member_info* info = member_info_of(previous);
    uint64_t size = info != nullptr ? info->parsed_size : 0;
    uint64_t next = position + size;
    // Catches a sum that wrapped, and the one value that would wrap when rounded. Data at 68 with
    // 33 bytes ends at 101, and the next header is at 102.
    if (next < position || next == UINT64_MAX) {
      kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
      return nullptr;
    }
    position = round_even(next);
  }
  return kov_archive_member_at_offset(archive, position);
}

kov_file* kov_archive_member_by_map_index(kov_file* archive, uint64_t index) {
  kov_ar_data* data = kov_archive_data(archive);
  if (data == nullptr || index >= data->map_count) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  return kov_archive_member_at_offset(archive, data->map[index].position);
}

kov_file* kov_archive_next_member(kov_file* archive, kov_file* previous) {
  if (archive->format != KOV_FORMAT_ARCHIVE || archive->direction == KOV_DIR_WRITE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  return archive->target->next_member(archive, previous);
}

// Steps through the map by index: KOV_AR_MAP_END as previous starts at entry 0, and the same value
// returned means the end or an error. *entry is set only when an index is returned.
uint32_t kov_archive_next_map_entry(kov_file* archive, uint32_t previous, const kov_ar_map_entry** entry) {
  if (!archive->has_armap || kov_archive_data(archive) == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return KOV_AR_MAP_END;
  }
  kov_ar_data* data = kov_archive_data(archive);
  uint32_t next = previous == KOV_AR_MAP_END ? 0 : previous + 1;
  if (next >= data->map_count) return KOV_AR_MAP_END;
  *entry = &data->map[next];
  return next;
}

// ---------------------------------------------------------------------------------------------------------------
// Closing

namespace {

int collect_member(void** slot, void* user) {
  static_cast<std::vector<kov_file*>*>(user)->push_back(static_cast<cache_entry*>(*slot)->member);
  return 1;
}

}  // namespace

bool kov_archive_cleanup_on_close(kov_file* file) {
  if (file->format == KOV_FORMAT_ARCHIVE && (file->direction & KOV_DIR_READ) != 0) {
    for (kov_file* nested = file->nested_archives; nested != nullptr;) {
      // The link is read before the close, since the nested file cannot be used afterwards.
      kov_file* next = nested->next_member;
      kov_close_file(nested);
      nested = next;
    }
    file->nested_archives = nullptr;
    kov_ar_data* data = kov_archive_data(file);
    if (data != nullptr && data->member_cache != nullptr) {
      std::vector<kov_file*> members;
      // The members are gathered first, because closing them during the traversal could change the
      // table being walked.
      open_hash_traverse_no_resize(data->member_cache, collect_member, &members);
      for (kov_file* member : members) {
        // Cutting the link first turns any uncaching of this member during its close into a no-op,
        // so the table stays intact until it is deleted.
        if (kov_ar_member_info* info = member_info_of(member); info != nullptr) info->cache = nullptr;
        kov_close_without_writing(member);
      }
      open_hash_delete(data->member_cache);
      data->member_cache = nullptr;
    }
  }
  // The file may itself be a member of an archive that stays open. Taking it out of that cache
  // prevents a later lookup from returning a closed file.
  kov_archive_uncache_member(file);
  if (file->linker_output) {
    if (kov_link_symbol_table* table = kov_link_table_of(file); table != nullptr && table->free_table != nullptr)
      table->free_table(file);
  }
  return true;
}
