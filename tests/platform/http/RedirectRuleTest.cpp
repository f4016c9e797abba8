#include "impl/http/RedirectRule.h"

using platform::isRedirect;
using platform::mayFollow;

TEST(RedirectRule, KnowsTheStatusesThatNameAnotherPlace) {
    for (const long status : {301, 302, 303, 307, 308}) {
        EXPECT_TRUE(isRedirect(status)) << status;
    }
    for (const long status : {0, 200, 201, 299, 300, 304, 305, 306, 309, 400, 404, 500}) {
        EXPECT_FALSE(isRedirect(status)) << status;
    }
}

TEST(RedirectRule, AllowsTheSamePlaceOnly) {
    const char* const from = "http://server.example:6970/file.xml";
    EXPECT_TRUE(mayFollow(from, "http://server.example:6970/other.xml"));
    EXPECT_TRUE(mayFollow(from, "HTTP://SERVER.Example:6970/"));
    EXPECT_FALSE(mayFollow(from, "http://server.example:6971/file.xml"));
    EXPECT_FALSE(mayFollow(from, "http://server.example/file.xml"));
    EXPECT_FALSE(mayFollow(from, "http://other.example:6970/file.xml"));
    EXPECT_FALSE(mayFollow(from, "http://server.example.other:6970/file.xml"));
    EXPECT_FALSE(mayFollow(from, "http://server.example:6970@other.example/file.xml"));
}

TEST(RedirectRule, AllowsNoOtherScheme) {
    EXPECT_FALSE(mayFollow("https://server.example/", "http://server.example/"));
    EXPECT_FALSE(mayFollow("https://server.example:6972/", "http://server.example:6972/"));
    EXPECT_FALSE(mayFollow("http://server.example:6972/", "https://server.example:6972/"));
    EXPECT_FALSE(mayFollow("http://server.example/", "ftp://server.example:80/"));
}

TEST(RedirectRule, TakesThePortOfTheSchemeForOneThatIsNotSaid) {
    EXPECT_TRUE(mayFollow("https://server.example/", "https://server.example:443/a"));
    EXPECT_TRUE(mayFollow("http://server.example:80/", "http://server.example/a"));
    EXPECT_FALSE(mayFollow("https://server.example/", "https://server.example:80/a"));
}

TEST(RedirectRule, AllowsNothingThatIsNoUrl) {
    EXPECT_FALSE(mayFollow("http://server.example/", ""));
    EXPECT_FALSE(mayFollow("http://server.example/", "/file.xml"));
    EXPECT_FALSE(mayFollow("", ""));
}
