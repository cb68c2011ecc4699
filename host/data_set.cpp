#include "host/data_set.h"

#include <system_error>

namespace host {

bool holds_data_set(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "data" / "scene1.wrl", ec);
}

std::vector<DataPlace> data_places(const char* vorn_data, const std::filesystem::path& program_folder) {
  std::vector<DataPlace> places;
  if (vorn_data && *vorn_data) places.push_back({"VORN_DATA", vorn_data});
  if (!program_folder.empty()) {
    places.push_back({"beside the program", program_folder});
    // VORN_DATA_FROM_BIN: the installed data folder relative to the installed
    // bin/ folder, so that a prefix moved or staged elsewhere still works.
    places.push_back({"installed", (program_folder / VORN_DATA_FROM_BIN).lexically_normal()});
  }
  return places;
}

std::filesystem::path program_folder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : exe.parent_path();
}

std::optional<std::filesystem::path> find_data_set(const std::vector<DataPlace>& places) {
  for (const DataPlace& p : places)
    if (holds_data_set(p.folder)) return p.folder;
  return std::nullopt;
}

std::string no_data_set_message(const std::vector<DataPlace>& places) {
  std::string looked;
  for (const DataPlace& p : places) looked += (looked.empty() ? "" : ", ") + p.folder.string() + " (" + p.what + ")";
  return "no data set found: no data/scene1.wrl in " + (looked.empty() ? std::string("any folder") : looked) +
         "; build one with scripts/show.sh or cmake --build, or name the folder that holds data/ with --data=DIR "
         "or VORN_DATA=DIR";
}

}  // namespace host
