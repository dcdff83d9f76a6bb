#include "tests/submit/smtp_script_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/remote/script_server.h"
#include "tests/support/testing_clock.h"

namespace vcddb::test {

namespace {

// The text goes out in a single write because the kernel takes an id map in one piece; a short
// write counts as failure.
bool WriteSmall(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

bool LoopbackUp(std::string& why) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (ok) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ok = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  // The reason is built before close, which may overwrite errno.
  if (!ok) why = std::string("bringing lo up: ") + std::strerror(errno);
  close(fd);
  return ok;
}

}  // namespace

bool EnterPrivateNetwork(std::string& why) {
  if (unshare(CLONE_NEWNET) != 0) {
    // Without the right to make one, a user namespace of our own gives it.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      why = std::string("unshare: ") + std::strerror(errno);
      return false;
    }
    // Without privileges the kernel refuses a gid_map until setgroups is denied, so this comes
    // first. For user 1000 the uid map then reads "0 1000 1": root inside is that user outside.
    WriteSmall("/proc/self/setgroups", "deny");
    WriteSmall("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteSmall("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  return LoopbackUp(why);
}

SmtpScriptServer::~SmtpScriptServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

bool SmtpScriptServer::Listen(std::uint16_t port) {
  int bound = 0;
  listener_ = ListenOnLoopback(port, 4, bound);
  return listener_ >= 0;
}

void SmtpScriptServer::Start(std::vector<SmtpStep> script) {
  script_ = std::move(script);
  thread_ = std::thread([this] { Run(); });
}

std::string SmtpScriptServer::Finish() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  return received_;
}

// Reads up to and including the next LF; false when the client has closed.
bool SmtpScriptServer::ReadLine(int fd, std::string& line) {
  for (;;) {
    std::size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      line = pending_.substr(0, lf + 1);
      pending_.erase(0, lf + 1);
      return true;
    }
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Recorded as it arrives, not line by line, so a last line cut off by the client's close is
    // still in what Finish returns.
    received_.append(buffer, static_cast<std::size_t>(n));
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void SmtpScriptServer::Run() {
  // The client may never come (a refused question, a failed check): look for
  // it until the test has finished with the driver.
  int fd = -1;
  for (;;) {
    pollfd entry{listener_, POLLIN, 0};
    bool stopping = stop_;
    if (poll(&entry, 1, 50) > 0) {
      fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) break;
    }
    if (stopping) return;
  }
  connected_ = true;

  bool open = true;
  bool closeNow = false;
  for (const SmtpStep& step : script_) {
    std::string line;
    if (step.kind == SmtpStep::Send) {
      if (send(fd, step.text.data(), step.text.size(), MSG_NOSIGNAL) < 0) open = false;
    } else if (step.kind == SmtpStep::ReadLine) {
      open = ReadLine(fd, line);
    } else if (step.kind == SmtpStep::ReadData) {
      while ((open = ReadLine(fd, line)) && line != ".\r\n" && line != ".\n") {
      }
    } else if (step.kind == SmtpStep::Call) {
      step.action();
    } else if (step.kind == SmtpStep::Quiet) {
      // The driver's waits that run out move the clock; its words (or its
      // close) end the silence, and are read by the next step.
      WaitForTestingClock(step.ms, [fd, this] {
        pollfd entry{fd, POLLIN, 0};
        return !pending_.empty() || poll(&entry, 1, 0) > 0;
      });
    } else {
      closeNow = true;
      break;
    }
    if (!open) break;
  }
  if (closeNow) {
    close(fd);
    return;
  }
  // Keep everything the client still sends, up to its close.
  std::string line;
  while (open && ReadLine(fd, line)) {
  }
  close(fd);
}

}  // namespace vcddb::test
