// intro_module.cpp - loading and unloading the intro's module with the dynamic loader.
#include "app/intro_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

constexpr const char* MODULE_FILE = "tavrel-intro.so";
constexpr const char* ENTRY_NAME = "_Z9demo_mainv";  // demo_main(), as C++ names it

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
    void* entry = dlsym(handle, ENTRY_NAME);
    if (entry == nullptr) {
        dlclose(handle);
        *error = "cannot load the intro: " + path + " has no demo_main";
        return false;
    }
    module->handle = handle;
    module->entry = reinterpret_cast<void (*)()>(entry);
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
