// The fake host services: counting entries generated for every call of the services table.
#include "fake_services.h"

#include <cstdlib>

namespace {

// Null while no fake lives; active() dereferences it unchecked, so a counted entry may run only
// between the constructor and the destructor.
fake_services* active_fake = nullptr;

template <auto Entry>
struct counted;

// Counts the call, then makes it through the script.
template <typename Result, typename... Arguments, Result (*pellix_host_services::*Entry)(Arguments...)>
struct counted<Entry> {
  static Result call(Arguments... arguments) {
    fake_services& fake = fake_services::active();
    fake.count(Entry);
    // The entry is looked up at call time, so a test may replace it in script after the fake was
    // made.
    return (fake.script.*Entry)(arguments...);
  }
};

template <auto... Entries>
void count_calls(pellix_host_services& table) {
  ((table.*Entries = counted<Entries>::call), ...);
}

pellix_host_services counting_table() {
  using S = pellix_host_services;
  // An entry left out of the list below keeps the Linux function: it still works, but calls()
  // stays at zero for it and replacing it in script has no effect.
  S table = pellix_linux_services;
  table.name = "fake";
  count_calls<&S::full_path_name, &S::lower_case_buffer, &S::current_directory, &S::access, &S::file_status,
              &S::unlink, &S::open_descriptor, &S::close_descriptor, &S::duplicate_descriptor_onto,
              &S::descriptor_handle, &S::descriptor_from_handle, &S::set_invalid_parameter_handler,
              &S::set_descriptor_mode, &S::stream_limit, &S::set_stream_limit, &S::path_status,
              &S::change_directory, &S::remove_directory, &S::open_directory, &S::read_directory,
              &S::rewind_directory, &S::close_directory, &S::error_text, &S::file_type, &S::file_information,
              &S::handle_information, &S::duplicate_handle, &S::close_handle, &S::peek_pipe, &S::final_path_name,
              &S::move_file, &S::last_error>(table);
  return table;
}

}  // namespace

fake_services::fake_services() : installed(counting_table()) {
  if (active_fake != nullptr) std::abort();  // one fake at a time
  active_fake = this;
  // The table that was in force is kept for the destructor, which puts it back before it clears
  // active_fake.
  previous_ = &pellix_set_services(installed);
}

fake_services::~fake_services() {
  pellix_set_services(*previous_);
  active_fake = nullptr;
}

fake_services& fake_services::active() { return *active_fake; }

void fake_services::answer_windows_error(pellix_dword error) {
  windows_error = error;
  // The lambda captures nothing, so it converts to a plain function pointer; it reads
  // windows_error when it is called.
  script.last_error = [] { return fake_services::active().windows_error; };
}
