// sorvane-convert IN OUT TS [nometa] [grouplengths] [current]
// Loads a DICOM file as the viewer control does (parse, frames decoded into the frame list) and
// saves it with the writer to transfer syntax code TS (1, 2, 3, 4/5 JPEG, 522 RLE).
// Exit 0 on success; 1 with the reason on stderr otherwise.

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "dicom/io/file_bytes.h"
#include "dicom/writer/dcm_writer.h"
#include "dicom/writer/loaded_image.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: sorvane-convert IN OUT TS [nometa] [grouplengths] [current]\n");
  return 1;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora::dicom;
  if (argc < 4) return usage();
  const std::string_view ts = argv[3];
  SaveAsDicomArgs args;
  if (std::from_chars(ts.data(), ts.data() + ts.size(), args.TranSynIndex).ec != std::errc{}) return usage();
  for (int i = 4; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "nometa") {
      args.IncludeFileMeta = false;
    } else if (option == "grouplengths") {
      args.IncludeGroupLengths = true;
    } else if (option == "current") {
      args.IsCurrentFrame = true;
    } else {
      return usage();
    }
  }
  const auto file = FileBuffer::Read(argv[1]);
  if (!file) return failure(std::string("cannot read ") + argv[1]);
  LoadedImage image;
  std::string message;
  if (!LoadImageForSave(file->bytes(), image, &message)) return failure("cannot parse " + std::string(argv[1]) + ": " + message);
  args.PlanarConfiguration = image.PlanarConfiguration;
  if (!SaveAsDicom(argv[2], image.saveSource(), args, &message)) return failure("cannot save: " + message);
  return 0;
}
