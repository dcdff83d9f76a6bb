// Speed and memory of the local database on a large Windows-layout range file.
//
// A range file of 64 MiB of entries in CR LF lines, the wanted disc last, is
// generated in a temporary directory. In one run, as medians of several
// rounds: a lookup of the last entry (DBGetDiscID with OPT_AUTO_LOCAL),
// DBSave replacing it, and as baselines on the same file "grep -c -F" with the
// disc ID and a plain copy of the file (read and write in 1 MiB blocks, over
// an earlier copy, as a range file is replaced over its old self). DBSave
// makes its replacement durable (the new file synced before it is renamed
// over the old one, the directory after), so it is also paired, round by
// round, with the least that costs: a copy to a new file, fsync, rename over
// the old one, fsync of the directory; the median of the rounds' ratios is
// printed. Peak
// memory of one lookup is taken in a child process for an 8 MiB and a 64 MiB
// file. Usage: bench_localdb [ROUNDS] [MIB]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "driver/lifecycle.h"
#include "driver/vcddb.h"
#include "platform/cdaudio.h"
#include "settings/settings.h"
#include "platform/host_cdaudio.h"

namespace fs = std::filesystem;
using vcddb::DiscRecord;

namespace {

constexpr const char* kToc = "1 12 246000 150 17800 38015 57210 76100 95432 114300 133120 152020 171250 190033 210400";

double Seconds(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void AppendEntry(std::string& out, const std::string& id, unsigned n, int tracks) {
  char line[160];
  auto add = [&](const char* text) {
    out += text;
    out += "\r\n";
  };
  std::snprintf(line, sizeof line, "#FILENAME=%s", id.c_str());
  add(line);
  add("# xmcd CD database file");
  add("#");
  add("# Track frame offsets:");
  for (int t = 0; t < tracks; ++t) {
    std::snprintf(line, sizeof line, "#\t%d", 150 + t * 17650 + static_cast<int>(n % 977));
    add(line);
  }
  add("#");
  std::snprintf(line, sizeof line, "# Disc length: %u seconds", 2400 + n % 1200);
  add(line);
  add("#");
  add("# Revision: 1");
  add("# Submitted via: VantrelCDPlayer(CDDB) 1.07");
  add("#");
  std::snprintf(line, sizeof line, "DISCID=%s", id.c_str());
  add(line);
  std::snprintf(line, sizeof line, "DTITLE=Generated Artist %u / Generated Album Number %u", n % 5000, n);
  add(line);
  for (int t = 0; t < tracks; ++t) {
    std::snprintf(line, sizeof line, "TTITLE%d=Song %d of album %u, a title of some length", t, t + 1, n);
    add(line);
  }
  add("EXTD=");
  for (int t = 0; t < tracks; ++t) {
    std::snprintf(line, sizeof line, "EXTT%d=", t);
    add(line);
  }
  add("PLAYORDER=");
}

// A range file of at least mib MiB whose last entry is the wanted disc.
void Generate(const std::string& path, std::size_t mib, const std::string& wanted) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::string chunk;
  std::size_t written = 0;
  unsigned n = 0;
  while (written < mib << 20) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      char id[16];
      unsigned value = (n * 2654435761u) ^ 0x5bd1e995u;
      std::snprintf(id, sizeof id, "%08x", value);
      if (wanted == id) value ^= 1;
      std::snprintf(id, sizeof id, "%08x", value);
      AppendEntry(chunk, id, n++, 12);
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    written += chunk.size();
  }
  chunk.clear();
  AppendEntry(chunk, wanted, n, 12);
  std::fwrite(chunk.data(), 1, chunk.size(), f);
  std::fclose(f);
}

void Copy(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  std::vector<char> block(1 << 20);
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) std::fwrite(block.data(), 1, got, out);
  std::fclose(in);
  std::fclose(out);
}

// The durable floor of replacing a file: a copy into a new file, synced,
// renamed over the old one, and the directory synced.
bool DurableCopy(const std::string& from, const std::string& to, const std::string& directory) {
  const std::string temp = to + ".new";
  int in = open(from.c_str(), O_RDONLY);
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = in >= 0 && out >= 0;
  std::vector<char> block(1 << 20);
  ssize_t got;
  while (ok && (got = read(in, block.data(), block.size())) > 0) ok = write(out, block.data(), static_cast<std::size_t>(got)) == got;
  ok = ok && fsync(out) == 0;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  ok = ok && std::rename(temp.c_str(), to.c_str()) == 0;
  int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  ok = ok && dir >= 0 && fsync(dir) == 0;
  if (dir >= 0) close(dir);
  return ok;
}

void WriteProfile(const fs::path& home, const fs::path& db) {
  fs::create_directories(home / "config/vantrel");
  std::FILE* f = std::fopen((home / "config/vantrel/CDPLAYER.INI").c_str(), "w");
  std::fprintf(f, "[CDDB]\nPath=%s\nType=1\nOptions=5\nLOGFILE=0\n", db.c_str());
  std::fclose(f);
}

// The growth of the peak resident set over one lookup, in KiB, in a child.
long LookupPeakKiB(platform::CdDevice device) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    char id[12];
    DBGetDiscID(device, id);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    long grown = after.ru_maxrss - before.ru_maxrss;
    if (vcddb::entryFound != 1) grown = -1;
    ssize_t ignored = write(fds[1], &grown, sizeof grown);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  long grown = -1;
  if (read(fds[0], &grown, sizeof grown) != static_cast<ssize_t>(sizeof grown)) grown = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return grown;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const std::size_t mib = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 64;

  char pattern[] = "/tmp/vcddb-bench-XXXXXX";
  fs::path home = mkdtemp(pattern);
  fs::path db = home / "cddb";
  fs::create_directories(db / "blues");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  WriteProfile(home, db);
  vcddb::AttachDriver(nullptr);

  platform::CdDevice device = 0;
  std::string error;
  if (!platform::OpenVirtualDisc(kToc, device, error)) {
    std::fprintf(stderr, "virtual disc: %s\n", error.c_str());
    return 1;
  }
  char id[12] = {};
  DBGetDiscID(device, id);  // the disc ID, from an empty database
  const std::string wanted = id;
  const std::string range = (db / "blues/00toff").string();

  // Peak memory: an 8 MiB file, then the full size.
  Generate(range, 8, wanted);
  long peakSmall = LookupPeakKiB(device);
  Generate(range, mib, wanted);
  long peakLarge = LookupPeakKiB(device);
  const double size = static_cast<double>(fs::file_size(range)) / (1 << 20);

  std::vector<double> lookup, save, grep, copy, freshCopy, renamedCopy, durable, pairedRatio;
  const std::string grepCommand = "grep -c -F " + wanted + " " + range + " >/dev/null";
  const std::string copyTarget = (db / "blues/copy.tmp").string();
  bool ok = true;
  // The copy replaces an existing file of the same size, as the replacement
  // of a range file does; the first copy makes it.
  Copy(range, copyTarget);
  for (int r = 0; r < rounds; ++r) {
    grep.push_back(Seconds([&] { ok = std::system(grepCommand.c_str()) == 0 && ok; }));
    copy.push_back(Seconds([&] { Copy(range, copyTarget); }));
    fs::remove(copyTarget + ".new");
    freshCopy.push_back(Seconds([&] { Copy(range, copyTarget + ".new"); }));
    // What an atomic replacement costs at the least: a copy into a new file
    // renamed over the old one, which the file system then frees.
    renamedCopy.push_back(Seconds([&] {
      Copy(range, copyTarget + ".new");
      fs::rename(copyTarget + ".new", copyTarget);
    }));
    lookup.push_back(Seconds([&] { DBGetDiscID(device, id); }));
    ok = vcddb::entryFound == 1 && ok;
    DiscRecord.title = "Replaced in round " + std::to_string(r);
    int saved = 0;
    save.push_back(Seconds([&] { saved = DBSave(); }));
    ok = saved == 1 && ok;
    durable.push_back(Seconds([&] { ok = DurableCopy(range, copyTarget, (db / "blues").string()) && ok; }));
    pairedRatio.push_back(save.back() / durable.back());
  }
  const double mLookup = Median(lookup), mSave = Median(save), mGrep = Median(grep), mCopy = Median(copy);
  std::printf("range file: %.1f MiB, %d rounds, disc %s last\n", size, rounds, wanted.c_str());
  std::printf("lookup (DBGetDiscID)   median %7.1f ms   %.2fx grep -c -F (target <= 2)\n", mLookup * 1e3,
              mLookup / mGrep);
  std::printf("grep -c -F             median %7.1f ms\n", mGrep * 1e3);
  std::printf("replace (DBSave)       median %7.1f ms   %.2fx copy (which, unlike the save, is not durable)\n", mSave * 1e3,
              mSave / mCopy);
  std::printf("plain copy             median %7.1f ms   (over an earlier copy)\n", mCopy * 1e3);
  std::printf("copy to a new file     median %7.1f ms   replace is %.2fx this\n", Median(freshCopy) * 1e3,
              mSave / Median(freshCopy));
  std::printf("copy, renamed over     median %7.1f ms   replace is %.2fx this\n", Median(renamedCopy) * 1e3,
              mSave / Median(renamedCopy));
  std::printf("durable floor          median %7.1f ms   (copy to a new file, fsync, rename, fsync of the directory)\n",
              Median(durable) * 1e3);
  std::printf("replace (DBSave) / durable floor, paired by round: median %.2fx\n", Median(pairedRatio));
  std::printf("peak memory of a lookup: +%ld KiB (8 MiB file), +%ld KiB (%zu MiB file)\n", peakSmall, peakLarge, mib);
  if (!ok) std::printf("A round failed: lookup, save or grep did not find the disc.\n");

  platform::CloseCdDevice(device);
  vcddb::DetachDriver();
  fs::remove_all(home);
  return ok ? 0 : 1;
}
