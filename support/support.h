// Every support-library header at once, for components that use several of them.
#pragma once

#include "support/alloc.h"
#include "support/demangle.h"
#include "support/floatformat.h"
#include "support/fnmatch.h"
#include "support/getopt.h"
#include "support/hashtab.h"
#include "support/objpool.h"
#include "support/paths.h"
#include "support/signals.h"
#include "support/splay.h"
#include "support/strings.h"
