// levelgen: writes a generated sample level as a TN1 world table file, or
// as a glTF 2.0 scene when the output name ends in .gltf or .glb.
#include "generror.h"
#include "gltfwrite.h"
#include "level.h"
#include "tn1write.h"
#include "wholenumber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Rooms along either axis at most; larger grids make files of gigabytes.
constexpr int MAX_ROOMS_PER_AXIS = 100;

void PrintUsage()
{
    printf("Usage: levelgen [-p preset] [-c columns] [-r rows] outfile\n");
    printf("\t -p = preset: %s. [sample]\n", PresetNames());
    printf("\t -c = rooms along x, 1 to %d.\n", MAX_ROOMS_PER_AXIS);
    printf("\t -r = rooms along y, 1 to %d.\n", MAX_ROOMS_PER_AXIS);
    printf("\t outfile = a TN1 world, or a glTF 2.0 scene when it ends in .gltf or .glb.\n");
    printf("\t --help = this text; --version = the program's name and version.\n");
}

bool IsGltfName(const char* path)
{
    // The strict comparison needs at least one character before the ending, so a file named just
    // ".glb" is written as a TN1 world. Case matters too.
    size_t n = strlen(path);
    return (n > 5 && strcmp(path + n - 5, ".gltf") == 0) ||
           (n > 4 && strcmp(path + n - 4, ".glb") == 0);
}

int RoomCount(const char* option, const char* text)
{
    // A bad count does not return here, since WholeNumberOption ends the run itself.
    return WholeNumberOption("levelgen", option, text, 1, MAX_ROOMS_PER_AXIS);
}

int CountFaces(const Scene& scene)
{
    int faces = 0;
    for (const GenNode& node : scene.nodes)
        faces += static_cast<int>(node.mesh.faces.size());
    return faces;
}

} // namespace

int main(int argc, char** argv)
{
    // An output whose name begins with '-' is given as ./-name.
    for (int arg = 1; arg < argc && argv[arg][0] == '-'; arg += 2) {
        // This pass comes before any checking, so --help works even after a bad option. Steps of
        // two skip the values, so in "-p --help" the second word is a preset name.
        if (strcmp(argv[arg], "--help") == 0) {
            PrintUsage();
            return 0;
        }
        if (strcmp(argv[arg], "--version") == 0) {
            printf("levelgen %s\n", TOOLCHAIN_VERSION);
            return 0;
        }
    }
    printf("levelgen version %s\n", TOOLCHAIN_VERSION);
    LevelSettings settings;
    // Loaded first so that the options below override its values one by one.
    FindPreset("sample", &settings);
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; arg += 2) {
        const char* option = argv[arg];
        // The length test must come first: strchr also finds the terminating null, so a lone "-"
        // would otherwise count as a known option.
        if (strlen(option) != 2 || !strchr("pcr", option[1])) {
            PrintUsage();
            GenFatal("levelgen: unknown option \"%s\".", option);
        }
        if (arg + 1 >= argc)
            GenFatal("levelgen: %s needs a value.", option);
        const char* value = argv[arg + 1];
        // FindPreset changes settings, so the letter is tested first and the call happens for -p
        // alone.
        if (option[1] == 'p' && !FindPreset(value, &settings))
            GenFatal("levelgen: unknown preset \"%s\" (presets: %s).", value, PresetNames());
        if (option[1] == 'c')
            settings.columns = RoomCount(option, value);
        if (option[1] == 'r')
            settings.rows = RoomCount(option, value);
    }
    // arg now stands at the first word without a leading '-', which is the output name; words
    // after it are not read.
    if (arg >= argc) {
        PrintUsage();
        return 1;
    }
    const char* path = argv[arg];
    Scene scene = BuildLevel(settings);
    // WriteGltfWorld looks at the ending again to choose between the text and binary forms.
    bool written = IsGltfName(path) ? WriteGltfWorld(scene, path) : WriteTn1World(scene, path);
    if (!written)
        GenFatal("levelgen: Unable to create %s.", path);
    printf("%d x %d rooms\n", settings.columns, settings.rows);
    printf("%d Nodes\n", static_cast<int>(scene.nodes.size()));
    printf("%d Faces\n", CountFaces(scene));
    printf("Wrote %s\n", path);
    return 0;
}
