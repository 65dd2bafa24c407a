// pictures.cpp - writes the show's two pictures, tavrel01.pcx and D3_200.pcx.
#include "pictures/pictures.h"

#include "pictures/painters.h"
#include "pictures/pcx_writer.h"

#include <memory>

static bool write_picture(const std::filesystem::path& path, const IndexedPicture& picture)
{
    return write_file_replacing(path, pcx_encode(picture.pixels, PICTURE_WIDTH,
                                                 PICTURE_HEIGHT, picture.palette));
}

bool write_pictures(const std::filesystem::path& folder)
{
    std::unique_ptr<IndexedPicture> picture = std::make_unique<IndexedPicture>();
    paint_title_picture(*picture);
    if (!write_picture(folder / TITLE_PICTURE_NAME, *picture)) return false;
    paint_closing_picture(*picture);
    return write_picture(folder / CLOSING_PICTURE_NAME, *picture);
}
