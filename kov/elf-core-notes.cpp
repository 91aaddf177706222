// Core-file notes: register, process and auxiliary notes of Linux and the other systems' cores turned into
// pseudo-sections and the file's core record.
#include "kov/elf-write.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class owner_test { any, linux_owner, wex };

bool owner_is(const elf_note* note, const char* owner) {
  size_t n = std::strlen(owner) + 1;
  return note->name_size == n && std::memcmp(note->name_bytes, owner, n) == 0;
}

bool owner_passes(const elf_note* note, owner_test test) {
  switch (test) {
    case owner_test::linux_owner: return owner_is(note, "LINUX");
    case owner_test::wex: return owner_is(note, "WEX");
    default: return true;
  }
}

// Register and state notes that become one pseudo-section each, by type and owner.
struct pseudo_row {
  uint32_t type;
  owner_test owner;
  const char* name;
};

constexpr owner_test L = owner_test::linux_owner;
constexpr pseudo_row GENERIC_PSEUDO[] = {
    {2, owner_test::any, ".reg2"},
    {0x100, L, ".reg-ppc-vmx"},
    {0x102, L, ".reg-ppc-vsx"},       {0x103, L, ".reg-ppc-tar"},      {0x104, L, ".reg-ppc-ppr"},
    {0x105, L, ".reg-ppc-dscr"},      {0x106, L, ".reg-ppc-ebb"},      {0x107, L, ".reg-ppc-pmu"},
    {0x108, L, ".reg-ppc-tm-cgpr"},   {0x109, L, ".reg-ppc-tm-cfpr"},  {0x10a, L, ".reg-ppc-tm-cvmx"},
    {0x10b, L, ".reg-ppc-tm-cvsx"},   {0x10c, L, ".reg-ppc-tm-spr"},   {0x10d, L, ".reg-ppc-tm-ctar"},
    {0x10e, L, ".reg-ppc-tm-cppr"},   {0x10f, L, ".reg-ppc-tm-cdscr"},
    {0x202, L, ".reg-xstate"},
    {0x300, L, ".reg-s390-high-gprs"},
    {0x301, L, ".reg-s390-timer"},    {0x302, L, ".reg-s390-todcmp"},  {0x303, L, ".reg-s390-todpreg"},
    {0x304, L, ".reg-s390-ctrs"},     {0x305, L, ".reg-s390-prefix"},  {0x306, L, ".reg-s390-last-break"},
    {0x307, L, ".reg-s390-system-call"}, {0x308, L, ".reg-s390-tdb"},  {0x309, L, ".reg-s390-vxrs-low"},
    {0x30a, L, ".reg-s390-vxrs-high"}, {0x30b, L, ".reg-s390-gs-cb"},  {0x30c, L, ".reg-s390-gs-bc"},
    {0x400, L, ".reg-arm-vfp"},
    {0x401, L, ".reg-aarch-tls"},     {0x402, L, ".reg-aarch-hw-break"}, {0x403, L, ".reg-aarch-hw-watch"},
    {0x405, L, ".reg-aarch-sve"},     {0x406, L, ".reg-aarch-pauth"},  {0x409, L, ".reg-aarch-mte"},
    {0x600, L, ".reg-arc-v2"},
    {0x900, owner_test::wex, ".reg-riscv-csr"},
    {0x46494c45, owner_test::any, ".note.linuxcore.file"},
    {0x46e62b7f, L, ".reg-xfp"},
    {0x53494749, owner_test::any, ".note.linuxcore.siginfo"},
    {0xff000000, owner_test::wex, ".wex-tdesc"},
};

uint32_t word_at(kov_file* file, const elf_note* note, uint64_t offset) {
  return static_cast<uint32_t>(file->target->load_header_u32(note->desc_bytes + offset));
}

uint64_t word64_at(kov_file* file, const elf_note* note, uint64_t offset) {
  return file->target->load_header_u64(note->desc_bytes + offset);
}

bool pseudo(kov_file* file, const elf_note* note, const char* name) {
  return elf_core_note_section(file, name, note->desc_size, note->desc_position);
}

char* pool_copy(kov_file* file, const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(kov_pool_alloc(file, n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

kov_section* new_section(kov_file* file, const char* name, uint64_t size, uint64_t position, unsigned power) {
  kov_section* s = kov_add_section_anyhow_flags(file, name, KOV_SEC_HAS_CONTENTS);
  if (s == nullptr) return nullptr;
  s->size = size;
  s->file_pos = static_cast<int64_t>(position);
  s->alignment_power = power;
  return s;
}

// A section made from a note's data, aligned to the file's word.
bool word_aligned_section(kov_file* file, const char* name, uint64_t size, uint64_t position) {
  unsigned power = static_cast<unsigned>(kov_file_arch_info(file)->bits_per_word / 32) + 1;
  return new_section(file, name, size, position, power) != nullptr;
}

elf_core_data* core_of(kov_file* file) { return elf_data(file)->core; }

bool read_win32_status(kov_file* file, const elf_note* note) {
  if (note->desc_size < 4 || note->name_size < 5 || std::memcmp(note->name_bytes, "win32", 5) != 0) return true;
  uint32_t kind = word_at(file, note, 0);
  static constexpr const char* KINDS[] = {nullptr, "NOTE_INFO_PROCESS", "NOTE_INFO_THREAD", "NOTE_INFO_MODULE",
                                          "NOTE_INFO_MODULE64"};
  static constexpr uint32_t MINIMUM[] = {0, 12, 12, 12, 16};
  if (kind < 1 || kind > 4) return true;
  if (note->desc_size < MINIMUM[kind]) {
    kov_report_error("%pB: warning: win32pstatus %s of size %lu bytes is too small", file, KINDS[kind],
                     static_cast<unsigned long>(note->desc_size));
    return true;
  }
  elf_core_data* core = core_of(file);
  char name[64];
  switch (kind) {
    case 1:
      if (core != nullptr) {
        core->pid = static_cast<int32_t>(word_at(file, note, 4));
        core->signal = static_cast<int32_t>(word_at(file, note, 8));
      }
      return true;
    case 2: {
      std::snprintf(name, sizeof name, ".reg/%ld", static_cast<long>(word_at(file, note, 4)));
      char* copy = pool_copy(file, name);
      if (copy == nullptr || new_section(file, copy, note->desc_size - 12, note->desc_position + 12, 2) == nullptr)
        return false;
      if (word_at(file, note, 8) != 0 && kov_find_section_by_name(file, ".reg") == nullptr &&
          new_section(file, ".reg", note->desc_size - 12, note->desc_position + 12, 2) == nullptr)
        return false;
      return true;
    }
    default: {
      uint32_t name_length;
      if (kind == 3) {
        std::snprintf(name, sizeof name, ".module/%08lx", static_cast<unsigned long>(word_at(file, note, 4)));
        name_length = word_at(file, note, 8);
      } else {
        std::snprintf(name, sizeof name, ".module/%016llx", static_cast<unsigned long long>(word64_at(file, note, 4)));
        name_length = word_at(file, note, 12);
      }
      char* copy = pool_copy(file, name);
      if (copy == nullptr) return false;
      kov_section* s = new_section(file, copy, 0, 0, 2);
      if (s == nullptr) return false;
      if (note->desc_size < uint64_t{12} + name_length) {
        kov_report_error("%pB: win32pstatus NOTE_INFO_MODULE of size %lu is too small to contain a name of size %u",
                         file, static_cast<unsigned long>(note->desc_size), name_length);
        return true;
      }
      s->size = note->desc_size;
      s->file_pos = static_cast<int64_t>(note->desc_position);
      return true;
    }
  }
}

unsigned file_class(const kov_file* file) { return elf_data(file)->header.e_ident[elf::EI_CLASS]; }

bool read_freebsd_status(kov_file* file, const elf_note* note) {
  const elf_backend_hooks* hooks = elf_hooks(file);
  if (hooks->read_freebsd_core_status != nullptr && hooks->read_freebsd_core_status(file, const_cast<elf_note*>(note)))
    return true;
  unsigned cls = file_class(file);
  uint64_t offset, minimum;
  if (cls == elf::ELFCLASS32) {
    offset = 8;
    minimum = 28;
  } else if (cls == elf::ELFCLASS64) {
    offset = 16;
    minimum = 48;
  } else {
    return false;
  }
  if (note->desc_size < minimum || word_at(file, note, 0) != 1) return false;
  uint64_t register_size = cls == elf::ELFCLASS32 ? word_at(file, note, offset) : word64_at(file, note, offset);
  offset += cls == elf::ELFCLASS32 ? 8 : 16;
  offset += 4;
  elf_core_data* core = core_of(file);
  if (core != nullptr && core->signal == 0) core->signal = static_cast<int32_t>(word_at(file, note, offset));
  offset += 4;
  if (core != nullptr) core->lwpid = static_cast<int32_t>(word_at(file, note, offset));
  offset += 4;
  if (cls == elf::ELFCLASS64) offset += 4;
  if (note->desc_size - offset < register_size) return false;
  return elf_core_note_section(file, ".reg", register_size, note->desc_position + offset);
}

bool read_freebsd_process(kov_file* file, const elf_note* note) {
  unsigned cls = file_class(file);
  if (cls != elf::ELFCLASS32 && cls != elf::ELFCLASS64) return false;
  bool is32 = cls == elf::ELFCLASS32;
  if (note->desc_size < (is32 ? 108u : 120u) || word_at(file, note, 0) != 1) return false;
  elf_core_data* core = core_of(file);
  if (core == nullptr) return true;
  core->program = elf_copy_note_text(file, note->desc_bytes + (is32 ? 8 : 16), 17);
  core->command = elf_copy_note_text(file, note->desc_bytes + (is32 ? 25 : 33), 81);
  if (note->desc_size >= (is32 ? 112u : 120u)) core->pid = static_cast<int32_t>(word_at(file, note, is32 ? 108 : 116));
  return true;
}

}  // namespace

char* elf_copy_note_text(kov_file* file, const uint8_t* text, uint64_t length) {
  uint64_t n = 0;
  while (n < length && text[n] != 0) n++;
  auto* copy = static_cast<char*>(kov_pool_alloc(file, n + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

// Core register blocks: one section named after the thread, and one plain section for the first thread.
bool elf_core_note_section(kov_file* file, const char* name, uint64_t size, uint64_t file_position) {
  elf_core_data* core = core_of(file);
  int thread = core != nullptr ? (core->lwpid != 0 ? core->lwpid : core->pid) : 0;
  char buffer[100];
  std::snprintf(buffer, sizeof buffer, "%s/%d", name, thread);
  char* threaded = pool_copy(file, buffer);
  if (threaded == nullptr || new_section(file, threaded, size, file_position, 2) == nullptr) return false;
  if (kov_find_section_by_name(file, name) != nullptr) return true;
  return new_section(file, name, size, file_position, 2) != nullptr;
}

bool elf_read_core_note(kov_file* file, elf_note* note) {
  const elf_backend_hooks* hooks = elf_hooks(file);
  switch (note->type) {
    case elf::NT_PRSTATUS:
      if (hooks->read_core_status != nullptr) hooks->read_core_status(file, note);
      return true;
    case elf::NT_PRPSINFO:
    case 13:  // NT_PSINFO
      if (hooks->read_core_process_info != nullptr) hooks->read_core_process_info(file, note);
      return true;
    case 6:  // NT_AUXV
      return word_aligned_section(file, ".auxv", note->desc_size, note->desc_position);
    case 18:  // Windows process status
      return read_win32_status(file, note);
    default:
      break;
  }
  for (const pseudo_row& row : GENERIC_PSEUDO)
    if (row.type == note->type) return owner_passes(note, row.owner) ? pseudo(file, note, row.name) : true;
  return true;
}

bool elf_read_freebsd_core_note(kov_file* file, elf_note* note) {
  switch (note->type) {
    case 1: return read_freebsd_status(file, note);
    case 2: return pseudo(file, note, ".reg2");
    case 3: return read_freebsd_process(file, note);
    case 7: return note->name_size == 8 ? pseudo(file, note, ".thrmisc") : true;
    case 8: return pseudo(file, note, ".note.freebsdcore.proc");
    case 9: return pseudo(file, note, ".note.freebsdcore.files");
    case 10: return pseudo(file, note, ".note.freebsdcore.vmmap");
    case 16:
      if (note->desc_size < 4) return true;
      return word_aligned_section(file, ".auxv", note->desc_size - 4, note->desc_position + 4);
    case 17: return pseudo(file, note, ".note.freebsdcore.lwpinfo");
    case 0x202: return note->name_size == 8 ? pseudo(file, note, ".reg-xstate") : true;
    case 0x400: return pseudo(file, note, ".reg-arm-vfp");
    default: return true;
  }
}

bool elf_read_netbsd_core_note(kov_file* file, elf_note* note) {
  elf_core_data* core = core_of(file);
  const void* at = std::memchr(note->name_bytes, '@', note->name_size);
  if (at != nullptr && core != nullptr) {
    const char* digits = static_cast<const char*>(at) + 1;
    const char* end = reinterpret_cast<const char*>(note->name_bytes) + note->name_size;
    long value = 0;
    for (const char* p = digits; p < end && *p >= '0' && *p <= '9'; p++) value = value * 10 + (*p - '0');
    core->lwpid = static_cast<int32_t>(value);
  }
  switch (note->type) {
    case 2:
      if (note->desc_size < 4) return true;
      return word_aligned_section(file, ".auxv", note->desc_size - 4, note->desc_position + 4);
    case 24: return pseudo(file, note, ".note.netbsdcore.lwpstatus");
    case 1:
      if (note->desc_size <= 155) return false;
      if (core != nullptr) {
        core->signal = static_cast<int32_t>(word_at(file, note, 8));
        core->pid = static_cast<int32_t>(word_at(file, note, 0x50));
        core->command = elf_copy_note_text(file, note->desc_bytes + 0x7c, 31);
      }
      return pseudo(file, note, ".note.netbsdcore.procinfo");
    default: break;
  }
  if (note->type < 32) return true;
  // The machine-dependent register notes.
  uint32_t regs = 33, fpregs = 35;
  // By architecture number: 5, 31 and aarch64 (81) use 32 and 34; 30 uses 35 and 37.
  unsigned arch = static_cast<unsigned>(kov_file_arch(file));
  if (arch == 5 || arch == 31 || arch == KOV_ARCH_AARCH64) {
    regs = 32;
    fpregs = 34;
  } else if (arch == 30) {
    regs = 35;
    fpregs = 37;
  }
  if (note->type == regs) return pseudo(file, note, ".reg");
  if (note->type == fpregs) return pseudo(file, note, ".reg2");
  return true;
}

bool elf_read_openbsd_core_note(kov_file* file, elf_note* note) {
  elf_core_data* core = core_of(file);
  switch (note->type) {
    case 10:
      if (note->desc_size < 104) return false;
      if (core != nullptr) {
        core->signal = static_cast<int32_t>(word_at(file, note, 8));
        core->pid = static_cast<int32_t>(word_at(file, note, 0x20));
        core->command = elf_copy_note_text(file, note->desc_bytes + 0x48, 31);
      }
      return true;
    case 11: return word_aligned_section(file, ".auxv", note->desc_size, note->desc_position);
    case 20: return pseudo(file, note, ".reg");
    case 21: return pseudo(file, note, ".reg2");
    case 22: return pseudo(file, note, ".reg-xfp");
    case 23: return word_aligned_section(file, ".wcookie", note->desc_size, note->desc_position);
    default: return true;
  }
}

bool elf_qnx_register_section(kov_file* file, const elf_note* note, long thread, const char* name) {
  char buffer[100];
  std::snprintf(buffer, sizeof buffer, "%s/%ld", name, thread);
  char* copy = pool_copy(file, buffer);
  if (copy == nullptr || new_section(file, copy, note->desc_size, note->desc_position, 2) == nullptr) return false;
  elf_core_data* core = core_of(file);
  if (core != nullptr && thread == core->lwpid && kov_find_section_by_name(file, name) == nullptr)
    return new_section(file, name, note->desc_size, note->desc_position, 2) != nullptr;
  return true;
}

bool elf_read_qnx_core_note(kov_file* file, elf_note* note) {
  elf_file_data* d = elf_data(file);
  // The thread id of the last status note; 1 until one is read.
  long thread = d->qnx_thread_id != 0 ? d->qnx_thread_id : 1;
  elf_core_data* core = d->core;
  switch (note->type) {
    case 7: return pseudo(file, note, ".qnx_core_info");
    case 8: {
      if (note->desc_size <= 15) return false;
      uint32_t flags = word_at(file, note, 8);
      int16_t what = static_cast<int16_t>(file->target->load_header_u16(note->desc_bytes + 14));
      d->qnx_thread_id = static_cast<int32_t>(word_at(file, note, 4));
      thread = d->qnx_thread_id;
      if (core != nullptr) {
        core->pid = static_cast<int32_t>(word_at(file, note, 0));
        if (what > 0) {
          core->signal = what;
          core->lwpid = static_cast<int32_t>(thread);
        }
        if ((flags & 0x80) != 0) core->lwpid = static_cast<int32_t>(thread);
      }
      char buffer[100];
      std::snprintf(buffer, sizeof buffer, ".qnx_core_status/%ld", thread);
      char* copy = pool_copy(file, buffer);
      if (copy == nullptr || new_section(file, copy, note->desc_size, note->desc_position, 2) == nullptr) return false;
      if (kov_find_section_by_name(file, ".qnx_core_status") == nullptr &&
          new_section(file, ".qnx_core_status", note->desc_size, note->desc_position, 2) == nullptr)
        return false;
      return true;
    }
    case 9: return elf_qnx_register_section(file, note, thread, ".reg");
    case 10: return elf_qnx_register_section(file, note, thread, ".reg2");
    default: return true;
  }
}

bool elf_read_spu_core_note(kov_file* file, elf_note* note) {
  if (note->name_size == 0) return true;
  auto* name = static_cast<char*>(kov_pool_alloc(file, note->name_size));
  if (name == nullptr) return false;
  std::memcpy(name, note->name_bytes, note->name_size);
  name[note->name_size - 1] = '\0';
  return new_section(file, name, note->desc_size, note->desc_position, 1) != nullptr;
}
