// Character tables, argument vectors, @-file expansion and concatenation.
#include "support/strings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/alloc.h"

namespace {

using words = std::vector<std::string>;

// Null and a vector holding just its terminator both come back as an empty list. The strings are
// copied, so the result stays valid after the vector is freed.
words to_words(char* const* vector) {
  words out;
  for (; vector != nullptr && *vector != nullptr; ++vector) out.emplace_back(*vector);
  return out;
}

TEST(CharTables, AsciiClassesAgreeWithTheCLocale) {
  struct cls {
    std::uint16_t mask;
    int (*reference)(int);
  };
  const cls classes[] = {
      {CHAR_CLASS_BLANK, isblank}, {CHAR_CLASS_CONTROL, iscntrl}, {CHAR_CLASS_DIGIT, isdigit},
      {CHAR_CLASS_LOWER, islower}, {CHAR_CLASS_PRINT, isprint},   {CHAR_CLASS_PUNCT, ispunct},
      {CHAR_CLASS_SPACE, isspace}, {CHAR_CLASS_UPPER, isupper},   {CHAR_CLASS_XDIGIT, isxdigit},
  };
  for (int c = 0; c < 128; ++c) {
    // The ctype functions may return any nonzero int for a match, so the result is reduced to a
    // bool before comparing.
    for (const cls& k : classes) EXPECT_EQ(char_has_class(c, k.mask), k.reference(c) != 0) << c;
    EXPECT_EQ(char_is_ident_start(c), std::isalpha(c) || c == '_') << c;
    EXPECT_EQ(char_has_class(c, CHAR_CLASS_LINE_BREAK), c == '\n' || c == '\r') << c;
    // NUL belongs to this class although isspace rejects it, while newline and carriage return are
    // left to the line-break class.
    EXPECT_EQ(char_has_class(c, CHAR_CLASS_NONBREAK_SPACE), c == 0 || (std::isspace(c) && c != '\n' && c != '\r'))
        << c;
    EXPECT_EQ(char_to_lower(c), std::tolower(c));
    EXPECT_EQ(char_to_upper(c), std::toupper(c));
  }
  // Bytes above ASCII have no class, map to themselves in both case tables and have no hex value.
  for (int c = 128; c < 256; ++c) {
    EXPECT_EQ(char_class_table[c], 0) << c;
    EXPECT_EQ(char_lower_table[c], c);
    EXPECT_EQ(char_upper_table[c], c);
    EXPECT_EQ(hex_value_table[c], HEX_VALUE_BAD);
  }
}

TEST(CharTables, HexValuesUnderBothNames) {
  hex_digits_init();
  const std::string digits = "0123456789abcdef";
  for (int c = 0; c < 256; ++c) {
    // Lowering first lets both cases share one digit list: 'F' becomes 'f', found at index 15,
    // while 'g' is not found and expects 99.
    const auto at = digits.find(static_cast<char>(std::tolower(c)));
    const int expected = c != 0 && c < 128 && at != std::string::npos ? static_cast<int>(at) : 99;
    EXPECT_EQ(hex_value(c), expected) << c;
  }
  // Comparing addresses demands one table with two names; two tables with equal contents would
  // fail.
  EXPECT_EQ(&hex_digit_values, &hex_value_table);
}

TEST(ArgvFromString, SplitsWithQuotesAndEscapes) {
  struct row {
    const char* text;
    words expected;
  };
  // Blank text gives one empty argument, not zero. A backslash also escapes inside single quotes,
  // unlike in a shell, so '\' x' is the single word ' x. An unclosed quote runs to the end of the
  // text, and a lone final backslash is dropped.
  const row rows[] = {
      {"", {""}},
      {"   \t ", {""}},
      {"a b  c", {"a", "b", "c"}},
      {"  lead trail  \n", {"lead", "trail"}},
      {"word \\ word", {"word", " word"}},
      {"a' b 'c", {"a b c"}},
      {"'\\' x'", {"' x"}},
      {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
      {"unterminated 'quote here", {"unterminated", "quote here"}},
      {"trailing\\", {"trailing"}},
      {"\"\"", {""}},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                                                     "12", "13", "14", "15", "16", "17"}},
  };
  for (const row& r : rows) {
    char** v = argv_from_string(r.text);
    EXPECT_EQ(to_words(v), r.expected) << r.text;
    EXPECT_EQ(argv_count(v), static_cast<int>(r.expected.size()));
    argv_free(v);
  }
  EXPECT_EQ(argv_from_string(nullptr), nullptr);
  EXPECT_EQ(argv_count(nullptr), 0);
  EXPECT_EQ(argv_duplicate(nullptr), nullptr);
  argv_free(nullptr);
}

std::string written(char* const* vector) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  EXPECT_EQ(argv_write(vector, stream), 0);
  // open_memstream guarantees data and size only after a flush or close, so the stream is closed
  // before they are read. The buffer then belongs to the caller and needs free.
  std::fclose(stream);
  std::string out(data, size);
  std::free(data);
  return out;
}

TEST(ArgvWrite, EscapesAndReadsBack) {
  const char* texts[] = {"plain", "", "two words", "back\\slash", "it's", "\"q\"", "tab\there", nullptr};
  char** v = argv_duplicate(const_cast<char* const*>(texts));
  const std::string out = written(v);
  // Every argument ends in a newline, and an empty one is written as a pair of quotes so that it
  // is not lost on reading back. Whitespace, quotes and backslashes each get a backslash in front.
  EXPECT_EQ(out, "plain\n\"\"\ntwo\\ words\nback\\\\slash\nit\\'s\n\\\"q\\\"\ntab\\\there\n");
  char** back = argv_from_string(out.c_str());
  EXPECT_EQ(to_words(back), to_words(v));
  argv_free(back);
  argv_free(v);
  const char* none[] = {nullptr};
  // An empty vector does not round-trip: it writes nothing, and argv_from_string turns empty text
  // into one empty argument.
  EXPECT_EQ(written(const_cast<char* const*>(none)), "");
}

TEST(ArgvWrite, ReportsStreamFailures) {
  const char* texts[] = {"x", nullptr};
  EXPECT_EQ(argv_write(const_cast<char* const*>(texts), nullptr), 1);
  // A stream opened just for reading rejects writes, which forces the error path.
  std::FILE* read_only = std::fopen("/dev/null", "r");
  ASSERT_NE(read_only, nullptr);
  EXPECT_EQ(argv_write(const_cast<char* const*>(texts), read_only), 1);
  std::fclose(read_only);
}

// A scratch directory holding @-files, removed afterwards.
class AtFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array, and dir is copied
    // from it afterwards.
    char pattern[] = "/tmp/zul-atfiles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string file(const std::string& name, const std::string& contents) {
    const std::string path = dir + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned.
    std::ofstream(path) << contents;
    return path;
  }
  // Expands a copy of the arguments; checks that the caller's vector was left alone.
  words expand(const words& args) {
    // The argument vector points into these strings, so they must stay unmodified and alive until
    // the comparisons are done.
    std::vector<std::string> keep = args;
    std::vector<char*> vector;
    for (std::string& s : keep) vector.push_back(s.data());
    vector.push_back(nullptr);
    char** original = vector.data();
    char** v = original;
    int count = static_cast<int>(args.size());
    argv_expand_at_files(&count, &v);
    words out = to_words(v);
    EXPECT_EQ(count, static_cast<int>(out.size()));
    EXPECT_EQ(to_words(original), args);
    // The original array is owned by the std::vector, so argv_free may be given only a replacement
    // vector.
    if (v != original) argv_free(v);
    return out;
  }
  std::string dir;
};

TEST_F(AtFiles, ExpandsInPlaceAndRecursively) {
  const std::string inner = file("inner", "x 'y z'\n");
  const std::string outer = file("outer", "first @" + inner + " last");
  const std::string empty = file("empty", "");
  const std::string blank = file("blank", " \n\t\n");
  EXPECT_EQ(expand({"prog", "a", "@" + outer, "b"}), (words{"prog", "a", "first", "x", "y z", "last", "b"}));
  // Empty and blank files add no arguments, whereas argv_from_string gives one empty argument for
  // the same text.
  EXPECT_EQ(expand({"prog", "@" + empty, "@" + blank, "c"}), (words{"prog", "c"}));
  // An argument naming a file that does not exist stays as it was, @ included.
  EXPECT_EQ(expand({"prog", "@" + dir + "/missing", "d"}), (words{"prog", "@" + dir + "/missing", "d"}));
  EXPECT_EQ(expand({"@" + inner, "e"}), (words{"@" + inner, "e"}));  // argument 0 is the program
}

TEST_F(AtFiles, NoAtArgumentKeepsTheVector) {
  char a0[] = "prog", a1[] = "x";
  char* vector[] = {a0, a1, nullptr};
  char** v = vector;
  int count = 2;
  argv_expand_at_files(&count, &v);
  // An unchanged pointer tells the caller there is nothing new to free; expand relies on this.
  EXPECT_EQ(v, vector);
  EXPECT_EQ(count, 2);
}

TEST_F(AtFiles, SelfIncludingFileEndsTheProcess) {
  const std::string self = dir + "/self";
  file("self", "@" + self);
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run, and
  // matches the pattern against its stderr.
  EXPECT_EXIT(expand({"prog", "@" + self}), testing::ExitedWithCode(1),
              "^prog: error: too many @-files encountered\n$");
}

TEST_F(AtFiles, DirectoryEndsTheProcess) {
  EXPECT_EXIT(expand({"prog", "@" + dir}), testing::ExitedWithCode(1),
              "^prog: error: @-file refers to a directory\n$");
}

TEST(Concat, JoinsNullTerminatedLists) {
  char* empty = concat_strings(nullptr);
  EXPECT_STREQ(empty, "");
  std::free(empty);
  char* joined = concat_strings("ab", "", "cd", "e", nullptr);
  EXPECT_STREQ(joined, "abcde");
  // The first parameter is released and is not itself a piece. Since the same pointer is also
  // passed as a piece, the new string must be built before the old one is freed.
  joined = concat_strings_free_first(joined, joined, "!", nullptr);  // the earlier text is also a piece
  EXPECT_STREQ(joined, "abcde!");
  std::free(joined);
  // A null first parameter means there is nothing to free; it does not end the list.
  char* from_null = concat_strings_free_first(nullptr, "x", nullptr);
  EXPECT_STREQ(from_null, "x");
  std::free(from_null);
  // The terminator is not counted: 3 + 2 gives 5, so a destination needs one byte more.
  EXPECT_EQ(concat_total_length("abc", "de", nullptr), 5u);
  EXPECT_EQ(concat_total_length(nullptr), 0u);
  char buffer[16];
  EXPECT_EQ(concat_copy_into(buffer, "12", "34", nullptr), buffer);
  EXPECT_STREQ(buffer, "1234");
  char global[16];
  concat_buffer = global;
  EXPECT_EQ(concat_copy_global("g", "h", nullptr), global);
  EXPECT_STREQ(global, "gh");
  // The global would otherwise keep pointing at a local array after the test returns.
  concat_buffer = nullptr;
}

}  // namespace
