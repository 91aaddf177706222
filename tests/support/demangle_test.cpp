// Demangling styles and their keywords.
#include "support/demangle.h"

#include <gtest/gtest.h>

namespace {

// The steps share the process-wide style and depend on their order: the test expects auto at its
// start and sets it again after trying none and Rust, since no fixture restores it here.
TEST(DemangleStyle, SetAndLookUp) {
  EXPECT_EQ(current_demangle_style, static_cast<demangle_style>(DEMANGLE_STYLE_AUTO));
  // Neither 0 nor 5 is a style: the setter answers 0 and leaves the current style alone.
  EXPECT_EQ(demangle_style_set(0), 0);
  EXPECT_EQ(demangle_style_set(5), 0);
  EXPECT_EQ(current_demangle_style, static_cast<demangle_style>(DEMANGLE_STYLE_AUTO));
  EXPECT_EQ(demangle_style_set(DEMANGLE_STYLE_NONE), DEMANGLE_STYLE_NONE);
  EXPECT_EQ(current_demangle_style, DEMANGLE_STYLE_NONE);
  EXPECT_EQ(demangle_style_set(static_cast<demangle_style>(DEMANGLE_STYLE_RUST)), 0x20000);
  EXPECT_EQ(demangle_style_set(static_cast<demangle_style>(DEMANGLE_STYLE_AUTO)), 0x100);
  EXPECT_EQ(demangle_style_by_name("Rust"), 0);
  EXPECT_EQ(demangle_style_by_name("dlang"), 0x10000);
  // "none" is -1, which leaves 0 free to mean an unknown keyword, such as "Rust" with its capital.
  EXPECT_EQ(demangle_style_by_name("none"), -1);
  EXPECT_EQ(demangle_style_by_name("zul-v3"), 0x4000);
  EXPECT_EQ(DEMANGLE_STYLE_MASK, DEMANGLE_STYLE_JAVA | DEMANGLE_STYLE_AUTO | DEMANGLE_STYLE_ITANIUM |
                                     DEMANGLE_STYLE_ADA | DEMANGLE_STYLE_D | DEMANGLE_STYLE_RUST);
  int entries = 0;
  for (const demangle_style_entry* e = demangle_style_table; e->keyword != nullptr; ++e) ++entries;
  EXPECT_EQ(entries, 7);
  // Index 7 is the terminator, the entry with the null keyword that ended the count.
  EXPECT_EQ(demangle_style_table[7].value, 0);
}

}  // namespace
