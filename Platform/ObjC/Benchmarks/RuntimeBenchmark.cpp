// RuntimeBenchmark.cpp: the costs every object pays: reference counting,
// weak references and dynamic sends.
#include <ObjC/NSObject.h>

#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

#include <Testing/SideBySide.h>

#include <benchmark/benchmark.h>

extern "C" {
extern long peerTouches;
void* messagingPeerMakeReceiver(int inherited);
void messagingPeerSend(void* receiver, void* argument, long count);
long messagingPeerRespondsToSelector(void* receiver, long count);
}

namespace {

long benchTouches;

class BenchTarget : public NSObject {
    OBJC_CLASS(BenchTarget, NSObject)
public:
    Ref<NSObject> identity(NSObject* object) { return object; }
    void touch(NSObject*) { ++benchTouches; }
};

class BenchSubclass : public BenchTarget {
    OBJC_CLASS(BenchSubclass, BenchTarget)
};

class BenchLeaf : public BenchSubclass {
    OBJC_CLASS(BenchLeaf, BenchSubclass)
};

}
OBJC_REGISTER_CLASS(BenchTarget, .methods = { objc_method<&BenchTarget::identity, "identity:">(), objc_method<&BenchTarget::touch, "touch:">() })
OBJC_REGISTER_CLASS(BenchSubclass)
OBJC_REGISTER_CLASS(BenchLeaf)

// One object shared by every thread of a multi-threaded run.
Ref<NSObject>& sharedObject()
{
    static Ref<NSObject> object = make<NSObject>();
    return object;
}

void RetainRelease(benchmark::State& state)
{
    NSObject* object = sharedObject();
    for (auto _ : state) {
        Ref<NSObject> copy(object);
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations());
}
// One thread, then four threads on the same object (a contended count).
BENCHMARK(RetainRelease)->Threads(1)->Threads(4)->UseRealTime();

void RetainReleaseOwnObject(benchmark::State& state)
{
    Ref<NSObject> object = make<NSObject>();
    for (auto _ : state) {
        Ref<NSObject> copy(object);
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RetainReleaseOwnObject)->Threads(4)->UseRealTime();

void WeakLock(benchmark::State& state)
{
    Weak<NSObject> weak = sharedObject();
    for (auto _ : state) {
        Ref<NSObject> locked = weak.lock();
        benchmark::DoNotOptimize(locked.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WeakLock)->Threads(1)->Threads(4)->UseRealTime();

void WeakLockOfDeadObject(benchmark::State& state)
{
    Weak<NSObject> weak = make<NSObject>();
    for (auto _ : state) {
        Ref<NSObject> locked = weak.lock();
        benchmark::DoNotOptimize(locked.get());
    }
}
BENCHMARK(WeakLockOfDeadObject);

void MakeObject(benchmark::State& state)
{
    for (auto _ : state) {
        Ref<NSObject> object = make<NSObject>();
        benchmark::DoNotOptimize(object.get());
    }
}
BENCHMARK(MakeObject);

// objc_msgSend: the method found in the receiver's class, or two classes up.
void MessageSend(benchmark::State& state)
{
    Ref<NSObject> receiver = state.range(0) ? Ref<NSObject>(make<BenchLeaf>()) : Ref<NSObject>(make<BenchTarget>());
    NSObject* argument = sharedObject();
    SEL selector = SELECTOR(identity:);
    for (auto _ : state) {
        Ref<NSObject> result = objc_msgSend(receiver, selector, argument);
        benchmark::DoNotOptimize(result.get());
    }
    state.SetLabel(state.range(0) ? "inherited from two classes up" : "own class");
}
BENCHMARK(MessageSend)->Arg(0)->Arg(1);

void RespondsToSelector(benchmark::State& state)
{
    Ref<NSObject> receiver = make<BenchLeaf>();
    SEL selector = SELECTOR(identity:);
    for (auto _ : state)
        benchmark::DoNotOptimize(receiver->respondsToSelector(selector));
}
BENCHMARK(RespondsToSelector);

void MessageSendContended(benchmark::State& state)
{
    static Ref<NSObject> receiver = make<BenchLeaf>();
    SEL selector = SELECTOR(identity:);
    for (auto _ : state) {
        Ref<NSObject> result = objc_msgSend(receiver, selector, nullptr);
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(MessageSendContended)->Threads(4)->UseRealTime();

// MARK: - Side by side with GCC's Objective-C runtime

// A send of a method taking one object and returning nothing, to the
// receiver's own class or two classes up.
void MessageSendVersusPeer(benchmark::State& state)
{
    bool inherited = state.range(0);
    Ref<NSObject> receiver = inherited ? Ref<NSObject>(make<BenchLeaf>()) : Ref<NSObject>(make<BenchTarget>());
    NSObject* argument = sharedObject();
    void* peerReceiver = messagingPeerMakeReceiver(inherited);
    SEL selector = SELECTOR(touch:);
    for (auto _ : state) {
        SideBySide result = compareSideBySide(
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i)
                    benchmark::DoNotOptimize(objc_msgSend(receiver, selector, argument));
            },
            [&](size_t count) { messagingPeerSend(peerReceiver, argument, long(count)); }, 2000000);
        reportSideBySide(state, result);
    }
    if (benchTouches != peerTouches || !peerTouches)
        state.SkipWithError("the sends did not all arrive");
    state.SetLabel(inherited ? "inherited from two classes up" : "own class");
}
BENCHMARK(MessageSendVersusPeer)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void RespondsToSelectorVersusPeer(benchmark::State& state)
{
    Ref<NSObject> receiver = make<BenchLeaf>();
    void* peerReceiver = messagingPeerMakeReceiver(1);
    SEL selector = SELECTOR(touch:);
    for (auto _ : state) {
        SideBySide result = compareSideBySide(
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i)
                    benchmark::DoNotOptimize(receiver->respondsToSelector(selector));
            },
            [&](size_t count) { benchmark::DoNotOptimize(messagingPeerRespondsToSelector(peerReceiver, long(count))); }, 2000000);
        reportSideBySide(state, result);
    }
}
BENCHMARK(RespondsToSelectorVersusPeer)->Iterations(1)->Unit(benchmark::kMillisecond);

// Made and destroyed, before and after some class hooks `dealloc`: the
// "peer" here is our own cost before the hook.
void MakeObjectOnceDeallocIsHooked(benchmark::State& state)
{
    auto makeSome = [](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            Ref<NSObject> object = make<BenchSubclass>();
            benchmark::DoNotOptimize(object.get());
        }
    };
    for (auto _ : state) {
        SideBySide before = compareSideBySide(makeSome, makeSome, 500000, 5);
        Class cls = BenchLeaf::classObject();
        Method root = class_getInstanceMethod(cls, SELECTOR(dealloc));
        class_addMethod(cls, SELECTOR(dealloc), method_getImplementation(root));
        SideBySide after = compareSideBySide(makeSome, [&](size_t) { }, 500000, 5);
        state.counters["before_ns"] = before.oursPerOperation;
        state.counters["after_ns"] = after.oursPerOperation;
        state.counters["slowdown"] = after.oursPerOperation / before.oursPerOperation;
    }
}
BENCHMARK(MakeObjectOnceDeallocIsHooked)->Iterations(1)->Unit(benchmark::kMillisecond);

// Last: once a class has a `dealloc` entry of its own, every destruction is
// sent through the method table (here the root's `dealloc`).
void MakeObjectOnceDeallocIsSent(benchmark::State& state)
{
    Class cls = BenchLeaf::classObject();
    Method root = class_getInstanceMethod(cls, SELECTOR(dealloc));
    class_addMethod(cls, SELECTOR(dealloc), method_getImplementation(root));
    for (auto _ : state) {
        Ref<NSObject> object = make<BenchSubclass>();
        benchmark::DoNotOptimize(object.get());
    }
}
BENCHMARK(MakeObjectOnceDeallocIsSent);

BENCHMARK_MAIN();
