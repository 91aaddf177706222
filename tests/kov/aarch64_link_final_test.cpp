// Final links through the AArch64 back end of inputs assembled by llvm-mc: references into merged strings and
// constants, unwind tables edited by the link, calls through the PLT with an addend, and TLS sequences the link
// cannot relax.
#include "kov/elf64-aarch64.h"
#include "kov/elfxx-aarch64.h"
#include "tests/kov/aarch64-link-test-util.h"
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;
using aarch64linktest::assemble;

bool have_tools() { return kovtest::tool_exists("llvm-mc") && kovtest::tool_exists("llvm-readelf"); }

linkdrv::settings settings_for(const scratch_dir& dir, const std::string& name,
                               linkdrv::output_kind kind = linkdrv::output_kind::executable) {
  linkdrv::settings s;
  s.vector = "elf64-littleaarch64";
  s.kind = kind;
  s.base_address = 0x80000;
  s.output_name = dir.file(name);
  if (kind == linkdrv::output_kind::shared) s.soname = "liba.so";
  return s;
}

// Links the objects into a written file; the diagnostics of the link go to *diagnostics.
bool link_objects(const linkdrv::settings& s, const std::vector<std::string>& objects, std::string* diagnostics) {
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  ok = ok && aarch64linktest::lay_out(l) && l.final_link() && l.write_output();
  *diagnostics = l.all_diagnostics();
  return ok;
}

// The allocated bytes of a linked file by address, read back section by section.
class loaded_image {
 public:
  explicit loaded_image(const std::string& path) {
    kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
    if (f == nullptr) return;
    if (kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
      for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
        if ((s->flags & KOV_SEC_ALLOC) == 0 || (s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size == 0) continue;
        std::vector<uint8_t>& bytes = sections_[s->vma];
        bytes.resize(s->size);
        if (!kov_read_section_contents(f, s, bytes.data(), 0, s->size)) sections_.erase(s->vma);
        addresses_[s->name] = s->vma;
      }
    }
    kov_close_file(f);
  }
  // The bytes from an address to the end of its section; empty outside every section.
  std::string from(uint64_t address) const {
    for (const auto& [vma, bytes] : sections_)
      if (address >= vma && address < vma + bytes.size())
        return std::string(bytes.begin() + static_cast<long>(address - vma), bytes.end());
    return "";
  }
  std::string string_at(uint64_t address) const {
    std::string rest = from(address);
    size_t end = rest.find('\0');
    return end == std::string::npos ? "<unterminated>" : rest.substr(0, end);
  }
  uint64_t word_at(uint64_t address) const {
    std::string bytes = from(address);
    uint64_t v = 0;
    for (size_t k = 0; k < 8 && k < bytes.size(); ++k) v |= uint64_t{static_cast<uint8_t>(bytes[k])} << (8 * k);
    return v;
  }
  uint32_t insn_at(uint64_t address) const { return static_cast<uint32_t>(word_at(address)); }
  // The address of an output section by name, 0 when it is missing.
  uint64_t address_of(const std::string& name) const {
    auto it = addresses_.find(name);
    return it != addresses_.end() ? it->second : 0;
  }

 private:
  std::map<uint64_t, std::vector<uint8_t>> sections_;
  std::map<std::string, uint64_t> addresses_;
};

// ---------------------------------------------------------------------------------------------------------------
// References into merged strings and constants

// Each object points at its strings and constants from .data, through the section symbol (an assembler-local
// label) and through a named local; after the merge every pointer must still find its own bytes.
constexpr const char* MERGE_A = R"(
    .text
    .globl _start
_start: ret
    .section .rodata.str1.1, "aMS", %progbits, 1
.Lhello: .asciz "hello"
    .section .rodata.cst8, "aM", %progbits, 8
.Lone: .quad 0x1111111111111111
    .data
    .p2align 3
    .quad .Lhello
    .quad .Lone
)";

constexpr const char* MERGE_B = R"(
    .section .rodata.str1.1, "aMS", %progbits, 1
.Lhello: .asciz "hello"
.Lagain: .asciz "again"
named: .asciz "named"
    .section .rodata.cst8, "aM", %progbits, 8
.Lone: .quad 0x1111111111111111
.Ltwo: .quad 0x2222222222222222
    .text
load_again:
    adrp x0, .Lagain
    add x0, x0, :lo12:.Lagain
    ret
    .data
    .p2align 3
    .quad .Lhello
    .quad .Lagain
    .quad .Lagain + 2
    .quad named
    .quad .Ltwo
    .quad .Lone
)";

TEST(Aarch64MergedReferences, EveryPointerFindsItsBytesAfterTheMerge) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string a = assemble(dir, "a", MERGE_A), b = assemble(dir, "b", MERGE_B);
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::settings s = settings_for(dir, "merged.elf");
  std::string diagnostics;
  ASSERT_TRUE(link_objects(s, {a, b}, &diagnostics)) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  loaded_image image(s.output_name);
  const uint64_t data = image.address_of(".data"), text = image.address_of(".text");
  ASSERT_NE(data, 0u);
  ASSERT_NE(text, 0u);
  struct pointed {
    const char* what;
    bool string;
    const char* text;
    uint64_t constant;
  };
  const pointed expected[] = {
      {"a: hello", true, "hello", 0},        {"a: one", false, nullptr, 0x1111111111111111},
      {"b: hello", true, "hello", 0},        {"b: again", true, "again", 0},
      {"b: again + 2", true, "ain", 0},      {"b: named local", true, "named", 0},
      {"b: two", false, nullptr, 0x2222222222222222}, {"b: one", false, nullptr, 0x1111111111111111},
  };
  for (size_t k = 0; k < std::size(expected); ++k) {
    SCOPED_TRACE(expected[k].what);
    uint64_t target = image.word_at(data + 8 * k);
    if (expected[k].string) EXPECT_EQ(image.string_at(target), expected[k].text);
    else EXPECT_EQ(image.word_at(target), expected[k].constant);
  }
  // The page and low-12 pair of b's code (after a's one instruction) finds "again" too.
  const uint64_t adrp_at = text + 4;
  const uint32_t adrp = image.insn_at(adrp_at), add = image.insn_at(adrp_at + 4);
  const uint64_t page = (adrp_at & ~uint64_t{0xfff}) +
                        (aarch64_sign_extend_from(aarch64_get_adr_immediate(adrp), 21) << 12);
  EXPECT_EQ(image.string_at(page + ((add >> 10) & 0xfff)), "again");
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Unwind tables edited by the link

// Two units with unwind tables: the second one's CIE is the first one's, so the link drops it and the second
// .eh_frame shrinks while its relocations still count in its own bytes. b's data points at a local function, as
// references through local symbols do.
constexpr const char* UNWIND_A = R"(
    .text
    .globl _start
    .type _start, %function
_start:
    .cfi_startproc
    stp x29, x30, [sp, #-16]!
    .cfi_def_cfa_offset 16
    bl f
    ldp x29, x30, [sp], #16
    ret
    .cfi_endproc
    .size _start, .-_start
)";

constexpr const char* UNWIND_B = R"(
    .text
    .globl f
    .type f, %function
f:
    .cfi_startproc
    nop
    ret
    .cfi_endproc
    .size f, .-f
    .type g, %function
g:
    .cfi_startproc
    ret
    .cfi_endproc
    .size g, .-g
    .data
    .p2align 3
pointer_to_g:
    .quad g
)";

// A second unit written out by hand: its CIE is the same as the assembler's, and a local label marks the FDE of
// h, so that the link moves a local symbol when it drops the CIE.
constexpr const char* UNWIND_BY_HAND = R"(
    .text
    .type h, %function
h:  ret
    .size h, .-h
    .globl f
    .type f, %function
f:  ret
    .size f, .-f
    .section .eh_frame, "a", %progbits
    .p2align 3
    .word 0x10, 0
    .byte 1
    .asciz "zR"
    .byte 1, 0x7c, 0x1e, 1, 0x1b, 0x0c, 0x1f, 0
frame_h:
    .word 0x10, 0x18
    .word h - .
    .word 4
    .byte 0, 0, 0, 0
    .word 0x10, 0x2c
    .word f - .
    .word 4
    .byte 0, 0, 0, 0
    .data
    .p2align 3
    .quad h
)";

// The FDEs of a linked file as llvm-dwarfdump reads them: code range "start...end" -> offset in .eh_frame.
std::map<std::string, uint64_t> fdes_of(const std::string& path) {
  std::map<std::string, uint64_t> fdes;
  std::istringstream in(kovtest::run_output("llvm-dwarfdump --eh-frame '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    size_t pc = line.find("pc=");
    if (line.find(" FDE ") != std::string::npos && pc != std::string::npos)
      fdes[line.substr(pc + 3)] = std::stoull(line.substr(0, 8), nullptr, 16);
  }
  return fdes;
}

// The symbols of a linked file by name: value and the range they cover, in the form fdes_of gives.
struct linked_symbol {
  uint64_t value = 0;
  std::string range;
  bool function = false;
};

std::map<std::string, linked_symbol> symbols_of(const std::string& path) {
  std::map<std::string, linked_symbol> symbols;
  std::istringstream in(kovtest::run_output("llvm-readelf -s --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string number, value, size, type, bind, visibility, index, name;
    words >> number >> value >> size >> type >> bind >> visibility >> index >> name;
    if (number.empty() || number.back() != ':' || !std::isdigit(static_cast<unsigned char>(number[0])) || name.empty())
      continue;
    linked_symbol& sym = symbols[name];
    sym.value = std::stoull(value, nullptr, 16);
    sym.function = type == "FUNC";
    char text[64];
    std::snprintf(text, sizeof text, "%08llx...%08llx", static_cast<unsigned long long>(sym.value),
                  static_cast<unsigned long long>(sym.value + std::stoull(size)));
    sym.range = text;
  }
  return symbols;
}

struct unwind_case {
  const char* name;
  const char* second_unit;
  bool keep_memory;        // the link keeps what it reads of its inputs, their local symbols among it
  const char* pointed_at;  // the local function the second unit's .data points at
};

class Aarch64Unwind : public ::testing::TestWithParam<unwind_case> {};

TEST_P(Aarch64Unwind, EditedTablesCoverEveryFunctionAndLocalsStayRight) {
  if (!have_tools() || !kovtest::tool_exists("llvm-dwarfdump")) GTEST_SKIP();
  scratch_dir dir;
  std::string a = assemble(dir, "a", UNWIND_A, "aarch64-linux"),
              b = assemble(dir, "b", GetParam().second_unit, "aarch64-linux");
  ASSERT_FALSE(a.empty() || b.empty());
  linkdrv::settings s = settings_for(dir, "unwind.elf");
  linkdrv::link l(s);
  l.info().keep_memory = GetParam().keep_memory;
  ASSERT_TRUE(l.add(a) && l.add(b));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  EXPECT_EQ(l.all_diagnostics(), "");
  // One FDE per function, each covering exactly its function.
  std::map<std::string, uint64_t> fdes = fdes_of(s.output_name);
  std::map<std::string, linked_symbol> symbols = symbols_of(s.output_name);
  std::vector<std::string> covered, functions;
  for (const auto& [range, offset] : fdes) covered.push_back(range);
  for (const auto& [name, sym] : symbols)
    if (sym.function) functions.push_back(sym.range);
  std::sort(functions.begin(), functions.end());
  EXPECT_EQ(covered, functions);
  // The pointer to a local function, through the section symbol of its code, holds its address.
  loaded_image image(s.output_name);
  ASSERT_EQ(symbols.count(GetParam().pointed_at), 1u);
  EXPECT_EQ(image.word_at(image.address_of(".data")), symbols[GetParam().pointed_at].value);
  // A local label of an edited .eh_frame moves with its FDE.
  if (symbols.count("frame_h") != 0) {
    ASSERT_EQ(fdes.count(symbols["h"].range), 1u);
    EXPECT_EQ(symbols["frame_h"].value, image.address_of(".eh_frame") + fdes[symbols["h"].range]);
  }
}

const unwind_case unwind_cases[] = {{"read_per_use", UNWIND_B, false, "g"},
                                     {"kept_in_memory", UNWIND_B, true, "g"},
                                     {"local_label_moved", UNWIND_BY_HAND, false, "h"}};
INSTANTIATE_TEST_SUITE_P(Aarch64, Aarch64Unwind, ::testing::ValuesIn(unwind_cases),
                         [](const ::testing::TestParamInfo<unwind_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------------
// TLS sequences the link cannot relax

// The scan sizes the GOT for the model a sequence relaxes to; a sequence whose rewrite finds its neighbours
// missing cannot keep the model it had, since its GOT words were never reserved. Each case is followed by an
// ordinary GOT access, whose entry comes after the TLS one.
struct broken_tls_case {
  const char* name;
  const char* sequence;
};

const broken_tls_case broken_tls_cases[] = {
    // The ADD of a traditional general-dynamic sequence without its call.
    {"general_dynamic_add_without_call", ".reloc ., R_AARCH64_TLSGD_ADD_LO12_NC, v\nadd x0, x0, #0\n"},
    // The whole traditional sequence but for the call.
    {"general_dynamic_without_call",
     ".reloc ., R_AARCH64_TLSGD_ADR_PAGE21, v\nadrp x0, 0\n.reloc ., R_AARCH64_TLSGD_ADD_LO12_NC, v\nadd x0, x0, #0\n"
     "nop\n"},
    // A descriptor load without the ADR and the call after it.
    {"descriptor_literal_alone", ".reloc ., R_AARCH64_TLSDESC_LD_PREL19, v\nldr x1, 0\n"},
};

class Aarch64BrokenTls : public ::testing::TestWithParam<broken_tls_case> {};

TEST_P(Aarch64BrokenTls, FailsTheLinkInsteadOfOverrunningTheGot) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string source = std::string(R"(
    .text
    .globl _start
_start:
)") + GetParam().sequence + R"(
    adrp x1, :got:w
    ldr x1, [x1, :got_lo12:w]
    ret
    .section .tdata, "awT", %progbits
    .globl v
    .type v, %object
v:  .quad 5
    .data
    .globl w
w:  .quad 6
)";
  std::string o = assemble(dir, "tls", source);
  ASSERT_FALSE(o.empty());
  std::string diagnostics;
  EXPECT_FALSE(link_objects(settings_for(dir, "tls.elf"), {o}, &diagnostics));
  EXPECT_NE(diagnostics.find("cannot relax"), std::string::npos) << diagnostics;
}

INSTANTIATE_TEST_SUITE_P(Aarch64, Aarch64BrokenTls, ::testing::ValuesIn(broken_tls_cases),
                         [](const ::testing::TestParamInfo<broken_tls_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Calls through the PLT

// Branches to a function of a shared library go to its PLT entry; an addend on the call moves from the entry as it
// would have moved from the function (ld.lld keeps it too).
TEST(Aarch64PltCalls, BranchesKeepTheirAddend) {
  if (!have_tools() || !kovtest::tool_exists("ld.lld")) GTEST_SKIP();
  scratch_dir dir;
  std::string code = assemble(dir, "calls", R"(
    .text
    .globl _start
_start:
    bl ext_fn
    bl ext_fn + 8
    b ext_fn + 12
    ret
)", "aarch64-linux");
  std::string ext = assemble(dir, "ext", ".text\n.globl ext_fn\n.type ext_fn, %function\next_fn: ret\nnop\nnop\nnop\n",
                             "aarch64-linux");
  ASSERT_FALSE(code.empty() || ext.empty());
  std::string lib = elflinktest::shared_library(dir, "libext.so", {ext});
  ASSERT_FALSE(lib.empty());
  linkdrv::link l(settings_for(dir, "calls.elf"));
  ASSERT_TRUE(l.add(code) && l.add(lib));
  ASSERT_TRUE(aarch64linktest::lay_out(l));
  ASSERT_TRUE(l.relocate()) << l.all_diagnostics();
  auto* h = elf_entry(l.symbol("ext_fn"));
  elf_link_table* t = elf_link_table_of(&l.info());
  ASSERT_TRUE(h != nullptr && h->plt != -1 && t->plt_section != nullptr);
  const uint64_t entry = t->plt_section->output_section->vma + t->plt_section->output_offset +
                         static_cast<uint64_t>(h->plt);
  kov_section* text = kov_find_section_by_name(l.inputs().front(), ".text");
  const std::vector<uint8_t>* bytes = l.relocated(text);
  ASSERT_NE(bytes, nullptr);
  const uint64_t text_address = text->output_section->vma + text->output_offset;
  const uint64_t addends[] = {0, 8, 12};
  for (size_t k = 0; k < std::size(addends); ++k) {
    SCOPED_TRACE(k);
    const uint32_t insn = aarch64_read_insn(bytes->data() + 4 * k);
    const uint64_t target = text_address + 4 * k + (aarch64_sign_extend_from(insn & 0x3ffffff, 26) << 2);
    EXPECT_EQ(target, entry + addends[k]);
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Unresolved symbols in objects

// A shared library may call a function no input defines: the loader resolves it. The link's setting lets such
// references stand; without it (and in an executable) each one is reported as an undefined reference, an error
// for the link to fail on.
struct unresolved_case {
  const char* name;
  linkdrv::output_kind kind;
  uint8_t policy;
  const char* visibility;  // a directive for ext_fn, or ""
  bool stands;
};

const unresolved_case unresolved_cases[] = {
    {"shared_let_stand", linkdrv::output_kind::shared, KOV_UNRESOLVED_IGNORE, "", true},
    {"shared_diagnosed", linkdrv::output_kind::shared, KOV_UNRESOLVED_DIAGNOSE, "", false},
    {"shared_by_default", linkdrv::output_kind::shared, 0, "", false},
    // Only the link itself can resolve a hidden reference.
    {"shared_hidden_reference", linkdrv::output_kind::shared, KOV_UNRESOLVED_IGNORE, ".hidden ext_fn", false},
    {"executable", linkdrv::output_kind::executable, 0, "", false},
};

class Aarch64Unresolved : public ::testing::TestWithParam<unresolved_case> {};

TEST_P(Aarch64Unresolved, StandOnlyWhereTheLinkLetsThem) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "calls", std::string(GetParam().visibility) + R"(
    .text
    .globl _start
    .type _start, %function
_start:
    bl ext_fn
    ret
)", "aarch64-linux");
  ASSERT_FALSE(o.empty());
  linkdrv::settings s = settings_for(dir, "unresolved.out", GetParam().kind);
  linkdrv::link l(s);
  l.info().unresolved_syms_in_objects = GetParam().policy;
  const bool linked = l.add(o) && aarch64linktest::lay_out(l) && l.final_link() && l.write_output();
  if (!GetParam().stands) {
    EXPECT_TRUE(l.reported("undefined", "undefined reference to `ext_fn'")) << l.all_diagnostics();
    EXPECT_FALSE(l.reported("undefined", "(warning)")) << l.all_diagnostics();
    return;
  }
  ASSERT_TRUE(linked) << l.all_diagnostics();
  EXPECT_EQ(l.all_diagnostics(), "");
  // The call goes through the PLT to the loader's binding of ext_fn.
  std::string relocations = kovtest::run_output("llvm-readelf -r --dyn-syms '" + s.output_name + "'");
  EXPECT_NE(relocations.find("R_AARCH64_JUMP_SLOT"), std::string::npos) << relocations;
  EXPECT_NE(relocations.find("UND ext_fn"), std::string::npos) << relocations;
}

INSTANTIATE_TEST_SUITE_P(Aarch64, Aarch64Unresolved, ::testing::ValuesIn(unresolved_cases),
                         [](const ::testing::TestParamInfo<unresolved_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------------
// GOT entries the relocation scan did not reserve

// The scan reserves GOT words only for relocations of allocated sections; the same kinds in a section it does not
// look at find no entry of theirs, or one of another kind, and are refused with a message instead of writing
// into other symbols' words. The code's own GOT access makes the GOT exist.
struct unreserved_case {
  const char* name;
  const char* relocation;  // the kind used in the unscanned section
  const char* symbol;
};

const unreserved_case unreserved_cases[] = {
    {"got_page", "R_AARCH64_ADR_GOT_PAGE", "w"},
    {"initial_exec", "R_AARCH64_TLSIE_ADR_GOTTPREL_PAGE21", "t"},
    {"general_dynamic_into_a_plain_entry", "R_AARCH64_TLSGD_ADR_PAGE21", "v"},
    {"descriptor", "R_AARCH64_TLSDESC_ADR_PAGE21", "t"},
};

class Aarch64UnreservedGot : public ::testing::TestWithParam<unreserved_case> {};

TEST_P(Aarch64UnreservedGot, IsRefusedWithAMessage) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "unscanned", std::string(R"(
    .text
    .globl _start
_start:
    adrp x0, :got:v
    ldr x0, [x0, :got_lo12:v]
    ret
    .section .unscanned, "", %progbits
    .reloc 0, )") + GetParam().relocation + ", " + GetParam().symbol + R"(
    .word 0
    .data
    .globl v, w
v:  .quad 1
w:  .quad 2
    .section .tdata, "awT", %progbits
    .globl t
    .type t, %object
t:  .quad 3
)", "aarch64-linux");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings_for(dir, "unreserved.so", linkdrv::output_kind::shared));
  l.info().unresolved_syms_in_objects = KOV_UNRESOLVED_IGNORE;
  ASSERT_TRUE(l.add(o) && aarch64linktest::lay_out(l));
  // The final link relocates every section it writes, non-allocated ones too: the section is relocated as it
  // would relocate it.
  kov_file* input = l.inputs().front();
  kov_section* unscanned = kov_find_section_by_name(input, ".unscanned");
  ASSERT_NE(unscanned, nullptr);
  std::vector<uint8_t> contents(unscanned->size);
  ASSERT_TRUE(kov_read_section_contents(input, unscanned, contents.data(), 0, contents.size()));
  elf_reloc_record* relocs = elf_link_load_relocs(input, unscanned, nullptr, nullptr, false);
  ASSERT_NE(relocs, nullptr);
  (void)aarch64linktest::relocate_with(l, unscanned, contents.data(), relocs);
  std::free(relocs);
  EXPECT_TRUE(l.reported("error", std::string("no GOT entry was reserved for ") + GetParam().relocation))
      << l.all_diagnostics();
  EXPECT_FALSE(l.reported("error", "assertion fail")) << l.all_diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Aarch64, Aarch64UnreservedGot, ::testing::ValuesIn(unreserved_cases),
                         [](const ::testing::TestParamInfo<unreserved_case>& i) { return std::string(i.param.name); });

}  // namespace
