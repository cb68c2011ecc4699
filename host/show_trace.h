// Services that watch the show's script. The show's own hooks are wired to
// them where the show is started (main.cpp); they know only the machine.
// - ScriptTrace (--trace=FILE): one line per finished script step, with the
//   machine time in ms at which the step began, so that a run can be
//   compared with the script line by line. Lines are flushed as they are
//   written, so an Escape leaves every finished step in the file; the file
//   takes the place of an earlier one at the end (host/output_file.h).
// - ContactSheet (--contact-sheet=FILE): at the end, one PNG with a
//   thumbnail of the first frame every run of the script showed, each
//   labelled with its row and its run's number within the row; in colour
//   when the colour view is shown. With the page frame a monochrome
//   thumbnail shows the whole page at 4:3, with the picture frame the
//   show's 320 x 200 frame inside it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/monitor.h"
#include "host/output_file.h"
#include "host/png.h"
#include "host/progress.h"
#include "host/session.h"

namespace host {

class ScriptTrace : public Service {
 public:
  // Throws std::runtime_error when the file cannot be written.
  explicit ScriptTrace(const std::filesystem::path& path);
  void finish(pc::Machine& machine, int status) override;

  // Where the show writes its lines.
  std::ostream& stream() { return out_; }

 private:
  OutputFile file_;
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
    std::vector<uint8_t> page{};  // page frame: the whole page at 4:3 (page_at_four_to_three)
  };

  ContactSheet(pc::Machine& machine, std::filesystem::path path, Frame frame = Frame::picture);
  ~ContactSheet() override;
  void finish(pc::Machine& machine, int status) override;

  // A run's first frame is on the display: its thumbnail, under `label`.
  void take(const std::string& label);
  // With the show's length known, the sheet shows its progress.
  void set_show_length(pc::Ticks length);

  const std::vector<Thumb>& thumbs() const { return thumbs_; }

 private:
  pc::Machine& machine_;
  std::filesystem::path path_;
  Frame frame_;
  std::vector<Thumb> thumbs_;
  ProgressLine progress_{"contact sheet"};
  int poll_hook_ = -1;
};

// The 320 x 200 frame inside the monochrome page, 255 lit and 0 dark: each
// frame pixel is a pair of page pixels, from page column 40 on, a frame row
// a page row.
std::vector<uint8_t> frame_of_page(const uint8_t* page);

// The whole page as it was shown, at 4:3: 320 x 240 grey pixels, each the
// share of lit page pixels in its part of the page (2.25 columns by 1.45
// rows), 0 to 255.
std::vector<uint8_t> page_at_four_to_three(const uint8_t* page);

// The sheet itself: thumbnails at half size (160 x 100, or 160 x 120 for
// whole pages), eight to a row, each with its label above it, on a grey
// ground.
PngImage contact_sheet_image(const std::vector<ContactSheet::Thumb>& thumbs);

}  // namespace host
