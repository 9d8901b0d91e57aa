#include <ti/quintar/lib/http/codec/SPDYSettingsList.h>

#include <ti/quintar/lib/http/codec/SPDYConstants.h>

namespace halvora {
namespace quintar {

SettingsList::SettingsList()
    : settings_ {
        { spdy::SETTINGS_MAX_CONCURRENT_STREAMS, spdy::kMaxConcurrentStreams, 0, true },
        { spdy::SETTINGS_INITIAL_WINDOW_SIZE, spdy::kInitialWindow, 0, true },
    }
    , numSet_(2)
{
}

void SettingsList::setSetting(uint32_t id, uint32_t value, uint8_t flags)
{
    for (auto& setting : settings_) {
        if (setting.id != id)
            continue;
        setting.value = value;
        if (!setting.isSet) {
            setting.isSet = true;
            ++numSet_;
        }
        return;
    }
    settings_.push_back({ id, value, flags, true });
    ++numSet_;
}

std::optional<SPDYSetting> SettingsList::getSetting(uint32_t id) const
{
    for (const auto& setting : settings_) {
        if (setting.id == id && setting.isSet)
            return setting;
    }
    return std::nullopt;
}

uint32_t SettingsList::getSetting(uint32_t id, uint32_t defaultValue) const
{
    auto setting = getSetting(id);
    return setting ? setting->value : defaultValue;
}

} // namespace quintar
} // namespace halvora
