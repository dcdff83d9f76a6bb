// Loading the driver module: the platform's loader behind three calls.
#pragma once
#include <string>

namespace vantrel {

using ModuleFunction = void (*)();

// The loaded module, or nullptr with the loader's reason in error.
void* OpenModule(const std::string& path, std::string& error);
// The export of that name, or nullptr.
ModuleFunction ModuleSymbol(void* module, const char* name);
void CloseModule(void* module);
// The driver beside the host program's own file.
std::string DefaultDriverPath();

}  // namespace vantrel
