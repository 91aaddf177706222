// What the x86-64 and i386 ELF back ends share on the read side: the x86 per-file data and the make-object hook.
#include "kov/elfxx-x86.h"

// Format detection runs this for every little-endian ELF64 file it probes with an x86-64 vector, before the machine
// test rejects the file; the record is zero-filled and goes with the pool mark of the failed probe.
bool elf_x86_new_file_data(kov_file* file) {
  return elf_allocate_file_data(file, sizeof(elf_x86_file_data), elf_hooks(file)->private_layout_id);
}

elf_x86_file_data* elf_x86_data(const kov_file* file) {
  if (!elf_is_elf_file(file) || file->format_data == nullptr) return nullptr;
  elf_file_data* d = elf_data(file);
  if (d->private_layout_id != ELF_LAYOUT_X86_64 && d->private_layout_id != ELF_LAYOUT_I386) return nullptr;
  return reinterpret_cast<elf_x86_file_data*>(d);
}
