#pragma once
// Lets `tarno --play ...` reach this instance while `owner` (the main
// window) lives. Listening fails quietly (the reason goes to standard
// error): the program works as before, only without remote control.

#include "app/RemoteCommands.h"

class QObject;

namespace tarno::app {

void attachRemoteControl(QObject* owner, RemoteTarget target);

} // namespace tarno::app
