// Stabs section linking: one shared string table, repeated header-file stabs excluded, dropped functions removed.
#pragma once

#include "kov/kov.h"

struct kov_stabs_exclusion;

// The state of one link's stabs: the merged ".stabstr" strings (the empty string first, at offset 0), the
// header files seen with their variants, and the output ".stabstr" section (made with the first ".stab").
struct kov_stabs_link_info {
  kov_strtab* strings;
  kov_hash_table includes;
  kov_section* stabstr;
};

// What the link does to one input ".stab" section (on its file's pool).
struct kov_stabs_section_info {
  kov_stabs_exclusion* exclusions;
  uint64_t* cumulative_skip;  // per entry, bytes removed before it; null while nothing is removed
  uint64_t* string_offsets;   // per entry, its offset in the merged strings; KOV_STAB_DROPPED when it is dropped
  uint64_t entry_count;
};

inline constexpr uint64_t KOV_STAB_DROPPED = ~uint64_t{0};

// Called for the value field of an entry (its offset in the section): whether the relocation there refers to a
// symbol of a discarded section.
using kov_stabs_deleted_fn = bool (*)(uint64_t value_offset, void* cookie);

// Adds an input ".stab" section with its ".stabstr": its strings go into the merged table and repeated copies of
// a header file's entries are dropped. *info receives the section's record (left null when the section is left
// alone). string_offset, when given, carries the string base of the next compilation unit between calls.
bool kov_stabs_merge_section(kov_file* file, kov_stabs_link_info* link, kov_section* stab, kov_section* stabstr,
                             kov_stabs_section_info** info, uint64_t* string_offset);
// Drops the entries of functions and static data whose code was discarded; true when anything was dropped.
bool kov_stabs_drop_discarded(kov_file* file, kov_section* stab, kov_stabs_section_info* info,
                              kov_stabs_deleted_fn deleted, void* cookie);
// Writes the edited entries of an input ".stab" section (its relocated contents) into the output.
bool kov_stabs_write_section(kov_file* output, kov_stabs_link_info* link, kov_section* stab,
                             kov_stabs_section_info* info, uint8_t* contents);
// Writes the merged strings into the output ".stabstr" and frees the link's tables.
bool kov_stabs_write_strings(kov_file* output, kov_stabs_link_info* link);
// The offset in the output of a byte of an input ".stab" section; KOV_STAB_DROPPED inside a dropped entry.
uint64_t kov_stabs_output_offset(kov_section* stab, kov_stabs_section_info* info, uint64_t offset);
