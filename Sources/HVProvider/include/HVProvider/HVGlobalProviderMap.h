// HVGlobalProviderMap.h: the process-wide provider map, installed by
// start-up. Code that may run earlier hands over blocks that run on the
// main thread once the map is installed. Thread-safe; never instantiated.
#pragma once

#include <HVProvider/HVProviderMap.h>

#include <functional>

class HVGlobalProviderMap : public NSObject {
    OBJC_CLASS(HVGlobalProviderMap, NSObject)
public:
    // Installs the map (a second call replaces it) and runs the blocks
    // handed over before, in order, on the main thread: at once when called
    // there, otherwise in one hop to the main queue.
    static void setGlobalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED(HVProviderMap* map);
    static bool isGlobalProvidersDefined();
    // Runs the block now, on the calling thread, when a map is installed;
    // otherwise once it is. A null block is ignored.
    static void performBlockWhenGlobalProvidersSet(std::function<void()> block);
    // The installed map; nil (with an assertion) before.
    static Ref<HVProviderMap> globalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED();
    // The installed map's registry: what class-providable code is handed.
    static Ref<HVProviderMapData> globalProviderMapDataDO_NOT_USE_OR_YOU_WILL_BE_FIRED();

private:
    HVGlobalProviderMap() = delete;
};
