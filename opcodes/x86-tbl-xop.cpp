// x86 encoding rows of the XOP maps (8, 9, 10): AMD's XOP vector instructions, TBM and LWP.
#include "opcodes/x86-tbl.h"

namespace {

using namespace x86_operands;

// Lists XOP encodings as rows that x86_xop_rows hands to the table builder in opcodes/x86-tbl.cpp.
// The first string gives the path to an entry: map, opcode byte, then the fields to test in that
// order, so "X9 12 L0 /0 r" is opcode 12 of the second XOP map, then vector length column 0, reg 0
// and mod 3. Rows that share an opcode must test the same field at each shared step, and no two
// may end in the same entry. A field left out is not tested, so vpcmov answers for both lengths
// and both W values.
constexpr x86_row ROWS[] = {
    // ---- XOP map 8: four-operand forms with the immediate's register, compares and rotates by an immediate
    {"X8 85 L0 W0", "vpmacssww", {Vx, Hx, Wx, Lx}},
    {"X8 86 L0 W0", "vpmacsswd", {Vx, Hx, Wx, Lx}},
    {"X8 87 L0 W0", "vpmacssdql", {Vx, Hx, Wx, Lx}},
    {"X8 8E L0 W0", "vpmacssdd", {Vx, Hx, Wx, Lx}},
    {"X8 8F L0 W0", "vpmacssdqh", {Vx, Hx, Wx, Lx}},
    {"X8 95 L0 W0", "vpmacsww", {Vx, Hx, Wx, Lx}},
    {"X8 96 L0 W0", "vpmacswd", {Vx, Hx, Wx, Lx}},
    {"X8 97 L0 W0", "vpmacsdql", {Vx, Hx, Wx, Lx}},
    {"X8 9E L0 W0", "vpmacsdd", {Vx, Hx, Wx, Lx}},
    {"X8 9F L0 W0", "vpmacsdqh", {Vx, Hx, Wx, Lx}},
    {"X8 A2", "vpcmov", {Vx, Hx, Wx, Lx}},
    {"X8 A3 L0", "vpperm", {Vx, Hx, Wx, Lx}},
    {"X8 A6 L0 W0", "vpmadcsswd", {Vx, Hx, Wx, Lx}},
    {"X8 B6 L0 W0", "vpmadcswd", {Vx, Hx, Wx, Lx}},
    {"X8 C0 L0 W0", "vprotb", {Vx, Wx, Ib}},
    {"X8 C1 L0 W0", "vprotw", {Vx, Wx, Ib}},
    {"X8 C2 L0 W0", "vprotd", {Vx, Wx, Ib}},
    {"X8 C3 L0 W0", "vprotq", {Vx, Wx, Ib}},
    {"X8 CC L0 W0", "vpcomb", {Vx, Hx, Wx, VPCOM}},
    {"X8 CD L0 W0", "vpcomw", {Vx, Hx, Wx, VPCOM}},
    {"X8 CE L0 W0", "vpcomd", {Vx, Hx, Wx, VPCOM}},
    {"X8 CF L0 W0", "vpcomq", {Vx, Hx, Wx, VPCOM}},
    {"X8 EC L0 W0", "vpcomub", {Vx, Hx, Wx, VPCOM}},
    {"X8 ED L0 W0", "vpcomuw", {Vx, Hx, Wx, VPCOM}},
    {"X8 EE L0 W0", "vpcomud", {Vx, Hx, Wx, VPCOM}},
    {"X8 EF L0 W0", "vpcomuq", {Vx, Hx, Wx, VPCOM}},

    // ---- XOP map 9: TBM, LWP, fraction extraction, shifts and rotates by a register, horizontal adds
    {"X9 01 L0 /1", "blcfillS", {Hy, Ey}},
    {"X9 01 L0 /2", "blsfillS", {Hy, Ey}},
    {"X9 01 L0 /3", "blcsS", {Hy, Ey}},
    {"X9 01 L0 /4", "tzmskS", {Hy, Ey}},
    {"X9 01 L0 /5", "blcicS", {Hy, Ey}},
    {"X9 01 L0 /6", "blsicS", {Hy, Ey}},
    {"X9 01 L0 /7", "t1mskcS", {Hy, Ey}},
    {"X9 02 L0 /1", "blcmskS", {Hy, Ey}},
    {"X9 02 L0 /6", "blciS", {Hy, Ey}},
    {"X9 12 L0 /0 r", "llwpcb", {Ey}},
    {"X9 12 L0 /1 r", "slwpcb", {Ey}},
    {"X9 80 W0", "vfrczps", {Vx, Wx}},
    {"X9 81 W0", "vfrczpd", {Vx, Wx}},
    {"X9 82 L0 W0", "vfrczss", {Vxmm, Wd}},
    {"X9 83 L0 W0", "vfrczsd", {Vxmm, Wq}},
    {"X9 90 L0", "vprotb", {Vx, Wx, HxW}},
    {"X9 91 L0", "vprotw", {Vx, Wx, HxW}},
    {"X9 92 L0", "vprotd", {Vx, Wx, HxW}},
    {"X9 93 L0", "vprotq", {Vx, Wx, HxW}},
    {"X9 94 L0", "vpshlb", {Vx, Wx, HxW}},
    {"X9 95 L0", "vpshlw", {Vx, Wx, HxW}},
    {"X9 96 L0", "vpshld", {Vx, Wx, HxW}},
    {"X9 97 L0", "vpshlq", {Vx, Wx, HxW}},
    {"X9 98 L0", "vpshab", {Vx, Wx, HxW}},
    {"X9 99 L0", "vpshaw", {Vx, Wx, HxW}},
    {"X9 9A L0", "vpshad", {Vx, Wx, HxW}},
    {"X9 9B L0", "vpshaq", {Vx, Wx, HxW}},
    {"X9 C1 L0 W0", "vphaddbw", {Vx, Wx}},
    {"X9 C2 L0 W0", "vphaddbd", {Vx, Wx}},
    {"X9 C3 L0 W0", "vphaddbq", {Vx, Wx}},
    {"X9 C6 L0 W0", "vphaddwd", {Vx, Wx}},
    {"X9 C7 L0 W0", "vphaddwq", {Vx, Wx}},
    {"X9 CB L0 W0", "vphadddq", {Vx, Wx}},
    {"X9 D1 L0 W0", "vphaddubw", {Vx, Wx}},
    {"X9 D2 L0 W0", "vphaddubd", {Vx, Wx}},
    {"X9 D3 L0 W0", "vphaddubq", {Vx, Wx}},
    {"X9 D6 L0 W0", "vphadduwd", {Vx, Wx}},
    {"X9 D7 L0 W0", "vphadduwq", {Vx, Wx}},
    {"X9 DB L0 W0", "vphaddudq", {Vx, Wx}},
    {"X9 E1 L0 W0", "vphsubbw", {Vx, Wx}},
    {"X9 E2 L0 W0", "vphsubwd", {Vx, Wx}},
    {"X9 E3 L0 W0", "vphsubdq", {Vx, Wx}},

    // ---- XOP map 10: bit-field extract and LWP with a 32-bit immediate
    {"XA 10 L0", "bextrS", {Gy, Ey, Id}},
    {"XA 12 L0 /0", "lwpins", {Hy, Ed, Id}},
    {"XA 12 L0 /1", "lwpval", {Hy, Ed, Id}},
};

}  // namespace

// Every row here must carry exactly one operand that steps over the ModRM byte, since
// check_modrm_use expects one for the XOP maps without exception. The span takes its length from
// the array, so an added row needs no count elsewhere. It points at constant data with static
// lifetime, and build_tables walks it twice. The unnamed namespace keeps this ROWS apart from the
// arrays of the same name for the other maps.
std::span<const x86_row> x86_xop_rows() { return ROWS; }
