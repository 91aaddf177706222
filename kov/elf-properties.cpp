// Program property notes: parsing the ZUL property note of a file into its sorted property list.
#include "kov/elf.h"

#include <cstdio>
#include <cstdlib>

namespace {

unsigned property_alignment(const kov_file* file) { return elf_size(file)->elf_class == elf::ELFCLASS64 ? 8 : 4; }

uint64_t align_up(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }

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

elf_property* _kov_elf_get_property(kov_file* file, uint32_t type, uint32_t data_size) {
  if (!elf_is_elf_file(file)) kov_internal_abort(__FILE__, __LINE__, "_kov_elf_get_property");
  elf_property_node** link = &elf_data(file)->properties;
  for (; *link != nullptr; link = &(*link)->next) {
    elf_property& p = (*link)->property;
    if (p.pr_type == type) {
      if (data_size > p.pr_datasz) p.pr_datasz = data_size;
      return &p;
    }
    if (p.pr_type > type) break;
  }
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

bool elf_read_property_note(kov_file* file, elf_note* note) {
  unsigned align = property_alignment(file);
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
    if (static_cast<uint64_t>(end - p) < datasz) {
      kov_report_error("warning: %pB: corrupt ZUL_PROPERTY_TYPE (%ld) type (0x%x) datasz: 0x%x", file,
                       static_cast<long>(note->type), type, datasz);
      clear_list(file);
      return false;
    }
    if (type >= ZUL_PROPERTY_LOPROC) {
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
      elf_data(file)->no_copy_on_protected = 1;
      prop->kind = ELF_PROPERTY_NUMBER;
    } else if (type >= ZUL_PROPERTY_UINT32_AND_LO && type <= ZUL_PROPERTY_UINT32_OR_HI) {
      if (datasz != 4) {
        kov_report_error("error: %pB: <corrupt property (0x%x) size: 0x%x>", file, type, datasz);
        clear_list(file);
        return false;
      }
      elf_property* prop = _kov_elf_get_property(file, type, 4);
      prop->value |= t->load_header_u32(p);
      prop->kind = ELF_PROPERTY_NUMBER;
    } else {
      warn_unsupported(file, note, type);
    }
    uint64_t step = align_up(datasz, align);
    if (step >= static_cast<uint64_t>(end - p)) {
      if (step == static_cast<uint64_t>(end - p)) return true;
      warn_size(file, note);
      return false;
    }
    p += step;
    if (end - p < 8) {
      warn_size(file, note);
      return false;
    }
  }
}
