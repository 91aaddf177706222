// Writing archives: member headers, the extended-name table, the System V, 64-bit and BSD symbol maps, thin archives.
#include "kov/kov.h"
#include "kov/kov-internal.h"

#include "support/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {

// Both magics are eight characters long, so writing MAGIC_SIZE bytes leaves out the terminating
// NUL.
constexpr char ARCHIVE_MAGIC[] = "!<arch>\n";
constexpr char THIN_MAGIC[] = "!<thin>\n";
constexpr unsigned MAGIC_SIZE = 8;
constexpr unsigned NAME_FIELD = 16;
constexpr unsigned COPY_PIECE = 8192;
// The date of a BSD map lies behind the magic and the map header's name field, at 8 + 16 = 24.
// This holds because the map is the first member written.
constexpr uint64_t BSD_TIMESTAMP_AT = MAGIC_SIZE + NAME_FIELD;
constexpr int TIMESTAMP_RETRIES = 5;

using namespace kov_ar_field;

// Member data begins at even offsets: 7 becomes 8, while 8 stays 8.
uint64_t round_even(uint64_t v) { return v + (v & 1); }
// Works for any nonzero step, not just powers of two: round_up(13, 8) is 20 / 8 * 8 = 16.
uint64_t round_up(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

bool deterministic(const kov_file* archive) { return (archive->flags & KOV_FILE_DETERMINISTIC_OUTPUT) != 0; }
bool traditional(const kov_file* archive) { return (archive->flags & KOV_FILE_TRADITIONAL_FORMAT) != 0; }

// Text put into a blank-padded header field, cut to the field's width.
void kov_ar_pad_field(char* field, unsigned width, const char* text) {
  size_t n = std::strlen(text);
  if (n > width) n = width;
  // The field gets no terminating NUL. Blanks go in first, so a shorter text also erases whatever
  // the field held before.
  std::memset(field, ' ', width);
  std::memcpy(field, text, n);
}

// The size field holds at most ten decimal digits; a larger size cannot be written.
bool kov_ar_pad_size(char* header, uint64_t size) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(size));
  // The check comes before the padding because kov_ar_pad_field would silently cut the number, and
  // a reader would then look for the next header at the wrong place.
  if (std::strlen(text) > LENGTH_WIDTH) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return false;
  }
  kov_ar_pad_field(header + LENGTH_AT, LENGTH_WIDTH, text);
  return true;
}

void put_number(char* header, unsigned at, unsigned width, const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  kov_ar_pad_field(header + at, width, text);
}

// A blank header with a name, the date, owner and group, an optional mode, the size and the terminator.
bool make_header(char* header, const char* name, long date, long owner, long group, const long* mode, uint64_t size) {
  std::memset(header, ' ', KOV_AR_HEADER_SIZE);
  kov_ar_pad_field(header, NAME_FIELD, name);
  put_number(header, MTIME_AT, MTIME_WIDTH, "%ld", date);
  put_number(header, OWNER_AT, OWNER_WIDTH, "%ld", owner);
  put_number(header, GROUP_AT, GROUP_WIDTH, "%ld", group);
  // The mode is the one octal field, so 0644 is stored as "644". A null mode leaves the field
  // blank, as the BSD map header wants it.
  if (mode != nullptr) put_number(header, PERM_AT, PERM_WIDTH, "%lo", *mode);
  header[TERMINATOR_AT] = '`';
  header[TERMINATOR_AT + 1] = '\n';
  // Only the size can make this fail; by then the other fields are already filled in.
  return kov_ar_pad_size(header, size);
}

kov_ar_member_info* info_of(kov_file* member) { return static_cast<kov_ar_member_info*>(member->member_data); }

// A short write counts as a failure, just like an error.
bool write_bytes(kov_file* archive, const void* bytes, uint64_t count) {
  return kov_io_write(bytes, count, archive) == static_cast<int64_t>(count);
}

// Keeps the next header at an even offset: 7 bytes of data get one newline, 8 get none. The pad
// byte is not counted in a member's own size field.
bool write_pad_if_odd(kov_file* archive, uint64_t size) { return (size & 1) == 0 || write_bytes(archive, "\n", 1); }

const char* base_name(const char* path) { return path_base_name(path); }

// ---------------------------------------------------------------------------------------------------------------
// Member headers

// The data size and date, owner, group and mode of a member that comes from no archive.
bool stat_member(kov_file* member, struct stat* st) {
  // An in-memory member sets only the date, mode and size below, so its owner and group stay 0.
  std::memset(st, 0, sizeof *st);
  if ((member->flags & KOV_FILE_IN_MEMORY) != 0) {
    st->st_mtime = std::time(nullptr);
    st->st_mode = 0644;
    st->st_size = static_cast<off_t>(static_cast<kov_memory_buffer*>(member->stream)->size);
    return true;
  }
  if (::stat(member->name, st) != 0) {
    kov_set_input_error(member, KOV_ERR_SYSTEM_CALL);
    return false;
  }
  return true;
}

bool make_member_header(kov_file* archive, kov_file* member) {
  struct stat st;
  if (!stat_member(member, &st)) return false;
  // This comes after the stat call so that the real data size survives; only date, owner, group
  // and mode are replaced. Members that already have a header do not pass through here and keep
  // their values.
  if (deterministic(archive)) {
    st.st_mtime = 0;
    st.st_uid = 0;
    st.st_gid = 0;
    st.st_mode = 0644;
  }
  // One block holds the info and, right behind it, the header text, so freeing the info frees
  // both. The extra zeroed byte ends the header with a NUL for string functions that run over it.
  auto* info = static_cast<kov_ar_member_info*>(kov_heap_zalloc(sizeof(kov_ar_member_info) + KOV_AR_HEADER_SIZE + 1));
  if (info == nullptr) return false;
  info->header = reinterpret_cast<char*>(info + 1);
  info->name = member->name;
  info->parsed_size = static_cast<uint64_t>(st.st_size);
  long mode = static_cast<long>(st.st_mode);
  // The name is left blank here; prepare_member_headers fills it in through the target once the
  // header exists.
  if (!make_header(info->header, "", static_cast<long>(st.st_mtime), static_cast<long>(st.st_uid),
                   static_cast<long>(st.st_gid), &mode, info->parsed_size)) {
    std::free(info);
    return false;
  }
  // The member takes the block only after the header is complete, so a failed call leaves
  // member_data null.
  member->member_data = info;
  return true;
}

// Gives every member a header whose size field holds the data that will be copied, and its name; answers
// whether an object member is among them (a symbol map is written only then).
bool prepare_member_headers(kov_file* archive, bool* has_object) {
  *has_object = false;
  for (kov_file* m = archive->first_member; m != nullptr; m = m->next_member) {
    // The data has to be read back from each member, which a file opened for writing does not
    // offer.
    if (m->direction == KOV_DIR_WRITE) {
      kov_set_input_error(m, KOV_ERR_INVALID_OPERATION);
      return false;
    }
    if (m->member_data == nullptr && !make_member_header(archive, m)) return false;
    kov_ar_member_info* info = info_of(m);
    // A header taken from another archive may count a BSD 4.4 name in its size; only the data is copied.
    if (!kov_ar_pad_size(info->header, info->parsed_size)) return false;
    // The field is blanked first because the target's function may leave it untouched, as
    // kov_dont_truncate_arname does for a name that is too long. An old name would otherwise
    // remain.
    std::memset(info->header, ' ', NAME_FIELD);
    archive->target->truncate_member_name(archive, m->name, info->header);
    // Format recognition stops after the first object, since one is enough to ask for a map.
    // kov_archive_build_map goes through all members again for their symbols.
    if (archive->has_armap && !*has_object && kov_recognize_format(m, KOV_FORMAT_OBJECT)) *has_object = true;
  }
  return true;
}

// Where each member's header lands: behind the magic, the map, the long-name member and the members before it.
std::unordered_map<const kov_file*, uint64_t> member_positions(kov_file* archive, uint64_t first) {
  // Call this only after the long-name step, which sets the "#1/" names and extra_size used here.
  // With a 60-byte header, a member at 100 holding 5 bytes puts the next one at 100 + 60 + 6 =
  // 166, or at 160 in a thin archive, which stores no data.
  std::unordered_map<const kov_file*, uint64_t> positions;
  uint64_t at = first;
  for (kov_file* m = archive->first_member; m != nullptr; m = m->next_member) {
    positions[m] = at;
    const kov_ar_member_info* info = info_of(m);
    at += KOV_AR_HEADER_SIZE;
    // A BSD 4.4 name is written behind the header only when the header names one.
    uint64_t name_size = std::strncmp(info->header, "#1/", 3) == 0 ? info->extra_size : 0;
    if (!archive->thin_archive) at += round_even(info->parsed_size + name_size);
  }
  return positions;
}

// Looks only at members that define a listed symbol, because only their positions are stored in
// the map. A member beyond 4 GiB without symbols does not force the 64-bit form.
bool any_beyond_32_bits(const kov_ar_map_item* items, unsigned count,
                        const std::unordered_map<const kov_file*, uint64_t>& positions) {
  for (unsigned i = 0; i < count; ++i)
    if (positions.at(items[i].member) > 0xffffffffu) return true;
  return false;
}

// Each name goes out with its NUL, so the total is exactly the string_size that
// collect_member_symbols added up.
bool write_names(kov_file* archive, const kov_ar_map_item* items, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    if (!write_bytes(archive, items[i].name, std::strlen(items[i].name) + 1)) return false;
  return true;
}

bool copy_member_contents(kov_file* archive, kov_file* member) {
  uint64_t size = info_of(member)->parsed_size;
  // Recognizing the format and reading symbols may have moved the member's file position, so the
  // copy starts by going back to 0.
  if (kov_io_seek(member, 0, SEEK_SET) != 0) {
    // An on-input error is itself a wrapper around another code, so it is replaced by a
    // system-call error instead of being wrapped again.
    kov_set_input_error(member, kov_last_error() == KOV_ERR_ON_INPUT ? KOV_ERR_SYSTEM_CALL : kov_last_error());
    return false;
  }
  char buffer[COPY_PIECE];
  // 20000 bytes are copied as 8192, 8192 and 3616. An empty member skips the loop and needs no
  // pad.
  for (uint64_t done = 0; done < size;) {
    uint64_t n = size - done < COPY_PIECE ? size - done : COPY_PIECE;
    if (kov_io_read(buffer, n, member) != static_cast<int64_t>(n)) {
      kov_error_code code = kov_last_error();
      // A short read without an error of its own means the member holds less than its header
      // promises. The header is already written at this point, so the copy cannot simply end
      // early.
      kov_set_input_error(member, code == KOV_ERR_NONE || code == KOV_ERR_ON_INPUT ? KOV_ERR_TRUNCATED : code);
      return false;
    }
    if (!write_bytes(archive, buffer, n)) return false;
    done += n;
  }
  return write_pad_if_odd(archive, size);
}

// Date, owner, group and mode stay blank. Unlike an ordinary member, the size field counts the pad
// byte: a 13-byte table is recorded as 14 and followed by one newline.
bool write_long_name_member(kov_file* archive, const char* name, const char* table, uint64_t size) {
  char header[KOV_AR_HEADER_SIZE];
  std::memset(header, ' ', sizeof header);
  kov_ar_pad_field(header, NAME_FIELD, name);
  header[TERMINATOR_AT] = '`';
  header[TERMINATOR_AT + 1] = '\n';
  return kov_ar_pad_size(header, round_even(size)) && write_bytes(archive, header, sizeof header) &&
         write_bytes(archive, table, size) && write_pad_if_odd(archive, size);
}

// A slow write can leave the archive newer than its BSD map's date, which would make the map look stale.
void refresh_map_timestamp(kov_file* archive) {
  // The target answers false after it has rewritten the date. That rewrite changes the file's own
  // time again, hence another check, up to TIMESTAMP_RETRIES rounds. Running out of rounds does
  // not fail the write.
  for (int tries = 0; tries < TIMESTAMP_RETRIES && !archive->target->refresh_map_timestamp(archive); ++tries)
    kov_report_error("warning: writing archive was slow: rewriting timestamp");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The writer

bool kov_archive_make_data(kov_file* archive) {
  // The data lives in the archive's pool, so it is not freed on its own.
  auto* data = static_cast<kov_ar_data*>(kov_pool_zalloc(archive, sizeof(kov_ar_data)));
  if (data == nullptr) return false;
  archive->format_data = data;
  return true;
}

bool kov_archive_set_first_member(kov_file* archive, kov_file* first) {
  // Stores just the head of the list; the other members are reached through next_member, which the
  // caller must have linked.
  archive->first_member = first;
  return true;
}

// The order matters. Headers are made first, then the long-name step puts names or references into
// them, and only then does output begin. The map goes ahead of the members yet stores their
// positions, so every size must be settled before the first byte is written.
bool kov_archive_write(kov_file* archive) {
  bool has_object;
  if (!prepare_member_headers(archive, &has_object)) return false;
  char* table = nullptr;
  uint64_t table_size = 0;
  const char* table_name = nullptr;
  if (!archive->target->build_long_name_table(archive, &table, &table_size, &table_name)) return false;
  if (kov_io_seek(archive, 0, SEEK_SET) != 0 ||
      !write_bytes(archive, archive->thin_archive ? THIN_MAGIC : ARCHIVE_MAGIC, MAGIC_SIZE))
    return false;
  bool map_written = archive->has_armap && has_object;
  // Must equal what write_long_name_member puts out, header and pad included, or every position in
  // the map is off. A 15-byte table behind a 60-byte header takes 75, rounded to 76; an empty
  // table has no member at all and takes 0.
  uint64_t long_name_member_size = table_size == 0 ? 0 : round_even(KOV_AR_HEADER_SIZE + table_size);
  // The map precedes the long-name member in the file, so it is told that member's size in
  // advance.
  if (map_written && !kov_archive_build_map(archive, long_name_member_size)) return false;
  if (table_size != 0 && !write_long_name_member(archive, table_name, table, table_size)) return false;
  for (kov_file* m = archive->first_member; m != nullptr; m = m->next_member) {
    if (!archive->target->write_member_header(archive, m)) return false;
    // A thin archive holds headers only; the data stays in the files that its names point to.
    if (!archive->thin_archive && !copy_member_contents(archive, m)) return false;
  }
  // Has to follow the last member, because each write can move the archive's modification time
  // past the map's date.
  if (map_written) refresh_map_timestamp(archive);
  return true;
}

bool kov_archive_write_member_header(kov_file* archive, kov_file* member) {
  return write_bytes(archive, info_of(member)->header, KOV_AR_HEADER_SIZE);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol maps

namespace {

// Shared by the whole process: only the first such member is reported, whichever archive it
// belongs to.
bool plugin_message_reported = false;

// This is a message only; the member still contributes its symbols and the map is still written.
void report_plugin_needed(kov_file* member) {
  if (plugin_message_reported) return;
  plugin_message_reported = true;
  kov_report_error("%pB: plugin needed to handle lto object", member);
}

bool is_lto_marker(const char* name) {
  return std::strcmp(name, "__zul_lto_slim") == 0 || std::strcmp(name, "___zul_lto_slim") == 0;
}

bool names_global(const kov_symbol* s) {
  constexpr kov_symbol_flags exported = KOV_SYM_GLOBAL | KOV_SYM_WEAK | KOV_SYM_INDIRECT | KOV_SYM_UNIQUE;
  // The undefined section is ruled out last, so a weak reference without a definition is not
  // listed although its weak flag matches. Common symbols count as definitions even with none of
  // the flags set.
  return ((s->flags & exported) != 0 || kov_is_common_section(s->section)) && !kov_is_undefined_section(s->section);
}

// Adds the member's global definitions to the items; the names are copied onto the archive's pool.
bool collect_member_symbols(kov_file* archive, kov_file* member, std::vector<kov_ar_map_item>& items,
                            uint64_t& string_size) {
  if (member->slim_lto_object) report_plugin_needed(member);
  int64_t bound = member->target->symbol_table_bound(member);
  if (bound < 0) return false;
  // The bound is in bytes, hence the division. The extra slot keeps the vector from being empty,
  // so data() points at real storage even when the bound is 0.
  std::vector<kov_symbol*> symbols(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1);
  int64_t count = member->target->read_symbol_table(member, symbols.data());
  if (count < 0) return false;
  for (int64_t i = 0; i < count; ++i) {
    const kov_symbol* s = symbols[static_cast<size_t>(i)];
    if (s == nullptr || s->section == nullptr || s->name == nullptr || !names_global(s)) continue;
    if (is_lto_marker(s->name)) report_plugin_needed(member);
    size_t length = std::strlen(s->name);
    // The names are copied because drop_cached_data below may release the symbol table they belong
    // to, while the map is written only after all members are read.
    auto* copy = static_cast<char*>(kov_pool_alloc(archive, length + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, s->name, length + 1);
    // The offset is taken before the name is added: "a" and "bc" get offsets 0 and 2, and
    // string_size ends at 5 with both NULs.
    items.push_back({copy, member, string_size});
    string_size += length + 1;
  }
  return member->target->drop_cached_data(member);
}

}  // namespace

bool kov_archive_build_map(kov_file* archive, uint64_t long_name_member_size) {
  // Marks the pool so that all name copies can be released at once. The long-name table was
  // allocated earlier, in kov_archive_write, so it lies before the mark and survives until it is
  // written.
  void* mark = kov_pool_alloc(archive, 1);
  if (mark == nullptr) return false;
  // A map written earlier into the member list is not a member of the new archive.
  while (archive->first_member != nullptr && std::strcmp(archive->first_member->name, "__.SYMDEF") == 0)
    archive->first_member = archive->first_member->next_member;
  std::vector<kov_ar_map_item> items;
  items.reserve(1024);
  uint64_t string_size = 0;
  bool ok = true;
  // Members that are not objects, or have no symbols, add no items but still count when positions
  // are worked out.
  for (kov_file* m = archive->first_member; ok && m != nullptr; m = m->next_member)
    if (kov_recognize_format(m, KOV_FORMAT_OBJECT) && (m->flags & KOV_FILE_HAS_SYMS) != 0)
      ok = collect_member_symbols(archive, m, items, string_size);
  ok = ok && archive->target->write_archive_map(archive, long_name_member_size, items.data(),
                                                static_cast<unsigned>(items.size()), string_size);
  // Runs on failure too. The names in items are invalid from here on, so the map must be fully
  // written before this call.
  kov_pool_release_to(archive, mark);
  return ok;
}

bool kov_archive_write_coff_map(kov_file* archive, uint64_t long_name_member_size, kov_ar_map_item* items,
                                unsigned count, uint64_t string_size) {
  // Layout: the count, one 4-byte position per symbol, then the names. Three symbols with 13 bytes
  // of names take 4 + 12 + 14 = 30, pad included.
  uint64_t map_size = 4 + 4 * uint64_t{count} + round_even(string_size);
  auto positions = member_positions(archive, MAGIC_SIZE + KOV_AR_HEADER_SIZE + map_size + long_name_member_size);
  // The switch has to happen before anything is written. The 64-bit writer computes the positions
  // again, since its larger map pushes every member further back.
  if (any_beyond_32_bits(items, count, positions))
    return kov_archive_write_map64(archive, long_name_member_size, items, count, string_size);
  char header[KOV_AR_HEADER_SIZE];
  long mode = 0;
  if (!make_header(header, "/", deterministic(archive) ? 0 : static_cast<long>(std::time(nullptr)), 0, 0, &mode,
                   map_size) ||
      !write_bytes(archive, header, sizeof header) || !kov_write_be32_to_file(archive, count))
    return false;
  for (unsigned i = 0; i < count; ++i) {
    // Positions follow the order of items, and so do the names below; a reader matches the two by
    // index alone.
    uint64_t position = positions.at(items[i].member);
    if (position > 0xffffffffu) {
      kov_set_error(KOV_ERR_TRUNCATED);
      return false;
    }
    if (!kov_write_be32_to_file(archive, static_cast<uint32_t>(position))) return false;
  }
  // The pad here is a NUL, the one byte of the empty string, and map_size already counts it.
  return write_names(archive, items, count) && ((string_size & 1) == 0 || write_bytes(archive, "", 1));
}

bool kov_archive_write_map64(kov_file* archive, uint64_t long_name_member_size, kov_ar_map_item* items, unsigned count,
                             uint64_t string_size) {
  // Count and positions take 8 bytes each and the whole is rounded to 8: two symbols with 13 bytes
  // of names give 8 + 16 + 13 = 37, rounded up to 40.
  uint64_t map_size = round_up(8 + 8 * uint64_t{count} + string_size, 8);
  auto positions = member_positions(archive, MAGIC_SIZE + KOV_AR_HEADER_SIZE + map_size + long_name_member_size);
  char header[KOV_AR_HEADER_SIZE];
  long mode = 0;
  // Deterministic output means a date of 0 here as in every other header.
  if (!make_header(header, "/SYM64/", deterministic(archive) ? 0 : static_cast<long>(std::time(nullptr)), 0, 0, &mode,
                   map_size) ||
      !write_bytes(archive, header, sizeof header))
    return false;
  uint8_t word[8];
  // Words are stored big-endian whatever the target's own byte order is.
  kov_store_be64(count, word);
  if (!write_bytes(archive, word, 8)) return false;
  for (unsigned i = 0; i < count; ++i) {
    kov_store_be64(positions.at(items[i].member), word);
    if (!write_bytes(archive, word, 8)) return false;
  }
  if (!write_names(archive, items, count)) return false;
  static const uint8_t zeros[8] = {};
  // Between 0 and 7 bytes, so the eight zeros are enough; in the example of 37 bytes it is 3.
  uint64_t pad = map_size - (8 + 8 * uint64_t{count} + string_size);
  return write_bytes(archive, zeros, pad);
}

bool kov_archive_write_bsd_map(kov_file* archive, uint64_t long_name_member_size, kov_ar_map_item* items,
                               unsigned count, uint64_t string_size) {
  uint64_t entries_size = 8 * uint64_t{count};
  uint64_t strings_size = round_even(string_size);
  // The extra 8 bytes are the two length words, one before the entries and one before the strings.
  // Two symbols with 13 bytes of names take 16 + 14 + 8 = 38.
  uint64_t map_size = entries_size + strings_size + 8;
  auto positions = member_positions(archive, MAGIC_SIZE + KOV_AR_HEADER_SIZE + map_size + long_name_member_size);
  if (any_beyond_32_bits(items, count, positions))
    return kov_archive_write_map64(archive, long_name_member_size, items, count, string_size);
  kov_ar_data* data = kov_archive_data(archive);
  int32_t timestamp = 0;
  if (!deterministic(archive)) {
    struct stat st;
    // The date is set a minute ahead so that it normally stays newer than the archive while the
    // members are still being written. If the stat call fails it remains 0.
    if (kov_io_stat(archive, &st) == 0) timestamp = static_cast<int32_t>(st.st_mtime + 60);
  }
  // Kept for kov_archive_refresh_bsd_timestamp, which compares the final file time with this date
  // and knows from the position where to overwrite it.
  data->map_timestamp = timestamp;
  data->map_date_position = BSD_TIMESTAMP_AT;
  char header[KOV_AR_HEADER_SIZE];
  if (!make_header(header, "__.SYMDEF", timestamp, 0, 0, nullptr, map_size) ||
      !write_bytes(archive, header, sizeof header))
    return false;
  const kov_target_vector* t = archive->target;
  uint8_t word[4];
  // The first word is the length of the entries in bytes, not their count. All words go through
  // the target, so they have its header byte order, unlike the big-endian maps above.
  t->store_header_32(entries_size, word);
  if (!write_bytes(archive, word, 4)) return false;
  for (unsigned i = 0; i < count; ++i) {
    // Each entry is a pair: the offset of the name within the strings, then the position of the
    // member's header.
    t->store_header_32(items[i].string_offset, word);
    if (!write_bytes(archive, word, 4)) return false;
    t->store_header_32(positions.at(items[i].member), word);
    if (!write_bytes(archive, word, 4)) return false;
  }
  // The rounded length is stored, so the NUL written after an odd total belongs to the strings.
  t->store_header_32(strings_size, word);
  return write_bytes(archive, word, 4) && write_names(archive, items, count) &&
         ((string_size & 1) == 0 || write_bytes(archive, "", 1));
}

// Answers true when nothing is left to do and false when the date was rewritten and needs another
// check. With a map date of 1060 and a file time of 1100, it writes 1160 and answers false; a next
// look at 1101 answers true.
bool kov_archive_refresh_bsd_timestamp(kov_file* archive) {
  if (deterministic(archive)) return true;
  struct stat st;
  // Buffered bytes written after the stat call would change the file time again, so they go out
  // first.
  kov_io_flush(archive);
  if (kov_io_stat(archive, &st) != 0) {
    kov_print_error("Reading archive file mod timestamp");
    // A failure is reported but answered with true, which ends the retry loop without failing the
    // finished archive.
    return true;
  }
  kov_ar_data* data = kov_archive_data(archive);
  if (st.st_mtime <= data->map_timestamp) return true;
  data->map_timestamp = static_cast<int32_t>(st.st_mtime + 60);
  char text[24];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(data->map_timestamp));
  // Exactly as wide as the field and without a NUL, so the write does not touch the owner field
  // behind it.
  char field[MTIME_WIDTH];
  kov_ar_pad_field(field, MTIME_WIDTH, text);
  if (kov_io_seek(archive, data->map_date_position, SEEK_SET) != 0 || !write_bytes(archive, field, MTIME_WIDTH)) {
    kov_print_error("Writing updated armap timestamp");
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Member names

namespace {

bool is_relative(const char* name) {
  // A drive prefix such as "c:" counts as not relative, even without a separator behind it. An
  // empty name counts as relative.
  return name[0] != '/' && name[0] != '\\' && !(name[0] != '\0' && name[1] == ':');
}

// Writes the name into the field, followed by the pad character when that still fits a name of the limit.
void put_name(kov_file* archive, char* header, const char* name, size_t length) {
  unsigned limit = archive->target->ar_name_max;
  std::memcpy(header, name, length);
  // Callers ensure that length does not exceed the limit. With a limit of 15, a 15-character name
  // gets its pad in the sixteenth byte; with a limit of 16, a full name gets none, because that
  // byte would already belong to the date.
  if (length < limit || (length == limit && length < NAME_FIELD)) header[length] = archive->target->ar_pad_char;
}

// The name a thin archive records for a member: its containing archive's when it lies inside a normal archive,
// made relative to where the thin archive is.
std::string thin_member_name(kov_file* archive, kov_file* member) {
  const char* name = member->archive != nullptr && !member->archive->thin_archive ? member->archive->name : member->name;
  if (is_relative(name)) {
    const char* relative = kov_archive_relative_member_path(name, archive->name);
    // The pointer refers to a buffer that the next call overwrites; returning a std::string copies
    // the text in time.
    if (relative != nullptr) return relative;
  }
  return name;
}

// The long-name table of either kind: "//" with a '/' behind each name, or "ARFILENAMES/" without.
bool build_long_names(kov_file* archive, char** table, uint64_t* size, const char** table_member, bool trailing_slash,
                      const char* member_name) {
  *table = nullptr;
  *size = 0;
  *table_member = member_name;
  const unsigned limit = archive->target->ar_name_max;
  const uint64_t per_name = trailing_slash ? 2 : 1;  // the newline, and the '/'
  // First pass: names that fit go into their headers, the others are counted for the table.
  std::vector<std::string> names;
  uint64_t total = 0;
  for (kov_file* m = archive->first_member; m != nullptr; m = m->next_member) {
    if (m->name == nullptr) return false;
    if (archive->thin_archive) {
      std::string name = thin_member_name(archive, m);
      // Neighbouring members with equal names share one entry, as happens when several come from
      // the same normal archive. Only the previous name is compared, and the second pass must
      // apply the same test or the total would not match.
      if (names.empty() || names.back() != name) total += name.size() + per_name;
      names.push_back(name);
      continue;
    }
    const char* name = base_name(m->name);
    size_t length = std::strlen(name);
    // In the traditional format a long name is cut to the limit and stays in the header instead of
    // going to the table.
    if (length > limit && !traditional(archive)) {
      total += length + per_name;
      names.emplace_back(name);
      continue;
    }
    if (length > limit) length = limit;
    char* header = info_of(m)->header;
    // A header that already holds this name and its pad is left alone. The pad is checked too,
    // since a longer name could begin with the same characters.
    if (file_name_compare_prefix(name, header, length) != 0 ||
        (length < NAME_FIELD && header[length] != archive->target->ar_pad_char))
      put_name(archive, header, name, length);
    // An empty entry stands for a name kept in its header, so that names and members have the same
    // index in the second pass.
    names.emplace_back();
  }
  // Success without a table: the size stays 0, and the writer then leaves out the long-name
  // member.
  if (total == 0) return true;
  auto* text = static_cast<char*>(kov_pool_alloc(archive, total));
  if (text == nullptr) return false;
  // Second pass: the table, and a reference to it in each header whose name is there.
  uint64_t used = 0, previous_offset = 0;
  const std::string* previous = nullptr;
  size_t index = 0;
  for (kov_file* m = archive->first_member; m != nullptr; m = m->next_member, ++index) {
    const std::string& name = names[index];
    if (name.empty()) continue;
    uint64_t offset = used;
    if (previous != nullptr && *previous == name) {
      // Reuses the offset of the entry just written, so nothing is added to the table.
      offset = previous_offset;
    } else {
      std::memcpy(text + used, name.data(), name.size());
      used += name.size();
      if (trailing_slash) text[used++] = '/';
      // With the '/', a 17-character name takes 19 bytes. The first two such names are therefore
      // at offsets 0 and 19, and with '/' as the pad character their headers read "/0" and "/19".
      text[used++] = '\n';
    }
    previous = &name;
    previous_offset = offset;
    char field[48];
    if (archive->thin_archive && m->origin != 0) {
      // The origin is where the member's data starts within its containing archive. Stepping back
      // over a name stored with the data and over the header gives the header's position, recorded
      // behind a colon as in "/0:1234".
      uint64_t header_at = m->origin - KOV_AR_HEADER_SIZE - info_of(m)->extra_size;
      std::snprintf(field, sizeof field, "%c%llu:%llu", archive->target->ar_pad_char,
                    static_cast<unsigned long long>(offset), static_cast<unsigned long long>(header_at));
    } else {
      std::snprintf(field, sizeof field, "%c%llu", archive->target->ar_pad_char, static_cast<unsigned long long>(offset));
    }
    // Checked here because padding would cut off digits and leave a reference to some other
    // offset.
    if (std::strlen(field) > NAME_FIELD) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return false;
    }
    kov_ar_pad_field(info_of(m)->header, NAME_FIELD, field);
  }
  *table = text;
  *size = used;
  return true;
}

}  // namespace

bool kov_archive_build_long_names(kov_file* archive, char** table, uint64_t* size, const char** name) {
  return build_long_names(archive, table, size, name, true, "//");
}

bool kov_archive_build_long_names_bsd(kov_file* archive, char** table, uint64_t* size, const char** name) {
  return build_long_names(archive, table, size, name, false, "ARFILENAMES/");
}

// BSD 4.4 names: a member whose name does not fit, holds a blank, or would read as a BSD 4.4 name ("#1" padded
// with '/') carries it at the start of its data.
bool kov_archive_build_long_names_bsd44(kov_file* archive, char** table, uint64_t* size, const char** name) {
  *table = nullptr;
  *size = 0;
  *name = nullptr;
  for (kov_file* m = archive->first_member; m != nullptr; m = m->next_member) {
    const char* base = base_name(m->name);
    size_t length = std::strlen(base);
    // The header already holds the padded short name at this point, so a file called "#1" appears
    // as "#1/" and has to be stored the long way to be read back correctly.
    bool reads_as_long_name = std::strncmp(info_of(m)->header, "#1/", 3) == 0;
    // A member skipped here may still have an extra_size from its former archive; member_positions
    // ignores it because the header does not begin with "#1/".
    if (length <= archive->target->ar_name_max && std::strchr(base, ' ') == nullptr && !reads_as_long_name) continue;
    // A 13-character name is padded to 16 and the header reads "#1/16". Since a multiple of 4 is
    // even, the name does not change whether the data needs a pad byte.
    uint64_t padded = round_up(length, 4);
    char field[24];
    std::snprintf(field, sizeof field, "#1/%llu", static_cast<unsigned long long>(padded));
    kov_ar_pad_field(info_of(m)->header, NAME_FIELD, field);
    info_of(m)->extra_size = padded;
  }
  return true;
}

bool kov_archive_write_bsd44_member_header(kov_file* archive, kov_file* member) {
  kov_ar_member_info* info = info_of(member);
  if (std::strncmp(info->header, "#1/", 3) != 0) return kov_archive_write_member_header(archive, member);
  const char* base = base_name(member->name);
  size_t length = std::strlen(base);
  uint64_t padded = round_up(length, 4);
  // member_positions has already used extra_size, so a different length now would make the
  // positions in the map wrong.
  if (padded != info->extra_size) kov_assertion_failed(__FILE__, __LINE__);
  char header[KOV_AR_HEADER_SIZE];
  // The size is raised in a copy only. The member's own header keeps the plain data size: 100
  // bytes of data with a 16-byte name are written as 116.
  std::memcpy(header, info->header, sizeof header);
  if (!kov_ar_pad_size(header, info->parsed_size + padded)) return false;
  static const char zeros[4] = {};
  return write_bytes(archive, header, sizeof header) && write_bytes(archive, base, length) &&
         write_bytes(archive, zeros, padded - length);
}

void kov_dont_truncate_arname(kov_file* archive, const char* path, char* header) {
  if (traditional(archive)) {
    kov_bsd_truncate_arname(archive, path, header);
    return;
  }
  const char* name = base_name(path);
  size_t length = std::strlen(name);
  // The name field stays blank as prepare_member_headers left it, until build_long_names puts a
  // reference there.
  if (length > archive->target->ar_name_max) return;  // it goes to the long-name table
  put_name(archive, header, name, length);
}

void kov_bsd_truncate_arname(kov_file* archive, const char* path, char* header) {
  const char* name = base_name(path);
  size_t length = std::strlen(name);
  unsigned limit = archive->target->ar_name_max;
  // A name of exactly the limit fills it and gets no pad character, which differs from put_name
  // when the limit is below the field width.
  if (length >= limit) {
    std::memcpy(header, name, limit);
  } else {
    std::memcpy(header, name, length);
    header[length] = archive->target->ar_pad_char;
  }
}

void kov_suffix_truncate_arname(kov_file* archive, const char* path, char* header) {
  const char* name = base_name(path);
  size_t length = std::strlen(name);
  unsigned limit = archive->target->ar_name_max;
  if (length > limit) {
    std::memcpy(header, name, limit);
    if (length >= 2 && std::strcmp(name + length - 2, ".o") == 0) {
      // The ending replaces the last two characters kept, so an object remains recognizable by
      // name: with a limit of 15, the first 13 characters are followed by ".o". The limit must be
      // at least 2.
      header[limit - 2] = '.';
      header[limit - 1] = 'o';
    }
    length = limit;
  } else {
    std::memcpy(header, name, length);
  }
  // A name that fills all 16 bytes gets no pad, because the next byte belongs to the date.
  if (length < NAME_FIELD) header[length] = archive->target->ar_pad_char;
}

// ---------------------------------------------------------------------------------------------------------------
// Thin archives: member paths relative to the archive

const char* kov_archive_relative_member_path(const char* member_path, const char* archive_path) {
  // The result is shared by all calls, so a returned pointer is good only until the next one;
  // callers that keep the text must copy it.
  static std::string result;
  char* member = path_canonical_copy(member_path);
  char* archive = path_canonical_copy(archive_path);
  // When no canonical copy can be made, the path is used as it was given.
  const char* m = member != nullptr ? member : member_path;
  const char* a = archive != nullptr ? archive : archive_path;
  // Drop the leading elements the two paths share.
  for (;;) {
    const char* m_end = m;
    const char* a_end = a;
    while (*m_end != '\0' && !path_is_separator(*m_end)) ++m_end;
    while (*a_end != '\0' && !path_is_separator(*a_end)) ++a_end;
    // The last element of either path is never dropped, so the member keeps its file name and the
    // archive's file name is not taken for a directory.
    if (*m_end == '\0' || *a_end == '\0' || m_end - m != a_end - a ||
        file_name_compare_prefix(m, a, static_cast<uint64_t>(m_end - m)) != 0)
      break;
    m = m_end + 1;
    a = a_end + 1;
  }
  // One step up for every directory of the archive path that is left.
  result.clear();
  // Counts separators, not elements, so the archive's own file name adds no step. For member
  // "lib/x/a.o" and archive "lib/out/t.a", the shared "lib" is dropped, "out/t.a" gives one step,
  // and the result is "../x/a.o".
  for (const char* p = a; *p != '\0'; ++p)
    if (path_is_separator(*p)) result += "../";
  // Must come before the frees, since m usually points into the canonical copy.
  result += m;
  std::free(member);
  std::free(archive);
  return result.c_str();
}
