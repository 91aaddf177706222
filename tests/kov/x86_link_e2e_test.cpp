// End-to-end links through the x86 back ends: C and assembly objects made by clang and llvm-mc, linked by the test
// driver and by ld.lld at the same addresses; the allocated bytes compared, and the programs run on this host.
#include "tests/kov/x86-link-test-util.h"

#include <gtest/gtest.h>

namespace {

using namespace x86linktest;

// Output, globals, a table of pointers, a function pointer, a switch, calls into another unit and thread-local
// variables of both units.
constexpr const char* MAIN_C = R"(
typedef unsigned long size_t;
long sys_write(int fd, const void* p, size_t n);
static void put(const char* s) { size_t n = 0; while (s[n]) n++; sys_write(1, s, n); }
static void put_num(unsigned v) {
  char t[16];
  int i = 15;
  t[i] = 0;
  do { t[--i] = (char)('0' + v % 10); v /= 10; } while (v);
  put(&t[i]);
  put("\n");
}
extern int scale(int);
extern int factor;
extern __thread int shared_tls;
static __thread int own_tls = 5;
static __thread int zero_tls;
static const char alpha[] = "alpha\n", beta[] = "beta\n", gamma_[] = "gamma\n";
const char* const names[] = {alpha, beta, gamma_};
int counter = 5;
static long big[4] = {1, 2, 3, 4};
static int add(int a, int b) { return a + b; }
int (*volatile op)(int, int) = add;
static int pick(volatile int k) {
  switch (k) { case 0: return 11; case 1: return 23; case 2: return 37; case 3: return 41; case 4: return 53; default: return 0; }
}
int main(void) {
  for (int i = 0; i < 3; i++) put(names[i]);
  put_num((unsigned)op(counter, 37));
  put_num((unsigned)(big[3] + pick(2) + scale(3)));
  zero_tls += 4;
  shared_tls += own_tls + zero_tls;
  put_num((unsigned)shared_tls);
  factor = 2;
  return op(40, scale(1));
}
)";

constexpr const char* SCALE_C = R"(
int factor = 7;
__thread int shared_tls = 100;
int scale(int v) { return v * factor; }
)";

constexpr const char* EXPECTED_OUTPUT = "alpha\nbeta\ngamma\n42\n62\n109\n";
constexpr int EXPECTED_STATUS = 42;

struct program_case {
  const char* name;
  const machine* target;
  const char* flags;
  // Code made for position-independent output loads through the GOT, which the two linkers convert differently
  // in a fixed executable: only the data and the run are compared then.
  bool compare_code;
};

class X86Program : public ::testing::TestWithParam<program_case> {};

TEST_P(X86Program, LinksLikeLldAndRunsOnTheHost) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  const program_case& c = GetParam();
  const machine& m = *c.target;
  scratch_dir dir;
  if (!host_runs(dir, m)) GTEST_SKIP() << "this host does not run " << m.name << " programs";
  std::string rt = compile(dir, m, "rt", runtime_source(m)), main_o = compile(dir, m, "main", MAIN_C, c.flags),
              scale_o = compile(dir, m, "scale", SCALE_C, c.flags);
  ASSERT_FALSE(rt.empty() || main_o.empty() || scale_o.empty());
  const std::vector<std::string> objects{rt, main_o, scale_o};
  coverage placed;
  link_request r;
  r.target = &m;
  r.placed = &placed;
  r.base = m.name == std::string("i386") ? 0x8048000 : 0x400000;
  std::string diagnostics;
  std::string ours = driver_link(dir, "prog", objects, r, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  std::string theirs = lld_twin(dir, m, "prog.lld", ours, objects);
  ASSERT_FALSE(theirs.empty());
  if (c.compare_code) {
    EXPECT_EQ(byte_differences(ours, theirs, {".text", ".rodata", ".data", ".tdata"}, &placed), "");
  }
  run_result a = run_program(ours), b = run_program(theirs);
  EXPECT_EQ(a.output, EXPECTED_OUTPUT);
  EXPECT_EQ(a.status, EXPECTED_STATUS);
  EXPECT_EQ(a.output, b.output);
  EXPECT_EQ(a.status, b.status);
}

const program_case program_cases[] = {
    {"x86_64_fixed", &X86_64, "-fno-pic", true},
    {"x86_64_pic_code", &X86_64, "-fPIC", false},
    {"i386_fixed", &I386, "-fno-pic", true},
    {"i386_pic_code", &I386, "-fPIC", false},
};
INSTANTIATE_TEST_SUITE_P(X86, X86Program, ::testing::ValuesIn(program_cases),
                         [](const ::testing::TestParamInfo<program_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace x86linktest;

// A library's code: calls through the PLT (to another library and to itself), GOT loads, an initial-exec TLS load,
// and data pointers to local, own and external symbols.
constexpr const char* SHARED_X86_64_S = R"(
    .text
    .globl shared_fn
    .type shared_fn, @function
shared_fn:
    call ext_fn@PLT
    movq ext_var@GOTPCREL(%rip), %rax
    movl (%rax), %eax
    movq own_var@GOTPCREL(%rip), %rcx
    movq ext_tls@GOTTPOFF(%rip), %rdx
    movl %fs:(%rdx), %edx
    call own_fn@PLT
    ret
    .globl own_fn
    .type own_fn, @function
own_fn: ret
    .data
    .p2align 3
    .globl own_var
    .type own_var, @object
    .size own_var, 8
own_var: .quad 3
local_data: .quad 4
pointers:
    .quad local_data
    .quad ext_var + 8
    .quad own_var
    .quad ext_fn
)";

constexpr const char* SHARED_I386_S = R"(
    .text
    .globl shared_fn
    .type shared_fn, @function
shared_fn:
    call 1f
1:  popl %ebx
    addl $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
    call ext_fn@PLT
    movl ext_var@GOT(%ebx), %eax
    movl (%eax), %eax
    addl own_var@GOT(%ebx), %ecx
    movl ext_tls@GOTNTPOFF(%ebx), %edx
    movl %gs:(%edx), %edx
    call own_fn@PLT
    ret
    .globl own_fn
    .type own_fn, @function
own_fn: ret
    .data
    .p2align 2
    .globl own_var
    .type own_var, @object
    .size own_var, 4
own_var: .long 3
local_data: .long 4
pointers:
    .long local_data
    .long ext_var + 8
    .long own_var
    .long ext_fn
)";

constexpr const char* EXT_S = R"(
    .text
    .globl ext_fn
    .type ext_fn, @function
ext_fn: ret
    .data
    .globl ext_var
    .type ext_var, @object
    .size ext_var, 16
ext_var: .long 1, 2, 3, 4
    .section .tdata, "awT", @progbits
    .globl ext_tls
    .type ext_tls, @object
    .size ext_tls, 8
ext_tls: .long 9, 10
)";

// The dynamic relocations of a file, one line each: type, symbol and addend, and the section the place lies in.
std::multiset<std::string> dynamic_relocs(const std::string& path) {
  std::multiset<std::string> out;
  auto sections = sections_of(path);
  std::istringstream in(kovtest::run_output("llvm-readelf -r --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string offset, info, type, rest;
    if (!(words >> offset >> info >> type) || type.rfind("R_", 0) != 0) continue;
    std::getline(words, rest);
    std::istringstream r(rest);
    std::string value, name, plus, addend;
    if (type.find("RELATIVE") != std::string::npos) r >> addend;
    else r >> value >> name >> plus >> addend;
    // The section an address lies in, and its offset there: the two links place sections differently.
    auto section_of = [&](uint64_t at, uint64_t* within) {
      for (auto& [n, s] : sections)
        if (at >= s.vma && at < s.vma + std::max<uint64_t>(s.bytes.size(), 1)) {
          *within = at - s.vma;
          return n;
        }
      return std::string("?");
    };
    uint64_t within = 0;
    std::string where = section_of(std::stoull(offset, nullptr, 16), &within);
    if (type.find("RELATIVE") != std::string::npos && !addend.empty()) {
      uint64_t target_offset = 0;
      std::string target = section_of(std::stoull(addend, nullptr, 16), &target_offset);
      addend = target + "+" + std::to_string(target_offset);
    }
    out.insert(type + " " + name.substr(0, name.find('@')) + " +" + addend + " in " + where);
  }
  return out;
}

std::set<std::string> dynamic_symbols(const std::string& path) {
  std::set<std::string> out;
  std::istringstream in(kovtest::run_output("llvm-readelf --dyn-syms --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(words >> num >> value >> size >> type >> bind >> vis >> ndx >> name) || num.back() != ':') continue;
    if (type == "SECTION" || name.empty() || name[0] == '.') continue;
    out.insert(name.substr(0, name.find('@')) + " " + type + (ndx == "UND" ? " U" : ""));
  }
  return out;
}

std::string dynamic_tag(const std::string& path, const std::string& tag) {
  std::istringstream in(kovtest::run_output("llvm-readelf -d '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string number, name, value;
    if (words >> number >> name >> value && name == "(" + tag + ")") return value;
  }
  return "";
}

// The "@plt" synthetic symbols the library makes of a linked file: address and name.
std::set<std::string> plt_symbols_of(const std::string& path) {
  std::set<std::string> out;
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  if (f == nullptr) return out;
  if (kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    int64_t bound = f->target->dynamic_symbol_table_bound(f);
    std::vector<kov_symbol*> dynamic(bound > 0 ? static_cast<size_t>(bound / sizeof(kov_symbol*)) + 1 : 1, nullptr);
    int64_t count = bound > 0 ? f->target->read_dynamic_symbols(f, dynamic.data()) : 0;
    kov_symbol* made = nullptr;
    int64_t n = f->target->make_synthetic_symbols(f, 0, nullptr, count, dynamic.data(), &made);
    char text[128];
    for (int64_t i = 0; i < n; ++i) {
      std::snprintf(text, sizeof text, "%llx %s",
                    static_cast<unsigned long long>(made[i].section->vma + made[i].value), made[i].name);
      out.insert(text);
    }
    std::free(made);
  }
  kov_close_file(f);
  return out;
}

// The "@plt" labels llvm-objdump gives a file's PLT entries: address and name.
std::set<std::string> plt_symbols_disassembled(const std::string& path) {
  std::set<std::string> out;
  std::istringstream in(kovtest::run_output("llvm-objdump -d -j .plt -j .plt.sec -j .plt.got '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string address, label;
    if (!(words >> address >> label) || label.size() < 7 || label.front() != '<' || label.find("@plt>:") == std::string::npos)
      continue;
    out.insert(address.substr(address.find_first_not_of('0')) + " " + label.substr(1, label.size() - 3));
  }
  return out;
}

struct dynamic_case {
  const char* name;
  const machine* target;
  linkdrv::output_kind kind;
  const char* lld_kind;
};

class X86Dynamic : public ::testing::TestWithParam<dynamic_case> {};

TEST_P(X86Dynamic, RelocationsSymbolsAndTagsMatchLld) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  const dynamic_case& c = GetParam();
  const machine& m = *c.target;
  scratch_dir dir;
  const bool is64 = c.target == &X86_64;
  std::string code = assemble(dir, m, "shared", is64 ? SHARED_X86_64_S : SHARED_I386_S),
              ext = assemble(dir, m, "ext", EXT_S);
  ASSERT_FALSE(code.empty() || ext.empty());
  std::string lib = dir.file("libext.so");
  ASSERT_TRUE(kovtest::run(std::string("ld.lld -m ") + m.emulation + " -shared -soname libext.so -o '" + lib + "' '" +
                           ext + "'"));
  link_request r;
  r.target = &m;
  r.kind = c.kind;
  r.base = 0x10000;
  std::string diagnostics;
  std::string ours = driver_link(dir, "out.so", {code, lib}, r, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  std::string theirs = dir.file("out.lld.so"), map = dir.file("out.lld.map");
  std::string command = std::string("ld.lld -m ") + m.emulation + " " + c.lld_kind +
                        " -z norelro -z max-page-size=4096 -soname liba.so --hash-style=sysv -e shared_fn -Map '" +
                        map + "' -o '" + theirs + "'";
  char text[64];
  // The code, the PLT and the GOT at the driver's addresses: the PLT entries and the calls to them then compare.
  for (auto& [section, placed] : sections_of(ours)) {
    if (section != ".text" && section != ".plt" && section != ".got.plt" && section != ".got" && section != ".data")
      continue;
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(placed.vma));
    command += " --section-start=" + section + "=0x" + text;
  }
  ASSERT_TRUE(kovtest::run(command + " '" + code + "' '" + lib + "'"));
  expect_lld_link_checked(theirs, map);
  EXPECT_EQ(dynamic_relocs(ours), dynamic_relocs(theirs));
  EXPECT_EQ(dynamic_symbols(ours), dynamic_symbols(theirs));
  for (const char* tag : {"PLTRELSZ", "PLTREL", "FLAGS"}) EXPECT_EQ(dynamic_tag(ours, tag), dynamic_tag(theirs, tag)) << tag;
  // The PLT: the same header and entries, but for the tail of the i386 header, which ld.lld fills with nops. The
  // linkers give the symbols their entries in different orders; the entries themselves do not depend on it.
  auto a = sections_of(ours)[".plt"].bytes, b = sections_of(theirs)[".plt"].bytes;
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GE(a.size(), 16u);
  if (!is64) std::fill(a.begin() + 12, a.begin() + 16, uint8_t{0x90});
  EXPECT_EQ(a, b);
  // The lazy GOT slots point back into their entries; the first word is the address of .dynamic, placed apart.
  auto g = sections_of(ours)[".got.plt"].bytes, h = sections_of(theirs)[".got.plt"].bytes;
  ASSERT_EQ(g.size(), h.size());
  const size_t word = is64 ? 8 : 4;
  EXPECT_TRUE(std::equal(g.begin() + static_cast<long>(word), g.end(), h.begin() + static_cast<long>(word)));
  // The "@plt" symbols: one per entry, named after the symbols the entries serve.
  auto names = [](const std::set<std::string>& labels, bool address) {
    std::set<std::string> out;
    for (const std::string& l : labels) out.insert(address ? l.substr(0, l.find(' ')) : l.substr(l.find(' ') + 1));
    return out;
  };
  const std::set<std::string> mine = plt_symbols_of(ours), lld = plt_symbols_disassembled(theirs);
  EXPECT_EQ(names(mine, true), names(lld, true));
  EXPECT_EQ(names(mine, false), names(lld, false));
  EXPECT_FALSE(mine.empty());
}

const dynamic_case dynamic_cases[] = {
    {"x86_64_shared", &X86_64, linkdrv::output_kind::shared, "-shared"},
    {"x86_64_pie", &X86_64, linkdrv::output_kind::pie, "-pie"},
    {"i386_shared", &I386, linkdrv::output_kind::shared, "-shared"},
    {"i386_pie", &I386, linkdrv::output_kind::pie, "-pie"},
};
INSTANTIATE_TEST_SUITE_P(X86, X86Dynamic, ::testing::ValuesIn(dynamic_cases),
                         [](const ::testing::TestParamInfo<dynamic_case>& i) { return std::string(i.param.name); });

// Every TLS model against the output's own symbols and another library's: general and local dynamic, initial exec
// and descriptors. In a library they stay (the descriptors lazy on x86-64); a PIE relaxes them to initial or local
// exec.
constexpr const char* TLS_X86_64_S = R"(
    .text
    .globl tls_fn
    .type tls_fn, @function
tls_fn:
    data16 leaq ext_tls@tlsgd(%rip), %rdi
    data16 data16 rex64 call __tls_get_addr@PLT
    data16 leaq own_tls@tlsgd(%rip), %rdi
    data16 data16 rex64 call __tls_get_addr@PLT
    leaq local_tls@tlsld(%rip), %rdi
    call __tls_get_addr@PLT
    leaq local_tls@dtpoff(%rax), %rax
    movabsq $local_tls@dtpoff, %rdx
    movq ext_ie@gottpoff(%rip), %rax
    movq local_ie@gottpoff(%rip), %rax
    leaq ext_desc@tlsdesc(%rip), %rax
    call *ext_desc@tlscall(%rax)
    leaq local_desc@tlsdesc(%rip), %rax
    call *local_desc@tlscall(%rax)
    ret
    .section .tdata, "awT", @progbits
    .globl own_tls
own_tls: .quad 1
local_tls: .quad 2
local_ie: .quad 3
local_desc: .quad 4
)";

constexpr const char* TLS_I386_S = R"(
    .text
    .globl tls_fn
    .type tls_fn, @function
tls_fn:
    call 1f
1:  popl %ebx
    addl $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
    leal ext_tls@tlsgd(,%ebx,1), %eax
    call ___tls_get_addr@PLT
    leal own_tls@tlsgd(,%ebx,1), %eax
    call ___tls_get_addr@PLT
    leal local_tls@tlsldm(%ebx), %eax
    call ___tls_get_addr@PLT
    leal local_tls@dtpoff(%eax), %edx
    movl ext_ie@gotntpoff(%ebx), %eax
    movl local_ie@gotntpoff(%ebx), %eax
    leal ext_desc@tlsdesc(%ebx), %eax
    call *ext_desc@tlscall(%eax)
    leal local_desc@tlsdesc(%ebx), %eax
    call *local_desc@tlscall(%eax)
    ret
    .section .tdata, "awT", @progbits
    .globl own_tls
own_tls: .long 1
local_tls: .long 2
local_ie: .long 3
local_desc: .long 4
)";

// The i386 initial-exec form that subtracts the slot (@gottpoff), which ld.lld does not take, beside the form that
// adds it (@gotntpoff) for the same symbol: linked by the driver alone, with a slot of each.
constexpr const char* TLS_I386_IE_32_S = R"(
    .text
ie_32:
    movl %gs:0, %eax
    subl ext_ie32@gottpoff(%ebx), %eax
    movl %gs:0, %ecx
    addl ext_ie32@gotntpoff(%ebx), %ecx
    ret
)";

constexpr const char* TLS_EXT_S = R"(
    .text
    .globl __tls_get_addr, ___tls_get_addr
    .type __tls_get_addr, @function
    .type ___tls_get_addr, @function
__tls_get_addr:
___tls_get_addr:
    ret
    .section .tdata, "awT", @progbits
    .globl ext_tls, ext_ie, ext_desc, ext_ie32
ext_tls: .long 9
ext_ie: .long 9
ext_desc: .long 9
ext_ie32: .long 9
)";

// A file's dynamic relocations by type and symbol (empty for none).
std::multiset<std::string> relocation_kinds(const std::string& path) {
  std::multiset<std::string> out;
  std::istringstream in(kovtest::run_output("llvm-readelf -r --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string offset, info, type, value, name;
    if (!(words >> offset >> info >> type) || type.rfind("R_", 0) != 0) continue;
    if (!(words >> value >> name) || name == "+") name.clear();
    out.insert(type + " " + name.substr(0, name.find('@')));
  }
  return out;
}

class X86Tls : public ::testing::TestWithParam<dynamic_case> {};

TEST_P(X86Tls, DynamicModelsLikeLld) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  const dynamic_case& c = GetParam();
  const machine& m = *c.target;
  const bool is64 = c.target == &X86_64, shared = c.kind == linkdrv::output_kind::shared;
  scratch_dir dir;
  std::string code = assemble(dir, m, "tls", is64 ? TLS_X86_64_S : TLS_I386_S), ext = assemble(dir, m, "ext", TLS_EXT_S);
  ASSERT_FALSE(code.empty() || ext.empty());
  std::string lib = dir.file("libext.so");
  ASSERT_TRUE(kovtest::run(std::string("ld.lld -m ") + m.emulation + " -shared -soname libext.so -o '" + lib + "' '" +
                           ext + "'"));
  link_request r;
  r.target = &m;
  r.kind = c.kind;
  r.base = 0x10000;
  coverage placed;
  r.placed = &placed;
  std::string diagnostics;
  // The driver's link is checked field by field as it is written.
  std::string ours = driver_link(dir, "out", {code, lib}, r, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics.find("assertion"), std::string::npos) << diagnostics;
  std::string theirs = dir.file("out.lld"), map = dir.file("out.lld.map");
  std::string command = std::string("ld.lld -m ") + m.emulation + " " + c.lld_kind + " -z norelro -z max-page-size=4096 -e tls_fn -Map '" + map +
                        "' -o '" + theirs + "'";
  char text[64];
  for (auto& [section, where] : sections_of(ours)) {
    if (section != ".text" && section != ".tdata") continue;
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(where.vma));
    command += " --section-start=" + section + "=0x" + text;
  }
  ASSERT_TRUE(kovtest::run(command + " '" + code + "' '" + lib + "'"));
  expect_lld_link_checked(theirs, map);
  // x86-64 sequences are rewritten alike, byte for byte (i386 executables take other initial-exec forms, below).
  // The linkers order their GOT entries differently: the fields, which the checker has seen right in both links,
  // are left out of the comparison.
  if (is64) {
    ASSERT_EQ(placed[".text"].size(), 1u);
    const uint64_t start = placed[".text"][0].first, end = placed[".text"][0].second;
    std::set<uint64_t> fields;
    std::istringstream in(kovtest::run_output("llvm-readelf -r --wide '" + code + "'"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string offset, info, type;
      if (words >> offset >> info >> type && type.rfind("R_X86_64_", 0) == 0 && type != "R_X86_64_TLSDESC_CALL")
        fields.insert(start + std::stoull(offset, nullptr, 16));
    }
    coverage outside_fields;
    for (uint64_t at = start; at < end;) {
      auto next = fields.lower_bound(at);
      const uint64_t stop = next == fields.end() ? end : std::min(*next, end);
      if (stop > at) outside_fields[".text"].emplace_back(at, stop);
      at = stop == end ? end : stop + 4;
    }
    EXPECT_EQ(byte_differences(ours, theirs, {".text"}, &outside_fields), "");
  }
  // The driver's link keeps the PLT entry of the TLS get-address function that its calls asked for, however many
  // of them a relaxation removed; ld.lld drops it.
  // An i386 executable gives general-dynamic and descriptor accesses the positive initial-exec form (subl of the
  // slot, or negl after its load), whose slot R_386_TLS_TPOFF32 fills; ld.lld keeps the negative form.
  std::multiset<std::string> kinds;
  for (std::string k : relocation_kinds(ours)) {
    if (k.rfind("R_386_TLS_TPOFF32 ", 0) == 0 && !shared) k.replace(0, 17, "R_386_TLS_TPOFF");
    if (shared || k != (is64 ? "R_X86_64_JUMP_SLOT __tls_get_addr" : "R_386_JUMP_SLOT ___tls_get_addr")) kinds.insert(k);
  }
  EXPECT_EQ(kinds, relocation_kinds(theirs));
  // x86-64 libraries resolve their descriptors lazily, through an entry of the PLT that the loader is told of.
  const bool lazy = is64 && shared;
  EXPECT_EQ(dynamic_tag(ours, "TLSDESC_PLT").empty(), !lazy);
  EXPECT_EQ(dynamic_tag(ours, "TLSDESC_GOT").empty(), !lazy);
  if (!is64) {
    std::string ie32 = assemble(dir, m, "ie32", TLS_I386_IE_32_S);
    ASSERT_FALSE(ie32.empty());
    std::string with = driver_link(dir, "out32", {code, ie32, lib}, r, &diagnostics);
    ASSERT_FALSE(with.empty()) << diagnostics;
    const std::multiset<std::string> with_kinds = relocation_kinds(with);
    EXPECT_EQ(with_kinds.count("R_386_TLS_TPOFF32 ext_ie32"), 1u);
    EXPECT_EQ(with_kinds.count("R_386_TLS_TPOFF ext_ie32"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(X86, X86Tls, ::testing::ValuesIn(dynamic_cases),
                         [](const ::testing::TestParamInfo<dynamic_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace x86linktest;

// The relocation kinds both linkers resolve alike: direct and PLT calls, calls and jumps through the GOT (made
// direct), PC-relative and absolute data, GOT loads of binary operations and tests (made immediate in fixed
// executables), and every TLS model, relaxed to local exec.
constexpr const char* KINDS_X86_64_COMMON_S = R"(
    .text
    .globl _start
    .type _start, @function
_start:
    call callee
    call callee@PLT
    jmp 1f
1:  call *callee@GOTPCREL(%rip)
    jmp *callee@GOTPCREL(%rip)
    leaq word(%rip), %rbx
    data16 leaq tls_gd@tlsgd(%rip), %rdi
    data16 data16 rex64 call __tls_get_addr@PLT
    leaq tls_ld@tlsld(%rip), %rdi
    call __tls_get_addr@PLT
    leaq tls_ld@dtpoff(%rax), %rax
    movl tls_ld@dtpoff(%rax), %edx
    movq tls_ie@gottpoff(%rip), %rax
    movl %fs:(%rax), %eax
    addq tls_ie@gottpoff(%rip), %r12
    movq tls_ie@gottpoff(%rip), %r9
    movq %fs:tls_le@tpoff, %rax
    leaq tls_desc@tlsdesc(%rip), %rax
    call *tls_desc@tlscall(%rax)
    movabsq $tls_ld@dtpoff, %rdx
    ret
    .globl callee
    .type callee, @function
callee:
    ret
    .globl __tls_get_addr
    .type __tls_get_addr, @function
__tls_get_addr:
    ret

    .data
    .p2align 4
    .globl word
    .type word, @object
word:   .quad 0x1122334455667788
    .quad word + 8
    .long word - .
    .quad callee - .
    .short callee - .

    .section .tdata, "awT", @progbits
    .p2align 4
    .globl tls_gd, tls_ie, tls_desc
tls_gd: .quad 1
tls_ld: .quad 2
tls_ie: .quad 3
tls_le: .quad 4
tls_desc: .quad 5
)";

// Absolute forms a fixed executable takes, and the GOT loads only such an executable makes immediate.
constexpr const char* KINDS_X86_64_FIXED_S = R"(
    .text
fixed_kinds:
    movabsq $word, %rcx
    movl $word, %edx
    movq $word, %rdx
    addq word@GOTPCREL(%rip), %rax
    testq %rbx, word@GOTPCREL(%rip)
    subq word@GOTPCREL(%rip), %r10
    ret
    .data
    .long word
    .quad callee
)";

// A PIE converts GOT loads into RIP-relative leas, as ld.lld does.
constexpr const char* KINDS_X86_64_PIE_S = R"(
    .text
pie_kinds:
    movq word@GOTPCREL(%rip), %rax
    movq callee@GOTPCREL(%rip), %r11
    ret
)";

constexpr const char* KINDS_I386_COMMON_S = R"(
    .text
    .globl _start
    .type _start, @function
_start:
    call 1f
1:  popl %ebx
    addl $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
    call callee
    call callee@PLT
    leal word@GOTOFF(%ebx), %ecx
    leal tls_gd@tlsgd(,%ebx,1), %eax
    call ___tls_get_addr@PLT
    leal tls_ld@tlsldm(%ebx), %eax
    call ___tls_get_addr@PLT
    leal tls_ld@dtpoff(%eax), %edx
    movl tls_ie@gotntpoff(%ebx), %eax
    movl %gs:(%eax), %eax
    movl %gs:tls_le@ntpoff, %eax
    movl $tls_le@tpoff, %eax
    leal tls_desc@tlsdesc(%ebx), %eax
    call *tls_desc@tlscall(%eax)
    ret
    .globl callee
    .type callee, @function
callee:
    ret
    .globl ___tls_get_addr
    .type ___tls_get_addr, @function
___tls_get_addr:
    ret

    .data
    .p2align 4
    .globl word
    .type word, @object
word:   .long 0x11223344
    .long word + 8
    .long word - .
    .long callee - .
    .short callee - .

    .section .tdata, "awT", @progbits
    .p2align 4
    .globl tls_gd, tls_ie, tls_desc
tls_gd: .long 1
tls_ld: .long 2
tls_ie: .long 3
tls_le: .long 4
tls_desc: .long 5
)";

constexpr const char* KINDS_I386_FIXED_S = R"(
    .text
fixed_kinds:
    movl $word, %edx
    movl tls_ie@indntpoff, %eax
    movl tls_ie@indntpoff, %ecx
    ret
)";

constexpr const char* KINDS_I386_PIE_S = R"(
    .text
pie_kinds:
    ret
)";

// x32 takes the x86-64 kinds but for the 64-bit words that are no addresses there (a 64-bit PC-relative word, an
// absolute one with an addend) and its TLS sequences, which ld.lld rewrites in their 64-bit forms.
std::string x32_kinds() {
  std::string s = KINDS_X86_64_COMMON_S;
  for (const char* line : {"    .quad word + 8\n", "    .quad callee - .\n"}) s.erase(s.find(line), std::strlen(line));
  const size_t tls = s.find("    data16 leaq tls_gd@tlsgd"), after = s.find("    ret\n", tls);
  s.erase(tls, after - tls);
  return s;
}

struct kinds_case {
  const char* name;
  const machine* target;
  linkdrv::output_kind kind;
  const char* lld_kind;
};

class X86Relocations : public ::testing::TestWithParam<kinds_case> {};

TEST_P(X86Relocations, EveryKindMatchesLld) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  const kinds_case& c = GetParam();
  const machine& m = *c.target;
  const bool is64 = c.target != &I386, pie = c.kind == linkdrv::output_kind::pie;
  scratch_dir dir;
  std::string common = assemble(dir, m, "common", c.target == &X32 ? x32_kinds() : is64 ? KINDS_X86_64_COMMON_S : KINDS_I386_COMMON_S);
  std::string extra = assemble(dir, m, "extra",
                               is64 ? (pie ? KINDS_X86_64_PIE_S : KINDS_X86_64_FIXED_S)
                                    : (pie ? KINDS_I386_PIE_S : KINDS_I386_FIXED_S));
  ASSERT_FALSE(common.empty() || extra.empty());
  const std::vector<std::string> objects{common, extra};
  for (uint64_t base : {uint64_t{0x400000}, uint64_t{0x7ff00000}}) {
    SCOPED_TRACE(base);
    coverage placed;
    link_request r;
    r.target = &m;
    r.kind = c.kind;
    r.base = base;
    r.placed = &placed;
    std::string diagnostics;
    std::string ours = driver_link(dir, "kinds", objects, r, &diagnostics);
    ASSERT_FALSE(ours.empty()) << diagnostics;
    EXPECT_EQ(diagnostics, "");
    std::string theirs = lld_twin(dir, m, "kinds.lld", ours, objects, c.lld_kind, {".text", ".data", ".tdata", ".got", ".got.plt"});
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(byte_differences(ours, theirs, {".text", ".data", ".tdata"}, &placed), "");
  }
}

// The x86-64 back end writes the value of a relative dynamic relocation into its field as well as into the
// addend; ld.lld does so only when asked.
const kinds_case kinds_cases[] = {
    {"x86_64_executable", &X86_64, linkdrv::output_kind::executable, "-static"},
    {"x86_64_pie", &X86_64, linkdrv::output_kind::pie, "-pie --apply-dynamic-relocs"},
    {"x32_executable", &X32, linkdrv::output_kind::executable, "-static"},
    {"x32_pie", &X32, linkdrv::output_kind::pie, "-pie --apply-dynamic-relocs"},
    {"i386_executable", &I386, linkdrv::output_kind::executable, "-static"},
    {"i386_pie", &I386, linkdrv::output_kind::pie, "-pie"},
};
INSTANTIATE_TEST_SUITE_P(X86, X86Relocations, ::testing::ValuesIn(kinds_cases),
                         [](const ::testing::TestParamInfo<kinds_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace x86linktest;

// The file offset of a section of a linked file.
int64_t file_offset_of(const std::string& path, const std::string& name) {
  int64_t at = -1;
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  if (f == nullptr) return at;
  if (kov_recognize_format(f, KOV_FORMAT_OBJECT))
    if (kov_section* s = kov_find_section_by_name(f, name.c_str()); s != nullptr) at = s->file_pos;
  kov_close_file(f);
  return at;
}

// One relocated field of the relocation kinds' link, made wrong: its offset in the output section (the first
// object's section starts it).
struct spoil_case {
  const char* name;
  const machine* target;
  const char* section;
  uint64_t offset;
};

class X86CheckerFinds : public ::testing::TestWithParam<spoil_case> {};

TEST_P(X86CheckerFinds, AFieldMadeWrong) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  const spoil_case& c = GetParam();
  const machine& m = *c.target;
  const bool is64 = c.target == &X86_64;
  scratch_dir dir;
  std::string common = assemble(dir, m, "common", is64 ? KINDS_X86_64_COMMON_S : KINDS_I386_COMMON_S);
  std::string extra = assemble(dir, m, "extra", is64 ? KINDS_X86_64_FIXED_S : KINDS_I386_FIXED_S);
  ASSERT_FALSE(common.empty() || extra.empty());
  link_request r;
  r.target = &m;
  std::string ours = driver_link(dir, "kinds", {common, extra}, r);
  ASSERT_FALSE(ours.empty());
  std::string theirs = lld_twin(dir, m, "kinds.lld", ours, {common, extra}, "-static", {".text", ".data", ".tdata"});
  ASSERT_FALSE(theirs.empty());
  std::vector<uint8_t> map_bytes = kovtest::read_file(theirs + ".map");
  relocheck::placement where = relocheck::placement_from_lld_map(std::string(map_bytes.begin(), map_bytes.end()));

  const int64_t at = file_offset_of(theirs, c.section);
  ASSERT_GT(at, 0);
  std::vector<uint8_t> bytes = kovtest::read_file(theirs);
  ASSERT_LT(static_cast<uint64_t>(at) + c.offset, bytes.size());
  bytes[static_cast<size_t>(at) + c.offset] ^= 1;
  std::string spoiled = dir.file("spoiled");
  kovtest::write_file(spoiled, bytes);
  relocheck::result wrong = relocheck::check(spoiled, where);
  EXPECT_EQ(wrong.wrong, 1u) << wrong.summary();
}

const spoil_case spoil_cases[] = {
    {"x86_64_call", &X86_64, ".text", 0x1},
    {"x86_64_call_through_got_made_direct", &X86_64, ".text", 0xe},
    {"x86_64_jump_through_got_made_direct", &X86_64, ".text", 0x13},  // the displacement moved a byte back
    {"x86_64_pc_relative_lea", &X86_64, ".text", 0x1b},
    {"x86_64_general_dynamic_made_local_exec", &X86_64, ".text", 0x2b},
    {"x86_64_dtpoff", &X86_64, ".text", 0x3e},
    {"x86_64_initial_exec_made_local_exec", &X86_64, ".text", 0x4b},
    {"x86_64_tpoff", &X86_64, ".text", 0x65},
    {"x86_64_descriptor_made_local_exec", &X86_64, ".text", 0x6c},
    {"x86_64_dtpoff64_in_code", &X86_64, ".text", 0x74},
    {"x86_64_absolute_word", &X86_64, ".data", 0x8},
    {"x86_64_pc64_word", &X86_64, ".data", 0x14},
    {"i386_gotpc", &I386, ".text", 0x8},
    {"i386_call", &I386, ".text", 0xd},
    {"i386_gotoff", &I386, ".text", 0x18},
    {"i386_general_dynamic_made_local_exec", &I386, ".text", 0x24},
    {"i386_ldo", &I386, ".text", 0x35},
    {"i386_initial_exec_made_local_exec", &I386, ".text", 0x3b},
    {"i386_local_exec", &I386, ".text", 0x44},
    {"i386_local_exec_positive", &I386, ".text", 0x49},
    {"i386_descriptor_made_local_exec", &I386, ".text", 0x4f},
    {"i386_absolute_word", &I386, ".data", 0x4},
    {"i386_pc_relative_word", &I386, ".data", 0xc},
};
INSTANTIATE_TEST_SUITE_P(X86, X86CheckerFinds, ::testing::ValuesIn(spoil_cases),
                         [](const ::testing::TestParamInfo<spoil_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace x86linktest;

// The PLT forms a library's calls get: the IBT form (a landing pad in every entry and a second PLT of jumps
// through the slots) when every input object's property note marks it for IBT, or when the link asks for it
// (-z ibtplt, or -z force-ibt, which marks the output too); the plain form otherwise. The notes are the system's own
// (owner "ZUL"), which ld.lld does not read: its twin is asked for the IBT form with -z force-ibt.
std::string ibt_lib_source(bool is64, bool marked, const std::string& name) {
  std::string s = std::string(R"(
    .text
    .globl )") + name + R"(
    .type )" + name + R"(, @function
)" + name + R"(:
    )" + (is64 ? "endbr64" : "endbr32") + R"(
    call ext_fn@PLT
    call other_fn@PLT
    ret
)";
  if (marked)
    s += std::string(R"(
    .section .note.zul.property, "a", @note
    .p2align )") + (is64 ? "3" : "2") + R"(
    .long 4, )" + (is64 ? "16" : "12") + R"(, 5
    .asciz "ZUL"
    .long 0xc0000002, 4, 1
    .p2align )" + (is64 ? "3" : "2") + "\n";
  return s;
}

constexpr const char* IBT_EXT_S = R"(
    .text
    .globl ext_fn, other_fn
    .type ext_fn, @function
    .type other_fn, @function
ext_fn:
other_fn:
    ret
)";

// The entries of a PLT section, read for what they do rather than for their exact bytes (the two linkers pad and
// prefix the jumps differently): per entry of the lazy PLT the relocation index it pushes and where it jumps, per
// entry of the second PLT (or of an eager one) the slot it jumps through.
std::vector<std::string> plt_entries(const std::string& path, const std::string& name, bool is64) {
  std::vector<std::string> out;
  placed_section s = sections_of(path)[name];
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | s.bytes[at + static_cast<size_t>(i)];
    return v;
  };
  // Without the lazy header for ".plt"; 16 bytes an entry in both forms.
  for (size_t at = name == ".plt" ? 16 : 0; at + 16 <= s.bytes.size(); at += 16) {
    size_t i = at;
    std::string entry;
    if (s.bytes[i] == 0xf3 && s.bytes[i + 1] == 0x0f && s.bytes[i + 2] == 0x1e) {
      entry += "endbr ";
      i += 4;
    }
    if (s.bytes[i] == 0xf2) ++i;  // the branch-bounds prefix
    char text[96];
    if (s.bytes[i] == 0x68) {
      const size_t jump = i + 5 + (s.bytes[i + 5] == 0xf2 ? 1 : 0);
      const uint64_t to = s.vma + jump + 5 + static_cast<int32_t>(word(jump + 1));
      std::snprintf(text, sizeof text, "push %u, jmp %+lld", word(i + 1),
                    static_cast<long long>(to - s.vma));
    } else if (s.bytes[i] == 0xff && (s.bytes[i + 1] == 0x25 || s.bytes[i + 1] == 0xa3)) {
      const uint64_t slot = is64 ? s.vma + i + 6 + static_cast<int32_t>(word(i + 2)) : word(i + 2);
      std::snprintf(text, sizeof text, "jmp *%#llx%s", static_cast<unsigned long long>(slot),
                    s.bytes[i + 1] == 0xa3 ? "(%ebx)" : "");
    } else {
      std::snprintf(text, sizeof text, "unknown %02x", s.bytes[i]);
    }
    out.push_back(entry + text);
  }
  return out;
}

// Whether a linked file's own property note ("ZUL") marks it for IBT.
bool marked_for_ibt(const std::string& path) {
  const std::vector<uint8_t> b = sections_of(path)[".note.zul.property"].bytes;
  auto u32 = [&](size_t at) {
    return at + 4 <= b.size() ? uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                                    uint32_t{b[at + 3]} << 24
                              : 0u;
  };
  if (b.size() < 16 || u32(0) != 4 || u32(8) != 5 || std::memcmp(b.data() + 12, "ZUL", 4) != 0) return false;
  const size_t end = std::min<size_t>(b.size(), 16 + size_t{u32(4)});
  for (size_t at = 16; at + 12 <= end;) {
    const uint32_t type = u32(at), size = u32(at + 4);
    if (type == ZUL_PROPERTY_X86_FEATURE_1_AND) return (u32(at + 8) & ZUL_PROPERTY_X86_FEATURE_1_IBT) != 0;
    at += 8 + (size + 3) / 4 * 4;
    if (b.size() > 16 && (u32(4) % 8) == 0) at = (at + 7) / 8 * 8;
  }
  return false;
}

struct ibt_case {
  const char* name;
  const machine* target;
  bool marked;        // the library's object has a note marking it for IBT
  bool plain_object;  // and an object without one joins it
  elf_x86_link_options options;
  const char* lld_options;
  bool ibt_plt;        // the form both linkers choose
  bool output_marked;  // whether the driver's output is marked for IBT
};

constexpr elf_x86_link_options no_options() { return {}; }
constexpr elf_x86_link_options ibt_plt_option() {
  elf_x86_link_options o{};
  o.ibt_plt = 1;
  return o;
}
constexpr elf_x86_link_options force_ibt_option() {
  elf_x86_link_options o{};
  o.mark_ibt = 1;
  return o;
}

class X86IbtPlt : public ::testing::TestWithParam<ibt_case> {};

TEST_P(X86IbtPlt, FormChosenLikeLld) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  const ibt_case& c = GetParam();
  const machine& m = *c.target;
  const bool is64 = c.target == &X86_64;
  scratch_dir dir;
  std::string code = assemble(dir, m, "lib", ibt_lib_source(is64, c.marked, "shared_fn")),
              ext = assemble(dir, m, "ext", IBT_EXT_S);
  ASSERT_FALSE(code.empty() || ext.empty());
  std::vector<std::string> objects{code};
  if (c.plain_object) {
    objects.push_back(assemble(dir, m, "plain", ibt_lib_source(is64, false, "plain_fn")));
    ASSERT_FALSE(objects.back().empty());
  }
  std::string lib = dir.file("libext.so");
  ASSERT_TRUE(kovtest::run(std::string("ld.lld -m ") + m.emulation + " -shared -soname libext.so -o '" + lib + "' '" +
                           ext + "'"));
  link_request r;
  r.target = &m;
  r.kind = linkdrv::output_kind::shared;
  r.base = 0x10000;
  r.options = &c.options;
  std::vector<std::string> inputs = objects;
  inputs.push_back(lib);
  std::string diagnostics;
  // The driver's link is checked field by field: each call reaches its symbol's slot through the PLT.
  std::string ours = driver_link(dir, "out.so", inputs, r, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  std::string theirs = dir.file("out.lld.so"), map = dir.file("out.lld.map");
  std::string command = std::string("ld.lld -m ") + m.emulation + " -shared " + c.lld_options +
                        " -z norelro -z max-page-size=4096 -soname liba.so -Map '" + map + "' -o '" + theirs + "'";
  char text[64];
  for (auto& [section, placed] : sections_of(ours)) {
    if (section != ".text" && section != ".plt" && section != ".plt.sec" && section != ".got.plt") continue;
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(placed.vma));
    command += " --section-start=" + section + "=0x" + text;
  }
  for (const std::string& in : inputs) command += " '" + in + "'";
  ASSERT_TRUE(kovtest::run(command));
  expect_lld_link_checked(theirs, map);

  auto ours_sections = sections_of(ours), theirs_sections = sections_of(theirs);
  EXPECT_EQ(ours_sections.count(".plt.sec"), c.ibt_plt ? 1u : 0u);
  EXPECT_EQ(theirs_sections.count(".plt.sec"), c.ibt_plt ? 1u : 0u);
  for (const char* name : {".plt", ".plt.sec"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ours_sections[name].bytes.size(), theirs_sections[name].bytes.size());
    EXPECT_EQ(plt_entries(ours, name, is64), plt_entries(theirs, name, is64));
  }
  // The lazy slots lead back to the entries that push their indices; the first word is .dynamic's address.
  auto g = ours_sections[".got.plt"].bytes, h = theirs_sections[".got.plt"].bytes;
  ASSERT_EQ(g.size(), h.size());
  const size_t word = is64 ? 8 : 4;
  EXPECT_TRUE(std::equal(g.begin() + static_cast<long>(word), g.end(), h.begin() + static_cast<long>(word)));
  // The output's IBT mark: what every object has, or what the link asks for.
  EXPECT_EQ(marked_for_ibt(ours), c.output_marked);
  // The "@plt" symbols name the entries the calls go to (those of the second PLT in the IBT form) after the
  // symbols of the slots the entries jump through.
  std::map<uint64_t, std::string> slots;
  std::istringstream relocs(kovtest::run_output("llvm-readelf -r --wide '" + ours + "'"));
  for (std::string line; std::getline(relocs, line);) {
    std::istringstream words(line);
    std::string offset, info, type, value, symbol;
    if (words >> offset >> info >> type >> value >> symbol && type.find("JUMP_SLOT") != std::string::npos)
      slots[std::stoull(offset, nullptr, 16)] = symbol;
  }
  const char* calls = c.ibt_plt ? ".plt.sec" : ".plt";
  const uint64_t first = ours_sections[calls].vma + (c.ibt_plt ? 0 : 16);
  const std::vector<std::string> entries = plt_entries(ours, calls, is64);
  std::set<std::string> expected;
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = entries[i].find('*');
    ASSERT_NE(at, std::string::npos) << entries[i];
    uint64_t slot = std::stoull(entries[i].substr(at + 1), nullptr, 16);
    if (!is64) slot += ours_sections[".got.plt"].vma;  // through %ebx, the GOT's address
    std::snprintf(text, sizeof text, "%llx %s@plt", static_cast<unsigned long long>(first + 16 * i),
                  slots[slot].c_str());
    expected.insert(text);
  }
  EXPECT_EQ(expected.size(), 2u);
  EXPECT_EQ(plt_symbols_of(ours), expected);
}

// ld.lld takes -z ibtplt but makes the plain form with it: its twin gets -z force-ibt.
const ibt_case ibt_cases[] = {
    {"x86_64_marked_objects", &X86_64, true, false, no_options(), "-z force-ibt", true, true},
    {"x86_64_one_object_unmarked", &X86_64, true, true, no_options(), "", false, false},
    {"x86_64_ibtplt", &X86_64, false, false, ibt_plt_option(), "-z force-ibt", true, false},
    {"x86_64_force_ibt", &X86_64, false, false, force_ibt_option(), "-z force-ibt", true, true},
    {"i386_marked_objects", &I386, true, false, no_options(), "-z force-ibt", true, true},
    {"i386_one_object_unmarked", &I386, true, true, no_options(), "", false, false},
    {"i386_ibtplt", &I386, false, false, ibt_plt_option(), "-z force-ibt", true, false},
    {"i386_force_ibt", &I386, false, false, force_ibt_option(), "-z force-ibt", true, true},
};
INSTANTIATE_TEST_SUITE_P(X86, X86IbtPlt, ::testing::ValuesIn(ibt_cases),
                         [](const ::testing::TestParamInfo<ibt_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace x86linktest;

// Hostile objects (made by yaml2obj): GOT loads placed where the instruction they would rewrite cannot lie in the
// section (left as loads through the GOT), and relocations past their section, TLS sequences cut short and symbol
// indices past the table (each a reported failure of the link).
enum class hostile_outcome { loads_through_got, fails };

struct hostile_case {
  const char* name;
  const machine* target;
  const char* text;  // the contents of .text, in hex
  uint64_t offset;
  const char* type;
  const char* symbol;  // a name, or an index into the symbol table
  int64_t addend;      // x86-64's explicit addend (i386 keeps it in the field)
  hostile_outcome outcome;
  const char* message;  // a part of the failure's report
  linkdrv::output_kind kind = linkdrv::output_kind::executable;
};

std::string hostile_object(const scratch_dir& dir, const hostile_case& c) {
  const bool is64 = c.target == &X86_64;
  std::string yaml = std::string("--- !ELF\nFileHeader:\n  Class: ") + (is64 ? "ELFCLASS64" : "ELFCLASS32") +
                     "\n  Data: ELFDATA2LSB\n  Type: ET_REL\n  Machine: " + (is64 ? "EM_X86_64" : "EM_386") +
                     "\nSections:\n"
                     "  - Name: .text\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
                     "    AddressAlign: 16\n    Content: \"" + c.text + "\"\n" +
                     "  - Name: " + (is64 ? ".rela.text" : ".rel.text") + "\n    Type: " +
                     (is64 ? "SHT_RELA" : "SHT_REL") + "\n    Info: .text\n    Relocations:\n" +
                     "      - Offset: " + std::to_string(c.offset) + "\n        Symbol: " + c.symbol +
                     "\n        Type: " + c.type + "\n" +
                     (is64 ? "        Addend: " + std::to_string(c.addend) + "\n" : std::string()) +
                     "  - Name: .data\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_WRITE ]\n"
                     "    AddressAlign: 8\n    Content: \"0000000000000000\"\n"
                     "  - Name: .tdata\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_WRITE, SHF_TLS ]\n"
                     "    AddressAlign: 8\n    Content: \"0000000000000000\"\n"
                     "Symbols:\n"
                     "  - Name: _start\n    Type: STT_FUNC\n    Section: .text\n    Binding: STB_GLOBAL\n"
                     "  - Name: target\n    Type: STT_OBJECT\n    Section: .data\n    Binding: STB_GLOBAL\n"
                     "  - Name: tls\n    Type: STT_TLS\n    Section: .tdata\n    Binding: STB_GLOBAL\n";
  std::string y = dir.file(std::string(c.name) + ".yaml"), o = dir.file(std::string(c.name) + ".o");
  kovtest::write_file(y, yaml);
  return kovtest::run("yaml2obj '" + y + "' -o '" + o + "'") ? o : "";
}

class X86Hostile : public ::testing::TestWithParam<hostile_case> {};

TEST_P(X86Hostile, AReportedFailureOrAnUnconvertedLoad) {
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  const hostile_case& c = GetParam();
  const bool is64 = c.target == &X86_64;
  scratch_dir dir;
  std::string object = hostile_object(dir, c);
  ASSERT_FALSE(object.empty());
  link_request r;
  r.target = c.target;
  r.kind = c.kind;
  std::string diagnostics;
  std::string out = driver_link(dir, "out", {object}, r, &diagnostics);
  if (c.outcome == hostile_outcome::fails) {
    EXPECT_TRUE(out.empty());
    EXPECT_NE(diagnostics.find(c.message), std::string::npos) << diagnostics;
    return;
  }
  // The field still reaches the symbol's GOT entry: the instruction was left as it was.
  ASSERT_FALSE(out.empty()) << diagnostics;
  auto sections = sections_of(out);
  const placed_section &text = sections[".text"], &got = sections[".got"];
  ASSERT_GE(text.bytes.size(), c.offset + 4);
  ASSERT_FALSE(got.bytes.empty());
  uint32_t field = 0;
  for (int i = 3; i >= 0; --i) field = field << 8 | text.bytes[c.offset + static_cast<size_t>(i)];
  const uint64_t entry = is64 ? text.vma + c.offset + 4 + static_cast<uint64_t>(static_cast<int32_t>(field))
                              : sections[".got.plt"].vma + static_cast<uint64_t>(static_cast<int32_t>(field));
  EXPECT_GE(entry, got.vma);
  EXPECT_LT(entry, got.vma + got.bytes.size());
  // The bytes around the field are the object's own.
  EXPECT_EQ(text.bytes[c.offset + 4], 0x90);
}

const hostile_case hostile_cases[] = {
    {"x86_64_gotpcrelx_at_0", &X86_64, "0000000090909090c3", 0, "R_X86_64_GOTPCRELX", "target", -4,
     hostile_outcome::loads_through_got, ""},
    {"x86_64_gotpcrelx_at_1", &X86_64, "8b0000000090909090c3", 1, "R_X86_64_GOTPCRELX", "target", -4,
     hostile_outcome::loads_through_got, ""},
    {"x86_64_rex_gotpcrelx_at_2", &X86_64, "8b050000000090909090c3", 2, "R_X86_64_REX_GOTPCRELX", "target", -4,
     hostile_outcome::loads_through_got, ""},
    {"x86_64_gotpcrelx_past_the_end", &X86_64, "488b0500", 3, "R_X86_64_REX_GOTPCRELX", "target", -4,
     hostile_outcome::fails, "reloc against `target'"},
    {"x86_64_pc32_past_its_section", &X86_64, "90909090c3", 100, "R_X86_64_PC32", "target", -4,
     hostile_outcome::fails, "reloc against `target'"},
    {"x86_64_word_across_the_end", &X86_64, "90909090c3", 1, "R_X86_64_64", "target", 0, hostile_outcome::fails,
     "reloc against `target'"},
    {"x86_64_offset_that_wraps", &X86_64, "90909090c3", 0xfffffffffffffffcull, "R_X86_64_32", "target", 0,
     hostile_outcome::fails, "reloc against `target'"},
    {"x86_64_tlsgd_cut_short", &X86_64, "66488d3d00000000", 4, "R_X86_64_TLSGD", "tls", -4, hostile_outcome::fails,
     "TLS transition from R_X86_64_TLSGD"},
    {"x86_64_gottpoff_at_0", &X86_64, "00000000c3", 0, "R_X86_64_GOTTPOFF", "tls", -4, hostile_outcome::fails,
     "TLS transition from R_X86_64_GOTTPOFF"},
    {"x86_64_symbol_past_the_table", &X86_64, "90909090c3", 0, "R_X86_64_32", "99", 0, hostile_outcome::fails,
     "bad reloc symbol index"},
    {"i386_got32x_at_0", &I386, "0000000090909090c3", 0, "R_386_GOT32X", "target", 0,
     hostile_outcome::loads_through_got, ""},
    {"i386_got32x_at_1", &I386, "8b0000000090909090c3", 1, "R_386_GOT32X", "target", 0,
     hostile_outcome::loads_through_got, ""},
    {"i386_got32x_past_the_end", &I386, "8b8300", 2, "R_386_GOT32X", "target", 0, hostile_outcome::fails,
     "reloc against `target'"},
    {"i386_word_past_its_section", &I386, "90909090c3", 100, "R_386_32", "target", 0, hostile_outcome::fails,
     "reloc against `target'"},
    {"i386_tls_gd_cut_short", &I386, "8d0400000000", 2, "R_386_TLS_GD", "tls", 0, hostile_outcome::fails,
     "TLS transition from R_386_TLS_GD"},
    {"i386_symbol_past_the_table", &I386, "90909090c3", 0, "R_386_32", "99", 0, hostile_outcome::fails,
     "bad reloc symbol index"},
    // Fields outside their section in a shared object, which would take a dynamic relocation for them: refused
    // before the dynamic relocation is made, as in an executable.
    {"i386_shared_word_at_4g", &I386, "90909090c3", 0xfffffffe, "R_386_32", "target", 0, hostile_outcome::fails,
     "reloc against `target'", linkdrv::output_kind::shared},
    {"i386_shared_pc32_a_byte_past_the_end", &I386, "90909090c3", 2, "R_386_PC32", "target", 0,
     hostile_outcome::fails, "reloc against `target'", linkdrv::output_kind::shared},
    {"i386_pie_word_at_4g", &I386, "90909090c3", 0xfffffffe, "R_386_32", "target", 0, hostile_outcome::fails,
     "reloc against `target'", linkdrv::output_kind::pie},
    {"x86_64_pie_word_across_the_end", &X86_64, "90909090c3", 1, "R_X86_64_64", "target", 0,
     hostile_outcome::fails, "reloc against `target'", linkdrv::output_kind::pie},
    {"i386_shared_tls_le_32_past_the_end", &I386, "90c3", 0, "R_386_TLS_LE_32", "tls", 0, hostile_outcome::fails,
     "reloc against `tls'", linkdrv::output_kind::shared},
    {"x86_64_shared_word_at_4g", &X86_64, "90909090c3", 0xfffffffe, "R_X86_64_64", "target", 0,
     hostile_outcome::fails, "reloc against `target'", linkdrv::output_kind::shared},
    {"x86_64_shared_word_across_the_end", &X86_64, "90909090c3", 1, "R_X86_64_64", "target", 0,
     hostile_outcome::fails, "reloc against `target'", linkdrv::output_kind::shared},
};
INSTANTIATE_TEST_SUITE_P(X86, X86Hostile, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<hostile_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace x86linktest;

// A relocatable link keeps every relocation for the final one, as ld.lld -r does (by type and symbol).
std::multiset<std::string> relocations_by_kind(const std::string& path) {
  std::multiset<std::string> out;
  std::istringstream in(kovtest::run_output("llvm-readelf -r --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string offset, info, type, value, name;
    if (!(words >> offset >> info >> type) || type.rfind("R_", 0) != 0) continue;
    if (!(words >> value >> name) || name == "+" || name == "-") name.clear();
    out.insert(type + " " + name);
  }
  return out;
}

class X86Relocatable : public ::testing::TestWithParam<const machine*> {};

TEST_P(X86Relocatable, KeepsTheRelocationsLikeLld) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  const machine& m = *GetParam();
  const bool is64 = &m == &X86_64;
  scratch_dir dir;
  std::string common = assemble(dir, m, "common", is64 ? KINDS_X86_64_COMMON_S : KINDS_I386_COMMON_S);
  ASSERT_FALSE(common.empty());
  link_request r;
  r.target = &m;
  r.kind = linkdrv::output_kind::relocatable;
  std::string diagnostics;
  std::string ours = driver_link(dir, "out.o", {common}, r, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  std::string theirs = dir.file("out.lld.o");
  ASSERT_TRUE(kovtest::run(std::string("ld.lld -m ") + m.emulation + " -r -o '" + theirs + "' '" + common + "'"));
  EXPECT_EQ(relocations_by_kind(ours), relocations_by_kind(theirs));
}

INSTANTIATE_TEST_SUITE_P(X86, X86Relocatable, ::testing::Values(&X86_64, &I386),
                         [](const ::testing::TestParamInfo<const machine*>& i) { return std::string(i.param->name); });

// One symbol reached through the GOT by more than one access model in a shared object: a general-dynamic access
// after an initial-exec one stays initial exec, while a plain GOT entry and a thread-local one cannot share a
// symbol (each back end words the report its own way).
struct tls_mix_case {
  const char* name;
  const machine* target;
  const char* accesses;  // the assembly of .text; v is a global thread-local word
  linkdrv::output_kind kind;
  const char* message;  // the report, or null when the output links
};

const tls_mix_case tls_mix_cases[] = {
    {"x86_64_plain_then_general_dynamic", &X86_64,
     "movq v@GOTPCREL(%rip), %rax\n.byte 0x66\nleaq v@tlsgd(%rip), %rdi\n.word 0x6666\nrex64\ncall __tls_get_addr@PLT\n",
     linkdrv::output_kind::shared, "'v' accessed both as normal and thread local symbol"},
    {"x86_64_initial_exec_then_general_dynamic", &X86_64,
     "movq v@gottpoff(%rip), %rax\n.byte 0x66\nleaq v@tlsgd(%rip), %rdi\n.word 0x6666\nrex64\ncall __tls_get_addr@PLT\n",
     linkdrv::output_kind::shared, nullptr},
    {"i386_plain_then_general_dynamic", &I386,
     "movl v@GOT(%ebx), %eax\nleal v@tlsgd(,%ebx,1), %eax\ncall ___tls_get_addr@PLT\n",
     linkdrv::output_kind::shared, "`v' accessed both as normal and thread local symbol"},
    {"i386_initial_exec_then_general_dynamic", &I386,
     "movl v@gottpoff(%ebx), %ecx\nleal v@tlsgd(,%ebx,1), %eax\ncall ___tls_get_addr@PLT\n",
     linkdrv::output_kind::shared, nullptr},
    // Both i386 initial-exec forms: a slot of the negated offset for @gottpoff (and a general-dynamic access made
    // initial exec, subl of it), one of the offset for @gotntpoff, @indntpoff and a descriptor made initial exec.
    {"i386_both_initial_exec_forms", &I386, "movl v@gotntpoff(%ebx), %eax\nmovl v@gottpoff(%ebx), %ecx\n",
     linkdrv::output_kind::shared, nullptr},
    {"i386_both_forms_then_general_dynamic", &I386,
     "movl v@gotntpoff(%ebx), %eax\nmovl v@gottpoff(%ebx), %ecx\nleal v@tlsgd(,%ebx,1), %eax\n"
     "call ___tls_get_addr@PLT\n",
     linkdrv::output_kind::shared, nullptr},
    {"i386_both_forms_then_descriptor", &I386,
     "movl v@gotntpoff(%ebx), %eax\nmovl v@gottpoff(%ebx), %ecx\nleal v@tlsdesc(%ebx), %eax\ncall *v@tlscall(%eax)\n",
     linkdrv::output_kind::shared, nullptr},
    {"i386_absolute_and_negated_forms", &I386, "movl v@indntpoff, %ecx\nmovl v@gottpoff(%ebx), %eax\n",
     linkdrv::output_kind::shared, nullptr},
};

class X86TlsMix : public ::testing::TestWithParam<tls_mix_case> {};

TEST_P(X86TlsMix, AccessKindsMergeOrAreRefused) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  const tls_mix_case& c = GetParam();
  scratch_dir dir;
  std::string object = assemble(dir, *c.target, "mix",
                                std::string(".text\n.globl f\nf:\n") + c.accesses +
                                    "ret\n.section .tdata,\"awT\",@progbits\n.globl v\n.type v,@object\nv: .long 1\n");
  ASSERT_FALSE(object.empty());
  link_request r;
  r.target = c.target;
  r.kind = c.kind;
  std::string diagnostics;
  std::string out = driver_link(dir, "mix.out", {object}, r, &diagnostics);
  if (c.message != nullptr) {
    EXPECT_TRUE(out.empty());
    EXPECT_NE(diagnostics.find(c.message), std::string::npos) << diagnostics;
  } else {
    EXPECT_FALSE(out.empty()) << diagnostics;
  }
}

INSTANTIATE_TEST_SUITE_P(X86, X86TlsMix, ::testing::ValuesIn(tls_mix_cases),
                         [](const ::testing::TestParamInfo<tls_mix_case>& i) { return std::string(i.param.name); });

// Every i386 form of a symbol's TLS access in one executable: the link makes each local exec, and the sum of the
// five reads of v (10) is the exit status. ld.lld takes no @gottpoff (R_386_TLS_IE_32), so the run decides.
constexpr const char* I386_TLS_FORMS_S = R"(.text
.globl get
get:
pushl %ebx
pushl %esi
call 1f
1: popl %ebx
addl $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
movl %gs:0, %ecx
movl v@gotntpoff(%ebx), %eax
movl (%ecx,%eax), %esi
movl v@gottpoff(%ebx), %eax
subl %eax, %ecx
addl (%ecx), %esi
movl v@indntpoff, %edx
addl %gs:(%edx), %esi
leal v@tlsgd(,%ebx,1), %eax
call ___tls_get_addr@PLT
addl (%eax), %esi
leal v@tlsdesc(%ebx), %eax
call *v@tlscall(%eax)
addl %gs:(%eax), %esi
movl %esi, %eax
popl %esi
popl %ebx
ret
.section .tdata,"awT",@progbits
.globl v
.type v,@object
v: .long 10
)";

TEST(X86TlsForms, I386ExecutableRunsEveryFormOfOneSymbol) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  if (!host_runs(dir, I386)) GTEST_SKIP() << "this host does not run i386 programs";
  std::string rt = compile(dir, I386, "rt", runtime_source(I386)),
              main_o = compile(dir, I386, "main", "int get(void);\nint main(void) { return get(); }\n"),
              forms = assemble(dir, I386, "forms", I386_TLS_FORMS_S);
  ASSERT_FALSE(rt.empty() || main_o.empty() || forms.empty());
  link_request r;
  r.target = &I386;
  r.base = 0x8048000;
  std::string diagnostics;
  std::string ours = driver_link(dir, "prog", {rt, main_o, forms}, r, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  run_result run = run_program(ours);
  EXPECT_EQ(run.status, 50) << run.output;
}

// An indirect function's address in a static i386 executable, by three references that must agree: GOT-relative
// (foo@GOTOFF added to the GOT base), absolute, and through a GOT entry. All three are its entry in ".iplt"; the
// exit status is 0 when they agree (ld.lld's link is run beside). The relocation checker takes the function's own
// address as the target of each; the program decides instead.
constexpr const char* I386_IFUNC_MAIN_C = R"(
static int impl(void) { return 42; }
static void* resolve_foo(void) { return (void*)impl; }
int foo(void) __attribute__((ifunc("resolve_foo")));
int addresses_differ(void);
int main(void) { return addresses_differ(); }
)";

constexpr const char* I386_IFUNC_ADDRESSES_S = R"(.text
.globl addresses_differ
addresses_differ:
pushl %ebx
call 1f
1: popl %ebx
addl $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
leal foo@GOTOFF(%ebx), %eax
movl $foo, %ecx
movl foo@GOT(%ebx), %edx
xorl %eax, %ecx
xorl %eax, %edx
orl %ecx, %edx
setne %al
movzbl %al, %eax
popl %ebx
ret
)";

TEST(X86Ifunc, I386StaticExecutableReachesTheEntryByEveryReference) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  if (!host_runs(dir, I386)) GTEST_SKIP() << "this host does not run i386 programs";
  std::string rt = compile(dir, I386, "rt", runtime_source(I386)),
              main_o = compile(dir, I386, "main", I386_IFUNC_MAIN_C),
              code = assemble(dir, I386, "ifunc", I386_IFUNC_ADDRESSES_S);
  ASSERT_FALSE(rt.empty() || main_o.empty() || code.empty());
  const std::vector<std::string> objects{rt, main_o, code};
  link_request r;
  r.target = &I386;
  r.base = 0x8048000;
  std::string diagnostics;
  std::string ours = driver_link(dir, "prog", objects, r, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  run_result run = run_program(ours);
  EXPECT_EQ(run.status, 0) << run.output;
  std::string theirs = dir.file("prog.lld");
  ASSERT_TRUE(kovtest::run("ld.lld -m elf_i386 -static -nostdlib -e _start -o '" + theirs + "' '" + rt + "' '" + main_o +
                           "' '" + code + "'"));
  EXPECT_EQ(run_program(theirs).status, 0);
}

}  // namespace

// GOT-relative references a shared object cannot hold: against a symbol no object defines, or against protected
// code or data; a local definition links.
struct gotoff_case {
  const char* name;
  const machine* target;
  const char* text;     // the assembly of the object
  const char* message;  // the report, or null when the output links
};

const gotoff_case gotoff_cases[] = {
    {"i386_undefined_hidden", &I386, ".text\n.hidden u\nmovl u@GOTOFF(%ebx), %eax\nret\n",
     "relocation R_386_GOTOFF against undefined hidden symbol `u' can not be used when making a shared object"},
    {"i386_protected_function", &I386,
     ".text\n.globl pf\n.protected pf\n.type pf,@function\npf: movl pf@GOTOFF(%ebx), %eax\nret\n",
     "relocation R_386_GOTOFF against protected function `pf' can not be used when making a shared object"},
    {"i386_local", &I386, ".text\nlf: movl lf@GOTOFF(%ebx), %eax\nret\n", nullptr},
    {"x86_64_undefined", &X86_64, ".text\nmovabsq $u@GOTOFF, %rax\nret\n",
     "relocation R_X86_64_GOTOFF64 against undefined symbol `u' can not be used when making a shared object"},
    {"x86_64_protected_data", &X86_64,
     ".text\nmovabsq $pd@GOTOFF, %rax\nret\n.data\n.globl pd\n.protected pd\n.type pd,@object\npd: .long 1\n",
     "relocation R_X86_64_GOTOFF64 against protected data `pd' can not be used when making a shared object"},
    {"x86_64_local", &X86_64, ".text\nmovabsq $ld@GOTOFF, %rax\nret\n.data\nld: .long 1\n", nullptr},
};

class X86GotOff : public ::testing::TestWithParam<gotoff_case> {};

TEST_P(X86GotOff, SharedObjectsRefuseWhatTheyCannotHold) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  const gotoff_case& c = GetParam();
  scratch_dir dir;
  std::string object = assemble(dir, *c.target, "gotoff", c.text);
  ASSERT_FALSE(object.empty());
  link_request r;
  r.target = c.target;
  r.kind = linkdrv::output_kind::shared;
  std::string diagnostics;
  std::string out = driver_link(dir, "gotoff.so", {object}, r, &diagnostics);
  if (c.message != nullptr) {
    EXPECT_TRUE(out.empty());
    EXPECT_NE(diagnostics.find(c.message), std::string::npos) << diagnostics;
  } else {
    EXPECT_FALSE(out.empty()) << diagnostics;
  }
}

INSTANTIATE_TEST_SUITE_P(X86, X86GotOff, ::testing::ValuesIn(gotoff_cases),
                         [](const ::testing::TestParamInfo<gotoff_case>& i) { return std::string(i.param.name); });
