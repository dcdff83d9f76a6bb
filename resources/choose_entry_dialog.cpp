// Template 105, "Choose entry".
#include "resources/dialogs.h"

namespace vcddb {

namespace {

using namespace platform;

// Tab goes from OK to Cancel to the list, in row order. LBS_USETABSTOPS makes the list expand tab
// characters into columns; without it, tab stops set for the list have no effect. The numbers of
// the list and the text also occur in the options template, which is fine because a control's
// number is looked up within its own dialog.
const DialogControl kChooseEntryControls[] = {
    {IDOK, ControlKind::DefaultPushButton, "OK", 239, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 239, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {IDC_ENTRY_INFO, ControlKind::Label,
     "The remote server couldn't find an exact match but returned these possible entries. Please select an "
     "entry from the list!",
     23, 20, 191, 18, SS_LEFT | WS_GROUP},
    {IDC_ENTRY_LIST, ControlKind::ListBox, "", 16, 65, 208, 130,
     LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    {IDC_STATIC, ControlKind::GroupBox, "Information", 7, 7, 224, 40, BS_GROUPBOX},
    {IDC_STATIC, ControlKind::GroupBox, "Possible entries", 7, 53, 224, 149, BS_GROUPBOX},
};

}  // namespace

// The control count comes from the array, so a new row needs no change here. The size does need
// care: OK and Cancel end at 239 + 50 = 289, which leaves a margin of 7 in the width of 296.
const DialogTemplate kChooseEntryTemplate = {
    kChooseEntryDialog,
    "Choose entry",
    296,
    209,
    "MS Sans Serif",
    8,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    kChooseEntryControls,
    sizeof kChooseEntryControls / sizeof kChooseEntryControls[0],
};

}  // namespace vcddb
