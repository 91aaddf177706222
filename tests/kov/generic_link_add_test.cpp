// Tests of entering symbols into a link table: the resolution table, commons, indirect and warning symbols, archives.
#include "kov/kov-link.h"
#include "kov/kov.h"
#include "tests/kov/kov-test-util.h"
#include "tests/kov/test-vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------------------
// A link with recording callbacks

std::vector<std::string> events;
// What on_notice returns. The link_session constructor puts it back to true, so a test sets it to
// false after making its session.
bool notice_answer = true;
// What on_archive_member returns; false refuses the member and makes the archive's add fail. It is
// reset with each session, like notice_answer.
bool member_answer = true;

// Keeps what follows the last slash, so that expectations do not depend on the scratch directory.
// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name. A
// null file, or one without a name, gives "-".
std::string base_name(const kov_file* file) {
  if (file == nullptr || file->name == nullptr) return "-";
  std::string p = file->name;
  return p.substr(p.find_last_of('/') + 1);
}

// The lambdas capture nothing, so that they convert to the plain function pointers of the table;
// what they record and answer therefore lives in the globals above. Callbacks not set here stay
// null.
const kov_link_callbacks recording_callbacks = [] {
  kov_link_callbacks c{};
  // The event is recorded before the answer is given, so a refused member shows up too. pulled()
  // relies on the "member " prefix.
  c.on_archive_member = [](kov_link_info*, kov_file* member, const char* name, kov_file**) {
    events.push_back("member " + base_name(member) + " " + name);
    return member_answer;
  };
  c.on_duplicate_definition = [](kov_link_info*, kov_link_symbol_entry* e, kov_file* file, kov_section*, uint64_t) {
    events.push_back(std::string("definition ") + e->root.key + " " + base_name(file));
  };
  // The state is recorded as its number. In the action table a definition meeting a common gives
  // "3 0", another common of 16 bytes "5 16" and an alias "6 0": the size is that of the newcomer,
  // 0 when it is no common.
  c.on_duplicate_common = [](kov_link_info*, kov_link_symbol_entry* e, kov_file*, kov_link_symbol_state kind,
                             uint64_t size) {
    events.push_back(std::string("common ") + e->root.key + " " + std::to_string(kind) + " " + std::to_string(size));
  };
  // The entry is the one found behind an alias: a set element for "sym" that is an alias of
  // "target" is recorded as "set target 4".
  c.on_set_element = [](kov_link_info*, kov_link_symbol_entry* e, kov_reloc_code code, kov_file*, kov_section*,
                        uint64_t value) {
    EXPECT_EQ(code, KOV_RELOC_CTOR);
    events.push_back(std::string("set ") + e->root.key + " " + std::to_string(value));
  };
  c.on_constructor = [](kov_link_info*, bool constructor, const char* name, kov_file*, kov_section*, uint64_t) {
    events.push_back(std::string(constructor ? "constructor " : "destructor ") + name);
  };
  c.on_warning = [](kov_link_info*, const char* text, const char* name, kov_file* file, kov_section*, uint64_t) {
    events.push_back(std::string("warning ") + text + " " + name + " " + base_name(file));
  };
  // A false answer makes the add that asked fail, before the symbol is resolved.
  c.on_notice = [](kov_link_info*, kov_link_symbol_entry* e, kov_link_symbol_entry*, kov_file*, kov_section*,
                   uint64_t, kov_symbol_flags) {
    events.push_back(std::string("notice ") + e->root.key);
    return notice_answer;
  };
  return c;
}();

// The events of the session in order, separated by "; ". An empty string means that no recording
// callback ran, which is how the tests check for silence.
std::string joined() {
  std::string out;
  for (const std::string& e : events) out += (out.empty() ? "" : "; ") + e;
  return out;
}

// Counts the internal assertion reports a piece of code makes.
int assertion_reports(const std::function<void()>& code) {
  // Googletest allows one capture of standard error at a time, so the code passed in must not
  // capture it itself, and these two helpers cannot be nested.
  testing::internal::CaptureStderr();
  code();
  std::string text = testing::internal::GetCapturedStderr();
  int n = 0;
  for (size_t at = text.find("assertion fail"); at != std::string::npos; at = text.find("assertion fail", at + 1)) ++n;
  return n;
}

// Gives back only the text; a caller that also needs the result of the call stores it in a
// variable captured by reference.
std::string stderr_of(const std::function<void()>& code) {
  testing::internal::CaptureStderr();
  code();
  return testing::internal::GetCapturedStderr();
}

// An output file with the generic link table of its vector, and in-memory input files of the same vector.
class link_session {
 public:
  // Resets the recording globals too, so that each row of a table-driven test starts clean. The
  // vector is kept by pointer, in the session and in its files, and must outlive them; the tests
  // pass static ones.
  explicit link_session(const kov_target_vector* vector = &generic_vector()) : vector_(vector) {
    events.clear();
    notice_answer = true;
    member_answer = true;
    output = kov_create_empty_file("linked", nullptr);
    output->target = vector;
    // The table comes from the vector's own slot, which also needs the output file: it registers
    // the table there and marks the file as a linker output, as the first test checks.
    table = vector->new_link_table(output);
    info.output_kind = KOV_LINK_OUTPUT_PDE;
    info.callbacks = &recording_callbacks;
    info.hash = table;
    info.output_file = output;
  }
  // Closes the output and the files made by input(). Files a test gets in another way are not the
  // session's: the archive fixture closes its own in TearDown, after the session in the test body
  // is gone.
  ~link_session() {
    kov_close_file(output);
    for (kov_file* f : inputs_) kov_close_file(f);
  }
  // A copy would close the same files a second time.
  link_session(const link_session&) = delete;
  link_session& operator=(const link_session&) = delete;

  // One static vector for the whole process, so that its address can be kept by files and compared
  // between sessions.
  static const kov_target_vector& generic_vector() {
    static const kov_target_vector v = kovtest::make_test_vector(0, "generic-link-test", 0);
    return v;
  }

  // Makes a file without reading anything: direction and format are set by hand, since the adder
  // refuses a file that is neither an object nor an archive. The .text section gives definitions a
  // place to point to. The session owns the result.
  kov_file* input(const char* name) {
    kov_file* f = kov_file_new();
    kov_store_filename(f, name);
    // The output's vector, which lets the generic adder keep the input's symbol records for the
    // output. Tests of mixed vectors change one of the two afterwards.
    f->target = vector_;
    f->direction = KOV_DIR_READ;
    f->format = KOV_FORMAT_OBJECT;
    kov_add_new_section_flags(f, ".text", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS);
    inputs_.push_back(f);
    return f;
  }
  kov_section* text(kov_file* f) { return kov_find_section_by_name(f, ".text"); }

  // Enters one symbol as a reader of file f would. For a common, value is the size; string is the
  // target's name for an indirect symbol and the text for a warning. Strings are copied into the
  // table, and constructor names are collected only when collect is set.
  bool add(kov_file* f, const char* name, kov_symbol_flags flags, kov_section* section, uint64_t value,
           const char* string = nullptr, bool collect = false, kov_link_symbol_entry** out = nullptr) {
    return _kov_generic_link_add_one_symbol(&info, f, name, flags, section, value, string, true, collect, out);
  }

  // Never creates an entry, so nullptr means that the name is unknown to the table. With follow it
  // goes through indirect and warning entries to the one at the end.
  kov_link_symbol_entry* find(const char* name, bool follow = false) {
    return kov_link_lookup_symbol(table, name, false, false, follow);
  }

  // Public, so that a test can change the kind of link, the notice settings or auto-import between
  // making the session and adding symbols.
  kov_link_info info{};
  kov_file* output = nullptr;
  kov_link_symbol_table* table = nullptr;

 private:
  const kov_target_vector* vector_;
  std::vector<kov_file*> inputs_;
};

TEST(GenericLinkTable, ComesFromTheOutputVector) {
  link_session s;
  ASSERT_NE(s.table, nullptr);
  // Making the table has side effects on the output file: it records the table and becomes a
  // linker output.
  EXPECT_EQ(s.output->link_table, s.table);
  EXPECT_TRUE(s.output->linker_output);
  EXPECT_EQ(s.table->kind, 0u);
}

// ---------------------------------------------------------------------------------------------------------------
// The action table: each kind of new symbol against an entry in each state

enum new_kind { UNDEF, UNDEF_WEAK, DEF, DEF_WEAK, COMMON, INDIRECT, WARNING, SET };
// Indexed by new_kind, so the order must follow its enumerators.
const char* const kind_names[] = {"undefined", "undefined weak", "defined", "defined weak",
                                  "common",    "indirect",       "warning", "set element"};

// Puts the entry "sym" into the given state, as an earlier file "other.o" would have left it.
void prepare_entry(link_session& s, kov_link_symbol_state state) {
  // Writes the fields of the entry directly, so that the state before the tested step does not
  // depend on the adder; only the warning state is made through it. The function returns void
  // because the ASSERT macros need that.
  kov_file* other = s.input("other.o");
  kov_link_symbol_entry* e = kov_link_lookup_symbol(s.table, "sym", true, true, false);
  ASSERT_NE(e, nullptr);
  switch (state) {
    case LINK_SYM_NEW: break;
    case LINK_SYM_UNDEFINED:
    case LINK_SYM_UNDEFINED_WEAK:
      e->state = state;
      e->u.undefined.file = other;
      // A strong reference goes on the table's undefined list, a weak one does not.
      if (state == LINK_SYM_UNDEFINED) kov_link_add_undefined(s.table, e);
      break;
    case LINK_SYM_DEFINED:
    case LINK_SYM_DEFINED_WEAK:
      e->state = state;
      e->u.defined.section = s.text(other);
      e->u.defined.value = 0x10;
      break;
    case LINK_SYM_COMMON: {
      e->state = state;
      // Allocated from the table's pool, so it lives as long as the table and is not freed on its
      // own. Alignment power 3 goes with the size of 8 bytes set below.
      auto* c = static_cast<kov_link_common_info*>(kov_hash_pool_alloc(&s.table->table, sizeof(kov_link_common_info)));
      c->alignment_power = 3;
      c->section = kov_add_new_section_flags(other, "COMMON", KOV_SEC_ALLOC | KOV_SEC_IS_COMMON);
      e->u.common.info = c;
      e->u.common.size = 8;
      kov_link_add_undefined(s.table, e);
      break;
    }
    case LINK_SYM_INDIRECT: {
      // The alias gets a target that is itself undefined. That is why rows starting from an
      // indirect entry end in the undefined state unless the new symbol changes the target.
      kov_link_symbol_entry* t = kov_link_lookup_symbol(s.table, "target", true, true, false);
      t->state = LINK_SYM_UNDEFINED;
      t->u.undefined.file = other;
      kov_link_add_undefined(s.table, t);
      e->state = LINK_SYM_INDIRECT;
      e->u.indirect.target = t;
      break;
    }
    case LINK_SYM_WARNING:
      // The warning meets a new entry, which stays new behind it. A row that changes nothing
      // behind the warning therefore ends in LINK_SYM_NEW when the links are followed.
      ASSERT_TRUE(s.add(other, "sym", KOV_SYM_WARNING, &kov_undefined_section, 0, "text"));
      break;
  }
  // Drops whatever the preparation reported, so that the events compared later come from the one
  // tested add.
  events.clear();
}

// Adds "sym" from "input.o" in the shape that makes the adder see the given kind: section and
// flags together decide it. A reference has the undefined section, a weak one the weak flag as
// well, and a common carries its size, 16, as the value.
void add_new_symbol(link_session& s, new_kind kind) {
  kov_file* in = s.input("input.o");
  bool ok = false;
  switch (kind) {
    case UNDEF: ok = s.add(in, "sym", 0, &kov_undefined_section, 0, "sym"); break;
    case UNDEF_WEAK: ok = s.add(in, "sym", KOV_SYM_WEAK, &kov_undefined_section, 0, "sym"); break;
    case DEF: ok = s.add(in, "sym", KOV_SYM_GLOBAL, s.text(in), 0x20, "sym"); break;
    case DEF_WEAK: ok = s.add(in, "sym", KOV_SYM_WEAK, s.text(in), 0x20, "sym"); break;
    case COMMON: ok = s.add(in, "sym", KOV_SYM_GLOBAL, &kov_common_section, 16, "sym"); break;
    case INDIRECT: ok = s.add(in, "sym", KOV_SYM_INDIRECT, &kov_indirect_section, 0, "other_target"); break;
    case WARNING: ok = s.add(in, "sym", KOV_SYM_WARNING, &kov_undefined_section, 0, "warn text"); break;
    case SET: ok = s.add(in, "sym", KOV_SYM_CONSTRUCTOR, s.text(in), 4, "sym"); break;
  }
  // The add succeeds in each cell, even for a second strong definition: conflicts are told through
  // the callbacks, not through the result.
  EXPECT_TRUE(ok);
}

// The full matrix: eight kinds of new symbol against eight states make 64 rows, each run in a
// session of its own.
TEST(GenericLinkAdd, ActionTableAsCases) {
  constexpr auto N = LINK_SYM_NEW, U = LINK_SYM_UNDEFINED, UW = LINK_SYM_UNDEFINED_WEAK, D = LINK_SYM_DEFINED,
                 DW = LINK_SYM_DEFINED_WEAK, C = LINK_SYM_COMMON, I = LINK_SYM_INDIRECT, W = LINK_SYM_WARNING;
  // One cell. As an example, {COMMON, I, I, C, ""} says that a common meeting an alias leaves the
  // alias in place, turns its target into a common and reports nothing.
  struct row {
    new_kind kind;
    kov_link_symbol_state before;
    kov_link_symbol_state entry;     // the entry of the name, as a lookup without following finds it
    kov_link_symbol_state followed;  // at the end of its indirect and warning links
    const char* events;
  };
  // A warning for a name already referenced or common is given at once, naming other.o, and leaves
  // the entry as it was. For a weakly referenced or defined name a warning entry is put in front
  // instead, to wait for a reference. A definition or weak definition meeting a warning goes to
  // the entry behind it without using the text up.
  const row rows[] = {
      {UNDEF, N, U, U, ""},
      {UNDEF, U, U, U, ""},
      {UNDEF, UW, U, U, ""},
      {UNDEF, D, D, D, ""},
      {UNDEF, DW, DW, DW, ""},
      {UNDEF, C, C, C, ""},
      {UNDEF, I, I, U, ""},
      {UNDEF, W, W, U, "warning text sym input.o"},
      {UNDEF_WEAK, N, UW, UW, ""},
      {UNDEF_WEAK, U, U, U, ""},
      {UNDEF_WEAK, UW, UW, UW, ""},
      {UNDEF_WEAK, D, D, D, ""},
      {UNDEF_WEAK, DW, DW, DW, ""},
      {UNDEF_WEAK, C, C, C, ""},
      {UNDEF_WEAK, I, I, U, ""},
      {UNDEF_WEAK, W, W, UW, "warning text sym input.o"},
      {DEF, N, D, D, ""},
      {DEF, U, D, D, ""},
      {DEF, UW, D, D, ""},
      {DEF, D, D, D, "definition sym input.o"},
      {DEF, DW, D, D, ""},
      {DEF, C, D, D, "common sym 3 0"},
      {DEF, I, I, U, "definition sym input.o"},
      {DEF, W, W, D, ""},
      {DEF_WEAK, N, DW, DW, ""},
      {DEF_WEAK, U, DW, DW, ""},
      {DEF_WEAK, UW, DW, DW, ""},
      {DEF_WEAK, D, D, D, ""},
      {DEF_WEAK, DW, DW, DW, ""},
      {DEF_WEAK, C, C, C, ""},
      {DEF_WEAK, I, I, U, ""},
      {DEF_WEAK, W, W, DW, ""},
      {COMMON, N, C, C, ""},
      {COMMON, U, C, C, ""},
      {COMMON, UW, C, C, ""},
      {COMMON, D, D, D, "common sym 5 16"},
      {COMMON, DW, C, C, ""},
      {COMMON, C, C, C, "common sym 5 16"},
      {COMMON, I, I, C, ""},
      {COMMON, W, W, C, "warning text sym input.o"},
      {INDIRECT, N, I, U, ""},
      {INDIRECT, U, I, U, ""},
      {INDIRECT, UW, I, U, ""},
      {INDIRECT, D, D, D, "definition sym input.o"},
      {INDIRECT, DW, I, U, ""},
      {INDIRECT, C, I, U, "common sym 6 0"},
      {INDIRECT, I, I, U, "definition sym input.o"},
      {INDIRECT, W, W, U, ""},
      {WARNING, N, W, N, ""},
      {WARNING, U, U, U, "warning warn text sym other.o"},
      {WARNING, UW, W, UW, ""},
      {WARNING, D, W, D, ""},
      {WARNING, DW, W, DW, ""},
      {WARNING, C, C, C, "warning warn text sym other.o"},
      {WARNING, I, W, U, ""},
      {WARNING, W, W, N, ""},
      {SET, N, N, N, "set sym 4"},
      {SET, U, U, U, "set sym 4"},
      {SET, UW, UW, UW, "set sym 4"},
      {SET, D, D, D, "set sym 4"},
      {SET, DW, DW, DW, "set sym 4"},
      {SET, C, C, C, "set sym 4"},
      {SET, I, I, U, "set target 4"},
      {SET, W, W, N, "set sym 4"},
  };
  // The trace names the kind and the state's number, since a failure in any of the 64 rows would
  // otherwise point to the same line.
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(kind_names[r.kind]) + " meets state " + std::to_string(r.before));
    link_session s;
    prepare_entry(s, r.before);
    add_new_symbol(s, r.kind);
    kov_link_symbol_entry* e = s.find("sym");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->state, r.entry);
    // The two lookups differ just where links are involved: for an indirect or warning entry the
    // first finds the link itself, this one what it leads to.
    EXPECT_EQ(s.find("sym", true)->state, r.followed);
    EXPECT_EQ(joined(), r.events);
  }
}

// What a definition leaves behind: the first strong definition wins, a strong one replaces a weak one.
TEST(GenericLinkAdd, DefinitionsKeepTheFirstStrongOne) {
  // The file a.o defines "f" at 0x10 and b.o at 0x20, so value and owner both tell which
  // definition was kept. Between two weak ones the first stays.
  struct row {
    kov_symbol_flags first, second;
    uint64_t value;
    const char* owner;
  };
  const row rows[] = {
      {KOV_SYM_GLOBAL, KOV_SYM_GLOBAL, 0x10, "a.o"},
      {KOV_SYM_GLOBAL, KOV_SYM_WEAK, 0x10, "a.o"},
      {KOV_SYM_WEAK, KOV_SYM_GLOBAL, 0x20, "b.o"},
      {KOV_SYM_WEAK, KOV_SYM_WEAK, 0x10, "a.o"},
  };
  for (const row& r : rows) {
    link_session s;
    kov_file* a = s.input("a.o");
    kov_file* b = s.input("b.o");
    ASSERT_TRUE(s.add(a, "f", r.first, s.text(a), 0x10));
    ASSERT_TRUE(s.add(b, "f", r.second, s.text(b), 0x20));
    kov_link_symbol_entry* e = s.find("f");
    // Value and section must come from the same definition; an entry with one from each file would
    // point into the wrong place.
    EXPECT_EQ(e->u.defined.value, r.value);
    EXPECT_EQ(base_name(e->u.defined.section->owner), r.owner);
  }
}

// A reference to a defined symbol marks it referenced without putting it on the undefined list.
TEST(GenericLinkAdd, ReferencesToDefinitionsAreMarked) {
  // Uses undefined_next in both its roles: as the link of the undefined list, and as a mark on an
  // entry that is not on the list.
  link_session s;
  kov_file* a = s.input("a.o");
  ASSERT_TRUE(s.add(a, "f", KOV_SYM_GLOBAL, s.text(a), 0));
  kov_link_symbol_entry* e = s.find("f");
  EXPECT_EQ(e->undefined_next, nullptr);
  ASSERT_TRUE(s.add(a, "f", 0, &kov_undefined_section, 0));
  // The mark is a pointer to the entry itself: it is not null, so the symbol counts as referenced,
  // while the list's head stays null.
  EXPECT_EQ(e->undefined_next, e);
  EXPECT_EQ(s.table->undefined_head, nullptr);
  // An undefined reference goes on the list once, however often it is repeated.
  ASSERT_TRUE(s.add(a, "g", 0, &kov_undefined_section, 0));
  ASSERT_TRUE(s.add(a, "g", 0, &kov_undefined_section, 0));
  // Head and tail are the same entry, so the second reference to "g" did not append it again.
  EXPECT_EQ(s.table->undefined_head, s.find("g"));
  EXPECT_EQ(s.table->undefined_tail, s.find("g"));
  EXPECT_EQ(s.find("g")->u.undefined.file, a);
}

TEST(GenericLinkAdd, CommonsTakeTheLargerSizeAndItsAlignment) {
  // The expected power is that of the smallest power of two that holds the size, at most 4. For
  // {3, 5} the first common gives size 3; the second is larger and gives size 5, which needs 8
  // bytes, so the power is 3.
  struct row {
    uint64_t first, second, size;
    uint32_t power;
  };
  const row rows[] = {
      {4, 16, 16, 4},
      {4, 2, 4, 2},
      {1, 1, 1, 0},
      {3, 5, 5, 3},
      {64, 8, 64, 4},  // alignment stops at 16 bytes
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.first) + " and " + std::to_string(r.second));
    link_session s;
    kov_file* a = s.input("a.o");
    kov_file* b = s.input("b.o");
    ASSERT_TRUE(s.add(a, "buf", KOV_SYM_GLOBAL, &kov_common_section, r.first));
    ASSERT_TRUE(s.add(b, "buf", KOV_SYM_GLOBAL, &kov_common_section, r.second));
    kov_link_symbol_entry* e = s.find("buf");
    ASSERT_EQ(e->state, LINK_SYM_COMMON);
    EXPECT_EQ(e->u.common.size, r.size);
    EXPECT_EQ(e->u.common.info->alignment_power, r.power);
    // The section is the "COMMON" of the file whose symbol decided the size.
    kov_section* section = e->u.common.info->section;
    EXPECT_STREQ(section->name, "COMMON");
    // The comparison is strict: with equal sizes, as in {1, 1}, the first file keeps the common.
    EXPECT_EQ(section->owner, r.second > r.first ? b : a);
    EXPECT_NE(section->flags & KOV_SEC_ALLOC, 0u);
  }
}

// A target's own common section of another file is matched by a section of the same name in the new file.
TEST(GenericLinkAdd, SmallCommonSectionsAreMadeInTheNewFile) {
  link_session s;
  kov_file* a = s.input("a.o");
  kov_file* b = s.input("b.o");
  // Made without KOV_SEC_ALLOC, so that the flag found on the new section below must have been set
  // by the adder.
  kov_section* small = kov_add_new_section_flags(a, ".scommon", KOV_SEC_IS_COMMON | KOV_SEC_SMALL_DATA);
  ASSERT_TRUE(s.add(b, "x", KOV_SYM_GLOBAL, small, 4));
  // The symbol comes from b.o but its section belongs to a.o. The storage has to be in the file
  // that has the symbol, hence a section made in b.o.
  kov_section* made = s.find("x")->u.common.info->section;
  EXPECT_EQ(made->owner, b);
  EXPECT_STREQ(made->name, ".scommon");
  EXPECT_NE(made->flags & KOV_SEC_ALLOC, 0u);
  // In its own file the section is used as it is.
  ASSERT_TRUE(s.add(a, "y", KOV_SYM_GLOBAL, small, 4));
  // The pointer is compared, not the name, to show that no second .scommon was made in a.o.
  EXPECT_EQ(s.find("y")->u.common.info->section, small);
}

TEST(GenericLinkAdd, GlobalConstructorNames) {
  struct row {
    const char* name;
    bool collect;
    const char* events;
  };
  const row rows[] = {
      {"_GLOBAL_$I$foo", true, "constructor _GLOBAL_$I$foo"},
      {"_GLOBAL_$D$foo", true, "destructor _GLOBAL_$D$foo"},
      {"__GLOBAL_.I.bar", true, "constructor __GLOBAL_.I.bar"},
      {"___GLOBAL__D_baz", true, "destructor ___GLOBAL__D_baz"},
      {"_GLOBAL_$I.foo", true, ""},  // the two separators differ
      {"_GLOBAL_$X$foo", true, ""},
      {"GLOBAL_$I$foo", true, ""},  // no leading '_'
      {"_GLOBAL_$I$foo", false, ""},
      // Names that end inside the pattern are not read past their end.
      {"_GLOBAL_", true, ""},
      {"__GLOBAL_$", true, ""},
      {"_GLOBAL_$I", true, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    link_session s;
    kov_file* a = s.input("a.o");
    // A buffer of the name's own length, so that a read past its end shows.
    size_t length = std::strlen(r.name) + 1;
    auto name = std::make_unique<char[]>(length);
    std::memcpy(name.get(), r.name, length);
    // The name has to be a plain definition here: the collecting is decided from its spelling, not
    // from KOV_SYM_CONSTRUCTOR.
    ASSERT_TRUE(s.add(a, name.get(), KOV_SYM_GLOBAL, s.text(a), 8, nullptr, r.collect));
    EXPECT_EQ(joined(), r.events);
  }
}

TEST(GenericLinkAdd, IndirectLoopFails) {
  link_session s;
  kov_file* a = s.input("input.o");
  // The target "b" has not been seen before, so adding the alias creates it as an undefined
  // symbol.
  ASSERT_TRUE(s.add(a, "a", KOV_SYM_INDIRECT, &kov_indirect_section, 0, "b"));
  EXPECT_EQ(s.find("a")->state, LINK_SYM_INDIRECT);
  EXPECT_EQ(s.find("b")->state, LINK_SYM_UNDEFINED);
  // Cleared first, so that the error checked below can only come from the refused alias.
  kov_set_error(KOV_ERR_NONE);
  bool ok = true;
  std::string message = stderr_of([&] { ok = s.add(a, "b", KOV_SYM_INDIRECT, &kov_indirect_section, 0, "a"); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
  EXPECT_EQ(message, "KOV: input.o: indirect symbol `b' to `a' is a loop\n");
  // The refused add leaves "b" as it was. Had it become indirect, a lookup that follows links
  // would go between the two names without end.
  EXPECT_EQ(s.find("b")->state, LINK_SYM_UNDEFINED);
}

// A longer ring of indirect symbols would leave every later lookup of its names going round for ever.
TEST(GenericLinkAdd, LongerIndirectRingsFailToo) {
  // Here the new alias does not point straight back: "c" to "a" closes a ring over "b", so the
  // adder has to walk the chain from the target to find it.
  link_session s;
  kov_file* a = s.input("input.o");
  ASSERT_TRUE(s.add(a, "a", KOV_SYM_INDIRECT, &kov_indirect_section, 0, "b"));
  ASSERT_TRUE(s.add(a, "b", KOV_SYM_INDIRECT, &kov_indirect_section, 0, "c"));
  bool ok = true;
  std::string message = stderr_of([&] { ok = s.add(a, "c", KOV_SYM_INDIRECT, &kov_indirect_section, 0, "a"); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "KOV: input.o: indirect symbol `c' to `a' is a loop\n");
  // A lookup that follows links returns "c" itself, so it is still the end of the chain. The
  // reference to "a" added next returns only because of that.
  EXPECT_EQ(s.find("c", true), s.find("c"));
  ASSERT_TRUE(s.add(a, "a", 0, &kov_undefined_section, 0));
}

// A long chain of aliases is followed to its end by a reference to its first name.
TEST(GenericLinkAdd, LongAliasChainsAreFollowed) {
  link_session s;
  kov_file* a = s.input("input.o");
  // Makes 21 names, alias0 to alias20; the first 20 become indirect and alias20 is the end of the
  // chain.
  std::vector<std::string> names;
  for (int i = 0; i <= 20; ++i) names.push_back("alias" + std::to_string(i));
  // Built from the end: alias19 to alias20 first, alias0 to alias1 last, so each alias points to a
  // name the table already has.
  for (int i = 20; i > 0; --i)
    ASSERT_TRUE(s.add(a, names[i - 1].c_str(), KOV_SYM_INDIRECT, &kov_indirect_section, 0, names[i].c_str()));
  ASSERT_TRUE(s.add(a, "alias0", 0, &kov_undefined_section, 0));
  // Defining the alias itself is a conflict while its target is merely undefined, as in the action
  // table. It is reported but does not fail, and the chain stays in place.
  ASSERT_TRUE(s.add(a, "alias0", KOV_SYM_GLOBAL, s.text(a), 0));
  EXPECT_EQ(joined(), "definition alias0 input.o");
  // A definition under the last name resolves the chain: following alias0 now ends at this defined
  // entry.
  ASSERT_TRUE(s.add(a, "alias20", KOV_SYM_GLOBAL, s.text(a), 0));
  EXPECT_EQ(s.find("alias0", true), s.find("alias20"));
  EXPECT_EQ(s.find("alias20")->state, LINK_SYM_DEFINED);
}

// An indirect symbol to a weak definition is replaced by a strong definition of the alias's target.
TEST(GenericLinkAdd, StrongDefinitionThroughAnAliasOfAWeakOne) {
  link_session s;
  kov_file* a = s.input("a.o");
  kov_file* b = s.input("b.o");
  // The weak target makes the difference. With an undefined target the strong definition of "f"
  // below would be reported as a duplicate; here it passes through the alias and replaces the weak
  // one.
  ASSERT_TRUE(s.add(a, "f@@V1", KOV_SYM_WEAK, s.text(a), 4));
  ASSERT_TRUE(s.add(a, "f", KOV_SYM_INDIRECT, &kov_indirect_section, 0, "f@@V1"));
  ASSERT_TRUE(s.add(b, "f", KOV_SYM_GLOBAL, s.text(b), 8));
  EXPECT_EQ(joined(), "");
  kov_link_symbol_entry* target = s.find("f@@V1");
  EXPECT_EQ(target->state, LINK_SYM_DEFINED);
  // The target now points into b.o, so the new definition went to "f@@V1" and not to the alias
  // "f".
  EXPECT_EQ(target->u.defined.section, s.text(b));
  // A second alias to the same target is no conflict.
  ASSERT_TRUE(s.add(b, "f", KOV_SYM_INDIRECT, &kov_indirect_section, 0, "f@@V1"));
  // In the action table the second alias is reported because it names another target than the
  // first; here both name "f@@V1".
  EXPECT_EQ(joined(), "");
}

TEST(GenericLinkAdd, WarningIsGivenOnceAtTheFirstReference) {
  link_session s;
  kov_file* lib = s.input("lib.o");
  kov_file* user = s.input("user.o");
  // Defined before the warning arrives, with no reference yet, so the warning has nobody to be
  // told to and waits in front of the definition.
  ASSERT_TRUE(s.add(lib, "gets", KOV_SYM_GLOBAL, s.text(lib), 0));
  ASSERT_TRUE(s.add(lib, "gets", KOV_SYM_WARNING, &kov_undefined_section, 0, "gets is dangerous"));
  EXPECT_EQ(joined(), "");
  ASSERT_TRUE(s.add(user, "gets", 0, &kov_undefined_section, 0));
  // Silent: the reference before it used the text up. The event names user.o, the file that refers
  // to the symbol, not the one that carries the warning.
  ASSERT_TRUE(s.add(user, "gets", 0, &kov_undefined_section, 0));
  EXPECT_EQ(joined(), "warning gets is dangerous gets user.o");
  // The definition behind the warning is the one lookups that follow links see.
  EXPECT_EQ(s.find("gets", true)->state, LINK_SYM_DEFINED);
  // Once given, the text is gone from the warning entry.
  EXPECT_EQ(s.find("gets")->u.indirect.warning, nullptr);
}

TEST(GenericLinkAdd, WarningTextIsCopiedWhenAsked) {
  link_session s;
  kov_file* lib = s.input("lib.o");
  std::string text = "do not use";
  ASSERT_TRUE(s.add(lib, "old_api", KOV_SYM_WARNING, &kov_undefined_section, 0, text.c_str()));
  kov_link_symbol_entry* w = s.find("old_api");
  ASSERT_EQ(w->state, LINK_SYM_WARNING);
  // Compares addresses: the entry must hold its own copy, since the caller's string may be gone
  // before the warning is given.
  EXPECT_NE(w->u.indirect.warning, text.c_str());
  EXPECT_STREQ(w->u.indirect.warning, "do not use");
}

TEST(GenericLinkAdd, SlimLtoObjectsNeedThePlugin) {
  struct row {
    const char* name;
    unsigned output_kind;
    bool reported;
  };
  // Two or three leading underscores are recognised, one or four are not. A relocatable link takes
  // the same name without a message, as its output can still be linked later.
  const row rows[] = {
      {"__zul_lto_slim", KOV_LINK_OUTPUT_PDE, true},
      {"___zul_lto_slim", KOV_LINK_OUTPUT_SHARED, true},
      {"____zul_lto_slim", KOV_LINK_OUTPUT_PDE, false},
      {"_zul_lto_slim", KOV_LINK_OUTPUT_PDE, false},
      {"__zul_lto_slim", KOV_LINK_OUTPUT_RELOCATABLE, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    link_session s;
    s.info.output_kind = r.output_kind;
    kov_file* a = s.input("slim.o");
    bool ok = false;
    // The marker is a common symbol of one byte. The message is all that happens: the add succeeds
    // and the common is entered as any other.
    std::string message = stderr_of([&] { ok = s.add(a, r.name, KOV_SYM_GLOBAL, &kov_common_section, 1); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(message, r.reported ? "KOV: slim.o: plugin needed to handle lto object\n" : "");
    EXPECT_EQ(s.find(r.name)->state, LINK_SYM_COMMON);
  }
}

TEST(GenericLinkAdd, NoticeSeesTheSymbolAndCanStopTheLink) {
  link_session s;
  kov_file* a = s.input("a.o");
  // A set of names to watch. The entry function must allocate when it is handed no entry, which
  // lets a larger entry type pass its own storage in; here the plain entry is enough.
  kov_hash_table notice{};
  ASSERT_TRUE(kov_hash_table_init(
      &notice,
      [](kov_hash_entry* e, kov_hash_table* t, const char* key) {
        if (e == nullptr) e = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(t, sizeof(kov_hash_entry)));
        return kov_hash_new_entry(e, t, key);
      },
      sizeof(kov_hash_entry), 31));
  // The third argument creates the entry; being in the table is what makes a name watched.
  kov_hash_find(&notice, "watched", true, false);
  s.info.notice_hash = &notice;
  ASSERT_TRUE(s.add(a, "watched", KOV_SYM_GLOBAL, s.text(a), 0));
  // Not in the table, so no event is recorded for it.
  ASSERT_TRUE(s.add(a, "other", KOV_SYM_GLOBAL, s.text(a), 0));
  EXPECT_EQ(joined(), "notice watched");
  notice_answer = false;
  // A false answer fails the add, for a reference just as for a definition.
  EXPECT_FALSE(s.add(a, "watched", 0, &kov_undefined_section, 0));
  s.info.notice_hash = nullptr;
  // With notice_all set the callback is asked without any table of names, so "third" is noticed
  // although nobody listed it.
  s.info.notice_all = 1;
  events.clear();
  EXPECT_FALSE(s.add(a, "third", 0, &kov_undefined_section, 0));
  EXPECT_EQ(joined(), "notice third");
  // The entry exists already when the callback is asked, but the refusal comes before its state is
  // changed.
  EXPECT_EQ(s.find("third")->state, LINK_SYM_NEW);
  // The table is a local of the test, released here after info has stopped pointing to it.
  kov_hash_table_release(&notice);
}

// A symbol a linker script gave a value is still open to the definition of an input.
TEST(GenericLinkAdd, ScriptDefinitionsGiveWayToInputs) {
  link_session s;
  kov_file* a = s.input("a.o");
  // Set up as a linker script's assignment leaves it: defined in the absolute section, with both
  // marks set.
  kov_link_symbol_entry* e = kov_link_lookup_symbol(s.table, "_end", true, true, false);
  e->state = LINK_SYM_DEFINED;
  e->script_defined = 1;
  e->linker_defined = 1;
  e->u.defined.section = &kov_absolute_section;
  ASSERT_TRUE(s.add(a, "_end", KOV_SYM_GLOBAL, s.text(a), 0x40));
  // Without the script mark this would be a second strong definition and give a "definition"
  // event.
  EXPECT_EQ(joined(), "");
  EXPECT_EQ(e->u.defined.section, s.text(a));
  // Both marks go with the old value, so from here on the entry counts as the input's own
  // definition.
  EXPECT_EQ(e->script_defined, 0u);
  EXPECT_EQ(e->linker_defined, 0u);
}

TEST(GenericLinkAdd, GivenEntryIsUsedAndReturned) {
  link_session s;
  kov_file* a = s.input("a.o");
  kov_link_symbol_entry* chosen = kov_link_lookup_symbol(s.table, "chosen", true, true, false);
  // The last argument works both ways: an entry passed in is used in place of a lookup by name,
  // and the entry used is passed back.
  kov_link_symbol_entry* entry = chosen;
  ASSERT_TRUE(_kov_generic_link_add_one_symbol(&s.info, a, "named", KOV_SYM_GLOBAL, s.text(a), 0, nullptr, false,
                                               false, &entry));
  EXPECT_EQ(entry, chosen);
  EXPECT_EQ(chosen->state, LINK_SYM_DEFINED);
  // The name given along with a chosen entry is not entered, so the table knows nothing of
  // "named".
  EXPECT_EQ(s.find("named"), nullptr);
  // A warning takes the entry's place, and the caller gets the warning entry.
  entry = nullptr;
  ASSERT_TRUE(_kov_generic_link_add_one_symbol(&s.info, a, "chosen", KOV_SYM_WARNING, &kov_undefined_section, 0,
                                               "careful", false, false, &entry));
  EXPECT_EQ(entry, s.find("chosen"));
  EXPECT_EQ(entry->state, LINK_SYM_WARNING);
  // The old entry lives on behind the warning at the same address, so pointers to it taken earlier
  // still reach the real symbol. A lookup by name now finds the warning entry first.
  EXPECT_EQ(entry->u.indirect.target, chosen);
}

TEST(GenericLinkAdd, SymbolWithoutASectionIsReportedAndTakenAsAReference) {
  link_session s;
  kov_file* a = s.input("a.o");
  bool ok = false;
  // A null section gives one assertion report on standard error, then the symbol is treated as a
  // reference, so that the link can go on.
  EXPECT_EQ(assertion_reports([&] { ok = s.add(a, "lost", KOV_SYM_GLOBAL, nullptr, 0); }), 1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(s.find("lost")->state, LINK_SYM_UNDEFINED);
}

// ---------------------------------------------------------------------------------------------------------------
// A file's symbol list

using kovtest::make_symbol;

// Runs a whole symbol list through the adder: what is entered, what is passed over, and which
// input records point to their entries afterwards.
TEST(GenericLinkAddFile, GlobalsOfAnObjectAreEntered) {
  link_session s;
  kov_file* f = s.input("obj.o");
  kov_symbol* local = make_symbol(f, "local", KOV_SYM_LOCAL, s.text(f), 0);
  kov_symbol* global = make_symbol(f, "global", KOV_SYM_GLOBAL, s.text(f), 4);
  kov_symbol* ref = make_symbol(f, "ref", 0, &kov_undefined_section, 0);
  // Flags 0: the common section alone makes it a symbol to enter, and its value 12 is the size.
  kov_symbol* common = make_symbol(f, "common", 0, &kov_common_section, 12);
  kov_symbol* alias = make_symbol(f, "alias", KOV_SYM_INDIRECT, &kov_indirect_section, 0);
  kov_symbol* aliased = make_symbol(f, "aliased", 0, &kov_undefined_section, 0);
  kov_symbol* text = make_symbol(f, "avoid this", KOV_SYM_WARNING, &kov_undefined_section, 0);
  kov_symbol* warned = make_symbol(f, "warned", 0, &kov_undefined_section, 0);
  // The order matters: the adder takes an indirect or warning symbol together with the one that
  // follows it, so alias must stand before aliased and text before warned.
  kovtest::set_symbol_list(f, {local, global, ref, common, alias, aliased, text, warned});
  ASSERT_TRUE(kov_link_add_file_symbols_generic(f, &s.info)) << kov_error_text(kov_last_error()) << f->format;

  EXPECT_EQ(s.find("local"), nullptr);
  EXPECT_EQ(local->user_data.p, nullptr);
  EXPECT_EQ(s.find("global")->state, LINK_SYM_DEFINED);
  // A symbol that was entered points to its entry through user_data, which spares later steps the
  // lookup by name; a local one keeps a null pointer.
  EXPECT_EQ(global->user_data.p, s.find("global"));
  EXPECT_EQ(s.find("ref")->state, LINK_SYM_UNDEFINED);
  EXPECT_EQ(s.find("common")->state, LINK_SYM_COMMON);
  EXPECT_NE(common->flags & KOV_SYM_OLD_COMMON, 0u);
  // The symbol after an indirect one is its target; the one after a warning is the symbol warned about.
  EXPECT_EQ(s.find("alias")->state, LINK_SYM_INDIRECT);
  EXPECT_EQ(s.find("alias")->u.indirect.target, s.find("aliased"));
  // Used up as the target's name of the symbol before it, so it is not entered for itself and gets
  // no back pointer, although the table has an entry of that name.
  EXPECT_EQ(aliased->user_data.p, nullptr);
  EXPECT_EQ(s.find("warned")->state, LINK_SYM_WARNING);
  EXPECT_STREQ(s.find("warned")->u.indirect.warning, "avoid this");
  // The name of a warning symbol is its text and must not turn up as a symbol in the table.
  EXPECT_EQ(s.find("avoid this"), nullptr);

  // The output keeps the input's own records, since both are of one vector.
  auto* g = reinterpret_cast<kov_generic_link_entry*>(s.find("global"));
  // The cast holds because the table came from the generic vector, whose entries extend the common
  // link entry with the output's record.
  EXPECT_EQ(g->output_symbol, global);
  EXPECT_FALSE(g->written);
}

// A file linked again keeps no back pointer of the earlier link (its entries are gone): symbols consumed as an
// indirect target, and globals without a name, point nowhere.
TEST(GenericLinkAddFile, BackPointersOfAnEarlierLinkAreForgotten) {
  link_session s;
  kov_file* f = s.input("again.o");
  kov_symbol* alias = make_symbol(f, "alias", KOV_SYM_INDIRECT, &kov_indirect_section, 0);
  kov_symbol* aliased = make_symbol(f, "aliased", 0, &kov_undefined_section, 0);
  kov_symbol* unnamed = make_symbol(f, nullptr, KOV_SYM_GLOBAL, s.text(f), 0);
  kovtest::set_symbol_list(f, {alias, aliased, unnamed});
  // Any address that is not null will do as a leftover: the test looks only at whether each
  // pointer was replaced or cleared.
  int earlier_entry = 0;
  for (kov_symbol* p : {alias, aliased, unnamed}) p->user_data.p = &earlier_entry;
  ASSERT_TRUE(kov_link_add_file_symbols_generic(f, &s.info));
  EXPECT_EQ(alias->user_data.p, s.find("alias"));
  EXPECT_EQ(aliased->user_data.p, nullptr);
  EXPECT_EQ(unnamed->user_data.p, nullptr);
}

// Which record of a symbol the output keeps: a definition over a reference, a common only over a reference.
TEST(GenericLinkAddFile, OutputSymbolPrefersTheMoreTellingRecord) {
  // The same name comes from two files, each row giving flags and section of both records, and
  // which of the two the entry must keep.
  struct row {
    kov_symbol_flags first_flags;
    int first_section;  // 0 undefined, 1 common, 2 text
    kov_symbol_flags second_flags;
    int second_section;
    int kept;  // 1 or 2
  };
  // For example {0, 0, KOV_SYM_GLOBAL, 2, 2} is a reference followed by a definition: the second
  // record is kept. {KOV_SYM_GLOBAL, 2, 0, 1, 1} is a definition followed by a common: the first
  // stays.
  const row rows[] = {
      {0, 0, KOV_SYM_GLOBAL, 2, 2}, {KOV_SYM_GLOBAL, 2, 0, 0, 1}, {0, 0, 0, 1, 2},
      {0, 1, 0, 0, 1},              {KOV_SYM_GLOBAL, 2, 0, 1, 1}, {0, 1, KOV_SYM_GLOBAL, 2, 2},
  };
  for (const row& r : rows) {
    link_session s;
    kov_file* a = s.input("a.o");
    kov_file* b = s.input("b.o");
    auto section = [&](kov_file* f, int k) {
      return k == 0 ? &kov_undefined_section : k == 1 ? &kov_common_section : s.text(f);
    };
    kov_symbol* first = make_symbol(a, "x", r.first_flags, section(a, r.first_section), 4);
    kov_symbol* second = make_symbol(b, "x", r.second_flags, section(b, r.second_section), 4);
    kovtest::set_symbol_list(a, {first});
    kovtest::set_symbol_list(b, {second});
    ASSERT_TRUE(kov_link_add_file_symbols_generic(a, &s.info));
    ASSERT_TRUE(kov_link_add_file_symbols_generic(b, &s.info));
    auto* e = reinterpret_cast<kov_generic_link_entry*>(s.find("x"));
    EXPECT_EQ(e->output_symbol, r.kept == 1 ? first : second) << r.first_section << " then " << r.second_section;
  }
}

// With an output of another format the table does not keep the input's records.
TEST(GenericLinkAddFile, OtherFormatsKeepNoOutputSymbol) {
  link_session s;
  static const kov_target_vector other = kovtest::make_test_vector(1, "generic-link-other", 0);
  // Changed after the session is made, so the table is still the generic one and only the
  // comparison of the vectors of input and output differs.
  s.output->target = &other;
  kov_file* f = s.input("obj.o");
  kov_symbol* global = make_symbol(f, "global", KOV_SYM_GLOBAL, s.text(f), 4);
  kovtest::set_symbol_list(f, {global});
  ASSERT_TRUE(kov_link_add_file_symbols_generic(f, &s.info));
  EXPECT_EQ(reinterpret_cast<kov_generic_link_entry*>(s.find("global"))->output_symbol, nullptr);
  // The back pointer does not depend on the output's format, unlike the kept record.
  EXPECT_EQ(global->user_data.p, s.find("global"));
}

// A constructor the link does nothing with (a set element meeting a new entry) keeps no back pointer.
TEST(GenericLinkAddFile, UnresolvedConstructorsPassThrough) {
  link_session s;
  kov_file* f = s.input("obj.o");
  kov_symbol* ctor = make_symbol(f, "__CTOR_LIST__", KOV_SYM_CONSTRUCTOR, s.text(f), 0);
  // Starts out pointing somewhere, so that the null found after the add shows it was cleared.
  ctor->user_data.p = ctor;
  kovtest::set_symbol_list(f, {ctor});
  ASSERT_TRUE(kov_link_add_file_symbols_generic(f, &s.info));
  EXPECT_EQ(joined(), "set __CTOR_LIST__ 0");
  EXPECT_EQ(ctor->user_data.p, nullptr);
}

TEST(GenericLinkAddFile, OnlyObjectsAndArchivesCanBeAdded) {
  link_session s;
  // Made directly and not through input(), which would set the format to object. The session does
  // not own it, so the test deletes it at the end.
  kov_file* f = kov_file_new();
  f->target = s.output->target;
  kov_set_error(KOV_ERR_NONE);
  EXPECT_FALSE(kov_link_add_file_symbols_generic(f, &s.info));
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  kov_assign_format(f, KOV_FORMAT_CORE);
  EXPECT_FALSE(kov_link_add_file_symbols_generic(f, &s.info));
  EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT);
  kov_file_delete(f);
}

// ---------------------------------------------------------------------------------------------------------------
// Generic link slots

TEST(GenericLinkSlots, DefaultVectorHoldsTheGenericFillers) {
  // Compares addresses of functions: later tests call through these slots and so reach the generic
  // implementations.
  const kov_target_vector& v = link_session::generic_vector();
  EXPECT_EQ(v.link_symbols_only, &kov_generic_link_symbols_only);
  EXPECT_EQ(v.define_common, &kov_generic_place_common);
  EXPECT_EQ(v.define_bounds_symbols, &kov_generic_define_section_bound_symbol);
  EXPECT_EQ(kov_vec_elf64_littleaarch64.define_common, &kov_generic_place_common);
}

TEST(GenericLinkSlots, SymbolsOnlySection) {
  link_session s;
  kov_file* f = s.input("syms.o");
  kov_section* text = s.text(f);
  text->vma = 0x8000;
  // Called through the output's vector, as a link would for an input that is to give its symbols
  // but none of its contents.
  s.output->target->link_symbols_only(text, &s.info);
  EXPECT_EQ(text->info_type, KOV_SEC_INFO_JUST_SYMS);
  EXPECT_EQ(text->output_section, &kov_absolute_section);
  // With the absolute section as output and the old address as offset, a symbol at 0x10 in this
  // section still resolves to 0x8010.
  EXPECT_EQ(text->output_offset, 0x8000u);
  // Such a section is not one the link discarded.
  EXPECT_FALSE(kov_is_discarded_section(text));
}

TEST(GenericLinkSlots, PlacingCommons) {
  struct row {
    uint64_t section_size;
    uint32_t section_power;
    uint64_t symbol_size;
    uint32_t symbol_power;
    uint64_t value, size_after;
    uint32_t power_after;
  };
  // In the first row the section ends at 3 and the symbol wants 16-byte alignment: its value
  // becomes 16, and 16 more bytes make the section 32 long. Its own alignment power rises from 0
  // to 4.
  const row rows[] = {
      {3, 0, 16, 4, 16, 32, 4},  // rounded up to the symbol's alignment
      {3, 0, 1, 0, 3, 4, 0},     // no alignment asked: not padded
      {8, 3, 4, 2, 8, 12, 3},    // the section's larger alignment stays
      {0, 0, 8, 3, 0, 8, 3},
  };
  for (const row& r : rows) {
    link_session s;
    kov_file* a = s.input("a.o");
    ASSERT_TRUE(s.add(a, "buf", KOV_SYM_GLOBAL, &kov_common_section, r.symbol_size));
    kov_link_symbol_entry* e = s.find("buf");
    kov_section* section = e->u.common.info->section;
    // Both flags are set on purpose, to show below that placing a common takes them away: the
    // section then holds allocated space without contents in the file.
    section->flags |= KOV_SEC_IS_COMMON | KOV_SEC_HAS_CONTENTS;
    section->size = r.section_size;
    section->alignment_power = r.section_power;
    // Set by hand, because the adder derives the power from the size and some rows pair them
    // differently.
    e->u.common.info->alignment_power = r.symbol_power;
    ASSERT_TRUE(s.output->target->define_common(s.output, &s.info, e));
    EXPECT_EQ(e->state, LINK_SYM_DEFINED);
    EXPECT_EQ(e->u.defined.section, section);
    EXPECT_EQ(e->u.defined.value, r.value);
    EXPECT_EQ(section->size, r.size_after);
    EXPECT_EQ(section->alignment_power, r.power_after);
    EXPECT_EQ(section->flags & (KOV_SEC_IS_COMMON | KOV_SEC_HAS_CONTENTS), 0u);
    EXPECT_NE(section->flags & KOV_SEC_ALLOC, 0u);
  }
}

TEST(GenericLinkSlots, PlacingAnythingButACommonIsRefused) {
  link_session s;
  kov_file* a = s.input("a.o");
  ASSERT_TRUE(s.add(a, "f", KOV_SYM_GLOBAL, s.text(a), 4));
  bool ok = true;
  // Called directly with a defined symbol. It gives one assertion report and false, and the value
  // 4 shows that the definition was not touched.
  EXPECT_EQ(assertion_reports([&] { ok = kov_generic_place_common(s.output, &s.info, s.find("f")); }), 1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(s.find("f")->u.defined.value, 4u);
}

// Start and stop symbols are defined for a section only if somebody refers to them and nobody else
// defines them. The result is the entry when it was defined here, and nullptr otherwise.
TEST(GenericLinkSlots, SectionBoundSymbols) {
  link_session s;
  kov_file* a = s.input("a.o");
  kov_section* data = kov_add_new_section_flags(a, "my_data", KOV_SEC_ALLOC | KOV_SEC_DATA);
  ASSERT_TRUE(s.add(a, "__start_my_data", 0, &kov_undefined_section, 0));
  ASSERT_TRUE(s.add(a, "__stop_my_data", KOV_SYM_WEAK, &kov_undefined_section, 0));
  ASSERT_TRUE(s.add(a, "__start_defined", KOV_SYM_GLOBAL, s.text(a), 8));
  kov_link_symbol_entry* start = s.find("__start_my_data");
  ASSERT_TRUE(s.add(a, "__start_scripted", 0, &kov_undefined_section, 0));
  // Still undefined, but claimed by a linker script; the mark alone must keep the slot from
  // defining it.
  s.find("__start_scripted")->script_defined = 1;

  auto define = s.output->target->define_bounds_symbols;
  EXPECT_EQ(define(&s.info, "__start_my_data", data), start);
  EXPECT_EQ(start->state, LINK_SYM_DEFINED);
  EXPECT_EQ(start->u.defined.section, data);
  EXPECT_EQ(start->u.defined.value, 0u);
  // A weak reference is enough to have the symbol defined.
  EXPECT_NE(define(&s.info, "__stop_my_data", data), nullptr);
  EXPECT_EQ(define(&s.info, "__start_defined", data), nullptr);
  EXPECT_EQ(define(&s.info, "__start_scripted", data), nullptr);
  EXPECT_EQ(define(&s.info, "__start_nobody_asked", data), nullptr);
  // The lookup inside must not create the entry, or names nobody refers to would end up in the
  // table.
  EXPECT_EQ(s.find("__start_nobody_asked"), nullptr);
}

TEST(GenericLinkSlots, ByteOrderCheck) {
  static const kov_target_vector little = kovtest::make_test_vector(0, "order-little", 0, KOV_LITTLE_ENDIAN);
  static const kov_target_vector big = kovtest::make_test_vector(0, "order-big", 0, KOV_BIG_ENDIAN);
  // Unknown byte order agrees with anything, on the input's side as well as on the output's.
  static const kov_target_vector unknown = kovtest::make_test_vector(0, "order-unknown", 0, KOV_UNKNOWN_ENDIAN);
  struct row {
    const kov_target_vector* input;
    const kov_target_vector* output;
    const char* message;
  };
  const row rows[] = {
      {&little, &little, nullptr},
      {&big, &big, nullptr},
      {&unknown, &big, nullptr},
      {&little, &unknown, nullptr},
      {&little, &big, "KOV: in.o: compiled for a little endian system and target is big endian\n"},
      {&big, &little, "KOV: in.o: compiled for a big endian system and target is little endian\n"},
  };
  for (const row& r : rows) {
    link_session s(r.output);
    kov_file* in = s.input("in.o");
    // The session gives its inputs the output's vector, so the input's own one is put in
    // afterwards.
    in->target = r.input;
    kov_set_error(KOV_ERR_NONE);
    bool ok = false;
    std::string message = stderr_of([&] { ok = kov_link_check_byte_order(in, &s.info); });
    EXPECT_EQ(ok, r.message == nullptr);
    EXPECT_EQ(message, r.message != nullptr ? r.message : "");
    // The error is set only on a mismatch; a check that passes leaves the cleared error alone.
    EXPECT_EQ(kov_last_error(), r.message != nullptr ? KOV_ERR_WRONG_FORMAT : KOV_ERR_NONE);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Real objects and archives made by clang and llvm-ar

// The AArch64 ELF vector with the generic adder in its link_add_symbols slot. The ELF linker, which that slot holds
// for the real vector, is not part of the library; this copy lets archive members be pulled through the generic
// member test, which adds a member through its own vector's slot. Files opened by this vector's name are
// recognised by it, and the members of an archive opened so inherit it.
const kov_target_vector& generic_linking_elf_vector() {
  static const kov_target_vector v = [] {
    kov_target_vector copy = kov_vec_elf64_littleaarch64;
    // A name of its own, so that open() can ask for this copy while the real vector is installed
    // beside it.
    copy.name = "elf64-littleaarch64-generic-link";
    copy.link_add_symbols = kov_link_add_file_symbols_generic;
    return copy;
  }();
  return v;
}

// Compiles the sources and builds the archives once for the suite; each test then installs the
// target vectors, opens the files it needs and adds them to a session of its own. Without the
// tools the tests are skipped. Opened files belong to the fixture and are closed after the test
// body, when its session is already gone.
class GenericLinkArchive : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    tools = kovtest::tool_exists("clang") && kovtest::tool_exists("llvm-ar");
    // Leaves dir null, which TearDownTestSuite can delete as it is.
    if (!tools) return;
    dir = new kovtest::scratch_dir;
    const std::pair<const char*, const char*> sources[] = {
        {"main", "extern int alpha(void); extern int weak_fn(void) __attribute__((weak));\n"
                 "extern int shared_buffer[8];\n"
                 "int main(void) { return alpha() + (weak_fn ? weak_fn() : 0) + shared_buffer[1]; }\n"},
        {"a", "extern int beta(void);\nint alpha(void) { return beta() + 1; }\n"},
        {"b", "extern int gamma_fn(void);\nint beta(void) { return gamma_fn() + 2; }\n"},
        {"g", "int gamma_fn(void) { return 7; }\n"},
        {"w", "int weak_fn(void) { return 3; }\n"},
        {"unused", "int unused_fn(void) { return 4; }\n"},
        {"c", "int shared_buffer[8];\nint other_common;\n"},
    };
    for (const auto& [name, text] : sources) {
      kovtest::write_file(dir->file(std::string(name) + ".c"), text);
      // With -fcommon the two variables in c.c become commons, which the archive tests depend on.
      // A command that fails turns tools off, so the remaining ones are not run and the tests are
      // skipped.
      tools = tools && run("clang --target=aarch64-none-elf -O1 -fcommon -c '" + dir->file(std::string(name) + ".c") +
                           "' -o '" + dir->file(std::string(name) + ".o") + "'");
    }
    // The archives are made from inside the directory. The flag s gives lib.a its symbol map, S
    // leaves nomap.a without one.
    std::string cd = "cd '" + dir->path() + "' && ";
    // Members in an order that needs more than one pass: gamma_fn is found only after b.o is in.
    tools = tools && run(cd + "llvm-ar rcs lib.a g.o w.o unused.o c.o b.o a.o") &&
            run(cd + "llvm-ar rcS nomap.a a.o b.o");
    // The magic string alone is a complete archive with no members.
    kovtest::write_file(dir->file("empty.a"), std::string("!<arch>\n"));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static bool run(const std::string& command) { return kovtest::run(command); }

  void SetUp() override {
    if (!tools) GTEST_SKIP() << "clang and llvm-ar are needed";
    targets = std::make_unique<kovtest::installed_targets>(std::vector<const kov_target_vector*>{
        &generic_linking_elf_vector(), &kov_vec_elf64_littleaarch64});
  }
  // The files are closed while the vectors they were opened with are still installed.
  void TearDown() override {
    for (kov_file* f : opened) kov_close_file(f);
    targets.reset();
  }

  kov_file* open(const std::string& name, kov_file_format format) {
    kov_file* f = kov_open_for_reading(dir->file(name).c_str(), generic_linking_elf_vector().name);
    if (f == nullptr) return nullptr;
    // Kept before the format is checked, so that a file that is not recognised is closed as well.
    opened.push_back(f);
    return kov_recognize_format(f, format) ? f : nullptr;
  }

  // The archive members asked about so far, in order, without the prefix of seven characters:
  // "member a.o alpha" becomes "a.o alpha". Events accumulate over a session, so a second search
  // adds to the same list.
  std::vector<std::string> pulled() {
    std::vector<std::string> out;
    for (const std::string& e : events)
      if (e.rfind("member ", 0) == 0) out.push_back(e.substr(7));
    return out;
  }

  static inline kovtest::scratch_dir* dir = nullptr;
  static inline bool tools = false;
  std::unique_ptr<kovtest::installed_targets> targets;
  std::vector<kov_file*> opened;
};

// The symbols of main.o decide what is wanted: alpha strongly, weak_fn weakly, shared_buffer as an
// undefined array. The archive is then searched until no further member is needed.
TEST_F(GenericLinkArchive, StrongReferencesPullMembersAndTheirReferences) {
  link_session s(&generic_linking_elf_vector());
  kov_file* main_o = open("main.o", KOV_FORMAT_OBJECT);
  kov_file* lib = open("lib.a", KOV_FORMAT_ARCHIVE);
  ASSERT_NE(main_o, nullptr);
  ASSERT_NE(lib, nullptr);
  ASSERT_TRUE(lib->has_armap);
  ASSERT_TRUE(main_o->target->link_add_symbols(main_o, &s.info)) << kov_error_text(kov_last_error());
  EXPECT_EQ(s.find("alpha")->state, LINK_SYM_UNDEFINED);
  EXPECT_EQ(s.find("weak_fn")->state, LINK_SYM_UNDEFINED_WEAK);

  ASSERT_TRUE(lib->target->link_add_symbols(lib, &s.info)) << kov_error_text(kov_last_error());
  // a.o for alpha, then b.o for beta, then (in a later pass over the map) g.o for gamma_fn; never w.o for the weak
  // reference, unused.o, or c.o, whose common only answers a reference.
  EXPECT_EQ(pulled(), (std::vector<std::string>{"a.o alpha", "b.o beta", "g.o gamma_fn"}));
  for (const char* name : {"main", "alpha", "beta", "gamma_fn"}) {
    kov_link_symbol_entry* e = s.find(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->state, LINK_SYM_DEFINED) << name;
  }
  EXPECT_EQ(base_name(s.find("gamma_fn")->u.defined.section->owner), "g.o");
  EXPECT_EQ(s.find("weak_fn")->state, LINK_SYM_UNDEFINED_WEAK);
  EXPECT_EQ(s.find("unused_fn"), nullptr);
  EXPECT_EQ(s.find("other_common"), nullptr);

  // The common in c.o made the reference a common of the file that referenced it, of the common's size.
  kov_link_symbol_entry* buffer = s.find("shared_buffer");
  ASSERT_EQ(buffer->state, LINK_SYM_COMMON);
  // Eight ints of 4 bytes. 32 bytes would ask for power 5, but the alignment of a common stops at
  // 16 bytes, power 4.
  EXPECT_EQ(buffer->u.common.size, 32u);
  EXPECT_EQ(buffer->u.common.info->alignment_power, 4u);
  EXPECT_STREQ(buffer->u.common.info->section->name, "COMMON");
  EXPECT_EQ(buffer->u.common.info->section->owner, main_o);
  EXPECT_NE(buffer->u.common.info->section->flags & KOV_SEC_ALLOC, 0u);

  // The input's symbol records point back at their entries, and the output keeps the defining records.
  auto* alpha = reinterpret_cast<kov_generic_link_entry*>(s.find("alpha"));
  ASSERT_NE(alpha->output_symbol, nullptr);
  // Goes round in a circle: from the entry to the kept input record, and from the record's back
  // pointer to the same entry.
  EXPECT_EQ(alpha->output_symbol->user_data.p, s.find("alpha"));
  EXPECT_EQ(base_name(alpha->output_symbol->owner), "a.o");
}

// Adding the archive again pulls nothing more: every needed member is in.
TEST_F(GenericLinkArchive, SecondSearchPullsNothing) {
  link_session s(&generic_linking_elf_vector());
  kov_file* main_o = open("main.o", KOV_FORMAT_OBJECT);
  kov_file* lib = open("lib.a", KOV_FORMAT_ARCHIVE);
  ASSERT_TRUE(main_o != nullptr && lib != nullptr);
  ASSERT_TRUE(kov_link_add_file_symbols_generic(main_o, &s.info));
  ASSERT_TRUE(kov_link_add_file_symbols_generic(lib, &s.info));
  size_t first = pulled().size();
  ASSERT_TRUE(kov_link_add_file_symbols_generic(lib, &s.info));
  // The events are not cleared between the two searches, so an unchanged count means that the
  // second one pulled nothing.
  EXPECT_EQ(pulled().size(), first);
}

// A reference the linker itself made (no file holds it) is satisfied by a member's common: the member comes in.
TEST_F(GenericLinkArchive, LinkerReferenceToACommonPullsTheMember) {
  link_session s(&generic_linking_elf_vector());
  kov_file* lib = open("lib.a", KOV_FORMAT_ARCHIVE);
  ASSERT_NE(lib, nullptr);
  // The file argument is null. In the test of strong references main.o held the reference, and the
  // common could be made there without pulling c.o; here there is no file to put it in.
  ASSERT_TRUE(_kov_generic_link_add_one_symbol(&s.info, nullptr, "other_common", 0, &kov_undefined_section, 0,
                                               nullptr, true, false, nullptr));
  ASSERT_TRUE(kov_link_add_file_symbols_generic(lib, &s.info));
  EXPECT_EQ(pulled(), (std::vector<std::string>{"c.o other_common"}));
  EXPECT_EQ(s.find("other_common")->state, LINK_SYM_COMMON);
  // Nobody asked for this one: it comes in because a pulled member is added with its whole symbol
  // list.
  EXPECT_EQ(s.find("shared_buffer")->state, LINK_SYM_COMMON);
}

TEST_F(GenericLinkArchive, RefusedMemberStopsTheLink) {
  link_session s(&generic_linking_elf_vector());
  kov_file* main_o = open("main.o", KOV_FORMAT_OBJECT);
  kov_file* lib = open("lib.a", KOV_FORMAT_ARCHIVE);
  ASSERT_TRUE(main_o != nullptr && lib != nullptr);
  ASSERT_TRUE(kov_link_add_file_symbols_generic(main_o, &s.info));
  // Set after the session is made, since the constructor resets it.
  member_answer = false;
  EXPECT_FALSE(kov_link_add_file_symbols_generic(lib, &s.info));
  EXPECT_EQ(pulled(), (std::vector<std::string>{"a.o alpha"}));
  // The search stops at the first refusal: the member was asked about, as the event shows, but
  // none of its symbols were entered.
  EXPECT_EQ(s.find("alpha")->state, LINK_SYM_UNDEFINED);
}

TEST_F(GenericLinkArchive, ArchiveWithoutAMap) {
  link_session s(&generic_linking_elf_vector());
  kov_file* main_o = open("main.o", KOV_FORMAT_OBJECT);
  kov_file* nomap = open("nomap.a", KOV_FORMAT_ARCHIVE);
  ASSERT_TRUE(main_o != nullptr && nomap != nullptr);
  ASSERT_FALSE(nomap->has_armap);
  ASSERT_TRUE(kov_link_add_file_symbols_generic(main_o, &s.info));
  kov_set_error(KOV_ERR_NONE);
  // A missing map is an error and not a search without result; otherwise the references to members
  // would just stay undefined.
  EXPECT_FALSE(kov_link_add_file_symbols_generic(nomap, &s.info));
  EXPECT_EQ(kov_last_error(), KOV_ERR_NO_INDEX);
  EXPECT_STREQ(kov_error_text(kov_last_error()), "archive has no index; run ranlib to add one");
  EXPECT_EQ(pulled(), std::vector<std::string>{});

  // An empty archive needs no map.
  kov_file* empty = open("empty.a", KOV_FORMAT_ARCHIVE);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(kov_link_add_file_symbols_generic(empty, &s.info));
}

// Without a map, an archive whose first member header is damaged is not taken for an empty one.
TEST_F(GenericLinkArchive, DamagedArchiveWithoutAMapIsNoEmptyArchive) {
  std::string bytes = "!<arch>\nthis is not a member header at all, it is just text that runs on for a while...\n";
  // The magic is right, so the file is recognised as an archive; the text after it stands where
  // the first member header should be.
  kovtest::write_file(dir->file("damaged.a"), bytes);
  link_session s(&generic_linking_elf_vector());
  kov_file* damaged = open("damaged.a", KOV_FORMAT_ARCHIVE);
  ASSERT_NE(damaged, nullptr);
  EXPECT_FALSE(kov_link_add_file_symbols_generic(damaged, &s.info));
}

// The map search asks the member test about every entry that an undefined or common entry of the table names; an
// auto-import link also asks about "__imp_" + name for a reference to name.
TEST_F(GenericLinkArchive, MemberTestIsAskedForReferencedNames) {
  kovtest::write_file(dir->file("imp.c"), "int __imp_alpha(void) { return 9; }\nint alpha(void) { return 1; }\n");
  // The old archive is removed first, because llvm-ar with r would update an existing one instead
  // of making it anew.
  ASSERT_TRUE(run("clang --target=aarch64-none-elf -O1 -c '" + dir->file("imp.c") + "' -o '" + dir->file("imp.o") +
                  "' && cd '" + dir->path() + "' && rm -f imp.a && llvm-ar rcs imp.a imp.o"));
  // Static, so that the member test can use it without a capture and still convert to a function
  // pointer. It outlives a row and is cleared for each.
  static std::vector<std::string> asked;
  // Writes down what it is asked and answers that the member is not needed, so nothing is pulled
  // and the table stays as main.o left it.
  auto record = [](kov_file* member, kov_link_info*, kov_link_symbol_entry* entry, const char* name, bool* needed) {
    asked.push_back(base_name(member) + " " + name + " for " + entry->root.key);
    *needed = false;
    return true;
  };
  struct row {
    int auto_import;
    std::vector<std::string> asked;
  };
  // The entry is alpha both times; only the name looked up in the map changes, and the "__imp_"
  // one is asked first. The other references of main.o are not asked about, as the map of imp.a
  // does not have their names.
  const row rows[] = {
      {0, {"imp.o alpha for alpha"}},
      {1, {"imp.o __imp_alpha for alpha", "imp.o alpha for alpha"}},
  };
  for (const row& r : rows) {
    asked.clear();
    link_session s(&generic_linking_elf_vector());
    s.info.pei386_auto_import = r.auto_import;
    kov_file* main_o = open("main.o", KOV_FORMAT_OBJECT);
    kov_file* imp = open("imp.a", KOV_FORMAT_ARCHIVE);
    ASSERT_TRUE(main_o != nullptr && imp != nullptr);
    ASSERT_TRUE(kov_link_add_file_symbols_generic(main_o, &s.info));
    ASSERT_TRUE(kov_link_search_archive_map(imp, &s.info, record));
    EXPECT_EQ(asked, r.asked);
  }
}

// An archive whose map says many times over that one member defines names it does not define: the member is
// turned down once, not scanned again for every entry of the map.
std::string archive_header(const std::string& name, size_t size) {
  // Each field is left-justified and blank-padded to its width; a longer value is cut at the width.
  const auto field = [](std::string text, size_t width) {
    // The one call does both: it pads a shorter text with blanks and cuts a longer one.
    text.resize(width, ' ');
    return text;
  };
  // The fields are name, date, owner, group, mode and size: 16 + 12 + 6 + 6 + 8 + 10 bytes, and 2
  // for the end mark make the 60 that the offset computation below counts on.
  return field(name, 16) + field("0", 12) + field("0", 6) + field("0", 6) + field("644", 8) +
         field(std::to_string(size), 10) + "`\n";
}

// The counts and offsets of the archive map are big-endian whatever the target is: 40000 is
// written as the bytes 00 00 9c 40.
void put_be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

TEST_F(GenericLinkArchive, MapNamingOneMemberManyTimesIsSearchedInLinearTime) {
  constexpr int DEFINED = 4000;
  constexpr uint32_t ENTRIES = 40000;
  std::string source;
  // The member defines d0 to d3999, while the map will claim u0 to u39999 for it: no name of the
  // map is really there.
  for (int i = 0; i < DEFINED; ++i) source += "int d" + std::to_string(i) + " = 1;\n";
  kovtest::write_file(dir->file("many.c"), source);
  ASSERT_TRUE(run("clang --target=aarch64-none-elf -c '" + dir->file("many.c") + "' -o '" + dir->file("many.o") + "'"));
  std::vector<uint8_t> object = kovtest::read_file(dir->file("many.o"));
  ASSERT_FALSE(object.empty());

  std::string names;
  // The zero is appended as a character, so each name in the map is terminated.
  for (uint32_t i = 0; i < ENTRIES; ++i) names += "u" + std::to_string(i) + '\0';
  std::string map;
  put_be32(map, ENTRIES);
  // A count of 4 bytes, 4 bytes of offset for each entry, then the names, which come to 268890
  // bytes: 428894 in all.
  size_t map_size = 4 + 4 * size_t{ENTRIES} + names.size();
  // Where the member's header will stand: after the 8 bytes of magic, the map's 60-byte header and
  // the map itself, rounded up to an even size. With the map's 428894 bytes that is 428962. It
  // must agree with the padding below, or the map would point beside the header.
  auto member_at = static_cast<uint32_t>(8 + 60 + map_size + (map_size & 1));
  for (uint32_t i = 0; i < ENTRIES; ++i) put_be32(map, member_at);
  map += names;
  std::string bytes = "!<arch>\n" + archive_header("/", map.size()) + map;
  // Archive members start at even offsets; the padding byte is not counted in the size field of
  // the header.
  if (bytes.size() & 1) bytes += '\n';
  bytes += archive_header("many.o/", object.size());
  bytes.append(object.begin(), object.end());
  if (bytes.size() & 1) bytes += '\n';
  kovtest::write_file(dir->file("lying.a"), bytes);

  link_session s(&generic_linking_elf_vector());
  kov_file* main_o = open("main.o", KOV_FORMAT_OBJECT);
  kov_file* lying = open("lying.a", KOV_FORMAT_ARCHIVE);
  ASSERT_TRUE(main_o != nullptr && lying != nullptr);
  ASSERT_TRUE(lying->has_armap);
  // Each name of the map is referenced, so that no entry can be passed over for lack of an
  // undefined symbol and the member is considered for all of them.
  for (uint32_t i = 0; i < ENTRIES; ++i) {
    std::string name = "u" + std::to_string(i);
    ASSERT_TRUE(_kov_generic_link_add_one_symbol(&s.info, main_o, name.c_str(), KOV_SYM_NO_FLAGS,
                                                 &kov_undefined_section, 0, nullptr, true, false, nullptr));
  }
  auto start = std::chrono::steady_clock::now();
  // The clock runs over the archive search alone; compiling the member and entering the references
  // are left out.
  ASSERT_TRUE(kov_link_add_file_symbols_generic(lying, &s.info)) << kov_error_text(kov_last_error());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The map is not believed: the member is judged by its own symbols, defines nothing that is
  // wanted and stays out, without an error.
  EXPECT_EQ(pulled(), std::vector<std::string>{});
  // Scanning the member once per entry makes 160 million lookups; once in all, a few thousand.
  EXPECT_LT(seconds, 2.0);
}

}  // namespace
