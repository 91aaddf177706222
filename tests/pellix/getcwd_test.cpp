// getcwd over the Linux services and over a runtime that cannot answer (so that the walk to the root runs),
// both against the C library's getcwd in the same directory.
#include "pellix/import/getcwd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fake_services.h"
#include "fixtures.h"

namespace {

// What a getcwd call gave: the name, or the error.
struct answer {
  std::optional<std::string> name;
  int error;
  bool operator==(const answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const answer& a) {
  return a.name ? out << '"' << *a.name << '"' : out << "null (" << std::strerror(a.error) << ")";
}

enum class buffer_kind { none, own };
enum class size_kind { zero, three, one_short, exact, roomy };

std::size_t size_for(size_kind kind, std::size_t name_length) {
  switch (kind) {
    case size_kind::zero: return 0;
    case size_kind::three: return 3;
    case size_kind::one_short: return name_length;
    case size_kind::exact: return name_length + 1;
    case size_kind::roomy: return 8192;
  }
  return 0;
}

template <typename Getcwd>
answer ask(Getcwd getcwd, buffer_kind buffer, std::size_t size) {
  std::vector<char> own(size + 1, 'x');
  errno = 0;
  char* name = getcwd(buffer == buffer_kind::own ? own.data() : nullptr, size);
  if (name == nullptr) return {std::nullopt, errno};
  answer a{std::string(name), 0};
  if (buffer == buffer_kind::none) std::free(name);
  return a;
}

char* native(char* buffer, std::size_t size) { return ::getcwd(buffer, size); }

char* refusing_runtime(char*, std::size_t) {
  errno = EINVAL;
  return nullptr;
}

struct getcwd_case {
  const char* name;
  buffer_kind buffer;
  size_kind size;
  bool deep = false;  // the walk runs from a deep directory (which is slow to remove: only one case does)
};

// A directory deep and long enough that the walk's climbing path and the name both outgrow their first room.
std::string deep_directory(const scratch_directory& scratch) {
  std::string path;
  for (int level = 0; level < 200; ++level) path += "d/";
  return scratch.directory(path + std::string(200, 'n'));
}

class Getcwd : public testing::TestWithParam<std::tuple<getcwd_case, bool>> {};

TEST_P(Getcwd, AgreesWithTheCLibrary) {
  const auto& [row, walking] = GetParam();
  scratch_directory scratch;
  const working_directory start(walking && row.deep ? deep_directory(scratch) : scratch.directory("a/b"));
  const std::size_t size = size_for(row.size, native_getcwd().size());
  const answer expected = ask(native, row.buffer, size);
  std::optional<fake_services> fake;
  if (walking) {
    fake.emplace();
    fake->script.current_directory = refusing_runtime;
  }
  EXPECT_EQ(ask(zul::getcwd, row.buffer, size), expected);
}

std::string getcwd_case_name(const testing::TestParamInfo<std::tuple<getcwd_case, bool>>& info) {
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Walking" : "FromTheRuntime");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Getcwd,
    testing::Combine(testing::Values(getcwd_case{"NewBlock", buffer_kind::none, size_kind::zero, true},
                                     getcwd_case{"NewBlockOfAGivenSize", buffer_kind::none, size_kind::roomy},
                                     getcwd_case{"NewBlockOfThreeBytes", buffer_kind::none, size_kind::three},
                                     getcwd_case{"BufferOfThreeBytes", buffer_kind::own, size_kind::three},
                                     getcwd_case{"BufferOneByteShort", buffer_kind::own, size_kind::one_short},
                                     getcwd_case{"BufferThatJustFits", buffer_kind::own, size_kind::exact},
                                     getcwd_case{"RoomyBuffer", buffer_kind::own, size_kind::roomy},
                                     getcwd_case{"BufferOfNoSize", buffer_kind::own, size_kind::zero}),
                     testing::Bool()),
    getcwd_case_name);

TEST(GetcwdWalk, AtTheRoot) {
  const working_directory root("/");
  fake_services fake;
  fake.script.current_directory = refusing_runtime;
  EXPECT_EQ(ask(zul::getcwd, buffer_kind::own, 2), (answer{"/", 0}));
  EXPECT_EQ(ask(zul::getcwd, buffer_kind::own, 1), (answer{std::nullopt, ERANGE}));
  EXPECT_EQ(ask(zul::getcwd, buffer_kind::none, 0), (answer{"/", 0}));
  EXPECT_EQ(fake.calls(&pellix_host_services::open_directory), 0);
}

TEST(GetcwdWalk, ARemovedDirectoryIsNotFound) {
  scratch_directory scratch;
  const std::string gone = scratch.directory("gone");
  const working_directory inside(gone);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  const answer expected = ask(native, buffer_kind::none, 0);
  EXPECT_EQ(expected.error, ENOENT);
  fake_services fake;
  fake.script.current_directory = refusing_runtime;
  EXPECT_EQ(ask(zul::getcwd, buffer_kind::none, 0), expected);
  // The parent was read twice, in case the entry had moved during the first pass.
  EXPECT_EQ(fake.calls(&pellix_host_services::rewind_directory), 1);
  EXPECT_EQ(fake.calls(&pellix_host_services::open_directory), fake.calls(&pellix_host_services::close_directory));
}

// Outside a changed root, a directory can be its own parent without being the root: the walk gives up
// instead of climbing for ever.
TEST(GetcwdWalk, ADirectoryThatIsItsOwnParentIsNotFound) {
  scratch_directory scratch;
  const working_directory inside(scratch.directory("a"));
  fake_services fake;
  fake.script.current_directory = refusing_runtime;
  fake.script.path_status = [](const char* path, pellix_stat* status) {
    return pellix_linux_services.path_status(std::strcmp(path, "..") == 0 ? "." : path, status);
  };
  EXPECT_EQ(ask(zul::getcwd, buffer_kind::none, 0), (answer{std::nullopt, ENOENT}));
  EXPECT_EQ(fake.calls(&pellix_host_services::open_directory), 0);
}

TEST(GetcwdWalk, StreamErrorsEndTheWalk) {
  scratch_directory scratch;
  const working_directory inside(scratch.directory("a"));
  {
    fake_services fake;
    fake.script.current_directory = refusing_runtime;
    fake.script.read_directory = [](pellix_directory_stream*) -> const char* {
      errno = EIO;
      return nullptr;
    };
    EXPECT_EQ(ask(zul::getcwd, buffer_kind::none, 0), (answer{std::nullopt, EIO}));
    EXPECT_EQ(fake.calls(&pellix_host_services::open_directory), fake.calls(&pellix_host_services::close_directory));
  }
  {
    fake_services fake;
    fake.script.current_directory = refusing_runtime;
    fake.script.close_directory = [](pellix_directory_stream* stream) {
      pellix_linux_services.close_directory(stream);
      errno = EIO;
      return -1;
    };
    EXPECT_EQ(ask(zul::getcwd, buffer_kind::none, 0), (answer{std::nullopt, EIO}));
  }
}

TEST(GetcwdRuntime, ARuntimeThatCannotSizeTheBlockAnswersIntoTheClassicBuffer) {
  scratch_directory scratch;
  const working_directory inside(scratch.directory("a"));
  fake_services fake;
  fake.script.current_directory = [](char* buffer, std::size_t size) {
    if (buffer == nullptr && size == 0) return refusing_runtime(buffer, size);
    return pellix_linux_services.current_directory(buffer, size);
  };
  EXPECT_EQ(ask(zul::getcwd, buffer_kind::none, 0), (answer{native_getcwd(), 0}));
  EXPECT_EQ(fake.calls(&pellix_host_services::current_directory), 2);
  EXPECT_EQ(fake.calls(&pellix_host_services::open_directory), 0);
}

TEST(GetcwdRuntime, ANameTooLongForTheCallersSizeIsNotLookedFor) {
  fake_services fake;
  fake.script.current_directory = [](char*, std::size_t) -> char* {
    errno = ERANGE;
    return nullptr;
  };
  EXPECT_EQ(ask(zul::getcwd, buffer_kind::own, 4096), (answer{std::nullopt, ERANGE}));
  EXPECT_EQ(ask(zul::getcwd, buffer_kind::none, 4096), (answer{std::nullopt, ERANGE}));
  EXPECT_EQ(fake.calls(&pellix_host_services::open_directory), 0);
}

}  // namespace
