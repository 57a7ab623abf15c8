#pragma once

// A process id that names no running process: a child that has ended and
// been awaited (its id comes back only after tens of thousands of others).
// For the tests of what a killed process leaves behind.

#include <sys/wait.h>
#include <unistd.h>

inline long endedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
