// Object attributes: reading an attribute section into per-vendor tables, setting, querying and copying attributes.
#include "kov/elf.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* vendor_name(const kov_file* file, unsigned vendor) {
  return vendor == ELF_ATTR_PROC ? elf_hooks(file)->attr_vendor_name : "zul";
}

// The project vendor's rule, also used for a processor vendor whose back end gives no rule.
unsigned generic_kind(unsigned tag) {
  if (tag == ELF_TAG_COMPATIBILITY) return ELF_ATTR_TYPE_INT | ELF_ATTR_TYPE_STR;
  return (tag & 1) != 0 ? ELF_ATTR_TYPE_STR : ELF_ATTR_TYPE_INT;
}

// The most records of listed (not preallocated) tags one vendor's list holds. Real sections carry a handful;
// the bound keeps a hostile section of unsorted records from costing quadratic time when the file is opened.
constexpr unsigned ELF_ATTR_LISTED_LIMIT = 4096;

// One vendor's sorted list of listed tags with its last node and length. A section's records normally come in
// ascending tag order, so a record is appended at the tail; only one that sorts earlier walks the list.
struct listed_list {
  elf_attribute_node** head;
  elf_attribute_node* last;
  unsigned length;
};

listed_list listed_list_of(kov_file* file, unsigned vendor) {
  listed_list list{&elf_data(file)->other_attributes[vendor], nullptr, 0};
  for (elf_attribute_node* n = *list.head; n != nullptr; n = n->next) {
    list.last = n;
    list.length++;
  }
  return list;
}

// A new node after every node of a tag not above `tag`, so the first record of a repeated tag answers queries.
elf_attribute_value* listed_insert(kov_file* file, listed_list& list, unsigned tag) {
  if (list.length >= ELF_ATTR_LISTED_LIMIT) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  auto* node = static_cast<elf_attribute_node*>(kov_pool_zalloc(file, sizeof(elf_attribute_node)));
  if (node == nullptr) return nullptr;
  node->tag = tag;
  elf_attribute_node** link;
  if (list.last == nullptr || list.last->tag <= tag) {
    link = list.last != nullptr ? &list.last->next : list.head;
    list.last = node;
  } else {
    link = list.head;
    while ((*link)->tag <= tag) link = &(*link)->next;
  }
  node->next = *link;
  *link = node;
  list.length++;
  return &node->value;
}

elf_attribute_value* slot_for(kov_file* file, unsigned vendor, unsigned tag) {
  if (tag < ELF_ATTR_ARRAY_TAGS) return &elf_data(file)->attributes[vendor][tag];
  return elf_attr_new_listed(file, vendor, tag);
}

// ULEB128 bounded by `end`; values wider than 32 bits saturate.
uint32_t read_uleb(const uint8_t** cursor, const uint8_t* end) {
  uint64_t value = 0;
  unsigned shift = 0;
  bool wide = false;
  const uint8_t* p = *cursor;
  while (p < end) {
    uint8_t byte = *p++;
    if (shift < 35)
      value |= uint64_t{byte & 0x7fu} << shift;
    else if ((byte & 0x7f) != 0)
      wide = true;
    shift += 7;
    if ((byte & 0x80) == 0) break;
  }
  *cursor = p;
  if (wide || value > UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

// A string attribute: at most up to `end`, past its NUL when the NUL lies before `end`.
const char* read_string(kov_file* file, const uint8_t** cursor, const uint8_t* end) {
  const char* start = reinterpret_cast<const char*>(*cursor);
  char* copy = elf_attr_strdup_bounded(file, start, reinterpret_cast<const char*>(end));
  const uint8_t* p = *cursor;
  while (p < end && *p != 0) p++;
  if (p < end) p++;
  *cursor = p;
  return copy;
}

struct heap_deleter {
  void operator()(void* p) const { std::free(p); }
};

// Reads the records of one Tag_File sub-subsection; false when the section proves corrupt.
bool parse_file_attributes(kov_file* file, unsigned vendor, listed_list& listed, const uint8_t* p,
                           const uint8_t* end) {
  while (p < end) {
    unsigned tag = read_uleb(&p, end);
    unsigned kind = _kov_elf_obj_attrs_arg_type(file, vendor, tag);
    if ((kind & (ELF_ATTR_TYPE_INT | ELF_ATTR_TYPE_STR)) == 0) return false;
    elf_attribute_value* v =
        tag < ELF_ATTR_ARRAY_TAGS ? &elf_data(file)->attributes[vendor][tag] : listed_insert(file, listed, tag);
    if (v == nullptr) return false;
    v->kind = kind;
    if ((kind & ELF_ATTR_TYPE_INT) != 0) v->integer = read_uleb(&p, end);
    if ((kind & ELF_ATTR_TYPE_STR) != 0) v->string = read_string(file, &p, end);
  }
  return true;
}

}  // namespace

unsigned _kov_elf_obj_attrs_arg_type(kov_file* file, unsigned vendor, unsigned tag) {
  if (vendor == ELF_ATTR_PROC) {
    auto hook = elf_hooks(file)->attr_tag_kind;
    return hook != nullptr ? hook(tag) : generic_kind(tag);
  }
  if (vendor == ELF_ATTR_ZUL) return generic_kind(tag);
  kov_internal_abort(__FILE__, __LINE__, "_kov_elf_obj_attrs_arg_type");
}

char* elf_attr_strdup(kov_file* file, const char* string) { return elf_attr_strdup_bounded(file, string, nullptr); }

char* elf_attr_strdup_bounded(kov_file* file, const char* string, const char* end) {
  size_t n = 0;
  while ((end == nullptr || string + n < end) && string[n] != 0) n++;
  auto* copy = static_cast<char*>(kov_pool_alloc(file, n + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, string, n);
  copy[n] = 0;
  return copy;
}

elf_attribute_value* elf_attr_new_listed(kov_file* file, unsigned vendor, unsigned tag) {
  listed_list list = listed_list_of(file, vendor);
  return listed_insert(file, list, tag);
}

elf_attribute_value* elf_attr_add_int(kov_file* file, unsigned vendor, unsigned tag, uint32_t integer) {
  elf_attribute_value* v = slot_for(file, vendor, tag);
  if (v == nullptr) return nullptr;
  v->kind = _kov_elf_obj_attrs_arg_type(file, vendor, tag);
  v->integer = integer;
  return v;
}

elf_attribute_value* elf_attr_add_string(kov_file* file, unsigned vendor, unsigned tag, const char* string) {
  elf_attribute_value* v = slot_for(file, vendor, tag);
  if (v == nullptr) return nullptr;
  v->kind = _kov_elf_obj_attrs_arg_type(file, vendor, tag);
  v->string = elf_attr_strdup(file, string);
  return v;
}

elf_attribute_value* elf_attr_add_int_string(kov_file* file, unsigned vendor, unsigned tag, uint32_t integer,
                                             const char* string) {
  elf_attribute_value* v = slot_for(file, vendor, tag);
  if (v == nullptr) return nullptr;
  v->kind = _kov_elf_obj_attrs_arg_type(file, vendor, tag);
  v->integer = integer;
  v->string = elf_attr_strdup(file, string);
  return v;
}

uint32_t elf_attr_get_int(kov_file* file, unsigned vendor, unsigned tag) {
  elf_file_data* d = elf_data(file);
  if (tag < ELF_ATTR_ARRAY_TAGS) return d->attributes[vendor][tag].integer;
  for (const elf_attribute_node* n = d->other_attributes[vendor]; n != nullptr && n->tag <= tag; n = n->next)
    if (n->tag == tag) return n->value.integer;
  return 0;
}

const char* elf_attr_get_string(kov_file* file, unsigned vendor, unsigned tag) {
  elf_file_data* d = elf_data(file);
  if (tag < ELF_ATTR_ARRAY_TAGS) return d->attributes[vendor][tag].string;
  for (const elf_attribute_node* n = d->other_attributes[vendor]; n != nullptr && n->tag <= tag; n = n->next)
    if (n->tag == tag) return n->value.string;
  return nullptr;
}

void _kov_elf_parse_attributes(kov_file* file, const elf_section_header* header) {
  uint64_t size = header->sh_size;
  if (size == 0) return;
  kov_section* section = header->section;
  uint64_t file_size = kov_io_file_size(file);
  if ((file_size != 0 && file_size < size) || section == nullptr) {
    kov_report_error("%pB: error: attribute section '%pA' too big: %#llx", file, section,
                     static_cast<unsigned long long>(size));
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return;
  }
  std::unique_ptr<uint8_t, heap_deleter> buffer(static_cast<uint8_t*>(kov_heap_alloc(size)));
  if (buffer == nullptr || !kov_read_section_contents(file, section, buffer.get(), 0, size)) return;
  const uint8_t* start = buffer.get();
  const uint8_t* end = start + size;
  if (start[0] != 'A' || size - 1 < 4) return;
  const uint8_t* p = start + 1;
  const kov_target_vector* t = file->target;
  // Kept across sub-subsections, so a long section walks each vendor's list once rather than per record.
  listed_list listed[2] = {listed_list_of(file, ELF_ATTR_PROC), listed_list_of(file, ELF_ATTR_ZUL)};
  while (end - p >= 4) {
    const uint8_t* subsection = p;
    uint64_t length = t->load_header_u32(p);
    p += 4;
    if (length == 0) return;
    uint64_t left = static_cast<uint64_t>(end - subsection);
    if (length > left) length = left;
    if (length <= 4) {
      kov_report_error("%pB: error: attribute section length too small: %ld", file, static_cast<long>(length));
      return;
    }
    uint64_t room = length - 4;
    uint64_t name_len = strnlen(reinterpret_cast<const char*>(p), room);
    if (name_len + 1 >= room) return;
    const char* name = reinterpret_cast<const char*>(p);
    const char* proc = vendor_name(file, ELF_ATTR_PROC);
    unsigned vendor;
    if (proc != nullptr && std::strcmp(name, proc) == 0)
      vendor = ELF_ATTR_PROC;
    else if (std::strcmp(name, "zul") == 0)
      vendor = ELF_ATTR_ZUL;
    else {
      p = subsection + length;
      continue;
    }
    p += name_len + 1;
    uint64_t remaining = room - name_len - 1;
    while (remaining != 0) {
      const uint8_t* q = p;
      unsigned tag = read_uleb(&p, end);
      if (end - p < 4) return;
      uint64_t sub_size = t->load_header_u32(p);
      p += 4;
      if (sub_size > remaining) sub_size = remaining;
      remaining -= sub_size;
      const uint8_t* sub_end = q + sub_size;
      if (sub_end < p) break;
      if (tag != ELF_TAG_FILE) {
        p = sub_end;
        continue;
      }
      if (!parse_file_attributes(file, vendor, listed[vendor], p, sub_end)) {
        // A kind without value flags cannot be read past, and a vendor list past its bound is not grown: the
        // section is corrupt from here on.
        kov_report_error("%pB: error: corrupt attribute section '%pA'", file, section);
        return;
      }
      p = sub_end;
    }
  }
}

void _kov_elf_copy_obj_attributes(kov_file* input, kov_file* output) {
  if (!elf_is_elf_file(input) || !elf_is_elf_file(output)) return;
  elf_file_data* in = elf_data(input);
  elf_file_data* out = elf_data(output);
  for (unsigned vendor = 0; vendor < 2; vendor++) {
    for (unsigned tag = 2; tag < ELF_ATTR_ARRAY_TAGS; tag++) {
      const elf_attribute_value& src = in->attributes[vendor][tag];
      elf_attribute_value& dst = out->attributes[vendor][tag];
      dst.kind = src.kind;
      dst.integer = src.integer;
      if (src.string != nullptr && src.string[0] != 0) dst.string = elf_attr_strdup(output, src.string);
    }
    for (const elf_attribute_node* n = in->other_attributes[vendor]; n != nullptr; n = n->next) {
      unsigned kind = n->value.kind & (ELF_ATTR_TYPE_INT | ELF_ATTR_TYPE_STR);
      if (kind == ELF_ATTR_TYPE_INT)
        elf_attr_add_int(output, vendor, n->tag, n->value.integer);
      else if (kind == ELF_ATTR_TYPE_STR)
        elf_attr_add_string(output, vendor, n->tag, n->value.string != nullptr ? n->value.string : "");
      else if (kind != 0)
        elf_attr_add_int_string(output, vendor, n->tag, n->value.integer,
                                n->value.string != nullptr ? n->value.string : "");
      else
        kov_internal_abort(__FILE__, __LINE__, "_kov_elf_copy_obj_attributes");
    }
  }
}
