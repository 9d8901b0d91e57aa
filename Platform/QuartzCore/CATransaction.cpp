#include <QuartzCore/CATransaction.h>

#include "CAAnimationEngine.h"
#include "CATransactionInternal.h"

#include <QuartzCore/CAAnimation.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTimingFunction.h>

#include <CoreFoundation/CFRunLoop.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct Frame {
    bool isImplicit { false };
    std::optional<bool> disableActions;
    std::optional<CFTimeInterval> animationDuration;
    std::optional<Ref<CAMediaTimingFunction>> animationTimingFunction;
    std::function<void()> completionBlock;
    // Added in this transaction or one nested in it.
    std::vector<Ref<CAAnimation>> animations;
};

struct Completion {
    std::function<void()> block;
    std::vector<Ref<CAAnimation>> animations;
};

struct ThreadTransactions {
    std::vector<Frame> frames;
    std::vector<Ref<CALayer>> pendingLayers;
    std::vector<Completion> completions;
    bool isCommitting { false };
    bool hasRunLoopObserver { false };
};

// Run-loop observers run after the thread's other before-waiting work.
constexpr CFIndex kCommitObserverOrder = 2000000;

}

static ThreadTransactions& transactions()
{
    thread_local ThreadTransactions state;
    return state;
}

static void installRunLoopObserver(ThreadTransactions& state)
{
    if (state.hasRunLoopObserver)
        return;
    state.hasRunLoopObserver = true;
    // The run loop keeps the observer for the life of the thread.
    Ref<CFRunLoopObserver> observer = CFRunLoopObserverCreateWithHandler(nullptr, kCFRunLoopBeforeWaiting | kCFRunLoopExit, true,
        kCommitObserverOrder, [](CFRunLoopObserverRef, CFRunLoopActivity) { CATransaction::flush(); });
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), observer.get(), kCFRunLoopCommonModes);
}

void CATransactionState::ensureTransaction()
{
    ThreadTransactions& state = transactions();
    if (!state.frames.empty() || state.isCommitting)
        return;
    Frame frame;
    frame.isImplicit = true;
    state.frames.push_back(std::move(frame));
    installRunLoopObserver(state);
}

void CATransactionState::animationAdded(CAAnimation* animation)
{
    ensureTransaction();
    ThreadTransactions& state = transactions();
    if (!state.frames.empty())
        state.frames.back().animations.emplace_back(animation);
}

void CATransactionState::layerNeedsCommit(CALayer* layer)
{
    ensureTransaction();
    transactions().pendingLayers.emplace_back(layer);
}

static const CALayer* rootOf(const CALayer* layer)
{
    while (layer->superlayer())
        layer = layer->superlayer();
    return layer;
}

static void displayTree(CALayer* layer)
{
    Ref<CALayer> protectedLayer(layer);
    layer->displayIfNeeded();
    if (layer->mask())
        displayTree(layer->mask());
    std::vector<Ref<CALayer>> sublayers = layer->sublayerList();
    for (const auto& sublayer : sublayers)
        displayTree(sublayer.get());
}

void CATransactionState::commitLayers()
{
    ThreadTransactions& state = transactions();
    // Layout and display may ask for more of either; the loop takes it in.
    while (!state.pendingLayers.empty()) {
        std::vector<Ref<CALayer>> pending = std::move(state.pendingLayers);
        state.pendingLayers.clear();
        std::vector<Ref<CALayer>> roots;
        for (const auto& layer : pending) {
            Ref<CALayer> root(const_cast<CALayer*>(rootOf(layer.get())));
            if (std::find(roots.begin(), roots.end(), root) == roots.end())
                roots.push_back(root);
        }
        for (const auto& root : roots)
            root->layoutIfNeeded();
        for (const auto& root : roots)
            displayTree(root.get());
    }
}

static void commitOutermost(ThreadTransactions& state)
{
    if (state.isCommitting)
        return;
    state.isCommitting = true;
    CATransactionState::commitLayers();
    state.isCommitting = false;
    // Completion blocks run last, after the trees are final (a block may
    // open new transactions), or once the animations their transactions
    // added have stopped.
    std::vector<Completion> completions = std::move(state.completions);
    state.completions.clear();
    for (Completion& completion : completions)
        CAAnimationEngine::shared().runWhenStopped(completion.animations, std::move(completion.block));
}

static void closeFrame(ThreadTransactions& state)
{
    Frame frame = std::move(state.frames.back());
    state.frames.pop_back();
    if (!state.frames.empty()) {
        auto& outer = state.frames.back().animations;
        outer.insert(outer.end(), frame.animations.begin(), frame.animations.end());
    }
    if (frame.completionBlock)
        state.completions.push_back({ std::move(frame.completionBlock), std::move(frame.animations) });
    if (state.frames.empty())
        commitOutermost(state);
}

void CATransaction::begin()
{
    transactions().frames.push_back({});
}

void CATransaction::commit()
{
    ThreadTransactions& state = transactions();
    if (state.frames.empty() || state.frames.back().isImplicit)
        return;
    closeFrame(state);
}

void CATransaction::flush()
{
    ThreadTransactions& state = transactions();
    if (state.frames.size() == 1 && state.frames.back().isImplicit)
        closeFrame(state);
}

bool CATransaction::disableActions()
{
    const auto& frames = transactions().frames;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->disableActions)
            return *it->disableActions;
    }
    return false;
}

void CATransaction::setDisableActions(bool flag)
{
    CATransactionState::ensureTransaction();
    if (!transactions().frames.empty())
        transactions().frames.back().disableActions = flag;
}

CFTimeInterval CATransaction::animationDuration()
{
    const auto& frames = transactions().frames;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->animationDuration)
            return *it->animationDuration;
    }
    return 0.25;
}

void CATransaction::setAnimationDuration(CFTimeInterval duration)
{
    CATransactionState::ensureTransaction();
    if (!transactions().frames.empty())
        transactions().frames.back().animationDuration = duration;
}

Ref<CAMediaTimingFunction> CATransaction::animationTimingFunction()
{
    const auto& frames = transactions().frames;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->animationTimingFunction)
            return *it->animationTimingFunction;
    }
    return nullptr;
}

void CATransaction::setAnimationTimingFunction(CAMediaTimingFunction* function)
{
    CATransactionState::ensureTransaction();
    if (!transactions().frames.empty())
        transactions().frames.back().animationTimingFunction = Ref<CAMediaTimingFunction>(function);
}

std::function<void()> CATransaction::completionBlock()
{
    const auto& frames = transactions().frames;
    return frames.empty() ? nullptr : frames.back().completionBlock;
}

void CATransaction::setCompletionBlock(std::function<void()> block)
{
    CATransactionState::ensureTransaction();
    if (!transactions().frames.empty())
        transactions().frames.back().completionBlock = std::move(block);
}
