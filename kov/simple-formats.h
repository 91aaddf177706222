// What the raw and text object formats share: their vector frame, a buffered character reader, the
// address-sorted list of written chunks and hex text helpers.
#pragma once

#include "kov/kov-target.h"

#include <cstdint>

// ---------------------------------------------------------------------------------------------------------------
// Reading records a character at a time

// Characters of a text-format file read through the file's I/O layer in blocks. next() answers a byte value,
// END at a plain end of input (the error code then reads KOV_ERR_TRUNCATED) or FAILED on a read error.
class kov_char_reader {
 public:
  static constexpr int END = -1;
  static constexpr int FAILED = -2;

  explicit kov_char_reader(kov_file* file) : file_(file) {}
  kov_char_reader(const kov_char_reader&) = delete;
  kov_char_reader& operator=(const kov_char_reader&) = delete;

  bool seek(uint64_t position);
  int next() { return at_ < filled_ ? block_[at_++] : refill(); }
  // The file position of the character next() answers next.
  uint64_t position() const { return block_start_ + at_; }
  // Reads count characters into out; false at an end of input or read error inside them.
  bool read(char* out, uint64_t count);

 private:
  int refill();

  kov_file* file_;
  uint8_t block_[4096];
  uint64_t block_start_ = 0;
  uint32_t at_ = 0;
  uint32_t filled_ = 0;
  int end_result_ = 0;  // END or FAILED once the input gave out
};

// ---------------------------------------------------------------------------------------------------------------
// Chunks of written bytes

// A run of bytes written to a text-format output file, kept on the file's pool until the file is closed.
struct ihex_data_chunk {
  ihex_data_chunk* next;
  uint8_t* data;
  uint64_t address;
  uint64_t size;
};

// The chunks of one output file, in address order.
struct kov_chunk_list {
  ihex_data_chunk* head;
  ihex_data_chunk* tail;
};

// Copies the bytes into a new chunk at the address and puts it into the list: behind the tail when it is not
// below the tail (sections written in address order cost constant time), else before the first chunk that is
// not below it. False (error set) when the pool has no room.
bool kov_chunk_list_add(kov_file* file, kov_chunk_list* list, uint64_t address, const void* bytes, uint64_t count);

// True for a section whose bytes a loader would place: allocated and loaded.
inline bool kov_is_loadable(const kov_section* section) {
  return (section->flags & (KOV_SEC_ALLOC | KOV_SEC_LOAD)) == (KOV_SEC_ALLOC | KOV_SEC_LOAD);
}

// ---------------------------------------------------------------------------------------------------------------
// Hex text

// Two upper-case hex digits of the byte; answers the position behind them.
inline char* kov_put_hex_byte(char* out, unsigned byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  out[0] = digits[(byte >> 4) & 0xf];
  out[1] = digits[byte & 0xf];
  return out + 2;
}

// The value of two hex digits, or -1 when either is not a hex digit.
int kov_hex_pair(const char* text);

// A character as a message shows it: itself when printable, else a backslash and three octal digits.
struct kov_shown_character {
  char text[8];
};
kov_shown_character kov_show_character(int c);

// Section names ".sec1", ".sec2", ... of the formats whose records carry no names, copied onto the pool.
kov_section* kov_add_numbered_section(kov_file* file, kov_section_flags flags);

// ---------------------------------------------------------------------------------------------------------------
// The vector frame

kov_file* kov_no_archive_member(kov_file* archive, kov_file* previous);
kov_file* kov_no_archive_member_at(kov_file* archive, uint64_t index);
bool kov_arch_unknown_is_default(kov_file* file, kov_arch_number arch, uint32_t mach);
bool kov_arch_set_or_unknown(kov_file* file, kov_arch_number arch, uint32_t mach);
void kov_describe_symbol(kov_file* file, kov_symbol* symbol, kov_symbol_info* info);

// Reads a section whose bytes are decoded from records: the first request decodes the whole section into a
// buffer of its size on the pool (kept only when decoding succeeded); every request copies from it.
using kov_section_decoder = bool (*)(kov_file* file, kov_section* section, uint8_t* out);
bool kov_read_decoded_section(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count,
                              kov_section_decoder decode);

// The frame of a raw or text format: no byte order, names in archive headers padded with blanks up to 16, no
// archive reading; archives of these files are written by the generic writer when writes_archives is set.
constexpr kov_target_vector kov_simple_format_vector(const char* name, kov_flavour flavour, kov_file_flags object_flags,
                                                     kov_section_flags section_flags, bool writes_archives) {
  kov_target_vector v = kov_generic_vector(name, flavour, KOV_UNKNOWN_ENDIAN, KOV_UNKNOWN_ENDIAN);
  v.object_flags = object_flags;
  v.section_flags = section_flags;
  v.ar_pad_char = ' ';
  v.ar_name_max = 16;
  v.probe_archive = kov_probe_wrong_format;
  v.read_archive_map = kov_op_invalid;
  v.read_long_name_table = kov_op_invalid;
  v.read_member_header = kov_no_member_header;
  v.next_member = kov_no_archive_member;
  v.member_at_index = kov_no_archive_member_at;
  v.start_archive = writes_archives ? kov_archive_make_data : kov_op_invalid;
  v.finish_archive = writes_archives ? kov_archive_write : kov_op_invalid;
  v.build_long_name_table = [](kov_file*, char** table, uint64_t* size, const char** name) {
    *table = nullptr;
    *size = 0;
    *name = nullptr;
    return true;
  };
  v.truncate_member_name = [](kov_file*, const char*, char*) {};
  v.write_archive_map = [](kov_file*, uint64_t, kov_ar_map_item*, unsigned, uint64_t) { return true; };
  v.write_member_header = [](kov_file*, kov_file*) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  };
  v.refresh_map_timestamp = kov_op_invalid;
  v.finish_object = kov_op_true;
  v.start_object = kov_op_true;
  return v;
}
