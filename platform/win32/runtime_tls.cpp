// The TLS indexes and lock semaphores that the C++ runtime linked into
// V_CDDB.dll takes, given back when the DLL is unloaded (with the rest of what
// it keeps for good).
//
// The runtime takes a TLS index the first time it is used (libgcc's unwinder
// uses it while the DLL is loaded, when it registers the DLL's unwind tables;
// its emulated thread-locals on their first use) and never frees it: each
// LoadLibrary/FreeLibrary of the DLL loses one of the process's 1,088, and
// the load after the last aborts (exit 3) inside the runtime's startup. With
// the -win32 compilers, what ships, each of the runtime's locks (the
// unwinder's list of objects, the thread-locals' own) is a semaphore, created
// on first use and never closed: two handles lost a load. With the -posix
// compilers (the DLL of the GoogleTest tree) the DLL carries winpthreads,
// which keeps a record of the unloading thread instead.
//
// The runtime calls TlsAlloc and CreateSemaphoreW through their import
// pointers __imp__TlsAlloc@0 and __imp__CreateSemaphoreW@16. This file
// defines those pointers, so the linker takes them instead of the import
// library's: the runtime's calls come here, are passed on to kernel32 and
// their indexes and handles noted. An atexit function registered before every
// static object's destructor runs after them all when the DLL is detached
// (and after DllMain's detach, which the C runtime calls first), and frees
// them. The only code left to run after it is the unwinder's deregistration,
// which no longer looks at its index, and takes its lock uncontended (the
// loader lock is held), which never waits on the semaphore.
//
// This object must be one of the DLL's own (not in a static library), so
// that it is linked before the runtime's archives ask for the symbols.
#include <windows.h>

#include <cstdlib>

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this DLL

#if defined(_GLIBCXX_USE_PTHREAD_RWLOCK_T)  // the -posix compilers: winpthreads is linked in
// winpthreads' TLS callback, which frees a thread's data when it detaches.
extern "C" PIMAGE_TLS_CALLBACK __xl_f;
#endif

// libstdc++'s: frees the emergency pool for exceptions (about 19 KB here).
namespace __gnu_cxx {
void __freeres();
}

namespace {

using TlsAllocFunction = DWORD(WINAPI*)();
using CreateSemaphoreFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);

constexpr LONG kMaxIndexes = 8;
DWORD indexes[kMaxIndexes];
volatile LONG indexCount = 0;

constexpr LONG kMaxSemaphores = 16;
HANDLE semaphores[kMaxSemaphores];
volatile LONG semaphoreCount = 0;

template <typename Function>
Function Kernel32(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// Nothing here may need the runtime's own locks or thread-locals (no
// function-local static either): it runs inside their first use.
DWORD WINAPI NotedTlsAlloc() {
  auto kernel32 = Kernel32<TlsAllocFunction>("TlsAlloc");
  if (kernel32 == nullptr) return TLS_OUT_OF_INDEXES;
  DWORD index = kernel32();
  if (index != TLS_OUT_OF_INDEXES) {
    LONG slot = InterlockedIncrement(&indexCount) - 1;
    if (slot < kMaxIndexes) indexes[slot] = index;  // beyond that, not freed: as before
  }
  return index;
}

[[maybe_unused]] HANDLE WINAPI NotedCreateSemaphore(LPSECURITY_ATTRIBUTES security, LONG initial, LONG maximum, LPCWSTR name) {
  auto kernel32 = Kernel32<CreateSemaphoreFunction>("CreateSemaphoreW");
  if (kernel32 == nullptr) return nullptr;
  HANDLE semaphore = kernel32(security, initial, maximum, name);
  if (semaphore != nullptr) {
    LONG slot = InterlockedIncrement(&semaphoreCount) - 1;
    if (slot < kMaxSemaphores) semaphores[slot] = semaphore;  // beyond that, kept open: as before
  }
  return semaphore;
}

// Also gives back what else the runtime keeps for good, which an unload
// would lose each time: winpthreads' record of the unloading thread (two
// handles among it), freed by the DLL's TLS callback when the thread ends,
// which is too late, as the callback is gone by then; and the exception pool.
void FreeNotedIndexes() {
#if defined(_GLIBCXX_USE_PTHREAD_RWLOCK_T)
  if (__xl_f != nullptr) __xl_f(&__ImageBase, DLL_THREAD_DETACH, nullptr);
#endif
  __gnu_cxx::__freeres();
  LONG count = InterlockedExchange(&indexCount, 0);
  for (LONG i = 0; i < count && i < kMaxIndexes; ++i) TlsFree(indexes[i]);
  count = InterlockedExchange(&semaphoreCount, 0);
  for (LONG i = 0; i < count && i < kMaxSemaphores; ++i) CloseHandle(semaphores[i]);
}

// Priority 101 runs before the constructors of all static objects, so this
// is registered before their destructors and runs after them.
__attribute__((constructor(101))) void FreeIndexesAtDetach() { std::atexit(FreeNotedIndexes); }

}  // namespace

#if defined(_WIN64)
#define VCDDB_TLSALLOC_IMPORT "__imp_TlsAlloc"
#define VCDDB_CREATESEMAPHORE_IMPORT "__imp_CreateSemaphoreW"
#else
#define VCDDB_TLSALLOC_IMPORT "__imp__TlsAlloc@0"
#define VCDDB_CREATESEMAPHORE_IMPORT "__imp__CreateSemaphoreW@16"
#endif
extern "C" {
extern TlsAllocFunction const vcddbTlsAllocImport __asm__(VCDDB_TLSALLOC_IMPORT);
TlsAllocFunction const vcddbTlsAllocImport __asm__(VCDDB_TLSALLOC_IMPORT) = NotedTlsAlloc;
#if !defined(_GLIBCXX_USE_PTHREAD_RWLOCK_T)  // the -win32 compilers: the runtime's locks are semaphores
extern CreateSemaphoreFunction const vcddbCreateSemaphoreImport __asm__(VCDDB_CREATESEMAPHORE_IMPORT);
CreateSemaphoreFunction const vcddbCreateSemaphoreImport __asm__(VCDDB_CREATESEMAPHORE_IMPORT) =
    NotedCreateSemaphore;
#endif
}
