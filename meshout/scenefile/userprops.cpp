/*
 * Sorts a node's metadata into the fields the scene host acts on and a text of quoted pairs for
 * the rest. ReadNodeProperties makes one pass over the keys, turning each value into text first
 * and then choosing where it goes. LightName later uses the collected name, or shortens the node's
 * name when there is none.
 */
#include "userprops.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// What the FBX importer records about every model beside its user text.
const char* const kFbxModelSettings[] = {
    "IsNull",
    "DefaultAttributeIndex",
    "InheritType",
    "ScalingMax",
    "ScalingMin",
    "RotationActive",
    "RotationOrder",
    "RotationMin",
    "RotationMax",
    "TranslationActive",
    "TranslationMin",
    "TranslationMax",
    "Show",
    "Freeze",
    "LODBox",
    "Lcl Translation",
    "Lcl Rotation",
    "Lcl Scaling",
    "Visibility",
    "PreRotation",
    "PostRotation",
    "RotationPivot",
    "ScalingPivot",
    "RotationOffset",
    "ScalingOffset",
    "GeometricTranslation",
    "GeometricRotation",
    "GeometricScaling",
    "MaxHandle",
    "Primary Visibility",
    "Casts Shadows",
    "Receive Shadows",
};
const char* const kFbxUserText = "UserProperties";
const char* const kFbxVisibility = "Visibility";
const char* const kGltfLightRange = "PBR_LightRange";
const char* const kExtensionsKey = "extensions";

bool IsFbxSetting(const char* key)
{
    for (const char* setting : kFbxModelSettings)
        if (strcmp(setting, key) == 0)
            return true;
    return false;
}

// A type without a case gives an empty text, so its key is still passed on with an empty value.
// Fractions keep six significant digits: 0.12345678 becomes "0.123457".
std::string ValueText(const aiMetadataEntry& entry)
{
    char text[128] = "";
    switch (entry.mType) {
    case AI_BOOL: return *static_cast<bool*>(entry.mData) ? "1" : "0";
    case AI_INT32: snprintf(text, sizeof text, "%d", *static_cast<int32_t*>(entry.mData)); break;
    case AI_UINT64:
        snprintf(text, sizeof text, "%llu",
                 static_cast<unsigned long long>(*static_cast<uint64_t*>(entry.mData)));
        break;
    case AI_FLOAT: snprintf(text, sizeof text, "%g", *static_cast<float*>(entry.mData)); break;
    case AI_DOUBLE: snprintf(text, sizeof text, "%g", *static_cast<double*>(entry.mData)); break;
    case AI_AISTRING: return static_cast<aiString*>(entry.mData)->C_Str();
    case AI_AIVECTOR3D: {
        const aiVector3D& v = *static_cast<aiVector3D*>(entry.mData);
        snprintf(text, sizeof text, "%g %g %g", v.x, v.y, v.z);
        break;
    }
    default: break;
    }
    return text;
}

// The text as one quoted value: its own double quotes would end it early.
std::string Quotable(std::string text)
{
    // A value such as 5" gun becomes 5' gun, and a line break becomes a space so that each pair
    // stays on one line.
    for (char& c : text)
        if (c == '"' || c == '\n' || c == '\r')
            c = c == '"' ? '\'' : ' ';
    return text;
}

// Accepts null and returns null when the key is missing or holds no record, so lookups can be
// nested without a check in between.
const aiMetadata* Nested(const aiMetadata* meta, const char* key)
{
    for (unsigned i = 0; meta && i < meta->mNumProperties; ++i)
        if (strcmp(meta->mKeys[i].C_Str(), key) == 0 && meta->mValues[i].mType == AI_AIMETADATA)
            return static_cast<const aiMetadata*>(meta->mValues[i].mData);
    return nullptr;
}

// The light index of the node's KHR_lights_punctual extension: several
// nodes may place one light, which the importer hands out only once.
std::optional<unsigned> GltfLightIndex(const aiMetadata* meta)
{
    const aiMetadata* khr = Nested(Nested(meta, kExtensionsKey), "KHR_lights_punctual");
    for (unsigned i = 0; khr && i < khr->mNumProperties; ++i) {
        if (strcmp(khr->mKeys[i].C_Str(), "light") != 0)
            continue;
        const aiMetadataEntry& entry = khr->mValues[i];
        // A negative index counts as none. The upper limit is not known here; the caller compares
        // it with the number of lights.
        if (entry.mType == AI_INT32 && *static_cast<int32_t*>(entry.mData) >= 0)
            return static_cast<unsigned>(*static_cast<int32_t*>(entry.mData));
        if (entry.mType == AI_UINT64)
            return static_cast<unsigned>(*static_cast<uint64_t*>(entry.mData));
    }
    return std::nullopt;
}

// A boolean entry arrives as "1" through ValueText, while the words come from properties stored as
// text.
bool IsTrue(const std::string& text)
{
    return text == "1" || text == "true" || text == "TRUE" || text == "True";
}

} // namespace

NodeProperties ReadNodeProperties(const aiNode* node)
{
    NodeProperties props;
    const aiMetadata* meta = node->mMetaData;
    if (!meta)
        return props;
    // Settled before the loop, because settings may stand before the user text in the key order.
    // Without this key, names such as "Show" are ordinary properties and reach the user text.
    bool fbx = meta->HasKey(kFbxUserText);
    props.gltfLight = GltfLightIndex(meta);
    for (unsigned i = 0; i < meta->mNumProperties; ++i) {
        const char* key = meta->mKeys[i].C_Str();
        const aiMetadataEntry& entry = meta->mValues[i];
        if (entry.mType == AI_AIMETADATA || strcmp(key, kExtensionsKey) == 0)
            continue;
        std::string value = ValueText(entry);
        // The key is used up here whatever its type, so it never appears among the user's pairs.
        if (strcmp(key, kGltfLightRange) == 0) {
            if (entry.mType == AI_FLOAT)
                props.lightRange = *static_cast<float*>(entry.mData);
        } else if (fbx && strcmp(key, kFbxUserText) == 0) {
            // The text is already in the form of pairs. The added line end keeps the next pair
            // from joining its last line.
            props.userText += value;
            if (!value.empty() && value.back() != '\n')
                props.userText += "\n";
        } else if (fbx && IsFbxSetting(key)) {
            // A model switched off in the modelling program is hidden.
            if ((strcmp(key, "Show") == 0 || strcmp(key, kFbxVisibility) == 0) && value == "0")
                props.hidden = true;
        } else if (strcmp(key, "name") == 0) {
            props.name = value;
        } else if (strcmp(key, "attenuation") == 0) {
            props.attenuation = value;
        } else if (strcmp(key, "ambient") == 0) {
            props.ambient = value;
        } else if (strcmp(key, "aspect") == 0) {
            props.aspect = value;
        } else if (strcmp(key, "hidden") == 0) {
            // Assigns both ways, so a "hidden" key set to 0 undoes an earlier switch-off by "Show"
            // or "Visibility".
            props.hidden = IsTrue(value);
        } else {
            // A key health with the value 50 gives the line "health" = "50". Quotes inside either
            // part would break the pairing for a reader of this text.
            props.userText.append(1, '"').append(Quotable(key)).append("\" = \"");
            props.userText.append(Quotable(value)).append("\"\n");
        }
    }
    return props;
}

std::string LightName(const std::string& nodeName, const NodeProperties& props)
{
    if (props.name && !props.name->empty())
        return *props.name;
    // "Lamp.001" becomes "Lamp". ".001", "Lamp." and "Lamp.a1" stay whole, as they have no stem,
    // no digits or something besides digits.
    size_t dot = nodeName.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == nodeName.size())
        return nodeName;
    // isdigit is undefined for negative values, which a plain char above 127 can have, hence the
    // cast.
    for (size_t i = dot + 1; i < nodeName.size(); ++i)
        if (!isdigit(static_cast<unsigned char>(nodeName[i])))
            return nodeName;
    return nodeName.substr(0, dot);
}
