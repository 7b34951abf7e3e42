#pragma once
// The registry stand-in used off Windows: typed values kept in one JSON file of the user's
// profile, so that text, expandable text, number and binary values (and the failures they cause)
// behave as they would in the real registry.
//
// File layout (two-space indentation, written atomically with mode 0600):
//   {
//     "HKEY_CURRENT_USER": {
//       "Environment": { "VANTREL_API_KEY": { "type": "REG_SZ", "data": "sk-..." } }
//     },
//     "HKEY_LOCAL_MACHINE": {
//       "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {
//         "CurrentMajorVersionNumber": { "type": "REG_DWORD", "data": 10 }
//       }
//     }
//   }
// Types: REG_SZ and REG_EXPAND_SZ (data: text), REG_DWORD and REG_QWORD (data: unsigned number),
// REG_BINARY (data: lower-case hex digits). Key and value names match without regard to ASCII
// case, as in the registry. A missing file, hive or key holds no values.

#include <filesystem>
#include <memory>

#include "platform/registry.h"

namespace qv::platform {

// A registry kept in `file`.
std::unique_ptr<Registry> make_file_registry(std::filesystem::path file);

// Where the stand-in lives for the current user: $HOME/.quorvane-registry.json.
std::expected<std::filesystem::path, std::string> user_registry_file();

}  // namespace qv::platform
