// A shared library linked from clang -fPIC objects with a version script, by the library and by ld.lld: the
// dynamic symbols, symbol versions, .dynamic entries and hash sections the library sizes, read out through the
// library, against what llvm-readelf prints of ld.lld's output.
//
// Differences that are expected, not faults (the rest must agree):
// - The library defines each version of the script as an absolute symbol of that name in .dynsym, and puts the
//   section symbols of the text and data index sections there for dynamic relocations; ld.lld does neither.
// - A version that depends on another (V2 { ... } V1;) names the other in its definition (Cnt 2); ld.lld writes
//   Cnt 1.
// - Relocation and PLT tags (DT_RELA..., DT_JMPREL, DT_PLTGOT, ...) depend on the back end, which the test back end
//   stands in for; the string table's size and the hash tables' bucket counts follow each linker's own rules.
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

using elflinktest::have_llvm_tools;

constexpr const char SOURCE_A[] = R"(int counter = 1;
extern int ext(int);
__attribute__((visibility("hidden"))) int helper(int x) { return x + counter; }
int foo(int x) { return ext(x) + helper(x); }
int bar(void) { return counter; }
)";

constexpr const char SOURCE_B[] = R"(extern int foo(int);
int baz(int x) { return foo(x) * 2; }
__attribute__((weak)) int qux(void) { return 7; }
int unlisted(void) { return 3; }
)";

constexpr const char VERSION_SCRIPT[] = "V1 { global: foo; counter; local: *; };\nV2 { global: bar; baz; qux; } V1;\n";

// One dynamic symbol as both sides describe it.
struct dynamic_symbol {
  std::string type;
  std::string bind;
  std::string visibility;
  bool defined;
  uint64_t size;
  std::string version;  // "@@V1", "@V1" or ""
  bool operator==(const dynamic_symbol&) const = default;
};

std::ostream& operator<<(std::ostream& out, const dynamic_symbol& s) {
  return out << s.type << " " << s.bind << " " << s.visibility << (s.defined ? " defined " : " undefined ") << s.size
             << " " << s.version;
}

const char* type_name(unsigned type) {
  switch (type) {
    case elf::STT_NOTYPE: return "NOTYPE";
    case elf::STT_OBJECT: return "OBJECT";
    case elf::STT_FUNC: return "FUNC";
    case elf::STT_TLS: return "TLS";
    default: return "OTHER";
  }
}

const char* visibility_name(unsigned v) {
  static const char* names[] = {"DEFAULT", "INTERNAL", "HIDDEN", "PROTECTED"};
  return names[v & 3];
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// What llvm-readelf prints of the ld.lld library.
struct lld_view {
  std::map<std::string, dynamic_symbol> symbols;
  std::vector<std::string> symbol_order;  // by dynamic index, from 1
  std::map<std::string, std::string> tags;  // tag name -> value text
  std::vector<std::string> definitions;  // "Flags Index Cnt Name"
  std::map<std::string, uint32_t> section_types;  // section name -> sh_type
  uint64_t first_hashed = 0;  // the symbol offset word of the SHT_ZUL_HASH table
  uint64_t hash_chains = 0;

  // ld.lld's name of the section that this linker names ".zul.R": the one section named ".P.R" for a single
  // component P of its own; "" when there is none or more than one.
  std::string vendor_name(const std::string& ours) const {
    if (ours.rfind(".zul.", 0) != 0) return ours;
    std::string rest = ours.substr(4);
    std::string found;
    for (const auto& [name, type] : section_types) {
      size_t second = name.find('.', 1);
      if (name.size() < 2 || name[0] != '.' || second == std::string::npos || second == 1) continue;
      if (name.compare(second, std::string::npos, rest) != 0) continue;
      if (!found.empty()) return "";
      found = name;
    }
    return found;
  }
};

// The sections of a file by name with their numeric types and file offsets, from llvm-readobj's LLVM-style list.
std::map<std::string, std::pair<uint32_t, uint64_t>> readobj_sections(const std::string& path) {
  std::map<std::string, std::pair<uint32_t, uint64_t>> sections;
  std::istringstream in(kovtest::run_output("llvm-readobj -S '" + path + "'"));
  std::string name;
  uint32_t type = 0;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = words(line);
    if (w.size() >= 2 && w[0] == "Name:") {
      name = w.size() >= 3 ? w[1] : "";
    } else if (w.size() >= 3 && w[0] == "Type:" && w.back().rfind("(0x", 0) == 0) {
      type = static_cast<uint32_t>(std::stoull(w.back().substr(1), nullptr, 16));
    } else if (w.size() == 2 && w[0] == "Offset:") {
      sections[name] = {type, std::stoull(w[1], nullptr, 16)};
    }
  }
  return sections;
}

lld_view read_lld(const std::string& path) {
  lld_view v;
  std::string text = kovtest::run_output("llvm-readelf --dyn-syms -V -d --hash-table '" + path + "'");
  std::istringstream in(text);
  enum { none, dynamic, symbols, definitions } where = none;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = words(line);
    if (line.find("Dynamic section at") != std::string::npos) where = dynamic;
    else if (line.find("Symbol table '.dynsym'") != std::string::npos) where = symbols;
    else if (line.find("Version definition section") != std::string::npos) where = definitions;
    else if (line.find("Version symbols section") != std::string::npos || line.find("HashTable {") != std::string::npos)
      where = none;
    if (line.find("Num Chains:") != std::string::npos) v.hash_chains = std::stoull(w.back());
    if (w.empty()) continue;
    if (where == dynamic && w[0].rfind("0x", 0) == 0 && w.size() >= 3) {
      std::string tag = w[1].substr(1, w[1].size() - 2);
      if (std::stoull(w[0], nullptr, 16) == elf::DT_ZUL_HASH) tag = "ZUL_HASH";
      std::string value = line.substr(line.find(w[1]) + w[1].size());
      value = value.substr(value.find_first_not_of(' '));
      v.tags[tag] = value;
    } else if (where == symbols && w.size() >= 8 && std::isdigit(static_cast<unsigned char>(w[0][0])) && w[0] != "0:") {
      std::string name = w[7];
      size_t at = name.find('@');
      std::string version = at != std::string::npos ? name.substr(at) : "";
      name = name.substr(0, at);
      v.symbols[name] = {w[3], w[4], w[5], w[6] != "UND", std::stoull(w[2]), version};
      v.symbol_order.push_back(name);
    } else if (where == definitions && w[0].rfind("0x", 0) == 0 && w.size() >= 11) {
      v.definitions.push_back(w[4] + " " + w[6] + " " + w[8] + " " + w[10]);
    }
  }
  // The first hashed symbol: the second word of the SHT_ZUL_HASH table, read from the (little-endian) file.
  std::vector<uint8_t> bytes = kovtest::read_file(path);
  for (const auto& [name, section] : readobj_sections(path)) {
    v.section_types[name] = section.first;
    if (section.first == elf::SHT_ZUL_HASH && section.second + 8 <= bytes.size())
      v.first_hashed = kov_load_le32(bytes.data() + section.second + 4);
  }
  return v;
}

const char* dynamic_tag_name(uint64_t tag) {
  switch (tag) {
    case elf::DT_NULL: return "NULL";
    case elf::DT_SONAME: return "SONAME";
    case elf::DT_HASH: return "HASH";
    case elf::DT_ZUL_HASH: return "ZUL_HASH";
    case elf::DT_STRTAB: return "STRTAB";
    case elf::DT_SYMTAB: return "SYMTAB";
    case elf::DT_STRSZ: return "STRSZ";
    case elf::DT_SYMENT: return "SYMENT";
    case elf::DT_VERSYM: return "VERSYM";
    case elf::DT_VERDEF: return "VERDEF";
    case elf::DT_VERDEFNUM: return "VERDEFNUM";
    case elf::DT_RELA: return "RELA";
    case elf::DT_RELASZ: return "RELASZ";
    case elf::DT_RELAENT: return "RELAENT";
    default: return "OTHER";
  }
}

// The .zul.hash look-up a dynamic loader makes: through the Bloom filter, the bucket and the chain.
int64_t zul_hash_lookup(const uint8_t* table, uint64_t size, const std::string& name, const std::string& dynstr,
                        const std::map<int64_t, std::string>& names_by_index) {
  auto word = [&](uint64_t at) -> uint32_t {
    return at + 4 <= size ? static_cast<uint32_t>(kov_load_le32(table + at)) : 0;
  };
  uint32_t nbuckets = word(0), symoffset = word(4), bloom_words = word(8), shift2 = word(12);
  if (nbuckets == 0) return -1;
  uint32_t h = elf_zul_hash(name.c_str());
  uint64_t bloom = kov_load_le64(table + 16 + 8 * ((h / 64) % bloom_words));
  if (((bloom >> (h % 64)) & 1) == 0 || ((bloom >> ((h >> shift2) % 64)) & 1) == 0) return -1;
  uint64_t buckets = 16 + 8 * uint64_t{bloom_words};
  uint32_t index = word(buckets + 4 * (h % nbuckets));
  if (index == 0) return -1;
  uint64_t chains = buckets + 4 * uint64_t{nbuckets};
  for (;; ++index) {
    uint32_t value = word(chains + 4 * (index - symoffset));
    auto it = names_by_index.find(index);
    if ((value | 1) == (h | 1) && it != names_by_index.end() && it->second == name) return index;
    if ((value & 1) != 0 || index > names_by_index.size() + 1) return -1;
  }
  (void)dynstr;
}

class SharedOutput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have_llvm_tools() || !kovtest::tool_exists("clang")) return;
    dir = new kovtest::scratch_dir;
    kovtest::write_file(dir->file("a.c"), SOURCE_A);
    kovtest::write_file(dir->file("b.c"), SOURCE_B);
    kovtest::write_file(dir->file("v.ver"), VERSION_SCRIPT);
    made = kovtest::run("cd '" + dir->path() + "' && clang --target=aarch64-linux -fPIC -O1 -c a.c b.c") &&
           kovtest::run("cd '" + dir->path() + "' && ld.lld -shared -soname libt.so --version-script=v.ver "
                        "--hash-style=both a.o b.o -o libt.so");
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static kovtest::scratch_dir* dir;
  static bool made;
};
kovtest::scratch_dir* SharedOutput::dir = nullptr;
bool SharedOutput::made = false;

TEST_F(SharedOutput, DynamicSymbolsVersionsAndHashesAgainstLld) {
  if (!made) GTEST_SKIP() << "clang, ld.lld or llvm-readelf not found";
  lld_view lld = read_lld(dir->file("libt.so"));
  ASSERT_FALSE(lld.symbols.empty());

  linkdrv::settings s;
  s.vector = linkdrv::TEST_ELF_VECTOR;
  s.kind = linkdrv::output_kind::shared;
  s.output_name = dir->file("ours.so");
  s.soname = "libt.so";
  s.version_script = VERSION_SCRIPT;
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok());
  ASSERT_TRUE(l.add(dir->file("a.o")) && l.add(dir->file("b.o"))) << l.all_diagnostics();
  ASSERT_TRUE(l.run()) << kov_error_text(kov_last_error()) << "\n" << l.all_diagnostics();
  elf_link_table* table = elf_link_table_of(&l.info());
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->dynamic_sections_made);
  const std::string dynstr = linkdrv::dynamic_string_bytes(table->dynamic_strings);

  // Dynamic symbols: names read through their .dynstr offsets, versions from their nodes.
  std::map<std::string, dynamic_symbol> ours;
  std::map<int64_t, std::string> names_by_index;
  std::set<std::string> version_names;
  for (kov_version_node* n = l.info().version_info; n != nullptr; n = n->next)
    if (n->name != nullptr) version_names.insert(n->name);
  struct collect {
    std::map<std::string, dynamic_symbol>* ours;
    std::map<int64_t, std::string>* by_index;
    const std::string* dynstr;
    const std::set<std::string>* versions;
  } c{&ours, &names_by_index, &dynstr, &version_names};
  kov_link_walk_symbols(
      l.info().hash,
      [](kov_link_symbol_entry* generic, void* data) {
        auto* c = static_cast<collect*>(data);
        elf_link_entry* e = elf_entry(generic);
        if (e->dynamic_index == -1) return true;
        std::string name = c->dynstr->c_str() + e->dynamic_string_index;
        (*c->by_index)[e->dynamic_index] = name;
        bool defined = elf_entry_is_defined(e);
        // Documented: the versions' own absolute symbols.
        if (defined && kov_is_absolute_section(e->base.u.defined.section) && c->versions->count(name) != 0) return true;
        std::string version;
        if (defined && e->version.node != nullptr && e->version.node->name != nullptr)
          version = std::string(e->version_kind == ELF_VERSION_HIDDEN ? "@" : "@@") + e->version.node->name;
        bool weak = generic->state == LINK_SYM_DEFINED_WEAK || generic->state == LINK_SYM_UNDEFINED_WEAK;
        (*c->ours)[name] = {type_name(e->type), weak ? "WEAK" : "GLOBAL", visibility_name(e->other), defined, e->size,
                            version};
        return true;
      },
      &c);
  EXPECT_EQ(ours.size(), lld.symbols.size());
  for (const auto& [name, symbol] : lld.symbols) {
    auto it = ours.find(name);
    ASSERT_NE(it, ours.end()) << "ld.lld exports " << name;
    EXPECT_EQ(it->second, symbol) << name;
  }
  EXPECT_EQ(ours.count("helper"), 0u);
  EXPECT_EQ(ours.count("unlisted"), 0u);

  // Version definitions, read from the sized .zul.version_d with names through .dynstr.
  kov_section* verdef = elf_dynamic_object_section(&l.info(), ".zul.version_d");
  ASSERT_NE(verdef, nullptr);
  ASSERT_NE(verdef->contents, nullptr);
  std::vector<std::string> definitions;
  std::vector<std::string> parents;
  for (uint64_t at = 0;;) {
    elf_version_def d{};
    elf_decode_verdef(l.output(), verdef->contents + at, &d);
    elf_version_def_aux a{};
    elf_decode_verdaux(l.output(), verdef->contents + at + d.vd_aux, &a);
    std::string name = dynstr.c_str() + a.vda_name;
    EXPECT_EQ(d.vd_hash, elf_sysv_hash(name.c_str())) << name;
    definitions.push_back(std::string(d.vd_flags == elf::VER_FLG_BASE ? "BASE" : "none") + " " +
                          std::to_string(d.vd_ndx) + " 1 " + name);
    if (d.vd_cnt == 2) {
      elf_version_def_aux parent{};
      elf_decode_verdaux(l.output(), verdef->contents + at + d.vd_aux + a.vda_next, &parent);
      parents.push_back(name + " " + (dynstr.c_str() + parent.vda_name));
    }
    if (d.vd_next == 0) break;
    at += d.vd_next;
  }
  EXPECT_EQ(definitions, lld.definitions);
  EXPECT_EQ(parents, std::vector<std::string>{"V2 V1"});  // documented: ld.lld omits the parent
  EXPECT_EQ(elf_data(l.output())->version_def_count, 3u);

  // .dynamic: the same entries besides the relocation and PLT ones, with the same values where they are not
  // addresses.
  kov_section* dynamic = elf_dynamic_object_section(&l.info(), ".dynamic");
  ASSERT_NE(dynamic, nullptr);
  std::map<std::string, uint64_t> our_tags;
  for (uint64_t at = 0; at + 16 <= dynamic->size; at += 16) {
    elf_dyn_record d{};
    elf64_decode_dyn(l.output(), dynamic->contents + at, &d);
    our_tags[dynamic_tag_name(d.d_tag)] = d.d_val;
  }
  for (const char* tag : {"SONAME", "HASH", "ZUL_HASH", "STRTAB", "SYMTAB", "STRSZ", "SYMENT", "VERSYM", "VERDEF",
                          "VERDEFNUM", "NULL"}) {
    EXPECT_EQ(our_tags.count(tag), 1u) << tag;
    EXPECT_EQ(lld.tags.count(tag), 1u) << tag;
  }
  EXPECT_EQ(lld.tags["SONAME"], "Library soname: [" + std::string(dynstr.c_str() + our_tags["SONAME"]) + "]");
  EXPECT_EQ(lld.tags["VERDEFNUM"], std::to_string(our_tags["VERDEFNUM"]));
  EXPECT_EQ(lld.tags["SYMENT"], std::to_string(our_tags["SYMENT"]) + " (bytes)");
  EXPECT_EQ(our_tags["STRSZ"], dynstr.size());
  EXPECT_EQ(our_tags.count("OTHER"), 0u) << "an unexpected tag";

  // The linker-made sections have the types of their names: ".zul." names are found under 'z'.
  const std::pair<const char*, const char*> types[] = {{".dynsym", "DYNSYM"},         {".dynstr", "STRTAB"},
                                                      {".hash", "HASH"},             {".zul.hash", "ZUL_HASH"},
                                                      {".zul.version", "VERSYM"},    {".zul.version_d", "VERDEF"},
                                                      {".dynamic", "DYNAMIC"}};
  const std::map<std::string, uint32_t> type_values = {{"DYNSYM", elf::SHT_DYNSYM}, {"STRTAB", elf::SHT_STRTAB},
                                                       {"HASH", elf::SHT_HASH},     {"ZUL_HASH", elf::SHT_ZUL_HASH},
                                                       {"VERSYM", elf::SHT_ZUL_VERSYM}, {"VERDEF", elf::SHT_ZUL_VERDEF},
                                                       {"DYNAMIC", elf::SHT_DYNAMIC}};
  std::set<std::string> lld_prefixes;  // ld.lld's one prefix in place of ".zul."
  for (const auto& [name, type] : types) {
    kov_section* sec = elf_dynamic_object_section(&l.info(), name);
    ASSERT_NE(sec, nullptr) << name;
    EXPECT_EQ(elf_section_data(sec)->header.sh_type, type_values.at(type)) << name;
    std::string lld_name = lld.vendor_name(name);
    ASSERT_FALSE(lld_name.empty()) << name;
    if (std::strncmp(name, ".zul.", 5) == 0) lld_prefixes.insert(lld_name.substr(0, lld_name.find('.', 1)));
    EXPECT_EQ(lld.section_types.count(lld_name), 1u) << lld_name;
    EXPECT_EQ(lld.section_types[lld_name], type_values.at(type)) << lld_name;
  }
  EXPECT_EQ(lld_prefixes.size(), 1u) << "ld.lld's names of the \".zul.\" sections share one prefix";

  // Hash sections: .hash has a chain per dynamic symbol; .zul.hash holds exactly the defined symbols, the others
  // below its first hashed index, and every defined symbol is found through it.
  uint64_t count = table->dynamic_symbol_count;
  kov_section* hash = elf_dynamic_object_section(&l.info(), ".hash");
  ASSERT_NE(hash, nullptr);
  EXPECT_EQ(kov_load_le32(hash->contents + 4), count);
  EXPECT_EQ(lld.hash_chains, lld.symbol_order.size() + 1);
  kov_section* zul_hash = elf_dynamic_object_section(&l.info(), ".zul.hash");
  ASSERT_NE(zul_hash, nullptr);
  uint64_t symoffset = kov_load_le32(zul_hash->contents + 4);
  std::set<std::string> lld_hashed, our_hashed;
  for (size_t i = 0; i < lld.symbol_order.size(); ++i)
    if (i + 1 >= lld.first_hashed) lld_hashed.insert(lld.symbol_order[i]);
  for (const auto& [index, name] : names_by_index) {
    if (static_cast<uint64_t>(index) < symoffset) continue;
    if (version_names.count(name) == 0) our_hashed.insert(name);
    EXPECT_EQ(zul_hash_lookup(zul_hash->contents, zul_hash->size, name, dynstr, names_by_index), index) << name;
  }
  EXPECT_EQ(our_hashed, lld_hashed);
  EXPECT_EQ(zul_hash_lookup(zul_hash->contents, zul_hash->size, "ext", dynstr, names_by_index), -1);
}

}  // namespace
