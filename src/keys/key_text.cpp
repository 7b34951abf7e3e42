#include "keys/key_text.h"

#include <vector>

#include "core/utf8.h"

namespace qv {

bool has_control_character(std::string_view key) {
  for (std::size_t pos = 0; pos < key.size();) {
    const auto c = utf8::decode_at(key, pos);
    // C0 controls, DEL and C1 controls: no key holds one, and in a header line one would split it.
    if (c.code_point < 0x20 || (c.code_point >= 0x7F && c.code_point <= 0x9F)) return true;
    pos += c.size;
  }
  return false;
}

Result<std::string> check_key(std::string_view text) {
  const std::string_view key = utf8::trim_white_space(text);
  if (key.empty()) return fail(ErrorKind::invalid_key, NativeText(TextCode::key_empty));
  if (auto usable = check_stored_key(key); !usable) return std::unexpected(usable.error());
  if (key.find_first_of("<>") != std::string_view::npos) {
    return fail(ErrorKind::invalid_key, NativeText(TextCode::key_example));
  }
  return std::string(key);
}

Status check_stored_key(std::string_view key) {
  if (has_control_character(key)) {
    return fail(ErrorKind::invalid_key, NativeText(TextCode::key_control_character));
  }
  return {};
}

std::string mask_key(std::string_view key) {
  constexpr std::size_t kShown = 4;
  std::vector<char32_t> characters;
  for (std::size_t pos = 0; pos < key.size();) {
    const auto c = utf8::decode_at(key, pos);
    characters.push_back(c.code_point);
    pos += c.size;
  }
  std::string masked = "sk-****";
  const std::size_t first = characters.size() > kShown ? characters.size() - kShown : 0;
  for (std::size_t i = first; i < characters.size(); ++i) utf8::append(masked, characters[i]);
  return masked;
}

}  // namespace qv
