#include "web/WebAddress.h"

#include <gtest/gtest.h>

using tarno::web::isWebAddress;

TEST(WebAddress, OnlyHttpAndHttpsAddressesWithAHostPass)
{
    struct Case {
        const char* text;
        bool web;
    };
    const Case cases[] = {
        {"https://example.org/x", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/a?b=c#d", true},
        {"http://127.0.0.1:8080/", true},
        {"http://user:pass@example.org/", true},
        {"http://[::1]:8080/x", true},
        {"https://example.org./", true},
        {"https://例子.测试/路径", true},
        {"/bin/sh", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"calc.exe", false},
        {"ftp://example.org", false},
        {"mailto:a@example.org", false},
        {"httpx://example.org", false},
        {"http:example.org", false},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"https://?x", false},
        {"http://@/x", false},
        {"http://user@/x", false},
        {"http://:80/x", false},
        {"https://a:b@:8/", false},
        // Hosts and ports no opener can take.
        {"http://a|b/", false},
        {"http://a..b/", false},
        {"http://-a/", false},
        {"http://a-/", false},
        {"http://h:99999/", false},
        {"http://h:8x/", false},
        {"http://[1::2::3]/", false},
        {"http://[zz]/", false},
        {" https://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org\n/bin/sh", false},
        {"", false},
        {"undefined", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWebAddress(c.text), c.web) << '"' << c.text << '"';
}

// Blanks and controls outside ASCII: a reversed or hidden part of an address
// shows the user a different address than the one that opens.
TEST(WebAddress, NoUnicodeBlankOrControlCharacterPasses)
{
    const char* cases[] = {
        "https://example.org/\u0085",       // next line (a C1 control)
        "https://example.org/\u0080",       // first C1 control
        "https://example.org/a\u00A0b",     // no-break space
        "https://example.org/\u202E",       // right-to-left override
        "https://example.org/\u2066x",      // left-to-right isolate
        "https://example.org/\u200B",       // zero width space
        "https://example.org/\u2028",       // line separator
        "https://example.org/\u3000",       // ideographic space
        "https://example.org/\uFEFF",       // zero width no-break space
        "https://exa\u00ADmple.org/",       // soft hyphen
        "https://example.org/\xFF",         // not UTF-8 at all
        "https://example.org/\xE4\xBD",    // cut in the middle of a character
    };
    for (const char* text : cases)
        EXPECT_FALSE(isWebAddress(text)) << '"' << text << '"';
}
