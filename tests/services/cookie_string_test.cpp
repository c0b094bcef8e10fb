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
