// Semihosting: the HLT #0xF000 calls through which a simulated program writes to the console, reads the clock and exits.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sim/aarch64/aarch64-internal.h"
#include "sim/common/sim-io.h"

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

enum semihosting_operation : u32 {
  SYS_OPEN = 1,
  SYS_CLOSE = 2,
  SYS_WRITE = 5,
  SYS_ISTTY = 9,
  SYS_CLOCK = 16,
  SYS_ERRNO = 19,
  SYS_GET_CMDLINE = 21,
  SYS_HEAPINFO = 22,
  SYS_EXIT = 24,
};

constexpr u64 ADP_STOPPED_APPLICATION_EXIT = 0x20026;
constexpr unsigned WRITE_LIMIT = 1280;
constexpr unsigned NAME_LIMIT = 256;

// Handles answered by opening ":tt"; runtimes expect 0, 1, 2 for their
// standard streams. It lives for the process and is never reset.
std::int32_t open_counter = 0;

inline bool syscall_trace(processor_state *cpu) { return aarch64_tracing(cpu, TRACE_SYSCALL); }

// The error console takes formatted text, in which a zero byte would end a
// "%.*s" argument: the runs between zero bytes go as text, each zero byte as
// a character of its own, so that every byte arrives.
void write_error_console(simulator_state *sd, const char *bytes, unsigned length) {
  unsigned i = 0;
  while (i < length) {
    const void *zero = std::memchr(bytes + i, 0, length - i);
    const unsigned run = zero != nullptr ? static_cast<unsigned>(static_cast<const char *>(zero) - (bytes + i)) : length - i;
    if (run != 0) sim_io_error_printf(sd, "%.*s", static_cast<int>(run), bytes + i);
    i += run;
    if (i < length) {
      sim_io_error_printf(sd, "%c", '\0');
      ++i;
    }
  }
}

inline u64 parameter(processor_state *cpu, unsigned index) {
  return aarch64_mem_read_u64(cpu, aarch64_gpr_read_u64(cpu, 1, AARCH64_R31_IS_ZR) + 8 * index);
}

inline void answer(processor_state *cpu, std::int32_t result) {
  aarch64_gpr_write(cpu, 0, AARCH64_R31_IS_ZR, static_cast<u64>(static_cast<std::int64_t>(result)));
}

// Open supports only the console: the name ":tt" answers the next handle of
// the counter; any other file is not opened, so it answers -1 and the
// counter is left alone.
std::int32_t open_file(processor_state *cpu) {
  const u64 name_address = parameter(cpu, 0);
  const u64 name_length = parameter(cpu, 2);
  char name[NAME_LIMIT] = {};
  bool is_console = false;
  if (name_length == 3) {
    aarch64_mem_read_block(cpu, name_address, name, 3);
    is_console = std::memcmp(name, ":tt", 3) == 0;
  }
  const std::int32_t result = is_console ? open_counter++ : -1;
  if (syscall_trace(cpu)) aarch64_trace(cpu, TRACE_SYSCALL, " AngelSVC: Open file %d", result);
  return result;
}

// Writes exactly `length` bytes, copied through the memory core so that a
// buffer running into unmapped memory stops the run instead of reading the host.
std::int32_t write_bytes(processor_state *cpu) {
  const u64 handle = parameter(cpu, 0);
  const u64 buffer = parameter(cpu, 1);
  const u64 length = parameter(cpu, 2);
  if (syscall_trace(cpu))
    aarch64_trace(cpu, TRACE_SYSCALL, "write of %llx bytes from %llx on descriptor %llx",
                  static_cast<unsigned long long>(length), static_cast<unsigned long long>(buffer),
                  static_cast<unsigned long long>(handle));
  if (length > WRITE_LIMIT) {
    if (syscall_trace(cpu))
      aarch64_trace(cpu, TRACE_SYSCALL, " AngelSVC: Write: Suspiciously long write: %ld", static_cast<long>(length));
    aarch64_halt(cpu, sim_stopped, SIMSIG_BUS);
  }
  if (handle != 1 && handle != 2) {
    if (syscall_trace(cpu))
      aarch64_trace(cpu, TRACE_SYSCALL, " AngelSVC: Write: Unexpected file handle: %d", static_cast<int>(handle));
    aarch64_halt(cpu, sim_stopped, SIMSIG_ABRT);
  }
  char bytes[WRITE_LIMIT];
  const unsigned n = static_cast<unsigned>(length);
  if (n != 0) aarch64_mem_read_block(cpu, buffer, bytes, n);
  if (handle == 1) {
    std::fwrite(bytes, 1, n, stdout);
  } else {
    std::fflush(stdout);  // what the program wrote before stays before on a shared terminal
    write_error_console(CPU_STATE(cpu), bytes, n);
  }
  return 0;
}

// The command line is empty: one zero byte when the buffer holds at least
// one, and a length of 0.
std::int32_t command_line(processor_state *cpu) {
  if (syscall_trace(cpu)) aarch64_trace(cpu, TRACE_SYSCALL, " AngelSVC: Get Command Line");
  const u64 buffer = parameter(cpu, 0);
  const u64 length = parameter(cpu, 1);
  if (length >= 1) aarch64_mem_write_u8(cpu, buffer, 0);
  aarch64_mem_write_u64(cpu, aarch64_gpr_read_u64(cpu, 1, AARCH64_R31_IS_ZR) + 8, 0);
  return 0;
}

std::int32_t heap_information(processor_state *cpu) {
  if (syscall_trace(cpu)) aarch64_trace(cpu, TRACE_SYSCALL, " AngelSVC: Get Heap Info");
  const u64 block = parameter(cpu, 0);
  const u64 heap = aarch64_heap_start(cpu), stack = aarch64_stack_start(cpu);
  aarch64_mem_write_u64(cpu, block, heap);
  aarch64_mem_write_u64(cpu, block + 8, stack);
  aarch64_mem_write_u64(cpu, block + 16, heap);
  aarch64_mem_write_u64(cpu, block + 24, stack);
  return 0;
}

// Centiseconds of processor time.
std::int32_t clock_centiseconds(processor_state *cpu) {
  if (syscall_trace(cpu)) aarch64_trace(cpu, TRACE_SYSCALL, " AngelSVC: Get Clock");
  const std::clock_t ticks = std::clock();
  return static_cast<std::int32_t>(static_cast<long double>(ticks) * 100 / CLOCKS_PER_SEC);
}

[[noreturn]] void exit_program(processor_state *cpu) {
  const u64 type = parameter(cpu, 0);
  const u64 state = parameter(cpu, 1);
  if (syscall_trace(cpu))
    aarch64_trace(cpu, TRACE_SYSCALL, "Angel Exception: type 0x%llx state %llx", static_cast<unsigned long long>(type),
                  static_cast<unsigned long long>(state));
  std::fflush(stdout);
  if (type == ADP_STOPPED_APPLICATION_EXIT)
    aarch64_halt(cpu, sim_exited, static_cast<std::int32_t>(static_cast<u32>(state)));
  aarch64_halt(cpu, sim_stopped, SIMSIG_INT);
}

}  // namespace

void aarch64_semihosting(processor_state *cpu) {
  const u32 operation = aarch64_gpr_read_u32(cpu, 0, AARCH64_R31_IS_ZR);
  std::int32_t result = 0;
  switch (operation) {
    case SYS_OPEN: result = open_file(cpu); break;
    case SYS_CLOSE:
      if (syscall_trace(cpu))
        aarch64_trace(cpu, TRACE_SYSCALL, " AngelSVC: Close file %d",
                      static_cast<int>(aarch64_gpr_read_u32(cpu, 1, AARCH64_R31_IS_ZR)));
      break;
    case SYS_WRITE: result = write_bytes(cpu); break;
    case SYS_ISTTY:
      if (syscall_trace(cpu)) aarch64_trace(cpu, TRACE_SYSCALL, " AngelSVC: IsTTY ?");
      result = 1;
      break;
    case SYS_CLOCK: result = clock_centiseconds(cpu); break;
    case SYS_ERRNO:
      if (syscall_trace(cpu)) aarch64_trace(cpu, TRACE_SYSCALL, " AngelSVC: Get Errno");
      break;
    case SYS_GET_CMDLINE: result = command_line(cpu); break;
    case SYS_HEAPINFO: result = heap_information(cpu); break;
    case SYS_EXIT: exit_program(cpu);
    default:
      if (syscall_trace(cpu)) aarch64_trace(cpu, TRACE_SYSCALL, " HLT [Unknown angel %x]", operation);
      aarch64_halt(cpu, sim_stopped, SIMSIG_TRAP);
  }
  answer(cpu, result);
}
