// Exception-frame editing at link time: .eh_frame parsing of llvm-mc and clang objects against llvm-dwarfdump,
// hostile and truncated records, CIE merging and entry removal, the offset maps, and the written .eh_frame and
// .eh_frame_hdr against ld.lld's link of the same inputs at the same layout (llvm-readelf -u).
#include "kov/elf-eh-frame.h"
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

namespace {

using elflinktest::assemble;

// Extends the basic assembler check with the programs that the clang-built and decoder-compared
// tests run. Tests that only assemble their input call elflinktest::have_llvm_tools directly, so a
// missing clang or yaml2obj doesn't skip them.
bool have_tools() {
  return elflinktest::have_llvm_tools() && kovtest::tool_exists("llvm-dwarfdump") && kovtest::tool_exists("clang") &&
         kovtest::tool_exists("yaml2obj");
}

// Compiles C or C++ for AArch64 into an object of the directory; "" when clang refused it.
std::string compile(const kovtest::scratch_dir& dir, const std::string& name, const std::string& source, bool cxx) {
  // The language suffix is appended to the object's own name, so "a.o" is built from "a.o.c" and
  // inputs with different object names never overwrite each other's source.
  std::string src = dir.file(name + (cxx ? ".cpp" : ".c")), o = dir.file(name);
  kovtest::write_file(src, source);
  // C code has no exceptions to force unwind data, so the tables are requested explicitly; the C++
  // flags bring them along with the landing pads.
  std::string flags = cxx ? " -fexceptions -fcxx-exceptions" : " -funwind-tables";
  return kovtest::run("clang --target=aarch64-linux -O1 -c" + flags + " '" + src + "' -o '" + o + "'") ? o : "";
}

kov_section* eh_frame_of(kov_file* f) { return kov_find_section_by_name(f, ".eh_frame"); }
// The section's info pointer is untyped, and info_type says whether the cast is valid. A null
// result therefore means either no section or a parse that gave up, and the tests use it as the
// sign of a refused section.
eh_frame_section_info* info_of(kov_section* s) {
  return s != nullptr && s->info_type == KOV_SEC_INFO_EH_FRAME ? static_cast<eh_frame_section_info*>(elf_section_data(s)->info)
                                                               : nullptr;
}

// Parses one input's .eh_frame as section collection does.
void parse(linkdrv::link& l, kov_file* f) {
  // An object can hold several sections of this name, for instance one per group, so the walk
  // continues through the same-named ones and each gets its own cookie.
  for (kov_section* s = eh_frame_of(f); s != nullptr; s = kov_next_section_same_name(nullptr, s)) {
    elf_reloc_cookie cookie{};
    // ASSERT_TRUE needs a function returning void, which is why the parse helpers return nothing.
    // A failure leaves this helper but not the calling test, so callers still check info_of
    // afterwards.
    ASSERT_TRUE(elf_reloc_cookie_init_for_section(&cookie, &l.info(), s));
    elf_eh_frame_parse(f, &l.info(), s, &cookie);
    elf_reloc_cookie_release(&cookie, s);
  }
}

// Parses and edits every input .eh_frame, as the discard step of a final link does, and pads every edited input
// but the last to the output section's alignment.
void parse_and_discard(linkdrv::link& l) {
  // Remembers the sections in input order. Padding has to wait until the loop has finished,
  // because which section is last isn't known before then.
  std::vector<kov_section*> edited;
  for (kov_file* f : l.inputs()) {
    kov_section* s = eh_frame_of(f);
    if (s == nullptr) continue;
    elf_reloc_cookie cookie{};
    ASSERT_TRUE(elf_reloc_cookie_init_for_section(&cookie, &l.info(), s));
    elf_eh_frame_parse(f, &l.info(), s, &cookie);
    // The discard runs on each input right after its parse and with the same cookie, which
    // supplies the relocations used to see whether an FDE's code was dropped. Inputs go in link
    // order, so a CIE of an earlier input is already known when a later one looks for a match to
    // merge with.
    elf_eh_frame_discard(f, &l.info(), s, elf_reloc_cookie_target_discarded, &cookie);
    elf_reloc_cookie_release(&cookie, s);
    edited.push_back(s);
  }
  // Writing the bound as i + 1 < size() leaves out the last section and also copes with an empty
  // list, where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < edited.size(); ++i) {
    kov_section* out = edited[i]->output_section;
    // Sections without a real output section fall back to 4, the size of a length word. The next
    // line rounds up: a size of 44 with alignment 8 becomes (44 + 7) / 8 * 8 = 48, while 40 stays
    // 40.
    uint64_t alignment = out != nullptr && !kov_is_absolute_section(out) ? uint64_t{1} << out->alignment_power : 4;
    edited[i]->size = (edited[i]->size + alignment - 1) / alignment * alignment;
  }
}

// Common form for both counters below, so that the parser's result and llvm-dwarfdump's can be
// compared field by field.
struct entry_counts {
  unsigned cies = 0, fdes = 0, terminators = 0;
  // Lengths in bytes, not addresses, because the object is unlinked and its code starts at no
  // final address. The order takes part in the comparison.
  std::vector<uint64_t> ranges;  // of the FDEs, in file order
};

entry_counts count_entries(kov_file* f, kov_section* s) {
  entry_counts c;
  eh_frame_section_info* info = info_of(s);
  // An unparsed section gives zero counts, so a caller that expects entries has to check info_of
  // first.
  if (info == nullptr) return c;
  std::vector<uint8_t> bytes(s->size);
  kov_read_section_contents(f, s, bytes.data(), 0, s->size);
  for (const eh_frame_entry_info& e : std::span(info->entries, info->count)) {
    // An entry's size includes its length word, so 4 means a zero length with nothing behind it:
    // the terminator. This is tested before is_cie because such an entry has no id to tell a CIE
    // from an FDE.
    if (e.size == 4) {
      ++c.terminators;
    } else if (e.is_cie) {
      ++c.cies;
    } else {
      ++c.fdes;
      unsigned w = elf_eh_pointer_width(e.fde_encoding, 8);
      // An FDE starts with a 4-byte length and a 4-byte CIE pointer, then the initial location and
      // the range, both w bytes wide. With encoding 0x1b, w is 4 and the range is read at offset 8
      // + 4 = 12 of the entry.
      c.ranges.push_back(elf_eh_read_value(f, bytes.data() + e.offset + 8 + w, w, false));
    }
  }
  return c;
}

// What llvm-dwarfdump --eh-frame finds in an object: lines "offset length id CIE", "offset length id FDE cie=..
// pc=begin...end" and "offset 00000000 id ZERO terminator".
entry_counts dwarfdump_entries(const std::string& path) {
  entry_counts c;
  std::istringstream in(kovtest::run_output("llvm-dwarfdump --eh-frame '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string offset, length, id, kind, cie, pc;
    // Keeps only lines with at least four words whose first is an 8-character offset, which passes
    // over the section headings and the listed instructions. Lines that do pass are still sorted
    // by their fourth word.
    if (!(words >> offset >> length >> id >> kind) || offset.size() != 8) continue;
    if (kind == "CIE") {
      ++c.cies;
    } else if (kind == "ZERO") {
      ++c.terminators;
    } else if (kind == "FDE" && words >> cie >> pc && pc.rfind("pc=", 0) == 0) {
      // The two extra words are read in the condition itself, so an FDE counts only when its pc=
      // field is there to give a range.
      ++c.fdes;
      size_t dots = pc.find("...");
      // For "pc=00000000...00000008" the dots are at index 11: substr(3, 8) gives the begin,
      // substr(14) the end, and the range is 8.
      c.ranges.push_back(std::stoull(pc.substr(dots + 3), nullptr, 16) - std::stoull(pc.substr(3, dots - 3), nullptr, 16));
    }
  }
  return c;
}

linkdrv::settings test_settings(linkdrv::output_kind kind = linkdrv::output_kind::executable) {
  linkdrv::settings s;
  s.vector = linkdrv::TEST_ELF_VECTOR;
  s.kind = kind;
  return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Pointer widths and call-frame instructions

TEST(EhFrameBytes, PointerWidthsByEncoding) {
  // A width of 0 stands for an encoding that has no fixed width or isn't supported; callers can't
  // step over such a pointer.
  struct row {
    unsigned encoding, pointer_size, width;
  };
  // The low three bits choose the size: 0 is a full pointer, 2 two bytes, 3 four and 4 eight,
  // while the signed bit 0x08 doesn't change it. So 0x1b, PC-relative signed four-byte, gives 4,
  // and 0x9b gives the same because the indirect bit 0x80 is ignored. 0x01 is a ULEB128 of varying
  // length, hence 0. Aligned pointers, 0x50, are as wide as the target's pointer.
  constexpr row rows[] = {
      {0x00, 8, 8}, {0x00, 4, 4}, {0x1b, 8, 4}, {0x1c, 8, 8}, {0x12, 8, 2}, {0x0a, 4, 2}, {0x01, 8, 0},
      {0x9b, 8, 4}, {0x50, 8, 8}, {0x60, 8, 0}, {0x70, 8, 0}, {0xff, 8, 0}, {0x05, 8, 0},
  };
  for (const row& r : rows)
    EXPECT_EQ(elf_eh_pointer_width(r.encoding, r.pointer_size), r.width) << std::hex << r.encoding;
}

TEST(EhFrameBytes, SkipsEachInstructionShape) {
  struct row {
    std::vector<uint8_t> bytes;
    // Matters to set_loc alone among these rows, since its operand is a pointer in the CIE's FDE
    // encoding; the other operands have sizes of their own.
    unsigned pointer_width;
    size_t skipped;  // 0: cannot be skipped
  };
  // Three instructions keep their opcode in the top two bits and an operand in the lower six: 0x44
  // is 01 000100, advance by 4, and 0x9e is 10 011110, offset of register 30. The others use the
  // whole byte as opcode. Expression blocks carry a ULEB128 length first, so 0x0f 0x02 and two
  // bytes of block take 1 + 1 + 2 = 4.
  const row rows[] = {
      {{0x00}, 4, 1},                          // nop
      {{0x44}, 4, 1},                          // advance_loc 4
      {{0x9e, 0x02}, 4, 2},                    // offset r30, 2
      {{0xde}, 4, 1},                          // restore r30
      {{0x0c, 0x1f, 0x00}, 4, 3},              // def_cfa sp, 0
      {{0x0e, 0x90, 0x01}, 4, 3},              // def_cfa_offset 144 (two-byte ULEB128)
      {{0x0f, 0x02, 0x70, 0x00}, 4, 4},        // def_cfa_expression of 2 bytes
      {{0x10, 0x1e, 0x01, 0x30}, 4, 4},        // expression r30, 1 byte
      {{0x01, 1, 2, 3, 4}, 4, 5},              // set_loc with a 4-byte pointer
      {{0x01, 1, 2, 3, 4}, 8, 0},              // ... too short for an 8-byte pointer
      {{0x02, 0x10}, 4, 2},                    // advance_loc1
      {{0x03, 0x10, 0x00}, 4, 3},              // advance_loc2
      {{0x04, 1, 0, 0, 0}, 4, 5},              // advance_loc4
      {{0x1d, 1, 0, 0, 0, 0, 0, 0, 0}, 4, 9},  // advance_loc8
      {{0x0f, 0x05, 0x70}, 4, 0},              // block past the end
      {{0x0e, 0x90}, 4, 0},                    // unterminated ULEB128
      {{0x17}, 4, 0},                          // unknown opcode
      {{0x2f, 0x01, 0x02}, 4, 3},              // 0x2f: offset_extended with the offset negated
  };
  for (const row& r : rows) {
    // The skipper advances this pointer itself, so the distance from the start of the row is the
    // number of bytes it consumed.
    const uint8_t* p = r.bytes.data();
    bool ok = elf_eh_skip_cfa_op(&p, r.bytes.data() + r.bytes.size(), r.pointer_width);
    EXPECT_EQ(ok, r.skipped != 0) << std::hex << unsigned{r.bytes[0]};
    // The position is checked only after success; where the pointer stands after a refusal isn't
    // part of what this test fixes.
    if (ok) {
      EXPECT_EQ(static_cast<size_t>(p - r.bytes.data()), r.skipped) << std::hex << unsigned{r.bytes[0]};
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Parsing real objects

struct real_case {
  // Also becomes the test's name through the generator below, so it must be unique and consist of
  // letters, digits and underscores.
  const char* name;
  const char* kind;  // "asm", "c", "c++"
  const char* source;
};

// The inputs vary what ends up in a CIE. A personality, an LSDA encoding and the signal-frame mark
// change the augmentation string, and a return column of 29 separates b's CIE from the one with
// the default column. The .cfi_escape bytes are a val_expression for register 30 with a one-byte
// block, so an expression operand has to be skipped in a real object too.
const real_case real_cases[] = {
    {"AsmTwoFunctions", "asm",
     ".text\n.globl f\n.type f,%function\nf:\n.cfi_startproc\nstp x29, x30, [sp, -16]!\n.cfi_def_cfa_offset 16\n"
     ".cfi_offset 30, -8\nldp x29, x30, [sp], 16\n.cfi_def_cfa_offset 0\nret\n.cfi_endproc\n"
     ".globl g\n.type g,%function\ng:\n.cfi_startproc\nnop\nret\n.cfi_endproc\n"},
    {"AsmPersonalityLsdaSignalFrame", "asm",
     ".text\n.globl f\nf:\n.cfi_startproc\n.cfi_personality 0x9b, pref\n.cfi_lsda 0x1b, lsda\n.cfi_signal_frame\n"
     "nop\nret\n.cfi_endproc\ng:\n.cfi_startproc\n.cfi_escape 0x16, 0x1e, 0x01, 0x30\nret\n.cfi_endproc\n"
     ".section .gcc_except_table,\"a\"\nlsda: .byte 0xff, 0x9b, 0x00\n.data\n.p2align 3\npref: .quad f\n"},
    {"AsmSectionsAndReturnColumns", "asm",
     ".section .text.a,\"ax\"\na:\n.cfi_startproc\nret\n.cfi_endproc\n"
     ".section .text.b,\"ax\"\nb:\n.cfi_startproc\n.cfi_return_column 29\nret\n.cfi_endproc\n"
     ".section .text.c,\"ax\"\nc:\n.cfi_startproc\n.cfi_remember_state\n.cfi_restore_state\nret\n.cfi_endproc\n"},
    {"CFunctions", "c", "int g(int);\nint f(int x) { return g(x) + 1; }\nint h(int x) { return x * 3; }\n"},
    {"CxxExceptions", "c++",
     "void may_throw(int);\nint f(int x) { try { may_throw(x); } catch (int e) { return e; } return 0; }\n"
     "struct guard { ~guard(); };\nint g(int x) { guard g; may_throw(x); return x; }\n"
     "inline int shared_inline(int x) { may_throw(x); return x + 1; }\nint h(int x) { return shared_inline(x); }\n"},
};

class EhFrameParseReal : public testing::TestWithParam<real_case> {};

// Each output kind gets a new link, because parsing attaches its result to the input's sections.
// The expected counts come from the unlinked object, so they are the same for the three kinds.
TEST_P(EhFrameParseReal, CountsAndRangesMatchDwarfdump) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools or clang missing";
  const real_case& c = GetParam();
  kovtest::scratch_dir dir;
  std::string kind = c.kind;
  std::string o = kind == "asm" ? assemble(dir, "in.o", c.source) : compile(dir, "in.o", c.source, kind == "c++");
  ASSERT_FALSE(o.empty());
  for (auto output : {linkdrv::output_kind::executable, linkdrv::output_kind::pie, linkdrv::output_kind::relocatable}) {
    linkdrv::link l(test_settings(output));
    ASSERT_TRUE(l.add(o)) << l.all_diagnostics();
    kov_file* f = l.inputs().front();
    parse(l, f);
    kov_section* s = eh_frame_of(f);
    ASSERT_NE(info_of(s), nullptr) << l.all_diagnostics();
    // Both sides count before any editing: the parse only records entries, and duplicate CIEs or
    // terminators are still in place.
    entry_counts ours = count_entries(f, s), theirs = dwarfdump_entries(o);
    EXPECT_EQ(ours.cies, theirs.cies);
    EXPECT_EQ(ours.fdes, theirs.fdes);
    EXPECT_EQ(ours.terminators, theirs.terminators);
    EXPECT_EQ(ours.ranges, theirs.ranges);
    // Every FDE is on the list of the text section it describes.
    unsigned listed = 0;
    for (kov_section* t = f->first_section; t != nullptr; t = t->next)
      for (auto* e = static_cast<eh_frame_entry_info*>(elf_section_data(t)->fde_list); e != nullptr;
           e = e->next_for_section)
        ++listed;
    // The sum over the lists equals the FDE count, so none is missing and none is listed twice.
    EXPECT_EQ(listed, ours.fdes);
    // The separate CIE records exist for the executable and the PIE but not for relocatable
    // output.
    EXPECT_EQ(info_of(s)->cies == nullptr, output == linkdrv::output_kind::relocatable);
  }
}

INSTANTIATE_TEST_SUITE_P(Objects, EhFrameParseReal, testing::ValuesIn(real_cases),
                         [](const testing::TestParamInfo<real_case>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Hostile and truncated records

// A CIE and an FDE written out byte by byte; %CIE% and %FDE% stand for the entries' bodies.
struct hostile_case {
  // Used as the test's name, with the same limits on its characters as in real_case.
  const char* name;
  const char* body;   // the .eh_frame section's assembly
  // Also the expected state of table_wanted after the parse: a refused section takes the search
  // table of the whole output with it.
  bool parses;
  // The severity isn't stored here. The test looks for the text in a "map" message when the
  // section parses and in an "error" when it doesn't.
  const char* note;   // a diagnostic text expected when set
};

// One function for FDEs to describe.
constexpr const char* TEXT = ".text\nf: nop\nnop\nret\n.section .eh_frame,\"a\",%progbits\n";
// A plain version-1 CIE with augmentation "zR" and PC-relative 4-byte FDE pointers.
#define CIE_ZR                                                                                                    \
  "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"zR\"\n.byte 4\n.byte 0x78\n.byte 30\n.byte 1\n" \
  ".byte 0x1b\n.byte 0x0c, 0x1f, 0x00\ncie_end:\n"
// The length leaves out its own word, hence the - 4. The CIE pointer is the distance from the
// pointer field back to the CIE: after the 20-byte CIE_ZR the field is at 24, so it holds 24. f
// lies in another section, so "f - ." leaves a relocation that the parser can use to find the
// described code. The two closing zeros are nops, which lets the entry be trimmed.
#define FDE_OF(cie_label)                                                                                  \
  "fde: .4byte fde_end - fde - 4\n.4byte fde + 4 - " cie_label "\n.4byte f - .\n.4byte 12\n.byte 0\n" \
  ".byte 0x44\n.byte 0, 0\nfde_end:\n"

// Most rows break one rule and leave the rest of the record well formed, so a failure points at
// that check. The valid rows guard the other side of a limit, such as a 19-character augmentation
// against one of 20. A row with several faults would pass even if the check it is named after were
// gone. Version 2 expects its own message, "error in", and the other refused rows share the one
// about the missing table.
const hostile_case hostile_cases[] = {
    {"PlainCieAndFde", CIE_ZR FDE_OF("cie"), true, nullptr},
    {"TerminatorThenZeros", CIE_ZR FDE_OF("cie") ".4byte 0\n.4byte 0\n", true, nullptr},
    {"TerminatorThenGarbage", CIE_ZR FDE_OF("cie") ".4byte 0\n.4byte 7\n", false, "no .eh_frame_hdr table"},
    {"SixtyFourBitLength", ".4byte 0xffffffff\n.8byte 16\n.8byte 0\n.8byte 0\n", false, "no .eh_frame_hdr table"},
    {"LengthPastTheEnd", ".4byte 64\n.4byte 0\n.byte 1\n", false, "no .eh_frame_hdr table"},
    {"ShortLengthWord", ".2byte 0\n", false, "no .eh_frame_hdr table"},
    {"LengthBelowId", ".4byte 2\n.2byte 0\n", false, "no .eh_frame_hdr table"},
    {"VersionTwo",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 2\n.asciz \"\"\n.byte 4\n.byte 0x78\n.byte 30\ncie_end:\n", false,
     "error in"},
    {"AugmentationOfTwentyCharacters",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"zSSSSSSSSSSSSSSSSSSS\"\n.byte 4\n.byte 0x78\n"
     ".byte 30\n.byte 0\ncie_end:\n",
     false, "no .eh_frame_hdr table"},
    // Augmentation strings of 7 to 19 characters are as valid as shorter ones.
    {"AugmentationOfSevenCharacters",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"zSSSSSS\"\n.byte 4\n.byte 0x78\n.byte 30\n.byte 0\n"
     "cie_end:\n",
     true, nullptr},
    {"AugmentationOfNineteenCharacters",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"zRSSSSSSSSSSSSSSSSS\"\n.byte 4\n.byte 0x78\n"
     ".byte 30\n.byte 1\n.byte 0x1b\n.byte 0x0c, 0x1f, 0x00\ncie_end:\n" FDE_OF("cie"),
     true, nullptr},
    // Code alignment padded out to 30 ULEB128 bytes: the augmentation data length has five bits.
    {"AugmentationDataTooLongForItsField",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"\"\n.fill 29, 1, 0x80\n.byte 0\n.byte 0x78\n"
     ".byte 30\ncie_end:\n",
     false, "no .eh_frame_hdr table"},
    // 256 bytes of initial instructions do not fit the one-byte instruction length.
    {"InitialInstructionsTooLongForTheirField",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"\"\n.byte 4\n.byte 0x78\n.byte 30\n"
     ".fill 256, 1, 0x44\ncie_end:\n",
     false, "no .eh_frame_hdr table"},
    {"UnknownAugmentationLetter",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"zX\"\n.byte 4\n.byte 0x78\n.byte 30\n.byte 0\n"
     "cie_end:\n",
     false, "no .eh_frame_hdr table"},
    {"UnsupportedFdeEncoding",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"zR\"\n.byte 4\n.byte 0x78\n.byte 30\n.byte 1\n"
     ".byte 0x01\ncie_end:\n",
     false, "no .eh_frame_hdr table"},
    {"PersonalityWithoutRelocation",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"zP\"\n.byte 4\n.byte 0x78\n.byte 30\n.byte 5\n"
     ".byte 0x00\n.8byte 0\ncie_end:\n",
     false, "no .eh_frame_hdr table"},
    {"VersionFourWrongAddressSize",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 4\n.asciz \"\"\n.byte 4, 0\n.byte 4\n.byte 0x78\n.byte 30\n"
     "cie_end:\n",
     false, "no .eh_frame_hdr table"},
    {"VersionFour",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 4\n.asciz \"\"\n.byte 8, 0\n.byte 4\n.byte 0x78\n.byte 30\n"
     "cie_end:\n",
     true, nullptr},
    {"CieWithSetLoc",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"\"\n.byte 4\n.byte 0x78\n.byte 30\n.byte 1\n"
     ".8byte 0\ncie_end:\n",
     false, "no .eh_frame_hdr table"},
    {"UnskippableInstruction", CIE_ZR "fde: .4byte fde_end - fde - 4\n.4byte fde + 4 - cie\n.4byte f - .\n"
     ".4byte 12\n.byte 0\n.byte 0x17\nfde_end:\n", false, "no .eh_frame_hdr table"},
    {"FdeBeforeItsCie", "fde: .4byte fde_end - fde - 4\n.4byte fde + 4 - cie\n.4byte f - .\n.4byte 12\n.byte 0\n"
     "fde_end:\n" CIE_ZR, false, "no .eh_frame_hdr table"},
    {"FdeWithoutCie", "fde: .4byte fde_end - fde - 4\n.4byte 0x100\n.4byte f - .\n.4byte 12\n.byte 0\nfde_end:\n",
     false, "no .eh_frame_hdr table"},
    {"FdePointerBeyondTheSection", CIE_ZR "fde: .4byte fde_end - fde - 4\n.4byte 0x7fffffff\n.4byte f - .\n"
     ".4byte 12\n.byte 0\nfde_end:\n", false, "no .eh_frame_hdr table"},
    {"FdeWithoutRelocation", CIE_ZR "fde: .4byte fde_end - fde - 4\n.4byte fde + 4 - cie\n.4byte 0\n.4byte 12\n"
     ".byte 0\nfde_end:\n", false, "no .eh_frame_hdr table"},
    {"FdeTruncatedRange", CIE_ZR "fde: .4byte fde_end - fde - 4\n.4byte fde + 4 - cie\n.4byte f - .\n.2byte 12\n"
     "fde_end:\n", false, "no .eh_frame_hdr table"},
    {"FdeAugmentationPastItsEnd", CIE_ZR "fde: .4byte fde_end - fde - 4\n.4byte fde + 4 - cie\n.4byte f - .\n"
     ".4byte 12\n.byte 9\nfde_end:\n", false, "no .eh_frame_hdr table"},
    {"ZeroRangeFdeIsDropped", CIE_ZR "fde: .4byte fde_end - fde - 4\n.4byte fde + 4 - cie\n.4byte f - .\n"
     ".4byte 0\n.byte 0\nfde_end:\n", true, "discarding zero address range FDE"},
    {"RelocationInsideTheCie",
     "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"zR\"\n.byte 4\n.byte 0x78\n.byte 30\n.byte 5\n"
     ".byte 0x1b\n.4byte f - .\ncie_end:\n",
     false, "no .eh_frame_hdr table"},
};

class EhFrameHostile : public testing::TestWithParam<hostile_case> {};

// A refused section isn't a failed link: the parse withdraws, and the test checks that it leaves
// nothing of its work behind.
TEST_P(EhFrameHostile, ParsesOrLeavesTheSectionUnedited) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  const hostile_case& c = GetParam();
  kovtest::scratch_dir dir;
  // TEXT ends after switching to .eh_frame, so the row's body lands in that section, and f is
  // already defined for it to refer to.
  std::string o = assemble(dir, "in.o", std::string(TEXT) + c.body);
  ASSERT_FALSE(o.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(o));
  eh_frame_header_info* hdr = elf_eh_frame_header_of(&l.info());
  ASSERT_NE(hdr, nullptr);
  // Set by hand before the parse so that a refusal has something to clear; with the flag false
  // from the start, the check for the refused rows would hold whatever the parser did.
  hdr->table_wanted = true;
  kov_file* f = l.inputs().front();
  parse(l, f);
  kov_section* s = eh_frame_of(f);
  EXPECT_EQ(info_of(s) != nullptr, c.parses) << l.all_diagnostics();
  EXPECT_EQ(hdr->table_wanted, c.parses);
  if (c.note != nullptr) {
    EXPECT_TRUE(l.reported(c.parses ? "map" : "error", c.note)) << l.all_diagnostics();
  }
  if (!c.parses) {
    // With the type back at none, nothing will take the section's info pointer for exception-frame
    // data.
    EXPECT_EQ(s->info_type, KOV_SEC_INFO_NONE);
    // No text section keeps an FDE of the abandoned parse.
    for (kov_section* t = f->first_section; t != nullptr; t = t->next)
      EXPECT_EQ(elf_section_data(t)->fde_list, nullptr) << t->name;
  }
}

INSTANTIATE_TEST_SUITE_P(Records, EhFrameHostile, testing::ValuesIn(hostile_cases),
                         [](const testing::TestParamInfo<hostile_case>& p) { return std::string(p.param.name); });

// Two entries share one CIE here: the first covers 12 bytes and ends in padding, the second covers
// none.
TEST(EhFrameParse, TrailingNopsAreTrimmedAndZeroRangeFdesLoseTheirCie) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  kovtest::scratch_dir dir;
  std::string o = assemble(dir, "in.o",
                           std::string(TEXT) + CIE_ZR
                           "fde: .4byte fde_end - fde - 4\n.4byte fde + 4 - cie\n.4byte f - .\n.4byte 12\n.byte 0\n"
                           ".byte 0x44\n.byte 0, 0, 0, 0, 0, 0\nfde_end:\n"
                           "fde2: .4byte fde2_end - fde2 - 4\n.4byte fde2 + 4 - cie\n.4byte f - .\n.4byte 0\n"
                           ".byte 0\nfde2_end:\n");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(o));
  kov_file* f = l.inputs().front();
  parse(l, f);
  eh_frame_section_info* info = info_of(eh_frame_of(f));
  ASSERT_NE(info, nullptr) << l.all_diagnostics();
  // The dropped FDE still has its place in the array, so the indices below match the order in the
  // source: the CIE, fde and fde2.
  ASSERT_EQ(info->count, 3u);
  // Length word, CIE pointer, initial location, range, augmentation size and the one advance
  // instruction make 18 bytes, out of the 24 in the input. The size is the trimmed one and not
  // rounded, as alignment is added when the entries are laid out.
  EXPECT_EQ(info->entries[1].size, 4u + 4 + 4 + 4 + 1 + 1);  // six nops trimmed
  EXPECT_EQ(info->entries[1].link.cie, &info->entries[0]);
  // A null CIE link marks the dropped FDE; the first FDE, which is kept, points at entry 0.
  EXPECT_EQ(info->entries[2].link.cie, nullptr);
  EXPECT_TRUE(l.reported("map", "discarding zero address range FDE"));
}

// ---------------------------------------------------------------------------------------------------------------
// Editing: merging, removal, offsets

std::string function_with_cfi(const char* name, const char* section = ".text") {
  // Each call switches to its section again, so results can be joined into one source in any
  // order. The call-frame directives don't depend on the arguments, and the functions of one
  // source therefore share a CIE.
  return std::string(".section ") + section + ",\"ax\"\n.globl " + name + "\n.type " + name + ",%function\n" + name +
         ":\n.cfi_startproc\nstp x29, x30, [sp, -16]!\n.cfi_def_cfa_offset 16\nldp x29, x30, [sp], 16\nret\n"
         ".cfi_endproc\n.size " + name + ", .-" + name + "\n";
}

// Each input holds a 20-byte CIE, a 20-byte FDE and a 4-byte terminator, 44 bytes in all. The edit
// should leave a at 40 bytes and b at 24.
TEST(EhFrameEdit, IdenticalCiesMergeAcrossInputsAndOnlyTheLastTerminatorStays) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  kovtest::scratch_dir dir;
  std::string a = assemble(dir, "a.o", std::string(TEXT) + CIE_ZR FDE_OF("cie") ".4byte 0\n");
  std::string b = assemble(dir, "b.o", std::string(TEXT) + CIE_ZR FDE_OF("cie") ".4byte 0\n");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(a) && l.add(b));
  // Output sections have to be assigned before the discard, which asks for each FDE whether its
  // target still goes into the output.
  ASSERT_TRUE(l.place_commons() && l.map_sections());
  parse_and_discard(l);
  kov_section* sa = eh_frame_of(l.inputs()[0]);
  kov_section* sb = eh_frame_of(l.inputs()[1]);
  eh_frame_section_info* ia = info_of(sa);
  eh_frame_section_info* ib = info_of(sb);
  ASSERT_NE(ia, nullptr);
  ASSERT_NE(ib, nullptr);
  ASSERT_EQ(ia->count, 3u);
  ASSERT_EQ(ib->count, 3u);
  // a keeps its CIE and FDE and loses its terminator; b's CIE merges into a's.
  EXPECT_FALSE(ia->entries[0].removed);
  EXPECT_FALSE(ia->entries[1].removed);
  // A zero length ends the walk of whoever reads the frames, so one left in the middle would hide
  // b's FDE.
  EXPECT_TRUE(ia->entries[2].removed);
  EXPECT_TRUE(ib->entries[0].removed);
  // A merged CIE is removed as well, but unlike a plainly dropped one it has a substitute,
  // recorded in link.merged_with.
  EXPECT_TRUE(ib->entries[0].merged);
  EXPECT_EQ(ib->entries[0].link.merged_with, &ia->entries[0]);
  // b's FDE refers straight to the surviving CIE in the other input, not to its own removed one.
  EXPECT_EQ(ib->entries[1].link.cie, &ia->entries[0]);
  EXPECT_FALSE(ib->entries[2].removed);
  EXPECT_EQ(sa->raw_size - sa->size, 4u);
  // What precedes the FDE in b is just the merged CIE, so the saving equals the FDE's old offset:
  // 44 - 20 = 24, the FDE with its nops or padding plus the terminator.
  EXPECT_EQ(sb->size, sb->raw_size - ib->entries[1].offset);
  EXPECT_EQ(ib->entries[1].new_offset, 0u);
  EXPECT_EQ(elf_eh_frame_header_of(&l.info())->fde_count, 2u);
  // The offset maps: a removed CIE maps to -1, a moved FDE's fields move with it, offsets past the input move
  // with the end of the edited section.
  EXPECT_EQ(elf_eh_frame_output_offset(l.output(), &l.info(), sb, 0), ELF_EH_FRAME_OFFSET_REMOVED);
  // The FDE moved from 20 to 0, so its initial-location field at 28 is now at 8.
  EXPECT_EQ(elf_eh_frame_output_offset(l.output(), &l.info(), sb, ib->entries[1].offset + 8), 8u);
  EXPECT_EQ(elf_eh_frame_output_offset(l.output(), &l.info(), sb, sb->raw_size + 3), sb->size + 3);
  EXPECT_EQ(elf_eh_frame_output_offset(l.output(), &l.info(), sa, ia->entries[2].offset), ELF_EH_FRAME_OFFSET_REMOVED);
  // The adjustment is a signed difference to add to an input offset: for 24, inside the FDE, it is
  // -20.
  EXPECT_EQ(elf_eh_frame_offset_adjust(ib->entries[1].offset + 4, sb), -int64_t{ib->entries[1].offset});
}

TEST(EhFrameEdit, FdesOfDiscardedCodeAreRemoved) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  kovtest::scratch_dir dir;
  std::string a = assemble(dir, "a.o", function_with_cfi("keep", ".text.keep") + function_with_cfi("drop", ".text.drop"));
  ASSERT_FALSE(a.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(a));
  ASSERT_TRUE(l.place_commons() && l.map_sections());
  kov_file* f = l.inputs().front();
  kov_section* drop = kov_find_section_by_name(f, ".text.drop");
  ASSERT_NE(drop, nullptr);
  // Pointing a section's output at the absolute section is the mark of discarded code that
  // elf_reloc_cookie_target_discarded recognises. It is set once the sections are mapped and
  // before the frames are edited.
  drop->output_section = &kov_absolute_section;
  parse_and_discard(l);
  eh_frame_section_info* info = info_of(eh_frame_of(f));
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->count, 3u);
  EXPECT_FALSE(info->entries[1].removed);
  EXPECT_TRUE(info->entries[2].removed);
  // The removed FDE is the last entry, so the edited section ends where that FDE began and nothing
  // after it moves.
  EXPECT_EQ(eh_frame_of(f)->size, uint64_t{info->entries[2].offset});
  EXPECT_EQ(elf_eh_frame_header_of(&l.info())->fde_count, 1u);
  // Offset 8 of an FDE is its initial location, the field with the relocation into the dropped
  // code. The removed answer tells the caller to leave that relocation out.
  EXPECT_EQ(elf_eh_frame_output_offset(l.output(), &l.info(), eh_frame_of(f), info->entries[2].offset + 8),
            ELF_EH_FRAME_OFFSET_REMOVED);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Writing: the edited .eh_frame and .eh_frame_hdr against ld.lld's link at the same layout

namespace {

// Shared by our header, the executable made for decoding and ld.lld's command line. Table values
// are relative to the header, so comparing them requires one address everywhere.
constexpr uint64_t HEADER_ADDRESS = 0x40000;

// Relocates the inputs with each edited .eh_frame at its input size, as a final link reads it.
bool relocate_inputs(linkdrv::link& l) {
  // After editing, size is the output size, yet relocations are still placed by input offsets and
  // may lie beyond it. The original size is put back for the relocation pass, and the edited one
  // is saved here.
  std::vector<std::pair<kov_section*, uint64_t>> sizes;
  for (kov_file* f : l.inputs())
    if (kov_section* s = eh_frame_of(f); s != nullptr && s->raw_size != 0) {
      // The condition above skips sections with a raw_size of 0; copying that value into size
      // would make their contents vanish.
      sizes.emplace_back(s, s->size);
      s->size = s->raw_size;
    }
  bool ok = l.relocate();
  // Runs whether or not the relocation succeeded, because the writer and the layout checks expect
  // the edited sizes.
  for (auto [s, size] : sizes) s->size = size;
  return ok;
}

// The linked output's .eh_frame and .eh_frame_hdr, as this linker writes them.
struct written_frames {
  // Stays 0, with both byte vectors empty, when the output has no .eh_frame; the tests check the
  // vector before using the rest.
  uint64_t eh_frame_address = 0;
  std::vector<uint8_t> eh_frame, header;
  bool header_ok = false;
};

// Runs the exception-frame steps of a final link: keep the header, edit, size, relocate, write.
written_frames link_frames(linkdrv::link& l) {
  // The steps depend on each other in this order: editing settles the sizes and the FDE count, the
  // header is sized from that count, addresses follow from the sizes, and relocation and writing
  // need the addresses. Failures are recorded with EXPECT because a function that returns a value
  // can't use ASSERT.
  written_frames w;
  kov_link_info& info = l.info();
  // 1 selects the header with the DWARF search table; the compact tests further down use 2.
  info.eh_frame_hdr_type = 1;
  EXPECT_TRUE(l.place_commons() && l.map_sections() && l.scan_relocations()) << l.all_diagnostics();
  kov_section* h = kov_add_new_section_flags(l.output(), ".eh_frame_hdr",
                                             KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS |
                                                 KOV_SEC_DATA);
  // The header is created in the output itself and comes from no input, so it serves as its own
  // output section.
  h->output_section = h;
  h->vma = h->lma = HEADER_ADDRESS;
  eh_frame_header_info* hdr = elf_eh_frame_header_of(&info);
  hdr->header_section = h;
  EXPECT_TRUE(elf_eh_frame_keep_header(&info));
  parse_and_discard(l);
  // Has to follow the edit: the table takes 8 bytes per surviving FDE, and removed ones must not
  // be counted.
  EXPECT_TRUE(elf_eh_frame_size_header(l.output(), &info));
  EXPECT_TRUE(l.assign_addresses() && relocate_inputs(l)) << l.all_diagnostics();
  kov_section* out = kov_find_section_by_name(l.output(), ".eh_frame");
  if (out == nullptr) return w;
  w.eh_frame_address = out->vma;
  // Filled with 0xee rather than zero, so that a byte the writer forgets shows up in the decoded
  // result instead of passing for a nop or a terminator.
  w.eh_frame.assign(out->size, 0xee);
  out->contents = w.eh_frame.data();
  for (kov_file* f : l.inputs())
    if (kov_section* s = eh_frame_of(f); s != nullptr && s->output_section == out) {
      // The writer gets the relocated bytes at their input layout and edits them in place, which
      // is why the const is cast away. The header is written after this loop, once the FDEs have
      // their final positions.
      EXPECT_TRUE(elf_eh_frame_write_section(l.output(), &info, s, const_cast<uint8_t*>(l.relocated(s)->data())));
    }
  // The buffer belongs to w, which is about to be returned, so the section must not keep a pointer
  // into it.
  out->contents = nullptr;
  w.header.assign(h->size, 0xee);
  h->contents = w.header.data();
  w.header_ok = elf_eh_frame_write_header(l.output(), &info);
  h->contents = nullptr;
  return w;
}

// High nibble first, as yaml2obj reads a Content string: the byte 0x3b becomes "3b".
std::string hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// An executable holding only the two sections, for llvm-readelf -u to decode.
std::string frames_executable(const kovtest::scratch_dir& dir, const written_frames& w) {
  // std::hex stays in force on the stream once set, so the numbers written after it carry a 0x
  // prefix of their own. Each section gets a load segment because the decoder turns the header's
  // addresses into file positions through them, and it finds the header itself through the last
  // segment.
  std::ostringstream y;
  y << "--- !ELF\nFileHeader:\n  Class: ELFCLASS64\n  Data: ELFDATA2LSB\n  Type: ET_EXEC\n  Machine: EM_AARCH64\n"
    << "Sections:\n"
    << "  - Name: .eh_frame\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC ]\n    Address: 0x" << std::hex
    << w.eh_frame_address << "\n    AddressAlign: 8\n    Content: \"" << hex(w.eh_frame) << "\"\n"
    << "  - Name: .eh_frame_hdr\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC ]\n    Address: 0x" << HEADER_ADDRESS
    << "\n    AddressAlign: 4\n    Content: \"" << hex(w.header) << "\"\n"
    << "ProgramHeaders:\n"
    << "  - Type: PT_LOAD\n    Flags: [ PF_R ]\n    FirstSec: .eh_frame\n    LastSec: .eh_frame\n    VAddr: 0x"
    << w.eh_frame_address << "\n"
    << "  - Type: PT_LOAD\n    Flags: [ PF_R ]\n    FirstSec: .eh_frame_hdr\n    LastSec: .eh_frame_hdr\n    VAddr: 0x"
    << HEADER_ADDRESS << "\n"
    << "  - Type: 0x" << elf::PT_ZUL_EH_FRAME
    << "\n    Flags: [ PF_R ]\n    FirstSec: .eh_frame_hdr\n    LastSec: .eh_frame_hdr\n"
    << "    VAddr: 0x" << HEADER_ADDRESS << "\n";
  std::string yaml = dir.file("frames.yaml"), elf = dir.file("frames.elf");
  kovtest::write_file(yaml, y.str());
  return kovtest::run("yaml2obj '" + yaml + "' -o '" + elf + "'") ? elf : "";
}

// What llvm-readelf -u says of an executable's unwind tables, without the entries' own positions: the header's
// encodings, count and table of initial locations, every FDE's range and the CIEs' augmentations, sorted. A zero
// terminator is left out: ld.lld writes one of its own, while this linker keeps only the inputs' (none here; crtend
// brings it to a real link).
struct unwind_summary {
  std::vector<std::string> header;
  std::vector<std::string> table;
  std::vector<std::string> fdes;
  std::vector<std::string> augmentations;
  // Compares the four lists in order. For the table this makes the sort order part of the check,
  // while the FDEs and augmentations are sorted beforehand.
  bool operator==(const unwind_summary&) const = default;
};

std::ostream& operator<<(std::ostream& o, const unwind_summary& s) {
  for (const auto* part : {&s.header, &s.table, &s.fdes, &s.augmentations}) {
    for (const std::string& line : *part) o << line << "; ";
    o << "\n";
  }
  return o;
}

// Removes leading spaces only, the indentation of the decoder's output; a line of nothing but
// spaces becomes empty.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a);
}

unwind_summary readelf_unwind(const std::string& path) {
  unwind_summary u;
  std::istringstream in(kovtest::run_output("llvm-readelf -u '" + path + "'"));
  // The decoder prints the header first and then the frames, and both parts use
  // "initial_location:". This flag tells table rows from FDE fields.
  bool in_header = true, in_terminator = false;
  std::string pending_start;
  for (std::string line; std::getline(in, line);) {
    std::string t = trim(line);
    if (t.rfind(".eh_frame section at", 0) == 0) in_header = false;
    // Each entry's first line sets the flag anew, so a terminator suppresses the augmentation line
    // printed for it and the next real entry ends that.
    if (t.find("] CIE length=") != std::string::npos || t.find("] FDE length=") != std::string::npos)
      in_terminator = t.find("] CIE length=0") != std::string::npos && t.back() == '0';
    if (in_header) {
      for (const char* key : {"version:", "eh_frame_ptr_enc:", "fde_count_enc:", "table_enc:", "eh_frame_ptr:",
                              "fde_count:"})
        if (t.rfind(key, 0) == 0) u.header.push_back(t);
      if (t.rfind("initial_location:", 0) == 0) u.table.push_back(t);
    } else if (t.rfind("initial_location:", 0) == 0) {
      // Start and range are printed on separate lines. The start is held until its range arrives,
      // and the two become one string, so sorting can't part them.
      pending_start = t;
    } else if (t.rfind("address_range:", 0) == 0) {
      u.fdes.push_back(pending_start + " " + t);
    } else if (t.rfind("augmentation:", 0) == 0 && !in_terminator) {
      u.augmentations.push_back(t);
    }
  }
  // Two linkers may lay the entries out in a different order with the same meaning, so the order
  // is taken out of the comparison.
  std::sort(u.fdes.begin(), u.fdes.end());
  std::sort(u.augmentations.begin(), u.augmentations.end());
  return u;
}

// ld.lld's link of the same inputs with the output sections where this linker put them.
std::string lld_link(const kovtest::scratch_dir& dir, linkdrv::link& l, const std::vector<std::string>& inputs,
                     const char* extra) {
  std::ostringstream command;
  // An entry address of 0 spares the inputs a start symbol, and relaxation is turned off so that
  // ld.lld leaves the instructions as they are. The hex format set here applies to the addresses
  // below.
  command << "ld.lld -static --eh-frame-hdr --no-relax -e 0 " << extra << std::hex;
  // Reads the addresses from the finished link, so link_frames must have run before. Sections the
  // output doesn't have are left off the command line.
  for (const char* name : {".text", ".rodata", ".eh_frame", ".data"})
    if (kov_section* s = kov_find_section_by_name(l.output(), name))
      command << " --section-start=" << name << "=0x" << s->vma;
  command << " --section-start=.eh_frame_hdr=0x" << HEADER_ADDRESS << " -o '" << dir.file("lld.out") << "'";
  for (const std::string& i : inputs) command << " '" << i << "'";
  return kovtest::run(command.str()) ? dir.file("lld.out") : "";
}

}  // namespace

TEST(EhFrameWrite, EditedFramesAndSearchTableMatchLld) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools or clang missing";
  kovtest::scratch_dir dir;
  std::string a = compile(dir, "a.o", "int g(int);\nint f(int x) { return g(x) + 1; }\nint h(int x) { return x * 3; }\n",
                          false);
  // g has a personality and an LSDA, so its CIE differs from the plain one and survives beside it,
  // while the CIE of pers can merge with those of the other inputs.
  std::string b = assemble(dir, "b.o",
                           ".text\n.globl g\n.type g,%function\ng:\n.cfi_startproc\n.cfi_personality 0x9b, pref\n"
                           ".cfi_lsda 0x1b, lsda\nstp x29, x30, [sp, -16]!\n.cfi_def_cfa_offset 16\n"
                           "ldp x29, x30, [sp], 16\nret\n.cfi_endproc\n.size g, .-g\n"
                           ".globl pers\n.type pers,%function\npers:\n.cfi_startproc\nret\n.cfi_endproc\n"
                           ".section .rodata.lsda,\"a\"\nlsda: .byte 0xff, 0x9b, 0x00, 0x00\n"
                           ".data\n.p2align 3\npref: .quad pers\n");
  std::string c = compile(dir, "c.o", "int k(int x) { return x - 7; }\n", false);
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(a) && l.add(b) && l.add(c));
  written_frames w = link_frames(l);
  ASSERT_FALSE(w.eh_frame.empty());
  EXPECT_TRUE(w.header_ok) << l.all_diagnostics();
  // Three inputs with one identical CIE each: the second and third merge into the first.
  EXPECT_EQ(elf_eh_frame_header_of(&l.info())->fde_count, 5u);
  std::string ours = frames_executable(dir, w);
  std::string theirs = lld_link(dir, l, {a, b, c}, "");
  ASSERT_FALSE(ours.empty());
  ASSERT_FALSE(theirs.empty());
  unwind_summary mine = readelf_unwind(ours), lld = readelf_unwind(theirs);
  EXPECT_EQ(mine.fdes.size(), 5u) << mine;
  // Equality alone would also hold for two empty summaries, which is what the fixed count of five
  // before it rules out.
  EXPECT_EQ(mine, lld) << "ours:\n" << mine << "ld.lld:\n" << lld;
}

TEST(EhFrameWrite, AbsoluteFdePointersOfAPieBecomePcRelative) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools or clang missing";
  kovtest::scratch_dir dir;
  // A CIE without augmentation: its FDEs hold absolute 8-byte addresses, which a PIE cannot keep.
  std::string a = assemble(dir, "a.o",
                           ".text\n.globl f\n.type f,%function\nf: nop\nret\n.size f, 8\ng: nop\nnop\nret\n"
                           ".section .eh_frame,\"a\",%progbits\n"
                           "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"\"\n.byte 4\n.byte 0x78\n"
                           ".byte 30\n.byte 0x0c, 0x1f, 0x00\n.p2align 2\ncie_end:\n"
                           "fde: .4byte fde_end - fde - 4\n.4byte fde + 4 - cie\n.8byte f\n.8byte 8\n"
                           ".byte 0x44\n.p2align 2\nfde_end:\n"
                           "fde2: .4byte fde2_end - fde2 - 4\n.4byte fde2 + 4 - cie\n.8byte g\n.8byte 12\n"
                           ".p2align 2\nfde2_end:\n");
  ASSERT_FALSE(a.empty());
  linkdrv::link l(test_settings(linkdrv::output_kind::pie));
  ASSERT_TRUE(l.add(a));
  written_frames w = link_frames(l);
  ASSERT_FALSE(w.eh_frame.empty());
  EXPECT_TRUE(w.header_ok) << l.all_diagnostics();
  eh_frame_section_info* info = info_of(eh_frame_of(l.inputs().front()));
  ASSERT_NE(info, nullptr);
  // The encoding adds the "R" to the augmentation string, and the size adds the "z" that has to
  // come first.
  EXPECT_TRUE(info->entries[0].add_fde_encoding);
  EXPECT_TRUE(info->entries[0].add_augmentation_size);
  // The CIE (16 bytes) gains "zR" and two data bytes; each FDE gains an augmentation-size byte and, with 8-byte
  // pointers, starts on a multiple of 8 (the padding goes into the entry before it).
  EXPECT_EQ(info->entries[1].new_offset, 24u);
  // The first FDE is 25 bytes once its padding is trimmed, and 26 with the augmentation-size byte.
  // 24 + 26 = 50, and the next multiple of 8 is 56.
  EXPECT_EQ(info->entries[2].new_offset, 56u);
  // The second FDE has 24 bytes and gains one: 56 + 25 = 81. Nothing follows that needs 8-byte
  // alignment, so the end is rounded up to a multiple of 4.
  EXPECT_EQ(eh_frame_of(l.inputs().front())->size, 84u);
  // The initial-location fields are rewritten by the writer: their relocations go.
  EXPECT_EQ(elf_eh_frame_output_offset(l.output(), &l.info(), eh_frame_of(l.inputs().front()), info->entries[1].offset + 8),
            ELF_EH_FRAME_OFFSET_REWRITTEN);
  std::string ours = frames_executable(dir, w);
  ASSERT_FALSE(ours.empty());
  unwind_summary mine = readelf_unwind(ours);
  kov_section* text = kov_find_section_by_name(l.output(), ".text");
  ASSERT_NE(text, nullptr);
  std::ostringstream f_range, g_range;
  // f is two instructions at the start of .text and g three more after it, so the ranges are 0 to
  // 8 and 8 to 20 from the section's address. The strings follow the decoder's wording exactly,
  // since they are compared as text.
  f_range << std::hex << "initial_location: 0x" << text->vma << " address_range: 0x8 (end : 0x" << text->vma + 8 << ")";
  g_range << std::hex << "initial_location: 0x" << text->vma + 8 << " address_range: 0xc (end : 0x" << text->vma + 20
          << ")";
  EXPECT_EQ(mine.fdes, (std::vector<std::string>{f_range.str(), g_range.str()})) << mine;
  EXPECT_EQ(mine.augmentations, (std::vector<std::string>{"augmentation: zR"})) << mine;
  EXPECT_EQ(mine.table.size(), 2u) << mine;
}

// ---------------------------------------------------------------------------------------------------------------
// The header: sizes, stripping, table problems, FDE-encoding warnings

namespace {

// Counts messages, not occurrences: one that contains the text twice still counts once.
unsigned count_reports(const linkdrv::link& l, const std::string& text) {
  return static_cast<unsigned>(std::count_if(l.diagnostics.begin(), l.diagnostics.end(), [&](const linkdrv::diagnostic& d) {
    return d.text.find(text) != std::string::npos;
  }));
}

}  // namespace

TEST(EhFrameHeader, SizeFollowsTheTableFlagAndProblemsAreReportedButWritten) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  kovtest::scratch_dir dir;
  std::string a = assemble(dir, "a.o", function_with_cfi("fa") + function_with_cfi("fb") + function_with_cfi("fc"));
  ASSERT_FALSE(a.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(a));
  written_frames w = link_frames(l);
  eh_frame_header_info* hdr = elf_eh_frame_header_of(&l.info());
  kov_section* h = hdr->header_section;
  ASSERT_NE(h, nullptr);
  // Four bytes for the version and three encodings, 4 for the .eh_frame pointer, 4 for the count
  // and 8 per FDE: 36 in total for the three functions.
  EXPECT_EQ(h->size, 8u + 4 + 3 * 8);
  // The count is an unsigned four-byte value, 0x03, and the table, 0x3b, holds signed four-byte
  // values relative to the header. Below, 0xff in both places says that they are omitted.
  EXPECT_EQ(w.header[2], 0x03);
  EXPECT_EQ(w.header[3], 0x3b);
  EXPECT_NE(l.symbol("__ZUL_EH_FRAME_HDR"), nullptr);

  // Without the table flag the header is the bare 8 bytes, with nothing after the .eh_frame pointer.
  hdr->table_wanted = false;
  // The size isn't tied to the flag by itself, so the header must be sized again before it is
  // written in its short form.
  ASSERT_TRUE(elf_eh_frame_size_header(l.output(), &l.info()));
  EXPECT_EQ(h->size, 8u);
  std::vector<uint8_t> bare(h->size);
  h->contents = bare.data();
  EXPECT_TRUE(elf_eh_frame_write_header(l.output(), &l.info()));
  EXPECT_EQ(bare[2], 0xff);
  EXPECT_EQ(bare[3], 0xff);

  // Two FDEs covering [0x1000, 0x1100) and [0x10f0, 0x1200), and one more than 2 GiB away from the header.
  hdr->fde_count = hdr->array_count = 3;
  // Allocated with calloc, not new, because writing the header takes the array over and leaves the
  // pointer null.
  hdr->array = static_cast<eh_frame_search_row*>(std::calloc(3, sizeof(eh_frame_search_row)));
  // The first two rows are deliberately out of order, so the overlap can only be seen once they
  // are sorted: 0x1000 + 0x100 = 0x1100 lies beyond 0x10f0. The third is 0x90000000 from the
  // header, more than the 0x7fffffff a signed four-byte field can hold.
  hdr->array[0] = {0x10f0, 0x110, 0x11000};
  hdr->array[1] = {0x1000, 0x100, 0x11010};
  hdr->array[2] = {HEADER_ADDRESS + 0x90000000ull, 0x10, 0x11020};
  h->size = 8 + 4 + 3 * 8;
  std::vector<uint8_t> table(h->size);
  h->contents = table.data();
  EXPECT_FALSE(elf_eh_frame_write_header(l.output(), &l.info()));
  h->contents = nullptr;
  EXPECT_TRUE(l.reported("error", ".eh_frame_hdr refers to overlapping FDEs")) << l.all_diagnostics();
  EXPECT_TRUE(l.reported("error", ".eh_frame_hdr entry overflow")) << l.all_diagnostics();
  // The table is still written, sorted by initial location.
  EXPECT_EQ(elf_eh_read_value(l.output(), table.data() + 8, 4, false), 3u);
  // Rows start at 12, after the fixed part and the count, and are 8 bytes apart. 0x1000 - 0x40000
  // is negative, so the field is read as signed: sign extension gives the same 64-bit value as the
  // wrapped subtraction.
  EXPECT_EQ(elf_eh_read_value(l.output(), table.data() + 12, 4, true), uint64_t{0x1000 - HEADER_ADDRESS});
  EXPECT_EQ(elf_eh_read_value(l.output(), table.data() + 20, 4, true), uint64_t{0x10f0 - HEADER_ADDRESS});
  EXPECT_EQ(hdr->array, nullptr);
}

TEST(EhFrameHeader, StrippedWithoutFramesWorthATable) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  kovtest::scratch_dir dir;
  // A lone terminator is all the .eh_frame there is.
  std::string a = assemble(dir, "a.o", elflinktest::function_def("f") + ".section .eh_frame,\"a\",%progbits\n.4byte 0\n");
  ASSERT_FALSE(a.empty());
  // The outcome is the same for no header, a DWARF table and a compact one: without an FDE or a
  // compact entry there is nothing to look up.
  for (uint8_t kind : {0, 1, 2}) {
    linkdrv::link l(test_settings());
    ASSERT_TRUE(l.add(a));
    ASSERT_TRUE(l.place_commons() && l.map_sections());
    l.info().eh_frame_hdr_type = kind;
    kov_section* h = kov_add_new_section_flags(l.output(), ".eh_frame_hdr", KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS);
    h->output_section = h;
    elf_eh_frame_header_of(&l.info())->header_section = h;
    // Stripping counts as success. It shows in the cleared header_section and the exclude flag,
    // not in the return value.
    EXPECT_TRUE(elf_eh_frame_keep_header(&l.info()));
    EXPECT_EQ(elf_eh_frame_header_of(&l.info())->header_section, nullptr) << unsigned{kind};
    EXPECT_NE(h->flags & KOV_SEC_EXCLUDE, 0u);
    EXPECT_FALSE(elf_eh_frame_is_present(&l.info()));
  }
}

TEST(EhFrameHeader, ElevenFdeEncodingProblemsGiveTenWarningsAndOneClosingMessage) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  kovtest::scratch_dir dir;
  // Aligned FDE pointers cannot be made PC-relative, so a position-independent output gets no search table.
  std::string s = ".text\nf: ret\n.section .eh_frame,\"a\",%progbits\n"
                  "cie: .4byte cie_end - cie - 4\n.4byte 0\n.byte 1\n.asciz \"zR\"\n.byte 4\n.byte 0x78\n.byte 30\n"
                  ".byte 1\n.byte 0x50\n.p2align 3\ncie_end:\n";
  for (int i = 0; i < 11; ++i) {
    std::string n = std::to_string(i);
    s += "fde" + n + ": .4byte fde" + n + "_end - fde" + n + " - 4\n.4byte fde" + n + " + 4 - cie\n" +
         ".8byte f\n.8byte 4\n.byte 0\n.p2align 3\nfde" + n + "_end:\n";
  }
  std::string a = assemble(dir, "a.o", s);
  ASSERT_FALSE(a.empty());
  linkdrv::link l(test_settings(linkdrv::output_kind::pie));
  ASSERT_TRUE(l.add(a));
  ASSERT_TRUE(l.place_commons() && l.map_sections());
  l.info().eh_frame_hdr_type = 1;
  // Set by hand because this test doesn't go through elf_eh_frame_keep_header; the edit must then
  // be what clears it.
  elf_eh_frame_header_of(&l.info())->table_wanted = true;
  parse_and_discard(l);
  // The first ten FDEs are reported one by one, and the eleventh brings the closing message in
  // place of a warning of its own.
  EXPECT_EQ(count_reports(l, "prevents .eh_frame_hdr table being created"), 10u) << l.all_diagnostics();
  EXPECT_EQ(count_reports(l, "further warnings about FDE encoding preventing .eh_frame_hdr generation dropped"), 1u);
  EXPECT_FALSE(elf_eh_frame_header_of(&l.info())->table_wanted);
}

// ---------------------------------------------------------------------------------------------------------------
// Compact unwind tables

namespace {

// Lays the input out, makes a compact header section, and records every .eh_frame_entry section in it.
std::vector<kov_section*> record_compact_entries(linkdrv::link& l) {
  std::vector<kov_section*> entries;
  // Addresses are assigned before the entries are recorded, because their order and the gaps
  // between the code they describe depend on them.
  EXPECT_TRUE(l.place_commons() && l.map_sections() && l.assign_addresses());
  l.info().eh_frame_hdr_type = 2;
  kov_section* h = kov_add_new_section_flags(l.output(), ".eh_frame_hdr", KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS);
  h->output_section = h;
  h->size = 64;
  for (kov_section* s = l.inputs().front()->first_section; s != nullptr; s = s->next) {
    // 15 is the length of ".eh_frame_entry", so names with a suffix after it are taken as well.
    if (std::strncmp(s->name, ".eh_frame_entry", 15) != 0) continue;
    // Entries are placed inside the header section, as they make up the compact table themselves.
    s->output_section = h;
    elf_reloc_cookie cookie{};
    EXPECT_TRUE(elf_reloc_cookie_init_for_section(&cookie, &l.info(), s));
    EXPECT_TRUE(elf_parse_eh_frame_entry(&l.info(), s, &cookie));
    elf_reloc_cookie_release(&cookie, s);
    entries.push_back(s);
  }
  return entries;
}

}  // namespace

TEST(EhFrameCompact, TerminatorsGoWhereUnwoundCodeEnds) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  kovtest::scratch_dir dir;
  // .text.a and .text.b are adjacent; .text.c starts on a 64-byte boundary after a gap.
  std::string src;
  int unique = 0;
  for (const char* name : {"a", "b", "c"}) {
    // The unique number keeps three sections of the same name apart. Each holds one 8-byte entry:
    // a PC-relative reference to the code and a word of unwind data.
    src += std::string(".section .text.") + name + ",\"ax\"\n" + (std::string(name) == "c" ? ".p2align 6\n" : "") +
           name + ": nop\nnop\n.section .eh_frame_entry,\"a\",%progbits,unique," + std::to_string(++unique) +
           "\n.4byte " + name + " - .\n.4byte 0x1234\n";
  }
  std::string a = assemble(dir, "a.o", src);
  ASSERT_FALSE(a.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(a));
  std::vector<kov_section*> entries = record_compact_entries(l);
  kov_file* f = l.inputs().front();
  ASSERT_EQ(entries.size(), 3u);
  eh_frame_header_info* hdr = elf_eh_frame_header_of(&l.info());
  EXPECT_TRUE(hdr->is_compact);
  EXPECT_EQ(hdr->array_count, 3u);
  EXPECT_TRUE(elf_eh_frame_entry_present(&l.info()));
  // The code section points back at the entry that describes it.
  EXPECT_EQ(elf_section_data(kov_find_section_by_name(f, ".text.a"))->eh_frame_entry, entries[0]);
  ASSERT_TRUE(elf_eh_frame_end_entry_parsing(&l.info()));
  // The code of a runs straight into that of b, so a needs no end mark and keeps its 8 bytes.
  EXPECT_EQ(entries[0]->size, 8u);
  // A gap follows b, and an 8-byte terminator after its entry stops a lookup there from finding b.
  // c is the last code, so its section grows from 8 to 16 in the same way.
  EXPECT_EQ(entries[1]->size, 16u);
  EXPECT_EQ(entries[2]->size, 16u);
}

// One section holds two entries, the first for f + 8 and the second for f, so the addresses fall
// where a binary search needs them to rise.
TEST(EhFrameCompact, EntriesOutOfOrderAreRefused) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  kovtest::scratch_dir dir;
  std::string a = assemble(dir, "a.o",
                           ".text\nf: nop\nnop\nnop\nret\n.section .eh_frame_entry,\"a\"\n.4byte f + 8 - .\n.4byte 1\n"
                           ".4byte f - .\n.4byte 2\n");
  ASSERT_FALSE(a.empty());
  linkdrv::link l(test_settings());
  ASSERT_TRUE(l.add(a));
  std::vector<kov_section*> entries = record_compact_entries(l);
  ASSERT_EQ(entries.size(), 1u);
  kov_section* s = entries[0];
  kov_section* h = s->output_section;
  // Leaves the first 8 bytes of the output for the header proper, with the entries placed behind
  // them.
  s->output_offset = 8;
  ASSERT_TRUE(l.relocate());
  std::vector<uint8_t> out(h->size);
  h->contents = out.data();
  // The order is checked on the relocated bytes, where the PC-relative references have their final
  // values, so the refusal comes when the entry is written and not when it is parsed.
  EXPECT_FALSE(elf_eh_frame_write_entry(l.output(), &l.info(), s, const_cast<uint8_t*>(l.relocated(s)->data())));
  h->contents = nullptr;
  EXPECT_TRUE(l.reported("error", "not in order")) << l.all_diagnostics();
}
