// The S-record, Tektronix hex and Verilog targets: their record tables and cases, hostile records, and clang-built
// programs written and read back to the raw image llvm-objcopy makes of them.
#include "kov/kov.h"
#include "format-test-util.h"
#include "kov-copy.h"
#include "kov-test-util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using formattest::captured_messages;
using formattest::image;
using formattest::read_image;

using formattest::counting_bytes;

// Splits at line feeds and drops one carriage return per line. A final line feed adds no empty
// line, so the tests can take the number of lines as the number of records.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// An S-record with its count and checksum.
std::string srec(char type, uint64_t address, unsigned address_bytes, const std::vector<uint8_t>& data) {
  // The count and the checksum cover the address as well, so it goes into the same byte list as
  // the data, high byte first.
  std::vector<uint8_t> bytes;
  for (unsigned i = address_bytes; i-- > 0;) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
  bytes.insert(bytes.end(), data.begin(), data.end());
  // The count includes the checksum byte: two address bytes and two data bytes give 5.
  unsigned count = static_cast<unsigned>(bytes.size()) + 1;
  unsigned sum = count;
  char text[8];
  std::snprintf(text, sizeof text, "S%c%02X", type, count);
  std::string out = text;
  for (uint8_t b : bytes) {
    std::snprintf(text, sizeof text, "%02X", b);
    out += text;
    sum += b;
  }
  // The checksum is the complement of the sum's low byte. For an S9 record of address 0x104 the
  // sum is 3 + 1 + 4 = 8, which gives F7.
  std::snprintf(text, sizeof text, "%02X\r\n", ~sum & 0xff);
  return out + text;
}

// A Tektronix record with its length and checksum.
std::string tek(char type, const std::string& body) {
  // Each character has its own weight in the checksum: digits 0 to 9, capitals 10 to 35, four
  // punctuation marks 36 to 39, small letters 40 to 65. Upper and lower case therefore count
  // differently.
  auto value = [](char c) -> unsigned {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 40);
    if (c == '$') return 36;
    if (c == '%') return 37;
    if (c == '.') return 38;
    if (c == '_') return 39;
    return 0;
  };
  char head[4];
  // The length covers all but the percent sign and the line feed: the body plus two length digits,
  // the type and two checksum digits. A body of "10" gives 07. Two digits hold bodies of up to 250
  // characters.
  std::snprintf(head, sizeof head, "%02X", static_cast<unsigned>(body.size() + 5));
  // The checksum digits are left out of their own sum. For type 8 with body "10" it is 0 + 7 + 8 +
  // 1 + 0 = 16, written as 10.
  unsigned sum = value(head[0]) + value(head[1]) + value(type);
  for (char c : body) sum += value(c);
  char check[4];
  std::snprintf(check, sizeof check, "%02X", sum & 0xff);
  return std::string("%") + head + type + check + body + "\n";
}

// Gives each test a scratch directory and helpers that go through real files: bytes to a reader,
// or sections to a writer and back as text.
class TextFormat : public testing::Test {
 protected:
  // These are global settings that tests change, and the S-record writer stores its clamped value
  // in one of them. Without the reset a test's result would depend on which ones ran before it.
  void TearDown() override {
    srec_max_data_bytes = 16;
    srec_force_s3 = false;
    verilog_data_width = 1;
  }
  std::string write(const std::string& bytes) {
    std::string path = dir.file("in" + std::to_string(counter++));
    kovtest::write_file(path, bytes);
    return path;
  }
  // Goes through full format recognition; with a null target the library chooses the format, which
  // the tests then check by name. Answers null, with the file closed, when nothing matches.
  // Otherwise the caller closes the file.
  kov_file* open_as(const std::string& bytes, const char* target) {
    kov_file* f = kov_open_for_reading(write(bytes).c_str(), target);
    if (f != nullptr && !kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
      kov_close_file(f);
      return nullptr;
    }
    return f;
  }
  // Runs one vector's object probe alone on the bytes.
  bool probe(const std::string& bytes, const char* target, kov_file** file = nullptr) {
    kov_file* f = kov_open_for_reading(write(bytes).c_str(), target);
    // The format is set by hand because recognition, skipped here, is not there to do it. The
    // error code seen afterwards is then the probe's own. A caller that passes a file pointer gets
    // the open file even after a failed probe and must close it.
    f->format = KOV_FORMAT_OBJECT;
    bool matched = f->target->probe_object(f) != nullptr;
    if (file != nullptr) *file = f;
    else kov_close_file(f);
    return matched;
  }

  // The name is a borrowed pointer, so a string behind it must outlive the write_sections call.
  struct section_spec {
    const char* name;
    uint64_t lma;
    std::vector<uint8_t> bytes;
    kov_section_flags extra_flags = 0;
  };
  // Writes the sections (in the order given) with the target and answers the file's text.
  std::string write_sections(const char* target, const std::vector<section_spec>& sections, uint64_t start = 0,
                             std::vector<kov_symbol*>* symbols = nullptr) {
    // The counter makes the path unique. A test can rebuild the path of the latest output from
    // counter - 1, as the name record test does.
    std::string path = dir.file("out" + std::to_string(counter++));
    kov_file* f = kov_open_for_writing(path.c_str(), target);
    EXPECT_TRUE(kov_assign_format(f, KOV_FORMAT_OBJECT));
    std::vector<kov_section*> made;
    // All sections are made before any contents are written, so the loop further down can pair
    // made[i] with sections[i].
    for (const section_spec& s : sections) {
      kov_section* sec =
          kov_add_new_section_flags(f, s.name, KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS | s.extra_flags);
      sec->vma = sec->lma = s.lma;
      sec->size = s.bytes.size();
      sec->output_section = sec;
      made.push_back(sec);
    }
    kov_store_start_address(f, start);
    if (symbols != nullptr) {
      // A symbol without a section is put into the first one made, or the absolute section if
      // there is none. This changes the caller's symbol, which afterwards points to a section of a
      // file that is closed below.
      for (kov_symbol* sym : *symbols)
        if (sym->section == nullptr) sym->section = made.empty() ? &kov_absolute_section : made[0];
      // The list comes zeroed from the file's own pool with one extra slot, so it ends in a null
      // pointer and lasts as long as the file does.
      auto** list = static_cast<kov_symbol**>(kov_pool_zalloc(f, (symbols->size() + 1) * sizeof(kov_symbol*)));
      std::copy(symbols->begin(), symbols->end(), list);
      EXPECT_TRUE(kov_set_output_symbols(f, list, static_cast<uint32_t>(symbols->size())));
    }
    for (size_t i = 0; i < sections.size(); ++i)
      EXPECT_TRUE(kov_write_section_contents(f, made[i], sections[i].bytes.data(), 0, sections[i].bytes.size()));
    // The result is kept instead of being expected to be true, because some tests want the close
    // to fail. Tests that need a good file check last_close themselves.
    last_close = kov_close_file(f);
    return formattest::read_text(path);
  }

  kovtest::scratch_dir dir;
  int counter = 0;
  bool last_close = false;
};

// The length is given because the bytes contain zeros. The literal is split after \x7f since the E
// of "ELF" is a hex digit and would be taken into the escape.
const std::string ELF_HEAD("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16);

// ---------------------------------------------------------------------------------------------------------------
// S-records: reading

TEST_F(TextFormat, SrecProbesDecideOnTheirFirstBytes) {
  kov_set_error(KOV_ERR_NONE);
  EXPECT_FALSE(probe(ELF_HEAD, "srec"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  EXPECT_FALSE(probe(ELF_HEAD, "symbolsrec"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  // Too short to tell: the read's error, not a wrong format.
  kov_set_error(KOV_ERR_NONE);
  EXPECT_FALSE(probe("S00", "srec"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_TRUNCATED);
}

TEST_F(TextFormat, SrecHeaderIsIgnoredAndDataRecordsMakeSections) {
  // The first two data records touch (0x100 + 16 = 0x110) and join into one section of 20 bytes.
  // The one at 0x20000 leaves a gap and starts a second section. The S9 record supplies the start
  // address.
  std::string text = "S00600004844521B\r\n" + srec('1', 0x100, 2, counting_bytes(16)) +
                     srec('1', 0x110, 2, counting_bytes(4, 16)) + srec('2', 0x20000, 3, {0xaa, 0xbb}) +
                     srec('9', 0x104, 2, {}) + "this text behind the end is never read";
  kov_file* f = open_as(text, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "srec");
  ASSERT_EQ(f->section_count, 2u);
  kov_section* a = f->first_section;
  EXPECT_STREQ(a->name, ".sec1");
  EXPECT_EQ(a->vma, 0x100u);
  EXPECT_EQ(a->size, 20u);
  EXPECT_EQ(a->next->vma, 0x20000u);
  EXPECT_EQ(f->start_address, 0x104u);
  std::vector<uint8_t> bytes(20);
  ASSERT_TRUE(kov_read_section_contents(f, a, bytes.data(), 0, 20));
  EXPECT_EQ(bytes, counting_bytes(20));
  uint8_t middle[3];
  // Offsets 14 to 16 cross from the first record, which ends at 15, into the second.
  ASSERT_TRUE(kov_read_section_contents(f, a, middle, 14, 3));
  EXPECT_EQ(middle[0], 14);
  EXPECT_EQ(middle[2], 16);
  kov_close_file(f);
}

TEST_F(TextFormat, SrecMalformedRecordsAreReportedWithTheirLine) {
  const char* character = "%pB:%d: unexpected character `%s' in S-record file";
  std::string good = srec('1', 0, 2, {1, 2});
  std::string bad_sum = good;
  // Changes the last checksum digit, which stands just before the carriage return and line feed,
  // to one that surely differs.
  bad_sum[bad_sum.size() - 3] = bad_sum[bad_sum.size() - 3] == '0' ? '1' : '0';
  // The format is the message's unexpanded text and the fragment a piece of its expanded form,
  // which carries the line number. A null format means that no message may be reported at all.
  struct row {
    const char* what;
    std::string text;
    const char* format;
    std::string fragment;
    kov_error_code code;
  };
  // The smallest count is the address plus the checksum: 3 for S1 and 5 for S3. In the row whose
  // count runs past its line, count 5 asks for five bytes but the line holds three, so the next
  // digit read is the carriage return, shown as octal 015.
  const row rows[] = {
      {"a count below the type's minimum", good + "S10200FD\r\n", "%pB:%d: byte count %d too small", ":2: byte count 2",
       KOV_ERR_BAD_VALUE},
      {"an S3 record of count 4", "S30400000000FB\r\n", "%pB:%d: byte count %d too small", ":1: byte count 4",
       KOV_ERR_BAD_VALUE},
      {"a bad checksum", good + bad_sum, "%pB:%d: bad checksum in S-record file", ":2:", KOV_ERR_BAD_VALUE},
      {"a bad checksum of the termination", good + "S9030000FF\r\n", "%pB:%d: bad checksum in S-record file", ":2:",
       KOV_ERR_BAD_VALUE},
      {"a count that runs past its line", "S1050000AA\r\nS9030000FC\r\n", character, ":1: unexpected character `\\015'",
       KOV_ERR_BAD_VALUE},
      {"a bad digit in the data", "S1050000AZBB00\r\n", character, ":1: unexpected character `Z'", KOV_ERR_BAD_VALUE},
      {"a bad count digit", good + "S1G50000\r\n", character, ":2: unexpected character `G'", KOV_ERR_BAD_VALUE},
      {"a stray character", good + "\r\n!", character, ":3: unexpected character `!'", KOV_ERR_BAD_VALUE},
      {"a record cut short by the end", good + "S1FF0000", nullptr, "", KOV_ERR_TRUNCATED},
      {"a comment line without its end", good + "$$ module", nullptr, "", KOV_ERR_TRUNCATED},
      {"a symbol definition without its line end", good + "  name $10", nullptr, "", KOV_ERR_TRUNCATED},
      {"a symbol line that ends badly", good + "  name $10!\r\n", character, ":2: unexpected character `!'",
       KOV_ERR_BAD_VALUE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    captured_messages messages;
    kov_file* f = nullptr;
    kov_set_error(KOV_ERR_NONE);
    // The file is kept open after the failure so that its per-format data can be looked at below.
    EXPECT_FALSE(probe(r.text, "srec", &f));
    EXPECT_EQ(kov_last_error(), r.code);
    if (r.format != nullptr) EXPECT_TRUE(messages.saw(r.format, r.fragment));
    else EXPECT_EQ(messages.count(), 0u);
    // A failed probe leaves the per-format data as it was.
    EXPECT_EQ(f->format_data, nullptr);
    kov_close_file(f);
  }
}

TEST_F(TextFormat, SrecHugeAddressesAndCounts) {
  // The top of the 32-bit space, and the largest count there is.
  std::vector<uint8_t> data = counting_bytes(250);
  // 250 data bytes, 4 address bytes and the checksum make 255, the most that two hex digits can
  // hold. The data ends at 0xfffffffa, just under the 32-bit limit.
  std::string text = srec('3', 0xffffff00u, 4, data) + srec('7', 0xffffffffu, 4, {});
  kov_file* f = open_as(text, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->first_section->vma, 0xffffff00u);
  EXPECT_EQ(f->first_section->size, 250u);
  EXPECT_EQ(f->start_address, 0xffffffffu);
  std::vector<uint8_t> bytes(250);
  ASSERT_TRUE(kov_read_section_contents(f, f->first_section, bytes.data(), 0, 250));
  EXPECT_EQ(bytes, data);
  // A read outside the section is refused.
  EXPECT_FALSE(f->target->read_section_contents(f, f->first_section, bytes.data(), 249, 2));
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  kov_close_file(f);
}

TEST_F(TextFormat, SrecSectionEndsWhereItsBytesEnd) {
  // A section read back stops at its size: lines that follow it (here a symbol block) are not its business.
  std::string text = srec('1', 0, 2, {1, 2}) + "$$ m\r\n  x $1\r\n$$ \r\n" + srec('9', 0, 2, {});
  kov_file* f = open_as(text, nullptr);
  ASSERT_NE(f, nullptr);
  uint8_t bytes[2];
  ASSERT_TRUE(kov_read_section_contents(f, f->first_section, bytes, 0, 2));
  EXPECT_EQ(bytes[1], 2);
  kov_close_file(f);
}


TEST_F(TextFormat, SrecDecodingNeverRunsPastTheScannedSize) {
  formattest::changing_bytes stream{srec('1', 0, 2, {7}) + srec('9', 0, 2, {})};
  kov_file* f = formattest::open_changing("changing.srec", "srec", &stream);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  ASSERT_EQ(f->first_section->size, 1u);
  // The stream now holds four data bytes where recognition counted one. Decoding must stop with an
  // error, because the section and the caller's buffer have room for a single byte.
  stream.bytes = srec('1', 0, 2, {1, 2, 3, 4}) + srec('9', 0, 2, {});
  uint8_t byte;
  EXPECT_FALSE(kov_read_section_contents(f, f->first_section, &byte, 0, 1));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  // With the first contents back the same read works, so the failed attempt left nothing behind
  // that spoils later reads.
  stream.bytes = srec('1', 0, 2, {7}) + srec('9', 0, 2, {});
  ASSERT_TRUE(kov_read_section_contents(f, f->first_section, &byte, 0, 1));
  EXPECT_EQ(byte, 7);
  kov_close_file(f);
}

TEST_F(TextFormat, SymbolSrecReadsTheSymbolBlock) {
  // The block mixes the accepted spellings: a value with or without the dollar sign, a name with
  // no value, which reads as 0, a leading tab, and two symbols on one line.
  std::string text = "$$ module\r\n  _start $100\r\n  alone\r\n \tone 1F two $2 \r\n$$ \r\n" + srec('1', 0, 2, {9}) +
                     srec('9', 0, 2, {});
  kov_file* f = open_as(text, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "symbolsrec");
  EXPECT_NE(f->flags & KOV_FILE_HAS_SYMS, 0u);
  // The bound is in bytes, hence the division. It leaves room for the null pointer that ends the
  // list, which is checked at index 4 below.
  std::vector<kov_symbol*> symbols(kov_symbol_table_bound(f) / sizeof(kov_symbol*));
  ASSERT_EQ(kov_read_symbol_table(f, symbols.data()), 4);
  struct expected {
    const char* name;
    uint64_t value;
  };
  const expected want[] = {{"_start", 0x100}, {"alone", 0}, {"one", 0x1f}, {"two", 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(symbols[i]->name, want[i].name);
    EXPECT_EQ(symbols[i]->value, want[i].value);
    EXPECT_EQ(symbols[i]->flags, KOV_SYM_GLOBAL);
    EXPECT_EQ(symbols[i]->section, &kov_absolute_section);
  }
  EXPECT_EQ(symbols[4], nullptr);
  // A second request hands out the same records.
  std::vector<kov_symbol*> again(symbols.size());
  ASSERT_EQ(kov_read_symbol_table(f, again.data()), 4);
  EXPECT_EQ(again[0], symbols[0]);
  kov_close_file(f);
}

// ---------------------------------------------------------------------------------------------------------------
// S-records: writing

TEST_F(TextFormat, SrecWriterSplitsSectionsIntoRecords) {
  // 300 bytes at 16 per record make 18 full records and one of 12. With the name record and the
  // end record that is 21 lines. The counts are 2 + 16 + 1 = 0x13 and 2 + 12 + 1 = 0x0F.
  std::string text = write_sections("srec", {{".data", 0x100, counting_bytes(300)}}, 0x104);
  ASSERT_TRUE(last_close);
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0].substr(0, 2), "S0") << lines[0];
  for (size_t i = 1; i <= 18; ++i) EXPECT_EQ(lines[i].substr(0, 4), "S113") << lines[i];
  EXPECT_EQ(lines[19].substr(0, 4), "S10F");
  EXPECT_EQ(lines[20], "S9030104F7");
  EXPECT_EQ(lines[1], srec('1', 0x100, 2, counting_bytes(16)).substr(0, lines[1].size()));
}

TEST_F(TextFormat, SrecWriterNameRecordAndForcedS3) {
  std::string text = write_sections("srec", {{".data", 0, {1}}});
  std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 1u);
  // The header carries at most 40 characters of the file's name.
  std::string name = dir.file("out" + std::to_string(counter - 1));
  std::vector<uint8_t> name_bytes(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(40, name.size())));
  EXPECT_EQ(lines[0] + "\r\n", srec('0', 0, 2, name_bytes));
  // Address 0x10 would fit an S1 record. Forcing S3 widens the address to four bytes and also
  // turns the end record into an S7.
  srec_force_s3 = true;
  lines = lines_of(write_sections("srec", {{".data", 0x10, {1, 2}}}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1] + "\r\n", srec('3', 0x10, 4, {1, 2}));
  EXPECT_EQ(lines[2] + "\r\n", srec('7', 0, 4, {}));
}

TEST_F(TextFormat, SrecRecordTypeFollowsTheHighestAddress) {
  // The 17th byte of ".high" lands at 0x10000, the first address that needs 24 bits. That one byte
  // moves all data records to S2 and the end record to S8, even for ".low" at 0x10.
  std::string text = write_sections("srec", {{".high", 0xfff0, counting_bytes(17)}, {".low", 0x10, {7}}});
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 5u);
  // The chunks come out in address order, all as S2 records once one address needed 24 bits.
  EXPECT_EQ(lines[1] + "\r\n", srec('2', 0x10, 3, {7}));
  EXPECT_EQ(lines[2] + "\r\n", srec('2', 0xfff0, 3, counting_bytes(16)));
  EXPECT_EQ(lines[3] + "\r\n", srec('2', 0x10000, 3, {16}));
  EXPECT_EQ(lines[4] + "\r\n", srec('8', 0, 3, {}));
}

TEST_F(TextFormat, SrecMaximumDataBytesIsClamped) {
  // Zero would leave records without data, so it is raised to 1: three bytes give three records,
  // plus the name and end records. The writer stores the clamped value back in the global, which
  // the test reads.
  srec_max_data_bytes = 0;
  std::vector<std::string> lines = lines_of(write_sections("srec", {{".data", 0, {1, 2, 3}}}));
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_EQ(srec_max_data_bytes, 1u);
  srec_max_data_bytes = 1000;
  lines = lines_of(write_sections("srec", {{".data", 0, counting_bytes(600)}}));
  EXPECT_EQ(srec_max_data_bytes, 252u);
  // The upper limit of 252 data bytes with 2 address bytes and the checksum fills the count
  // completely: 255, or FF.
  EXPECT_EQ(lines[1].substr(0, 4), "S1FF");
}

TEST_F(TextFormat, SymbolSrecWriterPutsTheSymbolBlockFirst) {
  // The symbols need a file of their own to live in, because write_sections closes the one it
  // writes.
  kov_file* owner = kov_file_new();
  std::vector<kov_symbol*> symbols = {
      kovtest::make_symbol(owner, "entry", KOV_SYM_GLOBAL, nullptr, 0x10),
      kovtest::make_symbol(owner, ".Llocal", KOV_SYM_LOCAL, nullptr, 4),
      kovtest::make_symbol(owner, "debug", KOV_SYM_DEBUGGING, nullptr, 4),
      kovtest::make_symbol(owner, "zero", KOV_SYM_GLOBAL, &kov_absolute_section, 0),
  };
  std::string text = write_sections("symbolsrec", {{".text", 0x200, {1, 2}}}, 0, &symbols);
  ASSERT_TRUE(last_close);
  std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 3), "$$ ");
  // The value is written as an address: 0x10 within ".text" at 0x200. The local and the debugging
  // symbol are left out, so "zero" follows directly.
  EXPECT_EQ(lines[1], "  entry $210");
  EXPECT_EQ(lines[2], "  zero $0");
  EXPECT_EQ(lines[3], "$$ ");
  EXPECT_EQ(lines[4].substr(0, 2), "S0");
  kov_file_delete(owner);
  // The block reads back.
  std::string path = write(text);
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  EXPECT_STREQ(f->target->name, "symbolsrec");
  EXPECT_EQ(f->symbol_count, 2u);
  kov_close_file(f);
}

// ---------------------------------------------------------------------------------------------------------------
// Tektronix hex

TEST_F(TextFormat, TekhexProbeOfOtherFilesChangesNoErrorCode) {
  // The code is set beforehand to show that this probe leaves it untouched when the first bytes do
  // not fit, unlike the S-record probes, which report a wrong format.
  kov_set_error(KOV_ERR_BAD_VALUE);
  EXPECT_FALSE(probe(ELF_HEAD, "tekhex"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  // An end record alone is a valid file with no sections.
  kov_file* f = open_as("%0781010\n", nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "tekhex");
  EXPECT_EQ(f->section_count, 0u);
  kov_close_file(f);
}

TEST_F(TextFormat, TekhexSectionsDataAndSymbols) {
  // Numbers and names begin with a digit that gives their length, so "5.text131003120" reads as
  // the name ".text", item 1, start 0x100 and end 0x120. In the symbol record, items 3 and 4 bring
  // "start" at 0x110 and "data" at 0x108.
  std::string text = tek('3', "5.text131003120") + "words between records are skipped\n" + tek('6', "3100000005") +
                     tek('6', "3118AABB") + tek('3', "5.text35start311044data3108") + tek('3', "4.bss132003110") +
                     "%0781010\n";
  kov_file* f = open_as(text, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "tekhex");
  kov_section* text_section = kov_find_section_by_name(f, ".text");
  ASSERT_NE(text_section, nullptr);
  EXPECT_EQ(text_section->vma, 0x100u);
  EXPECT_EQ(text_section->lma, 0x100u);
  EXPECT_EQ(text_section->size, 0x20u);
  EXPECT_EQ(text_section->flags & 0x103u, 0x103u);
  EXPECT_NE(text_section->flags & KOV_SEC_CODE, 0u);
  std::vector<uint8_t> bytes(0x20);
  ASSERT_TRUE(kov_read_section_contents(f, text_section, bytes.data(), 0, bytes.size()));
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 5);
  // The record's address 0x118 minus the section's start 0x100 gives 0x18.
  EXPECT_EQ(bytes[0x18], 0xaa);
  EXPECT_EQ(bytes[0x19], 0xbb);
  // A read from an offset starts there.
  uint8_t two[2];
  ASSERT_TRUE(kov_read_section_contents(f, text_section, two, 0x18, 2));
  EXPECT_EQ(two[0], 0xaa);
  EXPECT_EQ(two[1], 0xbb);
  // An end address below the start gives an empty section.
  kov_section* bss = kov_find_section_by_name(f, ".bss");
  ASSERT_NE(bss, nullptr);
  EXPECT_EQ(bss->size, 0u);
  // The data symbol of a code section goes to a second section of the same name, marked data.
  std::vector<kov_symbol*> symbols(kov_symbol_table_bound(f) / sizeof(kov_symbol*));
  ASSERT_EQ(kov_read_symbol_table(f, symbols.data()), 2);
  EXPECT_STREQ(symbols[0]->name, "start");
  EXPECT_EQ(symbols[0]->section, text_section);
  // Symbol values are relative to their section: 0x110 in the file becomes 0x10.
  EXPECT_EQ(symbols[0]->value, 0x10u);
  EXPECT_EQ(symbols[0]->flags, KOV_SYM_GLOBAL);
  EXPECT_STREQ(symbols[1]->name, "data");
  ASSERT_NE(symbols[1]->section, text_section);
  EXPECT_STREQ(symbols[1]->section->name, ".text");
  EXPECT_NE(symbols[1]->section->flags & KOV_SEC_DATA, 0u);
  EXPECT_EQ(symbols[1]->section->flags & KOV_SEC_CODE, 0u);
  EXPECT_EQ(symbols[1]->value, 8u);
  kov_close_file(f);
}

TEST_F(TextFormat, TekhexReadingStopsAtNonHexLengths) {
  // A percent sign followed by something other than a hex length ends the reading without failing
  // it, and the section read before it is kept.
  kov_file* f = open_as(tek('3', "2.a11010") + "%zz6 whatever follows", nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(kov_find_section_by_name(f, ".a"), nullptr);
  kov_close_file(f);
}

TEST_F(TextFormat, TekhexMalformedRecordsFailTheProbe) {
  struct row {
    const char* what;
    std::string text;
  };
  // The first two rows are written out by hand because tek would compute a correct length. The
  // others use it so that their head and checksum are right and only the body can be at fault:
  // "800" promises eight digits and has two, "9ab" nine characters and has two.
  const row rows[] = {
      {"a length below the head", "%0430\n"},
      {"a record cut short", "%2060000000"},
      {"a number cut short", tek('6', "800")},
      {"a name cut short", tek('3', "9ab")},
      {"an unknown item", tek('3', "2.a9")},
      {"a data byte that is not hex", tek('6', "210ZZ")},
      {"a section of 2 GiB", tek('3', "2.a1108FFFFFFFF")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(probe(r.text, "tekhex"));
  }
}

TEST_F(TextFormat, TekhexMemoryIsBoundedByTheFileSize) {
  // Data records 8 KB apart cost a chunk each: a file of such records may not take more than its share.
  std::string sparse;
  for (unsigned i = 0; i < 400; ++i) {
    char body[32];
    // An 8-digit address and a single data byte, so each record of 18 characters touches a
    // different 8 KB stretch.
    std::snprintf(body, sizeof body, "8%08X01", i * 0x2000u);
    sparse += tek('6', body);
  }
  EXPECT_FALSE(probe(sparse, "tekhex"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MEMORY);
  // A few of them are fine, and so is a section range far beyond the data.
  std::string few = sparse.substr(0, sparse.size() / 10) + tek('3', "2.a11071000000");
  // A tenth of the 7200 characters is exactly 40 records, so the cut leaves no partial one. The
  // added section runs from 0 to 0x1000000 and is accepted although hardly any data lies in it.
  kov_file* f = open_as(few, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(kov_find_section_by_name(f, ".a")->size, 0x1000000u);
  kov_close_file(f);
  // A 40-byte file cannot declare sections beyond the floor.
  EXPECT_FALSE(probe(tek('3', "2.a11087FFFFFFF"), "tekhex"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MEMORY);
}

TEST_F(TextFormat, TekhexWriterRecords) {
  std::string name20 = "abcdefghijklmnopqrst";
  // Five lines come out: one data record, a record for each of the three sections, and the end
  // record. The two empty sections yield no data record.
  std::string text = write_sections("tekhex", {{name20.c_str(), 0x12345, {0, 0, 5}}, {".z", 0, {}}, {".five", 5, {}}});
  ASSERT_TRUE(last_close);
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 5u);
  // Only the used 32-byte block of the chunk is written, with its base address: 0x12345 lies at 5 in 0x12340.
  std::string block(64, '0');
  // The 5 is the section's third byte, at 0x12347, which is byte 7 of the block. Each byte takes
  // two digits and the low one comes second.
  block[2 * 7 + 1] = '5';
  EXPECT_EQ(lines[0] + "\n", tek('6', "512340" + block));
  // A 20-character name is cut to 16; the numbers 0x12345, 0 and 5.
  EXPECT_EQ(lines[1] + "\n", tek('3', "0abcdefghijklmnop1512345512348"));
  // Zero is still written with one digit, so both start and end appear as "10".
  EXPECT_EQ(lines[2] + "\n", tek('3', "2.z11010"));
  EXPECT_EQ(lines[3] + "\n", tek('3', "5.five11515"));
  EXPECT_EQ(lines[4], "%0781010");
}

TEST_F(TextFormat, TekhexSymbolsWriteAndReadBack) {
  kov_file* owner = kov_file_new();
  std::vector<kov_symbol*> symbols = {
      kovtest::make_symbol(owner, "gfunc", KOV_SYM_GLOBAL, nullptr, 4),
      kovtest::make_symbol(owner, "abs", KOV_SYM_GLOBAL, &kov_absolute_section, 0x77),
  };
  std::string path = dir.file("symbols.tek");
  std::string text = write_sections("tekhex", {{".text", 0x100, {1, 2, 3, 4, 5, 6, 7, 8}, KOV_SEC_CODE}}, 0, &symbols);
  ASSERT_TRUE(last_close);
  kovtest::write_file(path, text);
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  std::vector<kov_symbol*> read(kov_symbol_table_bound(f) / sizeof(kov_symbol*));
  ASSERT_EQ(kov_read_symbol_table(f, read.data()), 2);
  EXPECT_STREQ(read[0]->name, "gfunc");
  EXPECT_STREQ(read[0]->section->name, ".text");
  EXPECT_EQ(read[0]->value, 4u);
  EXPECT_STREQ(read[1]->name, "abs");
  EXPECT_EQ(read[1]->section, &kov_absolute_section);
  kov_close_file(f);
  // Symbols of the undefined, common and indirect sections cannot be written.
  for (kov_section* s : {&kov_undefined_section, &kov_common_section, &kov_indirect_section}) {
    std::vector<kov_symbol*> one = {kovtest::make_symbol(owner, "u", KOV_SYM_WEAK, s)};
    // The returned text does not matter here; the refusal shows in last_close and the error code.
    write_sections("tekhex", {{".text", 0, {1}}}, 0, &one);
    EXPECT_FALSE(last_close) << s->name;
    EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  }
  kov_file_delete(owner);
}

// ---------------------------------------------------------------------------------------------------------------
// Verilog hex

TEST_F(TextFormat, VerilogLinesByWidth) {
  std::vector<uint8_t> bytes = counting_bytes(20, 0xa0);
  std::string one = write_sections("verilog", {{".data", 0x100, bytes}});
  ASSERT_TRUE(last_close);
  EXPECT_EQ(one,
            "@00000100\r\n"
            "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF\r\n"
            "B0 B1 B2 B3\r\n");
  // Wider groups are each followed by a space, even at the end of a line, whereas single bytes
  // have spaces only between them. The exact comparison pins down both.
  verilog_data_width = 4;
  EXPECT_EQ(write_sections("verilog", {{".data", 0x100, bytes}}),
            "@00000100\r\n"
            "A0A1A2A3 A4A5A6A7 A8A9AAAB ACADAEAF \r\n"
            "B0B1B2B3 \r\n");
  verilog_data_width = 1;
  // An address above 32 bits is written with 16 digits instead of 8.
  EXPECT_EQ(write_sections("verilog", {{".data", 0x100000000ull, {1}}}), "@0000000100000000\r\n01\r\n");
  // Sections written out of order come out in address order.
  EXPECT_EQ(write_sections("verilog", {{".b", 0x20, {2}}, {".a", 0x10, {1}}}), "@00000010\r\n01\r\n@00000020\r\n02\r\n");
}

TEST_F(TextFormat, VerilogLittleEndianGroupsAreReversed) {
  // A copy of the library's vector with the other data order. The file points to it, so it has to
  // stay alive until the close.
  kov_target_vector little = kov_vec_verilog;
  little.data_order = KOV_LITTLE_ENDIAN;
  std::string path = dir.file("little.v");
  kov_file* f = kov_open_for_writing(path.c_str(), "verilog");
  f->target = &little;
  ASSERT_TRUE(kov_assign_format(f, KOV_FORMAT_OBJECT));
  kov_section* s = kov_add_new_section_flags(f, ".data", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
  std::vector<uint8_t> bytes = counting_bytes(10, 1);
  s->size = bytes.size();
  ASSERT_TRUE(kov_write_section_contents(f, s, bytes.data(), 0, bytes.size()));
  // Setting the width after the contents were handed over still takes effect, which shows that the
  // text is formed on close.
  verilog_data_width = 4;
  ASSERT_TRUE(kov_close_file(f));
  // Ten bytes make two full groups and one of two bytes. The short one is reversed within itself
  // to 0A09 and has no space after it.
  EXPECT_EQ(formattest::read_text(path), "@00000000\r\n04030201 08070605 0A09\r\n");
}

TEST_F(TextFormat, VerilogCannotBeRead) {
  // The text comes from the library's own writer, so the refusal is not due to malformed input.
  std::string v = write_sections("verilog", {{".data", 0, {1}}});
  kov_set_error(KOV_ERR_NONE);
  EXPECT_FALSE(probe(v, "verilog"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
}

// ---------------------------------------------------------------------------------------------------------------
// Clang-built programs through each format and back, compared with llvm-objcopy's raw image

// The bytes of a Verilog text by address.
image parse_verilog(const std::string& text) {
  // Stands in for a Verilog reader, which the library does not offer. Bytes are taken in text
  // order, so groups reversed for little-endian output would come out wrong.
  image im;
  uint64_t address = 0;
  for (const std::string& line : lines_of(text)) {
    if (line.empty()) continue;
    if (line[0] == '@') {
      address = std::stoull(line.substr(1), nullptr, 16);
      continue;
    }
    std::vector<uint8_t> bytes;
    // Takes two digits at a time and skips spaces, so the group width does not matter. The extra
    // step at the end of the body moves past the second digit.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      if (line[i] == ' ') continue;
      bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
      ++i;
    }
    formattest::add_bytes(im, address, bytes.data(), bytes.size());
    // Only some lines are preceded by an address, so each data line has to continue where the last
    // one stopped.
    address += bytes.size();
  }
  return im;
}

using formattest::program_case;
using formattest::program_cases;

// Builds one program per parameter and has llvm-objcopy make the raw image the formats are
// measured against. Where a tool or a target is not available the test is skipped, not failed.
class TextFormatRoundTrip : public testing::TestWithParam<program_case> {
 protected:
  void SetUp() override {
    if (!kovtest::tool_exists("llvm-objcopy")) GTEST_SKIP() << "llvm-objcopy is not installed";
    elf = formattest::build_program(dir, GetParam().clang_target);
    if (elf.empty()) GTEST_SKIP() << "clang cannot build for " << GetParam().clang_target;
    raw = dir.file("objcopy.bin");
    ASSERT_TRUE(kovtest::run("llvm-objcopy -O binary '" + elf + "' '" + raw + "'"));
  }
  // The program written in the format by the library, then read back by it into a raw image.
  std::vector<uint8_t> through(const char* target) {
    // The text file stays in the scratch directory under a name made from the target, which the
    // S-record test relies on afterwards. An empty answer from copy_object means success.
    std::string text = dir.file(std::string("program.") + target);
    std::string back = dir.file(std::string("back-from-") + target + ".bin");
    EXPECT_EQ(kovtest::copy_object(elf, nullptr, text, target), "");
    EXPECT_EQ(kovtest::copy_object(text, target, back, "binary"), "");
    return kovtest::read_file(back);
  }

  kovtest::scratch_dir dir;
  std::string elf, raw;
};

TEST_P(TextFormatRoundTrip, SrecGivesTheSameImage) {
  EXPECT_EQ(through("srec"), kovtest::read_file(raw));
  // Reads the file that through() has just left, so this must come after it. The raw image carries
  // no start address, which is why it is compared with the ELF file separately.
  image im = read_image(dir.file("program.srec"), "srec");
  image from_elf = read_image(elf);
  EXPECT_EQ(im.start, from_elf.start);
}

TEST_P(TextFormatRoundTrip, TekhexGivesTheSameImage) { EXPECT_EQ(through("tekhex"), kovtest::read_file(raw)); }

TEST_P(TextFormatRoundTrip, VerilogGivesTheSameImage) {
  // The library cannot read this format back, so the second half of the trip is done by
  // parse_verilog, and flatten turns the result into a raw image.
  std::string text = dir.file("program.v");
  ASSERT_EQ(kovtest::copy_object(elf, nullptr, text, "verilog"), "");
  EXPECT_EQ(formattest::flatten(parse_verilog(formattest::read_text(text))), kovtest::read_file(raw));
}

INSTANTIATE_TEST_SUITE_P(Programs, TextFormatRoundTrip, testing::ValuesIn(program_cases),
                         formattest::program_case_name);

}  // namespace
