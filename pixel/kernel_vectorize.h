// Lets GCC vectorise the portable row kernels at -O2 (its -O2 cost model only
// vectorises loops whose trip count is known). Include first in a kernel source.
#pragma once
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif
