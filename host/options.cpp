// Placeholder so the host library is never empty.
namespace host {}
