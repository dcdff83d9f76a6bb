// The private-profile store on an INI file: sections "[name]", lines
// "key=value", names matched without regard to case. Writes touch only the
// keys' own lines and keep every other byte of the file; the file is read
// once for many keys, and written once for many.
#include "platform/profile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

std::string ProfilePath(const char* file) {
  if (std::strchr(file, '/') != nullptr) return file;
  return ConfigDirectory() + "/" + file;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file's bytes; a file that is not there (or is no regular file) is an
// empty one. false when it is there and cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  File in = OpenFile(path, OpenMode::Read);
  if (!in.is_open()) {
    const int error = LastFileError();
    return IsNotFound(error) || IsNotRegularFile(error);
  }
  char block[64 * 1024];
  for (;;) {
    const long got = in.Read(block, sizeof block);
    if (got < 0) return false;
    if (got == 0) return true;
    content.append(block, static_cast<std::size_t>(got));
  }
}

// false, with error the service's code of the call that failed.
bool Failed(int& error) {
  error = LastFileError();
  return false;
}

// A line of the file with its own line end kept, so it can be written back
// byte for byte.
struct Line {
  std::string_view text;  // without the line end
  std::string_view end;   // "\n", "\r\n" or empty for an unterminated last line
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  while (!content.empty()) {
    std::size_t lf = content.find('\n');
    std::string_view raw = lf == std::string_view::npos ? content : content.substr(0, lf + 1);
    content.remove_prefix(raw.size());
    std::string_view text = raw;
    std::size_t endLength = 0;
    if (!text.empty() && text.back() == '\n') {
      text.remove_suffix(1);
      endLength = 1;
      if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
        endLength = 2;
      }
    }
    lines.push_back({text, raw.substr(raw.size() - endLength)});
  }
  return lines;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// "[name]" gives name; anything else is not a section header.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

// "key=value" gives key and value, both trimmed.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return false;
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return true;
}

struct Location {
  bool sectionFound = false;
  std::size_t sectionLine = 0;   // the header's index
  std::size_t lastContent = 0;   // last non-blank line of the section
  bool keyFound = false;
  std::size_t keyLine = 0;
  std::string_view value;
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Location where;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (SectionName(lines[i].text, name)) {
      if (where.sectionFound && inSection) break;  // the first matching section is the one
      inSection = SameName(name, section);
      if (inSection) {
        where.sectionFound = true;
        where.sectionLine = i;
        where.lastContent = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (!Trim(lines[i].text).empty()) where.lastContent = i;
    std::string_view k, v;
    if (!where.keyFound && KeyValue(lines[i].text, k, v) && SameName(k, key)) {
      where.keyFound = true;
      where.keyLine = i;
      where.value = v;
    }
  }
  return where;
}

bool LookUp(const std::string& content, const char* section, const char* key, std::string& value) {
  std::vector<Line> lines = SplitLines(content);
  Location where = Find(lines, section, key);
  if (!where.keyFound) return false;
  std::string_view v = where.value;
  // A value in matching quotes is read without them, as the Windows calls do.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  value.assign(v);
  return true;
}

// content with the key set to value in section.
std::string WithValue(const std::string& content, const char* section, const char* key, const char* value) {
  std::vector<Line> lines = SplitLines(content);
  // New lines take the line end the file already uses.
  std::string_view newline = "\n";
  for (const Line& line : lines)
    if (!line.end.empty()) {
      newline = line.end;
      break;
    }
  std::string entry = std::string(key) + "=" + value;
  Location where = Find(lines, section, key);

  std::string result;
  result.reserve(content.size() + entry.size() + 16);
  auto append = [&](const Line& line) {
    result += line.text;
    result += line.end;
  };
  if (where.keyFound) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i == where.keyLine) {
        result += entry;
        result += lines[i].end.empty() ? newline : lines[i].end;
      } else {
        append(lines[i]);
      }
    }
  } else if (where.sectionFound) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      append(lines[i]);
      if (i == where.lastContent) {
        if (lines[i].end.empty()) result += newline;
        result += entry;
        result += newline;
      }
    }
  } else {
    result = content;
    if (!result.empty() && result.back() != '\n') result += newline;
    result += "[";
    result += section;
    result += "]";
    result += newline;
    result += entry;
    result += newline;
  }
  return result;
}

// A writer holds the lock file beside the profile from before it reads the
// file until after its rename: two writers (the host and the driver, two
// programs) cannot lose each other's keys, and a temporary file found while
// holding it was left by a writer that died.
constexpr int kLockWaitMilliseconds = 5000;
constexpr std::size_t kTempSuffixLength = 6;  // what CreateUniqueFile adds to the prefix

void RemoveStaleTemporaries(const std::string& directory, const std::string& prefix) {
  std::vector<DirEntry> entries;
  if (!ListDirectory(directory, entries)) return;
  for (const DirEntry& entry : entries)
    if (!entry.isDirectory && entry.name.size() == prefix.size() + kTempSuffixLength &&
        entry.name.compare(0, prefix.size(), prefix) == 0)
      RemoveFile(directory + "/" + entry.name);
}

// The new content written beside the file, on the disk, and renamed over it:
// the file is its old self or the new one, after a crash too.
bool Replace(const std::string& path, const std::string& directory, const std::string& prefix,
             const std::string& content, int& error) {
  std::string temporary;
  if (!CreateUniqueFile(directory, prefix.c_str(), temporary)) return Failed(error);
  File out = OpenFile(temporary, OpenMode::Replace);
  if (!out.is_open()) error = LastFileError();
  // The new file keeps the access rights of the old (a new one stays the
  // owner's alone, as CreateUniqueFile made it).
  CopyAccessRights(path, temporary);
  bool ok = out.is_open() && out.Write(content) && out.Sync();
  if (out.is_open() && !ok) error = out.error();
  if (!out.Close() && ok) {
    ok = false;
    error = out.error();
  }
  if (ok && !RenameOver(temporary, path)) ok = Failed(error);
  if (!ok) {
    RemoveFile(temporary);
    return false;
  }
  return SyncDirectory(directory) || Failed(error);
}

}  // namespace

ProfileReading::ProfileReading(const char* file) : file_(ProfilePath(file)) {
  // Unreadable, it gives the defaults, as a missing one does.
  if (!ReadWholeFile(file_, content_)) content_.clear();
}

std::size_t ProfileReading::ReadText(const char* section, const char* key, const char* defaultText, char* out,
                                     std::size_t capacity) const {
  if (out == nullptr || capacity == 0) return 0;
  std::string value;
  if (!LookUp(content_, section, key, value)) value = defaultText != nullptr ? defaultText : "";
  std::size_t n = value.size() < capacity - 1 ? value.size() : capacity - 1;
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return n;
}

int ProfileReading::ReadInt(const char* section, const char* key, int defaultValue) const {
  std::string value;
  // An empty value reads as the default, as the Windows call reads it: a key
  // left as "RemotePort=" is one nobody filled in, not a port 0.
  if (!LookUp(content_, section, key, value) || value.empty()) return defaultValue;
  return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

bool ProfileWriteTexts(const char* section, std::span<const ProfileValue> values, const char* file,
                       std::string* why) {
  const std::string path = ProfilePath(file);
  const std::string directory = DirectoryOf(path);
  const std::string name = BaseName(path);
  int error = 0;
  bool timedOut = false;
  bool written = [&] {
    if (!MakeDirectories(directory)) return Failed(error);
    FileLock lock;
    if (!LockFile(directory + "/." + name + ".lock", kLockWaitMilliseconds, lock, timedOut)) return Failed(error);
    const std::string prefix = "." + name + ".";
    RemoveStaleTemporaries(directory, prefix);
    std::string content;
    // A file that cannot be read is not replaced by one that holds only these keys.
    if (!ReadWholeFile(path, content)) return Failed(error);
    for (const ProfileValue& v : values) content = WithValue(content, section, v.key, v.value);
    return Replace(path, directory, prefix, content, error);
  }();
  if (!written && why != nullptr)
    *why = timedOut ? "another program kept it locked (" + directory + "/." + name + ".lock)" : FileErrorText(error);
  return written;
}

}  // namespace platform
