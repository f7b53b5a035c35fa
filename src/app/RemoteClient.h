#pragma once
// The options that only print or talk to the running instance: help,
// version, a bad command line, and the remote control. Kept apart from the
// rest of the program so the small `tarno` launcher can answer them without
// loading the toolkit (see Launcher.cpp).

#include "app/CommandLine.h"

namespace tarno::app {

// True for the actions answerClientCommand() deals with.
bool isClientCommand(const CommandLine& line);

// Prints what the action asks for and returns the exit status.
int answerClientCommand(const CommandLine& line);

// Asks the running instance to bring its main window to the front; false
// when none answered so.
bool showRunningInstance();

} // namespace tarno::app
