#include "config_xml_round_trip.h"

#include "core/atomic_file.h"
#include "core/crop_rect.h"
#include "core/system_params.h"

namespace velmora::video::fuzz {
namespace {

std::string readAll(const std::string& path) {
  return platform::readFileIfExists(path).value_or("<missing>");
}

std::string describe(const CropRect& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.width) +
         "," + std::to_string(r.height);
}

}  // namespace

std::string checkConfigXmlRoundTrip(std::string_view bytes, const std::string& folder) {
  const std::string input = folder + "/config.xml", saved = folder + "/saved.xml";
  platform::writeFileAtomically(input, bytes);
  TSystemParams params;
  try {
    params.Load(input);
  } catch (const SystemParamsError&) {
    return {};  // refused with a message: nothing more to check
  }

  // The first save may normalise what the parser normalises (whitespace-only text between
  // elements, line ends written as references); from then on a reload and save changes nothing.
  params.SaveAs(saved);
  std::string previous;
  for (int round = 0; round < 2; ++round) {
    previous = readAll(saved);
    try {
      TSystemParams reloaded(saved);
      reloaded.SaveAs(saved);
    } catch (const SystemParamsError& e) {
      return std::string("the saved file does not load: ") + e.what() + "\n" + previous;
    }
  }
  if (readAll(saved) != previous)
    return "saving the reloaded file changes it:\n" + previous + "\n---\n" + readAll(saved);

  const CropRect rect{-7, 100, 640, 2147483647};
  const std::string note = "内镜 <&\"'>\t]]>";
  try {
    writeCropRect(params, rect);
    params.WriteAttrString(kImageCutPath, "note", note);
  } catch (const SystemParamsError&) {
    return {};  // a document the store will not write into (another root) says so
  }
  params.Save();
  try {
    TSystemParams reread(input);
    CropRect back = readCropRect(reread, 0);
    if (back != rect)
      return "the crop rectangle reads back as " + describe(back) + "\n" + readAll(input);
    std::string noteBack = reread.ReadAttrString(kImageCutPath, "note", "");
    if (noteBack != note) return "the note reads back as " + noteBack + "\n" + readAll(input);
  } catch (const SystemParamsError& e) {
    return std::string("the written file does not read back: ") + e.what() + "\n" + readAll(input);
  }
  return {};
}

}  // namespace velmora::video::fuzz
