// The cookie text keeps one value per cookie name, the latest, in the order
// the names first arrived, however often the browser hands the cookies over.
#include "services/cookie_string.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class CookieStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_cookie_string_lock);
    g_cookieString.clear();
  }
};

TEST_F(CookieStringTest, MergeKeepsTheLatestValueInFirstArrivalOrder) {
  MergeCookieItem("first=1");
  EXPECT_EQ(CookieStringCopy(), "first=1");
  MergeCookieItem("second=2");
  EXPECT_EQ(CookieStringCopy(), "first=1; second=2");
  MergeCookieItem("first=3");
  EXPECT_EQ(CookieStringCopy(), "first=3; second=2");
  MergeCookieItem("firstly=4");  // a longer name is another cookie
  EXPECT_EQ(CookieStringCopy(), "first=3; second=2; firstly=4");
  MergeCookieItem("token=a=b");  // a value may hold "="
  MergeCookieItem("token=c=d");
  EXPECT_EQ(CookieStringCopy(), "first=3; second=2; firstly=4; token=c=d");
}

TEST_F(CookieStringTest, EveryPageLoadHandingOverTheSameCookiesLeavesOneCopy) {
  for (int load = 0; load < 100; ++load) {
    MergeCookieItem("session=abc");
    MergeCookieItem("lang=en");
  }
  EXPECT_EQ(CookieStringCopy(), "session=abc; lang=en");
}

TEST_F(CookieStringTest, ValuesThatGrowOrShrinkKeepEveryLaterCookieInPlace) {
  const std::pair<const char*, const char*> kSteps[] = {
      {"a=1", "a=1"},
      {"b=2", "a=1; b=2"},
      {"c=3", "a=1; b=2; c=3"},
      {"b=22222", "a=1; b=22222; c=3"},
      {"c=4", "a=1; b=22222; c=4"},
      {"b=", "a=1; b=; c=4"},
      {"c=44", "a=1; b=; c=44"},
      {"d=5", "a=1; b=; c=44; d=5"},
      {"a=11", "a=11; b=; c=44; d=5"},
      {"d=6", "a=11; b=; c=44; d=6"},
      // A value holding the separator reads as two items from then on.
      {"a=x; c=9", "a=x; c=9; b=; c=44; d=6"},
      {"c=0", "a=x; c=0; b=; c=44; d=6"},
      {"d=7", "a=x; c=0; b=; c=44; d=7"},
      {"", "a=x; c=0; b=; c=44; d=7"},
      {"=e", "a=x; c=0; b=; c=44; d=7; =e"},
  };
  for (const auto& [item, text] : kSteps) {
    MergeCookieItem(item);
    EXPECT_EQ(CookieStringCopy(), text) << "after " << item;
  }
  {
    std::lock_guard<std::mutex> lock(g_cookie_string_lock);
    g_cookieString = "";
  }
  MergeCookieItem("d=8");
  MergeCookieItem("a=9");
  EXPECT_EQ(CookieStringCopy(), "d=8; a=9");
}

// A server may set thousands of cookies, and the browser hands them all over
// after every load: each handing over must cost about the cookie's size, not
// the whole text's, or the page's process stalls for minutes.
TEST_F(CookieStringTest, TwentyThousandCookiesHandedOverTwiceKeepOneLatestValueEach) {
  constexpr int kCookies = 20000;
  const std::string value(100, 'v');
  std::string expected;
  for (int load = 0; load < 2; ++load) {
    expected.clear();
    for (int i = 0; i < kCookies; ++i) {
      // The second load changes every tenth value, shorter in one half and longer in the other.
      const std::string item = "c" + std::to_string(i) + "=" +
                               (load == 1 && i % 10 == 0 ? value.substr(0, i % 2000 < 1000 ? 3 : 100) + "x" : value);
      MergeCookieItem(item);
      expected += (expected.empty() ? "" : "; ") + item;
    }
  }
  EXPECT_EQ(CookieStringCopy(), expected);
}

TEST_F(CookieStringTest, ReadersAlwaysSeeAWholeText) {
  std::thread writer([] {
    for (int i = 0; i < 2000; ++i) MergeCookieItem("n=" + std::to_string(i % 2 ? 11111 : 2));
  });
  for (int i = 0; i < 2000; ++i) {
    std::string copy = CookieStringCopy();
    EXPECT_TRUE(copy.empty() || copy == "n=2" || copy == "n=11111") << copy;
  }
  writer.join();
}

}  // namespace
