// Helpers of the SDD, CSV and export tests: describe a key matrix as text
// that reads like the data, and read a key file back as a matrix.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/key_matrix.h"
#include "keydb/key_database.h"

namespace tarsel::formats::testing {

// "Questions:" with each question's title and examples ("(picture)" after
// one that has a picture), then "Solutions:" with each solution's links as
// question=example.
inline std::string describeMatrix(const KeyMatrix& m) {
    std::string out = "Questions:\n";
    for (const auto& q : m.questions) {
        out += "  " + q.title + ":";
        std::string sep = " ";
        for (const auto& e : q.examples) {
            out += sep + e.text + (e.picture.empty() ? "" : " (picture)");
            sep = " | ";
        }
        out += "\n";
    }
    out += "Solutions:\n";
    for (const auto& s : m.solutions) {
        out += "  " + s.title + ":";
        std::string sep = " ";
        for (const auto& l : s.links) {
            out += sep + m.questions[l.question].title + "=" +
                   m.questions[l.question].examples[l.example].text;
            sep = ", ";
        }
        out += "\n";
    }
    return out;
}

inline KeyMatrix keyMatrix(const std::filesystem::path& key) {
    auto db = keydb::KeyDatabase::open(key);
    ImportLog log;
    return readKeyMatrix(*db, log);
}

inline std::string describeKeyFile(const std::filesystem::path& key) {
    return describeMatrix(keyMatrix(key));
}

// The report's entries as "what count: reason" lines.
inline std::string describeEntries(const ImportReport& report) {
    std::string out;
    for (const auto& e : report.skipped)
        out += e.what + " " + std::to_string(e.count) + ": " + e.reason + "\n";
    return out;
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A 24-bit BMP file of `w` by `h` pixels, all of one colour.
inline std::string solidBmp(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    int row = (w * 3 + 3) / 4 * 4;
    int size = 54 + row * h;
    std::string out(static_cast<std::size_t>(size), '\0');
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    out[26] = 1;
    out[28] = 24;
    put32(34, row * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::size_t p = 54 + static_cast<std::size_t>(y) * row + x * 3;
            out[p] = static_cast<char>(b);
            out[p + 1] = static_cast<char>(g);
            out[p + 2] = static_cast<char>(r);
        }
    return out;
}

}  // namespace tarsel::formats::testing
