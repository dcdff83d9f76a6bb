#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "host/host_system.h"

namespace vantrel {

bool CommandLineArguments(int argc, char** argv, std::vector<std::string>& args, std::string&) {
  args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  return true;
}

bool ToSystemCodePage(std::string_view utf8, std::string& out, std::string&) {
  out.assign(utf8);
  return true;
}

namespace {

// The range of the last buffer, kept for the next one: making and unmaking a
// reservation of all memory costs more than a lookup in an empty database
// spends reading its settings, and the host reads a field at a time.
char* keptBytes = nullptr;
std::size_t keptSize = 0;

// What a copy wrote beyond this is given back to the system when its buffer
// goes: the range keeps a page or two, never a long field's pages.
constexpr std::size_t kKeptPages = 64 * 1024;

}  // namespace

InfoBuffer::InfoBuffer() {
  if (keptBytes != nullptr) {
    bytes_ = std::exchange(keptBytes, nullptr);
    size_ = std::exchange(keptSize, 0);
    bytes_[0] = '\0';
    return;
  }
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
  if (bytes_ == nullptr) return;
  // The text and its NUL are what the copy wrote.
  const std::size_t used = strnlen(bytes_, size_) + 1;
  if (used > kKeptPages) madvise(bytes_ + kKeptPages, used - kKeptPages, MADV_DONTNEED);
  if (keptBytes == nullptr) {
    keptBytes = bytes_;
    keptSize = size_;
    return;
  }
  munmap(bytes_, size_);
}

bool WriteOut(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && !std::ferror(stdout);
}

bool FlushOut() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace vantrel
