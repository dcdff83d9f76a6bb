// Remote lookups on loopback, the driver's and libcddb's, in one run: 20
// rounds of the driver's lookup then libcddb's for each way (the CDDBP one
// as the driver's fixed pause and what it spends beyond it), a 211 answer of
// 5,000 candidates against an exact answer, and two hostile servers (an
// endless entry, a list of a million candidates) against an exact answer,
// each with its time and the growth of the process's peak memory. Each
// figure is printed with the median of the rounds' ratios.
//   remote_bench --cddbp-port P [--http] [--proxy-port P2] [--reps N]
// With --service, against the server of today's service at protocol level 6
// instead: CDDBP as the pause and the rest, and HTTP directly as vantrel get
// (a process) against curl making the same two requests (a process).
//   remote_bench --service --cddbp-port P --cgi-log FILE [--reps N]
// --http and --service need lighttpd with the test server's CGI on port 80
// (run it through bench/remote/run_bench.py, which makes a private network
// namespace and starts the servers).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/paired.h"
#include "bench/common/spawn.h"
#include "driver/lifecycle.h"
#include "driver/vcddb.h"
#include "platform/cdaudio.h"
#include "platform/ui.h"
#include "remote/cddbp.h"
#include "remote/match_list.h"
#include "tests/remote/libcddb_lookup.h"
#include "tests/remote/script_server.h"
#include "platform/host_ui.h"
#include "platform/host_cdaudio.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
using bench::Paired;

const char* const kLantern = "1 2 22651 150 13650";  // rock 0d012c02 in the test database
const std::vector<int> kOffsets = {150, 13650};
constexpr int kSeconds = 302;

double TimeOne(const std::function<bool()>& lookup, const char* what) {
  auto start = Clock::now();
  bool ok = lookup();
  const double ms = Ms(Clock::now() - start);
  if (!ok) {
    std::fprintf(stderr, "remote_bench: %s lookup found nothing\n", what);
    std::exit(1);
  }
  return ms;
}

std::string configDir;

// The driver attached afresh with these profile keys, the example disc's
// table of contents read, and one lookup by DBInternetGet timed.
double DriverLookup(const std::string& keys, const char* what, const char* toc = kLantern) {
  std::ofstream(configDir + "/vantrel/CDPLAYER.INI")
      << "[CDDB]\nType=2\nRemoteTimeout=5\nEmailAddress=tester@example.org\n" << keys;
  vcddb::AttachDriver(nullptr);
  platform::CdDevice device = 0;
  std::string error;
  platform::OpenVirtualDisc(toc, device, error);
  char id[16] = {};
  DBGetDiscID(device, id);  // Options has no automatic lookup: only the TOC is read
  const double ms = TimeOne([] { return DBInternetGet() == 1; }, what);
  platform::CloseCdDevice(device);
  vcddb::DetachDriver();
  return ms;
}

// The driver's lookup with these keys against libcddb's on target, round by round.
Paired AgainstLibcddb(int reps, const std::string& keys, const vcddb::test::LibcddbTarget& target, const char* what) {
  Paired p;
  for (int i = 0; i < reps; ++i) {
    const double ours = DriverLookup(keys, what);
    const double theirs = TimeOne([&] { return vcddb::test::LibcddbLookup(target, kOffsets, kSeconds).found; }, what);
    p.Add(ours, theirs);
  }
  return p;
}

bool SendText(int fd, const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the client's next line, byte by byte.
bool AwaitLine(int fd) {
  char c = 0;
  while (recv(fd, &c, 1, 0) == 1)
    if (c == '\n') return true;
  return false;
}

// A field of /proc/self/status in KB ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}

// The peak of the resident set from now on (clear_refs 5 resets VmHWM).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Hostile {
  double ms;
  long peakGrowthKb;
  int found;
  std::size_t artistLength;
};

// One CDDBP lookup against a server on loopback that greets, takes the hello
// and the query, and then plays answer.
Hostile HostileLookup(const std::function<bool(int)>& answer) {
  int port = 0;
  const int listener = vcddb::test::ListenOnLoopback(0, 1, port);
  std::thread server([&] {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (SendText(fd, "201 ready\r\n") && AwaitLine(fd) && SendText(fd, "200 hi\r\n") && AwaitLine(fd)) answer(fd);
    shutdown(fd, SHUT_WR);
    char sink[4096];
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
  });
  std::ofstream(configDir + "/vantrel/CDPLAYER.INI")
      << "[CDDB]\nType=2\nRemoteTimeout=5\nEmailAddress=tester@example.org\nOptions=8\nRemoteServer=127.0.0.1\n"
      << "RemotePort=" << port << "\n";
  vcddb::AttachDriver(nullptr);
  platform::CdDevice device = 0;
  std::string error;
  platform::OpenVirtualDisc(kLantern, device, error);
  char id[16] = {};
  DBGetDiscID(device, id);
  ResetPeak();
  long before = StatusKb("VmRSS:");
  auto start = Clock::now();
  Hostile result{};
  result.found = DBInternetGet();
  result.ms = Ms(Clock::now() - start);
  result.peakGrowthKb = StatusKb("VmHWM:") - before;
  char key[] = "ARTIST";
  static char artist[128 * 1024];
  artist[0] = '\0';
  DBGetInfo(0, key, artist);
  result.artistLength = std::strlen(artist);
  platform::CloseCdDevice(device);
  vcddb::DetachDriver();
  server.join();
  close(listener);
  return result;
}

// Rounds of a lookup against answer then one against baseline: the median
// time of the first, the median of the rounds' ratios, and the largest peak
// growth among the first.
struct HostileFigures {
  Hostile worst;
  double ms = 0;
  double ratio = 0;
};

HostileFigures HostileRuns(int runs, const std::function<bool(int)>& answer, const std::function<bool(int)>& baseline) {
  Paired p;
  HostileFigures f{};
  for (int i = 0; i < runs; ++i) {
    Hostile one = HostileLookup(answer);
    p.Add(one.ms, HostileLookup(baseline).ms);
    if (one.peakGrowthKb >= f.worst.peakGrowthKb) f.worst = one;
  }
  f.ms = Median(p.a);
  f.ratio = Median(p.ratio);
  return f;
}

// A program run to its end with its output to /dev/null: its time in ms, or
// -1 when it could not be run or failed.
double RunProgram(const std::vector<std::string>& args) {
  const bench::Run run = bench::SpawnAndWait(args);
  return run.status == 0 ? run.ms : -1;
}

// The CDDBP lookup as the driver's fixed pause after the connect and what it
// spends beyond it: the pause is the protocol's, the rest is the driver's.
void ReportPause(const char* what, const std::vector<double>& ms) {
  std::vector<double> rest;
  for (double m : ms) rest.push_back(m - vcddb::kGreetingPauseMs);
  std::printf("%-28s driver = the fixed %u ms pause + %.2f ms (median of %zu)\n", what, vcddb::kGreetingPauseMs,
              Median(rest), ms.size());
}

// Against today's service at level 6: CDDBP as the pause and the rest, and
// HTTP directly as a whole vantrel get against curl fetching the same two
// requests (the driver's query and read, taken from the CGI's log).
int ServiceBench(int reps, int cddbpPort, const std::string& cgiLog) {
  constexpr const char* kMoon = "1 2 33900 150 17025";  // misc 0d01c202 in the service's database
  const std::string levelSix = "ProtocolLevel=6\n";
  std::printf("today's service at protocol level 6, disc misc 0d01c202 on loopback, %d rounds\n", reps);
  std::vector<double> cddbp;
  for (int i = 0; i < reps; ++i)
    cddbp.push_back(DriverLookup(levelSix + "Options=8\nRemoteServer=127.0.0.1\nRemotePort=" + std::to_string(cddbpPort) +
                                     "\n",
                                 "service CDDBP", kMoon));
  ReportPause("CDDBP, exact match", cddbp);

  std::ofstream(configDir + "/vantrel/CDPLAYER.INI")
      << "[CDDB]\nType=2\nRemoteTimeout=5\nEmailAddress=tester@example.org\nOptions=40\n" << levelSix
      << "RemoteServer=127.0.0.1\nRemotePort=888\nRemoteHTTPServer=127.0.0.1\n";
  const std::vector<std::string> get = {VANTREL_PATH, "--toc", kMoon, "get"};
  std::filesystem::remove(cgiLog);
  if (RunProgram(get) < 0) {
    std::fprintf(stderr, "remote_bench: vantrel get against the service failed\n");
    return 1;
  }
  // The requests the driver made, as the CGI saw them: "GET <query> Host=...".
  std::vector<std::string> curl = {"curl", "--http1.0", "--silent", "--fail"};
  std::ifstream log(cgiLog);
  std::string line;
  int requests = 0;
  while (std::getline(log, line)) {
    if (line.rfind("GET ", 0) != 0) continue;
    const std::string query = line.substr(4, line.rfind(" Host=") - 4);
    curl.insert(curl.end(), {"--output", "/dev/null", "http://127.0.0.1/~cddb/cddb.cgi?" + query});
    ++requests;
  }
  if (requests != 2) {
    std::fprintf(stderr, "remote_bench: the driver made %d HTTP requests, not a query and a read\n", requests);
    return 1;
  }
  Paired http;
  for (int i = 0; i < reps; ++i) {
    const double ours = RunProgram(get);
    const double theirs = RunProgram(curl);
    if (ours < 0 || theirs < 0) {
      std::fprintf(stderr, "remote_bench: a round of vantrel get or curl failed\n");
      return 1;
    }
    http.Add(ours, theirs);
  }
  std::printf("%-28s vantrel get %8.2f ms   curl, the same 2 requests %8.2f ms   ratio %5.2f\n", "HTTP direct",
              Median(http.a), Median(http.b), Median(http.ratio));
  return 0;
}

void Report(const char* what, const Paired& p) {
  std::printf("%-28s driver %8.2f ms   libcddb %8.2f ms   driver/libcddb %5.2f\n", what, Median(p.a), Median(p.b),
              Median(p.ratio));
}

}  // namespace

int main(int argc, char** argv) {
  int cddbpPort = 0, proxyPort = 0, reps = 20;
  bool http = false, service = false;
  std::string cgiLog;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--cddbp-port" && i + 1 < argc) cddbpPort = std::atoi(argv[++i]);
    else if (a == "--proxy-port" && i + 1 < argc) proxyPort = std::atoi(argv[++i]);
    else if (a == "--reps" && i + 1 < argc) reps = std::atoi(argv[++i]);
    else if (a == "--cgi-log" && i + 1 < argc) cgiLog = argv[++i];
    else if (a == "--http") http = true;
    else if (a == "--service") service = true;
  }
  if (cddbpPort == 0 || (service && cgiLog.empty())) {
    std::fprintf(stderr, "usage: remote_bench --cddbp-port P [--http] [--proxy-port P2] [--reps N]\n"
                         "       remote_bench --service --cddbp-port P --cgi-log FILE [--reps N]\n");
    return 2;
  }
  auto home = std::filesystem::temp_directory_path() / ("remote-bench-" + std::to_string(getpid()));
  configDir = (home / "config").string();
  std::filesystem::create_directories(configDir + "/vantrel");
  setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
  setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  setenv("VANTREL_TEST_HOSTS", "", 1);  // dotted addresses only: no resolver is asked
  platform::SetStandingChoice(1);       // the chooser takes the first candidate, quietly

  if (service) {
    const int status = ServiceBench(reps, cddbpPort, cgiLog);
    std::filesystem::remove_all(home);
    return status;
  }

  const std::string port = std::to_string(cddbpPort);
  std::printf("the old service at protocol level 1: the example disc 0d012c02 on loopback, %d rounds of the driver's lookup then libcddb's;\n"
              "medians of each and the median of the rounds' ratios\n", reps);
  using vcddb::test::LibcddbTarget;
  LibcddbTarget cddbp;
  cddbp.port = cddbpPort;
  const Paired plain =
      AgainstLibcddb(reps, "Options=8\nRemoteServer=127.0.0.1\nRemotePort=" + port + "\n", cddbp, "CDDBP");
  // The driver waits a fixed time after the connect before it reads the
  // greeting; libcddb's time is its own waits on the server's lines, so no
  // ratio of the two says anything of either.
  ReportPause("CDDBP, exact match", plain.a);
  std::printf("%-28s libcddb %.2f ms (its own waits included)\n", "", Median(plain.b));

  if (http) {
    LibcddbTarget direct;
    direct.way = LibcddbTarget::Http;
    direct.port = 80;
    Report("HTTP direct",
           AgainstLibcddb(reps, "Options=40\nRemoteServer=127.0.0.1\nRemotePort=888\nRemoteHTTPServer=127.0.0.1\n",
                          direct, "HTTP"));
    if (proxyPort != 0) {
      const LibcddbTarget proxied{LibcddbTarget::HttpProxy, "127.0.0.1", 80, "/~cddb/cddb.cgi", "127.0.0.1", proxyPort};
      Report("HTTP through tinyproxy",
             AgainstLibcddb(reps,
                            "Options=104\nRemoteServer=127.0.0.1\nRemotePort=888\nRemoteHTTPServer=127.0.0.1\n"
                            "RemoteProxyServer=127.0.0.1\nRemoteProxyPort=" + std::to_string(proxyPort) + "\n",
                            proxied, "HTTP proxy"));
    }
  }

  // A 211 answer of 5,000 candidates from a scripted server, the first one
  // chosen and read; against an exact answer from the same server.
  constexpr int kCandidates = 5000, kRuns = 5;
  std::string list = "211 Found inexact matches, list follows (until terminating `.')\r\n";
  for (int i = 0; i < kCandidates; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "rock %08x Candidate Artist %d / Candidate Title %d\r\n", i, i, i);
    list += line;
  }
  list += ".\r\n";
  // Both the candidate chosen and the disc in the drive: the entry matches
  // either read.
  const std::string entry = "210 rock 00000000 entry\r\n# xmcd\r\nDISCID=00000000,0d012c02\r\nDTITLE=A / B\r\n.\r\n";
  auto dialogue = [&](const std::string& answer) {
    using namespace vcddb::test;
    std::vector<Conversation> c;
    for (int i = 0; i < kRuns; ++i)
      c.push_back({Send("201 ready\r\n"), ReadLine(), Send("200 hi\r\n"), ReadLine(), Send(answer), ReadLine(),
                   Send(entry)});
    return c;
  };
  Paired listed;  // the 211 list = A, the exact answer = B
  {
    vcddb::test::ScriptServer many(dialogue(list));
    vcddb::test::ScriptServer exact(dialogue("200 rock 00000000 A / B\r\n"));
    const std::string keys = "Options=8\nRemoteServer=127.0.0.1\nRemotePort=";
    for (int i = 0; i < kRuns; ++i)
      listed.Add(DriverLookup(keys + std::to_string(many.port()) + "\n", "211"),
                 DriverLookup(keys + std::to_string(exact.port()) + "\n", "200"));
  }
  std::printf("211 with %d candidates         driver %8.2f ms   same server, exact answer %8.2f ms   ratio %5.2f"
              "  (%d rounds)\n", kCandidates, Median(listed.a), Median(listed.b), Median(listed.ratio), kRuns);

  // The list alone: 5,000 candidates made from their lines, appended, walked and freed.
  std::vector<double> build;
  for (int r = 0; r < 20; ++r) {
    auto start = Clock::now();
    vcddb::MatchList* l = vcddb::CreateMatchList();
    std::size_t at = list.find('\n') + 1;
    while (list.compare(at, 1, ".") != 0) {
      std::size_t end = list.find('\r', at);
      vcddb::MatchCandidate c;
      vcddb::MakeCandidate(std::string_view(list).substr(at, end - at), c);
      vcddb::AppendMatch(l, c);
      at = end + 2;
    }
    int walked = 0;
    for (auto* c = vcddb::FirstMatch(l); c != nullptr; c = vcddb::NextMatch(l)) ++walked;
    vcddb::FreeMatchList(l);
    build.push_back(Ms(Clock::now() - start));
    if (walked != kCandidates) return 1;
  }
  std::printf("match list of %d: built, walked and freed in %.3f ms (median of 20); %zu bytes per candidate node\n",
              kCandidates, Median(build), sizeof(vcddb::MatchNode));

  // Hostile servers: an entry of 100,000 DTITLE lines of 8 KB (800 MB), and a
  // 211 list of 1,000,000 candidates. Each lookup against the same server
  // answering with the example entry, for the ratio.
  constexpr int kHostileRuns = 3;
  const std::string small = "210 rock 0d012c02 entry\r\n# xmcd\r\nDISCID=00000000,0d012c02\r\nDTITLE=A / B\r\n.\r\n";
  auto exact = [&](int fd) {
    return SendText(fd, "200 rock 0d012c02 A / B\r\n") && AwaitLine(fd) && SendText(fd, small);
  };
  const Hostile exactRun = HostileLookup(exact);
  const std::string title(8 * 1024, 'x');
  HostileFigures flood = HostileRuns(kHostileRuns, [&](int fd) {
    if (!SendText(fd, "200 rock 0d012c02 A / B\r\n") || !AwaitLine(fd) ||
        !SendText(fd, "210 rock 0d012c02 entry\r\n# xmcd\r\nDISCID=0d012c02\r\n"))
      return false;
    const std::string line = "DTITLE=" + title + "\r\n";
    for (int i = 0; i < 100000; ++i)
      if (!SendText(fd, line)) return false;
    return SendText(fd, ".\r\n");
  }, exact);
  HostileFigures longList = HostileRuns(kHostileRuns, [&](int fd) {
    std::string block = "211 Found inexact matches\r\n";
    for (int i = 0; i < 1000000; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "rock %08x Candidate %d\r\n", i, i);
      block += line;
      if (block.size() > 65536) {
        if (!SendText(fd, block)) return false;
        block.clear();
      }
    }
    block += ".\r\n";
    return SendText(fd, block) && AwaitLine(fd) && SendText(fd, small);
  }, exact);
  std::printf("hostile servers, %d rounds of each against the same server's exact answer (RemoteTimeout 5; the\n"
              "exact answer %.1f ms, %ld KB peak growth):\n", kHostileRuns, exactRun.ms, exactRun.peakGrowthKb);
  std::printf("  100,000 DTITLE lines of 8 KB  %8.1f ms  ratio %7.1f  %6ld KB peak growth  found %d  artist %zu bytes\n",
              flood.ms, flood.ratio, flood.worst.peakGrowthKb, flood.worst.found, flood.worst.artistLength);
  std::printf("  211 list of 1,000,000         %8.1f ms  ratio %7.1f  %6ld KB peak growth  found %d\n", longList.ms,
              longList.ratio, longList.worst.peakGrowthKb, longList.worst.found);
  std::filesystem::remove_all(home);
  return 0;
}
