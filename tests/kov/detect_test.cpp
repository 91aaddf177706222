// Format detection with test vectors of known priorities: winners, ambiguity, explicit and default targets, ZULTARGET.
#include "kov/kov.h"
#include "kov-test-util.h"
#include "test-vectors.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kovtest::format_data_index;
using kovtest::test_states;

// The probe and cleanup counts live in the global test_states, and target resolution reads the
// environment, so both are put back before each test. Within a test, vectors are declared before
// the installed_targets object that points at them, which means the list is destroyed before the
// vectors are.
class Detection : public testing::Test {
 protected:
  void SetUp() override {
    kovtest::reset_test_states();
    // A ZULTARGET inherited from the shell would otherwise choose the target whenever open_with is
    // called without a name.
    unsetenv("ZULTARGET");
  }
  // Runs even when an ASSERT ends the test early, so a value set by ZultargetNamesTheTarget cannot
  // reach later tests in the same process.
  void TearDown() override { unsetenv("ZULTARGET"); }

  // Writes the bytes to a file and opens it for reading with the target name (or the default).
  kov_file* open_with(const std::string& bytes, const char* target = nullptr) {
    // The counter gives each open in a test its own path: f0, then f1 and so on.
    std::string path = dir.file("f" + std::to_string(counter++));
    kovtest::write_file(path, bytes);
    return kov_open_for_reading(path.c_str(), target);
  }

  kovtest::scratch_dir dir;
  int counter = 0;
};

TEST_F(Detection, SpecificVectorBeatsGenericOnPriority) {
  // The last argument is the priority, and the lower number wins: specific at 1 beats generic at
  // 2. The first argument picks the test_states entry that holds the vector's signature and
  // counts.
  kov_target_vector generic = kovtest::make_test_vector(0, "generic", 2);
  kov_target_vector specific = kovtest::make_test_vector(1, "specific", 1);
  kov_target_vector other = kovtest::make_test_vector(2, "other", 1);
  // The file's bytes start with both "ELF" and "ELFA", so two vectors match. The third never does,
  // but it makes the walk go on after the winner has matched.
  test_states[0].signature = "ELF";
  test_states[1].signature = "ELFA";
  test_states[2].signature = "XYZ";
  kovtest::installed_targets list({&generic, &specific, &other});

  kov_file* file = open_with("ELFA-program");
  ASSERT_NE(file, nullptr);
  // Read before probing, because the checks below are relative: if the counter stands at 7 here,
  // the section must get id 7 and the counter must end at 8, although three probes matched.
  uint32_t first_id = kov_section_id_counter();
  ASSERT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  EXPECT_EQ(file->target, &specific);
  EXPECT_EQ(file->format, KOV_FORMAT_OBJECT);
  EXPECT_EQ(format_data_index(file), 1);
  ASSERT_NE(file->first_section, nullptr);
  EXPECT_EQ(file->section_count, 1u);
  // The winner's sections are numbered as if it alone had been probed.
  EXPECT_EQ(file->first_section->id, first_id);
  EXPECT_EQ(kov_section_id_counter(), first_id + 1);
  // Each discarded match ran its cleanup: the generic one, and the specific one's first probe, undone when the
  // walk went on; the winner, not the first match, was probed again.
  EXPECT_EQ(test_states[0].cleanups, 1);
  EXPECT_EQ(test_states[1].cleanups, 1);
  EXPECT_EQ(test_states[1].probes, 2);
  EXPECT_EQ(kov_file_arch(file), KOV_ARCH_AARCH64);
  // A file of known format is not probed again.
  int probes = test_states[1].probes;
  EXPECT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  // Asking a file already known as an object for another format is answered from the stored
  // format: the result is false, and the probe count below stays put.
  EXPECT_FALSE(kov_recognize_format(file, KOV_FORMAT_CORE));
  EXPECT_EQ(test_states[1].probes, probes);
  EXPECT_TRUE(kov_close_file(file));
}

// Here the winner is last in the list, so no later vector follows its first match, and it is still
// probed a second time.
TEST_F(Detection, WinnerThatWasNotTheFirstMatchIsProbedAgain) {
  kov_target_vector generic = kovtest::make_test_vector(0, "generic", 2);
  kov_target_vector specific = kovtest::make_test_vector(1, "specific", 1);
  test_states[0].signature = "AB";
  test_states[1].signature = "ABC";
  kovtest::installed_targets list({&generic, &specific});
  kov_file* file = open_with("ABCD");
  ASSERT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  EXPECT_EQ(file->target, &specific);
  EXPECT_EQ(format_data_index(file), 1);
  EXPECT_EQ(test_states[1].probes, 2);
  // One section means that neither the generic match nor the winner's first probe left its own
  // behind. Size 3 is the length of "ABC"; a section left from the generic vector would show 2.
  EXPECT_EQ(file->section_count, 1u);
  EXPECT_EQ(file->first_section->size, 3u);
  kov_close_file(file);
}

TEST_F(Detection, EqualPrioritiesAreAmbiguousAndLeaveTheFileAsItWas) {
  kov_target_vector a = kovtest::make_test_vector(0, "a", 1);
  kov_target_vector b = kovtest::make_test_vector(1, "b", 1);
  test_states[0].signature = "SAME";
  test_states[1].signature = "SAME";
  kovtest::installed_targets list({&a, &b});
  kov_file* file = open_with("SAME");
  // Opening has already given the file a target, so the failed search must restore that pointer
  // and not leave the last vector tried.
  const kov_target_vector* before = file->target;
  EXPECT_FALSE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  EXPECT_EQ(kov_last_error(), KOV_ERR_AMBIGUOUS);
  EXPECT_EQ(file->format, KOV_FORMAT_UNKNOWN);
  EXPECT_EQ(file->target, before);
  EXPECT_EQ(file->first_section, nullptr);
  EXPECT_EQ(file->section_count, 0u);
  EXPECT_EQ(file->format_data, nullptr);
  EXPECT_EQ(kov_file_arch(file), KOV_ARCH_UNKNOWN);
  // Only the sum is checked: both matches must be undone, in whatever way the cleanups are shared
  // between the two vectors.
  EXPECT_EQ(test_states[0].cleanups + test_states[1].cleanups, 2);

  const char** names = nullptr;
  // The failed call left the format unknown, so the same file can be searched again. This variant
  // also hands the caller the tied names in list order, ended by a null pointer; a single free
  // releases the array.
  EXPECT_FALSE(kov_recognize_format_matches(file, KOV_FORMAT_OBJECT, &names));
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], "a");
  EXPECT_STREQ(names[1], "b");
  EXPECT_EQ(names[2], nullptr);
  std::free(names);
  kov_close_file(file);
}

// Among equally good matches a vector of the default target's PE family wins, even when it matched second; one
// that matched less well settles nothing.
TEST_F(Detection, EqualMatchesGoToTheDefaultTargetsFamily) {
  struct tie_case {
    unsigned plain_priority, pe_priority, other_priority;
    const char* winner;  // null: ambiguous
  };
  // Row 1: coff-i386 and pe-i386 tie at 1, and the PE vector wins from second place. Row 2:
  // pe-i386 matched only at 2, so it cannot settle the tie at 1 between coff-i386 and other. Row
  // 3: other is alone at 1, so there is no tie to settle.
  const tie_case cases[] = {
      {1, 1, 3, "pe-i386"},
      {1, 2, 1, nullptr},
      {2, 2, 1, "other"},
  };
  for (const tie_case& c : cases) {
    // SetUp runs once for the whole test, so each round has to clear the signatures and counts
    // itself.
    kovtest::reset_test_states();
    kov_target_vector plain = kovtest::make_test_vector(0, "coff-i386", c.plain_priority);
    kov_target_vector pe = kovtest::make_test_vector(1, "pe-i386", c.pe_priority);
    kov_target_vector other = kovtest::make_test_vector(2, "other", c.other_priority);
    for (int i = 0; i < 3; ++i) test_states[i].signature = "TIE";
    kovtest::installed_targets list({&plain, &pe, &other});
    kov_file* file = open_with("TIE");
    bool recognized = kov_recognize_format(file, KOV_FORMAT_OBJECT);
    if (c.winner == nullptr) {
      // The winner is null in this branch, so the failure message identifies the row by its PE
      // priority.
      EXPECT_FALSE(recognized) << c.pe_priority;
      EXPECT_EQ(kov_last_error(), KOV_ERR_AMBIGUOUS);
    } else {
      ASSERT_TRUE(recognized) << c.winner;
      EXPECT_STREQ(file->target->name, c.winner);
      EXPECT_EQ(file->section_count, 1u);
    }
    kov_close_file(file);
  }
}

// Compare the ambiguous case above, where all matches shared priority 1 and the same call failed
// with a list of names. Here a third vector matches at priority 3, and the tie at 1 goes to best1,
// which comes first in the list.
TEST_F(Detection, WithAMatchListTheFirstBestMatchWins) {
  kov_target_vector low = kovtest::make_test_vector(0, "low", 3);
  kov_target_vector best1 = kovtest::make_test_vector(1, "best1", 1);
  kov_target_vector best2 = kovtest::make_test_vector(2, "best2", 1);
  for (int i = 0; i < 3; ++i) test_states[i].signature = "Q";
  kovtest::installed_targets list({&low, &best1, &best2});
  kov_file* file = open_with("Q");
  const char** names = nullptr;
  ASSERT_TRUE(kov_recognize_format_matches(file, KOV_FORMAT_OBJECT, &names));
  // On success no list is handed out, so there is nothing to free.
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(file->target, &best1);
  kov_close_file(file);
}

TEST_F(Detection, NothingMatches) {
  kov_target_vector a = kovtest::make_test_vector(0, "a", 1);
  test_states[0].signature = "AAAA";
  kovtest::installed_targets list({&a});
  kov_file* file = open_with("BBBB");
  EXPECT_FALSE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  EXPECT_EQ(kov_last_error(), KOV_ERR_NOT_RECOGNIZED);
  EXPECT_EQ(file->first_section, nullptr);
  kov_close_file(file);
}

TEST_F(Detection, DefaultTargetStopsTheSearchAtOnce) {
  kov_target_vector deflt = kovtest::make_test_vector(0, "pe-x86-64", 5);
  // This vector matches the same byte with a better priority, 1 against 5, so its probe count of 0
  // below shows that the search ended before reaching it.
  kov_target_vector better = kovtest::make_test_vector(1, "better", 1);
  test_states[0].signature = "D";
  test_states[1].signature = "D";
  kovtest::installed_targets list({&deflt, &better});
  kov_file* file = open_with("D");
  EXPECT_EQ(file->target, &deflt);
  EXPECT_TRUE(file->target_defaulted);
  ASSERT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  EXPECT_EQ(file->target, &deflt);
  EXPECT_EQ(test_states[1].probes, 0);
  kov_close_file(file);
}

TEST_F(Detection, NamedTargetIsTriedFirstAndOthersAfterIt) {
  kov_target_vector a = kovtest::make_test_vector(0, "a", 1);
  kov_target_vector b = kovtest::make_test_vector(1, "b", 1);
  test_states[0].signature = "AA";
  test_states[1].signature = "BB";
  kovtest::installed_targets list({&a, &b});
  kov_file* file = open_with("BB", "b");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->target_defaulted);
  ASSERT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  EXPECT_EQ(file->target, &b);
  // Vector a stands first in the list yet was not probed: the named target goes first, and its
  // match ends the search.
  EXPECT_EQ(test_states[0].probes, 0);
  kov_close_file(file);

  kov_file* other = open_with("BB", "a");
  ASSERT_TRUE(kov_recognize_format(other, KOV_FORMAT_OBJECT));
  EXPECT_EQ(other->target, &b);
  // The count runs on from the first half of the test, where it stayed 0. The single probe is the
  // named target a failing on "BB" before the search moves on to b.
  EXPECT_EQ(test_states[0].probes, 1);
  kov_close_file(other);
}

TEST_F(Detection, BinaryIsTriedOnlyWhenNamed) {
  kov_target_vector binary = kovtest::make_test_vector(0, "binary", 255);
  binary.probe_archive = kov_probe_wrong_format;
  test_states[0].signature = "R";
  kovtest::installed_targets list({&binary});
  // The byte matches the vector's signature, and the same request succeeds below once the target
  // is named, so the refusal comes from the missing name and not from the contents.
  kov_file* file = open_with("R");
  EXPECT_FALSE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  EXPECT_EQ(kov_last_error(), KOV_ERR_NOT_RECOGNIZED);
  kov_close_file(file);
  kov_file* named = open_with("R", "binary");
  EXPECT_TRUE(kov_recognize_format(named, KOV_FORMAT_OBJECT));
  kov_close_file(named);
  // These bytes are the magic string of an ar archive. Naming the target does not help, because
  // this vector's archive probe was replaced by one that rejects the format.
  kov_file* as_archive = open_with("!<arch>\n", "binary");
  EXPECT_FALSE(kov_recognize_format(as_archive, KOV_FORMAT_ARCHIVE));
  EXPECT_EQ(kov_last_error(), KOV_ERR_NOT_RECOGNIZED);
  kov_close_file(as_archive);
}

TEST_F(Detection, ZultargetNamesTheTarget) {
  kov_target_vector a = kovtest::make_test_vector(0, "a", 1);
  kov_target_vector b = kovtest::make_test_vector(1, "b", 1);
  kovtest::installed_targets list({&a, &b});
  kov_file* file = kov_file_new();
  EXPECT_EQ(kov_resolve_target(nullptr, file), &a);
  EXPECT_TRUE(file->target_defaulted);
  // The value "default" acts like an unset variable: the first vector is chosen and the choice
  // still counts as defaulted. The last argument, 1, lets each later setenv replace the value
  // before it.
  setenv("ZULTARGET", "default", 1);
  EXPECT_EQ(kov_resolve_target(nullptr, file), &a);
  EXPECT_TRUE(file->target_defaulted);
  setenv("ZULTARGET", "b", 1);
  EXPECT_EQ(kov_resolve_target(nullptr, file), &b);
  EXPECT_EQ(file->target, &b);
  // A name taken from the environment counts as an explicit choice, just like one passed by the
  // caller.
  EXPECT_FALSE(file->target_defaulted);
  setenv("ZULTARGET", "nonesuch", 1);
  // An unknown name is an error; there is no fall back to the first vector.
  EXPECT_EQ(kov_resolve_target(nullptr, file), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_TARGET);
  kov_file_delete(file);
}

TEST_F(Detection, FileOpenedForWritingIsNotProbed) {
  kov_target_vector a = kovtest::make_test_vector(0, "a", 1);
  kovtest::installed_targets list({&a});
  kov_file* file = kov_open_for_writing(dir.file("out").c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  EXPECT_TRUE(kov_close_without_writing(file));
}

TEST_F(Detection, FormatNames) {
  EXPECT_STREQ(kov_format_name(KOV_FORMAT_ARCHIVE), "archive");
  EXPECT_STREQ(kov_format_name(static_cast<kov_file_format>(7)), "invalid");
  EXPECT_STREQ(kov_flavour_name(KOV_FLAVOUR_ELF), "ELF");
  // An unknown flavour ends the process with code 1, unlike an unknown format, which is named
  // "invalid". EXPECT_EXIT therefore runs the call in a child process and looks for the function
  // name in its error output.
  EXPECT_EXIT(kov_flavour_name(static_cast<kov_flavour>(21)), testing::ExitedWithCode(1), "kov_flavour_name");
}

TEST(TargetNames, AliasesAndExactNames) {
  kov_target_vector le = kovtest::make_test_vector(0, "elf64-littleaarch64", 1);
  kov_target_vector be = kovtest::make_test_vector(1, "elf64-bigaarch64", 1, KOV_BIG_ENDIAN);
  kov_target_vector pe = kovtest::make_test_vector(2, "pe-x86-64", 0);
  kov_target_vector rv = kovtest::make_test_vector(3, "elf64-littleriscv", 1);
  kov_target_vector rvbe = kovtest::make_test_vector(4, "elf32-bigriscv", 1);
  kovtest::installed_targets list({&pe, &le, &be, &rv, &rvbe});
  struct row {
    const char* name;
    const kov_target_vector* expected;
  };
  // Besides exact names, configuration triplets are accepted, and "_be" or "be" in the processor
  // part selects the big-endian vector. The two null rows show that an exact name with a suffix is
  // refused and that case matters.
  const row rows[] = {
      {"elf64-littleaarch64", &le},        {"aarch64-none-elf", &le},     {"aarch64_be-unknown-linux-zul", &be},
      {"aarch64-unknown-linux", &le},      {"x86_64-w64-mingw32", &pe},   {"riscv64-unknown-elf", &rv},
      {"riscv32be-x-y", &rvbe},            {"elf64-x86-64-freebsd", nullptr}, {"ELF64-LITTLEAARCH64", nullptr},
  };
  for (const row& r : rows) EXPECT_EQ(kov_lookup_target_name(r.name), r.expected) << r.name;
  const char** names = kov_target_names();
  EXPECT_STREQ(names[0], "pe-x86-64");
  std::free(names);
}

TEST(TargetNames, TargetInfoFindsTheArchitectureName) {
  kov_target_vector x64 = kovtest::make_test_vector(0, "elf64-x86-64", 1);
  kov_target_vector avr = kovtest::make_test_vector(1, "elf32-avr", 1, KOV_BIG_ENDIAN);
  kov_target_vector a64 = kovtest::make_test_vector(2, "elf64-littleaarch64", 1);
  kovtest::installed_targets list({&x64, &avr, &a64});
  // Starts as true so that the false expected for the first vector must have been written by the
  // call.
  bool big = true;
  int leading = 0;
  const char* arch = nullptr;
  EXPECT_EQ(kov_target_info("elf64-x86-64", nullptr, &big, &leading, &arch), &x64);
  EXPECT_STREQ(arch, "i386:x86-64");
  EXPECT_FALSE(big);
  EXPECT_EQ(kov_target_info("elf32-avr", nullptr, &big, nullptr, &arch), &avr);
  EXPECT_STREQ(arch, "avr");
  EXPECT_TRUE(big);
  EXPECT_EQ(kov_target_info("elf64-littleaarch64", nullptr, nullptr, nullptr, &arch), &a64);
  // The variable still holds "avr" from the call before, so null shows that the call clears it
  // when it finds no architecture name.
  EXPECT_EQ(arch, nullptr);
}

TEST(TargetNames, ChoosingTheDefault) {
  kov_target_vector a = kovtest::make_test_vector(0, "a", 1);
  kov_target_vector b = kovtest::make_test_vector(1, "b", 1);
  kovtest::installed_targets list({&a, &b});
  EXPECT_EQ(kov_default_target(), nullptr);
  EXPECT_TRUE(kov_choose_default_target("b"));
  EXPECT_EQ(kov_default_target(), &b);
  // The file argument may be null, in which case the chosen vector is only returned.
  EXPECT_EQ(kov_resolve_target(nullptr, nullptr), &b);
  EXPECT_FALSE(kov_choose_default_target("zzz"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_TARGET);
}

}  // namespace

namespace {

TEST(BuiltTargets, ElfPageSizesAndUnknownTargets) {
  // This test reads the real built-in list, not installed test vectors, so it depends on which
  // targets the library was built with.
  if (kov_lookup_target_name("elf64-littleaarch64") == nullptr) GTEST_SKIP() << "the AArch64 ELF vector is not built";
  EXPECT_EQ(kov_target_max_page_size("elf64-littleaarch64"), 0x10000u);
  EXPECT_EQ(kov_target_common_page_size("elf64-littleaarch64", false), 0x1000u);
  EXPECT_EQ(kov_target_max_page_size("no-such-target"), 0u);
  // The built list keeps the fixed order: the generic ELF vectors come before the AArch64 ones.
  std::span<const kov_target_vector* const> list = kov_target_list();
  // Both indexes start at the list size, meaning not found. If the generic vector were absent from
  // a list of 10, the check would compare 10 with a smaller index and fail.
  size_t generic = list.size(), aarch64 = list.size();
  for (size_t i = 0; i < list.size(); ++i) {
    if (std::string(list[i]->name) == "elf64-little") generic = i;
    if (std::string(list[i]->name) == "elf64-littleaarch64") aarch64 = i;
  }
  EXPECT_LT(generic, aarch64);
}

}  // namespace

namespace {

TEST(FileQueries, FlagsStartAddressAndAddressFormat) {
  kov_target_vector v = kovtest::make_test_vector(0, "pe-x86-64", 0);
  v.object_flags = KOV_FILE_EXEC_P | KOV_FILE_HAS_SYMS;
  kov_target_vector srec = kovtest::make_test_vector(1, "srec", 0);
  kov_file* f = kov_file_new();
  f->target = &v;
  // The format is checked first: while it is unknown the error is a wrong format, and once it is
  // set, a file opened for reading gives an invalid operation.
  EXPECT_FALSE(kov_store_file_flags(f, KOV_FILE_EXEC_P));
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  f->format = KOV_FORMAT_OBJECT;
  f->direction = KOV_DIR_READ;
  EXPECT_FALSE(kov_store_file_flags(f, KOV_FILE_EXEC_P));
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  EXPECT_EQ(f->flags, 0u);
  f->direction = KOV_DIR_WRITE;
  EXPECT_TRUE(kov_store_file_flags(f, KOV_FILE_EXEC_P));
  // False does not mean that nothing was stored. KOV_FILE_DYNAMIC is not among the vector's
  // object_flags, so the call reports failure, yet the next check finds both flags in the file.
  EXPECT_FALSE(kov_store_file_flags(f, KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC));
  EXPECT_EQ(f->flags, KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC);
  EXPECT_TRUE(kov_store_start_address(f, 0x400000));
  EXPECT_EQ(f->start_address, 0x400000u);

  EXPECT_EQ(kov_sign_extends_addresses(f), 1);
  f->target = &srec;
  // The result has three states: -1 reports an error, so it must not be used as a truth value.
  EXPECT_EQ(kov_sign_extends_addresses(f), -1);
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);

  // The longest text is 16 hexadecimal digits and the closing null, 17 bytes. The width follows
  // the architecture: 16 digits for AArch64, 8 for ARM.
  char text[24];
  kov_store_arch_info(f, kov_arch_lookup(KOV_ARCH_AARCH64, 0));
  kov_format_address(f, text, 0x1234);
  EXPECT_STREQ(text, "0000000000001234");
  kov_store_arch_info(f, kov_arch_lookup(KOV_ARCH_ARM, 0));
  kov_format_address(f, text, 0x1234);
  EXPECT_STREQ(text, "00001234");
  EXPECT_EQ(kov_parse_address("0x10", nullptr, 0), 16u);
  EXPECT_EQ(kov_core_command(f), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  kov_file_delete(f);
}

// Serves as the core_command hook below. It returns a path with directories, so a match is
// possible only if they are ignored.
const char* core_command_of(kov_file*) { return "/usr/bin/prog"; }

TEST(FileQueries, CoreMatchesProgramByBaseName) {
  kov_target_vector core_vector = kovtest::make_test_vector(0, "core-test", 0);
  core_vector.core_command = core_command_of;
  kov_file* core = kov_file_new();
  kov_file* prog = kov_file_new();
  core->target = &core_vector;
  core->format = KOV_FORMAT_CORE;
  kov_store_filename(prog, "build/prog");
  EXPECT_TRUE(kov_generic_core_matches_program(core, prog));
  // Only whole base names match: "prog" equals the end of "build/prog", but "prog2" differs
  // although it begins with the same letters.
  kov_store_filename(prog, "prog2");
  EXPECT_FALSE(kov_generic_core_matches_program(core, prog));
  // Without a core file there is nothing to contradict the program, so the answer is true.
  EXPECT_TRUE(kov_generic_core_matches_program(nullptr, prog));
  kov_file_delete(core);
  kov_file_delete(prog);
}

}  // namespace
