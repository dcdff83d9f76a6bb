/*
 * Runs the dialog in which the user picks one of several inexact matches. Initialisation walks
 * matchList and adds one list box row per candidate, so row numbers equal list positions. OK turns
 * the selected row back into a candidate by the same walk and leaves it in selectedCandidate for
 * the code that opened the dialog. Both walks move the list's shared cursor.
 */
#include "remote/choose_entry.h"

#include <cstdio>

#include "remote/match_list.h"
#include "ui/small_services.h"

namespace vcddb {

namespace {

constexpr int kItemTextSize = 300;
constexpr int kTabStopUnits = 40;

}  // namespace

std::intptr_t ChooseEntryDlgProc(platform::WindowHandle dialog, unsigned message, std::uintptr_t wParam,
                                 std::intptr_t) {
  if (message == platform::WM_INITDIALOG) {
    CenterWindow(dialog);
    const int stops[1] = {kTabStopUnits};
    platform::ListSetTabStops(dialog, IDC_ENTRY_LIST, 1, stops);
    if (matchList != nullptr) {
      for (MatchCandidate* c = FirstMatch(matchList); c != nullptr; c = NextMatch(matchList)) {
        // Holds the longest row: 31 characters of category, a tab, 255 of title and the NUL make
        // 288 bytes.
        char item[kItemTextSize];
        std::snprintf(item, sizeof item, "%s\t%s", c->category, c->discTitle);
        platform::ListAddItem(dialog, IDC_ENTRY_LIST, item);
      }
    }
    platform::ListSelect(dialog, IDC_ENTRY_LIST, 0);
    // With 100 candidates kept and 20 dropped, the text speaks of 120 entries and the first 100.
    if (matchList != nullptr && matchList->dropped > 0) {
      char info[160];
      std::snprintf(info, sizeof info,
                    "The server returned %d possible entries; only the first %d are listed. Please select one!",
                    matchList->count + matchList->dropped, matchList->count);
      platform::SetItemText(dialog, IDC_ENTRY_INFO, info);
    }
    return 1;
  }
  if (message != platform::WM_COMMAND) return 0;

  const int id = platform::CommandId(wParam);
  const unsigned notification = platform::CommandNotification(wParam);
  if (id == IDC_ENTRY_LIST && notification == platform::LBN_DBLCLK) {
    // Sends the dialog its own OK command, so a double-click takes the same path as the button.
    platform::SendDialogCommand(dialog, platform::IDOK, platform::BN_CLICKED);
  } else if (id == platform::IDOK) {
    // The list box keeps the list's order, so an index is a position in it;
    // no selection (LB_ERR) walks past the end and leaves no candidate.
    int index = platform::ListSelection(dialog, IDC_ENTRY_LIST);
    MatchCandidate* chosen = nullptr;
    if (matchList != nullptr && index >= 0) {
      chosen = FirstMatch(matchList);
      // Index 2 takes two steps from the first candidate and ends on the third.
      for (int i = 0; i < index && chosen != nullptr; ++i) chosen = NextMatch(matchList);
    }
    // Can be nullptr although the dialog ends with IDOK, so that result alone does not prove a
    // choice.
    selectedCandidate = chosen;
    platform::EndModalDialog(dialog, platform::IDOK);
  } else if (id == platform::IDCANCEL) {
    platform::EndModalDialog(dialog, platform::IDCANCEL);
  }
  return 1;
}

}  // namespace vcddb
