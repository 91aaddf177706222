// The device tree: building it from lines of text, finding devices and properties by path, walking, finishing,
// printing and deleting it.
#pragma once

#include <cstdarg>

#include "sim/common/hw-device.h"

// A line is a device path, optionally followed by white space and a value. A component of the path is
// [ "(" family ")" ] name [ "@" unit ] [ ":" arguments ]; "/" starts at the root, "." and ".." stay and climb.
// A value starting with ">" wires an output port ("> source-port dest-port dest-path"); any other value gives
// the last component, a property name, its value.
inline constexpr int HW_LINE_SIZE = 1024;

device_node *hw_tree_make_root(simulator_state *sd, const char *family);
// Applies one line (formatted, and shorter than HW_LINE_SIZE) from `root`: answers the device it ended at.
device_node *hw_tree_apply_line(device_node *root, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
device_node *hw_tree_apply_line_v(device_node *root, const char *fmt, std::va_list ap);
void hw_tree_finish_all(device_node *root);

using hw_tree_visitor = void (*)(device_node *me, void *data);
void hw_tree_walk(device_node *root, hw_tree_visitor prefix, hw_tree_visitor postfix, void *data);
void hw_tree_destroy(device_node *root);

// Prints the tree as the lines that make it.
using hw_tree_print_callback = void (*)(void *file, const char *fmt, ...);
void hw_tree_dump(device_node *root, hw_tree_print_callback print, void *file);

device_node *hw_tree_lookup_device(device_node *root, const char *path);
const device_property *hw_tree_lookup_property(device_node *root, const char *path);
int hw_tree_lookup_boolean(device_node *root, const char *path);
std::int32_t hw_tree_lookup_integer(device_node *root, const char *path);
const char *hw_tree_lookup_string(device_node *root, const char *path);
