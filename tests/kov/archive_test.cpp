// Archives made by llvm-ar (System V, SYM64, BSD and thin forms) read and compared with llvm-ar and llvm-nm, and damaged archives.
#include "kov/kov.h"
#include "kov-test-util.h"
#include "test-vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

using kovtest::run;
using kovtest::run_output;

struct member_row {
  std::string name;
  uint64_t size;
  bool operator==(const member_row&) const = default;
};

struct map_row {
  std::string symbol;
  std::string member;
  bool operator<(const map_row& o) const { return std::tie(symbol, member) < std::tie(o.symbol, o.member); }
  bool operator==(const map_row&) const = default;
};

// Members as llvm-ar lists them: "mode uid/gid size date name".
std::vector<member_row> llvm_members(const std::string& archive) {
  std::vector<member_row> rows;
  std::istringstream in(run_output("llvm-ar tv '" + archive + "'"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() < 4) continue;
    std::string name = w.back();
    rows.push_back({name.substr(name.find_last_of('/') + 1), std::stoull(w[2])});
  }
  return rows;
}

// The symbol map as llvm-nm prints it: "symbol in member" up to the first empty line.
std::multiset<map_row> llvm_map(const std::string& archive) {
  std::multiset<map_row> rows;
  std::istringstream in(run_output("llvm-nm --print-armap '" + archive + "' 2>/dev/null"));
  std::string line;
  bool in_map = false;
  while (std::getline(in, line)) {
    if (line.rfind("Archive map", 0) == 0) {
      in_map = true;
      continue;
    }
    if (!in_map) continue;
    if (line.empty()) break;
    size_t at = line.find(" in ");
    if (at == std::string::npos) continue;
    std::string member = line.substr(at + 4);
    rows.insert({line.substr(0, at), member.substr(member.find_last_of('/') + 1)});
  }
  return rows;
}

std::string base_name(const char* path) {
  std::string p = path;
  return p.substr(p.find_last_of('/') + 1);
}

class Archives : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    tools = kovtest::tool_exists("clang") && kovtest::tool_exists("llvm-ar") && kovtest::tool_exists("llvm-nm");
    if (!tools) return;
    dir = new kovtest::scratch_dir;
    const std::pair<const char*, const char*> sources[] = {
        {"a", "int alpha(void) { return 1; } int shared_data = 3;"},
        {"b", "int beta(void) { return 2; }"},
        {"a_member_with_a_really_long_name", "int gamma_function(void) { return 3; } int delta;"},
    };
    for (const auto& [name, text] : sources) {
      kovtest::write_file(dir->file(std::string(name) + ".c"), text);
      tools = tools && run("clang --target=aarch64-linux -O1 -c '" + dir->file(std::string(name) + ".c") +
                           "' -o '" + dir->file(std::string(name) + ".o") + "'");
    }
    kovtest::write_file(dir->file("odd.txt"), "12345");
    std::string members = "a.o a_member_with_a_really_long_name.o odd.txt b.o";
    std::string cd = "cd '" + dir->path() + "' && ";
    tools = tools && run(cd + "llvm-ar rcs sysv.a " + members) &&
            run(cd + "SYM64_THRESHOLD=0 llvm-ar rcs sym64.a " + members) &&
            run(cd + "llvm-ar --format=bsd rcs bsd.a " + members) && run(cd + "llvm-ar rcsT thin.a " + members) &&
            run(cd + "llvm-ar rcS nomap.a " + members);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  void SetUp() override {
    if (!tools) GTEST_SKIP() << "clang and the LLVM archive tools are needed";
    kovtest::reset_test_states();
    kovtest::test_states[0].signature = "\x7f" "ELF";
  }

  kov_file* open_archive(const std::string& name, const char* target = "test-elf") {
    kov_file* f = kov_open_for_reading(dir->file(name).c_str(), target);
    if (f == nullptr) return nullptr;
    if (!kov_recognize_format(f, KOV_FORMAT_ARCHIVE)) {
      kov_close_file(f);
      return nullptr;
    }
    return f;
  }

  std::vector<member_row> our_members(kov_file* archive) {
    std::vector<member_row> rows;
    for (kov_file* m = kov_archive_next_member(archive, nullptr); m != nullptr; m = kov_archive_next_member(archive, m))
      rows.push_back({base_name(m->name), static_cast<const kov_ar_member_info*>(m->member_data)->parsed_size});
    EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MORE_MEMBERS);
    return rows;
  }

  std::multiset<map_row> our_map(kov_file* archive) {
    std::multiset<map_row> rows;
    const kov_ar_map_entry* entry = nullptr;
    for (uint32_t i = kov_archive_next_map_entry(archive, KOV_AR_MAP_END, &entry); i != KOV_AR_MAP_END;
         i = kov_archive_next_map_entry(archive, i, &entry)) {
      kov_file* member = kov_archive_member_at_offset(archive, entry->position);
      EXPECT_NE(member, nullptr) << entry->name;
      if (member != nullptr) rows.insert({entry->name, base_name(member->name)});
    }
    return rows;
  }

  static inline bool tools = false;
  static inline kovtest::scratch_dir* dir = nullptr;
  kov_target_vector elf_like = kovtest::make_test_vector(0, "test-elf", 1);
  kovtest::installed_targets list{{&elf_like}};
};

TEST_F(Archives, EveryFormAgreesWithTheLlvmTools) {
  for (const char* name : {"sysv.a", "sym64.a", "bsd.a", "thin.a"}) {
    SCOPED_TRACE(name);
    kov_file* archive = open_archive(name);
    ASSERT_NE(archive, nullptr) << kov_error_text(kov_last_error());
    EXPECT_TRUE(archive->has_armap);
    EXPECT_EQ(archive->thin_archive, std::string(name) == "thin.a");
    EXPECT_EQ(our_members(archive), llvm_members(dir->file(name)));
    std::multiset<map_row> expected = llvm_map(dir->file(name));
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(our_map(archive), expected);
    EXPECT_TRUE(kov_close_file(archive));
  }
}

TEST_F(Archives, MembersAreCachedAndReadAsObjects) {
  kov_file* archive = open_archive("sysv.a");
  ASSERT_NE(archive, nullptr);
  kov_file* first = kov_archive_next_member(archive, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(kov_archive_next_member(archive, nullptr), first);
  EXPECT_EQ(first->archive, archive);
  ASSERT_TRUE(kov_recognize_format(first, KOV_FORMAT_OBJECT));
  // The member's bytes are the object file's.
  std::vector<uint8_t> expected = kovtest::read_file(dir->file("a.o"));
  std::vector<uint8_t> got(expected.size());
  ASSERT_EQ(kov_io_seek(first, 0, SEEK_SET), 0);
  ASSERT_EQ(kov_io_read(got.data(), got.size(), first), static_cast<int64_t>(got.size()));
  EXPECT_EQ(got, expected);
  testing::internal::CaptureStderr();
  kov_report_error("%pB", first);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "KOV: " + dir->file("sysv.a") + "(a.o)\n");
  struct stat st;
  EXPECT_EQ(kov_archive_member_stat(first, &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), expected.size());
  // Closing a member first takes it out of the cache; the archive closes the rest.
  EXPECT_TRUE(kov_close_file(first));
  EXPECT_NE(kov_archive_next_member(archive, nullptr), nullptr);
  EXPECT_TRUE(kov_close_file(archive));
}

TEST_F(Archives, DetectionWithDefaultedTarget) {
  // A second vector reads archives but no objects: its archive match is partial (first member of another format).
  kov_target_vector reader = kovtest::make_test_vector(1, "archive-only", 1);
  kovtest::installed_targets both({&reader, &elf_like});
  kov_file* archive = kov_open_for_reading(dir->file("sysv.a").c_str(), nullptr);
  ASSERT_TRUE(kov_recognize_format(archive, KOV_FORMAT_ARCHIVE));
  EXPECT_EQ(archive->target, &elf_like);
  kov_close_file(archive);

  // Without a map both matches are partial: two of them are ambiguous, one alone wins.
  kov_file* nomap = kov_open_for_reading(dir->file("nomap.a").c_str(), nullptr);
  EXPECT_FALSE(kov_recognize_format(nomap, KOV_FORMAT_ARCHIVE));
  EXPECT_EQ(kov_last_error(), KOV_ERR_AMBIGUOUS);
  kov_close_file(nomap);
  reader.probe_archive = kov_probe_wrong_format;
  nomap = kov_open_for_reading(dir->file("nomap.a").c_str(), nullptr);
  ASSERT_TRUE(kov_recognize_format(nomap, KOV_FORMAT_ARCHIVE));
  EXPECT_EQ(nomap->target, &elf_like);
  EXPECT_FALSE(nomap->has_armap);
  kov_close_file(nomap);
}

TEST_F(Archives, ObjectFileIsNotAnArchive) {
  kov_file* f = kov_open_for_reading(dir->file("a.o").c_str(), "test-elf");
  EXPECT_FALSE(kov_recognize_format(f, KOV_FORMAT_ARCHIVE));
  EXPECT_FALSE(f->thin_archive);
  kov_close_file(f);
}

// ---------------------------------------------------------------------------------------------------------------
// Hand-made archives

std::string field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, ' ');
  return f;
}

std::string header(const std::string& name, const std::string& size, const std::string& mode = "644") {
  return field(name, 16) + field("0", 12) + field("0", 6) + field("0", 6) + field(mode, 8) + field(size, 10) + "`\n";
}

std::string member(const std::string& name, const std::string& data) {
  std::string m = header(name, std::to_string(data.size())) + data;
  if (m.size() % 2 != 0) m += '\n';
  return m;
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[3 - i] = static_cast<char>(v >> (8 * i));
  return s;
}

class HandMadeArchives : public testing::Test {
 protected:
  void SetUp() override {
    kovtest::reset_test_states();
    kovtest::test_states[0].signature = "OBJ";
  }
  kov_file* open(const std::string& name, const std::string& bytes) {
    kovtest::write_file(dir.file(name), bytes);
    return kov_open_for_reading(dir.file(name).c_str(), "test-obj");
  }
  kov_target_vector obj = kovtest::make_test_vector(0, "test-obj", 1);
  kovtest::installed_targets list{{&obj}};
  kovtest::scratch_dir dir;
};

TEST_F(HandMadeArchives, DamageGivesItsErrorCode) {
  struct row {
    const char* what;
    std::string bytes;
    bool recognized;           // the probe accepts the archive
    kov_error_code code;       // the error of the probe, or of the first member request
  };
  const std::string magic = "!<arch>\n";
  const row rows[] = {
      {"short file", "!<ar", false, KOV_ERR_WRONG_FORMAT},
      {"only the magic", magic, true, KOV_ERR_NO_MORE_MEMBERS},
      {"negative size", magic + header("m.o", "-5") + "OBJxx", true, KOV_ERR_MALFORMED_ARCHIVE},
      {"size with a gap", magic + header("m.o", "1 2") + "OBJ", true, KOV_ERR_MALFORMED_ARCHIVE},
      {"bad terminator", magic + header("m.o", "3").substr(0, 58) + "xx" + "OBJ", true, KOV_ERR_MALFORMED_ARCHIVE},
      {"long name beyond the table", magic + member("//", "a.o/\n") + member("/99", "OBJ"), true,
       KOV_ERR_MALFORMED_ARCHIVE},
      {"BSD name longer than the member", magic + header("#1/50", "3") + "OBJ", true, KOV_ERR_MALFORMED_ARCHIVE},
      {"System V map counting more than it holds", magic + member("/", be32(0x40000000) + be32(8)), false,
       KOV_ERR_WRONG_FORMAT},
      {"BSD map name outside the strings",
       magic + member("__.SYMDEF", le32(8) + le32(1000) + le32(8) + le32(4) + "abc"), false, KOV_ERR_WRONG_FORMAT},
      {"BSD map in the other byte order",
       magic + member("__.SYMDEF", be32(8) + le32(0) + le32(8) + le32(4) + "abc"), false, KOV_ERR_WRONG_FORMAT},
      {"truncated member data", magic + header("m.o", "100") + "OBJ", true, KOV_ERR_NONE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    kov_file* f = open("damaged.a", r.bytes);
    ASSERT_NE(f, nullptr);
    bool ok = kov_recognize_format(f, KOV_FORMAT_ARCHIVE);
    EXPECT_EQ(ok, r.recognized);
    if (!ok) {
      EXPECT_EQ(kov_last_error(), KOV_ERR_NOT_RECOGNIZED);
    } else {
      kov_set_error(KOV_ERR_NONE);
      kov_file* m = kov_archive_next_member(f, nullptr);
      if (r.code == KOV_ERR_NONE) {
        ASSERT_NE(m, nullptr);
        char buffer[100];
        EXPECT_EQ(kov_io_read(buffer, sizeof buffer, m), 3);
      } else {
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(kov_last_error(), r.code);
      }
    }
    kov_close_file(f);
  }
}

TEST_F(HandMadeArchives, BsdMapStringsAreTerminated) {
  // The last name runs to the end of the map without a terminator of its own.
  std::string map = le32(8) + le32(0) + le32(68 + 8 + 24) + le32(4) + "name";
  kov_file* f = open("bsd.a", "!<arch>\n" + member("__.SYMDEF", map) + member("m.o", "OBJ"));
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_ARCHIVE));
  ASSERT_TRUE(f->has_armap);
  const kov_ar_map_entry* entry = nullptr;
  ASSERT_EQ(kov_archive_next_map_entry(f, KOV_AR_MAP_END, &entry), 0u);
  EXPECT_STREQ(entry->name, "name");
  kov_close_file(f);
}

TEST_F(HandMadeArchives, OddSizesAndLongNames) {
  std::string bytes = "!<arch>\n" + member("//", "long_member_name.o/\n") + member("odd.o/", "OBJ") +
                      header("#1/5", "8") + "bsd.oOBJ" + member("/0", "OBJ2") + member("plain.o/", "OBJ");
  kov_file* f = open("names.a", bytes);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_ARCHIVE));
  std::vector<std::string> names;
  std::vector<uint64_t> sizes;
  for (kov_file* m = kov_archive_next_member(f, nullptr); m != nullptr; m = kov_archive_next_member(f, m)) {
    names.push_back(m->name);
    sizes.push_back(static_cast<const kov_ar_member_info*>(m->member_data)->parsed_size);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"odd.o", "bsd.o", "long_member_name.o", "plain.o"}));
  EXPECT_EQ(sizes, (std::vector<uint64_t>{3, 3, 4, 3}));
  kov_close_file(f);
}

TEST_F(HandMadeArchives, ThinArchivesNamingThemselvesOrEachOther) {
  // "/0:8" names the member at 8 inside the archive named at offset 0 of the table.
  auto thin_naming = [](const std::string& nested) {
    return "!<thin>\n" + member("//", nested + "/\n") + header("/0:8", "3");
  };
  kov_file* self = open("self.a", thin_naming("self.a"));
  ASSERT_TRUE(kov_recognize_format(self, KOV_FORMAT_ARCHIVE));
  EXPECT_EQ(kov_archive_next_member(self, nullptr), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_MALFORMED_ARCHIVE);
  kov_close_file(self);

  kovtest::write_file(dir.file("two.a"), thin_naming("one.a"));
  kov_file* one = open("one.a", thin_naming("two.a"));
  ASSERT_TRUE(kov_recognize_format(one, KOV_FORMAT_ARCHIVE));
  EXPECT_EQ(kov_archive_next_member(one, nullptr), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_MALFORMED_ARCHIVE);
  kov_close_file(one);

  // Another name for the same file is a cycle all the same.
  ASSERT_EQ(symlink(dir.file("loop.a").c_str(), dir.file("alias.a").c_str()), 0);
  kov_file* loop = open("loop.a", thin_naming("alias.a"));
  ASSERT_TRUE(kov_recognize_format(loop, KOV_FORMAT_ARCHIVE));
  EXPECT_EQ(kov_archive_next_member(loop, nullptr), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_MALFORMED_ARCHIVE);
  kov_close_file(loop);
}

TEST_F(HandMadeArchives, ThinArchiveNestingIsLimited) {
  const unsigned chain = KOV_THIN_ARCHIVE_DEPTH_LIMIT + 4;
  for (unsigned i = 0; i < chain; ++i) {
    std::string next = "t" + std::to_string(i + 1) + ".a";
    kovtest::write_file(dir.file("t" + std::to_string(i) + ".a"), "!<thin>\n" + member("//", next + "/\n") +
                                                                        header("/0:8", "3"));
  }
  kov_file* top = kov_open_for_reading(dir.file("t0.a").c_str(), "test-obj");
  ASSERT_TRUE(kov_recognize_format(top, KOV_FORMAT_ARCHIVE));
  EXPECT_EQ(kov_archive_next_member(top, nullptr), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_MALFORMED_ARCHIVE);
  kov_close_file(top);
}

TEST_F(HandMadeArchives, NestedThinMemberIsFound) {
  kovtest::write_file(dir.file("inner.a"), "!<arch>\n" + member("x.o/", "OBJ-inner"));
  kov_file* outer = open("outer.a", "!<thin>\n" + member("//", "inner.a/\n") + header("/0:8", "9"));
  ASSERT_TRUE(kov_recognize_format(outer, KOV_FORMAT_ARCHIVE));
  kov_file* m = kov_archive_next_member(outer, nullptr);
  ASSERT_NE(m, nullptr) << kov_error_text(kov_last_error());
  EXPECT_STREQ(m->name, "x.o");
  char buffer[16] = {};
  ASSERT_EQ(kov_io_seek(m, 0, SEEK_SET), 0);
  EXPECT_EQ(kov_io_read(buffer, sizeof buffer, m), 9);
  EXPECT_STREQ(buffer, "OBJ-inner");
  kov_close_file(outer);
}

}  // namespace

namespace {

struct memory_source {
  std::string bytes;
  int closes = 0;
};

TEST_F(HandMadeArchives, CallbackStreamArchiveKeepsItsStreamUntilClosed) {
  static memory_source source;
  source = {"!<arch>\n" + member("a.o/", "OBJ-a") + member("b.o/", "OBJ-b"), 0};
  kov_file* f = kov_open_with_callbacks(
      "callbacks.a", "test-obj", [](kov_file*, void* arg) { return arg; }, &source,
      [](kov_file*, void* handle, void* buffer, int64_t count, int64_t position) -> int64_t {
        auto* s = static_cast<memory_source*>(handle);
        if (position >= static_cast<int64_t>(s->bytes.size())) return 0;
        int64_t n = std::min<int64_t>(count, static_cast<int64_t>(s->bytes.size()) - position);
        std::memcpy(buffer, s->bytes.data() + position, static_cast<size_t>(n));
        return n;
      },
      [](kov_file*, void* handle) {
        ++static_cast<memory_source*>(handle)->closes;
        return 0;
      },
      nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_ARCHIVE));
  kov_file* a = kov_archive_next_member(f, nullptr);
  kov_file* b = kov_archive_next_member(f, a);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(kov_recognize_format(b, KOV_FORMAT_OBJECT));
  char buffer[5];
  ASSERT_TRUE(kov_read_section_contents(b, b->first_section, buffer, 0, 3));
  // Closing a member leaves the archive's stream alone.
  EXPECT_TRUE(kov_close_file(b));
  EXPECT_EQ(source.closes, 0);
  ASSERT_EQ(kov_io_seek(a, 0, SEEK_SET), 0);
  ASSERT_EQ(kov_io_read(buffer, 5, a), 5);
  EXPECT_EQ(std::string(buffer, 5), "OBJ-a");
  EXPECT_TRUE(kov_close_file(f));
  EXPECT_EQ(source.closes, 1);
}

}  // namespace
