// HVLogResponseHook.cpp
#include <HVNetworker/HVLogResponseHook.h>

#include <HVNetworker/HVLogResponseDescription.h>

#include "HVRedaction.h"

#include <HVBase/HVMath.h>

#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSURL.h>
#include <ObjC/Lock.h>

OBJC_REGISTER_CLASS(HVLogResponseHook)

namespace {

Lock& logURLLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

Ref<NSURL>& logURLSlot() REQUIRES(logURLLock())
{
    static auto* const slot = new Ref<NSURL>;
    return *slot;
}

}

Ref<NSURL> HVLogResponseHook::logURL()
{
    Locker locker { logURLLock() };
    return logURLSlot();
}

void HVLogResponseHook::setLogURL(NSURL* URL)
{
    Ref<NSURL> previous;
    Locker locker { logURLLock() };
    if (logURLSlot().get() == URL)
        return;
    previous = std::exchange(logURLSlot(), Ref<NSURL>(URL));
}

Ref<NSURL> HVLogResponseHook::_fileURLForClass(Class cls)
{
    Ref<NSURL> base = logURL();
    if (!base)
        return nullptr;
    Ref<NSString> name = NSString::stringWithFormat("%llu-%@", static_cast<unsigned long long>(HVMonotonicTimeMilliseconds()), NSStringFromClass(cls));
    Ref<NSURL> directory = base->URLByAppendingPathComponent(name, true);
    NSFileManager::defaultManager()->createDirectoryAtPath(directory->path(), true, nullptr, nullptr);
    return directory->URLByAppendingPathComponent(NSSTR("response.txt"));
}

void HVLogResponseHook::write(HVResponseProcessor* processor, NSObject* contentOrError)
{
    Ref<NSURL> file = _fileURLForClass(processor->request().object()->getClass());
    if (!file)
        return;
    Ref<NSObject> shown = dyn_cast<NSError>(contentOrError) ? Ref<NSObject>(contentOrError) : HVRedactedValue(contentOrError);
    auto description = make<HVLogResponseDescription>(processor->HTTPURLResponse(), shown.get());
    Ref<NSString> text = description->formattedResponseAndContent();
    if (Ref<NSData> bytes = text->dataUsingEncoding(NSUTF8StringEncoding))
        bytes->writeToFile(file->path(), false);
}

void HVLogResponseHook::hookResponseProcessorWithContent(HVResponseProcessor* processor, NSObject* content)
{
    write(processor, content);
}

void HVLogResponseHook::hookResponseProcessorWithError(HVResponseProcessor* processor, NSError* error)
{
    write(processor, error);
}
