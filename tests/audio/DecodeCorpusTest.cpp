// The decoder against clips made here with real encoders, each compared
// with what ffmpeg decodes from the same file or with the tone it holds.
#include "audio/engine/AudioClip.h"
#include "audio/engine/AudioDecoder.h"
#include "audio/engine/AudioFormat.h"
#include "platform/ChildProcess.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace tarno;
using audio::engine::DecodeStatus;

namespace {

constexpr int Rate = 44100;

bool run(const std::vector<std::string>& argv)
{
    auto r = platform::runProgram(argv, 120000);
    // ADD_FAILURE records the failure without ending the test, so callers that ignore the result
    // still fail, with the tool's own error text.
    if (r.exitCode != 0)
        ADD_FAILURE() << argv[0] << " failed: " << r.err;
    return r.exitCode == 0;
}

// ffmpeg's own decode of a file, stereo float at `rate`.
std::vector<float> ffmpegDecode(const std::string& path, int rate = Rate)
{
    auto r = platform::runProgram(
        {"ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-ac", "2", "-ar", std::to_string(rate), "-"}, 120000);
    // The output is raw floats without a header. Division keeps whole floats only, and a failed
    // run that prints nothing gives an empty vector, which the caller must check for.
    std::vector<float> out(r.out.size() / sizeof(float));
    std::memcpy(out.data(), r.out.data(), out.size() * sizeof(float));
    return out;
}

audio::engine::DecodedImage decodePath(const test::TempDir& dir, const std::string& name, int rate = Rate)
{
    const std::string bytes = dir.read(name);
    return audio::engine::decodeImage(bytes.data(), bytes.size(), rate);
}

// Share of one channel's energy in [fromFrame, toFrame) at `hz`.
double toneIn(const std::vector<float>& stereo, std::size_t fromFrame, std::size_t toFrame, double hz, int rate = Rate,
              int channel = 0)
{
    std::vector<std::int16_t> s;
    // The second condition stops at the end of a short decode, so a range past the end yields
    // fewer samples instead of reading outside the vector.
    for (std::size_t f = fromFrame; f < toFrame && f * 2 + 1 < stereo.size(); ++f)
        s.push_back(static_cast<std::int16_t>(std::lround(stereo[f * 2 + channel] * 32767)));
    return test::toneShare(s, hz, rate);
}

float peakOf(const std::vector<float>& stereo, std::size_t fromFrame, std::size_t toFrame, int channel)
{
    float p = 0;
    for (std::size_t f = fromFrame; f < toFrame && f * 2 + 1 < stereo.size(); ++f)
        p = std::max(p, std::fabs(stereo[f * 2 + channel]));
    return p;
}

// Overwrites four bytes in place, lowest first; at + 3 must lie inside the string. Used to falsify
// single header fields while leaving the rest intact.
void putLe(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Lowest byte first, cut to the given width: le(3, 2) is 03 00.
std::string le(std::uint32_t v, int bytes = 4)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
}

class DecodeCorpus : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string tone(const std::string& name, double seconds, double hz, int rate = Rate, int channels = 2)
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(test::makeTone(dir.file(name), {seconds, hz, 0.5, rate, channels}));
        return dir.file(name);
    }
};

} // namespace

TEST_F(DecodeCorpus, Mp3sPlayToTheirRealEndLikeFfmpegDecodesThem)
{
    tone("a.wav", 3.0, 440);
    tone("b.wav", 2.0, 660);
    run({"lame", "--quiet", "-V", "2", dir.file("a.wav"), dir.file("a.mp3")});
    run({"lame", "--quiet", "-V", "2", dir.file("b.wav"), dir.file("b.mp3")});
    // VBR without the Xing/Info frame: nothing tells the length up front.
    run({"lame", "--quiet", "-V", "2", "-t", dir.file("a.wav"), dir.file("vbr-no-xing.mp3")});
    // Two complete files in a row. Whatever length the first one states covers only its own 3 s,
    // so a decoder that trusts it would lose the 660 Hz part.
    dir.write("joined.mp3", dir.read("a.mp3") + dir.read("b.mp3"));
    // Tags and junk others leave around the frames.
    std::string id3v2 = "ID3\x03";
    // ID3v2 sizes carry 7 bits a byte, so 00 00 10 00 is 16 * 128 = 2048. The explicit length
    // keeps the zero bytes in the string.
    id3v2 += std::string("\x00\x00\x00\x00\x10\x00", 6) + std::string(2048, '\0'); // 2048-byte body
    // A 32-byte APE footer. Its size field counts the footer and the 10 bytes of items, which is
    // why apeBody is written in front of it.
    std::string ape = "APETAGEX" + le(2000) + le(32 + 10) + le(1) + le(0) + std::string(8, '\0');
    std::string apeBody(10, 'x');
    // An ID3v1 tag is exactly 128 bytes at the very end of the file: 3 for TAG and 125 behind it.
    std::string id3v1 = "TAG" + std::string(125, 'y');
    dir.write("tagged.mp3", id3v2 + std::string(3000, 'j') + dir.read("a.mp3") + apeBody + ape + id3v1);
    // MPEG Layer II under an .mp3 name.
    run({"ffmpeg", "-v", "error", "-i", dir.file("a.wav"), "-c:a", "mp2", "-f", "mp2", dir.file("layer2.mp3")});

    struct Case {
        const char* name;
        const char* reference; // decoded by ffmpeg
        double firstHz, lastHz;
    };
    // The tagged file is compared with plain a.mp3, since tags and junk must add no sound. Only
    // the joined file ends on another pitch than it starts with.
    const Case cases[] = {
        {"a.mp3", "a.mp3", 440, 440},
        {"vbr-no-xing.mp3", "vbr-no-xing.mp3", 440, 440},
        {"joined.mp3", "joined.mp3", 440, 660},
        {"tagged.mp3", "a.mp3", 440, 440},
        {"layer2.mp3", "layer2.mp3", 440, 440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = decodePath(dir, c.name);
        ASSERT_EQ(got.status, DecodeStatus::Ok);
        const auto reference = ffmpegDecode(dir.file(c.reference));
        const std::size_t refFrames = reference.size() / 2;
        // An empty reference, as from a failed ffmpeg run, must not pass for a match.
        ASSERT_GT(refFrames, 0u);
        // Decoders differ by at most the encoder delay they trim.
        EXPECT_NEAR(static_cast<double>(got.frames()), static_cast<double>(refFrames), 1200.0);
        // From 0.1 to 0.2 s, clear of the codec's start-up; the window at the end likewise leaves
        // out the last 0.1 s.
        EXPECT_GT(toneIn(got.stereo, 4410, 8820, c.firstHz), 0.9);
        const std::size_t end = got.frames();
        EXPECT_GT(toneIn(got.stereo, end - 8820, end - 4410, c.lastHz), 0.9) << "the last part is there";
    }
}

TEST_F(DecodeCorpus, ContentDecidesNotTheName)
{
    tone("t.wav", 1.0, 440);
    dir.write("wav-named.mp3", dir.read("t.wav"));
    run({"ffmpeg", "-v", "error", "-i", dir.file("t.wav"), "-c:a", "aac", "-f", "adts", dir.file("aac-named.mp3")});
    run({"ffmpeg", "-v", "error", "-i", dir.file("t.wav"), "-c:a", "flac", "-f", "ogg", dir.file("ogg-named.mp3")});
    run({"lame", "--quiet", "-b", "128", dir.file("t.wav"), dir.file("mp3-named.wav")});
    dir.write("text.mp3", std::string(5000, 'a') + "\n and not a single frame of audio\n");
    // Bytes that look like one MPEG frame header and nothing after it.
    dir.write("lone-header.mp3", std::string("\xff\xfb\x90\x64", 4) + std::string(100, '\0'));

    struct Case {
        const char* name;
        DecodeStatus status;
    };
    const Case cases[] = {
        {"wav-named.mp3", DecodeStatus::Ok},     {"mp3-named.wav", DecodeStatus::Ok},
        {"aac-named.mp3", DecodeStatus::NotAudio}, {"ogg-named.mp3", DecodeStatus::NotAudio},
        {"text.mp3", DecodeStatus::NotAudio},    {"lone-header.mp3", DecodeStatus::NotAudio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = decodePath(dir, c.name);
        EXPECT_EQ(got.status, c.status);
        if (c.status == DecodeStatus::Ok)
            EXPECT_GT(toneIn(got.stereo, 4410, 30000, 440), 0.9);
        else
            EXPECT_EQ(got.frames(), 0u) << "refused, never played as silence";
        DecodeStatus why = DecodeStatus::Ok;
        EXPECT_EQ(static_cast<bool>(audio::engine::decodeFile(dir.file(c.name), Rate, &why)), c.status == DecodeStatus::Ok);
        EXPECT_EQ(why, c.status);
    }
    DecodeStatus why = DecodeStatus::Ok;
    EXPECT_FALSE(audio::engine::decodeFile(dir.file("gone.mp3"), Rate, &why));
    EXPECT_EQ(why, DecodeStatus::Missing);
}

TEST_F(DecodeCorpus, SurroundIsMixedDownWithTheCentreKept)
{
    tone("voice.wav", 1.0, 440, Rate, 1);
    tone("music.wav", 1.0, 1000, Rate, 1);
    // 5.1: the voice only in the centre, a tone only in the LFE (left out),
    // the left surround carrying another tone (into the left at -3 dB).
    run({"ffmpeg", "-v", "error", "-i", dir.file("voice.wav"), "-i", dir.file("music.wav"), "-filter_complex",
         "[0:a][1:a]amerge=inputs=2,pan=5.1|FL=0*c0|FR=0*c0|FC=c0|LFE=c1|BL=0*c0|BR=0*c0", "-c:a", "pcm_s16le",
         dir.file("centre-only.wav")});
    // Here c1, the 1000 Hz tone, goes to the left surround alone, so the right output should stay
    // silent.
    run({"ffmpeg", "-v", "error", "-i", dir.file("voice.wav"), "-i", dir.file("music.wav"), "-filter_complex",
         "[0:a][1:a]amerge=inputs=2,pan=5.1|FL=0*c0|FR=0*c0|FC=0*c0|LFE=0*c0|BL=c1|BR=0*c0", "-c:a", "pcm_s16le",
         dir.file("surround-left.wav")});

    auto centre = decodePath(dir, "centre-only.wav");
    ASSERT_EQ(centre.status, DecodeStatus::Ok);
    // The channel count of the source is kept, although the samples are already mixed to stereo.
    EXPECT_EQ(centre.sourceChannels, 6);
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch);
        // 0.5 * 0.7071 is about 0.354, expected in both outputs alike. Frames 4410 to 40000 stay
        // clear of both ends of the 44100.
        EXPECT_NEAR(peakOf(centre.stereo, 4410, 40000, ch), 0.5f * 0.7071f, 0.02f) << "centre at -3 dB";
        // Leaked LFE would add 1000 Hz and lower the share held by 440 Hz.
        EXPECT_GT(toneIn(centre.stereo, 4410, 40000, 440, Rate, ch), 0.9) << "and nothing of the LFE";
    }
    auto surround = decodePath(dir, "surround-left.wav");
    ASSERT_EQ(surround.status, DecodeStatus::Ok);
    EXPECT_NEAR(peakOf(surround.stereo, 4410, 40000, 0), 0.5f * 0.7071f, 0.02f);
    EXPECT_LT(peakOf(surround.stereo, 4410, 40000, 1), 0.01f);
}

TEST_F(DecodeCorpus, WavHeadersAsStreamingToolsAndOldCodecsWriteThem)
{
    tone("t.wav", 1.0, 440);
    const std::string wav = dir.read("t.wav");
    ASSERT_EQ(wav.compare(36, 4, "data"), 0) << "sox writes the plain 44-byte header";
    std::string size0 = wav, sizeFF = wav, oversized = wav;
    putLe(size0, 40, 0);
    putLe(size0, 4, 0);
    putLe(sizeFF, 40, 0xffffffffu);
    putLe(sizeFF, 4, 0xffffffffu);
    putLe(oversized, 40, static_cast<std::uint32_t>(wav.size() * 3));
    dir.write("size0.wav", size0);
    dir.write("sizeFF.wav", sizeFF);
    dir.write("oversized.wav", oversized);
    // The data chunk before the format chunk.
    const std::string fmt = wav.substr(12, 24), data = wav.substr(36);
    dir.write("data-first.wav", "RIFF" + le(static_cast<std::uint32_t>(4 + fmt.size() + data.size())) + "WAVE" + data + fmt);
    // Ten frames.
    dir.write("ten.wav", wav.substr(0, 40) + le(40) + wav.substr(44, 40));

    // GSM 6.10 at 8 kHz: its last block is padded and only the fact chunk
    // says where the sound ends.
    tone("t8k.wav", 1.0, 440, 8000, 1);
    run({"sox", dir.file("t8k.wav"), "-e", "gsm-full-rate", dir.file("gsm.wav")});
    run({"sox", dir.file("t8k.wav"), "-e", "ima-adpcm", dir.file("adpcm.wav")});
    run({"sox", dir.file("t8k.wav"), "-e", "a-law", dir.file("alaw.wav")});

    struct Case {
        const char* name;
        int rate;
        std::size_t frames;
        std::size_t tolerance;
    };
    const Case cases[] = {
        {"size0.wav", Rate, 44100, 0},  {"sizeFF.wav", Rate, 44100, 0}, {"oversized.wav", Rate, 44100, 0},
        {"data-first.wav", Rate, 44100, 0}, {"ten.wav", Rate, 10, 0},
        {"gsm.wav", 8000, 8000, 0},    {"adpcm.wav", 8000, 8000, 0},   {"alaw.wav", 8000, 8000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = decodePath(dir, c.name, c.rate);
        ASSERT_EQ(got.status, DecodeStatus::Ok);
        EXPECT_NEAR(static_cast<double>(got.frames()), static_cast<double>(c.frames), static_cast<double>(c.tolerance));
        if (c.frames > 1000) {
            EXPECT_GT(toneIn(got.stereo, c.frames / 10, c.frames / 2, 440, c.rate), 0.9);
            // No burst at the end: the last 20 ms are no louder than the tone.
            EXPECT_LT(peakOf(got.stereo, got.frames() - c.rate / 50, got.frames(), 0), 0.6f);
        }
        // The same through the streaming path, and at another rate.
        auto clip = audio::engine::decodeFile(dir.file(c.name), 48000);
        ASSERT_TRUE(clip);
    }
}

TEST_F(DecodeCorpus, AbsurdHeadersAreRefusedBeforeDecoding)
{
    const std::string wav = test::toneWavImage({0.05, 440, 0.5, 44100, 2});
    auto withRate = [&](std::uint32_t rate) {
        std::string s = wav;
        putLe(s, 24, rate);
        return s;
    };
    auto withChannels = [&](int channels) {
        std::string s = wav;
        s[22] = static_cast<char>(channels);
        return s;
    };
    struct Case {
        const char* name;
        std::string image;
        DecodeStatus status;
    };
    const Case cases[] = {
        {"1 Hz", withRate(1), DecodeStatus::Refused},
        {"190 Hz", withRate(190), DecodeStatus::Refused},
        {"999 Hz", withRate(999), DecodeStatus::Refused},
        {"1000 Hz", withRate(1000), DecodeStatus::Ok},
        {"768 kHz", withRate(768000), DecodeStatus::Ok},
        {"768001 Hz", withRate(768001), DecodeStatus::Refused},
        {"9 channels", withChannels(9), DecodeStatus::Refused},
        {"0 channels", withChannels(0), DecodeStatus::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = audio::engine::decodeImage(c.image.data(), c.image.size(), 48000, 1u << 22);
        EXPECT_EQ(got.status, c.status);
        DecodeStatus why = DecodeStatus::Ok;
        EXPECT_EQ(static_cast<bool>(audio::engine::decodeMemory(c.image.data(), c.image.size(), 48000, &why)),
                  c.status == DecodeStatus::Ok);
        EXPECT_EQ(why, c.status);
    }
}

TEST_F(DecodeCorpus, NaNBecomesSilenceAndInfinitiesClamp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> samples{0.25f, nan, inf, -inf, 3.0f, -0.5f, nan, nan};
    std::string body;
    for (float v : samples) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        body += le(bits);
    }
    const std::string image = "RIFF" + le(static_cast<std::uint32_t>(36 + body.size())) + "WAVEfmt " + le(16) + le(3, 2)
        + le(2, 2) + le(Rate) + le(Rate * 8) + le(8, 2) + le(32, 2) + "data" + le(static_cast<std::uint32_t>(body.size()))
        + body;
    auto got = audio::engine::decodeImage(image.data(), image.size(), Rate);
    ASSERT_EQ(got.status, DecodeStatus::Ok);
    const std::vector<float> expected{0.25f, 0.0f, 1.0f, -1.0f, 1.0f, -0.5f, 0.0f, 0.0f};
    ASSERT_EQ(got.stereo.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got.stereo[i], expected[i]) << i;
    // Through the resampler too: nothing but finite samples come out.
    auto resampled = audio::engine::decodeImage(image.data(), image.size(), 48000);
    for (float v : resampled.stereo)
        EXPECT_TRUE(std::isfinite(v));
}

namespace {

// ffmpeg's decode of a file in the stream's own rate and channel count.
struct Reference {
    std::vector<float> samples; // interleaved
    int channels = 0;
    int rate = 0;
    std::size_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

Reference ffmpegNative(const std::string& path)
{
    Reference ref;
    auto r = platform::runProgram({"ffmpeg", "-hide_banner", "-i", path, "-f", "f32le", "-"}, 60000);
    // "Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp": the input's line comes first.
    const size_t hz = r.err.find(" Hz, ");
    if (hz == std::string::npos)
        return ref;
    ref.rate = std::atoi(r.err.c_str() + r.err.rfind(' ', hz - 1) + 1);
    ref.channels = r.err.compare(hz + 5, 4, "mono") == 0 ? 1 : 2;
    ref.samples.resize(r.out.size() / sizeof(float));
    std::memcpy(ref.samples.data(), r.out.data(), ref.samples.size() * sizeof(float));
    return ref;
}

// Tarno's decode at the stream's own rate against ffmpeg's decode of
// `reference` (the same stream, or one ffmpeg can read that holds the same
// frames): every sample within `lsb` steps of 16 bits. ffmpeg drops the
// first frame of some Layer II joint-stereo streams; then its output is
// matched one frame on and Tarno must have played that frame too.
void expectLikeFfmpeg(const test::TempDir& dir, const std::string& name, const std::string& reference, double lsb = 4)
{
    SCOPED_TRACE(name);
    const Reference ref = ffmpegNative(dir.file(reference));
    ASSERT_GT(ref.frames(), 0u) << "ffmpeg decoded nothing";
    auto got = decodePath(dir, name, ref.rate);
    ASSERT_EQ(got.status, DecodeStatus::Ok);
    EXPECT_EQ(got.sourceRate, ref.rate);
    auto maxDiff = [&](std::size_t offset, std::size_t skip) {
        float m = 0;
        for (std::size_t f = skip; f < ref.frames() && f + offset < got.frames(); ++f)
            for (int c = 0; c < 2; ++c) {
                const float r = ref.samples[f * ref.channels + (ref.channels > 1 ? c : 0)];
                m = std::max(m, std::fabs(got.stereo[(f + offset) * 2 + c] - r));
            }
        return m;
    };
    std::size_t offset = 0;
    if (maxDiff(0, 1152) > lsb / 32768 && maxDiff(1152, 1152) <= lsb / 32768)
        offset = 1152;
    EXPECT_EQ(got.frames(), ref.frames() + offset) << "plays whole";
    EXPECT_LE(maxDiff(offset, offset ? 1152 : 0) * 32768, lsb);
    EXPECT_GT(peakOf(got.stereo, 0, got.frames(), 0), 0.01f) << "not silence";
}

// MPEG-1 and -2 Layer I has no encoder in Debian: these frames are written
// here, with random bit allocations, scale factors and samples. Decoders
// must agree on any valid stream, tone or not.
struct LayerI {
    int version = 1; // 1 or 2
    int rateIndex = 0, bitrateIndex = 14;
    int mode = 0, modeExtension = 0; // 0 stereo, 1 joint (intensity above the bound), 2 dual, 3 mono
    bool crc = false;
};

std::string layerIStream(const LayerI& p, int frames, unsigned seed)
{
    struct Bits {
        std::vector<int> v;
        void put(unsigned value, int n)
        {
            for (int i = n - 1; i >= 0; --i)
                v.push_back((value >> i) & 1);
        }
    };
    static constexpr int Rates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};
    static constexpr int Kbps[2][15] = {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}};
    const int rate = Rates[p.version - 1][p.rateIndex];
    const int bytes = 12 * Kbps[p.version - 1][p.bitrateIndex] * 1000 / rate * 4;
    const int channels = p.mode == 3 ? 1 : 2;
    const int bound = p.mode == 1 ? (p.modeExtension + 1) * 4 : 32;
    unsigned state = seed;
    auto random = [&](int lo, int hi) {
        state = state * 1103515245u + 12345u;
        return lo + static_cast<int>((state >> 8) % static_cast<unsigned>(hi - lo + 1));
    };
    std::string out;
    for (int f = 0; f < frames; ++f) {
        Bits header, allocation, body;
        header.put(0xfff, 12);
        header.put(p.version == 1 ? 1 : 0, 1);
        header.put(3, 2); // Layer I
        header.put(p.crc ? 0 : 1, 1);
        header.put(static_cast<unsigned>(p.bitrateIndex), 4);
        header.put(static_cast<unsigned>(p.rateIndex), 2);
        header.put(0, 2); // no padding, no private bit
        header.put(static_cast<unsigned>(p.mode), 2);
        header.put(static_cast<unsigned>(p.modeExtension), 2);
        header.put(1, 4); // original, no emphasis
        int budget = bytes * 8 - 32 - (p.crc ? 16 : 0) - (bound * channels + (32 - bound)) * 4;
        int alloc[2][32] = {};
        for (int sb = 0; sb < 32; ++sb)
            for (int c = 0; c < (sb < bound ? channels : 1); ++c) {
                int a = random(0, 9) < 7 ? random(0, 14) : 0; // 15 is forbidden
                const int cost = a ? (6 + 12 * (a + 1)) * (sb < bound ? 1 : channels) : 0;
                if (cost > budget)
                    a = 0;
                else
                    budget -= cost;
                alloc[c][sb] = a;
                if (sb >= bound)
                    alloc[1][sb] = a;
                allocation.put(static_cast<unsigned>(a), 4);
            }
        for (int sb = 0; sb < 32; ++sb)
            for (int c = 0; c < channels; ++c)
                if (alloc[c][sb])
                    body.put(static_cast<unsigned>(random(18, 40)), 6); // quiet enough never to clip
        for (int g = 0; g < 12; ++g)
            for (int sb = 0; sb < 32; ++sb)
                for (int c = 0; c < (sb < bound ? channels : 1); ++c)
                    if (const int nb = alloc[c][sb] ? alloc[c][sb] + 1 : 0)
                        body.put(static_cast<unsigned>(random(0, (1 << nb) - 2)), nb); // all ones is forbidden
        Bits frame = header;
        if (p.crc) {
            // CRC-16 (0x8005) over the header's last 16 bits and the allocation.
            unsigned crc = 0xffff;
            std::vector<int> covered(header.v.begin() + 16, header.v.end());
            covered.insert(covered.end(), allocation.v.begin(), allocation.v.end());
            for (int bit : covered) {
                const unsigned top = (crc >> 15) & 1;
                crc = (crc << 1) & 0xffff;
                if (top ^ static_cast<unsigned>(bit))
                    crc ^= 0x8005;
            }
            frame.put(crc, 16);
        }
        frame.v.insert(frame.v.end(), allocation.v.begin(), allocation.v.end());
        frame.v.insert(frame.v.end(), body.v.begin(), body.v.end());
        std::string b(static_cast<std::size_t>(bytes), '\0');
        for (std::size_t i = 0; i < frame.v.size(); ++i)
            b[i >> 3] = static_cast<char>(b[i >> 3] | (frame.v[i] << (7 - (i & 7))));
        out += b;
    }
    return out;
}

// Where the frames of a stream without tags start, walked by the lengths
// their headers give (a free-format frame's by the next alike header).
std::vector<std::size_t> frameStarts(const std::string& s)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const auto* h = reinterpret_cast<const unsigned char*>(s.data() + at);
        const auto header = audio::engine::parseMpegHeader(h);
        if (!header)
            break;
        starts.push_back(at);
        std::size_t next = at + header->frameBytes;
        if (header->freeFormat())
            for (next = at + 16; next + 4 <= s.size(); ++next) {
                const auto* n = reinterpret_cast<const unsigned char*>(s.data() + next);
                if (n[0] == 0xff && n[1] == h[1] && (n[2] & 0xfc) == (h[2] & 0xfc))
                    break;
            }
        at = next;
    }
    return starts;
}

} // namespace

TEST_F(DecodeCorpus, EveryMpegLayerVersionAndModeDecodesLikeFfmpeg)
{
    for (int rate : {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000}) {
        const std::string name = "s" + std::to_string(rate) + ".wav";
        ASSERT_TRUE(test::makeTone(dir.file(name), {0.25, 440, 0.5, rate, 2}));
    }
    struct Encoded {
        const char* name;
        std::vector<std::string> argv; // the input and output names follow
        const char* input;
    };
    const Encoded encoded[] = {
        // Layer III (lame): MPEG-1, -2 and -2.5, every channel mode, CRC, VBR.
        {"l3-44-joint.mp3", {"lame", "--quiet", "-m", "j", "-b", "128"}, "s44100.wav"},
        {"l3-48-midside.mp3", {"lame", "--quiet", "-m", "f", "-b", "192"}, "s48000.wav"},
        {"l3-32-dual.mp3", {"lame", "--quiet", "-m", "d", "-b", "128"}, "s32000.wav"},
        {"l3-44-mono.mp3", {"lame", "--quiet", "-m", "m", "-b", "64"}, "s44100.wav"},
        {"l3-44-crc.mp3", {"lame", "--quiet", "-p", "-m", "s", "-b", "160"}, "s44100.wav"},
        {"l3-24.mp3", {"lame", "--quiet", "-b", "64"}, "s24000.wav"},
        {"l3-22-vbr.mp3", {"lame", "--quiet", "-V", "4"}, "s22050.wav"},
        {"l3-16-crc.mp3", {"lame", "--quiet", "-p", "-b", "48"}, "s16000.wav"},
        {"l3-12.mp3", {"lame", "--quiet", "--resample", "12", "-b", "32"}, "s12000.wav"},
        {"l3-11.mp3", {"lame", "--quiet", "--resample", "11.025", "-b", "32"}, "s11025.wav"},
        {"l3-8-mono.mp3", {"lame", "--quiet", "--resample", "8", "-m", "m", "-b", "16"}, "s8000.wav"},
        // Layer II (twolame, and ffmpeg's own encoder): MPEG-1 and -2.
        {"l2-48.mp2", {"twolame", "--quiet", "-m", "s", "-b", "192"}, "s48000.wav"},
        {"l2-44-intensity.mp2", {"twolame", "--quiet", "-m", "j", "-b", "192"}, "s44100.wav"},
        {"l2-32-dual.mp2", {"twolame", "--quiet", "-m", "d", "-b", "192"}, "s32000.wav"},
        {"l2-44-mono.mp2", {"twolame", "--quiet", "-m", "m", "-b", "96"}, "s44100.wav"},
        {"l2-44-crc.mp2", {"twolame", "--quiet", "-p", "-b", "192"}, "s44100.wav"},
        {"l2-24.mp2", {"twolame", "--quiet", "-b", "96"}, "s24000.wav"},
        {"l2-22.mp2", {"twolame", "--quiet", "-b", "80"}, "s22050.wav"},
        {"l2-16-mono.mp2", {"twolame", "--quiet", "-m", "m", "-b", "48"}, "s16000.wav"},
        // The free-format Layer III stream is compared with itself once its
        // headers name the bitrate its frames have: ffmpeg reads no free format.
        {"l3-44-free.mp3", {"lame", "--quiet", "--freeformat", "-b", "320"}, "s44100.wav"},
    };
    for (const Encoded& e : encoded) {
        std::vector<std::string> argv = e.argv;
        argv.push_back(dir.file(e.input));
        argv.push_back(dir.file(e.name));
        ASSERT_TRUE(run(argv)) << e.name;
    }
    run({"ffmpeg", "-v", "error", "-i", dir.file("s44100.wav"), "-c:a", "mp2", "-b:a", "128k", dir.file("ffmpeg-44.mp2")});
    run({"ffmpeg", "-v", "error", "-i", dir.file("s22050.wav"), "-ac", "1", "-c:a", "mp2", "-b:a", "48k",
         dir.file("ffmpeg-22-mono.mp2")});

    std::string free = dir.read("l3-44-free.mp3");
    for (std::size_t at : frameStarts(free))
        free[at + 2] = static_cast<char>((free[at + 2] & 0x0f) | 0xe0); // 320 kbit/s, what its frames hold
    dir.write("l3-44-free-named.mp3", free);
    // Intensity stereo: no Debian encoder writes it into Layer III. The same
    // frames as a joint-stereo stream, with the intensity bit set, are a
    // valid stream that both decoders must read alike.
    std::string intensity = dir.read("l3-44-joint.mp3");
    for (std::size_t at : frameStarts(intensity))
        if ((static_cast<unsigned char>(intensity[at + 3]) >> 6) == 1)
            intensity[at + 3] = static_cast<char>(intensity[at + 3] | 0x10);
    dir.write("l3-44-intensity.mp3", intensity);

    const LayerI layerI[] = {
        {1, 0, 14, 0, 0, false}, {1, 1, 12, 1, 1, true}, {1, 2, 14, 2, 0, false}, {1, 0, 8, 3, 0, true},
        {2, 0, 14, 0, 0, false}, {2, 1, 14, 1, 2, false}, {2, 2, 10, 3, 0, true},
    };
    std::vector<std::string> layerINames;
    for (const LayerI& p : layerI) {
        const std::string name = "l1-v" + std::to_string(p.version) + "-r" + std::to_string(p.rateIndex) + "-m"
            + std::to_string(p.mode) + (p.crc ? "-crc" : "") + ".mp1";
        dir.write(name, layerIStream(p, 12, static_cast<unsigned>(layerINames.size() + 7)));
        layerINames.push_back(name);
    }

    for (const Encoded& e : encoded)
        if (std::string(e.name) != "l3-44-free.mp3")
            expectLikeFfmpeg(dir, e.name, e.name);
    expectLikeFfmpeg(dir, "ffmpeg-44.mp2", "ffmpeg-44.mp2");
    expectLikeFfmpeg(dir, "ffmpeg-22-mono.mp2", "ffmpeg-22-mono.mp2");
    expectLikeFfmpeg(dir, "l3-44-free.mp3", "l3-44-free-named.mp3");
    // The two decoders work out intensity positions with different precision.
    expectLikeFfmpeg(dir, "l3-44-intensity.mp3", "l3-44-intensity.mp3", 16);
    for (const std::string& name : layerINames)
        expectLikeFfmpeg(dir, name, name);
}

TEST_F(DecodeCorpus, OddMpegStreamsPlayWhole)
{
    tone("a.wav", 0.5, 440, 44100);
    tone("b.wav", 0.5, 660, 22050);
    run({"lame", "--quiet", "-t", "-b", "128", dir.file("a.wav"), dir.file("a.mp3")});
    run({"lame", "--quiet", "-b", "64", dir.file("b.wav"), dir.file("b.mp3")});
    run({"twolame", "--quiet", "-b", "192", dir.file("a.wav"), dir.file("a.mp2")});
    // One frame alone, a click of 26 ms: the first frame of a longer stream.
    const std::string mp3 = dir.read("a.mp3"), mp2 = dir.read("a.mp2");
    dir.write("one-frame.mp3", mp3.substr(0, frameStarts(mp3).at(1)));
    dir.write("one-frame.mp2", mp2.substr(0, frameStarts(mp2).at(1)));
    for (const auto& [one, whole] : {std::pair{"one-frame.mp3", "a.mp3"}, std::pair{"one-frame.mp2", "a.mp2"}}) {
        SCOPED_TRACE(one);
        auto got = decodePath(dir, one, 44100);
        ASSERT_EQ(got.status, DecodeStatus::Ok);
        ASSERT_EQ(got.frames(), 1152u);
        const Reference ref = ffmpegNative(dir.file(whole));
        float diff = 0;
        for (std::size_t i = 0; i < got.stereo.size(); ++i)
            diff = std::max(diff, std::fabs(got.stereo[i] - ref.samples[i]));
        EXPECT_LE(diff * 32768, 4.0) << "the first frame of the whole stream";
        EXPECT_TRUE(audio::engine::decodeFile(dir.file(one), 48000));
    }

    // Two files at different rates joined with cat: the second part plays
    // too, at its own pitch, resampled like the first.
    dir.write("joined-rates.mp3", dir.read("a.mp3") + dir.read("b.mp3"));
    // A joined file with a large tag between the parts: skipped, not searched.
    std::string tag = "ID3\x03";
    tag += std::string("\x00\x00\x00\x12\x00\x00", 6) + std::string(300000, 'p'); // 0x12 << 14 = 294912 bytes
    tag.resize(10 + (0x12 << 14));
    dir.write("joined-tag.mp3", dir.read("a.mp3") + tag + dir.read("a.mp3"));
    struct Case {
        const char* name;
        double lastHz;
    };
    for (const Case& c : {Case{"joined-rates.mp3", 660}, Case{"joined-tag.mp3", 440}}) {
        SCOPED_TRACE(c.name);
        auto got = decodePath(dir, c.name, 48000);
        ASSERT_EQ(got.status, DecodeStatus::Ok);
        // Both halves, with the encoders' delay and padding that no tag trims here.
        EXPECT_GT(got.frames(), 48000u);
        EXPECT_LT(got.frames(), 60000u);
        EXPECT_GT(toneIn(got.stereo, 4800, 14400, 440, 48000), 0.9);
        const std::size_t end = got.frames();
        EXPECT_GT(toneIn(got.stereo, end - 14400, end - 4800, c.lastHz, 48000), 0.9) << "the last part, at its pitch";
    }
}

namespace {

// A source that counts what is read from it.
class CountingSource final : public audio::engine::ByteSource {
public:
    explicit CountingSource(std::string bytes) : bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes.size(); }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) const override
    {
        if (offset >= bytes.size())
            return 0;
        n = std::min<std::size_t>(n, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(out, bytes.data() + offset, n);
        read += n;
        return n;
    }
    mutable std::size_t read = 0;

private:
    std::string bytes;
};

} // namespace

TEST_F(DecodeCorpus, JunkAfterTheFirstFramesIsGivenUpOnSoon)
{
    // Two good frames, then megabytes in which no frame begins: the search
    // for the next frame stops after a few frames' worth, so opening the
    // clip and decoding its first block (what starting it does) reads
    // little of the file, and the clip is the two frames.
    tone("a.wav", 0.5, 440, 44100);
    run({"lame", "--quiet", "-t", "-b", "128", dir.file("a.wav"), dir.file("a.mp3")});
    const std::string mp3 = dir.read("a.mp3");
    const std::string twoFrames = mp3.substr(0, frameStarts(mp3).at(2));
    for (char junk : {'\0', 'j'}) {
        SCOPED_TRACE(static_cast<int>(junk));
        auto source = std::make_shared<CountingSource>(twoFrames + std::string(8 << 20, junk));
        DecodeStatus why = DecodeStatus::NotAudio;
        auto decoder = audio::engine::openDecoder(source, 44100, &why);
        ASSERT_TRUE(decoder);
        std::vector<float> block(8192 * 2);
        std::size_t frames = 0;
        while (const std::size_t n = decoder->read(block.data(), 8192))
            frames += n;
        EXPECT_EQ(frames, 2304u);
        EXPECT_LT(source->read, std::size_t(1) << 20) << "bytes read of " << source->size();
    }
}

TEST_F(DecodeCorpus, MpegInsideWavAndDataBeforeFormat)
{
    tone("t.wav", 0.5, 440, 44100);
    // MPEG frames in a WAV wrapper (format tags 0x55 and 0x50), as some
    // Windows tools write them.
    run({"ffmpeg", "-v", "error", "-i", dir.file("t.wav"), "-c:a", "libmp3lame", "-b:a", "128k", "-f", "wav",
         dir.file("mp3-in.wav")});
    run({"ffmpeg", "-v", "error", "-i", dir.file("t.wav"), "-c:a", "mp2", "-b:a", "192k", "-f", "wav",
         dir.file("mp2-in.wav")});
    for (const char* name : {"mp3-in.wav", "mp2-in.wav"}) {
        const std::string wav = dir.read(name);
        ASSERT_EQ(wav.compare(8, 8, "WAVEfmt "), 0);
        EXPECT_TRUE(wav[20] == 0x55 || wav[20] == 0x50) << name;
        expectLikeFfmpeg(dir, name, name);
        EXPECT_TRUE(audio::engine::decodeFile(dir.file(name), 48000)) << name;
    }

    // The data chunk first, with the size a streaming writer leaves, and
    // the format chunk after the samples.
    const std::string wav = dir.read("t.wav");
    ASSERT_EQ(wav.compare(36, 4, "data"), 0);
    const std::string fmt = wav.substr(12, 24), samples = wav.substr(44);
    for (std::uint32_t size : {0u, 0xffffffffu}) {
        SCOPED_TRACE(size);
        dir.write("data-first.wav", "RIFF" + le(size) + "WAVEdata" + le(size) + samples + fmt);
        auto got = decodePath(dir, "data-first.wav", 44100);
        ASSERT_EQ(got.status, DecodeStatus::Ok);
        EXPECT_EQ(got.frames(), 22050u) << "the samples and nothing of the format chunk";
        EXPECT_GT(toneIn(got.stereo, 2205, 20000, 440), 0.9);
    }
}
