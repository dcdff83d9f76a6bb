// Linked into each shared library that carries its own copy of the C++
// library (VCDDB_OWN_CXX_RUNTIME): gives back at unload what that copy keeps
// for good, which a host that loads and frees the module again and again
// would otherwise lose each time. That is libstdc++'s emergency pool for
// exceptions, about 70 KB, taken at load; the system's shared libstdc++ is
// loaded once and keeps its own.
#include <cstdlib>

namespace __gnu_cxx {
void __freeres();
}

namespace {

void FreeRuntime() { __gnu_cxx::__freeres(); }

// Priority 101 runs before the constructors of all static objects, so this
// is registered before their destructors and runs after them: at the
// library's unload (atexit in a shared library is bound to it), or at exit.
__attribute__((constructor(101))) void FreeRuntimeAtUnload() { std::atexit(FreeRuntime); }

}  // namespace
