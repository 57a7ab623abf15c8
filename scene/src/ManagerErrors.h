#pragma once

#include <exception>
#include <new>
#include <stdexcept>

#include "graph/PublicFunc.h"

namespace graph {

// Runs a manager operation so that nothing it throws leaves it: out of
// memory gives 2, a runtime error or another standard exception 3 (the
// latter printed with otherFormat, which takes the exception's text), and
// anything else 1. Each is printed as one line.
template <class F>
int runCatching(const char* source, const char* otherFormat, F&& operation)
{
    try {
        return operation();
    } catch (const std::bad_alloc& e) {
        PublicFunc::printLog(source, __LINE__, "Bad Alloc: %s\n", e.what());
        return 2;
    } catch (const std::runtime_error& e) {
        PublicFunc::printLog(source, __LINE__, "Runtime Error: %s\n", e.what());
        return 3;
    } catch (const std::exception& e) {
        PublicFunc::printLog(source, __LINE__, otherFormat, e.what());
        return 3;
    } catch (...) {
        PublicFunc::printLog(source, __LINE__, "Unknown Error!\n");
        return 1;
    }
}

} // namespace graph
