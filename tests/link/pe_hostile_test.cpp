// Damaged COFF objects linked into PE images through the link driver: linker directives that run to the end of
// their section, relocations whose field lies past its section or whose symbol index lies past the symbol table
// (with and without section collection), resource sections whose trees loop or cannot be joined or that are
// empty, images that claim a file alignment no image can have, copied through the writer, and the inputs the PE
// link fuzzing found (tests/kov/coff-findings). Each is a reported failure or a link that reads only what the
// input holds, never a crash, a read past the input or an allocation its claims alone size: those links run held
// to a memory limit, as does the link of a valid object with a gigabyte of uninitialised data, which lld-link
// links within the same limit.
#include "tests/kov/coff-copy.h"
#include "tests/kov/coff-test-util.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PE_HOSTILE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PE_HOSTILE_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef PE_HOSTILE_ADDRESS_SANITIZER
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace {

using cofftest::bytes;
using kovtest::scratch_dir;

constexpr uint16_t AMD64_ADDR64 = 1, AMD64_ADDR32NB = 3, AMD64_REL32 = 4;
constexpr uint32_t DATA_FLAGS = 0xc0300040, DIRECTIVE_FLAGS = 0x00100a00, RSRC_FLAGS = 0x40300040;

bytes text_of(const char* s) { return bytes(s, s + std::char_traits<char>::length(s)); }

// ---------------------------------------------------------------------------------------------------------------
// A memory limit

#ifdef PE_HOSTILE_ADDRESS_SANITIZER
uint64_t allocation_limit = 0;

// AddressSanitizer reserves far more address space than any limit would leave: there an allocation above the
// limit ends the process instead of failing.
void hold_allocations_to(uint64_t limit) {
  allocation_limit = limit;
  __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, size_t size) {
        if (size <= allocation_limit) return;
        static const char text[] = "an allocation above the memory limit\n";
        (void)!write(2, text, sizeof text - 1);
        _exit(3);
      },
      [](const volatile void*) {});
}
#else
// The limit on top of what the process maps already.
void hold_allocations_to(uint64_t limit) {
  uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  uint64_t mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  rlimit r{mapped + limit, mapped + limit};
  setrlimit(RLIMIT_AS, &r);
}
#endif

// Runs a step in a child process held to a memory limit, as a linker run under one would be. The answer is the
// step's (empty when everything went as the step expects), or what ended the child.
std::string within_memory_limit(uint64_t limit, const std::function<std::string()>& step) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    close(pipe_ends[0]);
    hold_allocations_to(limit);
    std::string answer = step();
    (void)!write(pipe_ends[1], answer.data(), answer.size());
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return answer + "(the child was lost)";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return answer + "(an allocation above the memory limit)";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return answer + "(the child ended with status " +
                                                             std::to_string(status) + ")";
  return answer;
}

constexpr uint64_t MiB = uint64_t{1} << 20;

cofftest::section section_of(const char* name, bytes data, uint32_t flags = 0x60500020,
                             std::vector<cofftest::reloc> relocs = {}) {
  return {name, std::move(data), flags, std::move(relocs), {}, 0, 0, false};
}

// An x86-64 object with the entry point in ".text" (it returns), then the given sections; its symbols are the
// entry point and one static section symbol per section.
bytes object_with(std::vector<cofftest::section> more) {
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0x31, 0xc0, 0xc3, 0x90, 0x90, 0x90, 0x90, 0x90}));
  for (cofftest::section& s : more) b.sections.push_back(std::move(s));
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  for (size_t i = 0; i < b.sections.size(); ++i)
    b.symbols.push_back({b.sections[i].name.substr(0, 8), 0, static_cast<int16_t>(i + 1), 0, C_STAT,
                         {cofftest::section_aux(static_cast<uint32_t>(b.sections[i].data.size()), 0)}});
  return b.build();
}

class PeHostile : public ::testing::Test {
 protected:
  // Links the objects into an x86-64 program; true when the link succeeded and wrote the image.
  bool link_objects(const std::vector<bytes>& objects, bool gc_sections = false) {
    linkdrv::settings s;
    s.vector = "pei-x86-64";
    s.output_name = dir_.file("out.exe");
    s.entry = "mainCRTStartup";
    s.gc_sections = gc_sections;
    link_ = std::make_unique<linkdrv::link>(s);
    for (size_t i = 0; i < objects.size(); ++i) {
      std::string path = dir_.file("in" + std::to_string(i) + ".obj");
      kovtest::write_file(path, objects[i]);
      if (!link_->add(path)) return false;
    }
    return link_->run_final();
  }

  // The value llvm-readobj prints for a field of the image's headers.
  uint64_t header_field(const std::string& field) {
    std::string text = kovtest::run_output("llvm-readobj --file-headers '" + dir_.file("out.exe") + "'");
    size_t at = text.find(field + ":");
    if (at == std::string::npos) return UINT64_MAX;
    return std::stoull(text.substr(at + field.size() + 1), nullptr, 0);
  }

  const kov_section* input_section(const char* name) {
    for (kov_file* f : link_->inputs())
      if (const kov_section* s = kov_find_section_by_name(f, name)) return s;
    return nullptr;
  }

  scratch_dir dir_;
  std::unique_ptr<linkdrv::link> link_;
};

// ".drectve" text that ends at its section's end, without a NUL or a blank: each option is read from the section
// alone. The section after it in the file holds digits, which a scan past the end would take as the number's.
struct directive_case {
  const char* name;
  const char* text;
  uint64_t stack_reserve, stack_commit, heap_reserve, heap_commit;
  bool data_read_only;
};

const directive_case directive_cases[] = {
    {"stack_sizes_at_the_end", "-stack 0x300000,0x20", 0x300000, 0x20, 0x100000, 0x1000, false},
    {"heap_reserve_at_the_end", "-heap 0x4000", 0x100000, 0x1000, 0x4000, 0x1000, false},
    {"octal_heap_commit", "-heap 0x8000,010", 0x100000, 0x1000, 0x8000, 8, false},
    {"attribute_letters_at_the_end", "-attr .data R", 0x100000, 0x1000, 0x100000, 0x1000, true},
    {"writable_attribute", "-attr .data RW", 0x100000, 0x1000, 0x100000, 0x1000, false},
    {"section_name_at_the_end", "-attr .data", 0x100000, 0x1000, 0x100000, 0x1000, true},
    {"keyword_at_the_end", "-stack 0x200000 -attr", 0x200000, 0x1000, 0x100000, 0x1000, false},
    {"common_alignment_at_the_end", "-aligncomm:", 0x100000, 0x1000, 0x100000, 0x1000, false},
};

class PeDirectives : public PeHostile, public ::testing::WithParamInterface<directive_case> {};

TEST_P(PeDirectives, AreReadWithinTheirSection) {
  if (!kovtest::tool_exists("llvm-readobj")) GTEST_SKIP() << "llvm-readobj missing";
  const directive_case& c = GetParam();
  bytes text = text_of(c.text);
  // The builder aligns each section's data to 4 bytes: pad the text with blanks in front, so that nothing but
  // the digits of ".data" follows its last byte.
  text.insert(text.begin(), (4 - text.size() % 4) % 4, ' ');
  ASSERT_TRUE(link_objects({object_with({section_of(".drectve", text, DIRECTIVE_FLAGS), section_of(".data", text_of("9999"), DATA_FLAGS)})}))
      << link_->all_diagnostics();
  EXPECT_EQ(header_field("SizeOfStackReserve"), c.stack_reserve);
  EXPECT_EQ(header_field("SizeOfStackCommit"), c.stack_commit);
  EXPECT_EQ(header_field("SizeOfHeapReserve"), c.heap_reserve);
  EXPECT_EQ(header_field("SizeOfHeapCommit"), c.heap_commit);
  const kov_section* data = input_section(".data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ((data->flags & KOV_SEC_READONLY) != 0, c.data_read_only);
  EXPECT_EQ(data->flags & KOV_SEC_CODE, 0u);
}

INSTANTIATE_TEST_SUITE_P(Hostile, PeDirectives, ::testing::ValuesIn(directive_cases),
                         [](const ::testing::TestParamInfo<directive_case>& i) { return std::string(i.param.name); });

// Relocations of ".data" that name no field of it or no symbol of the object: the link reports them and fails.
struct relocation_case {
  const char* name;
  cofftest::reloc reloc;
  bool gc_sections;
  const char* message;
};

const relocation_case relocation_cases[] = {
    {"field_past_the_end", {4, 1, AMD64_ADDR64}, false, "bad reloc address"},
    {"field_at_the_end", {8, 1, AMD64_ADDR32NB}, false, "bad reloc address"},
    {"field_far_past_the_end", {0xfffffffe, 1, AMD64_REL32}, false, "bad reloc address"},
    {"symbol_past_the_table", {0, 1000, AMD64_ADDR64}, false, "illegal symbol index"},
    {"symbol_at_the_count", {0, 5, AMD64_ADDR64}, false, "illegal symbol index"},
    {"symbol_index_negative", {0, 0x80000000, AMD64_ADDR64}, false, "illegal symbol index"},
    {"symbol_past_the_table_collected", {0, 1000, AMD64_ADDR64}, true, "illegal symbol index"},
    {"symbol_index_negative_collected", {0, 0xfffffff0, AMD64_ADDR64}, true, "illegal symbol index"},
};

class PeRelocations : public PeHostile, public ::testing::WithParamInterface<relocation_case> {};

TEST_P(PeRelocations, AreReportedFailures) {
  const relocation_case& c = GetParam();
    // ".text" reaches ".data", so that section collection keeps it and follows its relocations.
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0x48, 0x8b, 0x05, 0, 0, 0, 0, 0xc3}, 0x60500020, {{3, 3, AMD64_REL32}}));
  b.sections.push_back(section_of(".data", bytes(8, 0), DATA_FLAGS, {c.reloc}));
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({".text", 0, 1, 0, C_STAT, {cofftest::section_aux(8, 0)}});
  b.symbols.push_back({".data", 0, 2, 0, C_STAT, {cofftest::section_aux(8, 0)}});
  EXPECT_FALSE(link_objects({b.build()}, c.gc_sections));
  EXPECT_TRUE(link_->reported("error", c.message)) << link_->all_diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Hostile, PeRelocations, ::testing::ValuesIn(relocation_cases),
                         [](const ::testing::TestParamInfo<relocation_case>& i) { return std::string(i.param.name); });

// A resource section of three levels (type, name, language) over one leaf, its data address relocated against the
// section; `loop` points the name level back at the type level instead of at the language level.
bytes resource_object(uint32_t type, uint32_t name, bool loop = false) {
  bytes r(0x60, 0);
  auto table = [&](size_t at, uint32_t id, uint32_t next) {
    cofftest::put16(r, at + 14, 1);  // one entry, by id
    cofftest::put32(r, at + 16, id);
    cofftest::put32(r, at + 20, next);
  };
  table(0x00, type, 0x80000018);
  table(0x18, name, loop ? 0x80000000 | 0x18 : 0x80000030);
  table(0x30, 0x409, 0x48);
  cofftest::put32(r, 0x48, 0x58);  // the data, at its offset in the section until relocated
  cofftest::put32(r, 0x4c, 4);
  std::memcpy(&r[0x58], "data", 4);
  cofftest::builder b;
  b.sections.push_back(section_of(".rsrc", r, RSRC_FLAGS, {{0x48, 0, AMD64_ADDR32NB}}));
  b.symbols.push_back({".rsrc", 0, 1, 0, C_STAT, {cofftest::section_aux(static_cast<uint32_t>(r.size()), 0)}});
  return b.build();
}

TEST_F(PeHostile, ResourceTreeThatLoopsIsCorrupt) {
  EXPECT_FALSE(link_objects({object_with({}), resource_object(10, 1), resource_object(10, 2, true)}));
  EXPECT_TRUE(link_->reported("error", ".rsrc merge failure: corrupt .rsrc section")) << link_->all_diagnostics();
}

// Two inputs that give one type, name and language two resources cannot be merged; the link says so and fails
// rather than writing an image whose resource directory names only the first input's tree.
TEST_F(PeHostile, DuplicateResourcesAreAFailedMerge) {
  EXPECT_FALSE(link_objects({object_with({}), resource_object(10, 1), resource_object(10, 1)}));
  EXPECT_TRUE(link_->reported("error", ".rsrc merge failure: duplicate leaf: type: a (RCDATA) name: 1 lang: 409"))
      << link_->all_diagnostics();
}

// The same trees without a clash merge: one type with two names.
TEST_F(PeHostile, DistinctResourcesMerge) {
  if (!kovtest::tool_exists("llvm-readobj")) GTEST_SKIP() << "llvm-readobj missing";
  ASSERT_TRUE(link_objects({object_with({}), resource_object(10, 1), resource_object(10, 2)}))
      << link_->all_diagnostics();
  std::string tree = kovtest::run_output("llvm-readobj --coff-resources '" + dir_.file("out.exe") + "'");
  EXPECT_NE(tree.find("Total Number of Resources: 2"), std::string::npos) << tree;
}

// A relocation against a symbol whose section the input asks to be removed from the image: the link names the
// reference and goes on to the next relocation.
TEST_F(PeHostile, ReferenceIntoARemovedSectionIsReported) {
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0xc3, 0x90, 0x90, 0x90}));
  b.sections.push_back(section_of(".data", bytes(16, 0), DATA_FLAGS, {{0, 1, AMD64_ADDR64}, {8, 0, AMD64_ADDR64}}));
  b.sections.push_back(section_of(".gone", {0xc3, 0x90, 0x90, 0x90}, 0x60500820));
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({"gone", 0, 3, 0x20, C_EXT, {}});
  EXPECT_FALSE(link_objects({b.build()}));
  EXPECT_TRUE(link_->reported("message", "`gone' referenced in section `.data'")) << link_->all_diagnostics();
  EXPECT_TRUE(link_->reported("message", "defined in discarded section `.gone'")) << link_->all_diagnostics();
}

// The TLS directory symbol in a section the input asks to be removed has no place in the image: the directory
// cannot be filled, and the link fails instead of pointing the directory below the image base.
TEST_F(PeHostile, TlsDirectoryInARemovedSectionIsMissing) {
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0xc3, 0x90, 0x90, 0x90}));
  b.sections.push_back(section_of(".rdata$T", bytes(40, 0), 0x40300840));
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({"_tls_used", 0, 2, 0, C_EXT, {}});
  EXPECT_FALSE(link_objects({b.build()}));
  EXPECT_TRUE(link_->reported("error", "unable to fill in DataDictionary[9] because __tls_used is missing"))
      << link_->all_diagnostics();
}

// A PE weak external takes its default when nothing else defines it: the field holds the default's address, as in
// lld-link's image of the same object at the same layout.
TEST_F(PeHostile, WeakExternalTakesItsDefaultAsLldLinkDoes) {
  if (!kovtest::tool_exists("lld-link") || !kovtest::tool_exists("llvm-readobj")) GTEST_SKIP() << "lld-link missing";
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0xc3, 0x90, 0x90, 0x90, 0xc3, 0x90, 0x90, 0x90}));
  b.sections.push_back(section_of(".data", bytes(8, 0), DATA_FLAGS, {{0, 2, AMD64_ADDR64}}));
  std::array<uint8_t, 18> weak_aux{};
  weak_aux[0] = 1;  // the default: symbol 1
  weak_aux[4] = 3;  // an alias: the default stands wherever nothing defines the name
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({"fallback", 4, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({"weak_one", 0, 0, 0x20, C_NT_WEAK, {weak_aux}});
  ASSERT_TRUE(link_objects({b.build()})) << link_->all_diagnostics();
  EXPECT_EQ(link_->checked->wrong, 0u);
  ASSERT_TRUE(kovtest::run("lld-link /out:'" + dir_.file("lld.exe") + "' /entry:mainCRTStartup /subsystem:console"
                           " /base:0x140000000 /align:0x1000 /filealign:0x200 /opt:noref,noicf '" + dir_.file("in0.obj") +
                           "'"));
  auto data_of = [&](const std::string& image) {
    std::string text = kovtest::run_output("llvm-readobj --hex-dump=.data '" + image + "'");
    return text.substr(std::min(text.find("0x"), text.size()));
  };
  EXPECT_EQ(data_of(dir_.file("out.exe")), data_of(dir_.file("lld.exe")));
  EXPECT_NE(data_of(dir_.file("out.exe")).find("04100040 01000000"), std::string::npos) << data_of(dir_.file("out.exe"));
}

// An input whose ".rsrc" section is empty holds no tree: it adds nothing to the merge of the others' trees,
// wherever it comes among the inputs, and beside a single tree it leaves that tree as it stands.
struct empty_resources_case {
  const char* name;
  const char* inputs;  // in link order: 'a' and 'b' two trees of one type, 'e' an empty ".rsrc"
  unsigned resources;
};

const empty_resources_case empty_resources_cases[] = {
    {"empty_first", "eab", 2},
    {"empty_between", "aeb", 2},
    {"empty_last", "abe", 2},
    {"beside_one_tree", "ea", 1},
};

class PeEmptyResources : public PeHostile, public ::testing::WithParamInterface<empty_resources_case> {};

TEST_P(PeEmptyResources, AddNothingToTheMerge) {
  if (!kovtest::tool_exists("llvm-readobj")) GTEST_SKIP() << "llvm-readobj missing";
  const empty_resources_case& c = GetParam();
  cofftest::builder empty;
  empty.sections.push_back(section_of(".rsrc", {}, RSRC_FLAGS));
  empty.symbols.push_back({".rsrc", 0, 1, 0, C_STAT, {cofftest::section_aux(0, 0)}});
  std::vector<bytes> objects = {object_with({})};
  for (const char* p = c.inputs; *p != '\0'; ++p)
    objects.push_back(*p == 'a' ? resource_object(10, 1) : *p == 'b' ? resource_object(10, 2) : empty.build());
  ASSERT_TRUE(link_objects(objects)) << link_->all_diagnostics();
  EXPECT_FALSE(link_->reported("error", ".rsrc merge failure")) << link_->all_diagnostics();
  EXPECT_FALSE(link_->reported("error", "assertion")) << link_->all_diagnostics();
  std::string tree = kovtest::run_output("llvm-readobj --coff-resources '" + dir_.file("out.exe") + "'");
  EXPECT_NE(tree.find("Total Number of Resources: " + std::to_string(c.resources)), std::string::npos) << tree;
}

INSTANTIATE_TEST_SUITE_P(Hostile, PeEmptyResources, ::testing::ValuesIn(empty_resources_cases),
                         [](const ::testing::TestParamInfo<empty_resources_case>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------------------------------------------
// Links held to a memory limit

// A valid object with a gigabyte of uninitialised data links within 800 MB, as lld-link links it within the same
// limit: nothing the link allocates is sized by data that has no bytes in any file, and the image, like
// lld-link's, holds only the initialised bytes.
struct large_bss_case {
  const char* name;
  const char* triple;
  const char* vector;
  const char* entry;
  uint64_t image_base;
};

const large_bss_case large_bss_cases[] = {
    {"x86_64", "x86_64-pc-windows-msvc", "pei-x86-64", "mainCRTStartup", 0x140000000},
    {"i386", "i686-pc-windows-msvc", "pei-i386", "_mainCRTStartup", 0x400000},
};

class PeLargeBss : public ::testing::TestWithParam<large_bss_case> {};

// What llvm-readobj lists of an image's sections, with where their data lies in the file: the uninitialised data
// follows ".data" in memory and has no bytes in the file.
std::string sections_of(const std::string& image) {
  std::istringstream lines(kovtest::run_output("llvm-readobj --sections '" + image + "'"));
  std::string out;
  for (std::string line; std::getline(lines, line);)
    if (line.find("Name:") != std::string::npos || line.find("Virtual") != std::string::npos ||
        line.find("RawData") != std::string::npos || line.find("IMAGE_SCN_") != std::string::npos)
      out += line + "\n";
  return out;
}

TEST_P(PeLargeBss, LinksWithinTheMemoryLimitAsLldLinkDoes) {
  if (!kovtest::tool_exists("clang") || !kovtest::tool_exists("lld-link") || !kovtest::tool_exists("llvm-readobj"))
    GTEST_SKIP() << "clang, lld-link or llvm-readobj missing";
  const large_bss_case& c = GetParam();
  scratch_dir dir;
  kovtest::write_file(dir.file("big.c"),
                      "char big[1 << 30];\nint mainCRTStartup(void) { big[5] = 1; return big[7]; }\n");
  ASSERT_TRUE(kovtest::run(std::string("clang --target=") + c.triple + " -c '" + dir.file("big.c") + "' -o '" +
                           dir.file("big.obj") + "'"));
  const std::string ours = dir.file("ours.exe"), theirs = dir.file("lld.exe");
  std::string answer = within_memory_limit(800 * MiB, [&]() -> std::string {
    linkdrv::settings s;
    s.vector = c.vector;
    s.output_name = ours;
    s.entry = c.entry;
    s.pe.image_base = c.image_base;
    linkdrv::link l(s);
    if (!l.add(dir.file("big.obj")) || !l.run_final()) return "the link failed:\n" + l.all_diagnostics();
    return "";
  });
  ASSERT_EQ(answer, "");
  char base[24];
  std::snprintf(base, sizeof base, "%#llx", static_cast<unsigned long long>(c.image_base));
  ASSERT_TRUE(kovtest::run("ulimit -v " + std::to_string(800 * 1024) + "; lld-link /out:'" + theirs +
                           "' /entry:mainCRTStartup /subsystem:console /base:" + base + " '" + dir.file("big.obj") +
                           "'"));
  EXPECT_NE(sections_of(ours).find("VirtualSize: 0x40000000"), std::string::npos) << sections_of(ours);
  EXPECT_EQ(sections_of(ours), sections_of(theirs));
  EXPECT_LT(std::filesystem::file_size(ours), 64 * 1024u) << "the gigabyte of uninitialised data is in the file";
}

INSTANTIATE_TEST_SUITE_P(Hostile, PeLargeBss, ::testing::ValuesIn(large_bss_cases),
                         [](const ::testing::TestParamInfo<large_bss_case>& i) { return std::string(i.param.name); });

// Initialised data grouped after a gigabyte of uninitialised data in the same output section (`.bss$z` after
// `.bss`): the image keeps the section's bytes up to its last initialised input, so the initialised part is placed
// before the uninitialised one and the file stays small, as lld-link's image of the same object does.
TEST(PeLargeBssGroup, InitialisedGroupAfterUninitialisedDataStaysOutOfTheGigabyte) {
  if (!kovtest::tool_exists("llvm-mc") || !kovtest::tool_exists("llvm-readobj")) GTEST_SKIP() << "llvm-mc missing";
  scratch_dir dir;
  kovtest::write_file(dir.file("big.s"),
                      ".text\n.globl mainCRTStartup\nmainCRTStartup: ret\n"
                      ".section .bss,\"bw\"\n.zero 0x40000000\n"
                      ".section .bss$z,\"dw\"\n.globl marker\nmarker: .long 1\n");
  ASSERT_TRUE(kovtest::run("llvm-mc -filetype=obj -triple x86_64-pc-windows-msvc '" + dir.file("big.s") + "' -o '" +
                           dir.file("big.obj") + "'"));
  const std::string ours = dir.file("ours.exe");
  std::string answer = within_memory_limit(800 * MiB, [&]() -> std::string {
    linkdrv::settings s;
    s.vector = "pei-x86-64";
    s.output_name = ours;
    s.entry = "mainCRTStartup";
    linkdrv::link l(s);
    if (!l.add(dir.file("big.obj")) || !l.run_final()) return "the link failed:\n" + l.all_diagnostics();
    return "";
  });
  ASSERT_EQ(answer, "");
  EXPECT_NE(sections_of(ours).find("VirtualSize: 0x40000004"), std::string::npos) << sections_of(ours);
  EXPECT_LT(std::filesystem::file_size(ours), 64 * 1024u) << "the gigabyte of uninitialised data is in the file";
}

// ---------------------------------------------------------------------------------------------------------------
// Images copied through the writer

// A copy pages each section's raw data by the file alignment the image claims. An image has at most 64 KiB: a
// damaged image that claims more is refused before anything is written, where the copy once padded each section
// to the claim (gigabytes of zeros from a file of a few kilobytes). A copy of an image that claims what an image
// can have is written, read back by llvm-readobj and checksummed as pefile checksums it.
struct copy_alignment_case {
  const char* name;
  uint32_t file_alignment;
  bool copied;
};

const copy_alignment_case copy_alignment_cases[] = {
    {"as_linked", 0x200, true},
    {"largest", 0x10000, true},
    {"past_the_largest", 0x10200, false},
    {"claimed_256_mib", 0x10000200, false},
};

class PeCopyFileAlignment : public ::testing::TestWithParam<copy_alignment_case> {};

TEST_P(PeCopyFileAlignment, IsBoundedBeforeTheCopyIsWritten) {
  if (!kovtest::tool_exists("clang") || !kovtest::tool_exists("lld-link") || !kovtest::tool_exists("llvm-readobj"))
    GTEST_SKIP() << "clang, lld-link or llvm-readobj missing";
  const copy_alignment_case& c = GetParam();
  scratch_dir dir;
  kovtest::write_file(dir.file("small.c"), "int data[4] = {1, 2, 3, 4};\nint mainCRTStartup(void) { return data[1]; }\n");
  ASSERT_TRUE(kovtest::run("clang --target=x86_64-pc-windows-msvc -c '" + dir.file("small.c") + "' -o '" +
                           dir.file("small.obj") + "'"));
  ASSERT_TRUE(kovtest::run("lld-link /out:'" + dir.file("small.exe") + "' /entry:mainCRTStartup /subsystem:console '" +
                           dir.file("small.obj") + "'"));
  bytes image = kovtest::read_file(dir.file("small.exe"));
  ASSERT_GT(image.size(), 0x200u);
  constexpr size_t FILE_ALIGNMENT_AT = 24 + 36;  // behind the signature and the file header
  cofftest::put32(image, cofftest::get32(image, 60) + FILE_ALIGNMENT_AT, c.file_alignment);
  const std::string claimed = dir.file("claimed.exe"), copy = dir.file("copy.exe");
  kovtest::write_file(claimed, image);

  cofftest::messages.clear();
  kov_error_handler_fn previous = kov_replace_error_handler(cofftest::collect);
  cofftest::copy_state state;
  const std::string failure = cofftest::copy_file(state, claimed.c_str(), copy.c_str(), nullptr);
  kov_replace_error_handler(previous);
  ASSERT_EQ(failure.empty(), c.copied) << failure;
  if (!c.copied) {
    char message[64];
    std::snprintf(message, sizeof message, "page size is too large (%#x)", c.file_alignment);
    EXPECT_TRUE(cofftest::reported(message)) << message;
    EXPECT_TRUE(!std::filesystem::exists(copy) || std::filesystem::file_size(copy) < 0x10000);
    return;
  }
  const std::string headers = kovtest::run_output("llvm-readobj --file-headers '" + copy + "'");
  EXPECT_NE(headers.find("FileAlignment: " + std::to_string(c.file_alignment)), std::string::npos) << headers;
  if (kovtest::run("/usr/bin/python3 -c 'import pefile'")) {
    EXPECT_EQ(kovtest::run_output("/usr/bin/python3 -c 'import pefile, sys; p = pefile.PE(sys.argv[1]); "
                                  "print(p.OPTIONAL_HEADER.CheckSum == p.generate_checksum())' '" + copy + "'"),
              "True\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, PeCopyFileAlignment, ::testing::ValuesIn(copy_alignment_cases),
                         [](const ::testing::TestParamInfo<copy_alignment_case>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------------------------------------------
// Inputs the PE link fuzzing found

// Whether every section with contents fits its file: the copier reads each into a buffer of its claimed size, a
// test helper's allocation that is no finding of the library's.
bool sections_fit(const std::string& path) {
  const uint64_t size = kovtest::read_file(path).size();
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  if (f == nullptr) return false;
  bool fit = kov_recognize_format(f, KOV_FORMAT_OBJECT);
  for (kov_section* s = fit ? f->first_section : nullptr; s != nullptr && fit; s = s->next)
    fit = (s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size <= size;
  kov_close_file(f);
  return fit;
}

// One input as the fuzzing laid it out: an option byte (bit 0 i386, bits 1-2 the output: executable, DLL,
// relocatable object, executable without base relocations; 3 section collection; 4 a second input; 5 the link
// takes the copies made through the COFF writer), a second one (bit 0 copies write the resource tree again, bits
// 1-2 the file alignment, 3-4 the entry, 5 the GUI subsystem, 6 a high image base, 7 default libraries looked for
// in the current folder), the first object's size in three bytes, then the objects. Each object is first copied
// through the writer, as the fuzzing did; an object that cannot be copied is linked as it is. The answer is empty
// when the copy or the link reported the message and the link failed.
std::string replay(const bytes& input, const scratch_dir& dir, const std::string& message) {
  const uint8_t options = input[0], more = input[1];
  const size_t first = std::min<size_t>(input[2] | (input[3] << 8) | (input[4] << 16), input.size() - 5);
  const bool i386 = (options & 1) != 0, two = (options & 16) != 0 && input.size() - 5 - first >= 20;
  const unsigned output = (options >> 1) & 3;
  std::vector<bytes> objects = {bytes(input.begin() + 5, input.begin() + 5 + static_cast<ptrdiff_t>(first))};
  if (two) objects.emplace_back(input.begin() + 5 + static_cast<ptrdiff_t>(first), input.end());

  cofftest::messages.clear();
  kov_error_handler_fn previous = kov_replace_error_handler(cofftest::collect);
  std::vector<std::string> inputs;
  for (size_t i = 0; i < objects.size(); ++i) {
    const std::string object = dir.file("in" + std::to_string(i) + ".obj");
    const std::string copy = dir.file("copy" + std::to_string(i) + ".obj");
    kovtest::write_file(object, objects[i]);
    cofftest::copy_state c;
    c.rewrite_resources = (more & 1) != 0;
    bool copied = sections_fit(object) && cofftest::copy_file(c, object.c_str(), copy.c_str(), nullptr).empty();
    inputs.push_back((options & 32) != 0 && copied ? copy : object);
  }
  kov_replace_error_handler(previous);
  std::string reports;
  for (const std::string& m : cofftest::messages) reports += m + "\n";

  linkdrv::settings s;
  s.vector = output == 2 ? (i386 ? "pe-i386" : "pe-x86-64") : (i386 ? "pei-i386" : "pei-x86-64");
  s.kind = output == 1 ? linkdrv::output_kind::shared
                       : output == 2 ? linkdrv::output_kind::relocatable : linkdrv::output_kind::executable;
  s.output_name = dir.file("out.exe");
  s.gc_sections = (options & 8) != 0;
  s.check_relocations = (options & 64) != 0;
  static constexpr uint32_t alignments[] = {0x200, 0x1000, 0x20, 0x200};
  s.pe.file_alignment = alignments[(more >> 1) & 3];
  // The header's entry bits name entries the damaged objects do not define, which the layout refuses before the
  // final link: the replay links without an entry, so that it reaches the final link's buffers and relocations,
  // where the faults were.
  s.entry.clear();
  s.pe.subsystem = (more & 32) != 0 ? 2 : 3;
  s.pe.image_base = i386 ? ((more & 64) != 0 ? 0x10000000 : 0x400000) : ((more & 64) != 0 ? 0x180000000 : 0x140000000);
  s.pe.fixed = output == 3;
  if ((more & 128) != 0) s.pe.library_paths = {dir.path()};
  linkdrv::link l(s);
  bool linked = l.ok();
  for (const std::string& p : inputs) linked = linked && l.add(p);
  linked = linked && l.lay_out() && l.final_link() && l.write_output();
  reports += l.all_diagnostics();
  if (linked) return "the link succeeded:\n" + reports;
  if (reports.find(message) == std::string::npos) return "no \"" + message + "\" among:\n" + reports;
  return "";
}

struct finding_case {
  const char* name;     // the file in tests/kov/coff-findings, without ".bin"
  const char* message;  // what the copy or the link reports
};

const finding_case finding_cases[] = {
    // An i386 DLL image whose section headers claim 0x30000000 line numbers: the buffer of the largest input's
    // line numbers was sized from the claim (4.8 GB).
    {"pelink-coff-link-symbol-buffer-oom", ".rdata: line numbers past the end of the file"},
    // A section of initialised data that claims 3.9 GB in an object of 2396 bytes.
    {"pelink-coff-link-contents-buffer-oom", "(.tls$ZZZ) section size (0xec000001 bytes) is larger than file size"},
    // A relocation against a symbol that is not external but has no section and a value, as a common has.
    {"pelink-assert-i386-reloc-common-symbol", "reloc in section `.text' against common symbol"},
    // A ".lib" section whose records do not fill it, copied through the writer.
    {"pelink-assert-write-lib-section-records", "the lengths of its records do not add up to the 4 bytes written"},
};

class PeFindings : public ::testing::TestWithParam<finding_case> {};

TEST_P(PeFindings, FailWithTheirMessageWithinTheMemoryLimit) {
  const finding_case& c = GetParam();
  const bytes input = kovtest::read_file(std::string(KOV_TEST_SOURCE_DIR) + "/coff-findings/" + c.name + ".bin");
  ASSERT_GE(input.size(), 25u) << c.name;
  scratch_dir dir;
  EXPECT_EQ(within_memory_limit(2048 * MiB, [&] { return replay(input, dir, c.message); }), "");
}

INSTANTIATE_TEST_SUITE_P(Hostile, PeFindings, ::testing::ValuesIn(finding_cases),
                         [](const ::testing::TestParamInfo<finding_case>& i) {
                           std::string name = i.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
