// getdelim and getline: read up to a delimiter into a buffer that grows as needed.
#include "pellix/import/getline.h"

#include <cerrno>
#include <cstdint>

#include "pellix/import/alloc.h"

namespace zul {

namespace {
constexpr std::size_t INITIAL_SIZE = 120;
constexpr std::size_t SIZE_CAP = std::size_t{1} << 63;

// Makes room for index + 1 bytes; false with errno set when that is impossible.
bool grow_for(char** buffer, std::size_t* size, std::size_t index) {
  // Strictly less, so the slot after index stays free for the NUL: with a size of 120, index 118
  // fits, while index 119 grows the buffer to 241.
  if (index + 1 < *size) return true;
  std::size_t grown = *size > (SIZE_CAP - 1) / 2 ? SIZE_CAP : *size * 2 + 1;
  if (index + 1 >= grown) {
    errno = EOVERFLOW;
    return false;
  }
  char* moved = static_cast<char*>(zul::realloc(*buffer, grown));
  if (moved == nullptr) {
    errno = ENOMEM;
    return false;
  }
  *buffer = moved;
  *size = grown;
  return true;
}
}  // namespace

ssize_t getdelim(char** buffer, std::size_t* size, int delimiter, std::FILE* stream) {
  if (buffer == nullptr || size == nullptr || stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (*buffer == nullptr || *size == 0) {
    char* fresh = static_cast<char*>(zul::realloc(*buffer, INITIAL_SIZE));
    if (fresh == nullptr) {
      errno = ENOMEM;
      return -1;
    }
    *buffer = fresh;
    *size = INITIAL_SIZE;
  }
  std::size_t stored = 0;
  for (;;) {
    const int c = std::getc(stream);
    if (c == EOF) break;
    // Growth comes before the store, so stored is still a slot inside the old buffer when it
    // fails, and the text read so far can be ended there.
    if (!grow_for(buffer, size, stored)) {
      (*buffer)[stored] = '\0';
      return -1;
    }
    (*buffer)[stored++] = static_cast<char>(c);
    // getc yields 0 to 255, so the delimiter is brought into that range too: a negative char value
    // such as -1 matches byte 255.
    if (c == static_cast<unsigned char>(delimiter)) break;
  }
  (*buffer)[stored] = '\0';
  // Input that ends after some bytes still returns them as a line without a delimiter.
  if (stored == 0) return -1;
  return static_cast<ssize_t>(stored);
}

ssize_t getline(char** buffer, std::size_t* size, std::FILE* stream) {
  return zul::getdelim(buffer, size, '\n', stream);
}

}  // namespace zul
