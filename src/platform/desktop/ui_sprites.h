// The UI's pictures (an Image's `sprite`: a PNG in the game data's ui/ folder), read and
// uploaded the first time they are drawn and kept as GL textures while the UI lives. A file
// that cannot be read is one error line, and the image shows its plain colour.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace snow {
class Log;
}

namespace snow::desktop {

class UiSprites {
  public:
    UiSprites() = default;
    ~UiSprites();
    UiSprites(const UiSprites&) = delete;
    UiSprites& operator=(const UiSprites&) = delete;

    // The texture as ImGui takes it, or null when the file cannot be read.
    void* texture(const std::filesystem::path& folder, const std::string& name, Log& log);

  private:
    struct Texture {
        unsigned int gl = 0;  // 0: tried, cannot be read
        void* id = nullptr;   // what ImGui is given: the GL name, as its OpenGL backend reads it
    };
    std::map<std::string, Texture, std::less<>> textures_;
};

}  // namespace snow::desktop
