// Helpers of the raw and text object formats: the buffered character reader, chunk lists, hex text and names.
#include "kov/simple-formats.h"

#include "support/strings.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------------------------
// Character reader

bool kov_char_reader::seek(uint64_t position) {
  // Dropping the buffered block and the remembered end lets a reader be used again after it
  // reported END or FAILED.
  at_ = filled_ = 0;
  end_result_ = 0;
  block_start_ = position;
  return position <= static_cast<uint64_t>(INT64_MAX) && kov_io_seek(file_, static_cast<int64_t>(position), SEEK_SET) == 0;
}

// A short read is a plain end of input unless the I/O layer reported another error; streams that do not set an
// error at their end (callback streams) read as a plain end too.
int kov_char_reader::refill() {
  // The end is sticky: once the input gave out, no further read is tried and each call repeats the
  // same answer.
  if (end_result_ != 0) return end_result_;
  // Advances by the block just used up, so position() stays right across refills. After one full
  // block it moves from 0 to 4096.
  block_start_ += filled_;
  at_ = filled_ = 0;
  // Clears any older error, so that the code examined after a short read belongs to this read.
  kov_set_error(KOV_ERR_NONE);
  int64_t n = kov_io_read(block_, sizeof block_, file_);
  if (n < 0) return end_result_ = FAILED;
  filled_ = static_cast<uint32_t>(n);
  if (filled_ < sizeof block_) {
    kov_error_code code = kov_last_error();
    if (code == KOV_ERR_NONE || code == KOV_ERR_TRUNCATED) {
      kov_set_error(KOV_ERR_TRUNCATED);
      end_result_ = END;
    } else {
      end_result_ = FAILED;
    }
  }
  // A short block that still holds bytes is served first, and its end result appears at the next
  // refill.
  if (filled_ == 0) return end_result_;
  return block_[at_++];
}

bool kov_char_reader::read(char* out, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    int c = next();
    if (c < 0) return false;
    out[i] = static_cast<char>(c);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Chunks

bool kov_chunk_list_add(kov_file* file, kov_chunk_list* list, uint64_t address, const void* bytes, uint64_t count) {
  // Both parts come from the file's pool, and the list is touched only after both allocations
  // succeeded, so a failure leaves it unchanged.
  auto* chunk = static_cast<ihex_data_chunk*>(kov_pool_alloc(file, sizeof(ihex_data_chunk)));
  if (chunk == nullptr) return false;
  auto* data = static_cast<uint8_t*>(kov_pool_alloc(file, count));
  if (data == nullptr) return false;
  std::memcpy(data, bytes, count);
  *chunk = {nullptr, data, address, count};
  if (list->tail == nullptr) {
    list->head = list->tail = chunk;
  } else if (address >= list->tail->address) {
    list->tail->next = chunk;
    list->tail = chunk;
  } else {
    // Walking with a pointer to the link lets an insertion at the head work like one in the
    // middle. The tail's address is above the new one, so the walk stops there at the latest.
    ihex_data_chunk** link = &list->head;
    while (*link != nullptr && (*link)->address < address) link = &(*link)->next;
    chunk->next = *link;
    *link = chunk;
    if (chunk->next == nullptr) list->tail = chunk;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Hex text and names

int kov_hex_pair(const char* text) {
  // The digit table must have been set up by hex_digits_init beforehand. "4F" gives 4 and 15,
  // hence 79.
  unsigned hi = hex_digit_values[static_cast<unsigned char>(text[0])];
  unsigned lo = hex_digit_values[static_cast<unsigned char>(text[1])];
  if (hi == HEX_VALUE_BAD || lo == HEX_VALUE_BAD) return -1;
  return static_cast<int>(hi << 4 | lo);
}

kov_shown_character kov_show_character(int c) {
  kov_shown_character shown{};
  if (char_is_print(c)) {
    shown.text[0] = static_cast<char>(c);
  } else {
    // Masking keeps the number at three digits, so byte 7 shows as \007 and the text with its
    // terminator fits the array.
    std::snprintf(shown.text, sizeof shown.text, "\\%03o", static_cast<unsigned>(c) & 0xff);
  }
  return shown;
}

kov_section* kov_add_numbered_section(kov_file* file, kov_section_flags flags) {
  char name[16];
  // The number is one more than the sections present, so the first is ".sec1". Even a ten-digit
  // number fits the 16 bytes.
  int length = std::snprintf(name, sizeof name, ".sec%u", file->section_count + 1);
  // The section keeps the name pointer it is given, so the local array has to be copied to memory
  // that outlives this call.
  auto* copy = static_cast<char*>(kov_pool_alloc(file, static_cast<uint64_t>(length) + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, name, static_cast<size_t>(length) + 1);
  return kov_add_new_section_flags(file, copy, flags);
}

// ---------------------------------------------------------------------------------------------------------------
// Slots of the frame

kov_file* kov_no_archive_member(kov_file*, kov_file*) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return nullptr;
}

kov_file* kov_no_archive_member_at(kov_file*, uint64_t) {
  kov_set_error(KOV_ERR_INVALID_OPERATION);
  return nullptr;
}

// Setting an architecture fails only for known ones missing from the list.
bool kov_arch_set_or_unknown(kov_file* file, kov_arch_number arch, uint32_t mach) {
  return kov_arch_set_from_list(file, arch, mach) || arch == KOV_ARCH_UNKNOWN;
}

void kov_describe_symbol(kov_file*, kov_symbol* symbol, kov_symbol_info* info) { kov_fill_symbol_info(symbol, info); }

bool kov_read_decoded_section(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count,
                              kov_section_decoder decode) {
  if (count == 0) return true;
  // Also catches a sum that wraps around, as the decoded buffer has exactly the section's size.
  if (offset + count < offset || offset + count > section->size) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  auto* bytes = static_cast<uint8_t*>(section->format_data);
  if (bytes == nullptr) {
    bytes = static_cast<uint8_t*>(kov_pool_alloc(file, section->size));
    if (bytes == nullptr) return false;
    if (!decode(file, section, bytes)) {
      // Releasing back to the buffer drops it along with whatever the decoder allocated after it.
      // The next request then decodes afresh.
      kov_pool_release_to(file, bytes);
      return false;
    }
    // Stored only after success, so a non-null pointer means a completely decoded section.
    section->format_data = bytes;
  }
  std::memcpy(buffer, bytes + offset, count);
  return true;
}

// Files of these formats name no architecture: the unknown one is the default and always fits.
bool kov_arch_unknown_is_default(kov_file* file, kov_arch_number arch, uint32_t mach) {
  if (arch == KOV_ARCH_UNKNOWN) {
    file->arch = &kov_unknown_arch;
    return true;
  }
  return kov_arch_set_from_list(file, arch, mach);
}
