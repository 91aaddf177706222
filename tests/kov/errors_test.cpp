// Error codes and texts, and the message handler's printf engine (%pA, %pB, positions, widths, aborts).
#include "kov/kov.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Runs the code-to-text lookup over known codes and over numbers that name no error. The cast lets
// the table hold plain numbers: 22, 23 and 1000 must all come back as the same fallback text.
TEST(ErrorText, TableTextsAndInvalidCodes) {
  struct row {
    unsigned code;
    const char* text;
  };
  const row rows[] = {
      {0, "no error"},
      {2, "invalid kov target"},
      {3, "file in wrong format"},
      {12, "file format not recognized"},
      {13, "file format is ambiguous"},
      {17, "bad value"},
      {18, "file truncated"},
      {20, "sorry, cannot handle this file"},
      {22, "#<invalid error code>"},
      {23, "#<invalid error code>"},
      {1000, "#<invalid error code>"},
  };
  for (const row& r : rows) EXPECT_STREQ(kov_error_text(static_cast<kov_error_code>(r.code)), r.text) << r.code;
}

TEST(ErrorText, SystemCallUsesErrno) {
  // The text for this code depends on errno, so errno is set right before the call; a library call
  // in between could overwrite it.
  errno = ENOENT;
  EXPECT_STREQ(kov_error_text(KOV_ERR_SYSTEM_CALL), std::strerror(ENOENT));
}

TEST(ErrorText, InputErrorNamesTheFile) {
  kov_file* file = kov_file_new();
  ASSERT_NE(file, nullptr);
  kov_store_filename(file, "a.o");
  // Stores two facts at once, the file and the underlying code. The last error then reads
  // KOV_ERR_ON_INPUT, and its text joins both: "a.o" and "file truncated".
  kov_set_input_error(file, KOV_ERR_TRUNCATED);
  EXPECT_EQ(kov_last_error(), KOV_ERR_ON_INPUT);
  EXPECT_STREQ(kov_error_text(KOV_ERR_ON_INPUT), "error reading a.o: file truncated");
  // The error state outlives the test, so it is cleared while the file it names still exists.
  kov_set_error(KOV_ERR_NONE);
  kov_file_delete(file);
}

TEST(ErrorState, SuccessDoesNotClearTheCode) {
  kov_set_error(KOV_ERR_BAD_VALUE);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  // A lookup that succeeds sits between the two checks. The code survives it, so a caller must
  // test a call's result first and ask for the code only after a failure.
  EXPECT_EQ(kov_arch_lookup(KOV_ARCH_AARCH64, 0)->arch, KOV_ARCH_AARCH64);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  kov_set_error(KOV_ERR_NONE);
}

TEST(ErrorState, SettingAnInternalCodeAborts) {
  // KOV_ERR_ON_INPUT needs a file to go with it, so it can only be set through
  // kov_set_input_error. EXPECT_EXIT runs the statement in a child process, which keeps the test
  // program alive.
  EXPECT_EXIT(kov_set_error(KOV_ERR_ON_INPUT), testing::ExitedWithCode(1), "internal error, aborting at .* in kov_set_error");
}

// A section and files that name themselves like real ones, for %pA and %pB.
struct named_things {
  kov_file* archive = kov_file_new();
  kov_file* member = kov_file_new();
  kov_section section{};
  named_things() {
    kov_store_filename(archive, "lib.a");
    kov_store_filename(member, "m.o");
    // This link is what makes %pB print "lib.a(m.o)" rather than "m.o".
    member->archive = archive;
    section.name = ".text";
  }
  ~named_things() {
    // The member points at the archive, so it goes first.
    kov_file_delete(member);
    kov_file_delete(archive);
  }
};

// Runs the report and returns what it wrote to stderr. Googletest permits one stderr capture at a
// time, so calls must not nest.
std::string captured(const std::function<void()>& report) {
  testing::internal::CaptureStderr();
  report();
  return testing::internal::GetCapturedStderr();
}

TEST(MessageHandler, ConversionsAsATable) {
  // Declared before the rows because their last lambdas hold it by reference.
  named_things t;
  struct row {
    const char* expected;
    std::function<void()> report;
  };
  const row rows[] = {
      {"KOV: plain text\n", [] { kov_report_error("plain text"); }},
      {"KOV: 100%\n", [] { kov_report_error("100%%"); }},
      {"KOV: 42 -7 ff\n", [] { kov_report_error("%d %i %x", 42, -7, 255); }},
      {"KOV: second first\n", [] { kov_report_error("%2$s %1$s", "first", "second"); }},
      {"KOV: 1234567890123\n", [] { kov_report_error("%lld", 1234567890123LL); }},
      {"KOV: 1234567890123\n", [] { kov_report_error("%ld", 1234567890123L); }},
      {"KOV: [   42]\n", [] { kov_report_error("[%*d]", -5, 42); }},
      {"KOV: [  42]\n", [] { kov_report_error("[%*d]", 4, 42); }},
      {"KOV: [abc]\n", [] { kov_report_error("[%.*s]", 3, "abcdef"); }},
      {"KOV: 2.50\n", [] { kov_report_error("%.2f", 2.5); }},
      {"KOV: x\n", [] { kov_report_error("%c", 'x'); }},
      {"KOV: lib.a(m.o): bad\n", [&] { kov_report_error("%pB: bad", t.member); }},
      {"KOV: lib.a\n", [&] { kov_report_error("%pB", t.archive); }},
      {"KOV: section .text\n", [&] { kov_report_error("section %pA", &t.section); }},
      {"KOV: .text in lib.a(m.o)\n", [&] { kov_report_error("%2$pA in %1$pB", t.member, &t.section); }},
  };
  // A star width of -5 pads on the left, giving three spaces before 42, where C's printf would
  // left-justify. With "%2$s %1$s" the arguments print in swapped order, and the same numbering
  // works for %pA and %pB.
  for (const row& r : rows) EXPECT_EQ(captured(r.report), r.expected);
}

TEST(MessageHandler, ThinArchiveMembersPrintAlone) {
  named_things t;
  t.archive->thin_archive = 1;
  EXPECT_EQ(captured([&] { kov_report_error("%pB", t.member); }), "KOV: m.o\n");
}

TEST(MessageHandler, NamesFromFilesHaveControlCharactersEscaped) {
  named_things t;
  // The hex escape ends at the bracket, so the name holds one byte 0x1b followed by "[2Jxt". Only
  // that byte is rewritten, as a backslash, x and two hex digits.
  t.section.name = ".te\x1b[2Jxt";
  kov_store_filename(t.member, "evil\n.o");
  EXPECT_EQ(captured([&] { kov_report_error("%pA %pB", &t.section, t.member); }),
            "KOV: .te\\x1b[2Jxt lib.a(evil\\x0a.o)\n");
}

TEST(MessageHandler, ProgramNamePrefix) {
  kov_store_program_name("zulsim");
  EXPECT_EQ(captured([] { kov_report_error("hello"); }), "zulsim: hello\n");
  // The name is process-wide; null brings back the "KOV" prefix that other tests expect.
  kov_store_program_name(nullptr);
}

TEST(MessageHandler, AssertionReportsAndContinues) {
  // Unlike the aborting cases, this call returns, or the capture would never finish. The first
  // "KOV" in the expected text is the handler's prefix, the second belongs to the message.
  std::string out = captured([] { kov_assertion_failed("cache.cpp", 77); });
  EXPECT_EQ(out, std::string("KOV: KOV ") + KOV_VERSION_TEXT + " assertion fail cache.cpp:77\n");
}

TEST(MessageHandler, ReplacedHandlerReceivesMessages) {
  // Static, because a lambda without captures is needed to convert to a plain function pointer.
  // The handler gets the raw format, so "%d" is still in it.
  static std::string seen;
  kov_error_handler_fn previous = kov_replace_error_handler([](const char* format, va_list) { seen = format; });
  kov_report_error("routed %d", 1);
  EXPECT_EQ(seen, "routed %d");
  kov_replace_error_handler(previous);
}

TEST(MessageHandlerDeath, MalformedFormatsEndTheProcess) {
  EXPECT_EXIT(kov_report_error("%d %d %d %d %d %d %d %d %d %d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10),
              testing::ExitedWithCode(1), "internal error, aborting");
  EXPECT_EXIT(kov_report_error("%q", 1), testing::ExitedWithCode(1), "internal error, aborting");
  // The cast gives the null a section pointer's type when it passes through the variable
  // arguments.
  EXPECT_EXIT(kov_report_error("%pA", static_cast<kov_section*>(nullptr)), testing::ExitedWithCode(1),
              "Please report this bug");
}

TEST(ErrorPrint, PrefixAndText) {
  kov_set_error(KOV_ERR_NO_SYMBOLS);
  EXPECT_EQ(captured([] { kov_print_error("prog"); }), "prog: no symbols\n");
  // A null prefix drops the colon and space too.
  EXPECT_EQ(captured([] { kov_print_error(nullptr); }), "no symbols\n");
  kov_set_error(KOV_ERR_NONE);
}

}  // namespace
