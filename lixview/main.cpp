// lixview: shows what the engine would show of a lit level. Reads an OBM
// map or a TN3 lit world and writes its light-map sheets, a rendered view, a
// plan view, a glTF file and a browser page.
#include <cstdio>
#include <filesystem>

#include "atlas.h"
#include "gltf.h"
#include "options.h"
#include "page.h"
#include "raster.h"
#include "readers.h"
#include "shade.h"
#include "viewfail.h"

namespace {

// The warning text in ReportSaturation spells this share out as "a quarter", so change the two
// together.
constexpr double kSaturationWarning = 0.25;

void Wrote(const std::string& path, const char* what)
{
    std::printf("Wrote %s (%s)\n", path.c_str(), what);
}

void ReportSaturation(const LitLevel& level)
{
    SaturationCount count = CountSaturated(level);
    // A level without light maps has no lixels; the test avoids dividing by zero and reports 0%.
    double share = count.lixels ? double(count.saturated) / count.lixels : 0.0;
    std::printf(
        "%ld of %ld lixels saturated (%.1f%%)\n", count.saturated, count.lixels, 100.0 * share);
    if (share > kSaturationWarning)
        std::printf("Warning: over a quarter of the lixels reached the clamp; bake with a lower "
                    "light multiplier (lixbake -f) or dimmer lights\n");
}

// Starts from the default view and lets the options override it part by part, so giving an eye
// alone still leaves a usable direction and field of view. The camera entity counts only when the
// level has one and autoView is off.
ViewPoint ChosenViewPoint(const LitLevel& level, const ViewOptions& options)
{
    bool camera = level.camera.present && !options.autoView;
    ViewPoint view = DefaultViewPoint(level, camera);
    if (options.eyeGiven)
        view.eye = options.eye;
    if (options.directionGiven)
        view.direction = options.direction;
    else if (options.eyeGiven && !camera) {
        // The default direction belonged to the default eye, so a moved eye is turned towards the
        // centre of the level's bounds. With a camera in use, its own direction is kept instead.
        LevelBounds b = BoundsOf(level);
        view.direction = (b.min + b.max) * 0.5 - view.eye;
    }
    // Without a camera or a requested angle, the field of view that came with the default view
    // stays.
    if (options.fovGiven || camera)
        view.fieldOfView = options.fieldOfView;
    return view;
}

// Unless the options name a directory, it is found relative to the executable: /opt/bin/lixview
// leads to /opt/share/lixview/three.
std::string ThreeDirectory(const ViewOptions& options, const char* argv0)
{
    if (!options.threeDir.empty())
        return options.threeDir;
    std::error_code error;
    // The error_code overload reports failure without throwing, so a system without /proc falls
    // back to argv0, taken relative to the working directory.
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        self = std::filesystem::absolute(argv0);
    return (self.parent_path().parent_path() / "share" / "lixview" / "three").string();
}

} // namespace

int main(int argc, char** argv)
{
    ViewOptions options;
    switch (ParseViewOptions(argc, argv, options)) {
    case PARSE_HELP: PrintViewUsage(); return 0;
    case PARSE_VERSION: std::printf("lixview %s\n", kLixviewVersion); return 0;
    case PARSE_RUN: break;
    }
    // Checked before the level is read, so a mistyped directory fails before any costly work. An
    // empty outDir skips the test.
    if (!options.outDir.empty() && !std::filesystem::is_directory(options.outDir))
        ViewFail("%s: no such directory", options.outDir.c_str());

    LitLevel level = ReadLevel(options.input, options.multiplier);
    // The names are listed in the order of level.dimmers, so a position in one is the same dimmer
    // in the other.
    std::vector<std::string> names;
    for (const ViewDimmer& d : level.dimmers)
        names.push_back(d.name);
    DimmerSwitches on = DimmerSwitchesFor(options.dimmers, names);
    std::printf("%s: %s, %zu faces, %zu dimmers%s\n", options.input.c_str(), level.form.c_str(),
                level.faces.size(), level.dimmers.size(), level.camera.present ? ", a camera" : "");
    ReportSaturation(level);

    // Composed once for the current switches and shared by the atlas, the view and the plan;
    // BuildGlb takes the level and the switches instead.
    std::vector<ShownMap> maps = ComposeMaps(level, on);
    SheetSettings sheet{options.atlasScale, options.labels};
    if (options.outputs[OUT_ATLAS]) {
        std::string path = OutputPath(options, OUT_ATLAS);
        WriteWholeFile(path, EncodePng(DrawAtlasSheet(maps, sheet)));
        Wrote(path, "light-map atlas");
    }
    if (options.outputs[OUT_DIMMERS]) {
        std::string path = OutputPath(options, OUT_DIMMERS);
        WriteWholeFile(path, EncodePng(DrawDimmerSheet(level, sheet)));
        Wrote(path, "dimmer maps");
    }
    if (options.outputs[OUT_VIEW]) {
        std::string path = OutputPath(options, OUT_VIEW);
        ViewPoint view = ChosenViewPoint(level, options);
        WriteWholeFile(
            path, EncodePng(RenderView(level, maps, view, options.width, options.height)));
        Wrote(path, "rendered view");
    }
    if (options.outputs[OUT_PLAN]) {
        std::string path = OutputPath(options, OUT_PLAN);
        int width = 0, height = 0;
        PlanImageSize(level, options.planSize, &width, &height);
        // The aspect ratio comes from the final image size, so PlanImageSize has to run first; the
        // cast keeps the division from being a whole-number one.
        ViewPoint plan = PlanViewPoint(level, double(width) / height);
        WriteWholeFile(path, EncodePng(RenderView(level, maps, plan, width, height)));
        Wrote(path, "plan view");
    }
    // The page embeds the same glb that the file output writes, so it is built once when either is
    // asked for, and both show the same view.
    if (options.outputs[OUT_GLB] || options.outputs[OUT_HTML]) {
        ViewPoint view = ChosenViewPoint(level, options);
        std::vector<uint8_t> glb = BuildGlb(level, on, view);
        if (options.outputs[OUT_GLB]) {
            std::string path = OutputPath(options, OUT_GLB);
            WriteWholeFile(path, glb);
            Wrote(path, "glTF binary");
        }
        if (options.outputs[OUT_HTML]) {
            std::string path = OutputPath(options, OUT_HTML);
            WriteWholeFile(path, BuildPage(level, glb, view, ThreeDirectory(options, argv[0])));
            Wrote(path, "viewer page");
        }
    }
    return 0;
}
