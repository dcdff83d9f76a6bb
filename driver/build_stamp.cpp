#include "driver/lifecycle.h"

namespace vcddb {

// Kept in a file of its own so that the stamp is the build of the module.
const char* BuildDate() { return __DATE__; }
const char* BuildTime() { return __TIME__; }

}  // namespace vcddb
