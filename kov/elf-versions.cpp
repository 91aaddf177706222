// ELF symbol versions (definitions, needs, version symbols) and the hash functions of the ELF hash sections.
#include "kov/elf.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct heap_deleter {
  void operator()(void* p) const { std::free(p); }
};

constexpr uint64_t VERDEF_SIZE = 20;
constexpr uint64_t VERDAUX_SIZE = 8;
constexpr uint64_t VERNEED_SIZE = 16;
constexpr uint64_t VERNAUX_SIZE = 16;

uint16_t h16(const kov_file* f, const uint8_t* p) { return static_cast<uint16_t>(f->target->load_header_u16(p)); }
uint32_t h32(const kov_file* f, const uint8_t* p) { return static_cast<uint32_t>(f->target->load_header_u32(p)); }

// A forward step of `step` bytes from `at` leaves room for one whole record of `record` bytes before `size`.
bool step_fits(uint64_t at, uint64_t step, uint64_t record, uint64_t size) {
  if (size < record || at > size - record) return false;
  return step <= size - record - at;
}

std::unique_ptr<uint8_t, heap_deleter> read_section(kov_file* file, const elf_section_header& h) {
  if (!elf_range_within_file(h.sh_offset, h.sh_size, kov_io_file_size(file))) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  if (h.sh_offset > static_cast<uint64_t>(INT64_MAX) ||
      kov_io_seek(file, static_cast<int64_t>(h.sh_offset), SEEK_SET) != 0)
    return nullptr;
  std::unique_ptr<uint8_t, heap_deleter> buffer(static_cast<uint8_t*>(kov_heap_alloc(h.sh_size == 0 ? 1 : h.sh_size)));
  if (buffer == nullptr || kov_io_read(buffer.get(), h.sh_size, file) != static_cast<int64_t>(h.sh_size)) return nullptr;
  return buffer;
}

bool bad_needs(kov_file* file, elf_file_data* d) {
  kov_report_error("%pB: .zul.version_r invalid entry", file);
  kov_set_error(KOV_ERR_BAD_VALUE);
  d->version_needs = nullptr;
  d->version_need_count = 0;
  return false;
}

bool bad_defs(kov_file* file, elf_file_data* d) {
  kov_report_error("%pB: .zul.version_d invalid entry", file);
  kov_set_error(KOV_ERR_BAD_VALUE);
  d->version_defs = nullptr;
  d->version_def_count = 0;
  return false;
}

bool fail_needs(elf_file_data* d) {
  d->version_needs = nullptr;
  d->version_need_count = 0;
  return false;
}

bool fail_defs(elf_file_data* d) {
  d->version_defs = nullptr;
  d->version_def_count = 0;
  return false;
}

// Reads the version needs; answers the highest version index they use in *free_index.
bool load_needs(kov_file* file, elf_file_data* d, unsigned* free_index) {
  const elf_section_header& h = d->verneed_header;
  if (h.sh_info == 0 || h.sh_info > h.sh_size / VERNEED_SIZE) return bad_needs(file, d);
  auto buffer = read_section(file, h);
  if (buffer == nullptr) return fail_needs(d);
  auto* needs = static_cast<elf_version_need*>(kov_pool_zalloc(file, uint64_t{h.sh_info} * sizeof(elf_version_need)));
  if (needs == nullptr) return fail_needs(d);
  d->version_needs = needs;
  const uint8_t* base = buffer.get();
  uint64_t at = 0;
  uint32_t read = 0;
  for (uint32_t i = 0; i < h.sh_info; i++) {
    elf_version_need* n = &needs[i];
    elf_decode_verneed(file, base + at, n);
    read = i + 1;
    n->file = file;
    n->file_name = elf_get_section_string(file, h.sh_link, n->vn_file);
    if (n->file_name == nullptr) return bad_needs(file, d);
    if (n->vn_cnt != 0) {
      n->aux = static_cast<elf_version_need_aux*>(kov_pool_zalloc(file, uint64_t{n->vn_cnt} * sizeof(elf_version_need_aux)));
      if (n->aux == nullptr) return fail_needs(d);
      if (!step_fits(at, n->vn_aux, VERNAUX_SIZE, h.sh_size)) return bad_needs(file, d);
      uint64_t aat = at + n->vn_aux;
      uint16_t walked = 0;
      // The walk stops after vn_cnt entries: the array holds no more.
      for (uint16_t j = 0; j < n->vn_cnt; j++) {
        elf_version_need_aux* a = &n->aux[j];
        elf_decode_vernaux(file, base + aat, a);
        walked = j + 1;
        a->name = elf_get_section_string(file, h.sh_link, a->vna_name);
        if (a->name == nullptr) return bad_needs(file, d);
        if ((a->vna_other & elf::VERSYM_VERSION) > *free_index) *free_index = a->vna_other & elf::VERSYM_VERSION;
        a->next = nullptr;
        if (a->vna_next == 0 || j + 1 == n->vn_cnt) break;
        a->next = &n->aux[j + 1];
        if (!step_fits(aat, a->vna_next, VERNAUX_SIZE, h.sh_size)) return bad_needs(file, d);
        aat += a->vna_next;
      }
      n->vn_cnt = walked;
    }
    n->next = nullptr;
    if (n->vn_next == 0) break;
    if (i + 1 < h.sh_info) n->next = &needs[i + 1];
    if (!step_fits(at, n->vn_next, VERNEED_SIZE, h.sh_size)) return bad_needs(file, d);
    at += n->vn_next;
  }
  // Counts every record that was read, the last one of the chain included.
  d->version_need_count = read;
  return true;
}

bool load_defs(kov_file* file, elf_file_data* d, bool default_version, unsigned* free_index) {
  const elf_section_header& h = d->verdef_header;
  if (h.sh_info == 0 || h.sh_size < VERDEF_SIZE) return bad_defs(file, d);
  auto buffer = read_section(file, h);
  if (buffer == nullptr) return fail_defs(d);
  const uint8_t* base = buffer.get();

  unsigned largest = 0;
  uint64_t at = 0;
  for (uint32_t i = 0; i < h.sh_info; i++) {
    elf_version_def def{};
    elf_decode_verdef(file, base + at, &def);
    unsigned index = def.vd_ndx & elf::VERSYM_VERSION;
    if (index == 0) return bad_defs(file, d);
    if (index > largest) largest = index;
    if (def.vd_next == 0) break;
    if (!step_fits(at, def.vd_next, VERDEF_SIZE, h.sh_size)) return bad_defs(file, d);
    at += def.vd_next;
  }
  unsigned slots = largest;
  if (default_version) {
    if (*free_index > largest) {
      slots = *free_index + 1;
    } else {
      slots = largest + 1;
    }
    *free_index = slots;
  }
  auto* defs = static_cast<elf_version_def*>(kov_pool_zalloc(file, uint64_t{slots} * sizeof(elf_version_def)));
  if (defs == nullptr) return fail_defs(d);
  d->version_defs = defs;
  d->version_def_count = slots;

  at = 0;
  for (uint32_t i = 0; i < h.sh_info; i++) {
    elf_version_def def{};
    elf_decode_verdef(file, base + at, &def);
    unsigned index = def.vd_ndx & elf::VERSYM_VERSION;
    if (index == 0 || index > slots) return bad_defs(file, d);
    elf_version_def* v = &defs[index - 1];
    *v = def;
    v->file = file;
    if (v->vd_cnt != 0) {
      v->aux = static_cast<elf_version_def_aux*>(kov_pool_zalloc(file, uint64_t{v->vd_cnt} * sizeof(elf_version_def_aux)));
      if (v->aux == nullptr) return fail_defs(d);
      if (!step_fits(at, v->vd_aux, VERDAUX_SIZE, h.sh_size)) return bad_defs(file, d);
      uint64_t aat = at + v->vd_aux;
      uint16_t walked = 0;
      for (uint16_t j = 0; j < v->vd_cnt; j++) {
        elf_version_def_aux* a = &v->aux[j];
        elf_decode_verdaux(file, base + aat, a);
        walked = j + 1;
        a->name = elf_get_section_string(file, h.sh_link, a->vda_name);
        if (a->name == nullptr) return bad_defs(file, d);
        a->next = nullptr;
        if (a->vda_next == 0 || j + 1 == v->vd_cnt) break;
        a->next = &v->aux[j + 1];
        if (!step_fits(aat, a->vda_next, VERDAUX_SIZE, h.sh_size)) return bad_defs(file, d);
        aat += a->vda_next;
      }
      v->vd_cnt = walked;
    }
    v->name = v->vd_cnt != 0 ? v->aux[0].name : nullptr;
    v->next = nullptr;
    if (def.vd_next == 0) break;
    if (index < slots) v->next = &defs[index];
    // The first pass proved every step; check again all the same before moving.
    if (!step_fits(at, def.vd_next, VERDEF_SIZE, h.sh_size)) return bad_defs(file, d);
    at += def.vd_next;
  }
  return true;
}

}  // namespace

void elf_decode_verdef(const kov_file* f, const void* src, elf_version_def* dst) {
  auto* p = static_cast<const uint8_t*>(src);
  dst->vd_version = h16(f, p);
  dst->vd_flags = h16(f, p + 2);
  dst->vd_ndx = h16(f, p + 4);
  dst->vd_cnt = h16(f, p + 6);
  dst->vd_hash = h32(f, p + 8);
  dst->vd_aux = h32(f, p + 12);
  dst->vd_next = h32(f, p + 16);
}

void elf_encode_verdef(const kov_file* f, const elf_version_def* src, void* dst) {
  auto* p = static_cast<uint8_t*>(dst);
  f->target->store_header_16(src->vd_version, p);
  f->target->store_header_16(src->vd_flags, p + 2);
  f->target->store_header_16(src->vd_ndx, p + 4);
  f->target->store_header_16(src->vd_cnt, p + 6);
  f->target->store_header_32(src->vd_hash, p + 8);
  f->target->store_header_32(src->vd_aux, p + 12);
  f->target->store_header_32(src->vd_next, p + 16);
}

void elf_decode_verdaux(const kov_file* f, const void* src, elf_version_def_aux* dst) {
  auto* p = static_cast<const uint8_t*>(src);
  dst->vda_name = h32(f, p);
  dst->vda_next = h32(f, p + 4);
}

void elf_encode_verdaux(const kov_file* f, const elf_version_def_aux* src, void* dst) {
  auto* p = static_cast<uint8_t*>(dst);
  f->target->store_header_32(src->vda_name, p);
  f->target->store_header_32(src->vda_next, p + 4);
}

void elf_decode_verneed(const kov_file* f, const void* src, elf_version_need* dst) {
  auto* p = static_cast<const uint8_t*>(src);
  dst->vn_version = h16(f, p);
  dst->vn_cnt = h16(f, p + 2);
  dst->vn_file = h32(f, p + 4);
  dst->vn_aux = h32(f, p + 8);
  dst->vn_next = h32(f, p + 12);
}

void elf_encode_verneed(const kov_file* f, const elf_version_need* src, void* dst) {
  auto* p = static_cast<uint8_t*>(dst);
  f->target->store_header_16(src->vn_version, p);
  f->target->store_header_16(src->vn_cnt, p + 2);
  f->target->store_header_32(src->vn_file, p + 4);
  f->target->store_header_32(src->vn_aux, p + 8);
  f->target->store_header_32(src->vn_next, p + 12);
}

void elf_decode_vernaux(const kov_file* f, const void* src, elf_version_need_aux* dst) {
  auto* p = static_cast<const uint8_t*>(src);
  dst->vna_hash = h32(f, p);
  dst->vna_flags = h16(f, p + 4);
  dst->vna_other = h16(f, p + 6);
  dst->vna_name = h32(f, p + 8);
  dst->vna_next = h32(f, p + 12);
}

void elf_encode_vernaux(const kov_file* f, const elf_version_need_aux* src, void* dst) {
  auto* p = static_cast<uint8_t*>(dst);
  f->target->store_header_32(src->vna_hash, p);
  f->target->store_header_16(src->vna_flags, p + 4);
  f->target->store_header_16(src->vna_other, p + 6);
  f->target->store_header_32(src->vna_name, p + 8);
  f->target->store_header_32(src->vna_next, p + 12);
}

void elf_decode_versym(const kov_file* f, const void* src, uint16_t* dst) { *dst = h16(f, static_cast<const uint8_t*>(src)); }
void elf_encode_versym(const kov_file* f, const uint16_t* src, void* dst) { f->target->store_header_16(*src, dst); }

bool elf_load_version_records(kov_file* file, bool default_version) {
  elf_file_data* d = elf_data(file);
  unsigned free_index = 0;
  if (d->verneed_index != 0 && !load_needs(file, d, &free_index)) return false;
  if (d->verdef_index != 0) {
    if (!load_defs(file, d, default_version, &free_index)) return false;
  } else if (default_version) {
    free_index = free_index < 3 ? 3 : free_index + 1;
    d->version_defs = static_cast<elf_version_def*>(kov_pool_zalloc(file, uint64_t{free_index} * sizeof(elf_version_def)));
    if (d->version_defs == nullptr) return fail_defs(d);
    d->version_def_count = free_index;
  }
  if (default_version) {
    if (d->dt_name == nullptr || free_index == 0 || free_index > d->version_def_count) return fail_defs(d);
    elf_version_def* v = &d->version_defs[free_index - 1];
    v->vd_version = 1;
    v->vd_flags = 0;
    v->vd_ndx = static_cast<uint16_t>(free_index);
    v->vd_cnt = 1;
    v->file = file;
    v->name = d->dt_name;
    v->next = nullptr;
    v->aux = static_cast<elf_version_def_aux*>(kov_pool_zalloc(file, sizeof(elf_version_def_aux)));
    if (v->aux == nullptr) return fail_defs(d);
    v->aux->name = d->dt_name;
  }
  return true;
}

uint32_t elf_sysv_hash(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; p++) {
    h = (h << 4) + *p;
    uint32_t g = h & 0xf0000000;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

uint32_t elf_zul_hash(const char* name) {
  uint32_t h = 5381;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; p++) h = h * 33 + *p;
  return h;
}
