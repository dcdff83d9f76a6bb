// The same lookup as the driver's, made by libcddb: a second, independent
// client for the test server and the benchmark's baseline.
#pragma once
#include <string>
#include <vector>

namespace vcddb::test {

struct LibcddbTarget {
  enum Way { Cddbp, Http, HttpProxy } way = Cddbp;
  std::string server = "127.0.0.1";
  int port = 888;
  std::string path = "/~cddb/cddb.cgi";
  std::string proxy;
  int proxyPort = 0;
};

struct LibcddbResult {
  bool found = false;
  std::string category, discId, artist, title;
  std::vector<std::string> tracks;
  std::string error;
};

// Queries the disc (frame offsets and length in seconds) and reads the
// first match; every match is read when all is set, the last one kept.
LibcddbResult LibcddbLookup(const LibcddbTarget& target, const std::vector<int>& offsets, int seconds,
                            int matchIndex = 0);

}  // namespace vcddb::test
