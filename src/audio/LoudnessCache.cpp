#include "audio/LoudnessCache.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarno::audio {
namespace {

constexpr std::string_view Header = "TarnoLoudness\t1";
constexpr std::string_view None = "-";

std::filesystem::path fromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string escapeName(const std::string& name)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (c > 0x20 && c < 0x7f && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> unescapeName(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                return std::nullopt;
            out += c;
            continue;
        }
        const int hi = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

template <typename T> std::string number(T v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string optionalNumber(const std::optional<double>& v)
{
    return v ? number(*v) : std::string(None);
}

template <typename T> bool readNumber(std::string_view text, T& out)
{
    if (text.empty())
        return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool readOptional(std::string_view text, std::optional<double>& out)
{
    if (text == None) {
        out.reset();
        return true;
    }
    double v = 0;
    if (!readNumber(text, v) || !std::isfinite(v) || v < -400 || v > 400)
        return false;
    out = v;
    return true;
}

std::vector<std::string_view> split(std::string_view line, char sep)
{
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = line.find(sep, from);
        out.push_back(line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return out;
        from = at + 1;
    }
}

} // namespace

std::optional<FileStamp> stampOf(const std::string& path)
{
    std::error_code ec;
    const auto p = fromUtf8(path);
    if (!std::filesystem::is_regular_file(p, ec))
        return std::nullopt;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return std::nullopt;
    const auto time = std::filesystem::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    return FileStamp{size, std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count()};
}

std::string cacheKey(const std::string& path)
{
    const std::u8string name = fromUtf8(path).filename().u8string();
    return std::string(name.begin(), name.end());
}

std::string formatLoudnessCache(const LoudnessEntries& entries)
{
    // One line per clip: name, size, modification time, own gain, then the
    // measure (rate, frames, first sound, end of sound, loudness, true peak)
    // or a single "-".
    std::string out(Header);
    out += '\n';
    for (const auto& [name, c] : entries) {
        out += escapeName(name) + '\t' + number(c.stamp.size) + '\t' + number(c.stamp.modified) + '\t'
            + number(c.gainDb);
        if (c.measure) {
            const ClipMeasure& m = *c.measure;
            out += '\t' + number(m.rate) + '\t' + number(m.frames) + '\t' + number(m.firstSound) + '\t'
                + number(m.soundEnd) + '\t' + optionalNumber(m.loudness) + '\t' + optionalNumber(m.truePeak);
        } else {
            out += '\t';
            out += None;
        }
        out += '\n';
    }
    return out;
}

std::optional<LoudnessEntries> parseLoudnessCache(const std::string& text)
{
    auto lines = split(text, '\n');
    if (lines.size() < 2 || lines.front() != Header || !lines.back().empty())
        return std::nullopt;
    lines.pop_back(); // after the last line's end
    LoudnessEntries out;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = split(lines[i], '\t');
        if (f.size() != 5 && f.size() != 10)
            return std::nullopt;
        auto name = unescapeName(f[0]);
        CachedClip c;
        if (!name || !readNumber(f[1], c.stamp.size) || !readNumber(f[2], c.stamp.modified)
            || !readNumber(f[3], c.gainDb) || c.gainDb < MinClipGainDb || c.gainDb > MaxClipGainDb)
            return std::nullopt;
        if (f.size() == 5) {
            if (f[4] != None)
                return std::nullopt;
        } else {
            ClipMeasure m;
            if (!readNumber(f[4], m.rate) || m.rate < 1 || m.rate > 1000000 || !readNumber(f[5], m.frames)
                || !readNumber(f[6], m.firstSound) || !readNumber(f[7], m.soundEnd) || m.soundEnd > m.frames
                || (m.soundEnd > 0 && m.firstSound >= m.soundEnd) || !readOptional(f[8], m.loudness)
                || !readOptional(f[9], m.truePeak))
                return std::nullopt;
            c.measure = m;
        }
        if (!out.emplace(std::move(*name), c).second)
            return std::nullopt;
    }
    return out;
}

void LoudnessCache::load()
{
    known.clear();
    if (auto text = platform::readWholeFile(file))
        if (auto entries = parseLoudnessCache(*text))
            known = std::move(*entries);
}

bool LoudnessCache::save() const
{
    return writeText(text());
}

bool LoudnessCache::writeText(const std::string& text) const
{
    return platform::writeFileAtomic(file, text);
}

std::optional<ClipMeasure> LoudnessCache::measureFor(const std::string& path) const
{
    auto it = known.find(cacheKey(path));
    if (it == known.end() || !it->second.measure)
        return std::nullopt;
    const auto now = stampOf(path);
    if (!now || *now != it->second.stamp)
        return std::nullopt;
    return it->second.measure;
}

bool LoudnessCache::needsMeasure(const std::string& path) const
{
    return !measureFor(path) && stampOf(path).has_value();
}

void LoudnessCache::setMeasure(const std::string& path, const FileStamp& stamp, const ClipMeasure& measure)
{
    CachedClip& c = known[cacheKey(path)];
    c.stamp = stamp;
    c.measure = measure;
}

int LoudnessCache::gainFor(const std::string& path) const
{
    auto it = known.find(cacheKey(path));
    return it == known.end() ? 0 : it->second.gainDb;
}

void LoudnessCache::setGain(const std::string& path, int gainDb)
{
    known[cacheKey(path)].gainDb = std::clamp(gainDb, MinClipGainDb, MaxClipGainDb);
}

} // namespace tarno::audio
