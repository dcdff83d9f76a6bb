// A driver attached in a temporary directory, a disc staged as a lookup
// prepares it, and small builders of entry text.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "localdb/entry_reader.h"
#include "platform/files.h"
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

  // A path below Db() as the driver writes it: joined with the platform's
  // separator. The files themselves are reached either way.
  static std::string Native(std::string path) {
    for (char& c : path)
      if (c == '/') c = platform::kPathSeparator;
    return path;
  }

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

// The names in a directory, sorted, without the lock file that every
// directory a save has written into keeps.
inline std::vector<std::string> Files(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    std::string name = entry.path().filename().string();
    if (name != ".vantrel-lock") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary files of saves in a directory (not its record of moves
// that did not finish).
inline std::vector<std::string> Temps(const std::string& directory) {
  std::vector<std::string> temps;
  for (const std::string& name : Files(directory))
    if (name.rfind(".vantrel-", 0) == 0 && name != ".vantrel-moves") temps.push_back(name);
  return temps;
}

// A store test: an edited record ready to save, and the entry it gives.
class StoreTest : public LocalDbTest {
 protected:
  // The record as an edit leaves it: a disc with two tracks.
  void StageEdit(const char* category = "rock", const char* discId = "a1b2c3d4") {
    StageDisc(discId, 2);
    DiscRecord.artist = "New Artist";
    DiscRecord.title = "New Title";
    DiscRecord.trackTitles = {Text("One"), Text("Two")};
    CopyToSlot(DiscRecord.category, category);
  }

  // What the driver writes for the record StageEdit makes, in a range file
  // (with its "#FILENAME=" line) or alone.
  static std::string NewEntry(const char* eol = "\n", const char* discId = "a1b2c3d4", bool marked = true) {
    std::string entry = std::string(marked ? "#FILENAME=" + std::string(discId) + "\n" : "") +
                        "# xmcd CD database file\n"
                        "# This entry follows the xmcd CD database format; lines starting with # are comments.\n"
                        "#\n# Track frame offsets:\n#\t150\n#\t10150\n#\n# Disc length: 600 seconds\n#\n"
                        "# Revision: 0\n# Submitted via: VantrelCDPlayer(CDDB) 1.07\n#\nDISCID=" +
                        discId + "\nDTITLE=New Artist / New Title\nTTITLE0=One\nTTITLE1=Two\nEXTD=\nEXTT0=\nEXTT1=\nPLAYORDER=\n";
    std::string out;
    for (char c : entry) {
      if (c == '\n')
        out += eol;
      else
        out += c;
    }
    return out;
  }

  // The log of the last save.
  std::vector<std::string> SaveLog() const {
    std::vector<std::string> all = LogMessages();
    for (std::size_t i = all.size(); i-- > 0;)
      if (all[i] == "DBSave()") return std::vector<std::string>(all.begin() + static_cast<long>(i), all.end());
    return {};
  }

  // Whether some line of the last save's log holds text.
  bool Logged(const std::string& text) const {
    for (const std::string& line : SaveLog())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // The log of the next save alone.
  void ForgetLog() { std::remove(dir.LogPath().c_str()); }
};

}  // namespace vcddb::test
