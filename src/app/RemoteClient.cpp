/*
 * Answers the options that need no program: help and version go to standard output, a bad command
 * line to standard error, and a remote request to the running instance, whose reply is printed and
 * turned into an exit status. Callers ask isClientCommand() first, since answerClientCommand()
 * treats the remaining actions as usage errors.
 */
#include "app/RemoteClient.h"

#include "app/RemoteRequest.h"
#include "platform/RemoteControl.h"

#include <cstdio>
#include <string>

namespace tarno::app {
namespace {

// Long enough for an instance busy with a modal box to come back to its
// events; a request is answered in well under a millisecond otherwise.
constexpr int AnswerTimeoutMs = 5000;

int askInstance(const RemoteRequest& request)
{
    const platform::RemoteExchange exchange =
        platform::sendRemoteRequest(platform::remoteControlSocketPath(), requestLine(request), AnswerTimeoutMs);
    switch (exchange.outcome) {
    case platform::RemoteExchange::Outcome::NoInstance:
        std::fprintf(stderr, "tarno: no Tarno is running\n");
        return ExitNoInstance;
    case platform::RemoteExchange::Outcome::Failed:
        std::fprintf(stderr, "tarno: %s\n", exchange.error.c_str());
        return ExitNoInstance;
    case platform::RemoteExchange::Outcome::Answered:
        break;
    }
    // A reply that cannot be decoded ends with the same exit status as a failed exchange.
    const std::optional<RemoteReply> reply = decodeReply(exchange.reply);
    if (!reply) {
        std::fprintf(stderr, "tarno: the running instance gave no answer to that\n");
        return ExitNoInstance;
    }
    // Result lines go to standard output and the message to standard error, so a piped list holds
    // nothing but rows.
    for (const std::string& line : reply->lines)
        std::printf("%s\n", line.c_str());
    if (reply->status != RemoteReply::Status::Ok)
        std::fprintf(stderr, "tarno: %s\n", reply->message.c_str());
    return exitStatusFor(*reply);
}

} // namespace

bool isClientCommand(const CommandLine& line)
{
    switch (line.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
    case CommandLine::Action::Remote:
    case CommandLine::Action::Usage:
        return true;
    case CommandLine::Action::Run:
    case CommandLine::Action::InstallVirtualDevice:
    case CommandLine::Action::RemoveVirtualDevice:
        return false;
    }
    // Reached only by a value outside the enumerators; with no default above, compilers can warn
    // when a new action is left out.
    return false;
}

int answerClientCommand(const CommandLine& line)
{
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(helpText().c_str(), stdout);
        return ExitOk;
    case CommandLine::Action::Version:
        std::fputs(versionText().c_str(), stdout);
        return ExitOk;
    case CommandLine::Action::Remote:
        return askInstance(line.request);
    // Only Usage gets here once isClientCommand() has said true.
    default:
        std::fprintf(stderr, "tarno: %s\nTry 'tarno --help' for the options.\n", line.error.c_str());
        return ExitUsage;
    }
}

} // namespace tarno::app
