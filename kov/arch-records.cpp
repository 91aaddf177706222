// Architecture records of every processor family, their name tests, compatibility rules, code fill and lookups.
#include "kov/kov.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool equal_nocase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// ---------------------------------------------------------------------------------------------------------------
// Code fill

void* fill_x86_32(uint64_t count, bool, bool code) {
  auto* buffer = static_cast<uint8_t*>(kov_heap_alloc(count));
  if (buffer == nullptr) return nullptr;
  // 0x90 is the one-byte x86 NOP, so a fill of whatever length consists of whole instructions.
  std::memset(buffer, code ? 0x90 : 0, count);
  return buffer;
}

// The unit repeated for long fills by fill_x86_64. Its size sets the loop step there and limits
// the remainder to 9 bytes.
constexpr uint8_t nop10[] = {0x66, 0x2e, 0x0f, 0x1f, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00};
// The index is the length in bytes of the entry, so the order must not change and there must be an
// entry for each remainder up to 9.
constexpr const char* short_nops[] = {
    "",
    "\x90",
    "\x66\x90",
    "\x0f\x1f\x00",
    "\x0f\x1f\x40\x00",
    "\x0f\x1f\x44\x00\x00",
    "\x66\x0f\x1f\x44\x00\x00",
    "\x0f\x1f\x80\x00\x00\x00\x00",
    "\x0f\x1f\x84\x00\x00\x00\x00\x00",
    "\x66\x0f\x1f\x84\x00\x00\x00\x00\x00",
};

// Fills data with zeros and code with as few long NOPs as possible, then hands the heap buffer to
// the caller. A count of 23 becomes two copies of nop10 and the three-byte form. Null means that
// the allocation failed.
void* fill_x86_64(uint64_t count, bool, bool code) {
  auto* buffer = static_cast<uint8_t*>(kov_heap_alloc(count));
  if (buffer == nullptr) return nullptr;
  if (!code) {
    std::memset(buffer, 0, count);
    return buffer;
  }
  uint64_t at = 0;
  // The position does not pass count, so the unsigned difference cannot wrap, and a count below
  // ten skips the loop.
  while (count - at >= sizeof nop10) {
    std::memcpy(buffer + at, nop10, sizeof nop10);
    at += sizeof nop10;
  }
  // The short forms contain NUL bytes, so they are copied by their known length.
  if (uint64_t rest = count - at; rest != 0) std::memcpy(buffer + at, short_nops[rest], rest);
  return buffer;
}

// ---------------------------------------------------------------------------------------------------------------
// Compatibility rules

const kov_arch_info* compatible_x86(const kov_arch_info* a, const kov_arch_info* b) {
  // The XOR keeps this bit only where the two machines differ in it. The test is needed because
  // the x86-64 and x64-32 records both have 64-bit words, which the default rule would let
  // through.
  if (((a->mach ^ b->mach) & KOV_MACH_X64_32) != 0) return nullptr;
  return kov_arch_compatible_default(a, b);
}

// Picks the record that describes both inputs, or null when they cannot be combined. The default
// record gives way to a more specific one, and otherwise the higher machine number wins.
const kov_arch_info* compatible_aarch64(const kov_arch_info* a, const kov_arch_info* b) {
  if (a->arch != b->arch) return nullptr;
  if (a->mach == b->mach) return a;
  // Comes before the default tests, so that even the default record is refused against one that
  // differs in this bit.
  if (((a->mach ^ b->mach) & KOV_MACH_AARCH64_ILP32) != 0) return nullptr;
  if (a->is_default) return b;
  if (b->is_default) return a;
  return a->mach > b->mach ? a : b;
}

// Relies on the machine numbers growing with capability: armv4t (6) with armv5te (9) gives
// armv5te. The default record yields to the other side whatever its number.
const kov_arch_info* compatible_arm(const kov_arch_info* a, const kov_arch_info* b) {
  if (a->arch != b->arch) return nullptr;
  if (a->mach == b->mach) return a;
  if (a->is_default) return b;
  if (b->is_default) return a;
  return a->mach > b->mach ? a : b;
}

// Works on machine numbers in two groups with opposite preferences: among 1 to 5 the higher number
// wins, while in the listed pairs the lower one does. Combinations outside both groups give null.
const kov_arch_info* compatible_avr(const kov_arch_info* a, const kov_arch_info* b) {
  if (a->arch != b->arch) return nullptr;
  if (a->mach == b->mach) return a;
  uint32_t x = a->mach, y = b->mach;
  if (x == 6 || y == 6 || (x <= 5 && y <= 5)) {
    // Machine 6 goes only with itself, which the equality test above has settled, and 3 and 4
    // exclude each other. So 2 with 5 gives 5, but 3 with 4 gives null.
    if (x == 6 || y == 6 || (x == 3 && y == 4) || (x == 4 && y == 3)) return nullptr;
    return x > y ? a : b;
  }
  // Tests the two numbers in either order, so that the answer does not depend on which record is
  // passed first.
  auto pair = [&](uint32_t p, uint32_t q) { return (x == p && y == q) || (x == q && y == p); };
  // Here the lower number is kept: 25 with 2 gives the record of machine 2. A mix across the
  // pairs, such as 25 with 3, is refused.
  if (pair(2, 25) || pair(3, 31) || pair(3, 35) || pair(5, 51)) return x < y ? a : b;
  return nullptr;
}

// Compares neither machine nor word size, so riscv:rv32 and riscv:rv64 go together. The first
// argument is the answer, which makes the order of arguments matter.
const kov_arch_info* compatible_riscv(const kov_arch_info* a, const kov_arch_info* b) {
  return a->arch == b->arch ? a : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Name tests

bool scan_aarch64(const kov_arch_info* record, const char* text) {
  if (equal_nocase(text, record->printable_name)) return true;
  constexpr const char* processors[] = {"cortex-a34", "cortex-a65", "cortex-a65ae", "cortex-a76ae", "cortex-a77"};
  // A processor name belongs to the record of machine 0, so "cortex-a77" is accepted by the plain
  // aarch64 record and refused by the ilp32 and armv8-r ones.
  for (size_t i = std::size(processors); i-- > 0;)
    if (equal_nocase(text, processors[i])) return record->mach == 0;
  return equal_nocase(text, "aarch64") && record->is_default;
}

// Ties a processor name to the machine number of a record in arm_chain. Several names may share
// one number.
struct arm_processor {
  uint32_t mach;
  const char* name;
};

constexpr arm_processor arm_processors[] = {
    {1, "arm2"},          {2, "arm250"},        {2, "arm3"},           {3, "arm6"},           {3, "arm60"},
    {3, "arm600"},        {3, "arm610"},        {3, "arm620"},         {3, "arm7"},           {3, "arm70"},
    {3, "arm700"},        {3, "arm700i"},       {3, "arm710"},         {3, "arm7100"},        {3, "arm710c"},
    {3, "arm720"},        {3, "arm7500"},       {3, "arm7500fe"},      {3, "arm7d"},          {3, "arm7di"},
    {4, "arm7dm"},        {4, "arm7dmi"},       {4, "arm7m"},          {5, "arm8"},           {5, "arm810"},
    {5, "arm9"},          {5, "fa526"},         {5, "fa626"},          {5, "sa1"},            {5, "strongarm"},
    {5, "strongarm1"},    {5, "strongarm110"},  {5, "strongarm1100"},  {5, "strongarm1110"},  {6, "arm710t"},
    {6, "arm720t"},       {6, "arm740t"},       {6, "arm7t"},          {6, "arm7tdmi"},       {6, "arm7tdmi-s"},
    {6, "arm920"},        {6, "arm920t"},       {6, "arm922t"},        {6, "arm940t"},        {6, "arm9tdmi"},
    {6, "ep9312"},        {8, "arm1020t"},      {8, "arm10t"},         {8, "arm10tdmi"},      {9, "arm946e"},
    {9, "arm946e-r0"},    {9, "arm946e-s"},     {9, "arm966e"},        {9, "arm966e-r0"},     {9, "arm966e-s"},
    {9, "arm968e-s"},     {9, "arm9e"},         {9, "arm9e-r0"},       {9, "arm1020"},        {9, "arm1020e"},
    {9, "arm1022e"},      {9, "arm10e"},        {9, "fa606te"},        {9, "fa616te"},        {9, "fa626te"},
    {9, "fa726te"},       {9, "fmp626"},        {10, "i80200"},        {10, "xscale"},        {11, "ep9312"},
    {12, "iwmmxt"},       {13, "iwmmxt2"},      {14, "arm926ej"},      {14, "arm926ejs"},     {14, "arm926ej-s"},
    {14, "arm1026ejs"},   {14, "arm1026ej-s"},  {15, "arm1136j-s"},    {15, "arm1136js"},     {15, "arm1136jf-s"},
    {15, "arm1136jfs"},   {16, "arm1176jz-s"},  {16, "arm1176jzf-s"},  {17, "arm1156t2-s"},   {17, "arm1156t2f-s"},
    {18, "mpcore"},       {18, "mpcorenovfp"},  {19, "cortex-a5"},     {19, "cortex-a7"},     {19, "cortex-a8"},
    {19, "cortex-a9"},    {19, "cortex-a12"},   {19, "cortex-a15"},    {19, "cortex-a17"},    {19, "cortex-m3"},
    {19, "cortex-r4"},    {19, "cortex-r4f"},   {19, "cortex-r5"},     {19, "cortex-r7"},     {19, "cortex-r8"},
    {19, "marvell-pj4"},  {19, "marvell-whitney"}, {21, "cortex-m0"},  {21, "cortex-m0plus"}, {21, "cortex-m1"},
    {22, "cortex-m4"},    {22, "cortex-m7"},    {23, "cortex-a32"},    {23, "cortex-a35"},    {23, "cortex-a53"},
    {23, "cortex-a55"},   {23, "cortex-a57"},   {23, "cortex-a72"},    {23, "cortex-a73"},    {23, "cortex-a75"},
    {23, "cortex-a76"},   {23, "cortex-a76ae"}, {23, "cortex-a77"},    {23, "cortex-a78"},    {23, "cortex-a78ae"},
    {23, "cortex-a78c"},  {23, "cortex-x1"},    {23, "exynos-m1"},     {23, "xgene1"},        {23, "xgene2"},
    {24, "cortex-r52"},   {25, "cortex-m23"},   {26, "cortex-m33"},    {26, "cortex-m35p"},   {0, "arm_any"},
};
// Pins the length of the table, so that a line added or lost by accident stops the build. Adding a
// processor means raising this number too.
static_assert(std::size(arm_processors) == 130);

// Accepts the record's own name, then a processor name whose machine is the record's, and last the
// bare "arm" for the default record. A name found in the table settles the answer at once, whether
// or not the machine fits.
bool scan_arm(const kov_arch_info* record, const char* text) {
  if (equal_nocase(text, record->printable_name)) return true;
  // Searched from the end because "ep9312" is listed under both 6 and 11, and the later entry must
  // count. A search from the front would let the armv4t record, which stands earlier in the chain,
  // claim that name.
  for (size_t i = std::size(arm_processors); i-- > 0;)
    if (equal_nocase(text, arm_processors[i].name)) return arm_processors[i].mach == record->mach;
  return equal_nocase(text, "arm") && record->is_default;
}

bool scan_riscv(const kov_arch_info* record, const char* text) {
  if (kov_arch_scan_default(record, text)) return true;
  size_t n = std::strlen(record->printable_name);
  // Lets extension letters follow the name, so "riscv:rv64gc" is accepted by riscv:rv64. The
  // default record is left out because its name "riscv" is a prefix of the others and would claim
  // their names as well.
  return !record->is_default && strncasecmp(text, record->printable_name, n) == 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The records

using compat_fn = const kov_arch_info* (*)(const kov_arch_info*, const kov_arch_info*);
using scan_fn = bool (*)(const kov_arch_info*, const char*);
using fill_fn = void* (*)(uint64_t, bool, bool);

// Builds a record by position, so the braces must follow the field order of kov_arch_info, which
// differs from the parameter order here. The two trailing parameters have defaults because few
// records need other values.
constexpr kov_arch_info record(int word, int address, kov_arch_number arch, uint32_t mach, const char* arch_name,
                               const char* printable, uint32_t align, bool is_default, compat_fn compatible,
                               scan_fn scan, fill_fn fill, const kov_arch_info* next, int max_reloc_offset = 0,
                               int bits_per_byte = 8) {
  return {word, address, bits_per_byte, arch, mach, arch_name, printable, align, is_default, compatible, scan, fill,
          next, max_reloc_offset};
}

constexpr compat_fn dflt_compat = kov_arch_compatible_default;
constexpr scan_fn dflt_scan = kov_arch_scan_default;

// i386 family
extern const kov_arch_info i386_chain[7];
// Each record links to the following one and the last to null, so inserting one means changing its
// neighbour's link. Two records are marked default, and a lookup with machine 0 answers the first,
// machine 4.
constexpr kov_arch_info i386_chain[7] = {
    record(32, 32, KOV_ARCH_I386, 4, "i386", "i386", 3, true, compatible_x86, dflt_scan, fill_x86_32, &i386_chain[1]),
    record(64, 64, KOV_ARCH_I386, 8, "i386", "i386:x86-64", 3, false, compatible_x86, dflt_scan, fill_x86_64,
           &i386_chain[2]),
    record(64, 64, KOV_ARCH_I386, 16, "i386", "i386:x64-32", 3, false, compatible_x86, dflt_scan, fill_x86_64,
           &i386_chain[3]),
    record(32, 32, KOV_ARCH_I386, 2, "i8086", "i8086", 3, false, compatible_x86, dflt_scan, fill_x86_32,
           &i386_chain[4]),
    record(32, 32, KOV_ARCH_I386, 5, "i386:intel", "i386:intel", 3, true, compatible_x86, dflt_scan, fill_x86_32,
           &i386_chain[5]),
    record(64, 64, KOV_ARCH_I386, 9, "i386:intel", "i386:x86-64:intel", 3, false, compatible_x86, dflt_scan,
           fill_x86_64, &i386_chain[6]),
    record(64, 64, KOV_ARCH_I386, 17, "i386:intel", "i386:x64-32:intel", 3, false, compatible_x86, dflt_scan,
           fill_x86_64, nullptr),
};

extern const kov_arch_info iamcu_chain[2];
// Both records are marked default, so their order decides: machine 0 and the bare name "iamcu"
// give the first. The default compatibility rule prefers the second, which has the higher number.
constexpr kov_arch_info iamcu_chain[2] = {
    record(32, 32, KOV_ARCH_IAMCU, 260, "iamcu", "iamcu", 3, true, dflt_compat, dflt_scan, fill_x86_32,
           &iamcu_chain[1]),
    record(32, 32, KOV_ARCH_IAMCU, 261, "iamcu:intel", "iamcu:intel", 3, true, dflt_compat, dflt_scan, fill_x86_32,
           nullptr),
};

extern const kov_arch_info l1om_chain[2];
// Words are 64 bits wide, yet code is padded with the one-byte NOP of fill_x86_32 and not with the
// long forms.
constexpr kov_arch_info l1om_chain[2] = {
    record(64, 64, KOV_ARCH_L1OM, 32, "l1om", "l1om", 3, true, dflt_compat, dflt_scan, fill_x86_32, &l1om_chain[1]),
    record(64, 64, KOV_ARCH_L1OM, 33, "l1om:intel", "l1om:intel", 3, true, dflt_compat, dflt_scan, fill_x86_32,
           nullptr),
};

extern const kov_arch_info k1om_chain[2];
// The trailing 9 is max_reloc_offset, which the other families leave at 0.
constexpr kov_arch_info k1om_chain[2] = {
    record(64, 64, KOV_ARCH_K1OM, 64, "k1om", "k1om", 3, true, dflt_compat, dflt_scan, fill_x86_32, &k1om_chain[1],
           9),
    record(64, 64, KOV_ARCH_K1OM, 65, "k1om:intel", "k1om:intel", 3, true, dflt_compat, dflt_scan, fill_x86_32,
           nullptr, 9),
};

extern const kov_arch_info aarch64_chain[3];
// Only the ilp32 record has 32-bit words and addresses. All three use the zero fill, which pads
// code and data alike.
constexpr kov_arch_info aarch64_chain[3] = {
    record(64, 64, KOV_ARCH_AARCH64, 0, "aarch64", "aarch64", 4, true, compatible_aarch64, scan_aarch64,
           kov_arch_fill_zero, &aarch64_chain[1]),
    record(32, 32, KOV_ARCH_AARCH64, 32, "aarch64", "aarch64:ilp32", 4, false, compatible_aarch64, scan_aarch64,
           kov_arch_fill_zero, &aarch64_chain[2]),
    record(64, 64, KOV_ARCH_AARCH64, 1, "aarch64", "aarch64:armv8-r", 4, false, compatible_aarch64, scan_aarch64,
           kov_arch_fill_zero, nullptr),
};

extern const kov_arch_info arm_chain[29];
// The numbers 1 to 27 must match arm_processors, and compatible_arm relies on their order. The
// last record shares machine 0 with the first, so both a lookup by number and the name "arm_any"
// stop at the first, and the last shows up in the list of printable names.
constexpr kov_arch_info arm_chain[29] = {
    record(32, 32, KOV_ARCH_ARM, 0, "arm", "arm", 4, true, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[1]),
    record(32, 32, KOV_ARCH_ARM, 1, "arm", "armv2", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[2]),
    record(32, 32, KOV_ARCH_ARM, 2, "arm", "armv2a", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[3]),
    record(32, 32, KOV_ARCH_ARM, 3, "arm", "armv3", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[4]),
    record(32, 32, KOV_ARCH_ARM, 4, "arm", "armv3m", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[5]),
    record(32, 32, KOV_ARCH_ARM, 5, "arm", "armv4", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[6]),
    record(32, 32, KOV_ARCH_ARM, 6, "arm", "armv4t", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[7]),
    record(32, 32, KOV_ARCH_ARM, 7, "arm", "armv5", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[8]),
    record(32, 32, KOV_ARCH_ARM, 8, "arm", "armv5t", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[9]),
    record(32, 32, KOV_ARCH_ARM, 9, "arm", "armv5te", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[10]),
    record(32, 32, KOV_ARCH_ARM, 10, "arm", "xscale", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[11]),
    record(32, 32, KOV_ARCH_ARM, 11, "arm", "ep9312", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[12]),
    record(32, 32, KOV_ARCH_ARM, 12, "arm", "iwmmxt", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[13]),
    record(32, 32, KOV_ARCH_ARM, 13, "arm", "iwmmxt2", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[14]),
    record(32, 32, KOV_ARCH_ARM, 14, "arm", "armv5tej", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[15]),
    record(32, 32, KOV_ARCH_ARM, 15, "arm", "armv6", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[16]),
    record(32, 32, KOV_ARCH_ARM, 16, "arm", "armv6kz", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[17]),
    record(32, 32, KOV_ARCH_ARM, 17, "arm", "armv6t2", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[18]),
    record(32, 32, KOV_ARCH_ARM, 18, "arm", "armv6k", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[19]),
    record(32, 32, KOV_ARCH_ARM, 19, "arm", "armv7", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[20]),
    record(32, 32, KOV_ARCH_ARM, 20, "arm", "armv6-m", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[21]),
    record(32, 32, KOV_ARCH_ARM, 21, "arm", "armv6s-m", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[22]),
    record(32, 32, KOV_ARCH_ARM, 22, "arm", "armv7e-m", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[23]),
    record(32, 32, KOV_ARCH_ARM, 23, "arm", "armv8-a", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[24]),
    record(32, 32, KOV_ARCH_ARM, 24, "arm", "armv8-r", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[25]),
    record(32, 32, KOV_ARCH_ARM, 25, "arm", "armv8-m.base", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[26]),
    record(32, 32, KOV_ARCH_ARM, 26, "arm", "armv8-m.main", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[27]),
    record(32, 32, KOV_ARCH_ARM, 27, "arm", "armv8.1-m.main", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           &arm_chain[28]),
    record(32, 32, KOV_ARCH_ARM, 0, "arm", "arm_any", 4, false, compatible_arm, scan_arm, kov_arch_fill_zero,
           nullptr),
};

extern const kov_arch_info avr_chain[19];
// Machine 2 appears twice: a lookup by number answers the default "avr", while the name "avr:2"
// reaches the third record. Address width varies by machine between 16, 22 and 24 bits.
constexpr kov_arch_info avr_chain[19] = {
    record(8, 16, KOV_ARCH_AVR, 2, "avr", "avr", 1, true, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[1]),
    record(8, 16, KOV_ARCH_AVR, 1, "avr", "avr:1", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[2]),
    record(8, 16, KOV_ARCH_AVR, 2, "avr", "avr:2", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[3]),
    record(8, 16, KOV_ARCH_AVR, 25, "avr", "avr:25", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[4]),
    record(8, 22, KOV_ARCH_AVR, 3, "avr", "avr:3", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[5]),
    record(8, 22, KOV_ARCH_AVR, 31, "avr", "avr:31", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[6]),
    record(8, 16, KOV_ARCH_AVR, 35, "avr", "avr:35", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[7]),
    record(8, 16, KOV_ARCH_AVR, 4, "avr", "avr:4", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[8]),
    record(8, 22, KOV_ARCH_AVR, 5, "avr", "avr:5", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[9]),
    record(8, 22, KOV_ARCH_AVR, 51, "avr", "avr:51", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[10]),
    record(8, 22, KOV_ARCH_AVR, 6, "avr", "avr:6", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[11]),
    record(8, 16, KOV_ARCH_AVR, 100, "avr", "avr:100", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[12]),
    record(8, 24, KOV_ARCH_AVR, 101, "avr", "avr:101", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[13]),
    record(8, 24, KOV_ARCH_AVR, 102, "avr", "avr:102", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[14]),
    record(8, 24, KOV_ARCH_AVR, 103, "avr", "avr:103", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[15]),
    record(8, 24, KOV_ARCH_AVR, 104, "avr", "avr:104", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[16]),
    record(8, 24, KOV_ARCH_AVR, 105, "avr", "avr:105", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[17]),
    record(8, 24, KOV_ARCH_AVR, 106, "avr", "avr:106", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           &avr_chain[18]),
    record(8, 24, KOV_ARCH_AVR, 107, "avr", "avr:107", 1, false, compatible_avr, dflt_scan, kov_arch_fill_zero,
           nullptr),
};

extern const kov_arch_info riscv_chain[3];
// The default record has 64-bit words, so machine 0 means a 64-bit target. The 32-bit one must be
// asked for by number 132 or by name.
constexpr kov_arch_info riscv_chain[3] = {
    record(64, 64, KOV_ARCH_RISCV, 0, "riscv", "riscv", 3, true, compatible_riscv, scan_riscv, kov_arch_fill_zero,
           &riscv_chain[1]),
    record(64, 64, KOV_ARCH_RISCV, 164, "riscv", "riscv:rv64", 3, false, compatible_riscv, scan_riscv,
           kov_arch_fill_zero, &riscv_chain[2]),
    record(32, 32, KOV_ARCH_RISCV, 132, "riscv", "riscv:rv32", 3, false, compatible_riscv, scan_riscv,
           kov_arch_fill_zero, nullptr),
};

constexpr kov_arch_info xtensa_record =
    record(32, 32, KOV_ARCH_XTENSA, 1, "xtensa", "xtensa", 4, true, dflt_compat, dflt_scan, kov_arch_fill_zero, nullptr);

extern const kov_arch_info wasm32_chain[2];
// The second record repeats the first, so lookups stop at the first and the list of printable
// names shows "wasm32" twice.
constexpr kov_arch_info wasm32_chain[2] = {
    record(32, 32, KOV_ARCH_WASM32, 1, "wasm32", "wasm32", 4, true, dflt_compat, dflt_scan, kov_arch_fill_zero,
           &wasm32_chain[1]),
    record(32, 32, KOV_ARCH_WASM32, 1, "wasm32", "wasm32", 4, true, dflt_compat, dflt_scan, kov_arch_fill_zero,
           nullptr),
};

// A chain can be found by number or by name only when its head stands here. The order is also the
// order of the name search, in which the first record to accept a text wins.
constexpr const kov_arch_info* arch_families[] = {
    &i386_chain[0], &iamcu_chain[0], &l1om_chain[0],  &k1om_chain[0],    &aarch64_chain[0],
    &arm_chain[0],  &avr_chain[0],   &riscv_chain[0], &xtensa_record, &wasm32_chain[0],
};

// Visits the records family by family and returns the first that the predicate accepts, or null. A
// predicate that keeps answering false turns it into a plain walk over all records, as
// kov_arch_printable_names uses it.
template <typename F>
const kov_arch_info* first_record_where(F&& accept) {
  for (const kov_arch_info* family : arch_families)
    for (const kov_arch_info* r = family; r != nullptr; r = r->next)
      if (accept(r)) return r;
  return nullptr;
}

// Each family holds the records of one architecture, so that a lookup by number walks only that family.
constexpr bool families_hold_one_arch() {
  for (const kov_arch_info* family : arch_families)
    for (const kov_arch_info* r = family; r != nullptr; r = r->next)
      if (r->arch != family->arch) return false;
  return true;
}
// Checked while compiling, because kov_arch_lookup compares the architecture of the chain's head
// alone and would miss a record placed in the wrong chain.
static_assert(families_hold_one_arch());

}  // namespace

// Stands outside the families, so lookups do not return it. It gives a file of undetermined
// architecture a real record, which the accessors below can read without a null test.
const kov_arch_info kov_unknown_arch = record(32, 32, KOV_ARCH_UNKNOWN, 0, "unknown", "unknown", 2, true,
                                              kov_arch_compatible_default, kov_arch_scan_default, kov_arch_fill_zero,
                                              nullptr);

// ---------------------------------------------------------------------------------------------------------------
// Lookups

const kov_arch_info* kov_arch_lookup(kov_arch_number arch, uint32_t mach) {
  for (const kov_arch_info* family : arch_families) {
    // The head speaks for the whole chain, so the other families are passed over without walking
    // their records.
    if (family->arch != arch) continue;
    // Machine 0 asks for the default, whatever its number: AVR with 0 gives the record of machine
    // 2. Another number must match exactly, and the first match in the chain is taken.
    for (const kov_arch_info* r = family; r != nullptr; r = r->next)
      if (r->mach == mach || (mach == 0 && r->is_default)) return r;
  }
  return nullptr;
}

const char* kov_arch_printable_name_of(kov_arch_number arch, uint32_t mach) {
  const kov_arch_info* r = kov_arch_lookup(arch, mach);
  // Answers a printable text even without a record, so the result can go straight into a message.
  return r != nullptr ? r->printable_name : "UNKNOWN!";
}

unsigned kov_arch_octets_per_unit(kov_arch_number arch, uint32_t mach) {
  const kov_arch_info* r = kov_arch_lookup(arch, mach);
  // A record with 8-bit bytes gives 1, and a pair without a record is treated the same way.
  return r != nullptr ? static_cast<unsigned>(r->bits_per_byte / 8) : 1;
}

unsigned kov_octets_per_unit(const kov_file* file, const kov_section* section) {
  // A section flagged this way in an ELF file is counted in octets whatever the architecture.
  // Target and section may both be null, in which case the architecture decides, so the file must
  // have its record set.
  if (file->target != nullptr && file->target->flavour == KOV_FLAVOUR_ELF && section != nullptr &&
      (section->flags & KOV_SEC_ELF_OCTETS) != 0)
    return 1;
  return kov_arch_octets_per_unit(kov_file_arch(file), kov_file_machine(file));
}

// On failure the file does not keep its former architecture: it is given the unknown record and
// the error is set to bad value.
bool kov_arch_set_from_list(kov_file* file, kov_arch_number arch, uint32_t mach) {
  const kov_arch_info* r = kov_arch_lookup(arch, mach);
  if (r == nullptr) {
    file->arch = &kov_unknown_arch;
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  file->arch = r;
  return true;
}

const kov_arch_info* kov_arch_from_name(const char* text) {
  if (text == nullptr) return nullptr;
  // Each record judges the text by its own scan routine, so what counts as a match differs between
  // families.
  return first_record_where([&](const kov_arch_info* r) { return r->scan(r, text); });
}

const char** kov_arch_printable_names() {
  // A first walk counts the records, so that the array can be allocated in one piece with a slot
  // for the closing null.
  size_t count = 0;
  first_record_where([&](const kov_arch_info*) {
    ++count;
    return false;
  });
  auto** names = static_cast<const char**>(kov_heap_alloc((count + 1) * sizeof(const char*)));
  if (names == nullptr) return nullptr;
  size_t n = 0;
  // The same walk in the same order, so it writes exactly as many names as were counted. The names
  // belong to the records, and only the array is new memory for the caller.
  first_record_where([&](const kov_arch_info* r) {
    names[n++] = r->printable_name;
    return false;
  });
  names[n] = nullptr;
  return names;
}

// Finds the record that suits both files. Two known architectures are settled by the rule of the
// first file's record. An unknown one gives way to the other file's record if it is acceptable,
// and otherwise the answer is null.
const kov_arch_info* kov_arch_pick_compatible(const kov_file* a, const kov_file* b, bool accept_unknown) {
  const kov_arch_info* ra = a->arch;
  const kov_arch_info* rb = b->arch;
  if (ra->arch != KOV_ARCH_UNKNOWN && rb->arch != KOV_ARCH_UNKNOWN) return ra->compatible(ra, rb);
  // Unknown passes when the caller allows it, when the file's plugin_format is 1, or when its
  // target is "binary", a format that names no architecture of its own.
  auto unknown_acceptable = [&](const kov_file* unknown) {
    return accept_unknown || unknown->plugin_format == 1 ||
           (unknown->target != nullptr && std::strcmp(unknown->target->name, "binary") == 0);
  };
  // If both are unknown and the first is acceptable, this returns the second file's unknown
  // record, not null.
  if (ra->arch == KOV_ARCH_UNKNOWN && unknown_acceptable(a)) return rb;
  if (rb->arch == KOV_ARCH_UNKNOWN && unknown_acceptable(b)) return ra;
  return nullptr;
}

// Keeps the pointer and copies nothing, so the record must live as long as the file uses it. The
// accessors below read through it without a null test.
void kov_store_arch_info(kov_file* file, const kov_arch_info* record) { file->arch = record; }
const kov_arch_info* kov_file_arch_info(const kov_file* file) { return file->arch; }
kov_arch_number kov_file_arch(const kov_file* file) { return file->arch->arch; }
uint32_t kov_file_machine(const kov_file* file) { return file->arch->mach; }
unsigned kov_file_bits_per_byte(const kov_file* file) { return static_cast<unsigned>(file->arch->bits_per_byte); }
unsigned kov_file_address_bits(const kov_file* file) { return static_cast<unsigned>(file->arch->bits_per_address); }
const char* kov_file_printable_name(const kov_file* file) { return file->arch->printable_name; }

// ---------------------------------------------------------------------------------------------------------------
// Default record routines

const kov_arch_info* kov_arch_compatible_default(const kov_arch_info* a, const kov_arch_info* b) {
  // Different word sizes are refused even within one architecture, so i386 and i386:x86-64 do not
  // go together. Otherwise the higher machine wins, and a tie gives the first argument.
  if (a->arch != b->arch || a->bits_per_word != b->bits_per_word) return nullptr;
  return a->mach >= b->mach ? a : b;
}

// Tries the forms of a name from the plainest to the loosest: the architecture name for a default
// record, the full printable name, a form with the colon left out or the architecture put in
// front, and last the legacy form.
bool kov_arch_scan_default(const kov_arch_info* record, const char* text) {
  if (equal_nocase(text, record->arch_name) && record->is_default) return true;
  if (equal_nocase(text, record->printable_name)) return true;
  const char* colon = std::strchr(record->printable_name, ':');
  // A printable name without a colon may follow the architecture name, with or without a colon
  // between them, so "xtensa:xtensa" is accepted as well as "xtensa".
  if (colon == nullptr) {
    size_t n = std::strlen(record->arch_name);
    if (strncasecmp(text, record->arch_name, n) == 0) {
      const char* rest = text + n;
      if (*rest == ':') ++rest;
      if (equal_nocase(rest, record->printable_name)) return true;
    }
  } else {
    // For a name with a colon, the text may leave the first one out: "i386x86-64" matches
    // "i386:x86-64", with k equal to 4. The form with the colon has already matched above.
    size_t k = static_cast<size_t>(colon - record->printable_name);
    if (std::strlen(text) >= k && strncasecmp(text, record->printable_name, k) == 0 &&
        equal_nocase(text + k, colon + 1))
      return true;
  }
  // Legacy form: the architecture name, an optional ':' and a machine number.
  const char* src = text;
  const char* tst = record->arch_name;
  // Unlike the tests above, this comparison heeds case.
  while (*src != '\0' && *tst != '\0' && *src == *tst) {
    ++src;
    ++tst;
  }
  if (*src == ':') ++src;
  // The text ended without a machine number, as in "i386:", so only a default record may answer
  // for it.
  if (*src == '\0') return record->is_default;
  // The legacy numbers name architectures without records here.
  return false;
}

// Ignores both flags, so code is padded in the same way as data.
void* kov_arch_fill_zero(uint64_t count, bool, bool) { return kov_heap_zalloc(count); }

// ---------------------------------------------------------------------------------------------------------------
// ARM and AArch64 helpers

bool kov_aarch64_is_mapping_symbol(const char* name, unsigned kinds) {
  // A lone "$" passes this test but falls to the default case below, so the third character is
  // read only when the second exists.
  if (name == nullptr || name[0] != '$') return false;
  switch (name[1]) {
    // Bit 1 of kinds admits the x and d symbols and bit 2 the f, m and p ones, so a caller passing
    // 3 accepts both groups.
    case 'x': case 'd':
      if ((kinds & 1) == 0) return false;
      break;
    case 'f': case 'm': case 'p':
      if ((kinds & 2) == 0) return false;
      break;
    default:
      return false;
  }
  // The letter must end the name or be followed by a dot: "$x" and "$x.12" count, "$xy" does not.
  return name[2] == '\0' || name[2] == '.';
}

// Differs from the AArch64 test in its letters and in a third group: value 4 in kinds admits the
// remaining lowercase letters. So "$x" counts here only when 4 is set.
bool kov_arm_is_mapping_symbol(const char* name, unsigned kinds) {
  if (name == nullptr || name[0] != '$') return false;
  char c = name[1];
  if (c == 'a' || c == 'd' || c == 't') {
    if ((kinds & 1) == 0) return false;
  } else if (c == 'f' || c == 'm' || c == 'p') {
    if ((kinds & 2) == 0) return false;
  } else if (c >= 'a' && c <= 'z') {
    if ((kinds & 4) == 0) return false;
  } else {
    return false;
  }
  return name[2] == '\0' || name[2] == '.';
}

// The merge answers for the machines alone: setting the output's machine is the output target's business, and what
// its slot answers does not change whether the two files' machines go together.
bool kov_arm_merge_machine_types(kov_file* input, kov_file* output) {
  uint32_t in = kov_file_machine(input);
  uint32_t out = kov_file_machine(output);
  // Machines xscale, iwmmxt and iwmmxt2 of arm_chain, which cannot be mixed with ep9312, machine
  // 11.
  auto is_xscale_like = [](uint32_t m) { return m == 10 || m == 12 || m == 13; };
  auto set_output_machine = [output](uint32_t machine) {
    // The output must have a target by now, as its slot is called without a null test.
    output->target->choose_arch_mach(output, KOV_ARCH_ARM, machine);
    return true;
  };
  // An ARM output still at machine 0 takes over the machine of the input as it is.
  if (out == 0 && kov_file_arch(output) == KOV_ARCH_ARM) return set_output_machine(in);
  // An input of machine 0 asks for 0 on the output too, even if the output had a more specific
  // machine.
  if (in == 0) return set_output_machine(0);
  if (in == out) return true;
  // Both conflict tests must come before the comparison of numbers. Since 11 lies between 10 and
  // 12, taking the higher number would otherwise join the two kinds without an error.
  if (in == 11 && is_xscale_like(out)) {
    kov_report_error("error: %pB is compiled for the EP9312, whereas %pB is compiled for XScale", input, output);
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  if (out == 11 && is_xscale_like(in)) {
    // The files are passed in swapped order here, so that the message still names the EP9312 one
    // first.
    kov_report_error("error: %pB is compiled for the EP9312, whereas %pB is compiled for XScale", output, input);
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  // The higher machine number wins. When the output already has it, nothing needs setting.
  if (in > out) return set_output_machine(in);
  return true;
}

// Turns the version into text and looks it up. Without a match the result is left untouched, so
// the caller must give it a starting value.
void riscv_priv_spec_class_for_version(unsigned major, unsigned minor, unsigned revision, int* spec_class) {
  // Room for three 32-bit numbers of ten digits, two dots and the terminator, 33 characters in
  // all.
  char text[36];
  // A revision of 0 is left out, as the table spells such versions: 1.10.0 becomes "1.10" and
  // gives 7, while 1.9.1 keeps its revision and gives 6.
  if (revision != 0) std::snprintf(text, sizeof text, "%u.%u.%u", major, minor, revision);
  else std::snprintf(text, sizeof text, "%u.%u", major, minor);
  struct version_class {
    const char* text;
    int value;
  };
  constexpr version_class classes[] = {{"1.9.1", 6}, {"1.10", 7}, {"1.11", 8}};
  for (const version_class& c : classes)
    if (std::strcmp(text, c.text) == 0) *spec_class = c.value;
}

// ---------------------------------------------------------------------------------------------------------------
// The ARM architecture note: name size 8, description size, type, "arch: " padded to 8, then the architecture text.

namespace {

struct arm_note_name {
  const char* text;
  uint32_t mach;
};
// Spelled as in the notes, which differs in case from some printable names of arm_chain, such as
// "armv3M" and "XScale". The comparisons heed case, so these spellings must stay.
constexpr arm_note_name arm_note_names[] = {
    {"armv2", 1},  {"armv2a", 2}, {"armv3", 3},   {"armv3M", 4},  {"armv4", 5},   {"armv4t", 6},  {"armv5", 7},
    {"armv5t", 8}, {"armv5te", 9}, {"XScale", 10}, {"ep9312", 11}, {"iWMMXt", 12}, {"iWMMXt2", 13}, {"arm_any", 0},
};

// Its sizeof is 7 with the terminator, so the comparison below also checks that the name ends
// there.
constexpr const char ARM_NOTE_NAME[] = "arch: ";
// Three four-byte words and the padded name, 20 bytes before the description.
constexpr uint64_t ARM_NOTE_HEADER = 12 + 8;

// The offset of the description in a well-formed note, or 0.
uint64_t arm_note_description(kov_file* file, const uint8_t* bytes, uint64_t size, uint64_t* description_size) {
  // Must come first: it covers the fixed reads below and keeps size minus the header from
  // wrapping.
  if (size < ARM_NOTE_HEADER) return 0;
  const kov_target_vector* t = file->target;
  uint64_t name_size = t->load_data_u32(bytes);
  uint64_t desc_size = t->load_data_u32(bytes + 4);
  // The description may not claim more bytes than follow the header. In a 28-byte note it can be
  // at most 8.
  if (name_size != 8 || desc_size > size - ARM_NOTE_HEADER) return 0;
  if (std::memcmp(bytes + 12, ARM_NOTE_NAME, sizeof ARM_NOTE_NAME) != 0) return 0;
  *description_size = desc_size;
  // A description begins at 20, which is why 0 is free to mean failure.
  return ARM_NOTE_HEADER;
}

}  // namespace

const char* kov_arm_read_arch_note(kov_file* file, const uint8_t* bytes, uint64_t size) {
  uint64_t desc_size = 0;
  uint64_t at = arm_note_description(file, bytes, size, &desc_size);
  // The terminator must lie within the description, so that callers can treat the text as a C
  // string without running past it.
  if (at == 0 || desc_size == 0 || std::memchr(bytes + at, '\0', desc_size) == nullptr) return nullptr;
  // Points into the caller's buffer, so the text is valid only while that buffer is.
  return reinterpret_cast<const char*>(bytes + at);
}

// Answers 0 when the section is absent, unreadable or malformed, or when its text is not in the
// table. The entry "arm_any" is 0 too, so a caller cannot tell these cases apart.
uint32_t kov_arm_machine_from_arch_note(kov_file* file, const char* section_name) {
  kov_section* s = kov_find_section_by_name(file, section_name);
  if (s == nullptr || s->size <= 11) return 0;
  uint8_t* bytes = nullptr;
  if (!kov_read_whole_section(file, s, &bytes) || bytes == nullptr) return 0;
  uint32_t mach = 0;
  if (const char* text = kov_arm_read_arch_note(file, bytes, s->size); text != nullptr)
    for (const arm_note_name& n : arm_note_names)
      if (std::strcmp(text, n.text) == 0) mach = n.mach;
  // Freed only after the comparisons, since the text points into this buffer.
  std::free(bytes);
  return mach;
}

// Makes the note name the file's present machine, writing only when the text differs. The result
// tells whether the note is now right.
bool kov_arm_refresh_arch_note(kov_file* file, const char* section_name) {
  kov_section* s = kov_find_section_by_name(file, section_name);
  // Without the section there is nothing to bring up to date, which counts as success, whereas an
  // empty section is a failure.
  if (s == nullptr) return true;
  if (s->size == 0) return false;
  uint8_t* bytes = nullptr;
  if (!kov_read_whole_section(file, s, &bytes) || bytes == nullptr) return false;
  uint64_t desc_size = 0;
  uint64_t at = arm_note_description(file, bytes, s->size, &desc_size);
  if (at == 0 || kov_arm_read_arch_note(file, bytes, s->size) == nullptr) {
    std::free(bytes);
    return false;
  }
  uint32_t mach = kov_file_machine(file);
  const char* wanted = "unknown";
  for (const arm_note_name& n : arm_note_names)
    if (n.mach == mach && mach >= 1 && mach <= 13) wanted = n.text;
  bool ok = true;
  if (std::strcmp(reinterpret_cast<const char*>(bytes + at), wanted) != 0) {
    size_t length = std::strlen(wanted) + 1;
    // The text and its terminator must fit in what the section has after the header. With 28 bytes
    // in all, "armv5te" takes the 8 that are left.
    ok = length <= s->size - at;
    if (ok) {
      std::memcpy(bytes + at, wanted, length);
      // The whole section is written back, with the header and the bytes behind the new text as
      // they were read.
      ok = kov_write_section_contents(file, s, bytes, 0, s->size);
    }
    // Covers both a text that does not fit and a failed write.
    if (!ok) kov_report_error("warning: unable to update contents of %s section in %pB", section_name, file);
  }
  std::free(bytes);
  return ok;
}
