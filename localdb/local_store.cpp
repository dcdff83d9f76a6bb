#include "driver/vcddb.h"

// Stands in until the local store is built.
extern "C" int32_t DBSave(void) { return 0; }
