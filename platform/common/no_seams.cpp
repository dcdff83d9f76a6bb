// The platform as it ships: nothing steps in for the network or the files.
#include "platform/common/seams.h"

namespace platform::seams {

bool AnswerLookup(const char*, NetAddress&, bool&) { return false; }
bool AnswerConnect(NetAddress, std::uint16_t, std::intptr_t&) { return false; }
bool FailFileOp(FileOp, std::string_view, int&) { return false; }
bool FailNetOp(NetOp, int&) { return false; }
void SocketWaitEnded(int, bool) {}
bool ProcessorFeatureOff(ProcessorFeature) { return false; }

}  // namespace platform::seams
