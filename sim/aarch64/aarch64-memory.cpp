// Typed simulated-memory access of the AArch64 processor, with the memory trace, the heap start and the stack top.
#include <cstring>

#include "sim/aarch64/aarch64-decoded.h"
#include "sim/aarch64/aarch64-internal.h"
#include "sim/common/sim-core.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-trace.h"

namespace {

using u64 = std::uint64_t;

// The model hands the core only the low 32 address bits, and instruction
// address 0, so core fault reports name 0x0 and a fault leaves the PC at 0.
constexpr sim_cia ACCESS_CIA = 0;
// Narrow only at the call into the core. The trace lines and the page fill get the full 64-bit
// address, so a traced address can show upper digits that the core never sees.
inline sim_address core_address(u64 address) { return static_cast<sim_address>(address); }

constexpr u64 STACK_TOP = 0x7ffff00;
constexpr u64 DEFAULT_HEAP_START = 0x7efff00;  // one MiB below the stack top

inline bool memory_trace(processor_state *cpu) { return aarch64_tracing(cpu, TRACE_MEMORY); }

// The memory trace lines are formatted by hand: a traced run prints one for every access. `value_width` is
// the field width of the value ("%8x" pads with blanks), 0 for none.
struct line_builder {
  // Nothing checks for overflow, so a longer message needs a new count. The longest line now is a
  // read with a 16-digit value and a 16-digit address: 8 + 16 + 2 + 1 + 13 + 16 = 56 characters.
  char text[96];
  // Points into this object's own `text`. A copied builder would go on appending to the buffer of
  // the one it was copied from, so keep it a local that is filled and printed in place.
  char *end = text;
  void add(const char *s, std::size_t n) {
    std::memcpy(end, s, n);
    end += n;
  }
  // Takes string literals: N counts the closing NUL, which is left out so that the pieces join up.
  template <std::size_t N>
  void add(const char (&s)[N]) {
    add(s, N - 1);
  }
  // The digits go to a scratch buffer first because their count decides the padding. With width 8,
  // 0x1f gives six blanks and "1f"; a value with more digits than the width is printed whole, and
  // width 0 pads nothing.
  void hex(u64 value, int width = 0) {
    char digits[16];
    const std::size_t n = static_cast<std::size_t>(trace_format_hex(digits, value) - digits);
    for (std::size_t pad = n; pad < static_cast<std::size_t>(width); ++pad) *end++ = ' ';
    add(digits, n);
  }
  void print(processor_state *cpu) {
    // The length is passed along because `text` is never NUL-terminated.
    sim_trace_text_line(CPU_STATE(cpu), cpu, TRACE_MEMORY, text, static_cast<std::size_t>(end - text));
  }
};

// "read of %llx (%d bytes) from %llx", "read of %8x (%d bytes) from %llx" and "write of %llx (%d bytes) to %llx".
void trace_access(processor_state *cpu, bool write, u64 value, int value_width, int size, u64 address) {
  line_builder line;
  if (write) line.add("write of ");
  else line.add("read of ");
  line.hex(value, value_width);
  line.add(" (");
  line.hex(static_cast<u64>(size));  // one digit: 1, 2, 4 or 8
  if (write) line.add(" bytes) to ");
  else line.add(" bytes) from ");
  line.hex(address);
  line.print(cpu);
}

void trace_read64(processor_state *cpu, u64 address, u64 value) {
  if (memory_trace(cpu)) trace_access(cpu, false, value, 0, 8, address);
}

// `value` is an unsigned int, so at most eight digits are printed. Signed callers sign-extend to
// 32 bits first: a byte read of -1 shows as ffffffff.
void trace_read(processor_state *cpu, u64 address, unsigned value, int size) {
  if (memory_trace(cpu)) trace_access(cpu, false, value, 8, size, address);
}

// Unlike the narrow reads, the value is 64 bits wide and unpadded. A signed write of -1 shows
// sixteen f digits whatever its size, while `size` still gives the real byte count.
void trace_write(processor_state *cpu, u64 address, u64 value, int size) {
  if (memory_trace(cpu)) trace_access(cpu, true, value, 0, size, address);
}

// An access wholly inside a direct page of plain RAM is a copy of host bytes; there is no trace to print (the
// pages are emptied under the memory and core traces) and no fault possible. Any other access goes to the memory core,
// and a successful one lets its page join the direct pages.
template <typename T>
inline bool read_direct(processor_state *cpu, u64 address, T &value) {
  // Set by the lookup, and used only once that has returned true.
  unsigned char *host;
  if (!aarch64_direct_read(cpu, address, sizeof(T), host)) return false;
  // memcpy rather than a typed load, since the simulated address may be unaligned for T. The bytes
  // are taken in host order, without a swap.
  std::memcpy(&value, host, sizeof(T));
  return true;
}

// False means that nothing has been stored yet, and the caller must do the whole write through the
// core.
template <typename T>
inline bool write_direct(processor_state *cpu, u64 address, const T &value) {
  unsigned char *host;
  if (!aarch64_direct_write(cpu, address, sizeof(T), host)) return false;
  std::memcpy(host, &value, sizeof(T));
  return true;
}

// The flag tells the page fill which kind of access went through: false for a read, true for a
// write. Call these after the core access, not before it.
inline void after_core_read(processor_state *cpu, u64 address) { aarch64_data_page_fill(cpu, false, address); }
inline void after_core_write(processor_state *cpu, u64 address) { aarch64_data_page_fill(cpu, true, address); }

// Prints only under the memory trace and does not stop the run; a caller for which the error is
// fatal must halt by itself.
void trace_error(processor_state *cpu, const char *what, u64 address) {
  if (memory_trace(cpu))
    aarch64_trace(cpu, TRACE_MEMORY, "ERROR: %s: %llx", what, static_cast<unsigned long long>(address));
}

}  // namespace

// The pattern of the scalar reads: try the direct page, else read through the core, trace, then
// offer the page. The trace line has to follow the core read because it shows the value.
std::uint64_t aarch64_mem_read_u64(processor_state *cpu, std::uint64_t address) {
  u64 direct;
  if (read_direct(cpu, address, direct)) return direct;
  const u64 value = sim_core_read_unaligned_8(cpu, ACCESS_CIA, READ_MAP, core_address(address));
  trace_read64(cpu, address, value);
  after_core_read(cpu, address);
  return value;
}

// The cast keeps the bits, so the trace line is the same as that of the unsigned read.
std::int64_t aarch64_mem_read_s64(processor_state *cpu, std::uint64_t address) {
  return static_cast<std::int64_t>(aarch64_mem_read_u64(cpu, address));
}

std::uint32_t aarch64_mem_read_u32(processor_state *cpu, std::uint64_t address) {
  std::uint32_t direct;
  if (read_direct(cpu, address, direct)) return direct;
  const std::uint32_t value = sim_core_read_unaligned_4(cpu, ACCESS_CIA, READ_MAP, core_address(address));
  trace_read(cpu, address, value, 4);
  after_core_read(cpu, address);
  return value;
}

std::int32_t aarch64_mem_read_s32(processor_state *cpu, std::uint64_t address) {
  std::int32_t direct;
  if (read_direct(cpu, address, direct)) return direct;
  const auto value = static_cast<std::int32_t>(sim_core_read_unaligned_4(cpu, ACCESS_CIA, READ_MAP, core_address(address)));
  // Through unsigned, so that a negative value is not widened to sixteen digits: -2 prints as
  // fffffffe.
  trace_read(cpu, address, static_cast<unsigned>(value), 4);
  after_core_read(cpu, address);
  return value;
}

std::uint16_t aarch64_mem_read_u16(processor_state *cpu, std::uint64_t address) {
  std::uint16_t direct;
  if (read_direct(cpu, address, direct)) return direct;
  const std::uint16_t value = sim_core_read_unaligned_2(cpu, ACCESS_CIA, READ_MAP, core_address(address));
  trace_read(cpu, address, value, 2);
  after_core_read(cpu, address);
  return value;
}

std::int16_t aarch64_mem_read_s16(processor_state *cpu, std::uint64_t address) {
  std::int16_t direct;
  if (read_direct(cpu, address, direct)) return direct;
  const auto value = static_cast<std::int16_t>(sim_core_read_unaligned_2(cpu, ACCESS_CIA, READ_MAP, core_address(address)));
  // Widened with its sign before it becomes unsigned: the halfword 0x8000 prints as ffff8000,
  // where the unsigned read prints 8000.
  trace_read(cpu, address, static_cast<unsigned>(static_cast<int>(value)), 2);
  after_core_read(cpu, address);
  return value;
}

std::uint8_t aarch64_mem_read_u8(processor_state *cpu, std::uint64_t address) {
  std::uint8_t direct;
  if (read_direct(cpu, address, direct)) return direct;
  const std::uint8_t value = sim_core_read_byte(cpu, ACCESS_CIA, READ_MAP, core_address(address));
  trace_read(cpu, address, value, 1);
  after_core_read(cpu, address);
  return value;
}

std::int8_t aarch64_mem_read_s8(processor_state *cpu, std::uint64_t address) {
  std::int8_t direct;
  if (read_direct(cpu, address, direct)) return direct;
  const auto value = static_cast<std::int8_t>(sim_core_read_byte(cpu, ACCESS_CIA, READ_MAP, core_address(address)));
  // Sign-extended as for the halfword: the byte 0x80 prints as ffffff80.
  trace_read(cpu, address, static_cast<unsigned>(static_cast<int>(value)), 1);
  after_core_read(cpu, address);
  return value;
}

// The direct copy needs all 16 bytes within one direct page; otherwise two 8-byte core reads do
// the work, the lower address going to out[0]. Neither path prints a memory trace line here.
void aarch64_mem_read_128(processor_state *cpu, std::uint64_t address, std::uint64_t out[2]) {
  if (unsigned char *host; aarch64_direct_read(cpu, address, 16, host)) {
    std::memcpy(out, host, 16);
    return;
  }
  out[0] = sim_core_read_unaligned_8(cpu, ACCESS_CIA, READ_MAP, core_address(address));
  // The 8 is added before the address is narrowed, so a first half at 0xfffffff8 has its second
  // half at core address 0.
  out[1] = sim_core_read_unaligned_8(cpu, ACCESS_CIA, READ_MAP, core_address(address + 8));
  // Only the page of the first byte is offered, even where the second half lies on the next one.
  after_core_read(cpu, address);
}

// The pattern of the scalar writes. The value is known beforehand, so the trace line comes before
// the store and is printed even if the store then faults.
void aarch64_mem_write_u64(processor_state *cpu, std::uint64_t address, std::uint64_t value) {
  if (write_direct(cpu, address, value)) return;
  trace_write(cpu, address, value, 8);
  sim_core_write_unaligned_8(cpu, ACCESS_CIA, WRITE_MAP, core_address(address), value);
  after_core_write(cpu, address);
}

void aarch64_mem_write_s64(processor_state *cpu, std::uint64_t address, std::int64_t value) {
  aarch64_mem_write_u64(cpu, address, static_cast<u64>(value));
}

void aarch64_mem_write_u32(processor_state *cpu, std::uint64_t address, std::uint32_t value) {
  if (write_direct(cpu, address, value)) return;
  trace_write(cpu, address, value, 4);
  sim_core_write_unaligned_4(cpu, ACCESS_CIA, WRITE_MAP, core_address(address), value);
  after_core_write(cpu, address);
}

void aarch64_mem_write_s32(processor_state *cpu, std::uint64_t address, std::int32_t value) {
  if (write_direct(cpu, address, value)) return;
  // Sign-extended for the trace line only; the store below takes the plain 32-bit pattern.
  trace_write(cpu, address, static_cast<u64>(static_cast<std::int64_t>(value)), 4);
  sim_core_write_unaligned_4(cpu, ACCESS_CIA, WRITE_MAP, core_address(address), static_cast<std::uint32_t>(value));
  after_core_write(cpu, address);
}

void aarch64_mem_write_u16(processor_state *cpu, std::uint64_t address, std::uint16_t value) {
  if (write_direct(cpu, address, value)) return;
  trace_write(cpu, address, value, 2);
  sim_core_write_unaligned_2(cpu, ACCESS_CIA, WRITE_MAP, core_address(address), value);
  after_core_write(cpu, address);
}

void aarch64_mem_write_s16(processor_state *cpu, std::uint64_t address, std::int16_t value) {
  if (write_direct(cpu, address, value)) return;
  trace_write(cpu, address, static_cast<u64>(static_cast<std::int64_t>(value)), 2);
  sim_core_write_unaligned_2(cpu, ACCESS_CIA, WRITE_MAP, core_address(address), static_cast<std::uint16_t>(value));
  after_core_write(cpu, address);
}

void aarch64_mem_write_u8(processor_state *cpu, std::uint64_t address, std::uint8_t value) {
  if (write_direct(cpu, address, value)) return;
  trace_write(cpu, address, value, 1);
  sim_core_write_byte(cpu, ACCESS_CIA, WRITE_MAP, core_address(address), value);
  after_core_write(cpu, address);
}

void aarch64_mem_write_s8(processor_state *cpu, std::uint64_t address, std::int8_t value) {
  if (write_direct(cpu, address, value)) return;
  // A byte of -1 is traced as sixteen f digits with a size of 1, and stored as 0xff.
  trace_write(cpu, address, static_cast<u64>(static_cast<std::int64_t>(value)), 1);
  sim_core_write_byte(cpu, ACCESS_CIA, WRITE_MAP, core_address(address), static_cast<std::uint8_t>(value));
  after_core_write(cpu, address);
}

void aarch64_mem_write_128(processor_state *cpu, std::uint64_t address, const std::uint64_t in[2]) {
  if (unsigned char *host; aarch64_direct_write(cpu, address, 16, host)) {
    std::memcpy(host, in, 16);
    return;
  }
  // One line of its own format covers both halves, printed before either of them is stored.
  if (memory_trace(cpu))
    aarch64_trace(cpu, TRACE_MEMORY, "write of long double %llx %llx to %llx", static_cast<unsigned long long>(in[0]),
                  static_cast<unsigned long long>(in[1]), static_cast<unsigned long long>(address));
  // Two separate stores, lower address first: if the second faults, the first has already been
  // made.
  sim_core_write_unaligned_8(cpu, ACCESS_CIA, WRITE_MAP, core_address(address), in[0]);
  sim_core_write_unaligned_8(cpu, ACCESS_CIA, WRITE_MAP, core_address(address + 8), in[1]);
  after_core_write(cpu, address);
}

// All or nothing for the caller: a return means that the full `length` was read. A zero length
// passes the test and returns 0. Successful block reads are not traced here and do not offer their
// page.
unsigned aarch64_mem_read_block(processor_state *cpu, std::uint64_t address, void *buffer, unsigned length) {
  if (sim_core_read_bytes(CPU_STATE(cpu), cpu, READ_MAP, buffer, core_address(address), length) < length) {
    // A short read may have filled part of the buffer. It is cleared before the halt, which does
    // not come back here.
    std::memset(buffer, 0, length);
    trace_error(cpu, "read of non-existant mem block at", address);
    aarch64_halt(cpu, sim_stopped, SIMSIG_BUS);
  }
  return length;
}

// A device region has no host memory behind it, so an address there is
// refused like an unmapped one.
unsigned char *aarch64_mem_host_pointer(processor_state *cpu, std::uint64_t address) {
  const sim_address a = core_address(address);
  // Looks up a single byte, so the result vouches for that address alone and not for the bytes
  // that follow it.
  memory_mapping *m = sim_core_lookup_mapping(&cpu->core, READ_MAP, a, 1, READ_TRANSFER, 0, cpu, ACCESS_CIA);
  if (m == nullptr || m->buffer == nullptr) {
    trace_error(cpu, "request for non-existant mem addr of", address);
    // Must not return, because `m` may be null and is dereferenced below.
    aarch64_halt(cpu, sim_stopped, SIMSIG_BUS);
  }
  // The offset into the region is masked before it indexes the host buffer. With base 0x1000 and
  // mask 0xfff, address 0x1234 gives buffer + 0x234.
  return static_cast<unsigned char *>(m->buffer) + ((a - m->base) & m->mask);
}

// The heap begins where the program's image ends, taken from the symbol "end" or else "_end". A
// symbol value of -1 means not found.
std::uint64_t aarch64_heap_start(processor_state *cpu) {
  simulator_state *sd = CPU_STATE(cpu);
  std::int64_t end = sim_program_symbol_value(sd, "end");
  if (end == -1) end = sim_program_symbol_value(sd, "_end");
  if (end != -1) return static_cast<u64>(end);
  // Printed on every call that finds neither symbol, including the call made by the stack start.
  sim_io_error_printf(sd, "Unable to find 'end' symbol - using addr based upon stack instead %llx\n",
                      static_cast<unsigned long long>(DEFAULT_HEAP_START));
  return DEFAULT_HEAP_START;
}

// An oversized program is only reported, on the memory trace, and the same stack top is returned.
// A heap start of 0x7ffff00 is reported, 0x7fffeff is not; the default heap start never is.
std::uint64_t aarch64_stack_start(processor_state *cpu) {
  if (aarch64_heap_start(cpu) > STACK_TOP - 1) {
    const u64 heap = aarch64_heap_start(cpu);
    trace_error(cpu, "executable is too big", heap);
  }
  return STACK_TOP;
}
