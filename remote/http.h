// The CDDB protocol over HTTP/1.0: each command a GET of RemoteHTTPPath on a
// connection of its own, to RemoteHTTPServer at port 80 or, with
// OPT_USE_PROXY, in absolute form to RemoteProxyServer at RemoteProxyPort.
#pragma once
#include "net/line_channel.h"

namespace vcddb {

struct HttpTarget {
  const char* name;
  int port;
  bool proxy;
  const char* setting;  // the name's key in the settings
};

// Where the requests go, as the settings say.
HttpTarget ChooseHttpTarget();

// Sends the query request for command and hello, both plain text, at protocol
// level. True when the response has the status 200 and the channel is at its
// body, the query answer's status line; false when the lookup ends here,
// told, logged and closed.
bool SendHttpQuery(LineChannel& channel, const HttpTarget& target, const char* command, const char* hello,
                   int level);

// Sends the read request on a new connection. True when the channel is at
// the body (the status of this response is not examined; a body without a
// status line loses its first line).
bool SendHttpRead(LineChannel& channel, const HttpTarget& target, const char* category, const char* discId,
                  const char* hello, int level);

}  // namespace vcddb
