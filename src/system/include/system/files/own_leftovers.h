#pragma once
// What a killed run of ours leaves in a tool's folder: temporary files of our naming, which can
// hold a whole new settings file with the key. They go at the next configure or removal in that
// folder, whatever their age: the caller holds the lock every write there is made under, so none
// of them is a write still under way.

#include <filesystem>
#include <string>
#include <vector>

#include "core/reports.h"
#include "platform/file_system.h"

namespace qv {

// Removes our temporary files in the folder; answers the display paths removed.
std::vector<std::string> remove_own_temporaries(
    const std::filesystem::path& folder, platform::FileSystem& fs = platform::system_file_system());

// Adds what was removed to a report: the files, and a change when there was any.
void report_removed_leftovers(ConfigureReport& report, const std::vector<std::string>& removed);

}  // namespace qv
