// Device nodes and their services: unit addresses, paths, finishing and deleting, allocation lists, properties,
// ports and edges, timed events, handles and instances.
#include <array>

#include "sim/common/sim-events.h"
#include "sim/common/sim-utils.h"
#include "tests/sim/common/hw-fixture.h"

namespace {

// A bus of `cells` address cells for the unit coders.
struct bus_fixture {
  // Value-initialized, so that everything but the address cell count is zero or null; the coder
  // tests need neither a tree nor a simulator.
  device_node bus{};
  explicit bus_fixture(int cells) { bus.nr_address_cells = cells; }
};

// `result` is the expected return value and `unit` the expected output, which is checked for
// failing texts too.
struct decode_case {
  const char *name;
  int bus_cells;
  const char *text;
  int result;
  device_unit unit;
};

// On success the values move to the end of the bus's cells: "0x10,0x20" on three cells gives {0,
// 0x10, 0x20}. On failure the result is -1 and the cell count 0, but the values read so far stay
// where they were first put, from cell 0 on: "1,2,3,4" on two cells leaves {1, 2}.
const decode_case DECODES[] = {
    {"right_aligned", 3, "0x10,0x20", 3, {3, {0, 0x10, 0x20, 0}}},
    {"one_cell_in_two", 2, "0x1000", 2, {2, {0, 0x1000, 0, 0}}},
    {"octal_and_decimal", 2, "010,12", 2, {2, {8, 12, 0, 0}}},
    {"negative_wraps", 1, "-1", 1, {1, {0xffffffff, 0, 0, 0}}},
    {"too_large_saturates", 1, "0x100000000", 1, {1, {0xffffffff, 0, 0, 0}}},
    {"ends_at_white_space", 1, "5 6", 1, {1, {5, 0, 0, 0}}},
    {"more_values_than_cells", 2, "1,2,3,4", -1, {0, {1, 2, 0, 0}}},
    {"junk_after_a_number", 2, "12x", -1, {0, {12, 0, 0, 0}}},
    {"no_digits", 2, "x", -1, {0, {0, 0, 0, 0}}},
    {"no_cells_take_nothing", 0, "0", -1, {0, {0, 0, 0, 0}}},
    {"four_cells", 4, "1,2,3,4", 4, {4, {1, 2, 3, 4}}},
};

class UnitDecodeTest : public ::testing::TestWithParam<decode_case> {};
INSTANTIATE_TEST_SUITE_P(Texts, UnitDecodeTest, ::testing::ValuesIn(DECODES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

TEST_P(UnitDecodeTest, DecodesIntoRightAlignedCells) {
  const decode_case &c = GetParam();
  bus_fixture bus(c.bus_cells);
  // Filled with values that no case expects, so that a cell the decoder fails to overwrite shows
  // up in the comparison.
  device_unit unit{7, {9, 9, 9, 9}};
  EXPECT_EQ(generic_unit_decode(&bus.bus, c.text, &unit), c.result);
  EXPECT_EQ(unit, c.unit);
}

// A missing text is not a failure: the answer is 0 rather than -1, and the old contents of the
// unit are cleared.
TEST(HwUnits, NullTextDecodesToNoCells) {
  bus_fixture bus(2);
  device_unit unit{7, {9, 9, 9, 9}};
  EXPECT_EQ(generic_unit_decode(&bus.bus, nullptr, &unit), 0);
  EXPECT_EQ(unit, device_unit{});
}

// Leading zero cells are dropped, but the last cell is kept, so an all-zero unit prints "0" and
// only a unit without cells prints nothing. The four-cell case on a three-cell bus shows that the
// unit's own count decides how many cells are printed. The result is the text's length without its
// terminator.
TEST(HwUnits, EncodeSkipsLeadingZeroCells) {
  bus_fixture bus(3);
  char text[64];
  const std::pair<device_unit, const char *> cases[] = {
      {{3, {0, 0, 5, 0}}, "5"},
      {{3, {0, 0x10, 3, 0}}, "0x10,3"},
      {{3, {0, 0, 0, 0}}, "0"},
      {{0, {0, 0, 0, 0}}, ""},
      {{4, {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}}, "0xffffffff,0xffffffff,0xffffffff,0xffffffff"},
  };
  for (const auto &[unit, expected] : cases) {
    EXPECT_EQ(generic_unit_encode(&bus.bus, &unit, text, sizeof text), static_cast<int>(std::strlen(expected)));
    EXPECT_STREQ(text, expected);
  }
}

TEST_F(HwTest, AttachConversionsTakeTheLastCells) {
  open();
  int space = -1;
  sim_address address = 0;
  std::uint32_t size = 0;
  // The last cell is the address and the one before it the space, so {0, 2, 0x1000} attaches at
  // 0x1000 in space 2. A size sits in its last cell in the same way.
  const device_unit three{3, {0, 2, 0x1000, 0}};
  EXPECT_EQ(generic_unit_address_to_attach_address(root(), &three, &space, &address, root()), 1);
  EXPECT_EQ(space, 2);
  EXPECT_EQ(address, 0x1000u);
  const device_unit eight{2, {0, 8, 0, 0}};
  EXPECT_EQ(generic_unit_size_to_attach_size(root(), &eight, &size, root()), 8);
  const device_unit zero{1, {0, 0, 0, 0}};
  EXPECT_EQ(generic_unit_size_to_attach_size(root(), &zero, &size, root()), 0);  // nothing to attach
  // Both units have a nonzero cell ahead of those that the conversions use. Such a value must end
  // in an error, since dropping the high cell would attach the device at the wrong place or with
  // the wrong size.
  const device_unit wide_address{3, {1, 0, 0, 0}}, wide_size{2, {1, 0, 0, 0}};
  EXPECT_EQ(fatal_text([&] { generic_unit_address_to_attach_address(root(), &wide_address, &space, &address, root()); }),
            "/: Only 32bit addresses supported\n");
  EXPECT_EQ(fatal_text([&] { generic_unit_size_to_attach_size(root(), &wide_size, &size, root()); }),
            "/: Only 32bit sizes supported\n");
}

TEST_F(HwTest, PathsNameTheUnitAddress) {
  open();
  // The path gets "@" and the unit only when a unit text was given. A null text gives a bare name
  // and no cells, while "0" is a real unit and shows as "@0".
  EXPECT_STREQ(device_node_create(nullptr, root(), "pal", "pal", "0x1000", nullptr)->path, "/pal@0x1000");
  device_node *plain = device_node_create(nullptr, root(), "glue-and", "glue-and", nullptr, nullptr);
  EXPECT_STREQ(plain->path, "/glue-and");
  EXPECT_EQ(plain->unit_address.nr_cells, 0);
  EXPECT_STREQ(device_node_create(nullptr, root(), "glue-or", "glue-or", "0", nullptr)->path, "/glue-or@0");
  // A unit text that does not decode is no error: the unit stays as the decoder left it.
  device_node *bad = device_node_create(nullptr, root(), "glue-xor", "glue-xor", "12x", nullptr);
  EXPECT_EQ(bad->unit_address, (device_unit{0, {12, 0, 0, 0}}));
  char room[16];
  EXPECT_STREQ(hw_full_name(plain, room, sizeof room), "/glue-and");
  // "/glue-and" takes 10 bytes with its terminator: it fits the 16 above but not these 4, and a
  // short buffer is an error rather than a cut name.
  char tiny[4];
  EXPECT_EQ(fatal_text([&] { hw_full_name(plain, tiny, sizeof tiny); }), "/glue-and: buffer overflow\n");
}

TEST_F(HwTest, FinishingReadsCellsAndTraceOnce) {
  open();
  apply_all({"/global-trace? true", "/core/#address-cells 1", "/core/#size-cells 0", "/core/glue-and/trace? false",
             "/core/glue-and"});
  device_node *core = hw_tree_lookup_device(root(), "/core");
  // The core's cell counts and trace flag are expected before this test finishes any device
  // itself. The gate is still unfinished at this point, which is why the first explicit finish
  // below succeeds and the second is an error.
  EXPECT_EQ(core->nr_address_cells, 1);
  EXPECT_EQ(core->nr_size_cells, 0);
  EXPECT_TRUE(core->trace);
  device_node *gate = hw_tree_lookup_device(root(), "/core/glue-and");
  device_node_finish(gate);
  EXPECT_FALSE(gate->trace);  // its own "trace?" wins over the root's
  // The root has no root to take "global-trace?" from.
  EXPECT_FALSE(root()->trace);
  EXPECT_EQ(fatal_text([&] { device_node_finish(gate); }), "/core/glue-and: Attempt to finish finished device\n");
  // Finishing "glue-nand" fails in the glue routine; making one does not.
  device_node *nand = apply("/glue-nand");
  EXPECT_EQ(fatal_text([&] { device_node_finish(nand); }), "/glue-nand: unimplemented glue type\n");
}

// Deletion goes from the leaves up: the core is refused while the gate hangs below it. Deleting
// the gate also unlinks it from its parent, so the core's child list is empty afterwards; `bus`
// must not be used after that.
TEST_F(HwTest, DeletingNeedsNoChildren) {
  open();
  device_node *bus = apply("/core/glue-and");
  EXPECT_EQ(fatal_text([&] { device_node_delete(bus->parent); }), "/core: attempt to delete device with children\n");
  device_node_delete(bus);
  EXPECT_EQ(hw_tree_lookup_device(root(), "/core")->child, nullptr);
}

TEST_F(HwTest, DefaultMethodsReportWhatIsMissing) {
  open();
  device_node *gate = apply("/glue-and");
  char buf[4];
  // Each missing method is a fatal error that names the device. `fatal_text` turns it into a halt,
  // so one test can go through them all.
  EXPECT_EQ(fatal_text([&] { gate->io_read(gate, buf, 0, 0, 4); }), "/glue-and: no io-read method\n");
  EXPECT_EQ(fatal_text([&] { gate->io_write(gate, buf, 0, 0, 4); }), "/glue-and: no io-write method\n");
  EXPECT_EQ(fatal_text([&] { hw_control(gate, 1); }), "/glue-and: no ioctl method\n");
  // DMA passes through to the root core, which reads simulated memory.
  sim_write_memory(sd, 0x1000, "abcd", 4);
  EXPECT_EQ(gate->dma_read(gate, buf, READ_MAP, 0x1000, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(gate->dma_read(gate, buf, NR_CORE_MAPS, 0x1000, 4), 0u);  // no such map
  // A tree whose root passes requests on has nowhere to take them.
  device_node *lone = device_node_create(sd, nullptr, "glue-or", "lone", nullptr, nullptr);
  // The node has no parent and is therefore a root: the message names it by its path "/", not by
  // its name "lone".
  EXPECT_EQ(fatal_text([&] { lone->dma_read(lone, buf, 0, 0, 4); }), "/: no parent dma-read method\n");
  EXPECT_EQ(fatal_text([&] { lone->dma_write(lone, buf, 0, 0, 4, 0); }), "/: no parent dma-write method\n");
  // The gate is passed as the client, and the message names the client rather than the node that
  // could not pass the request on. Detaching reports the same text as attaching.
  EXPECT_EQ(fatal_text([&] { lone->attach_address(lone, 0, 0, 0, 4, gate); }),
            "/glue-and: hw_attach_address: no parent attach method\n");
  EXPECT_EQ(fatal_text([&] { lone->detach_address(lone, 0, 0, 0, 4, gate); }),
            "/glue-and: hw_attach_address: no parent attach method\n");
  // The core has no detach of its own.
  EXPECT_EQ(fatal_text([&] { gate->detach_address(gate, 0, 0, 0, 4, gate); }),
            "/glue-and: hw_attach_address: no parent attach method\n");
  // This node has no parent and so is not below the simulator's root; the test has to destroy it
  // itself.
  hw_tree_destroy(lone);
}

TEST_F(HwTest, AllocationListsOwnTheirBlocks) {
  open();
  device_node *gate = apply("/glue-and");
  void *block = hw_alloc_zeroed(gate, 16);
  // Byte 15 is the last of the block, so the zeroing is checked at its far end.
  EXPECT_EQ(static_cast<unsigned char *>(block)[15], 0);
  EXPECT_EQ(hw_copy_text(gate, nullptr), nullptr);
  // Copying null gives null, not an empty text. The copy made here is never released by the test:
  // it stays on the device's allocation list.
  EXPECT_STREQ(hw_copy_text(gate, "text"), "text");
  hw_release(gate, block);
  int stranger = 0;
  // Release looks for the pointer among the device's own blocks, so an address that was not
  // allocated for this device is an error and never reaches the allocator.
  EXPECT_EQ(fatal_text([&] { hw_release(gate, &stranger); }), "/glue-and: free of memory not belonging to a device\n");
}

TEST(HwFatalDeathTest, WithoutADeviceThereIsNoSimulatorToName) {
  // With no device there is no run to halt, and the error ends the process, so `fatal_text` cannot
  // catch it. EXPECT_DEATH runs the call in a child process and matches its error output, where
  // "device" stands in for the path.
  EXPECT_DEATH(hw_fatal(nullptr, "lost %d", 1), "device: lost 1\nQuit\n");
}

// ---------------------------------------------------------------------------
// Properties.

TEST_F(HwTest, PropertiesKeepTheirFirstDefinition) {
  // Adding a name again is silently ignored, even with another type: after 16, both 17 and the
  // boolean are dropped.
  open();
  device_node *gate = apply("/glue-and");
  hw_property_add_integer(gate, "n", 16);
  hw_property_add_integer(gate, "n", 17);
  hw_property_add_boolean(gate, "n", 1);
  EXPECT_EQ(hw_property_get_integer(gate, "n"), 16);
  const device_property *n = hw_property_lookup(gate, "n");
  // An integer is stored as a four-byte cell with the high byte first, although the simulator was
  // opened as little-endian. Code that reads `array` directly has to convert it.
  EXPECT_EQ(std::vector<std::uint8_t>(static_cast<const std::uint8_t *>(n->array),
                                      static_cast<const std::uint8_t *>(n->array) + 4),
            (std::vector<std::uint8_t>{0, 0, 0, 16}));
  hw_property_add_boolean(gate, "b", 1);
  // True reads back as -1, not as the 1 that was added, so callers should test for nonzero and not
  // compare with 1.
  EXPECT_EQ(hw_property_get_boolean(gate, "b"), -1);
  // An empty name answers the first property; the list runs in the order of addition.
  EXPECT_EQ(hw_property_lookup(gate, ""), n);
  EXPECT_STREQ(hw_property_next(n)->name, "b");
  EXPECT_EQ(hw_property_next(hw_property_next(n)), nullptr);
  EXPECT_EQ(hw_property_lookup(nullptr, "n"), nullptr);
}

TEST_F(HwTest, IntegerCellsOfIntegersAndArrays) {
  open();
  device_node *gate = apply("/glue-and");
  hw_property_add_integer(gate, "one", 7);
  std::int32_t cell = 0;
  // The result is the number of cells in the property, not the value: an integer counts as an
  // array of one cell, and index 2 of three cells answers 3. An index past the end answers 0,
  // whereas a missing property is fatal.
  EXPECT_EQ(hw_property_get_integer_cell(gate, "one", 0, &cell), 1);
  EXPECT_EQ(cell, 7);
  EXPECT_EQ(hw_property_get_integer_cell(gate, "one", 1, &cell), 0);
  apply("/glue-and/three 1 2 3");
  EXPECT_EQ(hw_property_get_integer_cell(gate, "three", 2, &cell), 3);
  EXPECT_EQ(cell, 3);
  EXPECT_EQ(fatal_text([&] { hw_property_get_integer_cell(gate, "none", 0, &cell); }),
            "/glue-and: property \"none\" not found\n");
}

TEST_F(HwTest, RegArraysUseTheParentsCells) {
  open();
  device_node *pal = apply("/pal@0x10000000/reg 0x10000000 0x40 0x10000100 0x10");
  const device_property *reg = hw_property_lookup(pal, "reg");
  // Under the root an entry takes two address cells and one size cell, 3 * 4 = 12 bytes, so two
  // entries take 24. Each address was written as a single number and is moved to the last address
  // cell, with 0 before it.
  EXPECT_EQ(reg->sizeof_array, 24u);
  reg_entry entry;
  // Answers the number of entries, and 0 once the index is past the last one.
  EXPECT_EQ(hw_property_get_reg(pal, "reg", 1, &entry), 2);
  EXPECT_EQ(entry.address, (device_unit{2, {0, 0x10000100, 0, 0}}));
  EXPECT_EQ(entry.size, (device_unit{1, {0x10, 0, 0, 0}}));
  EXPECT_EQ(hw_property_get_reg(pal, "reg", 2, &entry), 0);
  EXPECT_EQ(nr_reg_property_cells(pal, 2), 6u);
  // The null output is never reached, because the property's type is checked first.
  EXPECT_EQ(fatal_text([&] { hw_property_get_range(pal, "reg", 0, nullptr); }),
            "/pal@0x10000000: property \"reg\" of wrong type (range array)\n");
}

TEST_F(HwTest, StringArraysByIndex) {
  open();
  device_node *gate = apply("/glue-and/names \"a\" \"bc\"");
  const char *text = nullptr;
  // As with cells, the result is the count of strings, here 2. An index past the end answers 0 and
  // also sets the text to null, so an old pointer is not mistaken for a result.
  EXPECT_EQ(hw_property_get_string_at(gate, "names", 1, &text), 2);
  EXPECT_STREQ(text, "bc");
  EXPECT_EQ(hw_property_get_string_at(gate, "names", 2, &text), 0);
  EXPECT_EQ(text, nullptr);
  apply("/glue-and/one \"x\"");
  EXPECT_EQ(hw_property_get_string_at(gate, "one", 0, &text), 1);
  EXPECT_STREQ(text, "x");
  EXPECT_EQ(hw_property_get_string_at(gate, "one", 1, &text), 0);
  // An array of zero-terminated texts reads as a string array.
  hw_property_add_array(gate, "raw", "p\0qr", 5);
  EXPECT_EQ(hw_property_get_string_at(gate, "raw", 1, &text), 2);
  EXPECT_STREQ(text, "qr");
  const char *none[1] = {};
  EXPECT_EQ(fatal_text([&] { hw_property_add_strings(gate, "empty", none, 0); }),
            "/glue-and: property \"empty\" must be non-null\n");
}

TEST_F(HwTest, ArraysCanBeReplacedAndOnlyPermanentOnesCopied) {
  open();
  device_node *gate = apply("/glue-and");
  // Setting an array, unlike adding a property, replaces the old value, and the length may change
  // with it.
  hw_property_set_array(gate, "scratch", "ab", 2);
  hw_property_set_array(gate, "scratch", "xyz", 3);
  const device_property *scratch = hw_property_get_array(gate, "scratch");
  EXPECT_EQ(std::string(static_cast<const char *>(scratch->array), scratch->sizeof_array), "xyz");
  // Empties the value but keeps the property's record: the pointer fetched earlier is still good
  // and now shows a null array.
  hw_property_set_array(gate, "scratch", nullptr, 0);
  EXPECT_EQ(scratch->array, nullptr);
  // A value of "!" and a path copies another property. Arrays made by the set call can be replaced
  // later and are refused as a source.
  EXPECT_EQ(fatal_text([&] { apply("/glue-and/copy !/glue-and/scratch"); }),
            "/glue-and: Can only duplicate permenant objects\n");
  hw_property_add_integer(gate, "n", 1);
  // Replacement stays within arrays: the integer keeps its type, and the attempt to turn it into
  // an array is an error.
  EXPECT_EQ(fatal_text([&] { hw_property_set_array(gate, "n", "a", 1); }),
            "/glue-and: conflict between type of new and old value for property n\n");
  // A copy takes the source's kind and value, and remembers where it came from.
  apply("/glue-or/n !/glue-and/n");
  const device_property *copy = hw_tree_lookup_property(root(), "/glue-or/n");
  EXPECT_EQ(copy->type, prop_integer);
  EXPECT_EQ(copy->original, hw_property_lookup(gate, "n"));
}

// ---------------------------------------------------------------------------
// Ports.

namespace {

// Global because a port handler is a plain function with no argument for test data. A test that
// reads it must clear it first.
std::vector<std::string> port_events;

// Records the receiving device and port, then the driving device and port, then the level, so a
// test can check both the order and the routing of a drive.
void log_port_event(device_node *me, int my_port, device_node *source, int source_port, int level) {
  port_events.push_back(std::string(me->name) + " " + std::to_string(my_port) + " from " + source->name + " " +
                        std::to_string(source_port) + " level " + std::to_string(level));
}

}  // namespace

TEST_F(HwTest, PortNamesAndNumbers) {
  open();
  device_node *pal = apply("/pal@0x10000000");
  device_node *gate = apply("/glue-and");
  // Port tables come with finishing, so this has to precede the lookups by name. The unfinished
  // "glue-or" further down shows the other case, where a port can only be given as its number.
  hw_tree_finish_all(root());
  EXPECT_EQ(hw_port_decode(pal, "timer", port_dir_out), 1);
  // "int" on this device is a range of a single port, so "int" and "int0" both mean port 2, and
  // "int1" is already out of range.
  EXPECT_EQ(hw_port_decode(pal, "int", port_dir_out), 2);
  EXPECT_EQ(hw_port_decode(pal, "int0", port_dir_out), 2);
  EXPECT_EQ(hw_port_decode(pal, nullptr, port_dir_out), 0);
  EXPECT_EQ(hw_port_decode(gate, "int7", port_dir_in), 7);
  EXPECT_EQ(hw_port_decode(gate, "int7", port_dir_out), 7);
  EXPECT_EQ(hw_port_decode(gate, "12", port_dir_in), 12);  // a number names itself
  EXPECT_EQ(fatal_text([&] { hw_port_decode(pal, "int1", port_dir_out); }), "/pal@0x10000000: Port int1 out of range\n");
  // The direction is part of the lookup: "timer" is known as an output, so asking for it as an
  // input finds no such name.
  EXPECT_EQ(fatal_text([&] { hw_port_decode(pal, "timer", port_dir_in); }), "/pal@0x10000000: Unrecognized port timer\n");
  EXPECT_EQ(fatal_text([&] { hw_port_decode(gate, "int2048", port_dir_in); }), "/glue-and: Port int2048 out of range\n");
  char name[16];
  EXPECT_EQ(hw_port_encode(gate, 7, name, sizeof name, port_dir_in), 4);
  EXPECT_STREQ(name, "int7");
  hw_port_encode(pal, 2, name, sizeof name, port_dir_out);
  EXPECT_STREQ(name, "int0");
  hw_port_encode(pal, 1, name, sizeof name, port_dir_in);  // no input of that number: the number itself
  EXPECT_STREQ(name, "1");
  device_node *plain = apply("/glue-or");
  hw_port_encode(plain, 5, name, sizeof name, port_dir_out);  // unfinished: an empty table
  EXPECT_STREQ(name, "5");
  // "int7" needs five bytes with its terminator; four are refused rather than cut.
  EXPECT_EQ(fatal_text([&] { hw_port_encode(gate, 7, name, 4, port_dir_in); }), "/glue-and: hw_port_encode: buffer overflow\n");
}

// Two edges leave port 3. The one to "glue-xor" was connected last and is therefore driven first,
// each with the port number of its own end. Temporary edges can be disconnected again, permanent
// ones cannot, and the last drive on port 4 fails because its only edge has just been removed.
TEST_F(HwTest, DrivingAPortReachesEveryEdgeNewestFirst) {
  open();
  device_node *source = apply("/glue-and");
  device_node *first = apply("/glue-or");
  device_node *second = apply("/glue-xor");
  hw_port_set_handler(first, log_port_event);
  hw_port_set_handler(second, log_port_event);
  port_events.clear();
  hw_port_connect(source, 3, first, 1, disposition_permanent);
  hw_port_connect(source, 3, second, 2, disposition_temporary);
  hw_port_connect(source, 4, first, 0, disposition_temporary);
  hw_port_drive(source, 3, 9);
  EXPECT_EQ(port_events, (std::vector<std::string>{"glue-xor 2 from glue-and 3 level 9", "glue-or 1 from glue-and 3 level 9"}));
  // Even a level that changes nothing needs an edge.
  EXPECT_EQ(fatal_text([&] { hw_port_drive(source, 5, 0); }), "/glue-and: No edge for port 5\n");
  EXPECT_EQ(fatal_text([&] { hw_port_disconnect(source, 3, first, 1); }), "/glue-and: attempt to delete permenant port edge\n");
  EXPECT_EQ(fatal_text([&] { hw_port_disconnect(source, 3, first, 7); }), "/glue-and: attempt to delete unattached port\n");
  hw_port_disconnect(source, 4, first, 0);
  EXPECT_EQ(fatal_text([&] { hw_port_drive(source, 4, 0); }), "/glue-and: No edge for port 4\n");
  // A device without a port method of its own.
  hw_port_connect(source, 6, root(), 0, disposition_permanent);
  EXPECT_EQ(fatal_text([&] { hw_port_drive(source, 6, 1); }), "/: no port method\n");
}

// An output wired back to its own input would ripple for ever: the run ends instead.
TEST_F(HwTest, EdgesThatLeadBackToTheirPortEndTheRun) {
  open();
  // The xor gate has one input, and its output 0 is wired to that input. The line from "glue-and"
  // gives the test a way to start the ripple from outside the loop.
  apply_all({"/glue-xor/interrupt-ranges 0 1", "/glue-xor > 0 0 /glue-xor", "/glue-and > 0 0 /glue-xor"});
  device_node *source = hw_tree_lookup_device(root(), "/glue-and");
  EXPECT_EQ(fatal_text([&] { hw_port_drive(source, 0, 1); }), "/glue-xor: port 0 driven 256 edges deep: its edges lead back to it\n");
  // The depth is counted again from the start after the failed ripple.
  apply_all({"/glue@0x10002000/reg 0x10002000 4", "/glue-or/interrupt-ranges 0 1", "/glue-or > 0 0 /glue@0x10002000"});
  hw_tree_finish_all(root());
  device_node *gate = hw_tree_lookup_device(root(), "/glue-or");
  // Port 1 leads around the loop, which still hangs on port 0. The path is two edges long, to the
  // or gate and on to the glue register; had the depth stayed at 256, this drive would fail at
  // once. The register then reads 1 with its high byte first.
  hw_port_connect(source, 1, gate, 0, disposition_permanent);
  hw_port_drive(source, 1, 1);
  EXPECT_EQ(read_bytes(0x10002000, 4), (std::vector<std::uint8_t>{0, 0, 0, 1}));
}

// ---------------------------------------------------------------------------
// Events.

namespace {

// Shared by both event functions, so a test sets it to 0 before it schedules anything.
int event_calls = 0;

void count_event(device_node *, void *) { ++event_calls; }

// Reschedules itself until it has run three times: a periodic event.
void periodic_event(device_node *me, void *data) {
  ++event_calls;
  // Each run is a new event with a new handle, which is stored through `data` so that the caller's
  // pointer follows the pending one. With the count starting at 0, the first and second calls
  // reschedule and the third does not.
  if (event_calls < 3) *static_cast<device_event **>(data) = hw_event_after(me, 5, periodic_event, data);
}

// Counts the simulator's whole queue, including events that do not belong to devices. Tests
// therefore take the count first and compare with that, not with zero.
int queued_events(const simulator_state *sd) {
  int count = 0;
  for (const queued_event *event = sd->events.queue; event != nullptr; event = event->next) ++count;
  return count;
}

}  // namespace

TEST_F(HwTest, EventsRunOnTheSimulatorsClock) {
  open();
  device_node *gate = apply("/glue-and");
  const int idle = queued_events(sd);
  event_calls = 0;
  device_event *event = hw_event_after(gate, 10, count_event, nullptr);
  EXPECT_EQ(hw_event_ticks_left(gate, event), 10);
  EXPECT_EQ(queued_events(sd), idle + 1);
  fake_step = [&](simulator_state *s, processor_state *c) {
    // Stops at step 20, well after the event that is due in 10 ticks. Without this halt the run
    // would have no end.
    if (fake_steps_run == 20) sim_halt(s, c, nullptr, 0, SIM_EXITED, 0);
  };
  run_sim(sd);
  EXPECT_EQ(event_calls, 1);
  EXPECT_EQ(queued_events(sd), idle);
  // The handle of an event that has run names nothing any more: cancelling it does nothing.
  hw_event_cancel(gate, event);
  EXPECT_EQ(queued_events(sd), idle);

  // A periodic event keeps one pending record.
  event_calls = 0;
  // The event gets the address of the variable that this same statement assigns. That works
  // because nothing runs before `run_sim`, by which time the first handle is in place.
  device_event *periodic = hw_event_after_traced(gate, 5, periodic_event, &periodic, "periodic %d", 1);
  // The step function halts only when the count equals 20 exactly, so the second run has to count
  // from 0 again. The periodic event is due after 5, 10 and 15 ticks, all before that halt.
  fake_steps_run = 0;
  run_sim(sd);
  EXPECT_EQ(event_calls, 3);
  // No record is left on the device after the last run, so finished events do not pile up there.
  EXPECT_EQ(gate->events, nullptr);
  EXPECT_EQ(hw_event_now(gate), sim_events_time(sd));
}

TEST_F(HwTest, DeletingADeviceCancelsItsEvents) {
  open();
  device_node *gate = apply("/glue-and");
  const int idle = queued_events(sd);
  hw_event_after(gate, 10, count_event, nullptr);
  device_event *cancelled = hw_event_after(gate, 20, count_event, nullptr);
  hw_event_after(gate, 30, count_event, nullptr);
  hw_event_cancel(gate, cancelled);
  // Three were scheduled and the middle one cancelled, which leaves two. Deleting the device has
  // to take those out of the queue as well, or they would later run with a pointer to a deleted
  // node.
  EXPECT_EQ(queued_events(sd), idle + 2);
  device_node_delete(gate);
  EXPECT_EQ(queued_events(sd), idle);
}

// ---------------------------------------------------------------------------
// Handles and instances.

TEST_F(HwTest, HandlesAreNeverReused) {
  open();
  device_node *gate = apply("/glue-and");
  device_node *other = apply("/glue-or");
  hw_handle_add_device(gate, gate);
  hw_handle_add_device(gate, other);
  // The handle was added through the gate but is looked up through the root, and handle 2 through
  // another device.
  EXPECT_EQ(hw_handle_number_of_device(root(), gate), 1);  // one data base for the whole tree
  EXPECT_EQ(hw_handle_number_of_device(root(), other), 2);
  EXPECT_EQ(hw_handle_device_of(other, 2), other);
  // Once removed, handle 1 names no device and the gate has number 0, meaning none. Adding the
  // gate again gives 3, so an old number kept somewhere can never name a different device.
  hw_handle_remove_device(gate, gate);
  EXPECT_EQ(hw_handle_device_of(gate, 1), nullptr);
  EXPECT_EQ(hw_handle_number_of_device(gate, gate), 0);
  hw_handle_add_device(gate, gate);
  EXPECT_EQ(hw_handle_number_of_device(gate, gate), 3);
  EXPECT_EQ(fatal_text([&] { hw_handle_add_device(gate, gate); }),
            "/glue-and: attempting to add a phandle already in the data base\n");
  // The root was never given a handle, so there is nothing to remove; this is an error, as is
  // adding a device twice.
  EXPECT_EQ(fatal_text([&] { hw_handle_remove_device(gate, root()); }), "/glue-and: attempt to remove nonexistant phandle\n");
  device_instance stranger{};
  EXPECT_EQ(fatal_text([&] { hw_handle_remove_instance(gate, &stranger); }),
            "/glue-and: attempt to remove nonexistant ihandle\n");
}

namespace {

// Stands in for a device's finish method and leaves a mark that the test can read back. The cast
// is needed because `data` is not const; the text is a literal and must not be written through it.
void name_instance(device_node *, device_instance *instance) { instance->data = const_cast<char *>("finished"); }

}  // namespace

TEST_F(HwTest, InstancesAreOpenedViewsWithAHandle) {
  open();
  device_node *gate = apply("/glue-and");
  // A device cannot be opened until it has a finish method, so the same call succeeds only after
  // the one below has set it.
  EXPECT_EQ(fatal_text([&] { hw_instance_open(gate, nullptr, "/glue-and", "args"); }),
            "/glue-and: no instance finish method\n");
  hw_instance_set_finish(gate, name_instance);
  device_instance *parent = hw_instance_open(gate, nullptr, "/glue-and", "args");
  device_instance *child = hw_instance_open(gate, parent, "/glue-and/child", nullptr);
  EXPECT_STREQ(static_cast<const char *>(parent->data), "finished");
  EXPECT_STREQ(parent->args, "args");
  // Opening with a parent links both ways: the parent points to the child and the child back to
  // the parent.
  EXPECT_EQ(parent->child_of_instance, child);
  EXPECT_EQ(child->parent, parent);
  EXPECT_EQ(hw_handle_instance_of(gate, hw_handle_number_of_instance(gate, child)), child);
  // Opening has already registered the instance, as the round trip through its number shows, so
  // adding it by hand is a duplicate.
  EXPECT_EQ(fatal_text([&] { hw_handle_add_instance(gate, child); }),
            "/glue-and: attempting to add an ihandle already in the data base\n");
  char buf[4];
  // The finish method here installs no read, write or seek, so the defaults answer, each with an
  // error that names the device and not the instance.
  EXPECT_EQ(fatal_text([&] { child->read(child, buf, 4); }), "/glue-and: no read method\n");
  EXPECT_EQ(fatal_text([&] { child->write(child, buf, 4); }), "/glue-and: no write method\n");
  EXPECT_EQ(fatal_text([&] { child->seek(child, 0); }), "/glue-and: no seek method\n");
  // Closing and invoking end in an error for every instance here, so the test leaves both
  // instances open when it ends.
  EXPECT_EQ(fatal_text([&] { hw_instance_close(child); }), "/glue-and: not implemented\n");
  EXPECT_EQ(fatal_text([&] { hw_instance_invoke(child, "open"); }), "/glue-and: not implemented\n");
}
