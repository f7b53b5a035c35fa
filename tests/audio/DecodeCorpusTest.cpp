// The decoder against clips made here with real encoders, each compared
// with what ffmpeg decodes from the same file or with the tone it holds.
#include "audio/engine/AudioClip.h"
#include "audio/engine/AudioDecoder.h"
#include "platform/ChildProcess.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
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
    if (r.exitCode != 0)
        ADD_FAILURE() << argv[0] << " failed: " << r.err;
    return r.exitCode == 0;
}

// ffmpeg's own decode of a file, stereo float at `rate`.
std::vector<float> ffmpegDecode(const std::string& path, int rate = Rate)
{
    auto r = platform::runProgram(
        {"ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-ac", "2", "-ar", std::to_string(rate), "-"}, 120000);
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

void putLe(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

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
    dir.write("joined.mp3", dir.read("a.mp3") + dir.read("b.mp3"));
    // Tags and junk others leave around the frames.
    std::string id3v2 = "ID3\x03";
    id3v2 += std::string("\x00\x00\x00\x00\x10\x00", 6) + std::string(2048, '\0'); // 2048-byte body
    std::string ape = "APETAGEX" + le(2000) + le(32 + 10) + le(1) + le(0) + std::string(8, '\0');
    std::string apeBody(10, 'x');
    std::string id3v1 = "TAG" + std::string(125, 'y');
    dir.write("tagged.mp3", id3v2 + std::string(3000, 'j') + dir.read("a.mp3") + apeBody + ape + id3v1);
    // MPEG Layer II under an .mp3 name.
    run({"ffmpeg", "-v", "error", "-i", dir.file("a.wav"), "-c:a", "mp2", "-f", "mp2", dir.file("layer2.mp3")});

    struct Case {
        const char* name;
        const char* reference; // decoded by ffmpeg
        double firstHz, lastHz;
    };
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
        ASSERT_GT(refFrames, 0u);
        // Decoders differ by at most the encoder delay they trim.
        EXPECT_NEAR(static_cast<double>(got.frames()), static_cast<double>(refFrames), 1200.0);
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
    run({"ffmpeg", "-v", "error", "-i", dir.file("voice.wav"), "-i", dir.file("music.wav"), "-filter_complex",
         "[0:a][1:a]amerge=inputs=2,pan=5.1|FL=0*c0|FR=0*c0|FC=0*c0|LFE=0*c0|BL=c1|BR=0*c0", "-c:a", "pcm_s16le",
         dir.file("surround-left.wav")});

    auto centre = decodePath(dir, "centre-only.wav");
    ASSERT_EQ(centre.status, DecodeStatus::Ok);
    EXPECT_EQ(centre.sourceChannels, 6);
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch);
        EXPECT_NEAR(peakOf(centre.stereo, 4410, 40000, ch), 0.5f * 0.7071f, 0.02f) << "centre at -3 dB";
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
