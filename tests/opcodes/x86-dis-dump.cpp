// Prints x86 instructions through the disassembler library, one per line with its bytes: from hexadecimal
// arguments or from a raw binary file, for the llvm-mc comparison and by hand.
//   x86-dis-dump [--32|--64|--16] [--intel] [-M options] (--file raw.bin | hexbytes...)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

// Turns hexadecimal text or a whole file into a byte vector, then prints what the x86 disassembler
// makes of it. main gathers the options first and dumps afterwards: a file is walked to its end,
// while each hexadecimal argument gives one instruction. Every dump starts at address 0 with a
// context of its own.
std::vector<uint8_t> parse_hex(const char* text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (const char* p = text; *p != '\0'; ++p)
    if (std::strchr("0123456789abcdefABCDEF", *p) != nullptr) digits += *p;
  // Digits are taken in pairs, so a last unpaired one adds no byte: "abc" gives only 0xab.
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  return bytes;
}

std::vector<uint8_t> read_file(const char* name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return bytes;
  // An int, so that EOF stays distinct from the byte 0xff.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// Prints every instruction of the buffer; `whole` keeps going after the first.
void dump(const std::vector<uint8_t>& bytes, uint32_t machine, const char* options, bool whole) {
  disassembler_context ctx;
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  ctx.architecture = 8;
  ctx.machine = machine;
  ctx.options_text = options;
  // The context only borrows the buffer; the caller's vector has to outlive the loop.
  ctx.buffer = bytes.data();
  ctx.buffer_length = bytes.size();
  disassembler_function print = disassembler_for_architecture(8, false, machine, nullptr);
  for (uint64_t pc = 0; pc < bytes.size();) {
    out.text.clear();
    int n = print(pc, &ctx);
    std::string hex;
    // The second test keeps the byte column inside the buffer whatever length was returned.
    for (int i = 0; i < n && pc + i < bytes.size(); ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x", bytes[pc + i]);
      hex += b;
    }
    std::printf("%6llx %-30s %s\n", static_cast<unsigned long long>(pc), hex.c_str(), out.text.c_str());
    // Without a positive length pc could not advance, so the walk ends after printing that line.
    if (n <= 0 || !whole) break;
    pc += static_cast<uint64_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t machine = 8;
  bool intel = false;
  const char* options = nullptr;
  const char* file = nullptr;
  std::vector<const char*> hex;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--32") == 0) machine = 4;
    else if (std::strcmp(argv[i], "--64") == 0) machine = 8;
    else if (std::strcmp(argv[i], "--16") == 0) machine = 2;
    else if (std::strcmp(argv[i], "--intel") == 0) intel = true;
    else if (std::strcmp(argv[i], "-M") == 0 && i + 1 < argc) options = argv[++i];
    else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) file = argv[++i];
    else hex.push_back(argv[i]);
  }
  // Bit 0 selects Intel syntax, turning 8 into 9. Setting it after the loop makes the order of
  // --intel and the mode switches irrelevant, since those assign the whole value.
  if (intel) machine |= 1;
  if (file != nullptr) dump(read_file(file), machine, options, true);
  for (const char* h : hex) dump(parse_hex(h), machine, options, false);
  return 0;
}
