// Pinyin through ICU's transliterators: "Han-Latin" for runs of Chinese
// characters (it reads some phrases as a whole, which is how it tells the
// readings of a polyphonic character apart), and NFKC with Latin-ASCII for
// everything else. Both are slow next to a table look-up, about 5 µs a
// character, so every run and character read is remembered.

#include "platform/Pinyin.h"
#include "platform/TextCodec.h"
#include "platform/ThreadPriority.h"

#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <thread>
#include <unordered_map>

namespace tarno::platform {
namespace {

constexpr char32_t Replacement = 0xFFFD;
// Tone marks go, the diaeresis of ü stays so that "v" can stand for it.
constexpr const char* HanRules = "Han-Latin; NFD; [\\u0300\\u0301\\u0304\\u030C] Remove; NFC; Lower";
constexpr const char* FoldRules = "NFKC; Latin-ASCII; Lower";

bool isHan(char32_t c)
{
    UErrorCode error = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &error) == USCRIPT_HAN && U_SUCCESS(error);
}

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::vector<std::pair<char32_t, size_t>> decode(std::string_view text)
{
    std::vector<std::pair<char32_t, size_t>> out; // character, its offset
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = utf8CharacterLength(text.substr(at));
        if (length == 0) {
            out.emplace_back(Replacement, at++);
            continue;
        }
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
        char32_t c = length == 1 ? byte(0) : byte(0) & (0x7F >> length);
        for (size_t i = 1; i < length; ++i)
            c = (c << 6) | (byte(i) & 0x3F);
        out.emplace_back(c, at);
        at += length;
    }
    return out;
}

// "nü" → {"nu", "nv"}; anything else but lowercase letters → none.
std::vector<std::string> syllable(const std::string& piece)
{
    static const std::string umlaut = "\xC3\xBC"; // ü
    std::string plain, typed;
    bool withUmlaut = false;
    for (size_t i = 0; i < piece.size();) {
        if (piece.compare(i, umlaut.size(), umlaut) == 0) {
            plain += 'u';
            typed += 'v';
            withUmlaut = true;
            i += umlaut.size();
        } else if (piece[i] >= 'a' && piece[i] <= 'z') {
            plain += piece[i];
            typed += piece[i];
            ++i;
        } else {
            return {}; // left as it was: the rules have no reading for it
        }
    }
    if (plain.empty())
        return {};
    if (withUmlaut)
        return {plain, typed};
    return {plain};
}

class IcuPinyin : public Pinyin {
public:
    // Compiling the Han-Latin rules takes some 75 ms, once a process: ICU
    // keeps them compiled for every later transliterator. A worker does it
    // now, so that the first name read on the UI thread does not wait.
    IcuPinyin()
        : warming([] {
              lowerThisThreadPriority();
              for (const char* id : {HanRules, FoldRules}) {
                  UErrorCode error = U_ZERO_ERROR;
                  delete icu::Transliterator::createInstance(id, UTRANS_FORWARD, error);
              }
          })
    {
    }
    ~IcuPinyin() override { warming.join(); }

    std::vector<CharacterReading> read(std::string_view utf8) override
    {
        const auto characters = decode(utf8);
        std::vector<CharacterReading> out;
        out.reserve(characters.size());
        for (size_t i = 0; i < characters.size();) {
            const char32_t c = characters[i].first;
            if (!isHan(c)) {
                out.push_back({c, false, other(c)});
                ++i;
                continue;
            }
            size_t end = i;
            while (end < characters.size() && isHan(characters[end].first))
                ++end;
            const size_t to = end < characters.size() ? characters[end].second : utf8.size();
            const auto& readings = hanRun(utf8.substr(characters[i].second, to - characters[i].second), end - i);
            for (size_t k = i; k < end; ++k)
                out.push_back({characters[k].first, true, readings[k - i]});
            i = end;
        }
        return out;
    }

private:
    icu::Transliterator* transliterator(std::unique_ptr<icu::Transliterator>& slot, bool& tried, const char* id)
    {
        if (!tried) {
            tried = true;
            UErrorCode error = U_ZERO_ERROR;
            slot.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, error));
            if (U_FAILURE(error))
                slot.reset();
        }
        return slot.get();
    }

    std::string transliterate(icu::Transliterator* t, const icu::UnicodeString& text)
    {
        icu::UnicodeString s = text;
        t->transliterate(s);
        std::string out;
        s.toUTF8String(out);
        return out;
    }

    // The readings of `count` Chinese characters in a row, read together so
    // that the rules see the phrase; one by one where the syllables would
    // not line up with the characters.
    const std::vector<std::vector<std::string>>& hanRun(std::string_view run, size_t count)
    {
        auto known = runs.find(std::string(run));
        if (known != runs.end())
            return known->second;
        std::vector<std::vector<std::string>> readings(count);
        icu::Transliterator* t = transliterator(han, triedHan, HanRules);
        if (t) {
            const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(run.data(), static_cast<int32_t>(run.size())));
            std::vector<std::string> pieces;
            const std::string whole = transliterate(t, text);
            for (size_t from = 0; from <= whole.size();) {
                const size_t blank = std::min(whole.find(' ', from), whole.size());
                if (blank > from)
                    pieces.push_back(whole.substr(from, blank - from));
                from = blank + 1;
            }
            if (pieces.size() == count) {
                for (size_t k = 0; k < count; ++k)
                    readings[k] = syllable(pieces[k]);
            } else {
                for (int32_t k = 0, index = 0; k < text.length(); k = text.moveIndex32(k, 1), ++index)
                    readings[static_cast<size_t>(index)] = syllable(transliterate(t, icu::UnicodeString(text.char32At(k))));
            }
        }
        return runs.emplace(std::string(run), std::move(readings)).first->second;
    }

    const std::vector<std::string>& other(char32_t c)
    {
        auto known = others.find(c);
        if (known != others.end())
            return known->second;
        std::vector<std::string> latin;
        if (c < 0x80) {
            char a = static_cast<char>(c);
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (isAsciiAlnum(a))
                latin.emplace_back(1, a);
        } else if (c != Replacement) {
            if (icu::Transliterator* t = transliterator(fold, triedFold, FoldRules)) {
                const std::string s = transliterate(t, icu::UnicodeString(static_cast<UChar32>(c)));
                if (!s.empty() && std::all_of(s.begin(), s.end(), isAsciiAlnum))
                    latin.push_back(s);
            }
        }
        return others.emplace(c, std::move(latin)).first->second;
    }

    std::thread warming;
    std::unique_ptr<icu::Transliterator> han, fold;
    bool triedHan = false, triedFold = false;
    std::unordered_map<std::string, std::vector<std::vector<std::string>>> runs;
    std::unordered_map<char32_t, std::vector<std::string>> others;
};

} // namespace

std::unique_ptr<Pinyin> makePinyin() { return std::make_unique<IcuPinyin>(); }

} // namespace tarno::platform
