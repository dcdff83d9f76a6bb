// The VANTREL_TEST_HOSTS table of the socket services, the same on every
// platform: "name=a.b.c.d name2=e.f.g.h", entries apart by blanks or commas.
#pragma once

#include "platform/net.h"

namespace platform::test_hosts {

// Looks name up in table; its address is read by the platform's own
// parseDotted. False for a name not in the table or an address that does not parse.
bool ResolveFromTable(const char* table, const char* name, NetAddress& address,
                      bool (*parseDotted)(const char* text, NetAddress& address));

}  // namespace platform::test_hosts
