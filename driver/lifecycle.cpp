#include "driver/lifecycle.h"

#include <cstdio>
#include <string>

#include "core/disc_record.h"
#include "core/identity.h"
#include "core/module_state.h"
#include "core/outcome.h"
#include "localdb/entry_reader.h"
#include "platform/clock.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

namespace vcddb {

namespace {
// Between an attach and its detach. A detach that finds the driver detached
// has nothing to release (a host that unloads twice, or a test's teardown
// after a test that detached itself).
bool attached = false;
}  // namespace

void AttachDriver(const platform::ModuleResources* module) {
  if (attached) {
    // Attached again without a detach (a test reloading its settings): the
    // icons of the first attach are not leaked.
    platform::FreeIcon(localQueryIcon);
    platform::FreeIcon(remoteQueryIcon);
  }
  attached = true;
  moduleInstance = module;
  entryFound = 0;
  EmptyRecord();
  ResetOutcome();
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
  if (!attached) return;
  attached = false;
  ReleaseTocArrays();
  EmptyRecord();
  ResetOutcome();
  ReleaseReader();
  platform::FreeIcon(localQueryIcon);
  platform::FreeIcon(remoteQueryIcon);
  localQueryIcon = 0;
  remoteQueryIcon = 0;
}

std::int32_t AckVersion(std::int32_t hostMajor, std::int32_t hostMinor) {
  if (hostMajor > 1 || (hostMajor == 1 && hostMinor >= 20)) return 1;
  platform::ShowMessageBox(
      0, "This version of the CDDB driver requires at least version 1.20 of Vantrel CD Player", kCaption,
      platform::MB_OK);
  return 0;
}

std::int32_t WriteVersionText(char* buffer) {
  return std::sprintf(buffer,
                      "Vantrel CD Player - CDDB driver %s\n"
                      "The CDDB disc database: the work of its author and of everyone who submits entries\n"
                      "The CDDB server: the work of its author and of the people who run the servers",
                      kDriverVersion);
}

}  // namespace vcddb
