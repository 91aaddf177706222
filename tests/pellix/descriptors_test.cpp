// The descriptor layer over the Linux services, against the C library's own calls, and the Windows answers
// that Linux cannot give through the scripted fake.
#include "pellix/import/descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_services.h"
#include "fixtures.h"
#include "pellix/import/fchdir.h"
#include "pellix/import/fd-hook.h"
#include "pellix/import/fstat.h"
#include "pellix/import/getcwd.h"

namespace {

// F_GETFD changes nothing and fails for a number that is not open, so this probe leaves the table
// as it was. It does overwrite errno when the number is free, so it has to stay outside the calls
// being measured.
bool is_free(int number) { return ::fcntl(number, F_GETFD) == -1; }

// The lowest descriptor number nobody holds.
int lowest_free() {
  // POSIX open hands out the lowest free number, so opening and closing at once reveals it. The
  // answer is a prediction that holds until the next descriptor is opened or closed.
  const int probe = ::open("/dev/null", O_RDONLY);
  ::close(probe);
  return probe;
}

// The first free number at or above n.
int free_from(int n) {
  while (!is_free(n)) ++n;
  // F_GETFD fails past the descriptor limit as well, so the search ends even when n starts beyond
  // the table.
  return n;
}

// Open descriptors and free numbers for one comparison, closed again at scope exit.
struct descriptors {
  // Members are initialized in declaration order and destroyed in reverse, so the directory exists
  // before the two opens below use it, and it goes away after the destructor body has closed both
  // files.
  scratch_directory scratch;
  int file = ::open(scratch.file("a", "a").c_str(), O_RDONLY);
  // Unlike file, this one carries close-on-exec, which gives the flag rows one descriptor of each
  // kind.
  int other_file = ::open(scratch.file("b", "b").c_str(), O_RDONLY | O_CLOEXEC);
  int free_number;
  int other_free_number;
  descriptors() {
    // Both probes are open together before either is closed. Closing x first would let the second
    // open return the same number, and the two free numbers would be one.
    const int x = ::open("/dev/null", O_RDONLY);
    const int y = ::open("/dev/null", O_RDONLY);
    ::close(x);
    ::close(y);
    free_number = x;
    other_free_number = y;
  }
  ~descriptors() {
    ::close(file);
    ::close(other_file);
  }
};

enum class number { file, other_file, free, other_free, negative, beyond_table, same };

// Turns a row's symbolic choice into a number of this run. The source matters just for
// number::same, so a row's source is picked first and passed in when its target is picked.
int pick(const descriptors& d, number n, int source = -1) {
  switch (n) {
    case number::file: return d.file;
    case number::other_file: return d.other_file;
    case number::free: return d.free_number;
    case number::other_free: return d.other_free_number;
    case number::negative: return -1;
    // This is 16777216. The row tests a number outside the table as long as the process limit is
    // lower than that.
    case number::beyond_table: return 1 << 24;
    case number::same: return source;
  }
  return -1;
}

// Closes what a duplicating call made, so that the next call finds the same numbers free.
void undo(const outcome& o, int source, int kept) {
  // A result equal to source comes from duplicating a number onto itself, where no new descriptor
  // was made, and closing it would take the fixture's own file. kept names one more number that
  // must stay open; -1 means there is none.
  if (o.result >= 0 && o.result != source && o.result != kept) ::close(static_cast<int>(o.result));
}

struct dup2_case {
  const char* name;
  number source;
  number wanted;
};

class Dup2 : public testing::TestWithParam<dup2_case> {};

// Runs the same call on the same numbers, first through the layer and then through the C library,
// and compares result and errno together. The comparison is fair only if the layer's effect is
// undone in between.
TEST_P(Dup2, AgreesWithTheCLibrary) {
  const dup2_case& row = GetParam();
  const descriptors d;
  const int source = pick(d, row.source);
  const int wanted = pick(d, row.wanted, source);
  const outcome layer = outcome_of([&] { return zul::dup2(source, wanted); });
  // The layer's copy replaced an open file: put it back for the C library's turn.
  if (row.wanted == number::other_file) {
    // The target is still open at this point, so the reopened file lands on another number and has
    // to be moved. dup3 is used because plain dup2 would clear close-on-exec on the target, and
    // the C library would start from a different state.
    const int reopened = ::open((d.scratch / "b").c_str(), O_RDONLY | O_CLOEXEC);
    ::dup3(reopened, wanted, O_CLOEXEC);
    ::close(reopened);
  } else {
    undo(layer, source, -1);
  }
  const outcome native = outcome_of([&] { return ::dup2(source, wanted); });
  // In the row that overwrites an open file the result is other_file itself. It is kept open here
  // because the fixture's destructor closes that number.
  undo(native, source, d.other_file);
  EXPECT_EQ(layer, native);
}

// Equal numbers need rows of their own: POSIX dup2 returns an open number unchanged when asked to
// copy it onto itself, but fails with EBADF when that number is free.
INSTANTIATE_TEST_SUITE_P(Cases, Dup2,
                         testing::Values(dup2_case{"OntoItself", number::file, number::same},
                                         dup2_case{"FreeNumberOntoItself", number::free, number::same},
                                         dup2_case{"NegativeOntoItself", number::negative, number::same},
                                         dup2_case{"OntoAFreeNumber", number::file, number::free},
                                         dup2_case{"OntoAnOpenFile", number::file, number::other_file},
                                         dup2_case{"OntoANegativeNumber", number::file, number::negative},
                                         dup2_case{"BeyondTheTable", number::file, number::beyond_table},
                                         dup2_case{"FromAFreeNumber", number::free, number::other_free}),
                         case_name());

enum class bound { zero, past_a_free_run, negative, beyond_table };

struct fcntl_case {
  const char* name;
  number source;
  // The layer has its own command constants, so a row names the same request once for each side
  // instead of assuming that the values agree.
  int layer_command;
  int native_command;
  bound limit;
};

int pick_bound(bound b, int low) {
  switch (b) {
    case bound::zero: return 0;
    // Leaves free numbers under the bound that a correct copy must skip. With low at 5 the bound
    // is 12, so 5 to 11 may not be the answer even where they are free.
    case bound::past_a_free_run: return low + 7;
    case bound::negative: return -1;
    case bound::beyond_table: return 1 << 24;
  }
  return 0;
}

class Fcntl : public testing::TestWithParam<fcntl_case> {};

// Besides result and errno, this compares the close-on-exec state of the new descriptors and
// checks that the layer leaves no extra copies open below the bound.
TEST_P(Fcntl, AgreesWithTheCLibrary) {
  const fcntl_case& row = GetParam();
  const descriptors d;
  const int source = pick(d, row.source);
  const int low = lowest_free();
  const int limit = pick_bound(row.limit, low);
  // Numbers in this range may already be in use, so the free ones are noted before the call. With
  // low at 5 these are the free numbers among 5 to 12, and afterwards each must still be free
  // unless it is the result.
  std::vector<int> free_before;
  for (int n = low; n <= low + 7; ++n)
    if (is_free(n)) free_before.push_back(n);
  const outcome layer = outcome_of([&] { return zul::fcntl(source, row.layer_command, limit); });
  // The flags are read before undo closes the copy. -2 means that no descriptor was made, and it
  // cannot be mistaken for an F_GETFD answer, which is -1 on failure and not negative otherwise.
  const int layer_flags = layer.result >= 0 && row.layer_command != PELLIX_F_GETFD
                              ? ::fcntl(static_cast<int>(layer.result), F_GETFD)
                              : -2;
  // The copies taken below the bound are free again.
  for (int n : free_before) {
    if (n != layer.result) {
      EXPECT_TRUE(is_free(n)) << n;
    }
  }
  // A result of F_GETFD is a flag word, not a descriptor. Passing it to undo could treat the value
  // 1 as a copy and close standard output.
  if (row.layer_command != PELLIX_F_GETFD) undo(layer, source, -1);
  // The layer's copy is closed by now, so both sides see the same free numbers and the same lowest
  // candidate at or above the bound.
  const outcome native = outcome_of([&] { return ::fcntl(source, row.native_command, limit); });
  const int native_flags = native.result >= 0 && row.native_command != F_GETFD
                               ? ::fcntl(static_cast<int>(native.result), F_GETFD)
                               : -2;
  if (row.native_command != F_GETFD) undo(native, source, -1);
  EXPECT_EQ(layer, native);
  EXPECT_EQ(layer_flags, native_flags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fcntl,
    testing::Values(fcntl_case{"DuplicateAtABound", number::file, PELLIX_F_DUPFD, F_DUPFD, bound::past_a_free_run},
                    fcntl_case{"DuplicateCloseOnExecAtABound", number::file, PELLIX_F_DUPFD_CLOEXEC,
                               F_DUPFD_CLOEXEC, bound::past_a_free_run},
                    fcntl_case{"DuplicateFromZero", number::other_file, PELLIX_F_DUPFD, F_DUPFD, bound::zero},
                    fcntl_case{"NegativeBound", number::file, PELLIX_F_DUPFD, F_DUPFD, bound::negative},
                    fcntl_case{"BoundBeyondTheTable", number::file, PELLIX_F_DUPFD, F_DUPFD, bound::beyond_table},
                    fcntl_case{"DuplicateAFreeNumber", number::free, PELLIX_F_DUPFD, F_DUPFD, bound::zero},
                    fcntl_case{"FlagsOfAnInheritedFile", number::file, PELLIX_F_GETFD, F_GETFD, bound::zero},
                    fcntl_case{"FlagsOfACloseOnExecFile", number::other_file, PELLIX_F_GETFD, F_GETFD, bound::zero},
                    fcntl_case{"FlagsOfAFreeNumber", number::free, PELLIX_F_GETFD, F_GETFD, bound::zero},
                    fcntl_case{"UnknownCommand", number::file, 12345, 12345, bound::zero}),
    case_name());

TEST(Descriptors, TableSizeIsTheLargestAcceptedPowerOfTwo) {
  rlimit files;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  // Starts at 65536 and halves until the value fits the soft limit. A limit of 1024 gives 1024, a
  // limit of 1000 gives 512, and an unlimited process keeps 65536.
  int expected = 65536;
  while (files.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(expected) > files.rlim_cur) expected /= 2;
  EXPECT_EQ(zul::getdtablesize(), expected);
}

TEST(Descriptors, NullDeviceDiscardsWrites) {
  fake_services fake;
  // The lambda captures nothing and finds the running fake through active(). It notes the path the
  // layer passes down and forwards the call, so the descriptor is real and can be written to and
  // read from.
  fake.script.open_descriptor = [](const char* path, int flags, int mode) {
    fake_services::active().text = path;
    return pellix_linux_services.open_descriptor(path, flags, mode);
  };
  const int out = zul::open("/dev/null", PELLIX_O_WRONLY);
  ASSERT_GE(out, 0);
  EXPECT_EQ(fake.text, "NUL");
  EXPECT_EQ(::write(out, "lost!", 5), 5);
  EXPECT_EQ(zul::close(out), 0);
  const int in = zul::open("/dev/null", PELLIX_O_RDONLY);
  char byte;
  // The null device reports end of file at once, so the read gives 0 and byte stays unset.
  EXPECT_EQ(::read(in, &byte, 1), 0);
  EXPECT_EQ(zul::close(in), 0);
}

TEST(Descriptors, CloseTwiceAndCloseOnExec) {
  scratch_directory scratch;
  const std::string name = scratch.file("f", "x");
  const int inherited = zul::open(name.c_str(), PELLIX_O_RDONLY);
  const int not_inherited = zul::open(name.c_str(), PELLIX_O_RDONLY | PELLIX_O_NOINHERIT);
  EXPECT_EQ(::fcntl(inherited, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(::fcntl(not_inherited, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // Sets the flag on a descriptor that was opened without it. The copy made next must have the
  // flag on its own account, since POSIX keeps close-on-exec per descriptor and not per open file.
  EXPECT_EQ(zul::set_close_on_exec(inherited, true), 0);
  const int copy = zul::dup_close_on_exec(inherited);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(::fcntl(copy, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_NE(zul::descriptor_to_handle(copy), PELLIX_INVALID_HANDLE_VALUE);
  for (int descriptor : {inherited, not_inherited, copy}) {
    EXPECT_EQ(zul::close(descriptor), 0);
    // The test opens nothing between the two closes, so the number is still free and the second
    // close must fail with EBADF. The other calls on the dead number are held to the same error.
    const outcome again = outcome_of([&] { return zul::close(descriptor); });
    EXPECT_EQ(again, (outcome{-1, EBADF}));
    EXPECT_EQ(outcome_of([&] { return zul::set_close_on_exec(descriptor, true); }), (outcome{-1, EBADF}));
    errno = 0;
    EXPECT_EQ(zul::descriptor_to_handle(descriptor), PELLIX_INVALID_HANDLE_VALUE);
    EXPECT_EQ(errno, EBADF);
  }
}

// ---- Directory records ----

TEST(DirectoryRecords, OpenStatChangeIntoAndClose) {
  scratch_directory scratch;
  const std::string directory = scratch.directory("sub");
  const int descriptor = zul::open(directory.c_str(), PELLIX_O_RDONLY);
  ASSERT_GE(descriptor, 0);
  EXPECT_STREQ(zul::directory_name_of_descriptor(descriptor), directory.c_str());
  pellix_stat status;
  ASSERT_EQ(zul::fstat(descriptor, &status), 0);
  struct stat native;
  ASSERT_EQ(::stat(directory.c_str(), &native), 0);
  EXPECT_EQ(status.mode, native.st_mode);
  EXPECT_EQ(status.inode, native.st_ino);
  // The layer's device number is compared with the native one cut to 32 bits, because st_dev is
  // wider on Linux.
  EXPECT_EQ(status.device, static_cast<std::uint32_t>(native.st_dev));
  EXPECT_EQ(status.modification_time, native.st_mtime);
  {
    // Starting from the root ensures that it is fchdir that brings the process into the directory.
    // Without this a call that did nothing could go unnoticed if the process were already there.
    const working_directory elsewhere("/");
    EXPECT_EQ(zul::fchdir(descriptor), 0);
    EXPECT_EQ(native_getcwd(), directory);
  }
  EXPECT_EQ(zul::close(descriptor), 0);
  errno = 0;
  EXPECT_EQ(zul::directory_name_of_descriptor(descriptor), nullptr);
  EXPECT_EQ(errno, EBADF);
}

TEST(DirectoryRecords, RelativeNamesAreRecordedFromTheWorkingDirectory) {
  scratch_directory scratch;
  scratch.directory("sub");
  const working_directory here(scratch.path());
  struct row {
    const char* name;
    std::string recorded;
  };
  // Names are joined to the working directory without being resolved. If that is /tmp/x, then sub
  // is recorded as /tmp/x/sub, a single dot as /tmp/x, and sub/.. as /tmp/x/sub/.. with its dots
  // kept.
  for (const row& r : {row{"sub", scratch / "sub"}, row{".", scratch.path()}, row{"sub/..", scratch / "sub/.."}}) {
    const int descriptor = zul::open(r.name, PELLIX_O_RDONLY);
    ASSERT_GE(descriptor, 0) << r.name;
    EXPECT_EQ(zul::directory_name_of_descriptor(descriptor), r.recorded) << r.name;
    EXPECT_EQ(zul::close(descriptor), 0);
  }
}

TEST(DirectoryRecords, DirectoriesOpenOnlyForReading) {
  scratch_directory scratch;
  const std::string directory = scratch.directory("sub");
  // Both modes that ask for writing must fail with EACCES on an existing directory, while a
  // missing name opened for reading reports ENOENT.
  for (int mode : {PELLIX_O_WRONLY, PELLIX_O_RDWR}) {
    EXPECT_EQ(outcome_of([&] { return zul::open(directory.c_str(), mode); }), (outcome{-1, EACCES})) << mode;
  }
  EXPECT_EQ(outcome_of([&] { return zul::open((scratch / "missing").c_str(), PELLIX_O_RDONLY); }),
            (outcome{-1, ENOENT}));
}

TEST(DirectoryRecords, CopiesCarryTheNameAndOverwritesDropIt) {
  scratch_directory scratch;
  const std::string directory = scratch.directory("sub");
  const int record = zul::open(directory.c_str(), PELLIX_O_RDONLY);
  const int file = zul::open(scratch.file("f").c_str(), PELLIX_O_RDONLY);
  // Skips a few numbers so that the target is not simply the next one to be handed out. If the
  // lowest free number is 5 and the ones after it are free, wanted is 8 and the fcntl copy below
  // lands on 9.
  const int wanted = free_from(lowest_free() + 3);
  ASSERT_EQ(zul::dup2(record, wanted), wanted);
  EXPECT_STREQ(zul::directory_name_of_descriptor(wanted), directory.c_str());
  // Worked out before the copy is made, because afterwards the number is in use and the search
  // would pass over it.
  const int expected = free_from(wanted + 1);
  const int at_least = zul::fcntl(record, PELLIX_F_DUPFD, wanted + 1);
  ASSERT_EQ(at_least, expected);
  EXPECT_STREQ(zul::directory_name_of_descriptor(at_least), directory.c_str());
  // The target now refers to a plain file, so the recorded directory name must go. The error
  // becomes ENOTDIR, since the number is open but is no directory; a closed number gives EBADF.
  ASSERT_EQ(zul::dup2(file, wanted), wanted);
  errno = 0;
  EXPECT_EQ(zul::directory_name_of_descriptor(wanted), nullptr);
  EXPECT_EQ(errno, ENOTDIR);
  for (int descriptor : {record, file, wanted, at_least}) EXPECT_EQ(zul::close(descriptor), 0);
}

// A descriptor closed behind the layer's back leaves its name; when the number comes back as a directory
// record whose name cannot be made absolute, the stale name is freed once and the failure's error kept.
TEST(DirectoryRecords, AFailedRecordAfterAStaleNameIsCleanedUpOnce) {
  scratch_directory scratch;
  const std::string directory = scratch.directory("sub");
  const int stale = zul::open(directory.c_str(), PELLIX_O_RDONLY);
  ASSERT_GE(stale, 0);
  ::close(stale);
  // The scenario depends on the next open receiving the very number that still has the old name.
  // If another number were lowest, the stale entry would not be touched.
  ASSERT_EQ(lowest_free(), stale);
  const working_directory here(scratch.path());
  fake_services fake;
  // The two scripted failures set different errors, ENOENT here and EACCES below. The expected
  // EACCES therefore shows which of them reaches the caller.
  fake.script.current_directory = [](char*, std::size_t) -> char* {
    errno = ENOENT;
    return nullptr;
  };
  fake.script.open_directory = [](const char*) -> pellix_directory_stream* {
    errno = EACCES;
    return nullptr;
  };
  EXPECT_EQ(outcome_of([] { return zul::open("sub", PELLIX_O_RDONLY); }), (outcome{-1, EACCES}));
  // The failed open must also give its descriptor number back, and the lookup below must find
  // neither the old name nor a new one.
  EXPECT_TRUE(is_free(stale));
  errno = 0;
  EXPECT_EQ(zul::directory_name_of_descriptor(stale), nullptr);
  EXPECT_EQ(errno, EBADF);
}

struct fchdir_case {
  const char* name;
  // Makes the descriptor under test. The flag tells whether the layer or the C library is about to
  // use it, which matters just for directories.
  int (*make)(const scratch_directory&, bool layer);
};

// The layer's turn opens through zul::open so that the name is recorded for its fchdir. The C
// library needs no such record and gets a native descriptor.
int open_directory(const scratch_directory& scratch, bool layer) {
  const std::string name = scratch / "sub";
  return layer ? zul::open(name.c_str(), PELLIX_O_RDONLY) : ::open(name.c_str(), O_RDONLY | O_DIRECTORY);
}
int open_file(const scratch_directory& scratch, bool) { return ::open((scratch / "f").c_str(), O_RDONLY); }
int closed_number(const scratch_directory&, bool) { return lowest_free(); }
int negative_number(const scratch_directory&, bool) { return -1; }

class Fchdir : public testing::TestWithParam<fchdir_case> {};

TEST_P(Fchdir, AgreesWithTheCLibrary) {
  scratch_directory scratch;
  scratch.directory("sub");
  scratch.file("f");
  const working_directory here(scratch.path());
  // Indexed by the loop's bool: slot 1 holds the layer's answer and slot 0 that of the C library.
  outcome results[2];
  std::string reached[2];
  for (const bool layer : {true, false}) {
    // Each turn begins in the scratch directory again, so a successful change in the first turn
    // cannot pass for one in the second.
    const working_directory start(scratch.path());
    const int descriptor = GetParam().make(scratch, layer);
    results[layer] = outcome_of([&] { return layer ? zul::fchdir(descriptor) : ::fchdir(descriptor); });
    reached[layer] = native_getcwd();
    // For the closed number this close merely fails, and results and reached are already stored by
    // then.
    if (descriptor >= 0) layer ? zul::close(descriptor) : ::close(descriptor);
  }
  EXPECT_EQ(results[true], results[false]);
  EXPECT_EQ(reached[true], reached[false]);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fchdir,
                         testing::Values(fchdir_case{"Directory", open_directory}, fchdir_case{"File", open_file},
                                         fchdir_case{"ClosedNumber", closed_number},
                                         fchdir_case{"NegativeNumber", negative_number}),
                         case_name());

TEST(DirectoryRecordsDeathTest, MisuseEndsTheProcessWithTheRuntimesReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The line number is matched as a pattern, so edits to the asserting source do not break the
  // test, while the condition and the file name are fixed.
  EXPECT_DEATH(zul::directory_table_register(-1, "/tmp"),
               "Assertion failed: 0 <= fd, file pellix/import/fchdir, line [0-9]+");
  // Equal numbers satisfy the first two conditions, so it is the last one, oldfd != newfd, that
  // ends the process.
  EXPECT_DEATH(zul::directory_table_register_dup(4, 4),
               "Assertion failed: 0 <= oldfd && 0 <= newfd && oldfd != newfd, file pellix/import/fchdir, line");
}

// ---- Hooks ----

std::string hook_trail;

// Leaves its mark and then hands on to the rest of the list. A hook that returned without this
// call would keep later hooks and the primary close from running.
int first_hook(const zul::descriptor_hook* rest, zul::primary_close_routine primary, int descriptor) {
  hook_trail += "first ";
  return zul::descriptor_hooks_close_next(rest, primary, descriptor);
}

int second_hook(const zul::descriptor_hook* rest, zul::primary_close_routine primary, int descriptor) {
  hook_trail += "second ";
  return zul::descriptor_hooks_close_next(rest, primary, descriptor);
}

// Returning the sum shows that both numbers arrived intact and that the primary's answer comes
// back unchanged: 40 and 2 give 42.
int ioctl_primary(int descriptor, int request, void*) { return descriptor + request; }

TEST(DescriptorHooks, SeeClosesNewestFirstUntilUnregistered) {
  // The links live on this test's stack and the list refers to them directly, so both must be
  // unregistered before the test returns.
  zul::descriptor_hook first{};
  zul::descriptor_hook second{};
  zul::descriptor_hook_register(first_hook, nullptr, &first);
  zul::descriptor_hook_register(second_hook, nullptr, &second);
  zul::descriptor_hook_register(second_hook, nullptr, &second);  // again, with the same routines: no change
  hook_trail.clear();
  const int descriptor = zul::open("/dev/null", PELLIX_O_RDONLY);
  EXPECT_EQ(zul::close(descriptor), 0);
  EXPECT_EQ(hook_trail, "second first ");
  EXPECT_EQ(zul::descriptor_hooks_ioctl_all(ioctl_primary, 40, 2, nullptr), 42);  // null ioctl routines pass on
  zul::descriptor_hook_unregister(&second);
  // Unregistering clears the link's own pointer, so it no longer leads into the list.
  EXPECT_EQ(second.next, nullptr);
  hook_trail.clear();
  EXPECT_EQ(zul::close(zul::open("/dev/null", PELLIX_O_RDONLY)), 0);
  EXPECT_EQ(hook_trail, "first ");
  zul::descriptor_hook_unregister(&first);
  // Unregistering a link that has already left the list must do no harm.
  zul::descriptor_hook_unregister(&first);
  hook_trail.clear();
  EXPECT_EQ(zul::close(zul::open("/dev/null", PELLIX_O_RDONLY)), 0);
  EXPECT_EQ(hook_trail, "");
}

TEST(DescriptorHooksDeathTest, ALinkInUseCannotTakeOtherRoutines) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The registrations happen in the child process, so this process's list is not changed. The
  // empty pattern accepts whatever is printed; what counts is that the child dies.
  EXPECT_DEATH(
      {
        static zul::descriptor_hook link{};
        zul::descriptor_hook_register(first_hook, nullptr, &link);
        zul::descriptor_hook_register(second_hook, nullptr, &link);
      },
      "");
}

// ---- The runtime's invalid-parameter handler, each call in a fresh process ----

TEST(InvalidParameterDeathTest, TheRuntimeEndsTheProcessWithoutAHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Calls the service directly and so bypasses the layer. This shows that the bad descriptor is
  // fatal by itself, which gives the cases below their meaning.
  EXPECT_DEATH(pellix_linux_services.close_descriptor(-1), "");
}

struct checked_call {
  const char* name;
  bool (*call)();
};

class InvalidParameterDeathTest : public testing::TestWithParam<checked_call> {};

// The case's call is the first use of the layer in a fresh process, so that call must install the
// handler itself. An earlier layer call in the same process would hide a routine that forgets to.
TEST_P(InvalidParameterDeathTest, LayerInstallsTheHandlerFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The bool becomes the exit status: 0 if the call reported its error as expected, 1 if not. A
  // child killed by the runtime fails the exit check too.
  EXPECT_EXIT(std::exit(GetParam().call() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// Gives getcwd a valid address, so the size of 0 is all that is wrong with the call.
char unused_buffer[4];

INSTANTIATE_TEST_SUITE_P(
    Calls, InvalidParameterDeathTest,
    testing::Values(checked_call{"Close", [] { return zul::close(lowest_free()) == -1 && errno == EBADF; }},
                    checked_call{"Dup2", [] { return zul::dup2(lowest_free(), 100) == -1 && errno == EBADF; }},
                    checked_call{"Handle",
                                 [] { return zul::descriptor_to_handle(-1) == PELLIX_INVALID_HANDLE_VALUE; }},
                    checked_call{"TableSize", [] { return zul::getdtablesize() > 0; }},
                    checked_call{"Getcwd",
                                 [] { return zul::getcwd(unused_buffer, 0) == nullptr && errno == EINVAL; }}),
    case_name());

// ---- Windows answers through the fake ----

int refuse_no_inherit(const char* path, int flags, int mode) {
  // Plays a runtime that does not know the flag: an open with it fails with EINVAL, and other
  // opens go through to the Linux service.
  if ((flags & PELLIX_O_NOINHERIT) != 0) {
    errno = EINVAL;
    return -1;
  }
  return pellix_linux_services.open_descriptor(path, flags, mode);
}

// The first refusal is remembered for the rest of the process: later opens leave the flag out at once.
bool opens_without_the_no_inherit_flag() {
  fake_services fake;
  fake.script.open_descriptor = refuse_no_inherit;
  const int first = zul::open("/dev/null", PELLIX_O_RDONLY | PELLIX_O_NOINHERIT);
  // One refused call and one retry without the flag make two.
  const bool retried = first >= 0 && fake.calls(&pellix_host_services::open_descriptor) == 2;
  const int second = zul::open("/dev/null", PELLIX_O_RDONLY | PELLIX_O_NOINHERIT);
  // A remembered refusal adds a single call, for three in all. Trying the flag again would make it
  // four.
  const bool remembered = second >= 0 && fake.calls(&pellix_host_services::open_descriptor) == 3;
  zul::close(first);
  zul::close(second);
  return retried && remembered;
}

TEST(DescriptorsDeathTest, RuntimeWithoutTheNoInheritFlag) {
  // The refusal lasts as long as the process, so a separate one is needed. Otherwise later tests
  // that expect close-on-exec from the flag would find it left out.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(opens_without_the_no_inherit_flag() ? 0 : 1), testing::ExitedWithCode(0), "");
}

class DuplicationErrors : public testing::TestWithParam<windows_error_case> {};

TEST_P(DuplicationErrors, BecomeErrnoValues) {
  // Opened before the fake is set up, so the script affects just the duplication.
  const int source = zul::open("/dev/null", PELLIX_O_RDONLY);
  fake_services fake;
  fake.script.duplicate_handle = [](pellix_handle, bool, pellix_handle*) { return false; };
  fake.answer_windows_error(GetParam().error);
  EXPECT_EQ(outcome_of([&] { return zul::fcntl(source, PELLIX_F_DUPFD, 0); }), (outcome{-1, GetParam().number}));
  zul::close(source);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DuplicationErrors,
    testing::Values(windows_error_case{"TooManyOpenFiles", PELLIX_ERROR_TOO_MANY_OPEN_FILES, EMFILE},
                    windows_error_case{"InvalidHandle", PELLIX_ERROR_INVALID_HANDLE, EBADF},
                    windows_error_case{"InvalidTargetHandle", PELLIX_ERROR_INVALID_TARGET_HANDLE, EBADF},
                    windows_error_case{"DirectAccessHandle", PELLIX_ERROR_DIRECT_ACCESS_HANDLE, EBADF},
                    windows_error_case{"InvalidParameter", PELLIX_ERROR_INVALID_PARAMETER, EINVAL},
                    windows_error_case{"InvalidFunction", PELLIX_ERROR_INVALID_FUNCTION, EINVAL},
                    windows_error_case{"InvalidAccess", PELLIX_ERROR_INVALID_ACCESS, EINVAL},
                    windows_error_case{"AccessDenied", PELLIX_ERROR_ACCESS_DENIED, EACCES},
                    windows_error_case{"AnyOther", 9999, EACCES}),
    case_name());

TEST(Duplication, AFailureGivesBackTheCopiesBelowTheBound) {
  const int source = zul::open("/dev/null", PELLIX_O_RDONLY);
  const int low = lowest_free();
  fake_services fake;
  // Two copies, then the system runs out of handles.
  fake.script.duplicate_handle = [](pellix_handle handle, bool inheritable, pellix_handle* copy) {
    // The counter rises before the comparison, so calls one and two go through and the third
    // fails.
    if (++fake_services::active().value > 2) return false;
    return pellix_linux_services.duplicate_handle(handle, inheritable, copy);
  };
  fake.answer_windows_error(PELLIX_ERROR_TOO_MANY_OPEN_FILES);
  // With low at 5 the bound is 10. The copies at 5 and 6 are too low and are held while a higher
  // number is sought; when the third attempt fails, both must be closed, so low is the lowest free
  // number again.
  EXPECT_EQ(outcome_of([&] { return zul::fcntl(source, PELLIX_F_DUPFD, low + 5); }), (outcome{-1, EMFILE}));
  EXPECT_EQ(fake.calls(&pellix_host_services::duplicate_handle), 3);
  EXPECT_EQ(lowest_free(), low);
  zul::close(source);
}

TEST(Duplication, ARuntimeRefusingTheHandleClosesIt) {
  const int source = zul::open("/dev/null", PELLIX_O_RDONLY);
  const int low = lowest_free();
  fake_services fake;
  // The handle has been duplicated by the time this refuses it, and no descriptor owns it. The
  // layer must close it itself, which the close_handle count confirms, and still report EMFILE.
  fake.script.descriptor_from_handle = [](pellix_handle, int) {
    errno = EMFILE;
    return -1;
  };
  EXPECT_EQ(outcome_of([&] { return zul::fcntl(source, PELLIX_F_DUPFD, 0); }), (outcome{-1, EMFILE}));
  EXPECT_EQ(fake.calls(&pellix_host_services::close_handle), 1);
  EXPECT_EQ(lowest_free(), low);
  zul::close(source);
}

TEST(Duplication, TheTranslationModeIsReadAndPutBack) {
  const int source = zul::open("/dev/null", PELLIX_O_RDONLY);
  fake_services fake;
  // Setting a mode returns the previous one, so the layer reads the mode by setting binary and
  // then puts back what it was told. The text collects both requests in order.
  fake.script.set_descriptor_mode = [](int, int mode) {
    fake_services::active().text += std::to_string(mode) + " ";
    return PELLIX_O_TEXT;
  };
  fake.script.descriptor_from_handle = [](pellix_handle handle, int flags) {
    fake_services::active().value = flags;
    return pellix_linux_services.descriptor_from_handle(handle, flags);
  };
  const int copy = zul::fcntl(source, PELLIX_F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(fake.text, std::to_string(PELLIX_O_BINARY) + " " + std::to_string(PELLIX_O_TEXT) + " ");
  // The new descriptor must get the source's text mode and, because of the close-on-exec command,
  // the no-inherit flag as well.
  EXPECT_EQ(fake.value, PELLIX_O_TEXT | PELLIX_O_NOINHERIT);
  zul::close(copy);
  zul::close(source);
}

struct stream_limit_case {
  const char* name;
  long largest_accepted;  // 0: the runtime accepts none
  int table_size;
};

class StreamLimitsDeathTest : public testing::TestWithParam<stream_limit_case> {};

bool table_size_from_stream_limits(const stream_limit_case& row) {
  fake_services fake;
  fake.value = row.largest_accepted;
  fake.script.stream_limit = [] { return 512; };
  // Accepts limits up to the row's maximum and answers -1 above it. The text keeps just the latest
  // request, so it tells what the limit was set to last.
  fake.script.set_stream_limit = [](int limit) {
    fake_services::active().text = std::to_string(limit);
    return limit <= fake_services::active().value ? limit : -1;
  };
  const bool sized = zul::getdtablesize() == row.table_size;
  // Finding the size means changing the limit, so the final request must put back the 512 reported
  // at the start.
  const bool restored = fake.text == "512";
  // A second call must give the same size without asking for the stream limit again.
  const bool once = zul::getdtablesize() == row.table_size && fake.calls(&pellix_host_services::stream_limit) == 1;
  return sized && restored && once;
}

// The size is found once per process, so each case runs in a fresh one.
TEST_P(StreamLimitsDeathTest, GiveTheTableSize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(table_size_from_stream_limits(GetParam()) ? 0 : 1), testing::ExitedWithCode(0), "");
}

// With a maximum of 3000, 4096 is refused and 2048 is the largest power of two accepted. When
// nothing is accepted, the size is 512, the same number the fake reports as its current limit.
INSTANTIATE_TEST_SUITE_P(Cases, StreamLimitsDeathTest,
                         testing::Values(stream_limit_case{"AllOfThem", 65536, 65536},
                                         stream_limit_case{"UpTo8192", 8192, 8192},
                                         stream_limit_case{"UpTo3000", 3000, 2048},
                                         stream_limit_case{"None", 0, 512}),
                         case_name());

}  // namespace
