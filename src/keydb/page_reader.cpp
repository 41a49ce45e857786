#include "keydb/page_reader.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <unordered_set>

#include "keydb/key_error.h"

namespace tarsel::keydb {

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t be16(const unsigned char* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// An SQLite varint at p (at most `avail` bytes); nullopt when cut short.
std::optional<std::uint64_t> varint(const unsigned char* p, size_t avail, size_t& used) {
    std::uint64_t v = 0;
    for (size_t i = 0; i < 9; ++i) {
        if (i >= avail) return std::nullopt;
        if (i == 8) {
            v = (v << 8) | p[i];
            used = 9;
            return v;
        }
        v = (v << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            used = i + 1;
            return v;
        }
    }
    return std::nullopt;
}

// Size in bytes of a value of serial type t; nullopt for the reserved types.
std::optional<std::uint64_t> serialSize(std::uint64_t t) {
    static constexpr std::uint64_t kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (t < 10) return kFixed[t];
    if (t < 12) return std::nullopt;
    return (t - 12) / 2;
}

SqlValue decodeValue(std::uint64_t t, const unsigned char* p, size_t n) {
    if (t == 0) return std::monostate{};
    if (t == 8) return std::int64_t{0};
    if (t == 9) return std::int64_t{1};
    if (t <= 6) {
        std::uint64_t u = 0;
        for (size_t i = 0; i < n; ++i) u = (u << 8) | p[i];
        // Sign-extend from n bytes.
        int shift = static_cast<int>(64 - 8 * n);
        return static_cast<std::int64_t>(u << shift) >> shift;
    }
    if (t == 7) {
        std::uint64_t u = 0;
        for (size_t i = 0; i < 8; ++i) u = (u << 8) | p[i];
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    if (t % 2 == 0) return Blob(p, p + n);
    return std::string(reinterpret_cast<const char*>(p), n);
}

// How many of the first pages of `file` (of `size` bytes) look like b-tree
// pages when it is read in pages of `ps` bytes: a page type, a cell count
// whose pointers fit, a cell content area inside the page and cell pointers
// into that area.
std::uint32_t plausiblePages(std::ifstream& in, std::uint64_t size, std::uint32_t ps) {
    constexpr std::uint64_t kProbe = 4 * 1024 * 1024;  // enough pages to tell
    Bytes page(ps);
    std::uint32_t good = 0;
    for (std::uint64_t at = ps; at + ps <= size && at < kProbe + ps; at += ps) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(page.data()), ps)) break;
        const unsigned char type = page[0];
        if (type != 0x02 && type != 0x05 && type != 0x0A && type != 0x0D) continue;
        const size_t head = (type == 0x02 || type == 0x05) ? 12 : 8;
        const std::uint32_t cells = be16(&page[3]);
        std::uint32_t content = be16(&page[5]);
        if (content == 0) content = 65536;
        if (head + 2 * size_t(cells) > content || content > ps) continue;
        bool ok = true;
        for (std::uint32_t c = 0; c < cells && ok; ++c) {
            const std::uint32_t off = be16(&page[head + 2 * c]);
            ok = off >= content && off < ps;
        }
        if (ok) ++good;
    }
    return good;
}

class PageFile {
public:
    explicit PageFile(const std::filesystem::path& file) : m_in(file, std::ios::binary) {
        if (!m_in) throw KeyError("Cannot read " + file.string());
        m_in.seekg(0, std::ios::end);
        std::uint64_t size = static_cast<std::uint64_t>(m_in.tellg());
        unsigned char header[100] = {};
        m_in.seekg(0);
        if (!m_in.read(reinterpret_cast<char*>(header), sizeof header))
            throw KeyError(file.string() + " is too short to be a database");
        std::uint32_t ps = be16(header + 16);
        if (ps == 1) ps = 65536;
        const bool headerSound = std::memcmp(header, "SQLite format 3", 16) == 0 && ps >= 512 &&
                                 ps <= 65536 && (ps & (ps - 1)) == 0 && ps - header[20] >= 480;
        m_headerSound = headerSound;
        if (headerSound) {
            m_pageSize = ps;
            m_usable = ps - header[20];
            m_firstTrunk = be32(header + 32);
        } else {
            // The header is gone: the page size is the one at which the most
            // pages read as b-tree pages, and the freelist is unknown. Half
            // the true size finds every true page too (and now and then a
            // stretch of data that happens to read as one), so a smaller size
            // has to find clearly more to win.
            std::uint32_t best = 0, bestPages = 0;
            for (std::uint32_t candidate = 65536; candidate >= 512; candidate /= 2) {
                std::uint32_t n = plausiblePages(m_in, size, candidate);
                if (n > 0 && (best == 0 || n * 4 > bestPages * 5)) {
                    best = candidate;
                    bestPages = n;
                }
            }
            if (best == 0)
                throw KeyError(file.string() + ": no page of the file reads as a database page");
            m_pageSize = m_usable = best;
        }
        m_pageCount = static_cast<std::uint32_t>(size / m_pageSize);
    }

    std::uint32_t pageCount() const { return m_pageCount; }
    std::uint32_t pageSize() const { return m_pageSize; }
    bool headerSound() const { return m_headerSound; }
    std::uint32_t usable() const { return m_usable; }

    bool read(std::uint32_t pageno, Bytes& out) {
        if (pageno < 1 || pageno > m_pageCount) return false;
        out.resize(m_pageSize);
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(pageno - 1) * m_pageSize);
        return static_cast<bool>(m_in.read(reinterpret_cast<char*>(out.data()), m_pageSize));
    }

    // Pages on the freelist, as far as its trunk pages can be followed.
    std::unordered_set<std::uint32_t> freePages() {
        std::unordered_set<std::uint32_t> free;
        Bytes page;
        std::uint32_t trunk = m_firstTrunk;
        for (std::uint32_t steps = 0; trunk != 0 && steps < m_pageCount; ++steps) {
            if (free.count(trunk) || !read(trunk, page)) break;
            free.insert(trunk);
            std::uint32_t n = be32(page.data() + 4);
            if (n > (m_usable - 8) / 4) break;
            for (std::uint32_t i = 0; i < n; ++i) free.insert(be32(page.data() + 8 + 4 * i));
            trunk = be32(page.data());
        }
        return free;
    }

private:
    std::ifstream m_in;
    std::uint32_t m_pageSize = 0;
    std::uint32_t m_usable = 0;
    std::uint32_t m_pageCount = 0;
    std::uint32_t m_firstTrunk = 0;
    bool m_headerSound = false;
};

// Decodes the record in `payload` (of full size `total`, of which only
// payload.size() bytes could be read). False when the record is malformed.
bool decodeRecord(const Bytes& payload, std::uint64_t total, PageRow& row) {
    size_t used = 0;
    auto headerSize = varint(payload.data(), payload.size(), used);
    if (!headerSize || *headerSize < used || *headerSize > total || *headerSize > payload.size())
        return false;
    std::vector<std::uint64_t> types;
    for (size_t at = used; at < *headerSize;) {
        auto t = varint(payload.data() + at, *headerSize - at, used);
        if (!t || !serialSize(*t)) return false;
        types.push_back(*t);
        at += used;
    }
    std::uint64_t at = *headerSize;
    row.values.clear();
    row.firstMissing = types.size();
    for (size_t i = 0; i < types.size(); ++i) {
        std::uint64_t n = *serialSize(types[i]);
        if (at + n > total) return false;
        if (row.firstMissing == types.size() && at + n <= payload.size()) {
            row.values.push_back(decodeValue(types[i], payload.data() + at, n));
        } else {
            if (row.firstMissing == types.size()) row.firstMissing = i;
            row.values.emplace_back(std::monostate{});
        }
        at += n;
    }
    return at == total;
}

}  // namespace

std::uint32_t pageSizeOf(const std::filesystem::path& file, bool& headerSound) {
    PageFile pf(file);
    headerSound = pf.headerSound();
    return pf.pageSize();
}

void readLeafRows(const std::filesystem::path& file,
                  const std::function<void(const PageRow&)>& sink) {
    PageFile pf(file);
    const std::uint32_t u = pf.usable();
    const std::uint32_t maxLocal = u - 35;
    const std::uint32_t minLocal = (u - 12) * 32 / 255 - 23;
    std::unordered_set<std::uint32_t> free = pf.freePages();
    Bytes page, overflow;
    std::unordered_set<std::uint32_t> chain;  // the overflow pages of one cell
    PageRow row;
    for (std::uint32_t pageno = 1; pageno <= pf.pageCount(); ++pageno) {
        if (free.count(pageno) || !pf.read(pageno, page)) continue;
        const size_t h = pageno == 1 ? 100 : 0;
        if (page[h] != 0x0D) continue;  // not a table leaf page
        const std::uint32_t cells = be16(&page[h + 3]);
        const size_t pointers = h + 8;
        if (pointers + 2 * size_t(cells) > u) continue;
        for (std::uint32_t c = 0; c < cells; ++c) {
            size_t off = be16(&page[pointers + 2 * c]);
            if (off < pointers + 2 * size_t(cells) || off >= u) continue;
            size_t n1 = 0, n2 = 0;
            auto total = varint(&page[off], u - off, n1);
            if (!total) continue;
            auto rowid = varint(&page[off + n1], u - off - n1, n2);
            if (!rowid) continue;
            // A record cannot hold more bytes than the file.
            if (*total > std::uint64_t{pf.pageCount()} * u) continue;
            size_t start = off + n1 + n2;
            std::uint64_t local = *total;
            if (*total > maxLocal) {
                std::uint64_t k = minLocal + (*total - minLocal) % (u - 4);
                local = k <= maxLocal ? k : minLocal;
            }
            bool spills = local < *total;
            if (start + local + (spills ? 4 : 0) > u) continue;
            Bytes payload(page.begin() + static_cast<std::ptrdiff_t>(start),
                          page.begin() + static_cast<std::ptrdiff_t>(start + local));
            if (spills) {
                std::uint32_t next = be32(&page[start + local]);
                std::uint64_t steps = (*total - local) / (u - 4) + 1;
                chain.clear();
                // A chain that comes back to a page of its own is damaged.
                while (payload.size() < *total && steps-- > 0 && chain.insert(next).second &&
                       pf.read(next, overflow)) {
                    size_t take = std::min<std::uint64_t>(u - 4, *total - payload.size());
                    payload.insert(payload.end(), overflow.begin() + 4,
                                   overflow.begin() + 4 + static_cast<std::ptrdiff_t>(take));
                    next = be32(overflow.data());
                    if (payload.size() < *total &&
                        (next < 2 || next > pf.pageCount() || free.count(next)))
                        break;  // a chain that leads nowhere: the rest is unreadable
                }
            }
            row.rowid = static_cast<std::int64_t>(*rowid);
            if (decodeRecord(payload, *total, row)) sink(row);
        }
    }
}

}  // namespace tarsel::keydb
