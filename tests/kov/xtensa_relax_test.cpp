// Xtensa relaxation bookkeeping and rewrites.
#include <gtest/gtest.h>
