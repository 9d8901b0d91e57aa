// SPDYSettingsList.h: the SETTINGS values a SPDY codec has received or will
// send.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace halvora {
namespace quintar {

struct SPDYSetting {
    /// Only the low 24 bits travel.
    uint32_t id;
    uint32_t value;
    uint8_t flags;
    bool isSet;
};

/// Starts with MAX_CONCURRENT_STREAMS 100 and INITIAL_WINDOW_SIZE 65536,
/// both set, in that order.
class SettingsList {
public:
    SettingsList();

    /// Updates the entry with `id` (keeping its flags; marking it set when it
    /// was not), or appends a new set entry.
    void setSetting(uint32_t id, uint32_t value, uint8_t flags);
    /// The entry with `id` when it exists and is set.
    std::optional<SPDYSetting> getSetting(uint32_t id) const;
    uint32_t getSetting(uint32_t id, uint32_t defaultValue) const;

    const std::vector<SPDYSetting>& settings() const { return settings_; }
    uint8_t numSet() const { return numSet_; }

private:
    std::vector<SPDYSetting> settings_;
    uint8_t numSet_ = 0;
};

} // namespace quintar
} // namespace halvora
