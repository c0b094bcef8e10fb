// The texts of page events: console-log entries as bytes, and error pages
// whose address and error text cannot inject markup.
#include <gtest/gtest.h>

#include <string>

#include "shell/browser/page_event_texts.h"

namespace {

TEST(ConsoleLogEntry, EachLineEndsInOneCarriageReturnAndLineFeed) {
  EXPECT_EQ(ConsoleLogEntry("hello", "file:///p/index.html", 7),
            "Message: hello\r\nSource: file:///p/index.html\r\nLine: 7\r\n-----------------------\r\n");
  // The message's own line ends are kept as they are: no CR is added before them.
  EXPECT_EQ(ConsoleLogEntry("a\nb\r\nc", "", 0),
            "Message: a\nb\r\nc\r\nSource: \r\nLine: 0\r\n-----------------------\r\n");
}

TEST(LoadErrorPage, ShowsAddressTextAndCode) {
  EXPECT_EQ(LoadErrorPage("http://127.0.0.1:9/", "Connection refused", -102),
            "<html><body><h2>Failed to load URL http://127.0.0.1:9/ with error Connection refused (-102)."
            "</h2></body></html>");
}

TEST(LoadErrorPage, EscapesMarkupInAddressAndErrorText) {
  const std::string page =
      LoadErrorPage("http://127.0.0.1:1/<img src=x onerror=alert(1)>?a=1&b='2'", "<script>x</script> \"q\"", -2);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;?a=1&amp;b=&#39;2&#39;"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt; &quot;q&quot;"), std::string::npos);
}

}  // namespace
