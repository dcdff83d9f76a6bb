// The rewrite of a range file over arbitrary bytes: the first input byte picks
// whether the disc's entry is replaced or taken out; the rest is the file. The
// rewrite must replace exactly what the lookup reads for the disc, and leave
// every other entry as the lookup reads it and every other byte as it was; its
// plan must be the one that a reading of every line makes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/disc_record.h"
#include "localdb/entry_digest.h"
#include "localdb/entry_reader.h"
#include "localdb/range_rewrite.h"
#include <optional>
#include "settings/settings.h"
#include "tests/support/reading_text.h"
#include "toc/disc_toc.h"
#include "fuzz/common/scratch_directory.h"

namespace {

using namespace vcddb;

constexpr const char* kDiscId = "0d012c02";
std::string directory;

std::string Slurp(const std::string& path) {
  platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
  std::string text;
  char buffer[65536];
  long got;
  while ((got = file.Read(buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

void Spill(const std::string& path, std::string_view text) {
  platform::File out = platform::OpenFile(path, platform::OpenMode::Replace);
  out.Write(text);
  if (!out.Close()) std::abort();
}

// What the lookup reads from the file at path for disc id, as one text.
std::string Lookup(const std::string& path, const std::string& id) {
  std::snprintf(DiscToc.discId, sizeof DiscToc.discId, "%s", id.c_str());
  EmptyRecord();
  DiscRecord.trackCount = 2;
  DiscRecord.trackTitles.assign(2, Text{});
  DiscRecord.trackExtras.assign(2, Text{});
  platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
  if (ReadEntryFile(file, "rock") != 1) return "<none>";
  return test::RecordText(1);
}

// The digest of the entry that the lookup (reading every line, or through
// the search) reads for the disc from the file at path, as the lookup takes
// it; absent when there is none. The two readings must agree.
std::optional<EntryDigest> LookupDigest(const std::string& path) {
  std::optional<EntryDigest> digests[2];
  for (int byLines = 0; byLines < 2; ++byLines) {
    std::snprintf(DiscToc.discId, sizeof DiscToc.discId, "%s", kDiscId);
    EmptyRecord();
    DiscRecord.trackCount = 2;
    DiscRecord.trackTitles.assign(2, Text{});
    DiscRecord.trackExtras.assign(2, Text{});
    platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
    const int found = byLines != 0 ? ReadEntryFileByLines(file, "rock") : ReadEntryFile(file, "rock");
    std::uint64_t start = 0, end = 0;
    EntryDigest digest;
    if (found == 1) {
      if (!MatchedEntryExtent(start, end) || !DigestBytes(file, start, end, digest)) __builtin_trap();
      digests[byLines] = digest;
    }
  }
  if (digests[0] != digests[1]) __builtin_trap();
  return digests[0];
}

// The disc IDs the file's "DISCID=" lines name, a few of them.
std::vector<std::string> OtherIds(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t at = 0;
  while (ids.size() < 6 && (at = text.find("DISCID=", at)) != std::string::npos) {
    at += 7;
    std::size_t end = text.find_first_of(",\r\n", at);
    std::string id = text.substr(at, (end == std::string::npos ? text.size() : end) - at).substr(0, 8);
    id = id.substr(0, id.find('\0'));  // the disc ID is a C string
    if (!id.empty() && std::string(kDiscId).find(id) == std::string::npos) ids.push_back(id);
  }
  return ids;
}

bool Overlaps(const EntrySpan& a, const EntrySpan& b) { return a.start < b.end && b.start < a.end; }

}  // namespace

// The log's directory cannot exist below a file, so nothing is written
// outside the run's own directory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("XDG_STATE_HOME", "/dev/null/vantrel-fuzz", 1);
  setenv("XDG_CONFIG_HOME", "/dev/null/vantrel-fuzz", 1);
  directory = fuzz::ScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool removing = (data[0] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string in = directory + "/in";
  const std::string out = directory + "/out";
  Spill(in, input);

  const char* lineEnd = nullptr;
  const auto entryOf = [](const char* end) {
    return std::string("# xmcd") + end + "DISCID=" + kDiscId + end + "DTITLE=Fuzz / Edit" + end + "TTITLE0=new" + end;
  };
  RewriteResult rewrite;
  {
    // The rewrite in one reading, as a save makes it.
    platform::File read = platform::OpenFile(in, platform::OpenMode::Read);
    platform::File again = platform::OpenFile(in, platform::OpenMode::Read);
    platform::File written = platform::OpenFile(out, platform::OpenMode::Replace);
    RewriteRequest request{kDiscId, nullptr, std::nullopt};
    if (!removing)
      request.writeEntry = [&](std::string& text, const char* end) {
        lineEnd = end;
        text += entryOf(end);
      };
    rewrite = RewriteRange(read, again, written, request);
    if (!written.Close()) __builtin_trap();
  }
  const RewritePlan& plan = rewrite.plan;
  RewritePlan walked;
  {
    // The plan as a reading of every line makes it, and as PlanRewrite does.
    platform::File again = platform::OpenFile(in, platform::OpenMode::Read);
    const RewritePlan byLines = PlanRewriteByLines(again, kDiscId);
    platform::File planned = platform::OpenFile(in, platform::OpenMode::Read);
    walked = PlanRewrite(planned, kDiscId);
    if (!walked.readOk || walked.size != input.size()) __builtin_trap();
    if (test::PlanText(walked) != test::PlanText(byLines)) __builtin_trap();
  }
  // A removal stops, and only a removal, where taking an entry out would
  // change how the entries around it read.
  const bool done = rewrite.status == RewriteStatus::Done || rewrite.status == RewriteStatus::NothingToDo;
  if (done != (!removing || walked.CanRemove())) __builtin_trap();
  if (!done && rewrite.status != RewriteStatus::NotRemovable) __builtin_trap();
  if (done && test::PlanText(plan) != test::PlanText(walked)) __builtin_trap();
  if (!done) {
    EmptyRecord();
    return 0;
  }
  if (lineEnd == nullptr) lineEnd = plan.lineEnd != nullptr ? plan.lineEnd : "\n";
  const std::string entry = removing ? std::string() : entryOf(lineEnd);
  const std::string output = Slurp(out);

  // The spans lie in order within the file, and every byte outside them is
  // copied as it was.
  std::string expected;
  std::uint64_t at = 0;
  for (const EntrySpan& span : plan.spans) {
    if (span.start < at || span.body < span.start || span.end < span.body || span.end > input.size()) __builtin_trap();
    expected += input.substr(at, span.start - at);
    if (!removing && &span == &plan.spans.front() && rewrite.entryAt != expected.size()) __builtin_trap();
    if (!removing) {
      expected += span.body > span.start ? input.substr(span.start, span.body - span.start)
                                         : std::string("#FILENAME=") + kDiscId + lineEnd;
      expected += entry;
    }
    at = span.end;
  }
  expected += input.substr(at);
  if (plan.spans.empty() && !removing) {
    if (!input.empty() && input.back() == '\r') expected += "\r\n";
    else if (!input.empty() && input.back() != '\n') expected += lineEnd;
    if (rewrite.entryAt != expected.size()) __builtin_trap();
    expected += std::string("#FILENAME=") + kDiscId + lineEnd + entry;
  }
  // A removal that finds nothing to remove writes nothing of its own.
  if (rewrite.status == RewriteStatus::NothingToDo) expected = input;
  if (output != expected) __builtin_trap();

  // The lookup of the disc reads the new entry.
  if (!removing && Lookup(out, kDiscId).find("Fuzz / Edit") == std::string::npos) __builtin_trap();

  // What the lookup read is the first entry the rewrite replaced, byte for
  // byte; and the new entry, as the save takes its digest from where it
  // wrote it, is what the next lookup reads: its next save is not refused.
  const std::optional<EntryDigest> read = LookupDigest(in);
  if (read.has_value() != !plan.spans.empty()) __builtin_trap();
  if (read) {
    platform::File file = platform::OpenFile(in, platform::OpenMode::Read);
    EntryDigest first;
    const EntrySpan& span = plan.spans.front();
    if (!DigestBytes(file, span.start, span.end, first) || first != *read) __builtin_trap();
  }
  if (!removing) {
    platform::File file = platform::OpenFile(out, platform::OpenMode::Read);
    EntrySpan span{};
    EntryDigest written;
    if (!FirstPlannedEntry(file, kDiscId, span, rewrite.entryAt) ||
        !DigestBytes(file, rewrite.entryAt + span.start, rewrite.entryAt + span.end, written))
      __builtin_trap();
    if (LookupDigest(out) != written) __builtin_trap();
  }

  // Every other disc reads as it did, unless the entry the lookup read for it
  // was one of those replaced (an entry that lists both discs). A removal is
  // only done where it cannot change its neighbours.
  {
    for (const std::string& id : OtherIds(input)) {
      RewritePlan its;
      {
        platform::File file = platform::OpenFile(in, platform::OpenMode::Read);
        its = PlanRewrite(file, id);
      }
      bool touched = false;
      for (const EntrySpan& span : plan.spans)
        if (!its.spans.empty() && Overlaps(its.spans.front(), span)) touched = true;
      if (touched) continue;
      if (Lookup(in, id) != Lookup(out, id)) __builtin_trap();
    }
  }
  EmptyRecord();
  return 0;
}
