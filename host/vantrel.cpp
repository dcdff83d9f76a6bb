// vantrel: a small host for the CDDB driver. It loads the driver module as
// the player does, calls its exports in the order the steps on the command
// line give, and prints what the driver hands back, with each step's outcome
// in words.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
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
#include "platform/net.h"
#include "platform/ui.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

#ifndef VANTREL_VERSION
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

// What this driver's DBGetDiscID answers after a miss (any other value is a
// hit, or the result of storing one).
constexpr int kMissResult = 2;

#if defined(_WIN32)
constexpr const char* kModuleName = "V_CDDB.dll";
#else
constexpr const char* kModuleName = "V_CDDB.so";
#endif

// Whether this build plays virtual discs: the Windows host that ships reads
// real drives only.
bool HasVirtualDiscs() {
  static const bool has = [] {
    platform::CdDevice device = 0;
    std::string error;
    if (!platform::OpenVirtualDisc("1 1 1000 150", device, error)) return false;
    platform::CloseCdDevice(device);
    return true;
  }();
  return has;
}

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
  help += "  --device PATH      the disc: a CD drive (/dev/cdrom) or a disc image that\n"
          "                     libcdio reads (.cue with its .bin, cdrdao .toc, Nero .nrg)\n";
#endif
  help +=
      "  --version          vantrel's version\n"
      "\n"
      "Steps, run in order:\n"
      "  version            the driver's version text (DBGetVersion)\n"
      "  lookup             identify the disc and look it up (DBGetDiscID), then show\n"
      "  get                look the disc up on the remote server (DBInternetGet)\n"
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
      "Each step prints its outcome: done, found, not found, saved, not saved,\n"
      "submitted, cancelled or failed, with the reason after a colon, then the\n"
      "driver's own result.\n"
      "\n"
      "Exit status (the worst outcome of all the steps):\n"
      "  0  every step did what it was asked\n"
      "  1  a step failed or saved nothing, or the driver or the output could not\n"
      "     be used\n"
      "  2  the command line is wrong; no step ran\n"
      "  3  a lookup found no entry, and nothing failed\n"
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
  vantrel::StopWatching();
  if (mainWindow != 0) platform::UnregisterWindow(mainWindow);
  std::exit(code);
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "vantrel: %s\n%s\n", message.c_str(), Usage().c_str());
  Exit(kExitUsage);
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vantrel: %s\n", message.c_str());
  Exit(kExitFailed);
}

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

template <typename F>
void Bind(void* module, const char* name, F& slot) {
  slot = reinterpret_cast<F>(vantrel::ModuleSymbol(module, name));
}

template <typename F>
F Need(F f, const char* name) {
  if (f == nullptr) Fail(std::string("the driver has no export ") + name);
  return f;
}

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

// A step's outcome: a word, and for most words other than done, found, saved
// and submitted, the reason.
struct Outcome {
  std::string word;
  std::string reason;
};

int ExitCodeOf(const Outcome& o) {
  if (o.word == "failed" || o.word == "not saved") return kExitFailed;
  if (o.word == "cancelled") return kExitCancelled;
  if (o.word == "not found") return kExitNotFound;
  return kExitOk;
}

// The worse of two exit codes: a failure over a cancel over a miss.
int Worse(int a, int b) {
  auto rank = [](int code) { return code == kExitFailed ? 3 : code == kExitCancelled ? 2 : code == kExitNotFound ? 1 : 0; };
  return rank(b) > rank(a) ? b : a;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

// Names that stand for no server: the driver's built-in list holds only
// such placeholders.
bool IsPlaceholderName(const std::string& name) {
  for (const char* suffix : {".example", ".invalid", ".example.com", ".example.org", ".example.net"})
    if (name.size() >= std::strlen(suffix) && name.compare(name.size() - std::strlen(suffix), std::string::npos,
                                                           suffix) == 0)
      return true;
  return false;
}

bool Resolves(const std::string& name) {
  if (platform::NetStartup(1, 1) != 0) return true;  // nothing can be told; the driver said its own
  platform::NetAddress address{};
  bool resolved = platform::ResolveHost(name.c_str(), address);
  platform::NetCleanup();
  return resolved;
}

// Why the local database could not have answered, as far as the settings
// tell.
std::vector<std::string> LocalMissReasons(const vantrel::SettingsView& s) {
  std::vector<std::string> reasons;
  std::error_code error;
  if (s.path.empty())
    reasons.push_back("Options asks the local database, but Path is not set");
  else if (!std::filesystem::is_directory(s.path, error))
    reasons.push_back("the database directory " + s.path + " (Path) does not exist");
  if (s.type != vcddb::DBTYPE_WINDOWS && s.type != vcddb::DBTYPE_UNIX)
    reasons.push_back("Type=" + std::to_string(s.type) + " names no database layout (1 Windows, 2 Unix)");
  return reasons;
}

const vantrel::ShownDialog* ChooserOf(const vantrel::ShownToUser& shown) {
  for (const vantrel::ShownDialog& d : shown.dialogs)
    if (d.caption == "Choose entry") return &d;
  return nullptr;
}

// A remote lookup that found nothing: what the driver told the user, what
// the choice among inexact matches came to, and whether the server's name
// names a server at all.
Outcome RemoteMiss(const vantrel::SettingsView& s, const vantrel::ShownToUser& shown) {
  const std::string where = vantrel::WhereToSet(s);
  std::vector<std::string> said;
  for (const vantrel::ShownBox& box : shown.boxes) said.push_back(box.text);
  if (!said.empty()) {
    std::string reason = Join(said, "; ");
    if (reason.find("configure a remote server") != std::string::npos)
      reason += " (set RemoteServer and RemotePort " + where + ")";
    return {"failed", reason};
  }
  if (const vantrel::ShownDialog* chooser = ChooserOf(shown)) {
    if (chooser->end == platform::IDOK) return {"failed", "the chosen entry could not be read from the server"};
    if (chooser->end == -1) return {"failed", "the Choose entry dialog could not be shown"};
    return {"cancelled", "no entry was chosen"};
  }
  const bool http = (s.options & vcddb::OPT_USE_HTTP) != 0, proxy = http && (s.options & vcddb::OPT_USE_PROXY) != 0;
  const char* key = proxy ? "RemoteProxyServer" : http ? "RemoteHTTPServer" : "RemoteServer";
  const std::optional<std::string>& name = proxy ? s.remoteProxyServer : http ? s.remoteHttpServer : s.remoteServer;
  if (!name && !proxy)
    return {"failed", std::string(key) + " is not set " + where +
                          ", and the driver's built-in server is a placeholder: set " + key + " to a CDDB server"};
  if (!name || name->empty()) return {"failed", std::string(key) + " is empty: set it " + where};
  if (!Resolves(*name))
    return {"failed", "the server name " + *name + " (" + key + ") does not resolve" +
                          (IsPlaceholderName(*name) ? ", being a placeholder" : "") + ": set " + key + " " + where};
  return {"not found", ""};
}

struct Step {
  std::string name;
  std::string argument;              // KEY=VALUE or N=TITLE
  std::vector<std::string> sources;  // import's
};

// A category names a directory below Path; the driver refuses any other.
bool UsableCategory(const std::string& category) {
  if (category == "." || category == "..") return false;
  for (char c : category) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// The files of one directory of the database that a save of the disc may
// write, as they were before the save, to see afterwards which one it wrote:
// in the Unix layout the file named by the disc ID, in the Windows layout
// every range file of the directory.
class SaveWatch {
 public:
  SaveWatch(const std::string& directory, const std::string& discId, bool windowsLayout)
      : directory_(directory), discId_(discId), windowsLayout_(windowsLayout) {
    before_ = List();
  }

  // The file that the save wrote anew or changed and that holds the disc's
  // entry (in the Windows layout: a range file with its "#FILENAME=" line),
  // or empty.
  std::string Written() const {
    for (const auto& [name, stamp] : List()) {
      auto old = before_.find(name);
      if (old != before_.end() && old->second == stamp) continue;
      const std::string path = directory_ + name;
      if (!windowsLayout_) {
        if (stamp.exists) return path;
      } else if (Holds(path, "#FILENAME=" + discId_)) {
        return path;
      }
    }
    return "";
  }

 private:
  std::map<std::string, vantrel::FileStamp> List() const {
    // A directory of the Unix layout may hold a file for every disc: only
    // this disc's is looked at.
    if (!windowsLayout_) return {{discId_, vantrel::StampOf(directory_ + discId_)}};
    std::map<std::string, vantrel::FileStamp> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory_.empty() ? "." : directory_, error), end;
         !error && it != end; it.increment(error))
      files[it->path().filename().string()] = vantrel::StampOf(directory_ + it->path().filename().string());
    return files;
  }

  static bool Holds(const std::string& path, const std::string& marker) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    std::string content;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) content.append(chunk, n);
    std::fclose(in);
    return content.find(marker) != std::string::npos;
  }

  std::string directory_;
  std::string discId_;
  bool windowsLayout_;
  std::map<std::string, vantrel::FileStamp> before_;
};

struct Host {
  Driver driver;
  bool json = false;
  bool outputFailed = false;
  platform::WindowHandle window = 0;  // the player's main window
  std::optional<platform::CdDevice> device;
  std::string discId;               // from the last lookup
  std::vector<std::string> titles;  // the player's own title array
  std::string savedFile;            // the database file the last save wrote
  int exitCode = kExitOk;

  int TrackCount() const {
    if (!device) return 0;
    platform::CdStatusParms parms{};
    parms.dwItem = platform::CD_STATUS_NUMBER_OF_TRACKS;
    if (platform::CdStatus(*device, platform::CD_STATUS_ITEM | platform::CD_WAIT, parms) != 0) return 0;
    return parms.dwReturn > 99 ? 99 : static_cast<int>(parms.dwReturn);
  }

  std::string Info(const char* key, int* result = nullptr) {
    vantrel::InfoBuffer buffer;
    if (buffer.data() == nullptr) Fail("cannot reserve the buffer for the entry's fields");
    char keyText[16];
    std::snprintf(keyText, sizeof keyText, "%s", key);
    int r = Need(driver.GetInfo, "DBGetInfo")(0, keyText, buffer.data());
    if (result != nullptr) *result = r;
    return buffer.data();
  }

  std::vector<std::string> FetchTitles() {
    int count = TrackCount();
    char** array = Need(driver.GetTrackTitles, "DBGetTrackTitles")(0, count);
    std::vector<std::string> out;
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
    texts.push_back(Info("ARTIST"));
    texts.push_back(Info("TITLE"));
    const vantrel::Encoding encoding = vantrel::EncodingNamed(Info("TEXTCHARSET"), texts);
    std::string out, reason;
    if (!vantrel::ToEntryEncoding(typed, encoding, out, reason))
      Fail(step + ": cannot store \"" + typed + "\": " + reason + "; nothing was stored");
    return out;
  }

  void Print(const Json& object, const std::string& text) {
    std::string line = json ? object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n" : text;
    if (!vantrel::WriteOut(line) || !vantrel::FlushOut()) outputFailed = true;
  }

  // The first line of every step, and its JSON object's first members.
  Json Head(const char* stepName, const Outcome& outcome, const int* result, std::string& text) {
    exitCode = Worse(exitCode, ExitCodeOf(outcome));
    Json object = {{"step", stepName}, {"outcome", outcome.word}};
    if (!outcome.reason.empty()) object["reason"] = ToUtf8(outcome.reason);
    if (result != nullptr) object["result"] = *result;
    text = std::string(stepName) + ": " + outcome.word;
    if (!outcome.reason.empty()) text += ": " + Visible(ToUtf8(outcome.reason));
    if (result != nullptr) text += " (result " + std::to_string(*result) + ")";
    text += "\n";
    return object;
  }

  void Simple(const char* stepName, const Outcome& outcome, const int* result, Json extra = Json::object()) {
    std::string text;
    Json object = Head(stepName, outcome, result, text);
    for (auto& [key, value] : extra.items()) object[key] = value;
    Print(object, text);
  }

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
      tracks.push_back(ToUtf8(t));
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

  Outcome LookupOutcome(int result) {
    vantrel::ShownToUser shown = vantrel::TakeWhatWasShown();
    if (result != kMissResult) return {"found", ""};
    vantrel::SettingsView s = vantrel::ReadSettingsView();
    const std::string where = vantrel::WhereToSet(s);
    if ((s.options & (vcddb::OPT_AUTO_LOCAL | vcddb::OPT_AUTO_REMOTE)) == 0)
      return {"not found", "Options=" + std::to_string(s.options) +
                               " asks neither the local database (add 1, and set Path and Type) nor a remote "
                               "server (add 2, and set RemoteServer): set Options " + where};
    std::vector<std::string> reasons;
    if ((s.options & vcddb::OPT_AUTO_LOCAL) != 0) reasons = LocalMissReasons(s);
    if ((s.options & vcddb::OPT_AUTO_REMOTE) != 0) {
      Outcome remote = RemoteMiss(s, shown);
      if (remote.word != "not found") return remote;
    }
    if (reasons.empty()) return {"not found", ""};
    return {"not found", Join(reasons, "; ") + " (" + where + ")"};
  }

  Outcome SaveStep(int& result) {
    vantrel::SettingsView s = vantrel::ReadSettingsView();
    const std::string where = vantrel::WhereToSet(s);
    const std::string category = Info("CATEGORY");
    const bool windowsLayout = s.type == vcddb::DBTYPE_WINDOWS;
    const bool layout = windowsLayout || s.type == vcddb::DBTYPE_UNIX;
    const std::string directory = s.path + (windowsLayout ? category.substr(0, 8) : category) +
                                  (category.empty() ? "" : std::string(1, platform::kPathSeparator));
    std::optional<SaveWatch> watch;
    if (layout) watch.emplace(directory, discId, windowsLayout);

    result = Need(driver.Save, "DBSave")();
    vantrel::TakeWhatWasShown();

    if ((s.options & vcddb::OPT_STORE_LOCAL) == 0) return {"not saved", "storing changes is off: add 4 to Options " + where};
    if (!layout)
      return {"not saved", "Type=" + std::to_string(s.type) + " names no database layout: set Type to 1 (Windows) or 2 "
                           "(Unix) " + where};
    if (!UsableCategory(category)) return {"not saved", "the category \"" + category + "\" is not a directory name"};
    if (discId.size() != 8) return {"not saved", "there is no disc ID to store the entry under: look a disc up first"};
    std::string written = watch->Written();
    // The driver's -1 is a failure whatever was written: a moved entry whose
    // old copy could not be removed, say.
    if (!written.empty() && result >= 0) {
      savedFile = written;
      return {"saved", ""};
    }
    if (!written.empty())
      return {"not saved", "the entry is in " + written + ", but the driver reports that the save failed (with "
                           "LOGFILE=1 " + where + ", its log says why)"};
    std::error_code error;
    if (!s.path.empty() && !std::filesystem::is_directory(s.path, error))
      return {"not saved", "the database directory " + s.path + " (Path) does not exist; set Path " + where};
    if (!std::filesystem::is_directory(directory.empty() ? "." : directory, error))
      return {"not saved", "the directory " + directory + " could not be made"};
    return {"not saved", "nothing was written in " + (directory.empty() ? std::string(".") : directory) +
                             " (with LOGFILE=1 " + where + ", the driver's log says more)"};
  }

  Outcome OptionsOutcome(int result) {
    vantrel::TakeWhatWasShown();
    if (result == 1) return {"saved", ""};
    if (result == 0) return {"cancelled", ""};
    return {"failed", "the dialog did not appear: it needs a terminal that can draw it, or --ui-script"};
  }

  Outcome SubmitOutcome() {
    vantrel::ShownToUser shown = vantrel::TakeWhatWasShown();
    // Where the system does not tell the answer to the question (-1), a
    // question and nothing after it is taken as No.
    bool answeredNo = false;
    std::vector<std::string> said;
    for (const vantrel::ShownBox& box : shown.boxes) {
      if (box.text.rfind("Are You sure", 0) == 0) {
        answeredNo = box.answer == platform::IDNO || box.answer == -1;
        continue;
      }
      // "Entry submitted!" of the mail, or the HTTP submission's box, which
      // goes on with the service's answer.
      if (box.text.rfind("Entry submitted", 0) == 0) {
        std::string rest = box.text.substr(std::string("Entry submitted").size());
        rest.erase(0, rest.find_first_not_of("! "));
        return {"submitted", rest};
      }
      said.push_back(box.text);
    }
    if (!said.empty()) return {"failed", Join(said, "; ")};
    if (answeredNo || shown.boxes.empty()) return {"cancelled", "nothing was sent"};
    return {"failed", "nothing was sent (with LOGFILE=1 the driver's log says why)"};
  }

  // The step's outcome: done, also when files were rejected (they are
  // counted and listed); failed when a source could not be read to its end
  // or the database could not be written, with what was stored kept.
  void Import(const std::vector<std::string>& sources) {
    const vantrel::ImportStepResult result = vantrel::RunImportStep(sources);
    const vcddb::ImportReport& r = result.report;
    Outcome outcome{"done", ""};
    if (!r.done) {
      outcome = {"failed", r.failure};
      if (r.counts.files > 0)
        outcome.reason += "; what was stored before that is kept: " + std::to_string(r.counts.files) + " files in " +
                          r.database;
    }
    std::string text;
    Json object = Head("import", outcome, nullptr, text);
    object["database"] = ToUtf8(r.database);
    object["layout"] = result.type == vcddb::DBTYPE_WINDOWS ? "windows" : result.type == vcddb::DBTYPE_UNIX ? "unix" : "";
    object["entries"] = r.counts.entries;
    object["added"] = r.counts.added;
    object["replaced"] = r.counts.replaced;
    object["kept"] = r.counts.kept;
    object["rejected"] = r.counts.rejected;
    object["files"] = r.counts.files;
    object["seconds"] = static_cast<double>(static_cast<long long>(result.seconds * 10 + 0.5)) / 10;
    if (!r.rejectedList.empty()) object["rejected_list"] = ToUtf8(r.rejectedList);
    Print(object, text + "  " + Visible(ToUtf8(vantrel::ImportSummary(result))) + "\n");
  }

  vantrel::DiscLayout ReadLayout() {
    vantrel::DiscLayout disc;
    const int count = TrackCount();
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
    if (!disc.offsets.empty()) disc.leadOut = disc.offsets.front() + frames(parms.dwReturn) + 1;
    platform::CdSetTimeFormat(*device, format);
    return disc;
  }

  void Run(const Step& step) {
    const bool scriptFailedBefore = platform::UiScriptFailed();
    auto scriptOutcome = [&](Outcome outcome) {
      if (!scriptFailedBefore && platform::UiScriptFailed())
        return Outcome{"failed", "the --ui-script did not fit what the driver showed (see above)"};
      return outcome;
    };
    vantrel::TakeWhatWasShown();
    if (step.name == "version") {
      std::vector<char> buffer(4096);
      int result = Need(driver.GetVersion, "DBGetVersion")(buffer.data());
      std::string versionText = ToUtf8(buffer.data());
      std::string text;
      Json object = Head("version", {"done", ""}, &result, text);
      object["text"] = versionText;
      std::string body;
      for (std::size_t start = 0; start <= versionText.size();) {
        std::size_t end = versionText.find('\n', start);
        body += "  " + Visible(versionText.substr(start, end == std::string::npos ? std::string::npos : end - start)) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
      }
      Print(object, text + body);
    } else if (step.name == "show") {
      int result = 0;
      Info("ARTIST", &result);
      Show("show", {"done", ""}, result);
    } else if (step.name == "lookup") {
      char buffer[16] = {};
      int result = Need(driver.GetDiscID, "DBGetDiscID")(*device, buffer);
      discId = buffer;
      titles = FetchTitles();
      Show("lookup", scriptOutcome(LookupOutcome(result)), result);
    } else if (step.name == "get") {
      // The player announces a disc before anything else is asked of the
      // driver; a get without a lookup before it does so first.
      if (device && discId.empty()) {
        char buffer[16] = {};
        Need(driver.GetDiscID, "DBGetDiscID")(*device, buffer);
        discId = buffer;
        vantrel::TakeWhatWasShown();
      }
      int result = Need(driver.InternetGet, "DBInternetGet")();
      titles = FetchTitles();
      Outcome outcome{"found", ""};
      if (result != 1) outcome = RemoteMiss(vantrel::ReadSettingsView(), vantrel::TakeWhatWasShown());
      Simple("get", scriptOutcome(outcome), &result);
    } else if (step.name == "discid") {
      vantrel::DiscLayout disc = ReadLayout();
      std::string id = vantrel::DiscIdText(vantrel::CddbDiscId(disc));
      Json object = {{"discid", id},
                     {"toc", vantrel::LibdiscidForm(disc)},
                     {"cd_discid", vantrel::CdDiscidForm(disc)},
                     {"musicbrainz", vantrel::MusicBrainzForm(disc)}};
      std::string text;
      Json head = Head("discid", {"done", ""}, nullptr, text);
      for (auto& [key, value] : object.items()) head[key] = value;
      text += "  disc ID:      " + id + "\n  libdiscid:    " + vantrel::LibdiscidForm(disc) +
              "\n  cd-discid:    " + vantrel::CdDiscidForm(disc) + "\n  musicbrainz:  " +
              vantrel::MusicBrainzForm(disc) + "\n";
      Print(head, text);
    } else if (step.name == "save") {
      int result = 0;
      savedFile.clear();
      Outcome outcome = SaveStep(result);
      Json extra = Json::object();
      if (!savedFile.empty()) extra["file"] = ToUtf8(savedFile);
      Simple("save", outcome, &result, extra);
    } else if (step.name == "options") {
      int result = Need(driver.Properties, "DBProperties")(window);
      Simple("options", scriptOutcome(OptionsOutcome(result)), &result);
    } else if (step.name == "submit") {
      // No result: the driver tells the user in its boxes, and the host reads them.
      Need(driver.InternetSend, "DBInternetSend")(window);
      Simple("submit", scriptOutcome(SubmitOutcome()), nullptr);
    } else if (step.name == "import") {
      Import(step.sources);
    } else if (step.name == "set") {
      std::size_t eq = step.argument.find('=');
      std::string key = step.argument.substr(0, eq);
      std::string value = Typed(step.argument.substr(eq + 1), "set " + key);
      std::vector<char> keyText(key.begin(), key.end());
      keyText.push_back('\0');
      int result = Need(driver.SetInfo, "DBSetInfo")(discId.c_str(), keyText.data(), value.c_str());
      // The driver's result says nothing; what it holds now does.
      Outcome outcome{"done", ""};
      std::string held = Info(keyText.data());
      if (held != value) outcome = {"failed", "the driver holds \"" + held + "\" for " + keyText.data()};
      Simple("set", outcome, &result);
    } else if (step.name == "track") {
      std::size_t eq = step.argument.find('=');
      int number = std::atoi(step.argument.substr(0, eq).c_str());
      if (static_cast<std::size_t>(number) > titles.size()) titles.resize(static_cast<std::size_t>(number));
      titles[static_cast<std::size_t>(number - 1)] = Typed(step.argument.substr(eq + 1), "track " + std::to_string(number));
      std::vector<char*> array;
      for (std::string& t : titles) array.push_back(t.data());
      int result = Need(driver.SetTrackTitles, "DBSetTrackTitles")(0, array.data(), static_cast<int32_t>(array.size()));
      Outcome outcome{"done", ""};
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
  if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 2) return false;
  int n = std::atoi(number.c_str());
  return n >= 1 && n <= 99;
}

std::string Upper(std::string text) {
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
  if (key == "CATEGORY" && argument.size() - eq - 1 > 31)
    UsageError("set: a CATEGORY holds at most 31 characters, not " + std::to_string(argument.size() - eq - 1));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool json = false;
  int standing = 0;
  int choice = 0;
  std::string script, driverPath = vantrel::DefaultDriverPath(), toc, devicePath;
  bool haveToc = false, haveDevice = false;
  std::vector<Step> steps;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* option) -> std::string {
      if (i + 1 >= args.size()) UsageError(std::string(option) + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::string help = Usage() + "\n\n" + Help() + "\n";
      return vantrel::WriteOut(help) && vantrel::FlushOut() ? kExitOk : kExitFailed;
    } else if (a == "--version") {
      std::string version = std::string("vantrel ") + VANTREL_VERSION + "\n";
      return vantrel::WriteOut(version) && vantrel::FlushOut() ? kExitOk : kExitFailed;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--yes" || a == "--no") {
      if (standing != 0) UsageError("--yes and --no exclude each other");
      standing = a == "--yes" ? platform::IDYES : platform::IDNO;
    } else if (a == "--choose") {
      std::string answer = value("--choose");
      char* end = nullptr;
      long n = std::strtol(answer.c_str(), &end, 10);
      if (answer == "cancel")
        choice = platform::kChoiceCancel;
      else if (!answer.empty() && *end == '\0' && n >= 1 && n <= 100000)
        choice = static_cast<int>(n);
      else
        UsageError("--choose needs a number from 1 or \"cancel\", not \"" + answer + "\"");
    } else if (a == "--ui-script") {
      script = value("--ui-script");
    } else if (a == "--driver") {
      driverPath = value("--driver");
    } else if (a == "--toc") {
      toc = value("--toc");
      haveToc = true;
    } else if (a == "--device") {
      devicePath = value("--device");
      haveDevice = true;
    } else if (a == "version" || a == "show" || a == "lookup" || a == "get" || a == "save" ||
               a == "options" || a == "submit" || a == "discid") {
      steps.push_back({a, "", {}});
    } else if (a == "import") {
      // Every argument after it is a source, whatever its name.
      Step step{a, "", std::vector<std::string>(args.begin() + static_cast<long>(i) + 1, args.end())};
      if (step.sources.empty()) UsageError("import needs a source: a dump archive or a database directory");
      steps.push_back(std::move(step));
      break;
    } else if (a == "set" || a == "track") {
      std::string argument = value(a.c_str());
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
    if ((step.name == "lookup" || step.name == "discid") && !haveToc && !haveDevice)
      UsageError(step.name + " needs a disc: --toc or --device");
    if (step.name == "track" && !lookedUp)
      UsageError("track " + step.argument + " needs lookup or get before it: the entry has no tracks until then");
    if (step.name == "lookup" || (step.name == "get" && (haveToc || haveDevice))) lookedUp = true;
  }
  if (haveToc) {
    std::string form, error;
    if (!vantrel::ReadTocForms(toc, form, error)) UsageError("bad --toc: " + error);
    toc = form;
  }

  // The player's main window exists before the driver loads: the driver looks
  // for it once, while it loads.
  platform::WindowHandle window = platform::RegisterWindow("VANTREL_CD_CLASS", "Vantrel CD Player");
  mainWindow = window;
  if (!script.empty() && !platform::LoadUiScript(script.c_str())) Fail("cannot read the UI script " + script);
  if (standing != 0) platform::SetStandingAnswer(standing);
  if (choice != 0) platform::SetStandingChoice(choice);

  Host host;
  host.json = json;
  host.window = window;
  if (haveToc || haveDevice) {
    platform::CdDevice device = 0;
    std::string error;
    bool opened = haveToc ? platform::OpenVirtualDisc(toc, device, error)
                          : platform::OpenCdDrive(devicePath, device, error);
    if (!opened) {
      if (haveToc) UsageError("bad --toc: " + error + "\n" + vantrel::kTocFormsHelp);
      Fail("cannot open " + devicePath + ": " + error);
    }
    host.device = device;
    const int tracks = host.TrackCount();
    for (const Step& step : steps)
      if (step.name == "track" && std::atoi(step.argument.c_str()) > tracks)
        UsageError("track " + step.argument + ": the disc has " + std::to_string(tracks) + " tracks");
  }

  vantrel::SettingsView settings = vantrel::ReadSettingsView();
  std::string problem = vantrel::ProfileProblem(settings.file);
  if (!problem.empty())
    std::fprintf(stderr, "vantrel: warning: cannot read the settings file %s (%s); the driver runs on its defaults\n",
                 settings.file.c_str(), problem.c_str());

  vantrel::WatchWhatTheDriverShows();
  host.driver = LoadDriver(driverPath);
  Need(host.driver.AckVersion, "DBAckVersion")(1, 20, 0);
  for (const Step& step : steps) host.Run(step);

  vantrel::CloseModule(host.driver.module);
  vantrel::StopWatching();
  if (host.device) platform::CloseCdDevice(*host.device);
  platform::UnregisterWindow(window);
  mainWindow = 0;
  if (host.outputFailed || !vantrel::FlushOut()) {
    std::fprintf(stderr, "vantrel: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitFailed;
  }
  return host.exitCode;
}
