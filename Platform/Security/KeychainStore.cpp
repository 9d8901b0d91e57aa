// KeychainStore.cpp: sealed per-group files, the key file and the locks.
#include "KeychainStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using keychain::Bytes;
using keychain::wipe;

namespace {

constexpr size_t kKeyLength = 32;
constexpr size_t kNonceLength = 12;
constexpr size_t kTagLength = 16;
// The start of every sealed file; it is part of the authenticated data,
// together with the group's name, so a file cannot pass for another group's.
constexpr char kFileMagic[8] = { 'T', 'K', 'C', 'H', 'A', 'I', 'N', '1' };
// Far beyond any real keychain; larger files are damage.
constexpr off_t kMaximumFileSize = 64 * 1024 * 1024;

constexpr const char kItemsSuffix[] = ".keychain";
constexpr const char kLockSuffix[] = ".keychain.lock";
constexpr const char kKeyFileName[] = "keychain.key";

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Closes the descriptor (and so drops its flock) when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes now and answers whether close succeeded (it reports late write errors).
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd { -1 };
};

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Group names come from callers; in file names every byte outside a small safe
// set (and a leading dot) is written as %XX, so a name can never leave the
// directory or reach another file.
std::string fileStemForGroup(const std::string& group)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string stem;
    for (size_t index = 0; index < group.size(); ++index) {
        auto byte = static_cast<unsigned char>(group[index]);
        bool isSafe = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || (byte == '.' && index);
        if (isSafe) {
            stem.push_back(static_cast<char>(byte));
            continue;
        }
        stem.push_back('%');
        stem.push_back(hex[byte >> 4]);
        stem.push_back(hex[byte & 15]);
    }
    return stem;
}

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool writeAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length) {
        ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool readAll(int fd, uint8_t* bytes, size_t length)
{
    while (length) {
        ssize_t count = ::read(fd, bytes, length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes += count;
        length -= static_cast<size_t>(count);
    }
    return true;
}

void syncDirectory(const std::string& directory)
{
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isValid())
        ::fsync(fd.get());
}

// Writes the bytes to a new owner-only file beside `path` and renames it over
// `path` (or, with `exclusive`, links it there only when `path` does not exist
// yet). Answers 0 or the errno of the failure.
int writeFileAtomically(const std::string& directory, const std::string& path, const Bytes& bytes, bool exclusive)
{
    std::string temporary = path + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.isValid())
        return errno;
    int error = 0;
    if (::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0)
        error = errno ? errno : EIO;
    if (!fd.close() && !error)
        error = errno;
    if (!error && exclusive && ::link(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (!error && !exclusive && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error || exclusive)
        ::unlink(temporary.c_str());
    if (!error)
        syncDirectory(directory);
    return error;
}

std::string authenticatedData(const std::string& group)
{
    return std::string(kFileMagic, sizeof kFileMagic) + group;
}

std::optional<Bytes> seal(const Bytes& key, const std::string& group, const Bytes& plaintext)
{
    if (plaintext.size() > static_cast<size_t>(INT_MAX) - kTagLength)
        return std::nullopt;
    Bytes sealed(kFileMagic, kFileMagic + sizeof kFileMagic);
    sealed.resize(sizeof kFileMagic + kNonceLength + plaintext.size() + kTagLength);
    uint8_t* nonce = sealed.data() + sizeof kFileMagic;
    uint8_t* ciphertext = nonce + kNonceLength;
    if (RAND_bytes(nonce, kNonceLength) != 1)
        return std::nullopt;
    std::string aad = authenticatedData(group);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1
        || EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const uint8_t*>(aad.data()), static_cast<int>(aad.size())) != 1
        || EVP_EncryptUpdate(context.get(), ciphertext, &length, plaintext.data(), static_cast<int>(plaintext.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), ciphertext + length, &finalLength) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, ciphertext + plaintext.size()) != 1)
        return std::nullopt;
    return sealed;
}

// Nullopt unless the file is whole and was sealed under this key for this group.
std::optional<Bytes> unseal(const Bytes& key, const std::string& group, const Bytes& sealed)
{
    if (sealed.size() < sizeof kFileMagic + kNonceLength + kTagLength || std::memcmp(sealed.data(), kFileMagic, sizeof kFileMagic))
        return std::nullopt;
    const uint8_t* nonce = sealed.data() + sizeof kFileMagic;
    const uint8_t* ciphertext = nonce + kNonceLength;
    size_t ciphertextLength = sealed.size() - sizeof kFileMagic - kNonceLength - kTagLength;
    Bytes tag(ciphertext + ciphertextLength, ciphertext + ciphertextLength + kTagLength);
    Bytes plaintext(ciphertextLength);
    std::string aad = authenticatedData(group);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    bool isAuthentic = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1
        && EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const uint8_t*>(aad.data()), static_cast<int>(aad.size())) == 1
        && EVP_DecryptUpdate(context.get(), plaintext.data(), &length, ciphertext, static_cast<int>(ciphertextLength)) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) == 1
        && EVP_DecryptFinal_ex(context.get(), plaintext.data() + length, &finalLength) == 1;
    if (!isAuthentic) {
        wipe(plaintext);
        return std::nullopt;
    }
    return plaintext;
}

}

namespace keychain {

std::optional<std::string> KeychainStore::defaultDirectory()
{
    if (std::string configured = environmentValue("TRELLION_KEYCHAIN_DIR"); !configured.empty())
        return configured;
    if (std::string data = environmentValue("XDG_DATA_HOME"); !data.empty() && data[0] == '/')
        return data + "/Trellion/Keychains";
    std::string home = environmentValue("HOME");
    if (home.empty()) {
        struct passwd entry;
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty())
        return std::nullopt;
    return home + "/.local/share/Trellion/Keychains";
}

std::string KeychainStore::itemsPath(const std::string& group) const
{
    return m_directory + "/" + fileStemForGroup(group) + kItemsSuffix;
}

std::string KeychainStore::keyPath() const
{
    return m_directory + "/" + kKeyFileName;
}

OSStatus KeychainStore::prepareDirectory() const
{
    if (m_directory.empty())
        return errSecNotAvailable;
    for (size_t slash = m_directory.find('/', 1);; slash = m_directory.find('/', slash + 1)) {
        std::string prefix = m_directory.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errSecNotAvailable;
        if (slash == std::string::npos)
            break;
    }
    struct stat status;
    if (::stat(m_directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return errSecNotAvailable;
    return errSecSuccess;
}

// Leaves `key` empty when there is no key file yet.
OSStatus KeychainStore::readKey(Bytes& key) const
{
    key.clear();
    FileDescriptor fd(::open(keyPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return errno == ENOENT ? errSecSuccess : errSecNotAvailable;
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return errSecNotAvailable;
    // A key others could read, or that someone else owns, is no secret.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077))
        return errSecNotAvailable;
    if (status.st_size != static_cast<off_t>(kKeyLength))
        return errSecDecode;
    Bytes bytes(kKeyLength);
    if (!readAll(fd.get(), bytes.data(), bytes.size())) {
        wipe(bytes);
        return errSecIO;
    }
    key = std::move(bytes);
    return errSecSuccess;
}

OSStatus KeychainStore::readOrCreateKey(Bytes& key) const
{
    // Two processes may both find no key; the exclusive link lets one win and
    // the other reads the winner's key on its next turn.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (OSStatus status = readKey(key); status != errSecSuccess || !key.empty())
            return status;
        // Files sealed under a key that is gone must stay undecodable, not be
        // replaced by an empty keychain under a new key.
        if (DIR* directory = ::opendir(m_directory.c_str())) {
            bool hasSealedFiles = false;
            while (dirent* entry = ::readdir(directory)) {
                if (endsWith(entry->d_name, kItemsSuffix))
                    hasSealedFiles = true;
            }
            ::closedir(directory);
            if (hasSealedFiles)
                return errSecDecode;
        }
        Bytes fresh(kKeyLength);
        if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
            return errSecNotAvailable;
        int error = writeFileAtomically(m_directory, keyPath(), fresh, true);
        if (!error) {
            key = std::move(fresh);
            return errSecSuccess;
        }
        wipe(fresh);
        if (error != EEXIST)
            return errSecNotAvailable;
    }
    return errSecNotAvailable;
}

OSStatus KeychainStore::readItems(const std::string& group, std::vector<KeychainItem>& items) const
{
    return readItems(group, nullptr, items);
}

OSStatus KeychainStore::readItems(const std::string& group, const Bytes* key, std::vector<KeychainItem>& items) const
{
    items.clear();
    FileDescriptor fd(::open(itemsPath(group).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return errno == ENOENT ? errSecSuccess : errSecIO;
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return errSecIO;
    if (!S_ISREG(status.st_mode) || status.st_size > kMaximumFileSize)
        return errSecDecode;
    Bytes sealed(static_cast<size_t>(status.st_size));
    if (!readAll(fd.get(), sealed.data(), sealed.size()))
        return errSecIO;

    Bytes ownKey;
    if (!key) {
        if (OSStatus keyStatus = readKey(ownKey); keyStatus != errSecSuccess)
            return keyStatus;
        if (ownKey.empty())
            return errSecDecode;
        key = &ownKey;
    }
    std::optional<Bytes> plaintext = unseal(*key, group, sealed);
    wipe(ownKey);
    if (!plaintext)
        return errSecDecode;
    std::optional<std::vector<KeychainItem>> decoded = decodeItems(*plaintext, group);
    wipe(*plaintext);
    if (!decoded)
        return errSecDecode;
    items = std::move(*decoded);
    return errSecSuccess;
}

OSStatus KeychainStore::writeItems(const std::string& group, const Bytes& key, const std::vector<KeychainItem>& items) const
{
    Bytes plaintext = encodeItems(items);
    std::optional<Bytes> sealed = seal(key, group, plaintext);
    wipe(plaintext);
    if (!sealed)
        return errSecIO;
    return writeFileAtomically(m_directory, itemsPath(group), *sealed, false) ? errSecIO : errSecSuccess;
}

OSStatus KeychainStore::modify(const std::set<std::string>& groups, const Change& change) const
{
    if (OSStatus status = prepareDirectory(); status != errSecSuccess)
        return status;

    // The set is sorted, so every writer takes the locks in the same order.
    std::vector<FileDescriptor> locks;
    for (const std::string& group : groups) {
        std::string lockPath = m_directory + "/" + fileStemForGroup(group) + kLockSuffix;
        FileDescriptor fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isValid())
            return errSecNotAvailable;
        int result;
        do
            result = ::flock(fd.get(), LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0)
            return errSecIO;
        locks.push_back(std::move(fd));
    }

    Bytes key;
    if (OSStatus status = readOrCreateKey(key); status != errSecSuccess)
        return status;
    // Wipes the key however this call ends.
    std::unique_ptr<Bytes, void (*)(Bytes*)> keyWiper(&key, [](Bytes* bytes) { wipe(*bytes); });

    // Read under the locks: what another writer committed before is kept.
    GroupItems items;
    for (const std::string& group : groups) {
        if (OSStatus status = readItems(group, &key, items[group]); status != errSecSuccess)
            return status;
    }
    std::map<std::string, size_t> countsBefore;
    for (const auto& [group, list] : items)
        countsBefore[group] = list.size();

    std::set<std::string> changed;
    if (OSStatus status = change(items, changed); status != errSecSuccess)
        return status;

    // Groups that gain items are written first: when an item moves between
    // groups and the second write fails, it is left in both, not in neither.
    std::vector<std::string> order(changed.begin(), changed.end());
    auto growth = [&](const std::string& group) {
        return static_cast<long long>(items[group].size()) - static_cast<long long>(countsBefore[group]);
    };
    std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) { return growth(a) > growth(b); });
    for (const std::string& group : order) {
        assert(groups.count(group) && "only locked groups may change");
        if (OSStatus status = writeItems(group, key, items[group]); status != errSecSuccess)
            return status;
    }
    return errSecSuccess;
}

}
