// SPDX-License-Identifier: GPL-3.0-or-later
// Turns a raw RGBA dump (8 bits a channel, rows from the top) into the
// 32-bit BMP the game loads: BITMAPV4 header with ARGB8888 masks, so
// SDL_LoadBMP hands back the same pixel format as the back buffer and a
// blit is a plain copy. Every pixel leaves with alpha 255.
//
//   rgba2bmp key    W H in.rgba out.bmp   keyed sheet: see-through -> magenta
//   rgba2bmp opaque W H in.rgba out.bmp   full picture, alpha simply dropped
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

void put16(std::vector<unsigned char>& b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
void put32(std::vector<unsigned char>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// The sheets are keyed on exact magenta; a drawn colour that comes close to it
// would look like a pink fringe (or vanish in a later re-key), so it is pushed
// away from magenta towards a plain purple.
bool nearMagenta(int r, int g, int b) {
    return std::max({255 - r, g, 255 - b}) <= 100;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: rgba2bmp key|opaque W H in.rgba out.bmp\n";
        return 2;
    }
    const std::string mode = argv[1];
    const bool keyed = mode == "key";
    if (!keyed && mode != "opaque") {
        std::cerr << "rgba2bmp: unknown mode " << mode << "\n";
        return 2;
    }
    const int w = std::atoi(argv[2]);
    const int h = std::atoi(argv[3]);
    if (w <= 0 || h <= 0) {
        std::cerr << "rgba2bmp: bad size\n";
        return 2;
    }
    std::ifstream in(argv[4], std::ios::binary);
    std::vector<unsigned char> px((size_t)w * h * 4);
    if (!in.read(reinterpret_cast<char*>(px.data()), (std::streamsize)px.size())) {
        std::cerr << "rgba2bmp: " << argv[4] << " holds fewer than " << w << "x" << h << " pixels\n";
        return 1;
    }

    int pushed = 0;
    const uint32_t imageBytes = (uint32_t)w * h * 4;
    const uint32_t headerBytes = 14 + 108;
    std::vector<unsigned char> out;
    out.reserve(headerBytes + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, headerBytes + imageBytes);
    put32(out, 0);
    put32(out, headerBytes);
    // BITMAPV4HEADER
    put32(out, 108);
    put32(out, (uint32_t)w);
    put32(out, (uint32_t)h);  // positive: rows from the bottom
    put16(out, 1);
    put16(out, 32);
    put32(out, 3);  // BI_BITFIELDS
    put32(out, imageBytes);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0x00FF0000);
    put32(out, 0x0000FF00);
    put32(out, 0x000000FF);
    put32(out, 0xFF000000);
    put32(out, 0x73524742);  // 'sRGB'
    for (int i = 0; i < 12; ++i) put32(out, 0);  // endpoints and gamma

    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &px[((size_t)y * w + x) * 4];
            int r = p[0], g = p[1], b = p[2];
            if (keyed) {
                if (p[3] < 128) {
                    r = 255;
                    g = 0;
                    b = 255;
                } else if (nearMagenta(r, g, b)) {
                    r = 150;
                    g = 40;
                    b = 150;
                    ++pushed;
                }
            }
            out.push_back((unsigned char)b);
            out.push_back((unsigned char)g);
            out.push_back((unsigned char)r);
            out.push_back(255);
        }
    }
    if (pushed > 0)
        std::cerr << "rgba2bmp: " << argv[5] << ": " << pushed << " near-magenta pixels pushed to purple\n";

    std::ofstream o(argv[5], std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(out.data()), (std::streamsize)out.size());
    if (!o) {
        std::cerr << "rgba2bmp: cannot write " << argv[5] << "\n";
        return 1;
    }
    return 0;
}
