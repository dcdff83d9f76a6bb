// The module's dialog templates and the numbers of their controls, as a
// resource header names them.
#pragma once
#include "platform/ui.h"

namespace vcddb {

// "CDDB Options", template 100.
inline constexpr int IDD_OPTIONS = 100;
inline constexpr int IDC_AUTO_LOCAL = 1000;
inline constexpr int IDC_AUTO_REMOTE = 1001;
inline constexpr int IDC_STORE_LOCAL = 1002;
inline constexpr int IDC_PATH = 1003;
inline constexpr int IDC_TYPE = 1004;
inline constexpr int IDC_SERVER = 1005;
inline constexpr int IDC_PORT = 1006;
inline constexpr int IDC_NO_TRAY = 1007;
inline constexpr int IDC_TIMEOUT = 1008;
inline constexpr int IDC_EMAIL_ADDRESS = 1009;
inline constexpr int IDC_EMAIL_SERVER = 1010;
inline constexpr int IDC_STORE_RESULT = 1011;
inline constexpr int IDC_USE_HTTP = 1012;
inline constexpr int IDC_USE_PROXY = 1013;
inline constexpr int IDC_HTTP_SERVER = 1014;
inline constexpr int IDC_PROXY_SERVER = 1015;
inline constexpr int IDC_HTTP_PATH = 1016;
inline constexpr int IDC_PROXY_PORT = 1017;
// Below the controls above, for today's CDDB service: protocol level 6, the
// way a submission goes, and whether it is only a test.
inline constexpr int IDC_PROTOCOL_LEVEL_6 = 1018;
inline constexpr int IDC_SUBMIT_METHOD = 1019;
inline constexpr int IDC_SUBMIT_TEST = 1020;
extern const platform::DialogTemplate kOptionsTemplate;

// "Choose entry", template 105: the inexact matches of a remote query.
inline constexpr int kChooseEntryDialog = 105;
inline constexpr int IDC_ENTRY_LIST = 1008;
// The information text, which tells when a long list was cut.
inline constexpr int IDC_ENTRY_INFO = 1009;
extern const platform::DialogTemplate kChooseEntryTemplate;

}  // namespace vcddb
