/*
 * Copies the controller's image state into a SaveSource and hands it to the DICOM writer, turning
 * the writer's true or false into a ViewerResult. The data set, file meta and frame list go in as
 * pointers into the image, and the pixel fields are copied one by one.
 */
#include "viewer/core/dicom_save.h"

#include "dicom/access/ansi_text.h"

namespace velmora::viewer {

ViewerResult SaveAsDicom(const SorvaneController& c, const std::string& path,
                         const dicom::SaveAsDicomArgs& args) {
  const ImageState& image = c.image;
  // Checked first: without a data set, source.DataSet would be null.
  if (!image.Core.DataSet) return ViewerResult::failed("there is no data set to save");
  dicom::SaveSource source;
  source.DataSet = image.Core.DataSet.get();
  source.FileMeta = &image.Core.FileMeta;
  source.TransferSyntax = image.Core.TransferSyntax;
  source.Rows = image.Fields.Rows;
  source.Columns = image.Fields.Columns;
  source.SamplesPerPixel = image.Fields.SamplesPerPixel;
  source.BitsAllocated = image.Fields.BitsAllocated;
  source.BitsStored = image.Fields.BitsStored;
  source.HighBit = image.Fields.HighBit;
  source.PixelRepresentation = image.Fields.PixelRepresentation;
  source.NumberOfFrames = image.Fields.NumberOfFrames;
  source.CurrentFrame = image.CurrentFrame;
  // Photometric is held as a UTF-16 string in the fields, so it is narrowed for the writer's
  // source.
  source.Photometric = dicom::wideToAnsi(image.Fields.Photometric);
  source.FrameList = &image.Core.FrameList;
  source.Edits = image.Edits;
  std::string message;
  if (!dicom::SaveAsDicom(path, source, args, &message)) {
    // The writer may fail without filling in a message, so an empty one gets a generic reason.
    return ViewerResult::failed(message.empty() ? "the file could not be written" : message);
  }
  return ViewerResult::ok();
}

}  // namespace velmora::viewer
