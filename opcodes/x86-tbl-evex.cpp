// x86 encoding rows of the EVEX maps.
#include "opcodes/x86-tbl.h"

namespace {

using namespace x86_operands;

constexpr x86_row ROWS[] = {
    {"EV1 58 np W0", "vaddps", {Vx, Hx, Wx, ER}},
};

}  // namespace

std::span<const x86_row> x86_evex_rows() { return ROWS; }
