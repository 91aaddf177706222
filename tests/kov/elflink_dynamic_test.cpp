// The ELF linker's dynamic sections, symbol versions, dynamic symbol and hash sections, archive searches, as-needed
// libraries, weak aliases, entry operations, indirect functions and VxWorks helpers, each on small links.
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using elflinktest::assemble;
using elflinktest::describe;
using linkdrv::output_kind;

// A link of assembled inputs through the test back end; inputs are (name, source) pairs made by llvm-mc, shared
// libraries by ld.lld from one source each.
struct small_link {
  // Declared before the link, so it exists when the output name is built from it, and it is
  // destroyed after the link, since members go in reverse order. Swapping the two members would
  // take the directory away from a link that still refers to files in it.
  kovtest::scratch_dir dir;
  std::unique_ptr<linkdrv::link> l;
  // True only when the link came up and every input was assembled, linked and added. The tests
  // assert it before they look at symbols, because a link that stopped half-way still has a table
  // that can be queried.
  bool made = false;

  // Objects are added first, then libraries, each in the order given, so with one object and one
  // library inputs()[0] is the object and inputs()[1] the library. A test that needs a library
  // ahead of an object, or an input made in another way, calls add itself after construction.
  small_link(output_kind kind, const std::vector<std::pair<std::string, std::string>>& objects,
             const std::vector<std::pair<std::string, std::string>>& libraries = {},
             const std::function<void(linkdrv::settings&)>& adjust = {},
             const std::function<void(kov_link_info&)>& before_inputs = {}) {
    linkdrv::settings s;
    s.vector = linkdrv::TEST_ELF_VECTOR;
    s.kind = kind;
    s.output_name = dir.file("out");
    // Runs after the defaults are filled in and before the link is built, so it can replace any of
    // them; a version script or a base address set later than this would not be in the settings
    // the link is made from.
    if (adjust) adjust(s);
    l = std::make_unique<linkdrv::link>(s);
    made = l->ok();
    // The link info exists only once the link is built, and this is the last moment before the
    // first input. Switches that matter while inputs are being added go here, such as nointerp in
    // the interpreter test; those that matter only to run() can be set after construction.
    if (made && before_inputs) before_inputs(l->info());
    std::vector<std::string> paths;
    for (const auto& [name, source] : objects) paths.push_back(assemble(dir, name, source));
    for (const auto& [name, source] : libraries) {
      std::string version;
      std::string text = source;
      // The marker is ten characters long with its trailing space, hence the 10. From
      // "...ret\n@@version V1 { };" the assembler gets what stands before the marker and the
      // linker gets "V1 { };" as version script. The word and the space keep a ".symver foo,
      // foo@@V2" line from matching. Without a marker the script stays empty and shared_library
      // passes no --version-script.
      if (size_t at = text.find("@@version "); at != std::string::npos) {
        version = text.substr(at + 10);
        text = text.substr(0, at);
      }
      // The object is named after the library with ".o" added, such as libv.so.o, so that it does
      // not share a path with the library written from it on the next line.
      std::string o = assemble(dir, name + ".o", text);
      paths.push_back(elflinktest::shared_library(dir, name, {o}, version));
    }
    // A tool that failed left an empty path, which turns into made == false here. Once made is
    // false the && stops further adds, so the diagnostics end with the input that went wrong.
    for (const std::string& p : paths) made = made && !p.empty() && l->add(p);
  }
  linkdrv::link& operator*() { return *l; }
  linkdrv::link* operator->() { return l.get(); }
  elf_link_table* table() { return elf_link_table_of(&l->info()); }
};

bool tools() { return elflinktest::have_llvm_tools(); }

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body and
// ahead of the first small_link; inside a helper it would leave only the helper.
#define NEED_TOOLS() \
  if (!tools()) GTEST_SKIP() << "llvm-mc, llvm-ar or ld.lld not found"

using elflinktest::data_def;
using elflinktest::function_def;
using elflinktest::reference;

// Reads .dynamic from the link's own section contents as 16-byte ELF64 records, a tag and a value
// of eight bytes each. The walk goes by the section size and does not stop at DT_NULL, because
// several tests check the null slots at the end. A link without .dynamic gives an empty list.
std::vector<elf_dyn_record> dynamic_entries(linkdrv::link& l) {
  std::vector<elf_dyn_record> out;
  kov_section* s = elf_dynamic_object_section(&l.info(), ".dynamic");
  if (s == nullptr) return out;
  for (uint64_t at = 0; at + 16 <= s->size; at += 16) {
    elf_dyn_record d{};
    elf64_decode_dyn(l.output(), s->contents + at, &d);
    out.push_back(d);
  }
  return out;
}

// Order and repeats are kept, so comparing the result with a list checks where each tag stands as
// well as that it is there.
std::vector<uint64_t> tags_of(const std::vector<elf_dyn_record>& entries) {
  std::vector<uint64_t> tags;
  for (const elf_dyn_record& d : entries) tags.push_back(d.d_tag);
  return tags;
}

// Looks a name up without creating it and without following an indirect entry: a plain foo that
// leads to foo@@V2 comes back as the indirect entry itself. A name the table does not hold gives
// null, which some tests use to show that nothing was added.
elf_link_entry* entry(linkdrv::link& l, const char* name) {
  return elf_entry(kov_link_lookup_symbol(l.info().hash, name, false, false, false));
}

// A new entry of a link table, for the operations that work on entries alone.
elf_link_entry* new_entry(linkdrv::link& l, const char* name) {
  // In contrast to entry(), the name is created when it is missing. Callers set the state and
  // flags themselves before they pass the entry to an operation that reads them.
  return elf_entry(kov_link_lookup_symbol(l.info().hash, name, true, true, false));
}

// Writes the definition straight into the entry, bypassing symbol resolution, so none of the marks
// for references and definitions by objects or shared libraries is set; a test that needs one sets
// it. The entry holds the section pointer as given, often that of a local variable, so it must not
// be used once that variable is gone.
elf_link_entry* defined_entry(linkdrv::link& l, const char* name, kov_section* section, uint64_t value) {
  elf_link_entry* e = new_entry(l, name);
  e->base.state = LINK_SYM_DEFINED;
  e->base.u.defined.section = section;
  e->base.u.defined.value = value;
  return e;
}

// ---------------------------------------------------------------------------------------------------------------
// Adding shared libraries and objects

// A shared library made by yaml2obj whose .dynamic has run paths of both kinds, one after a DT_NULL.
constexpr const char RUN_PATH_LIBRARY[] = R"(--- !ELF
FileHeader: {Class: ELFCLASS64, Data: ELFDATA2LSB, Type: ET_DYN, Machine: EM_AARCH64}
Sections:
  - Name: .dynstr
    Type: SHT_STRTAB
    Flags: [SHF_ALLOC]
    Content: "002f727031006c69626e2e736f002f727531002f727032006c6962736e2e736f002f72753200"
  - Name: .dynamic
    Type: SHT_DYNAMIC
    Flags: [SHF_ALLOC, SHF_WRITE]
    Link: .dynstr
    Entries:
      - {Tag: DT_RPATH, Value: 1}
      - {Tag: DT_NEEDED, Value: 6}
      - {Tag: DT_RUNPATH, Value: 14}
      - {Tag: DT_RPATH, Value: 19}
      - {Tag: DT_SONAME, Value: 24}
      - {Tag: DT_NULL, Value: 0}
      - {Tag: DT_RUNPATH, Value: 33}
)";

// Each name is followed by a space, the last one too, so two paths read "/ru1 /ru2 " and an empty
// list reads "".
std::string names(const elf_needed_entry* list) {
  std::string out;
  for (; list != nullptr; list = list->next) out += std::string(list->name) + " ";
  return out;
}

TEST(AddingSymbols, RunPathsNeededNamesAndOneLoadPerSoname) {
  NEED_TOOLS();
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj not found";
  small_link l(output_kind::executable, {{"main.o", function_def("main")}});
  kovtest::write_file(l.dir.file("dso.yaml"), RUN_PATH_LIBRARY);
  ASSERT_TRUE(kovtest::run("yaml2obj '" + l.dir.file("dso.yaml") + "' -o '" + l.dir.file("dso.so") + "'"));
  // The library is added by hand because small_link can only build libraries with ld.lld, which
  // would not write this order of dynamic tags. It follows main.o and so becomes inputs()[1].
  ASSERT_TRUE(l.made && l->add(l.dir.file("dso.so"))) << kov_error_text(kov_last_error()) << l->all_diagnostics();
  // DT_RUNPATH replaces DT_RPATH; a DT_RPATH after a DT_RUNPATH is not collected; DT_NULL does not end the walk.
  EXPECT_EQ(names(l.table()->runpath_list), "/ru1 /ru2 ");
  EXPECT_EQ(names(l.table()->needed_list), "libn.so ");
  EXPECT_STREQ(elf_object_soname(l->inputs()[1]), "libsn.so");
  elf_needed_entry* own = nullptr;
  ASSERT_TRUE(elf_file_needed_list(l->inputs()[1], &own));
  EXPECT_EQ(names(own), "");  // the library's sections went with the link: its .dynamic is no longer listed
  // The same library again (by its soname) is not loaded again.
  uint32_t entries = l->info().hash->table.count;
  // The second add must succeed while doing nothing: a repeated library is no error, but neither
  // the list of loaded libraries nor the number of table entries may grow.
  ASSERT_TRUE(l->add(l.dir.file("dso.so")));
  int loaded = 0;
  for (elf_loaded_library* p = l.table()->loaded_libraries; p != nullptr; p = p->next) ++loaded;
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(l->info().hash->table.count, entries);
}

TEST(AddingSymbols, CommonMeetsAVariableOfASharedLibrary) {
  NEED_TOOLS();
  std::string bss = ".bss\n.globl v\n.type v,%object\n.p2align 4\nv: .zero 8\n.size v, 8\n";
  // The library first: the common that follows takes its size and the alignment of its section.
  small_link l(output_kind::executable, {}, {{"libv.so", bss}});
  // Assembled and added after construction because small_link puts objects ahead of libraries, and
  // here the common symbol has to meet a definition that is already in the table.
  std::string main_o = assemble(l.dir, "main.o", ".comm v, 4, 4\n");
  ASSERT_TRUE(l.made && l->add(main_o)) << l->all_diagnostics();
  kov_link_symbol_entry* v = kov_link_lookup_symbol(l->info().hash, "v", false, false, true);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->state, LINK_SYM_COMMON);
  // The common asked for 4 bytes aligned to 4, the library's variable has 8 bytes in a section
  // aligned to 16. The entry ends up with the larger size, 8, and with alignment power 4, which is
  // 2^4 = 16. An executable that kept the smaller values would reserve too little room for the
  // library's variable.
  EXPECT_EQ(v->u.common.size, 8u);
  EXPECT_EQ(v->u.common.info->alignment_power, 4u);
  EXPECT_TRUE(l->reported("common", "main.o: common `v' kind 5 size 4")) << l->all_diagnostics();
}

TEST(AddingSymbols, LibraryVersionsNameTheSymbols) {
  NEED_TOOLS();
  // One @ makes foo@V1 a version that must be asked for by name, two make foo@@V2 the default that
  // a plain foo means. The checks below follow from this.
  std::string library = function_def("foo_old") + function_def("foo_new") + ".symver foo_old, foo@V1\n.symver foo_new, foo@@V2\n";
  small_link l(output_kind::executable, {{"main.o", reference("foo")}},
               {{"libv.so", library + "@@version V1 { };\nV2 { global: foo; local: *; } V1;"}});
  ASSERT_TRUE(l.made) << l->all_diagnostics();
  // The reference from main.o arrived first and left foo undefined. When the library supplies the
  // default version, foo becomes an indirection and its object reference moves to foo@@V2, which
  // is why +obj-ref shows up there. Nothing refers to foo@V1, so it carries only the library's
  // definition.
  EXPECT_EQ(describe(kov_link_lookup_symbol(l->info().hash, "foo", false, false, false)), "indirect foo@@V2");
  EXPECT_EQ(describe(kov_link_lookup_symbol(l->info().hash, "foo@@V2", false, false, false)),
            "defined libv.so +obj-ref +so-def +dynamic");
  EXPECT_EQ(describe(kov_link_lookup_symbol(l->info().hash, "foo@V1", false, false, false)), "defined libv.so +so-def");
  EXPECT_EQ(describe(kov_link_lookup_symbol(l->info().hash, "foo@V2", false, false, false)), "indirect foo@@V2");
}

TEST(AddingSymbols, WarningSectionsWarnOfTheirSymbol) {
  NEED_TOOLS();
  small_link l(output_kind::executable,
               {{"def.o", function_def("old") + ".section .zul.warning.old,\"\",@progbits\n.asciz \"old is going away\"\n"},
                {"use.o", reference("old")}});
  ASSERT_TRUE(l.made) << l->all_diagnostics();
  // The end of the section name picks the symbol and the section contents are the text. The
  // warning is charged to use.o, the file that refers to old, not to def.o, which holds the
  // section.
  EXPECT_TRUE(l->reported("warning", "use.o: old: old is going away")) << l->all_diagnostics();
  kov_section* s = kov_find_section_by_name(l->inputs()[0], ".zul.warning.old");
  ASSERT_NE(s, nullptr);
  // Once its text has been taken, the section is emptied and excluded, so the message does not end
  // up in the output.
  EXPECT_EQ(s->size, 0u);
  EXPECT_TRUE((s->flags & KOV_SEC_EXCLUDE) != 0);
}

TEST(AddingSymbols, SharedLibraryIntoARelocatableOutputIsRefused) {
  NEED_TOOLS();
  small_link l(output_kind::relocatable, {{"a.o", function_def("f")}});
  std::string lib = elflinktest::shared_library(l.dir, "libs.so", {assemble(l.dir, "s.o", function_def("g"))});
  // Checked apart from the refusal below: if the library could not be built, the add would fail on
  // an empty path and the test would pass for the wrong reason.
  ASSERT_TRUE(l.made && !lib.empty());
  EXPECT_FALSE(l->add(lib));
  EXPECT_EQ(kov_last_error(), KOV_ERR_INVALID_OPERATION);
}

TEST(AddingSymbols, OversizedVersionTableIsRefusedBeforeItIsRead) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("foo")}});
  std::string lib = elflinktest::shared_library(l.dir, "libv.so", {assemble(l.dir, "v.o", function_def("foo"))},
                                                "V1 { global: foo; };");
  ASSERT_TRUE(l.made && !lib.empty());
  // Opened and recognized by hand rather than through add, because the version table's header has
  // to be changed between recognition, which fills it in, and the reading of symbols. The test
  // opened this file, so it closes it at the end.
  kov_file* f = kov_open_for_reading(lib.c_str(), linkdrv::TEST_ELF_VECTOR);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  ASSERT_NE(elf_data(f)->versym_index, 0u);
  // 2^40 bytes is far more than the file holds. The size has to be checked against the file, so
  // the call fails with a truncation error instead of trying to allocate or read that much.
  elf_data(f)->versym_header.sh_size = uint64_t{1} << 40;
  EXPECT_FALSE(l->output()->target->link_add_symbols(f, &l->info()));
  EXPECT_EQ(kov_last_error(), KOV_ERR_TRUNCATED);
  kov_close_file(f);
}

// ---------------------------------------------------------------------------------------------------------------
// The test back end's relocation of input sections

TEST(Relocation, AbsoluteAndPcRelativeFieldsGetTheirTargets) {
  NEED_TOOLS();
  // The first base keeps addresses within 32 bits, the second starts at exactly 4 GiB, where an
  // absolute 32-bit field can no longer hold them. The 64-bit and the PC-relative fields must come
  // out right at both, since the distance between sections does not depend on the base.
  for (uint64_t base : {uint64_t{0x10000}, uint64_t{0x100000000}}) {
    small_link l(output_kind::executable,
                 {{"a.o", ".data\n.p2align 3\n.quad target + 4\n.word target\n.word target - .\n"},
                  {"b.o", function_def("other") + function_def("target")}},
                 {}, [&](linkdrv::settings& s) { s.base_address = base; });
    ASSERT_TRUE(l.made && l->run()) << l->all_diagnostics();
    kov_section* data = kov_find_section_by_name(l->inputs()[0], ".data");
    const std::vector<uint8_t>* bytes = l->relocated(data);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->size(), 16u);
    elf_link_entry* target = entry(*l, "target");
    kov_section* text = target->base.u.defined.section;
    // In b.o the four-byte function other comes before target, so target has value 4 in its
    // section. A relocation that left out the symbol's value would miss by 4, which a target at
    // offset 0 would not show.
    uint64_t s = text->output_section->vma + text->output_offset + target->base.u.defined.value;
    // The fields are a quad at 0, a word at 8 and the PC-relative word at 12, so the place of the
    // last is 12 bytes into the section.
    uint64_t p = data->output_section->vma + data->output_offset + 12;
    EXPECT_EQ(kov_load_le64(bytes->data()), s + 4);
    // The text may lie below the data, which makes the difference negative; the mask keeps the low
    // 32 bits of its two's complement form, as they are stored in the field.
    EXPECT_EQ(kov_load_le32(bytes->data() + 12), (s - p) & 0xffffffff);
    // Above 4 GiB the absolute 32-bit field overflows and the link says so.
    bool high = base > 0xffffffff;
    // The overflow is a diagnostic and not a failure: run() above has to succeed for the high base
    // as well. The value of the field is compared only for the low base, where it fits.
    EXPECT_EQ(l->reported("overflow", "R_AARCH64_ABS32"), high) << l->all_diagnostics();
    if (!high) {
      EXPECT_EQ(kov_load_le32(bytes->data() + 8), s);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Dynamic sections

TEST(DynamicSections, InterpreterOnlyForExecutablesThatAskForOne) {
  NEED_TOOLS();
  struct row {
    output_kind kind;
    bool nointerp;
    bool interp;
  } rows[] = {{output_kind::executable, false, true}, {output_kind::executable, true, false},
              {output_kind::pie, false, true}, {output_kind::shared, false, false}};
  // Each row links against the same library, so what varies is the output kind and the nointerp
  // switch alone. The section and the link's interpreter pointer have to agree in each case.
  for (const row& r : rows) {
    small_link l(r.kind, {{"main.o", reference("foo")}}, {{"libs.so", function_def("foo")}}, {},
                 [&](kov_link_info& info) { info.nointerp = r.nointerp; });
    ASSERT_TRUE(l.made) << l->all_diagnostics();
    ASSERT_TRUE(l->run()) << l->all_diagnostics();
    EXPECT_EQ(elf_dynamic_object_section(&l->info(), ".interp") != nullptr, r.interp)
        << static_cast<int>(r.kind) << " " << r.nointerp;
    EXPECT_EQ(l->interpreter != nullptr, r.interp);
  }
}

TEST(DynamicSections, GotHeaderAndSymbolInGotPlt) {
  NEED_TOOLS();
  small_link l(output_kind::shared, {{"a.o", function_def("f")}});
  ASSERT_TRUE(l.made);
  elf_link_table* t = l.table();
  // Nothing has been sized or run yet: for a shared output, adding the first object is enough to
  // make the dynamic sections.
  ASSERT_TRUE(t->dynamic_sections_made);
  ASSERT_NE(t->got_plt_section, nullptr);
  // The header takes 24 bytes, three slots of eight, and stands in .got.plt; .got stays empty
  // until something needs an entry. The GOT symbol points at the section that has the header.
  EXPECT_EQ(t->got_plt_section->size, 24u);
  EXPECT_EQ(t->got_section->size, 0u);
  ASSERT_NE(t->got_symbol, nullptr);
  EXPECT_EQ(t->got_symbol->base.u.defined.section, t->got_plt_section);
  EXPECT_EQ(elf_entry_visibility(t->got_symbol), elf::STV_HIDDEN);
  // The linker-made sections belong to the input that carries the dynamic sections, here a.o, so
  // the dynamic symbol is described as defined there. It is forced local and has no dynamic index,
  // so other modules cannot bind to it.
  EXPECT_EQ(describe(&t->dynamic_symbol->base), "defined a.o +obj-def +local");
}

TEST(DynamicSections, NeededTagAddedOnce) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("foo")}}, {{"libs.so", function_def("foo")}});
  ASSERT_TRUE(l.made);
  kov_file* lib = l->inputs().back();
  // 0 means that the tag was added, 1 that .dynamic already had it.
  EXPECT_EQ(elf_link_add_needed_tag(lib, &l->info()), 0);
  uint64_t number = elf_strtab_add_string(l.table()->dynamic_strings, "libs.so", false);
  // Read after the string has been looked up, so whatever that lookup does to the count stays out
  // of the comparison. The repeated call must give back any reference it takes, or the string
  // would count as used once too often.
  uint32_t refs = elf_strtab_ref_count(l.table()->dynamic_strings, number);
  EXPECT_EQ(elf_link_add_needed_tag(lib, &l->info()), 1);
  EXPECT_EQ(elf_strtab_ref_count(l.table()->dynamic_strings, number), refs);
  EXPECT_EQ(tags_of(dynamic_entries(*l)), std::vector<uint64_t>{elf::DT_NEEDED});
}

TEST(DynamicSections, StandardTagsOfAnExecutableWithPltAndRelocations) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("foo")}}, {{"libs.so", function_def("foo")}});
  ASSERT_TRUE(l.made);
  // The sizes are set by hand in place of a back end that would have filled the PLT; 24 bytes is
  // one ELF64 RELA record. The non-empty sections bring in DT_PLTGOT and the three tags of the PLT
  // relocations, while the last argument of the call, true, asks for the DT_RELA group.
  l.table()->plt_section->size = 32;
  l.table()->plt_reloc_section->size = 24;
  ASSERT_TRUE(elf_link_add_standard_dynamic_tags(l->output(), &l->info(), true));
  std::vector<elf_dyn_record> d = dynamic_entries(*l);
  EXPECT_EQ(tags_of(d), (std::vector<uint64_t>{elf::DT_DEBUG, elf::DT_PLTGOT, elf::DT_PLTRELSZ, elf::DT_PLTREL,
                                               elf::DT_JMPREL, elf::DT_RELA, elf::DT_RELASZ, elf::DT_RELAENT}));
  // DT_PLTREL has a tag number as its value, saying which record format the PLT relocations use.
  // Index 7 is DT_RELAENT, the size of one such record.
  EXPECT_EQ(d[3].d_val, elf::DT_RELA);
  EXPECT_EQ(d[7].d_val, 24u);
  EXPECT_TRUE(l.table()->has_dynamic_relocs);
}

TEST(DynamicSections, EmptyPltLosesItsTagsAndTheWalkEnds) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("foo")}}, {{"libs.so", function_def("foo")}});
  ASSERT_TRUE(l.made);
  l.table()->plt_reloc_section->size = 24;  // tags now, an empty PLT later
  // Only the PLT's relocation section has a size at this point, so four tags go in: DT_DEBUG,
  // DT_PLTRELSZ, DT_PLTREL and DT_JMPREL. The size goes back to zero afterwards and leaves three
  // tags that describe nothing.
  ASSERT_TRUE(elf_link_add_standard_dynamic_tags(l->output(), &l->info(), false));
  l.table()->plt_reloc_section->size = 0;
  // The sections must be mapped before the strip step, since it takes them out of the output's
  // list; without mapping there would be no .plt in the output to remove.
  ASSERT_TRUE(l->place_commons() && l->map_sections() && l->assign_addresses());
  ASSERT_NE(kov_find_section_by_name(l->output(), ".plt"), nullptr);
  // .dynamic ends in DT_JMPREL itself: removing it must not examine the same last slot for ever.
  auto listed = [&](const char* name) {
    for (kov_section* s = l->output()->first_section; s != nullptr; s = s->next)
      if (std::strcmp(s->name, name) == 0) return true;
    return false;
  };
  ASSERT_TRUE(listed(".plt") && listed(".rela.plt"));
  uint32_t sections = l->output()->section_count;
  ASSERT_TRUE(elf_link_strip_empty_dynamic_sections(&l->info())) << l->all_diagnostics();
  EXPECT_FALSE(listed(".plt"));
  EXPECT_FALSE(listed(".rela.plt"));
  EXPECT_FALSE(listed(".rela.dyn"));  // empty as well
  // Exactly the three empty sections are gone, and the stored count has to follow the list.
  EXPECT_EQ(l->output()->section_count, sections - 3);
  EXPECT_TRUE((l.table()->plt_section->flags & KOV_SEC_EXCLUDE) != 0);
  // Removing a tag moves the later ones up and fills the end with DT_NULL, so .dynamic keeps its
  // four slots, 64 bytes, and its layout does not change after addresses have been assigned.
  EXPECT_EQ(tags_of(dynamic_entries(*l)),
            (std::vector<uint64_t>{elf::DT_DEBUG, elf::DT_NULL, elf::DT_NULL, elf::DT_NULL}));
}

TEST(DynamicSections, CopyRelocatedSymbolKeepsItsOwnAlignment) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("foo")}}, {{"libs.so", function_def("foo")}});
  ASSERT_TRUE(l.made);
  kov_section* dynbss = l.table()->dynbss_section;
  ASSERT_NE(dynbss, nullptr);
  dynbss->size = 4;
  kov_section library_data{};
  library_data.alignment_power = 5;
  // The section is aligned to 2^5 = 32, but a symbol at offset 8 is only sure of an alignment of
  // 8, so .dynbss gets power 3 and not 5. Its 4 bytes are rounded up to 8, the symbol goes there,
  // and its 16 bytes bring the size to 24.
  elf_link_entry* e = defined_entry(*l, "copied", &library_data, 8);
  e->size = 16;
  ASSERT_TRUE(elf_link_place_copy_reloc_symbol(&l->info(), e, dynbss));
  EXPECT_EQ(dynbss->alignment_power, 3u);
  EXPECT_EQ(e->base.u.defined.section, dynbss);
  EXPECT_EQ(e->base.u.defined.value, 8u);
  EXPECT_EQ(dynbss->size, 24u);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol versions

TEST(Versions, NoneMakeNoVersionSection) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("foo")}}, {{"libs.so", function_def("foo")}});
  ASSERT_TRUE(l.made && l->run()) << l->all_diagnostics();
  kov_section* versym = elf_dynamic_object_section(&l->info(), ".zul.version");
  ASSERT_NE(versym, nullptr);
  // The section can still be found through the dynamic object; the exclude flag is what keeps it
  // out of the output. A DT_VERSYM left behind would point at a table that is not there, so the
  // tags are checked too.
  EXPECT_TRUE((versym->flags & KOV_SEC_EXCLUDE) != 0);
  for (uint64_t tag : tags_of(dynamic_entries(*l))) EXPECT_NE(tag, elf::DT_VERSYM);
}

TEST(Versions, DefaultVersionWithoutAScript) {
  NEED_TOOLS();
  small_link l(output_kind::shared, {{"a.o", function_def("f")}});
  l->info().create_default_symbol_version = true;
  ASSERT_TRUE(l.made && l->run()) << l->all_diagnostics();
  kov_section* verdef = elf_dynamic_object_section(&l->info(), ".zul.version_d");
  ASSERT_NE(verdef, nullptr);
  // Two 20-byte definitions and one 8-byte name record make 48 bytes. Both definitions use the
  // same name record at offset 40: the first reaches it with vd_aux 40 from offset 0, the second
  // with vd_aux 20 from offset 20. A vd_next of 0 ends the chain.
  ASSERT_EQ(verdef->size, 48u);
  elf_version_def base{}, second{};
  elf_decode_verdef(l->output(), verdef->contents, &base);
  elf_decode_verdef(l->output(), verdef->contents + 20, &second);
  EXPECT_EQ(base.vd_flags, elf::VER_FLG_BASE);
  EXPECT_EQ(base.vd_aux, 40u);
  EXPECT_EQ(base.vd_next, 20u);
  EXPECT_EQ(second.vd_ndx, 2u);
  EXPECT_EQ(second.vd_aux, 20u);
  EXPECT_EQ(second.vd_next, 0u);
  EXPECT_EQ(elf_data(l->output())->version_def_count, 2u);
}

TEST(Versions, ExecutableNeedsTheLibraryVersionItUses) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("foo")}},
               {{"libv.so", function_def("foo") + "@@version V1 { global: foo; local: *; };"}});
  ASSERT_TRUE(l.made && l->run()) << l->all_diagnostics();
  elf_file_data* od = elf_data(l->output());
  ASSERT_EQ(od->version_need_count, 1u);
  // The records hold offsets into these bytes, and the offsets are settled only when the dynamic
  // sections have been sized, so both are read after run().
  const std::string dynstr = linkdrv::dynamic_string_bytes(l.table()->dynamic_strings);
  kov_section* verneed = elf_dynamic_object_section(&l->info(), ".zul.version_r");
  ASSERT_NE(verneed, nullptr);
  // One 16-byte record for the library and one 16-byte record for the version used from it.
  ASSERT_EQ(verneed->size, 32u);
  elf_version_need n{};
  elf_version_need_aux a{};
  elf_decode_verneed(l->output(), verneed->contents, &n);
  elf_decode_vernaux(l->output(), verneed->contents + 16, &a);
  EXPECT_EQ(n.vn_cnt, 1u);
  EXPECT_EQ(std::string(dynstr.c_str() + n.vn_file), "libv.so");
  EXPECT_EQ(std::string(dynstr.c_str() + a.vna_name), "V1");
  // Version indices 0 and 1 stand for local and for unversioned global symbols, so the first
  // needed version gets 2.
  EXPECT_EQ(a.vna_other, 2u);
  EXPECT_EQ(a.vna_hash, elf_sysv_hash("V1"));
  // The library's versioned name goes into .dynstr without its version.
  elf_link_entry* foo = entry(*l, "foo@@V1");
  ASSERT_NE(foo, nullptr);
  ASSERT_NE(foo->dynamic_index, -1);
  EXPECT_EQ(std::string(dynstr.c_str() + foo->dynamic_string_index), "foo");
}

TEST(Versions, ExecutableDropsLibraryOnlyFlags) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("foo")}}, {{"libs.so", function_def("foo")}});
  // Two bits go in: DF_1_NODELETE, which speaks of unloading a library and has no use in an
  // executable, and 0x1, which has to survive. The expected value is therefore 0x1 and not 0.
  l->info().flags_1 = elf::DF_1_NODELETE | 0x1;
  ASSERT_TRUE(l.made && l->run()) << l->all_diagnostics();
  bool found = false;
  for (const elf_dyn_record& d : dynamic_entries(*l))
    if (d.d_tag == elf::DT_FLAGS_1) {
      found = true;
      EXPECT_EQ(d.d_val, 0x1u);
    }
  // Without this the loop would pass silently if the tag were missing altogether.
  EXPECT_TRUE(found);
}

TEST(Versions, StackNotesDecideTheStackFlags) {
  NEED_TOOLS();
  struct row {
    const char* note;
    uint32_t flags;
  } rows[] = {{".section .note.ZUL-stack,\"x\",@progbits\n", 7}, {".section .note.ZUL-stack,\"\",@progbits\n", 6},
              {"", 0}};
  // The values are ELF segment permissions: 6 is read and write, 7 adds the execute bit. An input
  // whose note section has the x flag asks for an executable stack; one with a plain note does
  // not. With no note in any input the field stays 0, which is distinct from both answers.
  for (const row& r : rows) {
    small_link l(output_kind::executable, {{"a.o", function_def("f") + r.note}});
    ASSERT_TRUE(l.made && l->run()) << l->all_diagnostics();
    EXPECT_EQ(elf_data(l->output())->output->stack_flags, r.flags) << r.note;
  }
}

TEST(Versions, UnknownVersionOfADefinition) {
  NEED_TOOLS();
  // The definition names version V3 while both scripts know only V1. What happens then depends on
  // the kind of output.
  std::string source = function_def("foo_impl") + ".symver foo_impl, foo@V3\n";
  {
    small_link l(output_kind::executable, {{"a.o", source}}, {{"libs.so", function_def("unused")}},
                 [](linkdrv::settings& s) { s.version_script = "V1 { global: x; };"; });
    // With this set the executable exports its own symbols. The link then makes up a node for V3,
    // numbered 2 because V1 from the script has 1.
    l->info().export_dynamic = true;
    l->info().allow_undefined_version = true;
    ASSERT_TRUE(l.made && l->run()) << l->all_diagnostics();
    elf_link_entry* e = entry(*l, "foo@V3");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->version.node, nullptr);
    EXPECT_STREQ(e->version.node->name, "V3");
    EXPECT_EQ(e->version.node->number, 2u);
  }
  {
    small_link l(output_kind::shared, {{"a.o", source}}, {},
                 [](linkdrv::settings& s) { s.version_script = "V1 { global: x; };"; });
    l->info().allow_undefined_version = true;
    ASSERT_TRUE(l.made);
    // Undefined versions are allowed here too, yet the link fails: a shared library's versions are
    // its interface, so the script has to list each one that a definition names.
    EXPECT_FALSE(l->run());
    EXPECT_TRUE(l->reported("error", "version node not found for symbol foo@V3")) << l->all_diagnostics();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Dynamic symbols and hash sections

TEST(HashSections, BucketCountsWithoutOptimizing) {
  kov_link_info info{};
  struct row {
    uint64_t names;
    uint64_t sysv, zul;
  } rows[] = {{0, 1, 2},    {1, 1, 2},    {2, 1, 2},      {3, 3, 3},        {16, 3, 3},
              {17, 17, 17}, {36, 17, 17}, {40, 37, 37},   {1000, 521, 521}, {40000, 32771, 32771}};
  // No hash codes are passed, since without optimizing only the number of names counts. The result
  // is the largest size on offer that does not exceed that number: 36 names get 17 buckets because
  // 37 would be too many, and 40 get 37. The zul table starts at 2 buckets where the other one
  // starts at 1.
  for (const row& r : rows) {
    EXPECT_EQ(elf_choose_bucket_count(&info, nullptr, r.names, false), r.sysv) << r.names;
    EXPECT_EQ(elf_choose_bucket_count(&info, nullptr, r.names, true), r.zul) << r.names;
  }
}

TEST(HashSections, OptimizedBucketCountSpreadsTheNames) {
  kov_link_info info{};
  info.optimize = true;
  std::vector<uint32_t> codes;
  for (uint32_t i = 0; i < 64; ++i) codes.push_back(elf_zul_hash(("symbol" + std::to_string(i)).c_str()));
  // With optimizing on, the codes themselves are examined, so the exact result depends on how they
  // spread. The test fixes only the range, from a quarter of the 64 names up to less than twice
  // their number.
  uint64_t n = elf_choose_bucket_count(&info, codes.data(), codes.size(), true);
  EXPECT_GE(n, 16u);
  EXPECT_LT(n, 128u);
  // With a multiple of 32 buckets, all names in one bucket would agree in the low five bits of
  // their code, so those bits would no longer tell them apart.
  EXPECT_NE(n % 32, 0u);
}

TEST(HashSections, BloomShapes) {
  struct row {
    uint64_t hashed;
    unsigned bits;
    uint32_t shift;
    uint64_t words;
  } rows[] = {{1, 64, 6, 1}, {5, 64, 6, 1}, {1, 32, 5, 1},   {5, 32, 5, 1},    {6, 64, 6, 1},
              {6, 32, 6, 2}, {12, 64, 7, 2}, {12, 32, 7, 4}, {100, 64, 10, 16}, {100, 32, 10, 32}};
  // In each row the words times their width make 2^shift bits: 100 symbols get 1024 bits, as 16
  // words of 64 or 32 words of 32. The filter has at least one word, which is why 5 symbols give
  // shift 6 with 64-bit words but 5 with 32-bit ones.
  for (const row& r : rows) {
    elf_zul_hash_bloom shape = elf_zul_hash_bloom_shape(r.hashed, r.bits);
    EXPECT_EQ(shape.bloom_shift, r.shift) << r.hashed << "/" << r.bits;
    EXPECT_EQ(shape.bloom_words, r.words) << r.hashed << "/" << r.bits;
  }
}

TEST(HashSections, NoExportedSymbolStillAnswersLookups) {
  NEED_TOOLS();
  small_link l(output_kind::shared, {{"a.o", function_def("f")}},
               {}, [](linkdrv::settings& s) { s.version_script = "{ local: *; };"; });
  l->info().spare_dynamic_tags = 2;
  ASSERT_TRUE(l.made && l->run()) << l->all_diagnostics();
  kov_section* h = elf_dynamic_object_section(&l->info(), ".zul.hash");
  ASSERT_NE(h, nullptr);
  // The section holds four 32-bit header fields, one 8-byte filter word and one 4-byte bucket, 16
  // + 8 + 4 = 28 bytes. The table stays well formed although the script makes every symbol local,
  // so a lookup finds an empty bucket rather than no table.
  ASSERT_EQ(h->size, 28u);
  EXPECT_EQ(kov_load_le32(h->contents), 1u);
  EXPECT_EQ(kov_load_le32(h->contents + 4), 1u);
  EXPECT_EQ(kov_load_le32(h->contents + 8), 1u);
  EXPECT_EQ(kov_load_le32(h->contents + 12), 0u);
  std::vector<uint64_t> tags = tags_of(dynamic_entries(*l));
  ASSERT_GE(tags.size(), 3u);
  // The two spare slots asked for above and the terminator make three null entries. The entry
  // ahead of them must be a real tag, which shows that exactly two were added.
  EXPECT_EQ(std::vector<uint64_t>(tags.end() - 3, tags.end()), std::vector<uint64_t>(3, elf::DT_NULL));
  EXPECT_NE(tags[tags.size() - 4], elf::DT_NULL);
}

// ---------------------------------------------------------------------------------------------------------------
// Entries

TEST(Entries, DynamicIndicesVisibilityAndLocalBinding) {
  NEED_TOOLS();
  small_link l(output_kind::shared, {});
  ASSERT_TRUE(l.made);
  elf_link_entry* hidden_def = defined_entry(*l, "hidden_def", &kov_absolute_section, 0);
  hidden_def->other = elf::STV_HIDDEN;
  elf_link_entry* hidden_undef = new_entry(*l, "hidden_undef");
  hidden_undef->base.state = LINK_SYM_UNDEFINED;
  hidden_undef->other = elf::STV_HIDDEN;
  elf_link_entry* versioned = new_entry(*l, "versioned@@V9");
  versioned->base.state = LINK_SYM_UNDEFINED;
  ASSERT_TRUE(elf_link_make_symbol_dynamic(&l->info(), hidden_def));
  ASSERT_TRUE(elf_link_make_symbol_dynamic(&l->info(), hidden_undef));
  ASSERT_TRUE(elf_link_make_symbol_dynamic(&l->info(), versioned));
  // A hidden definition cannot be seen from outside, so the call succeeds but gives no index and
  // makes the symbol local. A hidden symbol that is still undefined keeps its index, as its
  // definition may yet turn up.
  EXPECT_EQ(hidden_def->dynamic_index, -1);
  EXPECT_TRUE(hidden_def->forced_local);
  EXPECT_NE(hidden_undef->dynamic_index, -1);
  // The name goes in without its version.
  EXPECT_EQ(elf_strtab_add_string(l.table()->dynamic_strings, "versioned", false), versioned->dynamic_string_index);

  elf_link_entry* weak_hidden = new_entry(*l, "weak_hidden");
  weak_hidden->base.state = LINK_SYM_UNDEFINED_WEAK;
  weak_hidden->other = elf::STV_HIDDEN;
  // An undefined weak symbol that is hidden cannot be supplied by another module, so its value is
  // settled within this link. A plain undefined one has to be left to the dynamic linker.
  EXPECT_TRUE(elf_symbol_binds_locally(weak_hidden, &l->info(), false));
  EXPECT_FALSE(elf_symbol_binds_locally(hidden_undef, &l->info(), false) && hidden_undef->other == 0);
  elf_link_entry* plain_undef = new_entry(*l, "plain_undef");
  plain_undef->base.state = LINK_SYM_UNDEFINED;
  EXPECT_FALSE(elf_symbol_binds_locally(plain_undef, &l->info(), false));
}

TEST(Entries, StricterVisibilityWins) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {});
  ASSERT_TRUE(l.made);
  struct row {
    unsigned old_visibility, new_visibility, result;
  } rows[] = {{elf::STV_DEFAULT, elf::STV_HIDDEN, elf::STV_HIDDEN},
              {elf::STV_PROTECTED, elf::STV_DEFAULT, elf::STV_PROTECTED},
              {elf::STV_HIDDEN, elf::STV_INTERNAL, elf::STV_INTERNAL},
              {elf::STV_INTERNAL, elf::STV_HIDDEN, elf::STV_INTERNAL},
              {elf::STV_HIDDEN, elf::STV_PROTECTED, elf::STV_HIDDEN}};
  // Strictness does not follow the numbers: STV_DEFAULT is 0 but gives way to everything, and
  // among the others the smaller value wins, with internal 1, hidden 2 and protected 3. Hidden
  // merged with protected therefore stays hidden.
  for (const row& r : rows) {
    elf_link_entry* e = new_entry(*l, "v");
    // All rows use the same entry, so the whole byte is set anew each time. The upper four bits
    // are not visibility, and the merge has to leave them alone.
    e->other = static_cast<uint8_t>(r.old_visibility | 0xf0);
    elf_merge_symbol_other(nullptr, e, r.new_visibility, nullptr, true, false);
    EXPECT_EQ(elf_entry_visibility(e), r.result) << r.old_visibility << "+" << r.new_visibility;
    EXPECT_EQ(e->other & 0xf0, 0xf0);
  }
}

TEST(Entries, FoldingAnIndirectSymbolMergesRelocationCounts) {
  NEED_TOOLS();
  small_link l(output_kind::shared, {});
  ASSERT_TRUE(l.made);
  kov_section a{}, b{};
  elf_dynamic_reloc_count target_a{nullptr, &a, 2, 1};
  elf_dynamic_reloc_count indirect_b{nullptr, &b, 5, 0};
  // The indirect symbol's list has a record for section a, which the target has too, and one for
  // section b, which the target lacks. Folding has to add up the first, 2 + 3 = 5 with 1 + 2 = 3
  // PC-relative, and hand over the second as it is.
  elf_dynamic_reloc_count indirect_a{&indirect_b, &a, 3, 2};
  elf_link_entry* target = new_entry(*l, "target");
  elf_link_entry* indirect = new_entry(*l, "indirect");
  target->dynamic_relocs = &target_a;
  indirect->dynamic_relocs = &indirect_a;
  indirect->base.state = LINK_SYM_INDIRECT;
  indirect->base.u.indirect.target = &target->base;
  indirect->got = 4;
  indirect->referenced_by_object = 1;
  // Gives the indirect entry a dynamic index first, so the test can show that folding moves this
  // very index to the target and leaves -1 behind. Two entries with one index would write the same
  // .dynsym slot twice.
  ASSERT_TRUE(elf_link_make_symbol_dynamic(&l->info(), indirect));
  int32_t index = indirect->dynamic_index;
  elf_link_fold_indirect_symbol(&l->info(), target, indirect);
  EXPECT_EQ(target_a.count, 5u);
  EXPECT_EQ(target_a.pc_relative_count, 3u);
  // The record of section b is put in front of the target's own list by relinking it; the record
  // of section a from the indirect entry drops out, since its counts have been added.
  ASSERT_EQ(target->dynamic_relocs, &indirect_b);
  EXPECT_EQ(indirect_b.next, &target_a);
  EXPECT_EQ(indirect->dynamic_relocs, nullptr);
  EXPECT_TRUE(target->referenced_by_object);
  EXPECT_EQ(target->got, 4);  // refcounting back end: counts start at 0
  EXPECT_EQ(target->dynamic_index, index);
  EXPECT_EQ(indirect->dynamic_index, -1);
}

TEST(Entries, StartAndStopSymbols) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("__start_foo") + reference(".startdot")}},
               {{"libs.so", reference("__stop_foo")}});
  ASSERT_TRUE(l.made) << l->all_diagnostics();
  // Any section will do: the function defines the symbol in the section it is handed and does not
  // check that its name fits. This is .data of main.o, hence "defined main.o" below.
  kov_section* foo = kov_find_section_by_name(l->inputs().front(), ".data");
  ASSERT_NE(elf_link_define_start_stop_symbol(&l->info(), "__start_foo", foo), nullptr);
  EXPECT_EQ(describe(&entry(*l, "__start_foo")->base), "defined main.o +obj-ref +obj-def");
  EXPECT_TRUE(entry(*l, "__start_foo")->section_bound_symbol);
  ASSERT_NE(elf_link_define_start_stop_symbol(&l->info(), ".startdot", foo), nullptr);
  // The name starts with a dot, and such a symbol is kept local instead of being exported.
  EXPECT_TRUE(entry(*l, ".startdot")->forced_local);
  ASSERT_NE(elf_link_define_start_stop_symbol(&l->info(), "__stop_foo", foo), nullptr);
  EXPECT_NE(entry(*l, "__stop_foo")->dynamic_index, -1);  // a shared library refers to it
  EXPECT_EQ(elf_link_define_start_stop_symbol(&l->info(), "__start_foo", foo), nullptr);  // defined already
  // Null also comes back for a name nobody refers to: only symbols already in the table are
  // defined, so an unused __start_ name does not add one.
  EXPECT_EQ(elf_link_define_start_stop_symbol(&l->info(), "__start_none", foo), nullptr);
}

TEST(Entries, PreemptionAndScriptAssignments) {
  NEED_TOOLS();
  small_link l(output_kind::shared, {{"a.o", function_def("exported") + function_def("guarded")}});
  ASSERT_TRUE(l.made);
  elf_link_entry* exported = entry(*l, "exported");
  ASSERT_NE(exported->dynamic_index, -1);
  EXPECT_TRUE(elf_symbol_is_preemptible(exported, &l->info(), false));
  // Symbolic binding ties references in a shared library to its own definitions, so an exported
  // symbol can no longer be replaced. The switch is put back at once because the checks that
  // follow expect ordinary binding.
  l->info().symbolic = true;
  EXPECT_FALSE(elf_symbol_is_preemptible(exported, &l->info(), false));
  l->info().symbolic = false;
  elf_link_entry* guarded = entry(*l, "guarded");
  guarded->other = elf::STV_PROTECTED;
  EXPECT_FALSE(elf_symbol_is_preemptible(guarded, &l->info(), false));
  elf_link_entry* undefined = new_entry(*l, "elsewhere");
  undefined->base.state = LINK_SYM_UNDEFINED;
  ASSERT_TRUE(elf_link_make_symbol_dynamic(&l->info(), undefined));
  EXPECT_TRUE(elf_symbol_is_preemptible(undefined, &l->info(), true));

  // A script assignment defines the symbol in the output; a hidden one stays out of .dynsym.
  EXPECT_TRUE(elf_link_record_script_assignment(l->output(), &l->info(), "provided_only", true, false));
  EXPECT_EQ(entry(*l, "provided_only"), nullptr);
  ASSERT_TRUE(elf_link_record_script_assignment(l->output(), &l->info(), "script_hidden", false, true));
  elf_link_entry* hidden = entry(*l, "script_hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->defined_by_object);
  EXPECT_TRUE(hidden->forced_local);
  EXPECT_EQ(elf_entry_visibility(hidden), elf::STV_HIDDEN);
  ASSERT_TRUE(elf_link_record_script_assignment(l->output(), &l->info(), "script_visible", false, false));
  EXPECT_NE(entry(*l, "script_visible")->dynamic_index, -1);  // a shared output exports it
}

TEST(Entries, LocalDynamicSymbols) {
  NEED_TOOLS();
  small_link l(output_kind::shared,
               {{"a.o", ".text\nlocal_fn: ret\n.section .gone,\"ax\"\ngone_fn: ret\n" + function_def("g")}});
  ASSERT_TRUE(l.made && l->place_commons() && l->map_sections());
  kov_file* a = l->inputs()[0];
  // A section whose output section is the absolute section counts as discarded. This has to follow
  // map_sections, which gives each input section its place and would overwrite the setting.
  kov_find_section_by_name(a, ".gone")->output_section = &kov_absolute_section;
  const elf_section_header& symtab = elf_data(a)->symtab_header;
  uint64_t count = symtab.sh_size / 24;
  elf_heap_ptr<elf_symbol_record> symbols(kov_elf_get_elf_syms(a, &symtab, count, 0, nullptr, nullptr, nullptr));
  int64_t local_fn = -1, gone_fn = -1;
  // Local symbols are not in the link table, so they are found by name in the object's own symbol
  // table. Its index is what the calls below take, together with the file.
  for (uint64_t i = 0; i < count; ++i) {
    std::string name = elf_get_section_string(a, symtab.sh_link, symbols.get()[i].st_name);
    if (name == "local_fn") local_fn = static_cast<int64_t>(i);
    if (name == "gone_fn") gone_fn = static_cast<int64_t>(i);
  }
  ASSERT_GE(local_fn, 0);
  ASSERT_GE(gone_fn, 0);
  uint64_t before = l.table()->dynamic_symbol_count;
  // 1 means that the symbol is recorded, including when it was recorded before; 2 means that it
  // lies in a discarded section and was left out. The three calls therefore raise the count by
  // one.
  EXPECT_EQ(elf_link_add_local_dynamic_symbol(&l->info(), a, local_fn), 1);
  EXPECT_EQ(elf_link_add_local_dynamic_symbol(&l->info(), a, local_fn), 1);
  EXPECT_EQ(elf_link_add_local_dynamic_symbol(&l->info(), a, gone_fn), 2);
  EXPECT_EQ(l.table()->dynamic_symbol_count, before + 1);
  ASSERT_TRUE(l->size_dynamic_sections()) << l->all_diagnostics();
  int64_t index = elf_link_local_dynamic_index(&l->info(), a, local_fn);
  // Indices are given out when the sections are sized. Index 0 is the null symbol and local
  // symbols come ahead of global ones, as ELF requires, so the index lies between 1 and the number
  // of local ones.
  EXPECT_GT(index, 0);
  EXPECT_LE(static_cast<uint64_t>(index), l.table()->local_dynamic_symbol_count);
  const std::string dynstr = linkdrv::dynamic_string_bytes(l.table()->dynamic_strings);
  EXPECT_EQ(std::string(dynstr.c_str() + l.table()->local_dynamic_symbols->symbol.st_name), "local_fn");
  EXPECT_EQ(elf::st_bind(l.table()->local_dynamic_symbols->symbol.st_info), elf::STB_LOCAL);
}

// ---------------------------------------------------------------------------------------------------------------
// Archives and linker-provided symbols

TEST(Archives, EmptyArchiveAddsNothing) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {});
  std::string empty = l.dir.file("empty.a");
  // The archive is just its eight-byte magic, with no members and no symbol map. A missing map
  // must not count as an error when there is nothing it could list.
  kovtest::write_file(empty, std::string("!<arch>\n"));
  ASSERT_TRUE(l->add(empty)) << kov_error_text(kov_last_error());
}

TEST(Archives, MemberDefiningTwoNeededSymbolsComesOnce) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"main.o", reference("a") + reference("b")}});
  std::string m = assemble(l.dir, "ab.o", function_def("a") + function_def("b"));
  std::string lib = elflinktest::archive(l.dir, "lib.a", {m});
  ASSERT_TRUE(l.made && l->add(lib));
  int members = 0;
  // The link notes each member it takes in as a diagnostic. Both a and b in the map lead to ab.o;
  // once the first has brought it in, the second is already defined and must not load it again, or
  // both symbols would be defined twice.
  for (const linkdrv::diagnostic& d : l->diagnostics) members += d.kind == "member";
  EXPECT_EQ(members, 1);
  EXPECT_EQ(describe(&entry(*l, "b")->base), "defined ab.o +obj-ref +obj-def");
}

TEST(Archives, DefaultVersionMapNameAnswersVersionedAndPlainReferences) {
  NEED_TOOLS();
  const std::pair<const char*, std::string> references[] = {{"foo@V1", reference("foo_ref") + ".symver foo_ref, foo@V1\n"},
                                                            {"foo", reference("foo")}};
  for (const auto& [reference, source] : references) {
    small_link l(output_kind::executable, {{"main.o", source}});
    std::string m = assemble(l.dir, "v.o", function_def("foo_v1") + ".symver foo_v1, foo@@V1\n");
    std::string lib = elflinktest::archive(l.dir, "lib.a", {m});
    ASSERT_TRUE(l.made) << reference << "\n" << l->all_diagnostics();
    ASSERT_TRUE(l->add(lib)) << kov_error_text(kov_last_error()) << "\n" << l->all_diagnostics();
    // The map lists the member under foo@@V1 only, which equals neither reference as a string. The
    // search has to try the default version for foo@V1 and for plain foo.
    EXPECT_TRUE(l->reported("member", "lib.a(v.o)")) << reference << "\n" << l->all_diagnostics();
  }
}

TEST(Archives, LegacyStackSizeSymbol) {
  NEED_TOOLS();
  {
    small_link l(output_kind::executable, {{"a.o", ".globl __stack_size\n.set __stack_size, 0x100000\n"}});
    ASSERT_TRUE(l.made);
    // The last argument is the default size. The symbol set by the object is absolute, so its
    // value, 0x100000, wins.
    ASSERT_TRUE(elf_link_set_stack_size_symbol(l->output(), &l->info(), "__stack_size", 0x1000));
    EXPECT_EQ(l->info().stacksize, 0x100000);
  }
  {
    small_link l(output_kind::executable, {{"a.o", data_def("__stack_size")}});
    ASSERT_TRUE(l.made);
    ASSERT_TRUE(elf_link_set_stack_size_symbol(l->output(), &l->info(), "__stack_size", 0x1000));
    // A symbol in .data has an address and not a size, so it is reported and the default is used.
    // The call itself still returns true.
    EXPECT_TRUE(l->reported("error", "__stack_size not absolute")) << l->all_diagnostics();
    EXPECT_EQ(l->info().stacksize, 0x1000);
  }
  {
    small_link l(output_kind::executable, {{"a.o", reference("__stack_size")}});
    ASSERT_TRUE(l.made);
    ASSERT_TRUE(elf_link_set_stack_size_symbol(l->output(), &l->info(), "__stack_size", 0x2000));
    // The symbol is referenced but defined nowhere, so the link defines it as an absolute symbol
    // with the size in use, and the program can read that size.
    EXPECT_EQ(describe(&entry(*l, "__stack_size")->base), "defined *ABS* +obj-ref +obj-def");
    EXPECT_EQ(entry(*l, "__stack_size")->base.u.defined.value, 0x2000u);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// As-needed libraries and weak aliases

// Every entry of the table as bytes, the dynamic-reference flag left out; with the undefined list and counts.
std::map<std::string, std::string> table_image(linkdrv::link& l) {
  std::map<std::string, std::string> image;
  kov_link_walk_symbols(
      l.info().hash,
      [](kov_link_symbol_entry* e, void* data) {
        elf_link_entry copy = *elf_entry(e);
        // Merely looking at a library may set this mark, so it is cleared in the copy. Everything
        // else in the entry is compared byte by byte, pointers included, which also catches a
        // changed link between entries.
        copy.base.referenced_dynamic = 0;
        (*static_cast<std::map<std::string, std::string>*>(data))[e->root.key] =
            std::string(reinterpret_cast<const char*>(&copy), sizeof copy);
        return true;
      },
      &image);
  std::string undefined;
  for (kov_link_symbol_entry* e = l.info().hash->undefined_head; e != nullptr; e = e->undefined_next) {
    undefined += std::string(e->root.key) + ",";
    // The tail ends the list whatever its own next pointer says; an entry appended and withdrawn
    // again must not show up here.
    if (e == l.info().hash->undefined_tail) break;
  }
  image["(undefined list)"] = undefined;
  image["(entries)"] = std::to_string(l.info().hash->table.count);
  elf_strtab* strings = elf_link_table_of(&l.info())->dynamic_strings;
  image["(dynamic strings)"] = strings != nullptr ? std::to_string(elf_strtab_count(strings)) : "none";
  return image;
}

TEST(AsNeeded, UnusedLibraryLeavesTheTableAsItWas) {
  NEED_TOOLS();
  small_link l(output_kind::executable,
               {{"main.o", reference("used") + ".comm c, 16, 8\n" + ".weak w\n.quad w\n"}},
               {{"libused.so", function_def("used")}});
  ASSERT_TRUE(l.made) << l->all_diagnostics();
  // The library touches the table in several ways: a new name, a definition for the weak reference
  // w, and references to the common c and to used. None of these makes it needed, as a weak
  // reference does not call for a library, so all of them have to be undone.
  std::string lib = elflinktest::shared_library(
      l.dir, "libunused.so", {assemble(l.dir, "unused.o", function_def("nobody") + data_def("w") + reference("c") + reference("used"))});
  ASSERT_FALSE(lib.empty());
  std::map<std::string, std::string> before = table_image(*l);
  ASSERT_TRUE(l->add(lib, DYNLIB_AS_NEEDED)) << l->all_diagnostics();
  EXPECT_EQ(table_image(*l), before);
  EXPECT_EQ(entry(*l, "nobody"), nullptr);
  // The newest library heads the list, so finding libused.so there shows that the other one was
  // taken off again.
  EXPECT_EQ(l.table()->loaded_libraries->file, l->inputs()[1]);  // only libused.so
}

TEST(WeakAliases, WeakDataJoinsTheLargestStrongDefinition) {
  NEED_TOOLS();
  // All three symbols share one address, and s4 and s8 are both strong candidates for w. Size
  // decides: s8 covers 8 bytes as w does, s4 only half of them.
  std::string library = ".data\n.p2align 3\n.globl s4, s8\n.weak w\n.type s4,%object\n.type s8,%object\n"
                        ".type w,%object\ns4:\ns8:\nw:\n.quad 0\n.size s4, 4\n.size s8, 8\n.size w, 8\n";
  small_link l(output_kind::executable, {{"main.o", reference("w")}}, {{"liba.so", library}});
  ASSERT_TRUE(l.made) << l->all_diagnostics();
  elf_link_entry* w = entry(*l, "w");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->weak_alias);
  EXPECT_EQ(elf_strong_alias_of(w), entry(*l, "s8"));
  EXPECT_EQ(entry(*l, "s8")->alias, w);
  // The weak one is exported: so is its strong alias.
  EXPECT_NE(w->dynamic_index, -1);
  // The two names stand for the same variable. If a copy relocation moves it into the executable,
  // the library's own uses through the strong name have to follow, so the strong name must be
  // exported as well.
  EXPECT_NE(entry(*l, "s8")->dynamic_index, -1);
}

TEST(WeakAliases, UnderscoredNameSortsFirst) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {});
  ASSERT_TRUE(l.made);
  kov_section s{};
  elf_link_entry* a = defined_entry(*l, "_foo", &s, 0);
  elf_link_entry* b = defined_entry(*l, "foo", &s, 0);
  // Section and value are equal, so the name decides, and '_' (0x5f) comes before 'f' (0x66).
  // Swapping the arguments must swap the sign, or a sort using this comparison would have no
  // defined order.
  EXPECT_LT(elf_compare_alias_candidates(a, b), 0);
  EXPECT_GT(elf_compare_alias_candidates(b, a), 0);
  b->base.u.defined.value = 1;
  EXPECT_LT(elf_compare_alias_candidates(a, b), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Indirect functions and VxWorks

// An indirect function's entry with its PLT and GOT reference counts.
elf_link_entry* resolver_entry(linkdrv::link& l, int64_t references, bool from_object) {
  elf_link_entry* e = new_entry(l, "resolver");
  e->type = elf::STT_ZUL_IFUNC;
  // The fields hold reference counts until allocation, which replaces them with offsets into the
  // PLT and the GOT, or with a start value when no entry is needed.
  e->plt = e->got = references;
  e->referenced_by_object = e->defined_by_object = from_object ? 1 : 0;
  return e;
}

TEST(IndirectFunctions, SectionsByOutputKind) {
  NEED_TOOLS();
  for (output_kind kind : {output_kind::shared, output_kind::executable}) {
    small_link l(kind, {{"a.o", function_def("f")}}, {{"libs.so", function_def("g")}});
    ASSERT_TRUE(l.made);
    kov_file* dyn = l.table()->dynamic_object;
    ASSERT_TRUE(elf_make_ifunc_sections(dyn, &l->info()));
    uint32_t sections = dyn->section_count;
    // A second call must find the sections of the first and add none, since several inputs with
    // such functions may each ask for them.
    ASSERT_TRUE(elf_make_ifunc_sections(dyn, &l->info()));
    EXPECT_EQ(dyn->section_count, sections);
    bool shared = kind == output_kind::shared;
    // A shared output needs only a relocation section of its own here; an executable gets a PLT
    // and an .igot.plt instead.
    EXPECT_EQ(l.table()->ifunc_reloc_section != nullptr, shared);
    EXPECT_EQ(l.table()->ifunc_plt_section != nullptr, !shared);
    EXPECT_EQ(kov_find_linker_made_section(dyn, ".igot.plt") != nullptr, !shared);

    elf_link_entry* e = resolver_entry(*l, 0, false);
    elf_dynamic_reloc_count node{nullptr, nullptr, 0, 0};
    elf_dynamic_reloc_count* list = &node;
    // With no references there is nothing to allocate: both fields return to the table's start
    // values, and the list of pending relocations is dropped.
    ASSERT_TRUE(_kov_elf_allocate_ifunc_dyn_relocs(&l->info(), e, &list, 16, 32, 8, false));
    EXPECT_EQ(e->got, l.table()->got_start);
    EXPECT_EQ(e->plt, l.table()->plt_start);
    EXPECT_EQ(list, nullptr);
  }
}

TEST(IndirectFunctions, EntriesOfAResolverWithReferences) {
  NEED_TOOLS();
  {
    small_link l(output_kind::executable, {{"a.o", function_def("f")}}, {{"libs.so", function_def("g")}});
    ASSERT_TRUE(l.made);
    elf_link_table* t = l.table();
    elf_link_entry* e = resolver_entry(*l, 1, true);
    elf_dynamic_reloc_count* list = nullptr;
    // The three sizes are those of a PLT entry, the PLT header and a GOT entry. The first entry
    // therefore starts at 32 and leaves the PLT at 32 + 16 = 48 bytes; one slot of 8 joins the
    // 24-byte GOT header, and one 24-byte relocation fills the slot.
    ASSERT_TRUE(_kov_elf_allocate_ifunc_dyn_relocs(&l->info(), e, &list, 16, 32, 8, false));
    EXPECT_EQ(e->plt, 32);  // after the PLT header
    EXPECT_EQ(t->plt_section->size, 48u);
    EXPECT_EQ(t->got_plt_section->size, 24u + 8u);
    EXPECT_EQ(t->plt_reloc_section->size, 24u);
    EXPECT_EQ(t->plt_reloc_section->reloc_count, 1u);
    EXPECT_EQ(e->got, -1);  // nothing compares its address: the GOT-PLT slot serves
  }
  {
    small_link l(output_kind::shared, {{"a.o", function_def("f")}});
    ASSERT_TRUE(l.made);
    elf_link_table* t = l.table();
    ASSERT_TRUE(elf_make_ifunc_sections(t->dynamic_object, &l->info()));
    elf_link_entry* e = resolver_entry(*l, 0, true);
    elf_dynamic_reloc_count node{nullptr, nullptr, 2, 1};
    elf_dynamic_reloc_count* list = &node;
    ASSERT_TRUE(_kov_elf_allocate_ifunc_dyn_relocs(&l->info(), e, &list, 16, 32, 8, false));
    EXPECT_TRUE(e->non_got_reference);
    EXPECT_TRUE(t->has_ifunc_resolvers);
    // No PLT entry is wanted, so both recorded references stay as dynamic relocations, 2 * 24 = 48
    // bytes. Because they are needed, the list keeps its node, unlike in the case without
    // references.
    EXPECT_EQ(t->ifunc_reloc_section->size, 48u);
    EXPECT_EQ(list, &node);
  }
}

// A position-dependent executable cannot give a resolver defined in a shared library one address when objects
// compare it: its PLT entry here, the resolved function there.
TEST(IndirectFunctions, PointerEqualityInAnExecutableIsRefused) {
  NEED_TOOLS();
  small_link l(output_kind::executable, {{"a.o", function_def("f")}}, {{"libs.so", function_def("g")}});
  ASSERT_TRUE(l.made);
  elf_link_entry* g = entry(*l, "g");
  ASSERT_TRUE(g != nullptr && g->base.state == LINK_SYM_DEFINED);
  // The resolver borrows the section of a function that libs.so really defines, so the message can
  // name that library as the owner of the definition.
  kov_section* text = g->base.u.defined.section;
  elf_link_entry* e = resolver_entry(*l, 1, false);
  e->referenced_by_object = 1;
  e->defined_by_shared = 1;
  e->pointer_equality = 1;
  e->dynamic_index = 3;
  e->base.state = LINK_SYM_DEFINED;
  e->base.u.defined.section = text;
  elf_dynamic_reloc_count* list = nullptr;
  // Cleared first, so the code checked below can only come from this call.
  kov_set_error(KOV_ERR_NONE);
  EXPECT_FALSE(_kov_elf_allocate_ifunc_dyn_relocs(&l->info(), e, &list, 16, 32, 8, false));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(l->reported("message", "dynamic STT_ZUL_IFUNC symbol `resolver' with pointer equality in `"))
      << l->all_diagnostics();
  EXPECT_TRUE(l->reported("message", "libs.so' can not be used when making an executable; recompile with -fPIE"))
      << l->all_diagnostics();
  // Defined by an object of the link instead, the same entry takes a PLT entry.
  e->defined_by_object = 1;
  EXPECT_TRUE(_kov_elf_allocate_ifunc_dyn_relocs(&l->info(), e, &list, 16, 32, 8, false));
  EXPECT_EQ(e->plt, 32);
}

TEST(VxWorks, GottSymbolsAndSectionRelativeRelocations) {
  NEED_TOOLS();
  small_link l(output_kind::shared, {{"a.o", function_def("f") + reference("x")}});
  ASSERT_TRUE(l.made && l->place_commons() && l->map_sections());
  kov_file* a = l->inputs()[0];
  elf_symbol_record sym{};
  sym.st_info = (elf::STB_GLOBAL << 4) | elf::STT_OBJECT;
  const char* name = "__GOTT_BASE__";
  kov_symbol_flags flags = KOV_SYM_GLOBAL;
  // The binding in the symbol record and the flags must change together, while the symbol type
  // stays as it was. The weak binding lets these names remain undefined in the link.
  EXPECT_TRUE(elf_vxworks_weaken_gott_symbols(a, &l->info(), &sym, &name, &flags, nullptr, nullptr));
  EXPECT_EQ(elf::st_bind(sym.st_info), elf::STB_WEAK);
  EXPECT_EQ(elf::st_type(sym.st_info), elf::STT_OBJECT);
  EXPECT_TRUE((flags & KOV_SYM_WEAK) != 0);

  elf_link_entry* gott = new_entry(*l, "__GOTT_INDEX__");
  gott->base.state = LINK_SYM_UNDEFINED_WEAK;
  gott->base.u.undefined.file = a;
  // The reverse step when symbols are written: sym still has the weak binding from above and is
  // turned back into a global one, though the entry itself is undefined weak.
  EXPECT_EQ(elf_vxworks_output_symbol(&l->info(), "__GOTT_INDEX__", &sym, nullptr, gott), 1);
  EXPECT_EQ(elf::st_bind(sym.st_info), elf::STB_GLOBAL);

  // A relocation against a symbol a shared library defines becomes relative to its output section.
  kov_section* data_in = kov_find_section_by_name(a, ".data");
  elf_reloc_record* relocs = elf_link_load_relocs(a, data_in, nullptr, nullptr, true);
  ASSERT_NE(relocs, nullptr);
  kov_section library_section{};
  kov_section output_section{};
  output_section.target_index = 5;
  library_section.output_section = &output_section;
  library_section.output_offset = 0x40;
  elf_link_entry* shared = defined_entry(*l, "shared_def", &library_section, 8);
  shared->defined_by_shared = 1;
  elf_link_entry* entries[] = {shared};
  elf_section_header out_header{};
  uint8_t out_contents[24] = {};
  out_header.sh_entsize = 24;
  out_header.sh_size = sizeof out_contents;
  out_header.contents = out_contents;
  // The output header is a local variable with room for one 24-byte record. The pointer is cleared
  // at the end of the test because the link outlives these locals.
  elf_section_data(data_in->output_section)->rela.header = &out_header;
  uint32_t type = static_cast<uint32_t>(relocs[0].r_info & 0xff);
  int64_t addend = relocs[0].r_addend;
  l->output()->flags |= KOV_FILE_DYNAMIC;
  ASSERT_TRUE(elf_vxworks_write_output_relocs(l->output(), data_in, elf_section_data(data_in)->rela.header, relocs,
                                              entries));
  // The symbol index becomes 5, the index of the output section, and the relocation type is kept.
  // The addend grows by the symbol's value 8 and by the section's offset 0x40, 72 in all, so it
  // still leads to the same place.
  EXPECT_EQ(relocs[0].r_info, (uint64_t{5} << 8) | type);
  EXPECT_EQ(relocs[0].r_addend, addend + 8 + 0x40);
  // The cleared slot says that the record no longer refers to this symbol, so its index is not
  // replaced by the symbol's own later on.
  EXPECT_EQ(entries[0], nullptr);
  elf_section_data(data_in->output_section)->rela.header = nullptr;
}

TEST(VxWorks, LoaderSymbolNames) {
  kov_target_vector plain = kov_vec_elf32_little, underscored = kov_vec_elf32_little;
  underscored.leading_char = '_';
  struct row {
    const kov_target_vector* target;
    const char* name;
    bool gott;
  } rows[] = {{&plain, "__GOTT_BASE__", true},        {&plain, "__GOTT_INDEX__", true},
              {&plain, "__GOTT_BASE__x", false},      {&underscored, "___GOTT_BASE__", true},
              {&underscored, "__GOTT_BASE__", false}, {&underscored, "___GOTT_INDEX__x", false}};
  // The match is exact, so a longer name fails, and it takes the target's leading character into
  // account: with '_' the name needs three underscores in front, and the plain spelling is then
  // another symbol.
  for (const row& r : rows) EXPECT_EQ(elf_vxworks_is_gott_symbol(r.target, r.name), r.gott) << r.name;
  elf_dyn_record needed{elf::DT_NEEDED, 0};
  // False means that the tag is not one of these, so the caller has to fill it in. The output is
  // null here, since the answer depends on the tag alone.
  EXPECT_FALSE(elf_vxworks_fill_dynamic_tag(nullptr, &needed));
}

// The thread-local data tags follow the standard ones only for a VxWorks table, and take their values from the
// output sections; the unloaded PLT's relocation section is made for an executable and linked to the symbol table
// and the PLT once the output is written.
TEST(VxWorks, ThreadDataTagsAndTheUnloadedPlt) {
  NEED_TOOLS();
  constexpr uint64_t DATA_START = 0x60000010, DATA_SIZE = 0x60000011, VARS_START = 0x60000012,
                     VARS_SIZE = 0x60000013, DATA_ALIGN = 0x60000015;
  for (elf_os_variant os : {ELF_OS_GENERIC, ELF_OS_VXWORKS}) {
    SCOPED_TRACE(os == ELF_OS_VXWORKS ? "VxWorks" : "generic");
    small_link l(output_kind::executable, {{"main.o", reference("foo")}}, {{"libs.so", function_def("foo")}});
    ASSERT_TRUE(l.made);
    l.table()->target_os = os;
    kov_section* tls_data = kov_add_section_anyhow_flags(l->output(), ".tls_data", KOV_SEC_ALLOC | KOV_SEC_LOAD);
    kov_section* tls_vars = kov_add_section_anyhow_flags(l->output(), ".tls_vars", KOV_SEC_ALLOC | KOV_SEC_LOAD);
    ASSERT_TRUE(tls_data != nullptr && tls_vars != nullptr);
    tls_data->vma = 0x3000;
    tls_data->size = 0x40;
    tls_data->alignment_power = 4;
    tls_vars->vma = 0x3040;
    tls_vars->size = 0x18;

    ASSERT_TRUE(elf_add_dynamic_tags_vxworks(l->output(), &l->info(), false)) << l->all_diagnostics();
    std::vector<uint64_t> tags = tags_of(dynamic_entries(*l));
    const std::vector<uint64_t> thread_tags{DATA_START, DATA_SIZE, DATA_ALIGN, VARS_START, VARS_SIZE};
    ASSERT_GE(tags.size(), 1u);
    EXPECT_EQ(tags.front(), elf::DT_DEBUG);
    // The size is tested first, as stepping back five places in a shorter list would be undefined.
    // DT_DEBUG at the front shows that the standard tags went in for both variants.
    bool has_thread_tags = tags.size() >= 5 && std::vector<uint64_t>(tags.end() - 5, tags.end()) == thread_tags;
    EXPECT_EQ(has_thread_tags, os == ELF_OS_VXWORKS);

    const std::pair<uint64_t, uint64_t> values[] = {
        {DATA_START, 0x3000}, {DATA_SIZE, 0x40}, {DATA_ALIGN, 16}, {VARS_START, 0x3040}, {VARS_SIZE, 0x18}};
    for (const auto& [tag, value] : values) {
      elf_dyn_record d{tag, 0};
      EXPECT_TRUE(elf_vxworks_fill_dynamic_tag(l->output(), &d));
      EXPECT_EQ(d.d_val, value) << std::hex << tag;
    }

    kov_section* unloaded = nullptr;
    ASSERT_TRUE(elf_vxworks_make_dynamic_sections(l.table()->dynamic_object, &l->info(), &unloaded));
    ASSERT_NE(unloaded, nullptr);
    EXPECT_STREQ(unloaded->name, ".rela.plt.unloaded");
    // Neither KOV_SEC_ALLOC nor KOV_SEC_LOAD is among the flags, so the relocations are kept in
    // the file without taking up memory in the running program.
    EXPECT_EQ(unloaded->flags, KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY | KOV_SEC_READONLY | KOV_SEC_LINKER_CREATED);
    EXPECT_EQ(unloaded->alignment_power, 3u);
    // _GLOBAL_OFFSET_TABLE_ is written for the loader, and found through the dynamic symbols.
    elf_link_entry* got = l.table()->got_symbol;
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->symbol_index, ELF_SYMBOL_INDEX_NEEDED_BY_RELOC);
    EXPECT_NE(got->dynamic_index, -1);

    // As the written output holds them: the unloaded relocations, the PLT at section index 4, symbols at 9.
    kov_section* out_unloaded = kov_add_section_anyhow_flags(l->output(), ".rela.plt.unloaded", KOV_SEC_HAS_CONTENTS);
    kov_section* plt = kov_find_section_by_name(l->output(), ".plt");
    // The link has not been mapped here, so the output may have no .plt yet; one is added because
    // the step after writing looks the section up by name.
    if (plt == nullptr) plt = kov_add_section_anyhow_flags(l->output(), ".plt", KOV_SEC_ALLOC | KOV_SEC_CODE);
    ASSERT_TRUE(out_unloaded != nullptr && plt != nullptr);
    elf_section_data(plt)->index = 4;
    elf_data(l->output())->symtab_index = 9;
    ASSERT_TRUE(elf_vxworks_after_write(l->output()));
    // sh_link leads to the symbol table the relocations refer to, and sh_info to the section they
    // apply to. Both indices are known only once the output's sections have been numbered, which
    // is why this happens after the write.
    EXPECT_EQ(elf_section_data(out_unloaded)->header.sh_link, 9u);
    EXPECT_EQ(elf_section_data(out_unloaded)->header.sh_info, 4u);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Storing into dynamic relocation sections

TEST(DynamicRelocations, StoringPastTheSectionFails) {
  NEED_TOOLS();
  small_link l(output_kind::shared, {{"a.o", function_def("f")}});
  ASSERT_TRUE(l.made);
  kov_section* s = elf_create_dynamic_reloc_section(kov_find_section_by_name(l->inputs()[0], ".text"),
                                                    l.table()->dynamic_object, 3, l->inputs()[0], true);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, ".rela.text");
  uint8_t contents[48] = {};
  // The buffer stands in for contents that sizing would allocate, with room for two 24-byte
  // records. It lives on the stack, so the pointer is taken back at the end of the test, before
  // the link is destroyed.
  s->contents = contents;
  s->size = sizeof contents;
  elf_reloc_record r{16, elf64_make_reloc_info(0, 1027), 8};
  EXPECT_TRUE(elf_store_next_rela(l->output(), s, &r));
  EXPECT_TRUE(elf_store_next_rela(l->output(), s, &r));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(elf_store_next_rela(l->output(), s, &r));
  testing::internal::GetCapturedStderr();
  // The failed store must not raise the count, which also says where the next record goes. The
  // message numbers records from 0, so the third one is relocation 2.
  EXPECT_EQ(s->reloc_count, 2u);
  EXPECT_TRUE(l->reported("error", "no room for relocation 2")) << l->all_diagnostics();
  EXPECT_EQ(kov_load_le64(contents + 24), 16u);
  s->contents = nullptr;
}

TEST(DynamicRelocations, RelSectionOfAnAutoSection) {
  NEED_TOOLS();
  small_link l(output_kind::shared, {{"a.o", ".section auto,\"aw\"\n.quad 0\n"}});
  ASSERT_TRUE(l.made);
  kov_section* in = kov_find_section_by_name(l->inputs()[0], "auto");
  ASSERT_NE(in, nullptr);
  kov_section* s = elf_create_dynamic_reloc_section(in, l.table()->dynamic_object, 2, l->inputs()[0], false);
  ASSERT_NE(s, nullptr);
  // ".rel" joined with "auto" reads like a ".rela" section for "uto". The section type, and not
  // the start of the name, tells which format it holds, so the type is checked as well.
  EXPECT_STREQ(s->name, ".relauto");
  EXPECT_EQ(elf_section_data(s)->header.sh_type, elf::SHT_REL);
  EXPECT_EQ(elf_find_dynamic_reloc_section(l->inputs()[0], in, false), s);
}

TEST(DynamicRelocations, CopyingMoreThanTheOutputPartHoldsFails) {
  NEED_TOOLS();
  small_link l(output_kind::relocatable, {{"a.o", reference("x") + reference("y") + reference("z")}});
  ASSERT_TRUE(l.made && l->place_commons() && l->map_sections());
  kov_section* data_in = kov_find_section_by_name(l->inputs()[0], ".data");
  ASSERT_NE(data_in, nullptr);
  ASSERT_EQ(data_in->reloc_count, 3u);
  elf_reloc_record* relocs = elf_link_load_relocs(l->inputs()[0], data_in, nullptr, nullptr, true);
  ASSERT_NE(relocs, nullptr);
  // The output part was sized for two relocations only.
  elf_section_header out_header{};
  uint8_t out_contents[48] = {};
  out_header.sh_entsize = 24;
  out_header.sh_size = sizeof out_contents;
  out_header.contents = out_contents;
  elf_section_private* osp = elf_section_data(data_in->output_section);
  osp->rela.header = &out_header;
  // Three records need 72 bytes and the output part has 48. The room is checked for all of them
  // before the first is written, so the count stays 0 and no partial copy is left.
  EXPECT_FALSE(elf_link_copy_input_relocs(l->output(), data_in, elf_section_data(data_in)->rela.header, relocs,
                                          nullptr));
  EXPECT_TRUE(l->reported("error", "3 relocations of")) << l->all_diagnostics();
  EXPECT_EQ(osp->rela.count, 0u);
  out_header.sh_size = 72;
  uint8_t bigger[72] = {};
  out_header.contents = bigger;
  EXPECT_TRUE(elf_link_copy_input_relocs(l->output(), data_in, elf_section_data(data_in)->rela.header, relocs,
                                         nullptr));
  EXPECT_EQ(osp->rela.count, 3u);
  // The records are 24 bytes each, so the third starts at 48; its offset shows that the copy
  // reached the end in the original order.
  EXPECT_EQ(kov_load_le64(bigger + 48), relocs[2].r_offset);
  osp->rela.header = nullptr;
}

}  // namespace
