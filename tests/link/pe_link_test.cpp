// PE images through the link driver beside lld-link's links of the same objects: clang's x86-64 and i386 objects
// for Windows (inline functions and read-only data in COMDAT sections, data with pointers, thread-local variables,
// imports from a DLL through an llvm-dlltool import library found by a /DEFAULTLIB directive, and a DLL whose
// __declspec(dllexport) functions and data are exported by /EXPORT directives). lld-link is pinned to the driver's
// layout (/base, /align, /filealign, no section removal or folding); the two images must read alike under
// llvm-readobj and pefile, the relocation checker must find every field of both right, and where a relocated
// field's place and target agree in both images its bytes must be the same, as must every other byte of the input
// sections both images place at one address.
#include "tests/kov/coff-test-util.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker-coff.h"
#include "tests/link/reloc-checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

constexpr const char MAIN_C[] = R"(
#pragma comment(lib, "helper")
int helper_add(int, int);                      /* through the import's thunk */
__declspec(dllimport) int helper_twice(int);   /* through its address slot */
extern __declspec(dllimport) int helper_value;
__inline int twice(int x) { return 2 * x; }
int use_twice(int y);
int counter = 5;
__declspec(selectany) int shared_setting = 3;
const char message[] = "hello";
int table[4] = {1, 2, 3, 4};
int *pointer = &counter;
const int *const table_end = &table[4];
__declspec(thread) int tls_counter = 7;
__declspec(thread) int tls_zero;
int zero_data[16];
int mainCRTStartup(void) {
  tls_zero += tls_counter;
  return helper_add(twice(3), helper_value) + helper_twice(counter) + message[1] + *pointer + table[2] +
         zero_data[3] + tls_zero + use_twice(2) + shared_setting + (int)(table_end - table);
}
)";

constexpr const char SECOND_C[] = R"(
__inline int twice(int x) { return 2 * x; }
__declspec(selectany) int shared_setting = 3;
extern int counter;
int use_twice(int y) { return twice(y) + counter + shared_setting; }
int never_called(int y) { return y + counter; }
int never_read = 9;
)";

// What a C runtime brings for thread-local storage: the index, the data's bounds and the directory.
constexpr const char TLS_C[] = R"(
#ifdef _WIN64
typedef unsigned long long word;
#else
typedef unsigned word;
#endif
typedef struct { word start, end, index, callbacks; unsigned zero_fill, characteristics; } tls_directory;
unsigned _tls_index = 0;
#pragma section(".tls", read, write)
#pragma section(".tls$ZZZ", read, write)
__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;
#pragma section(".CRT$XLA", read)
#pragma section(".CRT$XLZ", read)
__declspec(allocate(".CRT$XLA")) void* __xl_a = 0;
__declspec(allocate(".CRT$XLZ")) void* __xl_z = 0;
#pragma section(".rdata$T", read)
/* The characteristics give the data's alignment, 4 bytes. */
__declspec(allocate(".rdata$T")) const tls_directory _tls_used = {(word)&_tls_start, (word)&_tls_end, (word)&_tls_index,
                                                                   (word)(&__xl_a + 1), 0, 0x300000};
)";

// An i386 program finds its thread's storage through the thread block's slot at 0x2c.
constexpr const char TLS_ARRAY_S[] = "\t.globl\t__tls_array\n\t.set\t__tls_array, 44\n";

constexpr const char HELPER_DEF[] = "LIBRARY helper.dll\nEXPORTS\nhelper_add\nhelper_twice\nhelper_value DATA\n";

constexpr const char DLL_C[] = R"(
__declspec(dllexport) int dll_counter = 3;
static int hidden = 4;
int *dll_pointer = &hidden;
__declspec(dllexport) int dll_add(int a, int b) { return a + b + dll_counter + *dll_pointer; }
__declspec(dllexport) int dll_twice(int a) { return 2 * a; }
int _DllMainCRTStartup(void* h, unsigned r, void* p) { (void)h; (void)r; (void)p; return 1; }
)";

struct pe_case {
  const char* name;
  const char* triple;
  const char* vector;
  const char* dlltool_machine;
  uint64_t exe_base, dll_base;
  const char* symbol_prefix;  // what i386 names carry before the C name
  bool dll;
  bool fixed;
  bool collect = false;  // each function and datum in a section of its own, unused ones collected
};

bool have_tools() {
  for (const char* t : {"clang", "lld-link", "llvm-dlltool", "llvm-mc", "llvm-readobj", "/usr/bin/python3"})
    if (!kovtest::tool_exists(t)) return false;
  return true;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// llvm-readobj's text without the lines that name the file or an import table's RVAs, which differ by design: the
// driver lays the import tables out in a section of their own, lld-link in its read-only data.
std::string readobj(const std::string& options, const std::string& path) {
  std::string out;
  for (const std::string& line : lines_of(kovtest::run_output("llvm-readobj " + options + " '" + path + "'")))
    if (line.rfind("File:", 0) != 0 && line.find("ImportLookupTableRVA") == std::string::npos &&
        line.find("ImportAddressTableRVA") == std::string::npos)
      out += line + "\n";
  return out;
}

struct image_section {
  uint64_t address = 0, size = 0;
  std::string characteristics;
};

// The sections llvm-readobj lists: address, virtual size and characteristics by name.
std::map<std::string, image_section> sections_of(const std::string& path) {
  std::map<std::string, image_section> out;
  std::string name;
  for (const std::string& line : lines_of(kovtest::run_output("llvm-readobj --sections '" + path + "'"))) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    if (key == "Name:") name = value;
    else if (key == "VirtualAddress:") out[name].address = std::stoull(value, nullptr, 16);
    else if (key == "VirtualSize:") out[name].size = std::stoull(value, nullptr, 16);
    else if (key == "Characteristics") out[name].characteristics = line;
  }
  return out;
}

// What pefile reads, without the sections (compared apart) and its note on how much of the file is zero bytes.
std::multiset<std::string> pefile_facts(const std::string& path) {
  std::multiset<std::string> out;
  for (const std::string& line :
       lines_of(kovtest::run_output(std::string("/usr/bin/python3 '") + PE_SUMMARY_SCRIPT + "' '" + path + "'")))
    if (line.rfind("section:", 0) != 0 && line.find("of the file's contents") == std::string::npos) out.insert(line);
  return out;
}

struct address_range {
  uint64_t start, end;
};

// Where a link put import thunks: the driver's are the import members' code sections; lld-link's follow the last
// input section of its code.
std::vector<address_range> thunks_of(const relocheck::placement& placed, const std::string& image) {
  std::vector<address_range> out;
  uint64_t last_input_end = 0;
  for (const auto& [input, sections] : placed.inputs)
    for (const relocheck::placed_section& p : sections) {
      if (p.name != ".text" || p.pieces.size() != 1) continue;
      const relocheck::piece& piece = p.pieces[0];
      if (input.find("helper.lib(") != std::string::npos) out.push_back({piece.address, piece.address + piece.size});
      else last_input_end = std::max(last_input_end, piece.address + piece.size);
    }
  if (out.empty() && last_input_end != 0) {
    auto text = sections_of(image)[".text"];
    uint64_t base = 0;
    for (const std::string& line : lines_of(kovtest::run_output("llvm-readobj --file-headers '" + image + "'")))
      if (line.find("ImageBase:") != std::string::npos) base = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    out.push_back({last_input_end, base + text.address + text.size});
  }
  return out;
}

// The base relocations pefile reads, those inside the thunks or those outside them.
std::multiset<std::string> base_relocations(const std::string& image, const std::vector<address_range>& thunks,
                                            bool in_thunks) {
  uint64_t base = 0;
  std::multiset<std::string> out;
  std::vector<std::string> facts;
  for (const std::string& line :
       lines_of(kovtest::run_output(std::string("/usr/bin/python3 '") + PE_SUMMARY_SCRIPT + "' '" + image + "'"))) {
    if (line.rfind("image base: ", 0) == 0) base = std::stoull(line.substr(12), nullptr, 16);
    if (line.rfind("base relocation: ", 0) == 0) facts.push_back(line);
  }
  for (const std::string& line : facts) {
    uint64_t address = base + std::stoull(line.substr(17), nullptr, 16);
    bool inside = std::any_of(thunks.begin(), thunks.end(),
                              [&](const address_range& r) { return address >= r.start && address < r.end; });
    if (inside == in_thunks) out.insert(line);
  }
  return out;
}

class PeLink : public ::testing::TestWithParam<pe_case> {
 protected:
  void SetUp() override {
    if (!have_tools()) GTEST_SKIP() << "clang, lld-link or the LLVM tools missing";
    if (!kovtest::run("/usr/bin/python3 -c 'import pefile'"))
      GTEST_SKIP() << "pefile missing";
  }

  std::string compile(const std::string& name, const char* source) {
    std::string c = dir_.file(name + ".c"), o = dir_.file(name + ".obj");
    kovtest::write_file(c, source);
    const char* sections = GetParam().collect ? " -ffunction-sections -fdata-sections" : "";
    EXPECT_TRUE(kovtest::run(std::string("clang --target=") + GetParam().triple + " -O0" + sections + " -c '" + c +
                             "' -o '" + o + "'"))
        << name;
    return o;
  }

  std::vector<std::string> program_inputs() {
    const pe_case& p = GetParam();
    kovtest::write_file(dir_.file("helper.def"), HELPER_DEF);
    EXPECT_TRUE(kovtest::run(std::string("llvm-dlltool -m ") + p.dlltool_machine + " -d '" + dir_.file("helper.def") +
                             "' -l '" + dir_.file("helper.lib") + "'"));
    std::vector<std::string> inputs = {compile("main", MAIN_C), compile("second", SECOND_C), compile("tlssup", TLS_C)};
    if (std::string(p.symbol_prefix) == "_") {
      kovtest::write_file(dir_.file("tlsarray.s"), TLS_ARRAY_S);
      EXPECT_TRUE(kovtest::run(std::string("llvm-mc -triple=") + p.triple + " -filetype=obj '" +
                               dir_.file("tlsarray.s") + "' -o '" + dir_.file("tlsarray.obj") + "'"));
      inputs.push_back(dir_.file("tlsarray.obj"));
    }
    return inputs;
  }

  scratch_dir dir_;
};

TEST_P(PeLink, ReadsAsLldLinksImageOfTheSameObjects) {
  const pe_case& p = GetParam();
  std::vector<std::string> inputs = p.dll ? std::vector<std::string>{compile("dll", DLL_C)} : program_inputs();
  const uint64_t base = p.dll ? p.dll_base : p.exe_base;
  const std::string file = p.dll ? "image.dll" : "image.exe";
  const std::string entry = p.dll ? "_DllMainCRTStartup" : "mainCRTStartup";
  ASSERT_TRUE(kovtest::run("mkdir -p '" + dir_.file("ours") + "' '" + dir_.file("lld") + "'"));

  linkdrv::settings s;
  s.vector = p.vector;
  s.kind = p.dll ? linkdrv::output_kind::shared : linkdrv::output_kind::executable;
  s.output_name = dir_.file("ours/" + file);
  s.entry = p.symbol_prefix + entry;
  s.pe.image_base = base;
  s.pe.fixed = p.fixed;
  s.pe.library_paths = {dir_.path()};
  linkdrv::link l(s);
  for (const std::string& input : inputs) ASSERT_TRUE(l.add(input)) << input << "\n" << l.all_diagnostics();
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  ASSERT_NE(l.checked, nullptr);
  EXPECT_EQ(l.checked->wrong, 0u) << l.checked->summary();
  EXPECT_GT(l.checked->right, p.dll ? 2u : 20u) << l.checked->summary();

  const std::string theirs = dir_.file("lld/" + file), map = dir_.file("lld/image.map");
  char base_text[24];
  std::snprintf(base_text, sizeof base_text, "%#llx", static_cast<unsigned long long>(base));
  std::string command = std::string("lld-link /out:'") + theirs + "' /entry:" + entry + " /subsystem:console /base:" +
                        base_text + " /align:0x1000 /filealign:0x200 /opt:noref,noicf /safeseh:no /libpath:'" +
                        dir_.path() + "' /lldmap:'" + map + "'" + (p.fixed ? " /fixed" : "") +
                        (p.dll ? " /dll /implib:'" + dir_.file("lld/image.lib") + "'" : "");
  for (const std::string& input : inputs) command += " '" + input + "'";
  ASSERT_TRUE(kovtest::run(command)) << command;
  const std::vector<uint8_t> map_bytes = kovtest::read_file(map);
  relocheck::placement lld_placement =
      relocheck::placement_from_lld_link_map(std::string(map_bytes.begin(), map_bytes.end()), base);
  relocheck::result lld = relocheck::check(theirs, lld_placement);
  EXPECT_EQ(lld.wrong, 0u) << lld.summary();
  EXPECT_EQ(lld.relocations, l.checked->relocations) << lld.summary() << "\n" << l.checked->summary();

  // What both must list alike. An import's thunk is the linker's own code, which each makes in its own way: the
  // base relocation of an i386 thunk lies where that linker put it, and is counted apart.
  for (const char* options : {"--relocations", "--coff-imports", "--coff-exports", "--coff-tls-directory"})
    EXPECT_EQ(readobj(options, s.output_name), readobj(options, theirs)) << options;
  auto ours_thunks = thunks_of(*l.placed, s.output_name), lld_thunks = thunks_of(lld_placement, theirs);
  std::multiset<std::string> ours_facts = pefile_facts(s.output_name), lld_facts = pefile_facts(theirs);
  EXPECT_EQ(base_relocations(s.output_name, ours_thunks, false), base_relocations(theirs, lld_thunks, false));
  EXPECT_EQ(base_relocations(s.output_name, ours_thunks, true).size(), base_relocations(theirs, lld_thunks, true).size());
  for (auto* facts : {&ours_facts, &lld_facts})
    for (auto it = facts->begin(); it != facts->end();)
      it = it->rfind("base relocation:", 0) == 0 ? facts->erase(it) : std::next(it);
  EXPECT_EQ(ours_facts, lld_facts);
  for (const std::string& f : ours_facts) EXPECT_EQ(f.rfind("warning:", 0), std::string::npos) << f;
  // The sections both have lie at one address; those the import tables and thunks do not make differ have one
  // size and the same characteristics.
  auto ours_sections = sections_of(s.output_name), lld_sections = sections_of(theirs);
  for (const auto& [name, section] : lld_sections) {
    if (name == ".reloc") continue;
    ASSERT_EQ(ours_sections.count(name), 1u) << name;
    EXPECT_EQ(ours_sections[name].address, section.address) << name;
    if (p.dll || (name != ".text" && name != ".rdata")) {
      EXPECT_EQ(ours_sections[name].size, section.size) << name;
    }
    EXPECT_EQ(ours_sections[name].characteristics, section.characteristics) << name;
  }
  EXPECT_EQ(ours_sections.count(".reloc"), p.fixed ? 0u : 1u);
  EXPECT_EQ(lld_sections.count(".reloc"), p.fixed ? 0u : 1u);

  // Where a field's place and target agree, its bytes agree; so does every other byte of an input section the two
  // images place at one address.
  const std::vector<uint8_t> ours_image = kovtest::read_file(s.output_name), lld_image = kovtest::read_file(theirs);
  uint64_t agreeing = 0, compared_bytes = 0;
  std::map<std::string, std::vector<std::pair<uint64_t, unsigned>>> differing_fields;  // by input section
  for (const auto& [site, ours_field] : l.checked->fields) {
    auto it = lld.fields.find(site);
    ASSERT_NE(it, lld.fields.end()) << site;
    const relocheck::checked_field& theirs_field = it->second;
    if (ours_field.place == theirs_field.place && ours_field.target == theirs_field.target) {
      EXPECT_EQ(ours_field.value, theirs_field.value) << site;
      ++agreeing;
    } else {
      differing_fields[site.substr(0, site.rfind('+'))].emplace_back(ours_field.place, ours_field.size);
    }
  }
  EXPECT_GT(agreeing, p.dll ? 2u : 20u);
  for (const auto& [input, placed] : l.placed->inputs) {
    auto theirs_sections = lld_placement.inputs.find(input);
    if (theirs_sections == lld_placement.inputs.end()) continue;
    for (const relocheck::placed_section& ours_section : placed) {
      if (ours_section.pieces.size() != 1 || ours_section.index == 0) continue;
      const relocheck::piece& piece = ours_section.pieces[0];
      const std::string key = input + "(" + std::to_string(ours_section.index) + ")";
      // The lld-link map names sections only: the same name and size at the same address is the same section.
      bool same_place = false;
      for (const relocheck::placed_section& t : theirs_sections->second)
        same_place |= t.name == ours_section.name && t.pieces.size() == 1 && t.pieces[0].address == piece.address &&
                      t.pieces[0].size == piece.size;
      if (!same_place || piece.size == 0) continue;
      auto a = relocheck::coff::image_range(ours_image, piece.address, piece.size);
      auto b = relocheck::coff::image_range(lld_image, piece.address, piece.size);
      ASSERT_TRUE(a && b) << key;
      for (auto [place, size] : differing_fields[key])
        for (unsigned i = 0; i < size; ++i) (*a)[place + i - piece.address] = (*b)[place + i - piece.address] = 0;
      EXPECT_EQ(*a, *b) << key << " " << ours_section.name;
      compared_bytes += piece.size;
    }
  }
  EXPECT_GT(compared_bytes, 64u);
}

const pe_case pe_cases[] = {
    {"x86_64_program", "x86_64-pc-windows-msvc", "pei-x86-64", "i386:x86-64", 0x140000000, 0x180000000, "", false, false},
    {"x86_64_fixed_program", "x86_64-pc-windows-msvc", "pei-x86-64", "i386:x86-64", 0x140000000, 0x180000000, "", false,
     true},
    {"x86_64_dll", "x86_64-pc-windows-msvc", "pei-x86-64", "i386:x86-64", 0x140000000, 0x180000000, "", true, false},
    {"i386_program", "i686-pc-windows-msvc", "pei-i386", "i386", 0x400000, 0x10000000, "_", false, false},
    {"i386_fixed_program", "i686-pc-windows-msvc", "pei-i386", "i386", 0x400000, 0x10000000, "_", false, true},
    {"i386_dll", "i686-pc-windows-msvc", "pei-i386", "i386", 0x400000, 0x10000000, "_", true, false},
};
INSTANTIATE_TEST_SUITE_P(Link, PeLink, ::testing::ValuesIn(pe_cases),
                         [](const ::testing::TestParamInfo<pe_case>& i) { return std::string(i.param.name); });

// Section collection over objects with a section per function and datum, beside lld-link's /opt:ref: the unused
// function and datum go in both, and what the image's directories name stays (the imports, and the TLS directory
// that only the header names). lld-link keeps every section that is not a COMDAT, collection only what is reached,
// so the layouts differ and are not compared.
class PeCollect : public PeLink {};

TEST_P(PeCollect, DropsWhatLldLinkDrops) {
  const pe_case& p = GetParam();
  std::vector<std::string> inputs = program_inputs();
  linkdrv::settings s;
  s.vector = p.vector;
  s.output_name = dir_.file("ours.exe");
  s.entry = p.symbol_prefix + std::string("mainCRTStartup");
  s.pe.image_base = p.exe_base;
  s.pe.library_paths = {dir_.path()};
  s.gc_sections = true;
  linkdrv::link l(s);
  for (const std::string& input : inputs) ASSERT_TRUE(l.add(input)) << input << "\n" << l.all_diagnostics();
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  EXPECT_EQ(l.checked->wrong, 0u) << l.checked->summary();
  const std::string theirs = dir_.file("lld.exe"), map = dir_.file("lld.map");
  std::string command = "lld-link /out:'" + theirs + "' /entry:mainCRTStartup /subsystem:console /opt:ref,noicf"
                        " /safeseh:no /libpath:'" + dir_.path() + "' /lldmap:'" + map + "'";
  for (const std::string& input : inputs) command += " '" + input + "'";
  ASSERT_TRUE(kovtest::run(command)) << command;
  const std::vector<uint8_t> map_bytes = kovtest::read_file(map);
  const std::string lld_map(map_bytes.begin(), map_bytes.end());
  for (const char* unused : {"never_called", "never_read"}) {
    EXPECT_EQ(lld_map.find(unused), std::string::npos) << unused;
    EXPECT_TRUE(l.reported("error", "removing unused section")) << l.all_diagnostics();
  }
  EXPECT_NE(lld_map.find("use_twice"), std::string::npos);
  // The sections that held the unused ones are gone from ours too: second.obj keeps only what use_twice needs.
  size_t removed_from_second = 0;
  for (const linkdrv::diagnostic& d : l.diagnostics)
    if (d.text.find("removing unused section") != std::string::npos && d.text.find("second.obj") != std::string::npos)
      ++removed_from_second;
  EXPECT_GE(removed_from_second, 2u) << l.all_diagnostics();
  EXPECT_EQ(readobj("--coff-imports", s.output_name), readobj("--coff-imports", theirs));
  auto tls_fields = [&](const std::string& image) {
    std::string out;
    for (const std::string& line : lines_of(kovtest::run_output("llvm-readobj --coff-tls-directory '" + image + "'")))
      if (line.find("SizeOfZeroFill") != std::string::npos || line.find("Characteristics") != std::string::npos)
        out += line + "\n";
    return out;
  };
  EXPECT_NE(tls_fields(s.output_name), "");
  EXPECT_EQ(tls_fields(s.output_name), tls_fields(theirs));
  for (const std::string& f : pefile_facts(s.output_name)) EXPECT_EQ(f.rfind("warning:", 0), std::string::npos) << f;
}

// x86-64 keeps the unwind entries of collected functions, emptied, in its exception table, which is then sorted:
// the relocation checker cannot find those entries where their input put them, so i386 alone is compared.
const pe_case collect_cases[] = {
    {"i386_program", "i686-pc-windows-msvc", "pei-i386", "i386", 0x400000, 0x10000000, "_", false, false, true},
};
INSTANTIATE_TEST_SUITE_P(Link, PeCollect, ::testing::ValuesIn(collect_cases),
                         [](const ::testing::TestParamInfo<pe_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Absolute symbols of two inputs

// Each object of a program may define "@feat.00" as an external absolute symbol of value 1: two definitions of one
// absolute symbol with one value are one definition, as lld-link takes them, while two with different values clash
// in both linkers. The objects are assembled with both symbols external; "limit" is the absolute symbol whose value
// the second object chooses.
struct absolute_case {
  const char* name;
  const char* triple;
  const char* vector;
  const char* prefix;  // what the machine's C names carry
  uint64_t base;
  unsigned second_limit;
  bool links;
};

const absolute_case absolute_cases[] = {
    {"i386_same_value", "i686-pc-windows-msvc", "pei-i386", "_", 0x400000, 7, true},
    {"i386_different_value", "i686-pc-windows-msvc", "pei-i386", "_", 0x400000, 8, false},
    {"x86_64_same_value", "x86_64-pc-windows-msvc", "pei-x86-64", "", 0x140000000, 7, true},
};

class PeAbsoluteSymbols : public ::testing::TestWithParam<absolute_case> {};

TEST_P(PeAbsoluteSymbols, AgreeOrClashAsLldLinkSays) {
  for (const char* t : {"llvm-mc", "lld-link"})
    if (!kovtest::tool_exists(t)) GTEST_SKIP() << t << " missing";
  const absolute_case& c = GetParam();
  scratch_dir dir;
  const std::string p = c.prefix;
  auto assemble = [&](const std::string& name, unsigned limit, const std::string& code) {
    std::string source = "\t.globl\t@feat.00\n@feat.00 = 1\n\t.globl\tlimit\nlimit = " + std::to_string(limit) +
                         "\n\t.text\n" + code;
    kovtest::write_file(dir.file(name + ".s"), source);
    EXPECT_TRUE(kovtest::run(std::string("llvm-mc -triple=") + c.triple + " -filetype=obj '" + dir.file(name + ".s") +
                             "' -o '" + dir.file(name + ".obj") + "'"))
        << name;
    return dir.file(name + ".obj");
  };
  const std::vector<std::string> inputs = {
      assemble("main", 7,
               "\t.globl\t" + p + "mainCRTStartup\n" + p + "mainCRTStartup:\n\tmovl\t$limit, %eax\n\tcall\t" + p +
                   "g\n\tret\n"),
      assemble("g", c.second_limit, "\t.globl\t" + p + "g\n" + p + "g:\n\tmovl\t$limit, %eax\n\tret\n")};

  linkdrv::settings s;
  s.vector = c.vector;
  s.output_name = dir.file("ours.exe");
  s.entry = p + "mainCRTStartup";
  s.pe.image_base = c.base;
  linkdrv::link l(s);
  for (const std::string& input : inputs) ASSERT_TRUE(l.add(input)) << l.all_diagnostics();
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  EXPECT_FALSE(l.reported("duplicate", "`@feat.00'")) << l.all_diagnostics();
  EXPECT_EQ(l.reported("duplicate", "multiple definition of `limit'"), !c.links) << l.all_diagnostics();
  EXPECT_EQ(l.checked->wrong, 0u) << l.checked->summary();

  std::string command = "lld-link /out:'" + dir.file("lld.exe") + "' /entry:mainCRTStartup /subsystem:console";
  for (const std::string& input : inputs) command += " '" + input + "'";
  EXPECT_EQ(kovtest::run(command), c.links) << command;
}

INSTANTIATE_TEST_SUITE_P(Link, PeAbsoluteSymbols, ::testing::ValuesIn(absolute_cases),
                         [](const ::testing::TestParamInfo<absolute_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// The image base

// A PE32 image holds its image base in 32 bits: a base above them is an error, where it was written cut to its low
// 32 bits, and every address with it. A base that fits is written whole, as lld-link writes it.
struct image_base_case {
  const char* name;
  const char* triple;
  const char* vector;
  const char* entry;
  uint64_t base;
  bool fits;
};

const image_base_case image_base_cases[] = {
    {"i386_above_32_bits", "i686-pc-windows-msvc", "pei-i386", "_mainCRTStartup", 0x140000000, false},
    {"i386_below_32_bits", "i686-pc-windows-msvc", "pei-i386", "_mainCRTStartup", 0x70000000, true},
    {"x86_64_above_32_bits", "x86_64-pc-windows-msvc", "pei-x86-64", "mainCRTStartup", 0x140000000, true},
};

class PeImageBase : public ::testing::TestWithParam<image_base_case> {};

TEST_P(PeImageBase, FitsItsField) {
  for (const char* t : {"clang", "lld-link", "llvm-readobj"})
    if (!kovtest::tool_exists(t)) GTEST_SKIP() << t << " missing";
  const image_base_case& c = GetParam();
  scratch_dir dir;
  kovtest::write_file(dir.file("m.c"),
                      "int counter = 3;\nint *pointer = &counter;\nint mainCRTStartup(void) { return *pointer; }\n");
  ASSERT_TRUE(kovtest::run(std::string("clang --target=") + c.triple + " -c '" + dir.file("m.c") + "' -o '" +
                           dir.file("m.obj") + "'"));
  linkdrv::settings s;
  s.vector = c.vector;
  s.output_name = dir.file("ours.exe");
  s.entry = c.entry;
  s.pe.image_base = c.base;
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(dir.file("m.obj")));
  char base[24];
  std::snprintf(base, sizeof base, "%#llx", static_cast<unsigned long long>(c.base));
  ASSERT_EQ(l.run_final(), c.fits) << l.all_diagnostics();
  if (!c.fits) {
    EXPECT_TRUE(l.reported("error", std::string("image base ") + base + " does not fit")) << l.all_diagnostics();
    return;
  }
  EXPECT_EQ(l.checked->wrong, 0u) << l.checked->summary();
  ASSERT_TRUE(kovtest::run("lld-link /out:'" + dir.file("lld.exe") + "' /entry:mainCRTStartup /subsystem:console" +
                           " /base:" + base + " '" + dir.file("m.obj") + "'"));
  auto image_base = [](const std::string& image) {
    for (const std::string& line : lines_of(kovtest::run_output("llvm-readobj --file-headers '" + image + "'")))
      if (line.find("ImageBase:") != std::string::npos) return line;
    return std::string();
  };
  EXPECT_NE(image_base(s.output_name), "");
  EXPECT_EQ(image_base(s.output_name), image_base(dir.file("lld.exe")));
}

INSTANTIATE_TEST_SUITE_P(Link, PeImageBase, ::testing::ValuesIn(image_base_cases),
                         [](const ::testing::TestParamInfo<image_base_case>& i) { return std::string(i.param.name); });

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Resources of two inputs

constexpr const char A_RC[] = R"(1 RCDATA { "first input", 1, 2 }
STRINGTABLE { 1, "one" 2, "two" }
3 RCDATA { "third" }
)";

constexpr const char B_RC[] = R"(2 RCDATA { "second input" }
named RCDATA { "a named one" }
STRINGTABLE { 17, "seventeen" }
4 MENU { MENUITEM "&Quit", 100 }
)";

// An object holding a resource tree in one ".rsrc" section, as a resource compiler for this linker's toolchain
// writes it: llvm-cvtres's tree (".rsrc$01") and data (".rsrc$02") joined, each leaf's data address relocated
// against the section itself.
cofftest::bytes single_section_resources(const std::string& cvtres_object) {
  kov_file* f = kov_open_for_reading(cvtres_object.c_str(), "pe-x86-64");
  EXPECT_TRUE(f != nullptr && kov_recognize_format(f, KOV_FORMAT_OBJECT));
  if (f == nullptr) return {};
  kov_section* tree = kov_find_section_by_name(f, ".rsrc$01");
  kov_section* data = kov_find_section_by_name(f, ".rsrc$02");
  EXPECT_TRUE(tree != nullptr && data != nullptr && coff_hooks(f)->read_symbol_table(f));
  cofftest::section rsrc{".rsrc", {}, 0x40300040, {}, {}, 0, 0, false};
  const uint64_t data_at = (tree->size + 7) & ~uint64_t{7};
  rsrc.data.resize(data_at + data->size, 0);
  EXPECT_TRUE(kov_read_section_contents(f, tree, rsrc.data.data(), 0, tree->size));
  EXPECT_TRUE(kov_read_section_contents(f, data, rsrc.data.data() + data_at, 0, data->size));
  coff_internal_reloc* relocs = coff_load_internal_relocs(f, tree, false, nullptr, false, nullptr);
  for (uint32_t i = 0; relocs != nullptr && i < tree->reloc_count; ++i) {
    const coff_raw_entry& label = coff_data(f)->raw_symbols[relocs[i].symbol_index];
    cofftest::put32(rsrc.data, relocs[i].address, data_at + label.symbol.value + cofftest::get32(rsrc.data, relocs[i].address));
    rsrc.relocs.push_back({static_cast<uint32_t>(relocs[i].address), 0, relocs[i].type});
  }
  std::free(relocs);
  kov_close_file(f);
  cofftest::builder b;
  b.sections.push_back(rsrc);
  b.symbols.push_back({".rsrc", 0, 1, 0, C_STAT, {cofftest::section_aux(static_cast<uint32_t>(rsrc.data.size()), 0)}});
  return b.build();
}

// The resource tree llvm-readobj prints, without the places the two writers choose differently.
std::string resources_of(const std::string& image) {
  std::string out;
  for (const std::string& line : lines_of(kovtest::run_output("llvm-readobj --coff-resources '" + image + "'")))
    if (line.find("Offset:") == std::string::npos && line.find("Base Table Address") == std::string::npos &&
        line.find("DataRVA") == std::string::npos && line.rfind("File:", 0) != 0)
      out += line + "\n";
  return out;
}

TEST(PeResources, TwoInputsMergeAsLldLinkMergesThem) {
  if (!have_tools() || !kovtest::tool_exists("llvm-rc") || !kovtest::tool_exists("llvm-cvtres"))
    GTEST_SKIP() << "clang, lld-link or the LLVM tools missing";
  scratch_dir dir;
  std::vector<std::string> resource_objects, res_files;
  for (auto [name, text] : {std::pair{"a", A_RC}, std::pair{"b", B_RC}}) {
    std::string rc = dir.file(std::string(name) + ".rc"), res = dir.file(std::string(name) + ".res");
    std::string cvtres = dir.file(std::string(name) + "-cvtres.obj"), obj = dir.file(std::string(name) + ".obj");
    kovtest::write_file(rc, text);
    ASSERT_TRUE(kovtest::run("llvm-rc -no-preprocess -fo '" + res + "' '" + rc + "'")) << name;
    ASSERT_TRUE(kovtest::run("llvm-cvtres /machine:x64 /out:'" + cvtres + "' '" + res + "'")) << name;
    kovtest::write_file(obj, single_section_resources(cvtres));
    resource_objects.push_back(obj);
    res_files.push_back(res);
  }
  kovtest::write_file(dir.file("m.c"), "int mainCRTStartup(void) { return 0; }\n");
  ASSERT_TRUE(kovtest::run("clang --target=x86_64-pc-windows-msvc -c '" + dir.file("m.c") + "' -o '" + dir.file("m.obj") + "'"));

  linkdrv::settings s;
  s.vector = "pei-x86-64";
  s.output_name = dir.file("ours.exe");
  s.entry = "mainCRTStartup";
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(dir.file("m.obj")));
  for (const std::string& o : resource_objects) ASSERT_TRUE(l.add(o)) << o;
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  EXPECT_EQ(l.checked->wrong, 0u) << l.checked->summary();

  std::string command = "lld-link /out:'" + dir.file("lld.exe") + "' /entry:mainCRTStartup /subsystem:console '" +
                        dir.file("m.obj") + "'";
  for (const std::string& r : res_files) command += " '" + r + "'";
  ASSERT_TRUE(kovtest::run(command)) << command;
  const std::string ours = resources_of(s.output_name), theirs = resources_of(dir.file("lld.exe"));
  EXPECT_NE(theirs.find("Total Number of Resources: 7"), std::string::npos) << theirs;
  EXPECT_EQ(ours, theirs);
  // The merged tree is what the image's resource directory names.
  for (const std::string& f : pefile_facts(s.output_name)) EXPECT_EQ(f.rfind("warning:", 0), std::string::npos) << f;
}
