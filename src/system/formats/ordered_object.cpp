/*
 * Sets and removes members of a JSON object stored as a sequence of key and value pairs.
 */
#include "system/formats/ordered_object.h"

#include <new>

namespace qv {

void put_member(Json& object, const std::string& key, Json value) {
  object[key] = std::move(value);
}

// The last member fills the freed slot instead of the rest shifting down: removing a from a, b, c
// leaves c, b.
bool remove_member(Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto& members = object.get_ref<Json::object_t&>();
  auto found = members.begin();
  while (found != members.end() && found->first != key) ++found;
  if (found == members.end()) return false;
  const auto last = std::prev(members.end());
  if (found != last) {
    // Member keys are const, so the slot is rebuilt rather than assigned.
    using Member = Json::object_t::value_type;
    found->~Member();
    ::new (static_cast<void*>(&*found)) Member(std::move(*last));
  }
  members.pop_back();
  return true;
}

}  // namespace qv
