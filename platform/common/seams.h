// Where a test build of the platform steps in: host lookups and connects
// answered without the network, file and network operations made to fail,
// and the waits for a socket told to the test's clock. The
// platform that ships links common/no_seams.cpp, in which nothing ever steps
// in; the test platforms link testing/seams.cpp (steered through
// platform/testing/seams.h).
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/net.h"
#include "platform/processor.h"

namespace platform::seams {

// True when the lookup of name was answered here; resolved then tells
// whether it resolved, and address holds the answer.
bool AnswerLookup(const char* name, NetAddress& address, bool& resolved);

// True when the connect was answered here; connected then holds a connected
// descriptor that the socket is to become, or -1 for a refused connection.
bool AnswerConnect(NetAddress address, std::uint16_t port, std::intptr_t& connected);

// The file operations that can be made to fail, each counted on its own.
// Sync counts the syncs of directories too; Examine is IsReadOnly and
// FileSize. A step of File::CopyFrom counts as a Read of its source and a
// Write of its target.
enum class FileOp { Open, Read, Write, Flush, Sync, Close, Rename, Remove, MakeDirectory, List, Lock, Examine, Seek, Count };

// True when this operation on path (the file's; a rename's target, a
// directory's own) is to fail; error then holds the system error code it
// fails with.
bool FailFileOp(FileOp op, std::string_view path, int& error);

// The network operations that can be made to fail, each counted on its own.
// Cleanup never fails: it is counted, so that a test can see every start-up
// shut down again.
enum class NetOp { Startup, Cleanup, Send, Count };

// True when this network operation is to fail; error then holds the error
// code it fails with, or 0 for the platform's own code of a network that is
// down.
bool FailNetOp(NetOp op, int& error);

// Told after every wait for a socket to become readable: the time the wait
// was given, and whether it ran out with nothing to read.
void SocketWaitEnded(int timeoutMs, bool ranOut);

// True when the test platform has turned feature off: the code that checks
// for it then takes its narrower form.
bool ProcessorFeatureOff(ProcessorFeature feature);

}  // namespace platform::seams
