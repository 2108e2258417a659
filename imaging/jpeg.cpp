// JPEG reader and writer: placeholder until the reader lands.

#include "imaging/loader.h"

#include <utility>

namespace kelbo {

namespace {
int g_JpegQuality = 0;
JpegWarningHandler g_WarningHandler;
} // namespace

bool JpegLoad()
{
    FinishLoad(kErrUnsupported); // placeholder until the reader lands
    return false;
}

void SetJpegQuality(int Quality)
{
    g_JpegQuality = Quality;
}

int JpegQuality()
{
    return g_JpegQuality;
}

bool SaveImageAsJpeg(PackedDib, const char *FileName)
{
    ResetLoader(FileName, false);
    FinishLoad(kErrUnsupported); // placeholder until the writer lands
    return false;
}

void SetJpegWarningHandler(JpegWarningHandler Handler)
{
    g_WarningHandler = std::move(Handler);
}

} // namespace kelbo
