#include "driver/lifecycle.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/disc_record.h"
#include "driver/vcddb.h"
#include "platform/clock.h"
#include "settings/log.h"
#include "settings/settings.h"

namespace vcddb {

const platform::ModuleResources* moduleInstance = nullptr;
platform::WindowHandle hostWindow = 0;
platform::IconHandle localQueryIcon = 0;
platform::IconHandle remoteQueryIcon = 0;

void AttachDriver(const platform::ModuleResources* module) {
  moduleInstance = module;
  entryFound = 0;
  EmptyRecord();
  ClearSettings();
  LoadSettings();
  if (DriverSettings.LOGFILE != 0) {
    WriteLog("%s", std::string(104, '-').c_str());
    // The time text ends in its own newline, which leaves an empty line behind.
    WriteLog("Starting version %s(built %s-%s) at %s", kDriverVersion, BuildDate(), BuildTime(),
             platform::CurrentTimeText());
  }
  localQueryIcon = platform::LoadModuleIcon(moduleInstance, kLocalQueryIconId);
  remoteQueryIcon = platform::LoadModuleIcon(moduleInstance, kRemoteQueryIconId);
  hostWindow = platform::FindTopWindow(kHostWindowClass, kHostWindowTitle);
}

void DetachDriver() {
  ReleaseTocArrays();
  EmptyRecord();
  platform::FreeIcon(localQueryIcon);
  platform::FreeIcon(remoteQueryIcon);
  localQueryIcon = 0;
  remoteQueryIcon = 0;
}

}  // namespace vcddb

using namespace vcddb;

extern "C" int32_t DBAckVersion(int32_t hostMajor, int32_t hostMinor, int32_t) {
  if (hostMajor > 1 || (hostMajor == 1 && hostMinor >= 20)) return 1;
  platform::ShowMessageBox(
      0, "This version of the CDDB driver requires at least version 1.20 of Vantrel CD Player",
      kCaption, platform::MB_OK);
  return 0;
}

// The host's buffer carries no size; the interface requires it to hold the text.
extern "C" int32_t DBGetVersion(char* buffer) {
  if (buffer == nullptr) return 0;
  return std::sprintf(buffer,
                      "Vantrel CD Player - CDDB driver %s\n"
                      "The CDDB disc database: the work of its author and of everyone who submits entries\n"
                      "The CDDB server: the work of its author and of the people who run the servers",
                      kDriverVersion);
}

extern "C" int32_t DBOpen(void) { return 0; }
extern "C" int32_t DBGetID(void) { return 1; }
extern "C" int32_t DBIsEnd(void) { return 1; }

// One function under two export names.
extern "C" void DBClose(void) {}
extern "C" void DBDelete(void) __attribute__((alias("DBClose")));
