#pragma once

namespace support {

// One process-wide instance per class, made on first use and never freed.
// Not locked: support operations never overlap.
template <class T>
class Singleton {
public:
    static T* s_instance;

    static T* instance()
    {
        if (!s_instance) s_instance = new T();
        return s_instance;
    }
};

template <class T>
T* Singleton<T>::s_instance = nullptr;

} // namespace support
