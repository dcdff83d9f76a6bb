// Submitting the current entry by HTTP POST, as today's CDDB service takes
// submissions: to SubmitURL (RemoteHTTPServer's /~cddb/submit.cgi when it is
// empty), directly or through the HTTP proxy.
#pragma once
#include <string>

#include "net/http_message.h"
#include "platform/ui.h"

namespace vcddb {

// Where the submission goes: SubmitURL taken apart, or the default.
struct SubmitTarget {
  std::string host;
  int port = kHttpPort;
  std::string path;
};

// SubmitURL, "http://host[:port][/path]" (the scheme without regard to
// case), or the default when it is empty. False for anything else: another
// scheme (the driver speaks no TLS), no host, a port that is no number of 1
// to 65535.
bool ParseSubmitUrl(const char* url, SubmitTarget& target);

// The entry, checked already and fit to send under discId: its revision
// raised, posted with the headers the service reads (Category, Discid,
// User-Email, Submit-Mode, Charset), and the service's answer shown. Every
// outcome is told in a box owned by window, as the mail's are.
void SubmitByHttp(platform::WindowHandle window, const char* discId);

}  // namespace vcddb
