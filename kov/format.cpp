// Format detection: every candidate vector probes the file, each probe's work is undone, and priorities pick the winner.
#include "kov/kov.h"
#include "kov/kov-internal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// What detection saves of a file before probing, and again for the first match.
struct file_state {
  const kov_target_vector* target = nullptr;
  kov_hash_table table{};
  void* format_data = nullptr;
  const kov_arch_info* arch = nullptr;
  kov_file_flags flags = 0;
  kov_section* first_section = nullptr;
  kov_section* last_section = nullptr;
  uint32_t section_count = 0;
  uint32_t section_id = 0;
  kov_build_id_record* build_id = nullptr;
  kov_probe_cleanup_fn cleanup = nullptr;
  void* marker = nullptr;  // a 1-byte pool block: releasing the pool to it frees what came after the save
  bool saved = false;
};

void save_state(kov_file* file, file_state& s, kov_probe_cleanup_fn cleanup) {
  s.target = file->target;
  s.table = file->sections_table;
  s.format_data = file->format_data;
  s.arch = file->arch;
  s.flags = file->flags;
  s.first_section = file->first_section;
  s.last_section = file->last_section;
  s.section_count = file->section_count;
  s.section_id = kov_section_id_counter();
  s.build_id = file->build_id;
  s.cleanup = cleanup;
  s.saved = true;
  file->sections_table = {};
}

void restore_state(kov_file* file, file_state& s) {
  file->target = s.target;
  file->sections_table = s.table;
  file->format_data = s.format_data;
  file->arch = s.arch;
  file->flags = s.flags;
  file->first_section = s.first_section;
  file->last_section = s.last_section;
  file->section_count = s.section_count;
  kov_section_id_counter_set(s.section_id);
  file->build_id = s.build_id;
  s.table = {};
  s.saved = false;
}

bool new_marker(kov_file* file, file_state& s) {
  s.marker = kov_pool_alloc(file, 1);
  return s.marker != nullptr;
}

void release_to_marker(kov_file* file, file_state& s) {
  if (s.marker != nullptr) kov_pool_release_to(file, s.marker);
  s.marker = nullptr;
}

// A probe's section table starts small and grows with the sections the probe makes (a name's sections stay
// together, in order, as it grows): most objects have a few hundred sections, and a table of the default size for
// each probe of each input is memory the link clears and keeps for nothing.
constexpr uint32_t PROBE_TABLE_BUCKETS = 127;

bool install_fresh_table(kov_file* file) { return kov_section_table_init(file, PROBE_TABLE_BUCKETS); }

// Discards a saved match: its cleanup runs with its own per-format data in place.
void discard_saved(kov_file* file, file_state& s) {
  if (!s.saved) return;
  if (s.cleanup != nullptr) {
    void* current = file->format_data;
    file->format_data = s.format_data;
    s.cleanup(file);
    file->format_data = current;
  }
  kov_hash_table_release(&s.table);
  s.saved = false;
}

// Undoes a probe: the file is back to its state before any probe, sections and private data gone.
void undo_probe(kov_file* file, const file_state& initial, kov_probe_cleanup_fn& pending) {
  kov_section_id_counter_set(initial.section_id);
  if (pending != nullptr) pending(file);
  pending = nullptr;
  file->flags &= KOV_FILE_FLAGS_KEPT_BY_PROBE;
  file->format_data = nullptr;
  file->arch = &kov_unknown_arch;
  kov_sections_reset(file);
}

kov_probe_cleanup_fn probe(kov_file* file, kov_file_format format) {
  const kov_target_vector* t = file->target;
  switch (format) {
    case KOV_FORMAT_OBJECT: return t->probe_object(file);
    case KOV_FORMAT_ARCHIVE: return t->probe_archive(file);
    case KOV_FORMAT_CORE: return t->probe_core(file);
    default: return t->probe_unknown(file);
  }
}

bool is_named(const kov_target_vector* v, const char* name) { return std::strcmp(v->name, name) == 0; }

}  // namespace

const char* kov_format_name(kov_file_format format) {
  switch (format) {
    case KOV_FORMAT_UNKNOWN: return "unknown";
    case KOV_FORMAT_OBJECT: return "object";
    case KOV_FORMAT_ARCHIVE: return "archive";
    case KOV_FORMAT_CORE: return "core";
    default: return "invalid";
  }
}

bool kov_recognize_format(kov_file* file, kov_file_format format) {
  return kov_recognize_format_matches(file, format, nullptr);
}

bool kov_recognize_format_matches(kov_file* file, kov_file_format format, const char*** matching) {
  if (matching != nullptr) *matching = nullptr;
  if ((file->direction & KOV_DIR_READ) == 0 || file->format > KOV_FORMAT_CORE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  if (file->format != KOV_FORMAT_UNKNOWN) return file->format == format;

  std::span<const kov_target_vector* const> list = kov_target_list();
  const kov_target_vector* default_target = kov_default_target();
  std::vector<const kov_target_vector*> full_matches, partial_matches;

  file->format = format;
  file_state initial, first;
  kov_probe_cleanup_fn pending = nullptr;
  const kov_target_vector* winner = nullptr;
  const kov_target_vector* archive_candidate = nullptr;
  size_t match_count = 0, best_count = 0;
  unsigned best_priority = 256;
  bool ok = false;

  save_state(file, initial, nullptr);
  if (!install_fresh_table(file) || !new_marker(file, initial)) goto failure;

  // A named target is tried first; when it does not fit, the others still get their turn.
  if (!file->target_defaulted) {
    if (kov_io_seek(file, 0, SEEK_SET) != 0) goto failure;
    kov_set_error(KOV_ERR_NONE);
    pending = probe(file, format);
    if (pending != nullptr) goto success;
    if (is_named(file->target, "binary") && format == KOV_FORMAT_ARCHIVE) {
      kov_set_error(KOV_ERR_NOT_RECOGNIZED);
      goto failure;
    }
  }

  for (const kov_target_vector* v : list) {
    if (is_named(v, "binary")) continue;
    bool is_plugin = is_named(v, "plugin");
    if (is_plugin && match_count > 0) continue;
    if (!file->target_defaulted && v == initial.target) continue;

    undo_probe(file, initial, pending);
    file_state& mark = first.saved ? first : initial;
    release_to_marker(file, mark);
    if (!new_marker(file, mark)) goto failure;

    file->target = v;
    if (kov_io_seek(file, 0, SEEK_SET) != 0) goto failure;
    kov_set_error(KOV_ERR_NONE);
    pending = probe(file, format);
    if (pending == nullptr) continue;

    unsigned priority = is_plugin ? 255 : file->target->match_priority;
    bool partial = format == KOV_FORMAT_ARCHIVE &&
                   (!file->has_armap || kov_last_error() == KOV_ERR_WRONG_MEMBER_FORMAT);
    if (partial) {
      if (archive_candidate == nullptr || archive_candidate != default_target) archive_candidate = v;
      partial_matches.push_back(v);
    } else {
      if (default_target != nullptr && file->target == default_target) goto success;
      full_matches.push_back(file->target);
      ++match_count;
      if (priority < best_priority) {
        best_priority = priority;
        best_count = 1;
        winner = file->target;
      } else if (priority == best_priority) {
        ++best_count;
        winner = file->target;
      }
    }

    if (!first.saved) {
      save_state(file, first, pending);
      pending = nullptr;
      if (!install_fresh_table(file) || !new_marker(file, first)) goto failure;
    }
  }

  // Deciding among the matches.
  if (best_count == 1) match_count = 1;
  if (match_count == 0) {
    winner = archive_candidate;
    if (winner != nullptr && winner == default_target) {
      match_count = 1;
    } else {
      match_count = partial_matches.size();
      full_matches = partial_matches;
    }
  }
  if (match_count > 1) {
    // Vectors that fit equally well: a plain i386 COFF object is both pe-i386 and coff-i386, and the family of
    // the default target takes it.
    std::vector<const kov_target_vector*> best;
    for (const kov_target_vector* m : full_matches)
      if (m->match_priority == best_priority) best.push_back(m);
    if (const kov_target_vector* preferred = kov_preferred_target(best); preferred != nullptr) {
      winner = preferred;
      match_count = 1;
    }
  }
  if (match_count > 1 && matching != nullptr && best_count != match_count) {
    for (const kov_target_vector* m : full_matches) {
      winner = m;
      if (m->match_priority <= best_priority) break;
    }
    match_count = 1;
  }

  // Back to the first match's state, which usually is the winner's.
  if (first.saved) {
    if (pending != nullptr) pending(file);
    pending = nullptr;
    kov_hash_table_release(&file->sections_table);
    kov_probe_cleanup_fn cleanup = first.cleanup;
    restore_state(file, first);
    release_to_marker(file, first);
    pending = cleanup;
  }

  if (match_count == 0) {
    kov_set_error(KOV_ERR_NOT_RECOGNIZED);
    goto failure;
  }
  if (match_count > 1) {
    file->format = KOV_FORMAT_UNKNOWN;
    file->target = initial.target;
    kov_set_error(KOV_ERR_AMBIGUOUS);
    if (matching != nullptr) {
      auto** names = static_cast<const char**>(std::malloc((full_matches.size() + 1) * sizeof(const char*)));
      if (names != nullptr) {
        for (size_t i = 0; i < full_matches.size(); ++i) names[i] = full_matches[i]->name;
        names[full_matches.size()] = nullptr;
        *matching = names;
      }
    }
    goto failure;
  }

  if (file->target != winner) {
    // The first match was another target: probe the winner afresh.
    undo_probe(file, initial, pending);
    release_to_marker(file, initial);
    if (!new_marker(file, initial)) goto failure;
    file->target = winner;
    if (kov_io_seek(file, 0, SEEK_SET) != 0) goto failure;
    pending = probe(file, format);
    if (pending == nullptr) kov_assertion_failed(__FILE__, __LINE__);
  }
  file->target = winner;

success:
  if (file->direction == KOV_DIR_BOTH) file->output_begun = 1;
  discard_saved(file, first);
  kov_hash_table_release(&initial.table);
  initial.saved = false;
  ok = true;
  return ok;

failure:
  if (pending != nullptr) pending(file);
  pending = nullptr;
  discard_saved(file, first);
  kov_hash_table_release(&file->sections_table);
  {
    kov_error_code code = kov_last_error();
    restore_state(file, initial);
    release_to_marker(file, initial);
    file->format = KOV_FORMAT_UNKNOWN;
    if (kov_last_error() != code) kov_set_error(code);
  }
  return false;
}

bool kov_assign_format(kov_file* file, kov_file_format format) {
  if ((file->direction & KOV_DIR_READ) != 0 || file->format > KOV_FORMAT_CORE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  if (file->format != KOV_FORMAT_UNKNOWN) return file->format == format;
  file->format = format;
  if (file->target == nullptr) return true;
  bool (*start)(kov_file*) = nullptr;
  switch (format) {
    case KOV_FORMAT_OBJECT: start = file->target->start_object; break;
    case KOV_FORMAT_ARCHIVE: start = file->target->start_archive; break;
    case KOV_FORMAT_CORE: start = file->target->start_core; break;
    default: start = file->target->start_unknown; break;
  }
  if (!start(file)) {
    file->format = KOV_FORMAT_UNKNOWN;
    return false;
  }
  return true;
}
