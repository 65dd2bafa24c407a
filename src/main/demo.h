// demo.h - the intro from start-up checks to the credits box.
#pragma once

// Runs the whole show; ends the process with status 1 on a fatal start-up failure.
void demo_main();
