// Differential check of the AArch64 disassembler against LLVM's disassembler library on random words:
// which words are undefined, and the mnemonic after a small normaliser for the documented spelling differences.
#include <llvm-c/Disassembler.h>
#include <llvm-c/Target.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "opcodes/aarch64-opc.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

// Our text for one word, printed as the simulator's trace prints it (no symbols, no options).
std::string ours(uint32_t word, bool no_aliases) {
  static aarch64_test_context context;
  if (no_aliases) context.ctx.options_text = "no-aliases";
  return context.print(word);
}

std::string mnemonic_of(const std::string& text) {
  size_t end = text.find_first_of("\t ");
  return text.substr(0, end);
}

// Spellings that differ between the two disassemblers without a difference in the decoded instruction.
std::string normalise(std::string m) {
  static const std::map<std::string, std::string> SAME = {
      {"b.hs", "b.cs"}, {"b.lo", "b.cc"}, {"sxtl", "sshll"}, {"sxtl2", "sshll2"}, {"uxtl", "ushll"},
      {"uxtl2", "ushll2"}};
  auto it = SAME.find(m);
  if (it != SAME.end()) return it->second;
  return m;
}

// Words that this disassembler shows and LLVM rejects on purpose: register overlaps that the architecture
// makes UNPREDICTABLE (a written-back base that is also loaded or stored, a load pair into one register).
bool unpredictable_overlap(uint32_t word) {
  aarch64_decoded_insn inst;
  aarch64_operand_error_detail detail{};
  if (aarch64_decode_word(word, &inst, true, &detail) != 0) return false;
  uint32_t iclass = inst.opcode->iclass;
  const aarch64_decoded_operand* o = inst.operands;
  int address = -1;
  for (int i = 0; i < 6 && o[i].type != AARCH64_OPND_NIL; ++i)
    if (aarch64_get_operand_class(o[i].type) == AARCH64_OPND_CLASS_ADDRESS) address = i;
  if (address < 0) return false;
  uint32_t base = o[address].addr.base_regno;
  bool load = std::strncmp(inst.opcode->name, "ld", 2) == 0;
  bool writeback = o[address].addr.writeback;
  bool pair = iclass == AARCH64_CLASS_LDST_PAIR_OFF || iclass == AARCH64_CLASS_LDST_PAIR_INDEXED ||
              iclass == AARCH64_CLASS_LDST_NAPAIR || (iclass == AARCH64_CLASS_LDST_EXCL && address == 2);
  if (pair && load && o[0].reg.regno == o[1].reg.regno) return true;
  if ((writeback || iclass == AARCH64_CLASS_LDST_UNPRIV) && base != 31) {
    for (int i = 0; i < address; ++i)
      if (aarch64_get_operand_class(o[i].type) == AARCH64_OPND_CLASS_INT_REG && o[i].reg.regno == base) return true;
  }
  return false;
}

// Words that LLVM shows and this disassembler leaves undefined: MSR and MRS with op0 0 or 1, which lie
// outside the system-register space (LLVM prints them as S0_ or S1_ registers).
bool outside_system_register_space(uint32_t word) {
  return (word & 0xffc00000) == 0xd5000000 && ((word >> 19) & 3) < 2;
}

// LLVM shows a bitfield insert from the zero register as bfc even where the architecture prefers bfxil
// (bfc is preferred only when imms < immr).
bool bfxil_from_zero_register(const std::string& mine, const std::string& theirs) {
  bool from_zero = mine.find(", wzr,") != std::string::npos || mine.find(", xzr,") != std::string::npos;
  return mine.rfind("bfxil\t", 0) == 0 && from_zero && theirs.rfind("bfc\t", 0) == 0;
}

// Words that LLVM shows as SME instructions: the SME space (op0 = 0000 with bit 31 set) and the SME
// instructions that share the SVE space (psel, revd, sclamp, uclamp) are outside this disassembler's table.
bool sme_instruction(uint32_t word, const std::string& theirs) {
  if ((word & 0x9e000000u) == 0x80000000u) return true;
  std::string t = mnemonic_of(theirs);
  return t == "psel" || t == "revd" || t == "sclamp" || t == "uclamp";
}

// Preferred spellings that differ on purpose (each pair: ours, LLVM's):
// - the Armv8.7 nXS forms of TLBI are not in the operation table, so they show as sys;
// - a sys naming a register for an ic or tlbi operation that takes none stays sys (LLVM drops the register);
// - an orr of a bitmask immediate into sp/wsp shows as mov also where movz/movn could build the value,
//   since no wide move can write the stack pointer;
// - dc cipapa and dc cigdpapa, which LLVM 14 does not know yet;
// - subps with the zero register as destination shows as its cmpp alias;
// - dgh, an entry of its own after hint, shows as the hint #0x6 that decodes first.
bool preferred_spelling_differs(const std::string& mine, const std::string& theirs) {
  std::string m = mnemonic_of(mine), t = mnemonic_of(theirs);
  if (m == "sys" && t == "tlbi" && theirs.find("nxs") != std::string::npos) return true;
  if (m == "sys" && (t == "ic" || t == "tlbi") && theirs.find(", x") == std::string::npos &&
      mine.rfind(", xzr") == std::string::npos)
    return true;
  // The realm-management cache operations are newer than LLVM 14, which shows them as sys.
  if (m == "dc" && t == "sys" && (mine.find("cipapa") != std::string::npos || mine.find("cigdpapa") != std::string::npos))
    return true;
  if (m == "mov" && t == "orr" && (mine.rfind("mov\tsp,", 0) == 0 || mine.rfind("mov\twsp,", 0) == 0)) return true;
  if (m == "hint" && t == "dgh") return true;
  return m == "cmpp" && t == "subps";
}

// The encoding spaces a sweep covers: bits 28:25 (op0) of the word tell the A64 groups apart.
enum class sweep_space { base, sve, sme };

// The bits that every word of a space has.
struct space_layout {
  uint32_t fixed_mask, fixed_bits;
};
constexpr space_layout layout_of(sweep_space space) {
  switch (space) {
    case sweep_space::sve: return {0x1e000000u, 0x04000000u};  // op0 = 0010
    case sweep_space::sme: return {0x9e000000u, 0x80000000u};  // op0 = 0000 with bit 31 set
    default: return {0, 0};
  }
}

bool in_space(sweep_space space, uint32_t word) {
  uint32_t op0 = (word >> 25) & 0xf;
  bool sve = op0 == 2, sme = op0 == 0 && (word >> 31);
  if (space == sweep_space::sve) return sve;
  if (space == sweep_space::sme) return sme;
  return !sve && !sme;
}

// The k-th word of a space: the bits of k fill the free bit positions from the lowest up.
uint32_t nth_word(space_layout layout, uint64_t k) {
  uint32_t word = layout.fixed_bits;
  for (int bit = 0; bit < 32 && k != 0; ++bit) {
    if (layout.fixed_mask & (1u << bit)) continue;
    word |= static_cast<uint32_t>(k & 1) << bit;
    k >>= 1;
  }
  return word;
}

}  // namespace

int main(int argc, char** argv) {
  // The count "all" walks the whole space in order (hours for the base space, minutes for SVE, outside CI);
  // any other count draws that many random words. The fourth argument names the space: base (the default),
  // sve or sme.
  sweep_space space = sweep_space::base;
  if (argc > 4 && std::strcmp(argv[4], "sve") == 0) space = sweep_space::sve;
  if (argc > 4 && std::strcmp(argv[4], "sme") == 0) space = sweep_space::sme;
  const space_layout layout = layout_of(space);
  bool all = argc > 1 && std::strcmp(argv[1], "all") == 0;
  long count = all ? 1L << (32 - std::popcount(layout.fixed_mask)) : argc > 1 ? std::strtol(argv[1], nullptr, 0) : 300000;
  unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)) : 12345;
  int show = argc > 3 ? std::atoi(argv[3]) : 40;
  LLVMInitializeAArch64TargetInfo();
  LLVMInitializeAArch64TargetMC();
  LLVMInitializeAArch64Disassembler();
  LLVMDisasmContextRef llvm = LLVMCreateDisasmCPUFeatures(
      "aarch64", "",
      "+v8.7a,+crc,+crypto,+sha3,+sm4,+aes,+sha2,+fullfp16,+fp16fml,+dotprod,+rcpc,+rcpc-immo,+lse,+ras,+rdm,+mte,+tme,"
      "+ls64,+spe,+predres,+sb,+ssbs,+bf16,+i8mm,+f32mm,+f64mm,+flagm,+altnzcv,+fptoint,+pauth,+xs,+wfxt,+complxnum,"
      "+jsconv,+lor,+pan,+pan-rwv,+specrestrict,+ccdp,+ccpp,+dit,+am,+mpam,+sel2,+tlb-rmi,+rand,+bti,+hcx,"
      "+sve,+sve2,+sve2-aes,+sve2-sm4,+sve2-sha3,+sve2-bitperm,+sme,+sme-i64,+sme-f64",
      nullptr, 0, nullptr, nullptr);
  if (llvm == nullptr) {
    std::fprintf(stderr, "cannot create the LLVM disassembler\n");
    return 2;
  }
  std::mt19937 rng(seed);
  long undefined_mismatch = 0, mnemonic_mismatch = 0, shown = 0, known = 0, compared = 0;
  std::map<std::string, long> by_pair;
  for (long i = 0; i < count; ++i) {
    uint32_t word = all ? nth_word(layout, static_cast<uint64_t>(i))
                        : (static_cast<uint32_t>(rng()) & ~layout.fixed_mask) | layout.fixed_bits;
    if (!in_space(space, word)) continue;
    ++compared;
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(word >> (8 * k));
    char out[256];
    size_t len = LLVMDisasmInstruction(llvm, bytes, 4, 0, out, sizeof out);
    std::string theirs = len == 0 ? "" : out;
    while (!theirs.empty() && (theirs[0] == '\t' || theirs[0] == ' ')) theirs.erase(0, 1);
    std::string mine = ours(word, false);
    bool mine_undef = mine.rfind(".inst", 0) == 0;
    bool theirs_undef = len == 0;
    std::string key;
    if (!mine_undef && theirs_undef && unpredictable_overlap(word)) {
      ++known;
    } else if (mine_undef && !theirs_undef && (outside_system_register_space(word) || sme_instruction(word, theirs))) {
      ++known;
    } else if (bfxil_from_zero_register(mine, theirs) || preferred_spelling_differs(mine, theirs)) {
      ++known;
    } else if (mine_undef != theirs_undef) {
      ++undefined_mismatch;
      key = mine_undef ? "undef/" + mnemonic_of(theirs) : mnemonic_of(mine) + "/undef";
    } else if (!mine_undef && normalise(mnemonic_of(mine)) != normalise(mnemonic_of(theirs))) {
      ++mnemonic_mismatch;
      key = mnemonic_of(mine) + "/" + mnemonic_of(theirs);
    }
    if (!key.empty()) {
      if (by_pair[key]++ < 2 && shown++ < show)
        std::printf("%08x  ours: %-40s llvm: %s\n", word, mine.c_str(), theirs.c_str());
    }
  }
  std::printf("%ld words compared, %ld known differences, undefined-ness mismatches: %ld, mnemonic mismatches: %ld\n",
              compared, known, undefined_mismatch, mnemonic_mismatch);
  for (const auto& [k, n] : by_pair) std::printf("  %-30s %ld\n", k.c_str(), n);
  LLVMDisasmDispose(llvm);
  return undefined_mismatch + mnemonic_mismatch == 0 ? 0 : 1;
}
