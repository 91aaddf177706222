// Argument vectors (split, copy, write back, @-file expansion) and concatenation of text lists.
#include "support/strings.h"

#include <cstdlib>
#include <cstring>

#include "pellix/import/services.h"
#include "support/alloc.h"

// Builds and edits null-terminated arrays of heap texts, and joins lists of texts into one block.
// Splitting alternates skip_spaces and read_word; @-file expansion sends a file's contents down
// the same path, splices the words over the argument that named it and looks at that position
// again. Joining measures the pieces first, then copies them into a block of that size plus a NUL.
// The vectors own both the array and its texts, and argv_free releases them together. This shared
// buffer stays null until a caller sets it.
char* concat_buffer = nullptr;

void hex_digits_init() {}

// The ending null is not counted, so code that sizes an array from this adds one.
int argv_count(char* const* vector) {
  int count = 0;
  if (vector != nullptr)
    while (vector[count] != nullptr) ++count;
  return count;
}

char** argv_duplicate(char* const* vector) {
  if (vector == nullptr) return nullptr;
  const int count = argv_count(vector);
  char** copy = static_cast<char**>(malloc_or_die((static_cast<std::uint64_t>(count) + 1) * sizeof(char*)));
  for (int i = 0; i < count; ++i) copy[i] = strdup_or_die(vector[i]);
  copy[count] = nullptr;
  return copy;
}

void argv_free(char** vector) {
  if (vector == nullptr) return;
  for (char** p = vector; *p != nullptr; ++p) std::free(*p);
  std::free(vector);
}

namespace {

const char* skip_spaces(const char* p) {
  while (char_is_space(*p)) ++p;
  return p;
}

// Reads one word at p into scratch, dropping quotes and escapes; answers where it stopped.
const char* read_word(const char* p, char* scratch) {
  bool escape = false;
  bool single_quote = false;
  bool double_quote = false;
  char* out = scratch;
  for (; *p != '\0'; ++p) {
    const char c = *p;
    if (char_is_space(c) && !single_quote && !double_quote && !escape) break;
    // Escapes are handled ahead of the quote states, so a backslash also works inside single
    // quotes: 'a\'b' gives a'b. A backslash that ends the text is dropped.
    if (escape) {
      *out++ = c;
      escape = false;
    } else if (c == '\\') {
      escape = true;
    } else if (single_quote) {
      if (c == '\'') single_quote = false;
      else *out++ = c;
    } else if (double_quote) {
      if (c == '"') double_quote = false;
      else *out++ = c;
    } else if (c == '\'') {
      single_quote = true;
    } else if (c == '"') {
      double_quote = true;
    } else {
      *out++ = c;
    }
  }
  *out = '\0';
  return p;
}

}  // namespace

char** argv_from_string(const char* text) {
  if (text == nullptr) return nullptr;
  int room = 8;
  int count = 0;
  char** vector = static_cast<char**>(malloc_or_die(room * sizeof(char*)));
  // Each input character yields at most one output character, so the text's own length is enough
  // for any word.
  char* scratch = static_cast<char*>(malloc_or_die(std::strlen(text) + 1));
  const char* p = skip_spaces(text);
  // The body runs at least once, so empty or blank text gives one empty word; at_file_words tests
  // for blank data first to get none instead.
  do {
    // One slot is kept for the ending null: with room 8 the array grows to 16 when count is 7,
    // before the eighth word and its null are stored.
    if (count >= room - 1) {
      room *= 2;
      vector = static_cast<char**>(realloc_or_die(vector, static_cast<std::uint64_t>(room) * sizeof(char*)));
    }
    p = read_word(p, scratch);
    vector[count++] = strdup_or_die(scratch);
    vector[count] = nullptr;
    p = skip_spaces(p);
  } while (*p != '\0');
  std::free(scratch);
  return vector;
}

int argv_write(char* const* vector, std::FILE* stream) {
  if (stream == nullptr) return 1;
  for (; vector != nullptr && *vector != nullptr; ++vector) {
    const char* word = *vector;
    // An empty word is written as "" because a bare empty line would be skipped as white space
    // when read back.
    if (*word == '\0' && (std::fputc('"', stream) == EOF || std::fputc('"', stream) == EOF)) return 1;
    for (; *word != '\0'; ++word) {
      const char c = *word;
      if ((char_is_space(c) || c == '\\' || c == '\'' || c == '"') && std::fputc('\\', stream) == EOF) return 1;
      if (std::fputc(c, stream) == EOF) return 1;
    }
    if (std::fputc('\n', stream) == EOF) return 1;
  }
  return 0;
}

namespace {

constexpr int AT_FILE_LIMIT = 2000;

// Closes a C stream when it goes out of scope.
struct stream_closer {
  std::FILE* stream;
  ~stream_closer() {
    if (stream != nullptr) std::fclose(stream);
  }
};

// The whole contents of an @-file, NUL-terminated, or null when it cannot be read.
char* read_at_file(std::FILE* stream) {
  if (std::fseek(stream, 0, SEEK_END) != 0) return nullptr;
  const long end = std::ftell(stream);
  if (end < 0 || std::fseek(stream, 0, SEEK_SET) != 0) return nullptr;
  const std::size_t size = static_cast<std::size_t>(end);
  char* data = static_cast<char*>(malloc_or_die(size + 1));
  const std::size_t got = std::fread(data, 1, size, stream);
  // A short count without a stream error is accepted, since a text-mode read may give fewer bytes
  // than the size found; the NUL therefore goes at got, not size.
  if (got != size && std::ferror(stream)) {
    std::free(data);
    return nullptr;
  }
  data[got] = '\0';
  return data;
}

// Words of an @-file's data: none for data of white space only.
char** at_file_words(const char* data) {
  if (*skip_spaces(data) == '\0') {
    char** none = static_cast<char**>(malloc_or_die(sizeof(char*)));
    none[0] = nullptr;
    return none;
  }
  return argv_from_string(data);
}

// Replaces argument i of the vector by the words, which change owner.
void splice_words(int* count, char*** vector, int i, char** words) {
  const int word_count = argv_count(words);
  char** v = *vector;
  std::free(v[i]);
  v = static_cast<char**>(
      realloc_or_die(v, (static_cast<std::uint64_t>(*count) + word_count + 1) * sizeof(char*)));
  // Moves the arguments after i together with the ending null, hence count - i pointers. With
  // count 3, i 1 and two words, slots 2 and 3 move to 3 and 4, and count becomes 4. With no words
  // the tail moves down by one.
  std::memmove(v + i + word_count, v + i + 1, static_cast<std::size_t>(*count - i) * sizeof(char*));
  std::memcpy(v + i, words, static_cast<std::size_t>(word_count) * sizeof(char*));
  // Only the array is freed; its texts now belong to the vector.
  std::free(words);
  *count += word_count - 1;
  *vector = v;
}

}  // namespace

void argv_expand_at_files(int* count, char*** vector) {
  char** const callers_vector = *vector;
  int limit = AT_FILE_LIMIT;
  for (int i = 1; i < *count;) {
    const char* argument = (*vector)[i];
    if (argument[0] != '@') {
      ++i;
      continue;
    }
    // Bounds files that name themselves or each other. Every argument starting with @ uses up one
    // try, even if it cannot be opened, and the 2000th ends the program.
    if (--limit == 0) {
      std::fprintf(stderr, "%s: error: too many @-files encountered\n", (*vector)[0]);
      exit_with_cleanup(1);
    }
    const char* name = argument + 1;
    pellix_file_status status;
    // An argument whose file cannot be found or read stays in place as an ordinary argument.
    if (pellix_services().file_status(name, &status) != 0) {
      ++i;
      continue;
    }
    if (status.kind == PELLIX_FILE_DIRECTORY) {
      std::fprintf(stderr, "%s: error: @-file refers to a directory\n", (*vector)[0]);
      exit_with_cleanup(1);
    }
    stream_closer file{std::fopen(name, "r")};
    char* data = file.stream != nullptr ? read_at_file(file.stream) : nullptr;
    if (data == nullptr) {
      ++i;
      continue;
    }
    char** words = at_file_words(data);
    std::free(data);
    // splice_words frees and reallocates what it is given, so the first expansion switches to a
    // private copy; later ones see a different pointer and reuse it.
    if (*vector == callers_vector) *vector = argv_duplicate(*vector);
    // argument and name may point into the text freed here, so neither can be used afterwards.
    splice_words(count, vector, i, words);
    // Argument i is examined again: an inserted word may itself name an @-file.
  }
}

// The buffer needs room for concat_total_length_list(pieces) + 1 bytes and must not overlap the
// pieces.
char* concat_copy_into_list(char* buffer, const char* const* pieces) {
  char* end = buffer;
  for (; *pieces != nullptr; ++pieces) {
    const std::size_t length = std::strlen(*pieces);
    std::memcpy(end, *pieces, length);
    end += length;
  }
  *end = '\0';
  return buffer;
}

unsigned long concat_total_length_list(const char* const* pieces) {
  unsigned long total = 0;
  for (; *pieces != nullptr; ++pieces) total += std::strlen(*pieces);
  return total;
}

char* concat_strings_list(const char* const* pieces) {
  char* text = static_cast<char*>(malloc_or_die(concat_total_length_list(pieces) + 1));
  return concat_copy_into_list(text, pieces);
}

char* concat_strings_free_first_list(char* earlier, const char* const* pieces) {
  char* text = concat_strings_list(pieces);
  std::free(earlier);
  return text;
}
