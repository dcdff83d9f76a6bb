// What only a host does with CD audio devices: opening and closing them. The
// driver is given a device's id and asks it questions (platform/cdaudio.h).
#pragma once
#include <string>

#include "platform/cdaudio.h"

namespace platform {

// A virtual disc from a table of contents "FIRST LAST LEADOUT OFFSET1 ... OFFSETn",
// in frames with the lead-in included (so the first offset is at least 150),
// the lead-out at most 449,999 (99:59:74). Its tracks are asked for as 1 to
// LAST - FIRST + 1, as a drive's are, whatever FIRST is. Positions come as
// ceil(frames × 40 / 3) ms and the length as that of the frames from track 1
// to the one before the lead-out, so that the driver's conversion and its
// "track 1 + length + 1" give back the exact offsets and lead-out. On failure
// returns false, leaves device alone and says in error what is wrong.
bool OpenVirtualDisc(const std::string& toc, CdDevice& device, std::string& error);
// A real drive (/dev/cdrom) or a disc image (a CUE sheet, say), read through
// libcdio and answering as a virtual disc does; an empty path is the
// system's default drive (/dev/cdrom on Linux, the CD audio device on
// Windows), which error names when it fails. The disc is read again at
// every track-count query, so a changed disc is seen and a missing one makes
// the queries fail. On failure returns false, leaves device alone and says in
// error why: the system's reason for a path that cannot be reached, else
// what libcdio reported.
bool OpenCdDrive(const std::string& path, CdDevice& device, std::string& error);
void CloseCdDevice(CdDevice device);

}  // namespace platform
