// The user interface on user32 and shell32, one call for one call: message
// boxes, the module's icons and dialog templates, window placement and the
// notification area. What only a host does (its main window, answering boxes
// from a script) is in host_window.cpp and ui_automation.cpp, outside the
// module.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <exception>

#include "platform/ui.h"
#include "platform/win32/module_instance.h"

namespace platform {

namespace {

HWND Window(WindowHandle handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }
WindowHandle Handle(HWND window) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window)); }
HICON Icon(IconHandle handle) { return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(handle)); }

HINSTANCE moduleInstance = nullptr;

// What DialogBoxParamA carries to the procedure: ours, the caller's param,
// and what the procedure threw.
struct DialogContext {
  DialogProc proc;
  std::intptr_t param;
  std::exception_ptr thrown;
};

// The procedure's exceptions (out of memory, in the driver's procedures) must
// not unwind through user32's frames, which were not built to be unwound: the
// dialog is ended, and ShowModalDialog throws it again once DialogBoxParamA
// has returned, so the export's guard turns it into the export's failure.
INT_PTR Call(DialogContext& context, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return context.proc(Handle(dialog), message, wParam, lParam);
  } catch (...) {
    if (!context.thrown) context.thrown = std::current_exception();
    EndDialog(dialog, -1);
    return TRUE;
  }
}

INT_PTR CALLBACK DialogTrampoline(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* context = reinterpret_cast<DialogContext*>(lParam);
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    return Call(*context, dialog, message, wParam, context->param);
  }
  auto* context = reinterpret_cast<DialogContext*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (context == nullptr) return FALSE;  // the messages before WM_INITDIALOG
  // After a throw the dialog is on its way out: its procedure is not called again.
  if (context->thrown) return FALSE;
  return Call(*context, dialog, message, wParam, lParam);
}

LRESULT ItemMessage(WindowHandle dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendDlgItemMessageA(Window(dialog), id, message, wParam, lParam);
}

}  // namespace

namespace win32 {

HINSTANCE ModuleInstance() { return moduleInstance != nullptr ? moduleInstance : GetModuleHandleA(nullptr); }
void SetModuleInstance(HINSTANCE instance) { moduleInstance = instance; }

}  // namespace win32

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned type) {
  // In front, with the input, when it opens, owned or not: otherwise the
  // system may open it inactive, behind the window that has the input (the
  // player's, or that of the program the person turned to during a lookup).
  // No more than that: not above every other window (MB_TOPMOST), nor
  // holding up the rest of the desktop (MB_SYSTEMMODAL).
  return MessageBoxA(Window(owner), text, caption, type | MB_SETFOREGROUND);
}

IconHandle LoadModuleIcon(const ModuleResources* module, int id) {
  if (module == nullptr) return 0;
  // LoadImage without LR_SHARED: an icon of the driver's own, which FreeIcon
  // may destroy (LoadIcon's are shared, never to be destroyed), and at the
  // tray's small size, the size the resources are drawn in, not stretched to
  // the large one.
  return Handle(reinterpret_cast<HWND>(LoadImageA(win32::ModuleInstance(), MAKEINTRESOURCEA(id), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                  LR_DEFAULTCOLOR)));
}

void FreeIcon(IconHandle icon) {
  if (icon != 0) DestroyIcon(Icon(icon));
}

WindowHandle FindTopWindow(const char* className, const char* title) {
  return Handle(FindWindowA(className, title));
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

bool WindowRect(WindowHandle window, Rect& rect) {
  RECT r{};
  if (!GetWindowRect(Window(window), &r)) return false;
  rect = {r.left, r.top, r.right, r.bottom};
  return true;
}

bool MoveWindowTo(WindowHandle window, int left, int top) {
  return SetWindowPos(Window(window), HWND_TOP, left, top, 0, 0, SWP_NOSIZE) != 0;
}

bool NotifyIcon(std::uint32_t message, const NotifyIconData& data) {
  static_assert(sizeof(NotifyIconData) == NOTIFYICONDATAA_V1_SIZE);
  NOTIFYICONDATAA record{};
  record.cbSize = NOTIFYICONDATAA_V1_SIZE;
  record.hWnd = Window(data.hWnd);
  record.uID = data.uID;
  record.uFlags = data.uFlags;
  record.uCallbackMessage = data.uCallbackMessage;
  record.hIcon = Icon(data.hIcon);
  std::memcpy(record.szTip, data.szTip, sizeof data.szTip);
  return Shell_NotifyIconA(message, &record) != 0;
}

// Boxes and dialogs here are windows on the desktop, and the desktop always
// has someone to answer them: the person at it, or, in a host run from a
// script or with VANTREL_UI=headless, the host's thread that clicks for one
// (ui_automation.cpp, which the module never holds). Either way the module
// shows them as a person would see them; it is never headless.
UiBackend CurrentUiBackend() { return UiBackend::Terminal; }

std::intptr_t ShowModalDialog(const ModuleResources* module, int templateId, WindowHandle owner, DialogProc proc,
                              std::intptr_t param) {
  if (module == nullptr || proc == nullptr) return -1;
  DialogContext context{proc, param, nullptr};
  const INT_PTR end = DialogBoxParamA(win32::ModuleInstance(), MAKEINTRESOURCEA(templateId), Window(owner),
                                      DialogTrampoline, reinterpret_cast<LPARAM>(&context));
  if (context.thrown) std::rethrow_exception(context.thrown);
  return end;
}

bool EndModalDialog(WindowHandle dialog, std::intptr_t result) { return EndDialog(Window(dialog), result) != 0; }

std::intptr_t SendDialogCommand(WindowHandle dialog, int id, unsigned notification) {
  HWND control = GetDlgItem(Window(dialog), id);
  return SendMessageA(Window(dialog), WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(control));
}

WindowHandle ActiveWindow() { return Handle(GetActiveWindow()); }

bool SetItemText(WindowHandle dialog, int id, const char* text) {
  return SetDlgItemTextA(Window(dialog), id, text) != 0;
}

int GetItemText(WindowHandle dialog, int id, char* text, int size) {
  if (size <= 0) return 0;
  text[0] = '\0';
  return static_cast<int>(GetDlgItemTextA(Window(dialog), id, text, size));
}

bool SetItemCheck(WindowHandle dialog, int id, int state) {
  return CheckDlgButton(Window(dialog), id, static_cast<UINT>(state)) != 0;
}

int ItemCheck(WindowHandle dialog, int id) { return static_cast<int>(IsDlgButtonChecked(Window(dialog), id)); }

int ListAddItem(WindowHandle dialog, int id, const char* text) {
  return static_cast<int>(ItemMessage(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int ListSelect(WindowHandle dialog, int id, int index) {
  return static_cast<int>(ItemMessage(dialog, id, LB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int ListSelection(WindowHandle dialog, int id) { return static_cast<int>(ItemMessage(dialog, id, LB_GETCURSEL, 0, 0)); }
int ListCount(WindowHandle dialog, int id) { return static_cast<int>(ItemMessage(dialog, id, LB_GETCOUNT, 0, 0)); }

bool ListSetTabStops(WindowHandle dialog, int id, int count, const int* stops) {
  return ItemMessage(dialog, id, LB_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(stops)) != 0;
}

int ComboAddItem(WindowHandle dialog, int id, const char* text) {
  return static_cast<int>(ItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int ComboSelect(WindowHandle dialog, int id, int index) {
  return static_cast<int>(ItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int ComboSelection(WindowHandle dialog, int id) { return static_cast<int>(ItemMessage(dialog, id, CB_GETCURSEL, 0, 0)); }

}  // namespace platform
