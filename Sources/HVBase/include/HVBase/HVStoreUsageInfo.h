// HVStoreUsageInfo.h: the size of a database file and the free space of
// the volume that holds it. Immutable.
#pragma once

#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

class HVStoreUsageInfo : public NSObject {
    OBJC_CLASS(HVStoreUsageInfo, NSObject)
public:
    // initWithDatabaseURL:extendedSize:. Reads the file's size and the
    // volume's available capacity once.
    HVStoreUsageInfo(NSURL* databaseURL, NSNumber* extendedSize);

    static Ref<HVStoreUsageInfo> storeUsageInfoWithDatabaseURL(NSURL* databaseURL) { return make<HVStoreUsageInfo>(databaseURL, nullptr); }
    static Ref<HVStoreUsageInfo> storeUsageInfoWithDatabaseURL(NSURL* databaseURL, NSNumber* extendedSize) { return make<HVStoreUsageInfo>(databaseURL, extendedSize); }

    // Bytes of the file; nil when it cannot be read.
    NSNumber* databaseSize() const { return m_databaseSize.get(); }
    // Bytes available on the volume; UINT64_MAX when not reported.
    NSNumber* freeSize() const { return m_freeSize.get(); }
    // As handed over.
    NSNumber* extendedSize() const { return m_extendedSize.get(); }

    // "<HVStoreUsageInfo:0x... databaseSize:12KB extendedSize:0KB freeSize:3GB>"
    Ref<NSString> debugDescription() const override;

private:
    Ref<NSNumber> m_databaseSize;
    Ref<NSNumber> m_freeSize;
    Ref<NSNumber> m_extendedSize;
};
