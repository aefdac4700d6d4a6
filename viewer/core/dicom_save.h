#pragma once
// SaveAsDicom: the image's data set and frames written as a DICOM file by the Part 10 writer.

#include <string>

#include "dicom/writer/dcm_writer.h"
#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

// Fails without a data set, or with the writer's reason; no file is left half-written.
ViewerResult SaveAsDicom(const SorvaneController& c, const std::string& path,
                         const dicom::SaveAsDicomArgs& args);

}  // namespace velmora::viewer
