// Section collection's marking of what the FDEs of a kept text section, and their CIEs, reference.
#include "kov/elf-eh-frame.h"

namespace {

// Whether an entry belongs to the parse of this .eh_frame (a file's text section may have FDEs in another).
bool entry_of(const kov_section* eh_frame, const eh_frame_entry_info* entry) {
  if (eh_frame->info_type != KOV_SEC_INFO_EH_FRAME || elf_section_data(eh_frame) == nullptr) return false;
  const auto* sinfo = static_cast<const eh_frame_section_info*>(elf_section_data(eh_frame)->info);
  return sinfo != nullptr && entry >= sinfo->entries && entry < sinfo->entries + sinfo->count;
}

}  // namespace

bool elf_eh_frame_mark_entry(kov_link_info* info, kov_section* eh_frame, eh_frame_entry_info* entry,
                             elf_gc_mark_hook hook, elf_reloc_cookie* cookie) {
  uint64_t end = uint64_t{entry->offset} + entry->size;
  uint64_t count = static_cast<uint64_t>(cookie->reloc_end - cookie->first_reloc);
  for (uint64_t i = entry->reloc_index; i < count && cookie->first_reloc[i].r_offset < end; ++i) {
    cookie->current_reloc = cookie->first_reloc + i;
    if (!elf_gc_mark_reloc_target(info, eh_frame, hook, cookie)) return false;
  }
  return true;
}

bool elf_eh_frame_mark_fdes(kov_link_info* info, kov_section* text, kov_section* eh_frame, elf_gc_mark_hook hook,
                            elf_reloc_cookie* cookie) {
  for (auto* fde = static_cast<eh_frame_entry_info*>(elf_section_data(text)->fde_list); fde != nullptr;
       fde = fde->next_for_section) {
    if (!entry_of(eh_frame, fde)) continue;
    if (!elf_eh_frame_mark_entry(info, eh_frame, fde, hook, cookie)) return false;
    // The CIE goes with its first kept FDE; its personality routine is kept through it.
    eh_frame_entry_info* cie = fde->link.cie;
    if (cie != nullptr && !cie->gc_mark) {
      cie->gc_mark = 1;
      if (!elf_eh_frame_mark_entry(info, eh_frame, cie, hook, cookie)) return false;
    }
  }
  return true;
}
