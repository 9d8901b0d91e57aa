// KeychainItem.h: one keychain item as the store keeps it, and the binary
// form of a group's items inside the sealed file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keychain {

using Bytes = std::vector<uint8_t>;

// Overwrites the bytes before they are dropped (secrets, keys, plaintext).
void wipe(Bytes& bytes);
void wipe(std::string& text);

struct KeychainItem {
    KeychainItem() = default;
    KeychainItem(const KeychainItem&) = default;
    KeychainItem(KeychainItem&&) = default;
    KeychainItem& operator=(const KeychainItem&) = default;
    KeychainItem& operator=(KeychainItem&&) = default;
    ~KeychainItem();

    // The identity of a generic password: class, access group, service, account.
    bool hasSamePrimaryKey(const KeychainItem& other) const;

    std::string itemClass;
    // The group whose file holds the item (not written into the file).
    std::string accessGroup;
    std::string service;
    std::string account;
    std::optional<Bytes> generic;
    std::string accessible;
    Bytes data;
};

// The items of one group, in order, as bytes to seal.
Bytes encodeItems(const std::vector<KeychainItem>& items);
// Nullopt when the bytes are not what encodeItems writes. Items get
// `accessGroup` as their group.
std::optional<std::vector<KeychainItem>> decodeItems(const Bytes& bytes, const std::string& accessGroup);

}
