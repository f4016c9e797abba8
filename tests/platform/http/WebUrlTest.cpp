#include "impl/http/WebUrl.h"

#include <string>

using platform::isLoopback;
using platform::parseWebUrl;
using platform::resolveUrl;

TEST(WebUrl, HasASchemeAHostAndAPort) {
    const auto url = parseWebUrl("https://server.example:6972/file.xml?a=b#c");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "server.example");
    EXPECT_EQ(url->port, "6972");
}

TEST(WebUrl, HasThePortOfItsSchemeUnlessItSaysOne) {
    EXPECT_EQ(parseWebUrl("http://server.example/")->port, "80");
    EXPECT_EQ(parseWebUrl("https://server.example")->port, "443");
}

TEST(WebUrl, LosesTheCaseOfSchemeAndHost) {
    const auto url = parseWebUrl("HTTP://Server.EXAMPLE/File");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "http");
    EXPECT_EQ(url->host, "server.example");
}

TEST(WebUrl, IsNothingElse) {
    EXPECT_FALSE(parseWebUrl(""));
    EXPECT_FALSE(parseWebUrl("server.example/file.xml"));
    EXPECT_FALSE(parseWebUrl("/file.xml"));
    EXPECT_FALSE(parseWebUrl("http://"));
    EXPECT_FALSE(parseWebUrl("http://server.example:99999/"));
    EXPECT_FALSE(parseWebUrl("http://server.example:port/"));
    EXPECT_FALSE(parseWebUrl("http://server.example/a b"));
    EXPECT_FALSE(parseWebUrl("http://server.example/a\r\nHost: other"));
    EXPECT_FALSE(parseWebUrl(std::string("http://server.example/a\0b", 25)));
    EXPECT_FALSE(parseWebUrl("ftp://server.example/file.xml"));
    EXPECT_FALSE(parseWebUrl("file:///etc/passwd"));
    EXPECT_FALSE(parseWebUrl("gopher://server.example/"));
    EXPECT_FALSE(parseWebUrl("unheard://server.example/"));
}

TEST(WebUrl, ResolvesReferences) {
    const std::string base = "http://server.example:6970/a/file.xml?q";
    EXPECT_EQ(resolveUrl(base, "https://other.example/b"), "https://other.example/b");
    EXPECT_EQ(resolveUrl(base, "//other.example/b"), "http://other.example/b");
    EXPECT_EQ(resolveUrl(base, "/b"), "http://server.example:6970/b");
    EXPECT_EQ(resolveUrl(base, "b"), "http://server.example:6970/a/b");
    EXPECT_EQ(resolveUrl(base, "../b c"), "http://server.example:6970/b%20c");
    EXPECT_EQ(resolveUrl(base, "http://"), "");
}

TEST(WebUrl, KnowsThisMachine) {
    for (const char* const host : {"localhost", "localhost.", "a.localhost", "a.b.localhost.", "127.0.0.1",
                                   "127.255.3.4", "[::1]", "[::ffff:127.0.0.1]"}) {
        EXPECT_TRUE(isLoopback(host)) << host;
    }
    for (const char* const host : {"server.example", "notlocalhost", "localhost.example", "128.0.0.1", "10.0.0.127",
                                   "127.0.0.1.example", "[::2]", "[::ffff:10.0.0.1]", "0.0.0.0", "[::]", "."}) {
        EXPECT_FALSE(isLoopback(host)) << host;
    }
}

TEST(WebUrl, KnowsThisMachineInEverySpellingOfItsAddress) {
    for (const char* const url : {"http://127.1/", "http://0x7f.0.0.1/", "http://2130706433/", "http://LocalHost/",
                                  "http://[0:0:0:0:0:0:0:1]/", "http://user:word@127.0.0.1:80/"}) {
        EXPECT_TRUE(isLoopback(parseWebUrl(url)->host)) << url;
    }
}
