// intro_module.h - the intro as a shared module, loaded afresh for every power-on and unloaded
// after, as DOS loaded a program's code and data from its file on every run. The module
// exports one function (app/intro_interface.h), which takes this program's machine and gives
// the intro's entry.
#pragma once

#include <string>

struct IntroModule {
    void* handle = nullptr;
    void (*entry)() = nullptr;  // the intro's program, for pc_run
};

// The module beside the running program, <its folder>/tavrel-intro.so, or where an
// installation puts it (<prefix>/lib/tavrel/tavrel-intro.so for <prefix>/bin/tavrel).
std::string intro_module_path();

// False with one line in *error naming the file and the reason.
bool intro_module_load(const std::string& path, IntroModule* module, std::string* error);

// False with *error when the module stays in memory after closing: its data would not come
// fresh from the file at the next load.
bool intro_module_unload(IntroModule* module, std::string* error);
