// x86 encoding rows of the XOP maps.
#include "opcodes/x86-tbl.h"

namespace {

using namespace x86_operands;

constexpr x86_row ROWS[] = {
    {"X9 80", "vfrczps", {Vx, Wx}},
};

}  // namespace

std::span<const x86_row> x86_xop_rows() { return ROWS; }
