// Tests of the WebAssembly module format: reading modules made here byte by byte and by clang and wasm-ld, the
// function names of the "name" section, malformed modules, and writing modules then reading them back.
#include <gtest/gtest.h>

#include "kov/kov-target.h"
#include "kov/wasm.h"
#include "tests/kov/elf-test-util.h"
#include "tests/kov/kov-test-util.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;
using elftest::opened_file;

// The directory is made on the first call and shared by the tests of this process, so a file name
// used twice stands for the same path.
std::string work_dir() {
  static std::string dir = elftest::make_work_dir("wasm-");
  return dir;
}

// Encodes a number as unsigned LEB128: seven bits a byte, lowest group first, with the high bit
// set on every byte but the last. 624485 gives 0x65, 0x0e and 0x26 as groups, written e5 8e 26.
// The test comes after the loop body so that 0 still yields one byte.
bytes uleb(uint64_t v) {
  bytes out;
  do {
    uint8_t b = v & 0x7f;
    v >>= 7;
    out.push_back(static_cast<uint8_t>(b | (v != 0 ? 0x80 : 0)));
  } while (v != 0);
  return out;
}

bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// Four magic bytes, a zero and "asm", then version 1 as a little-endian 32-bit number.
const bytes HEADER = {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00};

// The size counts the payload only, not the id or the size itself. For payloads under 128 bytes it
// takes one byte, so the payload starts two bytes after the section does.
bytes section(uint8_t id, const bytes& payload) { return cat({{id}, uleb(payload.size()), payload}); }
// The name and its length are part of the payload, so the section size covers them too:
// "producers" with one byte of contents makes a payload of 1 + 9 + 1 = 11 bytes.
bytes custom(const std::string& name, const bytes& contents) {
  return section(0, cat({uleb(name.size()), text(name), contents}));
}
// Joins the sections as given, without checking ids or order, so malformed modules can be built
// with it as well.
bytes module(std::initializer_list<bytes> sections) {
  bytes out = HEADER;
  for (const bytes& s : sections) out.insert(out.end(), s.begin(), s.end());
  return out;
}

std::string write_module(const std::string& name, const bytes& contents) {
  std::string path = work_dir() + "/" + name + ".wasm";
  kovtest::write_file(path, contents);
  return path;
}

// Follows the list order and keeps repeated names, so a comparison with it checks order and
// duplicates too.
std::vector<std::string> section_names(kov_file* f) {
  std::vector<std::string> names;
  for (kov_section* s = f->first_section; s != nullptr; s = s->next) names.emplace_back(s->name);
  return names;
}

// The bound is in bytes and is divided by 8, the size of a pointer on a 64-bit host. The extra
// slot keeps the vector non-empty when the bound is 0. A negative count from the read gives an
// empty list, the same as no symbols.
std::vector<kov_symbol*> symbols_of(kov_file* f) {
  std::vector<kov_symbol*> symbols(static_cast<size_t>(f->target->symbol_table_bound(f) / 8) + 1);
  int64_t n = f->target->read_symbol_table(f, symbols.data());
  symbols.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return symbols;
}

class WasmTest : public ::testing::Test {
 protected:
  // As a member it is built before the test body runs and destroyed after the body's own files are
  // gone.
  elftest::collecting_messages collecting_;
};

// ---------------------------------------------------------------------------------------------------------------
// Reading

TEST_F(WasmTest, HeaderOnlyModuleHasNoSections) {
  opened_file f(write_module("empty", HEADER));
  ASSERT_TRUE(f.recognized);
  EXPECT_STREQ(f.file->target->name, "wasm");
  EXPECT_STREQ(kov_file_printable_name(f.file), "wasm32");
  EXPECT_EQ(f.file->first_section, nullptr);
  EXPECT_TRUE(symbols_of(f.file).empty());
}

// The cases are the right magic with version 2, the start of an ELF file, and a file that ends
// inside the magic. The probe is called directly because the test looks at the error it leaves,
// not just at the refusal.
TEST_F(WasmTest, OtherMagicOrVersionIsTheWrongFormat) {
  for (const bytes& b : {bytes{0x00, 0x61, 0x73, 0x6d, 0x02, 0x00, 0x00, 0x00}, bytes{0x7f, 'E', 'L', 'F', 1, 1, 1, 0},
                         bytes{0x00, 0x61}}) {
    std::string path = write_module("not-a-module", b);
    kov_file* f = kov_open_for_reading(path.c_str(), "wasm");
    ASSERT_NE(f, nullptr);
    // Cleared first, so that the error checked below can only come from the probe.
    kov_set_error(KOV_ERR_NONE);
    EXPECT_EQ(wasm_probe_module(f), nullptr);
    EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
    // A refused probe must leave nothing attached to the file.
    EXPECT_EQ(f->format_data, nullptr);
    kov_close_file(f);
  }
}

TEST_F(WasmTest, SectionsFollowOneAnotherInAddressAndFile) {
  bytes type = {0x01, 0x60, 0x00, 0x00, 0x00};
  bytes code = {0x01, 0x02, 0x0b};
  opened_file f(write_module("two", module({section(1, type), section(10, code)})));
  ASSERT_TRUE(f.recognized);
  ASSERT_EQ(section_names(f.file), (std::vector<std::string>{".wasm.type", ".wasm.code"}));
  kov_section* t = f.section(".wasm.type");
  kov_section* c = f.section(".wasm.code");
  EXPECT_EQ(t->vma, WASM_FIRST_SECTION_VMA);
  EXPECT_EQ(t->lma, t->vma);
  // Addresses advance by payload size alone: the type section holds 5 bytes, so the code comes 5
  // higher. The id and size bytes count in file positions only.
  EXPECT_EQ(c->vma, WASM_FIRST_SECTION_VMA + 5);
  EXPECT_EQ(t->size, 5u);
  // Eight bytes of header, one of id and one of size come before the first payload.
  EXPECT_EQ(t->file_pos, 10);
  EXPECT_EQ(c->file_pos, 10 + 5 + 2);
  EXPECT_EQ(t->flags, KOV_SEC_HAS_CONTENTS);
  ASSERT_NE(c->contents, nullptr);
  EXPECT_EQ(bytes(c->contents, c->contents + 3), code);
  // Reading through the library must give the same bytes as the contents that were loaded when the
  // module was recognized.
  uint8_t read[3] = {};
  ASSERT_TRUE(kov_read_section_contents(f.file, c, read, 0, 3));
  EXPECT_EQ(bytes(read, read + 3), code);
}

// Every compiler-made module with data counts its data segments in a section of id 12, between the element and
// the code sections.
TEST_F(WasmTest, DataCountIsAStandardSection) {
  bytes code = {0x01, 0x02, 0x00, 0x0b};
  bytes data = {0x01, 0x00, 0x41, 0x00, 0x0b, 0x01, 0x07};
  opened_file f(write_module("data-count", module({section(12, {0x01}), section(10, code), section(11, data)})));
  ASSERT_TRUE(f.recognized);
  ASSERT_EQ(section_names(f.file), (std::vector<std::string>{".wasm.datacount", ".wasm.code", ".wasm.data"}));
  kov_section* count = f.section(".wasm.datacount");
  EXPECT_EQ(count->size, 1u);
  EXPECT_EQ(count->file_pos, 10);
  EXPECT_EQ(count->contents[0], 0x01);
  // The data count is a single byte of payload, so the code section's address is one higher,
  // although its id is lower.
  EXPECT_EQ(f.section(".wasm.code")->vma, WASM_FIRST_SECTION_VMA + 1);
}

TEST_F(WasmTest, CustomSectionsKeepTheirNames) {
  // Both sections have the same name on purpose: the second must neither replace the first nor be
  // renamed.
  opened_file f(write_module("custom", module({custom("abcdefghi", {1, 2, 3}), custom("abcdefghi", {4})})));
  ASSERT_TRUE(f.recognized);
  ASSERT_EQ(section_names(f.file), (std::vector<std::string>{".wasm.abcdefghi", ".wasm.abcdefghi"}));
  // The payload is 13 bytes: the one-byte name length, nine letters, then the three bytes of contents.
  EXPECT_EQ(f.file->first_section->size, 3u);
  EXPECT_EQ(f.file->first_section->next->size, 1u);
  // Only the three bytes of contents move the address on, not the ten bytes of name and name
  // length before them.
  EXPECT_EQ(f.file->first_section->next->vma, WASM_FIRST_SECTION_VMA + 3);
}

// The files here hold a bare number with no module header. They are opened but not recognized, so
// reading starts at the first byte.
TEST_F(WasmTest, NumbersReadFromTheFile) {
  struct number_case {
    bytes encoded;
    uint64_t value;
    unsigned length;
    bool error;
  };
  // Nine groups without value bits fill bits 0 to 62, which makes the lowest bit of the tenth byte
  // bit 63. Parentheses matter here: braces would make a vector of the two values 9 and 0x80.
  bytes nine_empty(9, 0x80);
  // The length is the number of bytes taken, on errors too: 11 where the excess bit is in the
  // eleventh byte, and 2 where the file ends after two bytes that both announce another. The value
  // is compared only for numbers that read well.
  const number_case cases[] = {
      {{0x05}, 5, 1, false},
      {{0xe5, 0x8e, 0x26}, 624485, 3, false},
      // Zero groups past bit 63 are accepted.
      {{0x81, 0x80, 0x80, 0x00}, 1, 4, false},
      {cat({nine_empty, {0x01}}), uint64_t{1} << 63, 10, false},
      // Bit 64 would be set.
      {cat({nine_empty, {0x02}}), 0, 10, true},
      {cat({nine_empty, {0x80, 0x01}}), 0, 11, true},
      // The end of the file comes first.
      {{0x80, 0x80}, 0, 2, true},
  };
  for (const number_case& c : cases) {
    std::string path = write_module("number", c.encoded);
    kov_file* f = kov_open_for_reading(path.c_str(), "wasm");
    ASSERT_NE(f, nullptr);
    bool error = false;
    unsigned length = 0;
    uint64_t value = wasm_read_varuint(f, &error, &length);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(length, c.length);
    if (!c.error) {
      EXPECT_EQ(value, c.value);
    }
    kov_close_file(f);
  }
}

TEST_F(WasmTest, MalformedModulesAreNotRecognized) {
  bytes nine_empty(9, 0x80);
  struct malformed_case {
    const char* name;
    bytes contents;
  };
  // Each case breaks one rule. In "payload-shorter-than-name" the five letters are in the file,
  // but the section announces 2 bytes, so only its own size shows the error. In
  // "name-past-the-file" the sizes agree with each other, 1 + 63 = 64, and only the end of the
  // file contradicts them. The last two start with a valid section, so the refusal must come after
  // a section has already been read.
  const malformed_case cases[] = {
      {"overflowing-size", cat({HEADER, {0x01}, nine_empty, {0x02}})},
      {"size-past-the-file", cat({HEADER, {0x01, 0x10, 0x00}})},
      {"unterminated-size", cat({HEADER, {0x01, 0x80}})},
      {"payload-shorter-than-name", cat({HEADER, {0x00, 0x02, 0x05}, text("abcde")})},
      {"name-past-the-file", cat({HEADER, {0x00, 0x40, 0x3f}})},
      // Ids end at 12, the data count.
      {"id-13", module({section(12, {0x01}), section(13, {0x00})})},
      {"unknown-id", module({section(1, {0x00}), section(200, {})})},
  };
  for (const malformed_case& c : cases) {
    opened_file f(write_module(c.name, c.contents));
    EXPECT_FALSE(f.recognized) << c.name;
    // Probed a second time without the format search around it, to see that the probe itself
    // refuses the module and leaves no format data behind. The temporary path string lives until
    // the call returns.
    kov_file* probe = kov_open_for_reading(write_module(c.name, c.contents).c_str(), "wasm");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(wasm_probe_module(probe), nullptr) << c.name;
    EXPECT_EQ(probe->format_data, nullptr) << c.name;
    kov_close_file(probe);
  }
}

// A module read through callbacks from memory: a stream whose size the library cannot learn.
kov_file* open_unsized_stream(const bytes* source) {
  // The open callback hands back the vector's address as the handle, and each read goes through
  // it, so the vector must outlive the open file. The const_cast only serves the void pointer
  // parameter; the read callback turns it back into a pointer to const.
  return kov_open_with_callbacks(
      "stream.wasm", "wasm", [](kov_file*, void* arg) { return arg; }, const_cast<bytes*>(source),
      [](kov_file*, void* handle, void* buffer, int64_t count, int64_t position) -> int64_t {
        auto* s = static_cast<const bytes*>(handle);
        // Positions at or past the end read as 0 bytes, the end of the stream. This also keeps the
        // subtraction below positive before it becomes a size for memcpy.
        if (position >= static_cast<int64_t>(s->size())) return 0;
        // A read that crosses the end is cut short: 8 bytes asked for at position 10 of a 13-byte
        // stream give 3.
        int64_t n = std::min<int64_t>(count, static_cast<int64_t>(s->size()) - position);
        std::memcpy(buffer, s->data() + position, static_cast<size_t>(n));
        return n;
      },
      [](kov_file*, void*) { return 0; }, nullptr);
}

// From a stream of unknown size, the sizes a module announces bound nothing: a huge custom-section name is
// refused before it is allocated, and huge section contents are taken only as far as the stream holds them.
TEST_F(WasmTest, HugeSizesFromAStreamOfUnknownSize) {
  struct huge_case {
    const char* name;
    bytes module;
    kov_error_code error;
  };
  // One tebibyte, far more than the few bytes the streams hold.
  constexpr uint64_t HUGE = uint64_t{1} << 40;
  // The length 2^40 takes six bytes in LEB128, hence HUGE + 6: the name fills its payload exactly.
  // The refusal therefore cannot come from a name longer than its section, only from the size of
  // the name.
  for (const huge_case& c :
       {huge_case{"custom name", cat({HEADER, {0x00}, uleb(HUGE + 6), uleb(HUGE), text("abc")}), KOV_ERR_TOO_BIG},
        huge_case{"code contents", cat({HEADER, {10}, uleb(HUGE), text("abc")}), KOV_ERR_TRUNCATED}}) {
    kov_file* f = open_unsized_stream(&c.module);
    ASSERT_NE(f, nullptr) << c.name;
    kov_set_error(KOV_ERR_NONE);
    // Size 0 is how an unknown size shows. Were the size known, the announced sizes could be
    // checked against it and the case would test something else.
    ASSERT_EQ(kov_io_file_size(f), 0u) << c.name;
    EXPECT_EQ(wasm_probe_module(f), nullptr) << c.name;
    EXPECT_EQ(kov_last_error(), c.error) << c.name;
    kov_close_file(f);
  }
  // Contents that are all there read as from a file.
  bytes whole = cat({HEADER, {1}, uleb(3), text("abc")});
  kov_file* f = open_unsized_stream(&whole);
  ASSERT_NE(f, nullptr);
  kov_set_error(KOV_ERR_NONE);
  // A successful probe sets up the sections itself, so they can be looked up without going through
  // format recognition.
  ASSERT_NE(wasm_probe_module(f), nullptr);
  kov_section* type = kov_find_section_by_name(f, ".wasm.type");
  ASSERT_NE(type, nullptr);
  ASSERT_EQ(type->size, 3u);
  EXPECT_EQ(std::memcmp(type->contents, "abc", 3), 0);
  kov_close_file(f);
}

// The function-names subsection (id 1) of the "name" custom section: a count, then index, name length, name.
bytes names_entry(uint64_t index, const std::string& name) { return cat({uleb(index), uleb(name.size()), text(name)}); }

struct name_section_case {
  const char* name;
  // What follows the section's own name: the subsections, each an id, a size and a body.
  bytes payload;
  // The expected symbols in index order; empty where the payload is malformed or names no
  // function.
  std::vector<std::string> functions;
};

class WasmNameSection : public WasmTest, public ::testing::WithParamInterface<name_section_case> {};

TEST_P(WasmNameSection, FunctionNamesBecomeSymbols) {
  const name_section_case& c = GetParam();
  // The type section in front makes sure the name section is found when it is not the first.
  opened_file f(write_module(std::string("names-") + c.name, module({section(1, {0x00}), custom("name", c.payload)})));
  // A malformed name section never makes the module unreadable.
  ASSERT_TRUE(f.recognized);
  std::vector<kov_symbol*> symbols = symbols_of(f.file);
  // Names are taken whole or not at all: "announces-more" holds two good entries but announces
  // three, and yields no symbols.
  ASSERT_EQ(symbols.size(), c.functions.size());
  for (size_t i = 0; i < symbols.size(); i++) {
    EXPECT_STREQ(symbols[i]->name, c.functions[i].c_str());
    // A symbol's value is the function's index, not an address. It equals the position here
    // because the cases number their entries from 0 upwards.
    EXPECT_EQ(symbols[i]->value, i);
    EXPECT_EQ(symbols[i]->flags, KOV_SYM_GLOBAL | KOV_SYM_FUNCTION);
    // The module has no such section; the reader makes it to hold the function symbols.
    EXPECT_STREQ(symbols[i]->section->name, ".space.function_index");
    EXPECT_EQ(symbols[i]->section->flags, KOV_SEC_READONLY | KOV_SEC_CODE);
  }
  EXPECT_EQ(f.file->symbol_count, c.functions.size());
  EXPECT_EQ((f.file->flags & KOV_FILE_HAS_SYMS) != 0, !c.functions.empty());
}

// The count is passed apart from the entries so that a case can announce a wrong one, while the
// subsection size is always right for the body. One entry for "f" at index 0 gives 01 04 01 00 01
// 66: id, size, count, index, name length, letter.
bytes function_names(uint64_t count, const bytes& entries) {
  bytes body = cat({uleb(count), entries});
  return cat({{0x01}, uleb(body.size()), body});
}

// In "count-too-big" three bytes follow the count, where nine entries need at least 18. In
// "name-past-the-end" the name announces 9 letters and has one. "id-with-high-bit" puts 0x81
// before a good subsection and must not be taken as id 1. "module-name-first" has a subsection of
// another id, which is stepped over by its size.
INSTANTIATE_TEST_SUITE_P(
    Cases, WasmNameSection,
    ::testing::Values(
        name_section_case{"two", function_names(2, cat({names_entry(0, "main"), names_entry(1, "helper")})),
                          {"main", "helper"}},
        // Bytes after the last announced entry are ignored.
        name_section_case{"stray-bytes",
                          function_names(2, cat({names_entry(0, "a"), names_entry(1, "bb"), {0x07, 0x07}})),
                          {"a", "bb"}},
        name_section_case{"module-name-first",
                          cat({{0x00, 0x04, 0x03}, text("mod"), function_names(1, names_entry(0, "f"))}), {"f"}},
        name_section_case{"announces-more", function_names(3, cat({names_entry(0, "a"), names_entry(1, "b")})), {}},
        name_section_case{"id-is-last-byte", {0x01}, {}},
        name_section_case{"empty-function-names", {0x01, 0x00}, {}},
        name_section_case{"id-with-high-bit", cat({{0x81}, function_names(1, names_entry(0, "f"))}), {}},
        name_section_case{"size-past-the-end", {0x01, 0x40, 0x01, 0x00}, {}},
        // Each entry takes two bytes at least.
        name_section_case{"count-too-big", function_names(9, names_entry(0, "f")), {}},
        name_section_case{"name-past-the-end", cat({{0x01, 0x04, 0x01, 0x00, 0x09}, text("f")}), {}}),
    [](const ::testing::TestParamInfo<name_section_case>& info) {
      // Test names in GoogleTest may hold only letters, digits and underscores, so the hyphens of
      // the case names, which also serve in file names, are replaced.
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

// ---------------------------------------------------------------------------------------------------------------
// Writing

struct output_section {
  // Only a pointer is kept, so the owner of the string must outlive the entry.
  const char* name;
  bytes contents;
};

// Writes a module with the sections in this list order; answers the file's bytes.
bytes write_sections(const std::string& name, const std::vector<output_section>& sections) {
  // A failure at any step answers an empty vector. It cannot be mistaken for a module, since even
  // one without sections has its eight header bytes.
  std::string path = work_dir() + "/" + name + ".wasm";
  kov_file* out = kov_open_for_writing(path.c_str(), "wasm");
  if (out == nullptr || !kov_assign_format(out, KOV_FORMAT_OBJECT)) return {};
  std::vector<kov_section*> made;
  // All sections are added and sized before the first contents are written, because a section's
  // place in the file can depend on later ones: a type section added last still goes before the
  // code.
  for (const output_section& s : sections) {
    kov_section* sec = kov_add_section_anyhow_flags(out, s.name, KOV_SEC_HAS_CONTENTS);
    if (sec == nullptr || !kov_resize_section(sec, s.contents.size())) return {};
    made.push_back(sec);
  }
  for (size_t i = 0; i < sections.size(); i++)
    if (!kov_write_section_contents(out, made[i], sections[i].contents.data(), 0, sections[i].contents.size()))
      return {};
  // The file is read back only after closing, since closing can still write: a module without
  // sections gets its header although no contents were ever written.
  if (!kov_close_file(out)) return {};
  return kovtest::read_file(path);
}

TEST_F(WasmTest, WriterPutsStandardSectionsFirstInIdOrder) {
  bytes code = {0x01, 0x02, 0x0b};
  bytes type = {0x01, 0x60, 0x00, 0x00, 0x00};
  bytes raw = {0xaa, 0xbb};
  bytes written = write_sections("layout", {{".wasm.code", code}, {".text", raw}, {".wasm.producers", {0x00}},
                                            {".wasm.type", type}});
  // The type section moves ahead of the code although it was added last. The section without the
  // ".wasm." prefix goes out as bare bytes, with no id or size, and it and the custom section stay
  // in the order they were added.
  bytes want = cat({HEADER, section(1, type), section(10, code), raw, custom("producers", {0x00})});
  EXPECT_EQ(written, want);
  // The data count goes before the code, though its id is the highest.
  bytes data = {0x00};
  written = write_sections("data-count", {{".wasm.data", data}, {".wasm.code", code}, {".wasm.datacount", {0x00}},
                                          {".wasm.type", type}});
  want = cat({HEADER, section(1, type), section(12, {0x00}), section(10, code), section(11, data)});
  EXPECT_EQ(written, want);
}

TEST_F(WasmTest, ModuleWithoutContentsStillGetsItsHeader) {
  EXPECT_EQ(write_sections("no-contents", {}), HEADER);
}

TEST_F(WasmTest, WrittenModulesReadBack) {
  // The function section, the code and the names each hold two entries, so that the module is
  // consistent for other tools too.
  bytes names = function_names(2, cat({names_entry(0, "first"), names_entry(1, "second")}));
  // Already in the order the writer produces, standard sections by id and then custom ones, so the
  // same list serves as the expected order on reading.
  std::vector<output_section> sections = {{".wasm.type", {0x01, 0x60, 0x00, 0x00}},
                                          {".wasm.function", {0x02, 0x00, 0x00}},
                                          {".wasm.code", {0x02, 0x02, 0x00, 0x0b, 0x02, 0x00, 0x0b}},
                                          {".wasm.name", names},
                                          {".wasm.producers", {0x00}}};
  bytes written = write_sections("round-trip", sections);
  ASSERT_FALSE(written.empty());
  opened_file f(work_dir() + "/round-trip.wasm");
  ASSERT_TRUE(f.recognized);
  std::vector<std::string> want_names;
  for (const output_section& s : sections) want_names.emplace_back(s.name);
  // Reading adds this section for the symbols after those found in the file.
  want_names.emplace_back(".space.function_index");
  EXPECT_EQ(section_names(f.file), want_names);
  for (const output_section& s : sections) {
    kov_section* sec = f.section(s.name);
    ASSERT_NE(sec, nullptr) << s.name;
    ASSERT_EQ(sec->size, s.contents.size()) << s.name;
    EXPECT_EQ(bytes(sec->contents, sec->contents + sec->size), s.contents) << s.name;
  }
  std::vector<kov_symbol*> symbols = symbols_of(f.file);
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_STREQ(symbols[1]->name, "second");
  // A second opinion from a reader independent of this library, taken only where the tool is
  // installed. Its error output is captured with the listing, so a failure shows the reason.
  if (elftest::have_tool("llvm-objdump")) {
    std::string listing = kovtest::run_output("llvm-objdump -h '" + work_dir() + "/round-trip.wasm' 2>&1");
    EXPECT_NE(listing.find("file format wasm"), std::string::npos) << listing;
    for (const char* name : {"TYPE", "FUNCTION", "CODE", "name", "producers"})
      EXPECT_NE(listing.find(name), std::string::npos) << listing;
  }
}

// A module made by wasm-ld is read, written again section by section, and reads back the same: with its data in
// plain memory, and in shared memory, where the data segments are passive and the module counts them in a
// data-count section.
struct linked_module_case {
  const char* name;
  const char* compile;
  const char* link;
  // Whether the linked module is expected to have a data-count section.
  bool data_count;
};

// GoogleTest finds this function by the argument's type and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const linked_module_case& c, std::ostream* os) { *os << c.name; }

class WasmLinkedModule : public WasmTest, public testing::WithParamInterface<linked_module_case> {};

TEST_P(WasmLinkedModule, RoundTrip) {
  if (!elftest::have_tool("clang") || !elftest::have_tool("wasm-ld")) GTEST_SKIP() << "clang or wasm-ld not found";
  const linked_module_case& c = GetParam();
  std::string dir = work_dir();
  // Object and module files carry the case name, so the two cases do not overwrite each other's
  // output; the C source is the same for both.
  std::string m = dir + "/m-" + c.name;
  kovtest::write_file(dir + "/m.c", std::string("int counter = 5;\nint helper(int x) { return x + counter; }\n"
                                                "int other(int y) { return helper(y) * 2; }\n"));
  // --no-entry is needed because the source has no start function, and --export-all keeps the
  // linker from dropping functions nobody calls. The debug information from -g adds custom
  // sections to the copy.
  ASSERT_TRUE(kovtest::run("clang --target=wasm32 -O1 -g " + std::string(c.compile) + " -c '" + dir + "/m.c' -o '" +
                           m + ".o' && wasm-ld --no-entry --export-all " + c.link + " '" + m + ".o' -o '" + m +
                           ".wasm'"));
  opened_file original(m + ".wasm");
  ASSERT_TRUE(original.recognized);
  EXPECT_EQ(original.section(".wasm.datacount") != nullptr, c.data_count);
  // The entries borrow their names from the original file, which therefore stays open until the
  // copy is written. The prefix test leaves out the section made for the symbols, which is not in
  // the file and would otherwise be written as raw bytes.
  std::vector<output_section> sections;
  for (kov_section* s = original.file->first_section; s != nullptr; s = s->next)
    if (std::strncmp(s->name, ".wasm.", 6) == 0) sections.push_back({s->name, bytes(s->contents, s->contents + s->size)});
  // Makes sure the copy exercises a module with many sections, not a nearly empty one.
  ASSERT_GT(sections.size(), 8u);
  std::string copy_name = std::string("m-") + c.name + "-copy";
  bytes copy = write_sections(copy_name, sections);
  ASSERT_FALSE(copy.empty());
  // wasm-ld writes every size in its shortest form, as the writer does: the bytes are the same.
  EXPECT_EQ(copy, kovtest::read_file(m + ".wasm"));
  opened_file again(dir + "/" + copy_name + ".wasm");
  ASSERT_TRUE(again.recognized);
  EXPECT_EQ(section_names(again.file), section_names(original.file));
  std::vector<kov_symbol*> a = symbols_of(original.file);
  std::vector<kov_symbol*> b = symbols_of(again.file);
  ASSERT_EQ(a.size(), b.size());
  // The source defines two functions, so at least one name has to come from the linker.
  ASSERT_GE(a.size(), 3u);
  for (size_t i = 0; i < a.size(); i++) EXPECT_STREQ(a[i]->name, b[i]->name);
}

// Shared memory must have a maximum, given as a multiple of the 64 KiB page: 131072 is two pages.
// Without bulk memory the compiler emits no data count, which the plain case checks.
INSTANTIATE_TEST_SUITE_P(
    Memory, WasmLinkedModule,
    testing::Values(linked_module_case{"Plain", "-mno-bulk-memory", "", false},
                    linked_module_case{"Shared", "-matomics -mbulk-memory -mmutable-globals",
                                       "--shared-memory --max-memory=131072", true}),
    [](const testing::TestParamInfo<linked_module_case>& info) { return std::string(info.param.name); });

// A module inside an archive ends at its member's end, not at a read past the end of the file.
TEST_F(WasmTest, ModuleInAnArchive) {
  if (!elftest::have_tool("llvm-ar")) GTEST_SKIP() << "llvm-ar not found";
  std::string dir = work_dir();
  // This member is 8 + 3 + 13 = 24 bytes long. The archive header of the next member follows at
  // once, so a reader that went on would take header bytes for a section id.
  write_module("member", module({section(1, {0x00}), custom("name", function_names(1, names_entry(0, "f")))}));
  write_module("second", module({section(10, {0x00})}));
  std::string archive = dir + "/modules.a";
  // The old archive is removed first because the r operation of ar adds to an existing one. S
  // leaves out the symbol index.
  ASSERT_TRUE(kovtest::run("rm -f '" + archive + "' && llvm-ar rcS '" + archive + "' '" + dir + "/member.wasm' '" + dir +
                           "/second.wasm'"));
  opened_file a(archive, nullptr, KOV_FORMAT_ARCHIVE);
  ASSERT_TRUE(a.recognized);
  unsigned members = 0;
  // A null pointer asks for the first member; after that each member is the cursor for the next,
  // so it has to stay open until the following call.
  for (kov_file* m = kov_archive_next_member(a.file, nullptr); m != nullptr; m = kov_archive_next_member(a.file, m)) {
    ASSERT_TRUE(kov_recognize_format(m, KOV_FORMAT_OBJECT)) << members;
    EXPECT_STREQ(m->target->name, "wasm");
    members++;
  }
  // Without this count the test would pass if the loop found no members at all.
  EXPECT_EQ(members, 2u);
}

}  // namespace
