// The "verilog" target: loadable sections written as a Verilog memory-initialisation text (write only).
#include "kov/simple-formats.h"

#include "support/strings.h"

#include <cstdio>
#include <string>

// Collects the bytes of loadable sections as they are written and turns them into text only when
// the file is finished. The start hook must run first: it hangs the chunk list on the file, where
// the section writer adds to it and the finishing hook walks it. Each chunk becomes an "@" address
// line followed by its data lines. The global width sets how many bytes form a group and is read
// when the lines are built; 0 counts as 1.
unsigned verilog_data_width = 1;

namespace {

constexpr unsigned BYTES_PER_LINE = 16;

struct verilog_file_data {
  kov_chunk_list chunks;
};

verilog_file_data* data_of(kov_file* file) { return static_cast<verilog_file_data*>(file->format_data); }

bool verilog_start_object(kov_file* file) {
  hex_digits_init();
  // Zero-filled, so the chunk list starts empty and a file given no loadable bytes produces no
  // text.
  auto* data = static_cast<verilog_file_data*>(kov_pool_zalloc(file, sizeof(verilog_file_data)));
  if (data == nullptr) return false;
  file->format_data = data;
  return true;
}

bool verilog_write_section_contents(kov_file* file, kov_section* section, const void* bytes, uint64_t offset,
                                    uint64_t count) {
  // Skipped sections still report success, so a caller can pass every section through without
  // filtering.
  if (count == 0 || !kov_is_loadable(section)) return true;
  return kov_chunk_list_add(file, &data_of(file)->chunks, section->lma + offset, bytes, count);
}

void append_byte(std::string& line, uint8_t byte) {
  char pair[2];
  kov_put_hex_byte(pair, byte);
  line.append(pair, 2);
}

// One line of up to 16 bytes, grouped by the data width. Little-endian groups are written most significant byte
// first; otherwise the bytes stay in file order with a blank after every full group.
std::string data_line(const kov_file* file, const uint8_t* bytes, unsigned count) {
  std::string line;
  unsigned width = verilog_data_width == 0 ? 1 : verilog_data_width;
  if (width == 1) {
    for (unsigned i = 0; i < count; ++i) {
      if (i != 0) line += ' ';
      append_byte(line, bytes[i]);
    }
  } else if (file->target->data_order == KOV_LITTLE_ENDIAN) {
    unsigned i = 0;
    // The strict comparison leaves the last group, full or short, to the loop below, so no blank
    // ends the line. With width 4, bytes 01 to 06 give "04030201 0605".
    for (; count - i > width; i += width) {
      for (unsigned j = width; j-- > 0;) append_byte(line, bytes[i + j]);
      line += ' ';
    }
    for (unsigned j = count; j-- > i;) append_byte(line, bytes[j]);
  } else {
    for (unsigned i = 0; i < count; ++i) {
      append_byte(line, bytes[i]);
      // A line that ends on a full group keeps its trailing blank: with width 4, eight bytes give
      // two groups, each followed by one.
      if ((i + 1) % width == 0) line += ' ';
    }
  }
  line += "\r\n";
  return line;
}

bool verilog_write_object(kov_file* file) {
  for (const ihex_data_chunk* chunk = data_of(file)->chunks.head; chunk != nullptr; chunk = chunk->next) {
    char address[24];
    // Eight digits below 4 GiB, sixteen from there on.
    int length = chunk->address < 0x100000000ull
                     ? std::snprintf(address, sizeof address, "@%08llX\r\n", static_cast<unsigned long long>(chunk->address))
                     : std::snprintf(address, sizeof address, "@%016llX\r\n", static_cast<unsigned long long>(chunk->address));
    kov_io_write(address, static_cast<uint64_t>(length), file);
    // A 20-byte chunk gives lines of 16 and 4 bytes under its single address line.
    for (uint64_t done = 0; done < chunk->size; done += BYTES_PER_LINE) {
      uint64_t left = chunk->size - done;
      std::string line = data_line(file, chunk->data + done, left < BYTES_PER_LINE ? static_cast<unsigned>(left) : BYTES_PER_LINE);
      if (kov_io_write(line.data(), line.size(), file) != static_cast<int64_t>(line.size())) return false;
    }
  }
  return true;
}

constexpr kov_target_vector verilog_vector() {
  kov_target_vector v = kov_simple_format_vector("verilog", KOV_FLAVOUR_VERILOG, 0x1bf, 0x177, false);
  v.start_object = verilog_start_object;
  v.finish_object = verilog_write_object;
  v.choose_arch_mach = kov_arch_unknown_is_default;
  v.write_section_contents = verilog_write_section_contents;
  return v;
}

}  // namespace

const kov_target_vector kov_vec_verilog = verilog_vector();
