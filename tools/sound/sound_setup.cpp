// sound_setup.cpp - writes MSE.CFG and the driver files, each through a temporary file.
#include "sound/sound_setup.h"

#include "file/output_file.h"
#include "kit/kit_driver_file.h"
#include "setup/config_file.h"

#include <cstdio>
#include <string>

static bool report(bool written, const std::string& error)
{
    if (!written) std::fprintf(stderr, "tavrel-assets: %s\n", error.c_str());
    return written;
}

bool write_sound_setup(const std::filesystem::path& folder)
{
    std::string error;
    for (int device = 1; device <= KIT_DEVICE_COUNT; ++device) {
        std::uint8_t header[DRIVER_HEADER_BYTES];
        driver_header_encode(device, header);
        const std::filesystem::path path = folder / KIT_DEVICES[device - 1].driver_file;
        if (!report(output_file_write(path, header, sizeof header, true, &error), error)) {
            return false;
        }
    }
    const KitDevice& usual = KIT_DEVICES[DEFAULT_SOUND_DEVICE - 1];
    const SoundSettings settings = {DEFAULT_SOUND_DEVICE, usual.port, usual.irq_level,
                                    usual.dma_channel};
    return report(write_config_file(folder / CONFIG_FILE_NAME, settings, &error), error);
}
