// ELF file probes (object and core) for both classes, the per-file data and the core-file queries.
#include "kov/elf.h"
#include "kov/kov-internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <vector>

namespace {

// What distinguishes the two classes for the probes.
struct elf_class_desc {
  uint8_t elf_class;
  // Compared with the backend's size_ops, so that a backend of one class does not take a file of
  // the other.
  unsigned address_bits;
  // The probes read this many bytes into 64-byte arrays, so it must not exceed 64.
  unsigned file_header_size;
  unsigned section_header_size;
  unsigned segment_header_size;
  void (*decode_file_header)(const kov_file*, const void*, elf_file_header*);
  void (*decode_section_header)(kov_file*, const void*, elf_section_header*);
  void (*decode_segment_header)(const kov_file*, const void*, elf_segment_header*);
};

constexpr elf_class_desc ELF64_CLASS = {elf::ELFCLASS64,          64, 64, 64, 56, elf64_decode_file_header,
                                        elf64_decode_section_header, elf64_decode_segment_header};
constexpr elf_class_desc ELF32_CLASS = {elf::ELFCLASS32,          32, 52, 40, 32, elf32_decode_file_header,
                                        elf32_decode_section_header, elf32_decode_segment_header};

// Both limits are applied before the header tables are allocated, so a count taken from the file
// cannot by itself request a huge table.
constexpr uint32_t MAX_SECTION_HEADERS = 0x3333333;
constexpr uint32_t MAX_CORE_SEGMENTS = 0x4924924;

// Probe steps report failure as null plus the last error, and success as kov_no_cleanup, so
// callers compare the result with null.
kov_probe_cleanup_fn wrong_format() {
  kov_set_error(KOV_ERR_WRONG_FORMAT);
  return nullptr;
}

// A short read is the file's fault (wrong format) unless the host failed.
kov_probe_cleanup_fn short_read() {
  if (kov_last_error() == KOV_ERR_SYSTEM_CALL) return nullptr;
  return wrong_format();
}

// Anything but the full count is a failure, including an I/O error.
bool read_exact(kov_file* file, void* buffer, uint64_t count) {
  return kov_io_read(buffer, count, file) == static_cast<int64_t>(count);
}

bool seek_to(kov_file* file, uint64_t position) {
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  return kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) == 0;
}

// The version byte is checked for objects and embedded images, while probe_core leaves it out.
bool ident_matches(const uint8_t* ident, const elf_class_desc& cls, bool check_version) {
  if (ident[0] != 0x7f || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return false;
  if (check_version && ident[elf::EI_VERSION] != elf::EV_CURRENT) return false;
  return ident[elf::EI_CLASS] == cls.elf_class;
}

bool byte_order_matches(const kov_file* file, uint8_t data) {
  if (data == elf::ELFDATA2LSB) return file->target->header_order == KOV_LITTLE_ENDIAN;
  if (data == elf::ELFDATA2MSB) return file->target->header_order == KOV_BIG_ENDIAN;
  // Any other data encoding byte matches neither byte order and is refused.
  return false;
}

bool machine_accepted(const elf_backend_hooks* hooks, unsigned machine) {
  // A machine number of 0 marks a generic backend, which takes any machine. An alternative code of
  // 0 means that none is set, so it must not match a file whose e_machine is 0.
  if (hooks->machine_number == 0) return true;
  if (static_cast<unsigned>(hooks->machine_number) == machine) return true;
  if (hooks->alt_machine_code_1 != 0 && static_cast<unsigned>(hooks->alt_machine_code_1) == machine) return true;
  return hooks->alt_machine_code_2 != 0 && static_cast<unsigned>(hooks->alt_machine_code_2) == machine;
}

// Machines whose dynamic sections may link to the reserved indices 0xff00 and 0xff01.
bool machine_allows_reserved_link(unsigned machine) {
  switch (machine) {
    case 2: case 3: case 6: case 11: case 18: case 43: case 62: return true;
    default: return false;
  }
}

// For 16, 16 & 15 is 0; for 24, 24 & 23 is 16, so 24 is refused. Zero passes because 0 & anything
// is 0.
bool is_power_of_two_or_zero(uint64_t v) { return (v & (v - 1)) == 0; }

// Extended numbering: header 0 carries counts that do not fit the file header.
kov_probe_cleanup_fn read_header_zero(kov_file* file, const elf_class_desc& cls, elf_file_data* d,
                                      elf_section_header* zero) {
  elf_file_header& h = d->header;
  std::vector<uint8_t> raw(cls.section_header_size);
  if (!seek_to(file, h.e_shoff) || !read_exact(file, raw.data(), raw.size())) return short_read();
  cls.decode_section_header(file, raw.data(), zero);
  // A section table with e_shnum 0 keeps its real count in sh_size of header 0. A count of 0 there
  // as well, or one beyond the usable range, makes the table meaningless.
  if (h.e_shnum == 0) {
    uint64_t count = zero->sh_size;
    if (count == 0 || count >= 0xffffff00 || count > UINT32_MAX) return wrong_format();
    h.e_shnum = static_cast<uint32_t>(count);
  }
  if (h.e_shstrndx == elf::FILE_SHN_XINDEX) h.e_shstrndx = zero->sh_link;
  // A zero sh_info leaves e_phnum unchanged, so the marker value is then taken as the literal
  // count.
  if (h.e_phnum == elf::PN_XNUM && zero->sh_info != 0) h.e_phnum = zero->sh_info;
  return kov_no_cleanup;
}

// Reads headers 1..n-1 in one piece; the probe has already proved that the last one lies within the file.
kov_probe_cleanup_fn read_section_headers(kov_file* file, const elf_class_desc& cls, elf_file_data* d,
                                          const elf_section_header& zero) {
  const elf_file_header& h = d->header;
  uint32_t count = h.e_shnum;
  // The tables come from the file's pool, so they live as long as the file and need no release on
  // the error paths below.
  auto* records = static_cast<elf_section_header*>(kov_pool_zalloc(file, uint64_t{count} * sizeof(elf_section_header)));
  auto** pointers = static_cast<elf_section_header**>(kov_pool_zalloc(file, uint64_t{count} * sizeof(void*)));
  auto* building = static_cast<uint8_t*>(kov_pool_zalloc(file, count));
  if (records == nullptr || pointers == nullptr || building == nullptr) return nullptr;
  d->section_headers = pointers;
  d->being_built = building;
  d->section_count = count;
  // Header 0 is passed in already decoded, so just the remaining headers are read from disk.
  records[0] = zero;
  for (uint32_t i = 0; i < count; i++) pointers[i] = &records[i];
  if (count == 1) return kov_no_cleanup;

  // For 5 ELF32 headers this is 4 * 40 = 160 bytes, starting one record after e_shoff.
  uint64_t rest = uint64_t{count - 1} * cls.section_header_size;
  std::vector<uint8_t> raw;
  raw.resize(rest);
  if (!seek_to(file, h.e_shoff + cls.section_header_size) || !read_exact(file, raw.data(), rest)) return short_read();
  const elf_backend_hooks* hooks = elf_hooks(file);
  for (uint32_t i = 1; i < count; i++) {
    elf_section_header* s = &records[i];
    cls.decode_section_header(file, raw.data() + uint64_t{i - 1} * cls.section_header_size, s);
    // sh_link is an index into this table, so it has to be in range before later code follows it;
    // two reserved values are let through for the machines listed above.
    if (s->sh_link >= count) {
      bool reserved = s->sh_link == 0xff00 || s->sh_link == 0xff01;
      if (!(reserved && machine_allows_reserved_link(h.e_machine))) return wrong_format();
    }
    // sh_info is a section index for relocation sections and where SHF_INFO_LINK says so.
    // Elsewhere it may hold other numbers, such as a symbol count, and is not checked.
    bool info_is_index = (s->sh_flags & elf::SHF_INFO_LINK) != 0 || s->sh_type == elf::SHT_REL ||
                         s->sh_type == elf::SHT_RELA;
    if (info_is_index && s->sh_info >= count) return wrong_format();
    // Demand paging needs address and offset to agree modulo the page size. Address 0x401010 at
    // offset 0x1010 differs by 0x400000, a multiple of 0x1000, and keeps the flag; offset 0x1020
    // would clear it. NOBITS sections have no bytes in the file and do not count.
    if (s->sh_addr != 0 && (s->sh_flags & elf::SHF_ALLOC) != 0 && s->sh_type != elf::SHT_NOBITS &&
        hooks->min_page_size != 0 && (s->sh_addr - s->sh_offset) % hooks->min_page_size != 0)
      file->flags &= ~KOV_FILE_D_PAGED;
  }
  return kov_no_cleanup;
}

kov_probe_cleanup_fn read_program_headers(kov_file* file, const elf_class_desc& cls, elf_file_data* d) {
  const elf_file_header& h = d->header;
  if (h.e_phnum == 0) {
    d->segment_headers = nullptr;
    return kov_no_cleanup;
  }
  uint64_t file_size = kov_io_file_size(file);
  // Bounds the count before allocating: a 1000-byte file can hold at most 17 ELF64 headers of 56
  // bytes. A size of 0 is taken as unknown and skips the test.
  if (file_size != 0 && h.e_phnum > file_size / cls.segment_header_size) return wrong_format();
  auto* headers = static_cast<elf_segment_header*>(kov_pool_zalloc(file, uint64_t{h.e_phnum} * sizeof(elf_segment_header)));
  if (headers == nullptr) return nullptr;
  d->segment_headers = headers;
  if (!seek_to(file, h.e_phoff)) return nullptr;
  std::vector<uint8_t> raw(uint64_t{h.e_phnum} * cls.segment_header_size);
  if (!read_exact(file, raw.data(), raw.size())) return nullptr;
  for (uint32_t i = 0; i < h.e_phnum; i++) {
    cls.decode_segment_header(file, raw.data() + uint64_t{i} * cls.segment_header_size, &headers[i]);
    // A bad alignment does not reject the file; it is marked read-only and a warning is printed.
    if (!is_power_of_two_or_zero(headers[i].p_align)) {
      file->read_only = 1;
      kov_report_error("warning: %pB has a program header with invalid alignment", file);
    }
  }
  return kov_no_cleanup;
}

// Debugging relocation sections inherit the debugging flag of the section they relocate.
void mark_debug_relocation_sections(kov_file* file, elf_file_data* d) {
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    elf_section_private* p = elf_section_data(s);
    if (p == nullptr) continue;
    const elf_section_header& h = p->header;
    // An sh_info of 0 names no section, so there is nothing to inherit from.
    if ((h.sh_type != elf::SHT_REL && h.sh_type != elf::SHT_RELA) || h.sh_info == 0) continue;
    kov_section* target = elf_section_for_index(file, h.sh_info);
    if (target != nullptr && (target->flags & KOV_SEC_DEBUGGING) != 0) s->flags |= KOV_SEC_DEBUGGING;
  }
  (void)d;
}

// Runs from cheap tests to costly ones: identification bytes, header fields, section table,
// program headers, then the building of sections. Each stage relies on counts and offsets that the
// earlier ones have checked or corrected.
kov_probe_cleanup_fn probe_object(kov_file* file, const elf_class_desc& cls) {
  uint8_t raw[64];
  if (!read_exact(file, raw, cls.file_header_size)) return short_read();
  if (!ident_matches(raw, cls, true)) return wrong_format();
  if (!byte_order_matches(file, raw[elf::EI_DATA])) return wrong_format();
  // Must come before elf_data is used, because the decoded header is stored in the per-file data
  // that this step sets up.
  if (!file->target->start_object(file)) return nullptr;

  elf_file_data* d = elf_data(file);
  elf_file_header& h = d->header;
  cls.decode_file_header(file, raw, &h);
  const elf_backend_hooks* hooks = elf_hooks(file);

  if (h.e_type == elf::ET_CORE) return wrong_format();
  // An offset inside the file header means that there is no section table. A relocatable file
  // cannot do without one, and a nonzero count would contradict the offset.
  if (h.e_shoff < cls.file_header_size) {
    if (h.e_type == elf::ET_REL || h.e_shnum != 0) return wrong_format();
  } else if (h.e_shnum != 0 && h.e_shentsize != cls.section_header_size) {
    return wrong_format();
  }
  if (hooks->size_ops->address_bits != cls.address_bits) return wrong_format();
  if (!machine_accepted(hooks, h.e_machine)) return wrong_format();

  if (h.e_type == elf::ET_EXEC) file->flags |= KOV_FILE_EXEC_P;
  if (h.e_type == elf::ET_DYN) file->flags |= KOV_FILE_DYNAMIC;
  if (h.e_phnum != 0) file->flags |= KOV_FILE_D_PAGED;

  // An unknown architecture is fatal just for a backend tied to a machine. The OS ABI byte is
  // compared only if such a backend asks for a particular value.
  if (!kov_arch_set_from_list(file, hooks->architecture, 0)) {
    if (hooks->machine_number != 0) return nullptr;
  } else if (hooks->machine_number != 0 && hooks->required_os_abi != 0 &&
             hooks->required_os_abi != h.e_ident[elf::EI_OSABI]) {
    return wrong_format();
  }

  elf_section_header zero{};
  bool have_section_table = h.e_shoff >= cls.file_header_size;
  if (have_section_table) {
    if (read_header_zero(file, cls, d, &zero) == nullptr) return nullptr;
    // Reading the last header proves that the table lies within the file before memory is reserved
    // for it. With e_shoff 0x2000 and 30 ELF64 headers, the last one is at 0x2000 + 29 * 64 =
    // 0x2740. A single header was already read by read_header_zero.
    if (h.e_shnum != 1) {
      if (h.e_shnum > MAX_SECTION_HEADERS) return wrong_format();
      uint64_t last = h.e_shoff + uint64_t{h.e_shnum - 1} * cls.section_header_size;
      // Also catches an offset sum that wrapped past 64 bits.
      if (last <= h.e_shoff) return wrong_format();
      std::vector<uint8_t> probe_last(cls.section_header_size);
      if (!seek_to(file, last) || !read_exact(file, probe_last.data(), probe_last.size())) return short_read();
    }
  }
  if (h.e_shnum != 0) {
    if (read_section_headers(file, cls, d, zero) == nullptr) return nullptr;
    // A bad name table index is reset to 0 instead of failing the probe. The test further down
    // then skips the building of sections, as they could not be named.
    if (h.e_shstrndx >= d->section_count || d->section_headers[h.e_shstrndx]->sh_type != elf::SHT_STRTAB) {
      h.e_shstrndx = 0;
      file->read_only = 1;
      kov_report_error("warning: %pB has a corrupt string table index - ignoring", file);
    }
  } else if (h.e_shstrndx != 0) {
    return wrong_format();
  }

  if (read_program_headers(file, cls, d) == nullptr) return nullptr;

  if (h.e_shstrndx != 0 && have_section_table) {
    // Index 0 is the reserved null header and describes no section.
    for (uint32_t i = 1; i < d->section_count; i++)
      if (!elf_process_section_header(file, i)) return nullptr;
    if (!elf_finish_section_setup(file)) return wrong_format();
  }
  if (hooks->after_probe != nullptr && !hooks->after_probe(file)) return wrong_format();
  file->start_address = h.e_entry;
  // Comes after the sections have been built, since it walks them and reads their debugging flags.
  mark_debug_relocation_sections(file, d);
  return kov_no_cleanup;
}

// A generic vector refuses core files that a vector of a specific machine of the same class handles.
bool specific_vector_handles(const kov_file* file, unsigned machine, uint8_t elf_class) {
  for (const kov_target_vector* v : kov_target_list()) {
    if (v->flavour != KOV_FLAVOUR_ELF || v->backend_data == nullptr) continue;
    auto* hooks = static_cast<const elf_backend_hooks*>(v->backend_data);
    // Generic backends are skipped, as machine_accepted would say yes to any machine for them and
    // a generic vector would then always refuse in favour of itself or another generic one.
    if (hooks->size_ops->elf_class != elf_class || hooks->machine_number == 0) continue;
    if (machine_accepted(hooks, machine)) return true;
  }
  (void)file;
  return false;
}

// Differs from probe_object in that sections are made from program headers, not from a section
// table. The section table matters just for the extended segment count.
kov_probe_cleanup_fn probe_core(kov_file* file, const elf_class_desc& cls) {
  uint8_t raw[64];
  if (!read_exact(file, raw, cls.file_header_size)) return short_read();
  if (!ident_matches(raw, cls, false) || !byte_order_matches(file, raw[elf::EI_DATA])) return wrong_format();
  if (!file->target->start_core(file)) return nullptr;
  elf_file_data* d = elf_data(file);
  elf_file_header& h = d->header;
  cls.decode_file_header(file, raw, &h);
  const elf_backend_hooks* hooks = elf_hooks(file);

  // A generic backend yields to a specific one; a specific backend has to match the machine
  // itself.
  if (hooks->machine_number == 0) {
    if (specific_vector_handles(file, h.e_machine, cls.elf_class)) return wrong_format();
  } else if (!machine_accepted(hooks, h.e_machine)) {
    return wrong_format();
  }
  if (h.e_phoff == 0 || h.e_type != elf::ET_CORE || h.e_phentsize != cls.segment_header_size) return wrong_format();

  // PN_XNUM says that the real segment count is in sh_info of section header 0, so that single
  // header is read even though the others are ignored.
  if (h.e_phnum == elf::PN_XNUM && h.e_shoff != 0) {
    std::vector<uint8_t> zraw(cls.section_header_size);
    if (!seek_to(file, h.e_shoff) || !read_exact(file, zraw.data(), zraw.size())) return short_read();
    elf_section_header zero{};
    cls.decode_section_header(file, zraw.data(), &zero);
    if (zero.sh_info != 0) h.e_phnum = zero.sh_info;
  }
  // As with sections, the last program header is read first to show that the table is within the
  // file. One header or none needs no such test.
  if (h.e_phnum > 1) {
    if (h.e_phnum > MAX_CORE_SEGMENTS) return wrong_format();
    uint64_t last = h.e_phoff + uint64_t{h.e_phnum - 1} * cls.segment_header_size;
    if (last <= h.e_phoff) return wrong_format();
    std::vector<uint8_t> probe_last(cls.segment_header_size);
    if (!seek_to(file, last) || !read_exact(file, probe_last.data(), probe_last.size())) return short_read();
  }
  if (!seek_to(file, h.e_phoff)) return wrong_format();
  // The extra byte keeps the request above zero when there are no segments.
  auto* headers = static_cast<elf_segment_header*>(kov_pool_zalloc(file, uint64_t{h.e_phnum} * sizeof(elf_segment_header) + 1));
  if (headers == nullptr) return nullptr;
  d->segment_headers = headers;
  std::vector<uint8_t> praw(uint64_t{h.e_phnum} * cls.segment_header_size);
  if (!praw.empty() && !read_exact(file, praw.data(), praw.size())) return nullptr;
  for (uint32_t i = 0; i < h.e_phnum; i++)
    cls.decode_segment_header(file, praw.data() + uint64_t{i} * cls.segment_header_size, &headers[i]);

  if (!kov_arch_set_from_list(file, hooks->architecture, 0) && hooks->machine_number != 0) return nullptr;
  if (hooks->after_probe != nullptr && !hooks->after_probe(file)) return wrong_format();
  // The segment number is passed along with its header; one failure ends the probe.
  for (uint32_t i = 0; i < h.e_phnum; i++)
    if (!elf_sections_from_segment(file, &headers[i], i)) return nullptr;

  // Finds the furthest file byte that a segment claims. Segments ending at 0x3000 and 0x9000
  // expect 0x9000 bytes, so a core of 0x5000 bytes draws the warning but is still accepted.
  uint64_t expected = 0;
  for (uint32_t i = 0; i < h.e_phnum; i++) {
    if (headers[i].p_filesz == 0) continue;
    uint64_t end = headers[i].p_offset + headers[i].p_filesz;
    if (end > expected) expected = end;
  }
  uint64_t actual = kov_io_file_size(file);
  if (actual != 0 && actual < expected)
    kov_report_error("warning: %pB is truncated: expected core file size >= %llu, found: %llu", file,
                     static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual));
  file->start_address = h.e_entry;
  return kov_no_cleanup;
}

// Looks for a build ID in an ELF image embedded in the core at offset. Positions inside that image
// are relative to its start, so offset is added to each one before seeking.
bool core_build_id(kov_file* file, uint64_t offset, const elf_class_desc& cls) {
  uint8_t raw[64];
  if (!seek_to(file, offset)) return false;
  if (!read_exact(file, raw, cls.file_header_size)) {
    if (kov_last_error() != KOV_ERR_SYSTEM_CALL) kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  if (!ident_matches(raw, cls, true) || !byte_order_matches(file, raw[elf::EI_DATA])) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  // Decoded into a local, so the header of the core file itself stays as it is.
  elf_file_header h{};
  cls.decode_file_header(file, raw, &h);
  if (h.e_phentsize != cls.segment_header_size || h.e_phnum == 0) return false;
  if (!seek_to(file, offset + h.e_phoff)) return false;
  std::vector<uint8_t> one(cls.segment_header_size);
  for (uint32_t i = 0; i < h.e_phnum; i++) {
    if (!read_exact(file, one.data(), one.size())) break;
    elf_segment_header ph{};
    cls.decode_segment_header(file, one.data(), &ph);
    if (ph.p_type != elf::PT_NOTE || ph.p_filesz == 0) continue;
    elf_load_notes_at(file, offset + ph.p_offset, ph.p_filesz, ph.p_align);
    // The notes are loaded on behalf of the core file, and a build_id present afterwards ends the
    // search.
    if (file->build_id != nullptr) return true;
    // Loading notes moves the file position, so the next header needs a fresh seek. After index 2
    // in ELF64 that is offset + e_phoff + 3 * 56.
    if (!seek_to(file, offset + h.e_phoff + uint64_t{i + 1} * cls.segment_header_size)) break;
  }
  return false;
}

// Reads the ELF image a target loaded at `address` through the caller's reader: the file header, the program
// headers, then every loaded segment into one image laid out by file offsets, which becomes an in-memory file.
// The image is bounded as any unsized read is: a hostile header cannot ask for unbounded memory.
kov_file* object_from_memory(kov_file* templ, uint64_t address, uint64_t size, uint64_t* load_base,
                             elf_memory_reader_fn reader, const elf_class_desc& cls) {
  auto read_target = [&](uint64_t at, uint8_t* buffer, uint64_t length) {
    // The reader returns 0 or an errno value, which is stored in errno to go with the system call
    // error.
    int err = reader(at, buffer, length);
    if (err == 0) return true;
    errno = err;
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return false;
  };
  auto fail_format = [] {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  };
  // Virtual addresses count target bytes while file offsets count octets; opb converts between
  // them, and the fallback to 1 prevents a division by zero.
  uint64_t opb = elf_octets_per_byte(templ);
  if (opb == 0) opb = 1;
  uint8_t raw[64];
  if (!read_target(address, raw, cls.file_header_size)) return nullptr;
  if (!ident_matches(raw, cls, true) || !byte_order_matches(templ, raw[elf::EI_DATA])) return fail_format();
  elf_file_header h{};
  cls.decode_file_header(templ, raw, &h);
  if (h.e_phentsize != cls.segment_header_size || h.e_phnum == 0) return fail_format();

  std::vector<uint8_t> praw(uint64_t{h.e_phnum} * cls.segment_header_size);
  if (!read_target(address + h.e_phoff, praw.data(), praw.size())) return nullptr;
  std::vector<elf_segment_header> headers(h.e_phnum);
  for (uint32_t i = 0; i < h.e_phnum; i++)
    cls.decode_segment_header(templ, praw.data() + uint64_t{i} * cls.segment_header_size, &headers[i]);

  // Rounds down to the segment's alignment: 0x1234 with alignment 0x1000 and one octet per byte
  // gives 0x1000. Alignments of 0 and 1 leave the value alone.
  auto page_start = [&](uint64_t v, uint64_t align) { return align > 1 ? v & -(align * opb) : v; };
  const elf_segment_header* last = nullptr;
  const elf_segment_header* first = nullptr;
  uint64_t image_size = 0;
  for (const elf_segment_header& ph : headers) {
    if (ph.p_type != elf::PT_LOAD) continue;
    if (ph.p_offset + ph.p_filesz < ph.p_offset) return fail_format();
    // The segment whose file bytes end furthest fixes the image size and becomes last. The first
    // segment whose rounded offset is 0 covers the file header and becomes first.
    if (ph.p_offset + ph.p_filesz > image_size) {
      image_size = ph.p_offset + ph.p_filesz;
      last = &ph;
    }
    if (first == nullptr && page_start(ph.p_offset, ph.p_align) == 0) {
      first = &ph;
    }
  }
  if (last == nullptr || image_size == 0 || first == nullptr) return fail_format();
  // The difference between run-time and linked addresses. An image linked at 0 and found at
  // 0x7f0000000000 has that address as base; one linked and found at 0x400000 has base 0.
  const uint64_t base = address - page_start(first->p_vaddr, first->p_align) / opb;

  uint64_t headers_end = 0;
  if (h.e_shoff != 0 && h.e_shnum != 0 && h.e_shentsize != 0) {
    // With e_shoff 0x3000 and 30 headers of 64 bytes the table ends at 0x3780. A sum that would
    // overflow saturates, so the table counts as outside the image.
    const uint64_t table = uint64_t{h.e_shnum} * h.e_shentsize;
    headers_end = h.e_shoff > UINT64_MAX - table ? UINT64_MAX : h.e_shoff + table;
  }
  // If the segment is larger in memory than in the file, what follows its file bytes is
  // zero-filled data and not more of the file, so the image must not be extended over it.
  if (last->p_filesz == last->p_memsz) {
    const uint64_t min_page = elf_hooks(templ)->min_page_size;
    const uint64_t segment_end = last->p_offset + last->p_filesz;
    if (size >= headers_end) {
      // Reached if the caller's size covers the section headers, and also if there are none, as
      // headers_end is then 0.
      image_size = std::max(image_size, size);
    } else if (min_page > 1 && segment_end < headers_end && ((segment_end + min_page - 1) & -min_page) >= headers_end) {
      // The table may share the last loaded page. A segment ending at 0x3100 with 0x1000 pages is
      // mapped up to 0x4000, which covers a table ending at 0x3780.
      image_size = headers_end;
    }
  }
  // The lower bound matters as well, because the file header is encoded into the start of the
  // image later.
  if (image_size > KOV_MAX_UNSIZED_ALLOCATION || image_size < cls.file_header_size) return fail_format();

  // Where each segment's bytes go in the image and come from in the target; the first one brings the headers
  // before its bytes, the last one the rest of the image.
  struct span {
    uint64_t offset, address, length;
  };
  std::vector<span> spans;
  for (const elf_segment_header& ph : headers) {
    if (ph.p_type != elf::PT_LOAD) continue;
    uint64_t offset = ph.p_offset, vaddr = ph.p_vaddr, length = ph.p_filesz;
    if (&ph == first) {
      // For the first segment the rounded offset is 0, so a segment at offset 0x40 is widened by
      // 0x40 bytes, and its address moves down by the same amount.
      uint64_t down = offset - page_start(offset, ph.p_align);
      offset -= down, vaddr -= down, length += down;
    }
    if (&ph == last) length = image_size - offset;
    if (offset > image_size) continue;
    // Clips the span to the image, so the copies below stay inside the allocation.
    length = std::min(length, image_size - offset);
    if (length == 0) continue;
    const uint64_t address = base + vaddr / opb;
    // Checks the address of the last byte, so a span may end exactly at the top of the address
    // space.
    if (address > UINT64_MAX - (length - 1)) return fail_format();
    spans.push_back({offset, address, length});
  }
  // The target must hold the last byte of every span before the image is allocated: a header cannot make the
  // image larger than what the target has loaded.
  for (const span& sp : spans) {
    uint8_t probe;
    if (!read_target(sp.address + sp.length - 1, &probe, 1)) return nullptr;
  }
  // Zeroed memory, so gaps between segments read as zeros.
  auto* image = static_cast<uint8_t*>(kov_heap_zalloc(image_size));
  if (image == nullptr) return nullptr;
  for (const span& sp : spans)
    if (!read_target(sp.address, image + sp.offset, sp.length)) {
      std::free(image);
      return nullptr;
    }
  // Section headers the image does not hold are not offered to the reader of the image.
  if (image_size < headers_end) {
    h.e_shoff = 0;
    h.e_shnum = 0;
    h.e_shstrndx = 0;
  }
  // The header is encoded over the copied bytes in either case, which is how the cleared section
  // fields get into the image.
  if (cls.elf_class == elf::ELFCLASS64)
    elf64_encode_file_header(templ, &h, image);
  else
    elf32_encode_file_header(templ, &h, image);

  auto* buffer = static_cast<kov_memory_buffer*>(kov_heap_zalloc(sizeof(kov_memory_buffer)));
  kov_file* file = buffer != nullptr ? kov_file_new() : nullptr;
  if (file == nullptr || kov_store_filename(file, "<in-memory>") == nullptr) {
    // The file does not point at the buffer or the image yet, so deleting it leaves both to be
    // freed here.
    if (file != nullptr) kov_file_delete(file);
    std::free(buffer);
    std::free(image);
    return nullptr;
  }
  // From here the file refers to the image through buffer as its stream. It takes the target of
  // templ, but no probe has been run on it.
  buffer->size = image_size;
  buffer->buffer = image;
  file->target = templ->target;
  file->stream = buffer;
  file->io = &kov_memory_io_ops;
  file->flags |= KOV_FILE_IN_MEMORY;
  file->direction = KOV_DIR_READ;
  file->origin = 0;
  // A memory image has no modification time of its own, so the current time is used.
  file->mtime = static_cast<int32_t>(std::time(nullptr));
  file->mtime_set = 1;
  if (load_base != nullptr) *load_base = base;
  return file;
}

}  // namespace

// Backends with larger private data pass a bigger size. The block is reached through
// elf_file_data, so the size must be at least that of the struct and is raised to it if the
// assertion returns.
bool elf_allocate_file_data(kov_file* file, uint64_t size, uint32_t layout_id) {
  if (size < sizeof(elf_file_data)) kov_assertion_failed(__FILE__, __LINE__);
  if (size < sizeof(elf_file_data)) size = sizeof(elf_file_data);
  auto* d = static_cast<elf_file_data*>(kov_pool_zalloc(file, size));
  if (d == nullptr) return false;
  file->format_data = d;
  // Keeps the low six bits: an id of 0x41 would be stored as 1.
  d->private_layout_id = layout_id & 0x3f;
  // Output state exists just for files that are not opened purely for reading, so code shared with
  // readers has to test d->output for null, as elf_segment_of_section does.
  if (file->direction != KOV_DIR_READ) {
    d->output = static_cast<elf_output_state*>(kov_pool_zalloc(file, sizeof(elf_output_state)));
    if (d->output == nullptr) return false;
    d->output->program_header_size = UINT64_MAX;
  }
  return true;
}

bool elf_start_object(kov_file* file) {
  return elf_allocate_file_data(file, sizeof(elf_file_data), elf_hooks(file)->private_layout_id);
}

bool elf_start_core(kov_file* file) {
  // Goes through the target's hook instead of calling elf_start_object, so a backend with its own
  // start routine gets its data set up before the core part is attached.
  if (!file->target->start_object(file)) return false;
  elf_file_data* d = elf_data(file);
  d->core = static_cast<elf_core_data*>(kov_pool_zalloc(file, sizeof(elf_core_data)));
  return d->core != nullptr;
}

kov_probe_cleanup_fn elf64_probe_object(kov_file* file) { return probe_object(file, ELF64_CLASS); }
kov_probe_cleanup_fn elf32_probe_object(kov_file* file) { return probe_object(file, ELF32_CLASS); }
kov_probe_cleanup_fn elf64_probe_core(kov_file* file) { return probe_core(file, ELF64_CLASS); }
kov_probe_cleanup_fn elf32_probe_core(kov_file* file) { return probe_core(file, ELF32_CLASS); }
bool elf64_core_build_id(kov_file* file, uint64_t offset) { return core_build_id(file, offset, ELF64_CLASS); }
bool elf32_core_build_id(kov_file* file, uint64_t offset) { return core_build_id(file, offset, ELF32_CLASS); }
kov_file* elf64_object_from_memory(kov_file* templ, uint64_t address, uint64_t size, uint64_t* load_base,
                                   elf_memory_reader_fn reader) {
  return object_from_memory(templ, address, size, load_base, reader, ELF64_CLASS);
}
kov_file* elf32_object_from_memory(kov_file* templ, uint64_t address, uint64_t size, uint64_t* load_base,
                                   elf_memory_reader_fn reader) {
  return object_from_memory(templ, address, size, load_base, reader, ELF32_CLASS);
}

// This query and the two after it can be asked of a file without core data, and then answer null
// or 0.
const char* elf_core_failing_command(kov_file* file) {
  elf_file_data* d = elf_data(file);
  return d != nullptr && d->core != nullptr ? d->core->command : nullptr;
}

int elf_core_failing_signal(kov_file* file) {
  elf_file_data* d = elf_data(file);
  return d != nullptr && d->core != nullptr ? d->core->signal : 0;
}

int elf_core_pid(kov_file* file) {
  elf_file_data* d = elf_data(file);
  return d != nullptr && d->core != nullptr ? d->core->pid : 0;
}

bool elf_core_matches_program(kov_file* core, kov_file* program) {
  if (core->target != program->target) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return false;
  }
  const kov_build_id_record* a = core->build_id;
  const kov_build_id_record* b = program->build_id;
  // Equal build IDs settle the match. Missing or different ones do not refuse it but leave the
  // decision to the program name.
  if (a != nullptr && b != nullptr && a->size == b->size && std::memcmp(a->data, b->data, a->size) == 0) return true;
  elf_file_data* d = elf_data(core);
  const char* name = d != nullptr && d->core != nullptr ? d->core->program : nullptr;
  // With no recorded program name there is nothing to contradict the pairing, so it is accepted.
  if (name == nullptr) return true;
  // Compares just the last path component: "/usr/bin/ls" is matched as "ls".
  const char* base = std::strrchr(program->name, '/');
  base = base != nullptr ? base + 1 : program->name;
  return std::strcmp(name, base) == 0;
}
