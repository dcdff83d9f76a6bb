// The durable floor of replacing a database file, as a process of its own
// (so that it pairs fairly with a vantrel process): the file copied into a
// new one beside it, that one synced, renamed over the file, and the
// directory synced.
//
// Usage: durable_floor FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: durable_floor FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string directory = path.substr(0, path.rfind('/') + 1);
  const std::string temp = directory + ".floor-temp";
  const int in = open(path.c_str(), O_RDONLY);
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return 1;
  static char buffer[1 << 20];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
    if (write(out, buffer, static_cast<size_t>(n)) != n) return 1;
  if (fsync(out) != 0 || close(out) != 0 || close(in) != 0) return 1;
  if (rename(temp.c_str(), path.c_str()) != 0) return 1;
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) return 1;
  close(dir);
  return 0;
}
