// Data.cpp: dispatch data as shared regions.
#include <dispatch/data.h>

#include <cstdlib>
#include <cstring>

void dispatch_data_destructor_default() { }
void dispatch_data_destructor_free() { }

namespace {

bool sameBlock(const dispatch_block_t& block, void (*function)())
{
    auto* target = block.target<void (*)()>();
    return target && *target == function;
}

}



dispatch_data_s::dispatch_data_s(std::vector<Region> regions)
    : dispatch_object_s(Kind::Data)
    , m_regions(std::move(regions))
{
    std::erase_if(m_regions, [](const Region& region) { return !region.size; });
    for (const Region& region : m_regions)
        m_size += region.size;
}

dispatch_data_s::~dispatch_data_s() = default;

dispatch_data_s* dispatch_data_empty()
{
    static dispatch_data_s* const empty = adopt(new dispatch_data_s({})).leakRef();
    return empty;
}

dispatch_data_t dispatch_data_create(const void* buffer, size_t size, dispatch_queue_s* queue, dispatch_block_t destructor)
{
    if (!buffer || !size) {
        if (destructor && !sameBlock(destructor, &dispatch_data_destructor_default) && !sameBlock(destructor, &dispatch_data_destructor_free))
            dispatch_async(queue ? queue : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0).get(), destructor);
        return Ref<dispatch_data_s>(dispatch_data_empty());
    }
    dispatch_data_s::Region region;
    region.size = size;
    if (!destructor || sameBlock(destructor, &dispatch_data_destructor_default)) {
        auto copy = std::shared_ptr<uint8_t[]>(new uint8_t[size]);
        std::memcpy(copy.get(), buffer, size);
        region.bytes = copy.get();
        region.owner = std::shared_ptr<const void>(copy, copy.get());
    } else if (sameBlock(destructor, &dispatch_data_destructor_free)) {
        region.bytes = static_cast<const uint8_t*>(buffer);
        region.owner = std::shared_ptr<const void>(buffer, [](const void* bytes) { std::free(const_cast<void*>(bytes)); });
    } else {
        Ref<dispatch_queue_s> target = queue ? Ref<dispatch_queue_s>(queue) : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
        region.bytes = static_cast<const uint8_t*>(buffer);
        region.owner = std::shared_ptr<const void>(buffer, [target, destructor](const void*) { dispatch_async(target.get(), destructor); });
    }
    return adopt(new dispatch_data_s({ region }));
}

size_t dispatch_data_get_size(dispatch_data_s* data)
{
    return data ? data->size() : 0;
}

dispatch_data_t dispatch_data_create_concat(dispatch_data_s* first, dispatch_data_s* second)
{
    std::vector<dispatch_data_s::Region> regions;
    for (dispatch_data_s* part : { first, second }) {
        if (part)
            regions.insert(regions.end(), part->regions().begin(), part->regions().end());
    }
    return adopt(new dispatch_data_s(std::move(regions)));
}

dispatch_data_t dispatch_data_create_subrange(dispatch_data_s* data, size_t offset, size_t length)
{
    std::vector<dispatch_data_s::Region> regions;
    if (data) {
        size_t position = 0;
        size_t end = offset + std::min(length, data->size() > offset ? data->size() - offset : 0);
        for (const dispatch_data_s::Region& region : data->regions()) {
            size_t regionEnd = position + region.size;
            size_t from = std::max(position, offset);
            size_t to = std::min(regionEnd, end);
            if (from < to)
                regions.push_back({ region.owner, region.bytes + (from - position), to - from });
            position = regionEnd;
        }
    }
    return adopt(new dispatch_data_s(std::move(regions)));
}

bool dispatch_data_apply(dispatch_data_s* data, const dispatch_data_applier_t& applier)
{
    if (!data)
        return true;
    size_t offset = 0;
    for (const dispatch_data_s::Region& region : data->regions()) {
        Ref<dispatch_data_s> piece = adopt(new dispatch_data_s({ region }));
        if (!applier(piece.get(), offset, region.bytes, region.size))
            return false;
        offset += region.size;
    }
    return true;
}
