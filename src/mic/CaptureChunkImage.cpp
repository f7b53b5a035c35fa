/*
 * Puts a 46-byte WAV header in front of recorded bytes and returns both as one string. The header
 * is built once at compile time for 16-bit stereo at 44100 frames per second, and make() patches
 * its copy when the rate differs.
 */
#include "mic/CaptureChunkImage.h"

#include <array>

namespace tarno::mic {
namespace {

constexpr void put16(std::array<char, CaptureChunkImage::HeaderBytes>& h, std::size_t at, std::uint16_t v)
{
    h[at] = static_cast<char>(v & 0xff);
    h[at + 1] = static_cast<char>(v >> 8);
}

// Least significant byte first, as WAV requires, whatever the machine's byte order: 44100 (0xAC44)
// becomes 44 AC 00 00.
constexpr void put32(std::array<char, CaptureChunkImage::HeaderBytes>& h, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        h[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Copies exactly four characters without the terminating zero, so a tag must have at least four.
constexpr void putTag(std::array<char, CaptureChunkImage::HeaderBytes>& h, std::size_t at, const char* tag)
{
    for (std::size_t i = 0; i < 4; ++i)
        h[at + i] = tag[i];
}

constexpr std::array<char, CaptureChunkImage::HeaderBytes> header()
{
    std::array<char, CaptureChunkImage::HeaderBytes> h{};
    putTag(h, 0, "RIFF");
    put32(h, 4, 2101286);
    putTag(h, 8, "WAVE");
    putTag(h, 12, "fmt ");
    put32(h, 16, 18);
    put16(h, 20, 1);      // PCM
    put16(h, 22, 2);      // channels
    put32(h, 24, 44100);  // frames per second
    put32(h, 28, 176400); // bytes per second
    put16(h, 32, 4);      // block alignment
    put16(h, 34, 16);     // bits per sample
    put16(h, 36, 18);
    putTag(h, 38, "data");
    put32(h, 42, CaptureChunkImage::DeclaredDataBytes);
    return h;
}

// Being constexpr, a write past HeaderBytes in header() fails to compile.
constexpr auto Header = header();

} // namespace

std::string CaptureChunkImage::make(const std::uint8_t* recorded, std::size_t bytes, int rate)
{
    std::string image;
    image.reserve(HeaderBytes + bytes);
    image.append(Header.data(), Header.size());
    // A rate of zero or below keeps the 44100 header.
    if (rate != 44100 && rate > 0) {
        const auto r = static_cast<std::uint32_t>(rate);
        // Offsets 24 and 28 must match those in header(). Bytes per second is the rate times the
        // 4-byte frame: 48000 gives 192000.
        for (int i = 0; i < 4; ++i) {
            image[24 + i] = static_cast<char>((r >> (8 * i)) & 0xff);
            image[28 + i] = static_cast<char>(((r * 4) >> (8 * i)) & 0xff);
        }
    }
    image.append(reinterpret_cast<const char*>(recorded), bytes);
    return image;
}

} // namespace tarno::mic
