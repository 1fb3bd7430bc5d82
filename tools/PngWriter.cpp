// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/PngWriter.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace
{

// Table-driven CRC-32 as PNG wants it after each chunk; the table is filled on the first call. An
// earlier result passed as crc carries the sum on over more data, because the inversion here
// undoes the one at the return.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    static std::uint32_t table[256];
    static bool ready = false;
    if (!ready)
    {
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            std::uint32_t c = n;
            // One step per bit, lowest first: n = 128 is shifted down to 1 in seven steps and
            // turns into 0xEDB88320 in the eighth.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// High byte first, the order PNG and the zlib check sum use: 258 goes out as 0, 0, 1, 2.
void PutBE(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body)
{
    PutBE(out, static_cast<std::uint32_t>(body.size()));
    // An index rather than a pointer, since the inserts below may move the vector's memory. The
    // length field counts the body alone, the CRC the four type letters as well.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBE(out, Crc32(out.data() + typeAt, body.size() + 4));
}

// A zlib stream of stored deflate blocks (at most 65535 bytes each).
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw)
{
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still gets the final block a deflate stream must
    // end with. 70000 bytes make two blocks, 65535 and 4465.
    do
    {
        const std::size_t length = raw.size() - at < 65535 ? raw.size() - at : 65535;
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length & 0xFF));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        // A stored block repeats its length with all bits inverted, low byte first like the length
        // itself.
        out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
        out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());

    // Adler-32 over the uncompressed bytes, which closes the zlib stream. The single byte 1 gives
    // a = 2 and b = 2, written as 0x00020002.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw)
    {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBE(out, (b << 16) | a);
    return out;
}

} // namespace

bool WritePng(const std::string& path, SDL_Surface* surface)
{
    if (surface == nullptr || SDL_LockSurface(surface) != 0)
        return false;

    // Every row starts with filter type 0 (none), then R, G, B per pixel.
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(surface->h) * (1 + 3 * static_cast<std::size_t>(surface->w)));
    const int bytesPerPixel = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y)
    {
        raw.push_back(0);
        // Rows are found by the pitch, which can be larger than width times bytes per pixel.
        const std::uint8_t* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x)
        {
            Uint32 pixel = 0;
            const std::uint8_t* p = row + x * bytesPerPixel;
            switch (bytesPerPixel)
            {
            case 4:
                pixel = *reinterpret_cast<const Uint32*>(p);
                break;
            case 3:
                pixel = Uint32(p[0]) | (Uint32(p[1]) << 8) | (Uint32(p[2]) << 16);
                break;
            case 2:
                pixel = *reinterpret_cast<const Uint16*>(p);
                break;
            default:
                pixel = p[0];
                break;
            }
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            // Masks or palette of the surface's own format give 8-bit channels; alpha is dropped.
            SDL_GetRGB(pixel, surface->format, &r, &g, &b);
            raw.push_back(r);
            raw.push_back(g);
            raw.push_back(b);
        }
    }
    SDL_UnlockSurface(surface);

    std::vector<std::uint8_t> header;
    PutBE(header, static_cast<std::uint32_t>(surface->w));
    PutBE(header, static_cast<std::uint32_t>(surface->h));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter set, no interlace

    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", StoredZlib(raw));
    PutChunk(file, "IEND", {});

    // A stream that failed to open stays failed through the write, so the return value covers that
    // case too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}
