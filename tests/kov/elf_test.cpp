// Unit tests of the ELF read side and the AArch64 ELF targets, on files made here by yaml2obj, llvm-mc, clang and ld.lld.
#include <gtest/gtest.h>

#include "kov/elf64-aarch64.h"
#include "tests/kov/elf-test-util.h"
#include "tests/kov/kov-test-util.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The function-local static makes the directory on the first call, and later calls return the same
// path. Tests in one process therefore share it, and a reused base name overwrites the earlier
// file, as the fixtures below do when each test rebuilds its inputs.
std::string work_dir() {
  static std::string dir = elftest::make_work_dir("");
  return dir;
}

using elftest::have_tool;
using elftest::messages;
using elftest::reported;

// Runs yaml2obj on a description; answers the path of the made file, or "" when the tool is missing or failed.
std::string yaml_file(const std::string& name, const std::string& yaml) {
  std::string base = work_dir() + "/" + name;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // description before yaml2obj reads it. A named stream still open at the system call could leave
  // the tool with a partial file.
  std::ofstream(base + ".yaml") << yaml;
  // The tool's error output is discarded, so a refused description shows up only as the empty
  // path. Paths stand in single quotes, so a name may hold spaces but no single quote.
  std::string cmd = "yaml2obj '" + base + ".yaml' -o '" + base + ".elf' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return "";
  return base + ".elf";
}

// `extra` lands after the machine line, still inside the FileHeader mapping, so its lines need two
// spaces of indentation and a closing newline, as in "  Entry: 0x400000\n". Top-level keys such as
// "Sections:" are appended to the result instead.
std::string header(const char* cls, const char* data, const char* type, const char* machine,
                   const std::string& extra = "") {
  return std::string("--- !ELF\nFileHeader:\n  Class: ") + cls + "\n  Data: " + data + "\n  Type: " + type +
         "\n  Machine: " + machine + "\n" + extra;
}

// Owns one open file for the length of a scope. Tests that check state after a close put the
// object in an inner block, so that the destructor has run before the check.
struct open_file {
  kov_file* file = nullptr;
  bool recognized = false;
  explicit open_file(const std::string& path, const char* target = nullptr, kov_file_format kind = KOV_FORMAT_OBJECT) {
    // Messages of earlier opens go first, so that a later reported() looks only at what this open
    // and the calls after it produced.
    messages.clear();
    file = kov_open_for_reading(path.c_str(), target);
    // The test for null comes first, so a file that could not be opened leaves `recognized` false.
    // A file that opened but did not fit any format also has it false, yet is still closed by the
    // destructor.
    recognized = file != nullptr && kov_recognize_format(file, kind);
  }
  ~open_file() {
    if (file != nullptr) kov_close_file(file);
  }
  // A copy would hold the same file pointer, and both destructors would close it.
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;
  kov_section* section(const char* name) const { return kov_find_section_by_name(file, name); }
  // Counts by walking the linked list from the file itself, so it needs a successfully opened
  // file. A recognized file may well give 0, as the bad string table index test expects.
  unsigned section_count() const {
    unsigned n = 0;
    for (kov_section* s = file->first_section; s != nullptr; s = s->next) n++;
    return n;
  }
};

// gtest builds a fresh fixture for each test, so `collecting_` is constructed before SetUp and
// destroyed after the test body.
class ElfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from this function only. A derived SetUp that calls this one carries on
    // after it and has to ask IsSkipped() before using any made file.
    if (!have_tool("yaml2obj")) GTEST_SKIP() << "yaml2obj not found";
  }
  elftest::collecting_messages collecting_;
};

// Opens the "Sections:" list, so text appended after it must be further list items indented by two
// spaces, or a new top-level key. A description with its own "Sections:" key must not include it.
// The 0x400000 address is what the detection test compares the section and the entry point with.
const char* TEXT_SECTION =
    "Sections:\n"
    "  - Name: .text\n"
    "    Type: SHT_PROGBITS\n"
    "    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
    "    Address: 0x400000\n"
    "    AddressAlign: 4\n"
    "    Content: \"1f2003d5\"\n";

// ---------------------------------------------------------------------------------------------------------------
// Detection

struct detection_case {
  // Serves both as the trace label and as the base name of the made file, so it must differ
  // between rows.
  const char* name;
  const char* cls;
  const char* data;
  const char* machine;
  // File-header lines in the form that header() expects; may be empty.
  const char* extra;
  const char* vector;
  // Null where the architecture name is not checked, as in the rows with an unknown machine.
  const char* arch;
};

// No target is named when opening, so detection has to choose. A known machine must get its own
// vector although the generic one of the same class and byte order could take the file too; an
// unknown machine falls back to the generic vector. The row with an OSABI value shows that this
// field does not change the choice.
TEST_F(ElfTest, DetectionPicksTheMachineVectorByPriority) {
  const detection_case cases[] = {
      {"aarch64-le", "ELFCLASS64", "ELFDATA2LSB", "EM_AARCH64", "", "elf64-littleaarch64", "aarch64"},
      {"aarch64-be", "ELFCLASS64", "ELFDATA2MSB", "EM_AARCH64", "", "elf64-bigaarch64", "aarch64"},
      {"aarch64-ilp32", "ELFCLASS32", "ELFDATA2LSB", "EM_AARCH64", "", "elf32-littleaarch64", "aarch64:ilp32"},
      {"aarch64-ilp32-be", "ELFCLASS32", "ELFDATA2MSB", "EM_AARCH64", "", "elf32-bigaarch64", "aarch64:ilp32"},
      {"aarch64-cloudabi", "ELFCLASS64", "ELFDATA2LSB", "EM_AARCH64", "  OSABI: 17\n", "elf64-littleaarch64",
       "aarch64"},
      {"unknown-machine", "ELFCLASS64", "ELFDATA2LSB", "0x1234", "", "elf64-little", nullptr},
      {"unknown-machine-be32", "ELFCLASS32", "ELFDATA2MSB", "0x1234", "", "elf32-big", nullptr},
  };
  for (const detection_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry point is added to each row's header and equals the address of .text, so the start
    // address check below covers both classes and both byte orders.
    std::string path = yaml_file(c.name, header(c.cls, c.data, "ET_EXEC", c.machine, std::string(c.extra) +
                                                                                       "  Entry: 0x400000\n") +
                                              TEXT_SECTION);
    ASSERT_FALSE(path.empty());
    open_file f(path);
    ASSERT_TRUE(f.recognized) << kov_error_text(kov_last_error());
    EXPECT_STREQ(f.file->target->name, c.vector);
    if (c.arch != nullptr) {
      EXPECT_STREQ(kov_file_printable_name(f.file), c.arch);
    }
    EXPECT_EQ(f.file->start_address, 0x400000u);
    // The type is ET_EXEC in each row, which has to show as the executable flag.
    EXPECT_NE(f.file->flags & KOV_FILE_EXEC_P, 0u);
    ASSERT_NE(f.section(".text"), nullptr);
    EXPECT_EQ(f.section(".text")->vma, 0x400000u);
  }
}

// Covers three misfits for a little-endian 64-bit file: wrong byte order, wrong class, and a
// generic vector of the wrong byte order.
TEST_F(ElfTest, NamedVectorOfAnotherByteOrderOrClassDoesNotFit) {
  std::string path = yaml_file("named-le", header("ELFCLASS64", "ELFDATA2LSB", "ET_EXEC", "EM_AARCH64") + TEXT_SECTION);
  ASSERT_FALSE(path.empty());
  // The named vector refuses the file, and detection goes on to the vector that fits.
  for (const char* target : {"elf64-bigaarch64", "elf32-littleaarch64", "elf64-big"}) {
    SCOPED_TRACE(target);
    open_file f(path, target);
    ASSERT_TRUE(f.recognized);
    EXPECT_STREQ(f.file->target->name, "elf64-littleaarch64");
  }
  // A generic vector whose class and byte order do fit is kept when it is named, although the
  // machine has a vector of its own. For core files the rule is different, as
  // GenericVectorRefusesCoreOfAKnownMachine shows.
  open_file generic(path, "elf64-little");
  ASSERT_TRUE(generic.recognized);
  EXPECT_STREQ(generic.file->target->name, "elf64-little");
}

// ---------------------------------------------------------------------------------------------------------------
// Malformed files

TEST_F(ElfTest, RelocatableWithoutSectionHeadersIsWrongFormat) {
  // The extra lines overwrite the three header fields that lead to the section table, while the
  // section itself is still described. Only the header makes the file unusable.
  std::string path = yaml_file("rel-no-shdrs", header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64",
                                                      "  EShOff: 0\n  EShNum: 0\n  EShStrNdx: 0\n") +
                                                   TEXT_SECTION);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  EXPECT_FALSE(f.recognized);
  // The failure is reported as for a file of no known format, and not as a truncated file or a bad
  // value.
  EXPECT_EQ(kov_last_error(), KOV_ERR_NOT_RECOGNIZED);
}

// Index 0x50 is 80, far beyond the few sections of the file, so no section name can be looked up.
// An executable still opens in this state, with a warning and an empty section list, whereas the
// relocatable file of the previous test is refused.
TEST_F(ElfTest, BadStringTableIndexOpensWithoutSections) {
  std::string path =
      yaml_file("bad-shstrndx", header("ELFCLASS64", "ELFDATA2LSB", "ET_EXEC", "EM_AARCH64", "  EShStrNdx: 0x50\n") +
                                    TEXT_SECTION);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  EXPECT_TRUE(reported("has a corrupt string table index - ignoring"));
  EXPECT_EQ(f.section_count(), 0u);
  // The damaged file carries the same mark as one with a section past its end.
  EXPECT_EQ(f.file->read_only, 1u);
}

TEST_F(ElfTest, SectionPastEndOfFileWarnsAndMarksTheFile) {
  // ShOffset and ShSize change only the header fields, so the made file stays small while its
  // headers point far outside it. The .nobits section also has an offset past the end, but a
  // section of type SHT_NOBITS takes no bytes in the file.
  std::string path = yaml_file("past-eof", header("ELFCLASS64", "ELFDATA2LSB", "ET_EXEC", "EM_AARCH64") +
                                               std::string(TEXT_SECTION) +
                                               "  - Name: .late\n    Type: SHT_PROGBITS\n    ShOffset: 0x100000\n"
                                               "    Size: 16\n"
                                               "  - Name: .huge\n    Type: SHT_PROGBITS\n    ShSize: 0x7fffffffffff\n"
                                               "  - Name: .nobits\n    Type: SHT_NOBITS\n    ShOffset: 0x200000\n"
                                               "    Size: 16\n");
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  EXPECT_TRUE(reported("has a section extending past end of file"));
  EXPECT_EQ(f.file->read_only, 1u);
  // Reading such a section fails cleanly; it never reads outside the file.
  kov_section* huge = f.section(".huge");
  ASSERT_NE(huge, nullptr);
  uint8_t buffer[16];
  // The request of 16 bytes equals the size that .late claims, so a check against the section size
  // alone would let it through. The refusal has to come from the bounds of the file.
  EXPECT_FALSE(kov_read_section_contents(f.file, f.section(".late"), buffer, 0, sizeof buffer));
}

TEST_F(ElfTest, OversizeSymbolAndRelocationTablesFailWithoutAllocating) {
  // The size 0x18000000 is 402653184 bytes, or 16777216 relocation records of 24 bytes. An array
  // of pointers for that many would take 128 MiB, so the bound has to be compared with the file
  // before anything is sized from it.
  std::string path = yaml_file(
      "oversize-tables",
      header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION +
          "  - Name: .rela.text\n    Type: SHT_RELA\n    Info: .text\n    Link: .symtab\n"
          "    ShSize: 0x18000000\n    Relocations: []\n"
          "Symbols:\n  - Name: f\n    Section: .text\n    Binding: STB_GLOBAL\n");
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  // The bound is a byte count that includes one slot for the closing null, which the reader writes
  // after the last symbol. Dividing by 8 turns it into a pointer count and assumes a host with
  // 8-byte pointers.
  std::vector<kov_symbol*> symbols(static_cast<size_t>(f.file->target->symbol_table_bound(f.file) / 8));
  // Only `f` counts. The empty symbol that ELF puts at index 0 is not handed out.
  ASSERT_EQ(f.file->target->read_symbol_table(f.file, symbols.data()), 1);
  kov_section* text = f.section(".text");
  EXPECT_EQ(f.file->target->reloc_table_bound(f.file, text), -1);
  EXPECT_EQ(kov_last_error(), KOV_ERR_TRUNCATED);
}

// Section numbers from 0xff00 (65280) upward are reserved in the 16-bit header fields, so 70000
// sections force the count and the indices into the extended form.
TEST_F(ElfTest, ExtendedSectionNumberingFromLlvmMc) {
  if (!have_tool("llvm-mc")) GTEST_SKIP() << "llvm-mc not found";
  std::string base = work_dir() + "/many-sections";
  {
    // The stream lives in a block of its own, so that the source is complete on disk before
    // llvm-mc runs.
    std::ofstream s(base + ".s");
    for (int i = 0; i < 70000; i++) s << ".section .s" << i << ",\"a\"\n.byte " << (i & 0xff) << "\n";
    // Naming the section again continues it, so the label `last` falls after its one byte and the
    // symbol belongs to the section with the highest number in the loop.
    s << ".section .s69999\nlast:\n.globl last\n";
  }
  std::string cmd = "llvm-mc -triple=aarch64 -filetype=obj '" + base + ".s' -o '" + base + ".o'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  open_file f(base + ".o");
  ASSERT_TRUE(f.recognized) << kov_error_text(kov_last_error());
  // Strictly greater, because the empty section at index 0 and the assembler's own tables are
  // counted on top of the 70000.
  EXPECT_GT(elf_data(f.file)->section_count, 70000u);
  kov_section* last = f.section(".s69999");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->size, 1u);
  uint8_t byte = 0;
  ASSERT_TRUE(kov_read_section_contents(f.file, last, &byte, 0, 1));
  // Section 69999 was filled with 69999 & 0xff = 111. Each section's byte follows from its number,
  // so reading a neighbour or a truncated index would give another value.
  EXPECT_EQ(byte, 69999 & 0xff);
  // A symbol in a section above 0xff00 goes through the extension table.
  std::vector<kov_symbol*> symbols(static_cast<size_t>(f.file->target->symbol_table_bound(f.file) / 8));
  int64_t n = f.file->target->read_symbol_table(f.file, symbols.data());
  ASSERT_GT(n, 0);
  bool found = false;
  for (int64_t i = 0; i < n; i++)
    if (std::strcmp(symbols[i]->name, "last") == 0) {
      found = true;
      // An index cut to 16 bits would be 65536 lower and name a different section, so comparing
      // the section pointer catches it.
      EXPECT_EQ(symbols[i]->section, last);
    }
  EXPECT_TRUE(found);
}

// ---------------------------------------------------------------------------------------------------------------
// Load addresses from the program headers

TEST_F(ElfTest, LoadAddressesComeFromPhysicalAddresses) {
  // One load segment spans all three sections: it starts at 0x400000 and is 0x30000 long in memory
  // but only 0x20000 in the file. The .bss address 0x420000 is exactly where the file part ends,
  // so that section lies in the part which exists only in memory.
  std::string yaml = header("ELFCLASS64", "ELFDATA2LSB", "ET_EXEC", "EM_AARCH64") +
                     "Sections:\n"
                     "  - Name: .text\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
                     "    Address: 0x401000\n    Offset: 0x1000\n    Size: 0x800\n"
                     "  - Name: .tbss\n    Type: SHT_NOBITS\n    Flags: [ SHF_ALLOC, SHF_WRITE, SHF_TLS ]\n"
                     "    Address: 0x410000\n    Size: 0x10\n"
                     "  - Name: .bss\n    Type: SHT_NOBITS\n    Flags: [ SHF_ALLOC, SHF_WRITE ]\n"
                     "    Address: 0x420000\n    Size: 0x100\n"
                     "ProgramHeaders:\n"
                     "  - Type: PT_LOAD\n    Flags: [ PF_R, PF_X ]\n    VAddr: 0x400000\n    PAddr: 0x80000\n"
                     "    Offset: 0\n    FileSize: 0x20000\n    MemSize: 0x30000\n    FirstSec: .text\n"
                     "    LastSec: .bss\n"
                     "  - Type: PT_TLS\n    VAddr: 0x410000\n    PAddr: 0x90000\n    MemSize: 0x10\n"
                     "    FirstSec: .tbss\n    LastSec: .tbss\n";
  std::string path = yaml_file("lma", yaml);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  // The load address is the section's distance from the segment start added to the physical
  // address. For .text that is 0x401000 - 0x400000 + 0x80000 = 0x81000, and for .bss 0x420000 -
  // 0x400000 + 0x80000 = 0xa0000. For .tbss both the TLS header and the load header lead to
  // 0x90000.
  struct {
    const char* name;
    uint64_t vma;
    uint64_t lma;
  } expect[] = {{".text", 0x401000, 0x81000}, {".bss", 0x420000, 0xa0000}, {".tbss", 0x410000, 0x90000}};
  for (auto& e : expect) {
    SCOPED_TRACE(e.name);
    kov_section* s = f.section(e.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->vma, e.vma);
    EXPECT_EQ(s->lma, e.lma);
  }
  elf_segment_header headers[2];
  // The bound is in bytes, while the call after it returns a count of headers. They come in file
  // order, so entry 0 is the load segment.
  ASSERT_EQ(elf_program_header_bound(f.file), static_cast<int64_t>(2 * sizeof(elf_segment_header)));
  ASSERT_EQ(elf_get_program_headers(f.file, headers), 2);
  EXPECT_EQ(headers[0].p_paddr, 0x80000u);
}

// Taken literally, the two zero physical addresses would place .text and .data both at load
// address 0. With more than one load segment in that state the virtual addresses must be kept. The
// file is big-endian, so the program headers are also decoded in the other byte order.
TEST_F(ElfTest, TwoLoadSegmentsWithoutPhysicalAddressesKeepLmaEqualToVma) {
  std::string yaml = header("ELFCLASS64", "ELFDATA2MSB", "ET_EXEC", "EM_AARCH64") +
                     "Sections:\n"
                     "  - Name: .text\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
                     "    Address: 0x1000\n    Size: 0x10\n"
                     "  - Name: .data\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_WRITE ]\n"
                     "    Address: 0x8000\n    Size: 0x10\n"
                     "ProgramHeaders:\n"
                     "  - Type: PT_LOAD\n    VAddr: 0x1000\n    PAddr: 0\n    FirstSec: .text\n    LastSec: .text\n"
                     "  - Type: PT_LOAD\n    VAddr: 0x8000\n    PAddr: 0\n    FirstSec: .data\n    LastSec: .data\n";
  std::string path = yaml_file("lma-zero", yaml);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  EXPECT_STREQ(f.file->target->name, "elf64-bigaarch64");
  EXPECT_EQ(f.section(".data")->lma, 0x8000u);
  EXPECT_EQ(f.section(".text")->lma, 0x1000u);
}

// ---------------------------------------------------------------------------------------------------------------
// Notes, build ids and properties

std::string note_section(const char* name, const std::string& hex_content, const char* align = "4") {
  // `hex_content` is the whole section as hex digits, padding included, since nothing is added
  // here. The result is a list item to append after TEXT_SECTION or after another such item.
  return std::string("  - Name: ") + name + "\n    Type: SHT_NOTE\n    AddressAlign: " + align +
         "\n    Content: \"" + hex_content + "\"\n";
}

// A null `id` means that no build id may be set. The first three rows hold the same descriptor and
// differ in the owner bytes, so they show that the owner decides and not the section name.
TEST_F(ElfTest, BuildIdNotes) {
  struct {
    const char* name;
    std::string notes;
    const char* id;
  } cases[] = {
      {"one", note_section(".note.zul.build-id", "04000000040000000300000041425a00" "deadbeef"), nullptr},
      {"zul", note_section(".note.zul.build-id", "04000000040000000300000005554c00" "deadbeef"), nullptr},
      {"real", note_section(".note.zul.build-id", "0400000004000000030000005a554c00" "deadbeef"), "deadbeef"},
      {"later-wins", note_section(".note.a", "0400000002000000030000005a554c00" "11220000") +
                         note_section(".note.b", "0400000002000000030000005a554c00" "33440000"),
       "3344"},
      {"no-nul", note_section(".note.c", "0300000004000000030000005a554c00" "deadbeef"), nullptr},
      {"empty-desc", note_section(".note.d", "0400000000000000030000005a554c00"), nullptr},
      {"oversize-name", note_section(".note.e", "ffffff7f040000000300000041424300"), nullptr},
      {"oversize-desc", note_section(".note.f", "04000000ffffff7f030000005a554c00" "deadbeef"), nullptr},
  };
  // In `later-wins` the descriptors have two bytes and are padded to four. The second section
  // replaces the id of the first, and the result is "3344" and not "33440000", because the id has
  // the descriptor's size without padding.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = yaml_file(std::string("note-") + c.name,
                                 header("ELFCLASS64", "ELFDATA2LSB", "ET_EXEC", "EM_AARCH64") + TEXT_SECTION + c.notes);
    ASSERT_FALSE(path.empty());
    open_file f(path);
    ASSERT_TRUE(f.recognized) << "a bad note never makes the file unreadable";
    if (c.id == nullptr) {
      EXPECT_EQ(f.file->build_id, nullptr);
    } else {
      ASSERT_NE(f.file->build_id, nullptr);
      std::string hex;
      for (uint64_t i = 0; i < f.file->build_id->size; i++) {
        // Two digits and the terminating null need exactly three characters.
        char b[3];
        std::snprintf(b, sizeof b, "%02x", f.file->build_id->data[i]);
        hex += b;
      }
      EXPECT_EQ(hex, c.id);
    }
  }
}

// Feeds byte buffers straight to elf_walk_notes, so a note can be malformed in ways that yaml2obj
// need not support. The opened file serves as the owner of the results: notes and properties are
// kept in its ELF data, and they pile up over several walks within one test.
class NoteWalk : public ElfTest {
 protected:
  void SetUp() override {
    ElfTest::SetUp();
    // Without this check a skipped base SetUp would go on to make and open a file with the missing
    // tool.
    if (IsSkipped()) return;
    path_ = yaml_file("walk", header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION);
    ASSERT_FALSE(path_.empty());
    // Held by pointer because the path exists only from here on, and open_file has neither a
    // default constructor nor a copy.
    file_ = std::make_unique<open_file>(path_);
    ASSERT_TRUE(file_->recognized);
  }
  // `bytes` is taken by value and is gone when the call returns. The probe marker test reads the
  // kept data afterwards, which works only if the walker has stored a copy of its own.
  bool walk(std::vector<uint8_t> bytes, uint64_t align) {
    return elf_walk_notes(file_->file, bytes.data(), bytes.size(), 0, align);
  }
  // The sizes go into the header as given and are not checked against `body`, so a test can make
  // them lie. Padding is not added either; the caller puts it into `body`. The fields are
  // little-endian to match the file opened in SetUp.
  static std::vector<uint8_t> note(uint32_t namesz, uint32_t descsz, uint32_t type, std::vector<uint8_t> body) {
    std::vector<uint8_t> out(12);
    kov_store_le32(namesz, &out[0]);
    kov_store_le32(descsz, &out[4]);
    kov_store_le32(type, &out[8]);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  std::string path_;
  std::unique_ptr<open_file> file_;
};

TEST_F(NoteWalk, AlignmentsSizesAndBounds) {
  // A sound note of 20 bytes: a header of 12, an owner of 4 and a descriptor of 4. The descriptor
  // starts at offset 16, which is a multiple of both 4 and 8, so the same bytes are valid under
  // either alignment.
  auto unknown = note(4, 4, 9, {'A', 'B', 'C', 0, 1, 2, 3, 4});
  // The alignments 0, 3 and 8 are accepted for these bytes, while 16 and 6 are refused, so the
  // results differ by the alignment alone.
  EXPECT_TRUE(walk(unknown, 0));
  EXPECT_TRUE(walk(unknown, 3));
  EXPECT_TRUE(walk(unknown, 8));
  EXPECT_FALSE(walk(unknown, 16));
  EXPECT_FALSE(walk(unknown, 6));
  // An empty run has nothing to parse and succeeds, but 5 bytes cannot hold the 12-byte header and
  // count as corrupt.
  EXPECT_TRUE(walk({}, 4));
  EXPECT_FALSE(walk({1, 2, 3, 4, 5}, 4));
  // Trailing bytes too few for another note header.
  auto trailing = unknown;
  // Four zero bytes after the 20-byte note must fail the walk rather than pass as padding.
  trailing.insert(trailing.end(), {0, 0, 0, 0});
  EXPECT_FALSE(walk(trailing, 4));
  // An empty descriptor at the very end is accepted even though its aligned start lies past the end.
  EXPECT_TRUE(walk(note(1, 0, 9, {'x'}), 4));
  // The claimed owner size is far larger than the run, which ends right after the header.
  EXPECT_FALSE(walk(note(0xfffffff0, 0, 9, {}), 4));
  // The descriptor starts at offset 16, and 16 + 0xfffffff0 is 0x100000000. In 32 bits that sum
  // would wrap to 0 and seem to lie inside the run, so the size must be compared without such a
  // wrap.
  EXPECT_FALSE(walk(note(4, 0xfffffff0, 9, {'A', 'B', 'C', 0}), 4));
}

TEST_F(NoteWalk, ProbeMarkersAreKeptNewestFirst) {
  // Each marker takes 12 + 8 + 4 = 24 bytes, a multiple of 4, so the second can follow the first
  // without padding. The first descriptor byte tells them apart.
  auto marker = [](uint8_t tag) { return note(8, 4, 3, {'s', 't', 'a', 'p', 's', 'd', 't', 0, tag, 0, 0, 0}); };
  std::vector<uint8_t> run = marker(1);
  auto second = marker(2);
  run.insert(run.end(), second.begin(), second.end());
  ASSERT_TRUE(walk(run, 4));
  elf_sdt_note* head = elf_data(file_->file)->sdt_notes;
  ASSERT_NE(head, nullptr);
  // The walk meets marker 1 first, yet marker 2 is at the head, so new notes are put in front of
  // the list.
  EXPECT_EQ(head->data[0], 2);
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next->data[0], 1);
  // The kept size is that of the descriptor alone, without header and owner.
  EXPECT_EQ(head->next->size, 4u);
}

struct property_case {
  const char* name;
  std::vector<uint8_t> desc;
  // Null where no message is checked; otherwise a text that must have been reported.
  const char* message;
  bool result;
  // A type of 0 means that the property list must be empty after the walk.
  uint32_t type;
  uint64_t value;
};

// The size field holds the data length without padding, while the record itself is filled with
// zeros to a multiple of 8. For example, prop(0xc0000000, {3, 0, 0, 0}) gives 16 bytes with a size
// field of 4.
std::vector<uint8_t> prop(uint32_t type, std::vector<uint8_t> data) {
  std::vector<uint8_t> out(8);
  kov_store_le32(type, &out[0]);
  kov_store_le32(static_cast<uint32_t>(data.size()), &out[4]);
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 8 != 0) out.push_back(0);
  return out;
}

// Records from prop() have lengths that are multiples of 8, so the second one starts aligned
// without further padding.
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(NoteWalk, ProgramProperties) {
  // Repeated properties of one type are merged by OR: 1 | 2 = 3 for the feature rows, and 1 | 4 =
  // 5 in `and-range`, where an AND would give 0. The rows with a wrong size fail the walk and
  // leave no property behind.
  const property_case cases[] = {
      {"aarch64-feature", prop(0xc0000000, {3, 0, 0, 0}), nullptr, true, 0xc0000000, 3},
      {"feature-repeats-or", cat(prop(0xc0000000, {1, 0, 0, 0}), prop(0xc0000000, {2, 0, 0, 0})), nullptr, true,
       0xc0000000, 3},
      {"feature-size-8", prop(0xc0000000, {1, 0, 0, 0, 0, 0, 0, 0}), "<corrupt AArch64 used size: 0x8>", false, 0, 0},
      {"stack-size", prop(1, {0, 0x10, 0, 0, 0, 0, 0, 0}), nullptr, true, 1, 0x1000},
      {"stack-size-4", prop(1, {0, 0x10, 0, 0}), "corrupt stack size: 0x4", false, 0, 0},
      {"and-range", cat(prop(0xb0000001, {1, 0, 0, 0}), prop(0xb0000001, {4, 0, 0, 0})), nullptr, true, 0xb0000001, 5},
      {"desc-12", std::vector<uint8_t>(12, 0), "corrupt ZUL_PROPERTY_TYPE (5) size: 0xc", false, 0, 0},
      {"datasz-overrun", {0, 0, 0, 0xc0, 0xff, 0, 0, 0}, "datasz: 0xff", false, 0, 0},
      {"unsupported", prop(0x70000000, {1, 2, 3, 4}), "unsupported ZUL_PROPERTY_TYPE (5) type: 0x70000000", true, 0,
       0},
  };
  for (const property_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list belongs to the file, which all rows share. A property left from the previous row
    // would spoil the rows that expect an empty list, and would be merged into the others.
    elf_data(file_->file)->properties = nullptr;
    // open_file clears messages only when it opens, which happened once in SetUp, so each row has
    // to clear them itself.
    messages.clear();
    // The descriptor is appended after the note is built, but its size is already in the header.
    // Header and owner take 16 bytes, so the descriptor starts at a multiple of 8 as this
    // alignment demands.
    std::vector<uint8_t> run = note(4, static_cast<uint32_t>(c.desc.size()), 5, {'Z', 'U', 'L', 0});
    run.insert(run.end(), c.desc.begin(), c.desc.end());
    // The `unsupported` row expects success together with a message: an unknown property is
    // reported and dropped, but it does not fail the walk.
    EXPECT_EQ(walk(run, 8), c.result);
    if (c.message != nullptr) {
      EXPECT_TRUE(reported(c.message)) << (messages.empty() ? "" : messages[0]);
    }
    elf_property_node* list = elf_data(file_->file)->properties;
    if (c.type == 0) {
      EXPECT_EQ(list, nullptr);
    } else {
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->property.pr_type, c.type);
      EXPECT_EQ(list->property.value, c.value);
      EXPECT_EQ(list->property.kind, ELF_PROPERTY_NUMBER);
    }
  }
}

TEST_F(NoteWalk, PropertyListStaysSortedByType) {
  // The types arrive as 0xc0000000, 1, 0xb0000000, so neither appending nor prepending would give
  // the ascending order expected below.
  _kov_elf_get_property(file_->file, 0xc0000000, 4);
  _kov_elf_get_property(file_->file, 1, 8);
  _kov_elf_get_property(file_->file, 0xb0000000, 4);
  // Type 1 is already there, so the call must return the existing entry with its size raised from
  // 8 to 16. The list check below would show a fourth node if a new one had been made.
  elf_property* again = _kov_elf_get_property(file_->file, 1, 16);
  EXPECT_EQ(again->pr_datasz, 16u);
  std::vector<uint32_t> types;
  for (elf_property_node* n = elf_data(file_->file)->properties; n != nullptr; n = n->next)
    types.push_back(n->property.pr_type);
  EXPECT_EQ(types, (std::vector<uint32_t>{1, 0xb0000000, 0xc0000000}));
}

// ---------------------------------------------------------------------------------------------------------------
// Object attributes

TEST_F(ElfTest, ProjectVendorAttributes) {
  // "A", subsection of 0x21 bytes for "zul": Tag_File of 0x19 bytes: tag 4 = 0x80, tag 5 = "ab", tag 32 = 1 "zul",
  // tag 80 = 0xffffffffff (saturates).
  std::string content = "41" "21000000" "7a756c00" "01" "19000000" "048001" "05616200" "2001" "7a756c00"
                        "50ffffffffff7f";
  std::string path = yaml_file("attrs", header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION +
                                            "  - Name: .zul.attributes\n    Type: 0x6ffffff5\n    Content: \"" +
                                            content + "\"\n");
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  // The value 0x80 needs two bytes in the 7-bits-per-byte encoding, so this fails if only the
  // first byte is read.
  EXPECT_EQ(elf_attr_get_int(f.file, ELF_ATTR_ZUL, 4), 0x80u);
  EXPECT_STREQ(elf_attr_get_string(f.file, ELF_ATTR_ZUL, 5), "ab");
  // Tag 32 carries a number and a string in one record, and both must be readable through their
  // own accessors.
  EXPECT_EQ(elf_attr_get_int(f.file, ELF_ATTR_ZUL, 32), 1u);
  EXPECT_STREQ(elf_attr_get_string(f.file, ELF_ATTR_ZUL, 32), "zul");
  EXPECT_EQ(elf_attr_get_int(f.file, ELF_ATTR_ZUL, 80), 0xffffffffu);
  // A tag that is absent reads as 0, so this accessor cannot tell it from a tag stored with the
  // value 0.
  EXPECT_EQ(elf_attr_get_int(f.file, ELF_ATTR_ZUL, 81), 0u);
}

TEST_F(ElfTest, MalformedAttributeSections) {
  struct {
    const char* name;
    const char* content;
    // Null where no wording is required. Such a row checks only that the file still opens and that
    // tag 4 reads as 0.
    const char* message;
  } cases[] = {
      {"length-zero", "4100000000", nullptr},
      {"length-three", "4103000000", "attribute section length too small: 3"},
      {"name-without-room", "41080000007a756c00", nullptr},
      {"truncated-size", "410b0000007a756c000114", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path =
        yaml_file(std::string("attrs-") + c.name, header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") +
                                                      TEXT_SECTION + "  - Name: .zul.attributes\n    Type: 0x6ffffff5\n"
                                                                     "    Content: \"" + c.content + "\"\n");
    ASSERT_FALSE(path.empty());
    open_file f(path);
    ASSERT_TRUE(f.recognized);
    if (c.message != nullptr) {
      EXPECT_TRUE(reported(c.message));
    }
    EXPECT_EQ(elf_attr_get_int(f.file, ELF_ATTR_ZUL, 4), 0u);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Special sections and names

TEST(ElfSpecialSections, MatchRules) {
  // The order of the rows matters, because ".rela.text" also starts with ".rel" and the first
  // matching row is returned. A row with a null prefix ends the table.
  static const elf_special_section_rule r_table[] = {
      {".rela", 5, -1, elf::SHT_RELA, 0}, {".rel", 4, -1, elf::SHT_REL, 0}, {nullptr, 0, 0, 0, 0}};
  // The -2 in the third field lets the prefix match only when the name ends there or goes on with
  // a dot: ".data.rel" matches, ".database" does not. With -1, as in the table above, ".relx"
  // matches too.
  static const elf_special_section_rule d_table[] = {{".data", 5, -2, 1, 3}, {nullptr, 0, 0, 0, 0}};
  // A positive third field is the length of a suffix stored behind the prefix in the same string.
  // Here 5 and 3 split ".stabstr" into ".stab" and "str", so ".stab.foostr" matches and ".stabfoo"
  // fails on its ending.
  static const elf_special_section_rule s_table[] = {{".stabstr", 5, 3, 3, 0}, {nullptr, 0, 0, 0, 0}};
  EXPECT_EQ(elf_match_special_section(".rela.text", r_table, false), &r_table[0]);
  EXPECT_EQ(elf_match_special_section(".relx", r_table, false), &r_table[1]);
  // With the last argument true, the `.rel` row no longer takes a name that goes on without a dot.
  EXPECT_EQ(elf_match_special_section(".relx", r_table, true), nullptr);
  EXPECT_EQ(elf_match_special_section(".data.rel", d_table, false), &d_table[0]);
  EXPECT_EQ(elf_match_special_section(".database", d_table, false), nullptr);
  EXPECT_EQ(elf_match_special_section(".stab.foostr", s_table, false), &s_table[0]);
  EXPECT_EQ(elf_match_special_section(".stabfoo", s_table, false), nullptr);
}

TEST_F(ElfTest, ProjectSectionNamesGetTheirTypes) {
  std::string path = yaml_file("special", header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  struct {
    const char* name;
    uint32_t type;
  } cases[] = {{".zul.version", elf::SHT_ZUL_VERSYM},     {".zul.version_d", elf::SHT_ZUL_VERDEF},
               {".zul.version_r", elf::SHT_ZUL_VERNEED},  {".zul.hash", elf::SHT_ZUL_HASH},
               {".zul.linkonce.b.x", elf::SHT_NOBITS},    {".zdebug_info", elf::SHT_PROGBITS},
               {".bss.x", elf::SHT_NOBITS},               {".note.foo", elf::SHT_NOTE}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The section is zeroed, has only a name and is not linked into the file, so the name alone
    // must lead to the rule. Some names are prefixes of others: ".zul.version" and
    // ".zul.version_d" must still reach different rules.
    kov_section s{};
    s.name = c.name;
    const elf_special_section_rule* r = elf_special_section_lookup(f.file, &s);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sh_type, c.type);
  }
}

// The null file shows that these names are judged by their text alone.
TEST(ElfNames, LocalLabels) {
  EXPECT_TRUE(elf_local_label_name_p(nullptr, ".Lfoo"));
  EXPECT_TRUE(elf_local_label_name_p(nullptr, "..x"));
  EXPECT_TRUE(elf_local_label_name_p(nullptr, "_.L_x"));
  // The octal escape stops after three digits. A hex escape would go on and swallow the letters
  // "abc", since they are hex digits.
  EXPECT_TRUE(elf_local_label_name_p(nullptr, "L1\001abc"));
  // A control character after the digits is not enough when nothing follows it, and a label with
  // digits alone is not local either.
  EXPECT_FALSE(elf_local_label_name_p(nullptr, "L12\002"));
  EXPECT_FALSE(elf_local_label_name_p(nullptr, "L123"));
  EXPECT_FALSE(elf_local_label_name_p(nullptr, "main"));
}

// Fixes known values of both hashes. The second starts from 5381 and multiplies by 33 for each
// character: "a" gives 5381 * 33 + 97 = 177670.
TEST(ElfHash, SysvAndZul) {
  EXPECT_EQ(elf_sysv_hash(""), 0u);
  EXPECT_EQ(elf_sysv_hash("a"), 0x61u);
  EXPECT_EQ(elf_sysv_hash("printf"), 0x077905a6u);
  EXPECT_EQ(elf_zul_hash(""), 5381u);
  EXPECT_EQ(elf_zul_hash("a"), 177670u);
}

TEST(ElfRecords, RelocationInfo) {
  // The 32-bit form has 8 bits for the type, so 0x1ff is cut to 0xff and does not spill into the
  // symbol index above it. The 64-bit form keeps 32 bits for each part: 5 and 0x103 give
  // 0x500000103.
  EXPECT_EQ(elf32_make_reloc_info(0x123456, 0x1ff), 0x123456ffu);
  EXPECT_EQ(elf64_make_reloc_info(5, 0x103), 0x500000103u);
  EXPECT_EQ(elf64_reloc_symbol_index(0x500000103u), 5u);
  EXPECT_EQ(elf32_reloc_symbol_index(0x123456ffu), 0x123456u);
}

// Runs the same steps for both symbol layouts, because the section index is widened from 16 to 32
// bits in each of them.
TEST_F(ElfTest, SymbolSectionIndicesWiden) {
  for (const char* cls : {"ELFCLASS32", "ELFCLASS64"}) {
    SCOPED_TRACE(cls);
    std::string path = yaml_file(std::string("shndx-") + cls, header(cls, "ELFDATA2LSB", "ET_REL", "EM_AARCH64") +
                                                                  TEXT_SECTION);
    ASSERT_FALSE(path.empty());
    open_file f(path);
    ASSERT_TRUE(f.recognized);
    const elf_size_ops* ops = elf_size(f.file);
    uint8_t raw[24] = {};
    elf_symbol_record r{};
    // The 16-byte ELF32 record keeps the section index in its last two bytes, while the 24-byte
    // ELF64 record has it at offset 6. The buffers are sized for the larger one.
    unsigned shndx_at = ops->symbol_size == 16 ? 14 : 6;
    kov_store_le16(0xfff1, raw + shndx_at);
    ASSERT_TRUE(ops->decode_symbol(f.file, raw, nullptr, &r));
    EXPECT_EQ(r.st_shndx, elf::SHN_ABS);
    kov_store_le16(0xff00, raw + shndx_at);
    ASSERT_TRUE(ops->decode_symbol(f.file, raw, nullptr, &r));
    // Reserved indices are moved to the top of the 32-bit range: 0xff00 + 0xffff0000 = 0xffffff00.
    // This keeps them apart from a real section numbered 0xff00, which can occur with extended
    // numbering.
    EXPECT_EQ(r.st_shndx, 0xffffff00u);
    kov_store_le16(0xffff, raw + shndx_at);
    // The value 0xffff says that the real index is in the extension table. Without an entry there
    // is no index to return, so the decoding fails.
    EXPECT_FALSE(ops->decode_symbol(f.file, raw, nullptr, &r));
    uint8_t ext[4];
    kov_store_le32(70000, ext);
    ASSERT_TRUE(ops->decode_symbol(f.file, raw, ext, &r));
    EXPECT_EQ(r.st_shndx, 70000u);
    uint8_t out[24] = {};
    uint8_t out_ext[4] = {};
    // The way back: 70000 does not fit into 16 bits, so the record gets the 0xffff marker and the
    // number goes into the extension entry.
    ops->encode_symbol(f.file, &r, out, out_ext);
    EXPECT_EQ(kov_load_le16(out + shndx_at), 0xffffu);
    EXPECT_EQ(kov_load_le32(out_ext), 70000u);
  }
}

TEST_F(ElfTest, FileHeaderCountsSaturate) {
  std::string path = yaml_file("saturate", header("ELFCLASS64", "ELFDATA2MSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  // A copy, so the open file keeps its true counts when it is closed.
  elf_file_header h = elf_data(f.file)->header;
  h.e_shnum = 0xff00;
  h.e_phnum = 0x10000;
  h.e_shstrndx = 0xff05;
  uint8_t raw[64];
  elf64_encode_file_header(f.file, &h, raw);
  // Each field has its own escape value. A section count of 0xff00 or more is written as 0, while
  // a program header count of 0x10000 and a name table index of 0xff05 are written as 0xffff. ELF
  // keeps the full numbers in section header 0.
  EXPECT_EQ(kov_load_be16(raw + 60), 0u);
  EXPECT_EQ(kov_load_be16(raw + 56), 0xffffu);
  EXPECT_EQ(kov_load_be16(raw + 62), 0xffffu);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols and relocations

TEST_F(ElfTest, SymbolFlagsAndRelocations) {
  // The three relocations cover a named symbol, no symbol at all, and index 9, which is past the
  // table: seven symbols and the empty one at index 0 give indices 0 to 7. The bindings and types
  // written as 10 are the raw ELF numbers for a unique object and an indirect function.
  std::string yaml = header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION +
                     "  - Name: .rela.text\n    Type: SHT_RELA\n    Info: .text\n    Link: .symtab\n"
                     "    Relocations:\n"
                     "      - Offset: 0\n        Symbol: f\n        Type: R_AARCH64_CALL26\n        Addend: 4\n"
                     "      - Offset: 0\n        Type: R_AARCH64_ABS64\n"
                     "      - Offset: 0\n        Symbol: 9\n        Type: R_AARCH64_ABS32\n"
                     "Symbols:\n"
                     "  - Name: $x\n    Section: .text\n"
                     "  - Name: $xy\n    Section: .text\n"
                     "  - Name: $d.foo\n    Section: .text\n"
                     "  - Name: f\n    Type: STT_FUNC\n    Section: .text\n    Binding: STB_GLOBAL\n    Size: 4\n"
                     "  - Name: u\n    Binding: STB_GLOBAL\n"
                     "  - Name: uniq\n    Type: STT_OBJECT\n    Section: .text\n    Binding: 10\n"
                     "  - Name: ifn\n    Type: 10\n    Section: .text\n    Binding: STB_WEAK\n";
  std::string path = yaml_file("syms", yaml);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  std::vector<kov_symbol*> symbols(static_cast<size_t>(f.file->target->symbol_table_bound(f.file) / 8));
  int64_t n = f.file->target->read_symbol_table(f.file, symbols.data());
  ASSERT_EQ(n, 7);
  // The array is closed by a null after the last symbol, which is why the bound has room for one
  // more pointer than there are symbols.
  EXPECT_EQ(symbols[n], nullptr);
  auto find = [&](const char* name) -> kov_symbol* {
    for (int64_t i = 0; i < n; i++)
      if (std::strcmp(symbols[i]->name, name) == 0) return symbols[i];
    return nullptr;
  };
  // `$x` and `$d.foo` are AArch64 mapping symbols and get the keep flag. In `$xy` the letter is
  // followed by neither the end nor a dot, so it is an ordinary local name.
  EXPECT_EQ(find("$x")->flags, KOV_SYM_LOCAL | KOV_SYM_KEEP);
  EXPECT_EQ(find("$xy")->flags, KOV_SYM_LOCAL);
  EXPECT_EQ(find("$d.foo")->flags, KOV_SYM_LOCAL | KOV_SYM_KEEP);
  EXPECT_EQ(find("f")->flags, KOV_SYM_GLOBAL | KOV_SYM_FUNCTION);
  // An undefined global carries no flag at all; its section is what marks it as undefined.
  EXPECT_EQ(find("u")->flags, 0u);
  EXPECT_EQ(find("u")->section, &kov_undefined_section);
  // A unique symbol has its own flag and is not also marked global.
  EXPECT_EQ(find("uniq")->flags, KOV_SYM_UNIQUE | KOV_SYM_OBJECT);
  EXPECT_EQ(find("ifn")->flags, KOV_SYM_WEAK | KOV_SYM_INDIRECT_FUNCTION);
  EXPECT_TRUE(f.file->target->is_special_symbol(f.file, find("$d.foo")));
  EXPECT_FALSE(f.file->target->is_special_symbol(f.file, find("f")));

  kov_section* text = f.section(".text");
  uint64_t start = 0;
  // Only the function symbol yields its size here. The mapping symbol and the data object give 0,
  // so they are not taken for functions even though they are in the same section.
  EXPECT_EQ(elf64_aarch64_function_symbol_size(find("f"), text, &start), 4u);
  EXPECT_EQ(elf64_aarch64_function_symbol_size(find("$x"), text, &start), 0u);
  EXPECT_EQ(elf64_aarch64_function_symbol_size(find("uniq"), text, &start), 0u);

  std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(f.file->target->reloc_table_bound(f.file, text) / 8));
  // The symbol pointers are passed in so that relocations can refer to them, so the symbol table
  // has to be read first. The invalid index in the third entry does not lower the count.
  ASSERT_EQ(f.file->target->read_relocs(f.file, text, relocs.data(), symbols.data()), 3);
  EXPECT_STREQ(relocs[0]->howto->name, "R_AARCH64_CALL26");
  EXPECT_EQ(*relocs[0]->symbol, find("f"));
  EXPECT_EQ(relocs[0]->addend, 4u);
  // An entry without a symbol and one with an invalid index both end at the symbol of the absolute
  // section, so callers never find a null there. Only the invalid index is reported.
  EXPECT_EQ(*relocs[1]->symbol, kov_absolute_section.symbol);
  EXPECT_EQ(*relocs[2]->symbol, kov_absolute_section.symbol);
  EXPECT_TRUE(reported("has invalid symbol index 9"));
}

// What fails the read here is the relocation type: 1033 is 0x409, one above R_AARCH64_IRELATIVE at
// 1032.
TEST_F(ElfTest, RelocationCountDisagreeingWithHeadersFails) {
  std::string yaml = header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION +
                     "  - Name: .rela.text\n    Type: SHT_RELA\n    Info: .text\n    Link: .symtab\n"
                     "    Relocations:\n      - Offset: 0\n        Type: 1033\n"
                     "Symbols: []\n";
  std::string path = yaml_file("reloc-1033", yaml);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  kov_section* text = f.section(".text");
  // The file names no symbols, so two slots are more than the closing null needs.
  std::vector<kov_symbol*> symbols(2);
  f.file->target->read_symbol_table(f.file, symbols.data());
  std::vector<kov_reloc_entry*> relocs(4);
  // A type above the table is reported and fails the read (it is never taken for NONE).
  EXPECT_EQ(f.file->target->read_relocs(f.file, text, relocs.data(), symbols.data()), -1);
  EXPECT_TRUE(reported("unsupported relocation type 0x409"));
}

// ---------------------------------------------------------------------------------------------------------------
// AArch64 relocation descriptions

TEST(Aarch64Relocs, LookupsByCodeTypeAndName) {
  // The constructor code stands for an address of the target's pointer size, so it leads to a
  // 64-bit relocation in one table and to a 32-bit one in the other.
  const kov_howto* ctor64 = elf64_aarch64_howto_for_internal_code(KOV_RELOC_CTOR);
  ASSERT_NE(ctor64, nullptr);
  EXPECT_STREQ(ctor64->name, "R_AARCH64_ABS64");
  const kov_howto* ctor32 = elf32_aarch64_howto_for_internal_code(KOV_RELOC_CTOR);
  ASSERT_NE(ctor32, nullptr);
  EXPECT_STREQ(ctor32->name, "R_AARCH64_P32_ABS32");
  // The ILP32 table has no 64-bit data relocation, and the lookup says so with null instead of
  // offering a narrower one.
  EXPECT_EQ(elf32_aarch64_howto_for_internal_code(KOV_RELOC_64), nullptr);
  // The start and end codes only mark the range that the loop in the next test runs over; they
  // describe no relocation themselves.
  EXPECT_EQ(elf64_aarch64_howto_for_internal_code(KOV_RELOC_AARCH64_RELOC_START), nullptr);
  EXPECT_EQ(elf64_aarch64_howto_for_internal_code(KOV_RELOC_AARCH64_RELOC_END), nullptr);
  const kov_howto* none = elf64_aarch64_howto_for_internal_code(KOV_RELOC_AARCH64_NONE);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->type, 0u);
  EXPECT_EQ(none->size_code, 3u);

  // Names are compared without regard to case. This name finds the row of type 256, which the
  // ILP32 table does not have.
  const kov_howto* null_row = elf64_aarch64_howto_for_name(nullptr, "r_aarch64_null");
  ASSERT_NE(null_row, nullptr);
  EXPECT_EQ(null_row->type, 256u);
  EXPECT_EQ(elf32_aarch64_howto_for_name(nullptr, "R_AARCH64_NULL"), nullptr);
  const kov_howto* call = elf64_aarch64_howto_for_name(nullptr, "R_AARCH64_CALL26");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->type, 283u);
  // The 26-bit field holds a word offset: the distance is shifted right by 2 before it is stored,
  // which gives a reach of 128 MiB either way. The mask 0x3ffffff is 26 one bits.
  EXPECT_EQ(call->bit_size, 26u);
  EXPECT_EQ(call->right_shift, 2u);
  EXPECT_EQ(call->pc_relative, 1u);
  EXPECT_EQ(call->source_mask, 0x3ffffffu);
  // The 12-bit immediate of this instruction starts at bit 10, and 0xfff << 10 is 0x3ffc00.
  EXPECT_EQ(elf64_aarch64_howto_for_name(nullptr, "R_AARCH64_ADD_ABS_LO12_NC")->destination_mask, 0x3ffc00u);
  EXPECT_EQ(elf64_aarch64_howto_for_name(nullptr, "R_AARCH64_RELATIVE")->partial_in_place, 1u);
}

TEST(Aarch64Relocs, TablesAgreeOnCodesAndCounts) {
  unsigned lp64 = 0, ilp32 = 0;
  // The range includes both marker codes, and a code may exist in just one table, so each result
  // is tested for null before use.
  for (unsigned code = KOV_RELOC_AARCH64_RELOC_START; code <= KOV_RELOC_AARCH64_RELOC_END; code++) {
    const kov_howto* a = elf64_aarch64_howto_for_internal_code(static_cast<kov_reloc_code>(code));
    const kov_howto* b = elf32_aarch64_howto_for_internal_code(static_cast<kov_reloc_code>(code));
    // Entries of type 0 are left out, so the relocation that does nothing adds to neither count.
    if (a != nullptr && a->type != 0) lp64++;
    if (b != nullptr && b->type != 0) ilp32++;
    if (a != nullptr && b != nullptr && a->type != 0 && b->type != 0) {
      // A code present in both tables means the same instruction field, so its width and mask must
      // agree. Codes found in only one table are not compared.
      EXPECT_EQ(a->bit_size, b->bit_size) << a->name;
      EXPECT_EQ(a->source_mask, b->source_mask) << a->name;
    }
  }
  // Exact counts: adding or removing a relocation in either table means changing these numbers as
  // well.
  EXPECT_EQ(lp64, 109u);
  EXPECT_EQ(ilp32, 72u);
}

struct type_case {
  bool ilp32;
  // The r_info word as stored in the record, whose split into symbol and type depends on `ilp32`.
  // With 0x102 the 32-bit form sees symbol 1 and type 2, while the 64-bit form would take all of
  // it as a type.
  uint64_t info;
  bool ok;
  const char* name;
};

TEST_F(ElfTest, Aarch64HowtoForRelocationTypes) {
  std::string path = yaml_file("howto", header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  // Types 0 and 256 both lead to the NONE description. Type 281 lies between known types but has
  // no entry, and 1033 and 0xffffffff are past the last one, so the lookup must check for gaps as
  // well as for the upper bound.
  const type_case cases[] = {
      {false, 0, true, "R_AARCH64_NONE"},          {false, 256, true, "R_AARCH64_NONE"},
      {false, 257, true, "R_AARCH64_ABS64"},       {false, 281, false, nullptr},
      {false, 1032, true, "R_AARCH64_IRELATIVE"},  {false, 1033, false, nullptr},
      {false, 0xffffffff, false, nullptr},         {true, 0x102, true, "R_AARCH64_P32_ABS16"},
      {true, 1, true, "R_AARCH64_P32_ABS32"},      {true, 188, true, "R_AARCH64_P32_IRELATIVE"},
  };
  for (const type_case& c : cases) {
    SCOPED_TRACE(c.info);
    kov_reloc_entry e{};
    elf_reloc_record r{0, c.info, 0};
    // Both variants get the same 64-bit file, so the function that is called decides how the word
    // is read, not the class of the file.
    bool ok = c.ilp32 ? elf32_aarch64_howto_for_reloc(f.file, &e, &r) : elf64_aarch64_howto_for_reloc(f.file, &e, &r);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      ASSERT_NE(e.howto, nullptr);
      EXPECT_STREQ(e.howto->name, c.name);
    } else {
      // The entry starts zeroed and must have no description after a failure, so nobody can apply
      // a relocation left from another type.
      EXPECT_EQ(e.howto, nullptr);
      EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The AArch64 back end

TEST_F(ElfTest, Aarch64PrivateFlagsAndSectionList) {
  std::string path = yaml_file("flags", header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION +
                                            "  - Name: .data\n    Type: SHT_PROGBITS\n"
                                            "  - Name: .weird\n    Type: 0x70000001\n");
  ASSERT_FALSE(path.empty());
  // Taken before either file is opened, so the checks compare against whatever the list already
  // held.
  unsigned before = aarch64_section_list_size(false);
  {
    open_file f(path);
    // The AArch64 vector refuses the processor-specific type; the generic vector takes any type.
    ASSERT_TRUE(f.recognized);
    EXPECT_STREQ(f.file->target->name, "elf64-little");
    EXPECT_TRUE(reported("unknown type [0x70000001] section `.weird'"));
  }
  // The block above has closed the file. The AArch64 vector had looked at it before refusing it,
  // and nothing from that attempt may remain in the list.
  EXPECT_EQ(aarch64_section_list_size(false), before);
  std::string good = yaml_file("flags-good", header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") +
                                                 TEXT_SECTION + "  - Name: .ARM.attributes\n    Type: 0x70000003\n");
  {
    open_file f(good);
    ASSERT_TRUE(f.recognized);
    EXPECT_NE(f.section(".ARM.attributes"), nullptr);
    // At least two, because the file brings .text and .ARM.attributes, and sections added by the
    // tool may count too.
    EXPECT_GE(aarch64_section_list_size(false), before + 2);
    ASSERT_NE(elf_aarch64_data(f.file), nullptr);
    EXPECT_TRUE(elf64_aarch64_set_private_flags(f.file, 0));
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    elf64_aarch64_print_private_flags(f.file, stream);
    // The buffer and its size are reliable only after the stream is flushed or closed, so the
    // comparison has to come after this. The buffer then belongs to the caller, who frees it.
    std::fclose(stream);
    EXPECT_STREQ(text, "private flags = 0x0:\n");
    std::free(text);
  }
  // Closing the file takes its sections off the list again.
  EXPECT_EQ(aarch64_section_list_size(false), before);
}

TEST(Aarch64Plt, EntryAddressesByKind) {
  kov_section plt{};
  plt.vma = 0x1000;
  plt.owner = nullptr;
  // The entries follow a 32-byte header and are 16 bytes apart: 0x1000 + 32 is 0x1020 for entry 0,
  // and 0x1000 + 32 + 2 * 16 is 0x1040 for entry 2. The section has no owner, so no file data
  // takes part.
  EXPECT_EQ(elf64_aarch64_plt_entry_address(0, &plt, nullptr), 0x1020u);
  EXPECT_EQ(elf64_aarch64_plt_entry_address(2, &plt, nullptr), 0x1040u);
}

// ---------------------------------------------------------------------------------------------------------------
// Real programs: versions, dynamic relocations and synthetic PLT symbols

class ElfLinked : public ElfTest {
 protected:
  // Builds a shared library and a program that calls it, anew for each test. The two functions
  // have different versions, V1 and V2, so the program needs two versions from one library.
  void SetUp() override {
    ElfTest::SetUp();
    if (IsSkipped()) return;
    if (!have_tool("clang") || !have_tool("ld.lld")) GTEST_SKIP() << "clang or ld.lld not found";
    base_ = work_dir() + "/linked";
    std::ofstream(base_ + "-lib.c") << "int lib_f(void) { return 1; }\nint lib_g(void) { return 2; }\n";
    std::ofstream(base_ + ".map") << "V1 { global: lib_f; local: *; };\nV2 { global: lib_g; } V1;\n";
    // The program defines _start itself because it is linked without a C runtime, and the endless
    // loop keeps it from returning into nothing. The calls go to the shared library, so the linker
    // creates a PLT entry for each.
    std::ofstream(base_ + "-main.c") << "int lib_f(void); int lib_g(void);\n"
                                        "void _start(void) { lib_f(); lib_g(); for (;;) {} }\n";
    std::string cc = "clang --target=aarch64-linux -O1 -fPIC -c ";
    // The steps are chained with &&, so the first failure gives a nonzero status. The library has
    // to be linked before the program that names it.
    std::string cmd = cc + "'" + base_ + "-lib.c' -o '" + base_ + "-lib.o' && ld.lld -shared --version-script '" +
                      base_ + ".map' -soname libv.so '" + base_ + "-lib.o' -o '" + base_ + ".so' && " + cc + "'" +
                      base_ + "-main.c' -o '" + base_ + "-main.o' && ld.lld '" + base_ + "-main.o' '" + base_ +
                      ".so' -o '" + base_ + ".exe'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string base_;
};

TEST_F(ElfLinked, VersionNeedsCountEveryRecord) {
  open_file f(base_ + ".exe");
  ASSERT_TRUE(f.recognized);
  // The dynamic symbols are read before the version data is examined below.
  std::vector<kov_symbol*> dynamic(static_cast<size_t>(f.file->target->dynamic_symbol_table_bound(f.file) / 8));
  int64_t n = f.file->target->read_dynamic_symbols(f.file, dynamic.data());
  ASSERT_GE(n, 2);
  EXPECT_EQ(elf_data(f.file)->version_need_count, 1u);
  ASSERT_NE(elf_data(f.file)->version_needs, nullptr);
  EXPECT_STREQ(elf_data(f.file)->version_needs[0].file_name, "libv.so");
  // One record for the library holds both versions, so the record count is 1 and its entry count
  // 2.
  EXPECT_EQ(elf_data(f.file)->version_needs[0].vn_cnt, 2u);
  std::vector<std::string> texts;
  for (int64_t i = 0; i < n; i++) {
    const char* t = f.file->target->symbol_version_text(f.file, dynamic[i], false, nullptr);
    // A missing version appears as "?", so a symbol without one cannot match the names searched
    // for below.
    texts.push_back(std::string(dynamic[i]->name) + "@" + (t != nullptr ? t : "?"));
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), "lib_f@V1"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "lib_g@V2"), texts.end());
}

TEST_F(ElfLinked, SyntheticPltSymbolsAndDynamicRelocations) {
  open_file f(base_ + ".exe");
  ASSERT_TRUE(f.recognized);
  std::vector<kov_symbol*> dynamic(static_cast<size_t>(f.file->target->dynamic_symbol_table_bound(f.file) / 8));
  int64_t n = f.file->target->read_dynamic_symbols(f.file, dynamic.data());
  ASSERT_GE(n, 2);
  kov_symbol* synthetic = nullptr;
  // No static symbols are passed, so the names must come from the dynamic symbols that the PLT
  // relocations refer to.
  int64_t made = f.file->target->make_synthetic_symbols(f.file, 0, nullptr, n, dynamic.data(), &synthetic);
  ASSERT_EQ(made, 2);
  std::vector<std::string> names;
  for (int64_t i = 0; i < made; i++) {
    names.emplace_back(synthetic[i].name);
    EXPECT_NE(synthetic[i].flags & KOV_SYM_SYNTHETIC, 0u);
    EXPECT_STREQ(synthetic[i].section->name, ".plt");
    // Values are relative to .plt: the first entry follows the 32-byte header and the next is 16
    // bytes further, which gives 32 and 48.
    EXPECT_EQ(synthetic[i].value, 32u + 16u * i);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"lib_f@plt", "lib_g@plt"}));
  // Synthetic symbols are plain symbol records: the long print and the version slot must not read an ELF record
  // behind them. Their line has a zero size and neither version nor visibility.
  for (int64_t i = 0; i < made; i++) {
    SCOPED_TRACE(synthetic[i].name);
    char* text = nullptr;
    size_t length = 0;
    std::FILE* stream = open_memstream(&text, &length);
    ASSERT_NE(stream, nullptr);
    f.file->target->print_symbol_info(f.file, stream, &synthetic[i], KOV_PRINT_SYMBOL_ALL);
    std::fclose(stream);
    std::string line(text, length);
    std::free(text);
    // The address at the start of the line depends on the linker's layout, so the comparison
    // begins at the first space.
    EXPECT_EQ(line.substr(line.find(' ')), std::string(" g    DF .plt\t0000000000000000 ") + synthetic[i].name);
    bool hidden = true;
    EXPECT_EQ(f.file->target->symbol_version_text(f.file, &synthetic[i], true, &hidden), nullptr);
  }
  // One free releases the whole array; the names are not freed separately, and must not be used
  // after this.
  std::free(synthetic);

  int64_t bound = f.file->target->dynamic_reloc_table_bound(f.file);
  // A bound of 8 would be room for the closing null alone, so more than 8 means that at least one
  // relocation is expected.
  ASSERT_GT(bound, 8);
  std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(bound / 8));
  int64_t count = f.file->target->read_dynamic_relocs(f.file, relocs.data(), dynamic.data());
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(relocs[0]->howto->name, "R_AARCH64_JUMP_SLOT");
}

// Tells two kinds of absence apart. Without a dynamic symbol table, asking for it is an error and
// gives -1, while a missing static table is an ordinary empty one with a bound of 8, the closing
// null.
TEST_F(ElfLinked, ProgramWithoutDynamicSymbolsHasNoDynamicBound) {
  std::string path = yaml_file("static", header("ELFCLASS64", "ELFDATA2LSB", "ET_EXEC", "EM_AARCH64") + TEXT_SECTION);
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  EXPECT_EQ(f.file->target->dynamic_symbol_table_bound(f.file), -1);
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  EXPECT_EQ(f.file->target->symbol_table_bound(f.file), 8);
  // The slot starts with a non-null marker that is never dereferenced, so the null found
  // afterwards must have been written by the reader.
  kov_symbol* none[1] = {reinterpret_cast<kov_symbol*>(1)};
  EXPECT_EQ(f.file->target->read_symbol_table(f.file, none), 0);
  EXPECT_EQ(none[0], nullptr);
}

}  // namespace

namespace {

std::string hex_of(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += b;
  }
  return out;
}

// One note in the little-endian layout: header, padded owner, padded descriptor.
std::vector<uint8_t> core_note(const char* owner, uint32_t type, const std::vector<uint8_t>& desc) {
  // The owner size counts the terminating null but not the padding: "CORE" gives 5, is padded to
  // 8, and the descriptor starts at offset 20.
  uint32_t namesz = static_cast<uint32_t>(std::strlen(owner) + 1);
  std::vector<uint8_t> out(12);
  kov_store_le32(namesz, &out[0]);
  // The descriptor size is also the unpadded one. The result as a whole is a multiple of 4 long,
  // so notes can be joined end to end.
  kov_store_le32(static_cast<uint32_t>(desc.size()), &out[4]);
  kov_store_le32(type, &out[8]);
  out.insert(out.end(), owner, owner + namesz);
  while (out.size() % 4 != 0) out.push_back(0);
  out.insert(out.end(), desc.begin(), desc.end());
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

TEST_F(ElfTest, Aarch64CoreNotes) {
  std::vector<uint8_t> status(392, 0);
  // The reader finds the fields by fixed offsets in the 392-byte status: a 16-bit signal at 12 and
  // a 32-bit process id at 32.
  kov_store_le16(11, &status[12]);
  kov_store_le32(4242, &status[32]);
  std::vector<uint8_t> info(136, 0);
  // In the 136-byte process information the id is at 24, the program name at 40 and the command
  // line at 56.
  kov_store_le32(4242, &info[24]);
  std::memcpy(&info[40], "prog", 4);
  std::memcpy(&info[56], "prog arg  ", 10);
  std::vector<uint8_t> notes = core_note("CORE", elf::NT_PRSTATUS, status);
  std::vector<uint8_t> more = core_note("CORE", elf::NT_PRPSINFO, info);
  notes.insert(notes.end(), more.begin(), more.end());
  // A status of 400 bytes does not have the size that the reader knows. It is all zeros and comes
  // last, so if it were taken it would replace the signal 11 and the process id 4242 checked
  // below.
  std::vector<uint8_t> odd = core_note("CORE", elf::NT_PRSTATUS, std::vector<uint8_t>(400, 0));
  notes.insert(notes.end(), odd.begin(), odd.end());
  std::string yaml = header("ELFCLASS64", "ELFDATA2LSB", "ET_CORE", "EM_AARCH64") +
                     "Sections:\n  - Name: .notes\n    Type: SHT_NOTE\n    AddressAlign: 4\n    Content: \"" +
                     hex_of(notes) +
                     "\"\n  - Name: .mem\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC ]\n    Address: 0x10000\n"
                     "    Content: \"0102030405060708\"\n"
                     "ProgramHeaders:\n"
                     "  - Type: PT_NOTE\n    FirstSec: .notes\n    LastSec: .notes\n"
                     "  - Type: PT_LOAD\n    Flags: [ PF_R, PF_W ]\n    VAddr: 0x10000\n    FirstSec: .mem\n"
                     "    LastSec: .mem\n";
  std::string path = yaml_file("core", yaml);
  ASSERT_FALSE(path.empty());
  // The kind has to be given, since the default of open_file asks for an object file.
  open_file f(path, nullptr, KOV_FORMAT_CORE);
  ASSERT_TRUE(f.recognized) << kov_error_text(kov_last_error());
  EXPECT_STREQ(f.file->target->name, "elf64-littleaarch64");
  EXPECT_EQ(f.file->target->core_signal(f.file), 11);
  EXPECT_EQ(f.file->target->core_process_id(f.file), 4242);
  // One trailing space of the command line goes; a second one stays.
  EXPECT_STREQ(f.file->target->core_command(f.file), "prog arg ");
  kov_section* reg = f.section(".reg");
  ASSERT_NE(reg, nullptr);
  // The register block has 34 values of 8 bytes, that is 272: the 31 general registers, the stack
  // pointer, the program counter and the processor state.
  EXPECT_EQ(reg->size, 272u);
  // The same registers are also available under a name with the id, which comes from the status
  // note.
  EXPECT_NE(f.section(".reg/4242"), nullptr);
  // Sections made from program headers are numbered by header index, so the note segment is
  // "note0" and the load segment "load1".
  kov_section* load = f.section("load1");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->vma, 0x10000u);
  // The segment is writable, so the read-only flag is in the mask and must be absent from the
  // result.
  EXPECT_EQ(load->flags & (KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY), KOV_SEC_ALLOC | KOV_SEC_LOAD);
  EXPECT_NE(f.section("note0"), nullptr);
}

TEST_F(ElfTest, GenericVectorRefusesCoreOfAKnownMachine) {
  std::string yaml = header("ELFCLASS64", "ELFDATA2LSB", "ET_CORE", "EM_AARCH64") +
                     "Sections:\n  - Name: .mem\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC ]\n"
                     "    Content: \"00\"\nProgramHeaders:\n  - Type: PT_LOAD\n    FirstSec: .mem\n    LastSec: .mem\n";
  std::string path = yaml_file("core-generic", yaml);
  ASSERT_FALSE(path.empty());
  // For an object file the named generic vector would be kept. A core file of a machine with its
  // own vector is refused by it, and detection goes on to the AArch64 one.
  open_file named(path, "elf64-little", KOV_FORMAT_CORE);
  ASSERT_TRUE(named.recognized);
  EXPECT_STREQ(named.file->target->name, "elf64-littleaarch64");
}

TEST_F(ElfTest, RelocationSymbolCacheIsBoundedBySymbolCount) {
  std::string path = yaml_file("cache", header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_AARCH64") + TEXT_SECTION +
                                            "Symbols:\n  - Name: a\n    Section: .text\n  - Name: b\n"
                                            "    Section: .text\n    Value: 4\n");
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  // A zeroed cache is the empty state, so the first lookup has to read the file.
  elf_reloc_symbol_cache cache{};
  // Index 0 is the empty symbol, `a` is 1 and `b` is 2.
  const elf_symbol_record* b = elf_cached_reloc_symbol(&cache, f.file, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->st_value, 4u);
  // The same pointer must come back, which shows that the second lookup uses the stored record.
  EXPECT_EQ(elf_cached_reloc_symbol(&cache, f.file, 2), b);
  // The table has three entries, so 3 is the first index outside it. The second value does not fit
  // into 32 bits, so the bound must be checked before the index is narrowed.
  EXPECT_EQ(elf_cached_reloc_symbol(&cache, f.file, 3), nullptr);
  EXPECT_EQ(elf_cached_reloc_symbol(&cache, f.file, 0xffffffffffull), nullptr);
}

}  // namespace

namespace {

// Debug sections compressed by llvm-objcopy in both forms read back as the uncompressed bytes.
TEST_F(ElfTest, CompressedDebugSectionsDecompressOnRead) {
  if (!have_tool("clang") || !have_tool("llvm-objcopy")) GTEST_SKIP() << "clang or llvm-objcopy not found";
  std::string base = work_dir() + "/debug";
  std::ofstream(base + ".c") << "int square(int x) { return x * x; }\nint cube(int x) { return x * square(x); }\n";
  std::string cmd = "clang --target=aarch64-linux -g -O1 -c '" + base + ".c' -o '" + base + ".o'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // A missing section and a failed read both give an empty vector. The buffer is sized from the
  // section, so for the plain file it holds the bytes exactly as stored.
  auto read_info = [](kov_file* file, const char* name) {
    std::vector<uint8_t> bytes;
    kov_section* s = kov_find_section_by_name(file, name);
    if (s == nullptr) return bytes;
    bytes.resize(s->size);
    if (!kov_read_section_contents(file, s, bytes.data(), 0, s->size)) bytes.clear();
    return bytes;
  };
  std::vector<uint8_t> plain;
  {
    open_file f(base + ".o");
    ASSERT_TRUE(f.recognized);
    plain = read_info(f.file, ".debug_info");
    ASSERT_FALSE(plain.empty());
  }
  for (const bool zdebug : {false, true}) {
    SCOPED_TRACE(zdebug ? "zdebug" : "zlib");
    std::string out = base + (zdebug ? "-zdebug.o" : "-zlib.o");
    cmd = zdebug ? kovtest::zdebug_command(base + ".o", out)
                 : "llvm-objcopy --compress-debug-sections=zlib '" + base + ".o' '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    messages.clear();
    kov_file* file = kov_open_for_reading(out.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    // The flag must be set after opening and before the format is recognized, because the sections
    // and their sizes are set up in that step. open_file does both at once, so this test opens and
    // closes the file by itself.
    file->flags |= KOV_FILE_DECOMPRESS;
    ASSERT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
    // The older form marks compression by the section name, and the section keeps that name after
    // it is opened for decompression.
    const char* name = zdebug ? ".zdebug_info" : ".debug_info";
    kov_section* s = kov_find_section_by_name(file, name);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->flags & KOV_SEC_DEBUGGING, 0u);
    // The size is already the uncompressed one here, before any contents have been read.
    EXPECT_EQ(s->size, plain.size());
    // Starting from null leaves the allocation to the library; the caller releases the buffer with
    // free.
    uint8_t* contents = nullptr;
    ASSERT_TRUE(kov_get_full_section_contents(file, s, &contents));
    EXPECT_EQ(std::vector<uint8_t>(contents, contents + s->size), plain);
    std::free(contents);
    kov_close_file(file);
  }
}

}  // namespace

namespace {

// An archive of AArch64 objects made by llvm-ar: its members open through the AArch64 vector with their symbols.
TEST_F(ElfTest, ArchiveMembersOpenAsAarch64Objects) {
  if (!have_tool("clang") || !have_tool("llvm-ar")) GTEST_SKIP() << "clang or llvm-ar not found";
  std::string base = work_dir() + "/archive";
  std::ofstream(base + "-a.c") << "int alpha(void) { return 1; }\n";
  std::ofstream(base + "-b.c") << "int beta(void) { return 2; }\nint gamma_value = 3;\n";
  // A big-endian target, so the members must get the big-endian vector and not the default one of
  // the tests above.
  std::string cc = "clang --target=aarch64_be-linux -O1 -c ";
  // The old archive is removed first, because the `r` operation of llvm-ar updates an existing
  // archive and would keep members from an earlier run.
  std::string cmd = cc + "'" + base + "-a.c' -o '" + base + "-a.o' && " + cc + "'" + base + "-b.c' -o '" + base +
                    "-b.o' && rm -f '" + base + ".a' && llvm-ar rcs '" + base + ".a' '" + base + "-a.o' '" + base +
                    "-b.o'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  open_file archive(base + ".a", nullptr, KOV_FORMAT_ARCHIVE);
  ASSERT_TRUE(archive.recognized) << kov_error_text(kov_last_error());
  std::vector<std::string> names;
  // Null asks for the first member, and passing a member asks for the one after it. The loop ends
  // at null.
  for (kov_file* m = kov_archive_next_member(archive.file, nullptr); m != nullptr;
       m = kov_archive_next_member(archive.file, m)) {
    ASSERT_TRUE(kov_recognize_format(m, KOV_FORMAT_OBJECT));
    EXPECT_STREQ(m->target->name, "elf64-bigaarch64");
    std::vector<kov_symbol*> symbols(static_cast<size_t>(m->target->symbol_table_bound(m) / 8));
    int64_t n = m->target->read_symbol_table(m, symbols.data());
    // Local symbols such as mapping symbols are left out, since their number and names are up to
    // the compiler.
    for (int64_t i = 0; i < n; i++)
      if ((symbols[i]->flags & KOV_SYM_GLOBAL) != 0) names.emplace_back(symbols[i]->name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "gamma_value"}));
}

}  // namespace

namespace {

struct verdef_spec {
  // `ndx` may carry the hidden bit 0x8000, and `cnt` is the claimed number of auxiliary entries.
  // verdefs() writes one such entry whatever `cnt` says.
  uint16_t flags, ndx, cnt;
  // `name` is an offset into the string table of versioned_library(), where 1 gives "libx.so" and
  // 12 gives "V3". `aux_next` is 0 at a proper end of the auxiliary chain.
  uint32_t name, aux_next;
};

// Version definitions, each with one auxiliary entry directly after it; the last record ends the chain.
std::vector<uint8_t> verdefs(const std::vector<verdef_spec>& specs) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < specs.size(); i++) {
    // A 20-byte definition and its 8-byte auxiliary entry make 28 bytes, which is also the
    // distance to the next definition. The hash field at offset 8 stays 0.
    uint8_t r[28] = {};
    kov_store_le16(1, r);
    kov_store_le16(specs[i].flags, r + 2);
    kov_store_le16(specs[i].ndx, r + 4);
    kov_store_le16(specs[i].cnt, r + 6);
    kov_store_le32(20, r + 12);
    // A distance of 0 marks the last definition; the earlier ones point 28 bytes on.
    kov_store_le32(i + 1 < specs.size() ? 28 : 0, r + 16);
    kov_store_le32(specs[i].name, r + 20);
    kov_store_le32(specs[i].aux_next, r + 24);
    out.insert(out.end(), r, r + 28);
  }
  return out;
}

std::string versioned_library(const std::string& name, const std::string& verdef_hex, unsigned verdef_count,
                              const std::string& extra_section = "") {
  // The definition count goes into the section's Info field, separately from the chain in the
  // data, so a test can make them disagree. The version entries belong to the empty symbol, `f`
  // and `g` in this order: `f` has version 3 and `g` version 1.
  return yaml_file(name, header("ELFCLASS64", "ELFDATA2LSB", "ET_DYN", "EM_AARCH64") +
                             "Sections:\n"
                             "  - Name: .dynstr\n    Type: SHT_STRTAB\n    Content: \"006c6962782e736f00563100563300\"\n"
                             "  - Name: .zul.version_d\n    Type: 0x6ffffffd\n    Link: .dynstr\n    Info: " +
                             std::to_string(verdef_count) + "\n    Content: \"" + verdef_hex + "\"\n" + extra_section +
                             "  - Name: .zul.version\n    Type: 0x6fffffff\n    Link: .dynsym\n"
                             "    Entries: [ 0, 3, 1 ]\n"
                             "DynamicSymbols:\n  - Name: f\n    Binding: STB_GLOBAL\n  - Name: g\n"
                             "    Binding: STB_GLOBAL\n");
}

// Returns -1 for a missing dynamic table as well as for a failed read, and leaves `symbols`
// unchanged in the first case. The vector is sized from the bound, so it includes the closing
// null.
int64_t read_dynamic(open_file& f, std::vector<kov_symbol*>& symbols) {
  int64_t bound = f.file->target->dynamic_symbol_table_bound(f.file);
  if (bound <= 0) return -1;
  symbols.resize(static_cast<size_t>(bound / 8));
  return f.file->target->read_dynamic_symbols(f.file, symbols.data());
}

TEST_F(ElfTest, VersionDefinitionsByIndex) {
  // Indices 1 (the base, named after the library) and 3 give three slots with slot 2 empty.
  std::string path = versioned_library("verdef", hex_of(verdefs({{1, 1, 1, 1, 0}, {0, 3, 1, 12, 0}})), 2);
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  std::vector<kov_symbol*> symbols;
  ASSERT_EQ(read_dynamic(f, symbols), 2);
  elf_file_data* d = elf_data(f.file);
  // The array is as long as the highest index and not as the number of records: two records with
  // indices 1 and 3 give three slots, and index i is in slot i - 1.
  ASSERT_EQ(d->version_def_count, 3u);
  EXPECT_STREQ(d->version_defs[0].name, "libx.so");
  EXPECT_EQ(d->version_defs[1].name, nullptr);
  EXPECT_STREQ(d->version_defs[2].name, "V3");
  EXPECT_STREQ(f.file->target->symbol_version_text(f.file, symbols[0], false, nullptr), "V3");
  // The base version is shown as "Base" when the third argument is true and as an empty text when
  // it is false; it is not null, because the symbol does have a version.
  EXPECT_STREQ(f.file->target->symbol_version_text(f.file, symbols[1], true, nullptr), "Base");
  EXPECT_STREQ(f.file->target->symbol_version_text(f.file, symbols[1], false, nullptr), "");
}

TEST_F(ElfTest, MalformedVersionRecords) {
  struct {
    const char* name;
    std::string verdef;
    unsigned count;
    std::string extra;
    // Null where the symbols must still be readable; otherwise the read has to fail with this
    // text.
    const char* message;
    // Compared only in rows without a message.
    uint32_t def_count;
  } cases[] = {
      // The hidden bit alone is no index.
      {"hidden-only", hex_of(verdefs({{1, 1, 1, 1, 0}, {0, 0x8000, 1, 12, 0}})), 2, "",
       ".zul.version_d invalid entry", 0},
      // A count of auxiliaries larger than the chain: the walk ends with the chain.
      {"cnt-too-big", hex_of(verdefs({{1, 1, 1, 1, 0}, {0, 3, 5, 12, 0}})), 2, "", nullptr, 3},
      // A chain longer than the count: the walk stops after the counted entries, inside the array.
      {"chain-too-long", hex_of(verdefs({{1, 1, 1, 1, 0}, {0, 3, 1, 12, 8}})), 2, "", nullptr, 3},
      {"need-too-small", hex_of(verdefs({{1, 1, 1, 1, 0}})), 1,
       "  - Name: .zul.version_r\n    Type: 0x6ffffffe\n    Link: .dynstr\n    Info: 1\n"
       "    Content: \"010001000100000010000000000000\"\n",
       ".zul.version_r invalid entry", 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = versioned_library(std::string("ver-") + c.name, c.verdef, c.count, c.extra);
    if (path.empty()) continue;  // yaml2obj refused the raw section
    open_file f(path);
    ASSERT_TRUE(f.recognized);
    std::vector<kov_symbol*> symbols;
    int64_t n = read_dynamic(f, symbols);
    if (c.message != nullptr) {
      EXPECT_EQ(n, -1);
      EXPECT_TRUE(reported(c.message));
      EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
    } else {
      ASSERT_EQ(n, 2);
      elf_file_data* d = elf_data(f.file);
      EXPECT_EQ(d->version_def_count, c.def_count);
      // The count is what the walk found and not what the record claims: the row that claims 5
      // entries also ends with 1.
      EXPECT_EQ(d->version_defs[2].vd_cnt, 1u);
      EXPECT_STREQ(d->version_defs[2].name, "V3");
    }
  }
}

}  // namespace

namespace {

// The property note of a program is parsed while its sections are built.
TEST_F(ElfTest, PropertyNoteSectionIsParsedOnOpen) {
  // The note is 12 + 4 + 16 = 32 bytes. Unlike in the NoteWalk tests nothing calls the walker
  // here, so the property can only come from opening the file.
  std::vector<uint8_t> desc = prop(0xc0000000, {3, 0, 0, 0});
  std::vector<uint8_t> note(12);
  kov_store_le32(4, &note[0]);
  kov_store_le32(static_cast<uint32_t>(desc.size()), &note[4]);
  kov_store_le32(5, &note[8]);
  note.insert(note.end(), {'Z', 'U', 'L', 0});
  note.insert(note.end(), desc.begin(), desc.end());
  // The section alignment of 8 matches the padding that prop() uses for its records.
  std::string path = yaml_file("property", header("ELFCLASS64", "ELFDATA2LSB", "ET_EXEC", "EM_AARCH64") +
                                               TEXT_SECTION +
                                               "  - Name: .note.zul.property\n    Type: SHT_NOTE\n"
                                               "    Flags: [ SHF_ALLOC ]\n    AddressAlign: 8\n    Content: \"" +
                                               hex_of(note) + "\"\n");
  ASSERT_FALSE(path.empty());
  open_file f(path);
  ASSERT_TRUE(f.recognized);
  EXPECT_STREQ(f.file->target->name, "elf64-littleaarch64");
  elf_property_node* list = elf_data(f.file)->properties;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property.pr_type, AARCH64_FEATURE_PROPERTY);
  // The stored value 3 is the two feature bits 1 and 2 together.
  EXPECT_EQ(list->property.value, AARCH64_FEATURE_BTI | AARCH64_FEATURE_PAC);
  EXPECT_EQ(list->next, nullptr);
}

}  // namespace

namespace {

// A back end whose rule gives an attribute no value kind: the section counts as corrupt from there on; the
// attributes before it stay and the process goes on.
TEST_F(ElfTest, AttributeKindWithoutValueIsACorruptSection) {
  // The hooks and the vector are copies, so the changes below do not touch the built-in ones. They
  // are static because the installed list refers to the vector and the vector to the hooks by
  // pointer.
  static elf_backend_hooks hooks = elf64_generic_hooks;
  hooks.attr_vendor_name = "test";
  // Tag 4 gets kind 0, so the reader knows neither a number nor a string to read for it. Without
  // captures the lambda converts to a plain function pointer.
  hooks.attr_tag_kind = [](unsigned tag) { return tag == 4 ? 0u : ELF_ATTR_TYPE_INT; };
  static kov_target_vector vector = kov_vec_elf64_little;
  vector.name = "elf64-attribute-test";
  vector.backend_data = &hooks;
  static const kov_target_vector* const list[] = {&vector};
  // "A", vendor "test" (0x16 bytes): Tag_File of 0x0d bytes: tag 6 = 5, tag 4 (no kind), tag 8 = 9.
  std::string content = "41" "16000000" "7465737400" "01" "0d000000" "0605" "0401" "0809" "00";
  std::string path = yaml_file("attr-kind", header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "0x1234") + TEXT_SECTION +
                                                "  - Name: .test.attributes\n    Type: 0x6ffffff5\n    Content: \"" +
                                                content + "\"\n");
  ASSERT_FALSE(path.empty());
  // With one vector in the list, detection cannot settle on a built-in one, which would use its
  // own attribute rules.
  kov_install_target_list(list);
  {
    open_file f(path);
    ASSERT_TRUE(f.recognized);
    // Tag 6 comes before the record without a kind and keeps its value, while tag 8 comes after it
    // and was never stored.
    EXPECT_EQ(elf_attr_get_int(f.file, ELF_ATTR_PROC, 6), 5u);
    EXPECT_EQ(elf_attr_get_int(f.file, ELF_ATTR_PROC, 8), 0u);
    EXPECT_TRUE(reported("corrupt attribute section"));
  }
  // Runs after the block has closed the file, which still used the test vector.
  kov_install_target_list({});
}

}  // namespace

namespace {

// The source line of a symbol comes from the program's DWARF data; the debug state is released at close.
TEST_F(ElfTest, SourceLineOfSymbolFromDwarf) {
  if (!have_tool("clang") || !have_tool("ld.lld")) GTEST_SKIP() << "clang or ld.lld not found";
  std::string base = work_dir() + "/lines";
  std::ofstream(base + ".c") << "int square(int x) { return x * x; }\n\nint cube(int x) {\n  return x * square(x);\n}\n"
                                "void _start(void) { cube(3); for (;;) {} }\n";
  std::string cmd = "clang --target=aarch64-linux -g -O0 -c '" + base + ".c' -o '" + base + ".o' && ld.lld '" +
                    base + ".o' -o '" + base + ".exe'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  open_file f(base + ".exe");
  ASSERT_TRUE(f.recognized);
  std::vector<kov_symbol*> symbols(static_cast<size_t>(f.file->target->symbol_table_bound(f.file) / 8));
  int64_t n = f.file->target->read_symbol_table(f.file, symbols.data());
  kov_symbol* cube = nullptr;
  for (int64_t i = 0; i < n; i++)
    if (std::strcmp(symbols[i]->name, "cube") == 0) cube = symbols[i];
  ASSERT_NE(cube, nullptr);
  const char* file_name = nullptr;
  unsigned line = 0;
  ASSERT_TRUE(f.file->target->source_line_of_symbol(f.file, symbols.data(), cube, &file_name, &line));
  ASSERT_NE(file_name, nullptr);
  // The name may come with a directory, so only the last part is looked for.
  EXPECT_NE(std::strstr(file_name, "lines.c"), nullptr);
  EXPECT_EQ(line, 3u);
  const char* function = nullptr;
  // The same place, asked for by section and offset instead of by symbol; the function name must
  // be found too.
  ASSERT_TRUE(f.file->target->nearest_source_line(f.file, symbols.data(), cube->section, cube->value, &file_name,
                                                  &function, &line, nullptr));
  EXPECT_STREQ(function, "cube");
  // At -O0 the call to `square` is not expanded in place, so the address looked up last has no
  // inlined caller.
  EXPECT_FALSE(f.file->target->inlined_caller(f.file, &file_name, &function, &line));
}

}  // namespace
