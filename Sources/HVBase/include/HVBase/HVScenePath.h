// HVScenePath.h: the packed position of a screen in the interface, used to
// serve the requests of the visible screen first.
#pragma once

#include <ObjC/Ref.h>

#include <cstdint>

class NSString;

// Lowest bits first; kind 0 is an ordinary path.
struct HVScenePath {
    uint32_t x : 10;
    uint32_t y : 10;
    uint32_t z : 10;
    uint32_t kind : 2;
};
static_assert(sizeof(HVScenePath) == 4);

// Kind 1 and kind 2 with all other bits 0.
extern const HVScenePath kHVScenePathBackground;
extern const HVScenePath kHVScenePathForeground;

// The 32 bits read as one signed integer.
int32_t HVScenePathValue(HVScenePath path);
HVScenePath HVScenePathFromValue(uint32_t value);

bool HVScenePathEqualToScenePath(HVScenePath a, HVScenePath b);
// -1 when a comes first: the foreground first, then by distance from the
// reference, the background last.
int HVScenePathCompareByDistance(HVScenePath a, HVScenePath b, HVScenePath reference);
Ref<NSString> HVScenePathDescription(HVScenePath path);
