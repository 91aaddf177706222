// The "plugin" target: plug-ins found in the configured directories claim files and report their symbols.
#include "kov/plugin.h"

#include "kov/kov-link.h"

#include "support/paths.h"
#include "support/strings.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The plug-in directories and the binary directory they are relative to come from the build's configuration;
// without directories no plug-in is ever searched for.
#ifndef KOV_PLUGIN_DIRECTORIES
#define KOV_PLUGIN_DIRECTORIES ""
#endif
#ifndef KOV_PLUGIN_BINARY_DIRECTORY
#define KOV_PLUGIN_BINARY_DIRECTORY ""
#endif

// One plug-in the library knows of. A plug-in's library is loaded only while it is offered a file, and stays
// loaded once it claimed one: its claim hook and the symbols it reported live in the library.
struct kov_plugin_entry {
  kov_plugin_claim_hook claim;
  bool gives_symbol_types;
  kov_plugin_entry* next;
  char* name;
};

namespace {

kov_plugin_entry* plugin_list = nullptr;
kov_plugin_entry* current_entry = nullptr;
const char* chosen_plugin = nullptr;
const char* program_name = nullptr;
kov_probe_cleanup_fn (*linker_recognizer)(kov_file*, bool) = nullptr;
int list_known = -1;  // -1 until the directories were searched, then whether any plug-in was found
std::vector<std::string> search_directories;
bool directories_set = false;

// What a claimed file holds: the plug-in's symbol records.
struct plugin_file_data {
  int32_t count;
  const kov_plugin_symbol* symbols;
  bool with_types;  // the plug-in said which symbols are variables
};

plugin_file_data* data_of(kov_file* file) { return static_cast<plugin_file_data*>(file->format_data); }

kov_section fake_section(kov_section_flags flags) {
  kov_section s{};
  s.name = "plug";
  s.flags = flags;
  return s;
}

// Where plug-in symbols live: sections of no file.
kov_section plugin_text = fake_section(KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS);
kov_section plugin_data = fake_section(KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_DATA | KOV_SEC_HAS_CONTENTS);
kov_section plugin_bss = fake_section(KOV_SEC_ALLOC);
kov_section plugin_common = fake_section(KOV_SEC_IS_COMMON);

std::vector<std::string> configured_directories() {
  std::vector<std::string> list;
  std::string text = KOV_PLUGIN_DIRECTORIES;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) list.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return list;
}

const kov_plugin_transfer transfer_table[] = {
    {KOV_PLUGIN_TAG_MESSAGE, {reinterpret_cast<void*>(kov_plugin_message)}},
    {KOV_PLUGIN_TAG_REGISTER_CLAIM_HOOK, {reinterpret_cast<void*>(kov_plugin_register_claim_hook)}},
    {KOV_PLUGIN_TAG_ADD_SYMBOLS, {reinterpret_cast<void*>(kov_plugin_add_symbols)}},
    {KOV_PLUGIN_TAG_ADD_SYMBOLS_V2, {reinterpret_cast<void*>(kov_plugin_add_symbols_v2)}},
    {KOV_PLUGIN_TAG_END, {nullptr}},
};

kov_plugin_entry* new_entry(const char* name) {
  auto* entry = static_cast<kov_plugin_entry*>(std::calloc(1, sizeof(kov_plugin_entry)));
  char* copy = static_cast<char*>(std::malloc(std::strlen(name) + 1));
  if (entry == nullptr || copy == nullptr) {
    std::free(entry);
    std::free(copy);
    return nullptr;
  }
  std::strcpy(copy, name);
  entry->name = copy;
  entry->next = plugin_list;
  plugin_list = entry;
  return entry;
}

bool ends_with_so(const char* name) {
  size_t n = std::strlen(name);
  return n > 3 && std::strcmp(name + n - 3, ".so") == 0;
}

// A directory others may write into could hand the process any code: such a directory is not searched.
bool safe_directory(const struct stat& st) { return S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

// Records every regular "*.so" file of the plug-in directories in the list.
void find_plugins() {
  if (!directories_set) search_directories = configured_directories();
  dev_t last_device = 0;
  ino_t last_inode = 0;
  for (const std::string& configured : search_directories) {
    char* relocated = KOV_PLUGIN_BINARY_DIRECTORY[0] != '\0'
                          ? relocated_prefix(program_name, KOV_PLUGIN_BINARY_DIRECTORY, configured.c_str())
                          : nullptr;
    std::string directory = relocated != nullptr ? relocated : configured;
    std::free(relocated);
    struct stat st;
    if (stat(directory.c_str(), &st) != 0 || !safe_directory(st)) continue;
    if (st.st_ino != 0 && st.st_dev == last_device && st.st_ino == last_inode) continue;
    last_device = st.st_dev;
    last_inode = st.st_ino;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) continue;
    while (const dirent* e = readdir(dir)) {
      if (!ends_with_so(e->d_name)) continue;
      char* path = concat_strings(directory.c_str(), "/", e->d_name, static_cast<const char*>(nullptr));
      struct stat file_st;
      if (path != nullptr && stat(path, &file_st) == 0 && S_ISREG(file_st.st_mode)) kov_plugin_load(path, nullptr, nullptr, true);
      std::free(path);
    }
    closedir(dir);
  }
}

int add_symbols(void* handle, int count, const kov_plugin_symbol* symbols, bool with_types) {
  auto* file = static_cast<kov_file*>(handle);
  if (file == nullptr || count < 0) return KOV_PLUGIN_ERROR;
  auto* data = static_cast<plugin_file_data*>(kov_pool_zalloc(file, sizeof(plugin_file_data)));
  if (data == nullptr) return KOV_PLUGIN_ERROR;
  *data = {count, symbols, with_types};
  if (count != 0) file->flags |= KOV_FILE_HAS_SYMS;
  file->format_data = data;
  return KOV_PLUGIN_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Callbacks for plug-ins

int kov_plugin_message(int, const char* format, ...) {
  std::printf("kov plugin: ");
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  return KOV_PLUGIN_OK;
}

int kov_plugin_register_claim_hook(kov_plugin_claim_hook hook) {
  if (current_entry != nullptr) current_entry->claim = hook;
  return KOV_PLUGIN_OK;
}

int kov_plugin_add_symbols(void* handle, int count, const kov_plugin_symbol* symbols) {
  return add_symbols(handle, count, symbols, false);
}

int kov_plugin_add_symbols_v2(void* handle, int count, const kov_plugin_symbol* symbols) {
  if (current_entry != nullptr) current_entry->gives_symbol_types = true;
  return add_symbols(handle, count, symbols, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Loading plug-ins and offering files

bool kov_plugin_offer_file(kov_file* file, kov_plugin_input_file* out) {
  kov_file* outer = file;
  while (outer->archive != nullptr && !outer->archive->thin_archive) outer = outer->archive;
  if (outer->io == &kov_cache_io_ops && outer->stream == nullptr && kov_cache_lookup_worker(outer, 0) == nullptr)
    return false;
  int fd = open(outer->name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EMFILE) kov_report_error("plugin framework: out of file descriptors. Try using fewer objects/archives\n");
    return false;
  }
  *out = {outer->name, fd, 0, 0, file};
  if (file != outer && file->member_data != nullptr) {
    out->offset = file->origin;
    out->filesize = static_cast<const kov_ar_member_info*>(file->member_data)->parsed_size;
  } else {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      close(fd);
      return false;
    }
    out->filesize = static_cast<uint64_t>(st.st_size);
  }
  return true;
}

int kov_plugin_load(const char* name, kov_plugin_entry* entry, kov_file* file, bool list_only) {
  if (current_entry != nullptr) current_entry->claim = nullptr;
  const char* path = entry != nullptr ? entry->name : name;
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    if (!list_only) kov_report_error("Failed to load plugin '%s', reason: %s\n", path, "Unable to load DLL.");
    return 0;
  }
  if (entry == nullptr) entry = new_entry(path);
  if (entry == nullptr) {
    dlclose(library);
    return 0;
  }
  current_entry = entry;
  entry->claim = nullptr;
  auto onload = reinterpret_cast<kov_plugin_onload_fn>(dlsym(library, "onload"));
  if (list_only || onload == nullptr || onload(transfer_table) != 0) {
    dlclose(library);
    return 0;
  }
  file->plugin_format = 2;
  int claimed = 0;
  kov_plugin_input_file input;
  if (entry->claim != nullptr && kov_plugin_offer_file(file, &input)) {
    entry->claim(&input, &claimed);
    close(input.fd);
  }
  if (claimed == 0) {
    dlclose(library);
    return 0;
  }
  file->plugin_format = 1;
  return 1;
}

kov_probe_cleanup_fn kov_plugin_recognize(kov_file* file) {
  if (linker_recognizer != nullptr) return linker_recognizer(file, false);
  if (file->plugin_format != 0) {
    if (file->plugin_format == 1) return kov_no_cleanup;
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  if (chosen_plugin != nullptr) {
    if (kov_plugin_load(chosen_plugin, plugin_list, file, false) != 0) return kov_no_cleanup;
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  if (program_name == nullptr) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  if (list_known == -1) {
    find_plugins();
    list_known = plugin_list != nullptr ? 1 : 0;
  }
  for (kov_plugin_entry* e = plugin_list; e != nullptr; e = e->next)
    if (kov_plugin_load(nullptr, e, file, false) != 0) return kov_no_cleanup;
  kov_set_error(KOV_ERR_WRONG_FORMAT);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols

namespace {

int64_t plugin_symtab_bound(kov_file* file) {
  const plugin_file_data* data = data_of(file);
  int64_t count = data != nullptr ? data->count : 0;
  if (count < 0) {
    kov_assertion_failed(__FILE__, __LINE__);
    count = 0;
  }
  return (count + 1) * static_cast<int64_t>(sizeof(kov_symbol*));
}

kov_section* section_of(const plugin_file_data* data, const kov_plugin_symbol& s) {
  switch (s.definition) {
    case KOV_PLUGIN_COMMON: return &plugin_common;
    case KOV_PLUGIN_UNDEF:
    case KOV_PLUGIN_WEAK_UNDEF: return &kov_undefined_section;
    default:
      if (data->with_types && s.symbol_type == KOV_PLUGIN_TYPE_VARIABLE)
        return s.section_kind == KOV_PLUGIN_SECTION_BSS ? &plugin_bss : &plugin_data;
      return &plugin_text;
  }
}

}  // namespace

int64_t kov_plugin_read_symbols(kov_file* file, kov_symbol** symbols) {
  const plugin_file_data* data = data_of(file);
  int64_t n = 0;
  for (int32_t i = 0; data != nullptr && i < data->count; ++i) {
    const kov_plugin_symbol& p = data->symbols[i];
    kov_symbol* s = file->target->new_symbol(file);
    if (s == nullptr) {
      kov_assertion_failed(__FILE__, __LINE__);
      continue;
    }
    s->owner = file;
    s->name = p.name;
    s->value = 0;
    s->user_data.p = const_cast<kov_plugin_symbol*>(&p);
    switch (p.definition) {
      case KOV_PLUGIN_DEF:
      case KOV_PLUGIN_UNDEF:
      case KOV_PLUGIN_COMMON:
        s->flags = KOV_SYM_GLOBAL;
        s->section = section_of(data, p);
        break;
      case KOV_PLUGIN_WEAK_DEF:
      case KOV_PLUGIN_WEAK_UNDEF:
        s->flags = KOV_SYM_GLOBAL | KOV_SYM_WEAK;
        s->section = section_of(data, p);
        break;
      default:
        kov_assertion_failed(__FILE__, __LINE__);
        break;
    }
    symbols[n++] = s;
  }
  symbols[n] = nullptr;
  return n;
}

// ---------------------------------------------------------------------------------------------------------------
// Settings and queries for a linker

void kov_plugin_set_program_name(const char* name) { program_name = name; }
void kov_plugin_choose_plugin(const char* file_name) { chosen_plugin = file_name; }
void kov_plugin_set_linker_recognizer(kov_probe_cleanup_fn (*recognizer)(kov_file*, bool)) {
  linker_recognizer = recognizer;
}

void kov_plugin_set_search_directories(const char* const* directories) {
  search_directories.clear();
  directories_set = directories != nullptr;
  for (; directories != nullptr && *directories != nullptr; ++directories) search_directories.emplace_back(*directories);
  list_known = -1;
}

bool kov_plugin_any_loaded() { return plugin_list != nullptr; }
bool kov_is_plugin_target(const kov_target_vector* vector) { return vector == &kov_vec_plugin; }
bool kov_plugin_ask_linker_recognizer(kov_file* file) {
  return linker_recognizer != nullptr && linker_recognizer(file, true) != nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The vector

namespace {

// Slots that make no sense for a file seen only through a plug-in.
void unexpected() { kov_assertion_failed(__FILE__, __LINE__); }

constexpr kov_target_vector plugin_vector() {
  kov_target_vector v = kov_generic_vector("plugin", KOV_FLAVOUR_UNKNOWN, KOV_LITTLE_ENDIAN, KOV_LITTLE_ENDIAN);
  v.object_flags = 0x1ff;
  v.section_flags = 0x177;
  v.match_priority = 255;
  v.probe_object = kov_plugin_recognize;
  v.symbol_table_bound = plugin_symtab_bound;
  v.read_symbol_table = kov_plugin_read_symbols;
  v.describe_symbol = [](kov_file*, kov_symbol* symbol, kov_symbol_info* info) { kov_fill_symbol_info(symbol, info); };
  v.print_symbol_info = [](kov_file*, std::FILE*, kov_symbol*, kov_print_symbol_kind) { unexpected(); };
  v.copy_file_private = [](kov_file*, kov_file*) { return unexpected(), true; };
  v.copy_section_private = [](kov_file*, kov_section*, kov_file*, kov_section*) { return unexpected(), true; };
  v.copy_symbol_private = [](kov_file*, kov_symbol*, kov_file*, kov_symbol*) { return unexpected(), true; };
  v.print_private = [](kov_file*, std::FILE*) { return unexpected(), true; };
  v.core_command = [](kov_file*) -> const char* { return unexpected(), nullptr; };
  v.core_signal = [](kov_file*) { return unexpected(), 0; };
  v.core_process_id = [](kov_file*) { return unexpected(), 0; };
  v.core_matches_program = kov_generic_core_matches_program;
  v.headers_size = [](kov_file*, kov_link_info*) { return unexpected(), 0; };
  v.link_add_symbols = kov_link_add_file_symbols_generic;
  v.final_link = kov_generic_link_finish;
  v.link_once_check = kov_generic_check_kept_group;
  return v;
}

}  // namespace

const kov_target_vector kov_vec_plugin = plugin_vector();
