// The page's monotonic clock, which the machine's real time follows: the
// browser's, less the time the page was paused (page.js), so that a paused
// page stops the machine's time with it and the show goes on where it was.
mergeInto(LibraryManager.library, {
  emscripten_get_now: function() { return Module['page'].now(); },
});
