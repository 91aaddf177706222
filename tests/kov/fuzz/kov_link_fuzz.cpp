// Fuzz target of the generic linker: any bytes opened as an object or an archive, their symbols entered into a link
// table (archive members pulled through the map), commons placed, every input section placed in an output section of
// its own, excluded ones dropped, and the generic final link run into an output that accepts every write; then the
// link-time helpers over the same inputs: their mergeable sections merged, written and their offsets mapped, and
// their stabs sections merged, edited and written.
// An ELF object, shared library or archive of them is then linked once more through the ELF link table: symbols
// added and resolved, link-once sections checked, mergeable sections merged, relocations scanned and read through
// cookies, dynamic sections, versions, dynamic symbols and hash sections sized, unused sections collected, and the
// ELF final link run into an output that discards its bytes. An AArch64, ARM or x86 object is linked once more
// through its back end itself, as a linker drives it: its private data merged (an x86 object's program properties,
// which make its GOT and PLT sections; an ARM object's attributes and flags), link-once checks, mergeable sections
// merged, its relocation scan, dynamic sizing, section collection and .eh_frame editing, an AArch64 object's
// long-branch stubs and erratum veneers sized and built, and the final link with relocate_section over every
// section. A RISC-V or AVR object goes the same way through its back end, with the merge of its private data and
// the relaxation passes before the final link; an Xtensa object goes through the Xtensa back end, with the
// relaxation's passes before its final link. An x86 COFF object is linked into a PE image through the COFF link
// table, the COFF final link and the PE postscript.
#include "tests/kov/fuzz/fuzz-common.h"
#include "kov/merge.h"
#include "kov/stabs.h"

#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"
#include "kov/elf32-avr.h"
#include "kov/elf32-xtensa.h"
#include "kov/elf64-aarch64.h"
#include "kov/elfxx-aarch64.h"
#include "kov/elfxx-x86.h"
#include "kov/elflink.h"
#include "kov/elfxx-riscv.h"
#include "kov/coff.h"

#include <algorithm>
#include <deque>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using kovfuzz::input;

// Every vector reads archives with the generic archive routines and adds symbols with the generic linker.
std::vector<kov_target_vector> vectors;
std::vector<const kov_target_vector*> vector_list;

bool accept_write(kov_file*, kov_section*, const void*, uint64_t, uint64_t) { return true; }

const kov_howto* aarch64_howto(kov_file* file, kov_reloc_code code) {
  return kov_vec_elf64_littleaarch64.howto_for_code(file, code);
}

const kov_target_vector output_vector = [] {
  kov_target_vector v = kov_generic_vector("link-fuzz-output", KOV_FLAVOUR_UNKNOWN, KOV_LITTLE_ENDIAN,
                                           KOV_LITTLE_ENDIAN);
  v.write_section_contents = accept_write;
  v.howto_for_code = aarch64_howto;
  return v;
}();

// The inputs of the link in the order they joined it; pulled members join at the end.
struct link_state {
  kov_link_info info{};
  kov_file* last_input = nullptr;
  unsigned members = 0;
};

void join_link(link_state* state, kov_file* file) {
  if (state->last_input == nullptr) state->info.input_files = file;
  else state->last_input->link_next = file;
  file->link_next = nullptr;
  state->last_input = file;
}

link_state* state_of(kov_link_info* info) { return reinterpret_cast<link_state*>(info); }

// The link gets its table and its first input: the file itself, or for an archive the names of its map (the
// linker referring to them makes the search pull members).
bool start_link(link_state* state, kov_link_symbol_table* table, kov_file* file) {
  state->info.hash = table;
  if (table == nullptr) return false;
  if (file->format == KOV_FORMAT_ARCHIVE) kovfuzz::reference_map_names(&state->info, state->info.output_file, file);
  else join_link(state, file);
  return true;
}

// Callbacks that accept every conflict and every member, so that the link goes as far as the input lets it.
const kov_link_callbacks accepting_callbacks = [] {
  kov_link_callbacks c = kovfuzz::accepting_callbacks();
  c.on_archive_member = [](kov_link_info* info, kov_file* member, const char*, kov_file**) {
    link_state* state = state_of(info);
    // A member pulled twice is already in the chain; chaining it again would close a cycle.
    for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
      if (f == member) return true;
    ++state->members;
    join_link(state, member);
    return true;
  };
  return c;
}();

// Output sections much larger than the fuzzer's inputs are not laid out: the output has no room for them.
constexpr uint64_t MAX_OUTPUT_SECTION = uint64_t{1} << 24;

// Every section of every input goes to an output section of its own; sections without contents go nowhere, and
// neither do group sections outside a relocatable link, which resolves them as a linker does.
bool lay_out(kov_file* output, kov_file* input, bool keep_groups = true) {
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    s->output_section = &kov_absolute_section;
    s->output_offset = 0;
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size > MAX_OUTPUT_SECTION) continue;
    if ((s->flags & KOV_SEC_GROUP) != 0 && !keep_groups) continue;
    kov_section* out = kov_add_section_anyhow_flags(output, s->name, s->flags | KOV_SEC_HAS_CONTENTS);
    if (out == nullptr) return false;
    out->size = s->size;
    s->output_section = out;
    kov_link_order_entry* order = kov_append_link_order(output, out);
    if (order == nullptr) return false;
    order->kind = LINK_ORDER_INPUT_SECTION;
    order->offset = 0;
    order->size = s->size;
    order->u.indirect.section = s;
  }
  return true;
}

// Commons are placed as the linker does before the final link.
bool place_common(kov_link_symbol_entry* entry, void* data) {
  if (entry->state == LINK_SYM_COMMON) (void)kov_generic_place_common(static_cast<kov_file*>(data), nullptr, entry);
  return true;
}

// Output sections made from excluded input sections are dropped, the way a linker drops them, and the symbols
// defined in them move to a neighbour.
void drop_excluded_sections(kov_file* output, kov_link_info* info) {
  for (kov_section* s = output->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_EXCLUDE) == 0) continue;
    if (s->prev != nullptr) s->prev->next = s->next;
    else output->first_section = s->next;
    if (s->next != nullptr) s->next->prev = s->prev;
    else output->last_section = s->prev;
    --output->section_count;
  }
  kov_link_move_excluded_section_symbols(output, info);
}

// The output the link-time helpers write into: an in-memory file with one output section for merged constants and
// strings and one each for ".stab" and ".stabstr".
struct helper_output {
  kov_file* file = nullptr;
  kov_section* merged = nullptr;
  kov_section* stab = nullptr;
  kov_section* stabstr = nullptr;
};

bool open_helper_output(helper_output* out) {
  out->file = kov_create_empty_file("link-fuzz-helpers", nullptr);
  if (out->file == nullptr) return false;
  out->file->target = &output_vector;
  if (!kov_make_in_memory_writable(out->file)) return false;
  out->merged = kov_add_section_anyhow_flags(out->file, ".merged", KOV_SEC_HAS_CONTENTS);
  out->stab = kov_add_section_anyhow_flags(out->file, ".stab", KOV_SEC_HAS_CONTENTS);
  out->stabstr = kov_add_section_anyhow_flags(out->file, ".stabstr", KOV_SEC_HAS_CONTENTS);
  if (out->merged == nullptr || out->stab == nullptr || out->stabstr == nullptr) return false;
  // What the helpers write is not looked at: the sections may share their place.
  out->merged->file_pos = out->stab->file_pos = out->stabstr->file_pos = 0;
  return true;
}

// Output sections of the helpers larger than the fuzzer's inputs could fill are not written.
constexpr uint64_t MAX_HELPER_OUTPUT = uint64_t{1} << 20;

// The mergeable sections of the static inputs merged into one output section, laid out one after the other and
// written; then the offsets of their bytes mapped, as relocations against them would be.
void merge_sections(helper_output* out, kov_link_info* info) {
  kov_merge_group* groups = nullptr;
  std::vector<std::pair<kov_section*, kov_merge_member*>> members;
  members.reserve(64);
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if ((f->flags & KOV_FILE_DYNAMIC) != 0) continue;
    for (kov_section* s = f->first_section; s != nullptr && members.size() < 64; s = s->next) {
      if ((s->flags & KOV_SEC_MERGE) == 0 || s->size > MAX_OUTPUT_SECTION) continue;
      s->output_section = out->merged;
      members.emplace_back(s, nullptr);
      if (!_kov_add_merge_section(f, &groups, s, &members.back().second)) break;
    }
  }
  // The members are kept in place: the merge clears the record of a section that leaves it.
  if (kov_run_section_merge(info->output_file, info, groups, nullptr)) {
    uint64_t at = 0;
    for (auto& [s, m] : members) {
      if (m == nullptr || (s->flags & KOV_SEC_EXCLUDE) != 0) continue;
      uint64_t alignment = uint64_t{1} << (s->alignment_power < 32 ? s->alignment_power : 0);
      at = (at + alignment - 1) / alignment * alignment;
      s->output_offset = at;
      at += s->size;
    }
    out->merged->size = at;
    for (auto& [s, m] : members) {
      if (m == nullptr || at > MAX_HELPER_OUTPUT) continue;
      if ((s->flags & KOV_SEC_EXCLUDE) == 0) (void)_kov_write_merged_section(out->file, s, m);
      uint64_t step = s->raw_size / 16 + 1;
      for (uint64_t offset = 0; offset <= s->raw_size; offset += step) {
        kov_section* holder = s;
        (void)_kov_merged_section_offset(out->file, &holder, m, offset);
      }
    }
  }
  kov_release_merge_groups(groups);
}

// A function entry of a stabs section counts as discarded when its relocation would name a dropped section: here,
// every third entry.
bool every_third_deleted(uint64_t value_offset, void*) { return (value_offset / 12) % 3 == 1; }

// The ".stab" sections of the static inputs, each with the ".stabstr" of its file: merged into one string table,
// the entries of discarded functions dropped, their offsets mapped, and written one after the other.
void link_stabs(helper_output* out, kov_link_info* info) {
  struct stab_input {
    kov_file* file;
    kov_section* stab;
    kov_stabs_section_info* info;
    std::vector<uint8_t> contents;
  };
  std::vector<stab_input> inputs;
  kov_stabs_link_info link{};
  for (kov_file* f = info->input_files; f != nullptr && inputs.size() < 16; f = f->link_next) {
    if ((f->flags & KOV_FILE_DYNAMIC) != 0) continue;
    kov_section* stab = kov_find_section_by_name(f, ".stab");
    kov_section* stabstr = kov_find_section_by_name(f, ".stabstr");
    if (stab == nullptr || stabstr == nullptr || stab == stabstr || stab->size > MAX_OUTPUT_SECTION ||
        stabstr->size > MAX_OUTPUT_SECTION)
      continue;
    // The entries as the final link would hand them over: read before the merge shrinks the section.
    std::vector<uint8_t> contents(stab->size);
    if (!contents.empty() && !kov_read_section_contents(f, stab, contents.data(), 0, stab->size)) continue;
    stab->output_section = out->stab;
    stabstr->output_section = out->stabstr;
    uint64_t string_offset = 0;
    kov_stabs_section_info* section_info = nullptr;
    if (!kov_stabs_merge_section(f, &link, stab, stabstr, &section_info, &string_offset)) break;
    if (section_info != nullptr) (void)kov_stabs_drop_discarded(f, stab, section_info, every_third_deleted, nullptr);
    inputs.push_back({f, stab, section_info, std::move(contents)});
  }
  uint64_t at = 0;
  for (stab_input& in : inputs) {
    in.stab->output_offset = at;
    at += in.stab->size;
    for (uint64_t offset = 0; offset <= in.stab->raw_size + 12; offset += 4)
      (void)kov_stabs_output_offset(in.stab, in.info, offset);
  }
  out->stab->size = at;
  if (link.stabstr != nullptr) {
    link.stabstr->output_section = out->stabstr;
    out->stabstr->size = kov_strtab_size(link.strings);
  }
  for (stab_input& in : inputs)
    if (in.contents.size() == in.stab->raw_size || in.info == nullptr)
      (void)kov_stabs_write_section(out->file, &link, in.stab, in.info, in.contents.data());
  (void)kov_stabs_write_strings(out->file, &link);
}

void run_link_helpers(kov_link_info* info) {
  helper_output out;
  if (open_helper_output(&out)) {
    merge_sections(&out, info);
    link_stabs(&out, info);
  }
  if (out.file != nullptr) kov_close_without_writing(out.file);
}

// What the first byte of the input asks of the link besides its bytes.
struct link_options {
  bool relocatable;
  bool file_name_symbols;
  bool drop_excluded;
};

void link(kov_file* file, link_options options) {
  kov_file* output = kov_create_empty_file("link-fuzz-output", nullptr);
  if (output == nullptr) return;
  output->target = &output_vector;
  output->direction = KOV_DIR_WRITE;
  output->format = KOV_FORMAT_OBJECT;
  kov_store_arch_info(output, kov_arch_lookup(KOV_ARCH_AARCH64, 0));
  link_state state;
  state.info.callbacks = &accepting_callbacks;
  state.info.output_file = output;
  state.info.output_kind = options.relocatable ? KOV_LINK_OUTPUT_RELOCATABLE : KOV_LINK_OUTPUT_PDE;
  state.info.discard = KOV_DISCARD_NONE;
  if (!start_link(&state, kov_create_generic_link_table(output), file)) {
    kov_close_without_writing(output);
    return;
  }
  bool ok = kov_link_add_file_symbols_generic(file, &state.info);
  if (ok) kov_link_walk_symbols(state.info.hash, place_common, output);
  for (kov_file* f = state.info.input_files; ok && f != nullptr; f = f->link_next) ok = lay_out(output, f);
  if (ok && options.file_name_symbols) state.info.create_object_symbols_section = output->first_section;
  if (ok && options.drop_excluded) drop_excluded_sections(output, &state.info);
  if (ok) (void)kov_generic_link_finish(output, &state.info);
  if (ok) run_link_helpers(&state.info);
  state.info.hash->free_table(output);
  kov_close_without_writing(output);
}

// -------------------------------------------------------------------------------------------------------------
// The ELF link

// ELF vectors whose records have the hooks a dynamic link needs, and which add archive members through the ELF
// linker too.
std::deque<elf_backend_hooks> elf_records;
std::vector<kov_target_vector> elf_vectors;
std::vector<const kov_target_vector*> elf_vector_list;

bool elf_size_dynamic_sections(kov_file* output, kov_link_info* info) {
  return elf_link_add_standard_dynamic_tags(output, info, true);
}

// Every relocation's symbol is looked at, as a back end's scan would.
bool elf_check_relocs(kov_file* file, kov_link_info*, kov_section* section, const elf_reloc_record* relocs) {
  elf_file_data* d = elf_data(file);
  uint64_t first = d->bad_symtab ? 0 : d->symtab_header.sh_info;
  uint64_t count = d->symtab_header.sh_size / elf_size(file)->symbol_size;
  unsigned shift = elf_size(file)->address_bits == 64 ? 32 : 8;
  for (uint32_t i = 0; i < section->reloc_count; ++i) {
    uint64_t index = relocs[i].r_info >> shift;
    if (index < first || index >= count || d->symbol_entries == nullptr) continue;
    if (elf_link_entry* e = elf_follow_links(d->symbol_entries[index - first]); e != nullptr) ++e->got;
  }
  return true;
}

kov_version_pattern fuzz_pattern_a{nullptr, "a*", 0, 0, 0};
kov_version_pattern fuzz_pattern_local{nullptr, "*", 0, 0, 0};
kov_version_pattern* match_any(kov_version_pattern* list, kov_version_pattern* after, const char* name) {
  for (kov_version_pattern* p = after != nullptr ? after->next : list; p != nullptr; p = p->next)
    if (p->pattern[0] == '*' || (p->pattern[0] == name[0] && p->pattern[1] == '*')) return p;
  return nullptr;
}

// Relocation is the back end's: the fuzzed link applies none, so that only the generic final link is measured.
int elf_relocate_nothing(kov_file*, kov_link_info*, kov_file*, kov_section*, uint8_t*, elf_reloc_record*,
                         elf_symbol_record*, kov_section**) {
  return 1;
}

// Sections the link-once check discards, and sections collection removed, go nowhere.
void drop_unplaced_orders(kov_file* output) {
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    auto** link = reinterpret_cast<kov_link_order_entry**>(&o->map_head);
    o->map_tail = nullptr;
    while (*link != nullptr) {
      kov_section* in = (*link)->u.indirect.section;
      if ((in->flags & KOV_SEC_EXCLUDE) != 0 || in->output_section != o) {
        *link = (*link)->next;
      } else {
        o->map_tail = *link;
        link = &(*link)->next;
      }
    }
  }
}

// Allocated output sections one after another from 0x10000, each at its alignment.
void assign_addresses(kov_file* output) {
  uint64_t vma = 0x10000;
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    if ((o->flags & KOV_SEC_ALLOC) == 0) continue;
    uint64_t a = uint64_t{1} << (o->alignment_power < 16 ? o->alignment_power : 16);
    vma = (vma + a - 1) & ~(a - 1);
    o->vma = o->lma = vma;
    vma += o->size;
  }
}

// The final link of what the ELF link sized, written into an output that discards its bytes.
void elf_final_link(kov_file* input, link_state* state, bool collect, bool emit_relocs) {
  kov_link_info* info = &state->info;
  kov_file* output = info->output_file;
  info->emit_relocs = emit_relocs;
  if (collect && !elf_link_collect_garbage_sections(output, info)) return;
  if (elf_discard_unneeded_info(output, info) < 0) return;
  drop_unplaced_orders(output);
  assign_addresses(output);
  switch (info->output_kind) {
    case KOV_LINK_OUTPUT_RELOCATABLE: output->flags |= KOV_FILE_HAS_RELOC; break;
    case KOV_LINK_OUTPUT_SHARED:
    case KOV_LINK_OUTPUT_PIE: output->flags |= KOV_FILE_DYNAMIC | KOV_FILE_D_PAGED; break;
    default: output->flags |= KOV_FILE_EXEC_P | KOV_FILE_D_PAGED; break;
  }
  if (info->output_kind != KOV_LINK_OUTPUT_RELOCATABLE && !elf_build_segment_map(output, info)) return;
  (void)input;
  (void)kov_elf_final_link(output, info);
}

void elf_link(kov_file* file, link_options options, bool shared_output, bool as_needed, bool versions, bool collect,
              bool emit_relocs) {
  // An output of the input's own vector, made like the input's class; its bytes go nowhere.
  kov_file* output = kov_open_for_writing("/dev/null", file->target->name);
  if (output == nullptr) return;
  if (!kov_assign_format(output, KOV_FORMAT_OBJECT) || output->format_data == nullptr) {
    kov_close_without_writing(output);
    return;
  }
  kov_store_arch_info(output, kov_file_arch_info(file));
  // A fresh version script each time: the link marks its nodes and patterns.
  kov_version_node local_node{nullptr, "V2", 2, {nullptr, match_any}, {&fuzz_pattern_local, match_any}};
  kov_version_node node{&local_node, "V1", 1, {&fuzz_pattern_a, match_any}, {nullptr, match_any}};
  fuzz_pattern_a.already_versioned = fuzz_pattern_a.used_by_script = 0;
  link_state state;
  state.info.callbacks = &accepting_callbacks;
  state.info.output_file = output;
  state.info.output_kind = options.relocatable ? KOV_LINK_OUTPUT_RELOCATABLE
                           : shared_output     ? KOV_LINK_OUTPUT_SHARED
                                               : KOV_LINK_OUTPUT_PDE;
  state.info.emit_hash = state.info.emit_zul_hash = true;
  state.info.allow_undefined_version = true;
  state.info.keep_memory = options.file_name_symbols;
  state.info.dynamic_undefined_weak = -1;
  if (versions) state.info.version_info = &node;
  if (file->format == KOV_FORMAT_OBJECT && as_needed) elf_set_library_class(file, DYNLIB_AS_NEEDED);
  if (!start_link(&state, elf_link_hash_table_create(output), file)) {
    kov_close_without_writing(output);
    return;
  }
  bool ok = elf_link_add_file_symbols(file, &state.info);
  if (ok) kov_link_walk_symbols(state.info.hash, place_common, output);
  // The link-once check of each section, as a linker makes it while placing sections.
  std::vector<kov_section*> discarded;
  for (kov_file* f = state.info.input_files; ok && f != nullptr; f = f->link_next)
    for (kov_section* s = f->first_section; (f->flags & KOV_FILE_DYNAMIC) == 0 && s != nullptr; s = s->next)
      if (elf_link_note_already_linked(f, s, &state.info)) discarded.push_back(s);
  for (kov_file* f = state.info.input_files; ok && f != nullptr; f = f->link_next)
    ok = lay_out(output, f, options.relocatable);
  for (kov_section* s : discarded) s->output_section = &kov_absolute_section;
  if (ok) ok = elf_link_merge_mergeable_sections(output, &state.info);
  for (kov_file* f = state.info.input_files; ok && f != nullptr; f = f->link_next)
    ok = elf_link_scan_object_relocs(f, &state.info);
  // The cookies of every section with relocations, asked about each relocation's offset in turn.
  for (kov_file* f = state.info.input_files; ok && f != nullptr; f = f->link_next) {
    if ((f->flags & KOV_FILE_DYNAMIC) != 0) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if (s->reloc_count == 0) continue;
      elf_reloc_cookie cookie{};
      if (!elf_reloc_cookie_init_for_section(&cookie, &state.info, s)) continue;
      for (const elf_reloc_record* r = cookie.first_reloc; r != nullptr && r < cookie.reloc_end; ++r)
        (void)elf_reloc_cookie_target_discarded(r->r_offset, &cookie);
      elf_reloc_cookie_release(&cookie, s);
    }
  }
  kov_section* interpreter = nullptr;
  if (ok)
    ok = elf_link_size_dynamic_sections(output, shared_output ? "libfuzz.so" : nullptr, "/run/path", nullptr, nullptr,
                                        nullptr, nullptr, &state.info, &interpreter);
  if (ok) ok = kov_elf_size_dynsym_hash_dynstr(output, &state.info);
  if (ok) elf_final_link(file, &state, collect, emit_relocs);
  kov_close_without_writing(output);
  // The kept link-once sections point into this link's inputs.
  kov_kept_group_table_free();
}

// -------------------------------------------------------------------------------------------------------------
// The AArch64 back end's link

std::vector<const kov_target_vector*> library_list;

// What the first byte asks of the AArch64 link: its output kind, the erratum fixes, long-branch stubs grouped in
// small groups, and section collection.
struct aarch64_options {
  bool relocatable;
  bool shared;
  bool errata;
  bool small_groups;
  bool collect;
  bool pie;          // a position-independent executable (ARM)
  unsigned variant;  // ARM: 1 the VxWorks vector, 2 the NaCl one, else the input's own
};

// The back end's entry points of one data model.
struct aarch64_entries {
  void (*set_options)(kov_file*, kov_link_info*, int, int, int, int, int, int, uint64_t);
  int (*setup_section_lists)(kov_file*, kov_link_info*);
  void (*next_input_section)(kov_link_info*, kov_section*);
  bool (*size_stubs)(kov_file*, kov_file*, kov_link_info*, int64_t, aarch64_make_stub_section_fn,
                     aarch64_layout_again_fn);
  bool (*build_stubs)(kov_link_info*);
};

constexpr aarch64_entries LP64_ENTRIES = {elf64_aarch64_set_options, elf64_aarch64_setup_section_lists,
                                          elf64_aarch64_next_input_section, elf64_aarch64_size_stubs,
                                          elf64_aarch64_build_stubs};
constexpr aarch64_entries ILP32_ENTRIES = {elf32_aarch64_set_options, elf32_aarch64_setup_section_lists,
                                           elf32_aarch64_next_input_section, elf32_aarch64_size_stubs,
                                           elf32_aarch64_build_stubs};

// Every output section's input sections one after another at their alignments, and the allocated output sections
// at distinct addresses, so that PC-relative and page arithmetic sees real distances. Sections collection or the
// link-once check dropped leave their output section first.
void lay_out_orders(kov_file* output) {
  drop_unplaced_orders(output);
  uint64_t vma = 0x400000;
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    uint64_t offset = 0;
    for (auto* order = static_cast<kov_link_order_entry*>(o->map_head); order != nullptr; order = order->next) {
      kov_section* in = order->u.indirect.section;
      uint64_t a = uint64_t{1} << (in->alignment_power < 16 ? in->alignment_power : 16);
      offset = (offset + a - 1) & ~(a - 1);
      in->output_offset = order->offset = offset;
      order->size = in->size;
      offset += in->size;
    }
    o->size = offset;
    uint64_t a = uint64_t{1} << (o->alignment_power < 16 ? o->alignment_power : 16);
    vma = (vma + a - 1) & ~(a - 1);
    o->vma = o->lma = vma;
    vma += (o->size + 0xfff) & ~uint64_t{0xfff};
  }
}

// The link whose stubs are being sized: the stub callbacks have no argument of their own.
kov_link_info* stub_link = nullptr;

// A stub section goes into the linker's own file and follows the sections of its link section's output section.
kov_section* make_stub_section(const char* name, kov_section* link_section) {
  kov_file* owner = elf_link_table_of(stub_link)->dynamic_object;
  kov_section* out = link_section->output_section;
  if (owner == nullptr || out == nullptr || kov_is_absolute_section(out)) return nullptr;
  constexpr kov_section_flags flags = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_CODE |
                                      KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY | KOV_SEC_LINKER_CREATED;
  kov_section* s = kov_add_section_anyhow_flags(owner, name, flags);
  if (s == nullptr) return nullptr;
  s->alignment_power = 2;
  s->output_section = out;
  kov_link_order_entry* order = kov_append_link_order(stub_link->output_file, out);
  if (order == nullptr) return nullptr;
  order->kind = LINK_ORDER_INPUT_SECTION;
  order->u.indirect.section = s;
  return s;
}

void layout_again() { lay_out_orders(stub_link->output_file); }

// The output of a back end's own link: of the input's own vector, its bytes going nowhere; null when the vector
// has no link table.
kov_file* open_back_end_output(kov_file* file, const char* vector = nullptr) {
  kov_file* output = kov_open_for_writing("/dev/null", vector != nullptr ? vector : file->target->name);
  if (output == nullptr) return nullptr;
  if (!kov_assign_format(output, KOV_FORMAT_OBJECT) || output->target->new_link_table == nullptr) {
    kov_close_without_writing(output);
    return nullptr;
  }
  kov_store_arch_info(output, kov_file_arch_info(file));
  return output;
}

// The start of a back end's link, as a linker drives it: the link table, the input's symbols, commons placed,
// link-once sections discarded and every input section laid out; with `merge_private` the input's private data
// merged whatever it says: the program properties (an x86 back end makes its GOT and PLT sections there; not for a
// relocatable output, which keeps its notes) and then the rest (an ARM object's build attributes and flags). False
// when a step fails.
bool start_back_end_link(link_state* state, kov_file* output, kov_file* file, bool relocatable, bool shared,
                         bool merge_private = false, bool pie = false) {
  kov_link_info* info = &state->info;
  info->callbacks = &accepting_callbacks;
  info->output_file = output;
  info->output_kind = relocatable ? KOV_LINK_OUTPUT_RELOCATABLE
                      : shared    ? KOV_LINK_OUTPUT_SHARED
                      : pie       ? KOV_LINK_OUTPUT_PIE
                                  : KOV_LINK_OUTPUT_PDE;
  info->dynamic_undefined_weak = -1;
  info->emit_hash = true;
  info->unresolved_syms_in_objects = shared ? KOV_UNRESOLVED_IGNORE : KOV_UNRESOLVED_DIAGNOSE;
  if (!start_link(state, output->target->new_link_table(output), file)) return false;
  bool ok = elf_link_add_file_symbols(file, info);
  if (ok && merge_private && !relocatable && elf_hooks(output)->setup_property_notes != nullptr)
    (void)elf_hooks(output)->setup_property_notes(info);
  if (ok && merge_private) (void)output->target->merge_file_private(file, info);
  if (ok) kov_link_walk_symbols(info->hash, place_common, output);
  std::vector<kov_section*> discarded;
  for (kov_file* f = info->input_files; ok && f != nullptr; f = f->link_next)
    for (kov_section* s = f->first_section; (f->flags & KOV_FILE_DYNAMIC) == 0 && s != nullptr; s = s->next)
      if (elf_link_note_already_linked(f, s, info)) discarded.push_back(s);
  for (kov_file* f = info->input_files; ok && f != nullptr; f = f->link_next) ok = lay_out(output, f, relocatable);
  for (kov_section* s : discarded) s->output_section = &kov_absolute_section;
  return ok;
}

// The end of a back end's link: the output's kind in its flags, its segments, and the final link.
void final_back_end_link(kov_file* output, kov_link_info* info) {
  switch (info->output_kind) {
    case KOV_LINK_OUTPUT_RELOCATABLE: output->flags |= KOV_FILE_HAS_RELOC; break;
    case KOV_LINK_OUTPUT_SHARED:
    case KOV_LINK_OUTPUT_PIE: output->flags |= KOV_FILE_DYNAMIC | KOV_FILE_D_PAGED; break;
    default: output->flags |= KOV_FILE_EXEC_P | KOV_FILE_D_PAGED; break;
  }
  if (info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE || elf_build_segment_map(output, info))
    (void)output->target->final_link(output, info);
}

// Long-branch stubs and erratum veneers: sections grouped, stubs sized and built as a linker does before the final
// link.
void add_stubs(const aarch64_entries& entries, kov_file* output, kov_link_info* info, bool small_groups) {
  elf_link_table* table = elf_link_table_of(info);
  if (table->dynamic_object == nullptr) table->dynamic_object = info->input_files;
  if (entries.setup_section_lists(output, info) != 1) return;
  for (kov_section* o = output->first_section; o != nullptr; o = o->next)
    for (auto* order = static_cast<kov_link_order_entry*>(o->map_head); order != nullptr; order = order->next)
      entries.next_input_section(info, order->u.indirect.section);
  stub_link = info;
  // Small groups (and stubs always after their branches) make many stub sections of a small input.
  const int64_t group_size = small_groups ? -0x1000 : 1;
  if (entries.size_stubs(output, table->dynamic_object, info, group_size, make_stub_section, layout_again))
    (void)entries.build_stubs(info);
  stub_link = nullptr;
}

// The ARM stub steps: the same stub sections, whose callback also names the alignment.
kov_section* make_arm_stub_section(const char* name, kov_section* output_section, kov_section* group_section,
                                   unsigned alignment_power) {
  kov_section* s = make_stub_section(name, group_section != nullptr ? group_section : output_section);
  if (s != nullptr) s->alignment_power = alignment_power;
  return s;
}

void add_arm_stubs(kov_file* output, kov_link_info* info, bool small_groups) {
  elf_link_table* table = elf_link_table_of(info);
  if (table->dynamic_object == nullptr) table->dynamic_object = info->input_files;
  if (arm_prepare_stub_grouping(output, info) != 1) return;
  for (kov_section* o = output->first_section; o != nullptr; o = o->next)
    for (auto* order = static_cast<kov_link_order_entry*>(o->map_head); order != nullptr; order = order->next)
      arm_add_input_section_to_group_list(info, order->u.indirect.section);
  stub_link = info;
  if (arm_stubs_size(output, table->dynamic_object, info, small_groups ? -0x1000 : 1, make_arm_stub_section,
                     layout_again))
    (void)arm_stubs_build(info);
  stub_link = nullptr;
}

// The ARM unwind index editing: every placed code section in address order, then the layout again with the
// edited table sizes (written through the back end's section writing in the final link).
void fix_arm_unwind_coverage(kov_file* output, kov_link_info* info, bool merge) {
  std::vector<kov_section*> code;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    for (kov_section* s = f->first_section; (f->flags & KOV_FILE_DYNAMIC) == 0 && s != nullptr; s = s->next)
      if ((s->flags & KOV_SEC_CODE) != 0 && s->output_section != nullptr && !kov_is_absolute_section(s->output_section))
        code.push_back(s);
  auto address = [](const kov_section* s) { return s->output_section->vma + s->output_offset; };
  std::stable_sort(code.begin(), code.end(), [&](auto* a, auto* b) { return address(a) < address(b); });
  if (arm_fix_unwind_index_coverage(code.data(), static_cast<unsigned>(code.size()), info, merge)) lay_out_orders(output);
}

// The link of an AArch64 object (with its stubs and erratum veneers), of an ARM object (its private data merged
// first; its unwind tables edited; with the errata option its glue, BX veneers, Cortex-A8 veneers and stubs) or of an x86 object (its program
// properties merged first, which makes its GOT and PLT sections) through its own back end.
void backend_link(kov_file* file, aarch64_options options) {
  link_state state;
  // An ARM object may also be linked by the VxWorks or NaCl vector, which the library finds by name only.
  const char* variant = elf32_arm_data(file) == nullptr ? nullptr
                        : options.variant == 1        ? "elf32-littlearm-vxworks"
                        : options.variant == 2        ? "elf32-littlearm-nacl"
                                                      : nullptr;
  if (variant != nullptr && file->target->data_order == KOV_BIG_ENDIAN)
    variant = options.variant == 1 ? "elf32-bigarm-vxworks" : "elf32-bigarm-nacl";
  kov_file* output = open_back_end_output(file, variant);
  if (output == nullptr) return;
  const bool aarch64 = elf_aarch64_data(output) != nullptr;
  const bool arm = !aarch64 && output->format == KOV_FORMAT_OBJECT && elf32_arm_data(output) != nullptr;
  const bool x86 = !aarch64 && !arm && elf_x86_data(output) != nullptr;
  if (!aarch64 && !arm && !x86) {
    kov_close_without_writing(output);
    return;
  }
  const aarch64_entries& entries = elf_size(file)->elf_class == 2 ? LP64_ENTRIES : ILP32_ENTRIES;
  kov_link_info* info = &state.info;
  bool ok = start_back_end_link(&state, output, file, options.relocatable, options.shared, arm || x86,
                                arm && options.pie && !options.shared);
  // The erratum scans need the mapping-symbol maps the sizing of the dynamic sections builds.
  if (ok && aarch64 && options.errata)
    entries.set_options(output, info, 0, 0, 0, 1, AARCH64_843419_ADR | AARCH64_843419_ADRP, 0, 0);
  if (ok && arm && options.errata && !options.relocatable) {
    elf_link_table_of(info)->dynamic_object = file;
    ok = arm_set_glue_owner(file, info) && arm_make_glue_sections(file, info);
    arm_link_params params{};
    params.target2_kind = "rel";
    params.v4bx_mode = 2;
    params.cortex_a8_fix = 1;
    // The VFP11 and STM32L4XX scans read every code span; their veneers are written with the sections.
    params.vfp11_fix_mode = options.small_groups ? ARM_VFP11_SCALAR : ARM_VFP11_VECTOR;
    params.stm32l4xx_fix_mode = options.small_groups ? ARM_STM32L4XX_DEFAULT : ARM_STM32L4XX_ALL;
    arm_apply_link_params(output, info, &params);
  }
  if (ok) ok = elf_link_merge_mergeable_sections(output, info);
  for (kov_file* f = info->input_files; ok && f != nullptr; f = f->link_next) ok = elf_link_scan_object_relocs(f, info);
  kov_section* interpreter = nullptr;
  if (ok)
    ok = elf_link_size_dynamic_sections(output, options.shared ? "libfuzz.so" : nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, info, &interpreter) &&
         kov_elf_size_dynsym_hash_dynstr(output, info);
  if (ok && options.collect) ok = elf_link_collect_garbage_sections(output, info);
  if (ok) ok = elf_discard_unneeded_info(output, info) >= 0;
  if (ok) {
    lay_out_orders(output);
    if (!options.relocatable && aarch64) add_stubs(entries, output, info, options.small_groups);
    if (!options.relocatable && arm && options.errata) {
      add_arm_stubs(output, info, options.small_groups);
      for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
        kov_elf32_arm_vfp11_fix_veneer_locations(f, info);
        kov_elf32_arm_stm32l4xx_fix_veneer_locations(f, info);
      }
    }
    if (arm) fix_arm_unwind_coverage(output, info, !options.small_groups);
    elf_link_setup_tls_section(output, info);
    final_back_end_link(output, info);
  }
  kov_close_without_writing(output);
  kov_kept_group_table_free();
}

// -------------------------------------------------------------------------------------------------------------
// The Xtensa back end's link

// The Xtensa link with the library's own vector and hooks: scan, sizing, the relaxation passes (the layout again
// after each), relocation of every section and the finishing of the dynamic sections in the final link.
void xtensa_link(kov_file* file, bool relocatable, bool shared, bool collect) {
  link_state state;
  kov_file* output = open_back_end_output(file);
  if (output == nullptr) return;
  if (elf_xtensa_data(output) == nullptr) {
    kov_close_without_writing(output);
    return;
  }
  kov_link_info* info = &state.info;
  bool ok = start_back_end_link(&state, output, file, relocatable, shared);
  for (kov_file* f = info->input_files; ok && f != nullptr; f = f->link_next) ok = elf_link_scan_object_relocs(f, info);
  if (ok) elf_link_setup_tls_section(output, info);
  kov_section* interpreter = nullptr;
  if (ok)
    ok = elf_link_size_dynamic_sections(output, shared ? "libfuzz.so" : nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, info, &interpreter) &&
         kov_elf_size_dynsym_hash_dynstr(output, info);
  if (ok && collect) ok = elf_link_collect_garbage_sections(output, info);
  if (ok) ok = elf_discard_unneeded_info(output, info) >= 0;
  if (ok) lay_out_orders(output);
  // The relaxation asks for its passes; a bound keeps a back end that kept asking from holding the fuzzer.
  for (unsigned pass = 0; ok && pass < 8; ++pass) {
    bool again = false;
    for (kov_file* f = info->input_files; ok && f != nullptr; f = f->link_next)
      for (kov_section* s = f->first_section; ok && (f->flags & KOV_FILE_DYNAMIC) == 0 && s != nullptr; s = s->next) {
        if (s->output_section == nullptr || kov_is_absolute_section(s->output_section)) continue;
        bool section_again = false;
        ok = output->target->relax_section(f, s, info, &section_again);
        again = again || section_again;
      }
    lay_out_orders(output);
    if (!again) break;
  }
  if (ok) final_back_end_link(output, info);
  kov_close_without_writing(output);
  kov_kept_group_table_free();
}

// ---------------------------------------------------------------------------------------------------------------
// The PE link

// The image vector that links an object of an x86 COFF vector; null for any other file.
const char* image_vector_of(const kov_file* file) {
  if (file->format != KOV_FORMAT_OBJECT || !coff_is_coff_file(file) || file->format_data == nullptr) return nullptr;
  std::string_view name = file->target->name;
  if (name == "pe-x86-64" || name == "pe-bigobj-x86-64") return "pei-x86-64";
  if (name == "pe-i386" || name == "pe-bigobj-i386") return "pei-i386";
  return nullptr;
}

// An x86 COFF object linked into a PE program or DLL through the COFF link table, as a PE linker drives it: its
// symbols added, commons placed, unused sections collected when asked, and the final link, which reads its linker
// directives, writes its local symbols, relocates every section and runs the PE postscript (import, TLS and
// exception directories, the resource merge); the image's bytes go nowhere.
void pe_link(kov_file* file, const char* vector, bool dll, bool collect) {
  kov_file* output = kov_open_for_writing("/dev/null", vector);
  if (output == nullptr) return;
  if (!kov_assign_format(output, KOV_FORMAT_OBJECT) || output->format_data == nullptr) {
    kov_close_without_writing(output);
    return;
  }
  pe_optional_header& h = pe_data(output)->pe_header;
  h.image_base = 0x3f0000;  // below the first section lay_out_orders places
  h.section_alignment = 0x1000;
  h.file_alignment = 0x200;
  link_state state;
  kov_link_info* info = &state.info;
  info->callbacks = &accepting_callbacks;
  info->output_file = output;
  info->output_kind = dll ? KOV_LINK_OUTPUT_SHARED : KOV_LINK_OUTPUT_PDE;
  info->discard = KOV_DISCARD_NONE;
  const char* roots[] = {"mainCRTStartup", "_mainCRTStartup", nullptr};
  info->gc_sym_list = roots;
  if (!start_link(&state, output->target->new_link_table(output), file)) {
    kov_close_without_writing(output);
    return;
  }
  bool ok = file->target->link_add_symbols(file, info);
  if (ok) kov_link_walk_symbols(info->hash, place_common, output);
  for (kov_file* f = info->input_files; ok && f != nullptr; f = f->link_next) ok = lay_out(output, f, false);
  if (ok && collect) ok = output->target->collect_unused_sections(output, info);
  if (ok) {
    lay_out_orders(output);
    output->flags |= KOV_FILE_EXEC_P | KOV_FILE_D_PAGED;
    (void)output->target->final_link(output, info);
  }
  kov_close_without_writing(output);
  kov_kept_group_table_free();
}

// The relaxation passes (four for RISC-V, one for AVR), each repeated while a section changes, a few times at
// most; the addresses are assigned again between them.
void relax(kov_file* output, kov_link_info* info) {
  const bool riscv = riscv_link_table_of(info) != nullptr;
  static int data_segment_phase = 0;
  if (riscv) riscv_set_data_segment_phase(info, &data_segment_phase);
  for (int pass = 0; pass < (riscv ? 4 : 1); ++pass) {
    info->relax_pass = pass;
    for (int round = 0; round < 4; ++round) {
      bool changed = false;
      for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
        if ((f->flags & KOV_FILE_DYNAMIC) != 0) continue;
        for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
          if (s->output_section == nullptr || kov_is_absolute_section(s->output_section)) continue;
          bool again = false;
          if (!output->target->relax_section(f, s, info, &again)) return;
          changed |= again;
        }
      }
      if (!changed) break;
      lay_out_orders(output);
    }
  }
}

bool relaxing_back_end(const kov_file* file) {
  return riscv_data(file) != nullptr || elf_data_of_layout(file, ELF_LAYOUT_AVR) != nullptr;
}

// A RISC-V or AVR object through its back end: bit 0 asks for a relocatable output, bit 3 a shared one.
void relaxing_link(kov_file* file, bool relocatable, bool shared) {
  kov_file* output = kov_open_for_writing("/dev/null", file->target->name);
  if (output == nullptr) return;
  if (!kov_assign_format(output, KOV_FORMAT_OBJECT) || output->format_data == nullptr ||
      output->target->new_link_table == nullptr) {
    kov_close_without_writing(output);
    return;
  }
  kov_store_arch_info(output, kov_file_arch_info(file));
  link_state state;
  kov_link_info* info = &state.info;
  info->callbacks = &accepting_callbacks;
  info->output_file = output;
  info->output_kind = relocatable ? KOV_LINK_OUTPUT_RELOCATABLE : shared ? KOV_LINK_OUTPUT_SHARED : KOV_LINK_OUTPUT_PDE;
  info->dynamic_undefined_weak = -1;
  info->emit_hash = true;
  info->unresolved_syms_in_objects = shared ? KOV_UNRESOLVED_IGNORE : KOV_UNRESOLVED_DIAGNOSE;
  if (!start_link(&state, output->target->new_link_table(output), file)) {
    kov_close_without_writing(output);
    return;
  }
  bool ok = elf_link_add_file_symbols(file, info);
  if (ok) (void)output->target->merge_file_private(file, info);
  if (ok) kov_link_walk_symbols(info->hash, place_common, output);
  for (kov_file* f = info->input_files; ok && f != nullptr; f = f->link_next) ok = lay_out(output, f, relocatable);
  if (ok) ok = elf_link_merge_mergeable_sections(output, info);
  for (kov_file* f = info->input_files; ok && f != nullptr; f = f->link_next) ok = elf_link_scan_object_relocs(f, info);
  kov_section* interpreter = nullptr;
  if (ok)
    ok = elf_link_size_dynamic_sections(output, shared ? "libfuzz.so" : nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, info, &interpreter) &&
         kov_elf_size_dynsym_hash_dynstr(output, info);
  if (ok) {
    lay_out_orders(output);
    elf_link_setup_tls_section(output, info);
    if (!relocatable) relax(output, info);
    output->flags |= relocatable ? KOV_FILE_HAS_RELOC
                     : shared    ? KOV_FILE_DYNAMIC | KOV_FILE_D_PAGED
                                 : KOV_FILE_EXEC_P | KOV_FILE_D_PAGED;
    if (relocatable || elf_build_segment_map(output, info)) (void)output->target->final_link(output, info);
  }
  kov_close_without_writing(output);
  kov_kept_group_table_free();
}

bool is_elf_input(const kov_file* file) {
  if (file->format == KOV_FORMAT_OBJECT) return elf_is_elf_file(file) && elf_data(file) != nullptr;
  return file->format == KOV_FORMAT_ARCHIVE;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("ZULTARGET");
  library_list.assign(kov_target_list().begin(), kov_target_list().end());
  vectors.reserve(kov_target_list().size());
  for (const kov_target_vector* v : kov_target_list()) vectors.push_back(kovfuzz::with_generic_archive_and_link(*v));
  for (const kov_target_vector& v : vectors) vector_list.push_back(&v);
  elf_vectors.reserve(kov_target_list().size());
  for (const kov_target_vector* v : kov_target_list()) {
    if (v->flavour != KOV_FLAVOUR_ELF || v->backend_data == nullptr) continue;
    elf_backend_hooks& h = elf_records.emplace_back(*static_cast<const elf_backend_hooks*>(v->backend_data));
    h.create_dynamic_sections = elf_link_make_plt_dynbss_sections;
    h.size_dynamic_sections = elf_size_dynamic_sections;
    h.check_relocs = elf_check_relocs;
    h.relocate_section = elf_relocate_nothing;
    kov_target_vector copy = kovfuzz::with_generic_archive_and_link(*v);
    copy.link_add_symbols = elf_link_add_file_symbols;
    copy.backend_data = &h;
    elf_vectors.push_back(copy);
  }
  for (const kov_target_vector& v : elf_vectors) elf_vector_list.push_back(&v);
  // An internal error ends the process quietly; for the fuzzer it is a crash that the input caused.
  kov_replace_error_handler([](const char* format, va_list) {
    if (std::strstr(format, "internal error") != nullptr) std::abort();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  input in{data + 1, size - 1};
  link_options options{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
  kov_install_target_list(vector_list);
  for (kov_file_format format : {KOV_FORMAT_OBJECT, KOV_FORMAT_ARCHIVE}) {
    kov_file* file = kovfuzz::open_bytes(&in);
    if (file == nullptr) return 0;
    bool recognized = kov_recognize_format(file, format);
    if (recognized) link(file, options);
    kov_close_file(file);
    if (recognized) break;
  }
  // The ELF link: bits 3 to 7 of the first byte ask for a shared output, an as-needed input, a version script,
  // section collection and emitted relocations; the link runs through to the final link.
  kov_install_target_list(elf_vector_list);
  for (kov_file_format format : {KOV_FORMAT_OBJECT, KOV_FORMAT_ARCHIVE}) {
    kov_file* file = kovfuzz::open_bytes(&in);
    if (file == nullptr) return 0;
    bool recognized = kov_recognize_format(file, format) && is_elf_input(file);
    if (recognized)
      elf_link(file, options, (data[0] & 8) != 0, (data[0] & 16) != 0, (data[0] & 32) != 0, (data[0] & 64) != 0,
               (data[0] & 128) != 0);
    kov_close_file(file);
    if (recognized) break;
  }
  // The AArch64, ARM and x86 links, with the library's own vectors and their hooks, through to the final link: bit
  // 0 asks for a relocatable output, bit 3 a shared one, bits 4 to 6 for erratum fixes (AArch64 and ARM), small
  // stub groups (the same) and section collection; for ARM bit 7 a PIE, and bits 1-2 the VxWorks (1) or NaCl (2)
  // vector. A RISC-V or AVR object goes through its own back end the same
  // way, relaxed.
  kov_install_target_list(library_list);
  if (kov_file* file = kovfuzz::open_bytes(&in)) {
    if (kov_recognize_format(file, KOV_FORMAT_OBJECT) &&
        (elf_aarch64_data(file) != nullptr || elf32_arm_data(file) != nullptr || elf_x86_data(file) != nullptr) &&
        (file->flags & KOV_FILE_DYNAMIC) == 0)
      backend_link(file, {(data[0] & 1) != 0, (data[0] & 8) != 0, (data[0] & 16) != 0, (data[0] & 32) != 0,
                          (data[0] & 64) != 0, (data[0] & 128) != 0, (data[0] >> 1) & 3u});
    else if (file->format == KOV_FORMAT_OBJECT && relaxing_back_end(file) && (file->flags & KOV_FILE_DYNAMIC) == 0)
      relaxing_link(file, (data[0] & 1) != 0, (data[0] & 8) != 0);
    kov_close_file(file);
  }
  // The Xtensa link, likewise: bit 0 asks for a relocatable output, bit 3 a shared one, bit 6 section collection.
  if (kov_file* file = kovfuzz::open_bytes(&in)) {
    if (kov_recognize_format(file, KOV_FORMAT_OBJECT) && elf_xtensa_data(file) != nullptr &&
        (file->flags & KOV_FILE_DYNAMIC) == 0)
      xtensa_link(file, (data[0] & 1) != 0, (data[0] & 8) != 0, (data[0] & 64) != 0);
    kov_close_file(file);
  }
  // The PE link of an x86 COFF object: bit 3 asks for a DLL, bit 6 for section collection.
  if (kov_file* file = kovfuzz::open_bytes(&in)) {
    if (kov_recognize_format(file, KOV_FORMAT_OBJECT))
      if (const char* vector = image_vector_of(file)) pe_link(file, vector, (data[0] & 8) != 0, (data[0] & 64) != 0);
    kov_close_file(file);
  }
  return 0;
}
