// Who the driver is: the texts that name it to the user, to CDDB servers and
// in the entries it writes, and the host window and icons it looks for.
#pragma once

namespace vcddb {

inline constexpr const char* kDriverVersion = "1.07";
inline constexpr const char* kClientName = "VantrelCDPlayer(CDDB)";
// The caption of every message box the driver shows.
inline constexpr const char* kCaption = "Vantrel CD Player - CDDB driver";
inline constexpr const char* kHostWindowClass = "VANTREL_CD_CLASS";
inline constexpr const char* kHostWindowTitle = "Vantrel CD Player";
inline constexpr int kLocalQueryIconId = 103;
inline constexpr int kRemoteQueryIconId = 105;

}  // namespace vcddb
