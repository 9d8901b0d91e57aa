// HVServerTrace.h: server traces, which follow a piece of work across
// threads and into the requests it makes, and the tracers that enter them.
//
// A thread node stands for the work a thread does for a trace; the calling
// thread's current node is its thread-local node (none by default). A
// remote child node stands for a request to the server: its metadata, sent
// in the request header "X-HVTrace-Meta", lets the server's trace join it.
// Tracers make a node current for their life (they end when released) and
// open a trace section (HVBase's tracer) while tracing is on; with tracing
// off every function below gives nil or just dispatches. Nodes are
// immutable but for their send time; any thread.
#pragma once

#include <Foundation/NSString.h>
#include <dispatch/queue.h>

#include <atomic>
#include <functional>

class HVTracer;
class HVServerRemoteNode;
class NSDictionary;
class NSError;

extern NSString* const HVServerTraceRemoteRequestDescription; // "http request"
extern NSString* const HVServerTraceMetadataHeader; // "X-HVTrace-Meta"
extern NSString* const HVTraceInfoSuccessKey; // "success"
extern NSString* const HVTraceInfoAbortKey; // "abort"

// The trace sites, numbered from 1.
enum HVAnalyticsTraceSite : int32_t {
    HVAnalyticsTraceSiteTraceStart = 1,
    HVAnalyticsTraceSiteRequesterStart = 2, // "-[HVRequester start]"
    HVAnalyticsTraceSiteNetworkerAddRequest = 3, // "-[HVNetworker addRequest:]"
};
// The comment of a site; nil for a number outside the table.
NSString* HVAnalyticsTraceSiteComment(int32_t site);

class HVServerThreadNode : public NSObject {
    OBJC_CLASS(HVServerThreadNode, NSObject)
public:
    HVServerThreadNode(NSString* nodeDescription, HVServerThreadNode* parent, uint64_t traceID);
    ~HVServerThreadNode() override;

    // The calling thread's current node, or nil.
    static Ref<HVServerThreadNode> threadLocalNode();
    static void setThreadLocalNode(HVServerThreadNode* node);

    Ref<HVServerThreadNode> newChildNodeWithDescription(NSString* description);
    Ref<HVServerRemoteNode> newRemoteChildNodeWithDescription(NSString* description, NSDictionary* requestInfo);

    NSString* nodeDescription() const { return m_description.get(); }
    HVServerThreadNode* parent() const { return m_parent.get(); }
    uint64_t traceID() const { return m_traceID; }
    uint64_t nodeID() const { return m_nodeID; }

    Ref<NSString> description() const override;

private:
    Ref<NSString> m_description;
    Ref<HVServerThreadNode> m_parent;
    uint64_t m_traceID;
    uint64_t m_nodeID;
};

class HVServerRemoteNode : public HVServerThreadNode {
    OBJC_CLASS(HVServerRemoteNode, HVServerThreadNode)
public:
    HVServerRemoteNode(NSString* nodeDescription, HVServerThreadNode* parent, uint64_t traceID, NSDictionary* requestInfo);
    ~HVServerRemoteNode() override;

    // "<trace id>:<node id>" in hexadecimal.
    Ref<NSString> remoteMetadata() const;
    // Records the moment the request goes out (media clock).
    void logRemoteRequestSend();
    // 0 until it was sent.
    double sendTime() const { return m_sendTime.load(); }
    NSDictionary* requestInfo() const { return m_requestInfo.get(); }

private:
    Ref<NSDictionary> m_requestInfo;
    std::atomic<double> m_sendTime { 0 };
};

// A tracer: a node made current on this thread, and a trace section, until
// it is released (on the thread that made it).
class HVAnalyticsTracer : public NSObject {
    OBJC_CLASS(HVAnalyticsTracer, NSObject)
public:
    HVAnalyticsTracer(HVServerThreadNode* node, NSString* comment, NSDictionary* info);
    ~HVAnalyticsTracer() override;

    HVServerThreadNode* node() const { return m_node.get(); }

private:
    Ref<HVServerThreadNode> m_node;
    Ref<HVServerThreadNode> m_previous;
    Ref<HVTracer> m_section;
};

// While tracing is on: a tracer within the thread's node (a new trace when
// there is none and the site is sampled); nil otherwise.
Ref<HVAnalyticsTracer> HVAnalyticsTracerStart(int32_t site, NSDictionary* userInfo);
// While tracing is on and a node is given: a tracer on it.
Ref<HVAnalyticsTracer> HVAnalyticsTracerStartWithNode(HVServerThreadNode* node);
// While tracing is on and the thread has no node: the remote node continued
// here on a new thread node.
Ref<HVAnalyticsTracer> HVAnalyticsTracerStartForRemoteNode(HVServerRemoteNode* node, NSDictionary* info, NSString* comment, NSDictionary* responseInfo);
// An asynchronous dispatch; while tracing is on the block runs under a new
// child node "async work" of the calling thread's node.
void HVAnalyticsTracedDispatchAsync(dispatch_queue_s* queue, std::function<void()> block);
// An asynchronous dispatch under a child node described by the site (or in
// a new tracer for the site when the thread has no node).
void HVAnalyticsTracedDispatchAsyncForSite(int32_t site, NSDictionary* userInfo, dispatch_queue_s* queue, std::function<void()> block);

class HVTraceUtils : public NSObject {
    OBJC_CLASS(HVTraceUtils, NSObject)
public:
    // {"error_code", "error_domain", "error_description"} of the error;
    // empty for nil.
    static Ref<NSDictionary> dictionaryFromErrorDetails(NSError* error);
};
