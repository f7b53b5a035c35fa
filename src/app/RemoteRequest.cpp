/*
 * Translates requests and replies to and from the text that crosses the socket. requestLine and
 * parseRequestLine are the two directions of a request, encodeReply and decodeReply those of a
 * reply, and each pair shares the word constants below, so both ends must agree on them. Parsing
 * is strict: a line is checked as a whole for length, encoding and control characters before its
 * verb is looked at, and any failure comes back as an error text instead of a request.
 */
#include "app/RemoteRequest.h"

#include "platform/TextCodec.h"

#include <charconv>

namespace tarno::app {
namespace {

constexpr std::string_view PlayVerb = "play";
constexpr std::string_view PlayRowVerb = "play-row";
constexpr std::string_view StopVerb = "stop";
constexpr std::string_view ListVerb = "list";
constexpr std::string_view HotkeysVerb = "hotkeys";
constexpr std::string_view AddVerb = "add";
constexpr std::string_view ShowVerb = "show";

constexpr std::string_view OkWord = "ok";
constexpr std::string_view NoSuchClipWord = "no-such-clip";
constexpr std::string_view RefusedWord = "refused";
constexpr std::string_view UnplayableWord = "unplayable";

ParsedRequest refuse(std::string error) { return {std::nullopt, std::move(error)}; }

// A path as one word of plain ASCII: every byte but letters, digits and
// "/._-~+,=@" as %XX.
std::string escapePath(const std::string& path)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte has to be unsigned: a negative char would give a negative index into Hex after the
    // shift. A blank (0x20) becomes "%20", and 0xC3 becomes "%C3". Escaping blanks keeps them free
    // to separate paths, and escaping bytes above 0x7F lets a path that is not UTF-8 pass the
    // check in parseRequestLine.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("/._-~+,=@").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

// Undoes escapePath, and also takes lower-case hex digits and unescaped bytes that escapePath
// would have escaped. Gives nullopt for a broken escape or a result that is not an absolute path.
std::optional<std::string> unescapePath(std::string_view word)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            out += word[i];
            continue;
        }
        // Two hex digits must follow the percent sign: "%2" at the end of the word and "%G0" are
        // both refused. For "%2F" the sum is 2 * 16 + 15 = 47, the slash.
        if (i + 2 >= word.size() || hex(word[i + 1]) < 0 || hex(word[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char>(hex(word[i + 1]) * 16 + hex(word[i + 2]));
        i += 2;
    }
    // Checked after decoding, so an escaped "%2F" counts as the leading slash and an escaped "%00"
    // is still caught.
    if (out.empty() || out.front() != '/' || out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

std::string_view statusWord(RemoteReply::Status status)
{
    switch (status) {
    case RemoteReply::Status::Ok: return OkWord;
    case RemoteReply::Status::NoSuchClip: return NoSuchClipWord;
    case RemoteReply::Status::Refused: return RefusedWord;
    case RemoteReply::Status::Unplayable: return UnplayableWord;
    }
    return RefusedWord;
}

} // namespace

bool isUtf8(std::string_view text)
{
    // Steps from character to character; a length of 0 marks a malformed sequence and also has to
    // end the loop, which would otherwise stand still. Empty text counts as valid.
    for (size_t i = 0; i < text.size();) {
        const size_t length = platform::utf8CharacterLength(text.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string requestLine(const RemoteRequest& request)
{
    std::string line;
    switch (request.kind) {
    // The name travels unescaped, blanks included, because the parser takes everything after the
    // first blank as the name.
    case RemoteRequest::Kind::Play: line = std::string(PlayVerb) + ' ' + request.name; break;
    case RemoteRequest::Kind::PlayRow: line = std::string(PlayRowVerb) + ' ' + std::to_string(request.row); break;
    case RemoteRequest::Kind::Stop: line = StopVerb; break;
    case RemoteRequest::Kind::List: line = ListVerb; break;
    case RemoteRequest::Kind::Show: line = ShowVerb; break;
    case RemoteRequest::Kind::Hotkeys: line = std::string(HotkeysVerb) + (request.on ? " on" : " off"); break;
    case RemoteRequest::Kind::Add:
        line = AddVerb;
        for (const std::string& path : request.paths)
            line += ' ' + escapePath(path);
        break;
    }
    return line + '\n';
}

ParsedRequest parseRequestLine(std::string_view line)
{
    // Only "add" followed by a blank earns the larger limit; a bare "add" or a longer word such as
    // "address" stays under the small one.
    const bool add = line.substr(0, AddVerb.size() + 1) == std::string(AddVerb) + ' ';
    const size_t limit = add ? MaxAddRequestBytes : MaxRequestBytes;
    if (line.size() > limit)
        return refuse("request longer than " + std::to_string(limit) + " bytes");
    if (line.empty())
        return refuse("empty request");
    if (!isUtf8(line))
        return refuse("request is not UTF-8 text");
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and all
    // non-ASCII names would be refused as control characters.
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return refuse("request holds a control character");

    const size_t blank = line.find(' ');
    const std::string_view verb = line.substr(0, blank);
    // Tells "stop" from "stop " with a trailing blank: the second has an argument, though an empty
    // one, and is refused. Without a blank, find gives npos and the verb is the whole line.
    const bool hasArgument = blank != std::string_view::npos;
    const std::string_view argument = hasArgument ? line.substr(blank + 1) : std::string_view();

    RemoteRequest request;
    if (verb == StopVerb || verb == ListVerb || verb == ShowVerb) {
        if (hasArgument)
            return refuse(std::string(verb) + " takes no argument");
        request.kind = verb == StopVerb ? RemoteRequest::Kind::Stop
            : verb == ListVerb          ? RemoteRequest::Kind::List
                                        : RemoteRequest::Kind::Show;
        return {request, {}};
    }
    if (verb == PlayVerb) {
        if (argument.empty())
            return refuse("play needs a clip name");
        request.kind = RemoteRequest::Kind::Play;
        request.name = argument;
        return {request, {}};
    }
    if (verb == PlayRowVerb) {
        int row = 0;
        const char* end = argument.data() + argument.size();
        auto [at, ec] = std::from_chars(argument.data(), end, row);
        // from_chars stops at the first character it cannot use, so `at` must have reached the
        // end: "3x" fails there, "+3" and a number too large for int fail through `ec`, and "0"
        // through the range test. "007" is taken as 7.
        if (argument.empty() || argument.front() == '-' || ec != std::errc() || at != end || row < 1)
            return refuse("play-row needs a row number from 1");
        request.kind = RemoteRequest::Kind::PlayRow;
        request.row = row;
        return {request, {}};
    }
    if (verb == HotkeysVerb) {
        if (argument != "on" && argument != "off")
            return refuse("hotkeys needs on or off");
        request.kind = RemoteRequest::Kind::Hotkeys;
        request.on = argument == "on";
        return {request, {}};
    }
    if (verb == AddVerb) {
        request.kind = RemoteRequest::Kind::Add;
        // Runs up to and including start == size, so a trailing or doubled blank yields an empty
        // word, which unescapePath refuses. "add /a /b" gives two paths, "add /a " is an error. A
        // bare "add" skips the loop and is caught by the test for no paths.
        for (size_t start = 0; hasArgument && start <= argument.size();) {
            const size_t end = argument.find(' ', start);
            const std::string_view word = argument.substr(start, end == std::string_view::npos ? end : end - start);
            const std::optional<std::string> path = unescapePath(word);
            if (!path)
                return refuse("add needs absolute paths, %-escaped, one blank apart");
            request.paths.push_back(*path);
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        if (request.paths.empty())
            return refuse("add needs a path");
        return {request, {}};
    }
    return refuse("unknown request; known: play NAME, play-row N, stop, list, hotkeys on|off, show, add PATH...");
}

std::string encodeReply(const RemoteReply& reply)
{
    std::string text(statusWord(reply.status));
    if (!reply.message.empty())
        text += ' ' + reply.message;
    text += '\n';
    for (const std::string& line : reply.lines)
        text += line + '\n';
    return text;
}

std::optional<RemoteReply> decodeReply(std::string_view text)
{
    // A reply ends in a newline, so text cut off in mid-line is rejected here. The splitting loop
    // below depends on this: its find always meets a newline, and there is at least one line to
    // call the first.
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::string_view first = lines.front();
    const size_t blank = first.find(' ');
    const std::string_view word = first.substr(0, blank);
    RemoteReply reply;
    if (word == OkWord)
        reply.status = RemoteReply::Status::Ok;
    else if (word == NoSuchClipWord)
        reply.status = RemoteReply::Status::NoSuchClip;
    else if (word == RefusedWord)
        reply.status = RemoteReply::Status::Refused;
    else if (word == UnplayableWord)
        reply.status = RemoteReply::Status::Unplayable;
    else
        return std::nullopt;
    // Only the first blank separates, so the message keeps its own. "refused empty request" gives
    // the status Refused and the message "empty request".
    if (blank != std::string_view::npos)
        reply.message = first.substr(blank + 1);
    for (size_t i = 1; i < lines.size(); ++i)
        reply.lines.emplace_back(lines[i]);
    return reply;
}

// ExitNoInstance is not among the results, as it does not stand for any status a reply can carry.
int exitStatusFor(const RemoteReply& reply)
{
    switch (reply.status) {
    case RemoteReply::Status::Ok: return ExitOk;
    case RemoteReply::Status::NoSuchClip: return ExitNoSuchClip;
    case RemoteReply::Status::Refused: return ExitUsage;
    case RemoteReply::Status::Unplayable: return ExitUnplayable;
    }
    return ExitUsage;
}

} // namespace tarno::app
