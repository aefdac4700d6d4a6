#pragma once
// The data set's lookup tables and element look-ups as the viewer's presentation readers use them
// (palette colours, VOI LUT, overlays).

#include "dicom/core/element_lookup.h"
#include "dicom/core/lookup_table.h"

namespace velmora::viewer {

using dicom::expandSegments;
using dicom::findInItem;
using dicom::firstItemOf;
using dicom::FirstTopLevel;
using dicom::ItemElements;
using dicom::LookupTable;
using dicom::readLookupTable;
using dicom::readSegmentedTable;
using dicom::wordsOf;

}  // namespace velmora::viewer
