/*
 * Turns a received line into a request, carries it out through the target's callbacks and encodes
 * the outcome; a line that does not parse is answered with Refused and reaches no callback.
 */
#include "app/RemoteCommands.h"

#include <algorithm>

namespace tarno::app {

RemoteReply carryOut(const RemoteRequest& request, const RemoteTarget& target)
{
    RemoteReply reply;
    const std::vector<cliplist::ClipEntry>& rows = target.rows();
    switch (request.kind) {
    case RemoteRequest::Kind::Play: {
        // The match is exact, and of several clips with the same name the topmost plays.
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const cliplist::ClipEntry& row) { return row.name == request.name; });
        if (it == rows.end())
            return {RemoteReply::Status::NoSuchClip, "no clip named '" + request.name + "'", {}};
        target.play(*it);
        break;
    }
    case RemoteRequest::Kind::PlayRow:
        // Rows count from 1: in a list of five, row 5 plays index 4 and row 6 is answered with
        // NoSuchClip.
        if (static_cast<size_t>(request.row) > rows.size())
            return {RemoteReply::Status::NoSuchClip,
                    "no row " + std::to_string(request.row) + "; the list has " + std::to_string(rows.size()), {}};
        target.play(rows[static_cast<size_t>(request.row) - 1]);
        break;
    case RemoteRequest::Kind::Stop:
        target.stop();
        break;
    case RemoteRequest::Kind::List:
        // Number, name and hotkey, separated by tabs; the number is the one PlayRow takes.
        for (size_t i = 0; i < rows.size(); ++i)
            reply.lines.push_back(std::to_string(i + 1) + '\t' + rows[i].name + '\t' + rows[i].hotkeyText);
        break;
    case RemoteRequest::Kind::Hotkeys:
        target.setHotkeys(request.on);
        break;
    }
    return reply;
}

std::string answerRequest(std::string_view line, const RemoteTarget& target)
{
    ParsedRequest parsed = parseRequestLine(line);
    if (!parsed.request)
        return encodeReply({RemoteReply::Status::Refused, parsed.error, {}});
    return encodeReply(carryOut(*parsed.request, target));
}

} // namespace tarno::app
