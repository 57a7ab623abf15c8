#pragma once

namespace graph {

// Owns one lib3mf handle (model, reader, writer, iterator, build item,
// object, component or mesh object) and releases it when it goes out of
// scope, so every path out of the 3MF code, failures included, gives back
// what it took. May be empty.
class NMRAutoPtr {
public:
    // lib3mf's handle type (PLib3MFBase*).
    using Handle = void**;

    NMRAutoPtr() = default;
    explicit NMRAutoPtr(Handle handle) : m_handle(handle) {}
    ~NMRAutoPtr() { reset(); }
    NMRAutoPtr(const NMRAutoPtr&) = delete;
    NMRAutoPtr& operator=(const NMRAutoPtr&) = delete;
    NMRAutoPtr(NMRAutoPtr&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    NMRAutoPtr& operator=(NMRAutoPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = other.m_handle;
            other.m_handle = nullptr;
        }
        return *this;
    }

    Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    // Releases what is held and hands out the slot for a library call that
    // fills it.
    Handle* out()
    {
        reset();
        return &m_handle;
    }
    void reset();

private:
    Handle m_handle = nullptr;
};

} // namespace graph
