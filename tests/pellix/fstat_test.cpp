// File status from handles over the Linux services, against the C library's fstat where the two agree, and
// the Windows answers that Linux cannot give through the scripted fake.
#include "pellix/import/fstat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fake_services.h"
#include "fixtures.h"
#include "pellix/import/descriptors.h"

namespace {

// A descriptor opened by the C library, closed at scope exit.
struct open_file {
  int descriptor;
  // A failed open is not reported here: descriptor becomes -1, and the test fails at its first
  // status call instead.
  explicit open_file(const std::string& name, int flags = O_RDONLY) : descriptor(::open(name.c_str(), flags)) {}
  ~open_file() { ::close(descriptor); }
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;
};

// A failed fstat marks the test as failed but does not stop it; the caller then compares whatever
// is in the zeroed status.
pellix_stat status_of(int descriptor) {
  pellix_stat status{};
  EXPECT_EQ(zul::fstat(descriptor, &status), 0);
  return status;
}

// permissions is what chmod gives the real file; mode is the whole expected answer, file type bits
// included.
struct mode_case {
  const char* name;
  const char* file;
  const char* contents;
  mode_t permissions;
  std::uint16_t mode;
};

class DiskFileModes : public testing::TestWithParam<mode_case> {};

// The execute bits come from the name and not from the permissions: go.Cmd with 0600 is writable,
// which gives 0666, and its suffix adds 0111, so 0100777 is expected.
TEST_P(DiskFileModes, FollowTheReadOnlyAttributeAndTheProgramSuffix) {
  const mode_case& row = GetParam();
  scratch_directory scratch;
  const std::string name = scratch.file(row.file, row.contents);
  // The permissions are set after the contents are written, and by chmod, so the umask does not
  // alter them.
  ASSERT_EQ(::chmod(name.c_str(), row.permissions), 0);
  const open_file file(name);
  EXPECT_EQ(status_of(file.descriptor).mode, row.mode);
}

// The rows pin the edges of the suffix rule: case is ignored, only the last suffix counts, it must
// match whole (.exec is not .exe), and an empty file is no program whatever its name.
INSTANTIATE_TEST_SUITE_P(Cases, DiskFileModes,
                         testing::Values(mode_case{"EmptyProgram", "tool.exe", "", 0644, 0100666},
                                         mode_case{"Program", "tool.exe", "x", 0644, 0100777},
                                         mode_case{"UpperCaseBatchFile", "RUN.BAT", "x", 0644, 0100777},
                                         mode_case{"CommandScript", "go.Cmd", "x", 0600, 0100777},
                                         mode_case{"ReadOnlyProgram", "old.com", "x", 0444, 0100555},
                                         mode_case{"Text", "notes.txt", "x", 0644, 0100666},
                                         mode_case{"ReadOnlyText", "notes.txt", "x", 0444, 0100444},
                                         mode_case{"ProgramSuffixNotLast", "tool.exe.txt", "x", 0644, 0100666},
                                         mode_case{"LongerSuffix", "tool.exec", "x", 0644, 0100666},
                                         mode_case{"NoSuffix", "README", "x", 0644, 0100666}),
                         case_name());

TEST(DiskFiles, SizeLinksAndTimesAgreeWithTheCLibrary) {
  scratch_directory scratch;
  const std::string name = scratch.file("big");
  ASSERT_EQ(::link(name.c_str(), (scratch / "second").c_str()), 0);
  ASSERT_EQ(::link(name.c_str(), (scratch / "third").c_str()), 0);
  // Past 4 GiB the size needs its high half; a time half a second before 1970 rounds down to -1, not to 0
  // or to a date in 2554.
  ASSERT_EQ(::truncate(name.c_str(), (std::int64_t{5} << 30) + 3), 0);
  // The access time comes first, then the modification time. The pair {-1, 500000000} means -1 s
  // plus half a second, that is -0.5 s, and 4102444800 is beyond a signed 32-bit count of seconds.
  const timespec times[2] = {{4102444800, 250000000}, {-1, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  const open_file file(name);
  const pellix_stat status = status_of(file.descriptor);
  struct stat native;
  ASSERT_EQ(::fstat(file.descriptor, &native), 0);
  EXPECT_EQ(status.size, native.st_size);
  // The original name and the two links made above.
  EXPECT_EQ(status.link_count, 3);
  EXPECT_EQ(status.link_count, static_cast<std::int16_t>(native.st_nlink));
  EXPECT_EQ(status.access_time, native.st_atime);
  EXPECT_EQ(status.modification_time, native.st_mtime);
  EXPECT_EQ(status.modification_time, -1);
  EXPECT_EQ(status.change_time, native.st_ctime);
  // Device, inode and user are expected to be zero even on Linux, where the C library has real
  // values for them, so they are not compared with native.
  EXPECT_EQ(status.device, 0u);
  EXPECT_EQ(status.inode, 0u);
  EXPECT_EQ(status.user, 0);
}

// ticks counts 100-nanosecond steps from the start of 1601, so ten million of them make a second.
struct filetime_case {
  const char* name;
  std::uint64_t ticks;
  std::int64_t seconds;
};

class FiletimeToPosixSeconds : public testing::TestWithParam<filetime_case> {};

TEST_P(FiletimeToPosixSeconds, RoundsDown) {
  const std::uint64_t ticks = GetParam().ticks;
  // The low 32 bits go first and the high 32 bits second; the cast drops the upper half of ticks.
  const pellix_filetime time{static_cast<pellix_dword>(ticks), static_cast<pellix_dword>(ticks >> 32)};
  EXPECT_EQ(zul::filetime_to_posix_seconds(&time), GetParam().seconds);
}

// The ticks from the start of 1601 to the start of 1970: 11644473600 seconds times 10000000.
constexpr std::uint64_t EPOCH = 116444736000000000;

// Zero ticks stands for an absent time and gives 0, while one tick is a real date and gives
// -11644473600. One tick before the epoch is -0.0000001 s and must round to -1, where plain
// integer division would give 0. The largest value does not fit a signed 64-bit number, so the
// ticks must not be taken as signed before the epoch is subtracted.
INSTANTIATE_TEST_SUITE_P(Cases, FiletimeToPosixSeconds,
                         testing::Values(filetime_case{"Zero", 0, 0}, filetime_case{"Epoch", EPOCH, 0},
                                         filetime_case{"OneAndAHalfSecondsAfter", EPOCH + 15000000, 1},
                                         filetime_case{"OneTickBefore", EPOCH - 1, -1},
                                         filetime_case{"OneSecondBefore", EPOCH - 10000000, -1},
                                         filetime_case{"OneAndAHalfSecondsBefore", EPOCH - 15000000, -2},
                                         filetime_case{"FirstTickOf1601", 1, -11644473600},
                                         filetime_case{"Year2100", EPOCH + 41024448000000000, 4102444800},
                                         filetime_case{"Largest", UINT64_MAX, 1833029933770}),
                         case_name());

// Directories keep their execute bits whether or not they are writable: 0777 or 0555, with no
// suffix involved.
TEST(Directories, ByHandleAndByRecord) {
  scratch_directory scratch;
  const std::string writable = scratch.directory("writable");
  const std::string read_only = scratch.directory("read-only");
  ASSERT_EQ(::chmod(read_only.c_str(), 0555), 0);
  pellix_stat status;
  const open_file writable_handle(writable, O_RDONLY | O_DIRECTORY);
  // The handle passed is the C library's descriptor itself, and the null name means that the
  // caller supplies none.
  ASSERT_EQ(zul::stat_by_handle(writable_handle.descriptor, nullptr, &status), 0);
  EXPECT_EQ(status.mode, 040777);
  const open_file read_only_handle(read_only, O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(zul::stat_by_handle(read_only_handle.descriptor, nullptr, &status), 0);
  EXPECT_EQ(status.mode, 040555);
  // A directory record is answered by its name's status.
  const int record = zul::open(read_only.c_str(), PELLIX_O_RDONLY);
  ASSERT_GE(record, 0);
  status = status_of(record);
  EXPECT_EQ(status.mode, 040555);
  // The record was made by zul::open, so it is given back through zul::close and not through
  // open_file, which calls the C library's close.
  zul::close(record);
}

TEST(Devices, TheNullDeviceIsACharacterDevice) {
  const int device = zul::open("/dev/null", PELLIX_O_RDWR);
  ASSERT_GE(device, 0);
  const pellix_stat status = status_of(device);
  // The whole mode is compared, so a device is expected to carry no permission bits; size and
  // times are zero and the link count is a fixed 1.
  EXPECT_EQ(status.mode, PELLIX_S_IFCHR);
  EXPECT_EQ(status.size, 0);
  EXPECT_EQ(status.link_count, 1);
  EXPECT_EQ(status.modification_time, 0);
  zul::close(device);
}

TEST(Pipes, ReportWhatWaitsInThem) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "hello", 5), 5);
  // The size of a pipe is the number of unread bytes: the five written above, which this call must
  // not consume.
  pellix_stat status = status_of(ends[0]);
  EXPECT_EQ(status.mode, PELLIX_S_IFIFO);
  EXPECT_EQ(status.size, 5);
  EXPECT_EQ(status.link_count, 1);
  {
    fake_services fake;
    // A failed peek is not an error of fstat: status_of still expects 0, and the size falls back
    // to 0 though the five bytes are still waiting.
    fake.script.peek_pipe = [](pellix_handle, pellix_dword*) { return false; };
    status = status_of(ends[0]);
    EXPECT_EQ(status.mode, PELLIX_S_IFIFO);
    EXPECT_EQ(status.size, 0);
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

// The file on disk is called data and has no suffix, so 0100777 can come only from the name passed
// in. In the second name the .exe belongs to a directory, and only the last component counts. The
// file holds one byte because an empty one would not count as a program.
TEST(DiskFiles, AGivenNameDecidesTheProgramSuffix) {
  scratch_directory scratch;
  const open_file file(scratch.file("data", "x"));
  pellix_stat status;
  ASSERT_EQ(zul::stat_by_handle(file.descriptor, "C:\\bin\\Tool.EXE", &status), 0);
  EXPECT_EQ(status.mode, 0100777);
  ASSERT_EQ(zul::stat_by_handle(file.descriptor, "C:\\bin.exe\\data", &status), 0);
  EXPECT_EQ(status.mode, 0100666);
}

TEST(Errors, BadDescriptorsAndUnknownTypes) {
  pellix_stat status;
  // Opened and closed at once to get a number that was valid but is no longer open; nothing may
  // open a file before the check below, or the number could be reused.
  const int closed = ::open("/dev/null", O_RDONLY);
  ::close(closed);
  EXPECT_EQ(outcome_of([&] { return zul::fstat(closed, &status); }), (outcome{-1, EBADF}));
  EXPECT_EQ(outcome_of([&] { return zul::fstat(-1, &status); }), (outcome{-1, EBADF}));
  fake_services fake;
  // The scripted type ignores its handle, so the 0 passed below is only a placeholder.
  fake.script.file_type = [](pellix_handle) { return PELLIX_FILE_TYPE_UNKNOWN; };
  EXPECT_EQ(outcome_of([&] { return zul::stat_by_handle(0, nullptr, &status); }), (outcome{-1, ENOENT}));
}

// ---- Windows answers through the fake ----

struct link_case {
  const char* name;
  pellix_dword links;
  std::int16_t reported;
};

class LinkCounts : public testing::TestWithParam<link_case> {};

// The reported count is a signed 16-bit number, so larger counts must be clamped and not cut:
// 32768 would turn into -32768, and 4000000000 into 10240, which looks like a real count.
TEST_P(LinkCounts, StopAt32767) {
  scratch_directory scratch;
  const open_file file(scratch.file("f", "x"));
  fake_services fake;
  fake.value = GetParam().links;
  // The Linux entry is called directly for the genuine information, and only the link count is
  // overwritten. Going through the table in force would come back to this lambda without end.
  fake.script.file_information = [](pellix_handle handle, pellix_by_handle_file_information* information) {
    const bool known = pellix_linux_services.file_information(handle, information);
    information->link_count = static_cast<pellix_dword>(fake_services::active().value);
    return known;
  };
  EXPECT_EQ(status_of(file.descriptor).link_count, GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkCounts,
                         testing::Values(link_case{"One", 1, 1}, link_case{"Largest", 32767, 32767},
                                         link_case{"OneMore", 32768, 32767},
                                         link_case{"Many", 4000000000u, 32767}),
                         case_name());

class InformationErrors : public testing::TestWithParam<windows_error_case> {};

// Only the information call fails; the file type still comes from Linux, so fstat gets as far as
// asking for the information and then turns last_error into errno.
TEST_P(InformationErrors, BecomeErrnoValues) {
  scratch_directory scratch;
  const open_file file(scratch.file("f", "x"));
  fake_services fake;
  fake.script.file_information = [](pellix_handle, pellix_by_handle_file_information*) { return false; };
  fake.answer_windows_error(GetParam().error);
  pellix_stat status;
  EXPECT_EQ(outcome_of([&] { return zul::fstat(file.descriptor, &status); }), (outcome{-1, GetParam().number}));
}

// The last row stands for errors without a mapping of their own: even an invalid handle becomes
// EINVAL here, not EBADF.
INSTANTIATE_TEST_SUITE_P(Table, InformationErrors,
                         testing::Values(windows_error_case{"AccessDenied", PELLIX_ERROR_ACCESS_DENIED, EACCES},
                                         windows_error_case{"SharingViolation", PELLIX_ERROR_SHARING_VIOLATION, EACCES},
                                         windows_error_case{"OutOfMemory", PELLIX_ERROR_OUTOFMEMORY, ENOMEM},
                                         windows_error_case{"WriteFault", PELLIX_ERROR_WRITE_FAULT, EIO},
                                         windows_error_case{"ReadFault", PELLIX_ERROR_READ_FAULT, EIO},
                                         windows_error_case{"GeneralFailure", PELLIX_ERROR_GEN_FAILURE, EIO},
                                         windows_error_case{"AnyOther", PELLIX_ERROR_INVALID_HANDLE, EINVAL}),
                         case_name());

// answer replaces final_path_name in the script; with available false the entry is absent from the
// table and answer must not be reached.
struct final_path_case {
  const char* name;
  bool available;
  pellix_dword (*answer)(pellix_handle, char*, pellix_dword, pellix_dword);
  std::uint16_t mode;
};

// The copy includes the terminating null, 16 bytes, but the returned length leaves it out: 15.
pellix_dword text_path(pellix_handle, char* buffer, pellix_dword, pellix_dword) {
  std::memcpy(buffer, "\\docs\\notes.txt", 16);
  return 15;
}
pellix_dword program_path(pellix_handle, char* buffer, pellix_dword, pellix_dword) {
  std::memcpy(buffer, "\\bin\\notes.exe", 15);
  return 14;
}
// Returns a length without writing a name, as for a path that does not fit, so the buffer must not
// be read after it.
pellix_dword too_long_path(pellix_handle, char*, pellix_dword, pellix_dword) { return 300; }
// Zero is the failure answer of this call.
pellix_dword failing_path(pellix_handle, char*, pellix_dword, pellix_dword) { return 0; }

class FinalPathNames : public testing::TestWithParam<final_path_case> {};

// A file whose name cannot be had counts as a program.
TEST_P(FinalPathNames, NameTheFileWhenTheyCan) {
  scratch_directory scratch;
  const open_file file(scratch.file("notes.txt", "x"));
  fake_services fake;
  fake.script.final_path_name = GetParam().answer;
  // The entry must be cleared in installed, the table the layer looks at. Clearing it in script
  // would leave the counting function in place, which would then call a null pointer.
  if (!GetParam().available) fake.installed.final_path_name = nullptr;
  EXPECT_EQ(status_of(file.descriptor).mode, GetParam().mode);
}

// The NotInTheSystem row carries text_path on purpose: if the entry were called after all, the
// mode would be 0100666 and the row would fail.
INSTANTIATE_TEST_SUITE_P(Cases, FinalPathNames,
                         testing::Values(final_path_case{"Text", true, text_path, 0100666},
                                         final_path_case{"Program", true, program_path, 0100777},
                                         final_path_case{"TooLong", true, too_long_path, 0100777},
                                         final_path_case{"Failing", true, failing_path, 0100777},
                                         final_path_case{"NotInTheSystem", false, text_path, 0100777}),
                         case_name());

}  // namespace
