// The heap-call counter of the no-allocation tests (test_noalloc.cpp replaces malloc
// and friends with counting wrappers): calls made on this thread while `counting`.
#pragma once

#include <cstddef>

namespace oeqtest {
extern thread_local bool counting;
extern thread_local long calls;
extern thread_local size_t bytes; // the sizes the counted calls asked for
} // namespace oeqtest
