// The show: the demo script and the preloading of its scenes.
#pragma once

namespace vorn {

// The show's entry point. It never returns: every end goes through ende().
[[noreturn]] void main();

}  // namespace vorn
