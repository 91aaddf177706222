// File-name rules of both hosts, canonical paths, path splitting, the relocated prefix and removal.
#include "support/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pellix/import/services.h"

namespace {

using strings = std::vector<std::string>;

// Runs a test body under the given path rules and restores the program's own afterwards.
class PathRules : public testing::Test {
 protected:
  // The rules are global to the process, so a test may switch them several times and the last
  // choice holds until TearDown.
  void use(const path_rules& rules) { path_set_host_rules(rules); }
  void TearDown() override { path_set_host_rules(PATH_RULES_LINUX); }
};

// Takes ownership of a malloc'd result and frees it once copied. Null becomes the text "(null)",
// so a refusal can stand in the same table as ordinary answers.
std::string take(char* text) {
  std::string s = text != nullptr ? text : "(null)";
  std::free(text);
  return s;
}

strings split(const char* path) {
  // Starts at a count no list can have, so a split that forgets to set it fails the comparison
  // with the entries found before the closing null pointer.
  int count = -1;
  char** list = path_split_components(path, &count);
  strings out;
  if (list == nullptr) return {"(null)"};
  for (char** p = list; *p != nullptr; ++p) out.emplace_back(*p);
  EXPECT_EQ(count, static_cast<int>(out.size()));
  path_components_free(list);
  return out;
}

TEST_F(PathRules, LinuxIsTheDefault) { EXPECT_STREQ(path_host_rules().name, "linux"); }

TEST_F(PathRules, LinuxComparesBytes) {
  EXPECT_EQ(file_name_compare("dir/File", "dir/File"), 0);
  EXPECT_NE(file_name_compare("dir/File", "DIR/file"), 0);
  EXPECT_NE(file_name_compare("a/b", "a\\b"), 0);
  EXPECT_LT(file_name_compare("a", "b"), 0);
  EXPECT_EQ(file_name_compare_prefix("abcX", "abcY", 3), 0);
  // A prefix of length 0 compares nothing, so different names come out equal.
  EXPECT_EQ(file_name_compare_prefix("x", "y", 0), 0);
  EXPECT_EQ(file_name_equal("p/q", "p/q"), 1);
  EXPECT_NE(file_name_hash("A"), file_name_hash("a"));
}

TEST_F(PathRules, WindowsFoldsCaseAndSeparators) {
  use(PATH_RULES_WINDOWS);
  EXPECT_EQ(file_name_compare("C:/Dir\\File.TXT", "c:\\dir/file.txt"), 0);
  // Names that compare equal must also hash equal, or a table keyed by file name would miss them.
  EXPECT_EQ(file_name_hash("C:/Dir\\File.TXT"), file_name_hash("c:\\dir/file.txt"));
  EXPECT_EQ(file_name_equal("A/B", "a\\b"), 1);
  // The answer is the difference of the folded characters: 'a' - 'b' is -1, where the raw 'a' -
  // 'B' would be 31 and reverse the order.
  EXPECT_EQ(file_name_compare("a", "B"), 'a' - 'b');
  EXPECT_EQ(file_name_compare_prefix("ABCx", "abcy", 3), 0);
  EXPECT_NE(file_name_compare_prefix("ABCx", "abcy", 4), 0);
}

TEST_F(PathRules, BaseNames) {
  struct row {
    const char* path;
    const char* linux_base;
    const char* windows_base;
  };
  // Only the Windows rules treat a backslash or a drive's colon as the end of a directory part. A
  // path ending in a separator has an empty base name.
  const row rows[] = {
      {"c:name", "c:name", "name"},
      {"c:", "c:", ""},
      {"a/b\\c", "b\\c", "c"},
      {"a\\b/c", "c", "c"},
      {"dir/", "", ""},
      {"plain", "plain", "plain"},
      {"/", "", ""},
  };
  for (const row& r : rows) {
    use(PATH_RULES_LINUX);
    EXPECT_STREQ(path_base_name(r.path), r.linux_base) << r.path;
    use(PATH_RULES_WINDOWS);
    EXPECT_STREQ(path_base_name(r.path), r.windows_base) << r.path;
    // Compares addresses, not text: the result must point into the path passed in. It looks at '/'
    // alone, so "a/b\c" gives "b\c" even though the Windows rules are in force here.
    EXPECT_EQ(path_base_name_forward_slash(r.path), std::strrchr(r.path, '/') ? std::strrchr(r.path, '/') + 1 : r.path);
  }
}

TEST_F(PathRules, SplittingIntoComponents) {
  EXPECT_EQ(split(""), strings{"(null)"});
  // Each component keeps the separators that follow it, a doubled one included, so joining the
  // parts gives the path back.
  EXPECT_EQ(split("a//b/c"), (strings{"a//", "b/", "c"}));
  EXPECT_EQ(split("/usr/lib/"), (strings{"/", "usr/", "lib/"}));
  EXPECT_EQ(split("c:\\x\\y"), (strings{"c:\\x\\y"}));
  use(PATH_RULES_WINDOWS);
  // Under these rules the drive and its separator form one component, and the backslash splits as
  // well.
  EXPECT_EQ(split("c:\\x\\y"), (strings{"c:\\", "x\\", "y"}));
  EXPECT_EQ(split("c:/new/bin/tool.exe"), (strings{"c:/", "new/", "bin/", "tool.exe"}));
}

TEST_F(PathRules, RelocatedPrefixKeepingLinks) {
  use(PATH_RULES_WINDOWS);
  EXPECT_EQ(take(relocated_prefix_keep_links("c:/new/bin/tool.exe", "c:/old/bin/", "c:/old/lib/")),
            "c:/new/bin/../lib/");
  use(PATH_RULES_LINUX);
  struct row {
    const char* program;
    const char* bin;
    const char* prefix;
    const char* expected;
  };
  // The result is the program's directory, one "../" for each bin component past the part shared
  // with the prefix, then the rest of the prefix. In the third row "/usr/" is shared, "x/" and
  // "y/" give "../../", and "share/z/" follows.
  const row rows[] = {
      {"/new/bin/tool", "/old/bin/", "/old/lib/", "/new/bin/../lib/"},
      {"/old/bin/tool", "/old/bin/", "/old/lib/", "(null)"},     // not moved
      {"/opt/a/b/tool", "/usr/x/y/", "/usr/share/z/", "/opt/a/b/../../share/z/"},
      {"/opt/tool", "/usr/bin/", "/usr/lib/", "/opt/../lib/"},
      {"rel/tool", "/usr/bin/", "/usr/lib/", "rel/../lib/"},
      {"/new/bin/tool", "old/bin/", "/old/lib/", "(null)"},      // nothing shared
  };
  for (const row& r : rows)
    EXPECT_EQ(take(relocated_prefix_keep_links(r.program, r.bin, r.prefix)), r.expected) << r.program;
  EXPECT_EQ(relocated_prefix_keep_links(nullptr, "/a/", "/b/"), nullptr);
  EXPECT_EQ(relocated_prefix(nullptr, "/a/", "/b/"), nullptr);
}

// A scratch directory for the tests that touch files.
class PathFiles : public PathRules {
 protected:
  void SetUp() override {
    // Has to be a writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/zul-paths-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    // This override hides the base version, so it has to call it or the path rules would leak into
    // later tests.
    PathRules::TearDown();
  }
  std::string dir;
};

TEST_F(PathFiles, RelocatedPrefixFindsTheProgramAlongPath) {
  std::filesystem::create_directories(dir + "/new/bin");
  const std::string program = dir + "/new/bin/zultool";
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // mode is changed to executable.
  std::ofstream(program) << "#!/bin/sh\n";
  ::chmod(program.c_str(), 0755);
  const char* saved = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved_path = saved != nullptr ? saved : "";
  ::setenv("PATH", ("/nonexistent::" + dir + "/new/bin").c_str(), 1);
  // The scratch directory may itself be reached through a link, and the result has links resolved,
  // so the expected text starts from the canonical name.
  const std::string real = std::filesystem::canonical(dir).string();
  EXPECT_EQ(take(relocated_prefix("zultool", "/old/bin/", "/old/lib/")), real + "/new/bin/../lib/");
  EXPECT_EQ(take(relocated_prefix("absent-tool", "/old/bin/", "/old/lib/")), "(null)");
  ::setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(PathFiles, CanonicalCopies) {
  std::filesystem::create_directories(dir + "/Sub");
  std::ofstream(dir + "/Sub/F") << "x";
  const std::string real = std::filesystem::canonical(dir).string();
  EXPECT_EQ(take(path_canonical_copy((dir + "/Sub/../Sub/./F").c_str())), real + "/Sub/F");
  // A path that cannot be resolved comes back unchanged, and still as a block the caller frees.
  EXPECT_EQ(take(path_canonical_copy("/no/such/Path")), "/no/such/Path");  // plain copy
  EXPECT_EQ(file_name_equal_canonical((dir + "/Sub/F").c_str(), (dir + "/Sub/../Sub/F").c_str()), 1);
  use(PATH_RULES_WINDOWS);
  // With the Windows rules the canonical copy is also lower-cased, directories included, so the
  // expected text is folded by hand below.
  const std::string lowered = take(path_canonical_copy((dir + "/Sub/F").c_str()));
  std::string expected = real + "/Sub/F";
  for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lowered, expected);
}

TEST_F(PathFiles, UnlinkOnlyRegularFiles) {
  const std::string file = dir + "/f";
  std::ofstream(file) << "x";
  // 1 means nothing was removed: a directory, a missing name and a device are all left alone. 0
  // means the file is gone.
  EXPECT_EQ(unlink_regular_file(dir.c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(dir));
  EXPECT_EQ(unlink_regular_file((dir + "/missing").c_str()), 1);
  EXPECT_EQ(unlink_regular_file("/dev/null"), 1);
  EXPECT_EQ(unlink_regular_file(file.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CurrentDirectory, ReadOnceAndKept) {
  const char* first = current_directory_cached();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first), std::filesystem::current_path().string());
  // The same pointer, not just equal text, shows that the second call reads the kept copy.
  EXPECT_EQ(current_directory_cached(), first);
}

// Services that fail, to reach the fallbacks.
std::size_t no_full_path(const char*, char*, std::size_t) { return 0; }
char* no_directory(char*, std::size_t) { return nullptr; }

// In a fresh process: a failing host gives null, and the next call asks again.
[[noreturn]] void read_directory_after_a_failure() {
  // A copy of the working services with one function replaced, so only the directory query fails.
  pellix_host_services failing = pellix_linux_services;
  failing.current_directory = no_directory;
  const pellix_host_services& previous = pellix_set_services(failing);
  const bool failed = current_directory_cached() == nullptr;
  // The working services return before the second question. Had the failure been remembered, that
  // answer would still be null.
  pellix_set_services(previous);
  const char* later = current_directory_cached();
  // The exit code carries the result to the parent: 0 only if the first call failed, the second
  // succeeded and a third returned the same pointer.
  std::exit(failed && later != nullptr && later == current_directory_cached() ? 0 : 1);
}

TEST(CurrentDirectoryDeathTest, RetriedAfterAFailure) {
  // This style runs the program again for the child instead of only forking, so a directory
  // already kept by an earlier test is not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(read_directory_after_a_failure(), testing::ExitedWithCode(0), "");
}

// Host services of a Windows machine whose PATH holds c:/tools/tool.exe.
std::size_t windows_full_path(const char* name, char* buffer, std::size_t size) {
  const std::size_t length = std::strlen(name);
  // When the buffer is too small, the answer is the size needed with the terminator and nothing is
  // written; otherwise it is the length without it. "c:/Tools/tool.exe" has 17 characters: a
  // buffer of 18 gives 17, one of 17 gives 18.
  if (length + 1 > size) return length + 1;
  std::memcpy(buffer, name, length + 1);
  return length;
}
// Accepts one exact spelling, so the search succeeds only if it joins directory and name with '/'
// and adds ".exe" to the bare "tool".
int windows_access(const char* name, int) { return std::strcmp(name, "c:/Tools/tool.exe") == 0 ? 0 : -1; }
int windows_status(const char* name, pellix_file_status* status) {
  if (std::strcmp(name, "c:/Tools/tool.exe") != 0) return -1;
  *status = {PELLIX_FILE_REGULAR, 0, 0};
  return 0;
}

TEST_F(PathRules, WindowsPathSearchUsesSemicolonsAndExe) {
  use(PATH_RULES_WINDOWS);
  pellix_host_services windows = pellix_linux_services;
  windows.full_path_name = windows_full_path;
  windows.access = windows_access;
  windows.file_status = windows_status;
  const pellix_host_services& previous = pellix_set_services(windows);
  const char* saved = std::getenv("PATH");
  const std::string saved_path = saved != nullptr ? saved : "";
  ::setenv("PATH", "c:/nothing;;c:/Tools", 1);
  // Splitting at ':' would cut the drives apart, and the empty entry between the semicolons must
  // do no harm. "Tools" comes out in lower case because the found path is made canonical under the
  // Windows rules.
  EXPECT_EQ(take(relocated_prefix("tool", "c:/old/bin/", "c:/old/lib/")), "c:/tools/../lib/");
  ::setenv("PATH", saved_path.c_str(), 1);
  pellix_set_services(previous);
}

TEST_F(PathRules, FallbacksWhenTheHostFails) {
  pellix_host_services failing = pellix_linux_services;
  // A length of 0 reports failure, and the copy then falls back to the name as given.
  failing.full_path_name = no_full_path;
  const pellix_host_services& previous = pellix_set_services(failing);
  EXPECT_EQ(take(path_canonical_copy("/tmp")), "/tmp");
  pellix_set_services(previous);
}

}  // namespace
