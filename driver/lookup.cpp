#include "driver/lookup.h"

#include <new>
#include <string>

#include "core/disc_record.h"
#include "core/identity.h"
#include "core/module_state.h"
#include "core/outcome.h"
#include "localdb/local_lookup.h"
#include "localdb/local_store.h"
#include "net/connection.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "remote/remote_query.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"
#include "ui/tray.h"

namespace vcddb {

namespace {

constexpr int kMissResult = 2;

void LogOutcome() {
  if (entryFound == 1)
    WriteLog("Found disc %s in category %s!", DiscRecord.artist ? DiscRecord.artist->c_str() : "",
             DiscRecord.category);
  else
    WriteLog("*NO* disc found in DB!");
}

// The record as every lookup starts it: empty, with a slot per track.
void PrepareRecord() {
  EmptyRecord();
  DiscRecord.trackCount = DiscToc.trackCount;
  DiscRecord.trackTitles.assign(static_cast<std::size_t>(DiscToc.trackCount), Text{});
  DiscRecord.trackExtras.assign(static_cast<std::size_t>(DiscToc.trackCount), Text{});
}

std::string TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

void SplitDiscTitle() {
  DiscEntry& r = DiscRecord;
  if (!r.artist) {
    r.title.emplace();
    return;
  }
  // The writer joins artist and title with " / ", so that is where they part
  // when the text has it: an artist with a "/" of its own (AC/DC) stays
  // whole. Without one, the first "/" parts them.
  std::size_t slash = r.artist->find(" / ");
  slash = slash == std::string::npos ? r.artist->find('/') : slash + 1;
  // A title cut short is cut in its title part when the parting is in what
  // was kept; otherwise in the artist, and the title is lost with the rest.
  if (CutField* cut = FindCut(CutField::Field::DiscTitle))
    cut->parts = slash == std::string::npos ? kArtistPart | kTitlePart : kTitlePart;
  if (slash == std::string::npos) {
    r.title.emplace();
    return;
  }
  std::string whole = *r.artist;
  std::string artist = whole.substr(0, slash);
  artist.erase(artist.find_last_not_of(' ') + 1);  // npos + 1 empties a text of blanks
  r.artist = artist;
  r.title = TrimBlanks(std::string_view(whole).substr(slash + 1));
}

int LookupDisc(bool automatic) {
  // A local lookup with the log on writes lines for every entry it passes.
  LogSession logSession;
  const int options = DriverSettings.Options;
  bool fromRemote = false;

  statusIcon = localQueryIcon;
  TrayAdd("Vantrel CD Player - Query");

  entryFound = 0;
  PrepareRecord();

  WriteLog(automatic ? "Auto query" : "Manual query");

  const bool local = automatic && (options & OPT_AUTO_LOCAL) != 0;
  const bool remote = (options & OPT_AUTO_REMOTE) != 0 || !automatic;
  if (!local && !remote)
    SetOutcome(OutcomeWord::NoEntry, "Options=" + std::to_string(options) +
                                         " asks neither the local database (add 1, and set Path and Type) nor a "
                                         "remote server (add 2, and set RemoteServer): set Options " +
                                         SettingsPlace());
  std::string localMiss;
  if (local) {
    statusIcon = localQueryIcon;
    TrayUpdate("Vantrel CD Player - Query local database");
    if (QueryLocalDatabase() != 0) entryFound = 1;
    localMiss = LastOutcome.reason;
    LogOutcome();
  }

  if (entryFound == 0 && remote) {
    statusIcon = remoteQueryIcon;
    TrayUpdate("Vantrel CD Player - Query remote server");
    if (StartNetworkOrTell()) {
      // The local query that missed may have read other discs' comment lines
      // (revision, submitter) on its way; the server's entry starts afresh.
      if (local) PrepareRecord();
      if (QueryRemoteServer() != 0) {
        entryFound = 1;
        fromRemote = true;
      }
      platform::NetCleanup();
    }
    LogOutcome();
  }

  TrayRemove();
  // Missed in both places: why the local database could not answer is worth
  // as much as what the server said.
  if (entryFound == 0 && local && LastOutcome.word == OutcomeWord::NoEntry && !localMiss.empty() &&
      LastOutcome.reason != localMiss)
    SetOutcome(OutcomeWord::NoEntry, LastOutcome.reason.empty() ? localMiss : LastOutcome.reason + "; " + localMiss);

  if (entryFound == 1) {
    // The record holds every text to a bound that keeps the player's buffers
    // safe; what it holds cut is not to be saved as if it were whole.
    // The outcome carries each cut beside what the lookup found.
    std::string reason = LastOutcome.reason;
    for (const CutField& cut : DiscRecord.cuts) {
      WriteLog("%s: it is read cut", CutText(cut).c_str());
      // The host sets titles, play order and disc IDs, never extended data
      // or lines the driver does not know.
      const bool settable = cut.field != CutField::Field::DiscExtra && cut.field != CutField::Field::TrackExtra &&
                            cut.field != CutField::Field::OtherLines;
      reason += (reason.empty() ? "its " : "; its ") + CutText(cut) + ": it is read cut, and a save is refused " +
                (settable ? "until it is set anew" : "(another program can edit the entry whole)");
    }
    if (!DiscRecord.cuts.empty()) SetOutcome(LastOutcome.word, reason, LastOutcome.files);
    SplitDiscTitle();
    if (DiscRecord.playOrder)
      for (char& c : *DiscRecord.playOrder)
        if (c == ',') c = ' ';
  } else {
    // A query that failed part way (a server that went silent in the middle
    // of its entry) has left what it had read in the record; a miss leaves
    // nothing but the disc's ID.
    PrepareRecord();
    DiscRecord.discIds.emplace(DiscToc.discId);
  }

  if (fromRemote && (options & OPT_STORE_RESULT) != 0) {
    const CallOutcome lookup = CopyOutcome();
    const int stored = SaveEntry();
    MergeStoreOutcome(lookup);
    return stored;
  }
  return entryFound == 1 ? 1 : kMissResult;
}

std::int32_t GetDiscId(std::uint32_t device, char* discIdBuffer) {
  DiscToc.mciDevice = static_cast<platform::CdDevice>(device & 0xFFFF);
  ReadToc(DiscToc.mciDevice, discIdBuffer);
  return LookupDisc(true);
}

std::int32_t InternetGet() {
  if (DriverSettings.RemoteServer[0] == '\0' || DriverSettings.RemotePort == 0) {
    SetOutcome(OutcomeWord::Failed, "You must configure a remote server to use this function! (set RemoteServer and "
                                    "RemotePort " + SettingsPlace() + ")");
    platform::ShowMessageBox(0, "You must configure a remote server to use this function!", kCaption,
                             platform::MB_OK);
    return 0;
  }
  // Before the first DBGetDiscID there is no disc to ask for: a query would
  // go out with no disc ID and no tracks.
  if (!IsDiscId(DiscToc.discId)) {
    WriteLog("DBInternetGet(): no disc has been read yet");
    SetOutcome(OutcomeWord::Failed, "no disc has been read yet: the disc is looked up first (DBGetDiscID)");
    return 0;
  }
  LookupDisc(false);
  return entryFound;
}

}  // namespace vcddb
