// ReadEntryFile over arbitrary bytes. The first input byte picks the track
// count of the record (0 to 99), whether the log is on for the reading of
// every line, and whether the file begins with 300 KB of other discs' entries
// (so that the reader's block fills and moves on before the input comes); the
// rest is the file. The wanted disc ID is fixed, so inputs built from the seed
// entries match and reach the field lines. The reading that passes over the
// entries that cannot list the ID, with the log on and off, must leave the
// record as the reading of every line does.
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
#include "tests/support/reading_text.h"
#include "toc/disc_toc.h"
#include "fuzz/common/scratch_directory.h"

namespace {
// Each input is read from a real file, as a database file is: this one, in a
// directory of the run's own.
std::string inputPath;
std::string others;

void Prepare(int tracks) {
  using namespace vcddb;
  EmptyRecord();
  DiscRecord.trackCount = tracks;
  DiscRecord.trackTitles.assign(static_cast<std::size_t>(tracks), Text{});
  DiscRecord.trackExtras.assign(static_cast<std::size_t>(tracks), Text{});
}

int Read(int (*reader)(platform::File&, const char*)) {
  platform::File file = platform::OpenFile(inputPath, platform::OpenMode::Read);
  return reader(file, "rock");
}

}  // namespace

// The log's directory cannot exist below a file, so each log line is formatted
// and then fails to open, and nothing is written outside the fuzzer's corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("XDG_STATE_HOME", "/dev/null/vantrel-fuzz", 1);
  setenv("XDG_CONFIG_HOME", "/dev/null/vantrel-fuzz", 1);
  inputPath = fuzz::ScratchDirectory() + "/input";
  while (others.size() < 300000)
    others += "#FILENAME=12345678\r\n# xmcd\r\n# Revision: 2\r\nDISCID=12345678\r\nDTITLE=Other / Disc\r\n"
              "TTITLE0=Some title\r\n";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vcddb;
  if (size == 0) return 0;
  const int tracks = data[0] % 100;
  const bool log = (data[0] & 0x80) != 0;
  // Not with the log on, which would try to open it for every line of them.
  const bool behindOthers = (data[0] & 0xe0) == 0x60;
  std::snprintf(DiscToc.discId, sizeof DiscToc.discId, "%s", "0d012c02");
  DiscToc.trackCount = tracks;
  {
    platform::File out = platform::OpenFile(inputPath, platform::OpenMode::Replace);
    if (behindOthers) out.Write(others);
    out.Write(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!out.Close()) std::abort();
  }

  DriverSettings.LOGFILE = log ? 1 : 0;
  Prepare(tracks);
  const int found = Read(ReadEntryFileByLines);
  const std::string everyLine = test::RecordText(found);

  // What the reader promises: a matched entry is reported, texts stay in
  // their slots, and a miss leaves no disc ID list.
  if (found != (entryMatched != 0 ? 1 : 0)) __builtin_trap();
  if (found == 0 && DiscRecord.discIds) __builtin_trap();
  if (std::strlen(DiscRecord.submittedVia) >= kSubmittedViaSize) __builtin_trap();
  if (DiscRecord.trackTitles.size() != static_cast<std::size_t>(tracks)) __builtin_trap();

  // With the log on the search stays in the block at hand (it logs what it
  // passes over); off, it runs ahead. Both read as every line does.
  if (log) {
    Prepare(tracks);
    if (test::RecordText(Read(ReadEntryFile)) != everyLine) __builtin_trap();
  }
  DriverSettings.LOGFILE = 0;
  Prepare(tracks);
  if (test::RecordText(Read(ReadEntryFile)) != everyLine) __builtin_trap();
  EmptyRecord();
  return 0;
}
