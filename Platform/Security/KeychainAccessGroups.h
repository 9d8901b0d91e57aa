// KeychainAccessGroups.h: the access groups the process may reach.
#pragma once

#include <string>
#include <vector>

namespace keychain {

// Read from the settings on each call: the process's own group, then the
// listed ones. The first is where new items go when the attributes name no
// group. Empty when the process has no group at all.
std::vector<std::string> processAccessGroups();

}
