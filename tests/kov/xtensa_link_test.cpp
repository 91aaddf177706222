// Xtensa links through the test driver, with relaxation: long calls, literal pools, loops and branches, difference
// values, TLS sequences and property tables, in objects of both byte orders assembled by the library itself. Each
// output is listed with the Xtensa disassembler; every branch, call and literal load must reach its target, and the
// output's property tables must agree with its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "kov/elflink.h"
#include "tests/kov/elf-test-util.h"
#include "tests/kov/xtensa-link-test-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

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
  std::string checked;  // the relocation checker's summary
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
  std::vector<item> list(const char* name, uint64_t start = 0, size_t count = ~size_t{0}) const {
    kov_section* s = section(name);
    return s != nullptr ? listing(file->file, s, start, count) : std::vector<item>{};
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
    if (l.checked != nullptr) result.checked = l.checked->summary();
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
// relocation reports it as dangerous, which fails the link as it fails a linker's.
TEST(XtensaLongCallRegions, CallAcrossAGigabyteIsDangerous) {
  linkdrv::settings s;
  s.base_address = 0x3fff0000;
  s.section_start[".far"] = 0x40000100;
  linked out = link_objects("gigabyte", {caller_object("elf32-xtensa-le"), callee_object("elf32-xtensa-le", ".far")}, s);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.diagnostics.find("dangerous: "), std::string::npos) << out.diagnostics;
  EXPECT_NE(out.diagnostics.find("windowed longcall crosses 1GB boundary; return may fail"), std::string::npos)
      << out.diagnostics;
}

// ---------------------------------------------------------------------------------------------------------------
// Alignment kept by narrowing and widening

constexpr uint32_t FIXED = INSN | XTENSA_PROP_NO_TRANSFORM;

// f, written by `whole`, and g after it; g may not change, so f's end must keep its alignment. The literal pool
// holds g's address for f's long calls.
template <typename Whole>
object block_with(Whole whole, unsigned alignment_power = 2) {
  object o;
  section& lit = o.add(".literal");
  lit.label("lit_g").word_reloc("g").prop_from("lit_g", LIT);
  section& text = o.add(".text", CODE, alignment_power);
  text.label("f");
  whole(text);
  text.prop_from("f", INSN);
  function(text, "g", [](section&) {}, FIXED);
  o.global("_start", ".text", "f").global("g", ".text", "g");
  return o;
}

// f: entry, a long call of g, then the body.
object block_object(void (*body)(section&), unsigned alignment_power = 2) {
  return block_with(
      [body](section& t) {
        t.insn("entry", {1, 32}).longcall("lit_g", "g");
        body(t);
      },
      alignment_power);
}

struct block_case {
  const char* name;
  void (*body)(section&);
  const char* listing;  // of f and g
};

// The call's 3 bytes go when the block can give back what keeps its end aligned: one narrowed instruction, or three
// widened ones; otherwise the call is only converted in place (a no-op "or" and the direct call).
const block_case BLOCKS[] = {
    {"OneNarrowing",
     [](section& t) { t.insn("movi", {2, 5}, "", R_XTENSA_SLOT0_OP, 3).insn("add.n", {3, 4, 5}).insn("retw.n"); },
     "entry\ta1, 32\ncall8\t0x000000000001000c\nmovi.n\ta2, 5\nadd.n\ta3, a4, a5\nretw.n\nentry\ta1, 32\nretw.n\n"},
    {"ThreeWidenings",
     [](section& t) { t.insn("add.n", {3, 4, 5}).insn("add.n", {3, 4, 5}).insn("add.n", {3, 4, 5}).insn("nop").insn("nop.n"); },
     "entry\ta1, 32\ncall8\t0x0000000000010014\nadd\ta3, a4, a5\nadd\ta3, a4, a5\nadd\ta3, a4, a5\nnop\nnop.n\n"
     "entry\ta1, 32\nretw.n\n"},
    {"OneWideningIsNotEnough",
     [](section& t) { t.insn("add.n", {3, 4, 5}).insn("nop").insn("nop.n"); },
     "entry\ta1, 32\nor\ta1, a1, a1\ncall8\t0x0000000000010010\nadd.n\ta3, a4, a5\nnop\nnop.n\nentry\ta1, 32\n"
     "retw.n\n"},
    {"LoopBodyKeepsItsAlignment",
     [](section& t) { t.insn("loop", {3}, "loop_end").insn("nop").label("loop_end").insn("nop").insn("retw.n"); },
     "entry\ta1, 32\nor\ta1, a1, a1\ncall8\t0x0000000000010014\nloop\ta3, 0x000000000001000f\nnop\nnop\nretw.n\n"
     "entry\ta1, 32\nretw.n\n"},
};

TEST(XtensaAlignmentKept, BlocksAroundALongCall) {
  for (const block_case& c : BLOCKS) {
    SCOPED_TRACE(c.name);
    linked out = link_objects(std::string("block-") + c.name, {block_object(c.body)});
    ASSERT_TRUE(out.ok) << out.diagnostics;
    EXPECT_EQ(texts(out.list(".text")), c.listing);
    EXPECT_EQ(out.symbol("g") % 4, 0u);
    expect_consistent(out);
  }
}

// A branch over a removed call still reaches its target, which moved with the code; the fill that follows the
// block gives up one of its bytes so that the next function stays aligned.
TEST(XtensaBranches, StillReachAfterRemoval) {
  object o = block_with([](section& t) {
    t.insn("entry", {1, 32}).insn("bnez.n", {3}, "after");
    t.longcall("lit_g", "g").label("after").insn("retw.n");
  });
  linked out = link_objects("branches", {o});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  std::vector<item> items = out.list(".text");
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[1].text.substr(0, 11), "bnez.n\ta3, ");
  EXPECT_EQ(items[2].text.substr(0, 5), "call8");
  EXPECT_EQ(items[3].text, "retw.n");
  EXPECT_EQ(items[1].target, items[3].address);
  EXPECT_EQ(items[2].target, out.symbol("g"));
  // 13 bytes of f (entry 3, bnez.n 2, call 6, retw.n 2) and 3 of fill lose the call's 3 bytes and one of the fill.
  EXPECT_EQ(out.symbol("g"), BASE + 12);
  expect_consistent(out);
}

// A backward branch to a narrowed instruction: the loop closes over the narrowed decrement and the direct call.
TEST(XtensaBranches, BackwardToANarrowedInstruction) {
  object o = block_with([](section& t) {
    t.insn("entry", {1, 32}).label("again").insn("addi", {2, 2, 0xffffffff});
    t.longcall("lit_g", "g").insn("bnez", {2}, "again").insn("retw.n");
  });
  linked out = link_objects("backward", {o});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  std::vector<item> items = out.list(".text");
  ASSERT_GE(items.size(), 5u);
  EXPECT_EQ(texts({items.begin(), items.begin() + 5}),
            "entry\ta1, 32\naddi.n\ta2, a2, -1\ncall8\t0x0000000000010010\nbnez\ta2, 0x0000000000010003\nretw.n\n");
  EXPECT_EQ(items[3].target, items[1].address);
  expect_consistent(out);
}

// ---------------------------------------------------------------------------------------------------------------
// Difference values

// A difference between two labels of f, in read-only data, shrinks by the bytes relaxation removed between them.
TEST(XtensaDifferences, FollowTheCode) {
  object o = block_object(BLOCKS[0].body);
  section& text = *o.find(".text");
  const uint64_t after_call = 9, end_of_f = 16;
  section& data = o.add(".rodata", DATA);
  data.reloc(R_XTENSA_DIFF16, "f").raw({static_cast<uint8_t>(after_call), 0});
  data.reloc(R_XTENSA_DIFF32, "f").word(static_cast<uint32_t>(end_of_f));
  data.reloc(R_XTENSA_DIFF8, "g").raw({static_cast<uint8_t>(-static_cast<int>(end_of_f))});
  (void)text;
  linked out = link_objects("differences", {o});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  kov_section* rodata = out.section(".rodata");
  ASSERT_NE(rodata, nullptr);
  std::vector<uint8_t> bytes(rodata->size);
  ASSERT_TRUE(kov_read_section_contents(out.file->file, rodata, bytes.data(), 0, bytes.size()));
  ASSERT_GE(bytes.size(), 7u);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 6);     // the call's 3 bytes went
  EXPECT_EQ(bytes[2] | bytes[3] << 8, 12);    // and one more narrowed away
  EXPECT_EQ(static_cast<int8_t>(bytes[6]), -12);  // from g back to f
}

// ---------------------------------------------------------------------------------------------------------------
// Literals

// f loads a constant from its own pool.
object constant_user(const char* function_name, const char* pool, const char* code, uint32_t constant,
                     const char* target = "elf32-xtensa-le") {
  object o;
  o.target = target;
  section& lit = o.add(pool);
  lit.label("constant").word(constant).prop_from("constant", LIT);
  section& text = o.add(code);
  function(text, function_name, [](section& t) { t.insn("l32r", {2}, "constant").insn("add.n", {2, 2, 2}); });
  o.global(function_name, code, function_name);
  return o;
}

// Two pools of one output section hold the same constant: the second goes and its loads reach the first.
TEST(XtensaLiterals, CoalescedInOneOutputSection) {
  for (const char* target : {"elf32-xtensa-le", "elf32-xtensa-be"}) {
    SCOPED_TRACE(target);
    object a = constant_user("_start", ".literal", ".text", 0x12345678, target);
    object b = constant_user("h", ".literal", ".text", 0x12345678, target);
    linked out = link_objects(std::string("coalesce-") + target, {a, b});
    ASSERT_TRUE(out.ok) << out.diagnostics;
    std::vector<item> loads;
    for (const item& i : out.list(".text"))
      if (i.text.rfind("l32r", 0) == 0) loads.push_back(i);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].target, BASE);
    EXPECT_EQ(loads[1].target, BASE);
    EXPECT_EQ(out.word_at(BASE), 0x12345678u);
    // The second pool is empty: h follows _start directly.
    EXPECT_EQ(out.symbol("h"), out.symbol("_start") + 12);
    expect_consistent(out);
  }
}

// The same constant in two output sections is kept twice.
TEST(XtensaLiterals, NotCoalescedAcrossOutputSections) {
  linkdrv::settings s;
  s.section_start[".far"] = BASE + 0x100000;
  object a = constant_user("_start", ".literal", ".text", 0x12345678);
  object b = constant_user("h", ".far.literal", ".far.text", 0x12345678);
  linked out = link_objects("no-coalesce", {a, b}, s);
  ASSERT_TRUE(out.ok) << out.diagnostics;
  std::vector<item> far = out.list(".far");
  ASSERT_GE(far.size(), 3u);
  EXPECT_EQ(far[2].text.substr(0, 4), "l32r");
  EXPECT_EQ(far[2].target, BASE + 0x100000);
  EXPECT_EQ(out.word_at(BASE + 0x100000), 0x12345678u);
}

// With literal movement on, the literal of a later pool moves after the last kept literal of an earlier pool of the
// same output section: its load reaches it there, and the pool it left is empty.
TEST(XtensaLiterals, MovedAfterTheLastKeptLiteral) {
  struct movement_on {
    int was = xtensa_literal_movement_off;
    movement_on() { xtensa_literal_movement_off = 0; }
    ~movement_on() { xtensa_literal_movement_off = was; }
  } on;
  for (const char* target : {"elf32-xtensa-le", "elf32-xtensa-be"}) {
    SCOPED_TRACE(target);
    object a = constant_user("_start", ".literal", ".text", 0x11111111, target);
    object b = constant_user("h", ".literal", ".text", 0x22222222, target);
    linked out = link_objects(std::string("move-") + target, {a, b});
    ASSERT_TRUE(out.ok) << out.diagnostics;
    std::vector<item> loads;
    for (const item& i : out.list(".text"))
      if (i.text.rfind("l32r", 0) == 0) loads.push_back(i);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].target, BASE);
    EXPECT_EQ(loads[1].target, BASE + 4);
    EXPECT_EQ(out.word_at(BASE), 0x11111111u);
    EXPECT_EQ(out.word_at(BASE + 4), 0x22222222u);
    // The first function follows the grown pool at once.
    EXPECT_EQ(out.symbol("_start"), BASE + 8);
    expect_consistent(out);
  }
  // A literal that holds an address moves with its relocation, which then names the new place.
  object a = constant_user("_start", ".literal", ".text", 0x11111111);
  object b;
  b.target = "elf32-xtensa-le";
  section& lit = b.add(".literal");
  lit.label("address").word_reloc("_start").prop_from("address", LIT);
  function(b.add(".text"), "h", [](section& t) { t.insn("l32r", {2}, "address").insn("add.n", {2, 2, 2}); });
  b.global("h", ".text", "h");
  linked out = link_objects("move-relocated", {a, b});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  std::vector<item> loads;
  for (const item& i : out.list(".text"))
    if (i.text.rfind("l32r", 0) == 0) loads.push_back(i);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1].target, BASE + 4);
  EXPECT_EQ(out.word_at(BASE + 4), out.symbol("_start"));
  expect_consistent(out);
}

// A long call made direct no longer uses its literal: the literal goes unless a live use remains. Uses from a
// debugging section do not keep it; a load from other code does.
TEST(XtensaLiterals, DeadUnlessALiveUseRemains) {
  struct other_use {
    const char* name;
    const char* section;
    kov_section_flags flags;
    bool literal_removed;
  } const cases[] = {
      {"NoOtherUse", nullptr, 0, true},
      {"Debugging", ".debug_xt", TABLE, true},
      {"Code", ".text.other", CODE, false},
  };
  for (const other_use& c : cases) {
    SCOPED_TRACE(c.name);
    object caller = caller_object("elf32-xtensa-le");
    if (c.section != nullptr) caller.add(c.section, c.flags).insn("l32r", {8}, "lit_callee").insn("nop.n");
    linked out = link_objects(std::string("dead-literal-") + c.name, {caller, callee_object("elf32-xtensa-le")});
    ASSERT_TRUE(out.ok) << out.diagnostics;
    EXPECT_EQ(out.diagnostics.find("assertion fail"), std::string::npos) << out.diagnostics;
    // The call became a direct one in every case.
    std::vector<item> items = out.list(".text");
    auto call = std::find_if(items.begin(), items.end(), [](const item& i) { return i.text.rfind("call8\t", 0) == 0; });
    ASSERT_NE(call, items.end()) << texts(items);
    EXPECT_EQ(call->target, out.symbol("callee"));
    // The pool is first in .text: its 4 bytes are gone or kept before _start.
    EXPECT_EQ(out.symbol("_start"), c.literal_removed ? BASE : BASE + 4);
  }
}

// A load 2 bytes into a pool names no literal: the word there (0x12345678, across two literals) equals the first
// literal, but folding it would remove 4 bytes from the middle of the two. The pool stays whole, and the load's
// relocation reports the misaligned literal.
TEST(XtensaLiterals, LoadInsideALiteralIsLeftAlone) {
  object o;
  section& lit = o.add(".literal");
  lit.label("first").word(0x12345678).label("second").word(0x56781111).label("third").word(0x22221234);
  lit.labels["inside"] = 6;
  lit.prop_from("first", LIT);
  function(o.add(".text"), "start", [](section& t) {
    t.insn("l32r", {2}, "first").insn("l32r", {3}, "second").insn("l32r", {4}, "third").insn("l32r", {5}, "inside");
  });
  o.global("_start", ".text", "start");
  linked out = link_objects("load-inside-a-literal", {o});
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.diagnostics.find("l32r: misaligned literal target"), std::string::npos) << out.diagnostics;
  EXPECT_EQ(out.diagnostics.find("assertion fail"), std::string::npos) << out.diagnostics;
}

// Literals holding one symbol's address coalesce too; different constants stay.
TEST(XtensaLiterals, RelocatedLiteralsCoalesce) {
  auto user = [](const char* name, const char* symbol, uint32_t constant) {
    object o;
    section& lit = o.add(".literal");
    lit.label("address").word_reloc(symbol).label("value").word(constant).prop_from("address", LIT);
    section& text = o.add(".text");
    function(text, name, [](section& t) { t.insn("l32r", {2}, "address").insn("l32r", {3}, "value"); });
    o.global(name, ".text", name);
    return o;
  };
  object a = user("_start", "h", 1), b = user("h", "_start", 2), c = user("k", "h", 1);
  linked out = link_objects("coalesce-relocated", {a, b, c});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  std::vector<item> loads;
  for (const item& i : out.list(".text"))
    if (i.text.rfind("l32r", 0) == 0) loads.push_back(i);
  ASSERT_EQ(loads.size(), 6u);
  // k's two literals are a's: the address of h and the constant 1.
  EXPECT_EQ(loads[4].target, loads[0].target);
  EXPECT_EQ(loads[5].target, loads[1].target);
  EXPECT_NE(loads[2].target, loads[0].target);
  EXPECT_EQ(out.word_at(loads[0].target), out.symbol("h"));
  EXPECT_EQ(out.word_at(loads[2].target), out.symbol("_start"));
  EXPECT_EQ(out.word_at(loads[3].target), 2u);
  expect_consistent(out);
}

// Two adjacent literal ranges of one pool come out as one entry of the output's literal table.
TEST(XtensaLiterals, LiteralTableEntriesMerge) {
  object o = constant_user("_start", ".literal", ".text", 7);
  section& lit = *o.find(".literal");
  lit.label("second").word(9).prop_from("second", LIT);
  linked out = link_objects("literal-table", {o});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  kov_section* table = out.section(".xt.lit");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->size, 8u);
  std::vector<uint8_t> bytes(8);
  ASSERT_TRUE(kov_read_section_contents(out.file->file, table, bytes.data(), 0, 8));
  EXPECT_EQ(out.file->file->target->load_data_u32(bytes.data()), BASE);
  EXPECT_EQ(out.file->file->target->load_data_u32(bytes.data() + 4), 8u);
}

// ---------------------------------------------------------------------------------------------------------------
// Thread-local storage

// A descriptor sequence as position-independent code has it: the descriptor's function and argument in literals,
// their loads and the call.
object tls_object(const char* target = "elf32-xtensa-le") {
  object o;
  o.target = target;
  section& tdata = o.add(".tdata", TLS_DATA);
  tdata.label("tv").word(0x11111111).label("tw").word(0x22222222);
  section& lit = o.add(".literal");
  lit.label("fn").word_reloc("tw", 0, R_XTENSA_TLSDESC_FN).label("arg").word_reloc("tw", 0, R_XTENSA_TLSDESC_ARG);
  lit.label("tp").word_reloc("tv", 0, R_XTENSA_TLS_TPOFF).prop_from("fn", LIT);
  section& text = o.add(".text");
  function(text, "start", [](section& t) {
    t.reloc(R_XTENSA_TLS_FUNC, "tw").insn("l32r", {8}, "fn");
    t.reloc(R_XTENSA_TLS_ARG, "tw").insn("l32r", {10}, "arg");
    t.reloc(R_XTENSA_TLS_CALL, "tw").insn("callx8", {8});
    t.insn("l32r", {3}, "tp");
  });
  o.global("_start", ".text", "start");
  o.global("tv", ".tdata", "tv", 4, KOV_SYM_GLOBAL | KOV_SYM_THREAD_LOCAL | KOV_SYM_OBJECT);
  o.global("tw", ".tdata", "tw", 4, KOV_SYM_GLOBAL | KOV_SYM_THREAD_LOCAL | KOV_SYM_OBJECT);
  return o;
}

// In an executable the descriptor call becomes the thread pointer plus a constant offset: the function's load
// reads the thread pointer, the call adds the argument, and the argument's literal holds the offset of tw from the
// thread pointer (8 bytes of control block, then the block). The function's literal is left alone.
TEST(XtensaTls, DescriptorSequenceBecomesLocalExec) {
  for (const char* target : {"elf32-xtensa-le", "elf32-xtensa-be"}) {
    SCOPED_TRACE(target);
    linked out = link_objects(std::string("tls-") + target, {tls_object(target)});
    ASSERT_TRUE(out.ok) << out.diagnostics;
    std::vector<item> items = out.list(".text");
    ASSERT_GE(items.size(), 9u);
    EXPECT_EQ(items[4].text, "rur.threadptr\ta8");
    EXPECT_EQ(items[5].text.substr(0, 10), "l32r\ta10, ");
    EXPECT_EQ(items[6].text, "add\ta10, a10, a8");
    EXPECT_EQ(out.word_at(items[5].target), 8u + 4u);
    EXPECT_EQ(out.word_at(items[7].target), 8u);  // tv's offset, for l32r a3
    EXPECT_EQ(out.word_at(BASE), 0u);
    expect_consistent(out);
  }
}

// A TLS relocation against an ordinary symbol, and an ordinary one against a TLS symbol, are reported; the link
// goes on.
TEST(XtensaTls, KindsOfSymbolsAreChecked) {
  object o = tls_object();
  section& data = o.add(".data", DATA);
  data.label("plain").word(0).word_reloc("tv", 0, R_XTENSA_32_PCREL).word_reloc("plain", 0, R_XTENSA_TLS_TPOFF);
  linked out = link_objects("tls-kinds", {o});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  EXPECT_NE(out.diagnostics.find("R_XTENSA_32_PCREL used with TLS symbol tv"), std::string::npos) << out.diagnostics;
  EXPECT_NE(out.diagnostics.find("R_XTENSA_TLS_TPOFF used with non-TLS symbol .data"), std::string::npos)
      << out.diagnostics;
}

// A symbol used both as plain data and as TLS is refused by the scan.
TEST(XtensaTls, NormalAndThreadLocalUseIsAnError) {
  object o = tls_object();
  o.find(".literal")->word_reloc("tw");
  linked out = link_objects("tls-mixed", {o});
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.diagnostics.find("`tw' accessed both as normal and thread local symbol"), std::string::npos)
      << out.diagnostics;
}

// ---------------------------------------------------------------------------------------------------------------
// Shared outputs: the chunked PLT, its GOT-PLT chunks and literal table, the GOT and the dynamic relocations

// A library of `count` functions f0, f1, ...
std::string function_library(const std::string& name, unsigned count, const char* target = "elf32-xtensa-le") {
  object o;
  o.target = target;
  section& text = o.add(".text");
  for (unsigned i = 0; i < count; ++i) {
    const std::string f = "f" + std::to_string(i);
    function(text, f, [](section&) {});
    o.global(f, ".text", f);
  }
  linkdrv::settings s;
  s.kind = linkdrv::output_kind::shared;
  static std::deque<std::string> sonames;
  s.soname = sonames.emplace_back(name + ".so").c_str();
  linked lib = link_objects(name, {o}, s);
  EXPECT_TRUE(lib.ok) << lib.diagnostics;
  return work_dir() + "/" + name + ".out";
}

// An executable that calls the library's functions through literals of their PLT entries: one per call, with the
// given callees.
object plt_caller(const std::vector<unsigned>& callees, const char* target = "elf32-xtensa-le") {
  object o;
  o.target = target;
  section& lit = o.add(".literal");
  for (size_t i = 0; i < callees.size(); ++i)
    lit.label("call" + std::to_string(i)).word_reloc("f" + std::to_string(callees[i]), 0, R_XTENSA_PLT);
  lit.prop(0, lit.here(), LIT);
  section& text = o.add(".text");
  function(text, "start", [&](section& t) {
    for (size_t i = 0; i < callees.size(); ++i) t.insn("l32r", {8}, "call" + std::to_string(i)).insn("callx8", {8});
  });
  o.global("_start", ".text", "start");
  return o;
}

struct rela {
  uint64_t offset;
  uint32_t symbol;
  uint32_t type;
  int64_t addend;
};

std::vector<rela> relocations(const linked& out, const char* name) {
  std::vector<rela> list;
  kov_section* s = out.section(name);
  if (s == nullptr) return list;
  std::vector<uint8_t> bytes(s->size);
  if (!kov_read_section_contents(out.file->file, s, bytes.data(), 0, bytes.size())) return list;
  const kov_target_vector* t = out.file->file->target;
  for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
    uint32_t info = static_cast<uint32_t>(t->load_data_u32(&bytes[at + 4]));
    list.push_back({t->load_data_u32(&bytes[at]), info >> 8, info & 0xff,
                    static_cast<int32_t>(t->load_data_u32(&bytes[at + 8]))});
  }
  return list;
}

// The value of a dynamic tag.
uint64_t dynamic_tag(const linked& out, uint64_t tag) {
  kov_section* s = out.section(".dynamic");
  if (s == nullptr) return ~uint64_t{0};
  std::vector<uint8_t> bytes(s->size);
  if (!kov_read_section_contents(out.file->file, s, bytes.data(), 0, bytes.size())) return ~uint64_t{0};
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8)
    if (out.file->file->target->load_data_u32(&bytes[at]) == tag) return out.file->file->target->load_data_u32(&bytes[at + 4]);
  return ~uint64_t{0};
}

// The PLT entries, the GOT-PLT words they load, the jump-slot relocations on the callers' literals and the RTLD
// pair, as the layout of a chunk gives them.
TEST(XtensaPlt, EntriesAndTheirSlots) {
  std::string library = function_library("libplt", 3);
  linked out = link_objects("plt", {plt_caller({0, 1, 2})}, {}, {library});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  kov_section* plt = out.section(".plt");
  kov_section* gotplt = out.section(".got.plt");
  kov_section* text = out.section(".text");
  ASSERT_NE(plt, nullptr);
  ASSERT_NE(gotplt, nullptr);
  ASSERT_NE(text, nullptr);
  // One entry per PLT relocation; the GOT-PLT chunk has its two reserved words and one word per entry.
  EXPECT_EQ(plt->size, 3u * 16);
  EXPECT_EQ(gotplt->size, 8u + 3 * 4);
  EXPECT_LT(gotplt->vma, plt->vma);  // the entries load their literals backwards
  std::vector<rela> jumps = relocations(out, ".rela.plt");
  ASSERT_EQ(jumps.size(), 3u);
  for (size_t i = 0; i < jumps.size(); ++i) {
    EXPECT_EQ(jumps[i].type, R_XTENSA_JMP_SLOT);
    EXPECT_EQ(jumps[i].offset, text->vma + 4 * i);  // the caller's literal, which holds the entry's address
    EXPECT_EQ(out.word_at(jumps[i].offset), plt->vma + 16 * i);
    EXPECT_EQ(out.word_at(gotplt->vma + 8 + 4 * i), 12 * i);  // the entry's relocation in .rela.plt
  }
  std::vector<rela> got = relocations(out, ".rela.dyn");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, R_XTENSA_RTLD);
  EXPECT_EQ(got[0].offset, gotplt->vma);
  EXPECT_EQ(got[0].addend, 1);
  EXPECT_EQ(got[1].type, R_XTENSA_RTLD);
  EXPECT_EQ(got[1].offset, gotplt->vma + 4);
  EXPECT_EQ(got[1].addend, 2);
  // Entry i: entry a1, 32; l32r a8, word 0; l32r a10, word 1; l32r a11, word 2 + i; jx a8.
  for (unsigned i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::vector<item> entry = out.list(".plt", plt->vma + 16 * i, 5);
    ASSERT_EQ(entry.size(), 5u);
    EXPECT_EQ(entry[0].text, "entry\ta1, 32");
    EXPECT_EQ(entry[1].text.substr(0, 9), "l32r\ta8, ");
    EXPECT_EQ(entry[1].target, gotplt->vma);
    EXPECT_EQ(entry[2].text.substr(0, 10), "l32r\ta10, ");
    EXPECT_EQ(entry[2].target, gotplt->vma + 4);
    EXPECT_EQ(entry[3].text.substr(0, 10), "l32r\ta11, ");
    EXPECT_EQ(entry[3].target, gotplt->vma + 8 + 4 * i);
    EXPECT_EQ(entry[4].text, "jx\ta8");
  }
  // The GOT's one word is the address of .dynamic; the tags name the GOT, the PLT relocations and .got.loc.
  kov_section* dynamic = out.section(".dynamic");
  kov_section* got_section = out.section(".got");
  kov_section* got_loc = out.section(".got.loc");
  ASSERT_NE(dynamic, nullptr);
  ASSERT_NE(got_section, nullptr);
  ASSERT_NE(got_loc, nullptr);
  EXPECT_EQ(got_section->size, 4u);
  EXPECT_EQ(out.word_at(got_section->vma), dynamic->vma);
  EXPECT_EQ(dynamic_tag(out, elf::DT_PLTGOT), got_section->vma);
  EXPECT_EQ(dynamic_tag(out, elf::DT_JMPREL), out.section(".rela.plt")->vma);
  EXPECT_EQ(dynamic_tag(out, elf::DT_PLTRELSZ), 3u * 12);
  EXPECT_EQ(dynamic_tag(out, 0x70000000), got_loc->vma);
  // The literal table (the caller's pool, then the GOT-PLT chunk) is what .got.loc holds.
  EXPECT_EQ(dynamic_tag(out, 0x70000001), 2u);
  EXPECT_EQ(out.word_at(got_loc->vma), text->vma);
  EXPECT_EQ(out.word_at(got_loc->vma + 4), 12u);
  EXPECT_EQ(out.word_at(got_loc->vma + 8), gotplt->vma);
  EXPECT_EQ(out.word_at(got_loc->vma + 12), 20u);
}

// In a big-endian output the entries are the big-endian core's, with their literal offsets in that byte order.
TEST(XtensaPlt, BigEndianEntries) {
  std::string library = function_library("libplt-be", 2, "elf32-xtensa-be");
  linkdrv::settings s;
  s.vector = "elf32-xtensa-be";
  linked out = link_objects("plt-be", {plt_caller({0, 1}, "elf32-xtensa-be")}, s, {library});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  kov_section* plt = out.section(".plt");
  kov_section* gotplt = out.section(".got.plt");
  ASSERT_NE(plt, nullptr);
  ASSERT_NE(gotplt, nullptr);
  std::vector<uint8_t> bytes(plt->size);
  ASSERT_TRUE(kov_read_section_contents(out.file->file, plt, bytes.data(), 0, bytes.size()));
  for (unsigned i = 0; i < 2; ++i) {
    const uint64_t entry = plt->vma + 16 * i;
    auto field = [&](uint64_t insn, uint64_t literal) {
      return static_cast<uint16_t>((static_cast<int64_t>(literal) - static_cast<int64_t>((insn + 3) & ~uint64_t{3})) / 4);
    };
    uint16_t f0 = field(entry + 3, gotplt->vma), f1 = field(entry + 6, gotplt->vma + 4),
             f2 = field(entry + 9, gotplt->vma + 8 + 4 * i);
    std::vector<uint8_t> expected = {0x6c, 0x10, 0x04, 0x18, static_cast<uint8_t>(f0 >> 8), static_cast<uint8_t>(f0),
                                     0x1a, static_cast<uint8_t>(f1 >> 8), static_cast<uint8_t>(f1),
                                     0x1b, static_cast<uint8_t>(f2 >> 8), static_cast<uint8_t>(f2),
                                     0x0a, 0x80, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16 * i, bytes.begin() + 16 * (i + 1)), expected) << i;
  }
}

// 300 entries fill one chunk of 254 and leave 46 for a second, each with its GOT-PLT chunk, RTLD pair and literal
// table entry; entry 254 starts the second chunk.
TEST(XtensaPlt, ChunksOf254Entries) {
  std::string library = function_library("libmany", 300);
  std::vector<unsigned> callees(300);
  for (unsigned i = 0; i < 300; ++i) callees[i] = i;
  linked out = link_objects("plt-chunks", {plt_caller(callees)}, {}, {library});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  kov_section* plt = out.section(".plt");
  kov_section* gotplt = out.section(".got.plt");
  ASSERT_NE(plt, nullptr);
  ASSERT_NE(gotplt, nullptr);
  EXPECT_EQ(plt->size, 4064u + 736u);
  EXPECT_EQ(gotplt->size, 1024u + 192u);
  const uint64_t chunk1 = gotplt->vma + 1024;
  EXPECT_EQ(out.word_at(chunk1 + 8), 254u * 12);  // entry 254's slot names its relocation
  std::vector<rela> got = relocations(out, ".rela.dyn");
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0].offset, gotplt->vma);
  EXPECT_EQ(got[1].offset, gotplt->vma + 4);
  EXPECT_EQ(got[2].offset, chunk1);
  EXPECT_EQ(got[3].offset, chunk1 + 4);
  EXPECT_EQ(got[3].addend, 2);
  std::vector<rela> jumps = relocations(out, ".rela.plt");
  ASSERT_EQ(jumps.size(), 300u);
  EXPECT_EQ(out.word_at(jumps[254].offset), plt->vma + 4064);
  // The second chunk's entries load their literals from the second GOT-PLT chunk.
  std::vector<item> first = out.list(".plt", plt->vma + 4064, 5);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[1].target, chunk1);
  EXPECT_EQ(first[3].target, chunk1 + 8);
  // The literal table holds the caller's pool and the two chunks, which lie end to end and fold into one range.
  EXPECT_EQ(dynamic_tag(out, 0x70000001), 2u);
  kov_section* got_loc = out.section(".got.loc");
  ASSERT_NE(got_loc, nullptr);
  EXPECT_EQ(out.word_at(got_loc->vma + 8), gotplt->vma);
  EXPECT_EQ(out.word_at(got_loc->vma + 12), 1024u + 192u);
}

// A literal that relaxation folds into an identical one takes its dynamic relocation and its PLT entry along:
// the only entry of the second chunk goes, and with it the chunk's RTLD pair.
TEST(XtensaPlt, RemovedLiteralTakesItsEntry) {
  std::string library = function_library("libdrop", 254);
  std::vector<unsigned> callees(254);
  for (unsigned i = 0; i < 254; ++i) callees[i] = i;
  callees.push_back(0);  // a second literal of f0's PLT entry
  linked out = link_objects("plt-drop", {plt_caller(callees)}, {}, {library});
  ASSERT_TRUE(out.ok) << out.diagnostics;
  EXPECT_EQ(out.section(".plt")->size, 4064u);
  EXPECT_EQ(out.section(".got.plt")->size, 1024u);
  EXPECT_EQ(relocations(out, ".rela.plt").size(), 254u);
  std::vector<rela> got = relocations(out, ".rela.dyn");
  EXPECT_EQ(got.size(), 2u);
  // Both loads of f0 read the one literal.
  std::vector<item> loads;
  for (const item& i : out.list(".text"))
    if (i.text.rfind("l32r", 0) == 0) loads.push_back(i);
  ASSERT_EQ(loads.size(), 255u);
  EXPECT_EQ(loads[254].target, loads[0].target);
}

// ---------------------------------------------------------------------------------------------------------------
// Property tables of discarded code

// The literal table's entry of a pool the link discards goes, and .got.loc, which copies the table, shrinks with it.
TEST(XtensaPropertyTables, EntriesOfDiscardedSectionsGo) {
  object o = constant_user("_start", ".literal", ".text", 1);
  section& gone = o.add(".literal.gone");
  gone.label("unused").word(2).prop_from("unused", LIT);
  section& kept = o.add(".literal.kept");
  kept.label("other").word(3).prop_from("other", LIT);
  // The table lists the pools in this order: .literal, .literal.gone, .literal.kept.
  linkdrv::settings s;
  s.kind = linkdrv::output_kind::pie;
  s.discard = {".literal.gone"};
  linked out = link_objects("compact", {o}, s);
  ASSERT_TRUE(out.ok) << out.diagnostics;
  kov_section* table = out.section(".xt.lit");
  kov_section* got_loc = out.section(".got.loc");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(got_loc, nullptr);
  // Three entries less the discarded pool's: 16 bytes, in both.
  EXPECT_EQ(table->size, 16u);
  EXPECT_EQ(got_loc->size, 16u);
  EXPECT_EQ(dynamic_tag(out, 0x70000001), 2u);
  kov_section* text = out.section(".text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(out.word_at(got_loc->vma), text->vma);
  EXPECT_EQ(out.word_at(got_loc->vma + 4), 4u);
  EXPECT_EQ(out.word_at(out.word_at(got_loc->vma + 8)), 3u);  // .literal.kept's constant
  EXPECT_EQ(out.word_at(got_loc->vma + 12), 4u);
}

// An output linked with its relocations kept holds final addresses in its tables all the same: the relocations of
// a linked image are applied already, and its tables read as those of the same link without them.
TEST(XtensaPropertyTables, LinkedWithTheirRelocations) {
  auto table_of = [](const linked& out) {
    xtensa_property_entry* table = nullptr;
    int count = xtensa_read_property_entries(out.file->file, out.section(".text"), &table, XTENSA_PROP_SECTION_NAME,
                                             false);
    std::vector<xtensa_property_entry> entries(table, table + std::max(count, 0));
    std::free(table);
    return std::make_pair(count, entries);
  };
  linked plain = link_objects("tables-plain", {caller_object("elf32-xtensa-le"), callee_object("elf32-xtensa-le")});
  linkdrv::settings s;
  s.emit_relocs = true;
  linked kept = link_objects("tables-kept", {caller_object("elf32-xtensa-le"), callee_object("elf32-xtensa-le")}, s);
  ASSERT_TRUE(plain.ok && kept.ok) << plain.diagnostics << kept.diagnostics;
  ASSERT_NE(kept.section(".xt.prop"), nullptr);
  ASSERT_NE(kept.section(".xt.prop")->reloc_count, 0u);
  const auto [plain_count, plain_entries] = table_of(plain);
  const auto [kept_count, kept_entries] = table_of(kept);
  ASSERT_GT(plain_count, 0);
  ASSERT_EQ(kept_count, plain_count);
  for (int i = 0; i < plain_count; ++i) {
    EXPECT_EQ(kept_entries[i].address, plain_entries[i].address) << i;
    EXPECT_EQ(kept_entries[i].size, plain_entries[i].size) << i;
    EXPECT_EQ(kept_entries[i].flags, plain_entries[i].flags) << i;
  }
  EXPECT_EQ(plain_entries.front().address, BASE);
  expect_consistent(kept);
}

// ---------------------------------------------------------------------------------------------------------------
// Hostile objects: reported failures, never a crash

linked link_one(const std::string& name, const object& o) { return link_objects(name, {o}); }

// Every relocated field must lie inside its section: a word running past the end, or an instruction operand at the
// end, is an error naming the place (relaxation leaves such a word alone); a relocation of nothing at the end is
// accepted.
TEST(XtensaHostile, RelocationsAtSectionEnds) {
  struct end_case {
    const char* name;
    uint32_t type;
    uint64_t back;  // how far before the section's end the relocation sits
    bool ok;
  } cases[] = {
      {"WordPastTheEnd", R_XTENSA_32, 2, false},
      {"WordAtTheEnd", R_XTENSA_32, 0, false},
      {"WordEndingAtTheEnd", R_XTENSA_32, 4, true},
      {"OperandAtTheEnd", R_XTENSA_SLOT0_OP, 0, false},
      {"NoneAtTheEnd", R_XTENSA_NONE, 0, true},
  };
  for (const end_case& c : cases) {
    SCOPED_TRACE(c.name);
    object o = constant_user("_start", ".literal", ".text", 1);
    section& data = o.add(".data", DATA);
    data.word(0).word(0);
    data.relocs.push_back({data.here() - c.back, c.type, "_start", 0});
    linked out = link_one(std::string("end-") + c.name, o);
    EXPECT_EQ(out.ok, c.ok) << out.diagnostics;
    EXPECT_EQ(out.diagnostics.find("assertion fail"), std::string::npos) << out.diagnostics;
    if (!c.ok) {
      EXPECT_NE(out.diagnostics.find("relocation offset out of range (size=0x8)"), std::string::npos) << out.diagnostics;
    }
  }
}

// An instruction range that ends inside an instruction: the block around the long call cannot be decoded, which is
// reported; the call is converted where it stands and the link goes on.
TEST(XtensaHostile, PropertyTableDisagreesWithTheCode) {
  object o = block_object(BLOCKS[0].body);
  section& text = *o.find(".text");
  text.props.front().size -= 1;  // f's range loses its last byte
  linked out = link_one("disagree", o);
  ASSERT_TRUE(out.ok) << out.diagnostics;
  EXPECT_NE(out.diagnostics.find("could not decode instruction; possible configuration mismatch"), std::string::npos)
      << out.diagnostics;
  std::vector<item> items = out.list(".text");
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[1].text, "or\ta1, a1, a1");
  EXPECT_EQ(items[2].target, out.symbol("g"));
}

// Overlapping sized entries make the table invalid: the relaxation of the section fails with the report.
TEST(XtensaHostile, OverlappingPropertyEntries) {
  object o = block_object(BLOCKS[0].body);
  o.find(".text")->prop(0, 6, INSN);
  linked out = link_one("overlap", o);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.diagnostics.find("invalid property table"), std::string::npos) << out.diagnostics;
}

// A relocation of a property table that does not start a whole entry (here on the last entry's flags word) fails
// the table's relaxation before anything changes.
TEST(XtensaHostile, PropertyRelocationOffTheEntries) {
  object o = constant_user("_start", ".literal", ".text", 1);
  o.find(".text")->props.clear();
  o.find(".literal")->props.clear();
  section& table = o.add(".xt.prop", TABLE);
  table.word(0).word(4).word(INSN).word(0).word(8).word(INSN);
  table.relocs.push_back({0, R_XTENSA_32, "section:.text", 0});
  table.relocs.push_back({20, R_XTENSA_32, "section:.text", 4});
  linked out = link_one("prop-off-entries", o);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.diagnostics.find("invalid property table"), std::string::npos) << out.diagnostics;
  EXPECT_NE(out.diagnostics.find("invalid relocation address"), std::string::npos) << out.diagnostics;
}

// A long call whose load names a literal outside every section of the link cannot be simplified: reported, and
// the link fails.
TEST(XtensaHostile, LongCallWithoutItsLiteral) {
  object o = block_object(BLOCKS[0].body);
  section& text = *o.find(".text");
  for (reloc_spec& r : text.relocs)
    if (r.type == R_XTENSA_SLOT0_OP && r.target == "lit_g") r.target = "nowhere";
  linked out = link_one("no-literal", o);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.diagnostics.find("the literal of a long call cannot be followed"), std::string::npos)
      << out.diagnostics;
}

// A literal load whose relocation names a place outside the pool (before its start, or past its end) has no
// literal to coalesce or move: the relaxation reads no word for it, and the load that cannot reach is reported.
TEST(XtensaHostile, LiteralLoadOutsideItsPool) {
  for (int64_t addend : {int64_t{-1}, int64_t{-0x7fffffff}, int64_t{0x100}}) {
    SCOPED_TRACE(addend);
    object o = constant_user("_start", ".literal", ".text", 1);
    for (reloc_spec& r : o.find(".text")->relocs)
      if (r.target == "constant") r.addend = addend;
    linked out = link_one("literal-outside-" + std::to_string(addend + 0x80000000), o);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.diagnostics.find("l32r: "), std::string::npos) << out.diagnostics;
    EXPECT_EQ(out.diagnostics.find("assertion fail"), std::string::npos) << out.diagnostics;
  }
}

// Literals nobody loads are left where they are.
TEST(XtensaHostile, LiteralsWithoutUsers) {
  object o = constant_user("_start", ".literal", ".text", 1);
  o.find(".literal")->word(2).word(3).prop(4, 8, LIT);
  linked out = link_one("no-users", o);
  ASSERT_TRUE(out.ok) << out.diagnostics;
  EXPECT_EQ(out.word_at(out.section(".text")->vma + 8), 3u);
  expect_consistent(out);
}

// Damaged objects that fuzzing found, linked as it linked them (a position-independent executable, relaxed): each
// link fails with a report, where an internal assertion was reached before.
struct finding_case {
  const char* object;    // under tests/kov/xtensa-fuzz-findings
  const char* reported;  // what the failed link reports
};

const finding_case FINDINGS[] = {
    // A property table whose address words carry R_XTENSA_PLT relocations.
    {"prop-reloc-type.o", "invalid property table"},
    // A property table relocated against a section symbol with a value.
    {"prop-symbol-value.o", "invalid property table"},
    // An R_XTENSA_32 relocation of .data at 0xfff, past the section's 8 bytes.
    {"reloc-target-range.o", "relocation offset out of range"},
};

TEST(XtensaHostile, FuzzFindings) {
  for (const finding_case& c : FINDINGS) {
    SCOPED_TRACE(c.object);
    linkdrv::settings s;
    s.vector = "elf32-xtensa-le";
    s.kind = linkdrv::output_kind::pie;
    s.output_name = work_dir() + "/finding-" + c.object + ".out";
    s.check_relocations = false;
    linkdrv::link l(s);
    ASSERT_TRUE(l.ok());
    bool ok = l.add(std::string(XTENSA_FINDINGS_DIR) + "/" + c.object) && l.lay_out() && l.final_link() &&
              l.write_output();
    EXPECT_FALSE(ok);
    const std::string diagnostics = l.all_diagnostics();
    EXPECT_EQ(diagnostics.find("assertion fail"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find(c.reported), std::string::npos) << diagnostics;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// A relaxation that cannot finish

// A difference that no longer fits its field after relaxation (125 bytes that three widened instructions make 128)
// fails the link with the report, and the section that holds it keeps its contents.
TEST(XtensaRelaxationFailure, LeavesTheSectionAsItWas) {
  object o = block_with([](section& t) {
    t.insn("entry", {1, 32}).longcall("lit_g", "g").label("from");
    t.insn("add.n", {3, 4, 5}).insn("add.n", {3, 4, 5}).insn("add.n", {3, 4, 5});
    for (int i = 0; i < 39; ++i) t.insn("nop");
    t.insn("nop.n").label("to").insn("nop").insn("nop.n");
  });
  section& data = o.add(".rodata", DATA);
  data.reloc(R_XTENSA_DIFF8, "from").raw({125, 0xaa, 0xbb, 0xcc});
  std::string path = work_dir() + "/overflow.o";
  ASSERT_TRUE(write(path, o));
  linkdrv::settings s;
  s.vector = "elf32-xtensa-le";
  s.output_name = work_dir() + "/overflow.out";
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(path)) << l.all_diagnostics();
  EXPECT_FALSE(l.run_final());
  EXPECT_TRUE(l.reported("dangerous", "overflow after relaxation")) << l.all_diagnostics();
  kov_section* rodata = kov_find_section_by_name(l.inputs().front(), ".rodata");
  ASSERT_NE(rodata, nullptr);
  const uint8_t* kept = elf_section_data(rodata)->header.contents;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(kept, kept + 4), (std::vector<uint8_t>{125, 0xaa, 0xbb, 0xcc}));
  EXPECT_EQ(rodata->size, 4u);
}

// ---------------------------------------------------------------------------------------------------------------
// Names of the PLT chunks and the checker

TEST(XtensaPlt, ChunkNamesForAnyNumber) {
  linkdrv::settings s;
  s.vector = "elf32-xtensa-le";
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok());
  EXPECT_STREQ(xtensa_plt_chunk_name(l.output(), ".plt", 0), ".plt");
  EXPECT_STREQ(xtensa_plt_chunk_name(l.output(), ".plt", 7), ".plt.7");
  EXPECT_STREQ(xtensa_plt_chunk_name(l.output(), ".got.plt", 123456789), ".got.plt.123456789");
  EXPECT_STREQ(xtensa_plt_chunk_name(l.output(), ".got.plt", 4294967295u), ".got.plt.4294967295");
}

// The checker finds a spoiled Xtensa field: a direct call moved by one word.
TEST(XtensaChecker, FindsASpoiledCall) {
  std::string a = work_dir() + "/spoil-0.o", b = work_dir() + "/spoil-1.o";
  ASSERT_TRUE(write(a, caller_object("elf32-xtensa-le")));
  ASSERT_TRUE(write(b, callee_object("elf32-xtensa-le")));
  linkdrv::settings s;
  s.vector = "elf32-xtensa-le";
  s.output_name = work_dir() + "/spoil.out";
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(a) && l.add(b));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  ASSERT_NE(l.placed, nullptr);
  EXPECT_EQ(relocheck::check(s.output_name, *l.placed).wrong, 0u);
  // The call8 after the entry instruction: its offset field grows by one word.
  elftest::opened_file f(s.output_name);
  ASSERT_TRUE(f.recognized);
  kov_section* text = f.section(".text");
  ASSERT_NE(text, nullptr);
  const uint64_t file_offset = static_cast<uint64_t>(text->file_pos) + 3;
  std::FILE* out = std::fopen(s.output_name.c_str(), "r+b");
  ASSERT_NE(out, nullptr);
  std::fseek(out, static_cast<long>(file_offset), SEEK_SET);
  uint8_t call[3];
  ASSERT_EQ(std::fread(call, 1, 3, out), 3u);
  call[0] = static_cast<uint8_t>(call[0] + 0x40);
  std::fseek(out, static_cast<long>(file_offset), SEEK_SET);
  ASSERT_EQ(std::fwrite(call, 1, 3, out), 3u);
  std::fclose(out);
  relocheck::result r = relocheck::check(s.output_name, *l.placed);
  EXPECT_EQ(r.wrong, 1u) << r.summary();
}

}  // namespace
