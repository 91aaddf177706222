// Device properties: named, typed values with their stored layouts, the typed add and find operations and
// duplicates of another device's properties.
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "sim/common/hw-device.h"
#include "sim/common/sim-endian.h"

// Holds each device's properties as a linked list of named byte arrays in order of definition, and
// converts between those bytes and typed values. The add operations encode their value and end in
// property_insert, which copies the bytes into storage allocated on the device. The typed getters
// look a name up, insist on the expected type and decode the stored bytes; integers and address
// units are kept as 32-bit big-endian cells. Only hw_property_set_array changes a value once it is
// defined, and the initial value in the entry stays as it was.
struct device_property_entry {
  device_property_entry *next;
  device_property *value;
  const void *init_array;  // the initial value, or null
  unsigned sizeof_init_array;
};

namespace {

// A broken invariant of the property list, reported as the framework's assertions are.
void property_assert(const device_node *me, bool holds, int line, const char *text) {
  if (!holds) sim_assert_fail(me->system, "@hw-properties", line, text);
}
// A macro so that __LINE__ is the line of the failing check rather than one inside
// property_assert.
#define PROPERTY_ASSERT(me, cond, text) property_assert((me), (cond), __LINE__, (text))

// Gives the property its own copy, so callers may pass locals and temporary vectors. An empty
// value becomes null, which pairs a null array with a size of 0.
const void *copy_bytes(device_node *me, const void *bytes, unsigned size) {
  if (size == 0) return nullptr;
  void *copy = hw_alloc_zeroed(me, size);
  std::memcpy(copy, bytes, size);
  return copy;
}

device_property_entry *find_entry(const device_node *me, const char *name) {
  for (device_property_entry *entry = me->properties; entry != nullptr; entry = entry->next)
    if (std::strcmp(entry->value->name, name) == 0) return entry;
  return nullptr;
}

// Behind every add: the first definition of a name wins, and a later one changes nothing.
void property_insert(device_node *me, const char *name, device_property_type type, const void *init_array,
                     unsigned sizeof_init_array, const void *array, unsigned sizeof_array,
                     const device_property *original, disposition_kind disposition) {
  // Points at the link to fill: one pass both looks for a duplicate name and stops at the tail's
  // null link. Appending there keeps the order of definition, which hw_property_next follows, and
  // a duplicate returns before anything is allocated.
  device_property_entry **last = &me->properties;
  for (; *last != nullptr; last = &(*last)->next)
    if (std::strcmp((*last)->value->name, name) == 0) return;
  auto *property = hw_alloc_record<device_property>(me);
  property->owner = me;
  property->name = hw_copy_text(me, name);
  property->type = type;
  property->sizeof_array = sizeof_array;
  property->array = copy_bytes(me, array, sizeof_array);
  property->original = original;
  property->disposition = disposition;
  auto *entry = hw_alloc_record<device_property_entry>(me);
  entry->value = property;
  // A second copy, separate from property->array, because hw_property_set_array releases the
  // current value while hw_property_add_copy still needs the initial one.
  entry->init_array = copy_bytes(me, init_array, sizeof_init_array);
  entry->sizeof_init_array = sizeof_init_array;
  *last = entry;
}

void add_permanent(device_node *me, const char *name, device_property_type type, const void *array, unsigned size) {
  property_insert(me, name, type, array, size, array, size, nullptr, disposition_permanent);
}

const char *type_text(device_property_type type) {
  switch (type) {
    case prop_array: return "array";
    case prop_boolean: return "boolean";
    case prop_integer: return "integer";
    case prop_range_array: return "range array";
    case prop_reg_array: return "reg array";
    default: return "string";
  }
}

const device_property *find_typed(device_node *me, const char *name, device_property_type type) {
  const device_property *property = hw_property_lookup(me, name);
  if (property == nullptr) hw_fatal(me, "property \"%s\" not found", name);
  // The text names the type that was asked for, not the one the property has.
  if (property->type != type) hw_fatal(me, "property \"%s\" of wrong type (%s)", name, type_text(type));
  return property;
}

// No bounds check here: callers first establish that the cell lies inside the array. Index 2 reads
// bytes 8 to 11; memcpy avoids any demand on the alignment of the bytes.
std::uint32_t cell_at(const device_property *property, unsigned index) {
  std::uint32_t cell;
  std::memcpy(&cell, static_cast<const unsigned char *>(property->array) + 4 * index, 4);
  return sim_endian_big_to_host_4(cell);
}

// A device without a parent has zero cells on the parent's side, so those units take up no space
// in its entries.
int parent_address_cells(const device_node *me) { return me->parent != nullptr ? me->parent->nr_address_cells : 0; }
int parent_size_cells(const device_node *me) { return me->parent != nullptr ? me->parent->nr_size_cells : 0; }

// Writes a unit of exactly `nr_cells` cells as big-endian cells.
std::uint32_t *put_unit(const device_node *me, std::uint32_t *cell, const device_unit &unit, int nr_cells) {
  // Entries carry no cell counts of their own, so a unit of the wrong width would shift every cell
  // after it when the array is read back.
  PROPERTY_ASSERT(me, nr_cells == unit.nr_cells, "nr_cells == unit->nr_cells");
  for (int i = 0; i < unit.nr_cells; ++i) *cell++ = sim_endian_host_to_big_4(unit.cells[i]);
  return cell;
}

// Reads a unit of `nr_cells` big-endian cells, starting at cell `first` of the property.
unsigned get_unit(const device_property *property, unsigned first, device_unit &unit, int nr_cells) {
  unit.nr_cells = nr_cells;
  for (int i = 0; i < nr_cells; ++i) unit.cells[i] = cell_at(property, first + static_cast<unsigned>(i));
  // Returns the cell after this unit, which is where the next unit of the entry starts.
  return first + static_cast<unsigned>(nr_cells);
}

// The number of whole entries of `entry_cells` cells in an array property, or 0 when entry `index` is past its end.
unsigned entry_count(device_node *me, const device_property *property, unsigned entry_cells, unsigned index) {
  // The zero test has to come before the remainder, which would otherwise divide by zero. With 3
  // cells an entry takes 12 bytes, so a 24-byte property gives 2 for index 0 or 1, while index 2
  // would need 36 bytes and gives 0.
  const unsigned entry_size = 4 * entry_cells;
  // With no cells to an entry there is nothing to read, and a value of any size cannot be made of such entries.
  if (entry_size == 0 || property->sizeof_array % entry_size != 0) {
    // An empty property simply has no entries, even when the layout has no cells; only a value
    // with bytes in it is an error.
    if (property->sizeof_array == 0) return 0;
    hw_fatal(me, "property \"%s\" contains an incomplete number of entries", property->name);
  }
  if (static_cast<std::uint64_t>(index + 1) * entry_size > property->sizeof_array) return 0;
  return property->sizeof_array / entry_size;
}

}  // namespace

const device_property *hw_property_lookup(const device_node *me, const char *name) {
  if (me == nullptr) return nullptr;
  // A null or empty name means the first property, the starting point for a walk with
  // hw_property_next.
  if (name == nullptr || name[0] == '\0') return me->properties != nullptr ? me->properties->value : nullptr;
  const device_property_entry *entry = find_entry(me, name);
  return entry != nullptr ? entry->value : nullptr;
}

// A property has no link to its successor, so its entry is searched for from the head of the
// owner's list on each step. The property must still be in that list, and null marks the end.
const device_property *hw_property_next(const device_property *property) {
  const device_property_entry *entry = property->owner->properties;
  while (entry != nullptr && entry->value != property) entry = entry->next;
  PROPERTY_ASSERT(property->owner, entry != nullptr, "entry != NULL");
  return entry->next != nullptr ? entry->next->value : nullptr;
}

// ---------------------------------------------------------------------------
// Arrays.

void hw_property_add_array(device_node *me, const char *name, const void *array, unsigned sizeof_array) {
  add_permanent(me, name, prop_array, array, sizeof_array);
}

// Replaces the bytes inside the existing property, so pointers to the device_property stay valid
// while pointers to its old bytes do not. The disposition and the initial value are left alone.
void hw_property_set_array(device_node *me, const char *name, const void *array, int sizeof_array) {
  PROPERTY_ASSERT(me, name != nullptr, "property != NULL");
  device_property_entry *entry = find_entry(me, name);
  if (entry == nullptr) {
    const unsigned size = sizeof_array > 0 ? static_cast<unsigned>(sizeof_array) : 0;
    // A property first made here is temporary and has no initial value, so hw_property_add_copy
    // refuses to duplicate it.
    property_insert(me, name, prop_array, nullptr, 0, array, size, nullptr, disposition_temporary);
    return;
  }
  device_property *property = entry->value;
  // Only plain arrays can be replaced: a property added as an integer, a string or a reg array
  // keeps its type and value.
  if (property->type != prop_array) hw_fatal(me, "conflict between type of new and old value for property %s", name);
  if (property->array != nullptr) hw_release(me, const_cast<void *>(property->array));
  property->array = nullptr;
  property->sizeof_array = 0;
  // A size of zero or below leaves the property defined but empty, with the null array and zero
  // size set above.
  if (sizeof_array > 0) {
    property->sizeof_array = static_cast<unsigned>(sizeof_array);
    property->array = copy_bytes(me, array, property->sizeof_array);
  }
}

const device_property *hw_property_get_array(device_node *me, const char *name) {
  return find_typed(me, name, prop_array);
}

// ---------------------------------------------------------------------------
// Booleans and integers: four bytes each.

void hw_property_add_boolean(device_node *me, const char *name, int boolean) {
  // True is stored as -1, all bits set, so its bytes are the same in either byte order and need no
  // conversion, unlike integers. Any nonzero argument therefore reads back as -1, not as the
  // number passed in.
  const std::int32_t value = boolean ? -1 : 0;
  add_permanent(me, name, prop_boolean, &value, sizeof value);
}

int hw_property_get_boolean(device_node *me, const char *name) {
  const device_property *property = find_typed(me, name, prop_boolean);
  PROPERTY_ASSERT(me, property->sizeof_array == 4, "sizeof (boolean) == node->sizeof_array");
  std::int32_t value;
  std::memcpy(&value, property->array, 4);
  return value;
}

void hw_property_add_integer(device_node *me, const char *name, std::int32_t integer) {
  // The most significant byte comes first on every host: 1 is stored as the bytes 0, 0, 0, 1.
  const std::uint32_t cell = sim_endian_host_to_big_4(static_cast<std::uint32_t>(integer));
  add_permanent(me, name, prop_integer, &cell, sizeof cell);
}

std::int32_t hw_property_get_integer(device_node *me, const char *name) {
  const device_property *property = find_typed(me, name, prop_integer);
  PROPERTY_ASSERT(me, property->sizeof_array == 4, "sizeof (integer) == node->sizeof_array");
  return static_cast<std::int32_t>(cell_at(property, 0));
}

// Returns the total number of cells, not the cell, and 0 when the index is past the end, with
// *cell left untouched. For a 12-byte array, index 2 gives 3 and index 3 gives 0.
int hw_property_get_integer_cell(device_node *me, const char *name, unsigned index, std::int32_t *cell) {
  const device_property *property = hw_property_lookup(me, name);
  if (property == nullptr) hw_fatal(me, "property \"%s\" not found", name);
  if (property->type != prop_integer && property->type != prop_array)
    hw_fatal(me, "property \"%s\" of wrong type (integer or array)", name);
  if (property->sizeof_array % 4 != 0) hw_fatal(me, "property \"%s\" contains an incomplete number of cells", name);
  // Widened before multiplying: in 32 bits an index of 0x40000000 times 4 would wrap to 0 and pass
  // as the first cell.
  if (static_cast<std::uint64_t>(index) * 4 >= property->sizeof_array) return 0;
  *cell = static_cast<std::int32_t>(cell_at(property, index));
  return static_cast<int>(property->sizeof_array / 4);
}

// ---------------------------------------------------------------------------
// Range and reg arrays: units in the cell counts of the device and its parent.

namespace {

// The units of one entry of a range or reg array, in order, with the cells each takes.
template <typename Entry, std::size_t N>
struct entry_layout {
  // Pointers to members let add_entries and get_entry walk range and reg entries with the same
  // loop; units[k] is always cells[k] cells wide.
  std::array<device_unit Entry::*, N> units;
  std::array<int, N> cells;
  unsigned entry_cells() const { return static_cast<unsigned>(std::accumulate(cells.begin(), cells.end(), 0)); }
};

// The child address and the size use the device's own cell counts, the parent address those of its
// parent. With 1, 2 and 1 cells an entry takes 4 cells, or 16 bytes. The layout is worked out anew
// on each call, so the counts must be the same when an array is read as when it was added.
entry_layout<range_entry, 3> range_layout(const device_node *me) {
  return {{&range_entry::child_address, &range_entry::parent_address, &range_entry::size},
          {me->nr_address_cells, parent_address_cells(me), me->nr_size_cells}};
}

// Both units are measured in the parent's cells, since a reg entry describes the device in its
// parent's address space.
entry_layout<reg_entry, 2> reg_layout(const device_node *me) {
  return {{&reg_entry::address, &reg_entry::size}, {parent_address_cells(me), parent_size_cells(me)}};
}

template <typename Entry, std::size_t N>
void add_entries(device_node *me, const char *name, device_property_type type, const entry_layout<Entry, N> &layout,
                 const Entry *entries, unsigned nr_entries, const char *end_assertion) {
  // Sized exactly for all entries. put_unit writes without a bound, so it is the width check in
  // there that keeps the writes inside this buffer.
  std::vector<std::uint32_t> cells(static_cast<std::size_t>(nr_entries) * layout.entry_cells());
  std::uint32_t *cell = cells.data();
  for (unsigned i = 0; i < nr_entries; ++i)
    for (std::size_t k = 0; k < N; ++k) cell = put_unit(me, cell, entries[i].*layout.units[k], layout.cells[k]);
  PROPERTY_ASSERT(me, cell == cells.data() + cells.size(), end_assertion);
  add_permanent(me, name, type, cells.data(), static_cast<unsigned>(4 * cells.size()));
}

template <typename Entry, std::size_t N>
int get_entry(device_node *me, const char *name, device_property_type type, const entry_layout<Entry, N> &layout,
              unsigned index, Entry *entry) {
  // An index past the end returns 0 and leaves *entry as it was; otherwise the result is the total
  // number of entries, which lets a caller loop until it gets 0.
  const device_property *property = find_typed(me, name, type);
  const unsigned count = entry_count(me, property, layout.entry_cells(), index);
  if (count == 0) return 0;
  *entry = {};
  // Counted in cells, not bytes: entry 2 of a 4-cell layout starts at cell 8.
  unsigned cell = index * layout.entry_cells();
  for (std::size_t k = 0; k < N; ++k) cell = get_unit(property, cell, (*entry).*layout.units[k], layout.cells[k]);
  return static_cast<int>(count);
}

}  // namespace

// The result is in 32-bit cells for the whole array; multiply by 4 for bytes.
unsigned nr_range_property_cells(const device_node *me, unsigned nr_ranges) {
  return nr_ranges * range_layout(me).entry_cells();
}

unsigned nr_reg_property_cells(const device_node *me, unsigned nr_regs) {
  return nr_regs * reg_layout(me).entry_cells();
}

void hw_property_add_ranges(device_node *me, const char *name, const range_entry *ranges, unsigned nr_ranges) {
  add_entries(me, name, prop_range_array, range_layout(me), ranges, nr_ranges,
              "cell == &cells[nr_range_property_cells (me, nr_ranges)]");
}

int hw_property_get_range(device_node *me, const char *name, unsigned index, range_entry *range) {
  return get_entry(me, name, prop_range_array, range_layout(me), index, range);
}

void hw_property_add_regs(device_node *me, const char *name, const reg_entry *regs, unsigned nr_regs) {
  add_entries(me, name, prop_reg_array, reg_layout(me), regs, nr_regs,
              "cell == &cells[nr_reg_property_cells (me, nr_regs)]");
}

int hw_property_get_reg(device_node *me, const char *name, unsigned index, reg_entry *reg) {
  return get_entry(me, name, prop_reg_array, reg_layout(me), index, reg);
}

// ---------------------------------------------------------------------------
// Strings: each text with its terminating zero, back to back in an array.

void hw_property_add_string(device_node *me, const char *name, const char *string) {
  // The terminating zero is part of the stored value, so an empty text still takes one byte and
  // never becomes a null array.
  add_permanent(me, name, prop_string, string, static_cast<unsigned>(std::strlen(string) + 1));
}

const char *hw_property_get_string(device_node *me, const char *name) {
  const device_property *property = find_typed(me, name, prop_string);
  const auto *string = static_cast<const char *>(property->array);
  // The length test also rejects a zero inside the value, so exactly one text is stored. The
  // pointer returned is into the property's own bytes, not a copy.
  PROPERTY_ASSERT(me, string != nullptr && std::strlen(string) + 1 == property->sizeof_array,
                  "strlen (string) + 1 == node->sizeof_array");
  return string;
}

void hw_property_add_strings(device_node *me, const char *name, const char *const *strings, unsigned nr_strings) {
  if (nr_strings == 0) hw_fatal(me, "property \"%s\" must be non-null", name);
  std::vector<char> array;
  // Each terminator is copied with its text: "ab" and "c" become the five bytes a, b, 0, c, 0.
  for (unsigned i = 0; i < nr_strings; ++i) array.insert(array.end(), strings[i], strings[i] + std::strlen(strings[i]) + 1);
  // Even a single text is typed as a string array here, so it is read with
  // hw_property_get_string_at; hw_property_get_string would stop on the type.
  add_permanent(me, name, prop_string_array, array.data(), static_cast<unsigned>(array.size()));
}

// Returns how many texts the property holds, or 0 when the index is past the last one. *string
// points into the property's bytes.
int hw_property_get_string_at(device_node *me, const char *name, unsigned index, const char **string) {
  const device_property *property = hw_property_lookup(me, name);
  if (property == nullptr) hw_fatal(me, "property \"%s\" not found", name);
  const auto *bytes = static_cast<const char *>(property->array);
  switch (property->type) {
    case prop_string:
      // A plain string counts as an array of one; for any other index *string is left unchanged,
      // whereas the array case below sets it to null.
      if (index != 0) return 0;
      *string = bytes;
      PROPERTY_ASSERT(me, std::strlen(*string) + 1 == property->sizeof_array, "strlen (*string) + 1 == node->sizeof_array");
      return 1;
    case prop_array:
      // An array of zero-terminated texts reads as a string array.
      if (property->sizeof_array == 0 || bytes[property->sizeof_array - 1] != '\0')
        hw_fatal(me, "property \"%s\" invalid for string array", name);
      [[fallthrough]];
    case prop_string_array: {
      PROPERTY_ASSERT(me, property->sizeof_array > 0, "node->sizeof_array > 0");
      PROPERTY_ASSERT(me, bytes[property->sizeof_array - 1] == '\0', "chp[node->sizeof_array - 1] == '\\0'");
      unsigned count = 0;
      const char *wanted = nullptr;
      // The final zero checked above keeps each strlen inside the array. Empty texts count too:
      // the bytes a, b, 0, 0, c, 0 hold three texts, and index 1 is the empty one. The walk runs
      // to the end even after a match, because the total is the result.
      for (const char *chp = bytes; chp < bytes + property->sizeof_array; chp += std::strlen(chp) + 1) {
        if (count == index) wanted = chp;
        ++count;
      }
      if (index >= count) {
        *string = nullptr;
        return 0;
      }
      *string = wanted;
      return static_cast<int>(count);
    }
    default: hw_fatal(me, "property \"%s\" of wrong type", name);
  }
}

// ---------------------------------------------------------------------------
// Duplicates.

void hw_property_add_copy(device_node *me, const char *name, const device_property *original) {
  // Only permanent properties can be copied. The copy is permanent itself, so it can serve as the
  // original of a further copy.
  if (original->disposition != disposition_permanent) hw_fatal(me, "Can only duplicate permenant objects");
  // Searched under the original's own name on its owner, since the copy may be given another name.
  // The entry is needed because the initial value is kept there and not in the property.
  const device_property_entry *master = find_entry(original->owner, original->name);
  PROPERTY_ASSERT(me, master != nullptr, "master != NULL");
  // Initial and current values are passed separately, as they differ once hw_property_set_array
  // has changed the original. Both are copied now, so later changes to the original do not reach
  // the copy, and a name already defined on the device is left as it is.
  property_insert(me, name, original->type, master->init_array, master->sizeof_init_array, original->array,
                  original->sizeof_array, original, disposition_permanent);
}
