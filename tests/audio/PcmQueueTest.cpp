// The queued stream as the live microphone feeds it: small pieces on the
// microphone's clock, taken in refills on the output's, simulated in time so
// an hour's drift fits into a test.

#include "audio/engine/PcmQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using tarno::audio::engine::PcmQueue;

namespace {

constexpr int Rate = 48000;
constexpr std::size_t Piece = 120;  // 2.5 ms, as the live capture hands over
constexpr std::size_t Refill = 96;  // 2 ms, as the server asks
constexpr std::size_t Steady = 72;  // the least margin held
constexpr std::size_t Lead = 240;   // 5 ms of silence before the first piece
constexpr std::size_t MaxWaiting = 24;

struct Feeding {
    const char* name;
    double feederPpm;       // the microphone's clock against the output's
    std::size_t burst;      // pieces that come together
    std::size_t leadFrames; // silence before the first piece
    int seconds;
};

struct Heard {
    std::size_t dryAfterSettling = 0;  // refills the queue could not fill
    std::size_t deepestAfterSettling = 0;
    double worstStep = 0; // the largest departure from the tone's course
};

// A 441 Hz tone at 0.3 cut into pieces; the output's left channel is
// checked against the tone's own recurrence, which a dropped piece or a hole
// breaks and a frame left out or played twice barely bends.
Heard feed(const Feeding& f, std::size_t steady)
{
    PcmQueue queue;
    queue.holdSteady(steady, Rate);
    const double w = 2 * M_PI * 441.0 / Rate;
    const double recur = 2 * std::cos(w);
    const double piecePeriod = double(Piece) / (Rate * (1 + f.feederPpm * 1e-6)); // seconds
    const double refillPeriod = double(Refill) / Rate;
    const double settled = 5.0;

    Heard h;
    std::size_t said = 0;
    std::size_t piecesSaid = 0;
    double nextPiece = 0;
    double nextRefill = refillPeriod / 3;
    std::vector<float> out(Refill * 2);
    std::vector<float> heard;
    bool started = false;
    while (nextRefill < f.seconds) {
        if (nextPiece <= nextRefill) {
            // A burst is handed over when its last piece is recorded.
            for (std::size_t b = 0; b < f.burst; ++b) {
                std::vector<float> block(Piece * 2);
                for (std::size_t i = 0; i < Piece; ++i)
                    block[2 * i] = block[2 * i + 1] = float(0.3 * std::sin(w * double(said + i)));
                said += Piece;
                queue.push(std::move(block), piecesSaid == 0 ? f.leadFrames : 0, MaxWaiting);
                ++piecesSaid;
            }
            nextPiece += piecePeriod * double(f.burst);
            continue;
        }
        std::fill(out.begin(), out.end(), 0.0f);
        const std::size_t covered = queue.mixInto(out.data(), Refill);
        if (nextRefill > settled) {
            if (covered < Refill)
                ++h.dryAfterSettling;
            h.deepestAfterSettling = std::max(h.deepestAfterSettling, queue.depth());
        }
        for (std::size_t i = 0; i < Refill; ++i) {
            started = started || out[2 * i] != 0.0f;
            if (started)
                heard.push_back(out[2 * i]);
        }
        nextRefill += refillPeriod;
    }
    for (std::size_t i = 2; i < heard.size(); ++i)
        h.worstStep = std::max(h.worstStep, std::abs(heard[i] - recur * heard[i - 1] + heard[i - 2]));
    return h;
}

const Feeding Feedings[] = {
    {"the same clock", 0, 1, Lead, 30},
    {"a microphone 0.1 % fast, for a minute", 1000, 1, Lead, 60},
    {"a microphone 0.1 % slow, for a minute", -1000, 1, Lead, 60},
    {"pieces in bursts of four", 0, 4, Lead, 30},
    {"a long lead of silence at the start", 0, 1, 35 * Rate / 1000, 30},
};

} // namespace

TEST(PcmQueueHeldSteady, KeepsTheDelayShortAndTheToneWholeWhateverTheClocksDo)
{
    for (const Feeding& f : Feedings) {
        SCOPED_TRACE(f.name);
        const Heard h = feed(f, Steady);
        EXPECT_EQ(h.dryAfterSettling, 0u);
        // The margin's band, one burst and a refill: never the drift's total.
        EXPECT_LE(h.deepestAfterSettling, 2 * Steady + f.burst * Piece + Refill + Piece);
        // A frame left out or played twice bends the tone by about 0.017.
        EXPECT_LT(h.worstStep, 0.04);
    }
}

// Without the hold, the same feeders run dry or drop pieces: what the hold
// is for.
TEST(PcmQueueHeldSteady, UnheldAFastMicrophoneGrowsTheDelayAndASlowOneRunsDry)
{
    const Heard fast = feed(Feedings[1], 0);
    EXPECT_GT(fast.deepestAfterSettling, 1000u);
    const Heard slow = feed(Feedings[2], 0);
    EXPECT_GT(slow.dryAfterSettling, 0u);
    EXPECT_GT(slow.worstStep, 0.1);
}
