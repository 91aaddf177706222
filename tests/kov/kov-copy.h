// A test-only copier: opens a file, makes a file of another target and copies the loadable sections through the
// library's own operations (like a minimal objcopy).
#pragma once

#include "kov/kov.h"

#include <cstring>
#include <string>
#include <vector>

namespace kovtest {

// Copies every allocated section with contents of input (read as input_target, or detected when null) into a
// new file of output_target, with its addresses and the start address. Answers an empty text on success, else
// what failed.
inline std::string copy_object(const std::string& input, const char* input_target, const std::string& output,
                               const char* output_target) {
  kov_file* in = kov_open_for_reading(input.c_str(), input_target);
  if (in == nullptr) return "cannot open " + input;
  if (!kov_recognize_format(in, KOV_FORMAT_OBJECT)) {
    kov_close_file(in);
    return "not an object: " + input;
  }
  kov_file* out = kov_open_for_writing(output.c_str(), output_target);
  if (out == nullptr || !kov_assign_format(out, KOV_FORMAT_OBJECT)) {
    kov_close_file(in);
    if (out != nullptr) kov_close_without_writing(out);
    return "cannot make " + output;
  }
  kov_store_start_address(out, in->start_address);
  std::string failure;
  struct pair {
    kov_section* from;
    kov_section* to;
  };
  std::vector<pair> copied;
  constexpr kov_section_flags wanted = KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS;
  for (kov_section* s = in->first_section; s != nullptr && failure.empty(); s = s->next) {
    if ((s->flags & wanted) != wanted || s->size == 0) continue;
    auto* name = static_cast<char*>(kov_pool_alloc(out, std::strlen(s->name) + 1));
    std::strcpy(name, s->name);
    kov_section* t = kov_add_new_section_flags(out, name, s->flags & (out->target->section_flags | KOV_SEC_HAS_CONTENTS));
    if (t == nullptr) {
      failure = std::string("cannot add section ") + s->name;
      break;
    }
    t->flags |= s->flags & (KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
    t->vma = s->vma;
    t->lma = s->lma;
    t->size = s->size;
    t->alignment_power = s->alignment_power;
    copied.push_back({s, t});
  }
  std::vector<uint8_t> buffer;
  for (const pair& p : copied) {
    if (!failure.empty()) break;
    buffer.resize(p.from->size);
    if (!kov_read_section_contents(in, p.from, buffer.data(), 0, buffer.size()))
      failure = std::string("cannot read ") + p.from->name;
    else if (!kov_write_section_contents(out, p.to, buffer.data(), 0, buffer.size()))
      failure = std::string("cannot write ") + p.to->name;
  }
  if (failure.empty() && !kov_close_file(out)) failure = "cannot finish " + output + ": " + kov_error_text(kov_last_error());
  else if (!failure.empty()) kov_close_without_writing(out);
  kov_close_file(in);
  return failure;
}

}  // namespace kovtest
