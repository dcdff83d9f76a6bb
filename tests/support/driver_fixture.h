// A driver attached afresh for each test, in its own temporary directory,
// with the UI and clock doubles reset.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/lifecycle.h"
#include "platform/testing/doubles.h"
#include "platform/testing/seams.h"
#include "tests/support/temp_dir.h"

namespace vcddb::test {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::ResetUi();
    platform::testing::ResetClock();
    platform::testing::ClearFileFaults();
    platform::testing::ClearNetFaults();
  }
  void TearDown() override {
    DetachDriver();
    platform::testing::ClearFileFaults();
    platform::testing::ClearNetFaults();
  }

  // Writes the [CDDB] section of the profile from lines "Key=Value", then attaches.
  void Attach(const std::vector<std::string>& cddbLines = {}) {
    if (!cddbLines.empty()) {
      std::string text = "[CDDB]\n";
      for (const std::string& line : cddbLines) text += line + "\n";
      WriteFile(dir.ProfilePath(), text);
    }
    AttachDriver(nullptr);
  }

  // The log's lines without their "HHMMSS: " stamps.
  std::vector<std::string> LogMessages() const {
    std::vector<std::string> messages;
    // Read as the log was written, as text: on Windows its CR LF line ends
    // come back as LF, and a CR of a logged line stays.
    std::ifstream in(dir.LogPath());
    std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t start = 0;
    while (start < log.size()) {
      std::size_t end = log.find('\n', start);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(start, end - start);
      messages.push_back(line.size() >= 8 && line[6] == ':' ? line.substr(8) : line);
      start = end + 1;
    }
    return messages;
  }

  TempDir dir;
};

}  // namespace vcddb::test
