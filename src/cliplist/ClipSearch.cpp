/*
 * Turns a name into a key of lowered characters with their Latin readings, and matches typed text
 * against it by walking the name once while tracking which lengths of the text are matched so far.
 * ClipSearch keeps the keys in a map by name and lets each row point at its map entry, so a
 * keystroke reads pinyin only for names that have no key yet. The row pointers depend on the map
 * entries, so both are dropped together.
 */
#include "cliplist/ClipSearch.h"

#include "platform/Pinyin.h"

#include <algorithm>

namespace tarno::cliplist {
namespace {

bool isBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x3000; }

char32_t lowered(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

// Does `text` from `at` start with `latin`? `anyStart` says how much of `latin`
// must be there: all of it, or (for a syllable) any start of it.
template <typename Reached>
void consume(std::u32string_view text, size_t at, const std::string& latin, bool anyStart, Reached reached)
{
    // With latin "ni" and the text "nihao" from 0, `anyStart` reports 1 and then 2, while a whole
    // match reports 2 alone.
    size_t k = 0;
    while (k < latin.size() && at + k < text.size()
           && text[at + k] == static_cast<char32_t>(static_cast<unsigned char>(latin[k]))) {
        ++k;
        if (anyStart)
            reached(at + k);
    }
    if (!anyStart && k == latin.size())
        reached(at + k);
}

} // namespace

SearchKey searchKeyOf(std::string_view name, platform::Pinyin& pinyin)
{
    SearchKey key;
    for (platform::CharacterReading& r : pinyin.read(name)) {
        if (isBlank(r.character))
            continue;
        key.push_back({lowered(r.character), r.han, std::move(r.latin)});
    }
    return key;
}

std::u32string searchTextOf(std::string_view typed, platform::Pinyin& pinyin)
{
    std::u32string text;
    for (const platform::CharacterReading& r : pinyin.read(typed)) {
        if (isBlank(r.character))
            continue;
        if (r.han || r.latin.empty())
            text += lowered(r.character);
        else
            for (char c : r.latin.front())
                text += static_cast<char32_t>(static_cast<unsigned char>(c));
    }
    return text;
}

bool searchKeyHas(const SearchKey& name, std::u32string_view text)
{
    const size_t n = text.size();
    if (n == 0)
        return true;
    // reach[o]: some run of characters ending at the previous one took the
    // first o characters of the text. A run may start at any character.
    thread_local std::vector<unsigned char> reach, next;
    reach.assign(n + 1, 0);
    next.assign(n + 1, 0);
    reach[0] = 1;
    bool found = false;
    const auto reached = [&](size_t o) {
        next[o] = 1;
        found = found || o == n;
    };
    // For 你好 read as "ni" and "hao", the text "nihao" goes like this: 你 reaches 1 and 2, then 好
    // goes on from 2 and reaches 3, 4 and 5, which is n.
    for (const SearchUnit& unit : name) {
        std::fill(next.begin(), next.end(), 0);
        for (size_t o = 0; o < n; ++o) {
            if (!reach[o])
                continue;
            if (text[o] == unit.character)
                reached(o + 1);
            for (const std::string& latin : unit.latin)
                consume(text, o, latin, unit.han, reached);
        }
        if (found)
            return true;
        std::swap(reach, next);
        // Length 0 stays open so that a run can also begin at the next character.
        reach[0] = 1;
    }
    return false;
}

ClipSearch::ClipSearch(const ClipList& l, platform::Pinyin& p) : list(l), pinyin(p) {}

void ClipSearch::setQuery(std::string_view query)
{
    typed = std::string(query);
    text = searchTextOf(typed, pinyin);
    // Names of rows long gone are forgotten now and then.
    if (keys.size() > 2 * static_cast<size_t>(list.rowCount()) + 256) {
        // The entries of rowKeys point into keys, so clearing keys alone would leave them
        // dangling.
        keys.clear();
        rowKeys.clear();
        prepared = 0;
    }
}

const SearchKey& ClipSearch::keyOf(int row)
{
    if (rowKeys.size() != static_cast<size_t>(list.rowCount()))
        rowKeys.resize(static_cast<size_t>(list.rowCount()), nullptr);
    const std::string& name = list.row(row)->name;
    auto& slot = rowKeys[static_cast<size_t>(row)];
    if (slot && slot->first == name)
        return slot->second;
    auto known = keys.find(name);
    if (known == keys.end())
        known = keys.emplace(name, searchKeyOf(name, pinyin)).first;
    // An unordered_map leaves its elements in place when it rehashes, so this pointer outlives
    // later inserts.
    slot = &*known;
    return known->second;
}

bool ClipSearch::shows(int row)
{
    if (!list.row(row))
        return false;
    return text.empty() || searchKeyHas(keyOf(row), text);
}

int ClipSearch::prepare(int count)
{
    int read = 0;
    if (prepared >= list.rowCount())
        prepared = 0;
    for (; prepared < list.rowCount() && read < count; ++prepared) {
        const size_t before = keys.size();
        keyOf(prepared);
        // Two rows with the same name cost one reading, and rows whose name is known are passed
        // without using up `count`.
        read += keys.size() != before ? 1 : 0;
    }
    return read;
}

} // namespace tarno::cliplist
