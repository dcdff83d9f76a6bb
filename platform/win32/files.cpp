// The system's file calls on the Win32 API: handles, bytes as they are (no
// text mode: writers end their lines with kLineEnd, readers take either end).
// Error codes are the system's (GetLastError).
#define _CRT_RAND_S
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/file_system.h"
#include "platform/win32/system_error_text.h"

namespace platform {

const char kPathSeparator = '\\';
const char* const kLineEnd = "\r\n";

bool IsNameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }
bool IsNotFound(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

namespace sys {

const int kDiskFullError = ERROR_DISK_FULL;

namespace {

bool Failed(int& error) {
  error = static_cast<int>(GetLastError());
  return false;
}

HANDLE Native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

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

Handle Open(const std::string& path, OpenMode mode, int& error) {
  DWORD access = GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::Read:
      access = GENERIC_READ;
      break;
    // Append-only access: the system puts every write at the end, as
    // O_APPEND does, also when another process appends to the same file.
    case OpenMode::Append:
      access = FILE_APPEND_DATA;
      disposition = OPEN_ALWAYS;
      break;
    // Emptied below rather than with CREATE_ALWAYS, which would also drop the
    // file's attributes and refuse a hidden one.
    case OpenMode::Replace:
      disposition = OPEN_ALWAYS;
      break;
    // Fails for any name already taken, a link or a directory included.
    case OpenMode::CreateNew:
      disposition = CREATE_NEW;
      break;
  }
  // Shared as a POSIX descriptor is: others may read, write, rename or
  // delete the file while it is open here. Not inherited by child processes.
  HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Failed(error);
    return File::kNoHandle;
  }
  // A pipe or a device at the name (CreateFile opens no directory) is read
  // as nothing or for ever.
  if (mode == OpenMode::Read && GetFileType(file) != FILE_TYPE_DISK) {
    error = kNotRegularFileError;
    CloseHandle(file);
    return File::kNoHandle;
  }
  if (mode == OpenMode::Replace && !SetEndOfFile(file)) {
    Failed(error);
    CloseHandle(file);
    return File::kNoHandle;
  }
  return reinterpret_cast<Handle>(file);
}

long Read(Handle handle, char* data, std::size_t size, int& error) {
  DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(Native(handle), data, wanted, &got, nullptr)) {
    Failed(error);
    return -1;
  }
  return static_cast<long>(got);
}

bool Write(Handle handle, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(Native(handle), data, piece, &written, nullptr)) return Failed(error);
    data += written;
    size -= written;
  }
  return true;
}

bool Sync(Handle handle, int& error) { return FlushFileBuffers(Native(handle)) || Failed(error); }

bool Seek(Handle handle, std::uint64_t offset, int& error) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(Native(handle), to, nullptr, FILE_BEGIN) || Failed(error);
}

bool Truncate(Handle handle, std::uint64_t size, int& error) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(size);
  return (SetFilePointerEx(Native(handle), to, nullptr, FILE_BEGIN) && SetEndOfFile(Native(handle))) || Failed(error);
}

// The system copies whole files (CopyFileEx) but no part of one into another
// file that is open: the bytes go through a buffer.
long long Copy(Handle in, Handle out, std::uint64_t length, bool& targetFailed, int& error) {
  constexpr DWORD kBuffer = 64 * 1024;
  std::vector<char> buffer(kBuffer);
  std::uint64_t copied = 0;
  targetFailed = false;
  while (copied < length) {
    const DWORD want = length - copied < kBuffer ? static_cast<DWORD>(length - copied) : kBuffer;
    const long got = Read(in, buffer.data(), want, error);
    if (got < 0) return -1;
    if (got == 0) break;
    if (!Write(out, buffer.data(), static_cast<std::size_t>(got), error)) {
      targetFailed = true;
      return -1;
    }
    copied += static_cast<std::uint64_t>(got);
  }
  return static_cast<long long>(copied);
}

bool Close(Handle handle, int& error) { return CloseHandle(Native(handle)) || Failed(error); }

bool Remove(const std::string& path, int& error) { return DeleteFileA(path.c_str()) || Failed(error); }

// The file's data is on the disk once Sync (FlushFileBuffers) has returned,
// and MoveFileEx with MOVEFILE_WRITE_THROUGH returns only once the rename is:
// there is no directory of its own to hand over.
bool SyncDirectory(const std::string&, int&) { return true; }

bool IsReadOnly(const std::string& path, bool& readOnly, int& error) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(error);
  readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return true;
}

bool Size(const std::string& path, std::uint64_t& size, int& error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return Failed(error);
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

Handle OpenLock(const std::string& path, int& error) {
  // The link itself, if the name is one, is opened, never what it points
  // to, and then refused below.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS, kFlags, nullptr);
  // A lock file that exists and that this user may not write locks as well
  // when it is opened for reading; when that fails too, the first answer
  // tells why.
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    file = CreateFileA(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) SetLastError(ERROR_ACCESS_DENIED);
  }
  if (file == INVALID_HANDLE_VALUE) {
    Failed(error);
    return File::kNoHandle;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    error = kNotRegularFileError;
    CloseHandle(file);
    return File::kNoHandle;
  }
  return reinterpret_cast<Handle>(file);
}

bool TryLock(Handle handle, bool& busy, int& error) {
  OVERLAPPED whole{};
  if (LockFileEx(Native(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    busy = false;
    return true;
  }
  const DWORD why = GetLastError();
  busy = why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING;
  error = static_cast<int>(busy ? ERROR_LOCK_VIOLATION : why);
  return false;
}

void Unlock(Handle handle) {
  HANDLE file = Native(handle);
  OVERLAPPED whole{};
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(file);
}

bool Rename(const std::string& source, const std::string& target, int& error) {
  // A read-only file is one the user keeps from being changed, and Windows
  // refuses to replace it (ERROR_ACCESS_DENIED): the save fails and says so.
  // Wine would replace it; the check gives the same answer there.
  DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  // A file that another process has open cannot be replaced until it lets
  // go of it (ERROR_ACCESS_DENIED, or a sharing violation): a lookup holds a
  // range file only while it reads it, and the rename is tried again, as
  // long as a save waits for another's lock, before the save gives up. The
  // moments between one reading and the next are short: the first tries
  // follow each other at once.
  constexpr DWORD kRetryMilliseconds = 5000;
  const DWORD start = GetTickCount();
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD why = GetLastError();
    const bool held = why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION;
    if (!held || GetTickCount() - start >= kRetryMilliseconds) {
      error = static_cast<int>(why);
      return false;
    }
    Sleep(attempt < 1000 ? 0 : 1);
  }
}

bool CopyAccessRights(const std::string& source, const std::string& target, int& error) {
  // A file renamed over another keeps its own security descriptor, the one
  // the directory handed down when it was made: the old file's access list
  // is copied to it first, so that whom the user let in (or kept out) stays.
  // Owner and group stay the new file's (changing them needs a privilege).
  // A read-only file is never replaced (Rename above), so it gives nothing:
  // the file that would have replaced it must stay one the store can delete
  // (under Wine the list of a read-only file is what makes it read-only).
  DWORD attributes = GetFileAttributesA(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(error);
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  DWORD size = 0;
  GetFileSecurityA(source.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  if (size == 0) return Failed(error);
  std::vector<unsigned char> descriptor(size);
  if (!GetFileSecurityA(source.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size) ||
      !SetFileSecurityA(target.c_str(), DACL_SECURITY_INFORMATION, descriptor.data()))
    return Failed(error);
  return true;
}

bool MakeDirectory(const std::string& path, int& error) {
  return CreateDirectoryA(path.c_str(), nullptr) || Failed(error);
}

bool List(const std::string& directory, std::vector<DirEntry>& entries, int& error) {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(Join(directory, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty listing of an existing directory is no failure.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    return Failed(error);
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
  if (GetLastError() != ERROR_NO_MORE_FILES) return Failed(error);
  return true;
}

bool CreateUnique(const std::string& directory, const char* prefix, std::string& path, int& error) {
  // Owner only, whatever the directory would hand down (the root of C: lets
  // every user read): a protected DACL with the one entry for this user.
  std::string user = UserSid();
  if (user.empty()) return Failed(error);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(("D:P(A;;GA;;;" + user + ")").c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return Failed(error);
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
      error = ERROR_GEN_FAILURE;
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
    if (!IsNameTaken(static_cast<int>(GetLastError()))) return Failed(error);
  }
  error = ERROR_FILE_EXISTS;
  return false;
}

bool Examine(const std::string& path, bool& isDirectory, int& error) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(error);
  isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

std::string ErrorText(int error) { return win32::SystemErrorText(error); }

}  // namespace sys
}  // namespace platform
