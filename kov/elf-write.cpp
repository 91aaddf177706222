// ELF object writing: storing section contents at their laid-out positions and finishing an object or core file
// with what the layout deferred (relocations, compressed sections, section names, section and file headers).
#include "kov/elf-write.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t PLACED_AT_FINISH = ~uint64_t{0};
constexpr uint32_t NAME_LATER = ~uint32_t{0};

bool is_ctf_name(const char* name) {
  return std::strncmp(name, ".ctf", 4) == 0 && (name[4] == '\0' || name[4] == '.');
}

bool seek_to(kov_file* file, uint64_t position) {
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  return kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) == 0;
}

bool ensure_layout(kov_file* file) { return file->output_begun || elf_compute_file_layout(file, nullptr); }

bool write_relocations(kov_file* file) {
  bool failed = false;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) elf_size(file)->write_relocs(file, s, &failed);
  return !failed;
}

// A section compressed on output gets its final contents, size and name only now.
bool compress_for_output(kov_file* file, elf_section_header* h, kov_section* s) {
  if (!kov_compress_section_for_output(file, s, h->contents)) return false;
  const char* name = s->name;
  if (s->compress_status == KOV_COMPRESS_STATUS_COMPRESSED && (file->flags & KOV_FILE_COMPRESS_GABI) == 0) {
    name = elf_zdebug_name(file, name);
    if (name == nullptr) return false;
  }
  if (h->sh_name != NAME_LATER) kov_internal_abort(__FILE__, __LINE__, "_kov_elf_assign_file_positions_for_non_load");
  uint64_t number = elf_strtab_add_string(elf_data(file)->output->section_names, name, false);
  if (number == ELF_STRTAB_FAILED) return false;
  h->sh_name = static_cast<uint32_t>(number);
  elf_section_private* sp = elf_section_data(s);
  if (sp->rel.header != nullptr && !elf_name_reloc_section(file, sp->rel.header, name, false)) return false;
  if (sp->rela.header != nullptr && !elf_name_reloc_section(file, sp->rela.header, name, true)) return false;
  h->sh_size = s->size;
  h->contents = s->contents;
  s->contents = nullptr;
  return true;
}

uint64_t place_at(elf_section_header* h, uint64_t f) {
  if (h->sh_addralign > 1) {
    uint64_t a = h->sh_addralign, r;
    f = __builtin_add_overflow(f, a - 1, &r) ? PLACED_AT_FINISH : r / a * a;
  }
  h->sh_offset = f;
  if (h->section != nullptr) h->section->file_pos = static_cast<int64_t>(f);
  if (f == PLACED_AT_FINISH) return f;
  return h->sh_type == elf::SHT_NOBITS ? f : f + h->sh_size;
}

bool place_deferred_headers(kov_file* file) {
  elf_file_data* d = elf_data(file);
  uint64_t f = d->output->next_file_offset;
  for (uint32_t i = 1; i < d->section_count; i++) {
    elf_section_header* h = d->section_headers[i];
    if (h->sh_offset != PLACED_AT_FINISH) continue;
    kov_section* s = h->section;
    bool relocation = h->sh_type == elf::SHT_REL || h->sh_type == elf::SHT_RELA;
    if (s != nullptr && is_ctf_name(s->name)) {
      h->sh_size = s->size;
      h->contents = s->contents;
    } else if (!relocation && s != nullptr && (s->flags & KOV_SEC_ELF_COMPRESS) != 0) {
      if (!compress_for_output(file, h, s)) return false;
    } else if (!relocation) {
      continue;
    }
    f = place_at(h, f);
  }
  d->output->next_file_offset = f;
  return true;
}

bool place_section_name_table(kov_file* file) {
  elf_file_data* d = elf_data(file);
  elf_output_state* out = d->output;
  elf_strtab_finalize(out->section_names);
  elf_section_header& h = d->shstrtab_header;
  h.sh_size = elf_strtab_length(out->section_names);
  uint64_t end = place_at(&h, out->next_file_offset);
  uint64_t a = uint64_t{1} << elf_size(file)->log2_file_align;
  d->header.e_shoff = (end + a - 1) / a * a;
  out->next_file_offset = d->header.e_shoff + uint64_t{d->header.e_shnum} * d->header.e_shentsize;
  return true;
}

bool write_held_contents(kov_file* file) {
  elf_file_data* d = elf_data(file);
  const elf_backend_hooks* hooks = elf_hooks(file);
  for (uint32_t i = 1; i < d->section_count; i++) {
    elf_section_header* h = d->section_headers[i];
    h->sh_name = static_cast<uint32_t>(elf_strtab_offset_of(d->output->section_names, h->sh_name));
    if (hooks->process_section != nullptr && !hooks->process_section(file, h)) return false;
    if (h->contents == nullptr) continue;
    if (!seek_to(file, h->sh_offset) || kov_io_write(h->contents, h->sh_size, file) != static_cast<int64_t>(h->sh_size))
      return false;
  }
  return true;
}

bool write_section_name_table(kov_file* file) {
  elf_file_data* d = elf_data(file);
  return seek_to(file, d->shstrtab_header.sh_offset) && elf_strtab_write(file, d->output->section_names);
}

bool finish_headers(kov_file* file) {
  const elf_backend_hooks* hooks = elf_hooks(file);
  bool checked = hooks->after_write != nullptr ? hooks->after_write(file) : elf_after_write_checks(file);
  return checked && elf_size(file)->write_headers(file);
}

}  // namespace

bool elf_write_section_contents(kov_file* file, kov_section* section, const void* data, uint64_t offset,
                                uint64_t count) {
  if (!ensure_layout(file)) return false;
  if (count == 0) return true;
  elf_section_header* h = &elf_section_data(section)->header;
  if (h->sh_offset == PLACED_AT_FINISH) {
    // A link writes ".ctf" itself; sections compressed on output collect their bytes in memory.
    if (is_ctf_name(section->name)) return true;
    if ((section->flags & KOV_SEC_ELF_COMPRESS) != 0 && h->contents != nullptr && offset <= h->sh_size &&
        count <= h->sh_size - offset) {
      std::memcpy(h->contents + offset, data, count);
      return true;
    }
    if ((section->flags & KOV_SEC_ELF_COMPRESS) != 0 && h->contents != nullptr)
      kov_report_error("%pB:%pA: error: attempting to write over the end of the section", file, section);
    else if ((section->flags & KOV_SEC_ELF_COMPRESS) != 0)
      kov_report_error("%pB:%pA: error: attempting to write section into an empty buffer", file, section);
    else
      kov_report_error("%pB:%pA: error: attempting to write into an unallocated compressed section", file, section);
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  uint64_t at;
  if (__builtin_add_overflow(h->sh_offset, offset, &at) || !seek_to(file, at)) return false;
  return kov_io_write(data, count, file) == static_cast<int64_t>(count);
}

bool elf_write_object_file(kov_file* file) {
  if (!ensure_layout(file)) return false;
  // A file opened for update keeps what it had; the layout is all there is to do.
  if (file->direction == KOV_DIR_BOTH) {
    if (!file->output_begun) kov_assertion_failed(__FILE__, __LINE__);
    return true;
  }
  if (!write_relocations(file)) return false;
  if (!place_deferred_headers(file)) return false;
  if (!place_section_name_table(file)) return false;
  if (!write_held_contents(file)) return false;
  if (!write_section_name_table(file)) return false;
  if (!finish_headers(file)) return false;
  elf_output_state* out = elf_data(file)->output;
  return out->build_id_writer == nullptr || out->build_id_writer(file);
}

bool elf_write_core_file(kov_file* file) { return elf_write_object_file(file); }
