#pragma once
// What the FAQ window's instruction picture says. Kept as text rather than
// baked into an image so the picture stays sharp at any scale and can be
// translated with the rest of the program.

#include <span>
#include <string_view>

namespace tarno::help {

struct FaqItem {
    std::string_view question;
    std::string_view answer;
};

// The question-and-answer table, in reading order.
std::span<const FaqItem> faqItems();

// The notes printed in large type under the table.
std::span<const std::string_view> faqNotes();

} // namespace tarno::help
