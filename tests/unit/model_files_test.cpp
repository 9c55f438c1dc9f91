// The model files in data/models as the desktop renderer reads them, and what a broken or
// missing one does. Nothing here needs a GPU: the reading is the scene layer's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/scene/model_data.h"
#include "temp_dir.h"

namespace {

// Checks model reading by two routes: load_model, which throws ModelError for a refused file, and
// ModelLibrary, which answers null and writes one error line to the Log it is handed. Shipped
// models are measured for size, winding, node positions and coarser versions, and the scenes are
// checked against them. Refused files are mostly built here: a Triangle holds a small valid model
// as JSON plus bytes, a test alters it, glb() packs it and write_file puts it in a temporary
// folder for the library. Tests compare the log's length before and after a request, so the order
// of calls inside a test matters.
const std::filesystem::path models_dir = std::filesystem::path(SNOWHAUL_DATA_DIR) / "models";

// Coarser versions are in this list too: the extension of pine_a.lod1.glb is still .glb. A caller
// that wants only the full models has to skip names holding ".lod".
std::vector<std::filesystem::path> model_files() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(models_dir))
        if (e.path().extension() == ".glb") files.push_back(e.path());
    // Directory iteration has no set order; sorting keeps the order of checks and failures the
    // same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

bool finite(const snow::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(ModelFiles, EveryModelReadsWithSaneBoundsAndOnlyWhatTheRendererShows) {
    const auto files = model_files();
    // Without a floor on the count, a folder with few or no models would let the loop below pass
    // having checked almost nothing.
    ASSERT_GE(files.size(), 40u) << models_dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        snow::ModelData m;
        ASSERT_NO_THROW(m = snow::load_model(file));
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(m.unsupported.empty()) << m.unsupported.front();
        const auto b = m.bounds();
        ASSERT_FALSE(b.empty);
        // Stops here on a NaN or an infinity, since the size and centre worked out below would
        // mean nothing.
        ASSERT_TRUE(finite(b.lo) && finite(b.hi));
        const snow::Vec3 size = b.hi - b.lo;
        // Low-poly things a truck drives among: none bigger than the checkpoint gate's banner
        // or the cow field, none a speck, none far from its origin.
        EXPECT_LT(std::max({size.x, size.y, size.z}), 32.0f);
        // The three sides are summed rather than checked one by one, so a flat model with one side
        // of zero can still pass.
        EXPECT_GT(size.x + size.y + size.z, 0.5f);
        // Half the length of lo + hi is the distance of the box's centre from the origin: a box
        // from x = 10 to x = 30, centred on the other axes, gives 20 and just fails.
        EXPECT_LT((b.lo + b.hi).length() * 0.5f, 20.0f);
        EXPECT_LT(m.triangles(), 15000u);
        for (const auto& mat : m.materials) {
            EXPECT_TRUE(mat.metallic >= 0 && mat.metallic <= 1 && mat.roughness >= 0 &&
                        mat.roughness <= 1)
                << mat.name;
            EXPECT_TRUE(mat.base_color.r >= 0 && mat.base_color.r <= 1 && mat.base_color.g >= 0 &&
                        mat.base_color.g <= 1 && mat.base_color.b >= 0 && mat.base_color.b <= 1)
                << mat.name;
        }
        // The winding agrees with the normals after the turn into the game's frame, so that
        // culling keeps the outsides.
        std::size_t agree = 0, total = 0;
        // Goes by node rather than by mesh, so a mesh that several nodes show is counted once for
        // each of them.
        for (std::size_t n = 0; n < m.nodes.size(); ++n)
            for (const auto& mesh : m.meshes_of(static_cast<int>(n))) {
                // One index picks both a position and a normal below, so the two arrays must be
                // equally long before either is read.
                ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
                for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
                    const auto& a = mesh.positions[mesh.indices[t]];
                    // The cross product of two edges points to the side from which the corners run
                    // counter-clockwise, so swapping two indices flips it. Its dot product with
                    // the stored normal is then negative and the triangle does not count as
                    // agreeing.
                    const auto face = (mesh.positions[mesh.indices[t + 1]] - a)
                                          .cross(mesh.positions[mesh.indices[t + 2]] - a);
                    // Only the first corner's normal is compared. Smooth shading can tilt a normal
                    // away from its face, which is one reason the check below asks for a share of
                    // the triangles and not the whole.
                    const auto& n = mesh.normals[mesh.indices[t]];
                    // A triangle with next to no area has no usable direction, so it is left out
                    // of both counts.
                    if (face.length() < 1e-9f) continue;
                    ++total;
                    agree += face.dot(n) > 0 ? 1 : 0;
                }
            }
        // Integer arithmetic: of 200 triangles more than 190 must agree, and of 10 more than 9, so
        // all ten. With no usable triangle this is 0 > 0, which fails as well.
        EXPECT_GT(agree, total * 95 / 100) << agree << " of " << total;
    }
}

TEST(ModelFiles, TheTruckFacesTheGamesForwardWithItsNodesWhereItsObjectsAre) {
    const auto truck = snow::load_model(models_dir / "truck.glb");
    struct Case {
        const char* node;
        snow::Vec3 at;
    };
    // The cab at z = 3 and the bed at z = -1.2 tell front from back: a truck read facing the other
    // way would have its cab near z = -3.
    for (const auto& c : {Case{"chassis", {0, 0.4f, 0}}, Case{"cab", {0, 1.8f, 3.0f}},
                          Case{"bed", {0, 1.0f, -1.2f}}}) {
        const int n = truck.find_node(c.node);
        // A negative index means no such node, so the test stops before asking for its pose.
        ASSERT_GE(n, 0) << c.node;
        const auto p = truck.pose_of(n).position;
        EXPECT_NEAR(p.x, c.at.x, 0.01) << c.node;
        EXPECT_NEAR(p.y, c.at.y, 0.01) << c.node;
        EXPECT_NEAR(p.z, c.at.z, 0.01) << c.node;
    }
    const auto b = truck.bounds();
    EXPECT_GT(b.hi.z, 4.0f) << "the front bumper is at +z";
    EXPECT_LT(b.lo.y, 0.0f) << "the wheels' mud guards reach below the chassis";
}

TEST(ModelFiles, BrokenOrMissingModelIsOneLogLineNamingTheFile) {
    test::TempDir dir;
    std::string good;
    {
        std::ifstream in(models_dir / "star.glb", std::ios::binary);
        // istreambuf_iterator takes the bytes as they are, without skipping white space, and the
        // empty braces make the end-of-stream iterator.
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 200u);
    struct Case {
        const char* name;
        std::string bytes;  // none: the file is not there
        bool write;
    };
    // Each name is also the file's name without .glb. The "cut" file keeps its true beginning but
    // loses its second half, and the "text" one is JSON with no binary header whose POSITION names
    // an accessor it does not define.
    const Case cases[] = {
        {"missing", "", false},
        {"empty", "", true},
        {"garbage", "this is not a model at all, just words", true},
        {"cut", good.substr(0, good.size() / 2), true},
        {"text",
         R"({"asset": {"version": "2.0"}, "meshes": [{"primitives": [{"attributes": {"POSITION": 3}}]}],
                    "nodes": [{"mesh": 0}]})",
         true},
    };
    snow::Log log;
    snow::ModelLibrary library(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary that closes at the end of the statement, so the bytes are
        // written out before the library opens the file.
        if (c.write)
            std::ofstream(dir / (std::string(c.name) + ".glb"), std::ios::binary) << c.bytes;
        // One log serves all the cases and keeps growing, so each case counts from where the last
        // one ended.
        const auto before = log.lines().size();
        EXPECT_EQ(library.get(c.name, log), nullptr);
        // A repeated request must give null again without a second line; an object that asks every
        // frame would otherwise flood the log.
        EXPECT_EQ(library.get(c.name, log), nullptr) << "asked again";
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 1) << "one line, however often it is asked for";
        EXPECT_EQ(lines.back().level, snow::LogLevel::error);
        EXPECT_NE(lines.back().text.find(std::string(c.name) + ".glb"), std::string::npos)
            << lines.back().text;
        EXPECT_EQ(lines.back().text.find('\n'), std::string::npos) << lines.back().text;
    }
    // A good file beside them reads, and a node it lacks is told once.
    std::ofstream(dir / "star.glb", std::ios::binary) << good;
    const auto* star = library.get("star", log);
    ASSERT_NE(star, nullptr);
    // The three has_node calls below may add one line between them: the first for "mast" writes
    // it, the repeat stays quiet, and a node that is found logs nothing.
    const auto before = log.lines().size();
    EXPECT_FALSE(library.has_node("star", *star, "mast", log));
    EXPECT_FALSE(library.has_node("star", *star, "mast", log));
    EXPECT_TRUE(library.has_node("star", *star, "star", log));
    ASSERT_EQ(log.lines().size(), before + 1);
    EXPECT_NE(log.lines().back().text.find("star.glb: no node \"mast\""), std::string::npos);
    // The path leads out of the library's folder and must be refused whether or not a file is
    // there. It comes after the line count, so what it logs is not counted.
    EXPECT_EQ(library.get("../models/star", log), nullptr) << "a name, not a path";
}

// A glTF binary file of `json` and `bin`, each chunk padded to four bytes as the format wants.
std::string glb(std::string json, std::string bin = {}) {
    // Rounds up to a multiple of four: 45 bytes become 48, while 44 stay 44. The JSON is filled
    // with spaces, which a parser skips, and the binary chunk with zeros.
    json.resize((json.size() + 3) / 4 * 4, ' ');
    bin.resize((bin.size() + 3) / 4 * 4, '\0');
    std::string out;
    // Copies the number as it lies in memory. glTF wants little-endian words, so this counts on a
    // little-endian host.
    auto word = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    out += "glTF";
    word(2);
    // The total covers the 12-byte file header and an 8-byte head for each chunk. It uses the
    // padded sizes, so both resizes must come first: 600 bytes of JSON and 44 of data give 12 + 8
    // + 600 + 8 + 44 = 672.
    word(static_cast<std::uint32_t>(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size())));
    word(static_cast<std::uint32_t>(json.size()));
    out += "JSON";
    out += json;
    if (!bin.empty()) {
        word(static_cast<std::uint32_t>(bin.size()));
        // The length is given because the tag's fourth byte is zero, where an ordinary string
        // append would stop.
        out.append("BIN\0", 4);
        out += bin;
    }
    return out;
}

// One triangle: three float corners (accessor 0, view 0) and three 16-bit indices (accessor 1,
// view 1) in one buffer, one mesh, one node.
struct Triangle {
    // Nothing ties these bytes to the sizes and offsets in the JSON. A test that changes one and
    // still wants a consistent file must change the other itself.
    std::string bin;
    nlohmann::json json;

    Triangle() {
        const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        // The fourth index is only padding: 9 floats take 36 bytes and 4 indices take 8, which
        // makes the 44 of byteLength. The index view covers 6 bytes, so the padding is not part of
        // it.
        const std::uint16_t indices[] = {0, 1, 2, 0};
        bin.append(reinterpret_cast<const char*>(corners), sizeof corners);
        bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
        json = nlohmann::json::parse(R"({
            "asset": {"version": "2.0"},
            "buffers": [{"byteLength": 44}],
            "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                            {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                           "min": [0, 0, 0], "max": [1, 1, 0]},
                          {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}],
            "meshes": [{"name": "tri", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
            "nodes": [{"name": "tri", "mesh": 0}]})");
    }
    std::string bytes() const { return glb(json.dump(), bin); }
    // Nodes after the first up to `count`, each showing mesh 0.
    void add_nodes(std::size_t count) {
        // Starts at 1 because the constructor already made node 0, so add_nodes(100) leaves 100
        // nodes and not 101.
        for (std::size_t i = 1; i < count; ++i)
            json["nodes"].push_back({{"mesh", 0}});
    }
};

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file of `size` bytes that takes no room on the disk.
void write_sparse(const std::filesystem::path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    // Growing a file with ftruncate writes no data, so the gigabytes exist only as a length. The
    // ASSERT macros return from this function alone; the calling test goes on.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << std::strerror(errno);
    ::close(fd);
}

// Files made to break the reader: each is refused with one error line naming the file and what
// is wrong, nothing escapes, and the library has no model for it (its objects show their
// shapes). Before, these ended the game (std::terminate, a stack overflow) or took gigabytes.
TEST(ModelFiles, HostileFileIsOneLineNamingItAndNothingEscapes) {
    // Built as a 64-bit value because 2^32 does not fit in 32 bits.
    constexpr std::uint64_t four_gib = std::uint64_t{4} << 30;
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& dir, const std::string& file)> make;
        const char* says;
    };
    // Each make function builds one file from a fresh Triangle and spoils one thing, staying under
    // the other limits so that the expected message is the one reached. The text in `says` has to
    // appear in the log line.
    const Case cases[] = {
        // (count - 1) * 12 + 12 wraps to 8 bytes: the old check passed, then 2^60 vertices.
        {"positions_wrap",
         [](auto&, auto& file) {
             Triangle t;
             t.json["accessors"][0]["count"] = std::uint64_t{1537228672809129302};
             write_file(file, t.bytes());
         },
         "POSITION (accessor 0): reaches past its buffer"},
        {"indices_wrap",
         [](auto&, auto& file) {
             Triangle t;
             t.json["bufferViews"][1]["byteStride"] = 16;
             // With a stride of 16, the 2^60 steps before the last index come to 2^64 bytes, which
             // wraps to 0. Adding the last index's 2 bytes gives 2, which seems to fit the 6-byte
             // view.
             t.json["accessors"][1]["count"] = (std::uint64_t{1} << 60) + 1;
             write_file(file, t.bytes());
         },
         "indices (accessor 1): reaches past its buffer"},
        {"view_wrap",
         [](auto&, auto& file) {
             Triangle t;
             // The offset is 2^64 - 4, so adding the view's 6 bytes wraps round to 2, well inside
             // the 44-byte buffer.
             t.json["bufferViews"][1]["byteOffset"] = ~std::uint64_t{0} - 3;
             write_file(file, t.bytes());
         },
         "indices (accessor 1): reaches past its buffer"},
        {"accessor_offset_wrap",
         [](auto&, auto& file) {
             Triangle t;
             // Here the accessor's own offset wraps: 2^64 - 2 plus the 6 bytes of three indices
             // comes to 4, less than the view's 6.
             t.json["accessors"][1]["byteOffset"] = ~std::uint64_t{0} - 1;
             write_file(file, t.bytes());
         },
         "indices (accessor 1): reaches past its buffer"},
        {"deep",
         [](auto&, auto& file) {
             Triangle t;
             t.json["nodes"][0]["extras"] = "DEEP";
             std::string text = t.json.dump();
             // The brackets go into the finished text in place of the 6 characters of "DEEP" with
             // its quotes, so the JSON library here never has to build or write out a value nested
             // 20,000 deep.
             text.replace(text.find("\"DEEP\""), 6,
                          std::string(20000, '[') + std::string(20000, ']'));
             write_file(file, glb(text, t.bin));
         },
         "nested deeper than 64 levels"},
        {"long_json",
         [](auto&, auto& file) {
             Triangle t;
             // Trailing spaces are valid JSON, so only the length is wrong: 1 MiB of them on top
             // of the document itself.
             write_file(file, glb(t.json.dump() + std::string(std::size_t{1} << 20, ' '), t.bin));
         },
         "JSON larger than 1 MiB"},
        // Every buffer of a .glb is a copy of its binary chunk.
        {"copied_buffers",
         [](auto&, auto& file) {
             Triangle t;
             t.bin.resize(std::size_t{1} << 20);
             // The file stays near 1 MiB, but the hundred added buffers each claim that full size,
             // so together they ask for 100 MiB.
             for (int i = 0; i < 100; ++i)
                 t.json["buffers"].push_back({{"byteLength", t.bin.size()}});
             write_file(file, t.bytes());
         },
         "buffers of more than 64 MiB"},
        // TinyGLTF throws std::out_of_range copying an empty buffer.
        {"empty_buffer",
         [](auto&, auto& file) {
             Triangle t;
             t.json["buffers"][0]["byteLength"] = 0;
             write_file(file, t.bytes());
         },
         ""},
        {"many_nodes",
         [](auto&, auto& file) {
             Triangle t;
             t.add_nodes(70000);
             write_file(file, t.bytes());
         },
         "more than 65536 nodes"},
        // 20,000 nodes showing a mesh of 30 triangles: 600,000 to draw.
        {"many_placed",
         [](auto&, auto& file) {
             Triangle t;
             // Adds 29 copies to the primitive already there, which makes 30. The 20,000 nodes
             // below stay under the node limit, so it is the triangle limit that is met.
             for (int i = 1; i < 30; ++i)
                 t.json["meshes"][0]["primitives"].push_back(t.json["meshes"][0]["primitives"][0]);
             t.add_nodes(20000);
             write_file(file, t.bytes());
         },
         "more than 524288 triangles"},
        // Two primitives of one 524,289-corner accessor, decoded once each.
        {"many_vertices",
         [](auto&, auto& file) {
             Triangle t;
             // One more than 2^19, so two readings make 1,048,578 vertices, two over the limit.
             // Without indices each primitive draws 524,289 / 3 = 174,763 triangles, 349,526 in
             // all, which stays below the triangle limit.
             constexpr std::size_t corners = 524289;
             std::string bin(corners * 12, '\0');
             // The corners become zeros and the index bytes from offset 36 on are kept behind
             // them, so the lengths and the second view's offset must be moved to match.
             t.bin = bin + t.bin.substr(36);
             t.json["buffers"][0]["byteLength"] = t.bin.size();
             t.json["bufferViews"][0]["byteLength"] = corners * 12;
             t.json["bufferViews"][1]["byteOffset"] = corners * 12;
             t.json["accessors"][0]["count"] = corners;
             t.json["meshes"][0]["primitives"] = {{{"attributes", {{"POSITION", 0}}}},
                                                  {{"attributes", {{"POSITION", 0}}}}};
             write_file(file, t.bytes());
         },
         "more than 1048576 vertices"},
        // Every node is posed through all its parents.
        {"deep_nodes",
         [](auto&, auto& file) {
             Triangle t;
             t.add_nodes(100);
             // Makes one chain in which node i is the parent of node i + 1. Node 64 has 64 parents
             // and is still allowed; node 65 is the first with more, hence the number in the
             // message.
             for (int i = 0; i + 1 < 100; ++i)
                 t.json["nodes"][i]["children"] = {i + 1};
             write_file(file, t.bytes());
         },
         "node 65: more than 64 parents above it"},
        {"huge", [&](auto&, auto& file) { write_sparse(file, four_gib + 20); },
         "larger than 64 MiB"},
        {"huge_buffer",
         [&](auto& dir, auto& file) {
             write_sparse(dir / "huge.bin", four_gib + 20);
             Triangle t;
             t.json["buffers"][0]["uri"] = "huge.bin";
             write_file(file, t.bytes());
         },
         "huge.bin: larger than 64 MiB"},
        {"pipe_buffer",
         [](auto& dir, auto& file) {
             // Opening a pipe for reading normally waits until someone opens it for writing, and
             // nobody does here, so the reader has to look at the kind of file before it opens it.
             ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0644), 0);
             Triangle t;
             t.json["buffers"][0]["uri"] = "pipe.bin";
             write_file(file, t.bytes());
         },
         "pipe.bin: not a regular file"},
    };
    test::TempDir dir;
    snow::Log log;
    snow::ModelLibrary library(dir.path());
    {
        // The fixture itself reads.
        write_file(dir / "good.glb", Triangle().bytes());
        // If the plain fixture were refused, the cases below could pass for a reason that has
        // nothing to do with what they spoil.
        ASSERT_NE(library.get("good", log), nullptr) << log.lines().front().text;
        ASSERT_TRUE(log.lines().empty());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".glb";
        c.make(dir.path(), dir / file);
        const auto before = log.lines().size();
        const snow::ModelData* model = nullptr;
        EXPECT_NO_THROW(model = library.get(c.name, log));
        EXPECT_EQ(model, nullptr);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back().level, snow::LogLevel::error);
        const std::string& text = lines.back().text;
        // Found at position 0, so the line must begin with the model's file name, even when the
        // trouble lies in a second file such as huge.bin.
        EXPECT_EQ(text.find("models: " + file + ": "), 0u) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_EQ(text.find(dir.path().string()), std::string::npos) << "a name, not a path";
        // Asks the reader directly: the failure must come out as ModelError and not as some other
        // exception from a library underneath.
        EXPECT_THROW(snow::load_model(dir / file), snow::ModelError);
    }
}

// 20,000 nodes showing one mesh hold one reading of it (they held 20,000 copies, 1.87 GB for
// a mesh of some size); a mesh no node shows is not read at all.
TEST(ModelFiles, NodesShowingOneMeshShareOneReadingOfIt) {
    test::TempDir dir;
    Triangle t;
    t.add_nodes(20000);
    t.json["meshes"].push_back(t.json["meshes"][0]);
    t.json["meshes"].push_back(t.json["meshes"][0]);
    // Node 1 moves to mesh 2 and the others stay on mesh 0, so mesh 1 is shown by no node.
    t.json["nodes"][1]["mesh"] = 2;
    write_file(dir / "shared.glb", t.bytes());
    const auto m = snow::load_model(dir / "shared.glb");
    ASSERT_EQ(m.nodes.size(), 20000u);
    EXPECT_EQ(m.meshes.size(), 2u) << "meshes 0 and 2, each once";
    std::size_t shared = 0;
    for (std::size_t n = 0; n < m.nodes.size(); ++n) {
        ASSERT_EQ(m.meshes_of(static_cast<int>(n)).size(), 1u);
        // Compares addresses, not contents: meshes 0 and 2 are equal in content, and only a shared
        // reading has the same address. All nodes but node 1 match, node 0 with itself included,
        // which gives 19,999.
        shared += m.meshes_of(static_cast<int>(n)).data() == m.meshes_of(0).data() ? 1 : 0;
    }
    EXPECT_EQ(shared, 19999u);
    EXPECT_EQ(m.triangles(), 20000u) << "drawn once for each node";
    EXPECT_TRUE(m.meshes_of(-1).empty());
    // Nodes run from 0 to 19,999, so this is the first index past the end; like -1 it gives an
    // empty list.
    EXPECT_TRUE(m.meshes_of(20000).empty());
}

// The renderer shows no textures: a picture is never decoded, so one that would unpack to
// gigabytes (here a PNG header of 20,000 x 20,000 pixels) costs nothing and stops nothing.
TEST(ModelFiles, PicturesAreNotDecoded) {
    test::TempDir dir;
    Triangle t;
    const unsigned char png[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0, 0,
                                 13,   'I',  'H', 'D', 'R',  0,    0,    0x4e, 0x20, 0, 0,
                                 0x4e, 0x20, 8,   6,   0,    0,    0,    0,    0,    0, 0};
    // Must come before the bytes are appended, since the offset is where bin ends now. The
    // buffer's length is set after the append for the same reason.
    t.json["bufferViews"].push_back(
        {{"buffer", 0}, {"byteOffset", t.bin.size()}, {"byteLength", sizeof png}});
    t.bin.append(reinterpret_cast<const char*>(png), sizeof png);
    t.json["buffers"][0]["byteLength"] = t.bin.size();
    t.json["images"] = {{{"bufferView", 2}, {"mimeType", "image/png"}}};
    t.json["textures"] = {{{"source", 0}}};
    t.json["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    // Completes the chain from primitive to material 0, texture 0, image 0 and view 2, so the
    // picture is really in use and not just lying in the file.
    t.json["meshes"][0]["primitives"][0]["material"] = 0;
    write_file(dir / "pictured.glb", t.bytes());
    snow::ModelData m;
    ASSERT_NO_THROW(m = snow::load_model(dir / "pictured.glb"));
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].base_color_texture, 0);
    // A texture does not make the load fail; it is noted once in the list that the shipped models
    // must leave empty.
    EXPECT_EQ(m.unsupported, std::vector<std::string>{"textures"});
}

// Every Model in the scenes names a file that is there and a node that file has; every
// ModelScatter's copies name models of its list, and those files are there.
TEST(ModelFiles, TheScenesNameModelsAndNodesThatExist) {
    std::size_t models = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(SNOWHAUL_DATA_DIR) / "scenes")) {
        // Each entry in the scenes folder is parsed as JSON, so a file of another kind there would
        // throw and fail the test.
        std::ifstream in(e.path());
        const auto scene = nlohmann::json::parse(in);
        for (const auto& o : scene.at("objects"))
            for (const auto& c : o.value("components", nlohmann::json::array())) {
                if (c.at("type") == "ModelScatter") {
                    // Five numbers a copy, each naming one of the listed models.
                    const auto& at = c.at("instances");
                    ASSERT_EQ(at.size() % 5, 0u) << o.at("name");
                    // Steps from copy to copy; the first of the five numbers is the index into the
                    // models list and the other four are not looked at.
                    for (std::size_t i = 0; i < at.size(); i += 5)
                        ASSERT_LT(at[i].get<std::size_t>(), c.at("models").size()) << i;
                    for (const auto& name : c.at("models"))
                        EXPECT_TRUE(std::filesystem::exists(models_dir /
                                                            (name.get<std::string>() + ".glb")))
                            << name;
                    ++models;
                    continue;
                }
                if (c.at("type") != "Model") continue;
                ++models;
                const std::string name = c.at("model");
                SCOPED_TRACE(e.path().filename().string() + ": " + o.at("name").get<std::string>());
                const auto file = models_dir / (name + ".glb");
                ASSERT_TRUE(std::filesystem::exists(file)) << name;
                // The node is optional, so the file is loaded only when a scene names one.
                if (c.contains("node")) {
                    const auto m = snow::load_model(file);
                    EXPECT_GE(m.find_node(c.at("node").get<std::string>()), 0) << c.at("node");
                }
            }
    }
    // Guards against a pass with nothing checked, for example if the component types were renamed.
    EXPECT_GT(models, 0u);
}

}  // namespace

// The coarser versions a model ships (NAME.lod1.glb, ...) are found in order, have the model's
// nodes and fewer triangles than the level before; a version whose nodes differ is one error
// line and ends the list.
TEST(ModelFiles, CoarserVersionsHaveTheNodesAndFewerTriangles) {
    snow::Log log;
    snow::ModelLibrary library(models_dir);
    int with_lods = 0;
    for (const auto& file : model_files()) {
        const std::string name = file.stem().string();
        if (name.find(".lod") != std::string::npos) {
            // The stem of pine_a.lod1.glb is pine_a.lod1, and cutting at ".lod" gives pine_a. The
            // base file must exist, because the library reaches coarser versions through it.
            const std::string base = name.substr(0, name.find(".lod"));
            EXPECT_TRUE(std::filesystem::exists(models_dir / (base + ".glb"))) << name;
            continue;
        }
        const auto* model = library.get(name, log);
        ASSERT_NE(model, nullptr) << name;
        const auto lods = library.lods(name, *model, log);
        // Starts at the full model's count and drops with each level, so every level must have
        // strictly fewer triangles than the one before; an equal count fails.
        std::size_t triangles = model->triangles();
        for (const auto* lod : lods) {
            EXPECT_LT(lod->triangles(), triangles) << lod->file;
            triangles = lod->triangles();
        }
        with_lods += lods.empty() ? 0 : 1;
    }
    EXPECT_GE(with_lods, 4) << "the pines have theirs";
    // The second half goes on with the same log and expects exactly one line in it, so it depends
    // on the shipped models having logged nothing.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;

    test::TempDir dir;
    std::filesystem::copy_file(models_dir / "pine_a.glb", dir / "pine_a.glb");
    std::filesystem::copy_file(models_dir / "pine_a.lod1.glb", dir / "pine_a.lod1.glb");
    // The truck stands in as the second coarser version. Its nodes are not the pine's, so the list
    // must end after lod1 and keep that one.
    std::filesystem::copy_file(models_dir / "truck.glb", dir / "pine_a.lod2.glb");
    snow::ModelLibrary other(dir.path());
    const auto* pine = other.get("pine_a", log);
    ASSERT_NE(pine, nullptr);
    EXPECT_EQ(other.lods("pine_a", *pine, log).size(), 1u);
    // The second request must give the same list without telling of the mismatch again.
    EXPECT_EQ(other.lods("pine_a", *pine, log).size(), 1u) << "asked again";
    ASSERT_EQ(log.lines().size(), 1u) << "told once";
    EXPECT_NE(log.lines().back().text.find("pine_a.lod2.glb: not the nodes of"), std::string::npos)
        << log.lines().back().text;
    EXPECT_TRUE(other.lods("star", *pine, log).empty()) << "no files, no versions";
}
