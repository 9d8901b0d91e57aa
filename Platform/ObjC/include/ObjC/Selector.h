// Selector.h: interned method names.
#pragma once

#include <cstddef>
#include <functional>

// A selector is an interned name: two selectors are equal when their names
// are, and comparing them compares pointers.
class SEL {
public:
    constexpr SEL() noexcept = default;
    const char* name() const noexcept { return m_name; }
    explicit operator bool() const noexcept { return m_name != nullptr; }
    friend bool operator==(SEL a, SEL b) noexcept { return a.m_name == b.m_name; }

private:
    friend SEL sel_registerName(const char* name);
    explicit constexpr SEL(const char* interned) noexcept : m_name(interned) { }
    const char* m_name { nullptr };
};

// Interns a selector name (thread-safe; names live for the process).
SEL sel_registerName(const char* name);
inline const char* sel_getName(SEL selector) { return selector.name() ? selector.name() : "<null selector>"; }

// SELECTOR(tableView:didSelectRowAtIndexPath:) is the interned selector of
// that name, looked up once per use site.
#define SELECTOR(...) ([]() -> SEL { static const SEL s = sel_registerName(#__VA_ARGS__); return s; }())

template<>
struct std::hash<SEL> {
    size_t operator()(SEL s) const noexcept { return std::hash<const void*>()(s.name()); }
};
