// The device tree's text: printing the lines back, reading the printed tree again, paths, aliases, lookups,
// device files, and every error a line can cause.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/sim/common/hw-fixture.h"

namespace {

// ---------------------------------------------------------------------------
// Printing, and reading the printed tree back.

struct round_trip_case {
  const char *name;
  std::vector<std::string> lines;
  // The text holds the whole tree, parents before children and a device's properties before its
  // child devices, so a property applied late can still appear early.
  const char *printed;  // the tree after the lines, as printed
};

// Integers come back as 32-bit cells in hexadecimal: 7 prints as 0x7 and -1 as 0xffffffff. A bare
// word comes back quoted, and a byte array prints without its closing bracket, which the reader
// accepts. Port 0 of a glue device prints by its name, int0. Every device a line names is made, so
// /glue-xor appears with its edge, and an edge's destination appears even if no other line names
// it.
const round_trip_case ROUND_TRIPS[] = {
    {"paths_and_unit_addresses",
     {"/pal@0x10000000", "/glue-and", "/glue-or@0", "/glue-xor@7", "/core/#address-cells 3", "/core/glue@0x10,0x20",
      "/core/glue-and@1,2,0x30"},
     "/\n/pal@0x10000000\n/glue-and\n/glue-or@0\n/glue-xor@7\n/core\n/core/#address-cells 0x3\n"
     "/core/glue@0x10,0x20\n/core/glue-and@1,2,0x30\n"},
    {"properties_of_every_kind",
     {"/glue-and/yes true", "/glue-and/no false", "/glue-and/one 7", "/glue-and/minus -1", "/glue-and/cells 1 2 3",
      "/glue-and/word hello", "/glue-and/quoted \"two words\"", "/glue-and/empty \"\"",
      "/glue-and/words \"a b\" \"c\"", "/glue-and/escaped \"q\\\"uo\\\\te\"", "/glue-and/bytes [0x10 0x2c 255]",
      "/glue-and/copy !/glue-and/cells"},
     "/\n/glue-and\n/glue-and/yes true\n/glue-and/no false\n/glue-and/one 0x7\n/glue-and/minus 0xffffffff\n"
     "/glue-and/cells 0x1 0x2 0x3\n/glue-and/word \"hello\"\n/glue-and/quoted \"two words\"\n/glue-and/empty \"\"\n"
     "/glue-and/words \"a b\" \"c\"\n/glue-and/escaped \"q\\\"uo\\\\te\"\n/glue-and/bytes [ 0x10 0x2c 0xff\n"
     "/glue-and/copy !/glue-and/cells\n"},
    {"reg_in_the_cells_of_the_bus",
     {"/pal@0x10000000/reg 0x10000000 0x40 0x10000100 0x10", "/core/#address-cells 1", "/core/#size-cells 2",
      "/core/glue-and@0x10/reg 0x10 1,0 0x20 0"},
     "/\n/pal@0x10000000\n/pal@0x10000000/reg 0x10000000 0x40 0x10000100 0x10\n/core\n/core/#address-cells 0x1\n"
     "/core/#size-cells 0x2\n/core/glue-and@0x10\n/core/glue-and@0x10/reg 0x10 0x1,0x0 0x20 0\n"},
    {"interrupt_edges",
     {"/pal@0x10000000/reg 0x10000000 0x40", "/pal@0x10000000 > timer int3 /glue-and", "/glue-and > 0 1 /glue-or",
      "/glue-xor > int0 int5 /glue-or"},
     "/\n/pal@0x10000000\n/pal@0x10000000/reg 0x10000000 0x40\n/pal@0x10000000 > timer int3 /glue-and\n/glue-and\n"
     "/glue-and > int0 int1 /glue-or\n/glue-or\n/glue-xor\n/glue-xor > int0 int5 /glue-or\n"},
    {"properties_of_the_root", {"/global-trace? false", "/x 5"}, "/\n/global-trace? false\n/x 0x5\n"},
};

// Each case gets a fresh fixture, so a tree built by one case cannot leak into the next.
class RoundTripTest : public HwTest, public ::testing::WithParamInterface<round_trip_case> {};

// The case name becomes part of the test's name, so it must be unique in the table and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, RoundTripTest, ::testing::ValuesIn(ROUND_TRIPS),
                         [](const auto &info) { return std::string(info.param.name); });

// std::getline drops the newline and yields no extra empty string after the last one. That matters
// here, because an empty line is an error to the tree reader, as the empty_line case below shows.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// The check has two halves. The first compares the printed text with the expected one; the second
// feeds that text to a new simulator and prints again. Equal text the second time shows that
// printing lost nothing the reader needs to rebuild what is printed.
TEST_P(RoundTripTest, PrintedTreeReadsBackAsTheSameTree) {
  open();
  apply_all(GetParam().lines);
  const std::string printed = dump();
  EXPECT_EQ(printed, GetParam().printed);
  // The second tree must start empty. Reading the lines into the old one would prove nothing,
  // since its devices and properties would already be there.
  close_sim(sd);
  sd = nullptr;
  open();
  // The first printed line is a lone "/", so the reader must accept the root itself as a line that
  // changes nothing.
  apply_all(lines_of(printed));
  EXPECT_EQ(dump(), printed);
}

// A range is read in the device's own cells, which it has once it is finished: the printed tree, which gives a
// device's properties before its children, does not read back.
TEST_F(HwTest, RangesPrintInTheCellsOfTheDeviceAndItsBus) {
  open();
  // The order matters: the cell counts come first, then the child, whose making finishes /core,
  // and last the ranges. Each entry is a child address in /core's one cell, a parent address in
  // the root's two cells and a size in /core's two cells. So the second entry reads as 4, then
  // 1,0x10000000, then 0x10.
  apply_all({"/core/#address-cells 1", "/core/#size-cells 2", "/core/glue-and@0x10",
             "/core/ranges 0x0 0x20000000 0x1000,0x2000 4 1,0x10000000 0x10"});
  // The ranges line was applied last but prints before the child device, since properties come
  // first. An address given as 0x0 comes back as plain 0.
  EXPECT_EQ(dump(),
            "/\n/core\n/core/#address-cells 0x1\n/core/#size-cells 0x2\n"
            "/core/ranges 0 0x20000000 0x1000,0x2000 4 1,0x10000000 0x10\n/core/glue-and@0x10\n");
  range_entry range;
  device_node *core = hw_tree_lookup_device(root(), "/core");
  // The result is one more than the index asked for, so index 1 answers 2, and 0 means that there
  // is no such entry. The property holds two entries, at indexes 0 and 1, which is why index 2
  // answers 0 below.
  ASSERT_EQ(hw_property_get_range(core, "ranges", 1, &range), 2);
  // A unit holds its number of cells and then the cells, highest first. Unused places at the end
  // are zero.
  EXPECT_EQ(range.child_address, (device_unit{1, {4, 0, 0, 0}}));
  EXPECT_EQ(range.parent_address, (device_unit{2, {1, 0x10000000, 0, 0}}));
  // A size written with fewer cells than the bus has is filled with zeros from the left: 0x10 in
  // two cells becomes 0,0x10.
  EXPECT_EQ(range.size, (device_unit{2, {0, 0x10, 0, 0}}));
  EXPECT_EQ(hw_property_get_range(core, "ranges", 2, &range), 0);
}

TEST_F(HwTest, ByteArraysPrintEachByteInTwoColumns) {
  open();
  // A byte is its number's low 8 bits; bytes below 16 print with a space before the digit, so they do not read back.
  apply("/glue-and/bytes [1 2 300]");
  // 300 is 0x12c, whose low 8 bits are 0x2c, or 44.
  EXPECT_EQ(dump(), "/\n/glue-and\n/glue-and/bytes [ 0x 1 0x 2 0x2c\n");
  const device_property *bytes = hw_tree_lookup_property(root(), "/glue-and/bytes");
  // This must stop the test when it fails, since the lines below follow the pointer. The size
  // check does the same for the three bytes that are then read.
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(bytes->sizeof_array, 3u);
  // The stored bytes are compared as well as the text, so a fault in printing can be told from a
  // fault in parsing.
  EXPECT_EQ(std::vector<std::uint8_t>(static_cast<const std::uint8_t *>(bytes->array),
                                      static_cast<const std::uint8_t *>(bytes->array) + 3),
            (std::vector<std::uint8_t>{1, 2, 0x2c}));
}

TEST_F(HwTest, LinesFindCreateAndClimb) {
  open();
  // A line answers the device its path ends at, even when it also sets a property. The tests use
  // this to get hold of a device without a lookup.
  device_node *pal = apply("/pal@0x10000000/reg 0x10000000 0x40");
  EXPECT_STREQ(pal->path, "/pal@0x10000000");
  // The root's addresses have two cells, so the single number 0x10000000 lands in the second,
  // lower cell and the first is zero.
  EXPECT_EQ(pal->unit_address, (device_unit{2, {0, 0x10000000, 0, 0}}));
  // The same unit written another way finds the same device; another unit makes another device.
  EXPECT_EQ(apply("/pal@268435456/poll? true"), pal);
  // Devices of one name are told apart by the value of their unit address. 268435456 is 0x10000000
  // in decimal, so the line above found the first device, while 0x10000040 is a new unit.
  EXPECT_NE(apply("/pal@0x10000040"), pal);
  // "." stays, ".." climbs (the root stays the root), a name without "/" is relative.
  device_node *and_gate = hw_tree_apply_line(pal, "%s", "../glue-and");
  EXPECT_STREQ(and_gate->path, "/glue-and");
  // Setting a property leaves the current device where it is, so the same pointer comes back.
  EXPECT_EQ(hw_tree_apply_line(and_gate, "%s", "./x 1"), and_gate);
  EXPECT_EQ(hw_tree_apply_line(and_gate, "%s", ".."), root());
  EXPECT_EQ(hw_tree_apply_line(root(), "%s", "../.."), root());
  // The same word names another device when the starting point differs: from /glue-and, "glue-or"
  // is made below it and not below the root.
  EXPECT_STREQ(hw_tree_apply_line(and_gate, "%s", "glue-or")->path, "/glue-and/glue-or");
  // A parenthesised family, a unit and arguments.
  device_node *named = apply("/(pal)console@0x10001000:fast");
  EXPECT_STREQ(named->family, "pal");
  EXPECT_STREQ(named->name, "console");
  EXPECT_STREQ(named->args, "fast");
  // The path is built from the name and the unit address. Family and arguments are kept in their
  // own fields and do not appear in it.
  EXPECT_STREQ(named->path, "/console@0x10001000");
  // A parent is finished, with the properties it has, before its first child is made.
  EXPECT_TRUE(device_node_finished(and_gate));
  // The pal device has no child and nothing has finished the whole tree yet, so it is still open
  // to more properties. The glue-and device was finished a few lines up, when glue-or was made
  // below it.
  EXPECT_FALSE(device_node_finished(pal));
}

TEST_F(HwTest, AliasesStandForTheirPaths) {
  open();
  // The aliases device is made with the family core, given in parentheses because its own name is
  // not that of a family. Each string property on it is one alias: its name is the short word and
  // its value the path.
  apply("/(core)aliases/gate \"/glue-and\"");
  apply("/glue-and");
  // The first word of the line is replaced by the alias's path, so "gate/level 3" acts as
  // "/glue-and/level 3". The result is the device that already exists and not a new one called
  // gate.
  device_node *aliased = hw_tree_apply_line(root(), "%s", "gate/level 3");
  EXPECT_STREQ(aliased->path, "/glue-and");
  EXPECT_EQ(hw_tree_lookup_integer(root(), "/glue-and/level"), 3);
  // A word that is no alias is a path relative to the device.
  EXPECT_STREQ(hw_tree_apply_line(root(), "%s", "glue-or")->path, "/glue-or");
}

TEST_F(HwTest, LookupsByPath) {
  open();
  apply_all({"/glue-and/on true", "/glue-and/count 12", "/glue-and/label \"gate\"", "/glue-and/glue-or"});
  // Devices are linked through child pointers, so the first child of the root's first child is
  // glue-or. The lookup must give that very node.
  EXPECT_EQ(hw_tree_lookup_device(root(), "/glue-and/glue-or"), root()->child->child);
  // A lookup does not make what it fails to find, unlike applying a line with the same path.
  EXPECT_EQ(hw_tree_lookup_device(root(), "/glue-and/missing"), nullptr);
  // A device lookup takes a bare path. Text after the path makes it answer null, even though
  // /glue-and itself exists.
  EXPECT_EQ(hw_tree_lookup_device(root(), "/glue-and with-a-value"), nullptr);
  EXPECT_TRUE(hw_tree_lookup_boolean(root(), "/glue-and/on"));
  EXPECT_EQ(hw_tree_lookup_integer(root(), "/glue-and/count"), 12);
  EXPECT_STREQ(hw_tree_lookup_string(root(), "/glue-and/label"), "gate");
  // The untyped lookup answers null both when the property is absent and when its device is, so a
  // caller can test for a property without ending the run. The typed lookups below end with a
  // fatal message instead.
  EXPECT_EQ(hw_tree_lookup_property(root(), "/glue-and/none"), nullptr);
  EXPECT_EQ(hw_tree_lookup_property(root(), "/missing/none"), nullptr);
  // The message starts with the deepest device that was reached, here the root, then names the
  // missing part and the full path that was asked for.
  EXPECT_EQ(fatal_text([&] { hw_tree_lookup_integer(root(), "/missing/count"); }),
            "/: device \"missing\" not found (property \"/missing/count\")\n");
  EXPECT_EQ(fatal_text([&] { hw_tree_lookup_integer(root(), "/glue-and/none"); }),
            "/glue-and: property \"none\" not found\n");
  // The type in brackets is the one the caller asked for, not the one the property has.
  EXPECT_EQ(fatal_text([&] { hw_tree_lookup_string(root(), "/glue-and/count"); }),
            "/glue-and: property \"count\" of wrong type (string)\n");
}

// A device file: comments, blank lines, continued lines, and lines relative to where the line before ended.
TEST_F(HwTest, DeviceFilesApplyTheirLinesInTurn) {
  const std::string path = ::testing::TempDir() + "hw_tree_test-devices.hw";
  {
    // The inner block closes the stream at its end, so the text is on disk before the simulator
    // opens the file.
    std::ofstream file(path);
    // A backslash at the end of a line joins the next one to it, giving "interrupt-ranges 0 2".
    // The line "./name" then belongs to glue-and, where that joined line ended, and "level 5" to
    // the pal device. Leading blanks are skipped, so the global flag still starts at the root.
    file << "# a comment\n"
            "\n"
            "   \t\n"
            "  ; another comment\n"
            "/glue-and@0x10004000/interrupt-ranges \\\n"
            "0 2\n"
            "./name \"gate\"\n"
            "/pal@0x10000000/reg 0x10000000 0x40\n"
            "level 5\n"
            "  /global-flag true\n"
            "/glue-or\\\n";  // continued at the end of the file
  }
  open({"--hw-file", path});
  // The root's flag prints first although it came late in the file, because properties go before
  // child devices. Comments and blank lines leave no trace.
  EXPECT_EQ(dump(),
            "/\n/global-flag true\n/glue-and@0x10004000\n/glue-and@0x10004000/interrupt-ranges 0x0 0x2\n"
            "/glue-and@0x10004000/name \"gate\"\n/pal@0x10000000\n/pal@0x10000000/reg 0x10000000 0x40\n"
            "/pal@0x10000000/level 0x5\n/glue-or\n");
  // The expectation above does not stop the test on a mismatch, so the temporary file is removed
  // in that case too.
  std::remove(path.c_str());
}

TEST_F(HwTest, ListingOptionsPrintTheTree) {
  // The options act in the order given, so the place of --hw-list between the two devices is part
  // of the test: glue-or is missing from the first listing and present in the second.
  open({"--hw-device", "/glue-and/x 1", "--hw-list", "--hw-device", "/glue-or", "--hw-info"});
  // --hw-list prints the tree as it is then; --hw-info prints it once the devices are finished.
  EXPECT_EQ(captured_out, "/\n/glue-and\n/glue-and/x 0x1\n/\n/glue-and\n/glue-and/x 0x1\n/glue-or\n");
}

TEST_F(HwTest, DeviceLinesArePlainText) {
  // Were the line itself used as a printf format, %s and %n would be taken as conversions and read
  // arguments that do not exist. The label must come back letter for letter.
  open({"--hw-device", "/glue-and/label \"100%s %n\""});
  EXPECT_STREQ(hw_tree_lookup_string(root(), "/glue-and/label"), "100%s %n");
}

TEST_F(HwTest, TraceOptionTracesTheDevicesFinishedAfterIt) {
  // The position of each device relative to the trace options is what is tested: one before
  // tracing is turned on, one while it is on, and two after it is off. The last of these also
  // carries a "trace?" of its own.
  open({"--hw-device", "/glue-and", "--hw-trace", "--hw-device", "/glue-or", "--hw-trace=off", "--hw-device",
        "/glue-xor", "--hw-device", "/glue/trace? false", "--hw-device", "/glue/reg 0x10002000 4"});
  // glue-and was finished at the open as well: it traces too, as does every device finished after the option;
  // "off" leaves the property, and "trace?" wins over it.
  EXPECT_TRUE(sd->hw->tree->child->trace);
  // There is no line for /glue, because its own "trace?" is false. The others print in tree order,
  // one line each, as they are finished.
  EXPECT_EQ(captured_err,
            "/glue-and: int-number 0, nr_inputs 1, nr_outputs 1\n"
            "/glue-or: int-number 0, nr_inputs 1, nr_outputs 1\n"
            "/glue-xor: int-number 0, nr_inputs 1, nr_outputs 1\n");
  // The option's own flag is back at zero after "off", even though glue-xor, added later, still
  // printed its trace line.
  EXPECT_EQ(sd->hw->trace, 0);
}

// ---------------------------------------------------------------------------
// Every error a line can cause: the lines, whether the tree is finished after them, and the message.

namespace {

struct error_case {
  const char *name;
  std::vector<std::string> lines;
  // When true, the whole tree is finished after the lines. Errors found while finishing a device
  // need it, except where a line makes a child and so finishes the parent by itself, as in the
  // cell count cases.
  bool finish;
  // The complete text, compared exactly. It starts with the path of the device that reports the
  // error, which may be the bus and not the device in the line.
  std::string message;
};

// For example, with "cmdset 2" passed in, the usual "cmdset 1" that follows has no effect and the
// flash reports cmdset 2. A case about another property, such as width, still gets a valid reg and
// cmdset, so that property is the one at fault.
std::vector<std::string> flash_with(std::vector<std::string> first) {
  // The first definition of a property wins: the case's own lines come before the flash's usual ones.
  first.insert(first.end(), {"/cfi@0x20000000/reg 0x20000000 0x1000", "/cfi@0x20000000/cmdset 1"});
  return first;
}

// This must stay above the table. Objects in one source file are initialized in the order they are
// defined, and the table's messages are built from this string.
const std::string CFI = "/cfi@0x20000000: ";

// Many values sit just past a limit: port int2048 where a glue device has 2048 ports counted from
// 0, or 0x10001 erase blocks, reported as 65537. In reg_entries_incomplete the property is copied
// from a device on the root, whose addresses have two cells, and then read with /core's one-cell
// addresses, so its cells no longer divide evenly into entries. A line that is wrong in itself
// fails without finishing; an address or size too large for the bus shows up when the device is
// finished.
const error_case ERROR_CASES[] = {
    // Lines and paths.
    {"alias_word_too_long", {std::string(32, 'a') + "/x 1"}, false, "/: split_device_specifier: buffer overflow\n"},
    {"alias_expansion_too_long",
     {"/(core)aliases/long \"/" + std::string(990, 'x') + "\"", "long/" + std::string(40, 'y')}, false,
     "/: split_device_specifier: buffer overflow\n\n"},
    {"line_too_long", {"/glue-and/x " + std::string(1020, '1')}, false, "/: buffer overflow\n"},
    {"empty_line", {""}, false, "/: error parsing \n\n"},
    {"blank_line", {"  \t"}, false, "/: error parsing   \t\n\n"},
    {"unknown_device", {"/foo"}, false, "/: Unknown device `foo'\n"},
    {"unknown_family", {"/(bar)foo"}, false, "/: Unknown device `bar'\n"},
    {"unknown_device_below_another", {"/glue-and/foo@1"}, false, "/glue-and: Unknown device `foo'\n"},
    // Interrupt specifications and ports.
    {"interrupt_spec_with_less_than", {"/glue-and < 0 0 /glue-or"}, false,
     "/glue-and: unreconised interrupt spec 0 0 /glue-or\n\n"},
    {"interrupt_spec_without_destination", {"/glue-and > 0 0"}, false,
     "/glue-and: unreconised interrupt spec > 0 0\n\n"},
    {"port_out_of_range", {"/pal@0x10000000 > int1 0 /glue-and"}, false, "/pal@0x10000000: Port int1 out of range\n"},
    {"glue_port_out_of_range", {"/glue-and > int2048 0 /glue-or"}, false, "/glue-and: Port int2048 out of range\n"},
    {"port_unrecognized", {"/pal@0x10000000 > bogus 0 /glue-and"}, false, "/pal@0x10000000: Unrecognized port bogus\n"},
    {"output_port_asked_as_input", {"/glue-and > 0 timer /pal@0x10000000"}, false,
     "/pal@0x10000000: Unrecognized port timer\n"},
    // Property values.
    {"duplicate_of_missing_property", {"/glue-and/x !/glue-and/y"}, false, "/glue-and: property /glue-and/y not found\n\n"},
    {"duplicate_of_missing_device", {"/glue-and/x !/nowhere/y"}, false, "/glue-and: property /nowhere/y not found\n\n"},
    {"duplicate_of_empty_path", {"/glue-and/x !"}, false, "/glue-and: Invalid property path \n"},
    {"strings_badly_formatted", {"/glue-and/s a b c"}, false, "/glue-and: String property s badly formatted\n"},
    {"reg_entries_odd", {"/glue-and/reg 1 2 3"}, false,
     "/glue-and: incorrect number of entries for reg property 1 2 3, should be multiple of 2\n"},
    {"ranges_entries_not_triples", {"/glue-and/ranges 1 2"}, false,
     "/glue-and: incorrect number of entries for ranges property 1 2, should be multiple of 3\n"},
    {"reg_bad_unit_address", {"/glue-and/reg 1,2,3 4"}, false, "/glue-and: invalid unit address in 1,2,3 4\n"},
    {"ranges_before_the_device_is_finished", {"/glue-and/ranges 0 0x1000 0x10"}, false,
     "/glue-and: invalid unit address in 0 0x1000 0x10\n"},
    {"size_without_number", {"/glue-and/reg 0x1000 x"}, false, "/glue-and: Problem parsing <size> x\n"},
    {"size_too_many_cells", {"/glue-and/reg 0x1000 4,5"}, false, "/glue-and: Too many values in <size> 4,5\n"},
    {"size_trailing_comma", {"/glue-and/reg 0x1000 4, 8 9"}, false, "/glue-and: Too many values in <size> 4, 8 9\n"},
    {"size_on_bus_without_size_cells", {"/core/#size-cells 0", "/core/glue-and", "/core/glue-and/reg 0 4"}, false,
     "/core/glue-and: Too many values in <size> 4\n"},
    {"reg_on_the_root", {"/reg 0 4"}, false, "/: reg property needs a parent bus\n"},
    {"alias_of_wrong_type", {"/(core)aliases/gate 5", "gate/x 1"}, false,
     "/aliases: property \"gate\" of wrong type (string)\n"},
    // Finishing: cell counts, trace flag, address and size conversions.
    {"address_cells_above_four", {"/core/#address-cells 5", "/core/glue-and"}, false,
     "/core: \"#address-cells\" must be from 0 to 4, not 5\n"},
    {"size_cells_negative", {"/core/#size-cells -1", "/core/glue-and"}, false,
     "/core: \"#size-cells\" must be from 0 to 4, not -1\n"},
    {"cells_of_wrong_type", {"/core/#address-cells two", "/core/glue-and"}, false,
     "/core: property \"#address-cells\" of wrong type (integer)\n"},
    {"trace_of_wrong_type", {"/glue-and/trace? 1"}, true, "/glue-and: property \"trace?\" of wrong type (boolean)\n"},
    {"address_above_32_bits", {"/core/#address-cells 3", "/core/pal/reg 1,0,0x10000000 0x40"}, true,
     "/core: Only 32bit addresses supported\n"},
    {"size_above_32_bits", {"/core/#size-cells 2", "/core/pal/reg 0x10000000 1,0"}, true,
     "/core: Only 32bit sizes supported\n"},
    {"attach_addresses_of_wrong_type", {"/pal@0x10000000/attach-addresses 0x10000000 0x40"}, true,
     "/pal@0x10000000: property \"attach-addresses\" of wrong type (reg array)\n"},
    {"reg_entries_incomplete",
     {"/core/#address-cells 1", "/pal@0x10000000/reg 0x10000000 0x40", "/core/pal/reg !/pal@0x10000000/reg"}, true,
     "/core/pal: property \"reg\" contains an incomplete number of entries\n"},
    {"device_below_memory_overlapping_another",
     {"/pal@0x10000000/reg 0x10000000 0x40", "/glue@0x10000000/reg 0x10000000 4"}, true,
     "/glue@0x10000000: memory map 0:0x10000000..0x10000003 (4 bytes) overlaps 0:0x10000000..0x1000003f (64 bytes)\n"},
    // Glue devices.
    {"glue_reg_size_zero", {"/glue@0x10002000/reg 0x10002000 0"}, true,
     "/glue@0x10002000: at least one reg property size must be nonzero\n"},
    {"glue_reg_size_unaligned", {"/glue@0x10002000/reg 0x10002000 6"}, true,
     "/glue@0x10002000: reg property size must be 4 aligned\n"},
    {"glue_reg_size_above_its_ports", {"/glue@0x10002000/reg 0x10002000 0x4000"}, true,
     "/glue@0x10002000: reg property size must be at most 8192\n"},
    {"glue_reg_address_unaligned", {"/glue@0x10002004/reg 0x10002004 4"}, true,
     "/glue@0x10002004: reg property address must be 8192 aligned\n"},
    {"glue_without_reg", {"/glue"}, true, "/glue: Missing \"reg\" property\n"},
    {"glue_interrupt_ranges_size", {"/glue-and/interrupt-ranges 1"}, true,
     "/glue-and: invalid interrupt-ranges property (incorrect size)\n"},
    {"glue_inputs_above_its_ports", {"/glue-and/interrupt-ranges 0 4096"}, true,
     "/glue-and: interrupt-ranges may name at most 2048 inputs\n"},
    {"glue_nor", {"/glue-nor"}, true, "/glue-nor: unimplemented glue type\n"},
    // Flash devices.
    {"cfi_without_reg", {"/cfi@0x20000000/cmdset 1"}, true, CFI + "Missing \"reg\" property\n"},
    {"cfi_without_cmdset", {"/cfi@0x20000000/reg 0x20000000 0x1000"}, true, CFI + "Missing \"cmdset\" property\n"},
    {"cfi_cmdset_entries", flash_with({"/cfi@0x20000000/cmdset 1 2 3"}), true,
     CFI + "\"cmdset\" property takes 1 or 2 entries\n"},
    {"cfi_cmdset_unsupported", flash_with({"/cfi@0x20000000/cmdset 2"}), true, CFI + "cmdset 2 not supported\n"},
    {"cfi_cmdset_cells", flash_with({"/cfi@0x20000000/cmdset [1 2 3"}), true,
     CFI + "property \"cmdset\" contains an incomplete number of cells\n"},
    {"cfi_cmdset_string", flash_with({"/cfi@0x20000000/cmdset one"}), true,
     CFI + "property \"cmdset\" of wrong type (integer or array)\n"},
    {"cfi_width", flash_with({"/cfi@0x20000000/width 12"}), true, CFI + "\"width\" must be 8 or 16 or 32, not 12\n"},
    {"cfi_size_zero", flash_with({"/cfi@0x20000000/size 0"}), true, CFI + "\"size\" must be a power of two, not 0\n"},
    {"cfi_size_not_a_power_of_two", flash_with({"/cfi@0x20000000/size 0x3000"}), true,
     CFI + "\"size\" must be a power of two, not 12288\n"},
    {"cfi_reg_size_not_a_power_of_two", flash_with({"/cfi@0x20000000/reg 0x20000000 0x3000"}), true,
     CFI + "\"size\" must be a power of two, not 12288\n"},
    {"cfi_erase_regions_odd", flash_with({"/cfi@0x20000000/erase_regions 4"}), true,
     CFI + "\"erase_regions\" must be specified in sets of 2\n"},
    {"cfi_erase_blocks_too_many", flash_with({"/cfi@0x20000000/erase_regions 0x10001 0x100"}), true,
     CFI + "erase blocks 65537 too big to fit into region info\n"},
    {"cfi_erase_size_too_big", flash_with({"/cfi@0x20000000/erase_regions 1 0xffff01"}), true,
     CFI + "erase size 16776961 too big to fit into region info\n"},
    {"cfi_voltage", flash_with({"/cfi@0x20000000/voltage 1 2 3 4 5"}), true,
     CFI + "\"voltage\" may have only 4 arguments\n"},
    {"cfi_timeout", flash_with({"/cfi@0x20000000/timeout 1 2 3 4 5 6 7 8 9"}), true,
     CFI + "\"timeout\" may have only 8 arguments\n"},
    {"cfi_file_three_words", flash_with({"/cfi@0x20000000/file \"a\" \"b\" \"c\""}), true,
     CFI + "\"file\" may take only one argument\n"},
    {"cfi_file_missing", flash_with({"/cfi@0x20000000/file /nonexistent/flash.bin"}), true,
     CFI + "unable to read file `/nonexistent/flash.bin': No such file or directory\n"},
    {"cfi_file_integer", flash_with({"/cfi@0x20000000/file 5"}), true, CFI + "property \"file\" of wrong type\n"},
    {"cfi_file_bytes", flash_with({"/cfi@0x20000000/file [1 2"}), true,
     CFI + "property \"file\" invalid for string array\n"},
};

// A separate class from RoundTripTest, since a parameterized fixture is bound to one parameter
// type.
class TreeErrorTest : public HwTest, public ::testing::WithParamInterface<error_case> {};

INSTANTIATE_TEST_SUITE_P(Lines, TreeErrorTest, ::testing::ValuesIn(ERROR_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

TEST_P(TreeErrorTest, LineEndsWithItsMessage) {
  open();
  const error_case &c = GetParam();
  // This tells an early end from a message that was printed while the work went on: it turns true
  // if no line and no finishing step ended the run.
  bool reached_end = false;
  const std::string message = fatal_text([&] {
    apply_all(c.lines);
    // Finishing runs after all the lines, so a property may be given in any line before it, and
    // the error has to come from here or from an earlier line.
    if (c.finish) hw_tree_finish_all(root());
    reached_end = true;
  });
  EXPECT_FALSE(reached_end);
  EXPECT_EQ(message, c.message);
}

TEST_F(HwTest, PathThatDoesNotFitIsRefusedBeforeTheDeviceIsMade) {
  open();
  // The path is the slash and 1000 letters, 1001 characters, which still fits. The family in
  // parentheses is not part of it.
  device_node *deep = apply("/(core)" + std::string(1000, 'a'));
  const std::string name(30, 'b');
  // The line is short, but the new path would need 1001 + 1 + 30 = 1032 characters. The message
  // starts with the bare name, as the device has no path yet.
  EXPECT_EQ(fatal_text([&] { hw_tree_apply_line(deep, "./(core)%s", name.c_str()); }), name + ": buffer overflow\n");
  // The refused device must not be left linked below its parent.
  EXPECT_EQ(deep->child, nullptr);
}

TEST_F(HwTest, TraceOptionWithAnotherWordIsRefused) {
  // A bad word for the option makes the whole open fail, so there is no simulator to close here.
  EXPECT_EQ(open_sim({"zulsim", "-E", "little", "--hw-trace=maybe"}), nullptr);
  EXPECT_EQ(captured_err, "Option --hw-trace ignored\n");
  open();
  captured_err.clear();
  // The handler is called directly, since the option parser would not pass on a number that no
  // option has. It answers 0 for failure, and the capture is cleared first so that just its own
  // message is compared.
  EXPECT_EQ(sim_hw_option_handler(sd, nullptr, 99, nullptr, 0), 0);
  EXPECT_EQ(captured_err, "Unknown hw option 99\n");
}
