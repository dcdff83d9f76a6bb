#include "submit/http_submit.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/disc_record.h"
#include "core/fixed_text.h"
#include "core/text_charset.h"
#include "localdb/entry_writer.h"
#include "net/connection.h"
#include "net/http_message.h"
#include "net/line_channel.h"
#include "platform/net.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "submit/submission.h"

namespace vcddb {

namespace {

// The entry's body and the Charset it goes with. The service knows two
// character sets, UTF-8 and ISO-8859-1 (its default). Windows-1252 text
// with one of the characters ISO-8859-1 lacks (the euro sign and the curly
// quotes of 0x80 to 0x9F) would arrive as control characters: it is sent as
// UTF-8, which holds them.
const char* BodyCharset(std::string& body) {
  std::string_view charset = RecordCharset();
  if (charset == "UTF-8") return "UTF-8";
  if (charset == "windows-1252") {
    WriteLog("The entry is in windows-1252; it is sent as UTF-8");
    body = Windows1252ToUtf8(body);
    return "UTF-8";
  }
  return "ISO-8859-1";
}

// "host" or "host:port", as the Host field and an absolute URL name it.
std::string Authority(const SubmitTarget& target) {
  std::string authority = EncodeUrlPart(target.host);
  if (target.port != kHttpPort) authority += ":" + std::to_string(target.port);
  return authority;
}

// The service's answer: the status line of the response, its header, and
// the first line of the body, the CDDB answer ("200 OK, submission has been
// sent."). Each ending is told; a line that does not come is the line
// layer's to log, and is not told, as in the mail's exchange.
// The POST has gone out whole by then: an answer that does not come leaves
// it unknown whether the service took the entry.
void TakeAnswer(LineChannel& http, platform::WindowHandle window) {
  char line[kStatusLineSize];
  if (GetString(http, line, kStatusLineSize, 0) == 0) return TellUnconfirmed("the service");
  if (!HttpStatusIs200(line)) {
    WriteLog("POST failed: %s", line);
    TellAnswer(window, OutcomeWord::Refused,
               "Submission failed: the server answered " + QuoteServerText(line) + " (SubmitURL)", line, true);
    return;
  }
  if (!SkipHttpHeader(http, line) || GetString(http, line, kStatusLineSize, 0) == 0)
    return TellUnconfirmed("the service");
  http.socket.Close();
  if (line[0] != '2') {
    WriteLog("Submission refused: %s", line);
    TellAnswer(window, OutcomeWord::Refused, "The server refused the entry: " + QuoteServerText(line), line, true);
    return;
  }
  WriteLog("Submission accepted: %s", line);
  const std::string said = SubmitsForReal() ? "The server says: "
                                            : "as a test only (SubmitMode=test): the server checked it and added "
                                              "nothing. The server says: ";
  SetOutcome(OutcomeWord::Submitted, said + QuoteServerText(line));
  SetServerAnswer(line);
  Box(window, ((SubmitsForReal() ? "Entry submitted! " : "Entry submitted ") + said + QuoteServerText(line)).c_str());
}

}  // namespace

bool ParseSubmitUrl(const char* url, SubmitTarget& target) {
  std::string_view text = url;
  if (text.empty()) {
    target = {DriverSettings.RemoteHTTPServer, kHttpPort, kDefaultSubmitPath};
    return target.host[0] != '\0';
  }
  constexpr std::string_view kScheme = "http://";
  if (!StartsWithNoCase(text, kScheme)) return false;
  text.remove_prefix(kScheme.size());
  std::size_t slash = text.find('/');
  std::string_view authority = text.substr(0, slash);
  target.path = slash == std::string_view::npos ? "/" : std::string(text.substr(slash));
  target.port = kHttpPort;
  std::size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    target.port = std::atoi(std::string(digits).c_str());
    if (target.port < 1 || target.port > 65535) return false;
    authority = authority.substr(0, colon);
  }
  target.host.assign(authority);
  return !target.host.empty() && target.host.find('@') == std::string::npos;
}

void SubmitByHttp(platform::WindowHandle window, const char* discId) {
  SubmitTarget target;
  if (!ParseSubmitUrl(DriverSettings.SubmitURL, target)) {
    WriteLog("Illegal submission URL: %s", DriverSettings.SubmitURL);
    Tell(window, OutcomeWord::Failed,
         "The submission URL (SubmitURL) can't be used: it must be empty or of the form http://host[:port]/path");
    return;
  }

  ++DiscRecord.revision;
  // The entry as the mail's body carries it, with LF line ends on every
  // platform.
  std::string body;
  WriteEntry(body, false, "\n");
  const char* charset = BodyCharset(body);

  if (!StartNetworkOrTell()) return;
  NetSession session;
  WriteLog("Send HTTP");

  // Through the proxy the request names the whole URL; directly, the path.
  const bool proxy = (DriverSettings.Options & OPT_USE_PROXY) != 0;
  const char* server = proxy ? DriverSettings.RemoteProxyServer : target.host.c_str();
  const int port = proxy ? DriverSettings.RemoteProxyPort : target.port;
  LineChannel http(kHttpLineEnd);
  if (!OpenSocket(http)) return;
  if (!ConnectOrTell(http, server, port,
                     proxy                             ? "RemoteProxyServer"
                     : DriverSettings.SubmitURL[0] != '\0' ? "SubmitURL"
                                                         : "RemoteHTTPServer",
                     window))
    return;
  WriteLog(proxy ? "Connected to proxy %s" : "Connected to %s", server);

  const std::string path = EncodeUrlPart(target.path);
  const std::vector<std::string> head = {
      "POST " + (proxy ? "http://" + Authority(target) + path : path) + " HTTP/1.0",
      "Host: " + Authority(target),
      "Category: " + LowerCaseCategory(),
      std::string("Discid: ") + discId,
      std::string("User-Email: ") + DriverSettings.EmailAddress,
      std::string("Submit-Mode: ") + (SubmitsForReal() ? kSubmitModeSubmit : kSubmitModeTest),
      std::string("Charset: ") + charset,
      "Content-Length: " + std::to_string(body.size()),
  };
  StartDeadline(http);
  if (SendHttpRequest(http, head, body)) TakeAnswer(http, window);
  LogIfGivenUp(http, "Submission");
}

}  // namespace vcddb
