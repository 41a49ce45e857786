// tarsel-draw ART PNG: turns a text drawing into a PNG picture for the
// sample key (a build step; not installed).
//
// The drawing file: lines "X = rrggbb" give each pixel character its colour,
// "scale N" enlarges every pixel to N x N, "#" lines are comments; a line
// "--" ends that part and each line after it is one row of pixels.
#include <stb_image_write.h>

#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message) {
    std::cerr << "tarsel-draw: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: tarsel-draw ART PNG");
    std::ifstream in(argv[1]);
    if (!in) return fail(std::string("cannot read ") + argv[1]);
    std::map<char, std::array<unsigned char, 3>> colours;
    unsigned scale = 1;
    std::vector<std::string> rows;
    bool pixels = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (pixels) {
            if (!line.empty()) rows.push_back(line);
            continue;
        }
        if (line == "--") {
            pixels = true;
        } else if (line.empty() || line[0] == '#') {
            continue;
        } else if (line.rfind("scale ", 0) == 0) {
            scale = static_cast<unsigned>(std::stoul(line.substr(6)));
        } else if (line.size() == 10 && line.substr(1, 3) == " = ") {
            unsigned long v = std::stoul(line.substr(4), nullptr, 16);
            colours[line[0]] = {static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        } else {
            return fail("cannot read the line \"" + line + "\"");
        }
    }
    if (rows.empty() || scale == 0 || scale > 16) return fail("no pixels, or a bad scale");
    const std::size_t w = rows[0].size();
    std::vector<unsigned char> rgb;
    for (const auto& row : rows) {
        if (row.size() != w) return fail("rows of different lengths");
        for (unsigned sy = 0; sy < scale; ++sy)
            for (char c : row) {
                auto it = colours.find(c);
                if (it == colours.end()) return fail(std::string("no colour for '") + c + "'");
                for (unsigned sx = 0; sx < scale; ++sx)
                    rgb.insert(rgb.end(), it->second.begin(), it->second.end());
            }
    }
    const int width = static_cast<int>(w * scale);
    const int height = static_cast<int>(rows.size() * scale);
    if (!stbi_write_png(argv[2], width, height, 3, rgb.data(), width * 3))
        return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
