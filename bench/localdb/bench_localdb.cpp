// Speed and memory of the local database on large Windows-layout range files
// (entries in CR LF lines, the wanted disc last), each figure paired with its
// baseline in the same run: round after round, A then B, timed the same way;
// the medians of both and the median of the rounds' ratios A/B are printed.
//
//   start       "vantrel --version" and a lookup in an empty database, each
//               a process, against grep's start: grep -c -F on an empty file;
//   lookup      the vantrel host, one process: "vantrel --toc TOC lookup"
//               against grep -c -F with the disc ID, one process (started
//               directly, not through a shell), at each size;
//   lookup      DBGetDiscID in this process against the memmem floor: the
//               file read in the lookup's blocks and searched for the ID with
//               memmem, in this process;
//   memory      the peak resident set of each lookup process, at each size;
//   save        DBSave replacing the last entry of the 64 MiB file against the
//               durable floor of replacing that file: a copy into a new file,
//               fsync, rename over the file, fsync of the directory; the
//               system's dirty pages are written out (sync) before each;
//   lookup      DBGetDiscID in this process against a bare read loop: the
//               file read in the lookup's blocks, nothing done with them;
//   shapes      at 64 MiB, the files that other programs write beside the
//               driver's own: no "#FILENAME=" lines ("plain"), title lines of
//               100 KB ("long"), a hundred comment lines before each entry
//               ("comments"), an empty line after every line ("empty"); each
//               as a process against grep, and in this process against the
//               reading of every line (ReadEntryFileByLines, the reader as it
//               was before the search);
//   save        the save as a user runs it ("vantrel --toc TOC lookup set
//               TITLE=... save", one process) against the lookup as a process
//               plus the durable floor, 64 MiB; and the peak resident set of
//               the save process against the lookup process's;
//   log         DBGetDiscID with LOGFILE=1 against LOGFILE=0, 64 MiB, and
//               what one lookup adds to the log.
// The file is read once before the rounds of each size: the cache is warm.
//
// Usage: bench_localdb [ROUNDS] [SIZES] [VANTREL] [SHAPES]
//   e.g. bench_localdb 7 1,8,64,512 - plain,long,comments,empty
// (VANTREL: another build of the host and module to time, for a comparison
// with an earlier tree; "-" for this one)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "bench/common/spawn.h"
#include "core/disc_record.h"
#include "driver/lifecycle.h"
#include "driver/vcddb.h"
#include "localdb/entry_reader.h"
#include "platform/cdaudio.h"
#include "platform/files.h"
#include "platform/host_cdaudio.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

namespace fs = std::filesystem;
using vcddb::DiscRecord;

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
using bench::Paired;
using bench::Run;
using bench::SpawnAndWait;

constexpr const char* kToc = "1 12 246000 150 17800 38015 57210 76100 95432 114300 133120 152020 171250 190033 210400";
constexpr std::size_t kSaveMib = 64;
constexpr std::size_t kLogMib = 64;

double TimeMs(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return Ms(Clock::now() - start);
}

// The shapes of range files: the driver's own, and those of other programs.
enum class Shape { Marked, Plain, Long, Comments, Empty };

struct ShapeName {
  const char* name;
  Shape shape;
} constexpr kShapes[] = {{"marked", Shape::Marked}, {"plain", Shape::Plain}, {"long", Shape::Long},
                         {"comments", Shape::Comments}, {"empty", Shape::Empty}};

void AppendEntry(std::string& out, const std::string& id, unsigned n, int tracks, Shape shape = Shape::Marked) {
  char line[160];
  auto add = [&](const char* text) {
    out += text;
    out += "\r\n";
    if (shape == Shape::Empty) out += "\r\n";
  };
  if (shape == Shape::Marked) {
    std::snprintf(line, sizeof line, "#FILENAME=%s", id.c_str());
    add(line);
  }
  if (shape == Shape::Comments) {
    for (int c = 0; c < 100; ++c) {
      std::snprintf(line, sizeof line, "# Processed by another program, note %d of entry %u", c, n);
      add(line);
    }
  }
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
    if (shape == Shape::Long) {
      std::string title = "TTITLE" + std::to_string(t) + "=";
      while (title.size() < 100000) title += "Song " + std::to_string(t + 1) + " of album " + std::to_string(n) + ", long. ";
      add(title.c_str());
      continue;
    }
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
void Generate(const std::string& path, std::size_t mib, const std::string& wanted, Shape shape = Shape::Marked) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::string chunk;
  std::size_t written = 0;
  unsigned n = 0;
  while (written < mib << 20) {
    chunk.clear();
    while (chunk.size() < (1u << 20) && written + chunk.size() < mib << 20) {
      char id[16];
      unsigned value = (n * 2654435761u) ^ 0x5bd1e995u;
      std::snprintf(id, sizeof id, "%08x", value);
      if (wanted == id) value ^= 1;
      std::snprintf(id, sizeof id, "%08x", value);
      AppendEntry(chunk, id, n++, 12, shape);
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    written += chunk.size();
  }
  // The wanted entry the same in every shape: the rows differ only in what
  // the lookup passes over.
  chunk.clear();
  AppendEntry(chunk, wanted, n, 12, shape == Shape::Marked ? Shape::Marked : Shape::Plain);
  std::fwrite(chunk.data(), 1, chunk.size(), f);
  std::fclose(f);
}

// Reads the whole file, so that every run after finds it in the cache, and
// writes it out, so that no run meets the system writing it.
void Warm(const std::string& path) {
  sync();
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> block(1 << 20);
  while (read(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, static_cast<const char*>(data) + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = read(fd, static_cast<char*>(data) + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Starts the programs that are timed, from a process forked before this one
// grows. At exec the kernel takes the peak resident set of the image being
// replaced into the new program's, and a spawned child's image is its
// parent's: started from this process, the lookup would report the
// generator's buffers as its own. Every program, the lookup and its baseline
// alike, is started and timed there.
class Starter {
 public:
  Starter() {
    int requests[2], answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(requests[1]);
      close(answers[0]);
      Serve(requests[0], answers[1]);
      _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    to_ = requests[1];
    from_ = answers[0];
  }
  ~Starter() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Starter(const Starter&) = delete;
  Starter& operator=(const Starter&) = delete;

  Run Start(const std::vector<std::string>& args) {
    std::string request;
    for (const std::string& a : args) request.append(a).push_back('\0');
    const std::uint32_t size = static_cast<std::uint32_t>(request.size());
    Run run;
    if (!WriteAll(to_, &size, sizeof size) || !WriteAll(to_, request.data(), size) || !ReadAll(from_, &run, sizeof run))
      run.status = -1;
    return run;
  }

 private:
  static void Serve(int in, int out) {
    std::uint32_t size = 0;
    while (ReadAll(in, &size, sizeof size)) {
      std::string request(size, '\0');
      if (!ReadAll(in, request.data(), size)) return;
      std::vector<std::string> args;
      for (std::size_t at = 0; at < request.size();) {
        const std::size_t end = request.find('\0', at);
        args.push_back(request.substr(at, end - at));
        at = end + 1;
      }
      const Run run = SpawnAndWait(args);
      if (!WriteAll(out, &run, sizeof run)) return;
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

// The memmem floor: the file read in blocks of the lookup's size, each
// searched for the ID (with the bytes that could begin one across the end of
// a block carried over). The number of places found.
int MemmemScan(const std::string& path, const std::string& id) {
  constexpr std::size_t kBlock = 256 * 1024;
  static std::unique_ptr<char[]> block(new char[kBlock]);
  int fd = open(path.c_str(), O_RDONLY);
  std::size_t kept = 0;
  int found = 0;
  ssize_t got;
  while ((got = read(fd, block.get() + kept, kBlock - kept)) > 0) {
    const std::size_t size = kept + static_cast<std::size_t>(got);
    const char* p = block.get();
    const char* end = p + size;
    while (const void* hit = memmem(p, static_cast<std::size_t>(end - p), id.data(), id.size())) {
      ++found;
      p = static_cast<const char*>(hit) + 1;
    }
    kept = std::min(size, id.size() - 1);
    std::memmove(block.get(), block.get() + size - kept, kept);
  }
  close(fd);
  return found;
}

// A bare read loop: the file read in blocks of the lookup's size, nothing
// done with them. The bytes read.
std::size_t ReadLoop(const std::string& path) {
  constexpr std::size_t kBlock = 256 * 1024;
  static std::unique_ptr<char[]> block(new char[kBlock]);
  int fd = open(path.c_str(), O_RDONLY);
  std::size_t total = 0;
  ssize_t got;
  while ((got = read(fd, block.get(), kBlock)) > 0) total += static_cast<std::size_t>(got);
  close(fd);
  return total;
}

// The reading of every line, as the reader read before the search: the
// lookup's record prepared as the lookup prepares it.
int ReadEveryLine(const std::string& path) {
  vcddb::EmptyRecord();
  DiscRecord.trackCount = vcddb::DiscToc.trackCount;
  DiscRecord.trackTitles.assign(static_cast<std::size_t>(DiscRecord.trackCount), vcddb::Text{});
  DiscRecord.trackExtras.assign(static_cast<std::size_t>(DiscRecord.trackCount), vcddb::Text{});
  platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
  return file.is_open() ? vcddb::ReadEntryFileByLines(file, "blues") : 0;
}

// The durable floor of replacing a file: a copy into a new file beside it,
// synced, renamed over it, and the directory synced.
bool DurableCopy(const std::string& path, const std::string& directory) {
  const std::string temp = path + ".new";
  int in = open(path.c_str(), O_RDONLY);
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  bool ok = in >= 0 && out >= 0;
  std::vector<char> block(1 << 20);
  ssize_t got;
  while (ok && (got = read(in, block.data(), block.size())) > 0)
    ok = write(out, block.data(), static_cast<std::size_t>(got)) == got;
  ok = ok && fsync(out) == 0;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  ok = ok && dir >= 0 && fsync(dir) == 0;
  if (dir >= 0) close(dir);
  return ok;
}

void WriteProfile(const fs::path& home, const fs::path& db) {
  fs::create_directories(home / "config/vantrel");
  std::FILE* f = std::fopen((home / "config/vantrel/CDPLAYER.INI").c_str(), "w");
  std::fprintf(f, "[CDDB]\nPath=%s/\nType=1\nOptions=5\nLOGFILE=0\n", db.c_str());
  std::fclose(f);
}

void PrintPair(const char* what, const Paired& p, const char* a, const char* b, const char* target) {
  std::printf("  %-8s %s %8.1f ms   %s %8.1f ms   ratio %5.2f%s\n", what, a, Median(p.a), b, Median(p.b),
              Median(p.ratio), target);
}

std::vector<std::size_t> ParseSizes(const char* text) {
  std::vector<std::size_t> sizes;
  for (const char* p = text; *p != '\0';) {
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, 10);
    if (end == p) break;
    sizes.push_back(v);
    p = *end == ',' ? end + 1 : end;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::vector<std::size_t> sizes = ParseSizes(argc > 2 ? argv[2] : "1,8,64,512");
  const std::string vantrel = argc > 3 && std::strcmp(argv[3], "-") != 0 ? argv[3] : VANTREL_PATH;
  std::vector<ShapeName> shapes;
  for (const ShapeName& shape : kShapes)
    if (shape.shape != Shape::Marked && std::strstr(argc > 4 ? argv[4] : "plain,long,comments,empty", shape.name))
      shapes.push_back(shape);

  // TMPDIR chooses the file system the files are made on (/dev/shm: the
  // work of the save itself, without the disk's).
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vcddb-bench-XXXXXX";
  const fs::path home = mkdtemp(pattern.data());
  const fs::path db = home / "cddb";
  fs::create_directories(db / "blues");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  setenv("VANTREL_UI", "headless", 1);
  Starter starter;  // with the environment the programs need, before this process grows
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
  const std::string logPath = (home / "state/vantrel/V_CDDB.LOG").string();
  bool ok = true;
  auto lookupHere = [&] {
    DBGetDiscID(device, id);
    ok = vcddb::entryFound == 1 && ok;
  };

  std::printf("Windows-layout range files of CR LF lines, disc %s last, warm cache; %d rounds of A then B,\n"
              "medians of each and the median of the rounds' ratios A/B\n",
              wanted.c_str(), rounds);
  // The start of a process: the host, the module and the platform loaded,
  // against grep's.
  {
    const std::string empty = (home / "empty").string();
    std::fclose(std::fopen(empty.c_str(), "w"));
    Paired version, lookup;
    for (int r = 0; r < std::max(rounds, 15); ++r) {
      const Run v = starter.Start({vantrel, "--version"});
      const Run g = starter.Start({"grep", "-c", "-F", wanted, empty});
      version.Add(v.ms, g.ms);
      // The range file is not there yet: the lookup finds nothing (exit 3).
      const Run l = starter.Start({vantrel, "--toc", kToc, "lookup"});
      const Run g2 = starter.Start({"grep", "-c", "-F", wanted, empty});
      ok = v.status == 0 && l.status == 3 && g.status == 1 && g2.status == 1 && ok;
      lookup.Add(l.ms, g2.ms);
    }
    std::printf("start of a process = A, grep -c -F on an empty file = B:\n");
    PrintPair("version", version, "vantrel", "grep", "");
    PrintPair("empty db", lookup, "lookup", "grep", "   (target <= 1.2)");
  }

  std::vector<std::pair<std::size_t, Paired>> processes, inProcess, vsReads;
  std::vector<std::pair<std::size_t, long>> peaks;
  for (std::size_t mib : sizes) {
    Generate(range, mib, wanted);
    Warm(range);
    Paired vsGrep, vsMemmem, vsRead;
    long peak = 0;
    for (int r = 0; r < rounds; ++r) {
      const Run lookup = starter.Start({vantrel, "--toc", kToc, "lookup"});
      const Run grep = starter.Start({"grep", "-c", "-F", wanted, range});
      ok = lookup.status == 0 && grep.status == 0 && ok;
      vsGrep.Add(lookup.ms, grep.ms);
      peak = std::max(peak, lookup.peakKiB);
      int hits = 0;
      const double here = TimeMs(lookupHere);
      const double floor = TimeMs([&] { hits = MemmemScan(range, wanted); });
      ok = hits == 2 && ok;  // the entry's "#FILENAME=" and "DISCID=" lines
      vsMemmem.Add(here, floor);
      std::size_t bytes = 0;
      const double again = TimeMs(lookupHere);
      const double reads = TimeMs([&] { bytes = ReadLoop(range); });
      ok = bytes >= mib << 20 && ok;
      vsRead.Add(again, reads);
    }
    processes.emplace_back(mib, vsGrep);
    inProcess.emplace_back(mib, vsMemmem);
    vsReads.emplace_back(mib, vsRead);
    peaks.emplace_back(mib, peak);
  }
  std::printf("lookup as a process (vantrel lookup) = A, grep -c -F as a process = B:\n");
  for (const auto& [mib, p] : processes) {
    const std::string what = std::to_string(mib) + " MiB";
    PrintPair(what.c_str(), p, "lookup", "grep", mib >= 64 ? "   (target <= 1.0)" : "");
  }
  std::printf("lookup in this process (DBGetDiscID) = A, the memmem floor in this process = B:\n");
  for (const auto& [mib, p] : inProcess) {
    const std::string what = std::to_string(mib) + " MiB";
    PrintPair(what.c_str(), p, "lookup", "memmem", "");
  }
  std::printf("lookup in this process (DBGetDiscID) = A, a bare read loop in this process = B:\n");
  for (const auto& [mib, p] : vsReads) {
    const std::string what = std::to_string(mib) + " MiB";
    PrintPair(what.c_str(), p, "lookup", "reads ", mib >= 512 ? "   (target <= 2.0)" : "");
  }
  std::printf("peak resident set of the lookup process (the most of its rounds):");
  for (const auto& [mib, kib] : peaks) std::printf("  %zu MiB: %.1f MiB", mib, static_cast<double>(kib) / 1024);
  std::printf("\n");

  // The shapes of other programs' files, at 64 MiB.
  if (!shapes.empty())
    std::printf("shapes at 64 MiB: lookup as a process = A, grep = B; lookup in this process = A, every line read = B:\n");
  for (const ShapeName& shape : shapes) {
    Generate(range, 64, wanted, shape.shape);
    Warm(range);
    Paired vsGrep, vsLines;
    for (int r = 0; r < rounds; ++r) {
      const Run lookup = starter.Start({vantrel, "--toc", kToc, "lookup"});
      const Run grep = starter.Start({"grep", "-c", "-F", wanted, range});
      ok = lookup.status == 0 && grep.status == 0 && ok;
      vsGrep.Add(lookup.ms, grep.ms);
      int lines = 0;
      const double here = TimeMs(lookupHere);
      const double every = TimeMs([&] { lines = ReadEveryLine(range); });
      ok = lines == 1 && ok;
      vsLines.Add(here, every);
    }
    std::printf("  %-8s lookup %6.1f ms  grep %6.1f ms  ratio %5.2f (target <= 1.0)   lookup %6.1f ms  lines %6.1f ms"
                "  ratio %5.2f (target <= 1.0)\n",
                shape.name, Median(vsGrep.a), Median(vsGrep.b), Median(vsGrep.ratio), Median(vsLines.a),
                Median(vsLines.b), Median(vsLines.ratio));
  }

  // The save: the last entry of the file replaced, against the file replaced
  // by a copy of itself, durably.
  Generate(range, kSaveMib, wanted);
  Warm(range);
  Paired save;
  for (int r = 0; r < rounds; ++r) {
    lookupHere();
    DiscRecord.title = "Replaced in round " + std::to_string(r);
    int saved = 0;
    sync();
    const double replace = TimeMs([&] { saved = DBSave(); });
    ok = saved == 1 && ok;
    sync();
    const double floor = TimeMs([&] { ok = DurableCopy(range, (db / "blues").string()) && ok; });
    save.Add(replace, floor);
  }
  std::printf("replace one entry of %zu MiB (DBSave) = A, copy + fsync + rename + fsync of the directory = B,\n"
              "the dirty pages written out before each:\n", kSaveMib);
  PrintPair("64 MiB", save, "save  ", "floor", "   (target <= 1.1)");

  // The save as a user runs it: the host's lookup, edit and save in one
  // process, against what it cannot do with less, a lookup process and the
  // durable floor. The host learns what the save did from the driver and
  // reads no database file itself: its memory is the lookup's.
  Paired userSave;
  long savePeak = 0, lookupPeak = 0;
  for (int r = 0; r < rounds; ++r) {
    sync();
    const Run saved = starter.Start({vantrel, "--toc", kToc, "lookup", "set",
                                     "TITLE=Saved in round " + std::to_string(r), "save"});
    sync();
    const Run lookup = starter.Start({vantrel, "--toc", kToc, "lookup"});
    sync();
    const double floor = TimeMs([&] { ok = DurableCopy(range, (db / "blues").string()) && ok; });
    ok = saved.status == 0 && lookup.status == 0 && ok;
    userSave.Add(saved.ms, lookup.ms + floor);
    savePeak = std::max(savePeak, saved.peakKiB);
    lookupPeak = std::max(lookupPeak, lookup.peakKiB);
  }
  std::printf("the save as a process (vantrel lookup set save) = A, the lookup as a process + the durable floor = B,\n"
              "%zu MiB, the dirty pages written out before each:\n", kSaveMib);
  PrintPair("64 MiB", userSave, "save  ", "l+floor", "   (target <= 1.2)");
  std::printf("  peak resident set: save %.1f MiB, lookup %.1f MiB, difference %+.1f MiB (target within 1 MiB)\n",
              static_cast<double>(savePeak) / 1024, static_cast<double>(lookupPeak) / 1024,
              static_cast<double>(savePeak - lookupPeak) / 1024);

  // The log: every entry passed over has its two lines.
  if (kLogMib != kSaveMib) Generate(range, kLogMib, wanted);
  Warm(range);
  Paired log;
  std::vector<double> logBytes;
  for (int r = 0; r < rounds; ++r) {
    fs::remove(logPath);
    vcddb::DriverSettings.LOGFILE = 1;
    const double on = TimeMs(lookupHere);
    vcddb::DriverSettings.LOGFILE = 0;
    logBytes.push_back(static_cast<double>(fs::file_size(logPath)));
    const double off = TimeMs(lookupHere);
    log.Add(on, off);
  }
  fs::remove(logPath);
  std::printf("lookup of %zu MiB in this process with the log on = A, off = B:\n", kLogMib);
  PrintPair("64 MiB", log, "log on", "log off", "");
  std::printf("  the log grows by %.1f MB a lookup\n", Median(logBytes) / 1e6);
  if (!ok) std::printf("A round failed: a lookup, a save, grep or the floor did not do its work.\n");

  platform::CloseCdDevice(device);
  vcddb::DetachDriver();
  fs::remove_all(home);
  return ok ? 0 : 1;
}
