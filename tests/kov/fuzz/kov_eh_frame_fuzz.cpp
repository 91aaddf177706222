// Fuzz target of the linker's exception-frame editing: fuzzed bytes become the .eh_frame of an AArch64 object made
// around them (with PC-relative relocations where FDEs start and where the input asks), which is linked through the
// ELF link table, parsed, edited, queried for offsets and written with its .eh_frame_hdr into an output that accepts
// every write.
//
// Input: byte 0 options (bits 0-1 output kind, bit 2 relocations at every FDE's initial location, bit 3 a linker-made
// section), byte 1 the number of extra relocations (at most 15), 3 bytes each (offset, 16 bits little-endian, then
// symbol and type), then the .eh_frame bytes.
#include "tests/kov/fuzz/fuzz-common.h"

#include "kov/elf-eh-frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

// Relocation types of the AArch64 ELF ABI: ABS64 patches eight bytes with an absolute address,
// PREL32 four bytes with a distance from the patched place.
constexpr uint32_t R_AARCH64_ABS64 = 257;
constexpr uint32_t R_AARCH64_PREL32 = 261;
constexpr uint32_t TEXT_SIZE = 64;

// A relocation of .eh_frame: offset counts from the start of that section, symbol is an index into
// the symtab that make_object builds (1 the section symbol of .text, 2 f, 3 pers).
struct reloc {
  uint64_t offset;
  uint32_t symbol;
  uint32_t type;
};

void put(std::vector<uint8_t>& out, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Where the FDEs of a well-formed section start, for the relocations that a real object has there.
void fde_locations(const uint8_t* data, size_t size, std::vector<reloc>* relocs) {
  uint64_t offset = 0;
  // Eight bytes must remain for the length and id words. The cap also counts the extra relocations
  // already in the list.
  while (offset + 8 <= size && relocs->size() < 4096) {
    uint32_t length, id;
    std::memcpy(&length, data + offset, 4);
    std::memcpy(&id, data + offset + 4, 4);
    // A zero length is the terminator and 0xffffffff announces a 64-bit length, which this walk
    // does not follow.
    if (length == 0 || length == 0xffffffff) break;
    // An id of zero marks a CIE, which has no initial location. In an FDE that field follows the
    // two words: with a CIE of length 16 at 0, the next record starts at 20 and its relocation
    // goes to 28.
    if (id != 0) relocs->push_back({offset + 8, 1, R_AARCH64_PREL32});
    offset += 4 + uint64_t{length};
  }
}

struct section_header {
  uint32_t name, type;
  uint64_t flags, address, offset, size;
  uint32_t link, info;
  uint64_t alignment, entry_size;
};

// An ELF64 little-endian AArch64 relocatable object: .text, .eh_frame, .rela.eh_frame, .symtab, .strtab, .shstrtab.
std::vector<uint8_t> make_object(const uint8_t* eh, size_t eh_size, std::vector<reloc> relocs) {
  // The input's extra relocations come first in the list and in any order, so sorting merges them
  // with those of the FDEs. The list is a copy, and the caller's stays as it was.
  std::sort(relocs.begin(), relocs.end(), [](const reloc& a, const reloc& b) { return a.offset < b.offset; });
  // The section headers below name these strings by byte offset (.text 1, .eh_frame 7,
  // .rela.eh_frame 17 and so on), so a changed name moves the numbers after it.
  const char shstrtab[] = "\0.text\0.eh_frame\0.rela.eh_frame\0.symtab\0.strtab\0.shstrtab";
  const char strtab[] = "\0f\0pers";
  // Room for the ELF header, which is filled in last because it holds the offset of the section
  // header table.
  std::vector<uint8_t> out(64, 0);
  // Pads the file to the alignment, appends the bytes and returns the file offset where they
  // start.
  auto append = [&out](const void* bytes, size_t n, size_t align) {
    while (out.size() % align != 0) out.push_back(0);
    size_t at = out.size();
    out.insert(out.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    return at;
  };
  std::vector<uint8_t> text(TEXT_SIZE, 0);
  size_t text_at = append(text.data(), text.size(), 4);
  size_t eh_at = append(eh, eh_size, 8);
  std::vector<uint8_t> rela;
  for (const reloc& r : relocs) {
    put(rela, r.offset, 8);
    // The symbol index takes the high half and the type the low half: symbol 1 with PREL32 gives
    // 0x100000105. The addend that follows is zero, so the relocation refers to the symbol's own
    // address.
    put(rela, (uint64_t{r.symbol} << 32) | r.type, 8);
    put(rela, 0, 8);
  }
  size_t rela_at = append(rela.data(), rela.size(), 8);
  // Entry 0 of an ELF symbol table is the null symbol, 24 zero bytes, so the symbols added next
  // get the indexes 1 to 3.
  std::vector<uint8_t> symtab(24, 0);
  // The section symbol of .text, then f (defined) and pers (undefined), both global.
  auto symbol = [&symtab](uint32_t name, uint8_t info, uint16_t shndx, uint64_t value, uint64_t size) {
    put(symtab, name, 4);
    symtab.push_back(info);
    symtab.push_back(0);
    put(symtab, shndx, 2);
    put(symtab, value, 8);
    put(symtab, size, 8);
  };
  symbol(0, 3, 1, 0, 0);
  symbol(1, 0x12, 1, 0, 16);
  symbol(3, 0x10, 0, 0, 0);
  size_t symtab_at = append(symtab.data(), symtab.size(), 8);
  size_t strtab_at = append(strtab, sizeof strtab, 1);
  size_t shstrtab_at = append(shstrtab, sizeof shstrtab, 1);
  // The order fixes the section indexes that are used elsewhere: .rela.eh_frame links to symtab 4
  // and applies to section 2, .symtab links to strtab 5, and the ELF header names 6 as the section
  // name table. The info of .symtab, 2, is the index of its first global symbol, so local symbols
  // must stay before f.
  const section_header headers[] = {
      {},
      {1, 1, 6, 0, text_at, TEXT_SIZE, 0, 0, 4, 0},
      {7, 1, 2, 0, eh_at, eh_size, 0, 0, 8, 0},
      {17, 4, 0x40, 0, rela_at, rela.size(), 4, 2, 8, 24},
      {32, 2, 0, 0, symtab_at, symtab.size(), 5, 2, 8, 24},
      {40, 3, 0, 0, strtab_at, sizeof strtab, 0, 0, 1, 0},
      {48, 3, 0, 0, shstrtab_at, sizeof shstrtab, 0, 0, 1, 0},
  };
  while (out.size() % 8 != 0) out.push_back(0);
  size_t shoff = out.size();
  for (const section_header& h : headers) {
    put(out, h.name, 4);
    put(out, h.type, 4);
    put(out, h.flags, 8);
    put(out, h.address, 8);
    put(out, h.offset, 8);
    put(out, h.size, 8);
    put(out, h.link, 4);
    put(out, h.info, 4);
    put(out, h.alignment, 8);
    put(out, h.entry_size, 8);
  }
  const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
  std::memcpy(out.data(), ident, 16);
  // The 48 bytes after the identification; together they fill exactly the 64 reserved at the
  // start.
  std::vector<uint8_t> header;
  put(header, 1, 2);    // ET_REL
  put(header, 183, 2);  // EM_AARCH64
  put(header, 1, 4);
  put(header, 0, 8);
  put(header, 0, 8);
  put(header, shoff, 8);
  put(header, 0, 4);
  put(header, 64, 2);
  put(header, 0, 2);
  put(header, 0, 2);
  put(header, 64, 2);
  put(header, std::size(headers), 2);
  put(header, 6, 2);
  std::memcpy(out.data() + 16, header.data(), header.size());
  return out;
}

bool accept_write(kov_file*, kov_section*, const void*, uint64_t, uint64_t) { return true; }

// File-scope storage, because open files point to these vectors. LLVMFuzzerInitialize fills them
// before the first input.
kov_target_vector output_vector;
kov_target_vector input_vector;
const kov_target_vector* input_list[1];

constexpr uint32_t OUTPUT_KINDS[] = {KOV_LINK_OUTPUT_PDE, KOV_LINK_OUTPUT_PIE, KOV_LINK_OUTPUT_RELOCATABLE,
                                     KOV_LINK_OUTPUT_SHARED};

// Every input section goes to an output section of its own.
bool lay_out(kov_file* output, kov_file* input) {
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    s->output_section = &kov_absolute_section;
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0) continue;
    kov_section* out = kov_add_section_anyhow_flags(output, s->name, s->flags | KOV_SEC_HAS_CONTENTS);
    if (out == nullptr) return false;
    out->size = s->size;
    out->vma = 0x10000 * (s->index + 1);
    s->output_section = out;
    kov_link_order_entry* order = kov_append_link_order(output, out);
    if (order == nullptr) return false;
    order->kind = LINK_ORDER_INPUT_SECTION;
    order->u.indirect.section = s;
  }
  return true;
}

// The order matters: parsing and discarding need the relocation cookie, and the offset queries,
// the header size and the writes work on the edited section.
void edit_and_write(kov_file* output, kov_link_info* info, kov_file* input, kov_section* eh) {
  elf_reloc_cookie cookie{};
  if (!elf_reloc_cookie_init_for_section(&cookie, info, eh)) return;
  elf_eh_frame_parse(input, info, eh, &cookie);
  elf_eh_frame_discard(input, info, eh, elf_reloc_cookie_target_discarded, &cookie);
  elf_reloc_cookie_release(&cookie, eh);
  kov_link_walk_symbols(info->hash, elf_eh_frame_adjust_global_symbol, nullptr);
  // Once editing has changed the size, raw_size holds the input's size. The loop runs a few bytes
  // past it, so that offsets at and beyond the end are asked for too.
  uint64_t raw = eh->raw_size != 0 ? eh->raw_size : eh->size;
  for (uint64_t offset = 0; offset <= raw + 4; ++offset) {
    (void)elf_eh_frame_output_offset(output, info, eh, offset);
    (void)elf_eh_frame_offset_adjust(offset, eh);
  }
  (void)elf_eh_frame_size_header(output, info);
  kov_section* out = eh->output_section;
  std::vector<uint8_t> input_bytes(raw), output_bytes(eh->size);
  uint8_t* read = input_bytes.data();
  if (!kov_get_full_section_contents(input, eh, &read)) return;
  // If the call handed back a buffer of its own, its bytes are copied and it is freed here.
  if (read != input_bytes.data()) {
    std::memcpy(input_bytes.data(), read, raw);
    std::free(read);
  }
  // lay_out stored the size from before the edit.
  out->size = eh->size;
  out->contents = output_bytes.data();
  (void)elf_eh_frame_write_section(output, info, eh, input_bytes.data());
  // The buffer is local to this function, so the section must not keep pointing to it when the
  // output is closed.
  out->contents = nullptr;
  eh_frame_header_info* hdr = elf_eh_frame_header_of(info);
  if (hdr != nullptr && hdr->header_section != nullptr) {
    std::vector<uint8_t> header(hdr->header_section->size);
    hdr->header_section->contents = header.data();
    (void)elf_eh_frame_write_header(output, info);
    hdr->header_section->contents = nullptr;
  }
}

void link(kov_file* file, uint8_t options) {
  kov_file* output = kov_create_empty_file("eh-frame-fuzz-output", file);
  if (output == nullptr) return;
  if (output->format_data == nullptr) {
    kov_close_without_writing(output);
    return;
  }
  output->target = &output_vector;
  kov_link_callbacks callbacks = kovfuzz::accepting_callbacks();
  kov_link_info info{};
  info.callbacks = &callbacks;
  info.output_file = output;
  info.output_kind = OUTPUT_KINDS[options & 3] & 3;
  info.eh_frame_hdr_type = 1;
  info.input_files = file;
  info.hash = elf_link_hash_table_create(output);
  // A failure at any step skips the editing but still reaches the cleanup below.
  if (info.hash != nullptr && elf_link_add_file_symbols(file, &info) && lay_out(output, file)) {
    kov_section* eh = kov_find_section_by_name(file, ".eh_frame");
    // Set after lay_out has copied the flags, so only the input section carries it.
    if ((options & 8) != 0 && eh != nullptr) eh->flags |= KOV_SEC_LINKER_CREATED;
    // Added after lay_out, so it has no link order and serves as its own output section.
    kov_section* h = kov_add_section_anyhow_flags(output, ".eh_frame_hdr", KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS);
    eh_frame_header_info* hdr = elf_eh_frame_header_of(&info);
    if (h != nullptr && hdr != nullptr) {
      h->output_section = h;
      hdr->header_section = h;
      (void)elf_eh_frame_keep_header(&info);
    }
    if (eh != nullptr) edit_and_write(output, &info, file, eh);
  }
  // The table is freed through the output file, so this comes before the close.
  if (info.hash != nullptr) info.hash->free_table(output);
  kov_close_without_writing(output);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("ZULTARGET");
  input_vector = kov_vec_elf64_littleaarch64;
  input_vector.link_add_symbols = elf_link_add_file_symbols;
  // Copied after the link slot is set, so that both vectors add symbols through the ELF linker.
  output_vector = input_vector;
  output_vector.write_section_contents = accept_write;
  input_list[0] = &input_vector;
  kov_replace_error_handler([](const char* format, va_list) {
    // Only the format string is searched, not its arguments. Other messages are dropped, since
    // damaged input is expected to cause them.
    if (std::strstr(format, "internal error") != nullptr) std::abort();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t options = data[0];
  size_t extra = data[1] & 15;
  // With two extra relocations the frame bytes start at 8. They may be empty.
  if (size < 2 + 3 * extra) return 0;
  const uint8_t* eh = data + 2 + 3 * extra;
  size_t eh_size = size - 2 - 3 * extra;
  std::vector<reloc> relocs;
  for (size_t i = 0; i < extra; ++i) {
    const uint8_t* r = data + 2 + 3 * i;
    // Of the third byte, the low two bits choose the symbol (0 gives .text, 1 pers, 2 f) and bit 2
    // chooses ABS64 over PREL32.
    relocs.push_back({uint64_t{r[0]} | uint64_t{r[1]} << 8, 1u + (r[2] & 1) * 2u + ((r[2] >> 1) & 1),
                      (r[2] & 4) != 0 ? R_AARCH64_ABS64 : R_AARCH64_PREL32});
  }
  if ((options & 4) != 0) fde_locations(eh, eh_size, &relocs);
  std::vector<uint8_t> object = make_object(eh, eh_size, relocs);
  // The file reads from these bytes on demand, so object and in must live until it is closed.
  kovfuzz::input in{object.data(), object.size()};
  kov_install_target_list(std::span<const kov_target_vector* const>(input_list, 1));
  kov_file* file = kovfuzz::open_bytes(&in);
  if (file == nullptr) return 0;
  if (kov_recognize_format(file, KOV_FORMAT_OBJECT)) link(file, options);
  kov_close_file(file);
  return 0;
}
