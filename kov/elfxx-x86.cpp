// What the x86-64 and i386 ELF back ends share on the read side: the x86 per-file data and the make-object hook.
#include "kov/elfxx-x86.h"

#include "kov/elf-backend.h"

// Format detection runs this for every little-endian ELF64 file it probes with an x86-64 vector, before the machine
// test rejects the file; the record is zero-filled and goes with the pool mark of the failed probe.
bool elf_x86_new_file_data(kov_file* file) {
  return elf_allocate_file_data(file, sizeof(elf_x86_file_data), elf_hooks(file)->private_layout_id);
}

elf_x86_file_data* elf_x86_data(const kov_file* file) {
  elf_file_data* d = elf_data_of_layout(file, ELF_LAYOUT_X86_64);
  if (d == nullptr) d = elf_data_of_layout(file, ELF_LAYOUT_I386);
  return reinterpret_cast<elf_x86_file_data*>(d);
}
