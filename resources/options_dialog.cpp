// Template 100, "CDDB Options": every control in template order, which is the
// tab order, with its resource style, position and size in dialog units.
#include "resources/dialogs.h"

namespace vcddb {
namespace {

using namespace platform;  // the kinds and the style bits

// The automatic kind flips its own mark on a click; with plain BS_CHECKBOX the dialog procedure
// would have to do that. WS_CHILD and WS_VISIBLE are absent from these sets because make_rc adds
// them to every control it writes.
constexpr std::uint32_t kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// ES_AUTOHSCROLL lets a text grow past the visible width of the field, which long paths and
// addresses need; without it typing stops at the right edge.
constexpr std::uint32_t kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// For a choice among fixed items: the user can pick from the list but cannot type a value of their
// own.
constexpr std::uint32_t kDropList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// Unlike kDropList this keeps an edit field above the list, so a server that is not among the
// listed ones can be typed in.
constexpr std::uint32_t kCombo = CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP;
// Labels and group boxes share this number, so none of them can be addressed on its own. A text
// that has to change while the dialog is open needs a number of its own, as IDC_ENTRY_INFO has in
// the other template.
constexpr int S = IDC_STATIC;

const DialogControl kOptionsControls[] = {
    {IDC_AUTO_LOCAL, ControlKind::CheckBox, "Auto query local database", 11, 19, 105, 10, kCheck},
    {IDC_AUTO_REMOTE, ControlKind::CheckBox, "Auto query remote database server", 11, 30, 133, 10, kCheck},
    {IDC_STORE_LOCAL, ControlKind::CheckBox, "Store changes in local database", 11, 41, 117, 10, kCheck},
    {IDC_STORE_RESULT, ControlKind::CheckBox, "Store result in local db", 145, 19, 96, 10, kCheck},
    {IDC_NO_TRAY, ControlKind::CheckBox, "No tray icon", 145, 30, 54, 10, kCheck},
    {IDC_USE_HTTP, ControlKind::CheckBox, "Use HTTP for remote db", 145, 41, 93, 10, kCheck},
    {IDC_USE_PROXY, ControlKind::CheckBox, "Use HTTP Proxy", 247, 19, 69, 10, kCheck},
    {IDC_TIMEOUT, ControlKind::Edit, "", 276, 39, 36, 14, kEdit},
    {IDC_PATH, ControlKind::Edit, "", 31, 70, 107, 14, kEdit},
    {IDC_TYPE, ControlKind::DropDownList, "", 31, 86, 101, 43, kDropList},
    {IDC_SERVER, ControlKind::ComboBox, "", 190, 70, 126, 78, kCombo},
    {IDC_PORT, ControlKind::Edit, "", 190, 85, 36, 14, kEdit},
    {IDC_HTTP_PATH, ControlKind::Edit, "", 60, 132, 98, 14, kEdit},
    {IDC_PROXY_SERVER, ControlKind::Edit, "", 213, 117, 102, 14, kEdit},
    {IDC_PROXY_PORT, ControlKind::Edit, "", 213, 132, 102, 14, kEdit},
    {IDC_EMAIL_ADDRESS, ControlKind::Edit, "", 64, 164, 250, 14, kEdit},
    {IDC_EMAIL_SERVER, ControlKind::Edit, "", 64, 180, 250, 14, kEdit},
    // At the bottom, below every group, in the tab order where they were.
    {IDOK, ControlKind::DefaultPushButton, "OK", 7, 262, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 270, 262, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {S, ControlKind::GroupBox, "Local database", 7, 60, 143, 43, BS_GROUPBOX},
    {S, ControlKind::GroupBox, "Remote database", 154, 60, 166, 43, BS_GROUPBOX},
    {S, ControlKind::GroupBox, "Options", 7, 7, 313, 51, BS_GROUPBOX},
    {S, ControlKind::Label, "Path", 10, 73, 16, 8, SS_LEFT},
    {S, ControlKind::Label, "Type", 10, 88, 17, 8, SS_LEFT},
    {S, ControlKind::Label, "Server", 160, 72, 22, 8, SS_LEFT},
    {S, ControlKind::Label, "Port", 160, 88, 14, 8, SS_LEFT},
    {S, ControlKind::Label, "(888 is the current default)", 232, 88, 83, 8, SS_LEFT},
    {S, ControlKind::Label, "E-mail address", 14, 166, 46, 8, SS_LEFT},
    {S, ControlKind::Label, "SMTP Server", 14, 183, 44, 8, SS_LEFT},
    {S, ControlKind::Label, "Timeout", 245, 42, 26, 8, SS_LEFT},
    {S, ControlKind::Label, "HTTP Server", 14, 120, 43, 8, SS_LEFT},
    {S, ControlKind::Label, "Proxy Server", 163, 120, 40, 8, SS_LEFT},
    {S, ControlKind::GroupBox, "HTTP datatase", 7, 106, 313, 45, BS_GROUPBOX},
    {S, ControlKind::Label, "HTTP Path", 14, 135, 37, 8, SS_LEFT},
    {S, ControlKind::Label, "Proxy Port", 163, 135, 32, 8, SS_LEFT},
    {S, ControlKind::GroupBox, "E-mail information", 7, 153, 313, 44, BS_GROUPBOX},
    {IDC_HTTP_SERVER, ControlKind::ComboBox, "", 60, 117, 97, 78, kCombo},
    {IDC_PROTOCOL_LEVEL_6, ControlKind::CheckBox, "Protocol level 6 (UTF-8 entries)", 14, 231, 120, 10, kCheck},
    {IDC_SUBMIT_METHOD, ControlKind::DropDownList, "", 213, 229, 102, 43, kDropList},
    {IDC_SUBMIT_TEST, ControlKind::CheckBox, "Submit by HTTP as a test only", 14, 243, 112, 10, kCheck},
    {S, ControlKind::GroupBox, "CDDB service", 7, 219, 313, 39, BS_GROUPBOX},
    {S, ControlKind::Label, "Submit by", 163, 231, 34, 8, SS_LEFT},
};

}  // namespace

const platform::DialogTemplate kOptionsTemplate = {
    IDD_OPTIONS,
    "CDDB Options",
    327,
    283,
    "MS Sans Serif",
    8,
    DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    kOptionsControls,
    sizeof kOptionsControls / sizeof kOptionsControls[0],
};

}  // namespace vcddb
