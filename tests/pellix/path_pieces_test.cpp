// Path pieces with Windows separators and drives.
#include "pellix/import/path-pieces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct component_case {
  const char* path;
  const char* component;  // the last component, trailing separators included
  std::size_t base_length;
};

TEST(PathPieces, LastComponentAndItsBaseLength) {
  const component_case cases[] = {
      {"", "", 0},
      {"a", "a", 1},
      {"dir/file", "file", 4},
      {"dir\\file", "file", 4},
      {"dir/sub/", "sub/", 3},
      {"dir//sub\\\\", "sub\\\\", 3},
      {"/", "", 0},
      {"///", "", 0},
      {"c:", "", 0},
      {"c:/", "", 0},
      {"c:file", "file", 4},
      {"C:\\dir\\file.txt", "file.txt", 8},
      {"1:/x", "x", 1},  // a digit is no drive
      {"./", "./", 1},
      {"a/..", "..", 2},
  };
  for (const component_case& c : cases) {
    const char* component = zul::path_last_component(c.path);
    EXPECT_STREQ(component, c.component) << c.path;
    EXPECT_EQ(zul::path_base_length(component), c.base_length) << c.path;
  }
}

TEST(PathPieces, BaseLengthOfRootsKeepsTheirSeparators) {
  EXPECT_EQ(zul::path_base_length("//"), 2u);
  EXPECT_EQ(zul::path_base_length("///"), 1u);
  EXPECT_EQ(zul::path_base_length("c:/"), 3u);
  EXPECT_EQ(zul::path_base_length("c:\\"), 3u);
  EXPECT_EQ(zul::path_base_length("c:"), 2u);
  EXPECT_EQ(zul::path_base_length("name//"), 4u);
}

struct concat_case {
  const char* directory;
  const char* name;
  const char* joined;
};

TEST(PathPieces, ConcatDirBase) {
  const concat_case cases[] = {
      {"a", "b", "a/b"},
      {"a/", "b", "a/b"},
      {"a//", "b", "a/b"},
      {"a", "/b", "a/b"},
      {"dir/sub", "file", "dir/sub/file"},
      {"/", "x", "/x"},
      {"/", "/x", "/./x"},  // never two leading separators, which would name a network root
      {"c:", "x", "c:x"},
      {"c:/", "x", "c:/x"},
      {"c:/", "\\x", "c:/.\\x"},
      {"c:\\dir", "x", "c:\\dir/x"},
      {"", "x", "x"},
  };
  for (const concat_case& c : cases) {
    char* name_in_result = nullptr;
    char* joined = zul::path_concat_dir_base(c.directory, c.name, &name_in_result);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, c.joined) << c.directory << " + " << c.name;
    EXPECT_STREQ(name_in_result, c.name) << c.directory << " + " << c.name;
    std::free(joined);
  }
}

}  // namespace
