// Link-once and COMDAT group sections: the first copy of each key is kept and later copies are discarded, each
// pointing at the copy kept in its place; a single-member group and a link-once section match by their symbols.
#include "kov/elflink.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char LINKONCE_PREFIX[] = ".zul.linkonce.";
// sizeof counts the terminating zero, so one is taken off. key_of adds this length to a name to
// step over the prefix.
constexpr size_t LINKONCE_PREFIX_LENGTH = sizeof LINKONCE_PREFIX - 1;

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

bool is_group_section(const kov_section* s) { return (s->flags & KOV_SEC_GROUP) != 0; }

// The link field of the group section itself leads to its first member. The members form a ring
// through the same field, so a walk has ended once it comes back to this one.
kov_section* first_member(const kov_section* group) { return elf_section_data(group)->next_in_group; }

// A section of another format has no ELF record: neither group members nor symbols of its own to compare.
bool is_elf_section(const kov_section* s) {
  return elf_is_elf_file(s->owner) && elf_data(s->owner) != nullptr && elf_section_data(s) != nullptr;
}

bool plugin_claimed(const kov_section* s) { return s->owner != nullptr && (s->owner->flags & KOV_FILE_PLUGIN) != 0; }

// For .zul.linkonce.t.foo the key is foo; a group is keyed by its signature.
std::string key_of(const kov_section* s) {
  // The signature is read from the first member's record. A group without members, or without a
  // recorded signature, falls through to the name rules below.
  if (is_group_section(s)) {
    kov_section* member = first_member(s);
    if (member != nullptr && elf_section_data(member)->group_name != nullptr)
      return elf_section_data(member)->group_name;
  }
  if (starts_with(s->name, LINKONCE_PREFIX)) {
    // The search starts behind the prefix, so the dot found is the one after the kind:
    // .zul.linkonce.t.foo and .zul.linkonce.r.foo both give foo and share one table entry. A name
    // without that dot is its own key.
    const char* dot = std::strchr(s->name + LINKONCE_PREFIX_LENGTH, '.');
    if (dot != nullptr) return dot + 1;
  }
  return s->name;
}

// Pointing a section at the absolute output section is what marks it as discarded. Each member
// records the whole kept group, and elf_match_kept_section later picks the member that
// corresponds. The group section itself is not changed here.
void discard_group(kov_section* group, kov_section* kept) {
  kov_section* first = first_member(group);
  for (kov_section* m = first; m != nullptr;) {
    m->output_section = &kov_absolute_section;
    m->kept_section = kept;
    m = elf_section_data(m)->next_in_group;
    if (m == first) break;
  }
}

// A ring of one: the sole member links to itself.
bool single_member(const kov_section* group) {
  kov_section* m = first_member(group);
  return m != nullptr && elf_section_data(m)->next_in_group == m;
}

// What two sections are compared by. The position in the symbol table just orders equal names, so
// that the sort has one possible result; it takes no part in the match.
struct named_symbol {
  std::string name;
  uint8_t info;
  uint8_t other;
  uint64_t position;
};

// The symbols a section defines, sorted by name; false on a read failure.
bool symbols_of(kov_section* s, bool keep_section_symbols, std::vector<named_symbol>* out) {
  kov_file* f = s->owner;
  elf_file_data* d = elf_data(f);
  const elf_size_ops* ops = elf_size(f);
  // A symbol size of zero or an empty table ends in false, which makes the sections count as not
  // matching.
  uint64_t count = ops->symbol_size != 0 ? d->symtab_header.sh_size / ops->symbol_size : 0;
  if (count == 0) return false;
  uint32_t index = static_cast<uint32_t>(elf_section_data(s)->index);
  std::vector<elf_symbol_record> all(count);
  if (kov_elf_get_elf_syms(f, &d->symtab_header, count, 0, all.data(), nullptr, nullptr) == nullptr) return false;
  for (uint64_t i = 0; i < count; i++) {
    const elf_symbol_record& sym = all[i];
    if (sym.st_shndx != index) continue;
    if ((sym.st_info & 0xf) == elf::STT_SECTION && !keep_section_symbols) continue;
    const char* name = elf_get_section_string(f, d->symtab_header.sh_link, sym.st_name);
    if (name == nullptr) return false;
    out->push_back({name, sym.st_info, sym.st_other, i});
  }
  // Two files may list the same symbols in different orders; after sorting, the lists can be
  // compared entry by entry.
  std::sort(out->begin(), out->end(), [](const named_symbol& a, const named_symbol& b) {
    int c = a.name.compare(b.name);
    return c != 0 ? c < 0 : a.position < b.position;
  });
  return true;
}

// Handles the mixed case in both directions: a new one-member group against a listed link-once
// section, and a new link-once section against a listed one-member group. The caller reads the
// outcome from output_section, so the marking done here is what counts.
bool discard_against_single_member(kov_section* section, kov_kept_group_entry* kept, kov_link_info* info) {
  for (kov_kept_section_node* n = kept->sections; n != nullptr; n = n->next) {
    kov_section* listed = n->section;
    if (!is_elf_section(listed)) continue;
    // The caller passes a group just when it has a single member, so the first member stands for
    // all of its contents.
    if (is_group_section(section)) {
      if (is_group_section(listed)) continue;
      kov_section* member = first_member(section);
      if (!elf_sections_match_symbols(listed, member, info)) continue;
      // The counterpart is known exactly here, so kept_section names that section and not a group.
      // The group section is discarded together with its member.
      member->output_section = &kov_absolute_section;
      member->kept_section = listed;
      section->output_section = &kov_absolute_section;
      return true;
    }
    if (!is_group_section(listed) || !single_member(listed)) continue;
    kov_section* member = first_member(listed);
    if (!elf_sections_match_symbols(member, section, info)) continue;
    section->output_section = &kov_absolute_section;
    section->kept_section = member;
    return true;
  }
  return false;
}

}  // namespace

bool elf_link_note_already_linked(kov_file* file, kov_section* section, kov_link_info* info) {
  // A true result means the section is discarded. A section already sent to the absolute section
  // is answered at once and is not entered in the table again.
  if (section->output_section != nullptr && kov_is_absolute_section(section->output_section)) return true;
  if ((section->flags & KOV_SEC_LINK_ONCE) == 0) return false;
  // The copies of another format's link-once section are told apart by name alone.
  if (!is_elf_section(section)) return kov_generic_check_kept_group(file, section, info);
  // A member is decided through its group section.
  if (!is_group_section(section) && elf_section_data(section)->group_section != nullptr) return false;
  if (!kov_kept_group_table_init()) return false;
  std::string key = key_of(section);
  kov_kept_group_entry* kept = kov_kept_group_lookup(key.c_str());
  if (kept == nullptr) {
    info->callbacks->report_message("%F%P: already_linked_table: %E\n");
    return false;
  }
  for (kov_kept_section_node* n = kept->sections; n != nullptr; n = n->next) {
    kov_section* listed = n->section;
    // One key can list groups and link-once sections together. Two groups match by key alone,
    // while link-once sections need equal full names, since the .t. and .r. parts of foo share a
    // key but are different sections. A copy from a file claimed by a plugin matches either kind.
    bool matches = (is_group_section(listed) && is_group_section(section)) ||
                   (!is_group_section(listed) && !is_group_section(section) &&
                    std::strcmp(listed->name, section->name) == 0) ||
                   plugin_claimed(listed) || plugin_claimed(section);
    if (!matches) continue;
    if (!_kov_handle_already_linked(section, n, info)) return false;
    if (is_group_section(section)) discard_group(section, listed);
    return true;
  }
  // Reached when no listed section matched by kind and name. A group with several members cannot
  // equal one link-once section, so it is not compared.
  bool single = !is_group_section(section) || single_member(section);
  if (single) discard_against_single_member(section, kept, info);
  // A read-only part follows its code part.
  if (!is_group_section(section) && starts_with(section->name, ".zul.linkonce.r.") &&
      (section->output_section == nullptr || !kov_is_absolute_section(section->output_section))) {
    // The first listed code part decides. If .zul.linkonce.t.foo came from another file, this
    // .zul.linkonce.r.foo goes; if it came from the same file, the part stays.
    for (kov_kept_section_node* n = kept->sections; n != nullptr; n = n->next) {
      if (is_group_section(n->section) || !starts_with(n->section->name, ".zul.linkonce.t.")) continue;
      if (n->section->owner != section->owner) section->output_section = &kov_absolute_section;
      break;
    }
  }
  // The section is listed even when it was discarded just above. A later group with the same
  // signature then points at this one, and the member's own kept_section leads on to the copy
  // really used.
  if (!kov_kept_group_add(kept, section)) info->callbacks->report_message("%F%P: already_linked_table: %E\n");
  return section->output_section != nullptr && kov_is_absolute_section(section->output_section);
}

// Turns the recorded kept copy into a section that can stand in for this one, or null. The answer
// is stored back into kept_section, so a failed match is remembered too and later calls return
// null at once.
kov_section* elf_match_kept_section(kov_section* section, kov_link_info* info) {
  kov_section* kept = section->kept_section;
  if (kept == nullptr) return nullptr;
  if (is_group_section(kept)) {
    kov_section* first = is_elf_section(kept) ? first_member(kept) : nullptr;
    kov_section* found = nullptr;
    for (kov_section* m = first; m != nullptr;) {
      if (elf_sections_match_symbols(m, section, info)) {
        found = m;
        break;
      }
      m = elf_section_data(m)->next_in_group;
      if (m == first) break;
    }
    kept = found;
  }
  if (kept != nullptr) {
    // A raw size, where set, is compared in place of the current size: a copy edited from 0x40
    // down to 0x30 still equals an untouched copy of 0x40. Different sizes mean that offsets into
    // one cannot be used in the other.
    uint64_t a = kept->raw_size != 0 ? kept->raw_size : kept->size;
    uint64_t b = section->raw_size != 0 ? section->raw_size : section->size;
    if (a != b) {
      kept = nullptr;
    } else {
      // A chain of discarded copies ends at the one really used; a cycle (a hostile input) ends the walk.
      for (unsigned steps = 0; kept->kept_section != nullptr && kept->kept_section != kept && steps < 1024; steps++)
        kept = kept->kept_section;
    }
  }
  section->kept_section = kept;
  return kept;
}

// Sections match when they define the same names with equal st_info and st_other. Symbol values
// and section contents are not compared. A missing section, a file of another format or an
// unreadable symbol table counts as no match.
bool elf_sections_match_symbols(kov_section* first, kov_section* second, kov_link_info*) {
  if (first == nullptr || second == nullptr || !elf_is_elf_file(first->owner) || !elf_is_elf_file(second->owner))
    return false;
  if (elf_data(first->owner) == nullptr || elf_data(second->owner) == nullptr) return false;
  if (elf_section_data(first)->header.sh_type != elf_section_data(second)->header.sh_type) return false;
  if (elf_section_data(first)->index == 0 || elf_section_data(second)->index == 0) return false;
  bool debugging = (first->flags & KOV_SEC_DEBUGGING) != 0;
  bool same_group_flag = ((elf_section_data(first)->header.sh_flags ^ elf_section_data(second)->header.sh_flags) &
                          elf::SHF_GROUP) == 0;
  // A debugging section may define nothing but its section symbol. Leaving that out would give an
  // empty list, which matches nothing, so it is kept when both sections are in groups or both are
  // not.
  bool keep_section_symbols = debugging && same_group_flag;
  std::vector<named_symbol> a, b;
  if (!symbols_of(first, keep_section_symbols, &a) || !symbols_of(second, keep_section_symbols, &b)) return false;
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].info != b[i].info || a[i].other != b[i].other || a[i].name != b[i].name) return false;
  return true;
}
