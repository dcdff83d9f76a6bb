// Writing the current record as an xmcd entry.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace vcddb {

// forStore: the local store's form; otherwise the submission's form. Each line
// ends with lineEnd: "\n" for a file opened in text mode (the platform's own
// line end), or the exact bytes to keep, such as "\r\n", in a binary file.
// Write errors are not examined here; the caller checks the stream.
void WriteEntry(std::FILE* file, bool forStore, const char* lineEnd = "\n");

// key "=" value, cut into lines of 75 - length(key) value characters at most.
// A value never breaks the entry's line structure: a line feed in it is
// written as the two characters \n (the format's escape) and a carriage
// return is dropped, so no host text can forge a key or a "#FILENAME=" line.
void WriteWrappedField(std::FILE* file, const char* key, const char* value, const char* lineEnd = "\n");

// The value as WriteWrappedField writes it, before wrapping.
std::string EscapeFieldValue(std::string_view value);

}  // namespace vcddb
