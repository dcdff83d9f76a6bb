// ReadEntryFile over arbitrary bytes. The first input byte picks the track
// count of the record (0 to 99) and whether the log is on; the rest is the
// file. The wanted disc ID is fixed, so inputs built from the seed entries
// match and reach the field lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/disc_record.h"
#include "localdb/entry_reader.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

namespace {
// Each input is read from a real file, as a database file is: this one, in a
// directory of the run's own.
std::string inputPath;
}  // namespace

// The log's directory cannot exist below a file, so each log line is formatted
// and then fails to open, and nothing is written outside the fuzzer's corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("XDG_STATE_HOME", "/dev/null/vantrel-fuzz", 1);
  setenv("XDG_CONFIG_HOME", "/dev/null/vantrel-fuzz", 1);
  char directory[] = "/tmp/vantrel-fuzz-XXXXXX";
  if (mkdtemp(directory) == nullptr) std::abort();
  inputPath = std::string(directory) + "/input";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vcddb;
  if (size == 0) return 0;
  int tracks = data[0] % 100;
  DriverSettings.LOGFILE = (data[0] & 0x80) != 0 ? 1 : 0;
  std::snprintf(DiscToc.discId, sizeof DiscToc.discId, "%s", "0d012c02");
  DiscToc.trackCount = tracks;
  EmptyRecord();
  DiscRecord.trackCount = tracks;
  DiscRecord.trackTitles.assign(static_cast<std::size_t>(tracks), Text{});
  DiscRecord.trackExtras.assign(static_cast<std::size_t>(tracks), Text{});

  {
    platform::File out = platform::OpenFile(inputPath, platform::OpenMode::Replace);
    out.Write(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!out.Close()) std::abort();
  }
  platform::File file = platform::OpenFile(inputPath, platform::OpenMode::Read);
  int found = ReadEntryFile(file, "rock");

  // What the reader promises: a matched entry is reported, texts stay in
  // their slots, and a miss leaves no disc ID list.
  if (found != (entryMatched != 0 ? 1 : 0)) __builtin_trap();
  if (found == 0 && DiscRecord.discIds) __builtin_trap();
  if (std::strlen(DiscRecord.submittedVia) >= kSubmittedViaSize) __builtin_trap();
  if (DiscRecord.trackTitles.size() != static_cast<std::size_t>(tracks)) __builtin_trap();
  EmptyRecord();
  return 0;
}
