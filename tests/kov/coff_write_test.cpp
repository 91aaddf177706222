// COFF and PE write side: the object layout and its limits, section names, relocations and symbols as written,
// the image layout and checksum, the faults mended in the writers, and the generic COFF relocate-section routine.
#include "kov/coff.h"
#include "kov/kov-link.h"
#include "tests/kov/coff-copy.h"
#include "tests/kov/coff-test-util.h"
#include "tests/kov/kov-test-util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cofftest::builder;
using cofftest::bytes;
using cofftest::get32;

using cofftest::collect;
using cofftest::messages;
using cofftest::reported;

// Assembles the value little-endian, as COFF stores it, and does no bounds check: a caller has to
// know that at + 1 lies within the bytes. The result is unsigned, so it compares cleanly with
// literals such as 0xffffu.
uint32_t get16(const bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// A test creates a file, fills it through add and symbol, ends it with finish, and then reads the
// bytes back with written() or reopen(). These last two go by path_, which create moves to the
// newest file, so a test that makes two files and reads one must create that one last. Tests that
// copy a file set path_ themselves.
class CoffWrite : public cofftest::message_test {
 protected:
  // A new object file of the vector, for the x86 architecture of its family.
  kov_file* create(const char* target) {
    // The counter gives every file of one test its own name, so the rows of a loop do not write
    // over each other's output.
    path_ = dir_.file("out" + std::to_string(count_++));
    kov_file* f = kov_open_for_writing(path_.c_str(), target);
    if (f == nullptr || !kov_assign_format(f, KOV_FORMAT_OBJECT)) return nullptr;
    // Both "pe-x86-64" and "pei-x86-64" contain the substring, while "coff-i386" and "pe-i386"
    // fall through to the 32-bit machine.
    bool amd64 = std::strstr(target, "x86-64") != nullptr;
    f->target->choose_arch_mach(f, KOV_ARCH_I386, amd64 ? KOV_MACH_X86_64 : KOV_MACH_I386_I386);
    return f;
  }

  // Sets the size without supplying any contents, which lets tests claim sections of gigabytes
  // cheaply. The power is the base-2 logarithm of the alignment, so the default 2 means 4 bytes.
  kov_section* add(kov_file* f, const char* name, kov_section_flags flags, uint64_t size, unsigned power = 2) {
    // The name goes into memory of the file's own pool because callers pass temporaries, such as
    // the string built for ".s0", that are gone when this returns.
    char* copy = static_cast<char*>(kov_pool_alloc(f, std::strlen(name) + 1));
    std::strcpy(copy, name);
    kov_section* s = kov_add_section_anyhow_flags(f, copy, flags);
    s->size = size;
    s->alignment_power = power;
    return s;
  }

  // The name pointer is stored as given and not copied, unlike a section's name in add, so it must
  // outlive the file; the callers here pass literals.
  kov_symbol* symbol(kov_file* f, const char* name, kov_section* section, uint64_t value, kov_symbol_flags flags) {
    kov_symbol* s = f->target->new_symbol(f);
    s->name = name;
    s->section = section;
    s->value = value;
    s->flags = flags;
    return s;
  }

  // Writes the file; a file that cannot be finished is closed without writing.
  bool finish(kov_file* f) {
    // After a failed kov_close_file the file is still open and has to be released by the second
    // call. Either way f is gone on return. Tests read kov_last_error() afterwards, so the second
    // close has to leave the error of the first in place.
    bool ok = kov_close_file(f);
    if (!ok) kov_close_without_writing(f);
    return ok;
  }

  bytes written() { return kovtest::read_file(path_); }

  kov_file* reopen(const char* target) {
    kov_file* f = kov_open_for_reading(path_.c_str(), target);
    if (f == nullptr || !kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
      if (f != nullptr) kov_close_file(f);
      return nullptr;
    }
    // A recognised file is put in open_ and stays usable for the rest of the test; one that is not
    // recognised has already been closed above and is not listed.
    open_.push_back(f);
    return f;
  }

  kovtest::scratch_dir dir_;
  std::string path_;
  // Number of names handed out by create, and by the checksum test that opens its files itself.
  int count_ = 0;
};

constexpr kov_section_flags CODE = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS | KOV_SEC_READONLY;
constexpr kov_section_flags DATA = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_DATA | KOV_SEC_HAS_CONTENTS;

// ---------------------------------------------------------------------------------------------------------------
// Objects

TEST_F(CoffWrite, SectionLimitOfTheFamily) {
  struct row {
    unsigned sections;
    bool written;
  };
  // The two rows sit on either side of the limit. The number in the message is one above the
  // sections added: 32767 sections are reported as 32768.
  for (row r : {row{32766, true}, row{32767, false}}) {
    kov_file* f = create("pe-x86-64");
    ASSERT_NE(f, nullptr);
    for (unsigned i = 0; i < r.sections; ++i) add(f, (".s" + std::to_string(i)).c_str(), 0, 0);
    messages.clear();
    EXPECT_EQ(finish(f), r.written) << r.sections;
    if (!r.written) {
      EXPECT_EQ(kov_last_error(), KOV_ERR_TOO_BIG);
      EXPECT_TRUE(reported("too many sections (32768)"));
    } else {
      // The section count is the 16-bit field at offset 2 of the file header, behind the machine
      // number.
      EXPECT_EQ(get16(written(), 2), r.sections);
    }
  }
}

TEST_F(CoffWrite, AlignmentBeyondTheHeaderField) {
  struct row {
    bool in_link;
    bool written;
    const char* message;
  };
  // The same section is an error outside a link and a warning within one; the link_control pointer
  // set below is what tells the two apart.
  for (row r : {row{false, false, ": section .text: alignment 2**14 not representable"},
                row{true, true, ": warning: section .text: alignment 2**14 not representable"}}) {
    kov_file* f = create("pe-x86-64");
    add(f, ".text", CODE, 16, 14);
    kov_link_info link{};
    link.output_kind = KOV_LINK_OUTPUT_PDE;
    // The file keeps a pointer to this local, so link has to live until finish returns, which the
    // loop body's scope ensures.
    if (r.in_link) coff_data(f)->link_control = &link;
    messages.clear();
    EXPECT_EQ(finish(f), r.written);
    EXPECT_TRUE(reported(r.message)) << r.message;
    if (!r.written) {
      EXPECT_EQ(kov_last_error(), KOV_ERR_NONREPRESENTABLE);
    } else {
      // The first section header starts at 20, behind the file header, and its flags lie 36 bytes
      // in. Bits 20 to 23 hold the alignment power plus one, so 14 stands for 2**13, or 8192
      // bytes: the 2**14 asked for has been lowered by one step.
      EXPECT_EQ((get32(written(), 20 + 36) >> 20) & 0xf, 14u) << "the largest power the field holds";
    }
  }
}

TEST_F(CoffWrite, LongSectionNamesWithoutSymbols) {
  kov_file* f = create("pe-x86-64");
  add(f, ".debug_info", KOV_SEC_DEBUGGING | KOV_SEC_HAS_CONTENTS, 4, 0);
  add(f, ".debug_abbrev", KOV_SEC_DEBUGGING | KOV_SEC_HAS_CONTENTS, 4, 0);
  ASSERT_TRUE(finish(f));
  bytes b = written();
  // Names longer than eight characters are written as a slash and a decimal offset into the string
  // table. The first offset is 4 because the table opens with its own 4-byte length. The explicit
  // string length makes the comparison include the NUL after the digits.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[20]), 3), std::string("/4\0", 3));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[60]), 4), std::string("/16\0", 4)) << "after the first's NUL";
  EXPECT_EQ(get32(b, 12), 0u) << "no symbols";
  EXPECT_NE(get16(b, 18) & COFF_F_LSYMS, 0u);
  uint32_t strings = get32(b, 8);
  ASSERT_NE(strings, 0u) << "the symbol-table position names the string table";
  // The length counts itself: 4 bytes, then 11 characters and a NUL, then 13 characters and a NUL,
  // 30 in all. With no symbol entries ahead of it, the string table begins right at the
  // symbol-table position.
  EXPECT_EQ(get32(b, strings), 4u + 12 + 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[strings + 4]), 26), std::string(".debug_info\0.debug_abbrev\0", 26));
  kov_file* back = reopen("pe-x86-64");
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->first_section->name, ".debug_info");
  EXPECT_STREQ(back->first_section->next->name, ".debug_abbrev");
}

TEST_F(CoffWrite, RelocationCountOverflowEntry) {
  // Must exceed 65535, the most the 16-bit count of a section header can express, or the overflow
  // entry would not be needed.
  constexpr uint32_t COUNT = 70000;
  kov_file* f = create("pe-x86-64");
  kov_section* text = add(f, ".text", CODE, COUNT * 4);
  kov_symbol* target = symbol(f, "target", text, 0, KOV_SYM_GLOBAL);
  // Sized once, up front: list collects pointers to the elements, and a vector that grew would
  // move them.
  std::vector<kov_reloc_entry> relocs(COUNT);
  std::vector<kov_reloc_entry*> list;
  // A relocation refers to the slot that holds the symbol pointer, not to the symbol itself, so
  // the array has to stay in place until the file is finished.
  kov_symbol* symbols[2] = {target, nullptr};
  for (uint32_t i = 0; i < COUNT; ++i) {
    relocs[i] = {&symbols[0], uint64_t{i} * 4, 0, coff_amd64_howto_row(2)};
    list.push_back(&relocs[i]);
  }
  f->target->store_relocs(f, text, list.data(), COUNT);
  ASSERT_TRUE(kov_set_output_symbols(f, symbols, 1));
  std::vector<uint8_t> zeros(COUNT * 4);
  ASSERT_TRUE(kov_write_section_contents(f, text, zeros.data(), 0, zeros.size()));
  ASSERT_TRUE(finish(f));
  bytes b = written();
  // The header field is pinned at its largest value and the flag in the section's characteristics
  // says that the true count is elsewhere, namely in the address field of the first relocation
  // entry.
  EXPECT_EQ(get16(b, 20 + 32), 0xffffu);
  EXPECT_NE(get32(b, 20 + 36) & IMAGE_SCN_LNK_NRELOC_OVFL, 0u);
  uint32_t relocs_at = get32(b, 20 + 24);
  EXPECT_EQ(get32(b, relocs_at), COUNT + 1) << "the overflow entry counts itself";
  // An entry takes 10 bytes: a 4-byte address, a 4-byte symbol index and a 2-byte type. The
  // relocation made with i = 0 has address 0, so that is what the second entry must start with.
  EXPECT_EQ(get32(b, relocs_at + 10), 0u) << "the first relocation follows it";
  kov_file* back = reopen("pe-x86-64");
  ASSERT_NE(back, nullptr);
  // The reader takes the overflow entry off again: 70001 entries in the file give 70000
  // relocations.
  EXPECT_EQ(back->first_section->reloc_count, COUNT);
}

TEST_F(CoffWrite, RelocationAgainstASymbolPastTheTable) {
  kov_file* f = create("pe-x86-64");
  kov_section* text = add(f, ".text", CODE, 8);
  kov_symbol* written_symbol = symbol(f, "written", text, 0, KOV_SYM_GLOBAL);
  // Left out of the list given to kov_set_output_symbols and reachable only through the
  // relocation's own pointer. One entry is written, so 0 is the last valid index and 1 the first
  // that names nothing.
  kov_symbol* missing = symbol(f, "missing", text, 4, KOV_SYM_GLOBAL);
  missing->user_data.i = 1;  // one past the one entry written
  kov_symbol* symbols[2] = {written_symbol, nullptr};
  kov_reloc_entry reloc{&missing, 0, 0, coff_amd64_howto_row(1)};
  kov_reloc_entry* list[1] = {&reloc};
  f->target->store_relocs(f, text, list, 1);
  ASSERT_TRUE(kov_set_output_symbols(f, symbols, 1));
  EXPECT_FALSE(finish(f));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(reported("reloc against a non-existent symbol index: 1"));
}

TEST_F(CoffWrite, PlainCoffCutsAFileNameToItsAuxEntry) {
  // The symbol comes from another file, which outlives the output.
  kov_file* holder = create("coff-i386");
  kov_symbol* source = symbol(holder, "twenty_characters.cc", &kov_absolute_section, 0, KOV_SYM_FILE);
  // Created after the holder so that path_ names this file when written() is called. The symbol
  // belongs to the holder because finish releases f, and source->name is still read after that.
  kov_file* f = create("coff-i386");
  kov_symbol* symbols[2] = {source, nullptr};
  ASSERT_TRUE(kov_set_output_symbols(f, symbols, 1));
  ASSERT_TRUE(finish(f));
  // Plain COFF has room for 14 name bytes in the aux entry of a file symbol, so the 20 characters
  // lose their last six.
  EXPECT_STREQ(source->name, "twenty_charact") << "cut in the symbol as well";
  bytes b = written();
  uint32_t table = get32(b, 8);
  ASSERT_EQ(get32(b, 12), 2u) << "the file symbol and its aux entry";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[table]), 5), ".file");
  EXPECT_EQ(b[table + 16], C_FILE);
  // Compares all 18 bytes of the aux entry: the 14 that hold the name and the four behind it,
  // which must be zero. No terminator is stored, as the name fills its field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[table + 18]), 18), std::string("twenty_charact\0\0\0\0", 18));
  kov_close_without_writing(holder);
}

// The line numbers of a function follow its symbol into the output: the function start names the symbol's new
// index, the aux entry points at the function's entries.
TEST_F(CoffWrite, LineNumbersFollowTheirFunction) {
  builder in;
  in.sections.push_back({".text", bytes(16, 0x90), 0x60500020, {}, {{3, 0}, {4, 2}, {8, 3}}, 0, 0, false});
  in.symbols.push_back({".text", 0, 1, 0, C_STAT, {cofftest::section_aux(16, 0)}});
  in.symbols.push_back({"data", 0, 1, 0, C_EXT, {}});
  // All zero, so the input names no position for the function's line entries; the pointer checked
  // at the end has to come from the writer.
  std::array<uint8_t, 18> function_aux{};
  in.symbols.push_back({"f", 0, 1, 0x20, C_EXT, {function_aux}});
  std::string input = dir_.file("lines.o");
  kovtest::write_file(input, in.build());
  path_ = dir_.file("lines-copy.o");
  cofftest::copy_state c;
  // An empty string is the success result of copy_file, so a failure prints its text in the
  // assertion.
  ASSERT_EQ(cofftest::copy_file(c, input.c_str(), path_.c_str(), nullptr), "");
  bytes b = written();
  EXPECT_EQ(get16(b, 20 + 34), 3u);
  uint32_t lines = get32(b, 20 + 28), table = get32(b, 8);
  ASSERT_NE(lines, 0u);
  // "f" is a function: it goes ahead of the global data symbol.
  uint32_t index = 0;
  // Byte 17 of a symbol entry is its number of aux entries. Stepping over them keeps the bytes of
  // an aux entry from being taken for a symbol name.
  for (uint32_t i = 0; i < get32(b, 12); i += 1 + b[table + 18 * i + 17])
    if (std::memcmp(&b[table + 18 * i], "f\0", 2) == 0) index = i;
  // "f" had index 3 in the input. In the output ".text" and its aux entry take 0 and 1, "f" takes
  // 2 with its aux entry at 3, and "data" moves behind them.
  EXPECT_EQ(index, 2u);
  // Line entries are 6 bytes, a 4-byte index or address and a 2-byte line number. The start entry
  // must hold the new index 2; an index copied unchanged would still say 3 and point at the aux
  // entry.
  EXPECT_EQ(get32(b, lines), index);
  EXPECT_EQ(get16(b, lines + 4), 0u);
  EXPECT_EQ(get32(b, lines + 6), 4u);
  EXPECT_EQ(get16(b, lines + 10), 2u);
  EXPECT_EQ(get32(b, lines + 12), 8u);
  EXPECT_EQ(get16(b, lines + 16), 3u);
  EXPECT_EQ(get32(b, table + 18 * (index + 1) + 8), lines) << "the aux entry's line-number pointer";
  // The flag says that line numbers were stripped, so it has to be clear in a file that has some.
  EXPECT_EQ(get16(b, 18) & COFF_F_LNNO, 0u);
}

// Plain COFF: section-relative values get the section's address, and the 32-bit machine flag is set.
TEST_F(CoffWrite, PlainCoffValuesAreAbsolute) {
  builder in;
  in.machine = COFF_MACHINE_I386;
  // The two 0x1000 values are the section's addresses. The symbol below lies 4 bytes in, and its
  // value in the file is the full 0x1004.
  in.sections.push_back({".text", bytes(16, 0x90), 0x20, {}, {}, 0x1000, 0x1000, false});
  in.symbols.push_back({"f", 0x1004, 1, 0x20, C_EXT, {}});
  std::string input = dir_.file("plain.o");
  kovtest::write_file(input, in.build());
  path_ = dir_.file("plain-copy.o");
  cofftest::copy_state c;
  ASSERT_EQ(cofftest::copy_file(c, input.c_str(), path_.c_str(), "coff-i386"), "");
  bytes b = written();
  EXPECT_EQ(get16(b, 0), COFF_MACHINE_I386);
  EXPECT_NE(get16(b, 18) & COFF_F_AR32WR, 0u);
  EXPECT_EQ(get32(b, 20 + 8), 0x1000u) << "the physical address is the LMA";
  // Exact equality matters here: the bits that hold an alignment in a PE object must all be zero
  // in plain COFF.
  EXPECT_EQ(get32(b, 20 + 36), STYP_TEXT) << "no alignment field";
  // A writer that stored the offset within the section would leave 4 here, and one that added the
  // address twice 0x2004.
  EXPECT_EQ(get32(b, get32(b, 8) + 8), 0x1004u);
}

// A record that keeps long names in a ".debug" section stores each behind its length, where the symbol points.
TEST_F(CoffWrite, NamesKeptInTheDebugSection) {
  // The hooks are a global that later tests use too. The initializer saves the present hook and
  // the destructor puts it back, also when a failed ASSERT leaves the test early.
  struct saved_hook {
    bool (*hook)(kov_file*, const coff_internal_symbol*) = pe_x86_64_hooks.symbol_name_in_debug;
    ~saved_hook() { pe_x86_64_hooks.symbol_name_in_debug = hook; }
  } saved;
  pe_x86_64_hooks.symbol_name_in_debug = [](kov_file*, const coff_internal_symbol*) { return true; };
  kov_file* f = create("pe-x86-64");
  kov_section* text = add(f, ".text", CODE, 4);
  // Given 16 bytes on purpose. The one name needs 14, two for the length and twelve for the text
  // with its NUL, so two are left over and the message expected at the end appears, though finish
  // still succeeds.
  kov_section* debug = add(f, ".debug", KOV_SEC_DEBUGGING | KOV_SEC_HAS_CONTENTS, 16, 0);
  kov_symbol* named = symbol(f, "a_long_name", text, 0, KOV_SYM_GLOBAL);
  kov_symbol* symbols[2] = {named, nullptr};
  ASSERT_TRUE(kov_set_output_symbols(f, symbols, 1));
  ASSERT_TRUE(finish(f));
  bytes b = written();
  // The second section header begins at 20 + 40, and the file position of the section's data is 20
  // bytes into it.
  uint32_t table = get32(b, 8), at = get32(b, 20 + 40 + 20);
  // Four zero bytes in place of a short name say that the next four are an offset. It is 2 and not
  // 0 because it points at the text, past the length.
  EXPECT_EQ(get32(b, table), 0u);
  EXPECT_EQ(get32(b, table + 4), 2u) << "the name behind its 16-bit length";
  EXPECT_EQ(get16(b, at), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 2])), "a_long_name");
  EXPECT_TRUE(reported("coffgen:1428")) << "the section holds more than the names";
  (void)debug;
}

// The writer's mends: positions beyond 32 bits, relocations of a file without symbols, the entries of a file
// symbol made elsewhere, the COMDAT mark of sections that are not link-once, and records of a shared-library section.

TEST_F(CoffWrite, FilePositionsBeyond4GiBAreRefused) {
  struct row {
    const char* target;
    uint64_t first_vma;
  };
  for (row r : {row{"pe-x86-64", 0}, row{"pei-x86-64", 0x140001000}}) {
    kov_file* f = create(r.target);
    // A first address of 0 doubles as the mark of the object row, which has no image header to set
    // up.
    if (r.first_vma != 0) {
      pe_data(f)->pe_header.file_alignment = 0x200;
      pe_data(f)->pe_header.section_alignment = 0x1000;
      pe_data(f)->pe_header.image_base = 0x140000000;
    }
    // Each section claims 2 GiB, so the two together reach 4 GiB even before the headers are
    // counted. No contents are supplied.
    kov_section* a = add(f, ".a", DATA, 0x80000000, 0);
    kov_section* b = add(f, ".b", DATA, 0x80000000, 0);
    a->vma = r.first_vma;
    // Starts exactly where .a ends, so that the two do not overlap and the file positions are what
    // gets refused.
    b->vma = r.first_vma + 0x80000000;
    messages.clear();
    EXPECT_FALSE(finish(f)) << r.target;
    EXPECT_EQ(kov_last_error(), KOV_ERR_TOO_BIG) << r.target;
    EXPECT_STREQ(kov_error_text(kov_last_error()), "file too big");
    EXPECT_TRUE(reported("beyond the 4 GiB")) << r.target;
    EXPECT_LT(written().size(), 4096u) << "nothing was written at a position cut to 32 bits";
  }
}

TEST_F(CoffWrite, RelocationsAreWrittenWithoutSymbols) {
  // kov_set_output_symbols is not called on this file, so the relocation has to reach the output
  // without a symbol table.
  kov_file* f = create("pe-x86-64");
  kov_section* text = add(f, ".text", CODE, 8);
  kov_reloc_entry reloc{kov_absolute_section.symbol_ptr, 0, 0, coff_amd64_howto_row(1)};
  kov_reloc_entry* list[1] = {&reloc};
  f->target->store_relocs(f, text, list, 1);
  uint8_t zeros[8] = {};
  ASSERT_TRUE(kov_write_section_contents(f, text, zeros, 0, 8));
  ASSERT_TRUE(finish(f));
  bytes b = written();
  uint32_t at = get32(b, 20 + 24);
  ASSERT_NE(at, 0u);
  // The index is -1 as an unsigned 32-bit number, since the absolute section has no entry in the
  // table.
  EXPECT_EQ(get32(b, at + 4), 0xffffffffu) << "against the absolute section";
  EXPECT_EQ(get16(b, at + 8), 1u);
  kov_file* back = reopen("pe-x86-64");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->first_section->reloc_count, 1u);
}

TEST_F(CoffWrite, AFileSymbolMadeElsewhereCountsItsAuxEntry) {
  kov_file* f = create("pe-x86-64");
  kov_section* text = add(f, ".text", CODE, 8);
  // Made by new_symbol and not read from a COFF file, so it arrives without an aux entry; the
  // writer has to add one and count it before it numbers the symbols that follow.
  kov_symbol* source = symbol(f, "source.c", &kov_absolute_section, 0, KOV_SYM_FILE);
  kov_symbol* target = symbol(f, "target", text, 0, KOV_SYM_GLOBAL);
  kov_symbol* symbols[3] = {source, target, nullptr};
  kov_reloc_entry reloc{&symbols[1], 0, 0, coff_amd64_howto_row(1)};
  kov_reloc_entry* list[1] = {&reloc};
  f->target->store_relocs(f, text, list, 1);
  ASSERT_TRUE(kov_set_output_symbols(f, symbols, 2));
  ASSERT_TRUE(finish(f)) << (messages.empty() ? "" : messages.back());
  bytes b = written();
  EXPECT_EQ(get32(b, 12), 3u);
  // "source.c" is 0, its aux entry 1 and "target" 2. If the aux entry went uncounted, the
  // relocation would name index 1, which is the aux entry.
  EXPECT_EQ(get32(b, get32(b, 20 + 24) + 4), 2u) << "behind the file symbol and its aux entry";
}

TEST_F(CoffWrite, ComdatSectionsKeepTheirMarkAndSelection) {
  builder in;
  // The flags of the three sections include 0x1000, the COMDAT bit that has to survive the copy.
  in.sections.push_back({".text$a", {0xc3, 0, 0, 0}, 0x60501020, {}, {}, 0, 0, false});
  in.sections.push_back({".pdata$a", {1, 2, 3, 4}, 0x40301040, {}, {}, 0, 0, false});
  in.sections.push_back({".text$b", {0xc3, 0, 0, 0}, 0x60501020, {}, {}, 0, 0, false});
  in.symbols.push_back({".text$a", 0, 1, 0, C_STAT, {cofftest::section_aux(4, COMDAT_NODUPLICATES)}});
  in.symbols.push_back({"a", 0, 1, 0x20, C_EXT, {}});
  // The last argument is the number of the section this one goes with: .pdata$a is kept or dropped
  // together with section 1, .text$a.
  in.symbols.push_back({".pdata$a", 0, 2, 0, C_STAT, {cofftest::section_aux(4, COMDAT_ASSOCIATIVE, 1)}});
  in.symbols.push_back({".text$b", 0, 3, 0, C_STAT, {cofftest::section_aux(4, COMDAT_ANY)}});
  in.symbols.push_back({"b", 0, 3, 0x20, C_EXT, {}});
  std::string input = dir_.file("comdat.o");
  kovtest::write_file(input, in.build());
  path_ = dir_.file("comdat-copy.o");
  cofftest::copy_state c;
  ASSERT_EQ(cofftest::copy_file(c, input.c_str(), path_.c_str(), nullptr), "");
  bytes b = written();
  for (unsigned i = 0; i < 3; ++i) EXPECT_NE(get32(b, 20 + 40 * i + 36) & IMAGE_SCN_LNK_COMDAT, 0u) << i;
  kov_file* back = reopen("pe-x86-64");
  ASSERT_NE(back, nullptr);
  std::vector<uint8_t> selections;
  uint32_t table = get32(b, 8), count = get32(b, 12);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &b[table + 18 * i];
    // Byte 16 is the storage class and byte 17 the number of aux entries, so this picks the
    // section symbols; "a" and "b" are external and are passed over. In the aux entry that
    // follows, byte 14 is the selection and bytes 12 and 13 the associated section.
    if (e[16] == C_STAT && e[17] == 1) {
      selections.push_back(b[table + 18 * (i + 1) + 14]);
      if (b[table + 18 * (i + 1) + 14] == COMDAT_ASSOCIATIVE) {
        EXPECT_EQ(get16(b, table + 18 * (i + 1) + 12), 1u) << "associated with the first section";
      }
    }
  }
  EXPECT_EQ(selections, (std::vector<uint8_t>{COMDAT_NODUPLICATES, COMDAT_ASSOCIATIVE, COMDAT_ANY}));
}

TEST_F(CoffWrite, APeFileNameSpansItsAuxEntriesAgain) {
  builder in;
  in.sections.push_back({".text", {0xc3, 0, 0, 0}, 0x60500020, {}, {}, 0, 0, false});
  // The name has 28 characters: 18 fill the first aux entry and 10 go into the second, whose other
  // bytes stay zero. Unlike plain COFF, PE lets a file name run on through consecutive aux
  // entries.
  std::string name = "a/longer/source/name/of/31.c";
  std::array<uint8_t, 18> first{}, second{};
  std::memcpy(first.data(), name.data(), 18);
  std::memcpy(second.data(), name.data() + 18, name.size() - 18);
  in.symbols.push_back({".file", 0, -2, 0, C_FILE, {first, second}});
  std::string input = dir_.file("file.o");
  kovtest::write_file(input, in.build());
  path_ = dir_.file("file-copy.o");
  cofftest::copy_state c;
  ASSERT_EQ(cofftest::copy_file(c, input.c_str(), path_.c_str(), nullptr), "");
  bytes b = written();
  uint32_t table = get32(b, 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[table + 18]), 18), name.substr(0, 18));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[table + 36]), name.size() - 18), name.substr(18));
}

// A shared-library section is written as whole records, each opening with its length in 32-bit words; the LMA
// counts them. Records that do not fill the bytes written, or run past them, are refused with a message.
TEST_F(CoffWrite, SharedLibraryRecordsMustFillTheirSection) {
  struct row {
    const char* name;
    const char* target;
    std::vector<uint8_t> records;
    bool written;
    uint64_t counted;
  };
  // A length counts its own word. In the first row 2 covers 8 bytes and 1 covers 4, which makes
  // the 12 written. In the third, the zero length stops the walk after one record. In the fourth,
  // the second record claims 8 bytes where 4 are left, yet is counted before it is refused. Two
  // bytes cannot hold a length at all, so nothing is counted.
  const row rows[] = {
      {"two_records", "coff-i386", {2, 0, 0, 0, 'a', 'b', 'c', 0, 1, 0, 0, 0}, true, 2},
      {"two_records_pe", "pe-i386", {2, 0, 0, 0, 'a', 'b', 'c', 0, 1, 0, 0, 0}, true, 2},
      {"length_zero_before_the_end", "coff-i386", {2, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0}, false, 1},
      {"record_past_the_end", "coff-i386", {2, 0, 0, 0, 'a', 'b', 'c', 0, 2, 0, 0, 0}, false, 2},
      {"shorter_than_a_length", "pe-i386", {1, 0}, false, 0},
  };
  for (const row& r : rows) {
    messages.clear();
    kov_file* f = create(r.target);
    kov_section* lib = add(f, ".lib", KOV_SEC_HAS_CONTENTS, r.records.size(), 0);
    EXPECT_EQ(kov_write_section_contents(f, lib, r.records.data(), 0, r.records.size()), r.written) << r.name;
    EXPECT_EQ(lib->lma, r.counted) << r.name;
    // The message must appear exactly when the write is refused, so an accepted row that also
    // complains fails as well.
    EXPECT_EQ(reported("the lengths of its records do not add up to the " + std::to_string(r.records.size()) +
                       " bytes written"),
              !r.written)
        << r.name;
    EXPECT_FALSE(reported("assertion")) << r.name;
    if (r.written) EXPECT_TRUE(finish(f)) << r.name;
    else kov_close_without_writing(f);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Images

struct image_setup {
  // The tests fill this struct with unnamed values in braces, so the order of the members is part
  // of its use: swapping the two alignments or the two flags would still compile.
  uint32_t file_alignment = 0x200;
  uint32_t section_alignment = 0x1000;
  bool executable = true;
  bool in_link = false;
};

class CoffImage : public CoffWrite {
 protected:
  // The addresses in the image tests build on this base of 0x140000000, with the first section
  // normally one page above it. An image that is not executable gets neither the demand-paged flag
  // nor a start address.
  kov_file* create_image(const image_setup& s) {
    kov_file* f = create("pei-x86-64");
    pe_optional_header& h = pe_data(f)->pe_header;
    h.file_alignment = s.file_alignment;
    h.section_alignment = s.section_alignment;
    h.image_base = 0x140000000;
    if (s.executable) {
      kov_store_file_flags(f, KOV_FILE_EXEC_P | KOV_FILE_D_PAGED);
      kov_store_start_address(f, 0x140001000);
    }
    // Points at a member of the fixture and not at a local, so it stays valid after this function
    // returns.
    if (s.in_link) coff_data(f)->link_control = &link_;
    return f;
  }
  kov_link_info link_{};
};

TEST_F(CoffImage, PagesOfTheFileAlignment) {
  struct row {
    uint32_t file_alignment;
    bool in_link;
    uint64_t size;
  };
  // For 100 bytes of data: with no file alignment given, a copy falls back to 512 and pads to
  // that, a link leaves the size at 100, and an alignment of 0x400 pads to 0x400.
  for (row r : {row{0, false, 512}, row{0, true, 100}, row{0x400, false, 0x400}}) {
    kov_file* f = create_image({r.file_alignment, 0x1000, false, r.in_link});
    kov_section* data = add(f, ".data", DATA, 100, 0);
    data->vma = 0x140001000;
    ASSERT_TRUE(pe_image_layout_sections(f));
    EXPECT_EQ(data->size, r.size) << r.file_alignment << " " << r.in_link;
    kov_close_without_writing(f);
  }
}

TEST_F(CoffImage, SmallSectionAlignmentIsNotDemandPaged) {
  for (uint32_t alignment : {0x200u, 0x1000u}) {
    kov_file* f = create_image({0x200, alignment, true, false});
    kov_section* text = add(f, ".text", CODE, 16, 0);
    // Lies 0x100 past a multiple of 0x200, so a file position that follows the address can be told
    // from one that is merely aligned.
    text->vma = 0x140001300;
    ASSERT_TRUE(pe_image_layout_sections(f));
    bool paged = alignment > 4095;
    EXPECT_EQ((f->flags & KOV_FILE_D_PAGED) != 0, paged);
    // With a page-sized section alignment, position and address agree modulo 0x200, both leaving
    // 0x100. With the smaller alignment the layout clears the paged flag that create_image set,
    // and they no longer agree.
    EXPECT_EQ(static_cast<uint64_t>(text->file_pos) % 0x200 == text->vma % 0x200, paged) << alignment;
    kov_close_without_writing(f);
  }
}

TEST_F(CoffImage, EmptySectionsShareNumberOne) {
  kov_file* f = create_image({});
  // Added in the order c, a, b so that the sorting by address shows.
  kov_section* c = add(f, ".c", DATA, 0);
  kov_section* a = add(f, ".a", DATA, 0);
  kov_section* b = add(f, ".b", DATA, 16);
  a->vma = 0x140001000;
  b->vma = 0x140002000;
  c->vma = 0x140003000;
  ASSERT_TRUE(pe_image_layout_sections(f));
  EXPECT_EQ(f->first_section, a) << "in VMA order";
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  // Empty sections take no number of their own: a gets 1 ahead of any contents, b is the first
  // section with contents and is 1 as well, and c behind it does not move on to 2.
  EXPECT_EQ(a->target_index, 1);
  EXPECT_EQ(b->target_index, 1);
  EXPECT_EQ(c->target_index, 1);
  kov_close_without_writing(f);
}

TEST_F(CoffImage, HeaderFlagsAndOptionalHeader) {
  struct row {
    bool executable;
    bool reloc_section;
  };
  for (row r : {row{true, false}, row{true, true}, row{false, false}}) {
    kov_file* f = create_image({0x200, 0x1000, r.executable, false});
    kov_section* text = add(f, ".text", CODE, 16, 4);
    text->vma = 0x140001000;
    if (r.reloc_section) add(f, ".reloc", DATA | KOV_SEC_READONLY, 12, 2)->vma = 0x140002000;
    ASSERT_TRUE(finish(f));
    bytes b = written();
    // The PE signature follows the 0x80 bytes at the start of the file, which puts the file header
    // at 132. The optional header's size is at 132 + 16 and the flags at 132 + 18.
    uint32_t flags = get16(b, 150);
    // The flag says that base relocations were stripped, so a .reloc section must clear it.
    EXPECT_EQ((flags & COFF_F_RELFLG) != 0, !r.reloc_section);
    EXPECT_EQ((flags & COFF_F_EXEC) != 0, r.executable);
    EXPECT_EQ(get16(b, 148), r.executable ? PE32PLUS_OPTIONAL_HEADER_SIZE : 0u);
    // Without an optional header the section headers follow the file header, and there is no checksum.
    if (!r.executable) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[152]), 5), ".text");
    } else {
      // The checksum is 64 bytes into the optional header, which comes after the 4-byte signature
      // and the 20-byte file header.
      EXPECT_NE(get32(b, 0x80 + 24 + 64), 0u);
    }
  }
}

TEST_F(CoffImage, ChecksumCountsAnOddLastByte) {
  path_ = dir_.file("odd");
  // Opened directly and given raw bytes: the checksum routine works on what is in the file
  // already, so no format or sections are needed.
  kov_file* f = kov_open_for_writing(path_.c_str(), "pei-x86-64");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> contents(131, 0);
  contents[60] = 0x10;   // e_lfanew: the checksum field lies at 0x10 + 88
  contents[130] = 0x01;  // the last byte, alone
  ASSERT_EQ(kov_io_write(contents.data(), contents.size(), f), 131);
  ASSERT_TRUE(pe_write_image_checksum(f));
  // Closes without the normal writing step, which would add headers; the bytes and the checksum
  // already in the file stay.
  kov_close_without_writing(f);
  bytes b = written();
  ASSERT_EQ(b.size(), 131u);
  // Two words are not zero, 0x0010 at offset 60 and the last byte read as 0x0001. The length 131
  // is added to them, giving 148.
  EXPECT_EQ(get32(b, 0x10 + 88), 0x10u + 0x01 + 131);
}

TEST_F(CoffImage, PageSizeWithTheTopBitIsRefused) {
  kov_file* f = create_image({0x80000000, 0x1000, true, false});
  add(f, ".text", CODE, 16)->vma = 0x140001000;
  EXPECT_FALSE(pe_image_layout_sections(f));
  EXPECT_EQ(kov_last_error(), KOV_ERR_TOO_BIG);
  EXPECT_TRUE(reported("page size is too large (0x80000000)"));
  kov_close_without_writing(f);
}

// A file alignment above the 64 KiB an image can have (one a damaged image claims, copied) would pad every
// section with zeros no input holds: it is refused before anything is written.
TEST_F(CoffImage, FileAlignmentAbove64KiBIsRefused) {
  struct row {
    uint32_t file_alignment;
    bool laid_out;
  };
  // 0x10000 is the largest alignment accepted and pads the 16 bytes of .text to 64 KiB. 0x10200 is
  // one 512-byte step above it.
  for (row r : {row{0x10000, true}, row{0x10200, false}, row{0x7265656c, false}}) {
    messages.clear();
    kov_file* f = create_image({r.file_alignment, 0x1000, true, false});
    kov_section* text = add(f, ".text", CODE, 16);
    text->vma = 0x140001000;
    EXPECT_EQ(pe_image_layout_sections(f), r.laid_out) << std::hex << r.file_alignment;
    if (r.laid_out) {
      EXPECT_EQ(text->size, r.file_alignment);
    } else {
      EXPECT_EQ(kov_last_error(), KOV_ERR_TOO_BIG);
      char text_of_report[64];
      std::snprintf(text_of_report, sizeof text_of_report, "page size is too large (0x%x)", r.file_alignment);
      EXPECT_TRUE(reported(text_of_report)) << text_of_report;
    }
    kov_close_without_writing(f);
  }
}

// A linked section's bytes in the file end with its last input that has contents: uninitialised data after it
// (".bss" joined to ".data") takes only memory, as lld-link lays it out; uninitialised data before initialised
// data is in the file as zeros. The virtual size is the whole section either way.
struct piece {
  bool contents;  // an input section with contents, or the driver's own data (data_order)
  // Place in the output section. A piece with contents may have size 0 and then contributes no
  // bytes to the file.
  uint64_t offset, size;
  // Bytes carried by the link order itself, with no input section behind them; for such a piece
  // the contents member is not looked at.
  bool data_order = false;
};

struct linked_section_case {
  const char* name;
  std::vector<piece> pieces;  // none: the section was not linked (a copy), all of it is in the file
  uint64_t section_size;
  uint64_t file_size;
};

// The file size is the end of the last piece with contents, rounded up to 0x200. Data ending at 4
// gives 0x200; data after 0x100000 bytes of bss ends at 0x100004 and gives 0x100200; the driver's
// data ends at 0x1008 and gives 0x1200. Where no piece brings bytes the size is 0.
const linked_section_case linked_section_cases[] = {
    {"data then bss", {{true, 0, 4}, {false, 0x10, 0x100000}}, 0x100010, 0x200},
    {"empty data then bss", {{true, 0, 0}, {false, 0, 0x100000}}, 0x100000, 0},
    {"bss then data", {{false, 0, 0x100000}, {true, 0x100000, 4}}, 0x100004, 0x100200},
    {"bss then the driver's data", {{false, 0, 0x1000}, {true, 0x1000, 8, true}}, 0x1008, 0x1200},
    {"bss alone", {{false, 0, 0x1000}}, 0x1000, 0},
    {"not linked", {}, 0x1000, 0x1000},
};

TEST_F(CoffImage, LinkedSectionsHoldTheirInitialisedBytesInTheFile) {
  for (const linked_section_case& c : linked_section_cases) {
    kov_file* f = create_image({0x200, 0x1000, false, true});
    // Holds the input sections the link orders point to, so it has to stay open until the layout
    // has run.
    kov_file* inputs = create("pe-x86-64");
    kov_section* data = add(f, ".data", DATA, c.section_size);
    data->vma = 0x140001000;
    for (const piece& p : c.pieces) {
      kov_link_order_entry* order = kov_append_link_order(f, data);
      ASSERT_NE(order, nullptr);
      order->offset = p.offset;
      order->size = p.size;
      if (p.data_order) {
        order->kind = LINK_ORDER_DATA;
        continue;
      }
      kov_section* in = add(inputs, p.contents ? ".data" : ".bss", p.contents ? DATA : KOV_SEC_ALLOC, p.size);
      in->output_section = data;
      in->output_offset = p.offset;
      order->kind = LINK_ORDER_INPUT_SECTION;
      order->u.indirect.section = in;
    }
    ASSERT_TRUE(pe_image_layout_sections(f)) << c.name;
    // The layout replaces the size set above with the size in the file; the whole size survives as
    // the virtual size.
    EXPECT_EQ(data->size, c.file_size) << c.name;
    EXPECT_EQ(coff_extra(data)->pe->virtual_size, c.section_size) << c.name;
    kov_close_without_writing(inputs);
    kov_close_without_writing(f);
  }
}

// The checksum is the file's 16-bit words summed with their carries folded back in, plus its length: files of
// lengths that are odd, that end inside a 64-bit word and that span several read pieces, with bytes whose sums
// carry often, give what the word-by-word sum gives.
uint32_t word_by_word_checksum(const bytes& b) {
  uint32_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 2) {
    // An odd last byte is taken as the low half of a word whose high half is zero.
    sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    // One fold per word is enough: the largest sum, 0xffff + 0xffff = 0x1fffe, becomes 0xfffe + 1
    // = 0xffff.
    sum = (sum + (sum >> 16)) & 0xffff;
  }
  // The length is added after the last fold and is not folded itself, so the result may need more
  // than 16 bits.
  return sum + static_cast<uint32_t>(b.size());
}

TEST_F(CoffImage, ChecksumIsTheFoldedSumOfTheWords) {
  struct row {
    const char* name;
    size_t size;
    int fill;  // a byte value, or -1 for bytes of a fixed pseudo-random sequence
  };
  for (row r : {row{"odd length", 0xa1, -1}, row{"inside a word", 0x1003, -1}, row{"all ones", 0x20006, 0xff},
                row{"a piece and a byte", 0x10001, -1}, row{"several pieces", 0x3000b, -1},
                row{"all ones, several pieces", 0x40000, 0xff}, row{"zeros", 0x100, 0}}) {
    bytes contents(r.size);
    // Starting from the same number in each row makes every run use the same bytes, so a failure
    // can be repeated.
    uint32_t state = 12345;
    for (uint8_t& c : contents) {
      state = state * 1103515245 + 12345;
      // Takes bits 16 to 23 of the state because the low bits of such a generator repeat after
      // short periods.
      c = r.fill >= 0 ? static_cast<uint8_t>(r.fill) : static_cast<uint8_t>(state >> 16);
    }
    contents[60] = 0x40;  // e_lfanew: the checksum field lies at 0x40 + 88
    contents[61] = 0;
    path_ = dir_.file(std::string("sum") + std::to_string(count_++));
    kov_file* f = kov_open_for_writing(path_.c_str(), "pei-x86-64");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(kov_io_write(contents.data(), contents.size(), f), static_cast<int64_t>(contents.size()));
    ASSERT_TRUE(pe_write_image_checksum(f)) << r.name;
    kov_close_without_writing(f);
    // The checksum is taken with its own field as zero, so the expected sum needs those four bytes
    // cleared. The file has been written by now and is not affected. Even the shortest row has
    // room: the field ends at 156 and the file at 161.
    std::memset(&contents[0x40 + 88], 0, 4);
    bytes b = written();
    ASSERT_EQ(b.size(), r.size) << r.name;
    EXPECT_EQ(get32(b, 0x40 + 88), word_by_word_checksum(contents)) << r.name;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The generic relocate-section routine

struct link_report {
  std::vector<std::string> undefined;
  std::vector<std::string> overflows;
};
// The link callbacks are plain functions and are not handed the fixture, so they find the running
// test's report here. SetUp sets it and TearDown clears it.
link_report* current_report = nullptr;

void on_undefined(kov_link_info*, const char* name, kov_file*, kov_section*, uint64_t address, bool) {
  current_report->undefined.push_back(std::string(name) + "@" + std::to_string(address));
}
void on_overflow(kov_link_info*, kov_link_symbol_entry*, const char* name, const char* howto, uint64_t, kov_file*,
                 kov_section*, uint64_t) {
  // A null name is recorded as "(entry)", which is what the overflow test expects for a symbol
  // that has a link entry.
  current_report->overflows.push_back(std::string(name != nullptr ? name : "(entry)") + " " + howto);
}

// An input object with the symbols the cases name, an image output whose ".text" takes its ".text" 0x10 bytes in,
// and the link entries a COFF link would have made.
class CoffRelocate : public CoffWrite {
 protected:
  enum : int32_t {
    // These are raw indices, in which aux entries count. Index 2 is missing because it is the aux
    // entry of "weak", and COUNT, 9, includes it.
    TARGET = 0, WEAK = 1, FALLBACK = 3, LOCAL_ABS = 4, UNDEFINED = 5, FAR = 6, PLAIN_WEAK = 7, LOCAL_COMMON = 8,
    COUNT = 9
  };

  void SetUp() override {
    CoffWrite::SetUp();
    current_report = &report_;
    builder in;
    in.sections.push_back({".text", bytes(16, 0), 0x60500020, {}, {}, 0, 0, false});
    std::array<uint8_t, 18> weak_aux{};
    weak_aux[0] = FALLBACK;  // the default symbol's index
    in.symbols.push_back({"target", 4, 1, 0x20, C_EXT, {}});
    in.symbols.push_back({"weak", 0, 0, 0, C_NT_WEAK, {weak_aux}});
    in.symbols.push_back({"fallback", 8, 1, 0, C_EXT, {}});
    in.symbols.push_back({"local_abs", 0x1234, -1, 0, C_STAT, {}});
    in.symbols.push_back({"undefined", 0, 0, 0, C_EXT, {}});
    in.symbols.push_back({"far", 0, 0, 0, C_EXT, {}});
    in.symbols.push_back({"plain_weak", 0, 0, 0, C_NT_WEAK, {}});
    in.symbols.push_back({"lcommon", 16, 0, 0, C_STAT, {}});
    std::string input = dir_.file("relocs.o");
    kovtest::write_file(input, in.build());
    input_ = kov_open_for_reading(input.c_str(), "pe-x86-64");
    ASSERT_TRUE(input_ != nullptr && kov_recognize_format(input_, KOV_FORMAT_OBJECT));
    // Ties the enum to the order in which the symbols were added: a symbol or aux entry added to
    // one and not the other shows up here.
    ASSERT_EQ(coff_data(input_)->raw_symbol_count, uint32_t{COUNT});
    text_ = input_->first_section;

    output_ = create("pei-x86-64");
    pe_data(output_)->pe_header.image_base = 0x140000000;
    kov_section* out = add(output_, ".text", CODE, 0x100);
    out->vma = 0x140001000;
    text_->output_section = out;
    // With the output section at 0x140001000, this puts the input's first byte at 0x140001010, the
    // base of the addresses expected below.
    text_->output_offset = 0x10;

    // Internal symbols and sections by raw index, as the final link reads them.
    symbols_.assign(COUNT, {});
    sections_.assign(COUNT, nullptr);
    auto set = [&](int32_t i, int32_t number, uint64_t value, uint8_t storage_class) {
      symbols_[i].section_number = number;
      symbols_[i].value = value;
      symbols_[i].storage_class = storage_class;
      // The input has a single section, so any positive number means text_. Zero stands for
      // undefined and a negative number for absolute. The slot of the aux entry at index 2 stays
      // null.
      sections_[i] = number > 0 ? text_ : number == 0 ? &kov_undefined_section : &kov_absolute_section;
    };
    set(TARGET, 1, 4, C_EXT);
    set(WEAK, 0, 0, C_NT_WEAK);
    set(FALLBACK, 1, 8, C_EXT);
    set(LOCAL_ABS, -1, 0x1234, C_STAT);
    set(UNDEFINED, 0, 0, C_EXT);
    set(FAR, 0, 0, C_EXT);
    set(PLAIN_WEAK, 0, 0, C_NT_WEAK);
    set(LOCAL_COMMON, 0, 16, C_STAT);
    // This symbol has no link entry, so the message that refuses it can take the name from nowhere
    // but here. The array was zeroed, which leaves the eighth byte as a terminator.
    std::memcpy(symbols_[LOCAL_COMMON].short_name, "lcommon", 7);

    // Sized before any slot takes an address: resizing entries_ later would leave entry_slots_
    // pointing at freed memory. The local symbols and the aux entry keep null slots, which is how
    // the routine sees that they have no entry.
    entries_.assign(COUNT, coff_link_entry{});
    entry_slots_.assign(COUNT, nullptr);
    auto entry = [&](int32_t i, const char* name, kov_link_symbol_state state, kov_section* s, uint64_t value) {
      coff_link_entry& e = entries_[i];
      e.root.root.key = name;
      e.root.state = state;
      e.root.u.defined.section = s;
      e.root.u.defined.value = value;
      e.storage_class = symbols_[i].storage_class;
      entry_slots_[i] = &e;
    };
    entry(TARGET, "target", LINK_SYM_DEFINED, text_, 4);
    entry(WEAK, "weak", LINK_SYM_UNDEFINED_WEAK, nullptr, 0);
    entry(FALLBACK, "fallback", LINK_SYM_DEFINED, text_, 8);
    entry(UNDEFINED, "undefined", LINK_SYM_UNDEFINED, nullptr, 0);
    // Far beyond the 2 GiB a signed 32-bit displacement can cross from 0x140001010, so a REL32
    // against it has to overflow.
    entry(FAR, "far", LINK_SYM_DEFINED, &kov_absolute_section, 0x7fff00000000);
    entry(PLAIN_WEAK, "plain_weak", LINK_SYM_UNDEFINED_WEAK, nullptr, 0);
    weak_aux_ = {};
    // Names the default by raw index, 3, which leads through the link entries of aux_file to
    // "fallback".
    weak_aux_.symbol.tag_index = FALLBACK;
    entries_[WEAK].aux_count = 1;
    entries_[WEAK].aux_file = input_;
    entries_[WEAK].aux_entries = &weak_aux_;
    coff_data(input_)->link_entries = entry_slots_.data();

    callbacks_.on_undefined_symbol = on_undefined;
    callbacks_.on_reloc_overflow = on_overflow;
    info_.output_kind = KOV_LINK_OUTPUT_PDE;
    info_.callbacks = &callbacks_;
    info_.output_file = output_;
  }

  void TearDown() override {
    // The null checks are for a SetUp that stopped at a failed ASSERT; TearDown runs then as well.
    if (input_ != nullptr) {
      // The array belongs to entry_slots_ and not to the file, so it is detached before the file
      // is closed.
      coff_data(input_)->link_entries = nullptr;
      kov_close_file(input_);
    }
    if (output_ != nullptr) kov_close_without_writing(output_);
    current_report = nullptr;
    CoffWrite::TearDown();
  }

  // Relocates the section's 16 bytes (filled with 0xaa) by one relocation; the result of the routine.
  bool relocate(coff_internal_reloc reloc) {
    // The first eight bytes are zero, so a field there ends up as the bare address with no addend
    // from the contents. The other eight hold 0xaa, so a field left alone can be told from one set
    // to zero.
    contents_.assign(16, 0);
    std::memset(contents_.data() + 8, 0xaa, 8);
    // Has to match the single relocation whose address is passed below.
    text_->reloc_count = 1;
    return _kov_coff_generic_relocate_section(output_, &info_, input_, text_, contents_.data(), &reloc,
                                              symbols_.data(), sections_.data());
  }

  uint64_t field64(unsigned at) const { return kov_load_le64(contents_.data() + at); }

  kov_file* input_ = nullptr;
  kov_file* output_ = nullptr;
  kov_section* text_ = nullptr;
  std::vector<coff_internal_symbol> symbols_;
  std::vector<kov_section*> sections_;
  std::vector<coff_link_entry> entries_;
  std::vector<void*> entry_slots_;
  coff_internal_aux_entry weak_aux_{};
  kov_link_callbacks callbacks_{};
  kov_link_info info_{};
  link_report report_;
  std::vector<uint8_t> contents_;
};

constexpr uint16_t ADDR64 = 1, REL32 = 4;

TEST_F(CoffRelocate, SymbolIndexPastTheTable) {
  // The last valid index is COUNT - 1, so 9 is the first past the table. Negative indices are
  // tried with -2, since -1 is the value that stands for the absolute section.
  EXPECT_FALSE(relocate({0, COUNT, ADDR64}));
  EXPECT_TRUE(reported("illegal symbol index 9 in relocs"));
  EXPECT_FALSE(relocate({0, -2, ADDR64}));
}

TEST_F(CoffRelocate, WeakExternalTakesItsDefault) {
  ASSERT_TRUE(relocate({0, WEAK, ADDR64}));
  // "fallback" has value 8 in a section placed 0x10 bytes into the output, which gives
  // 0x140001018.
  EXPECT_EQ(field64(0), 0x140001000u + 0x10 + 8) << "the default's address";
  ASSERT_TRUE(relocate({0, PLAIN_WEAK, ADDR64}));
  EXPECT_EQ(field64(0), 0u) << "no default: 0";
}

TEST_F(CoffRelocate, OverflowOfAnUnresolvedWeakCallIsNotReported) {
  // Takes the default away, so the symbol resolves to 0. From 0x140001010 that is over 5 GiB off
  // and does not fit REL32, yet it must pass in silence.
  entries_[WEAK].aux_count = 0;
  ASSERT_TRUE(relocate({0, WEAK, REL32}));
  EXPECT_TRUE(report_.overflows.empty());
  // The routine still returns true: an overflow is passed to the callback and does not fail the
  // section.
  ASSERT_TRUE(relocate({0, FAR, REL32}));
  ASSERT_EQ(report_.overflows.size(), 1u) << "a defined symbol out of reach is";
  EXPECT_EQ(report_.overflows[0], "(entry) IMAGE_REL_AMD64_REL32");
}

// A symbol without a section but with a value claims to be a common, which a symbol that is not external cannot
// be: the link has no entry, and so no place, for it.
TEST_F(CoffRelocate, CommonThatIsNotExternalIsRefused) {
  EXPECT_FALSE(relocate({0, LOCAL_COMMON, ADDR64}));
  EXPECT_TRUE(reported("against common symbol `lcommon', which is not external"))
      << (messages.empty() ? "" : messages.back());
  EXPECT_FALSE(reported("assertion"));
}

TEST_F(CoffRelocate, LocalAbsoluteSymbolLeavesTheField) {
  // The value 0x1234 must not reach the field, so the relocation is aimed at the half filled with
  // 0xaa.
  ASSERT_TRUE(relocate({8, LOCAL_ABS, ADDR64}));
  EXPECT_EQ(field64(8), 0xaaaaaaaaaaaaaaaau);
}

TEST_F(CoffRelocate, AddressOutsideTheSection) {
  // The symbol is a valid one, so the address, past the section's 16 bytes, is the one thing to
  // refuse.
  EXPECT_FALSE(relocate({0x100, TARGET, ADDR64}));
  EXPECT_TRUE(reported("bad reloc address 0x100 in section")) << (messages.empty() ? "" : messages.back());
}

TEST_F(CoffRelocate, UndefinedSymbolIsReported) {
  ASSERT_TRUE(relocate({4, UNDEFINED, ADDR64}));
  // The address handed to the callback is relative to the input section: 4, without the 0x10 at
  // which the section lands in the output.
  EXPECT_EQ(report_.undefined, (std::vector<std::string>{"undefined@4"}));
}

TEST_F(CoffRelocate, BaseRelocationsOfAbsoluteFields) {
  std::FILE* places = std::tmpfile();
  ASSERT_NE(places, nullptr);
  info_.base_reloc_file = places;
  ASSERT_TRUE(relocate({0, TARGET, ADDR64}));
  ASSERT_TRUE(relocate({8, TARGET, REL32}));
  // Reading after writing on the same stream needs a reposition in between, and the read has to
  // start at the first record.
  std::rewind(places);
  uint64_t written_places[2] = {};
  // Asks for two records to show that there is just one. A PC-relative field within the image
  // keeps its value when the image is moved, so it needs no base relocation.
  EXPECT_EQ(std::fread(written_places, sizeof(uint64_t), 2, places), 1u) << "only the absolute field";
  // The place is 0x140001000 + 0x10 + 0, less the image base 0x140000000.
  EXPECT_EQ(written_places[0], 0x1010u) << "its RVA in the image";
  std::fclose(places);
}

}  // namespace
