// The MVE opcode table: M-profile vector instructions and the v8.1-M scalar shifts and conditional selects.
#include "opcodes/arm-dis-mve.h"
#include "opcodes/arm-dis.h"

namespace {

constexpr arm_features mve(uint32_t word1) { return {0, word1, 0}; }

// clang-format off
constexpr arm_mve_opcode MVE[] = {
    {mve(ARM2_MVE), MVE_VPST, 0xfe310f4d, 0xffbf1fff, "vpst%i"},
};
// clang-format on

}  // namespace

const std::span<const arm_mve_opcode> arm_mve_opcodes{MVE};
