// What the object well's files share: the host functions and the checks
// of a drop text's words.
#pragma once

#include <string>

// The official name the resolver gives for a host name, or "" when none.
std::string ZNObjectWell_HostName(const char *name);
// Whether the name means this machine: empty, its own name (any case), a
// name all of whose addresses are this machine's, or one of its addresses.
bool ZNObjectWell_HostIsLocal(const char *name);
// The dotted form of this machine's first IPv4 address, else "localhost".
std::string ZNObjectWell_ThisHost(void);
