/*
 * Runs an import for the host and puts its outcome into words. RunImportStep loads the settings,
 * hands the sources to ImportSources and times that call; when standard error is a terminal it
 * passes a progress object along, whose callbacks redraw one status line there. Both callbacks
 * pass the same time gate before they build any text, so frequent reports cost little.
 * ImportSummary turns the returned result into one line and prints nothing itself.
 */
#include "host/import_step.h"

#include <chrono>
#include <cstdio>

#include "host/host_system.h"
#include "settings/settings.h"

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Rounds to the nearest second and leaves out the hours below 3600: 59.6 gives "1:00", 3725 gives
// "1:02:05".
std::string Duration(double seconds) {
  char text[32];
  const long s = static_cast<long>(seconds + 0.5);
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

class TerminalProgress : public vcddb::ImportProgress {
 public:
  TerminalProgress() : start_(Clock::now()), last_(start_) {}
  ~TerminalProgress() override {
    if (shown_) {
      std::fputs("\r\x1b[K", stderr);
      std::fflush(stderr);
    }
  }

  void Reading(const std::string& source, std::uint64_t entries, std::uint64_t read, std::uint64_t total) override {
    if (!Due()) return;
    const double elapsed = Seconds(Clock::now() - start_);
    std::string line = source + ": " + std::to_string(entries) + " entries";
    if (elapsed > 0) line += ", " + std::to_string(static_cast<long long>(static_cast<double>(entries) / elapsed)) + "/s";
    if (total > 0) {
      line += ", " + Megabytes(read) + " of " + Megabytes(total);
      const double running = Seconds(Clock::now() - SourceStart(source));
      // The bounds on read keep the rate above zero and total - read from wrapping; the first
      // second gives no estimate. With 30 of 120 MB read in 10 s the rate is 3 MB/s, so the 90 MB
      // left show as "0:30 left".
      if (read > 0 && read < total && running > 1) {
        const double rate = static_cast<double>(read) / running;
        line += ", " + Duration(static_cast<double>(total - read) / rate) + " left";
      }
    } else {
      line += ", " + Megabytes(read) + " read";
    }
    Show(line);
  }

  void Writing(const std::string& directory, std::uint64_t done, std::uint64_t files) override {
    if (!Due()) return;
    Show("writing " + directory + ": " + std::to_string(done) + " of " + std::to_string(files) + " range files");
  }

 private:
  // At most ten times a second.
  bool Due() {
    // A true answer uses up the slot for both callbacks. last_ begins at the start time, so
    // nothing is drawn in the first 100 ms.
    const Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return false;
    last_ = now;
    return true;
  }

  // A change of source name restarts the clock, so time spent on earlier sources does not lower
  // the rate.
  Clock::time_point SourceStart(const std::string& source) {
    if (source != source_) {
      source_ = source;
      sourceStart_ = Clock::now();
    }
    return sourceStart_;
  }

  void Show(const std::string& line) {
    // The carriage return goes back to the line's start, and the escape code clears what a longer
    // text left behind.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    shown_ = true;
  }

  Clock::time_point start_, last_, sourceStart_;
  std::string source_;
  bool shown_ = false;
};

}  // namespace

ImportStepResult RunImportStep(const std::vector<std::string>& sources) {
  // The host's own reading of the profile: the driver's copy, inside the
  // module, stays as the module loaded it.
  vcddb::LoadSettings();
  ImportStepResult result;
  const int type = vcddb::DriverSettings.Type;
  result.layout = type == vcddb::DBTYPE_WINDOWS ? "windows" : type == vcddb::DBTYPE_UNIX ? "unix" : "";
  const Clock::time_point start = Clock::now();
  if (StandardErrorIsTerminal()) {
    TerminalProgress progress;
    result.report = vcddb::ImportSources(sources, &progress);
  } else {
    result.report = vcddb::ImportSources(sources, nullptr);
  }
  result.seconds = Seconds(Clock::now() - start);
  return result;
}

std::string ImportSummary(const ImportStepResult& result) {
  const vcddb::ImportCounts& c = result.report.counts;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
  std::string line = std::to_string(c.entries) + " entries (" + std::to_string(c.added) + " new, " +
                     std::to_string(c.replaced) + " replaced, " + std::to_string(c.kept) + " kept), " +
                     std::to_string(c.rejected) + " rejected";
  if (!result.report.rejectedList.empty()) line += " (listed in " + result.report.rejectedList + ")";
  line += ", " + std::to_string(c.files) + " files written, " + seconds + " s";
  return line;
}

}  // namespace vantrel
