// Mergeable sections: sharing equal constants and strings (and string tails) between input sections of a link.
#pragma once

#include "kov/kov.h"

struct kov_merge_table;
struct kov_merge_member;
struct kov_merge_entity;

// The input sections whose entities may share one output: same strings and mergeable flags, entity size,
// alignment and output section. The caller owns the list of groups.
struct kov_merge_group {
  kov_merge_group* next;
  kov_merge_member* newest;  // the members form a ring through their next links; the newest points at the first
  kov_merge_table* table;
};

// Called for an input section that leaves the merge (it is excluded from the output).
using kov_merge_removal_fn = void (*)(kov_file* file, kov_section* section);

// Adds a mergeable section to its group (made when needed, at the front of the list). A section that cannot be
// merged (empty, excluded, relocated, of an entity size that does not fit its size or alignment) is left out:
// true with *member null. *member is the place where the caller keeps the section's record; the merge clears it
// when the section leaves. False (with *member null) on a read or allocation failure.
bool _kov_add_merge_section(kov_file* file, kov_merge_group** first_group, kov_section* section,
                            kov_merge_member** member);

// Enters every member's entities, drops duplicates, shares string tails, gives each kept entity its output
// offset and sets each member section's size; members left without entities are excluded from the output.
bool kov_run_section_merge(kov_file* file, kov_link_info* info, kov_merge_group* first_group,
                           kov_merge_removal_fn remove);

// Writes a member's kept entities, padded to their alignments, at the section's place in its output section.
bool _kov_write_merged_section(kov_file* output, kov_section* section, kov_merge_member* member);

// The output offset of a byte of an input section after the merge; *section becomes the section whose output
// holds it (another member of the group when the byte's entity was kept from there).
uint64_t _kov_merged_section_offset(kov_file* output, kov_section** section, kov_merge_member* member,
                                    uint64_t offset);

// Frees every group's table (the groups and members themselves live on their files' pools).
void kov_release_merge_groups(kov_merge_group* first_group);
