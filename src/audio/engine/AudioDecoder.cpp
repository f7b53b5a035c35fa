/*
 * Turns the bytes of a sound file into stereo float frames at one output rate. openDecoder sniffs
 * the container and opens a FrameSource on libsndfile or libmpg123, which delivers frames in its
 * own rate and channel count. StereoDecoder pulls blocks from it, mixes them down to two clamped
 * channels, resamples when the rates differ and hands the result out in whatever portions the
 * caller asks for. The source may change its rate between two reads, so the rate is looked at
 * again after each block. decodeImage runs the same path in one go for a sound held in memory.
 */
#include "audio/engine/AudioDecoder.h"

#include "audio/engine/AudioFormat.h"

#include <mpg123.h>
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarno::audio::engine {
namespace {

constexpr std::size_t BlockFrames = 4096;
// 1/sqrt(2): a channel sent to both sides at this gain keeps its power, as 0.5 + 0.5 = 1.
constexpr float MinusThreeDb = 0.70710678f;

// Frames in the source's own rate and channel count.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Interleaved float frames; 0 at the end. A stream whose rate changes
    // midway changes `rate` between two calls: the frames of one call all
    // have the rate that holds once it returns.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    int rate = 0;
    int channels = 0;
    // One role per channel when there are more than two; left empty for mono and stereo, which
    // toStereo handles without gains.
    std::vector<ChannelRole> roles;
};

// --- libsndfile ---

sf_count_t vioLength(void* user) { return static_cast<sf_count_t>(static_cast<SourceCursor*>(user)->source->size()); }
// The `user` pointer in these callbacks is the SourceCursor given to the library on opening, so
// each open file keeps its own read position.
sf_count_t vioSeek(sf_count_t offset, int whence, void* user)
{
    return static_cast<SourceCursor*>(user)->seek(offset, whence);
}
sf_count_t vioRead(void* ptr, sf_count_t count, void* user)
{
    // A negative count must not reach the cast, where it would become an enormous size.
    return count <= 0 ? 0 : static_cast<sf_count_t>(static_cast<SourceCursor*>(user)->read(ptr, static_cast<std::size_t>(count)));
}
// The table needs a write entry, but files are opened with SFM_READ; it reports that nothing was
// written.
sf_count_t vioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t vioTell(void* user) { return static_cast<sf_count_t>(static_cast<SourceCursor*>(user)->position); }

// Folds libsndfile's many speaker positions into the few roles the downmix knows; height and side
// speakers join the surround of their side.
ChannelRole roleOf(int map)
{
    switch (map) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
        return ChannelRole::Left;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
        return ChannelRole::Right;
    case SF_CHANNEL_MAP_LFE:
        return ChannelRole::Lfe;
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return ChannelRole::LeftSurround;
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return ChannelRole::RightSurround;
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
    case SF_CHANNEL_MAP_MONO:
        return ChannelRole::Centre;
    // Rear centre and positions not listed here go to both sides, so an unusual channel is still
    // heard.
    default:
        return ChannelRole::CentreSurround;
    }
}

// Accepts a file by both halves of libsndfile's format word: the container must be on the list and
// the coding inside must not be a compressed one from the second list. The byte-order bits are
// masked away and play no part.
bool sndfileContainer(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_W64:
    case SF_FORMAT_CAF:
    case SF_FORMAT_FLAC:
        break;
    default:
        return false;
    }
    // Compressed streams libsndfile itself hands to other decoders stay out.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return false;
    default:
        return true;
    }
}

class SndfileSource final : public FrameSource {
public:
    static std::unique_ptr<SndfileSource> open(const Sniffed& s, DecodeStatus& why)
    {
        // The constructor is private, so std::make_unique cannot reach it. The object lives on the
        // heap because libsndfile keeps the address of `cursor`, which must stay put until the
        // file is closed.
        auto f = std::unique_ptr<SndfileSource>(new SndfileSource(s.view));
        // libsndfile expects a zeroed format field when it opens a file for reading.
        SF_INFO info{};
        f->file = sf_open_virtual(&io, SFM_READ, &info, &f->cursor);
        // The library may open more than is wanted here; returning then destroys `f`, which closes
        // the file again.
        if (!f->file || !sndfileContainer(info.format)) {
            why = DecodeStatus::NotAudio;
            return nullptr;
        }
        if (!acceptableFormat(info.samplerate, info.channels)) {
            why = DecodeStatus::Refused;
            return nullptr;
        }
        f->rate = info.samplerate;
        f->channels = info.channels;
        // A frameLimit of 0 means no limit, stored as the largest 64-bit value so that read needs
        // no special case.
        f->left = s.frameLimit > 0 ? s.frameLimit : std::uint64_t(-1);
        if (info.channels > 2) {
            std::vector<int> map(static_cast<std::size_t>(info.channels));
            // The size is passed in bytes, not entries. A file that carries no channel map gets
            // the usual order for its channel count; either way there is one role per channel,
            // which toStereo relies on.
            if (sf_command(f->file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)))
                == SF_TRUE) {
                for (int m : map)
                    f->roles.push_back(roleOf(m));
            } else {
                f->roles = defaultChannelRoles(info.channels);
            }
        }
        return f;
    }
    ~SndfileSource() override
    {
        if (file)
            sf_close(file);
    }

    std::size_t read(float* out, std::size_t frames) override
    {
        // With 1000 frames left, a request for 4096 becomes 1000 and the one after it returns 0,
        // whatever data follows in the file.
        frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames, left));
        if (frames == 0)
            return 0;
        // The readf call counts frames, not samples, so `out` must hold frames * channels floats.
        const sf_count_t got = sf_readf_float(file, out, static_cast<sf_count_t>(frames));
        if (got <= 0)
            return 0;
        left -= static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }

private:
    explicit SndfileSource(std::shared_ptr<const ByteSource> view) : cursor{std::move(view), 0} {}
    // One table serves all open files, since it holds no state of its own.
    static inline SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
    SourceCursor cursor;
    SNDFILE* file = nullptr;
    // Frames that may still be read; runs down to 0.
    std::uint64_t left = 0;
};

// --- libmpg123 ---

// How far the decoder searches for the next frame after one it could not
// follow: a few frames' worth. Without a bound, two valid frames followed
// by megabytes of junk were searched to the end inside a single read, and
// the first reads happen where a clip starts. Junk between frames is a few
// bytes in real files; ID3 tags between joined files are skipped by their
// length, not searched.
constexpr long MpegResyncBytes = 16 * 1024;

mpg123_ssize_t mpgRead(void* user, void* out, size_t n)
{
    return static_cast<mpg123_ssize_t>(static_cast<SourceCursor*>(user)->read(out, n));
}
off_t mpgSeek(void* user, off_t offset, int whence)
{
    return static_cast<off_t>(static_cast<SourceCursor*>(user)->seek(offset, whence));
}

// Reads MPEG audio through libmpg123, always as two float channels. Unlike SndfileSource its rate
// can change on the way, because joined files are played through to the end of the data.
class MpegSource final : public FrameSource {
public:
    static std::unique_ptr<MpegSource> open(const Sniffed& s, DecodeStatus& why)
    {
        // Set first, so that each early return below reports NotAudio unless it says otherwise.
        why = DecodeStatus::NotAudio;
        auto m = std::unique_ptr<MpegSource>(new MpegSource(s.view));
        int err = MPG123_OK;
        m->handle = mpg123_new(nullptr, &err);
        if (!m->handle)
            return nullptr;
        // Gapless: the encoder's delay and padding from the LAME tag are
        // trimmed. The stream is read until the data ends, whatever the
        // tag says its length is, so joined files play whole. A lone frame
        // is decoded without the look at a next header that otherwise
        // confirms the first one (sniffing did that).
        const long readahead = s.singleMpegFrame ? MPG123_NO_READAHEAD : 0;
        mpg123_param(m->handle, MPG123_FLAGS,
                     MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_FORCE_STEREO | readahead, 0);
        mpg123_param(m->handle, MPG123_RESYNC_LIMIT, MpegResyncBytes, 0);
        // Every rate MPEG has, each at its own rate: a joined file whose
        // second part has another rate goes on at that rate, and the one
        // resampler converts it like the rest (the decoder's own coarse
        // resampling stays off).
        mpg123_format_none(m->handle);
        const long* rates = nullptr;
        std::size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        // After the list was emptied, only stereo float is allowed at each rate, which fixes the
        // frame size that read counts with.
        for (std::size_t i = 0; i < rateCount; ++i)
            mpg123_format(m->handle, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
        // The callbacks have to be in place before the handle is opened on them. No cleanup
        // callback is given, since the cursor belongs to this object.
        if (mpg123_replace_reader_handle(m->handle, mpgRead, mpgSeek, nullptr) != MPG123_OK
            || mpg123_open_handle(m->handle, &m->cursor) != MPG123_OK)
            return nullptr;
        long rate = 0;
        int channels = 0, encoding = 0;
        // This makes the library find the first frame, so data without a usable one fails here and
        // not in the middle of playing.
        if (mpg123_getformat(m->handle, &rate, &channels, &encoding) != MPG123_OK)
            return nullptr;
        if (!acceptableFormat(rate, channels)) {
            why = DecodeStatus::Refused;
            return nullptr;
        }
        m->rate = static_cast<int>(rate);
        // MPG123_FORCE_STEREO doubles a mono file into both channels, so two is right whatever the
        // file holds.
        m->channels = 2;
        why = DecodeStatus::Ok;
        return m;
    }
    ~MpegSource() override
    {
        // The handle is null when mpg123_new failed, and still set when open gave up later; both
        // end here.
        if (handle) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }

    std::size_t read(float* out, std::size_t frames) override
    {
        // A rate found at the end of the last call takes effect now, together with the first
        // frames that have it.
        if (nextRate > 0) {
            rate = nextRate;
            nextRate = 0;
        }
        if (ended)
            return 0;
        // libmpg123 counts in bytes: 4096 frames are 4096 * 2 * 4 = 32768.
        const std::size_t want = frames * 2 * sizeof(float);
        std::size_t filled = 0;
        int idle = 0;
        while (filled < want) {
            std::size_t done = 0;
            const int r = mpg123_read(handle, reinterpret_cast<unsigned char*>(out) + filled, want - filled, &done);
            // Data can come along with a return code other than MPG123_OK, so it is counted before
            // the code is looked at.
            filled += done;
            // Counts calls in a row that brought no data. At 64 the stream is taken as ended, so
            // input that makes no progress cannot hold this loop forever.
            idle = done > 0 ? 0 : idle + 1;
            if (r == MPG123_NEW_FORMAT && idle < 64) {
                long newRate = 0;
                int channels = 0, encoding = 0;
                if (mpg123_getformat(handle, &newRate, &channels, &encoding) != MPG123_OK
                    || !acceptableFormat(newRate, channels)) {
                    // The new part cannot be played, but frames already in `out` are still
                    // returned.
                    ended = true;
                    break;
                }
                if (newRate != rate) {
                    // One call must not mix rates. If 1000 frames at 44100 Hz are in `out` when a
                    // 22050 Hz part begins, those 1000 are returned under the old rate and the
                    // next call switches.
                    if (filled > 0) {
                        nextRate = static_cast<int>(newRate); // what follows comes with the next call
                        break;
                    }
                    // Nothing has been delivered in this call yet, so all of it can have the new
                    // rate.
                    rate = static_cast<int>(newRate);
                }
                continue;
            }
            if (r == MPG123_OK && idle < 64)
                continue;
            ended = true; // done, or an error we cannot read past
            break;
        }
        return filled / (2 * sizeof(float));
    }

private:
    explicit MpegSource(std::shared_ptr<const ByteSource> view) : cursor{std::move(view), 0} {}
    SourceCursor cursor;
    mpg123_handle* handle = nullptr;
    int nextRate = 0;
    bool ended = false;
};

// --- to stereo at the output rate ---

float clean(float v)
{
    // Tested first because std::clamp lets NaN through, and in the resampler a single NaN would
    // spread to the frames around it. Infinities are caught by the clamp.
    if (std::isnan(v))
        return 0.0f;
    return std::clamp(v, -1.0f, 1.0f);
}

// Produces the final stereo stream. Each block goes from `input` through toStereo into `stereo`,
// through the resampler into `resampled`, and is gathered in `pending`, from which read serves the
// caller. When the rates are equal the resampler step is left out.
class StereoDecoder final : public ClipDecoder {
public:
    StereoDecoder(std::unique_ptr<FrameSource> source, int outRate)
        : source(std::move(source)), outRate(outRate), inRate(this->source->rate), firstRate(inRate),
          ratio(double(outRate) / inRate)
    {
        // Read through the member, as the parameter of the same name was moved from.
        const int ch = this->source->channels;
        for (ChannelRole r : this->source->roles)
            gains.push_back(downmixGains(r));
        input.resize(BlockFrames * static_cast<std::size_t>(ch));
        stereo.resize(BlockFrames * 2);
        if (outRate != inRate)
            startResampler();
    }
    ~StereoDecoder() override
    {
        if (resampler)
            src_delete(resampler);
    }
    // A copy would delete the same resampler state twice.
    StereoDecoder(const StereoDecoder&) = delete;
    StereoDecoder& operator=(const StereoDecoder&) = delete;

    // Equal rates give a ratio of exactly 1.0 and need no resampler; any other ratio without one
    // means that src_new failed. Ask this before the first read.
    bool usable() const { return ratio == 1.0 || resampler; }
    // Stays at the rate the file began with, even after a joined part has changed inRate.
    int sourceRate() const override { return firstRate; }
    int sourceChannels() const override { return source->channels; }

    // Returns fewer frames than asked only when the stream has ended; what is left of a block
    // waits in `pending` for the next call.
    std::size_t read(float* out, std::size_t maxFrames) override
    {
        std::size_t done = 0;
        while (done < maxFrames) {
            // `pending` holds samples while pendingAt counts frames, hence the halves and doubles.
            if (pendingAt < pending.size() / 2) {
                const std::size_t n = std::min(maxFrames - done, pending.size() / 2 - pendingAt);
                std::copy_n(pending.data() + pendingAt * 2, n * 2, out + done * 2);
                pendingAt += n;
                done += n;
                continue;
            }
            // Looked at only when `pending` is used up, so the last block is played in full
            // although `finished` is already set.
            if (finished || !decodeBlock())
                break;
        }
        return done;
    }

private:
    // Fills `pending` with the next output; false at the end.
    bool decodeBlock()
    {
        pending.clear();
        pendingAt = 0;
        // The resampler can take a whole block and give nothing back while its filter fills, so
        // blocks are fed until some output appears or the stream ends.
        while (pending.empty() && !finished) {
            const std::size_t got = source->read(input.data(), BlockFrames);
            const bool last = got == 0;
            // Must follow the read: the rate now set belongs to the frames just delivered. If the
            // switch fails, they are dropped and the stream ends.
            if (source->rate != inRate && !followRate()) {
                finished = true;
                break;
            }
            toStereo(got);
            if (!resampler) {
                // At the end `got` is 0, which leaves `pending` empty and makes decodeBlock return
                // false.
                pending.assign(stereo.begin(), stereo.begin() + static_cast<std::ptrdiff_t>(got * 2));
                finished = last;
                continue;
            }
            SRC_DATA d{};
            d.data_in = stereo.data();
            d.input_frames = static_cast<long>(got);
            // Output rate over input rate, as libsamplerate wants it: 48000 / 44100 is about
            // 1.088.
            d.src_ratio = ratio;
            // The empty last block is still sent through, since this flag is what makes the
            // resampler give out the frames it holds back.
            d.end_of_input = last ? 1 : 0;
            // The resampler may hold frames back; drain until it has taken
            // all input (and, at the end, given out its tail).
            for (;;) {
                d.data_out = resampled.data();
                d.output_frames = static_cast<long>(resampled.size() / 2);
                if (src_process(resampler, &d) != 0) {
                    // Output gathered before the error is still played.
                    finished = true;
                    break;
                }
                // Copied at once, because the next pass writes over `resampled`.
                pending.insert(pending.end(), resampled.begin(), resampled.begin() + d.output_frames_gen * 2);
                d.data_in += d.input_frames_used * 2;
                d.input_frames -= d.input_frames_used;
                // No input taken and no output given means that another pass would change nothing;
                // without this test the loop could spin.
                const bool stuck = d.input_frames_used == 0 && d.output_frames_gen == 0;
                if (last ? d.output_frames_gen == 0 : (d.input_frames == 0 || stuck))
                    break;
            }
            if (last)
                finished = true;
        }
        return !pending.empty();
    }

    void startResampler()
    {
        int err = 0;
        // Two interleaved channels, since the downmix has already happened. A failure leaves a
        // null pointer for usable() or followRate() to find.
        resampler = src_new(SRC_SINC_FASTEST, 2, &err);
        // Room for one block's output plus a margin: from 44100 to 48000 Hz that is 4458 + 64 =
        // 4522 frames. A tighter buffer would only cost more passes, as decodeBlock drains in a
        // loop.
        resampled.resize((static_cast<std::size_t>(BlockFrames * ratio) + 64) * 2);
    }

    // The stream went on at another rate (a joined file): the same
    // resampler carries on at the new ratio, so what it holds back plays.
    bool followRate()
    {
        // Both are updated before startResampler, which sizes its buffer from `ratio`.
        inRate = source->rate;
        ratio = double(outRate) / inRate;
        // A stream that began at the output rate has had no resampler so far. One that returns to
        // that rate keeps its resampler at ratio 1.0, so no held frames are lost.
        if (!resampler)
            startResampler();
        else
            resampled.resize((static_cast<std::size_t>(BlockFrames * ratio) + 64) * 2);
        // src_set_ratio switches at once; left to src_process, the ratio would glide from the old
        // value to the new across the block.
        return resampler && src_set_ratio(resampler, ratio) == 0;
    }

    void toStereo(std::size_t frames)
    {
        const int ch = source->channels;
        for (std::size_t i = 0; i < frames; ++i) {
            const float* f = input.data() + i * static_cast<std::size_t>(ch);
            float l, r;
            if (ch == 1) {
                // Mono goes to both sides at full level, without the centre gain of downmixGains.
                l = r = clean(f[0]);
            } else if (ch == 2) {
                l = clean(f[0]);
                r = clean(f[1]);
            } else {
                l = r = 0.0f;
                for (int c = 0; c < ch; ++c) {
                    const float v = clean(f[c]);
                    // Relies on `gains` having an entry for each channel, which holds because
                    // SndfileSource fills one role per channel above two.
                    l += v * gains[static_cast<std::size_t>(c)].left;
                    r += v * gains[static_cast<std::size_t>(c)].right;
                }
                // Channels add up: left and centre both at 1.0 give 1.707, which is cut back to
                // 1.0.
                l = std::clamp(l, -1.0f, 1.0f);
                r = std::clamp(r, -1.0f, 1.0f);
            }
            stereo[i * 2] = l;
            stereo[i * 2 + 1] = r;
        }
    }

    // Declared ahead of the rates and the ratio, since members are initialised in this order and
    // those are worked out from it.
    std::unique_ptr<FrameSource> source;
    int outRate;
    int inRate;
    int firstRate;
    double ratio;
    std::vector<DownmixGains> gains;
    // Null for as long as the stream has been at the output rate.
    SRC_STATE* resampler = nullptr;
    std::vector<float> input, stereo, resampled, pending;
    std::size_t pendingAt = 0;
    bool finished = false;
};

} // namespace

// Left and right share of one source channel in the mix. Fronts pass unchanged on their own side,
// surrounds go 3 dB lower to theirs, and centre channels go 3 dB lower to both.
DownmixGains downmixGains(ChannelRole role)
{
    switch (role) {
    case ChannelRole::Left:
        return {1.0f, 0.0f};
    case ChannelRole::Right:
        return {0.0f, 1.0f};
    case ChannelRole::Centre:
    case ChannelRole::CentreSurround:
        return {MinusThreeDb, MinusThreeDb};
    case ChannelRole::LeftSurround:
        return {MinusThreeDb, 0.0f};
    case ChannelRole::RightSurround:
        return {0.0f, MinusThreeDb};
    case ChannelRole::Lfe:
        // The bass effects channel is left out of the stereo mix.
        break;
    }
    return {0.0f, 0.0f};
}

// Assumed speaker order for files that do not state one. Each list has exactly `channels` entries,
// as toStereo indexes by channel.
std::vector<ChannelRole> defaultChannelRoles(int channels)
{
    using R = ChannelRole;
    switch (channels) {
    case 1:
        return {R::Centre};
    case 2:
        return {R::Left, R::Right};
    case 3:
        return {R::Left, R::Right, R::Centre};
    case 4:
        return {R::Left, R::Right, R::LeftSurround, R::RightSurround};
    case 5:
        return {R::Left, R::Right, R::Centre, R::LeftSurround, R::RightSurround};
    case 6:
        return {R::Left, R::Right, R::Centre, R::Lfe, R::LeftSurround, R::RightSurround};
    case 7:
        return {R::Left, R::Right, R::Centre, R::Lfe, R::CentreSurround, R::LeftSurround, R::RightSurround};
    case 8:
        // The two surround pairs of an eight-channel file both fold into the same two roles.
        return {R::Left, R::Right, R::Centre, R::Lfe, R::LeftSurround, R::RightSurround, R::LeftSurround,
                R::RightSurround};
    default:
        // For more than eight channels nothing is assumed about position, so each goes to both
        // sides; the max keeps a negative count from turning into a huge size.
        return std::vector<ChannelRole>(static_cast<std::size_t>(std::max(channels, 0)), R::CentreSurround);
    }
}

std::unique_ptr<ClipDecoder> openDecoder(const std::shared_ptr<const ByteSource>& source, int outRate, DecodeStatus* why)
{
    DecodeStatus status = DecodeStatus::NotAudio;
    // Returns a null pointer so that a failure can be reported and returned in one statement;
    // `why` may be null.
    auto report = [&](DecodeStatus s) {
        if (why)
            *why = s;
        return nullptr;
    };
    if (!source)
        return report(DecodeStatus::Missing);
    // A rate below 1 would give a resampling ratio of zero or less.
    if (outRate < 1)
        return report(DecodeStatus::NotAudio);
    const Sniffed s = sniff(source);
    std::unique_ptr<FrameSource> frames;
    switch (s.kind) {
    case Container::Unknown:
        return report(DecodeStatus::NotAudio);
    case Container::Refused:
        return report(DecodeStatus::Refused);
    case Container::Sndfile:
        frames = SndfileSource::open(s, status);
        break;
    case Container::Mpeg:
        frames = MpegSource::open(s, status);
        break;
    }
    // The open call has put its reason into `status`, which is passed on.
    if (!frames)
        return report(status);
    auto decoder = std::make_unique<StereoDecoder>(std::move(frames), outRate);
    if (!decoder->usable())
        return report(DecodeStatus::NotAudio);
    if (why)
        *why = DecodeStatus::Ok;
    return decoder;
}

// Decodes a sound held in memory, up to maxFrames, into one vector. Reaching the limit is no
// error: the status stays Ok and the rest is not decoded.
DecodedImage decodeImage(const void* data, std::size_t length, int outRate, std::size_t maxFrames)
{
    DecodedImage out;
    if (!data || length == 0) {
        out.status = DecodeStatus::NotAudio;
        return out;
    }
    auto decoder = openDecoder(memorySource(data, length), outRate, &out.status);
    if (!decoder)
        return out;
    out.sourceRate = decoder->sourceRate();
    out.sourceChannels = decoder->sourceChannels();
    std::vector<float> block(BlockFrames * 2);
    while (out.frames() < maxFrames) {
        // The last request is cut to fit: with a limit of 5000 frames the reads ask for 4096 and
        // then 904.
        const std::size_t n = decoder->read(block.data(), std::min(BlockFrames, maxFrames - out.frames()));
        if (n == 0)
            break;
        out.stereo.insert(out.stereo.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * 2));
    }
    // Headers that open properly can still lead to no frames at all, which counts as not audio.
    if (out.stereo.empty())
        out.status = DecodeStatus::NotAudio;
    return out;
}

} // namespace tarno::audio::engine
