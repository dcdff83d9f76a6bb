/* V_CDDB.dll loaded and freed again and again, as a host that opens and
 * closes the driver for every disc does, DBGetVersion and DBIsEnd called
 * each time.
 *   module_reload.exe [--no-guard] [DLL [CYCLES]]   (V_CDDB.dll, 1200 cycles)
 * A process has 1,088 TLS indexes; a load that keeps one for good (as the C++
 * runtime linked into the DLL did) shows as the count of free ones falling,
 * and once none is left the next load aborts inside the runtime's startup
 * (exit 3, nothing said). Every eighth cycle the free ones are counted, so
 * the run stops here, with a message, before that; --no-guard lets it run
 * into it. At the end as many TLS indexes must be free as after the first
 * load (which may leave system DLLs loaded for good), no more handles be
 * taken, and every FreeLibrary must have unloaded the DLL (a DLL that pinned
 * itself would pass the rest by never being detached).
 * Exit 0: all cycles clean; 1: a failure, its cycle printed; 2: usage. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (__cdecl *GetVersionFunction)(char *);
typedef int (__cdecl *IsEndFunction)(void);

/* How many TLS indexes are free: takes them all, then gives them back. */
static int FreeTlsIndexes(void)
{
    static DWORD taken[4096];
    int count = 0;
    while (count < (int)(sizeof taken / sizeof taken[0])) {
        DWORD index = TlsAlloc();
        if (index == TLS_OUT_OF_INDEXES) break;
        taken[count++] = index;
    }
    for (int i = 0; i < count; ++i) TlsFree(taken[i]);
    return count;
}

/* The value a new handle gets, which is the lowest free one: it creeps up
   when each load leaves handles open. */
static long NextHandle(void)
{
    HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (event == NULL) return 0;
    CloseHandle(event);
    return (long)(LONG_PTR)event;
}

/* The bytes in use on the process's heaps: shown, not checked (the runtime
   keeps a few hundred bytes a load that nothing gives back). */
static unsigned long HeapBytesInUse(void)
{
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    unsigned long total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = NULL;
        if (!HeapLock(heaps[i])) continue;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

static FARPROC Export(HMODULE module, const char *name, int cycle)
{
    FARPROC function = GetProcAddress(module, name);
    if (function == NULL) printf("cycle %d: the DLL has no export %s\n", cycle, name);
    return function;
}

int main(int argc, char **argv)
{
    int guard = 1;
    if (argc > 1 && strcmp(argv[1], "--no-guard") == 0) {
        guard = 0;
        --argc;
        ++argv;
    }
    const char *dll = argc > 1 ? argv[1] : "V_CDDB.dll";
    int cycles = argc > 2 ? atoi(argv[2]) : 1200;
    if (argc > 3 || cycles <= 0) {
        fprintf(stderr, "usage: module_reload.exe [--no-guard] [DLL [CYCLES]]\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    /* The system DLLs the module imports stay loaded, as in a host (a
       windowed program has them all): otherwise every FreeLibrary unloads
       them too, and what Wine leaves behind then (a dozen handles a cycle,
       with a plain C DLL as well) is none of the module's doing. */
    static const char *const hostDlls[] = {"user32.dll", "shell32.dll", "advapi32.dll", "winmm.dll",
                                           "wsock32.dll"};
    for (size_t i = 0; i < sizeof hostDlls / sizeof hostDlls[0]; ++i) LoadLibraryA(hostDlls[i]);

    int firstFree = -1;
    long firstHandle = 0;
    char version[512];
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (cycle == 2 || cycle == 3 || cycle == 11 || (cycle > 1 && cycle % 100 == 1)) {
            int freeIndexes = FreeTlsIndexes();
            long handle = NextHandle();
            if (firstFree < 0) {
                firstFree = freeIndexes;
                firstHandle = handle;
            }
            printf("before load %d: %d TLS indexes free (%+d), next handle %#lx (%+ld handles), "
                   "%lu heap bytes in use\n",
                   cycle, freeIndexes, freeIndexes - firstFree, (unsigned long)handle,
                   (handle - firstHandle) / 4, HeapBytesInUse());
        }
        if (guard && cycle > 1 && cycle % 8 == 0) {
            int freeIndexes = FreeTlsIndexes();
            if (freeIndexes < 16) {
                printf("cycle %d: only %d TLS indexes left, %d lost since the first load\n", cycle,
                       freeIndexes, firstFree - freeIndexes);
                return 1;
            }
        }
        if (!guard && cycle > 1000) printf("load %d\n", cycle); /* the last one shown is where it died */

        HMODULE module = LoadLibraryA(dll);
        if (module == NULL) {
            printf("cycle %d: LoadLibrary(%s) failed, error %lu\n", cycle, dll, GetLastError());
            return 1;
        }
        GetVersionFunction getVersion = (GetVersionFunction)(void (*)(void))Export(module, "DBGetVersion", cycle);
        IsEndFunction isEnd = (IsEndFunction)(void (*)(void))Export(module, "DBIsEnd", cycle);
        if (getVersion == NULL || isEnd == NULL) return 1;
        memset(version, 0, sizeof version);
        int written = getVersion(version);
        if (written <= 0 || version[0] == '\0') {
            printf("cycle %d: DBGetVersion gave %d\n", cycle, written);
            return 1;
        }
        int end = isEnd();
        if (end != 1) {
            printf("cycle %d: DBIsEnd gave %d, not 1\n", cycle, end);
            return 1;
        }
        if (!FreeLibrary(module)) {
            printf("cycle %d: FreeLibrary failed, error %lu\n", cycle, GetLastError());
            return 1;
        }
        HMODULE still = NULL;
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               (LPCSTR)module, &still)) {
            printf("cycle %d: %s is still loaded after FreeLibrary\n", cycle, dll);
            return 1;
        }
    }
    int freeIndexes = FreeTlsIndexes();
    long handles = (NextHandle() - firstHandle) / 4;
    if (firstFree >= 0 && freeIndexes != firstFree) {
        printf("%d cycles, but %d TLS indexes lost after the first load\n", cycles, firstFree - freeIndexes);
        return 1;
    }
    /* A few handles may come and go; one a cycle may not. */
    if (firstFree >= 0 && handles > 16) {
        printf("%d cycles, but %ld more handles open than after the first load\n", cycles, handles);
        return 1;
    }
    printf("%d cycles clean (%d TLS indexes free)\n", cycles, freeIndexes);
    return 0;
}
