// kov-copy [-I target] -O target input output: the test-only copier as a program (not installed).
#include "tests/kov/kov-copy.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* input_target = nullptr;
  const char* output_target = nullptr;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (std::strcmp(argv[i], "-I") == 0) input_target = argv[i + 1];
    else if (std::strcmp(argv[i], "-O") == 0) output_target = argv[i + 1];
    else break;
  }
  if (output_target == nullptr || argc - i != 2) {
    std::fprintf(stderr, "usage: kov-copy [-I target] -O target input output\n");
    return 2;
  }
  std::string failure = kovtest::copy_object(argv[i], input_target, argv[i + 1], output_target);
  if (failure.empty()) return 0;
  std::fprintf(stderr, "kov-copy: %s\n", failure.c_str());
  return 1;
}
