#include "app/RemoteClient.h"

#include "app/RemoteRequest.h"
#include "platform/RemoteControl.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarno::app {
namespace {

// Long enough for an instance busy with a modal box to come back to its
// events; a request is answered in well under a millisecond otherwise.
constexpr int AnswerTimeoutMs = 5000;

// How long a Tarno started for `--add` may take to listen: its self-check
// waits two seconds, and may install the virtual device first.
constexpr int StartTimeoutMs = 60000;

// The paths of `--add` as the instance must see them: absolute, since it
// runs in another folder; in requests that each fit the limit.
std::vector<RemoteRequest> addRequests(const RemoteRequest& request)
{
    std::vector<RemoteRequest> batches;
    for (const std::string& given : request.paths) {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(given), ec);
        const std::string path = ec ? given : absolute.lexically_normal().string();
        if (batches.empty()
            || requestLine(batches.back()).size() + requestLine({.kind = RemoteRequest::Kind::Add, .paths = {path}}).size()
                > MaxAddRequestBytes)
            batches.push_back({.kind = RemoteRequest::Kind::Add});
        batches.back().paths.push_back(path);
    }
    return batches;
}

// `--add`: the instance (started when none runs) takes the paths and tells
// what became of each, a line at a time, while it copies.
int addToInstance(const RemoteRequest& request, const std::string& socket)
{
    bool started = false;
    int status = ExitOk;
    for (const RemoteRequest& batch : addRequests(request)) {
        bool adding = false;
        std::string plain;
        std::optional<RemoteReply> last;
        auto onLine = [&](std::string_view line) {
            if (!adding && plain.empty() && line == AddingWord) {
                adding = true;
            } else if (!adding) {
                plain += std::string(line) + '\n';
            } else if (line.starts_with("added ") || line.starts_with("skipped ")) {
                std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
                std::fflush(stdout);
            } else {
                last = decodeReply(std::string(line) + '\n');
            }
        };
        platform::RemoteExchange exchange =
            platform::streamRemoteRequest(socket, requestLine(batch), AnswerTimeoutMs, onLine);
        if (exchange.outcome == platform::RemoteExchange::Outcome::NoInstance && !started) {
            started = true;
            std::string error;
            if (!platform::startInstance(socket, StartTimeoutMs, error)) {
                std::fprintf(stderr, "tarno: %s\n", error.c_str());
                return ExitNoInstance;
            }
            exchange = platform::streamRemoteRequest(socket, requestLine(batch), AnswerTimeoutMs, onLine);
        }
        if (exchange.outcome == platform::RemoteExchange::Outcome::NoInstance) {
            std::fprintf(stderr, "tarno: no Tarno is running\n");
            return ExitNoInstance;
        }
        if (exchange.outcome == platform::RemoteExchange::Outcome::Failed) {
            std::fprintf(stderr, "tarno: %s\n", exchange.error.c_str());
            return ExitNoInstance;
        }
        if (!adding)
            last = decodeReply(plain);
        if (!last) {
            std::fprintf(stderr, "tarno: the running instance gave no answer to that\n");
            return ExitNoInstance;
        }
        if (last->status != RemoteReply::Status::Ok) {
            std::fprintf(stderr, "tarno: %s\n", last->message.c_str());
            status = exitStatusFor(*last);
        }
    }
    return status;
}

int askInstance(const RemoteRequest& request)
{
    // Told apart from "none runs": an instance may well run, with another
    // runtime folder than this command's. `--add` starts one when none
    // runs, so it may make the folder that one would.
    const platform::RemoteControlPath socket = platform::remoteControlSocketPath(
        request.kind == RemoteRequest::Kind::Add ? platform::RemoteControlRole::Instance
                                                 : platform::RemoteControlRole::Client);
    if (socket.path.empty()) {
        std::fprintf(stderr, "tarno: %s\n", socket.problem.c_str());
        return ExitNoInstance;
    }
    if (request.kind == RemoteRequest::Kind::Add)
        return addToInstance(request, socket.path);
    const platform::RemoteExchange exchange = platform::sendRemoteRequest(socket.path, requestLine(request), AnswerTimeoutMs);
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
    const std::optional<RemoteReply> reply = decodeReply(exchange.reply);
    if (!reply) {
        std::fprintf(stderr, "tarno: the running instance gave no answer to that\n");
        return ExitNoInstance;
    }
    for (const std::string& line : reply->lines)
        std::printf("%s\n", line.c_str());
    if (reply->status != RemoteReply::Status::Ok)
        std::fprintf(stderr, "tarno: %s\n", reply->message.c_str());
    return exitStatusFor(*reply);
}

} // namespace

bool showRunningInstance()
{
    const platform::RemoteControlPath socket = platform::remoteControlSocketPath(platform::RemoteControlRole::Client);
    if (socket.path.empty())
        return false;
    const platform::RemoteExchange exchange =
        platform::sendRemoteRequest(socket.path, requestLine({.kind = RemoteRequest::Kind::Show}), AnswerTimeoutMs);
    if (exchange.outcome != platform::RemoteExchange::Outcome::Answered)
        return false;
    const std::optional<RemoteReply> reply = decodeReply(exchange.reply);
    return reply && reply->status == RemoteReply::Status::Ok;
}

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
        std::fputs(helpText(helpInChinese(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")))
                       .c_str(),
                   stdout);
        return ExitOk;
    case CommandLine::Action::Version:
        std::fputs(versionText().c_str(), stdout);
        return ExitOk;
    case CommandLine::Action::Remote:
        return askInstance(line.request);
    default:
        std::fprintf(stderr, "tarno: %s\nTry 'tarno --help' for the options.\n", line.error.c_str());
        return ExitUsage;
    }
}

} // namespace tarno::app
