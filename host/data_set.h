// Where the show's data set is: the folder that holds data/. It is looked
// for in a fixed order, so that the same program plays from the build tree,
// from an installed prefix (also one moved elsewhere) and from a folder the
// user names.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A folder holds a data set when it has data/scene1.wrl, the first scene
// every run loads. Checking one file and not all keeps the show's own
// messages for a set that lacks a later file. Names are matched as the
// emulated DOS opens them, without regard to case (a set copied from a DOS
// disk as DATA/SCENE1.WRL).
bool holds_data_set(const std::filesystem::path& folder);

// The data/ folder below `folder` in any case, or nothing.
std::optional<std::filesystem::path> data_folder(const std::filesystem::path& folder);

inline constexpr const char* kVornData = "VORN_DATA";

struct DataPlace {
  std::string what;  // how --help and the error line name it
  std::filesystem::path folder;
};

// The places after --data, in order: $VORN_DATA (when set and not empty),
// the program's own folder (the build tree), then the installed folder
// share/vorn beside the program's bin/ folder.
std::vector<DataPlace> data_places(const char* vorn_data, const std::filesystem::path& program_folder);

// The folder of the running executable (symbolic links resolved).
std::filesystem::path program_folder();

// The first place that holds a data set; `warn` is told in one line of a
// VORN_DATA passed over for holding none.
std::optional<std::filesystem::path> find_data_set(const std::vector<DataPlace>& places,
                                                   const std::function<void(const std::string&)>& warn = {});

// The one line said when no place holds a data set.
std::string no_data_set_message(const std::vector<DataPlace>& places);

}  // namespace host
