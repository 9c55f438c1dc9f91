// OpenGL objects held by value: each owns one GL name and deletes it when it goes (never
// without a name, so one that was never made needs no context to go). Moving hands the name
// over. Program::link is the one place shaders are compiled and linked.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <string>
#include <utility>

namespace snow::desktop::gl {

template <class Kind>
class Object {
  public:
    Object() = default;
    static Object make() {
        Object o;
        o.id_ = Kind::make();
        return o;
    }
    ~Object() { reset(); }
    Object(Object&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    Object& operator=(Object&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void reset() {
        if (id_) Kind::free(id_);
        id_ = 0;
    }

  private:
    GLuint id_ = 0;
};

struct BufferKind {
    static GLuint make();
    static void free(GLuint id);
};
struct TextureKind {
    static GLuint make();
    static void free(GLuint id);
};
struct RenderbufferKind {
    static GLuint make();
    static void free(GLuint id);
};
struct FramebufferKind {
    static GLuint make();
    static void free(GLuint id);
};
struct VertexArrayKind {
    static GLuint make();
    static void free(GLuint id);
};
struct ProgramKind {
    static GLuint make();
    static void free(GLuint id);
};

using Buffer = Object<BufferKind>;
using Texture = Object<TextureKind>;
using Renderbuffer = Object<RenderbufferKind>;
using Framebuffer = Object<FramebufferKind>;
using VertexArray = Object<VertexArrayKind>;

class Program {
  public:
    // Compiles both stages and links them; a stage the driver refuses, or a link that fails,
    // throws std::runtime_error with the driver's log ("renderer: shader does not compile:
    // ..." or "renderer: program does not link: ...").
    static Program link(const std::string& vertex, const std::string& fragment);
    GLuint id() const { return program_.id(); }
    GLint uniform(const char* name) const { return glGetUniformLocation(id(), name); }
    void use() const { glUseProgram(id()); }

  private:
    Object<ProgramKind> program_;
};

// Tests: the driver refuses every shader from now on (as one without GLSL 3.30 would).
void refuse_shaders_for_tests(bool refuse);

// GL takes buffer offsets as pointers.
inline const void* byte_offset(std::size_t bytes) {
    // The cast is the API's, not an address.
    return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr)
}

// Binds `buffer` to `target` and fills it with `items`.
template <class Items>
void upload(GLenum target, const Buffer& buffer, const Items& items, GLenum usage) {
    glBindBuffer(target, buffer.id());
    glBufferData(target, static_cast<GLsizeiptr>(items.size() * sizeof(items[0])), items.data(),
                 usage);
}

// The framebuffer that draws go to now, to be bound again after drawing elsewhere.
GLuint bound_framebuffer();

}  // namespace snow::desktop::gl
