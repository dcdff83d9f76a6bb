#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>

#include "host/host_system.h"
#include "platform/host_ui.h"

namespace vantrel {

InfoBuffer::InfoBuffer() {
  // As large as all memory and swap together, which no text a driver holds
  // can outgrow. Where the kernel counts every mapping against a strict
  // commit limit, a smaller range is the best there is.
  struct sysinfo memory {};
  std::uint64_t total = 0;
  if (sysinfo(&memory) == 0) {
    std::uint64_t unit = memory.mem_unit != 0 ? memory.mem_unit : 1;
    total = (static_cast<std::uint64_t>(memory.totalram) + memory.totalswap) * unit;
  }
  size_ = static_cast<std::size_t>(total) + (1u << 20);
  for (;;) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      bytes_ = static_cast<char*>(p);
      bytes_[0] = '\0';
      return;
    }
    if (size_ <= (1u << 20)) return;
    size_ /= 2;
  }
}

InfoBuffer::~InfoBuffer() {
  if (bytes_ != nullptr) munmap(bytes_, size_);
}

bool WriteOut(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && !std::ferror(stdout);
}

bool FlushOut() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  FileStamp stamp;
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.identity = static_cast<std::uint64_t>(st.st_ino) ^ (static_cast<std::uint64_t>(st.st_dev) << 40);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.changed = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

namespace {

ShownToUser shown;

void Note(const platform::UiEvent& event) {
  if (event.kind == platform::UiEvent::Kind::MessageBox)
    shown.boxes.push_back({event.text, event.answer});
  else
    shown.dialogs.push_back({event.caption, event.answer});
}

}  // namespace

void WatchWhatTheDriverShows() { platform::SetUiObserver(Note); }
void StopWatching() { platform::SetUiObserver(nullptr); }

ShownToUser TakeWhatWasShown() {
  ShownToUser taken = std::move(shown);
  shown = {};
  return taken;
}

}  // namespace vantrel
