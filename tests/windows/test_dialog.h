// A dialog template of every control kind, for the tests of the resource
// script and of dialogs on the real API.
#pragma once
#include "platform/ui.h"

namespace vcddb::test {

inline constexpr int kTestDialogId = 900;
inline constexpr int kTestCheck = 1000;
inline constexpr int kTestRadioA = 1001;
inline constexpr int kTestRadioB = 1002;
inline constexpr int kTestEdit = 1003;
inline constexpr int kTestCombo = 1004;
inline constexpr int kTestDropDown = 1005;
inline constexpr int kTestList = 1008;
inline constexpr int kTestApply = 1010;

extern const platform::DialogTemplate kTestDialog;
extern const platform::ModuleResources kTestModule;

}  // namespace vcddb::test
