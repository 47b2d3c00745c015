// Packs and extracts a generated game tree of about 540 MB in 3200 files
// and compares the time with `cp -r` of the same tree in the same run.
// The tree mixes SFD and TEX files that compress, TEX files that do not and
// plain data; everything lives under a fresh directory in /tmp and is
// removed at the end. Prints the best of three rounds.
#include "benchdata.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int TOP_DIRECTORIES = 20;
constexpr int SUBDIRECTORIES = 2;
constexpr int FILES_PER_DIRECTORY = 53; // in each top directory and each subdirectory
constexpr size_t MIN_FILE = 20 << 10;
constexpr size_t MAX_FILE = 320 << 10;
constexpr int ROUNDS = 3;

struct Tree {
    std::vector<std::string> files; // relative paths
    uint64_t bytes = 0;
};

// Kinds by file number: two of five are sounds (long runs), one a flat
// texture (short runs), one a noisy texture and one plain data.
Tree MakeTree(const std::string& root)
{
    Tree tree;
    Generator g{0x5EED5EEDull};
    std::vector<uint8_t> data;
    int number = 0;
    for (int d = 0; d < TOP_DIRECTORIES; d++) {
        for (int s = -1; s < SUBDIRECTORIES; s++) {
            std::string dir = "d";
            dir += std::to_string(d);
            if (s >= 0) {
                dir += "/s";
                dir += std::to_string(s);
            }
            fs::create_directories(root + "/" + dir);
            for (int f = 0; f < FILES_PER_DIRECTORY; f++, number++) {
                static const char* const extensions[] = {".sfd", ".sfd", ".tex", ".tex", ".dat"};
                const int kind = number % 5;
                data.resize(MIN_FILE + g.Next() % (MAX_FILE - MIN_FILE));
                if (kind < 2)
                    FillRuns(g, data, 100);
                else if (kind == 2)
                    FillRuns(g, data, 6);
                else
                    FillRandom(g, data);
                std::string name = dir;
                name += "/f";
                name += std::to_string(number);
                name += extensions[kind];
                std::ofstream(root + "/" + name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(data.data()),
                           static_cast<std::streamsize>(data.size()));
                tree.files.push_back(name);
                tree.bytes += data.size();
            }
        }
    }
    return tree;
}

double Timed(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        std::printf("command failed: %s\n", command.c_str());
        std::exit(1);
    }
    return seconds;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

} // namespace

int main()
{
    char pattern[] = "/tmp/stashbench.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::printf("cannot make a scratch directory\n");
        return 1;
    }
    const std::string work = pattern;
    const std::string stash = TOOL_BIN_DIR "/stash";
    std::printf("generating the tree in %s ...\n", work.c_str());
    const Tree tree = MakeTree(work + "/game");
    std::printf("%zu files, %.1f MB\n", tree.files.size(), tree.bytes / 1e6);
    Timed("sync");

    double copy = 1e9, pack = 1e9, extract = 1e9;
    for (int round = 0; round < ROUNDS; round++) {
        copy = std::min(copy, Timed("cp -r '" + work + "/game' '" + work + "/copy'"));
        Timed("rm -rf '" + work + "/copy' && sync");
        pack = std::min(pack, Timed("cd '" + work + "' && '" + stash + "' game -a -q > /dev/null"));
        Timed("sync");
        extract =
            std::min(extract, Timed("cd '" + work + "' && '" + stash + "' GAME -x -q > /dev/null"));
        if (round == 0) {
            for (const std::string& name : tree.files)
                if (!SameFile(work + "/game/" + name, work + "/GAME/" + Upper(name))) {
                    std::printf("extracted %s differs\n", name.c_str());
                    return 1;
                }
            std::printf("extracted tree matches the source\n");
        }
        Timed("rm -rf '" + work + "/GAME' '" + work + "/GAME.OPK' && sync");
    }
    fs::remove_all(work);

    const double mb = tree.bytes / 1e6;
    std::printf("cp -r          %6.3f s  %7.0f MB/s\n", copy, mb / copy);
    std::printf("stash -a       %6.3f s  %7.0f MB/s  (%.2f of cp)\n", pack, mb / pack, copy / pack);
    std::printf("stash -x       %6.3f s  %7.0f MB/s  (%.2f of cp)\n", extract, mb / extract,
                copy / extract);
    std::printf("pack + extract %6.3f s  %7.0f MB/s  (%.2f of cp)\n", pack + extract,
                mb / (pack + extract), copy / (pack + extract));
    return 0;
}
