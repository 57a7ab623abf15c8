/*
 * Counts tags in a 3MF archive without building a document tree. countThreeMfEntries inflates each
 * ".model" entry in blocks of 64 KiB and passes them to a ThreeMfTagCounter, which watches for '<'
 * and collects the name behind it. The name and the in-name flag live across calls of feed, so a
 * tag cut by a block's end is still counted once.
 */
#include "ThreeMfCount.h"

#include <zip.h>

#include <memory>
#include <vector>

namespace graph {

namespace {

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
           c == '-' || c == '.';
}

bool endsWithModel(const char* name)
{
    const std::string n(name);
    const std::string ext = ".model";
    if (n.size() < ext.size()) {
        return false;
    }
    // Compares the last six characters with upper-case ASCII letters lowered, so "3D/A.MODEL"
    // matches too.
    for (size_t i = 0; i < ext.size(); ++i) {
        char c = n[n.size() - ext.size() + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != ext[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

void ThreeMfTagCounter::endName()
{
    m_inName = false;
    // A prefixed name ("m:item") counts by its local part.
    const size_t colon = m_name.rfind(':');
    const std::string local = colon == std::string::npos ? m_name : m_name.substr(colon + 1);
    if (local == "item") {
        ++m_count.items;
    } else if (local == "object") {
        ++m_count.objects;
    } else if (local == "component") {
        ++m_count.components;
    }
    m_name.clear();
}

void ThreeMfTagCounter::feed(const char* text, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (m_inName) {
            // At 64 characters the name is ended early and its rest skipped, which bounds the
            // memory. In "</item>" the slash ends an empty name at once, so closing tags add
            // nothing.
            if (isNameChar(c) && m_name.size() < 64) {
                m_name.push_back(c);
            } else {
                endName();
            }
        }
        // Tested after the name has ended, so a '<' that ends one name also opens the next.
        if (c == '<') {
            m_inName = true;
            m_name.clear();
        }
    }
}

bool countThreeMfEntries(const std::string& utf8Path, ThreeMfCount& count)
{
    count = ThreeMfCount();
    int error = 0;
    std::unique_ptr<zip_t, int (*)(zip_t*)> archive(zip_open(utf8Path.c_str(), ZIP_RDONLY, &error), zip_close);
    if (!archive) {
        return false;
    }
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    std::vector<char> block(1 << 16);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (!name || !endsWithModel(name)) {
            continue;
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0), zip_fclose);
        if (!file) {
            continue;
        }
        // A new counter for each entry drops any half-read name, while the totals go on in count.
        ThreeMfTagCounter counter(count);
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), block.data(), block.size());
            // 0 is the end of the entry and a negative value a read error; what was counted before
            // stays.
            if (got <= 0) {
                break;
            }
            counter.feed(block.data(), static_cast<size_t>(got));
        }
    }
    return true;
}

} // namespace graph
