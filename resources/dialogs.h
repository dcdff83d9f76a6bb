// The module's dialog templates and the ids of their controls, kept once as
// data for every UI backend (and for the Windows resource script).
#pragma once
#include "platform/ui.h"

namespace vcddb {

// "Choose entry": the inexact matches of a remote query.
inline constexpr int kChooseEntryDialog = 105;
inline constexpr int IDC_ENTRY_LIST = 1008;
extern const platform::DialogTemplate kChooseEntryTemplate;

}  // namespace vcddb
