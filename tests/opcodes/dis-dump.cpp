// Prints RISC-V, AVR or WebAssembly code through the disassembler library, for the comparisons with the LLVM
// tools and by hand. Targets print as "0x%llx" (or, with --offsets, as signed offsets from the instruction, the
// form an assembler reads back).
//   dis-dump ARCH [-m MACHINE] [-M OPTIONS] [--offsets] FILE       every instruction of a raw code file
//   dis-dump ARCH [...] --at FILE        the instructions at the addresses read from standard input
//   dis-dump ARCH [...] -                lines "ADDRESS HEXBYTES" from standard input, each on its own
// Output lines: ADDRESS <tab> LENGTH <tab> TEXT (ADDRESS in hexadecimal).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

uint64_t current_pc = 0;
bool print_offsets = false;
unsigned offset_bits = 64;

void print_address(uint64_t address, disassembler_context* context) {
  char buf[40];
  if (print_offsets) {
    uint64_t delta = address - current_pc;
    int64_t offset = offset_bits == 32 ? static_cast<int32_t>(static_cast<uint32_t>(delta)) : static_cast<int64_t>(delta);
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(offset));
  } else {
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(address));
  }
  static_cast<text_capture*>(context->output_stream)->text += buf;
}

std::vector<uint8_t> read_file(const char* name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) {
    std::perror(name);
    std::exit(2);
  }
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

struct printer {
  uint32_t architecture;
  disassembler_function print;
  disassembler_context ctx;
  text_capture out;
  std::vector<uint8_t> bytes;

  printer(uint32_t arch, uint32_t machine, const char* options) : architecture(arch) {
    disassembler_context_init(&ctx, &out, capture_printf);
    ctx.architecture = arch;
    ctx.machine = machine;
    ctx.options_text = options;
    ctx.print_target_address = print_address;
    disassembler_target_setup(&ctx);
    print = disassembler_for_architecture(arch, false, machine, nullptr);
  }
  ~printer() { disassembler_target_release(&ctx); }
  printer(const printer&) = delete;
  printer& operator=(const printer&) = delete;

  // Prints the item at the address of a buffer that starts at base.
  int line(uint64_t address, uint64_t base) {
    ctx.buffer = bytes.data();
    ctx.buffer_address = base;
    ctx.buffer_length = bytes.size();
    out.text.clear();
    current_pc = address;
    int n = print(address, &ctx);
    // The WebAssembly printer ends its data-byte line itself.
    while (!out.text.empty() && out.text.back() == '\n') out.text.pop_back();
    std::printf("%llx\t%d\t%s\n", static_cast<unsigned long long>(address), n, out.text.c_str());
    return n;
  }
};

uint32_t architecture_number(const char* name) {
  if (std::strcmp(name, "riscv") == 0) return 65;
  if (std::strcmp(name, "avr") == 0) return 60;
  if (std::strcmp(name, "wasm32") == 0) return 84;
  std::fprintf(stderr, "unknown architecture %s\n", name);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dis-dump riscv|avr|wasm32 [-m MACHINE] [-M OPTIONS] [--offsets] (FILE | --at FILE | -)\n");
    return 2;
  }
  uint32_t arch = architecture_number(argv[1]);
  uint32_t machine = 0;
  const char* options = nullptr;
  const char* file = nullptr;
  bool at = false;
  bool from_stdin = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) machine = static_cast<uint32_t>(std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "-M") == 0 && i + 1 < argc) options = argv[++i];
    else if (std::strcmp(argv[i], "--offsets") == 0) print_offsets = true;
    else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
      at = true;
      file = argv[++i];
    } else if (std::strcmp(argv[i], "-") == 0) from_stdin = true;
    else file = argv[i];
  }
  offset_bits = machine == 132 ? 32 : 64;
  printer p(arch, machine, options);
  char text[512];
  if (from_stdin) {
    while (std::fgets(text, sizeof text, stdin) != nullptr) {
      char* rest = nullptr;
      uint64_t address = std::strtoull(text, &rest, 16);
      p.bytes = parse_hex(rest);
      p.line(address, address);
    }
    return 0;
  }
  p.bytes = read_file(file);
  if (at) {
    while (std::fgets(text, sizeof text, stdin) != nullptr) p.line(std::strtoull(text, nullptr, 16), 0);
    return 0;
  }
  for (uint64_t pc = 0; pc < p.bytes.size();) {
    int n = p.line(pc, 0);
    pc += n > 0 ? static_cast<uint64_t>(n) : 2;
  }
  return 0;
}
