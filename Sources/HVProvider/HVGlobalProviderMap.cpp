#include <HVProvider/HVGlobalProviderMap.h>

#include "HVGlobalProviderMapTesting.h"

#include <HVBase/HVAssert.h>

#include <Foundation/NSThread.h>
#include <ObjC/Lock.h>
#include <dispatch/queue.h>

#include <optional>
#include <vector>

OBJC_REGISTER_CLASS(HVGlobalProviderMap)

namespace {

struct GlobalState {
    Lock lock;
    Ref<HVProviderMap> map GUARDED_BY(lock);
    // Made on first need, dropped when the map is installed.
    std::optional<std::vector<std::function<void()>>> pendingBlocks GUARDED_BY(lock);
};

GlobalState& globalState()
{
    static GlobalState* const state = new GlobalState;
    return *state;
}

}

void HVGlobalProviderMap::setGlobalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED(HVProviderMap* map)
{
    HVAssert(map);
    GlobalState& state = globalState();
    std::vector<std::function<void()>> blocks;
    {
        Locker locker { state.lock };
        state.map = map;
        // Blocks wait for a map: installing nil keeps them waiting.
        if (map && state.pendingBlocks) {
            blocks = std::move(*state.pendingBlocks);
            state.pendingBlocks.reset();
        }
    }
    if (blocks.empty())
        return;
    if (NSThread::isMainThread()) {
        for (auto& block : blocks)
            block();
        return;
    }
    dispatch_async(dispatch_get_main_queue(), [blocks = std::move(blocks)] {
        for (auto& block : blocks)
            block();
    });
}

bool HVGlobalProviderMap::isGlobalProvidersDefined()
{
    GlobalState& state = globalState();
    Locker locker { state.lock };
    return state.map;
}

void HVGlobalProviderMap::performBlockWhenGlobalProvidersSet(std::function<void()> block)
{
    if (!block)
        return;
    GlobalState& state = globalState();
    {
        Locker locker { state.lock };
        if (!state.map) {
            if (!state.pendingBlocks)
                state.pendingBlocks.emplace();
            state.pendingBlocks->push_back(std::move(block));
            return;
        }
    }
    block();
}

Ref<HVProviderMap> HVGlobalProviderMap::globalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED()
{
    Ref<HVProviderMap> map;
    {
        GlobalState& state = globalState();
        Locker locker { state.lock };
        map = state.map;
    }
    HVAssert(map, "Call +[HVGlobalProviderMap setGlobalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED:] before invoking this method.");
    return map;
}

Ref<HVProviderMapData> HVGlobalProviderMap::globalProviderMapDataDO_NOT_USE_OR_YOU_WILL_BE_FIRED()
{
    Ref<HVProviderMap> map = globalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED();
    return map ? map->providerData() : nullptr;
}

void HVGlobalProviderMapResetForTesting()
{
    GlobalState& state = globalState();
    Locker locker { state.lock };
    state.map = nullptr;
    state.pendingBlocks.reset();
}
