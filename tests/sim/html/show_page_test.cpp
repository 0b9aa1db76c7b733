// The page text: the show goes in where the template says, names from the image cannot break out of
// it, and nothing in it points anywhere else.
#include "html/show_page.h"

#include <gtest/gtest.h>

namespace {

html::Show hostile_show() {
  html::Show show;
  show.title = "</script><script>alert(1)</script>.elf";
  show.board = "trio";
  show.leds = 2;
  show.indices = {1, 2};
  show.times_s = {0.0025, 0.5};
  show.rgb = {0, 0, 0, 255, 128, 1, 2, 3, 4, 5, 6, 7};
  show.effects = {{"a\"b\\c</script>", 0, 0.5}, {"next & more <!--", 0.5, 1.0}};
  show.end_s = 1.0;
  return show;
}

TEST(ShowPage, FillsTheTemplateWithTheShowOnly) {
  const std::string page = html::render_page(hostile_show());
  EXPECT_EQ(page.find("@SHOW_DATA@"), std::string::npos) << "the placeholder is filled";
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos)
      << "a name cannot close the data element";
  EXPECT_EQ(page.find("<!--"), std::string::npos);
  // Frame times as nanosecond steps, indices as steps from -1, colours as base64.
  EXPECT_NE(page.find("\"dt\":[2500000,497500000]"), std::string::npos);
  EXPECT_NE(page.find("\"di\":[2,1]"), std::string::npos);
  EXPECT_NE(page.find("\"rgb\":\"AAAA/4ABAgMEBQYH\""), std::string::npos);
  EXPECT_NE(page.find("a\\\"b\\\\c\\u003c/script\\u003e"), std::string::npos);
}

TEST(ShowPage, NamesNoOtherResource) {
  const std::string page = html::render_page(hostile_show());
  for (const char* link :
       {"://", "src=", "href=", "url(", "@import", "fetch(", "XMLHttpRequest", "WebSocket"})
    EXPECT_EQ(page.find(link), std::string::npos) << link;
}

TEST(ShowPage, DestinationByItsEnding) {
  const struct {
    const char* path;
    bool ok;
  } cases[] = {{"show.html", true}, {"dir/SHOW.HTM", true}, {"show.png", false}, {"show", false}};
  for (const auto& c : cases) EXPECT_EQ(html::destination_error(c.path).empty(), c.ok) << c.path;
}

TEST(ShowPage, WriteReportsAnUnwritablePath) {
  EXPECT_NE(html::write_page(hostile_show(), "/nonexistent-dir/show.html"), "");
}

}  // namespace
