// Arbitrary bytes as what an SMTP server sends, read reply by reply through
// the line layer over a socket pair. The server's end shuts its sending side
// behind its bytes, so every wait ends at once.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/line_channel.h"
#include "settings/settings.h"
#include "submit/smtp_reply.h"
#include "fuzz/common/served_bytes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No log: its directory cannot exist below a file.
  setenv("XDG_STATE_HOME", "/dev/null/vantrel-fuzz", 1);
  vcddb::DriverSettings.LOGFILE = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vcddb;
  if (size > 200000) return 0;
  int serverEnd = -1;
  const int driverEnd = fuzz::ServeBytes(std::string_view(reinterpret_cast<const char*>(data), size), serverEnd);
  if (driverEnd < 0) return 0;

  DriverSettings.RemoteTimeout = 1;
  LineChannel smtp(kSmtpLineEnd);
  smtp.socket = SocketHandle(driverEnd);
  StartDeadline(smtp);
  SmtpReply reply;
  std::size_t lines = 0;
  while (ReadReply(smtp, reply)) {
    // What the reader promises: a whole reply of at least one line, its last
    // line within the line buffer and without a continuation mark.
    if (!reply.complete || reply.lines < 1) __builtin_trap();
    if (reply.last.size() > 1023) __builtin_trap();
    if (reply.last.size() >= 4 && reply.last[3] == '-') __builtin_trap();
    lines += static_cast<std::size_t>(reply.lines);
    if (lines > size) __builtin_trap();  // each line took at least its LF
  }
  if (smtp.socket.valid()) __builtin_trap();  // a failed read leaves it closed
  close(serverEnd);
  return 0;
}
