// Shows the test template with the real platform stand-in and prints what its
// procedure read at the end: the terminal form's tests run it on a
// pseudo-terminal.
#include <cstdio>

#include "tests/platform/dialog_fixture.h"

int main() {
  using vcddb::test::testLog;
  long result = static_cast<long>(vcddb::test::ShowTestDialog());
  std::printf("result %ld checked %d edit [%s] list %d drop [%s] combo [%s]\n", result, testLog.checked ? 1 : 0,
              testLog.edit.c_str(), testLog.list, testLog.drop.c_str(), testLog.combo.c_str());
  return 0;
}
