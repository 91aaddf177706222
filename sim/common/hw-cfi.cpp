// The CFI flash device: a NOR flash that answers the Common Flash Interface query and the program, erase,
// status and identifier commands of command set 1, with its contents from a host file or erased.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "sim/common/hw-device.h"
#include "sim/common/sim-io.h"

namespace {

enum cfi_state : int {
  CFI_STATE_READ = 0,
  CFI_STATE_READ_ID = 1,
  CFI_STATE_CFI_QUERY = 2,
  CFI_STATE_PROTECT = 3,
  CFI_STATE_STATUS = 4,
  CFI_STATE_ERASE = 5,
  CFI_STATE_WRITE = 6,
  CFI_STATE_WRITE_BUFFER = 7,
  CFI_STATE_WRITE_BUFFER_CONFIRM = 8,
};

constexpr const char *STATE_NAMES[] = {
    "READ", "READ_ID", "CFI_QUERY", "PROTECT", "STATUS", "ERASE", "WRITE", "WRITE_BUFFER", "WRITE_BUFFER_CONFIRM",
};

// The query table, served from unit offset 0x10; the erase-region information follows it from 0x2d.
constexpr unsigned QUERY_OFFSET = 0x10;
constexpr unsigned REGION_INFO_OFFSET = 0x2d;
constexpr unsigned QUERY_TABLE_SIZE = 29;
// A query command is taken only at this unit offset.
constexpr unsigned QUERY_COMMAND_OFFSET = 0x55;
constexpr unsigned MAX_ERASE_REGIONS = 255;

// Fields of the query table, by byte offset.
enum cfi_query_field : unsigned {
  QUERY_MARKER = 0,          // "QRY"
  PRIMARY_COMMAND_SET = 3,   // 16-bit, little-endian
  ALTERNATE_COMMAND_SET = 7, // 16-bit, little-endian
  VOLTAGES = 11,             // Vcc min, Vcc max, Vpp min, Vpp max
  TIMEOUTS = 15,             // eight bytes
  DEVICE_SIZE_LOG2 = 23,
  WRITE_SIZE_LOG2 = 26,      // 16-bit
  NR_ERASE_REGIONS = 28,
};
constexpr unsigned MAX_VOLTAGES = 4;
constexpr unsigned MAX_TIMEOUTS = 8;

// Status bits of command set 1.
constexpr std::uint8_t STATUS_READY = 0x80;
constexpr std::uint8_t STATUS_ERROR = 0x30;  // erase and program errors: a bad command sequence

struct cfi_erase_block_region {
  std::uint32_t nr_blocks;
  std::uint32_t block_size;
  std::uint32_t start;
  std::uint32_t end;
};

struct cfi_device;

struct cfi_command_set {
  unsigned id;
  void (*setup)(device_node *me, cfi_device &flash);
  // Each answers false for a command (a state) it does not handle.
  bool (*write)(device_node *me, cfi_device &flash, std::uint32_t offset, std::uint8_t command);
  bool (*read)(device_node *me, cfi_device &flash, std::span<std::uint8_t> dest, unsigned unit_offset);
};

struct cfi_device {
  unsigned width;        // bytes per access: 1, 2 or 4
  std::uint32_t size;    // a power of two; offsets are taken modulo it
  std::uint8_t status;
  cfi_state state;
  std::uint8_t *contents;  // size bytes
  std::uint8_t query[QUERY_TABLE_SIZE];
  const cfi_command_set *command_set;
  std::uint8_t *region_info;  // 4 bytes per erase region
  cfi_erase_block_region *regions;
  unsigned nr_regions;
};

cfi_device &flash_of(device_node *me) { return *static_cast<cfi_device *>(me->data); }

unsigned log2_of(std::uint32_t value) {
  unsigned log = 0;
  while (value > 1) {
    value >>= 1;
    ++log;
  }
  return log;
}

void put_le16(std::uint8_t *bytes, unsigned value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t offset_of(const cfi_device &flash, sim_address addr) { return addr & (flash.size - 1); }

unsigned unit_offset_of(const cfi_device &flash, std::uint32_t offset) {
  return flash.width == 2 || flash.width == 4 ? offset / flash.width : offset;
}

// Every byte of an access lies in the contents: the offsets wrap at the device's size.
std::uint8_t &content_at(cfi_device &flash, std::uint32_t offset) { return flash.contents[offset & (flash.size - 1)]; }

// ---------------------------------------------------------------------------
// Command set 1.

void erase_block(cfi_device &flash, std::uint32_t offset) {
  std::uint32_t start = 0, length = flash.size;
  if (flash.nr_regions != 0) {
    const std::span<const cfi_erase_block_region> regions(flash.regions, flash.nr_regions);
    const cfi_erase_block_region *region = nullptr;
    for (const cfi_erase_block_region &r : regions)
      if (r.end > offset) {
        region = &r;
        break;
      }
    if (region == nullptr) return;  // beyond every region
    start = offset & ~(region->block_size - 1);
    length = region->block_size;
  }
  // Regions need not fit the contents: the erase stops at their end.
  if (start >= flash.size) return;
  if (length > flash.size - start) length = flash.size - start;
  std::memset(flash.contents + start, 0xff, length);
}

void intel_cmdset_setup(device_node *, cfi_device &flash) { flash.status = STATUS_READY; }

bool intel_cmdset_write(device_node *, cfi_device &flash, std::uint32_t offset, std::uint8_t command) {
  switch (flash.state) {
    case CFI_STATE_READ:
    case CFI_STATE_READ_ID:
      switch (command) {
        case 0x10:
        case 0x40: flash.state = CFI_STATE_WRITE; return true;  // program: the next write is the data
        case 0x20: flash.state = CFI_STATE_ERASE; return true;  // block erase set-up
        case 0x50: flash.status = STATUS_READY; return true;    // clear status
        case 0x60: flash.state = CFI_STATE_PROTECT; return true;
        default: return false;
      }
    case CFI_STATE_ERASE:
      if (command == 0xd0) {  // erase confirm
        erase_block(flash, offset);
        flash.status &= static_cast<std::uint8_t>(~STATUS_ERROR);
      } else {
        flash.status |= STATUS_ERROR;
      }
      flash.state = CFI_STATE_STATUS;
      return true;
    case CFI_STATE_PROTECT:
      // Lock, lock-down and unlock are accepted and change nothing.
      if (command != 0x01 && command != 0x2f && command != 0xd0) flash.status |= STATUS_ERROR;
      flash.state = CFI_STATE_STATUS;
      return true;
    default: return false;
  }
}

bool intel_cmdset_read(device_node *, cfi_device &flash, std::span<std::uint8_t> dest, unsigned unit_offset) {
  switch (flash.state) {
    case CFI_STATE_STATUS:
    case CFI_STATE_ERASE: dest[0] = flash.status; return true;
    case CFI_STATE_READ_ID: {
      // Identifier codes: manufacturer, device, block lock state, configuration.
      std::uint8_t code[2] = {};
      switch (unit_offset & 0x1ff) {
        case 0: put_le16(code, 0x89); break;
        case 1: put_le16(code, 0xad); break;
        case 2: break;
        case 5: put_le16(code, 0x8000); break;
        default: return false;
      }
      std::memcpy(dest.data(), code, dest.size() < 2 ? dest.size() : 2);
      return true;
    }
    default: return false;
  }
}

constexpr cfi_command_set COMMAND_SETS[] = {
    {1, intel_cmdset_setup, intel_cmdset_write, intel_cmdset_read},
};

// ---------------------------------------------------------------------------
// Registers.

void write_command(device_node *me, cfi_device &flash, std::span<const std::uint8_t> source, sim_address addr) {
  if (source.size() != flash.width) {
    hw_trace_line(me, "write 0x%08lx length %u does not match flash width %u", static_cast<unsigned long>(addr),
                  static_cast<unsigned>(source.size()), flash.width);
    return;
  }
  const std::uint32_t offset = offset_of(flash, addr);
  if (flash.state == CFI_STATE_WRITE) {
    // Programming can only clear bits.
    hw_trace_line(me, "program %#x length %u", offset, static_cast<unsigned>(source.size()));
    for (std::size_t i = 0; i < source.size(); ++i) content_at(flash, offset + static_cast<std::uint32_t>(i)) &= source[i];
    flash.state = CFI_STATE_STATUS;
    return;
  }
  const std::uint8_t command = source[0];
  const cfi_state old_state = flash.state;
  bool handled = true;
  if (command == 0xff || command == 0xf0) {
    flash.state = CFI_STATE_READ;
  } else if (flash.state == CFI_STATE_READ || flash.state == CFI_STATE_READ_ID) {
    if (command == 0x98) {
      if (unit_offset_of(flash, offset) == QUERY_COMMAND_OFFSET) flash.state = CFI_STATE_CFI_QUERY;
    } else if (command == 0x90) {
      flash.state = CFI_STATE_READ_ID;
    } else {
      handled = flash.command_set->write(me, flash, offset, command);
    }
  } else {
    handled = flash.command_set->write(me, flash, offset, command);
  }
  if (!handled) hw_trace_line(me, "unhandled command %#x at %#x", command, offset);
  auto byte = [&](std::size_t i) { return i < source.size() ? static_cast<unsigned>(source[i]) : 0u; };
  hw_trace_line(me, "write 0x%08lx command {%#x,%#x,%#x,%#x}; state %s -> %s", static_cast<unsigned long>(addr),
                byte(0), byte(1), byte(2), byte(3), STATE_NAMES[old_state], STATE_NAMES[flash.state]);
}

// A write is a command, or in the program state the data; either way every byte asked for is taken.
unsigned cfi_io_write(device_node *me, const void *source, int, sim_address addr, unsigned nr_bytes) {
  write_command(me, flash_of(me), {static_cast<const std::uint8_t *>(source), nr_bytes}, addr);
  return nr_bytes;
}

// A read that nothing answers reads as zeros.
unsigned cfi_io_read(device_node *me, void *dest, int, sim_address addr, unsigned nr_bytes) {
  cfi_device &flash = flash_of(me);
  const std::span<std::uint8_t> bytes(static_cast<std::uint8_t *>(dest), nr_bytes);
  std::memset(bytes.data(), 0, bytes.size());
  const std::uint32_t offset = offset_of(flash, addr);
  const unsigned unit_offset = unit_offset_of(flash, offset);
  hw_trace_line(me, "%s read 0x%08lx length %u", STATE_NAMES[flash.state], static_cast<unsigned long>(addr), nr_bytes);
  if (bytes.empty()) return nr_bytes;
  if (flash.state == CFI_STATE_READ) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = content_at(flash, offset + static_cast<std::uint32_t>(i));
  } else if (flash.state == CFI_STATE_CFI_QUERY && unit_offset >= QUERY_OFFSET &&
             unit_offset < REGION_INFO_OFFSET + 4 * flash.nr_regions) {
    bytes[0] = unit_offset - QUERY_OFFSET < QUERY_TABLE_SIZE ? flash.query[unit_offset - QUERY_OFFSET]
                                                              : flash.region_info[unit_offset - REGION_INFO_OFFSET];
  } else if (!flash.command_set->read(me, flash, bytes, unit_offset)) {
    hw_trace_line(me, "unhandled state %s", STATE_NAMES[flash.state]);
  }
  return nr_bytes;
}

// ---------------------------------------------------------------------------
// Finishing: the properties that describe the flash.

// The integer cells of a property, in order.
std::vector<std::uint32_t> integer_cells(device_node *me, const char *name) {
  std::vector<std::uint32_t> cells;
  std::int32_t cell;
  for (unsigned i = 0; hw_property_get_integer_cell(me, name, i, &cell) != 0; ++i)
    cells.push_back(static_cast<std::uint32_t>(cell));
  return cells;
}

std::uint32_t attach_reg_zero(device_node *me) {
  reg_entry reg;
  if (hw_property_get_reg(me, "reg", 0, &reg) == 0) hw_fatal(me, "\"reg\" property must contain three addr/size entries");
  device_node *bus = me->parent;
  int space;
  sim_address address;
  std::uint32_t size;
  bus->unit_address_to_attach_address(bus, &reg.address, &space, &address, me);
  bus->unit_size_to_attach_size(bus, &reg.size, &size, me);
  bus->attach_address(bus, 0, space, address, size, me);
  return size;
}

void take_command_set(device_node *me, cfi_device &flash) {
  const std::vector<std::uint32_t> ids = integer_cells(me, "cmdset");
  if (ids.empty() || ids.size() > 2) hw_fatal(me, "\"cmdset\" property takes 1 or 2 entries");
  for (const cfi_command_set &set : COMMAND_SETS)
    if (set.id == ids[0]) flash.command_set = &set;
  if (flash.command_set == nullptr) hw_fatal(me, "cmdset %i not supported", static_cast<int>(ids[0]));
  put_le16(flash.query + PRIMARY_COMMAND_SET, ids[0]);
  if (ids.size() == 2) put_le16(flash.query + ALTERNATE_COMMAND_SET, ids[1]);
}

void take_width(device_node *me, cfi_device &flash) {
  flash.width = 1;
  if (hw_property_lookup(me, "width") == nullptr) return;
  const auto bits = static_cast<unsigned>(hw_property_get_integer(me, "width"));
  if (bits != 8 && bits != 16 && bits != 32) hw_fatal(me, "\"width\" must be 8 or 16 or 32, not %u", bits);
  flash.width = bits / 8;
}

void take_erase_regions(device_node *me, cfi_device &flash) {
  if (hw_property_lookup(me, "erase_regions") == nullptr) return;
  const std::vector<std::uint32_t> cells = integer_cells(me, "erase_regions");
  if (cells.size() % 2 != 0) hw_fatal(me, "\"erase_regions\" must be specified in sets of 2");
  const std::size_t count = cells.size() / 2;
  flash.regions = static_cast<cfi_erase_block_region *>(hw_alloc_zeroed(me, count * sizeof(cfi_erase_block_region)));
  flash.region_info = static_cast<std::uint8_t *>(hw_alloc_zeroed(me, count * 4));
  std::uint32_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t blocks = cells[2 * i], block_size = cells[2 * i + 1];
    if (blocks > 0x10000) hw_fatal(me, "erase blocks %u too big to fit into region info", blocks);
    if (block_size > 0xffff00) hw_fatal(me, "erase size %u too big to fit into region info", block_size);
    const std::uint64_t end = start + std::uint64_t{blocks} * block_size;
    flash.regions[i] = {blocks, block_size, start, end > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(end)};
    start = flash.regions[i].end;
    put_le16(flash.region_info + 4 * i, blocks - 1);
    put_le16(flash.region_info + 4 * i + 2, block_size / 256);
  }
  // The query table counts the regions in one byte.
  flash.nr_regions = count < MAX_ERASE_REGIONS ? static_cast<unsigned>(count) : MAX_ERASE_REGIONS;
  flash.query[NR_ERASE_REGIONS] = static_cast<std::uint8_t>(flash.nr_regions);
}

void take_query_bytes(device_node *me, cfi_device &flash, const char *name, unsigned first, unsigned max) {
  if (hw_property_lookup(me, name) == nullptr) return;
  const std::vector<std::uint32_t> cells = integer_cells(me, name);
  if (cells.size() > max) hw_fatal(me, "\"%s\" may have only %u arguments", name, max);
  for (std::size_t i = 0; i < cells.size(); ++i) flash.query[first + i] = static_cast<std::uint8_t>(cells[i]);
}

// The contents stay in memory: nothing is written back to the file.
void cfi_delete(device_node *) {}

struct file_closer {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

// The contents: the file's first bytes, the rest erased. The file is only read, whatever "rw" asks for.
void load_contents(device_node *me, cfi_device &flash) {
  flash.contents = static_cast<std::uint8_t *>(hw_alloc_zeroed(me, flash.size));
  std::size_t loaded = 0;
  if (hw_property_lookup(me, "file") != nullptr) {
    const char *name = nullptr;
    const char *mode = nullptr;
    const int count = hw_property_get_string_at(me, "file", 0, &name);
    if (count > 2) hw_fatal(me, "\"file\" may take only one argument");
    if (count == 2 && hw_property_get_string_at(me, "file", 1, &mode) != 0 && std::strcmp(mode, "rw") == 0)
      sim_io_error_printf(me->system, "cfi: sorry, file write support requires mmap()\n");
    const std::unique_ptr<std::FILE, file_closer> file(std::fopen(name, "rb"));
    if (file == nullptr) hw_fatal(me, "unable to read file `%s': %s", name, std::strerror(errno));
    loaded = std::fread(flash.contents, 1, flash.size, file.get());
  }
  std::memset(flash.contents + loaded, 0xff, flash.size - loaded);
}

}  // namespace

void cfi_device_finish(device_node *me) {
  auto *flash = hw_alloc_record<cfi_device>(me);
  me->data = flash;
  me->io_read = cfi_io_read;
  me->io_write = cfi_io_write;
  hw_set_delete_method(me, cfi_delete);
  if (hw_property_lookup(me, "reg") == nullptr) hw_fatal(me, "Missing \"reg\" property");
  if (hw_property_lookup(me, "cmdset") == nullptr) hw_fatal(me, "Missing \"cmdset\" property");
  const std::uint32_t attached = attach_reg_zero(me);
  take_command_set(me, *flash);
  flash->size = hw_property_lookup(me, "size") != nullptr ? static_cast<std::uint32_t>(hw_property_get_integer(me, "size"))
                                                          : attached;
  // Offsets are taken modulo the size, which is a mask only for a power of two.
  if (flash->size == 0 || (flash->size & (flash->size - 1)) != 0)
    hw_fatal(me, "\"size\" must be a power of two, not %u", flash->size);
  flash->query[DEVICE_SIZE_LOG2] = static_cast<std::uint8_t>(log2_of(flash->size));
  take_width(me, *flash);
  if (hw_property_lookup(me, "write_size") != nullptr)
    put_le16(flash->query + WRITE_SIZE_LOG2, log2_of(static_cast<std::uint32_t>(hw_property_get_integer(me, "write_size"))));
  take_erase_regions(me, *flash);
  take_query_bytes(me, *flash, "voltage", VOLTAGES, MAX_VOLTAGES);
  take_query_bytes(me, *flash, "timeout", TIMEOUTS, MAX_TIMEOUTS);
  load_contents(me, *flash);
  std::memcpy(flash->query + QUERY_MARKER, "QRY", 3);
  flash->state = CFI_STATE_READ;
  flash->command_set->setup(me, *flash);
}
