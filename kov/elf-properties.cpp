// Program property notes: parsing a file's ZUL property note into its sorted property list, merging the lists of a
// link's inputs and writing the merged note.
#include "kov/elf-write.h"
#include "kov/kov-link.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a file's property note into a list sorted by type, merges the lists of a link's inputs and
// writes the result as one note. The reader and the merger both add entries through
// _kov_elf_get_property, which keeps the order and one node per type. At link time one matching
// input is chosen to carry the merged list, the others are folded into it in turn, and their own
// property sections are discarded. Sizing and writing walk the list by the same rules, so a note
// must be written with the list and alignment it was sized for.
unsigned property_alignment(const kov_file* file) { return elf_size(file)->elf_class == elf::ELFCLASS64 ? 8 : 4; }

// Needs a power of two for a, or the mask is wrong: align_up(28, 8) is 35 & ~7 = 32.
uint64_t align_up(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }

// Nodes come from the file's pool, so dropping the head is enough and nothing is freed here.
void clear_list(kov_file* file) { elf_data(file)->properties = nullptr; }

void warn_unsupported(kov_file* file, const elf_note* note, uint32_t type) {
  kov_report_error("warning: %pB: unsupported ZUL_PROPERTY_TYPE (%ld) type: 0x%x", file, static_cast<long>(note->type),
                   type);
}

void warn_size(kov_file* file, const elf_note* note) {
  kov_report_error("warning: %pB: corrupt ZUL_PROPERTY_TYPE (%ld) size: %#lx", file, static_cast<long>(note->type),
                   static_cast<unsigned long>(note->desc_size));
}

}  // namespace

// Finds the entry of this type or inserts one at its sorted place; an existing entry keeps its
// value. Null is not a possible result: when memory runs out the process exits.
elf_property* _kov_elf_get_property(kov_file* file, uint32_t type, uint32_t data_size) {
  if (!elf_is_elf_file(file)) kov_internal_abort(__FILE__, __LINE__, "_kov_elf_get_property");
  elf_property_node** link = &elf_data(file)->properties;
  // link addresses the pointer that leads to the current node, so inserting at the head needs no
  // special case. With types 1 and 5 listed, asking for 3 stops at 5 and links the new node before
  // it.
  for (; *link != nullptr; link = &(*link)->next) {
    elf_property& p = (*link)->property;
    if (p.pr_type == type) {
      if (data_size > p.pr_datasz) p.pr_datasz = data_size;
      return &p;
    }
    if (p.pr_type > type) break;
  }
  // Zero-filled, so value starts at 0 and kind reads as ELF_PROPERTY_UNKNOWN until the caller sets
  // it. Callers use that to tell a new entry from an old one.
  auto* node = static_cast<elf_property_node*>(kov_pool_zalloc(file, sizeof(elf_property_node)));
  if (node == nullptr) {
    kov_report_error("%pB: out of memory in _kov_elf_get_property", file);
    std::exit(1);
  }
  node->property.pr_type = type;
  node->property.pr_datasz = data_size;
  node->next = *link;
  *link = node;
  return &node->property;
}

// Returns false for a malformed note. A type it doesn't know draws a warning and is stepped over,
// so it doesn't fail the note.
bool elf_read_property_note(kov_file* file, elf_note* note) {
  unsigned align = property_alignment(file);
  // An entry opens with a 4-byte type and a 4-byte size, so a shorter note can't hold one.
  if (note->desc_size < 8 || note->desc_size % align != 0) {
    warn_size(file, note);
    return false;
  }
  const kov_target_vector* t = file->target;
  const elf_backend_hooks* hooks = elf_hooks(file);
  const uint8_t* p = note->desc_bytes;
  const uint8_t* end = p + note->desc_size;
  for (;;) {
    uint32_t type = static_cast<uint32_t>(t->load_header_u32(p));
    uint32_t datasz = static_cast<uint32_t>(t->load_header_u32(p + 4));
    p += 8;
    // Must precede any read of the value. At least 8 bytes remained at the top of the loop, so end
    // - p is not negative here.
    if (static_cast<uint64_t>(end - p) < datasz) {
      kov_report_error("warning: %pB: corrupt ZUL_PROPERTY_TYPE (%ld) type (0x%x) datasz: 0x%x", file,
                       static_cast<long>(note->type), type, datasz);
      clear_list(file);
      return false;
    }
    if (type >= ZUL_PROPERTY_LOPROC) {
      // A back end with machine number 0 passes over processor types without a warning.
      if (hooks->machine_number != 0) {
        if (type <= ZUL_PROPERTY_HIPROC && hooks->parse_property_note != nullptr) {
          elf_property_kind kind = hooks->parse_property_note(file, type, p, datasz);
          if (kind == ELF_PROPERTY_CORRUPT) {
            clear_list(file);
            return false;
          }
          if (kind == ELF_PROPERTY_IGNORED) warn_unsupported(file, note, type);
        } else {
          warn_unsupported(file, note, type);
        }
      }
    } else if (type == ZUL_PROPERTY_STACK_SIZE) {
      // The value is as wide as the class: 8 bytes in ELF64, 4 in ELF32.
      if (datasz != align) {
        kov_report_error("warning: %pB: corrupt stack size: 0x%x", file, datasz);
        clear_list(file);
        return false;
      }
      elf_property* prop = _kov_elf_get_property(file, type, align);
      prop->value = align == 8 ? t->load_header_u64(p) : t->load_header_u32(p);
      prop->kind = ELF_PROPERTY_NUMBER;
    } else if (type == ZUL_PROPERTY_NO_COPY_ON_PROTECTED) {
      if (datasz != 0) {
        kov_report_error("warning: %pB: corrupt no copy on protected size: 0x%x", file, datasz);
        clear_list(file);
        return false;
      }
      elf_property* prop = _kov_elf_get_property(file, type, 0);
      // Kept on the file as well as in the list, because elf_link_prepare_properties tests the
      // flag after merging.
      elf_data(file)->no_copy_on_protected = 1;
      prop->kind = ELF_PROPERTY_NUMBER;
    } else if (type >= ZUL_PROPERTY_UINT32_AND_LO && type <= ZUL_PROPERTY_UINT32_OR_HI) {
      // One test admits both the AND and the OR range, which relies on the two being adjacent.
      if (datasz != 4) {
        kov_report_error("error: %pB: <corrupt property (0x%x) size: 0x%x>", file, type, datasz);
        clear_list(file);
        return false;
      }
      elf_property* prop = _kov_elf_get_property(file, type, 4);
      // OR rather than assignment: a type that occurs twice in one file collects the bits of both,
      // so 0x1 and 0x2 give 0x3.
      prop->value |= t->load_header_u32(p);
      prop->kind = ELF_PROPERTY_NUMBER;
    } else {
      warn_unsupported(file, note, type);
    }
    // The size field excludes padding, so a 4-byte value in an ELF64 note still moves p by 8.
    uint64_t step = align_up(datasz, align);
    if (step >= static_cast<uint64_t>(end - p)) {
      if (step == static_cast<uint64_t>(end - p)) return true;
      warn_size(file, note);
      return false;
    }
    p += step;
    // With 4-byte alignment, 4 bytes can be left over, too few for another type and size.
    if (end - p < 8) {
      warn_size(file, note);
      return false;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Merging at link time and writing

namespace {

bool in_range(uint32_t type, uint32_t lo, uint32_t hi) { return type >= lo && type <= hi; }

unsigned output_alignment(const kov_file* file) { return property_alignment(file); }

// The stack size takes the width being written, not the one read: 4 bytes from an ELF32 input
// become 8 in an ELF64 output.
uint32_t written_size(const elf_property& p, unsigned align) {
  return p.pr_type == ZUL_PROPERTY_STACK_SIZE ? align : p.pr_datasz;
}

uint64_t note_size(const elf_property_node* list, unsigned align) {
  // Covers the 12-byte note header and the 4-byte name. One 32-bit property at alignment 8 then
  // gives 16 + 8 + 4 = 28, rounded up to 32.
  uint64_t size = 16;
  for (const elf_property_node* n = list; n != nullptr; n = n->next) {
    if (n->property.kind == ELF_PROPERTY_REMOVE) continue;
    size = align_up(size + 8 + written_size(n->property, align), align);
  }
  return size;
}

// Map-file lines go to the link's callback, which renders %W (a property type) and %v (a value) itself.
template <class... A> void map_info(kov_link_info* info, bool only_with_map_file, const char* format, A... args) {
  if (info->callbacks == nullptr || info->callbacks->report_map_info == nullptr) return;
  if (only_with_map_file && !info->map_file) return;
  info->callbacks->report_map_info(format, args...);
}

// Takes the node of `type` out of list (sorted by type); null when the list has none.
elf_property_node* take_partner(elf_property_node** list, uint32_t type) {
  for (elf_property_node** link = list; *link != nullptr; link = &(*link)->next) {
    // The list is sorted, so a larger type means the wanted one is absent.
    if ((*link)->property.pr_type > type) return nullptr;
    if ((*link)->property.pr_type == type) {
      elf_property_node* found = *link;
      *link = found->next;
      // The node's next still points into the old list; use its property, but don't walk on from
      // it.
      return found;
    }
  }
  return nullptr;
}

// Reports what the merge did to an entry of f. The merge overwrites p, so number and old_value
// have to be saved beforehand and passed in.
void report_first_list(kov_link_info* info, kov_file* f, kov_file* b, elf_property_node* partner, bool number,
                       uint64_t old_value, const elf_property& p) {
  unsigned type = p.pr_type;
  unsigned long long n = old_value;
  if (p.kind == ELF_PROPERTY_REMOVE) {
    if (number && partner != nullptr)
      map_info(info, true, "Removed property %W to merge %pB (0x%v) and %pB (0x%v)\n", type, f, n, b,
               static_cast<unsigned long long>(partner->property.value));
    else if (number)
      map_info(info, true, "Removed property %W to merge %pB (0x%v) and %pB (not found)\n", type, f, n, b);
    else if (partner != nullptr)
      map_info(info, true, "Removed property %W to merge %pB and %pB\n", type, f, b);
    else
      map_info(info, true, "Removed property %W to merge %pB and %pB (not found)\n", type, f, b);
    return;
  }
  if (!number) return;
  unsigned long long v = p.value;
  if (partner != nullptr) {
    // Stays quiet when both inputs and the result agree: 0x3 with 0x3 prints nothing, while 0x3
    // and 0x1 merged to 0x1 prints an update.
    if (n != v || n != partner->property.value)
      map_info(info, true, "Updated property %W (0x%v) to merge %pB (0x%v) and %pB (0x%v)\n", type, v, f, n, b,
               static_cast<unsigned long long>(partner->property.value));
  } else if (n != v) {
    map_info(info, true, "Updated property %W (%v) to merge %pB (0x%v) and %pB (not found)\n", type, v, f, n, b);
  }
}

// Folds b into f in two passes: first the entries of f with their partners from b, then whatever
// is left of b. The first pass matters even when other is empty, because an AND property that b
// lacks must go from f.
void merge_property_lists(kov_link_info* info, kov_file* f, kov_file* b, elf_property_node** other) {
  elf_property_node** link = &elf_data(f)->properties;
  while (*link != nullptr) {
    elf_property& p = (*link)->property;
    if (p.kind == ELF_PROPERTY_REMOVE) {
      link = &(*link)->next;
      continue;
    }
    bool number = p.kind == ELF_PROPERTY_NUMBER;
    uint64_t old_value = p.value;
    elf_property_node* partner = take_partner(other, p.pr_type);
    elf_merge_zul_properties(info, f, b, &p, partner != nullptr ? &partner->property : nullptr);
    report_first_list(info, f, b, partner, number, old_value, p);
    // After unlinking, link already leads to the next node; advancing it as well would skip that
    // node.
    if (p.kind == ELF_PROPERTY_REMOVE)
      *link = (*link)->next;
    else
      link = &(*link)->next;
  }
  for (elf_property_node* q = *other; q != nullptr; q = q->next) {
    elf_property& qp = q->property;
    if (elf_merge_zul_properties(info, f, b, nullptr, &qp)) {
      if (qp.pr_type == ZUL_PROPERTY_NO_COPY_ON_PROTECTED) elf_data(f)->no_copy_on_protected = 1;
      elf_property* added = _kov_elf_get_property(f, qp.pr_type, qp.pr_datasz);
      // The first pass took out the partners of f's entries, so a type left in b should get a
      // fresh node here.
      if (added->kind != ELF_PROPERTY_UNKNOWN) kov_internal_abort(__FILE__, __LINE__, "elf_merge_zul_property_list");
      *added = qp;
      continue;
    }
    // The merge turned b's property down. It is reported if f has no entry of that type; an entry
    // that does exist must be one marked removed.
    bool listed = false;
    for (elf_property_node* n = elf_data(f)->properties; n != nullptr; n = n->next)
      if (n->property.pr_type == qp.pr_type) {
        listed = true;
        if (n->property.kind != ELF_PROPERTY_REMOVE)
          kov_internal_abort(__FILE__, __LINE__, "elf_merge_zul_property_list");
      }
    if (listed) continue;
    if (qp.kind == ELF_PROPERTY_NUMBER)
      map_info(info, false, "Removed property %W to merge %pB (not found) and %pB (0x%v)\n", qp.pr_type, f, b,
               static_cast<unsigned long long>(qp.value));
    else
      map_info(info, false, "Removed property %W to merge %pB and %pB\n", qp.pr_type, f, b);
  }
}

// Accepts null so that callers can pass the result of a section lookup directly.
void discard_property_section(kov_section* s) {
  if (s != nullptr) s->output_section = &kov_absolute_section;
}

}  // namespace

// One of a and b may be null, but not both. With a present, true means a was changed or marked
// removed; with a null, true asks the caller to add b to the list.
bool elf_merge_zul_properties(kov_link_info* info, kov_file* first, kov_file* other, elf_property* a, elf_property* b) {
  uint32_t type = a != nullptr ? a->pr_type : b->pr_type;
  const elf_backend_hooks* hooks = elf_hooks(first);
  if (hooks->merge_property_notes != nullptr && in_range(type, ZUL_PROPERTY_LOPROC, ZUL_PROPERTY_HIPROC))
    return hooks->merge_property_notes(info, first, other, a, b);
  if (type == ZUL_PROPERTY_STACK_SIZE) {
    if (a != nullptr && b != nullptr) {
      // The larger stack wins: 0x100000 against 0x200000 leaves 0x200000.
      if (b->value <= a->value) return false;
      a->value = b->value;
      return true;
    }
    return a == nullptr;
  }
  if (type == ZUL_PROPERTY_NO_COPY_ON_PROTECTED) return a == nullptr;
  if (in_range(type, ZUL_PROPERTY_UINT32_OR_LO, ZUL_PROPERTY_UINT32_OR_HI)) {
    if (a != nullptr && b != nullptr) {
      uint32_t old = static_cast<uint32_t>(a->value);
      a->value = old | b->value;
      // A mask without bits is dropped from the note rather than written as zero. Otherwise bits
      // add up: 0x1 and 0x4 give 0x5, reported as a change.
      if (a->value == 0) {
        a->kind = ELF_PROPERTY_REMOVE;
        return true;
      }
      return static_cast<uint32_t>(a->value) != old;
    }
    if (a != nullptr) {
      if (a->value != 0) return false;
      a->kind = ELF_PROPERTY_REMOVE;
      return true;
    }
    return b->value != 0;
  }
  if (in_range(type, ZUL_PROPERTY_UINT32_AND_LO, ZUL_PROPERTY_UINT32_AND_HI)) {
    if (a != nullptr && b != nullptr) {
      uint32_t old = static_cast<uint32_t>(a->value);
      uint32_t merged = static_cast<uint32_t>(a->value & b->value);
      a->value = merged;
      if (merged == 0) a->kind = ELF_PROPERTY_REMOVE;
      return merged != old;
    }
    if (a != nullptr) {
      // An AND bit survives if both sides have it, so a missing partner acts like a mask of 0. For
      // the same reason a mask found just in b is not added below.
      a->kind = ELF_PROPERTY_REMOVE;
      return true;
    }
    return false;
  }
  kov_internal_abort(__FILE__, __LINE__, "elf_merge_zul_properties");
}

// Returns the input whose section now holds the merged note, or null when no note was built.
kov_file* elf_link_prepare_properties(kov_link_info* info) {
  kov_file* output = info->output_file;
  const elf_backend_hooks* out_hooks = elf_hooks(output);
  int32_t machine = out_hooks->machine_number;
  uint8_t cls = out_hooks->size_ops->elf_class;
  auto candidate = [](const kov_file* f) {
    return elf_is_elf_file(f) && f->format_data != nullptr && (f->flags & KOV_FILE_DYNAMIC) == 0 &&
           elf_data(f)->properties != nullptr;
  };
  kov_file* first = nullptr;
  bool seen = false;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!candidate(f)) continue;
    const elf_backend_hooks* h = elf_hooks(f);
    // The carrier must match the output's machine and class, since its own section becomes the
    // output's note.
    if (h->machine_number == machine && h->size_ops->elf_class == cls &&
        kov_find_section_by_name(f, ".note.zul.property") != nullptr) {
      first = f;
      break;
    }
    // Inputs with properties but no possible carrier still need the loop below, which discards
    // their notes.
    seen = true;
  }
  if (first == nullptr && !seen) return nullptr;
  map_info(info, false, "\n");
  map_info(info, false, "Merging program properties\n");
  map_info(info, false, "\n");
  constexpr kov_file_flags SKIPPED = KOV_FILE_DYNAMIC | KOV_FILE_LINKER_CREATED | KOV_FILE_PLUGIN;
  for (kov_file* b = info->input_files; b != nullptr; b = b->link_next) {
    if (b == first || (b->flags & SKIPPED) != 0) continue;
    bool elf = elf_is_elf_file(b) && b->format_data != nullptr;
    // Asked before the merge, which takes the matched properties out of b's list and may leave it empty: a note
    // that had properties never reaches the output as it was read, whatever the merge made of them.
    const bool had_properties = elf && elf_data(b)->properties != nullptr;
    elf_property_node* empty = nullptr;
    elf_property_node** other = &empty;
    // Properties meant for another machine are not merged. Such an input counts as having none,
    // like one without a note, and so removes AND properties from the result.
    if (had_properties && elf_hooks(b)->machine_number == machine) other = &elf_data(b)->properties;
    if (first != nullptr) merge_property_lists(info, first, b, other);
    if (had_properties) discard_property_section(kov_find_section_by_name(b, ".note.zul.property"));
  }
  if (first == nullptr) return nullptr;
  unsigned align = cls == elf::ELFCLASS64 ? 8 : 4;
  kov_section* s = kov_find_section_by_name(first, ".note.zul.property");
  elf_file_data* fd = elf_data(first);
  if (info->stacksize > 0) {
    // Comes before the test for an empty list because a requested stack size can be the note's
    // sole entry. A request below the merged value changes nothing.
    elf_property* p = _kov_elf_get_property(first, ZUL_PROPERTY_STACK_SIZE, align);
    uint64_t requested = static_cast<uint64_t>(info->stacksize);
    if (p->kind == ELF_PROPERTY_UNKNOWN) {
      p->value = requested;
      p->kind = ELF_PROPERTY_NUMBER;
    } else if (requested > p->value) {
      p->value = requested;
    }
  } else if (fd->properties == nullptr) {
    discard_property_section(s);
    return nullptr;
  }
  if (out_hooks->fixup_property_notes != nullptr) out_hooks->fixup_property_notes(info, &fd->properties);
  // The hook receives the address of the list head and may have emptied the list.
  if (fd->properties == nullptr) {
    discard_property_section(s);
    return nullptr;
  }
  uint64_t size = note_size(fd->properties, align);
  s->size = size;
  auto* contents = static_cast<uint8_t*>(kov_pool_zalloc(first, size));
  if (contents == nullptr) return nullptr;
  elf_write_zul_properties(first, contents, fd->properties, size, align);
  elf_section_data(s)->header.contents = contents;
  if (fd->no_copy_on_protected) info->extern_protected_data = 0;
  return first;
}

void elf_write_zul_properties(kov_file* file, uint8_t* contents, elf_property_node* list, uint64_t size,
                              unsigned align) {
  const kov_target_vector* t = file->target;
  // Zeroes the padding after short values, which the loop doesn't write.
  std::memset(contents, 0, size);
  t->store_header_32(4, contents);
  t->store_header_32(size - 16, contents + 4);
  t->store_header_32(elf::NT_ZUL_PROPERTY_TYPE_0, contents + 8);
  // Four bytes: the name and its terminating zero.
  std::memcpy(contents + 12, "ZUL", 4);
  uint64_t at = 16;
  for (const elf_property_node* n = list; n != nullptr; n = n->next) {
    const elf_property& p = n->property;
    if (p.kind == ELF_PROPERTY_REMOVE) continue;
    uint32_t datasz = written_size(p, align);
    // Stops on an entry without a numeric value and on a list that has outgrown the size computed
    // for it.
    if (p.kind != ELF_PROPERTY_NUMBER || (datasz != 0 && datasz != 4 && datasz != 8) || at + 8 + datasz > size)
      kov_internal_abort(__FILE__, __LINE__, "elf_write_zul_properties");
    t->store_header_32(p.pr_type, contents + at);
    t->store_header_32(datasz, contents + at + 4);
    if (datasz == 4) t->store_header_32(p.value, contents + at + 8);
    if (datasz == 8) t->store_header_64(p.value, contents + at + 8);
    // At alignment 8, a 32-bit property at 16 has its value at 24, and the next entry starts at
    // 32.
    at = align_up(at + 8 + datasz, align);
  }
}

uint64_t elf_property_section_size(kov_file* input, kov_file* output) {
  return note_size(elf_data(input)->properties, output_alignment(output));
}

// Rebuilds the input's note for the output's class. *contents must be heap memory, since it may be
// freed and replaced; if the allocation fails it is left as it was.
bool elf_rewrite_property_section(kov_file* input, kov_section* input_section, kov_file* output, uint8_t** contents,
                                  uint64_t* size) {
  bool is64 = elf_size(output)->elf_class == elf::ELFCLASS64;
  unsigned align = is64 ? 8 : 4;
  kov_section* os = input_section->output_section;
  if (os != nullptr) os->alignment_power = is64 ? 3 : 2;
  uint64_t new_size = static_cast<uint32_t>(os != nullptr ? os->size : elf_property_section_size(input, output));
  // A large enough buffer is reused. Its old bytes need no copying, because the note is written
  // afresh from the property list.
  if (input_section->size < new_size) {
    auto* grown = static_cast<uint8_t*>(kov_heap_alloc(new_size));
    if (grown == nullptr) return false;
    std::free(*contents);
    *contents = grown;
  }
  *size = new_size;
  elf_write_zul_properties(input, *contents, elf_data(input)->properties, new_size, align);
  return true;
}
