// Unit tests of the ELF read side and the AArch64 ELF targets.
#include <gtest/gtest.h>

#include "kov/elf64-aarch64.h"

TEST(ElfHash, SysvAndZul) {
  EXPECT_EQ(elf_sysv_hash(""), 0u);
  EXPECT_EQ(elf_sysv_hash("a"), 0x61u);
  EXPECT_EQ(elf_zul_hash(""), 5381u);
  EXPECT_EQ(elf_zul_hash("a"), 177670u);
}
