// Generic symbol operations: blank symbols, class letters, symbol information, flag printing, local labels, output lists.
#include "kov/kov.h"

#include "support/demangle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

kov_symbol* kov_generic_new_symbol(kov_file* file) {
  auto* symbol = static_cast<kov_symbol*>(kov_pool_zalloc(file, sizeof(kov_symbol)));
  if (symbol != nullptr) symbol->owner = file;
  return symbol;
}

namespace {

struct section_letter {
  const char* name;
  char letter;
};
constexpr section_letter section_letters[] = {{".drectve", 'i'}, {".edata", 'e'}, {".idata", 'i'}, {".pdata", 'p'}};

char letter_from_section_name(const char* name) {
  for (const section_letter& row : section_letters) {
    size_t n = std::strlen(row.name);
    if (std::strncmp(name, row.name, n) == 0) {
      char next = name[n];
      if (next == '\0' || next == '.' || next == '$' || (next >= '0' && next <= '9')) return row.letter;
    }
  }
  return 0;
}

char letter_from_section_flags(const kov_section* section) {
  kov_section_flags f = section->flags;
  if ((f & KOV_SEC_CODE) != 0) return 't';
  if ((f & KOV_SEC_DATA) != 0) {
    if ((f & KOV_SEC_READONLY) != 0) return 'r';
    if ((f & KOV_SEC_SMALL_DATA) != 0) return 'g';
    return 'd';
  }
  if ((f & KOV_SEC_HAS_CONTENTS) == 0) return (f & KOV_SEC_SMALL_DATA) != 0 ? 's' : 'b';
  if ((f & KOV_SEC_DEBUGGING) != 0) return 'N';
  if ((f & KOV_SEC_READONLY) != 0) return 'n';
  return '?';
}

}  // namespace

char kov_symbol_class_letter(const kov_symbol* symbol) {
  if (symbol == nullptr || symbol->section == nullptr) return '?';
  const kov_section* section = symbol->section;
  kov_symbol_flags f = symbol->flags;
  if (kov_is_common_section(section)) return (section->flags & KOV_SEC_SMALL_DATA) != 0 ? 'c' : 'C';
  if (kov_is_undefined_section(section)) {
    if ((f & KOV_SYM_WEAK) != 0) return (f & KOV_SYM_OBJECT) != 0 ? 'v' : 'w';
    return 'U';
  }
  if (kov_is_indirect_section(section)) return 'I';
  if ((f & KOV_SYM_INDIRECT_FUNCTION) != 0) return 'i';
  if ((f & KOV_SYM_WEAK) != 0) return (f & KOV_SYM_OBJECT) != 0 ? 'V' : 'W';
  if ((f & KOV_SYM_UNIQUE) != 0) return 'u';
  if ((f & (KOV_SYM_LOCAL | KOV_SYM_GLOBAL)) == 0) return '?';
  char c;
  if (kov_is_absolute_section(section)) c = 'a';
  else if (char named = letter_from_section_name(section->name); named != 0) c = named;
  else c = letter_from_section_flags(section);
  if ((f & KOV_SYM_GLOBAL) != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c;
}

bool kov_symbol_class_is_undefined(char letter) { return letter == 'U' || letter == 'w' || letter == 'v'; }

void kov_fill_symbol_info(const kov_symbol* symbol, kov_symbol_info* info) {
  info->type = kov_symbol_class_letter(symbol);
  if (kov_symbol_class_is_undefined(info->type)) info->value = 0;
  else info->value = symbol->value + (symbol->section != nullptr ? symbol->section->vma : 0);
  info->name = symbol->name;
}

void kov_print_symbol_value_flags(kov_file* file, std::FILE* stream, const kov_symbol* symbol) {
  uint64_t value = symbol->section != nullptr ? symbol->value + symbol->section->vma : 0;
  kov_print_address(file, stream, value);
  kov_symbol_flags f = symbol->flags;
  char scope = ' ';
  if ((f & KOV_SYM_LOCAL) != 0 && (f & KOV_SYM_GLOBAL) != 0) scope = '!';
  else if ((f & KOV_SYM_LOCAL) != 0) scope = 'l';
  else if ((f & KOV_SYM_GLOBAL) != 0) scope = 'g';
  else if ((f & KOV_SYM_UNIQUE) != 0) scope = 'u';
  char indirect = (f & KOV_SYM_INDIRECT) != 0 ? 'I' : (f & KOV_SYM_INDIRECT_FUNCTION) != 0 ? 'i' : ' ';
  char debug = (f & KOV_SYM_DEBUGGING) != 0 ? 'd' : (f & KOV_SYM_DYNAMIC) != 0 ? 'D' : ' ';
  char kind = (f & KOV_SYM_FUNCTION) != 0 ? 'F' : (f & KOV_SYM_FILE) != 0 ? 'f' : (f & KOV_SYM_OBJECT) != 0 ? 'O' : ' ';
  std::fprintf(stream, " %c%c%c%c%c%c%c", scope, (f & KOV_SYM_WEAK) != 0 ? 'w' : ' ',
               (f & KOV_SYM_CONSTRUCTOR) != 0 ? 'C' : ' ', (f & KOV_SYM_WARNING) != 0 ? 'W' : ' ', indirect, debug,
               kind);
}

bool kov_generic_is_local_label(kov_file* file, const char* name) {
  char marker = file->target != nullptr && file->target->leading_char == '_' ? 'L' : '.';
  return name[0] == marker;
}

bool kov_symbol_is_local_label(kov_file* file, const kov_symbol* symbol) {
  if ((symbol->flags & (KOV_SYM_GLOBAL | KOV_SYM_WEAK | KOV_SYM_SECTION_SYM | KOV_SYM_FILE)) != 0) return false;
  if (symbol->name == nullptr) return false;
  return file->target->is_local_label(file, symbol->name);
}

int64_t kov_generic_read_compact_symbols(kov_file* file, bool dynamic, void** out, unsigned* entry_size) {
  int64_t bound = dynamic ? file->target->dynamic_symbol_table_bound(file) : file->target->symbol_table_bound(file);
  if (bound == 0) return 0;
  void* array = nullptr;
  int64_t count = -1;
  if (bound > 0) {
    array = kov_heap_alloc(static_cast<uint64_t>(bound));
    if (array != nullptr) {
      auto** symbols = static_cast<kov_symbol**>(array);
      count = dynamic ? file->target->read_dynamic_symbols(file, symbols) : file->target->read_symbol_table(file, symbols);
    }
  }
  if (count < 0) {
    std::free(array);
    kov_set_error(KOV_ERR_NO_SYMBOLS);
    return -1;
  }
  if (count == 0) {
    std::free(array);
    return 0;
  }
  *out = array;
  *entry_size = sizeof(kov_symbol*);
  return count;
}

kov_symbol* kov_generic_compact_to_symbol(kov_file*, bool, const void* entry, kov_symbol*) {
  return *static_cast<kov_symbol* const*>(entry);
}

bool kov_set_output_symbols(kov_file* file, kov_symbol** symbols, uint32_t count) {
  if (file->format != KOV_FORMAT_OBJECT || (file->direction & KOV_DIR_READ) != 0) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  file->output_symbols = symbols;
  file->symbol_count = count;
  return true;
}

char* kov_demangle_symbol(kov_file* file, const char* name, int options) {
  bool skipped = false;
  if (file != nullptr && file->target != nullptr && file->target->leading_char != 0 &&
      name[0] == file->target->leading_char) {
    ++name;
    skipped = true;
  }
  const char* rest = name;
  while (*rest == '.' || *rest == '$') ++rest;
  std::string prefix(name, rest);
  const char* at = std::strchr(rest, '@');
  std::string core = at != nullptr ? std::string(rest, at) : std::string(rest);
  std::string suffix = at != nullptr ? std::string(at) : std::string();
  char* demangled = demangle_symbol(core.c_str(), static_cast<demangle_flags>(options));
  if (demangled == nullptr) {
    if (!skipped) return nullptr;
    size_t n = std::strlen(name);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy != nullptr) std::memcpy(copy, name, n + 1);
    return copy;
  }
  if (prefix.empty() && suffix.empty()) return demangled;
  std::string joined = prefix + demangled + suffix;
  std::free(demangled);
  char* result = static_cast<char*>(std::malloc(joined.size() + 1));
  if (result != nullptr) std::memcpy(result, joined.c_str(), joined.size() + 1);
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// The simulator's entry points into the program file's vector

int64_t kov_symbol_table_bound(kov_file* file) { return file->target->symbol_table_bound(file); }

int64_t kov_read_symbol_table(kov_file* file, kov_symbol** symbols) {
  return file->target->read_symbol_table(file, symbols);
}

bool kov_nearest_source_line(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                             const char** file_name, const char** function_name, unsigned* line,
                             unsigned* discriminator) {
  return file->target->nearest_source_line(file, symbols, section, offset, file_name, function_name, line,
                                           discriminator);
}
