// Compressed sections: the ELF and "ZLIB" headers, bounded decompression on read, and compression for writing.
#include "kov/kov.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

// Recognises, inflates, writes and converts compressed sections in two forms: an ELF header of 12
// or 24 bytes signalled by a section flag, or the text "ZLIB" and a size. On reading,
// kov_init_section_decompress_status swaps the section's stored size for its uncompressed one, and
// kov_get_full_section_contents later uses both sizes to read and inflate the data. On writing,
// kov_compress_section_contents compresses a buffer, or inflates or re-heads one already
// compressed, and stores the result in the section. These steps communicate through the section's
// size, compressed_size, contents and compress_status, so they must change together. While this
// pointer is null, no section is seen as having the ELF flag.
const kov_elf_support* kov_elf_hooks = nullptr;

namespace {

// Four letters of "ZLIB" plus an eight-byte big-endian size.
constexpr int ZLIB_HEADER_SIZE = 12;
constexpr uint32_t ELFCOMPRESS_ZLIB = 1;

bool is_elf(const kov_file* file) { return file->target != nullptr && file->target->flavour == KOV_FLAVOUR_ELF; }

bool has_compressed_flag(const kov_file* file, const kov_section* section) {
  return is_elf(file) && kov_elf_hooks != nullptr && section != nullptr &&
         kov_elf_hooks->section_has_compressed_flag(file, section);
}

// Without the hooks, the class is inferred from the address width: anything above 32 bits counts
// as 64.
unsigned class_bits(const kov_file* file) {
  if (kov_elf_hooks != nullptr) return kov_elf_hooks->class_bits(file);
  return kov_file_address_bits(file) > 32 ? 64 : 32;
}

// Reads the first bytes of a section as they are in the file.
bool read_raw_head(kov_file* file, kov_section* section, uint8_t* buffer, unsigned count) {
  // The status is set to none for the read so that the stored header bytes come back rather than
  // inflated data, and it is restored whether or not the read succeeds.
  unsigned saved = section->compress_status;
  section->compress_status = KOV_COMPRESS_STATUS_NONE;
  bool ok = kov_read_section_contents(file, section, buffer, 0, count);
  section->compress_status = saved;
  return ok;
}

// A claimed uncompressed size that no zlib stream of that length can produce is refused before allocation.
// Bytes read from a file cannot be more than the file holds: a larger claim is refused before anything is
// allocated for it.
bool refuse_size_past_file(kov_file* file, kov_section* section, uint64_t size, uint64_t file_size) {
  // The result is false on every path, so callers can report, set the error and fail in a single
  // return statement.
  kov_report_error("error: %pB(%pA) section size (%#llx bytes) is larger than file size (%#llx bytes)", file, section,
                   static_cast<unsigned long long>(size), static_cast<unsigned long long>(file_size));
  kov_set_error(KOV_ERR_NO_MEMORY);
  return false;
}

// Decides from the two sizes alone, before memory is spent, whether a claimed size can be
// believed. The constant 64 leaves room for very small inputs: with zero compressed bytes, a claim
// of 64 passes and 65 fails.
bool plausible_uncompressed_size(uint64_t uncompressed, uint64_t compressed) {
  if (uncompressed > KOV_MAX_DECOMPRESSED_SIZE) return false;
  // The claim is already under the absolute limit here, so a huge compressed size needs no ratio
  // test, and returning early keeps the multiplication below from working on unbounded values.
  if (compressed > KOV_MAX_DECOMPRESSED_SIZE) return true;
  return uncompressed <= compressed * KOV_MAX_COMPRESSION_RATIO + 64;
}

}  // namespace

// Returns 0 for the "ZLIB" form as well as for no compression, so callers that know the data is
// compressed turn 0 into 12 themselves. With a section, its own flag decides; with null, the
// file's flags tell which form is to be written.
int kov_compression_header_size(kov_file* file, const kov_section* section) {
  if (!is_elf(file)) return 0;
  bool elf_form = section != nullptr ? has_compressed_flag(file, section) : (file->flags & KOV_FILE_COMPRESS_GABI) != 0;
  if (!elf_form) return 0;
  return class_bits(file) == 32 ? 12 : 24;
}

// Both output values are written only on success. The buffer must hold the full header for the
// file's class, 12 or 24 bytes.
bool kov_parse_compression_header(kov_file* file, const uint8_t* bytes, const kov_section* section, uint64_t* size,
                                  unsigned* alignment_power) {
  if (!has_compressed_flag(file, section)) return false;
  const kov_target_vector* t = file->target;
  uint64_t type, ch_size, align;
  if (class_bits(file) == 32) {
    type = t->load_data_u32(bytes);
    ch_size = t->load_data_u32(bytes + 4);
    align = t->load_data_u32(bytes + 8);
  } else {
    type = t->load_data_u32(bytes);
    // In the 64-bit layout the type is followed by four bytes that are skipped here, which puts
    // the size at offset 8 and the alignment at 16.
    ch_size = t->load_data_u64(bytes + 8);
    align = t->load_data_u64(bytes + 16);
  }
  // The mask test accepts powers of two: 8 & 7 is 0 and passes, while 12 & 11 is 8 and is refused.
  // Zero passes it too.
  if (type != ELFCOMPRESS_ZLIB || (align & (align - 1)) != 0) return false;
  *size = ch_size;
  *alignment_power = kov_ceil_log2(align);
  return true;
}

// Must be called while section->size is still the uncompressed size and alignment_power still the
// original, because both are recorded in the header. Callers set the stored size afterwards. The
// buffer needs room for the header that kov_compression_header_size gives for a null section, or
// 12 bytes if that is 0.
void kov_update_compression_header(kov_file* file, uint8_t* buffer, kov_section* section) {
  if ((file->flags & KOV_FILE_COMPRESS) == 0) kov_internal_abort(__FILE__, __LINE__, "kov_update_compression_header");
  const kov_target_vector* t = file->target;
  if (is_elf(file) && (file->flags & KOV_FILE_COMPRESS_GABI) != 0 && kov_elf_hooks != nullptr) {
    // Taken before alignment_power is overwritten below. A section with power 4 records 16 in its
    // header, then gets power 2 or 3 itself, to suit the header's 4-byte or 8-byte fields.
    uint64_t align = uint64_t{1} << section->alignment_power;
    if (class_bits(file) == 32) {
      t->store_data_32(ELFCOMPRESS_ZLIB, buffer);
      t->store_data_32(section->size, buffer + 4);
      t->store_data_32(align, buffer + 8);
      section->alignment_power = 2;
      kov_elf_hooks->set_compressed_flag(file, section, true, 4);
    } else {
      t->store_data_32(ELFCOMPRESS_ZLIB, buffer);
      t->store_data_32(0, buffer + 4);
      t->store_data_64(section->size, buffer + 8);
      t->store_data_64(align, buffer + 16);
      section->alignment_power = 3;
      kov_elf_hooks->set_compressed_flag(file, section, true, 8);
    }
    return;
  }
  // This form is recognised by its leading text, so the ELF flag has to be cleared or a reader
  // would parse the letters as an ELF header.
  if (is_elf(file) && kov_elf_hooks != nullptr) kov_elf_hooks->set_compressed_flag(file, section, false, 0);
  std::memcpy(buffer, "ZLIB", 4);
  kov_store_be64(section->size, buffer + 4);
  // This header has no alignment field, so the original alignment is not kept in it.
  section->alignment_power = 0;
}

// Combines the result and header_size to tell the cases apart: true with 12 or 24 is a valid ELF
// header, true with 0 is the "ZLIB" form, and true with -1 is a flagged section whose header
// cannot be used. False means not compressed or not readable, with the size left at the section's
// own.
bool kov_is_section_compressed_with_header(kov_file* file, kov_section* section, int* header_size,
                                           uint64_t* uncompressed_size, unsigned* alignment_power) {
  int size = kov_compression_header_size(file, section);
  // Guards the 24-byte array below, which is sized for the largest header.
  if (size > 24) kov_internal_abort(__FILE__, __LINE__, "kov_is_section_compressed_with_header");
  *header_size = size;
  *uncompressed_size = section->size;
  *alignment_power = 0;
  uint8_t head[24];
  unsigned wanted = size != 0 ? static_cast<unsigned>(size) : ZLIB_HEADER_SIZE;
  if (!read_raw_head(file, section, head, wanted)) return false;
  if (size != 0) {
    if (!kov_parse_compression_header(file, head, section, uncompressed_size, alignment_power)) *header_size = -1;
    return true;
  }
  if (std::memcmp(head, "ZLIB", 4) != 0) return false;
  // A string table may begin with the text "ZLIB" followed by more text.
  if (std::strcmp(section->name, ".debug_str") == 0 && head[4] >= 0x20 && head[4] < 0x7f) return false;
  *uncompressed_size = kov_load_be64(head + 4);
  return true;
}

bool kov_section_is_compressed(kov_file* file, kov_section* section) {
  int header_size;
  uint64_t size;
  unsigned power;
  // A flagged section with a bad header returns true from the call, so -1 has to be excluded
  // separately.
  return kov_is_section_compressed_with_header(file, section, &header_size, &size, &power) && header_size != -1 &&
         size != 0;
}

// Switches a section to inflating on read. It accepts only a section whose size has not been
// altered and whose contents are not loaded, and every check comes before the first change, so a
// failure leaves the section as it was.
bool kov_init_section_decompress_status(kov_file* file, kov_section* section) {
  if (section->raw_size != 0 || section->contents != nullptr || section->compress_status != KOV_COMPRESS_STATUS_NONE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  int size = kov_compression_header_size(file, section);
  uint8_t head[24];
  unsigned wanted = size != 0 ? static_cast<unsigned>(size) : ZLIB_HEADER_SIZE;
  if (!read_raw_head(file, section, head, wanted)) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  uint64_t uncompressed = 0;
  unsigned power = 0;
  if (size != 0) {
    if (!kov_parse_compression_header(file, head, section, &uncompressed, &power)) {
      kov_set_error(KOV_ERR_WRONG_FORMAT);
      return false;
    }
  } else if (std::memcmp(head, "ZLIB", 4) == 0) {
    uncompressed = kov_load_be64(head + 4);
  } else {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  if (!plausible_uncompressed_size(uncompressed, section->size)) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  // The stored size must be saved before size is overwritten. A section of 500 stored bytes that
  // claims 2000 ends with compressed_size 500 and size 2000.
  section->compressed_size = section->size;
  section->size = uncompressed;
  section->alignment_power = power;
  section->compress_status = KOV_COMPRESS_STATUS_DECOMPRESS_ON_READ;
  return true;
}

// Succeeds only if the output is filled exactly. Input left over after that is ignored, while
// input that runs out early gives false.
bool kov_inflate_buffer(const uint8_t* input, uint64_t input_size, uint8_t* output, uint64_t output_size) {
  // zlib counts in 32 bits; sections this large are refused before anything is read.
  if (input_size > UINT32_MAX || output_size > UINT32_MAX) return false;
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(input_size);
  stream.next_out = output;
  stream.avail_out = static_cast<uInt>(output_size);
  int rc = inflateInit(&stream);
  // Several zlib streams may follow one another: each end resets the state for the next.
  while (rc == Z_OK && stream.avail_in > 0 && stream.avail_out > 0) {
    // Z_FINISH demands a whole stream in one call, so a truncated stream, or one larger than the
    // remaining output, does not return Z_STREAM_END and ends the loop with a failing code. For
    // 100 bytes of output, streams of 60 and 40 take two passes.
    rc = inflate(&stream, Z_FINISH);
    if (rc != Z_STREAM_END) break;
    rc = inflateReset(&stream);
  }
  int end = inflateEnd(&stream);
  return rc == Z_OK && end == Z_OK && stream.avail_out == 0;
}

// Checks a size before memory is allocated for it. A file size of 0 is treated as unknown and
// turns the comparison with the file off.
bool kov_section_size_within_file(kov_file* file, kov_section* section, uint64_t size) {
  // Sections the linker made, sections without contents in the file, and contents already in memory are not read
  // from the file; an mmo file's sections are built from records, not stored whole.
  constexpr kov_section_flags not_read = KOV_SEC_LINKER_CREATED | KOV_SEC_IN_MEMORY;
  if ((section->flags & not_read) != 0 || (section->flags & KOV_SEC_HAS_CONTENTS) == 0 ||
      file->target->flavour == KOV_FLAVOUR_MMO)
    return true;
  uint64_t file_size = kov_io_file_size(file);
  if (section->compress_status == KOV_COMPRESS_STATUS_DECOMPRESS_ON_READ) {
    // The file holds the compressed bytes; the size asked for is what inflating them gives, which zlib bounds.
    const uint64_t compressed = section->compressed_size;
    if (file_size != 0 && compressed > file_size) return refuse_size_past_file(file, section, compressed, file_size);
    if (plausible_uncompressed_size(size, compressed)) return true;
    kov_report_error("error: %pB(%pA) section size (%#llx bytes) is more than its %#llx compressed bytes can hold",
                     file, section, static_cast<unsigned long long>(size),
                     static_cast<unsigned long long>(compressed));
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  if (file_size == 0 || size <= file_size) return true;
  return refuse_size_past_file(file, section, size, file_size);
}

// With a null *buffer, memory is allocated and passes to the caller; otherwise the caller's buffer
// must hold the full size. Memory allocated here is freed on failure, and a caller's buffer is
// not. A size of 0 succeeds and sets *buffer to null, even if the caller passed one.
bool kov_get_full_section_contents(kov_file* file, kov_section* section, uint8_t** buffer) {
  // raw_size, when set, takes precedence over size, except in a file being written.
  uint64_t size = file->direction == KOV_DIR_WRITE ? section->size
                  : section->raw_size != 0         ? section->raw_size
                                                   : section->size;
  if (size == 0) {
    *buffer = nullptr;
    return true;
  }
  switch (section->compress_status) {
    // Despite the name of the state, nothing is inflated here: the contents are in memory and are
    // copied as they stand.
    case KOV_COMPRESS_STATUS_COMPRESSED: {
      if (section->contents == nullptr) return false;
      uint8_t* out = *buffer;
      if (out == nullptr) out = static_cast<uint8_t*>(kov_heap_alloc(size));
      if (out == nullptr) return false;
      // The caller may pass the section's own contents as the buffer, and copying them onto
      // themselves must be avoided.
      if (out != section->contents) std::memcpy(out, section->contents, size);
      *buffer = out;
      return true;
    }
    case KOV_COMPRESS_STATUS_DECOMPRESS_ON_READ: {
      uint64_t compressed = section->compressed_size;
      uint64_t file_size = kov_io_file_size(file);
      if (file_size != 0 && compressed > file_size) return refuse_size_past_file(file, section, compressed, file_size);
      if (!plausible_uncompressed_size(size, compressed)) {
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      int header = kov_compression_header_size(file, section);
      // This status is set only for sections with a recognised header, so a size of 0 here means
      // the "ZLIB" form.
      if (header == 0) header = ZLIB_HEADER_SIZE;
      if (compressed < static_cast<uint64_t>(header)) {
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      auto* raw = static_cast<uint8_t*>(kov_heap_alloc(compressed));
      if (raw == nullptr) return false;
      // The section is made to look like a plain one of the stored length, so that the read
      // returns compressed bytes. The fields are put back before the result is checked, so a
      // failed read does not leave them changed.
      uint64_t saved_size = section->size, saved_raw = section->raw_size;
      section->compress_status = KOV_COMPRESS_STATUS_NONE;
      section->raw_size = 0;
      section->size = compressed;
      bool read = kov_read_section_contents(file, section, raw, 0, compressed);
      section->compress_status = KOV_COMPRESS_STATUS_DECOMPRESS_ON_READ;
      section->raw_size = saved_raw;
      section->size = saved_size;
      if (!read) {
        std::free(raw);
        return false;
      }
      bool allocated = *buffer == nullptr;
      uint8_t* out = allocated ? static_cast<uint8_t*>(kov_heap_alloc(size)) : *buffer;
      if (out == nullptr) {
        std::free(raw);
        return false;
      }
      // The stored size includes the header, so 500 stored bytes with a 24-byte header give 476
      // bytes of zlib data.
      bool ok = kov_inflate_buffer(raw + header, compressed - static_cast<uint64_t>(header), out, size);
      std::free(raw);
      if (!ok) {
        kov_set_error(KOV_ERR_BAD_VALUE);
        if (allocated) std::free(out);
        return false;
      }
      *buffer = out;
      return true;
    }
    case KOV_COMPRESS_STATUS_NONE: {
      bool allocated = *buffer == nullptr;
      // The size is checked against the file only when it is about to drive an allocation.
      if (allocated && !kov_section_size_within_file(file, section, size)) return false;
      uint8_t* out = allocated ? static_cast<uint8_t*>(kov_heap_alloc(size)) : *buffer;
      if (out == nullptr) {
        if (kov_last_error() == KOV_ERR_NO_MEMORY)
          kov_report_error("error: %pB(%pA) is too large (%#llx bytes)", file, section,
                           static_cast<unsigned long long>(size));
        return false;
      }
      if (!kov_read_section_contents(file, section, out, 0, size)) {
        if (allocated) std::free(out);
        return false;
      }
      *buffer = out;
      return true;
    }
    default:
      kov_internal_abort(__FILE__, __LINE__, "kov_get_full_section_contents");
  }
}

// Stores the pointer without copying, so the memory must outlive its use by the section. Leaving
// the decompress-on-read state makes later full reads copy these bytes instead of inflating the
// file's again.
void kov_section_set_cached_contents(kov_section* section, uint8_t* contents) {
  if (section->compress_status == KOV_COMPRESS_STATUS_DECOMPRESS_ON_READ)
    section->compress_status = KOV_COMPRESS_STATUS_COMPRESSED;
  section->contents = contents;
  section->flags |= KOV_SEC_IN_MEMORY;
}

// Returns 0 on failure, and then the buffer has not been freed. On success the buffer is consumed:
// it is either freed, so it must come from the heap, or kept as the section's contents. The result
// is the uncompressed size if existing data was inflated and the size passed in otherwise, so the
// stored size must be taken from section->size.
uint64_t kov_compress_section_contents(kov_file* file, kov_section* section, uint8_t* buffer, uint64_t size) {
  int new_header = kov_compression_header_size(file, nullptr);
  if (new_header == 0) new_header = ZLIB_HEADER_SIZE;
  int old_header;
  uint64_t uncompressed;
  unsigned power;
  // Whether the data is already compressed is decided from the section's bytes in the file, so the
  // buffer must hold those same stored bytes, header included.
  if (kov_is_section_compressed_with_header(file, section, &old_header, &uncompressed, &power)) {
    if (old_header == -1) kov_internal_abort(__FILE__, __LINE__, "kov_compress_section_contents");
    if (old_header == 0) old_header = ZLIB_HEADER_SIZE;
    if (size < static_cast<uint64_t>(old_header)) {
      kov_set_error(KOV_ERR_BAD_VALUE);
      return 0;
    }
    uint8_t* data = buffer + old_header;
    uint64_t data_size = size - static_cast<uint64_t>(old_header);
    // Data that would not be smaller with the new header is stored inflated. With a 24-byte header
    // and 100 bytes of data, 120 uncompressed bytes are inflated because 120 is below 124, while
    // 200 stay compressed and only change header.
    if (uncompressed < static_cast<uint64_t>(new_header) + data_size) {
      if (!plausible_uncompressed_size(uncompressed, data_size)) {
        kov_set_error(KOV_ERR_BAD_VALUE);
        return 0;
      }
      auto* block = static_cast<uint8_t*>(kov_pool_alloc(file, uncompressed));
      if (block == nullptr) return 0;
      if (!kov_inflate_buffer(data, data_size, block, uncompressed)) {
        kov_set_error(KOV_ERR_BAD_VALUE);
        kov_pool_release_to(file, block);
        return 0;
      }
      std::free(buffer);
      section->contents = block;
      section->size = uncompressed;
      section->alignment_power = power;
      section->compress_status = KOV_COMPRESS_STATUS_COMPRESSED;
      return uncompressed;
    }
    auto* block = static_cast<uint8_t*>(kov_pool_alloc(file, static_cast<uint64_t>(new_header) + data_size));
    if (block == nullptr) return 0;
    // The header writer records section->size, so it holds the uncompressed size for that call and
    // gets the stored size afterwards.
    section->size = uncompressed;
    kov_update_compression_header(file, block, section);
    std::memcpy(block + new_header, data, data_size);
    std::free(buffer);
    section->contents = block;
    section->size = static_cast<uint64_t>(new_header) + data_size;
    section->compress_status = KOV_COMPRESS_STATUS_COMPRESSED;
    return size;
  }
  // compressBound gives the worst case, so the compressor cannot run out of room even on data that
  // grows.
  uLong bound = compressBound(static_cast<uLong>(size));
  auto* block = static_cast<uint8_t*>(kov_pool_alloc(file, static_cast<uint64_t>(new_header) + bound));
  if (block == nullptr) return 0;
  uLongf compressed = bound;
  if (compress(block + new_header, &compressed, buffer, static_cast<uLong>(size)) != Z_OK) {
    kov_pool_release_to(file, block);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return 0;
  }
  // Compression is kept only if it saves space, header included. For 100 bytes and a 12-byte
  // header, 90 compressed bytes make 102 and the plain buffer stays, while 80 make 92 and are
  // stored.
  if (static_cast<uint64_t>(new_header) + compressed >= size) {
    kov_pool_release_to(file, block);
    section->compress_status = KOV_COMPRESS_STATUS_NONE;
    section->contents = buffer;
    return size;
  }
  // Has to come before section->size changes, since the header takes the uncompressed size from
  // it.
  kov_update_compression_header(file, block, section);
  std::free(buffer);
  section->contents = block;
  section->size = static_cast<uint64_t>(new_header) + compressed;
  section->compress_status = KOV_COMPRESS_STATUS_COMPRESSED;
  return size;
}

// Loads the section and compresses it in memory. The status must be none, so the bytes are loaded
// as stored, and an existing compression header reaches the next step intact for conversion.
bool kov_compress_section_on_read(kov_file* file, kov_section* section) {
  if (file->direction != KOV_DIR_READ || section->size == 0 || section->raw_size != 0 || section->contents != nullptr ||
      section->compress_status != KOV_COMPRESS_STATUS_NONE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  uint8_t* buffer = nullptr;
  if (!kov_get_full_section_contents(file, section, &buffer)) return false;
  return kov_compress_section_contents(file, section, buffer, section->size) != 0;
}

// On success the caller gives up the buffer, which is freed or becomes the section's contents, and
// must not use or free it again. The section must have no contents or compressed size yet.
bool kov_compress_section_for_output(kov_file* file, kov_section* section, uint8_t* buffer) {
  if (file->direction != KOV_DIR_WRITE || section->size == 0 || buffer == nullptr || section->contents != nullptr ||
      section->compressed_size != 0 || section->compress_status != KOV_COMPRESS_STATUS_NONE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  return kov_compress_section_contents(file, section, buffer, section->size) != 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Copying a compressed section between ELF classes: the header grows from 12 to 24 bytes or shrinks back.

namespace {

// True when the copy changes the ELF class of a section that may carry a compression header. Program property
// notes change size with the class too, but their form belongs to the property code and they are copied as they are.
bool changes_class(kov_file* input, kov_section* section, kov_file* output) {
  if (!is_elf(input) || !is_elf(output) || kov_elf_hooks == nullptr) return false;
  if (class_bits(input) == class_bits(output)) return false;
  if (std::strcmp(section->name, ".note.zul.property") == 0) return false;
  // An input opened for decompression delivers inflated data, which has no header to convert.
  return (input->flags & KOV_FILE_DECOMPRESS) == 0;
}

}  // namespace

// Predicts the size that kov_recode_section_contents produces, so the two must apply the same
// conditions. A 100-byte section with a 12-byte header becomes 112 bytes, and one with a 24-byte
// header shrinks by 12.
uint64_t kov_converted_section_size(kov_file* input, kov_section* section, kov_file* output, uint64_t size) {
  if (!changes_class(input, section, output)) return size;
  int header = kov_compression_header_size(input, section);
  if (header == 12) return size + 12;
  if (header == 24) return size - 12;
  return size;
}

// Rewrites only the header; the zlib data is moved unchanged. Growing replaces *buffer and frees
// the old one, so it must be a heap block, while shrinking works in place. When there is nothing
// to convert, it returns true and changes nothing.
bool kov_recode_section_contents(kov_file* input, kov_section* section, kov_file* output, uint8_t** buffer,
                                 uint64_t* size) {
  if (!changes_class(input, section, output)) return true;
  int header = kov_compression_header_size(input, section);
  if (header == 0) return true;
  uint64_t octets = *size;
  if (octets < static_cast<uint64_t>(header)) return false;
  const kov_target_vector* in = input->target;
  const kov_target_vector* out = output->target;
  uint8_t* old = *buffer;
  if (header == 12) {
    // Fields are read with the input's functions and written with the output's, so a difference in
    // byte order between the files is handled too.
    uint64_t ch_size = in->load_data_u32(old + 4), align = in->load_data_u32(old + 8);
    auto* grown = static_cast<uint8_t*>(kov_heap_alloc(octets + 12));
    if (grown == nullptr) return false;
    out->store_data_32(ELFCOMPRESS_ZLIB, grown);
    out->store_data_32(0, grown + 4);
    out->store_data_64(ch_size, grown + 8);
    out->store_data_64(align, grown + 16);
    std::memcpy(grown + 24, old + 12, octets - 12);
    std::free(old);
    *buffer = grown;
    *size = octets + 12;
  } else {
    // Both values are read before any store, because the new alignment at offset 8 overwrites the
    // old size field in the same buffer.
    uint64_t ch_size = in->load_data_u64(old + 8), align = in->load_data_u64(old + 16);
    out->store_data_32(ELFCOMPRESS_ZLIB, old);
    out->store_data_32(ch_size, old + 4);
    out->store_data_32(align, old + 8);
    // Source and destination overlap whenever there are more than 12 bytes of data, which memcpy
    // does not allow.
    std::memmove(old + 12, old + 24, octets - 24);
    *size = octets - 12;
  }
  return true;
}
