// The lookup's progress as an icon in the notification area.
#pragma once
#include "platform/ui.h"

namespace vcddb {

inline constexpr unsigned kTrayIconId = 100;
inline constexpr int kTrayTipLength = 63;

// The icon that TrayAdd and TrayUpdate show; none until the first lookup.
extern platform::IconHandle statusIcon;

// Each does nothing while Options has OPT_NO_TRAY; none reports a failure.
void TrayAdd(const char* tip);
void TrayUpdate(const char* tip);
void TrayRemove();

}  // namespace vcddb
