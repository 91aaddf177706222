// The devices behind memory accesses: the memory core's device entries, and the pal, glue and flash devices'
// registers, counters, ports and commands, with and without a processor making the access.
#include <unistd.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "sim/common/sim-endian.h"
#include "sim/common/sim-utils.h"
#include "tests/sim/common/hw-fixture.h"

namespace {

constexpr sim_address PAL = 0x10000000;
constexpr sim_address GLUE = 0x10002000;
constexpr sim_address FLASH = 0x20000000;

// The signal numbers that the stop reason reports.
constexpr int BUS_ERROR = 10;
constexpr int ABORTED = 6;

int device_reads = 0;

// A device that answers one byte short when asked for more than one.
unsigned short_read(device_node *, void *dest, int, sim_address, unsigned nr_bytes) {
  ++device_reads;
  std::memset(dest, 0x5a, nr_bytes);
  return nr_bytes > 1 ? nr_bytes - 1 : nr_bytes;
}

unsigned counting_read(device_node *, void *dest, int, sim_address, unsigned nr_bytes) {
  ++device_reads;
  std::memset(dest, 0x5a, nr_bytes);
  return nr_bytes;
}

std::uint32_t be32(const std::vector<std::uint8_t> &bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes.data(), 4);
  return sim_endian_big_to_host_4(word);
}

std::vector<std::uint8_t> be_bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

}  // namespace

// ---------------------------------------------------------------------------
// The memory core's device entries.

TEST_F(HwTest, DeviceWithoutTheMethodFailsAsUnmappedMemory) {
  open();
  device_node *gate = apply("/glue-and");
  sim_core_attach(sd, nullptr, 0, 7, 0, 0x40000000, 0x100, 0, gate, nullptr);
  // Without a processor the bytes stop there, as at unmapped memory.
  EXPECT_EQ(read_bytes(0x40000000, 4).size(), 0u);
  EXPECT_EQ(write_bytes(0x40000000, {1, 2}), 0u);
  captured_err.clear();
  auto [reason, sig] = run([&] { sim_core_read_natural_4(cpu, 0, READ_MAP, 0x40000010); });
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, BUS_ERROR);
  EXPECT_EQ(captured_err, "/glue-and: no io-read method\n");
  captured_err.clear();
  std::tie(reason, sig) = run([&] { sim_core_write_byte(cpu, 0, WRITE_MAP, 0x40000010, 1); });
  EXPECT_EQ(sig, BUS_ERROR);
  EXPECT_EQ(captured_err, "/glue-and: no io-write method\n");
}

TEST_F(HwTest, ProcessorAccessesMustMoveEveryByte) {
  open();
  device_node *gate = apply("/glue-and");
  gate->io_read = short_read;
  sim_core_attach(sd, nullptr, 0, 7, 0, 0x40000000, 0x100, 0, gate, nullptr);
  EXPECT_EQ(read_bytes(0x40000000, 4).size(), 3u);  // the short count, answered as it is
  captured_err.clear();
  auto [reason, sig] = run([&] { sim_core_read_natural_4(cpu, 0, READ_MAP, 0x40000010); });
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, ABORTED);
  EXPECT_EQ(captured_err, "broken CPU read\n");
}

// Every access to a device region reaches the device: nothing of it is kept on a fast path.
TEST_F(HwTest, EveryAccessReachesTheDevice) {
  open();
  device_node *gate = apply("/glue-and");
  gate->io_read = counting_read;
  sim_core_attach(sd, nullptr, 0, 7, 0, 0x40000000, 0x100, 0, gate, nullptr);
  device_reads = 0;
  run([&] {
    for (int i = 0; i < 5; ++i) sim_core_read_byte(cpu, 0, READ_MAP, 0x40000020);
    std::uint8_t word[4];
    sim_core_fetch_4(sd, cpu, 0x40000020, word);
  });
  EXPECT_EQ(device_reads, 6);
  EXPECT_EQ(sim_core_host_pointer(sd, cpu, READ_MAP, 0x40000020), nullptr);
  for (int map = READ_MAP; map <= EXEC_MAP; ++map)
    for (int i = 0; i < cpu->core.tables[map].count; ++i)
      if (cpu->core.tables[map].segments[i].mapping->device != nullptr) {
        EXPECT_EQ(cpu->core.tables[map].segments[i].buffer, nullptr);
      }
}

TEST_F(HwTest, DevicesRecordTheProcessorOfTheirAccess) {
  open({"--hw-device", "/pal@0x10000000/reg 0x10000000 0x40"});
  device_node *pal = hw_tree_lookup_device(root(), "/pal@0x10000000");
  run([&] { sim_core_read_byte(cpu, 0x1234, READ_MAP, PAL + 4); });
  EXPECT_EQ(hw_access_processor(pal), cpu);
  EXPECT_EQ(sd->hw->cia, 0x1234u);
  read_bytes(PAL + 4, 1);
  EXPECT_EQ(hw_access_processor(pal), nullptr);
  EXPECT_EQ(sd->hw->cia, 0x1234u);  // the address stays
}

namespace {

struct input_case {
  int answer;
  int host_errno;
  int size;
  int expected;
};

int reader_answer = 0;
int fake_reader(simulator_state *, int, char *buf, int) {
  if (reader_answer > 0) buf[0] = 'k';
  return reader_answer;
}

}  // namespace

TEST_F(HwTest, ConsoleInputResults) {
  open();
  device_node *gate = apply("/glue-and");
  const input_case cases[] = {
      {1, 0, 1, 1},                     // a byte
      {0, 0, 0, 0},                     // nothing asked, nothing read
      {0, 0, 1, HW_INPUT_EOF},          // the end of the input
      {-1, 11, 1, HW_INPUT_NOT_READY},  // EAGAIN: try again later
      {-1, 5, 1, HW_INPUT_EOF},
  };
  for (const input_case &c : cases) {
    reader_answer = c.answer;
    sd->callback->last_errno = c.host_errno;
    char byte = 0;
    EXPECT_EQ(hw_read_input(gate, fake_reader, 0, &byte, c.size), c.expected) << c.answer << " " << c.host_errno;
  }
}

// The core traces each range it maps with its whole size: 2 GiB and more are not negative numbers.
TEST_F(HwTest, CoreTracesAttachedSizesWhole) {
  open();
  device_node *gate = apply("/glue-and");
  struct attach_case {
    int level;
    sim_address address;
    std::uint32_t size;
    const char *line;
  };
  const attach_case cases[] = {
      {1, 0x40000000, 0x100, "/: attach - level=1, space=0, addr=0x40000000, nr_bytes=256, client=/glue-and\n"},
      {2, 0x80000000, 0x80000000,
       "/: attach - level=2, space=0, addr=0x80000000, nr_bytes=2147483648, client=/glue-and\n"},
      {3, 0x1000, 0xfffff000, "/: attach - level=3, space=0, addr=0x1000, nr_bytes=4294963200, client=/glue-and\n"},
  };
  root()->trace = 1;
  for (const attach_case &c : cases) {
    captured_err.clear();
    root()->attach_address(root(), c.level, 0, c.address, c.size, gate);
    EXPECT_EQ(captured_err, c.line);
  }
}

TEST_F(HwTest, TraceLinesNameTheDevice) {
  open();
  device_node *gate = apply("/glue-and");
  captured_err.clear();
  hw_trace_line(gate, "quiet %d", 1);
  EXPECT_EQ(captured_err, "");
  gate->trace = 1;
  hw_trace_line(gate, "level %d", 2);
  hw_trace_line(gate, "ends in a newline\n");
  EXPECT_EQ(captured_err, "/glue-and: level 2\n/glue-and: ends in a newline\n\n");
}

// ---------------------------------------------------------------------------
// The pal.

namespace {

class PalTest : public HwTest {
 protected:
  void SetUp() override {
    HwTest::SetUp();
    open({"--hw-device", "/pal@0x10000000/reg 0x10000000 0x80", "--hw-device", "/glue@0x10002000/reg 0x10002000 16",
          "--hw-device", "/pal@0x10000000 > countdown int0 /glue@0x10002000", "--hw-device",
          "/pal@0x10000000 > timer int1 /glue@0x10002000", "--hw-device", "/pal@0x10000000 > int int2 /glue@0x10002000"});
    pal = hw_tree_lookup_device(root(), "/pal@0x10000000");
  }
  std::uint32_t glue_level(unsigned input) { return be32(read_bytes(GLUE + 4 * input, 4)); }
  // Runs the fake processor, calling `at` before every instruction with its tick, until it answers false.
  void run_ticks(const std::function<bool(long)> &at) {
    fake_steps_run = 0;
    fake_step = [&](simulator_state *s, processor_state *c) {
      if (!at(fake_steps_run)) sim_halt(s, c, nullptr, 0, SIM_EXITED, 0);
    };
    run_sim(sd);
  }
  device_node *pal = nullptr;
};

}  // namespace

TEST_F(PalTest, ConsoleAndInformationRegisters) {
  captured_out.clear();
  write_bytes(PAL + 24, {'h'});
  write_bytes(PAL + 64 + 24, {'i'});  // the block repeats every 64 bytes
  EXPECT_EQ(captured_out, "hi");
  EXPECT_EQ(read_bytes(PAL + 26, 4), (std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(read_bytes(PAL + 24, 1), (std::vector<std::uint8_t>{'i'}));
  write_bytes(PAL + 26, {0});
  EXPECT_EQ(read_bytes(PAL + 64 + 26, 1), (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(read_bytes(PAL + 10, 1), (std::vector<std::uint8_t>{1}));  // no "/openprom/options/smp"
  EXPECT_EQ(read_bytes(PAL + 4, 1), (std::vector<std::uint8_t>{0}));   // no processor: processor 0
  write_bytes(PAL + 16, {'q'});
  EXPECT_EQ(read_bytes(PAL + 16, 1), (std::vector<std::uint8_t>{'q'}));
  // Offsets without a register read as zeros and take writes without effect.
  EXPECT_EQ(read_bytes(PAL + 0x31, 3), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(write_bytes(PAL + 0x31, {9}), 1u);
}

TEST_F(PalTest, ProcessorCountFromTheTree) {
  apply("/(core)openprom/(core)options/smp 4");
  EXPECT_EQ(read_bytes(PAL + 10, 1), (std::vector<std::uint8_t>{4}));
}

TEST_F(PalTest, ResetRegisterEndsTheRunWithItsByte) {
  auto [reason, status] = run([&] { sim_core_write_byte(cpu, 0, WRITE_MAP, PAL, 7); });
  EXPECT_EQ(reason, SIM_EXITED);
  EXPECT_EQ(status, 7);
}

TEST_F(PalTest, CountdownExpiresOnTime) {
  std::uint32_t left = 0;
  run_ticks([&](long tick) {
    if (tick == 0) write_bytes(PAL + 32, be_bytes(100));
    if (tick == 30) left = be32(read_bytes(PAL + 36, 4));
    if (tick == 99) {
      EXPECT_EQ(glue_level(0), 0u);
    }
    return tick < 101;
  });
  EXPECT_EQ(left, 70u);
  EXPECT_EQ(be32(read_bytes(PAL + 32, 4)), 0u);
  EXPECT_EQ(be32(read_bytes(PAL + 36, 4)), 0u);
  EXPECT_EQ(glue_level(0), 1u);
}

// An expiry is due at its tick and runs after that tick's instruction: the next one sees the timer started again.
TEST_F(PalTest, TimerRestartsOnEveryExpiry) {
  std::vector<long> restarts;
  std::uint32_t last = 0;
  run_ticks([&](long tick) {
    if (tick == 0) write_bytes(PAL + 40, be_bytes(50));
    // The second write replaces the first: one pending expiry, armed from it.
    if (tick == 10) write_bytes(PAL + 40, be_bytes(20));
    const std::uint32_t left = be32(read_bytes(PAL + 44, 4));
    if (tick > 10 && left > last) restarts.push_back(tick);
    last = left;
    return tick < 80;
  });
  EXPECT_EQ(restarts, (std::vector<long>{31, 51, 71}));
  EXPECT_EQ(be32(read_bytes(PAL + 40, 4)), 20u);
  EXPECT_EQ(glue_level(1), 1u);
}

TEST_F(PalTest, InterruptRegisterDrivesItsPort) {
  write_bytes(PAL + 8, {0, 5});
  EXPECT_EQ(glue_level(2), 5u);
  write_bytes(PAL + 8, {0});
  EXPECT_EQ(glue_level(2), 0u);
  EXPECT_EQ(fatal_text([&] { write_bytes(PAL + 8, {1, 1}); }), "/pal@0x10000000: No edge for port 3\n");
}

TEST_F(PalTest, CountersAreWords) {
  EXPECT_EQ(fatal_text([&] { read_bytes(PAL + 32, 2); }), "/pal@0x10000000: countdown - bad read size must be 4 bytes\n");
  EXPECT_EQ(fatal_text([&] { write_bytes(PAL + 40, {1}); }), "/pal@0x10000000: timer - bad write size must be 4 bytes\n");
  EXPECT_EQ(fatal_text([&] { read_bytes(PAL + 44, 8); }), "/pal@0x10000000: timer-value - bad read size must be 4 bytes\n");
}

TEST_F(HwTest, CountdownWithoutAnEdgeEndsTheRunWhenItExpires) {
  open({"--hw-device", "/pal@0x10000000/reg 0x10000000 0x40"});
  captured_err.clear();
  fake_steps_run = 0;
  fake_step = [&](simulator_state *, processor_state *c) {
    if (fake_steps_run == 0) sim_core_write_natural_4(c, 0, WRITE_MAP, PAL + 32, sim_endian_host_to_big_4(3));
  };
  auto [reason, sig] = run_sim(sd);
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, ABORTED);
  EXPECT_EQ(captured_err, "/pal@0x10000000: No edge for port 0\n");
}

// ---------------------------------------------------------------------------
// Glue devices.

TEST_F(HwTest, GlueRegistersDriveTheirPorts) {
  open({"--hw-device", "/glue@0x10002000/reg 0x10002000 8", "--hw-device", "/glue@0x10004000/reg 0x10004000 8",
        "--hw-device", "/glue@0x10002000 > int1 int1 /glue@0x10004000"});
  write_bytes(GLUE + 4, be_bytes(5));
  EXPECT_EQ(be32(read_bytes(GLUE + 4, 4)), 5u);
  EXPECT_EQ(be32(read_bytes(0x10004004, 4)), 5u);  // the level arrived at the other device's input 1
  EXPECT_EQ(fatal_text([&] { write_bytes(GLUE, be_bytes(1)); }), "/glue@0x10002000: No edge for port 0\n");
  EXPECT_EQ(fatal_text([&] { write_bytes(GLUE + 4, {0, 1}); }),
            "/glue@0x10002000: missaligned write access (0:0x10002004:2) not supported\n");
  EXPECT_EQ(fatal_text([&] { read_bytes(GLUE + 2, 4); }),
            "/glue@0x10002000: missaligned read access (0:0x10002002:4) not supported\n");
}

TEST_F(HwTest, GlueOperatorsCombineTheirInputs) {
  open({"--hw-device", "/glue@0x10002000/reg 0x10002000 4", "--hw-device", "/glue-and/interrupt-ranges 0 2",
        "--hw-device", "/glue-and > 0 0 /glue@0x10002000"});
  device_node *source = apply("/glue-or");
  device_node *gate = hw_tree_lookup_device(root(), "/glue-and");
  hw_port_connect(source, 0, gate, 0, disposition_permanent);
  hw_port_connect(source, 1, gate, 1, disposition_permanent);
  hw_port_connect(source, 5, gate, 5, disposition_permanent);
  hw_port_drive(source, 0, 1);
  EXPECT_EQ(be32(read_bytes(GLUE, 4)), 0u);
  hw_port_drive(source, 1, 1);
  EXPECT_EQ(be32(read_bytes(GLUE, 4)), 1u);
  EXPECT_EQ(fatal_text([&] { hw_port_drive(source, 5, 1); }), "/glue-and: port 5 outside of valid range\n");
}

// ---------------------------------------------------------------------------
// The flash.

namespace {

class FlashTest : public HwTest {
 protected:
  // A flash of `size` bytes mapped over `mapped` bytes, with the extra property lines.
  void open_flash(const std::vector<std::string> &properties, std::uint32_t size = 0x10000,
                  std::uint32_t mapped = 0x10000) {
    std::vector<std::string> words;
    for (const std::string &line : properties) words.insert(words.end(), {"--hw-device", "/cfi@0x20000000/" + line});
    char reg[64], bytes[64];
    std::snprintf(reg, sizeof reg, "/cfi@0x20000000/reg 0x20000000 0x%x", mapped);
    std::snprintf(bytes, sizeof bytes, "/cfi@0x20000000/size 0x%x", size);
    words.insert(words.end(), {"--hw-device", reg, "--hw-device", bytes, "--hw-device", "/cfi@0x20000000/cmdset 1"});
    open(words);
  }
  std::uint8_t byte_at(sim_address offset) { return read_bytes(FLASH + offset, 1).at(0); }
  void command(sim_address offset, std::vector<std::uint8_t> bytes) { write_bytes(FLASH + offset, bytes); }
};

std::string temporary_file(const char *name, const std::string &contents) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

std::string file_contents(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST_F(FlashTest, WordWideFlashTakesWholeWords) {
  open_flash({"width 16"});
  command(0xaa, {0x98});  // one byte: not the flash's width, so no command
  EXPECT_EQ(byte_at(0x20), 0xff);
  command(0xaa, {0x98, 0});  // unit offset 0x55
  // A query answers one byte per access.
  EXPECT_EQ(read_bytes(FLASH + 2 * 0x10, 4), (std::vector<std::uint8_t>{'Q', 0, 0, 0}));
  EXPECT_EQ(read_bytes(FLASH + 2 * 0x11, 2), (std::vector<std::uint8_t>{'R', 0}));
  EXPECT_EQ(read_bytes(FLASH + 2 * 0x12, 2), (std::vector<std::uint8_t>{'Y', 0}));
  EXPECT_EQ(read_bytes(FLASH + 2 * 0x27, 2), (std::vector<std::uint8_t>{16, 0}));  // 2^16 bytes
  command(0, {0xff, 0});
  command(0, {0x90, 0});
  EXPECT_EQ(read_bytes(FLASH + 2 * 5, 2), (std::vector<std::uint8_t>{0x00, 0x80}));
}

TEST_F(FlashTest, EraseClearsTheBlockOfTheAddress) {
  open_flash({"erase_regions 8 0x10000"}, 0x80000, 0x80000);
  for (sim_address offset : {0x1ffffu, 0x20000u, 0x2ffffu, 0x30000u}) {
    command(offset, {0x40});
    command(offset, {0});
    command(0, {0xff});
  }
  command(0x2abcd, {0x20});
  command(0x2abcd, {0xd0});
  command(0, {0xff});
  EXPECT_EQ(byte_at(0x1ffff), 0);
  EXPECT_EQ(byte_at(0x20000), 0xff);
  EXPECT_EQ(byte_at(0x2ffff), 0xff);
  EXPECT_EQ(byte_at(0x30000), 0);
}

// Regions and mapped ranges need not fit the contents: erases and accesses stay inside them.
TEST_F(FlashTest, AccessesAndErasesStayInsideTheContents) {
  open_flash({"erase_regions 1 0x100000"}, 0x1000, 0x2000);
  command(0x10, {0x40});
  command(0x10, {0});
  command(0, {0xff});
  command(0x1ffe, {0x40});
  command(0x1ffe, {0x0f});  // offset 0xffe of the contents
  command(0, {0xff});
  // A read that runs past the end of the contents wraps to their start.
  const std::vector<std::uint8_t> bytes = read_bytes(FLASH + 0xff8, 0x20);
  ASSERT_EQ(bytes.size(), 0x20u);
  EXPECT_EQ(bytes[6], 0x0f);
  EXPECT_EQ(bytes[0x18], 0);  // offset 0x10 again
  EXPECT_EQ(byte_at(0x1010), 0);
  command(0x800, {0x20});
  command(0x800, {0xd0});  // the region's block is larger than the flash: the whole flash
  command(0, {0xff});
  EXPECT_EQ(byte_at(0x10), 0xff);
  EXPECT_EQ(byte_at(0xffe), 0xff);
}

TEST_F(FlashTest, ReadsThatNothingAnswersAreZeros) {
  open_flash({});
  auto [reason, sig] = run([&] {
    sim_core_write_byte(cpu, 0, WRITE_MAP, FLASH, 0x40);  // program: the next write is data
    EXPECT_EQ(sim_core_read_natural_4(cpu, 0, READ_MAP, FLASH + 8), 0u);
  });
  EXPECT_EQ(reason, SIM_EXITED);
}

TEST_F(FlashTest, ContentsFileIsReadAndNeverWritten) {
  const std::string path = temporary_file("hw_devices_test-flash.bin", std::string("\x01\x02\x03", 3));
  ::chmod(path.c_str(), 0444);
  open_flash({"file \"" + path + "\" \"rw\""});
  EXPECT_EQ(captured_err, "cfi: sorry, file write support requires mmap()\n");
  EXPECT_EQ(read_bytes(FLASH, 5), (std::vector<std::uint8_t>{1, 2, 3, 0xff, 0xff}));
  command(1, {0x40});
  command(1, {0});
  command(0, {0xff});
  EXPECT_EQ(byte_at(1), 0);
  close_sim(sd);
  sd = nullptr;
  EXPECT_EQ(file_contents(path), std::string("\x01\x02\x03", 3));
  ::chmod(path.c_str(), 0644);
  std::remove(path.c_str());
}

TEST_F(FlashTest, StatusAndProtection) {
  open_flash({});
  command(0, {0x20});
  command(0, {0x00});  // not an erase confirmation
  EXPECT_EQ(byte_at(0), 0xb0);
  command(0, {0xff});
  command(0, {0x50});  // clear status, in the read state
  command(0, {0x60});
  command(0, {0x2f});  // lock-down: accepted, changes nothing
  EXPECT_EQ(byte_at(0), 0x80);
  command(0, {0xff});
  command(0, {0x60});
  command(0, {0x77});
  EXPECT_EQ(byte_at(0), 0xb0);
}
