#include "host/data_set.h"

#include <system_error>

#include "pc/dos.h"

namespace host {

std::optional<std::filesystem::path> data_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto found = pc::find_below(folder, "data");
  if (!found || !std::filesystem::is_directory(*found, ec)) return std::nullopt;
  return found;
}

bool holds_data_set(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto scene = pc::find_below(folder, "data/scene1.wrl");
  return scene && std::filesystem::is_regular_file(*scene, ec);
}

std::vector<DataPlace> data_places(const char* vorn_data, const std::filesystem::path& program_folder) {
  std::vector<DataPlace> places;
  if (vorn_data && *vorn_data) places.push_back({kVornData, vorn_data});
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

std::optional<std::filesystem::path> find_data_set(const std::vector<DataPlace>& places,
                                                   const std::function<void(const std::string&)>& warn) {
  // A variable set on purpose that names no data set is worth a word when
  // another place is taken instead; when none is, the end's line names it.
  const DataPlace* passed_over = nullptr;
  for (const DataPlace& p : places) {
    if (holds_data_set(p.folder)) {
      if (passed_over && warn)
        warn(std::string(kVornData) + "=" + passed_over->folder.string() +
             " holds no data set (no data/scene1.wrl there); using " + p.folder.string() + " (" + p.what + ")");
      return p.folder;
    }
    if (p.what == kVornData) passed_over = &p;
  }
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
