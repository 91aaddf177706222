// The NaCl variant of the ARM back end.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>
