// Writing the current record as an xmcd entry.
#pragma once
#include <cstdio>

namespace vcddb {

// forStore: the local store's form; otherwise the submission's form.
void WriteEntry(std::FILE* file, bool forStore);
void WriteWrappedField(std::FILE* file, const char* key, const char* value);

}  // namespace vcddb
