// The host's main window: a real top-level window of the class and title the
// driver looks for, which owns the notification-area icon.
#include <windows.h>

#include "platform/host_ui.h"
#include "platform/win32/ui_automation.h"

namespace platform {

namespace {

HWND Window(WindowHandle handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }

// The window does nothing of its own; it is there to be found.
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

WindowHandle RegisterWindow(const char* className, const char* title) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = HostWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = className;
  if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
  HWND window = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 400,
                                300, nullptr, nullptr, instance, nullptr);
  // The host is up: from now on its boxes may need answering.
  win32::StartFromEnvironment();
  return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

void UnregisterWindow(WindowHandle window) {
  if (window != 0) DestroyWindow(Window(window));
}

}  // namespace platform
