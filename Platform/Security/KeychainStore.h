// KeychainStore.h: the per-user files that hold the keychain.
//
// One directory per user holds, per access group, "<group>.keychain" (the
// group's items sealed with AES-256-GCM) and "<group>.keychain.lock" (taken
// with flock for every read-modify-write), and one "keychain.key": 32 random
// bytes, readable by the owner alone, shared by all groups. Sealed files are
// replaced by rename, so a reader without the lock sees a whole file, old or
// new. Safe for any number of threads and processes at once; every call works
// on the files, nothing is kept in memory between calls.
#pragma once

#include "KeychainItem.h"

#include <Security/SecBase.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace keychain {

using GroupItems = std::map<std::string, std::vector<KeychainItem>>;

class KeychainStore {
public:
    // The directory of the current settings (read each time), nullopt when
    // there is no home to put it in.
    static std::optional<std::string> defaultDirectory();

    explicit KeychainStore(std::string directory) : m_directory(std::move(directory)) { }

    // The group's items, in the order they were added. A group without a
    // file has none.
    OSStatus readItems(const std::string& group, std::vector<KeychainItem>& items) const;

    // Locks the groups (in one order, so two writers cannot wait on each
    // other), reads them afresh and lets `change` edit them. When it answers
    // success, the groups it names in `changed` are written back; otherwise
    // nothing is.
    using Change = std::function<OSStatus(GroupItems& items, std::set<std::string>& changed)>;
    OSStatus modify(const std::set<std::string>& groups, const Change& change) const;

    std::string itemsPath(const std::string& group) const;
    std::string keyPath() const;

private:
    OSStatus prepareDirectory() const;
    OSStatus readKey(Bytes& key) const;
    OSStatus readOrCreateKey(Bytes& key) const;
    OSStatus readItems(const std::string& group, const Bytes* key, std::vector<KeychainItem>& items) const;
    OSStatus writeItems(const std::string& group, const Bytes& key, const std::vector<KeychainItem>& items) const;

    std::string m_directory;
};

}
