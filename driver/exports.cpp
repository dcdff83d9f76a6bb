// The driver's one door: the seventeen exports the host calls. Each turns the
// host's arguments into a call of the code that does the work, through
// Guarded, so that nothing thrown inside (running out of memory, above all)
// crosses the C interface into the host's process: the export then returns
// its failure result and the log says why. The exports that do work start
// with an empty outcome record (core/outcome.h), and one that ends that way
// leaves "failed" in it with the same why.
#include <cstdint>
#include <exception>
#include <new>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/lifecycle.h"
#include "driver/lookup.h"
#include "driver/record_access.h"
#include "driver/vcddb.h"
#include "localdb/local_store.h"
#include "settings/log.h"
#include "submit/internet_send.h"
#include "ui/options_dialog.h"

namespace vcddb {
namespace {

enum class Work { None, Told };

void LogFailure(const char* exportName, const char* why, Work work) noexcept {
  try {
    WriteLog("%s(): %s", exportName, why);
  } catch (...) {
    // The log is the only place to tell; without memory for it, nothing is told.
  }
  try {
    if (work == Work::Told) SetOutcome(OutcomeWord::Failed, std::string("the driver stopped: ") + why);
  } catch (...) {
    // Nor in the record: it keeps what it held.
  }
}

// Runs body; if anything escapes it, logs it (and with Work::Told, says it in
// the outcome record) and returns failure() instead.
template <typename Body, typename Failure>
auto Guarded(const char* exportName, Failure failure, Body body, Work work = Work::None) noexcept
    -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    LogFailure(exportName, "out of memory", work);
  } catch (const std::exception& e) {
    LogFailure(exportName, e.what(), work);
  } catch (...) {
    LogFailure(exportName, "unexpected failure", work);
  }
  return failure();
}

// An export that does work: its outcome starts empty and is the body's to tell.
template <typename Body, typename Failure>
auto Working(const char* exportName, Failure failure, Body body) noexcept -> decltype(body()) {
  ResetOutcome();
  return Guarded(exportName, failure, body, Work::Told);
}

template <typename Body>
void Guarded(const char* exportName, Body body) noexcept {
  Guarded(exportName, [] {}, body);
}

template <std::int32_t Value>
std::int32_t Return() {
  return Value;
}

}  // namespace
}  // namespace vcddb

using namespace vcddb;

extern "C" int32_t DBAckVersion(int32_t hostMajor, int32_t hostMinor, int32_t) {
  return Guarded("DBAckVersion", Return<0>, [&] { return AckVersion(hostMajor, hostMinor); });
}

// One function under two export names, which does nothing.
extern "C" void DBClose(void) {
  Guarded("DBClose", [] {});
}
extern "C" void DBDelete(void) __attribute__((alias("DBClose")));

extern "C" void DBFreeTrackTitles(char** titles, int32_t count) {
  Guarded("DBFreeTrackTitles", [&] { FreeTrackTitles(titles, count); });
}

extern "C" int32_t DBGetDiscID(uint32_t device, char* discIdBuffer) {
  return Working("DBGetDiscID", Return<0>, [&] { return GetDiscId(device, discIdBuffer); });
}

extern "C" int32_t DBGetID(void) {
  return Guarded("DBGetID", Return<1>, Return<1>);
}

extern "C" int32_t DBGetInfo(int32_t, char* key, char* buffer) {
  if (key == nullptr || buffer == nullptr) return 0;
  return Guarded("DBGetInfo", Return<0>, [&] { return GetInfo(key, buffer); });
}

extern "C" char** DBGetTrackTitles(int32_t, int32_t count) {
  return Guarded("DBGetTrackTitles", []() -> char** { return nullptr; }, [&] { return GetTrackTitles(count); });
}

extern "C" int32_t DBGetVersion(char* buffer) {
  if (buffer == nullptr) return 0;
  return Guarded("DBGetVersion", Return<0>, [&] { return WriteVersionText(buffer); });
}

// A failure midway answers what the lookup had found by then.
extern "C" int32_t DBInternetGet(void) {
  return Working("DBInternetGet", [] { return entryFound; }, [] { return InternetGet(); });
}

extern "C" void DBInternetSend(VcddbWindow parent) {
  Working("DBInternetSend", [] {}, [&] { InternetSend(parent); });
}

extern "C" int32_t DBIsEnd(void) {
  return Guarded("DBIsEnd", Return<1>, Return<1>);
}

extern "C" int32_t DBOpen(void) {
  return Guarded("DBOpen", Return<0>, Return<0>);
}

extern "C" int32_t DBProperties(VcddbWindow parent) {
  return Working("DBProperties", Return<-1>, [&] { return ShowOptionsDialog(parent); });
}

extern "C" int32_t DBSave(void) {
  return Working("DBSave", Return<-1>, [] { return SaveEntry(); });
}

// Nonzero in every case, as the host cannot tell anything from it.
extern "C" int32_t DBSetInfo(const char* discId, char* key, const char* value) {
  if (key == nullptr) return 1;
  return Guarded("DBSetInfo", Return<1>, [&] {
    SetInfo(discId, key, value);
    return 1;
  });
}

extern "C" int32_t DBSetTrackTitles(int32_t, char** titles, int32_t count) {
  return Guarded("DBSetTrackTitles", [] { return DiscRecord.trackCount; },
                 [&] { return SetTrackTitles(titles, count); });
}
