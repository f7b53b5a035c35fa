#pragma once
// The little language between `tarno --play ...` and the running Tarno: one
// request per connection, one line of UTF-8 ending in "\n", answered by one
// status line and, for a listing, one line per clip; the instance then
// closes the connection. Anything that is not a whole, known request is
// refused with an answer that says why, so a stray client learns what went
// wrong instead of hanging.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarno::app {

// Longer requests are refused unread: a clip name is a file name (at most
// 255 bytes), so this leaves ample room and bounds what a client can make
// the instance buffer.
inline constexpr size_t MaxRequestBytes = 1024;
// An "add" carries paths, any bytes but NUL, each %-escaped; the client
// sends as many requests as it takes.
inline constexpr size_t MaxAddRequestBytes = 60 * 1024;

struct RemoteRequest {
    // Show: the main window to the front, from the tray if need be (a second
    // start that was told to keep this one asks for it).
    enum class Kind { Play, PlayRow, Stop, List, Hotkeys, Add, Show };
    Kind kind = Kind::Stop;
    std::string name = {}; // Play: the clip's name (column 1)
    int row = 0;      // PlayRow: 1 for the top row
    bool on = false;  // Hotkeys: the switch's new state
    std::vector<std::string> paths = {}; // Add: absolute paths of files, folders and archives

    bool operator==(const RemoteRequest&) const = default;
};

// The request as it travels, "\n" included.
std::string requestLine(const RemoteRequest& request);

struct ParsedRequest {
    std::optional<RemoteRequest> request;
    std::string error; // why it was refused, when it was
};

// `line` without its "\n". Refuses empty lines, lines over the limit, text
// that is not UTF-8, control characters, unknown verbs and bad arguments.
ParsedRequest parseRequestLine(std::string_view line);

// What the instance answers. The first line is the status word, optionally
// followed by a blank and a message; further lines are the listing.
//
// "add" is answered at once with the line "adding" and then, as the clips
// are copied, a line "added NAME" or "skipped PATH: why" for each, and last
// a status line as above.
inline constexpr std::string_view AddingWord = "adding";
struct RemoteReply {
    // Unplayable: the clip is listed, but the player could not start its
    // file; the message is what the player said.
    enum class Status { Ok, NoSuchClip, Refused, Unplayable };
    Status status = Status::Ok;
    std::string message;
    std::vector<std::string> lines;

    bool operator==(const RemoteReply&) const = default;
};

std::string encodeReply(const RemoteReply& reply);
// nullopt when the text is not a reply at all (a foreign program on the socket).
std::optional<RemoteReply> decodeReply(std::string_view text);

// Exit statuses of the remote-control commands.
inline constexpr int ExitOk = 0;
inline constexpr int ExitNoInstance = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitNoSuchClip = 3;
inline constexpr int ExitUnplayable = 4;

int exitStatusFor(const RemoteReply& reply);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view text);

} // namespace tarno::app
