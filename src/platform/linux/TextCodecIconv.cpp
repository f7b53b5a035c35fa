#include "platform/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace tarno::platform {
namespace {

constexpr std::string_view EuroUtf8 = "\xE2\x82\xAC";
constexpr char EuroGbk = '\x80';
constexpr std::string_view ReplacementUtf8 = "\xEF\xBF\xBD";

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts a run; on an invalid or incomplete sequence appends `bad` and
    // skips what `skip` says (at least one byte), so conversion always makes
    // progress.
    void convert(std::string_view in, std::string& out, std::string_view bad,
                 size_t (*skip)(std::string_view rest) = nullptr)
    {
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            out.append(in);
            return;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[4096];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
                out.append(bad);
                const size_t n = skip ? skip({src, srcLeft}) : 1;
                src += n;
                srcLeft -= n;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
    }

private:
    iconv_t cd;
};

// A whole character the converter refused (the C library's GB18030 has no
// place for a few private-use code points GBK once held) is skipped as one,
// so it leaves one "?"; a byte that starts no character, alone.
size_t refusedLength(std::string_view rest)
{
    return std::max<size_t>(1, utf8CharacterLength(rest));
}

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

std::string encodeLocal(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::string(utf8);
    Iconv conv("GB18030", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    // Windows' GBK writes € as the single byte 0x80; GB18030 would use A2E3.
    size_t start = 0;
    while (true) {
        size_t euro = utf8.find(EuroUtf8, start);
        conv.convert(utf8.substr(start, euro == std::string_view::npos ? std::string_view::npos : euro - start), out, "?",
                     refusedLength);
        if (euro == std::string_view::npos)
            break;
        out.push_back(EuroGbk);
        start = euro + EuroUtf8.size();
    }
    return out;
}

std::string decodeLocal(std::string_view local)
{
    if (isAscii(local))
        return std::string(local);
    Iconv conv("UTF-8", "GB18030");
    std::string out;
    out.reserve(local.size() * 3 / 2);
    // Walk the byte structure ourselves so that a lone 0x80 (€ in Windows'
    // GBK, invalid in GB18030) is told apart from 0x80 as a trail byte.
    size_t runStart = 0;
    size_t i = 0;
    auto flush = [&](size_t end) {
        if (end > runStart)
            conv.convert(local.substr(runStart, end - runStart), out, ReplacementUtf8);
    };
    while (i < local.size()) {
        auto c = static_cast<unsigned char>(local[i]);
        if (c < 0x80) {
            ++i;
        } else if (c == 0x80) {
            flush(i);
            out.append(EuroUtf8);
            ++i;
            runStart = i;
        } else if (c == 0xFF) {
            ++i; // invalid lead byte; iconv turns it into a replacement
        } else if (i + 1 < local.size()) {
            auto t = static_cast<unsigned char>(local[i + 1]);
            i += (t >= 0x30 && t <= 0x39) ? 4 : 2;
        } else {
            ++i;
        }
    }
    if (i > local.size())
        i = local.size();
    flush(i);
    return out;
}

} // namespace tarno::platform
