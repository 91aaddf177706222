// The dynamic symbol table and the hash sections: numbering the dynamic symbols, sizing .dynsym and .zul.version,
// .hash and the complete .zul.hash, and finishing .dynstr with every string reference made so far.
#include "kov/elflink.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Bucket counts for a number of hashed names (the largest not above it), ended by 0.
constexpr uint32_t BUCKET_COUNTS[] = {1, 3, 17, 37, 67, 97, 131, 197, 263, 521, 1031, 2053, 4099, 8209, 16411, 32771, 0};

// The name a dynamic symbol is hashed and found by: without its version.
const char* hash_name(const elf_link_entry* e, std::string* scratch) {
  // With a version kind set, the name is cut at its first '@', so "foo@@V2" and "foo@V1" are both
  // hashed as "foo". The shortened name lives in scratch, so the returned pointer is good only
  // while the caller keeps scratch alive and unchanged. An entry of another version kind keeps its
  // whole name, '@' included.
  const char* name = elf_entry_name(e);
  if (e->version_kind != ELF_VERSION_DEFAULT && e->version_kind != ELF_VERSION_HIDDEN) return name;
  const char* at = std::strchr(name, '@');
  if (at == nullptr) return name;
  scratch->assign(name, static_cast<size_t>(at - name));
  return scratch->c_str();
}

// Holds the last index given out, not the next one. Both walks increase it before use, so from 0
// the first symbol gets index 1 and index 0 stays with the null symbol.
struct renumber_walk {
  uint64_t count;
};

// Runs before elf_renumber_global_dynamic_symbol, which takes the entries skipped here. Splitting
// the entries by forced_local keeps ELF's rule that local symbols come before global ones. An
// index of -1 marks an entry that is not a dynamic symbol, and it stays -1.
bool elf_renumber_local_dynamic_symbol(kov_link_symbol_entry* entry, void* data) {
  elf_link_entry* h = elf_entry(entry);
  if (h->forced_local && h->dynamic_index != -1)
    h->dynamic_index = static_cast<int32_t>(++static_cast<renumber_walk*>(data)->count);
  return true;
}

bool elf_renumber_global_dynamic_symbol(kov_link_symbol_entry* entry, void* data) {
  elf_link_entry* h = elf_entry(entry);
  if (!h->forced_local && h->dynamic_index != -1)
    h->dynamic_index = static_cast<int32_t>(++static_cast<renumber_walk*>(data)->count);
  return true;
}

// Writes an unsigned word of 1, 2, 4 or 8 bytes in the output's byte order.
void store_word(kov_file* output, uint64_t value, unsigned width, uint8_t* at) {
  const kov_target_vector* v = output->target;
  switch (width) {
    case 1: *at = static_cast<uint8_t>(value); break;
    case 2: v->store_header_16(value, at); break;
    case 4: v->store_header_32(value, at); break;
    case 8: v->store_header_64(value, at); break;
    default: kov_internal_abort(__FILE__, __LINE__, "kov_elf_size_dynsym_hash_dynstr");
  }
}

struct sysv_collect {
  std::vector<uint32_t>* codes;
  bool failed;
};

bool elf_collect_sysv_hash(kov_link_symbol_entry* entry, void* data) {
  auto* c = static_cast<sysv_collect*>(data);
  elf_link_entry* h = elf_entry(entry);
  if (h->dynamic_index == -1) return true;
  std::string scratch;
  try {
    uint32_t code = elf_sysv_hash(hash_name(h, &scratch));
    c->codes->push_back(code);
    h->hash_value = code;
  } catch (const std::bad_alloc&) {
    c->failed = true;
    return false;
  }
  return true;
}

// The state of building .zul.hash.
struct zul_hash_state {
  kov_file* output;
  const elf_backend_hooks* bed;
  std::vector<uint32_t> codes;    // in collection order
  std::vector<uint32_t> by_index;  // the hash of each dynamic index
  int64_t lowest = -1;             // the lowest hashed dynamic index
  uint64_t next_unhashed = 0;
  std::vector<uint64_t> bloom;
  // Symbols still to be placed in each bucket; the placing walk counts this down to find the last
  // one of a chain.
  std::vector<uint32_t> counts;
  std::vector<uint32_t> next_index;
  uint64_t symoffset = 0;
  uint64_t nbuckets = 0;
  elf_zul_hash_bloom shape{};
  uint8_t* chains = nullptr;
  uint64_t translation_offset = 0;
  bool failed = false;
};

// First of two walks. It records codes and the lowest hashed index but changes no index yet,
// because each symbol's place depends on the bucket count, and that on the number of codes.
bool elf_collect_zul_hash(kov_link_symbol_entry* entry, void* data) {
  auto* z = static_cast<zul_hash_state*>(data);
  elf_link_entry* h = elf_entry(entry);
  if (h->dynamic_index == -1) return true;
  auto wants = z->bed->symbol_needs_hash != nullptr ? z->bed->symbol_needs_hash : elf_symbol_wants_hash_entry;
  if (!wants(h)) return true;
  std::string scratch;
  try {
    uint32_t code = elf_zul_hash(hash_name(h, &scratch));
    z->codes.push_back(code);
    if (static_cast<uint64_t>(h->dynamic_index) < z->by_index.size()) z->by_index[h->dynamic_index] = code;
  } catch (const std::bad_alloc&) {
    z->failed = true;
    return false;
  }
  if (z->lowest == -1 || h->dynamic_index < z->lowest) z->lowest = h->dynamic_index;
  return true;
}

// Second walk: gives the hashed symbols of one bucket neighbouring dynamic indices, so that a
// chain is just a run of words. It must still see the indices of the collecting walk, because
// by_index is keyed by them. With record_alternative_hash_symbol set, dynamic_index is left alone
// and the hook is told the symbol's place instead.
bool elf_zul_hash_place_symbol(kov_link_symbol_entry* entry, void* data) {
  auto* z = static_cast<zul_hash_state*>(data);
  elf_link_entry* h = elf_entry(entry);
  if (h->dynamic_index == -1) return true;
  auto wants = z->bed->symbol_needs_hash != nullptr ? z->bed->symbol_needs_hash : elf_symbol_wants_hash_entry;
  if (!wants(h)) {
    // Symbols the hash does not hold keep indices below symoffset.
    if (h->dynamic_index >= z->lowest) {
      // Example with indices 1 to 5, of which 2, 4 and 5 are hashed: lowest is 2 and symoffset is
      // 3. Symbol 1 lies below lowest and stays, symbol 3 moves down to 2, and the hashed ones
      // share 3 to 5.
      if (z->bed->record_alternative_hash_symbol != nullptr) {
        z->bed->record_alternative_hash_symbol(h, 0);
        ++z->next_unhashed;
      } else {
        h->dynamic_index = static_cast<int32_t>(z->next_unhashed++);
      }
    }
    return true;
  }
  if (static_cast<uint64_t>(h->dynamic_index) >= z->by_index.size()) return true;
  uint32_t code = z->by_index[h->dynamic_index];
  uint64_t bucket = code % z->nbuckets;
  // Two bits are set for a symbol, both in the same word. With shift1 5, 16 words and bloom_shift
  // 9, code 695 goes to word (695 >> 5) & 15 = 5 and sets bits 695 & 31 = 23 and (695 >> 9) & 31 =
  // 1. Masking the word number works only because bloom_words is a power of two.
  const uint32_t shift1 = z->shape.shift1;
  const uint64_t mask = (uint64_t{1} << shift1) - 1;
  uint64_t word = (code >> shift1) & (z->shape.bloom_words - 1);
  z->bloom[word] |= (uint64_t{1} << (code & mask)) | (uint64_t{1} << ((code >> z->shape.bloom_shift) & mask));
  // The last symbol placed in a bucket ends its chain: bit 0 of its chain word is set.
  uint32_t chain_word = (code & ~1u) | (z->counts[bucket] == 1 ? 1u : 0u);
  uint64_t slot = z->next_index[bucket] - z->symoffset;
  z->output->target->store_header_32(chain_word, z->chains + 4 * slot);
  --z->counts[bucket];
  if (z->bed->record_alternative_hash_symbol != nullptr)
    z->bed->record_alternative_hash_symbol(h, z->translation_offset + 4 * (z->next_index[bucket] - z->symoffset));
  else
    h->dynamic_index = static_cast<int32_t>(z->next_index[bucket]);
  ++z->next_index[bucket];
  return true;
}

struct finalize_walk {
  elf_strtab* strings;
};

bool elf_finalize_dynamic_string_index(kov_link_symbol_entry* entry, void* data) {
  elf_link_entry* h = elf_entry(entry);
  if (h->dynamic_index != -1)
    h->dynamic_string_index =
        static_cast<uint32_t>(elf_strtab_offset_of(static_cast<finalize_walk*>(data)->strings, h->dynamic_string_index));
  return true;
}

kov_section* required_section(kov_link_info* info, const char* name) {
  kov_section* s = elf_dynamic_object_section(info, name);
  if (s == nullptr) kov_assertion_failed(__FILE__, __LINE__);
  return s;
}

// Sizes .hash and writes its two leading words, the bucket count and the symbol count. Buckets and
// chains are not filled here: build_zul_hash runs afterwards and can still change dynamic indices,
// so a chain written now would go stale.
bool build_sysv_hash(kov_file* output, kov_link_info* info, elf_link_table* table, uint64_t count) {
  std::vector<uint32_t> codes;
  try {
    codes.reserve(count);
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  sysv_collect c{&codes, false};
  kov_link_walk_symbols(&table->base, elf_collect_sysv_hash, &c);
  if (c.failed) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  // codes is shorter than count, since the null symbol and the section symbols have no link entry.
  // Zero buckets is an error only if there were names to hash; for no names the optimizing search
  // itself returns 0.
  uint64_t nbucket = elf_choose_bucket_count(info, codes.data(), codes.size(), false);
  if (nbucket == 0 && !codes.empty()) return false;
  table->bucket_count = nbucket;
  kov_section* s = required_section(info, ".hash");
  if (s == nullptr) return false;
  unsigned width = static_cast<unsigned>(elf_section_data(s)->header.sh_entsize);
  // Chains are indexed by symbol number, so every dynamic symbol needs a word, hashed or not. With
  // 4-byte entries, 37 buckets and 50 symbols this is 4 * (2 + 37 + 50) = 356 bytes.
  s->size = width * (2 + nbucket + count);
  s->contents = static_cast<uint8_t*>(kov_pool_zalloc(output, s->size));
  if (s->contents == nullptr) return false;
  store_word(output, nbucket, width, s->contents);
  store_word(output, count, width, s->contents + width);
  return true;
}

// Does its arithmetic between two walks: collect the codes, choose the sizes, hand each bucket a
// run of indices, write header and buckets, then place the symbols, which fills the chains and the
// Bloom words.
bool build_zul_hash(kov_file* output, kov_link_info* info, elf_link_table* table, uint64_t count) {
  const elf_backend_hooks* bed = elf_hooks(output);
  zul_hash_state z;
  z.output = output;
  z.bed = bed;
  try {
    z.codes.reserve(count);
    z.by_index.assign(count, 0);
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  kov_link_walk_symbols(&table->base, elf_collect_zul_hash, &z);
  if (z.failed) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  const uint64_t n = z.codes.size();
  z.nbuckets = elf_choose_bucket_count(info, z.codes.data(), n, true);
  if (z.nbuckets == 0) return false;
  kov_section* s = required_section(info, bed->record_alternative_hash_symbol != nullptr ? ".MIPS.xhash" : ".zul.hash");
  if (s == nullptr) return false;
  const unsigned word_bytes = bed->size_ops->address_bits / 8;
  if (n == 0) {
    if (z.lowest != -1) kov_assertion_failed(__FILE__, __LINE__);
    // An empty table still answers look-ups: one bucket, one Bloom word, nothing found.
    s->size = 5 * 4 + word_bytes;
    s->contents = static_cast<uint8_t*>(kov_pool_zalloc(output, s->size));
    if (s->contents == nullptr) return false;
    // The words are the bucket count, symoffset and the number of Bloom words. With 64-bit
    // addresses the section has 28 bytes: 16 of header, 8 of Bloom filter and 4 for the bucket,
    // whose 0 means an empty chain.
    output->target->store_header_32(1, s->contents);
    output->target->store_header_32(1, s->contents + 4);
    output->target->store_header_32(1, s->contents + 8);
    return true;
  }
  if (z.lowest == -1) kov_assertion_failed(__FILE__, __LINE__);
  z.shape = elf_zul_hash_bloom_shape(n, bed->size_ops->address_bits);
  try {
    z.bloom.assign(z.shape.bloom_words, 0);
    z.counts.assign(z.nbuckets, 0);
    z.next_index.assign(z.nbuckets, 0);
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  for (uint32_t code : z.codes) ++z.counts[code % z.nbuckets];
  // Hashed symbols take the top n indices, and each bucket in use gets a run of them. With 10
  // symbols, 6 of them hashed, and bucket counts 2, 0 and 4, symoffset is 4, bucket 0 starts at 4,
  // bucket 2 at 6, and running ends at 10, as the assertion demands.
  z.symoffset = count - n;
  uint64_t running = z.symoffset;
  for (uint64_t b = 0; b < z.nbuckets; ++b) {
    if (z.counts[b] == 0) continue;
    z.next_index[b] = static_cast<uint32_t>(running);
    running += z.counts[b];
  }
  if (running != count) kov_assertion_failed(__FILE__, __LINE__);

  // The header is followed by Bloom words, buckets and chains, and in the alternative form by n
  // translation words. With 100 hashed symbols, 16 Bloom words of 8 bytes and 97 buckets, the
  // buckets start at 144, the chains at 532, and the section is 932 bytes long.
  const uint64_t bloom_bytes = z.shape.bloom_words * word_bytes;
  const uint64_t buckets_at = 16 + bloom_bytes;
  const uint64_t chains_at = buckets_at + 4 * z.nbuckets;
  s->size = chains_at + 4 * n + (bed->record_alternative_hash_symbol != nullptr ? 4 * n : 0);
  s->contents = static_cast<uint8_t*>(kov_pool_zalloc(output, s->size));
  if (s->contents == nullptr) return false;
  const kov_target_vector* v = output->target;
  v->store_header_32(z.nbuckets, s->contents);
  v->store_header_32(z.symoffset, s->contents + 4);
  v->store_header_32(z.shape.bloom_words, s->contents + 8);
  v->store_header_32(z.shape.bloom_shift, s->contents + 12);
  // The buckets have to be written before the placing walk, which moves next_index on and counts
  // down counts. An empty bucket holds 0, the null symbol's index, which no hashed symbol can
  // have.
  for (uint64_t b = 0; b < z.nbuckets; ++b)
    v->store_header_32(z.counts[b] != 0 ? z.next_index[b] : 0, s->contents + buckets_at + 4 * b);
  z.chains = s->contents + chains_at;
  z.translation_offset = chains_at + 4 * n;
  z.next_unhashed = static_cast<uint64_t>(z.lowest);
  kov_link_walk_symbols(&table->base, elf_zul_hash_place_symbol, &z);
  for (uint64_t w = 0; w < z.shape.bloom_words; ++w)
    store_word(output, z.bloom[w], word_bytes, s->contents + 16 + w * word_bytes);
  return true;
}

// Every string number given out so far becomes its byte offset in the finished .dynstr.
bool finish_dynamic_strings(kov_file* output, kov_link_info* info, elf_link_table* table) {
  kov_section* dynstr = required_section(info, ".dynstr");
  if (dynstr == nullptr) return false;
  elf_strtab* strings = table->dynamic_strings;
  // Offsets exist only once the table is finalized. Each reference below must be replaced exactly
  // once: a second run would look up offsets as if they were string numbers.
  elf_strtab_finalize(strings);
  const uint64_t size = elf_strtab_length(strings);
  if (info->callbacks->inspect_dynamic_strings != nullptr) info->callbacks->inspect_dynamic_strings(strings);

  kov_section* dynamic = required_section(info, ".dynamic");
  if (dynamic == nullptr) return false;
  kov_file* dyn = table->dynamic_object;
  const elf_size_ops* ops = elf_size(dyn);
  for (uint64_t at = 0; dynamic->contents != nullptr && at + ops->dyn_size <= dynamic->size; at += ops->dyn_size) {
    elf_dyn_record d{};
    ops->decode_dyn(dyn, dynamic->contents + at, &d);
    // Only the listed tags carry string numbers; other records are not written back. DT_STRSZ
    // instead takes the finished size of .dynstr, which is known only now.
    switch (d.d_tag) {
      case elf::DT_STRSZ: d.d_val = size; break;
      case elf::DT_NEEDED:
      case elf::DT_SONAME:
      case elf::DT_RPATH:
      case elf::DT_RUNPATH:
      case elf::DT_FILTER:
      case elf::DT_AUXILIARY:
      case elf::DT_AUDIT:
      case elf::DT_DEPAUDIT: d.d_val = elf_strtab_offset_of(strings, d.d_val); break;
      default: continue;
    }
    ops->encode_dyn(dyn, &d, dynamic->contents + at);
  }

  for (elf_local_dynamic_symbol* p = table->local_dynamic_symbols; p != nullptr; p = p->next)
    p->symbol.st_name = static_cast<uint32_t>(elf_strtab_offset_of(strings, p->symbol.st_name));
  finalize_walk walk{strings};
  kov_link_walk_symbols(&table->base, elf_finalize_dynamic_string_index, &walk);

  elf_file_data* od = elf_data(output);
  kov_section* verdef = elf_dynamic_object_section(info, ".zul.version_d");
  if (od->version_def_count != 0 && verdef != nullptr && verdef->contents != nullptr) {
    for (uint64_t at = 0; at + 20 <= verdef->size;) {
      elf_version_def def{};
      elf_decode_verdef(output, verdef->contents + at, &def);
      // The base record that shares its auxiliary record with the default version names it only once.
      if (def.vd_aux == 20) {
        uint64_t aux_at = at + 20;
        for (uint16_t k = 0; k < def.vd_cnt && aux_at + 8 <= verdef->size; ++k) {
          elf_version_def_aux aux{};
          elf_decode_verdaux(output, verdef->contents + aux_at, &aux);
          aux.vda_name = static_cast<uint32_t>(elf_strtab_offset_of(strings, aux.vda_name));
          elf_encode_verdaux(output, &aux, verdef->contents + aux_at);
          if (aux.vda_next == 0) break;
          aux_at += aux.vda_next;
        }
      }
      if (def.vd_next == 0) break;
      at += def.vd_next;
    }
  }
  kov_section* verneed = elf_dynamic_object_section(info, ".zul.version_r");
  if (od->version_need_count != 0 && verneed != nullptr && verneed->contents != nullptr) {
    for (uint64_t at = 0; at + 16 <= verneed->size;) {
      elf_version_need need{};
      elf_decode_verneed(output, verneed->contents + at, &need);
      need.vn_file = static_cast<uint32_t>(elf_strtab_offset_of(strings, need.vn_file));
      elf_encode_verneed(output, &need, verneed->contents + at);
      uint64_t aux_at = at + need.vn_aux;
      for (uint16_t k = 0; k < need.vn_cnt && aux_at + 16 <= verneed->size; ++k) {
        elf_version_need_aux aux{};
        elf_decode_vernaux(output, verneed->contents + aux_at, &aux);
        aux.vna_name = static_cast<uint32_t>(elf_strtab_offset_of(strings, aux.vna_name));
        elf_encode_vernaux(output, &aux, verneed->contents + aux_at);
        if (aux.vna_next == 0) break;
        aux_at += aux.vna_next;
      }
      if (need.vn_next == 0) break;
      at += need.vn_next;
    }
  }
  // Only the size is set here. The bytes stay in the string table, and the final link writes them
  // from there.
  dynstr->size = size;
  return true;
}

}  // namespace

// Numbers .dynsym from 1: section symbols, entries forced local, the local_dynamic_symbols list,
// then globals. The result includes the null symbol; without an ELF link table it is 0. With a
// null section_symbol_count the indices stored in the sections stay untouched, though the entries
// are still renumbered.
uint64_t elf_link_renumber_dynamic_symbols(kov_file* output, kov_link_info* info, uint64_t* section_symbol_count) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return 0;
  renumber_walk walk{0};
  const elf_backend_hooks* bed = elf_hooks(output);
  if (elf_output_is_pic(info) || table->relocatable_executable) {
    // Section symbols stand for local symbols of their sections in dynamic relocations.
    for (kov_section* s = output->first_section; s != nullptr; s = s->next) {
      bool wanted = (s->flags & KOV_SEC_EXCLUDE) == 0 && (s->flags & KOV_SEC_ALLOC) != 0 && table->has_dynamic_relocs &&
                    !(bed->skip_section_dynamic_symbol != nullptr
                          ? bed->skip_section_dynamic_symbol(output, info, s)
                          : elf_omit_section_dynsym_default(output, info, s));
      if (wanted) ++walk.count;
      if (section_symbol_count != nullptr && elf_section_data(s) != nullptr)
        elf_section_data(s)->dynamic_symbol_index = wanted ? static_cast<int32_t>(walk.count) : 0;
    }
  }
  if (section_symbol_count != nullptr) *section_symbol_count = walk.count;
  kov_link_walk_symbols(&table->base, elf_renumber_local_dynamic_symbol, &walk);
  for (elf_local_dynamic_symbol* p = table->local_dynamic_symbols; p != nullptr; p = p->next)
    p->dynamic_index = static_cast<int32_t>(++walk.count);
  // Taken between the two walks, so it is the index of the last local symbol. The final link
  // stores it plus one as sh_info of .dynsym.
  table->local_dynamic_symbol_count = walk.count;
  kov_link_walk_symbols(&table->base, elf_renumber_global_dynamic_symbol, &walk);
  // Entry 0, the null symbol, is there even in an empty table.
  table->dynamic_symbol_count = walk.count + 1;
  return table->dynamic_symbol_count;
}

// Returns 0 with an error set if the search runs out of memory. Without optimize the answer comes
// from BUCKET_COUNTS: 1000 names get 521, as 1031 is above the count. For .zul.hash a result of 1
// is raised to 2.
uint64_t elf_choose_bucket_count(kov_link_info* info, const uint32_t* hashes, uint64_t count, bool zul_hash) {
  if (!info->optimize) {
    uint64_t best = 1;
    for (const uint32_t* p = BUCKET_COUNTS; *p != 0 && *p <= count; ++p) best = *p;
    if (zul_hash && best < 2) best = 2;
    return best;
  }
  // A search of sizes that weighs the table's size against the lengths of its chains.
  uint64_t minimum = count / 4;
  if (minimum < 1) minimum = 1;
  if (zul_hash && minimum < 2) minimum = 2;
  uint64_t maximum = 2 * count;
  uint64_t best = maximum;
  // Multiples of 32 are avoided for .zul.hash: names in one bucket would then share their low five
  // hash bits, which also help to pick the first Bloom bit. With 16 names the starting value is 33
  // in place of 32.
  if (zul_hash && maximum % 32 == 0) best = maximum + 1;
  std::vector<uint32_t> counters;
  try {
    counters.assign(maximum == 0 ? 1 : maximum, 0);
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return 0;
  }
  elf_link_table* table = elf_link_table_of(info);
  uint64_t symbols = table != nullptr ? table->dynamic_symbol_count : count;
  const uint64_t entry_size = 4;
  uint64_t best_cost = UINT64_MAX;
  unsigned no_improvement = 0;
  for (uint64_t i = minimum; i < maximum; ++i) {
    if (zul_hash && i % 32 == 0) continue;
    std::fill(counters.begin(), counters.begin() + static_cast<int64_t>(i), 0u);
    for (uint64_t k = 0; k < count; ++k) ++counters[hashes[k] % i];
    // The cost is a fixed table size plus the sum of squared chain lengths, times a square factor
    // that steps up every 1024 buckets. Eight names in two buckets add 32 when split evenly and 64
    // when all share one. At 1024 buckets the factor is 2, so the cost counts four times.
    uint64_t cost = (symbols + 2) * entry_size;
    for (uint64_t j = 0; j < i; ++j) cost += static_cast<uint32_t>(counters[j] * counters[j]);
    uint64_t factor = i / (4096 / entry_size) + 1;
    cost *= factor * factor;
    // An improvement restarts the count, so the search gives up only after 100 sizes in a row that
    // are no better.
    if (cost < best_cost) {
      best_cost = cost;
      best = i;
      no_improvement = 0;
    } else if (++no_improvement == 100) {
      break;
    }
  }
  return best;
}

// Picks the filter's total number of bits, 2 to the power b, from the bit length of hashed. 100
// has 7 bits and its second highest is set, so b is 10: 1024 bits, or 16 words of 64. 70 also has
// 7 bits, but with that bit clear, so b is 9 and there are 8 words.
elf_zul_hash_bloom elf_zul_hash_bloom_shape(uint64_t hashed, unsigned address_bits) {
  unsigned b = 0;
  for (uint64_t v = hashed; v != 0; v >>= 1) ++b;
  if (b < 3) b = 5;
  else if (((hashed >> (b - 2)) & 1) != 0) b += 3;
  else b += 2;
  elf_zul_hash_bloom shape{};
  if (address_bits == 64) {
    if (b == 5) b = 6;
    shape.shift1 = 6;
  } else {
    shape.shift1 = 5;
  }
  shape.bloom_shift = b;
  shape.bloom_words = uint64_t{1} << (b - shape.shift1);
  return shape;
}

// The order matters: the symbols are numbered first, as the sizes depend on count, then come the
// hashes and the strings, and the DT_NULL entries go last, to end .dynamic. A link without dynamic
// sections is a success with nothing to size.
bool kov_elf_size_dynsym_hash_dynstr(kov_file* output, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return true;
  if (!elf_is_elf_file(output) || elf_data(output) == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  const elf_backend_hooks* bed = elf_hooks(output);
  if (bed->choose_index_section != nullptr) bed->choose_index_section(output, info);
  uint64_t section_symbols = 0;
  uint64_t count = 0;
  if (table->dynamic_sections_made || (bed->option_bits & elf_option::RENUMBER_DYNAMIC_SYMBOLS) != 0)
    count = elf_link_renumber_dynamic_symbols(output, info, &section_symbols);
  if (!table->dynamic_sections_made) return true;

  kov_section* versym = required_section(info, ".zul.version");
  if (versym == nullptr) return false;
  if ((versym->flags & KOV_SEC_EXCLUDE) == 0) {
    versym->size = 2 * count;
    versym->contents = static_cast<uint8_t*>(kov_pool_zalloc(output, versym->size));
    if (versym->contents == nullptr || !elf_link_append_dynamic_entry(info, elf::DT_VERSYM, 0)) return false;
  }
  kov_section* dynsym = table->dynsym_section;
  if (dynsym == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return false;
  }
  dynsym->size = count * bed->size_ops->symbol_size;
  dynsym->contents = static_cast<uint8_t*>(kov_pool_zalloc(output, dynsym->size));
  if (dynsym->contents == nullptr && dynsym->size != 0) return false;

  table->bucket_count = 0;
  if (info->emit_hash && !build_sysv_hash(output, info, table, count)) return false;
  if (info->emit_zul_hash && !build_zul_hash(output, info, table, count)) return false;
  if (!finish_dynamic_strings(output, info, table)) return false;
  // At least one DT_NULL ends the table. A spare one lets fix_dynamic_entry turn it into
  // DT_RELACOUNT or DT_RELCOUNT later without moving any record.
  for (uint64_t k = 0; k < 1 + uint64_t{info->spare_dynamic_tags}; ++k)
    if (!elf_link_append_dynamic_entry(info, elf::DT_NULL, 0)) return false;
  return true;
}
