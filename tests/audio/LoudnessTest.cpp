// Measuring clips, the cache of measures and clip gains, and how a measure
// turns into the way a clip is played; no sound server.
#include "audio/ClipAnalysis.h"
#include "audio/ClipLoudness.h"
#include "audio/LoudnessCache.h"
#include "audio/engine/AdjustedDecoder.h"
#include "audio/engine/AudioClip.h"
#include "cliplist/ClipList.h"
#include "platform/ChildProcess.h"
#include "storage/Settings.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace tarno;
using audio::ClipMeasure;
using audio::LoudnessChoice;

namespace {

// Runs sox and records a failure with its error text, without ending the test. The result is
// returned as well, so that a caller can wrap the call in ASSERT_TRUE and stop before it reads a
// file that was not made.
bool sox(std::vector<std::string> argv)
{
    // argv is the function's own copy, so callers pass only the arguments and their vector stays
    // as it was.
    argv.insert(argv.begin(), "sox");
    auto r = platform::runProgram(argv, 120000);
    if (r.exitCode != 0)
        ADD_FAILURE() << "sox failed: " << r.err;
    return r.exitCode == 0;
}

// A tone of `seconds` at `amplitude` after `leadSeconds` of silence.
bool makeLeadIn(const std::string& path, double leadSeconds, double seconds = 0.5, double amplitude = 0.5)
{
    // pad takes the silence in front and behind, here none behind. A lead of 0.3 s before 0.5 s of
    // tone gives 13230 silent frames at 44100 Hz, and the sound ends at frame 35280, where the
    // file ends.
    return sox({"-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", std::to_string(seconds), "sine", "440", "vol",
                std::to_string(amplitude), "pad", std::to_string(leadSeconds), "0"});
}

// Builds a measure by hand, so that the tests of gains and of the cache need no audio file. The
// defaults describe one second at 44100 Hz with sound from the first frame to the last, which
// leaves nothing to skip or cut.
ClipMeasure measured(double lufs, double peak, std::uint64_t first = 0, std::uint64_t end = 44100,
                     std::uint64_t frames = 44100)
{
    ClipMeasure m;
    m.loudness = lufs;
    m.truePeak = peak;
    m.rate = 44100;
    m.frames = frames;
    m.firstSound = first;
    m.soundEnd = end;
    return m;
}

} // namespace

// Each row gives a measure, the clip's own gain and a choice, and expects a gain in dB, a start
// frame and an end frame. Normalising gives the smaller of target minus loudness and ceiling minus
// peak: at -30 LUFS with a peak of -6, the target of -18 asks for +12 but the ceiling of -1 allows
// +5.
TEST(ClipAdjustment, GainStartAndEndByMeasureAndChoice)
{
    // The default choice: normalise to -18 LUFS and skip silence, so a clip at -8 LUFS gets -10
    // dB.
    const LoudnessChoice on{};
    const LoudnessChoice off{.normalise = false, .targetLufs = -18, .skipSilence = false};
    struct Case {
        const char* name;
        std::optional<ClipMeasure> measure;
        // Held to +-12 and added after the ceiling has been applied: 40 becomes 12 even though the
        // peak of -10 then lands above -1.
        int clipGain;
        LoudnessChoice choice;
        // An endFrame of 0 means play to the file's end, so a sound that ends with the last frame
        // expects 0 and not 44100. The lead of 5 ms is 220.5 frames at 44100 Hz, rounded to 221: a
        // first sound at 13230 starts at 13009, and one at 100 starts at 0 and does not go below
        // it.
        platform::PlaybackAdjustment expected;
    } cases[] = {
        {"a loud clip is turned down to the target", measured(-8, -2), 0, on, {-10, 0, 0}},
        {"a quiet clip is turned up to the target", measured(-30, -20), 0, on, {12, 0, 0}},
        {"a quiet clip whose peak would clip gets only up to -1 dBTP", measured(-30, -6), 0, on, {5, 0, 0}},
        {"a peak already over the ceiling turns the clip down", measured(-18, 0.5), 0, on, {-1.5, 0, 0}},
        {"another target", measured(-20, -10), 0, {.normalise = true, .targetLufs = -14, .skipSilence = true}, {6, 0, 0}},
        {"a target out of range is held to -10", measured(-20, -30), 0, {.normalise = true, .targetLufs = 0, .skipSilence = true}, {10, 0, 0}},
        {"the clip's own gain comes on top", measured(-20, -10), 3, on, {5, 0, 0}},
        {"the clip's own gain is held to +-12", measured(-18, -10), 40, on, {12, 0, 0}},
        {"not measured yet: as it is", std::nullopt, 0, on, {0, 0, 0}},
        {"not measured yet: only the clip's own gain", std::nullopt, -4, on, {-4, 0, 0}},
        {"too quiet to have a loudness: no normalising", [] { auto m = measured(-20, -60); m.loudness.reset(); return m; }(), 0, on, {0, 0, 0}},
        {"normalising off", measured(-8, -2), 2, off, {2, 0, 0}},
        {"lead-in skipped less 5 ms, tail cut after the last sound", measured(-18, -10, 13230, 30000, 44100), 0, on,
         {0, 13230 - 221, 30000}},
        {"sound from the first frame: nothing to skip", measured(-18, -10, 0, 44100), 0, on, {0, 0, 0}},
        {"sound within the first 5 ms starts at the file's start", measured(-18, -10, 100, 44100), 0, on, {0, 0, 0}},
        {"skipping off keeps the silence", measured(-18, -10, 13230, 30000), 0, off, {0, 0, 0}},
        {"no sound at all: nothing skipped", measured(-18, -10, 0, 0), 0, on, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto a = audio::adjustmentFor(c.measure, c.clipGain, c.choice);
        // The gain comes from floating-point arithmetic and gets a tolerance; frame positions are
        // whole numbers and must match exactly.
        EXPECT_NEAR(a.gainDb, c.expected.gainDb, 1e-9) << c.name;
        EXPECT_EQ(a.startFrame, c.expected.startFrame) << c.name;
        EXPECT_EQ(a.endFrame, c.expected.endFrame) << c.name;
    }
}

// Reads a known ramp through adjustDecoder and checks which source frames come out, how many, and
// at what scale.
TEST(ClipAdjustment, TheDecoderPlaysTheStretchAtTheGain)
{
    // 1000 frames of a ramp, so every frame tells where it came from.
    std::vector<float> ramp;
    // Left and right carry opposite signs, and the values stay below 0.5, well inside full scale.
    for (int i = 0; i < 1000; ++i)
        ramp.insert(ramp.end(), {i / 2000.0f, -i / 2000.0f});
    // A decoder over samples in memory. The data is interleaved stereo, two floats to a frame,
    // while read() and the position count in frames.
    struct Fake : audio::engine::ClipDecoder {
        std::vector<float> data;
        std::size_t at = 0;
        int rate = 44100;
        std::size_t read(float* out, std::size_t n) override
        {
            // The position does not pass the number of frames, so this unsigned subtraction cannot
            // wrap. At the end it gives 0, which is how a reader learns that the clip is over.
            n = std::min(n, (data.size() / 2 - at));
            // Odd pieces, so that a skip or an end inside a block shows.
            n = std::min<std::size_t>(n, 77);
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at * 2), n * 2, out);
            at += n;
            return n;
        }
        int sourceRate() const override { return rate; }
        int sourceChannels() const override { return 2; }
    };
    struct Case {
        const char* name;
        platform::PlaybackAdjustment adjustment;
        // 44100 in every row, the same as the fake's own rate, so output frames can be compared
        // with source frames one to one.
        int outRate;
        std::size_t first, count; // expected source frames
        float scale;
    } cases[] = {
        {"nothing to change", {}, 44100, 0, 1000, 1.0f},
        {"a start", {0, 300, 0}, 44100, 300, 700, 1.0f},
        {"an end", {0, 0, 640}, 44100, 0, 640, 1.0f},
        {"both, and -6 dB", {-6.0206, 5, 995}, 44100, 5, 990, 0.5f},
        {"a start past the end: nothing", {0, 2000, 0}, 44100, 0, 0, 1.0f},
    };
    for (const Case& c : cases) {
        // A new source for each row, because reading moves its position and the adjusted decoder
        // takes ownership of it.
        auto fake = std::make_unique<Fake>();
        fake->data = ramp;
        auto d = audio::engine::adjustDecoder(std::move(fake), c.adjustment, c.outRate);
        std::vector<float> got, block(64 * 2);
        // A read may return fewer frames than asked for, so only n frames of the block are kept,
        // and only a return of 0 ends the loop. A start past the end returns 0 at once and leaves
        // nothing collected.
        while (std::size_t n = d->read(block.data(), 64))
            got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * 2));
        // Must come before the loop below, which indexes the output up to the expected count.
        ASSERT_EQ(got.size() / 2, c.count) << c.name;
        // Neighbouring frames differ by 0.0005, or 0.00025 at half scale. Both are more than the
        // tolerance of 0.0001, so a start that is one frame off fails here.
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_NEAR(got[i * 2], ramp[(c.first + i) * 2] * c.scale, 1e-4) << c.name << " frame " << i;
    }
    // The file's frames are counted at its own rate, whatever it plays at.
    EXPECT_EQ(audio::engine::toOutputFrame(44100, 44100, 48000), 48000u);
    EXPECT_EQ(audio::engine::toOutputFrame(13230, 44100, 44100), 13230u);
}

// Measures real files whose level and timing are known from how they were generated, then the
// inputs that give no measure.
TEST(ClipMeasureTest, LoudnessPeakAndWhereTheSoundIs)
{
    test::TempDir dir;
    ASSERT_TRUE(test::makeTone(dir.file("loud.wav"), {1.0, 997, 0.5}));
    ASSERT_TRUE(test::makeTone(dir.file("quiet.wav"), {1.0, 997, 0.05}));
    ASSERT_TRUE(makeLeadIn(dir.file("lead.wav"), 0.3));
    ASSERT_TRUE(test::makeTone(dir.file("sox.mp3"), {0.5, 440, 0.5}));
    // Amplitude 0 gives a valid file that decodes to nothing but silence, unlike the text file
    // further down, which does not decode.
    dir.write("silent.wav", test::toneWavImage({0.5, 440, 0.0}));
    // A quiet tone with one full-scale click: its peak, not its loudness,
    // is what limits its gain.
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", "-b", "16", dir.file("click.wav"), "synth", "1", "sine", "440",
                     "vol", "0.02", "pad", "0", "0", ":", "synth", "0.001", "square", "100", "vol", "0.99"}));

    auto loud = audio::measureClip(dir.file("loud.wav"));
    auto quiet = audio::measureClip(dir.file("quiet.wav"));
    ASSERT_TRUE(loud && quiet && loud->loudness && quiet->loudness);
    // A 1 kHz sine of peak 0.5 in both channels: -6 LUFS, and 20 dB apart.
    EXPECT_NEAR(*loud->loudness, -6.0, 0.3);
    // The amplitudes 0.5 and 0.05 differ by a factor of ten, which is 20 dB. The difference is
    // held tighter than the absolute level because an offset common to both measures cancels out.
    EXPECT_NEAR(*loud->loudness - *quiet->loudness, 20.0, 0.1);
    // 20 * log10(0.5) is -6.02 dB.
    EXPECT_NEAR(*loud->truePeak, -6.0, 0.2);
    EXPECT_EQ(loud->rate, 44100);
    EXPECT_EQ(loud->frames, 44100u);
    EXPECT_LE(loud->firstSound, 1u) << "a sine rises from 0";

    // Shorter than one 400 ms block of the measure: as loud as it would be
    // repeated.
    ASSERT_TRUE(test::makeTone(dir.file("short.wav"), {0.15, 997, 0.5}));
    auto shortClip = audio::measureClip(dir.file("short.wav"));
    ASSERT_TRUE(shortClip && shortClip->loudness);
    EXPECT_NEAR(*shortClip->loudness, *loud->loudness, 0.3);

    auto lead = audio::measureClip(dir.file("lead.wav"));
    ASSERT_TRUE(lead);
    // Frame 13230. Two frames of slack are allowed because a sine starts at zero and needs a frame
    // or so to count as sound.
    EXPECT_NEAR(static_cast<double>(lead->firstSound), 0.3 * 44100, 2) << "300 ms of lead-in";
    EXPECT_NEAR(static_cast<double>(lead->soundEnd), 0.8 * 44100, 2);

    // sox writes no encoder tag, so the encoder's and decoder's delay stay
    // in front of the sound as about 25 ms of silence.
    auto mp3 = audio::measureClip(dir.file("sox.mp3"));
    ASSERT_TRUE(mp3);
    // At 44100 Hz there are 44.1 frames to a millisecond.
    EXPECT_NEAR(static_cast<double>(mp3->firstSound) / 44.1, 25.0, 2.0);

    auto silent = audio::measureClip(dir.file("silent.wav"));
    ASSERT_TRUE(silent);
    // A silent clip still has a measure, but one without loudness or peak, as the logarithm of
    // zero has no finite value. An end of sound at 0 marks that no sound was found, and
    // adjustmentFor then skips nothing.
    EXPECT_FALSE(silent->loudness);
    EXPECT_FALSE(silent->truePeak);
    EXPECT_EQ(silent->soundEnd, 0u);

    auto click = audio::measureClip(dir.file("click.wav"));
    ASSERT_TRUE(click && click->loudness && click->truePeak);
    const auto a = audio::adjustmentFor(click, 0, {});
    // Leaves at least 3 dB between the gain given and the gain that would reach -18 LUFS, so the
    // test fails if the peak did not limit it.
    EXPECT_LT(a.gainDb, -18.0 - *click->loudness - 3.0) << "less gain than the loudness asks for";
    // When the peak is the limit, peak plus gain lands exactly on the ceiling.
    EXPECT_NEAR(*click->truePeak + a.gainDb, audio::TruePeakCeiling, 1e-9);

    // The flag is already set when measuring begins. A stopped measure returns nothing, so a
    // partial result cannot be taken for a whole one.
    const std::atomic<bool> stopped{true};
    EXPECT_FALSE(audio::measureClip(dir.file("loud.wav"), &stopped)) << "stopped before the end";

    dir.write("text.wav", "not audio at all");
    // A file that does not decode and one that is not there give the same empty result as a
    // stopped measure.
    EXPECT_FALSE(audio::measureClip(dir.file("text.wav")));
    EXPECT_FALSE(audio::measureClip(dir.file("gone.wav")));
}

namespace {

// An entry is the file's stamp (size and modification time), its measure and its own gain. Without
// a measure it still carries a gain, as for a clip that was turned up or down before it was
// measured.
audio::CachedClip cached(std::uint64_t size, std::int64_t modified, std::optional<ClipMeasure> m, int gain)
{
    return {{size, modified}, std::move(m), gain};
}

} // namespace

// The names hold what a line format could trip over: characters outside ASCII, blanks, percent
// signs, a tab, and bytes that are not valid UTF-8. The stamps include a negative time and a size
// of 0.
TEST(LoudnessCacheFile, WritesAndReadsBackEveryKindOfEntry)
{
    // Measured and found silent, which must read back differently from not measured at all.
    auto silent = measured(0, 0, 0, 0, 22050);
    silent.loudness.reset();
    silent.truePeak.reset();
    const audio::LoudnessEntries entries = {
        {"开场白.mp3", cached(12345, 1700000000123456789, measured(-21.37, -3.2, 1105, 40000, 44100), 3)},
        {"名字 (2).wav", cached(1, -5, std::nullopt, -12)},
        {"100%% tab\there|bar.wav", cached(7, 8, silent, 0)},
        {"\xff\xfe odd bytes.mp3", cached(0, 0, measured(-70.5, -60.25), 12)},
    };
    const std::string text = audio::formatLoudnessCache(entries);
    // Taken as unsigned char, because with a signed char a byte from 0x80 up would be negative.
    for (unsigned char c : text)
        ASSERT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f)) << "plain ASCII";
    auto back = audio::parseLoudnessCache(text);
    ASSERT_TRUE(back);
    // Compares the numbers for equality, so a loudness such as -21.37 must be written with enough
    // digits to come back the same.
    EXPECT_EQ(*back, entries);
    // A cache with no entries reads back as an empty list, not as a failed parse.
    EXPECT_EQ(audio::parseLoudnessCache(audio::formatLoudnessCache({})), audio::LoudnessEntries{});
}

// Parsing is all or nothing: one bad line rejects the whole text, including the good lines before
// it.
TEST(LoudnessCacheFile, AnythingElseIsNotTrusted)
{
    const std::string good = audio::formatLoudnessCache({{"a.mp3", cached(10, 20, measured(-20, -3, 5, 90, 100), 1)}});
    // The header line with its newline. Split off here, it can be joined to a damaged entry, so
    // that the entry is the only thing wrong in the row.
    const std::string header = good.substr(0, good.find('\n') + 1);
    const std::string line = good.substr(header.size());
    // The fields of an entry are name, size, time and gain, then either a dash or rate, frames,
    // first sound, end of sound, loudness and peak. In the row with 50 frames, an end of sound at
    // 60 lies past the end. The binary row gives its length because a string built from a literal
    // would stop at the leading NUL.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another program's file", "[loudness]\na.mp3=-20\n"},
        {"a newer version", "TarnoLoudness\t2\n" + line},
        {"cut short inside a line", good.substr(0, good.size() - 4)},
        {"no end to the last line", good.substr(0, good.size() - 1)},
        {"a line too short", header + "a.mp3\t10\t20\n"},
        {"a number that is not one", header + "a.mp3\t10x\t20\t0\t-\n"},
        {"a gain out of range", header + "a.mp3\t10\t20\t13\t-\n"},
        {"an end of sound past the end", header + "a.mp3\t10\t20\t0\t100\t50\t0\t60\t-20\t-3\n"},
        {"a rate of none", header + "a.mp3\t10\t20\t0\t0\t50\t0\t40\t-20\t-3\n"},
        {"a loudness of nan", header + "a.mp3\t10\t20\t0\t100\t50\t0\t40\tnan\t-3\n"},
        {"a broken escape", header + "a%G0.mp3\t10\t20\t0\t-\n"},
        {"a raw blank in a name", header + "a b.mp3\t10\t20\t0\t-\n"},
        {"the same name twice", good + line},
        {"a byte-order mark", "\xef\xbb\xbf" + good},
        {"carriage returns", [&] { std::string t = good; t.insert(t.find('\n'), "\r"); return t; }()},
        {"binary", std::string("\0\1\2TarnoLoudness\t1\n", 20)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(audio::parseLoudnessCache(c.text)) << c.name;
}

// Four program runs over one cache file, each played by its own LoudnessCache object.
TEST(LoudnessCacheFile, SurvivesARestartAndForgetsAChangedFile)
{
    test::TempDir dir;
    const std::string clip = dir.file("一.wav");
    ASSERT_TRUE(test::makeTone(clip, {0.5, 440, 0.5}));
    const std::string file = dir.file(audio::LoudnessCacheName);
    const auto m = audio::measureClip(clip);
    ASSERT_TRUE(m);
    {
        audio::LoudnessCache cache(file);
        cache.load();
        EXPECT_TRUE(cache.needsMeasure(clip));
        // The measure is stored with the stamp of the file it was taken from; a later load
        // compares that stamp with the file on disk.
        cache.setMeasure(clip, *audio::stampOf(clip), *m);
        cache.setGain(clip, -5);
        ASSERT_TRUE(cache.save());
    }
    {
        audio::LoudnessCache restarted(file);
        restarted.load();
        EXPECT_EQ(restarted.measureFor(clip), m);
        EXPECT_FALSE(restarted.needsMeasure(clip));
        EXPECT_EQ(restarted.gainFor(clip), -5);
        EXPECT_EQ(restarted.measureFor(dir.file("other/一.wav")), std::nullopt) << "another file of that name";
    }
    // Another recording under the same name: measured again, its own gain kept.
    ASSERT_TRUE(test::makeTone(clip, {0.7, 440, 0.05}));
    {
        audio::LoudnessCache changed(file);
        changed.load();
        // The new tone lasts 0.7 s instead of 0.5 s, so the size differs and the change shows even
        // if the modification time did not move. The gain belongs to the name and not to the
        // recording, so it outlives the stamp.
        EXPECT_EQ(changed.measureFor(clip), std::nullopt);
        EXPECT_TRUE(changed.needsMeasure(clip));
        EXPECT_EQ(changed.gainFor(clip), -5);
    }
    // A damaged file is ignored, and the next save replaces it.
    dir.write(audio::LoudnessCacheName, "TarnoLoudness\t1\n\x01garbage\n");
    audio::LoudnessCache garbage(file);
    garbage.load();
    // The header is right and only the entry is bad, yet nothing is taken over and every gain is
    // back at 0.
    EXPECT_TRUE(garbage.entries().empty());
    EXPECT_EQ(garbage.gainFor(clip), 0);
    garbage.setGain(clip, 2);
    ASSERT_TRUE(garbage.save());
    audio::LoudnessCache rebuilt(file);
    rebuilt.load();
    EXPECT_EQ(rebuilt.gainFor(clip), 2);
}

namespace {

// Runs what the worker posts when the test asks, as the UI thread would.
struct PostedCalls {
    // Guards the list, which the worker adds to while the test's thread empties it.
    std::mutex lock;
    std::vector<std::function<void()>> calls;
    audio::ClipLoudness::Post post()
    {
        // The function returned keeps a pointer to this object, which must therefore outlive the
        // ClipLoudness it is given to. The tests declare it first for that reason.
        return [this](std::function<void()> f) {
            std::lock_guard g(lock);
            calls.push_back(std::move(f));
        };
    }
    void run()
    {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard g(lock);
            // The calls are taken out under the lock and run without it. A call that posts another
            // would otherwise lock the same mutex twice and hang; as it is, the new one waits for
            // the next run().
            now.swap(calls);
        }
        for (auto& f : now)
            f();
    }
};

} // namespace

// Follows a measure from the worker, through the posted call, to the adjustment and the cache
// file.
TEST(ClipLoudnessTest, MeasuresOnItsWorkerAndPlaysByTheMeasure)
{
    test::TempDir dir;
    ASSERT_TRUE(makeLeadIn(dir.file("lead.wav"), 0.3, 0.5, 0.05));
    ASSERT_TRUE(test::makeTone(dir.file("b.wav"), {0.5, 440, 0.5}));
    PostedCalls posted;
    std::vector<std::string> told;
    {
        audio::ClipLoudness loudness(dir.file(audio::LoudnessCacheName), {}, posted.post());
        loudness.onMeasured([&](const std::string& p) { told.push_back(p); });
        EXPECT_TRUE(loudness.adjustment(dir.file("lead.wav")).isNeutral()) << "not measured yet";
        loudness.measureLater(dir.file("b.wav"));
        loudness.measureSoon(dir.file("lead.wav"));
        // No clips pending means that the worker is done, not that its results have been taken
        // over; that happens in run().
        ASSERT_TRUE(test::waitFor([&] { return loudness.pending() == 0; }));
        EXPECT_TRUE(loudness.adjustment(dir.file("lead.wav")).isNeutral()) << "only once the UI thread took it";
        posted.run();
        ASSERT_EQ(told.size(), 2u);
        const auto a = loudness.adjustment(dir.file("lead.wav"));
        // The tone's amplitude is 0.05, a peak near -26 dB, so the ceiling does not come into play
        // and the gain is simply target minus loudness.
        EXPECT_NEAR(a.gainDb, -18.0 - *loudness.measure(dir.file("lead.wav"))->loudness, 1e-9);
        // The 300 ms of lead-in less the 5 ms kept before the first sound.
        EXPECT_NEAR(static_cast<double>(a.startFrame), 0.295 * 44100, 2);
        loudness.setGain(dir.file("lead.wav"), 4);
        EXPECT_NEAR(loudness.adjustment(dir.file("lead.wav")).gainDb, a.gainDb + 4, 1e-9);
        loudness.setChoice({.normalise = false, .targetLufs = -18, .skipSilence = false});
        // With normalising and skipping off, the measure no longer counts and only the clip's own
        // gain of 4 is left.
        EXPECT_EQ(loudness.adjustment(dir.file("lead.wav")), (platform::PlaybackAdjustment{4, 0, 0}));
    }
    // After a restart nothing is measured again.
    audio::ClipLoudness again(dir.file(audio::LoudnessCacheName), {}, posted.post());
    again.measureLater(dir.file("b.wav"));
    again.measureLater(dir.file("lead.wav"));
    // Both files still match the stamps in the cache, so neither is queued.
    EXPECT_EQ(again.pending(), 0u);
    EXPECT_EQ(again.gain(dir.file("lead.wav")), 4);
}

// Changes the files between the worker's measuring and the posted call that takes the result over.
// Taking it over must therefore check that the file is still the one that was measured.
TEST(ClipLoudnessTest, AClipDeletedOrReplacedWhileItWasMeasuredKeepsNoMeasure)
{
    test::TempDir dir;
    for (const char* name : {"deleted.wav", "replaced.wav", "kept.wav"})
        ASSERT_TRUE(test::makeTone(dir.file(name), {0.5, 440, 0.5}));
    PostedCalls posted;
    {
        audio::ClipLoudness loudness(dir.file(audio::LoudnessCacheName), {}, posted.post());
        for (const char* name : {"deleted.wav", "replaced.wav", "kept.wav"})
            loudness.measureSoon(dir.file(name));
        ASSERT_TRUE(test::waitFor([&] { return loudness.pending() == 0; }));
        std::filesystem::remove(dir.file("deleted.wav"));
        // Also longer than the first recording, so the size gives the change away whatever the
        // clock's resolution.
        ASSERT_TRUE(test::makeTone(dir.file("replaced.wav"), {0.9, 440, 0.05}));
        posted.run();
        EXPECT_TRUE(loudness.measure(dir.file("kept.wav")));
        EXPECT_EQ(loudness.adjustment(dir.file("replaced.wav")), platform::PlaybackAdjustment{}) << "plays as it is";
    }
    // Only the clip that stayed as it was measured is in the cache.
    auto kept = audio::parseLoudnessCache(dir.read(audio::LoudnessCacheName));
    ASSERT_TRUE(kept);
    std::vector<std::string> names;
    for (const auto& [name, entry] : *kept)
        names.push_back(name);
    // A clip in the cache's own folder is listed by its bare file name, though it was measured by
    // its full path. The other two had no gain of their own either, so they leave no entry.
    EXPECT_EQ(names, std::vector<std::string>{"kept.wav"});
}

// Gains are kept by path and not by row. None of the three clips exists on disk, so setting and
// keeping a gain does not need the file.
TEST(ClipLoudnessTest, AGainStaysWithItsClipWhenTheRowMoves)
{
    test::TempDir dir;
    PostedCalls posted;
    {
        audio::ClipLoudness loudness(dir.file(audio::LoudnessCacheName), {}, posted.post());
        cliplist::ClipList list(dir.file("MuList.txt"));
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
            list.appendRow({"", name, "", dir.file(name), 0});
        loudness.setGain(list.cell(0, cliplist::Column::Path), 7);
        list.setSelection(0);
        list.moveDown();
        list.moveDown();
        // Two moves down take a, b, c to b, c, a: the clip with the gain is now in row 2, and row
        // 0 holds b, which has none.
        EXPECT_EQ(loudness.gain(list.cell(2, cliplist::Column::Path)), 7);
        EXPECT_EQ(loudness.gain(list.cell(0, cliplist::Column::Path)), 0);
        // Written by the worker while the program runs, not only at its end.
        ASSERT_TRUE(test::waitFor([&] { return audio::parseLoudnessCache(dir.read(audio::LoudnessCacheName)).has_value(); }));
    }
    audio::ClipLoudness restarted(dir.file(audio::LoudnessCacheName), {}, posted.post());
    EXPECT_EQ(restarted.gain(dir.file("a.mp3")), 7);
}

TEST(ClipLoudnessTest, SettingsDefaultsAndLimits)
{
    test::TempDir dir;
    storage::Settings settings(dir.file("Duro.ini"));
    EXPECT_EQ(audio::readLoudnessChoice(settings).targetLufs, -18.0);
    EXPECT_TRUE(audio::readLoudnessChoice(settings).normalise);
    EXPECT_TRUE(audio::readLoudnessChoice(settings).skipSilence);
    // The target is held between -30 and -10: -5 becomes -10 and -99 becomes -30. Text that is no
    // number reads as 0 and so ends at -10, not at the default of -18. An empty switch reads as
    // on.
    struct Case {
        const char *on, *target, *skip;
        LoudnessChoice expected;
    } cases[] = {
        {"0", "-23", "0", {false, -23, false}},
        {"1", "-5", "1", {true, -10, true}},
        {"", "-99", "", {true, -30, true}},
        {"1", "abc", "0", {true, -10, false}}, // not a number reads as 0
    };
    for (const Case& c : cases) {
        settings.setText(storage::keys::LoudnessOn, c.on);
        settings.setText(storage::keys::LoudnessTarget, c.target);
        settings.setText(storage::keys::SkipSilence, c.skip);
        const auto got = audio::readLoudnessChoice(settings);
        EXPECT_EQ(got.normalise, c.expected.normalise) << c.on << c.target << c.skip;
        EXPECT_EQ(got.targetLufs, c.expected.targetLufs) << c.on << c.target << c.skip;
        EXPECT_EQ(got.skipSilence, c.expected.skipSilence) << c.on << c.target << c.skip;
    }
    // Each of the three values differs from what the last row left behind, so a field that was not
    // written would show.
    audio::writeLoudnessChoice(settings, {false, -25, true});
    const auto back = audio::readLoudnessChoice(settings);
    EXPECT_EQ(back.normalise, false);
    EXPECT_EQ(back.targetLufs, -25);
    EXPECT_EQ(back.skipSilence, true);
}

// Numbers are shown to one decimal: 110250 frames at 44100 Hz are 2.5 s, and a peak of -3.05 shows
// as -3.1. A loudness of -0.04 must read 0.0 without a minus sign, and only a gain above 0 gets a
// plus sign.
TEST(ClipLoudnessTest, TheToolTipSaysWhatWasMeasured)
{
    struct Case {
        std::optional<ClipMeasure> measure;
        int gain;
        const char* expected;
    } cases[] = {
        {std::nullopt, 0, "响度：尚未测量\n增益 0 dB"},
        {measured(-20.34, -3.05, 0, 100, 110250), 2, "时长 2.5 秒\n响度 -20.3 LUFS，峰值 -3.1 dBTP\n增益 +2 dB"},
        {[] { auto m = measured(0, 0, 0, 0, 4410); m.loudness.reset(); m.truePeak.reset(); return m; }(), -3,
         "时长 0.1 秒\n响度 无（太短或太轻）\n增益 -3 dB"},
        {measured(-0.04, 0.5, 0, 100, 44100), 0, "时长 1.0 秒\n响度 0.0 LUFS，峰值 0.5 dBTP\n增益 0 dB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audio::clipSummary(c.measure, c.gain), c.expected);
}
