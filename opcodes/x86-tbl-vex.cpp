// x86 encoding rows of the VEX maps.
#include "opcodes/x86-tbl.h"

namespace {

using namespace x86_operands;

constexpr x86_row ROWS[] = {
    {"V1 77 np L0", "vzeroupper", {}},
};

}  // namespace

std::span<const x86_row> x86_vex_rows() { return ROWS; }
