// Files and directories: what the local database, the log and the temporary
// files need beyond the C library's streams.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The separator that ends Path and joins a directory and a file name.
extern const char kPathSeparator;

struct DirEntry {
  std::string name;
  bool isDirectory;
};

// The entries of a directory (without "." and ".."), in the order the system
// lists them. Returns false when the directory cannot be listed.
bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries);

// Makes one directory. Returns false when it exists already or cannot be made.
bool MakeDirectory(const std::string& path);

// Opens a file as the C library's fopen does; every file of the driver goes
// through here, so a test platform can fail chosen opens and writes.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Deletes a file. Returns false and sets the error code on failure.
bool RemoveFile(const std::string& path);

// Renames source over target in one step: target is afterwards either its old
// self or the complete source. Returns false and sets the error code on failure.
bool RenameOver(const std::string& source, const std::string& target);

// Creates a new, empty file with a unique, unguessable name in directory,
// readable and writable by the owner only, and puts its path into path.
// Returns false (path untouched) when no such file can be created.
bool CreateUniqueFile(const std::string& directory, const char* prefix, std::string& path);

// The directory that stands in for the Windows directory (CDPLAYER.INI) and the
// one that stands in for drive C (the log, temporary files). Neither is created.
std::string ConfigDirectory();
std::string StateDirectory();

// Makes directory and any missing parents, owner-only. Returns true when the
// directory exists afterwards.
bool MakeDirectories(const std::string& directory);

// The system error code of the last failed call of this service.
int LastFileError();

}  // namespace platform
