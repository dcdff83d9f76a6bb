// The private-profile store on an INI file: sections "[name]", lines
// "key=value", names matched without regard to case. Writes touch only the
// key's own line and keep every other byte of the file.
#include "platform/profile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

std::string ProfilePath(const char* file) {
  if (std::strchr(file, '/') != nullptr) return file;
  return ConfigDirectory() + "/" + file;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  content = buffer.str();
  return true;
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

bool LookUp(const char* section, const char* key, const char* file, std::string& value) {
  std::string content;
  if (!ReadWholeFile(ProfilePath(file), content)) return false;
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

bool WriteAtomically(const std::string& path, const std::string& content) {
  std::string directory = path.substr(0, path.find_last_of('/'));
  if (!MakeDirectories(directory)) return false;
  std::string temporary;
  if (!CreateUniqueFile(directory, ".CDPLAYER.INI.", temporary)) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) chmod(temporary.c_str(), st.st_mode & 07777);
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  bool ok = out != nullptr;
  if (ok) {
    ok = std::fwrite(content.data(), 1, content.size(), out) == content.size();
    ok = std::fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
  }
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace

std::size_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                            char* out, std::size_t capacity, const char* file) {
  if (out == nullptr || capacity == 0) return 0;
  std::string value;
  if (!LookUp(section, key, file, value)) value = defaultText != nullptr ? defaultText : "";
  std::size_t n = value.size() < capacity - 1 ? value.size() : capacity - 1;
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return n;
}

int ProfileReadInt(const char* section, const char* key, int defaultValue, const char* file) {
  std::string value;
  // An empty value reads as the default, as the Windows call reads it: a key
  // left as "RemotePort=" is one nobody filled in, not a port 0.
  if (!LookUp(section, key, file, value) || value.empty()) return defaultValue;
  return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

bool ProfileWriteText(const char* section, const char* key, const char* value, const char* file) {
  std::string path = ProfilePath(file);
  std::string content;
  ReadWholeFile(path, content);  // a missing file is an empty one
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
  return WriteAtomically(path, result);
}

}  // namespace platform
