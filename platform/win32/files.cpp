// Files and directories on the Win32 API. Streams are the C runtime's, so a
// text-mode file is written with CR LF line ends and read with either.
#define _CRT_RAND_S
#include <windows.h>
#include <sddl.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

const char kPathSeparator = '\\';

namespace {

thread_local int lastError = 0;

bool Fail() {
  lastError = static_cast<int>(GetLastError());
  return false;
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  char last = directory.back();
  return last == '\\' || last == '/' ? directory + name : directory + '\\' + name;
}

// The SID of the user this process runs as, in string form; empty on failure.
std::string UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  // Closed also when memory runs out below.
  struct Token {
    HANDLE h;
    ~Token() { CloseHandle(h); }
  } open{token};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::string text;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    char* sid = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      struct Freed {
        char* p;
        ~Freed() { LocalFree(p); }
      } freed{sid};
      text = sid;
    }
  }
  return text;
}

}  // namespace

int LastFileError() { return lastError; }

bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(Join(directory, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty listing of an existing directory is no failure.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    return Fail();
  }
  // Closed also when an entry cannot be stored (out of memory).
  struct Search {
    HANDLE h;
    ~Search() { FindClose(h); }
  } open{search};
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    entries.push_back({std::move(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(search, &found));
  DWORD why = GetLastError();
  if (why != ERROR_NO_MORE_FILES) {
    lastError = static_cast<int>(why);
    return false;
  }
  return true;
}

bool MakeDirectory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  return Fail();
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  std::string plain = mode;
  std::string::size_type x = plain.find('x');
  if (x == std::string::npos) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) lastError = errno;
    return file;
  }
  // The system's msvcrt knows no "x" (it takes "wx" for "w" and truncates
  // what is there): the exclusive create is made here, the stream on top.
  plain.erase(x, 1);
  if (plain.empty() || plain[0] != 'w') {
    lastError = EINVAL;
    return nullptr;
  }
  int flags = _O_CREAT | _O_EXCL | _O_TRUNC | (plain.find('+') != std::string::npos ? _O_RDWR : _O_WRONLY) |
              (plain.find('b') != std::string::npos ? _O_BINARY : _O_TEXT);
  int fd = _open(path.c_str(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    lastError = errno;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, plain.c_str());
  if (file == nullptr) {
    lastError = errno;
    _close(fd);
  }
  return file;
}

bool RemoveFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return true;
  return Fail();
}

bool RenameOver(const std::string& source, const std::string& target) {
  if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  return Fail();
}

bool CreateUniqueFile(const std::string& directory, const char* prefix, std::string& path) {
  // Owner only, whatever the directory would hand down (the root of C: lets
  // every user read): a protected DACL with the one entry for this user.
  std::string user = UserSid();
  if (user.empty()) return Fail();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(("D:P(A;;GA;;;" + user + ")").c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return Fail();
  struct Freed {
    PSECURITY_DESCRIPTOR d;
    ~Freed() { LocalFree(d); }
  } freed{descriptor};
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  // Random names from the system's generator; CREATE_NEW makes name and file
  // in one step, so a name someone else took is never reused.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned int random = 0;
    if (rand_s(&random) != 0) {
      lastError = ERROR_GEN_FAILURE;
      return false;
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08X", random);
    std::string candidate = Join(directory, std::string(prefix) + suffix);
    HANDLE file = CreateFileA(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &security, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      path.swap(candidate);  // no allocation: the file made is never left unnamed
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return Fail();
  }
  lastError = ERROR_FILE_EXISTS;
  return false;
}

}  // namespace platform
