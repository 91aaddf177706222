// Xtensa relocation as tables of cases: the field patcher (type, value, place, old bytes -> new bytes, status and
// message), the special function of the generic relocation path, long-call simplification and the TLS rewrites.
// Expected bytes are the published instruction encodings of the results, worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "kov/elf32-xtensa-link.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

// An output file of one Xtensa vector (it gives the byte order of data words), with an input section placed in an
// output section at a chosen address.
class field_env {
 public:
  explicit field_env(const char* vector) {
    path_ = "/tmp/zul-xt-field-" + std::to_string(getpid()) + "-" + vector;
    file_ = kov_open_for_writing(path_.c_str(), vector);
    if (file_ == nullptr || !kov_assign_format(file_, KOV_FORMAT_OBJECT)) return;
    out_ = kov_add_new_section_flags(file_, ".out", KOV_SEC_ALLOC | KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS);
    in_ = kov_add_new_section_flags(file_, ".in", KOV_SEC_ALLOC | KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS);
    if (in_ != nullptr) in_->output_section = out_;
  }
  ~field_env() {
    if (file_ != nullptr) kov_close_without_writing(file_);
    unlink(path_.c_str());
  }
  field_env(const field_env&) = delete;
  field_env& operator=(const field_env&) = delete;

  kov_file* file() const { return file_; }
  kov_section* in() const { return in_; }
  kov_section* out() const { return out_; }
  // The place P of offset `offset` is `place`; the section is `size` bytes long.
  void place(uint64_t place, uint64_t offset, uint64_t size) {
    in_->output_offset = 0;
    in_->size = size;
    out_->vma = place - offset;
  }

 private:
  std::string path_;
  kov_file* file_ = nullptr;
  kov_section* out_ = nullptr;
  kov_section* in_ = nullptr;
};

std::vector<uint8_t> hex(const char* text) { return parse_hex(text); }

struct field_case {
  const char* name;
  uint32_t type;
  uint64_t value;  // S + A
  uint64_t place;  // P
  std::vector<uint8_t> old_bytes;
  std::vector<uint8_t> new_bytes;  // unchanged bytes when the status says nothing was written
  kov_reloc_status status;
  const char* message;  // the message of a dangerous status
  uint64_t offset = 0;
  uint64_t size = 16;
  bool weak = false;
};

// Instruction words (little-endian byte order of the configured core):
//   call8 e5 00 00 = offset field 3; l32r a2 21 ff ff = 16-bit field 0xffff; l32r a8 81 00 00; callx8 a8 e0 08 00;
//   or a1, a1, a1 10 11 20; nop f0 20 00; beqz a2 16 02 01 (12-bit field 0x010); call0 05 00 00.
const field_case LITTLE[] = {
    {"Word32AddsTheWordInPlace", R_XTENSA_32, 0x1004, 0x2000, hex("10 00 00 00"), hex("14 10 00 00"), RELOC_STATUS_OK, ""},
    {"PltWordIsTheValue", R_XTENSA_PLT, 0x2000, 0x2000, hex("ef be ad de"), hex("00 20 00 00"), RELOC_STATUS_OK, ""},
    {"PcRelativeWord", R_XTENSA_32_PCREL, 0x3000, 0x1000, hex("00 00 00 00"), hex("00 20 00 00"), RELOC_STATUS_OK, ""},
    {"TpoffWord", R_XTENSA_TLS_TPOFF, 0x18, 0x1000, hex("11 11 11 11"), hex("18 00 00 00"), RELOC_STATUS_OK, ""},
    {"DescriptorArgument", R_XTENSA_TLSDESC_ARG, 0x40, 0x1000, hex("00 00 00 00"), hex("40 00 00 00"), RELOC_STATUS_OK, ""},
    {"NoneTouchesNothing", R_XTENSA_NONE, 0x1234, 0x1000, hex("aa bb cc dd"), hex("aa bb cc dd"), RELOC_STATUS_OK, ""},
    {"DifferenceIsLeftAlone", R_XTENSA_DIFF8, 0x1234, 0x1000, hex("05"), hex("05"), RELOC_STATUS_OK, ""},
    {"TlsMarkerIsLeftAlone", R_XTENSA_TLS_FUNC, 0x1234, 0x1000, hex("81 00 00"), hex("81 00 00"), RELOC_STATUS_OK, ""},
    {"CallForward", R_XTENSA_SLOT0_OP, 0x1010, 0x1000, hex("25 00 00"), hex("e5 00 00"), RELOC_STATUS_OK, ""},
    {"CallBackward", R_XTENSA_SLOT0_OP, 0x1000, 0x1010, hex("25 00 00"), hex("e5 fe ff"), RELOC_STATUS_OK, ""},
    {"CallThroughOperandZero", R_XTENSA_OP0, 0x1010, 0x1000, hex("25 00 00"), hex("e5 00 00"), RELOC_STATUS_OK, ""},
    {"CallOperandOneIsNotItsTarget", R_XTENSA_OP0 + 1, 0x1010, 0x1000, hex("25 00 00"), hex("25 00 00"),
     RELOC_STATUS_DANGEROUS, "unexpected relocation"},
    {"CallMisaligned", R_XTENSA_SLOT0_OP, 0x1012, 0x1000, hex("25 00 00"), hex("25 00 00"), RELOC_STATUS_DANGEROUS,
     "call8: misaligned call target"},
    {"CallOutOfRange", R_XTENSA_SLOT0_OP, 0x101000, 0x1000, hex("25 00 00"), hex("25 00 00"), RELOC_STATUS_DANGEROUS,
     "call8: call target out of range"},
    {"WindowedCallAcrossAGigabyte", R_XTENSA_SLOT0_OP, 0x40000010, 0x3ffffff0, hex("25 00 00"), hex("25 00 00"),
     RELOC_STATUS_DANGEROUS, "windowed call crosses 1GB boundary; return may fail"},
    {"Call0MayCrossAGigabyte", R_XTENSA_SLOT0_OP, 0x40000010, 0x3ffffff0, hex("05 00 00"), hex("c5 01 00"),
     RELOC_STATUS_OK, ""},
    {"LiteralJustBefore", R_XTENSA_SLOT0_OP, 0x1000, 0x1003, hex("21 00 00"), hex("21 ff ff"), RELOC_STATUS_OK, ""},
    {"LiteralAfterUse", R_XTENSA_SLOT0_OP, 0x1010, 0x1000, hex("21 00 00"), hex("21 00 00"), RELOC_STATUS_DANGEROUS,
     "l32r: literal placed after use"},
    {"LiteralTooFarBefore", R_XTENSA_SLOT0_OP, 0x1000, 0x101000, hex("21 00 00"), hex("21 00 00"),
     RELOC_STATUS_DANGEROUS, "l32r: literal target out of range (try using text-section-literals)"},
    {"LiteralMisaligned", R_XTENSA_SLOT0_OP, 0x1002, 0x1010, hex("21 00 00"), hex("21 00 00"), RELOC_STATUS_DANGEROUS,
     "l32r: misaligned literal target"},
    {"AbsoluteLiteralWithoutLit4", R_XTENSA_SLOT0_ALT, 0x1000, 0x1010, hex("21 00 00"), hex("21 00 00"),
     RELOC_STATUS_DANGEROUS, "relocation references missing .lit4 section"},
    {"BranchForward", R_XTENSA_SLOT0_OP, 0x1014, 0x1000, hex("16 02 00"), hex("16 02 01"), RELOC_STATUS_OK, ""},
    {"BranchOutOfRange", R_XTENSA_SLOT0_OP, 0x2000, 0x1000, hex("16 02 00"), hex("16 02 00"), RELOC_STATUS_DANGEROUS,
     "beqz: cannot encode"},
    {"SimplifiedLongCall", R_XTENSA_ASM_SIMPLIFY, 0x1010, 0x1000, hex("81 00 00 e0 08 00"), hex("10 11 20 e5 00 00"),
     RELOC_STATUS_OK, ""},
    {"SimplifyWithoutTheCall", R_XTENSA_ASM_SIMPLIFY, 0x1010, 0x1000, hex("81 00 00 f0 20 00"),
     hex("81 00 00 f0 20 00"), RELOC_STATUS_DANGEROUS, "attempt to convert L32R/CALLX to CALL failed"},
    {"SimplifyThroughAnotherRegister", R_XTENSA_ASM_SIMPLIFY, 0x1010, 0x1000, hex("81 00 00 e0 09 00"),
     hex("81 00 00 e0 09 00"), RELOC_STATUS_DANGEROUS, "attempt to convert L32R/CALLX to CALL failed"},
    {"ExpandedCallAcrossAGigabyte", R_XTENSA_ASM_EXPAND, 0x40000010, 0x3ffffff0, hex("81 00 00 e0 08 00"),
     hex("81 00 00 e0 08 00"), RELOC_STATUS_DANGEROUS, "windowed longcall crosses 1GB boundary; return may fail"},
    {"ExpandedCallOfAWeakSymbol", R_XTENSA_ASM_EXPAND, 0x40000010, 0x3ffffff0, hex("81 00 00 e0 08 00"),
     hex("81 00 00 e0 08 00"), RELOC_STATUS_OK, "", 0, 16, true},
    {"UnassignedType", 7, 0x1000, 0x1000, hex("00 00 00 00"), hex("00 00 00 00"), RELOC_STATUS_DANGEROUS,
     "unexpected relocation"},
    // A word that runs past the section is never read or written.
    {"WordPastTheSectionEnd", R_XTENSA_32, 0x1000, 0x100e, hex("11 22"), hex("11 22"),
     RELOC_STATUS_OUT_OF_RANGE, "", 14, 16},
    // An instruction cut short by the section's end does not decode.
    {"InstructionCutShort", R_XTENSA_SLOT0_OP, 0x1010, 0x100e, hex("25 00"), hex("25 00"), RELOC_STATUS_DANGEROUS,
     "cannot decode instruction format", 14, 16},
};

// Data words in big-endian files; instructions are the core's whatever the file's byte order.
const field_case BIG[] = {
    {"Word32AddsTheWordInPlace", R_XTENSA_32, 0x1004, 0x2000, hex("00 00 00 10"), hex("00 00 10 14"), RELOC_STATUS_OK, ""},
    {"PcRelativeWord", R_XTENSA_32_PCREL, 0x3000, 0x1000, hex("00 00 00 00"), hex("00 00 20 00"), RELOC_STATUS_OK, ""},
    {"PltWordIsTheValue", R_XTENSA_PLT, 0x2000, 0x2000, hex("de ad be ef"), hex("00 00 20 00"), RELOC_STATUS_OK, ""},
    {"CallForward", R_XTENSA_SLOT0_OP, 0x1010, 0x1000, hex("25 00 00"), hex("e5 00 00"), RELOC_STATUS_OK, ""},
};

void run_case(const char* vector, const field_case& c) {
  SCOPED_TRACE(c.name);
  field_env env(vector);
  ASSERT_NE(env.in(), nullptr);
  env.place(c.place, c.offset, c.size);
  std::vector<uint8_t> contents(c.size, 0);
  std::copy(c.old_bytes.begin(), c.old_bytes.end(), contents.begin() + static_cast<long>(c.offset));
  const char* message = nullptr;
  kov_reloc_status status = elf_xtensa_patch_reloc_field(elf_xtensa_howto_of_type(c.type), env.file(), env.in(), c.value,
                                                         contents.data(), c.offset, c.weak, &message);
  EXPECT_EQ(status, c.status);
  std::vector<uint8_t> after(contents.begin() + static_cast<long>(c.offset),
                             contents.begin() + static_cast<long>(c.offset + c.new_bytes.size()));
  EXPECT_EQ(after, c.new_bytes);
  if (c.status == RELOC_STATUS_DANGEROUS) {
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, c.message);
  }
  // Nothing past the field changed.
  for (uint64_t i = c.offset + c.old_bytes.size(); i < c.size; ++i) EXPECT_EQ(contents[i], 0) << i;
}

TEST(XtensaRelocField, LittleEndianTable) {
  for (const field_case& c : LITTLE) run_case("elf32-xtensa-le", c);
}

TEST(XtensaRelocField, BigEndianTable) {
  for (const field_case& c : BIG) run_case("elf32-xtensa-be", c);
}

// An absolute literal is loaded relative to the base of the output's ".lit4": its last 4 KB page plus 0x3fffd.
TEST(XtensaRelocField, AbsoluteLiteralUsesLit4) {
  field_env env("elf32-xtensa-le");
  ASSERT_NE(env.in(), nullptr);
  kov_section* lit4 = kov_add_new_section_flags(env.file(), ".lit4", KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS);
  ASSERT_NE(lit4, nullptr);
  lit4->vma = 0x5000;
  env.place(0x9000, 0, 16);
  std::vector<uint8_t> contents = hex("21 00 00 00");
  const char* message = nullptr;
  EXPECT_EQ(elf_xtensa_patch_reloc_field(elf_xtensa_howto_of_type(R_XTENSA_SLOT0_ALT), env.file(), env.in(), 0x5000,
                                         contents.data(), 0, false, &message),
            RELOC_STATUS_OK);
  // 0x5000 - ((0x44ffd + 3) & ~3) = -0x40000: the lowest field value.
  EXPECT_EQ(contents, hex("21 00 00 00"));
  EXPECT_EQ(elf_xtensa_patch_reloc_field(elf_xtensa_howto_of_type(R_XTENSA_SLOT0_ALT), env.file(), env.in(), 0x5004,
                                         contents.data(), 0, false, &message),
            RELOC_STATUS_OK);
  EXPECT_EQ(contents, hex("21 01 00 00"));
}

// ---------------------------------------------------------------------------------------------------------------
// The special function

struct special_case {
  const char* name;
  uint32_t type;
  uint64_t address;
  uint64_t section_size;
  kov_reloc_status status;
  std::vector<uint8_t> after;
};

// The symbol's address is 0x2000 and the addend 4; the section holds 11 22 33 44 55 66 77 88.
TEST(XtensaRelocSpecial, AddressesAreCheckedBeforeAnyRead) {
  const special_case cases[] = {
      {"WordAtTheStart", R_XTENSA_32, 0, 8, RELOC_STATUS_OK, hex("15 42 33 44 55 66 77 88")},
      {"WordEndingAtTheEnd", R_XTENSA_32, 4, 8, RELOC_STATUS_OK, hex("11 22 33 44 59 86 77 88")},
      {"WordRunningPastTheEnd", R_XTENSA_32, 6, 8, RELOC_STATUS_OUT_OF_RANGE, hex("11 22 33 44 55 66 77 88")},
      {"AddressAtTheSize", R_XTENSA_32, 8, 8, RELOC_STATUS_OUT_OF_RANGE, hex("11 22 33 44 55 66 77 88")},
      {"NoneAtTheSize", R_XTENSA_NONE, 8, 8, RELOC_STATUS_OUT_OF_RANGE, hex("11 22 33 44 55 66 77 88")},
      {"AddressPastTheSize", R_XTENSA_32, 9, 8, RELOC_STATUS_OUT_OF_RANGE, hex("11 22 33 44 55 66 77 88")},
  };
  for (const special_case& c : cases) {
    SCOPED_TRACE(c.name);
    field_env env("elf32-xtensa-le");
    ASSERT_NE(env.in(), nullptr);
    kov_section* target = kov_add_new_section_flags(env.file(), ".target", KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS);
    ASSERT_NE(target, nullptr);
    target->output_section = env.out();
    target->output_offset = 0x1000;
    env.place(0x1000, 0, c.section_size);
    kov_symbol* symbol = env.file()->target->new_symbol(env.file());
    symbol->name = "target";
    symbol->section = target;
    symbol->value = 0;
    kov_reloc_entry entry{&symbol, c.address, 4, elf_xtensa_howto_of_type(c.type)};
    // The buffer is one byte longer than the section, so that a read past the section would go unnoticed by the
    // sanitizers but not by the bytes.
    std::vector<uint8_t> contents = hex("11 22 33 44 55 66 77 88 99");
    char* message = nullptr;
    EXPECT_EQ(elf_xtensa_reloc_special(env.file(), &entry, symbol, contents.data(), env.in(), nullptr, &message),
              c.status);
    contents.pop_back();
    EXPECT_EQ(contents, c.after);
  }
}

// A dangerous result names the symbol and the addend after the reason.
TEST(XtensaRelocSpecial, DangerousResultNamesTheSymbol) {
  field_env env("elf32-xtensa-le");
  ASSERT_NE(env.in(), nullptr);
  env.place(0x1000, 0, 8);
  kov_section* target = kov_add_new_section_flags(env.file(), ".target", KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS);
  target->output_section = env.out();
  target->output_offset = 0x20;
  std::string long_name(3000, 'f');
  kov_symbol* symbol = env.file()->target->new_symbol(env.file());
  symbol->name = long_name.c_str();
  symbol->section = target;
  kov_reloc_entry entry{&symbol, 0, 2, elf_xtensa_howto_of_type(R_XTENSA_SLOT0_OP)};
  std::vector<uint8_t> contents = hex("25 00 00 00 00 00 00 00");
  char* message = nullptr;
  EXPECT_EQ(elf_xtensa_reloc_special(env.file(), &entry, symbol, contents.data(), env.in(), nullptr, &message),
            RELOC_STATUS_DANGEROUS);
  ASSERT_NE(message, nullptr);
  // The whole name is kept, however long.
  EXPECT_EQ(std::string(message), "call8: misaligned call target: (" + long_name + " + 0x2)");
}

// ---------------------------------------------------------------------------------------------------------------
// TLS rewrites

struct tls_case {
  const char* name;
  uint32_t type;
  bool local_dynamic;
  std::vector<uint8_t> old_bytes;
  std::vector<uint8_t> new_bytes;
  const char* failure;  // null when the rewrite succeeds
};

// rur.threadptr aN: 70 N8 e3 (user register 231 in the s and t fields); add a, b, c: 90 ab 80 for add a10, a10, a9.
const tls_case TLS[] = {
    {"FunctionLoadReadsTheThreadPointer", R_XTENSA_TLS_FUNC, false, hex("81 00 00"), hex("70 8e e3"), nullptr},
    {"FunctionLoadOfTheModuleBaseGoes", R_XTENSA_TLS_FUNC, true, hex("81 00 00"), hex("f0 20 00"), nullptr},
    {"ArgumentLoadStays", R_XTENSA_TLS_ARG, false, hex("a1 00 00"), hex("a1 00 00"), nullptr},
    {"ArgumentLoadOfTheModuleBaseGoes", R_XTENSA_TLS_ARG, true, hex("a1 00 00"), hex("f0 20 00"), nullptr},
    {"CallAddsTheOffset", R_XTENSA_TLS_CALL, false, hex("e0 09 00"), hex("90 aa 80"), nullptr},
    {"CallOfTheModuleBaseReadsTheThreadPointer", R_XTENSA_TLS_CALL, true, hex("e0 09 00"), hex("70 ae e3"), nullptr},
    {"Call0ArgumentIsA2", R_XTENSA_TLS_CALL, false, hex("c0 09 00"), hex("90 22 80"), nullptr},
    {"Call4ArgumentIsA6", R_XTENSA_TLS_CALL, true, hex("d0 03 00"), hex("70 6e e3"), nullptr},
    {"FunctionOnAnAdd", R_XTENSA_TLS_FUNC, false, hex("90 aa 80"), hex("90 aa 80"),
     "cannot extract L32R destination for TLS access"},
    {"CallOnALoad", R_XTENSA_TLS_CALL, false, hex("81 00 00"), hex("81 00 00"),
     "cannot extract CALLXn operands for TLS access"},
    {"CutShort", R_XTENSA_TLS_CALL, false, hex("e0 09"), hex("e0 09"), "cannot decode instruction format"},
};

TEST(XtensaTlsRewrite, Table) {
  for (const tls_case& c : TLS) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.old_bytes;
    const char* failure = xtensa_replace_tls_insn(c.type, bytes.data(), bytes.size(), 0, c.local_dynamic);
    if (c.failure == nullptr) EXPECT_EQ(failure, nullptr) << failure;
    else EXPECT_STREQ(failure, c.failure);
    EXPECT_EQ(bytes, c.new_bytes);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Site queries

TEST(XtensaRelocSites, OperandsAndExpandedCalls) {
  const xtensa_known_opcodes& k = xtensa_opcodes();
  // The patched operand is the last shown PC-relative one, else the last shown immediate.
  EXPECT_EQ(xtensa_reloc_operand(k.call[2], R_XTENSA_SLOT0_OP), 0);
  EXPECT_EQ(xtensa_reloc_operand(k.l32r, R_XTENSA_SLOT0_OP), 1);
  EXPECT_EQ(xtensa_reloc_operand(xtensa_isa_opcode_by_name(xtensa_isa(), "movi"), R_XTENSA_SLOT0_OP), 1);
  EXPECT_EQ(xtensa_reloc_operand(k.l32r, R_XTENSA_OP0 + 1), 1);
  EXPECT_EQ(xtensa_reloc_operand(k.l32r, R_XTENSA_OP0), -1);
  EXPECT_EQ(xtensa_reloc_operand(k.or_, R_XTENSA_SLOT0_OP), -1);
  EXPECT_EQ(xtensa_reloc_operand(-1, R_XTENSA_SLOT0_OP), -1);
  // An expanded call: l32r of the register the callx uses.
  bool l32r = false;
  std::vector<uint8_t> expanded = hex("81 00 00 e0 08 00");
  EXPECT_EQ(xtensa_expanded_call_opcode(expanded.data(), expanded.size(), &l32r), k.callx[2]);
  EXPECT_TRUE(l32r);
  EXPECT_EQ(xtensa_expanded_call_opcode(expanded.data(), 5, &l32r), -1);
  std::vector<uint8_t> other = hex("81 00 00 e0 09 00");
  EXPECT_EQ(xtensa_expanded_call_opcode(other.data(), other.size(), &l32r), -1);
  EXPECT_EQ(xtensa_direct_call_for(k.callx[0]), k.call[0]);
  EXPECT_EQ(xtensa_direct_call_for(k.call[0]), -1);
  EXPECT_TRUE(xtensa_is_windowed_call(k.call[3]));
  EXPECT_FALSE(xtensa_is_windowed_call(k.callx[0]));
}

}  // namespace
