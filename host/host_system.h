// What the host needs of the system it runs on, beside the platform services
// it shares with the driver: the buffer DBGetInfo fills, standard output,
// a file's identity, and a view of the boxes and dialogs the driver shows.
// One implementation per system (host_system_posix.cpp, host_system_win32.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// The buffer DBGetInfo copies into. The call carries no size: this driver
// holds each text to 64 KiB, but a host that may load another module
// (--driver) cannot count on that. The buffer is an address range far larger
// than any text a driver holds, reserved and not backed: only the pages the
// copy touches ever are.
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

// Enough of a file's state to tell that it was written anew or changed: its
// identity on the file system, size and time of its last change. exists is
// false for a path with nothing at it.
struct FileStamp {
  bool exists = false;
  std::uint64_t identity = 0;
  std::uint64_t size = 0;
  std::int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

// Whether standard error is a terminal (progress is shown only there).
bool StandardErrorIsTerminal();

// What the driver showed the user while a step ran: each message box's text
// and answer (-1 where the system does not tell), and each dialog's caption
// and end code (likewise).
struct ShownBox {
  std::string text;
  std::intptr_t answer;
};
struct ShownDialog {
  std::string caption;
  std::intptr_t end;
};
struct ShownToUser {
  std::vector<ShownBox> boxes;
  std::vector<ShownDialog> dialogs;
};
// Starts watching, from the host's own thread (the driver shows its windows
// on the thread that calls it).
void WatchWhatTheDriverShows();
void StopWatching();
// What was shown since the last call.
ShownToUser TakeWhatWasShown();

}  // namespace vantrel
