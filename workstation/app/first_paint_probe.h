#pragma once
// For the start-up benchmark: when VELMORA_FIRST_PAINT_PROBE is set, the first time `window` has
// painted, the monotonic clock (CLOCK_MONOTONIC, nanoseconds) is written to stdout as one line
// and the program ends.

class QWidget;

namespace velmora::workstation {

inline constexpr const char* kFirstPaintProbeVariable = "VELMORA_FIRST_PAINT_PROBE";

void probeFirstPaint(QWidget& window);

}  // namespace velmora::workstation
