// A driver attached afresh for each test, in its own temporary directory,
// with the UI and clock doubles reset.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/lifecycle.h"
#include "platform/testing/doubles.h"
#include "tests/support/temp_dir.h"

namespace vcddb::test {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::ResetUi();
    platform::testing::ResetClock();
  }
  void TearDown() override { DetachDriver(); }

  // Writes the [CDDB] section of the profile from lines "Key=Value", then attaches.
  void Attach(const std::vector<std::string>& cddbLines = {}) {
    if (!cddbLines.empty()) {
      std::string text = "[CDDB]\n";
      for (const std::string& line : cddbLines) text += line + "\n";
      WriteFile(dir.ProfilePath(), text);
    }
    AttachDriver(nullptr);
  }

  // The log's lines without their "HHMMSS: " stamps and line ends.
  std::vector<std::string> LogMessages() const {
    std::vector<std::string> messages;
    std::string log = ReadFile(dir.LogPath());
    std::size_t start = 0;
    while (start < log.size()) {
      std::size_t end = log.find('\n', start);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();  // text mode on Windows
      messages.push_back(line.size() >= 8 && line[6] == ':' ? line.substr(8) : line);
      start = end + 1;
    }
    return messages;
  }

  TempDir dir;
};

}  // namespace vcddb::test
