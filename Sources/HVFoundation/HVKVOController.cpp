// HVKVOController.cpp: observations made through one shared platform-level
// observer and handed on to their controllers.
#include <HVFoundation/HVKVOController.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>

#include <algorithm>

// One observation: the key path with its options and its one callback. Equal
// to another exactly when the key paths are equal.
class _HVKVOInfo : public NSObject {
    OBJC_CLASS(_HVKVOInfo, NSObject)
public:
    _HVKVOInfo(HVKVOController* controller, NSString* keyPath, NSUInteger options = 0, HVKVOController::Block block = nullptr, SEL action = {}, void* context = nullptr)
        : controller(controller)
        , keyPath(keyPath->copy())
        , options(options)
        , block(std::move(block))
        , action(action)
        , context(context)
    {
    }

    bool isEqual(const NSObject* other) const override
    {
        if (other == this)
            return true;
        auto* info = dyn_cast<_HVKVOInfo>(other);
        return info && keyPath->isEqualToString(info->keyPath);
    }
    NSUInteger hash() const override { return keyPath->hash(); }
    Ref<NSString> description() const override;

    const Weak<HVKVOController> controller;
    const Ref<NSString> keyPath;
    const NSUInteger options;
    const HVKVOController::Block block;
    const SEL action;
    void* const context;
};

OBJC_REGISTER_CLASS(_HVKVOInfo)

Ref<NSString> _HVKVOInfo::description() const
{
    Ref<NSMutableString> text = NSMutableString::stringWithFormat("<%@:%p keyPath:%@", NSStringFromClass(getClass()), this, keyPath);
    static const char* const optionNames[] = { "NSKeyValueObservingOptionNew", "NSKeyValueObservingOptionOld", "NSKeyValueObservingOptionInitial", "NSKeyValueObservingOptionPrior" };
    Ref<NSMutableArray> names = NSMutableArray::array();
    for (unsigned bit = 0; bit < 4; ++bit) {
        if (options & (1u << bit))
            names->addObject(NSString::stringWithUTF8String(optionNames[bit]));
    }
    if (names->count())
        text->appendFormat(" options:%@", names->componentsJoinedByString(NSSTR("|")));
    if (action)
        text->appendFormat(" action:%@", NSString::stringWithUTF8String(sel_getName(action)));
    if (context)
        text->appendFormat(" context:%p", context);
    if (block)
        text->appendFormat(" block:%p", static_cast<const void*>(&block));
    text->appendString(NSSTR(">"));
    return text;
}

// The platform-level observer of every observation: registers with the
// platform using the info's address as context, and hands changes to the
// info's controller. Lives for the process.
class _HVKVOSharedController : public NSObject {
    OBJC_CLASS(_HVKVOSharedController, NSObject)
public:
    static _HVKVOSharedController* sharedController();

    void observe(NSObject* object, _HVKVOInfo* info) EXCLUDES(m_lock);
    void unobserve(NSObject* object, _HVKVOInfo* info) EXCLUDES(m_lock);
    void unobserve(NSObject* object, const std::vector<Ref<_HVKVOInfo>>& infos) EXCLUDES(m_lock);

    void observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context) override EXCLUDES(m_lock);
    Ref<NSString> description() const override EXCLUDES(m_lock);

private:
    // Infos by identity, held weakly: the controllers own them.
    std::unordered_map<const void*, Weak<_HVKVOInfo>> m_infos GUARDED_BY(m_lock);
    mutable Mutex m_lock;
};

OBJC_REGISTER_CLASS(_HVKVOSharedController)

_HVKVOSharedController* _HVKVOSharedController::sharedController()
{
    static _HVKVOSharedController* const controller = make<_HVKVOSharedController>().leakRef();
    return controller;
}

void _HVKVOSharedController::observe(NSObject* object, _HVKVOInfo* info)
{
    if (!info)
        return;
    {
        Locker locker { m_lock };
        m_infos[info] = Weak<_HVKVOInfo>(info);
    }
    object->addObserver(this, info->keyPath, info->options, info);
}

void _HVKVOSharedController::unobserve(NSObject* object, _HVKVOInfo* info)
{
    if (!info)
        return;
    {
        Locker locker { m_lock };
        m_infos.erase(info);
    }
    // An observed object that has gone took its registrations with it.
    if (object)
        object->removeObserver(this, info->keyPath, info);
}

void _HVKVOSharedController::unobserve(NSObject* object, const std::vector<Ref<_HVKVOInfo>>& infos)
{
    if (infos.empty())
        return;
    {
        Locker locker { m_lock };
        for (const Ref<_HVKVOInfo>& info : infos)
            m_infos.erase(info.get());
    }
    if (!object)
        return;
    for (const Ref<_HVKVOInfo>& info : infos)
        object->removeObserver(this, info->keyPath, info.get());
}

void _HVKVOSharedController::observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context)
{
    Ref<_HVKVOInfo> info;
    {
        Locker locker { m_lock };
        auto entry = m_infos.find(context);
        if (entry == m_infos.end())
            return;
        info = entry->second.lock();
    }
    if (!info)
        return;
    Ref<HVKVOController> controller = info->controller.lock();
    if (!controller)
        return;
    Ref<NSObject> observer = controller->observer();
    if (!observer)
        return;
    if (info->block) {
        info->block(observer.get(), object, change);
        return;
    }
    if (info->action) {
        observer->performSelector(info->action, change, object);
        return;
    }
    observer->observeValueForKeyPath(keyPath, object, change, info->context);
}

Ref<NSString> _HVKVOSharedController::description() const
{
    Ref<NSMutableArray> infos = NSMutableArray::array();
    {
        Locker locker { m_lock };
        for (const auto& [identity, weakInfo] : m_infos) {
            if (Ref<_HVKVOInfo> info = weakInfo.lock())
                infos->addObject(info->description());
        }
    }
    return NSString::stringWithFormat("<%@:%p contexts:%@>", NSStringFromClass(getClass()), this, infos);
}

// MARK: - HVKVOController

OBJC_REGISTER_CLASS(HVKVOController)

HVKVOController::HVKVOController(NSObject* observer, bool retainObserved)
    : m_observer(observer)
    , m_retainsObserved(retainObserved)
{
}

HVKVOController::~HVKVOController()
{
    unobserveAll();
}

Ref<HVKVOController> HVKVOController::controllerWithObserver(NSObject* observer)
{
    return make<HVKVOController>(observer);
}

static bool isUsableKeyPath(NSString* keyPath)
{
    return keyPath && keyPath->length() > 0;
}

void HVKVOController::observe(NSObject* object, NSString* keyPath, NSUInteger options, Block block)
{
    if (!object || !isUsableKeyPath(keyPath) || !block)
        return;
    observe(object, make<_HVKVOInfo>(this, keyPath, options, std::move(block)));
}

void HVKVOController::observe(NSObject* object, NSString* keyPath, NSUInteger options, SEL action)
{
    if (!object || !isUsableKeyPath(keyPath) || !action)
        return;
    observe(object, make<_HVKVOInfo>(this, keyPath, options, nullptr, action));
}

void HVKVOController::observe(NSObject* object, NSString* keyPath, NSUInteger options, void* context)
{
    if (!object || !isUsableKeyPath(keyPath))
        return;
    observe(object, make<_HVKVOInfo>(this, keyPath, options, nullptr, SEL {}, context));
}

std::unordered_map<const NSObject*, HVKVOController::ObservedObject>::iterator HVKVOController::findObservedObject(NSObject* object)
{
    auto entry = m_objectInfosMap.find(object);
    if (entry == m_objectInfosMap.end() || entry->second.strongObject)
        return entry;
    // A weakly held object that died may have left its address to a new one.
    if (entry->second.weakObject.lock().get() == object)
        return entry;
    m_objectInfosMap.erase(entry);
    return m_objectInfosMap.end();
}

static std::vector<Ref<_HVKVOInfo>>::iterator findInfo(std::vector<Ref<_HVKVOInfo>>& infos, _HVKVOInfo* info)
{
    return std::find_if(infos.begin(), infos.end(), [&](const Ref<_HVKVOInfo>& candidate) { return candidate->isEqual(info); });
}

void HVKVOController::observe(NSObject* object, Ref<_HVKVOInfo> info)
{
    {
        Locker locker { m_lock };
        auto entry = findObservedObject(object);
        if (entry != m_objectInfosMap.end()) {
            auto existing = findInfo(entry->second.infos, info.get());
            if (existing != entry->second.infos.end()) {
                Ref<_HVKVOInfo> existingInfo = *existing;
                locker.unlock();
                NSLog("observation info already exists %@", existingInfo);
                return;
            }
        } else {
            ObservedObject observed;
            if (m_retainsObserved)
                observed.strongObject = object;
            observed.weakObject = object;
            entry = m_objectInfosMap.emplace(object, std::move(observed)).first;
        }
        entry->second.infos.push_back(info);
    }
    _HVKVOSharedController::sharedController()->observe(object, info.get());
}

void HVKVOController::unobserve(NSObject* object, NSString* keyPath)
{
    if (!object || !keyPath)
        return;
    Ref<_HVKVOInfo> probe = make<_HVKVOInfo>(this, keyPath);
    Ref<_HVKVOInfo> registered;
    Ref<NSObject> keptObject;
    {
        Locker locker { m_lock };
        auto entry = findObservedObject(object);
        if (entry == m_objectInfosMap.end())
            return;
        auto existing = findInfo(entry->second.infos, probe.get());
        if (existing == entry->second.infos.end())
            return;
        registered = *existing;
        entry->second.infos.erase(existing);
        if (entry->second.infos.empty()) {
            // Released once the platform registration is gone.
            keptObject = std::move(entry->second.strongObject);
            m_objectInfosMap.erase(entry);
        }
    }
    _HVKVOSharedController::sharedController()->unobserve(object, registered.get());
}

void HVKVOController::unobserve(NSObject* object)
{
    if (!object)
        return;
    ObservedObject observed;
    {
        Locker locker { m_lock };
        auto entry = findObservedObject(object);
        if (entry == m_objectInfosMap.end())
            return;
        observed = std::move(entry->second);
        m_objectInfosMap.erase(entry);
    }
    _HVKVOSharedController::sharedController()->unobserve(object, observed.infos);
}

void HVKVOController::unobserveAll()
{
    std::unordered_map<const NSObject*, ObservedObject> objectInfosMap;
    {
        Locker locker { m_lock };
        objectInfosMap.swap(m_objectInfosMap);
    }
    for (auto& [identity, observed] : objectInfosMap) {
        Ref<NSObject> object = observed.strongObject ? observed.strongObject : observed.weakObject.lock();
        _HVKVOSharedController::sharedController()->unobserve(object.get(), observed.infos);
    }
}

void HVKVOController::observeObject(NSObject* object, NSUInteger options, std::initializer_list<std::pair<SEL, NSObject*>> actionsAndKeyPaths)
{
    HVAssert(actionsAndKeyPaths.size() > 0 && actionsAndKeyPaths.begin()->first, "A KVO-registed action cannot be nil.");
    for (const auto& [action, keyPath] : actionsAndKeyPaths) {
        if (!action)
            return;
        auto* keyPathString = dyn_cast<NSString>(keyPath);
        HVAssert(keyPathString, "Key path must be a string. It is: %@.", keyPath);
        observeObject(object, keyPathString, options, action);
    }
}

Ref<NSString> HVKVOController::debugDescription() const
{
    Ref<NSObject> observer = this->observer();
    Ref<NSMutableString> text = NSMutableString::stringWithFormat("<%@:%p observer:<%@:%p>", NSStringFromClass(getClass()), this,
        observer ? NSStringFromClass(observer->getClass()) : nullptr, observer.get());
    {
        Locker locker { m_lock };
        if (!m_objectInfosMap.empty())
            text->appendString(NSSTR("\n  "));
        for (const auto& [identity, observed] : m_objectInfosMap) {
            Ref<NSObject> object = observed.strongObject ? observed.strongObject : observed.weakObject.lock();
            Ref<NSMutableArray> infos = NSMutableArray::array();
            for (const Ref<_HVKVOInfo>& info : observed.infos)
                infos->addObject(info->description());
            text->appendFormat("%@ -> %@", object, infos);
        }
    }
    text->appendString(NSSTR(">"));
    return text;
}
