#pragma once
// Starting a program from an argument list with posix_spawn, shared by every
// Linux back-end (and test helper) that runs other programs, so all of them
// give the child the same standard input and look the program up alike.

#include <string>
#include <sys/types.h>
#include <vector>

namespace tarno::platform::posix {

// Starts argv[0] (looked up on PATH when it has no '/') with standard input
// from /dev/null, so a child never waits on our terminal; stdout and stderr go
// to outFd and errFd when these are not -1. The caller reaps the child.
// Returns its process id, or -1 when it could not be executed.
pid_t spawnProgram(const std::vector<std::string>& argv, int outFd = -1, int errFd = -1);

} // namespace tarno::platform::posix
