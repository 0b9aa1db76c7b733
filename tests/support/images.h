#pragma once
// The firmware images the build declares (firmware_image() in firmware/images.cmake), the board
// each is declared for, where they are built, and test names made from them.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The items of "a,b,c".
inline std::vector<std::string> comma_list(std::string_view list) {
  std::vector<std::string> items;
  for (std::size_t begin = 0; begin <= list.size();) {
    const std::size_t end = std::min(list.find(',', begin), list.size());
    if (end > begin) items.emplace_back(list.substr(begin, end - begin));
    begin = end + 1;
  }
  return items;
}

// Every declared image, in declaration order.
inline std::vector<std::string> firmware_images() { return comma_list(FIRMWARE_IMAGE_LIST); }

// The board an image's declaration names (BOARD), or "" for an image not declared.
inline std::string declared_board(std::string_view image) {
  for (const std::string& item : comma_list(FIRMWARE_IMAGE_BOARDS)) {  // "image=board,..."
    const std::size_t equals = item.find('=');
    if (item.substr(0, equals) == image) return item.substr(equals + 1);
  }
  return "";
}

// The built image, or (with `extension`) one of the files built beside it.
inline std::string image_path(std::string_view image, std::string_view extension = ".elf") {
  return std::string(FIRMWARE_OUTPUT_DIR) + "/" + std::string(image) + std::string(extension);
}

// A GoogleTest name from any text: "trio-effects" -> "trio_effects".
inline std::string test_name(std::string_view text) {
  std::string name(text);
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
  return name;
}

// Names the cases of INSTANTIATE_TEST_SUITE_P by their image: the parameter is the image's name or
// a case with an `image` member.
struct ImageTestName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    if constexpr (requires { info.param.image; }) return test_name(info.param.image);
    else return test_name(info.param);
  }
};

}  // namespace test_support
