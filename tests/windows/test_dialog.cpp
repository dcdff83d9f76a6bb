/*
 * Builds one constant dialog out of nested tables: the control array feeds the template, a pointer
 * table holds the template, and the module record points to that table. Each level stores only a
 * pointer to the one below, so all of them have static storage.
 */
#include "tests/windows/test_dialog.h"

namespace vcddb::test {

namespace {
using platform::ControlKind;
// Array order is the dialog's tab order. WS_GROUP on the first radio button alone puts both in one
// group, so checking one clears the other. The quotes and backslash in the first caption need
// escaping in a resource script.
const platform::DialogControl kControls[] = {
    {kTestCheck, ControlKind::CheckBox, "&Use \"local\" C:\\cddb", 7, 7, 120, 10,
     platform::BS_AUTOCHECKBOX | platform::WS_TABSTOP},
    {kTestRadioA, ControlKind::RadioButton, "&Windows", 7, 20, 60, 10,
     platform::BS_AUTORADIOBUTTON | platform::WS_GROUP | platform::WS_TABSTOP},
    {kTestRadioB, ControlKind::RadioButton, "U&nix", 70, 20, 60, 10, platform::BS_AUTORADIOBUTTON},
    {platform::IDC_STATIC, ControlKind::Label, "Path:", 7, 35, 30, 8, platform::SS_LEFT},
    {kTestEdit, ControlKind::Edit, "", 40, 33, 120, 12,
     platform::ES_AUTOHSCROLL | platform::WS_BORDER | platform::WS_TABSTOP},
    {kTestCombo, ControlKind::ComboBox, "", 7, 50, 100, 60,
     platform::CBS_DROPDOWN | platform::WS_VSCROLL | platform::WS_TABSTOP},
    {kTestDropDown, ControlKind::DropDownList, "", 110, 50, 60, 60,
     platform::CBS_DROPDOWNLIST | platform::WS_VSCROLL | platform::WS_TABSTOP},
    {platform::IDC_STATIC, ControlKind::GroupBox, "Matches", 4, 66, 180, 60, platform::BS_GROUPBOX},
    {kTestList, ControlKind::ListBox, "", 7, 76, 170, 45,
     platform::LBS_NOTIFY | platform::LBS_USETABSTOPS | platform::WS_VSCROLL | platform::WS_BORDER |
         platform::WS_TABSTOP},
    {1, ControlKind::DefaultPushButton, "OK", 30, 132, 50, 14, platform::BS_DEFPUSHBUTTON | platform::WS_TABSTOP},
    {2, ControlKind::PushButton, "Cancel", 85, 132, 50, 14, platform::BS_PUSHBUTTON | platform::WS_TABSTOP},
    {kTestApply, ControlKind::PushButton, "&Apply", 140, 132, 40, 14, platform::BS_PUSHBUTTON | platform::WS_TABSTOP},
};
}  // namespace

// The count is taken from the array, 12 here, so it follows added controls.
const platform::DialogTemplate kTestDialog = {
    kTestDialogId, "Test dialog", 188, 152, "MS Sans Serif", 8,
    platform::DS_MODALFRAME | platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU,
    kControls, sizeof kControls / sizeof kControls[0]};

namespace {
const platform::DialogTemplate* const kDialogs[] = {&kTestDialog};
}

// The final 1 is written by hand and must match the number of entries in kDialogs.
const platform::ModuleResources kTestModule = {nullptr, 0, kDialogs, 1};

}  // namespace vcddb::test
