// HVClassOrProtocol.h: the key of provider registrations, a class or a
// protocol of the runtime's registry, compared by identity.
#pragma once

#include <ObjC/NSObject.h>

#include <cstddef>
#include <functional>

class HVClassOrProtocol {
public:
    HVClassOrProtocol() = default;
    HVClassOrProtocol(std::nullptr_t) { }
    HVClassOrProtocol(Class cls)
        : m_class(cls)
    {
    }
    HVClassOrProtocol(const Protocol* protocol)
        : m_protocol(protocol)
    {
    }

    // The class, or nil for a protocol.
    Class asClass() const { return m_class; }
    // The protocol, or nil for a class.
    const Protocol* asProtocol() const { return m_protocol; }
    // The class name or the protocol name; "nil" for nil.
    const char* name() const { return m_class ? m_class->name() : m_protocol ? m_protocol->name()
                                                                             : "nil"; }
    const void* identity() const { return m_class ? static_cast<const void*>(m_class) : static_cast<const void*>(m_protocol); }

    explicit operator bool() const { return identity(); }
    friend bool operator==(const HVClassOrProtocol& a, const HVClassOrProtocol& b) { return a.identity() == b.identity(); }

private:
    Class m_class { nullptr };
    const Protocol* m_protocol { nullptr };
};

struct HVClassOrProtocolHash {
    size_t operator()(const HVClassOrProtocol& key) const { return std::hash<const void*>()(key.identity()); }
};
