// rename and rmdir over the Linux services against the C library's own calls on the same small tree, and
// the Windows errors that Linux cannot give through the scripted fake.
#include "pellix/import/rename.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "fake_services.h"
#include "fixtures.h"

namespace {

// f and g are files; d holds a file and the empty sub; e is empty; full holds a file.
void build_tree(const scratch_directory& scratch, const std::string& root) {
  scratch.directory(root + "/d/sub");
  scratch.directory(root + "/e");
  scratch.directory(root + "/full");
  scratch.file(root + "/f", "from f");
  scratch.file(root + "/g", "from g");
  scratch.file(root + "/d/in", "in d");
  scratch.file(root + "/full/x", "in full");
}

// Every name below root with the contents of the files, one per line in name order.
std::string listing(const std::string& root) {
  std::set<std::string> lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string line = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path());
      std::stringstream contents;
      contents << in.rdbuf();
      line += " = " + contents.str();
    }
    lines.insert(line);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Runs call in a fresh tree under scratch; answers its outcome and the tree afterwards.
template <typename Call>
std::pair<outcome, std::string> in_fresh_tree(const scratch_directory& scratch, const std::string& root, Call call) {
  build_tree(scratch, root);
  const working_directory inside(scratch / root);
  const outcome o = outcome_of(call);
  return {o, listing(scratch / root)};
}

struct rename_case {
  const char* name;
  const char* from;
  const char* to;
  outcome layer;
  outcome native;  // where the C library answers otherwise on Linux
};

constexpr outcome DONE{0, 0};

class Rename : public testing::TestWithParam<rename_case> {};

TEST_P(Rename, AgreesWithTheCLibrary) {
  const rename_case& row = GetParam();
  scratch_directory scratch;
  const auto [layer, layer_tree] = in_fresh_tree(scratch, "layer", [&] { return zul::rename(row.from, row.to); });
  const auto [native, native_tree] = in_fresh_tree(scratch, "native", [&] { return ::rename(row.from, row.to); });
  EXPECT_EQ(layer, row.layer);
  EXPECT_EQ(native, row.native);
  EXPECT_EQ(layer_tree, native_tree);
}

rename_case same(const char* name, const char* from, const char* to, outcome both) {
  return {name, from, to, both, both};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rename,
    testing::Values(same("FileOntoFile", "f", "g", DONE), same("FileOntoNewName", "f", "h", DONE),
                    same("FileOntoItself", "f", "f", DONE), same("FileOntoDirectory", "f", "e", {-1, EISDIR}),
                    same("DirectoryOntoFile", "d", "f", {-1, ENOTDIR}),
                    same("DirectoryOntoEmptyDirectory", "d", "e", DONE),
                    same("DirectoryOntoFullDirectory", "d", "full", {-1, ENOTEMPTY}),
                    same("DirectoryOntoItsSubdirectory", "d", "d/sub", {-1, EINVAL}),
                    same("DirectoryOntoItsParent", "d/sub", "d", {-1, ENOTEMPTY}),
                    same("DirectoryBelowItself", "d", "d/sub/new", {-1, EINVAL}),
                    same("DirectoryOntoItself", "d", "d", DONE),
                    same("DirectoryOntoItselfByAnotherName", "d", "e/../d", DONE),
                    same("DirectoryOntoAbsoluteName", "d", "/", {-1, EBUSY}),
                    same("DirectoryOntoNewName", "d", "new", DONE),
                    same("DirectoryOntoNewNameWithSeparator", "d", "new/", DONE),
                    same("IntoAMissingParent", "f", "missing/f", {-1, ENOENT}),
                    same("MissingSource", "missing", "h", {-1, ENOENT}),
                    same("SourceThroughAFile", "f/x", "h", {-1, ENOTDIR}),
                    same("EmptySource", "", "h", {-1, ENOENT}), same("EmptyDestination", "f", "", {-1, ENOENT}),
                    same("FileOntoFileWithSeparator", "f", "g/", {-1, ENOTDIR}),
                    rename_case{"FileOntoNewNameWithSeparator", "f", "h/", {-1, ENOENT}, {-1, ENOTDIR}},
                    rename_case{"DotSource", "d/.", "h", {-1, EINVAL}, {-1, EBUSY}},
                    rename_case{"DotDotDestination", "f", "d/..", {-1, EINVAL}, {-1, EBUSY}}),
    case_name());

struct rmdir_case {
  const char* name;
  const char* path;
  outcome both;
};

class Rmdir : public testing::TestWithParam<rmdir_case> {};

TEST_P(Rmdir, AgreesWithTheCLibrary) {
  const rmdir_case& row = GetParam();
  scratch_directory scratch;
  const auto [layer, layer_tree] = in_fresh_tree(scratch, "layer", [&] { return zul::rmdir(row.path); });
  const auto [native, native_tree] = in_fresh_tree(scratch, "native", [&] { return ::rmdir(row.path); });
  EXPECT_EQ(layer, row.both);
  EXPECT_EQ(native, row.both);
  EXPECT_EQ(layer_tree, native_tree);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rmdir,
                         testing::Values(rmdir_case{"Dot", ".", {-1, EINVAL}},
                                         rmdir_case{"DotAfterASeparator", "e/.", {-1, EINVAL}},
                                         rmdir_case{"DotAndSeparators", "e/.//", {-1, EINVAL}},
                                         rmdir_case{"DotDot", "e/..", {-1, ENOTEMPTY}},
                                         rmdir_case{"File", "f", {-1, ENOTDIR}},
                                         rmdir_case{"FileWithASeparator", "f/", {-1, ENOTDIR}},
                                         rmdir_case{"ThroughAFile", "f/x", {-1, ENOTDIR}},
                                         rmdir_case{"FullDirectory", "full", {-1, ENOTEMPTY}},
                                         rmdir_case{"EmptyDirectory", "e", DONE},
                                         rmdir_case{"EmptyDirectoryWithSeparators", "e//", DONE},
                                         rmdir_case{"Missing", "missing", {-1, ENOENT}},
                                         rmdir_case{"EmptyName", "", {-1, ENOENT}}),
                         case_name());

// ---- Failures that Linux cannot make, through the fake ----

// A tree in the scratch directory, entered for the test; answers its listing before anything was done.
struct tree_fixture {
  scratch_directory scratch;
  std::string before;
  working_directory inside;
  tree_fixture() : before((build_tree(scratch, "t"), listing(scratch / "t"))), inside(scratch / "t") {}
  std::string now() const { return listing(scratch / "t"); }
};

TEST(RenameDirectories, AFailedChangeIntoTheSourceKeepsItsOwnError) {
  const tree_fixture tree;
  fake_services fake;
  fake.script.change_directory = [](const char* path) {
    if (std::strcmp(path, "d") != 0) return pellix_linux_services.change_directory(path);
    errno = EACCES;
    return -1;
  };
  EXPECT_EQ(outcome_of([] { return zul::rename("d", "e"); }), (outcome{-1, EACCES}));
  EXPECT_EQ(native_getcwd(), tree.scratch / "t");
  EXPECT_EQ(tree.now(), tree.before);
}

TEST(RenameDirectories, AFailedMoveLeavesTheDestinationInPlace) {
  const tree_fixture tree;
  fake_services fake;
  fake.script.move_file = [](const char* from, const char* to, pellix_dword flags) {
    if (std::strcmp(from, "d") != 0) return pellix_linux_services.move_file(from, to, flags);
    fake_services::active().windows_error = PELLIX_ERROR_SHARING_VIOLATION;
    return false;
  };
  fake.script.last_error = [] { return fake_services::active().windows_error; };
  EXPECT_EQ(outcome_of([] { return zul::rename("d", "e"); }), (outcome{-1, EACCES}));
  EXPECT_EQ(tree.now(), tree.before);
}

// Moving a directory onto another sets the destination aside first. When the move, or the removal of the set-aside
// destination, fails and putting things back fails too, the failure to put back is the answer: the tree is no
// longer as it was, and the set-aside destination is still there to be found.
struct put_back_case {
  const char* name;
  const char* to;
  int failing_move;  // the move that fails first, with a sharing violation; every later one finds the disk protected
  int number;        // the answer: the error of the failure to put back
  const char* left_aside;
};

class RenamePutBack : public testing::TestWithParam<put_back_case> {};

TEST_P(RenamePutBack, AFailureToPutBackIsReported) {
  const tree_fixture tree;
  fake_services fake;
  fake.windows_error = static_cast<pellix_dword>(GetParam().failing_move);
  fake.script.move_file = [](const char* from, const char* to, pellix_dword flags) {
    fake_services& f = fake_services::active();
    const long move = ++f.value;
    if (move < static_cast<long>(f.windows_error)) return pellix_linux_services.move_file(from, to, flags);
    f.text = move == static_cast<long>(f.windows_error) ? "first" : "later";
    return false;
  };
  fake.script.last_error = [] {
    return fake_services::active().text == "first" ? PELLIX_ERROR_SHARING_VIOLATION : PELLIX_ERROR_WRITE_PROTECT;
  };
  const char* to = GetParam().to;
  EXPECT_EQ(outcome_of([to] { return zul::rename("d", to); }), (outcome{-1, GetParam().number}));
  EXPECT_NE(tree.now().find(GetParam().left_aside), std::string::npos) << tree.now();
}

INSTANTIATE_TEST_SUITE_P(Cases, RenamePutBack,
                         testing::Values(put_back_case{"FailedMove", "e", 2, EROFS, "e.rename-aside-0\n"},
                                         put_back_case{"FailedRemoval", "full", 3, EACCES, "full.rename-aside-0/x"}),
                         case_name());

void fail_the_last_change_back() {
  fake_services fake;
  // Into d and into e each start from the working directory; the fifth change is the one back.
  fake.script.change_directory = [](const char* path) {
    if (++fake_services::active().value == 5) return -1;
    return pellix_linux_services.change_directory(path);
  };
  zul::rename("d", "e");
}

// A forked child shares the parent's tree, which the parent then removes.
TEST(RenameDirectoriesDeathTest, NotGettingBackEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const tree_fixture tree;
  EXPECT_DEATH(fail_the_last_change_back(), "");
}

class MoveErrors : public testing::TestWithParam<windows_error_case> {};

TEST_P(MoveErrors, BecomeErrnoValues) {
  const tree_fixture tree;
  fake_services fake;
  fake.script.move_file = [](const char*, const char*, pellix_dword) { return false; };
  fake.answer_windows_error(GetParam().error);
  EXPECT_EQ(outcome_of([] { return zul::rename("f", "h"); }), (outcome{-1, GetParam().number}));
  const bool exists = GetParam().error == PELLIX_ERROR_FILE_EXISTS || GetParam().error == PELLIX_ERROR_ALREADY_EXISTS;
  // A destination that exists is tried once more, told to replace it.
  EXPECT_EQ(fake.calls(&pellix_host_services::move_file), exists ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoveErrors,
    testing::Values(windows_error_case{"FileNotFound", PELLIX_ERROR_FILE_NOT_FOUND, ENOENT},
                    windows_error_case{"PathNotFound", PELLIX_ERROR_PATH_NOT_FOUND, ENOENT},
                    windows_error_case{"BadPathname", PELLIX_ERROR_BAD_PATHNAME, ENOENT},
                    windows_error_case{"Directory", PELLIX_ERROR_DIRECTORY, ENOENT},
                    windows_error_case{"AccessDenied", PELLIX_ERROR_ACCESS_DENIED, EACCES},
                    windows_error_case{"SharingViolation", PELLIX_ERROR_SHARING_VIOLATION, EACCES},
                    windows_error_case{"OutOfMemory", PELLIX_ERROR_OUTOFMEMORY, ENOMEM},
                    windows_error_case{"CurrentDirectory", PELLIX_ERROR_CURRENT_DIRECTORY, EBUSY},
                    windows_error_case{"NotSameDevice", PELLIX_ERROR_NOT_SAME_DEVICE, EXDEV},
                    windows_error_case{"WriteProtect", PELLIX_ERROR_WRITE_PROTECT, EROFS},
                    windows_error_case{"WriteFault", PELLIX_ERROR_WRITE_FAULT, EIO},
                    windows_error_case{"ReadFault", PELLIX_ERROR_READ_FAULT, EIO},
                    windows_error_case{"GeneralFailure", PELLIX_ERROR_GEN_FAILURE, EIO},
                    windows_error_case{"HandleDiskFull", PELLIX_ERROR_HANDLE_DISK_FULL, ENOSPC},
                    windows_error_case{"DiskFull", PELLIX_ERROR_DISK_FULL, ENOSPC},
                    windows_error_case{"DiskTooFragmented", PELLIX_ERROR_DISK_TOO_FRAGMENTED, ENOSPC},
                    windows_error_case{"FileExists", PELLIX_ERROR_FILE_EXISTS, EEXIST},
                    windows_error_case{"AlreadyExists", PELLIX_ERROR_ALREADY_EXISTS, EEXIST},
                    windows_error_case{"BufferOverflow", PELLIX_ERROR_BUFFER_OVERFLOW, ENAMETOOLONG},
                    windows_error_case{"FilenameTooLong", PELLIX_ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
                    windows_error_case{"InvalidName", PELLIX_ERROR_INVALID_NAME, EPERM},
                    windows_error_case{"DeletePending", PELLIX_ERROR_DELETE_PENDING, EPERM},
                    windows_error_case{"FileTooLarge", PELLIX_ERROR_FILE_TOO_LARGE, EFBIG},
                    windows_error_case{"AnyOther", PELLIX_ERROR_INVALID_HANDLE, EINVAL}),
    case_name());

TEST(RenameFiles, ATakenDestinationIsReplacedOnTheSecondTry) {
  const tree_fixture tree;
  fake_services fake;
  fake.script.move_file = [](const char* from, const char* to, pellix_dword flags) {
    fake_services::active().text += std::to_string(flags) + " ";
    return pellix_linux_services.move_file(from, to, flags);
  };
  EXPECT_EQ(outcome_of([] { return zul::rename("f", "g"); }), DONE);
  EXPECT_EQ(fake.text, "0 " + std::to_string(PELLIX_MOVEFILE_REPLACE_EXISTING) + " ");
}

}  // namespace
