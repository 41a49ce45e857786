#include "keydb/page_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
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

// The file, read one page at a time with pread.
class PageFile {
public:
    explicit PageFile(const std::filesystem::path& file) {
        m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) throw KeyError("Cannot read " + file.string() + ": " + std::strerror(errno));
        const off_t end = ::lseek(m_fd, 0, SEEK_END);
        m_size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        unsigned char header[100] = {};
        if (::pread(m_fd, header, sizeof header, 0) != sizeof header) {
            ::close(m_fd);
            throw KeyError(file.string() + " is too short to be a database");
        }
        readHeader(header);
        if (!m_headerSound) {
            m_pageSize = m_usable = pageSizeFromPages();
            if (m_pageSize == 0) {
                ::close(m_fd);
                throw KeyError(file.string() + ": no page of the file reads as a database page");
            }
        }
        m_pageCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            m_size / m_pageSize, std::numeric_limits<std::uint32_t>::max()));
    }
    ~PageFile() { ::close(m_fd); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    std::uint32_t pageCount() const { return m_pageCount; }
    std::uint32_t pageSize() const { return m_pageSize; }
    bool headerSound() const { return m_headerSound; }
    std::uint32_t usable() const { return m_usable; }
    std::optional<std::uint32_t> headerPageCount() const { return m_headerPageCount; }

    bool read(std::uint32_t pageno, Bytes& out) const {
        if (pageno < 1 || pageno > m_pageCount) return false;
        out.resize(m_pageSize);
        const off_t at = static_cast<off_t>(pageno - 1) * m_pageSize;
        return ::pread(m_fd, out.data(), m_pageSize, at) == static_cast<ssize_t>(m_pageSize);
    }

    // The first page from `pageno` on that may hold data: the holes of a
    // sparse file read as zeros, which no page of a database is.
    std::uint32_t nextDataPage(std::uint32_t pageno) const {
        const off_t at = static_cast<off_t>(pageno - 1) * m_pageSize;
        const off_t data = ::lseek(m_fd, at, SEEK_DATA);
        if (data < 0) return errno == ENXIO ? m_pageCount + 1 : pageno;
        return std::max<std::uint32_t>(pageno, static_cast<std::uint32_t>(data / m_pageSize) + 1);
    }

    // Pages on the freelist, as far as its trunk pages can be followed.
    std::unordered_set<std::uint32_t> freePages() const {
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
    void readHeader(const unsigned char* header) {
        std::uint32_t ps = be16(header + 16);
        if (ps == 1) ps = 65536;
        m_headerSound = std::memcmp(header, "SQLite format 3", 16) == 0 && ps >= 512 &&
                        ps <= 65536 && (ps & (ps - 1)) == 0 && ps - header[20] >= 480;
        if (!m_headerSound) return;
        m_pageSize = ps;
        m_usable = ps - header[20];
        m_firstTrunk = be32(header + 32);
        // The count is valid only where the change counter it was written
        // with is the file's.
        if (be32(header + 28) != 0 && be32(header + 24) == be32(header + 92))
            m_headerPageCount = be32(header + 28);
    }

    // Whether `page` (of `ps` bytes) looks like a b-tree page: a page type,
    // a cell count whose pointers fit, a cell content area inside the page
    // and cell pointers into that area.
    static bool plausible(const Bytes& page, std::uint32_t ps) {
        const unsigned char type = page[0];
        if (type != 0x02 && type != 0x05 && type != 0x0A && type != 0x0D) return false;
        const size_t head = (type == 0x02 || type == 0x05) ? 12 : 8;
        const std::uint32_t cells = be16(&page[3]);
        std::uint32_t content = be16(&page[5]);
        if (content == 0) content = 65536;
        if (head + 2 * size_t(cells) > content || content > ps) return false;
        for (std::uint32_t c = 0; c < cells; ++c) {
            const std::uint32_t off = be16(&page[head + 2 * c]);
            if (off < content || off >= ps) return false;
        }
        return true;
    }

    // How many pages look like b-tree pages when the file is read in pages
    // of `ps` bytes, among the first few megabytes of data it holds.
    std::uint32_t plausiblePages(std::uint32_t ps) const {
        constexpr std::uint64_t kProbe = 4 * 1024 * 1024;  // enough pages to tell
        Bytes page(ps);
        std::uint32_t good = 0;
        std::uint64_t probed = 0;
        forEachDataRegion(m_fd, m_size, [&](std::uint64_t from, std::uint64_t length) {
            std::uint64_t at = std::max<std::uint64_t>(ps, (from + ps - 1) / ps * ps);
            for (; at + ps <= from + length && at + ps <= m_size && probed < kProbe; at += ps) {
                probed += ps;
                if (::pread(m_fd, page.data(), ps, static_cast<off_t>(at)) !=
                    static_cast<ssize_t>(ps))
                    return;
                if (plausible(page, ps)) ++good;
            }
        });
        return good;
    }

    // The header is gone: the page size is the one at which the most pages
    // read as b-tree pages, and the freelist is unknown. Half the true size
    // finds every true page too (and now and then a stretch of data that
    // happens to read as one), so a smaller size has to find clearly more
    // to win. 0 when no size finds any.
    std::uint32_t pageSizeFromPages() const {
        std::uint32_t best = 0, bestPages = 0;
        for (std::uint32_t candidate = 65536; candidate >= 512; candidate /= 2) {
            std::uint32_t n = plausiblePages(candidate);
            if (n > 0 && (best == 0 || n * 4 > bestPages * 5)) {
                best = candidate;
                bestPages = n;
            }
        }
        return best;
    }

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint32_t m_pageSize = 0;
    std::uint32_t m_usable = 0;
    std::uint32_t m_pageCount = 0;
    std::uint32_t m_firstTrunk = 0;
    std::optional<std::uint32_t> m_headerPageCount;
    bool m_headerSound = false;
};

namespace {

// A cell's payload of `total` bytes starting at page[start]: the part on the
// page and then its overflow chain, as far as that can be read (a chain that
// leads nowhere or back into itself ends it). Empty when the cell does not
// fit its page.
class PayloadReader {
public:
    PayloadReader(const PageFile& pf, bool index) : m_pf(pf) {
        const std::uint32_t u = pf.usable();
        m_maxLocal = index ? (u - 12) * 64 / 255 - 23 : u - 35;
        m_minLocal = (u - 12) * 32 / 255 - 23;
    }

    bool read(const Bytes& page, size_t start, std::uint64_t total, Bytes& payload) {
        const std::uint32_t u = m_pf.usable();
        std::uint64_t local = total;
        if (total > m_maxLocal) {
            std::uint64_t k = m_minLocal + (total - m_minLocal) % (u - 4);
            local = k <= m_maxLocal ? k : m_minLocal;
        }
        const bool spills = local < total;
        if (start + local + (spills ? 4 : 0) > u) return false;
        payload.assign(page.begin() + static_cast<std::ptrdiff_t>(start),
                       page.begin() + static_cast<std::ptrdiff_t>(start + local));
        if (spills) readOverflow(be32(&page[start + local]), total, payload);
        return true;
    }

private:
    void readOverflow(std::uint32_t next, std::uint64_t total, Bytes& payload) {
        const std::uint32_t u = m_pf.usable();
        std::uint64_t steps = (total - payload.size()) / (u - 4) + 1;
        m_chain.clear();
        // A chain that comes back to a page of its own is damaged.
        while (payload.size() < total && steps-- > 0 && m_chain.insert(next).second &&
               m_pf.read(next, m_overflow)) {
            size_t take = std::min<std::uint64_t>(u - 4, total - payload.size());
            payload.insert(payload.end(), m_overflow.begin() + 4,
                           m_overflow.begin() + 4 + static_cast<std::ptrdiff_t>(take));
            next = be32(m_overflow.data());
            if (payload.size() < total && (next < 2 || next > m_pf.pageCount()))
                break;  // a chain that leads nowhere: the rest is unreadable
        }
    }

    const PageFile& m_pf;
    std::uint64_t m_maxLocal = 0, m_minLocal = 0;
    Bytes m_overflow;
    std::unordered_set<std::uint32_t> m_chain;  // the overflow pages of one cell
};

// The cells of a b-tree page: the offset of each, where it lies inside the
// page after the cell pointers; none for a page of another kind.
struct PageCells {
    unsigned char type = 0;
    std::vector<size_t> offsets;
    std::uint32_t rightChild = 0;  // interior pages
};

PageCells cellsOf(const Bytes& page, std::uint32_t pageno, std::uint32_t usable) {
    PageCells out;
    const size_t h = pageno == 1 ? 100 : 0;
    out.type = page[h];
    if (out.type != 0x02 && out.type != 0x05 && out.type != 0x0A && out.type != 0x0D) return out;
    const bool interior = out.type == 0x02 || out.type == 0x05;
    const std::uint32_t cells = be16(&page[h + 3]);
    const size_t pointers = h + (interior ? 12 : 8);
    if (pointers + 2 * size_t(cells) > usable) return out;
    if (interior) out.rightChild = be32(&page[h + 8]);
    for (std::uint32_t c = 0; c < cells; ++c) {
        size_t off = be16(&page[pointers + 2 * c]);
        if (off >= pointers + 2 * size_t(cells) && off + (interior ? 4 : 0) < usable)
            out.offsets.push_back(off);
    }
    return out;
}

// Reads the table leaf cell at page[off] into `row`; false when it does not
// decode.
bool leafRow(const PageFile& pf, PayloadReader& payloads, const Bytes& page, size_t off,
             Bytes& payload, PageRow& row) {
    const std::uint32_t u = pf.usable();
    size_t n1 = 0, n2 = 0;
    auto total = varint(&page[off], u - off, n1);
    if (!total) return false;
    auto rowid = varint(&page[off + n1], u - off - n1, n2);
    if (!rowid) return false;
    // A record cannot hold more bytes than the file.
    if (*total > std::uint64_t{pf.pageCount()} * u) return false;
    if (!payloads.read(page, off + n1 + n2, *total, payload)) return false;
    row.rowid = static_cast<std::int64_t>(*rowid);
    return decodeRecord(payload, *total, row);
}

// Walks the b-tree whose root is `root` (each page once), calling `visit`
// with each page and its cells. True when every page was read and was a
// b-tree page of the tree's kind.
template <typename Visit>
bool walkTree(const PageFile& pf, std::uint32_t root, bool index, Visit visit) {
    std::vector<std::uint32_t> pending = {root};
    std::unordered_set<std::uint32_t> seen;
    Bytes page;
    bool whole = true;
    const unsigned char interiorType = index ? 0x02 : 0x05, leafType = index ? 0x0A : 0x0D;
    while (!pending.empty()) {
        const std::uint32_t pageno = pending.back();
        pending.pop_back();
        if (!seen.insert(pageno).second || seen.size() > pf.pageCount() || !pf.read(pageno, page)) {
            whole = false;
            continue;
        }
        PageCells cells = cellsOf(page, pageno, pf.usable());
        if (cells.type != interiorType && cells.type != leafType) {
            whole = false;
            continue;
        }
        if (cells.type == interiorType) {
            pending.push_back(cells.rightChild);
            for (size_t off : cells.offsets) pending.push_back(be32(&page[off]));
        }
        if (!visit(page, cells)) whole = false;
    }
    return whole;
}

}  // namespace

PageReader::PageReader(const std::filesystem::path& file)
    : m_file(std::make_unique<PageFile>(file)) {}
PageReader::~PageReader() = default;

std::uint32_t PageReader::pageSize() const { return m_file->pageSize(); }
bool PageReader::headerSound() const { return m_file->headerSound(); }
std::uint32_t PageReader::pageCount() const { return m_file->pageCount(); }
std::optional<std::uint32_t> PageReader::headerPageCount() const {
    return m_file->headerPageCount();
}

void PageReader::leafRows(const std::function<void(const PageRow&)>& sink) {
    const PageFile& pf = *m_file;
    std::unordered_set<std::uint32_t> free = pf.freePages();
    PayloadReader payloads(pf, false);
    Bytes page, payload;
    PageRow row;
    for (std::uint32_t pageno = pf.nextDataPage(1); pageno <= pf.pageCount();
         pageno = pf.nextDataPage(pageno + 1)) {
        if (free.count(pageno) || !pf.read(pageno, page)) continue;
        PageCells cells = cellsOf(page, pageno, pf.usable());
        if (cells.type != 0x0D) continue;  // not a table leaf page
        for (size_t off : cells.offsets)
            if (leafRow(pf, payloads, page, off, payload, row)) sink(row);
    }
}

std::vector<SchemaRow> PageReader::schemaRows() {
    const PageFile& pf = *m_file;
    PayloadReader payloads(pf, false);
    Bytes payload;
    PageRow row;
    std::vector<SchemaRow> out;
    walkTree(pf, 1, false, [&](const Bytes& page, const PageCells& cells) {
        if (cells.type != 0x0D) return true;
        for (size_t off : cells.offsets) {
            if (!leafRow(pf, payloads, page, off, payload, row) || row.values.size() != 5 ||
                row.firstMissing != 5)
                continue;
            const auto* type = std::get_if<std::string>(&row.values[0]);
            const auto* name = std::get_if<std::string>(&row.values[1]);
            const auto* table = std::get_if<std::string>(&row.values[2]);
            const auto* root = std::get_if<std::int64_t>(&row.values[3]);
            const auto* sql = std::get_if<std::string>(&row.values[4]);
            if (!type || !name || !table) continue;
            out.push_back({*type, *name, *table, sql ? *sql : std::string(),
                           root && *root > 0 && *root <= pf.pageCount()
                               ? static_cast<std::uint32_t>(*root)
                               : 0});
        }
        return true;
    });
    return out;
}

bool PageReader::indexEntries(std::uint32_t root,
                              const std::function<void(const std::vector<SqlValue>&)>& entry) {
    const PageFile& pf = *m_file;
    const std::uint32_t u = pf.usable();
    PayloadReader payloads(pf, true);
    Bytes payload;
    PageRow record;
    return walkTree(pf, root, true, [&](const Bytes& page, const PageCells& cells) {
        bool whole = true;
        const size_t skip = cells.type == 0x02 ? 4 : 0;  // an interior cell's left child
        for (size_t off : cells.offsets) {
            size_t n = 0;
            auto total = varint(&page[off + skip], u - off - skip, n);
            if (!total || *total > std::uint64_t{pf.pageCount()} * u ||
                !payloads.read(page, off + skip + n, *total, payload) ||
                !decodeRecord(payload, *total, record) || record.values.empty() ||
                record.firstMissing != record.values.size()) {
                whole = false;
                continue;
            }
            entry(record.values);
        }
        return whole;
    });
}

void readLeafRows(const std::filesystem::path& file,
                  const std::function<void(const PageRow&)>& sink) {
    PageReader(file).leafRows(sink);
}

std::uint32_t pageSizeOf(const std::filesystem::path& file, bool& headerSound) {
    PageReader reader(file);
    headerSound = reader.headerSound();
    return reader.pageSize();
}

void forEachDataRegion(int fd, std::uint64_t size,
                       const std::function<void(std::uint64_t, std::uint64_t)>& region) {
    std::uint64_t at = 0;
    while (at < size) {
        off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0) {
            // No more data (ENXIO), or a file system that cannot tell: then
            // the rest is read as it is.
            if (errno != ENXIO) region(at, size - at);
            return;
        }
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        const std::uint64_t end =
            hole < 0 ? size : std::min<std::uint64_t>(size, static_cast<std::uint64_t>(hole));
        if (static_cast<std::uint64_t>(data) >= end) return;
        region(static_cast<std::uint64_t>(data), end - static_cast<std::uint64_t>(data));
        at = end;
    }
}

}  // namespace tarsel::keydb
