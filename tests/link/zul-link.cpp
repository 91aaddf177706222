// zul-link: the test link driver from the command line, so that test programs can be linked by it like by any
// linker. Test-only; its options are the few the program tests need.
//   zul-link [--target VECTOR] [-o OUT] [--base ADDRESS] [-shared | -pie] [--gc-sections] [--eh-frame-hdr]
//            [-e SYMBOL] [--symbol NAME=VALUE | NAME=SECTION | NAME=SECTION:end] [--provide ...]
//            [--discard PATTERN] [--keep PATTERN] [--fixed] [--file-alignment N] [-L FOLDER] [--print-check]
//            [--no-check] [--out-implib=FILE] [--in-implib=FILE] [--cmse-implib] [--section-start=NAME=ADDRESS]
//            [ARM and AArch64 stub and erratum options] INPUT...
// Each input is an object, an archive or a shared library. The output is AArch64 ELF unless --target names
// another vector (elf64-x86-64, elf32-x86-64 or elf32-i386, say); for a PE image (pei-x86-64, pei-i386) --base is
// the image base, --fixed leaves the base relocations out and -L names where the inputs' default libraries are.
// --out-implib writes an import library of the output's exported symbols; for ARMv8-M secure code --cmse-implib
// makes it a secure-gateway one and --in-implib gives an earlier link's, whose veneers keep their addresses.
// The layout runs the output's stub steps as a linker does; the ARM options are --fix-cortex-a8[=auto],
// --vfp11-denorm-fix=default|none|scalar|vector, --fix-stm32l4xx-629360[=default|all|none], --no-fix-arm1176,
// --pic-veneer, --use-blx, --target1-rel, --target1-abs, --target2=rel|abs|got-rel, --fix-v4bx,
// --fix-v4bx-interworking, --be8, --no-merge-exidx-entries and --stub-group-size=N; the AArch64 ones
// --fix-cortex-a53-835769, --fix-cortex-a53-843419[=full|adr|adrp] and --pic-veneer.
// The relocation checker runs on the output; with --print-check its counts are printed, and --no-check leaves it
// out (to time the link alone). The exit status is 0 when the link succeeded and every field is right.
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include "kov/elfxx-aarch64.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// NAME=VALUE (a number), NAME=SECTION (its start) or NAME=SECTION:end.
bool parse_symbol(const std::string& text, bool provide, linkdrv::symbol_definition& d) {
  size_t equal = text.find('=');
  if (equal == std::string::npos || equal == 0 || equal + 1 == text.size()) return false;
  d.name = text.substr(0, equal);
  d.provide = provide;
  std::string value = text.substr(equal + 1);
  if (value[0] >= '0' && value[0] <= '9') {
    char* end = nullptr;
    d.value = std::strtoull(value.c_str(), &end, 0);
    return *end == '\0';
  }
  size_t colon = value.find(':');
  d.section = value.substr(0, colon);
  if (colon != std::string::npos) {
    if (value.substr(colon + 1) != "end") return false;
    d.at_end = true;
  }
  return true;
}

// The value after "OPTION=", or null when the argument is not that option with a value.
const char* value_of(const std::string& argument, const char* option) {
  const size_t n = std::strlen(option);
  return argument.size() > n + 1 && argument.compare(0, n, option) == 0 && argument[n] == '='
             ? argument.c_str() + n + 1
             : nullptr;
}

// One of the stub and erratum options; false when the argument is none of them or its value is not known.
bool parse_stub_option(const std::string& a, linkdrv::settings& s) {
  linkdrv::settings::arm_steps& arm = s.arm;
  struct named {
    const char* name;
    int value;
  };
  auto pick = [](const char* value, std::initializer_list<named> names, int* out) {
    for (const named& n : names)
      if (std::strcmp(value, n.name) == 0) return *out = n.value, true;
    return false;
  };
  int picked = 0;
  const char* v = nullptr;
  if (a == "--fix-cortex-a8") arm.cortex_a8_fix = 1;
  else if (a == "--fix-cortex-a8=auto") arm.cortex_a8_fix = -1;
  else if ((v = value_of(a, "--vfp11-denorm-fix")) != nullptr) {
    if (!pick(v, {{"default", ARM_VFP11_DEFAULT}, {"none", ARM_VFP11_NONE}, {"scalar", ARM_VFP11_SCALAR},
                  {"vector", ARM_VFP11_VECTOR}}, &picked))
      return false;
    arm.vfp11_fix = static_cast<arm_vfp11_fix>(picked);
  } else if (a == "--fix-stm32l4xx-629360") arm.stm32l4xx_fix = ARM_STM32L4XX_DEFAULT;
  else if ((v = value_of(a, "--fix-stm32l4xx-629360")) != nullptr) {
    if (!pick(v, {{"default", ARM_STM32L4XX_DEFAULT}, {"all", ARM_STM32L4XX_ALL}, {"none", ARM_STM32L4XX_NONE}},
              &picked))
      return false;
    arm.stm32l4xx_fix = static_cast<arm_stm32l4xx_fix>(picked);
  } else if (a == "--no-fix-arm1176") arm.arm1176_fix = false;
  else if (a == "--pic-veneer") arm.pic_stubs = s.aarch64.pic_stubs = true;
  else if (a == "--use-blx") arm.use_blx = true;
  else if (a == "--target1-rel") arm.target1_relative = true;
  else if (a == "--target1-abs") arm.target1_relative = false;
  else if ((v = value_of(a, "--target2")) != nullptr) {
    if (!pick(v, {{"rel", 0}, {"abs", 0}, {"got-rel", 0}}, &picked)) return false;
    arm.target2 = v;
  } else if (a == "--fix-v4bx") arm.v4bx = 1;
  else if (a == "--fix-v4bx-interworking") arm.v4bx = 2;
  else if (a == "--be8") arm.be8 = true;
  else if (a == "--no-merge-exidx-entries") arm.merge_unwind_entries = false;
  else if ((v = value_of(a, "--stub-group-size")) != nullptr) {
    char* end = nullptr;
    arm.stub_group_size = std::strtoll(v, &end, 0);
    if (*end != '\0' || arm.stub_group_size == 0) return false;
  } else if (a == "--fix-cortex-a53-835769") s.aarch64.erratum_835769_fix = true;
  else if (a == "--fix-cortex-a53-843419") s.aarch64.erratum_843419_fix = AARCH64_843419_ADR | AARCH64_843419_ADRP;
  else if ((v = value_of(a, "--fix-cortex-a53-843419")) != nullptr) {
    if (!pick(v, {{"full", AARCH64_843419_ADR | AARCH64_843419_ADRP}, {"adr", AARCH64_843419_ADR},
                  {"adrp", AARCH64_843419_ADRP}}, &picked))
      return false;
    s.aarch64.erratum_843419_fix = picked;
  } else return false;
  return true;
}

// NAME=ADDRESS: where an output section goes.
bool parse_section_start(const char* text, linkdrv::settings& s) {
  const char* equal = std::strchr(text, '=');
  if (equal == nullptr || equal == text || equal[1] == '\0') return false;
  char* end = nullptr;
  const uint64_t address = std::strtoull(equal + 1, &end, 0);
  if (*end != '\0') return false;
  s.section_start[std::string(text, static_cast<size_t>(equal - text))] = address;
  return true;
}

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--target VECTOR] [-o OUT] [--base ADDRESS] [-shared | -pie] [--gc-sections]\n"
               "       [--eh-frame-hdr] [-e SYMBOL] [--symbol NAME=VALUE|NAME=SECTION[:end]] [--provide ...]\n"
               "       [--discard PATTERN] [--keep PATTERN] [--fixed] [--file-alignment N] [-L FOLDER] [--print-check]\n"
               "       [--no-check] [--out-implib=FILE] [--in-implib=FILE] [--cmse-implib]\n"
               "       [--section-start=NAME=ADDRESS] [ARM and AArch64 stub and erratum options] INPUT...\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  linkdrv::settings s;
  s.vector = "elf64-littleaarch64";
  s.output_name = "a.out";
  bool print_check = false;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "-o" && (v = next())) s.output_name = v;
    else if (a == "--target" && (v = next())) s.vector = v;
    else if (a == "--base" && (v = next())) s.base_address = s.pe.image_base = std::strtoull(v, nullptr, 0);
    else if (a == "--fixed") s.pe.fixed = true;
    else if (a == "--file-alignment" && (v = next())) s.pe.file_alignment = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
    else if (a == "-L" && (v = next())) s.pe.library_paths.push_back(v);
    else if (a == "-shared") s.kind = linkdrv::output_kind::shared;
    else if (a == "-pie") s.kind = linkdrv::output_kind::pie;
    else if (a == "--gc-sections") s.gc_sections = true;
    else if (a == "--eh-frame-hdr") s.eh_frame_hdr = true;
    else if (a == "-e" && (v = next())) s.entry = v;
    else if ((a == "--symbol" || a == "--provide") && (v = next())) {
      linkdrv::symbol_definition d;
      if (!parse_symbol(v, a == "--provide", d)) return usage(argv[0]);
      s.symbols.push_back(d);
    } else if (a == "--discard" && (v = next())) s.discard.push_back(v);
    else if (a == "--keep" && (v = next())) s.keep.push_back(v);
    else if (a == "--print-check") print_check = true;
    else if (a == "--no-check") s.check_relocations = false;
    else if (a.rfind("--out-implib=", 0) == 0) s.out_implib = a.substr(13);
    else if (a.rfind("--in-implib=", 0) == 0) s.in_implib = a.substr(12);
    else if (a == "--cmse-implib") s.cmse_implib = true;
    else if (const char* start = value_of(a, "--section-start"); start != nullptr) {
      if (!parse_section_start(start, s)) return usage(argv[0]);
    } else if (a.rfind("--", 0) == 0 && parse_stub_option(a, s)) continue;
    else if (!a.empty() && a[0] == '-') return usage(argv[0]);
    else inputs.push_back(a);
  }
  if (inputs.empty()) return usage(argv[0]);
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& input : inputs) {
    if (ok && !l.add(input)) {
      std::fprintf(stderr, "zul-link: cannot add %s\n", input.c_str());
      ok = false;
    }
  }
  ok = ok && l.run_final();
  // Which archive members were pulled, the map notices and the sections collection removed are the link's
  // normal course.
  for (const linkdrv::diagnostic& d : l.diagnostics)
    if (d.kind != "member" && d.kind != "map" && d.text.rfind("removing unused section", 0) != 0)
      std::fprintf(stderr, "zul-link: %s%s: %s\n", d.kind.c_str(), d.error ? " (error)" : "", d.text.c_str());
  if (print_check && l.checked != nullptr) std::printf("%s\n", l.checked->summary().c_str());
  return ok ? 0 : 1;
}
