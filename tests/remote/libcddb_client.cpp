// libcddb as a command: looks a disc up on the test server and prints what it
// read, one field a line, so an end-to-end test can compare it with the
// driver's answer.
//   libcddb_client cddbp|http|proxy SERVER PORT [PROXY PROXYPORT] --match N SECONDS OFFSET...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/remote/libcddb_lookup.h"

int main(int argc, char** argv) {
  using vcddb::test::LibcddbTarget;
  if (argc < 5) {
    std::fprintf(stderr, "usage: libcddb_client cddbp|http|proxy SERVER PORT [PROXY PROXYPORT] [--match N] SECONDS OFFSET...\n");
    return 2;
  }
  LibcddbTarget target;
  int i = 1;
  std::string way = argv[i++];
  target.way = way == "http" ? LibcddbTarget::Http : way == "proxy" ? LibcddbTarget::HttpProxy : LibcddbTarget::Cddbp;
  target.server = argv[i++];
  target.port = std::atoi(argv[i++]);
  if (target.way == LibcddbTarget::HttpProxy && i + 1 < argc) {
    target.proxy = argv[i++];
    target.proxyPort = std::atoi(argv[i++]);
  }
  int match = 0;
  if (i + 1 < argc && std::strcmp(argv[i], "--match") == 0) {
    match = std::atoi(argv[i + 1]);
    i += 2;
  }
  if (i >= argc) return 2;
  int seconds = std::atoi(argv[i++]);
  std::vector<int> offsets;
  for (; i < argc; ++i) offsets.push_back(std::atoi(argv[i]));
  auto r = vcddb::test::LibcddbLookup(target, offsets, seconds, match);
  if (!r.found) {
    std::printf("error\t%s\n", r.error.c_str());
    return 1;
  }
  std::printf("category\t%s\ndiscid\t%s\nartist\t%s\ntitle\t%s\n", r.category.c_str(), r.discId.c_str(),
              r.artist.c_str(), r.title.c_str());
  for (std::size_t t = 0; t < r.tracks.size(); ++t) std::printf("track\t%zu\t%s\n", t + 1, r.tracks[t].c_str());
  return 0;
}
