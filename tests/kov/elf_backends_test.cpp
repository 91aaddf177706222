// Unit tests of the ELF back ends other than AArch64 (32-bit Arm, x86-64, x32, i386, AVR, RISC-V, Xtensa and
// WebAssembly): detection by priority, relocation tables and lookups, symbol and section hooks, machines and core
// notes, on files made here by yaml2obj.
#include <gtest/gtest.h>

#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"
#include "kov/elf32-avr.h"
#include "kov/elf32-xtensa.h"
#include "kov/elfxx-riscv.h"
#include "kov/elfxx-x86.h"
#include "kov/kov-link.h"
#include "kov/kov-target.h"
#include "kov/wasm.h"
#include "tests/kov/elf-test-util.h"
#include "tests/kov/kov-test-util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using elftest::opened_file;
using elftest::reported;
using elftest::yaml_header;

// The directory is made on the first call and shared by the tests that follow in the same process.
// Two tests that pass the same file name therefore write the same path, which does no harm only
// while the contents agree, as for the two uses of machine_file("x86-64", ...).
std::string work_dir() {
  static std::string dir = elftest::make_work_dir("backends-");
  return dir;
}

// Builds one object under work_dir(). Callers test the returned path for being empty to notice a
// build that failed, so keep that check, or an ASSERT on recognized, in front of any use of the
// file.
std::string yaml_file(const std::string& name, const std::string& yaml) {
  return elftest::yaml_object(work_dir(), name, yaml);
}

// yaml2obj writes e_flags only from the names it knows: other values are patched into the made file.
std::string with_flags(const std::string& path, uint32_t flags) {
  // An empty path stands for a build that failed; it goes back unchanged so that the caller's own
  // check reports it, not a read of a file that does not exist.
  if (path.empty()) return path;
  std::vector<uint8_t> bytes = kovtest::read_file(path);
  bool is64 = bytes[elf::EI_CLASS] == elf::ELFCLASS64;
  bool big = bytes[elf::EI_DATA] == elf::ELFDATA2MSB;
  // In the ELF header e_flags comes after 24 bytes of fixed-size fields and three fields of the
  // class's address size (entry, program headers, section headers): 24 + 3 * 4 = 36 for 32-bit
  // files and 24 + 3 * 8 = 48 for 64-bit ones.
  size_t at = is64 ? 48 : 36;
  // The value is stored in the file's byte order, not the host's. For 0x800 a little-endian file
  // gets the bytes 00 08 00 00 and a big-endian one 00 00 08 00.
  for (unsigned i = 0; i < 4; i++) bytes[at + i] = static_cast<uint8_t>(flags >> (big ? 24 - 8 * i : 8 * i));
  kovtest::write_file(path, bytes);
  return path;
}

// Base of every test here, the parameterized suites included, so that all of them share the tool
// check and the message collection.
class ElfBackendTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so the tests are reported as
  // skipped on a machine without the tool and do not fail one by one on empty paths.
  void SetUp() override {
    if (!elftest::have_tool("yaml2obj")) GTEST_SKIP() << "yaml2obj not found";
  }
  // As a fixture member it lives from before SetUp until after the test body. Tests that look for
  // a text with reported() clear elftest::messages just before the call under test, because
  // opening the files may already have added messages.
  elftest::collecting_messages collecting_;
};

// The text opens the "Sections:" key and ends inside its list. A test can append more "  - Name:"
// entries directly after it and then a "Symbols:" key, but must not write a second "Sections:". As
// the first entry, .text gets section index 1, and its 8 bytes are the limit that the out-of-range
// checks further down rely on.
const char* TEXT =
    "Sections:\n"
    "  - Name: .text\n"
    "    Type: SHT_PROGBITS\n"
    "    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
    "    AddressAlign: 4\n"
    "    Content: \"0000000000000000\"\n";

// The relocations of a section read against the file's symbols; -1 when the library refuses them.
struct read_relocs_result {
  // Stays -1 also when the symbols or the table bound could not be read, so a test that expects a
  // refusal should check the error or the message as well.
  int64_t count = -1;
  // Sized from the library's bound plus one, so it is usually longer than count; only the first
  // count entries are relocations.
  std::vector<kov_reloc_entry*> relocs;
  // Kept beside the relocations because the reader was given this array and a relocation refers to
  // its symbol through a pointer to a symbol pointer. Returning the struct moves or elides the
  // vector, which leaves its buffer where it was.
  std::vector<kov_symbol*> symbols;
};

// Reads the symbol table in the library's two steps, asking for the size and then filling the
// array. An empty vector means failure; a file without symbols still gives at least one null
// entry.
std::vector<kov_symbol*> read_symbols(kov_file* f) {
  int64_t bound = f->target->symbol_table_bound(f);
  if (bound < 0) return {};
  // The bound counts bytes and is divided by 8, the size of a pointer on a 64-bit host. The extra
  // element keeps the result non-empty on success, and elements the reader does not fill stay
  // null, which is why tests that walk the whole vector skip null entries.
  std::vector<kov_symbol*> symbols(static_cast<size_t>(bound / 8) + 1);
  if (f->target->read_symbol_table(f, symbols.data()) < 0) return {};
  return symbols;
}

// The symbols are read first because the relocation reader needs them to resolve symbol indexes.
// Each early return leaves count at -1. Some tests call this on a section without relocations just
// to get the symbols.
read_relocs_result read_relocs(kov_file* f, kov_section* s) {
  read_relocs_result r;
  r.symbols = read_symbols(f);
  if (r.symbols.empty()) return r;
  int64_t room = f->target->reloc_table_bound(f, s);
  if (room < 0) return r;
  r.relocs.resize(static_cast<size_t>(room / 8) + 1);
  r.count = f->target->read_relocs(f, s, r.relocs.data(), r.symbols.data());
  return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Detection: each machine's vector wins by its priority over the generic ELF vectors.

struct detection_case {
  // Used for the file name and, with '-' turned into '_', for the test name, so it has to be
  // unique in the list.
  const char* name;
  const char* cls;
  const char* data;
  // A name that yaml2obj knows or a plain number for machine codes it has no name for.
  const char* machine;
  const char* extra;  // more FileHeader lines
  // Written over e_flags by with_flags after the file is made; 0 simply clears the field.
  uint32_t flags;
  // The target name expected after detection. It is compared apart from arch because one vector
  // can stand for several machines, as elf32-littlearm does for armv3m and ep9312.
  const char* vector;
  const char* arch;
};

class BackendDetection : public ElfBackendTest, public ::testing::WithParamInterface<detection_case> {};

// No target is named when the file is opened, so the choice is left to the library's own probing
// of its vectors. The printable name then shows that the chosen back end also read the machine
// from the header.
TEST_P(BackendDetection, PicksTheMachinesVector) {
  const detection_case& c = GetParam();
  std::string path = with_flags(
      yaml_file(std::string("detect-") + c.name, yaml_header(c.cls, c.data, "ET_REL", c.machine, c.extra) + TEXT),
      c.flags);
  ASSERT_FALSE(path.empty());
  opened_file f(path);
  ASSERT_TRUE(f.recognized) << kov_error_text(kov_last_error());
  EXPECT_STREQ(f.file->target->name, c.vector);
  EXPECT_STREQ(kov_file_printable_name(f.file), c.arch);
}

// Many rows differ in one field to show what decides. The x86-64 and x32 rows differ only in the
// class, arm-le and arm-maverick only in the flags, and xtensa-le and xtensa-other-machine only in
// the machine bits of the flags. Keep such pairs aligned when adding rows.
INSTANTIATE_TEST_SUITE_P(
    Machines, BackendDetection,
    ::testing::Values(
        // Without build attributes Tag_CPU_arch reads as 0 (pre-v4): the ARM machine is armv3m.
        detection_case{"arm-le", "ELFCLASS32", "ELFDATA2LSB", "EM_ARM", "", 0, "elf32-littlearm", "armv3m"},
        detection_case{"arm-be", "ELFCLASS32", "ELFDATA2MSB", "EM_ARM", "", 0, "elf32-bigarm", "armv3m"},
        // An FDPIC file is also a plain ARM file, and the plain vector has the better priority.
        detection_case{"arm-fdpic", "ELFCLASS32", "ELFDATA2LSB", "EM_ARM", "  OSABI: 65\n", 0, "elf32-littlearm", "armv3m"},
        detection_case{"arm-maverick", "ELFCLASS32", "ELFDATA2LSB", "EM_ARM", "", 0x800, "elf32-littlearm", "ep9312"},
        detection_case{"x86-64", "ELFCLASS64", "ELFDATA2LSB", "EM_X86_64", "", 0, "elf64-x86-64", "i386:x86-64"},
        detection_case{"x32", "ELFCLASS32", "ELFDATA2LSB", "EM_X86_64", "", 0, "elf32-x86-64", "i386:x64-32"},
        detection_case{"l1om", "ELFCLASS64", "ELFDATA2LSB", "180", "", 0, "elf64-l1om", "l1om"},
        detection_case{"k1om", "ELFCLASS64", "ELFDATA2LSB", "181", "", 0, "elf64-k1om", "k1om"},
        detection_case{"i386", "ELFCLASS32", "ELFDATA2LSB", "EM_386", "", 0, "elf32-i386", "i386"},
        detection_case{"iamcu", "ELFCLASS32", "ELFDATA2LSB", "6", "", 0, "elf32-iamcu", "iamcu"},
        detection_case{"avr5", "ELFCLASS32", "ELFDATA2LSB", "83", "", 0x5, "elf32-avr", "avr:5"},
        detection_case{"avr-old-code", "ELFCLASS32", "ELFDATA2LSB", "0x1057", "", 0x5, "elf32-avr", "avr:5"},
        // Machine 8 has no record of its own: the default family 2.
        detection_case{"avr8", "ELFCLASS32", "ELFDATA2LSB", "83", "", 0x88, "elf32-avr", "avr"},
        detection_case{"rv32-le", "ELFCLASS32", "ELFDATA2LSB", "EM_RISCV", "", 0, "elf32-littleriscv", "riscv:rv32"},
        detection_case{"rv32-be", "ELFCLASS32", "ELFDATA2MSB", "EM_RISCV", "", 0, "elf32-bigriscv", "riscv:rv32"},
        detection_case{"rv64-le", "ELFCLASS64", "ELFDATA2LSB", "EM_RISCV", "", 0, "elf64-littleriscv", "riscv:rv64"},
        detection_case{"rv64-be", "ELFCLASS64", "ELFDATA2MSB", "EM_RISCV", "", 0, "elf64-bigriscv", "riscv:rv64"},
        detection_case{"xtensa-le", "ELFCLASS32", "ELFDATA2LSB", "94", "", 0, "elf32-xtensa-le", "xtensa"},
        detection_case{"xtensa-be", "ELFCLASS32", "ELFDATA2MSB", "94", "", 0, "elf32-xtensa-be", "xtensa"},
        detection_case{"xtensa-old-code", "ELFCLASS32", "ELFDATA2LSB", "0xabc7", "", 0, "elf32-xtensa-le", "xtensa"},
        // A machine other than the base one is not this back end's: the generic vector takes the file.
        detection_case{"xtensa-other-machine", "ELFCLASS32", "ELFDATA2LSB", "94", "", 0x1, "elf32-little", "unknown"},
        detection_case{"wasm32", "ELFCLASS32", "ELFDATA2LSB", "0x4157", "", 0, "elf32-wasm32", "wasm32"}),
    [](const ::testing::TestParamInfo<detection_case>& info) {
      // Test names in gtest may hold only letters, digits and underscores, so "arm-le" becomes
      // "arm_le". Two names that differ only in '-' and '_' would collide.
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

// Only the lookup by name is checked here, without a file.
TEST_F(ElfBackendTest, VariantVectorsAreFoundByNameOrNotAtAll) {
  for (const char* name : {"elf32-i386-freebsd", "elf32-i386-sol2", "elf32-i386-vxworks", "elf32-littlearm-vxworks",
                           "elf32-bigarm-nacl", "elf32-littlearm-fdpic"})
    EXPECT_NE(kov_lookup_target_name(name), nullptr) << name;
  // The x86-64 OS variants are constant data outside the list: no name reaches them.
  for (const char* name : {"elf64-x86-64-freebsd", "elf64-x86-64-sol2", "elf64-k1om-freebsd"})
    EXPECT_EQ(kov_lookup_target_name(name), nullptr) << name;
  // The object can still be used directly through its symbol, so its name field is right even
  // though the lookup does not find it.
  EXPECT_STREQ(kov_vec_elf64_x86_64_freebsd.name, "elf64-x86-64-freebsd");
}

// OS ABI 9 is FreeBSD's value in the ELF identification bytes. The two files are otherwise alike,
// so that byte alone decides the outcome.
TEST_F(ElfBackendTest, FreebsdI386VectorTakesOnlyItsOsAbi) {
  std::string plain = yaml_file("i386-plain", yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "EM_386") + TEXT);
  std::string freebsd =
      yaml_file("i386-freebsd", yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "EM_386", "  OSABI: 9\n") + TEXT);
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(freebsd.empty());
  // Naming a target is only a starting point: the FreeBSD vector turns the plain file down,
  // recognition goes on to the other vectors, and the file ends up with elf32-i386.
  opened_file named_plain(plain, "elf32-i386-freebsd");
  ASSERT_TRUE(named_plain.recognized);
  EXPECT_STREQ(named_plain.file->target->name, "elf32-i386");
  opened_file named_freebsd(freebsd, "elf32-i386-freebsd");
  ASSERT_TRUE(named_freebsd.recognized);
  EXPECT_STREQ(named_freebsd.file->target->name, "elf32-i386-freebsd");
}

// The x86-64 and RISC-V make-object hooks run for every little-endian ELF64 file probed, before the machine test;
// nothing of theirs may outlive the probe of an AArch64 file.
TEST_F(ElfBackendTest, ProbesOfOtherMachinesLeaveAnAarch64FileAlone) {
  std::string path =
      yaml_file("aarch64", yaml_header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT);
  ASSERT_FALSE(path.empty());
  // Naming each vector in turn makes the library start with the back end whose leftovers are being
  // looked for. The file must still end as elf64-littleaarch64.
  for (const kov_target_vector* v : {&kov_vec_elf64_x86_64, &kov_vec_elf64_l1om, &kov_vec_elf64_littleriscv}) {
    kov_file* f = kov_open_for_reading(path.c_str(), v->name);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT)) << v->name;
    EXPECT_STREQ(f->target->name, "elf64-littleaarch64");
    // Both accessors return null unless the file's data has their layout, so null here means that
    // neither probe left its own data attached.
    EXPECT_EQ(elf_x86_data(f), nullptr);
    EXPECT_EQ(riscv_data(f), nullptr);
    kov_close_file(f);
  }
}

// Each back end tags the per-file data it makes with its own layout, which its hooks check before they look inside.
TEST_F(ElfBackendTest, PerFileDataCarriesTheBackEndsLayout) {
  struct layout_case {
    const char* name;
    const char* cls;
    const char* machine;
    unsigned layout;
  };
  // x32 shares the x86-64 layout although its files are 32-bit. The two x86 layouts share one
  // accessor, and the AVR row has none here, so for AVR all four accessors must return null.
  for (const layout_case& c : {layout_case{"x86-64", "ELFCLASS64", "EM_X86_64", ELF_LAYOUT_X86_64},
                               layout_case{"x32", "ELFCLASS32", "EM_X86_64", ELF_LAYOUT_X86_64},
                               layout_case{"i386", "ELFCLASS32", "EM_386", ELF_LAYOUT_I386},
                               layout_case{"arm", "ELFCLASS32", "EM_ARM", ELF_LAYOUT_ARM},
                               layout_case{"avr", "ELFCLASS32", "83", ELF_LAYOUT_AVR},
                               layout_case{"rv32", "ELFCLASS32", "EM_RISCV", ELF_LAYOUT_RISCV},
                               layout_case{"xtensa", "ELFCLASS32", "94", ELF_LAYOUT_XTENSA}}) {
    opened_file f(yaml_file(std::string("layout-") + c.name, yaml_header(c.cls, "ELFDATA2LSB", "ET_REL", c.machine) + TEXT));
    ASSERT_TRUE(f.recognized) << c.name;
    EXPECT_EQ(elf_data(f.file)->private_layout_id, c.layout) << c.name;
    bool x86 = c.layout == ELF_LAYOUT_X86_64 || c.layout == ELF_LAYOUT_I386;
    EXPECT_EQ(elf_x86_data(f.file) != nullptr, x86) << c.name;
    EXPECT_EQ(elf32_arm_data(f.file) != nullptr, c.layout == ELF_LAYOUT_ARM) << c.name;
    EXPECT_EQ(riscv_data(f.file) != nullptr, c.layout == ELF_LAYOUT_RISCV) << c.name;
    EXPECT_EQ(elf_xtensa_data(f.file) != nullptr, c.layout == ELF_LAYOUT_XTENSA) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Relocations read from files: a type the back end's table describes gets its description, any other type is
// refused with a message.

struct reloc_case {
  const char* name;
  const char* cls;
  const char* data;
  const char* machine;
  const char* reloc_type;  // SHT_REL or SHT_RELA
  // Types are given as numbers in text form because they are pasted into the YAML; this one is
  // used for the relocation against .text, bad_type for the one against .data.
  const char* good_type;
  const char* good_name;
  const char* bad_type;
};

class BackendRelocations : public ElfBackendTest, public ::testing::WithParamInterface<reloc_case> {};

// Puts the accepted and the refused type into one file, each in the relocation section of a
// different target, so that the two can be read separately and the first read proves that the file
// and its symbols are sound before the second is expected to fail.
std::string reloc_yaml(const reloc_case& c) {
  std::string yaml = yaml_header(c.cls, c.data, "ET_REL", c.machine);
  yaml += "Sections:\n"
          "  - Name: .text\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
          "    Content: \"00000000000000000000000000000000\"\n"
          "  - Name: .data\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_WRITE ]\n"
          "    Content: \"00000000000000000000000000000000\"\n";
  for (const char* target : {".text", ".data"}) {
    bool good = std::strcmp(target, ".text") == 0;
    // Index 7 tells the two section types apart: in "SHT_RELA" it is the 'A', in "SHT_REL" it is
    // the terminating null character. So ".text" gives .rela.text or .rel.text.
    yaml += std::string("  - Name: ") + (c.reloc_type[7] == 'A' ? ".rela" : ".rel") + target + "\n    Type: " +
            c.reloc_type + "\n    Info: " + target + "\n    Relocations:\n      - Offset: 4\n        Symbol: f\n" +
            "        Type: " + (good ? c.good_type : c.bad_type) + "\n";
  }
  // One symbol is enough, as both relocations refer to f. It is global and defined in .text.
  yaml += "Symbols:\n  - Name: f\n    Section: .text\n    Binding: STB_GLOBAL\n";
  return yaml;
}

TEST_P(BackendRelocations, DescribedTypesReadAndOthersAreRefused) {
  const reloc_case& c = GetParam();
  std::string path = yaml_file(std::string("relocs-") + c.name, reloc_yaml(c));
  ASSERT_FALSE(path.empty());
  opened_file f(path);
  ASSERT_TRUE(f.recognized);
  // Reading the good section first matters: it shows that symbols and bounds can be read, so the
  // -1 from the second read comes from the relocation type.
  read_relocs_result good = read_relocs(f.file, f.section(".text"));
  // The ASSERT protects the access to relocs[0] below, which may be null or absent if the read
  // failed.
  ASSERT_EQ(good.count, 1);
  ASSERT_NE(good.relocs[0]->howto, nullptr);
  EXPECT_STREQ(good.relocs[0]->howto->name, c.good_name);
  EXPECT_EQ(good.relocs[0]->address, 4u);
  EXPECT_STREQ((*good.relocs[0]->symbol)->name, "f");
  // Cleared so that the text found below can only come from reading .data.
  elftest::messages.clear();
  read_relocs_result bad = read_relocs(f.file, f.section(".data"));
  EXPECT_EQ(bad.count, -1);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(reported("unsupported relocation type")) << c.bad_type;
}

// The high-bits rows need ELF64, where r_info has 32 bits for the type; ELF32 has 8. Each pairs a
// good type with one that has the same low byte, such as 51 = 0x33 and 0x133, so a table lookup
// that cut the number to a byte would wrongly accept the second.
INSTANTIATE_TEST_SUITE_P(
    Types, BackendRelocations,
    ::testing::Values(
        reloc_case{"arm", "ELFCLASS32", "ELFDATA2LSB", "EM_ARM", "SHT_REL", "2", "R_ARM_ABS32", "139"},
        // Type 99 is reserved by the ABI: its row has no name, and a file that uses it is refused.
        reloc_case{"arm_reserved", "ELFCLASS32", "ELFDATA2MSB", "EM_ARM", "SHT_REL", "255", "R_ARM_RBASE", "99"},
        reloc_case{"arm_fdpic_range", "ELFCLASS32", "ELFDATA2LSB", "EM_ARM", "SHT_REL", "167",
                   "R_ARM_TLS_IE32_FDPIC", "168"},
        reloc_case{"x86_64", "ELFCLASS64", "ELFDATA2LSB", "EM_X86_64", "SHT_RELA", "251", "R_X86_64_ZUL_VTENTRY",
                   "43"},
        // The whole 32-bit type field counts: 0x102 is not R_X86_64_PC32.
        reloc_case{"x86_64_high_bits", "ELFCLASS64", "ELFDATA2LSB", "EM_X86_64", "SHT_RELA", "2", "R_X86_64_PC32",
                   "0x102"},
        reloc_case{"x32", "ELFCLASS32", "ELFDATA2LSB", "EM_X86_64", "SHT_RELA", "10", "R_X86_64_32", "249"},
        reloc_case{"i386", "ELFCLASS32", "ELFDATA2LSB", "EM_386", "SHT_REL", "43", "R_386_GOT32X", "11"},
        reloc_case{"i386_gap", "ELFCLASS32", "ELFDATA2LSB", "EM_386", "SHT_REL", "23", "R_386_PC8", "24"},
        reloc_case{"avr", "ELFCLASS32", "ELFDATA2LSB", "83", "SHT_RELA", "36", "R_AVR_32_PCREL", "37"},
        reloc_case{"riscv32", "ELFCLASS32", "ELFDATA2LSB", "EM_RISCV", "SHT_RELA", "57", "R_RISCV_32_PCREL", "59"},
        // Types 12-15 are not assigned.
        reloc_case{"riscv32_unassigned", "ELFCLASS32", "ELFDATA2LSB", "EM_RISCV", "SHT_RELA", "11",
                   "R_RISCV_TLS_TPREL64", "12"},
        reloc_case{"riscv64_high_bits", "ELFCLASS64", "ELFDATA2LSB", "EM_RISCV", "SHT_RELA", "51", "R_RISCV_RELAX",
                   "0x133"},
        reloc_case{"xtensa", "ELFCLASS32", "ELFDATA2LSB", "94", "SHT_RELA", "62", "R_XTENSA_NDIFF32", "63"},
        // Types 7 and 13 are not assigned.
        reloc_case{"xtensa_unassigned", "ELFCLASS32", "ELFDATA2MSB", "94", "SHT_RELA", "14", "R_XTENSA_32_PCREL",
                   "7"},
        reloc_case{"wasm32", "ELFCLASS32", "ELFDATA2LSB", "0x4157", "SHT_RELA", "1", "R_WASM32_32", "2"}),
    [](const ::testing::TestParamInfo<reloc_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Relocation lookups by code and by name

// A file of each machine, for the lookups that depend on the back end of the file.
std::string machine_file(const char* name, const char* cls, const char* machine) {
  return yaml_file(std::string("lookup-") + name, yaml_header(cls, "ELFDATA2LSB", "ET_REL", machine) + TEXT);
}

// One relocation code leads to two different rows: R_X86_64_32 checks for unsigned overflow in a
// 64-bit file but as a bit field in an x32 file, where addresses are themselves 32 bits wide. The
// file handed to the lookup therefore matters.
TEST_F(ElfBackendTest, X86_64LookupsFollowTheFilesClass) {
  opened_file lp64(machine_file("x86-64", "ELFCLASS64", "EM_X86_64"));
  opened_file x32(machine_file("x32", "ELFCLASS32", "EM_X86_64"));
  ASSERT_TRUE(lp64.recognized && x32.recognized);
  const kov_howto* word64 = elf_x86_64_howto_for_code(lp64.file, KOV_RELOC_32);
  const kov_howto* word32 = elf_x86_64_howto_for_code(x32.file, KOV_RELOC_32);
  ASSERT_NE(word64, nullptr);
  ASSERT_NE(word32, nullptr);
  EXPECT_EQ(word64->overflow_rule, OVERFLOW_UNSIGNED);
  EXPECT_EQ(word32->overflow_rule, OVERFLOW_BITFIELD);
  // Comparing pointers shows that the name and the code lead to the same row, not merely to equal
  // ones. The names also match without regard to case.
  EXPECT_EQ(elf_x86_64_howto_for_name(x32.file, "r_x86_64_32"), word32);
  EXPECT_EQ(elf_x86_64_howto_for_name(lp64.file, "R_X86_64_32"), word64);
  const kov_howto* pc32 = elf_x86_64_howto_for_name(lp64.file, "r_x86_64_pc32");
  ASSERT_NE(pc32, nullptr);
  EXPECT_EQ(pc32->type, 2u);
  EXPECT_TRUE(pc32->pc_relative && pc32->pc_relative_offset);
  // Rows 250 and 251 follow a gap in the numbering, which makes an index error there likely. They
  // are told apart by their special function, and 249, just below them, must be refused.
  EXPECT_EQ(elf_x86_64_howto_for_type(lp64.file, 250)->special_function, nullptr);
  EXPECT_EQ(elf_x86_64_howto_for_type(lp64.file, 251)->special_function, elf_reloc_always_ok);
  EXPECT_EQ(elf_x86_64_howto_for_code(lp64.file, KOV_RELOC_X86_64_IRELATIVE)->type, 37u);
  EXPECT_EQ(elf_x86_64_howto_for_code(lp64.file, KOV_RELOC_16_PCREL)->type, 13u);
  // A code that belongs to another machine gives null.
  EXPECT_EQ(elf_x86_64_howto_for_code(lp64.file, KOV_RELOC_ARM_V4BX), nullptr);
  elftest::messages.clear();
  // 249 is 0xf9, which is how the message below prints it.
  EXPECT_EQ(elf_x86_64_howto_for_type(lp64.file, 249), nullptr);
  EXPECT_TRUE(reported("unsupported relocation type 0xf9"));
}

// Unlike the x86-64 lookup by type, elf_i386_howto_for_type takes no file. The test covers the
// i386 lookups by code, name and type, and the test for local labels.
TEST_F(ElfBackendTest, I386LookupsAndLocalLabels) {
  opened_file f(machine_file("i386", "ELFCLASS32", "EM_386"));
  ASSERT_TRUE(f.recognized);
  EXPECT_EQ(elf_i386_howto_for_code(f.file, KOV_RELOC_CTOR)->type, 1u);
  EXPECT_EQ(elf_i386_howto_for_code(f.file, KOV_RELOC_16_PCREL)->type, 21u);
  EXPECT_EQ(elf_i386_howto_for_code(f.file, KOV_RELOC_386_GOT32X)->type, 43u);
  EXPECT_EQ(elf_i386_howto_for_code(f.file, KOV_RELOC_VTABLE_ENTRY)->type, 251u);
  // A code without an i386 relocation has three effects: a null result, the bad-value error and a
  // message. The messages are cleared first so that the text can be credited to this call.
  elftest::messages.clear();
  EXPECT_EQ(elf_i386_howto_for_code(f.file, KOV_RELOC_64), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(reported("unsupported relocation type: "));
  const kov_howto* desc_call = elf_i386_howto_for_name(f.file, "r_386_tls_desc_call");
  ASSERT_NE(desc_call, nullptr);
  EXPECT_EQ(desc_call->type, 40u);
  // The row for the TLS descriptor call has no addend in the section contents, unlike R_386_32
  // (type 1), which keeps its addend in place as REL relocations do.
  EXPECT_FALSE(desc_call->partial_in_place);
  EXPECT_TRUE(elf_i386_howto_for_type(1)->partial_in_place);
  // These are numbers next to or between used ones: 24 comes after 23, 44 after 43 and 252 after
  // 251, each of which is a described type in these tests. A lookup that is off by one at the edge
  // of a range would return a row here.
  for (uint64_t type : {11u, 13u, 24u, 31u, 44u, 249u, 252u}) EXPECT_EQ(elf_i386_howto_for_type(type), nullptr) << type;
  // Labels beginning with ".X" count as local for i386 besides the usual ".L" ones.
  EXPECT_TRUE(elf_i386_local_label_test(f.file, ".X12"));
  EXPECT_TRUE(elf_i386_local_label_test(f.file, ".L3"));
  EXPECT_FALSE(elf_i386_local_label_test(f.file, "main"));
}

// Covers the Arm table across its separate ranges: numbers up to 136, then 160 and 255, with 139
// between them left without a row.
TEST_F(ElfBackendTest, ArmLookups) {
  opened_file f(machine_file("arm", "ELFCLASS32", "EM_ARM"));
  ASSERT_TRUE(f.recognized);
  EXPECT_EQ(elf32_arm_howto_for_code(f.file, KOV_RELOC_THUMB_PCREL_BRANCH23)->type, 10u);
  EXPECT_EQ(elf32_arm_howto_for_code(f.file, KOV_RELOC_ARM_THUMB_BF17)->type, 136u);
  EXPECT_EQ(elf32_arm_howto_for_code(f.file, KOV_RELOC_ARM_LDR_PC_G0)->type, 4u);
  // The value of a function descriptor takes 64 bits although the file is 32-bit, so code that
  // assumes fields of at most four bytes would cut it short.
  EXPECT_EQ(elf32_arm_howto_for_code(f.file, KOV_RELOC_ARM_FUNCDESC_VALUE)->bit_size, 64u);
  EXPECT_EQ(elf32_arm_howto_for_code(f.file, KOV_RELOC_64), nullptr);
  EXPECT_EQ(elf32_arm_howto_for_name(f.file, "r_arm_abs32")->type, 2u);
  EXPECT_EQ(elf32_arm_howto_for_name(f.file, "R_ARM_ZUL_VTENTRY")->type, 100u);
  EXPECT_EQ(elf32_arm_howto_for_name(f.file, "R_ARM_RBASE")->type, 255u);
  EXPECT_EQ(elf32_arm_howto_for_name(f.file, "R_ARM_IRELATIVE")->type, 160u);
  // The reserved rows stay in the table for the link-time code, without a name.
  const kov_howto* reserved = elf32_arm_howto_for_type(99);
  ASSERT_NE(reserved, nullptr);
  EXPECT_EQ(reserved->name, nullptr);
  EXPECT_EQ(elf32_arm_howto_for_type(139), nullptr);
  // TARGET2 is the one row with the PC-relative offset and no PC-relative flag; REL32_NOI the other way round.
  EXPECT_TRUE(!elf32_arm_howto_for_type(41)->pc_relative && elf32_arm_howto_for_type(41)->pc_relative_offset);
  EXPECT_TRUE(elf32_arm_howto_for_type(56)->pc_relative && !elf32_arm_howto_for_type(56)->pc_relative_offset);
  // The type is the low byte of r_info; the symbol index above it does not change it.
  kov_reloc_entry entry{};
  // The info word is 0x123402: symbol index 0x1234 and type 2. The entry starts zeroed, so the
  // name checked below can only come from the row set by this call.
  elf_reloc_record record{0, (0x1234u << 8) | 2, 0};
  ASSERT_TRUE(elf32_arm_howto_for_reloc(f.file, &entry, &record));
  EXPECT_STREQ(entry.howto->name, "R_ARM_ABS32");
}

// The ASSERT on all four files comes before any lookup because the lookups are dereferenced
// directly.
TEST_F(ElfBackendTest, AvrRiscvXtensaAndWasmLookups) {
  opened_file avr(machine_file("avr", "ELFCLASS32", "83"));
  opened_file rv32(machine_file("rv32", "ELFCLASS32", "EM_RISCV"));
  opened_file xtensa(machine_file("xtensa", "ELFCLASS32", "94"));
  opened_file wasm32(machine_file("wasm32", "ELFCLASS32", "0x4157"));
  ASSERT_TRUE(avr.recognized && rv32.recognized && xtensa.recognized && wasm32.recognized);

  EXPECT_EQ(avr_howto_for_code(avr.file, KOV_RELOC_AVR_MS8_LDI)->type, 22u);
  EXPECT_EQ(avr_howto_for_code(avr.file, KOV_RELOC_32_PCREL)->type, 36u);
  EXPECT_EQ(avr_howto_for_code(avr.file, KOV_RELOC_64), nullptr);
  EXPECT_EQ(avr_howto_for_name(avr.file, "r_avr_hh8_ldi_pm_neg")->type, 17u);
  // The difference relocations carry the AVR back end's own function rather than a general one,
  // which the pointer comparison checks.
  EXPECT_EQ(avr_howto_for_name(avr.file, "R_AVR_DIFF16")->special_function, avr_diff_reloc_special);
  EXPECT_EQ(avr_howto_for_name(avr.file, "R_AVR_7_PCREL")->bit_position, 3u);

  // KOV_RELOC_CTOR is R_RISCV_64 in both builds.
  EXPECT_EQ(riscv_howto_for_code(rv32.file, KOV_RELOC_CTOR)->type, 2u);
  EXPECT_EQ(riscv_howto_for_code(rv32.file, KOV_RELOC_RISCV_JMP)->type, 17u);
  // The error is reset first because an earlier failed lookup in this test may have left the same
  // value behind.
  kov_set_error(KOV_ERR_NONE);
  EXPECT_EQ(riscv_howto_for_code(rv32.file, KOV_RELOC_16), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_EQ(riscv_howto_for_name(rv32.file, "r_riscv_call")->type, 18u);
  // The lookup by name does not know this name, so it must give null rather than some row.
  EXPECT_EQ(riscv_howto_for_name(rv32.file, "R_RISCV_DELETE"), nullptr);
  // Asking by type returns a row without a name for an unassigned number inside the table and null
  // for a number beyond it. Callers of this function have to handle both; reading a file with type
  // 12 is refused, as the relocation test above shows.
  EXPECT_EQ(riscv_howto_of_type(rv32.file, 12)->name, nullptr);
  EXPECT_EQ(riscv_howto_of_type(rv32.file, 60), nullptr);

  EXPECT_EQ(elf_xtensa_howto_by_name(xtensa.file, "r_xtensa_slot3_alt")->type, 38u);
  EXPECT_EQ(elf_xtensa_howto_by_code(xtensa.file, KOV_RELOC_XTENSA_SLOT14_ALT)->type, 49u);
  EXPECT_EQ(elf_xtensa_howto_by_code(xtensa.file, KOV_RELOC_XTENSA_OP2)->type, 10u);
  EXPECT_EQ(elf_xtensa_howto_by_code(xtensa.file, KOV_RELOC_XTENSA_TLS_CALL)->type, 56u);
  EXPECT_EQ(elf_xtensa_howto_by_code(xtensa.file, KOV_RELOC_XTENSA_NDIFF32)->type, 62u);
  EXPECT_EQ(elf_xtensa_howto_by_code(xtensa.file, KOV_RELOC_VTABLE_ENTRY)->type, 16u);
  elftest::messages.clear();
  EXPECT_EQ(elf_xtensa_howto_by_code(xtensa.file, KOV_RELOC_64), nullptr);
  EXPECT_TRUE(reported("unsupported relocation type"));

  EXPECT_EQ(elf32_wasm32_howto_for_name(wasm32.file, "r_wasm32_32")->type, 1u);
  EXPECT_EQ(elf32_wasm32_howto_for_code(wasm32.file, KOV_RELOC_NONE)->type, 0u);
  // The wasm32 lookup differs from the RISC-V one above: a code it does not know gives null but
  // leaves the last error as it was, so callers cannot rely on the error being set.
  kov_set_error(KOV_ERR_NONE);
  EXPECT_EQ(elf32_wasm32_howto_for_code(wasm32.file, KOV_RELOC_16), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_NONE);
}

// ---------------------------------------------------------------------------------------------------------------
// 32-bit Arm: Thumb symbols, the machine from the build attributes, section and private flags

TEST_F(ElfBackendTest, ArmThumbSymbolsReadEvenAndWriteOdd) {
  std::string yaml = yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "EM_ARM") + TEXT +
                     "Symbols:\n"
                     "  - { Name: thumb_f, Type: STT_FUNC, Section: .text, Value: 0x8001, Binding: STB_GLOBAL }\n"
                     "  - { Name: arm_f, Type: STT_FUNC, Section: .text, Value: 0x10, Binding: STB_GLOBAL }\n"
                     "  - { Name: old_thumb, Type: 13, Section: .text, Value: 0x20, Binding: STB_GLOBAL }\n"
                     "  - { Name: data, Type: STT_OBJECT, Section: .text, Value: 0x4, Binding: STB_GLOBAL }\n";
  opened_file f(yaml_file("arm-thumb", yaml));
  ASSERT_TRUE(f.recognized);
  // Called for its symbols only; .text has no relocations in this file.
  read_relocs_result r = read_relocs(f.file, f.section(".text"));
  ASSERT_GE(r.symbols.size(), 4u);
  struct want {
    const char* name;
    uint64_t value;
    uint8_t kind;
    unsigned type;
  };
  // thumb_f loses bit 0 (0x8001 becomes 0x8000) and is marked as Thumb, while arm_f keeps 0x10.
  // old_thumb, with the older type 13, becomes an ordinary function of type 2 with its value
  // unchanged. The data symbol gets no kind of code.
  for (const want& w : {want{"thumb_f", 0x8000, BRANCH_KIND_THUMB, 2}, want{"arm_f", 0x10, BRANCH_KIND_ARM, 2},
                        want{"old_thumb", 0x20, BRANCH_KIND_THUMB, 2}, want{"data", 0x4, BRANCH_KIND_UNKNOWN, 1}}) {
    const kov_symbol* s = nullptr;
    // The symbol is looked up by name, so the test does not depend on the order of the table or on
    // other symbols in it.
    for (kov_symbol* c : r.symbols)
      if (c != nullptr && std::strcmp(c->name, w.name) == 0) s = c;
    ASSERT_NE(s, nullptr) << w.name;
    const elf_symbol* es = elf_symbol_of(s);
    EXPECT_EQ(s->value, w.value) << w.name;
    // Only the low two bits are compared, which is where the branch kind is kept.
    EXPECT_EQ(es->elf.st_target_internal & 3, w.kind) << w.name;
    EXPECT_EQ(elf::st_type(es->elf.st_info), w.type) << w.name;
  }
  // Written back, a defined Thumb function gets bit 0 again; an undefined one does not.
  uint8_t bytes[16];
  // The info byte is 0x10 | 2, a global function, and the last field, the section index, is 1, so
  // the symbol counts as defined.
  elf_symbol_record out{0x8000, 0, 1, 0x10 | elf::STT_FUNC, 0, BRANCH_KIND_THUMB, 1};
  elf32_arm_symbol_out(f.file, &out, bytes, nullptr);
  elf_symbol_record back{};
  // Decoded with the plain ELF32 reader on purpose: the Arm reader would clear bit 0 again and
  // hide what was written.
  ASSERT_TRUE(elf32_decode_symbol(f.file, bytes, nullptr, &back));
  EXPECT_EQ(back.st_value, 0x8001u);
  out.st_shndx = elf::SHN_UNDEF;
  elf32_arm_symbol_out(f.file, &out, bytes, nullptr);
  ASSERT_TRUE(elf32_decode_symbol(f.file, bytes, nullptr, &back));
  EXPECT_EQ(back.st_value, 0x8000u);
}

// The attributes section is given as raw hex pairs. The v7 and maverick rows have the same
// contents and differ only in e_flags, so the different machine names show that the header flag is
// looked at first.
TEST_F(ElfBackendTest, ArmMachineFromBuildAttributes) {
  struct attribute_case {
    const char* name;
    const char* contents;  // an "aeabi" subsection of .ARM.attributes
    uint32_t flags;
    const char* arch;
  };
  const attribute_case cases[] = {
      {"v7", "41110000006165616269000107000000060a", 0, "armv7"},
      // Tag_CPU_arch 4 (ARMv5TE) with Tag_CPU_name "XSCALE" and Tag_WMMX_arch 2.
      {"xscale", "411b000000616561626900011100000005585343414c4500" "0604" "0b02", 0, "iwmmxt2"},
      {"v5te", "41110000006165616269000107000000" "0604", 0, "armv5te"},
      // The Maverick float flag decides before the attributes.
      {"maverick", "41110000006165616269000107000000060a", 0x800, "ep9312"},
  };
  for (const attribute_case& c : cases) {
    // The new entry continues the section list that TEXT leaves open, which is why it is indented
    // the same way and has no key of its own.
    std::string yaml = yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "EM_ARM") + TEXT +
                       "  - Name: .ARM.attributes\n    Type: SHT_ARM_ATTRIBUTES\n    Content: \"" + c.contents + "\"\n";
    opened_file f(with_flags(yaml_file(std::string("arm-attr-") + c.name, yaml), c.flags));
    ASSERT_TRUE(f.recognized) << c.name;
    EXPECT_STREQ(kov_file_printable_name(f.file), c.arch) << c.name;
  }
}

TEST_F(ElfBackendTest, ArmPurecodeSectionsAndPrivateFlags) {
  std::string yaml = yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "EM_ARM") +
                     "Sections:\n  - Name: .text\n    Type: SHT_PROGBITS\n"
                     "    Flags: [ SHF_ALLOC, SHF_EXECINSTR, SHF_ARM_PURECODE ]\n    Content: \"00000000\"\n"
                     "  - Name: .ARM.exidx\n    Type: SHT_ARM_EXIDX\n    Flags: [ SHF_ALLOC, SHF_LINK_ORDER ]\n"
                     "    Link: .text\n    Content: \"0000000001000000\"\n";
  // The top byte of 0x5000401 is the EABI version, 5. The remaining bits 0x400 and 0x1 are printed
  // as hard-float ABI and relocatable executable.
  opened_file f(with_flags(yaml_file("arm-flags", yaml), 0x5000401));
  ASSERT_TRUE(f.recognized);
  EXPECT_NE(f.section(".text")->flags & KOV_SEC_ELF_PURECODE, 0u);
  ASSERT_NE(f.section(".ARM.exidx"), nullptr);
  // This hook knows only the Arm-specific flag names. A general name such as SHF_ALLOC gives 0,
  // which means not found here.
  EXPECT_EQ(elf32_arm_section_flag_by_name("SHF_ARM_PURECODE"), 0x20000000u);
  EXPECT_EQ(elf32_arm_section_flag_by_name("SHF_ALLOC"), 0u);
  char* text = nullptr;
  size_t size = 0;
  // open_memstream allocates the buffer and updates text and size when the stream is flushed or
  // closed. The stream therefore has to be closed before text is compared, and the buffer freed
  // afterwards, once for each stream.
  std::FILE* stream = open_memstream(&text, &size);
  elf32_arm_print_private_flags(f.file, stream);
  std::fclose(stream);
  EXPECT_STREQ(text, "private flags = 0x5000401: [Version5 EABI] [hard-float ABI] [relocatable executable]\n");
  std::free(text);
  // Changing the header in memory is enough to test another value, since the printer reads it from
  // there. Version 0 selects the legacy meaning of the bits: 0x4 is interworking, 0x10 floats in
  // float registers and 0x200 software FP. APCS-32 and FPA are printed because the bits for their
  // alternatives are clear.
  elf_data(f.file)->header.e_flags = 0x00000214;
  stream = open_memstream(&text, &size);
  elf32_arm_print_private_flags(f.file, stream);
  std::fclose(stream);
  EXPECT_STREQ(text, "private flags = 0x214: [interworking enabled] [APCS-32] [FPA float format] [floats passed in "
                     "float registers] [software FP]\n");
  std::free(text);
  // With version 4 the bit 0x1000 has no meaning to the printer, which then ends with the note on
  // unrecognised bits instead of dropping them silently.
  elf_data(f.file)->header.e_flags = 0x04001000;
  stream = open_memstream(&text, &size);
  elf32_arm_print_private_flags(f.file, stream);
  std::fclose(stream);
  EXPECT_STREQ(text, "private flags = 0x4001000: [Version4 EABI] <Unrecognised flag bits set>\n");
  std::free(text);
}

// Setting the flags to 0 counts as setting them. The second call then keeps the 0, warns about
// interworking and still returns true, so callers learn of the refusal only from the message.
TEST_F(ElfBackendTest, ArmPrivateFlagsOnceSetKeepTheirValue) {
  std::string path = work_dir() + "/arm-out.o";
  kov_file* out = kov_open_for_writing(path.c_str(), "elf32-littlearm");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(kov_assign_format(out, KOV_FORMAT_OBJECT));
  ASSERT_NE(elf32_arm_data(out), nullptr);
  EXPECT_TRUE(elf32_arm_set_private_flags(out, 0));
  elftest::messages.clear();
  EXPECT_TRUE(elf32_arm_set_private_flags(out, arm_flags::INTERWORK));
  EXPECT_EQ(elf_data(out)->header.e_flags, 0u);
  EXPECT_TRUE(reported("warning: not setting interworking flag of"));
  // Nothing is to be written; the test only needs the in-memory headers of an output file.
  kov_close_without_writing(out);
}

// Copying the flags of legacy (EABI version 0) objects into an output that has its own: interworking and position
// independence are kept only when both have them; the two calling standards cannot be mixed.
TEST_F(ElfBackendTest, ArmCopiedLegacyFlagsMeetTheOutputs) {
  // Each input is the same plain Arm object except for the patched legacy flags. The names must
  // differ because the files are open at the same time.
  auto input = [](const char* name, uint32_t flags) {
    return with_flags(yaml_file(name, yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "EM_ARM") + TEXT), flags);
  };
  opened_file interwork(input("legacy-interwork", arm_flags::INTERWORK));
  opened_file plain(input("legacy-plain", 0));
  opened_file pic(input("legacy-pic", arm_flags::PIC));
  opened_file apcs26(input("legacy-apcs26", arm_flags::APCS_26));
  ASSERT_TRUE(interwork.recognized && plain.recognized && pic.recognized && apcs26.recognized);
  std::string path = work_dir() + "/arm-copied-flags.o";
  kov_file* out = kov_open_for_writing(path.c_str(), "elf32-littlearm");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(kov_assign_format(out, KOV_FORMAT_OBJECT));
  // A reference, so each check below sees the header as the latest call left it. It must not be
  // used after the output is closed.
  const uint32_t& flags = elf_data(out)->header.e_flags;
  // The output has no flags yet, so the first copy takes over those of the input. The calls that
  // follow depend on this state and on each other's results.
  EXPECT_TRUE(elf32_arm_copy_private_flags(interwork.file, out));
  EXPECT_EQ(flags, arm_flags::INTERWORK);
  elftest::messages.clear();
  // The output claims interworking and this input does not, so the bit is dropped with a message
  // and the call still succeeds.
  EXPECT_TRUE(elf32_arm_copy_private_flags(plain.file, out));
  EXPECT_EQ(flags, 0u);
  EXPECT_TRUE(reported("because non-interworking code in"));
  // Here the bit is missing on the other side: the input has PIC and the output does not, so the
  // result stays 0.
  EXPECT_TRUE(elf32_arm_copy_private_flags(pic.file, out));
  EXPECT_EQ(flags, 0u);
  // The output's 0 means APCS-32, which conflicts with the input's APCS-26. This is the one copy
  // here that fails, and it must leave the output's flags untouched.
  EXPECT_FALSE(elf32_arm_copy_private_flags(apcs26.file, out));
  EXPECT_EQ(flags, 0u);
  kov_close_without_writing(out);
}

TEST_F(ElfBackendTest, ArmMappingSymbolsAreKeptAndSpecial) {
  std::string yaml = yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "EM_ARM") + TEXT +
                     "Symbols:\n"
                     "  - { Name: $a, Section: .text }\n"
                     "  - { Name: $t.1, Section: .text, Value: 4 }\n"
                     "  - { Name: $d, Section: .text, Value: 6 }\n"
                     "  - { Name: $b, Section: .text }\n"
                     "  - { Name: $ab, Section: .text }\n";
  opened_file f(yaml_file("arm-mapping", yaml));
  ASSERT_TRUE(f.recognized);
  read_relocs_result r = read_relocs(f.file, f.section(".text"));
  for (kov_symbol* s : r.symbols) {
    if (s == nullptr) continue;
    std::string n = s->name;
    // Mapping symbols are $a, $t and $d, with an optional suffix after a dot as in $t.1. These get
    // the flag that keeps them in the symbol table.
    bool mapping = n == "$a" || n == "$t.1" || n == "$d";
    EXPECT_EQ((s->flags & KOV_SYM_KEEP) != 0, mapping) << n;
    // Special is the wider group: $b belongs to it but is not kept, while $ab is an ordinary name
    // because a second letter follows without a dot.
    EXPECT_EQ(elf32_arm_is_special_symbol(f.file, s), n != "$ab") << n;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// x86-64: large common symbols and sections, the unwind section type

TEST_F(ElfBackendTest, X86_64LargeCommonSymbolsAndSections) {
  // Index 0xff02 is the reserved section index for large common symbols in the x86-64 ABI, and
  // 0x70000001 its section type for unwind data. Both are written as numbers, so the test does not
  // depend on yaml2obj knowing names for them.
  std::string yaml = yaml_header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_X86_64") + TEXT +
                     "  - Name: .eh_frame\n    Type: 0x70000001\n    Flags: [ SHF_ALLOC ]\n    Content: \"00000000\"\n"
                     "Symbols:\n"
                     "  - { Name: big, Index: 0xff02, Binding: STB_GLOBAL, Size: 64 }\n"
                     "  - { Name: small, Index: SHN_COMMON, Binding: STB_GLOBAL, Size: 8 }\n";
  opened_file f(yaml_file("x86-64-lcommon", yaml));
  // The unwind type is the x86-64 back end's: the generic vector would refuse the allocated processor section.
  ASSERT_TRUE(f.recognized);
  EXPECT_STREQ(f.file->target->name, "elf64-x86-64");
  EXPECT_NE(f.section(".eh_frame"), nullptr);
  read_relocs_result r = read_relocs(f.file, f.section(".text"));
  ASSERT_GE(r.symbols.size(), 2u);
  // The symbols come back in the order of the YAML list, without the null symbol that starts each
  // ELF symbol table.
  kov_symbol* big = r.symbols[0];
  kov_symbol* small = r.symbols[1];
  EXPECT_EQ(big->section, &elf_x86_64_large_common_section);
  // For a common symbol the library keeps the size in value, here the 64 from the Size field,
  // since the symbol has no address yet.
  EXPECT_EQ(big->value, 64u);
  // A common symbol is recognized by its section, so the global flag is not set even though the
  // binding in the file is global.
  EXPECT_EQ(big->flags & KOV_SYM_GLOBAL, 0u);
  EXPECT_TRUE(kov_is_common_section(big->section));
  EXPECT_EQ(kov_symbol_class_letter(big), 'C');
  // 0x10000000 is the ABI's flag for large sections. It is held in the section data of the shared
  // large common section, which does not belong to this one file.
  EXPECT_EQ(elf_section_data(&elf_x86_64_large_common_section)->header.sh_flags & 0x10000000, 0x10000000u);
  EXPECT_EQ(small->section, &kov_common_section);
}

// The special-section table is applied as soon as a section is created, so type and flags can be
// checked without writing the file.
TEST_F(ElfBackendTest, X86_64LargeSectionNamesGetTheLargeFlag) {
  std::string path = work_dir() + "/x86-64-out.o";
  kov_file* out = kov_open_for_writing(path.c_str(), "elf64-x86-64");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(kov_assign_format(out, KOV_FORMAT_OBJECT));
  struct want {
    const char* name;
    uint32_t type;
    uint64_t flags;
  };
  // The expected flags are the large bit 0x10000000 plus the usual ones: 3 is write and alloc, 2
  // alloc only, and 6 alloc and execute. The second name shows that a suffix after a dot still
  // matches.
  for (const want& w : {want{".lbss", elf::SHT_NOBITS, 0x10000003}, want{".ldata.hot", elf::SHT_PROGBITS, 0x10000003},
                        want{".lrodata", elf::SHT_PROGBITS, 0x10000002},
                        want{".zul.linkonce.lt.f", elf::SHT_PROGBITS, 0x10000006}}) {
    kov_section* s = kov_add_new_section(out, w.name);
    ASSERT_NE(s, nullptr) << w.name;
    EXPECT_EQ(elf_section_data(s)->header.sh_type, w.type) << w.name;
    EXPECT_EQ(elf_section_data(s)->header.sh_flags, w.flags) << w.name;
  }
  // A name that merely begins with the same letters does not match: after ".ldata" the name has to
  // end or go on with a dot, so ".ldatax" stays an ordinary section.
  kov_section* plain = kov_add_new_section(out, ".ldatax");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(elf_section_data(plain)->header.sh_flags & 0x10000000, 0u);
  kov_close_without_writing(out);
}

// Loaded large data (".lrodata", ".ldata") asks for a program header each; large data that takes no file space
// asks for none.
TEST_F(ElfBackendTest, X86_64LargeDataGetsSegmentsOfItsOwn) {
  // ldata_type is the only difference between the two files made here. With SHT_NOBITS the .ldata
  // section takes no space in the file, and only .lrodata is left to count.
  auto large = [](const char* name, const char* ldata_type) {
    return yaml_file(name, yaml_header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_X86_64") + TEXT +
                               "  - Name: .lrodata\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC ]\n    Size: 8\n"
                               "  - Name: .ldata\n    Type: " + ldata_type +
                               "\n    Flags: [ SHF_ALLOC, SHF_WRITE ]\n    Size: 8\n");
  };
  opened_file both(large("x86-64-large-data", "SHT_PROGBITS"));
  opened_file rodata_only(large("x86-64-large-bss", "SHT_NOBITS"));
  opened_file neither(machine_file("x86-64", "ELFCLASS64", "EM_X86_64"));
  ASSERT_TRUE(both.recognized && rodata_only.recognized && neither.recognized);
  // Goes through the hook table of the file, as the library does, and passes no link information.
  // The expected counts are 2, 1 and 0.
  auto count = [](kov_file* f) { return elf_hooks(f)->extra_segment_count(f, nullptr); };
  EXPECT_EQ(count(both.file), 2);
  EXPECT_EQ(count(rodata_only.file), 1);
  EXPECT_EQ(count(neither.file), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Core notes of the Linux layouts

struct core_case {
  const char* name;
  const char* cls;
  const char* data;
  const char* machine;
  // The hook under test is called directly, so no core file has to be built.
  bool (*hook)(kov_file*, elf_note*);
  uint32_t size;
  // Offset of the 32-bit thread number in a status note. It also tells the test which note type to
  // send.
  unsigned thread_at;  // 0: a process-information note
  uint64_t registers_size;
  // Offset of the registers within the descriptor; together with registers_size it describes where
  // the .reg section must lie.
  unsigned registers_at;
  bool accepted;
};

class BackendCoreNotes : public ElfBackendTest, public ::testing::WithParamInterface<core_case> {};

// Hands a made-up note to the back end's hook and checks whether its size is accepted and, for
// status notes, whether the signal, the thread number and the register section are taken from the
// right places.
TEST_P(BackendCoreNotes, TakeTheirLayout) {
  const core_case& c = GetParam();
  opened_file f(yaml_file(std::string("core-") + c.name, yaml_header(c.cls, c.data, "ET_REL", c.machine) + TEXT));
  ASSERT_TRUE(f.recognized);
  // The file is a relocatable object and has no core data of its own, so the test attaches a
  // zeroed block for the hooks to fill. It comes from the file's pool and needs no separate
  // release.
  elf_data(f.file)->core = static_cast<elf_core_data*>(kov_pool_zalloc(f.file, sizeof(elf_core_data)));
  std::vector<uint8_t> desc(c.size);
  bool big = std::strcmp(c.data, "ELFDATA2MSB") == 0;
  auto put32 = [&](unsigned at, uint32_t v) {
    for (unsigned i = 0; i < 4; i++) desc[at + i] = static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i));
  };
  // Type 1 is the process status note and type 3 the process information note. The last field is
  // the position of the descriptor in the file, 0x1000, from which the hook works out where the
  // registers are.
  elf_note note{4, c.size, c.thread_at != 0 ? 1u : 3u, nullptr, desc.data(), 0x1000};
  // Keeps the writes inside short descriptors: for the 27-byte case the thread number would end at
  // 24 + 4 = 28, so nothing is filled in and the hook sees only zeros.
  if (c.thread_at != 0 && c.size >= c.thread_at + 4) {
    // The signal is a 16-bit field at offset 12, so its low byte is at 12 in little-endian files
    // and at 13 in big-endian ones.
    desc[12 + (big ? 1 : 0)] = 11;  // SIGSEGV
    put32(c.thread_at, 4321);
  }
  bool ok = c.hook(f.file, &note);
  EXPECT_EQ(ok, c.accepted);
  // Refused notes and process-information notes have no registers to check, so the test ends here
  // for them.
  if (!ok || c.thread_at == 0) return;
  EXPECT_EQ(elf_data(f.file)->core->signal, 11);
  EXPECT_EQ(elf_data(f.file)->core->lwpid, 4321);
  kov_section* reg = f.section(".reg");
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->size, c.registers_size);
  // The section refers to the registers in place in the file: for the 64-bit x86 layout at 0x1000
  // + 112 = 0x1070.
  EXPECT_EQ(static_cast<uint64_t>(reg->file_pos), 0x1000u + c.registers_at);
  // A second section named after the thread lets a debugger tell threads apart, while .reg has the
  // plain name.
  EXPECT_NE(f.section(".reg/4321"), nullptr);
}

// In the accepted status rows the size is the register offset plus the register size plus a tail
// of 4 or 8 bytes: 72 + 72 + 4 = 148 for Arm and 112 + 216 + 8 = 336 for x86-64. Xtensa has no
// fixed size here, so its refused rows are notes that end before the registers begin.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BackendCoreNotes,
    ::testing::Values(
        core_case{"arm_status", "ELFCLASS32", "ELFDATA2LSB", "EM_ARM", elf32_arm_read_core_status, 148, 24, 72, 72,
                  true},
        core_case{"arm_status_size", "ELFCLASS32", "ELFDATA2LSB", "EM_ARM", elf32_arm_read_core_status, 150, 24, 72,
                  72, false},
        core_case{"x86_64_status", "ELFCLASS64", "ELFDATA2LSB", "EM_X86_64", elf_x86_64_read_core_prstatus, 336, 32,
                  216, 112, true},
        core_case{"x32_status", "ELFCLASS32", "ELFDATA2LSB", "EM_X86_64", elf_x86_64_read_core_prstatus, 296, 24,
                  216, 72, true},
        core_case{"x86_64_status_300", "ELFCLASS64", "ELFDATA2LSB", "EM_X86_64", elf_x86_64_read_core_prstatus, 300,
                  32, 216, 112, false},
        core_case{"rv32_status", "ELFCLASS32", "ELFDATA2LSB", "EM_RISCV", riscv_core_prstatus_in, 204, 24, 128, 72,
                  true},
        core_case{"rv64_status", "ELFCLASS64", "ELFDATA2MSB", "EM_RISCV", riscv_core_prstatus_in, 376, 32, 256, 112,
                  true},
        core_case{"rv32_status_200", "ELFCLASS32", "ELFDATA2LSB", "EM_RISCV", riscv_core_prstatus_in, 200, 24, 128,
                  72, false},
        core_case{"xtensa_status", "ELFCLASS32", "ELFDATA2LSB", "94", elf_xtensa_core_status, 200, 24, 124, 72, true},
        core_case{"xtensa_status_27", "ELFCLASS32", "ELFDATA2LSB", "94", elf_xtensa_core_status, 27, 24, 0, 72,
                  false},
        core_case{"xtensa_status_no_registers", "ELFCLASS32", "ELFDATA2LSB", "94", elf_xtensa_core_status, 60, 24, 0,
                  72, false},
        core_case{"arm_psinfo", "ELFCLASS32", "ELFDATA2LSB", "EM_ARM", elf32_arm_read_core_process_info, 124, 0, 0, 0,
                  true},
        core_case{"x32_psinfo", "ELFCLASS32", "ELFDATA2LSB", "EM_X86_64", elf_x86_64_read_core_psinfo, 124, 0, 0, 0,
                  true},
        core_case{"rv64_psinfo", "ELFCLASS64", "ELFDATA2LSB", "EM_RISCV", riscv_core_psinfo_in, 136, 0, 0, 0, true},
        core_case{"xtensa_psinfo_127", "ELFCLASS32", "ELFDATA2LSB", "94", elf_xtensa_core_process_info, 127, 0, 0, 0,
                  false},
        core_case{"xtensa_psinfo_129", "ELFCLASS32", "ELFDATA2LSB", "94", elf_xtensa_core_process_info, 129, 0, 0, 0,
                  false}),
    [](const ::testing::TestParamInfo<core_case>& info) { return std::string(info.param.name); });

// The command line loses one trailing blank, the kernel's padding, and keeps any other.
TEST_F(ElfBackendTest, ProcessInformationCommandLines) {
  // A 32-bit little-endian file, which fits the 128-byte layout built below: the process number at
  // offset 16, the program name at 32 and the command line at 48.
  opened_file f(yaml_file("rv32-psinfo", yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "EM_RISCV") + TEXT));
  ASSERT_TRUE(f.recognized);
  elf_file_data* d = elf_data(f.file);
  d->core = static_cast<elf_core_data*>(kov_pool_zalloc(f.file, sizeof(elf_core_data)));
  // "prog  " has two blanks at the end and keeps one of them, so removing all trailing blanks
  // would fail here. "a" shows that text without a trailing blank is not shortened.
  for (auto [args, want] : {std::pair{"prog -x ", "prog -x"}, std::pair{"prog  ", "prog "}, std::pair{"a", "a"}}) {
    std::vector<uint8_t> desc(128);
    desc[16] = 77;
    // Neither copy includes the terminating null character; the zeroed descriptor supplies it.
    std::memcpy(desc.data() + 32, "prog", 4);
    std::memcpy(desc.data() + 48, args, std::strlen(args));
    elf_note note{4, 128, 3, nullptr, desc.data(), 0};
    ASSERT_TRUE(riscv_core_psinfo_in(f.file, &note));
    EXPECT_EQ(d->core->pid, 77);
    EXPECT_STREQ(d->core->program, "prog");
    EXPECT_STREQ(d->core->command, want);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// AVR, RISC-V and Xtensa details

TEST_F(ElfBackendTest, AvrMachineTableAndSections) {
  // Numbers without a machine record fall back to 2, including the gaps (7, 26 and 99), 0, and
  // 108, which is just past the last known number 107.
  for (auto [field, machine] : {std::pair{1u, 1u}, std::pair{6u, 6u}, std::pair{7u, 2u}, std::pair{25u, 25u},
                                std::pair{26u, 2u}, std::pair{51u, 51u}, std::pair{99u, 2u}, std::pair{100u, 100u},
                                std::pair{107u, 107u}, std::pair{0u, 2u}, std::pair{108u, 2u}})
    EXPECT_EQ(avr_machine_of_flags_value(field), machine) << field;
  std::string path = work_dir() + "/avr-out.o";
  kov_file* out = kov_open_for_writing(path.c_str(), "elf32-avr");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(kov_assign_format(out, KOV_FORMAT_OBJECT));
  // No flags are passed for the section; its type and its write and alloc flags come from the back
  // end's table of special names.
  kov_section* noinit = kov_add_new_section(out, ".noinit");
  ASSERT_NE(noinit, nullptr);
  EXPECT_EQ(elf_section_data(noinit)->header.sh_type, elf::SHT_NOBITS);
  EXPECT_EQ(elf_section_data(noinit)->header.sh_flags, elf::SHF_WRITE | elf::SHF_ALLOC);
  // The record takes the generic ELF32 record's fields where it sets none of its own.
  auto* hooks = static_cast<const elf_backend_hooks*>(kov_vec_elf32_avr.backend_data);
  EXPECT_EQ(hooks->section_from_header, elf32_generic_hooks.section_from_header);
  EXPECT_EQ(hooks->max_page_size, 1u);
  EXPECT_EQ(hooks->alt_machine_code_1, 0x1057);
  kov_close_without_writing(out);
}

// The RISC-V machine is taken from the vector attached to the file, not from the class in its
// header: the same 64-bit file becomes RV32 when a 32-bit vector is put in place.
TEST_F(ElfBackendTest, RiscvMachineFollowsTheVectorName) {
  opened_file be64(machine_file("rv64-be", "ELFCLASS64", "EM_RISCV"));
  ASSERT_TRUE(be64.recognized);
  // machine_file made a little-endian file, so detection gave it a little-endian vector. The test
  // swaps the vector by hand and must put this one back before the file is closed, since the
  // target's functions are used for that too.
  const kov_target_vector* matched = be64.file->target;
  be64.file->target = &kov_vec_elf64_bigriscv;
  ASSERT_TRUE(riscv_machine_from_vector(be64.file));
  EXPECT_EQ(kov_file_machine(be64.file), KOV_MACH_RISCV64);
  be64.file->target = &kov_vec_elf32_bigriscv;
  ASSERT_TRUE(riscv_machine_from_vector(be64.file));
  EXPECT_EQ(kov_file_machine(be64.file), KOV_MACH_RISCV32);
  be64.file->target = matched;
  ASSERT_NE(riscv_data(be64.file), nullptr);
  EXPECT_EQ(elf_data(be64.file)->private_layout_id, ELF_LAYOUT_RISCV);
  // Symbols built on the stack are enough, because the check needs no symbol table. Empty names
  // and local labels are special; an ordinary name is not.
  kov_symbol unnamed{be64.file, "", 0, 0, &kov_absolute_section, {nullptr}};
  kov_symbol label{be64.file, ".L12", 0, 0, &kov_absolute_section, {nullptr}};
  kov_symbol plain{be64.file, "main", 0, 0, &kov_absolute_section, {nullptr}};
  EXPECT_TRUE(riscv_symbol_is_special(be64.file, &unnamed));
  EXPECT_TRUE(riscv_symbol_is_special(be64.file, &label));
  EXPECT_FALSE(riscv_symbol_is_special(be64.file, &plain));
  kov_section plt{};
  plt.vma = 0x1000;
  // The table starts with a 32-byte header and each entry takes 16 bytes, so entry 3 is at 32 + 3
  // * 16 = 80 bytes, address 0x1050.
  EXPECT_EQ(riscv_plt_slot_address(3, &plt, nullptr), 0x1000u + 32 + 48);
  // In the RISC-V attributes an odd tag holds a string and an even tag an integer, so 5 and 6
  // cover both kinds.
  EXPECT_EQ(riscv_attr_tag_kind(5), ELF_ATTR_TYPE_STR);
  EXPECT_EQ(riscv_attr_tag_kind(6), ELF_ATTR_TYPE_INT);
}

// A local symbol's section index read from a file names a section only below the file's section count.
TEST_F(ElfBackendTest, RiscvLocalSectionIndexIsChecked) {
  opened_file f(machine_file("rv64-local", "ELFCLASS64", "EM_RISCV"));
  ASSERT_TRUE(f.recognized);
  kov_section* text = f.section(".text");
  uint32_t count = elf_data(f.file)->section_count;
  elf_symbol_record sym{};
  // With section index 0 the function returns the section it was given.
  EXPECT_EQ(riscv_local_symbol_section(f.file, sym, text), text);
  sym.st_shndx = 1;
  // A real index is looked up in the file even when no section is passed; 1 is .text, the first
  // entry of TEXT.
  EXPECT_EQ(riscv_local_symbol_section(f.file, sym, nullptr), text);
  // The bad indexes below set off the library's assertion report, so it is silenced for the loop.
  // The handler is global to the process, and the old one has to be put back for later tests.
  kov_assert_handler_fn old = kov_replace_assert_handler([](const char*, const char*, const char*, int) {});
  // The value equal to the count is the first one out of range, and the reserved indexes are far
  // above it. A section is passed in as well, to show that a bad index gives null and does not
  // fall back to it.
  for (uint32_t index : {count, count + 100, elf::SHN_ABS, elf::SHN_COMMON}) {
    sym.st_shndx = index;
    EXPECT_EQ(riscv_local_symbol_section(f.file, sym, text), nullptr) << index;
  }
  kov_replace_assert_handler(old);
}

// The ADD and SUB relocations of label differences, applied outside a link.
TEST_F(ElfBackendTest, RiscvAddSubSpecialFunction) {
  opened_file f(machine_file("rv64-addsub", "ELFCLASS64", "EM_RISCV"));
  ASSERT_TRUE(f.recognized);
  kov_section* text = f.section(".text");
  // The symbol's address is its own value plus the offset of its section in the output section
  // plus that section's address. The sections are built by hand so that each part is a different,
  // easily seen number.
  kov_section output{};
  output.vma = 0x100;
  kov_section target{};
  target.output_section = &output;
  target.output_offset = 0x10;
  kov_symbol symbol{f.file, "label", 0x5, 0, &target, {nullptr}};
  kov_symbol* symbol_ptr = &symbol;
  struct add_sub_case {
    uint32_t type;
    uint64_t old_value;
    uint64_t want;
  };
  // value = 0x5 + 0x10 + 0x100 + addend 2 = 0x117
  for (const add_sub_case& c : {add_sub_case{35, 0x1000, 0x1117}, add_sub_case{39, 0x1000, 0xee9},
                                add_sub_case{38, 0x200, 0xe9}, add_sub_case{37, 0x20, 0x09},
                                add_sub_case{52, 0x20, 0x09}, add_sub_case{36, 1, 0x118}}) {
    uint8_t data[8] = {};
    const kov_howto* h = riscv_howto_of_type(f.file, c.type);
    // The old value is laid out little-endian over all eight bytes, whatever the width of the
    // field, so narrow cases have defined bytes behind them.
    for (unsigned i = 0; i < 8; i++) data[i] = static_cast<uint8_t>(c.old_value >> (8 * i));
    kov_reloc_entry entry{&symbol_ptr, 0, 2, h};
    // The null output file asks for the relocation to be applied to the data; a file passed in its
    // place means relocatable output, as used at the end of this test.
    EXPECT_EQ(h->special_function(f.file, &entry, &symbol, data, text, nullptr, nullptr), RELOC_STATUS_OK) << h->name;
    uint64_t got = 0;
    for (unsigned i = 0; i < kov_get_reloc_size(h); i++) got |= uint64_t{data[i]} << (8 * i);
    // The expected value is cut to the bytes of the field. Eight bytes are handled apart because
    // shifting a 64-bit value by 64 is undefined in C++; for two bytes the mask is 0xffff.
    EXPECT_EQ(got, c.want & (kov_get_reloc_size(h) == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * kov_get_reloc_size(h))) - 1))
        << h->name;
  }
  // Past the section, the field is not touched.
  uint8_t data[8] = {};
  // The section has 8 bytes, and an 8-byte field at offset 6 would end at 14.
  kov_reloc_entry far{&symbol_ptr, 6, 0, riscv_howto_of_type(f.file, 36)};
  EXPECT_EQ(far.howto->special_function(f.file, &far, &symbol, data, text, nullptr, nullptr),
            RELOC_STATUS_OUT_OF_RANGE);
  // In a relocatable output the relocation moves with its section.
  text->output_offset = 0x40;
  kov_reloc_entry moved{&symbol_ptr, 4, 0, riscv_howto_of_type(f.file, 35)};
  EXPECT_EQ(moved.howto->special_function(f.file, &moved, &symbol, data, text, f.file, nullptr), RELOC_STATUS_OK);
  EXPECT_EQ(moved.address, 0x44u);
  // The offset belongs to the section of the open file, not to a local copy, so it is set back.
  text->output_offset = 0;
}

// Xtensa has no compiler here: an object with one relocation of every type of the table reads back each type with
// its row, in both byte orders.
TEST_F(ElfBackendTest, XtensaRelocationsOfEveryType) {
  for (const char* data : {"ELFDATA2LSB", "ELFDATA2MSB"}) {
    std::string yaml = yaml_header("ELFCLASS32", data, "ET_REL", "94") +
                       "Sections:\n  - Name: .text\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
                       "    Size: 256\n  - Name: .rela.text\n    Type: SHT_RELA\n    Info: .text\n    Relocations:\n";
    std::vector<uint32_t> types;
    for (uint32_t t = 0; t <= 62; t++) {
      // Types 0 to 62 without the two unassigned ones leave 61 relocations. Leaving the gaps in
      // would make the whole read fail, since one refused type refuses the table.
      if (t == 7 || t == 13) continue;
      types.push_back(t);
      // The type is already in the list here, so offsets run from 4 to 4 * 61 = 244 and fit in the
      // 256 bytes of .text. The addend repeats the type, so a mixed-up row would show in either
      // field.
      yaml += "      - { Offset: " + std::to_string(4 * types.size()) + ", Symbol: f, Type: " + std::to_string(t) +
              ", Addend: " + std::to_string(t) + " }\n";
    }
    yaml += "Symbols:\n  - { Name: f, Section: .text, Binding: STB_GLOBAL }\n";
    opened_file f(yaml_file(std::string("xtensa-all-") + data, yaml));
    ASSERT_TRUE(f.recognized) << data;
    read_relocs_result r = read_relocs(f.file, f.section(".text"));
    ASSERT_EQ(r.count, static_cast<int64_t>(types.size())) << data;
    for (size_t i = 0; i < types.size(); i++) {
      const kov_reloc_entry* e = r.relocs[i];
      EXPECT_EQ(e->howto->type, types[i]);
      EXPECT_EQ(e->addend, types[i]);
      EXPECT_EQ(e->address, 4 * (i + 1));
    }
    EXPECT_STREQ(r.relocs[0]->howto->name, "R_XTENSA_NONE");
    // Positions are below the type numbers because of the two gaps: type 20 is at 18, type 35 at
    // 33 and type 62 at 60.
    EXPECT_STREQ(r.relocs[18]->howto->name, "R_XTENSA_SLOT0_OP");
    EXPECT_STREQ(r.relocs[33]->howto->name, "R_XTENSA_SLOT0_ALT");
    EXPECT_STREQ(r.relocs[60]->howto->name, "R_XTENSA_NDIFF32");
  }
}

TEST_F(ElfBackendTest, XtensaHeaderFlagsAndDataRelocations) {
  opened_file f(with_flags(yaml_file("xtensa-flags", yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "94") + TEXT),
                           EF_XTENSA_XT_INSN | EF_XTENSA_XT_LIT));
  ASSERT_TRUE(f.recognized);
  ASSERT_NE(elf_xtensa_data(f.file), nullptr);
  char* text = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  elf_xtensa_print_header(f.file, stream);
  std::fclose(stream);
  EXPECT_STREQ(text, "\nXtensa header:\n\nMachine     = Base\nInsn tables = true\nLiteral tables = true\n");
  std::free(text);

  kov_section* code = f.section(".text");
  kov_section output{};
  output.vma = 0x40000000;
  // With an output section at 0x40000000 and an offset of 0, f has the address 0x40000020. The
  // pointer refers to a local variable and is cleared at the end of the test.
  code->output_section = &output;
  kov_symbol symbol{f.file, "f", 0x20, 0, code, {nullptr}};
  kov_symbol* symbol_ptr = &symbol;
  uint8_t data[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  // Goes through elf_xtensa_set_howto, as reading a file would, so the row comes from the type in
  // the info word and not from the test. The calls share data, so each one starts from what the
  // earlier ones left.
  auto apply = [&](uint32_t type, uint64_t address, uint64_t addend) {
    kov_reloc_entry entry{&symbol_ptr, address, addend, nullptr};
    elf_reloc_record record{address, elf32_make_reloc_info(1, type), static_cast<int64_t>(addend)};
    if (!elf_xtensa_set_howto(f.file, &entry, &record)) return RELOC_STATUS_OTHER;
    return entry.howto->special_function(f.file, &entry, &symbol, data, code, nullptr, nullptr);
  };
  // R_XTENSA_32 adds to the word in place; R_XTENSA_32_PCREL stores the distance from the field.
  EXPECT_EQ(apply(1, 0, 4), RELOC_STATUS_OK);
  EXPECT_EQ(kov_load_le32(data), 0x40000025u);
  // The field is at 0x40000004, so the distance to f is 0x40000020 - 0x40000004 = 0x1c, and the
  // address of the output section drops out.
  EXPECT_EQ(apply(14, 4, 0), RELOC_STATUS_OK);
  EXPECT_EQ(kov_load_le32(data + 4), 0x20u - 4);
  // An instruction operand: the call8 (0x25) that the word's low byte spells reaches f, 0x20 bytes on.
  EXPECT_EQ(apply(20, 0, 0), RELOC_STATUS_OK);
  EXPECT_EQ(kov_load_le32(data), 0x400001e5u);
  EXPECT_EQ(apply(17, 0, 0), RELOC_STATUS_OK);
  // A four-byte field at offset 6 would end at 10, past the 8 bytes of the section.
  EXPECT_EQ(apply(1, 6, 0), RELOC_STATUS_OUT_OF_RANGE);
  // The section lives until the file is closed, after the local output section is gone, so the
  // pointer must not stay behind.
  code->output_section = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Writing: the back ends' header hooks, written by the library's ELF writer and read back

struct closing_output {
  kov_file* file;
  // file ends up null when either opening or setting the format fails, so one null check in the
  // test covers both.
  closing_output(const std::string& path, const char* target) : file(kov_open_for_writing(path.c_str(), target)) {
    if (file != nullptr && !kov_assign_format(file, KOV_FORMAT_OBJECT)) {
      kov_close_without_writing(file);
      file = nullptr;
    }
  }
  ~closing_output() {
    if (file != nullptr) kov_close_without_writing(file);
  }
  bool close() {
    // This is the step that writes the output. file must not be null here, and it is cleared
    // whatever the result, so that the destructor does not close it a second time.
    bool ok = kov_close_file(file);
    file = nullptr;
    return ok;
  }
};

// Makes an allocated, read-only code section of 8 bytes without storing contents. Tests that need
// a type other than that of plain code get it from the section's name. Returns null when the
// section cannot be made.
kov_section* code_section(kov_file* out, const char* name, kov_section_flags extra = 0) {
  kov_section* s = kov_add_new_section_flags(
      out, name, KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS | extra);
  if (s != nullptr) s->size = 8;
  return s;
}

TEST_F(ElfBackendTest, ArmWritesUnwindIndexPurecodeAndOsAbi) {
  std::string path = work_dir() + "/arm-written.o";
  closing_output out(path, "elf32-littlearm");
  ASSERT_NE(out.file, nullptr);
  ASSERT_TRUE(out.file->target->choose_arch_mach(out.file, KOV_ARCH_ARM, KOV_MACH_ARM_7));
  ASSERT_NE(code_section(out.file, ".text", KOV_SEC_ELF_PURECODE), nullptr);
  // This and the next section are created with the flags of code; their names alone make the back
  // end write them as unwind indexes.
  ASSERT_NE(code_section(out.file, ".ARM.exidx.text.f"), nullptr);
  ASSERT_NE(code_section(out.file, ".zul.linkonce.armexidx.g"), nullptr);
  // The file is complete only after the close, so it must come before the file is opened for
  // reading.
  ASSERT_TRUE(out.close());
  opened_file f(path);
  ASSERT_TRUE(f.recognized);
  EXPECT_STREQ(f.file->target->name, "elf32-littlearm");
  EXPECT_NE(f.section(".text")->flags & KOV_SEC_ELF_PURECODE, 0u);
  const elf_section_header& exidx = elf_section_data(f.section(".ARM.exidx.text.f"))->header;
  // 0x70000001 is the Arm ABI's section type for the unwind index. Such a section also needs the
  // link-order flag, because its entries have to follow the order of the code they describe.
  EXPECT_EQ(exidx.sh_type, 0x70000001u);
  EXPECT_NE(exidx.sh_flags & elf::SHF_LINK_ORDER, 0u);
  EXPECT_EQ(elf_section_data(f.section(".zul.linkonce.armexidx.g"))->header.sh_type, 0x70000001u);
  // Legacy (EABI version 0) objects carry the ARM OS ABI.
  EXPECT_EQ(elf_data(f.file)->header.e_ident[elf::EI_OSABI], 97);
}

// Linking Xtensa objects: the first input gives the output its flags; a kind of property table stays claimed
// only while every input has it; another machine or byte order is refused.
TEST_F(ElfBackendTest, XtensaMergesHeaderFlagsOfALink) {
  auto xtensa_object = [](const char* name, const char* data, uint32_t flags) {
    return with_flags(yaml_file(name, yaml_header("ELFCLASS32", data, "ET_REL", "94") + TEXT), flags);
  };
  constexpr uint32_t BOTH = EF_XTENSA_XT_INSN | EF_XTENSA_XT_LIT;
  // The extra bit 0x1000 belongs to neither table flag. It is there to show that merging changes
  // only the table bits.
  opened_file first(xtensa_object("merge-both", "ELFDATA2LSB", BOTH | 0x1000));
  opened_file insn_only(xtensa_object("merge-insn", "ELFDATA2LSB", EF_XTENSA_XT_INSN));
  opened_file big(xtensa_object("merge-big", "ELFDATA2MSB", BOTH));
  ASSERT_TRUE(first.recognized && insn_only.recognized && big.recognized);
  std::string path = work_dir() + "/xtensa-linked.o";
  closing_output out(path, "elf32-xtensa-le");
  ASSERT_NE(out.file, nullptr);
  ASSERT_TRUE(out.file->target->choose_arch_mach(out.file, KOV_ARCH_XTENSA, KOV_MACH_XTENSA));
  // The merge function finds the output through the link information, so that is the one field
  // filled in.
  kov_link_info info{};
  info.output_file = out.file;
  const elf_file_header& merged = elf_data(out.file)->header;
  EXPECT_TRUE(elf_xtensa_merge_header_flags(first.file, &info));
  EXPECT_EQ(merged.e_flags, BOTH | 0x1000);
  EXPECT_EQ(kov_file_machine(out.file), KOV_MACH_XTENSA);
  // Only the instruction table is common to both inputs, so the literal flag goes. The bit 0x1000
  // stays although this input does not have it.
  EXPECT_TRUE(elf_xtensa_merge_header_flags(insn_only.file, &info));
  EXPECT_EQ(merged.e_flags, EF_XTENSA_XT_INSN | 0x1000);
  // A table kind that the output has lost does not come back.
  EXPECT_TRUE(elf_xtensa_merge_header_flags(first.file, &info));
  EXPECT_EQ(merged.e_flags, EF_XTENSA_XT_INSN | 0x1000);

  EXPECT_FALSE(elf_xtensa_merge_header_flags(big.file, &info));
  EXPECT_TRUE(reported("compiled for a big endian system and target is little endian"));
  // The input's machine field is changed in memory from 0 to 3, so it no longer matches the
  // output's 0. Its byte order is right, so this time the machine check is the one that refuses
  // it.
  elf_data(insn_only.file)->header.e_flags |= 3;
  EXPECT_FALSE(elf_xtensa_merge_header_flags(insn_only.file, &info));
  EXPECT_TRUE(reported("incompatible machine type; output is 0x0; input is 0x3"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  // The merges above were called directly; this ties them to the vector, through which the library
  // calls the same function.
  EXPECT_EQ(out.file->target->merge_file_private, elf_xtensa_merge_header_flags);
}

// A copied unwind index keeps the link to the code it describes when that code went to the output; otherwise it
// takes the nearest code section before it. The output here is a file read back, whose headers stand for those
// of a copy being written.
TEST_F(ElfBackendTest, ArmUnwindIndexCopiesLinkToTheirCode) {
  auto arm_object = [](const char* name, const char* sections) {
    return yaml_file(name, yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "EM_ARM") + "Sections:\n" + sections);
  };
  const char* code = "    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n    Size: 8\n";
  const char* index = "    Type: SHT_ARM_EXIDX\n    Flags: [ SHF_ALLOC, SHF_LINK_ORDER ]\n    Size: 8\n";
  // The joined string is a temporary that lives until the end of the full statement, so the
  // pointer stays valid while the lambda copies it into the YAML text.
  opened_file in(arm_object("exidx-in", (std::string("  - Name: .text\n") + code + "  - Name: .ARM.exidx\n" + index +
                                         "    Link: .text\n")
                                            .c_str()));
  opened_file out(arm_object("exidx-out", (std::string("  - Name: .text.a\n") + code + "  - Name: .text.b\n" + code +
                                           "  - Name: .ARM.exidx\n" + index + "  - Name: .ARM.preemptmap\n" +
                                           "    Type: SHT_ARM_PREEMPTMAP\n    Flags: [ SHF_WRITE ]\n")
                                              .c_str()));
  ASSERT_TRUE(in.recognized && out.recognized);
  elf_file_data* id = elf_data(in.file);
  elf_file_data* od = elf_data(out.file);
  // Headers are found through the section's index in the file, which differs from its place among
  // the sections the library lists.
  const elf_section_header* in_index = id->section_headers[elf_section_data(in.section(".ARM.exidx"))->index];
  unsigned text_a = elf_section_data(out.section(".text.a"))->index;
  unsigned text_b = elf_section_data(out.section(".text.b"))->index;
  elf_section_header* out_index = od->section_headers[elf_section_data(out.section(".ARM.exidx"))->index];
  // Link and info are reset to values that a correct copy has to replace, so a result left over
  // from the previous call cannot pass for a new one.
  auto copy = [&](const elf_section_header* from) {
    out_index->sh_link = 0;
    out_index->sh_info = 7;
    return elf32_arm_copy_special_header_links(in.file, out.file, from, out_index);
  };
  // These pointers stand for the mapping a copy would have set up: the input's index goes to the
  // output's index and its code to .text.a, which is not the nearest code section, so following
  // the link can be told from the fallback.
  in.section(".ARM.exidx")->output_section = out.section(".ARM.exidx");
  in.section(".text")->output_section = out.section(".text.a");
  EXPECT_TRUE(copy(in_index));
  EXPECT_EQ(out_index->sh_link, text_a);
  EXPECT_EQ(out_index->sh_info, 0u);
  EXPECT_EQ(out_index->sh_flags, elf::SHF_ALLOC | elf::SHF_LINK_ORDER);
  // Code of a group keeps its index in the group.
  od->section_headers[text_a]->sh_flags |= elf::SHF_GROUP;
  EXPECT_TRUE(copy(in_index));
  // 0x282 is alloc (0x2), link order (0x80) and group (0x200); the group flag is taken from the
  // code section.
  EXPECT_EQ(out_index->sh_flags, 0x282u);
  od->section_headers[text_a]->sh_flags &= ~elf::SHF_GROUP;
  // Code that did not go to the output, or no input header at all: the nearest code section before the index.
  in.section(".text")->output_section = nullptr;
  EXPECT_TRUE(copy(in_index));
  // .text.b lies directly before the index in the output, so the search backwards meets it before
  // .text.a.
  EXPECT_EQ(out_index->sh_link, text_b);
  EXPECT_TRUE(copy(nullptr));
  EXPECT_EQ(out_index->sh_link, text_b);
  // Without code before it an index has nothing to link to.
  od->section_headers[text_a]->sh_type = od->section_headers[text_b]->sh_type = elf::SHT_NOBITS;
  EXPECT_FALSE(copy(nullptr));
  // A preemption map is only allocated; other types are left to the generic copy.
  elf_section_header* map = od->section_headers[elf_section_data(out.section(".ARM.preemptmap"))->index];
  // The function changes the flags, replacing write with alloc, and still returns false, so the
  // generic copy goes on to handle the links.
  EXPECT_FALSE(elf32_arm_copy_special_header_links(in.file, out.file, nullptr, map));
  EXPECT_EQ(map->sh_flags, elf::SHF_ALLOC);
  EXPECT_FALSE(elf32_arm_copy_special_header_links(in.file, out.file, nullptr, od->section_headers[text_b]));
  // out is declared after in and is destroyed first, so the input's section must not keep pointing
  // into it. The pointer of .text was already cleared above.
  in.section(".ARM.exidx")->output_section = nullptr;
  EXPECT_EQ(elf_hooks(in.file)->copy_special_header_links, elf32_arm_copy_special_header_links);
}

TEST_F(ElfBackendTest, AvrAndXtensaWriteTheirMachineIntoTheFlags) {
  std::string avr_path = work_dir() + "/avr-written.o";
  {
    closing_output out(avr_path, "elf32-avr");
    ASSERT_NE(out.file, nullptr);
    ASSERT_TRUE(out.file->target->choose_arch_mach(out.file, KOV_ARCH_AVR, 107));
    // The machine bits are deliberately wrong: the writer has to replace 3 by the chosen machine
    // 107 and keep the link-relax bit beside it.
    elf_data(out.file)->header.e_flags = EF_AVR_LINKRELAX_PREPARED | 3;
    ASSERT_NE(code_section(out.file, ".text"), nullptr);
    ASSERT_TRUE(out.close());
  }
  opened_file avr(avr_path);
  ASSERT_TRUE(avr.recognized);
  EXPECT_EQ(elf_data(avr.file)->header.e_flags, EF_AVR_LINKRELAX_PREPARED | 107u);
  EXPECT_EQ(elf_data(avr.file)->header.e_machine, 83);
  EXPECT_EQ(kov_file_machine(avr.file), 107u);

  std::string xtensa_path = work_dir() + "/xtensa-written.o";
  {
    closing_output out(xtensa_path, "elf32-xtensa-be");
    ASSERT_NE(out.file, nullptr);
    ASSERT_TRUE(out.file->target->choose_arch_mach(out.file, KOV_ARCH_XTENSA, KOV_MACH_XTENSA));
    // Again a machine number that does not fit the chosen one. It must be written as 0, or the
    // file would be left to the generic vector, as in the xtensa-other-machine row above.
    elf_data(out.file)->header.e_flags = EF_XTENSA_XT_INSN | 1;
    ASSERT_NE(code_section(out.file, ".text"), nullptr);
    ASSERT_TRUE(out.close());
  }
  // The base machine is written as field 0, so the file reads back as this back end's.
  opened_file xtensa(xtensa_path);
  ASSERT_TRUE(xtensa.recognized);
  EXPECT_STREQ(xtensa.file->target->name, "elf32-xtensa-be");
  EXPECT_EQ(elf_data(xtensa.file)->header.e_flags, EF_XTENSA_XT_INSN);
}

// The reverse of the reading test: a symbol in the shared large common section must be written
// with the reserved index that leads back to that section.
TEST_F(ElfBackendTest, X86_64LargeCommonSymbolsAreWrittenWithTheirIndex) {
  std::string path = work_dir() + "/x86-64-lcommon.o";
  closing_output out(path, "elf64-x86-64");
  ASSERT_NE(out.file, nullptr);
  ASSERT_TRUE(out.file->target->choose_arch_mach(out.file, KOV_ARCH_I386, KOV_MACH_X86_64));
  kov_symbol* big = out.file->target->new_symbol(out.file);
  big->name = "big";
  big->section = &elf_x86_64_large_common_section;
  big->value = 64;
  // The list is null-terminated and the count leaves the null out. It must stay in scope until the
  // close, when the symbols are written.
  kov_symbol* list[] = {big, nullptr};
  ASSERT_TRUE(kov_set_output_symbols(out.file, list, 1));
  ASSERT_TRUE(out.close());
  opened_file f(path);
  ASSERT_TRUE(f.recognized);
  std::vector<kov_symbol*> symbols = read_symbols(f.file);
  ASSERT_FALSE(symbols.empty());
  ASSERT_NE(symbols[0], nullptr);
  EXPECT_STREQ(symbols[0]->name, "big");
  EXPECT_EQ(symbols[0]->section, &elf_x86_64_large_common_section);
  // In the file the index is the 16-bit value 0xff02. In memory the reserved indexes are moved to
  // the top of the 32-bit range, giving 0xffffff02, so that they cannot clash with real section
  // numbers in large files.
  EXPECT_EQ(elf_symbol_of(symbols[0])->elf.st_shndx, 0xffffff02u);
}

// The core notes a back end writes read back through its own readers.
TEST_F(ElfBackendTest, WrittenCoreNotesReadBack) {
  struct note_case {
    const char* name;
    const char* cls;
    const char* machine;
    bool (*read_status)(kov_file*, elf_note*);
    bool (*read_info)(kov_file*, elf_note*);
    uint64_t registers_size;
  };
  for (const note_case& c : {note_case{"arm", "ELFCLASS32", "EM_ARM", elf32_arm_read_core_status,
                                       elf32_arm_read_core_process_info, 72},
                             note_case{"rv32", "ELFCLASS32", "EM_RISCV", riscv_core_prstatus_in, riscv_core_psinfo_in,
                                       128},
                             note_case{"rv64", "ELFCLASS64", "EM_RISCV", riscv_core_prstatus_in, riscv_core_psinfo_in,
                                       256}}) {
    opened_file f(machine_file((std::string("notes-") + c.name).c_str(), c.cls, c.machine));
    ASSERT_TRUE(f.recognized) << c.name;
    // The readers store into the core data, which an object file opened this way does not have, so
    // an empty block is attached first.
    elf_data(f.file)->core = static_cast<elf_core_data*>(kov_pool_zalloc(f.file, sizeof(elf_core_data)));
    const elf_backend_hooks* hooks = elf_hooks(f.file);
    ASSERT_NE(hooks->make_core_note, nullptr) << c.name;
    std::vector<uint8_t> registers(c.registers_size, 0x5a);
    int length = 0;
    // The arguments after the type depend on the note, and the compiler does not check them. The
    // thread number must be a long, hence 4321L. With a null buffer the first call starts a new
    // one, and the returned pointer replaces the old one because the buffer may move as it grows.
    char* buffer = hooks->make_core_note(f.file, nullptr, &length, elf::NT_PRSTATUS, 4321L, 11, registers.data());
    buffer = hooks->make_core_note(f.file, buffer, &length, elf::NT_PRPSINFO, "program", "program -v ");
    ASSERT_NE(buffer, nullptr) << c.name;
    // An unknown note type gives null but must leave the existing buffer alone, since it is read
    // and freed below. The result is therefore not assigned to buffer.
    EXPECT_EQ(hooks->make_core_note(f.file, buffer, &length, 99), nullptr) << c.name;
    // Each note: name size, descriptor size, type, the name "CORE" padded to 8, the descriptor.
    std::vector<elf_note> notes;
    for (int at = 0; at + 12 <= length;) {
      const auto* p = reinterpret_cast<const uint8_t*>(buffer + at);
      uint32_t name_size = static_cast<uint32_t>(kov_load_le32(p));
      uint32_t desc_size = static_cast<uint32_t>(kov_load_le32(p + 4));
      // The descriptor starts 12 + 8 = 20 bytes into the note. The pointers refer to the buffer
      // itself, so it may be freed only after both notes have been read.
      elf_note n{name_size, desc_size, static_cast<uint32_t>(kov_load_le32(p + 8)), p + 12, p + 20,
                 static_cast<uint64_t>(at + 20)};
      notes.push_back(n);
      // Descriptors are padded to four bytes, so a size of 126 would advance by 20 + 128.
      at += 20 + static_cast<int>((desc_size + 3) & ~3u);
    }
    ASSERT_EQ(notes.size(), 2u) << c.name;
    EXPECT_TRUE(c.read_status(f.file, &notes[0])) << c.name;
    EXPECT_TRUE(c.read_info(f.file, &notes[1])) << c.name;
    elf_core_data* core = elf_data(f.file)->core;
    EXPECT_EQ(core->signal, 11) << c.name;
    EXPECT_EQ(core->lwpid, 4321) << c.name;
    EXPECT_STREQ(core->program, "program") << c.name;
    // The command was passed with one trailing blank, which is gone after the round trip.
    EXPECT_STREQ(core->command, "program -v") << c.name;
    EXPECT_EQ(f.section(".reg")->size, c.registers_size) << c.name;
    std::free(buffer);
  }
}

}  // namespace
