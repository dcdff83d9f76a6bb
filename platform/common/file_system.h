// The system's own file calls, one for one, beneath the files service
// (platform/files.h). Each platform implements them (linux/files.cpp,
// win32/files.cpp); common/files.cpp builds the service on them and is the
// one place where a test platform can make any of them fail.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform::sys {

using Handle = File::Handle;

// The error code a full disk gives on this platform.
extern const int kDiskFullError;

// The error of an open that found something other than a regular file at
// the name (a FIFO, a device, a directory; a link, where links are refused):
// a code no system gives (on Windows, one with the bit of codes that
// applications define).
inline constexpr int kNotRegularFileError = 0x20000001;

// Each sets error to the system's code when it fails.
// Never waits for a peer (a FIFO's other end, a device); OpenMode::Read
// opens nothing but a regular file (kNotRegularFileError).
Handle Open(const std::string& path, OpenMode mode, int& error);
long Read(Handle handle, char* data, std::size_t size, int& error);
// Writes all size bytes, however many calls the system needs.
bool Write(Handle handle, const char* data, std::size_t size, int& error);
bool Sync(Handle handle, int& error);
// Sets where the next read of handle begins.
bool Seek(Handle handle, std::uint64_t offset, int& error);
// Cuts the file to size bytes and sets where the next write goes to its end.
bool Truncate(Handle handle, std::uint64_t size, int& error);
// Copies up to length bytes from where the reading of in stands to out (both
// positions move on), in the kernel where the system can, else through a
// buffer. Returns the number copied, fewer only at the end of in; -1 on
// failure, with targetFailed telling whether writing out (not reading in)
// failed.
long long Copy(Handle in, Handle out, std::uint64_t length, bool& targetFailed, int& error);
bool Close(Handle handle, int& error);
bool Remove(const std::string& path, int& error);
// Hands the directory's entries to the disk (fsync of the directory); true
// where the system keeps them safe by itself.
bool SyncDirectory(const std::string& path, int& error);
// readOnly: the process may not write the file (see platform::IsReadOnly).
bool IsReadOnly(const std::string& path, bool& readOnly, int& error);
bool Size(const std::string& path, std::uint64_t& size, int& error);
// Opens path for locking, making it when missing. A link or anything else
// that is not a regular file at the name is refused (kNotRegularFileError),
// never followed or made. kNoHandle on failure.
Handle OpenLock(const std::string& path, int& error);
// Takes an exclusive advisory lock on a handle of OpenLock without waiting:
// false with busy when another handle holds it, false with error otherwise.
bool TryLock(Handle handle, bool& busy, int& error);
// Lets go of a lock that TryLock took (or of none) and closes the handle.
void Unlock(Handle handle);
bool Rename(const std::string& source, const std::string& target, int& error);
bool CopyAccessRights(const std::string& source, const std::string& target, int& error);
bool MakeDirectory(const std::string& path, int& error);
bool List(const std::string& directory, std::vector<DirEntry>& entries, int& error);
bool CreateUnique(const std::string& directory, const char* prefix, std::string& path, int& error);
// Sets isDirectory for what is at path; false when nothing is, or it cannot
// be examined.
bool Examine(const std::string& path, bool& isDirectory, int& error);
// The system's text for an error code that these calls set.
std::string ErrorText(int error);

}  // namespace platform::sys
