// Symbol resolution of the ELF linker as a table of links: strong, weak, common and undefined symbols across
// objects, archive members and shared libraries, with what each link reports through its callbacks.
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using linkdrv::output_kind;

using namespace elflinktest;

// The T in the section flags marks .tdata as thread-local, and the %tls_object type marks the
// symbol itself, so both the section and the symbol table say TLS. The .section directive stays in
// force, so text appended after this one lands in .tdata unless it switches section.
std::string tls_def(const char* name) {
  return std::string(".section .tdata,\"awT\",@progbits\n.globl ") + name + "\n.type " + name + ",%tls_object\n" +
         name + ": .word 1\n.size " + name + ", 4\n";
}
// A reference typed as thread-local data, as an access through a TLS relocation leaves it.
std::string tls_ref(const char* name) { return std::string(".type ") + name + ",%tls_object\n" + reference(name); }
// Hidden visibility keeps the symbol inside the linked output. That is why the case using this
// expects neither +so-ref nor +dynamic, although a shared library defines the same name.
std::string hidden_def(const char* name) { return std::string(".hidden ") + name + "\n" + data_def(name); }

struct input {
  char kind;  // 'o' object, 'a' archive (one member per source), 's' shared library made by ld.lld
  std::string name;
  // Archives use every source, with source i becoming member m<i>.o. The other two kinds read only
  // the first source, so it must exist and further ones are ignored.
  std::vector<std::string> sources;
  // Read only for kind 's'.
  std::string version_script = "";
  unsigned library_class = 0;
};

struct expected_symbol {
  const char* name;
  // Compared whole with what describe() returns, so the state, the owning file and the order of
  // the + flags must all match. "missing" stands for a name with no entry in the link's table.
  const char* description;
};

// A kind of callback and a text to look for among its reports. The TLS cases list several pieces
// of an error, because the input paths around them contain the scratch directory.
struct expected_report {
  const char* kind;
  const char* text;
};

struct resolution_case {
  const char* name;
  // In link order, which decides many results: an archive or library placed after main.o sees the
  // references main.o has already made.
  std::vector<input> inputs;
  std::vector<expected_symbol> symbols;
  std::vector<expected_report> reports;
  std::vector<expected_report> absent = {};
  // Whether every add is expected to succeed. A duplicate definition is only reported and leaves
  // this true, while the TLS mismatch cases set it to false, which also skips the later link
  // steps.
  bool all_added = true;
  output_kind kind = output_kind::executable;
};

// Rows are filled by position, so one that sets all_added must also spell out an empty absent
// list. An example of a row's reasoning: in ArchiveSearchedAgainForNewReferences, main.o needs
// foo, which pulls m1.o; m1.o refers to bar, defined in the earlier member m0.o, so one forward
// pass over the archive would leave bar undefined.
const std::vector<resolution_case>& cases() {
  static const std::vector<resolution_case> table = {
      {"StrongMeetsStrong",
       {{'o', "a.o", {function_def("foo")}}, {'o', "b.o", {function_def("foo")}}},
       {{"foo", "defined a.o +obj-def"}},
       {{"duplicate", "b.o: multiple definition of `foo'"}}},
      {"WeakThenStrong",
       {{'o', "a.o", {weak_function_def("foo")}}, {'o', "b.o", {function_def("foo")}}},
       {{"foo", "defined b.o +obj-def"}},
       {},
       {{"duplicate", "foo"}}},
      {"StrongThenWeak",
       {{'o', "a.o", {function_def("foo")}}, {'o', "b.o", {weak_function_def("foo")}}},
       {{"foo", "defined a.o +obj-def"}},
       {},
       {{"duplicate", "foo"}}},
      {"CommonsTakeTheLargerSize",
       {{'o', "a.o", {common_symbol("c", 4, 4)}}, {'o', "b.o", {common_symbol("c", 16, 8)}}},
       {{"c", "defined b.o +obj-ref"}},
       {{"common", "b.o: common `c' kind 5 size 16"}}},
      {"CommonMeetsDefinition",
       {{'o', "a.o", {common_symbol("c", 8, 8)}}, {'o', "b.o", {data_def("c")}}},
       {{"c", "defined b.o +obj-ref +obj-def"}},
       {{"common", "b.o: common `c' kind 3"}}},
      {"UndefinedReference",
       {{'o', "a.o", {reference("missing")}}},
       {{"missing", "undefined +obj-ref"}},
       {{"undefined", "a.o(.data): undefined reference to `missing'"}}},
      {"UndefinedWeakReference",
       {{'o', "a.o", {weak_reference("missing")}}},
       {{"missing", "undefined-weak +obj-ref"}},
       {},
       {{"undefined", "missing"}}},
      {"ArchiveMemberPulledForItsDefinition",
       {{'o', "main.o", {reference("foo")}}, {'a', "lib.a", {function_def("foo"), function_def("bar")}}},
       {{"foo", "defined m0.o +obj-ref +obj-def"}, {"bar", "missing"}},
       {{"member", "lib.a(m0.o) for foo"}},
       {{"member", "m1.o"}}},
      {"ArchiveSearchedAgainForNewReferences",
       {{'o', "main.o", {reference("foo")}}, {'a', "lib.a", {function_def("bar"), function_def("foo") + reference("bar")}}},
       {{"foo", "defined m1.o +obj-ref +obj-def"}, {"bar", "defined m0.o +obj-ref +obj-def"}},
       {{"member", "lib.a(m1.o) for foo"}, {"member", "lib.a(m0.o) for bar"}}},
      {"WeakReferencePullsNoMember",
       {{'o', "main.o", {weak_reference("foo")}}, {'a', "lib.a", {function_def("foo")}}},
       {{"foo", "undefined-weak +obj-ref"}},
       {},
       {{"member", "foo"}}},
      {"CommonPullsOnlyAMemberDefiningTheData",
       {{'o', "main.o", {common_symbol("c", 4, 4) + common_symbol("d", 4, 4)}},
        {'a', "lib.a", {common_symbol("c", 8, 8), data_def("d")}}},
       {{"c", "defined main.o +obj-ref"}, {"d", "defined m1.o +obj-ref +obj-def"}},
       {{"member", "lib.a(m1.o) for d"}},
       {{"member", "m0.o"}}},
      {"SharedLibraryDefinition",
       {{'o', "main.o", {reference("foo")}}, {'s', "libs.so", {function_def("foo")}}},
       {{"foo", "defined libs.so +obj-ref +so-def +dynamic"}},
       {}},
      {"RegularBeforeSharedDefinition",
       {{'o', "a.o", {function_def("foo")}}, {'s', "libs.so", {function_def("foo")}}},
       {{"foo", "defined a.o +obj-def +so-ref +dynamic"}},
       {},
       {{"duplicate", "foo"}}},
      {"SharedBeforeRegularDefinition",
       {{'s', "libs.so", {function_def("foo")}}, {'o', "a.o", {function_def("foo")}}},
       {{"foo", "defined a.o +obj-def +so-ref +dynamic"}},
       {},
       {{"duplicate", "foo"}}},
      {"HiddenDefinitionTakesNameFromSharedLibrary",
       {{'s', "libs.so", {data_def("foo")}}, {'o', "a.o", {hidden_def("foo")}}},
       {{"foo", "defined a.o +obj-def"}},
       {}},
      {"TlsMeetsData",
       {{'o', "a.o", {tls_def("foo")}}, {'o', "b.o", {data_def("foo")}}},
       {{"foo", "defined a.o +obj-def"}},
       {{"error", "foo: TLS definition in "}, {"error", "a.o section .tdata mismatches non-TLS definition in "},
        {"error", "b.o section .data"}},
       {},
       false},
      {"TlsReferenceMeetsDataReference",
       {{'o', "a.o", {tls_ref("foo")}}, {'o', "b.o", {reference("foo")}}},
       {{"foo", "undefined +obj-ref"}},
       {{"error", "foo: TLS reference in "}, {"error", "a.o mismatches non-TLS reference in "}, {"error", "b.o"}},
       {},
       false},
      {"TlsDefinitionMeetsDataReference",
       {{'o', "a.o", {tls_def("foo")}}, {'o', "b.o", {reference("foo")}}},
       {{"foo", "defined a.o +obj-def"}},
       {{"error", "foo: TLS definition in "}, {"error", "a.o section .tdata mismatches non-TLS reference in "},
        {"error", "b.o"}},
       {},
       false},
      {"TlsReferenceMeetsDataDefinition",
       {{'o', "a.o", {tls_ref("foo")}}, {'o', "b.o", {data_def("foo")}}},
       {{"foo", "undefined +obj-ref"}},
       {{"error", "foo: TLS reference in "}, {"error", "a.o mismatches non-TLS definition in "},
        {"error", "b.o section .data"}},
       {},
       false},
      {"UnusedAsNeededLibraryLeavesNoTrace",
       {{'o', "main.o", {function_def("main")}}, {'s', "libs.so", {function_def("foo")}, "", DYNLIB_AS_NEEDED}},
       {{"foo", "missing"}, {"main", "defined main.o +obj-def"}},
       {},
       {{"map", "needed"}}},
      {"UsedAsNeededLibraryBecomesNeeded",
       {{'o', "main.o", {reference("foo")}}, {'s', "libs.so", {function_def("foo")}, "", DYNLIB_AS_NEEDED}},
       {{"foo", "defined libs.so +obj-ref +so-def +dynamic"}},
       {{"map", "needed libs.so for foo"}}},
      {"DefaultVersionGivesThePlainNameAnIndirection",
       {{'o', "main.o", {reference("foo")}}, {'s', "libv.so", {function_def("foo")}, "V1 { global: foo; local: *; };"}},
       {{"foo", "indirect foo@@V1"}, {"foo@@V1", "defined libv.so +obj-ref +so-def +dynamic"}},
       {}},
  };
  return table;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// resolution_case. Without it, a failing case would be printed as raw bytes.
void PrintTo(const resolution_case& c, std::ostream* out) { *out << c.name; }

class Resolution : public testing::TestWithParam<resolution_case> {
 protected:
  // Runs once before the first case of the suite, so the tools are looked up once and not for each
  // row.
  static void SetUpTestSuite() { tools = elflinktest::have_llvm_tools(); }
  static bool tools;
};
bool Resolution::tools = false;

// The files of one case, made by the LLVM tools.
std::vector<std::string> make_inputs(const kovtest::scratch_dir& dir, const resolution_case& c) {
  // Holds one path per input in the same order; the test pairs paths[i] with inputs[i]. A failed
  // step is not handled here but shows up as an empty path, which the caller checks.
  std::vector<std::string> paths;
  for (const input& in : c.inputs) {
    if (in.kind == 'o') {
      paths.push_back(elflinktest::assemble(dir, in.name, in.sources[0]));
    } else if (in.kind == 'a') {
      std::vector<std::string> members;
      // Members are numbered by source position, and the expected texts such as "lib.a(m1.o) for
      // foo" depend on these names.
      for (size_t i = 0; i < in.sources.size(); ++i)
        members.push_back(elflinktest::assemble(dir, "m" + std::to_string(i) + ".o", in.sources[i]));
      paths.push_back(elflinktest::archive(dir, in.name, members));
    } else {
      // The suffix is added to the full library name, giving libs.so.o, so the object does not
      // take the path of the library built from it.
      std::string o = elflinktest::assemble(dir, in.name + ".o", in.sources[0]);
      paths.push_back(elflinktest::shared_library(dir, in.name, {o}, in.version_script));
    }
  }
  return paths;
}

TEST_P(Resolution, Table) {
  if (!tools) GTEST_SKIP() << "llvm-mc, llvm-ar or ld.lld not found";
  const resolution_case& c = GetParam();
  kovtest::scratch_dir dir;
  std::vector<std::string> paths = make_inputs(dir, c);
  // Stops the case when a tool failed, so that a missing file is not mistaken for a linker error.
  for (const std::string& p : paths) ASSERT_FALSE(p.empty());

  linkdrv::settings s;
  s.vector = linkdrv::TEST_ELF_VECTOR;
  s.kind = c.kind;
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok());
  bool added = true;
  // The add call stands left of &&, so later inputs are still added after a failure. With the
  // operands swapped, the first failure would skip the rest.
  for (size_t i = 0; i < paths.size(); ++i) added = l.add(paths[i], c.inputs[i].library_class) && added;
  EXPECT_EQ(added, c.all_added) << l.all_diagnostics();
  // Each step builds on the one before, and && stops a chain at its first failure. These steps run
  // before the symbols are checked, which is why CommonsTakeTheLargerSize expects c to be "defined
  // b.o" although both objects hold only commons. UndefinedReference must pass here too: its
  // missing symbol is expected as a report, not as a failed step.
  if (added) {
    EXPECT_TRUE(l.place_commons() && l.map_sections() && l.scan_relocations()) << l.all_diagnostics();
    EXPECT_TRUE(l.size_dynamic_sections()) << kov_error_text(kov_last_error()) << l.all_diagnostics();
    EXPECT_TRUE(l.assign_addresses() && l.relocate()) << kov_error_text(kov_last_error()) << l.all_diagnostics();
  }

  // The lookup must not add entries, or "missing" could never be seen, and must not follow
  // indirections, or foo could not be described as "indirect foo@@V1".
  for (const expected_symbol& e : c.symbols)
    EXPECT_EQ(describe(kov_link_lookup_symbol(l.info().hash, e.name, false, false, false)), e.description)
        << "symbol " << e.name << "\n" << l.all_diagnostics();
  // Neither the order of reports nor extra ones are checked; an unwanted report fails a case only
  // if its absent list names it.
  for (const expected_report& r : c.reports)
    EXPECT_TRUE(l.reported(r.kind, r.text)) << r.kind << ": " << r.text << "\n" << l.all_diagnostics();
  for (const expected_report& r : c.absent)
    EXPECT_FALSE(l.reported(r.kind, r.text)) << r.kind << ": " << r.text << "\n" << l.all_diagnostics();
}

// The case name becomes the last part of the test name, as in
// ElfLink/Resolution.Table/WeakThenStrong. GoogleTest requires these names to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ElfLink, Resolution, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<resolution_case>& info) { return info.param.name; });

}  // namespace
