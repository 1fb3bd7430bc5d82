// SPDX-License-Identifier: GPL-3.0-or-later
// The game's sounds, computed from scratch: a looping background tune and
// three short effects. Everything is plain arithmetic on doubles plus a tiny
// linear congruential noise source, so every build writes the same bytes.
//
//   synth OUTDIR   writes OUTDIR/sound.wav, boing.wav, success.wav, fail.wav
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// Peak of every file: -1 dBFS.
constexpr double kPeak = 32767.0 * 0.891250938;

using Buffer = std::vector<double>;

struct Noise {
    uint32_t state = 0x1234567u;
    double next() {
        // Unsigned arithmetic wraps at 2^32, so the sequence is the same on every platform.
        state = state * 1664525u + 1013904223u;
        // The shift drops the eight low bits, which repeat quickly in a generator of this kind.
        // The 24 bits left run from 0 to 16777215, so the result reaches -1 but stays just below
        // 1.
        return (double)(state >> 8) / 8388608.0 - 1.0;  // -1 .. 1
    }
};

// Expects a letter A to G, at most one accidental and a one-digit octave. Any other letter makes
// base.at throw.
double noteHz(const std::string& name) {
    // "C5", "F#4", "Bb3"
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                             {'G', 7}, {'A', 9}, {'B', 11}};
    int semi = base.at(name[0]);
    size_t i = 1;
    if (name[i] == '#') { ++semi; ++i; }
    else if (name[i] == 'b') { --semi; ++i; }
    const int octave = name[i] - '0';
    // Semitones are counted so that A4 is 69, the 440 Hz reference below. C5 gives 12 * 6 + 0 =
    // 72, three semitones higher, about 523.3 Hz; Bb3 gives 12 * 4 + 10 = 58.
    const int midi = 12 * (octave + 1) + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Adds a sample into a buffer that wraps around: the tune is one seamless loop,
// so a tail that runs past the end sounds at the beginning.
void addWrapped(Buffer& b, long i, double v) {
    const long n = (long)b.size();
    // The remainder of a negative number is negative in C++, hence the second step: -1 becomes n -
    // 1. The buffer must not be empty, or this divides by zero.
    b[(size_t)(((i % n) + n) % n)] += v;
}

// Attack, exponential decay, and a short release that ends exactly at `len`.
double envelope(double t, double len, double attack, double decay, double release) {
    if (t < 0 || t >= len) return 0.0;
    // Both branches meet at 1 when t equals attack, so the level does not jump there.
    double e = t < attack ? t / attack : std::exp(-(t - attack) * decay);
    // The release scales whatever the decay has left. With len 0.25 and release 0.04 it starts at
    // 0.21 s and has halved the level by 0.23 s.
    if (t > len - release) e *= (len - t) / release;
    return e;
}

enum class Voice { Bell, Bass, Chord };

// Mixes one note into what the buffer already holds. The start is in samples but the length in
// seconds, and every note begins at phase zero, so it starts without a click.
void playNote(Buffer& b, long start, double len, double hz, double vol, Voice v) {
    const long n = (long)(len * kRate);
    for (long i = 0; i < n; ++i) {
        const double t = (double)i / kRate;
        const double ph = 2 * kPi * hz * t;
        double s = 0, e = 0;
        switch (v) {
        case Voice::Bell:
            // The partial at 4.2 times the pitch is out of tune with the others and gives the
            // strike; after 0.1 s its own decay has cut it to about 5 %.
            s = std::sin(ph) + 0.35 * std::sin(2 * ph) + 0.12 * std::sin(3 * ph) +
                0.05 * std::sin(4.2 * ph) * std::exp(-t * 30);
            e = envelope(t, len, 0.006, 3.0, 0.04);
            break;
        case Voice::Bass:
            s = std::sin(ph) + 0.3 * std::sin(2 * ph) + 0.1 * std::sin(3 * ph);
            e = envelope(t, len, 0.008, 2.5, 0.05);
            break;
        // asin(sin(ph)) folds the phase into a zigzag between -pi/2 and pi/2, and the factor 2/pi
        // brings that to -1 .. 1.
        case Voice::Chord:
            // soft triangle for the off-beat stabs
            s = 2.0 / kPi * std::asin(std::sin(ph));
            e = envelope(t, len, 0.01, 6.0, 0.04);
            break;
        }
        addWrapped(b, start + i, vol * s * e);
    }
}

void kick(Buffer& b, long start, double vol) {
    const long n = (long)(0.25 * kRate);
    double phase = 0;
    for (long i = 0; i < n; ++i) {
        const double t = (double)i / kRate;
        // The pitch drops from 140 Hz towards 50 Hz, passing about 83 Hz after 0.04 s.
        const double hz = 50 + 90 * std::exp(-t * 25);
        // With a moving pitch the phase has to be summed step by step; hz * t would bend the pitch
        // wrongly.
        phase += 2 * kPi * hz / kRate;
        const double e = std::exp(-t * 14) * (1.0 - (double)i / n);
        // Taking this sample's step off again makes the first sample sin(0), so the drum starts
        // from silence.
        addWrapped(b, start + i, vol * std::sin(phase - 2 * kPi * hz / kRate) * e);
    }
}

// The generator comes by reference, so successive hits continue one noise sequence and differ from
// each other. Reordering the calls changes the bytes of the tune.
void hiss(Buffer& b, long start, double dur, double vol, double decay, Noise& noise) {
    const long n = (long)(dur * kRate);
    double prev = 0;
    for (long i = 0; i < n; ++i) {
        const double t = (double)i / kRate;
        const double x = noise.next();
        const double hp = x - prev;  // crude high-pass: brighter
        prev = x;
        // A 2 ms rise, the decay, and a straight fade that leaves almost nothing at the last
        // sample.
        const double e = std::min(1.0, t / 0.002) * std::exp(-t * decay) * (1.0 - (double)i / n);
        addWrapped(b, start + i, vol * hp * e);
    }
}

// Scales the loudest sample to kPeak, about 29204, which turns the free mixing units into 16-bit
// sample units. It has to run before writeWav, which only rounds.
void normalise(Buffer& b) {
    double peak = 0;
    for (double v : b) peak = std::max(peak, std::fabs(v));
    // A silent or empty buffer has no peak to divide by and stays as it is.
    if (peak <= 0) return;
    for (double& v : b) v *= kPeak / peak;
}

bool writeWav(const std::string& path, const Buffer& b) {
    std::vector<int16_t> pcm(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        double v = std::round(b[i]);
        // Converting a double outside the range of int16_t is undefined, so the value is limited
        // first.
        if (v > 32767) v = 32767;
        if (v < -32768) v = -32768;
        pcm[i] = (int16_t)v;
    }
    const uint32_t dataBytes = (uint32_t)(pcm.size() * 2);
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    // Bytes go out lowest first by shifting, so the file does not depend on the byte order of the
    // machine.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) o.put((char)((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](uint16_t v) { o.put((char)(v & 0xFF)); o.put((char)(v >> 8)); };
    o.write("RIFF", 4);
    // The RIFF size leaves out its own eight bytes: 4 for WAVE, 24 for the format chunk and 8 for
    // the data header make 36.
    u32(36 + dataBytes);
    o.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    // Bytes per second: one channel of two bytes, so 88200. The next two fields are bytes per
    // sample frame and bits per sample.
    u32(kRate * 2);
    u16(2);
    u16(16);
    o.write("data", 4);
    u32(dataBytes);
    for (int16_t s : pcm) u16((uint16_t)s);
    // A stream keeps its error state, so this one test also catches a file that could not be
    // opened.
    if (!o) {
        std::cerr << "synth: cannot write " << path << "\n";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the tune
// 120 beats a minute, 16 bars of 4/4: 32 seconds, an eighth is 11025 samples.
constexpr long kEighth = kRate / 4;
constexpr int kBars = 16;

// One string a bar, each token a note and its length in eighths, R being a rest. The lengths of a
// bar must add up to 8, as in 3 + 1 + 2 + 2, or it leaves a gap or runs into the next bar.
const char* const kMelody[kBars] = {
    "C5:2 E5:2 G5:2 E5:2",         "A4:2 C5:2 E5:3 D5:1",
    "C5:2 A4:2 F5:2 E5:1 D5:1",    "D5:3 E5:1 D5:2 B4:2",
    "C5:1 D5:1 E5:1 G5:1 C6:2 G5:2", "A5:2 G5:1 E5:1 C5:2 E5:2",
    "F5:2 A5:2 G5:2 B4:2",         "C5:4 G4:2 C5:2",
    "A5:2 A5:1 G5:1 F5:2 A5:2",    "G5:2 G5:1 F5:1 E5:2 D5:2",
    "E5:2 G5:2 B5:2 G5:2",         "A5:3 G5:1 E5:4",
    "F5:1 G5:1 A5:1 C6:1 A5:2 F5:2", "G5:1 A5:1 B5:1 D6:1 B5:2 G5:2",
    "C6:2 G5:2 E5:2 C5:2",         "D5:2 F5:2 B4:2 R:2",
};

// root, fifth and the chord tones for the off-beat stabs, one chord a bar
struct Chord { const char* root; const char* fifth; const char* tones[3]; };
const Chord kChords[kBars] = {
    {"C3", "G2", {"C4", "E4", "G4"}}, {"A2", "E2", {"A3", "C4", "E4"}},
    {"F2", "C3", {"F3", "A3", "C4"}}, {"G2", "D3", {"G3", "B3", "D4"}},
    {"C3", "G2", {"C4", "E4", "G4"}}, {"A2", "E2", {"A3", "C4", "E4"}},
    {"F2", "C3", {"F3", "A3", "C4"}}, {"C3", "G2", {"C4", "E4", "G4"}},
    {"F2", "C3", {"F3", "A3", "C4"}}, {"G2", "D3", {"G3", "B3", "D4"}},
    {"E2", "B2", {"E3", "G3", "B3"}}, {"A2", "E2", {"A3", "C4", "E4"}},
    {"F2", "C3", {"F3", "A3", "C4"}}, {"G2", "D3", {"G3", "B3", "D4"}},
    {"C3", "G2", {"C4", "E4", "G4"}}, {"G2", "D3", {"G3", "B3", "F4"}},
};

Buffer tune() {
    const long total = kBars * 8 * kEighth;
    const double eighthSec = (double)kEighth / kRate;
    // The melody is kept apart because only it gets the echo.
    Buffer melody(total, 0.0), rest(total, 0.0);
    Noise noise;

    for (int bar = 0; bar < kBars; ++bar) {
        const long barStart = bar * 8 * kEighth;
        std::istringstream in(kMelody[bar]);
        std::string tok;
        long pos = barStart;
        while (in >> tok) {
            const size_t colon = tok.find(':');
            const int len = std::stoi(tok.substr(colon + 1));
            const std::string name = tok.substr(0, colon);
            if (name != "R")
                playNote(melody, pos, len * eighthSec, noteHz(name), 0.30, Voice::Bell);
            // Rests move the position too, which keeps the following notes in time.
            pos += len * kEighth;
        }
        const Chord& c = kChords[bar];
        const char* bassLine[4] = {c.root, c.fifth, c.root, c.fifth};
        for (int beat = 0; beat < 4; ++beat) {
            const long t = barStart + beat * 2 * kEighth;
            double hz = noteHz(bassLine[beat]);
            if (beat == 2) hz *= 2;  // the octave jump makes it bounce
            playNote(rest, t, 2 * eighthSec, hz, 0.36, Voice::Bass);
            for (const char* tone : c.tones)
                playNote(rest, t + kEighth, eighthSec, noteHz(tone), 0.06, Voice::Chord);
            if (beat % 2 == 0) kick(rest, t, 0.55);
            else hiss(rest, t, 0.18, 0.10, 18, noise);  // soft clap on 2 and 4
            hiss(rest, t + kEighth, 0.05, 0.045, 70, noise);  // hi-hat on the "and"
        }
    }
    // A dotted-quarter echo on the melody, computed around the loop so the
    // echo of the last bar rings into the first.
    const long delay = 3 * kEighth;
    Buffer echo = melody;
    // Reading from echo itself makes echoes of echoes, at 0.28, then 0.078 and so on. In the first
    // lap the opening 33075 samples see only the dry end of the melody; the later laps feed them
    // the finished tail, so the seam matches.
    for (int lap = 0; lap < 3; ++lap)
        for (long i = 0; i < total; ++i)
            echo[i] = melody[i] + 0.28 * echo[(size_t)((i - delay + total) % total)];
    Buffer out(total);
    for (long i = 0; i < total; ++i) out[i] = echo[i] + rest[i];
    normalise(out);
    return out;
}

// ---------------------------------------------------------------- effects
Buffer boing() {
    const double dur = 0.7;
    const long n = (long)(dur * kRate);
    Buffer b(n);
    double phase = 0;
    for (long i = 0; i < n; ++i) {
        const double t = (double)i / kRate;
        // a spring: the pitch wobbles fast and settles while it falls a little
        const double hz = 150 + 140 * std::exp(-t * 5) * std::sin(2 * kPi * 11 * t) + 60 * std::exp(-t * 3);
        phase += 2 * kPi * hz / kRate;
        const double e = std::min(1.0, t / 0.005) * std::exp(-t * 4.5) * (1.0 - (double)i / n);
        b[i] = e * (std::sin(phase) + 0.25 * std::sin(2 * phase));
    }
    normalise(b);
    return b;
}

Buffer success() {
    const double dur = 0.8;
    Buffer b((size_t)(dur * kRate), 0.0);
    const char* notes[4] = {"C6", "E6", "G6", "C7"};
    for (int k = 0; k < 4; ++k) {
        const long start = (long)(k * 0.07 * kRate);
        const double hz = noteHz(notes[k]);
        // Every note lasts to the end of the buffer, however late it starts, so start + i stays in
        // range and all four fade out together.
        const long n = (long)b.size() - start;
        for (long i = 0; i < n; ++i) {
            const double t = (double)i / kRate;
            const double ph = 2 * kPi * hz * t;
            // a little glockenspiel: the inharmonic partial fades first
            const double s = std::sin(ph) + 0.4 * std::sin(2.76 * ph) * std::exp(-t * 12) +
                             0.15 * std::sin(5.4 * ph) * std::exp(-t * 25);
            const double e = std::min(1.0, t / 0.003) * std::exp(-t * 5) * (1.0 - (double)i / n);
            // The last and highest note is the loudest.
            b[start + i] += s * e * (k == 3 ? 1.0 : 0.7);
        }
    }
    normalise(b);
    return b;
}

Buffer fail() {
    const double dur = 0.6;
    const long n = (long)(dur * kRate);
    Buffer b(n);
    double phase = 0;
    for (long i = 0; i < n; ++i) {
        const double t = (double)i / kRate;
        const double hz = t < 0.25 ? 196.0 : 165.0;  // two soft steps down
        // The phase runs on across the change of pitch instead of starting again.
        phase += 2 * kPi * hz / kRate;
        // Each step has its own clock and length, 0.25 s and 0.35 s, so the envelope below falls
        // to nothing before the pitch changes and rises again after it.
        const double local = t < 0.25 ? t : t - 0.25;
        const double len = t < 0.25 ? 0.25 : dur - 0.25;
        const double e = std::min(1.0, local / 0.02) * std::min(1.0, (len - local) / 0.05) *
                         std::exp(-local * 3);
        b[i] = e * (std::sin(phase) + 0.15 * std::sin(2 * phase));
    }
    normalise(b);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: synth OUTDIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = writeWav(dir + "/sound.wav", tune());
    // writeWav stands before && ok so that a failed file does not keep the later ones from being
    // written.
    ok = writeWav(dir + "/boing.wav", boing()) && ok;
    ok = writeWav(dir + "/success.wav", success()) && ok;
    ok = writeWav(dir + "/fail.wav", fail()) && ok;
    return ok ? 0 : 1;
}
