// ThreadLocalDetail.cpp: slot ids, per-thread arrays and their cleanup.
#include <mossbank/detail/ThreadLocalDetail.h>

#include <glog/logging.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace mossbank {
namespace threadlocal_detail {

void ElementWrapper::dispose(DestructionMode mode)
{
    if (ptr == nullptr)
        return;
    deleter->dispose(ptr, mode);
    if (ownsDeleter)
        delete deleter;
    ptr = nullptr;
    deleter = nullptr;
    ownsDeleter = false;
}

Registry& Registry::instance()
{
    // Never destroyed: threads may end (and dispose their elements) while
    // the process is exiting.
    static Registry* registry = new Registry();
    return *registry;
}

Registry::Registry()
{
    head_.elements = nullptr;
    head_.capacity = 0;
    head_.next = &head_;
    head_.prev = &head_;
    int ret = pthread_key_create(&key_, &Registry::onThreadExit);
    if (ret != 0)
        throw std::system_error(ret, std::system_category(), "pthread_key_create failed");
    ret = pthread_atfork(&Registry::preFork, &Registry::onForkParent, &Registry::onForkChild);
    if (ret != 0)
        throw std::system_error(ret, std::system_category(), "pthread_atfork failed");
}

int Registry::allocateId()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!freeIds_.empty()) {
        int id = freeIds_.back();
        freeIds_.pop_back();
        return id;
    }
    return nextId_++;
}

void Registry::destroyId(int id) noexcept
{
    try {
        std::vector<ElementWrapper> elements;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (ThreadElements* e = head_.next; e != &head_; e = e->next) {
                if (static_cast<unsigned>(id) < e->capacity && e->elements[id].ptr != nullptr) {
                    elements.push_back(e->elements[id]);
                    e->elements[id] = ElementWrapper {};
                }
            }
            freeIds_.push_back(id);
        }
        // Deleters run outside the lock: they may use slots themselves.
        for (auto& element : elements)
            element.dispose(DestructionMode::ALL_THREADS);
    } catch (...) {
        LOG(WARNING) << "Destructor discarding an exception that was thrown.";
    }
}

ThreadElements* Registry::threadElements()
{
    auto* elements = static_cast<ThreadElements*>(pthread_getspecific(key_));
    if (elements != nullptr)
        return elements;
    elements = new ThreadElements {nullptr, 0, nullptr, nullptr};
    elements->next = elements;
    elements->prev = elements;
    int ret = pthread_setspecific(key_, elements);
    if (ret != 0) {
        delete elements;
        throw std::system_error(ret, std::system_category(), "pthread_setspecific failed");
    }
    return elements;
}

void* Registry::existingElement(int id) const
{
    auto* elements = static_cast<ThreadElements*>(pthread_getspecific(key_));
    if (elements == nullptr || static_cast<unsigned>(id) >= elements->capacity)
        return nullptr;
    return elements->elements[id].ptr;
}

ElementWrapper& Registry::elementForId(int id)
{
    ThreadElements* te = threadElements();
    if (static_cast<unsigned>(id) < te->capacity)
        return te->elements[id];

    auto newCapacity = static_cast<unsigned>((id + 5) * 1.7);
    auto* newArray = static_cast<ElementWrapper*>(calloc(newCapacity, sizeof(ElementWrapper)));
    if (newArray == nullptr)
        throw std::bad_alloc();
    ElementWrapper* oldArray = te->elements;
    {
        // Another thread releasing a slot may be clearing an element of the
        // old array right now.
        std::lock_guard<std::mutex> guard(lock_);
        if (te->capacity == 0) {
            te->next = &head_;
            te->prev = head_.prev;
            head_.prev->next = te;
            head_.prev = te;
        }
        if (oldArray != nullptr)
            memcpy(newArray, oldArray, sizeof(ElementWrapper) * te->capacity);
        te->elements = newArray;
        te->capacity = newCapacity;
    }
    free(oldArray);
    return te->elements[id];
}

void Registry::onThreadExit(void* ptr)
{
    auto* te = static_cast<ThreadElements*>(ptr);
    Registry& registry = instance();
    {
        std::lock_guard<std::mutex> guard(registry.lock_);
        te->next->prev = te->prev;
        te->prev->next = te->next;
        te->next = te;
        te->prev = te;
    }
    // An element's destructor may use slots again; that starts a fresh
    // array for this thread, which the thread library cleans up in its next
    // round of key destructors.
    for (unsigned i = 0; i < te->capacity; ++i)
        te->elements[i].dispose(DestructionMode::THIS_THREAD);
    free(te->elements);
    if (pthread_getspecific(registry.key_) == te)
        pthread_setspecific(registry.key_, nullptr);
    delete te;
}

void Registry::preFork()
{
    instance().lock_.lock();
}

void Registry::onForkParent()
{
    instance().lock_.unlock();
}

void Registry::onForkChild()
{
    // Only the forking thread exists in the child.
    Registry& registry = instance();
    registry.head_.next = &registry.head_;
    registry.head_.prev = &registry.head_;
    auto* te = static_cast<ThreadElements*>(pthread_getspecific(registry.key_));
    if (te != nullptr && te->capacity != 0) {
        te->next = &registry.head_;
        te->prev = &registry.head_;
        registry.head_.next = te;
        registry.head_.prev = te;
    }
    registry.lock_.unlock();
}

} // namespace threadlocal_detail
} // namespace mossbank
