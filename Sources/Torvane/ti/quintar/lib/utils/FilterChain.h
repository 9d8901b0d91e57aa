// FilterChain.h: chains of filters between a user and a destination object.
//
// A filter is both a T1 (the call interface, e.g. a codec) and a T2 (the
// callback interface the destination reports to). Calls made on the head of
// a chain travel toward the destination through the filters that want
// calls; callbacks from the destination travel back through the filters
// that want callbacks, in reverse order, to the chain's callback. Filters
// that want neither are skipped because their neighbours point past them.
//
//   user -> head -> filter added last -> ... -> filter added first -> destination
//
// An owning chain owns its filters and the destination: destroying the head
// destroys every filter and finally the destination, in order from the head.
// A chain belongs to the thread of its user; nothing here locks.
#pragma once

#include <glog/logging.h>

#include <memory>

namespace halvora::quintar {

template <class T1, class T2, void (T1::*SetCallback)(T2*), bool TakeOwnership,
    class Deleter = std::default_delete<T1>>
class GenericFilter : public T1, public T2 {
public:
    using Filter = GenericFilter<T1, T2, SetCallback, TakeOwnership, Deleter>;

    GenericFilter(bool calls, bool callbacks)
        : wantsCalls_(calls)
        , wantsCallbacks_(callbacks)
    {
    }

    ~GenericFilter() override
    {
        if (!TakeOwnership) {
            drop();
            return;
        }
        // The element below is about to go too: do not hand it a callback.
        callbackSource_ = nullptr;
        T1* below = next_ ? static_cast<T1*>(next_) : call_;
        drop();
        if (below)
            Deleter()(below);
    }

    GenericFilter(const GenericFilter&) = delete;
    GenericFilter& operator=(const GenericFilter&) = delete;

    bool wantsCalls() const { return wantsCalls_; }
    bool wantsCallbacks() const { return wantsCallbacks_; }

    /// Inserts `filter` directly after this element (toward the destination).
    void append(Filter* filter)
    {
        filter->next_ = next_;
        filter->prev_ = this;
        filter->call_ = call_;
        filter->callback_ = wantsCallbacks_ ? static_cast<T2*>(this) : callback_;
        filter->callSource_ = wantsCalls_ ? this : callSource_;
        filter->callbackSource_ = callbackSource_;
        if (next_)
            next_->prev_ = filter;

        if (filter->wantsCalls_) {
            if (wantsCalls_)
                call_ = filter;
            else
                callSource_->call_ = filter;
            // Everything below up to the next element that wants calls now
            // receives its calls from the new filter.
            for (Filter* below = next_; below; below = below->next_) {
                below->callSource_ = filter;
                if (below->wantsCalls_)
                    break;
            }
        }

        if (filter->wantsCallbacks_) {
            // Everything above up to the previous element that wants
            // callbacks (or the head) now gets its callbacks from the filter.
            Filter* above = this;
            for (;;) {
                above->callbackSource_ = filter;
                if (!above->prev_ || above->wantsCallbacks_)
                    break;
                above = above->prev_;
            }
            (filter->callbackSource_->*SetCallback)(static_cast<T2*>(filter));
        }
        next_ = filter;
    }

protected:
    /// A filter's answer to the destination interface's set-callback call:
    /// remember the new callback and make sure the element below reports to
    /// this filter (or to nobody when `callback` is null).
    void setCallbackInternal(T2* callback)
    {
        if (callback == callback_)
            return;
        callback_ = callback;
        if (callbackSource_)
            (callbackSource_->*SetCallback)(callback ? static_cast<T2*>(this) : nullptr);
    }

    /// Unlinks this filter, joining its neighbours.
    void drop()
    {
        if (prev_)
            prev_->next_ = next_;
        if (next_)
            next_->prev_ = prev_;
        if (wantsCalls_ && callSource_) {
            callSource_->call_ = call_;
            // Elements below that got their calls from this filter get them
            // from its source now (up to the next one that wants calls).
            for (Filter* below = next_; below; below = below->next_) {
                if (below->callSource_ == this)
                    below->callSource_ = callSource_;
                if (below->wantsCalls_)
                    break;
            }
        }
        if (wantsCallbacks_ && callbackSource_) {
            (callbackSource_->*SetCallback)(callback_);
            // The same for elements above that this filter delivered
            // callbacks to, the head included.
            for (Filter* above = prev_; above; above = above->prev_) {
                if (above->callbackSource_ == this)
                    above->callbackSource_ = callbackSource_;
                if (above->wantsCallbacks_)
                    break;
            }
        }
        call_ = nullptr;
        callback_ = nullptr;
        next_ = nullptr;
        prev_ = nullptr;
        callSource_ = nullptr;
        callbackSource_ = nullptr;
    }

    const bool wantsCalls_;
    const bool wantsCallbacks_;
    // Where calls go: the next element that wants calls, or the destination.
    T1* call_ {nullptr};
    // Where callbacks go: the previous element that wants callbacks, or the
    // chain's callback.
    T2* callback_ {nullptr};
    Filter* next_ {nullptr};
    Filter* prev_ {nullptr};
    // The element whose call_ points at this position.
    Filter* callSource_ {nullptr};
    // The element that delivers callbacks to this position.
    T1* callbackSource_ {nullptr};
};

/// The head of a chain. `FilterType` is the pass-through filter of the
/// interface pair (a GenericFilter that forwards everything); the head wants
/// neither calls nor callbacks, so the user's calls start at `call()`.
template <class T1, class T2, class FilterType, void (T1::*SetCallback)(T2*), bool TakeOwnership>
class FilterChain : public FilterType {
public:
    using Filter = typename FilterType::Filter;

    /// `destination` must not be null.
    explicit FilterChain(std::unique_ptr<T1> destination)
        : FilterType(false, false)
    {
        this->call_ = CHECK_NOTNULL(destination.release());
        this->callbackSource_ = this->call_;
        this->callSource_ = this;
    }

    /// Inserts `filter` right after the head: the filter added last is the
    /// first to see calls and the last to see callbacks.
    void addFilter(std::unique_ptr<Filter> filter) { this->append(filter.release()); }

    /// Installs the chain's callback (the user), which receives the
    /// callbacks that leave the top filter (or the destination). Overrides
    /// the interface's setCallback where it has one by that name.
    void setCallback(T2* callback)
    {
        if (callback == this->callback_)
            return;
        this->callback_ = callback;
        (this->callbackSource_->*SetCallback)(callback);
    }

    /// The first element that receives calls (a filter or the destination).
    T1* call() { return this->call_; }
    const T1* call() const { return this->call_; }
    T1* operator->() { return this->call_; }
    const T1* operator->() const { return this->call_; }
};

} // namespace halvora::quintar
