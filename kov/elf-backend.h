// What the ELF back ends share in their relocation tables and lookups: field sizes, name search, refusals.
#pragma once

#include "kov/elf.h"

#include <cstring>
#include <span>
#include <strings.h>

// The howto size code of a field of that many bytes (0 for a relocation that touches no bytes).
constexpr unsigned elf_howto_size_code(unsigned bytes) {
  switch (bytes) {
    case 0: return 3;
    case 1: return 0;
    case 2: return 1;
    case 3: return 5;
    case 4: return 2;
    default: return 4;
  }
}

// The special function of descriptions that only mark a place for the link (vtable entries): nothing to apply.
inline kov_reloc_status elf_reloc_always_ok(kov_file*, kov_reloc_entry*, kov_symbol*, void*, kov_section*, kov_file*,
                                            char**) {
  return RELOC_STATUS_OK;
}

// The first row, in table order, whose name equals the given one ignoring case; rows without a name never match.
inline const kov_howto* elf_howto_by_name(std::span<const kov_howto> rows, const char* name) {
  if (name == nullptr) return nullptr;
  for (const kov_howto& h : rows)
    if (h.name != nullptr && strcasecmp(h.name, name) == 0) return &h;
  return nullptr;
}

// A relocation type that no row of the back end describes. The relocation is refused rather than given a
// description that would apply nothing: reading on would silently lose what the file asks for.
inline bool elf_refuse_reloc_type(kov_file* file, kov_reloc_entry* entry, uint64_t type) {
  entry->howto = nullptr;
  kov_report_error("%pB: unsupported relocation type %#x", file, static_cast<unsigned>(type));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// The relocation type of an internal relocation record: the low 32 bits of r_info in ELF64 files, the low 8 in
// ELF32 files.
inline uint64_t elf_reloc_type_of(const kov_file* file, const elf_reloc_record* record) {
  return elf_size(file)->elf_class == elf::ELFCLASS64 ? elf64_reloc_type(record->r_info)
                                                      : elf32_reloc_type(record->r_info);
}

// Core notes of the Linux layouts. The status note gives the signal (16 bits at 12), the thread id and the
// register block, which becomes the ".reg" pseudo section.
inline bool elf_core_read_prstatus(kov_file* file, const elf_note* note, unsigned thread_at, uint64_t registers_size,
                                   unsigned registers_at) {
  elf_file_data* d = elf_data(file);
  if (d->core == nullptr) return false;
  d->core->signal = static_cast<int32_t>(file->target->load_header_u16(note->desc_bytes + 12));
  d->core->lwpid = static_cast<int32_t>(file->target->load_header_u32(note->desc_bytes + thread_at));
  return elf_core_note_section(file, ".reg", registers_size, note->desc_position + registers_at);
}

inline constexpr unsigned ELF_CORE_NO_PID = ~0u;

// The process-information note: the process id (unless the layout has none), the program name (16 bytes) and the
// command line (80 bytes), which loses one trailing blank (the kernel ends the arguments with one).
inline bool elf_core_read_psinfo(kov_file* file, const elf_note* note, unsigned pid_at, unsigned name_at,
                                 unsigned command_at) {
  elf_file_data* d = elf_data(file);
  if (d->core == nullptr) return false;
  if (pid_at != ELF_CORE_NO_PID)
    d->core->pid = static_cast<int32_t>(file->target->load_header_u32(note->desc_bytes + pid_at));
  d->core->program = elf_copy_note_text(file, note->desc_bytes + name_at, 16);
  char* command = elf_copy_note_text(file, note->desc_bytes + command_at, 80);
  if (command != nullptr) {
    size_t n = std::strlen(command);
    if (n > 0 && command[n - 1] == ' ') command[n - 1] = '\0';
  }
  d->core->command = command;
  return true;
}
