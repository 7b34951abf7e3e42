#pragma once
// What a killed configure of the Claude desktop app leaves in its configuration library: an entry
// file written before the index named it (it holds the key and nothing lists it), and temporary
// files of ours. Both go at the next configure or removal, under the target lock.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "brand/brand_profile.h"
#include "core/json.h"
#include "core/native_text.h"

namespace qv {

// Removes from the library folder our temporary files and the entry files (plain files NAME.json)
// that point at the gateway and that `index` lists nowhere; with an index whose entries cannot be
// read, only the temporary files. Answers the display paths removed; one that cannot be removed is
// left (best effort).
std::vector<std::string> remove_claude_app_leftovers(const std::filesystem::path& folder,
                                                     const std::optional<Json>& index,
                                                     const BrandProfile& brand);

// The warnings for entries the index lists that are not ours by name but whose file holds `key`
// (ours, renamed by the user): one per entry, naming it and its file. Nothing is changed; an index
// or entry that cannot be read gives none.
std::vector<NativeText> entries_keeping_key(const std::filesystem::path& folder,
                                            const std::string& key);

}  // namespace qv
