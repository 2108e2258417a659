#pragma once
// The screenshot the benchmarks work on: full HD, as the game writes it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace kelbo::bench {

constexpr int kScreenshotWidth = 1920;
constexpr int kScreenshotHeight = 1080;

// An uncompressed 24-bit TGA with soft shading, hard edges and some grain, as a game
// screenshot has them; Seed varies the grain.
inline std::string ScreenshotTga(std::uint32_t Seed = 2024)
{
    constexpr int kWidth = kScreenshotWidth;
    constexpr int kHeight = kScreenshotHeight;
    std::string tga(18, '\0');
    tga[2] = 2; // true colour, uncompressed
    tga[12] = static_cast<char>(kWidth & 0xFF);
    tga[13] = static_cast<char>(kWidth >> 8);
    tga[14] = static_cast<char>(kHeight & 0xFF);
    tga[15] = static_cast<char>(kHeight >> 8);
    tga[16] = 24;
    tga.reserve(tga.size() + std::size_t(kWidth) * kHeight * 3);
    std::uint32_t seed = Seed;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 29) - 4;
            const bool panel = (x / 160 + y / 120) % 5 == 0;
            const int shade = static_cast<int>(90 + 60 * std::sin(x * 0.003) + 40 * std::cos(y * 0.005));
            const int base = shade + grain + (panel ? 70 : 0);
            for (const int channel : {base + 20, base, base - 30})
                tga += static_cast<char>(std::clamp(channel, 0, 255));
        }
    }
    return tga;
}

} // namespace kelbo::bench
