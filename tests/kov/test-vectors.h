// Test target vectors: each recognises files that begin with its signature, with a chosen match priority.
#pragma once

#include "kov/kov.h"

#include <cstring>
#include <string>

namespace kovtest {

constexpr int MAX_TEST_VECTORS = 8;

// Per vector: the signature its object probe accepts and how often its cleanup ran.
struct test_vector_state {
  std::string signature;
  int cleanups = 0;
  int probes = 0;
};
inline test_vector_state test_states[MAX_TEST_VECTORS];

inline void count_cleanup_0(kov_file*) { ++test_states[0].cleanups; }
inline void count_cleanup_1(kov_file*) { ++test_states[1].cleanups; }
inline void count_cleanup_2(kov_file*) { ++test_states[2].cleanups; }
inline void count_cleanup_3(kov_file*) { ++test_states[3].cleanups; }
inline void count_cleanup_4(kov_file*) { ++test_states[4].cleanups; }
inline void count_cleanup_5(kov_file*) { ++test_states[5].cleanups; }
inline void count_cleanup_6(kov_file*) { ++test_states[6].cleanups; }
inline void count_cleanup_7(kov_file*) { ++test_states[7].cleanups; }
constexpr kov_probe_cleanup_fn cleanups[MAX_TEST_VECTORS] = {count_cleanup_0, count_cleanup_1, count_cleanup_2,
                                                            count_cleanup_3, count_cleanup_4, count_cleanup_5,
                                                            count_cleanup_6, count_cleanup_7};

// The probe reads the signature, then builds what a real reader would: a section and its own per-format data
// (the vector's index), so that tests see whose state a file keeps.
template <int N>
kov_probe_cleanup_fn probe_signature(kov_file* file) {
  ++test_states[N].probes;
  const std::string& sig = test_states[N].signature;
  char buffer[32] = {};
  if (sig.empty() || sig.size() > sizeof buffer ||
      kov_io_read(buffer, sig.size(), file) != static_cast<int64_t>(sig.size()) ||
      std::memcmp(buffer, sig.data(), sig.size()) != 0) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  auto* marker = static_cast<int*>(kov_pool_alloc(file, sizeof(int)));
  if (marker == nullptr) return nullptr;
  *marker = N;
  file->format_data = marker;
  kov_section* text = kov_add_new_section_flags(file, ".text", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
  if (text == nullptr) return nullptr;
  text->file_pos = 0;
  text->size = sig.size();
  kov_store_arch_info(file, kov_arch_lookup(KOV_ARCH_AARCH64, 0));
  return cleanups[N];
}

constexpr kov_probe_cleanup_fn (*signature_probes[MAX_TEST_VECTORS])(kov_file*) = {
    probe_signature<0>, probe_signature<1>, probe_signature<2>, probe_signature<3>,
    probe_signature<4>, probe_signature<5>, probe_signature<6>, probe_signature<7>};

// A test vector: generic slots, the signature probe of slot N, the given name and priority.
inline kov_target_vector make_test_vector(int n, const char* name, uint8_t priority,
                                          kov_byte_order order = KOV_LITTLE_ENDIAN) {
  kov_target_vector v = kov_generic_vector(name, KOV_FLAVOUR_UNKNOWN, order, order);
  v.match_priority = priority;
  v.probe_object = signature_probes[n];
  return v;
}

inline void reset_test_states() {
  for (test_vector_state& s : test_states) s = {};
}

inline int format_data_index(const kov_file* file) {
  return file->format_data != nullptr ? *static_cast<const int*>(file->format_data) : -1;
}

}  // namespace kovtest
