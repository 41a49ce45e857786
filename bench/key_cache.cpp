/*
 * Decides whether a cached key is current by its name alone: the name ends in a hash of the key's
 * inputs, so a changed input looks for a file that does not exist yet. cachedKey generates under a
 * ".partial" name and renames at the end, so a run that stops midway leaves nothing under the
 * final name. workingCopy and scratchPath build on the same directory with "work-" and "scratch-"
 * names, the prefixes by which removeWorkingCopies finds them.
 */
#include "key_cache.h"

#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "keydb/schema.h"
#include "keydb/stored_queries.h"

namespace tarsel::bench {

namespace {

// Bump when the generator draws its rows differently.
constexpr std::string_view kGeneratorVersion = "keygen-1";

struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void add(std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
        // Text in UTF-8 never holds the byte 0xff, so "ab" then "c" hashes differently from "a"
        // then "bc".
        h = (h ^ 0xff) * 0x100000001b3ull;  // separator
    }
};

std::string fingerprint(const KeyShape& shape) {
    Fnv f;
    f.add(kGeneratorVersion);
    // The small shape starts this text with "100x50/1592590337/". Its name is left out because
    // cachedKey puts it in the file name.
    f.add(std::to_string(shape.solutions) + "x" + std::to_string(shape.questions) + "/" +
          std::to_string(shape.seed) + "/" + std::to_string(shape.doubleLink));
    for (std::string_view s : keydb::schemaStatements()) f.add(s);
    for (const keydb::StoredQueryDef& q : keydb::storedQueryDefs()) {
        f.add(q.name);
        f.add(q.params);
        f.add(q.text);
    }
    // Sixteen hex digits, padded with zeros, and the terminator.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(f.h));
    return buf;
}

}  // namespace

KeyCache::KeyCache(std::filesystem::path dir) : m_dir(std::move(dir)) {
    std::filesystem::create_directories(m_dir);
}

void KeyCache::removeKey(const std::filesystem::path& path) {
    std::error_code ec;
    // The empty suffix is the key file itself. Errors go to ec and are dropped, so a file that
    // cannot be deleted throws nothing here.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path.string() + suffix, ec);
}

std::filesystem::path KeyCache::cachedKey(const KeyShape& shape) {
    const std::filesystem::path path = m_dir / (shape.name + "-" + fingerprint(shape) + ".mdb");
    if (std::filesystem::exists(path)) return path;
    // Keys of an older fingerprint are stale: remove them.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        // The prefix also matches side files and ".partial" files of this shape.
        const std::string name = entry.path().filename().string();
        if (name.starts_with(shape.name + "-") && entry.path() != path) removeKey(entry.path());
    }
    const std::filesystem::path partial = path.string() + ".partial";
    // generateKey throws when its path exists, so a leftover of an interrupted run has to go
    // first.
    removeKey(partial);
    const auto t0 = std::chrono::steady_clock::now();
    const GeneratedKey g = generateKey(partial, shape);
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::filesystem::rename(partial, path);
    std::fprintf(stderr, "generated %s key: %lld info rows, %lld examples, %lld links in %.0f ms\n",
                 shape.name.c_str(), static_cast<long long>(g.infoRows),
                 static_cast<long long>(g.exampleRows), static_cast<long long>(g.linkRows), ms);
    return path;
}

std::filesystem::path KeyCache::workingCopy(const KeyShape& shape, const std::string& tag) {
    const std::filesystem::path source = cachedKey(shape);
    const std::filesystem::path work = m_dir / ("work-" + tag + ".mdb");
    removeKey(work);
    // Without options copy_file throws when the target exists, hence the removal before it.
    std::filesystem::copy_file(source, work);
    return work;
}

void KeyCache::removeWorkingCopies() {
    std::vector<std::filesystem::path> doomed;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("work-") || name.starts_with("scratch-"))
            doomed.push_back(entry.path());
    }
    // Deleted only after the loop, since it is unspecified whether a directory iterator sees
    // changes made meanwhile.
    std::error_code ec;
    for (const auto& p : doomed) std::filesystem::remove(p, ec);
}

std::filesystem::path KeyCache::scratchPath(const std::string& tag) {
    const std::filesystem::path p = m_dir / ("scratch-" + tag + ".mdb");
    removeKey(p);
    return p;
}

}  // namespace tarsel::bench
