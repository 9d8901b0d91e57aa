// TraceEvent.h: a named, timed event with an id, a parent id and string
// metadata (for example the name resolution and the connect of a request).
#pragma once

#include <ti/quintar/lib/utils/Time.h>

#include <mossbank/dynamic.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace halvora::quintar {

class TraceEvent {
public:
    using MetaData = std::map<std::string, mossbank::dynamic>;

    /// `parentID` 0 means no enclosing event.
    explicit TraceEvent(std::string name, uint32_t id = 0, uint32_t parentID = 0);

    const std::string& getName() const { return name_; }
    uint32_t getID() const { return id_; }
    uint32_t getParentID() const { return parentID_; }
    void setParentID(uint32_t parentID) { parentID_ = parentID; }

    /// Zero until set.
    TimePoint getStartTime() const { return start_; }
    TimePoint getEndTime() const { return end_; }
    void start(const TimeUtil& clock) { start_ = clock.now(); }
    void end(const TimeUtil& clock) { end_ = clock.now(); }
    void setStartTime(TimePoint start) { start_ = start; }
    void setEndTime(TimePoint end) { end_ = end; }

    /// Values are strings; printing fails with mossbank::TypeError on any
    /// other kind.
    void addMeta(const std::string& key, mossbank::dynamic value);
    const MetaData& getMetaData() const { return metaData_; }

    /// TraceEvent(name='...', id='...', parentID='...', start='<ms>',
    /// end='<ms>', metaData='{key: value, }'); times are milliseconds since
    /// the epoch narrowed to 32 bits.
    std::string toString() const;

private:
    std::string name_;
    uint32_t id_;
    uint32_t parentID_;
    TimePoint start_ {};
    TimePoint end_ {};
    MetaData metaData_;
};

std::ostream& operator<<(std::ostream& os, const TraceEvent& event);

} // namespace halvora::quintar
