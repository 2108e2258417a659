#pragma once
// kelbo-image's JPEG commands. Each takes the arguments that follow the command's own
// name and returns the exit code: 0 when everything was written, 1 when a file failed,
// 2 for arguments it cannot use.
//
//   jpeg FILE OUT [QUALITY]                  one image to a JPEG file (quality 80)
//   jpeg-all FOLDER [QUALITY] [--overwrite] [--jobs N]
//                                            every .tga under FOLDER to a .jpg beside it,
//                                            N at a time (default: one per core)

namespace kelbo {

int RunJpegCommand(int argc, char **argv);
int RunJpegAllCommand(int argc, char **argv);

} // namespace kelbo
