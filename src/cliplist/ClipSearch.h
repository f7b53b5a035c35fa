#pragma once
// Finding clips by their names as the user types: case-blind, by any part
// of the name, and for Chinese characters by pinyin as well, whole ("nihao"
// for 你好) or by first letters ("nh"), mixed freely with the name's own
// letters, digits and characters ("lol开" and "kc2" both find "LOL开场2").
// Blanks count for nothing, in the name and in what is typed.
//
// Searching looks at the rows and never changes them. UI thread only.

#include "cliplist/ClipList.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarno::platform {
class Pinyin;
}

namespace tarno::cliplist {

// One character of a name as the search sees it.
struct SearchUnit {
    char32_t character = 0;         // A-Z lowered
    bool han = false;               // a Chinese character: any start of a syllable finds it
    std::vector<std::string> latin; // its pinyin syllables, or its Latin form ("ss" for ß)
};
using SearchKey = std::vector<SearchUnit>;

// The key of a name, read once: reading pinyin is slow next to matching.
SearchKey searchKeyOf(std::string_view name, platform::Pinyin& pinyin);
// What the user typed, as it is matched: lowered, Latin forms of letters
// ("Ａ" is "a"), Chinese characters as they are, blanks left out.
std::u32string searchTextOf(std::string_view typed, platform::Pinyin& pinyin);

// True when `text` (from searchTextOf) runs through consecutive characters of
// the name: each takes its own character, or for a Chinese character a start
// of one of its syllables ("n", "ni", "nih" for 你), or for another its whole
// Latin form. Empty text is found in every name.
bool searchKeyHas(const SearchKey& name, std::u32string_view text);

class ClipSearch {
public:
    ClipSearch(const ClipList& list, platform::Pinyin& pinyin);

    void setQuery(std::string_view typed);
    const std::string& query() const { return typed; }
    // Whether the query narrows anything: blanks alone do not.
    bool narrows() const { return !text.empty(); }
    // Whether the row is shown under the query; out of range: false.
    bool shows(int row);
    // Reads the keys of up to `count` rows that have none yet, so that the
    // first keystroke finds them read; returns how many it read.
    int prepare(int count);

private:
    const SearchKey& keyOf(int row);

    const ClipList& list;
    platform::Pinyin& pinyin;
    std::string typed;
    std::u32string text;
    // By name, so that moves, resets and renumbering cost no reading; each
    // row remembers its entry and checks the name before trusting it.
    std::unordered_map<std::string, SearchKey> keys;
    std::vector<const std::pair<const std::string, SearchKey>*> rowKeys;
    int prepared = 0;
};

} // namespace tarno::cliplist
