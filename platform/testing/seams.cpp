// The test platform's seams: lookups and connects from hooks or from the
// VANTREL_TEST_HOSTS table, the file and network fault plans, and the hook
// told of socket waits.
#include "platform/testing/seams.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/common/file_system.h"
#include "platform/common/test_hosts.h"

namespace platform {

namespace {

ResolverHook resolverHook = nullptr;
ConnectHook connectHook = nullptr;
testing::SocketWaitHook socketWaitHook = nullptr;

struct FaultPlan {
  int all = 0;       // operations of this kind asked for so far
  std::string pathPart;  // only operations on paths holding it are counted below
  int count = 0;     // the operations counted
  int failAt = 0;    // 0: none planned
  bool andAfter = false;
  int error = 0;
  int exitCode = -1;  // >= 0: end the process instead of failing
  std::function<void()> action;  // run instead of failing, once
};
std::array<FaultPlan, static_cast<std::size_t>(seams::FileOp::Count)> plans;
std::array<FaultPlan, static_cast<std::size_t>(seams::NetOp::Count)> netPlans;

bool recording = false;
std::vector<testing::FileOpSeen> seen;

bool sse2Off = false;
bool avx2Off = false;

FaultPlan& PlanOf(seams::FileOp op) { return plans[static_cast<std::size_t>(op)]; }
FaultPlan& PlanOf(seams::NetOp op) { return netPlans[static_cast<std::size_t>(op)]; }

void Plan(FaultPlan& plan, int nth, int error, bool andAfter, int exitCode, const char* pathPart) {
  plan.pathPart = pathPart != nullptr ? pathPart : "";
  plan.count = 0;
  plan.failAt = nth <= 0 ? 0 : nth;
  plan.andAfter = andAfter;
  plan.error = error;
  plan.exitCode = exitCode;
  plan.action = nullptr;
}

void Plan(seams::FileOp op, int nth, int error, bool andAfter, int exitCode, const char* pathPart) {
  Plan(PlanOf(op), nth, error != 0 ? error : sys::kDiskFullError, andAfter, exitCode, pathPart);
}

// Counts the operation; true when the plan says it is the one to fail.
bool Due(FaultPlan& plan, std::string_view path) {
  ++plan.all;
  if (path.find(plan.pathPart) == std::string_view::npos) return false;
  ++plan.count;
  return plan.failAt != 0 && plan.count >= plan.failAt && (plan.count == plan.failAt || plan.andAfter);
}

}  // namespace

void SetResolverHook(ResolverHook hook) { resolverHook = hook; }
void SetConnectHook(ConnectHook hook) { connectHook = hook; }

namespace seams {

bool AnswerLookup(const char* name, NetAddress& address, bool& resolved) {
  if (resolverHook != nullptr) {
    resolved = resolverHook(name, address);
    return true;
  }
  const char* table = std::getenv("VANTREL_TEST_HOSTS");
  // Dotted addresses pass on to the platform, which reads them itself.
  if (table == nullptr || test_hosts::IsDottedAddress(name)) return false;
  resolved = test_hosts::ResolveFromTable(table, name, address);
  return true;
}

bool AnswerConnect(NetAddress address, std::uint16_t port, std::intptr_t& connected) {
  if (connectHook == nullptr) return false;
  connected = connectHook(address, port);
  return true;
}

bool FailFileOp(FileOp op, std::string_view path, int& error) {
  if (recording) seen.push_back({op, std::string(path)});
  FaultPlan& plan = PlanOf(op);
  if (!Due(plan, path)) return false;
  if (plan.exitCode >= 0) std::_Exit(plan.exitCode);
  if (plan.action) {
    // Taken out first: the action may plan the next fault itself.
    const std::function<void()> action = std::exchange(plan.action, nullptr);
    action();
    return false;
  }
  error = plan.error;
  return true;
}

bool FailNetOp(NetOp op, int& error) {
  FaultPlan& plan = PlanOf(op);
  if (!Due(plan, {})) return false;
  error = plan.error;
  return true;
}

void SocketWaitEnded(int timeoutMs, bool ranOut) {
  if (socketWaitHook != nullptr) socketWaitHook(timeoutMs, ranOut);
}

bool ProcessorFeatureOff(ProcessorFeature feature) {
  return feature == ProcessorFeature::Sse2 ? sse2Off : avx2Off;
}

}  // namespace seams

namespace testing {

void TurnProcessorFeatureOff(ProcessorFeature feature, bool off) {
  (feature == ProcessorFeature::Sse2 ? sse2Off : avx2Off) = off;
}

void FailFileOp(FileOp op, int nth, int error, const char* pathPart) { Plan(op, nth, error, false, -1, pathPart); }
void FailFileOpsFrom(FileOp op, int nth, int error, const char* pathPart) {
  Plan(op, nth, error, true, -1, pathPart);
}
void ExitAtFileOp(FileOp op, int nth, int exitCode, const char* pathPart) {
  Plan(op, nth, 0, false, exitCode, pathPart);
}
void BeforeFileOp(FileOp op, int nth, std::function<void()> action, const char* pathPart) {
  Plan(op, nth, 0, false, -1, pathPart);
  PlanOf(op).action = std::move(action);
}
void ClearFileFaults() {
  plans = {};
  recording = false;
  seen.clear();
}
int FileOpCount(FileOp op) { return PlanOf(op).all; }
int CountedFileOps(FileOp op) { return PlanOf(op).count; }
void RecordFileOps() {
  seen.clear();
  recording = true;
}
const std::vector<FileOpSeen>& FileOpsSeen() { return seen; }

void FailNetOp(NetOp op, int nth, int error) { Plan(PlanOf(op), nth, error, false, -1, nullptr); }
void ClearNetFaults() { netPlans = {}; }
int NetOpCount(NetOp op) { return PlanOf(op).all; }
void SetSocketWaitHook(SocketWaitHook hook) { socketWaitHook = hook; }

}  // namespace testing
}  // namespace platform
