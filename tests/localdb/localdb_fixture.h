// A driver attached in a temporary directory, a disc staged as a lookup
// prepares it, and small builders of entry text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "localdb/entry_reader.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/staged_disc.h"
#include "toc/disc_toc.h"

namespace vcddb::test {

// An xmcd entry as the driver and other programs write it.
inline std::string EntryText(const std::string& discIds, const std::string& dtitle,
                             const std::vector<std::string>& titles, const char* eol = "\n", int revision = 1) {
  std::string t;
  auto add = [&](const std::string& line) { t += line + eol; };
  add("# xmcd CD database file");
  add("#");
  add("# Track frame offsets:");
  for (std::size_t i = 0; i < titles.size(); ++i) add("#\t" + std::to_string(150 + 10000 * i));
  add("#");
  add("# Disc length: 600 seconds");
  add("#");
  add("# Revision: " + std::to_string(revision));
  add("# Submitted via: fixture 1.0");
  add("#");
  add("DISCID=" + discIds);
  add("DTITLE=" + dtitle);
  for (std::size_t i = 0; i < titles.size(); ++i) add("TTITLE" + std::to_string(i) + "=" + titles[i]);
  add("EXTD=");
  for (std::size_t i = 0; i < titles.size(); ++i) add("EXTT" + std::to_string(i) + "=");
  add("PLAYORDER=");
  return t;
}

// A range file's piece: the "#FILENAME=" line, then the entry.
inline std::string RangeEntry(const std::string& id, const std::string& dtitle,
                              const std::vector<std::string>& titles, const char* eol = "\n") {
  return "#FILENAME=" + id + eol + EntryText(id, dtitle, titles, eol);
}

class LocalDbTest : public DriverTest {
 protected:
  std::string Db() const { return dir.path() + "/cddb"; }

  // Attaches with the database under Db() in the layout given (1 or 2).
  void AttachLayout(int type, int options = 5, std::vector<std::string> more = {}) {
    std::vector<std::string> lines = {"Path=" + Db(), "Type=" + std::to_string(type),
                                      "Options=" + std::to_string(options), "LOGFILE=1"};
    lines.insert(lines.end(), more.begin(), more.end());
    Attach(lines);
  }

  // The current disc and a record prepared as the lookup sequence prepares it.
  void StageDisc(const char* discId, int tracks) {
    std::vector<int> offsets;
    for (int i = 0; i < tracks; ++i) offsets.push_back(150 + 10000 * i);
    test::StageDisc(discId, std::move(offsets), 600);
  }

  void ResetRecord() {
    EmptyRecord();
    DiscRecord.trackCount = DiscToc.trackCount;
    DiscRecord.trackTitles.assign(static_cast<std::size_t>(DiscToc.trackCount), Text{});
    DiscRecord.trackExtras.assign(static_cast<std::size_t>(DiscToc.trackCount), Text{});
  }

  // ReadEntryFile over text held in a real file.
  int ReadText(const std::string& text, const char* category = "rock") {
    std::string path = dir.path() + "/entry.txt";
    WriteFile(path, text);
    platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
    return ReadEntryFile(file, category);
  }

  static std::string Title(std::size_t i) { return DiscRecord.trackTitles.at(i).value_or("<absent>"); }
  static std::string Value(const Text& text) { return text.value_or("<absent>"); }

  // The log's messages from the first one that equals first.
  std::vector<std::string> LogFrom(const std::string& first) const {
    std::vector<std::string> all = LogMessages();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == first) return std::vector<std::string>(all.begin() + static_cast<long>(i), all.end());
    return {};
  }
};

}  // namespace vcddb::test
