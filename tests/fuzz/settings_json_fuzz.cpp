// Any bytes through the settings reader; whatever it accepts must be written in a layout that
// reads back to the same document and is written identically again, and must survive the member
// removal rule. A failed check aborts, which libFuzzer reports with the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "system/formats/ordered_object.h"
#include "system/formats/settings_json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_removal(const qv::Json& object, std::size_t pick) {
  const auto& members = object.get_ref<const qv::Json::object_t&>();
  if (members.empty()) return;
  const std::size_t index = pick % members.size();
  const std::string key = (members.begin() + static_cast<std::ptrdiff_t>(index))->first;
  qv::Json edited = object;
  check(qv::remove_member(edited, key));
  const auto& after = edited.get_ref<const qv::Json::object_t&>();
  check(after.size() == members.size() - 1);
  check(!edited.contains(key));
  // ordered_map hides the vector's operator[]; members are reached through iterators.
  for (std::size_t i = 0; i < after.size(); ++i) {
    // The last member fills the gap; everything else stays where it was.
    const auto& got = *(after.begin() + static_cast<std::ptrdiff_t>(i));
    const auto& expected =
        (i == index) ? members.back() : *(members.begin() + static_cast<std::ptrdiff_t>(i));
    check(got.first == expected.first && got.second == expected.second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto object = qv::parse_json_object(text);
  if (!object) return 0;
  check(object->is_object());

  const std::string written = qv::render_settings_json(*object);
  check(!written.empty() && written.back() == '\n');
  check(qv::utf8::is_valid(written));
  const auto read_back = qv::parse_json_object(written);
  check(read_back.has_value());
  check(*read_back == *object);
  check(qv::render_settings_json(*read_back) == written);

  check_removal(*object, size);
  return 0;
}
