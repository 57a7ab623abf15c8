#pragma once

#include <atomic>
#include <mutex>
#include <new>

// The one instance of T, created on first use and never destroyed.
// The pointer is stored before T's constructor runs, so that code called by
// the constructor reaches the instance being built; another thread that
// comes first meanwhile waits until the construction is over.
template <class T>
class Singleton {
public:
    static T* instance()
    {
        if (T* ready = s_ready.load(std::memory_order_acquire))
            return ready;
        std::lock_guard<std::recursive_mutex> lock(s_mutex);
        if (s_instance)
            return s_instance; // built, or being built by this very thread
        void* raw = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
        s_instance = static_cast<T*>(raw);
        try {
            new (raw) T();
        } catch (...) {
            s_instance = nullptr;
            ::operator delete(raw, std::align_val_t(alignof(T)));
            throw;
        }
        s_ready.store(s_instance, std::memory_order_release);
        return s_instance;
    }

private:
    static inline std::recursive_mutex s_mutex;
    static inline T* s_instance = nullptr;
    static inline std::atomic<T*> s_ready{nullptr};
};
