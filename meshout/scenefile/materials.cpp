/*
 * Builds host materials on demand for the nodes of a scene. NodeMaterial returns one standard
 * material or groups several, Material fills each from the file's properties, and BitmapPath finds
 * its diffuse bitmap on disk or has WriteEmbedded extract it. Maps keep what was already made, so
 * repeated requests return the same object and an embedded texture is not written twice. A bitmap
 * that is not found only adds a warning, while a failed extraction sets the report's error.
 */
#include "materials.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <stb/stb_image_write.h>

#include "filepaths.h"
#include "sceneload.h"

namespace {

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}


// A file of the folder whose name matches without regard to case, as
// names written on other systems often differ in case only.
std::string FindIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return "";
    std::string found;
    while (dirent* entry = readdir(dir))
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = folder + "/" + entry->d_name;
            // Leaving the loop rather than returning lets closedir release the handle.
            break;
        }
    closedir(dir);
    return found;
}

Color ColorOf(const aiColor3D& c)
{
    return Color{c.r, c.g, c.b};
}

} // namespace

SceneMaterials::SceneMaterials(const aiScene* ai, const SceneFileOptions& options,
                               const std::string& folder, MemScene& scene, SceneFileReport& report,
                               const std::string& path)
    : ai_(ai), options_(options), folder_(folder), scene_(scene), report_(report), path_(path)
{}

Mtl* SceneMaterials::NodeMaterial(const std::vector<unsigned>& used, const std::string& nodeName,
                                  const std::string& ambient)
{
    if (used.size() == 1)
        return Material(used[0], ambient);
    // The order of used is part of the key, since a face's material number selects a sub-material
    // by position: {1, 2} and {2, 1} need separate materials. A reused one keeps the name of the
    // node that came first.
    auto found = multis_.find({used, ambient});
    if (found != multis_.end())
        return found->second;
    std::vector<Mtl*> subs;
    for (unsigned index : used)
        subs.push_back(Material(index, ambient));
    Mtl* multi = scene_.AddMultiMtl((nodeName + " materials").c_str(), subs);
    multis_[{used, ambient}] = multi;
    return multi;
}

// One file material asked for with two ambient strings becomes two host materials, because the
// ambient colour is stored in the material itself.
MemStdMat* SceneMaterials::Material(unsigned index, const std::string& ambient)
{
    auto found = materials_.find({index, ambient});
    if (found != materials_.end())
        return found->second;
    const aiMaterial* source = index < ai_->mNumMaterials ? ai_->mMaterials[index] : nullptr;
    aiString aiName;
    std::string name;
    if (source && source->Get(AI_MATKEY_NAME, aiName) == AI_SUCCESS)
        name = aiName.C_Str();
    if (name.empty())
        name = "Material #" + std::to_string(index + 1);
    MemStdMat* mtl = scene_.AddStdMat(name.c_str());
    materials_[{index, ambient}] = mtl;
    Color grey;
    // sscanf returns the count of numbers read: "0.5" gives 1 and becomes a grey, "0.2 0.3 0.4"
    // gives 3. With an empty string or just two numbers the file's own ambient colour is used
    // instead.
    int channels = sscanf(ambient.c_str(), "%f %f %f", &grey.r, &grey.g, &grey.b);
    if (channels == 1)
        grey.g = grey.b = grey.r;
    if (channels == 1 || channels == 3)
        mtl->ambient = grey;
    // An index beyond the file's materials still gets a named material, already cached above.
    if (!source)
        return mtl;
    aiColor3D color;
    if (channels != 1 && channels != 3 && source->Get(AI_MATKEY_COLOR_AMBIENT, color) == AI_SUCCESS)
        mtl->ambient = ColorOf(color);
    int twoSided = 0;
    if (source->Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS)
        mtl->twoSided = twoSided != 0;
    float opacity = 1.0f;
    if (source->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS)
        mtl->opacity = opacity;
    // The host material takes one number, so the brightest channel counts: (0.2, 0.6, 0.1) gives
    // 0.6.
    if (source->Get(AI_MATKEY_COLOR_EMISSIVE, color) == AI_SUCCESS)
        mtl->selfIllum = std::clamp(std::fmax(color.r, std::fmax(color.g, color.b)), 0.0f, 1.0f);
    std::string bitmap = BitmapPath(source, name);
    if (!bitmap.empty())
        mtl->diffuseMap = scene_.AddBitmapTex(BaseName(bitmap).c_str(), bitmap.c_str());
    return mtl;
}

std::string SceneMaterials::BitmapPath(const aiMaterial* material, const std::string& name)
{
    aiString texture;
    if (material->GetTexture(aiTextureType_DIFFUSE, 0, &texture) != AI_SUCCESS &&
        material->GetTexture(aiTextureType_BASE_COLOR, 0, &texture) != AI_SUCCESS)
        return "";
    auto [embedded, index] = ai_->GetEmbeddedTextureAndIndex(texture.C_Str());
    if (embedded)
        return WriteEmbedded(embedded, index);
    std::string given = texture.C_Str();
    std::replace(given.begin(), given.end(), '\\', '/');
    std::vector<std::string> candidates;
    if (!given.empty() && given[0] == '/')
        candidates.push_back(given);
    // For "maps\wood.png" this tries maps/wood.png under the folder, then wood.png directly in it.
    candidates.push_back(folder_ + "/" + given);
    candidates.push_back(folder_ + "/" + BaseName(given));
    for (const std::string& candidate : candidates)
        if (IsFile(candidate))
            return candidate;
    std::string found = FindIgnoringCase(folder_, BaseName(given));
    if (!found.empty())
        return found;
    report_.warnings.push_back(path_ + ": material \"" + name + "\": bitmap \"" + texture.C_Str() +
                               "\" not found; exported without it");
    return "";
}

std::string SceneMaterials::WriteEmbedded(const aiTexture* texture, int index)
{
    auto done = embedded_.find(index);
    // A failed write is remembered as an empty name, so it is not tried again.
    if (done != embedded_.end())
        return done->second;
    std::string hint = texture->achFormatHint;
    // The importer marks a compressed image by height 0; its width is then the size in bytes, and
    // the data are written unchanged.
    bool compressed = texture->mHeight == 0;
    std::string extension = compressed && !hint.empty() ? hint : "png";
    std::string file = options_.textureFolder + "/" + options_.textureStem + "_texture" +
                       std::to_string(index) + "." + extension;
    bool written = false;
    if (compressed) {
        FILE* out = fopen(file.c_str(), "wb");
        if (out) {
            written = fwrite(texture->pcData, 1, texture->mWidth, out) == texture->mWidth;
            // fclose comes first in the test so that the file is closed even after a short write;
            // it also reports errors in flushing buffered data.
            written = fclose(out) == 0 && written;
        }
    } else {
        std::vector<unsigned char> rgba;
        size_t count = static_cast<size_t>(texture->mWidth) * texture->mHeight;
        rgba.reserve(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const aiTexel& t = texture->pcData[i];
            // Texels lie in memory as b, g, r, a, so they are reordered for the PNG writer.
            rgba.insert(rgba.end(), {t.r, t.g, t.b, t.a});
        }
        written = stbi_write_png(file.c_str(), static_cast<int>(texture->mWidth),
                                 static_cast<int>(texture->mHeight), 4, rgba.data(),
                                 static_cast<int>(texture->mWidth) * 4) != 0;
    }
    if (!written) {
        remove(file.c_str());
        // An earlier error is kept rather than overwritten.
        if (report_.error.empty())
            report_.error = file + ": cannot write the texture embedded in " + path_;
        file.clear();
    } else {
        report_.written.push_back(file);
    }
    embedded_[index] = file;
    return file;
}
