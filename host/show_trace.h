// Services that watch the show's script:
// - ScriptTrace (--trace=FILE): one line per finished script step, with the
//   machine time in ms at which the step began, so that a run can be
//   compared with the script line by line. Lines are flushed as they are
//   written, so an Escape leaves every finished step in the file.
// - ContactSheet (--contact-sheet=FILE): at the end, one PNG with a
//   thumbnail of the first frame every run of the script showed, each
//   labelled with its row and its run's number within the row; in colour
//   when the colour view is shown.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/png.h"
#include "host/session.h"
#include "sys.h"

namespace host {

class ScriptTrace : public Service {
 public:
  // Throws std::runtime_error when the file cannot be written.
  explicit ScriptTrace(const std::filesystem::path& path);
  ~ScriptTrace() override;
  void finish(pc::Machine& machine, int status) override;

 private:
  std::filesystem::path path_;
  std::ofstream out_;
};

class ContactSheet : public Service {
 public:
  // The picture of one run: what the display showed, a pixel per frame
  // pixel, 255 lit and 0 dark, and its label.
  struct Thumb {
    std::string label;
    std::vector<uint8_t> pixels;  // 320 x 200
    std::vector<uint8_t> rgb{};   // colour view: the picture shown, 320 x 200 x 3
  };

  explicit ContactSheet(std::filesystem::path path);
  ~ContactSheet() override;
  void finish(pc::Machine& machine, int status) override;

  const std::vector<Thumb>& thumbs() const { return thumbs_; }

 private:
  static void observe(const vorn::show::Row& row, int run);

  std::filesystem::path path_;
  std::vector<Thumb> thumbs_;
};

// The sheet itself: thumbnails at half size, eight to a row, each with its
// label above it, on a grey ground.
PngImage contact_sheet_image(const std::vector<ContactSheet::Thumb>& thumbs);

}  // namespace host
