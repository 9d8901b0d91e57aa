#include <HVFoundation/HVContainerWalk.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <UIKit/UIView.h>

#include <string>
#include <vector>

namespace {

using HVContainerWalkTest = SoftAssertCapture;

std::string nameOf(NSObject* node)
{
    if (auto* layer = dyn_cast<CALayer>(node))
        return layer->name() ? layer->name()->utf8() : "?";
    if (auto* view = dyn_cast<UIView>(node))
        return "view" + std::to_string(view->tag());
    return "?";
}

// "name" for nodes, "name@level" for level records.
std::vector<std::string> describe(NSArray* containers)
{
    std::vector<std::string> result;
    for (NSUInteger i = 0; i < containers->count(); ++i) {
        NSObject* entry = containers->objectAtIndex(i);
        auto* record = dyn_cast<NSDictionary>(entry);
        if (!record) {
            result.push_back(nameOf(entry));
            continue;
        }
        EXPECT_EQ(record->count(), 2u);
        auto* level = cast<NSNumber>(record->objectForKey(NSSTR("level")));
        result.push_back(nameOf(record->objectForKey(NSSTR("container"))) + "@" + std::to_string(level->integerValue()));
    }
    return result;
}

Ref<CALayer> layerNamed(const char* name, std::initializer_list<CALayer*> sublayers = {})
{
    Ref<CALayer> layer = CALayer::layer();
    layer->setName(NSString::stringWithUTF8String(name).get());
    for (CALayer* sublayer : sublayers)
        layer->addSublayer(sublayer);
    return layer;
}

}

TEST_F(HVContainerWalkTest, WalksLayersInBothOrders)
{
    Ref<CALayer> root = layerNamed("root", { layerNamed("a", { layerNamed("a1").get() }).get(), layerNamed("b").get() });
    struct Case {
        NSUInteger options;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { HVContainerOptionParentsFirst | HVContainerOptionIncludeLevels, { "root@0", "a@1", "a1@2", "b@1" } },
        { HVContainerOptionParentsFirst, { "root", "a", "a1", "b" } },
        { 0, { "a1", "a", "b", "root" } },
        { HVContainerOptionIncludeLevels, { "a1@2", "a@1", "b@1", "root@0" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        auto containers = NSMutableArray::array();
        HVCollectContainers(root.get(), containers.get(), c.options, nullptr);
        EXPECT_EQ(describe(containers.get()), c.expected);
    }
}

TEST_F(HVContainerWalkTest, TestPicksNodesButNotSubtrees)
{
    Ref<CALayer> root = layerNamed("root", { layerNamed("skip", { layerNamed("inner").get() }).get(), layerNamed("b").get() });
    auto containers = NSMutableArray::array();
    std::vector<std::string> tested;
    HVCollectContainers(root.get(), containers.get(), HVContainerOptionParentsFirst | HVContainerOptionIncludeLevels, [&](NSObject* node) {
        tested.push_back(nameOf(node));
        return nameOf(node) != "skip";
    });
    EXPECT_EQ(tested, (std::vector<std::string> { "root", "skip", "inner", "b" }));
    EXPECT_EQ(describe(containers.get()), (std::vector<std::string> { "root@0", "inner@2", "b@1" }));
}

TEST_F(HVContainerWalkTest, WalksViewsThroughSubviews)
{
    auto root = make<UIView>();
    root->setTag(0);
    for (int tag : { 1, 2 }) {
        auto child = make<UIView>();
        child->setTag(tag);
        root->addSubview(child.get());
    }
    // A sublayer that belongs to no view is not a view: it is not walked.
    root->layer()->addSublayer(layerNamed("loose").get());

    auto containers = NSMutableArray::array();
    HVCollectContainers(root.get(), containers.get(), HVContainerOptionParentsFirst, nullptr);
    EXPECT_EQ(describe(containers.get()), (std::vector<std::string> { "view0", "view1", "view2" }));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVContainerWalkTest, OtherRootsCollectNothing)
{
    auto containers = NSMutableArray::array();
    HVCollectContainers(NSSTR("not a container"), containers.get(), HVContainerOptionParentsFirst, nullptr);
    HVCollectContainers(nullptr, containers.get(), 0, nullptr);
    EXPECT_EQ(containers->count(), 0u);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "not reached assertion", "not reached assertion" }));
}
