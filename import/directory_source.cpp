// A directory as an import's source, read through the platform's files, so
// that the Windows build reads a dump unpacked by any archiver.
#include <vector>

#include "import/import_source.h"
#include "localdb/local_lookup.h"
#include "platform/files.h"

namespace vcddb {

namespace {

using platform::DirEntry;

// Walks two levels: the entries of the top, and for each directory among them its own listing. One
// such listing is held at a time, and a file's bytes are read only when Next reaches it.
class DirectorySource : public ImportSource {
 public:
  DirectorySource(std::string top, std::vector<DirEntry> entries) : top_(std::move(top)), topEntries_(std::move(entries)) {}

  // False means the end or a failure alike; error() is empty at the end and set after a failure.
  bool Next(SourceFile& file) override {
    for (;;) {
      if (inDirectory_ && next_ < files_.size()) {
        const DirEntry& entry = files_[next_++];
        return Read(directory_ + "/" + entry.name, entry.isDirectory, file);
      }
      inDirectory_ = false;
      if (nextTop_ >= topEntries_.size()) return false;
      const DirEntry& entry = topEntries_[nextTop_++];
      // What this program and the system keep beside the categories (a
      // database's lock, a staging directory) is nobody's entry.
      if (entry.name.empty() || entry.name[0] == '.') continue;
      // A path without a slash makes Read mark the file for all 256 first bytes, whatever chosen_
      // holds.
      if (!entry.isDirectory) return Read(entry.name, false, file);
      directory_ = entry.name;
      files_.clear();
      if (!platform::ListDirectory(top_ + directory_ + platform::kPathSeparator, files_)) {
        error_ = "cannot list " + top_ + directory_ + ": " + platform::FileErrorText(platform::LastFileError());
        return false;
      }
      // Must come before the first Read of this listing, which compares names with chosen_; the
      // choices of the directory before would otherwise still stand.
      ReadersOf(files_);
      next_ = 0;
      inDirectory_ = true;
    }
  }

  const std::string& error() const override { return error_; }
  std::uint64_t bytesRead() const override { return read_; }
  std::uint64_t bytesTotal() const override { return 0; }

 private:
  // For each range file, the first bytes whose lookup the listing gives it.
  void ReadersOf(const std::vector<DirEntry>& files) {
    chosen_.assign(256, std::string());
    for (int wanted = 0; wanted < 256; ++wanted) FindRangeFile(files, wanted, chosen_[static_cast<std::size_t>(wanted)]);
  }

  bool Read(const std::string& path, bool isDirectory, SourceFile& file) {
    file.path = path;
    file.bytes.clear();
    file.tooLarge = false;
    file.size = 0;
    const std::string name = path.substr(path.rfind('/') + 1);
    // If chosen_[5] and chosen_[6] both name this file, readFor is true at 5 and 6 only. A file
    // nobody chose has all 256 false, yet is still read and handed on.
    for (int w = 0; w < 256; ++w) file.readFor[w] = path.find('/') == std::string::npos || chosen_[static_cast<std::size_t>(w)] == name;
    if (isDirectory) return true;  // judged by its path: a directory is no entry
    // Only this copy gets the platform's separator; file.path keeps '/', as the archive's paths
    // have it.
    std::string native = top_ + path;
    for (char& c : native)
      if (c == '/') c = platform::kPathSeparator;
    platform::File in = platform::OpenFile(native, platform::OpenMode::Read);
    if (!in.is_open()) {
      error_ = "cannot open " + native + ": " + platform::FileErrorText(platform::LastFileError());
      return false;
    }
    char buffer[65536];
    for (;;) {
      const long n = in.Read(buffer, sizeof buffer);
      if (n < 0) {
        error_ = "cannot read " + native + ": " + platform::FileErrorText(in.error());
        return false;
      }
      if (n == 0) break;
      file.size += static_cast<std::uint64_t>(n);
      read_ += static_cast<std::uint64_t>(n);
      // Tested after adding, so a file of exactly kMaxSourceFile bytes passes. A larger one stops
      // here, its size being what was read so far, not its full length.
      if (file.size > kMaxSourceFile) {
        file.tooLarge = true;
        // The swap gives the memory back, where clear() could keep the capacity.
        std::string().swap(file.bytes);
        break;
      }
      file.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  std::string top_;  // ends with the separator
  std::vector<DirEntry> topEntries_;
  std::size_t nextTop_ = 0;
  std::string directory_;
  std::vector<DirEntry> files_;
  std::size_t next_ = 0;
  bool inDirectory_ = false;
  std::vector<std::string> chosen_;
  std::string error_;
  std::uint64_t read_ = 0;
};

}  // namespace

std::unique_ptr<ImportSource> OpenDirectorySource(const std::string& path, std::string& error) {
  std::string top = path;
  if (top.empty()) top = ".";
  // "dump" becomes "dump/" where the separator is '/', and "/" stays as it is, so names can be
  // appended directly.
  if (top.back() != '/' && top.back() != platform::kPathSeparator) top += platform::kPathSeparator;
  std::vector<DirEntry> entries;
  if (!platform::ListDirectory(top, entries)) {
    error = "cannot list " + path + ": " + platform::FileErrorText(platform::LastFileError());
    return nullptr;
  }
  return std::make_unique<DirectorySource>(top, std::move(entries));
}

}  // namespace vcddb
