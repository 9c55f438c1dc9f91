/*
 * Makes and deletes the GL names that the owning handles hold, and builds programs from a vertex
 * and a fragment source. Object calls a kind's make and free, which need a current GL context.
 * Program::link runs each compile and then the link through refusal, and turns a non-empty answer
 * into an exception.
 */
#include "platform/desktop/render/gl.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string_view>

namespace snow::desktop::gl {

// glGen calls only reserve a name; the buffer itself comes into being when first bound. The
// texture, renderbuffer, framebuffer and vertex array kinds work alike.
GLuint BufferKind::make() {
    GLuint id = 0;
    glGenBuffers(1, &id);
    return id;
}
void BufferKind::free(GLuint id) {
    glDeleteBuffers(1, &id);
}
GLuint TextureKind::make() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return id;
}
void TextureKind::free(GLuint id) {
    glDeleteTextures(1, &id);
}
GLuint RenderbufferKind::make() {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    return id;
}
void RenderbufferKind::free(GLuint id) {
    glDeleteRenderbuffers(1, &id);
}
GLuint FramebufferKind::make() {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    return id;
}
void FramebufferKind::free(GLuint id) {
    glDeleteFramebuffers(1, &id);
}
GLuint VertexArrayKind::make() {
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    return id;
}
void VertexArrayKind::free(GLuint id) {
    glDeleteVertexArrays(1, &id);
}
GLuint ProgramKind::make() {
    return glCreateProgram();
}
// GL puts off deleting a program that is in use until it is no longer current.
void ProgramKind::free(GLuint id) {
    glDeleteProgram(id);
}

namespace {

// Atomic, so one thread may set it while another links.
std::atomic<bool> refuse_shaders{false};

// What the driver says of a shader or a program that it refused (`what`: its compile or link
// status); empty when it took it.
template <class Status, class Log>
std::string refusal(GLuint id, Status status, Log log, GLenum what) {
    GLint ok = 0;
    status(id, what, &ok);
    if (ok) return {};
    GLint length = 0;
    status(id, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the closing NUL, and the max leaves room for one char when there is no
    // log.
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    log(id, length, nullptr, text.data());
    // The explicit length 3 keeps the NUL in the set to trim. If nothing else is left, npos + 1
    // wraps to 0 and the whole text goes.
    text.erase(text.find_last_not_of(std::string_view(" \n\0", 3)) + 1);
    // Never empty here, because callers read an empty string as success.
    return text.empty() ? "the driver gives no reason" : text;
}

}  // namespace

Program Program::link(const std::string& vertex, const std::string& fragment) {
    if (refuse_shaders)
        throw std::runtime_error("renderer: shader does not compile: refused for the test");
    Program p;
    // From here p owns the program, so a throw below deletes it along with the shaders attached to
    // it.
    p.program_ = Object<ProgramKind>::make();
    for (const auto& [stage, source] :
         {std::pair{GL_VERTEX_SHADER, &vertex}, std::pair{GL_FRAGMENT_SHADER, &fragment}}) {
        const GLuint shader = glCreateShader(stage);
        const char* text = source->c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        const std::string why =
            refusal(shader, glGetShaderiv, glGetShaderInfoLog, GL_COMPILE_STATUS);
        if (!why.empty()) {
            // Not attached yet, so nothing else would delete this shader.
            glDeleteShader(shader);
            throw std::runtime_error("renderer: shader does not compile: " + why);
        }
        glAttachShader(p.id(), shader);
        // Attached, it goes with the program.
        glDeleteShader(shader);
    }
    glLinkProgram(p.id());
    const std::string why = refusal(p.id(), glGetProgramiv, glGetProgramInfoLog, GL_LINK_STATUS);
    if (!why.empty()) throw std::runtime_error("renderer: program does not link: " + why);
    return p;
}

// Affects later links only; programs already built keep working.
void refuse_shaders_for_tests(bool refuse) {
    refuse_shaders = refuse;
}

// Asks for the draw binding, which can differ from the read one; 0 is the default framebuffer.
GLuint bound_framebuffer() {
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    return static_cast<GLuint>(framebuffer);
}

}  // namespace snow::desktop::gl
