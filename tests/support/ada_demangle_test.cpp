// The Ada decoder: its rules one by one, names from a real GNAT object, and a result that outgrows the
// encoded name.
#include "support/demangle.h"

#include "tests/support/demangle-test-util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using demangletest::name_case;
using demangletest::take;

std::string ada(const std::string& mangled) { return take(demangle_ada(mangled.c_str(), DEMANGLE_NO_OPTIONS)); }

void expect_all(const std::vector<name_case>& rows) {
  for (const name_case& row : rows) EXPECT_EQ(ada(row.mangled), row.expected) << row.mangled;
}

TEST(AdaDecode, Rules) {
  expect_all({
      {"_ada_main", "main"},
      {"pkg__proc", "pkg.proc"},
      {"pkg__proc__2", "pkg.proc"},  // the overloading number does not print
      {"pkg__proc__2_3", "pkg.proc"},
      {"pkg__proc__2X", "pkg.proc"},
      {"pkg__procXnb", "pkg.proc"},
      {"pkg__Oadd", "pkg.\"+\""},
      {"pkg__Oand", "pkg.\"and\""},
      {"pkg__Oexpon", "pkg.\"**\""},
      {"pkg__Ozzz", "<pkg__Ozzz>"},
      {"pkg___elabb", "pkg'Elab_Body"},
      {"pkg___elabs", "pkg'Elab_Spec"},
      {"pkg___size", "pkg'Size"},
      {"pkg___alignment", "pkg'Alignment"},
      {"pkg___assign", "pkg.\":=\""},
      {"pkg___elabx", "<pkg___elabx>"},
      {"taskTKB", "task"},
      {"objTK__inner", "obj.inner"},
      {"objTKx", "<objTKx>"},
      {"Main", "<Main>"},
      {"_Z1fv", "<_Z1fv>"},
      {"<already>", "<already>"},
      {"_ada_X", "<X>"},  // the bracketed copy omits the prefix
      {"typDF", "typ.Finalize"},
      {"typDFzz", "typ.Finalize"},  // text after the controlled-type suffix is ignored
      {"typDA", "typ.Adjust"},
      {"typDX", "<typDX>"},
      {"pkg__proc.3", "pkg.proc"},
      {"pkg__proc.x", "<pkg__proc.x>"},
      {"pkg__errE", "<pkg__errE>"},  // an exception
      {"pkg__enumS", "<pkg__enumS>"},
      {"pkg__protP", "pkg.prot"},
      {"pkg__protN", "pkg.prot"},
      {"pkg__entry_B12s", "pkg.entry"},
      {"pkg__entry_E7s", "pkg.entry"},
      {"pkg__entry_B12x", "<pkg__entry_B12x>"},
      {"pkg__typSR", "pkg.typ'Read"},
      {"pkg__typSW__2", "pkg.typ'Write"},
      {"pkg__typSX", "<pkg__typSX>"},
      {"pkg_x", "pkg_x"},
      {"pkg_", "<pkg_>"},
      {"", "<>"},
  });
}

// Link names of a real GNAT object (tests/support/demangle/shapes.adb compiled by gcc-12).
TEST(AdaDecode, NamesFromGnat) {
  expect_all({
      {"ada__finalization__Oeq__3", "ada.finalization.\"=\""},
      {"ada__finalization__controlledSR__2", "ada.finalization.controlled'Read"},
      {"ada__finalization__controlledIP", "<ada__finalization__controlledIP>"},
      {"shapes__Oabs", "shapes.\"abs\""},
      {"shapes__Oconcat", "shapes.\"&\""},
      {"shapes__Oeq__2", "shapes.\"=\""},
      {"shapes__Olt", "shapes.\"<\""},
      {"shapes__Osubtract", "shapes.\"-\""},
      {"shapes___assign", "shapes.\":=\""},
      {"shapes___elabb", "shapes'Elab_Body"},
      {"shapes___elabs", "shapes'Elab_Spec"},
      {"shapes___size", "shapes'Size"},
      {"shapes__counter__incrementN", "shapes.counter.increment"},
      {"shapes__counter__incrementP", "shapes.counter.increment"},
      {"shapes__counter__wait_positive_B7s", "shapes.counter.wait_positive"},
      {"shapes__counter__wait_positive_E6s", "shapes.counter.wait_positive"},
      {"shapes__counterVIP___finalizer.1", "<shapes__counterVIP___finalizer.1>"},
      {"shapes__handleDA", "shapes.handle.Adjust"},
      {"shapes__handleDF", "shapes.handle.Finalize"},
      {"shapes__handleSI", "shapes.handle'Input"},
      {"shapes__handleSO", "shapes.handle'Output"},
      {"shapes__handleP", "shapes.handle"},
      {"shapes__move__2", "shapes.move"},
      {"shapes__nested_sum__inner.5", "shapes.nested_sum.inner"},
      {"shapes__sampleSW", "shapes.sample'Write"},
      {"shapes__workerTB", "<shapes__workerTB>"},
      {"shapes_E", "<shapes_E>"},
  });
}

// Stream attributes print longer than they are encoded: "SO" (2 bytes) becomes "'Output" (7), so the result
// can be longer than the encoded name plus 8.
TEST(AdaDecode, ResultGrowsBeyondTheEncodedLength) {
  EXPECT_EQ(ada("aSO__aSO__aSO__a"), "a'Output.a'Output.a'Output.a");
  std::string encoded;
  std::string decoded;
  for (int i = 0; i < 1000; ++i) {
    encoded += "aSO__";
    decoded += "a'Output.";
  }
  EXPECT_EQ(ada(encoded + "a"), decoded + "a");
}

}  // namespace
