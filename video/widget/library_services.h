#pragma once
// A shared library carries its own copy of the platform's process-wide services (message boxes,
// URL opener). The export layers install the Qt ones on first use, except on the offscreen
// platform (tests, drivers), where boxes go to standard error instead of waiting for a click.

namespace velmora::video {

void installLibraryServices();

}  // namespace velmora::video
