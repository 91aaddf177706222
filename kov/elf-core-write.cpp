// Core-file notes: writing. Notes are appended to a growing heap buffer that becomes a core's PT_NOTE segment.
#include "kov/elf-write.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

uint64_t align4(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// The Linux process-information record in its four layouts (offsets of the descriptor fields).
struct prpsinfo_layout {
  unsigned flag, flag_size, uid, id_size, gid, pid, ppid, pgrp, sid, fname, psargs, total;
};

constexpr prpsinfo_layout PRPSINFO32_UID16 = {4, 4, 8, 2, 10, 12, 16, 20, 24, 28, 44, 124};
constexpr prpsinfo_layout PRPSINFO32 = {4, 4, 8, 4, 12, 16, 20, 24, 28, 32, 48, 128};
constexpr prpsinfo_layout PRPSINFO64_UID16 = {8, 8, 16, 2, 18, 20, 24, 28, 32, 36, 52, 132};
constexpr prpsinfo_layout PRPSINFO64 = {8, 8, 16, 4, 20, 24, 28, 32, 36, 40, 56, 136};

void put(const kov_file* file, uint8_t* at, unsigned size, uint64_t value) {
  const kov_target_vector* t = file->target;
  switch (size) {
    case 2: t->store_header_16(value, at); break;
    case 4: t->store_header_32(value, at); break;
    default: t->store_header_64(value, at); break;
  }
}

// Text copied into a fixed field: at most the field's size, NUL-filled, with no terminator when it is full.
void put_text(uint8_t* at, const char* text, size_t field) {
  size_t n = text != nullptr ? strnlen(text, field) : 0;
  if (n != 0) std::memcpy(at, text, n);
}

char* write_prpsinfo(kov_file* file, char* buffer, int* length, const elf_linux_prpsinfo* info,
                     const prpsinfo_layout& l) {
  uint8_t record[136] = {};
  record[0] = info->pr_state;
  record[1] = info->pr_sname;
  record[2] = info->pr_zomb;
  record[3] = info->pr_nice;
  put(file, record + l.flag, l.flag_size, info->pr_flag);
  uint64_t id_mask = l.id_size == 2 ? 0xffff : 0xffffffff;
  put(file, record + l.uid, l.id_size, info->pr_uid & id_mask);
  put(file, record + l.gid, l.id_size, info->pr_gid & id_mask);
  put(file, record + l.pid, 4, static_cast<uint32_t>(info->pr_pid));
  put(file, record + l.ppid, 4, static_cast<uint32_t>(info->pr_ppid));
  put(file, record + l.pgrp, 4, static_cast<uint32_t>(info->pr_pgrp));
  put(file, record + l.sid, 4, static_cast<uint32_t>(info->pr_sid));
  put_text(record + l.fname, info->pr_fname, 16);
  put_text(record + l.psargs, info->pr_psargs, 80);
  return elf_append_note(file, buffer, length, "CORE", elf::NT_PRPSINFO, record, l.total);
}

// The register-set notes: the pseudo-section a reader makes of each, its owner and its type.
struct register_note_row {
  const char* section;
  const char* owner;
  uint32_t type;
};

constexpr register_note_row REGISTER_NOTES[] = {
    {".reg2", "CORE", 2},
    {".reg-xfp", "LINUX", 0x46e62b7f},
    {".reg-xstate", nullptr, 0x202},  // the owner depends on the system
    {".reg-ppc-vmx", "LINUX", 0x100},
    {".reg-ppc-vsx", "LINUX", 0x102},       {".reg-ppc-tar", "LINUX", 0x103},      {".reg-ppc-ppr", "LINUX", 0x104},
    {".reg-ppc-dscr", "LINUX", 0x105},      {".reg-ppc-ebb", "LINUX", 0x106},      {".reg-ppc-pmu", "LINUX", 0x107},
    {".reg-ppc-tm-cgpr", "LINUX", 0x108},   {".reg-ppc-tm-cfpr", "LINUX", 0x109},  {".reg-ppc-tm-cvmx", "LINUX", 0x10a},
    {".reg-ppc-tm-cvsx", "LINUX", 0x10b},   {".reg-ppc-tm-spr", "LINUX", 0x10c},   {".reg-ppc-tm-ctar", "LINUX", 0x10d},
    {".reg-ppc-tm-cppr", "LINUX", 0x10e},   {".reg-ppc-tm-cdscr", "LINUX", 0x10f},
    {".reg-s390-high-gprs", "LINUX", 0x300},
    {".reg-s390-timer", "LINUX", 0x301},    {".reg-s390-todcmp", "LINUX", 0x302},  {".reg-s390-todpreg", "LINUX", 0x303},
    {".reg-s390-ctrs", "LINUX", 0x304},     {".reg-s390-prefix", "LINUX", 0x305},
    {".reg-s390-last-break", "LINUX", 0x306}, {".reg-s390-system-call", "LINUX", 0x307},
    {".reg-s390-tdb", "LINUX", 0x308},      {".reg-s390-vxrs-low", "LINUX", 0x309},
    {".reg-s390-vxrs-high", "LINUX", 0x30a}, {".reg-s390-gs-cb", "LINUX", 0x30b}, {".reg-s390-gs-bc", "LINUX", 0x30c},
    {".reg-arm-vfp", "LINUX", 0x400},
    {".reg-aarch-tls", "LINUX", 0x401},     {".reg-aarch-hw-break", "LINUX", 0x402},
    {".reg-aarch-hw-watch", "LINUX", 0x403}, {".reg-aarch-sve", "LINUX", 0x405},
    {".reg-aarch-pauth", "LINUX", 0x406},   {".reg-aarch-mte", "LINUX", 0x409},
    {".reg-arc-v2", "LINUX", 0x600},
    {".wex-tdesc", "WEX", 0xff000000},
    {".reg-riscv-csr", "WEX", 0x900},
};

}  // namespace

char* elf_append_note(kov_file* file, char* buffer, int* length, const char* owner, uint32_t type,
                      const void* descriptor, uint64_t descriptor_length) {
  uint64_t name_size = owner != nullptr ? std::strlen(owner) + 1 : 0;
  if (*length < 0 || name_size > UINT32_MAX || descriptor_length > UINT32_MAX) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return nullptr;
  }
  // A note and the buffer's new length must fit the signed 32-bit length; checked before anything grows.
  uint64_t space = 12 + align4(name_size) + align4(descriptor_length);
  uint64_t old_length = static_cast<uint64_t>(*length);
  if (space > static_cast<uint64_t>(INT32_MAX) - old_length) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return nullptr;
  }
  auto* grown = static_cast<char*>(std::realloc(buffer, old_length + space));
  if (grown == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  auto* p = reinterpret_cast<uint8_t*>(grown) + old_length;
  std::memset(p, 0, space);
  put(file, p, 4, name_size);
  put(file, p + 4, 4, descriptor_length);
  put(file, p + 8, 4, type);
  if (name_size != 0) std::memcpy(p + 12, owner, name_size);
  if (descriptor_length != 0) std::memcpy(p + 12 + align4(name_size), descriptor, descriptor_length);
  *length = static_cast<int>(old_length + space);
  return grown;
}

char* elf_write_core_status(kov_file* file, char* buffer, int* length, long pid, int signal, const void* registers) {
  const elf_backend_hooks* hooks = elf_hooks(file);
  char* result = hooks->make_core_note != nullptr
                     ? hooks->make_core_note(file, buffer, length, elf::NT_PRSTATUS, pid, signal, registers)
                     : nullptr;
  if (result == nullptr) std::free(buffer);
  return result;
}

char* elf_write_core_process_info(kov_file* file, char* buffer, int* length, const char* program,
                                  const char* arguments) {
  const elf_backend_hooks* hooks = elf_hooks(file);
  char* result = hooks->make_core_note != nullptr
                     ? hooks->make_core_note(file, buffer, length, elf::NT_PRPSINFO, program, arguments)
                     : nullptr;
  if (result == nullptr) std::free(buffer);
  return result;
}

char* elf_write_linux_prpsinfo32(kov_file* file, char* buffer, int* length, const elf_linux_prpsinfo* info) {
  bool uid16 = elf_has_option(file, elf_option::CORE_PSINFO32_UID16);
  return write_prpsinfo(file, buffer, length, info, uid16 ? PRPSINFO32_UID16 : PRPSINFO32);
}

char* elf_write_linux_prpsinfo64(kov_file* file, char* buffer, int* length, const elf_linux_prpsinfo* info) {
  bool uid16 = elf_has_option(file, elf_option::CORE_PSINFO64_UID16);
  return write_prpsinfo(file, buffer, length, info, uid16 ? PRPSINFO64_UID16 : PRPSINFO64);
}

char* elf_write_register_note(kov_file* file, char* buffer, int* length, const char* section_name, const void* bytes,
                              uint64_t count) {
  for (const register_note_row& row : REGISTER_NOTES) {
    if (std::strcmp(row.section, section_name) != 0) continue;
    const char* owner = row.owner;
    if (owner == nullptr) owner = elf_hooks(file)->required_os_abi == elf::ELFOSABI_FREEBSD ? "FreeBSD" : "LINUX";
    return elf_append_note(file, buffer, length, owner, row.type, bytes, count);
  }
  return nullptr;
}

char* elf_write_file_mapping_note(kov_file* file, char* buffer, int* length, const void* bytes, uint64_t count) {
  return elf_append_note(file, buffer, length, "CORE", 0x46494c45, bytes, count);
}
