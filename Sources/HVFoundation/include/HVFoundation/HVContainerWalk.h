// HVContainerWalk.h: collecting the containers of a view or layer tree, as
// the layer debugging description lists them. Main thread (views).
#pragma once

#include <ObjC/NSObject.h>

#include <functional>

class NSMutableArray;

enum HVContainerOptions : NSUInteger {
    HVContainerOptionParentsFirst = 1,
    HVContainerOptionIncludeLevels = 2,
};

// Walks a view (through subviews) or a layer (through sublayers) depth
// first from the root, at level 0, appending to `containers` each node the
// test accepts (every node without a test). Parents come before their
// children with HVContainerOptionParentsFirst, after them otherwise. With
// HVContainerOptionIncludeLevels a level record {"level": number,
// "container": node} is appended instead of the node, in either order. A
// root that is neither a view nor a layer is a programming error (asserted)
// and collects nothing.
void HVCollectContainers(NSObject* root, NSMutableArray* containers, NSUInteger options, const std::function<bool(NSObject*)>& test);
