#pragma once
// Runs the built kelbo-image (KELBO_IMAGE_PATH, set by CMake) through the shell, as a
// user's terminal or script would.

#include "tests/common/tool_runner.h"
#include "tests/imaging/fixtures.h"

#include <string>

namespace kelbo::test {

// kelbo-image with Arguments (already quoted as needed); Before is shell code run first
// in the same shell (a file size limit, say).
inline ToolRun RunTool(const std::string &Arguments, const std::string &Before = "")
{
    return RunShell(Before + "exec " + Quote(KELBO_IMAGE_PATH) + " " + Arguments);
}

} // namespace kelbo::test
