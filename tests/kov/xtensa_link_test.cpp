// Xtensa links through the test driver, with relaxation: long calls, literal pools, loops and branches, difference
// values, TLS sequences and property tables, in objects of both byte orders assembled by the library itself. Each
// output is listed with the Xtensa disassembler; every branch, call and literal load must reach its target, and the
// output's property tables must agree with its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "kov/elflink.h"
#include "tests/kov/elf-test-util.h"
#include "tests/kov/xtensa-link-test-util.h"
#include "tests/link/link-driver.h"

namespace {

using namespace xtlink;

constexpr uint32_t INSN = XTENSA_PROP_INSN, LIT = XTENSA_PROP_LITERAL;
constexpr uint64_t BASE = 0x10000;

std::string work_dir() {
  static const std::string dir = elftest::make_work_dir("xtensa-link-");
  return dir;
}

// A linked output, read back.
struct linked {
  bool ok = false;
  std::string diagnostics;
  std::unique_ptr<elftest::opened_file> file;
  std::vector<kov_symbol*> symbols;

  kov_section* section(const char* name) const { return file != nullptr ? file->section(name) : nullptr; }
  uint64_t symbol(const std::string& name) const {
    for (kov_symbol* s : symbols)
      if (s != nullptr && s->name != nullptr && name == s->name)
        return s->value + (s->section != nullptr ? s->section->vma : 0);
    ADD_FAILURE() << "no symbol " << name;
    return 0;
  }
  std::vector<item> list(const char* name) const {
    kov_section* s = section(name);
    return s != nullptr ? listing(file->file, s) : std::vector<item>{};
  }
  uint32_t word_at(uint64_t address) const {
    for (kov_section* s = file->file->first_section; s != nullptr; s = s->next)
      if ((s->flags & KOV_SEC_ALLOC) != 0 && address >= s->vma && address + 4 <= s->vma + s->size) {
        uint8_t b[4];
        if (!kov_read_section_contents(file->file, s, b, address - s->vma, 4)) break;
        return file->file->target->load_data_u32(b);
      }
    ADD_FAILURE() << "no word at " << std::hex << address;
    return 0;
  }
};

using tweak_fn = void (*)(linkdrv::settings&);

// Writes the objects, links them into an executable (or what the settings say) and reads the output back.
linked link_objects(const std::string& name, std::vector<object> objects, linkdrv::settings s = {},
                    const std::vector<std::string>& libraries = {}) {
  linked result;
  if (s.vector.empty()) s.vector = objects.empty() ? "elf32-xtensa-le" : objects.front().target;
  s.output_name = work_dir() + "/" + name + ".out";
  std::vector<std::string> paths;
  for (size_t i = 0; i < objects.size(); ++i) {
    paths.push_back(work_dir() + "/" + name + "-" + std::to_string(i) + ".o");
    if (!write(paths.back(), objects[i])) {
      result.diagnostics = "cannot write object: " + std::string(kov_error_text(kov_last_error()));
      return result;
    }
  }
  {
    linkdrv::link l(s);
    bool ok = l.ok();
    for (const std::string& p : paths) ok = ok && l.add(p);
    for (const std::string& p : libraries) ok = ok && l.add(p);
    ok = ok && l.run_final();
    result.ok = ok;
    result.diagnostics = l.all_diagnostics();
    if (!ok) return result;
  }
  result.file = std::make_unique<elftest::opened_file>(s.output_name);
  if (!result.file->recognized) {
    result.ok = false;
    return result;
  }
  int64_t bound = result.file->file->target->symbol_table_bound(result.file->file);
  if (bound > 0) {
    result.symbols.resize(static_cast<size_t>(bound));
    int64_t n = kov_read_symbol_table(result.file->file, result.symbols.data());
    result.symbols.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  return result;
}

// The checks every relaxed output passes: its property tables describe its code (instruction ranges decode exactly
// to their ends, entries do not overlap), and every PC-relative operand reaches into the code or its literals.
void expect_consistent(const linked& out, const char* code = ".text") {
  kov_section* s = out.section(code);
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> bytes(s->size);
  ASSERT_TRUE(kov_read_section_contents(out.file->file, s, bytes.data(), 0, s->size));
  xtensa_property_entry* table = nullptr;
  int count = xtensa_read_property_entries(out.file->file, s, &table, XTENSA_PROP_SECTION_NAME, false);
  ASSERT_GE(count, 0);
  std::vector<xtensa_property_entry> entries(table, table + count);
  std::free(table);
  std::vector<uint64_t> starts;  // every instruction boundary inside the instruction ranges
  for (size_t i = 0; i < entries.size(); ++i) {
    const xtensa_property_entry& e = entries[i];
    if (i + 1 < entries.size()) {
      EXPECT_LE(e.address + e.size, entries[i + 1].address) << "entries overlap at " << std::hex << e.address;
    }
    if ((e.flags & INSN) == 0) continue;
    uint64_t at = e.address - s->vma, end = at + e.size;
    while (at < end) {
      starts.push_back(at + s->vma);
      int n = xtensa_insn_length_at(bytes.data(), bytes.size(), at);
      ASSERT_GT(n, 0) << "no instruction at " << std::hex << at + s->vma;
      at += static_cast<uint64_t>(n);
    }
    EXPECT_EQ(at, end) << "instructions run past the range ending at " << std::hex << end + s->vma;
  }
  auto literal = [&](uint64_t address) {
    return std::any_of(entries.begin(), entries.end(), [&](const xtensa_property_entry& e) {
      return (e.flags & LIT) != 0 && address >= e.address && address + 4 <= e.address + e.size;
    });
  };
  for (const item& i : out.list(code)) {
    if (!i.has_target) continue;
    if (i.text.rfind("l32r", 0) == 0) {
      EXPECT_TRUE(literal(i.target)) << i.text << " at " << std::hex << i.address << " loads no literal";
    } else {
      EXPECT_TRUE(std::find(starts.begin(), starts.end(), i.target) != starts.end())
          << i.text << " at " << std::hex << i.address << " reaches no instruction";
    }
  }
}

// A function of `f` in section `s`: entry a1, 32, the body, retw.n, as one instruction range.
template <typename Body>
void function(section& s, const std::string& name, Body body, uint32_t flags = INSN) {
  s.align(2);
  s.label(name).insn("entry", {1, 32});
  body(s);
  s.insn("retw.n").prop_from(name, flags);
}

object caller_object(const char* target) {
  object o;
  o.target = target;
  section& lit = o.add(".literal");
  lit.label("lit_callee").word_reloc("callee").prop_from("lit_callee", LIT);
  section& text = o.add(".text");
  function(text, "start", [](section& t) { t.longcall("lit_callee", "callee"); });
  o.global("_start", ".text", "start");
  o.undefined("callee");
  return o;
}

object callee_object(const char* target, const char* section_name = ".text") {
  object o;
  o.target = target;
  section& text = o.add(section_name);
  function(text, "callee", [](section& t) { t.insn("movi", {2, 0}, "", R_XTENSA_SLOT0_OP, 3); });
  o.global("callee", section_name, "callee");
  return o;
}

// ---------------------------------------------------------------------------------------------------------------
// Long calls

class XtensaLongCall : public ::testing::TestWithParam<const char*> {};

// A long call within reach becomes a direct call: the 6 bytes of l32r and callx8 become 3, its literal goes, and the
// fill before the callee gives up the byte that keeps it aligned.
TEST_P(XtensaLongCall, BecomesADirectCall) {
  linked out = link_objects(std::string("direct-") + GetParam(), {caller_object(GetParam()), callee_object(GetParam())});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  std::vector<item> items = out.list(".text");
  EXPECT_EQ(texts(items), "entry\ta1, 32\ncall8\t0x0000000000010008\nretw.n\nentry\ta1, 32\nmovi\ta2, 0\nretw.n\n");
  EXPECT_EQ(out.symbol("_start"), BASE);
  EXPECT_EQ(out.symbol("callee"), BASE + 8);
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[1].target, out.symbol("callee"));
  expect_consistent(out);
}

// Out of a direct call's reach the expanded call stays: l32r of the literal holding the callee's address.
TEST_P(XtensaLongCall, OutOfReachStaysExpanded) {
  linkdrv::settings s;
  s.section_start[".far"] = BASE + 0x1000000;
  linked out = link_objects(std::string("far-") + GetParam(), {caller_object(GetParam()), callee_object(GetParam(), ".far")}, s);
  ASSERT_TRUE(out.ok) << out.diagnostics;
  std::vector<item> items = out.list(".text");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[2].text.substr(0, 9), "l32r\ta8, ");
  EXPECT_EQ(items[2].target, BASE);
  EXPECT_EQ(items[3].text, "callx8\ta8");
  EXPECT_EQ(out.word_at(BASE), BASE + 0x1000000);
  EXPECT_EQ(out.symbol("callee"), BASE + 0x1000000);
  expect_consistent(out);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XtensaLongCall, ::testing::Values("elf32-xtensa-le", "elf32-xtensa-be"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "elf32-xtensa-le" ? "Little" : "Big";
                         });

// Just below and above 1 GB a direct call reaches but a windowed return would not: the call stays expanded, and
// relocation says why it is risky.
TEST(XtensaLongCallRegions, CallAcrossAGigabyteStaysExpanded) {
  linkdrv::settings s;
  s.base_address = 0x3fff0000;
  s.section_start[".far"] = 0x40000100;
  linked out = link_objects("gigabyte", {caller_object("elf32-xtensa-le"), callee_object("elf32-xtensa-le", ".far")}, s);
  ASSERT_TRUE(out.ok) << out.diagnostics;
  std::vector<item> items = out.list(".text");
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[3].text, "callx8\ta8");
  EXPECT_NE(out.diagnostics.find("windowed longcall crosses 1GB boundary; return may fail"), std::string::npos)
      << out.diagnostics;
}

}  // namespace
