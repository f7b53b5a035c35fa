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
        {" https://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org\n/bin/sh", false},
        {"", false},
        {"undefined", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWebAddress(c.text), c.web) << '"' << c.text << '"';
}
