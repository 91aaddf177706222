// Object attributes: reading an attribute section into per-vendor tables, setting, querying, copying, merging and
// writing attributes.
#include "kov/elf-write.h"
#include "kov/kov-link.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The processor vendor's name comes from the back end and may be null; vendor_size and the parser
// test for that before they use it.
const char* vendor_name(const kov_file* file, unsigned vendor) {
  return vendor == ELF_ATTR_PROC ? elf_hooks(file)->attr_vendor_name : "zul";
}

// The project vendor's rule, also used for a processor vendor whose back end gives no rule.
unsigned generic_kind(unsigned tag) {
  // Tested before the parity rule, which would give this tag only one of its two values.
  if (tag == ELF_TAG_COMPATIBILITY) return ELF_ATTR_TYPE_INT | ELF_ATTR_TYPE_STR;
  // For example, tag 5 carries a string and tag 6 an integer.
  return (tag & 1) != 0 ? ELF_ATTR_TYPE_STR : ELF_ATTR_TYPE_INT;
}

// The most records of listed (not preallocated) tags one vendor's list holds. Real sections carry a handful;
// the bound keeps a hostile section of unsorted records from costing quadratic time when the file is opened.
constexpr unsigned ELF_ATTR_LISTED_LIMIT = 4096;

// One vendor's sorted list of listed tags with its last node and length. A section's records normally come in
// ascending tag order, so a record is appended at the tail; only one that sorts earlier walks the list.
struct listed_list {
  // Points at the file's own head pointer, so an insertion into an empty list shows up in the file
  // at once. `last` is null exactly when the list is empty. Inserting by another path while this
  // record is in use would leave `last` and `length` stale.
  elf_attribute_node** head;
  elf_attribute_node* last;
  unsigned length;
};

// Walks the whole list, so a caller adding many records should keep the result instead of asking
// again for each one.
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
  // An equal tag also goes to the tail, which keeps repeated tags in the order they arrived.
  if (list.last == nullptr || list.last->tag <= tag) {
    link = list.last != nullptr ? &list.last->next : list.head;
    list.last = node;
  } else {
    // Needs no null test: the last node's tag is above `tag`, so the walk stops there at the
    // latest. With 70, 80, 90 in the list, a new 80 passes 70 and the old 80 and lands before 90;
    // `last` stays on 90.
    link = list.head;
    while ((*link)->tag <= tag) link = &(*link)->next;
  }
  node->next = *link;
  *link = node;
  list.length++;
  return &node->value;
}

// A low tag has one fixed slot, which a later set overwrites. A higher tag gets a new node on each
// call, so setting it twice leaves two records.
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
    // Five groups of 7 bits make 35 bits, which fit the 64-bit sum. Later groups only matter if
    // they are non-zero, so a number padded with zero groups still reads correctly. The bytes 0x80
    // 0x01 give 0 + (1 << 7) = 128.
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
  // Without a NUL the cursor stays at `end` and the copy holds everything up to there; at `end`
  // itself the result is an empty string.
  if (p < end) p++;
  *cursor = p;
  return copy;
}

// Ties the section buffer to a unique_ptr, so each early return of the parser releases it.
struct heap_deleter {
  void operator()(void* p) const { std::free(p); }
};

// Reads the records of one Tag_File sub-subsection; false when the section proves corrupt.
bool parse_file_attributes(kov_file* file, unsigned vendor, listed_list& listed, const uint8_t* p,
                           const uint8_t* end) {
  while (p < end) {
    unsigned tag = read_uleb(&p, end);
    // The record does not state its own layout: the tag alone decides which values follow it, so a
    // wrong kind would misread everything after it.
    unsigned kind = _kov_elf_obj_attrs_arg_type(file, vendor, tag);
    if ((kind & (ELF_ATTR_TYPE_INT | ELF_ATTR_TYPE_STR)) == 0) return false;
    // A repeated low tag overwrites its slot, so the last record counts; for listed tags the first
    // one does.
    elf_attribute_value* v =
        tag < ELF_ATTR_ARRAY_TAGS ? &elf_data(file)->attributes[vendor][tag] : listed_insert(file, listed, tag);
    if (v == nullptr) return false;
    v->kind = kind;
    // In a record with both values the integer comes first; write_record keeps the same order.
    if ((kind & ELF_ATTR_TYPE_INT) != 0) v->integer = read_uleb(&p, end);
    if ((kind & ELF_ATTR_TYPE_STR) != 0) v->string = read_string(file, &p, end);
  }
  return true;
}

}  // namespace

unsigned _kov_elf_obj_attrs_arg_type(kov_file* file, unsigned vendor, unsigned tag) {
  if (vendor == ELF_ATTR_PROC) {
    auto hook = elf_hooks(file)->attr_tag_kind;
    // A back end's hook replaces the generic rule entirely, including its case for the
    // compatibility tag.
    return hook != nullptr ? hook(tag) : generic_kind(tag);
  }
  if (vendor == ELF_ATTR_ZUL) return generic_kind(tag);
  kov_internal_abort(__FILE__, __LINE__, "_kov_elf_obj_attrs_arg_type");
}

char* elf_attr_strdup(kov_file* file, const char* string) { return elf_attr_strdup_bounded(file, string, nullptr); }

// The bound is tested before the byte is read, so the byte at `end` is never touched. A null `end`
// means no bound, and the string must then have a NUL. The copy lives in the file's pool and is
// always terminated.
char* elf_attr_strdup_bounded(kov_file* file, const char* string, const char* end) {
  size_t n = 0;
  while ((end == nullptr || string + n < end) && string[n] != 0) n++;
  auto* copy = static_cast<char*>(kov_pool_alloc(file, n + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, string, n);
  copy[n] = 0;
  return copy;
}

// The caller must set the new record's kind: until then it is zero, and copying such a record
// aborts.
elf_attribute_value* elf_attr_new_listed(kov_file* file, unsigned vendor, unsigned tag) {
  listed_list list = listed_list_of(file, vendor);
  return listed_insert(file, list, tag);
}

// The kind follows from the tag, not from the function called. Under the generic rule an integer
// set on tag 5 is stored, but the record is sized and written as a string. An existing string in a
// fixed slot is left alone.
elf_attribute_value* elf_attr_add_int(kov_file* file, unsigned vendor, unsigned tag, uint32_t integer) {
  elf_attribute_value* v = slot_for(file, vendor, tag);
  if (v == nullptr) return nullptr;
  v->kind = _kov_elf_obj_attrs_arg_type(file, vendor, tag);
  v->integer = integer;
  return v;
}

// `string` must not be null, because the copy reads it up to its NUL; the copying code below
// passes an empty string instead.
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

// An absent tag and a stored 0 both give 0. The list is sorted, so the search ends at the first
// higher tag.
uint32_t elf_attr_get_int(kov_file* file, unsigned vendor, unsigned tag) {
  elf_file_data* d = elf_data(file);
  if (tag < ELF_ATTR_ARRAY_TAGS) return d->attributes[vendor][tag].integer;
  for (const elf_attribute_node* n = d->other_attributes[vendor]; n != nullptr && n->tag <= tag; n = n->next)
    if (n->tag == tag) return n->value.integer;
  return 0;
}

// Null when the tag is absent or has no string. The text belongs to the file and must not be freed
// by the caller.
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
  // A file size of 0 switches the comparison off. Otherwise the check comes before the allocation,
  // so a false section size cannot ask for more memory than the file has bytes.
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
  // The section opens with the letter 'A' and needs at least one 4-byte length after it. The
  // earlier return on size 0 makes both the read and the subtraction valid.
  if (start[0] != 'A' || size - 1 < 4) return;
  const uint8_t* p = start + 1;
  const kov_target_vector* t = file->target;
  // Kept across sub-subsections, so a long section walks each vendor's list once rather than per record.
  listed_list listed[2] = {listed_list_of(file, ELF_ATTR_PROC), listed_list_of(file, ELF_ATTR_ZUL)};
  while (end - p >= 4) {
    const uint8_t* subsection = p;
    uint64_t length = t->load_header_u32(p);
    p += 4;
    // The length counts its own four bytes. Zero ends the reading quietly, while 1 to 4 leaves no
    // room for a name and is reported.
    if (length == 0) return;
    uint64_t left = static_cast<uint64_t>(end - subsection);
    // Cutting the length to what is left keeps every later step of this subsection inside the
    // buffer.
    if (length > left) length = left;
    if (length <= 4) {
      kov_report_error("%pB: error: attribute section length too small: %ld", file, static_cast<long>(length));
      return;
    }
    uint64_t room = length - 4;
    uint64_t name_len = strnlen(reinterpret_cast<const char*>(p), room);
    // At least one byte must follow the name's NUL. With no NUL, strnlen gives `room` and this
    // returns too, so the strcmp calls below see a terminated name. For "zul" in a room of 4, 3 +
    // 1 >= 4 returns.
    if (name_len + 1 >= room) return;
    const char* name = reinterpret_cast<const char*>(p);
    const char* proc = vendor_name(file, ELF_ATTR_PROC);
    unsigned vendor;
    if (proc != nullptr && std::strcmp(name, proc) == 0)
      vendor = ELF_ATTR_PROC;
    else if (std::strcmp(name, "zul") == 0)
      vendor = ELF_ATTR_ZUL;
    else {
      // Another vendor's data is stepped over by its length, without looking inside.
      p = subsection + length;
      continue;
    }
    p += name_len + 1;
    uint64_t remaining = room - name_len - 1;
    while (remaining != 0) {
      // The size read below counts from the tag, so its start is kept to work out where the
      // sub-subsection ends.
      const uint8_t* q = p;
      unsigned tag = read_uleb(&p, end);
      if (end - p < 4) return;
      uint64_t sub_size = t->load_header_u32(p);
      p += 4;
      if (sub_size > remaining) sub_size = remaining;
      remaining -= sub_size;
      const uint8_t* sub_end = q + sub_size;
      // A size too small to cover the tag and the length just read ends this loop. It also catches
      // a size of 0, which would leave `remaining` unchanged for ever.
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
    // Slots 0 and 1 hold no attributes to carry over; sizing and writing start at 2 as well.
    for (unsigned tag = 2; tag < ELF_ATTR_ARRAY_TAGS; tag++) {
      const elf_attribute_value& src = in->attributes[vendor][tag];
      elf_attribute_value& dst = out->attributes[vendor][tag];
      dst.kind = src.kind;
      dst.integer = src.integer;
      // The string is copied into the output's pool, so it does not depend on the input. An empty
      // or null one leaves the output's string as it was, although kind and integer are replaced.
      if (src.string != nullptr && src.string[0] != 0) dst.string = elf_attr_strdup(output, src.string);
    }
    for (const elf_attribute_node* n = in->other_attributes[vendor]; n != nullptr; n = n->next) {
      // Only the value flags choose the call; the adding function works out the full kind again
      // from the output's own rules.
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

// ---------------------------------------------------------------------------------------------------------------
// Merging at link time and writing the section

namespace {

// Seven bits go in each byte: 0 and 127 take one, 128 takes two, 16384 takes three.
unsigned uleb_size(uint64_t v) {
  unsigned n = 1;
  while (v >= 0x80) {
    v >>= 7;
    n++;
  }
  return n;
}

// Such a value is left out of the written section. The error flag drops a record whatever it
// holds, and the no-default flag keeps one even when it is zero or empty.
bool has_default_value(const elf_attribute_value& v) {
  if ((v.kind & ELF_ATTR_TYPE_ERROR) != 0) return true;
  bool integer = (v.kind & ELF_ATTR_TYPE_INT) != 0 && v.integer != 0;
  bool string = (v.kind & ELF_ATTR_TYPE_STR) != 0 && v.string != nullptr && v.string[0] != 0;
  return !integer && !string && (v.kind & ELF_ATTR_TYPE_NO_DEFAULT) == 0;
}

// Must count exactly the bytes write_record produces, because these sizes fill the length fields
// and place the next vendor. Tag 6 with integer 300 takes 1 + 2 = 3 bytes; tag 5 with "v7" takes 1
// + 2 + 1 = 4.
uint64_t record_size(unsigned tag, const elf_attribute_value& v) {
  if (has_default_value(v)) return 0;
  uint64_t size = uleb_size(tag);
  if ((v.kind & ELF_ATTR_TYPE_INT) != 0) size += uleb_size(v.integer);
  if ((v.kind & ELF_ATTR_TYPE_STR) != 0) size += (v.string != nullptr ? std::strlen(v.string) : 0) + 1;
  return size;
}

uint64_t vendor_size(kov_file* file, unsigned vendor) {
  const char* name = vendor_name(file, vendor);
  if (name == nullptr) return 0;
  elf_file_data* d = elf_data(file);
  uint64_t sum = 0;
  for (unsigned tag = 2; tag < ELF_ATTR_ARRAY_TAGS; tag++) sum += record_size(tag, d->attributes[vendor][tag]);
  for (const elf_attribute_node* n = d->other_attributes[vendor]; n != nullptr; n = n->next)
    sum += record_size(n->tag, n->value);
  // The 10 is the 4-byte length, the name's NUL, the file tag's single byte and the 4-byte inner
  // size. Three bytes of records under "zul" give 3 + 3 + 10 = 16. With no records the vendor is
  // left out altogether.
  return sum == 0 ? 0 : sum + std::strlen(name) + 10;
}

uint8_t* write_record(uint8_t* p, unsigned tag, const elf_attribute_value& v) {
  if (has_default_value(v)) return p;
  // The limit of 16 is ample, as a 32-bit value needs at most five bytes. It is not the buffer's
  // end: room is ensured only by sizing the buffer beforehand.
  p = kov_write_uleb128(p, p + 16, tag);
  if ((v.kind & ELF_ATTR_TYPE_INT) != 0) p = kov_write_uleb128(p, p + 16, v.integer);
  if ((v.kind & ELF_ATTR_TYPE_STR) != 0) {
    size_t n = v.string != nullptr ? std::strlen(v.string) : 0;
    if (n != 0) std::memcpy(p, v.string, n);
    p[n] = 0;
    p += n + 1;
  }
  return p;
}

const char* text_or_empty(const char* s) { return s != nullptr ? s : ""; }

// A null string equals only another null, not an empty one, and kinds are not compared.
bool same_value(const elf_attribute_value& a, const elf_attribute_value& b) {
  if (a.integer != b.integer) return false;
  if (a.string == nullptr || b.string == nullptr) return a.string == b.string;
  return std::strcmp(a.string, b.string) == 0;
}

// Without a hook an unknown tag is accepted.
bool unknown_tag(kov_file* reporter, unsigned tag) {
  auto hook = elf_hooks(reporter)->attr_unknown_tag;
  return hook != nullptr ? hook(reporter, tag) : true;
}

}  // namespace

// Only compares: the output's attributes are not changed here.
bool elf_attr_merge_compatibility(kov_file* input, kov_link_info* info) {
  kov_file* output = info->output_file;
  for (unsigned vendor = 0; vendor < 2; vendor++) {
    const elf_attribute_value& in = elf_data(input)->attributes[vendor][ELF_TAG_COMPATIBILITY];
    const elf_attribute_value& out = elf_data(output)->attributes[vendor][ELF_TAG_COMPATIBILITY];
    bool ours = in.string != nullptr && std::strcmp(in.string, "zul") == 0;
    if (in.integer != 0 && !ours) {
      kov_report_error("error: %pB: object has vendor-specific contents that must be processed by the '%s' toolchain",
                       input, text_or_empty(in.string));
      return false;
    }
    bool strings_differ = std::strcmp(text_or_empty(in.string), text_or_empty(out.string)) != 0;
    // With both integers 0 the strings do not matter, so (0, "a") and (0, "b") agree, while (1,
    // "zul") against (0, "") is refused.
    if (in.integer != out.integer || (in.integer != 0 && strings_differ)) {
      kov_report_error("error: %pB: object tag '%d, %s' is incompatible with tag '%d, %s'", input,
                       static_cast<int>(in.integer), text_or_empty(in.string), static_cast<int>(out.integer),
                       text_or_empty(out.string));
      return false;
    }
  }
  return true;
}

// `tag` indexes the fixed slots directly and must be below ELF_ATTR_ARRAY_TAGS. The hook is asked
// once, about the output if it has a value, otherwise about the input; with neither set there is
// nothing to ask.
bool elf_attr_merge_unknown_tag(kov_file* input, kov_file* output, unsigned tag) {
  elf_attribute_value& out = elf_data(output)->attributes[ELF_ATTR_PROC][tag];
  const elf_attribute_value& in = elf_data(input)->attributes[ELF_ATTR_PROC][tag];
  kov_file* reporter;
  if (out.integer != 0 || out.string != nullptr)
    reporter = output;
  else if (in.integer != 0 || in.string != nullptr)
    reporter = input;
  else
    return true;
  bool result = unknown_tag(reporter, tag);
  // Inputs that disagree leave no value: 1 merged into 2 gives 0. The kind stays, so a no-default
  // tag is still written.
  if (!same_value(in, out)) {
    out.integer = 0;
    out.string = nullptr;
  }
  return result;
}

// Steps through two sorted lists together and keeps only records that both hold with equal values.
// Input 70=1, 80=2 and output 70=1, 90=3 leave just 70=1 in the output.
bool elf_attr_merge_unknown_list(kov_file* input, kov_file* output) {
  elf_attribute_node* in = elf_data(input)->other_attributes[ELF_ATTR_PROC];
  // Holds the link rather than the node, so removing the head or a middle record is the same
  // assignment.
  elf_attribute_node** out = &elf_data(output)->other_attributes[ELF_ATTR_PROC];
  bool result = true;
  while (in != nullptr || *out != nullptr) {
    kov_file* reporter;
    unsigned tag;
    if (in == nullptr || (*out != nullptr && (*out)->tag < in->tag)) {
      // Only in the output: it cannot be kept.
      reporter = output;
      tag = (*out)->tag;
      *out = (*out)->next;
    } else if (*out == nullptr || in->tag < (*out)->tag) {
      reporter = input;
      tag = in->tag;
      in = in->next;
    } else {
      reporter = output;
      tag = in->tag;
      // On a mismatch only the output's record goes; the input's is then compared with the next
      // output record.
      if (same_value(in->value, (*out)->value)) {
        out = &(*out)->next;
        in = in->next;
      } else {
        *out = (*out)->next;
      }
    }
    // After the first refusal the hook is not asked again, but the walk goes on so that the
    // output's list is still trimmed completely.
    if (result) result = unknown_tag(reporter, tag);
  }
  return result;
}

uint64_t elf_attr_section_size(kov_file* file) {
  uint64_t size = vendor_size(file, ELF_ATTR_PROC) + vendor_size(file, ELF_ATTR_ZUL);
  // The extra byte is the leading 'A'; a file with nothing to write gets 0 rather than a section
  // of one byte.
  return size == 0 ? 0 : size + 1;
}

// `size` must be what elf_attr_section_size gives for the same attributes, and the buffer at least
// that long. Nothing may change the attributes between the two calls.
void kov_elf_set_obj_attr_contents(kov_file* file, uint8_t* buffer, uint64_t size) {
  elf_file_data* d = elf_data(file);
  auto write_order = elf_hooks(file)->attr_write_order;
  buffer[0] = 'A';
  uint64_t at = 1;
  for (unsigned vendor = 0; vendor < 2; vendor++) {
    uint64_t v = vendor_size(file, vendor);
    // Also covers a vendor without a name, so strlen below never gets null.
    if (v == 0) continue;
    const char* name = vendor_name(file, vendor);
    size_t name_length = std::strlen(name);
    uint8_t* p = buffer + at;
    file->target->store_header_32(v, p);
    std::memcpy(p + 4, name, name_length + 1);
    p += 4 + name_length + 1;
    *p++ = ELF_TAG_FILE;
    // The inner size leaves out the outer length and the name. For the 16-byte "zul" example it is
    // 16 - 4 - 4 = 8: the tag byte, these four bytes and three bytes of records.
    file->target->store_header_32(v - (name_length + 1) - 4, p);
    p += 4;
    for (unsigned i = 2; i < ELF_ATTR_ARRAY_TAGS; i++) {
      // The hook maps a position to a tag. It must yield each tag from 2 up exactly once, since
      // vendor_size has counted each slot once.
      unsigned tag = write_order != nullptr ? write_order(i) : i;
      if (tag < ELF_ATTR_ARRAY_TAGS) p = write_record(p, tag, d->attributes[vendor][tag]);
    }
    for (const elf_attribute_node* n = d->other_attributes[vendor]; n != nullptr; n = n->next)
      p = write_record(p, n->tag, n->value);
    at += v;
  }
  if (at != size) kov_internal_abort(__FILE__, __LINE__, "kov_elf_set_obj_attr_contents");
}
