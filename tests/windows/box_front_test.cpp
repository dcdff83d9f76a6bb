// Message boxes on the real desktop: where they open among the windows there.
// A program of its own, run while no other test has windows up (RUN_SERIAL):
// which window is in front is the desktop's, not this process's, to say.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui.h"

namespace {

// The box of this process that a person sees: visible, a dialog's class.
BOOL CALLBACK TakeBox(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) || std::strcmp(className, "#32770") != 0)
    return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// Another program's window in front of the desktop (the person turned to it
// while a lookup ran): Wine's notepad, until it is ended.
struct OtherProgramInFront {
  PROCESS_INFORMATION process{};
  bool started = false;

  OtherProgramInFront() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    char command[] = "notepad.exe";
    started = CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    for (int i = 0; started && i < 1000 && !InFront(); ++i) Sleep(10);
    // Done starting: nothing of it takes the front back later.
    if (started) WaitForInputIdle(process.hProcess, 5000);
    Sleep(300);
  }
  ~OtherProgramInFront() {
    if (!started) return;
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  bool InFront() const {
    DWORD owner = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    return owner == process.dwProcessId;
  }
};

TEST(WindowsBoxTest, MessageBoxesOpenInFrontOfThePlayersWindow) {
  // The driver's box comes to the front with the input, with or without the
  // player's window as its owner, whether the player's window or another
  // program's was in front, and stays no more above the rest than a box
  // does. (Wine brings a new box to the front by itself, so this holds the
  // outcome and its limit; MB_SETFOREGROUND is what asks Windows for it.)
  // Another thread looks at the box once it is up, then closes it.
  HWND player = CreateWindowExA(0, "STATIC", "Vantrel CD Player", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(player, nullptr);
  for (bool otherInFront : {false, true}) {
    for (HWND owner : {static_cast<HWND>(nullptr), player}) {
      SCOPED_TRACE(std::string(owner == nullptr ? "no owner" : "owned by the player's window") +
                   (otherInFront ? ", another program in front" : ", the player in front"));
      SetForegroundWindow(player);
      ASSERT_EQ(GetForegroundWindow(), player);
      std::optional<OtherProgramInFront> other;
      if (otherInFront) {
        other.emplace();
        ASSERT_TRUE(other->started && other->InFront()) << "notepad did not come to the front";
      }
      HWND box = nullptr, foreground = nullptr;
      bool inFront = false;
      LONG_PTR exStyle = 0;
      std::thread look([&] {
        for (int i = 0; i < 1000 && box == nullptr; ++i) {
          EnumWindows(TakeBox, reinterpret_cast<LPARAM>(&box));
          if (box == nullptr) Sleep(10);
        }
        if (box == nullptr) return;
        Sleep(100);  // as long as a person takes to see it
        foreground = GetForegroundWindow();
        exStyle = GetWindowLongPtrA(box, GWL_EXSTYLE);
        // Down the desktop's windows from the top: the box before the player's.
        for (HWND w = GetTopWindow(nullptr); w != nullptr && w != player; w = GetWindow(w, GW_HWNDNEXT))
          if (w == box) inFront = true;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
      });
      EXPECT_EQ(platform::ShowMessageBox(static_cast<platform::WindowHandle>(reinterpret_cast<std::uintptr_t>(owner)),
                                         "No entry found.", "Vantrel CD Player - CDDB driver", MB_OK),
                IDOK);
      look.join();
      ASSERT_NE(box, nullptr);
      char frontClass[64] = {};
      DWORD frontProcess = 0;
      GetClassNameA(foreground, frontClass, sizeof frontClass);
      GetWindowThreadProcessId(foreground, &frontProcess);
      EXPECT_EQ(foreground, box) << "the box does not have the input; a window of class " << frontClass
                                 << " of process " << frontProcess << " (this one: " << GetCurrentProcessId()
                                 << ") has it";
      EXPECT_TRUE(inFront) << "the box is behind the player's window";
      EXPECT_EQ(exStyle & WS_EX_TOPMOST, 0) << "the box stays above every other window";
    }
  }
  DestroyWindow(player);
}

}  // namespace
