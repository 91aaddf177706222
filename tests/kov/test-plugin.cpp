// A linker plug-in for the tests: it claims files that begin with "KOVLTO" and reports a fixed set of symbols
// (with their types when the file says "KOVLTO2"). Built twice: once as a plug-in that refuses to load.
#include "kov/plugin.h"

#include <cstring>
#include <unistd.h>

namespace {

#ifdef KOV_TEST_PLUGIN_REFUSES
constexpr bool refuses_to_load = true;
#else
constexpr bool refuses_to_load = false;
#endif

kov_plugin_message_fn message = nullptr;
kov_plugin_register_claim_hook_fn register_claim_hook = nullptr;
kov_plugin_add_symbols_fn add_symbols = nullptr;
kov_plugin_add_symbols_fn add_symbols_v2 = nullptr;

// The names live in the plug-in's own data: the library must still read them after the claim.
const kov_plugin_symbol symbols[] = {
    {"lto_function", nullptr, KOV_PLUGIN_DEF, KOV_PLUGIN_TYPE_FUNCTION, KOV_PLUGIN_SECTION_DEFAULT, 0, 0, 0, nullptr, 0},
    {"lto_weak", nullptr, KOV_PLUGIN_WEAK_DEF, KOV_PLUGIN_TYPE_FUNCTION, KOV_PLUGIN_SECTION_DEFAULT, 0, 0, 0, nullptr, 0},
    {"lto_undefined", nullptr, KOV_PLUGIN_UNDEF, KOV_PLUGIN_TYPE_UNKNOWN, KOV_PLUGIN_SECTION_DEFAULT, 0, 0, 0, nullptr, 0},
    {"lto_weak_undefined", nullptr, KOV_PLUGIN_WEAK_UNDEF, KOV_PLUGIN_TYPE_UNKNOWN, KOV_PLUGIN_SECTION_DEFAULT, 0, 0, 0,
     nullptr, 0},
    {"lto_common", nullptr, KOV_PLUGIN_COMMON, KOV_PLUGIN_TYPE_VARIABLE, KOV_PLUGIN_SECTION_DEFAULT, 0, 0, 8, nullptr, 0},
    {"lto_data", nullptr, KOV_PLUGIN_DEF, KOV_PLUGIN_TYPE_VARIABLE, KOV_PLUGIN_SECTION_DEFAULT, 0, 0, 4, nullptr, 0},
    {"lto_bss", nullptr, KOV_PLUGIN_DEF, KOV_PLUGIN_TYPE_VARIABLE, KOV_PLUGIN_SECTION_BSS, 0, 0, 4, nullptr, 0},
};

int claim(const kov_plugin_input_file* file, int* claimed) {
  char head[8] = {};
  ssize_t n = pread(file->fd, head, sizeof head, static_cast<off_t>(file->offset));
  message(0, "claim %s at %llu", file->name, static_cast<unsigned long long>(file->offset));
  if (n < 7 || std::memcmp(head, "KOVLTO", 6) != 0) return KOV_PLUGIN_OK;
  *claimed = 1;
  kov_plugin_add_symbols_fn add = head[6] == '2' ? add_symbols_v2 : add_symbols;
  return add(file->handle, static_cast<int>(sizeof symbols / sizeof symbols[0]), symbols);
}

}  // namespace

extern "C" int onload(const kov_plugin_transfer* table) {
  if (refuses_to_load) return 1;
  for (; table->tag != KOV_PLUGIN_TAG_END; ++table) {
    switch (table->tag) {
      case KOV_PLUGIN_TAG_MESSAGE: message = reinterpret_cast<kov_plugin_message_fn>(table->u.pointer); break;
      case KOV_PLUGIN_TAG_REGISTER_CLAIM_HOOK:
        register_claim_hook = reinterpret_cast<kov_plugin_register_claim_hook_fn>(table->u.pointer);
        break;
      case KOV_PLUGIN_TAG_ADD_SYMBOLS: add_symbols = reinterpret_cast<kov_plugin_add_symbols_fn>(table->u.pointer); break;
      case KOV_PLUGIN_TAG_ADD_SYMBOLS_V2:
        add_symbols_v2 = reinterpret_cast<kov_plugin_add_symbols_fn>(table->u.pointer);
        break;
      default: break;
    }
  }
  if (message == nullptr || register_claim_hook == nullptr || add_symbols == nullptr || add_symbols_v2 == nullptr) return 1;
  message(0, "test plug-in loaded");
  return register_claim_hook(claim);
}
