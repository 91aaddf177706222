// A chain of hooks that sees every close and ioctl of a descriptor before the primary routine does.
#pragma once

namespace zul {

struct descriptor_hook;

using primary_close_routine = int (*)(int descriptor);
using primary_ioctl_routine = int (*)(int descriptor, int request, void* argument);
// A hook's routines get the rest of the chain and the primary routine, and pass on through the _next forms.
using hook_close_routine = int (*)(const descriptor_hook* rest, primary_close_routine primary, int descriptor);
using hook_ioctl_routine = int (*)(const descriptor_hook* rest, primary_ioctl_routine primary, int descriptor,
                                   int request, void* argument);

// One link of the chain; a link not in the chain has null next and previous.
struct descriptor_hook {
  descriptor_hook* next;
  descriptor_hook* previous;
  hook_close_routine close;
  hook_ioctl_routine ioctl;
};

// The primary routine when rest is the end of the chain, else rest's routine with the chain after it.
int descriptor_hooks_close_next(const descriptor_hook* rest, primary_close_routine primary, int descriptor);
int descriptor_hooks_ioctl_next(const descriptor_hook* rest, primary_ioctl_routine primary, int descriptor,
                                int request, void* argument);
// The whole chain, newest hook first.
int descriptor_hooks_close_all(primary_close_routine primary, int descriptor);
int descriptor_hooks_ioctl_all(primary_ioctl_routine primary, int descriptor, int request, void* argument);

// Puts a free link first in the chain; a null routine passes on. Registering a link again with the same
// routines does nothing; with other routines it ends the process.
void descriptor_hook_register(hook_close_routine close, hook_ioctl_routine ioctl, descriptor_hook* link);
// Takes a link out of the chain and clears it; a free link stays as it is.
void descriptor_hook_unregister(descriptor_hook* link);

}  // namespace zul
