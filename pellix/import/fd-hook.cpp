// The descriptor hook chain: a doubly linked ring around a static anchor.
#include "pellix/import/fd-hook.h"

#include <cstdlib>

namespace zul {

namespace {

// The anchor stands for the end of the chain; its own links point at itself while the chain is empty.
descriptor_hook anchor{&anchor, &anchor, nullptr, nullptr};

int pass_on_close(const descriptor_hook* rest, primary_close_routine primary, int descriptor) {
  return descriptor_hooks_close_next(rest, primary, descriptor);
}

int pass_on_ioctl(const descriptor_hook* rest, primary_ioctl_routine primary, int descriptor, int request,
                  void* argument) {
  return descriptor_hooks_ioctl_next(rest, primary, descriptor, request, argument);
}

}  // namespace

int descriptor_hooks_close_next(const descriptor_hook* rest, primary_close_routine primary, int descriptor) {
  if (rest == &anchor) return primary(descriptor);
  return rest->close(rest->next, primary, descriptor);
}

int descriptor_hooks_ioctl_next(const descriptor_hook* rest, primary_ioctl_routine primary, int descriptor,
                                int request, void* argument) {
  if (rest == &anchor) return primary(descriptor, request, argument);
  return rest->ioctl(rest->next, primary, descriptor, request, argument);
}

int descriptor_hooks_close_all(primary_close_routine primary, int descriptor) {
  return descriptor_hooks_close_next(anchor.next, primary, descriptor);
}

int descriptor_hooks_ioctl_all(primary_ioctl_routine primary, int descriptor, int request, void* argument) {
  return descriptor_hooks_ioctl_next(anchor.next, primary, descriptor, request, argument);
}

void descriptor_hook_register(hook_close_routine close, hook_ioctl_routine ioctl, descriptor_hook* link) {
  if (close == nullptr) close = pass_on_close;
  if (ioctl == nullptr) ioctl = pass_on_ioctl;
  if (link->next != nullptr || link->previous != nullptr) {
    // A link already in the chain cannot take other routines without breaking the hooks that rely on it.
    if (link->close != close || link->ioctl != ioctl) std::abort();
    return;
  }
  link->next = anchor.next;
  link->previous = &anchor;
  link->close = close;
  link->ioctl = ioctl;
  anchor.next->previous = link;
  anchor.next = link;
}

void descriptor_hook_unregister(descriptor_hook* link) {
  if (link->next == nullptr && link->previous == nullptr) return;
  link->previous->next = link->next;
  link->next->previous = link->previous;
  *link = {};
}

}  // namespace zul
