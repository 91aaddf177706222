// Compressed sections made by llvm-objcopy in both forms, read back and compared with the plain sections; bounds on claims.
#include "kov/kov.h"
#include "kov-test-util.h"
#include "test-vectors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <zlib.h>

namespace {

using kovtest::run;

// One section header with its name resolved. The flags are the raw header flags, which the fixture
// below later hands to the library through user_data.
struct elf_section {
  std::string name;
  uint64_t flags, offset, size;
};

// The section headers of a little-endian ELF64 file, read here independently of the library.
std::vector<elf_section> elf64_sections(const std::vector<uint8_t>& f) {
  // Offsets are passed as size_t and every field is read as little-endian, whatever the byte order
  // of the host.
  auto u16 = [&](size_t at) { return kov_load_le16(f.data() + at); };
  auto u32 = [&](size_t at) { return kov_load_le32(f.data() + at); };
  auto u64 = [&](size_t at) { return kov_load_le64(f.data() + at); };
  std::vector<elf_section> out;
  // In the ELF64 file header, 0x28 holds the offset of the section header table, 0x3c the number
  // of entries and 0x3e the index of the section that holds the section names.
  uint64_t shoff = u64(0x28);
  unsigned count = static_cast<unsigned>(u16(0x3c)), strndx = static_cast<unsigned>(u16(0x3e));
  // Each section header is 64 bytes long with its file offset at 0x18, so this is where the name
  // strings start in the file. Every name offset below is relative to it.
  uint64_t names = u64(shoff + 64 * strndx + 0x18);
  for (unsigned i = 0; i < count; ++i) {
    size_t h = shoff + 64 * i;
    // The name offset is the first field of the header, and the string ends at its NUL. The flags
    // are at 8, the file offset at 0x18 and the size at 0x20.
    out.push_back({reinterpret_cast<const char*>(f.data() + names + u32(h)), u64(h + 8), u64(h + 0x18), u64(h + 0x20)});
  }
  return out;
}

constexpr uint64_t SHF_COMPRESSED = 0x800;

// The ELF facts the core asks for, answered from the section's user data (its header flags) in these tests.
const kov_elf_support test_elf_support = {
    [](const kov_file*, const kov_section* s) { return (reinterpret_cast<uintptr_t>(s->user_data) & SHF_COMPRESSED) != 0; },
    [](kov_file*, kov_section* s, bool on, uint64_t) {
      // user_data is not a pointer to anything here: it carries the flags as an integer. Only the
      // one bit changes, so the section's other flags survive.
      uintptr_t f = reinterpret_cast<uintptr_t>(s->user_data);
      s->user_data = reinterpret_cast<void*>(on ? f | SHF_COMPRESSED : f & ~SHF_COMPRESSED);
    },
    [](const kov_file*) { return 64u; },
    [](const kov_file*) { return 0; },
};

// Builds the object files once for the whole suite, then has each test open them afresh with ELF
// hooks that answer from user_data. The tests only read the built files, so they can share them.
class Compressed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The flag stands for more than the presence of the programs: each build step below is and-ed
    // into it, so a command that fails leads to skipped tests, not failed ones.
    tools = kovtest::tool_exists("clang") && kovtest::tool_exists("llvm-objcopy");
    if (!tools) return;
    dir = new kovtest::scratch_dir;
    std::string src = dir->file("d.c");
    kovtest::write_file(src, "static const char text[] = \"a string that repeats, a string that repeats\";\n"
                             "int g(int x) { return x * 3 + text[x]; }\nint main(void) { return g(2); }\n");
    std::string plain = dir->file("plain.o");
    // The order matters: both compressed files are made from plain.o, and && stops the chain at
    // the first command that fails.
    tools = run("clang --target=aarch64-linux -g -c '" + src + "' -o '" + plain + "'") &&
            run(kovtest::zdebug_command(plain, dir->file("zdebug.o"))) &&
            run("llvm-objcopy --compress-debug-sections=zlib '" + plain + "' '" + dir->file("gabi.o") + "'");
    // The uncompressed contents are dumped from plain.o as the reference. Here name + 1 drops the
    // leading dot, so .debug_info lands in a file called debug_info, the name the test reads back.
    for (const char* name : {".debug_info", ".debug_abbrev", ".debug_str", ".debug_line"})
      tools = tools && run("llvm-objcopy --dump-section " + std::string(name) + "='" + dir->file(name + 1) + "' '" +
                           plain + "' '" + dir->file("scratch.o") + "'");
  }
  static void TearDownTestSuite() {
    // The directory is null when the tools were not found, and deleting a null pointer does
    // nothing.
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!tools) GTEST_SKIP() << "clang and llvm-objcopy are needed";
    kovtest::reset_test_states();
    // The literal is split because a hex escape takes as many hex digits as follow: in "\x7fELF"
    // the E would be read as part of the number.
    kovtest::test_states[0].signature = "\x7f" "ELF";
    previous_hooks = kov_elf_hooks;
    kov_elf_hooks = &test_elf_support;
  }
  void TearDown() override { kov_elf_hooks = previous_hooks; }
  const kov_elf_support* previous_hooks = nullptr;

  // Opens an ELF file and lists its sections by hand with their header flags in user_data.
  kov_file* open_with_sections(const std::string& path) {
    kov_file* f = kov_open_for_reading(path.c_str(), "test-elf");
    if (f == nullptr || !kov_recognize_format(f, KOV_FORMAT_OBJECT)) return nullptr;
    // The list is emptied first, so that the sections found afterwards are the ones added by the
    // loop below.
    kov_sections_reset(f);
    for (const elf_section& s : elf64_sections(kovtest::read_file(path))) {
      // The first entry of an ELF section table is a null header without a name.
      if (s.name.empty()) continue;
      // The strings in the loop's vector die with it, so the name is copied into memory from the
      // file's pool, with room for the NUL.
      char* name = static_cast<char*>(kov_pool_alloc(f, s.name.size() + 1));
      std::memcpy(name, s.name.c_str(), s.name.size() + 1);
      kov_section* section = kov_add_section_anyhow_flags(f, name, KOV_SEC_HAS_CONTENTS);
      section->file_pos = static_cast<int64_t>(s.offset);
      section->size = s.size;
      // This is where the hooks in test_elf_support look for the flags. Without it no section
      // would appear to carry SHF_COMPRESSED.
      section->user_data = reinterpret_cast<void*>(static_cast<uintptr_t>(s.flags));
    }
    return f;
  }

  static inline bool tools = false;
  static inline kovtest::scratch_dir* dir = nullptr;
  // Declared before the list that takes its address: members are built in declaration order and
  // destroyed in reverse, so the vector outlives the list's use of it.
  kov_target_vector elf_like = [] {
    kov_target_vector v = kovtest::make_test_vector(0, "test-elf", 1);
    v.flavour = KOV_FLAVOUR_ELF;
    return v;
  }();
  kovtest::installed_targets list{{&elf_like}};
};

TEST_F(Compressed, BothFormsReadAsTheOriginalContents) {
  struct form {
    const char* file;
    const char* prefix;  // how the compressed sections are named
  };
  for (const form& fm : {form{"zdebug.o", ".zdebug_"}, form{"gabi.o", ".debug_"}}) {
    SCOPED_TRACE(fm.file);
    kov_file* f = open_with_sections(dir->file(fm.file));
    ASSERT_NE(f, nullptr);
    int checked = 0;
    for (const char* name : {"debug_info", "debug_abbrev", "debug_str", "debug_line"}) {
      // name + 6 skips "debug_", so "debug_info" becomes ".zdebug_info" in one file and
      // ".debug_info" in the other.
      kov_section* s = kov_find_section_by_name(f, (std::string(fm.prefix) + (name + 6)).c_str());
      ASSERT_NE(s, nullptr) << name;
      std::vector<uint8_t> expected = kovtest::read_file(dir->file(name));
      if (!kov_section_is_compressed(f, s)) continue;  // llvm-objcopy leaves sections alone that do not shrink
      ASSERT_TRUE(kov_init_section_decompress_status(f, s)) << name;
      // Once the status is initialised, size is the uncompressed size, which is why it can be
      // compared with the dumped file.
      EXPECT_EQ(s->size, expected.size()) << name;
      uint8_t* contents = nullptr;
      ASSERT_TRUE(kov_read_whole_section(f, s, &contents)) << name << ": " << kov_error_text(kov_last_error());
      EXPECT_EQ(std::memcmp(contents, expected.data(), expected.size()), 0) << name;
      std::free(contents);
      ++checked;
    }
    // Sections that stayed plain are skipped above, so without this bound the test could pass
    // having compared nothing.
    EXPECT_GE(checked, 2);
    kov_close_file(f);
  }
}

// A section of the given bytes at the start of a file of its own.
class CompressedBytes : public testing::Test {
 protected:
  void SetUp() override {
    kovtest::reset_test_states();
    kovtest::test_states[0].signature = "";
  }
  // The section's size covers only the bytes given. Any padding makes the file longer without
  // belonging to the section.
  kov_section* section_of(const std::string& bytes, const char* name = ".debug_info", std::string padding = "") {
    kovtest::write_file(dir.file("s" + std::to_string(n)), bytes + padding);
    // The counter moves on only here, after the file has been written, so both uses of it give the
    // same name and the next call gets a new one.
    files.push_back(kov_open_for_reading(dir.file("s" + std::to_string(n++)).c_str(), "test"));
    kov_file* f = files.back();
    kov_section* s = kov_add_new_section_flags(f, name, KOV_SEC_HAS_CONTENTS);
    s->size = bytes.size();
    return s;
  }
  // Runs before the members are destroyed, so the files are closed while the scratch directory and
  // the target vector still exist.
  void TearDown() override {
    for (kov_file* f : files) kov_close_file(f);
  }
  // Builds the 12-byte header: "ZLIB", then the uncompressed size as eight bytes, highest first. A
  // size of 1000 gives six zero bytes, then 0x03 and 0xe8.
  static std::string zlib_header(uint64_t size) {
    std::string h = "ZLIB";
    for (int i = 7; i >= 0; --i) h += static_cast<char>(size >> (8 * i));
    return h;
  }
  static std::string deflate(const std::string& text) {
    uLongf n = compressBound(text.size());
    // compressBound gives the worst case, so the buffer is large enough. compress then sets n to
    // the length really used, and the string is cut to it.
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(n);
    return out;
  }
  kov_target_vector vector = kovtest::make_test_vector(0, "test", 1);
  kovtest::installed_targets list{{&vector}};
  kovtest::scratch_dir dir;
  std::vector<kov_file*> files;
  int n = 0;
};

TEST_F(CompressedBytes, ZlibHeaderIsRecognised) {
  // The four bytes after the header are no valid stream. Recognition succeeds all the same, so it
  // rests on the header and not on inflating the data.
  kov_section* s = section_of(zlib_header(1000) + "xxxx");
  int header;
  uint64_t size;
  unsigned power;
  ASSERT_TRUE(kov_is_section_compressed_with_header(s->owner, s, &header, &size, &power));
  EXPECT_EQ(header, 0);
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(power, 0u);
  // A string table may happen to begin with the text "ZLIB". Taken as a size, the next eight
  // characters would start with the byte 0x61, an absurdly large value.
  kov_section* str = section_of("ZLIBabc and more text", ".debug_str");
  EXPECT_FALSE(kov_is_section_compressed_with_header(str->owner, str, &header, &size, &power));
}

TEST_F(CompressedBytes, ConcatenatedStreamsFillTheOutputExactly) {
  std::string first = "first part, ", second = "second part";
  std::string data = deflate(first) + deflate(second);
  // The parts are 12 and 11 characters, so the header claims 23 bytes, which neither stream can
  // fill alone. The reader has to go on to the second stream after the first one ends.
  kov_section* s = section_of(zlib_header(first.size() + second.size()) + data);
  ASSERT_TRUE(kov_init_section_decompress_status(s->owner, s));
  uint8_t* contents = nullptr;
  ASSERT_TRUE(kov_get_full_section_contents(s->owner, s, &contents));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(contents), s->size), first + second);
  std::free(contents);

  // The same streams under a claim of 24 bytes, one more than they yield. The header still passes
  // the first check, and the shortfall shows only when the contents are read.
  kov_section* shorter = section_of(zlib_header(first.size() + second.size() + 1) + data);
  ASSERT_TRUE(kov_init_section_decompress_status(shorter->owner, shorter));
  contents = nullptr;
  EXPECT_FALSE(kov_get_full_section_contents(shorter->owner, shorter, &contents));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_EQ(contents, nullptr);
}

TEST_F(CompressedBytes, ImplausibleClaimsAreRefusedBeforeAllocating) {
  // 40 bytes of zlib data cannot hold 1 TiB.
  kov_section* huge = section_of(zlib_header(uint64_t{1} << 40) + deflate(std::string(100, 'a')));
  EXPECT_FALSE(kov_init_section_decompress_status(huge->owner, huge));
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  // A refused section is left marked as not compressed.
  EXPECT_EQ(huge->compress_status, KOV_COMPRESS_STATUS_NONE);
  // A good section whose uncompressed size exceeds the file is still read: the file holds its compressed bytes.
  std::string text(20000, 'z');
  kov_section* good = section_of(zlib_header(text.size()) + deflate(text));
  ASSERT_TRUE(kov_init_section_decompress_status(good->owner, good));
  uint8_t* contents = nullptr;
  ASSERT_TRUE(kov_get_full_section_contents(good->owner, good, &contents));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(contents), good->size), text);
  std::free(contents);
}

// A section decompressed on reading needs its compressed bytes from the file: a size asked for it is checked
// against where they lie and what they can inflate to, not against the file's size.
TEST_F(CompressedBytes, SizeWithinFileCountsTheCompressedBytes) {
  std::string text(20000, 'z');
  kov_section* large = section_of(zlib_header(text.size()) + deflate(text));
  ASSERT_TRUE(kov_init_section_decompress_status(large->owner, large));
  // The 20000 bytes asked for are far more than the file holds, yet the answer is yes, because the
  // compressed bytes lie within it.
  EXPECT_TRUE(kov_section_size_within_file(large->owner, large, large->size));

  kov_section* past = section_of(zlib_header(4) + deflate("abcd"));
  ASSERT_TRUE(kov_init_section_decompress_status(past->owner, past));
  // The size asked for stays at 4 bytes while the compressed size is raised to 1 MiB. The 0x100000
  // in the message shows which of the two was measured against the file.
  past->compressed_size = 1 << 20;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kov_section_size_within_file(past->owner, past, past->size));
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("section size (0x100000 bytes) is larger than file size"), std::string::npos) << message;

  testing::internal::CaptureStderr();
  // The compressed bytes of this section do lie in the file, so the other limit applies: so short
  // a stream cannot inflate to 2 GiB.
  EXPECT_FALSE(kov_section_size_within_file(large->owner, large, uint64_t{1} << 31));
  message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("is more than its"), std::string::npos) << message;
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MEMORY);
}

TEST_F(CompressedBytes, PlainSectionLargerThanTheFileIsRefused) {
  kov_section* s = section_of("tiny");
  // Claims 1 MiB for a file of four bytes.
  s->size = 1 << 20;
  uint8_t* contents = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kov_get_full_section_contents(s->owner, s, &contents));
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("is larger than file size"), std::string::npos) << message;
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MEMORY);
  s->flags = KOV_SEC_ALLOC;  // no contents: zeros, whatever the file holds
  ASSERT_TRUE(kov_get_full_section_contents(s->owner, s, &contents));
  std::free(contents);
}

TEST_F(CompressedBytes, CorruptStreamIsABadValue) {
  // Claiming 64 bytes from 30 is plausible, so the status is set. The bytes 0x55 0x55 are no valid
  // start of a zlib stream, so the failure comes on reading.
  kov_section* s = section_of(zlib_header(64) + std::string(30, '\x55'));
  ASSERT_TRUE(kov_init_section_decompress_status(s->owner, s));
  uint8_t* contents = nullptr;
  EXPECT_FALSE(kov_get_full_section_contents(s->owner, s, &contents));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
}

TEST_F(CompressedBytes, IncompressibleDataStaysPlain) {
  // The 12-byte header alone is longer than these ten bytes, so compressing can gain nothing. The
  // call still succeeds and leaves the section as it was.
  kov_section* s = section_of("0123456789");
  s->owner->flags |= KOV_FILE_COMPRESS;
  ASSERT_TRUE(kov_compress_section_on_read(s->owner, s));
  EXPECT_EQ(s->compress_status, KOV_COMPRESS_STATUS_NONE);
  EXPECT_EQ(s->size, 10u);
  std::free(s->contents);
  s->contents = nullptr;
}

TEST_F(CompressedBytes, CompressibleDataGetsAZlibHeader) {
  std::string text(4000, 'q');
  kov_section* s = section_of(text);
  s->owner->flags |= KOV_FILE_COMPRESS;
  ASSERT_TRUE(kov_compress_section_on_read(s->owner, s));
  EXPECT_EQ(s->compress_status, KOV_COMPRESS_STATUS_COMPRESSED);
  // Also guards the reads below: the header takes bytes 0 to 11 of the contents, and the stream
  // starts at 12.
  ASSERT_LT(s->size, 100u);
  EXPECT_EQ(std::memcmp(s->contents, "ZLIB", 4), 0);
  EXPECT_EQ(kov_load_be64(s->contents + 4), 4000u);
  std::string back(4000, '\0');
  EXPECT_TRUE(kov_inflate_buffer(s->contents + 12, s->size - 12, reinterpret_cast<uint8_t*>(back.data()), 4000));
  EXPECT_EQ(back, text);
}

}  // namespace

namespace {

// Class by target name: vectors named "...32" are ELFCLASS32.
const kov_elf_support class_by_name = {
    [](const kov_file*, const kov_section*) { return true; },
    [](kov_file*, kov_section*, bool, uint64_t) {},
    [](const kov_file* f) { return std::string(f->target->name).ends_with("32") ? 32u : 64u; },
    [](const kov_file*) { return 0; },
};

// Converts a compression header between the two ELF classes, where it takes 24 bytes in ELF64 and
// 12 in ELF32. The compressed data behind it must come through unchanged.
TEST(CompressedCopy, HeadersChangeWithTheClass) {
  kov_target_vector v64 = kovtest::make_test_vector(0, "elf-64", 1);
  kov_target_vector v32 = kovtest::make_test_vector(1, "elf-32", 1);
  v64.flavour = v32.flavour = KOV_FLAVOUR_ELF;
  const kov_elf_support* previous_hooks = kov_elf_hooks;
  kov_elf_hooks = &class_by_name;
  kov_file* in = kov_file_new();
  kov_file* out = kov_file_new();
  in->target = &v64;
  out->target = &v32;
  kov_section section{};
  section.name = ".debug_info";
  // Only the header changes length: 100 - 24 + 12 = 88 one way, 100 - 12 + 24 = 112 the other, and
  // no change within one class.
  EXPECT_EQ(kov_converted_section_size(in, &section, out, 100), 88u);
  EXPECT_EQ(kov_converted_section_size(out, &section, in, 100), 112u);
  EXPECT_EQ(kov_converted_section_size(in, &section, in, 100), 100u);

  // 24-byte header to 12 bytes, in place.
  auto* bytes = static_cast<uint8_t*>(std::malloc(30));
  // The ELF64 header: type 1 (zlib), a reserved word, the uncompressed size 1000 and the alignment
  // 8, followed by six bytes of payload.
  kov_store_le32(1, bytes);
  kov_store_le32(0, bytes + 4);
  kov_store_le64(1000, bytes + 8);
  kov_store_le64(8, bytes + 16);
  std::memcpy(bytes + 24, "zlib..", 6);
  uint64_t size = 30;
  ASSERT_TRUE(kov_recode_section_contents(in, &section, out, &bytes, &size));
  EXPECT_EQ(size, 18u);
  EXPECT_EQ(kov_load_le32(bytes), 1u);
  // ELF32 has no reserved word, so the size moves from offset 8 to 4 and the alignment from 16 to
  // 8. The payload then starts at 12.
  EXPECT_EQ(kov_load_le32(bytes + 4), 1000u);
  EXPECT_EQ(kov_load_le32(bytes + 8), 8u);
  EXPECT_EQ(std::memcmp(bytes + 12, "zlib..", 6), 0);
  // And back: 12 bytes grow to 24 in a new buffer.
  ASSERT_TRUE(kov_recode_section_contents(out, &section, in, &bytes, &size));
  // The 18 bytes grow by 12. The call may replace the buffer, which is why it takes the address of
  // the pointer and bytes must be read again afterwards.
  EXPECT_EQ(size, 30u);
  EXPECT_EQ(kov_load_le64(bytes + 8), 1000u);
  EXPECT_EQ(kov_load_le64(bytes + 16), 8u);
  EXPECT_EQ(std::memcmp(bytes + 24, "zlib..", 6), 0);
  // Four bytes cannot hold the 24-byte header, so the conversion is refused. The buffer remains
  // the test's to free.
  uint64_t tiny = 4;
  EXPECT_FALSE(kov_recode_section_contents(in, &section, out, &bytes, &tiny));
  std::free(bytes);
  kov_elf_hooks = previous_hooks;
  kov_file_delete(in);
  kov_file_delete(out);
}

}  // namespace
