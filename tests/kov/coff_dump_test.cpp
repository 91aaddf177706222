// PE private-header dump, x86-64 unwind printer and resource trees: the texts of their edge cases, and hostile
// images (resource tables pointing back at themselves, short base-relocation blocks, tables past their sections)
// that must give a message, never a crash or a loop.
#include "kov/coff.h"
#include "tests/kov/coff-test-util.h"
#include "tests/kov/kov-test-util.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cofftest::builder;
using cofftest::bytes;
using cofftest::put16;
using cofftest::put32;

using cofftest::collect;
using cofftest::messages;

// What a printer writes into a stream.
template <typename Print>
std::string printed(Print print) {
  // When no temporary file can be made the result is an empty text, so an expected text is then
  // reported as missing.
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) return "";
  print(stream);
  std::string text;
  // C requires a positioning call between writing a stream and reading it back. The rewind also
  // flushes what the printer left buffered, so the loop below starts at the first byte.
  std::rewind(stream);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  std::fclose(stream);
  return text;
}

// The match is a plain substring search. Needles carry their own newlines and tabs where a test
// wants to fix the start or end of a line.
bool has(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

// Packs words as consecutive little-endian 32-bit values. The position is advanced before it is
// used, hence the "- 4": for {0x1000, 0x10} the words go to offsets 0 and 4, and the result is 8
// bytes long.
bytes le32s(std::initializer_list<uint32_t> words) {
  bytes b(4 * words.size());
  size_t at = 0;
  for (uint32_t w : words) put32(b, (at += 4) - 4, w);
  return b;
}

// Fixture for tests that write bytes to a scratch file, read them back as an object and compare
// what the private-header printer writes. Files that were recognised are listed in the inherited
// open_.
class CoffDump : public cofftest::message_test {
 protected:
  void SetUp() override {
    message_test::SetUp();
    // The time-stamp test expects a fixed calendar text, 23:31:30 for 1234567890, which holds in
    // UTC but not in most local zones.
    setenv("TZ", "UTC", 1);
  }

  // Each call writes a new numbered file, so a file opened earlier keeps its contents while it is
  // still in use. The result is null when the file cannot be opened or is not recognised as an
  // object.
  kov_file* open(const bytes& b, const char* target = nullptr) {
    std::string path = dir_.file("f" + std::to_string(count_++));
    kovtest::write_file(path, b);
    kov_file* f = kov_open_for_reading(path.c_str(), target);
    if (f == nullptr) return nullptr;
    // Recognition must come first: with no target given, it is what settles f->target, through
    // which the printer is called. A file that fails is closed here and does not enter open_.
    if (!kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
      kov_close_file(f);
      return nullptr;
    }
    open_.push_back(f);
    return f;
  }

  // The private headers of an image as the dump prints them.
  std::string dump(const bytes& b) {
    // An image that is refused gives a marker text instead of a null access, so the expectations
    // of the calling test fail with something readable.
    kov_file* f = open(b);
    if (f == nullptr) return "<not read>";
    return printed([&](std::FILE* s) { f->target->print_private(f, s); });
  }

  kovtest::scratch_dir dir_;
  int count_ = 0;
};

// An x86-64 image with a function table at RVA 0x3000 and unwind information at RVA 0x2000.
builder unwind_image(const bytes& pdata, const bytes& xdata) {
  builder b;
  b.image = true;
  // After the characteristics come two empty lists, then the virtual size and the RVA. The three
  // sections lie 0x1000 apart, so an address in an expected line shows which section it belongs
  // to.
  b.sections.push_back({".text", bytes(0x40, 0xc3), 0x60000020, {}, {}, 0x40, 0x1000, false});
  b.sections.push_back({".xdata", xdata, 0x40000040, {}, {}, static_cast<uint32_t>(xdata.size()), 0x2000, false});
  // The virtual size equals the number of table bytes, so the printer sees whole 12-byte entries:
  // 24 bytes are two functions.
  b.sections.push_back({".pdata", pdata, 0x40000040, {}, {}, static_cast<uint32_t>(pdata.size()), 0x3000, false});
  return b;
}

// One unwind block: version and flags, prologue size, the codes (slots of two bytes), and what follows them.
bytes unwind_block(uint8_t version_and_flags, uint8_t prologue, std::vector<uint16_t> slots, bytes tail = {}) {
  // The third byte counts the slots before the padding below is added. The fourth byte is 0, which
  // means no frame register and a frame offset of 0.
  bytes b = {version_and_flags, prologue, static_cast<uint8_t>(slots.size()), 0};
  // The x64 format keeps an even number of slots, so what follows them is aligned to four bytes.
  // With {0x0004} the block is 4 header bytes, one counted slot, one padding slot, and then the
  // tail.
  if (slots.size() % 2 != 0) slots.push_back(0);
  for (uint16_t s : slots) {
    // Slots are stored low byte first. The low byte is the offset in the prologue; the high byte
    // holds the operation in its low four bits and its operand in the high four. 0x2204 is
    // therefore offset 4, operation 2, operand 2.
    b.push_back(static_cast<uint8_t>(s));
    b.push_back(static_cast<uint8_t>(s >> 8));
  }
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// ---------------------------------------------------------------------------------------------------------------
// The function table and unwind information

TEST_F(CoffDump, FunctionTableOutOfOrderIsListedNotDecoded) {
  // The second function begins at 0x1000, below the 0x1010 of the first. Both raw rows are still
  // printed, but the order error stops the decoding of the unwind block they share.
  std::string text = dump(unwind_image(le32s({0x1010, 0x1020, 0x2000, 0x1000, 0x1008, 0x2000}),
                                       unwind_block(1, 0, {}, bytes(4))).build());
  // Every address in a row has the image base 0x140000000 added. The row label is the entry's own
  // address, so the second row is 12 bytes on, at 0x...300c.
  EXPECT_TRUE(has(text, " 0000000140003000:\t0000000140001010 0000000140001020 0000000140002000\n"));
  EXPECT_TRUE(has(text, " 000000014000300c:\t0000000140001000 0000000140001008 0000000140002000\n"));
  EXPECT_TRUE(has(text, "  has smaller begin address as predecessor\n"));
  EXPECT_FALSE(has(text, "\nDump of "));
}

TEST_F(CoffDump, SharedAndChainedUnwindInformation) {
  // Slot 0x0004 is operation 0, a push, at prologue offset 4 with register 0, which is rax.
  bytes xdata = unwind_block(1, 4, {0x0004}, bytes(8));
  // The first two functions name the same block at 0x2000, which is decoded with a note about the
  // second user. The third has unwind address 0x3001: the set low bit makes it a reference to the
  // table entry at 0x3000 and not to a block.
  std::string text = dump(unwind_image(le32s({0x1000, 0x1010, 0x2000, 0x1010, 0x1020, 0x2000, 0x1020, 0x1030, 0x3001}),
                                       xdata).build());
  EXPECT_TRUE(has(text, "\nDump of .xdata\n"));
  EXPECT_TRUE(has(text, " 0000000140002000 also used for function at 0000000140001010\n"));
  EXPECT_TRUE(has(text, "\t shares information with pdata element at 0x0000000000002000.\n"))
      << "the entry at the start of the table";
  EXPECT_TRUE(has(text, "\t  pc+0x04: push rax\n")) << text;
}

TEST_F(CoffDump, UnwindBlockTexts) {
  // The label is more than text for failures: the loop below compares it to pick the row whose
  // block is cut short, so the two places must change together.
  struct row {
    const char* what;
    bytes block;
    std::vector<std::string> lines;
  };
  // Seventeen bytes are one more than a line of the hex dump holds, so the last one, 0x10, must
  // appear on a second line with offset 010.
  bytes data17(17);
  for (unsigned i = 0; i < 17; ++i) data17[i] = static_cast<uint8_t>(i);
  // In "far saves", 0x6910 is operation 9 for xmm6 at offset 0x10, and its two extra slots form
  // the number 2, scaled by 16 to 0x20. 0x3508 is operation 5 for rbx, whose number 2 is used
  // unscaled. In "frame register", operation 3 is unexpected because the header names no register,
  // and 0x4404 saves rsp at 3 * 8 = 0x18.
  const std::vector<row> rows = {
      {"unknown version", bytes{3, 0, 0, 0, 0xaa, 0xbb, 0xcc, 0xdd},
       {"\tVersion 3 (unknown).\n\t  000: 03 00 00 00 aa bb cc dd\n"}},
      {"seventeen bytes of handler data", unwind_block(1 | (1 << 3), 0, {}, [&] {
         // Flag 1, placed above the three version bits, says that a handler address follows the
         // slots. The first word is that RVA, printed with the image base added, and the rest of
         // the block is shown as user data.
         bytes t = le32s({0x1000});
         t.insert(t.end(), data17.begin(), data17.end());
         return t;
       }()),
       {"\tVersion: 1, Flags: UNW_FLAG_EHANDLER\n", "\tHandler: 0000000140001000.\n",
        "\tUser data:\n\t  000: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n\t  010: 10\n"}},
      {"far saves", unwind_block(1, 0x10, {0x6910, 2, 0, 0x3508, 2, 0}),
       {"\tNbr codes: 6, Prologue size: 0x10, Frame offset: 0x0, Frame reg: none\n",
        "\t  pc+0x10: save xmm6 at rsp + 0x20\n", "\t  pc+0x08: save rbx at rsp + 0x2\n"}},
      {"frame register", unwind_block(1, 8, {0x0308, 0x4404, 3}),
       {"\t  pc+0x08: FPReg: rax = rsp + 0x0 (info = 0x0) [Unexpected!]\n",
        "\t  pc+0x04: save rsp at rsp + 0x18 [Unexpected!]\n"}},
      {"codes past the block", unwind_block(1, 0, {0x0401}), {"warning: xdata section corrupt\n"}},
  };
  for (const row& r : rows) {
    // unwind_block pads the single slot, giving 8 bytes. Cut to 6, the section holds the header
    // and slot 0x0401 alone, while operation 4 needs a second slot for its offset.
    bytes xdata = r.block;
    // The block ends where the section does, except the one whose codes claim more than it holds.
    if (std::string(r.what) == "codes past the block") xdata.resize(6);
    std::string text = dump(unwind_image(le32s({0x1000, 0x1010, 0x2000}), xdata).build());
    for (const std::string& line : r.lines) EXPECT_TRUE(has(text, line)) << r.what << ": " << line << "\n" << text;
  }
}

// A block that fills its room up to the next one exactly is decoded, not reported as corrupt.
TEST_F(CoffDump, BlocksBackToBackAreDecoded) {
  // Four header bytes and two slots make 8 bytes, so the second block starts at 0x2008, exactly
  // where the first one ends. Slot 0x2204 allocates 2 * 8 + 8 = 0x18 bytes, and 0x0001 pushes rax
  // at offset 1.
  bytes first = unwind_block(1, 4, {0x2204, 0x0001});
  bytes second = unwind_block(1, 1, {0x0000});
  bytes xdata = first;
  xdata.insert(xdata.end(), second.begin(), second.end());
  // Zero bytes after the second block keep the end of the section away from it, so the boundary
  // between the two blocks is what this test measures.
  xdata.resize(xdata.size() + 8);
  std::string text = dump(unwind_image(le32s({0x1000, 0x1010, 0x2000, 0x1010, 0x1020, 0x2008}), xdata).build());
  EXPECT_FALSE(has(text, "corrupt")) << text;
  EXPECT_TRUE(has(text, "\t  pc+0x04: alloc small area: rsp = rsp - 0x18\n"));
  EXPECT_TRUE(has(text, "\t  pc+0x01: push rax\n"));
  EXPECT_TRUE(has(text, "\t  pc+0x00: push rax\n"));
}

TEST_F(CoffDump, ObjectFunctionTablesUseTheirSectionSize) {
  builder b;
  // Objects have virtual size and address 0 here. The length of the table must come from its 12
  // bytes of raw data, and the row label is 0 because no image base is added.
  b.sections.push_back({".text", bytes(0x40, 0xc3), 0x60500020, {}, {}, 0, 0, false});
  b.sections.push_back({".pdata", le32s({0x10, 0x20, 0x30}), 0x40300040, {}, {}, 0, 0, false});
  std::string text = dump(b.build());
  EXPECT_TRUE(has(text, "\nThe Function Table (interpreted .pdata section contents)\n"));
  EXPECT_TRUE(has(text, " 0000000000000000:\t0000000000000010 0000000000000020 0000000000000030\n"))
      << "without an image base";
}

// A big object's function table is an object's too: it is listed by its section size.
TEST_F(CoffDump, BigObjectFunctionTablesAreListed) {
  // The big object is written through the library's own target and then detected again with no
  // target named, so the test covers the listing as reached by ordinary detection.
  std::string path = dir_.file("big.o");
  kov_file* f = kov_open_for_writing(path.c_str(), "pe-bigobj-x86-64");
  ASSERT_TRUE(f != nullptr && kov_assign_format(f, KOV_FORMAT_OBJECT));
  f->target->choose_arch_mach(f, KOV_ARCH_I386, KOV_MACH_X86_64);
  kov_section* pdata = kov_add_section_anyhow_flags(f, ".pdata", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_DATA |
                                                                     KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS);
  pdata->size = 12;
  bytes entry = le32s({0x10, 0x20, 0x30});
  ASSERT_TRUE(kov_write_section_contents(f, pdata, entry.data(), 0, 12));
  // Closing completes the output, so it must succeed before the same path is opened for reading.
  ASSERT_TRUE(kov_close_file(f));
  kov_file* big = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_TRUE(big != nullptr && kov_recognize_format(big, KOV_FORMAT_OBJECT));
  open_.push_back(big);
  EXPECT_STREQ(big->target->name, "pe-bigobj-x86-64");
  std::string text = printed([&](std::FILE* s) { big->target->print_private(big, s); });
  // The needle begins at the colon and leaves the label of the row open; the three addresses are
  // what matters here.
  EXPECT_TRUE(has(text, ":\t0000000000000010 0000000000000020 0000000000000030\n")) << text;
}

// ---------------------------------------------------------------------------------------------------------------
// Resource trees

// A section image of resource tables: each table is {position, named count, id count}; each entry its word and
// value; leaf records and data as placed bytes.
struct rsrc_image {
  // Positions are offsets into these 0x200 zero bytes. A table header takes 16 bytes and each
  // entry 8, so a table at 0x18 has its first entry at 0x28. The helpers write where they are
  // told, without checking for overlap, which the damaged trees make use of.
  bytes b = bytes(0x200, 0);
  void table(size_t at, unsigned names, unsigned ids, uint32_t stamp = 0) {
    put32(b, at + 4, stamp);
    put16(b, at + 12, names);
    put16(b, at + 14, ids);
  }
  // The high bit selects the meaning of both words: in the first it marks an offset to a name, in
  // the second an offset to a sub-table instead of a leaf record.
  void entry(size_t at, uint32_t word, uint32_t value) {
    put32(b, at, word);
    put32(b, at + 4, value);
  }
  // The address is an RVA, unlike the offsets in table entries. Bytes 8 to 11, the code page, stay
  // zero.
  void leaf(size_t at, uint32_t address, uint32_t size, uint32_t reserved = 0) {
    put32(b, at, address);
    put32(b, at + 4, size);
    put32(b, at + 12, reserved);
  }
};

// RVA is the address the image is taken to be loaded at, and SUB is the high bit that marks a
// sub-table or a name offset.
constexpr uint32_t RVA = 0x4000, SUB = 0x80000000u;

// Type 6, name id 1, language 0x409, five data bytes at 0x100.
rsrc_image one_resource() {
  // The parts are packed: tables at 0x00, 0x18 and 0x30, each with its single entry 16 bytes on,
  // and the leaf record at 0x48. Tests patch these positions directly, so moving one means
  // changing them too.
  rsrc_image r;
  r.table(0x00, 0, 1, 0x12345678);
  r.entry(0x10, 6, SUB | 0x18);
  r.table(0x18, 0, 1);
  r.entry(0x28, 1, SUB | 0x30);
  r.table(0x30, 0, 1);
  r.entry(0x40, 0x409, 0x48);
  r.leaf(0x48, RVA + 0x100, 5);
  std::memcpy(&r.b[0x100], "hello", 5);
  return r;
}

class CoffResources : public CoffDump {
 protected:
  // The resource functions take a file besides the bytes of the tree. A minimal object serves for
  // all calls of one test and is opened on first use.
  kov_file* file() {
    if (file_ == nullptr) {
      builder b;
      b.sections.push_back({".text", {0xc3, 0, 0, 0}, 0x60500020, {}, {}, 0, 0, false});
      file_ = open(b.build());
    }
    return file_;
  }
  // The parse of an image: false when it is corrupt.
  bool parses(const rsrc_image& r) {
    // The corrupt flag starts false and is set by the reading. Names in the tree point into r.b,
    // so the image has to outlive the tree.
    pe_rsrc_parse parse{file(), r.b.data(), r.b.size(), RVA, false, {}, 0};
    // The root comes from new and is given up to pe_rsrc_free_tree even after a corrupt reading.
    // The flag can be read afterwards because parse is not part of the tree.
    auto* root = new pe_rsrc_table{};
    pe_rsrc_read_table(&parse, root, 0, nullptr, 1);
    pe_rsrc_free_tree(root);
    return !parse.corrupt;
  }
  std::string dump_of(const rsrc_image& r, unsigned level = 0) {
    pe_rsrc_region region{r.b.data(), r.b.size(), SIZE_MAX, SIZE_MAX, {}};
    return printed([&](std::FILE* s) {
      // The printer returns the end of what it read. One more than the size cannot be such an end
      // and stands for corruption, so it is turned into a text that tests can search for.
      uint64_t end = pe_rsrc_dump_table(s, file(), level, 0, &region, RVA);
      if (end == r.b.size() + 1) std::fprintf(s, "[corrupt]");
    });
  }
  kov_file* file_ = nullptr;
};

TEST_F(CoffResources, NamesByOffsetOrByRva) {
  // Both forms lead to image offset 0x100: with the high bit set the word is an offset from the
  // start of the tables, without it an RVA, here 0x4100.
  for (uint32_t word : {SUB | 0x100u, RVA + 0x100u}) {
    rsrc_image r;
    r.table(0, 1, 0);
    r.entry(0x10, word, 0x18);
    r.leaf(0x18, RVA + 0x120, 2);
    // A name is a 16-bit count of units followed by the units themselves, so 3 is followed by six
    // bytes at 0x102.
    put16(r.b, 0x100, 3);
    std::memcpy(&r.b[0x102], "A\0B\0C\0", 6);
    pe_rsrc_parse parse{file(), r.b.data(), r.b.size(), RVA, false, {}, 0};
    auto* root = new pe_rsrc_table{};
    pe_rsrc_read_table(&parse, root, 0, nullptr, 1);
    ASSERT_FALSE(parse.corrupt);
    ASSERT_NE(root->names.first, nullptr);
    EXPECT_EQ(root->names.first->name_length, 3u);
    EXPECT_EQ(root->names.first->name_units, r.b.data() + 0x102) << std::hex << word;
    pe_rsrc_free_tree(root);
    EXPECT_TRUE(has(dump_of(r), "Entry: name: [val: ")) << word;
  }
}

TEST_F(CoffResources, WrittenLayout) {
  rsrc_image r = one_resource();
  uint8_t* out = nullptr;
  uint64_t size = 0;
  ASSERT_TRUE(pe_rsrc_rewrite(file(), r.b.data(), r.b.size(), RVA, RVA, &out, &size));
  // Each table is a 16-byte header and one 8-byte entry: 72 bytes for three. With the 16-byte leaf
  // record and "hello" padded from 5 to 8, the total is 96.
  EXPECT_EQ(size, 3u * 24 + 16 + 8) << "three tables, one leaf record, no names, the data padded to 8";
  // The result is a malloc block owned by the caller. It is copied so that it can be freed before
  // any expectation runs.
  std::vector<uint8_t> w(out, out + size);
  std::free(out);
  EXPECT_EQ(kov_load_le32(&w[72]), RVA + 72 + 16) << "the data follows the leaf record";
  EXPECT_EQ(kov_load_le32(&w[76]), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[88]), 5), "hello");
  // The input's first table has the stamp 0x12345678, so a zero here shows that stamps are not
  // carried over.
  for (size_t table : {0, 24, 48}) EXPECT_EQ(kov_load_le32(&w[table + 4]), 0u) << "time stamp of table " << table;
}

TEST_F(CoffResources, DumpTexts) {
  rsrc_image r = one_resource();
  std::string text = dump_of(r);
  EXPECT_TRUE(has(text, "000  Type Table: Char: 0, Time: 12345678, Ver: 0/0, Num Names: 0, IDs: 1\n"));
  EXPECT_TRUE(has(text, "048        Leaf: Addr: 0x004100, Size: 0x000005, Codepage: 0\n"));
  EXPECT_FALSE(has(text, "[corrupt]"));
  // The label of a table depends on the level passed in, not on its contents, so the same valid
  // tree can show the text for a level without a name.
  EXPECT_TRUE(has(dump_of(r, 6), "<unknown directory type: 6>\n"));
  r.leaf(0x48, RVA + 0x100, 5, 1);
  EXPECT_TRUE(has(dump_of(r), "[corrupt]")) << "a leaf with a reserved word set";
}

// Hostile trees: each is refused by the parse and reported by the dump, without recursion or reads past the image.
TEST_F(CoffResources, HostileTreesAreCorrupt) {
  struct row {
    const char* what;
    void (*damage)(rsrc_image&);
  };
  // The ranges miss by little: data at 0x1fe needs 5 bytes, a leaf record at 0x1f8 needs 16 and
  // ends at 0x208, and a name of 4 units at 0x1fe would need 8 bytes after its count, all against
  // an image of 0x200.
  const row rows[] = {
      {"a sub-table that is its own table", [](rsrc_image& r) { r.entry(0x10, 6, SUB | 0); }},
      {"a sub-table that points back up its path", [](rsrc_image& r) { r.entry(0x40, 0x409, SUB | 0x18); }},
      {"a fourth level", [](rsrc_image& r) {
         // The language entry leads to one more table, whose entry points at the original leaf
         // record. Everything lies inside the image, so depth is the reason for refusal.
         r.entry(0x40, 0x409, SUB | 0x60);
         r.table(0x60, 0, 1);
         r.entry(0x70, 1, 0x48);
       }},
      {"two entries sharing one sub-table", [](rsrc_image& r) {
         // The second root entry lies at 0x18, on top of the first 8 bytes of the name table. It
         // overwrites characteristics and time stamp there but leaves the counts at 0x24, so both
         // entries lead to a readable table.
         r.table(0x00, 0, 2);
         r.entry(0x18, 7, SUB | 0x18);
       }},
      {"leaf data before the section", [](rsrc_image& r) { r.leaf(0x48, RVA - 4, 5); }},
      {"leaf data past the section", [](rsrc_image& r) { r.leaf(0x48, RVA + 0x1fe, 5); }},
      {"a leaf record past the section", [](rsrc_image& r) { r.entry(0x40, 0x409, 0x1f8); }},
      {"a name past the section", [](rsrc_image& r) {
         // The language table now counts one named entry and no ids, so its word is read as a
         // name.
         r.table(0x30, 1, 0);
         r.entry(0x40, SUB | 0x1fe, 0x48);
         put16(r.b, 0x1fe, 4);
       }},
  };
  for (const row& c : rows) {
    rsrc_image r = one_resource();
    c.damage(r);
    EXPECT_FALSE(parses(r)) << c.what;
    uint8_t* out = nullptr;
    uint64_t size = 0;
    // Messages gather over all rows; clearing them ties the check below to this row's rewrite.
    messages.clear();
    EXPECT_FALSE(pe_rsrc_rewrite(file(), r.b.data(), r.b.size(), RVA, RVA, &out, &size)) << c.what;
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(messages.empty()) << c.what;
    std::string text = dump_of(r);
    EXPECT_TRUE(has(text, "[corrupt]") || has(text, "<corrupt")) << c.what << "\n" << text;
  }
}

TEST_F(CoffDump, ResourceSectionThatPointsAtItself) {
  rsrc_image r = one_resource();
  r.entry(0x10, 6, SUB | 0);
  builder b;
  b.image = true;
  b.sections.push_back({".text", bytes(0x10, 0xc3), 0x60000020, {}, {}, 0x10, 0x1000, false});
  b.sections.push_back({".rsrc", r.b, 0x40000040, {}, {}, static_cast<uint32_t>(r.b.size()), RVA, false});
  // Data directory 2 is the resource table, so the printer reaches the damaged tree the way it
  // would in a real image.
  b.directories[2] = {RVA, static_cast<uint32_t>(r.b.size())};
  std::string text = dump(b.build());
  EXPECT_TRUE(has(text, "\nThe .rsrc Resource Directory section:\n"));
  EXPECT_TRUE(has(text, "Corrupt .rsrc section detected!\n"));
}

// ---------------------------------------------------------------------------------------------------------------
// The private-header dump

builder small_image() {
  builder b;
  b.image = true;
  // Tests add their own sections from 0x2000 on, after this one page of code.
  b.sections.push_back({".text", bytes(0x10, 0xc3), 0x60000020, {}, {}, 0x10, 0x1000, false});
  return b;
}

TEST_F(CoffDump, HeaderTexts) {
  builder b = small_image();
  // The printed value 0x22 is this flag together with 0x0002, the executable bit an image has
  // anyway.
  b.flags = 0x0020;
  std::string text = dump(b.build());
  EXPECT_TRUE(has(text, "\nCharacteristics 0x22\n\texecutable\n\tlarge address aware\n"));
  EXPECT_TRUE(has(text, "Magic\t\t\t020b\t(PE32+)\n"));
  EXPECT_TRUE(has(text, "ImageBase\t\t0000000140000000\n"));
  EXPECT_TRUE(has(text, "Entry 6 0000000000000000 00000000 Debug Directory\n"));
  EXPECT_FALSE(has(text, "import table")) << "an all-zero import entry and no .idata";
}

TEST_F(CoffDump, TimeStamps) {
  struct row {
    uint32_t stamp;
    const char* line;
  };
  for (row r : {row{1234567890, "\nTime/Date\t\tFri Feb 13 23:31:30 2009\n"},
                // A time the host's service does not render is a count of seconds.
                row{0xffffffff, "\nTime/Date\t\t-1 (seconds since 1970)\n"}}) {
    builder b = small_image();
    bytes image = b.build();
    // The stamp is patched into the finished file, 4 bytes into the file header, whose position is
    // read after the build.
    put32(image, b.header_at + 4, r.stamp);
    EXPECT_TRUE(has(dump(image), r.line)) << r.line;
  }
}

TEST_F(CoffDump, ReproducibleBuildStamp) {
  builder b = small_image();
  // One debug directory entry is 28 bytes with its type at offset 12. Directory 6 leads to it, and
  // its presence makes the stamp print as a hash in hex instead of a date.
  bytes debug(28, 0);
  put32(debug, 12, 16);  // a Repro entry
  b.sections.push_back({".rdata", debug, 0x40000040, {}, {}, 28, 0x2000, false});
  b.directories[6] = {0x2000, 28};
  bytes image = b.build();
  put32(image, b.header_at + 4, 0xabcdef12);
  EXPECT_TRUE(has(dump(image), "\nTime/Date\t\tabcdef12\t(This is a reproducible build file hash, not a timestamp)\n"));
}

// An image importing ordinal 5 of x.dll: a descriptor at 0x2000, its lookup table at 0x2028, the DLL name at
// 0x2040, and its first thunk where FIRST_THUNK says.
builder import_image(uint32_t first_thunk) {
  builder b = small_image();
  bytes idata(0x60, 0);
  put32(idata, 0, 0x2028);
  put32(idata, 12, 0x2040);
  put32(idata, 16, first_thunk);
  // Bit 63 marks an import by ordinal and the low bits hold the number 5. The 8 zero bytes after
  // it end the lookup table.
  cofftest::put64(idata, 0x28, 0x8000000000000005);
  std::memcpy(&idata[0x40], "x.dll", 5);
  b.sections.push_back({".idata", idata, 0xc0000040, {}, {}, 0x60, 0x2000, false});
  // The size of 40 covers two 20-byte descriptors, the second all zero to end the list.
  b.directories[1] = {0x2000, 40};
  return b;
}

TEST_F(CoffDump, ImportByOrdinal) {
  std::string text = dump(import_image(0x2028).build());
  EXPECT_TRUE(has(text, "\n\tDLL Name: x.dll\n"));
  EXPECT_TRUE(has(text, "\t8000000000000005\t    000000005  <none>\n")) << text;
}

TEST_F(CoffDump, ExportDirectoryTooSmall) {
  builder b = small_image();
  // An export directory is 40 bytes, so 39 is the largest size that is too small.
  b.sections.push_back({".edata", bytes(39, 0), 0x40000040, {}, {}, 39, 0x2000, false});
  EXPECT_TRUE(has(dump(b.build()), "\nThere is an export table in .edata, but it is too small (39)\n"));
}

TEST_F(CoffDump, BaseRelocationBlocks) {
  struct row {
    const char* what;
    bytes reloc;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  // The size is given apart from the entries so that a block can claim something untrue. An entry
  // has its type in the top four bits and its page offset in the low twelve: 0x3010 is HIGHLOW at
  // 0x10, printed as 0x1010.
  auto block = [](uint32_t page, uint32_t size, std::vector<uint16_t> entries) {
    bytes b = le32s({page, size});
    for (uint16_t e : entries) {
      b.push_back(static_cast<uint8_t>(e));
      b.push_back(static_cast<uint8_t>(e >> 8));
    }
    return b;
  };
  // HIGHADJ takes the following word as a parameter. Its block of 10 bytes ends after the first
  // word, so the name must be printed without the parenthesis that would show a parameter.
  const std::vector<row> rows = {
      {"two entries", block(0x1000, 12, {0x3010, 0x0000}),
       {"\nVirtual Address: 00001000 Chunk size 12 (0xc) Number of fixups 2\n",
        "\treloc    0 offset   10 [1010] HIGHLOW\n", "\treloc    1 offset    0 [1000] ABSOLUTE\n"},
       {}},
      {"HIGHADJ as the last word", block(0x1000, 10, {0x4010}), {"\treloc    0 offset   10 [1010] HIGHADJ\n"}, {"HIGHADJ ("}},
      // A block of 4 bytes cannot hold its header: the walk stops with a message instead of going on forever.
      {"a block of size 4", [&] {
         // The 0xff bytes behind the short header give the walk something to read if it did not
         // stop.
         bytes b = block(0x1000, 4, {});
         b.resize(64, 0xff);
         return b;
       }(),
       {"chunk size 4 is below the 8 bytes of its header"},
       {"Virtual Address"}},
  };
  for (const row& r : rows) {
    builder b = small_image();
    b.sections.push_back({".reloc", r.reloc, 0x42000040, {}, {}, static_cast<uint32_t>(r.reloc.size()), 0x2000, false});
    std::string text = dump(b.build());
    // The search is narrowed to the relocation part, because an absent text might well occur in an
    // earlier part of the dump. Without the heading the whole text is searched.
    std::string relocs = text.substr(text.find("PE File Base Relocations") == std::string::npos
                                         ? 0
                                         : text.find("PE File Base Relocations"));
    for (const std::string& line : r.lines) EXPECT_TRUE(has(relocs, line)) << r.what << ": " << line << "\n" << text;
    for (const std::string& line : r.absent) EXPECT_FALSE(has(relocs, line)) << r.what << ": " << line;
  }
}

// The 20-byte function-table entries of processors without a printer of their own.
TEST_F(CoffDump, GenericFunctionTable) {
  builder b = small_image();
  b.machine = COFF_MACHINE_I386;
  b.image_base = 0x400000;
  // The five words make one entry. The low bits of the last three are flags and are masked off in
  // print: bit 0 of 0x1405 counts 4 and the low two bits of 0x1006 give 2, which makes the final
  // 6.
  b.sections.push_back({".pdata", le32s({0x1000, 0x1010, 0x1405, 0x2000, 0x1006}), 0x40000040, {}, {}, 20, 0x2000,
                        false});
  std::string text = dump(b.build());
  EXPECT_TRUE(has(text, " 00402000\t00001000 00001010 00001404 00002000 00001004   6\n")) << text;
}

// A compressed function table whose virtual size claims more than the section holds is read within the section.
TEST_F(CoffDump, CompressedFunctionTableWithinItsSection) {
  builder b = small_image();
  b.machine = COFF_MACHINE_I386;
  b.image_base = 0x400000;
  // In the second word of an entry the low 8 bits are the prologue length, the next 22 the
  // function length, and bits 30 and 31 two flags. 0x304 prints as 4 and 3; 0x80000102 prints as 2
  // and 1 with the last flag set.
  b.sections.push_back({".pdata", le32s({0x1008, 0x00000304, 0x100c, 0x80000102}), 0x40000040, {}, {}, 0x10000, 0x2000,
                        false});
  kov_file* f = open(b.build());
  ASSERT_NE(f, nullptr);
  std::string text = printed([&](std::FILE* s) { EXPECT_TRUE(pe_dump_compressed_pdata(f, s)); });
  EXPECT_TRUE(has(text, " 00402000\t00001008 00000004 00000003 0   0   "));
  EXPECT_TRUE(has(text, " 00402008\t0000100c 00000002 00000001 0   1   "));
  EXPECT_FALSE(has(text, " 00402010")) << "nothing past the section's 16 bytes";
}

// Tables in sections that claim gigabytes, without contents in the file or past its end: the dump prints none of
// their entries and allocates nothing of the claimed size (it used to allocate all of it, for a file of a few
// hundred bytes, and clear it when the section had no contents); a section past the file's end is reported.
struct huge_table_case {
  const char* name;
  // A function instead of a finished builder, because the test changes the sections of the one it
  // gets.
  builder (*image)();
  const char* section;  // the section that claims 0xfbff0000 bytes
  bool no_contents;     // and has no raw data in the file
  const char* absent;   // a text the dump must not print
};

// The number must match the size the test writes into the section header.
constexpr const char* PAST_THE_FILE = "section size (0xfbff0000 bytes) is larger than file size";

class CoffDumpHugeTable : public CoffDump, public ::testing::WithParamInterface<huge_table_case> {};

// The value is the process's highest resident size so far, in kilobytes on Linux. It does not fall
// when memory is freed, so even a short-lived large buffer shows in the difference.
long peak_kilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

builder x86_64_unwind_image() { return unwind_image(le32s({0x1000, 0x1010, 0x2000}), unwind_block(1, 4, {0x0004}, bytes(8))); }

// One 20-byte entry of the generic table.
builder i386_function_table_image() {
  builder b = small_image();
  b.machine = COFF_MACHINE_I386;
  b.image_base = 0x400000;
  b.sections.push_back({".pdata", le32s({0x1000, 0x1010, 0x1405, 0x2000, 0x1006}), 0x40000040, {}, {}, 20, 0x2000,
                        false});
  return b;
}

builder export_image() {
  builder b = small_image();
  b.sections.push_back({".edata", bytes(40, 0), 0x40000040, {}, {}, 40, 0x2000, false});
  return b;
}

// An import descriptor whose first thunk lies in a section of its own.
builder import_thunks_image() {
  builder b = import_image(0x3000);
  // Read as 64-bit values, the words are 0x8000000000000005 and a terminating zero. The lookup
  // table in .idata names the same ordinal, yet the case expects no entry once this section cannot
  // be read.
  b.sections.push_back({".thunks", le32s({5, 0x80000000, 0, 0}), 0xc0000040, {}, {}, 16, 0x3000, false});
  return b;
}

TEST_P(CoffDumpHugeTable, ClaimedSizeIsNotAllocated) {
  const huge_table_case& c = GetParam();
  builder b = c.image();
  size_t index = 0;
  while (b.sections[index].name != c.section) ++index;
  b.sections[index].no_contents = c.no_contents;
  bytes image = b.build();
  // The size is patched after the build, 16 bytes into the 40-byte section header, so the file
  // stays small while the header claims nearly 4 GiB.
  put32(image, b.section_headers_at + 40 * index + 16, 0xfbff0000);  // SizeOfRawData
  // Taken after the image is built, so the difference covers the dump alone. The limit of 256 MiB
  // leaves ample room for noise and is far below the claimed size.
  const long before = peak_kilobytes();
  std::string text = dump(image);
  EXPECT_LT(peak_kilobytes() - before, 256 * 1024) << "kilobytes taken by the dump";
  EXPECT_FALSE(has(text, c.absent)) << text;
  const bool reported = std::any_of(messages.begin(), messages.end(), [](const std::string& m) { return has(m, PAST_THE_FILE); });
  EXPECT_EQ(reported, !c.no_contents) << "the section past the file's end is reported";
}

// Case names become part of the test names, so they must be unique and use letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoffDumpHugeTable,
    ::testing::Values(
        huge_table_case{"x86_64_function_table", x86_64_unwind_image, ".pdata", true, "0000000140001010"},
        huge_table_case{"x86_64_unwind_information", x86_64_unwind_image, ".xdata", true, "\nDump of "},
        huge_table_case{"generic_function_table", i386_function_table_image, ".pdata", true, "00001010"},
        huge_table_case{"export_table_without_contents", export_image, ".edata", true, "The Export Tables"},
        huge_table_case{"export_table_past_the_file", export_image, ".edata", false, "The Export Tables"},
        huge_table_case{"import_thunks_past_the_file", import_thunks_image, ".thunks", false, "000000005"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
