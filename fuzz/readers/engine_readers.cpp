// The slicing engine's readers: its model loaders, its configuration,
// print profile and options files, and a whole run on one model (STL, zrm
// or SLC, told by its first bytes).
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <zrslicer/config_parser.h>
#include <zrslicer/disk_file.h>
#include <zrslicer/name_loader.h>
#include <zrslicer/opt_parser.h>
#include <zrslicer/ref_parser.h>
#include <zrslicer/slc_loader.h>
#include <zrslicer/stl_loader.h>
#include <zrslicer/zr_slicer.h>
#include <zrslicer/zrm_loader.h>

#include "readers/groups.h"

namespace svfuzz {

namespace {

using zrslicer::DiskFile;

std::shared_ptr<DiskFile> input(const uint8_t* data, size_t size, const char* extension)
{
    return std::make_shared<DiskFile>(inputFile(data, size, extension));
}

// The engine reports every refusal as an exception that its entry point
// prints: refusals are expected here.
template <class Run>
void refusable(Run run)
{
    try {
        run();
    } catch (const std::exception&) {
    }
}

// The model's format as the driver would name it: zrm and SLC files by
// their first bytes, anything else as STL.
zrslicer::obj_format_type_t formatOf(const uint8_t* data, size_t size, const char*& extension)
{
    auto startsWith = [&](const char* text) {
        const size_t n = std::strlen(text);
        return size >= n && std::memcmp(data, text, n) == 0;
    };
    if (startsWith("#Brantwicke")) {
        extension = "zrm";
        return zrslicer::obj_format_type_t::zrm;
    }
    if (startsWith("-SLCVER")) {
        extension = "slc";
        return zrslicer::obj_format_type_t::slc;
    }
    extension = "stl";
    return zrslicer::obj_format_type_t::stl;
}

void engineRun(const uint8_t* data, size_t size)
{
    // The default configuration: an empty file.
    zrslicer::opt_data_t options;
    options.config = std::make_shared<DiskFile>(scratchFile("default.cfg", nullptr, 0));
    options.svg = std::make_shared<DiskFile>(scratchPath("out.svg"));
    options.models.emplace_back();
    const char* extension = nullptr;
    options.models[0].format = formatOf(data, size, extension);
    options.models[0].file = input(data, size, extension);
    refusable([&] { zrslicer::ZRSlicer::do_slice(options, nullptr, nullptr); });
}

// A slice file's thumbnails: the input as both thumbnails of a wts run of
// a small tetrahedron.
void engineThumbnail(const uint8_t* data, size_t size)
{
    static const std::string model = [] {
        const float corners[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0.2f}};
        const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
        std::string bytes(80, '\0');
        const uint32_t count = 4;
        bytes.append(reinterpret_cast<const char*>(&count), 4);
        for (const auto& f : faces) {
            bytes.append(12, '\0');
            for (int k : f) {
                bytes.append(reinterpret_cast<const char*>(corners[k]), 12);
            }
            bytes.append(2, '\0');
        }
        return scratchFile("tetra.stl", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }();
    zrslicer::opt_data_t options;
    options.config = std::make_shared<DiskFile>(scratchFile("default.cfg", nullptr, 0));
    options.wts = std::make_shared<DiskFile>(scratchPath("out.wts"));
    options.smallThumb = input(data, size, "png");
    options.normalThumb = options.smallThumb;
    options.models.emplace_back();
    options.models[0].file = std::make_shared<DiskFile>(model);
    refusable([&] { zrslicer::ZRSlicer::do_slice(options, nullptr, nullptr); });
}

} // namespace

void addEngineReaders(std::vector<reader_t>& out)
{
    out.push_back({"name", [](const uint8_t* d, size_t n) {
                       refusable([&] { zrslicer::NameLoader::load(input(d, n, "name")); });
                   }});
    out.push_back({"engine-stl", [](const uint8_t* d, size_t n) {
                       refusable([&] { zrslicer::StlLoader::load(input(d, n, "stl")); });
                   }});
    out.push_back({"engine-zrm", [](const uint8_t* d, size_t n) {
                       refusable([&] { zrslicer::ZrmLoader::load(input(d, n, "zrm")); });
                   }});
    out.push_back({"engine-slc", [](const uint8_t* d, size_t n) {
                       refusable([&] { zrslicer::SlcLoader::load(input(d, n, "slc")); });
                   }});
    out.push_back({"ini", [](const uint8_t* d, size_t n) {
                       zrslicer::slicer_config_t config;
                       refusable([&] { zrslicer::ConfigParser().load(input(d, n, "cfg"), config); });
                   }});
    out.push_back({"profile", [](const uint8_t* d, size_t n) {
                       zrslicer::ref_config_t ref;
                       refusable([&] { zrslicer::RefParser().load(input(d, n, "json"), ref); });
                   }});
    out.push_back({"options", [](const uint8_t* d, size_t n) {
                       zrslicer::opt_data_t options;
                       refusable([&] { zrslicer::OptParser().parse(inputFile(d, n, "txt"), options); });
                   }});
    out.push_back({"engine-run", engineRun});
    out.push_back({"engine-thumbnail", engineThumbnail});
}

} // namespace svfuzz
