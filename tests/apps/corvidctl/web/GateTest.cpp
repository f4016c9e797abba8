#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RequestReader.h"

using namespace corvidctl;
using Entrance = Gate::Entrance;

namespace {

const std::string OWN_HOST = "Host: 127.0.0.1:8080\r\n";
const std::string OWN_ORIGIN = "Origin: http://127.0.0.1:8080\r\n";
const std::string OWN_COOKIE = "Cookie: corvid-inspector-8080=5ec8e7\r\n";
const std::string JSON_BODY = "Content-Type: application/json\r\n";
const std::string TWO_BYTES = "Content-Length: 2\r\n";

/// What a gate of port 8080 and the token "5ec8e7" says, which lets in bodies of 100 bytes.
/// @param start "GET /"; @param lines end each with "\r\n".
Gate::Verdict verdictOn(const std::string& start, const std::string& lines) {
    const auto verdict = judgeText(Gate(8080, "5ec8e7", "/4f1c/", 100), start + " HTTP/1.1\r\n" + lines + "\r\n");
    EXPECT_TRUE(verdict) << start << " " << lines;
    return verdict.value_or(Gate::Verdict());
}

void expectRefused(const Gate::Verdict& verdict, int status, const std::string& sentence, const std::string& what) {
    EXPECT_EQ(verdict.entrance, Entrance::Refused) << what;
    EXPECT_EQ(verdict.refusal.status, status) << what;
    EXPECT_EQ(verdict.refusal.sentence, sentence) << what;
}

TEST(Gate, PageOfTheCookieIsLetIn) {
    EXPECT_EQ(verdictOn("GET /", OWN_HOST + OWN_COOKIE).entrance, Entrance::Open);
    EXPECT_EQ(verdictOn("HEAD /", OWN_HOST + OWN_COOKIE).entrance, Entrance::Open);
    EXPECT_EQ(verdictOn("GET /api/keys", OWN_HOST + OWN_COOKIE + OWN_ORIGIN).entrance, Entrance::Open);
    EXPECT_EQ(verdictOn("POST /api/set", OWN_HOST + OWN_COOKIE + OWN_ORIGIN + JSON_BODY + TWO_BYTES).entrance,
              Entrance::Open);
}

TEST(Gate, BothNamesOfThisMachineAreItsOwn) {
    for (const std::string host : {"127.0.0.1:8080", "localhost:8080", "LocalHost:8080", "  localhost:8080\t"}) {
        EXPECT_EQ(verdictOn("GET /", "Host: " + host + "\r\n" + OWN_COOKIE).entrance, Entrance::Open) << host;
    }
    for (const std::string origin : {"http://127.0.0.1:8080", "http://localhost:8080", "http://LOCALHOST:8080"}) {
        EXPECT_EQ(verdictOn("GET /", OWN_HOST + OWN_COOKIE + "Origin: " + origin + "\r\n").entrance, Entrance::Open)
            << origin;
    }
}

TEST(Gate, OtherHostsAreRefused) {
    const std::vector<std::string> hosts = {"",
                                            "127.0.0.1",
                                            "localhost",
                                            "127.0.0.1:",
                                            "127.0.0.1:80",
                                            "127.0.0.1:80800",
                                            "127.0.0.1:08080",
                                            "127.0.0.1:+8080",
                                            "127.0.0.1:8080.",
                                            "127.0.0.1:8080:8080",
                                            "127.0.0.1 :8080",
                                            "127.0.0.1: 8080",
                                            "127.0.0.1.:8080",
                                            "127.0.0.1:8080, evil.example",
                                            "127.0.0.1:8080 evil.example",
                                            "127.0.0.1:8080/",
                                            "127.0.0.1:8080@evil.example",
                                            "evil.example@127.0.0.1:8080",
                                            "user@localhost:8080",
                                            "127.0.0.1.evil.example:8080",
                                            "localhost.evil.example:8080",
                                            "evil.example#localhost:8080",
                                            "evillocalhost:8080",
                                            "localhost.:8080",
                                            "localhost.localdomain:8080",
                                            "127.0.0.2:8080",
                                            "127.1:8080",
                                            "2130706433:8080",
                                            "0x7f.0.0.1:8080",
                                            "0177.0.0.1:8080",
                                            "0.0.0.0:8080",
                                            "[::1]:8080",
                                            "[::ffff:127.0.0.1]:8080",
                                            "evil.example",
                                            "evil.example:8080",
                                            "http://127.0.0.1:8080",
                                            "localhos\xC5\xA7:8080",
                                            "\"127.0.0.1:8080\""};
    for (const std::string& host : hosts) {
        expectRefused(verdictOn("GET /", "Host: " + host + "\r\n" + OWN_COOKIE), 403,
                      "This server answers at http://127.0.0.1:8080 alone.", host);
    }
}

TEST(Gate, HostMustBeThereOnce) {
    const std::string sentence = "This server answers at http://127.0.0.1:8080 alone.";
    expectRefused(verdictOn("GET /", OWN_COOKIE), 403, sentence, "none");
    expectRefused(verdictOn("GET /", OWN_HOST + OWN_HOST + OWN_COOKIE), 403, sentence, "the same twice");
    expectRefused(verdictOn("GET /", OWN_HOST + "Host: evil.example\r\n" + OWN_COOKIE), 403, sentence,
                  "another behind");
    expectRefused(verdictOn("GET /", "host: evil.example\r\n" + OWN_HOST + OWN_COOKIE), 403, sentence,
                  "another before");
    expectRefused(verdictOn("GET /?token=5ec8e7", "Host: evil.example\r\n"), 403, sentence, "even with the token");
    expectRefused(verdictOn("GET /", "X-Forwarded-Host: 127.0.0.1:8080\r\n" + OWN_COOKIE), 403, sentence, "forwarded");
}

TEST(Gate, OtherSitesPagesAreRefused) {
    const std::vector<std::string> origins = {"null",
                                              "*",
                                              "http://",
                                              "127.0.0.1:8080",
                                              "//127.0.0.1:8080",
                                              "https://127.0.0.1:8080",
                                              "HTTP://127.0.0.1:8080",
                                              "ws://127.0.0.1:8080",
                                              "file://",
                                              "file://127.0.0.1:8080",
                                              "chrome-extension://abc",
                                              "http://127.0.0.1",
                                              "http://127.0.0.1:80",
                                              "http://127.0.0.1:80800",
                                              "http://127.0.0.1:8080/",
                                              "http://127.0.0.1:8080/api",
                                              "http://127.0.0.1:8080 http://evil.example",
                                              "http://127.0.0.1:8080, http://evil.example",
                                              "http://evil.example http://127.0.0.1:8080",
                                              "http://127.0.0.1:8080@evil.example",
                                              "http://evil.example@127.0.0.1:8080",
                                              "http://127.0.0.1:8080.evil.example",
                                              "http://localhost.evil.example:8080",
                                              "http://evillocalhost:8080",
                                              "http://localhost",
                                              "http://localhost:8081",
                                              "http://localhost.:8080",
                                              "http://[::1]:8080",
                                              "http://127.0.0.2:8080",
                                              "http://2130706433:8080",
                                              "http://evil.example",
                                              "http://evil.example:8080",
                                              "http://http://127.0.0.1:8080",
                                              "http:/127.0.0.1:8080"};
    for (const std::string& origin : origins) {
        for (const std::string start : {"GET /api/keys", "POST /api/set"}) {
            expectRefused(verdictOn(start, OWN_HOST + OWN_COOKIE + JSON_BODY + "Origin: " + origin + "\r\n"), 403,
                          "Requests of other sites' pages are refused.", start + " " + origin);
        }
    }
}

TEST(Gate, OriginMayNotStandTwice) {
    const std::string sentence = "Requests of other sites' pages are refused.";
    const std::string own = OWN_HOST + OWN_COOKIE + JSON_BODY + OWN_ORIGIN;
    expectRefused(verdictOn("POST /api/set", own + OWN_ORIGIN), 403, sentence, "the same twice");
    expectRefused(verdictOn("GET /api/keys", own + OWN_ORIGIN), 403, sentence, "the same twice, to read");
    expectRefused(verdictOn("POST /api/set", own + "Origin: http://evil.example\r\n"), 403, sentence, "another");
}

TEST(Gate, ChangesMustSayWhereTheyComeFrom) {
    for (const std::string method : {"POST", "PUT", "DELETE", "OPTIONS", "TRACE"}) {
        expectRefused(verdictOn(method + " /api/set", OWN_HOST + OWN_COOKIE + JSON_BODY), 403,
                      "Requests of other sites' pages are refused.", method);
    }
    expectRefused(verdictOn("POST /api/set", OWN_HOST + OWN_COOKIE + JSON_BODY + "Origin:\r\n"), 403,
                  "Requests of other sites' pages are refused.", "nowhere");
}

TEST(Gate, WhatTheBrowserSaysOfTheSiteCounts) {
    for (const std::string site : {"same-origin", "none"}) {
        EXPECT_EQ(verdictOn("GET /", OWN_HOST + OWN_COOKIE + "Sec-Fetch-Site: " + site + "\r\n").entrance,
                  Entrance::Open);
    }
    for (const std::string site : {"cross-site", "same-site", "Same-Origin", "same-origin, cross-site", "other"}) {
        expectRefused(verdictOn("GET /", OWN_HOST + OWN_COOKIE + "Sec-Fetch-Site: " + site + "\r\n"), 403,
                      "Requests of other sites' pages are refused.", site);
        expectRefused(verdictOn("GET /?token=5ec8e7", OWN_HOST + "Sec-Fetch-Site: " + site + "\r\n"), 403,
                      "Requests of other sites' pages are refused.", site);
    }
    expectRefused(verdictOn("GET /", OWN_HOST + OWN_COOKIE + "Sec-Fetch-Site: none\r\nSec-Fetch-Site: cross-site\r\n"),
                  403, "Requests of other sites' pages are refused.", "both");
}

TEST(Gate, LinkLetsInAsOftenAsItIsOpened) {
    const Gate gate(8080, "5ec8e7", "/4f1c/", 100);
    EXPECT_EQ(gate.link(), "http://127.0.0.1:8080/?token=5ec8e7");
    EXPECT_EQ(gate.cookie(), "corvid-inspector-8080=5ec8e7; HttpOnly; SameSite=Strict; Path=/4f1c/");
    for (const std::string start : {"GET /?token=5ec8e7", "GET /?token=5ec8e7", "HEAD /?token=5ec8e7"}) {
        EXPECT_EQ(verdictOn(start, OWN_HOST).entrance, Entrance::ByLink) << start;
    }
    EXPECT_EQ(verdictOn("GET /?token=5ec8e7", OWN_HOST + OWN_COOKIE).entrance, Entrance::ByLink);
}

TEST(Gate, OnlyTheLinkLetsIn) {
    for (const std::string start :
         {"GET /", "GET /?token=", "GET /?token=5ec8e", "GET /?token=5ec8e70", "GET /?token=5EC8E7",
          "GET /?token=5ec8e7+", "GET /?Token=5ec8e7", "GET /index.html?token=5ec8e7", "GET //?token=5ec8e7",
          "GET /api/keys?token=5ec8e7", "GET /api/events?token=5ec8e7", "GET /nothing"}) {
        expectRefused(verdictOn(start, OWN_HOST), 401,
                      "Open the link that \"corvidctl inspect\" has printed: it carries the token that lets you in.",
                      start);
    }
    const auto verdict = verdictOn("POST /?token=5ec8e7", OWN_HOST + OWN_ORIGIN + JSON_BODY);
    EXPECT_EQ(verdict.refusal.status, 401);
}

TEST(Gate, CookieIsFoundAmongOthers) {
    for (const std::string cookies :
         {"a=b; corvid-inspector-8080=5ec8e7", "corvid-inspector-8080=5ec8e7; a=b", "a;corvid-inspector-8080=5ec8e7;",
          "corvid-inspector-8080=other; corvid-inspector-8080=5ec8e7"}) {
        EXPECT_EQ(verdictOn("GET /", OWN_HOST + "Cookie: " + cookies + "\r\n").entrance, Entrance::Open) << cookies;
    }
    EXPECT_EQ(verdictOn("GET /", OWN_HOST + "Cookie: a=b\r\n" + OWN_COOKIE).entrance, Entrance::Open);
}

TEST(Gate, OtherCookiesDoNotLetIn) {
    for (const std::string cookies :
         {"", ";", "5ec8e7", "=5ec8e7", "corvid-inspector-8080",
          "corvid-inspector-8080=", "corvid-inspector-8080=5ec8e", "corvid-inspector-8080=5ec8e70",
          "corvid-inspector-8081=5ec8e7", "corvid-inspector-808=5ec8e7", "xcorvid-inspector-8080=5ec8e7",
          "x=corvid-inspector-8080=5ec8e7", "Corvid-Inspector-8080=5ec8e7", "corvid-inspector-8080 =5ec8e7",
          "corvid-inspector-8080=\"5ec8e7\"", "corvid-inspector-8080=5EC8E7"}) {
        const auto verdict = verdictOn("GET /api/keys", OWN_HOST + "Cookie: " + cookies + "\r\n");
        EXPECT_EQ(verdict.refusal.status, 401) << cookies;
    }
}

TEST(Gate, MethodsAreToldApartAfterTheToken) {
    const std::string letIn = OWN_HOST + OWN_COOKIE + OWN_ORIGIN + JSON_BODY;
    for (const std::string method : {"PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "CONNECT"}) {
        const auto ofApi = verdictOn(method + " /api/set", letIn);
        expectRefused(ofApi, 405, "Use GET to read and POST to change something.", method);
        EXPECT_EQ(ofApi.refusal.allow, "GET, HEAD, POST");
        EXPECT_EQ(verdictOn(method + " /api/set", OWN_HOST + OWN_ORIGIN).refusal.status, 401) << method;
    }
    for (const std::string start : {"POST /", "POST /index.html", "PUT /", "POST /api", "POST /nothing"}) {
        const auto ofPage = verdictOn(start, letIn);
        expectRefused(ofPage, 405, "Here is only something to read: use GET.", start);
        EXPECT_EQ(ofPage.refusal.allow, "GET, HEAD");
    }
}

TEST(Gate, ChangesMustBeJson) {
    const std::string letIn = OWN_HOST + OWN_COOKIE + OWN_ORIGIN + TWO_BYTES;
    for (const std::string type : {"application/json", "Application/JSON", "application/json;charset=utf-8",
                                   "application/json ; charset=utf-8"}) {
        EXPECT_EQ(verdictOn("POST /api/set", letIn + "Content-Type: " + type + "\r\n").entrance, Entrance::Open)
            << type;
    }
    const std::string sentence = "The body must be JSON, sent with \"Content-Type: application/json\".";
    for (const std::string type :
         {"", "text/plain", "text/plain; application/json", "application/x-www-form-urlencoded", "multipart/form-data",
          "application/jsonp", "application/json, text/plain", "application/ json", "json"}) {
        expectRefused(verdictOn("POST /api/set", letIn + "Content-Type: " + type + "\r\n"), 415, sentence, type);
    }
    expectRefused(verdictOn("POST /api/set", letIn), 415, sentence, "none");
    expectRefused(verdictOn("POST /api/set", letIn + JSON_BODY + JSON_BODY), 415, sentence, "twice");
    expectRefused(verdictOn("POST /api/set", letIn + JSON_BODY + "Content-Encoding: gzip\r\n"), 415, sentence,
                  "packed");
}

TEST(Gate, BodyMustTellItsSizeBeforeItComes) {
    const std::string letIn = OWN_HOST + OWN_COOKIE + OWN_ORIGIN + JSON_BODY;
    for (const std::string lines :
         {"", "Content-Length: 1\r\nContent-Length: 1\r\n", "Transfer-Encoding: chunked\r\n",
          "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n", "Content-Length: 1\r\nTransfer-Encoding: x\r\n"}) {
        expectRefused(verdictOn("POST /api/set", letIn + lines), 411,
                      "A body must come in one piece, with its Content-Length.", lines);
    }
    for (const std::string length : {"a", "1a", "+1", "-1", "0x1", "1, 1", "1 1", "1.0"}) {
        expectRefused(verdictOn("POST /api/set", letIn + "Content-Length: " + length + "\r\n"), 400,
                      "Content-Length must be one number.", length);
    }
}

TEST(Gate, BodyMayHaveNoMoreThanTheMostBytes) {
    const std::string letIn = OWN_HOST + OWN_COOKIE + OWN_ORIGIN + JSON_BODY;
    for (const std::string length : {"0", "100", "0000100"}) {
        EXPECT_EQ(verdictOn("POST /api/set", letIn + "Content-Length: " + length + "\r\n").entrance, Entrance::Open)
            << length;
    }
    for (const std::string length : {"101", "99999999999999999999999"}) {
        expectRefused(verdictOn("POST /api/set", letIn + "Content-Length: " + length + "\r\n"), 413,
                      "The request's body is too large: at most 100 bytes are read.", length);
    }
}

}  // namespace
