// The settings file as the host sees it: where it is, and whether the driver
// can read it, to warn before a run on the defaults. What the settings mean
// for a step is the driver's to say (its outcome record).
#pragma once
#include <string>

namespace vantrel {

// The profile file's full path.
std::string ProfileFile();

// Why the profile file cannot be read, or empty when it can (or when there is
// none, which means the defaults as well, but by design).
std::string ProfileProblem(const std::string& file);

}  // namespace vantrel
