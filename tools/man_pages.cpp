// man_pages.cpp - writes the manual pages tavrel.6 and tavrel-setup.6 into a folder, from the
// same descriptions of the options that --help prints.
#include "app/command_text.h"
#include "app/options.h"
#include "file/output_file.h"
#include "setup/setup.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrel-man-pages FOLDER\n");
        return 2;
    }
    for (const ProgramText* program : {&TAVREL_PROGRAM, &SETUP_PROGRAM}) {
        const std::string page = command_man_page(*program, TAVREL_VERSION);
        const std::string path = std::string(argv[1]) + "/" + program->name + ".6";
        std::string error;
        if (!output_file_write(path, page.data(), page.size(), true, &error)) {
            std::fprintf(stderr, "tavrel-man-pages: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
