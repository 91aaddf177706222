// A test-only link editor over the kov library, shared by the link tests: it drives the link slots of a target
// vector the way a linker would and records every diagnostic the link reports, for the tests to assert on.
//
//   linkdrv::settings s;                       // the output's vector by name, its kind, layout, versions
//   s.vector = linkdrv::TEST_ELF_VECTOR;
//   linkdrv::link l(s);                        // opens the output, makes the link table, fills kov_link_info
//   l.add("a.o"); l.add("libz.a");             // objects, archives (members pulled) and shared libraries
//   l.run();                                   // commons, section mapping, scan, sizing, addresses, relocation
//   l.reported("undefined", "`foo'");          // what the callbacks recorded
//
// The steps of a link can be called one by one; a test may change l.info() between them. Inputs are opened with
// the output's vector. Output sections are laid out by a fixed table (see layout_rows in link-driver.cpp): text,
// read-only data with .eh_frame_hdr and .eh_frame, data, bss and commons, each group on its own page from the base
// address, with the linker's dynamic sections before them. What a linker script would add (symbols such as end or
// __stack_top, discarded and kept input sections) comes from the settings. As a linker's emulation does, the layout
// runs the output machine's stub steps (ARM interworking glue, stubs and unwind index coverage, AArch64 stubs) and
// the erratum fixes the settings ask for. Messages marked as errors, overflows and dangerous relocations fail the
// link, as they fail a linker's.
//
// Every written final link is checked by the relocation checker (reloc-checker.h): a field that the output's own
// symbols and section addresses do not give fails write_output, unless the test turns the check off.
#pragma once

#include "kov/elf32-arm.h"
#include "kov/kov-link.h"
#include "kov/kov.h"
#include "tests/link/pe-link.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct elf_strtab;

namespace linkdrv {
struct layout_row;
}

namespace relocheck {
struct placement;
struct result;
}  // namespace relocheck

namespace linkdrv {

enum class output_kind { executable, pie, relocatable, shared };

// One diagnostic: what reported it and its text, formatted.
//   kinds: "duplicate", "common", "undefined", "warning", "member", "overflow", "dangerous", "message", "info",
//   "map", "error" (a message of the library itself).
struct diagnostic {
  std::string kind;
  std::string text;
  bool error = false;  // marked as an error ("%X") or a fatal error ("%F"): the link fails
};

// A symbol a linker script would define: at an output section's start or end plus a value, or an absolute value.
//   {"__bss_start", ".bss"}, {"end", ".bss", true}, {"__stack_top", "", false, 0x7ffff00}
// A missing output section counts as empty, at the end of the output section before it.
struct symbol_definition {
  std::string name;
  std::string section;   // the output section the value counts from; empty: an absolute value
  bool at_end = false;   // from the section's end instead of its start
  uint64_t value = 0;
  bool provide = false;  // defined only when the link references it and nothing else defines it
};

struct settings {
  std::string vector;                    // the output's target vector, by name
  output_kind kind = output_kind::executable;
  // The output file's path (its base name names the base version of a shared output). Empty: a file of the
  // driver's own in the temporary directory, removed at the end. Only write_output writes it.
  std::string output_name;
  uint64_t base_address = 0x10000;       // where the first output section goes
  uint64_t page_size = 0x1000;           // each group of output sections starts on a page boundary
  const char* soname = nullptr;          // DT_SONAME of a shared output
  std::string version_script;            // a version script's text; empty for none
  bool emit_hash = true;                 // .hash
  bool emit_zul_hash = true;             // .zul.hash
  // The symbol whose address is the entry point (empty: none). An image's entry must be defined; on i386 the
  // name is decorated when only the decorated one is.
  std::string entry = "_start";
  bool gc_sections = false;              // run_final collects unused sections (and reports the removed ones)
  bool emit_relocs = false;              // a final link keeps the input relocations too
  // Output sections placed at an address of their own (".far" takes code that must lie far away); the
  // sections after one follow it.
  std::map<std::string, uint64_t> section_start;
  bool eh_frame_hdr = false;             // a search table for the unwinder in .eh_frame_hdr
  // What a linker script would give: symbol definitions, input sections discarded (by name pattern, as
  // /DISCARD/ takes them) and input sections kept however unused (KEEP; unwind tables and constructor arrays
  // always are).
  std::vector<symbol_definition> symbols;
  std::vector<std::string> discard;
  std::vector<std::string> keep;
  // A shared output lets unresolved references of its objects stand, for the libraries it is loaded with.
  bool allow_shared_undefined = true;
  bool check_relocations = true;         // write_output runs the relocation checker on the written file
  bool relax = true;                     // offer the input sections to the back end's relaxation after the layout
  bool keep_debugging = false;           // a relocatable output keeps the inputs' debugging sections, as -r does
  // Import libraries, as a linker's --out-implib, --in-implib and --cmse-implib name them: the object the final
  // link writes with the output's exported symbols at their addresses; an earlier link's one, whose ARMv8-M
  // secure-gateway veneers keep their addresses; and whether the import library is a secure-gateway one.
  std::string out_implib;
  std::string in_implib;
  bool cmse_implib = false;
  // The stub and erratum steps of the output's back end, which lay_out runs as a linker's emulation runs them
  // around the layout: ARM interworking glue, long-branch stubs and the unwind index's coverage of the code, and
  // AArch64 long-branch stubs, with the erratum fixes these settings ask for (the defaults are a linker's).
  bool stub_steps = true;  // off for a test of the back end's stub steps, which it calls itself
  struct arm_steps {
    int cortex_a8_fix = 0;  // veneers for the Cortex-A8 branch erratum: 1 on, 0 off, -1 as the architecture asks
    arm_vfp11_fix vfp11_fix = ARM_VFP11_DEFAULT;  // the default settles by the output's architecture
    arm_stm32l4xx_fix stm32l4xx_fix = ARM_STM32L4XX_NONE;
    bool arm1176_fix = true;     // no BLX on the v6 cores an ARM1176 implements
    bool pic_stubs = false;      // position-independent stubs in a program too
    bool use_blx = false;        // BLX in stubs and calls whatever the architecture
    bool target1_relative = false;       // R_ARM_TARGET1 is R_ARM_REL32 rather than R_ARM_ABS32
    std::string target2 = "rel";         // R_ARM_TARGET2: "rel", "abs" or "got-rel"
    int v4bx = 0;                // R_ARM_V4BX: 0 left alone, 1 BX made MOV pc, 2 a branch to an interworking veneer
    bool be8 = false;            // a big-endian output's code in little-endian order
    bool merge_unwind_entries = true;  // the coverage step merges neighbouring index entries that say the same
    int64_t stub_group_size = 1;  // 1: the back end's default; negative puts stubs only after their branches
  } arm;
  struct aarch64_steps {
    bool erratum_835769_fix = false;
    int erratum_843419_fix = 0;  // 0 off, or AARCH64_843419_ADR and AARCH64_843419_ADRP (veneers) as bits
    bool pic_stubs = false;
  } aarch64;
  // A PE image (a COFF output vector; a shared output is a DLL): the address it is based at (its first section
  // lies a page above), where its sections' data is aligned in the file, its subsystem, whether it goes without
  // base relocations, and where the libraries its inputs' directives name are looked for.
  struct pe_image {
    // 0: lld-link's default, by the machine's address size: 0x140000000 (64 bits) or 0x400000 (32 bits) for a
    // program, 0x180000000 or 0x10000000 for a DLL.
    uint64_t image_base = 0;
    uint32_t file_alignment = 0x200;
    uint16_t subsystem = 3;  // console
    bool fixed = false;
    std::vector<std::string> library_paths;
  } pe;
};

// The nodes, patterns and names of a parsed version script.
struct version_storage;

class link {
 public:
  explicit link(const settings& s);
  ~link();
  link(const link&) = delete;
  link& operator=(const link&) = delete;

  // The output was opened and its link table made.
  bool ok() const { return output_ != nullptr && info_.hash != nullptr; }

  // Adds an object, a shared library (with DYNLIB_* library class bits) or an archive, opened with the output's
  // vector. Pulled archive members join the inputs.
  bool add(const std::string& path, unsigned library_class = 0);

  // The steps of a link, in a linker's order.
  // Each object's private data merged, once every input is open: the back end's merge of program properties (the
  // x86 back ends make their GOT and PLT sections there), then each object's header flags and attributes by the
  // output's vector, in link order (shared libraries aside); each refused input is reported and fails the link.
  bool merge_private_data();
  bool add_default_libraries();  // the libraries the inputs' directives name (PE)
  bool add_needed_tags();        // a DT_NEEDED entry for each shared library the link uses
  bool define_script_symbols();  // the settings' symbols, given their values once the layout is known
  bool make_eh_frame_header();   // the .eh_frame_hdr section, when asked for
  bool place_commons();
  bool keep_sections();          // the sections that collection must never remove
  bool collect_unused_sections();
  bool scan_relocations();
  bool map_sections();
  bool merge_sections();  // the output vector's merge of mergeable input sections
  bool setup_tls_section();  // the output section that starts the TLS segment
  bool size_dynamic_sections();
  bool discard_unneeded_info();  // .eh_frame and .stab entries of discarded code removed
  bool assign_addresses();
  // A PE image's export directory and base relocations, and the bounds of its import address table, once the
  // layout is known.
  bool make_image_tables();
  bool relocate();     // every input section through the back end's relocate_section hook
  // The back end's relaxation of every input section, repeated (with the layout after each pass) while a section
  // asks for another pass.
  bool relax();
  // Output sections left without input are excluded and their symbols moved, the settings' symbols get their
  // values; then the output's flags and entry point, its segment map, and the output vector's final link.
  bool final_link();
  // Closes the output, which writes it; the link table goes with it (symbol() answers null after). A final link
  // is then checked by the relocation checker.
  bool write_output();
  // Before the layout, once the inputs' private data is merged: the ARM fix modes the output's architecture
  // settles, and the interworking glue sections in the first object.
  bool prepare_back_end();
  // After the layout, as a linker's emulation: ARM's unwind index coverage, then the back end's stubs grouped,
  // sized (laying out again as they grow) and built, and the ARM erratum veneers' addresses fixed.
  bool add_stubs();
  // merge_private_data to assign_addresses, then relax (unless the settings turn it off) and the back end's
  // stubs: a link ready for its final link.
  bool lay_out();
  // lay_out, final_link and write_output: a linked file at the output path.
  bool run_final();
  // merge_private_data to setup_tls_section, size_dynamic_sections, assign_addresses, relax and relocate: every
  // input section relocated in memory (relocated()), nothing written.
  bool run();

  // A code section made by the back end's stub steps in the link's own file (the dynamic object, made when the
  // link has none), placed in an output section right after one of its input sections (a stub group's last
  // section); null when it cannot be made. assign_addresses lays it out with the rest.
  kov_section* add_code_section_after(const char* name, kov_section* output_section, kov_section* after,
                                      unsigned alignment_power);

  kov_link_info& info() { return info_; }
  kov_file* output() const { return output_; }
  const std::vector<kov_file*>& inputs() const { return inputs_; }
  // The entry of a name in the link table, links followed (null when missing).
  kov_link_symbol_entry* symbol(const char* name) const;
  // An input section's contents after relocate(); null for one that was not relocated.
  const std::vector<uint8_t>* relocated(const kov_section* section) const;

  std::vector<diagnostic> diagnostics;
  // Whether a diagnostic of that kind contains the text.
  bool reported(const std::string& kind, const std::string& text) const;
  // All diagnostics, one per line, for failure messages.
  std::string all_diagnostics() const;

  // The interpreter section handed back by the sizing of an ELF executable.
  kov_section* interpreter = nullptr;

  // Where write_output found every input section (reloc-checker.h), and what the relocation checker found.
  std::unique_ptr<relocheck::placement> placed;
  std::unique_ptr<relocheck::result> checked;

 private:
  void join(kov_file* file);
  const layout_row* add_orphan_row(const kov_section* s);
  bool failed() const;  // a message marked as an error was reported
  std::string entry_symbol_name() const;
  uint64_t image_base() const;  // the PE image's base: the settings', or the machine's default
  bool fix_unwind_index_coverage();
  bool add_arm_stubs();
  bool add_aarch64_stubs();
  void record_placement();
  void give_script_symbols_values();
  void exclude_empty_output_sections();
  friend struct callbacks_of;

  settings settings_;
  std::string output_path_;
  std::string made_output_;  // the temporary output path the driver made, removed at the end
  kov_file* output_ = nullptr;
  kov_link_info info_{};
  std::vector<kov_file*> inputs_;        // in link order, pulled members included
  std::vector<kov_file*> opened_;        // what add() opened, closed at the end
  std::map<const kov_section*, std::vector<uint8_t>> relocated_;
  std::unique_ptr<version_storage> versions_;
  std::vector<const char*> gc_roots_;    // the root symbols of section collection, null-terminated
  std::string entry_name_;               // the entry symbol as the link table names it, the first root
  // The layout table, with a row added for each orphan section's name.
  std::unique_ptr<std::list<layout_row>> rows_;
  std::deque<std::string> orphan_names_;
  bool mapped_ = false;                  // map_sections ran: later calls map only the sections made since
  std::vector<kov_section*> excluded_outputs_;  // output sections the layout removed
  std::vector<const symbol_definition*> script_defined_;  // the settings' symbols the link defines
  // A PE link: what the inputs' directives ask, the tables the driver builds (held for the data link orders
  // that write them), and the base relocations it found, which the library must write too.
  bool pe_ = false;
  std::vector<std::string> default_libraries_;
  std::vector<std::string> added_paths_;
  std::vector<pe::exported> exports_;
  std::deque<std::vector<uint8_t>> tables_;
  kov_link_order_entry* export_order_ = nullptr;  // the export directory, in ".rdata"
  uint32_t export_rva_ = 0;
  std::vector<std::pair<uint64_t, unsigned>> base_places_;
  std::FILE* base_reloc_file_ = nullptr;
  bool check_base_relocations();
  bool make_export_section();
  std::string dll_name() const;
  void define_import_address_table_bounds();
  // Bytes relaxation deleted from input sections, in the order it deleted them, and each such section's size
  // before: the relocation checker finds the input bytes where they went.
  struct deletion {
    uint64_t offset, count, end;
  };
  std::map<const kov_section*, std::vector<deletion>> deletions_;
  std::map<const kov_section*, uint64_t> size_before_relaxation_;
};

// The conversions of the linker's messages, by what each takes from the arguments: %% a percent sign, %P the
// program, %X and %F the error and fatal marks (nothing printed), %E the library's last error, %pA a section, %pB a
// file, %pT a symbol name, %pR a relocation (its howto's name), %H a place (file, section, offset), %V an address,
// %W a program property's type (an unsigned), %v a property's value (an unsigned long long), %! the notice of a
// needed library (its name, the file that refers to it, the symbol), and printf's
// d i u x X o c s p with the lengths h, l, ll, z and I64.
enum class conversion_kind {
  percent, program, error_mark, last_error, section, file, symbol_name, relocation, location, address,
  property_type, property_value, needed_library, string, character, signed_int, unsigned_int, signed_long,
  unsigned_long, signed_long_long, unsigned_long_long, pointer, unknown
};
struct message_conversion {
  conversion_kind kind;
  size_t length;  // of the conversion's text, its '%' included
};
// The conversion that starts at format (its '%').
message_conversion parse_conversion(const char* format);
// A message formatted as the driver's callbacks format it; *marked (when given) tells whether it carried an error
// or fatal mark.
std::string format_linker_message(bool* marked, const char* format, ...);

// The test-only ELF back end: 64-bit little-endian AArch64 files linked through the ELF link table, with the
// generic link hooks, a dynamic relocation section, and a relocate_section for R_AARCH64_ABS64, R_AARCH64_ABS32
// and R_AARCH64_PREL32 through a three-row howto table and the relocation engine.
inline constexpr const char* TEST_ELF_VECTOR = "elf64-littleaarch64-linktest";
const kov_target_vector& test_elf_vector();
// Installs the library's target list with the test vectors added at its end, so that they can be named.
void install_test_vectors();

// The bytes of a finished dynamic string table (after kov_elf_size_dynsym_hash_dynstr), as .dynstr holds them.
std::string dynamic_string_bytes(const elf_strtab* strings);

}  // namespace linkdrv
