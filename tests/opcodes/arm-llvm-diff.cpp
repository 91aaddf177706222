// Differential check of the ARM disassembler against LLVM's disassembler library on random words, in ARM, Thumb
// and v8.1-M state: which words are undefined, and the mnemonic after a small normaliser for the documented
// spelling differences. Every difference that is not explained below counts as a failure.
//   arm_llvm_diff <count per state> <seed> <examples to show> [arm|thumb|v81m]
#include <llvm-c/Disassembler.h>
#include <llvm-c/Target.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "opcodes/dis-asm.h"
#include "tests/opcodes/arm-compare.h"
#include "tests/opcodes/arm-test-util.h"

namespace {

using namespace arm_compare;

constexpr const char* A_FEATURES =
    "+v8.6a,+crc,+crypto,+aes,+sha2,+fp-armv8,+neon,+fullfp16,+fp16fml,+dotprod,+ras,+sb,+bf16,+i8mm,+mp,+virtualization,"
    "+trustzone,+hwdiv,+hwdiv-arm,+complxnum,+v8.1a,+v8.2a,+v8.3a,+v8.4a,+v8.5a";
constexpr const char* V7_FEATURES = "+vfp4,+neon,+mp,+virtualization,+trustzone,+hwdiv,+hwdiv-arm";
constexpr const char* M_FEATURES = "+mve.fp,+cdecp0,+fp-armv8,+fullfp16,+lob,+dsp,+8msecext,+ras";

struct llvm_disassembler {
  LLVMDisasmContextRef ref;
  bool thumb;

  llvm_disassembler(const char* triple, const char* features, bool t) : thumb(t) {
    ref = LLVMCreateDisasmCPUFeatures(triple, "", features, nullptr, 0, nullptr, nullptr);
    if (ref == nullptr) {
      std::fprintf(stderr, "cannot create the LLVM disassembler for %s\n", triple);
      std::exit(2);
    }
  }
  ~llvm_disassembler() { LLVMDisasmDispose(ref); }

  // The text, or empty when LLVM rejects the word (a soft failure, an unpredictable form, counts as a rejection).
  std::string print(uint32_t word) const {
    bool thumb32 = thumb && (word >> 16) != 0;
    uint8_t bytes[4];
    store_arm_word(bytes, word, thumb32);
    char out[256];
    size_t n = LLVMDisasmInstruction(ref, bytes, thumb && !thumb32 ? 2 : 4, 0, out, sizeof out);
    std::string text = n == 0 ? "" : out;
    while (!text.empty() && (text[0] == '\t' || text[0] == ' ')) text.erase(0, 1);
    return text;
  }
};

struct tally {
  long compared = 0, known = 0, undefined_mismatch = 0, mnemonic_mismatch = 0;
  std::map<std::string, long> by_pair;
};

void compare_one(uint32_t word, bool thumb, bool a_profile, const std::string& mine, const std::string& theirs,
                 const llvm_disassembler& v7, tally& t, int show, int* shown) {
  ++t.compared;
  verdict v = compare_texts(word, thumb, a_profile, mine, theirs, [&v7](uint32_t w) { return v7.print(w); });
  std::string key;
  switch (v) {
    case verdict::same: return;
    case verdict::known: ++t.known; return;
    case verdict::undefined_mismatch:
      ++t.undefined_mismatch;
      key = ours_undefined(mine) ? "undef/" + group_of(mnemonic_of(theirs)) : group_of(mnemonic_of(mine)) + "/undef";
      break;
    case verdict::mnemonic_mismatch:
      ++t.mnemonic_mismatch;
      key = group_of(mnemonic_of(mine)) + "/" + group_of(mnemonic_of(theirs));
      break;
  }
  if (t.by_pair[key]++ < 2 && (*shown)++ < show)
    std::printf("%08x  ours: %-50s llvm: %s\n", word, mine.c_str(), theirs.c_str());
}

// A random instruction of the state: any word in ARM state; in Thumb a 16-bit instruction or a 32-bit one
// (first halfword in bits 31-16), chosen as the first halfword decides.
// IT instructions are left out: LLVM carries the IT block across calls while each word here stands alone (the IT
// blocks have their own cases).
// VPT and VPST instructions are left out for the same reason.
bool opens_vpt_block(uint32_t w) {
  bool mask = ((w >> 22) & 1) || ((w >> 13) & 7);
  return mask && (((w & 0xefb10f50) == 0xee310f00) || (w & 0xefb10f50) == 0xee310f40 ||
                  (w & 0xff811f50) == 0xfe010f00 || (w & 0xff811f10) == 0xfe011f00 ||
                  (w & 0xff811f50) == 0xfe010f40 || (w & 0xffbf1fff) == 0xfe310f4d);
}

uint32_t random_instruction(std::mt19937& rng, bool thumb) {
  for (;;) {
    uint32_t word = static_cast<uint32_t>(rng());
    if (!thumb) return word;
    uint32_t first = word >> 16;
    if ((first & 0xf800) >= 0xe800) {
      if (opens_vpt_block(word)) continue;
      return word;
    }
    if ((first & 0xff00) == 0xbf00 && (first & 0xf) != 0) continue;
    return first;
  }
}

bool run_state(const char* name, long count, unsigned seed, int show) {
  arm_state state = std::strcmp(name, "thumb") == 0 ? arm_state::thumb
                    : std::strcmp(name, "v81m") == 0 ? arm_state::v8_1m
                                                     : arm_state::arm;
  bool thumb = state != arm_state::arm;
  const char* triple = state == arm_state::arm ? "armv8a" : state == arm_state::thumb ? "thumbv8a" : "thumbv8.1m.main";
  const char* options = state == arm_state::v8_1m ? "coproc0=cde" : nullptr;
  llvm_disassembler llvm(triple, state == arm_state::v8_1m ? M_FEATURES : A_FEATURES, thumb);
  llvm_disassembler v7(thumb ? "thumbv7a" : "armv7a", V7_FEATURES, thumb);
  arm_test_context ours(state, options);
  std::mt19937 rng(seed);
  tally t;
  int shown = 0;
  for (long i = 0; i < count; ++i) {
    uint32_t word = random_instruction(rng, thumb);
    compare_one(word, thumb, state != arm_state::v8_1m, ours.print(word), llvm.print(word), v7, t, show, &shown);
  }
  std::printf("%s: %ld words compared, %ld known differences, undefined-ness mismatches: %ld, mnemonic mismatches: %ld\n",
              name, t.compared, t.known, t.undefined_mismatch, t.mnemonic_mismatch);
  for (const auto& [k, n] : t.by_pair) std::printf("  %-40s %ld\n", k.c_str(), n);
  return t.undefined_mismatch + t.mnemonic_mismatch == 0;
}

}  // namespace

int main(int argc, char** argv) {
  long count = argc > 1 ? std::strtol(argv[1], nullptr, 0) : 300000;
  unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)) : 12345;
  int show = argc > 3 ? std::atoi(argv[3]) : 40;
  const char* only = argc > 4 ? argv[4] : nullptr;
  LLVMInitializeARMTargetInfo();
  LLVMInitializeARMTargetMC();
  LLVMInitializeARMDisassembler();
  bool ok = true;
  for (const char* state : {"arm", "thumb", "v81m"})
    if (only == nullptr || std::strcmp(only, state) == 0) ok = run_state(state, count, seed, show) && ok;
  return ok ? 0 : 1;
}
