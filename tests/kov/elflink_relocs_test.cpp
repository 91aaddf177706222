// Input relocations read for a link: through relocation cookies against llvm-readelf -r of clang and llvm-mc
// objects, REL and RELA parts of one section, partial and hostile tables, discarded targets, and the dynamic
// relocation sections the back ends fill (naming, storing the next entry, copying to the output).
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <map>
#include <sstream>

namespace {

std::vector<std::string>& elftest_messages() {
  static std::vector<std::string> messages;
  return messages;
}

struct file_closer {
  void operator()(kov_file* f) const {
    if (f != nullptr) kov_close_file(f);
  }
};
using file_ptr = std::unique_ptr<kov_file, file_closer>;

file_ptr open_object(const std::string& path, const char* target) {
  linkdrv::install_test_vectors();
  kov_file* f = kov_open_for_reading(path.c_str(), target);
  if (f != nullptr && !kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    kov_close_file(f);
    return nullptr;
  }
  return file_ptr(f);
}

std::string yaml_object(const kovtest::scratch_dir& dir, const std::string& name, const std::string& yaml) {
  std::string y = dir.file(name + ".yaml"), o = dir.file(name);
  kovtest::write_file(y, yaml);
  return kovtest::run("yaml2obj '" + y + "' -o '" + o + "'") ? o : "";
}

// "offset info addend" per relocation, section by section, as llvm-readelf -r prints them.
std::map<std::string, std::vector<std::string>> readelf_relocations(const std::string& path) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(kovtest::run_output("llvm-readelf -r '" + path + "'"));
  std::string section;
  bool rela = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Relocation section '", 0) == 0) {
      size_t a = line.find('\'') + 1;
      section = line.substr(a, line.find('\'', a) - a);
      rela = section.rfind(".rela", 0) == 0;
      continue;
    }
    std::istringstream l(line);
    std::vector<std::string> w;
    for (std::string s; l >> s;) w.push_back(s);
    if (section.empty() || w.size() < 3 || !std::isxdigit(static_cast<unsigned char>(w[0][0])) || w[0] == "Offset") continue;
    int64_t addend = 0;
    if (rela) {
      if (w.size() >= 2 && (w[w.size() - 2] == "+" || w[w.size() - 2] == "-"))
        addend = (w[w.size() - 2] == "-" ? -1 : 1) * static_cast<int64_t>(std::stoull(w.back(), nullptr, 16));
      else if (w.size() == 4)
        addend = static_cast<int64_t>(std::stoull(w.back(), nullptr, 16));
    }
    out[section].push_back(std::to_string(std::stoull(w[0], nullptr, 16)) + " " +
                           std::to_string(std::stoull(w[1], nullptr, 16)) + " " + std::to_string(addend));
  }
  return out;
}

// The same, read through a cookie of each section with relocations (under the name of its relocation section).
std::map<std::string, std::vector<std::string>> cookie_relocations(kov_file* file) {
  std::map<std::string, std::vector<std::string>> out;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->reloc_count == 0) continue;
    elf_reloc_cookie cookie{};
    if (!elf_reloc_cookie_init_for_section(&cookie, nullptr, s)) {
      ADD_FAILURE() << "cookie of " << s->name << ": " << kov_error_text(kov_last_error());
      continue;
    }
    const elf_section_private* sp = elf_section_data(s);
    std::string name = std::string(sp->rela.header != nullptr ? ".rela" : ".rel") + s->name;
    for (const elf_reloc_record* r = cookie.first_reloc; r != cookie.reloc_end; ++r)
      out[name].push_back(std::to_string(r->r_offset) + " " + std::to_string(r->r_info) + " " +
                          std::to_string(r->r_addend));
    elf_reloc_cookie_release(&cookie, s);
  }
  return out;
}

class RelocationsThroughCookies : public testing::Test {
 protected:
  void SetUp() override {
    if (!elflinktest::have_llvm_tools() || !kovtest::tool_exists("clang") || !kovtest::tool_exists("yaml2obj"))
      GTEST_SKIP() << "clang, yaml2obj or the LLVM tools not found";
  }
  kovtest::scratch_dir dir;
};

TEST_F(RelocationsThroughCookies, EqualReadelfOfClangAndLlvmMcObjects) {
  kovtest::write_file(dir.file("c.c"),
                      "extern int ext; extern int f(int); int table[4] = {1}; int *p = &table[2];\n"
                      "int g(int x) { return f(x) + ext + table[x]; }\n");
  ASSERT_TRUE(kovtest::run("cd '" + dir.path() + "' && clang --target=aarch64-linux -fPIC -O1 -c c.c -o a64.o"));
  ASSERT_TRUE(kovtest::run("cd '" + dir.path() + "' && clang --target=i386-linux -O1 -c c.c -o i386.o"));
  std::string mc = elflinktest::assemble(dir, "mc.o",
                                         ".data\n.quad foo + 8\n.word bar - .\n.quad 16\n.text\nb foo\nadrp x0, bar\n"
                                         "add x0, x0, :lo12:bar\n");
  ASSERT_FALSE(mc.empty());
  const std::pair<std::string, const char*> objects[] = {
      {dir.file("a64.o"), linkdrv::TEST_ELF_VECTOR}, {dir.file("i386.o"), "elf32-little"}, {mc, "elf64-littleaarch64"}};
  for (const auto& [path, vector] : objects) {
    file_ptr f = open_object(path, vector);
    ASSERT_NE(f, nullptr) << path;
    auto expected = readelf_relocations(path);
    ASSERT_FALSE(expected.empty()) << path;
    EXPECT_EQ(cookie_relocations(f.get()), expected) << path;
  }
}

// A section with both a REL and a RELA table: one array, the REL entries first. The RELA table's size is not a
// multiple of its entry size: only whole entries count.
constexpr const char SPLIT_YAML[] = R"(--- !ELF
FileHeader: {Class: ELFCLASS64, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_AARCH64}
Sections:
  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 32}
  - Name: .rel.text
    Type: SHT_REL
    Info: .text
    Link: .symtab
    Relocations:
      - {Offset: 0x4, Symbol: foo, Type: R_AARCH64_ABS32}
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Link: .symtab
    ShSize: 60
    Relocations:
      - {Offset: 0x8, Symbol: foo, Type: R_AARCH64_ABS64, Addend: 5}
      - {Offset: 0x10, Symbol: bar, Type: R_AARCH64_PREL32, Addend: -4}
Symbols:
  - {Name: foo, Binding: STB_GLOBAL}
  - {Name: bar, Section: .text, Binding: STB_GLOBAL}
)";

TEST_F(RelocationsThroughCookies, RelThenRelaWholeEntriesOnly) {
  std::string path = yaml_object(dir, "split.o", SPLIT_YAML);
  ASSERT_FALSE(path.empty());
  file_ptr f = open_object(path, linkdrv::TEST_ELF_VECTOR);
  ASSERT_NE(f, nullptr);
  kov_section* text = kov_find_section_by_name(f.get(), ".text");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->reloc_count, 3u);
  elf_reloc_record* r = elf_link_load_relocs(f.get(), text, nullptr, nullptr, true);
  ASSERT_NE(r, nullptr) << kov_error_text(kov_last_error());
  EXPECT_EQ(r[0].r_offset, 4u);
  EXPECT_EQ(r[0].r_info, elf64_make_reloc_info(1, 258));
  EXPECT_EQ(r[0].r_addend, 0);
  EXPECT_EQ(r[1].r_offset, 8u);
  EXPECT_EQ(r[1].r_addend, 5);
  EXPECT_EQ(r[2].r_offset, 16u);
  EXPECT_EQ(r[2].r_info, elf64_make_reloc_info(2, 261));
  EXPECT_EQ(r[2].r_addend, -4);
  // Kept: every later request answers the array cached on the section.
  EXPECT_EQ(elf_link_load_relocs(f.get(), text, nullptr, nullptr, false), r);
}

// One relocation table of an object, with a symbol table or none, and a chosen entry size or symbol index.
std::string one_table(const std::string& header_class, const std::string& type, const std::string& relocations,
                      bool symbols, const std::string& extra = "") {
  std::string y = "--- !ELF\nFileHeader: {Class: " + header_class +
                  ", Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_AARCH64}\nSections:\n"
                  "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 32}\n"
                  "  - Name: .rela.text\n    Type: SHT_RELA\n    Info: .text\n" +
                  extra + "    Relocations:\n" + relocations;
  if (symbols) y += "Symbols:\n  - {Name: foo, Binding: STB_GLOBAL}\n";
  (void)type;
  return y;
}

// What a hostile case changes in the file as read, besides its bytes (states the reader itself refuses to make).
enum class tamper { none, no_symbol_table, entry_size_20 };

struct hostile_case {
  const char* name;
  std::string yaml;
  tamper change;
  bool loads;
  kov_error_code error;
  const char* message;
};

TEST_F(RelocationsThroughCookies, SymbolIndicesAndHostileTables) {
  const std::string abs64_at_0 = "      - {Offset: 0x0, Symbol: foo, Type: R_AARCH64_ABS64}\n";
  const hostile_case cases[] = {
      {"symbol zero without a symbol table",
       one_table("ELFCLASS64", "", "      - {Offset: 0x0, Type: R_AARCH64_ABS64}\n", true, "    Link: .symtab\n"),
       tamper::no_symbol_table, true, KOV_ERR_NONE, ""},
      {"nonzero symbol without a symbol table",
       one_table("ELFCLASS64", "", "      - {Offset: 0x8, Symbol: 1, Type: R_AARCH64_ABS64}\n", true,
                 "    Link: .symtab\n"),
       tamper::no_symbol_table, false, KOV_ERR_BAD_VALUE,
       "non-zero symbol index (0x1) for offset 0x8 in section"},
      {"symbol index past the table",
       one_table("ELFCLASS64", "", "      - {Offset: 0x10, Symbol: 7, Type: R_AARCH64_ABS64}\n", true,
                 "    Link: .symtab\n"),
       tamper::none, false, KOV_ERR_BAD_VALUE, "bad reloc symbol index (0x7 >= 0x2) for offset 0x10 in section"},
      {"table shorter than one entry", one_table("ELFCLASS64", "", abs64_at_0, true, "    Link: .symtab\n    ShSize: 20\n"),
       tamper::none, true, KOV_ERR_NONE, ""},
      // Relocation buffers are sized from sh_size only once the table is known to lie within the file.
      {"table far past the end of the file",
       one_table("ELFCLASS64", "", abs64_at_0, true, "    Link: .symtab\n    ShSize: 0x8F0D1800\n"), tamper::none,
       false, KOV_ERR_TRUNCATED, ""},
      {"entry size of neither form", one_table("ELFCLASS64", "", abs64_at_0, true, "    Link: .symtab\n"),
       tamper::entry_size_20, false, KOV_ERR_WRONG_FORMAT, ""},
  };
  kov_error_handler_fn previous = kov_replace_error_handler([](const char* format, va_list args) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    elftest_messages().push_back(buffer);
  });
  for (const hostile_case& c : cases) {
    SCOPED_TRACE(c.name);
    elftest_messages().clear();
    std::string path = yaml_object(dir, "h.o", c.yaml);
    ASSERT_FALSE(path.empty());
    file_ptr f = open_object(path, "elf64-littleaarch64");
    ASSERT_NE(f, nullptr);
    kov_section* text = kov_find_section_by_name(f.get(), ".text");
    ASSERT_NE(text, nullptr);
    if (c.change == tamper::no_symbol_table) elf_data(f.get())->symtab_header.sh_size = 0;
    if (c.change == tamper::entry_size_20) elf_section_data(text)->rela.header->sh_entsize = 20;
    kov_set_error(KOV_ERR_NONE);
    elf_reloc_record* r = elf_link_load_relocs(f.get(), text, nullptr, nullptr, false);
    EXPECT_EQ(r != nullptr || text->reloc_count == 0, c.loads);
    EXPECT_EQ(kov_last_error(), c.error) << kov_error_text(kov_last_error());
    if (*c.message != '\0') {
      bool found = false;
      for (const std::string& m : elftest_messages()) found = found || m.find(c.message) != std::string::npos;
      EXPECT_TRUE(found) << c.message;
    }
    std::free(r);
  }
  kov_replace_error_handler(previous);
}

}  // namespace

namespace {

// The targets a cookie reports as discarded, asked at increasing offsets as the .eh_frame and .stab editors ask,
// after both objects were added to a link (so that the global symbols have their entries).
TEST_F(RelocationsThroughCookies, DiscardedTargetsAlongTheCursor) {
  std::string a = elflinktest::assemble(dir, "a.o",
                                        ".section .text.keep,\"ax\",%progbits\n.globl mine\nmine: ret\n"
                                        ".section .text.gone,\"ax\",%progbits\ngone: ret\n"
                                        ".section .text.replaced,\"ax\",%progbits\nreplaced: ret\n"
                                        ".section .text.merged,\"ax\",%progbits\nmerged: ret\n"
                                        ".data\n.p2align 3\n.quad 0\n"
                                        ".reloc 8, R_AARCH64_ABS64, 8\n.quad 0\n"
                                        ".quad gone\n.quad replaced\n.quad merged\n"
                                        ".quad mine\n.quad other\n.quad nowhere\n");
  std::string b = elflinktest::assemble(dir, "b.o", elflinktest::function_def("other"));
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::settings s;
  s.vector = linkdrv::TEST_ELF_VECTOR;
  s.output_name = dir.file("out");
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(a) && l.add(b)) << l.all_diagnostics();
  kov_file* fa = l.inputs()[0];
  kov_section* keep = kov_find_section_by_name(fa, ".text.keep");
  kov_section* gone = kov_find_section_by_name(fa, ".text.gone");
  kov_section* replaced = kov_find_section_by_name(fa, ".text.replaced");
  kov_section* merged = kov_find_section_by_name(fa, ".text.merged");
  kov_section* data = kov_find_section_by_name(fa, ".data");
  ASSERT_TRUE(keep && gone && replaced && merged && data);
  // What a linker script's /DISCARD/, a kept group copy and a merged section leave behind.
  gone->output_section = &kov_absolute_section;
  replaced->kept_section = keep;
  merged->output_section = &kov_absolute_section;
  merged->info_type = KOV_SEC_INFO_MERGE;

  elf_reloc_cookie cookie{};
  ASSERT_TRUE(elf_reloc_cookie_init_for_section(&cookie, &l.info(), data)) << kov_error_text(kov_last_error());
  ASSERT_EQ(cookie.reloc_end - cookie.first_reloc, 7);
  // Before every relocation: no answer, and the cursor stays on the first entry.
  EXPECT_FALSE(elf_reloc_cookie_target_discarded(0, &cookie));
  EXPECT_EQ(cookie.current_reloc, cookie.first_reloc);
  struct query {
    uint64_t offset;
    bool discarded;
    const char* what;
  };
  const query queries[] = {
      {8, true, "symbol 0"},
      {16, true, "a local symbol of a section sent to the absolute section"},
      {20, false, "between two relocations"},
      {24, true, "a local symbol of a section replaced by a kept copy"},
      {32, false, "a merged section, whose output section is the absolute section"},
      {40, false, "a global symbol defined here in a kept section"},
      {48, true, "a global symbol defined in another input"},
      {56, false, "an undefined symbol"},
      {64, false, "past the last relocation"},
  };
  for (const query& q : queries) EXPECT_EQ(elf_reloc_cookie_target_discarded(q.offset, &cookie), q.discarded) << q.what;
  // Asked out of order, an ordered cookie has passed the entry; with the bad-symbol-table flag every query starts
  // again from the first relocation.
  EXPECT_FALSE(elf_reloc_cookie_target_discarded(16, &cookie));
  cookie.bad_symbol_table = true;
  EXPECT_TRUE(elf_reloc_cookie_target_discarded(48, &cookie));
  EXPECT_TRUE(elf_reloc_cookie_target_discarded(16, &cookie));
  EXPECT_FALSE(elf_reloc_cookie_target_discarded(40, &cookie));
  elf_reloc_cookie_release(&cookie, data);
}

}  // namespace
