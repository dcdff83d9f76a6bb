// Submitting the current entry to the CDDB repository by mail over SMTP.
#pragma once
#include "platform/ui.h"

namespace vcddb {

// The SMTP server's port, fixed by the protocol.
inline constexpr unsigned short kSmtpPort = 25;

// DBInternetSend: asks, checks the entry, and mails it to the repository;
// every outcome is told in a box, most of them owned by window.
void InternetSend(platform::WindowHandle window);

}  // namespace vcddb
