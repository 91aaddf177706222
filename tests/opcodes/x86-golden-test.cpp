// Golden cases of the x86 disassembler: bytes, mode, syntax and options to the exact text and length, for the
// prefix rules, segment overrides, x87, the mnemonic templates and the fixups; and the results it leaves in the
// context (branch kind and target, the fetch record).
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

// Feeds bytes to the x86 disassembler and compares the text, the returned length and the fields
// left in the context. x86_test_context joins the pieces: print() copies the bytes, points the
// context at the copy, asks the selector for the printer and returns the captured text. Two tables
// run through it, one for texts and lengths and one for branch results, while single tests cover
// what spans several calls. Some options outlive a call inside the library, so the golden cases
// and the option tests reset them first; a test that leaves one set can change the text of a later
// test.
enum x86_mode { M16 = 2, M32 = 4, M64 = 8 };

// Each row is decoded at address 0, so relative targets in the text count from there: the jecxz
// row, e3 00, shows 0x2, which is just the length of the item.
struct x86_case {
  const char* name;
  x86_mode mode;
  // Chooses the syntax through the machine number. The option text "intel" reaches the same syntax
  // by another way, which is why Mov32Intel and IntelOption expect one text.
  bool intel;
  const char* options;  // null: none
  // May hold more than one item: FwaitAlone supplies 9b 90 and expects only the first byte to be
  // taken.
  std::vector<uint8_t> bytes;
  // Compared exactly, trailing blanks included. Most mnemonics are padded to six characters and
  // followed by a blank even without operands, so "ret" has four blanks after it and "sysenter"
  // has one.
  const char* text;
  // The value the printer returns, which can be smaller than the number of bytes given even for a
  // refused form: EvexZeroingWithoutMaskIsBad supplies six bytes and expects 5.
  int length;
};

// One x86 context over a byte buffer, addresses printed short so that the texts stay readable.
struct x86_test_context {
  // Holds the addresses of out, of the byte copy and of this object. A copied or moved
  // x86_test_context would carry a ctx that still points into the old one, so use each object
  // where it was built.
  disassembler_context ctx{};
  text_capture out;
  // A copy owned by the object, because ctx.buffer is a bare pointer and the tests pass temporary
  // vectors. It stays valid after print() returns, until the next call replaces it.
  std::vector<uint8_t> bytes;
  // Adds up over the life of the object; print() does not clear it, so a test that expects an
  // exact count needs a fresh context.
  int read_errors = 0;

  // Static, since the context stores a plain function pointer. The cast relies on the constructor
  // passing &out as the output stream.
  static void print_address(uint64_t address, disassembler_context* context) {
    // Appends to the same string as the formatted output, so the address lands at its place within
    // the instruction text.
    static_cast<text_capture*>(context->output_stream)->text += "0x" + hex(address);
  }
  // No leading zeros and no 0x. The branch test builds its expected address with this function
  // too, so both sides have the same form.
  static std::string hex(uint64_t v) {
    // Sixteen digits and the terminator are the most a 64-bit value needs.
    char t[24];
    std::snprintf(t, sizeof t, "%llx", static_cast<unsigned long long>(v));
    return t;
  }
  // Finds its counter through client_data, which therefore has to point at the x86_test_context
  // itself, not at ctx.
  static void count_read_error(int, uint64_t, disassembler_context* context) {
    ++static_cast<x86_test_context*>(context->client_data)->read_errors;
  }

  // The init call comes first so that the assignments after it have the last word on their fields.
  // The buffer and the options are left to print(), which sets them for each call.
  explicit x86_test_context(uint32_t machine) {
    disassembler_context_init(&ctx, &out, capture_printf);
    ctx.architecture = 8;
    ctx.machine = machine;
    ctx.client_data = this;
    ctx.print_target_address = print_address;
    ctx.report_read_error = count_read_error;
  }

  // Decodes one item at the given address. Calls on one object share its context: the buffer,
  // options and text are renewed each time, while read_errors and fields such as target_private
  // carry over. Leaving options out sets the pointer to null, but does not undo a setting that the
  // library itself remembers.
  std::string print(const std::vector<uint8_t>& b, uint64_t address = 0, int* length = nullptr,
                    const char* options = nullptr) {
    // The copy has to be made before data() is taken, because the assignment may move the storage.
    bytes = b;
    ctx.buffer = bytes.data();
    // The buffer starts at the address being decoded, so the item begins at its first byte. At
    // 0x1000, eb 10 is two bytes long and leads to 0x1000 + 2 + 0x10 = 0x1012.
    ctx.buffer_address = address;
    ctx.buffer_length = bytes.size();
    ctx.options_text = options;
    // The capture only appends, so without this the text of an earlier call would stand in front
    // of the new one.
    out.text.clear();
    // The selector gets the same machine number as the context, including the Intel bit.
    int n = disassembler_for_architecture(8, false, ctx.machine, nullptr)(address, &ctx);
    // Passes on -1 as well, so callers can tell a failed first read from an item.
    if (length != nullptr) *length = n;
    return out.text;
  }
};

// The options that stay in force across calls go back to their defaults before each case.
void reset_persistent_options() { x86_disassembler_reset_state(); }

// Comments in the texts come from address plus length plus displacement: RipRelativeAtt gives 0 +
// 7 + 0x10 = 0x17, and NegativeRipIntel gives 7 - 16 = -9, shown as 0xfffffffffffffff7. An EVEX
// one-byte displacement is scaled by the memory operand's size: 1 becomes 0x40 for a 64-byte
// vector and 0x4 for a broadcast 4-byte element. Immediates are little-endian, so 1 to 8 in Movabs
// read 0x807060504030201. TooLong needs 11 prefixes, two opcode and ModRM bytes, a 4-byte
// displacement and a 4-byte immediate, 21 in all, and is cut to "(bad)" at 15.
const x86_case CASES[] = {
    // ---- the printed line: padding to six characters, operand order, prefixes consumed or shown
    {"Mov32Att", M32, false, nullptr, {0x89, 0xd8}, "mov    %ebx,%eax", 2},
    {"Mov32Intel", M32, true, nullptr, {0x89, 0xd8}, "mov    eax,ebx", 2},
    {"RexWConsumed", M64, false, nullptr, {0x48, 0x89, 0xd8}, "mov    %rbx,%rax", 3},
    {"RexBeforeRexStandsAlone", M64, false, nullptr, {0x40, 0x48, 0x89, 0xd8}, "rex", 1},
    {"NopExactlyNop", M64, false, nullptr, {0x90}, "nop", 1},
    {"Pause", M64, false, nullptr, {0xf3, 0x90}, "pause  ", 2},
    {"RepnzIgnoredByNop", M64, false, nullptr, {0xf2, 0x90}, "repnz nop", 2},
    {"RetPadded", M64, false, nullptr, {0xc3}, "ret    ", 1},
    {"FwaitAlone", M32, false, nullptr, {0x9b, 0x90}, "fwait", 1},
    {"FwaitAbsorbedByFinit", M32, false, nullptr, {0x9b, 0xdb, 0xe3}, "finit  ", 3},
    {"Fninit", M32, false, nullptr, {0xdb, 0xe3}, "fninit ", 2},
    {"FourteenPrefixes", M32, false, nullptr, std::vector<uint8_t>(14, 0x66),
     "data16 data16 data16 data16 data16 data16 data16 data16 data16 data16 data16 data16 data16 data16", 14},
    {"EscapeAsLastByte", M32, false, nullptr, {0x0f}, ".byte 0xf", 1},
    {"DataPrefixAsLastByte", M32, false, nullptr, {0x66}, "data16", 1},
    {"MandatoryF2ChoosesMovsd", M64, false, nullptr, {0xf2, 0x0f, 0x10, 0xc1}, "movsd  %xmm1,%xmm0", 4},
    {"F3ColumnAndData16Prefix", M64, false, nullptr, {0x66, 0xf3, 0x0f, 0x10, 0xc1}, "data16 movss %xmm1,%xmm0", 5},
    {"EnterKeepsTableOrder", M32, false, nullptr, {0xc8, 0x10, 0x00, 0x00}, "enter  $0x10,$0x0", 4},
    {"VexVvvvUnusedIsBad", M64, false, nullptr, {0xc5, 0xf0, 0x28, 0xc1}, "(bad)", 3},
    {"EvexZeroingWithoutMaskIsBad", M64, false, nullptr, {0x62, 0xf1, 0x7c, 0xc8, 0x58, 0xc1}, "(bad)", 5},
    {"EvexGatherWithoutMask", M64, false, nullptr, {0x62, 0xf2, 0x7d, 0x48, 0x90, 0x04, 0x0f},
     "vpgatherdd (%rdi,%zmm1,1),%zmm0/(bad)", 7},
    {"TooLong", M32, false, nullptr,
     {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x81, 0x80, 0, 0, 0, 0, 0, 0, 0},
     "data16 data16 data16 data16 data16 data16 data16 data16 data16 data16 (bad)", 15},
    // A VEX form the validity checks refuse, behind 13 gs prefixes: its opcode ends at byte 16.
    {"TooLongRefusedVex", M64, false, nullptr,
     {0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0xc5, 0x0f, 0x6d, 0x59},
     "(bad)", 15},

    {"IgnoredRepPrintsAsPrefix", M64, false, nullptr, {0xf3, 0x0f, 0x1e, 0x00}, "repz nopl (%rax)", 4},
    {"Addr16Consumed", M32, false, nullptr, {0x67, 0x8b, 0x07}, "mov    (%bx),%eax", 3},
    {"Addr16Unused", M32, false, nullptr, {0x67, 0x90}, "addr16 nop", 2},
    {"Data16Unused", M32, false, nullptr, {0x66, 0xf4}, "data16 hlt ", 2},
    {"ReservedSegmentRegister", M32, false, nullptr, {0x8c, 0xf0}, "(bad)  ", 1},
    {"RexExtendsOpcodeRegister", M64, false, nullptr, {0x49, 0x0f, 0xc8}, "bswap  %r8", 3},

    // ---- options
    {"I8086WithAddr32", M32, false, "i8086,addr32", {0x8b, 0x04, 0x24}, "mov    (%esp),%ax", 3},
    {"X86_64OnI386Machine", M32, false, "x86-64", {0x48, 0x89, 0xd8}, "mov    %rbx,%rax", 3},
    {"SuffixReversedDirection", M32, false, "suffix", {0x8b, 0xc0}, "movl.s %eax,%eax", 2},
    {"SuffixPlainDirection", M32, false, "suffix", {0x89, 0xc0}, "movl   %eax,%eax", 2},
    {"NoSuffixReversedDirection", M32, false, nullptr, {0x8b, 0xc0}, "mov    %eax,%eax", 2},
    {"IntelOption", M32, false, "intel", {0x89, 0xd8}, "mov    eax,ebx", 2},
    {"Sysenter", M64, false, nullptr, {0x0f, 0x34}, "sysenter ", 2},

    // ---- memory operands and numbers
    {"DisplacementAtt", M32, false, nullptr, {0x8b, 0x45, 0xf8}, "mov    -0x8(%ebp),%eax", 3},
    {"DisplacementIntel", M32, true, nullptr, {0x8b, 0x45, 0xf8}, "mov    eax,DWORD PTR [ebp-0x8]", 3},
    {"RipRelativeAtt", M64, false, nullptr, {0x48, 0x8b, 0x05, 0x10, 0, 0, 0}, "mov    0x10(%rip),%rax        # 0x17", 7},
    {"RipRelativeIntel", M64, true, nullptr, {0x48, 0x8b, 0x05, 0x10, 0, 0, 0},
     "mov    rax,QWORD PTR [rip+0x10]        # 0x17", 7},
    {"EipRelative", M64, false, nullptr, {0x67, 0x48, 0x8b, 0x05, 0x10, 0, 0, 0},
     "mov    0x10(%eip),%rax        # 0x18", 8},
    {"NegativeRipIntel", M64, true, nullptr, {0x48, 0x8d, 0x05, 0xf0, 0xff, 0xff, 0xff},
     "lea    rax,[rip+0xfffffffffffffff0]        # 0xfffffffffffffff7", 7},
    {"SibWithoutIndex", M32, false, nullptr, {0x8b, 0x04, 0x20}, "mov    (%eax,%eiz,1),%eax", 3},
    {"SibStackBase", M32, false, nullptr, {0x8b, 0x04, 0x24}, "mov    (%esp),%eax", 3},
    {"AbsoluteSib64Att", M64, false, nullptr, {0x8b, 0x04, 0x25, 0x10, 0, 0, 0}, "mov    0x10,%eax", 7},
    {"AbsoluteSib64Intel", M64, true, nullptr, {0x8b, 0x04, 0x25, 0x10, 0, 0, 0}, "mov    eax,DWORD PTR ds:0x10", 7},
    {"AbsoluteSib32KeepsIndex", M32, false, nullptr, {0x8b, 0x04, 0x25, 0x10, 0, 0, 0}, "mov    0x10(,%eiz,1),%eax", 7},
    {"SixteenBitAtt", M16, false, nullptr, {0x8b, 0x46, 0xfe}, "mov    -0x2(%bp),%ax", 3},
    {"SixteenBitIntel", M16, false, "intel", {0x8b, 0x46, 0xfe}, "mov    ax,WORD PTR [bp-0x2]", 3},
    {"PushSignExtended32", M32, false, nullptr, {0x6a, 0xff}, "push   $0xffffffff", 2},
    {"PushSignExtended16", M16, false, nullptr, {0x6a, 0xff}, "push   $0xffff", 2},
    {"ImmediateUnsigned", M32, false, nullptr, {0x83, 0xc0, 0xff}, "add    $0xffffffff,%eax", 3},
    {"XchgWithData16", M64, false, nullptr, {0x66, 0x90}, "xchg   %ax,%ax", 2},
    {"XchgWithRexB", M64, false, nullptr, {0x41, 0x90}, "xchg   %eax,%r8d", 2},
    {"LockSelectsCr8", M32, false, nullptr, {0xf0, 0x0f, 0x20, 0xc0}, "mov    %cr8,%eax", 4},
    {"EvexDisp8Scaled", M64, false, nullptr, {0x62, 0xf1, 0x7c, 0x48, 0x58, 0x41, 0x01},
     "vaddps 0x40(%rcx),%zmm0,%zmm0", 7},
    {"EvexBroadcast", M64, false, nullptr, {0x62, 0xf1, 0x7c, 0x58, 0x58, 0x41, 0x01},
     "vaddps 0x4(%rcx){1to16},%zmm0,%zmm0", 7},
    {"EvexRoundingIntel", M64, true, nullptr, {0x62, 0xf1, 0x6c, 0x78, 0x58, 0xd0},
     "vaddps zmm2,zmm2,zmm0,{rz-sae}", 6},
    {"EvexRoundingAtt", M64, false, nullptr, {0x62, 0xf1, 0x6c, 0x78, 0x58, 0xd0},
     "vaddps {rz-sae},%zmm0,%zmm2,%zmm2", 6},
    {"EvexMaskAndZeroing", M64, false, nullptr, {0x62, 0xf1, 0x7c, 0xc9, 0x58, 0xc1},
     "vaddps %zmm1,%zmm0,%zmm0{%k1}{z}", 6},
    {"AvxGatherRegistersMustDiffer", M64, false, nullptr, {0xc4, 0xe2, 0xf9, 0x90, 0x0c, 0x48},
     "vpgatherdq %xmm0,(%rax,%xmm1,2)/(bad),%xmm1/(bad)", 6},
    {"XopOutside64IgnoresRxb", M32, false, nullptr, {0x8f, 0x08, 0x30, 0xa2, 0x8f, 0x5e, 0x58, 0xd8, 0x9a, 0xbd},
     "vpcmov %xmm3,-0x6527a7a2(%edi),%xmm1,%xmm1", 10},

    {"FarCallAtt", M32, false, nullptr, {0x9a, 0x78, 0x56, 0x34, 0x12, 0x34, 0x12}, "lcall  $0x1234,$0x12345678", 7},
    {"FarCallIntel", M32, true, nullptr, {0x9a, 0x78, 0x56, 0x34, 0x12, 0x34, 0x12}, "call   0x1234:0x12345678", 7},
    {"InFromPort", M32, false, nullptr, {0xec}, "in     (%dx),%al", 1},
    {"OutToImmediatePort", M32, false, nullptr, {0xe7, 0x80}, "out    %eax,$0x80", 2},
    {"AddressSizedRegister", M64, false, nullptr, {0xf3, 0x0f, 0xae, 0xf0}, "umonitor %rax", 4},
    {"AddressSizedRegister67", M64, false, nullptr, {0x67, 0xf3, 0x0f, 0xae, 0xf0}, "umonitor %eax", 5},
    {"Movdir64b", M64, false, nullptr, {0x66, 0x0f, 0x38, 0xf8, 0x01}, "movdir64b (%rcx),%rax", 5},
    {"MonitorImplicitOperands", M64, false, nullptr, {0x0f, 0x01, 0xc8}, "monitor %rax,%ecx,%edx", 3},
    {"MonitorIntel", M64, true, nullptr, {0x0f, 0x01, 0xc8}, "monitor ", 3},
    {"VexIntelKeyword", M64, true, nullptr, {0xc4, 0xe2, 0x7d, 0x18, 0x00}, "vbroadcastss ymm0,DWORD PTR [rax]", 5},
    {"EvexBroadcastIntel", M64, true, nullptr, {0x62, 0xf1, 0x7c, 0x58, 0x58, 0x41, 0x01},
     "vaddps zmm0,zmm0,DWORD PTR [rcx+0x4]{1to16}", 7},
    {"MaskRegisterMove", M64, false, nullptr, {0xc5, 0xf8, 0x90, 0xc1}, "kmovw  %k1,%k0", 4},
    {"TileZero", M64, false, nullptr, {0xc4, 0xe2, 0x7b, 0x49, 0xc0}, "tilezero %tmm0", 5},
    {"TileRegistersMustDiffer", M64, false, nullptr, {0xc4, 0xe2, 0x5b, 0x5e, 0xc0},
     "tdpbssd %tmm4,%tmm0/(bad),%tmm0/(bad)", 5},
    {"BmiVvvvGeneralRegister", M64, false, nullptr, {0xc4, 0xe2, 0x78, 0xf2, 0xc1}, "andn   %ecx,%eax,%eax", 5},

    // ---- segment overrides
    {"FsOverride32", M32, false, nullptr, {0x64, 0x8b, 0x00}, "mov    %fs:(%eax),%eax", 3},
    {"CsOverride32", M32, false, nullptr, {0x2e, 0x8b, 0x00}, "mov    %cs:(%eax),%eax", 3},
    {"CsPrefixIn64", M64, false, nullptr, {0x2e, 0x8b, 0x00}, "cs mov (%rax),%eax", 3},
    {"FsAbsolute64Att", M64, false, nullptr, {0x64, 0x8b, 0x04, 0x25, 0x28, 0, 0, 0}, "mov    %fs:0x28,%eax", 8},
    {"FsAbsolute64Intel", M64, true, nullptr, {0x64, 0x8b, 0x04, 0x25, 0x28, 0, 0, 0},
     "mov    eax,DWORD PTR fs:0x28", 8},
    {"SegmentOnRegisterForm", M32, false, nullptr, {0x2e, 0x89, 0xd8}, "cs mov %ebx,%eax", 3},
    {"LongNop", M64, false, nullptr, {0x66, 0x2e, 0x0f, 0x1f, 0x84, 0, 0, 0, 0, 0},
     "cs nopw 0x0(%rax,%rax,1)", 10},
    {"LongNopIntel", M64, true, nullptr, {0x0f, 0x1f, 0x44, 0x00, 0x00}, "nop    DWORD PTR [rax+rax*1+0x0]", 5},
    {"StringSourceGetsDs", M32, false, nullptr, {0xac}, "lods   %ds:(%esi),%al", 1},
    {"StringSourceOverride", M32, false, nullptr, {0x26, 0xac}, "lods   %es:(%esi),%al", 2},
    {"Xlat", M64, false, nullptr, {0xd7}, "xlat   %ds:(%rbx)", 1},
    {"MoffsIntel", M32, true, nullptr, {0xa1, 0x78, 0x56, 0x34, 0x12}, "mov    eax,ds:0x12345678", 5},
    {"Movabs", M64, false, nullptr, {0x48, 0xa1, 1, 2, 3, 4, 5, 6, 7, 8}, "movabs 0x807060504030201,%rax", 10},
    {"MovabsImmediate", M64, false, nullptr, {0x48, 0xb8, 1, 2, 3, 4, 5, 6, 7, 8}, "movabs $0x807060504030201,%rax", 10},

    // ---- x87
    {"X87RegisterFormsReversed", M32, false, nullptr, {0xd8, 0xc1}, "fadd   %st(1),%st", 2},
    {"X87DestinationSti", M32, false, nullptr, {0xdc, 0xc1}, "fadd   %st,%st(1)", 2},
    {"X87Intel", M32, true, nullptr, {0xdc, 0xc1}, "fadd   st(1),st", 2},
    {"X87Group", M32, false, nullptr, {0xd9, 0xe8}, "fld1   ", 2},
    {"X87Fnop", M32, false, nullptr, {0xd9, 0xd0}, "fnop   ", 2},
    {"X87Fcompp", M32, false, nullptr, {0xde, 0xd9}, "fcompp ", 2},
    {"X87Fucompp", M32, false, nullptr, {0xda, 0xe9}, "fucompp ", 2},
    {"X87Undefined", M32, false, nullptr, {0xd9, 0xd8}, "(bad)  ", 2},
    {"X87FnstswAx", M32, false, nullptr, {0xdf, 0xe0}, "fnstsw %ax", 2},
    {"X87FstswAxAfterFwait", M32, true, nullptr, {0x9b, 0xdf, 0xe0}, "fstsw  ax", 3},
    {"X87Feni", M32, false, nullptr, {0xdb, 0xe0}, "fneni(8087 only) ", 2},
    {"X87MemoryFloat", M32, false, nullptr, {0xd9, 0x00}, "flds   (%eax)", 2},
    {"X87MemoryFloatIntel", M32, true, nullptr, {0xd9, 0x00}, "fld    DWORD PTR [eax]", 2},
    {"X87MemoryQword", M32, false, nullptr, {0xdf, 0x28}, "fildll (%eax)", 2},
    {"X87MemoryQwordIntel", M32, true, nullptr, {0xdf, 0x28}, "fild   QWORD PTR [eax]", 2},
    {"X87MemoryTbyteIntel", M32, true, nullptr, {0xdb, 0x28}, "fld    TBYTE PTR [eax]", 2},
    {"X87Fldcw", M32, false, nullptr, {0xd9, 0x28}, "fldcw  (%eax)", 2},
    {"X87FldenvIntel", M32, true, nullptr, {0xd9, 0x20}, "fldenv [eax]", 2},
    {"X87Fldenv16", M32, false, nullptr, {0x66, 0xd9, 0x20}, "fldenvs (%eax)", 3},
    {"X87FstlBraces", M32, false, nullptr, {0xdd, 0x10}, "fstl   (%eax)", 2},
    {"X87FstlIntel", M32, true, nullptr, {0xdd, 0x10}, "fst    QWORD PTR [eax]", 2},
    {"X87SubAtt", M32, false, nullptr, {0xdc, 0xe1}, "fsub   %st,%st(1)", 2},
    {"X87SubrAtt", M32, false, nullptr, {0xdc, 0xe9}, "fsubr  %st,%st(1)", 2},
    {"X87SubIntel", M32, true, nullptr, {0xdc, 0xe1}, "fsubr  st(1),st", 2},
    {"X87SubpAtt", M32, false, nullptr, {0xde, 0xe9}, "fsubrp %st,%st(1)", 2},
    {"X87FwaitBeforePlainForm", M32, false, nullptr, {0x9b, 0xd9, 0xc0}, "fwait", 1},
    {"FwaitBeforeRexPair", M64, false, nullptr, {0x9b, 0x4e, 0x4c, 0x90}, "fwait", 1},
    {"FwaitBeforePrefixedFwait", M32, false, nullptr, {0x9b, 0x66, 0x9b, 0x90}, "fwait", 1},
    {"PrefixesBeforeFwait", M32, false, nullptr, {0x66, 0x9b, 0x90}, "data16 fwait", 2},

    // ---- templates
    {"AddSuffix", M32, false, "suffix", {0x01, 0xd8}, "addl   %ebx,%eax", 2},
    {"AddSuffixRexW", M64, false, "suffix", {0x48, 0x01, 0xd8}, "addq   %rbx,%rax", 3},
    {"Cwtl", M32, false, nullptr, {0x98}, "cwtl   ", 1},
    {"Cltq", M64, false, nullptr, {0x48, 0x98}, "cltq   ", 2},
    {"Cbtw", M32, false, nullptr, {0x66, 0x98}, "cbtw   ", 2},
    {"Cwde", M32, true, nullptr, {0x98}, "cwde   ", 1},
    {"Cdqe", M64, true, nullptr, {0x48, 0x98}, "cdqe   ", 2},
    {"Cbw", M32, true, nullptr, {0x66, 0x98}, "cbw    ", 2},
    {"Cltd", M32, false, nullptr, {0x99}, "cltd   ", 1},
    {"Cqto", M64, false, nullptr, {0x48, 0x99}, "cqto   ", 2},
    {"Cwtd", M32, false, nullptr, {0x66, 0x99}, "cwtd   ", 2},
    {"Cdq", M32, true, nullptr, {0x99}, "cdq    ", 1},
    {"Cqo", M64, true, nullptr, {0x48, 0x99}, "cqo    ", 2},
    {"Cwd", M32, true, nullptr, {0x66, 0x99}, "cwd    ", 2},
    {"Jecxz", M32, false, nullptr, {0xe3, 0x00}, "jecxz  0x2", 2},
    {"Jcxz", M32, false, nullptr, {0x67, 0xe3, 0x00}, "jcxz   0x3", 3},
    {"Jrcxz", M64, false, nullptr, {0xe3, 0x00}, "jrcxz  0x2", 2},
    {"BranchHintNotTaken", M32, false, nullptr, {0x2e, 0xe3, 0x00}, "jecxz,pn 0x3", 3},
    {"BranchHintTaken", M32, false, nullptr, {0x3e, 0x74, 0x00}, "je,pt  0x3", 3},
    {"CmpsAtt", M32, false, nullptr, {0xa6}, "cmpsb  %es:(%edi),%ds:(%esi)", 1},
    {"CmpsIntel", M32, true, nullptr, {0xa6}, "cmps   BYTE PTR ds:[esi],BYTE PTR es:[edi]", 1},
    {"Vcvtpd2psxMemory", M64, false, nullptr, {0xc5, 0xf9, 0x5a, 0x00}, "vcvtpd2psx (%rax),%xmm0", 4},
    {"Vcvtpd2psyMemory", M64, false, nullptr, {0xc5, 0xfd, 0x5a, 0x00}, "vcvtpd2psy (%rax),%xmm0", 4},
    {"Vcvtpd2psRegister", M64, false, nullptr, {0xc5, 0xfd, 0x5a, 0xc1}, "vcvtpd2ps %ymm1,%xmm0", 4},
    {"Vcvtpd2psRegisterSuffix", M64, false, "suffix", {0xc5, 0xfd, 0x5a, 0xc1}, "vcvtpd2psy %ymm1,%xmm0", 4},
    {"MovzxAtt", M32, false, nullptr, {0x0f, 0xb6, 0xc1}, "movzbl %cl,%eax", 3},
    {"MovzxIntel", M32, true, nullptr, {0x0f, 0xb6, 0xc1}, "movzx  eax,cl", 3},
    {"IncMemorySuffix", M32, false, nullptr, {0xff, 0x00}, "incl   (%eax)", 2},
    {"MovImmediateMemory", M64, false, nullptr, {0xc6, 0x00, 0x05}, "movb   $0x5,(%rax)", 3},
    {"Lret", M32, false, nullptr, {0xcb}, "lret   ", 1},
    {"Retf", M32, true, nullptr, {0xcb}, "retf   ", 1},
    {"VexPseudoPrefix", M64, false, nullptr, {0xc4, 0xe2, 0x79, 0x50, 0xc1}, "{vex} vpdpbusd %xmm1,%xmm0,%xmm0", 5},
    {"EvexIntegerWidth", M64, false, nullptr, {0x62, 0xf1, 0xfd, 0x48, 0xdb, 0xc1}, "vpandq %zmm1,%zmm0,%zmm0", 6},
    {"FmaWidth", M64, false, nullptr, {0xc4, 0xe2, 0xf1, 0x98, 0xc2}, "vfmadd132pd %xmm2,%xmm1,%xmm0", 5},

    // ---- fixups
    {"RepMovs", M32, false, nullptr, {0xf3, 0xa4}, "rep movsb %ds:(%esi),%es:(%edi)", 2},
    {"RepMovsIntel", M32, true, nullptr, {0xf3, 0xa4}, "rep movs BYTE PTR es:[edi],BYTE PTR ds:[esi]", 2},
    {"RepzCmpsStaysRepz", M32, false, nullptr, {0xf3, 0xa6}, "repz cmpsb %es:(%edi),%ds:(%esi)", 2},
    {"XacquireLockAdd", M32, false, nullptr, {0xf2, 0xf0, 0x01, 0x03}, "xacquire lock add %eax,(%ebx)", 4},
    {"XreleaseMov", M32, false, nullptr, {0xf3, 0x88, 0x03}, "xrelease mov %al,(%ebx)", 3},
    {"XchgHleWithoutLock", M32, false, nullptr, {0xf2, 0x87, 0x03}, "xacquire xchg %eax,(%ebx)", 3},
    {"NoHleWithoutLock", M32, false, nullptr, {0xf2, 0x01, 0x03}, "repnz add %eax,(%ebx)", 3},
    {"NotrackJmp", M32, false, nullptr, {0x3e, 0xff, 0xe0}, "notrack jmp *%eax", 3},
    {"NotrackNotWithData16In64", M64, false, nullptr, {0x66, 0x3e, 0xff, 0xe0}, "ds jmp *%ax", 4},
    {"BndJmp", M64, false, nullptr, {0xf2, 0xe9, 0, 0, 0, 0}, "bnd jmp 0x6", 6},
    {"BndRet", M64, false, nullptr, {0xf2, 0xc3}, "bnd ret ", 2},
    {"CmpPredicate", M64, false, nullptr, {0x0f, 0xc2, 0xc1, 0x01}, "cmpltps %xmm1,%xmm0", 4},
    {"CmpPredicateOutOfRange", M64, false, nullptr, {0x0f, 0xc2, 0xc1, 0x09}, "cmpps  $0x9,%xmm1,%xmm0", 4},
    {"VexCmpPredicate", M64, false, nullptr, {0xc5, 0xf0, 0xc2, 0xc2, 0x1e}, "vcmpgt_oqps %xmm2,%xmm1,%xmm0", 5},
    {"EvexIntCompare", M64, false, nullptr, {0x62, 0xf3, 0x7d, 0x48, 0x1f, 0xc1, 0x01}, "vpcmpltd %zmm1,%zmm0,%k0", 7},
    {"EvexIntCompareUnsigned", M64, false, nullptr, {0x62, 0xf3, 0x7d, 0x48, 0x1e, 0xc1, 0x02},
     "vpcmpleud %zmm1,%zmm0,%k0", 7},
    {"EvexIntComparePlain", M64, false, nullptr, {0x62, 0xf3, 0x7d, 0x48, 0x1f, 0xc1, 0x03},
     "vpcmpd $0x3,%zmm1,%zmm0,%k0", 7},
    {"XopCompare", M64, false, nullptr, {0x8f, 0xe8, 0x78, 0xcc, 0xc1, 0x02}, "vpcomgtb %xmm1,%xmm0,%xmm0", 6},
    {"XopCompareUnsigned", M64, false, nullptr, {0x8f, 0xe8, 0x78, 0xec, 0xc1, 0x04}, "vpcomequb %xmm1,%xmm0,%xmm0", 6},
    {"Clmul", M64, false, nullptr, {0x66, 0x0f, 0x3a, 0x44, 0xc1, 0x01}, "pclmulhqlqdq %xmm1,%xmm0", 6},
    {"ClmulPlain", M64, false, nullptr, {0x66, 0x0f, 0x3a, 0x44, 0xc1, 0x02}, "pclmulqdq $0x2,%xmm1,%xmm0", 6},
    {"Cmpxchg16bIntel", M64, true, nullptr, {0x48, 0x0f, 0xc7, 0x08}, "cmpxchg16b OWORD PTR [rax]", 4},
    {"Cmpxchg8bIntel", M64, true, nullptr, {0x0f, 0xc7, 0x08}, "cmpxchg8b QWORD PTR [rax]", 3},
    {"Fxsave64", M64, false, nullptr, {0x48, 0x0f, 0xae, 0x00}, "fxsave64 (%rax)", 4},
    {"Fxsave", M64, false, nullptr, {0x0f, 0xae, 0x00}, "fxsave (%rax)", 3},
    {"MovslqAtt", M64, false, nullptr, {0x48, 0x63, 0xc0}, "movslq %eax,%rax", 3},
    {"MovsxdIntel", M64, true, nullptr, {0x48, 0x63, 0xc0}, "movsxd rax,eax", 3},
    {"ThreeDNow", M32, false, nullptr, {0x0f, 0x0f, 0xc1, 0x9e}, "pfadd  %mm1,%mm0", 4},
    {"ThreeDNowUnnamed", M32, false, nullptr, {0x0f, 0x0f, 0xc1, 0x00}, "(bad)  ", 1},
    {"ThreeDNowWithPrefix", M32, false, nullptr, {0x2e, 0x0f, 0x0f, 0xc1, 0x00}, "cs (bad) ", 2},
};

// These become parts of gtest test names, so a new row needs a unique name made of letters, digits
// and underscores.
std::string case_name(const testing::TestParamInfo<x86_case>& info) { return info.param.name; }
// CTest names carry the printed parameter: its name, not its bytes.
void PrintTo(const x86_case& c, std::ostream* os) { *os << c.name; }

class X86Golden : public testing::TestWithParam<x86_case> {};

TEST_P(X86Golden, PrintsTheText) {
  // An intel-mnemonic setting left by another test in the same process would turn the fsub
  // expected by X87SubAtt into fsubr.
  reset_persistent_options();
  const x86_case& c = GetParam();
  // The modes 2, 4 and 8 leave bit 0 free for the syntax: M32 with Intel gives 5, M64 gives 9.
  x86_test_context context(c.mode | (c.intel ? 1 : 0));
  int length = 0;
  // Fills length as well as returning the text, so the next check has to come after it.
  EXPECT_EQ(context.print(c.bytes, 0, &length, c.options), c.text);
  EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Cases, X86Golden, testing::ValuesIn(CASES), case_name);

// Only an unreadable first byte counts as failure. When a later byte is missing something is still
// printed: the golden row with a lone 0f expects ".byte 0xf" and length 1.
TEST(X86Disassembler, FirstByteUnreadableReportsOnce) {
  x86_test_context context(M64);
  int length = 0;
  EXPECT_EQ(context.print({}, 0, &length), "");
  EXPECT_EQ(length, -1);
  // The count starts at 0 with this context, so 1 means exactly one report for the call.
  EXPECT_EQ(context.read_errors, 1);
}

TEST(X86Disassembler, IntelMnemonicOptionPersistsUntilAttMnemonic) {
  reset_persistent_options();
  x86_test_context context(M32);
  // Named after what the default AT&T mnemonics print; with Intel mnemonics the two names change
  // places for the same bytes.
  const std::vector<uint8_t> fsub = {0xdc, 0xe1}, fsubr = {0xdc, 0xe9};
  EXPECT_EQ(context.print(fsub), "fsub   %st,%st(1)");
  // Options take effect only through a print call, so a nop carries this one and its text is
  // ignored.
  context.print({0x90}, 0, nullptr, "intel-mnemonic");
  // No options are passed here, so the changed name can only come from the remembered setting.
  EXPECT_EQ(context.print(fsub), "fsubr  %st,%st(1)");
  EXPECT_EQ(context.print(fsubr), "fsub   %st,%st(1)");
  // Puts the default back, which also keeps the changed setting from reaching later tests.
  context.print({0x90}, 0, nullptr, "att-mnemonic");
  EXPECT_EQ(context.print(fsub), "fsub   %st,%st(1)");
}

TEST(X86Disassembler, IsaFlavourOptions) {
  reset_persistent_options();
  x86_test_context context(M64);
  int length = 0;
  // The same bytes print as sysenter in the golden table, where no option is given; amd64 refuses
  // them in 64-bit mode.
  EXPECT_EQ(context.print({0x0f, 0x34}, 0, &length, "amd64"), "(bad)  ");
  // A refused instruction still has a length, here both opcode bytes, so a listing can step over
  // it.
  EXPECT_EQ(length, 2);
  // With Intel64, 66 does not shorten a near branch in 64-bit mode.
  EXPECT_EQ(context.print({0x66, 0xe8, 0x00, 0x00, 0x00, 0x00}, 0, &length, "intel64"), "data16 call 0x6");
  // Prefix, opcode and a 4-byte displacement. A shortened branch would take a 2-byte displacement
  // and end after four bytes, and the unused prefix would not be shown as data16.
  EXPECT_EQ(length, 6);
  // The amd64 choice made two calls earlier no longer applies, since intel64 has replaced it.
  EXPECT_EQ(context.print({0x0f, 0x34}, 0, &length), "sysenter ");
  // Tests such as the branch cases do not reset anything themselves, so the option must not
  // outlast this one.
  reset_persistent_options();
}

TEST(X86Disassembler, BytesPerLineByMachine) {
  x86_test_context plain(M64);
  plain.print({0x90});
  // The printer writes this field during the call, so it can be read only after printing
  // something; the nop serves just for that.
  EXPECT_EQ(plain.ctx.bytes_per_line, 7);
  // A machine number outside x86_mode, passed directly; it makes the printer ask for one more byte
  // on each line.
  x86_test_context l1om(0x20);
  l1om.print({0x90});
  EXPECT_EQ(l1om.ctx.bytes_per_line, 8);
}

// The branch results: target through print_target_address and the kind of branch.
struct branch_case {
  const char* name;
  std::vector<uint8_t> bytes;
  // As the table uses it, 2 is an unconditional jump, 3 a conditional one, with loop and jrcxz
  // included, and 4 a call.
  int kind;
  // Absolute, for an item decoded at 0x1000: that address plus the item's length plus its signed
  // displacement.
  uint64_t target;
};

// Jcc is six bytes long with displacement 0x100, giving 0x1000 + 6 + 0x100 = 0x1106. Loop has
// displacement -2, which cancels its own length and leads back to 0x1000. Call has displacement 0,
// so its target is the next instruction at 0x1005.
const branch_case BRANCHES[] = {
    {"Jmp", {0xeb, 0x10}, 2, 0x1012},
    {"Jcc", {0x0f, 0x84, 0x00, 0x01, 0x00, 0x00}, 3, 0x1106},
    {"Loop", {0xe2, 0xfe}, 3, 0x1000},
    {"Jrcxz", {0xe3, 0x02}, 3, 0x1004},
    {"Call", {0xe8, 0x00, 0x00, 0x00, 0x00}, 4, 0x1005},
};

std::string branch_name(const testing::TestParamInfo<branch_case>& info) { return info.param.name; }
void PrintTo(const branch_case& c, std::ostream* os) { *os << c.name; }

class X86Branch : public testing::TestWithParam<branch_case> {};

TEST_P(X86Branch, RecordsKindAndTarget) {
  const branch_case& b = GetParam();
  x86_test_context context(M64);
  // An address other than 0 makes a target that left out the item's address differ from the
  // expected one.
  std::string text = context.print(b.bytes, 0x1000);
  // Tells whether the kind and target below it describe this instruction; the indirect jump test
  // expects 0 here.
  EXPECT_EQ(context.ctx.insn_info_valid, 1);
  EXPECT_EQ(context.ctx.insn_kind, b.kind);
  EXPECT_EQ(context.ctx.target, b.target);
  // Searches for the address alone, as the mnemonic and its padding belong to the golden table. It
  // proves that the target went through the address callback and agrees with the recorded field.
  EXPECT_NE(text.find("0x" + x86_test_context::hex(b.target)), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, X86Branch, testing::ValuesIn(BRANCHES), branch_name);

// The destination lies in a register and is unknown while decoding, so neither the valid flag nor
// the target may be set, although the text is that of a jump.
TEST(X86Disassembler, IndirectBranchHasNoTarget) {
  x86_test_context context(M64);
  EXPECT_EQ(context.print({0xff, 0xe0}), "jmp    *%rax");
  EXPECT_EQ(context.ctx.insn_info_valid, 0);
  EXPECT_EQ(context.ctx.target, 0u);
}

// The fetch record lives only for one call: the context keeps no pointer to it afterwards.
TEST(X86Disassembler, TargetPrivateClearedOnReturn) {
  x86_test_context context(M64);
  // A non-null value is planted first, so that finding null afterwards shows that the call cleared
  // the field. The planted pointer is never followed by the test itself.
  context.ctx.target_private = &context;
  context.print({0x48, 0x89, 0xd8});
  EXPECT_EQ(context.ctx.target_private, nullptr);
  // Planted again, because the next call leaves by a different path: its bytes end in the middle
  // of an instruction.
  context.ctx.target_private = &context;
  int length = 0;
  context.print({0xb8, 0x01}, 0, &length);  // the immediate runs past the buffer
  // b8 needs four immediate bytes and only one is there; the call still yields an item of one byte
  // instead of -1.
  EXPECT_EQ(length, 1);
  EXPECT_EQ(context.ctx.target_private, nullptr);
  // With no byte at all the call fails at once, and the field has to be null on that path too.
  context.print({}, 0, &length);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(context.ctx.target_private, nullptr);
}

TEST(X86Disassembler, SelectorGivesTheX86PrinterForTheFamily) {
  // Four architecture numbers share one printer, whichever machine is given; machine 0 stands for
  // none in particular here.
  for (uint32_t arch : {8u, 9u, 10u, 11u})
    EXPECT_EQ(disassembler_for_architecture(arch, false, 0, nullptr), x86_print_instruction);
  // The numbers just outside the range at both ends have to give null, so a range check that is
  // off by one fails here.
  for (uint32_t arch : {7u, 12u}) EXPECT_EQ(disassembler_for_architecture(arch, false, 0, nullptr), nullptr);
}

// Calls the two entry points directly instead of through print(), which would go by way of the
// selector. The machine is M32 without the Intel bit, so Intel text can come only from the entry
// point.
TEST(X86Disassembler, EntryPointsChooseTheSyntax) {
  x86_test_context context(M32);
  // Kept in the object's own vector, since the context borrows the pointer across both calls. The
  // address stays 0, matching the pc passed below.
  context.bytes = {0x89, 0xd8};
  context.ctx.buffer = context.bytes.data();
  context.ctx.buffer_length = 2;
  context.out.text.clear();
  x86_print_instruction_intel(0, &context.ctx);
  EXPECT_EQ(context.out.text, "mov    eax,ebx");
  // Cleared by hand between the calls, as nothing here goes through print().
  context.out.text.clear();
  // Running AT&T second on the same context also shows that the Intel choice was not carried over.
  x86_print_instruction_att(0, &context.ctx);
  EXPECT_EQ(context.out.text, "mov    %ebx,%eax");
}

TEST(X86Disassembler, OptionsHelp) {
  char* text = nullptr;
  size_t size = 0;
  // The stream allocates and grows the buffer itself, and stores its address and size in these two
  // variables only on a flush or close.
  FILE* stream = open_memstream(&text, &size);
  x86_print_options_help(stream);
  // Has to come before text and size are read, as they are not settled until then.
  std::fclose(stream);
  std::string help(text, size);
  // The buffer belongs to the caller after the close. The string above is a copy, so it can be
  // freed here.
  std::free(text);
  // rfind with position 0 can match only at the very start, so this is a prefix test that includes
  // the leading blank line.
  EXPECT_EQ(help.rfind("\nThe following i386/x86-64 specific disassembler options are supported for use\n", 0), 0u);
  // A long option name takes a line of its own with the description indented below, while a short
  // one such as intel64 shares the line; these two checks cover both layouts.
  EXPECT_NE(help.find("  att-mnemonic\n              Display instruction in AT&T mnemonic\n"), std::string::npos);
  EXPECT_NE(help.find("  intel64     Display instruction in Intel64 ISA\n"), std::string::npos);
}

}  // namespace
