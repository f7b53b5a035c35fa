#include "cliplist/ClipNames.h"

#include "platform/TextCodec.h"

#include <algorithm>

namespace tarno::cliplist {
namespace {

constexpr std::string_view Replacement = "\uFFFD";

bool isUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t length = platform::utf8CharacterLength(text.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Where the extension starts (its dot), or the end when there is none; a
// leading dot (a hidden file) starts no extension.
size_t extensionStart(std::string_view name)
{
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// The longest prefix of `text` of at most `bytes` bytes that ends on a
// character boundary.
std::string_view prefixOf(std::string_view text, size_t bytes)
{
    size_t end = 0;
    while (end < text.size()) {
        const size_t length = std::max<size_t>(1, platform::utf8CharacterLength(text.substr(end)));
        if (end + length > bytes)
            break;
        end += length;
    }
    return text.substr(0, end);
}

} // namespace

std::string readableText(std::string_view bytes)
{
    const std::string text = isUtf8(bytes) ? std::string(bytes) : platform::decodeLocal(bytes);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = platform::utf8CharacterLength(std::string_view(text).substr(i));
        const auto c = static_cast<unsigned char>(text[i]);
        if (length == 0) {
            out += Replacement; // decodeLocal never leaves one; kept safe all the same
            ++i;
            continue;
        }
        const bool c0 = c < 0x20 || c == 0x7f;
        const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
        if (c0 || c1)
            out += ' ';
        else
            out.append(text, i, length);
        i += length;
    }
    return out;
}

std::string storedFileName(const std::string& fileName)
{
    std::string out;
    const std::string text = readableText(fileName);
    out.reserve(text.size());
    for (char c : text) {
        if (c == '|')
            out += "｜";
        else
            out += c;
    }
    // The list file is GB18030 text: the few characters the converter
    // refuses would come back as "?" marks, and the row would lose its file.
    if (platform::decodeLocal(platform::encodeLocal(out)) != out) {
        std::string kept;
        kept.reserve(out.size());
        for (size_t i = 0; i < out.size();) {
            const size_t length = std::max<size_t>(1, platform::utf8CharacterLength(std::string_view(out).substr(i)));
            const std::string character = out.substr(i, length);
            kept += platform::decodeLocal(platform::encodeLocal(character)) == character ? character
                                                                                         : std::string(Replacement);
            i += length;
        }
        out = std::move(kept);
    }
    if (out.size() > MaxStoredNameBytes) {
        const std::string_view name(out);
        size_t dot = extensionStart(name);
        if (name.size() - dot > 16)
            dot = name.size(); // no extension worth keeping
        const std::string_view extension = name.substr(dot);
        out = std::string(prefixOf(name.substr(0, dot), MaxStoredNameBytes - extension.size())) + std::string(extension);
    }
    return out;
}

std::string numberedFileName(const std::string& name, int n)
{
    const size_t dot = extensionStart(name);
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

} // namespace tarno::cliplist
