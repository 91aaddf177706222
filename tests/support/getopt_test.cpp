// The option scanner, compared with the C library's getopt_long where the two agree, plus its own texts.
#include "support/getopt.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Target of the "flag" entry, for which a match stores 7 here. Both tables hold this same address,
// and run() clears it before a scan and after each recorded answer, so a store shows up only in
// the event that caused it.
int flag_target = 0;

// The four names starting with "col" exercise abbreviation: "--colou" fits only "colour", "--co"
// fits several entries, and "--col" and "--colo" are exact names although longer names begin with
// them. The row with a null name ends the table.
const long_option LONG_OPTIONS[] = {
    {"verbose", LONG_OPTION_NO_ARGUMENT, nullptr, 'v'},
    {"file", LONG_OPTION_REQUIRED_ARGUMENT, nullptr, 'f'},
    {"opt", LONG_OPTION_OPTIONAL_ARGUMENT, nullptr, 'o'},
    {"flag", LONG_OPTION_NO_ARGUMENT, &flag_target, 7},
    {"color", LONG_OPTION_REQUIRED_ARGUMENT, nullptr, 'c'},
    {"colour", LONG_OPTION_REQUIRED_ARGUMENT, nullptr, 'C'},
    {"col", LONG_OPTION_NO_ARGUMENT, nullptr, 'K'},
    {"colo", LONG_OPTION_NO_ARGUMENT, nullptr, 'L'},
    {nullptr, 0, nullptr, 0},
};

// The same table in the C library's record.
std::vector<option> host_options() {
  std::vector<option> out;
  for (const long_option* o = LONG_OPTIONS;; ++o) {
    out.push_back({o->name, o->has_arg, o->flag, o->value});
    // Tested after the push, so that the null row is copied as well; getopt_long needs it to find
    // the end of the table.
    if (o->name == nullptr) break;
  }
  return out;
}

// Selects the scanning function. The random test casts 0 to 2 to this type, so the values must
// stay consecutive from zero.
enum class entry { short_only, long_options, long_only };

// Everything a scan makes visible: each answer with its argument, error option and index,
// then the permuted vector and the final index.
struct scan_trace {
  // One text per call, such as "102 arg=x index=1" for 'f' with argument x, found at table row 1.
  strings events;
  strings final_argv;
  int final_optind = 0;
  bool operator==(const scan_trace&) const = default;
};

// Found by googletest when a comparison fails, so both traces are printed in readable form.
std::ostream& operator<<(std::ostream& os, const scan_trace& t) {
  for (const std::string& e : t.events) os << e << "; ";
  os << "| ";
  for (const std::string& a : t.final_argv) os << a << " ";
  return os << "| optind " << t.final_optind;
}

// Works for either scanner because the caller passes that scanner's globals by reference. They
// must be read through the references after each call, as the scanner reports its argument and
// position there and not in its return value.
template <typename Scan>
scan_trace run(const strings& args, Scan scan, int& optind_ref, char*& optarg_ref, int& optopt_ref) {
  // Owns the writable characters that argv and optarg point into, so it has to live until the
  // trace is finished. Scanners reorder the pointers in argv; the caller's args stay as they were.
  std::vector<std::string> keep = args;
  std::vector<char*> argv;
  for (std::string& s : keep) argv.push_back(s.data());
  argv.push_back(nullptr);
  scan_trace trace;
  flag_target = 0;
  // The bound ends the loop even if a scanner never answers -1; the trace then lacks its final
  // "-1" event.
  for (int calls = 0; calls < 40; ++calls) {
    // -1 is no valid row, so an index appears in the event only if this call wrote one.
    int index = -1;
    // Cleared so that a value left by an earlier error is not reported again; "optopt=0" in an
    // event means that this call stored no letter.
    optopt_ref = 0;
    const int code = scan(static_cast<int>(args.size()), argv.data(), &index);
    std::string e = std::to_string(code);
    if (code == -1) {
      trace.events.push_back(e);
      break;
    }
    e += " arg=" + std::string(optarg_ref != nullptr ? optarg_ref : "(null)");
    if (code == '?' || code == ':') e += " optopt=" + std::to_string(optopt_ref);
    if (index >= 0) e += " index=" + std::to_string(index);
    if (flag_target != 0) e += " flag=" + std::to_string(flag_target);
    flag_target = 0;
    trace.events.push_back(e);
  }
  // Read after the loop, when permutation is complete, and copied into strings because the
  // pointers die with keep.
  for (int i = 0; i < static_cast<int>(args.size()); ++i) trace.final_argv.emplace_back(argv[i]);
  trace.final_optind = optind_ref;
  return trace;
}

scan_trace run_ours(const strings& args, const char* options, entry kind) {
  // Zero asks for a fresh initialisation. Scanner state lives in globals, so without this a scan
  // would carry on from the one before; opterr = 0 keeps the comparison runs quiet.
  zul::optind = 0;
  zul::opterr = 0;
  return run(
      args,
      [&](int argc, char** argv, int* index) {
        switch (kind) {
          case entry::short_only: return zul::getopt(argc, argv, options);
          case entry::long_options: return zul::getopt_long(argc, argv, options, LONG_OPTIONS, index);
          case entry::long_only: return zul::getopt_long_only(argc, argv, options, LONG_OPTIONS, index);
        }
        // Reached only for a value outside the enumeration; it gives the lambda a result on every
        // path.
        return -1;
      },
      zul::optind, zul::optarg, zul::optopt);
}

scan_trace run_host(const strings& args, const char* options, entry kind) {
  // Kept in a local because the lambda hands out table.data() on every call of the scan.
  const std::vector<option> table = host_options();
  ::optind = 0;
  ::opterr = 0;
  return run(
      args,
      [&](int argc, char** argv, int* index) {
        switch (kind) {
          case entry::short_only: return ::getopt(argc, argv, options);
          case entry::long_options: return ::getopt_long(argc, argv, options, table.data(), index);
          case entry::long_only: return ::getopt_long_only(argc, argv, options, table.data(), index);
        }
        return -1;
      },
      ::optind, ::optarg, ::optopt);
}

struct scan_case {
  strings args;
  const char* options;
  entry kind;
};

TEST(Getopt, AgreesWithTheCLibrary) {
  // A leading '+' in the option string stops the scan at the first non-option, a leading '-'
  // returns non-options as arguments of code 1, and ':' asks for ':' instead of '?' when an
  // argument is missing. For instance "+:a:" with a lone "-a" combines the first and the last.
  const scan_case cases[] = {
      {{"prog", "a", "-x", "b", "-y"}, "xy", entry::short_only},
      {{"prog", "-a", "--", "-b", "c"}, "ab", entry::short_only},
      {{"prog", "x", "-a", "--", "-b", "y"}, "ab", entry::long_options},
      {{"prog", "-", "-a", "-"}, "a", entry::short_only},
      {{"prog", "-ab"}, "a::b", entry::short_only},
      {{"prog", "-ab"}, "ab", entry::short_only},
      {{"prog", "-abfoo", "-b", "bar", "-b"}, "ab:", entry::short_only},
      {{"prog", "-a"}, "+:a:", entry::short_only},
      {{"prog", "-a"}, "a:", entry::short_only},
      {{"prog", "x", "-a"}, "+a", entry::short_only},
      {{"prog", "x", "-a", "y", "--", "-a"}, "-a", entry::short_only},
      {{"prog", "-z", "-:", "-+"}, "+ab", entry::short_only},
      {{"prog", "-a", "-+", "-a"}, "-a", entry::short_only},
      {{"prog", "--verbose", "--file=f1", "--file", "f2", "--opt", "--opt=v", "--flag"}, "", entry::long_options},
      {{"prog", "--ver", "--fi", "x", "--o=y", "--fl"}, "", entry::long_options},
      {{"prog", "--colo", "--col", "--colou=x", "--colo=x"}, "", entry::long_options},
      {{"prog", "--c=x", "--co", "y"}, "", entry::long_options},
      {{"prog", "--verbose=1", "--flag=2", "--file"}, "", entry::long_options},
      {{"prog", "--unknown", "-q", "--unknown=x", "-v"}, ":v", entry::long_options},
      {{"prog", "a", "--verbose", "b", "--file", "c", "d", "-v", "e"}, "v", entry::long_options},
      {{"prog", "-verbose", "-file", "x", "-v", "-fx", "-ver", "-q", "-vx"}, "vf:", entry::long_only},
      {{"prog", "-opt=1", "--opt", "-o", "-colour=red"}, "o::", entry::long_only},
      {{"prog", "p1", "-a", "p2", "p3", "-b", "p4", "-a"}, "ab", entry::short_only},
      {{"prog", "-W", "verbose", "-Wfile=x", "-W", "file", "y", "-Wopt"}, "W;", entry::long_options},
  };
  for (const scan_case& c : cases) {
    const scan_trace ours = run_ours(c.args, c.options, c.kind);
    const scan_trace host = run_host(c.args, c.options, c.kind);
    // args[1] is read without a check, so a new case needs at least one element after "prog".
    EXPECT_EQ(ours, host) << "options \"" << c.options << "\" first argument " << c.args[1];
  }
}

TEST(Getopt, AgreesWithTheCLibraryOnRandomVectors) {
  // Mixes exact, abbreviated and unknown names, arguments attached and separate, and the special
  // elements "--" and "-". Letters and words such as "x" may end up as an argument or as a
  // non-option, depending on what precedes them.
  const char* const tokens[] = {"-a",    "-b",    "-bx",        "-c",    "-cval", "--verbose", "--ver", "--file",
                                "--file=z", "--opt", "--opt=q", "--col", "--co",  "--flag=1",  "--",    "-",
                                "x",     "y",     "--unknown",  "-ab",   "-acb",  "-z",        "-verbose", "-fi"};
  const char* const option_strings[] = {"ab:c::", "+ab:c::", "-ab:c::", ":ab:c::", "+:ab:", "-:a"};
  std::mt19937 random(31);
  for (int i = 0; i < 3000; ++i) {
    strings args = {"prog"};
    // Up to seven tokens; with none, the vector is just "prog", which is why the failure message
    // prints the whole vector and not args[1].
    const int count = static_cast<int>(random() % 8);
    for (int k = 0; k < count; ++k) args.emplace_back(tokens[random() % std::size(tokens)]);
    const char* options = option_strings[random() % std::size(option_strings)];
    const auto kind = static_cast<entry>(random() % 3);
    ASSERT_EQ(run_ours(args, options, kind), run_host(args, options, kind))
        << "options \"" << options << "\" kind " << static_cast<int>(kind) << " vector "
        << testing::PrintToString(args);
  }
}

TEST(Getopt, PermutesNonOptionsBehindOptions) {
  // Codes 120 and 121 are 'x' and 'y'. Both options move ahead of "a" and "b", and optind ends at
  // 3, the position of "a" in the reordered vector.
  const scan_trace t = run_ours({"prog", "a", "-x", "b", "-y"}, "xy", entry::short_only);
  EXPECT_EQ(t.events, (strings{"120 arg=(null)", "121 arg=(null)", "-1"}));
  EXPECT_EQ(t.final_argv, (strings{"prog", "-x", "-y", "a", "b"}));
  EXPECT_EQ(t.final_optind, 3);
}

TEST(Getopt, WFormNamesLongOptions) {
  const scan_trace t = run_ours({"prog", "-W", "verbose", "-Wfile=x", "-W", "file", "y", "-Wco", "-W", "nothing",
                                 "-Wverbose=1", "-W"},
                                "W;", entry::long_options);
  // The codes are 'v' (118), 'f' (102), '?' (63) and 'W' (87). "-W file y" takes y as the argument
  // of "file", "nothing" fits no long name and so comes back as W's own argument, and the last
  // "-W" has nothing after it, which reports 87 in optopt.
  EXPECT_EQ(t.events, (strings{"118 arg=(null) index=0", "102 arg=x index=1", "102 arg=y index=1",
                               "63 arg=co optopt=0", "87 arg=nothing", "63 arg=verbose=1 optopt=0",
                               "63 arg=(null) optopt=87", "-1"}));
  // Without a long-option table W is an ordinary letter.
  const scan_trace plain = run_ours({"prog", "-W", "x"}, "W;", entry::short_only);
  // The ';' has no effect here: W comes back without an argument, and "x" remains a non-option
  // that ends the scan.
  EXPECT_EQ(plain.events, (strings{"87 arg=(null)", "-1"}));
}

// The scanner's own diagnostics, element 0 first.
std::string messages(const strings& args, const char* options, entry kind) {
  // The capture has to open before the scan and close after it; the trace that run() returns is
  // dropped, since only the text matters.
  testing::internal::CaptureStderr();
  zul::optind = 0;
  zul::opterr = 1;
  run(
      args,
      [&](int argc, char** argv, int* index) {
        // Every kind other than short_only goes to getopt_long.
        return kind == entry::short_only ? zul::getopt(argc, argv, options)
                                         : zul::getopt_long(argc, argv, options, LONG_OPTIONS, index);
      },
      zul::optind, zul::optarg, zul::optopt);
  return testing::internal::GetCapturedStderr();
}

TEST(Getopt, DiagnosticTexts) {
  struct row {
    strings args;
    const char* options;
    entry kind;
    const char* expected;
  };
  // These texts are fixed by the rows and not compared with the host. The ":a:" row shows that a
  // leading colon does not silence the message while opterr is set.
  const row rows[] = {
      {{"prog", "-z"}, "a", entry::short_only, "prog: invalid option -- z\n"},
      {{"prog", "-a"}, ":a:", entry::short_only, "prog: option requires an argument -- a\n"},
      {{"prog", "--co"}, "", entry::long_options, "prog: option `--co' is ambiguous\n"},
      {{"prog", "--verbose=x"}, "", entry::long_options, "prog: option `--verbose' doesn't allow an argument\n"},
      {{"prog", "--file"}, "", entry::long_options, "prog: option `--file' requires an argument\n"},
      {{"prog", "--nope"}, "", entry::long_options, "prog: unrecognized option `--nope'\n"},
      {{"prog", "-W", "co", "-W", "verbose=1", "-W", "file"}, "W;", entry::long_options,
       "prog: option `-W co' is ambiguous\nprog: option `-W verbose' doesn't allow an argument\n"
       "prog: option `file' requires an argument\n"},
  };
  for (const row& r : rows) EXPECT_EQ(messages(r.args, r.options, r.kind), r.expected) << r.args[1];
  // Leaves the global quiet again for scans that follow.
  zul::opterr = 0;
}

// Reads POSIXLY_CORRECT at its first initialisation, then scans "-z x -z" for options "a".
[[noreturn]] void scan_posixly_correct() {
  // Must come before the first getopt call, because the variable is read during initialisation.
  setenv("POSIXLY_CORRECT", "1", 1);
  zul::optind = 0;
  char a0[] = "prog";
  char a1[] = "x";
  char a2[] = "-z";
  // The order is "-z", "x", "-z". In POSIX order the scan stops at "x", so the second call returns
  // -1 with optind 2 and the last "-z" is never looked at.
  char* argv[] = {a0, a2, a1, a2, nullptr};
  const int first = zul::getopt(4, argv, "a");
  const int second = zul::getopt(4, argv, "a");
  // Exit code 3 stands for the expected order and 4 for anything else; the parent checks the code
  // and the message together.
  std::exit(first == '?' && second == -1 && zul::optind == 2 ? 3 : 4);
}

TEST(GetoptDeathTest, PosixlyCorrectChangesTextAndOrder) {
  // This style starts the test program anew for the child, which runs just this test. The scanner
  // is therefore uninitialised there, and the opterr = 0 left by other tests does not suppress the
  // message.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(scan_posixly_correct(), testing::ExitedWithCode(3), "^prog: illegal option -- z\n$");
}

}  // namespace
