/*
 * Decides which of sun light, ambient occlusion and bounced light a run uses, and applies them
 * face by face. BuildExtraLighting settles the choice once for the world; the functions that light
 * a face read the result through scene.Extras, which must be set by then. PrepareFaceExtras makes
 * the FaceExtras that the group queries and LightFaceExtras take for each dimmer group. Ray counts
 * go to the caller's ExtraCounts, so the shared ExtraLighting is only read while faces are lit.
 */
#include "extralight.h"

#include <algorithm>
#include <cstdio>

#include "occlusion.h"
#include "phasetimer.h"
#include "shadow.h"
#include "sun.h"

// Adds to what into already holds. A new counter needs its own line here, or its rays drop out of
// the merged totals.
void MergeExtraCounts(ExtraCounts& into, const ExtraCounts& face)
{
    into.SunRays += face.SunRays;
    into.SoftRays += face.SoftRays;
    into.OcclusionRays += face.OcclusionRays;
    into.BounceRays += face.BounceRays;
}

std::shared_ptr<ExtraLighting> BuildExtraLighting(const World& world, const LightScene& scene)
{
    auto extras = std::make_shared<ExtraLighting>();
    for (int i = 0; i < world.NumLights; i++) {
        const Light& light = world.Lights[i];
        // A sun that also has a radius counts as a sun only.
        if (light.IsSun)
            extras->Suns.push_back(i);
        else if (light.radius > 0)
            extras->SoftLights++;
    }
    bool occlusion = world.Settings.Extras.OcclusionDistance > 0;
    bool bounce = world.Settings.Extras.BouncePasses > 0;
    // Soft lights alone still give a result, but one whose Rays were never built.
    if (extras->Suns.empty() && extras->SoftLights == 0 && !occlusion && !bounce)
        return nullptr;
    PhaseMark("extra lighting");
    // Bounced light's own tree of the level's faces is built with its
    // patches (BuildBounce).
    if (!extras->Suns.empty() || occlusion || bounce)
        extras->Rays = BuildLevelRays(scene);
    PhaseMark("level ray tree");
    return extras;
}

std::unique_ptr<FaceExtras> PrepareFaceExtras(const LightScene& scene, int f, LightMap& working,
                                              ExtraCounts& counts)
{
    const ExtraLighting& extras = *scene.Extras;
    auto face = std::make_unique<FaceExtras>();
    face->Face = f;
    const SceneFace& sceneFace = scene.Faces[f];
    const Vec3& ambient = scene.TextureSystems[sceneFace.texture_system].ambient;
    bool anyAmbient = ambient.x() != 0 || ambient.y() != 0 || ambient.z() != 0;
    // Black ambient stays black at any scale, so its occlusion rays are spared.
    if (scene.Settings->Extras.OcclusionDistance > 0 && anyAmbient)
        OccludeAmbient(working, scene, f, counts.OcclusionRays);
    face->SunGroups = SunGroupsFacing(scene, sceneFace);
    if (extras.Bounce.Passes > 0)
        face->Bounce = PrepareFaceBounce(scene, f, working, counts.BounceRays);
    return face;
}

bool ExtraGroupReaches(const LightScene& scene, const FaceExtras& extras, int group)
{
    if (std::binary_search(extras.SunGroups.begin(), extras.SunGroups.end(), group))
        return true;
    // Without passes, PrepareFaceExtras left extras.Bounce unfilled, so it is not consulted.
    return scene.Extras->Bounce.Passes > 0 && BounceReaches(extras.Bounce, group);
}

int ExtraLastGroup(const LightScene& scene, const FaceExtras& extras, int last)
{
    // Searches from the top down: with 8 dimmers and last 3 it tries 7, 6, 5, 4 and returns the
    // first that reaches, else 3.
    for (int group = scene.NumDimmers - 1; group > last; group--)
        if (ExtraGroupReaches(scene, extras, group))
            return group;
    return last;
}

bool LightFaceExtras(LightMap& target, const LightScene& scene, const FaceExtras& extras, int group,
                     CollapsedEdges& collapsed, ExtraCounts& counts)
{
    bool lit = false;
    if (std::binary_search(extras.SunGroups.begin(), extras.SunGroups.end(), group))
        lit = LightSuns(target, scene, extras.Face, group, collapsed, counts.SunRays);
    // Kept apart from the sun's result: joining the two with || would skip the bounced light
    // wherever a sun had lit the face.
    if (scene.Extras->Bounce.Passes > 0 && GatherBounce(target, extras.Bounce, group))
        lit = true;
    return lit;
}

void PrintExtraStatistics(const ExtraLighting& extras, const RunSettings& settings,
                          const ExtraCounts& counts)
{
    if (!extras.Suns.empty())
        std::printf("%d sun lights, %lld shadow rays cast.\n", static_cast<int>(extras.Suns.size()),
                    counts.SunRays);
    if (extras.SoftLights > 0)
        std::printf("%d lights with soft shadows, %lld shadow rays cast.\n", extras.SoftLights,
                    counts.SoftRays);
    if (settings.Extras.OcclusionDistance > 0)
        std::printf("Ambient occlusion within %f, %lld rays cast.\n",
                    double(settings.Extras.OcclusionDistance), counts.OcclusionRays);
    // Adds the rays stored with the patches to those counted per face.
    if (extras.Bounce.Passes > 0)
        std::printf("%d bounce passes, %d patches, %lld rays cast.\n", extras.Bounce.Passes,
                    static_cast<int>(extras.Bounce.Patches.size()),
                    extras.Bounce.PassRays + counts.BounceRays);
}
