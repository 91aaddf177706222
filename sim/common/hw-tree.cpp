// The device tree: its line syntax and how a line is applied, path lookup with aliases, the value syntax of
// every property kind, walking, finishing, printing and deleting the tree.
#include "sim/common/hw-tree.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/common/sim-endian.h"
#include "support/strings.h"

namespace {

// The working record of one line: every pointer points into `buf`, which holds the line.
struct device_specifier {
  char *path;      // what is left of the device path to walk
  char *property;  // null for a line that creates a device or wires a port
  char *value;
  // The path component being looked at (all null after the last one) and the one before it.
  char *family, *name, *unit, *args;
  char *last_family, *last_name, *last_unit, *last_args;
  char buf[HW_LINE_SIZE];
  char root_path[2];  // the path of a root property ("/name")
};

constexpr std::size_t ALIAS_SIZE = 32;

device_node *root_of(device_node *me) { return me->root != nullptr ? me->root : me; }

char *skip_space(char *chp) {
  while (char_is_space(*chp)) ++chp;
  return chp;
}

const char *skip_space(const char *chp) {
  while (char_is_space(*chp)) ++chp;
  return chp;
}

char *skip_word(char *chp) {
  while (*chp != '\0' && !char_is_space(*chp)) ++chp;
  return chp;
}

// The white-space separated words of a value, each with where it starts in the value.
struct token {
  std::string text;
  const char *rest;
};

std::vector<token> split_tokens(const char *value) {
  std::vector<token> tokens;
  for (const char *chp = skip_space(value); *chp != '\0'; chp = skip_space(chp)) {
    const char *start = chp;
    while (*chp != '\0' && !char_is_space(*chp)) ++chp;
    tokens.push_back({std::string(start, chp), start});
  }
  return tokens;
}

// The device a line's text names through an alias: a leading word that "/aliases" has a property for stands
// for that property's string.
std::string expand_alias(device_node *current, const char *text) {
  if (current == nullptr || text[0] == '.' || text[0] == '/' || text[0] == '\0') return text;
  const std::size_t length = std::strcspn(text, "/: \t\n\v\f\r");
  if (length >= ALIAS_SIZE) hw_fatal(current, "split_device_specifier: buffer overflow");
  const std::string alias(text, length);
  device_node *aliases = hw_tree_lookup_device(root_of(current), "/aliases");
  if (aliases == nullptr || hw_property_lookup(aliases, alias.c_str()) == nullptr) return text;
  return hw_property_get_string(aliases, alias.c_str()) + std::string(text + length);
}

// The last component of a path is a property name; a property of the root ("/name") keeps "/" as its path.
void split_property_name(device_specifier &spec) {
  char *slash = std::strrchr(spec.path, '/');
  if (slash == nullptr) {
    spec.property = spec.path;
    spec.path = spec.path + std::strlen(spec.path);
  } else if (slash == spec.path) {
    spec.root_path[0] = '/';
    spec.root_path[1] = '\0';
    spec.path = spec.root_path;
    spec.property = slash + 1;
  } else {
    *slash = '\0';
    spec.property = slash + 1;
  }
}

// Splits a line into its path, property and value. Answers 0 for a text that is empty or only white space.
// Errors that the user's text can cause are reported on the device the line is applied from.
int split_device_specifier(device_node *current, const char *text, device_specifier &spec) {
  const std::string expanded = expand_alias(current, text);
  if (expanded.size() >= sizeof spec.buf) {
    if (current != nullptr) hw_fatal(current, "split_device_specifier: buffer overflow\n");
    hw_fatal(nullptr, "split_device_specifier: buffer overflow\n");
  }
  std::memcpy(spec.buf, expanded.c_str(), expanded.size() + 1);
  spec.family = spec.name = spec.unit = spec.args = nullptr;
  spec.last_family = spec.last_name = spec.last_unit = spec.last_args = nullptr;
  spec.property = spec.value = nullptr;
  char *chp = skip_space(spec.buf);
  if (*chp == '\0') return 0;
  spec.path = chp;
  chp = skip_word(chp);
  if (*chp != '\0') {
    *chp = '\0';
    char *value = skip_space(chp + 1);
    if (*value != '\0') spec.value = value;
  }
  if (spec.value != nullptr && (spec.value[0] == '<' || spec.value[0] == '>')) return 1;
  if (spec.value != nullptr) split_property_name(spec);
  return 1;
}

// Takes the next component of the path into the component fields; answers 0 when the path is used up.
int split_path_component(device_specifier &spec) {
  spec.last_family = spec.family;
  spec.last_name = spec.name;
  spec.last_unit = spec.unit;
  spec.last_args = spec.args;
  if (spec.path == nullptr || *spec.path == '\0') {
    spec.family = spec.name = spec.unit = spec.args = nullptr;
    return 0;
  }
  char *component = spec.path;
  char *slash = std::strchr(component, '/');
  if (slash != nullptr) {
    *slash = '\0';
    spec.path = slash + 1;
  } else {
    spec.path = component + std::strlen(component);
  }
  spec.family = nullptr;
  spec.name = component;
  if (component[0] == '(') {
    if (char *close = std::strchr(component, ')'); close != nullptr) {
      *close = '\0';
      spec.family = component + 1;
      spec.name = close + 1;
    }
  }
  spec.unit = std::strchr(spec.name, '@');
  if (spec.unit != nullptr) *spec.unit++ = '\0';
  spec.args = std::strchr(spec.unit != nullptr ? spec.unit : spec.name, ':');
  if (spec.args != nullptr) *spec.args++ = '\0';
  if (spec.family == nullptr) spec.family = spec.name;
  return 1;
}

// Walks the path as far as its devices exist. Answers the last device found; when a component does not exist
// yet it stays in the component fields.
device_node *walk_device_path(device_node *current, device_specifier &spec) {
  for (;;) {
    char *path = spec.path;
    if (path[0] == '/') {
      if (current != nullptr) current = root_of(current);
      spec.path = path + 1;
    } else if (std::strncmp(path, "./", 2) == 0) {
      spec.path = path + 2;
    } else if (std::strncmp(path, "../", 3) == 0) {
      if (current != nullptr && current->parent != nullptr) current = current->parent;
      spec.path = path + 3;
    } else if (std::strcmp(path, ".") == 0) {
      spec.path = path + 1;
    } else if (std::strcmp(path, "..") == 0) {
      if (current != nullptr && current->parent != nullptr) current = current->parent;
      spec.path = path + 2;
    } else {
      break;
    }
  }
  if (current == nullptr) {
    split_path_component(spec);
    return nullptr;
  }
  while (split_path_component(spec)) {
    device_unit unit{};
    if (spec.unit != nullptr) current->unit_decode(current, spec.unit, &unit);
    device_node *child = current->child;
    while (child != nullptr &&
           (std::strcmp(child->name, spec.name) != 0 || (spec.unit != nullptr && !(child->unit_address == unit))))
      child = child->sibling;
    if (child == nullptr) return current;
    current = child;
  }
  return current;
}

void finish_if_needed(device_node *me) {
  if (!device_node_finished(me)) device_node_finish(me);
}

// Finds the device of a line, creating the components that do not exist yet; each parent is finished, with
// the properties it has by then, before its first child is created.
device_node *walk_and_create_path(device_node *current, const char *text, device_specifier &spec) {
  if (!split_device_specifier(current, text, spec)) hw_fatal(current, "error parsing %s\n", text);
  current = walk_device_path(current, spec);
  while (spec.name != nullptr) {
    finish_if_needed(current);
    current = device_node_create(nullptr, current, spec.family, spec.name, spec.unit, spec.args);
    split_path_component(spec);
  }
  return current;
}

// ---------------------------------------------------------------------------
// Values.

// "> source-port dest-port dest-path": an edge from an output port of this device to an input port of another.
void parse_interrupt_spec(device_node *me, const char *value) {
  const std::vector<token> tokens = split_tokens(value);
  if (tokens[0].text[0] != '>')
    hw_fatal(me, "unreconised interrupt spec %s\n", skip_space(tokens[0].rest + tokens[0].text.size()));
  if (tokens.size() < 4) hw_fatal(me, "unreconised interrupt spec %s\n", value);
  finish_if_needed(me);
  const int my_port = hw_port_decode(me, tokens[1].text.c_str(), port_dir_out);
  device_specifier dest_spec;
  device_node *dest = walk_and_create_path(me, tokens[3].text.c_str(), dest_spec);
  finish_if_needed(dest);
  const int dest_port = hw_port_decode(dest, tokens[2].text.c_str(), port_dir_in);
  hw_port_connect(me, my_port, dest, dest_port, disposition_permanent);
}

// Numbers read one after the other until one does not read.
std::vector<std::uint32_t> read_numbers(const char *text, const char **end) {
  std::vector<std::uint32_t> numbers;
  for (;;) {
    const char *next;
    const std::uint32_t value = hw_parse_unsigned(text, &next);
    if (next == text) break;
    numbers.push_back(value);
    text = next;
  }
  *end = text;
  return numbers;
}

constexpr std::size_t MAX_INTEGER_CELLS = 1023;

void parse_integer_value(device_node *me, const char *name, const char *value) {
  const char *rest;
  const std::vector<std::uint32_t> numbers = read_numbers(value, &rest);
  if (numbers.size() > MAX_INTEGER_CELLS) hw_fatal(me, "buffer overflow");
  if (numbers.empty()) hw_fatal(me, "error parsing integer property %s (%s)", name, rest);
  if (numbers.size() == 1) return hw_property_add_integer(me, name, static_cast<std::int32_t>(numbers[0]));
  std::vector<std::uint32_t> cells;
  for (std::uint32_t number : numbers) cells.push_back(sim_endian_host_to_big_4(number));
  hw_property_add_array(me, name, cells.data(), static_cast<unsigned>(4 * cells.size()));
}

void parse_byte_array(device_node *me, const char *name, const char *value) {
  const char *rest;
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t number : read_numbers(value + 1, &rest))
    bytes.push_back(sim_endian_host_to_big_1(static_cast<std::uint8_t>(number)));
  hw_property_add_array(me, name, bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Quoted strings (a backslash takes the next character as it is) or bare words. A value holds at most one
// string more than half its double quotes.
void parse_string_value(device_node *me, const char *name, const char *value) {
  std::size_t quotes = 0;
  for (const char *chp = value; *chp != '\0'; ++chp) quotes += *chp == '"';
  const std::size_t room = (quotes + 2) / 2;
  std::vector<std::string> strings;
  for (const char *chp = skip_space(value); *chp != '\0'; chp = skip_space(chp)) {
    std::string text;
    if (*chp == '"') {
      for (++chp; *chp != '\0' && *chp != '"'; ++chp) {
        if (*chp == '\\' && chp[1] != '\0') ++chp;
        text += *chp;
      }
      if (*chp == '"') ++chp;
    } else {
      while (*chp != '\0' && !char_is_space(*chp)) text += *chp++;
    }
    if (strings.size() == room) hw_fatal(me, "String property %s badly formatted", name);
    strings.push_back(std::move(text));
  }
  if (strings.empty()) return hw_property_add_string(me, name, "");
  if (strings.size() == 1) return hw_property_add_string(me, name, strings[0].c_str());
  std::vector<const char *> texts;
  for (const std::string &s : strings) texts.push_back(s.c_str());
  hw_property_add_strings(me, name, texts.data(), static_cast<unsigned>(texts.size()));
}

// A size on a bus: comma-separated numbers in the bus's size cells, right-aligned.
void parse_size_unit(device_node *me, device_node *bus, const token &text, device_unit *size) {
  *size = {};
  const int nr_cells = bus->nr_size_cells;
  int filled = 0;
  for (const char *chp = text.text.c_str();;) {
    // A bus with no size cells takes no size at all.
    if (filled >= nr_cells) hw_fatal(me, "Too many values in <size> %s", text.rest);
    const char *end;
    const std::uint32_t value = hw_parse_unsigned(chp, &end);
    if (end == chp) hw_fatal(me, "Problem parsing <size> %s", text.rest);
    size->cells[filled++] = value;
    if (*end != ',') break;
    chp = end + 1;
  }
  const int shift = nr_cells - filled;
  for (int i = filled - 1; i >= 0; --i) size->cells[i + shift] = size->cells[i];
  for (int i = 0; i < shift; ++i) size->cells[i] = 0;
  size->nr_cells = nr_cells;
}

std::vector<token> entry_tokens(device_node *me, const char *name, const char *value, std::size_t per_entry) {
  std::vector<token> tokens = split_tokens(value);
  if (tokens.size() % per_entry != 0)
    hw_fatal(me, "incorrect number of entries for %s property %s, should be multiple of %d", name, value,
             static_cast<int>(per_entry));
  return tokens;
}

void decode_address(device_node *me, device_node *bus, const token &text, device_unit *address) {
  if (bus->unit_decode(bus, text.text.c_str(), address) < 0) hw_fatal(me, "invalid unit address in %s", text.rest);
}

// An address or range list is read in the cells of the buses it belongs to: the root has none above it.
device_node *parent_bus(device_node *me, const char *name) {
  if (me->parent == nullptr) hw_fatal(me, "%s property needs a parent bus", name);
  return me->parent;
}

void parse_reg_value(device_node *me, const char *name, const char *value) {
  device_node *bus = parent_bus(me, name);
  const std::vector<token> tokens = entry_tokens(me, name, value, 2);
  std::vector<reg_entry> regs(tokens.size() / 2);
  for (std::size_t i = 0; i < regs.size(); ++i) {
    decode_address(me, bus, tokens[2 * i], &regs[i].address);
    parse_size_unit(me, bus, tokens[2 * i + 1], &regs[i].size);
  }
  hw_property_add_regs(me, name, regs.data(), static_cast<unsigned>(regs.size()));
}

// A range maps child addresses, in this device's cells, to parent addresses; until the device is finished it
// has no cells of its own.
void parse_ranges_value(device_node *me, const char *name, const char *value) {
  device_node *bus = parent_bus(me, name);
  const std::vector<token> tokens = entry_tokens(me, name, value, 3);
  std::vector<range_entry> ranges(tokens.size() / 3);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    decode_address(me, me, tokens[3 * i], &ranges[i].child_address);
    decode_address(me, bus, tokens[3 * i + 1], &ranges[i].parent_address);
    parse_size_unit(me, me, tokens[3 * i + 2], &ranges[i].size);
  }
  hw_property_add_ranges(me, name, ranges.data(), static_cast<unsigned>(ranges.size()));
}

void parse_duplicate(device_node *me, const char *name, const char *value) {
  const device_property *original = hw_tree_lookup_property(me, value + 1);
  if (original == nullptr) hw_fatal(me, "property %s not found\n", value + 1);
  hw_property_add_copy(me, name, original);
}

bool starts_integer(const char *value) {
  return char_is_digit(value[0]) || ((value[0] == '+' || value[0] == '-') && char_is_digit(value[1]));
}

// The value's first characters, and for address lists the property's name, decide its kind.
void parse_property(device_node *me, const char *name, const char *value) {
  if (std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0)
    hw_property_add_boolean(me, name, std::strcmp(value, "true") == 0);
  else if (value[0] == '"')
    parse_string_value(me, name, value);
  else if (value[0] == '[')
    parse_byte_array(me, name, value);
  else if (value[0] == '!')
    parse_duplicate(me, name, value);
  else if (std::strcmp(name, "reg") == 0 || std::strcmp(name, "assigned-addresses") == 0 ||
           std::strcmp(name, "alternate-reg") == 0)
    parse_reg_value(me, name, value);
  else if (std::strcmp(name, "ranges") == 0)
    parse_ranges_value(me, name, value);
  else if (starts_integer(value))
    parse_integer_value(me, name, value);
  else
    parse_string_value(me, name, value);
}

// Walks to the device of a property path, whose last component names the property. Answers null when a
// component is missing, leaving it in the component fields.
device_node *walk_property_path(device_node *current, const char *path, device_specifier &spec) {
  if (!split_device_specifier(current, path, spec)) hw_fatal(current, "Invalid property path %s", path);
  if (spec.property == nullptr) split_property_name(spec);
  device_node *me = walk_device_path(current, spec);
  return spec.name != nullptr ? nullptr : me;
}

device_node *find_property_device(device_node *current, const char *path, device_specifier &spec) {
  device_node *me = walk_property_path(current, path, spec);
  if (me == nullptr) hw_fatal(current, "device \"%s\" not found (property \"%s\")", spec.name, path);
  return me;
}

// ---------------------------------------------------------------------------
// Printing.

struct dump_printer {
  hw_tree_print_callback print;
  void *file;
  template <typename... Args>
  void operator()(const char *fmt, Args... args) const {
    print(file, fmt, args...);
  }
};

// Unit texts: four cells of "0x" and eight digits, the commas between them and the terminating zero.
constexpr int UNIT_TEXT_SIZE = 64;

void dump_size(const dump_printer &out, const device_unit &size) {
  int first = 0;
  while (first < size.nr_cells && size.cells[first] == 0) ++first;
  if (first == size.nr_cells) return out(" 0");
  out(" 0x%lx", static_cast<unsigned long>(size.cells[first]));
  for (int i = first + 1; i < size.nr_cells; ++i) out(",0x%lx", static_cast<unsigned long>(size.cells[i]));
}

void dump_unit(const dump_printer &out, device_node *bus, const device_unit &unit) {
  char text[UNIT_TEXT_SIZE];
  bus->unit_encode(bus, &unit, text, sizeof text);
  out(" %s", text);
}

void dump_string(const dump_printer &out, const char *string) {
  out(" \"");
  for (const char *chp = string; *chp != '\0'; ++chp) {
    if (*chp == '"' || *chp == '\\') out("\\");
    out("%c", *chp);
  }
  out("\"");
}

void dump_value(const dump_printer &out, device_node *me, const device_property &property) {
  const auto *bytes = static_cast<const unsigned char *>(property.array);
  switch (property.type) {
    case prop_array:
      if (property.sizeof_array % 4 == 0) {
        for (unsigned i = 0; i < property.sizeof_array; i += 4) {
          std::uint32_t cell;
          std::memcpy(&cell, bytes + i, 4);
          out(" 0x%lx", static_cast<unsigned long>(sim_endian_big_to_host_4(cell)));
        }
      } else {
        out(" [");
        for (unsigned i = 0; i < property.sizeof_array; ++i) out(" 0x%2x", static_cast<unsigned>(bytes[i]));
      }
      break;
    case prop_boolean: out(" %s", hw_property_get_boolean(me, property.name) ? "true" : "false"); break;
    case prop_integer:
      out(" 0x%lx", static_cast<unsigned long>(static_cast<std::uint32_t>(hw_property_get_integer(me, property.name))));
      break;
    case prop_range_array: {
      range_entry range;
      for (unsigned i = 0; hw_property_get_range(me, property.name, i, &range) != 0; ++i) {
        dump_unit(out, me, range.child_address);
        dump_unit(out, me->parent, range.parent_address);
        dump_size(out, range.size);
      }
      break;
    }
    case prop_reg_array: {
      reg_entry reg;
      for (unsigned i = 0; hw_property_get_reg(me, property.name, i, &reg) != 0; ++i) {
        dump_unit(out, me->parent, reg.address);
        dump_size(out, reg.size);
      }
      break;
    }
    case prop_string: dump_string(out, hw_property_get_string(me, property.name)); break;
    case prop_string_array: {
      const char *string;
      for (unsigned i = 0; hw_property_get_string_at(me, property.name, i, &string) != 0; ++i)
        dump_string(out, string);
      break;
    }
  }
}

void dump_property(const dump_printer &out, device_node *me, const device_property &property) {
  if (me->parent == nullptr)
    out("/%s", property.name);
  else
    out("%s/%s", me->path, property.name);
  if (property.original != nullptr)
    out(" !%s/%s", property.original->owner->path, property.original->name);
  else
    dump_value(out, me, property);
  out("\n");
}

void dump_edge(device_node *me, int my_port, device_node *dest, int dest_port, void *data) {
  const auto &out = *static_cast<const dump_printer *>(data);
  char source_name[UNIT_TEXT_SIZE];
  char dest_name[UNIT_TEXT_SIZE];
  hw_port_encode(me, my_port, source_name, sizeof source_name, port_dir_out);
  hw_port_encode(dest, dest_port, dest_name, sizeof dest_name, port_dir_in);
  out("%s > %s %s %s\n", me->path, source_name, dest_name, dest->path);
}

void dump_device(device_node *me, void *data) {
  const auto &out = *static_cast<const dump_printer *>(data);
  out("%s\n", me->path);
  for (const device_property *property = hw_property_lookup(me, nullptr); property != nullptr;
       property = hw_property_next(property))
    dump_property(out, me, *property);
  hw_port_for_each_edge(me, dump_edge, data);
}

void finish_device(device_node *me, void *) { finish_if_needed(me); }

}  // namespace

// ---------------------------------------------------------------------------
// Entries.

device_node *hw_tree_make_root(simulator_state *sd, const char *family) {
  return device_node_create(sd, nullptr, family, family, nullptr, nullptr);
}

device_node *hw_tree_apply_line_v(device_node *root, const char *fmt, std::va_list ap) {
  // The user's text reaches the line through the format: a line that does not fit is refused, never cut.
  char line[HW_LINE_SIZE];
  const int length = std::vsnprintf(line, sizeof line, fmt, ap);
  if (length < 0 || length >= HW_LINE_SIZE) hw_fatal(root, "buffer overflow");
  device_specifier spec;
  device_node *current = walk_and_create_path(root, line, spec);
  if (spec.property == nullptr && spec.value != nullptr)
    parse_interrupt_spec(current, spec.value);
  else if (spec.property != nullptr)
    parse_property(current, spec.property, spec.value);
  return current;
}

device_node *hw_tree_apply_line(device_node *root, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  device_node *current = hw_tree_apply_line_v(root, fmt, ap);
  va_end(ap);
  return current;
}

void hw_tree_walk(device_node *root, hw_tree_visitor prefix, hw_tree_visitor postfix, void *data) {
  if (prefix != nullptr) prefix(root, data);
  for (device_node *child = root->child; child != nullptr; child = child->sibling)
    hw_tree_walk(child, prefix, postfix, data);
  if (postfix != nullptr) postfix(root, data);
}

// Parents are finished before their children.
void hw_tree_finish_all(device_node *root) { hw_tree_walk(root, finish_device, nullptr, nullptr); }

void hw_tree_destroy(device_node *root) {
  while (root->child != nullptr) hw_tree_destroy(root->child);
  device_node_delete(root);
}

void hw_tree_dump(device_node *root, hw_tree_print_callback print, void *file) {
  const dump_printer out{print, file};
  hw_tree_walk(root, dump_device, nullptr, const_cast<dump_printer *>(&out));
}

device_node *hw_tree_lookup_device(device_node *root, const char *path) {
  device_specifier spec;
  if (!split_device_specifier(root, path, spec) || spec.value != nullptr) return nullptr;
  device_node *me = walk_device_path(root, spec);
  return spec.name != nullptr ? nullptr : me;
}

const device_property *hw_tree_lookup_property(device_node *root, const char *path) {
  device_specifier spec;
  device_node *me = walk_property_path(root, path, spec);
  return me != nullptr ? hw_property_lookup(me, spec.property) : nullptr;
}

int hw_tree_lookup_boolean(device_node *root, const char *path) {
  device_specifier spec;
  device_node *me = find_property_device(root, path, spec);
  return hw_property_get_boolean(me, spec.property);
}

std::int32_t hw_tree_lookup_integer(device_node *root, const char *path) {
  device_specifier spec;
  device_node *me = find_property_device(root, path, spec);
  return hw_property_get_integer(me, spec.property);
}

const char *hw_tree_lookup_string(device_node *root, const char *path) {
  device_specifier spec;
  device_node *me = find_property_device(root, path, spec);
  return hw_property_get_string(me, spec.property);
}
