// Byte-order and LEB128 helpers, the library hash table and string table, and architecture records.
#include "kov/kov.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the library's low-level helpers: byte-order loads and stores, LEB128 coding, the hash and
// string tables, architecture records and relocation names. Most tests call a helper on fixed
// input and compare it with a value worked out by hand or by a separate calculation. Lookups are
// tested with unknown input too, where some answer null and others a fallback. The tests are
// independent, but a few replace something temporarily, such as the error handler, and must put it
// back.
TEST(ByteOrder, LoadsAndStores) {
  const uint8_t b[] = {0xff, 0xff, 0xff, 0xfe, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(kov_load_be32_signed(b), -2);
  EXPECT_EQ(kov_load_be32(b), 4294967294u);
  const uint8_t c[] = {0x01, 0x02, 0x03};
  EXPECT_EQ(kov_load_le24(c), 0x030201u);
  EXPECT_EQ(kov_load_be24(c), 0x010203u);
  EXPECT_EQ(kov_load_le16_signed(b), -1);
  EXPECT_EQ(kov_load_be64(b), 0xfffffffe01020304u);
  EXPECT_EQ(kov_load_le64(b), 0x04030201feffffffu);
  uint8_t out[8] = {};
  kov_store_le32(0x11223344, out);
  EXPECT_EQ(out[0], 0x44);
  kov_store_be64(0x0102030405060708, out);
  EXPECT_EQ(out[7], 0x08);
  kov_put_bits(0xabcd, out, 16, true);
  EXPECT_EQ(out[0], 0xab);
  EXPECT_EQ(kov_get_bits(out, 16, false), 0xcdabu);
  EXPECT_EXIT(kov_put_bits(1, out, 12, true), testing::ExitedWithCode(1), "kov_put_bits");
}

// Every whole-word load and store, at an odd address, against the bytes a word of that order has.
TEST(ByteOrder, WholeWordsAtAnyAddress) {
  struct row {
    unsigned size;
    bool big;
    uint64_t (*load)(const void*);
    int64_t (*load_signed)(const void*);
    void (*store)(uint64_t, void*);
  };
  const row rows[] = {
      {2, true, kov_load_be16, kov_load_be16_signed, kov_store_be16},
      {2, false, kov_load_le16, kov_load_le16_signed, kov_store_le16},
      {4, true, kov_load_be32, kov_load_be32_signed, kov_store_be32},
      {4, false, kov_load_le32, kov_load_le32_signed, kov_store_le32},
      {8, true, kov_load_be64, kov_load_be64_signed, kov_store_be64},
      {8, false, kov_load_le64, kov_load_le64_signed, kov_store_le64},
  };
  // The expected value is built with shifts alone, so it does not depend on the code under test.
  // For size 2 the word is 0x8102, stored as 81 02 big-endian and 02 81 little-endian.
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.size) + (r.big ? " big" : " little"));
    // The most significant byte 0x81, then 0x02, 0x03, ...: the word is negative as a signed value.
    uint64_t value = 0;
    uint8_t bytes[9] = {};
    for (unsigned i = 0; i < r.size; ++i) {
      const uint8_t b = i == 0 ? 0x81 : static_cast<uint8_t>(i + 1);
      value = value << 8 | b;
      bytes[1 + (r.big ? i : r.size - 1 - i)] = b;
    }
    EXPECT_EQ(r.load(bytes + 1), value);
    const unsigned bits = 8 * r.size;
    // Subtracting two to the power of the width gives the signed value: 0x8102 - 0x10000 = -32510.
    // A full 64-bit word is cast instead, because a shift by 64 is undefined.
    const int64_t negative = bits == 64 ? static_cast<int64_t>(value)
                                        : static_cast<int64_t>(value) - (int64_t{1} << bits);
    EXPECT_EQ(r.load_signed(bytes + 1), negative);
    // The 0xee bytes are guards that show a store writing outside its word. An 8-byte word fills
    // the array to its end, so only shorter words have a guard behind them to check.
    uint8_t out[9] = {0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee};
    r.store(value | (r.size < 8 ? ~uint64_t{0} << bits : 0), out + 1);  // the bits above the word are dropped
    EXPECT_EQ(std::memcmp(out + 1, bytes + 1, r.size), 0);
    EXPECT_EQ(out[0], 0xee);
    if (r.size < 8) {
      EXPECT_EQ(out[1 + r.size], 0xee);
    }
  }
}

TEST(Leb128, Readers) {
  struct row {
    std::vector<uint8_t> bytes;
    uint64_t unsigned_value;
    int64_t signed_value;
    unsigned count;
  };
  // In {0xe5, 0x8e, 0x26} the groups are 0x65 + (0x0e << 7) + (0x26 << 14) = 101 + 1792 + 622592 =
  // 624485. Bit 6 of the last byte is the sign for the signed reader, so 0x7f is 127 or -1, and
  // {0x80, 0x7f} is 16256 or -128.
  const row rows[] = {
      {{0x7f}, 127, -1, 1},
      {{0xe5, 0x8e, 0x26}, 624485, 624485, 3},
      {{0x80, 0x7f}, 16256, -128, 2},
      {{0x00}, 0, 0, 1},
  };
  for (const row& r : rows) {
    unsigned n = 0;
    EXPECT_EQ(kov_read_uleb128(r.bytes.data(), &n), r.unsigned_value);
    EXPECT_EQ(n, r.count);
    EXPECT_EQ(kov_read_sleb128(r.bytes.data(), &n), r.signed_value);
  }
}

TEST(Leb128, BoundedReaderStopsAtTheEnd) {
  const uint8_t bytes[] = {0x80, 0x80};
  const uint8_t* cursor = bytes;
  // With the end at the start nothing is read: the answer is 0 and the cursor stays. With two
  // bytes that both ask for more, the reader stops at the end and leaves the cursor there.
  EXPECT_EQ(kov_read_leb128_bounded(&cursor, false, bytes), 0u);
  EXPECT_EQ(cursor, bytes);
  EXPECT_EQ(kov_read_leb128_bounded(&cursor, false, bytes + 2), 0u);
  EXPECT_EQ(cursor, bytes + 2);
  // Twenty continuation bytes: the groups past bit 63 are consumed without shifting them in.
  std::vector<uint8_t> long_form(20, 0xff);
  long_form.back() = 0x01;
  cursor = long_form.data();
  // Ten groups of 7 bits already fill 64 bits, so the rest add nothing to the value. The cursor
  // must still pass all 20 bytes, or the caller would take the remaining ones for the next item.
  EXPECT_EQ(kov_read_leb128_bounded(&cursor, false, long_form.data() + long_form.size()), ~uint64_t{0});
  EXPECT_EQ(cursor, long_form.data() + long_form.size());
  const uint8_t minus_two[] = {0x7e};
  cursor = minus_two;
  EXPECT_EQ(static_cast<int64_t>(kov_read_leb128_bounded(&cursor, true, minus_two + 1)), -2);
}

TEST(Leb128, WriterRespectsTheEnd) {
  uint8_t buffer[2] = {};
  // The value 128 needs two bytes, 80 01. The second argument is the last byte that may be
  // written, not one past it: buffer + 1 is enough for two bytes, while buffer leaves room for one
  // and gives null. On success the answer points just behind the last byte written.
  EXPECT_EQ(kov_write_uleb128(buffer, buffer, 128), nullptr);
  EXPECT_EQ(kov_write_uleb128(buffer, buffer + 1, 128), buffer + 2);
  EXPECT_EQ(buffer[0], 0x80);
  EXPECT_EQ(buffer[1], 0x01);
}

TEST(CeilLog2, Values) {
  // The expected values round up: 3 gives 2 and 5 gives 3. Zero has no logarithm and answers 0,
  // like 1.
  const unsigned expected[] = {0, 0, 1, 2, 2, 3};
  for (unsigned n = 0; n < 6; ++n) EXPECT_EQ(kov_ceil_log2(n), expected[n]) << n;
}

// ---------------------------------------------------------------------------------------------------------------

TEST(HashTable, HashOfTheEmptyKeyIsZero) { EXPECT_EQ(kov_hash_string("", nullptr), 0u); }

// Entry constructor passed to the tables below. A null entry means the constructor has to take
// memory from the table's pool; a non-null one was allocated by the caller, which lets a larger
// entry type reuse this function for its base part.
kov_hash_entry* plain_entry(kov_hash_entry* entry, kov_hash_table* table, const char* key) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_hash_entry)));
  return kov_hash_new_entry(entry, table, key);
}

TEST(HashTable, GrowsPastThreeQuartersAndKeepsOrder) {
  kov_hash_table table{};
  ASSERT_TRUE(kov_hash_table_init(&table, plain_entry, sizeof(kov_hash_entry), 13));
  std::vector<std::string> keys;
  for (int i = 0; i < 9; ++i) keys.push_back("k" + std::to_string(i));
  for (const std::string& k : keys) ASSERT_NE(kov_hash_find(&table, k.c_str(), true, true), nullptr);
  // Three quarters of 13 is 9.75, so nine entries still fit. The tenth key, k9, goes past that and
  // the table grows to 31 buckets.
  EXPECT_EQ(table.size, 13u);
  ASSERT_NE(kov_hash_find(&table, "k9", true, true), nullptr);
  EXPECT_EQ(table.size, 31u);
  // Growing moves entries to other buckets, so the earlier keys are looked up again. A false third
  // argument only searches, which is why the missing key answers null and is not added.
  for (const std::string& k : keys) EXPECT_NE(kov_hash_find(&table, k.c_str(), false, false), nullptr) << k;
  EXPECT_EQ(kov_hash_find(&table, "missing", false, false), nullptr);
  kov_hash_table_release(&table);
}

TEST(HashTable, WalkStopsWhenAsked) {
  kov_hash_table table{};
  ASSERT_TRUE(kov_hash_table_init(&table, plain_entry, sizeof(kov_hash_entry), 31));
  for (const char* k : {"a", "b", "c", "d"}) kov_hash_find(&table, k, true, false);
  int visits = 0;
  kov_hash_walk(
      &table,
      [](kov_hash_entry*, void* n) {
        ++*static_cast<int*>(n);
        // Returning false ends the walk. The count is 1 after the first entry and 2 after the
        // second, so the other two of the four entries are not visited.
        return *static_cast<int*>(n) < 2;
      },
      &visits);
  EXPECT_EQ(visits, 2);
  // The table must not stay frozen when a walk ends early.
  EXPECT_EQ(table.frozen, 0u);
  kov_hash_table_release(&table);
}

TEST(HashTable, HugeBucketCountFails) {
  kov_hash_table table{};
  // At 8 bytes a bucket, 0x20000000 buckets would take 0x100000000 bytes, more than 32 bits can
  // count. Setup fails with an error, so there is no table to release.
  EXPECT_FALSE(kov_hash_table_init(&table, plain_entry, sizeof(kov_hash_entry), 0x20000000));
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MEMORY);
}

TEST(StringTable, OffsetsSharingAndPrefixes) {
  kov_strtab* t = kov_strtab_create();
  ASSERT_NE(t, nullptr);
  // Offsets count the terminating zero: "a" takes 0 and 1, "bc" takes 2 to 4, and the size is 5. A
  // repeated "a" shares offset 0 while the third argument is true; with false it gets a new copy
  // at 5.
  EXPECT_EQ(kov_strtab_add(t, "a", true, true), 0);
  EXPECT_EQ(kov_strtab_add(t, "bc", true, true), 2);
  EXPECT_EQ(kov_strtab_size(t), 5u);
  EXPECT_EQ(kov_strtab_add(t, "a", true, true), 0);
  EXPECT_EQ(kov_strtab_add(t, "a", false, true), 5);
  kov_strtab_free(t);
  kov_strtab* p = kov_strtab_new_prefixed(false);
  // In the prefixed table the first string starts at 2, because two bytes stand in front of its
  // text.
  EXPECT_EQ(kov_strtab_add(p, "a", true, true), 2);
  kov_strtab_free(p);
}

// ---------------------------------------------------------------------------------------------------------------

TEST(Arch, LookupByNumbers) {
  EXPECT_STREQ(kov_arch_lookup(KOV_ARCH_AARCH64, 0)->printable_name, "aarch64");
  EXPECT_STREQ(kov_arch_lookup(KOV_ARCH_AARCH64, 32)->printable_name, "aarch64:ilp32");
  EXPECT_EQ(kov_arch_lookup(KOV_ARCH_AARCH64, 7), nullptr);
  EXPECT_STREQ(kov_arch_printable_name_of(KOV_ARCH_ARM, 99), "UNKNOWN!");
  EXPECT_EQ(kov_arch_octets_per_unit(KOV_ARCH_ARM, 99), 1u);
}

TEST(Arch, LookupByName) {
  struct row {
    const char* text;
    const char* printable;  // null: no record accepts the text
  };
  const row rows[] = {
      {"aarch64", "aarch64"},         {"AARCH64:ILP32", "aarch64:ilp32"}, {"cortex-a77", "aarch64"},
      {"i386:x86-64", "i386:x86-64"}, {"i386x86-64", "i386:x86-64"},     {"riscv:rv32imac", "riscv:rv32"},
      {"armv7", "armv7"},             {"cortex-m4", "armv7e-m"},          {"avr:25", "avr:25"},
      {"no-such-thing", nullptr},
  };
  for (const row& r : rows) {
    const kov_arch_info* a = kov_arch_from_name(r.text);
    // The null check comes before the name is read, and ADD_FAILURE lets the loop go on to the
    // remaining rows where a null pointer would have crashed it.
    if (r.printable == nullptr) EXPECT_EQ(a, nullptr) << r.text;
    else if (a == nullptr) ADD_FAILURE() << r.text;
    else EXPECT_STREQ(a->printable_name, r.printable) << r.text;
  }
}

TEST(Arch, Compatibility) {
  auto rec = [](kov_arch_number a, uint32_t m) { return kov_arch_lookup(a, m); };
  EXPECT_EQ(rec(KOV_ARCH_AARCH64, 0)->compatible(rec(KOV_ARCH_AARCH64, 0), rec(KOV_ARCH_AARCH64, 32)), nullptr);
  EXPECT_EQ(rec(KOV_ARCH_AVR, 2)->compatible(rec(KOV_ARCH_AVR, 2), rec(KOV_ARCH_AVR, 25)), rec(KOV_ARCH_AVR, 2));
  EXPECT_EQ(rec(KOV_ARCH_AVR, 3)->compatible(rec(KOV_ARCH_AVR, 3), rec(KOV_ARCH_AVR, 4)), nullptr);
  // Machine 0 gives way to the specific one, so the answer is the second record here, whereas the
  // AVR 2 and 25 pair answers the first. Null means that the two cannot be combined.
  EXPECT_EQ(rec(KOV_ARCH_ARM, 0)->compatible(rec(KOV_ARCH_ARM, 0), rec(KOV_ARCH_ARM, 19)), rec(KOV_ARCH_ARM, 19));
}

TEST(Arch, CodeFill) {
  const kov_arch_info* x64 = kov_arch_lookup(KOV_ARCH_I386, KOV_MACH_X86_64);
  auto* fill = static_cast<uint8_t*>(x64->fill(13, false, true));
  const uint8_t expected[] = {0x66, 0x2e, 0x0f, 0x1f, 0x84, 0, 0, 0, 0, 0, 0x0f, 0x1f, 0x00};
  // The expected array has 13 bytes, the same as the count asked for, so the whole buffer is
  // compared. The buffer belongs to the caller, who frees it.
  EXPECT_EQ(std::memcmp(fill, expected, sizeof expected), 0);
  std::free(fill);
}

TEST(Arch, PrintableNamesInOrder) {
  const char** names = kov_arch_printable_names();
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], "i386");
  size_t n = 0;
  while (names[n] != nullptr) ++n;
  // The terms add up to 70. Adding or removing an architecture record changes this total.
  EXPECT_EQ(n, 7u + 2 + 2 + 2 + 3 + 29 + 19 + 3 + 1 + 2);
  // Only the array of pointers is freed; the names themselves are not the caller's.
  std::free(names);
}

TEST(Arch, FileAccessorsDefaultToUnknown) {
  kov_file* file = kov_file_new();
  EXPECT_EQ(kov_file_arch(file), KOV_ARCH_UNKNOWN);
  EXPECT_STREQ(kov_file_printable_name(file), "unknown");
  kov_store_arch_info(file, kov_arch_lookup(KOV_ARCH_AARCH64, 0));
  EXPECT_EQ(kov_file_arch(file), KOV_ARCH_AARCH64);
  EXPECT_EQ(kov_file_machine(file), 0u);
  EXPECT_EQ(kov_file_address_bits(file), 64u);
  kov_file_delete(file);
}

// Merging ARM machine numbers: the answer is the merge's own, whatever the output's choose_arch_mach slot answers.
TEST(Arch, ArmMachineMergeAnswersTrueWhenItReplacesTheOutputMachine) {
  // Static so that the lambda below can write it without a capture; a lambda that captures does
  // not convert to a function pointer.
  static int chosen;
  kov_target_vector refusing = kov_generic_vector("refusing", KOV_FLAVOUR_UNKNOWN, KOV_LITTLE_ENDIAN, KOV_LITTLE_ENDIAN);
  refusing.choose_arch_mach = [](kov_file*, kov_arch_number, uint32_t machine) {
    chosen = static_cast<int>(machine);
    // The slot refuses each time it is asked, so a merge that passed this answer on would return
    // false in the rows that expect true.
    return false;
  };
  struct merge_case {
    uint32_t in, out;
    bool merged;
    int chosen;  // the machine asked of the slot, -1 when it is not asked
  };
  const merge_case cases[] = {
      {5, 0, true, 5},     // an output of no machine takes the input's
      {0, 5, true, 0},     // an input of no machine makes the output's none
      {7, 7, true, -1},    // equal machines change nothing
      {9, 5, true, 9},     // a larger input machine replaces the output's
      {5, 9, true, -1},    // a smaller one leaves it
      {11, 10, false, -1}, // EP9312 against XScale
      {12, 11, false, -1},
  };
  for (const merge_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " into " + std::to_string(c.out));
    kov_file* input = kov_file_new();
    kov_file* output = kov_file_new();
    const kov_arch_info* in_arch = kov_arch_lookup(KOV_ARCH_ARM, c.in);
    const kov_arch_info* out_arch = kov_arch_lookup(KOV_ARCH_ARM, c.out);
    ASSERT_NE(in_arch, nullptr);
    ASSERT_NE(out_arch, nullptr);
    kov_store_arch_info(input, in_arch);
    kov_store_arch_info(output, out_arch);
    output->target = &refusing;
    // Reset for each case, so -1 afterwards proves that the slot was not called.
    chosen = -1;
    // Silences the messages a refused merge may report. The previous handler is put back right
    // after the call, so later tests report as usual.
    kov_error_handler_fn previous = kov_replace_error_handler([](const char*, va_list) {});
    EXPECT_EQ(kov_arm_merge_machine_types(input, output), c.merged);
    kov_replace_error_handler(previous);
    EXPECT_EQ(chosen, c.chosen);
    // Detaches the output from the vector local to this test before the file is deleted.
    output->target = nullptr;
    kov_file_delete(input);
    kov_file_delete(output);
  }
}

TEST(Arch, MappingSymbols) {
  EXPECT_TRUE(kov_aarch64_is_mapping_symbol("$x", 1));
  EXPECT_TRUE(kov_aarch64_is_mapping_symbol("$d.1", 1));
  // The second argument selects the kinds of special symbol to accept: $x passes with 1 but not
  // with 2. After the letter the name must end or go on with a dot, so $d.1 passes and $xy does
  // not.
  EXPECT_FALSE(kov_aarch64_is_mapping_symbol("$x", 2));
  EXPECT_FALSE(kov_aarch64_is_mapping_symbol("$xy", 1));
  EXPECT_TRUE(kov_arm_is_mapping_symbol("$t", 1));
  EXPECT_TRUE(kov_arm_is_mapping_symbol("$b", 4));
}

TEST(RelocCodes, Names) {
  EXPECT_STREQ(kov_reloc_code_name(static_cast<kov_reloc_code>(0)), "@@uninitialized@@");
  EXPECT_STREQ(kov_reloc_code_name(KOV_RELOC_AARCH64_NONE), "KOV_RELOC_AARCH64_NONE");
  // Pins the number as well as the name, so a code inserted ahead of it that shifts the numbering
  // is noticed.
  EXPECT_EQ(KOV_RELOC_AARCH64_NONE, 1977u);
  EXPECT_STREQ(kov_reloc_code_name(KOV_RELOC_CTOR), "KOV_RELOC_CTOR");
  EXPECT_STREQ(kov_reloc_code_name(static_cast<kov_reloc_code>(915)), "KOV_ARELOC_BFIN_PUSH");
  EXPECT_STREQ(kov_reloc_code_name(KOV_RELOC_UNUSED), "@@overflow: KOV_RELOC_UNUSED@@");
  // A number beyond the table answers null and not a placeholder text, so callers have to check
  // before they print it.
  EXPECT_EQ(kov_reloc_code_name(static_cast<kov_reloc_code>(2384)), nullptr);
}

}  // namespace
