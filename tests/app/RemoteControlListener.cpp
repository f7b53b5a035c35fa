// Listens on a socket path as a starting instance does, for tests that start
// several at once: waits for a line on standard input before it tries, says
// "listening" or "refused: why", and keeps the server until its input ends.
#include "platform/RemoteControl.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    std::string go;
    std::getline(std::cin, go);
    std::string error;
    auto server = tarno::platform::startRemoteControlServer(
        argv[1], [](std::string_view, tarno::platform::RemoteAnswerLater&) { return std::string("ok\n"); }, error);
    if (server)
        std::printf("listening\n");
    else
        std::printf("refused: %s\n", error.c_str());
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    const int status = app.exec();
    server.reset();
    return status;
}
