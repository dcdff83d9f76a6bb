// Drives and images read through libcdio. A part of its own
// (libvantrel-cdio.so, platform/linux/parts.h), loaded only when a
// program opens a drive or an image: a lookup of a table of contents never
// loads libcdio.
#include "platform/linux/cdio_disc.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/no_destructor.h"

namespace platform {
namespace {

using virtual_disc::Disc;
using virtual_disc::kLeadInFrames;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// libcdio reports through a process-wide log handler whose default prints to
// stderr. While we call it, its warnings and errors are caught, and they
// become part of our error text instead.
std::mutex cdioLock;  // guards the handler switch and cdioMessages
NoDestructor<std::vector<std::string>> cdioMessagesStorage;
std::vector<std::string>& cdioMessages = *cdioMessagesStorage;

void CatchCdioMessage(cdio_log_level_t level, const char message[]) {
  if (level < CDIO_LOG_WARN || message == nullptr) return;
  std::string text = message;
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  if (!text.empty()) cdioMessages.push_back(std::move(text));
}

class CdioMessageCatcher {
 public:
  CdioMessageCatcher() : lock_(cdioLock), previous_(cdio_log_set_handler(CatchCdioMessage)) {
    cdioMessages.clear();
  }
  ~CdioMessageCatcher() { cdio_log_set_handler(previous_); }
  CdioMessageCatcher(const CdioMessageCatcher&) = delete;
  CdioMessageCatcher& operator=(const CdioMessageCatcher&) = delete;

  // " (what libcdio said)", or nothing. Its closing "init failed" only
  // repeats that the open failed, so it is left out when there is more.
  std::string Detail() const {
    std::string detail;
    for (const std::string& message : cdioMessages) {
      if (message == "init failed" && cdioMessages.size() > 1) continue;
      detail += (detail.empty() ? "" : "; ") + message;
    }
    return detail.empty() ? "" : " (" + detail + ")";
  }

 private:
  std::lock_guard<std::mutex> lock_;
  cdio_log_handler_t previous_;
};

struct CdioCloser {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};

}  // namespace

bool ReadCdioDisc(const std::string& source, Disc& disc, std::string& error) {
  CdioMessageCatcher catcher;
  std::unique_ptr<CdIo_t, CdioCloser> cdio(cdio_open(source.c_str(), DRIVER_UNKNOWN));
  if (!cdio) {
    error = "not a CD drive or a disc image that can be read" + catcher.Detail();
    return false;
  }
  track_t first = cdio_get_first_track_num(cdio.get());
  track_t count = cdio_get_num_tracks(cdio.get());
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    error = "no disc, or its table of contents cannot be read" + catcher.Detail();
    return false;
  }
  Disc read;
  // The queries count tracks from 1 whatever the disc's first number is.
  for (unsigned k = 0; k <= count; ++k) {
    track_t track = k == count ? static_cast<track_t>(CDIO_CDROM_LEADOUT_TRACK) : static_cast<track_t>(first + k);
    lsn_t lsn = cdio_get_track_lsn(cdio.get(), track);
    if (lsn == CDIO_INVALID_LSN || lsn < 0) {
      error = "the table of contents has no address for " +
              (k == count ? std::string("the lead-out") : "track " + std::to_string(track)) + catcher.Detail();
      return false;
    }
    std::uint32_t frames = static_cast<std::uint32_t>(lsn) + kLeadInFrames;
    std::uint32_t previous = k == 0 ? 0 : read.offsets.back();
    if (k > 0 && frames <= previous) {
      error = "the table of contents is out of order at " +
              (k == count ? std::string("the lead-out") : "track " + std::to_string(track));
      return false;
    }
    if (k == count) {
      read.leadOut = frames;
    } else {
      read.offsets.push_back(frames);
    }
  }
  disc = std::move(read);
  return true;
}

}  // namespace platform

// The part's door, found by name when it is loaded.
extern "C" [[gnu::visibility("default")]] bool vantrel_read_cdio_disc(const std::string& source,
                                                                     platform::virtual_disc::Disc& disc,
                                                                     std::string& error) {
  return platform::ReadCdioDisc(source, disc, error);
}
