// Section collection's marking of what the FDEs of a kept text section reference.
#include "kov/elf-eh-frame.h"
