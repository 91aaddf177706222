// Byte-order loads and stores, bit fields, LEB128 and the generic fillers of target-vector slots.
#include "kov/kov.h"

#include <bit>
#include <cstring>

namespace {

const uint8_t* bytes_of(const void* p) { return static_cast<const uint8_t*>(p); }
uint8_t* bytes_of(void* p) { return static_cast<uint8_t*>(p); }

// The first byte ends up most significant: bytes 12 34 56 with n = 3 give 0x123456. n may be at
// most 8, or the leading bytes are shifted out of the top; n = 0 gives 0.
uint64_t load_be(const void* p, unsigned n) {
  uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = (v << 8) | bytes_of(p)[i];
  return v;
}

uint64_t load_le(const void* p, unsigned n) {
  uint64_t v = 0;
  // The test runs before the decrement, so the body sees n - 1 down to 0 and the unsigned index
  // cannot wrap inside it. Starting from the last byte makes the first one least significant: 12
  // 34 56 gives 0x563412.
  for (unsigned i = n; i-- > 0;) v = (v << 8) | bytes_of(p)[i];
  return v;
}

// Peels off the low byte first and so fills the buffer from its end. Bits that do not fit in n
// bytes are dropped without an error: 0x12345678 stored in three bytes writes 34 56 78.
void store_be(uint64_t v, void* p, unsigned n) {
  for (unsigned i = n; i-- > 0;) {
    bytes_of(p)[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

void store_le(uint64_t v, void* p, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    bytes_of(p)[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// Loads and stores of whole 2-, 4- and 8-byte words: one unaligned access and at most a byte swap, where the byte
// loops above take a shift and an or for every byte (every field of every record read goes through these).
template <typename word>
word swapped(word v) {
  if constexpr (sizeof(word) == 2) return __builtin_bswap16(v);
  else if constexpr (sizeof(word) == 4) return __builtin_bswap32(v);
  else return __builtin_bswap64(v);
}

template <typename word, std::endian order>
uint64_t load_word(const void* p) {
  word v;
  // Copying the bytes allows a p with no particular alignment, where dereferencing a cast pointer
  // would be undefined.
  std::memcpy(&v, p, sizeof v);
  if constexpr (order != std::endian::native) v = swapped(v);
  return v;
}

template <typename word, std::endian order>
void store_word(uint64_t value, void* p) {
  // The value has to be narrowed before the swap, or the wrong end of it would be kept: 0x12345
  // stored as a big-endian 16-bit word becomes 0x2345 and then the bytes 23 45.
  auto v = static_cast<word>(value);
  if constexpr (order != std::endian::native) v = swapped(v);
  std::memcpy(p, &v, sizeof v);
}

constexpr std::endian BIG = std::endian::big;
constexpr std::endian LITTLE = std::endian::little;

// Flipping the sign bit and subtracting it again borrows through the upper bits exactly when that
// bit was set. For 16 bits, 0xfffe becomes 0x7ffe and then -2, while 5 becomes 0x8005 and then 5
// again. bits must be 1 to 64, and v must be zero above them, as load_word leaves it.
int64_t sign_extend(uint64_t v, unsigned bits) {
  uint64_t sign = uint64_t{1} << (bits - 1);
  return static_cast<int64_t>((v ^ sign) - sign);
}

}  // namespace

uint64_t kov_load_be16(const void* p) { return load_word<uint16_t, BIG>(p); }
uint64_t kov_load_le16(const void* p) { return load_word<uint16_t, LITTLE>(p); }
int64_t kov_load_be16_signed(const void* p) { return sign_extend(load_word<uint16_t, BIG>(p), 16); }
int64_t kov_load_le16_signed(const void* p) { return sign_extend(load_word<uint16_t, LITTLE>(p), 16); }
void kov_store_be16(uint64_t v, void* p) { store_word<uint16_t, BIG>(v, p); }
void kov_store_le16(uint64_t v, void* p) { store_word<uint16_t, LITTLE>(v, p); }
// No machine word is three bytes wide, so the 24-bit forms use the byte loops and touch exactly
// three bytes, even at the end of a buffer.
uint64_t kov_load_be24(const void* p) { return load_be(p, 3); }
uint64_t kov_load_le24(const void* p) { return load_le(p, 3); }
void kov_store_be24(uint64_t v, void* p) { store_be(v, p, 3); }
void kov_store_le24(uint64_t v, void* p) { store_le(v, p, 3); }
uint64_t kov_load_be32(const void* p) { return load_word<uint32_t, BIG>(p); }
uint64_t kov_load_le32(const void* p) { return load_word<uint32_t, LITTLE>(p); }
int64_t kov_load_be32_signed(const void* p) { return sign_extend(load_word<uint32_t, BIG>(p), 32); }
int64_t kov_load_le32_signed(const void* p) { return sign_extend(load_word<uint32_t, LITTLE>(p), 32); }
void kov_store_be32(uint64_t v, void* p) { store_word<uint32_t, BIG>(v, p); }
void kov_store_le32(uint64_t v, void* p) { store_word<uint32_t, LITTLE>(v, p); }
uint64_t kov_load_be64(const void* p) { return load_word<uint64_t, BIG>(p); }
uint64_t kov_load_le64(const void* p) { return load_word<uint64_t, LITTLE>(p); }
// A 64-bit word already has its sign in the top bit, so a cast does what sign_extend does for the
// narrower widths.
int64_t kov_load_be64_signed(const void* p) { return static_cast<int64_t>(load_word<uint64_t, BIG>(p)); }
int64_t kov_load_le64_signed(const void* p) { return static_cast<int64_t>(load_word<uint64_t, LITTLE>(p)); }
void kov_store_be64(uint64_t v, void* p) { store_word<uint64_t, BIG>(v, p); }
void kov_store_le64(uint64_t v, void* p) { store_word<uint64_t, LITTLE>(v, p); }

// The width is given in bits but must be a whole number of bytes, 64 bits at most; a width of 12
// aborts. A width of 0 passes the check and writes nothing.
void kov_put_bits(uint64_t value, void* buffer, unsigned bits, bool big_endian) {
  if (bits % 8 != 0 || bits > 64) kov_internal_abort(__FILE__, __LINE__, "kov_put_bits");
  if (big_endian) store_be(value, buffer, bits / 8);
  else store_le(value, buffer, bits / 8);
}

// The result is zero-extended whatever the field holds, so a caller with a signed field has to
// extend it. A 40-bit field reads five bytes.
uint64_t kov_get_bits(const void* buffer, unsigned bits, bool big_endian) {
  if (bits % 8 != 0 || bits > 64) kov_internal_abort(__FILE__, __LINE__, "kov_get_bits");
  return big_endian ? load_be(buffer, bits / 8) : load_le(buffer, bits / 8);
}

namespace {

// One LEB128 number from p, stopping at end when it is given: groups past the 64th bit are consumed but never
// shifted in, and a signed number takes the sign of its last group. Returns the byte after the number.
const uint8_t* decode_leb128(const uint8_t* p, const uint8_t* end, bool is_signed, uint64_t* out) {
  uint64_t result = 0;
  unsigned shift = 0;
  uint8_t byte = 0;
  // Without an end the loop stops at the first byte whose top bit is clear, so the data must
  // contain one. When p already equals end, the number is 0 and p comes back unmoved.
  while (end == nullptr || p < end) {
    byte = *p++;
    // The low seven bits come first: e5 8e 26 gives 0x65 + (0x0e << 7) + (0x26 << 14) = 624485.
    // The tenth group lands at shift 63 with room for one bit, and a shift of 64 or more would be
    // undefined.
    if (shift < 64) result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    shift += 7;
    if ((byte & 0x80) == 0) break;
  }
  // shift already points past the last group, so the fill starts right above it: the single byte
  // 7e leaves shift at 7, has bit 0x40 set and yields -2.
  if (is_signed && shift < 64 && (byte & 0x40) != 0) result |= ~uint64_t{0} << shift;
  *out = result;
  return p;
}

}  // namespace

uint64_t kov_read_uleb128(const uint8_t* buffer, unsigned* count) {
  uint64_t result;
  const uint8_t* next = decode_leb128(buffer, nullptr, false, &result);
  // The count includes the terminating byte, so buffer + count is where the next item starts.
  if (count != nullptr) *count = static_cast<unsigned>(next - buffer);
  return result;
}

int64_t kov_read_sleb128(const uint8_t* buffer, unsigned* count) {
  uint64_t result;
  const uint8_t* next = decode_leb128(buffer, nullptr, true, &result);
  if (count != nullptr) *count = static_cast<unsigned>(next - buffer);
  return static_cast<int64_t>(result);
}

// File data may hold any number of continuation bytes up to end.
uint64_t kov_read_leb128_bounded(const uint8_t** cursor, bool is_signed, const uint8_t* end) {
  uint64_t result;
  *cursor = decode_leb128(*cursor, end, is_signed, &result);
  // A signed number is returned as its 64-bit two's complement pattern, which the caller casts
  // back. A number cut off by end yields the groups read so far, with the cursor left at end.
  return result;
}

uint8_t* kov_write_uleb128(uint8_t* buffer, uint8_t* end, uint64_t value) {
  uint8_t* p = buffer;
  do {
    // A byte is still stored when p equals end, so end is the last byte that may be written, not
    // the one after it. On a null return the earlier bytes have already been written.
    if (p > end) return nullptr;
    uint8_t byte = value & 0x7f;
    value >>= 7;
    // The top bit says that more groups follow: 300 is written as ac 02. Testing at the bottom of
    // the loop gives the value 0 its one byte.
    if (value != 0) byte |= 0x80;
    *p++ = byte;
  } while (value != 0);
  return p;
}

unsigned kov_ceil_log2(uint64_t n) {
  if (n <= 1) return 0;
  unsigned bits = 0;
  // Counting the bits of n - 1 keeps exact powers of two from rounding up: 8 gives 3 (from 7), 9
  // gives 4 (from 8).
  for (uint64_t v = n - 1; v != 0; v >>= 1) ++bits;
  return bits;
}

// ---------------------------------------------------------------------------------------------------------------
// Generic fillers

bool kov_op_false(kov_file*) { return false; }
bool kov_op_true(kov_file*) { return true; }
void kov_no_cleanup(kov_file*) {}
// Sets an error before it fails, unlike kov_op_false, whose false is a plain answer and leaves the
// last error alone.
bool kov_op_invalid(kov_file*) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return false;
}
int64_t kov_op_invalid_zero(kov_file*) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return 0;
}
int64_t kov_op_invalid_minus_one(kov_file*) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return -1;
}
kov_probe_cleanup_fn kov_probe_wrong_format(kov_file*) {
  kov_set_error(KOV_ERR_WRONG_FORMAT);
  return nullptr;
}
void* kov_no_member_header(kov_file*) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return nullptr;
}
const char* kov_core_no_command(kov_file*) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return nullptr;
}
int kov_core_no_signal(kov_file*) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return 0;
}
int kov_core_no_pid(kov_file*) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return 0;
}
bool kov_core_never_matches(kov_file*, kov_file*) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return false;
}
// For the private-data hooks true means that there was nothing to do, so the caller carries on.
bool kov_no_merge_private(kov_file*, kov_link_info*) { return true; }
bool kov_no_copy_private(kov_file*, kov_file*) { return true; }
bool kov_no_private_flags(kov_file*, uint32_t) { return true; }
bool kov_no_copy_section_private(kov_file*, kov_section*, kov_file*, kov_section*) { return true; }
bool kov_no_copy_symbol_private(kov_file*, kov_symbol*, kov_file*, kov_symbol*) { return true; }
bool kov_no_print_private(kov_file*, std::FILE*) { return true; }
bool kov_generic_init_section_private(kov_file*, kov_section*, kov_file*, kov_section*, kov_link_info*) { return true; }
// Room in bytes for one pointer, the null terminator that kov_no_relocs stores; the two fillers
// have to agree.
int64_t kov_empty_reloc_bound(kov_file*, kov_section*) { return sizeof(kov_reloc_entry*); }
int64_t kov_no_relocs(kov_file*, kov_section*, kov_reloc_entry** relocs, kov_symbol**) {
  relocs[0] = nullptr;
  return 0;
}
void kov_no_set_relocs(kov_file*, kov_section*, kov_reloc_entry**, unsigned) {}
void kov_generic_attach_relocs(kov_file*, kov_section* section, kov_reloc_entry** relocs, unsigned count) {
  // The section keeps the caller's array itself, not a copy, so the array must live as long as the
  // section uses it.
  section->output_relocs = relocs;
  section->reloc_count = count;
}
bool kov_generic_no_group(kov_file*, const kov_section*) { return false; }
const char* kov_generic_no_group_name(kov_file*, const kov_section*) { return nullptr; }
bool kov_generic_keep_group(kov_file*, kov_section*) { return true; }
// Aborts where the other fillers report an error, so a target may use it only where the slot is
// not called.
bool _kov_generic_get_section_contents_in_window(kov_file*, kov_section*, kov_window*, uint64_t, uint64_t) {
  kov_internal_abort(__FILE__, __LINE__, "_kov_generic_get_section_contents_in_window");
}
