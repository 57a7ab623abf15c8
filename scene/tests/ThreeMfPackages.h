/*
 * Turns meshes into the bytes of a 3MF package step by step: meshObject and componentsObject give
 * the resources text, item gives the build text, modelXml joins the two, and package zips the
 * result with two fixed companion parts. The text is put together without checks, so a test can
 * also make packages that a reader must refuse. writeFile and readFile carry the bytes to and from
 * disk unchanged.
 */
#pragma once

// 3MF packages written by the tests themselves: the model part as XML
// text, zipped with stored (uncompressed) entries.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include <zrmesh/Mesh.h>

namespace test3mf {

// Zip numbers are little-endian: 0x4b50 goes out as the bytes 50 4b. Only the low 16 bits are
// kept, so v has to be at most 65535.
inline void put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first, so 0x04034b50 becomes 50 4b 03 04, the mark that opens a local header.
inline void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A zip archive of stored entries, in the given order.
inline std::string zip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out;
    std::string directory;
    for (const auto& entry : entries) {
        const std::string& name = entry.first;
        const std::string& data = entry.second;
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        // Taken before the local header is appended, because the directory entry must point at the
        // start of that header. A first entry with a one-byte name and 3 bytes of data fills 30 +
        // 1 + 3 bytes, so the second gets offset 34.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        // A directory entry repeats the local fields and adds some of its own. Writing both from
        // one place keeps checksum, sizes and name equal in the two.
        auto header = [&](std::string& to, bool central) {
            put32(to, central ? 0x02014b50u : 0x04034b50u);
            if (central) {
                put16(to, 20); // made by
            }
            put16(to, 20); // needed to extract
            put16(to, 0);  // flags
            put16(to, 0);  // stored
            put16(to, 0);  // time
            put16(to, 0x21); // date: 1980-01-01
            put32(to, crc);
            // Compressed size, then plain size: the same number for a stored entry.
            put32(to, static_cast<uint32_t>(data.size()));
            put32(to, static_cast<uint32_t>(data.size()));
            put16(to, static_cast<uint32_t>(name.size()));
            put16(to, 0); // extra
            if (central) {
                put16(to, 0); // comment
                put16(to, 0); // disk
                put16(to, 0); // internal attributes
                put32(to, 0); // external attributes
                put32(to, offset);
            }
            to += name;
        };
        header(out, false);
        out += data;
        header(directory, true);
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    // The end record tells a reader, which searches from the end of the file, where the directory
    // lies. With no entries these 22 bytes are the whole archive.
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// Covers the extensions of the other two parts; a part with a new extension would need a line
// here.
inline const char* contentTypes()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
           "</Types>";
}

// Target must match the name under which package() stores the model, apart from the leading slash
// that zip names do not have.
inline const char* relationships()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
           "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
           "</Relationships>";
}

// The <mesh> element of a mesh.
inline std::string meshXml(const zrmesh::Mesh& mesh)
{
    std::ostringstream s;
    // Nine significant digits bring back the same float when read; the stream's default of six
    // does not.
    s.precision(9);
    s << "<mesh><vertices>";
    for (const zrmesh::Vector3& v : mesh.m_vertices) {
        s << "<vertex x=\"" << v.x << "\" y=\"" << v.y << "\" z=\"" << v.z << "\"/>";
    }
    s << "</vertices><triangles>";
    // One or two indices left over at the end are not written. Repeated or too large indices go
    // out as they are.
    for (size_t i = 0; i + 2 < mesh.m_indices.size(); i += 3) {
        s << "<triangle v1=\"" << mesh.m_indices[i] << "\" v2=\"" << mesh.m_indices[i + 1] << "\" v3=\""
          << mesh.m_indices[i + 2] << "\"/>";
    }
    s << "</triangles></mesh>";
    return s.str();
}

inline std::string meshObject(int id, const zrmesh::Mesh& mesh)
{
    return "<object id=\"" + std::to_string(id) + "\" type=\"model\">" + meshXml(mesh) + "</object>";
}

// components: pairs of object id and 3MF transform text ("" for none).
inline std::string componentsObject(int id, const std::vector<std::pair<int, std::string>>& components)
{
    std::string s = "<object id=\"" + std::to_string(id) + "\" type=\"model\"><components>";
    for (const auto& c : components) {
        s += "<component objectid=\"" + std::to_string(c.first) + "\"";
        if (!c.second.empty()) {
            s += " transform=\"" + c.second + "\"";
        }
        s += "/>";
    }
    return s + "</components></object>";
}

// With no transform attribute, 3MF places the object by the identity.
inline std::string item(int id, const std::string& transform = std::string())
{
    std::string s = "<item objectid=\"" + std::to_string(id) + "\"";
    if (!transform.empty()) {
        s += " transform=\"" + transform + "\"";
    }
    return s + "/>";
}

// The format wants resources before build, and an object before the components that refer to it.
inline std::string modelXml(const std::string& unit, const std::string& resources, const std::string& build)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"" + unit +
           "\" xml:lang=\"en-US\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">"
           "<resources>" +
           resources + "</resources><build>" + build + "</build></model>";
}

inline std::string package(const std::string& model)
{
    return zip({{"[Content_Types].xml", contentTypes()}, {"_rels/.rels", relationships()}, {"3D/3dmodel.model", model}});
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace test3mf
