#pragma once

namespace graph {

// The one instance of T, made on first use and never destroyed. There is no
// lock: the first use must not race with another thread.
template <class T>
class Singleton {
public:
    static T* instance()
    {
        if (!s_instance) {
            // Published only once the constructor has returned.
            T* created = new T();
            s_instance = created;
        }
        return s_instance;
    }

private:
    static inline T* s_instance = nullptr;
};

} // namespace graph
