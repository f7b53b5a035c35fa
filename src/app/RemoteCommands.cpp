/*
 * Turns one received request line into the text that goes back. answerRequest parses the line and
 * hands every request but an add to carryOut, which acts through the callbacks of the RemoteTarget
 * and returns a single RemoteReply. An add is answered at once instead, and two callbacks send the
 * rest over the connection that is kept open.
 */
#include "app/RemoteCommands.h"

#include "cliplist/ClipNames.h"

#include <algorithm>

namespace tarno::app {

namespace {

RemoteReply play(const RemoteTarget& target, const cliplist::ClipEntry& row)
{
    const std::string failure = target.play(row);
    if (!failure.empty())
        return {RemoteReply::Status::Unplayable, failure, {}};
    return {};
}

} // namespace

RemoteReply carryOut(const RemoteRequest& request, const RemoteTarget& target)
{
    RemoteReply reply;
    // This refers to the list `rows` hands out, not to a copy made here. It is fetched for every
    // kind of request, so that callback must be set even when only a stop is asked for.
    const std::vector<cliplist::ClipEntry>& rows = target.rows();
    switch (request.kind) {
    case RemoteRequest::Kind::Play: {
        // Names are compared byte for byte; of several rows with the same name the topmost one
        // plays.
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const cliplist::ClipEntry& row) { return row.name == request.name; });
        if (it == rows.end())
            return {RemoteReply::Status::NoSuchClip, "no clip named '" + request.name + "'", {}};
        return play(target, *it);
    }
    case RemoteRequest::Kind::PlayRow:
        // Rows count from 1, and the subtraction below relies on parseRequestLine refusing
        // anything smaller. In a list of 3 clips, row 3 plays rows[2] and row 4 is answered with
        // NoSuchClip.
        if (static_cast<size_t>(request.row) > rows.size())
            return {RemoteReply::Status::NoSuchClip,
                    "no row " + std::to_string(request.row) + "; the list has " + std::to_string(rows.size()), {}};
        return play(target, rows[static_cast<size_t>(request.row) - 1]);
    case RemoteRequest::Kind::Stop:
        target.stop();
        break;
    case RemoteRequest::Kind::List:
        // Names from an old list file may hold control characters: a tab
        // would break the line's fields, an escape sequence the terminal.
        for (size_t i = 0; i < rows.size(); ++i)
            reply.lines.push_back(std::to_string(i + 1) + '\t' + cliplist::readableText(rows[i].name) + '\t'
                                  + cliplist::readableText(rows[i].hotkeyText));
        break;
    case RemoteRequest::Kind::Hotkeys:
        target.setHotkeys(request.on);
        break;
    case RemoteRequest::Kind::Show:
        if (target.show)
            target.show();
        break;
    case RemoteRequest::Kind::Add:
        return {RemoteReply::Status::Refused, "add needs a connection that stays open", {}};
    }
    return reply;
}

std::string answerRequest(std::string_view line, const RemoteTarget& target, platform::RemoteAnswerLater* later)
{
    ParsedRequest parsed = parseRequestLine(line);
    if (!parsed.request)
        return encodeReply({RemoteReply::Status::Refused, parsed.error, {}});
    if (parsed.request->kind != RemoteRequest::Kind::Add)
        return encodeReply(carryOut(*parsed.request, target));
    if (!later || !target.add)
        return encodeReply({RemoteReply::Status::Refused, "this instance cannot add clips", {}});
    // Both callbacks share ownership of the answer, so it outlives this function for as long as
    // either of them is kept.
    std::shared_ptr<platform::RemoteAnswer> answer = later->keepOpen();
    target.add(
        parsed.request->paths, [answer](const std::string& l) { answer->send(l + '\n'); },
        [answer](bool everyPathGaveAClip) {
            answer->send(encodeReply(everyPathGaveAClip
                                         ? RemoteReply{}
                                         : RemoteReply{RemoteReply::Status::Refused, "not every path gave a clip", {}}));
            answer->end();
        });
    return std::string(AddingWord) + '\n';
}

} // namespace tarno::app
