// The settings of a lixbake run.
#pragma once

// Defaults of the settings.
constexpr int kDefaultMaxLightSamples = 1000;
constexpr float kDefaultLightMultiplier = 512.0f;
constexpr int kDefaultOversampling = 1;

// The lighting beyond direct light, each off at its default: ambient
// occlusion within a distance, passes of bounced light and the share of
// light a surface reflects.
struct LightingExtras {
    float OcclusionDistance = 0;
    int BouncePasses = 0;
    float Reflectance = 0.5f;
};

// The eight settings of a run, as the options set them, and the worker
// threads: one object, which the World holds and the lighting scene refers
// to.
struct RunSettings {
    int MaxLightSamples = kDefaultMaxLightSamples;
    int MaxLightSamplesFloor = kDefaultMaxLightSamples;
    int InterpolateNormals = 0;
    float SmoothLightMaps = 0.0f;
    float LightMultiplier = kDefaultLightMultiplier;
    int Oversampling = kDefaultOversampling;
    int MeatMode = 0;
    int CastBackShadows = 0;
    // Worker threads of the run; below 1, every processor it may run on.
    int Threads = 0;
    LightingExtras Extras; // -a, -b, -r
    // Shadow rays tested only against the casters the light's direction
    // grid lists for them; 0 tests every earlier caster, as a reference
    // (not an option: the tests compare the two).
    int CullShadowCasters = 1;
};
