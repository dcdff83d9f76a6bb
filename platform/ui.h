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
struct ModuleResources {
  const IconResource* icons;
  unsigned iconCount;
};

// Loads icon id from the module's resources; 0 when the module has no such
// icon or its data is not a valid icon.
IconHandle LoadModuleIcon(const ModuleResources* module, int id);
void FreeIcon(IconHandle icon);

// The top-level window with this class name and title, or 0.
WindowHandle FindTopWindow(const char* className, const char* title);
// A host makes its main window known; returns its handle.
WindowHandle RegisterWindow(const char* className, const char* title);
void UnregisterWindow(WindowHandle window);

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

// How boxes and dialogs are answered. The default is chosen from the process:
// a terminal when one is attached, headless otherwise. A host picks another.
enum class UiBackend { Terminal, Scripted, Headless };
void SetUiBackend(UiBackend backend);
UiBackend CurrentUiBackend();
// Script lines of user actions ("press 1", "yes", ...), one per line; they
// select the scripted backend. Returns false when the file cannot be read.
bool LoadUiScript(const char* path);
void AddUiScriptLine(const char* line);
// The answer a Yes/No box gets once the script has none left (a host's
// --yes or --no); it selects the scripted backend. OK boxes are answered OK.
void SetStandingAnswer(int yesOrNo);

}  // namespace platform
