// The "Choose entry" dialog: the candidates of matchList, and the one the
// user picks in selectedCandidate.
#pragma once
#include <cstdint>

#include "platform/ui.h"
#include "resources/dialogs.h"

namespace vcddb {

// The procedure of template 105. Lists matchList's candidates as
// "category<TAB>title" with the first selected, and tells in the information
// text when the server sent more than the list kept; OK (or a double-click)
// makes the selected one selectedCandidate and ends with IDOK, Cancel ends
// with IDCANCEL. TRUE for WM_INITDIALOG and every WM_COMMAND, FALSE otherwise.
std::intptr_t ChooseEntryDlgProc(platform::WindowHandle dialog, unsigned message, std::uintptr_t wParam,
                                 std::intptr_t lParam);

}  // namespace vcddb
