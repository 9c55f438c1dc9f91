/*
 * Turns picture files into GL textures on first request and answers later requests from a map. A
 * request goes from file bytes through stb_image's decoded pixels to a GL upload, and the map
 * entry keeps both the GL name and the id handed to ImGui. Failures stay in the map too, so a bad
 * file is read and logged once. Uploading and destruction both call GL, so the context must still
 * be current when the object dies.
 */
#include "platform/desktop/ui_sprites.h"

#include <epoxy/gl.h>
#include <stb_image.h>

#include <cstdint>

#include "platform/core/files.h"
#include "platform/core/log.h"

namespace snow::desktop {

namespace {
constexpr std::size_t kMaxSpriteBytes = 4u << 20;
}

UiSprites::~UiSprites() {
    for (auto& [name, tex] : textures_)
        if (tex.gl) glDeleteTextures(1, &tex.gl);
}

void* UiSprites::texture(const std::filesystem::path& folder, const std::string& name, Log& log) {
    if (auto it = textures_.find(name); it != textures_.end()) return it->second.id;
    // The entry is made before the read, so each early return leaves a null id that later calls
    // find. References into a std::map survive later insertions.
    Texture& made = textures_[name];
    unsigned int& tex = made.gl;
    const std::filesystem::path file = folder / name;
    const FileText read = read_regular_file(file, kMaxSpriteBytes);
    if (read.state != FileText::State::read) {
        log.error("[desktop] ui/" + name + ": " + read.error + " (drawn as its colour)");
        return nullptr;
    }
    const std::string& bytes = read.text;
    int w = 0, h = 0, n = 0;
    unsigned char* rgba =
        stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!rgba) {
        log.error("[desktop] ui/" + name +
                  ": not a picture stb_image can read (drawn as its colour)");
        return 0;
    }
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Only level 0 is uploaded; GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    stbi_image_free(rgba);
    // ImGui's OpenGL backend reads the GL name back out of the texture id, as an integer.
    made.id = reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
        static_cast<std::uintptr_t>(tex));
    return made.id;
}

}  // namespace snow::desktop
