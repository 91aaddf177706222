// Memory maps and typed core access: attach rules, lookups, byte ranges, alignment modes and byte orders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "sim/common/sim-core.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-hw.h"
#include "sim/common/sim-utils.h"
#include "tests/sim/common/test-model.h"

namespace {

// Opens simulators, attaches and removes memory regions, and compares the bytes, lookups, halts
// and error texts that follow. Fixture tests call open first, which sets sd and cpu, and TearDown
// closes the simulator. Typed accesses go through run, which makes them the body of one simulated
// instruction, since a failing access halts the run and does not return to its caller. Regions
// live in one linked list per map, and tests read these lists directly. Byte order and alignment
// mode are globals, so SetUp resets the framework before each test.
int records_in(const simulator_state *sd, int map) {
  int n = 0;
  for (const memory_mapping *m = sd->core.heads[map]; m != nullptr; m = m->next) ++n;
  return n;
}

// A state with the default 128 MiB at 0 (opened with -E ORDER).
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_framework_globals(); }
  void TearDown() override { close_sim(sd); }
  void open(const char *order = "little") {
    sd = open_sim({"zulsim", "-E", order});
    ASSERT_NE(sd, nullptr) << captured_err;
    cpu = sd->cpu;
  }
  // Runs `body` as one instruction; answers the stop reason and reported signal.
  std::pair<stop_reason, int> run(const std::function<void()> &body) {
    // The step refers to body without copying it, so it is valid only during this call.
    fake_step = [&](simulator_state *s, processor_state *c) {
      body();
      // Reached only when body returns. SIM_EXITED therefore means that the accesses completed,
      // while SIM_STOPPED means that one of them halted the run first.
      sim_halt(s, c, nullptr, static_cast<sim_address>(c->arch.pc), SIM_EXITED, 0);
    };
    return run_sim(sd);
  }
  simulator_state *sd = nullptr;
  processor_state *cpu = nullptr;
};

}  // namespace

// A region attached with mask 7 gets a record in each of the read, write and exec maps, over one
// shared block. Bounds are inclusive, so 128 MiB from 0 ends at 0x7ffffff.
TEST_F(CoreTest, DefaultRegionIsThreeRecordsOwningOneBlock) {
  open();
  for (int map = 0; map < 3; ++map) {
    ASSERT_EQ(records_in(sd, map), 1);
    const memory_mapping *m = sd->core.heads[map];
    EXPECT_EQ(m->base, 0u);
    EXPECT_EQ(m->bound, 0x7ffffffu);
    EXPECT_EQ(m->level, 0);
  }
  EXPECT_EQ(records_in(sd, IO_MAP), 0);
  // The memory options own their buffer; a core-allocated region's block belongs to the read record only.
  sim_core_attach(sd, nullptr, 0, 7, 0, 0x20000000, 0x1000, 0, nullptr, nullptr);
  int owners = 0;
  // Exactly one record may carry free_buffer. With none the block would leak, and with several it
  // would be freed more than once.
  for (int map = 0; map < 3; ++map)
    for (const memory_mapping *m = sd->core.heads[map]; m != nullptr; m = m->next)
      if (m->base == 0x20000000 && m->free_buffer != nullptr) {
        ++owners;
        EXPECT_EQ(map, READ_MAP);
      }
  EXPECT_EQ(owners, 1);
}

TEST_F(CoreTest, AdjacentRegionsAndLevels) {
  open();
  sim_core_attach(sd, nullptr, 0, 7, 0, 0x10001000, 0x1000, 0, nullptr, nullptr);
  sim_core_attach(sd, nullptr, 0, 7, 0, 0x10000000, 0x1000, 0, nullptr, nullptr);  // ends right before
  // The lower region was attached last, yet the list must come out in address order.
  const memory_mapping *m = sd->core.heads[READ_MAP];
  ASSERT_EQ(records_in(sd, READ_MAP), 3);
  EXPECT_EQ(m->base, 0u);
  EXPECT_EQ(m->next->base, 0x10000000u);
  EXPECT_EQ(m->next->next->base, 0x10001000u);
  // A level-1 region inside the level-0 one is accepted and hidden by it.
  unsigned char hidden[0x100];
  std::memset(hidden, 0xaa, sizeof hidden);
  sim_core_attach(sd, nullptr, 1, 7, 0, 0x2000, sizeof hidden, 0, nullptr, hidden);
  unsigned char b = 1;
  EXPECT_EQ(sim_core_read_bytes(sd, cpu, READ_MAP, &b, 0x2010, 1), 1u);
  // The 0 comes from the level-0 memory. Had the level-1 region answered, this would be 0xaa.
  EXPECT_EQ(b, 0);
  EXPECT_EQ(sim_core_lookup_mapping(&cpu->core, READ_MAP, 0x2010, 4, READ_TRANSFER, 0, nullptr, 0)->level, 0);
  // Bytes spanning the two adjacent regions read one by one.
  unsigned char word[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Four bytes land at the end of the first region and four at the start of the second.
  EXPECT_EQ(sim_core_write_bytes(sd, nullptr, WRITE_MAP, word, 0x10000ffc, 8), 8u);
  unsigned char back[8] = {};
  EXPECT_EQ(sim_core_read_bytes(sd, nullptr, READ_MAP, back, 0x10000ffc, 8), 8u);
  EXPECT_EQ(std::memcmp(word, back, 8), 0);
  // A typed access across a boundary between two records matches neither.
  sim_core_attach(sd, nullptr, 0, 1, 0, 0x30000000, 6, 0, nullptr, nullptr);
  sim_core_attach(sd, nullptr, 0, 1, 0, 0x30000006, 10, 0, nullptr, nullptr);
  // The first record ends at 0x30000005, so two bytes at 0x30000004 fit. Four bytes would end at
  // 0x30000007 in the next record, and no single mapping covers them, although the byte reader
  // below crosses over.
  EXPECT_NE(sim_core_lookup_mapping(&cpu->core, READ_MAP, 0x30000004, 2, READ_TRANSFER, 0, nullptr, 0), nullptr);
  EXPECT_EQ(sim_core_lookup_mapping(&cpu->core, READ_MAP, 0x30000004, 4, READ_TRANSFER, 0, nullptr, 0), nullptr);
  EXPECT_EQ(sim_core_read_bytes(sd, cpu, READ_MAP, back, 0x30000004, 4), 4u);
  // Detaching with a level or space that does not match changes nothing.
  sim_core_remove(sd, nullptr, 1, 0, 0x10000000);
  sim_core_remove(sd, nullptr, 0, 5, 0x10000000);
  // Six records: the default memory, the two adjacent regions, the level-1 one and the two
  // read-only ones.
  EXPECT_EQ(records_in(sd, READ_MAP), 6);
  // The level-1 region uses the local array as its memory, so it is removed before that array goes
  // out of scope.
  sim_core_remove(sd, nullptr, 1, 0, 0x2000);
  EXPECT_EQ(records_in(sd, READ_MAP), 5);
}

// With a modulo, only that many bytes exist and the region repeats them. After the loop, base is
// the region with modulo 0x1000, where offsets 3, 0x1003 and 0x3003 are the same byte.
TEST_F(CoreTest, ModuloRegionsRepeatTheirWindow) {
  open();
  sim_address base = 0x20000000;
  for (std::uint32_t modulo : {8u, 16u, 0x1000u}) {
    // Steps of 0x10000 keep the 0x4000-byte regions from overlapping, which attach would refuse.
    base += 0x10000;
    sim_core_attach(sd, nullptr, 0, 7, 0, base, 0x4000, modulo, nullptr, nullptr);
  }
  unsigned char v = 0x5a, back = 0;
  sim_core_write_bytes(sd, nullptr, WRITE_MAP, &v, base + 3, 1);
  EXPECT_EQ(sim_core_read_bytes(sd, nullptr, READ_MAP, &back, base + 0x1003, 1), 1u);
  EXPECT_EQ(back, 0x5a);
  EXPECT_EQ(sim_core_read_bytes(sd, nullptr, READ_MAP, &back, base + 0x3003, 1), 1u);
  EXPECT_EQ(back, 0x5a);
}

// The address 0x30001003 is 3 modulo 8, so its data starts 3 bytes into the allocated block. An
// address aligned for the target is then aligned in host memory as well.
TEST_F(CoreTest, BufferKeepsTheAddressAlignmentModuloEight) {
  open();
  sim_core_attach(sd, nullptr, 0, 1, 0, 0x30001003, 0x10, 0, nullptr, nullptr);
  const memory_mapping *m = sd->core.heads[READ_MAP]->next;
  ASSERT_EQ(m->base, 0x30001003u);
  EXPECT_EQ(static_cast<char *>(m->buffer) - static_cast<char *>(m->free_buffer), 3);
  EXPECT_EQ(sim_core_host_pointer(sd, nullptr, READ_MAP, 0x30001004), static_cast<char *>(m->buffer) + 1);
  EXPECT_EQ(sim_core_host_pointer(sd, nullptr, WRITE_MAP, 0x30001004), nullptr);  // only the read map has it
}

TEST_F(CoreTest, ByteRangesStopAtTheFirstUnmappedByte) {
  open();
  unsigned char buf[8];
  // Only 0x7fffffd to 0x7ffffff are mapped, hence 3. The count tells the caller how far the
  // transfer got.
  EXPECT_EQ(sim_core_read_bytes(sd, nullptr, READ_MAP, buf, 0x7fffffd, 8), 3u);
  EXPECT_EQ(sim_core_write_bytes(sd, cpu, WRITE_MAP, buf, 0x8000000, 8), 0u);
}

TEST_F(CoreTest, MemoryMapDocumentListsLevelZeroRegionsOnce) {
  open();
  unsigned char hidden[16];
  sim_core_attach(sd, nullptr, 1, 7, 0, 0x100, sizeof hidden, 0, nullptr, hidden);
  // The document belongs to the caller, who releases it with free.
  char *doc = sim_core_memory_map_document(sd);
  std::string text(doc);
  std::free(doc);
  EXPECT_EQ(text.find("<?xml version='1.0'?>\n"), 0u);
  const std::string line = "<memory type='ram' start='0' length='0x8000000'/>\n";
  auto first = text.find(line);
  ASSERT_NE(first, std::string::npos);
  // The default memory has a record in three maps, but searching on from the first match must find
  // no second line.
  EXPECT_EQ(text.find(line, first + 1), std::string::npos);
  EXPECT_EQ(text.find("start='0x100'"), std::string::npos);
  EXPECT_TRUE(text.ends_with("<memory-map>\n" + line + "</memory-map>"));
}

TEST_F(CoreTest, TypedAccessFollowsTheTargetByteOrder) {
  for (const char *order : {"little", "big"}) {
    SCOPED_TRACE(order);
    open(order);
    unsigned char bytes[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                               0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    sim_core_write_bytes(sd, nullptr, WRITE_MAP, bytes, 0x1000, 16);
    bool big = std::strcmp(order, "big") == 0;
    auto [reason, sig] = run([&] {
      EXPECT_EQ(sim_core_read_unaligned_2(cpu, 0, READ_MAP, 0x1000), big ? 0x1234 : 0x3412);
      EXPECT_EQ(sim_core_read_unaligned_4(cpu, 0, READ_MAP, 0x1000), big ? 0x12345678u : 0x78563412u);
      EXPECT_EQ(sim_core_read_unaligned_8(cpu, 0, READ_MAP, 0x1000),
                big ? 0x123456789abcdef0ull : 0xf0debc9a78563412ull);
      // Which half holds the first eight bytes depends on the order: for a big-endian target they
      // are the high half, for a little-endian one the low half.
      sim_uint128 q = sim_core_read_natural_16(cpu, 0, READ_MAP, 0x1000);
      EXPECT_EQ(q.low, big ? 0x0102030405060708ull : 0xf0debc9a78563412ull);
      EXPECT_EQ(q.high, big ? 0x123456789abcdef0ull : 0x0807060504030201ull);
      sim_core_write_natural_4(cpu, 0, WRITE_MAP, 0x2000, 0xa1b2c3d4u);
      EXPECT_EQ(sim_core_read_byte(cpu, 0, READ_MAP, 0x2000), big ? 0xa1 : 0xd4);
      EXPECT_EQ(sim_core_read_odd_width_3(cpu, 0, READ_MAP, 0x1000), big ? 0x123456u : 0x563412u);
      sim_core_write_odd_width_5(cpu, 0, WRITE_MAP, 0x3000, 0x1122334455ull);
      EXPECT_EQ(sim_core_read_odd_width_5(cpu, 0, READ_MAP, 0x3000), 0x1122334455ull);
      EXPECT_EQ(sim_core_read_byte(cpu, 0, READ_MAP, 0x3000), big ? 0x11 : 0x55);
      sim_core_write_unaligned_16(cpu, 0, WRITE_MAP, 0x4001, q);
      EXPECT_EQ(sim_core_read_unaligned_16(cpu, 0, READ_MAP, 0x4001), q);
    });
    EXPECT_EQ(reason, SIM_EXITED);
    close_sim(sd);
    // Cleared so that TearDown does not close the same simulator again after the last round.
    sd = nullptr;
    reset_framework_globals();
  }
}

// The alignment modes, on both target byte orders.
class AlignmentTest : public CoreTest, public ::testing::WithParamInterface<const char *> {
 protected:
  bool big() const { return std::strcmp(GetParam(), "big") == 0; }
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, AlignmentTest, ::testing::Values("little", "big"),
                         [](const auto &info) { return std::string(info.param); });

// Address 3 is not a multiple of 8, so the read is split into bytes and must still agree with a
// value built from single-byte reads.
TEST_P(AlignmentTest, NonstrictMisalignedAccessGoesByteByByte) {
  open(GetParam());
  unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  sim_core_write_bytes(sd, nullptr, WRITE_MAP, bytes, 3, 8);
  auto [reason, sig] = run([&] {
    std::uint64_t assembled = 0;
    for (int i = 0; i < 8; ++i) {
      // Takes the most significant byte first: offset 0 for a big-endian target, offset 7 for a
      // little-endian one, which gives 0x0807060504030201.
      int k = big() ? i : 7 - i;
      assembled = (assembled << 8) | sim_core_read_byte(cpu, 0, READ_MAP, 3 + k);
    }
    EXPECT_EQ(sim_core_read_unaligned_8(cpu, 0, READ_MAP, 3), assembled);
    sim_core_write_unaligned_4(cpu, 0, WRITE_MAP, 0x101, 0x44332211u);
    EXPECT_EQ(sim_core_read_unaligned_4(cpu, 0, READ_MAP, 0x101), 0x44332211u);
    EXPECT_EQ(sim_core_read_byte(cpu, 0, READ_MAP, 0x101), big() ? 0x44 : 0x11);
    sim_core_write_unaligned_2(cpu, 0, WRITE_MAP, 0x201, 0xbeef);
    EXPECT_EQ(sim_core_read_unaligned_2(cpu, 0, READ_MAP, 0x201), 0xbeef);
  });
  EXPECT_EQ(reason, SIM_EXITED);
  // A misaligned read running past the end of RAM is reported as misaligned.
  cpu->arch.pc = 0x4444;
  // Half of these eight bytes lie beyond the memory, yet the signal is 10 for misalignment and not
  // 11 for an unmapped address.
  std::tie(reason, sig) = run([&] { sim_core_read_unaligned_8(cpu, 0x4444, READ_MAP, 0x7fffffc); });
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, 10);
  EXPECT_EQ(captured_err, "core: 8 byte misaligned read to address 0x7fffffc at 0x4444\n");
  // A nonstrict write into unmapped space writes the mapped bytes, then halts.
  captured_err.clear();
  // Two of the four bytes fit below 0x8000000 and stay written after the halt. Which two depends
  // on the byte order: 0xdd and 0xcc for big, 0xaa and 0xbb for little.
  std::tie(reason, sig) = run([&] { sim_core_write_unaligned_4(cpu, 0, WRITE_MAP, 0x7fffffe, 0xddccbbaau); });
  EXPECT_EQ(sig, 10);
  unsigned char tail[2];
  sim_core_read_bytes(sd, nullptr, READ_MAP, tail, 0x7fffffe, 2);
  EXPECT_EQ(tail[0], big() ? 0xdd : 0xaa);
  EXPECT_EQ(tail[1], big() ? 0xcc : 0xbb);
}

// Strict mode halts on a misaligned address. Forced mode rounds it down to a multiple of the
// access size, so 0x1001 becomes 0x1000 for two bytes and 0x2007 becomes 0x2000 for eight. Mixed
// mode is refused as an internal error with signal 6.
TEST_P(AlignmentTest, StrictForcedAndMixedAlignment) {
  open(GetParam());
  alignment_mode = STRICT_ALIGNMENT;
  auto [reason, sig] = run([&] { sim_core_write_unaligned_4(cpu, 0x1234, WRITE_MAP, 2, 1); });
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, 10);
  EXPECT_EQ(captured_err, "core: 4 byte misaligned write to address 0x2 at 0x1234\n");
  EXPECT_EQ(cpu->arch.pc, 0x1234u);  // the halt leaves the PC at the instruction address
  std::tie(reason, sig) = run([&] { EXPECT_EQ(sim_core_read_unaligned_4(cpu, 0, READ_MAP, 8), 0u); });
  EXPECT_EQ(reason, SIM_EXITED);  // aligned accesses are unaffected

  alignment_mode = FORCED_ALIGNMENT;
  unsigned char bytes[2] = {0x34, 0x12};
  sim_core_write_bytes(sd, nullptr, WRITE_MAP, bytes, 0x1000, 2);
  std::tie(reason, sig) = run([&] {
    EXPECT_EQ(sim_core_read_unaligned_2(cpu, 0, READ_MAP, 0x1001), big() ? 0x3412 : 0x1234);
    sim_core_write_unaligned_8(cpu, 0, WRITE_MAP, 0x2007, 0x1122334455667788ull);
    EXPECT_EQ(sim_core_read_natural_8(cpu, 0, READ_MAP, 0x2000), 0x1122334455667788ull);
  });
  EXPECT_EQ(reason, SIM_EXITED);

  captured_err.clear();
  alignment_mode = MIXED_ALIGNMENT;
  std::tie(reason, sig) = run([&] { sim_core_read_unaligned_4(cpu, 0, READ_MAP, 0x1001); });
  EXPECT_EQ(sig, 6);
  EXPECT_EQ(captured_err, "internal error - sim_core_read_unaligned_4 - mixed alignment\n");
}

TEST_F(CoreTest, UnmappedAccessHaltsWithSegv) {
  open();
  cpu->arch.pc = 0x80;
  // The instruction address has bit 32 set, but the message shows only its low 32 bits, 0x80.
  auto [reason, sig] = run([&] { sim_core_read_natural_4(cpu, 0x100000080ull, READ_MAP, 0x90000000); });
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, 11);
  EXPECT_EQ(captured_err, "core: 4 byte read to unmapped address 0x90000000 at 0x80\n");
  EXPECT_EQ(cpu->arch.pc, 0x80u);
}

TEST_F(CoreTest, CoreTraceLines) {
  open();
  cpu->trace.trace_flags[TRACE_CORE_IDX] = 1;
  unsigned char v = 0x7f;
  // Sets up the byte without leaving a trace line, as only the typed accesses below appear in the
  // expected text.
  sim_core_write_bytes(sd, nullptr, WRITE_MAP, &v, 0x10, 1);
  run([&] {
    sim_core_read_byte(cpu, 0, READ_MAP, 0x10);
    sim_core_write_natural_8(cpu, 0, WRITE_MAP, 0x20, 0x0123456789abcdefull);
    // Reads the first two bytes of the value just stored at 0x20. In little-endian order these are
    // its low end, 0xcdef.
    sim_core_read_natural_2(cpu, 0, EXEC_MAP, 0x20);
  });
  EXPECT_EQ(captured_err,
            "read-1 read:0x00000010 -> 0x7f\n"
            "write-8 write:0x00000020 <- 0x0123456789abcdef\n"
            "read-2 exec:0x00000020 -> 0xcdef\n");
}

TEST_F(CoreTest, InstructionFetchFastPathMatchesTheByteReader) {
  open();
  unsigned char code[12] = {0x1f, 0x20, 0x03, 0xd5, 0xc0, 0x03, 0x5f, 0xd6, 0xaa, 0xbb, 0xcc, 0xdd};
  sim_core_write_bytes(sd, nullptr, WRITE_MAP, code, 0x400000, sizeof code);
  // Covers two aligned words, a misaligned one, the last word of memory, one with only two mapped
  // bytes and one fully unmapped. The count must match as well as the bytes, and both buffers
  // start zeroed so that bytes left unread compare equal.
  for (sim_address a : {0x400000u, 0x400004u, 0x400002u, 0x7fffffcu, 0x7fffffeu, 0x9000000u}) {
    unsigned char fast[4] = {}, slow[4] = {};
    EXPECT_EQ(sim_core_fetch_4(sd, cpu, a, fast), sim_core_read_bytes(sd, cpu, READ_MAP, slow, a, 4)) << a;
    EXPECT_EQ(std::memcmp(fast, slow, 4), 0);
  }
}

// A refused attach exits with status 1. Each attempt runs in a child process, so the parent's
// simulator keeps its regions unchanged and can be closed at the end.
TEST(CoreDeathTest, AttachErrorsEndTheOpenWithQuitSimulator) {
  reset_framework_globals();
  simulator_state *sd = open_sim({"zulsim", "-E", "little"}, &default_host_interface);
  ASSERT_NE(sd, nullptr);
  // Sharing the single byte at 0x7ffffff is enough to be refused as an overlap.
  EXPECT_EXIT(sim_core_attach(sd, nullptr, 0, 7, 0, 0x7ffffff, 0x10, 0, nullptr, nullptr), ::testing::ExitedWithCode(1),
              "memory map 0:0x7ffffff..0x800000e \\(16 bytes\\) overlaps 0:0x0..0x7ffffff \\(134217728 bytes\\)\n"
              "Quit Simulator \n");
  // The value 4 is refused along with 12 and 0x1800, although it is a power of two.
  for (std::uint32_t modulo : {4u, 12u, 0x1800u})
    EXPECT_EXIT(sim_core_attach(sd, nullptr, 0, 7, 0, 0x20000000, 0x4000, modulo, nullptr, nullptr),
                ::testing::ExitedWithCode(1), "sim_core_attach - internal error - modulo [0-9a-f]+ not power of two\n");
  EXPECT_EXIT(sim_core_attach(sd, nullptr, 0, 7, 0, 0x20000000, 0, 0, nullptr, nullptr), ::testing::ExitedWithCode(1),
              "called on sim_core_map_attach with size zero\nQuit Simulator \n");
  close_sim(sd);
}

namespace {
// A device whose bytes read as the low byte of their address and that counts writes.
int device_writes = 0;
// Answering from the address alone makes results predictable: four bytes at 0x40000010 read as
// 0x13121110 on a little-endian target. The return value is the number of bytes served.
unsigned device_read(device_node *, void *dest, int, sim_address addr, unsigned nr_bytes) {
  auto *out = static_cast<unsigned char *>(dest);
  for (unsigned i = 0; i < nr_bytes; ++i) out[i] = static_cast<unsigned char>(addr + i);
  return nr_bytes;
}
unsigned device_write(device_node *, const void *, int, sim_address, unsigned nr_bytes) {
  device_writes += static_cast<int>(nr_bytes);
  return nr_bytes;
}
}  // namespace

TEST_F(CoreTest, DeviceRegionsServeAccessesThroughTheirMethods) {
  open();
  device_node *dev = device_node_create(nullptr, sd->hw->tree, "glue", "test-device", nullptr, nullptr);
  dev->io_read = device_read;
  dev->io_write = device_write;
  // The device takes the place of a buffer, so the core calls its methods for these addresses.
  sim_core_attach(sd, nullptr, 0, 7, 0, 0x40000000, 0x100, 0, dev, nullptr);
  unsigned char buf[16] = {};
  // A range running past the device's end stops at its bound.
  EXPECT_EQ(sim_core_read_bytes(sd, nullptr, READ_MAP, buf, 0x400000f8, 16), 8u);
  EXPECT_EQ(buf[0], 0xf8);
  EXPECT_EQ(buf[7], 0xff);
  // No host memory stands behind a device, so there is no pointer to hand out.
  EXPECT_EQ(sim_core_host_pointer(sd, nullptr, READ_MAP, 0x40000000), nullptr);
  // The counter is global, so it is cleared before the write whose eight bytes are counted below.
  device_writes = 0;
  auto [reason, sig] = run([&] {
    EXPECT_EQ(sim_core_read_natural_4(cpu, 0, READ_MAP, 0x40000010), 0x13121110u);
    sim_core_write_natural_8(cpu, 0, WRITE_MAP, 0x40000020, 1);
  });
  EXPECT_EQ(reason, SIM_EXITED);
  EXPECT_EQ(device_writes, 8);
  sim_core_set_xor_endian(sd, cpu, 0);  // turning it off is accepted
}
