// The demangling dispatcher: the style of a request, the current style, "none", and "auto" on the names of
// every language.
#include "support/demangle.h"

#include "tests/support/demangle-test-util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using demangletest::REFUSED;
using demangletest::take;

// Hands demangle_symbol's answer to take, so that a test can compare it with a plain string; a
// name that was not demangled compares equal to REFUSED.
std::string demangle(const char* mangled, demangle_flags options) { return take(demangle_symbol(mangled, options)); }

// Restores the process-wide style after a test that changes it.
class DemangleDispatch : public ::testing::Test {
 protected:
  // gtest runs TearDown even after a failed ASSERT has ended the test body, so a style set halfway
  // through a test cannot leak into the tests that count on auto.
  void TearDown() override { demangle_style_set(DEMANGLE_STYLE_AUTO); }
};

TEST_F(DemangleDispatch, NoneCopiesTheName) {
  ASSERT_EQ(demangle_style_set(demangle_style_by_name("none")), DEMANGLE_STYLE_NONE);
  // The current style "none" wins over the Itanium bit in the request. With another current style
  // the request's own bit decides, as CurrentStyleByName checks.
  EXPECT_EQ(demangle("_Z1fv", DEMANGLE_WITH_PARAMETERS | DEMANGLE_STYLE_ITANIUM), "_Z1fv");
  EXPECT_EQ(demangle("anything", DEMANGLE_STYLE_ADA), "anything");
}

TEST_F(DemangleDispatch, AutoTriesRustThenItanium) {
  const demangle_flags options = DEMANGLE_WITH_PARAMETERS;  // no style bit: the current style, auto
  // The last component is 17 long: 'h' and 16 hex digits, the hash of a legacy Rust name. Itanium
  // could read this name too but would keep the hash as a component, so its absence shows that
  // Rust was asked first.
  EXPECT_EQ(demangle("_ZN4core3fmt5write17h0123456789abcdefE", options), "core::fmt::write");
  EXPECT_EQ(demangle("_RNvC6_123foo3bar", options), "123foo::bar");
  EXPECT_EQ(demangle("_Z1fv", options), "f()");
  EXPECT_EQ(demangle("_ZN3foo3barEv", options), "foo::bar()");  // no hash: not Rust
  EXPECT_EQ(demangle("_D3foo3barFiZv", options), REFUSED);     // auto reaches neither D nor Ada
  EXPECT_EQ(demangle("pkg__proc", options), REFUSED);
  EXPECT_EQ(demangle("plain", options), REFUSED);
}

TEST_F(DemangleDispatch, AnExplicitStyleEndsAtItsDemangler) {
  EXPECT_EQ(demangle("_Z1fv", DEMANGLE_WITH_PARAMETERS | DEMANGLE_STYLE_RUST), REFUSED);
  EXPECT_EQ(demangle("_RNvC6_123foo3bar", DEMANGLE_STYLE_ITANIUM), REFUSED);
  EXPECT_EQ(demangle("_ZN4core3fmt5write17h0123456789abcdefE", DEMANGLE_WITH_PARAMETERS | DEMANGLE_STYLE_ITANIUM),
            "core::fmt::write::h0123456789abcdef");
  EXPECT_EQ(demangle("_D3foo3barFiZv", DEMANGLE_STYLE_D), "foo.bar(int)");
  EXPECT_EQ(demangle("pkg__proc", DEMANGLE_STYLE_ADA), "pkg.proc");
  EXPECT_EQ(demangle("Plain", DEMANGLE_STYLE_ADA), "<Plain>");  // Ada always answers
  // The Java style drops the pointer: "Pi" prints as int, where C++ would print int*.
  EXPECT_EQ(demangle("_Z1fPi", DEMANGLE_STYLE_JAVA), "f(int)");
}

// With two style bits set, Java is asked first and the other style gets the names that Java
// refuses. The last expectation pins the order: Ada answers whatever it is given, so "f(int)" can
// come only from Java having gone first.
TEST_F(DemangleDispatch, JavaFallsThroughToAdaOrD) {
  EXPECT_EQ(demangle("pkg__proc", DEMANGLE_STYLE_JAVA | DEMANGLE_STYLE_ADA), "pkg.proc");
  EXPECT_EQ(demangle("_D3foo3barFiZv", DEMANGLE_STYLE_JAVA | DEMANGLE_STYLE_D), "foo.bar(int)");
  EXPECT_EQ(demangle("_Z1fPi", DEMANGLE_STYLE_JAVA | DEMANGLE_STYLE_ADA), "f(int)");
}

TEST_F(DemangleDispatch, CurrentStyleByName) {
  const demangle_flags options = DEMANGLE_WITH_PARAMETERS;
  // Setting the style is an ASSERT because the expectations after it mean nothing under another
  // style.
  ASSERT_EQ(demangle_style_set(demangle_style_by_name("dlang")), DEMANGLE_STYLE_D);
  EXPECT_EQ(demangle("_D3foo3barFiZv", options), "foo.bar(int)");
  EXPECT_EQ(demangle("_Z1fv", options), REFUSED);
  EXPECT_EQ(demangle("_Z1fv", options | DEMANGLE_STYLE_ITANIUM), "f()");  // the request's own style wins
  ASSERT_EQ(demangle_style_set(demangle_style_by_name("qirn")), DEMANGLE_STYLE_ADA);
  // Ada encodes operator names, here "Oadd", and they print as the quoted operator.
  EXPECT_EQ(demangle("pkg__Oadd", options), "pkg.\"+\"");
  ASSERT_EQ(demangle_style_set(demangle_style_by_name("rust")), DEMANGLE_STYLE_RUST);
  EXPECT_EQ(demangle("_Z1fv", options), REFUSED);
  EXPECT_EQ(demangle("_RNvC6_123foo3bar", options), "123foo::bar");
  ASSERT_EQ(demangle_style_set(demangle_style_by_name("zul-v3")), DEMANGLE_STYLE_ITANIUM);
  // With Itanium as the current style Rust is not tried, so the hash stays, unlike under auto.
  EXPECT_EQ(demangle("_ZN4core3fmt5write17h0123456789abcdefE", options), "core::fmt::write::h0123456789abcdef");
  ASSERT_EQ(demangle_style_set(demangle_style_by_name("java")), DEMANGLE_STYLE_JAVA);
  EXPECT_EQ(demangle("_ZN4java4lang6Object8toStringEv", options), "java.lang.Object.toString()");
}

}  // namespace
