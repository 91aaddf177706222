// ARM EABI build attributes at link time: the attribute hooks, the merge of each input's attributes and e_flags into
// the output, the Tag_CPU_arch combination rule, and the Thumb-2 and Thumb-only questions asked of the output.
#include "kov/elf-backend.h"
#include "kov/elf-write.h"
#include "kov/elf32-arm.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr const char* SOURCE = "elf32-arm-attrs";

// Tags of the "aeabi" vendor (numbers of the build-attributes standard).
namespace tag {
// These numbers index the attribute arrays directly, and merge_attributes visits them in ascending
// order. Some rules depend on that: 14 has to be settled before 15, and 6 and 7 before 44 and 46.
// Numbers 42 and 70 carry the same attribute; 70 is the older place for it.
constexpr unsigned CPU_RAW_NAME = 4, CPU_NAME = 5, CPU_ARCH = ARM_TAG_CPU_ARCH, CPU_ARCH_PROFILE = 7, THUMB_ISA_USE = 9,
                   FP_ARCH = 10, PCS_CONFIG = 13, ABI_PCS_R9_USE = 14, ABI_PCS_RW_DATA = 15,
                   ABI_PCS_WCHAR_T = 18, ABI_FP_NUMBER_MODEL = 23, ABI_ENUM_SIZE = 26, ABI_HARDFP_USE = 27,
                   ABI_VFP_ARGS = 28, ABI_WMMX_ARGS = 29, ABI_FP_16BIT_FORMAT = 38, MPEXTENSION_USE = 42,
                   DIV_USE = 44, DSP_EXTENSION = 46, ALSO_COMPATIBLE_WITH = 65, CONFORMANCE = 67,
                   VIRTUALIZATION_USE = 68, MPEXTENSION_USE_LEGACY = 70;
}  // namespace tag

// The highest Tag_CPU_arch value the combination rule accepts. Raising it also means revisiting
// combination_rows and the lists in arm_uses_thumb2 and arm_is_thumb_only.
constexpr int CPU_ARCH_V4T = 2, CPU_ARCH_V6_M = 11, CPU_ARCH_MAX = 21;
// Inside the combination rule only: v4T with the secondary architecture v6-M.
constexpr int CPU_ARCH_V4T_PLUS_V6_M = 22;

// Returns the processor-specific array itself, not a copy, so a write through the pointer changes
// the file's attributes.
elf_attribute_value* attributes_of(kov_file* file) { return elf_data(file)->attributes[ELF_ATTR_PROC]; }

int cpu_arch_of(kov_file* file) { return static_cast<int>(attributes_of(file)[tag::CPU_ARCH].integer); }

// Tag_also_compatible_with names a secondary architecture only in its exact form: the Tag_CPU_arch tag, one value
// below 128, and the terminating zero.
int secondary_arch_of(kov_file* file) {
  const char* s = attributes_of(file)[tag::ALSO_COMPATIBLE_WITH].string;
  // The bytes are tested from left to right and the tests stop at the first mismatch, so a short
  // string is not read past its terminating zero. A value of 128 or more would need a second byte
  // in the ULEB128 encoding, hence the limit. -1 stands for "no secondary architecture".
  if (s == nullptr || static_cast<unsigned char>(s[0]) != tag::CPU_ARCH) return -1;
  auto v = static_cast<unsigned char>(s[1]);
  return v != 0 && v < 128 && s[2] == '\0' ? v : -1;
}

// ---------------------------------------------------------------------------------------------------------------
// Tag_CPU_arch

// The result of merging the larger architecture (row) with the smaller one (column); -1 is a conflict.
struct combination_row {
  // The row's key, looked up by row_of; the position in the table has no meaning, because the keys
  // skip from 17 to 21.
  int larger;
  // Indexed by the smaller architecture. In the v6T2 row, column 7 holds 10: v6KZ and v6T2 each
  // have something the other lacks, and v7 is the first to cover both.
  int entries[23];
  // Number of valid columns, the larger architecture plus one. The cells after it are zero-filled,
  // and without this bound they would read as architecture 0 instead of a conflict.
  int count;
};

constexpr int X = -1;
constexpr combination_row combination_rows[] = {
    {8, {8, 8, 8, 8, 8, 8, 8, 10, 8}, 9},                                  // v6T2
    {9, {9, 9, 9, 9, 9, 9, 9, 7, 10, 9}, 10},                              // v6K
    {10, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 11},                // v7
    {11, {X, X, 9, 9, 9, 9, 9, 7, 10, 9, 10, 11}, 12},                     // v6-M
    {12, {X, X, 9, 9, 9, 9, 9, 7, 10, 9, 10, 12, 12}, 13},                 // v6S-M
    {13, {X, X, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13}, 14},      // v7E-M
    {14, {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14}, 15},  // v8
    {15, {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 14, 15}, 16},  // v8-R
    {16, {X, X, X, X, X, X, X, X, X, X, X, 16, 16, X, X, X, 16}, 17},      // v8-M.baseline
    {17, {X, X, X, X, X, X, X, X, X, X, 17, 17, 17, 17, X, X, 17, 17}, 18},  // v8-M.mainline
    {21, {X, X, X, X, X, X, X, X, X, X, 21, 21, 21, 21, X, X, 21, 21, X, X, X, 21}, 22},  // v8.1-M.mainline
    // v4T with v6-M: the smaller architecture itself up to v8.
    {22, {X, X, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, X, 16, 17, X, X, X, 21, 22}, 23},
};

// Returns null for values below 8, which arm_combine_cpu_arch settles by taking the larger, and
// for 18 to 20, which have no row and so end as a conflict.
const combination_row* row_of(int larger) {
  for (const combination_row& r : combination_rows)
    if (r.larger == larger) return &r;
  return nullptr;
}

// Names for a merged output that has none, by Tag_CPU_arch; v7E-M (13) gets none, like the architectures past v8-M.
constexpr const char* made_up_cpu_names[] = {"Pre v4", "ARM v4",  "ARM v4T", "ARM v5T",  "ARM v5TE",       "ARM v5TEJ",
                                              "ARM v6", "ARM v6KZ", "ARM v6T2", "ARM v6K", "ARM v7",         "ARM v6-M",
                                              "ARM v6S-M", nullptr, "ARM v8", "",         "ARM v8-M.baseline",
                                              "ARM v8-M.mainline"};

// Merges Tag_CPU_arch together with the three tags that describe it: the secondary architecture
// and the two CPU names. The combination works on local copies, so a conflict returns false with
// the output's attributes still as they were.
bool merge_cpu_arch(kov_file* input, kov_file* output) {
  elf_attribute_value* in = attributes_of(input);
  elf_attribute_value* out = attributes_of(output);
  int secondary_in = secondary_arch_of(input), secondary_out = secondary_arch_of(output);
  // Kept because the output's value is overwritten below, while the names need to know whether it
  // changed.
  const int old_out = static_cast<int>(out[tag::CPU_ARCH].integer);
  const int in_arch = static_cast<int>(in[tag::CPU_ARCH].integer);
  int merged = arm_combine_cpu_arch(input, old_out, &secondary_out, in_arch, secondary_in);
  if (merged == -1) return false;
  out[tag::CPU_ARCH].integer = static_cast<uint32_t>(merged);

  elf_attribute_value& compatible = out[tag::ALSO_COMPATIBLE_WITH];
  // The merge may have dissolved a secondary architecture the output had before. For example, v4T
  // with v6-M combined with v7 gives plain v7, so the old string has to go.
  if (secondary_out == -1) {
    compatible.string = nullptr;
  } else {
    // Builds the form that secondary_arch_of accepts: tag, value, zero. Any other layout would be
    // read back as "no secondary architecture" when the next input is merged.
    auto* bytes = static_cast<char*>(kov_pool_alloc(output, 3));
    if (bytes == nullptr) return false;
    bytes[0] = static_cast<char>(tag::CPU_ARCH);
    bytes[1] = static_cast<char>(secondary_out);
    bytes[2] = '\0';
    compatible.string = bytes;
  }

  // The names follow the architecture they describe.
  if (merged != old_out) {
    // The input's names fit only if its architecture is the one that won. With output 8 and input
    // 9 the result is 10, which is neither, so both names are dropped and the CPU name is made up
    // below.
    for (unsigned t : {tag::CPU_NAME, tag::CPU_RAW_NAME}) {
      out[t].string = nullptr;
      if (merged == in_arch && in[t].string != nullptr) {
        out[t].string = elf_attr_strdup(output, in[t].string);
        if (out[t].string == nullptr) return false;
      }
    }
  }
  // Runs even if the architecture did not change, so an output that came without a CPU name gets
  // one here. The bound matters because 21 is a valid result but lies past the end of the table,
  // which stops at 17.
  if (out[tag::CPU_NAME].string == nullptr && merged >= 0 && merged < static_cast<int>(std::size(made_up_cpu_names)) &&
      made_up_cpu_names[merged] != nullptr)
    out[tag::CPU_NAME].string = made_up_cpu_names[merged];
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Tag_FP_arch with Tag_ABI_HardFP_use

struct fp_architecture {
  // Both fields are compared as plain numbers, and the maximum of each is taken independently.
  unsigned version;
  unsigned registers;  // D registers
};
// Indexed by the Tag_FP_arch value. Apart from entry 0, larger numbers do not mean more registers:
// 3 has 32 and 4 has 16, so the maximum of two tag values would not do as a merge.
constexpr fp_architecture fp_architectures[] = {{0, 0},  {1, 16}, {2, 16}, {3, 32}, {3, 16},
                                                {4, 32}, {4, 16}, {8, 32}, {8, 16}};
constexpr uint32_t FP_ARCH_KNOWN = 8;

// Merges Tag_FP_arch and Tag_ABI_HardFP_use in one step, since the second qualifies the first.
// That is why 27 is listed in merged_elsewhere.
void merge_fp_arch(kov_file* input, kov_file* output) {
  elf_attribute_value* in = attributes_of(input);
  elf_attribute_value* out = attributes_of(output);
  uint32_t a = in[tag::FP_ARCH].integer, b = out[tag::FP_ARCH].integer;
  // An output without floating point takes both values from the input, so the hardware use stays
  // paired with the architecture it came with.
  if (b == 0) {
    if (out[tag::ABI_HARDFP_USE].integer != 0) kov_assertion_failed(SOURCE, __LINE__);
    out[tag::FP_ARCH].integer = a;
    out[tag::ABI_HARDFP_USE].integer = in[tag::ABI_HARDFP_USE].integer;
    return;
  }
  // An input without floating point has no say, and its Tag_ABI_HardFP_use must not reset the
  // output's below.
  if (a == 0) return;
  if (in[tag::ABI_HARDFP_USE].integer != out[tag::ABI_HARDFP_USE].integer) out[tag::ABI_HARDFP_USE].integer = 0;
  // Values above 8 have no table entry, so they must be kept from the lookup. The larger number is
  // kept instead.
  if (a > FP_ARCH_KNOWN || b > FP_ARCH_KNOWN) {
    if (a > b) out[tag::FP_ARCH] = in[tag::FP_ARCH];
    return;
  }
  // Takes the newer version and the larger register file, then looks for the entry with both.
  // Merging 3 (version 3, 32 registers) with 6 (version 4, 16 registers) asks for version 4 with
  // 32 registers, which is 5. An entry is found for each pair of known values, because 32
  // registers occur only from version 3 on, and those versions are listed with both sizes.
  unsigned version = std::max(fp_architectures[a].version, fp_architectures[b].version);
  unsigned registers = std::max(fp_architectures[a].registers, fp_architectures[b].registers);
  uint32_t result = 0;
  for (uint32_t k = FP_ARCH_KNOWN; k >= 1 && result == 0; --k)
    if (fp_architectures[k].version == version && fp_architectures[k].registers == registers) result = k;
  out[tag::FP_ARCH].integer = result;
}

// ---------------------------------------------------------------------------------------------------------------
// The other tags

// A file whose architecture has the integer divide instructions in every implementation.
bool divide_in_architecture(kov_file* file) {
  // On a merge output this reads the architecture and profile as merged so far. They are tags 6
  // and 7, so both already include the current input when Tag_DIV_use, 44, is reached.
  int arch = cpu_arch_of(file);
  uint32_t profile = attributes_of(file)[tag::CPU_ARCH_PROFILE].integer;
  return (arch == 10 && (profile == 'R' || profile == 'M')) || arch > 12;
}

// The values act as 0, divide if the architecture has it; 1, no divide; 2, divide allowed
// explicitly. A 1 gives way to a file that can divide, whether by a 2 or by a 0 on a suitable
// architecture. An input of 1 therefore changes an output of 0 only if the merged architecture
// lacks divide: a v7 output stays 0 with profile R but becomes 1 with profile A.
void merge_div_use(kov_file* input, kov_file* output) {
  uint32_t in = attributes_of(input)[tag::DIV_USE].integer;
  uint32_t& out = attributes_of(output)[tag::DIV_USE].integer;
  if (in == out) return;
  if (in == 1) {
    if (out == 0 && !divide_in_architecture(output)) out = 1;
  } else if (out == 1) {
    if (in == 2) out = 2;
    else if (in == 0 && divide_in_architecture(input)) out = 0;
  } else if (in == 2 && out == 0) {
    out = 2;
  }
}

void merge_dsp_extension(kov_file* input, kov_file* output) {
  elf_attribute_value* in = attributes_of(input);
  elf_attribute_value* out = attributes_of(output);
  int in_arch = cpu_arch_of(input);
  // Inputs before v5TE, and M profile inputs other than v7E-M that do not declare the extension,
  // do not use it, so the output's value stands.
  if (in_arch < 4 ||
      (in[tag::CPU_ARCH_PROFILE].integer == 'M' && in_arch != 13 && in[tag::DSP_EXTENSION].integer == 0))
    return;
  // The extension is part of every architecture from v5TE on outside the M profile, and of v7E-M.
  int out_arch = cpu_arch_of(output);
  uint32_t profile = out[tag::CPU_ARCH_PROFILE].integer;
  // The value is 0 where the merged architecture already implies the extension, and 1 where it
  // must be stated. An M profile input of architecture 17 that declares it, merged into an M
  // profile output of 17, gives 1.
  bool in_architecture = out_arch >= 4 && (profile == 'A' || profile == 'R' || profile == 'S' || out_arch == 13);
  out[tag::DSP_EXTENSION].integer = in_architecture ? 0 : 1;
}

// Tag_ABI_PCS_GOT_use, Tag_ABI_FP_denormal and Tag_ABI_align_needed: 1 beats 2 beats 0; a value above 2 wins
// over the smaller ones.
void merge_preferred(uint32_t in, uint32_t& out) {
  constexpr unsigned rank[] = {0, 2, 1};
  // Testing for values above 2 first on both sides keeps the two table lookups inside the three
  // entries of rank.
  if (in > 2) {
    if (out < in) out = in;
  } else if (out <= 2 && rank[in] > rank[out]) {
    out = in;
  }
}

const char* enum_size_name(uint32_t v) {
  constexpr const char* names[] = {"", "variable-size", "32-bit", ""};
  // The value comes from an input file and may be any number, so it is checked before it is used
  // as an index.
  return v < std::size(names) ? names[v] : "<unknown>";
}

// The tags that keep the larger, or the smaller, of the two values.
constexpr unsigned larger_wins[] = {8, 9, 11, 12, 19, 21, 22, 23, 34, 36, 42, 48, 66};
constexpr unsigned smaller_wins[] = {16, 25};
// Tags merged elsewhere or not at all (names and Tag_also_compatible_with go with Tag_CPU_arch, 27 with
// Tag_FP_arch, 28 before the others, 32 with the compatibility rule).
constexpr unsigned merged_elsewhere[] = {4, 5, 27, 28, 30, 31, 32, 64, 65};

bool listed(const unsigned* first, const unsigned* last, unsigned t) { return std::find(first, last, t) != last; }

// Tag_ABI_VFP_args first, with the number models not yet merged: code that passes floats in VFP registers cannot
// call code that does not, unless one side does no floating point at all.
bool merge_vfp_args(kov_file* input, kov_file* output) {
  elf_attribute_value* in = attributes_of(input);
  elf_attribute_value* out = attributes_of(output);
  uint32_t a = in[tag::ABI_VFP_ARGS].integer, b = out[tag::ABI_VFP_ARGS].integer;
  if (a == b) return true;
  // Tag_ABI_FP_number_model 0 means no floating point. The output has then made no commitment so
  // far and can adopt the input's convention; in the reverse case below, the output's own is kept.
  if (out[tag::ABI_FP_NUMBER_MODEL].integer == 0) {
    out[tag::ABI_VFP_ARGS].integer = a;
    return true;
  }
  if (in[tag::ABI_FP_NUMBER_MODEL].integer == 0) return true;
  // Value 3 fits either convention, so the other side's value, which is the binding one, is what
  // the output must carry for later inputs to be checked against.
  if (b == 3) {
    out[tag::ABI_VFP_ARGS].integer = a;
    return true;
  }
  if (a == 3) return true;
  if (a != 0) kov_report_error("error: %pB uses VFP register arguments, %pB does not", input, output);
  else kov_report_error("error: %pB uses VFP register arguments, %pB does not", output, input);
  return false;
}

// One tag by its rule; false when the tag conflicts. Tag_CPU_arch conflicts stop the whole merge, through `stop`.
bool merge_tag(kov_file* input, kov_file* output, unsigned t, bool result, bool* stop) {
  elf_attribute_value* in = attributes_of(input);
  elf_attribute_value* out = attributes_of(output);
  // The input's value is a copy, but b refers to the output's attribute, so assigning to b in the
  // cases below is what stores the merged result.
  const uint32_t a = in[t].integer;
  uint32_t& b = out[t].integer;
  const elf32_arm_file_data* output_data = elf32_arm_data(output);
  if (listed(std::begin(merged_elsewhere), std::end(merged_elsewhere), t)) return true;
  if (listed(std::begin(larger_wins), std::end(larger_wins), t)) {
    b = std::max(a, b);
    return true;
  }
  if (listed(std::begin(smaller_wins), std::end(smaller_wins), t)) {
    b = std::min(a, b);
    return true;
  }
  switch (t) {
    case tag::CPU_ARCH:
      if (!merge_cpu_arch(input, output)) {
        *stop = true;
        return false;
      }
      return true;
    case tag::CPU_ARCH_PROFILE:
      // Profile S stands for "A or R", so it gives way to either of them, and 0 gives way to
      // anything. A with R, or M with any of the other three, is a conflict that leaves the output
      // unchanged.
      if (a == b || a == 0 || (a == 'S' && (b == 'A' || b == 'R'))) return true;
      if (b == 0 || (b == 'S' && (a == 'A' || a == 'R'))) {
        b = a;
        return true;
      }
      kov_report_error("error: %pB: conflicting architecture profiles %c/%c", input, static_cast<int>(a),
                       static_cast<int>(b));
      return false;
    case 17:
    case 20:
    case 24: merge_preferred(a, b); return true;
    case tag::FP_ARCH: merge_fp_arch(input, output); return true;
    case tag::PCS_CONFIG:
      // The first nonzero configuration stays in the output; a different one later draws a warning
      // but does not fail the merge.
      if (b == 0) b = a;
      else if (a != 0 && a != b) kov_report_error("warning: %pB: conflicting platform configuration", input);
      return true;
    case tag::ABI_PCS_R9_USE: {
      bool ok = true;
      // Value 3 means R9 is not used in a special way, so it is compatible with all the others,
      // and the output moves from 3 to whatever the input says. Two different values other than 3
      // are an error.
      if (a != b && a != 3 && b != 3) {
        kov_report_error("error: %pB: conflicting use of R9", input);
        ok = false;
      }
      if (b == 3) b = a;
      return ok;
    }
    case tag::ABI_PCS_RW_DATA: {
      bool ok = true;
      // Tag 14 was merged just before this one, so this is the R9 use with the current input
      // included. SB-relative data, value 2, needs R9 to be the static base (1) or still
      // uncommitted (3).
      uint32_t r9 = out[tag::ABI_PCS_R9_USE].integer;
      if (a == 2 && r9 != 1 && r9 != 3) {
        kov_report_error("error: %pB: SB relative addressing conflicts with use of R9", input);
        ok = false;
      }
      b = std::min(a, b);
      return ok;
    }
    case tag::ABI_PCS_WCHAR_T:
      // Value 0 means wchar_t is not used and takes on the other side's size. A mismatch is only
      // warned about, unless silenced by the output's setting, and the output keeps its size.
      if (b == 0) b = a;
      else if (a != 0 && a != b && (output_data == nullptr || output_data->quiet_wchar_size_mismatch == 0))
        kov_report_error("warning: %pB uses %u-byte wchar_t yet the output is to use %u-byte wchar_t; use of "
                         "wchar_t values across objects may fail",
                         input, a, b);
      return true;
    case tag::ABI_ENUM_SIZE:
      if (a == 0) return true;
      // An output of 0 or 3 yields to any nonzero input, and an input of 3 is accepted by any
      // output. A warning is left for the case where both sides insist on different sizes.
      if (b == 0 || b == 3) {
        b = a;
        return true;
      }
      if (a == 3 || a == b || (output_data != nullptr && output_data->quiet_enum_size_mismatch != 0)) return true;
      kov_report_error("warning: %pB uses %s enums yet the output is to use %s enums; use of enum values across "
                       "objects may fail",
                       input, enum_size_name(a), enum_size_name(b));
      return true;
    case tag::ABI_WMMX_ARGS:
      if (a == b) return true;
      kov_report_error("error: %pB uses iWMMXt register arguments, %pB does not", input, output);
      return false;
    case tag::ABI_FP_16BIT_FORMAT:
      if (a == 0) return true;
      if (b == 0 || a == b) {
        b = a;
        return true;
      }
      kov_report_error("error: fp16 format mismatch between %pB and %pB", input, output);
      b = a;
      return false;
    case tag::DIV_USE: merge_div_use(input, output); return true;
    case tag::DSP_EXTENSION: merge_dsp_extension(input, output); return true;
    case tag::CONFORMANCE: {
      const char* x = in[t].string;
      const char* y = out[t].string;
      // A claim of conformance holds for the output only if the input makes exactly the same one;
      // a missing string on either side removes it.
      if (x == nullptr || y == nullptr || std::strcmp(x, y) != 0) out[t].string = nullptr;
      return true;
    }
    case tag::VIRTUALIZATION_USE:
      if (b == 0) {
        b = a;
      } else if (a != 0 && a != b) {
        // Below 4 the value acts as two independent bits, so any two different nonzero values
        // cover both: 1 with 2 gives 3, and so does 1 with 3.
        if (a < 4 && b < 4) {
          b = 3;
        } else {
          kov_report_error("error: %pB: unable to merge virtualization attributes with %pB", output, input);
          return false;
        }
      }
      return true;
    case tag::MPEXTENSION_USE_LEGACY: {
      if (a == 0) return true;
      bool ok = true;
      // An input may carry the attribute under both numbers if the values agree. Different ones
      // are reported, but the legacy value still takes part in the merge.
      uint32_t current = in[tag::MPEXTENSION_USE].integer;
      if (current != 0 && current != a) {
        kov_report_error("%pB has both the current and legacy Tag_MPextension_use attributes", input);
        ok = false;
      }
      // The loop has already merged tag 42 when it reaches 70, so the legacy value is added here
      // by the same rule, the larger wins, and is stored under the current number.
      if (out[tag::MPEXTENSION_USE].integer < a) out[tag::MPEXTENSION_USE] = in[t];
      return ok;
    }
    default:
      // Tags of no known meaning: their values must agree, and once the merge has failed they are not looked at.
      return result ? elf_attr_merge_unknown_tag(input, output, t) : true;
  }
}

// Merges an input into an output that already has attributes. Apart from an architecture conflict,
// which ends the loop, a failing tag is remembered and the loop goes on, so one link can report
// several conflicts for the same file.
bool merge_attributes(kov_file* input, kov_link_info* info) {
  kov_file* output = info->output_file;
  elf_attribute_value* in = attributes_of(input);
  elf_attribute_value* out = attributes_of(output);
  bool result = merge_vfp_args(input, output);
  for (unsigned t = 2; t < ELF_ATTR_ARRAY_TAGS; ++t) {
    bool stop = false;
    if (!merge_tag(input, output, t, result, &stop)) result = false;
    if (stop) return false;
    // A tag that the output lacked until now also needs the input's kind, since the rules above
    // mostly set just the value.
    if (in[t].kind != 0 && out[t].kind == 0) out[t].kind = in[t].kind;
  }
  if (!elf_attr_merge_compatibility(input, info)) return false;
  // The call comes before the test of result, so the list of unknown tags is merged and checked
  // even if an earlier tag has failed.
  return elf_attr_merge_unknown_list(input, output) && result;
}

// The first input's attributes become the output's; a legacy Tag_MPextension_use moves to its current number.
bool take_first_attributes(kov_file* input, kov_file* output) {
  _kov_elf_copy_obj_attributes(input, output);
  elf_attribute_value* out = attributes_of(output);
  // Entry 0 serves as the mark that the output has attributes. elf32_arm_merge_file_private tests
  // it to choose between taking over and merging, so without it each further input would replace
  // the ones before.
  out[0].integer = 1;
  elf_attribute_value& current = out[tag::MPEXTENSION_USE];
  elf_attribute_value& legacy = out[tag::MPEXTENSION_USE_LEGACY];
  if (legacy.integer == 0) return true;
  // Worked out before the move below overwrites the current value; afterwards the two could no
  // longer be compared.
  bool both = current.integer != 0 && current.integer != legacy.integer;
  current = legacy;
  legacy = elf_attribute_value{};
  if (both) {
    kov_report_error("Error: %pB has both the current and legacy Tag_MPextension_use attributes", input);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// e_flags

unsigned eabi_version(uint32_t flags) { return flags >> 24; }
bool is_vxworks(const kov_file* file) { return elf_hooks(file)->os_variant == ELF_OS_VXWORKS; }

// A file whose first section (glue aside) is not loaded code carries nothing that its flags could make clash.
bool carries_code(const kov_file* input) {
  for (const kov_section* s = input->first_section; s != nullptr; s = s->next) {
    if (std::strcmp(s->name, ".glue_7") == 0 || std::strcmp(s->name, ".glue_7t") == 0) continue;
    constexpr kov_section_flags CODE = KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS;
    return (s->flags & CODE) == CODE;
  }
  // Reached when the file has no sections, or none but glue: such a file counts as carrying no
  // code.
  return false;
}

// The legacy (EABI version 0) flags of two files: each difference is an error, except interworking.
bool legacy_flags_agree(kov_file* input, kov_file* output, uint32_t in, uint32_t out) {
  using namespace arm_flags;
  bool ok = true;
  // A bit is set here where the two files disagree, so each test below looks at one property. The
  // checks do not stop at the first error, so all the differences are reported together.
  uint32_t differ = in ^ out;
  if ((differ & APCS_26) != 0) {
    kov_report_error("error: %pB is compiled for APCS-%d, whereas target %pB uses APCS-%d", input,
                     (in & APCS_26) != 0 ? 26 : 32, output, (out & APCS_26) != 0 ? 26 : 32);
    ok = false;
  }
  if ((differ & APCS_FLOAT) != 0) {
    kov_report_error((in & APCS_FLOAT) != 0
                         ? "error: %pB passes floats in float registers, whereas %pB passes them in integer registers"
                         : "error: %pB passes floats in integer registers, whereas %pB passes them in float registers",
                     input, output);
    ok = false;
  }
  if ((differ & VFP_FLOAT) != 0) {
    kov_report_error("error: %pB uses %s instructions, whereas %pB does not", input,
                     (in & VFP_FLOAT) != 0 ? "VFP" : "FPA", output);
    ok = false;
  }
  if ((differ & MAVERICK_FLOAT) != 0) {
    kov_report_error((in & MAVERICK_FLOAT) != 0 ? "error: %pB uses %s instructions, whereas %pB does not"
                                                : "error: %pB does not use %s instructions, whereas %pB does",
                     input, "Maverick", output);
    ok = false;
  }
  // A VFP-format file that passes no floats in float registers does not care how others do floating point.
  if ((differ & SOFT_FLOAT) != 0 && (in & (VFP_FLOAT | APCS_FLOAT)) != VFP_FLOAT) {
    kov_report_error((in & SOFT_FLOAT) != 0 ? "error: %pB uses software FP, whereas %pB uses hardware FP"
                                            : "error: %pB uses hardware FP, whereas %pB uses software FP",
                     input, output);
    ok = false;
  }
  if ((differ & INTERWORK) != 0)
    kov_report_error((in & INTERWORK) != 0 ? "warning: %pB supports interworking, whereas %pB does not"
                                           : "warning: %pB does not support interworking, whereas %pB does",
                     input, output);
  return ok;
}

// The first input that has something to say sets the output's flags and, if still undecided, its
// machine. Later inputs are checked against those flags and do not change them.
bool merge_flags(kov_file* input, kov_file* output) {
  elf_file_data* out_data = elf_data(output);
  const uint32_t in = elf_data(input)->header.e_flags;
  const bool dynamic = elf_is_shared_library(input);
  // BE8 is the form of a finished image, with code and data in different byte orders, so a
  // relocatable input marked with it cannot be linked again. Shared libraries are finished images
  // and are exempt.
  if (eabi_version(in) >= 4 && !dynamic && (in & arm_flags::BE8) != 0) {
    kov_report_error("error: %pB is already in final BE8 format", input);
    return false;
  }
  elf_output_state* od = out_data->output;
  if (od == nullptr || !od->flags_initialised) {
    // A default-architecture input with no flags leaves the output's flags to the inputs after it.
    if (kov_file_arch_info(input)->is_default && in == 0) return true;
    out_data->header.e_flags = in;
    if (od != nullptr) od->flags_initialised = 1;
    // The machine is chosen here only while the output still has the default one, so a specific
    // choice made earlier is kept.
    if (kov_file_arch(output) == kov_file_arch(input) && kov_file_arch_info(output)->is_default)
      return output->target->choose_arch_mach(output, kov_file_arch(input), kov_file_machine(input));
    return true;
  }
  // Comes before the shortcut for equal flags, because two files can have the same e_flags and
  // still be built for incompatible machines.
  if (!kov_arm_merge_machine_types(input, output)) return false;
  const uint32_t out = out_data->header.e_flags;
  if (in == out) return true;
  // An input without code has no calling convention that could clash. Shared libraries do not get
  // this exemption.
  if (!dynamic && !carries_code(input)) return true;
  unsigned vi = eabi_version(in), vo = eabi_version(out);
  // EABI versions 4 and 5 mix freely, and the output keeps the version it has. Any other
  // difference is an error.
  if ((vi == 4 && vo == 5) || (vi == 5 && vo == 4)) return true;
  if (vi != vo) {
    kov_report_error("error: source object %pB has EABI version %d, but target %pB has EABI version %d", input,
                     static_cast<int>(vi), output, static_cast<int>(vo));
    return false;
  }
  // The legacy bits are compared for version 0 alone, and not if either file is for VxWorks.
  if (is_vxworks(input) || is_vxworks(output) || vi != 0) return true;
  return legacy_flags_agree(input, output, in, out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The attribute hooks

// Tag_conformance is written first and Tag_nodefaults second, as the standard asks; the others follow in order.
unsigned elf32_arm_attr_write_order(unsigned position) {
  if (position == 2) return tag::CONFORMANCE;
  if (position == 3) return 64;
  // Placing two tags in front shifts the rest by two: position 4 writes tag 2 and position 65
  // writes tag 63. Tags 64 and 67 are already written, so positions 66 and 67 take 65 and 66, and
  // from 68 on position and tag agree. Each tag must come up exactly once, or it would be lost or
  // written twice.
  if (position >= 4 && position <= 65) return position - 2;
  if (position == 66) return 65;
  if (position == 67) return 66;
  return position;
}

// Tags with bit 6 set may be ignored by a tool that does not know them; the others must be understood.
bool elf32_arm_attr_unknown_tag(kov_file* file, unsigned t) {
  // Bit 6 alone decides, not the size of the number: 68 draws a warning, while 60 and also 128 are
  // errors.
  if ((t & 64) != 0) {
    kov_report_error("warning: %pB: unknown EABI object attribute %d", file, static_cast<int>(t));
    return true;
  }
  kov_report_error("%pB: unknown mandatory EABI object attribute %d", file, static_cast<int>(t));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// Returns the combined architecture, or -1 after reporting an error. The secondary architecture of
// the output is passed in and updated through secondary_out; an unknown architecture returns
// before touching it.
int arm_combine_cpu_arch(kov_file* input, int out, int* secondary_out, int in, int secondary_in) {
  if (out > CPU_ARCH_MAX || in > CPU_ARCH_MAX) {
    kov_report_error("error: %pB: unknown CPU architecture", input);
    return -1;
  }
  auto folds = [](int arch, int secondary) {
    return (arch == CPU_ARCH_V6_M && secondary == CPU_ARCH_V4T) || (arch == CPU_ARCH_V4T && secondary == CPU_ARCH_V6_M);
  };
  // The pair v4T and v6-M counts the same whichever of them is the primary one, and is replaced by
  // the pseudo-architecture 22 so that the table can treat it as a single value.
  if (folds(out, *secondary_out)) out = CPU_ARCH_V4T_PLUS_V6_M;
  const combination_row* row = nullptr;
  int column = 0;
  if (folds(in, secondary_in)) {
    in = CPU_ARCH_V4T_PLUS_V6_M;
    // If the input is the pair, the output is the column, whatever it is. With a v4T output the
    // entry is 2, plain v4T; with an output that is the pair too, the entry is 22 and the pair
    // survives.
    row = row_of(CPU_ARCH_V4T_PLUS_V6_M);
    column = out;
  } else {
    int larger = std::max(out, in);
    // Up to v6KZ each architecture contains the ones before it, so the larger number is the
    // answer: 4 with 6 gives 6. The secondary architecture is left as it was.
    if (larger < 8) return larger;
    row = row_of(larger);
    column = std::min(out, in);
  }
  // A missing row or a column outside the row counts as a conflict, the same as a -1 in the table.
  int entry = row != nullptr && column >= 0 && column < row->count ? row->entries[column] : -1;
  // The pseudo-architecture must not leave this function, so it is split again into v4T with v6-M
  // as the secondary one.
  if (entry == CPU_ARCH_V4T_PLUS_V6_M) {
    *secondary_out = CPU_ARCH_V6_M;
    return CPU_ARCH_V4T;
  }
  *secondary_out = -1;
  if (entry == -1) {
    kov_report_error("error: %pB: conflicting CPU architectures %d/%d", input, out, in);
    return -1;
  }
  return entry;
}

bool arm_uses_thumb2(kov_file* file) {
  uint32_t thumb = attributes_of(file)[tag::THUMB_ISA_USE].integer;
  // Values up to 2 answer directly, and 2 is Thumb-2. A higher value leaves the question to the
  // architecture, which is looked up in the list below.
  if (thumb <= 2) return thumb == 2;
  int arch = cpu_arch_of(file);
  if (arch > CPU_ARCH_MAX) {
    kov_assertion_failed(SOURCE, __LINE__);
    return false;
  }
  constexpr int with_thumb2[] = {8, 10, 13, 14, 15, 17, 21};
  return std::find(std::begin(with_thumb2), std::end(with_thumb2), arch) != std::end(with_thumb2);
}

bool arm_is_thumb_only(kov_file* file) {
  uint32_t profile = attributes_of(file)[tag::CPU_ARCH_PROFILE].integer;
  // A stated profile decides by itself, since M is the one without the ARM instruction set. The
  // architecture is consulted only for a file that names no profile.
  if (profile != 0) return profile == 'M';
  int arch = cpu_arch_of(file);
  if (arch > CPU_ARCH_MAX) {
    kov_assertion_failed(SOURCE, __LINE__);
    return false;
  }
  constexpr int thumb_only[] = {11, 12, 13, 16, 17, 21};
  return std::find(std::begin(thumb_only), std::end(thumb_only), arch) != std::end(thumb_only);
}

// The build attributes of each input are merged into the output's (the first one's taken over whole), then its
// e_flags; any conflict fails the link.
bool elf32_arm_merge_file_private(kov_file* input, kov_link_info* info) {
  // Byte order is checked for each input, before the tests that may let a file through without a
  // merge.
  if (!kov_link_check_byte_order(input, info)) return false;
  kov_file* output = info->output_file;
  // A file without ARM data has nothing to compare and is accepted as it is.
  if (elf32_arm_data(input) == nullptr || output == nullptr || elf32_arm_data(output) == nullptr) return true;
  const char* attributes = elf_hooks(input)->attr_section_name;
  bool has_attributes = attributes != nullptr && kov_find_section_by_name(input, attributes) != nullptr;
  // Files made by the linker itself, and inputs without an attribute section, skip the attribute
  // merge but still go through merge_flags.
  if ((input->flags & KOV_FILE_LINKER_CREATED) == 0 && has_attributes) {
    bool ok = attributes_of(output)[0].integer == 0 ? take_first_attributes(input, output)
                                                    : merge_attributes(input, info);
    if (!ok) return false;
  }
  return merge_flags(input, output);
}
