// A driver module that is not ours: it answers DBGetInfo with a field of
// 8 MiB, as a host that loads any module (--driver) must expect, and the
// rest with as little as the host needs.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define LONG_FIELD_EXPORT extern "C" __declspec(dllexport)
#else
#define LONG_FIELD_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
constexpr std::size_t kLength = std::size_t{8} << 20;
}

LONG_FIELD_EXPORT std::int32_t DBAckVersion(std::int32_t, std::int32_t, std::int32_t) { return 1; }

// ARTIST: 8 MiB of "A" and a final "Z"; every other key the empty text.
LONG_FIELD_EXPORT std::int32_t DBGetInfo(std::int32_t, char* key, char* buffer) {
  if (std::strcmp(key, "ARTIST") != 0) {
    buffer[0] = '\0';
    return -1;
  }
  std::memset(buffer, 'A', kLength - 1);
  buffer[kLength - 1] = 'Z';
  buffer[kLength] = '\0';
  return static_cast<std::int32_t>(kLength + 1);
}

LONG_FIELD_EXPORT char** DBGetTrackTitles(std::int32_t, std::int32_t count) {
  return static_cast<char**>(std::calloc(count > 0 ? static_cast<std::size_t>(count) : 1, sizeof(char*)));
}

LONG_FIELD_EXPORT void DBFreeTrackTitles(char** titles, std::int32_t) { std::free(titles); }
