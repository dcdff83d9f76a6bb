/* The driver's binary interface: the seventeen exports as the host calls them.
 * Plain C, default calling convention; texts are NUL-terminated 8-bit strings.
 * Window handles are 32-bit values, as on the platform the driver was made for. */
#ifndef VCDDB_H
#define VCDDB_H

#include <stdint.h>

#if defined(_WIN32)
#define VCDDB_EXPORT
#else
#define VCDDB_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t VcddbWindow;

VCDDB_EXPORT int32_t DBAckVersion(int32_t hostMajor, int32_t hostMinor, int32_t unused);
VCDDB_EXPORT void DBClose(void);
VCDDB_EXPORT void DBDelete(void);
VCDDB_EXPORT void DBFreeTrackTitles(char** titles, int32_t count);
VCDDB_EXPORT int32_t DBGetDiscID(uint32_t device, char* discIdBuffer);
VCDDB_EXPORT int32_t DBGetID(void);
VCDDB_EXPORT int32_t DBGetInfo(int32_t unused, char* key, char* buffer);
VCDDB_EXPORT char** DBGetTrackTitles(int32_t unused, int32_t count);
VCDDB_EXPORT int32_t DBGetVersion(char* buffer);
VCDDB_EXPORT int32_t DBInternetGet(void);
VCDDB_EXPORT void DBInternetSend(VcddbWindow parent);
VCDDB_EXPORT int32_t DBIsEnd(void);
VCDDB_EXPORT int32_t DBOpen(void);
VCDDB_EXPORT int32_t DBProperties(VcddbWindow parent);
VCDDB_EXPORT int32_t DBSave(void);
VCDDB_EXPORT int32_t DBSetInfo(const char* discId, char* key, const char* value);
VCDDB_EXPORT int32_t DBSetTrackTitles(int32_t unused, char** titles, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
