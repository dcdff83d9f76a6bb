// Steering the test platform's seams (platform/common/seams.h): host lookups
// and connects answered without the network, chosen file and network
// operations made to fail, as a test of a system call layer would, and the
// waits for a socket told to a hook (the testing clock's). Only test
// programs and the test build of the platform have these.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/seams.h"
#include "platform/net.h"

namespace platform {

// A resolver hook answers every host lookup in place of the system's
// resolver, so a test never makes a real DNS query; it returns false for a
// name that doesn't resolve. nullptr restores the system's resolver. Without
// a hook, the process environment can do the same: when VANTREL_TEST_HOSTS
// is set (to "name=a.b.c.d name2=..." or empty), only those names and dotted
// addresses resolve.
using ResolverHook = bool (*)(const char* name, NetAddress& address);
void SetResolverHook(ResolverHook hook);

// A connect hook takes the place of the network: given the address and port a
// connect asks for, it returns a connected descriptor (one end of a socket
// pair, say) that the socket then becomes, or -1 for a refused connection.
// Only the Linux sockets take it.
using ConnectHook = int (*)(NetAddress address, std::uint16_t port);
void SetConnectHook(ConnectHook hook);

}  // namespace platform

namespace platform::testing {

using seams::FileOp;

// The nth operation of kind op from now on (counted from 1) fails with error;
// error 0 is the platform's code for a full disk. With pathPart, only
// operations on paths that hold it are counted (the database's files, say,
// and not the log's). A later call replaces the plan for that kind.
void FailFileOp(FileOp op, int nth, int error = 0, const char* pathPart = nullptr);
// Every operation of kind op from the nth on fails: a disk that stays full.
void FailFileOpsFrom(FileOp op, int nth, int error = 0, const char* pathPart = nullptr);
// At the nth operation of kind op the process ends at once with exitCode,
// the operation not done: a crash or a power cut at that point, for a test
// that runs the code in a child process.
void ExitAtFileOp(FileOp op, int nth, int exitCode, const char* pathPart = nullptr);
// At the nth operation of kind op, action runs first and the operation is
// then done as asked: another program acting at that point (changing a file
// that a save is about to take out, say).
void BeforeFileOp(FileOp op, int nth, std::function<void()> action, const char* pathPart = nullptr);
// No faults planned and every count at 0.
void ClearFileFaults();
// How many operations of kind op were asked for since the last ClearFileFaults.
int FileOpCount(FileOp op);
// How many of them the plan for op counted (those on paths holding its
// pathPart) since it was made: with a plan that never fails (nth past any
// count), what a run does, so that a test can then fail each in turn.
int CountedFileOps(FileOp op);

// One file operation as a test platform saw it asked for: its kind and its
// path (the file's; a rename's target; a directory's own).
struct FileOpSeen {
  FileOp op;
  std::string path;
};
// From now on until ClearFileFaults, every file operation is noted in its
// order, done or failed: for a test of the order in which a save hands its
// steps to the disk (a directory's sync after the name it holds, say).
void RecordFileOps();
const std::vector<FileOpSeen>& FileOpsSeen();

using seams::NetOp;

// The nth network operation of kind op from now on (counted from 1) fails
// with error; error 0 is the platform's code for a network that is down.
// A later call replaces the plan for that kind.
void FailNetOp(NetOp op, int nth, int error = 0);
// No network faults planned and every count at 0.
void ClearNetFaults();
// How many operations of kind op were asked for since the last ClearNetFaults.
int NetOpCount(NetOp op);

// Told of every wait for a socket to become readable: the time it was given
// and whether it ran out with nothing to read. nullptr: nobody is told.
using SocketWaitHook = void (*)(int timeoutMs, bool ranOut);
void SetSocketWaitHook(SocketWaitHook hook);

// Turns a feature of the processor off for platform::ProcessorHas (or back
// on, where the processor has it), so that the code behind the check runs
// in each of its forms on one machine.
void TurnProcessorFeatureOff(ProcessorFeature feature, bool off = true);

}  // namespace platform::testing
