#include "ui/options_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/fixed_text.h"
#include "core/identity.h"
#include "core/module_state.h"
#include "core/outcome.h"
#include "platform/files.h"
#include "resources/dialogs.h"
#include "settings/settings.h"
#include "ui/small_services.h"

namespace vcddb {

namespace {

using platform::WindowHandle;

// While the dialog is up: why OK could not write the profile (the dialog's
// own text, owned by ShowOptionsDialog), empty when it could.
std::string* saveFailure = nullptr;

struct SaveFailureScope {
  explicit SaveFailureScope(std::string& failure) { saveFailure = &failure; }
  ~SaveFailureScope() { saveFailure = nullptr; }
  SaveFailureScope(const SaveFailureScope&) = delete;
  SaveFailureScope& operator=(const SaveFailureScope&) = delete;
};

struct OptionBox {
  int id;
  int bit;
};
constexpr OptionBox kOptionBoxes[] = {
    {IDC_AUTO_LOCAL, OPT_AUTO_LOCAL},     {IDC_AUTO_REMOTE, OPT_AUTO_REMOTE}, {IDC_STORE_LOCAL, OPT_STORE_LOCAL},
    {IDC_STORE_RESULT, OPT_STORE_RESULT}, {IDC_NO_TRAY, OPT_NO_TRAY},         {IDC_USE_HTTP, OPT_USE_HTTP},
    {IDC_USE_PROXY, OPT_USE_PROXY},
};

// A text field, with its label and key for a message about it; onWire for
// the settings that go into a command line.
struct TextField {
  int id;
  char (*field)[kSettingTextSize];
  const char* label;
  const char* key;
  bool onWire;
};
const TextField kTextFields[] = {
    {IDC_PATH, &DriverSettings.Path, "Path", "Path", false},
    {IDC_SERVER, &DriverSettings.RemoteServer, "Server", "RemoteServer", true},
    {IDC_HTTP_SERVER, &DriverSettings.RemoteHTTPServer, "HTTP Server", "RemoteHTTPServer", true},
    {IDC_HTTP_PATH, &DriverSettings.RemoteHTTPPath, "HTTP Path", "RemoteHTTPPath", true},
    {IDC_PROXY_SERVER, &DriverSettings.RemoteProxyServer, "Proxy Server", "RemoteProxyServer", true},
    {IDC_EMAIL_SERVER, &DriverSettings.EmailServer, "SMTP Server", "EmailServer", true},
    {IDC_EMAIL_ADDRESS, &DriverSettings.EmailAddress, "E-mail address", "EmailAddress", true},
};

struct NumberField {
  int id;
  std::int32_t* field;
};
const NumberField kNumberFields[] = {
    {IDC_PORT, &DriverSettings.RemotePort},
    {IDC_TIMEOUT, &DriverSettings.RemoteTimeout},
    {IDC_PROXY_PORT, &DriverSettings.RemoteProxyPort},
};

constexpr const char* kTypeNames[] = {"Windows CDDB format", "Unix CDDB format"};
// The ways a submission goes, in the order of the Submit by list.
constexpr const char* kSubmitMethodNames[] = {"E-mail (SMTP Server)", "HTTP (SubmitURL)"};

int CheckState(bool checked) { return checked ? platform::BST_CHECKED : platform::BST_UNCHECKED; }

void ShowNumber(WindowHandle dialog, int id, std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  platform::SetItemText(dialog, id, text);
}

void Open(WindowHandle dialog) {
  const Settings& s = DriverSettings;
  CenterWindow(dialog);
  for (const char* name : kTypeNames) platform::ComboAddItem(dialog, IDC_TYPE, name);
  for (const char* server : KnownServers) platform::ComboAddItem(dialog, IDC_SERVER, server);
  for (const char* server : KnownHTTPServers) platform::ComboAddItem(dialog, IDC_HTTP_SERVER, server);
  for (const char* name : kSubmitMethodNames) platform::ComboAddItem(dialog, IDC_SUBMIT_METHOD, name);
  for (const OptionBox& box : kOptionBoxes) platform::SetItemCheck(dialog, box.id, CheckState((s.Options & box.bit) != 0));
  platform::SetItemText(dialog, IDC_PATH, s.Path);
  // A Type other than 1 or 2 selects nothing.
  platform::ComboSelect(dialog, IDC_TYPE, s.Type == DBTYPE_WINDOWS || s.Type == DBTYPE_UNIX ? s.Type - 1 : -1);
  platform::SetItemText(dialog, IDC_SERVER, s.RemoteServer);
  ShowNumber(dialog, IDC_PORT, s.RemotePort);
  ShowNumber(dialog, IDC_TIMEOUT, s.RemoteTimeout);
  platform::SetItemText(dialog, IDC_HTTP_SERVER, s.RemoteHTTPServer);
  platform::SetItemText(dialog, IDC_HTTP_PATH, s.RemoteHTTPPath);
  platform::SetItemText(dialog, IDC_PROXY_SERVER, s.RemoteProxyServer);
  ShowNumber(dialog, IDC_PROXY_PORT, s.RemoteProxyPort);
  platform::SetItemText(dialog, IDC_EMAIL_SERVER, s.EmailServer);
  platform::SetItemText(dialog, IDC_EMAIL_ADDRESS, s.EmailAddress);
  platform::SetItemCheck(dialog, IDC_PROTOCOL_LEVEL_6, CheckState(s.ProtocolLevel == kProtocolLevelUtf8));
  platform::ComboSelect(dialog, IDC_SUBMIT_METHOD, SubmitsByHttp() ? 1 : 0);
  platform::SetItemCheck(dialog, IDC_SUBMIT_TEST, CheckState(!SubmitsForReal()));
}

// Writes the controls into the live settings, as they stand.
void ReadControls(WindowHandle dialog) {
  Settings& s = DriverSettings;
  s.Options = 0;
  for (const OptionBox& box : kOptionBoxes)
    if (platform::ItemCheck(dialog, box.id) == platform::BST_CHECKED) s.Options |= box.bit;
  for (const TextField& f : kTextFields) platform::GetItemText(dialog, f.id, *f.field, kSettingTextSize);
  s.Type = platform::ComboSelection(dialog, IDC_TYPE) + 1;  // CB_ERR (-1) gives 0
  char text[kSettingTextSize];
  for (const NumberField& f : kNumberFields) {
    platform::GetItemText(dialog, f.id, text, sizeof text);
    *f.field = static_cast<std::int32_t>(ParseUnsignedField(text));
  }
  const bool level6 = platform::ItemCheck(dialog, IDC_PROTOCOL_LEVEL_6) == platform::BST_CHECKED;
  s.ProtocolLevel = level6 ? kProtocolLevelUtf8 : kProtocolLevelLatin1;
  // No selection is the default way, by mail.
  CopyToSlot(s.SubmitMethod, platform::ComboSelection(dialog, IDC_SUBMIT_METHOD) == 1 ? kSubmitByHttp : kSubmitByMail);
  const bool test = platform::ItemCheck(dialog, IDC_SUBMIT_TEST) == platform::BST_CHECKED;
  CopyToSlot(s.SubmitMode, test ? kSubmitModeTest : kSubmitModeSubmit);
}

// The message of the first rule the settings break, or empty. After the five
// rules of the combination: no control character in a setting that goes
// onto the wire, as loading refuses it too.
std::string BrokenRule() {
  const Settings& s = DriverSettings;
  if ((s.Options & OPT_AUTO_LOCAL) && s.Path[0] == '\0') return kNeedPathMessage;
  if ((s.Options & OPT_AUTO_REMOTE) && s.RemoteServer[0] == '\0') return kNeedServerMessage;
  if ((s.Options & OPT_AUTO_REMOTE) && s.RemotePort == 0) return kNeedPortMessage;
  if ((s.Options & OPT_STORE_LOCAL) && !(s.Options & OPT_AUTO_LOCAL)) return kStoreLocalMessage;
  if ((s.Options & OPT_STORE_RESULT) && !(s.Options & OPT_AUTO_LOCAL)) return kStoreResultMessage;
  for (const TextField& f : kTextFields)
    if (f.onWire && HasControlCharacter(*f.field)) return ControlCharacterMessage(f.label, f.key);
  return {};
}

// A directory search finds at least "." in any directory on the platform the
// dialog was made for; here the test is that the directory can be listed.
bool DatabaseDirectoryExists() {
  std::vector<platform::DirEntry> entries;
  return platform::ListDirectory(DriverSettings.Path, entries);
}

void Accept(WindowHandle dialog) {
  ReadControls(dialog);
  if (std::string message = BrokenRule(); !message.empty()) {
    platform::ShowMessageBox(dialog, message.c_str(), kCaption, platform::MB_OK);
    return;
  }
  NormaliseHTTPPath(DriverSettings.RemoteHTTPPath);
  NormaliseDatabasePath(DriverSettings.Path);
  if ((DriverSettings.Options & OPT_STORE_RESULT) && !DatabaseDirectoryExists()) {
    platform::ShowMessageBox(dialog, kInvalidPathMessage, kCaption, platform::MB_OK);
    return;
  }
  // The settings are live from here on, whether the file takes them or not;
  // the person is told when it did not, since the next start will not have them.
  std::string failure = SaveSettings();
  if (!failure.empty()) {
    const std::string message = "The settings could not be saved (" + failure +
                                "). They hold until the player is closed.";
    platform::ShowMessageBox(dialog, message.c_str(), kCaption, platform::MB_OK);
  }
  if (saveFailure != nullptr) *saveFailure = std::move(failure);
  platform::EndModalDialog(dialog, 1);
}

}  // namespace

std::string ControlCharacterMessage(const char* label, const char* key) {
  return std::string("The ") + label + " (" + key + ") must not contain control characters";
}

std::uint32_t ParseUnsignedField(const char* text) {
  const char* p = text;
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return 0;
  std::uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return *p == '\0' ? static_cast<std::uint32_t>(value) : 0;
}

std::intptr_t OptionsDlgProc(WindowHandle dialog, unsigned message, std::uintptr_t wParam, std::intptr_t) {
  if (message == platform::WM_INITDIALOG) {
    Open(dialog);
    return 1;  // the platform puts the focus on the first control
  }
  if (message != platform::WM_COMMAND) return 0;
  switch (platform::CommandId(wParam)) {
    case platform::IDOK:
      Accept(dialog);
      break;
    case platform::IDCANCEL:
      platform::EndModalDialog(dialog, 0);
      break;
    default:
      break;
  }
  return 1;
}

std::int32_t ShowOptionsDialog(platform::WindowHandle parent) {
  // Pressing OK for nobody would only rewrite the profile: without a person
  // or a script to fill it in, the dialog does not appear.
  if (platform::CurrentUiBackend() == platform::UiBackend::Headless) {
    std::fputs("CDDB Options: no terminal and no UI script to answer the dialog; it is not shown\n", stderr);
    SetOutcome(OutcomeWord::Failed, "the dialog did not appear: it needs a terminal that can draw it, or --ui-script");
    return -1;
  }
  std::string failure;
  const SaveFailureScope scope(failure);
  const auto end =
      static_cast<std::int32_t>(platform::ShowModalDialog(moduleInstance, IDD_OPTIONS, parent, OptionsDlgProc, 0));
  // OK ends it with 1 once the settings are saved (or could not be); Cancel with 0.
  if (end == 1 && !failure.empty())
    SetOutcome(OutcomeWord::NotSaved, failure);
  else if (end == 1)
    SetOutcome(OutcomeWord::Saved, "");
  else if (end == 0)
    SetOutcome(OutcomeWord::Cancelled, "");
  else
    SetOutcome(OutcomeWord::Failed, "the dialog did not appear: it needs a terminal that can draw it, or --ui-script");
  return end;
}

}  // namespace vcddb
