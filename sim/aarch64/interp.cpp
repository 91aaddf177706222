// Opening a simulator for the AArch64 processor, preparing it for a program, the engine's run entry and the debugger hooks.
#include <algorithm>
#include <bit>
#include <cstring>

#include "kov/kov.h"
#include "sim/aarch64/aarch64-decoded.h"
#include "sim/aarch64/aarch64-internal.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-options.h"
#include "sim/common/sim-trace.h"
#include "sim/common/sim-utils.h"
#include "support/strings.h"

namespace {

using u64 = std::uint64_t;

// Debugger register numbers.
constexpr int REG_SP = 31;
// The hooks test the upper ends of these ranges in ascending order, so the numbers must stay
// contiguous: 32 + n is floating-point register n, and REG_FPSR is the highest number accepted.
constexpr int REG_FIRST_FP = 32;
constexpr int REG_LAST_FP = 63;
constexpr int REG_PC = 64;
constexpr int REG_CPSR = 65;
constexpr int REG_FPSR = 66;

// Both register hooks refuse a length that differs from this, which also keeps the byte loops
// below to at most 8 bytes and their shifts below 64.
int register_size(int regno) { return regno == REG_CPSR || regno == REG_FPSR ? 4 : 8; }

u64 little_endian_value(const unsigned char *buf, int length) {
  u64 value = 0;
  // Starts at the highest byte so that each shift makes room for the next lower one: 34 12 00 00
  // becomes 0x1234.
  for (int i = length - 1; i >= 0; --i) value = (value << 8) | buf[i];
  return value;
}

void store_little_endian(unsigned char *buf, int length, u64 value) {
  for (int i = 0; i < length; ++i) buf[i] = static_cast<unsigned char>(value >> (8 * i));
}

// ---- Hooks ----------------------------------------------------------------------------------

sim_cia aarch64_pc_fetch_hook(processor_state *cpu) { return aarch64_pc_read(cpu); }

// The framework's instruction addresses are 32 bits wide.
void aarch64_pc_store_hook(processor_state *cpu, sim_cia address) {
  // The PC is set in two steps throughout this file: the address is written as the next PC, then
  // the advance makes it current. The order cannot be swapped.
  aarch64_next_pc_write(cpu, static_cast<sim_address>(address));
  aarch64_pc_advance(cpu);
}

// A double outside the range of an unsigned 64-bit integer has no defined
// conversion in C++; the debugger fetch saturates such values instead.
u64 double_to_u64(double d) {
  // Written as a negation so that NaN, for which each ordered comparison is false, gives 0 along
  // with the negative values.
  if (!(d >= 0)) return 0;
  // The bound is 2^64, which a double holds exactly; the largest double below it still fits in 64
  // bits.
  if (d >= 18446744073709551616.0) return ~u64{0};
  return static_cast<u64>(d);
}

int aarch64_register_fetch_hook(processor_state *cpu, int regno, unsigned char *buf, int length) {
  // A refused fetch returns 0 and leaves buf untouched, whereas a refused store returns -1.
  if (regno < 0 || regno > REG_FPSR || length != register_size(regno)) return 0;
  u64 value = 0;
  if (regno <= REG_SP)
    value = aarch64_gpr_read_u64(cpu, static_cast<unsigned>(regno), AARCH64_R31_IS_ZR);
  else if (regno <= REG_LAST_FP)
    value = double_to_u64(aarch64_fp_read_double(cpu, static_cast<unsigned>(regno - REG_FIRST_FP)));
  else if (regno == REG_PC)
    value = aarch64_pc_read(cpu);
  else if (regno == REG_CPSR)
    value = aarch64_nzcv_read(cpu);
  else
    value = aarch64_fpsr_read(cpu);
  store_little_endian(buf, length, value);
  return length;
}

int aarch64_register_store_hook(processor_state *cpu, int regno, const unsigned char *buf, int length) {
  if (regno < 0 || regno > REG_FPSR || length != register_size(regno)) return -1;
  const u64 value = little_endian_value(buf, length);
  if (regno <= REG_SP) {
    aarch64_gpr_write(cpu, static_cast<unsigned>(regno), AARCH64_R31_IS_SP, value);
  } else if (regno <= REG_LAST_FP) {
    // Floating-point registers are exchanged as numbers, not bit patterns: storing the integer 3
    // writes 3.0, and a register that holds 2.75 is fetched as 2.
    aarch64_fp_write_double(cpu, static_cast<unsigned>(regno - REG_FIRST_FP), static_cast<double>(value));
  } else if (regno == REG_PC) {
    aarch64_next_pc_write(cpu, value);
    aarch64_pc_advance(cpu);
  } else if (regno == REG_CPSR) {
    aarch64_nzcv_write(cpu, static_cast<std::uint32_t>(value));
  } else {
    aarch64_fpsr_write(cpu, static_cast<std::uint32_t>(value));
  }
  return length;
}

// ---- Open ------------------------------------------------------------------------------------

void release_run_cache(simulator_state *sd) {
  // Runs as an uninstall hook when the modules are removed, so it must allow for a state without a
  // processor.
  if (sd->cpu != nullptr) aarch64_run_cache_release(sd->cpu);
}

void free_failed_open(simulator_state *sd) {
  // An open can fail before any modules exist, hence the test. Modules go first, while the
  // processors that uninstall hooks may use are still there, and the state that holds everything
  // goes last.
  if (STATE_MODULES(sd) != nullptr) sim_modules_remove(sd);
  sim_processors_free(sd);
  sim_state_destroy(sd);
}

void install_hooks(processor_state *cpu) {
  cpu->pc_fetch = aarch64_pc_fetch_hook;
  cpu->pc_store = aarch64_pc_store_hook;
  cpu->reg_fetch = aarch64_register_fetch_hook;
  cpu->reg_store = aarch64_register_store_hook;
}

// Open leaves the processor at PC 0 with the top-level return marker in LR.
void reset_for_open(processor_state *cpu) {
  // Register number 31 means either SP or the zero register; the flag selects SP, since a write to
  // the zero register would be lost.
  aarch64_gpr_write(cpu, AARCH64_SP_REGNUM, AARCH64_R31_IS_SP, 0);
  aarch64_gpr_write(cpu, AARCH64_FP_REGNUM, AARCH64_R31_IS_SP, 0);
  aarch64_gpr_write(cpu, AARCH64_LR_REGNUM, AARCH64_R31_IS_SP, AARCH64_TOP_LEVEL_RETURN);
  aarch64_next_pc_write(cpu, 0);
  aarch64_pc_advance(cpu);
}

// ---- Program symbols ------------------------------------------------------------------------

u64 symbol_address(const kov_symbol *s) { return s->value + s->section->vma; }

// Symbols that name no code or data location of the program are of no use to the call trace.
bool symbol_wanted(const kov_symbol *s) {
  // Names that start with '$' include the mapping symbols of AArch64 ELF files, such as $x and $d,
  // which mark code and data and name no function.
  if (s->name == nullptr || s->name[0] == '\0' || s->name[0] == '$') return false;
  if (std::strstr(s->name, "tzk2_compiled") != nullptr) return false;
  if (s->flags & KOV_SYM_DEBUGGING) return false;
  // The null test must come before the flags are read. It also guarantees a section to
  // symbol_address, which follows that pointer unchecked during the sort and the lookup.
  if (s->section == nullptr || kov_is_undefined_section(s->section)) return false;
  if (s->section->flags & KOV_SEC_IS_COMMON) return false;
  return true;
}

void filter_and_sort_symbols(simulator_state *sd) {
  kov_symbol **symbols = sd->prog_syms;
  // Rejected symbols are moved behind the kept ones, not freed; lowering the count is what hides
  // them.
  kov_symbol **kept_end = std::stable_partition(symbols, symbols + sd->prog_syms_count, symbol_wanted);
  sd->prog_syms_count = kept_end - symbols;
  // aarch64_function_name_at searches by halving, so it depends on this ascending order. Symbols
  // with equal addresses end up in no particular order.
  std::sort(symbols, kept_end,
            [](const kov_symbol *a, const kov_symbol *b) { return aarch64_symbol_address_compare(a, b) < 0; });
}

}  // namespace

simulator_state *sim_open_instance(sim_open_kind kind, host_interface *callback, kov_file *kov, char *const *argv) {
  simulator_state *sd = sim_state_create(kind, callback, 0);
  if (sd == nullptr) return nullptr;
  if (STATE_MAGIC(sd) != SIM_MAGIC_NUMBER)
    sim_assert_fail(sd, "@interp", __LINE__, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");
  alignment_mode = NONSTRICT_ALIGNMENT;

  // The steps run left to right and stop at the first failure. The order matters: prog_argv is
  // read for the program name only after the command line has been parsed.
  const bool configured = sim_processors_create(sd, 1) == 1 &&
                          sim_setup_before_options(sd, argv != nullptr ? argv[0] : "") == 1 &&
                          sim_parse_command_line(sd, argv) == 1 &&
                          sim_examine_program(sd, sd->prog_argv != nullptr ? sd->prog_argv[0] : nullptr, kov) == 1 &&
                          sim_settle_configuration(sd) == 1 && sim_setup_after_options(sd) == 1;
  if (!configured) {
    free_failed_open(sd);
    return nullptr;
  }

  processor_state *cpu = STATE_CPU(sd, 0);
  aarch64_build_logical_immediates();
  install_hooks(cpu);
  aarch64_run_cache_create(cpu);
  // Registered only once the cache exists, so a failed open, which returns earlier, never runs
  // this hook.
  sim_module_add_uninstall(sd, release_run_cache);
  sd->engine.halts_on_request = 1;  // the run loop returns by itself after a single step's halt
  reset_for_open(cpu);
  sim_command_printf(sd, "memory-size 0x8000000");
  return sd;
}

int sim_prepare_run(simulator_state *sd, kov_file *kov, char *const *argv, char *const *) {
  processor_state *cpu = STATE_CPU(sd, 0);
  // Without a program file, execution starts at address 0.
  const u64 start = kov != nullptr ? kov->start_address : 0;
  aarch64_next_pc_write(cpu, start);
  aarch64_pc_advance(cpu);

  // The caller may pass the stored vector itself; freeing it first would leave argv_duplicate
  // reading released memory.
  if (argv != sd->prog_argv) {
    argv_free(sd->prog_argv);
    sd->prog_argv = argv_duplicate(argv);
  }
  if (sim_program_symbols_loaded(sd)) filter_and_sort_symbols(sd);

  aarch64_cpu_reset(cpu, start);
  return 1;
}

void sim_run_processors(simulator_state *sd, int, int, int) { aarch64_run_loop(sd); }

int aarch64_symbol_address_compare(const kov_symbol *a, const kov_symbol *b) {
  // Compares instead of subtracting, because the difference of two 64-bit addresses need not fit
  // in an int.
  const u64 address_a = symbol_address(a), address_b = symbol_address(b);
  return address_a < address_b ? -1 : address_a > address_b ? 1 : 0;
}

// The symbol at the greatest address not above the given one.
const char *aarch64_function_name_at(simulator_state *sd, std::uint64_t address) {
  // Symbols up to lo are at or below the address and those from hi on are above it; -1 and the
  // count stand for "none yet". With symbols at 0x100, 0x200 and 0x300 and address 0x250, mid 1
  // moves lo to 1, mid 2 moves hi to 2, and the symbol at 0x200 is the answer.
  long lo = -1, hi = sd->prog_syms_count;
  while (lo < hi - 1) {
    const long mid = (lo + hi) / 2;
    const u64 mid_address = symbol_address(sd->prog_syms[mid]);
    if (mid_address == address) {
      lo = mid;
      break;
    }
    if (address < mid_address)
      hi = mid;
    else
      lo = mid;
  }
  // lo is still -1 when the table is empty or the address lies below the first symbol. Symbol
  // sizes are not considered, so an address far past the last symbol still gets its name.
  return lo < 0 ? "" : sd->prog_syms[lo]->name;
}
