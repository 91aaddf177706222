// Tests of the generic final link: output symbols, fills, relocation link orders, link-once and excluded sections.
#include "kov/kov.h"
#include "kov/kov-link.h"
#include "kov-test-util.h"
#include "test-vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------------------
// An output file whose writing slot records every write; kov_write_section_contents also copies the bytes into
// the output section's contents buffer, which the tests read back.

struct recorded_write {
  // The section is remembered by address only; the tests compare the offset and the bytes of a
  // write and do not follow this pointer.
  const kov_section* section;
  uint64_t offset;
  // This is a copy, because the caller's buffer may be reused or released between the write and
  // the moment a test looks at it.
  std::vector<uint8_t> bytes;
};
// The log is shared by all tests in the program. The constructor of link_fixture empties it, so a
// test that builds a fixture sees just the writes of its own link, in the order they were made.
std::vector<recorded_write> writes;

// The slot gets no user pointer, so the write goes to the global log. Returning true lets the link
// carry on.
bool record_write(kov_file*, kov_section* section, const void* buffer, uint64_t offset, uint64_t count) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  writes.push_back({section, offset, std::vector<uint8_t>(bytes, bytes + count)});
  return true;
}

// Howtos of the output format: the AArch64 ones, and two that keep their addend in the field (as REL formats do)
// for the 32- and 16-bit absolute codes.
kov_howto in_place(const kov_howto* from) {
  // The howto is changed in a copy, since the AArch64 table it comes from is shared with the input
  // files of the clang tests.
  kov_howto h = *from;
  h.partial_in_place = 1;
  // With both masks equal, the addend is read from the same bits the result is stored in. Name,
  // size and overflow rule stay those of the AArch64 howto, which is why an overflow is still
  // reported as R_AARCH64_ABS16.
  h.source_mask = h.destination_mask;
  return h;
}

// Answers howto lookups for the output vector. The two changed howtos are function statics, built
// on the first call, so the same code gives the same address every time; the relocation tests rely
// on this when they compare howto pointers. Codes other than the two go straight to the AArch64
// lookup, including ones it has no howto for.
const kov_howto* output_howto(kov_file* file, kov_reloc_code code) {
  static const kov_howto abs32 = in_place(kov_vec_elf64_littleaarch64.howto_for_code(file, KOV_RELOC_32));
  static const kov_howto abs16 = in_place(kov_vec_elf64_littleaarch64.howto_for_code(file, KOV_RELOC_16));
  if (code == KOV_RELOC_32) return &abs32;
  if (code == KOV_RELOC_16) return &abs16;
  return kov_vec_elf64_littleaarch64.howto_for_code(file, code);
}

kov_target_vector make_output_vector() {
  // Starts from the plain test vector and replaces just the two slots the tests must observe or
  // steer: writing contents and looking up howtos.
  kov_target_vector v = kovtest::make_test_vector(0, "link-output", 1);
  v.write_section_contents = record_write;
  v.howto_for_code = output_howto;
  return v;
}
const kov_target_vector output_vector = make_output_vector();
// Inputs get this vector unless a test passes another to input(), so input and output formats
// normally differ. A test that needs references to share the output's symbol passes output_vector
// instead.
const kov_target_vector input_vector = kovtest::make_test_vector(1, "link-input", 1);

// What the link callbacks were told.
struct callback_log {
  std::vector<std::string> messages;  // report_message formats, with the section named by %pA when there is one
  // Names passed to on_unattached_reloc: symbols a relocation link order asked for that had no
  // written output symbol.
  std::vector<std::string> unattached;
  struct overflow {
    std::string name, howto;
    uint64_t addend;
  };
  // One record for each on_reloc_overflow call. The addend is the full value before it was cut to
  // the field, for example 0x12345 for a 16-bit field that ends up holding 0x2345.
  std::vector<overflow> overflows;
  std::vector<std::string> undefined;
};
// Shared by all tests, because the callbacks are plain function pointers without captures. The
// link_fixture constructor resets it; a test without a fixture has to do so itself.
callback_log log_of_callbacks;

// Logs the format text unexpanded and appends the section name, so a test can compare without
// knowing how files are printed. For a duplicate of section .foo the entry is the format "%pB:
// ignoring duplicate section `%pA'\n" followed directly by ".foo".
void record_message(const char* format, ...) {
  std::string text = format;
  va_list args;
  va_start(args, format);
  // Arguments are fetched only for formats that start with %pB, because those are the ones
  // expected to pass a file and then a section. Reading arguments that were not passed, or reading
  // them as another type, is undefined behaviour.
  if (std::strncmp(format, "%pB", 3) == 0) {
    // The file is not logged, but it has to be taken off the argument list to reach the section
    // behind it.
    va_arg(args, kov_file*);
    auto* section = va_arg(args, kov_section*);
    // A null section adds nothing, so the entry is then the bare format.
    text += section != nullptr ? section->name : "";
  }
  va_end(args);
  log_of_callbacks.messages.push_back(text);
}

kov_link_callbacks make_callbacks() {
  // Value initialisation leaves every callback that is not set below null.
  kov_link_callbacks c{};
  c.report_message = record_message;
  // The lambdas capture nothing, so they convert to the plain function pointers the callback table
  // holds.
  c.on_unattached_reloc = [](kov_link_info*, const char* name, kov_file*, kov_section*, uint64_t) {
    log_of_callbacks.unattached.emplace_back(name);
  };
  c.on_reloc_overflow = [](kov_link_info*, kov_link_symbol_entry*, const char* name, const char* howto,
                           uint64_t addend, kov_file*, kov_section*, uint64_t) {
    log_of_callbacks.overflows.push_back({name, howto, addend});
  };
  c.on_undefined_symbol = [](kov_link_info*, const char* name, kov_file*, kov_section*, uint64_t, bool) {
    log_of_callbacks.undefined.emplace_back(name);
  };
  return c;
}
const kov_link_callbacks callbacks = make_callbacks();

// Messages of the library's error handler.
std::vector<std::string> errors;
// Receives the library's messages while a fixture is alive. The text is formatted at once, since
// the argument list is valid only during the call; vsnprintf cuts a message to 511 characters plus
// the terminator.
void collect_error(const char* format, va_list args) {
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  errors.emplace_back(buffer);
}

// One link: the output file with its generic link table and control record, and the input files made by hand.
struct link_fixture {
  // Created by the member initialiser, so it already exists when the constructor body sets its
  // target and builds the link table for it.
  kov_file* output = kov_file_new();
  kov_link_symbol_table* table = nullptr;
  kov_link_info info{};
  std::vector<kov_file*> inputs;
  // Owns the contents of the sections made here. When the vector grows it moves the pointers and
  // not the bytes, so a section's contents pointer stays valid as long as the fixture lives.
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  // The handler that was active before this fixture. The destructor puts it back, and
  // report_to_stderr() does so early for tests that expect an abort message.
  kov_error_handler_fn saved_handler;

  // Builds the smallest state a final link needs: an output object file open for writing, with an
  // architecture, a generic link table and a control record that names both. It also empties the
  // three global logs, so a second fixture alive at the same time would wipe the records of the
  // first.
  link_fixture() {
    output->target = &output_vector;
    output->direction = KOV_DIR_WRITE;
    output->format = KOV_FORMAT_OBJECT;
    kov_store_arch_info(output, kov_arch_lookup(KOV_ARCH_AARCH64, 0));
    table = kov_create_generic_link_table(output);
    info.hash = table;
    info.output_file = output;
    info.callbacks = &callbacks;
    // Nothing is discarded by default, so a local symbol missing from an output list was dropped
    // by a rule the test chose.
    info.discard = KOV_DISCARD_NONE;
    writes.clear();
    log_of_callbacks = {};
    errors.clear();
    saved_handler = kov_replace_error_handler(collect_error);
  }
  // The library's handler comes back first, so messages during teardown no longer reach the test's
  // log. The table is freed while the output file it is freed through still exists. The section
  // buffers go last, as members are destroyed after this body has run.
  ~link_fixture() {
    kov_replace_error_handler(saved_handler);
    table->free_table(output);
    kov_file_delete(output);
    // Only files made by input() are in this list. Files opened from disk are chained by hand and
    // closed by whoever opened them.
    for (kov_file* f : inputs) kov_file_delete(f);
  }
  // Death tests look for the abort message on the standard error stream.
  void report_to_stderr() { kov_replace_error_handler(saved_handler); }
  // A copy would free the same files and table a second time in its destructor.
  link_fixture(const link_fixture&) = delete;
  link_fixture& operator=(const link_fixture&) = delete;

  // Returns a filled block owned by the fixture. A size of zero still gives a pointer, but no byte
  // of it may be touched.
  uint8_t* buffer(uint64_t size, uint8_t fill) {
    buffers.push_back(std::make_unique<uint8_t[]>(size));
    std::memset(buffers.back().get(), fill, size);
    return buffers.back().get();
  }

  // An output section with a contents buffer (pre-filled, so that writes outside their place show).
  kov_section* output_section(const char* name, kov_section_flags flags, uint64_t size, uint64_t vma = 0) {
    // The contents flag is added for every section made here. A test that wants an output section
    // without contents has to clear the flag afterwards.
    kov_section* s = kov_add_new_section_flags(output, name, flags | KOV_SEC_HAS_CONTENTS);
    s->size = size;
    s->vma = vma;
    // The value 0xee marks bytes nobody has written. Expected arrays in the tests list it
    // explicitly, so a write one byte too long or too early shows up as a mismatch.
    s->contents = buffer(size, 0xee);
    return s;
  }

  // An input file of the given vector, chained as the last input of the link.
  kov_file* input(const char* name, const kov_target_vector* vector = &input_vector) {
    kov_file* f = kov_file_new();
    f->name = name;
    f->target = vector;
    f->format = KOV_FORMAT_OBJECT;
    f->direction = KOV_DIR_READ;
    kov_store_arch_info(f, kov_arch_lookup(KOV_ARCH_AARCH64, 0));
    // The first file becomes the head of the input chain and later ones hang off the link_next of
    // their predecessor, so the link visits the inputs in the order the test created them.
    if (inputs.empty()) info.input_files = f;
    else inputs.back()->link_next = f;
    inputs.push_back(f);
    return f;
  }

  // An input section held in memory and placed in an output section.
  kov_section* input_section(kov_file* file, const char* name, kov_section_flags flags, kov_section* out,
                             uint64_t offset, std::vector<uint8_t> bytes = {}) {
    // This variant accepts a name the file already has, which the link-once tests need when they
    // put two sections of one name into a single file. The in-memory flag tells the library to
    // take the bytes from the contents buffer and not from a file.
    kov_section* s = kov_add_section_anyhow_flags(file, name, flags | KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY);
    s->size = bytes.size();
    // A section without bytes gets size 0 and no contents buffer, so any attempt to read it would
    // show.
    if (!bytes.empty()) {
      s->contents = buffer(bytes.size(), 0);
      std::memcpy(s->contents, bytes.data(), bytes.size());
    }
    // The placement that a linker script would decide. An address in this section is the output
    // section's vma plus this offset plus the position within the section.
    s->output_section = out;
    s->output_offset = offset;
    return s;
  }

  // Makes the symbol but does not list it in the file or tie it to a link table entry; tests do
  // the first with set_symbols() and the second through user_data.p.
  kov_symbol* symbol(kov_file* file, const char* name, kov_symbol_flags flags, kov_section* section,
                     uint64_t value = 0) {
    return kovtest::make_symbol(file, name, flags, section, value);
  }
  void set_symbols(kov_file* file, const std::vector<kov_symbol*>& list) { kovtest::set_symbol_list(file, list); }

  // Finds the entry of a name and creates it when there is none. A created entry is in state
  // LINK_SYM_NEW. An indirect entry is returned itself and not its target, which the tests need in
  // order to set it up and inspect it.
  kov_generic_link_entry* entry(const char* name) {
    return reinterpret_cast<kov_generic_link_entry*>(kov_link_lookup_symbol(table, name, true, true, false));
  }
  // Puts an entry straight into a defined state, skipping the step that adds symbols. The entry's
  // output_symbol stays unset, so without further setup the final link has to make a symbol for
  // the name itself.
  kov_generic_link_entry* define(const char* name, kov_section* section, uint64_t value,
                                 kov_link_symbol_state state = LINK_SYM_DEFINED) {
    kov_generic_link_entry* e = entry(name);
    e->root.state = state;
    e->root.u.defined.section = section;
    e->root.u.defined.value = value;
    return e;
  }

  // Copies symbol_count pointers, so the null that ends the list is left out. With a count of zero
  // the result is empty.
  std::vector<kov_symbol*> output_list() const {
    return {output->output_symbols, output->output_symbols + output->symbol_count};
  }
  std::vector<std::string> output_names() const {
    std::vector<std::string> names;
    for (const kov_symbol* s : output_list()) names.emplace_back(s->name);
    return names;
  }
};

// Names that must outlive the tables holding them without a copy.
std::deque<std::string> names_kept;
// A deque does not move its elements when it grows at the end, so pointers handed out earlier stay
// valid, even for short strings stored inside the string object. Two calls with equal text give
// two different addresses.
const char* kept_name(const std::string& name) { return names_kept.emplace_back(name).c_str(); }

// Entry constructor for hash tables that hold nothing but names, such as the keep tables.
// Following the table's convention it allocates from the table's own pool when no entry is passed
// in, and then lets the base constructor fill it.
kov_hash_entry* name_only(kov_hash_entry* entry, kov_hash_table* table, const char* key) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_hash_entry)));
  return kov_hash_new_entry(entry, table, key);
}

// Compares addresses, not names, so a test can tell which of two symbols with the same name went
// out.
bool listed(const std::vector<kov_symbol*>& list, const kov_symbol* symbol) {
  return std::find(list.begin(), list.end(), symbol) != list.end();
}

// Takes a section off its file's list the way a linker drops an output section; its own links stay.
void take_off_list(kov_file* file, kov_section* s) {
  // The neighbours are joined past s, and first_section or last_section moves when s stood at an
  // end. As s keeps its own prev and next, code that is handed s can still find where it used to
  // stand.
  if (s->prev != nullptr) s->prev->next = s->next;
  else file->first_section = s->next;
  if (s->next != nullptr) s->next->prev = s->prev;
  else file->last_section = s->prev;
  // The count has to follow the list, since code that walks the sections may depend on either.
  --file->section_count;
}

// ---------------------------------------------------------------------------------------------------------------
// Which input symbols go out while the inputs are walked

enum class place { TEXT, MERGE, UNDEFINED, COMMON, INDIRECT, ABSOLUTE, REMOVED, PLUGIN };

// Each row walks one input symbol through _kov_generic_link_output_symbols alone, without the
// later walk over the link table. That is why ordinary globals are expected to be absent here: the
// walk leaves them for the table walk unless KOV_SYM_NOT_AT_END asks for them in place.
TEST(FinalLinkSymbols, SettingsAndKindsDecideWhatGoesOut) {
  struct row {
    const char* what;
    const char* name;
    kov_symbol_flags flags;
    place where;
    // The strip and discard settings act independently: strip decides by the symbol's kind or the
    // keep table, discard by local names and mergeable sections. A local has to pass both unless
    // it carries KOV_SYM_KEEP.
    unsigned strip, discard;
    bool relocatable, in_keep_table, expected;
  };
  constexpr kov_symbol_flags L = KOV_SYM_LOCAL, G = KOV_SYM_GLOBAL;
  constexpr unsigned S0 = KOV_STRIP_NONE, S1 = KOV_STRIP_DEBUGGER, S2 = KOV_STRIP_SOME, S3 = KOV_STRIP_ALL;
  constexpr unsigned DM = KOV_DISCARD_SEC_MERGE, DN = KOV_DISCARD_NONE, DL = KOV_DISCARD_L, DA = KOV_DISCARD_ALL;
  // The rows mostly come in pairs that differ in one setting. For example, the local label .La in
  // a mergeable section is dropped under KOV_DISCARD_SEC_MERGE in a final link, but kept when the
  // output is relocatable; the ordinary name a in the same section is kept as well. A kept local
  // survives even strip all together with discard all.
  const row rows[] = {
      {"local, discard none", "a", L, place::TEXT, S0, DN, false, false, true},
      {"local, discard all", "a", L, place::TEXT, S0, DA, false, false, false},
      {"local label, discard locals", ".La", L, place::TEXT, S0, DL, false, false, false},
      {"ordinary local, discard locals", "a", L, place::TEXT, S0, DL, false, false, true},
      {"local label outside mergeable sections", ".La", L, place::TEXT, S0, DM, false, false, true},
      {"local label in a mergeable section", ".La", L, place::MERGE, S0, DM, false, false, false},
      {"local label in a mergeable section, relocatable", ".La", L, place::MERGE, S0, DM, true, false, true},
      {"ordinary local in a mergeable section", "a", L, place::MERGE, S0, DM, false, false, true},
      {"local warning symbol", "a", L | KOV_SYM_WARNING, place::TEXT, S0, DN, false, false, false},
      {"debugging symbol, strip none", "d", KOV_SYM_DEBUGGING, place::TEXT, S0, DN, false, false, true},
      {"debugging symbol, strip debugger", "d", KOV_SYM_DEBUGGING, place::TEXT, S1, DN, false, false, false},
      {"local, strip debugger", "a", L, place::TEXT, S1, DN, false, false, true},
      {"local, strip all", "a", L, place::TEXT, S3, DN, false, false, false},
      {"kept local, strip all", "a", L | KOV_SYM_KEEP, place::TEXT, S3, DA, false, false, true},
      {"local in the keep table, strip some", "a", L, place::TEXT, S2, DN, false, true, true},
      {"local not in the keep table, strip some", "a", L, place::TEXT, S2, DN, false, false, false},
      {"constructor without an entry", "c", KOV_SYM_CONSTRUCTOR, place::TEXT, S0, DN, false, false, true},
      {"constructor, strip all", "c", KOV_SYM_CONSTRUCTOR, place::TEXT, S3, DN, false, false, false},
      {"undefined reference", "u", 0, place::UNDEFINED, S0, DN, false, false, false},
      {"common without an entry", "m", 0, place::COMMON, S0, DN, false, false, false},
      {"symbol of the indirect section", "i", 0, place::INDIRECT, S0, DN, false, false, false},
      {"plug-in symbol without flags", "p", 0, place::PLUGIN, S0, DN, false, false, false},
      {"local of a removed output section", "a", L, place::REMOVED, S0, DN, false, false, false},
      {"absolute local", "a", L, place::ABSOLUTE, S0, DN, false, false, true},
      {"global, written by the table walk", "g", G, place::TEXT, S0, DN, false, false, false},
      {"global written in place", "g", G | KOV_SYM_NOT_AT_END, place::TEXT, S0, DN, false, false, true},
      {"weak, written by the table walk", "w", KOV_SYM_WEAK, place::TEXT, S0, DN, false, false, false},
      {"unique global, written by the table walk", "q", KOV_SYM_UNIQUE, place::TEXT, S0, DN, false, false, false},
  };
  for (const row& r : rows) {
    link_fixture t;
    t.info.strip = r.strip;
    t.info.discard = r.discard;
    t.info.output_kind = r.relocatable ? KOV_LINK_OUTPUT_RELOCATABLE : KOV_LINK_OUTPUT_PDE;
    kov_hash_table keep{};
    ASSERT_TRUE(kov_hash_table_init(&keep, name_only, sizeof(kov_hash_entry), 31));
    // Enters the name and creates it; with strip some, a name in this table is what lets a symbol
    // through.
    if (r.in_keep_table) kov_hash_find(&keep, r.name, true, true);
    // The table is set for every row, even when it is empty, because strip some looks names up in
    // it.
    t.info.keep_hash = &keep;

    kov_section* out_text = t.output_section(".text", KOV_SEC_CODE, 16);
    kov_section* out_rodata = t.output_section(".rodata", KOV_SEC_READONLY, 16);
    kov_section* out_gone = t.output_section(".gone", 0, 16);
    // The output section still exists and the input section still points at it, but it is no
    // longer on the output's list. This is the state of a section the linker dropped, and its
    // symbols must not go out.
    take_off_list(t.output, out_gone);
    kov_file* in = t.input("in.o");
    kov_file* plugin = t.input("lto.o");
    // The plug-in flag sits on the file that owns the section, not on the file whose symbols are
    // walked. The row for it gives in.o a symbol standing in a section of this file.
    plugin->flags |= KOV_FILE_PLUGIN;
    kov_section* section = nullptr;
    switch (r.where) {
      case place::TEXT: section = t.input_section(in, ".text", KOV_SEC_CODE, out_text, 0); break;
      case place::MERGE: section = t.input_section(in, ".str", KOV_SEC_MERGE, out_rodata, 0); break;
      case place::UNDEFINED: section = &kov_undefined_section; break;
      case place::COMMON: section = &kov_common_section; break;
      case place::INDIRECT: section = &kov_indirect_section; break;
      case place::ABSOLUTE: section = &kov_absolute_section; break;
      case place::REMOVED: section = t.input_section(in, ".gone", 0, out_gone, 0); break;
      case place::PLUGIN: section = t.input_section(plugin, ".lto", 0, out_text, 0); break;
    }
    kov_symbol* s = t.symbol(in, r.name, r.flags, section, 4);
    kov_generic_link_entry* e = nullptr;
    // Only global kinds have a link table entry. The other rows leave user_data.p unset, which is
    // how the walk meets symbols the adding step did not enter.
    if ((r.flags & (G | KOV_SYM_WEAK | KOV_SYM_UNIQUE)) != 0) {
      e = t.define(r.name, section, 4);
      s->user_data.p = e;
    }
    t.set_symbols(in, {s});
    // Capacity of the output's symbol list, kept by the caller between calls; zero means that
    // nothing has been allocated yet.
    size_t allocated = 0;
    ASSERT_TRUE(_kov_generic_link_output_symbols(t.output, in, &t.info, &allocated)) << r.what;
    EXPECT_EQ(listed(t.output_list(), s), r.expected) << r.what;
    if (e != nullptr) {
      // The written mark has to agree with the list: a global that went out in place must be
      // marked so that the table walk does not write it again, and one left for later must not be
      // marked.
      EXPECT_EQ(e->written, r.expected) << r.what;
    }
    // The keep table belongs to the test and not to the fixture, so it is released for each row.
    kov_hash_table_release(&keep);
  }
}

// A symbol of no kind at all, found in an input: the reader met a binding it did not know, and the input is refused.
// A global whose entry nothing was ever told of is the linker's own inconsistency and aborts.
struct unknown_kind_walk {
  link_fixture t;
  kov_file* in = t.input("in.o");
  size_t allocated = 0;

  // Passing LINK_SYM_DEFINED means that the symbol gets no entry at all; any other state is given
  // to a new entry tied to the symbol. The defined state therefore serves as the marker for "no
  // entry" and is not set anywhere.
  unknown_kind_walk(kov_symbol_flags flags, kov_link_symbol_state state) {
    kov_section* out = t.output_section(".text", KOV_SEC_CODE, 16);
    kov_symbol* s = t.symbol(in, "s", flags, t.input_section(in, ".text", KOV_SEC_CODE, out, 0));
    if (state != LINK_SYM_DEFINED) {
      kov_generic_link_entry* e = t.entry("s");
      e->root.state = state;
      s->user_data.p = e;
    }
    t.set_symbols(in, {s});
  }
  // Kept apart from the constructor so that a test can clear the last error or change the error
  // handler between setup and walk.
  bool walk() { return _kov_generic_link_output_symbols(t.output, in, &t.info, &allocated); }
};

TEST(FinalLinkSymbols, SymbolWithoutAnyFlagIsAnInputError) {
  unknown_kind_walk w(0, LINK_SYM_DEFINED);
  // Clears what earlier calls may have left, so the value checked below comes from this walk.
  kov_set_error(KOV_ERR_NONE);
  EXPECT_FALSE(w.walk());
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(": symbol `s' has a binding the linker does not know"), std::string::npos) << errors[0];
  // The refused symbol must not have reached the output list before the failure was noticed.
  EXPECT_EQ(w.t.output->symbol_count, 0u);
}

TEST(FinalLinkSymbols, GlobalOfANewEntryAborts) {
  // A death test runs this in a child process, so the exit does not end the test program. The
  // fixture's handler would put the message into a vector that dies with the child, hence the
  // switch back to standard error before the walk.
  auto walk_one = [] {
    unknown_kind_walk w(KOV_SYM_GLOBAL, LINK_SYM_NEW);
    w.t.report_to_stderr();
    w.walk();
  };
  EXPECT_EXIT(walk_one(), testing::ExitedWithCode(1), "_kov_generic_link_output_symbols");
}

// Checks that an input symbol is rewritten from its link table entry during the walk. Each symbol
// starts with value 7, so a 7 afterwards shows that the entry had no place to give, while 0x18 or
// 0x40 comes from the definition or the common size.
TEST(FinalLinkSymbols, InputSymbolsTakeTheirEntrysFinalState) {
  link_fixture t;
  kov_section* out = t.output_section(".text", KOV_SEC_CODE, 64);
  kov_file* in = t.input("in.o");
  kov_section* text = t.input_section(in, ".text", KOV_SEC_CODE, out, 0);
  kov_file* other = t.input("other.o");
  kov_section* there = t.input_section(other, ".text", KOV_SEC_CODE, out, 32);
  struct row {
    const char* what;
    kov_link_symbol_state state;
    kov_symbol_flags before;
    kov_section* section_before;
    kov_symbol_flags after;
    kov_section* section_after;
    uint64_t value_after;
  };
  constexpr kov_symbol_flags G = KOV_SYM_GLOBAL, W = KOV_SYM_WEAK, C = KOV_SYM_CONSTRUCTOR;
  // Strength follows the entry and not the input symbol. In the first defined row the symbol
  // starts weak and a constructor and ends plainly global in the section of other.o. Through an
  // indirect entry even a weak definition gives a global: KOV_SYM_INDIRECT | W becomes
  // KOV_SYM_INDIRECT | G.
  const row rows[] = {
      {"undefined", LINK_SYM_UNDEFINED, 0, &kov_undefined_section, 0, &kov_undefined_section, 7},
      {"undefined weak", LINK_SYM_UNDEFINED_WEAK, 0, &kov_undefined_section, W, &kov_undefined_section, 7},
      {"defined", LINK_SYM_DEFINED, W | C, &kov_undefined_section, G, there, 0x18},
      {"defined weak", LINK_SYM_DEFINED_WEAK, C, &kov_undefined_section, W, there, 0x18},
      {"common of a reference", LINK_SYM_COMMON, 0, &kov_undefined_section, G, &kov_common_section, 0x40},
      {"common of a common", LINK_SYM_COMMON, G, &kov_common_section, G, &kov_common_section, 0x40},
      {"indirect to a definition", LINK_SYM_INDIRECT, KOV_SYM_INDIRECT, &kov_indirect_section,
       KOV_SYM_INDIRECT | G, there, 0x18},
      {"indirect to a weak definition", LINK_SYM_INDIRECT, KOV_SYM_INDIRECT | W, &kov_indirect_section,
       KOV_SYM_INDIRECT | G, there, 0x18},
      // The target has no definition: the symbol keeps what it had (an undefined target's referencing file
      // is no section).
      {"indirect to an undefined symbol", LINK_SYM_INDIRECT, KOV_SYM_INDIRECT, &kov_indirect_section,
       KOV_SYM_INDIRECT, &kov_indirect_section, 7},
  };
  unsigned n = 0;
  for (const row& r : rows) {
    // All rows share one link table, so every row needs its own name or it would pick up the entry
    // of an earlier row.
    std::string name = "s" + std::to_string(n++);
    kov_symbol* s = t.symbol(in, kept_name(name), r.before, r.section_before, 7);
    kov_generic_link_entry* e = t.entry(s->name);
    e->root.state = r.state;
    kov_generic_link_entry* target = e;
    if (r.state == LINK_SYM_INDIRECT) {
      target = t.entry((name + "-target").c_str());
      e->root.u.indirect.target = &target->root;
      // The row's description steers the setup here: an indirect row gets an undefined target
      // exactly when its text contains "undefined". Rewording such a row changes what it tests.
      bool defined = std::string(r.what).find("undefined") == std::string::npos;
      target->root.state = defined ? ((r.before & W) != 0 ? LINK_SYM_DEFINED_WEAK : LINK_SYM_DEFINED)
                                   : LINK_SYM_UNDEFINED;
      // The definition and the referencing file share a union, so only the member that fits the
      // target's state may be set.
      if (defined) target->root.u.defined = {there, 0x18};
      else target->root.u.undefined.file = other;
    } else if (r.state == LINK_SYM_DEFINED || r.state == LINK_SYM_DEFINED_WEAK) {
      e->root.u.defined = {there, 0x18};
    } else if (r.state == LINK_SYM_COMMON) {
      e->root.u.common.size = 0x40;
    } else {
      e->root.u.undefined.file = other;
    }
    s->user_data.p = e;
    t.set_symbols(in, {s});
    size_t allocated = 0;
    // Each row starts an output list of its own; the count has to go back to zero together with
    // the capacity above, since the two describe the same array.
    t.output->symbol_count = 0;
    ASSERT_TRUE(_kov_generic_link_output_symbols(t.output, in, &t.info, &allocated)) << r.what;
    EXPECT_EQ(s->flags, r.after) << r.what;
    EXPECT_EQ(s->section, r.section_after) << r.what;
    EXPECT_EQ(s->value, r.value_after) << r.what;
  }
  (void)text;
}

// Calls the function directly on stack objects, without lists or a link. All symbols start with
// value 9, so a 9 in a row means the value was left alone.
TEST(FinalLinkSymbols, SetSymbolFromHashByState) {
  link_fixture t;
  kov_section* out = t.output_section(".text", KOV_SEC_CODE, 64);
  kov_file* in = t.input("in.o");
  kov_section* text = t.input_section(in, ".text", KOV_SEC_CODE, out, 0);
  struct row {
    kov_link_symbol_state state;
    kov_section* before;
    kov_symbol_flags flags_before;
    kov_section* after;
    uint64_t value;
    kov_symbol_flags flags_after;
  };
  constexpr kov_symbol_flags C = KOV_SYM_CONSTRUCTOR, W = KOV_SYM_WEAK;
  // A new entry turns a symbol without a section into an absolute constructor symbol of value 0,
  // but leaves one that already is a constructor with a section as it was. Common gives the size
  // as the value, here 0x30. Indirect and warning entries change nothing, not even a null section.
  const row rows[] = {
      {LINK_SYM_NEW, nullptr, 0, &kov_absolute_section, 0, C},
      {LINK_SYM_NEW, text, C, text, 9, C},
      {LINK_SYM_UNDEFINED, text, 0, &kov_undefined_section, 0, 0},
      {LINK_SYM_UNDEFINED_WEAK, nullptr, 0, &kov_undefined_section, 0, W},
      {LINK_SYM_DEFINED, nullptr, 0, text, 0x10, 0},
      {LINK_SYM_DEFINED_WEAK, &kov_undefined_section, 0, text, 0x10, W},
      {LINK_SYM_COMMON, nullptr, 0, &kov_common_section, 0x30, 0},
      {LINK_SYM_COMMON, &kov_undefined_section, 0, &kov_common_section, 0x30, 0},
      {LINK_SYM_INDIRECT, text, 0, text, 9, 0},
      {LINK_SYM_WARNING, nullptr, 0, nullptr, 9, 0},
  };
  for (const row& r : rows) {
    // Zeroed first, so for the states without a place the union holds nothing that could be
    // mistaken for one.
    kov_link_symbol_entry e{};
    e.state = r.state;
    if (r.state == LINK_SYM_COMMON) e.u.common.size = 0x30;
    else if (r.state == LINK_SYM_DEFINED || r.state == LINK_SYM_DEFINED_WEAK) e.u.defined = {text, 0x10};
    kov_symbol s{};
    s.section = r.before;
    s.flags = r.flags_before;
    s.value = 9;
    set_symbol_from_hash(&s, &e);
    EXPECT_EQ(s.section, r.after) << r.state;
    EXPECT_EQ(s.value, r.value) << r.state;
    EXPECT_EQ(s.flags, r.flags_after) << r.state;
  }
  kov_link_symbol_entry bad{};
  // A value that none of the rows uses, to reach the abort for a state the function does not
  // handle.
  bad.state = static_cast<kov_link_symbol_state>(9);
  kov_symbol s{};
  // Switched only now, after the rows, since just the death test needs the message on standard
  // error.
  t.report_to_stderr();
  EXPECT_EXIT(set_symbol_from_hash(&s, &bad), testing::ExitedWithCode(1), "set_symbol_from_hash");
}

// Adds symbols one by one and watches the capacity the function reports back through its second
// parameter.
TEST(FinalLinkSymbols, OutputListGrowsFrom124ByDoubling) {
  link_fixture t;
  kov_file* in = t.input("in.o");
  std::vector<kov_symbol*> made;
  size_t allocated = 0;
  const size_t sizes[] = {124, 248, 496};
  for (unsigned i = 0; i < 300; ++i) {
    made.push_back(t.symbol(in, "s", KOV_SYM_LOCAL, &kov_absolute_section, i));
    ASSERT_TRUE(kov_add_output_symbol(t.output, &allocated, made.back()));
    // The list grows when a symbol no longer fits and not before. Index 123 is the 124th symbol
    // and still fits in 124 slots; index 124 forces 248, and index 248 forces 496.
    EXPECT_EQ(allocated, sizes[i < 124 ? 0 : i < 248 ? 1 : 2]);
  }
  // Adding null ends the list: the slot behind the last symbol is set, but the count stays at 300.
  // A writer can then use either the count or the terminator.
  ASSERT_TRUE(kov_add_output_symbol(t.output, &allocated, nullptr));
  EXPECT_EQ(t.output->symbol_count, 300u);
  EXPECT_EQ(t.output->output_symbols[300], nullptr);
  EXPECT_EQ(t.output_list(), made);
}

// ---------------------------------------------------------------------------------------------------------------
// Whole final links of inputs made by hand

TEST(FinalLink, GlobalDefinedInTwoInputsIsWrittenOnce) {
  link_fixture t;
  kov_section* out = t.output_section(".text", KOV_SEC_CODE, 16);
  // Both inputs in the output's own format: references share the one output symbol.
  kov_file* a = t.input("a.o", &output_vector);
  kov_file* b = t.input("b.o", &output_vector);
  kov_section* ta = t.input_section(a, ".text", KOV_SEC_CODE, out, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  kov_section* tb = t.input_section(b, ".text", KOV_SEC_CODE, out, 8, {9, 10, 11, 12, 13, 14, 15, 16});
  // Two link orders, one for each input section, fill the 16 bytes of the output: a's bytes at 0
  // to 7 and b's at 8 to 15.
  for (kov_section* s : {ta, tb}) {
    kov_link_order_entry* order = kov_append_link_order(t.output, out);
    order->kind = LINK_ORDER_INPUT_SECTION;
    order->offset = s->output_offset;
    order->size = s->size;
    order->u.indirect.section = s;
  }
  kov_symbol* shared_a = t.symbol(a, "shared", KOV_SYM_GLOBAL, ta, 4);
  kov_symbol* shared_b = t.symbol(b, "shared", KOV_SYM_GLOBAL, tb, 2);  // a duplicate: the entry kept a's
  kov_symbol* la = t.symbol(a, "la", KOV_SYM_LOCAL, ta, 0);
  kov_symbol* lb = t.symbol(b, "lb", KOV_SYM_LOCAL, tb, 0);
  kov_symbol* ref = t.symbol(b, "ext", 0, &kov_undefined_section, 0);
  kov_generic_link_entry* shared = t.define("shared", ta, 4);
  // The entry names a's symbol as the one to write. Both input symbols point at the entry, so the
  // link can tell that b's symbol stands for the same name.
  shared->output_symbol = shared_a;
  shared_a->user_data.p = shared_b->user_data.p = shared;
  kov_generic_link_entry* ext = t.entry("ext");
  // The reference has no flags and stands in the undefined section, so the input walk leaves it
  // out; the table walk then writes it through the entry's output_symbol.
  ext->root.state = LINK_SYM_UNDEFINED;
  ext->root.u.undefined.file = b;
  ext->output_symbol = ref;
  ref->user_data.p = ext;
  kov_generic_link_entry* lonely = t.entry("lonely");  // created by a lookup, never told of a symbol
  // A global that must stay in its place among its file's symbols goes out there, and only there.
  kov_symbol* early = t.symbol(a, "early", KOV_SYM_GLOBAL | KOV_SYM_NOT_AT_END, ta, 6);
  kov_generic_link_entry* early_entry = t.define("early", ta, 6);
  early_entry->output_symbol = early;
  early->user_data.p = early_entry;
  // The order matters for the name checks below: la comes before early, and early must stay
  // between la and whatever follows from the next input.
  t.set_symbols(a, {la, early, shared_a});
  t.set_symbols(b, {shared_b, lb, ref});

  ASSERT_TRUE(kov_generic_link_finish(t.output, &t.info));
  std::vector<std::string> names = t.output_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "shared"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "early"), 1);
  // The six are la, early and lb from the walk over the inputs, then shared, ext and lonely from
  // the walk over the link table.
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(t.output->output_symbols[t.output->symbol_count], nullptr);
  // Just the first three positions are checked, as the order of the rest depends on how the hash
  // table is walked.
  EXPECT_EQ(names[0], "la");
  EXPECT_EQ(names[1], "early");
  EXPECT_EQ(names[2], "lb");
  EXPECT_TRUE(listed(t.output_list(), shared_a));
  EXPECT_FALSE(listed(t.output_list(), shared_b));
  // The duplicate in b's own list was replaced, so b's relocations that go through this slot now
  // name the symbol that is in the output.
  EXPECT_EQ(b->output_symbols[0], shared_a);  // b's reference now points at the one symbol
  EXPECT_EQ(shared_a->section, ta);
  EXPECT_EQ(shared_a->value, 4u);
  // Every entry ends up marked, including the one that was undefined and the one without any
  // symbol.
  EXPECT_TRUE(shared->written && ext->written && lonely->written);
  // The reference nobody defined goes out as an undefined global; the entry no symbol stood for as an
  // absolute constructor symbol made for the output.
  EXPECT_EQ(ref->section, &kov_undefined_section);
  EXPECT_NE(ref->flags & KOV_SYM_GLOBAL, 0u);
  kov_symbol* made = lonely->output_symbol;
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(listed(t.output_list(), made));
  // There was no input symbol to reuse, so the symbol belongs to the output file.
  EXPECT_EQ(made->owner, t.output);
  EXPECT_EQ(made->section, &kov_absolute_section);
  EXPECT_EQ(made->flags, KOV_SYM_CONSTRUCTOR | KOV_SYM_GLOBAL);
  // Both input sections were written in place and marked as linked.
  EXPECT_TRUE(ta->linker_mark && tb->linker_mark);
  EXPECT_EQ(std::vector<uint8_t>(out->contents, out->contents + 16),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

// No input has any symbols here, so everything in the output list is made by the table walk from
// the entries alone, one symbol for each entry.
TEST(FinalLink, GlobalsNobodyWroteGetSymbolsOfTheOutput) {
  link_fixture t;
  kov_section* out = t.output_section(".text", KOV_SEC_CODE, 16);
  kov_file* in = t.input("in.o");
  kov_section* text = t.input_section(in, ".text", KOV_SEC_CODE, out, 0);
  t.set_symbols(in, {});
  struct row {
    const char* name;
    kov_link_symbol_state state;
    kov_section* section;
    uint64_t value;
    kov_symbol_flags flags;
  };
  constexpr kov_symbol_flags G = KOV_SYM_GLOBAL;
  // The flags are KOV_SYM_GLOBAL plus whatever the state adds: weak for the weak states,
  // constructor for a new entry. For a common entry the value is its size, 0x20.
  const row rows[] = {
      {"undefined", LINK_SYM_UNDEFINED, &kov_undefined_section, 0, G},
      {"undefined-weak", LINK_SYM_UNDEFINED_WEAK, &kov_undefined_section, 0, G | KOV_SYM_WEAK},
      {"defined", LINK_SYM_DEFINED, text, 0x8, G},
      {"defined-weak", LINK_SYM_DEFINED_WEAK, text, 0x8, G | KOV_SYM_WEAK},
      {"common", LINK_SYM_COMMON, &kov_common_section, 0x20, G},
      {"new", LINK_SYM_NEW, &kov_absolute_section, 0, G | KOV_SYM_CONSTRUCTOR},
      // An indirect entry says nothing of a place: its symbol stands in the indirect section, never in none.
      {"indirect", LINK_SYM_INDIRECT, &kov_indirect_section, 0, G},
  };
  for (const row& r : rows) {
    kov_generic_link_entry* e = t.entry(r.name);
    e->root.state = r.state;
    if (r.state == LINK_SYM_DEFINED || r.state == LINK_SYM_DEFINED_WEAK) e->root.u.defined = {text, 0x8};
    if (r.state == LINK_SYM_COMMON) e->root.u.common.size = 0x20;
    // The row named "defined" comes earlier in the table, so its entry is already in place; the
    // target adds no extra name to the count checked below.
    if (r.state == LINK_SYM_INDIRECT) e->root.u.indirect.target = &t.entry("defined")->root;
  }
  ASSERT_TRUE(kov_generic_link_finish(t.output, &t.info));
  // One output symbol for each row: nothing left out and nothing written twice.
  ASSERT_EQ(t.output->symbol_count, std::size(rows));
  for (const row& r : rows) {
    kov_generic_link_entry* e = t.entry(r.name);
    ASSERT_NE(e->output_symbol, nullptr) << r.name;
    EXPECT_TRUE(listed(t.output_list(), e->output_symbol)) << r.name;
    EXPECT_EQ(e->output_symbol->owner, t.output) << r.name;
    EXPECT_STREQ(e->output_symbol->name, r.name);
    EXPECT_EQ(e->output_symbol->section, r.section) << r.name;
    EXPECT_EQ(e->output_symbol->value, r.value) << r.name;
    EXPECT_EQ(e->output_symbol->flags, r.flags) << r.name;
  }
}

TEST(FinalLink, FailingToMakeASymbolFailsTheLink) {
  link_fixture t;
  // A copy of the output vector whose symbol constructor fails, so that the shared constant stays
  // intact for other tests.
  kov_target_vector without_symbols = output_vector;
  without_symbols.new_symbol = [](kov_file*) -> kov_symbol* {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  };
  t.output->target = &without_symbols;
  // A single entry without a symbol is enough: the table walk has to ask the output format for a
  // new one and gets null.
  t.entry("orphan")->root.state = LINK_SYM_UNDEFINED;
  EXPECT_FALSE(kov_generic_link_finish(t.output, &t.info));
  // The error set by the constructor must come through unchanged and not be replaced by a more
  // general one.
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MEMORY);
}

// KOV_SYM_KEEP saves a local from strip all, but not a global. In the first row "kept" goes out
// while "global", which carries the same flag, does not.
TEST(FinalLink, StripAllKeepsOnlyMarkedNonGlobalSymbols) {
  struct row {
    bool with_kept_symbol;
    std::vector<std::string> expected;
  };
  const row rows[] = {{true, {"kept"}}, {false, {}}};
  for (const row& r : rows) {
    link_fixture t;
    t.info.strip = KOV_STRIP_ALL;
    kov_section* out = t.output_section(".text", KOV_SEC_CODE, 16);
    kov_file* in = t.input("in.o");
    kov_section* text = t.input_section(in, ".text", KOV_SEC_CODE, out, 0);
    std::vector<kov_symbol*> list = {
        t.symbol(in, "local", KOV_SYM_LOCAL, text), t.symbol(in, "ctor", KOV_SYM_CONSTRUCTOR, text),
        t.symbol(in, "global", KOV_SYM_GLOBAL | KOV_SYM_KEEP, text), t.symbol(in, "debug", KOV_SYM_DEBUGGING, text)};
    kov_generic_link_entry* g = t.define("global", text, 0);
    list[2]->user_data.p = g;
    g->output_symbol = list[2];
    if (r.with_kept_symbol) list.push_back(t.symbol(in, "kept", KOV_SYM_LOCAL | KOV_SYM_KEEP, text));
    t.set_symbols(in, list);
    ASSERT_TRUE(kov_generic_link_finish(t.output, &t.info));
    EXPECT_EQ(t.output_names(), r.expected);
    // Even with nothing to write the list exists and consists of the terminating null, so a writer
    // can walk it without a special case.
    ASSERT_NE(t.output->output_symbols, nullptr);
    EXPECT_EQ(t.output->output_symbols[t.output->symbol_count], nullptr);
    // The mark means that the entry has been dealt with. It is set for a stripped global too,
    // although no symbol was written for it.
    EXPECT_TRUE(g->written);
  }
}

// With strip some, the walk over the link table uses the same keep table as the walk over the
// input symbols. Both names are defined, so the table alone makes the difference.
TEST(FinalLink, StripSomeWritesTheGlobalsOfTheKeepTable) {
  link_fixture t;
  t.info.strip = KOV_STRIP_SOME;
  kov_hash_table keep{};
  ASSERT_TRUE(kov_hash_table_init(&keep, name_only, sizeof(kov_hash_entry), 31));
  kov_hash_find(&keep, "wanted", true, true);
  t.info.keep_hash = &keep;
  kov_section* out = t.output_section(".text", KOV_SEC_CODE, 16);
  kov_file* in = t.input("in.o");
  kov_section* text = t.input_section(in, ".text", KOV_SEC_CODE, out, 0);
  t.define("wanted", text, 1);
  t.define("unwanted", text, 2);
  t.set_symbols(in, {});
  ASSERT_TRUE(kov_generic_link_finish(t.output, &t.info));
  EXPECT_EQ(t.output_names(), std::vector<std::string>{"wanted"});
  // The symbol stands in the input section with its value relative to it, not in the output
  // section; the writer adds the placement later.
  EXPECT_EQ(t.output_list()[0]->section, text);
  EXPECT_EQ(t.output_list()[0]->value, 1u);
  kov_hash_table_release(&keep);
}

TEST(FinalLink, FileNameSymbolForInputsPlacedInTheObjectSymbolsSection) {
  link_fixture t;
  kov_section* out_text = t.output_section(".text", KOV_SEC_CODE, 16);
  kov_section* out_data = t.output_section(".data", KOV_SEC_DATA, 16);
  // Asks for a file name symbol for each input that has a section placed in .data of the output.
  t.info.create_object_symbols_section = out_data;
  kov_file* a = t.input("a.o");
  kov_file* b = t.input("b.o");
  t.input_section(a, ".text", KOV_SEC_CODE, out_text, 0);
  kov_section* da = t.input_section(a, ".data", KOV_SEC_DATA, out_data, 0);
  kov_section* db = t.input_section(b, ".data", KOV_SEC_DATA, out_data, 0);
  // A second section of b in the same output section, to show that a file gets one symbol and not
  // one for each section.
  t.input_section(b, ".data.more", KOV_SEC_DATA, out_data, 0);
  t.set_symbols(a, {});
  t.set_symbols(b, {});
  ASSERT_TRUE(kov_generic_link_finish(t.output, &t.info));
  EXPECT_EQ(t.output_names(), (std::vector<std::string>{"a.o", "b.o"}));
  // The symbol stands in the file's first section that lies in the chosen output section. For a.o
  // this is .data, although .text comes earlier in the file.
  EXPECT_EQ(t.output_list()[0]->section, da);
  EXPECT_EQ(t.output_list()[1]->section, db);
  EXPECT_EQ(t.output_list()[0]->flags, KOV_SYM_LOCAL | KOV_SYM_FILE);
  // Unlike the symbols made for entries without one, this symbol belongs to the input file it
  // names.
  EXPECT_EQ(t.output_list()[1]->owner, b);
}

// ---------------------------------------------------------------------------------------------------------------
// Fill data

kov_arch_info recording_arch = [] {
  kov_arch_info a = *kov_arch_lookup(KOV_ARCH_AARCH64, 0);
  // The padding bytes spell out the arguments: the high digit is 1 for code and the low digit is 1
  // for big-endian output. Big-endian code gives 0x11 and little-endian data gives 0x00, so the
  // result shows whether both settings reached the function.
  a.fill = [](uint64_t count, bool big_endian, bool code) -> void* {
    void* p = kov_heap_alloc(count);
    std::memset(p, (code ? 0x10 : 0) | (big_endian ? 0x01 : 0), count);
    return p;
  };
  return a;
}();

TEST(FinalLinkFill, PatternsRepeatAndCutShort) {
  struct row {
    const char* what;
    std::vector<uint8_t> pattern;
    uint64_t offset, size;
    kov_section_flags flags;
    bool big_endian;
    std::vector<uint8_t> expected;  // the section's 16 bytes after the fill (0xee untouched)
  };
  constexpr uint8_t E = 0xee;
  // In the first row ten bytes hold two whole copies of the pattern and the first two bytes of a
  // third. A pattern longer than the fill is cut the same way: five bytes over three give 7, 8, 9.
  // An empty pattern asks the architecture for its padding.
  const row rows[] = {
      {"4-byte pattern over 10 bytes", {1, 2, 3, 4}, 0, 10, 0, false,
       {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, E, E, E, E, E, E}},
      {"1-byte pattern", {0x90}, 2, 10, 0, false, {E, E, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, E, E, E, E}},
      {"pattern longer than the fill", {7, 8, 9, 10, 11}, 4, 3, 0, false,
       {E, E, E, E, 7, 8, 9, E, E, E, E, E, E, E, E, E}},
      {"pattern as long as the fill", {5, 6}, 14, 2, 0, false, {E, E, E, E, E, E, E, E, E, E, E, E, E, E, 5, 6}},
      {"architecture padding of code, big-endian", {}, 0, 4, KOV_SEC_CODE, true,
       {0x11, 0x11, 0x11, 0x11, E, E, E, E, E, E, E, E, E, E, E, E}},
      {"architecture padding of data", {}, 12, 4, KOV_SEC_DATA, false,
       {E, E, E, E, E, E, E, E, E, E, E, E, 0, 0, 0, 0}},
      {"nothing to fill", {1}, 0, 0, 0, false, std::vector<uint8_t>(16, E)},
  };
  for (const row& r : rows) {
    link_fixture t;
    // Replaces the architecture set by the fixture, so padding comes from the function above.
    kov_store_arch_info(t.output, &recording_arch);
    t.info.big_endian_output = r.big_endian;
    kov_section* out = t.output_section(".fill", r.flags, 16);
    kov_link_order_entry order{};
    order.kind = LINK_ORDER_DATA;
    order.offset = r.offset;
    order.size = r.size;
    // A size of zero selects the architecture's padding; the contents pointer then has no meaning.
    order.u.data.size = static_cast<uint32_t>(r.pattern.size());
    // Link orders take a pointer that is not const, and the row is const, so the pattern is copied
    // into a local that lives through the call.
    std::vector<uint8_t> pattern = r.pattern;
    order.u.data.contents = pattern.data();
    ASSERT_TRUE(_kov_default_link_order(t.output, &t.info, out, &order)) << r.what;
    EXPECT_EQ(std::vector<uint8_t>(out->contents, out->contents + 16), r.expected) << r.what;
    // The repeated pattern is put together first and goes out as one write. A fill of size zero
    // makes no call at all.
    EXPECT_EQ(writes.size(), r.size == 0 ? 0u : 1u) << r.what;
  }
}

TEST(FinalLinkFill, FillPastTheSectionEndFails) {
  link_fixture t;
  kov_section* out = t.output_section(".fill", 0, 8);
  uint8_t pattern[] = {1, 2};
  kov_link_order_entry order{};
  order.kind = LINK_ORDER_DATA;
  // The fill would cover bytes 4 to 9 of a section that ends at 8.
  order.offset = 4;
  order.size = 6;
  order.u.data.size = 2;
  order.u.data.contents = pattern;
  EXPECT_FALSE(_kov_default_link_order(t.output, &t.info, out, &order));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  // The range is checked before any output, so not even the part that would have fitted is
  // written.
  EXPECT_TRUE(writes.empty());
}

// The default handler covers data and input sections. An order of no kind, or a relocation order
// that should have gone to the relocation function, is a mistake inside the linker and ends the
// process.
TEST(FinalLinkFill, OtherLinkOrderKindsAbort) {
  auto run_kind = [](kov_link_order_kind kind) {
    link_fixture t;
    kov_section* out = t.output_section(".fill", 0, 8);
    kov_link_order_entry order{};
    order.kind = kind;
    t.report_to_stderr();
    _kov_default_link_order(t.output, &t.info, out, &order);
  };
  EXPECT_EXIT(run_kind(LINK_ORDER_NONE), testing::ExitedWithCode(1), "_kov_default_link_order");
  EXPECT_EXIT(run_kind(LINK_ORDER_SYMBOL_RELOC), testing::ExitedWithCode(1), "_kov_default_link_order");
}

// ---------------------------------------------------------------------------------------------------------------
// Relocation link orders

TEST(FinalLinkRelocOrders, RelocationsAppendedToTheOutputSection) {
  // UNATTACHED and NO_HOWTO both fail with the same error code; they differ in whether the link
  // callback is told about a name.
  enum class expect { OK, UNATTACHED, NO_HOWTO };
  struct row {
    const char* what;
    kov_link_order_kind kind;
    kov_reloc_code code;
    const char* name;  // symbol target; null: the output .text section
    uint64_t addend;
    expect result;
    uint64_t addend_after;
    std::vector<uint8_t> field;  // bytes at offset 4 of .data after the order (0xee untouched)
    bool overflow;
  };
  constexpr uint8_t E = 0xee;
  // With the plain howtos the addend stays in the record and the field is not touched. With the
  // in-place ones it moves into the field in little-endian order and the record's addend becomes
  // 0: 0x1234 is stored as 34 12. An addend of 0x12345 does not fit in 16 bits, so 45 23 is stored
  // and the overflow is reported, yet the order itself succeeds.
  const row rows[] = {
      {"section reloc, addend in the record", LINK_ORDER_SECTION_RELOC, KOV_RELOC_64, nullptr, 0x20, expect::OK, 0x20,
       {E, E, E, E, E, E, E, E}, false},
      {"symbol reloc, addend in the record", LINK_ORDER_SYMBOL_RELOC, KOV_RELOC_64, "written", 0x8, expect::OK, 0x8,
       {E, E, E, E, E, E, E, E}, false},
      {"addend in place, 32 bits", LINK_ORDER_SECTION_RELOC, KOV_RELOC_32, nullptr, 0x12345678, expect::OK, 0,
       {0x78, 0x56, 0x34, 0x12, E, E, E, E}, false},
      {"addend in place, 16 bits", LINK_ORDER_SYMBOL_RELOC, KOV_RELOC_16, "written", 0x1234, expect::OK, 0,
       {0x34, 0x12, E, E, E, E, E, E}, false},
      {"addend in place overflows", LINK_ORDER_SYMBOL_RELOC, KOV_RELOC_16, "written", 0x12345, expect::OK, 0,
       {0x45, 0x23, E, E, E, E, E, E}, true},
      {"symbol not written", LINK_ORDER_SYMBOL_RELOC, KOV_RELOC_64, "unwritten", 0, expect::UNATTACHED, 0,
       {E, E, E, E, E, E, E, E}, false},
      {"symbol unknown", LINK_ORDER_SYMBOL_RELOC, KOV_RELOC_64, "nowhere", 0, expect::UNATTACHED, 0,
       {E, E, E, E, E, E, E, E}, false},
      {"no howto for the code", LINK_ORDER_SECTION_RELOC, KOV_RELOC_8, nullptr, 0, expect::NO_HOWTO, 0,
       {E, E, E, E, E, E, E, E}, false},
  };
  for (const row& r : rows) {
    link_fixture t;
    t.info.output_kind = KOV_LINK_OUTPUT_RELOCATABLE;
    kov_section* text = t.output_section(".text", KOV_SEC_CODE, 16);
    kov_section* data = t.output_section(".data", KOV_SEC_DATA, 16);
    // The function expects the output section's relocation array to be there already and just
    // fills the next slot. Normally the final link sizes it by counting; here the test provides
    // it.
    kov_reloc_entry* array[2] = {};
    data->output_relocs = array;
    kov_symbol* written_symbol = t.symbol(t.output, "written", KOV_SYM_GLOBAL, text, 0);
    kov_generic_link_entry* written = t.define("written", text, 0);
    // A symbol relocation needs an output symbol to point at, so the entry must be marked as
    // written and must name that symbol. The entry "unwritten" below is defined but has neither,
    // and counts as unattached.
    written->written = true;
    written->output_symbol = written_symbol;
    t.define("unwritten", text, 0);
    kov_link_order_reloc wanted{};
    wanted.code = r.code;
    // Name and section share a union; the kind of the link order tells which of them is valid.
    if (r.name != nullptr) wanted.target.name = r.name;
    else wanted.target.section = text;
    wanted.addend = r.addend;
    kov_link_order_entry order{};
    order.kind = r.kind;
    order.offset = 4;
    order.u.reloc.p = &wanted;

    bool ok = _kov_generic_reloc_link_order(t.output, &t.info, data, &order);
    EXPECT_EQ(ok, r.result == expect::OK) << r.what;
    // The eight bytes from offset 4 include the bytes behind a 16- or 32-bit field, so a field
    // written too wide would show.
    EXPECT_EQ(std::vector<uint8_t>(data->contents + 4, data->contents + 12), r.field) << r.what;
    EXPECT_EQ(log_of_callbacks.overflows.size(), r.overflow ? 1u : 0u) << r.what;
    if (r.overflow) {
      EXPECT_EQ(log_of_callbacks.overflows[0].name, "written");
      EXPECT_EQ(log_of_callbacks.overflows[0].howto, "R_AARCH64_ABS16");
      // The callback gets the whole addend and not the part that was stored.
      EXPECT_EQ(log_of_callbacks.overflows[0].addend, 0x12345u);
    }
    if (r.result != expect::OK) {
      EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE) << r.what;
      // A failed order leaves no half-made relocation behind in the count.
      EXPECT_EQ(data->reloc_count, 0u) << r.what;
      EXPECT_EQ(log_of_callbacks.unattached.size(), r.result == expect::UNATTACHED ? 1u : 0u) << r.what;
      continue;
    }
    ASSERT_EQ(data->reloc_count, 1u) << r.what;
    kov_reloc_entry* reloc = array[0];
    EXPECT_EQ(reloc->address, 4u) << r.what;
    EXPECT_EQ(reloc->addend, r.addend_after) << r.what;
    // Comparing pointers works because output_howto() returns the same object for a code on every
    // call.
    EXPECT_EQ(reloc->howto, output_howto(t.output, r.code)) << r.what;
    if (r.name == nullptr) {
      EXPECT_EQ(reloc->symbol, text->symbol_ptr) << r.what;
    } else {
      // The relocation points at the entry's slot and not at the symbol itself, so it sees the
      // symbol the slot holds when the relocations are written.
      EXPECT_EQ(reloc->symbol, &written->output_symbol) << r.what;
      EXPECT_EQ(*reloc->symbol, written_symbol) << r.what;
    }
  }
}

TEST(FinalLinkRelocOrders, OnlyForRelocatableOutputWithAnArray) {
  // Breaks one of the two preconditions at a time. Both are promises of the calling linker code
  // and not properties of input files, which is why the result is an abort and not an error
  // return.
  auto run = [](bool relocatable, bool with_array) {
    link_fixture t;
    t.info.output_kind = relocatable ? KOV_LINK_OUTPUT_RELOCATABLE : KOV_LINK_OUTPUT_PDE;
    kov_section* data = t.output_section(".data", KOV_SEC_DATA, 16);
    kov_reloc_entry* array[1] = {};
    if (with_array) data->output_relocs = array;
    // The braces around data initialise the first member of the target union, the section, which
    // fits the kind set below.
    kov_link_order_reloc wanted{KOV_RELOC_64, {data}, 0};
    kov_link_order_entry order{};
    order.kind = LINK_ORDER_SECTION_RELOC;
    order.u.reloc.p = &wanted;
    t.report_to_stderr();
    _kov_generic_reloc_link_order(t.output, &t.info, data, &order);
  };
  EXPECT_EXIT(run(false, true), testing::ExitedWithCode(1), "_kov_generic_reloc_link_order");
  EXPECT_EXIT(run(true, false), testing::ExitedWithCode(1), "_kov_generic_reloc_link_order");
}

// ---------------------------------------------------------------------------------------------------------------
// Link-once sections

TEST(FinalLinkOnce, DuplicateHandlingAsATable) {
  // PLUGIN_OBJECT is a file holding a compiler plug-in's intermediate code; PLUGIN_OUTPUT is the
  // real object the plug-in made from such code.
  enum class owner_kind { PLAIN, PLUGIN_OBJECT, PLUGIN_OUTPUT };
  struct row {
    const char* what;
    kov_section_flags duplicates;
    owner_kind first_owner, second_owner;
    std::vector<uint8_t> first_bytes, second_bytes;
    bool discarded;
    std::string message;  // the report_message format followed by the section name, or empty
  };
  using O = owner_kind;
  // In every row but one the first section wins, and the duplicate setting decides which
  // differences deserve a message. Size is compared before contents, so {1, 2} against {1} reports
  // a size and not a contents mismatch. When the kept section is intermediate code its size says
  // nothing about the final code, so no message is expected.
  const row rows[] = {
      {"discard", KOV_SEC_LINK_DUPLICATES_DISCARD, O::PLAIN, O::PLAIN, {1}, {2, 3}, true, ""},
      {"discard: a plug-in's output replaces intermediate code", KOV_SEC_LINK_DUPLICATES_DISCARD, O::PLUGIN_OBJECT,
       O::PLUGIN_OUTPUT, {1}, {2}, false, ""},
      {"one only", KOV_SEC_LINK_DUPLICATES_ONE_ONLY, O::PLAIN, O::PLAIN, {1}, {1}, true,
       "%pB: ignoring duplicate section `%pA'\n"},
      {"same size, equal", KOV_SEC_LINK_DUPLICATES_SAME_SIZE, O::PLAIN, O::PLAIN, {1, 2}, {3, 4}, true, ""},
      {"same size, different", KOV_SEC_LINK_DUPLICATES_SAME_SIZE, O::PLAIN, O::PLAIN, {1, 2}, {1, 2, 3}, true,
       "%pB: duplicate section `%pA' has different size\n"},
      {"same size, kept one is intermediate code", KOV_SEC_LINK_DUPLICATES_SAME_SIZE, O::PLUGIN_OBJECT, O::PLAIN,
       {1, 2}, {1, 2, 3}, true, ""},
      {"same contents, equal", KOV_SEC_LINK_DUPLICATES_SAME_CONTENTS, O::PLAIN, O::PLAIN, {1, 2}, {1, 2}, true, ""},
      {"same contents, different bytes", KOV_SEC_LINK_DUPLICATES_SAME_CONTENTS, O::PLAIN, O::PLAIN, {1, 2}, {1, 3},
       true, "%pB: duplicate section `%pA' has different contents\n"},
      {"same contents, different size", KOV_SEC_LINK_DUPLICATES_SAME_CONTENTS, O::PLAIN, O::PLAIN, {1, 2}, {1}, true,
       "%pB: duplicate section `%pA' has different size\n"},
  };
  unsigned n = 0;
  for (const row& r : rows) {
    link_fixture t;
    kov_section* out = t.output_section(".text", KOV_SEC_CODE, 16);
    // The table of kept sections is global and outlives the fixture, so each row needs a fresh
    // name. With a repeated name the first section of a row would already count as a duplicate.
    std::string name = kept_name(".zul.linkonce.t.f" + std::to_string(n++));
    kov_section* sections[2];
    for (int i = 0; i < 2; ++i) {
      kov_file* f = t.input(i == 0 ? "first.o" : "second.o");
      owner_kind kind = i == 0 ? r.first_owner : r.second_owner;
      if (kind == O::PLUGIN_OBJECT) f->flags |= KOV_FILE_PLUGIN;
      if (kind == O::PLUGIN_OUTPUT) f->plugin_output = 1;
      // Each section gets its own copy of the name, so the two can be matched only by text and not
      // by address.
      sections[i] = t.input_section(f, kept_name(name), KOV_SEC_LINK_ONCE | r.duplicates, out, 0,
                                    i == 0 ? r.first_bytes : r.second_bytes);
    }
    // The first section of a name is entered in the table and stays in the link; the return value
    // true would mean discarded.
    EXPECT_FALSE(kov_generic_check_kept_group(sections[0]->owner, sections[0], &t.info)) << r.what;
    EXPECT_EQ(kov_generic_check_kept_group(sections[1]->owner, sections[1], &t.info), r.discarded) << r.what;
    std::vector<std::string> expected;
    if (!r.message.empty()) expected.push_back(r.message + name);
    EXPECT_EQ(log_of_callbacks.messages, expected) << r.what;
    kov_kept_group_entry* kept = kov_kept_group_lookup(name.c_str());
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->sections, nullptr);
    // The table still holds a single section for the name, whether the second was discarded or
    // took the place of the first.
    EXPECT_EQ(kept->sections->next, nullptr) << r.what;
    if (r.discarded) {
      // Discarding means placing the section in the absolute section and noting the survivor in
      // kept_section, so that references into the discarded copy can be redirected.
      EXPECT_EQ(sections[1]->output_section, &kov_absolute_section) << r.what;
      EXPECT_EQ(sections[1]->kept_section, sections[0]) << r.what;
      EXPECT_EQ(kept->sections->section, sections[0]) << r.what;
    } else {
      EXPECT_EQ(sections[1]->output_section, out) << r.what;
      // The plug-in's real code has taken over the table's slot, so later duplicates are measured
      // against it.
      EXPECT_EQ(kept->sections->section, sections[1]) << r.what;
    }
    // The first section keeps its placement in both outcomes; even when it is replaced, just the
    // table changes.
    EXPECT_EQ(sections[0]->output_section, out) << r.what;
  }
  // Frees the global table, so the names entered here do not reach later tests.
  kov_kept_group_table_free();
}

TEST(FinalLinkOnce, OnlyLinkOnceSectionsOutsideGroupsTakePart) {
  link_fixture t;
  kov_section* out = t.output_section(".text", KOV_SEC_CODE, 16);
  kov_file* f = t.input("a.o");
  // The first value lacks the link-once flag; the second has it but also marks a group section,
  // which other code handles. The duplicate setting added below would cause a message if either
  // took part, so the empty log is part of the proof.
  const kov_section_flags flags[] = {0, KOV_SEC_LINK_ONCE | KOV_SEC_GROUP};
  for (kov_section_flags fl : flags) {
    kov_section* s = t.input_section(f, ".text.plain", fl | KOV_SEC_LINK_DUPLICATES_ONE_ONLY, out, 0, {1});
    // Same file, same name and same contents: the strongest case for a duplicate.
    kov_section* again = t.input_section(f, ".text.plain", fl | KOV_SEC_LINK_DUPLICATES_ONE_ONLY, out, 0, {1});
    EXPECT_FALSE(kov_generic_check_kept_group(f, s, &t.info));
    EXPECT_FALSE(kov_generic_check_kept_group(f, again, &t.info));
    EXPECT_EQ(again->output_section, out);
  }
  EXPECT_TRUE(log_of_callbacks.messages.empty());
  kov_kept_group_table_free();
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols of excluded output sections

TEST(FinalLinkExcluded, ReplacementSectionRules) {
  enum which { PREV, NEXT, ABS };
  struct row {
    const char* what;
    bool has_prev, has_next;
    kov_section_flags prev, excluded, next;
    uint64_t address;
    which expected;
  };
  constexpr kov_section_flags A = KOV_SEC_ALLOC, LD = KOV_SEC_LOAD, RO = KOV_SEC_READONLY, C = KOV_SEC_CODE,
                              TLS = KOV_SEC_THREAD_LOCAL;
  // A kind flag decides only where the two neighbours differ in it, and allocation, thread-local
  // and load flags come before read-only, read-only before code. The following section is taken
  // when it agrees with the excluded one in that flag, otherwise the preceding one. When the
  // neighbours are alike, the address decides: 0x1800 lies below the next section at 0x2000 and
  // picks the preceding one, 0x2000 itself picks the next.
  const row rows[] = {
      {"no neighbours", false, false, 0, A, 0, 0x1800, ABS},
      {"only a following section", false, true, 0, A, A | LD, 0x1800, NEXT},
      {"only a preceding section", true, false, A | LD, A, 0, 0x1800, PREV},
      {"next not allocated like the excluded one", true, true, A | LD, A, 0, 0x1800, PREV},
      {"next allocated like it", true, true, 0, A, A | LD, 0x1800, NEXT},
      {"prev loads, next does not", true, true, A | LD, A, A, 0x1800, PREV},
      {"next thread-local unlike the excluded one", true, true, A | LD, A, A | LD | TLS, 0x1800, PREV},
      {"read-only follows the excluded one", true, true, A | LD, A | RO, A | LD | RO, 0x1800, NEXT},
      {"read-only differs from the excluded one", true, true, A | LD | RO, A, A | LD, 0x1800, NEXT},
      {"next read-only, the excluded one not", true, true, A | LD, A, A | LD | RO, 0x1800, PREV},
      {"code follows the excluded code", true, true, A | LD, A | C, A | LD | C, 0x1800, NEXT},
      {"next code, the excluded data", true, true, A | LD, A, A | LD | C, 0x1800, PREV},
      {"same kind, address below next", true, true, A | LD, A, A | LD, 0x1800, PREV},
      {"same kind, address at next", true, true, A | LD, A, A | LD, 0x2000, NEXT},
  };
  for (const row& r : rows) {
    link_fixture t;
    kov_section* prev = r.has_prev ? t.output_section(".prev", r.prev, 0x100, 0x1000) : nullptr;
    // The section to be replaced lies between the neighbours at 0x1000 and 0x2000.
    kov_section* gone = t.output_section(".gone", r.excluded | KOV_SEC_EXCLUDE, 0x100, 0x1800);
    // An excluded section still in the list is passed over as well.
    kov_section* also_gone = t.output_section(".also", KOV_SEC_EXCLUDE | A, 0x10, 0x1900);
    kov_section* next = r.has_next ? t.output_section(".next", r.next, 0x100, 0x2000) : nullptr;
    // Done after all sections exist, so that the links the section keeps lead to its real
    // neighbours. Taken off earlier, it would not know what follows it.
    take_off_list(t.output, gone);
    // Without any neighbour the absolute section is the answer, so a caller gets a section in
    // every case.
    kov_section* expected = r.expected == PREV ? prev : r.expected == NEXT ? next : &kov_absolute_section;
    EXPECT_EQ(kov_link_replacement_section(t.output, gone, r.address), expected) << r.what;
    (void)also_gone;
  }
}

// The excluded section lies between .text and .data, which differ in being read-only. Writable
// data therefore goes to .data and read-only code to .text, even though all addresses lie below
// .data.
TEST(FinalLinkExcluded, SymbolsMoveKeepingTheirAddress) {
  struct row {
    const char* what;
    kov_section_flags excluded;
    const char* expected;
  };
  const row rows[] = {
      {"excluded data", KOV_SEC_ALLOC | KOV_SEC_DATA, ".data"},
      {"excluded read-only code", KOV_SEC_ALLOC | KOV_SEC_CODE | KOV_SEC_READONLY, ".text"},
  };
  for (const row& r : rows) {
    link_fixture t;
    constexpr kov_section_flags AL = KOV_SEC_ALLOC | KOV_SEC_LOAD;
    kov_section* text = t.output_section(".text", AL | KOV_SEC_CODE | KOV_SEC_READONLY, 0x100, 0x1000);
    kov_section* gone = t.output_section(".gone", r.excluded | KOV_SEC_EXCLUDE, 0x100, 0x1100);
    kov_section* data = t.output_section(".data", AL | KOV_SEC_DATA, 0x100, 0x1200);
    take_off_list(t.output, gone);
    kov_file* in = t.input("in.o");
    // The symbols are defined in an input section that sits at 0x20 within the excluded output
    // section, so both offsets enter into their address.
    kov_section* piece = t.input_section(in, ".piece", r.excluded, gone, 0x20);
    kov_section* kept = t.input_section(in, ".data", KOV_SEC_DATA, data, 0x8);
    kov_generic_link_entry* moved = t.define("moved", piece, 0x4);
    kov_generic_link_entry* weak = t.define("weak", piece, 0x6, LINK_SYM_DEFINED_WEAK);
    // Defined in an output section that remains. Such an entry must keep its input section and its
    // relative value.
    kov_generic_link_entry* stays = t.define("stays", kept, 0x4);
    kov_generic_link_entry* undefined = t.entry("undefined");
    undefined->root.state = LINK_SYM_UNDEFINED;
    kov_link_move_excluded_section_symbols(t.output, &t.info);
    kov_section* expected = std::string(r.expected) == ".data" ? data : text;
    EXPECT_EQ(moved->root.u.defined.section, expected) << r.what;
    // The address 0x1100 + 0x20 + 0x4 is 0x1124. Relative to .text at 0x1000 the value is 0x124,
    // which lies behind the end of that section. Relative to .data at 0x1200 it is negative and
    // wraps around in 64 bits; adding the vma wraps back to 0x1124.
    EXPECT_EQ(moved->root.u.defined.value + expected->vma, 0x1100u + 0x20 + 0x4) << r.what;
    EXPECT_EQ(weak->root.u.defined.section, expected) << r.what;
    EXPECT_EQ(weak->root.u.defined.value + expected->vma, 0x1100u + 0x20 + 0x6) << r.what;
    EXPECT_EQ(stays->root.u.defined.section, kept) << r.what;
    EXPECT_EQ(stays->root.u.defined.value, 0x4u) << r.what;
    // An entry without a definition has no section to move from and has to be passed over.
    EXPECT_EQ(undefined->root.state, LINK_SYM_UNDEFINED);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Input sections written into output sections

TEST(FinalLinkInputSection, GroupSectionWritesItsOwnContents) {
  link_fixture t;
  kov_section* group = t.output_section(".group", KOV_SEC_GROUP, 8);
  // A value that does not occur in the input section's bytes, so the recorded write shows which of
  // the two buffers was the source.
  std::memset(group->contents, 0x5a, 8);
  kov_file* in = t.input("in.o");
  kov_section* member = t.input_section(in, ".group", KOV_SEC_GROUP, group, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  kov_link_order_entry order{};
  order.kind = LINK_ORDER_INPUT_SECTION;
  order.size = member->size;
  order.u.indirect.section = member;
  // For a group the order's input section merely starts the write; the bytes come from the output
  // section's own contents.
  ASSERT_TRUE(kov_write_input_section(t.output, &t.info, group, &order, true));
  // One byte first, so that the writer lays the group out; then the section's own buffer.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, 0u);
  EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>{0});
  // The leading 0 is the effect of the first write: writing the single zero byte also stored it in
  // the contents buffer, over the first 0x5a. The second write then sends that buffer.
  EXPECT_EQ(writes[1].bytes, (std::vector<uint8_t>{0, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a}));
  // Once output has begun the single byte is not written again.
  writes.clear();
  ASSERT_TRUE(kov_write_input_section(t.output, &t.info, group, &order, true));
  // Just the full buffer goes out this time, as the layout has already been made.
  EXPECT_EQ(writes.size(), 1u);
}

TEST(FinalLinkInputSection, EmptySectionWritesNothing) {
  link_fixture t;
  kov_section* out = t.output_section(".text", KOV_SEC_CODE, 8);
  kov_file* in = t.input("in.o");
  // No bytes are passed, so the section has size 0 and no contents buffer, although its contents
  // flag is set.
  kov_section* empty = t.input_section(in, ".text", KOV_SEC_CODE, out, 0);
  kov_link_order_entry order{};
  order.kind = LINK_ORDER_INPUT_SECTION;
  order.u.indirect.section = empty;
  EXPECT_TRUE(kov_write_input_section(t.output, &t.info, out, &order, true));
  EXPECT_TRUE(writes.empty());
}

// A zero-filled input section (no bytes in its file, such as .bss, or a COFF section read as one) writes
// nothing and reads nothing, whatever size it claims, into an output section with or without contents.
TEST(FinalLinkInputSection, SectionWithoutContentsWritesNothing) {
  struct row {
    const char* what;
    bool output_has_contents;
    uint64_t size;
  };
  // The second size is three times two to the fortieth power, so reserving a buffer for it before
  // looking at the contents flag would be likely to fail or exhaust memory.
  const row rows[] = {
      {"into an output section without contents", false, 0x54},
      {"claiming more than memory holds", true, uint64_t{3} << 40},
  };
  for (const row& r : rows) {
    link_fixture t;
    kov_section* out = t.output_section(".bss", KOV_SEC_ALLOC, 0x60);
    // The helper sets the contents flag on every output section, so this row has to take it away
    // again.
    if (!r.output_has_contents) out->flags &= ~KOV_SEC_HAS_CONTENTS;
    kov_file* in = t.input("in.o");
    kov_section* zeros = t.input_section(in, ".bss", KOV_SEC_ALLOC, out, 0);
    // Without these two flags the section is one that takes up space in memory but has no bytes to
    // read.
    zeros->flags &= ~(KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY);
    zeros->size = r.size;
    kov_link_order_entry order{};
    order.kind = LINK_ORDER_INPUT_SECTION;
    order.size = zeros->size;
    order.u.indirect.section = zeros;
    EXPECT_TRUE(kov_write_input_section(t.output, &t.info, out, &order, true)) << r.what;
    EXPECT_TRUE(writes.empty()) << r.what;
    // No message either: a large claimed size is normal for such a section and not an input error.
    EXPECT_TRUE(errors.empty()) << r.what << ": " << (errors.empty() ? "" : errors.front());
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Real objects made by clang

// Reads a file's symbols into its symbol list as the adding step does.
void read_symbols(kov_file* file) {
  // The bound is a size in bytes for an array of symbol pointers, not a count, so it goes to the
  // allocation unchanged.
  int64_t bound = file->target->symbol_table_bound(file);
  ASSERT_GT(bound, 0);
  // Taken from the file's own pool, so the list lives as long as the file and needs no separate
  // release.
  auto** list = static_cast<kov_symbol**>(kov_pool_alloc(file, static_cast<uint64_t>(bound)));
  int64_t count = file->target->read_symbol_table(file, list);
  // A negative count is how the reader reports failure, so it is checked before the conversion to
  // an unsigned type.
  ASSERT_GE(count, 0);
  file->output_symbols = list;
  file->symbol_count = static_cast<uint32_t>(count);
}

// Enters a file's global-looking symbols into the table the way the generic adding step does for definitions and
// references (no duplicates or commons in these sources).
void enter_symbols(link_fixture& t, kov_file* file) {
  for (uint32_t i = 0; i < file->symbol_count; ++i) {
    kov_symbol* s = file->output_symbols[i];
    bool undefined = kov_is_undefined_section(s->section);
    // Locals stay out of the link table. Undefined references are let through whatever their
    // flags, because they may carry neither the global nor the weak flag.
    if ((s->flags & (KOV_SYM_GLOBAL | KOV_SYM_WEAK)) == 0 && !undefined) continue;
    kov_generic_link_entry* e = t.entry(s->name);
    // A definition replaces whatever state the entry had, while a reference counts only if the
    // entry is still new. For y, a.o first makes the entry undefined and b.o then defines it; for
    // x, the later reference from b.o leaves a.o's definition alone.
    if (!undefined) {
      e->root.state = LINK_SYM_DEFINED;
      e->root.u.defined = {s->section, s->value};
    } else if (e->root.state == LINK_SYM_NEW) {
      e->root.state = LINK_SYM_UNDEFINED;
      e->root.u.undefined.file = file;
    }
    // Ties the input symbol to its entry, which is how the final link finds the resolved state
    // when it walks the input's symbols.
    s->user_data.p = e;
  }
}

struct clang_objects {
  // Declared first and so destroyed last among the members; the object files exist as long as this
  // struct does.
  kovtest::scratch_dir dir;
  std::string a, b;
  // Stays false when either compilation fails, and the tests check it before they open the files.
  bool made = false;
  clang_objects() {
    a = dir.file("a.o");
    b = dir.file("b.o");
    // The two sources refer to each other, so neither links alone: a.c uses y from b.c, and b.c
    // uses x from a.c. The initialised pointers put absolute relocations into .data, the functions
    // put relocations into .text, and msg gives .rodata bytes without relocations.
    kovtest::write_file(dir.file("a.c"),
                        "extern int y;\nint x = 1;\nint *px = &x;\nint *py = &y;\n"
                        "static const char msg[] = \"generic link\";\n"
                        "const char *m(void) { return msg; }\nint fa(void) { return x + y; }\n");
    kovtest::write_file(dir.file("b.c"), "extern int x;\nint y = 2;\nint *qx = &x;\nint fb(void) { return x; }\n");
    std::string cc = "clang --target=aarch64-none-elf -O1 -c ";
    made = kovtest::run(cc + "'" + dir.file("a.c") + "' -o '" + a + "'") &&
           kovtest::run(cc + "'" + dir.file("b.c") + "' -o '" + b + "'");
  }
};

// Returns null when the file cannot be opened or is not an object of this format; in the second
// case the file is closed here, so the caller has nothing to release.
kov_file* open_object(const std::string& path) {
  kov_file* f = kov_open_for_reading(path.c_str(), "elf64-littleaarch64");
  if (f == nullptr) return nullptr;
  if (!kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    kov_close_file(f);
    return nullptr;
  }
  return f;
}

// The offsets of the relocations llvm-readelf lists for one section of an object.
std::vector<uint64_t> reloc_offsets(const std::string& object, const std::string& section) {
  std::istringstream text(kovtest::run_output("llvm-readelf -r '" + object + "'"));
  std::vector<uint64_t> offsets;
  std::string line;
  bool inside = false;
  while (std::getline(text, line)) {
    if (line.rfind("Relocation section", 0) == 0) {
      // The closing quote is part of the search, so '.rela.data' does not match a longer name such
      // as '.rela.data.rel'.
      inside = line.find("'.rela" + section + "'") != std::string::npos;
      continue;
    }
    // Relocation lines start with the offset in hexadecimal. The column titles are indented and so
    // fail the digit test, as do blank lines.
    if (!inside || line.empty() || !std::isxdigit(static_cast<unsigned char>(line[0]))) continue;
    // The offset runs up to the first space and is read in base 16.
    offsets.push_back(std::stoull(line.substr(0, line.find(' ')), nullptr, 16));
  }
  return offsets;
}

// Works for alignments that are a power of two. For example, 13 aligned to 8 gives (13 + 7) & ~7,
// which is 16, and 16 stays 16.
uint64_t align_up(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }

// Two clang objects laid out by hand into .text, .data and .rodata of the output, as a linker script would.
struct clang_link {
  // Member order matters on destruction: the destructor body closes the two objects, then the
  // fixture frees the table and the output, and the directory with the object files goes last.
  clang_objects objects;
  link_fixture t;
  kov_file* a = nullptr;
  kov_file* b = nullptr;
  kov_section* out_text = nullptr;
  kov_section* out_data = nullptr;
  kov_section* out_rodata = nullptr;
  std::map<std::string, uint64_t> offset_of_b;  // output offset of b's section of each name

  // Leaves whatever could be opened in a and b, so the destructor closes it even when the layout
  // stops here.
  bool open() {
    if (!objects.made) return false;
    a = open_object(objects.a);
    b = open_object(objects.b);
    if (a == nullptr || b == nullptr) return false;
    // The fixture's chain of inputs is for files it made; these are chained by hand.
    t.info.input_files = a;
    a->link_next = b;
    return true;
  }
  // These files are not in the fixture's list of inputs, so nobody else closes them.
  ~clang_link() {
    if (a != nullptr) kov_close_file(a);
    if (b != nullptr) kov_close_file(b);
  }

  // Creates one output section and puts the sections of that name from both objects into it, a's
  // at 0 and b's behind it. An object without such a section is skipped. The extra bytes at the
  // end belong to no input.
  kov_section* place(const char* name, kov_section_flags flags, uint64_t extra, bool with_orders) {
    kov_section* sa = kov_find_section_by_name(a, name);
    kov_section* sb = kov_find_section_by_name(b, name);
    // With a's section 13 bytes long, b's would start at 16. If a has none, b's starts at 0.
    uint64_t at_b = sa != nullptr ? align_up(sa->size, 8) : 0;
    uint64_t size = at_b + (sb != nullptr ? sb->size : 0) + extra;
    // The sections get addresses far apart, so a relocated value shows which section it was
    // computed from.
    kov_section* out = t.output_section(name, flags, size, std::string(name) == ".text" ? 0x10000 : 0x20000);
    if (std::string(name) == ".rodata") out->vma = 0x30000;
    offset_of_b[name] = at_b;
    for (kov_section* s : {sa, sb}) {
      if (s == nullptr) continue;
      s->output_section = out;
      s->output_offset = s == sa ? 0 : at_b;
      // Tests that call the section writer directly pass no orders here and build one with
      // order_for(); a whole link needs them appended to the output section.
      if (!with_orders) continue;
      kov_link_order_entry* order = kov_append_link_order(t.output, out);
      order->kind = LINK_ORDER_INPUT_SECTION;
      order->offset = s->output_offset;
      order->size = s->size;
      order->u.indirect.section = s;
    }
    return out;
  }

  // Every other section of the inputs goes nowhere in particular: into the absolute section at offset 0.
  void place_the_rest() {
    // Runs after place(), since it touches just the sections that have no output section yet.
    // Without it the symbols of debugging or note sections would meet a null output section in the
    // link.
    for (kov_file* f : {a, b})
      for (kov_section* s = f->first_section; s != nullptr; s = s->next)
        if (s->output_section == nullptr) s->output_section = &kov_absolute_section;
  }

  // The steps depend on each other: the objects must be open to be placed, and their symbols must
  // be read before they can be entered in the table. Entering a before b gives the order of a real
  // command line.
  bool lay_out(bool with_orders) {
    if (!open()) return false;
    out_text = place(".text", KOV_SEC_CODE | KOV_SEC_ALLOC | KOV_SEC_LOAD, 0, with_orders);
    // The 16 spare bytes hold two 8-byte places for the relocations that the relocatable test adds
    // itself.
    out_data = place(".data", KOV_SEC_DATA | KOV_SEC_ALLOC | KOV_SEC_LOAD, 16, with_orders);
    out_rodata = place(".rodata", KOV_SEC_DATA | KOV_SEC_READONLY | KOV_SEC_ALLOC | KOV_SEC_LOAD, 0, with_orders);
    place_the_rest();
    read_symbols(a);
    read_symbols(b);
    enter_symbols(t, a);
    enter_symbols(t, b);
    return true;
  }

  // Builds the same order that place() would append, but as a value that belongs to the test and
  // is on no list.
  kov_link_order_entry order_for(kov_section* input_section) {
    kov_link_order_entry order{};
    order.kind = LINK_ORDER_INPUT_SECTION;
    order.offset = input_section->output_offset;
    order.size = input_section->size;
    order.u.indirect.section = input_section;
    return order;
  }

  // Returns the first symbol of that name from the input's own list, or null. After a link step
  // has run, the symbol shows the state that step gave it.
  kov_symbol* input_symbol(kov_file* f, const char* name) {
    for (uint32_t i = 0; i < f->symbol_count; ++i)
      if (std::strcmp(f->output_symbols[i]->name, name) == 0) return f->output_symbols[i];
    return nullptr;
  }
};

bool have_tools() {
  return kovtest::tool_exists("clang") && kovtest::tool_exists("llvm-readelf") &&
         kovtest::tool_exists("llvm-objcopy");
}

TEST(FinalLinkClang, RelocatableLinkCountsAndMovesTheInputRelocations) {
  if (!have_tools()) GTEST_SKIP() << "clang or the LLVM tools not found";
  clang_link l;
  ASSERT_TRUE(l.lay_out(true));
  link_fixture& t = l.t;
  t.info.output_kind = KOV_LINK_OUTPUT_RELOCATABLE;
  // Two more relocations made by the link itself, in the 16 bytes behind b's data.
  uint64_t extra_at = l.offset_of_b[".data"] + kov_find_section_by_name(l.b, ".data")->size;
  // The target is left empty in the braces, because they would set the section member of the
  // union; the name is assigned on its own below.
  kov_link_order_reloc against_y{KOV_RELOC_64, {}, 0x10};
  against_y.target.name = "y";
  // This code uses the howto that keeps its addend in the field, so 0x40 should end up in the
  // section's bytes and not in the record.
  kov_link_order_reloc against_text{KOV_RELOC_32, {l.out_text}, 0x40};
  // Both orders are appended after those of the input sections, so their relocations are handled
  // last and end up at the end of the array.
  kov_link_order_entry* o1 = kov_append_link_order(t.output, l.out_data);
  o1->kind = LINK_ORDER_SYMBOL_RELOC;
  o1->offset = extra_at;
  o1->u.reloc.p = &against_y;
  kov_link_order_entry* o2 = kov_append_link_order(t.output, l.out_data);
  o2->kind = LINK_ORDER_SECTION_RELOC;
  o2->offset = extra_at + 8;
  o2->u.reloc.p = &against_text;

  ASSERT_TRUE(kov_generic_link_finish(t.output, &t.info)) << kov_error_text(kov_last_error());

  // Every input relocation went to its output section, at its place in the output section.
  for (kov_section* out : {l.out_text, l.out_data}) {
    std::string name = out->name;
    std::vector<uint64_t> expected = reloc_offsets(l.objects.a, name);
    // The listed offsets are relative to b's own section and have to be moved by the place that
    // section got in the output.
    for (uint64_t offset : reloc_offsets(l.objects.b, name)) expected.push_back(offset + l.offset_of_b[name]);
    if (name == ".data") expected.insert(expected.end(), {extra_at, extra_at + 8});
    // Guards the comparison: if the listing could not be parsed, two empty lists would agree and
    // prove nothing.
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_NE(out->flags & KOV_SEC_RELOC, 0u) << name;
    ASSERT_EQ(out->reloc_count, expected.size()) << name;
    std::vector<uint64_t> got;
    // The array holds untyped pointers from the section's point of view, hence the cast to the
    // generic relocation type.
    for (uint32_t i = 0; i < out->reloc_count; ++i) got.push_back(static_cast<kov_reloc_entry**>(out->output_relocs)[i]->address);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << name;
  }
  EXPECT_EQ(l.out_rodata->flags & KOV_SEC_RELOC, 0u);
  // A section without relocations gets neither the flag nor an array, so a writer can rely on both
  // saying the same.
  EXPECT_EQ(l.out_rodata->output_relocs, nullptr);

  // The link's own relocations: y's in the record, .text's addend in the field.
  auto** data_relocs = static_cast<kov_reloc_entry**>(l.out_data->output_relocs);
  // The last two slots hold the link's own relocations in the order in which they were appended: y
  // first, then .text.
  kov_reloc_entry* last = data_relocs[l.out_data->reloc_count - 1];
  kov_reloc_entry* before = data_relocs[l.out_data->reloc_count - 2];
  ASSERT_NE(*before->symbol, nullptr);
  EXPECT_STREQ((*before->symbol)->name, "y");
  EXPECT_EQ(before->addend, 0x10u);
  // A relocation against a section goes through the symbol of the output section, not that of an
  // input section.
  EXPECT_EQ(*last->symbol, l.out_text->symbol);
  EXPECT_EQ(last->addend, 0u);
  // The field at extra_at + 8 was filled with 0xee, so reading exactly 0x40 shows that all four
  // bytes were written.
  EXPECT_EQ(kov_load_le32(l.out_data->contents + extra_at + 8), 0x40u);

  // RELA relocations keep their addends in the records: the output bytes are the inputs' own.
  kovtest::scratch_dir dump;
  for (kov_file* f : {l.a, l.b}) {
    std::string object = f == l.a ? l.objects.a : l.objects.b;
    std::string bytes_file = dump.file(f == l.a ? "a.text" : "b.text");
    // The second file name is a scratch output; with a single name llvm-objcopy would rewrite the
    // object in place.
    ASSERT_TRUE(kovtest::run("llvm-objcopy --dump-section .text='" + bytes_file + "' '" + object + "' '" +
                             dump.file("scratch.o") + "'"));
    std::vector<uint8_t> want = kovtest::read_file(bytes_file);
    uint64_t at = f == l.a ? 0 : l.offset_of_b[".text"];
    EXPECT_EQ(std::vector<uint8_t>(l.out_text->contents + at, l.out_text->contents + at + want.size()), want);
  }

  // The globals went out once each, defined where their input placed them.
  std::vector<std::string> names = t.output_names();
  for (const char* g : {"x", "y", "px", "py", "qx", "fa", "fb", "m"})
    EXPECT_EQ(std::count(names.begin(), names.end(), g), 1) << g;
  for (const kov_symbol* s : t.output_list())
    if (std::strcmp(s->name, "y") == 0) {
      // The output symbol still refers to the input section that holds the definition; the output
      // address follows from that section's placement.
      EXPECT_EQ(s->section, kov_find_section_by_name(l.b, ".data"));
      EXPECT_NE(s->flags & KOV_SYM_GLOBAL, 0u);
    }
}

TEST(FinalLinkClang, InputSectionBytesAreItsRelocatedContents) {
  if (!have_tools()) GTEST_SKIP() << "clang or the LLVM tools not found";
  clang_link l;
  // No orders are appended, because the test drives the section writer itself, one order at a
  // time.
  ASSERT_TRUE(l.lay_out(false));
  link_fixture& t = l.t;
  kov_section* data_a = kov_find_section_by_name(l.a, ".data");
  kov_section* data_b = kov_find_section_by_name(l.b, ".data");
  kov_section* text_a = kov_find_section_by_name(l.a, ".text");
  kov_section* rodata_a = kov_find_section_by_name(l.a, ".rodata");
  ASSERT_NE(data_a, nullptr);
  ASSERT_NE(rodata_a, nullptr);
  ASSERT_GT(data_a->reloc_count, 0u);

  // Outside the generic linker the writer gives the input's globals their final state itself.
  kov_link_order_entry order = l.order_for(data_a);
  // The last argument, false, says that the caller is not the generic linker, so the writer first
  // has to bring the input's symbols to the state of their table entries.
  ASSERT_TRUE(kov_write_input_section(t.output, &t.info, l.out_data, &order, false));
  kov_symbol* px = l.input_symbol(l.a, "px");
  kov_symbol* py = l.input_symbol(l.a, "py");
  kov_symbol* x = l.input_symbol(l.a, "x");
  kov_symbol* y_ref = l.input_symbol(l.a, "y");
  ASSERT_TRUE(px != nullptr && py != nullptr && x != nullptr && y_ref != nullptr);
  EXPECT_EQ(y_ref->section, data_b);  // resolved through the link table
  kov_symbol* y = l.input_symbol(l.b, "y");
  // The address is the vma of the output section plus the placement of the input section plus the
  // symbol's value. With a's data at offset 0, x is at 0x20000 plus its value; y also has the
  // start of b's data added.
  uint64_t x_address = l.out_data->vma + data_a->output_offset + x->value;
  uint64_t y_address = l.out_data->vma + data_b->output_offset + y->value;
  // The place in the output buffer is simply px's value, because a's .data begins at offset 0 of
  // the output section.
  EXPECT_EQ(kov_load_le64(l.out_data->contents + px->value), x_address);
  EXPECT_EQ(kov_load_le64(l.out_data->contents + py->value), y_address);

  // The same bytes as the input's relocated contents.
  std::vector<uint8_t> relocated(data_a->size);
  // The function fills the buffer it was given and returns that same pointer; any other result
  // would mean failure.
  ASSERT_EQ(kov_get_relocated_contents(t.output, &t.info, &order, relocated.data(), false, l.a->output_symbols),
            relocated.data());
  EXPECT_EQ(std::vector<uint8_t>(l.out_data->contents, l.out_data->contents + data_a->size), relocated);

  // Code: the written bytes equal the relocated contents too.
  kov_link_order_entry text_order = l.order_for(text_a);
  // The flag is true this time: the first call has already resolved a's globals, and they keep
  // that state.
  ASSERT_TRUE(kov_write_input_section(t.output, &t.info, l.out_text, &text_order, true));
  std::vector<uint8_t> relocated_text(text_a->size);
  ASSERT_NE(kov_get_relocated_contents(t.output, &t.info, &text_order, relocated_text.data(), false,
                                       l.a->output_symbols),
            nullptr);
  EXPECT_EQ(std::vector<uint8_t>(l.out_text->contents, l.out_text->contents + text_a->size), relocated_text);

  // A section without relocations: the object's own bytes.
  ASSERT_EQ(rodata_a->reloc_count, 0u);
  kov_link_order_entry ro_order = l.order_for(rodata_a);
  ASSERT_TRUE(kov_write_input_section(t.output, &t.info, l.out_rodata, &ro_order, true));
  kovtest::scratch_dir dump;
  ASSERT_TRUE(kovtest::run("llvm-objcopy --dump-section .rodata='" + dump.file("ro") + "' '" + l.objects.a + "' '" +
                           dump.file("scratch.o") + "'"));
  std::vector<uint8_t> want = kovtest::read_file(dump.file("ro"));
  ASSERT_EQ(want.size(), rodata_a->size);
  EXPECT_EQ(std::vector<uint8_t>(l.out_rodata->contents, l.out_rodata->contents + want.size()), want);
  // Both cross references, x and y, were found in the table, so nobody was told of an undefined
  // symbol.
  EXPECT_TRUE(log_of_callbacks.undefined.empty());
}

TEST(FinalLinkClang, RelocatableLinkIntoAFormatWithoutRelocations) {
  if (!have_tools()) GTEST_SKIP() << "clang or the LLVM tools not found";
  clang_link l;
  ASSERT_TRUE(l.lay_out(false));
  link_fixture& t = l.t;
  t.info.output_kind = KOV_LINK_OUTPUT_RELOCATABLE;
  kov_section* text_a = kov_find_section_by_name(l.a, ".text");
  // The refusal depends on there being relocations to carry over, so the test first makes sure the
  // section has some.
  ASSERT_GT(text_a->reloc_count, 0u);
  kov_link_order_entry order = l.order_for(text_a);
  // The same two formats link in the relocatable test above, where kov_generic_link_finish sets up
  // output_relocs beforehand. Here the writer is called directly, and .text of the output has no
  // such array to put the relocations in.
  EXPECT_FALSE(kov_write_input_section(t.output, &t.info, l.out_text, &order, true));
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  EXPECT_EQ(errors, std::vector<std::string>{
                        "attempt to do relocatable link with elf64-littleaarch64 input and link-output output"});
  EXPECT_TRUE(writes.empty());
}

// A section that claims more bytes than its file holds is refused before anything is allocated for it.
TEST(FinalLinkClang, InputSectionLargerThanItsFileIsRefused) {
  if (!have_tools()) GTEST_SKIP() << "clang or the LLVM tools not found";
  clang_link l;
  ASSERT_TRUE(l.lay_out(false));
  link_fixture& t = l.t;
  kov_section* rodata = kov_find_section_by_name(l.a, ".rodata");
  ASSERT_NE(rodata, nullptr);
  // Two to the fortieth power bytes, far more than the small object file can hold.
  constexpr uint64_t claimed = uint64_t{1} << 40;
  rodata->size = claimed;
  // Made without the fixture's helper, because that would allocate a contents buffer of the
  // claimed size.
  kov_section* out = kov_add_new_section_flags(t.output, ".huge", KOV_SEC_HAS_CONTENTS);
  // The output section is as large as the claim, so the order fits into it and the size of the
  // input file is what stops the write.
  out->size = claimed;
  rodata->output_section = out;
  kov_link_order_entry order = l.order_for(rodata);
  EXPECT_FALSE(kov_write_input_section(t.output, &t.info, out, &order, true));
  // The error code is that of a failed allocation, while the message names the real cause; the
  // test checks both.
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_MEMORY);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("is larger than file size"), std::string::npos) << errors.back();
  EXPECT_TRUE(writes.empty());
}

// Gives the named symbol of a little-endian ELF64 object another binding, as a damaged or hostile file would.
bool set_elf_binding(const std::string& path, const std::string& name, uint8_t binding) {
  std::vector<uint8_t> bytes = kovtest::read_file(path);
  // The bytes are widened to 64 bits before shifting, so the shifts by 16 and 32 in the readers
  // built on this one lose nothing.
  auto u16 = [&](size_t at) { return uint64_t{bytes[at]} | uint64_t{bytes[at + 1]} << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  auto u64 = [&](size_t at) { return u32(at) | u32(at + 4) << 32; };
  // An ELF64 header is 64 bytes long; a shorter file has no section table to look up.
  if (bytes.size() < 64) return false;
  // These are the header fields for the offset of the section table, the size of one section
  // header and the number of headers.
  uint64_t shoff = u64(0x28), shentsize = u16(0x3a), shnum = u16(0x3c);
  for (uint64_t i = 0; i < shnum; ++i) {
    size_t sh = shoff + i * shentsize;
    if (u32(sh + 4) != 2) continue;  // the symbol table
    // The link field of the symbol table's header is the index of the string table with its names.
    size_t strtab = shoff + u32(sh + 0x28) * shentsize;
    uint64_t strings = u64(strtab + 0x18), offset = u64(sh + 0x18), size = u64(sh + 0x20);
    // An ELF64 symbol takes 24 bytes and starts with the offset of its name in the string table.
    for (uint64_t at = offset; at + 24 <= offset + size; at += 24) {
      const char* symbol_name = reinterpret_cast<const char*>(bytes.data() + strings + u32(at));
      if (name != symbol_name) continue;
      // The byte at offset 4 holds the binding in its upper half and the type in its lower half,
      // and the type is kept. A global function, 0x12, becomes 0xf2 with binding 15.
      bytes[at + 4] = static_cast<uint8_t>(binding << 4 | (bytes[at + 4] & 0xf));
      kovtest::write_file(path, bytes);
      return true;
    }
  }
  // Tells the caller that no symbol of that name was found; the file is then unchanged.
  return false;
}

// A symbol whose binding the object reader does not know takes no kind the final link knows: the link fails with an
// error naming the input rather than stopping the process.
TEST(FinalLinkClang, SymbolOfAnUnknownBindingFailsTheLink) {
  if (!have_tools()) GTEST_SKIP() << "clang or the LLVM tools not found";
  clang_link l;
  ASSERT_TRUE(l.objects.made);
  // Changed after the compilation but before lay_out() opens the objects, since the binding is
  // interpreted when the symbols are read.
  ASSERT_TRUE(set_elf_binding(l.objects.b, "fb", 15));
  ASSERT_TRUE(l.lay_out(true));
  link_fixture& t = l.t;
  kov_set_error(KOV_ERR_NONE);
  EXPECT_FALSE(kov_generic_link_finish(t.output, &t.info));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find(": symbol `fb' has a binding the linker does not know"), std::string::npos)
      << errors.back();
}

// clang objects -> their symbols added to the link table -> the generic ELF vector's final link, written to a file;
// the data it writes must be what ld.lld writes for the same layout.
TEST(FinalLinkClang, EndToEndAgainstLld) {
  if (!have_tools() || !kovtest::tool_exists("ld.lld")) GTEST_SKIP() << "clang, ld.lld or the LLVM tools not found";
  // This test uses no fixture: the output is a real file of the generic ELF vector, so the records
  // of the test vectors play no part and all cleanup is done by hand.
  clang_objects objects;
  ASSERT_TRUE(objects.made);
  kov_file* a = open_object(objects.a);
  kov_file* b = open_object(objects.b);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  std::string out_path = objects.dir.file("out.o");
  kov_file* output = kov_open_for_writing(out_path.c_str(), "elf64-little");
  ASSERT_NE(output, nullptr);
  ASSERT_TRUE(kov_assign_format(output, KOV_FORMAT_OBJECT));
  // The table comes from the output format's own slot, as in a real link, and must be freed
  // through the same output.
  kov_link_symbol_table* table = output->target->new_link_table(output);
  ASSERT_NE(table, nullptr);
  kov_link_info info{};
  info.hash = table;
  info.output_file = output;
  info.callbacks = &callbacks;
  info.discard = KOV_DISCARD_NONE;
  info.input_files = a;
  a->link_next = b;
  // There is no fixture constructor here to empty the log left by the test before.
  log_of_callbacks = {};
  // The library's own adding step takes the place of the test's enter_symbols(), in the order the
  // files would have on a command line.
  ASSERT_TRUE(kov_link_add_file_symbols_generic(a, &info));
  ASSERT_TRUE(kov_link_add_file_symbols_generic(b, &info));

  // The layout a linker script would make: each output section at its own address and file position, the inputs'
  // sections of its name in input order at their alignment.
  struct placement {
    const char* name;
    uint64_t vma;
    int64_t file_pos;
    kov_section_flags flags;
  };
  // The addresses match those in the linker script further down. They have to, because .data holds
  // absolute pointers whose bytes depend on them.
  const placement layout[] = {{".text", 0x10000, 0x1000, KOV_SEC_CODE | KOV_SEC_READONLY},
                              {".data", 0x20000, 0x2000, KOV_SEC_DATA},
                              {".rodata", 0x30000, 0x3000, KOV_SEC_DATA | KOV_SEC_READONLY}};
  for (const placement& p : layout) {
    kov_section* out =
        kov_add_new_section_flags(output, p.name, p.flags | KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
    ASSERT_NE(out, nullptr);
    out->vma = out->lma = p.vma;
    out->file_pos = p.file_pos;
    uint64_t offset = 0;
    for (kov_file* f : {a, b}) {
      kov_section* s = kov_find_section_by_name(f, p.name);
      if (s == nullptr) continue;
      // Uses the alignment recorded in each input section and not a fixed 8, so that the offsets
      // agree with what ld.lld computes from the same objects.
      offset = align_up(offset, uint64_t{1} << s->alignment_power);
      s->output_section = out;
      s->output_offset = offset;
      kov_link_order_entry* order = kov_append_link_order(output, out);
      order->kind = LINK_ORDER_INPUT_SECTION;
      order->offset = offset;
      order->size = s->size;
      order->u.indirect.section = s;
      offset += s->size;
    }
    // The size is known only after the last input has been placed; a section that no input has
    // would end up empty.
    out->size = offset;
  }
  for (kov_file* f : {a, b})
    for (kov_section* s = f->first_section; s != nullptr; s = s->next)
      if (s->output_section == nullptr) s->output_section = &kov_absolute_section;

  // Called through the vector's slot, so the whole path runs: symbols, relocated contents and the
  // writing of the file.
  ASSERT_TRUE(output->target->final_link(output, &info)) << kov_error_text(kov_last_error());
  EXPECT_TRUE(log_of_callbacks.undefined.empty());
  std::vector<std::string> names;
  kov_symbol* y = nullptr;
  for (uint32_t i = 0; i < output->symbol_count; ++i) {
    // The names are copied, since the symbols' storage may go away with the files that are closed
    // further down.
    names.emplace_back(output->output_symbols[i]->name);
    if (names.back() == "y") y = output->output_symbols[i];
  }
  for (const char* g : {"x", "y", "px", "py", "qx", "fa", "fb", "m"})
    EXPECT_EQ(std::count(names.begin(), names.end(), g), 1) << g;
  EXPECT_EQ(std::count(names.begin(), names.end(), "msg"), 1);  // a local, written with its input
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->section, kov_find_section_by_name(b, ".data"));
  EXPECT_EQ(y->flags & KOV_SYM_GLOBAL, KOV_SYM_GLOBAL);

  // The ELF writer lays the output out itself: the data is where it placed each section.
  std::vector<uint64_t> sizes;
  std::vector<int64_t> positions;
  for (const placement& p : layout) {
    // Taken from the output before it is closed. The positions may differ from the ones the layout
    // asked for.
    sizes.push_back(kov_find_section_by_name(output, p.name)->size);
    positions.push_back(kov_find_section_by_name(output, p.name)->file_pos);
  }
  // The table goes while the output still exists, and the inputs are closed after the output,
  // whose symbols point into their sections, as y does into b's .data.
  table->free_table(output);
  ASSERT_TRUE(kov_close_without_writing(output));
  kov_close_file(a);
  kov_close_file(b);

  std::string script = objects.dir.file("link.ld");
  kovtest::write_file(script, "SECTIONS { . = 0x10000; .text : { *(.text) } . = 0x20000; .data : { *(.data) }\n"
                              ". = 0x30000; .rodata : { *(.rodata) } }\n");
  std::string reference = objects.dir.file("ref");
  // The entry address is given as 0 because neither object defines a start symbol.
  ASSERT_TRUE(kovtest::run("ld.lld -T '" + script + "' -e 0 '" + objects.a + "' '" + objects.b + "' -o '" +
                           reference + "'"));
  std::vector<uint8_t> written = kovtest::read_file(out_path);
  // Starts at 1, so .text is left out and .data and .rodata are compared.
  for (size_t i = 1; i < 3; ++i) {
    const placement& p = layout[i];
    std::string dumped = objects.dir.file(std::string("ref") + p.name);
    ASSERT_TRUE(kovtest::run(std::string("llvm-objcopy --dump-section ") + p.name + "='" + dumped + "' '" +
                             reference + "' '" + objects.dir.file("scratch") + "'"));
    std::vector<uint8_t> want = kovtest::read_file(dumped);
    // Equal sizes come first: they show that both linkers placed the input sections with the same
    // padding.
    ASSERT_EQ(want.size(), sizes[i]) << p.name;
    size_t at = static_cast<size_t>(positions[i]);
    // Makes sure the file reaches the end of the section before iterators into that range are
    // formed.
    ASSERT_GE(written.size(), at + want.size()) << p.name;
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + at, written.begin() + at + want.size()), want) << p.name;
  }
}

}  // namespace
