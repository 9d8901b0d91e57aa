// data.h: dispatch data, immutable byte sequences made of one or more
// regions that are never copied once made (concatenation and subranges
// share them).
//
// Thread-safe: a data object never changes.
#pragma once

#include <dispatch/object.h>
#include <dispatch/queue.h>

#include <cstddef>
#include <memory>
#include <vector>

class dispatch_data_s : public dispatch_object_s {
public:
    // One contiguous piece: its bytes (kept alive by the owner) and size.
    struct Region {
        std::shared_ptr<const void> owner;
        const uint8_t* bytes { nullptr };
        size_t size { 0 };
    };

    explicit dispatch_data_s(std::vector<Region> regions);
    ~dispatch_data_s() override;

    const std::vector<Region>& regions() const { return m_regions; }
    size_t size() const { return m_size; }

private:
    std::vector<Region> m_regions;
    size_t m_size { 0 };
};
using dispatch_data_t = Ref<dispatch_data_s>;

// Copy the buffer now (the default), or keep it and free it with free()
// when the last data that shares it goes. Blocks of these marker functions,
// which dispatch_data_create recognises.
void dispatch_data_destructor_default();
void dispatch_data_destructor_free();
#define DISPATCH_DATA_DESTRUCTOR_DEFAULT (dispatch_block_t(&dispatch_data_destructor_default))
#define DISPATCH_DATA_DESTRUCTOR_FREE (dispatch_block_t(&dispatch_data_destructor_free))

// The empty data (size 0, no regions).
dispatch_data_s* dispatch_data_empty();

// A data object of the buffer's bytes. With a destructor other than the two
// above, the buffer is kept and the destructor is submitted to the queue
// (the default-priority global queue when null) when the data goes.
dispatch_data_t dispatch_data_create(const void* buffer, size_t size, dispatch_queue_s* queue, dispatch_block_t destructor);
size_t dispatch_data_get_size(dispatch_data_s* data);
// The regions of both, in order; nothing is copied.
dispatch_data_t dispatch_data_create_concat(dispatch_data_s* first, dispatch_data_s* second);
// The bytes [offset, offset + length) of the data (clipped to its size).
dispatch_data_t dispatch_data_create_subrange(dispatch_data_s* data, size_t offset, size_t length);
// Calls the applier with each region (as a data object of its own), its
// offset in the data, and its bytes, in order; stops when it answers false.
// Answers whether every call answered true.
using dispatch_data_applier_t = std::function<bool(dispatch_data_s* region, size_t offset, const void* buffer, size_t size)>;
bool dispatch_data_apply(dispatch_data_s* data, const dispatch_data_applier_t& applier);
