// ARM dynamic linking through the test driver: shared libraries, PIEs and executables with their PLT, GOT and
// dynamic relocations compared with ld.lld's links of the same objects, and the PLT layouts of the FDPIC, VxWorks
// and NaCl variants word by word (every link checked by the relocation checker).
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kovtest::scratch_dir;

constexpr const char* FLAGS = "-O1 -fno-unwind-tables -fno-asynchronous-unwind-tables";

// The library: a preemptible function called through the PLT, a protected one called directly, data through the
// GOT, a call of a function the program defines, TLS (general dynamic) and an indirect function.
constexpr const char* LIB_C = R"(
int counter = 5;
extern int other(int);
__attribute__((visibility("protected"))) int prot(int x) { return x + 1; }
int pre(int x) { return x * 2; }
int api(int x) { return pre(x) + prot(x) + other(x) + counter; }
)";

// TLS of the library and of another module (general dynamic), and an indirect function the library calls.
constexpr const char* EXTRA_C = R"(
__thread int tv = 3;
extern __thread int tx;
int get_tv(void) { return tv + tx; }
static int impl(int x) { return x; }
static void* resolve(void) { return (void*)impl; }
int fi(int) __attribute__((ifunc("resolve")));
int use_fi(int x) { return fi(x); }
)";

// Thumb callers: BL (BLX to the ARM PLT entry), and a B.W, which enters through the entry's Thumb stub.
constexpr const char* THUMB_C = R"(
extern int pre(int);
extern int counter;
int tcall(int x) { return pre(x) + counter; }
)";
constexpr const char* TAIL_S = R"(
    .syntax unified
    .thumb
    .text
    .globl ttail
    .type ttail, %function
    .thumb_func
ttail:
    b.w pre
)";

// The program: it defines the library's `other', calls into the library and writes its data (a copy relocation
// when it is not position-independent).
constexpr const char* MAIN_C = R"(
extern int counter;
extern int api(int);
extern int tcall(int);
int other(int x) { return x - 1; }
int main(void) { counter += 1; return api(3) + tcall(2) + counter; }
)";

std::string compile(const scratch_dir& dir, const std::string& name, const std::string& source,
                    const std::string& flags) {
  const std::string c = dir.file(name + ".c"), o = dir.file(name + ".o");
  kovtest::write_file(c, source);
  return kovtest::run("clang --target=armv7a-linux-eabihf " + flags + " " + FLAGS + " -c '" + c + "' -o '" + o + "'")
             ? o
             : "";
}

std::string quoted(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) out += " '" + p + "'";
  return out;
}

// The words of each line llvm-readelf prints with the options.
std::vector<std::vector<std::string>> readelf_rows(const std::string& options, const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(kovtest::run_output("llvm-readelf " + options + " --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string>& row = rows.emplace_back();
    for (std::string w; words >> w;) row.push_back(w);
  }
  return rows;
}

// A relocation row: offset, info, type, value, symbol (and "+", addend with RELA).
bool is_reloc_row(const std::vector<std::string>& r) {
  return r.size() >= 3 && r[0].size() == 8 && r[2].rfind("R_ARM_", 0) == 0;
}

// A symbol row: number, value, size, type, binding, visibility, index, name.
bool is_symbol_row(const std::vector<std::string>& r) { return r.size() >= 8 && r[0] != "Num:" && r[0].back() == ':'; }

// Every dynamic relocation of a linked file as "type symbol", sorted (the order within a section differs between
// linkers).
std::multiset<std::string> dynamic_relocs_of(const std::string& path) {
  std::multiset<std::string> out;
  for (const auto& r : readelf_rows("-r", path))
    if (is_reloc_row(r)) out.insert(r[2] + " " + (r.size() > 4 ? r[4] : ""));
  return out;
}

// The dynamic tags of a linked file by name ("(PLTGOT)") with their values.
std::map<std::string, uint64_t> dynamic_tags_of(const std::string& path) {
  std::map<std::string, uint64_t> out;
  for (const auto& r : readelf_rows("-d", path))
    if (r.size() >= 3 && r[0].rfind("0x", 0) == 0)
      out[r[1]] = r[2].rfind("0x", 0) == 0 ? std::stoull(r[2], nullptr, 16) : 0;
  return out;
}

std::set<std::string> tag_names(const std::map<std::string, uint64_t>& tags) {
  std::set<std::string> out;
  for (const auto& [name, value] : tags) out.insert(name);
  return out;
}

std::set<std::string> dynamic_symbols_of(const std::string& path) {
  std::set<std::string> out;
  for (const auto& r : readelf_rows("--dyn-syms", path))
    if (is_symbol_row(r) && r[3] != "SECTION") out.insert(r[7] + " " + r[4] + " " + r[5] + (r[6] == "UND" ? " UND" : ""));
  return out;
}

uint64_t section_size(const std::string& path, const std::string& name) {
  auto sections = armlinktest::sections_of(path);
  auto s = sections.find(name);
  return s != sections.end() ? s->second.bytes.size() : 0;
}

uint32_t word_at(const armlinktest::placed_section& s, uint64_t offset) {
  const uint8_t* p = s.bytes.data() + offset;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::vector<uint32_t> words_at(const armlinktest::placed_section& s, uint64_t offset, unsigned count) {
  std::vector<uint32_t> out;
  for (unsigned k = 0; k < count && offset + 4 * k + 4 <= s.bytes.size(); ++k) out.push_back(word_at(s, offset + 4 * k));
  return out;
}

linkdrv::settings settings_for(const std::string& vector, linkdrv::output_kind kind) {
  linkdrv::settings s = armlinktest::settings_for(vector, 0x10000, kind);
  if (kind != linkdrv::output_kind::shared) s.entry = "main";
  return s;
}

// Calls of two functions of other modules.
constexpr const char* CALLS_S = R"(
    .text
    .globl f
    .type f, %function
f:  bl ext1
    bl ext2
    bx lr
)";

struct built {
  std::string lib, thumb, tail, extra, pie_main, exe_main;
  bool ok() const {
    return !lib.empty() && !thumb.empty() && !tail.empty() && !extra.empty() && !pie_main.empty() && !exe_main.empty();
  }
};

built build_objects(const scratch_dir& dir) {
  return {compile(dir, "lib", LIB_C, "-fPIC"),
          compile(dir, "thumb", THUMB_C, "-fPIC -mthumb"),
          armlinktest::assemble(dir, "tail", TAIL_S, "thumbv7a-linux-eabihf"),
          compile(dir, "extra", EXTRA_C, "-fPIC"),
          compile(dir, "main", MAIN_C, "-fPIE"),
          compile(dir, "mainx", MAIN_C, "-fno-pic -mthumb")};
}

// A library, a PIE and a fixed-position executable linked against it: the same dynamic relocations (kinds, counts,
// symbols), dynamic symbols and dynamic tags as ld.lld's links, and GOTs of the same size. The PLTs differ only in
// layout: ld.lld writes a 32-byte first entry and 16-byte entries, the library 20 and 12 bytes, and 4 more in front
// of an entry that a Thumb B.W reaches. ld.lld alone writes DT_FLAGS_1 (PIE) into the PIE.
TEST(ArmDynamic, LinksAgreeWithLld) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const built o = build_objects(dir);
  ASSERT_TRUE(o.ok());
  std::string diagnostics;
  const std::string lib = armlinktest::driver_link(dir, "libz.so", {o.lib, o.thumb, o.tail, o.extra},
                                                   settings_for("elf32-littlearm", linkdrv::output_kind::shared),
                                                   &diagnostics);
  ASSERT_FALSE(lib.empty()) << diagnostics;
  const std::string lld_lib = dir.file("libl.so");
  ASSERT_TRUE(kovtest::run("ld.lld -shared --build-id=none -o '" + lld_lib + "'" + quoted({o.lib, o.thumb, o.tail, o.extra})));

  struct link_case {
    const char* name;
    linkdrv::output_kind kind;
    std::string object;
    const char* lld_flags;
  } cases[] = {{"pie", linkdrv::output_kind::pie, o.pie_main, "-pie"},
               {"exe", linkdrv::output_kind::executable, o.exe_main, ""}};
  std::vector<std::pair<std::string, std::string>> pairs{{lib, lld_lib}};
  for (const link_case& c : cases) {
    const std::string ours =
        armlinktest::driver_link(dir, c.name, {c.object, lib}, settings_for("elf32-littlearm", c.kind), &diagnostics);
    ASSERT_FALSE(ours.empty()) << c.name << ": " << diagnostics;
    const std::string theirs = dir.file(std::string(c.name) + ".lld");
    ASSERT_TRUE(kovtest::run(std::string("ld.lld -e main --build-id=none --allow-shlib-undefined ") + c.lld_flags + " -o '" + theirs + "'" +
                             quoted({c.object, lld_lib})));
    pairs.emplace_back(ours, theirs);
  }
  for (const auto& [ours, theirs] : pairs) {
    SCOPED_TRACE(ours);
    EXPECT_EQ(dynamic_relocs_of(ours), dynamic_relocs_of(theirs));
    EXPECT_EQ(dynamic_symbols_of(ours), dynamic_symbols_of(theirs));
    std::set<std::string> tags = tag_names(dynamic_tags_of(theirs));
    tags.erase("(FLAGS_1)");
    EXPECT_EQ(tag_names(dynamic_tags_of(ours)), tags);
    EXPECT_EQ(section_size(ours, ".got"), section_size(theirs, ".got"));
    EXPECT_EQ(section_size(ours, ".got.plt"), section_size(theirs, ".got.plt"));
    const uint64_t entries = (section_size(theirs, ".plt") - 32) / 16;
    const uint64_t stubs = ours == lib ? 1 : 0;  // ttail's B.W to pre
    EXPECT_EQ(section_size(ours, ".plt"), 20 + 12 * entries + 4 * stubs);
  }
  // The copy relocation of the executable, and the library's IFUNC called through its own PLT entry.
  EXPECT_EQ(dynamic_relocs_of(pairs[2].first).count("R_ARM_COPY counter"), 1u);
  EXPECT_EQ(dynamic_relocs_of(lib).count("R_ARM_JUMP_SLOT fi"), 1u);
  EXPECT_EQ(dynamic_relocs_of(lib).count("R_ARM_JUMP_SLOT prot"), 0u);
}

// The "@plt" symbols a file's PLT entries should have: each entry named by the JUMP_SLOT relocation of the slot it
// loads ("name@plt offset").
std::set<std::string> expected_plt_symbols(const std::string& path, const std::map<uint64_t, uint64_t>& entry_slots) {
  std::map<uint64_t, std::string> slot_names;
  for (const auto& r : readelf_rows("-r", path))
    if (is_reloc_row(r) && r[2] == "R_ARM_JUMP_SLOT" && r.size() > 4)
      slot_names[std::stoull(r[0], nullptr, 16)] = r[4] + "@plt";
  std::set<std::string> out;
  for (const auto& [entry, slot] : entry_slots) out.insert(slot_names[slot] + " " + std::to_string(entry));
  return out;
}

// The library's PLT word by word: the first entry with the distance to ".got.plt", every entry's three
// instructions reaching its slot, the Thumb stub in front of `pre', the GOT header and the lazy slots that
// point at the first entry.
TEST(ArmDynamic, PltEntriesReachTheirSlots) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const built o = build_objects(dir);
  ASSERT_TRUE(o.ok());
  std::string diagnostics;
  const std::string lib = armlinktest::driver_link(dir, "libz.so", {o.lib, o.thumb, o.tail},
                                                   settings_for("elf32-littlearm", linkdrv::output_kind::shared),
                                                   &diagnostics);
  ASSERT_FALSE(lib.empty()) << diagnostics;
  auto sections = armlinktest::sections_of(lib);
  const armlinktest::placed_section& plt = sections[".plt"];
  const armlinktest::placed_section& gotplt = sections[".got.plt"];
  const armlinktest::placed_section& dynamic = sections[".dynamic"];
  ASSERT_GE(plt.bytes.size(), 20u);
  EXPECT_EQ(words_at(plt, 0, 5), (std::vector<uint32_t>{0xe52de004, 0xe59fe004, 0xe08fe00e, 0xe5bef008,
                                                         static_cast<uint32_t>(gotplt.vma - (plt.vma + 16))}));
  EXPECT_EQ(words_at(gotplt, 0, 3), (std::vector<uint32_t>{static_cast<uint32_t>(dynamic.vma), 0, 0}));
  // Walk the entries: a Thumb stub (bx pc; b .-2) may come first; each entry loads from a slot that starts out as
  // the PLT's address (the first entry resolves it lazily).
  uint64_t at = 20, stubs = 0, entries = 0;
  std::map<uint64_t, uint64_t> entry_slots;
  // Mapping symbols: the first entry's code and data word, then ARM code only where the state changes back from
  // Thumb (after a stub) or starts after the data word.
  std::set<std::string> mapping{"$a 0", "$d 16"};
  if (word_at(plt, 20) != 0xe7fd4778) mapping.insert("$a 20");
  while (at + 12 <= plt.bytes.size()) {
    if (word_at(plt, at) == 0xe7fd4778) {
      ++stubs;
      mapping.insert("$t " + std::to_string(at));
      at += 4;
      mapping.insert("$a " + std::to_string(at));
    }
    const uint32_t i0 = word_at(plt, at), i1 = word_at(plt, at + 4), i2 = word_at(plt, at + 8);
    ASSERT_EQ(i0 & 0xffffff00, 0xe28fc600u) << at;
    ASSERT_EQ(i1 & 0xffffff00, 0xe28cca00u) << at;
    ASSERT_EQ(i2 & 0xfffff000, 0xe5bcf000u) << at;
    const uint64_t slot = plt.vma + at + 8 + ((i0 & 0xff) << 20) + ((i1 & 0xff) << 12) + (i2 & 0xfff);
    ASSERT_TRUE(slot >= gotplt.vma + 12 && slot + 4 <= gotplt.vma + gotplt.bytes.size()) << at;
    EXPECT_EQ(word_at(gotplt, slot - gotplt.vma), plt.vma);
    entry_slots[at] = slot;
    ++entries;
    at += 12;
  }
  EXPECT_EQ(at, plt.bytes.size());
  EXPECT_EQ(stubs, 1u);
  std::set<std::string> found;
  for (const auto& r : readelf_rows("-s", lib)) {
    if (!is_symbol_row(r) || r[7].size() != 2 || r[7][0] != '$') continue;
    const uint64_t address = std::stoull(r[1], nullptr, 16);
    if (address >= plt.vma && address < plt.vma + plt.bytes.size())
      found.insert(r[7] + " " + std::to_string(address - plt.vma));
  }
  EXPECT_EQ(found, mapping);
  EXPECT_EQ(entries, (gotplt.bytes.size() - 12) / 4);

  // The "@plt" symbols sit on the entries (after a stub), named by the JUMP_SLOT relocation of each entry's slot.
  EXPECT_EQ(armlinktest::plt_symbols(lib, nullptr), expected_plt_symbols(lib, entry_slots));
  // A PLT whose first entry is of no known layout gives none.
  std::vector<uint8_t> bytes = kovtest::read_file(lib);
  const uint64_t plt_offset = armlinktest::file_offset_of(lib, plt.vma);
  ASSERT_NE(plt_offset, 0u);
  bytes[plt_offset] ^= 0xff;
  const std::string spoiled = dir.file("spoiled.so");
  kovtest::write_file(spoiled, bytes);
  int64_t made = 0;
  EXPECT_TRUE(armlinktest::plt_symbols(spoiled, &made).empty());
  EXPECT_EQ(made, -1);
}

// The 12-byte PLT entries reach a slot at most 256 MiB above them: a ".got.plt" further up, or below the PLT, fails
// the link with a message that names the entry, where the entry would have loaded another word. (The long entries
// of arm_select_long_plt reach any slot: ArmLinkTable.LongPltEntriesReachTheirSlots.)
TEST(ArmDynamic, ShortPltEntryOutOfReachFailsTheLink) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string calls = armlinktest::assemble(dir, "calls", CALLS_S, "armv7a-none-eabi");
  ASSERT_FALSE(calls.empty());
  struct placement {
    const char* name;
    uint64_t base;       // where the PLT goes, with the code
    uint64_t got_plt;    // where ".got.plt" goes
    bool fails;
  } placements[] = {{"near", 0x10000, 0x10000 + 0x0ff00000, false},
                    {"far above", 0x10000, 0x10000 + 0x10010000, true},
                    {"below", 0x20000000, 0x100000, true}};
  for (const placement& p : placements) {
    SCOPED_TRACE(p.name);
    linkdrv::settings s = settings_for("elf32-littlearm", linkdrv::output_kind::shared);
    s.base_address = p.base;
    s.section_start[".got.plt"] = p.got_plt;
    std::string diagnostics;
    const std::string lib = armlinktest::driver_link(dir, std::string("lib") + std::to_string(p.got_plt) + ".so",
                                                     {calls}, s, &diagnostics);
    EXPECT_EQ(lib.empty(), p.fails) << diagnostics;
    EXPECT_EQ(diagnostics.find("assertion"), std::string::npos) << diagnostics;
    EXPECT_EQ(diagnostics.find("error: the PLT entry at 0x") != std::string::npos &&
                  diagnostics.find("cannot reach its GOT slot at 0x") != std::string::npos,
              p.fails)
        << diagnostics;
    if (p.fails) continue;
    auto sections = armlinktest::sections_of(lib);
    EXPECT_EQ(sections[".got.plt"].vma, p.got_plt);
  }
}

// An indirect function of a static program: called through its ".iplt" entry, whose slot an R_ARM_IRELATIVE
// relocation fills from the resolver, as in ld.lld's link.
TEST(ArmDynamic, StaticIndirectFunctionGoesThroughTheIplt) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string object = compile(dir, "ifunc", R"(
static int impl(int x) { return x + 7; }
static void* resolve(void) { return (void*)impl; }
int fi(int) __attribute__((ifunc("resolve")));
int main(void) { return fi(1); }
)", "-fno-pic");
  ASSERT_FALSE(object.empty());
  std::string diagnostics;
  const std::string ours = armlinktest::driver_link(
      dir, "ifunc", {object}, settings_for("elf32-littlearm", linkdrv::output_kind::executable), &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  const std::string theirs = dir.file("ifunc.lld");
  ASSERT_TRUE(kovtest::run("ld.lld -static -e main -o '" + theirs + "' '" + object + "'"));
  EXPECT_EQ(dynamic_relocs_of(ours), dynamic_relocs_of(theirs));
  EXPECT_EQ(dynamic_relocs_of(ours), (std::multiset<std::string>{"R_ARM_IRELATIVE "}));
  // The driver places ".iplt" in the PLT's output section: one 12-byte ARM entry and no first entry.
  EXPECT_EQ(section_size(ours, ".plt"), 12u);
}

// TLS descriptors of a library, used from ARM (BL) and Thumb (BLX) code: one descriptor in ".got.plt" bound by
// R_ARM_TLS_DESC, the calls going to the PLT's call trampoline, the lazy trampoline and its GOT word named by
// DT_TLSDESC_PLT and DT_TLSDESC_GOT. (The second use of the descriptor once reported a failed assertion and tried
// to add its relocation again.)
TEST(ArmDynamic, TlsDescriptorsOfALibrary) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  constexpr const char* DESC_S = R"(
    .syntax unified
    .cpu cortex-a8
    .text
    .globl getx
    .type getx, %function
getx:
    push {lr}
    ldr r0, .Lx
.Lcall:
    bl x(tlscall)
    pop {pc}
    .p2align 2
.Lx:
    .word x(tlsdesc) + (. - .Lcall)
    .thumb
    .globl tgetx
    .type tgetx, %function
    .thumb_func
tgetx:
    push {lr}
    ldr r0, .Ltx
.Ltcall:
    blx x(tlscall)
    pop {pc}
    .p2align 2
.Ltx:
    .word x(tlsdesc) + (. - .Ltcall + 1)
    .section .tbss,"awT",%nobits
    .globl x
x:  .space 4
)";
  const std::string object = armlinktest::assemble(dir, "desc", DESC_S, "armv7a-linux-eabihf");
  ASSERT_FALSE(object.empty());
  std::string diagnostics;
  const std::string lib = armlinktest::driver_link(dir, "libdesc.so", {object},
                                                   settings_for("elf32-littlearm", linkdrv::output_kind::shared),
                                                   &diagnostics);
  ASSERT_FALSE(lib.empty()) << diagnostics;
  EXPECT_EQ(diagnostics.find("assertion"), std::string::npos) << diagnostics;
  EXPECT_EQ(dynamic_relocs_of(lib), (std::multiset<std::string>{"R_ARM_TLS_DESC x"}));
  auto sections = armlinktest::sections_of(lib);
  const armlinktest::placed_section& plt = sections[".plt"];
  const armlinktest::placed_section& got = sections[".got"];
  std::map<std::string, uint64_t> tags = dynamic_tags_of(lib);
  const uint64_t lazy = tags["(TLSDESC_PLT)"], lazy_got = tags["(TLSDESC_GOT)"];
  ASSERT_GE(lazy, plt.vma + 20);
  EXPECT_EQ(words_at(plt, lazy - plt.vma, 6),
            (std::vector<uint32_t>{0xe52d2004, 0xe59f200c, 0xe59f100c, 0xe79f2002, 0xe081100f, 0xe12fff12}));
  EXPECT_EQ(word_at(plt, lazy - plt.vma + 24), static_cast<uint32_t>(lazy_got - lazy - 20));
  ASSERT_GE(lazy_got, got.vma);
  EXPECT_EQ(word_at(got, lazy_got - got.vma), 0u);
  // The call trampoline follows the first entry, before the lazy one.
  EXPECT_EQ(words_at(plt, 20, 3), (std::vector<uint32_t>{0xe08e0000, 0xe5901004, 0xe12fff11}));
  EXPECT_EQ(lazy, plt.vma + 32);
}

// DT_INIT of a Thumb initialiser is entered in Thumb state (bit 0 set); DT_FINI of an ARM one is its address.
TEST(ArmDynamic, ThumbInitialiserHasTheThumbBit) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  // A v7 object: calls into it switch state with BLX, so its exported Thumb function needs no ARM glue.
  const std::string object = armlinktest::assemble(dir, "initfini", R"(
    .arch armv7-a
    .syntax unified
    .text
    .globl _init, _fini
    .type _init, %function
    .type _fini, %function
    .arm
_fini:
    bx lr
    .thumb
    .thumb_func
_init:
    bx lr
)", "armv7a-linux-eabihf");
  ASSERT_FALSE(object.empty());
  linkdrv::settings s = settings_for("elf32-littlearm", linkdrv::output_kind::shared);
  s.output_name = dir.file("libinit.so");
  linkdrv::link l(s);
  l.info().init_function = "_init";
  l.info().fini_function = "_fini";
  ASSERT_TRUE(l.ok() && l.add(object) && armlinktest::lay_out(l) && l.final_link() && l.write_output())
      << l.all_diagnostics();
  std::map<std::string, uint64_t> tags = dynamic_tags_of(s.output_name);
  const uint64_t init = armlinktest::symbol_value(s.output_name, "_init");
  const uint64_t fini = armlinktest::symbol_value(s.output_name, "_fini");
  EXPECT_EQ(init & 1, 1u);
  EXPECT_EQ(tags["(INIT)"], init);
  EXPECT_EQ(tags["(FINI)"], fini);
  EXPECT_EQ(fini & 1, 0u);
}

// An exported Thumb function of an ARMv4T library (no BLX): ARM callers of other modules enter it through
// position-independent ARM-to-Thumb glue, which its dynamic symbol names, while "__real_tf" keeps the Thumb entry.
TEST(ArmDynamic, ExportedThumbFunctionGetsArmGlue) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string c = dir.file("tf.c"), o = dir.file("tf.o");
  kovtest::write_file(c, "int tf(int x) { return x + 3; }\n");
  ASSERT_TRUE(kovtest::run(std::string("clang --target=armv4t-linux-eabi -mthumb -fPIC ") + FLAGS + " -c '" + c +
                           "' -o '" + o + "'"));
  linkdrv::settings s = settings_for("elf32-littlearm", linkdrv::output_kind::shared);
  s.output_name = dir.file("libtf.so");
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(o) && l.merge_private_data());
  kov_link_info* info = &l.info();
  kov_file* owner = l.inputs().front();
  ASSERT_TRUE(arm_set_glue_owner(owner, info) && arm_make_glue_sections(owner, info));
  ASSERT_TRUE(armlinktest::lay_out_merged(l) && l.final_link() && l.write_output()) << l.all_diagnostics();

  const uint64_t real = armlinktest::symbol_value(s.output_name, "__real_tf");
  const uint64_t glue = armlinktest::symbol_value(s.output_name, "__tf_from_arm");
  ASSERT_EQ(real & 1, 1u);
  ASSERT_NE(glue, 0u);
  EXPECT_EQ(glue & 1, 0u);
  EXPECT_EQ(dynamic_symbols_of(s.output_name), (std::set<std::string>{"tf GLOBAL DEFAULT"}));
  uint64_t exported = 0;
  for (const auto& r : readelf_rows("--dyn-syms", s.output_name))
    if (is_symbol_row(r) && r[7] == "tf") exported = std::stoull(r[1], nullptr, 16);
  EXPECT_EQ(exported, glue);
  auto sections = armlinktest::sections_of(s.output_name);
  const armlinktest::placed_section& text_section = sections[".text"];
  ASSERT_GE(glue, text_section.vma);
  const uint64_t at = glue - text_section.vma;
  EXPECT_EQ(words_at(text_section, at, 4),
            (std::vector<uint32_t>{0xe59fc004, 0xe08cc00f, 0xe12fff1c, static_cast<uint32_t>((real - (glue + 12)) | 1)}));
}

// A BE8 library: the PLT's instructions are stored little-endian like the rest of its code, its data words (the
// first entry's distance to ".got.plt") and the GOT-PLT slots big-endian.
TEST(ArmDynamic, Be8PltCodeLittleDataBig) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string calls = armlinktest::assemble(dir, "calls", CALLS_S, "armebv7a-none-eabi");
  ASSERT_FALSE(calls.empty());
  std::string diagnostics;
  const std::string lib = armlinktest::driver_link(
      dir, "libbe8.so", {calls}, settings_for("elf32-bigarm", linkdrv::output_kind::shared), &diagnostics,
      [](linkdrv::link& l) {
        arm_set_code_byte_swap(&l.info(), 1);
        return true;
      });
  ASSERT_FALSE(lib.empty()) << diagnostics;
  auto sections = armlinktest::sections_of(lib);
  const armlinktest::placed_section& plt = sections[".plt"];
  const armlinktest::placed_section& gotplt = sections[".got.plt"];
  ASSERT_EQ(plt.bytes.size(), 20u + 2 * 12);
  auto big = [](const armlinktest::placed_section& s, uint64_t at) {
    const uint8_t* p = s.bytes.data() + at;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  EXPECT_EQ(words_at(plt, 0, 4), (std::vector<uint32_t>{0xe52de004, 0xe59fe004, 0xe08fe00e, 0xe5bef008}));
  EXPECT_EQ(big(plt, 16), static_cast<uint32_t>(gotplt.vma - (plt.vma + 16)));
  for (uint64_t at = 20; at < plt.bytes.size(); at += 12) EXPECT_EQ(word_at(plt, at) & 0xffffff00, 0xe28fc600u) << at;
  EXPECT_EQ(big(gotplt, 12), plt.vma);
  EXPECT_EQ(big(gotplt, 16), plt.vma);
}

// Big-endian code that is not BE8 (BE32) stores each Thumb halfword big-endian, the first instruction at the lower
// address: the Thumb stub in front of an ARM entry is BX pc (4778), then B .-2 (e7fd), so that a Thumb caller
// switches to the entry after it, and a Thumb-only PLT starts with PUSH {lr} (b500), then LDR.W lr, [pc, #8]
// (f8df e008). (llvm-objdump reads every big-endian ARM file's code as BE8 code.)
TEST(ArmDynamic, Be32ThumbPltHalfwordsInOrder) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string tail = armlinktest::assemble(dir, "tail", TAIL_S, "thumbebv7a-none-eabi");
  const std::string c = dir.file("m.c"), m = dir.file("m.o");
  kovtest::write_file(c, "extern int other(int);\nint api(int x) { return other(x) + 1; }\n");
  ASSERT_TRUE(kovtest::run(std::string("clang --target=thumbebv7m-none-eabi -fPIC ") + FLAGS + " -c '" + c + "' -o '" +
                           m + "'"));
  ASSERT_FALSE(tail.empty());
  struct plt_case {
    const char* name;
    std::string object;
    uint64_t at;                  // the halfwords' offset in ".plt"
    std::vector<uint8_t> bytes;   // as the file holds them
  } cases[] = {{"stub", tail, 20, {0x47, 0x78, 0xe7, 0xfd}}, {"thumb-only", m, 0, {0xb5, 0x00, 0xf8, 0xdf, 0xe0, 0x08}}};
  for (const plt_case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string diagnostics;
    const std::string lib = armlinktest::driver_link(dir, std::string("lib") + k.name + ".so", {k.object},
                                                     settings_for("elf32-bigarm", linkdrv::output_kind::shared),
                                                     &diagnostics);
    ASSERT_FALSE(lib.empty()) << diagnostics;
    auto sections = armlinktest::sections_of(lib);
    const armlinktest::placed_section& plt = sections[".plt"];
    ASSERT_GE(plt.bytes.size(), k.at + k.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(plt.bytes.begin() + k.at, plt.bytes.begin() + k.at + k.bytes.size()), k.bytes);
    // The entry's "@plt" symbol comes after the stub (or after the Thumb-only first entry).
    int64_t made = 0;
    const std::set<std::string> symbols = armlinktest::plt_symbols(lib, &made);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(symbols.size(), 1u);
    const std::string entry = symbols.empty() ? "" : symbols.begin()->substr(symbols.begin()->find(' ') + 1);
    EXPECT_EQ(entry, k.at == 0 ? "16" : "24");
  }
}

// A Thumb-only (v7-M) library: the Thumb-2 first entry and entries (MOVW/MOVT of the slot's distance, ADD ip, pc,
// LDR.W pc, [ip]), slots that start as the PLT's address with the Thumb bit, its mapping symbols and its "@plt"
// symbols.
TEST(ArmDynamic, ThumbOnlyPlt) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string c = dir.file("m.c"), o = dir.file("m.o");
  kovtest::write_file(c, "extern int other(int);\nint api(int x) { return other(x) + 1; }\n");
  ASSERT_TRUE(kovtest::run(std::string("clang --target=thumbv7m-none-eabi -fPIC ") + FLAGS + " -c '" + c + "' -o '" + o +
                           "'"));
  std::string diagnostics;
  const std::string lib = armlinktest::driver_link(dir, "libm.so", {o},
                                                   settings_for("elf32-littlearm", linkdrv::output_kind::shared),
                                                   &diagnostics);
  ASSERT_FALSE(lib.empty()) << diagnostics;
  auto sections = armlinktest::sections_of(lib);
  const armlinktest::placed_section& plt = sections[".plt"];
  const armlinktest::placed_section& gotplt = sections[".got.plt"];
  ASSERT_EQ(plt.bytes.size(), 32u);
  EXPECT_EQ(words_at(plt, 0, 4), (std::vector<uint32_t>{0xf8dfb500, 0x44fee008, 0xff08f85e,
                                                         static_cast<uint32_t>(gotplt.vma - (plt.vma + 12))}));
  const uint32_t movw = word_at(plt, 16), movt = word_at(plt, 20);
  EXPECT_EQ(movw & 0x8f00fbf0, 0x0c00f240u);
  EXPECT_EQ(movt & 0x8f00fbf0, 0x0c00f2c0u);
  EXPECT_EQ(words_at(plt, 24, 2), (std::vector<uint32_t>{0xf8dc44fc, 0xe7fcf000}));
  auto imm16 = [](uint32_t w) {
    return (w >> 16 & 0xff) | (w >> 28 & 7) << 8 | (w >> 10 & 1) << 11 | (w & 0xf) << 12;
  };
  const uint64_t slot = plt.vma + 16 + 12 + (uint64_t{imm16(movt)} << 16 | imm16(movw));
  EXPECT_EQ(slot, gotplt.vma + 12);
  EXPECT_EQ(word_at(gotplt, 12), plt.vma | 1);
  EXPECT_EQ(armlinktest::plt_symbols(lib, nullptr), (std::set<std::string>{"other@plt 16"}));
}

// FDPIC: 40-byte entries without a first entry, function-descriptor slots that start in the entry's lazy half
// (entry + 24, then 0xffffffff), R_ARM_FUNCDESC_VALUE relocations, and ".rofixup" exactly filled by the GOT's own
// address. FDPIC objects are plain EABI objects marked with their OS/ABI byte.
TEST(ArmDynamic, FdpicEntriesDescriptorsAndFixups) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const built o = build_objects(dir);
  ASSERT_TRUE(o.ok());
  std::vector<std::string> marked;
  for (const std::string& path : {o.lib, o.thumb, o.tail}) {
    std::vector<uint8_t> bytes = kovtest::read_file(path);
    ASSERT_GT(bytes.size(), 8u);
    bytes[7] = 65;  // ELFOSABI_ARM_FDPIC
    marked.push_back(path + ".fdpic.o");
    kovtest::write_file(marked.back(), bytes);
  }
  std::string diagnostics;
  const std::string lib = armlinktest::driver_link(dir, "libfd.so", marked,
                                                   settings_for("elf32-littlearm-fdpic", linkdrv::output_kind::shared),
                                                   &diagnostics);
  ASSERT_FALSE(lib.empty()) << diagnostics;
  auto sections = armlinktest::sections_of(lib);
  const armlinktest::placed_section& plt = sections[".plt"];
  const armlinktest::placed_section& gotplt = sections[".got.plt"];
  const armlinktest::placed_section& rofixup = sections[".rofixup"];
  const uint64_t slots = (gotplt.bytes.size() - 12) / 8;
  ASSERT_GT(slots, 0u);
  uint64_t at = 0, stubs = 0;
  std::map<uint64_t, uint64_t> entry_slots;
  for (uint64_t k = 0; k < slots; ++k) {
    if (word_at(plt, at) == 0xe7fd4778) at += 4, ++stubs;
    EXPECT_EQ(words_at(plt, at, 4), (std::vector<uint32_t>{0xe59fc008, 0xe08cc009, 0xe59c9004, 0xe59cf000})) << k;
    const uint32_t got_offset = word_at(plt, at + 16);
    entry_slots[at] = gotplt.vma + got_offset;
    EXPECT_EQ(got_offset, 12 + 8 * k);
    EXPECT_EQ(word_at(plt, at + 20), 8 * k);  // this entry's relocation in ".rel.plt"
    EXPECT_EQ(words_at(plt, at + 24, 4), (std::vector<uint32_t>{0xe51fc00c, 0xe92d1000, 0xe599c004, 0xe599f000}));
    EXPECT_EQ(words_at(gotplt, got_offset, 2),
              (std::vector<uint32_t>{static_cast<uint32_t>(plt.vma + at + 24), 0xffffffff}));
    at += 40;
  }
  EXPECT_EQ(at, plt.bytes.size());
  EXPECT_EQ(words_at(rofixup, 0, 8), (std::vector<uint32_t>{static_cast<uint32_t>(gotplt.vma)}));
  const std::string relocs = kovtest::run_output("llvm-readelf -r --wide '" + lib + "'");
  size_t funcdesc = 0;
  for (size_t p = relocs.find(" 000"); p != std::string::npos; p = relocs.find(" 000", p + 1))
    if (relocs.compare(p + 7, 2, "a4") == 0) ++funcdesc;  // R_ARM_FUNCDESC_VALUE, type 164
  EXPECT_EQ(funcdesc, slots);
  // The "@plt" symbols sit on the entries, after the Thumb stub of ttail's B.W, named by the R_ARM_FUNCDESC_VALUE
  // of each entry's slot; a reader of the file by its plain vector walks the FDPIC layout too.
  EXPECT_EQ(stubs, 1u);
  std::map<uint64_t, std::string> slot_names;
  for (const auto& r : readelf_rows("-r", lib))
    if (r.size() > 4 && r[0].size() == 8 && r[1].size() == 8 && r[1].compare(6, 2, "a4") == 0)
      slot_names[std::stoull(r[0], nullptr, 16)] = r[4] + "@plt";
  std::set<std::string> expected;
  for (const auto& [entry, slot] : entry_slots) expected.insert(slot_names[slot] + " " + std::to_string(entry));
  EXPECT_EQ(armlinktest::plt_symbols(lib, nullptr, "elf32-littlearm-fdpic"), expected);
  EXPECT_EQ(armlinktest::plt_symbols(lib, nullptr), expected);
}

// An FDPIC program whose code refers to no GOT entry, or that has no relocation at all, still has its GOT, found
// by the loader through the last ".rofixup" word, as a position-independent one has (once the sizing asserted and
// the program got no fixup, and then a program without relocations was refused).
TEST(ArmDynamic, FdpicProgramWithoutGotReferencesHasItsGotFixup) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string calls =
      compile(dir, "calls", "static int g(int x) { return x + 1; }\nint main(void) { return g(3); }\n", "-fno-pic");
  const std::string bare =
      armlinktest::assemble(dir, "bare", "  .text\n  .globl main\n  .type main, %function\nmain:\n  bx lr\n",
                            "armv7a-none-eabi");
  for (const std::string& object : {calls, bare}) {
    ASSERT_FALSE(object.empty());
    std::vector<uint8_t> bytes = kovtest::read_file(object);
    ASSERT_GT(bytes.size(), 8u);
    bytes[7] = 65;  // ELFOSABI_ARM_FDPIC
    const std::string marked = object + ".fdpic.o";
    kovtest::write_file(marked, bytes);
    for (linkdrv::output_kind kind :
         {linkdrv::output_kind::executable, linkdrv::output_kind::pie, linkdrv::output_kind::shared}) {
      const char* name = kind == linkdrv::output_kind::pie ? "pie" : kind == linkdrv::output_kind::shared ? "so" : "exe";
      SCOPED_TRACE(object + " " + name);
      std::string diagnostics;
      const std::string exe = armlinktest::driver_link(dir, name, {marked},
                                                       settings_for("elf32-littlearm-fdpic", kind), &diagnostics);
      ASSERT_FALSE(exe.empty()) << diagnostics;
      EXPECT_EQ(diagnostics.find("assertion"), std::string::npos) << diagnostics;
      auto sections = armlinktest::sections_of(exe);
      const uint64_t got = armlinktest::symbol_value(exe, "_GLOBAL_OFFSET_TABLE_");
      ASSERT_NE(got, 0u);
      EXPECT_EQ(words_at(sections[".rofixup"], 0, 8), (std::vector<uint32_t>{static_cast<uint32_t>(got)}));
    }
  }
}

// The FDPIC rule for section symbols in the dynamic symbol table: code and data (and a section not yet typed)
// keep theirs, every other kind of section is omitted.
TEST(ArmDynamic, FdpicOmitsSectionSymbolsOfOtherKinds) {
  struct row {
    uint32_t type;
    bool omitted;
  } rows[] = {{elf::SHT_NULL, false}, {elf::SHT_PROGBITS, false}, {elf::SHT_NOBITS, false},
              {elf::SHT_NOTE, true},  {0x70000001, true} /* SHT_ARM_EXIDX */, {elf::SHT_INIT_ARRAY, true}};
  scratch_dir dir;
  kov_file* f = kov_open_for_writing(dir.file("x.o").c_str(), "elf32-littlearm-fdpic");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(kov_assign_format(f, KOV_FORMAT_OBJECT));
  kov_section* s = kov_add_section_anyhow(f, ".x");
  ASSERT_NE(s, nullptr);
  for (const row& r : rows) {
    elf_section_data(s)->header.sh_type = r.type;
    EXPECT_EQ(arm_fdpic_omit_section_dynsym(f, nullptr, s), r.omitted) << r.type;
  }
  kov_close_file(f);
}

constexpr const char* CALLS_RELA_YAML = R"(--- !ELF
FileHeader:
  Class: ELFCLASS32
  Data: ELFDATA2LSB
  Type: ET_REL
  Machine: EM_ARM
  Flags: [ EF_ARM_EABI_VER5 ]
Sections:
  - Name: .text
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]
    AddressAlign: 4
    Content: "000000eb000000eb1eff2fe1"
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Relocations:
      - Offset: 0
        Symbol: ext1
        Type: R_ARM_CALL
        Addend: -8
      - Offset: 4
        Symbol: ext2
        Type: R_ARM_CALL
        Addend: -8
Symbols:
  - Name: f
    Type: STT_FUNC
    Section: .text
    Binding: STB_GLOBAL
  - Name: ext1
    Binding: STB_GLOBAL
  - Name: ext2
    Binding: STB_GLOBAL
)";

constexpr const char* EXT_S = R"(
    .text
    .globl ext1, ext2
    .type ext1, %function
    .type ext2, %function
ext1: bx lr
ext2: bx lr
)";

std::string hex(uint64_t v, bool padded = true) {
  char text[32];
  std::snprintf(text, sizeof text, padded ? "%08llx" : "%llx", static_cast<unsigned long long>(v));
  return text;
}

// VxWorks and NaCl shared libraries. VxWorks entries load their slot by its offset from the module's GOT (r9) and
// jump back to the loader's resolver through the GOT's third word; NaCl entries are 16-byte bundles after a
// 64-byte first entry and branch to the common tail at byte 44 of it, where the "@plt" symbols are made.
TEST(ArmDynamic, VxWorksAndNaClEntries) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-mc")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string calls = armlinktest::assemble(dir, "calls", CALLS_S, "armv7a-none-eabi");
  ASSERT_FALSE(calls.empty());
  std::string diagnostics;

  linkdrv::settings nacl_settings = settings_for("elf32-littlearm-nacl", linkdrv::output_kind::shared);
  const std::string nacl = armlinktest::driver_link(dir, "libnacl.so", {calls}, nacl_settings, &diagnostics);
  ASSERT_FALSE(nacl.empty()) << diagnostics;
  auto sections = armlinktest::sections_of(nacl);
  const armlinktest::placed_section& plt = sections[".plt"];
  const armlinktest::placed_section& gotplt = sections[".got.plt"];
  ASSERT_EQ(plt.bytes.size(), 64u + 2 * 16);
  EXPECT_EQ(plt.vma % 16, 0u);
  EXPECT_EQ(words_at(plt, 12, 8), (std::vector<uint32_t>{0xe52dc008, 0xe3ccc103, 0xe59cc000, 0xe3ccc13f, 0xe12fff1c,
                                                        0xe320f000, 0xe320f000, 0xe320f000}));
  for (uint64_t k = 0; k < 2; ++k) {
    const uint64_t at = 64 + 16 * k;
    const uint32_t movw = word_at(plt, at), movt = word_at(plt, at + 4);
    EXPECT_EQ(movw & 0xfff0f000, 0xe300c000u);
    EXPECT_EQ(movt & 0xfff0f000, 0xe340c000u);
    EXPECT_EQ(word_at(plt, at + 8), 0xe08cc00fu);
    const uint64_t d = ((movt & 0xfff) | (movt & 0xf0000) >> 4) << 16 | (movw & 0xfff) | (movw & 0xf0000) >> 4;
    EXPECT_EQ(plt.vma + at + 16 + d, gotplt.vma + 12 + 4 * k);
    const uint32_t b = word_at(plt, at + 12);
    EXPECT_EQ(b >> 24, 0xeau);
    EXPECT_EQ(plt.vma + at + 20 + (static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(b << 8) >> 8)) << 2),
              plt.vma + 44);
  }
  // "@plt" symbols at PLT + 64 + 16 x index.
  std::set<std::string> names;
  for (const std::string& symbol : armlinktest::plt_symbols(nacl, nullptr, "elf32-littlearm-nacl"))
    names.insert(symbol.substr(symbol.find(' ') + 1));
  EXPECT_EQ(names, (std::set<std::string>{"64", "80"}));
  EXPECT_EQ(armlinktest::plt_symbols(nacl, nullptr, "elf32-littlearm-nacl").count("ext1@plt 64") +
                armlinktest::plt_symbols(nacl, nullptr, "elf32-littlearm-nacl").count("ext1@plt 80"),
            1u);

  // The VxWorks vector reads addends from RELA relocations, which yaml2obj writes.
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  const std::string yaml = dir.file("calls.yaml"), rela = dir.file("calls-rela.o");
  kovtest::write_file(yaml, CALLS_RELA_YAML);
  ASSERT_TRUE(kovtest::run("yaml2obj '" + yaml + "' -o '" + rela + "'"));
  const std::string vx = armlinktest::driver_link(
      dir, "libvx.so", {rela}, settings_for("elf32-littlearm-vxworks", linkdrv::output_kind::shared), &diagnostics);
  ASSERT_FALSE(vx.empty()) << diagnostics;
  sections = armlinktest::sections_of(vx);
  const armlinktest::placed_section& vplt = sections[".plt"];
  ASSERT_EQ(vplt.bytes.size(), 2u * 24);
  std::map<uint64_t, uint64_t> entry_slots;
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(words_at(vplt, 24 * k, 6),
              (std::vector<uint32_t>{0xe59fc000, 0xe79cf009, 12 + 4 * k, 0xe59fc000, 0xe599f008, 12 * k}));
    entry_slots[24 * k] = sections[".got.plt"].vma + 12 + 4 * k;
  }
  // "@plt" symbols on the 24-byte entries, from the start of a shared object's PLT.
  const std::set<std::string> vx_symbols = expected_plt_symbols(vx, entry_slots);
  EXPECT_EQ(vx_symbols.size(), 2u);
  EXPECT_EQ(armlinktest::plt_symbols(vx, nullptr, "elf32-littlearm-vxworks"), vx_symbols);
  EXPECT_EQ(kovtest::run_output("llvm-readelf -S --wide '" + vx + "'").find(".rela.plt.unloaded"), std::string::npos);

  // A VxWorks executable against a library that defines the two functions: a 16-byte first entry, entries that
  // load their slot's absolute address and branch back to the first one, and the loader's unloaded relocations of
  // the PLT: the first entry's GOT word, then per entry its GOT-slot word and the slot itself.
  const std::string ext = armlinktest::assemble(dir, "ext", EXT_S, "armv7a-none-eabi");
  ASSERT_FALSE(ext.empty());
  const std::string libext = armlinktest::driver_link(
      dir, "libext.so", {ext}, settings_for("elf32-littlearm-vxworks", linkdrv::output_kind::shared), &diagnostics);
  ASSERT_FALSE(libext.empty()) << diagnostics;
  linkdrv::settings exe_settings = settings_for("elf32-littlearm-vxworks", linkdrv::output_kind::executable);
  exe_settings.entry = "f";
  const std::string exe = armlinktest::driver_link(dir, "vx.exe", {rela, libext}, exe_settings, &diagnostics);
  ASSERT_FALSE(exe.empty()) << diagnostics;
  sections = armlinktest::sections_of(exe);
  const armlinktest::placed_section& eplt = sections[".plt"];
  const armlinktest::placed_section& egot = sections[".got.plt"];
  ASSERT_EQ(eplt.bytes.size(), 16u + 2 * 24);
  EXPECT_EQ(words_at(eplt, 0, 4),
            (std::vector<uint32_t>{0xe52dc008, 0xe59fc000, 0xe59cf008, static_cast<uint32_t>(egot.vma)}));
  std::vector<std::string> expected{"R_ARM_ABS32 " + hex(eplt.vma + 12) + " _GLOBAL_OFFSET_TABLE_ 0"};
  entry_slots.clear();
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t offset = 16 + 24 * k;
    entry_slots[offset] = egot.vma + 12 + 4 * k;
    const uint32_t branch = 0xea000000 | (static_cast<uint32_t>(-static_cast<int32_t>((offset + 24) >> 2)) & 0xffffff);
    EXPECT_EQ(words_at(eplt, offset, 6),
              (std::vector<uint32_t>{0xe59fc000, 0xe59cf000, static_cast<uint32_t>(egot.vma + 12 + 4 * k), 0xe59fc000,
                                     branch, 12 * k}));
    expected.push_back("R_ARM_ABS32 " + hex(eplt.vma + offset + 8) + " _GLOBAL_OFFSET_TABLE_ " + hex(12 + 4 * k, false));
    expected.push_back("R_ARM_ABS32 " + hex(egot.vma + 12 + 4 * k) + " _PROCEDURE_LINKAGE_TABLE_ 0");
  }
  std::vector<std::string> unloaded;
  bool inside = false;
  for (const auto& r : readelf_rows("-r", exe)) {
    if (r.size() >= 3 && r[0] == "Relocation" && r[1] == "section") inside = r[2] == "'.rela.plt.unloaded'";
    if (inside && is_reloc_row(r) && r.size() >= 7) unloaded.push_back(r[2] + " " + r[0] + " " + r[4] + " " + r[6]);
  }
  EXPECT_EQ(unloaded, expected);
  // An executable's entries follow its first entry.
  const std::set<std::string> exe_symbols = expected_plt_symbols(exe, entry_slots);
  EXPECT_EQ(exe_symbols.size(), 2u);
  EXPECT_EQ(armlinktest::plt_symbols(exe, nullptr, "elf32-littlearm-vxworks"), exe_symbols);
}

}  // namespace
