// HVServerTrace.cpp: nodes, their thread-local slot and the tracers.
#include <HVAnalytics/HVServerTrace.h>

#include <HVAnalytics/HVAnalytics.h>
#include <HVBase/HVTrace.h>

#include <Foundation/NSObjCRuntime.h>

#include <CoreFoundation/CFMediaClock.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSNumber.h>

#include <random>

NSString* const HVServerTraceRemoteRequestDescription = NSString::constantString("http request");
NSString* const HVServerTraceMetadataHeader = NSString::constantString("X-HVTrace-Meta");
NSString* const HVTraceInfoSuccessKey = NSString::constantString("success");
NSString* const HVTraceInfoAbortKey = NSString::constantString("abort");

OBJC_REGISTER_CLASS(HVServerThreadNode)
OBJC_REGISTER_CLASS(HVServerRemoteNode)
OBJC_REGISTER_CLASS(HVAnalyticsTracer)
OBJC_REGISTER_CLASS(HVTraceUtils)

namespace {

thread_local HVServerThreadNode* tCurrentNode = nullptr; // retained while set

std::atomic<uint64_t> gNextNodeID { 1 };

uint64_t newTraceID()
{
    static std::atomic<uint64_t> counter { std::random_device {}() };
    return counter.fetch_add(0x9E3779B97F4A7C15ull);
}

}

NSString* HVAnalyticsTraceSiteComment(int32_t site)
{
    switch (site) {
    case HVAnalyticsTraceSiteTraceStart:
        return NSSTR("HVAnalyticsTracerStart");
    case HVAnalyticsTraceSiteRequesterStart:
        return NSSTR("-[HVRequester start]");
    case HVAnalyticsTraceSiteNetworkerAddRequest:
        return NSSTR("-[HVNetworker addRequest:]");
    default:
        return nullptr;
    }
}

HVServerThreadNode::HVServerThreadNode(NSString* nodeDescription, HVServerThreadNode* parent, uint64_t traceID)
    : m_description(nodeDescription ? nodeDescription->copy() : Ref<NSString>(NSSTR("")))
    , m_parent(parent)
    , m_traceID(traceID)
    , m_nodeID(gNextNodeID.fetch_add(1))
{
}

HVServerThreadNode::~HVServerThreadNode() = default;

Ref<HVServerThreadNode> HVServerThreadNode::threadLocalNode()
{
    return tCurrentNode;
}

void HVServerThreadNode::setThreadLocalNode(HVServerThreadNode* node)
{
    if (node)
        node->retain();
    if (tCurrentNode)
        tCurrentNode->release();
    tCurrentNode = node;
}

Ref<HVServerThreadNode> HVServerThreadNode::newChildNodeWithDescription(NSString* description)
{
    return make<HVServerThreadNode>(description, this, m_traceID);
}

Ref<HVServerRemoteNode> HVServerThreadNode::newRemoteChildNodeWithDescription(NSString* description, NSDictionary* requestInfo)
{
    return make<HVServerRemoteNode>(description, this, m_traceID, requestInfo);
}

Ref<NSString> HVServerThreadNode::description() const
{
    return NSString::stringWithFormat("<%@: %p; trace = %llx; node = %llu; description = %@>", NSStringFromClass(getClass()), this,
        static_cast<unsigned long long>(m_traceID), static_cast<unsigned long long>(m_nodeID), m_description);
}

HVServerRemoteNode::HVServerRemoteNode(NSString* nodeDescription, HVServerThreadNode* parent, uint64_t traceID, NSDictionary* requestInfo)
    : HVServerThreadNode(nodeDescription, parent, traceID)
    , m_requestInfo(requestInfo)
{
}

HVServerRemoteNode::~HVServerRemoteNode() = default;

Ref<NSString> HVServerRemoteNode::remoteMetadata() const
{
    return NSString::stringWithFormat("%llx:%llx", static_cast<unsigned long long>(traceID()), static_cast<unsigned long long>(nodeID()));
}

void HVServerRemoteNode::logRemoteRequestSend()
{
    m_sendTime = CFMediaClockGetCurrent();
}

HVAnalyticsTracer::HVAnalyticsTracer(HVServerThreadNode* node, NSString* comment, NSDictionary* info)
    : m_node(node)
    , m_previous(HVServerThreadNode::threadLocalNode())
    , m_section(HVTraceBeginWithCommentAndInfo(comment ? comment : node->nodeDescription(), info))
{
    HVServerThreadNode::setThreadLocalNode(node);
}

HVAnalyticsTracer::~HVAnalyticsTracer()
{
    HVTraceEnd(std::move(m_section));
    HVServerThreadNode::setThreadLocalNode(m_previous.get());
}

Ref<HVAnalyticsTracer> HVAnalyticsTracerStart(int32_t site, NSDictionary* userInfo)
{
    if (!HVTracingEnabled())
        return nullptr;
    NSString* comment = HVAnalyticsTraceSiteComment(site);
    if (Ref<HVServerThreadNode> node = HVServerThreadNode::threadLocalNode())
        return make<HVAnalyticsTracer>(node.get(), comment, userInfo);
    if (!HVAnalytics::sharedAnalytics()->isSampled())
        return nullptr;
    auto root = make<HVServerThreadNode>(comment, nullptr, newTraceID());
    return make<HVAnalyticsTracer>(root.get(), comment, userInfo);
}

Ref<HVAnalyticsTracer> HVAnalyticsTracerStartWithNode(HVServerThreadNode* node)
{
    if (!HVTracingEnabled() || !node)
        return nullptr;
    return make<HVAnalyticsTracer>(node, node->nodeDescription(), nullptr);
}

Ref<HVAnalyticsTracer> HVAnalyticsTracerStartForRemoteNode(HVServerRemoteNode* node, NSDictionary* info, NSString* comment, NSDictionary* responseInfo)
{
    if (!HVTracingEnabled() || !node || HVServerThreadNode::threadLocalNode())
        return nullptr;
    Ref<HVServerThreadNode> local = node->newChildNodeWithDescription(comment);
    return make<HVAnalyticsTracer>(local.get(), comment, info);
}

void HVAnalyticsTracedDispatchAsync(dispatch_queue_s* queue, std::function<void()> block)
{
    Ref<HVServerThreadNode> node = HVTracingEnabled() ? HVServerThreadNode::threadLocalNode() : nullptr;
    if (!node) {
        dispatch_async(queue, std::move(block));
        return;
    }
    Ref<HVServerThreadNode> child = node->newChildNodeWithDescription(NSSTR("async work"));
    dispatch_async(queue, [child, block = std::move(block)] {
        Ref<HVAnalyticsTracer> tracer = HVAnalyticsTracerStartWithNode(child.get());
        block();
    });
}

void HVAnalyticsTracedDispatchAsyncForSite(int32_t site, NSDictionary* userInfo, dispatch_queue_s* queue, std::function<void()> block)
{
    Ref<HVServerThreadNode> node = HVTracingEnabled() ? HVServerThreadNode::threadLocalNode() : nullptr;
    Ref<NSDictionary> info(userInfo);
    if (node) {
        Ref<HVServerThreadNode> child = node->newChildNodeWithDescription(HVAnalyticsTraceSiteComment(site));
        dispatch_async(queue, [child, block = std::move(block)] {
            Ref<HVAnalyticsTracer> tracer = HVAnalyticsTracerStartWithNode(child.get());
            block();
        });
        return;
    }
    dispatch_async(queue, [site, info, block = std::move(block)] {
        Ref<HVAnalyticsTracer> tracer = HVAnalyticsTracerStart(site, info);
        block();
    });
}

Ref<NSDictionary> HVTraceUtils::dictionaryFromErrorDetails(NSError* error)
{
    Ref<NSMutableDictionary> details = NSMutableDictionary::dictionary();
    if (!error)
        return details;
    details->setObject(NSNumber::numberWithInt(error->code()), NSSTR("error_code"));
    if (error->domain())
        details->setObject(error->domain(), NSSTR("error_domain"));
    if (Ref<NSString> text = error->localizedDescription())
        details->setObject(text, NSSTR("error_description"));
    return details;
}
