// The demo reader fed each input from memory and as a file: both must give the same
// facts, and the facts must hold together whatever the bytes.

#include "demo/demoinfo.h"
#include "fuzz/scratch.h"

#include <numeric>

namespace {

using namespace kelbo;
using demo::DemoInfo;
using demo::DemoStatus;

// Stops at the first broken rule through fuzz::Fail, which never returns, so each later check may
// rely on the earlier ones having held.
void CheckConsistent(const DemoInfo &Info)
{
    if (Info.Problem.empty() != (Info.Status == DemoStatus::Complete))
        fuzz::Fail("a problem is given exactly when the demo is not complete");
    // A file that could not be opened or is no demo must leave every fact empty, and the remaining
    // rules do not apply to it.
    if (Info.Status == DemoStatus::NotADemo || Info.Status == DemoStatus::CannotOpen) {
        if (!Info.Maps.empty() || !Info.Players.empty() || Info.LengthMs != 0)
            fuzz::Fail("a file that is no demo gives facts");
        return;
    }
    // Every demo that was read has at least one level, and one more than its map changes: two
    // changes mean three levels.
    if (Info.Maps.empty() || static_cast<std::size_t>(Info.MapChanges) + 1 != Info.Maps.size())
        fuzz::Fail("a demo has one level more than map changes");
    // The 64-bit start makes the sum 64-bit, so many long levels cannot wrap before it is
    // compared.
    const std::int64_t sum = std::accumulate(Info.Maps.begin(), Info.Maps.end(), std::int64_t{0},
                                             [](std::int64_t s, const demo::MapPlay &m) { return s + m.LengthMs; });
    if (sum != Info.LengthMs || Info.LengthMs < 0)
        fuzz::Fail("the length is not the sum of the levels' lengths");
    // Maps is known to be non-empty here, since the check above would have stopped the run.
    if (Info.Map != Info.Maps.front().Map)
        fuzz::Fail("the demo's map is not its first level's");
    if (Info.Players.size() > 1024)
        fuzz::Fail("more players kept than the bound");
    for (const demo::Player &p : Info.Players)
        if (p.Name.empty())
            fuzz::Fail("a player without a name");
}

// Scalar facts and both list sizes are compared first, so the loops below can index B with A's
// sizes.
bool Same(const DemoInfo &A, const DemoInfo &B)
{
    if (A.Status != B.Status || A.Problem != B.Problem || A.Map != B.Map || A.Server != B.Server ||
        A.Mod != B.Mod || A.GameType != B.GameType || A.LengthMs != B.LengthMs || A.MapChanges != B.MapChanges ||
        A.Players.size() != B.Players.size() || A.Maps.size() != B.Maps.size())
        return false;
    for (std::size_t i = 0; i < A.Players.size(); ++i)
        if (A.Players[i].Name != B.Players[i].Name || A.Players[i].Team != B.Players[i].Team)
            return false;
    for (std::size_t i = 0; i < A.Maps.size(); ++i)
        if (A.Maps[i].Map != B.Maps[i].Map || A.Maps[i].LengthMs != B.Maps[i].LengthMs)
            return false;
    return true;
}

} // namespace

// Only the result from memory is checked for consistency; the result from the file must equal it,
// so it holds the same rules. A broken rule aborts, and otherwise 0 is returned for every input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    const DemoInfo fromMemory = demo::ReadDemoInfo(std::span<const std::uint8_t>(Data, Size));
    CheckConsistent(fromMemory);
    // Every input is written under the same name, replacing the one before.
    const std::string path = fuzz::WriteScratchFile("input.efdemo", Data, Size);
    const DemoInfo fromFile = demo::ReadDemoInfo(std::filesystem::path(path));
    if (!Same(fromMemory, fromFile))
        fuzz::Fail("reading from memory and from the file give different facts");
    return 0;
}
