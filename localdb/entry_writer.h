// Writing the current record as an xmcd entry.
#pragma once
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vcddb {

// Appends the current record to out as one xmcd entry. forStore: the local
// store's form; otherwise the submission's form. Each line ends with lineEnd:
// the platform's own line end, or the one a file being rewritten already has.
// The caller writes out where it belongs and checks that write.
void WriteEntry(std::string& out, bool forStore, const char* lineEnd = platform::kLineEnd);

// key "=" value, cut into lines of 75 - length(key) value characters at most.
// A value never breaks the entry's line structure: a line feed in it is
// written as the two characters \n (the format's escape) and a carriage
// return is dropped, so no host text can forge a key or a "#FILENAME=" line.
void WriteWrappedField(std::string& out, const char* key, const char* value,
                       const char* lineEnd = platform::kLineEnd);

// The value as WriteWrappedField writes it, before wrapping.
std::string EscapeFieldValue(std::string_view value);

}  // namespace vcddb
