// Golden files: stored outputs in tests/golden/ that a test compares its
// output with. With VORN_UPDATE_GOLDEN set in the environment the test writes
// its output there instead (scripts/update-golden.sh); review the difference
// with `git diff tests/golden` before committing it.
#pragma once

#include <string>

#include "host/png.h"

namespace test_support {

// Text or bytes: a difference is reported as the first line that differs,
// with its number and both versions.
void expect_golden(const std::string& name, const std::string& bytes);

// A picture, stored as PNG: a difference is reported as the first pixel that
// differs (x, y and both values) and the number of pixels that do.
void expect_golden(const std::string& name, const host::PngImage& image);

// Whether this run rewrites the golden files.
bool updating_golden();

}  // namespace test_support
