// A real drive or a disc image read for its table of contents. The shipped
// platform loads libcdio for it only on the first call, from a part of its
// own beside the platform library (platform/linux/parts.h); the unit tests
// link it in.
#pragma once
#include <string>

#include "platform/common/virtual_disc.h"

namespace platform {

// The table of contents of the disc in the drive, or of the image, at
// source; false with error telling why when there is none to read.
bool ReadCdioDisc(const std::string& source, virtual_disc::Disc& disc, std::string& error);

}  // namespace platform
