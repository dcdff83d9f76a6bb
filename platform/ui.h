// User interface: message boxes, icons, the host window, window placement and
// the notification area.
#pragma once
#include <cstdint>

namespace platform {

// Handles are 32-bit values, as on the 32-bit platform the driver was made for;
// 0 is none.
using WindowHandle = std::uint32_t;
using IconHandle = std::uint32_t;

// Message box buttons and answers, with the platform's numbers. An
// implementation that includes the system's own header first keeps its macros.
#ifndef IDOK
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
#endif

// Shows a modal message box and returns the button that dismissed it. Owner may
// be 0. The answer comes from the active backend: a terminal, a script, or the
// default button (OK; No for a Yes/No question) when there is neither.
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned type);

// An icon resource of a module: its number and its .ico data.
struct IconResource {
  int id;
  const unsigned char* data;
  unsigned size;
};
struct DialogTemplate;  // the dialog section below
struct ModuleResources {
  const IconResource* icons;
  unsigned iconCount;
  const DialogTemplate* const* dialogs;  // each template once, found by its id
  unsigned dialogCount;
};

// Loads icon id from the module's resources; 0 when the module has no such
// icon or its data is not a valid icon.
IconHandle LoadModuleIcon(const ModuleResources* module, int id);
void FreeIcon(IconHandle icon);

// The top-level window with this class name and title, or 0.
WindowHandle FindTopWindow(const char* className, const char* title);

struct Rect {
  int left, top, right, bottom;
};
int ScreenWidth();
int ScreenHeight();
bool WindowRect(WindowHandle window, Rect& rect);
// Moves the window, keeping its size, and brings it to the top.
bool MoveWindowTo(WindowHandle window, int left, int top);

// The notification-area record in its first form: 88 bytes.
#ifndef NIF_ICON
inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;
inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_MODIFY = 1;
inline constexpr std::uint32_t NIM_DELETE = 2;
#endif
struct NotifyIconData {
  std::uint32_t cbSize;
  WindowHandle hWnd;
  std::uint32_t uID;
  std::uint32_t uFlags;
  std::uint32_t uCallbackMessage;
  IconHandle hIcon;
  char szTip[64];
};
static_assert(sizeof(NotifyIconData) == 88, "the first form of the record is 88 bytes");

bool NotifyIcon(std::uint32_t message, const NotifyIconData& data);

// How boxes and dialogs are answered: on a terminal, from a script, or
// headless, with nobody to answer them (each box gets its default). The host
// chooses (platform/host_ui.h); without its choice, a terminal when one is
// attached, headless otherwise. On Windows they are windows on the desktop,
// which always has someone to answer them (a person, or the host's thread
// that clicks for one): Terminal there.
enum class UiBackend { Terminal, Scripted, Headless };
UiBackend CurrentUiBackend();

}  // namespace platform

// ---------------------------------------------------------------------------
// Dialogs: a template (data) and a dialog procedure, shaped like the Win32
// calls so that a Win32 backend maps each one onto its counterpart
// (DialogBoxParam, SetDlgItemText, GetDlgItemText, CheckDlgButton,
// IsDlgButtonChecked, LB_/CB_ messages, EndDialog, SendMessage WM_COMMAND).

namespace platform {

// Window messages and notifications that dialog procedures see.
#ifndef WM_INITDIALOG
inline constexpr unsigned WM_INITDIALOG = 0x0110;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned LBN_SELCHANGE = 1;
inline constexpr unsigned LBN_DBLCLK = 2;
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr unsigned CBN_EDITCHANGE = 5;
inline constexpr unsigned EN_CHANGE = 0x0300;
inline constexpr int LB_ERR = -1;
inline constexpr int CB_ERR = -1;
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
#endif

// The first handle given to a dialog; below it are the registered windows.
inline constexpr WindowHandle kFirstDialogHandle = 0x10000;

// The parts of a WM_COMMAND wParam: control id (low word), notification
// (high word).
inline constexpr std::uintptr_t CommandParam(int id, unsigned notification) {
  return (static_cast<std::uintptr_t>(notification & 0xFFFF) << 16) | static_cast<std::uintptr_t>(id & 0xFFFF);
}
inline constexpr int CommandId(std::uintptr_t wParam) { return static_cast<int>(static_cast<std::int16_t>(wParam & 0xFFFF)); }
inline constexpr unsigned CommandNotification(std::uintptr_t wParam) { return static_cast<unsigned>((wParam >> 16) & 0xFFFF); }

// The window styles a template uses, with the platform's bit values, so that
// the same table can be written out as a resource script.
#ifndef WS_TABSTOP
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t DS_MODALFRAME = 0x0080;
inline constexpr std::uint32_t LBS_NOTIFY = 0x0001;
inline constexpr std::uint32_t LBS_USETABSTOPS = 0x0080;
inline constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr std::uint32_t CBS_DROPDOWN = 0x0002;
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr std::uint32_t SS_LEFT = 0x0000;
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x0003;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x0009;
inline constexpr std::uint32_t BS_GROUPBOX = 0x0007;
#endif
inline constexpr int IDC_STATIC = -1;

// The kinds of control a template holds (the window classes of a resource
// script: BUTTON in its several styles, EDIT, STATIC, LISTBOX, COMBOBOX).
enum class ControlKind {
  PushButton,
  DefaultPushButton,
  CheckBox,
  RadioButton,
  GroupBox,
  Label,    // static text
  Edit,
  ListBox,
  ComboBox,      // drop-down with an edit field
  DropDownList,  // drop-down without typing
};

// One control of a template; position and size in dialog units.
struct DialogControl {
  int id;
  ControlKind kind;
  const char* text;
  short x, y, cx, cy;
  std::uint32_t style;  // the full style: kind bits, WS_TABSTOP, WS_GROUP, ...
};

struct DialogTemplate {
  int id;
  const char* caption;
  short cx, cy;  // dialog units
  const char* fontName;
  int fontSize;
  std::uint32_t style;
  const DialogControl* controls;
  unsigned controlCount;
};

// The dialog procedure: TRUE (1) for a message it handled, FALSE (0) for
// one left to the platform's default handling.
using DialogProc = std::intptr_t (*)(WindowHandle dialog, unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

// Shows dialog templateId of module modally, with proc as its procedure and
// param as the WM_INITDIALOG lParam, and returns the code given to
// EndModalDialog; -1 when the dialog cannot be shown (no such template).
// Enter presses the default push button, Esc and the close box send IDCANCEL.
// The backend that answers it is the one that answers message boxes:
//  - terminal: a form on the controlling terminal that a person fills in
//    (Tab/Shift-Tab in template order, Space, F4 opens a list, Enter presses
//    the focused or the default button, Esc cancels); a terminal that cannot
//    draw it gets a line on stderr and the dialog ends with -1, not shown;
//  - scripted: the script's actions, one a line, played in order:
//      check ID | uncheck ID          click a check box into that state
//      set ID TEXT                    type TEXT into an edit field or combo box
//      select ID N                    pick item N (from 1) of a list or combo
//      double-click ID [N]            double-click item N, or the selected one
//      press ID                       click a push button
//      close                          the close box (IDCANCEL)
//    and, while a message box of the dialog is up, "ok", "yes" or "no".
//    An action the dialog cannot take (no such control, wrong kind, no such
//    item, unknown verb) is an error: it is written to stderr naming the
//    action, the rest of the script is dropped and the dialog is cancelled.
//    When the script runs out, the standing choice answers (see
//    SetStandingChoice); without one the default button is pressed on the
//    dialog as it stands;
//  - headless: the dialog's caption, texts and list items go to stderr and
//    the default button is pressed on the initial state.
// A dialog that stays open after its default button was pressed for it is
// sent IDCANCEL, and ended with -1 when even that does not close it.
std::intptr_t ShowModalDialog(const ModuleResources* module, int templateId, WindowHandle owner, DialogProc proc,
                              std::intptr_t param);
// Ends the dialog once its procedure returns; result goes to ShowModalDialog.
bool EndModalDialog(WindowHandle dialog, std::intptr_t result);
// Sends the dialog WM_COMMAND for control id with the notification, as the
// control itself would; returns the procedure's answer.
std::intptr_t SendDialogCommand(WindowHandle dialog, int id, unsigned notification);
// The window that has the input: the innermost open dialog, or 0.
WindowHandle ActiveWindow();

bool SetItemText(WindowHandle dialog, int id, const char* text);
// Copies at most size - 1 characters and a NUL; returns the number copied.
int GetItemText(WindowHandle dialog, int id, char* text, int size);
bool SetItemCheck(WindowHandle dialog, int id, int state);
int ItemCheck(WindowHandle dialog, int id);

// List boxes (LB_ADDSTRING, LB_SETCURSEL, LB_GETCURSEL, LB_GETCOUNT,
// LB_SETTABSTOPS). Indexes count from 0; LB_ERR for none.
int ListAddItem(WindowHandle dialog, int id, const char* text);
int ListSelect(WindowHandle dialog, int id, int index);  // -1 clears the selection
int ListSelection(WindowHandle dialog, int id);
int ListCount(WindowHandle dialog, int id);
// Tab stops in dialog units; a single value sets a stop every that many units.
bool ListSetTabStops(WindowHandle dialog, int id, int count, const int* stops);

// Combo boxes and drop-down lists (CB_ADDSTRING, CB_SETCURSEL, CB_GETCURSEL);
// the edit field of a combo box is its item text.
int ComboAddItem(WindowHandle dialog, int id, const char* text);
int ComboSelect(WindowHandle dialog, int id, int index);
int ComboSelection(WindowHandle dialog, int id);

}  // namespace platform
