// The system's own file calls, one for one, beneath the files service
// (platform/files.h). Each platform implements them (linux/files.cpp,
// win32/files.cpp); common/files.cpp builds the service on them and is the
// one place where a test platform can make any of them fail.
#pragma once
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform::sys {

using Handle = File::Handle;

// The error code a full disk gives on this platform.
extern const int kDiskFullError;

// Each sets error to the system's code when it fails.
Handle Open(const std::string& path, OpenMode mode, int& error);
long Read(Handle handle, char* data, std::size_t size, int& error);
// Writes all size bytes, however many calls the system needs.
bool Write(Handle handle, const char* data, std::size_t size, int& error);
bool Sync(Handle handle, int& error);
bool Close(Handle handle, int& error);
bool Remove(const std::string& path, int& error);
bool Rename(const std::string& source, const std::string& target, int& error);
bool CopyAccessRights(const std::string& source, const std::string& target, int& error);
bool MakeDirectory(const std::string& path, int& error);
bool List(const std::string& directory, std::vector<DirEntry>& entries, int& error);
bool CreateUnique(const std::string& directory, const char* prefix, std::string& path, int& error);

}  // namespace platform::sys
