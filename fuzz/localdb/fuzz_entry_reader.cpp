// ReadEntryFile over arbitrary bytes. The first input byte picks the track
// count of the record (0 to 99) and whether the log is on; the rest is the
// file. The wanted disc ID is fixed, so inputs built from the seed entries
// match and reach the field lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/disc_record.h"
#include "localdb/entry_reader.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

// The log's directory cannot exist below a file, so each log line is formatted
// and then fails to open, and nothing is written outside the fuzzer's corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("XDG_STATE_HOME", "/dev/null/vantrel-fuzz", 1);
  setenv("XDG_CONFIG_HOME", "/dev/null/vantrel-fuzz", 1);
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

  // fmemopen wants at least one byte: an empty file is a one-byte buffer read past.
  static char empty[1];
  std::FILE* file = size > 1 ? fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb") : fmemopen(empty, 1, "rb");
  if (file == nullptr) return 0;
  if (size == 1) std::fgetc(file);
  int found = ReadEntryFile(file, "rock");
  std::fclose(file);

  // What the reader promises: a matched entry is reported, texts stay in
  // their slots, and a miss leaves no disc ID list.
  if (found != (entryMatched != 0 ? 1 : 0)) __builtin_trap();
  if (found == 0 && DiscRecord.discIds) __builtin_trap();
  if (std::strlen(DiscRecord.submittedVia) >= kSubmittedViaSize) __builtin_trap();
  if (DiscRecord.trackTitles.size() != static_cast<std::size_t>(tracks)) __builtin_trap();
  EmptyRecord();
  return 0;
}
