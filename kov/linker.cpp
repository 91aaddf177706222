// Link symbol tables and their lookups (with symbol wrapping), the undefined list, link orders, kept groups, version lookup.
#include "kov/kov.h"
#include "kov/kov-link.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns a reference so that setup and release can assign the slot; other code reads it by value
// through kov_link_table_of.
kov_link_symbol_table*& table_slot(kov_file* output) { return output->link_table; }

kov_hash_entry* generic_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  // The outermost constructor allocates, since it alone knows the full entry size. If the block
  // were left to kov_new_link_hash_entry, it would be sized for the base entry and the fields set
  // below would lie past its end.
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_generic_link_entry)));
  if (entry == nullptr) return nullptr;
  entry = kov_new_link_hash_entry(entry, table, name);
  if (entry != nullptr) {
    auto* e = reinterpret_cast<kov_generic_link_entry*>(entry);
    e->written = false;
    e->output_symbol = nullptr;
  }
  return entry;
}

void free_generic_table(kov_file* output) {
  // The pointer has to be fetched first, because the release clears output->link_table and the
  // table could then no longer be freed.
  kov_link_symbol_table* table = kov_link_table_of(output);
  kov_release_link_hash_table(output);
  std::free(table);
}

// Resolves an alias or a warning to the symbol behind it. The result is null if a link has no
// target, and still an indirect or warning entry if the step limit ended the walk.
kov_link_symbol_entry* follow_links(kov_link_symbol_entry* e) {
  // A chain of indirect and warning entries cannot be longer than the table; a cycle stops the walk.
  for (unsigned steps = 0; e != nullptr && (e->state == LINK_SYM_INDIRECT || e->state == LINK_SYM_WARNING); ++steps) {
    if (steps > (1u << 24)) break;
    e = e->u.indirect.target;
  }
  return e;
}

// A pure probe that enters nothing; a null table counts as empty, so callers need not test
// wrap_hash first.
bool in_table(kov_hash_table* table, const char* name) {
  return table != nullptr && kov_hash_find(table, name, false, false) != nullptr;
}

kov_hash_table kept_groups{};
// Guards the one kept_groups table shared by the kov_kept_group functions: it is true just between
// a successful init and the free.
bool kept_groups_ready = false;

kov_hash_entry* kept_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_kept_group_entry)));
  if (entry == nullptr) return nullptr;
  entry = kov_hash_new_entry(entry, table, name);
  if (entry != nullptr) reinterpret_cast<kov_kept_group_entry*>(entry)->sections = nullptr;
  return entry;
}

}  // namespace

kov_link_symbol_table* kov_link_table_of(const kov_file* output) { return output->link_table; }

// Constructor for the base part of a link entry. A derived constructor passes in its own larger
// block, and null makes this one allocate a plain entry; either way the caller fills in its extra
// fields afterwards.
kov_hash_entry* kov_new_link_hash_entry(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_link_symbol_entry)));
  if (entry == nullptr) return nullptr;
  entry = kov_hash_new_entry(entry, table, name);
  auto* e = reinterpret_cast<kov_link_symbol_entry*>(entry);
  e->state = LINK_SYM_NEW;
  e->referenced_regular = 0;
  e->referenced_dynamic = 0;
  e->linker_defined = 0;
  e->script_defined = 0;
  e->absolute_to_relative = 0;
  e->undefined_next = nullptr;
  std::memset(&e->u, 0, sizeof e->u);
  return entry;
}

bool kov_setup_link_hash_table(kov_link_symbol_table* table, kov_file* output, kov_hash_constructor_fn constructor,
                               uint32_t entry_size) {
  table->undefined_head = nullptr;
  table->undefined_tail = nullptr;
  table->kind = 0;
  if (!kov_hash_table_setup(&table->table, constructor, entry_size)) return false;
  // This default passes the table itself to std::free, so a table allocated in another way must
  // replace free_table after setup.
  table->free_table = free_generic_table;
  if (output->linker_output || output->link_table != nullptr) kov_assertion_failed(__FILE__, __LINE__);
  // The output is touched only once the hash table exists, so a failed setup leaves it as it was.
  // link_table and linker_output are set together here and cleared together by the release.
  table_slot(output) = table;
  output->linker_output = 1;
  return true;
}

kov_link_symbol_table* kov_create_generic_link_table(kov_file* output) {
  auto* table = static_cast<kov_link_symbol_table*>(kov_heap_zalloc(sizeof(kov_link_symbol_table)));
  if (table == nullptr) return nullptr;
  if (!kov_setup_link_hash_table(table, output, generic_entry_new, sizeof(kov_generic_link_entry))) {
    // Setup fails before it attaches the table to the output, so freeing the memory leaves no
    // pointer to it behind.
    std::free(table);
    return nullptr;
  }
  return table;
}

// Releases the hash table's contents and detaches the table from the output, but does not free the
// table structure; free_generic_table does that next.
void kov_release_link_hash_table(kov_file* output) {
  kov_link_symbol_table* table = kov_link_table_of(output);
  if (!output->linker_output || table == nullptr) kov_assertion_failed(__FILE__, __LINE__);
  if (table != nullptr) kov_hash_table_release(&table->table);
  output->linker_output = 0;
  table_slot(output) = nullptr;
}

// With create, a missing name is entered in state LINK_SYM_NEW; without it the result is null.
// follow decides whether the caller sees an indirect or warning entry itself or the symbol behind
// it.
kov_link_symbol_entry* kov_link_lookup_symbol(kov_link_symbol_table* table, const char* name, bool create, bool copy,
                                              bool follow) {
  if (table == nullptr || name == nullptr) return nullptr;
  auto* e = reinterpret_cast<kov_link_symbol_entry*>(kov_hash_find(&table->table, name, create, copy));
  return follow ? follow_links(e) : e;
}

// With malloc in wrap_hash, a lookup of malloc finds __wrap_malloc and a lookup of __real_malloc
// finds malloc. The rewritten name goes to the plain lookup, so it is not wrapped a second time.
kov_link_symbol_entry* kov_link_lookup_symbol_wrapped(kov_file* file, kov_link_info* info, const char* name,
                                                      bool create, bool copy, bool follow) {
  if (info->wrap_hash == nullptr) return kov_link_lookup_symbol(info->hash, name, create, copy, follow);
  char prefix = 0;
  const char* rest = name;
  char leading = file != nullptr && file->target != nullptr ? file->target->leading_char : 0;
  // The test for an empty name is needed because leading is 0 without a target: the terminator
  // would match it and rest would point past the string.
  if (name[0] != '\0' && (name[0] == leading || name[0] == info->wrap_char)) {
    prefix = name[0];
    rest = name + 1;
  }
  std::string built;
  // wrap_hash is searched without the prefix character, which then goes back in front: with a
  // leading underscore, _malloc becomes ___wrap_malloc.
  if (prefix != 0) built += prefix;
  if (in_table(info->wrap_hash, rest)) {
    built += "__wrap_";
    built += rest;
    // The name must be copied whatever the caller asked for, because built is destroyed on return
    // and a new entry would keep a dangling key.
    return kov_link_lookup_symbol(info->hash, built.c_str(), create, true, follow);
  }
  constexpr const char real[] = "__real_";
  // sizeof counts the terminator, hence the - 1: seven characters are compared and skipped.
  if (std::strncmp(rest, real, sizeof real - 1) == 0 && in_table(info->wrap_hash, rest + sizeof real - 1)) {
    built += rest + sizeof real - 1;
    return kov_link_lookup_symbol(info->hash, built.c_str(), create, true, follow);
  }
  return kov_link_lookup_symbol(info->hash, name, create, copy, follow);
}

// The reverse of the wrapped lookup: the entry of __wrap_malloc leads to that of malloc if malloc
// is being wrapped. Any other entry is returned unchanged.
kov_link_symbol_entry* kov_link_lookup_unwrapped(kov_link_info* info, kov_file* file, kov_link_symbol_entry* entry) {
  const char* name = entry->root.key;
  char prefix = 0;
  char leading = file != nullptr && file->target != nullptr ? file->target->leading_char : 0;
  if (name[0] != '\0' && (name[0] == leading || name[0] == info->wrap_char)) prefix = *name++;
  constexpr const char wrap[] = "__wrap_";
  if (std::strncmp(name, wrap, sizeof wrap - 1) == 0 && in_table(info->wrap_hash, name + sizeof wrap - 1)) {
    std::string real;
    if (prefix != 0) real += prefix;
    real += name + sizeof wrap - 1;
    // Nothing is created, so the result is null when the real symbol was never entered, and the
    // temporary name needs no copy.
    return kov_link_lookup_symbol(info->hash, real.c_str(), false, false, false);
  }
  return entry;
}

void kov_link_walk_symbols(kov_link_symbol_table* table, bool (*function)(kov_link_symbol_entry*, void*), void* data) {
  // The hash walk takes a plain function and one pointer, so the caller's function and its data
  // travel together in this structure.
  struct walk {
    bool (*function)(kov_link_symbol_entry*, void*);
    void* data;
  } w{function, data};
  kov_hash_walk(
      &table->table,
      [](kov_hash_entry* e, void* argument) {
        auto* w = static_cast<walk*>(argument);
        auto* entry = reinterpret_cast<kov_link_symbol_entry*>(e);
        // The callback gets the symbol that a warning stands for, one step on; indirect entries
        // are passed as they are.
        if (entry->state == LINK_SYM_WARNING) entry = entry->u.indirect.target;
        return entry == nullptr || w->function(entry, w->data);
      },
      &w);
}

void kov_link_add_undefined(kov_link_symbol_table* table, kov_link_symbol_entry* entry) {
  // The last entry of the list has a null undefined_next too, so being on the list takes both
  // tests to detect.
  if (entry->undefined_next != nullptr || table->undefined_tail == entry) kov_assertion_failed(__FILE__, __LINE__);
  if (table->undefined_tail != nullptr) table->undefined_tail->undefined_next = entry;
  else table->undefined_head = entry;
  table->undefined_tail = entry;
}

void kov_link_prune_undefined_list(kov_link_symbol_table* table) {
  // link points at the pointer that leads to the current entry, so removing the head and removing
  // a later entry are the same assignment.
  kov_link_symbol_entry** link = &table->undefined_head;
  kov_link_symbol_entry* previous = nullptr;
  while (*link != nullptr) {
    kov_link_symbol_entry* e = *link;
    if (e->state == LINK_SYM_NEW || e->state == LINK_SYM_UNDEFINED_WEAK) {
      *link = e->undefined_next;
      // Cleared so that the entry can go through kov_link_add_undefined again without failing its
      // assertion.
      e->undefined_next = nullptr;
      if (e == table->undefined_tail) {
        // The tail must move back to the last entry kept, or null for an emptied list; otherwise
        // the next addition would be chained to a removed entry. With A kept and B and C removed,
        // A becomes the tail.
        table->undefined_tail = previous;
        break;
      }
    } else {
      previous = e;
      link = &e->undefined_next;
    }
  }
}

kov_link_order_entry* kov_append_link_order(kov_file* file, kov_section* section) {
  auto* entry = static_cast<kov_link_order_entry*>(kov_pool_zalloc(file, sizeof(kov_link_order_entry)));
  if (entry == nullptr) return nullptr;
  entry->kind = LINK_ORDER_NONE;
  // Appending at the tail keeps the orders in the sequence in which they were made; the first one
  // also becomes the head.
  if (section->map_tail != nullptr) static_cast<kov_link_order_entry*>(section->map_tail)->next = entry;
  else section->map_head = entry;
  section->map_tail = entry;
  return entry;
}

unsigned kov_count_reloc_link_orders(const kov_link_order_entry* first) {
  unsigned n = 0;
  for (const kov_link_order_entry* e = first; e != nullptr; e = e->next)
    if (e->kind == LINK_ORDER_SECTION_RELOC || e->kind == LINK_ORDER_SYMBOL_RELOC) ++n;
  return n;
}

bool kov_link_scan_file_relocs(kov_file* file, kov_link_info* info) { return file->target->link_scan_relocs(file, info); }

// ---------------------------------------------------------------------------------------------------------------
// Kept link-once sections

bool kov_kept_group_table_init() {
  // A repeated call keeps the table and the groups already in it.
  if (kept_groups_ready) return true;
  if (!kov_hash_table_init(&kept_groups, kept_entry_new, sizeof(kov_kept_group_entry), 42)) return false;
  kept_groups_ready = true;
  return true;
}

kov_kept_group_entry* kov_kept_group_lookup(const char* name) {
  // Null here means that the table was not set up. A name not seen before is entered and comes
  // back with an empty section list, so that list is what tells a new group from a known one.
  if (!kept_groups_ready) return nullptr;
  // The table owns its keys: callers may look a key up from a name of their own making.
  return reinterpret_cast<kov_kept_group_entry*>(kov_hash_find(&kept_groups, name, true, true));
}

bool kov_kept_group_add(kov_kept_group_entry* entry, kov_section* section) {
  auto* node = static_cast<kov_kept_section_node*>(kov_hash_pool_alloc(&kept_groups, sizeof(kov_kept_section_node)));
  if (node == nullptr) return false;
  node->section = section;
  // New sections go in front, so adding A and then B lists B, A. Adding a section twice gives two
  // nodes.
  node->next = entry->sections;
  entry->sections = node;
  return true;
}

void kov_kept_group_walk(bool (*function)(kov_kept_group_entry*, void*), void* data) {
  if (!kept_groups_ready) return;
  struct walk {
    bool (*function)(kov_kept_group_entry*, void*);
    void* data;
  } w{function, data};
  kov_hash_walk(
      &kept_groups,
      [](kov_hash_entry* e, void* argument) {
        auto* w = static_cast<walk*>(argument);
        return w->function(reinterpret_cast<kov_kept_group_entry*>(e), w->data);
      },
      &w);
}

void kov_kept_group_table_free() {
  if (!kept_groups_ready) return;
  kov_hash_table_release(&kept_groups);
  // With the flag cleared, lookups return null, a second free does nothing and a later init builds
  // a new table. Entries handed out earlier are invalid from here on.
  kept_groups_ready = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Version scripts

kov_version_node* kov_version_for_symbol(kov_version_node* first, const char* name, bool* hide) {
  // A literal match returns at once, from the first node that has one. Otherwise the order is: a
  // global wildcard, a local wildcard, a global *, a local *. Within each of these classes a later
  // node replaces an earlier one.
  kov_version_node* global = nullptr;
  kov_version_node* star_global = nullptr;
  kov_version_node* existing = nullptr;
  kov_version_node* local = nullptr;
  kov_version_node* star_local = nullptr;
  *hide = false;
  for (kov_version_node* node = first; node != nullptr; node = node->next) {
    if (node->globals.list != nullptr && node->globals.match != nullptr) {
      // Passing the previous pattern back to match resumes the search after it, so a name can meet
      // several patterns of one node.
      for (kov_version_pattern* p = node->globals.match(node->globals.list, nullptr, name); p != nullptr;
           p = node->globals.match(node->globals.list, p, name)) {
        // A pattern marked literal counts as a name even if its text is a star.
        if (p->literal || std::strcmp(p->pattern, "*") != 0) global = node;
        else star_global = node;
        if (p->already_versioned) existing = node;
        // Set for every global pattern reached here, even if another node is chosen in the end.
        p->used_by_script = 1;
        if (p->literal) {
          *hide = global == existing && existing != nullptr;
          return node;
        }
      }
    }
    if (node->locals.list != nullptr && node->locals.match != nullptr) {
      for (kov_version_pattern* p = node->locals.match(node->locals.list, nullptr, name); p != nullptr;
           p = node->locals.match(node->locals.list, p, name)) {
        if (p->literal || std::strcmp(p->pattern, "*") != 0) local = node;
        else star_local = node;
        if (p->literal) {
          *hide = true;
          return node;
        }
      }
    }
  }
  // A bare global * gives way to a more specific local pattern: with global * and local foo_*,
  // foo_x becomes local and bar stays global.
  if (global == nullptr && local == nullptr) global = star_global;
  if (global != nullptr) {
    *hide = global == existing;
    return global;
  }
  if (local == nullptr) local = star_local;
  if (local != nullptr) {
    *hide = true;
    return local;
  }
  // No pattern matched: the symbol has no version and hide is still false.
  return nullptr;
}

bool kov_symbol_hidden_by_version(kov_version_node* first, const char* name) {
  bool hide = false;
  kov_version_for_symbol(first, name, &hide);
  return hide;
}
