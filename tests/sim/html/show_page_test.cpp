// The page text: the show goes in where the template says, names from the image cannot break out of
// it, and nothing in it points anywhere else.
#include "html/show_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "html/show_recorder.h"
#include "images.h"
#include "sim/image/elf_image.h"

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

// The frames of a show, visited as a recording on disk gives them; fails after `readable` frames.
html::FrameWalk walk_of(const html::Show& show, std::size_t readable) {
  return [&show, readable](const html::FrameVisitor& visit) {
    for (std::size_t i = 0; i < show.indices.size(); ++i) {
      if (i == readable) return false;
      visit(show.indices[i], show.times_s[i],
            show.rgb.data() + i * 3 * static_cast<std::size_t>(show.leds));
    }
    return true;
  };
}

TEST(ShowPage, StreamedFromItsFramesAsRenderedWhole) {
  const html::Show show = hostile_show();
  std::ostringstream streamed;
  ASSERT_TRUE(html::stream_page(streamed, show, walk_of(show, 2)));
  EXPECT_EQ(streamed.str(), html::render_page(show));

  // Frames that cannot be read back make no page that looks complete.
  std::ostringstream cut;
  EXPECT_FALSE(html::stream_page(cut, show, walk_of(show, 1)));
}

// A recorded run: the page written from the recording is the page of the frames read back, every
// grayscale frame of the run in it.
TEST(ShowRecorder, PageOfARunFromItsRecording) {
  const sim::ElfImage image = sim::ElfImage::load(test_support::image_path("trio-effects"));
  sim::Simulator s(image, sim::BoardKind::kTrio);
  html::ShowRecorder recorder(s);
  std::uint64_t grayscale = 0;
  s.add_frame_listener([&](const sim::FrameRecord& f) {
    if (f.kind == chain::FrameKind::kGrayscale) ++grayscale;
  });
  sim::Limits limits;
  limits.frames = 300;
  ASSERT_EQ(s.run(limits), sim::Stop::kBound);

  const html::Show show = recorder.show(s, "trio-effects.elf");
  ASSERT_GT(grayscale, 200u);
  EXPECT_EQ(show.indices.size(), grayscale);
  EXPECT_EQ(show.times_s.size(), grayscale);
  EXPECT_EQ(show.rgb.size(), grayscale * 3 * 16);
  EXPECT_GT(std::count_if(show.rgb.begin(), show.rgb.end(), [](std::uint8_t c) { return c != 0; }),
            0);
  EXPECT_EQ(show.end_s, s.seconds());

  std::ostringstream page;
  ASSERT_EQ(recorder.write_page(s, "trio-effects.elf", page), "");
  EXPECT_EQ(page.str(), html::render_page(show));
}

}  // namespace
