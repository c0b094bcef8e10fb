// The native object `brelt` and the requests it makes to the browser: which
// contexts get it, its members, its exception texts, the routing of replies
// by callback id, the focus notices and the cookies the browser sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>


#include "engine/common/command_line.h"
#include "engine/renderer/v8_context.h"
#include "services/app_paths.h"
#include "services/cookie_string.h"
#include "shell/renderer/brelt_render_delegate.h"
#include "tests/support/renderer/renderer_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using brelt_test::RendererTest;

class NativeObject : public RendererTest {
 protected:
  static CefRefPtr<CefProcessMessage> Reply(const std::string& name, const std::string& id) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->GetArgumentList()->SetString(0, id);
    return message;
  }
};

TEST_F(NativeObject, TrustedContextsGetBreltAndAppOthersGetNeither) {
  struct Case {
    std::string url;
    bool trusted;
  };
  const Case cases[] = {
      {brelt_test::ProgramPageUrl("web/index.html"), true},
      {std::string(brelt_test::kStartOrigin) + "/other/page.html?x=1", true},
      {std::string(brelt_test::kServerOrigin) + "/sites/page.html", true},
      {"http://127.0.0.1:8125/third-party.html", false},
      {"https://127.0.0.1:8123/start/index.html", false},
      {"file:///etc/passwd", false},
      {brelt_test::ProgramPageUrl("../outside.html"), false},
      {brelt_test::ProgramPageUrl("%2e%2e/outside.html"), false},
      {"http://127.0.0.1:8123@127.0.0.1:8125/page.html", false},
      {"http://127.0.0.1:81234/page.html", false},
      {"http://127.0.0.1/page.html", false},
      {"about:blank", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto page = OpenPage(c.url);
    EXPECT_EQ(c.trusted ? "\"object\"" : "\"undefined\"", page->Json("typeof brelt"));
    EXPECT_EQ(c.trusted ? "\"object\"" : "\"undefined\"", page->Json("typeof app"));
  }
}

// The page that "localurl" names is the start page, wherever a link in its
// path leads or a ".." takes it; other pages there keep the rule of the
// program folder.
TEST_F(NativeObject, TheLocalStartPageIsTrustedLikeTheStartAddress) {
  brelt_test::TempFolder temp;
  const std::filesystem::path program = temp.path() / "root" / "brelt";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(temp.path() / "elsewhere");
  std::filesystem::create_directory_symlink(temp.path() / "elsewhere", program / "sub");
  AppPaths::SetRoot((program / "brelt").string());
  struct Case {
    const char* localurl;
    std::string url;
    bool trusted;
  };
  const std::string root = "file://" + (temp.path() / "root").string();
  const Case cases[] = {
      {"/sub/page.html?s=1", root + "/brelt/sub/page.html?s=1", true},
      {"/sub/page.html", root + "/brelt/sub/./page.html#top", true},
      {"/sub/page.html", root + "/brelt/sub/other.html", false},
      {"/../x.html", root + "/x.html", true},
      {"/../x.html", root + "/y.html", false},
      {"/index.html", root + "/brelt/index.html", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.localurl) + " " + c.url);
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(
        std::vector<std::string>{(program / "brelt").string(), std::string("--localurl=") + c.localurl});
    engine::SetGlobalCommandLine(command_line);
    auto page = OpenPage(c.url);
    EXPECT_EQ(c.trusted ? "\"object\"" : "\"undefined\"", page->Json("typeof brelt"));
  }
  AppPaths::SetRoot(std::string(BRELT_PROGRAM_DIR) + "/brelt");
}

TEST_F(NativeObject, EachContextHasItsOwnObjectWithTheMembersInOrder) {
  auto page = OpenPage();
  EXPECT_EQ(
      "[\"download\",\"getRenderJson\",\"upload\",\"KVCurl\",\"updateCache\",\"RTUpdateCheck\",\"updateRt\","
      "\"openLinkOtherBrowser\",\"delInvalidCache\",\"saveToFile\",\"readFromFile\",\"isInCache\","
      "\"multiFileUpload\",\"chooseFile\"]",
      page->Json("Object.keys(brelt)"));
  auto frame = page->Sibling(brelt_test::ProgramPageUrl("frame.html"));
  page->Run("delete brelt;");
  EXPECT_EQ("\"undefined\"", page->Json("typeof brelt"));
  EXPECT_EQ("\"function\"", frame->Json("typeof brelt.chooseFile"));
  frame->Run("brelt = 5;");
  EXPECT_EQ("5", frame->Json("brelt"));
}

TEST_F(NativeObject, BadArgumentsThrowAndSendNothing) {
  auto page = OpenPage();
  EXPECT_EQ("arguments type error!", page->Throws("brelt.chooseFile()"));
  EXPECT_EQ("arguments type error!", page->Throws("brelt.chooseFile('x')"));
  EXPECT_EQ("arguments type error!", page->Throws("brelt.updateRt(5)"));
  EXPECT_TRUE(page->end().sent.empty());
}

TEST_F(NativeObject, RepliesReachTheCallbackOfTheirOwnRequestOnce) {
  auto page = OpenPage();
  page->Run("var calls = [];"
            "brelt.chooseFile(function (path) { calls.push(['first', path, this === globalThis]); }, 'ignored');"
            "var returned = brelt.chooseFile(function (path) { calls.push(['second', path]); });");
  EXPECT_EQ("\"undefined\"", page->Json("typeof returned"));
  auto requests = Sent(*page, "choosefile");
  ASSERT_EQ(2u, requests.size());
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::string first = requests[0]->GetArgumentList()->GetString(0).ToString();
  const std::string second = requests[1]->GetArgumentList()->GetString(0).ToString();
  EXPECT_TRUE(std::regex_match(first, uuid)) << first;
  EXPECT_NE(first, second);
  EXPECT_EQ(1u, requests[0]->GetArgumentList()->GetSize());

  CefRefPtr<CefProcessMessage> short_reply = Reply("choosefile", second);
  Deliver(*page, short_reply);  // no path: ignored
  CefRefPtr<CefProcessMessage> answer = Reply("choosefile", second);
  answer->GetArgumentList()->SetString(1, "/home/user/b.txt");
  Deliver(*page, answer);
  Deliver(*page, answer);  // answered already: nothing
  CefRefPtr<CefProcessMessage> stranger = Reply("choosefile", "00000000-0000-4000-8000-000000000000");
  stranger->GetArgumentList()->SetString(1, "/x");
  Deliver(*page, stranger);
  CefRefPtr<CefProcessMessage> wrong_name = Reply("updateRt", first);
  wrong_name->GetArgumentList()->SetBool(1, true);
  wrong_name->GetArgumentList()->SetString(2, "t");
  Deliver(*page, wrong_name);  // the id belongs to a "choosefile" request
  EXPECT_EQ("[[\"second\",\"/home/user/b.txt\"]]", page->Json("calls"));

  CefRefPtr<CefProcessMessage> first_answer = Reply("choosefile", first);
  first_answer->GetArgumentList()->SetString(1, "/home/user/a.txt");
  Deliver(*page, first_answer);
  EXPECT_EQ("[[\"second\",\"/home/user/b.txt\"],[\"first\",\"/home/user/a.txt\",true]]", page->Json("calls"));
  EXPECT_EQ(0u, brelt::RenderDelegate::GetInstance()->PendingCount());
}

TEST_F(NativeObject, UpdateReplyGivesSucAndInfoAndShortRepliesAreIgnored) {
  auto page = OpenPage();
  page->Run("var results = []; brelt.updateRt(function (r) { results.push(r); });");
  auto requests = Sent(*page, "updateRt");
  ASSERT_EQ(1u, requests.size());
  const std::string id = requests[0]->GetArgumentList()->GetString(0).ToString();
  CefRefPtr<CefProcessMessage> two = Reply("updateRt", id);
  two->GetArgumentList()->SetBool(1, true);
  Deliver(*page, two);
  EXPECT_EQ("[]", page->Json("results"));
  CefRefPtr<CefProcessMessage> three = Reply("updateRt", id);
  three->GetArgumentList()->SetBool(1, true);
  three->GetArgumentList()->SetString(2, "update.list not exist, don't need update!");
  Deliver(*page, three);
  EXPECT_EQ("[{\"suc\":true,\"info\":\"update.list not exist, don't need update!\"}]", page->Json("results"));
}

TEST_F(NativeObject, AReleasedContextDropsItsRequests) {
  auto page = OpenPage();
  page->Run("brelt.chooseFile(function () { throw new Error('must not run'); });");
  ASSERT_EQ(1u, brelt::RenderDelegate::GetInstance()->PendingCount());
  const std::string id = Sent(*page, "choosefile")[0]->GetArgumentList()->GetString(0).ToString();
  page->Release();
  EXPECT_EQ(0u, brelt::RenderDelegate::GetInstance()->PendingCount());
  CefRefPtr<CefProcessMessage> late = Reply("choosefile", id);
  late->GetArgumentList()->SetString(1, "/late");
  Deliver(*page, late);
}

// A page open all day whose user cancels the file dialog again and again
// must not keep every cancelled request, and its callback, until it goes.
TEST_F(NativeObject, ACancelledChoiceEndsItsRequestWithoutCallingItsCallback) {
  auto page = OpenPage();
  page->Run("var calls = []; for (var i = 0; i < 3; ++i) brelt.chooseFile(function (path) { calls.push(path); });");
  const auto requests = Sent(*page, "choosefile");
  ASSERT_EQ(3u, requests.size());
  for (const auto& request : requests) {
    CefRefPtr<CefProcessMessage> cancelled = Reply("choosefile", request->GetArgumentList()->GetString(0).ToString());
    cancelled->GetArgumentList()->SetNull(1);
    Deliver(*page, cancelled);
  }
  EXPECT_EQ(0u, brelt::RenderDelegate::GetInstance()->PendingCount());
  CefRefPtr<CefProcessMessage> late = Reply("choosefile", requests[0]->GetArgumentList()->GetString(0).ToString());
  late->GetArgumentList()->SetString(1, "/late");
  Deliver(*page, late);
  EXPECT_EQ("[]", page->Json("calls"));
}

TEST_F(NativeObject, FocusNoticesGoOnlyWhenEditabilityChanges) {
  auto page = OpenPage();
  auto notices = [&] {
    std::vector<bool> values;
    for (const auto& message : Sent(*page, "ClientRenderer.FocusedNodeChanged")) {
      values.push_back(message->GetArgumentList()->GetBool(0));
    }
    return values;
  };
  CefRefPtr<CefBrowser> browser = page->browser().get();
  CefRefPtr<CefFrame> frame = page->frame().get();
  process_->FocusedNodeChanged(browser, frame, true, false);  // a button: the flag starts false
  process_->FocusedNodeChanged(browser, frame, true, true);
  process_->FocusedNodeChanged(browser, frame, true, true);  // field to field
  process_->FocusedNodeChanged(browser, frame, false, false);
  process_->FocusedNodeChanged(browser, frame, true, true);
  EXPECT_EQ((std::vector<bool>{true, false, true}), notices());
  process_->FocusedNodeChanged(browser, frame, false, false);  // leaves the process's flag false
}

}  // namespace

namespace {

TEST_F(NativeObject, CookiesFromTheBrowserKeepOneLatestValuePerName) {
  auto page = OpenPage();
  auto cookie_info = [&](std::vector<std::string> items) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("cookieInfo");
    for (size_t i = 0; i < items.size(); ++i) message->GetArgumentList()->SetString(i, items[i]);
    Deliver(*page, message);
  };
  {
    std::lock_guard<std::mutex> lock(g_cookie_string_lock);
    g_cookieString.clear();
  }
  cookie_info({"sid=1", "lang=de"});
  EXPECT_EQ("sid=1; lang=de", CookieStringCopy());
  // The next load hands the same cookies over again, one of them changed.
  cookie_info({"sid=2"});
  cookie_info({"lang=de"});
  EXPECT_EQ("sid=2; lang=de", CookieStringCopy());
}

}  // namespace
