// vantrel: a small host for the CDDB driver. It loads the driver module as
// the player does, calls its exports in the order the steps on the command
// line give, and prints what the driver hands back, with each step's outcome
// in words.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "driver/vcddb.h"
#include "host/host_system.h"
#include "host/import_step.h"
#include "host/module_loader.h"
#include "host/settings_view.h"
#include "host/text_output.h"
#include "host/toc_forms.h"
#include "platform/cdaudio.h"
#include "platform/files.h"
#include "platform/host_cdaudio.h"
#include "platform/host_ui.h"
#include "platform/ui.h"
#include "toc/disc_toc.h"

#ifndef VANTREL_VERSION
// Used when the build defines no version; --version then prints "vantrel unknown".
#define VANTREL_VERSION "unknown"
#endif

namespace {

using Json = nlohmann::ordered_json;
using vantrel::ToUtf8;
using vantrel::Visible;

// The exit status tells the worst outcome of all the steps.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotFound = 3;
constexpr int kExitCancelled = 4;

#if defined(_WIN32)
// Named in the help text alone; the path that is loaded comes from DefaultDriverPath or --driver.
constexpr const char* kModuleName = "V_CDDB.dll";
#else
constexpr const char* kModuleName = "V_CDDB.so";
#endif

// Whether this build plays virtual discs: the Windows host that ships reads
// real drives only.
bool HasVirtualDiscs() {
  // Found out by opening a one-track disc (track at frame 150, lead-out at 1000) and closing it
  // again. The static keeps the answer, so usage and help texts can ask repeatedly while the trial
  // runs once.
  static const bool has = [] {
    platform::CdDevice device = 0;
    std::string error;
    if (!platform::OpenVirtualDisc("1 1 1000 150", device, error)) return false;
    platform::CloseCdDevice(device);
    return true;
  }();
  return has;
}

// Ends without a newline, since the callers put their own after it. The disc options shown depend
// on the same probe as the help text, so neither offers --toc where it cannot work.
std::string Usage() {
  return std::string("usage: vantrel [--json] [--yes|--no] [--choose N|cancel] [--ui-script FILE]\n"
                     "               [--driver PATH] ") +
         (HasVirtualDiscs() ? "[--toc TOC | --device PATH]" : "[--device DRIVE]") +
         " STEP...\n"
         "       vantrel --help | --version";
}

std::string Help() {
  std::string help = std::string("Loads the CDDB driver ") + kModuleName +
                     " (beside vantrel, or --driver) and calls it\n"
                     "as the Vantrel CD Player does, one step after another in one process.\n"
                     "\n"
                     "Options:\n"
                     "  --json             print each step as one JSON object on its own line\n"
                     "  --yes, --no        answer the driver's Yes/No questions\n"
                     "  --choose N|cancel  answer the choice among inexact matches: entry N (from 1),\n"
                     "                     or Cancel\n"
                     "  --ui-script FILE   answer boxes and dialogs from FILE (\"press 1\", \"yes\", ...)\n"
                     "  --driver PATH      load this module instead of the one beside vantrel\n";
  if (HasVirtualDiscs())
    help +=
        "  --toc TOC          the disc, as a table of contents in frames (1/75 s, lead-in\n"
        "                     included) in one of three forms:\n"
        "                       FIRST LAST LEADOUT OFFSET1..OFFSETn    (libdiscid)\n"
        "                       DISCID TRACKS OFFSET1..OFFSETn SECONDS (cd-discid)\n"
        "                       TRACKS OFFSET1..OFFSETn LEADOUT (cd-discid --musicbrainz)\n"
        "                     e.g. \"1 2 22651 150 13650\" or \"0d012c02 2 150 13650 302\"\n";
#if defined(_WIN32)
  help += "  --device DRIVE     the disc in this CD drive (\"D:\"; the system's CD audio\n"
          "                     device when not given)\n";
#else
  help += "  --device PATH      the disc: a CD drive or a disc image that libcdio reads\n"
          "                     (.cue with its .bin, cdrdao .toc, Nero .nrg); without\n"
          "                     --toc or --device, the drive /dev/cdrom\n";
#endif
  help +=
      "  --version          vantrel's version\n"
      "\n"
      "Steps, run in order:\n"
      "  version            the driver's version text (DBGetVersion)\n"
      "  lookup             identify the disc and look it up (DBGetDiscID), then show\n"
      "  get                look the disc up on the remote server (DBInternetGet); like\n"
      "                     lookup and discid, it reads the disc (--toc, --device, or\n"
      "                     the default drive)\n"
      "  show               the current entry: artist, title, category, order, tracks\n"
      "  discid             the disc's CDDB disc ID and its table of contents as\n"
      "                     libdiscid, cd-discid and cd-discid --musicbrainz print it\n"
      "                     (the driver is not asked)\n"
      "  set KEY=VALUE      store a field: ARTIST, TITLE, CATEGORY or ORDER (DBSetInfo)\n"
      "  track N=TITLE      change the title of track N, from 1 (DBSetTrackTitles),\n"
      "                     after lookup or get\n"
      "  save               store the entry in the local database (DBSave)\n"
      "  options            change the settings in the CDDB Options dialog\n"
      "                     (DBProperties)\n"
      "  submit             send the entry to the CDDB repository, by mail or by HTTP\n"
      "                     as SubmitMethod says (DBInternetSend)\n"
      "  import SOURCE...   the last step: put dump archives (.tar, .tar.gz, .tar.bz2,\n"
      "                     .tar.xz), unpacked dumps or databases of either layout\n"
      "                     into the database of Path and Type; an entry replaces a\n"
      "                     stored one only with a higher revision\n"
      "\n"
      "Each step prints its outcome, as the driver tells it (DBGetInfo OUTCOME):\n"
      "done, found, not found, saved, not saved, submitted, sent, no answer,\n"
      "cancelled or failed, with the reason after a colon, then the driver's own\n"
      "result.\n"
      "\n"
      "Exit status (the worst outcome of all the steps):\n"
      "  0  every step did what it was asked (a lookup that found nothing counts\n"
      "     as done once a later save stored the entry)\n"
      "  1  a step failed or saved nothing (a remote hit that was to be stored\n"
      "     and was not, a submission sent with no answer), or the driver or the\n"
      "     output could not be used\n"
      "  2  the command line is wrong; no step ran\n"
      "  3  a lookup found no entry, no save after it stored one, and nothing\n"
      "     failed\n"
      "  4  the user cancelled a dialog or a question, and nothing failed\n"
      "\n";
#if defined(_WIN32)
  help +=
      "Settings: CDPLAYER.INI in the Windows directory, section [CDDB]\n"
      "(VANTREL_WINDOWS_DIR names another directory). Log (with LOGFILE=1):\n"
      "C:\\V_CDDB.LOG, or the Vantrel folder of the local application data when\n"
      "C:\\ cannot be written (VANTREL_STATE_DIR names another directory).";
#else
  help +=
      "Settings: $XDG_CONFIG_HOME/vantrel/CDPLAYER.INI (default ~/.config/vantrel/),\n"
      "section [CDDB]. Log (with LOGFILE=1): $XDG_STATE_HOME/vantrel/V_CDDB.LOG\n"
      "(default ~/.local/state/vantrel/).";
#endif
  return help;
}

// The player's main window while it exists. Every way out takes it down
// first, the early ones too: a window left for the process's end to tear
// down goes while other threads of the process may still be looking at it.
platform::WindowHandle mainWindow = 0;

[[noreturn]] void Exit(int code) {
  // std::exit does not unwind main, so nothing declared there would take the window down. Before
  // main has registered the window the handle is 0 and there is nothing to do.
  if (mainWindow != 0) platform::UnregisterWindow(mainWindow);
  std::exit(code);
}

// For what is wrong with the command line itself, ending with status 2. main calls it before the
// driver is loaded, which is what lets the help promise that no step ran.
[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "vantrel: %s\n%s\n", message.c_str(), Usage().c_str());
  Exit(kExitUsage);
}

// Ends the process at once with status 1, from any depth. Steps not yet run are dropped, and the
// worst outcome gathered so far no longer matters, as a failure outranks the others.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vantrel: %s\n", message.c_str());
  Exit(kExitFailed);
}

// The driver module and its exports. The pointer types are taken from the declarations in the
// driver's header, so a changed signature shows up when the host is compiled. A slot may stay null
// after loading; calls therefore go through Need.
struct Driver {
  void* module = nullptr;
  decltype(&DBAckVersion) AckVersion = nullptr;
  decltype(&DBGetVersion) GetVersion = nullptr;
  decltype(&DBGetInfo) GetInfo = nullptr;
  decltype(&DBSetInfo) SetInfo = nullptr;
  decltype(&DBGetTrackTitles) GetTrackTitles = nullptr;
  decltype(&DBSetTrackTitles) SetTrackTitles = nullptr;
  decltype(&DBFreeTrackTitles) FreeTrackTitles = nullptr;
  decltype(&DBGetDiscID) GetDiscID = nullptr;
  decltype(&DBInternetGet) InternetGet = nullptr;
  decltype(&DBSave) Save = nullptr;
  decltype(&DBProperties) Properties = nullptr;
  decltype(&DBInternetSend) InternetSend = nullptr;
};

// Stores the symbol's address as the slot's own function type, without checking it. A missing
// export is thus no error while loading.
template <typename F>
void Bind(void* module, const char* name, F& slot) {
  slot = reinterpret_cast<F>(vantrel::ModuleSymbol(module, name));
}

// Checks an export at the moment a step wants it, so a driver that lacks one still serves the
// steps that do without it. Returns the pointer, ready to be called in the same expression.
template <typename F>
F Need(F f, const char* name) {
  if (f == nullptr) Fail(std::string("the driver has no export ") + name);
  return f;
}

// Opens the module and looks each export up by name. It does not return when the module cannot be
// opened; a missing export is left for Need to report.
Driver LoadDriver(const std::string& path) {
  Driver d;
  std::string error;
  d.module = vantrel::OpenModule(path, error);
  if (d.module == nullptr) Fail("cannot load the driver " + path + ": " + error);
  Bind(d.module, "DBAckVersion", d.AckVersion);
  Bind(d.module, "DBGetVersion", d.GetVersion);
  Bind(d.module, "DBGetInfo", d.GetInfo);
  Bind(d.module, "DBSetInfo", d.SetInfo);
  Bind(d.module, "DBGetTrackTitles", d.GetTrackTitles);
  Bind(d.module, "DBSetTrackTitles", d.SetTrackTitles);
  Bind(d.module, "DBFreeTrackTitles", d.FreeTrackTitles);
  Bind(d.module, "DBGetDiscID", d.GetDiscID);
  Bind(d.module, "DBInternetGet", d.InternetGet);
  Bind(d.module, "DBSave", d.Save);
  Bind(d.module, "DBProperties", d.Properties);
  Bind(d.module, "DBInternetSend", d.InternetSend);
  return d;
}

// A step's outcome: a word, for most words other than done, found, saved
// and submitted the reason, and the members it adds to the step's JSON.
struct Outcome {
  // ExitCodeOf compares this word letter by letter, so a new word for a failure must be added
  // there too, or the step counts as a success.
  std::string word;
  std::string reason;
  Json extra = Json::object();
  bool storeFailed = false;  // a remote hit that was to be stored, and was not
};

// Words not listed here, such as done, found, saved and submitted, give 0. storeFailed stands
// beside the words because the step still says "found" when the entry was found but could not be
// stored.
int ExitCodeOf(const Outcome& o) {
  if (o.word == "failed" || o.word == "not saved" || o.word == "sent, no answer" || o.storeFailed) return kExitFailed;
  if (o.word == "cancelled") return kExitCancelled;
  if (o.word == "not found") return kExitNotFound;
  return kExitOk;
}

// The worse of two exit codes: a failure over a cancel over a miss.
int Worse(int a, int b) {
  // The codes are not in order of weight: 4 (cancelled) must not hide 1 (failed), and 3 gives way
  // to both. On a tie the first code stays.
  auto rank = [](int code) { return code == kExitFailed ? 3 : code == kExitCancelled ? 2 : code == kExitNotFound ? 1 : 0; };
  return rank(b) > rank(a) ? b : a;
}

// The host's word for a word of the driver's outcome record.
std::string HostWord(const std::string& driverWord) {
  // Where the entry came from is lost in the word; Told puts it into the JSON as "source".
  if (driverWord == "found-local" || driverWord == "found-remote") return "found";
  if (driverWord == "no-entry") return "not found";
  if (driverWord == "saved" || driverWord == "submitted" || driverWord == "cancelled") return driverWord;
  if (driverWord == "not-saved") return "not saved";
  if (driverWord == "unconfirmed") return "sent, no answer";
  return "failed";  // timed-out, refused, server-error, failed, and any word this host does not know
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  // A newline ends a line rather than separating two, so "a\nb\n" gives two lines and not a third
  // empty one. Empty lines in between are kept, and empty text gives none.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What the driver's outcome record (DBGetInfo's OUTCOME keys) says of the
// export that just ran. A driver without the keys leaves it all empty.
struct Record {
  // Held as the driver gave them, in its own words; Told turns them into the host's words and
  // UTF-8. An empty string means the driver said nothing under that key.
  std::string word, reason, code, text, match, stored;
  int offered = 0;
  int chosen = 0;
  std::vector<std::string> written, removed;
  Json candidates = Json::array();

  // The step's outcome from it; what the host says when the driver says
  // nothing.
  Outcome Told() const {
    // The step counts as done, with exit code 0, but the reason tells the user that nothing is
    // known about its result.
    if (word.empty()) return {"done", "the driver does not say what came of it (it has no OUTCOME key)"};
    Outcome o{HostWord(word), reason};
    if (word == "found-local" || word == "found-remote") o.extra["source"] = word == "found-local" ? "local" : "remote";
    // Without a match word these members stay out of the JSON altogether, instead of showing zeros
    // that would look like an answer.
    if (!match.empty()) {
      o.extra["inexact"] = match == "inexact";
      o.extra["offered"] = offered;
      o.extra["chosen"] = chosen;
      o.extra["candidates"] = candidates;
    }
    if (!stored.empty()) {
      o.extra["stored"] = HostWord(stored);
      // Any stored word but "saved" marks the failure, a cancelled save included, so a lookup that
      // found its entry still ends with exit code 1. An empty word leaves the flag false.
      o.storeFailed = stored != "saved";
    }
    // Only the first file of each list is passed on.
    if (!written.empty()) o.extra["file"] = ToUtf8(written.front());
    if (!removed.empty()) o.extra["removed"] = ToUtf8(removed.front());
    if (!code.empty() || !text.empty()) o.extra["server"] = {{"code", code}, {"text", ToUtf8(text)}};
    return o;
  }
};

// One step of the command line, checked by main before anything runs; Host::Run relies on those
// checks and does not repeat them.
struct Step {
  std::string name;
  std::string argument;              // KEY=VALUE or N=TITLE
  std::vector<std::string> sources;  // import's
};

// Runs the steps and carries what one leaves for the next: the disc ID and titles from lookup or
// get, the worst exit code so far, and whether a miss is still open. One object serves the whole
// command line, so the order of steps matters.
struct Host {
  Driver driver;
  bool json = false;
  bool outputFailed = false;
  platform::WindowHandle window = 0;  // the player's main window
  // Empty when neither option was given and no step reads the disc. lookup, get and discid
  // dereference it unchecked, since main sets up a device whenever one of them is present.
  std::optional<platform::CdDevice> device;
  std::string discId;               // from the last lookup
  // DBSetTrackTitles is handed the whole array, so a change to one track starts from the titles
  // fetched last.
  std::vector<std::string> titles;  // the player's own title array
  int choice = 0;                   // --choose N: the entry the chooser is answered with
  vantrel::TocReading tocReading;   // what --toc said that the device does not
  int exitCode = kExitOk;
  // A lookup missed, and no save after it stored the entry: the exit status
  // says so (3) unless something worse happened. The unknown disc looked up,
  // given titles and saved in one command exits 0.
  bool missed = false;

  // Gives 0 without a device or when the status call fails, and never more than 99. FetchTitles
  // and ReadLayout take their loop bounds from it, so show without a disc lists no tracks.
  int TrackCount() const {
    if (!device) return 0;
    platform::CdStatusParms parms{};
    parms.dwItem = platform::CD_STATUS_NUMBER_OF_TRACKS;
    if (platform::CdStatus(*device, platform::CD_STATUS_ITEM | platform::CD_WAIT, parms) != 0) return 0;
    return parms.dwReturn > 99 ? 99 : static_cast<int>(parms.dwReturn);
  }

  // Asks the driver for one field and returns its bytes unconverted, in the entry's encoding.
  // Callers that print must use ToUtf8 first; those that compare or choose an encoding need the
  // raw bytes. result, when given, receives the driver's own return value.
  std::string Info(const char* key, int* result = nullptr) {
    vantrel::InfoBuffer buffer;
    if (buffer.data() == nullptr) Fail("cannot reserve the buffer for the entry's fields");
    // Room for 31 characters; the longest key the host asks for, OUTCOMECANDIDATES, has 17.
    char keyText[32];
    std::snprintf(keyText, sizeof keyText, "%s", key);
    int r = Need(driver.GetInfo, "DBGetInfo")(0, keyText, buffer.data());
    if (result != nullptr) *result = r;
    // The text is copied into the returned string before the buffer goes out of scope.
    return buffer.data();
  }

  std::vector<std::string> FetchTitles() {
    // The same count asks for the array, bounds the loop and gives the array back, so it is read
    // once.
    int count = TrackCount();
    char** array = Need(driver.GetTrackTitles, "DBGetTrackTitles")(0, count);
    std::vector<std::string> out;
    // Each title is copied, because the array returns to the driver right after the loop. A null
    // array yields no titles.
    for (int i = 0; i < count && array != nullptr; ++i) out.emplace_back(array[i]);
    Need(driver.FreeTrackTitles, "DBFreeTrackTitles")(array, count);
    return out;
  }

  // Typed text in the current entry's own encoding. Text the entry's
  // encoding cannot hold stops the host before the driver stores anything:
  // an entry of two encodings shows mojibake in every other reader.
  std::string Typed(const std::string& typed, const std::string& step) {
    // The driver names the entry's character set; a driver that does not is
    // judged by the texts it hands out.
    std::vector<std::string> texts = titles;
    // Artist and title count as evidence along with the track titles: one accented letter in any
    // of them can settle the encoding. They are weighed only when TEXTCHARSET names no character
    // set that EncodingNamed knows.
    texts.push_back(Info("ARTIST"));
    texts.push_back(Info("TITLE"));
    const vantrel::Encoding encoding = vantrel::EncodingNamed(Info("TEXTCHARSET"), texts);
    std::string out, reason;
    if (!vantrel::ToEntryEncoding(typed, encoding, out, reason))
      Fail(step + ": cannot store \"" + typed + "\": " + reason + "; nothing was stored");
    return out;
  }

  void Print(const Json& object, const std::string& text) {
    // Without the replace handler, dump throws on a string that is not valid UTF-8; with it, the
    // bad bytes become replacement characters. The indent of -1 keeps the object on one line, as
    // --json promises.
    std::string line = json ? object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n" : text;
    // Flushed after each step, so output is seen as the steps go. A failure is only remembered:
    // the remaining steps still do their work, and main reports it at the end.
    if (!vantrel::WriteOut(line) || !vantrel::FlushOut()) outputFailed = true;
  }

  // The first line of every step, and its JSON object's first members.
  Json Head(const char* stepName, const Outcome& outcome, const int* result, std::string& text) {
    // Also keeps the books for the exit status, so it must be called once per step. A miss is kept
    // apart from exitCode because a later save can lift it, while a failure or a cancel stays.
    const int code = ExitCodeOf(outcome);
    if (code == kExitNotFound)
      missed = true;
    else
      exitCode = Worse(exitCode, code);
    // Lookup missed, then saved: status 0. Lookup missed and nothing saved: 3. Saved first and
    // missed afterwards: 3 as well, since the miss is set later.
    if (std::strcmp(stepName, "save") == 0 && outcome.word == "saved") missed = false;
    Json object = {{"step", stepName}, {"outcome", outcome.word}};
    if (!outcome.reason.empty()) object["reason"] = ToUtf8(outcome.reason);
    if (result != nullptr) object["result"] = *result;
    for (auto& [key, value] : outcome.extra.items()) object[key] = value;
    // Overwrites text, so a caller appends its own lines after this call and not before.
    text = std::string(stepName) + ": " + outcome.word;
    if (!outcome.reason.empty()) text += ": " + Visible(ToUtf8(outcome.reason));
    if (result != nullptr) text += " (result " + std::to_string(*result) + ")";
    text += "\n";
    return object;
  }

  // For steps whose whole output is the head line. result is null where there is no driver result
  // to show.
  void Simple(const char* stepName, const Outcome& outcome, const int* result) {
    std::string text;
    Json object = Head(stepName, outcome, result, text);
    Print(object, text);
  }

  // Prints the entry as the driver holds it now, by asking for each field anew. For a lookup the
  // outcome comes in ready-made, read from the record before these questions are put.
  void Show(const char* stepName, const Outcome& outcome, int result) {
    std::string artist = ToUtf8(Info("ARTIST"));
    std::string title = ToUtf8(Info("TITLE"));
    std::string category = ToUtf8(Info("CATEGORY"));
    std::string order = ToUtf8(Info("ORDER"));
    std::string numplay = ToUtf8(Info("NUMPLAY"));
    Json tracks = Json::array();
    std::string trackText;
    int n = 0;
    for (const std::string& t : FetchTitles()) {
      // The JSON gets the title without Visible, as dump escapes control characters in its own
      // way; escaping twice would alter the title.
      tracks.push_back(ToUtf8(t));
      // Numbered from 1, as the track step counts them.
      trackText += "  " + std::to_string(++n) + ". " + Visible(ToUtf8(t)) + "\n";
    }
    std::string text;
    Json object = Head(stepName, outcome, &result, text);
    object["discid"] = discId;
    object["artist"] = artist;
    object["title"] = title;
    object["category"] = category;
    object["order"] = order;
    object["numplay"] = numplay;
    object["tracks"] = tracks;
    text += "  disc ID:  " + discId + "\n  artist:   " + Visible(artist) + "\n  title:    " + Visible(title) +
            "\n  category: " + Visible(category) + "\n  order:    " + Visible(order) +
            "\n  numplay:  " + Visible(numplay) + "\n" + trackText;
    Print(object, text);
  }

  // The outcome record of the export that just ran.
  Record ReadRecord() {
    // Must follow the export it is to tell about, before another one is run. Text stays in the
    // driver's encoding here, except for the candidates, which go straight into JSON.
    Record r;
    r.word = Info("OUTCOME");
    r.reason = Info("OUTCOMEREASON");
    r.code = Info("OUTCOMECODE");
    r.text = Info("OUTCOMETEXT");
    r.match = Info("OUTCOMEMATCH");
    r.stored = Info("OUTCOMESTORED");
    // atoi turns an empty answer into 0, so a driver without these keys gives 0 offered and 0
    // chosen.
    r.offered = std::atoi(Info("OUTCOMEOFFERED").c_str());
    r.chosen = std::atoi(Info("OUTCOMECHOSEN").c_str());
    for (const std::string& line : Lines(Info("OUTCOMEFILES"))) {
      // Both prefixes are 8 characters long with their space; what follows is the path, which may
      // hold spaces itself. Lines with another beginning are ignored.
      if (line.rfind("written ", 0) == 0) r.written.push_back(line.substr(8));
      if (line.rfind("removed ", 0) == 0) r.removed.push_back(line.substr(8));
    }
    // "category discid title": the first two words are one word each.
    for (const std::string& line : Lines(Info("OUTCOMECANDIDATES"))) {
      std::size_t first = line.find(' ');
      std::size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
      // In "rock 0d012c02 Some Title" the spaces are at 4 and 13, so the ID is the 13 - 4 - 1 = 8
      // characters from 5 on, and the title starts at 14. Without a second space the length is
      // huge and substr stops at the end of the line; without a first one the whole line is the
      // category.
      r.candidates.push_back({{"category", ToUtf8(line.substr(0, first))},
                              {"discid", first == std::string::npos ? "" : line.substr(first + 1, second - first - 1)},
                              {"title", second == std::string::npos ? "" : ToUtf8(line.substr(second + 1))}});
    }
    return r;
  }

  // The step's outcome: done, also when files were rejected (they are
  // counted and listed); failed when a source could not be read to its end
  // or the database could not be written, with what was stored kept.
  void Import(const std::vector<std::string>& sources) {
    // Runs in the host itself, without a driver export; hence there is no result for Head and no
    // outcome record to read.
    const vantrel::ImportStepResult result = vantrel::RunImportStep(sources);
    const vcddb::ImportReport& r = result.report;
    Outcome outcome{"done", ""};
    if (!r.done) {
      outcome = {"failed", r.failure};
      // Says that stored files stay, so that the user does not take a failed import for one that
      // changed nothing.
      if (r.counts.files > 0)
        outcome.reason += "; what was stored before that is kept: " + std::to_string(r.counts.files) + " files in " +
                          r.database;
    }
    std::string text;
    Json object = Head("import", outcome, nullptr, text);
    object["database"] = ToUtf8(r.database);
    object["layout"] = result.layout;
    object["entries"] = r.counts.entries;
    object["added"] = r.counts.added;
    object["replaced"] = r.counts.replaced;
    object["kept"] = r.counts.kept;
    object["rejected"] = r.counts.rejected;
    object["files"] = r.counts.files;
    // Rounded to a tenth of a second: 12.34 becomes 123.4, plus 0.5 is 123.9, cut to 123 and
    // written as 12.3.
    object["seconds"] = static_cast<double>(static_cast<long long>(result.seconds * 10 + 0.5)) / 10;
    if (!r.rejectedList.empty()) object["rejected_list"] = ToUtf8(r.rejectedList);
    Print(object, text + "  " + Visible(ToUtf8(vantrel::ImportSummary(result))) + "\n");
  }

  // Builds the layout from the device's track positions and length. It needs an open device, and
  // leaves the first track at 1 and the rebuilt mark unset, which the discid step fills in from
  // --toc.
  vantrel::DiscLayout ReadLayout() {
    vantrel::DiscLayout disc;
    const int count = TrackCount();
    // The device is shared with the driver, so the time format found here is put back before
    // returning; the steps after this one find it as it was.
    const std::uint32_t format = platform::CdTimeFormat(*device);
    platform::CdSetTimeFormat(*device, platform::CD_FORMAT_MILLISECONDS);
    // Milliseconds to frames as the driver takes them, so that the disc ID
    // shown is the one the driver computes.
    auto frames = [](std::uint32_t ms) { return static_cast<std::uint32_t>(vcddb::MillisecondsToFrames(ms)); };
    for (int track = 1; track <= count; ++track) {
      platform::CdStatusParms parms{};
      parms.dwItem = platform::CD_STATUS_POSITION;
      parms.dwTrack = static_cast<std::uint32_t>(track);
      platform::CdStatus(*device, platform::CD_STATUS_ITEM | platform::CD_TRACK | platform::CD_WAIT, parms);
      disc.offsets.push_back(frames(parms.dwReturn));
    }
    platform::CdStatusParms parms{};
    parms.dwItem = platform::CD_STATUS_LENGTH;
    platform::CdStatus(*device, platform::CD_STATUS_ITEM | platform::CD_WAIT, parms);
    // The reported length is taken as one frame short of the lead-out. With the first track at 150
    // and a length of 300000 ms, which is 22500 frames, the lead-out is 150 + 22500 + 1 = 22651.
    // Without the 1, a lead-out on a second's boundary would fall into the second before and
    // change the disc ID.
    if (!disc.offsets.empty()) disc.leadOut = disc.offsets.front() + frames(parms.dwReturn) + 1;
    platform::CdSetTimeFormat(*device, format);
    return disc;
  }

  // Carries out one step by name: calls the export, reads the record, refreshes what later steps
  // need, then prints.
  void Run(const Step& step) {
    // Taken before the step, so that a script failure is charged to the step it happened in and
    // not to those that follow.
    const bool scriptFailedBefore = platform::UiScriptFailed();
    auto scriptOutcome = [&](Outcome outcome) {
      std::string choiceFailure = platform::TakeStandingChoiceFailure();
      // An answer from the command line that could not be given outweighs what the driver
      // recorded, because the driver then acted on something the user did not choose. The whole
      // outcome is replaced, its extra members included.
      if (!choiceFailure.empty()) return Outcome{"failed", "--choose " + std::to_string(choice) + ": " + choiceFailure};
      if (!scriptFailedBefore && platform::UiScriptFailed())
        return Outcome{"failed", "the --ui-script did not fit what the driver showed (see above)"};
      return outcome;
    };
    if (step.name == "version") {
      std::vector<char> buffer(4096);
      int result = Need(driver.GetVersion, "DBGetVersion")(buffer.data());
      std::string versionText = ToUtf8(buffer.data());
      std::string text;
      Json object = Head("version", {"done", ""}, &result, text);
      object["text"] = versionText;
      std::string body;
      // Split by hand because Visible would turn each newline into \x0a. The <= lets an empty
      // version text still print one blank line.
      for (std::size_t start = 0; start <= versionText.size();) {
        std::size_t end = versionText.find('\n', start);
        body += "  " + Visible(versionText.substr(start, end == std::string::npos ? std::string::npos : end - start)) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
      }
      Print(object, text + body);
    } else if (step.name == "show") {
      int result = 0;
      // Asked for the driver's result alone; Show fetches the artist again for printing.
      Info("ARTIST", &result);
      Show("show", {"done", ""}, result);
    } else if (step.name == "lookup") {
      // Zeroed, and wide enough for the eight digits of a disc ID and the closing NUL.
      char buffer[16] = {};
      int result = Need(driver.GetDiscID, "DBGetDiscID")(*device, buffer);
      // Read before FetchTitles, which calls further exports, since the record speaks of the
      // export that ran last.
      const Outcome outcome = scriptOutcome(ReadRecord().Told());
      // Kept for the steps after it: get sees from it that the disc was announced, and set passes
      // it to DBSetInfo.
      discId = buffer;
      titles = FetchTitles();
      Show("lookup", outcome, result);
    } else if (step.name == "get") {
      // The player announces a disc before anything else is asked of the
      // driver; a get without a lookup before it does so first.
      if (discId.empty()) {
        char buffer[16] = {};
        // The record of this call is not read; the step reports on DBInternetGet alone.
        Need(driver.GetDiscID, "DBGetDiscID")(*device, buffer);
        discId = buffer;
      }
      int result = Need(driver.InternetGet, "DBInternetGet")();
      const Outcome outcome = scriptOutcome(ReadRecord().Told());
      // get prints no tracks, but the entry may be another one now, and a track step after it
      // builds on these titles.
      titles = FetchTitles();
      Simple("get", outcome, &result);
    } else if (step.name == "discid") {
      // The device counts tracks from 1 and knows the lead-out it was given;
      // --toc may have said more.
      vantrel::DiscLayout disc = ReadLayout();
      // This changes the libdiscid form only; the disc ID and the other two forms do not contain
      // the first track's number. For first track 3 and two tracks that form begins "3 4".
      disc.firstTrack = tocReading.firstTrack;
      disc.leadOutRebuilt = tocReading.leadOutRebuilt;
      std::string id = vantrel::DiscIdText(vantrel::CddbDiscId(disc));
      Json object = {{"discid", id},
                     {"toc", vantrel::LibdiscidForm(disc)},
                     {"cd_discid", vantrel::CdDiscidForm(disc)},
                     {"musicbrainz", vantrel::MusicBrainzForm(disc)}};
      if (disc.leadOutRebuilt) object["leadout_rebuilt"] = true;
      std::string text;
      Json head = Head("discid", {"done", ""}, nullptr, text);
      // Added after Head has made its members, so that step and outcome come first; the ordered
      // JSON type keeps the order of insertion.
      for (auto& [key, value] : object.items()) head[key] = value;
      text += "  disc ID:      " + id + "\n  libdiscid:    " + vantrel::LibdiscidForm(disc) +
              "\n  cd-discid:    " + vantrel::CdDiscidForm(disc) + "\n  musicbrainz:  " +
              vantrel::MusicBrainzForm(disc) + "\n";
      if (disc.leadOutRebuilt) text += "  lead-out:     " + vantrel::RebuiltLeadOutNote(disc) + "\n";
      Print(head, text);
    } else if (step.name == "save") {
      int result = Need(driver.Save, "DBSave")();
      // The record is read after DBSave returns. The word "saved" is what lets Head close an
      // earlier miss.
      Simple("save", scriptOutcome(ReadRecord().Told()), &result);
    } else if (step.name == "options") {
      int result = Need(driver.Properties, "DBProperties")(window);
      Simple("options", scriptOutcome(ReadRecord().Told()), &result);
    } else if (step.name == "submit") {
      // No result: what came of it is in the driver's outcome record alone.
      Need(driver.InternetSend, "DBInternetSend")(window);
      Simple("submit", scriptOutcome(ReadRecord().Told()), nullptr);
    } else if (step.name == "import") {
      Import(step.sources);
    } else if (step.name == "set") {
      // Split at the first equals sign, so the value may hold more of them: TITLE=a=b stores
      // "a=b". CheckSetArgument has made sure there is one.
      std::size_t eq = step.argument.find('=');
      std::string key = step.argument.substr(0, eq);
      // Converted before the driver is called, because Typed ends the host when the text does not
      // fit the entry's encoding.
      std::string value = Typed(step.argument.substr(eq + 1), "set " + key);
      std::vector<char> keyText(key.begin(), key.end());
      keyText.push_back('\0');
      int result = Need(driver.SetInfo, "DBSetInfo")(discId.c_str(), keyText.data(), value.c_str());
      // The driver's result says nothing; what it holds now does.
      Outcome outcome{"done", ""};
      std::string held = Info(keyText.data());
      // Both sides are bytes in the entry's encoding, so they are compared before any conversion.
      // A value the driver shortened or did not take shows up here as a failure.
      if (held != value) outcome = {"failed", "the driver holds \"" + held + "\" for " + keyText.data()};
      Simple("set", outcome, &result);
    } else if (step.name == "track") {
      std::size_t eq = step.argument.find('=');
      // ValidTrackArgument has limited the number to 1 to 99, so the index below cannot fall under
      // 0.
      int number = std::atoi(step.argument.substr(0, eq).c_str());
      // Makes room when fewer titles were fetched than the number needs; the titles in between
      // become empty.
      if (static_cast<std::size_t>(number) > titles.size()) titles.resize(static_cast<std::size_t>(number));
      titles[static_cast<std::size_t>(number - 1)] = Typed(step.argument.substr(eq + 1), "track " + std::to_string(number));
      std::vector<char*> array;
      // The pointers lead into titles itself, so it must not be changed or resized until the
      // driver call is over.
      for (std::string& t : titles) array.push_back(t.data());
      int result = Need(driver.SetTrackTitles, "DBSetTrackTitles")(0, array.data(), static_cast<int32_t>(array.size()));
      Outcome outcome{"done", ""};
      // The driver's result is read as the number of tracks it took: a result of 2 after a change
      // to track 3 means that title went nowhere.
      if (result < number)
        outcome = {"failed", "the entry has " + std::to_string(result) + " tracks, no track " + std::to_string(number)};
      Simple("track", outcome, &result);
    }
  }
};

bool ValidTrackArgument(const std::string& argument) {
  std::size_t eq = argument.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  std::string number = argument.substr(0, eq);
  // At most two digits are let through before atoi, so it cannot overflow. "07=x" counts as track
  // 7, and "3=" is accepted as an empty title.
  if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 2) return false;
  int n = std::atoi(number.c_str());
  return n >= 1 && n <= 99;
}

std::string Upper(std::string text) {
  // Changes ASCII letters only, which is enough for the four keys and does not depend on the
  // locale.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The key of set KEY=VALUE, checked before anything runs: a key the driver
// does not know it drops without a word.
void CheckSetArgument(const std::string& argument) {
  std::size_t eq = argument.find('=');
  if (eq == std::string::npos || eq == 0) UsageError("set needs KEY=VALUE, not \"" + argument + "\"");
  std::string key = Upper(argument.substr(0, eq));
  if (key != "ARTIST" && key != "TITLE" && key != "CATEGORY" && key != "ORDER")
    UsageError("set: unknown key \"" + argument.substr(0, eq) + "\"; the keys are ARTIST, TITLE, CATEGORY and ORDER");
  // The size less the key and the equals sign is the value's length: "CATEGORY=rock" gives 13 - 8
  // - 1 = 4.
  if (key == "CATEGORY" && argument.size() - eq - 1 > 31)
    UsageError("set: a CATEGORY holds at most 31 characters, not " + std::to_string(argument.size() - eq - 1));
}

}  // namespace

// Works in a fixed order: read and check the whole command line, register the window, set the
// prepared answers, open the disc, load the driver, run the steps, take all down. What can be
// refused on the command line or the disc's track count is refused before the driver loads.
int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string unreadable;
  if (!vantrel::CommandLineArguments(argc, argv, args, unreadable)) UsageError(unreadable);
  bool json = false;
  // 0 means not given, for this and for choice below; the entry numbers of --choose start at 1, so
  // they do not clash with it.
  int standing = 0;
  int choice = 0;
  std::string script, driverPath = vantrel::DefaultDriverPath(), toc, devicePath;
  bool haveToc = false, haveDevice = false;
  std::vector<Step> steps;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* option) -> std::string {
      if (i + 1 >= args.size()) UsageError(std::string(option) + " needs a value");
      // Moves the loop's own index on, so the value is not read as an option or step next. It may
      // begin with a dash.
      return args[++i];
    };
    // A file or device name, as the system's narrow calls take it.
    auto path = [&](const char* option) -> std::string {
      std::string name, missing;
      if (!vantrel::ToSystemCodePage(value(option), name, missing))
        UsageError(std::string(option) + ": the system's code page has no \"" + missing + "\" for a file name");
      return name;
    };
    if (a == "--help" || a == "-h") {
      std::string help = Usage() + "\n\n" + Help() + "\n";
      // Leaves at once, so arguments after --help are not looked at. There is no window, device or
      // driver yet to take down.
      return vantrel::WriteOut(help) && vantrel::FlushOut() ? kExitOk : kExitFailed;
    } else if (a == "--version") {
      std::string version = std::string("vantrel ") + VANTREL_VERSION + "\n";
      return vantrel::WriteOut(version) && vantrel::FlushOut() ? kExitOk : kExitFailed;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--yes" || a == "--no") {
      // Also refuses the same option given twice, as any answer already set counts.
      if (standing != 0) UsageError("--yes and --no exclude each other");
      standing = a == "--yes" ? platform::IDYES : platform::IDNO;
    } else if (a == "--choose") {
      std::string answer = value("--choose");
      char* end = nullptr;
      // end must reach the closing NUL, which refuses "3x"; the range check refuses 0 and negative
      // numbers. "cancel" converts to 0 and is caught by its name first.
      long n = std::strtol(answer.c_str(), &end, 10);
      if (answer == "cancel")
        choice = platform::kChoiceCancel;
      else if (!answer.empty() && *end == '\0' && n >= 1 && n <= 100000)
        choice = static_cast<int>(n);
      else
        UsageError("--choose needs a number from 1 or \"cancel\", not \"" + answer + "\"");
    } else if (a == "--ui-script") {
      script = path("--ui-script");
    } else if (a == "--driver") {
      driverPath = path("--driver");
    } else if (a == "--toc") {
      toc = value("--toc");
      haveToc = true;
    } else if (a == "--device") {
      devicePath = path("--device");
      haveDevice = true;
    } else if (a == "version" || a == "show" || a == "lookup" || a == "get" || a == "save" ||
               a == "options" || a == "submit" || a == "discid") {
      steps.push_back({a, "", {}});
    } else if (a == "import") {
      // Every argument after it is a source, whatever its name: a file name,
      // so in the system's code page, as --device's.
      Step step{a, "", {}};
      while (i + 1 < args.size()) step.sources.push_back(path("import"));
      if (step.sources.empty()) UsageError("import needs a source: a dump archive or a database directory");
      steps.push_back(std::move(step));
      break;
    } else if (a == "set" || a == "track") {
      std::string argument = value(a.c_str());
      // Checked while reading, so a mistyped last step stops the command line before the first
      // step changes anything.
      if (a == "set") CheckSetArgument(argument);
      if (a == "track" && !ValidTrackArgument(argument))
        UsageError("track needs N=TITLE with N from 1 to 99, not \"" + argument + "\"");
      steps.push_back({a, argument, {}});
    } else if (!a.empty() && a[0] == '-') {
      UsageError("unknown option " + a);
    } else {
      UsageError("unknown step " + a);
    }
  }
  if (haveToc && haveDevice) UsageError("--toc and --device exclude each other");
  if (steps.empty()) UsageError("no step given");
  // Refused before any step runs, so that no step before it has done its work.
  bool lookedUp = false;
  for (const Step& step : steps) {
    // Without --toc or --device, the disc is in the system's default drive.
    if ((step.name == "lookup" || step.name == "discid" || step.name == "get") && !haveToc && !haveDevice)
      haveDevice = true;
    // Tested before lookedUp is set for the same step, so the lookup has to stand earlier in the
    // list. "track 1=A lookup" is refused, "lookup track 1=A" is not.
    if (step.name == "track" && !lookedUp)
      UsageError("track " + step.argument + " needs lookup or get before it: the entry has no tracks until then");
    if (step.name == "lookup" || step.name == "get") lookedUp = true;
  }
  vantrel::TocReading tocReading;
  if (haveToc) {
    std::string error;
    if (!vantrel::ReadTocForms(toc, tocReading, error)) UsageError("bad --toc: " + error);
    // From here on toc is in the one form the virtual disc reads; what that form does not carry
    // stays in tocReading for the discid step.
    toc = tocReading.libdiscidForm;
  }

  // The player's main window exists before the driver loads: the driver looks
  // for it once, while it loads.
  platform::WindowHandle window = platform::RegisterWindow("VANTREL_CD_CLASS", "Vantrel CD Player");
  // From this point Exit takes the window down, whichever of the later checks fails.
  mainWindow = window;
  // The script and the standing answers are in place before the driver loads, so they are ready
  // for the first question it asks.
  if (!script.empty() && !platform::LoadUiScript(script.c_str())) Fail("cannot read the UI script " + script);
  if (standing != 0) platform::SetStandingAnswer(standing);
  if (choice != 0) platform::SetStandingChoice(choice);

  Host host;
  host.json = json;
  host.window = window;
  host.choice = choice;
  host.tocReading = tocReading;
  if (haveToc || haveDevice) {
    platform::CdDevice device = 0;
    std::string error;
    bool opened = haveToc ? platform::OpenVirtualDisc(toc, device, error)
                          : platform::OpenCdDrive(devicePath, device, error);
    if (!opened) {
      // A table of contents the platform refuses counts as a wrong command line (status 2), while
      // a drive that does not open is a failure (status 1).
      if (haveToc) UsageError("bad --toc: " + error + "\n" + vantrel::kTocFormsHelp);
      if (devicePath.empty())
        Fail("cannot open the default CD drive, " + error +
             (HasVirtualDiscs() ? " (--device names a drive or an image, --toc gives a table of contents)"
                                : " (--device names a drive)"));
      Fail("cannot open " + devicePath + ": " + error);
    }
    host.device = device;
    const int tracks = host.TrackCount();
    for (const Step& step : steps)
      if (step.name == "track" && std::atoi(step.argument.c_str()) > tracks)
        UsageError("track " + step.argument + ": the disc has " + std::to_string(tracks) + " tracks");
  }

  const std::string profile = vantrel::ProfileFile();
  std::string problem = vantrel::ProfileProblem(profile);
  // Only a warning, as the driver can run without the file. It goes to standard error, so that
  // --json output on standard output holds nothing but objects.
  if (!problem.empty())
    std::fprintf(stderr, "vantrel: warning: cannot read the settings file %s (%s); the driver runs on its defaults\n",
                 profile.c_str(), problem.c_str());

  host.driver = LoadDriver(driverPath);
  // Called once, ahead of the first step.
  Need(host.driver.AckVersion, "DBAckVersion")(1, 20, 0);
  // A step that fails does not stop those after it; Head collects the worst outcome. Only Fail and
  // UsageError end the run early.
  for (const Step& step : steps) host.Run(step);

  // The module goes first, while the device and the window it was handed still exist.
  vantrel::CloseModule(host.driver.module);
  if (host.device) platform::CloseCdDevice(*host.device);
  platform::UnregisterWindow(window);
  // Cleared so that Exit would not unregister the window a second time.
  mainWindow = 0;
  // Covers both an earlier failed print and what fails only at this last flush. Lost output
  // outranks the outcomes of the steps.
  if (host.outputFailed || !vantrel::FlushOut()) {
    std::fprintf(stderr, "vantrel: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitFailed;
  }
  // An open miss is weighed in only now, when no save can follow: with a cancelled step the status
  // is 4, with a failed one 1, otherwise 3.
  return Worse(host.exitCode, host.missed ? kExitNotFound : kExitOk);
}
