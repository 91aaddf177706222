// Fuzz target of the generic linker: any bytes opened as an object or an archive, their symbols entered into a link
// table (archive members pulled through the map), commons placed, every input section placed in an output section of
// its own, excluded ones dropped, and the generic final link run into an output that accepts every write.
#include "kov/kov-link.h"
#include "kov/kov-target.h"
#include "kov/kov.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct input {
  const uint8_t* data;
  size_t size;
};

void* open_input(kov_file*, void* argument) { return argument; }

int64_t read_input(kov_file*, void* handle, void* buffer, int64_t count, int64_t position) {
  auto* in = static_cast<input*>(handle);
  if (position < 0 || static_cast<uint64_t>(position) >= in->size) return 0;
  uint64_t n = in->size - static_cast<uint64_t>(position);
  if (static_cast<uint64_t>(count) < n) n = static_cast<uint64_t>(count);
  if (n == 0) return 0;
  std::memcpy(buffer, in->data + position, n);
  return static_cast<int64_t>(n);
}

int stat_input(kov_file*, void* handle, struct stat* st) {
  st->st_size = static_cast<off_t>(static_cast<input*>(handle)->size);
  return 0;
}

// Every vector reads archives with the generic archive routines and adds symbols with the generic linker.
std::vector<kov_target_vector> vectors;
std::vector<const kov_target_vector*> vector_list;

kov_target_vector with_generic_link(const kov_target_vector& v) {
  kov_target_vector a = v;
  a.probe_archive = kov_archive_recognize;
  a.read_archive_map = kov_archive_read_symbol_map;
  a.read_long_name_table = kov_archive_read_long_names;
  a.read_member_header = kov_archive_read_member_header;
  a.next_member = kov_archive_generic_next_member;
  a.member_at_index = kov_archive_member_by_map_index;
  a.stat_member = kov_archive_member_stat;
  a.link_add_symbols = kov_link_add_file_symbols_generic;
  return a;
}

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

void ignore_message(const char*, ...) {}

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
  kov_link_callbacks c{};
  c.on_archive_member = [](kov_link_info* info, kov_file* member, const char*, kov_file**) {
    link_state* state = state_of(info);
    // A member pulled twice is already in the chain; chaining it again would close a cycle.
    for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
      if (f == member) return true;
    ++state->members;
    join_link(state, member);
    return true;
  };
  c.on_duplicate_definition = [](kov_link_info*, kov_link_symbol_entry*, kov_file*, kov_section*, uint64_t) {};
  c.on_duplicate_common = [](kov_link_info*, kov_link_symbol_entry*, kov_file*, kov_link_symbol_state, uint64_t) {};
  c.on_set_element = [](kov_link_info*, kov_link_symbol_entry*, kov_reloc_code, kov_file*, kov_section*, uint64_t) {};
  c.on_constructor = [](kov_link_info*, bool, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_warning = [](kov_link_info*, const char*, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_undefined_symbol = [](kov_link_info*, const char*, kov_file*, kov_section*, uint64_t, bool) {};
  c.on_reloc_overflow = [](kov_link_info*, kov_link_symbol_entry*, const char*, const char*, uint64_t, kov_file*,
                           kov_section*, uint64_t) {};
  c.on_reloc_dangerous = [](kov_link_info*, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_unattached_reloc = [](kov_link_info*, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_notice = [](kov_link_info*, kov_link_symbol_entry*, kov_link_symbol_entry*, kov_file*, kov_section*, uint64_t,
                   kov_symbol_flags) { return true; };
  c.report_message = ignore_message;
  c.report_info = ignore_message;
  c.report_map_info = ignore_message;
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
    // The map's names are referenced by the linker itself, so that members get pulled.
    const kov_ar_map_entry* entry = nullptr;
    int entries = 0;
    for (uint32_t i = kov_archive_next_map_entry(file, KOV_AR_MAP_END, &entry); i != KOV_AR_MAP_END && entries < 16;
         i = kov_archive_next_map_entry(file, i, &entry), ++entries)
      if (entry->name != nullptr)
        _kov_generic_link_add_one_symbol(&state.info, output, entry->name, KOV_SYM_NO_FLAGS, &kov_undefined_section,
                                         0, nullptr, true, false, nullptr);
  } else {
    join_link(&state, file);
  }
  bool ok = kov_link_add_file_symbols_generic(file, &state.info);
  if (ok) kov_link_walk_symbols(state.info.hash, place_common, output);
  for (kov_file* f = state.info.input_files; ok && f != nullptr; f = f->link_next) ok = lay_out(output, f);
  if (ok && options.file_name_symbols) state.info.create_object_symbols_section = output->first_section;
  if (ok && options.drop_excluded) drop_excluded_sections(output, &state.info);
  if (ok) (void)kov_generic_link_finish(output, &state.info);
  state.info.hash->free_table(output);
  kov_close_without_writing(output);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("ZULTARGET");
  vectors.reserve(kov_target_list().size());
  for (const kov_target_vector* v : kov_target_list()) vectors.push_back(with_generic_link(*v));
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
    kov_file* file =
        kov_open_with_callbacks("link-fuzz-input", nullptr, open_input, &in, read_input, nullptr, stat_input);
    if (file == nullptr) return 0;
    bool recognized = kov_recognize_format(file, format);
    if (recognized) link(file, options);
    kov_close_file(file);
    if (recognized) break;
  }
  return 0;
}
