#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

namespace graph {

// Long operations (the edit manager's task-thread work, project reading and
// writing) let nothing escape: out of memory gives 2, a runtime error or another standard
// exception 3 (the latter printed with otherFormat, which takes the
// exception's text), anything else 1. Each failure is one line on standard
// output; results appended before it stay.
template <class F>
int runGuarded(const char* otherFormat, F&& operation)
{
    try {
        return operation();
    } catch (const std::bad_alloc& e) {
        std::printf("Bad Alloc: %s\n", e.what());
        return 2;
    } catch (const std::runtime_error& e) {
        std::printf("Runtime Error: %s\n", e.what());
        return 3;
    } catch (const std::exception& e) {
        std::printf(otherFormat, e.what());
        return 3;
    } catch (...) {
        std::printf("Unknown Error!\n");
        return 1;
    }
}

} // namespace graph
