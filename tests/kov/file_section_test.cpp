// Opening and closing files, the I/O layer and stream cache (with the reopen identity check), and sections.
#include "kov/kov.h"
#include "kov-test-util.h"
#include "test-vectors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Gives each test one installed target and a scratch directory. The vector is declared before the
// list that points to it, so it is built first and destroyed last.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    // The target states are shared between tests, so they are reset before the signature is set.
    // Test files begin with "OBJ" to match it.
    kovtest::reset_test_states();
    kovtest::test_states[0].signature = "OBJ";
  }
  kov_target_vector vector = kovtest::make_test_vector(0, "test-object", 1);
  kovtest::installed_targets list{{&vector}};
  kovtest::scratch_dir dir;
};

TEST_F(Files, IdsFollowOneAnother) {
  kov_file* a = kov_file_new();
  kov_file* b = kov_file_new();
  // Holds only while no other file is created between the two calls.
  EXPECT_EQ(b->id, a->id + 1);
  kov_file_delete(a);
  kov_file_delete(b);
}

TEST_F(Files, OpenFailures) {
  EXPECT_EQ(kov_open_for_reading(dir.file("missing").c_str(), nullptr), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_SYSTEM_CALL);
  kovtest::write_file(dir.file("x"), "OBJ");
  // Counted after the first failure, so that the comparison covers the bad target alone. The file
  // itself exists, and refusing it must not leave a stream behind in the cache.
  unsigned open_before = kov_cache_open_count();
  EXPECT_EQ(kov_open_for_reading(dir.file("x").c_str(), "no-such-target"), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_TARGET);
  EXPECT_EQ(kov_cache_open_count(), open_before);
}

TEST_F(Files, DirectionsFromModesAndDescriptors) {
  struct row {
    const char* mode;
    unsigned direction;
  };
  const row rows[] = {{"rb", KOV_DIR_READ}, {"a", KOV_DIR_WRITE}, {"a+", KOV_DIR_BOTH}, {"r+b", KOV_DIR_BOTH},
                      {"wb", KOV_DIR_WRITE}};
  std::string path = dir.file("modes");
  kovtest::write_file(path, "OBJ");
  for (const row& r : rows) {
    // The descriptor must allow what the mode asks for. "rb" has no plus in second place and gets
    // O_RDONLY; "r+b" and the writing and appending modes get O_RDWR.
    int fd = open(path.c_str(), r.mode[0] == 'r' && r.mode[1] != '+' ? O_RDONLY : O_RDWR);
    ASSERT_GE(fd, 0);
    kov_file* f = kov_open_with_mode(path.c_str(), nullptr, r.mode, fd);
    ASSERT_NE(f, nullptr) << r.mode;
    EXPECT_EQ(f->direction, r.direction) << r.mode;
    // A file made from a caller's descriptor stays out of the cache, while the one opened by name
    // below may be closed and reopened.
    EXPECT_FALSE(f->cacheable) << r.mode;
    EXPECT_TRUE(kov_close_without_writing(f));
  }
  kov_file* by_name = kov_open_for_reading(path.c_str(), nullptr);
  EXPECT_TRUE(by_name->cacheable);
  EXPECT_EQ(by_name->direction, KOV_DIR_READ);
  kov_close_file(by_name);
  // The descriptor could also read, yet the direction becomes write only: it follows from the
  // function called, not from the descriptor's access mode.
  int fd = open(path.c_str(), O_RDWR);
  kov_file* writer = kov_open_descriptor_for_writing(path.c_str(), nullptr, fd);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->direction, KOV_DIR_WRITE);
  EXPECT_TRUE(kov_close_without_writing(writer));
}

TEST_F(Files, CacheKeepsAtMostTenStreamsOpen) {
  // Streams left open by earlier work would count towards the limit, so the test starts from none.
  kov_cache_shut_all();
  std::vector<kov_file*> files;
  // Eleven files are one more than the limit, so exactly one stream must be given up.
  for (int i = 0; i < 11; ++i) {
    std::string path = dir.file("c" + std::to_string(i));
    kovtest::write_file(path, "0123456789abcdef" + std::to_string(i));
    kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
    ASSERT_NE(f, nullptr);
    char two[2];
    // Moves every file to position 2. Reading "23" later proves that the position outlives the
    // stream.
    ASSERT_EQ(kov_io_read(two, 2, f), 2);
    files.push_back(f);
    EXPECT_LE(kov_cache_open_count(), 10u);
  }
  EXPECT_EQ(kov_cache_open_count(), 10u);
  EXPECT_EQ(files[0]->stream, nullptr);  // the least recently used went first
  char next[2];
  ASSERT_EQ(kov_io_read(next, 2, files[0]), 2);
  EXPECT_EQ(std::memcmp(next, "23", 2), 0);  // continued where it stopped
  // What was read of it is kept: the next read needs no stream.
  EXPECT_EQ(files[0]->stream, nullptr);
  EXPECT_EQ(kov_cache_open_count(), 10u);
  // Dropped, it is read from its host file again: reopened, at its position.
  EXPECT_TRUE(kov_cache_drop_file(files[1]));
  ASSERT_EQ(kov_io_read(next, 2, files[1]), 2);
  EXPECT_EQ(std::memcmp(next, "23", 2), 0);
  EXPECT_NE(files[1]->stream, nullptr);
  EXPECT_EQ(kov_cache_open_count(), 10u);
  // Closing must also succeed for file 0, which has no stream.
  for (kov_file* f : files) EXPECT_TRUE(kov_close_file(f));
  EXPECT_EQ(kov_cache_open_count(), 0u);
}

// Reads of a file the cache keeps: across its blocks, short at its end as a stream's are, and refused where the
// file has lost the bytes since it was first read.
TEST_F(Files, KeptBytesReadLikeTheStream) {
  std::string path = dir.file("blocks");
  std::string bytes(3 << 20, '\0');
  // Adding the page number makes neighbouring pages differ: byte 0 is 0 and byte 4096 is 1, so a
  // read that is off by one page shows.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  kovtest::write_file(path, bytes);
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  struct row {
    uint64_t at, count, expected;
  };
  const row rows[] = {
      {0, 16, 16},                                // the first block
      {(1 << 20) - 5, 10, 10},                    // across the first two blocks
      {1 << 20, 3 << 20, 2 << 20},                // from the second block to the end: short
      {bytes.size() - 3, 8, 3},                   // the last bytes: short
      {bytes.size(), 1, 0},                       // at the end: nothing
  };
  std::vector<char> out(3 << 20);
  for (const row& r : rows) {
    SCOPED_TRACE(r.at);
    ASSERT_EQ(kov_io_seek(f, static_cast<int64_t>(r.at), SEEK_SET), 0);
    // A successful read does not clear an older code, so it is reset here to let the full reads be
    // checked for KOV_ERR_NONE.
    kov_set_error(KOV_ERR_NONE);
    // A short read is not -1: it returns what was there and sets KOV_ERR_TRUNCATED. From 1 MiB, a
    // request for 3 MiB delivers 2 MiB.
    EXPECT_EQ(kov_io_read(out.data(), r.count, f), static_cast<int64_t>(r.expected));
    EXPECT_EQ(std::memcmp(out.data(), bytes.data() + r.at, r.expected), 0);
    EXPECT_EQ(kov_last_error(), r.expected < r.count ? KOV_ERR_TRUNCATED : KOV_ERR_NONE);
    // The position advances by the bytes delivered, not by those requested.
    EXPECT_EQ(kov_io_tell(f), static_cast<int64_t>(r.at + r.expected));
  }
  // Relative moves; none before the start.
  ASSERT_EQ(kov_io_seek(f, 100, SEEK_SET), 0);
  ASSERT_EQ(kov_io_seek(f, -40, SEEK_CUR), 0);
  EXPECT_EQ(kov_io_tell(f), 60);
  // From 60, a move of -61 would land at -1, so it is refused.
  EXPECT_EQ(kov_io_seek(f, -61, SEEK_CUR), -1);
  EXPECT_EQ(kov_last_error(), KOV_ERR_TRUNCATED);
  kov_close_file(f);

  // A file that shrank after its first block was read: its other blocks cannot be read any more.
  f = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  // Four bytes are enough to bring in the whole first block.
  ASSERT_EQ(kov_io_read(out.data(), 4, f), 4);
  // Cuts the host file to 1 MiB, which is just the block already kept.
  ASSERT_EQ(truncate(path.c_str(), 1 << 20), 0);
  // The seek succeeds although its target is now past the host file's end; the loss is noticed
  // only by the read, which returns 0 bytes.
  ASSERT_EQ(kov_io_seek(f, (2 << 20) + 10, SEEK_SET), 0);
  EXPECT_EQ(kov_io_read(out.data(), 8, f), 0);
  EXPECT_EQ(kov_last_error(), KOV_ERR_TRUNCATED);
  // What was kept still reads.
  ASSERT_EQ(kov_io_seek(f, 100, SEEK_SET), 0);
  ASSERT_EQ(kov_io_read(out.data(), 8, f), 8);
  EXPECT_EQ(std::memcmp(out.data(), bytes.data() + 100, 8), 0);
  kov_close_file(f);
}

TEST_F(Files, DroppedStreamReopensOnTheNextRead) {
  std::string path = dir.file("drop");
  kovtest::write_file(path, "OBJ-and-more");
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  // Dropping closes the stream but leaves the file usable. Its kept bytes go as well, so the
  // section read below has to open the host file again by name.
  EXPECT_TRUE(kov_cache_drop_file(f));
  EXPECT_EQ(f->stream, nullptr);
  char buffer[3];
  ASSERT_TRUE(kov_read_section_contents(f, f->first_section, buffer, 0, 3));
  EXPECT_EQ(std::memcmp(buffer, "OBJ", 3), 0);
  EXPECT_NE(f->stream, nullptr);
  kov_close_file(f);
}

TEST_F(Files, ReopenRefusesAReplacedFile) {
  std::string path = dir.file("replaced");
  kovtest::write_file(path, "OBJ-original");
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  kov_cache_drop_file(f);
  // Another file now answers to the name.
  kovtest::write_file(dir.file("other"), "XYZ-impostor");
  // Renaming puts a different host file under the old name. Overwriting the old one in place would
  // have kept its identity, and the reopen check would not be tested the same way.
  ASSERT_EQ(std::rename(dir.file("other").c_str(), path.c_str()), 0);
  char buffer[3];
  // The refusal is also reported through the message handler, so stderr is captured around the
  // read.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kov_read_section_contents(f, f->first_section, buffer, 0, 3));
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("reopening"), std::string::npos) << message;
  EXPECT_EQ(kov_last_error(), KOV_ERR_SYSTEM_CALL);
  // The stream of the other file must not stay attached after the refusal.
  EXPECT_EQ(f->stream, nullptr);
  kov_close_file(f);
}

TEST_F(Files, MemberReadsStayInsideTheMember) {
  std::string path = dir.file("container");
  std::string bytes(200, '.');
  // The member is the eight letters A to H at offset 100, with dots all round, so a read that
  // strays outside it is visible.
  for (int i = 0; i < 8; ++i) bytes[100 + i] = static_cast<char>('A' + i);
  kovtest::write_file(path, bytes);
  kov_file* archive = kov_open_for_reading(path.c_str(), nullptr);
  kov_file* member = kov_archive_member_new(archive);
  member->origin = 100;
  auto* info = static_cast<kov_ar_member_info*>(std::calloc(1, sizeof(kov_ar_member_info)));
  // This size is the limit for reads of the member; the origin above only says where it starts.
  info->parsed_size = 8;
  member->member_data = info;
  // Positions in a member count from its own start: 4 here is byte 104 of the container.
  ASSERT_EQ(kov_io_seek(member, 4, SEEK_SET), 0);
  char out[10] = {};
  // Ten bytes are asked for, but only E to H lie between position 4 and the member's end at 8.
  EXPECT_EQ(kov_io_read(out, 10, member), 4);
  EXPECT_EQ(std::string(out, 4), "EFGH");
  EXPECT_EQ(kov_io_tell(member), 8);
  // At a member's end a read fails with -1 and KOV_ERR_INVALID_OPERATION, whereas a plain file
  // gives 0 and KOV_ERR_TRUNCATED.
  EXPECT_EQ(kov_io_read(out, 1, member), -1);
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  EXPECT_EQ(kov_io_file_size(member), 8u);
  kov_close_file(member);
  kov_close_file(archive);
}

TEST_F(Files, RelativeSeekByZeroDoesNothing) {
  kovtest::write_file(dir.file("seek"), "OBJ");
  kov_file* f = kov_open_for_reading(dir.file("seek").c_str(), nullptr);
  // With the stream gone, a null stream after each seek shows that the seek did not reopen the
  // file.
  kov_cache_drop_file(f);
  EXPECT_EQ(kov_io_seek(f, 0, SEEK_CUR), 0);
  EXPECT_EQ(f->stream, nullptr);
  EXPECT_EQ(kov_io_seek(f, 0, SEEK_SET), 0);  // already there
  EXPECT_EQ(f->stream, nullptr);
  kov_close_file(f);
}

TEST_F(Files, InMemoryFiles) {
  kov_file* f = kov_create_empty_file("memory", nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(kov_make_in_memory_writable(f));
  // The buffer is still empty; a writable file in memory may be positioned past its end.
  ASSERT_EQ(kov_io_seek(f, 130, SEEK_SET), 0);
  EXPECT_EQ(kov_io_write("hello", 5, f), 5);
  auto* m = static_cast<kov_memory_buffer*>(f->stream);
  // Five bytes at 130 make a size of 135, and the gap before them must read as zeros.
  EXPECT_EQ(m->size, 135u);
  for (int i = 0; i < 130; ++i) ASSERT_EQ(m->buffer[i], 0) << i;
  EXPECT_EQ(std::memcmp(m->buffer + 130, "hello", 5), 0);
  struct stat st;
  EXPECT_EQ(kov_io_stat(f, &st), 0);
  EXPECT_EQ(st.st_size, 135);
  // The conversion works once; a file that is already in memory is refused.
  EXPECT_FALSE(kov_make_in_memory_writable(f));
  // The fields are set by hand to give a readable file of four bytes, positioned at its end.
  // Unlike the writable one, it cannot grow, so seeking to 10 fails and the position stays at the
  // end.
  m->size = 4;
  f->direction = KOV_DIR_READ;
  f->position = 4;
  EXPECT_EQ(kov_io_seek(f, 10, SEEK_SET), -1);
  EXPECT_EQ(kov_last_error(), KOV_ERR_TRUNCATED);
  EXPECT_EQ(f->position, 4u);
  EXPECT_TRUE(kov_close_without_writing(f));
}

TEST_F(Files, SizeOfAnEmptyFileIsRemembered) {
  kovtest::write_file(dir.file("empty"), "");
  kov_file* f = kov_open_for_reading(dir.file("empty").c_str(), nullptr);
  EXPECT_EQ(kov_io_size(f), 0u);
  // The field holds 1 while the call answers 0, so code that needs the size must call the function
  // and not read the field.
  EXPECT_EQ(f->size, 1u);
  EXPECT_FALSE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  kov_close_file(f);
}

TEST_F(Files, ClosingAWrittenExecutableAddsExecutePermission) {
  std::string exe = dir.file("prog"), obj = dir.file("prog.o");
  for (const std::string& path : {exe, obj}) {
    kov_file* f = kov_open_for_writing(path.c_str(), nullptr);
    ASSERT_NE(f, nullptr);
    // The flag is the only difference between the two files, and it must be set before closing,
    // when the permission is added.
    if (path == exe) f->flags |= KOV_FILE_EXEC_P;
    ASSERT_EQ(kov_io_write("x", 1, f), 1);
    EXPECT_TRUE(kov_close_without_writing(f));
  }
  struct stat st;
  // The umask can only be read by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat(exe.c_str(), &st), 0);
  // The umask still applies: with 077 only the owner's bit, 0100, is expected.
  EXPECT_EQ(st.st_mode & 0111, 0111 & ~mask);
  ASSERT_EQ(stat(obj.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(Files, MemoryHelpers) {
  kov_file* f = kov_file_new();
  auto* small = static_cast<uint8_t*>(kov_pool_alloc(f, 0));
  ASSERT_NE(small, nullptr);
  // Even a request for zero bytes must give memory that can be written, here eight bytes of it.
  std::memset(small, 0xaa, 8);
  EXPECT_EQ(kov_pool_alloc(f, uint64_t{1} << 31), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MEMORY);
  // A marker: resizing to zero frees the block and returns null, but that is no failure, so the
  // code must stay as it was.
  kov_set_error(KOV_ERR_BAD_VALUE);
  EXPECT_EQ(kov_heap_realloc_or_free(std::malloc(4), 0), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_EQ(kov_heap_alloc(uint64_t{1} << 63), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MEMORY);
  kov_file_delete(f);
}

// ---------------------------------------------------------------------------------------------------------------

class Sections : public Files {
 protected:
  // Each call writes a new host file, named by the counter, so a test can hold several at once.
  // The result may be null and is not checked here.
  kov_file* open_object(const std::string& bytes) {
    std::string path = dir.file("s" + std::to_string(counter++));
    kovtest::write_file(path, bytes);
    kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
    return f;
  }
  int counter = 0;
};

TEST_F(Sections, CreationOrderIdsAndStaticSections) {
  kov_file* f = open_object("OBJ");
  kov_section* a = kov_add_new_section(f, ".a");
  kov_section* b = kov_add_new_section(f, ".b");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->index, 0u);
  EXPECT_EQ(b->index, 1u);
  EXPECT_EQ(b->id, a->id + 1);
  // Ids run on across sections and are 16 or more for created ones, while the index counts from 0
  // within the file.
  EXPECT_GE(a->id, 16u);
  EXPECT_EQ(a->owner, f);
  ASSERT_NE(a->symbol, nullptr);
  EXPECT_EQ(a->symbol->flags, KOV_SYM_SECTION_SYM);
  // This reserved name leads to the shared static section. Nothing is added to the file, so its
  // count stays at 2.
  EXPECT_EQ(kov_find_or_add_section(f, "*ABS*"), &kov_absolute_section);
  EXPECT_EQ(f->section_count, 2u);
  kov_set_error(KOV_ERR_BAD_VALUE);
  // A name already in use gives null without a new error code, so null alone does not mean that
  // the code was set. The find-or-add call returns the existing section instead.
  EXPECT_EQ(kov_add_new_section(f, ".a"), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_EQ(kov_find_or_add_section(f, ".a"), a);
  EXPECT_STREQ(kov_undefined_section.name, "*UND*");
  EXPECT_EQ(kov_undefined_section.output_section, &kov_undefined_section);
  EXPECT_EQ(*kov_common_section.symbol_ptr, kov_common_section.symbol);
  kov_close_file(f);
}

TEST_F(Sections, SameNamesAndUniqueNames) {
  kov_file* f = open_object("OBJ");
  // Unlike kov_add_new_section, this call accepts a name already in use. Lookup by name then finds
  // the section made first, and kov_next_section_same_name steps to the later one.
  kov_section* t1 = kov_add_section_anyhow(f, ".text");
  kov_section* t2 = kov_add_section_anyhow(f, ".text");
  ASSERT_NE(t2, nullptr);
  EXPECT_NE(t1, t2);
  EXPECT_EQ(kov_find_section_by_name(f, ".text"), t1);
  EXPECT_EQ(kov_next_section_same_name(nullptr, t1), t2);
  EXPECT_EQ(kov_next_section_same_name(nullptr, t2), nullptr);
  kov_add_new_section(f, ".text.1");
  // ".text" and ".text.1" are both taken, so the first free number is 2. The caller owns the
  // returned name and must free it.
  char* unique = kov_get_unique_section_name(f, ".text", nullptr);
  EXPECT_STREQ(unique, ".text.2");
  std::free(unique);
  // Only the second section gets the flag, so the search has to pass over the first one of that
  // name.
  t2->flags |= KOV_SEC_LINKER_CREATED;
  EXPECT_EQ(kov_find_linker_made_section(f, ".text"), t2);
  // Renaming must also update the lookup by name: the old name now leads to the second section.
  kov_section_rename(t1, ".renamed");
  EXPECT_EQ(kov_find_section_by_name(f, ".renamed"), t1);
  EXPECT_EQ(kov_find_section_by_name(f, ".text"), t2);
  kov_close_file(f);
}

TEST_F(Sections, WalksVisitInCreationOrder) {
  kov_file* f = open_object("OBJ");
  // Reverse alphabetical, so a walk sorted by name would fail the comparison.
  const char* names[] = {".e", ".d", ".c", ".b", ".a"};
  for (const char* n : names) kov_add_new_section(f, n);
  std::vector<std::string> seen;
  // The callback has no captures, so the vector reaches it through the untyped argument.
  kov_map_over_sections(
      f, [](kov_file*, kov_section* s, void* v) { static_cast<std::vector<std::string>*>(v)->push_back(s->name); },
      &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{".e", ".d", ".c", ".b", ".a"}));
  kov_close_file(f);
}

TEST_F(Sections, ReadingContents) {
  kov_file* f = open_object("OBJ-0123456789");
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  kov_section* data = kov_add_new_section_flags(f, ".data", KOV_SEC_HAS_CONTENTS | KOV_SEC_LOAD);
  // Position 4 skips "OBJ-", so the section holds "01".
  data->file_pos = 4;
  data->size = 2;
  char out[8] = {};
  // The host file has enough bytes, but the section has only two: the section's size is the limit.
  EXPECT_FALSE(kov_read_section_contents(f, data, out, 0, 4));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  // An offset equal to the size is valid when the count is zero.
  EXPECT_TRUE(kov_read_section_contents(f, data, out, 2, 0));
  ASSERT_TRUE(kov_read_section_contents(f, data, out, 0, 2));
  EXPECT_EQ(std::string(out, 2), "01");
  kov_section* bss = kov_add_new_section_flags(f, ".bss", KOV_SEC_ALLOC);
  bss->size = 8;
  // Filled with a nonzero byte to prove that reading a section without contents writes zeros and
  // does not just leave the buffer alone.
  std::memset(out, 'x', sizeof out);
  ASSERT_TRUE(kov_read_section_contents(f, bss, out, 0, 8));
  for (char c : out) EXPECT_EQ(c, 0);
  // A section that claims bytes beyond the file fails cleanly.
  kov_section* far = kov_add_new_section_flags(f, ".far", KOV_SEC_HAS_CONTENTS);
  far->file_pos = 1 << 20;
  far->size = 4;
  EXPECT_FALSE(kov_read_section_contents(f, far, out, 0, 4));
  // The file was opened for reading, so writing is refused even though the range fits the section.
  EXPECT_FALSE(kov_write_section_contents(f, data, "zz", 0, 2));
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  kov_close_file(f);
}

TEST_F(Sections, OutputBegunRefusesNewSections) {
  kov_file* f = open_object("OBJ");
  // Set by hand to act as if output had started, after which the list of sections is fixed.
  f->output_begun = 1;
  EXPECT_EQ(kov_add_new_section(f, ".late"), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  kov_close_file(f);
}

}  // namespace

namespace {

TEST_F(Files, CallersStreamIsUsedButNeverReopened) {
  kovtest::write_file(dir.file("stream"), "OBJ-stream");
  std::FILE* stream = std::fopen(dir.file("stream").c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  kov_file* f = kov_open_stream_for_reading(dir.file("stream").c_str(), nullptr, stream);
  ASSERT_NE(f, nullptr);
  // The library did not open this stream by name, so the file is kept out of the cache and its
  // closing and reopening.
  EXPECT_FALSE(f->cacheable);
  EXPECT_FALSE(f->opened_once);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  EXPECT_TRUE(kov_close_file(f));  // closes the stream it was given
}

TEST_F(Files, EmptyFilesTakeTheirFormatFromTheTemplate) {
  // Creating a file from a template also starts the template's format, which needs an operation
  // that succeeds here.
  vector.start_object = kov_op_true;
  kovtest::write_file(dir.file("template"), "OBJ");
  kov_file* tmpl = kov_open_for_reading(dir.file("template").c_str(), nullptr);
  ASSERT_TRUE(kov_recognize_format(tmpl, KOV_FORMAT_OBJECT));
  kov_file* made = kov_create_empty_file("made", tmpl);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->target, &vector);
  EXPECT_EQ(made->format, KOV_FORMAT_OBJECT);
  EXPECT_EQ(made->direction, KOV_DIR_NONE);
  // Assigning the format it already has succeeds and a different one fails. The template was
  // opened for reading, so there even its own format is refused.
  EXPECT_TRUE(kov_assign_format(made, KOV_FORMAT_OBJECT));
  EXPECT_FALSE(kov_assign_format(made, KOV_FORMAT_ARCHIVE));
  EXPECT_FALSE(kov_assign_format(tmpl, KOV_FORMAT_OBJECT));
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  EXPECT_TRUE(kov_close_without_writing(made));
  kov_close_file(tmpl);
}

TEST_F(Files, CachedDataCanBeDropped) {
  kovtest::write_file(dir.file("dropdata"), "OBJ");
  kov_file* f = kov_open_for_reading(dir.file("dropdata").c_str(), nullptr);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  EXPECT_TRUE(kov_free_cached_data(f));
  // Sections and everything else in the pool are gone, so older pointers to them must not be used.
  // The name has to survive because the file can still be used and closed.
  EXPECT_EQ(f->pool, nullptr);
  EXPECT_EQ(f->first_section, nullptr);
  EXPECT_EQ(std::string(f->name), dir.file("dropdata"));
  EXPECT_TRUE(kov_close_file(f));
}

}  // namespace

namespace {

TEST_F(Files, HostStreamsAreClosedOnExec) {
  kovtest::write_file(dir.file("cloexec"), "OBJ");
  kov_file* f = kov_open_for_reading(dir.file("cloexec").c_str(), nullptr);
  ASSERT_NE(f->stream, nullptr);
  // Reads the descriptor's own flags; with FD_CLOEXEC set, a program started by exec does not
  // inherit the open file.
  int flags = fcntl(fileno(static_cast<std::FILE*>(f->stream)), F_GETFD);
  EXPECT_NE(flags & FD_CLOEXEC, 0);
  kov_close_file(f);
}

}  // namespace

namespace {

TEST_F(Files, LongPathsAreUsedWhole) {
  // Over a thousand characters: opened, and reopened after the stream was dropped, by the whole name.
  std::string path = dir.path();
  for (int i = 0; i < 8; ++i) {
    // Each level adds 125 characters, so eight add 1000 before the file name. A single name has
    // 124, below the usual limit of 255 for one component.
    path += "/" + std::string(120, static_cast<char>('a' + i)) + ".o.d";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  path += "/object.o";
  kovtest::write_file(path, "OBJ");
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_NE(f, nullptr) << kov_error_text(kov_last_error());
  EXPECT_EQ(std::string(f->name), path);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  // Forces a second opening, which must use the stored name without shortening it.
  kov_cache_drop_file(f);
  char buffer[3];
  EXPECT_TRUE(kov_read_section_contents(f, f->first_section, buffer, 0, 3));
  kov_close_file(f);

}

}  // namespace
