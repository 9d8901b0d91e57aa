#include <HVFoundation/HVContainerWalk.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <UIKit/UIView.h>

#include <vector>

static std::vector<Ref<UIView>> childrenOf(UIView* view)
{
    return view->subviews();
}

// Sublayers that are not layers are left out with their subtrees.
static std::vector<Ref<CALayer>> childrenOf(CALayer* layer)
{
    std::vector<Ref<CALayer>> children;
    Ref<NSArray> sublayers = layer->sublayers();
    for (NSUInteger i = 0; sublayers && i < sublayers->count(); ++i) {
        if (auto* sublayer = dyn_cast<CALayer>(sublayers->objectAtIndex(i)))
            children.emplace_back(sublayer);
    }
    return children;
}

template<class Node>
static void collect(Node* node, NSUInteger level, NSMutableArray* containers, NSUInteger options, const std::function<bool(NSObject*)>& test)
{
    auto append = [&] {
        if (test && !test(node))
            return;
        if (!(options & HVContainerOptionIncludeLevels)) {
            containers->addObject(node);
            return;
        }
        containers->addObject(NSDictionary::dictionaryWithKeysAndObjects({
            { NSSTR("level"), NSNumber::numberWithUnsignedInteger(level).get() },
            { NSSTR("container"), node },
        }).get());
    };
    // A copy: a test may change the tree.
    std::vector<Ref<Node>> children = childrenOf(node);
    if (options & HVContainerOptionParentsFirst)
        append();
    for (const Ref<Node>& child : children)
        collect(child.get(), level + 1, containers, options, test);
    if (!(options & HVContainerOptionParentsFirst))
        append();
}

void HVCollectContainers(NSObject* root, NSMutableArray* containers, NSUInteger options, const std::function<bool(NSObject*)>& test)
{
    if (!containers)
        return;
    if (auto* view = dyn_cast<UIView>(root)) {
        collect(view, 0, containers, options, test);
        return;
    }
    if (auto* layer = dyn_cast<CALayer>(root)) {
        collect(layer, 0, containers, options, test);
        return;
    }
    HVAssertNotReached();
}
