#pragma once
// The two edits every document of the tools' settings goes through. Members keep the order in
// which they were read or inserted.

#include <string>
#include <string_view>

#include "core/json.h"

namespace qv {

// An existing key gets the new value in its own position; a new key goes at the end.
// `object` must be an object (or null, which becomes one).
void put_member(Json& object, const std::string& key, Json value);

// Removes `key`, moving the object's last member into its position; every other member keeps its
// place (removing b from a, b, c, d leaves a, d, c). false when the key was not there.
bool remove_member(Json& object, std::string_view key);

}  // namespace qv
