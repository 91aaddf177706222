// ELF format constants: identification bytes, types, flags and special indices of the ELF records.
#pragma once

#include <cstdint>

namespace elf {

// e_ident
inline constexpr unsigned EI_CLASS = 4;
inline constexpr unsigned EI_DATA = 5;
inline constexpr unsigned EI_VERSION = 6;
inline constexpr unsigned EI_OSABI = 7;
inline constexpr unsigned EI_ABIVERSION = 8;
inline constexpr unsigned EI_NIDENT = 16;
inline constexpr uint8_t ELFCLASS32 = 1;
inline constexpr uint8_t ELFCLASS64 = 2;
inline constexpr uint8_t ELFDATA2LSB = 1;
inline constexpr uint8_t ELFDATA2MSB = 2;
inline constexpr uint8_t EV_CURRENT = 1;
inline constexpr uint8_t ELFOSABI_NONE = 0;
inline constexpr uint8_t ELFOSABI_ZUL = 3;
inline constexpr uint8_t ELFOSABI_FREEBSD = 9;
inline constexpr uint8_t ELFOSABI_CLOUDABI = 17;

// e_type
inline constexpr uint16_t ET_NONE = 0;
inline constexpr uint16_t ET_REL = 1;
inline constexpr uint16_t ET_EXEC = 2;
inline constexpr uint16_t ET_DYN = 3;
inline constexpr uint16_t ET_CORE = 4;

// e_machine
inline constexpr uint16_t EM_NONE = 0;
inline constexpr uint16_t EM_SPARC = 2;
inline constexpr uint16_t EM_386 = 3;
inline constexpr uint16_t EM_486 = 6;
inline constexpr uint16_t EM_ARM = 40;
inline constexpr uint16_t EM_X86_64 = 62;
inline constexpr uint16_t EM_AARCH64 = 183;
inline constexpr uint16_t EM_RISCV = 243;

// Special section indices as the internal symbol record keeps them (file values 0xff00.. widened).
inline constexpr uint32_t SHN_UNDEF = 0;
inline constexpr uint32_t SHN_LORESERVE = 0xffffff00;
inline constexpr uint32_t SHN_ABS = 0xfffffff1;
inline constexpr uint32_t SHN_COMMON = 0xfffffff2;
inline constexpr uint32_t SHN_XINDEX = 0xffffffff;
// ... and as they stand in the 16-bit file fields.
inline constexpr uint16_t FILE_SHN_LORESERVE = 0xff00;
inline constexpr uint16_t FILE_SHN_XINDEX = 0xffff;
inline constexpr uint32_t PN_XNUM = 0xffff;

// sh_type
inline constexpr uint32_t SHT_NULL = 0;
inline constexpr uint32_t SHT_PROGBITS = 1;
inline constexpr uint32_t SHT_SYMTAB = 2;
inline constexpr uint32_t SHT_STRTAB = 3;
inline constexpr uint32_t SHT_RELA = 4;
inline constexpr uint32_t SHT_HASH = 5;
inline constexpr uint32_t SHT_DYNAMIC = 6;
inline constexpr uint32_t SHT_NOTE = 7;
inline constexpr uint32_t SHT_NOBITS = 8;
inline constexpr uint32_t SHT_REL = 9;
inline constexpr uint32_t SHT_SHLIB = 10;
inline constexpr uint32_t SHT_DYNSYM = 11;
inline constexpr uint32_t SHT_INIT_ARRAY = 14;
inline constexpr uint32_t SHT_FINI_ARRAY = 15;
inline constexpr uint32_t SHT_PREINIT_ARRAY = 16;
inline constexpr uint32_t SHT_GROUP = 17;
inline constexpr uint32_t SHT_SYMTAB_SHNDX = 18;
inline constexpr uint32_t SHT_LOOS = 0x60000000;
inline constexpr uint32_t SHT_SECONDARY_RELOC = 0x60000004;
inline constexpr uint32_t SHT_ZUL_ATTRIBUTES = 0x6ffffff5;
inline constexpr uint32_t SHT_ZUL_HASH = 0x6ffffff6;
inline constexpr uint32_t SHT_ZUL_LIBLIST = 0x6ffffff7;
inline constexpr uint32_t SHT_ZUL_VERDEF = 0x6ffffffd;
inline constexpr uint32_t SHT_ZUL_VERNEED = 0x6ffffffe;
inline constexpr uint32_t SHT_ZUL_VERSYM = 0x6fffffff;
inline constexpr uint32_t SHT_HIOS = 0x6fffffff;
inline constexpr uint32_t SHT_LOPROC = 0x70000000;
inline constexpr uint32_t SHT_ARM_ATTRIBUTES = 0x70000003;
inline constexpr uint32_t SHT_AARCH64_ATTRIBUTES = 0x70000003;
inline constexpr uint32_t SHT_HIPROC = 0x7fffffff;
inline constexpr uint32_t SHT_LOUSER = 0x80000000;

// sh_flags
inline constexpr uint64_t SHF_WRITE = 0x1;
inline constexpr uint64_t SHF_ALLOC = 0x2;
inline constexpr uint64_t SHF_EXECINSTR = 0x4;
inline constexpr uint64_t SHF_MERGE = 0x10;
inline constexpr uint64_t SHF_STRINGS = 0x20;
inline constexpr uint64_t SHF_INFO_LINK = 0x40;
inline constexpr uint64_t SHF_LINK_ORDER = 0x80;
inline constexpr uint64_t SHF_OS_NONCONFORMING = 0x100;
inline constexpr uint64_t SHF_GROUP = 0x200;
inline constexpr uint64_t SHF_TLS = 0x400;
inline constexpr uint64_t SHF_COMPRESSED = 0x800;
inline constexpr uint64_t SHF_ZUL_RETAIN = 0x200000;
inline constexpr uint64_t SHF_ZUL_MBIND = 0x1000000;
inline constexpr uint64_t SHF_EXCLUDE = 0x80000000;

inline constexpr uint32_t GRP_COMDAT = 1;

// p_type and p_flags
inline constexpr uint32_t PT_NULL = 0;
inline constexpr uint32_t PT_LOAD = 1;
inline constexpr uint32_t PT_DYNAMIC = 2;
inline constexpr uint32_t PT_INTERP = 3;
inline constexpr uint32_t PT_NOTE = 4;
inline constexpr uint32_t PT_SHLIB = 5;
inline constexpr uint32_t PT_PHDR = 6;
inline constexpr uint32_t PT_TLS = 7;
inline constexpr uint32_t PT_ZUL_EH_FRAME = 0x6474e550;
inline constexpr uint32_t PT_ZUL_STACK = 0x6474e551;
inline constexpr uint32_t PT_ZUL_RELRO = 0x6474e552;
inline constexpr uint32_t PT_ZUL_PROPERTY = 0x6474e553;
inline constexpr uint32_t PF_X = 1;
inline constexpr uint32_t PF_W = 2;
inline constexpr uint32_t PF_R = 4;

// Symbol binding, type and visibility
inline constexpr uint8_t STB_LOCAL = 0;
inline constexpr uint8_t STB_GLOBAL = 1;
inline constexpr uint8_t STB_WEAK = 2;
inline constexpr uint8_t STB_ZUL_UNIQUE = 10;
inline constexpr uint8_t STT_NOTYPE = 0;
inline constexpr uint8_t STT_OBJECT = 1;
inline constexpr uint8_t STT_FUNC = 2;
inline constexpr uint8_t STT_SECTION = 3;
inline constexpr uint8_t STT_FILE = 4;
inline constexpr uint8_t STT_COMMON = 5;
inline constexpr uint8_t STT_TLS = 6;
inline constexpr uint8_t STT_RELOC_EXPR = 8;
inline constexpr uint8_t STT_SIGNED_RELOC_EXPR = 9;
inline constexpr uint8_t STT_ZUL_IFUNC = 10;
inline constexpr uint8_t STV_DEFAULT = 0;
inline constexpr uint8_t STV_INTERNAL = 1;
inline constexpr uint8_t STV_HIDDEN = 2;
inline constexpr uint8_t STV_PROTECTED = 3;

constexpr uint8_t st_bind(uint8_t info) { return info >> 4; }
constexpr uint8_t st_type(uint8_t info) { return info & 0xf; }
constexpr uint8_t st_visibility(uint8_t other) { return other & 3; }

// Notes
inline constexpr uint32_t NT_ZUL_BUILD_ID = 3;
inline constexpr uint32_t NT_ZUL_PROPERTY_TYPE_0 = 5;
inline constexpr uint32_t NT_STAPSDT = 3;
inline constexpr uint32_t NT_PRSTATUS = 1;
inline constexpr uint32_t NT_PRPSINFO = 3;

// Dynamic tags used by the readers
inline constexpr uint64_t DT_NULL = 0;
// Dynamic tags the linker writes
inline constexpr uint64_t DT_NEEDED = 1;
inline constexpr uint64_t DT_PLTRELSZ = 2;
inline constexpr uint64_t DT_PLTGOT = 3;
inline constexpr uint64_t DT_HASH = 4;
inline constexpr uint64_t DT_STRTAB = 5;
inline constexpr uint64_t DT_SYMTAB = 6;
inline constexpr uint64_t DT_RELA = 7;
inline constexpr uint64_t DT_RELASZ = 8;
inline constexpr uint64_t DT_RELAENT = 9;
inline constexpr uint64_t DT_STRSZ = 10;
inline constexpr uint64_t DT_SYMENT = 11;
inline constexpr uint64_t DT_INIT = 12;
inline constexpr uint64_t DT_FINI = 13;
inline constexpr uint64_t DT_SONAME = 14;
inline constexpr uint64_t DT_RPATH = 15;
inline constexpr uint64_t DT_SYMBOLIC = 16;
inline constexpr uint64_t DT_REL = 17;
inline constexpr uint64_t DT_RELSZ = 18;
inline constexpr uint64_t DT_RELENT = 19;
inline constexpr uint64_t DT_PLTREL = 20;
inline constexpr uint64_t DT_DEBUG = 21;
inline constexpr uint64_t DT_TEXTREL = 22;
inline constexpr uint64_t DT_JMPREL = 23;
inline constexpr uint64_t DT_BIND_NOW = 24;
inline constexpr uint64_t DT_INIT_ARRAY = 25;
inline constexpr uint64_t DT_FINI_ARRAY = 26;
inline constexpr uint64_t DT_INIT_ARRAYSZ = 27;
inline constexpr uint64_t DT_FINI_ARRAYSZ = 28;
inline constexpr uint64_t DT_RUNPATH = 29;
inline constexpr uint64_t DT_FLAGS = 30;
inline constexpr uint64_t DT_PREINIT_ARRAY = 32;
inline constexpr uint64_t DT_PREINIT_ARRAYSZ = 33;
inline constexpr uint64_t DT_ZUL_FLAGS_1 = 0x6ffffdf4;
inline constexpr uint64_t DT_ZUL_HASH = 0x6ffffef5;
inline constexpr uint64_t DT_TLSDESC_PLT = 0x6ffffef6;
inline constexpr uint64_t DT_TLSDESC_GOT = 0x6ffffef7;
inline constexpr uint64_t DT_DEPAUDIT = 0x6ffffefb;
inline constexpr uint64_t DT_AUDIT = 0x6ffffefc;
inline constexpr uint64_t DT_VERSYM = 0x6ffffff0;
inline constexpr uint64_t DT_RELACOUNT = 0x6ffffff9;
inline constexpr uint64_t DT_RELCOUNT = 0x6ffffffa;
inline constexpr uint64_t DT_FLAGS_1 = 0x6ffffffb;
inline constexpr uint64_t DT_VERDEF = 0x6ffffffc;
inline constexpr uint64_t DT_VERDEFNUM = 0x6ffffffd;
inline constexpr uint64_t DT_VERNEED = 0x6ffffffe;
inline constexpr uint64_t DT_VERNEEDNUM = 0x6fffffff;
inline constexpr uint64_t DT_AUXILIARY = 0x7ffffffd;
inline constexpr uint64_t DT_FILTER = 0x7fffffff;
// DT_FLAGS and DT_FLAGS_1 bits
inline constexpr uint64_t DF_SYMBOLIC = 0x2;
inline constexpr uint64_t DF_TEXTREL = 0x4;
inline constexpr uint64_t DF_BIND_NOW = 0x8;
inline constexpr uint64_t DF_STATIC_TLS = 0x10;
inline constexpr uint64_t DF_1_NODELETE = 0x8;
inline constexpr uint64_t DF_1_INITFIRST = 0x20;
inline constexpr uint64_t DF_1_NOOPEN = 0x40;
inline constexpr uint64_t DF_1_PIE = 0x08000000;
inline constexpr uint64_t DT_AARCH64_BTI_PLT = 0x70000001;
inline constexpr uint64_t DT_AARCH64_PAC_PLT = 0x70000003;

// Version records
inline constexpr uint16_t VER_FLG_BASE = 1;
inline constexpr uint16_t VER_FLG_WEAK = 2;
inline constexpr uint16_t VERSYM_HIDDEN = 0x8000;
inline constexpr uint16_t VERSYM_VERSION = 0x7fff;

}  // namespace elf
