// ARM long-branch and interworking stubs: programs whose callees lie beyond branch reach (and in the other state)
// linked by the test driver with the back end's stub steps, the redirected call sites compared with those ld.lld
// routes through its thunks, every branch followed through its stub by the relocation checker, and the programs
// run under qemu-system-arm; the stub choice and the stub sections' layout on their edge cases.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// The callers, at the start of .text; their status is the sum of what the callees return (110).
// The v4T form has no BLX, no Thumb-2 branches and no MOVW, and returns from Thumb without POP {pc}.
const std::string CALLERS_V7 = R"(
    .syntax unified
    .arch armv7-a
    .text
    .globl _start
    .type _start, %function
    .arm
_start:
    ldr sp, =stack_top
    mov r4, #0
    bl far_arm
    add r4, r4, r0
    bl far_thumb
    add r4, r4, r0
    blx thumb_calls
    add r4, r4, r0
    bl jump_far_thumb
    add r4, r4, r0
    ldr r1, =exit_block
    str r4, [r1, #4]
    mov r0, #0x20
    svc #0x123456
1:  b 1b
    .ltorg
    .type jump_far_thumb, %function
jump_far_thumb:
    b far_thumb2
    .type near_arm, %function
near_arm:
    mov r0, #64
    bx lr
    .thumb
    .type thumb_calls, %function
    .thumb_func
thumb_calls:
    push {r4, lr}
    bl far_thumb
    mov r4, r0
    bl far_arm
    add r4, r0
    bl tail_far_arm
    add r4, r0
    bl tail_near_arm
    add r4, r0
    mov r0, r4
    pop {r4}
    pop {r1}
    bx r1
    .type tail_far_arm, %function
    .thumb_func
tail_far_arm:
    b.w far_arm8
    .type tail_near_arm, %function
    .thumb_func
tail_near_arm:
    b.w near_arm
)" + armlinktest::EXIT_BLOCK_AND_STACK;

const std::string CALLERS_V4T = R"(
    .syntax unified
    .arch armv4t
    .text
    .globl _start
    .type _start, %function
    .arm
_start:
    ldr sp, =stack_top
    mov r4, #0
    bl far_arm
    add r4, r4, r0
    bl far_thumb
    add r4, r4, r0
    bl thumb_calls
    add r4, r4, r0
    bl jump_far_thumb
    add r4, r4, r0
    add r4, r4, #8
    ldr r1, =exit_block
    str r4, [r1, #4]
    mov r0, #0x20
    svc #0x123456
1:  b 1b
    .ltorg
    .type jump_far_thumb, %function
jump_far_thumb:
    b far_thumb2
    .type near_arm, %function
near_arm:
    mov r0, #64
    bx lr
    .thumb
    .type thumb_calls, %function
    .thumb_func
thumb_calls:
    push {r4, lr}
    bl far_thumb
    movs r4, r0
    bl far_arm
    adds r4, r4, r0
    bl near_arm
    adds r4, r4, r0
    movs r0, r4
    pop {r4}
    pop {r1}
    bx r1
)" + armlinktest::EXIT_BLOCK_AND_STACK;

constexpr const char* CALLEES = R"(
    .syntax unified
    .arch armv4t
    .section .far, "ax", %progbits
    .arm
    .globl far_arm, far_arm8
    .type far_arm, %function
far_arm:
    mov r0, #1
    bx lr
    .type far_arm8, %function
far_arm8:
    mov r0, #8
    bx lr
    .thumb
    .globl far_thumb, far_thumb2
    .type far_thumb, %function
    .thumb_func
far_thumb:
    movs r0, #2
    bx lr
    .type far_thumb2, %function
    .thumb_func
far_thumb2:
    movs r0, #32
    bx lr
)";

constexpr int EXPECTED_STATUS = 110;
constexpr uint64_t BASE = 0x40010000, FAR = 0x43010000;  // 48 MiB apart, both in the virt machine's memory

// A written link with the stub steps after the layout. The link's own file (the first input) exists from the
// start, so that the sizing of the dynamic sections runs in a static link too: it builds the mapping tables and
// decides whether BLX may be used. `options` sets the link table's switches first.
std::string stub_link_of(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& objects,
                         linkdrv::settings s, std::string* diagnostics,
                         const std::function<void(elf32_arm_link_table*, kov_link_info*)>& options = {}) {
  s.output_name = dir.file(name);
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  ok = ok && l.merge_private_data();
  if (ok) {
    elf_link_table_of(&l.info())->dynamic_object = l.inputs().front();
    if (options) options(elf32_arm_link_table_of(&l.info()), &l.info());
  }
  ok = ok && armlinktest::lay_out_merged(l) && l.add_stubs() && l.final_link() && l.write_output();
  *diagnostics = l.all_diagnostics();
  return ok ? s.output_name : "";
}

// The branch relocations of an object's .text: offset and type, by llvm-readelf.
std::vector<std::pair<uint64_t, uint32_t>> branch_sites(const std::string& object) {
  std::vector<std::pair<uint64_t, uint32_t>> sites;
  std::istringstream in(kovtest::run_output("llvm-readelf -r '" + object + "'"));
  bool in_text = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("Relocation section") != std::string::npos) in_text = line.find("'.rel.text'") != std::string::npos;
    std::istringstream words(line);
    std::string offset, info, type;
    if (!in_text || !(words >> offset >> info >> type)) continue;
    static const std::map<std::string, uint32_t> types = {{"R_ARM_CALL", 28},     {"R_ARM_JUMP24", 29},
                                                          {"R_ARM_THM_CALL", 10}, {"R_ARM_THM_JUMP24", 30},
                                                          {"R_ARM_PC24", 1}};
    if (auto k = types.find(type); k != types.end()) sites.emplace_back(std::stoull(offset, nullptr, 16), k->second);
  }
  return sites;
}

// Where the branch at each site lands in a linked file, .text placed at BASE.
std::vector<uint64_t> landings(const std::string& linked, const std::vector<std::pair<uint64_t, uint32_t>>& sites) {
  auto sections = armlinktest::sections_of(linked);
  const armlinktest::placed_section& text = sections[".text"];
  auto u16 = [&](uint64_t at) { return uint32_t{text.bytes.at(at)} | uint32_t{text.bytes.at(at + 1)} << 8; };
  std::vector<uint64_t> out;
  for (auto [offset, type] : sites) {
    const uint64_t place = text.vma + offset;
    if (type == 10 || type == 30) {
      const uint32_t i = u16(offset) << 16 | u16(offset + 2);
      const uint32_t s = (i >> 26) & 1, j1 = (i >> 13) & 1, j2 = (i >> 11) & 1;
      const uint32_t i1 = ~(j1 ^ s) & 1, i2 = ~(j2 ^ s) & 1;
      int64_t d = s << 24 | i1 << 23 | i2 << 22 | ((i >> 16) & 0x3ff) << 12 | (i & 0x7ff) << 1;
      if (s != 0) d -= int64_t{1} << 25;
      const bool blx = (i & 0x1000) == 0;
      out.push_back(((blx ? place & ~uint64_t{3} : place) + 4 + static_cast<uint64_t>(d)) & 0xffffffff);
    } else {
      const uint32_t i = u16(offset) | u16(offset + 2) << 16;
      int64_t d = static_cast<int64_t>(i & 0xffffff) * 4;
      if ((i & 0x800000) != 0) d -= int64_t{1} << 26;
      if ((i >> 28) == 0xf) d += ((i >> 24) & 1) * 2;  // BLX: its half-word bit
      out.push_back((place + 8 + static_cast<uint64_t>(d)) & 0xffffffff);
    }
  }
  return out;
}

// The sites whose branch does not land on its callee in .far, or on the callee in .text itself.
std::set<uint64_t> redirected(const std::string& linked, const std::vector<std::pair<uint64_t, uint32_t>>& sites,
                              const std::vector<std::string>& callees) {
  std::set<uint64_t> targets;
  for (const std::string& c : callees) targets.insert(armlinktest::symbol_value(linked, c) & ~uint64_t{1});
  std::set<uint64_t> out;
  std::vector<uint64_t> land = landings(linked, sites);
  for (size_t k = 0; k < sites.size(); ++k)
    if (targets.count(land[k] & ~uint64_t{1}) == 0) out.insert(sites[k].first);
  return out;
}

struct far_case {
  const char* name;
  const std::string* callers;
  bool pic_stubs;  // the position-independent stub forms in a fixed-position link
  bool compare_with_lld;
  bool be8;  // big-endian objects linked to a BE8 image (which QEMU's machines do not start)
};

const far_case far_cases[] = {
    {"v7", &CALLERS_V7, false, true, false},
    {"v7_pic_stubs", &CALLERS_V7, true, false, false},
    // ld.lld 14 makes BLX on v4T cores too, which have none: its links are not the reference there.
    {"v4t", &CALLERS_V4T, false, false, false},
    {"v4t_pic_stubs", &CALLERS_V4T, true, false, false},
    {"v7_be8", &CALLERS_V7, false, false, true},
};

class ArmFarCalls : public ::testing::TestWithParam<far_case> {};

TEST_P(ArmFarCalls, RunThroughStubsLikeLldThunks) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  const far_case& c = GetParam();
  scratch_dir dir;
  const char* triple = c.be8 ? "armebv7a-none-eabi" : "armv7a-none-eabi";
  std::string callers = armlinktest::assemble(dir, "callers", *c.callers, triple);
  std::string callees = armlinktest::assemble(dir, "callees", CALLEES, triple);
  ASSERT_FALSE(callers.empty() || callees.empty());
  const std::vector<std::string> objects{callers, callees};
  linkdrv::settings s = armlinktest::settings_for(c.be8 ? "elf32-bigarm" : "elf32-littlearm", BASE);
  s.section_start[".far"] = FAR;
  std::string diagnostics;
  // The relocation checker of the written link follows every branch through its stub (in a BE8 image the
  // stubs' instructions are read little-endian, their literals big-endian).
  std::string ours = stub_link_of(dir, "far.elf", objects, s, &diagnostics,
                                  [&](elf32_arm_link_table* table, kov_link_info* info) {
                                    table->pic_stubs = c.pic_stubs;
                                    arm_set_code_byte_swap(info, c.be8);
                                  });
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  // Each stub has its own local function symbol, named by what it does.
  const std::string symbols = kovtest::run_output("llvm-readelf -s --wide '" + ours + "'");
  // (Branches of either state to one target share a stub: it keeps the name of the first.)
  for (const char* name : {"__far_arm_veneer", "__far_thumb2_from_arm"})
  {
    const size_t at = symbols.find(std::string(" ") + name + "\n");
    ASSERT_NE(at, std::string::npos) << name << "\n" << symbols;
    const std::string line = symbols.substr(symbols.rfind('\n', at) + 1, at - symbols.rfind('\n', at));
    EXPECT_NE(line.find("FUNC    LOCAL"), std::string::npos) << line;
  }
  if (c.be8) return;
  const auto sites = branch_sites(callers);
  ASSERT_FALSE(sites.empty());
  const std::vector<std::string> names{"far_arm", "far_arm8", "far_thumb", "far_thumb2", "thumb_calls",
                                       "jump_far_thumb", "near_arm", "tail_far_arm", "tail_near_arm"};
  const std::set<uint64_t> ours_redirected = redirected(ours, sites, names);
  EXPECT_FALSE(ours_redirected.empty());
  if (c.compare_with_lld) {
    std::string theirs = armlinktest::lld_twin(dir, "far.lld.elf", ours, objects);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours_redirected, redirected(theirs, sites, names));
    if (kovtest::tool_exists("qemu-system-arm")) {
      EXPECT_EQ(armlinktest::run_qemu(theirs, false).status, EXPECTED_STATUS);
    }
  }
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  EXPECT_EQ(armlinktest::run_qemu(ours, false).status, EXPECTED_STATUS);
}

INSTANTIATE_TEST_SUITE_P(Arm, ArmFarCalls, ::testing::ValuesIn(far_cases),
                         [](const ::testing::TestParamInfo<far_case>& i) { return std::string(i.param.name); });

// Thumb-2 branches whose first halfword ends a page, aimed inside that page: a BL, a B<cond>.W and a B.W after a
// 32-bit instruction, and a BLX to ARM code; and two that the erratum does not hit (after a 16-bit instruction,
// and aimed at the next page). Each callee adds its bit to r4; the status sums them (255).
const std::string CORTEX_A8_S = R"(
    .syntax unified
    .arch armv7-a
    .text
    .globl _start
    .type _start, %function
    .arm
_start:
    ldr sp, =stack_top
    blx pages
    ldr r1, =exit_block
    str r0, [r1, #4]
    mov r0, #0x20
    svc #0x123456
1:  b 1b
    .ltorg

    .section .text.pages, "ax", %progbits
    .p2align 12
    .thumb
    .type pages, %function
    .thumb_func
pages:
    push {r4, lr}
    movs r4, #0
    b.w page0_end
    .type t_bl, %function
    .thumb_func
t_bl:
    adds r4, r4, #1
    bx lr
    .org 0xffa
page0_end:
    add.w r4, r4, #2
site_bl:
    bl t_bl
    b.w page1_end
t_bcc:
    adds r4, r4, #4
    b.w page2_start
    .org 0x1ffa
page1_end:
    cmp.w r4, #3
site_bcc:
    beq.w t_bcc
    movs r4, #0
page2_start:
    b.w page2_end
t_b:
    adds r4, r4, #8
    b.w page3_start
    .org 0x2ffa
page2_end:
    add.w r4, r4, #16
site_b:
    b.w t_b
page3_start:
    b.w page3_end
    .arm
    .p2align 2
    .type t_blx, %function
t_blx:
    add r4, r4, #32
    bx lr
    .thumb
    .org 0x3ffa
page3_end:
    add.w r4, r4, #64
site_blx:
    blx t_blx
    b.w page4_end
    .type t_16, %function
    .thumb_func
t_16:
    adds r4, r4, #128
    bx lr
    .org 0x4ffc
page4_end:
    adds r4, r4, #0
site_16:
    bl t_16
    add.w r4, r4, #0
site_next_page:
    bl t_next
    mov r0, r4
    pop {r4}
    pop {r1}
    bx r1
    .type t_next, %function
    .thumb_func
t_next:
    bx lr

)" + armlinktest::EXIT_BLOCK_AND_STACK;

// Where the Thumb-2 branch at an address of a linked file lands; `big` reads its halfwords big-endian (BE32 code).
uint64_t thumb_landing(const std::string& linked, uint64_t place, bool big = false) {
  auto sections = armlinktest::sections_of(linked);
  for (const auto& named : sections) {
    const armlinktest::placed_section& p = named.second;
    if (place < p.vma || place + 4 > p.vma + p.bytes.size()) continue;
    const uint64_t o = place - p.vma;
    auto u16 = [&](uint64_t at) {
      return big ? uint32_t{p.bytes[at]} << 8 | p.bytes[at + 1] : uint32_t{p.bytes[at]} | uint32_t{p.bytes[at + 1]} << 8;
    };
    const uint32_t i = u16(o) << 16 | u16(o + 2);
    const uint32_t s = (i >> 26) & 1, j1 = (i >> 13) & 1, j2 = (i >> 11) & 1;
    int64_t d;
    if ((i & 0xf800d000) == 0xf0008000) {  // B<cond>.W
      d = s << 20 | j2 << 19 | j1 << 18 | ((i >> 16) & 0x3f) << 12 | (i & 0x7ff) << 1;
      if (s != 0) d -= int64_t{1} << 21;
    } else {
      const uint32_t i1 = ~(j1 ^ s) & 1, i2 = ~(j2 ^ s) & 1;
      d = s << 24 | i1 << 23 | i2 << 22 | ((i >> 16) & 0x3ff) << 12 | (i & 0x7ff) << 1;
      if (s != 0) d -= int64_t{1} << 25;
    }
    const bool blx = (i & 0xf800d000) == 0xf000c000;
    return ((blx ? place & ~uint64_t{3} : place) + 4 + static_cast<uint64_t>(d)) & 0xffffffff;
  }
  return 0;
}

// The sites sent elsewhere than their callee.
std::set<std::string> veneered_sites(const std::string& linked, bool big = false) {
  const std::pair<const char*, const char*> sites[] = {{"site_bl", "t_bl"}, {"site_bcc", "t_bcc"},
                                                       {"site_b", "t_b"},   {"site_blx", "t_blx"},
                                                       {"site_16", "t_16"}, {"site_next_page", "t_next"}};
  std::set<std::string> out;
  for (auto [site, callee] : sites) {
    const uint64_t at = armlinktest::symbol_value(linked, site) & ~uint64_t{1};
    if ((thumb_landing(linked, at, big) & ~uint64_t{1}) != (armlinktest::symbol_value(linked, callee) & ~uint64_t{1}))
      out.insert(site);
  }
  return out;
}

TEST(ArmCortexA8, BranchesEndingAPageGoThroughVeneersLikeLld) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string object = armlinktest::assemble(dir, "pages", CORTEX_A8_S, "armv7a-none-eabi");
  ASSERT_FALSE(object.empty());
  std::string diagnostics;
  std::string ours = stub_link_of(dir, "a8.elf", {object}, armlinktest::settings_for("elf32-littlearm", BASE),
                                  &diagnostics, [](elf32_arm_link_table* table, kov_link_info*) { table->cortex_a8_fix = 1; });
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  const std::set<std::string> expected{"site_bl", "site_bcc", "site_b", "site_blx"};
  EXPECT_EQ(veneered_sites(ours), expected);
  std::string theirs = armlinktest::lld_twin(dir, "a8.lld.elf", ours, {object}, "--fix-cortex-a8");
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(veneered_sites(theirs), expected);
  // Without the fix the sites stay.
  std::string plain = stub_link_of(dir, "plain.elf", {object}, armlinktest::settings_for("elf32-littlearm", BASE),
                                   &diagnostics);
  ASSERT_FALSE(plain.empty()) << diagnostics;
  EXPECT_EQ(veneered_sites(plain), std::set<std::string>{});
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  EXPECT_EQ(armlinktest::run_qemu(ours, false).status, 255);
  EXPECT_EQ(armlinktest::run_qemu(theirs, false).status, 255);
  EXPECT_EQ(armlinktest::run_qemu(plain, false).status, 255);
}

// Big-endian inputs hold their code big-endian, and are scanned in that order: the same sites get veneers in a
// BE8 image and in a BE32 one as in the little-endian link (which ld.lld's agrees with, above). (ld.lld 14 writes
// no big-endian ARM image the relocation checker accepts, and QEMU's machines start neither.)
TEST(ArmCortexA8, BigEndianInputsAreScanned) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string object = armlinktest::assemble(dir, "pages", CORTEX_A8_S, "armebv7a-none-eabi");
  ASSERT_FALSE(object.empty());
  const std::set<std::string> expected{"site_bl", "site_bcc", "site_b", "site_blx"};
  for (bool be8 : {true, false}) {
    SCOPED_TRACE(be8 ? "BE8" : "BE32");
    std::string diagnostics;
    std::string ours = stub_link_of(dir, be8 ? "a8-be8.elf" : "a8-be32.elf", {object},
                                    armlinktest::settings_for("elf32-bigarm", BASE), &diagnostics,
                                    [be8](elf32_arm_link_table* table, kov_link_info* info) {
                                      table->cortex_a8_fix = 1;
                                      arm_set_code_byte_swap(info, be8 ? 1 : 0);
                                    });
    ASSERT_FALSE(ours.empty()) << diagnostics;
    EXPECT_EQ(diagnostics, "");
    EXPECT_EQ(veneered_sites(ours, !be8), expected);
  }
}

// A Thumb BL to an undefined weak function at a page's last halfword, after a 32-bit instruction: its relocation
// makes a NOP.W of it, so it gets no veneer (one made from the instruction's own offset would branch back to the
// site). The program runs to its status with the fix as without it, and as ld.lld's link with --fix-cortex-a8.
TEST(ArmCortexA8, CallToAnUndefinedWeakFunctionGetsNoVeneer) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  const std::string WEAK_CALL_S = R"(
    .syntax unified
    .arch armv7-a
    .text
    .globl _start
    .type _start, %function
    .arm
_start:
    ldr sp, =stack_top
    blx pages
    ldr r1, =exit_block
    str r0, [r1, #4]
    mov r0, #0x20
    svc #0x123456
1:  b 1b
    .ltorg
    .weak aux_missing
    .section .text.pages, "ax", %progbits
    .p2align 12
    .thumb
    .type pages, %function
    .thumb_func
pages:
    push {r4, lr}
    movs r4, #0
    b.w page0_end
    .org 0xffa
page0_end:
    add.w r4, r4, #127
site:
    bl aux_missing
    mov r0, r4
    pop {r4}
    pop {r1}
    bx r1
)" + armlinktest::EXIT_BLOCK_AND_STACK;
  std::string object = armlinktest::assemble(dir, "weak", WEAK_CALL_S, "armv7a-none-eabi");
  ASSERT_FALSE(object.empty());
  std::string diagnostics;
  std::string fixed =
      stub_link_of(dir, "weak-a8.elf", {object}, armlinktest::settings_for("elf32-littlearm", BASE), &diagnostics,
                   [](elf32_arm_link_table* table, kov_link_info*) { table->cortex_a8_fix = 1; });
  ASSERT_FALSE(fixed.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string plain = stub_link_of(dir, "weak.elf", {object}, armlinktest::settings_for("elf32-littlearm", BASE),
                                   &diagnostics);
  ASSERT_FALSE(plain.empty()) << diagnostics;
  // The site holds the NOP.W in both links, and no stub section was made.
  const uint64_t site = armlinktest::symbol_value(fixed, "site");
  for (const std::string& linked : {fixed, plain}) {
    SCOPED_TRACE(linked);
    auto sections = armlinktest::sections_of(linked);
    bool found = false;
    for (const auto& [name, p] : sections) {
      EXPECT_EQ(name.find(".__stub"), std::string::npos) << name;
      if (site < p.vma || site + 4 > p.vma + p.bytes.size()) continue;
      found = true;
      EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin() + (site - p.vma), p.bytes.begin() + (site - p.vma) + 4),
                (std::vector<uint8_t>{0xaf, 0xf3, 0x00, 0x80}));
    }
    EXPECT_TRUE(found);
  }
  std::string theirs = armlinktest::lld_twin(dir, "weak.lld.elf", fixed, {object}, "--fix-cortex-a8");
  ASSERT_FALSE(theirs.empty());
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  EXPECT_EQ(armlinktest::run_qemu(fixed, false).status, 127);
  EXPECT_EQ(armlinktest::run_qemu(plain, false).status, 127);
  EXPECT_EQ(armlinktest::run_qemu(theirs, false).status, 127);
}

// A RELA input (VxWorks) holds the Thumb PC's bias in its BL's addend (t_bl - 4): the veneer branches to the symbol
// itself, as the site would, not 4 bytes short of it.
TEST(ArmCortexA8, VeneerOfARelaBranchReachesItsSymbol) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  // NOPs, t_bl at 0x10: adds r4, #1; bx lr. NOPs to 0xffa, then _start: add.w r4, r4, #2; site: bl t_bl; bx lr.
  std::string code = "00bf00bf00bf00bf00bf00bf00bf00bf01347047";
  while (code.size() < 2 * 0xffa) code += "00bf";
  code += "04f10204" "00f000f8" "7047";
  const std::string yaml = std::string(R"(--- !ELF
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
    AddressAlign: 4096
    Content: ")") + code + R"("
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Relocations:
      - Offset: 0xffe
        Symbol: t_bl
        Type: R_ARM_THM_CALL
        Addend: -4
Symbols:
  - Name: "$t"
    Section: .text
  - Name: t_bl
    Type: STT_FUNC
    Section: .text
    Value: 0x11
  - Name: site
    Section: .text
    Value: 0xffe
  - Name: _start
    Type: STT_FUNC
    Section: .text
    Binding: STB_GLOBAL
    Value: 0xffb
)";
  const std::string source = dir.file("rela.yaml"), object = dir.file("rela.o");
  kovtest::write_file(source, yaml);
  ASSERT_TRUE(kovtest::run("yaml2obj '" + source + "' -o '" + object + "'"));
  std::string diagnostics;
  std::string linked =
      stub_link_of(dir, "rela.elf", {object}, armlinktest::settings_for("elf32-littlearm-vxworks", BASE), &diagnostics,
                   [](elf32_arm_link_table* table, kov_link_info*) { table->cortex_a8_fix = 1; });
  ASSERT_FALSE(linked.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  const uint64_t site = armlinktest::symbol_value(linked, "site");
  const uint64_t target = armlinktest::symbol_value(linked, "t_bl") & ~uint64_t{1};
  ASSERT_EQ(site & 0xfff, 0xffeu);
  const uint64_t veneer = thumb_landing(linked, site);
  ASSERT_NE(veneer & ~uint64_t{0xfff}, site & ~uint64_t{0xfff}) << std::hex << veneer;
  EXPECT_EQ(thumb_landing(linked, veneer), target) << std::hex << veneer;
}

// A veneer moved where its site cannot reach it, or into the site's own page, fails the link: the site is never
// written as a branch that would go wrong.
TEST(ArmCortexA8, VeneerOutOfReachOrOnTheSitesPageFailsTheLink) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string object = armlinktest::assemble(dir, "pages", CORTEX_A8_S, "armv7a-none-eabi");
  ASSERT_FALSE(object.empty());
  struct move_case {
    const char* name;
    int64_t shift;  // added to the stub section's output offset after the stubs were built
    const char* message;
  } cases[] = {{"out_of_reach", 0x1000000, "Cortex-A8 erratum stub out of range"},
               {"same_page", 0, "Cortex-A8 erratum stub is allocated in unsafe location"}};
  for (const move_case& c : cases) {
    SCOPED_TRACE(c.name);
    linkdrv::settings s = armlinktest::settings_for("elf32-littlearm", BASE);
    s.output_name = dir.file(std::string(c.name) + ".elf");
    linkdrv::link l(s);
    ASSERT_TRUE(l.ok() && l.add(object) && l.merge_private_data());
    elf_link_table_of(&l.info())->dynamic_object = l.inputs().front();
    elf32_arm_link_table* table = elf32_arm_link_table_of(&l.info());
    table->cortex_a8_fix = 1;
    ASSERT_TRUE(armlinktest::lay_out_merged(l) && l.add_stubs()) << l.all_diagnostics();
    ASSERT_NE(table->stub_file, nullptr);
    kov_section* stubs = nullptr;
    for (kov_section* x = table->stub_file->first_section; x != nullptr; x = x->next)
      if (std::strstr(x->name, ".__stub") != nullptr) stubs = x;
    ASSERT_NE(stubs, nullptr);
    kov_section* pages = nullptr;
    for (kov_section* x = l.inputs().front()->first_section; x != nullptr; x = x->next)
      if (std::strcmp(x->name, ".text.pages") == 0) pages = x;
    ASSERT_NE(pages, nullptr);
    // The same page: the stub section's veneers put on the page of the first site.
    if (c.shift == 0) stubs->output_offset = pages->output_offset + 0x10;
    else stubs->output_offset += static_cast<uint64_t>(c.shift);
    EXPECT_FALSE(l.final_link());
    EXPECT_TRUE(l.reported("error", c.message)) << l.all_diagnostics();
  }
}

// Calls to an undefined weak function in a program far from address 0: the ARM BL becomes the architecture's NOP,
// as the Thumb BL and a B<cond>.W become NOP.W (the branch to nothing falls through), without a stub (the sizing makes none for a target that is not there). ld.lld
// links the same program, and both runs reach the exit with r0 untouched.
TEST(ArmStubs, CallsOfAnUndefinedWeakFunctionBecomeNops) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  const std::string WEAK_CALLS_S = R"(
    .syntax unified
    .arch armv7-a
    .text
    .globl _start
    .type _start, %function
    .arm
_start:
    ldr sp, =stack_top
    mov r0, #42
arm_site:
    bl aux_missing
    blx thumb_part
    ldr r1, =exit_block
    str r0, [r1, #4]
    mov r0, #0x20
    svc #0x123456
1:  b 1b
    .ltorg
    .thumb
    .type thumb_part, %function
    .thumb_func
thumb_part:
    push {lr}
thumb_site:
    bl aux_missing
    cmp r0, #42
thumb_cond_site:
    beq.w aux_missing
    pop {pc}
    .weak aux_missing
)" + armlinktest::EXIT_BLOCK_AND_STACK;
  const std::string object = armlinktest::assemble(dir, "weak", WEAK_CALLS_S, "armv7a-none-eabi");
  ASSERT_FALSE(object.empty());
  constexpr uint64_t base = 0x40100000;
  std::string diagnostics;
  const std::string ours =
      stub_link_of(dir, "weak.elf", {object}, armlinktest::settings_for("elf32-littlearm", base), &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  auto sections = armlinktest::sections_of(ours);
  const armlinktest::placed_section& text = sections[".text"];
  auto bytes_at = [&](const char* symbol) {
    const uint64_t at = (armlinktest::symbol_value(ours, symbol) & ~uint64_t{1}) - text.vma;
    return std::vector<uint8_t>(text.bytes.begin() + at, text.bytes.begin() + at + 4);
  };
  EXPECT_EQ(bytes_at("arm_site"), (std::vector<uint8_t>{0x00, 0xf0, 0x20, 0xe3}));  // nop (0xe320f000)
  EXPECT_EQ(bytes_at("thumb_site"), (std::vector<uint8_t>{0xaf, 0xf3, 0x00, 0x80}));  // nop.w
  EXPECT_EQ(bytes_at("thumb_cond_site"), (std::vector<uint8_t>{0xaf, 0xf3, 0x00, 0x80}));  // nop.w
  const std::string theirs = armlinktest::lld_twin(dir, "weak.lld.elf", ours, {object});
  ASSERT_FALSE(theirs.empty());
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  EXPECT_EQ(armlinktest::run_qemu(ours, false).status, 42);
  EXPECT_EQ(armlinktest::run_qemu(theirs, false).status, 42);
}

// A branch of a secure-gateway veneer that would need a stub to reach its function is reported and refused: the
// link goes on to fail, the process does not end.
TEST(ArmStubs, SecureGatewayBranchTooFarIsReportedNotFatal) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string callers = armlinktest::assemble(dir, "callers", CALLERS_V7, "armv7a-none-eabi");
  std::string callees = armlinktest::assemble(dir, "callees", CALLEES, "armv7a-none-eabi");
  ASSERT_FALSE(callers.empty() || callees.empty());
  linkdrv::settings s = armlinktest::settings_for("elf32-littlearm", BASE);
  s.section_start[".far"] = FAR;
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(callers) && l.add(callees) && l.merge_private_data());
  elf_link_table_of(&l.info())->dynamic_object = l.inputs().front();
  ASSERT_TRUE(armlinktest::lay_out_merged(l) && l.add_stubs()) << l.all_diagnostics();
  elf32_arm_link_table* table = elf32_arm_link_table_of(&l.info());
  kov_section* text = kov_find_section_by_name(l.output(), ".text");
  kov_section* veneers = l.add_code_section_after(".zul.sgstubs", text, nullptr, 5);
  ASSERT_NE(veneers, nullptr);
  kov_link_symbol_entry* far = l.symbol("far_thumb");
  ASSERT_NE(far, nullptr);
  elf_reloc_record branch{};
  branch.r_info = 30;  // R_ARM_THM_JUMP24 of the veneer's B.W
  EXPECT_EQ(arm_find_stub_entry(veneers, far->u.defined.section, arm_entry(elf_entry(far)), &branch, table,
                                ARM_STUB_THUMB2_LDR_PC_ABS),
            nullptr);
  EXPECT_TRUE(l.reported("error", "ERROR: CMSE stub (.zul.sgstubs section) too far")) << l.all_diagnostics();
}

// A Thumb TLS descriptor call of a v4T library (no BLX) reaches the PLT's ARM call trampoline through the
// position-independent Thumb-to-ARM TLS stub, which the sizing made for the same destination as the relocation
// uses (before, no stub was sized and the link failed).
TEST(ArmStubs, ThumbTlsCallOfAV4tLibraryGoesThroughTheTlsStub) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  constexpr const char* TLS_CALL_S = R"(
    .syntax unified
    .text
    .thumb
    .globl tgetx
    .type tgetx, %function
    .thumb_func
tgetx:
    push {lr}
    ldr r0, .Ltx
.Ltcall:
    bl x(tlscall)
    pop {pc}
    .p2align 2
.Ltx:
    .word x(tlsdesc) + (. - .Ltcall + 1)
    .section .tbss,"awT",%nobits
    .globl x
x:  .space 4
)";
  const std::string object = armlinktest::assemble(dir, "tlscall", TLS_CALL_S, "armv4t-linux-eabi");
  ASSERT_FALSE(object.empty());
  linkdrv::settings s = armlinktest::settings_for("elf32-littlearm", 0x10000, linkdrv::output_kind::shared);
  std::string diagnostics;
  const std::string lib = stub_link_of(dir, "libtls.so", {object}, s, &diagnostics);
  ASSERT_FALSE(lib.empty()) << diagnostics;
  auto sections = armlinktest::sections_of(lib);
  const armlinktest::placed_section& text = sections[".text"];
  const armlinktest::placed_section& plt = sections[".plt"];
  auto u16 = [&](const armlinktest::placed_section& sec, uint64_t at) {
    return uint32_t{sec.bytes.at(at)} | uint32_t{sec.bytes.at(at + 1)} << 8;
  };
  auto u32 = [&](const armlinktest::placed_section& sec, uint64_t at) { return u16(sec, at) | u16(sec, at + 2) << 16; };
  // BL at .text+4 (a Thumb BL: no state change) to the stub.
  const uint32_t upper = u16(text, 4), lower = u16(text, 6);
  ASSERT_EQ(upper & 0xf800, 0xf000u);
  ASSERT_EQ(lower & 0xd000, 0xd000u);
  const uint32_t sign = upper >> 10 & 1, j1 = lower >> 13 & 1, j2 = lower >> 11 & 1;
  const uint32_t i1 = !(j1 ^ sign), i2 = !(j2 ^ sign);
  int64_t offset = static_cast<int64_t>(sign << 24 | i1 << 23 | i2 << 22 | (upper & 0x3ff) << 12 | (lower & 0x7ff) << 1);
  if (sign != 0) offset -= int64_t{1} << 25;
  const uint64_t stub = text.vma + 8 + static_cast<uint64_t>(offset);
  bool found = false;
  for (const auto& [name, sec] : sections) {
    if (stub < sec.vma || stub + 16 > sec.vma + sec.bytes.size()) continue;
    const uint64_t at = stub - sec.vma;
    found = true;
    EXPECT_EQ(u16(sec, at), 0x4778u) << name;
    EXPECT_EQ(u16(sec, at + 2), 0xe7fdu) << name;
    EXPECT_EQ(u32(sec, at + 4), 0xe59f1000u) << name;
    EXPECT_EQ(u32(sec, at + 8), 0xe081f00fu) << name;
    // ADD pc, r1, pc: the literal counts from the ADD plus 8.
    const uint64_t target = stub + 8 + 8 + u32(sec, at + 12);
    ASSERT_GE(target, plt.vma);
    EXPECT_EQ(u32(plt, target - plt.vma), 0xe08e0000u);
    EXPECT_EQ(u32(plt, target - plt.vma + 4), 0xe5901004u);
    EXPECT_EQ(u32(plt, target - plt.vma + 8), 0xe12fff11u);
  }
  EXPECT_TRUE(found) << std::hex << stub << kovtest::run_output("llvm-objdump -d -h '" + lib + "'");
}

}  // namespace
