// Submitting the current entry to the CDDB repository by mail over SMTP.
#pragma once
#include "remote/line_transport.h"

namespace vcddb {

// DBInternetSend: asks, checks the entry, and mails it to the repository;
// every outcome is told in a box, most of them owned by window.
void InternetSend(platform::WindowHandle window);

// The repository's submission mailbox; used only in RCPT TO.
inline constexpr const char* REPOSITORY_ADDRESS = "cddb-submit@vantrel.example";

// The SMTP server's port, fixed by the protocol.
inline constexpr unsigned short kSmtpPort = 25;

// Sends one SMTP line: text and CR LF. Logs it as SendString does and has the
// same contract: 1, or -1 after logging the failure and closing the socket.
int SendSmtpLine(SocketHandle& socket, const char* text);

}  // namespace vcddb
