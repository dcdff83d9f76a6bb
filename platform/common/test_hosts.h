// The VANTREL_TEST_HOSTS table of the test platform's resolver, the same on
// every platform: "name=a.b.c.d name2=e.f.g.h", entries apart by blanks or
// commas.
#pragma once

#include "platform/net.h"

namespace platform::test_hosts {

// Four decimal numbers 0 to 255 joined by dots, and nothing else.
bool IsDottedAddress(const char* text);

// Looks name up in table. False for a name not in the table, or one whose
// address is not a dotted address.
bool ResolveFromTable(const char* table, const char* name, NetAddress& address);

}  // namespace platform::test_hosts
