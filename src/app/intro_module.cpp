// intro_module.cpp - loading and unloading the intro's module with the dynamic loader, and
// connecting it to this program's machine.
#include "app/intro_module.h"

#include "app/intro_interface.h"
#include "pc/pc.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

constexpr const char* MODULE_FILE = "tavrel-intro.so";

// The machine as the module's pc.h reaches it: the program exports nothing by name.
static const IntroImports MACHINE = {
    INTRO_INTERFACE_VERSION, sizeof(IntroImports),
    pc_port_in, pc_port_out, pc_video_memory, pc_bios_set_video_mode, pc_bios_ticks,
    pc_get_vector, pc_set_vector,
    pc_file_open, pc_file_read, pc_file_seek, pc_file_close,
    pc_stream_open, pc_stream_read_byte, pc_stream_seek, pc_stream_close,
    pc_far_alloc, pc_far_free, pc_print, pc_exit,
    kit_load_driver, kit_ems_present, kit_load_module, kit_start_output, kit_start_playback,
    kit_stop_playback, kit_stop_output, kit_unload_module, kit_free_driver,
};

std::string intro_module_path()
{
    // The module is looked for only beside the program (in the build) or in the private
    // folder of an installation (TAVREL_MODULE_FROM_PROGRAM, relative to the program), never
    // in the current folder or a search path, so that no other file can stand in for it.
    std::vector<char> program(4096);
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size() - 1);
    if (length <= 0) return MODULE_FILE;
    std::string path(program.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string beside = folder + "/" + MODULE_FILE;
    const std::string installed =
        folder + "/" + TAVREL_MODULE_FROM_PROGRAM + "/" + MODULE_FILE;
    return access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0 ? installed
                                                                                     : beside;
}

bool intro_module_load(const std::string& path, IntroModule* module, std::string* error)
{
    // RTLD_LOCAL keeps the intro's names to itself; RTLD_NOW finds a missing one here rather
    // than in the middle of the show.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        *error = "cannot load the intro: " + std::string(reason != nullptr ? reason : path);
        return false;
    }
    using Connect = const IntroExports* (*)(const IntroImports*);
    const auto connect = reinterpret_cast<Connect>(dlsym(handle, INTRO_ENTRY_NAME));
    if (connect == nullptr) {
        dlclose(handle);
        *error = "cannot load the intro: " + path + " has no " + INTRO_ENTRY_NAME;
        return false;
    }
    const IntroExports* exports = connect(&MACHINE);
    if (exports == nullptr || exports->version != INTRO_INTERFACE_VERSION ||
        exports->size != sizeof(IntroExports) || exports->run == nullptr) {
        dlclose(handle);
        *error = "cannot load the intro: " + path + " was built for another version of tavrel";
        return false;
    }
    module->handle = handle;
    module->entry = exports->run;
    return true;
}

bool intro_module_unload(IntroModule* module, std::string* error)
{
    if (module->handle == nullptr) return true;
    Dl_info info{};
    std::string path = "the intro's module";
    if (dladdr(reinterpret_cast<void*>(module->entry), &info) != 0 && info.dli_fname != nullptr) {
        path = info.dli_fname;
    }
    dlclose(module->handle);
    module->handle = nullptr;
    module->entry = nullptr;
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still != nullptr) {
        dlclose(still);
        *error = "the intro stays in memory after unloading (" + path +
                 "): its data would not start afresh";
        return false;
    }
    return true;
}
