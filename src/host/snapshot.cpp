#include "host/snapshot.h"

#include <png.h>

#include <cstdio>
#include <system_error>

namespace host {

std::string writePng(const Frame& frame, const std::filesystem::path& file) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height * 3)
        return "no frame to write";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, file.c_str(), 0, frame.rgb.data(), 0, nullptr)) return {};
    std::string why = image.message[0] ? image.message : "libpng could not write it";
    png_image_free(&image);
    return file.string() + ": " + why;
}

std::string SnapshotSeries::create() {
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) return directory_.string() + ": " + error.message();
    if (!std::filesystem::is_directory(directory_, error)) return directory_.string() + ": not a directory";
    return {};
}

std::string SnapshotSeries::keyWait(const Frame& frame) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", ++count_);
    return writePng(frame, directory_ / name);
}

std::string SnapshotSeries::exit(const Frame& frame) { return writePng(frame, directory_ / "exit.png"); }

}  // namespace host
