// The diagnostic log: stamp, format, bounds and when nothing is written.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/files.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "tests/support/driver_fixture.h"

namespace vcddb::test {
namespace {

using platform::testing::Clock;

// Checks the log file's exact bytes after WriteLog calls, alone, inside a LogSession, across a
// crash and from many processes at once. Attaching with LOGFILE=1 already writes to the log, so
// the tests take its content as "before" and compare what follows. The test clock fixes the
// stamps, and injected file faults count opens, fail a write or end the process at a chosen one.
// The forking tests let the parent judge the file after waitpid has collected the children.
class LogTest : public DriverTest {};

// A line as the log holds it, stamped at midnight by the test clock, ended as
// the platform ends lines.
std::string Line(const std::string& text) { return "000000: " + text + platform::kLineEnd; }

TEST_F(LogTest, StampedLinesAppended) {
  Attach({"LOGFILE=1"});
  std::string before = ReadFile(dir.LogPath());
  Clock().now = {13, 4, 5};
  EXPECT_EQ(WriteLog("Query local"), 0);
  Clock().now = {0, 0, 5};
  WriteLog("Frame %d = %d", 2, 13650);
  WriteLog("ends in a newline\n");
  // The hour, minute and second are padded to two digits each: 13, 4, 5 gives 130405. WriteLog
  // adds its own line end even to a message that has one, hence the empty line at the end.
  EXPECT_EQ(ReadFile(dir.LogPath()),
            before + "130405: Query local\n000005: Frame 2 = 13650\n000005: ends in a newline\n\n");
}

TEST_F(LogTest, LongMessageIsCutAt1023Characters) {
  Attach({"LOGFILE=1"});
  std::string before = ReadFile(dir.LogPath());
  std::string huge(5000, 'x');
  WriteLog("%s", huge.c_str());
  // The limit is on the message alone: the eight characters of the stamp and the line end come on
  // top of the 1023.
  EXPECT_EQ(ReadFile(dir.LogPath()), before + "000000: " + std::string(1023, 'x') + "\n");
}

TEST_F(LogTest, NothingWhileOff) {
  Attach();
  EXPECT_EQ(WriteLog("Query local"), 0);
  EXPECT_FALSE(FileExists(dir.LogPath()));
}

TEST_F(LogTest, UnopenableLogLosesTheLineSilently) {
  Attach({"LOGFILE=1"});
  std::remove(dir.LogPath().c_str());
  MakeDirs(dir.LogPath());  // a directory where the file should be
  EXPECT_EQ(WriteLog("lost"), 0);
}

TEST_F(LogTest, ASessionOpensTheLogOnceAndHandsOverEveryLineAtOnce) {
  using platform::testing::CountedFileOps;
  using platform::testing::FailFileOp;
  using platform::testing::FileOp;
  Attach({"LOGFILE=1"});
  std::string before = ReadFile(dir.LogPath());
  // With INT_MAX as the count the fault is too far off to strike, so the opens are counted and
  // none fails.
  FailFileOp(FileOp::Open, INT_MAX, 0, "V_CDDB.LOG");  // counts the log's opens
  {
    LogSession session;
    {
      LogSession inner;  // shares the outer one
      WriteLog("first");
    }
    // Read while both the outer session and its file are still open: the line has to be in the
    // file by now, not in a buffer that the close would empty.
    EXPECT_EQ(ReadFile(dir.LogPath()), before + Line("first"));
    std::string expected = before + Line("first");
    for (int i = 0; i < 100; ++i) {
      WriteLog("line %d", i);
      expected += Line("line " + std::to_string(i));
      EXPECT_EQ(ReadFile(dir.LogPath()), expected);
    }
    // Still one open after 101 lines and the end of the inner session, so neither a line nor the
    // inner session's end closes the file.
    EXPECT_EQ(CountedFileOps(FileOp::Open), 1);
  }
  // Closed with the last session: the next line opens it again.
  WriteLog("after");
  EXPECT_EQ(CountedFileOps(FileOp::Open), 2);
}

TEST_F(LogTest, ASessionGoesOnAfterAFailedLine) {
  using platform::testing::FailFileOp;
  using platform::testing::FileOp;
  Attach({"LOGFILE=1"});
  std::string before = ReadFile(dir.LogPath());
  LogSession session;
  WriteLog("kept");
  FailFileOp(FileOp::Write, 1, 0, "V_CDDB.LOG");  // a full disk for one line
  EXPECT_EQ(WriteLog("lost"), -1);
  EXPECT_EQ(WriteLog("kept too"), 0);
  EXPECT_EQ(ReadFile(dir.LogPath()), before + Line("kept") + Line("kept too"));
}

TEST_F(LogTest, ALogPastItsBoundBecomesTheOldOneAndANewOneBegins) {
  Attach({"LOGFILE=1"});
  const std::string old = dir.StateDir() + "/" + kOldLogFileName;
  const std::string full(kLogBound, 'x');
  // A line to a log at its bound, alone and in a session; a log just below it
  // takes the line. What was there before is replaced.
  for (bool session : {false, true}) {
    WriteFile(old, "an older log\n");
    WriteFile(dir.LogPath(), full.substr(1));
    std::optional<LogSession> open;
    if (session) open.emplace();
    WriteLog("below");
    EXPECT_EQ(ReadFile(dir.LogPath()), full.substr(1) + Line("below")) << session;
    EXPECT_EQ(ReadFile(old), "an older log\n") << session;
    WriteLog("past");
    EXPECT_EQ(ReadFile(old), full.substr(1) + Line("below")) << session;
    EXPECT_EQ(ReadFile(dir.LogPath()), Line("past")) << session;
    WriteLog("after");
    EXPECT_EQ(ReadFile(dir.LogPath()), Line("past") + Line("after")) << session;
  }
  // Lines by the thousand, in a session, as a lookup writes them: the log
  // never holds more than the bound and a batch.
  std::filesystem::remove(old);
  std::filesystem::remove(dir.LogPath());
  LogSession session;
  const std::string text(900, 'y');
  std::size_t written = 0;
  for (int batch = 0; batch < 40; ++batch) {
    LogLines lines;
    for (int i = 0; i < 1000; ++i) lines.Add("batch ", text);
    EXPECT_EQ(lines.Write(), 0);
    written += 1000 * Line("batch " + text).size();
    EXPECT_LT(std::filesystem::file_size(dir.LogPath()), kLogBound + 1000 * Line("batch " + text).size());
  }
  // Both hold whole lines: the old log the bound and at most a batch more.
  const std::size_t line = Line("batch " + text).size();
  EXPECT_GE(std::filesystem::file_size(old), kLogBound);
  EXPECT_EQ(std::filesystem::file_size(old) % line, 0u);
  EXPECT_EQ(std::filesystem::file_size(dir.LogPath()) % line, 0u);
  EXPECT_GT(written, std::filesystem::file_size(dir.LogPath()) + std::filesystem::file_size(old));
}

#if !defined(_WIN32)
TEST_F(LogTest, ACrashLosesNoLineOfASession) {
  using platform::testing::ExitAtFileOp;
  using platform::testing::FileOp;
  Attach({"LOGFILE=1"});
  std::string before = ReadFile(dir.LogPath());
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ExitAtFileOp(FileOp::Write, 6, 42, "V_CDDB.LOG");  // the process ends as it writes the sixth line
    LogSession session;
    for (int i = 1; i <= 10; ++i) WriteLog("line %d", i);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(ReadFile(dir.LogPath()),
            before + "000000: line 1\n000000: line 2\n000000: line 3\n000000: line 4\n000000: line 5\n");
}

TEST_F(LogTest, TwelveProcessesLoggingAtOnceTearNoLine) {
  Attach({"LOGFILE=1"});
  std::string before = ReadFile(dir.LogPath());
  constexpr int kProcesses = 12;
  constexpr int kLines = 300;
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Half of them in a session, half a line at a time; long lines, so that
      // a line written in pieces would show.
      const std::string filler(200 + 40 * p, static_cast<char>('a' + p));
      if (p % 2 == 0) {
        LogSession session;
        for (int i = 0; i < kLines; ++i) WriteLog("process %d line %d %s", p, i, filler.c_str());
      } else {
        for (int i = 0; i < kLines; ++i) WriteLog("process %d line %d %s", p, i, filler.c_str());
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::vector<int>> seen(kProcesses, std::vector<int>(kLines, 0));
  const std::string log = ReadFile(dir.LogPath()).substr(before.size());
  std::size_t start = 0;
  int lines = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(start, end - start);
    int p = -1;
    int i = -1;
    int used = 0;
    // %n is not counted in sscanf's result, so 2 means both numbers were read. The blank before it
    // skips the space, which leaves used at the first character of the filler.
    ASSERT_EQ(std::sscanf(line.c_str(), "000000: process %d line %d %n", &p, &i, &used), 2) << line;
    ASSERT_TRUE(p >= 0 && p < kProcesses && i >= 0 && i < kLines) << line;
    // The length depends on the process, from 200 characters for process 0 to 640 for process 11,
    // so a line mixed from two processes shows in its letters or its length.
    EXPECT_EQ(line.substr(static_cast<std::size_t>(used)), std::string(200 + 40 * p, static_cast<char>('a' + p))) << line;
    // A count of 0 would be a lost line and 2 a doubled one; the total must be 12 * 300 = 3600.
    ++seen[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)];
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, kProcesses * kLines);
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(seen[p][i], 1) << p << " " << i;
}
#endif

}  // namespace
}  // namespace vcddb::test
