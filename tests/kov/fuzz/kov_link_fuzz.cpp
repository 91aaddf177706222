// Fuzz target of the generic linker: any bytes opened as an object or an archive, their symbols entered into a link
// table (archive members pulled through the map), commons placed, every input section placed in an output section of
// its own, excluded ones dropped, and the generic final link run into an output that accepts every write; then the
// link-time helpers over the same inputs: their mergeable sections merged, written and their offsets mapped, and
// their stabs sections merged, edited and written.
#include "tests/kov/fuzz/fuzz-common.h"
#include "kov/merge.h"
#include "kov/stabs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Every section of every input goes to an output section of its own; sections without contents go nowhere.
bool lay_out(kov_file* output, kov_file* input) {
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    s->output_section = &kov_absolute_section;
    s->output_offset = 0;
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size > MAX_OUTPUT_SECTION) continue;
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
  state.info.hash = kov_create_generic_link_table(output);
  if (state.info.hash == nullptr) {
    kov_close_without_writing(output);
    return;
  }
  if (file->format == KOV_FORMAT_ARCHIVE) {
    kovfuzz::reference_map_names(&state.info, output, file);
  } else {
    join_link(&state, file);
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("ZULTARGET");
  vectors.reserve(kov_target_list().size());
  for (const kov_target_vector* v : kov_target_list()) vectors.push_back(kovfuzz::with_generic_archive_and_link(*v));
  for (const kov_target_vector& v : vectors) vector_list.push_back(&v);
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
  return 0;
}
