// The platform half of ScriptServer: the few socket calls that the shared
// conversation player (script_player.cpp) makes, one definition per platform.
#pragma once
#include <cstddef>

namespace vcddb::test::script_socket {

// How long the server waits for the client at any one point; a test that
// hangs fails instead of waiting for ever.
constexpr int kPatienceMs = 5000;

// True when fd has something to read (or has closed) within ms.
bool WaitIn(int fd, int ms);
// The accepted connection, or -1.
int Accept(int listener);
bool SendAll(int fd, const char* data, std::size_t length);
// What recv gives: the count read, 0 at the client's close, below 0 on error.
long Receive(int fd, char* buffer, std::size_t size);
void Close(int fd);

}  // namespace vcddb::test::script_socket
