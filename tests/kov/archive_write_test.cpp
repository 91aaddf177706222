// Writing archives: headers, long names, the System V, 64-bit and BSD symbol maps and thin archives, read back by
// the library and by llvm-ar, and compared with archives llvm-ar makes of the same members.
#include "kov/kov.h"
#include "format-test-util.h"
#include "kov-test-util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using formattest::captured_messages;

// Equality covers both name and contents, so one EXPECT_EQ on two member lists checks count,
// order, names and bytes together.
struct read_member {
  std::string name;
  std::vector<uint8_t> bytes;
  bool operator==(const read_member& o) const { return name == o.name && bytes == o.bytes; }
};

// The order is by symbol and then by member name, which makes a sorted map independent of the
// order a writer put its symbols in, even when two members define the same symbol.
struct read_map_entry {
  std::string symbol;
  std::string member;
  bool operator==(const read_map_entry& o) const { return symbol == o.symbol && member == o.member; }
  bool operator<(const read_map_entry& o) const { return symbol < o.symbol || (symbol == o.symbol && member < o.member); }
};

// What the library reads of an archive.
struct read_archive {
  bool recognized = false;
  bool has_map = false;
  std::vector<read_member> members;
  std::vector<read_map_entry> map;
};

// Reads through the library's own seek and read calls. A failed seek or a short read gives an
// empty vector, the same result as an empty member, so a failure shows up as a mismatch against
// the non-empty contents the tests expect.
std::vector<uint8_t> member_bytes(kov_file* m) {
  std::vector<uint8_t> bytes(kov_io_file_size(m));
  if (kov_io_seek(m, 0, SEEK_SET) != 0 || kov_io_read(bytes.data(), bytes.size(), m) != static_cast<int64_t>(bytes.size()))
    bytes.clear();
  return bytes;
}

// Copies names, bytes and map entries into the result, so nothing in it depends on the archive
// handle closed at the end. A file that cannot be opened or is not an archive gives recognized ==
// false and empty lists; tests that check the lists directly then fail on their size or contents.
read_archive read_back(const std::string& path, const char* target = "elf64-littleaarch64") {
  read_archive r;
  kov_file* a = kov_open_for_reading(path.c_str(), target);
  if (a == nullptr) return r;
  r.recognized = kov_recognize_format(a, KOV_FORMAT_ARCHIVE);
  if (r.recognized) {
    r.has_map = a->has_armap;
    // Passing nullptr asks for the first member, and passing the previous member asks for the one
    // after it.
    for (kov_file* m = kov_archive_next_member(a, nullptr); m != nullptr; m = kov_archive_next_member(a, m))
      r.members.push_back({m->name, member_bytes(m)});
    const kov_ar_map_entry* entry = nullptr;
    // KOV_AR_MAP_END serves as both the starting index and the end mark. An archive without a map
    // starts at the end mark, so the loop body does not run.
    for (uint32_t i = r.has_map ? kov_archive_next_map_entry(a, KOV_AR_MAP_END, &entry) : KOV_AR_MAP_END;
         i != KOV_AR_MAP_END; i = kov_archive_next_map_entry(a, i, &entry)) {
      // The map holds file positions, not names. Resolving the position to a member tests the
      // written offsets: a wrong one gives another member's name, or "?" when no member is found
      // there.
      kov_file* m = kov_archive_member_at_offset(a, entry->position);
      r.map.push_back({entry->name, m != nullptr ? m->name : "?"});
    }
  }
  kov_close_file(a);
  return r;
}

// Shared fixture: a scratch directory, the AArch64 vector that tests copy and modify, and the
// member handles that must stay open until the archive naming them has been written.
class ArchiveWriting : public testing::Test {
 protected:
  void SetUp() override {
    aarch64 = kov_lookup_target_name("elf64-littleaarch64");
    // A skip in SetUp keeps the test body from running, so the bodies may dereference aarch64
    // without a check.
    if (aarch64 == nullptr) GTEST_SKIP() << "the AArch64 ELF vector is not built";
  }
  void TearDown() override {
    // Members are closed here and not in write_archive, because some tests put the same handles
    // into a second archive. The scratch directory is a field and is removed after this.
    for (kov_file* f : opened) kov_close_file(f);
  }

  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir.file(name);
    kovtest::write_file(path, bytes);
    return path;
  }
  // An AArch64 object compiled from the source; empty without clang.
  std::string object(const std::string& name, const std::string& source) {
    if (!kovtest::tool_exists("clang")) return "";
    std::string c = write(name + ".c", source);
    std::string o = dir.file(name);
    return kovtest::run("clang --target=aarch64-none-elf -fcommon -c '" + c + "' -o '" + o + "'") ? o : "";
  }
  // Opens a file as a future archive member and hands it to the fixture, which closes it in
  // TearDown; callers must not close it themselves. A second call for the same path gives a
  // separate handle.
  kov_file* member(const std::string& path) {
    kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
    opened.push_back(f);
    return f;
  }

  // Designated initializers must name these fields in declaration order, so .vector comes before
  // .map and .map before .thin. An empty {} means a deterministic, normal archive with a map.
  struct options {
    const kov_target_vector* vector = nullptr;  // the AArch64 vector unless given
    bool map = true;
    bool thin = false;
    bool deterministic = true;
  };
  // Writes an archive of the members; answers whether closing it (which writes it) succeeded.
  bool write_archive(const std::string& path, const std::vector<kov_file*>& members, const options& o) {
    kov_file* a = kov_open_for_writing(path.c_str(), "elf64-littleaarch64");
    if (a == nullptr) return false;
    // Replacing the vector on the open handle lets a test change single hooks in a local copy. The
    // copy must outlive the handle, which holds here because the archive is closed before this
    // function returns.
    if (o.vector != nullptr) a->target = o.vector;
    if (o.deterministic) a->flags |= KOV_FILE_DETERMINISTIC_OUTPUT;
    a->has_armap = o.map;
    a->thin_archive = o.thin;
    EXPECT_TRUE(kov_assign_format(a, KOV_FORMAT_ARCHIVE));
    // Members form a singly linked list through next_member: for three of them, 0 links to 1 and 1
    // to 2. Writing i + 1 < size() instead of i < size() - 1 keeps an empty list from wrapping
    // around to a huge count.
    for (size_t i = 0; i + 1 < members.size(); ++i) members[i]->next_member = members[i + 1];
    // The last link is cleared explicitly since a handle reused from an earlier archive may still
    // point to a member that does not belong in this one.
    if (!members.empty()) members.back()->next_member = nullptr;
    kov_archive_set_first_member(a, members.empty() ? nullptr : members.front());
    bool ok = kov_close_file(a);
    // After a failed close the handle still has to be released. Callers read kov_last_error()
    // after this function returns, so this second close must leave the first error in place.
    if (!ok) kov_close_without_writing(a);
    return ok;
  }
  // Splits the listing at newlines and accepts a last line without one. Error output is discarded,
  // so a failed run appears as an empty list and the tests that use it check the count or the
  // contents.
  std::vector<std::string> llvm_ar_list(const std::string& archive) {
    std::vector<std::string> names;
    std::string out = kovtest::run_output("llvm-ar t '" + archive + "' 2>/dev/null");
    for (size_t at = 0; at < out.size();) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      names.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }

  kovtest::scratch_dir dir;
  const kov_target_vector* aarch64 = nullptr;
  std::vector<kov_file*> opened;
};

// ---------------------------------------------------------------------------------------------------------------
// Header layout

TEST_F(ArchiveWriting, OneSmallMemberWithoutMap) {
  // The expected header is 60 bytes: name 16, date 12, owner 6, group 6, mode 8, size 10 and the
  // two closing characters. With 8 bytes of magic, 5 of data and one newline to reach an even
  // length, the file has 74 bytes.
  std::string path = dir.file("one.a");
  ASSERT_TRUE(write_archive(path, {member(write("a.o", "12345"))}, {.map = false}));
  std::string header = std::string("a.o/") + std::string(12, ' ') + "0" + std::string(11, ' ') + "0     0     644     5" +
                       std::string(9, ' ') + "`\n";
  EXPECT_EQ(formattest::read_text(path), "!<arch>\n" + header + "12345\n");
  EXPECT_EQ(kovtest::read_file(path).size(), 74u);
}

TEST_F(ArchiveWriting, LongNameGoesToTheNameTable) {
  // With the leading "a" the name has 19 characters, too long for the 16-byte name field with its
  // closing slash.
  std::string name = "nineteen_chars_x.o";  // 18 characters
  name = "a" + name;
  ASSERT_EQ(name.size(), 19u);
  std::string path = dir.file("long.a");
  ASSERT_TRUE(write_archive(path, {member(write(name, "xy"))}, {.map = false}));
  std::string text = formattest::read_text(path);
  // The table entry is the name, a slash and a newline, 19 + 2 = 21 bytes, padded with another
  // newline to the 22 in the size field. The 46 blanks fill the name field after "//" and leave
  // date, owner, group and mode empty.
  std::string table_header = "//" + std::string(46, ' ') + "22" + std::string(8, ' ') + "`\n";
  ASSERT_GE(text.size(), 8 + 60 + 22u + 60);
  EXPECT_EQ(text.substr(8, 60), table_header);
  EXPECT_EQ(text.substr(68, 22), name + "/\n\n");
  // The table's data starts at 8 + 60 = 68 and ends at 90, where the member's header begins. Its
  // name field "/0" is the decimal offset of the name in the table.
  EXPECT_EQ(text.substr(90, 16), "/0" + std::string(14, ' '));
  read_archive r = read_back(path);
  ASSERT_TRUE(r.recognized);
  ASSERT_EQ(r.members.size(), 1u);
  EXPECT_EQ(r.members[0].name, name);
}

TEST_F(ArchiveWriting, MapOfTwoSymbolsFromOneMember) {
  // The static variable is there to be left out: it must not appear in the map, while the three
  // global symbols must.
  std::string o = object("two.o", "int f(void) { return 1; }\nint gg = 2;\nstatic int local;\nint *use(void) { return &local; }\n");
  if (o.empty()) GTEST_SKIP() << "clang is not installed";
  std::string path = dir.file("map.a");
  ASSERT_TRUE(write_archive(path, {member(o)}, {}));
  std::vector<uint8_t> bytes = kovtest::read_file(path);
  std::string text(bytes.begin(), bytes.end());
  // "f", "gg" and "use": the names take 2 + 3 + 4 bytes, an odd string area padded with one NUL.
  EXPECT_EQ(text.substr(8, 16), "/" + std::string(15, ' '));
  // The size field starts 48 bytes into the header. The map takes 4 bytes for the count, 3 * 4 for
  // the positions and 10 for the padded names, 26 in total.
  EXPECT_EQ(text.substr(8 + 48, 10), "26        ");
  EXPECT_EQ(kov_load_be32(&bytes[68]), 3u);
  // Map positions point at a member's header, not its data: 8 + 60 + 26 = 94. Both functions and
  // the variable come from one member, so the three positions are equal.
  uint32_t first_member = 8 + 60 + 26;
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(kov_load_be32(&bytes[72 + 4 * i]), first_member);
  // The names in the member's symbol order (clang puts the functions first).
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[84]), 10), std::string("f\0use\0gg\0\0", 10));
  read_archive r = read_back(path);
  ASSERT_TRUE(r.has_map);
  // Compared unsorted on purpose: the entries must come back in the order they were written.
  std::vector<read_map_entry> want = {{"f", "two.o"}, {"use", "two.o"}, {"gg", "two.o"}};
  EXPECT_EQ(r.map, want);
}

TEST_F(ArchiveWriting, DeterministicOutputIsRepeatable) {
  std::string o = object("d.o", "int d(void) { return 4; }\n");
  if (o.empty()) GTEST_SKIP() << "clang is not installed";
  std::string first = dir.file("first.a"), second = dir.file("second.a");
  ASSERT_TRUE(write_archive(first, {member(o), member(write("notes.txt", "abc"))}, {}));
  // notes.txt is written again before the second archive, so its modification time may differ
  // between the two; the outputs must be identical nonetheless.
  ASSERT_TRUE(write_archive(second, {member(o), member(write("notes.txt", "abc"))}, {}));
  EXPECT_EQ(kovtest::read_file(first), kovtest::read_file(second));
  // The 64-bit map is deterministic too.
  kov_target_vector wide = *aarch64;
  // Only the map writer is exchanged; the other hooks remain those of the AArch64 vector.
  wide.write_archive_map = kov_archive_write_map64;
  ASSERT_TRUE(write_archive(first, {member(o)}, {.vector = &wide}));
  std::string text = formattest::read_text(first);
  EXPECT_EQ(text.substr(8, 16), "/SYM64/" + std::string(9, ' '));
  // The date field follows the 16-byte name, and deterministic output puts a zero there.
  EXPECT_EQ(text.substr(8 + 16, 12), "0" + std::string(11, ' '));
}

TEST_F(ArchiveWriting, SizesBeyondTenDigitsAreRefused) {
  kov_file* m = member(write("big.o", "x"));
  // Gives the member a parsed archive header by hand, as if it had been read from an archive.
  // Structure and header share one allocation, with the header directly behind the structure.
  auto* info = static_cast<kov_ar_member_info*>(kov_heap_zalloc(sizeof(kov_ar_member_info) + KOV_AR_HEADER_SIZE));
  info->header = reinterpret_cast<char*>(info + 1);
  std::memset(info->header, ' ', KOV_AR_HEADER_SIZE);
  // The number has 11 digits, while the size field holds at most 9,999,999,999. The file itself
  // has one byte, so the refusal must come from this recorded size.
  info->parsed_size = 10'000'000'000ull;
  m->member_data = info;
  EXPECT_FALSE(write_archive(dir.file("big.a"), {m}, {.map = false}));
  EXPECT_EQ(kov_last_error(), KOV_ERR_TOO_BIG);
}

TEST_F(ArchiveWriting, MemberOpenedForWritingIsAnInputError) {
  // This handle is opened directly and not through member(), so the fixture does not know it and
  // the test releases it at the end.
  kov_file* out = kov_open_for_writing(dir.file("w.o").c_str(), "elf64-littleaarch64");
  EXPECT_FALSE(write_archive(dir.file("w.a"), {out}, {.map = false}));
  EXPECT_EQ(kov_last_error(), KOV_ERR_ON_INPUT);
  // The text for an input error includes the text of the underlying error, which tells the user
  // what went wrong with the member.
  EXPECT_NE(std::string(kov_error_text(KOV_ERR_ON_INPUT)).find("invalid operation"), std::string::npos);
  kov_close_without_writing(out);
}

TEST_F(ArchiveWriting, LtoObjectsAreReportedOnce) {
  // One object has the symbol as a common symbol, through -fcommon, and the other as initialized
  // data. Both forms have to be recognized, yet two such members must give one message.
  std::string o1 = object("lto1.o", "int __zul_lto_slim;\n");
  std::string o2 = object("lto2.o", "int __zul_lto_slim = 1;\n");
  if (o1.empty()) GTEST_SKIP() << "clang is not installed";
  captured_messages messages;
  ASSERT_TRUE(write_archive(dir.file("lto.a"), {member(o1), member(o2)}, {}));
  EXPECT_TRUE(messages.saw("%pB: plugin needed to handle lto object"));
  EXPECT_EQ(messages.count(), 1u);
}

// ---------------------------------------------------------------------------------------------------------------
// Member names

TEST(ArchiveNames, TruncationRules) {
  kov_target_vector v = kov_generic_vector("names", KOV_FLAVOUR_UNKNOWN, KOV_LITTLE_ENDIAN, KOV_LITTLE_ENDIAN);
  // A bare handle with a target is enough here, since the rules only fill in a header field; no
  // archive is opened or written.
  kov_file* archive = kov_file_new();
  archive->target = &v;
  using rule = void (*)(kov_file*, const char*, char*);
  struct row {
    const char* what;
    rule truncate;
    const char* path;
    bool traditional;
    // The expected 16-byte name field without trailing blanks. An empty string means the rule left
    // the field untouched, so that the name can go to the long name table.
    const char* field;
  };
  const row rows[] = {
      {"short name, pad behind", kov_dont_truncate_arname, "dir/abc.o", false, "abc.o/"},
      {"15 characters fill the limit", kov_dont_truncate_arname, "fifteen_chars.o", false, "fifteen_chars.o/"},
      {"a long name is left for the table", kov_dont_truncate_arname, "a_much_longer_name.o", false, ""},
      {"traditional format cuts it", kov_dont_truncate_arname, "a_much_longer_name.o", true, "a_much_longer_n"},
      {"BSD rule cuts without pad", kov_bsd_truncate_arname, "a_much_longer_name.o", false, "a_much_longer_n"},
      {"suffix rule keeps .o", kov_suffix_truncate_arname, "a_much_longer_name.o", false, "a_much_longer.o/"},
      {"suffix rule of another suffix", kov_suffix_truncate_arname, "a_much_longer_name.c", false, "a_much_longer_n/"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    archive->flags = r.traditional ? KOV_FILE_TRADITIONAL_FORMAT : 0;
    char header[60];
    // The rules write just the characters they need, so the blanks must be in place first;
    // otherwise the rest of the field would hold garbage.
    std::memset(header, ' ', sizeof header);
    r.truncate(archive, r.path, header);
    std::string field(header, 16);
    // For an all-blank field find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // string is erased and compares equal to "".
    field.erase(field.find_last_not_of(' ') + 1);
    EXPECT_EQ(field, r.field);
  }
  kov_file_delete(archive);
}

TEST(ArchiveNames, RelativeMemberPaths) {
  // The path starts from the archive's directory. Shared leading directories are dropped and each
  // remaining one becomes "..": from /x/y/lib, one step up and then obj/a.o. In the last case
  // nothing is shared, so q and r give two steps.
  EXPECT_STREQ(kov_archive_relative_member_path("/x/y/obj/a.o", "/x/y/lib/libz.a"), "../obj/a.o");
  EXPECT_STREQ(kov_archive_relative_member_path("/x/y/a.o", "/x/y/libz.a"), "a.o");
  EXPECT_STREQ(kov_archive_relative_member_path("/p/a.o", "/q/r/libz.a"), "../../p/a.o");
}

// ---------------------------------------------------------------------------------------------------------------
// Against llvm-ar

class ArchiveAgainstLlvm : public ArchiveWriting {
 protected:
  void SetUp() override {
    ArchiveWriting::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    if (!kovtest::tool_exists("llvm-ar")) GTEST_SKIP() << "llvm-ar is not installed";
    a = object("a.o", "int f(void) { return 1; }\nint gg = 2;\n");
    b = object("member_with_a_long_name.o", "int h(void) { return 3; }\nint shared_common;\n");
    // c.o uses f without defining it and has a static function. Neither may add a map entry for
    // c.o, so the three objects give five entries: f, gg, h, shared_common and k.
    c = object("c.o", "extern int f(void);\nint k(void) { return f(); }\nstatic int s(void) { return 0; }\n");
    if (a.empty() || b.empty() || c.empty()) GTEST_SKIP() << "clang is not installed";
    // Deterministic archives keep the members' modes: the same for both writers whatever the umask.
    ASSERT_TRUE(kovtest::run("chmod 644 '" + a + "' '" + b + "' '" + c + "'"));
  }
  // Opens new handles on each call, in the order that originals() and llvm_archive() use as well;
  // the comparisons depend on the three agreeing.
  std::vector<kov_file*> members() { return {member(a), member(b), member(c)}; }
  // The members' names and bytes as llvm-ar extracts them.
  std::vector<read_member> llvm_extract(const std::string& archive) {
    // The counter gives each extraction its own directory, so files left by an earlier one cannot
    // stand in for a member that failed to extract.
    std::string out = dir.file("x" + std::to_string(extracts++));
    EXPECT_TRUE(kovtest::run("mkdir -p '" + out + "' && cd '" + out + "' && llvm-ar x '" + archive + "'"));
    std::vector<read_member> list;
    for (const std::string& name : llvm_ar_list(archive)) list.push_back({name, kovtest::read_file(out + "/" + name)});
    return list;
  }
  // The library's reading of an archive: its members must be these; answers its map, sorted.
  std::vector<read_map_entry> read_back_sorted_map(const std::string& path, const std::vector<read_member>& members) {
    read_archive r = read_back(path);
    EXPECT_TRUE(r.has_map);
    EXPECT_EQ(r.members, members);
    std::sort(r.map.begin(), r.map.end());
    return r.map;
  }
  std::vector<read_member> originals() {
    return {{"a.o", kovtest::read_file(a)}, {"member_with_a_long_name.o", kovtest::read_file(b)}, {"c.o", kovtest::read_file(c)}};
  }
  // The archive llvm-ar makes of the same members (deterministic, named by the same paths); without a format option
  // it writes the System V layout, its choice for ELF members.
  std::string llvm_archive(const std::string& options) {
    // The path must be new because "r" would update an existing archive. The options are appended
    // to the operation letters: "T" gives "rcDT", a thin archive.
    std::string path = dir.file("llvm" + std::to_string(extracts++) + ".a");
    EXPECT_TRUE(kovtest::run("llvm-ar rcD" + options + " '" + path + "' '" + a + "' '" + b + "' '" + c + "'"));
    return path;
  }
  // The map the library reads from an archive llvm-ar makes of the same members.
  std::vector<read_map_entry> llvm_map() {
    std::vector<read_map_entry> map = read_back(llvm_archive("")).map;
    std::sort(map.begin(), map.end());
    return map;
  }

  std::string a, b, c;
  int extracts = 0;
};

TEST_F(ArchiveAgainstLlvm, SystemVMapAndLongNames) {
  std::string path = dir.file("ours.a");
  ASSERT_TRUE(write_archive(path, members(), {}));
  EXPECT_EQ(llvm_extract(path), originals());
  std::vector<read_map_entry> map = read_back_sorted_map(path, originals());
  // Listed in sorted order to match the sorted map.
  std::vector<read_map_entry> want = {
      {"f", "a.o"}, {"gg", "a.o"}, {"h", "member_with_a_long_name.o"}, {"k", "c.o"}, {"shared_common", "member_with_a_long_name.o"}};
  EXPECT_EQ(map, want);
  // llvm-ar makes the same file of the same members, byte for byte.
  EXPECT_EQ(kovtest::read_file(path), kovtest::read_file(llvm_archive("")));
}

TEST_F(ArchiveAgainstLlvm, SixtyFourBitMap) {
  kov_target_vector wide = *aarch64;
  wide.write_archive_map = kov_archive_write_map64;
  std::string path = dir.file("ours64.a");
  ASSERT_TRUE(write_archive(path, members(), {.vector = &wide}));
  EXPECT_EQ(formattest::read_text(path).substr(8, 7), "/SYM64/");
  EXPECT_EQ(llvm_extract(path), originals());
  // The maps can be compared although one has 64-bit positions and the other does not: reading
  // resolves positions to member names, and only symbols and names are left.
  EXPECT_EQ(read_back_sorted_map(path, originals()), llvm_map());
}

TEST_F(ArchiveAgainstLlvm, BsdMap) {
  // BSD archives pad names with blanks; long names are not needed here.
  kov_target_vector bsd = *aarch64;
  bsd.write_archive_map = kov_archive_write_bsd_map;
  bsd.ar_pad_char = ' ';
  // With blanks as padding the name needs no closing character, so a name may use the full 16
  // bytes.
  bsd.ar_name_max = 16;
  // The original name of b has 25 characters and would not fit the name field, so the object goes
  // in under a short name.
  std::string short_b = dir.file("b.o");
  ASSERT_TRUE(kovtest::run("cp '" + b + "' '" + short_b + "'"));
  std::string path = dir.file("oursbsd.a");
  ASSERT_TRUE(write_archive(path, {member(a), member(short_b), member(c)}, {.vector = &bsd}));
  EXPECT_EQ(formattest::read_text(path).substr(8, 16), "__.SYMDEF       ");
  std::vector<read_member> want = {{"a.o", kovtest::read_file(a)}, {"b.o", kovtest::read_file(b)}, {"c.o", kovtest::read_file(c)}};
  // llvm-ar 14 takes a BSD map only under a BSD 4.4 name: it lists a blank-padded "__.SYMDEF" as a member (and
  // cannot extract it, the map having no mode); the members it extracts by name.
  std::vector<std::string> listed = llvm_ar_list(path);
  // Four entries: the map, which llvm-ar counts as a member here, and the three objects.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], "__.SYMDEF");
  std::string out = dir.file("bsd-extract");
  ASSERT_TRUE(kovtest::run("mkdir -p '" + out + "' && cd '" + out + "' && llvm-ar x '" + path + "' a.o b.o c.o"));
  for (const read_member& m : want) EXPECT_EQ(kovtest::read_file(out + "/" + m.name), m.bytes) << m.name;
  std::vector<read_map_entry> map = read_back_sorted_map(path, want);
  std::vector<read_map_entry> expected = {{"f", "a.o"}, {"gg", "a.o"}, {"h", "b.o"}, {"k", "c.o"}, {"shared_common", "b.o"}};
  EXPECT_EQ(map, expected);
}

TEST_F(ArchiveAgainstLlvm, ThinArchive) {
  std::string path = dir.file("thin.a");
  ASSERT_TRUE(write_archive(path, members(), {.thin = true}));
  EXPECT_EQ(formattest::read_text(path).substr(0, 8), "!<thin>\n");
  // Headers only: the archive is far smaller than its members.
  EXPECT_LT(kovtest::read_file(path).size(), kovtest::read_file(a).size());
  std::vector<std::string> listed = llvm_ar_list(path);
  ASSERT_EQ(listed.size(), 3u);
  // Searches for the name instead of comparing the whole line, as a thin archive's listing may
  // carry a path.
  EXPECT_NE(listed[1].find("member_with_a_long_name.o"), std::string::npos);
  read_archive r = read_back(path);
  ASSERT_TRUE(r.has_map);
  ASSERT_EQ(r.members.size(), 3u);
  // The data is not in the archive, so equal bytes show that the stored paths lead back to the
  // member files.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.members[i].bytes, originals()[i].bytes);
  EXPECT_EQ(r.map.size(), 5u);
  // The same file as llvm-ar's thin archive of the same members (named by their absolute paths).
  EXPECT_EQ(kovtest::read_file(path), kovtest::read_file(llvm_archive("T")));
}

TEST_F(ArchiveAgainstLlvm, MembersOfOtherArchivesKeepTheirBytes) {
  // A BSD archive made by llvm-ar names its long member inside the member's data ("#1/28"): a copy of that
  // member into another archive carries only the data.
  std::string bsd = dir.file("source.a");
  ASSERT_TRUE(kovtest::run("cd '" + dir.path() + "' && llvm-ar rcS --format=bsd '" + bsd + "' member_with_a_long_name.o a.o"));
  kov_file* source = kov_open_for_reading(bsd.c_str(), "elf64-littleaarch64");
  opened.push_back(source);
  ASSERT_TRUE(kov_recognize_format(source, KOV_FORMAT_ARCHIVE));
  kov_file* first = kov_archive_next_member(source, nullptr);
  ASSERT_NE(first, nullptr);
  // A non-zero extra_size confirms that the source really keeps this name in the member's data;
  // without that the copy below would not exercise the case.
  ASSERT_NE(static_cast<kov_ar_member_info*>(first->member_data)->extra_size, 0u);
  kov_file* second = kov_archive_next_member(source, first);
  ASSERT_NE(second, nullptr);
  std::string path = dir.file("copy.a");
  // The members' contents come from the source archive, which therefore has to stay open while the
  // copy is written. TearDown closes it.
  ASSERT_TRUE(write_archive(path, {first, second}, {}));
  std::vector<read_member> want = {{"member_with_a_long_name.o", kovtest::read_file(b)}, {"a.o", kovtest::read_file(a)}};
  EXPECT_EQ(llvm_extract(path), want);
  EXPECT_EQ(read_back(path).members, want);
  // A thin archive can name members inside a normal archive too: "/offset:header" of the containing archive.
  std::string normal = dir.file("normal.a");
  ASSERT_TRUE(write_archive(normal, {member(a), member(c)}, {}));
  kov_file* container = kov_open_for_reading(normal.c_str(), "elf64-littleaarch64");
  opened.push_back(container);
  ASSERT_TRUE(kov_recognize_format(container, KOV_FORMAT_ARCHIVE));
  // The inner call returns a.o and the outer one the member after it, c.o.
  kov_file* inner = kov_archive_next_member(container, kov_archive_next_member(container, nullptr));
  ASSERT_NE(inner, nullptr);
  std::string thin = dir.file("nested-thin.a");
  ASSERT_TRUE(write_archive(thin, {member(b), inner}, {.map = false, .thin = true}));
  read_archive r = read_back(thin);
  ASSERT_EQ(r.members.size(), 2u);
  // The member must read back under its own name and not that of the archive containing it.
  EXPECT_EQ(r.members[1].name, "c.o");
  EXPECT_EQ(r.members[1].bytes, kovtest::read_file(c));
  // A member with a BSD 4.4 name: its header lies before the name, not 60 bytes before its data.
  std::string thin_bsd = dir.file("nested-bsd-thin.a");
  // Reuses the handles already written to copy.a; write_archive links them anew.
  ASSERT_TRUE(write_archive(thin_bsd, {first, second}, {.map = false, .thin = true}));
  read_archive bsd_members = read_back(thin_bsd);
  EXPECT_EQ(bsd_members.members, want);
}

// A BSD 4.4 archive gives a short name its long form when the padded name would read as one ("#1" and the pad
// '/' make "#1/"), so that it reads back as itself.
TEST_F(ArchiveWriting, BsdNameThatReadsAsALongNameIsWrittenLong) {
  kov_target_vector bsd = *aarch64;
  bsd.build_long_name_table = kov_archive_build_long_names_bsd44;
  bsd.write_member_header = kov_archive_write_bsd44_member_header;
  bsd.truncate_member_name = kov_bsd_truncate_arname;
  bsd.ar_pad_char = '/';
  captured_messages messages;
  std::string path = dir.file("hash.a");
  // The second member has an ordinary short name and shows that the reader finds the next header
  // correctly after a name stored in the data.
  ASSERT_TRUE(write_archive(path, {member(write("#1", "xyz")), member(write("b.o", "12"))}, {.vector = &bsd, .map = false}));
  EXPECT_EQ(messages.count(), 0u);
  // The name has 2 bytes but the header says 4, the stored length including its padding. Reading
  // must drop that padding to get "#1" back.
  EXPECT_EQ(formattest::read_text(path).substr(8, 4), "#1/4");
  read_archive r = read_back(path);
  std::vector<read_member> want = {{"#1", {'x', 'y', 'z'}}, {"b.o", {'1', '2'}}};
  EXPECT_EQ(r.members, want);
  if (kovtest::tool_exists("llvm-ar")) {
    EXPECT_EQ(llvm_ar_list(path), (std::vector<std::string>{"#1", "b.o"}));
  }
}

// ---------------------------------------------------------------------------------------------------------------
// BSD map timestamps and the simple formats

TEST_F(ArchiveWriting, BsdMapTimestampFollowsTheFile) {
  std::string o = object("t.o", "int t(void) { return 5; }\n");
  if (o.empty()) GTEST_SKIP() << "clang is not installed";
  kov_target_vector bsd = *aarch64;
  bsd.write_archive_map = kov_archive_write_bsd_map;
  bsd.refresh_map_timestamp = kov_archive_refresh_bsd_timestamp;
  std::string path = dir.file("stamp.a");
  // Written step by step instead of through write_archive, because the test needs the archive's
  // data between writing and closing, and a real date instead of the deterministic zero.
  kov_file* archive = kov_open_for_writing(path.c_str(), "elf64-littleaarch64");
  archive->target = &bsd;
  archive->has_armap = 1;
  ASSERT_TRUE(kov_assign_format(archive, KOV_FORMAT_ARCHIVE));
  kov_file* m = member(o);
  kov_archive_set_first_member(archive, m);
  ASSERT_TRUE(kov_archive_write(archive));
  kov_ar_data* data = kov_archive_data(archive);
  // The map is the first entry, so its date field lies after 8 bytes of magic and a 16-byte name:
  // 8 + 16 = 24.
  EXPECT_EQ(data->map_date_position, 24);
  EXPECT_GT(data->map_timestamp, 0);
  // A map dated before the file's last change is rewritten with a later date.
  data->map_timestamp = 1;
  // False means the date was too old and has been rewritten, so the check must be repeated, since
  // writing the date changes the file again. The second call finds the new date late enough and
  // returns true.
  EXPECT_FALSE(kov_archive_refresh_bsd_timestamp(archive));
  EXPECT_GT(data->map_timestamp, 1);
  EXPECT_TRUE(kov_archive_refresh_bsd_timestamp(archive));
  // Copied before closing, because data belongs to the archive.
  int32_t stamp = data->map_timestamp;
  // kov_archive_write has already produced the file, so the handle is closed without writing it a
  // second time.
  ASSERT_TRUE(kov_close_without_writing(archive));
  // The 12-character date field is padded with blanks, where stol stops.
  EXPECT_EQ(std::stol(formattest::read_text(path).substr(24, 12)), stamp);
}

TEST_F(ArchiveWriting, SimpleFormatsWriteNoArchivesOfTheirOwn) {
  for (const char* target : {"binary", "verilog"}) {
    kov_file* f = kov_open_for_writing(dir.file(std::string(target) + ".a").c_str(), target);
    // These two targets refuse the archive format as soon as it is assigned.
    EXPECT_FALSE(kov_assign_format(f, KOV_FORMAT_ARCHIVE)) << target;
    EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
    kov_close_without_writing(f);
  }
  kov_file* f = kov_open_for_writing(dir.file("ihex.a").c_str(), "ihex");
  // The ihex target accepts the format, and the refusal comes later, when closing tries to write
  // the archive. The failed close leaves the handle to be released below.
  ASSERT_TRUE(kov_assign_format(f, KOV_FORMAT_ARCHIVE));
  kov_archive_set_first_member(f, member(write("m.hex", ":00000001FF\n")));
  EXPECT_FALSE(kov_close_file(f));
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  kov_close_without_writing(f);
}

}  // namespace
