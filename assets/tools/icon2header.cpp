// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the window icon as a C header: the raw RGBA pixels, rows from the top.
//   icon2header in.rgba SIZE out.h
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

// Reads a square image of raw RGBA bytes and prints it as a C array with its side length, so a
// program can compile the icon in. Wrong arguments return 2, a failed read or write 1.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: icon2header in.rgba SIZE out.h\n";
        return 2;
    }
    const int size = std::atoi(argv[2]);
    // std::atoi gives 0 for text that is no number, so that ends here too.
    if (size <= 0) {
        std::cerr << "icon2header: bad size\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<unsigned char> px((size_t)size * size * 4);
    if (!in.read(reinterpret_cast<char*>(px.data()), (std::streamsize)px.size())) {
        std::cerr << "icon2header: " << argv[1] << " is too short\n";
        return 1;
    }
    std::ofstream o(argv[3], std::ios::trunc);
    o << "// Made at build time from assets/svg/icon.svg: the window icon.\n"
      << "#pragma once\n\n"
      << "static const int APPICON_SIZE = " << size << ";\n"
      << "static const unsigned char APPICON_RGBA[" << size << " * " << size << " * 4] = {\n";
    for (size_t i = 0; i < px.size(); ++i) {
        if (i % 16 == 0) o << "    ";
        // Without the cast to int the stream would write the byte as a character.
        o << (int)px[i] << (i + 1 < px.size() ? "," : "");
        // Sixteen values, or four pixels, fill a line. An odd SIZE leaves the last line short: 3
        // gives 36 values, two full lines and four more.
        o << (i % 16 == 15 ? "\n" : " ");
    }
    o << "};\n";
    if (!o) {
        std::cerr << "icon2header: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
