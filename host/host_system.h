// What the host needs of the system it runs on, beside the platform services
// it shares with the driver: its command line as text, the system's code
// page, the buffer DBGetInfo fills, and standard output.
// One implementation per system (host_system_posix.cpp, host_system_win32.cpp).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The arguments after the program's name, as UTF-8. On Windows they are read
// from the system's UTF-16 command line: argv is in the ANSI code page, which
// has no byte for most of what a person can type. False, with error set, when
// the command line cannot be read as text (half a UTF-16 surrogate pair).
// Elsewhere argv as it is.
bool CommandLineArguments(int argc, char** argv, std::vector<std::string>& args, std::string& error);

// UTF-8 text in the code page of the system's narrow calls (file names) and
// of the host's own texts: on Windows the ANSI code page, in which the player
// shows an entry that nothing else names an encoding for; elsewhere UTF-8 as
// it is. False, with missing set to the first character that the code page
// has no byte for.
bool ToSystemCodePage(std::string_view utf8, std::string& out, std::string& missing);

// The buffer DBGetInfo copies into. The call carries no size: this driver
// holds each text to 64 KiB, but a host that may load another module
// (--driver) cannot count on that. The buffer is an address range far larger
// than any text a driver holds, reserved and not backed: only the pages the
// copy touches ever are. On POSIX one range serves the buffers in turn, and
// what a long text touched goes back to the system with its buffer.
class InfoBuffer {
 public:
  InfoBuffer();
  ~InfoBuffer();
  InfoBuffer(const InfoBuffer&) = delete;
  InfoBuffer& operator=(const InfoBuffer&) = delete;
  // nullptr when not even a small range could be had.
  char* data() { return bytes_; }

 private:
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// Standard output, as UTF-8 text. On a Windows console it goes through the
// wide console calls, so that the console shows the characters whatever its
// code page. False once any write has failed (a full disk, a closed pipe).
bool WriteOut(const std::string& text);
bool FlushOut();

// Whether standard error is a terminal (progress is shown only there).
bool StandardErrorIsTerminal();

}  // namespace vantrel
