// HVCrashReportImages.cpp: the loaded-image list behind "Binary Images".
//
// One prepared text line per loaded image, kept in a linked list that the
// signal path reads without a lock: additions publish a finished node with
// one atomic store, removals unlink under the lock and free only once no
// reader is active.
#include <HVBase/HVCrashReport.h>

#include <ObjC/Lock.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct ImageNode {
    uintptr_t key;
    char* text;
    size_t length;
    std::atomic<ImageNode*> next { nullptr };
};

struct ImageInfo {
    uintptr_t start;
    uintptr_t end;
    std::string path;
    const char* architecture;
    uint8_t buildID[64];
    size_t buildIDLength;
};

}

static constinit std::atomic<ImageNode*> imageListHead { nullptr };
static constinit std::atomic<int> imageListReaders { 0 };

static Lock& imageListLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

static bool isImageMonitorStarted GUARDED_BY(imageListLock()) = false;

static void appendImage(uintptr_t key, const char* text, size_t length) REQUIRES(imageListLock())
{
    auto* node = new ImageNode;
    node->key = key;
    node->text = strndup(text, length);
    node->length = node->text ? length : 0;
    std::atomic<ImageNode*>* link = &imageListHead;
    while (ImageNode* next = link->load())
        link = &next->next;
    link->store(node, std::memory_order_release);
}

static void removeImage(uintptr_t key) REQUIRES(imageListLock())
{
    std::atomic<ImageNode*>* link = &imageListHead;
    while (ImageNode* node = link->load()) {
        if (node->key != key) {
            link = &node->next;
            continue;
        }
        link->store(node->next.load(), std::memory_order_release);
        while (imageListReaders.load() > 0) {
            timespec duration { 0, 1000000 };
            nanosleep(&duration, nullptr);
        }
        std::free(node->text);
        delete node;
        return;
    }
}

void HVWriteBinaryImages(int fd)
{
    static const char kTitle[] = "\nBinary Images:\n";
    HVWriteBytes(fd, kTitle, sizeof kTitle - 1);
    imageListReaders.fetch_add(1);
    for (ImageNode* node = imageListHead.load(std::memory_order_acquire); node; node = node->next.load(std::memory_order_acquire)) {
        HVWriteBytes(fd, node->text, node->length);
        HVWriteBytes(fd, "\n", 1);
    }
    imageListReaders.fetch_sub(1);
    HVWriteBytes(fd, "\n", 1);
}

// MARK: - Image facts

static const char* architectureName(uint16_t machine)
{
    switch (machine) {
    case EM_386:
        return "i386";
    case EM_X86_64:
        return "x86_64";
    case EM_ARM:
        return "armv7";
    case EM_AARCH64:
        return "arm64";
    default:
        return "unknown";
    }
}

static std::string executablePath()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// The GNU build id from the image's note segments.
static size_t findBuildID(const dl_phdr_info* info, uint8_t* buildID, size_t capacity)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        auto* cursor = reinterpret_cast<const uint8_t*>(info->dlpi_addr + header.p_vaddr);
        const uint8_t* end = cursor + header.p_memsz;
        while (cursor + sizeof(ElfW(Nhdr)) <= end) {
            auto* note = reinterpret_cast<const ElfW(Nhdr)*>(cursor);
            const uint8_t* name = cursor + sizeof(ElfW(Nhdr));
            const uint8_t* description = name + ((note->n_namesz + 3) & ~3u);
            const uint8_t* next = description + ((note->n_descsz + 3) & ~3u);
            if (next > end)
                break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && !std::memcmp(name, "GNU", 4)) {
                size_t length = std::min<size_t>(note->n_descsz, capacity);
                std::memcpy(buildID, description, length);
                return length;
            }
            cursor = next;
        }
    }
    return 0;
}

static int collectImage(dl_phdr_info* info, size_t, void* context)
{
    auto& images = *static_cast<std::vector<ImageInfo>*>(context);
    uintptr_t start = UINTPTR_MAX;
    uintptr_t codeEnd = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        uintptr_t segmentStart = info->dlpi_addr + header.p_vaddr;
        start = std::min(start, segmentStart);
        if (header.p_flags & PF_X)
            codeEnd = std::max(codeEnd, segmentStart + header.p_memsz);
    }
    if (start == UINTPTR_MAX)
        return 0;
    ImageInfo image { start, codeEnd ? codeEnd : start + 1, {}, "unknown", {}, 0 };
    // The first segment starts with the ELF header.
    auto* header = reinterpret_cast<const ElfW(Ehdr)*>(start);
    if (!std::memcmp(header->e_ident, ELFMAG, SELFMAG))
        image.architecture = architectureName(header->e_machine);
    // The main program has an empty name; the vDSO has no file.
    image.path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : (images.empty() ? executablePath() : std::string());
    if (image.path.empty())
        return 0;
    image.buildIDLength = findBuildID(info, image.buildID, sizeof image.buildID);
    images.push_back(std::move(image));
    return 0;
}

int HVFormatImageLine(char* buffer, size_t size, uintptr_t start, uintptr_t end, const char* path, const char* architecture,
    const uint8_t* buildID, size_t buildIDLength)
{
    char hex[2 * 64 + 1] = {};
    buildIDLength = std::min<size_t>(buildIDLength, 64);
    for (size_t i = 0; i < buildIDLength; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", buildID[i]);
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    char startText[24];
    char endText[24];
    std::snprintf(startText, sizeof startText, "0x%" PRIxPTR, start);
    std::snprintf(endText, sizeof endText, "0x%" PRIxPTR, end);
    return std::snprintf(buffer, size, "%10s - %10s  %s %s  <%s> %s", startText, endText, name, architecture, hex, path);
}

// MARK: - Monitor

void HVUpdateLoadedImages()
{
    std::vector<ImageInfo> images;
    dl_iterate_phdr(collectImage, &images);

    Locker locker { imageListLock() };
    if (!isImageMonitorStarted)
        return;
    // Drop images that are gone, add the new ones.
    std::vector<uintptr_t> known;
    for (ImageNode* node = imageListHead.load(); node; node = node->next.load())
        known.push_back(node->key);
    for (uintptr_t key : known) {
        if (std::none_of(images.begin(), images.end(), [&](const ImageInfo& image) { return image.start == key; }))
            removeImage(key);
    }
    for (const ImageInfo& image : images) {
        if (std::find(known.begin(), known.end(), image.start) != known.end())
            continue;
        char line[PATH_MAX + 256];
        int length = HVFormatImageLine(line, sizeof line, image.start, image.end - 1, image.path.c_str(), image.architecture, image.buildID, image.buildIDLength);
        if (length > 0)
            appendImage(image.start, line, std::min<size_t>(static_cast<size_t>(length), sizeof line - 1));
    }
}

void HVStartImageMonitor()
{
    {
        Locker locker { imageListLock() };
        if (isImageMonitorStarted)
            return;
        isImageMonitorStarted = true;
    }
    HVUpdateLoadedImages();
}
