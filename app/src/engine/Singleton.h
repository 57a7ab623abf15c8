#pragma once

namespace engine {

// The engine driver's one instance of T: made on first use (safe against a
// concurrent first use) and destroyed when the program exits.
template <class T>
class Singleton {
public:
    static T* getInstance()
    {
        static T instance;
        return &instance;
    }
};

} // namespace engine
