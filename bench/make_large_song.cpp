// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the large benchmark song (bench/large_song.h) to a file, for measuring whole runs of
// qazmir-cli and other programs on it: make_large_song OUT.mid [EVENTS]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/large_song.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_large_song OUT.mid [EVENTS]\n");
        return 2;
    }
    const std::int64_t events =
        argc == 3 ? std::strtoll(argv[2], nullptr, 10) : qz::bench::kLargeSongEvents;
    if (events < 100) {
        std::fprintf(stderr, "make_large_song: EVENTS must be 100 or more\n");
        return 2;
    }
    const qz::bench::SongBytes bytes = qz::bench::largeSong(events);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s: %lld events, %zu bytes\n", argv[1], static_cast<long long>(events),
                bytes.size());
    return 0;
}
