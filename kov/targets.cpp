// Target name lookup, the triplet alias table, the default target with ZULTARGET, flavour names and target info.
#include "kov/kov.h"
#include "kov/kov-internal.h"

#include "support/fnmatch.h"

#include <cstdlib>
#include <cstring>

std::span<const kov_target_vector* const> kov_built_target_list();
std::span<const kov_target_vector* const> kov_unlisted_targets();

namespace {

struct alias_row {
  const char* pattern;
  const char* vector_name;
};

// Configuration triplets and the vector each one means, matched in order.
constexpr alias_row alias_table[] = {
    {"aarch64-*-elf", "elf64-littleaarch64"},
    {"aarch64-*-rtems*", "elf64-littleaarch64"},
    {"aarch64-*-genode*", "elf64-littleaarch64"},
    {"aarch64_be-*-elf", "elf64-bigaarch64"},
    {"aarch64-*-freebsd*", "elf64-littleaarch64"},
    {"aarch64-*-fuchsia*", "elf64-littleaarch64"},
    {"aarch64-*-linux*", "elf64-littleaarch64"},
    {"aarch64-*-netbsd*", "elf64-littleaarch64"},
    {"aarch64_be-*-linux*", "elf64-bigaarch64"},
    {"aarch64_be-*-netbsd*", "elf64-bigaarch64"},
    {"arm-*-fuchsia*", "elf32-littlearm"},
    {"armeb-*-netbsdelf*", "elf32-bigarm"},
    {"arm-*-netbsdelf*", "elf32-littlearm"},
    {"arm-*-nto*", "elf32-littlearm"},
    {"nto*arm*", "elf32-littlearm"},
    {"arm-*-phoenix*", "elf32-littlearm"},
    {"armeb-*-elf", "elf32-bigarm"},
    {"arm*b-*-freebsd*", "elf32-bigarm"},
    {"arm*b-*-linux-*", "elf32-bigarm"},
    {"armeb-*-eabi*", "elf32-bigarm"},
    {"arm-*-kaos*", "elf32-littlearm"},
    {"arm-*-elf", "elf32-littlearm"},
    {"arm*-*-freebsd*", "elf32-littlearm"},
    {"arm*-*-linux-*", "elf32-littlearm"},
    {"arm*-*-conix*", "elf32-littlearm"},
    {"arm*-*-uclinux*", "elf32-littlearm"},
    {"arm-*-kfreebsd*-zul", "elf32-littlearm"},
    {"arm*-*-eabi*", "elf32-littlearm"},
    {"arm-*-rtems*", "elf32-littlearm"},
    {"arm*-*-uclinuxfdpiceabi", "elf32-littlearm"},
    {"arm9e-*-elf", "elf32-littlearm"},
    {"avr-*-*", "elf32-avr"},
    {"i[3-7]86-*-elf*", "elf32-i386"},
    {"i[3-7]86-*-rtems*", "elf32-i386"},
    {"i[3-7]86-*-genode*", "elf32-i386"},
    {"i[3-7]86-*-nto*", "elf32-i386"},
    {"i[3-7]86-*-aros*", "elf32-i386"},
    {"i[3-7]86-*-dicos*", "elf32-i386"},
    {"i[3-7]86-*-dragonfly*", "elf32-i386"},
    {"i[3-7]86-*-netbsdelf*", "elf32-i386"},
    {"i[3-7]86-*-netbsd*-zul*", "elf32-i386"},
    {"i[3-7]86-*-knetbsd*-zul", "elf32-i386"},
    {"i[3-7]86-*-netbsdpe*", "pe-i386"},
    {"i[3-7]86-*-openbsd*", "elf32-i386"},
    {"i[3-7]86-*-linux-*", "elf32-i386"},
    {"i[3-7]86-*-redox*", "elf32-i386"},
    {"x86_64-*-dicos*", "elf64-x86-64"},
    {"x86_64-*-elf*", "elf64-x86-64"},
    {"x86_64-*-rtems*", "elf64-x86-64"},
    {"x86_64-*-fuchsia", "elf64-x86-64"},
    {"x86_64-*-genode*", "elf64-x86-64"},
    {"x86_64-*-dragonfly*", "elf64-x86-64"},
    {"x86_64-*-netbsd*", "elf64-x86-64"},
    {"x86_64-*-openbsd*", "elf64-x86-64"},
    {"x86_64-*-linux-*", "elf64-x86-64"},
    {"x86_64-*-mingw*", "pe-x86-64"},
    {"x86_64-*-pe", "pe-x86-64"},
    {"x86_64-*-pep", "pe-x86-64"},
    {"x86_64-*-cygwin", "pe-x86-64"},
    {"x86_64-*-rdos*", "elf64-x86-64"},
    {"x86_64-*-redox*", "elf64-x86-64"},
    {"i[3-7]86-*-lynxos*", "elf32-i386"},
    {"i[3-7]86-*-zul*", "elf32-i386"},
    {"i[3-7]86-*-moss*", "elf32-i386"},
    {"i[3-7]86-*-beospe*", "pe-i386"},
    {"i[3-7]86-*-beoself*", "elf32-i386"},
    {"i[3-7]86-*-beos*", "elf32-i386"},
    {"i[3-7]86-*-interix*", "pei-i386"},
    {"i[3-7]86-*-rdos*", "elf32-i386"},
    {"i[3-7]86-*-mingw32*", "pe-i386"},
    {"i[3-7]86-*-cygwin*", "pe-i386"},
    {"i[3-7]86-*-winnt", "pe-i386"},
    {"i[3-7]86-*-pe", "pe-i386"},
    {"ia16-*-elf", "elf32-i386"},
    {"riscvbe-*-*", "elf32-bigriscv"},
    {"riscv32be*-*-*", "elf32-bigriscv"},
    {"riscv-*-*", "elf32-littleriscv"},
    {"riscv32*-*-*", "elf32-littleriscv"},
    {"riscv64be*-*-*", "elf64-bigriscv"},
    {"riscv64*-*-*", "elf64-littleriscv"},
    {"wasm32-*-*", "elf32-wasm32"},
    {"xtensa*-*-*", "elf32-xtensa-le"},
};
static_assert(std::size(alias_table) == 82);

std::span<const kov_target_vector* const> installed_list;
bool list_installed = false;

const kov_target_vector* chosen_default = nullptr;
bool default_chosen = false;

const kov_target_vector* find_in_list(const char* name) {
  for (const kov_target_vector* v : kov_target_list())
    if (std::strcmp(v->name, name) == 0) return v;
  return nullptr;
}

// A name of the list, or of a vector that only name lookup finds.
const kov_target_vector* find_by_name(const char* name) {
  if (const kov_target_vector* v = find_in_list(name); v != nullptr) return v;
  for (const kov_target_vector* v : kov_unlisted_targets())
    if (std::strcmp(v->name, name) == 0) return v;
  return nullptr;
}

// The vectors that go with the built-in default: its PE family, for both machines it covers.
constexpr const char* associated_names[] = {"pe-x86-64", "pei-x86-64", "pe-bigobj-x86-64",
                                            "pe-i386",   "pei-i386",   "pe-bigobj-i386"};

constexpr const char* flavour_names[] = {
    "unknown file format", "a.out", "COFF", "ECOFF", "XCOFF", "ELF",   "Tekhex",   "Srec", "Verilog", "Ihex", "SOM",
    "OS9K",                "Versados", "MSDOS", "Ovax", "Evax", "mmo", "MACH_O", "PEF",  "PEF_XLIB", "SYM",
};
static_assert(std::size(flavour_names) == KOV_FLAVOUR_SYM + 1);

}  // namespace

std::span<const kov_target_vector* const> kov_target_list() {
  return list_installed ? installed_list : kov_built_target_list();
}

void kov_install_target_list(std::span<const kov_target_vector* const> list) {
  installed_list = list;
  list_installed = !list.empty();
  chosen_default = nullptr;
  default_chosen = false;
}

// The built-in default is "pe-x86-64", the list's first entry. A list installed without it has no default
// vector, and an unnamed target falls back on that list's first entry without being "the default".
const kov_target_vector* kov_default_target() {
  if (default_chosen) return chosen_default;
  return find_in_list("pe-x86-64");
}

const kov_target_vector* kov_preferred_target(std::span<const kov_target_vector* const> candidates) {
  for (const char* name : associated_names)
    for (const kov_target_vector* v : candidates)
      if (std::strcmp(v->name, name) == 0) return v;
  return nullptr;
}

const kov_target_vector* kov_lookup_target_name(const char* name) {
  if (name != nullptr) {
    if (const kov_target_vector* v = find_by_name(name); v != nullptr) return v;
    for (const alias_row& row : alias_table) {
      if (zul::fnmatch(row.pattern, name, 0) == 0) {
        if (const kov_target_vector* v = find_in_list(row.vector_name); v != nullptr) return v;
        break;
      }
    }
  }
  kov_set_error(KOV_ERR_INVALID_TARGET);
  return nullptr;
}

const kov_target_vector* kov_resolve_target(const char* name, kov_file* file) {
  if (name == nullptr) name = std::getenv("ZULTARGET");
  if (name != nullptr && std::strcmp(name, "default") != 0) {
    if (file != nullptr) file->target_defaulted = 0;
    const kov_target_vector* v = kov_lookup_target_name(name);
    if (v != nullptr && file != nullptr) file->target = v;
    return v;
  }
  const kov_target_vector* v = kov_default_target();
  if (v == nullptr && !kov_target_list().empty()) v = kov_target_list().front();
  if (v == nullptr) {
    kov_set_error(KOV_ERR_INVALID_TARGET);
    return nullptr;
  }
  if (file != nullptr) {
    file->target = v;
    file->target_defaulted = 1;
  }
  return v;
}

bool kov_choose_default_target(const char* name) {
  const kov_target_vector* current = kov_default_target();
  if (current != nullptr && name != nullptr && std::strcmp(current->name, name) == 0) return true;
  const kov_target_vector* v = kov_lookup_target_name(name);
  if (v == nullptr) return false;
  chosen_default = v;
  default_chosen = true;
  return true;
}

bool kov_name_in_list(const char* name, const char* const* list, const char** entry) {
  size_t length = std::strlen(name);
  for (; *list != nullptr; ++list) {
    const char* text = *list;
    size_t text_length = std::strlen(text);
    if (text_length < length) continue;
    const char* start = text + text_length - length;
    if (std::strcmp(start, name) == 0 && (start == text || start[-1] == ':')) {
      if (entry != nullptr) *entry = text;
      return true;
    }
  }
  return false;
}

const kov_target_vector* kov_target_info(const char* name, kov_file* file, bool* big_endian, int* leading_char,
                                         const char** default_arch) {
  if (big_endian != nullptr) *big_endian = false;
  if (leading_char != nullptr) *leading_char = -1;
  if (default_arch != nullptr) *default_arch = nullptr;
  const kov_target_vector* v = kov_resolve_target(name, file);
  if (v == nullptr) return nullptr;
  if (big_endian != nullptr) *big_endian = v->data_order == KOV_BIG_ENDIAN;
  if (leading_char != nullptr) *leading_char = v->leading_char;
  if (default_arch != nullptr) {
    const char** names = kov_arch_printable_names();
    if (names == nullptr) return v;
    const char* dash = std::strchr(v->name, '-');
    const char* part = dash == nullptr ? v->name : dash + 1;
    const char* found = nullptr;
    if (!kov_name_in_list(part, names, &found) && dash != nullptr) {
      char copy[72];
      std::strncpy(copy, part, sizeof copy - 1);
      copy[sizeof copy - 1] = '\0';
      while (char* last = std::strrchr(copy, '-')) {
        *last = '\0';
        if (kov_name_in_list(copy, names, &found)) break;
        found = nullptr;
      }
    }
    if (found != nullptr) *default_arch = found;
    std::free(names);
  }
  return v;
}

const char** kov_target_names() {
  std::span<const kov_target_vector* const> list = kov_target_list();
  auto** names = static_cast<const char**>(kov_heap_alloc((list.size() + 1) * sizeof(const char*)));
  if (names == nullptr) return nullptr;
  size_t n = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0 && list[i] == list[0]) continue;
    names[n++] = list[i]->name;
  }
  names[n] = nullptr;
  return names;
}

const kov_target_vector* kov_search_targets(int (*predicate)(const kov_target_vector*, void*), void* argument) {
  for (const kov_target_vector* v : kov_target_list())
    if (predicate(v, argument) != 0) return v;
  return nullptr;
}

const char* kov_flavour_name(kov_flavour flavour) {
  if (flavour > KOV_FLAVOUR_SYM) kov_internal_abort(__FILE__, __LINE__, "kov_flavour_name");
  return flavour_names[flavour];
}
