// Two-Way substring search (Crochemore and Perrin) with a shift table for long needles.
#include "pellix/import/strstr.h"

#include <cstdint>
#include <cstring>

namespace {

// Below this length the search runs without a shift table, since filling 256 entries and then one
// per needle byte pays off only when the shifts are long.
constexpr std::size_t LONG_NEEDLE = 32;

// A window of the haystack whose bytes are known to exist, grown only after checking for the NUL.
struct haystack_window {
  const unsigned char* start;
  // The bytes [0, known) from start hold no NUL, and available keeps it so by scanning only the
  // part beyond known before raising it.
  std::size_t known;
  // True when the haystack holds the bytes [j, j + n), none of them the NUL.
  bool available(std::size_t j, std::size_t n) {
    if (j + n > known) {
      if (std::memchr(start + known, '\0', j + n - known) != nullptr) return false;
      known = j + n;
    }
    return true;
  }
};

// Finds the lexicographically largest suffix of the needle in one pass, or the largest under the
// opposite byte order when reversed is set. The candidate starts at suffix + 1 and a rival is
// compared with it at offset k, while p is the period of the candidate as read so far. For
// "abcabc" the normal order answers 1 with period 3 (suffix "cabc"); the reversed order answers
// SIZE_MAX, the whole needle.
std::size_t max_suffix(const unsigned char* needle, std::size_t n, bool reversed, std::size_t* period) {
  std::size_t suffix = SIZE_MAX;  // one before the suffix start
  std::size_t j = 0;
  std::size_t k = 1;
  std::size_t p = 1;
  while (j + k < n) {
    const unsigned char a = needle[j + k];
    // While suffix is SIZE_MAX the sum wraps round, so k = 1 reads needle[0].
    const unsigned char b = needle[suffix + k];
    if (reversed ? a > b : a < b) {
      // The rival loses, so all that was read up to here joins the candidate and becomes its new
      // period.
      j += k;
      k = 1;
      p = j - suffix;
    } else if (a == b) {
      if (k != p) {
        ++k;
      } else {
        // A whole period has matched, so the rival moves on by one period and the comparison
        // starts over.
        j += p;
        k = 1;
      }
    } else {
      // The rival wins and becomes the candidate, with nothing yet known of its period.
      suffix = j++;
      k = p = 1;
    }
  }
  *period = p;
  return suffix;
}

// Each window is compared from the critical position rightwards first, then the left half
// backwards. The window must be checked with available before its bytes are read.
const char* two_way_short_needle(haystack_window& hay, const unsigned char* needle, std::size_t n) {
  std::size_t period;
  const std::size_t suffix = two_way_critical_factorization(needle, n, &period);
  const unsigned char* h = hay.start;
  if (std::memcmp(needle, needle + period, suffix) == 0) {
    // Periodic needle: remember how much of the left half is known to match after a shift by the period.
    std::size_t memory = 0;
    for (std::size_t j = 0; hay.available(j, n);) {
      std::size_t i = suffix > memory ? suffix : memory;
      while (i < n && needle[i] == h[i + j]) ++i;
      // The right half matched. The left half is compared down to memory only, as the bytes before
      // it matched in the previous window.
      if (i >= n) {
        i = suffix - 1;
        while (memory < i + 1 && needle[i] == h[i + j]) --i;
        // Adding 1 to both sides lets an i that has wrapped below 0 still count as less than
        // memory.
        if (i + 1 < memory + 1) return reinterpret_cast<const char*>(h + j);
        j += period;
        // After a shift by the period the first n - period bytes match already: 3 of the 6 for
        // "abcabc" with period 3.
        memory = n - period;
      } else {
        // A mismatch in the right half at i rules out every start up to i - suffix: with suffix 2
        // and a mismatch at 4 the window moves by 3.
        j += i - suffix + 1;
        memory = 0;
      }
    }
    return nullptr;
  }
  // The halves do not repeat, so a left-half mismatch allows a fixed shift and nothing need be
  // remembered. "aab" splits at 2, giving max(2, 1) + 1 = 3.
  const std::size_t shift = (suffix > n - suffix ? suffix : n - suffix) + 1;
  for (std::size_t j = 0; hay.available(j, n);) {
    std::size_t i = suffix;
    while (i < n && needle[i] == h[i + j]) ++i;
    if (i >= n) {
      i = suffix - 1;
      while (i != SIZE_MAX && needle[i] == h[i + j]) --i;
      if (i == SIZE_MAX) return reinterpret_cast<const char*>(h + j);
      j += shift;
    } else {
      j += i - suffix + 1;
    }
  }
  return nullptr;
}

}  // namespace

std::size_t two_way_critical_factorization(const unsigned char* needle, std::size_t length,
                                           std::size_t* period) {
  // Too short for the suffix scan; the right half is the last byte alone. The length must not be
  // 0, or the result wraps.
  if (length < 3) {
    *period = 1;
    return length - 1;
  }
  std::size_t forward_period;
  std::size_t reverse_period;
  const std::size_t forward = max_suffix(needle, length, false, &forward_period);
  const std::size_t reverse = max_suffix(needle, length, true, &reverse_period);
  // The later of the two starts is the critical position. The 1 is added before comparing so that
  // SIZE_MAX, the whole needle, becomes 0 rather than the largest value.
  if (reverse + 1 < forward + 1) {
    *period = forward_period;
    return forward + 1;
  }
  *period = reverse_period;
  return reverse + 1;
}

const char* two_way_long_needle(const unsigned char* haystack, std::size_t available,
                                const unsigned char* needle, std::size_t n) {
  haystack_window hay{haystack, available};
  std::size_t period;
  const std::size_t suffix = two_way_critical_factorization(needle, n, &period);
  std::size_t shift_table[256];
  for (std::size_t& s : shift_table) s = n;
  // Ascending order makes the last occurrence of a byte win. The needle's final byte gets 0, and a
  // byte that does not occur keeps n.
  for (std::size_t i = 0; i < n; ++i) shift_table[needle[i]] = n - i - 1;
  const unsigned char* h = haystack;
  if (std::memcmp(needle, needle + period, suffix) == 0) {
    std::size_t memory = 0;
    for (std::size_t j = 0; hay.available(j, n);) {
      std::size_t shift = shift_table[h[j + n - 1]];
      if (shift > 0) {
        // The remembered prefix rules out such a short shift as well, so the window moves by the
        // prefix's length instead.
        if (memory != 0 && shift < period) shift = n - period;
        // The table shift is not a multiple of the period in general, so the remembered prefix no
        // longer holds.
        memory = 0;
        j += shift;
        continue;
      }
      // The table gave 0, so the window's last byte is known to match and the scan can stop at n -
      // 1.
      std::size_t i = suffix > memory ? suffix : memory;
      while (i < n - 1 && needle[i] == h[i + j]) ++i;
      if (i >= n - 1) {
        i = suffix - 1;
        while (memory < i + 1 && needle[i] == h[i + j]) --i;
        if (i + 1 < memory + 1) return reinterpret_cast<const char*>(h + j);
        j += period;
        memory = n - period;
      } else {
        j += i - suffix + 1;
        memory = 0;
      }
    }
    return nullptr;
  }
  const std::size_t full_shift = (suffix > n - suffix ? suffix : n - suffix) + 1;
  for (std::size_t j = 0; hay.available(j, n);) {
    const std::size_t shift = shift_table[h[j + n - 1]];
    if (shift > 0) {
      j += shift;
      continue;
    }
    std::size_t i = suffix;
    while (i < n - 1 && needle[i] == h[i + j]) ++i;
    if (i >= n - 1) {
      i = suffix - 1;
      while (i != SIZE_MAX && needle[i] == h[i + j]) --i;
      if (i == SIZE_MAX) return reinterpret_cast<const char*>(h + j);
      j += full_shift;
    } else {
      j += i - suffix + 1;
    }
  }
  return nullptr;
}

namespace zul {

const char* strstr(const char* haystack_text, const char* needle_text) {
  const auto* haystack = reinterpret_cast<const unsigned char*>(haystack_text);
  const auto* needle = reinterpret_cast<const unsigned char*>(needle_text);
  // Walk both together: a needle longer than the haystack is refused without reading further.
  const unsigned char* h = haystack;
  const unsigned char* nd = needle;
  bool all_matched = true;
  while (*h != 0 && *nd != 0) all_matched &= *h++ == *nd++;
  if (*nd != 0) return nullptr;
  // An empty needle ends here too, and matches at the start.
  if (all_matched) return haystack_text;
  const std::size_t needle_length = static_cast<std::size_t>(nd - needle);
  // Position 0 has just failed, so the search goes on from the next place where the needle's first
  // byte occurs.
  const auto* from = reinterpret_cast<const unsigned char*>(std::strchr(haystack_text + 1, needle_text[0]));
  if (from == nullptr || needle_length == 1) return reinterpret_cast<const char*>(from);
  // The walk above passed needle_length haystack bytes without meeting the NUL. What of that lies
  // beyond from need not be scanned again; if nothing does, only the byte that strchr found is
  // known.
  const unsigned char* proven_end = haystack + needle_length;
  const std::size_t known = proven_end > from ? static_cast<std::size_t>(proven_end - from) : 1;
  if (needle_length < LONG_NEEDLE) {
    haystack_window hay{from, known};
    return two_way_short_needle(hay, needle, needle_length);
  }
  return two_way_long_needle(from, known, needle, needle_length);
}

}  // namespace zul
