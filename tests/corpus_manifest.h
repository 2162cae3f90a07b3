#pragma once
// The public BMP corpus and its manifest: one row per file, its columns by
// the names of the header line.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace corpus {

inline const std::filesystem::path CORPUS = PIXVU_CORPUS_DIR;

// Why the corpus tests cannot run in this build; empty when they can. A
// checkout without the corpus beside it skips them.
inline std::string corpusMissing() {
    std::error_code error;
    if (!CORPUS.empty() && std::filesystem::is_regular_file(CORPUS / "manifest.tsv", error)) return {};
    if (CORPUS.empty()) return "no BMP corpus in this build (configure with -DPIXVU_CORPUS_DIR=...)";
    return "no BMP corpus at " + CORPUS.string() + " (configure with -DPIXVU_CORPUS_DIR=...)";
}

using Row = std::map<std::string, std::string>;

inline std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, separator)) fields.push_back(field);
    return fields;
}

inline std::vector<Row> readManifest() {
    std::vector<Row> rows;
    std::ifstream in(CORPUS / "manifest.tsv");
    std::string line;
    if (!std::getline(in, line)) return rows;
    const std::vector<std::string> names = splitOn(line, '\t');
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields = splitOn(line, '\t');
        Row row;
        for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

// A column as a decimal number; -1 when it is missing or not a number.
inline long number(const Row& row, const char* column) {
    auto it = row.find(column);
    if (it == row.end()) return -1;
    char* end = nullptr;
    long value = std::strtol(it->second.c_str(), &end, 10);
    return end && *end == '\0' && end != it->second.c_str() ? value : -1;
}

// "q/rgb16-231.bmp" -> "q_rgb16_231": test names take letters, digits and '_'.
inline std::string caseName(const std::string& path) {
    std::string name = path.substr(0, path.size() - 4);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

}  // namespace corpus
