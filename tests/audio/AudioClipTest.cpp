// Decoding and mixing without a sound server.
#include "audio/engine/AudioClip.h"
#include "audio/engine/AudioMixer.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

using namespace tarno;
using audio::engine::AudioClip;
using audio::engine::AudioMixer;

namespace {

// Everything a clip gives, read as fast as its decoder goes.
std::vector<float> drain(const std::shared_ptr<AudioClip>& clip)
{
    std::vector<float> all;
    // Room for 1000 frames. A frame is one left and one right float, so frame counts are doubled
    // when indexing.
    std::vector<float> block(1000 * 2);
    while (!clip->drained()) {
        // Cleared before each read, so what is kept is this call's output alone even if mixInto
        // adds to the block.
        std::fill(block.begin(), block.end(), 0.0f);
        const std::size_t n = clip->mixInto(block.data(), 1000, 1.0f);
        all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * 2));
        // No frames from a clip that is not drained means its decoder is behind; the sleep avoids
        // spinning.
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return all;
}

// A microphone chunk as the passthrough wraps it: sizes in the header that
// do not match the image (RIFF size fixed, an 18-byte format chunk whose
// extension size says 18 with nothing following, data size always 65536).
std::string captureChunkImage(std::size_t recordedBytes)
{
    // 12 bytes of RIFF and WAVE, 26 of format chunk with its head, 4 of data tag. Numbers are
    // little-endian: 0x44, 0xac is 44100.
    static const unsigned char header[42] = {'R', 'I', 'F', 'F', 0x26, 0x10, 0x20, 0x00, 'W', 'A', 'V', 'E', 'f', 'm',
                                             't', ' ', 18, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1,
                                             0x02, 0, 4, 0, 16, 0, 18, 0, 'd', 'a', 't', 'a'};
    std::string image(reinterpret_cast<const char*>(header), sizeof header);
    // The explicit length keeps the leading zero bytes, which would otherwise end the string at
    // once. The bytes read as 0x00010000, or 65536, whatever is recorded.
    image += std::string("\x00\x00\x01\x00", 4);
    for (std::size_t i = 0; i < recordedBytes / 4; ++i) {
        // 0.0627 radians a frame is about 440 Hz at 44100 Hz, and 16000 of 32768 peaks near 0.49.
        auto v = static_cast<std::int16_t>(std::lround(std::sin(i * 0.0627) * 16000));
        for (int c = 0; c < 2; ++c) {
            image.push_back(static_cast<char>(v & 0xff));
            image.push_back(static_cast<char>((v >> 8) & 0xff));
        }
    }
    return image;
}

} // namespace

TEST(AudioClipDecode, MemoryImagesOfEveryShapeWeMeet)
{
    struct Case {
        const char* name;
        std::string image;
        std::size_t frames; // expected at 44100 Hz out
    };
    const Case cases[] = {
        {"plain 16-bit stereo", test::toneWavImage({0.25, 440, 0.5, 44100, 2}), 11025},
        {"mono", test::toneWavImage({0.25, 440, 0.5, 44100, 1}), 11025},
        {"full capture chunk", captureChunkImage(65536), 16384},
        {"short capture chunk", captureChunkImage(4000), 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = audio::engine::decodeMemory(c.image.data(), c.image.size(), 44100);
        ASSERT_TRUE(clip);
        const auto out = drain(clip);
        EXPECT_EQ(out.size() / 2, c.frames);
        float peak = 0;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.3f);
    }
}

TEST(AudioClipDecode, ResamplesToTheOutputRate)
{
    auto image = test::toneWavImage({0.5, 440, 0.5, 44100, 2});
    auto clip = audio::engine::decodeMemory(image.data(), image.size(), 48000);
    ASSERT_TRUE(clip);
    EXPECT_NEAR(static_cast<double>(drain(clip).size() / 2), 24000.0, 48.0);
}

TEST(AudioClipDecode, RejectsWhatIsNotAudio)
{
    test::TempDir dir;
    dir.write("empty.wav", "");
    dir.write("text.mp3", "this is not audio at all, only some text pretending to be a clip");
    const auto header = test::toneWavImage({0.0, 440, 0.5, 44100, 2});
    dir.write("header-only.wav", header);
    for (const char* name : {"missing.wav", "empty.wav", "text.mp3", "header-only.wav", ""})
        EXPECT_FALSE(audio::engine::decodeFile(*name ? dir.file(name) : "", 44100)) << name;
    EXPECT_FALSE(audio::engine::decodeFile(dir.path(), 44100)) << "a folder";
    EXPECT_FALSE(audio::engine::decodeMemory(nullptr, 0, 44100));
    EXPECT_FALSE(audio::engine::decodeMemory("RIFF", 4, 44100));
}

TEST(AudioClipDecode, TruncatedFilesPlayWhatIsThere)
{
    test::TempDir dir;
    ASSERT_TRUE(test::makeTone(dir.file("t.wav"), {1.0, 440, 0.5, 44100, 2}));
    ASSERT_TRUE(test::makeTone(dir.file("t.mp3"), {1.0, 440, 0.5, 44100, 2}));
    for (const char* name : {"t.wav", "t.mp3"}) {
        SCOPED_TRACE(name);
        std::string bytes = dir.read(name);
        dir.write(std::string("cut-") + name, bytes.substr(0, bytes.size() / 2));
        auto clip = audio::engine::decodeFile(dir.file(std::string("cut-") + name), 44100);
        ASSERT_TRUE(clip);
        const std::size_t frames = drain(clip).size() / 2;
        EXPECT_GT(frames, 8000u);
        EXPECT_LT(frames, 35000u);
    }
}

TEST(AudioClipStream, ALongClipStreamsThroughItsBoundedBufferWhole)
{
    // 20 s, far more than the buffer holds: read in blocks of every size,
    // with a second view sharing the decode in blocks of its own, every frame
    // comes out once and in order. The second keeps within a block of the
    // first, as two outputs playing in real time do: one that falls far
    // behind for good counts as stalled and is left behind.
    test::TempDir dir;
    ASSERT_TRUE(test::makeTone(dir.file("long.wav"), {20.0, 441, 0.5, 44100, 2}));
    auto first = audio::engine::decodeFile(dir.file("long.wav"), 44100);
    ASSERT_TRUE(first);
    auto second = audio::engine::decodeFile(dir.file("long.wav"), 44100);
    ASSERT_TRUE(second);
    const std::string reference = dir.read("long.wav");
    std::vector<float> a, b;
    std::vector<float> block(3000 * 2);
    for (int round = 0; !(first->drained() && second->drained()); ++round) {
        const std::size_t ahead = a.size() / 2 + 3000 - std::min(b.size() / 2, a.size() / 2 + 3000);
        for (auto [clip, out, size] : {std::tuple{first.get(), &a, std::size_t(1 + round % 1028)},
                                       std::tuple{second.get(), &b, std::min<std::size_t>(3000, ahead)}}) {
            if (size == 0)
                continue;
            std::fill(block.begin(), block.end(), 0.0f);
            const std::size_t n = clip->mixInto(block.data(), size, 1.0f);
            out->insert(out->end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * 2));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(a.size(), 20u * 44100 * 2);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_EQ(a, b);
    ASSERT_EQ(reference.size(), 44 + a.size() * 2);
    const auto* pcm = reinterpret_cast<const std::int16_t*>(reference.data() + 44);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], pcm[i] / 32768.0f, 1e-4f) << i;
    EXPECT_FALSE(first->rewind()) << "its start has left the buffer";
    auto again = first->reopen();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->position(), 0u);
}

TEST(AudioClipStream, AShortClipRewindsInPlace)
{
    const auto image = test::toneWavImage({0.2, 440, 0.5, 44100, 2});
    auto clip = audio::engine::decodeMemory(image.data(), image.size(), 44100);
    ASSERT_TRUE(clip);
    const auto once = drain(clip);
    EXPECT_TRUE(clip->rewind());
    EXPECT_EQ(drain(clip), once);
}

class MixerTest : public ::testing::Test {
protected:
    // A finished clip of constant value, fed by hand so that no decoder thread or file affects the
    // timing. append counts frames, not floats.
    std::shared_ptr<AudioClip> clip(std::size_t frames, float value)
    {
        auto c = AudioClip::makeFed();
        std::vector<float> data(frames * 2, value);
        c->append(data.data(), frames);
        // Without this the clip would count as still decoding and stay active after its last
        // frame, as WaitsForADecoderThatIsBehind shows.
        c->finish();
        return c;
    }
    // Renders `total` frames in blocks of `block` and returns them.
    std::vector<float> render(std::size_t total, std::size_t block)
    {
        std::vector<float> out(total * 2);
        // The last block is cut to what remains: 1200 frames in blocks of 1028 render as 1028 and
        // then 172.
        for (std::size_t at = 0; at < total; at += block)
            mixer.render(out.data() + at * 2, std::min(block, total - at));
        return out;
    }
    AudioMixer mixer{7};
};

TEST_F(MixerTest, PlaysAClipToItsEndWhateverTheBlockSize)
{
    // Blocks of 441 and 1028 frames make the clip end inside a block, where the rest must be
    // silent; blocks of 1 end exactly on its last frame.
    for (std::size_t block : {1u, 3u, 64u, 441u, 1028u}) {
        SCOPED_TRACE(block);
        auto h = mixer.add(clip(1000, 0.5f));
        ASSERT_NE(h, 0u);
        EXPECT_FALSE(mixer.isActive(h)) << "created, not started";
        mixer.play(h);
        auto out = render(1200, block);
        EXPECT_NEAR(out[0], 0.5f, 1e-3);
        EXPECT_NEAR(out[999 * 2 + 1], 0.5f, 1e-3);
        EXPECT_EQ(out[1000 * 2], 0.0f);
        EXPECT_FALSE(mixer.isActive(h));
        mixer.remove(h);
    }
}

TEST_F(MixerTest, MixesStreamsWithTheirVolumes)
{
    auto a = mixer.add(clip(1000, 0.5f));
    auto b = mixer.add(clip(1000, 0.25f));
    mixer.setVolume(a, 0.2f);
    mixer.play(a);
    mixer.play(b);
    auto out = render(10, 10);
    EXPECT_NEAR(out[4], 0.5f * 0.2f + 0.25f, 1e-3);
    mixer.stop(b);
    render(480, 480); // its fade-out
    out = render(10, 10);
    EXPECT_NEAR(out[4], 0.1f, 1e-3);
}

TEST_F(MixerTest, PlayRestartsFromTheBeginning)
{
    auto c = AudioClip::makeFed();
    std::vector<float> ramp;
    for (int i = 0; i < 100; ++i)
        ramp.insert(ramp.end(), {i / 200.0f, i / 200.0f});
    c->append(ramp.data(), 100);
    c->finish();
    auto h = mixer.add(c);
    mixer.play(h);
    render(50, 50);
    // Frame i holds i / 200, so continuing after 50 frames would give 0.25; a restart gives 0.
    mixer.play(h);
    auto out = render(1, 1);
    EXPECT_NEAR(out[0], 0.0f, 1e-3);
}

TEST_F(MixerTest, StaleForeignAndZeroHandlesDoNothing)
{
    AudioMixer other{8};
    auto h = mixer.add(clip(100, 0.5f));
    auto foreign = other.add(clip(100, 0.5f));
    EXPECT_NE(h, foreign);
    // Zero, a handle from another mixer and one this mixer has not given out. Each call must
    // refuse or do nothing, and h itself stays valid for the removal below.
    for (auto bad : {platform::StreamHandle(0), foreign, h + 1}) {
        EXPECT_FALSE(mixer.play(bad));
        mixer.stop(bad);
        mixer.setVolume(bad, 0.5f);
        EXPECT_FALSE(mixer.isActive(bad));
        EXPECT_FALSE(mixer.remove(bad));
    }
    mixer.remove(h);
    EXPECT_FALSE(mixer.play(h)) << "freed";
    EXPECT_FALSE(mixer.remove(h)) << "freed twice";
}

TEST_F(MixerTest, WaitsForADecoderThatIsBehind)
{
    auto c = AudioClip::makeFed();
    std::vector<float> data(200, 0.5f);
    c->append(data.data(), 100);
    auto h = mixer.add(c);
    mixer.play(h);
    // Only 100 of the 150 frames exist and finish has not been called, so the last 50 are silent
    // and the stream stays active.
    auto out = render(150, 150);
    EXPECT_NEAR(out[99 * 2], 0.5f, 1e-3);
    EXPECT_EQ(out[120 * 2], 0.0f);
    EXPECT_TRUE(mixer.isActive(h)) << "still decoding";
    c->append(data.data(), 100);
    c->finish();
    // The 100 new frames sound from the first rendered frame. With finish called, running out now
    // ends the stream.
    out = render(150, 150);
    EXPECT_NEAR(out[0], 0.5f, 1e-3) << "continues where it stopped";
    EXPECT_FALSE(mixer.isActive(h));
}

TEST(SilentDevice, StreamsStartRunAndEndWithoutASoundServer)
{
    auto instance = platform::makeAudioInstance();
    ASSERT_TRUE(instance->init(0));
    const auto image = test::toneWavImage({0.2, 440, 0.5, 44100, 2});
    auto h = instance->createMemoryStream(image.data(), image.size());
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(instance->play(h));
    EXPECT_TRUE(instance->isActive(h));
    // It ends by itself once its length has passed (the limit only ends a
    // hung test).
    test::waitFor([&] { return !instance->isActive(h); }, std::chrono::seconds(5), std::chrono::milliseconds(10));
    // The result of waitFor is not used, so this check decides whether the 0.2 s stream really
    // ended.
    EXPECT_FALSE(instance->isActive(h));
    instance->free(h);
    EXPECT_FALSE(instance->play(h)) << "freed";

    instance->release();
    EXPECT_EQ(instance->createMemoryStream(image.data(), image.size()), 0u) << "released: no streams";
}

TEST(AudioClipStream, AReaderThatStopsNeverHoldsTheOtherBack)
{
    // Two outputs share one decode; the second one's server may stop reading
    // (a suspended sink, a headset reconnecting). The first plays to its end
    // whatever the second does; a second that keeps up gets every frame too.
    test::TempDir dir;
    ASSERT_TRUE(test::makeTone(dir.file("clip.wav"), {3.0, 441, 0.5, 48000, 2}));
    const std::size_t total = 3 * 48000;
    struct Case {
        const char* what;
        std::size_t secondStopsAt; // frames the second reads before it stops
        bool secondWhole;
    } cases[] = {
        {"second never reads", 0, false},
        {"second stops a second in", 48000, false},
        {"second keeps up", total, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = audio::engine::decodeFile(dir.file("clip.wav"), 48000);
        ASSERT_TRUE(first);
        auto second = first->share();
        ASSERT_TRUE(second);
        std::size_t a = 0, b = 0;
        std::vector<float> block(480 * 2);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!first->drained() && std::chrono::steady_clock::now() < deadline) {
            const std::size_t n = first->mixInto(block.data(), 480, 1.0f);
            a += n;
            if (b < c.secondStopsAt)
                b += second->mixInto(block.data(), std::min<std::size_t>(480, c.secondStopsAt - b), 1.0f);
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(a, total) << "the first output was held back";
        EXPECT_TRUE(first->drained());
        if (c.secondWhole) {
            EXPECT_EQ(b, total);
            EXPECT_TRUE(second->drained());
        } else {
            EXPECT_TRUE(second->drained()) << "a reader left behind has ended";
            EXPECT_EQ(second->mixInto(block.data(), 480, 1.0f), 0u);
        }
    }
}

TEST_F(MixerTest, AStopOrAFreeFadesOutInAboutFiveMilliseconds)
{
    // A constant level makes any step plain: the fade may move the output by
    // no more than a small share of the level per frame, and must be over
    // between 3 and 8 ms after the call.
    mixer.setRate(48000);
    struct Case {
        const char* what;
        std::function<void(platform::StreamHandle)> action;
    } cases[] = {
        {"stop", [&](platform::StreamHandle h) { mixer.stop(h); }},
        {"free", [&](platform::StreamHandle h) { mixer.remove(h); }},
        {"stop, then free", [&](platform::StreamHandle h) { mixer.stop(h); mixer.remove(h); }},
    };
    for (const Case& c : cases) {
        for (std::size_t block : {1u, 7u, 100u, 1028u}) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
            auto h = mixer.add(clip(48000, 0.8f));
            mixer.setVolume(h, 0.5f);
            mixer.play(h);
            auto before = render(100, block);
            ASSERT_NEAR(before[198], 0.4f, 1e-4);
            c.action(h);
            EXPECT_FALSE(mixer.isActive(h)) << "a fading clip no longer counts as playing";
            auto out = render(480, block);
            float previous = 0.4f;
            std::size_t end = 0;
            for (std::size_t i = 0; i < 480; ++i) {
                EXPECT_LE(std::fabs(out[i * 2] - previous), 0.4f * 0.02f) << "frame " << i;
                previous = out[i * 2];
                if (out[i * 2] != 0.0f)
                    end = i + 1;
            }
            EXPECT_GE(end, 48000u * 3 / 1000);
            EXPECT_LE(end, 48000u * 8 / 1000);
            mixer.remove(h);
        }
    }
}

TEST_F(MixerTest, AClipStartsAtItsFirstSampleAlsoRightAfterAFade)
{
    mixer.setRate(48000);
    auto ramp = AudioClip::makeFed();
    std::vector<float> data;
    for (int i = 0; i < 1000; ++i)
        data.insert(data.end(), {0.25f + i / 4000.0f, 0.25f + i / 4000.0f});
    ramp->append(data.data(), 1000);
    ramp->finish();
    auto h = mixer.add(ramp);
    mixer.play(h);
    auto out = render(1, 1);
    EXPECT_FLOAT_EQ(out[0], 0.25f) << "no fade-in";
    render(300, 300);
    mixer.stop(h);
    render(480, 480); // the fade is over
    mixer.play(h);
    out = render(2, 2);
    EXPECT_FLOAT_EQ(out[0], 0.25f) << "a fade leaves nothing on the clip itself";
    EXPECT_FLOAT_EQ(out[2], 0.25f + 1 / 4000.0f);

    // A clip that replaces a playing one begins where the other's fade
    // ends, so the two never add up, and then at its first sample.
    render(100, 100);
    mixer.remove(h);
    auto next = mixer.add(clip(1000, 0.5f));
    mixer.play(next);
    out = render(480, 7);
    std::size_t start = 0;
    while (start < 480 && std::fabs(out[start * 2] - 0.5f) > 1e-4f) {
        EXPECT_LT(out[start * 2], 0.4f) << "frame " << start << ": the fade and the new clip added up";
        ++start;
    }
    EXPECT_GE(start, 48000u * 3 / 1000);
    EXPECT_LE(start, 48000u * 8 / 1000);
    EXPECT_NEAR(out[(start - 1) * 2], 0.0f, 0.01f) << "the fade is over when it starts";
}

TEST_F(MixerTest, ARestartGoesBackOnlyWhereNothingHeardPlaysOn)
{
    // A caller that rewrites its output from an earlier point fades what it
    // kept there itself: the mixer's own fades are dropped and a clip not
    // yet heard begins after the caller's fade, at its first sample. A clip
    // already heard, or the queue, cannot go back, so nothing changes.
    mixer.setRate(48000);
    const std::size_t hold = 300; // longer than the mixer's own fade
    struct Case {
        const char* what;
        std::function<void(platform::StreamHandle old)> before;
        bool restarts;
        float after; // the level from `hold` frames on
    } cases[] = {
        {"stopped, a new clip started", [&](platform::StreamHandle old) { mixer.remove(old); mixer.play(mixer.add(clip(48000, 0.5f))); }, true, 0.5f},
        {"stopped", [&](platform::StreamHandle old) { mixer.stop(old); }, true, 0.0f},
        {"still playing", [&](platform::StreamHandle) {}, false, 0.8f},
        {"the queue sounds", [&](platform::StreamHandle old) {
             mixer.remove(old);
             render(300, 300);
             mixer.queueBlock(std::vector<float>(4800 * 2, 0.25f), 0, 4);
             render(10, 10);
         }, false, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mixer.removeAll();
        auto old = mixer.add(clip(48000, 0.8f));
        mixer.play(old);
        render(100, 100);
        c.before(old);
        ASSERT_EQ(mixer.restartAfter(hold), c.restarts);
        auto out = render(hold + 10, 7);
        if (c.restarts) {
            for (std::size_t i = 0; i < hold; ++i)
                ASSERT_EQ(out[i * 2], 0.0f) << "frame " << i << ": a fade or a clip before its time";
        } else {
            EXPECT_NEAR(out[0], c.after, 1e-4f) << "what plays on goes on where it was";
        }
        EXPECT_NEAR(out[(hold + 5) * 2], c.after, 1e-4f);
    }
}
