// KeychainAccessGroups.cpp: the process's groups from its settings.
#include "KeychainAccessGroups.h"

#include <Foundation/NSBundle.h>

#include <algorithm>
#include <cstdlib>

namespace keychain {

static std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

static std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The process's own group: configured, else "<team>.<bundle identifier>" as
// the platform forms an application's identifier. Without a team or a
// bundle identifier the process is unsigned and has none.
static std::string applicationAccessGroup()
{
    if (std::string configured = trimmed(environmentValue("TRELLION_KEYCHAIN_ACCESS_GROUP")); !configured.empty())
        return configured;
    std::string team = trimmed(environmentValue("TRELLION_TEAM_IDENTIFIER"));
    if (team.empty())
        return "";
    Ref<NSString> bundleIdentifier = NSBundle::mainBundle()->bundleIdentifier();
    if (!bundleIdentifier || !bundleIdentifier->length())
        return "";
    return team + "." + bundleIdentifier->utf8();
}

std::vector<std::string> processAccessGroups()
{
    std::vector<std::string> groups;
    if (std::string own = applicationAccessGroup(); !own.empty())
        groups.push_back(own);
    std::string listed = environmentValue("TRELLION_KEYCHAIN_ACCESS_GROUPS");
    size_t start = 0;
    while (start <= listed.size()) {
        size_t comma = listed.find(',', start);
        if (comma == std::string::npos)
            comma = listed.size();
        std::string group = trimmed(listed.substr(start, comma - start));
        if (!group.empty() && std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
        start = comma + 1;
    }
    return groups;
}

}
