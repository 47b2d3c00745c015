/*
 * Bakes the first animation into one transform per frame for each placed node. SampleAnimation
 * matches channels to nodes by name, turns the duration into host frames, and for every frame
 * builds a FrameWorld that composes sampled local transforms up the parent chain. Key times are in
 * ticks and frames in 1/30 s, so time is converted before sampling. The transforms are appended to
 * frameTMs, so a node's list must be empty beforehand for its index to be the frame number.
 */
#include "animation.h"

#include <cmath>
#include <map>

#include "sceneload.h"

namespace {

// Ticks per second the importer assumes when the file names none.
constexpr double kDefaultTicksPerSecond = 25.0;

// Index of the last key at or before time, for keys in ascending order. With keys at 0, 10 and 20,
// time 15 gives 1 and time 30 gives 2. The callers need at least one key, as they read keys[i]
// unconditionally.
template <class Key>
size_t KeyBefore(const Key* keys, unsigned count, double time)
{
    size_t i = 0;
    while (i + 1 < count && keys[i + 1].mTime <= time)
        ++i;
    return i;
}

template <class Key>
float Blend(const Key* keys, unsigned count, double time, size_t* i)
{
    *i = KeyBefore(keys, count, time);
    // No key follows the last one, so its value is held; the callers take the 0 as a sign not to
    // read keys[i + 1].
    if (*i + 1 >= count)
        return 0.0f;
    double span = keys[*i + 1].mTime - keys[*i].mTime;
    return span > 0.0 ? static_cast<float>((time - keys[*i].mTime) / span) : 0.0f;
}

aiVector3D SampleVector(const aiVectorKey* keys, unsigned count, double time)
{
    size_t i = 0;
    float f = Blend(keys, count, time, &i);
    if (f == 0.0f)
        return keys[i].mValue;
    return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * f;
}

aiQuaternion SampleRotation(const aiQuatKey* keys, unsigned count, double time)
{
    size_t i = 0;
    float f = Blend(keys, count, time, &i);
    if (f == 0.0f)
        return keys[i].mValue;
    aiQuaternion out;
    aiQuaternion::Interpolate(out, keys[i].mValue, keys[i + 1].mValue, f);
    return out.Normalize();
}

aiMatrix4x4 LocalAt(const aiNode* node, const aiNodeAnim* channel, double time)
{
    if (!channel)
        return node->mTransformation;
    aiVector3D scaling(1, 1, 1), position;
    aiQuaternion rotation;
    aiVector3D staticScaling, staticPosition;
    aiQuaternion staticRotation;
    // The node's own transform fills in whichever of position, rotation and scaling the channel
    // has no keys for.
    node->mTransformation.Decompose(staticScaling, staticRotation, staticPosition);
    position = channel->mNumPositionKeys
                   ? SampleVector(channel->mPositionKeys, channel->mNumPositionKeys, time)
                   : staticPosition;
    rotation = channel->mNumRotationKeys
                   ? SampleRotation(channel->mRotationKeys, channel->mNumRotationKeys, time)
                   : staticRotation;
    scaling = channel->mNumScalingKeys
                  ? SampleVector(channel->mScalingKeys, channel->mNumScalingKeys, time)
                  : staticScaling;
    return aiMatrix4x4(scaling, rotation, position);
}

// Caches world transforms for a single time, so a parent shared by several nodes is computed once;
// a new time needs a new object.
struct FrameWorld {
    const std::map<const aiNode*, const aiNodeAnim*>& channels;
    double time;
    std::map<const aiNode*, aiMatrix4x4> done;

    aiMatrix4x4 World(const aiNode* node)
    {
        auto found = done.find(node);
        if (found != done.end())
            return found->second;
        auto channel = channels.find(node);
        aiMatrix4x4 local =
            LocalAt(node, channel == channels.end() ? nullptr : channel->second, time);
        // The importer's matrices act on column vectors, so the parent's stands on the left.
        aiMatrix4x4 world = node->mParent ? World(node->mParent) * local : local;
        done.emplace(node, world);
        return world;
    }
};

} // namespace

int SampleAnimation(const aiScene* ai, const SceneAxes& axes, const std::vector<PlacedNode>& nodes,
                    const std::string& path, SceneFileReport& report)
{
    if (ai->mNumAnimations == 0)
        return 0;
    const aiAnimation* animation = ai->mAnimations[0];
    if (ai->mNumAnimations > 1)
        report.warnings.push_back(path + ": " + std::to_string(ai->mNumAnimations) +
                                  " animations; only the first is sampled");
    std::map<const aiNode*, const aiNodeAnim*> channels;
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
        const aiNodeAnim* channel = animation->mChannels[c];
        const aiNode* node = ai->mRootNode->FindNode(channel->mNodeName);
        if (node)
            channels[node] = channel;
    }
    if (channels.empty())
        return 0;
    double ticksPerSecond =
        animation->mTicksPerSecond > 0.0 ? animation->mTicksPerSecond : kDefaultTicksPerSecond;
    double seconds = animation->mDuration / ticksPerSecond;
    // The small addition keeps rounding from losing the last frame: 50 ticks at 25 per second are
    // 2 s, giving frames 0 to 60.
    int lastFrame = static_cast<int>(std::floor(seconds * kHostFramesPerSecond + 1e-6));
    if (lastFrame >= kMaxSampledFrames) {
        report.warnings.push_back(path + ": the animation is cut to its first " +
                                  std::to_string(kMaxSampledFrames) + " frames");
        // Frames count from 0, so this leaves exactly kMaxSampledFrames samples.
        lastFrame = kMaxSampledFrames - 1;
    }
    if (lastFrame <= 0)
        return 0;
    for (const PlacedNode& placed : nodes)
        placed.host->frameTMs.reserve(lastFrame + 1);
    for (int frame = 0; frame <= lastFrame; ++frame) {
        double time = static_cast<double>(frame) / kHostFramesPerSecond * ticksPerSecond;
        FrameWorld worlds{channels, time, {}};
        for (const PlacedNode& placed : nodes)
            placed.host->frameTMs.push_back(placed.frame * axes.NodeTM(worlds.World(placed.node)));
    }
    return lastFrame;
}
