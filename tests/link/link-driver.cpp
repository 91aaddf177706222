// The test link editor: the link control record and its recording callbacks, inputs, the fixed section layout,
// the steps of a link, version scripts and message formatting.
#include "tests/link/link-driver.h"

#include "kov/elflink.h"
#include "support/fnmatch.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <sstream>

#include <unistd.h>

namespace linkdrv {

namespace {

// The links alive, newest last: callbacks without a link argument report to the newest.
std::vector<link*> active_links;

std::string file_name(const kov_file* file) {
  if (file == nullptr) return "(null)";
  std::string name = file->name != nullptr ? file->name : "";
  if (file->archive != nullptr && file->archive->name != nullptr) return std::string(file->archive->name) + "(" + name + ")";
  return name;
}

// Formats a message with the linker's conversions: %P the program, %X and %F (error and fatal marks, not printed),
// %E the library's last error, %pA a section, %pB a file, %pT a symbol name, and the usual printf conversions.
std::string format_message(const char* format, va_list args) {
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      continue;
    }
    if (*p == 'P') {
      out += "zul-link";
      continue;
    }
    if (*p == 'X' || *p == 'F') continue;
    if (*p == 'E') {
      out += kov_error_text(kov_last_error());
      continue;
    }
    if (*p == 'p' && (p[1] == 'A' || p[1] == 'B' || p[1] == 'T' || p[1] == 'R')) {
      ++p;
      if (*p == 'A') {
        auto* s = va_arg(args, kov_section*);
        out += s != nullptr && s->name != nullptr ? s->name : "(null)";
      } else if (*p == 'B') {
        out += file_name(va_arg(args, kov_file*));
      } else if (*p == 'T') {
        const char* name = va_arg(args, const char*);
        out += name != nullptr ? name : "(null)";
      } else {
        (void)va_arg(args, void*);
      }
      continue;
    }
    while (*p == '#' || *p == '-' || *p == '+' || *p == ' ' || *p == '0' || std::isdigit(static_cast<unsigned char>(*p)))
      ++p;
    int longs = 0;
    bool size_t_length = false;
    while (*p == 'l' || *p == 'z' || *p == 'h') {
      if (*p == 'l') ++longs;
      if (*p == 'z') size_t_length = true;
      ++p;
    }
    std::string conversion(start, static_cast<size_t>(p - start + 1));
    char buffer[128];
    switch (*p) {
      case 'd':
      case 'i':
        if (longs >= 2) std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, long long));
        else if (longs == 1 || size_t_length) std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, long));
        else std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, int));
        out += buffer;
        break;
      case 'u':
      case 'x':
      case 'X':
        if (longs >= 2) std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, unsigned long long));
        else if (longs == 1 || size_t_length) std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, unsigned long));
        else std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, unsigned));
        out += buffer;
        break;
      case 'c': out += static_cast<char>(va_arg(args, int)); break;
      case 's': {
        const char* text = va_arg(args, const char*);
        out += text != nullptr ? text : "(null)";
        break;
      }
      case 'p': std::snprintf(buffer, sizeof buffer, "%p", va_arg(args, void*)); out += buffer; break;
      case '\0': return out;
      default: out += conversion; break;
    }
  }
  return out;
}

link* newest() { return active_links.empty() ? nullptr : active_links.back(); }

void record(link* l, const char* kind, std::string text) {
  if (l != nullptr) l->diagnostics.push_back({kind, std::move(text)});
}

void record_format(const char* kind, const char* format, va_list args) { record(newest(), kind, format_message(format, args)); }

void message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  record_format("message", format, args);
  va_end(args);
}
void info_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  record_format("info", format, args);
  va_end(args);
}
void map_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The needed-library notice hands its name, old file and symbol: the name is what a map shows.
  if (std::strcmp(format, "%!") == 0) {
    const char* library = va_arg(args, const char*);
    (void)va_arg(args, kov_file*);
    const char* symbol = va_arg(args, const char*);
    record(newest(), "map", std::string("needed ") + (library != nullptr ? library : "") + " for " +
                                (symbol != nullptr ? symbol : ""));
  } else {
    record_format("map", format, args);
  }
  va_end(args);
}

}  // namespace

struct callbacks_of {
  static link* of(kov_link_info* info) {
    for (link* l : active_links)
      if (&l->info_ == info) return l;
    return newest();
  }
  static void join(kov_link_info* info, kov_file* member) {
    link* l = of(info);
    if (l != nullptr && std::find(l->inputs_.begin(), l->inputs_.end(), member) == l->inputs_.end()) l->join(member);
  }
};

namespace {

std::string entry_name(const kov_link_symbol_entry* e) { return e != nullptr && e->root.key != nullptr ? e->root.key : ""; }

const kov_link_callbacks recording_callbacks = [] {
  kov_link_callbacks c{};
  c.on_archive_member = [](kov_link_info* info, kov_file* member, const char* name, kov_file**) {
    record(callbacks_of::of(info), "member", file_name(member) + " for " + name);
    callbacks_of::join(info, member);
    return true;
  };
  c.on_duplicate_definition = [](kov_link_info* info, kov_link_symbol_entry* e, kov_file* file, kov_section*,
                                 uint64_t) {
    record(callbacks_of::of(info), "duplicate", file_name(file) + ": multiple definition of `" + entry_name(e) + "'");
  };
  c.on_duplicate_common = [](kov_link_info* info, kov_link_symbol_entry* e, kov_file* file, kov_link_symbol_state kind,
                             uint64_t size) {
    record(callbacks_of::of(info), "common",
           file_name(file) + ": common `" + entry_name(e) + "' kind " + std::to_string(kind) + " size " +
               std::to_string(size));
  };
  c.on_set_element = [](kov_link_info*, kov_link_symbol_entry*, kov_reloc_code, kov_file*, kov_section*, uint64_t) {};
  c.on_constructor = [](kov_link_info*, bool, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_warning = [](kov_link_info* info, const char* text, const char* name, kov_file* file, kov_section*, uint64_t) {
    record(callbacks_of::of(info), "warning",
           file_name(file) + ": " + (name != nullptr ? name : "") + ": " + (text != nullptr ? text : ""));
  };
  c.on_undefined_symbol = [](kov_link_info* info, const char* name, kov_file* file, kov_section* section, uint64_t,
                             bool is_error) {
    record(callbacks_of::of(info), "undefined",
           file_name(file) + "(" + (section != nullptr && section->name != nullptr ? section->name : "") +
               "): undefined reference to `" + (name != nullptr ? name : "") + "'" + (is_error ? "" : " (warning)"));
  };
  c.on_reloc_overflow = [](kov_link_info* info, kov_link_symbol_entry*, const char* name, const char* reloc_name,
                           uint64_t, kov_file* file, kov_section*, uint64_t address) {
    record(callbacks_of::of(info), "overflow",
           file_name(file) + ": relocation " + (reloc_name != nullptr ? reloc_name : "") + " against `" +
               (name != nullptr ? name : "") + "' overflows at " + std::to_string(address));
  };
  c.on_reloc_dangerous = [](kov_link_info* info, const char* text, kov_file* file, kov_section*, uint64_t) {
    record(callbacks_of::of(info), "dangerous", file_name(file) + ": " + (text != nullptr ? text : ""));
  };
  c.on_unattached_reloc = [](kov_link_info*, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_notice = [](kov_link_info*, kov_link_symbol_entry*, kov_link_symbol_entry*, kov_file*, kov_section*, uint64_t,
                   kov_symbol_flags) { return true; };
  c.report_message = message;
  c.report_info = info_message;
  c.report_map_info = map_message;
  return c;
}();

// The library's own messages (warnings and errors of adding, resolving and reading) go to the newest link too.
void library_message(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  record_format("error", format, copy);
  va_end(copy);
}

// ---------------------------------------------------------------------------------------------------------------
// The fixed layout: one row per output section, in address order; each group begins on a page.

struct layout_row {
  const char* output;
  const char* prefixes[6];
  unsigned group;
};

constexpr layout_row layout_rows[] = {
    {".interp", {".interp"}, 0},
    {".hash", {".hash"}, 0},
    {".zul.hash", {".zul.hash"}, 0},
    {".dynsym", {".dynsym"}, 0},
    {".dynstr", {".dynstr"}, 0},
    {".zul.version", {".zul.version"}, 0},
    {".zul.version_d", {".zul.version_d"}, 0},
    {".zul.version_r", {".zul.version_r"}, 0},
    {".rela.dyn", {".rela.dyn", ".rela.got", ".rela.bss", ".rela.data.rel.ro", ".rela.ifunc", ".rela"}, 0},
    {".rela.plt", {".rela.plt", ".rela.iplt"}, 0},
    {".rel.dyn", {".rel.dyn", ".rel.got", ".rel.bss", ".rel.data.rel.ro", ".rel.ifunc", ".rel"}, 0},
    {".rel.plt", {".rel.plt", ".rel.iplt"}, 0},
    {".text", {".text", ".init", ".fini"}, 1},
    {".plt", {".plt", ".iplt"}, 1},
    {".plt.got", {".plt.got"}, 1},
    {".plt.sec", {".plt.sec"}, 1},
    {".rodata", {".rodata"}, 2},
    {".eh_frame", {".eh_frame"}, 2},
    {".init_array", {".init_array", ".ctors"}, 3},
    {".fini_array", {".fini_array", ".dtors"}, 3},
    {".data.rel.ro", {".data.rel.ro"}, 3},
    {".dynamic", {".dynamic"}, 3},
    {".got", {".got", ".igot"}, 3},
    {".got.plt", {".got.plt", ".igot.plt"}, 3},
    {".data", {".data", ".sdata"}, 3},
    {".tdata", {".tdata"}, 3},
    {".tbss", {".tbss"}, 3},
    {".bss", {".bss", ".sbss", "COMMON", ".dynbss", ".tcommon"}, 4},
    {".far", {".far"}, 5},
};

// A name matches a prefix when it is the prefix or continues it with a dot.
bool matches_prefix(const char* name, const char* prefix) {
  size_t n = std::strlen(prefix);
  return std::strncmp(name, prefix, n) == 0 && (name[n] == '\0' || name[n] == '.');
}

const layout_row* row_for(const kov_section* s) {
  if (s->name == nullptr) return nullptr;
  // The most specific prefix wins (".rela.plt" before ".rela", ".data.rel.ro" before ".data").
  const layout_row* best = nullptr;
  size_t best_length = 0;
  for (const layout_row& r : layout_rows)
    for (const char* prefix : r.prefixes) {
      if (prefix == nullptr) break;
      size_t n = std::strlen(prefix);
      if (n > best_length && matches_prefix(s->name, prefix)) {
        best = &r;
        best_length = n;
      }
    }
  return best;
}

uint64_t align_up(uint64_t value, uint64_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Version scripts:  NAME { global: a; b*; local: *; } DEPENDENCY ... ;   and one anonymous { ... };

struct version_storage {
  std::deque<std::string> names;
  std::deque<kov_version_node> nodes;
  std::deque<kov_version_pattern> patterns;
  std::deque<kov_version_dependency> dependencies;
};

namespace {

kov_version_pattern* match_pattern(kov_version_pattern* list, kov_version_pattern* after, const char* name) {
  for (kov_version_pattern* p = after != nullptr ? after->next : list; p != nullptr; p = p->next) {
    if (p->literal ? std::strcmp(p->pattern, name) == 0 : zul::fnmatch(p->pattern, name, 0) == 0) return p;
  }
  return nullptr;
}

std::vector<std::string> version_tokens(const std::string& text) {
  std::vector<std::string> tokens;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '{' || c == '}' || c == ';' || c == ':') {
      tokens.emplace_back(1, c);
      ++i;
    } else {
      size_t j = i;
      while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && std::strchr("{};:", text[j]) == nullptr)
        ++j;
      tokens.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  return tokens;
}

}  // namespace

namespace {

kov_version_node* parse_version_script(const std::string& text, version_storage& store);

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The link

link::link(const settings& s) : settings_(s), versions_(std::make_unique<version_storage>()) {
  install_test_vectors();
  active_links.push_back(this);
  kov_replace_error_handler(library_message);
  std::string path = s.output_name;
  if (path.empty()) {
    static unsigned serial = 0;
    path = made_output_ = "/tmp/zul-link-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".out";
  }
  output_ = kov_open_for_writing(path.c_str(), s.vector.c_str());
  if (output_ == nullptr || !kov_assign_format(output_, KOV_FORMAT_OBJECT)) return;
  info_.callbacks = &recording_callbacks;
  info_.output_file = output_;
  info_.input_files_tail = &info_.input_files;
  switch (s.kind) {
    case output_kind::executable: info_.output_kind = KOV_LINK_OUTPUT_PDE; break;
    case output_kind::pie: info_.output_kind = KOV_LINK_OUTPUT_PIE; break;
    case output_kind::relocatable: info_.output_kind = KOV_LINK_OUTPUT_RELOCATABLE; break;
    case output_kind::shared: info_.output_kind = KOV_LINK_OUTPUT_SHARED; break;
  }
  info_.discard = KOV_DISCARD_NONE;
  info_.emit_hash = s.emit_hash;
  info_.emit_zul_hash = s.emit_zul_hash;
  info_.dynamic_undefined_weak = -1;
  info_.extern_protected_data = -1;
  info_.start_stop_visibility = elf::STV_PROTECTED;
  info_.max_page_size = info_.common_page_size = s.page_size;
  info_.gc_sections = s.gc_sections;
  info_.print_gc_sections = s.gc_sections;
  info_.emit_relocs = s.emit_relocs;
  // The entry symbol is the root of section collection.
  gc_roots_ = {settings_.entry.c_str(), nullptr};
  info_.gc_sym_list = gc_roots_.data();
  if (!s.version_script.empty()) info_.version_info = parse_version_script(s.version_script, *versions_);
  info_.hash = output_->target->new_link_table(output_);
}

link::~link() {
  // The kept link-once sections point into this link's inputs: one link per table, as a linker has.
  kov_kept_group_table_free();
  // The output's close frees the link table; the inputs go after it.
  if (output_ != nullptr) kov_close_without_writing(output_);
  for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) kov_close_file(*it);
  if (!made_output_.empty()) unlink(made_output_.c_str());
  active_links.erase(std::remove(active_links.begin(), active_links.end(), this), active_links.end());
}

void link::join(kov_file* file) {
  inputs_.push_back(file);
  file->link_next = nullptr;
  *info_.input_files_tail = file;
  info_.input_files_tail = &file->link_next;
}

bool link::add(const std::string& path, unsigned library_class) {
  if (!ok()) return false;
  kov_file* file = kov_open_for_reading(path.c_str(), settings_.vector.c_str());
  if (file == nullptr) return false;
  opened_.push_back(file);
  if (!kov_recognize_format(file, KOV_FORMAT_OBJECT) && !kov_recognize_format(file, KOV_FORMAT_ARCHIVE)) return false;
  if (file->format == KOV_FORMAT_OBJECT) {
    join(file);
    if (library_class != 0) elf_set_library_class(file, library_class);
    if (kov_file_arch(output_) == KOV_ARCH_UNKNOWN) kov_store_arch_info(output_, kov_file_arch_info(file));
  }
  return output_->target->link_add_symbols(file, &info_);
}

kov_link_symbol_entry* link::symbol(const char* name) const {
  return info_.hash != nullptr ? kov_link_lookup_symbol(info_.hash, name, false, false, true) : nullptr;
}

const std::vector<uint8_t>* link::relocated(const kov_section* section) const {
  auto it = relocated_.find(section);
  return it != relocated_.end() ? &it->second : nullptr;
}

bool link::reported(const std::string& kind, const std::string& text) const {
  for (const diagnostic& d : diagnostics)
    if (d.kind == kind && d.text.find(text) != std::string::npos) return true;
  return false;
}

std::string link::all_diagnostics() const {
  std::string out;
  for (const diagnostic& d : diagnostics) out += d.kind + ": " + d.text + "\n";
  return out;
}

bool link::place_commons() {
  kov_link_walk_symbols(
      info_.hash,
      [](kov_link_symbol_entry* e, void* data) {
        if (e->state == LINK_SYM_COMMON) (void)kov_generic_place_common(static_cast<kov_file*>(data), nullptr, e);
        return true;
      },
      output_);
  return true;
}

bool link::map_sections() {
  // Every section an input keeps, with the row it goes to; sections no row takes, and sections without memory,
  // are dropped.
  std::vector<std::pair<kov_section*, const layout_row*>> placed;
  for (kov_file* f : inputs_) {
    if ((f->flags & KOV_FILE_DYNAMIC) != 0) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      // Sections mapped before (or dropped) stay where they are: a second call maps only sections made since.
      if (s->output_section != nullptr) continue;
      // The first copy of a link-once section or group is kept; later copies (and their members) are dropped.
      if (output_->target->link_once_check(f, s, &info_)) continue;
      const layout_row* row = (s->flags & KOV_SEC_ALLOC) != 0 && (s->flags & KOV_SEC_EXCLUDE) == 0 ? row_for(s) : nullptr;
      if (row == nullptr) {
        s->output_section = &kov_absolute_section;
        continue;
      }
      placed.emplace_back(s, row);
    }
  }
  for (const layout_row& r : layout_rows) {
    kov_section* out = nullptr;
    for (auto& [s, row] : placed) {
      if (row != &r) continue;
      if (out == nullptr) {
        out = kov_find_section_by_name(output_, r.output);
        if (out == nullptr) out = kov_add_new_section_flags(output_, r.output, s->flags & ~KOV_SEC_LINKER_CREATED);
        if (out == nullptr) return false;
      }
      // An output section is read-only only when every input section is.
      if ((s->flags & KOV_SEC_READONLY) == 0) out->flags &= ~KOV_SEC_READONLY;
      out->flags |= s->flags & (KOV_SEC_HAS_CONTENTS | KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_DATA);
      out->linker_has_input = 1;
      if (s->alignment_power > out->alignment_power) out->alignment_power = s->alignment_power;
      s->output_section = out;
      // As a linker script's KEEP: unwind tables and constructor arrays are never collected as unused.
      for (const char* kept : {".eh_frame", ".init_array", ".fini_array", ".preinit_array"})
        if (matches_prefix(s->name, kept)) s->flags |= KOV_SEC_KEEP;
      kov_link_order_entry* order = kov_append_link_order(output_, out);
      if (order == nullptr) return false;
      order->kind = LINK_ORDER_INPUT_SECTION;
      order->u.indirect.section = s;
    }
  }
  return true;
}

bool link::scan_relocations() {
  for (kov_file* f : inputs_)
    if (!output_->target->link_scan_relocs(f, &info_)) return false;
  // The scan may make sections of its own (the dynamic relocations of an input section): they are mapped now.
  return map_sections();
}

bool link::collect_unused_sections() { return output_->target->collect_unused_sections(output_, &info_); }

bool link::size_dynamic_sections() {
  if (!elf_is_link_table(info_.hash)) return true;
  return elf_link_size_dynamic_sections(output_, settings_.soname, nullptr, nullptr, nullptr, nullptr, nullptr, &info_,
                                        &interpreter) &&
         kov_elf_size_dynsym_hash_dynstr(output_, &info_);
}

bool link::assign_addresses() {
  uint64_t vma = settings_.base_address;
  unsigned group = ~0u;
  for (const layout_row& r : layout_rows) {
    kov_section* out = kov_find_section_by_name(output_, r.output);
    if (out == nullptr || out->map_head == nullptr) continue;
    if (r.group != group) {
      vma = align_up(vma, settings_.page_size);
      group = r.group;
    }
    uint64_t offset = 0;
    // Sections that collection removed, or that the sizing of dynamic sections left empty, leave their output
    // section's list; an output section left without any leaves the output.
    auto** link = reinterpret_cast<kov_link_order_entry**>(&out->map_head);
    out->map_tail = nullptr;
    while (*link != nullptr) {
      if (((*link)->u.indirect.section->flags & KOV_SEC_EXCLUDE) != 0) {
        *link = (*link)->next;
      } else {
        out->map_tail = *link;
        link = &(*link)->next;
      }
    }
    if (out->map_head == nullptr) {
      if (out->prev != nullptr) out->prev->next = out->next; else output_->first_section = out->next;
      if (out->next != nullptr) out->next->prev = out->prev; else output_->last_section = out->prev;
      output_->section_count--;
      continue;
    }
    for (auto* order = static_cast<kov_link_order_entry*>(out->map_head); order != nullptr; order = order->next) {
      kov_section* in = order->u.indirect.section;
      offset = align_up(offset, uint64_t{1} << std::min<uint32_t>(in->alignment_power, 32));
      in->output_offset = offset;
      order->offset = offset;
      order->size = in->size;
      offset += in->size;
    }
    vma = align_up(vma, uint64_t{1} << std::min<uint32_t>(out->alignment_power, 32));
    if (auto pinned = settings_.section_start.find(r.output); pinned != settings_.section_start.end())
      vma = pinned->second;
    // A relocatable output keeps every section at address 0.
    out->vma = out->lma = settings_.kind == output_kind::relocatable ? 0 : vma;
    out->size = offset;
    vma += offset;
  }
  return true;
}

bool link::relocate() {
  if (!elf_is_link_table(info_.hash)) return true;
  const elf_backend_hooks* hooks = elf_hooks(output_);
  if (hooks->relocate_section == nullptr) return true;
  for (kov_file* f : inputs_) {
    if ((f->flags & KOV_FILE_DYNAMIC) != 0 || !elf_is_elf_file(f)) continue;
    elf_reloc_cookie cookie{};
    if (!elf_reloc_cookie_init_symbols(&cookie, &info_, f)) return false;
    std::vector<kov_section*> local_sections(cookie.local_symbol_count, nullptr);
    for (uint64_t i = 0; i < cookie.local_symbol_count; ++i)
      if (cookie.local_symbols != nullptr && cookie.local_symbols[i].st_shndx < elf::SHN_LORESERVE)
        local_sections[i] = elf_section_for_index(f, cookie.local_symbols[i].st_shndx);
    bool ok = true;
    for (kov_section* s = f->first_section; ok && s != nullptr; s = s->next) {
      // The linker's own sections are made in memory by the link, not read from the file.
      if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || (s->flags & KOV_SEC_LINKER_CREATED) != 0 ||
          s->output_section == nullptr || kov_is_absolute_section(s->output_section))
        continue;
      // Contents the relocation scan rewrote (converted GOT loads) are the ones to relocate.
      std::vector<uint8_t> contents(s->size);
      if (const uint8_t* cached = elf_section_data(s)->header.contents; cached != nullptr && s->size != 0) {
        std::copy(cached, cached + s->size, contents.begin());
      } else if (s->size != 0 && !kov_read_section_contents(f, s, contents.data(), 0, s->size)) {
        ok = false;
        break;
      }
      elf_reloc_record* relocs = elf_link_load_relocs(f, s, nullptr, nullptr, false);
      if (relocs == nullptr && s->reloc_count != 0) {
        ok = false;
        break;
      }
      int result = hooks->relocate_section(output_, &info_, f, s, contents.data(), relocs, cookie.local_symbols,
                                           local_sections.data());
      if (relocs != elf_section_data(s)->cached_relocs) std::free(relocs);
      if (result == 0) ok = false;
      relocated_[s] = std::move(contents);
    }
    elf_reloc_cookie_release(&cookie, nullptr);
    if (!ok) return false;
  }
  return true;
}

bool link::merge_sections() { return output_->target->merge_mergeable_sections(output_, &info_); }

bool link::final_link() {
  switch (settings_.kind) {
    case output_kind::executable: output_->flags |= KOV_FILE_EXEC_P | KOV_FILE_D_PAGED; break;
    case output_kind::pie: output_->flags |= KOV_FILE_DYNAMIC | KOV_FILE_D_PAGED; break;
    case output_kind::shared: output_->flags |= KOV_FILE_DYNAMIC | KOV_FILE_D_PAGED; break;
    case output_kind::relocatable: output_->flags |= KOV_FILE_HAS_RELOC; break;
  }
  if (settings_.kind != output_kind::relocatable) {
    kov_link_symbol_entry* start = symbol(settings_.entry.c_str());
    if (start != nullptr && (start->state == LINK_SYM_DEFINED || start->state == LINK_SYM_DEFINED_WEAK)) {
      kov_section* s = start->u.defined.section;
      uint64_t base = s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
      output_->start_address = start->u.defined.value + base;
    }
    if (elf_is_link_table(info_.hash) && !elf_build_segment_map(output_, &info_)) return false;
  }
  return output_->target->final_link(output_, &info_);
}

bool link::write_output() {
  if (output_ == nullptr) return false;
  bool ok = kov_close_file(output_);
  output_ = nullptr;
  info_.hash = nullptr;
  return ok;
}

bool link::discard_unneeded_info() {
  return !elf_is_link_table(info_.hash) || elf_discard_unneeded_info(output_, &info_) >= 0;
}

bool link::run_final() {
  return place_commons() && map_sections() && merge_sections() && scan_relocations() &&
         (!settings_.gc_sections || collect_unused_sections()) && size_dynamic_sections() &&
         discard_unneeded_info() && assign_addresses() && final_link() && write_output();
}

bool link::run() {
  return place_commons() && map_sections() && scan_relocations() && size_dynamic_sections() && assign_addresses() &&
         relocate();
}

std::string dynamic_string_bytes(const elf_strtab* strings) {
  std::string bytes(strings->final_size, '\0');
  for (uint64_t i = 1; i < strings->count; ++i) {
    const elf_strtab_entry* e = strings->entries[i];
    if (e->length <= 0) continue;
    uint64_t n = static_cast<uint64_t>(e->length);
    if (e->position.offset + n <= bytes.size()) std::memcpy(&bytes[e->position.offset], e->root.key, n);
  }
  return bytes;
}

namespace {

kov_version_node* parse_version_script(const std::string& text, version_storage& store) {
  std::vector<std::string> tokens = version_tokens(text);
  kov_version_node* first = nullptr;
  kov_version_node** link_next = &first;
  uint32_t number = 0;
  size_t i = 0;
  auto stored = [&](const std::string& s) { return store.names.emplace_back(s).c_str(); };
  while (i < tokens.size()) {
    kov_version_node& node = store.nodes.emplace_back();
    node.globals.match = node.locals.match = match_pattern;
    if (tokens[i] != "{") node.name = stored(tokens[i++]);
    node.number = node.name != nullptr ? ++number : 0;
    if (i >= tokens.size() || tokens[i] != "{") break;
    ++i;
    bool local = false;
    kov_version_pattern** globals_tail = &node.globals.list;
    kov_version_pattern** locals_tail = &node.locals.list;
    while (i < tokens.size() && tokens[i] != "}") {
      if ((tokens[i] == "global" || tokens[i] == "local") && i + 1 < tokens.size() && tokens[i + 1] == ":") {
        local = tokens[i] == "local";
        i += 2;
        continue;
      }
      if (tokens[i] == ";") {
        ++i;
        continue;
      }
      kov_version_pattern& p = store.patterns.emplace_back();
      p.pattern = stored(tokens[i]);
      p.literal = std::strpbrk(p.pattern, "*?[") == nullptr;
      kov_version_pattern**& tail = local ? locals_tail : globals_tail;
      *tail = &p;
      tail = &p.next;
      ++i;
    }
    ++i;  // '}'
    kov_version_dependency** deps_tail = &node.dependencies;
    while (i < tokens.size() && tokens[i] != ";") {
      kov_version_dependency& d = store.dependencies.emplace_back();
      for (kov_version_node& n : store.nodes)
        if (n.name != nullptr && tokens[i] == n.name) d.node = &n;
      *deps_tail = &d;
      deps_tail = &d.next;
      ++i;
    }
    ++i;  // ';'
    *link_next = &node;
    link_next = &node.next;
  }
  return first;
}

}  // namespace

}  // namespace linkdrv
