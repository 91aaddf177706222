// The test link editor: the link control record and its recording callbacks, inputs, the fixed section layout,
// the steps of a link, version scripts and message formatting.
#include "tests/link/link-driver.h"

#include "kov/coff.h"
#include "kov/elf-eh-frame.h"
#include "kov/elf32-arm.h"
#include "kov/elf32-xtensa-link.h"
#include "kov/elf64-aarch64.h"
#include "kov/elfxx-aarch64.h"
#include "kov/elflink.h"
#include "kov/elfxx-riscv.h"
#include "support/fnmatch.h"
#include "tests/link/pe-link.h"
#include "tests/link/reloc-checker.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <list>
#include <optional>
#include <sstream>
#include <string_view>
#include <tuple>

#include <unistd.h>

namespace linkdrv {

message_conversion parse_conversion(const char* format) {
  // The linker's own conversions, by what follows the '%'.
  struct own {
    const char* text;
    conversion_kind kind;
  };
  static constexpr own owns[] = {
      {"%", conversion_kind::percent},       {"P", conversion_kind::program},
      {"X", conversion_kind::error_mark},    {"F", conversion_kind::error_mark},
      {"E", conversion_kind::last_error},    {"pA", conversion_kind::section},
      {"pB", conversion_kind::file},         {"pT", conversion_kind::symbol_name},
      {"pR", conversion_kind::relocation},   {"H", conversion_kind::location},
      {"V", conversion_kind::address},       {"W", conversion_kind::property_type},
      {"v", conversion_kind::property_value}, {"!", conversion_kind::needed_library},
  };
  const char* p = format + 1;
  for (const own& o : owns)
    if (std::strncmp(p, o.text, std::strlen(o.text)) == 0)
      return {o.kind, 1 + std::strlen(o.text)};
  // printf's: flags and width, a length, a letter.
  while (*p != '\0' && std::strchr("#-+ 0123456789.", *p) != nullptr) ++p;
  int longs = 0;
  if (std::strncmp(p, "I64", 3) == 0) {
    longs = 2;
    p += 3;
  }
  for (; *p == 'l' || *p == 'z' || *p == 'h'; ++p)
    if (*p != 'h') ++longs;
  const size_t length = static_cast<size_t>(p - format) + (*p != '\0' ? 1 : 0);
  const bool wide = longs >= 2, long_ = longs == 1;
  switch (*p) {
    case 'd':
    case 'i':
      return {wide ? conversion_kind::signed_long_long : long_ ? conversion_kind::signed_long : conversion_kind::signed_int,
              length};
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      return {wide    ? conversion_kind::unsigned_long_long
              : long_ ? conversion_kind::unsigned_long
                      : conversion_kind::unsigned_int,
              length};
    case 'c': return {conversion_kind::character, length};
    case 's': return {conversion_kind::string, length};
    case 'p': return {conversion_kind::pointer, length};
    default: return {conversion_kind::unknown, length};
  }
}

namespace {

// The links alive, newest last: callbacks without a link argument report to the newest.
std::vector<link*> active_links;

std::string file_name(const kov_file* file) {
  if (file == nullptr) return "(null)";
  std::string name = file->name != nullptr ? file->name : "";
  if (file->archive != nullptr && file->archive->name != nullptr) return std::string(file->archive->name) + "(" + name + ")";
  return name;
}

// Formats a message with the linker's conversions (see conversion_kind in link-driver.h): %X and %F are error and
// fatal marks, not printed but noted in *marked.
std::string format_message(const char* format, va_list args, bool* marked = nullptr) {
  std::string out;
  char buffer[128];
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const message_conversion c = parse_conversion(p);
    const std::string spec(p, c.length);
    p += c.length;
    switch (c.kind) {
      case conversion_kind::percent: out += '%'; break;
      case conversion_kind::program: out += "zul-link"; break;
      case conversion_kind::error_mark:
        if (marked != nullptr) *marked = true;
        break;
      case conversion_kind::last_error: out += kov_error_text(kov_last_error()); break;
      case conversion_kind::section: {
        auto* s = va_arg(args, kov_section*);
        out += s != nullptr && s->name != nullptr ? s->name : "(null)";
        break;
      }
      case conversion_kind::file: out += file_name(va_arg(args, kov_file*)); break;
      case conversion_kind::symbol_name:
      case conversion_kind::string: {
        const char* text = va_arg(args, const char*);
        out += text != nullptr ? text : "(null)";
        break;
      }
      case conversion_kind::relocation: {
        auto* r = va_arg(args, kov_reloc_entry*);
        out += r != nullptr && r->howto != nullptr && r->howto->name != nullptr ? r->howto->name : "(null)";
        break;
      }
      case conversion_kind::location: {
        kov_file* file = va_arg(args, kov_file*);
        auto* s = va_arg(args, kov_section*);
        const auto offset = static_cast<unsigned long long>(va_arg(args, uint64_t));
        std::snprintf(buffer, sizeof buffer, "+%#llx)", offset);
        out += file_name(file) + ":(" + (s != nullptr && s->name != nullptr ? s->name : "(null)") + buffer;
        break;
      }
      case conversion_kind::needed_library: {
        // The needed-library notice: the library's name, the file that referred to it, the symbol it defines.
        const char* library = va_arg(args, const char*);
        (void)va_arg(args, kov_file*);
        const char* symbol = va_arg(args, const char*);
        out += std::string("needed ") + (library != nullptr ? library : "") + " for " + (symbol != nullptr ? symbol : "");
        break;
      }
      case conversion_kind::address:
        std::snprintf(buffer, sizeof buffer, "%#llx", static_cast<unsigned long long>(va_arg(args, uint64_t)));
        out += buffer;
        break;
      case conversion_kind::property_type:
        std::snprintf(buffer, sizeof buffer, "%#x", va_arg(args, unsigned));
        out += buffer;
        break;
      case conversion_kind::property_value:
        std::snprintf(buffer, sizeof buffer, "%llx", va_arg(args, unsigned long long));
        out += buffer;
        break;
      case conversion_kind::signed_int:
      case conversion_kind::unsigned_int:
      case conversion_kind::character:
        std::snprintf(buffer, sizeof buffer, spec.c_str(), va_arg(args, int));
        out += buffer;
        break;
      case conversion_kind::signed_long:
      case conversion_kind::unsigned_long:
        std::snprintf(buffer, sizeof buffer, spec.c_str(), va_arg(args, long));
        out += buffer;
        break;
      case conversion_kind::signed_long_long:
      case conversion_kind::unsigned_long_long: {
        // A 64-bit length written the Windows way (%I64x) is printf's ll.
        std::string printf_spec = spec;
        if (const size_t at = printf_spec.find("I64"); at != std::string::npos) printf_spec.replace(at, 3, "ll");
        std::snprintf(buffer, sizeof buffer, printf_spec.c_str(), va_arg(args, long long));
        out += buffer;
        break;
      }
      case conversion_kind::pointer:
        std::snprintf(buffer, sizeof buffer, "%p", va_arg(args, void*));
        out += buffer;
        break;
      case conversion_kind::unknown:
        // A conversion the formatter does not know may take an argument: the rest is printed as it stands rather
        // than read from arguments that would no longer line up.
        out += spec + p;
        return out;
    }
  }
  return out;
}

link* newest() { return active_links.empty() ? nullptr : active_links.back(); }

void record(link* l, const char* kind, std::string text, bool error = false) {
  if (l != nullptr) l->diagnostics.push_back({kind, std::move(text), error});
}

// A linker's messages keep their error mark, whichever callback hands them over.
void record_format(const char* kind, const char* format, va_list args) {
  bool marked = false;
  std::string text = format_message(format, args, &marked);
  record(newest(), kind, std::move(text), marked);
}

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
  record_format("map", format, args);
  va_end(args);
}

}  // namespace

std::string format_linker_message(bool* marked, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_message(format, args, marked);
  va_end(args);
  return text;
}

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
  static void deleted(kov_link_info* info, kov_section* section, uint64_t offset, uint64_t count, uint64_t end) {
    link* l = of(info);
    if (l == nullptr) return;
    l->size_before_relaxation_.emplace(section, section->size);
    l->deletions_[section].push_back({offset, count, end});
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
    // An undefined reference the library calls an error fails the link, as it fails a linker's.
    record(callbacks_of::of(info), "undefined",
           file_name(file) + "(" + (section != nullptr && section->name != nullptr ? section->name : "") +
               "): undefined reference to `" + (name != nullptr ? name : "") + "'" + (is_error ? "" : " (warning)"),
           is_error);
  };
  // A field that does not hold its value, or a relocation the back end calls dangerous, fails the link, as it
  // fails a linker's.
  c.on_reloc_overflow = [](kov_link_info* info, kov_link_symbol_entry*, const char* name, const char* reloc_name,
                           uint64_t, kov_file* file, kov_section*, uint64_t address) {
    record(callbacks_of::of(info), "overflow",
           file_name(file) + ": relocation " + (reloc_name != nullptr ? reloc_name : "") + " against `" +
               (name != nullptr ? name : "") + "' overflows at " + std::to_string(address),
           true);
  };
  c.on_reloc_dangerous = [](kov_link_info* info, const char* text, kov_file* file, kov_section*, uint64_t) {
    record(callbacks_of::of(info), "dangerous", file_name(file) + ": " + (text != nullptr ? text : ""), true);
  };
  c.on_unattached_reloc = [](kov_link_info*, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_notice = [](kov_link_info*, kov_link_symbol_entry*, kov_link_symbol_entry*, kov_file*, kov_section*, uint64_t,
                   kov_symbol_flags) { return true; };
  c.report_message = message;
  c.report_info = info_message;
  c.report_map_info = map_message;
  c.on_bytes_deleted = callbacks_of::deleted;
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

}  // namespace

struct layout_row {
  const char* output;
  const char* prefixes[8];
  unsigned group;
  // Which of the sections the prefixes name the row takes: all of them, or only the read-only or the writable
  // ones.
  enum access_kind : uint8_t { ANY, READ_ONLY, WRITABLE } access = ANY;
};

namespace {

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
    {".vectors", {".vectors"}, 1},  // an AVR program's interrupt vectors come first in its flash
    // The ARM back end's glue and veneers go with the code, as an ARM linker script puts them.
    {".text", {".text", ".literal", ".init", ".fini", ".glue_7", ".glue_7t", ".vfp11_veneer", ".v4_bx"}, 1},
    // A read-only GOT-PLT holds the literals its PLT entries load: it goes before them, with the code.
    {".got.plt", {".got.plt"}, 1, layout_row::READ_ONLY},
    {".plt", {".plt", ".iplt"}, 1},
    // The x86 PLT for GOT-only calls and the second PLT of an IBT link follow the first.
    {".plt.got", {".plt.got"}, 1},
    {".plt.sec", {".plt.sec"}, 1},
    {".rodata", {".rodata", ".lit4"}, 2},
    {".srodata", {".srodata"}, 2},  // RISC-V small data: the global pointer reaches it
    {".got.loc", {".got.loc"}, 2},
    {".eh_frame_hdr", {".eh_frame_hdr"}, 2},
    {".eh_frame", {".eh_frame"}, 2},
    // The ARM unwind tables: the exception-handling entries, then the index the run time searches.
    {".ARM.extab", {".ARM.extab"}, 2},
    {".ARM.exidx", {".ARM.exidx"}, 2},
    {".init_array", {".init_array", ".ctors"}, 3},
    {".fini_array", {".fini_array", ".dtors"}, 3},
    {".data.rel.ro", {".data.rel.ro"}, 3},
    {".dynamic", {".dynamic"}, 3},
    {".got", {".got", ".igot"}, 3},
    {".got.plt", {".got.plt", ".igot.plt"}, 3, layout_row::WRITABLE},
    {".data", {".data"}, 3},
    {".sdata", {".sdata"}, 3},
    {".tdata", {".tdata"}, 3},
    {".tbss", {".tbss"}, 3},
    {".sbss", {".sbss"}, 4},
    {".bss", {".bss", "COMMON", ".dynbss", ".tcommon"}, 4},
    {".far", {".far"}, 5},
    // Not loaded: the relocations a VxWorks loader applies to an executable's PLT, and the build attributes the
    // output's back end merges from its inputs (the ARM back end's).
    {".rela.plt.unloaded", {".rela.plt.unloaded"}, 6},
    {".rel.plt.unloaded", {".rel.plt.unloaded"}, 6},  // a REL back end's (i386 VxWorks): its entries stay REL
    {".ARM.attributes", {".ARM.attributes"}, 6},
    // Not loaded either: the tables that describe the code for later links and tools.
    {".xt.lit", {".xt.lit"}, 6},
    {".xt.insn", {".xt.insn"}, 6},
    {".xt.prop", {".xt.prop"}, 6},
};

// A PE image's sections, as lld-link lays them out: code, read-only data with the unwind data after it, data with
// the uninitialized data after it, the exception table, sections of other names (their own groups, in name order),
// then the export and import tables, the resources and the base relocations. Every section has a page of its own;
// an input section's name up to its '$' chooses its row.
constexpr unsigned PE_ORPHAN_GROUP = 5;
constexpr layout_row pe_layout_rows[] = {
    {".text", {".text"}, 1},
    {".rdata", {".rdata", ".xdata"}, 2},
    {".data", {".data", ".bss", "COMMON"}, 3},
    {".pdata", {".pdata"}, 4},
    {".edata", {".edata"}, 6},
    {".idata", {".idata"}, 7},
    {".rsrc", {".rsrc"}, 8},
    {".reloc", {".reloc"}, 9},
};

// The name a PE input section is grouped by: up to its '$'.
std::string pe_group_name(const char* name) {
  const char* dollar = std::strchr(name, '$');
  return dollar != nullptr ? std::string(name, static_cast<size_t>(dollar - name)) : std::string(name);
}

// Where a PE input section goes in its output section: uninitialised data after everything with contents (an
// image holds a section's bytes up to its last initialised input, so initialised data after a large
// uninitialised part would put that part's zeros into the file), then by the row's prefix it matched, by its whole
// name (the part after the '$' orders a group), by library, an empty section (which marks where its library's
// contributions begin, as an import descriptor's does) first, then in input order.
struct pe_order_key {
  bool uninitialised;
  unsigned prefix;
  std::string name;
  std::string library;
  bool has_size;
  size_t input;
  bool operator<(const pe_order_key& o) const {
    return std::tie(uninitialised, prefix, name, library, has_size, input) <
           std::tie(o.uninitialised, o.prefix, o.name, o.library, o.has_size, o.input);
  }
};

// A name matches a prefix of n characters when it is the prefix or continues it with a dot.
bool matches_prefix(const char* name, const char* prefix, size_t n) {
  return std::strncmp(name, prefix, n) == 0 && (name[n] == '\0' || name[n] == '.');
}

bool matches_prefix(const char* name, std::string_view prefix) {
  return matches_prefix(name, prefix.data(), prefix.size());
}

// An Xtensa property table: not loaded, yet kept, since later links and tools read the code through it.
bool describes_code(kov_section* s) {
  return s->owner != nullptr && elf_xtensa_data(s->owner) != nullptr && xtensa_names_property_section(s);
}

// Whether a row of a given access takes a section (an input section or the output section it made).
bool access_matches(const layout_row& r, const kov_section* s) {
  const bool read_only = (s->flags & KOV_SEC_READONLY) != 0;
  return !(r.access == layout_row::READ_ONLY && !read_only) && !(r.access == layout_row::WRITABLE && read_only);
}

const layout_row* pe_row_for(const std::list<layout_row>& rows, const kov_section* s) {
  const std::string group = pe_group_name(s->name);
  for (const layout_row& r : rows)
    for (const char* prefix : r.prefixes) {
      if (prefix == nullptr) break;
      if (group == prefix) return &r;
    }
  return nullptr;
}

unsigned pe_prefix_index(const layout_row* r, const kov_section* s) {
  const std::string group = pe_group_name(s->name);
  for (unsigned i = 0; i < std::size(r->prefixes) && r->prefixes[i] != nullptr; ++i)
    if (group == r->prefixes[i]) return i;
  return 0;
}

// The layout's prefixes by their first two characters (taken as one number, the second 0 for a prefix of one
// character), in row order within each lead: a section's row is found by comparing only the prefixes that begin
// as its name does.
struct row_prefix {
  unsigned lead;
  const layout_row* row;
  const char* text;
  size_t length;
};

unsigned lead_of(const char* text) {
  const auto first = static_cast<unsigned char>(text[0]);
  return first << 8 | (first != 0 ? static_cast<unsigned char>(text[1]) : 0u);
}

std::vector<row_prefix> prefixes_of(const std::list<layout_row>& rows) {
  std::vector<row_prefix> out;
  for (const layout_row& r : rows)
    for (const char* prefix : r.prefixes) {
      if (prefix == nullptr) break;
      out.push_back({lead_of(prefix), &r, prefix, std::strlen(prefix)});
    }
  std::stable_sort(out.begin(), out.end(), [](const row_prefix& a, const row_prefix& b) { return a.lead < b.lead; });
  return out;
}

const layout_row* row_for(const std::vector<row_prefix>& prefixes, const kov_section* s) {
  if (s->name == nullptr) return nullptr;
  // The most specific prefix wins (".rela.plt" before ".rela", ".data.rel.ro" before ".data"); a row of one access
  // takes only sections of that access. Prefixes of equal length that match are the same text: the first row of
  // the layout wins.
  const layout_row* best = nullptr;
  size_t best_length = 0;
  auto take = [&](unsigned lead) {
    auto less = [](const row_prefix& p, unsigned l) { return p.lead < l; };
    for (auto p = std::lower_bound(prefixes.begin(), prefixes.end(), lead, less);
         p != prefixes.end() && p->lead == lead; ++p)
      if (p->length > best_length && access_matches(*p->row, s) && matches_prefix(s->name, p->text, p->length)) {
        best = p->row;
        best_length = p->length;
      }
  };
  const unsigned lead = lead_of(s->name);
  take(lead & ~0xffu);
  if ((lead & 0xff) != 0) take(lead);
  return best;
}

// The group an orphan section (one no row takes) joins, by what it holds, as a linker places orphans.
unsigned orphan_group(const kov_section* s) {
  if ((s->flags & KOV_SEC_CODE) != 0) return 1;
  if ((s->flags & KOV_SEC_READONLY) != 0) return 2;
  if ((s->flags & (KOV_SEC_HAS_CONTENTS | KOV_SEC_THREAD_LOCAL)) != 0) return 3;
  return 4;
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

link::link(const settings& s)
    : settings_(s), versions_(std::make_unique<version_storage>()),
      rows_(std::make_unique<std::list<layout_row>>(std::begin(layout_rows), std::end(layout_rows))) {
  install_test_vectors();
  active_links.push_back(this);
  kov_replace_error_handler(library_message);
  std::string path = s.output_name;
  if (path.empty()) {
    static unsigned serial = 0;
    path = made_output_ = "/tmp/zul-link-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".out";
  }
  output_path_ = path;
  output_ = kov_open_for_writing(path.c_str(), s.vector.c_str());
  if (output_ == nullptr || !kov_assign_format(output_, KOV_FORMAT_OBJECT)) return;
  pe_ = pe::is_coff_output(output_);
  if (pe_) {
    rows_->assign(std::begin(pe_layout_rows), std::end(pe_layout_rows));
    // The library writes where the image needs base relocations, which the driver finds on its own as well.
    if (s.kind != output_kind::relocatable) info_.base_reloc_file = base_reloc_file_ = std::tmpfile();
  }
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
  // As a linker does by default, a shared library may leave references for the programs it is loaded with.
  info_.unresolved_syms_in_objects = s.kind == output_kind::shared && s.allow_shared_undefined
                                         ? KOV_UNRESOLVED_IGNORE
                                         : KOV_UNRESOLVED_DIAGNOSE;
  // The entry symbol is the root of section collection.
  gc_roots_ = {settings_.entry.c_str(), nullptr};
  info_.gc_sym_list = gc_roots_.data();
  if (!s.version_script.empty()) info_.version_info = parse_version_script(s.version_script, *versions_);
  info_.hash = output_->target->new_link_table(output_);
  if (info_.hash == nullptr) return;
  if (!s.out_implib.empty() && (info_.out_implib = kov_open_for_writing(s.out_implib.c_str(), s.vector.c_str())) == nullptr)
    info_.hash = nullptr;
  if (elf32_arm_link_table* arm = elf32_arm_link_table_of(&info_); arm != nullptr) {
    arm->cmse_import_library = s.cmse_implib;
    if (!s.in_implib.empty()) {
      kov_file* library = kov_open_for_reading(s.in_implib.c_str(), s.vector.c_str());
      if (library == nullptr || !kov_recognize_format(library, KOV_FORMAT_OBJECT)) {
        if (library != nullptr) kov_close_file(library);
        info_.hash = nullptr;
        return;
      }
      opened_.push_back(library);
      arm->input_import_library = library;
    }
    // The back end's settings, as a linker sets them once it has made the link table (a test may set others
    // before the layout).
    const settings::arm_steps& a = s.arm;
    arm_link_params params{};
    params.target1_relative = a.target1_relative;
    params.target2_kind = settings_.arm.target2.c_str();
    params.v4bx_mode = a.v4bx;
    params.allow_blx = a.use_blx;
    params.vfp11_fix_mode = a.vfp11_fix;
    params.stm32l4xx_fix_mode = a.stm32l4xx_fix;
    params.pic_stubs = a.pic_stubs;
    params.cortex_a8_fix = a.cortex_a8_fix;
    params.arm1176_fix = a.arm1176_fix;
    params.cmse_import_library = arm->cmse_import_library;
    params.input_import_library = arm->input_import_library;
    arm_apply_link_params(output_, &info_, &params);
    arm_set_code_byte_swap(&info_, a.be8);
  }
  if (elf_aarch64_link_table* aarch64 = elf_aarch64_link_table_of(&info_); aarch64 != nullptr) {
    // The back end's 843419 mode has a bit of its own for "off" (a mode of 0 would still scan every input for
    // erratum sites): a fix that is off is passed as that bit.
    aarch64->erratum_835769_fix = s.aarch64.erratum_835769_fix;
    aarch64->erratum_843419_fix = s.aarch64.erratum_843419_fix == 0 ? AARCH64_843419_NONE : s.aarch64.erratum_843419_fix;
    aarch64->pic_stubs = s.aarch64.pic_stubs;
  }
}

link::~link() {
  // The kept link-once sections point into this link's inputs: one link per table, as a linker has.
  kov_kept_group_table_free();
  // The output's close frees the link table; the inputs go after it.
  if (output_ != nullptr) kov_close_without_writing(output_);
  // An import library the final link did not reach (it writes and closes the one it reaches).
  if (info_.out_implib != nullptr) kov_close_without_writing(info_.out_implib);
  for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) kov_close_file(*it);
  if (base_reloc_file_ != nullptr) std::fclose(base_reloc_file_);
  if (!made_output_.empty()) unlink(made_output_.c_str());
  active_links.erase(std::remove(active_links.begin(), active_links.end(), this), active_links.end());
}

void link::join(kov_file* file) {
  inputs_.push_back(file);
  file->link_next = nullptr;
  *info_.input_files_tail = file;
  info_.input_files_tail = &file->link_next;
  if (!pe_) return;
  // As a linker takes a COFF input: duplicates dropped before its symbols count, its directives noted.
  pe::drop_duplicates(output_, &info_, file);
  pe::directives d = pe::read_directives(file);
  exports_.insert(exports_.end(), d.exports.begin(), d.exports.end());
  for (const std::string& library : d.libraries)
    if (std::find(default_libraries_.begin(), default_libraries_.end(), library) == default_libraries_.end())
      default_libraries_.push_back(library);
}

bool link::add(const std::string& path, unsigned library_class) {
  if (!ok()) return false;
  // COFF inputs are objects, import libraries and archives of either, whatever the output's own vector.
  kov_file* file = kov_open_for_reading(path.c_str(), pe_ ? nullptr : settings_.vector.c_str());
  if (file == nullptr) return false;
  opened_.push_back(file);
  if (!kov_recognize_format(file, KOV_FORMAT_OBJECT) && !kov_recognize_format(file, KOV_FORMAT_ARCHIVE)) return false;
  if (file->format == KOV_FORMAT_OBJECT) {
    join(file);
    if (library_class != 0) elf_set_library_class(file, library_class);
    if (kov_file_arch(output_) == KOV_ARCH_UNKNOWN) kov_store_arch_info(output_, kov_file_arch_info(file));
  }
  added_paths_.push_back(path);
  return file->target->link_add_symbols(file, &info_);
}

bool link::add_default_libraries() {
  // A library an input names is looked for as a linker looks: in the library folders, with ".lib" added to a name
  // without an extension. Members it brings may name more.
  for (size_t i = 0; i < default_libraries_.size(); ++i) {
    std::string name = default_libraries_[i];
    if (name.find('.') == std::string::npos) name += ".lib";
    for (const std::string& folder : settings_.pe.library_paths) {
      std::string path = folder + "/" + name;
      if (access(path.c_str(), R_OK) != 0) continue;
      if (std::find(added_paths_.begin(), added_paths_.end(), path) == added_paths_.end() && !add(path)) return false;
      break;
    }
  }
  return true;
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

bool link::merge_private_data() {
  // Once every input is open, the back end merges the inputs' program properties into the output's note and makes
  // the sections its properties choose (the x86 ones make their GOT and PLT sections here); a relocatable output
  // keeps the notes as they are.
  if (elf_is_link_table(info_.hash) && settings_.kind != output_kind::relocatable) {
    const elf_backend_hooks* bed = elf_hooks(output_);
    const size_t reported = diagnostics.size();
    if (bed->setup_property_notes != nullptr) (void)bed->setup_property_notes(&info_);
    if (std::any_of(diagnostics.begin() + static_cast<std::ptrdiff_t>(reported), diagnostics.end(),
                    [](const diagnostic& d) { return d.error; }))
      return false;
  }
  // Then each object's private data (header flags, attributes) joins the output's.
  bool ok = true;
  for (kov_file* f : inputs_)
    if ((f->flags & KOV_FILE_DYNAMIC) == 0 && !output_->target->merge_file_private(f, &info_)) {
      record(this, "error", "failed to merge target specific data of file " + file_name(f), true);
      ok = false;
    }
  return ok;
}

bool link::failed() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(), [](const diagnostic& d) { return d.error; });
}

bool link::add_needed_tags() {
  if (!elf_is_link_table(info_.hash) || settings_.kind == output_kind::relocatable) return true;
  // The library records the shared libraries the link needs (as-needed ones only once a definition of theirs was
  // used); each gets its entry, in input order.
  const elf_link_table* table = elf_link_table_of(&info_);
  for (kov_file* f : inputs_) {
    if ((f->flags & KOV_FILE_DYNAMIC) == 0) continue;
    bool needed = false;
    for (const elf_loaded_library* l = table->loaded_libraries; l != nullptr && !needed; l = l->next)
      needed = l->file == f;
    if (needed && elf_link_add_needed_tag(f, &info_) < 0) return false;
  }
  return true;
}

bool link::define_script_symbols() {
  for (const symbol_definition& d : settings_.symbols) {
    kov_link_symbol_entry* e = kov_link_lookup_symbol(info_.hash, d.name.c_str(), !d.provide, true, false);
    // A provided symbol stands only for a reference nothing else defines.
    if (e == nullptr || (d.provide && e->state != LINK_SYM_UNDEFINED && e->state != LINK_SYM_UNDEFINED_WEAK))
      continue;
    if (elf_is_link_table(info_.hash) &&
        !elf_link_record_script_assignment(output_, &info_, d.name.c_str(), d.provide, false))
      return false;
    // Absolute until the layout is known; the value is given after it (give_script_symbols_values).
    e->state = LINK_SYM_DEFINED;
    e->u.defined.section = &kov_absolute_section;
    e->u.defined.value = d.value;
    e->script_defined = 1;
    script_defined_.push_back(&d);
  }
  return true;
}

bool link::make_eh_frame_header() {
  if (!settings_.eh_frame_hdr || !elf_is_link_table(info_.hash) || settings_.kind == output_kind::relocatable)
    return true;
  // The header is one of the linker's own sections, in the file that holds them; a link without dynamic sections
  // chooses its first object for it.
  elf_link_table* table = elf_link_table_of(&info_);
  if (table->dynamic_object == nullptr) {
    kov_file* first = nullptr;
    for (kov_file* f : inputs_)
      if ((f->flags & KOV_FILE_DYNAMIC) == 0 && elf_is_elf_file(f)) {
        first = f;
        break;
      }
    if (first == nullptr) return true;
    if (!elf_link_choose_dynamic_object(first, &info_)) return false;
  }
  constexpr kov_section_flags flags = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS |
                                      KOV_SEC_IN_MEMORY | KOV_SEC_LINKER_CREATED;
  kov_section* s = kov_add_section_anyhow_flags(table->dynamic_object, ".eh_frame_hdr", flags);
  if (s == nullptr) return false;
  s->alignment_power = 2;
  elf_eh_frame_header_of(&info_)->header_section = s;
  info_.eh_frame_hdr_type = 1;
  return true;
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

bool link::keep_sections() {
  // As a linker script's KEEP: unwind tables and constructor arrays are never collected as unused, and neither
  // are the sections the settings name.
  static constexpr std::string_view always[] = {".eh_frame", ".init_array", ".fini_array", ".preinit_array",
                                                ".ctors", ".dtors"};
  for (kov_file* f : inputs_) {
    if ((f->flags & KOV_FILE_DYNAMIC) != 0) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if (s->name == nullptr) continue;
      bool kept = std::any_of(std::begin(always), std::end(always),
                              [&](std::string_view k) { return matches_prefix(s->name, k); }) ||
                  std::any_of(settings_.keep.begin(), settings_.keep.end(),
                              [&](const std::string& k) { return zul::fnmatch(k.c_str(), s->name, 0) == 0; });
      if (kept) s->flags |= KOV_SEC_KEEP;
    }
  }
  return true;
}

uint64_t link::image_base() const {
  if (settings_.pe.image_base != 0) return settings_.pe.image_base;
  // lld-link's default, by the machine's address size (known once an input joined).
  const kov_arch_info* arch = kov_file_arch_info(output_);
  const bool wide = arch != nullptr && arch->bits_per_address == 64;
  const bool dll = settings_.kind == output_kind::shared;
  return wide ? (dll ? 0x180000000 : 0x140000000) : (dll ? 0x10000000 : 0x400000);
}

std::string link::entry_symbol_name() const {
  // As lld-link's /entry looks the name up: a target whose symbols carry a leading character (i386) takes the
  // decorated name when the plain one is not defined.
  auto defined = [this](const std::string& name) {
    const kov_link_symbol_entry* e = symbol(name.c_str());
    return e != nullptr && (e->state == LINK_SYM_DEFINED || e->state == LINK_SYM_DEFINED_WEAK);
  };
  const char lead = output_->target->leading_char;
  if (pe_ && lead != 0 && !settings_.entry.empty() && !defined(settings_.entry) && defined(lead + settings_.entry))
    return lead + settings_.entry;
  return settings_.entry;
}

bool link::collect_unused_sections() {
  // The entry symbol is the first root of section collection.
  entry_name_ = entry_symbol_name();
  gc_roots_[0] = entry_name_.c_str();
  if (pe_) {
    pe::add_collection_roots(output_, exports_, &gc_roots_);
    info_.gc_sym_list = gc_roots_.data();
  }
  return output_->target->collect_unused_sections(output_, &info_);
}

bool link::scan_relocations() {
  for (kov_file* f : inputs_)
    if (!output_->target->link_scan_relocs(f, &info_)) return false;
  // The scan may make sections of its own (the dynamic relocations of an input section): a link mapped before
  // maps them now.
  return !mapped_ || map_sections();
}

namespace {

// The flags an output section takes from one more input: what any input has (contents, loading, code, data), and
// what only all inputs share: read-only, and merging of one kind of entity.
void take_input_flags(kov_section* out, const kov_section* in) {
  constexpr kov_section_flags own = KOV_SEC_LINKER_CREATED | KOV_SEC_KEEP | KOV_SEC_EXCLUDE | KOV_SEC_GROUP |
                                    KOV_SEC_LINK_ONCE | KOV_SEC_LINK_DUPLICATES | KOV_SEC_RELOC | KOV_SEC_IN_MEMORY;
  constexpr kov_section_flags shared = KOV_SEC_READONLY | KOV_SEC_MERGE | KOV_SEC_STRINGS;
  const kov_section_flags flags = in->flags & ~own;
  if (!out->linker_has_input) {
    out->flags = (out->flags & ~(own | shared)) | flags;
    out->entry_size = in->entry_size;
  } else {
    if ((flags & KOV_SEC_READONLY) == 0) out->flags &= ~KOV_SEC_READONLY;
    if ((out->flags & (KOV_SEC_MERGE | KOV_SEC_STRINGS)) != (flags & (KOV_SEC_MERGE | KOV_SEC_STRINGS)) ||
        out->entry_size != in->entry_size) {
      out->flags &= ~(KOV_SEC_MERGE | KOV_SEC_STRINGS);
      out->entry_size = 0;
    }
    out->flags |= flags & ~shared;
  }
  out->linker_has_input = 1;
  if (in->alignment_power > out->alignment_power) out->alignment_power = in->alignment_power;
}

}  // namespace

const layout_row* link::add_orphan_row(const kov_section* s) {
  // An output section of the orphan's own name, after the rows of its group; a PE image's orphans go after the
  // exception table in name order, each named by its input sections' group name.
  const unsigned group = pe_ ? PE_ORPHAN_GROUP : orphan_group(s);
  const std::string own = pe_ ? pe_group_name(s->name) : std::string(s->name);
  auto at = rows_->begin();
  for (auto it = rows_->begin(); it != rows_->end(); ++it)
    if (it->group < group || (it->group == group && (!pe_ || own > it->output))) at = std::next(it);
  const char* name = orphan_names_.emplace_back(own).c_str();
  return &*rows_->insert(at, layout_row{name, {name}, group});
}

bool link::map_sections() {
  mapped_ = true;
  // Every section an input keeps, with the row it goes to. As a linker's mapping does, sections that are
  // discarded (collected as unused, or by the settings), sections no row takes and sections without memory go
  // to the absolute section.
  std::vector<std::pair<kov_section*, const layout_row*>> placed;
  std::vector<row_prefix> prefixes = prefixes_of(*rows_);
  for (kov_file* f : inputs_) {
    if ((f->flags & KOV_FILE_DYNAMIC) != 0) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      // Sections mapped before (or dropped) stay where they are: a second call maps only sections made since.
      if (s->output_section != nullptr) continue;
      // The first copy of a link-once section or group is kept; later copies (and their members) are dropped. A
      // COFF input's were dropped as it joined.
      if (!pe_ && output_->target->link_once_check(f, s, &info_)) continue;
      const bool discarded = s->name != nullptr && std::any_of(settings_.discard.begin(), settings_.discard.end(),
                                                               [&](const std::string& d) {
                                                                 return zul::fnmatch(d.c_str(), s->name, 0) == 0;
                                                               });
      // An image keeps no debugging sections.
      const bool wanted = (s->flags & KOV_SEC_ALLOC) != 0 && (s->flags & KOV_SEC_EXCLUDE) == 0 && !discarded &&
                          !(pe_ && (s->flags & KOV_SEC_DEBUGGING) != 0);
      // The build attributes are not loaded, yet a linker keeps them: the back end merges them into the output.
      const char* attributes = elf_is_elf_file(output_) ? elf_hooks(output_)->attr_section_name : nullptr;
      const bool attribute_section = !discarded && attributes != nullptr && s->name != nullptr &&
                                     std::strcmp(s->name, attributes) == 0;
      // So are the relocations a VxWorks loader applies to an executable's PLT.
      const bool unloaded_plt_relocs = (s->flags & KOV_SEC_LINKER_CREATED) != 0 && s->name != nullptr &&
                                       (std::strcmp(s->name, ".rela.plt.unloaded") == 0 ||
                                        std::strcmp(s->name, ".rel.plt.unloaded") == 0);
      // A relocatable output asked to keep debugging sections gives each name an output section of its own.
      const bool kept_debugging = !discarded && settings_.keep_debugging && settings_.kind == output_kind::relocatable &&
                                  (s->flags & KOV_SEC_DEBUGGING) != 0;
      const bool kept_unloaded =
          attribute_section || kept_debugging || (!discarded && (describes_code(s) || unloaded_plt_relocs));
      const layout_row* row = pe_ ? (wanted ? pe_row_for(*rows_, s) : nullptr)
                                  : (wanted || kept_unloaded ? row_for(prefixes, s) : nullptr);
      if (row == nullptr && (wanted || kept_debugging)) {
        row = add_orphan_row(s);
        prefixes = prefixes_of(*rows_);
      }
      if (row == nullptr) {
        s->output_section = &kov_absolute_section;
        continue;
      }
      placed.emplace_back(s, row);
    }
  }
  if (pe_) {
    std::vector<std::pair<pe_order_key, size_t>> keys;
    for (size_t i = 0; i < placed.size(); ++i) {
      const kov_section* sec = placed[i].first;
      const kov_file* archive = sec->owner->archive;
      std::string library = archive != nullptr && archive->name != nullptr ? archive->name : "";
      const bool uninitialised = sec->size != 0 && (sec->flags & KOV_SEC_HAS_CONTENTS) == 0;
      keys.push_back({{uninitialised, pe_prefix_index(placed[i].second, sec), sec->name, library,
                       library.empty() || sec->size != 0, i},
                      i});
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<kov_section*, const layout_row*>> sorted;
    for (const auto& k : keys) sorted.push_back(placed[k.second]);
    placed.swap(sorted);
  }
  // Each row's sections, in the order they were placed.
  std::map<const layout_row*, std::vector<kov_section*>> by_row;
  for (auto& [s, row] : placed) by_row[row].push_back(s);
  for (const layout_row& r : *rows_) {
    kov_section* out = nullptr;
    auto taken = by_row.find(&r);
    if (taken == by_row.end()) continue;
    for (kov_section* s : taken->second) {
      const bool first = out == nullptr;
      if (first) {
        out = kov_find_section_by_name(output_, r.output);
        if (out == nullptr) out = kov_add_new_section_flags(output_, r.output, KOV_SEC_NO_FLAGS);
        if (out == nullptr) return false;
        // An output section is its own output section, so that symbols defined in it have their address.
        out->output_section = out;
      }
      take_input_flags(out, s);
      // The attributes section keeps its processor-specific type, as a linker gives an output section the first
      // input's (once it has that input's flags).
      if (first && (s->flags & KOV_SEC_ALLOC) == 0 &&
          !output_->target->init_section_private(s->owner, s, output_, out, &info_))
        return false;
      s->output_section = out;
      kov_link_order_entry* order = kov_append_link_order(output_, out);
      if (order == nullptr) return false;
      order->kind = LINK_ORDER_INPUT_SECTION;
      order->u.indirect.section = s;
    }
  }
  return !pe_ || make_export_section();
}

bool link::make_export_section() {
  // A DLL's export directory, of a size its names give, goes into the read-only data after its own sections and
  // before the unwind data, as lld-link places it; its addresses are filled in once the layout is known.
  if (settings_.kind != output_kind::shared || exports_.empty() || export_order_ != nullptr) return true;
  kov_section* out = kov_find_section_by_name(output_, ".rdata");
  if (out == nullptr) {
    out = kov_add_new_section_flags(output_, ".rdata", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_DATA |
                                                           KOV_SEC_HAS_CONTENTS);
    if (out == nullptr) return false;
    out->output_section = out;
  }
  std::vector<uint8_t>& bytes = tables_.emplace_back(pe::export_directory_size(dll_name(), exports_), 0);
  kov_link_order_entry* order = kov_append_link_order(output_, out);
  if (order == nullptr) return false;
  order->kind = LINK_ORDER_DATA;
  order->size = bytes.size();
  order->u.data.size = static_cast<uint32_t>(bytes.size());
  order->u.data.contents = bytes.data();
  // Moved before the first ".xdata" section.
  auto** link = reinterpret_cast<kov_link_order_entry**>(&out->map_head);
  while (*link != order && !((*link)->kind == LINK_ORDER_INPUT_SECTION &&
                             pe_group_name((*link)->u.indirect.section->name) == ".xdata"))
    link = &(*link)->next;
  if (*link != order) {
    kov_link_order_entry* before = nullptr;
    for (auto* p = static_cast<kov_link_order_entry*>(out->map_head); p != nullptr && p->next != nullptr; p = p->next)
      if (p->next == order) before = p;
    before->next = nullptr;
    out->map_tail = before;
    order->next = *link;
    *link = order;
  }
  export_order_ = order;
  return true;
}

std::string link::dll_name() const {
  size_t slash = output_path_.rfind('/');
  return slash == std::string::npos ? output_path_ : output_path_.substr(slash + 1);
}

bool link::merge_sections() { return output_->target->merge_mergeable_sections(output_, &info_); }

bool link::setup_tls_section() {
  if (elf_is_link_table(info_.hash)) elf_link_setup_tls_section(output_, &info_);
  return true;
}

bool link::size_dynamic_sections() {
  if (!elf_is_link_table(info_.hash)) return true;
  return elf_link_size_dynamic_sections(output_, settings_.soname, nullptr, nullptr, nullptr, nullptr, nullptr, &info_,
                                        &interpreter) &&
         kov_elf_size_dynsym_hash_dynstr(output_, &info_);
}

bool link::discard_unneeded_info() {
  return !elf_is_link_table(info_.hash) || elf_discard_unneeded_info(output_, &info_) >= 0;
}

kov_section* link::add_code_section_after(const char* name, kov_section* out, kov_section* after,
                                          unsigned alignment_power) {
  elf_link_table* t = elf_link_table_of(&info_);
  if (t == nullptr || out == nullptr || inputs_.empty()) return nullptr;
  if (t->dynamic_object == nullptr) t->dynamic_object = inputs_.front();
  constexpr kov_section_flags flags = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_CODE |
                                      KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY | KOV_SEC_LINKER_CREATED;
  kov_section* s = kov_add_section_anyhow_flags(t->dynamic_object, name, flags);
  if (s == nullptr) return nullptr;
  s->alignment_power = alignment_power;
  s->output_section = out;
  kov_link_order_entry* added = kov_append_link_order(output_, out);
  if (added == nullptr) return nullptr;
  added->kind = LINK_ORDER_INPUT_SECTION;
  added->u.indirect.section = s;
  // The new entry moves from the end of the list to just after the one of `after` (it stays last without one).
  auto* head = static_cast<kov_link_order_entry*>(out->map_head);
  kov_link_order_entry* before_added = nullptr;
  for (kov_link_order_entry* o = head; o != nullptr && o != added; o = o->next) before_added = o;
  for (kov_link_order_entry* o = head; o != nullptr && after != nullptr; o = o->next) {
    if (o->u.indirect.section != after || o->next == added) continue;
    if (before_added != nullptr) before_added->next = nullptr;
    added->next = o->next;
    o->next = added;
    break;
  }
  out->map_tail = nullptr;
  for (kov_link_order_entry* o = head; o != nullptr; o = o->next) out->map_tail = o;
  return s;
}

bool link::assign_addresses() {
  // A PE image's first section lies a page above the image base.
  uint64_t vma = pe_ ? image_base() + settings_.page_size : settings_.base_address;
  unsigned group = ~0u;
  // Two rows may name one output section (read-only and writable forms): it is placed by the row of its access.
  for (const layout_row& r : *rows_) {
    kov_section* out = kov_find_section_by_name(output_, r.output);
    if (out == nullptr || out->map_head == nullptr || !access_matches(r, out)) continue;
    if (r.group != group || pe_) {
      vma = align_up(vma, settings_.page_size);
      group = r.group;
    }
    uint64_t offset = 0;
    // Sections that collection removed, or that the sizing of dynamic sections left empty, leave their output
    // section's list; an output section left without any leaves the output.
    auto** link = reinterpret_cast<kov_link_order_entry**>(&out->map_head);
    out->map_tail = nullptr;
    while (*link != nullptr) {
      if ((*link)->kind == LINK_ORDER_INPUT_SECTION && ((*link)->u.indirect.section->flags & KOV_SEC_EXCLUDE) != 0) {
        *link = (*link)->next;
      } else {
        out->map_tail = *link;
        link = &(*link)->next;
      }
    }
    if (out->map_head == nullptr) {
      // It keeps the address it would have had, which the symbols defined in it move to.
      out->vma = out->lma = settings_.kind == output_kind::relocatable ? 0 : vma;
      out->size = 0;
      if (out->prev != nullptr) out->prev->next = out->next; else output_->first_section = out->next;
      if (out->next != nullptr) out->next->prev = out->prev; else output_->last_section = out->prev;
      output_->section_count--;
      excluded_outputs_.push_back(out);
      continue;
    }
    // The alignment is its inputs' largest as they stand now: a back end may raise one after the mapping (the
    // x86 ".iplt" once it has entries).
    unsigned alignment_power = 0;
    bool any_input = false;
    for (auto* order = static_cast<kov_link_order_entry*>(out->map_head); order != nullptr; order = order->next)
      if (order->kind == LINK_ORDER_INPUT_SECTION) {
        alignment_power = std::max(alignment_power, order->u.indirect.section->alignment_power);
        any_input = true;
      }
    if (any_input) out->alignment_power = alignment_power;
    for (auto* order = static_cast<kov_link_order_entry*>(out->map_head); order != nullptr; order = order->next) {
      // The driver's own tables are data the link writes as they are.
      if (order->kind == LINK_ORDER_DATA) {
        order->offset = offset;
        offset += order->size;
        continue;
      }
      kov_section* in = order->u.indirect.section;
      offset = align_up(offset, uint64_t{1} << std::min<uint32_t>(in->alignment_power, 32));
      in->output_offset = offset;
      order->offset = offset;
      order->size = in->size;
      offset += in->size;
    }
    out->size = offset;
    vma = align_up(vma, uint64_t{1} << std::min<uint32_t>(out->alignment_power, 32));
    if (auto pinned = settings_.section_start.find(r.output); pinned != settings_.section_start.end())
      vma = pinned->second;
    // A relocatable output keeps every section at address 0, and so does a section that is not loaded.
    const bool loaded = (out->flags & KOV_SEC_ALLOC) != 0;
    out->vma = out->lma = settings_.kind == output_kind::relocatable || !loaded ? 0 : vma;
    if (loaded) vma += offset;
  }
  return true;
}

bool link::make_image_tables() {
  if (!pe_ || settings_.kind == output_kind::relocatable) return true;
  const uint64_t base = image_base();
  if (export_order_ != nullptr) {
    std::vector<uint32_t> rvas;
    for (const pe::exported& e : exports_) {
      kov_link_symbol_entry* h = symbol(e.symbol.c_str());
      if (h == nullptr || (h->state != LINK_SYM_DEFINED && h->state != LINK_SYM_DEFINED_WEAK)) {
        record(this, "undefined", "export of `" + e.symbol + "' names no definition", true);
        return false;
      }
      kov_section* in = h->u.defined.section;
      rvas.push_back(static_cast<uint32_t>(h->u.defined.value + in->output_offset + in->output_section->vma - base));
    }
    kov_section* rdata = kov_find_section_by_name(output_, ".rdata");
    export_rva_ = static_cast<uint32_t>(rdata->vma + export_order_->offset - base);
    std::vector<uint8_t> bytes = pe::export_directory(dll_name(), exports_, rvas, export_rva_);
    std::memcpy(export_order_->u.data.contents, bytes.data(), bytes.size());
  }
  define_import_address_table_bounds();
  if (settings_.pe.fixed) return true;
  // The base relocations, found before the link writes them, go in a last section of their own.
  std::vector<pe::base_place> places = pe::base_relocation_places(output_, base, inputs_);
  for (const pe::base_place& p : places) base_places_.emplace_back(p.rva, p.size);
  std::vector<uint8_t>& blocks = tables_.emplace_back(pe::base_relocation_blocks(places));
  if (blocks.empty()) return true;
  uint64_t end = image_base() + settings_.page_size;
  for (kov_section* o = output_->first_section; o != nullptr; o = o->next) end = std::max(end, o->vma + o->size);
  kov_section* reloc = kov_add_new_section_flags(output_, ".reloc", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY |
                                                                        KOV_SEC_DATA | KOV_SEC_HAS_CONTENTS);
  if (reloc == nullptr) return false;
  reloc->output_section = reloc;
  reloc->alignment_power = 2;
  reloc->vma = reloc->lma = align_up(end, settings_.page_size);
  reloc->size = blocks.size();
  kov_link_order_entry* order = kov_append_link_order(output_, reloc);
  if (order == nullptr) return false;
  order->kind = LINK_ORDER_DATA;
  order->size = blocks.size();
  order->u.data.size = static_cast<uint32_t>(blocks.size());
  order->u.data.contents = blocks.data();
  return true;
}

void link::define_import_address_table_bounds() {
  // As a PE linker script does: the import address table is what the ".idata$5" sections hold.
  kov_section* first = nullptr;
  kov_section* last = nullptr;
  for (kov_file* f : inputs_)
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if (s->name == nullptr || std::strcmp(s->name, ".idata$5") != 0 || s->output_section == nullptr ||
          kov_is_absolute_section(s->output_section))
        continue;
      if (first == nullptr || s->output_offset < first->output_offset) first = s;
      if (last == nullptr || s->output_offset + s->size > last->output_offset + last->size) last = s;
    }
  if (first == nullptr) return;
  for (auto [name, section, value] : {std::tuple{"__IAT_start__", first, first->output_offset},
                                      std::tuple{"__IAT_end__", last, last->output_offset + last->size}}) {
    kov_link_symbol_entry* e = kov_link_lookup_symbol(info_.hash, name, true, true, false);
    if (e == nullptr || (e->state != LINK_SYM_NEW && e->state != LINK_SYM_UNDEFINED)) continue;
    e->state = LINK_SYM_DEFINED;
    e->u.defined.section = section->output_section;
    e->u.defined.value = value;
    e->linker_defined = 1;
  }
}

bool link::check_base_relocations() {
  if (base_reloc_file_ == nullptr || settings_.pe.fixed) return true;
  // The library wrote the address of each place (less the image base) as it relocated it.
  std::vector<uint64_t> written;
  std::rewind(base_reloc_file_);
  for (uint64_t place; std::fread(&place, sizeof place, 1, base_reloc_file_) == 1;) written.push_back(place);
  std::sort(written.begin(), written.end());
  std::vector<uint64_t> found;
  for (const auto& [rva, size] : base_places_) found.push_back(rva);
  if (written == found) return true;
  auto listed = [](const std::vector<uint64_t>& places) {
    std::string text;
    char hex[24];
    for (uint64_t p : places) {
      std::snprintf(hex, sizeof hex, " %#llx", static_cast<unsigned long long>(p));
      text += hex;
    }
    return text;
  };
  record(this, "checker", "the link wrote base relocation places" + listed(written) + ", the driver found" + listed(found),
         true);
  return false;
}

void link::exclude_empty_output_sections() {
  // As a linker strips the output sections its layout left empty: they are excluded, and the symbols defined in
  // them move to a neighbour that stays, keeping their addresses.
  for (kov_section* out : excluded_outputs_) out->flags |= KOV_SEC_EXCLUDE;
  if (!excluded_outputs_.empty()) kov_link_move_excluded_section_symbols(output_, &info_);
}

void link::give_script_symbols_values() {
  for (const symbol_definition* d : script_defined_) {
    kov_link_symbol_entry* e = kov_link_lookup_symbol(info_.hash, d->name.c_str(), false, false, false);
    if (e == nullptr || e->state != LINK_SYM_DEFINED) continue;
    kov_section* section = &kov_absolute_section;
    uint64_t value = d->value;
    if (!d->section.empty()) {
      // The named section, or where it would be: the end of the last output section before it in the layout.
      kov_section* named = kov_find_section_by_name(output_, d->section.c_str());
      if (named != nullptr && (named->flags & KOV_SEC_EXCLUDE) == 0) {
        section = named;
        value += d->at_end ? named->size : 0;
      } else {
        uint64_t address = settings_.base_address;
        for (const layout_row& r : *rows_) {
          if (d->section == r.output) break;
          kov_section* before = kov_find_section_by_name(output_, r.output);
          if (before != nullptr && (before->flags & KOV_SEC_EXCLUDE) == 0) {
            section = before;
            address = before->size;  // from the section's start
          }
        }
        value += address;
      }
    }
    e->u.defined.section = section;
    e->u.defined.value = value;
  }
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
      // Relocations count in the section's raw bytes when it has them (an edited section): the buffer holds both.
      std::vector<uint8_t> contents(std::max(s->size, s->raw_size));
      // A back end that rewrote a section (relaxation, converted GOT loads) keeps its new contents with it.
      if (const uint8_t* kept = elf_section_data(s)->header.contents; kept != nullptr && s->size != 0) {
        std::copy(kept, kept + s->size, contents.begin());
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

bool link::final_link() {
  switch (settings_.kind) {
    case output_kind::executable: output_->flags |= KOV_FILE_EXEC_P | KOV_FILE_D_PAGED; break;
    case output_kind::pie: output_->flags |= KOV_FILE_DYNAMIC | KOV_FILE_D_PAGED; break;
    case output_kind::shared:
      // A DLL is an executable image of its own.
      output_->flags |= (pe_ ? KOV_FILE_EXEC_P : KOV_FILE_DYNAMIC) | KOV_FILE_D_PAGED;
      break;
    case output_kind::relocatable: output_->flags |= KOV_FILE_HAS_RELOC; break;
  }
  if (pe_ && settings_.kind != output_kind::relocatable)
    pe::fill_image_header(output_, {image_base(), static_cast<uint32_t>(settings_.page_size),
                                    settings_.pe.file_alignment, settings_.pe.subsystem,
                                    settings_.kind == output_kind::shared, settings_.pe.fixed});
  if (export_order_ != nullptr)
    pe_data(output_)->pe_header.data_directory[0] = {export_rva_, static_cast<uint32_t>(export_order_->size)};
  exclude_empty_output_sections();
  give_script_symbols_values();
  if (settings_.kind != output_kind::relocatable) {
    const std::string entry = entry_symbol_name();
    kov_link_symbol_entry* start = entry.empty() ? nullptr : symbol(entry.c_str());
    if (start != nullptr && (start->state == LINK_SYM_DEFINED || start->state == LINK_SYM_DEFINED_WEAK)) {
      kov_section* s = start->u.defined.section;
      uint64_t base = s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
      output_->start_address = start->u.defined.value + base;
    } else if (pe_ && !entry.empty()) {
      // An image whose entry point names nothing cannot start: lld-link refuses it.
      record(this, "undefined", "entry symbol `" + settings_.entry + "' is not defined", true);
      return false;
    }
    if (elf_is_link_table(info_.hash) && !elf_build_segment_map(output_, &info_)) return false;
  }
  // A message marked as an error fails the link, as it fails a linker's, whatever the library answered.
  return output_->target->final_link(output_, &info_) && !failed() && check_base_relocations();
}

bool link::write_output() {
  if (output_ == nullptr) return false;
  const bool final = settings_.kind != output_kind::relocatable;
  if (final && settings_.check_relocations) record_placement();
  bool ok = kov_close_file(output_);
  output_ = nullptr;
  info_.hash = nullptr;
  if (!ok || placed == nullptr) return ok;
  checked = std::make_unique<relocheck::result>(relocheck::check(output_path_, *placed));
  relocheck::log_result("driver", output_path_, *checked);
  for (const std::string& line : checked->wrong_fields) record(this, "checker", line, true);
  if (!checked->error.empty()) record(this, "checker", checked->error, true);
  return checked->wrong == 0 && checked->error.empty();
}

namespace {

// The pieces of an Xtensa section relaxation rewrote: the runs of its input bytes that kept their order, each at
// its new place (a narrowed or widened instruction keeps its first byte's place). False for any other section.
bool relaxed_pieces(kov_section* s, uint64_t base, relocheck::placed_section& p) {
  const xtensa_relax_section* r = xtensa_relax_of(s);
  if (r == nullptr || r->actions.count == 0 || !(r->relaxable_literals || r->relaxable_code)) return false;
  uint64_t from = 0, to = 0;
  auto keep = [&](uint64_t upto) {
    if (upto <= from) return;
    p.pieces.push_back({from, upto - from, base + to});
    to += upto - from;
    from = upto;
  };
  for (xtensa_text_action* a = xtensa_first_action(s); a != nullptr; a = xtensa_next_action(s, a)) {
    keep(a->offset + (a->kind == XTENSA_ACTION_ADD_LITERAL ? a->virtual_offset : 0));
    switch (a->kind) {
      case XTENSA_ACTION_NARROW:
      case XTENSA_ACTION_WIDEN:
        p.pieces.push_back({from, 1, base + to});
        from += a->kind == XTENSA_ACTION_NARROW ? 3 : 2;
        to += a->kind == XTENSA_ACTION_NARROW ? 2 : 3;
        break;
      case XTENSA_ACTION_FILL:
        if (a->removed_bytes >= 0) from += static_cast<uint64_t>(a->removed_bytes);
        else to += static_cast<uint64_t>(-static_cast<int64_t>(a->removed_bytes));
        break;
      case XTENSA_ACTION_ADD_LITERAL: to += 4; break;
      default: from += static_cast<uint64_t>(std::max(a->removed_bytes, 0)); break;
    }
  }
  keep(s->raw_size != 0 ? s->raw_size : s->size);
  // An empty piece at the end: the place just past the section's last byte, and a mark that the section is in
  // pieces (an offset in no piece was removed).
  p.pieces.push_back({from, 0, base + to});
  return true;
}

}  // namespace

namespace {

// The entries an edited ARM unwind index kept, each at its new place (the relocations of removed entries are not
// checked). False for any other section.
bool exidx_pieces(kov_section* s, uint64_t base, relocheck::placed_section& p) {
  if (elf32_arm_data(s->owner) == nullptr || s->raw_size == 0 || elf_section_data(s)->header.sh_type != 0x70000001)
    return false;
  for (uint64_t entry = 0; (entry + 1) * 8 <= s->raw_size; ++entry)
    if (const int64_t slot = arm_exidx_output_entry(s, entry); slot >= 0)
      p.pieces.push_back({entry * 8, 8, base + static_cast<uint64_t>(slot) * 8});
  return true;
}

}  // namespace

void link::record_placement() {
  placed = std::make_unique<relocheck::placement>();
  // A PE link merges the resource trees of two or more inputs into one tree of its own writing: their sections keep
  // no place of their own.
  size_t resource_inputs = 0;
  for (kov_file* f : inputs_)
    if (pe_ && coff_is_coff_file(f) && kov_find_section_by_name(f, ".rsrc") != nullptr) ++resource_inputs;
  for (kov_file* f : inputs_) {
    const bool coff = coff_is_coff_file(f) && f->format_data != nullptr;
    if ((f->flags & KOV_FILE_DYNAMIC) != 0 || (!elf_is_elf_file(f) && !coff)) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if ((s->flags & KOV_SEC_ALLOC) == 0 || s->name == nullptr) continue;
      uint32_t index = 0;
      if (coff) {
        index = s->target_index > 0 ? static_cast<uint32_t>(s->target_index) : 0;
      } else if (const elf_section_private* esd = elf_section_data(s); esd != nullptr && esd->index > 0) {
        index = static_cast<uint32_t>(esd->index);
      }
      relocheck::placed_section& p = placed->add(file_name(f), s->name, index);
      kov_section* out = s->output_section;
      // Merged contents are found by their bytes; discarded sections have no place.
      if (out == nullptr || kov_is_absolute_section(out) || (s->flags & KOV_SEC_EXCLUDE) != 0 ||
          (out->flags & KOV_SEC_EXCLUDE) != 0 || s->info_type == KOV_SEC_INFO_MERGE ||
          (coff && resource_inputs > 1 && std::strcmp(s->name, ".rsrc") == 0))
        continue;
      const uint64_t base = out->vma + s->output_offset;
      // An edited .eh_frame keeps some of its entries, each at an offset of its own.
      if (s->info_type == KOV_SEC_INFO_EH_FRAME && elf_section_data(s)->info != nullptr) {
        const auto* edit = static_cast<const eh_frame_section_info*>(elf_section_data(s)->info);
        for (uint32_t i = 0; i < edit->count; ++i) {
          const eh_frame_entry_info& e = edit->entries[i];
          if (!e.removed) p.pieces.push_back({e.offset, e.size, base + e.new_offset});
        }
        continue;
      }
      // Constructors turned into an array are written word by word from the last: the first word goes last.
      if (!coff && (s->flags & KOV_SEC_ELF_REVERSE_COPY) != 0) {
        const uint64_t word = kov_file_arch_info(output_)->bits_per_address / 8;
        for (uint64_t at = 0; word != 0 && at + word <= s->size; at += word)
          p.pieces.push_back({at, word, base + s->size - at - word});
        continue;
      }
      if (relaxed_pieces(s, base, p)) continue;
      if (exidx_pieces(s, base, p)) continue;
      // Relaxation deleted bytes: each run of input bytes that stayed together is a piece of its own.
      if (auto deleted = deletions_.find(s); deleted != deletions_.end()) {
        p.shrunk = true;
        const uint64_t size = size_before_relaxation_[s];
        for (uint64_t x = 0; x < size; ++x) {
          std::optional<uint64_t> y = x;
          for (const deletion& d : deleted->second) {
            if (*y >= d.offset && *y < d.offset + d.count) {
              y.reset();
              break;
            }
            if (*y >= d.offset + d.count && *y < d.end) *y -= d.count;
          }
          if (!y) continue;
          if (!p.pieces.empty() && p.pieces.back().offset + p.pieces.back().size == x &&
              p.pieces.back().address + p.pieces.back().size == base + *y)
            ++p.pieces.back().size;
          else
            p.pieces.push_back({x, 1, base + *y});
        }
        continue;
      }
      p.pieces.push_back({0, s->raw_size != 0 ? s->raw_size : s->size, base});
    }
  }
}

// As a linker relaxes: every input section of the output, in link order, is offered to the back end again and
// again while some section asks for another pass; the layout follows each pass. RISC-V relaxes in four passes
// (the link's relax_pass), all run again while its back end asks for a restart; other back ends in one.
bool link::relax() {
  // Back ends without relaxation of their own refuse it for a relocatable output; nothing is offered to them.
  if (settings_.kind == output_kind::relocatable && output_->target->relax_section == kov_generic_relax_noop) return true;
  const bool riscv = kov_file_arch(output_) == KOV_ARCH_RISCV && riscv_link_table_of(&info_) != nullptr;
  const int passes = riscv ? 4 : 1;
  // No RELRO end is being adjusted: the data segment's addresses are final once assigned.
  static int data_segment_phase = 0;
  if (riscv) riscv_set_data_segment_phase(&info_, &data_segment_phase);
  unsigned repeats = 0;
  do {
    for (int pass = 0; pass < passes; ++pass) {
      info_.relax_pass = pass;
      for (bool again = true; again;) {
        again = false;
        for (kov_file* f : inputs_) {
          if ((f->flags & KOV_FILE_DYNAMIC) != 0) continue;
          for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
            if (s->output_section == nullptr || kov_is_absolute_section(s->output_section) ||
                (s->flags & KOV_SEC_EXCLUDE) != 0)
              continue;
            bool section_again = false;
            if (!output_->target->relax_section(f, s, &info_, &section_again)) return false;
            again = again || section_again;
          }
        }
        if (!assign_addresses()) return false;
        // A back end that keeps asking would never let the link end.
        if (again && ++repeats > 64) {
          diagnostics.push_back({"error", "relaxation does not settle"});
          return false;
        }
      }
    }
  } while (riscv && riscv_take_restart_relax(&info_));
  return true;
}

bool link::lay_out() {
  return merge_private_data() && prepare_back_end() && add_default_libraries() && add_needed_tags() &&
         define_script_symbols() && make_eh_frame_header() && place_commons() && keep_sections() &&
         (!settings_.gc_sections || collect_unused_sections()) && scan_relocations() && map_sections() &&
         merge_sections() && setup_tls_section() && size_dynamic_sections() && discard_unneeded_info() &&
         assign_addresses() && (!settings_.relax || relax()) && add_stubs() && make_image_tables();
}

// ---------------------------------------------------------------------------------------------------------------
// The back ends' stub steps

namespace {

// The link whose stubs are being sized: the back ends' callbacks carry no link of their own.
link* stub_link = nullptr;

kov_section* make_arm_stub_section(const char* name, kov_section* output_section, kov_section* group_section,
                                   unsigned alignment_power) {
  return stub_link->add_code_section_after(name, output_section, group_section, alignment_power);
}

// An AArch64 stub section follows its group's last section, in that section's output section.
kov_section* make_aarch64_stub_section(const char* name, kov_section* group_section) {
  return stub_link->add_code_section_after(name, group_section->output_section, group_section, 2);
}

void layout_again() { (void)stub_link->assign_addresses(); }

// The first object of the link (not a shared library): it holds the linker's own sections.
kov_file* first_object(const std::vector<kov_file*>& inputs, bool (*of_machine)(const kov_file*)) {
  for (kov_file* f : inputs)
    if ((f->flags & KOV_FILE_DYNAMIC) == 0 && elf_is_elf_file(f) && of_machine(f)) return f;
  return nullptr;
}

bool arm_object(const kov_file* f) { return elf32_arm_data(const_cast<kov_file*>(f)) != nullptr; }
bool aarch64_object(const kov_file* f) { return kov_file_arch(f) == KOV_ARCH_AARCH64; }

// Every input section of the output's sections, in their order, offered to a back end's grouping.
template <class Offer> void offer_input_sections(kov_file* output, Offer offer) {
  for (kov_section* out = output->first_section; out != nullptr; out = out->next)
    for (auto* o = static_cast<kov_link_order_entry*>(out->map_head); o != nullptr; o = o->next)
      if (o->kind == LINK_ORDER_INPUT_SECTION) offer(o->u.indirect.section);
}

// The scoped stub link: set while a back end's sizing may call back.
struct stub_scope {
  explicit stub_scope(link* l) { stub_link = l; }
  ~stub_scope() { stub_link = nullptr; }
  stub_scope(const stub_scope&) = delete;
  stub_scope& operator=(const stub_scope&) = delete;
};

}  // namespace

bool link::prepare_back_end() {
  if (settings_.kind == output_kind::relocatable) return true;
  if (elf32_arm_link_table_of(&info_) != nullptr) {
    // The fix modes that follow the output's architecture settle once its attributes are merged; the glue and
    // the sizing of the dynamic sections (which scans for erratum sites) live in the first object.
    kov_file* owner = first_object(inputs_, arm_object);
    if (owner == nullptr) return true;
    arm_settle_cortex_a8_fix(output_, &info_);
    arm_check_stm32l4xx_fix(output_, &info_);
    elf_link_table* t = elf_link_table_of(&info_);
    if (t->dynamic_object == nullptr) t->dynamic_object = owner;
    return arm_set_glue_owner(owner, &info_) && arm_make_glue_sections(owner, &info_);
  }
  if (elf_aarch64_link_table* a = elf_aarch64_link_table_of(&info_);
      a != nullptr && (a->erratum_835769_fix != 0 || (a->erratum_843419_fix & ~AARCH64_843419_NONE) != 0)) {
    // The erratum scans read the mapping symbols, whose maps the sizing of the dynamic sections builds: it runs
    // only for a link with a file for the linker's own sections.
    elf_link_table* t = elf_link_table_of(&info_);
    if (t->dynamic_object == nullptr) t->dynamic_object = first_object(inputs_, aarch64_object);
  }
  return true;
}

bool link::add_stubs() {
  if (!settings_.stub_steps) return true;
  if (elf32_arm_link_table_of(&info_) != nullptr) return add_arm_stubs();
  if (elf_aarch64_link_table_of(&info_) != nullptr && settings_.kind != output_kind::relocatable)
    return add_aarch64_stubs();
  return true;
}

bool link::fix_unwind_index_coverage() {
  // Every code section of the output in address order: the index gets an entry that cannot unwind after code
  // it does not cover, and (unless the settings keep them) loses entries that repeat the one before.
  std::vector<kov_section*> code;
  for (kov_file* f : inputs_)
    for (kov_section* s = f->first_section; s != nullptr; s = s->next)
      if ((s->flags & KOV_SEC_CODE) != 0 && (s->flags & KOV_SEC_EXCLUDE) == 0 && s->output_section != nullptr &&
          !kov_is_absolute_section(s->output_section))
        code.push_back(s);
  auto address = [](const kov_section* s) { return s->output_section->vma + s->output_offset; };
  std::stable_sort(code.begin(), code.end(), [&](auto* a, auto* b) { return address(a) < address(b); });
  return arm_fix_unwind_index_coverage(code.data(), static_cast<unsigned>(code.size()), &info_,
                                       settings_.arm.merge_unwind_entries) &&
         assign_addresses();
}

bool link::add_arm_stubs() {
  if (!fix_unwind_index_coverage()) return false;
  if (settings_.kind == output_kind::relocatable) return true;
  const stub_scope scope(this);
  const int ready = arm_prepare_stub_grouping(output_, &info_);
  if (ready != 1) return ready == 0;
  offer_input_sections(output_, [this](kov_section* s) { arm_add_input_section_to_group_list(&info_, s); });
  kov_file* stub_file = elf_link_table_of(&info_)->dynamic_object;
  if (stub_file == nullptr) return true;
  if (!arm_stubs_size(output_, stub_file, &info_, settings_.arm.stub_group_size, make_arm_stub_section,
                      layout_again) ||
      !arm_stubs_build(&info_))
    return false;
  // The erratum veneers and their return points have their final addresses now.
  for (kov_file* f : inputs_) {
    if ((f->flags & KOV_FILE_DYNAMIC) != 0 || !arm_object(f)) continue;
    kov_elf32_arm_vfp11_fix_veneer_locations(f, &info_);
    kov_elf32_arm_stm32l4xx_fix_veneer_locations(f, &info_);
  }
  return !failed();
}

bool link::add_aarch64_stubs() {
  const stub_scope scope(this);
  elf_link_table* t = elf_link_table_of(&info_);
  if (t->dynamic_object == nullptr) t->dynamic_object = first_object(inputs_, aarch64_object);
  if (t->dynamic_object == nullptr) return true;
  const kov_arch_info* arch = kov_file_arch_info(output_);
  const bool ilp32 = arch != nullptr && arch->bits_per_address == 32;
  const int ready = ilp32 ? elf32_aarch64_setup_section_lists(output_, &info_)
                          : elf64_aarch64_setup_section_lists(output_, &info_);
  if (ready != 1) return ready == 0;
  offer_input_sections(output_, [this, ilp32](kov_section* s) {
    if (ilp32) elf32_aarch64_next_input_section(&info_, s);
    else elf64_aarch64_next_input_section(&info_, s);
  });
  return ilp32 ? elf32_aarch64_size_stubs(output_, t->dynamic_object, &info_, 1, make_aarch64_stub_section,
                                          layout_again) &&
                     elf32_aarch64_build_stubs(&info_)
               : elf64_aarch64_size_stubs(output_, t->dynamic_object, &info_, 1, make_aarch64_stub_section,
                                          layout_again) &&
                     elf64_aarch64_build_stubs(&info_);
}

bool link::run_final() { return lay_out() && final_link() && write_output(); }

bool link::run() {
  return merge_private_data() && add_needed_tags() && define_script_symbols() && place_commons() && keep_sections() &&
         scan_relocations() && map_sections() && setup_tls_section() && size_dynamic_sections() && assign_addresses() &&
         (!settings_.relax || relax()) && relocate();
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
