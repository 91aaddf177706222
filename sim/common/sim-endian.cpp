// Byte-order helpers: locating a sub-word inside a wider value.
#include "sim/common/sim-endian.h"

namespace {
template <typename T>
void *word_offset(T *value, int sizeof_word, int word) {
  constexpr int size = static_cast<int>(sizeof(T));
  int offset = sizeof_word * word;
  if (!(offset + sizeof_word <= size))
    sim_assert_fail(nullptr, "@sim-n-endian", __LINE__, "offset + sizeof_word <= sizeof(unsigned_N)");
  if (!(word < (size / sizeof_word)))
    sim_assert_fail(nullptr, "@sim-n-endian", __LINE__, "word < (sizeof (unsigned_N) / sizeof_word)");
  if (!((size % sizeof_word) == 0))
    sim_assert_fail(nullptr, "@sim-n-endian", __LINE__, "(sizeof (unsigned_N) % sizeof_word) == 0");
  // Word 0 is the most significant sub-word on the little-endian host.
  return reinterpret_cast<unsigned char *>(value) + size - offset - sizeof_word;
}
}  // namespace

void *sim_endian_word_offset_1(std::uint8_t *v, int s, int w) { return word_offset(v, s, w); }
void *sim_endian_word_offset_2(std::uint16_t *v, int s, int w) { return word_offset(v, s, w); }
void *sim_endian_word_offset_4(std::uint32_t *v, int s, int w) { return word_offset(v, s, w); }
void *sim_endian_word_offset_8(std::uint64_t *v, int s, int w) { return word_offset(v, s, w); }
void *sim_endian_word_offset_16(sim_uint128 *v, int s, int w) { return word_offset(v, s, w); }
