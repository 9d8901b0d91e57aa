// NSURLCache.cpp: the response cache in memory and in one file per entry.
//
// A file holds "URLCACHE1\n", the length of a JSON record (4 bytes, big
// endian) describing the request and the response, the record, then the
// body. A file that does not read back that way is removed.
#include <Foundation/NSURLCache.h>

#include <CommonCrypto/CommonDigest.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLRequest.h>
#include <Foundation/NSURLResponse.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

OBJC_REGISTER_CLASS(NSCachedURLResponse)
OBJC_REGISTER_CLASS(NSURLCache)

namespace {

constexpr char kMagic[] = "URLCACHE1\n";
constexpr size_t kMagicLength = sizeof(kMagic) - 1;

Lock& sharedCacheLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

Ref<NSURLCache>& sharedCacheSlot() REQUIRES(sharedCacheLock())
{
    static auto* const slot = new Ref<NSURLCache>;
    return *slot;
}

std::string hexDigest(const std::string& text)
{
    unsigned char digest[CC_SHA1_DIGEST_LENGTH];
    CC_SHA1(text.data(), static_cast<CC_LONG>(text.size()), digest);
    static const char hex[] = "0123456789abcdef";
    std::string result;
    for (unsigned char byte : digest) {
        result += hex[byte >> 4];
        result += hex[byte & 15];
    }
    return result;
}

Ref<NSString> nsString(const std::string& text)
{
    return NSString::stringWithUTF8String(text);
}

}

NSCachedURLResponse::NSCachedURLResponse(NSURLResponse* response, NSData* data, NSDictionary* userInfo, NSURLCacheStoragePolicy storagePolicy)
    : m_response(response)
    , m_data(data ? data->copy() : NSData::data())
    , m_userInfo(userInfo ? Ref<NSDictionary>(userInfo->copy()) : nullptr)
    , m_storagePolicy(storagePolicy)
{
}

NSCachedURLResponse::~NSCachedURLResponse() = default;

NSURLCache::NSURLCache(NSUInteger memoryCapacity, NSUInteger diskCapacity, NSString* diskPath)
    : m_memoryCapacity(memoryCapacity)
    , m_diskCapacity(diskCapacity)
{
    std::string path = diskPath && diskPath->length() ? diskPath->utf8() : "URLCache";
    if (path.front() != '/') {
        Ref<NSArray> caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
        auto* base = caches && caches->count() ? dyn_cast<NSString>(caches->objectAtIndex(0)) : nullptr;
        path = (base ? base->utf8() : std::string("/tmp")) + "/" + path;
    }
    m_diskPath = path;
}

NSURLCache::~NSURLCache() = default;

Ref<NSURLCache> NSURLCache::sharedURLCache()
{
    Locker locker { sharedCacheLock() };
    Ref<NSURLCache>& slot = sharedCacheSlot();
    if (!slot)
        slot = make<NSURLCache>(4 * 1024 * 1024, 20 * 1024 * 1024, nullptr);
    return slot;
}

void NSURLCache::setSharedURLCache(NSURLCache* cache)
{
    Ref<NSURLCache> previous;
    Locker locker { sharedCacheLock() };
    previous = std::exchange(sharedCacheSlot(), Ref<NSURLCache>(cache));
}

std::string NSURLCache::keyForRequest(NSURLRequest* request)
{
    if (!request || !request->URL() || !request->HTTPMethod() || !request->HTTPMethod()->isEqualToString(NSSTR("GET")))
        return {};
    Ref<NSString> text = request->URL()->absoluteString();
    if (!text)
        return {};
    std::string key = text->utf8();
    if (size_t hash = key.find('#'); hash != std::string::npos)
        key.resize(hash);
    return key;
}

std::string NSURLCache::filePathForKey(const std::string& key) const
{
    return m_diskPath + "/" + hexDigest(key);
}

void NSURLCache::touch(const std::string& key)
{
    m_recency.remove(key);
    m_recency.push_front(key);
}

Ref<NSCachedURLResponse> NSURLCache::cachedResponseForRequest(NSURLRequest* request)
{
    return cachedResponseForRequest(request, nullptr);
}

Ref<NSCachedURLResponse> NSURLCache::cachedResponseForRequest(NSURLRequest* request, const Equivalence& equivalent)
{
    std::string key = keyForRequest(request);
    if (key.empty())
        return nullptr;
    Locker locker { m_lock };
    if (equivalent) {
        for (auto& [storedKey, entry] : m_memory) {
            if (equivalent(entry.request.get(), request)) {
                touch(storedKey);
                return entry.cached;
            }
        }
    }
    if (auto found = m_memory.find(key); found != m_memory.end()) {
        if (!equivalent || equivalent(found->second.request.get(), request)) {
            touch(key);
            return found->second.cached;
        }
        return nullptr;
    }
    Entry entry;
    if (!readFromDisk(key, &entry))
        return nullptr;
    if (equivalent && !equivalent(entry.request.get(), request))
        return nullptr;
    // Bring it back into memory, as a recent entry.
    if (entry.cost <= m_memoryCapacity / 20) {
        m_memoryUsage += entry.cost;
        Ref<NSCachedURLResponse> cached = entry.cached;
        m_memory[key] = std::move(entry);
        touch(key);
        trimMemory();
        return cached;
    }
    return entry.cached;
}

void NSURLCache::storeCachedResponse(NSCachedURLResponse* cachedResponse, NSURLRequest* request)
{
    std::string key = keyForRequest(request);
    if (!cachedResponse || key.empty() || cachedResponse->storagePolicy() == NSURLCacheStorageNotAllowed)
        return;
    NSUInteger cost = cachedResponse->data()->length() + 512;
    Locker locker { m_lock };
    if (auto found = m_memory.find(key); found != m_memory.end()) {
        m_memoryUsage -= found->second.cost;
        m_memory.erase(found);
        m_recency.remove(key);
    }
    if (cost <= m_memoryCapacity / 20) {
        m_memory[key] = Entry { Ref<NSCachedURLResponse>(cachedResponse), request->copy(), cost };
        m_memoryUsage += cost;
        touch(key);
        trimMemory();
    }
    if (cachedResponse->storagePolicy() == NSURLCacheStorageAllowed && cost <= m_diskCapacity / 20)
        writeToDisk(key, cachedResponse, request);
    else
        std::remove(filePathForKey(key).c_str());
}

void NSURLCache::removeCachedResponseForRequest(NSURLRequest* request)
{
    std::string key = keyForRequest(request);
    if (key.empty())
        return;
    Locker locker { m_lock };
    if (auto found = m_memory.find(key); found != m_memory.end()) {
        m_memoryUsage -= found->second.cost;
        m_memory.erase(found);
        m_recency.remove(key);
    }
    std::remove(filePathForKey(key).c_str());
}

void NSURLCache::removeAllCachedResponses()
{
    Locker locker { m_lock };
    m_memory.clear();
    m_recency.clear();
    m_memoryUsage = 0;
    if (DIR* directory = opendir(m_diskPath.c_str())) {
        while (dirent* item = readdir(directory)) {
            std::string name = item->d_name;
            if (name.size() == 40)
                std::remove((m_diskPath + "/" + name).c_str());
        }
        closedir(directory);
    }
}

void NSURLCache::trimMemory()
{
    while (m_memoryUsage > m_memoryCapacity && !m_recency.empty()) {
        std::string oldest = m_recency.back();
        m_recency.pop_back();
        if (auto found = m_memory.find(oldest); found != m_memory.end()) {
            m_memoryUsage -= found->second.cost;
            m_memory.erase(found);
        }
    }
}

NSUInteger NSURLCache::memoryCapacity() const
{
    Locker locker { m_lock };
    return m_memoryCapacity;
}

void NSURLCache::setMemoryCapacity(NSUInteger capacity)
{
    Locker locker { m_lock };
    m_memoryCapacity = capacity;
    trimMemory();
}

NSUInteger NSURLCache::diskCapacity() const
{
    Locker locker { m_lock };
    return m_diskCapacity;
}

void NSURLCache::setDiskCapacity(NSUInteger capacity)
{
    Locker locker { m_lock };
    m_diskCapacity = capacity;
    trimDisk();
}

NSUInteger NSURLCache::currentMemoryUsage() const
{
    Locker locker { m_lock };
    return m_memoryUsage;
}

NSUInteger NSURLCache::currentDiskUsage() const
{
    Locker locker { m_lock };
    NSUInteger total = 0;
    if (DIR* directory = opendir(m_diskPath.c_str())) {
        while (dirent* item = readdir(directory)) {
            struct stat info;
            std::string name = item->d_name;
            if (name.size() == 40 && stat((m_diskPath + "/" + name).c_str(), &info) == 0)
                total += static_cast<NSUInteger>(info.st_size);
        }
        closedir(directory);
    }
    return total;
}

// Removes the least recently written files until the files fit.
void NSURLCache::trimDisk()
{
    struct File {
        std::string path;
        off_t size;
        time_t modified;
    };
    std::vector<File> files;
    off_t total = 0;
    if (DIR* directory = opendir(m_diskPath.c_str())) {
        while (dirent* item = readdir(directory)) {
            struct stat info;
            std::string name = item->d_name;
            std::string path = m_diskPath + "/" + name;
            if (name.size() == 40 && stat(path.c_str(), &info) == 0) {
                files.push_back({ path, info.st_size, info.st_mtime });
                total += info.st_size;
            }
        }
        closedir(directory);
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.modified < b.modified; });
    for (const File& file : files) {
        if (total <= static_cast<off_t>(m_diskCapacity))
            break;
        std::remove(file.path.c_str());
        total -= file.size;
    }
}

void NSURLCache::writeToDisk(const std::string& key, NSCachedURLResponse* cached, NSURLRequest* request)
{
    NSURLResponse* response = cached->response();
    Ref<NSMutableDictionary> record = NSMutableDictionary::dictionary();
    record->setObject(nsString(key), NSSTR("key"));
    if (NSURL* URL = response->URL())
        record->setObject(URL->absoluteString(), NSSTR("url"));
    if (auto* http = dyn_cast<NSHTTPURLResponse>(response)) {
        record->setObject(NSNumber::numberWithInt(http->statusCode()), NSSTR("status"));
        if (http->HTTPVersion())
            record->setObject(http->HTTPVersion(), NSSTR("version"));
        record->setObject(http->allHeaderFields(), NSSTR("headers"));
    } else {
        if (response->MIMEType())
            record->setObject(response->MIMEType(), NSSTR("mime"));
        if (response->textEncodingName())
            record->setObject(response->textEncodingName(), NSSTR("encoding"));
        record->setObject(NSNumber::numberWithLongLong(response->expectedContentLength()), NSSTR("length"));
    }
    if (NSDictionary* userInfo = cached->userInfo(); userInfo && NSJSONSerialization::isValidJSONObject(userInfo))
        record->setObject(userInfo, NSSTR("userInfo"));
    Ref<NSMutableDictionary> requestHeaders = NSMutableDictionary::dictionary();
    for (const NSURLRequest::HeaderField& field : request->headerFields())
        requestHeaders->setObject(field.value, field.name);
    record->setObject(requestHeaders, NSSTR("requestHeaders"));
    Ref<NSData> json = NSJSONSerialization::dataWithJSONObject(record, NSJSONWritingOptions(0), nullptr);
    if (!json)
        return;
    NSFileManager::defaultManager()->createDirectoryAtPath(nsString(m_diskPath), true, nullptr, nullptr);
    Ref<NSMutableData> file = NSMutableData::data();
    file->appendBytes(kMagic, kMagicLength);
    uint32_t length = static_cast<uint32_t>(json->length());
    uint8_t lengthBytes[4] = { uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length) };
    file->appendBytes(lengthBytes, 4);
    file->appendData(json);
    file->appendData(cached->data());
    file->writeToFile(nsString(filePathForKey(key)), true);
    trimDisk();
}

bool NSURLCache::readFromDisk(const std::string& key, Entry* entry) const
{
    std::string path = filePathForKey(key);
    Ref<NSData> file = NSData::dataWithContentsOfFile(nsString(path));
    if (!file)
        return false;
    auto drop = [&] {
        std::remove(path.c_str());
        return false;
    };
    std::string_view bytes = file->view();
    if (bytes.size() < kMagicLength + 4 || bytes.substr(0, kMagicLength) != std::string_view(kMagic, kMagicLength))
        return drop();
    auto* lengthBytes = reinterpret_cast<const uint8_t*>(bytes.data() + kMagicLength);
    size_t length = (size_t(lengthBytes[0]) << 24) | (size_t(lengthBytes[1]) << 16) | (size_t(lengthBytes[2]) << 8) | lengthBytes[3];
    size_t bodyStart = kMagicLength + 4 + length;
    if (bodyStart > bytes.size())
        return drop();
    Ref<NSData> json = NSData::dataWithBytes(bytes.data() + kMagicLength + 4, static_cast<NSUInteger>(length));
    Ref<NSObject> parsed = NSJSONSerialization::JSONObjectWithData(json, NSJSONReadingOptions(0), nullptr);
    auto* record = dyn_cast<NSDictionary>(parsed.get());
    auto* storedKey = record ? dyn_cast<NSString>(record->objectForKey(NSSTR("key"))) : nullptr;
    auto* urlText = record ? dyn_cast<NSString>(record->objectForKey(NSSTR("url"))) : nullptr;
    Ref<NSURL> URL = urlText ? NSURL::URLWithString(urlText) : nullptr;
    if (!storedKey || storedKey->utf8() != key || !URL)
        return drop();
    Ref<NSURLResponse> response;
    if (auto* status = dyn_cast<NSNumber>(record->objectForKey(NSSTR("status")))) {
        auto* headers = dyn_cast<NSDictionary>(record->objectForKey(NSSTR("headers")));
        response = make<NSHTTPURLResponse>(URL, status->intValue(), dyn_cast<NSString>(record->objectForKey(NSSTR("version"))), headers);
    } else {
        auto* lengthNumber = dyn_cast<NSNumber>(record->objectForKey(NSSTR("length")));
        response = make<NSURLResponse>(URL, dyn_cast<NSString>(record->objectForKey(NSSTR("mime"))),
            lengthNumber ? lengthNumber->longLongValue() : NSURLResponseUnknownLength, dyn_cast<NSString>(record->objectForKey(NSSTR("encoding"))));
    }
    Ref<NSData> body = NSData::dataWithBytes(bytes.data() + bodyStart, static_cast<NSUInteger>(bytes.size() - bodyStart));
    Ref<NSMutableURLRequest> request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(storedKey));
    if (auto* requestHeaders = dyn_cast<NSDictionary>(record->objectForKey(NSSTR("requestHeaders"))))
        request->setAllHTTPHeaderFields(requestHeaders);
    entry->cached = make<NSCachedURLResponse>(response, body, dyn_cast<NSDictionary>(record->objectForKey(NSSTR("userInfo"))), NSURLCacheStorageAllowed);
    entry->request = request;
    entry->cost = body->length() + 512;
    return true;
}
