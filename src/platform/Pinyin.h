#pragma once
// Reading Chinese characters as pinyin, so that a clip named 你好 can be
// found by typing "nihao" or "nh" on a Latin keyboard. The readings are the
// Unicode library's Han-to-Latin rules, never a table of our own: a
// character with several readings (重, 长, 行) is read as those rules read it
// in its phrase (重庆 "chong qing", 重要 "zhong yao").
//
// One reader is used by one thread at a time; readers are independent.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarno::platform {

struct CharacterReading {
    char32_t character = 0; // U+FFFD for a byte that starts no UTF-8 character
    bool han = false;       // a Chinese character (Han script)
    // Lowercase ASCII letters and digits, or empty when there is none to give.
    // For a Han character its syllables without tone marks: the usual one
    // first ("nu" for 女), then the one typed with "v" for "ü" ("nv"). For any
    // other character its case-blind Latin form: "a" for "A" and for "Ａ", "e"
    // for "É", "ss" for "ß", the digit itself for a digit.
    std::vector<std::string> latin;
};

class Pinyin {
public:
    virtual ~Pinyin() = default;
    // One reading per character of the UTF-8 text, in order.
    virtual std::vector<CharacterReading> read(std::string_view utf8) = 0;
};

// The reader of this system's Unicode library. Cheap to make: its rules are
// compiled by a worker meanwhile, which the first read waits for at most.
std::unique_ptr<Pinyin> makePinyin();

} // namespace tarno::platform
