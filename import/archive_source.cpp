// A dump archive as an import's source, read with libarchive: tar, plain or
// compressed with gzip, bzip2 or xz.
#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

#include "import/import_source.h"

namespace vcddb {

namespace {

// The program on PATH, or empty.
std::string OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / program;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
  }
  return "";
}

// The archive is read on a thread of its own, a little ahead of the import:
// the decompressor (a process, or libarchive's own code) then never waits
// while the import judges files or writes the database. The thread touches
// nothing but libarchive and its queue.
class ArchiveSource : public ImportSource {
 public:
  ArchiveSource(archive* a, std::uint64_t total) : archive_(a), total_(total), reader_([this] { ReadAhead(); }) {}
  ~ArchiveSource() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
    archive_read_free(archive_);
  }
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  bool Next(SourceFile& file) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.empty() && !ended_) {
      importWaits_ = true;
      changed_.wait(lock, [this] { return !queue_.empty() || ended_; });
      importWaits_ = false;
    }
    if (queue_.empty()) {
      error_ = readError_;
      return false;
    }
    file = std::move(queue_.front());
    queue_.pop_front();
    queued_ -= file.bytes.size() + kFileCost;
    // The reader, once the queue was full, goes on when half of it is
    // taken: one wake-up for thousands of files, not one each.
    const bool wake = readerWaits_ && queued_ < kAhead / 2;
    lock.unlock();
    if (wake) changed_.notify_all();
    return true;
  }

  const std::string& error() const override { return error_; }
  std::uint64_t bytesRead() const override { return read_.load(std::memory_order_relaxed); }
  std::uint64_t bytesTotal() const override { return total_; }

 private:
  // How far ahead the reading may go, in bytes of files waiting.
  static constexpr std::size_t kAhead = 16u * 1024 * 1024;
  static constexpr std::size_t kFileCost = sizeof(SourceFile);

  void ReadAhead() {
    bool more = true;
    while (more) {
      SourceFile file;
      try {
        more = ReadNext(file);
      } catch (const std::bad_alloc&) {
        readError_ = "out of memory";
        more = false;
      }
      const la_int64_t n = archive_filter_bytes(archive_, -1);
      read_.store(n > 0 ? static_cast<std::uint64_t>(n) : 0, std::memory_order_relaxed);
      std::unique_lock<std::mutex> lock(mutex_);
      if (!more) {
        ended_ = true;
      } else {
        if (queued_ >= kAhead && !stop_) {
          readerWaits_ = true;
          changed_.wait(lock, [this] { return queued_ < kAhead / 2 || stop_; });
          readerWaits_ = false;
        }
        queued_ += file.bytes.size() + kFileCost;
        queue_.push_back(std::move(file));
      }
      if (stop_) {
        ended_ = true;
        more = false;
      }
      const bool wake = importWaits_ || ended_;
      lock.unlock();
      if (wake) changed_.notify_all();
    }
  }

  // The next regular file of the archive; false at its end or on a failure
  // (readError_ then says why).
  bool ReadNext(SourceFile& file) {
    for (;;) {
      archive_entry* entry = nullptr;
      const int header = archive_read_next_header(archive_, &entry);
      if (header == ARCHIVE_EOF) return false;
      if (header < ARCHIVE_WARN) return Failed();
      const char* name = archive_entry_pathname(entry);
      std::string path = name != nullptr ? name : "";
      while (path.rfind("./", 0) == 0) path.erase(0, 2);
      while (!path.empty() && path.back() == '/') path.pop_back();
      const auto type = archive_entry_filetype(entry);
      if (path.empty() || type == AE_IFDIR) continue;  // a directory is judged by its files
      file.path = path;
      file.bytes.clear();
      file.tooLarge = false;
      for (bool& r : file.readFor) r = true;
      const la_int64_t size = archive_entry_size(entry);
      file.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
      if (type != AE_IFREG || file.size > kMaxSourceFile) {
        file.tooLarge = type == AE_IFREG;
        if (archive_read_data_skip(archive_) < ARCHIVE_WARN) return Failed();
        if (type != AE_IFREG) file.size = 0;
        return true;
      }
      file.bytes.resize(static_cast<std::size_t>(file.size));
      std::size_t got = 0;
      while (got < file.bytes.size()) {
        const la_ssize_t n = archive_read_data(archive_, file.bytes.data() + got, file.bytes.size() - got);
        if (n < 0) return Failed();
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (got < file.bytes.size()) {
        readError_ = "the archive ends inside " + path;
        return false;
      }
      return true;
    }
  }

  bool Failed() {
    const char* text = archive_error_string(archive_);
    readError_ = text != nullptr ? text : "the archive cannot be read";
    return false;
  }

  archive* archive_;
  std::uint64_t total_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<SourceFile> queue_;  // read, not yet taken
  std::size_t queued_ = 0;
  bool ended_ = false;  // the reading is over: nothing comes after the queue
  bool stop_ = false;   // the import wants no more
  bool importWaits_ = false;  // Next waits for a file
  bool readerWaits_ = false;  // the reader waits for room
  std::string readError_;  // the reader's; read by Next once ended_ is seen
  std::string error_;
  std::atomic<std::uint64_t> read_{0};
  std::thread reader_;  // last: it starts once the rest is made
};

}  // namespace

std::unique_ptr<ImportSource> OpenArchiveSource(const std::string& path, std::string& error) {
  archive* a = archive_read_new();
  if (a == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  archive_read_support_format_tar(a);
  archive_read_support_format_gnutar(a);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_xz(a);
  // bzip2 is decompressed in a process of its own, as tar has it done, so
  // that it runs beside the judging and staging here: by lbzip2 on every
  // core where it is installed, else by bzip2, else in this process.
  std::string bunzip = OnPath("lbzip2");
  if (bunzip.empty()) bunzip = OnPath("bzip2");
  if (!bunzip.empty())
    archive_read_support_filter_program_signature(a, (bunzip + " -d").c_str(), "BZh", 3);
  else
    archive_read_support_filter_bzip2(a);
  if (archive_read_open_filename(a, path.c_str(), 1 << 20) != ARCHIVE_OK) {
    const char* text = archive_error_string(a);
    error = "cannot read " + path + ": " + (text != nullptr ? text : "not an archive");
    archive_read_free(a);
    return nullptr;
  }
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
  return std::make_unique<ArchiveSource>(a, sizeError ? 0 : static_cast<std::uint64_t>(size));
}

}  // namespace vcddb
