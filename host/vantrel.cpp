// vantrel: a small host for the CDDB driver. It loads V_CDDB.so as the player
// does, calls its exports in the order the steps on the command line give,
// and prints what the driver hands back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <sys/sysinfo.h>
#endif

#include "driver/vcddb.h"
#include "host/module_loader.h"
#include "host/text_output.h"
#include "platform/cdaudio.h"
#include "platform/ui.h"
#include "platform/host_ui.h"
#include "platform/host_cdaudio.h"

namespace {

using Json = nlohmann::ordered_json;
using vantrel::ToUtf8;

const char* const kUsage =
    "usage: vantrel [--json] [--yes|--no] [--choose N|cancel] [--ui-script FILE] [--driver PATH]\n"
    "               [--toc \"FIRST LAST LEADOUT OFFSET...\" | --device PATH] STEP...";

const char* const kHelp =
    "Loads the CDDB driver V_CDDB.so and calls it as the Vantrel CD Player does.\n"
    "\n"
    "Options:\n"
    "  --json             print each step as one JSON object on its own line\n"
    "  --yes, --no        answer the driver's Yes/No questions\n"
    "  --choose N|cancel  answer the choice among inexact matches: entry N (from 1),\n"
    "                     or Cancel\n"
    "  --ui-script FILE   answer boxes and dialogs from FILE (\"press 1\", \"yes\", ...)\n"
    "  --driver PATH      load this module instead of V_CDDB.so beside vantrel\n"
    "  --toc TEXT         the disc: a table of contents FIRST LAST LEADOUT OFFSET1..OFFSETn\n"
    "                     in frames, lead-in included (e.g. \"1 2 22651 150 13650\")\n"
    "  --device PATH      the disc: a CD drive (/dev/cdrom) or a disc image\n"
    "\n"
    "Steps, run in order in one process:\n"
    "  version            the driver's version text (DBGetVersion)\n"
    "  lookup             identify the disc and look it up (DBGetDiscID), then show\n"
    "  get                look the disc up on the remote server (DBInternetGet)\n"
    "  show               the current entry: artist, title, category, order, tracks\n"
    "  set KEY=VALUE      store a field: ARTIST, TITLE, CATEGORY or ORDER (DBSetInfo)\n"
    "  track N=TITLE      change the title of track N, from 1 (DBSetTrackTitles)\n"
    "  save               store the entry in the local database (DBSave)\n"
    "  options            change the settings in the CDDB Options dialog (DBProperties)\n"
    "  submit             mail the entry to the CDDB repository (DBInternetSend)\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/vantrel/CDPLAYER.INI (default ~/.config/vantrel/),\n"
    "section [CDDB]. Log (with LOGFILE=1): $XDG_STATE_HOME/vantrel/V_CDDB.LOG\n"
    "(default ~/.local/state/vantrel/).";

// The player's main window while it exists. Every way out takes it down
// first, the early ones too: a window left for the process's end to tear
// down goes while other threads of the process may still be looking at it.
platform::WindowHandle mainWindow = 0;

[[noreturn]] void Exit(int code) {
  if (mainWindow != 0) platform::UnregisterWindow(mainWindow);
  std::exit(code);
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "vantrel: %s\n%s\n", message.c_str(), kUsage);
  Exit(2);
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vantrel: %s\n", message.c_str());
  Exit(1);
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

// The buffer DBGetInfo copies into. The call carries no size: this driver
// holds each text to 64 KiB, but a host that may load another module
// (--driver) cannot count on that. On Linux the buffer is an address range as
// large as all memory and swap together, which no text a driver holds can
// outgrow; only the pages the copy touches are ever backed. The Windows host
// keeps a buffer of 1 MiB.
#if defined(_WIN32)
class InfoBuffer {
 public:
  char* data() { return bytes_.data(); }

 private:
  std::vector<char> bytes_ = std::vector<char>(1 << 20);
};
#else
class InfoBuffer {
 public:
  InfoBuffer() {
    struct sysinfo memory {};
    if (sysinfo(&memory) != 0) Fail("cannot size the buffer for the entry's fields");
    std::uint64_t unit = memory.mem_unit != 0 ? memory.mem_unit : 1;
    size_ = static_cast<std::size_t>((static_cast<std::uint64_t>(memory.totalram) + memory.totalswap) * unit) +
            (1u << 20);
    // Where the kernel counts every mapping against a strict commit limit, a
    // smaller range is the best there is.
    void* p = MAP_FAILED;
    for (;;) {
      p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p != MAP_FAILED || size_ <= (1u << 20)) break;
      size_ /= 2;
    }
    if (p == MAP_FAILED) Fail("cannot reserve the buffer for the entry's fields");
    bytes_ = static_cast<char*>(p);
  }
  ~InfoBuffer() { munmap(bytes_, size_); }
  InfoBuffer(const InfoBuffer&) = delete;
  InfoBuffer& operator=(const InfoBuffer&) = delete;
  char* data() { return bytes_; }

 private:
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};
#endif

struct Step {
  std::string name;
  std::string argument;  // KEY=VALUE or N=TITLE
};

struct Host {
  Driver driver;
  bool json = false;
  platform::WindowHandle window = 0;  // the player's main window
  std::optional<platform::CdDevice> device;
  std::string discId;               // from the last lookup
  std::vector<std::string> titles;  // the player's own title array

  int TrackCount() const {
    if (!device) return 0;
    platform::CdStatusParms parms{};
    parms.dwItem = platform::CD_STATUS_NUMBER_OF_TRACKS;
    if (platform::CdStatus(*device, platform::CD_STATUS_ITEM | platform::CD_WAIT, parms) != 0) return 0;
    return parms.dwReturn > 99 ? 99 : static_cast<int>(parms.dwReturn);
  }

  std::string Info(const char* key, int* result = nullptr) {
    InfoBuffer buffer;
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
    std::vector<std::string> texts = titles;
    texts.push_back(Info("ARTIST"));
    texts.push_back(Info("TITLE"));
    std::string out, reason;
    if (!vantrel::ToEntryEncoding(typed, vantrel::EntryEncoding(texts), out, reason))
      Fail(step + ": cannot store \"" + typed + "\": " + reason + "; nothing was stored");
    return out;
  }

  void Print(const Json& object, const std::string& text) {
    if (json) std::cout << object.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    else std::cout << text;
    std::cout.flush();
  }

  void Show(const char* stepName, int result) {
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
      trackText += "  " + std::to_string(++n) + ". " + ToUtf8(t) + "\n";
    }
    Json object = {{"step", stepName}, {"result", result},     {"discid", discId},
                   {"artist", artist}, {"title", title},       {"category", category},
                   {"order", order},   {"numplay", numplay},   {"tracks", tracks}};
    std::string text = std::string(stepName) + ": result " + std::to_string(result) + "\n" +
                       "  disc ID:  " + discId + "\n  artist:   " + artist + "\n  title:    " + title +
                       "\n  category: " + category + "\n  order:    " + order +
                       "\n  numplay:  " + numplay + "\n" + trackText;
    Print(object, text);
  }

  void Simple(const char* stepName, int result) {
    Print({{"step", stepName}, {"result", result}},
          std::string(stepName) + ": result " + std::to_string(result) + "\n");
  }

  void Run(const Step& step) {
    if (step.name == "version") {
      std::vector<char> buffer(4096);
      int result = Need(driver.GetVersion, "DBGetVersion")(buffer.data());
      std::string text = ToUtf8(buffer.data());
      Print({{"step", "version"}, {"result", result}, {"text", text}}, text + "\n");
    } else if (step.name == "show") {
      int result = 0;
      Info("ARTIST", &result);
      Show("show", result);
    } else if (step.name == "lookup") {
      if (!device) UsageError("lookup needs a disc: --toc or --device");
      char buffer[16] = {};
      int result = Need(driver.GetDiscID, "DBGetDiscID")(*device, buffer);
      discId = buffer;
      titles = FetchTitles();
      Show("lookup", result);
    } else if (step.name == "get") {
      // The player announces a disc before anything else is asked of the
      // driver; a get without a lookup before it does so first.
      if (device && discId.empty()) {
        char buffer[16] = {};
        Need(driver.GetDiscID, "DBGetDiscID")(*device, buffer);
        discId = buffer;
      }
      int result = Need(driver.InternetGet, "DBInternetGet")();
      titles = FetchTitles();
      Simple("get", result);
    } else if (step.name == "save") {
      Simple("save", Need(driver.Save, "DBSave")());
    } else if (step.name == "options") {
      Simple("options", Need(driver.Properties, "DBProperties")(window));
    } else if (step.name == "submit") {
      // No result: the driver tells the user in its boxes.
      Need(driver.InternetSend, "DBInternetSend")(window);
      Print({{"step", "submit"}}, "submit: done\n");
    } else if (step.name == "set") {
      std::size_t eq = step.argument.find('=');
      std::string key = step.argument.substr(0, eq);
      std::string value = Typed(step.argument.substr(eq + 1), "set " + key);
      std::vector<char> keyText(key.begin(), key.end());
      keyText.push_back('\0');
      int result = Need(driver.SetInfo, "DBSetInfo")(discId.c_str(), keyText.data(), value.c_str());
      Simple("set", result);
    } else if (step.name == "track") {
      std::size_t eq = step.argument.find('=');
      int number = std::atoi(step.argument.substr(0, eq).c_str());
      if (static_cast<std::size_t>(number) > titles.size()) titles.resize(static_cast<std::size_t>(number));
      titles[static_cast<std::size_t>(number - 1)] = Typed(step.argument.substr(eq + 1), "track " + std::to_string(number));
      std::vector<char*> array;
      for (std::string& t : titles) array.push_back(t.data());
      int result = Need(driver.SetTrackTitles, "DBSetTrackTitles")(0, array.data(),
                                                                   static_cast<int32_t>(array.size()));
      Simple("track", result);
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
      std::printf("%s\n\n%s\n", kUsage, kHelp);
      return 0;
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
               a == "options" || a == "submit") {
      steps.push_back({a, ""});
    } else if (a == "set" || a == "track") {
      std::string argument = value(a.c_str());
      if (a == "set" && (argument.find('=') == std::string::npos || argument.front() == '='))
        UsageError("set needs KEY=VALUE, not \"" + argument + "\"");
      if (a == "track" && !ValidTrackArgument(argument))
        UsageError("track needs N=TITLE with N from 1 to 99, not \"" + argument + "\"");
      steps.push_back({a, argument});
    } else if (!a.empty() && a[0] == '-') {
      UsageError("unknown option " + a);
    } else {
      UsageError("unknown step " + a);
    }
  }
  if (haveToc && haveDevice) UsageError("--toc and --device exclude each other");
  if (steps.empty()) UsageError("no step given");
  // Refused before any step runs, so that no step before it has done its work.
  if (!haveToc && !haveDevice)
    for (const Step& step : steps)
      if (step.name == "lookup") UsageError("lookup needs a disc: --toc or --device");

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
      if (haveToc) UsageError("bad --toc: " + error);
      Fail("cannot open " + devicePath + ": " + error);
    }
    host.device = device;
  }
  host.driver = LoadDriver(driverPath);
  Need(host.driver.AckVersion, "DBAckVersion")(1, 20, 0);
  for (const Step& step : steps) host.Run(step);

  vantrel::CloseModule(host.driver.module);
  if (host.device) platform::CloseCdDevice(*host.device);
  platform::UnregisterWindow(window);
  mainWindow = 0;
  return platform::UiScriptFailed() ? 1 : 0;
}
