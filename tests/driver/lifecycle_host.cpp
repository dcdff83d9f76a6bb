// A host that loads the driver module, calls it in one of the orders a host
// may choose and ends in one of the ways a process ends. The test that runs
// it (tests/driver/CMakeLists.txt) looks at its exit status alone: whatever
// the order, the process ends with 0, never with a crash or an abort.
//
//   lifecycle_host MODULE ORDER [CYCLES]
//
// Orders:
//   load-exit        load, then return from main without unloading
//   lookup-exit      load, look a disc up, read and save it, return without unloading
//   lookup-std-exit  the same, ending with std::exit from inside a helper
//   lookup-unload    the same, then unload and return
//   reload           look up, unload, load again, look up, return without unloading
//   cycles           load, ask the version, unload, CYCLES times (default 1,200);
//                    with the GNU C library, the memory the process holds
//                    from the heap must stay where the first tenth of the
//                    cycles left it (within 1 MiB)
//
// The process gets settings of its own (logging on, a local database that
// holds the disc) in "home" below its working directory, made afresh, so
// that every part of the driver that keeps state has some when it ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "driver/vcddb.h"
#include "host/module_loader.h"
#include "platform/host_cdaudio.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kToc = "1 2 22651 150 13650";  // disc 0d012c02

struct Exports {
  decltype(&DBAckVersion) AckVersion;
  decltype(&DBGetVersion) GetVersion;
  decltype(&DBIsEnd) IsEnd;
  decltype(&DBGetDiscID) GetDiscID;
  decltype(&DBGetInfo) GetInfo;
  decltype(&DBSetInfo) SetInfo;
  decltype(&DBGetTrackTitles) GetTrackTitles;
  decltype(&DBFreeTrackTitles) FreeTrackTitles;
  decltype(&DBSave) Save;
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "lifecycle_host: %s\n", why.c_str());
  std::exit(3);
}

template <typename F>
void Bind(void* module, const char* name, F& slot) {
  slot = reinterpret_cast<F>(vantrel::ModuleSymbol(module, name));
  if (slot == nullptr) Fail(std::string("no export ") + name);
}

void* Load(const std::string& path, Exports& e) {
  std::string error;
  void* module = vantrel::OpenModule(path, error);
  if (module == nullptr) Fail("cannot load " + path + ": " + error);
  Bind(module, "DBAckVersion", e.AckVersion);
  Bind(module, "DBGetVersion", e.GetVersion);
  Bind(module, "DBIsEnd", e.IsEnd);
  Bind(module, "DBGetDiscID", e.GetDiscID);
  Bind(module, "DBGetInfo", e.GetInfo);
  Bind(module, "DBSetInfo", e.SetInfo);
  Bind(module, "DBGetTrackTitles", e.GetTrackTitles);
  Bind(module, "DBFreeTrackTitles", e.FreeTrackTitles);
  Bind(module, "DBSave", e.Save);
  return module;
}

// Settings and a database of the process's own, before the module is loaded.
void Prepare() {
  fs::path home = fs::current_path() / "home";
  fs::remove_all(home);
  fs::path config = home / "config";
  fs::path state = home / "state";
  fs::path db = home / "db";
  fs::create_directories(config / "vantrel");
  fs::create_directories(state);
  fs::create_directories(db / "rock");
  std::ofstream(db / "rock" / "0d012c02") << "# xmcd\nDISCID=0d012c02\nDTITLE=An Artist / A Title\n"
                                             "TTITLE0=One\nTTITLE1=Two\n";
  std::string profile = "[CDDB]\nLOGFILE=1\nType=2\nOptions=5\nPath=" + db.string() + "\n";
#if defined(_WIN32)
  std::ofstream(config / "CDPLAYER.INI") << profile;
  _putenv_s("VANTREL_WINDOWS_DIR", config.string().c_str());
  _putenv_s("VANTREL_STATE_DIR", state.string().c_str());
#else
  std::ofstream(config / "vantrel" / "CDPLAYER.INI") << profile;
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
#endif
}

void LookUp(const Exports& e) {
  e.AckVersion(1, 20, 0);
  platform::CdDevice device = 0;
  std::string error;
  if (!platform::OpenVirtualDisc(kToc, device, error)) Fail("no virtual disc: " + error);
  char discId[16] = {};
  e.GetDiscID(device, discId);
  if (std::strcmp(discId, "0d012c02") != 0) Fail(std::string("disc ID ") + discId);
  char key[16] = "artist";
  char value[256] = {};
  e.GetInfo(0, key, value);
  if (std::strcmp(value, "An Artist") != 0) Fail(std::string("artist ") + value);
  char** titles = e.GetTrackTitles(0, 2);
  e.FreeTrackTitles(titles, 2);
  char title[16] = "TITLE";
  e.SetInfo(discId, title, "Another Title");
  e.Save();
}

[[noreturn]] void ExitFromInside() { std::exit(0); }

// The bytes the process holds from the heap, where the C library tells.
std::size_t HeapInUse() {
#if defined(__GLIBC__)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: lifecycle_host MODULE ORDER [CYCLES]");
  const std::string module = argv[1];
  const std::string order = argv[2];
  Prepare();
  Exports e{};
  if (order == "load-exit") {
    Load(module, e);
    return 0;
  }
  if (order == "lookup-exit" || order == "lookup-std-exit" || order == "lookup-unload") {
    void* handle = Load(module, e);
    LookUp(e);
    if (order == "lookup-std-exit") ExitFromInside();
    if (order == "lookup-unload") vantrel::CloseModule(handle);
    return 0;
  }
  if (order == "reload") {
    void* handle = Load(module, e);
    LookUp(e);
    vantrel::CloseModule(handle);
    Load(module, e);
    LookUp(e);
    return 0;
  }
  if (order == "cycles") {
    const long cycles = argc > 3 ? std::atol(argv[3]) : 1200;
    char version[1024];
    std::size_t settled = HeapInUse();
    for (long i = 1; i <= cycles; ++i) {
      void* handle = Load(module, e);
      if (e.GetVersion(version) <= 0 || e.IsEnd() != 1) Fail("cycle " + std::to_string(i) + ": no answer");
      vantrel::CloseModule(handle);
      if (i == cycles / 10) settled = HeapInUse();
    }
    // An unload gives back what the load took (a module with its own C++
    // library, its exception pool among it): a few KiB kept per cycle would
    // add up to megabytes here.
    const std::size_t held = HeapInUse();
    if (held > settled + (1u << 20))
      Fail("the heap held " + std::to_string((held - settled) >> 10) + " KiB more after the cycles than after the first tenth");
    return 0;
  }
  Fail("unknown order " + order);
}
