// The plug-in target: unreachable without a linker's settings, a test plug-in that claims files and reports
// symbols, the directory search and its safety rules, archive members, and the linker's recognizer.
#include "kov/kov.h"
#include "kov/plugin.h"
#include "format-test-util.h"
#include "kov-test-util.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The plug-in list lives as long as the process and the first plug-in loaded stays the chosen one: CTest runs
// every test in a process of its own.
class Plugin : public testing::Test {
 protected:
  // These settings belong to the process and not to a file, so they are put back to null after
  // each test. The files are closed later, in the destructor.
  void TearDown() override {
    kov_plugin_choose_plugin(nullptr);
    kov_plugin_set_program_name(nullptr);
    kov_plugin_set_linker_recognizer(nullptr);
    kov_plugin_set_search_directories(nullptr);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir.file(name);
    kovtest::write_file(path, bytes);
    return path;
  }
  // Detects the file's format with every vector of the list; answers the file, or null when none matched.
  kov_file* detect(const std::string& path) {
    kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
    // Recorded before the format is known, so a file that no vector recognises is closed too.
    opened.push_back(f);
    return kov_recognize_format(f, KOV_FORMAT_OBJECT) ? f : nullptr;
  }
  // Needs a recognised file. The bound counts bytes and includes the null pointer at the end, so
  // the list is first made one too long and then cut to the number of symbols read.
  std::vector<kov_symbol*> symbols_of(kov_file* f) {
    std::vector<kov_symbol*> list(static_cast<size_t>(kov_symbol_table_bound(f)) / sizeof(kov_symbol*));
    list.resize(static_cast<size_t>(kov_read_symbol_table(f, list.data())));
    return list;
  }
  // This body runs before the members are destroyed, so the scratch directory still exists while
  // the files are closed.
  ~Plugin() override {
    for (kov_file* f : opened) kov_close_file(f);
  }

  kovtest::scratch_dir dir;
  std::vector<kov_file*> opened;
};

const kov_target_vector* plugin_vector() { return kov_lookup_target_name("plugin"); }

TEST_F(Plugin, WithoutSettingsNoFileIsEverClaimed) {
  // Loading is a state of the whole process, so the test compares with the value before instead of
  // expecting false.
  bool loaded_before = kov_plugin_any_loaded();
  std::string path = write("lto.o", "KOVLTO1\n");
  EXPECT_EQ(detect(path), nullptr);
  // Detection over the whole list ends in this general error, while the single probe below gives
  // the more exact wrong format.
  EXPECT_EQ(kov_last_error(), KOV_ERR_NOT_RECOGNIZED);
  EXPECT_EQ(kov_plugin_any_loaded(), loaded_before);
  // The probe alone answers wrong format and leaves the claim state unknown.
  kov_file* f = kov_open_for_reading(path.c_str(), "plugin");
  opened.push_back(f);
  EXPECT_EQ(f->target->probe_object(f), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  // The states seen in these tests are 0 for unknown, 1 for claimed and 2 for not claimed.
  EXPECT_EQ(f->plugin_format, 0u);
  EXPECT_TRUE(kov_is_plugin_target(plugin_vector()));
  EXPECT_FALSE(kov_is_plugin_target(kov_lookup_target_name("ihex")));
  // With no recognizer set there is nobody to ask, and the answer is false.
  EXPECT_FALSE(kov_plugin_ask_linker_recognizer(f));
}

TEST_F(Plugin, ChosenPluginClaimsAFileAndReportsItsSymbols) {
  kov_plugin_choose_plugin(KOV_TEST_PLUGIN);
  // The test plug-in reports what it does on standard output; the captured text shows that it was
  // loaded and asked.
  testing::internal::CaptureStdout();
  // The contents select what the test plug-in reports: KOVLTO2 gives symbols with types, KOVLTO1
  // the same number without them.
  kov_file* f = detect(write("typed.o", "KOVLTO2\n"));
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->target, plugin_vector());
  EXPECT_EQ(f->plugin_format, 1u);
  EXPECT_NE(f->flags & KOV_FILE_HAS_SYMS, 0u);
  EXPECT_NE(printed.find("kov plugin: test plug-in loaded\n"), std::string::npos);
  EXPECT_NE(printed.find("kov plugin: claim "), std::string::npos);
  EXPECT_TRUE(kov_plugin_any_loaded());
  // Seven symbols and the null pointer at the end make eight pointers of 8 bytes, 64 in all.
  EXPECT_EQ(kov_symbol_table_bound(f), 8 * 8);
  // The plug-in's names are read after the claim: its library stayed loaded.
  std::vector<kov_symbol*> symbols = symbols_of(f);
  ASSERT_EQ(symbols.size(), 7u);
  struct expected {
    const char* name;
    kov_symbol_flags flags;
    const char* section;  // "plug" for the fake sections
    kov_section_flags section_flags;
  };
  const expected want[] = {
      {"lto_function", KOV_SYM_GLOBAL, "plug", KOV_SEC_CODE},
      {"lto_weak", KOV_SYM_GLOBAL | KOV_SYM_WEAK, "plug", KOV_SEC_CODE},
      {"lto_undefined", KOV_SYM_GLOBAL, "*UND*", 0},
      {"lto_weak_undefined", KOV_SYM_GLOBAL | KOV_SYM_WEAK, "*UND*", 0},
      {"lto_common", KOV_SYM_GLOBAL, "plug", KOV_SEC_IS_COMMON},
      {"lto_data", KOV_SYM_GLOBAL, "plug", KOV_SEC_DATA},
      {"lto_bss", KOV_SYM_GLOBAL, "plug", KOV_SEC_ALLOC},
  };
  for (size_t i = 0; i < symbols.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_STREQ(symbols[i]->name, want[i].name);
    EXPECT_EQ(symbols[i]->flags, want[i].flags);
    EXPECT_EQ(symbols[i]->value, 0u);
    EXPECT_STREQ(symbols[i]->section->name, want[i].section);
    // Checks that the wanted flags are present and lets others pass. For the undefined symbols the
    // mask is 0, so there the section name decides.
    EXPECT_EQ(symbols[i]->section->flags & want[i].section_flags, want[i].section_flags);
    // Each symbol leads back to the plug-in's own record, which must still be readable after the
    // claim.
    auto* record = static_cast<const kov_plugin_symbol*>(symbols[i]->user_data.p);
    EXPECT_STREQ(record->name, want[i].name);
  }
  EXPECT_EQ(symbols[6]->section->flags, KOV_SEC_ALLOC);  // zero-initialised: no contents
}

TEST_F(Plugin, SymbolTypesBelongToTheFileThatReportedThem) {
  kov_plugin_choose_plugin(KOV_TEST_PLUGIN);
  testing::internal::CaptureStdout();
  // The order matters: the typed file is claimed first, so when its symbols are read below, the
  // plug-in's latest claim is the one without types.
  kov_file* typed = detect(write("typed.o", "KOVLTO2\n"));
  kov_file* untyped = detect(write("untyped.o", "KOVLTO1\n"));
  testing::internal::GetCapturedStdout();
  ASSERT_NE(typed, nullptr);
  ASSERT_NE(untyped, nullptr);
  // Without types every definition lands in the fake text section.
  std::vector<kov_symbol*> plain = symbols_of(untyped);
  ASSERT_EQ(plain.size(), 7u);
  // Index 5 is lto_data, which counts as code here because no type says otherwise.
  EXPECT_NE(plain[5]->section->flags & KOV_SEC_CODE, 0u);
  // The typed file keeps its types although the plug-in's last claim gave none.
  std::vector<kov_symbol*> symbols = symbols_of(typed);
  ASSERT_EQ(symbols.size(), 7u);
  EXPECT_NE(symbols[5]->section->flags & KOV_SEC_DATA, 0u);
  EXPECT_EQ(symbols[6]->section->flags, KOV_SEC_ALLOC);
}

TEST_F(Plugin, ClaimStateIsKeptPerFile) {
  kov_plugin_choose_plugin(KOV_TEST_PLUGIN);
  std::string path = write("plain.txt", "not for the plug-in\n");
  kov_file* f = kov_open_for_reading(path.c_str(), "plugin");
  opened.push_back(f);
  testing::internal::CaptureStdout();
  EXPECT_EQ(f->target->probe_object(f), nullptr);
  // The file was offered and turned down, which is remembered as 2, unlike the 0 of a file not yet
  // judged.
  EXPECT_EQ(f->plugin_format, 2u);
  // A file known not to be claimed is not offered again.
  EXPECT_EQ(f->target->probe_object(f), nullptr);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("claim "), std::string::npos);
  // The first and the last match are at the same place, so the plug-in was asked exactly once for
  // two probes.
  EXPECT_EQ(printed.find("claim "), printed.rfind("claim "));
  // One marked claimed is recognised without loading anything.
  kov_plugin_choose_plugin(nullptr);
  // A second handle on the same path starts with its own state; the refusal stored in f does not
  // reach it.
  kov_file* g = kov_open_for_reading(path.c_str(), "plugin");
  opened.push_back(g);
  // Set by hand, so that the probe has to trust the stored state: no plug-in is chosen any more
  // that could make the claim.
  g->plugin_format = 1;
  EXPECT_NE(g->target->probe_object(g), nullptr);
}

TEST_F(Plugin, PluginThatRefusesToLoadLeavesTheStateUnknown) {
  kov_plugin_choose_plugin(KOV_TEST_PLUGIN_REFUSING);
  kov_file* f = kov_open_for_reading(write("lto.o", "KOVLTO1\n").c_str(), "plugin");
  opened.push_back(f);
  EXPECT_EQ(f->target->probe_object(f), nullptr);
  // The state stays 0 and not 2, since a plug-in that refused to load has not judged the file.
  EXPECT_EQ(f->plugin_format, 0u);
}

TEST_F(Plugin, PluginThatCannotBeLoadedIsReported) {
  formattest::captured_messages messages;
  // Nothing creates this file, so loading it must fail.
  std::string missing = dir.file("missing.so");
  kov_plugin_choose_plugin(missing.c_str());
  kov_file* g = kov_open_for_reading(write("lto2.o", "KOVLTO1\n").c_str(), "plugin");
  opened.push_back(g);
  EXPECT_EQ(g->target->probe_object(g), nullptr);
  EXPECT_TRUE(messages.saw("Failed to load plugin '%s', reason: %s\n", "Unable to load DLL."));
}

TEST_F(Plugin, PluginDirectoriesAreSearchedSafely) {
  std::string safe = dir.file("safe"), open_to_group = dir.file("group-writable");
  // The two directories differ only in the group's write permission, 755 against 775, so the
  // search can tell them apart by nothing else.
  ASSERT_TRUE(kovtest::run("mkdir -m 755 '" + safe + "' '" + open_to_group + "' && chmod 775 '" + open_to_group + "'"));
  // A working plug-in is put into the group-writable directory; if that directory were searched,
  // the first detection would succeed.
  ASSERT_TRUE(kovtest::run("cp '" KOV_TEST_PLUGIN "' '" + open_to_group + "/test.so'"));
  kovtest::write_file(safe + "/readme.txt", std::string("not a plug-in"));
  // The list ends with a null pointer.
  const char* unsafe_only[] = {open_to_group.c_str(), nullptr};
  kov_plugin_set_program_name("kov-test");
  kov_plugin_set_search_directories(unsafe_only);
  // The group-writable directory is not searched; the safe one holds no plug-in yet.
  EXPECT_EQ(detect(write("lto.o", "KOVLTO1\n")), nullptr);
  ASSERT_TRUE(kovtest::run("cp '" KOV_TEST_PLUGIN "' '" + safe + "/test.so' && cp '" KOV_TEST_PLUGIN "' '" + safe +
                           "/test.so.disabled'"));
  // The group-writable directory comes first, so the search has to pass over it and go on to the
  // next one.
  const char* both[] = {open_to_group.c_str(), safe.c_str(), nullptr};
  kov_plugin_set_search_directories(both);
  testing::internal::CaptureStdout();
  kov_file* f = detect(write("lto2.o", "KOVLTO1\n"));
  testing::internal::GetCapturedStdout();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->target, plugin_vector());
  EXPECT_EQ(symbols_of(f).size(), 7u);
}

TEST_F(Plugin, ArchiveMembersAreOfferedWhereTheyLie) {
  if (!kovtest::tool_exists("llvm-ar")) GTEST_SKIP() << "llvm-ar is not installed";
  // This member lies before the one that matters, so that the offset of member.o cannot be taken
  // for the start of the archive.
  write("first.txt", "padding member\n");
  write("member.o", "KOVLTO1\n");
  std::string archive = dir.file("lib.a");
  // The S leaves out the archive's symbol table. Changing the directory first lets the members be
  // added by their bare names.
  ASSERT_TRUE(kovtest::run("cd '" + dir.path() + "' && llvm-ar rcS '" + archive + "' first.txt member.o"));
  kov_plugin_choose_plugin(KOV_TEST_PLUGIN);
  kov_file* a = kov_open_for_reading(archive.c_str(), "plugin");
  opened.push_back(a);
  ASSERT_TRUE(kov_recognize_format(a, KOV_FORMAT_ARCHIVE));
  // Null asks for the first member; passing a member asks for the one after it.
  kov_file* first = kov_archive_next_member(a, nullptr);
  ASSERT_NE(first, nullptr);
  kov_file* m = kov_archive_next_member(a, first);
  ASSERT_NE(m, nullptr);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(kov_recognize_format(m, KOV_FORMAT_OBJECT));
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("at " + std::to_string(m->origin)), std::string::npos) << printed;
  EXPECT_EQ(m->plugin_format, 1u);
  kov_plugin_input_file input;
  ASSERT_TRUE(kov_plugin_offer_file(m, &input));
  // The plug-in gets the path of the archive with an offset and a size, as a member has no file of
  // its own. The size 8 is that of "KOVLTO1" with its newline.
  EXPECT_STREQ(input.name, archive.c_str());
  EXPECT_EQ(input.offset, m->origin);
  EXPECT_EQ(input.filesize, 8u);
  // The offer opens a descriptor that the caller owns and has to close.
  close(input.fd);
}

TEST_F(Plugin, LinkerRecognizerDecidesAlone) {
  // Static, because the recognizer is a plain function pointer and its lambda can capture nothing.
  static int calls = 0;
  kov_plugin_set_linker_recognizer([](kov_file*, bool) -> kov_probe_cleanup_fn {
    ++calls;
    return kov_no_cleanup;
  });
  kov_file* f = kov_open_for_reading(write("any.o", "anything").c_str(), "plugin");
  opened.push_back(f);
  // The recognizer's answer is passed on unchanged. No plug-in is chosen and the contents mean
  // nothing, so the recognition can come from nowhere else.
  EXPECT_EQ(f->target->probe_object(f), kov_no_cleanup);
  EXPECT_TRUE(kov_plugin_ask_linker_recognizer(f));
  // One call came from the probe and one from asking directly; the first answer is not stored for
  // the second.
  EXPECT_EQ(calls, 2);
}

}  // namespace
