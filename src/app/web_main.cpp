// web_main.cpp - the stand-in PC in a web page: picks the page's run, powers the machine on
// and starts the intro. The page has put the data files in the current folder.
#include "host/web/web_host.h"
#include "kit/kit_xmp.h"
#include "main/demo.h"
#include "pc/host.h"
#include "pc/pc.h"

int main()
{
    pc_power_on(web_host(web_page_wants_virtual_run()), &XMP_SOUND_KIT);
    demo_main();
    pc_exit(0);
}
