// The raw binary and Intel hex targets: record layouts, hostile records, and conversions of clang-built programs
// compared with llvm-objcopy.
#include "kov/kov.h"
#include "format-test-util.h"
#include "kov-copy.h"
#include "kov-test-util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using formattest::captured_messages;
using formattest::image;
using formattest::read_image;

// Checks reading and writing of raw binary files and Intel hex text. The first fixture's tests
// build small inputs in a scratch directory, open them by target name or by detection, and check
// sections, symbols, errors and messages; the writer tests go the other way and inspect the file
// once it is closed. Some tests swap the input after recognition, because section data is decoded
// on a read and not during the scan. The parameterized fixture at the end builds programs with
// clang, converts them with this library and with llvm-objcopy, and compares raw bytes or decoded
// images.
class SimpleFormat : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir.file(name);
    kovtest::write_file(path, bytes);
    return path;
  }
  // Opens the bytes with the target named and runs its object probe alone.
  kov_file* probe(const std::string& bytes, const char* target, bool* matched) {
    // The running counter gives each probe its own file name, so a test that loops over rows does
    // not write over an input it used earlier.
    kov_file* f = kov_open_for_reading(write("probe" + std::to_string(counter++), bytes).c_str(), target);
    // Clears whatever error an earlier step left, so that kov_last_error afterwards tells only
    // what the probe itself set.
    kov_set_error(KOV_ERR_NONE);
    // The probe is called directly here, not through kov_recognize_format, so the format has to be
    // set by hand first. The caller gets the file back whether or not the probe matched, and must
    // close it.
    f->format = KOV_FORMAT_OBJECT;
    *matched = f->target->probe_object(f) != nullptr;
    return f;
  }
  // Opens the bytes and runs full recognition; a null target leaves the choice to detection. On
  // failure the file is already closed and the answer is null, so a caller closes only what it
  // gets back.
  kov_file* open_as(const std::string& bytes, const char* target) {
    kov_file* f = kov_open_for_reading(write("open" + std::to_string(counter++), bytes).c_str(), target);
    if (f != nullptr && !kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
      kov_close_file(f);
      return nullptr;
    }
    return f;
  }
  // Writes one section of the bytes at the load address with the target and answers the file's text.
  std::string write_section(const char* target, uint64_t lma, const std::vector<uint8_t>& bytes, uint64_t start = 0) {
    std::string path = dir.file("out" + std::to_string(counter++));
    kov_file* f = kov_open_for_writing(path.c_str(), target);
    EXPECT_TRUE(kov_assign_format(f, KOV_FORMAT_OBJECT));
    kov_section* s = kov_add_new_section_flags(f, ".data", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
    // Both addresses get the same value, so tests built on this helper cannot tell which of the
    // two a writer uses; the round-trip test below sets the load address alone.
    s->vma = s->lma = lma;
    // The size has to be in place before the contents are written, since the write covers the
    // whole range from 0 to that size.
    s->size = bytes.size();
    kov_store_start_address(f, start);
    EXPECT_TRUE(kov_write_section_contents(f, s, bytes.data(), 0, bytes.size()));
    // The close result is kept in a member because the return value is taken by the text. The file
    // is read only after the close: an address the hex writer cannot express is reported there,
    // not by the content write above.
    last_close = kov_close_file(f);
    return formattest::read_text(path);
  }

  // googletest makes a new fixture object for each test, so the directory, the counter and the
  // close result are not shared between tests.
  kovtest::scratch_dir dir;
  int counter = 0;
  // Result of the latest write_section call; it stays false until one has run.
  bool last_close = false;
};

using formattest::counting_bytes;

// ---------------------------------------------------------------------------------------------------------------
// Raw binary

TEST_F(SimpleFormat, BinaryFileIsOneDataSectionWithThreeSymbols) {
  std::string path = write("in.bin", "0123456789");
  kov_file* f = kov_open_for_reading(path.c_str(), "binary");
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  EXPECT_STREQ(f->target->name, "binary");
  ASSERT_EQ(f->section_count, 1u);
  kov_section* s = f->first_section;
  EXPECT_STREQ(s->name, ".data");
  EXPECT_EQ(s->flags, 0x123u);
  EXPECT_EQ(s->vma, 0u);
  EXPECT_EQ(s->size, 10u);
  char bytes[4];
  ASSERT_TRUE(kov_read_section_contents(f, s, bytes, 3, 4));
  EXPECT_EQ(std::string(bytes, 4), "3456");
  // The bound is in bytes, so it is divided by the pointer size to get a slot count. It must leave
  // room for a null pointer behind the three symbols, which the check of symbols[3] relies on.
  std::vector<kov_symbol*> symbols(kov_symbol_table_bound(f) / sizeof(kov_symbol*));
  ASSERT_EQ(kov_read_symbol_table(f, symbols.data()), 3);
  std::string stem = "_binary_" + path + "_";
  // Characters other than letters and digits turn into underscores, so a path /tmp/in.bin would
  // give names that begin with _binary__tmp_in_bin_. The cast matters because std::isalnum is
  // undefined for negative values, which a plain char above 0x7f can have.
  for (char& c : stem)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  stem[0] = '_';
  EXPECT_EQ(symbols[0]->name, stem + "start");
  EXPECT_EQ(symbols[1]->name, stem + "end");
  EXPECT_EQ(symbols[2]->name, stem + "size");
  EXPECT_EQ(symbols[0]->value, 0u);
  EXPECT_EQ(symbols[1]->value, 10u);
  EXPECT_EQ(symbols[2]->value, 10u);
  EXPECT_EQ(symbols[1]->section, s);
  // The size symbol is a plain number, 10 here, and not a place in the file, so it belongs to the
  // absolute section. The end symbol has the same value but is relative to .data and would move
  // with it.
  EXPECT_EQ(symbols[2]->section, &kov_absolute_section);
  EXPECT_EQ(symbols[0]->flags, KOV_SYM_GLOBAL);
  EXPECT_EQ(symbols[3], nullptr);
  kov_close_file(f);
}

TEST_F(SimpleFormat, BinaryIsNeverChosenByDetection) {
  // Raw bytes match anything: a file opened without a target name is never taken as "binary".
  std::string path = write("text", "just some words\n");
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  EXPECT_FALSE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  EXPECT_EQ(kov_last_error(), KOV_ERR_NOT_RECOGNIZED);
  kov_set_error(KOV_ERR_NONE);
  f->format = KOV_FORMAT_OBJECT;
  const kov_target_vector* binary = kov_lookup_target_name("binary");
  ASSERT_NE(binary, nullptr);
  // Puts the binary target into a file that was opened without a target name. The probe must still
  // refuse, which shows that the refusal does not depend on which target the file currently points
  // to.
  f->target = binary;
  EXPECT_EQ(binary->probe_object(f), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  kov_close_file(f);
}

TEST_F(SimpleFormat, EmptyBinaryFileHasEmptySectionAndZeroSymbols) {
  kov_file* f = open_as("", "binary");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->first_section->size, 0u);
  // Three symbols plus one slot for the null pointer that ends the table.
  kov_symbol* symbols[4];
  ASSERT_EQ(kov_read_symbol_table(f, symbols), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(symbols[i]->value, 0u);
  kov_close_file(f);
}

TEST_F(SimpleFormat, BinaryWriterPlacesSectionsByLoadAddress) {
  std::string path = dir.file("two.bin");
  kov_file* f = kov_open_for_writing(path.c_str(), "binary");
  ASSERT_TRUE(kov_assign_format(f, KOV_FORMAT_OBJECT));
  kov_section* a = kov_add_new_section_flags(f, ".a", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
  kov_section* b = kov_add_new_section_flags(f, ".b", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
  // The lowest load address becomes file offset 0, so .a lands at 0 and .b at 0x2000 - 0x1000 =
  // 0x1000. The file then ends at 0x1000 + 16 = 0x1010 bytes.
  a->lma = 0x1000;
  b->lma = 0x2000;
  a->size = b->size = 16;
  std::vector<uint8_t> ones(16, 0x11), twos(16, 0x22);
  // The later section is written first on purpose: positions must come from the load addresses,
  // not from the order of the writes.
  ASSERT_TRUE(kov_write_section_contents(f, b, twos.data(), 0, 16));
  ASSERT_TRUE(kov_write_section_contents(f, a, ones.data(), 0, 16));
  ASSERT_TRUE(kov_close_file(f));
  std::vector<uint8_t> bytes = kovtest::read_file(path);
  ASSERT_EQ(bytes.size(), 0x1010u);
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[15], 0x11);
  // Bytes 16 to 0xfff belong to no section; the gap must read as zeros.
  EXPECT_EQ(bytes[16], 0);
  EXPECT_EQ(bytes[0xfff], 0);
  EXPECT_EQ(bytes[0x1000], 0x22);
  EXPECT_EQ(bytes[0x100f], 0x22);
}

TEST_F(SimpleFormat, BinaryWriterWarnsAboutNegativeOffsets) {
  captured_messages messages;
  kov_file* f = kov_open_for_writing(dir.file("negative.bin").c_str(), "binary");
  ASSERT_TRUE(kov_assign_format(f, KOV_FORMAT_OBJECT));
  kov_section* loaded = kov_add_new_section_flags(f, ".text", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
  // This section lacks KOV_SEC_LOAD, so it does not take part in choosing the lowest address. The
  // file starts at 0x8000 for .text, and .low would sit at 0x100 - 0x8000, which is below zero.
  kov_section* low = kov_add_new_section_flags(f, ".low", KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS);
  loaded->lma = 0x8000;
  low->lma = 0x100;
  loaded->size = low->size = 4;
  uint8_t word[4] = {1, 2, 3, 4};
  ASSERT_TRUE(kov_write_section_contents(f, loaded, word, 0, 4));
  // The text is compared with the unexpanded format string, hence the literal %pA. The warning is
  // already there after the first content write, so positions are settled by then and not at
  // close.
  EXPECT_TRUE(messages.saw("warning: writing section `%pA' at huge (ie negative) file offset"));
  EXPECT_LT(low->file_pos, 0);
  EXPECT_EQ(loaded->file_pos, 0);
  // Writing the misplaced section itself fails instead of landing anywhere.
  EXPECT_FALSE(kov_write_section_contents(f, low, word, 0, 4));
  kov_close_without_writing(f);
}

// ---------------------------------------------------------------------------------------------------------------
// Intel hex: reading

TEST_F(SimpleFormat, IhexProbeDecidesOnTheFirstRecord) {
  struct row {
    const char* what;
    std::string bytes;
    kov_error_code code;
  };
  // The ELF row passes its length because the bytes contain zeros that would otherwise end the
  // string. Its literal is split after \x7f since the E that follows is a hex digit and would be
  // read as part of the escape.
  const row rows[] = {
      {"an ELF file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0", 12), KOV_ERR_WRONG_FORMAT},
      {"fewer than 9 bytes", ":0000", KOV_ERR_WRONG_FORMAT},
      {"a first record of type 6", ":00000006FA\r\n", KOV_ERR_WRONG_FORMAT},
      {"no hex digits behind the colon", ":00G00000FF\r\n", KOV_ERR_WRONG_FORMAT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    bool matched;
    kov_file* f = probe(r.bytes, "ihex", &matched);
    EXPECT_FALSE(matched);
    EXPECT_EQ(kov_last_error(), r.code);
    // A refused probe must leave no format data and no sections behind, or the next target tried
    // on the same file would start from leftovers.
    EXPECT_EQ(f->format_data, nullptr);
    EXPECT_EQ(f->section_count, 0u);
    kov_close_file(f);
  }
}

TEST_F(SimpleFormat, IhexContiguousRecordsMakeOneSection) {
  std::string text =
      ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
      ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
      ":02004000AABB59\r\n"
      ":00000001FF\r\n"
      ":02005000CCDD05\r\n";  // behind the end record: never read
  // No target is named, so this also covers detection. The 16 bytes at 0 and the 16 at 0x10 touch
  // and merge into one section of 32; the record at 0x40 leaves a gap and starts .sec2. Had the
  // record behind the end record been read, its address 0x50 would have made a third section.
  kov_file* f = open_as(text, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "ihex");
  ASSERT_EQ(f->section_count, 2u);
  kov_section* first = f->first_section;
  EXPECT_STREQ(first->name, ".sec1");
  EXPECT_EQ(first->vma, 0u);
  EXPECT_EQ(first->size, 32u);
  EXPECT_EQ(first->flags, 0x103u);
  EXPECT_STREQ(first->next->name, ".sec2");
  EXPECT_EQ(first->next->vma, 0x40u);
  std::vector<uint8_t> bytes(32);
  ASSERT_TRUE(kov_read_section_contents(f, first, bytes.data(), 0, 32));
  EXPECT_EQ(bytes, counting_bytes(32));
  uint8_t tail[2];
  ASSERT_TRUE(kov_read_section_contents(f, first->next, tail, 0, 2));
  EXPECT_EQ(tail[0], 0xaa);
  EXPECT_EQ(tail[1], 0xbb);
  kov_close_file(f);
}

TEST_F(SimpleFormat, IhexBasesAndStartRecords) {
  std::string text =
      ":020000021000EC\n"          // segment base 0x10000
      ":0400100001020304E2\n"      // data at 0x10010
      ":020000040002F8\n"          // linear base 0x20000
      ":02000800AABB91\n"          // data at 0x30008 (segment base stays)
      ":0400000500001234B1\n";     // start 0x1234; no end record
  kov_file* f = open_as(text, "ihex");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->section_count, 2u);
  EXPECT_EQ(f->first_section->vma, 0x10010u);
  // The two bases add up: linear 0x20000 plus segment 0x10000 plus record address 8 gives 0x30008.
  // A reader that dropped the segment base on a linear record would answer 0x20008.
  EXPECT_EQ(f->first_section->next->vma, 0x30008u);
  EXPECT_EQ(f->start_address, 0x1234u);
  kov_close_file(f);
}

TEST_F(SimpleFormat, IhexMalformedRecordsAreReportedWithTheirLine) {
  const char* checksum = "%pB:%u: bad checksum in Intel Hex file (expected %u, found %u)";
  const char* character = "%pB:%d: unexpected character `%s' in Intel Hex file";
  struct row {
    const char* what;
    std::string text;
    const char* format;  // null: failure without a message
    std::string fragment;
    kov_error_code code;
  };
  // The rows with a wrong length carry a correct checksum, for example 03 + 02 = 05 and FB for the
  // 3-byte segment base, so it is the length that gets reported. In the row whose count runs past
  // its line, 01 and FB are taken as data and the third byte starts at the newline, printed in
  // octal as \012.
  const row rows[] = {
      {"a good file", ":00000001FF\n", nullptr, "", KOV_ERR_NONE},
      {"bad checksum on line 2", ":0100000000FF\n:0100010001FE\n", checksum, ":2: bad checksum", KOV_ERR_BAD_VALUE},
      {"a count that runs past its line", ":0400000001FB\n:00000001FF\n", character, ":1: unexpected character `\\012'",
       KOV_ERR_BAD_VALUE},
      {"a stray character between records", ":0100000000FF\nx", character, ":2: unexpected character `x'",
       KOV_ERR_BAD_VALUE},
      {"a short record at the end", ":0100000000FF\n:04000000", nullptr, "", KOV_ERR_TRUNCATED},
      {"a bad digit in the data", ":01000000G0FF\n", character, ":1: unexpected character `G'", KOV_ERR_BAD_VALUE},
      {"segment base of 3 bytes", ":03000002000000FB\n", "%pB:%u: bad extended address record length in Intel Hex file",
       ":1:", KOV_ERR_BAD_VALUE},
      {"segment start of 2 bytes", ":020000030000FB\n", "%pB:%u: bad extended start address length in Intel Hex file",
       ":1:", KOV_ERR_BAD_VALUE},
      {"linear base of 1 byte", ":0100000400FB\n",
       "%pB:%u: bad extended linear address record length in Intel Hex file", ":1:", KOV_ERR_BAD_VALUE},
      {"linear start of 3 bytes", ":03000005000000F8\n",
       "%pB:%u: bad extended linear start address length in Intel Hex file", ":1:", KOV_ERR_BAD_VALUE},
      {"type 6 behind a good record", ":0100000000FF\n:00000006FA\n", "%pB:%u: unrecognized ihex type %u in Intel Hex file",
       ":2: unrecognized ihex type 6", KOV_ERR_BAD_VALUE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new capture for each row, so the check for zero messages sees only what this row's probe
    // reported.
    captured_messages messages;
    bool matched;
    kov_file* f = probe(r.text, "ihex", &matched);
    if (r.code == KOV_ERR_NONE) {
      EXPECT_TRUE(matched);
    } else {
      EXPECT_FALSE(matched);
      EXPECT_EQ(kov_last_error(), r.code);
      // The first argument is matched against the raw format string and the second against the
      // expanded text, which is how the line number in the message gets checked.
      if (r.format != nullptr) EXPECT_TRUE(messages.saw(r.format, r.fragment));
      else EXPECT_EQ(messages.count(), 0u);
      // A failed probe leaves the file's per-format data as it was.
      EXPECT_EQ(f->format_data, nullptr);
    }
    kov_close_file(f);
  }
}

TEST_F(SimpleFormat, IhexHugeAddressesStayInRange) {
  // The highest linear base and record address: the section ends at 4 GiB + 14, nothing wraps.
  std::string text = ":02000004FFFFFC\n:10FFFE00000102030405060708090A0B0C0D0E0F7B\n:00000001FF\n";
  kov_file* f = open_as(text, "ihex");
  ASSERT_NE(f, nullptr);
  // The linear base FFFF gives 0xffff0000, and adding the record address 0xfffe gives 0xfffffffe.
  EXPECT_EQ(f->first_section->vma, 0xfffffffeu);
  EXPECT_EQ(f->first_section->size, 16u);
  std::vector<uint8_t> bytes(16);
  ASSERT_TRUE(kov_read_section_contents(f, f->first_section, bytes.data(), 0, 16));
  EXPECT_EQ(bytes, counting_bytes(16));
  kov_close_file(f);
}

// ---------------------------------------------------------------------------------------------------------------
// Intel hex: decoding a section is bounded by the size the scan found


TEST_F(SimpleFormat, IhexDecodingNeverRunsPastTheScannedSize) {
  // The stream changes between the scan and the first read: a record now claims more bytes than the section
  // was found to hold.
  formattest::changing_bytes stream{":0100000000FF\n:00000001FF\n"};
  kov_file* f = formattest::open_changing("changing.hex", "ihex", &stream);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  // The scan fixes the size at 1 byte. Later reads decode the text again but must stay within this
  // size, because the caller's buffer is only that long.
  ASSERT_EQ(f->first_section->size, 1u);
  // The new record announces 4 bytes for a section of 1, and its checksum is correct, so only the
  // length check can stop it.
  stream.bytes = ":0400000001020304F2\n:00000001FF\n";
  captured_messages messages;
  uint8_t byte;
  EXPECT_FALSE(kov_read_section_contents(f, f->first_section, &byte, 0, 1));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(messages.saw("%pB: bad section length in ihex_read_section"));
  // A record of another type where data was found is the internal-error report.
  stream.bytes = ":020000021000EC\n";
  EXPECT_FALSE(kov_read_section_contents(f, f->first_section, &byte, 0, 1));
  EXPECT_TRUE(messages.saw("%pB: internal error in ihex_read_section"));
  // Back to the scanned bytes, the section reads (a failed decoding keeps no buffer).
  stream.bytes = ":0100000042BD\n:00000001FF\n";
  ASSERT_TRUE(kov_read_section_contents(f, f->first_section, &byte, 0, 1));
  // The scanned data byte was 0x00 and the stream now holds 0x42, so the value comes from decoding
  // at read time and not from anything kept during the scan.
  EXPECT_EQ(byte, 0x42);
  kov_close_file(f);
}

// A file cut short after the scan: inside a record it is the truncated file it is, not an internal fault; at a
// record's start the section is short of its bytes.
TEST_F(SimpleFormat, IhexFileCutShortInsideASectionIsTruncated) {
  struct cut_case {
    const char* where;
    const char* bytes;
    kov_error_code error;
  };
  const cut_case cases[] = {
      {"in the first header", ":0100", KOV_ERR_TRUNCATED},
      {"in the second header", ":0100000042BD\n:010001", KOV_ERR_TRUNCATED},
      {"in the data", ":0100000042BD\n:01000100", KOV_ERR_TRUNCATED},
      {"in a checksum", ":0100000042", KOV_ERR_TRUNCATED},
      {"between records", ":0100000042BD\n", KOV_ERR_BAD_VALUE},
  };
  // Two adjoining one-byte records make one section of 2 bytes, so decoding has to go through a
  // second header and can be cut at several different points.
  formattest::changing_bytes stream{":0100000042BD\n:0100010043BB\n:00000001FF\n"};
  kov_file* f = formattest::open_changing("cut.hex", "ihex", &stream);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  ASSERT_EQ(f->first_section->size, 2u);
  // The same open file serves all cases. This works only because a failed decoding is not
  // remembered; a buffer kept from one case would let the next read succeed.
  for (const cut_case& c : cases) {
    stream.bytes = c.bytes;
    captured_messages messages;
    uint8_t bytes[2];
    EXPECT_FALSE(kov_read_section_contents(f, f->first_section, bytes, 0, 2)) << c.where;
    EXPECT_EQ(kov_last_error(), c.error) << c.where;
    EXPECT_FALSE(messages.saw("KOV %s assertion fail %s:%d")) << c.where;
  }
  kov_close_file(f);
}

TEST_F(SimpleFormat, IhexFileChangedBehindADroppedStreamIsNotRead) {
  std::string path = write("changed.hex", ":0100000042BD\n:00000001FF\n");
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  ASSERT_TRUE(kov_cache_drop_file(f));
  // Another file under the same name (a new inode): the reopen notices and fails instead of decoding it.
  std::remove(path.c_str());
  kovtest::write_file(path, ":0400000001020304F2\n:00000001FF\n");
  captured_messages messages;
  uint8_t byte;
  EXPECT_FALSE(kov_read_section_contents(f, f->first_section, &byte, 0, 1));
  // The error tells who refused. Had the new text been decoded, its 4 bytes against a section of 1
  // would have given KOV_ERR_BAD_VALUE, as in the changing-stream test above.
  EXPECT_EQ(kov_last_error(), KOV_ERR_SYSTEM_CALL);
  kov_close_file(f);
}

// ---------------------------------------------------------------------------------------------------------------
// Intel hex: writing

TEST_F(SimpleFormat, IhexWriterSplitsRecordsAtSegmentBoundaries) {
  // 0x1fff8 lies 8 bytes below a 64 KiB boundary. The first data record therefore holds 8 bytes at
  // offset FFF8 from base 0x10000, a new base record sets 0x20000, and the other 32 bytes follow
  // as two records of 16.
  std::string text = write_section("ihex", 0x1fff8, counting_bytes(40));
  EXPECT_TRUE(last_close);
  EXPECT_EQ(text,
            ":020000021000EC\r\n"
            ":08FFF8000001020304050607E5\r\n"
            ":020000022000DC\r\n"
            ":1000000008090A0B0C0D0E0F1011121314151617F8\r\n"
            ":1000100018191A1B1C1D1E1F2021222324252627E8\r\n"
            ":00000001FF\r\n");
}

TEST_F(SimpleFormat, IhexWriterBaseAndStartRecords) {
  std::string linear = write_section("ihex", 0x12345678, {0xaa});
  // Only the first line is compared. The address does not fit the 20 bits a segment base can
  // reach, so a linear base record with the upper half 1234 comes first.
  EXPECT_EQ(linear.substr(0, linear.find('\n') + 1), ":020000041234B4\r\n");
  std::string start = write_section("ihex", 0, {0x55}, 0x100);
  // A low start address is written as a segment start record, type 03, directly before the end
  // record; 0x12345678 below needs the linear form, type 05.
  EXPECT_NE(start.find(":0400000300000100F8\r\n:00000001FF\r\n"), std::string::npos);
  std::string high_start = write_section("ihex", 0, {0x55}, 0x12345678);
  EXPECT_NE(high_start.find(":0400000512345678E3\r\n"), std::string::npos);
  // A sign-extended 32-bit address is its low half.
  std::string sign_extended = write_section("ihex", 0xffffffff80000000ull, {0x01});
  EXPECT_TRUE(last_close);
  EXPECT_EQ(sign_extended.substr(0, sign_extended.find('\n') + 1), ":0200000480007A\r\n");
}

TEST_F(SimpleFormat, IhexWriterRefusesAddressesBeyond32Bits) {
  captured_messages messages;
  write_section("ihex", 0x100000000ull, {1, 2, 3});
  // The content write inside write_section succeeded, so the range check happens at close. Callers
  // that ignore the close result would miss it.
  EXPECT_FALSE(last_close);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(messages.saw("%pB 64-bit address %#llx out of range for Intel Hex file", "0x100000000"));
  // Data that runs over the top of the 32-bit space cannot be reached by any base.
  write_section("ihex", 0xfffffff8u, counting_bytes(16));
  EXPECT_FALSE(last_close);
  EXPECT_TRUE(messages.saw("%pB: address %#llx out of range for Intel Hex file", "0x100000000"));
}

TEST_F(SimpleFormat, IhexWriteThenReadGivesTheSameImage) {
  std::string path = dir.file("round.hex");
  kov_file* f = kov_open_for_writing(path.c_str(), "ihex");
  ASSERT_TRUE(kov_assign_format(f, KOV_FORMAT_OBJECT));
  struct piece {
    const char* name;
    uint64_t lma;
    size_t size;
  };
  // The pieces cover three situations: .a crosses the 64 KiB boundary (0xfff0 + 40 = 0x10018), .b
  // needs many records, and .c lies above 20 bits. Since the reader adds both bases, the image
  // matches only if no segment base is still in force when .c is reached.
  const piece pieces[] = {{".a", 0xfff0, 40}, {".b", 0x80000, 300}, {".c", 0x12345670, 70}};
  image expected;
  for (const piece& p : pieces) {
    kov_section* s = kov_add_new_section_flags(f, p.name, KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
    // Only the load address is set, and the expected image is built from it. A writer that used
    // the other address would put the pieces in the wrong place and fail here.
    s->lma = p.lma;
    s->size = p.size;
  }
  kov_store_start_address(f, 0x80010);
  expected.start = 0x80010;
  for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
    // The low byte of the load address is passed along, 0xf0, 0x00 and 0x70, to make the contents
    // of the pieces differ so that swapped data would show.
    std::vector<uint8_t> bytes = counting_bytes(s->size, static_cast<uint8_t>(s->lma));
    ASSERT_TRUE(kov_write_section_contents(f, s, bytes.data(), 0, bytes.size()));
    formattest::add_bytes(expected, s->lma, bytes.data(), bytes.size());
  }
  ASSERT_TRUE(kov_close_file(f));
  image got = read_image(path);
  ASSERT_TRUE(got.read);
  EXPECT_EQ(got.runs, expected.runs);
  EXPECT_EQ(got.start, expected.start);
}

// ---------------------------------------------------------------------------------------------------------------
// Conversions of clang-built programs, compared with llvm-objcopy

using formattest::program_case;
using formattest::program_cases;

class ObjcopyComparison : public testing::TestWithParam<program_case> {
 protected:
  // GTEST_SKIP returns from SetUp and the test body does not run, so a machine without
  // llvm-objcopy, or a clang without this target, reports a skip and not a failure.
  void SetUp() override {
    if (!kovtest::tool_exists("llvm-objcopy")) GTEST_SKIP() << "llvm-objcopy is not installed";
    elf = formattest::build_program(dir, GetParam().clang_target);
    if (elf.empty()) GTEST_SKIP() << "clang cannot build for " << GetParam().clang_target;
  }
  std::string objcopy(const std::string& options, const std::string& in, const std::string& name) {
    std::string out = dir.file(name);
    // The options are left unquoted so the shell splits them into separate arguments, while the
    // paths are quoted to stay whole.
    EXPECT_TRUE(kovtest::run("llvm-objcopy " + options + " '" + in + "' '" + out + "'")) << options;
    return out;
  }
  // llvm-objcopy 14 joins a segment start record's CS and IP instead of taking CS x 16 + IP, and refuses the
  // result above 20 bits: the copy it reads goes without that record (the start address plays no part in a raw
  // image).
  std::string without_segment_start(const std::string& hex) {
    std::string text = formattest::read_text(hex), kept;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      // The nine characters compared are the colon, the count 04, the address 0000 and the type
      // 03. Other lines are copied unchanged, including a last line without a newline, for which
      // the end is the text's size.
      if (text.compare(at, 9, ":04000003") != 0) kept += text.substr(at, end - at);
      at = end;
    }
    std::string out = hex + ".for-llvm";
    kovtest::write_file(out, kept);
    return out;
  }
  std::string ours(const char* input_target, const std::string& in, const char* output_target, const std::string& name) {
    std::string out = dir.file(name);
    // An empty string from copy_object means success; otherwise the comparison prints the text it
    // answered. A null input target leaves the input format to detection.
    EXPECT_EQ(kovtest::copy_object(in, input_target, out, output_target), "");
    return out;
  }

  kovtest::scratch_dir dir;
  std::string elf;
};

TEST_P(ObjcopyComparison, ElfToBinaryIsByteForByteTheSame) {
  std::string theirs = objcopy("-O binary", elf, "theirs.bin");
  std::string mine = ours(nullptr, elf, "binary", "ours.bin");
  std::vector<uint8_t> a = kovtest::read_file(theirs), b = kovtest::read_file(mine);
  // Two empty files would compare equal, so the reference output must hold something before the
  // comparison means anything.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

TEST_P(ObjcopyComparison, ElfToIhexDecodesToTheSameImage) {
  std::string theirs = objcopy("-O ihex", elf, "theirs.hex");
  std::string mine = ours(nullptr, elf, "ihex", "ours.hex");
  // The decoded images are compared, not the text, because two writers may split the same bytes
  // into different records and both be right.
  image a = read_image(theirs), b = read_image(mine);
  ASSERT_TRUE(a.read);
  ASSERT_TRUE(b.read);
  EXPECT_EQ(a.runs, b.runs);
  EXPECT_EQ(a.start, b.start);
  // llvm-objcopy reads our records back to the same raw image it makes from the program.
  std::string from_ours = objcopy("-I ihex -O binary", without_segment_start(mine), "from-ours.bin");
  EXPECT_EQ(kovtest::read_file(from_ours), kovtest::read_file(objcopy("-O binary", elf, "direct.bin")));
  // The records themselves: upper-case hex, CR LF, the end record last.
  std::string text = formattest::read_text(mine);
  // The end record has 11 characters plus CR LF, which makes the last 13 characters of the file.
  EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
  EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
}

TEST_P(ObjcopyComparison, IhexToBinaryIsByteForByteTheSame) {
  std::string hex = objcopy("-O ihex", elf, "program.hex");
  std::string theirs = objcopy("-I ihex -O binary", without_segment_start(hex), "theirs.bin");
  std::string mine = ours("ihex", hex, "binary", "ours.bin");
  EXPECT_EQ(kovtest::read_file(theirs), kovtest::read_file(mine));
}

TEST_P(ObjcopyComparison, BinaryToIhexDecodesToTheSameImage) {
  std::string raw = objcopy("-O binary", elf, "program.bin");
  std::string theirs = objcopy("-I binary -O ihex", raw, "theirs.hex");
  // The input target has to be named here, since raw bytes are never detected as binary.
  std::string mine = ours("binary", raw, "ihex", "ours.hex");
  image a = read_image(theirs), b = read_image(mine);
  ASSERT_TRUE(a.read);
  EXPECT_EQ(a.runs, b.runs);
  // Checks the result against the raw input as well, so it does not rest only on how llvm-objcopy
  // wrote its own hex file.
  EXPECT_EQ(formattest::flatten(b), kovtest::read_file(raw));
}

// Runs each comparison once per entry of program_cases; the last argument names the instances.
INSTANTIATE_TEST_SUITE_P(Programs, ObjcopyComparison, testing::ValuesIn(program_cases),
                         formattest::program_case_name);

}  // namespace
